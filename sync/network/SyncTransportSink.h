/*
 * Joins four callback interfaces in one class, so that TCP and UDP events, log entries and storage
 * requests reach the network handler through the same weak reference. Events the handler has no
 * use for end in empty overrides, and two of the storage requests are answered from the type of
 * their argument alone.
 */
#pragma once

#include "sync/core/SyncSQLiteStorage.h"
#include "sync/network/TcpHandler.h"
#include "sync/network/UdpListener.h"
#include "sync/utils/SyncLog.h"

#include <memory>

namespace synchronisation {

class TSyncHandler;

// The network handler's side of the transport and of the library's log and storages. It
// holds the handler weakly: a report that comes after the handler was freed finds nobody.
class TransportSink final : public ITCPHandler,
                            public IUDPHandler,
                            public ISyncLogSink,
                            public ISyncDatabaseNetwork
{
public:
    explicit TransportSink(std::weak_ptr<TSyncHandler> Handler);

    void OnTransfer(TTCPConnection *Connection, std::int32_t Done, std::int32_t Total,
        TTCPTransferState Direction) override;
    // Takes Data over: FreeData comes back false, and the caller must not free the stream.
    void OnTCPData(
        TTCPConnection *Connection, platform::rtl::TMemoryStream *Data, bool &FreeData) override;
    // A text or integer message is still read in full by the connection and then ends here without
    // effect.
    void OnTCPText(TTCPConnection *, const QString &) override { }
    void OnTCPInteger(TTCPConnection *, std::int32_t) override { }
    // Data is null for a single command byte and set for a command transfer; it is ignored in both
    // cases.
    void OnTCPCommand(TTCPConnection *Connection, std::uint8_t Command,
        platform::rtl::TMemoryStream *Data) override;
    void OnTCPState(TTCPConnection *Connection, TTCPConnectionState State) override;
    void OnTCPState(TTCPListener *Listener, TTCPListenerState State) override;
    void OnError(const QString &ErrorMessage, const std::exception *Error) override;

    void OnUDPResult(TUDPListener *, TUDPResult *) override { }
    void OnUDPSearch(TUDPListener *Listener, TUDPSearch *Search) override;
    void OnUDPPacket(TUDPListener *, TUDPPacket *) override { }
    void OnUDPState(TUDPListener *Listener, TUDPListenerState State) override;

    bool DebugLogging() const override;
    void Log(TSyncLogLevel Level, const QString &Caption, const QString &Text) override;
    void LogEx(TSyncLogLevel Level, const QString &Caption, const std::exception &Ex,
        const QString &ExtraText) override;

    void InsertDatabasePath(const QString &Path) override;
    void RemoveDatabasePath(const QString &Path) override;
    bool IsNetworkHandler(TSyncStorageIOHandler *Handler) override;
    bool UploadDatabase(TSyncStorageIOHandler *Handler, const QString &FilePath,
        platform::rtl::TDateTime &EditTime) override;

private:
    // Locked anew in each call that needs the handler; a shared pointer here would keep the
    // handler alive as long as this object.
    std::weak_ptr<TSyncHandler> FHandler;
};

} // namespace synchronisation
