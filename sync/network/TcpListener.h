#pragma once

#include "sync/network/NetSocket.h"
#include "sync/network/NetworkThread.h"
#include "sync/network/TcpHandler.h"

#include <QString>

#include <atomic>
#include <memory>

namespace synchronisation {

// The thread that listens on one TCP port (on the configured listen address) and gives every
// accepted connection its own TTCPConnection. It frees itself when it ends; an ending
// listener leaves its connections running.
class TTCPListener final : public NetworkThread
{
public:
    // Creates and starts a listener; the pointer stays valid until the listener has reported
    // tcpTerminated. Raises ESyncException when Handler is null.
    static TTCPListener *Create(
        std::shared_ptr<ITCPHandler> Handler, const QString &ListenPort, bool UseOldMessages);

    TTCPListenerState State() const { return FState.load(); }
    const QString &ListenPort() const { return FListenPort; }

protected:
    void Execute() override;

private:
    friend class TTCPConnection;

    TTCPListener(
        std::shared_ptr<ITCPHandler> Handler, const QString &ListenPort, bool UseOldMessages);
    ~TTCPListener() override;

    void ReportState(TTCPListenerState State);
    bool Open(std::uint16_t Port);

    NetSocket FTCPSocket;
    std::shared_ptr<ITCPHandler> FHandler;
    std::atomic<TTCPListenerState> FState { tcpInitialising };
    bool FUseOldMessages;
    QString FListenPort;
};

} // namespace synchronisation
