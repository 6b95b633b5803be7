/*
 * Opens a listening socket, a client and the accepted end in one constructor call on one thread,
 * and closes the three descriptors with the object.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

// Both ends of a plain TCP connection on loopback, the reference the transport's figures are
// set beside.
struct LoopbackPair
{
    explicit LoopbackPair(std::uint16_t Port)
    {
        // Lets the port be bound again while connections of an earlier run linger in TIME_WAIT.
        const int on = 1;
        ::setsockopt(Server, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(Port);
        ::bind(Server, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(Server, 1);
        ::connect(Client, reinterpret_cast<sockaddr *>(&address), sizeof address);
        // The kernel finishes the handshake from the listen backlog, so connect() can return
        // before accept() is called on the same thread.
        Accepted = ::accept(Server, nullptr, nullptr);
    }
    ~LoopbackPair()
    {
        ::close(Client);
        ::close(Accepted);
        ::close(Server);
    }
    // A copy would close the same descriptors twice.
    LoopbackPair(const LoopbackPair &) = delete;
    LoopbackPair &operator=(const LoopbackPair &) = delete;

    int Server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int Client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int Accepted = -1;
};
