// A port of 127.0.0.1 that another socket holds for the test, so the listener cannot take it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace synctest {

class THeldPort
{
public:
    explicit THeldPort(int Port)
        : FSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(Port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The chain stops at the first failure, so bind never gets a negative descriptor. If the
        // port is already taken, Held() is false, but the socket stays open until Free().
        FHeld = FSocket >= 0
            && ::bind(FSocket, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
            && ::listen(FSocket, 1) == 0;
    }
    ~THeldPort() { Free(); }
    THeldPort(const THeldPort &) = delete;
    THeldPort &operator=(const THeldPort &) = delete;

    bool Held() const { return FHeld; }
    // May be called repeatedly: the first call sets FSocket to -1, so the destructor cannot close
    // a descriptor number that has since been reused.
    void Free()
    {
        if (FSocket >= 0)
            ::close(FSocket);
        FSocket = -1;
        FHeld = false;
    }

private:
    int FSocket;
    bool FHeld = false;
};

} // namespace synctest
