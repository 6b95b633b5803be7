#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

namespace dropboxtest {

// Serves the same bytes to every connection on 127.0.0.1, after reading the request's header
// lines and its announced body: a hostile or broken server.
class TRawServer
{
public:
    explicit TRawServer(QByteArray Answer);
    ~TRawServer();
    int Port() const { return FPort; }
    QString BaseUrl() const;
    int Connections() const { return FConnections; }

private:
    QByteArray FAnswer;
    int FSocket = -1;
    int FPort = 0;
    std::atomic<bool> FStop = false;
    std::atomic<int> FConnections = 0;
    std::thread FThread;
};

} // namespace dropboxtest
