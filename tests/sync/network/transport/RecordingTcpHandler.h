#pragma once

#include "sync/network/TcpHandler.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>

// An owner of the TCP transport that writes down what it hears, as short texts:
// "state:connected", "data:<size>", "text:<text>", "int:<n>", "cmd:<n>" or "cmd:<n>+<rest>",
// "read:<done>/<total>", "send:<done>/<total>", "listener:<state>", "error:<text>".
namespace nettest {

class RecordingTcpHandler : public synchronisation::ITCPHandler
{
public:
    void OnTransfer(synchronisation::TTCPConnection *Connection, std::int32_t Done,
        std::int32_t Total, synchronisation::TTCPTransferState Direction) override;
    void OnTCPData(synchronisation::TTCPConnection *Connection, platform::rtl::TMemoryStream *Data,
        bool &FreeData) override;
    void OnTCPText(synchronisation::TTCPConnection *Connection, const QString &Text) override;
    void OnTCPInteger(synchronisation::TTCPConnection *Connection, std::int32_t Value) override;
    void OnTCPCommand(synchronisation::TTCPConnection *Connection, std::uint8_t Command,
        platform::rtl::TMemoryStream *Data) override;
    void OnTCPState(synchronisation::TTCPConnection *Connection,
        synchronisation::TTCPConnectionState State) override;
    void OnTCPState(
        synchronisation::TTCPListener *Listener, synchronisation::TTCPListenerState State) override;
    void OnError(const QString &ErrorMessage, const std::exception *Error) override;

    QStringList Events() const;
    // Events without the listener's reports, progress and MAC errors: what a transfer did.
    QStringList Traffic() const;
    QList<QByteArray> Data() const;
    // The connection of the latest "state:connected".
    synchronisation::TTCPConnection *Connection() const;
    // Whether Connection has reported tcpConnected and not yet tcpDisconnected. Under
    // TcpCallbackLock the answer holds: a connection cannot end while the lock is held.
    bool IsLive(synchronisation::TTCPConnection *Connection) const;
    // Waits until Ready holds for the events; false after TimeoutMs.
    bool WaitFor(
        const std::function<bool(const QStringList &)> &Ready, int TimeoutMs = 20000) const;
    bool WaitForEvent(const QString &Event, int TimeoutMs = 20000) const;
    int Count(const QString &Event) const;
    // Called on the connection thread for every "state:connected" (e.g. to send at once).
    std::function<void(synchronisation::TTCPConnection *)> OnConnected;

private:
    void Add(const QString &Event);

    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    QStringList FEvents;
    QList<QByteArray> FData;
    synchronisation::TTCPConnection *FConnection = nullptr;
    QList<synchronisation::TTCPConnection *> FLive;
};

} // namespace nettest
