/*
 * Turns callbacks of the transport, the log and the storages into calls on the handler. A method
 * that needs the handler locks the weak pointer first and holds the result until it returns, so
 * the handler cannot vanish halfway; once it is gone, reports are dropped and DebugLogging answers
 * false. The last two methods look at the runtime type of their argument instead and work without
 * the handler.
 */
#include "sync/network/SyncTransportSink.h"

#include "platform/rtl/Streams.h"
#include "sync/network/SyncConnectionLink.h"
#include "sync/network/SyncHandler.h"
#include "sync/network/SyncLanIOHandler.h"
#include "sync/network/TcpTransport.h"

namespace synchronisation {

using platform::rtl::TMemoryStream;

TransportSink::TransportSink(std::weak_ptr<TSyncHandler> Handler)
    : FHandler(std::move(Handler))
{
}

void TransportSink::OnTransfer(
    TTCPConnection *Connection, std::int32_t, std::int32_t, TTCPTransferState Direction)
{
    // Send progress is dropped here; received bytes alone count as work.
    if (auto h = FHandler.lock(); h && Direction == tcpRead)
        h->ConnectionWork(Connection);
}

void TransportSink::OnTCPData(TTCPConnection *Connection, TMemoryStream *Data, bool &FreeData)
{
    // False makes the connection release its own pointer after the call, so the stream belongs to
    // this method from here on; with no handler, the local pointer frees it.
    FreeData = false;
    std::unique_ptr<TMemoryStream> data(Data);
    if (auto h = FHandler.lock())
        h->ConnectionData(Connection, std::move(data));
}

void TransportSink::OnTCPCommand(TTCPConnection *Connection, std::uint8_t Command, TMemoryStream *)
{
    // The stream that comes with a command transfer is not passed on and stays with the
    // connection.
    if (auto h = FHandler.lock())
        h->ConnectionCommand(Connection, Command);
}

void TransportSink::OnTCPState(TTCPConnection *Connection, TTCPConnectionState State)
{
    auto h = FHandler.lock();
    if (!h)
        return;
    if (State == tcpDisconnected) {
        h->ConnectionEnded(Connection);
        return;
    }
    // The transport reports a new connection under its shared callback lock. The opening data
    // of a slow app must not hold every other connection's reports: the read happens outside.
    std::recursive_mutex &lock = TcpCallbackLock();
    // TTCPConnection::ReportState holds this recursive lock once on this thread; held any deeper,
    // one unlock would not let the others in.
    lock.unlock();
    try {
        h->ConnectionOpened(Connection, MakeTcpConnectionLink(Connection));
    } catch (...) {
    }
    // Taken back even after an exception, since the guard in ReportState unlocks it on the way
    // out.
    lock.lock();
}

void TransportSink::OnTCPState(TTCPListener *Listener, TTCPListenerState State)
{
    if (auto h = FHandler.lock())
        h->ListenerState(Listener, State);
}

void TransportSink::OnError(const QString &ErrorMessage, const std::exception *Error)
{
    if (auto h = FHandler.lock())
        h->OnError(ErrorMessage, Error);
}

void TransportSink::OnUDPSearch(TUDPListener *, TUDPSearch *Search)
{
    if (auto h = FHandler.lock())
        h->FillSearch(*Search);
}

void TransportSink::OnUDPState(TUDPListener *Listener, TUDPListenerState State)
{
    if (auto h = FHandler.lock())
        h->UdpListenerState(Listener, State);
}

bool TransportSink::DebugLogging() const
{
    auto h = FHandler.lock();
    return h && h->LogDebugLevel();
}

void TransportSink::Log(TSyncLogLevel Level, const QString &Caption, const QString &Text)
{
    if (auto h = FHandler.lock())
        h->Log(Level, Caption, Text);
}

void TransportSink::LogEx(
    TSyncLogLevel Level, const QString &Caption, const std::exception &Ex, const QString &ExtraText)
{
    if (auto h = FHandler.lock())
        h->Log(Level, Caption, Ex, ExtraText);
}

void TransportSink::InsertDatabasePath(const QString &Path)
{
    if (auto h = FHandler.lock())
        h->InsertDatabasePath(Path);
}

void TransportSink::RemoveDatabasePath(const QString &Path)
{
    if (auto h = FHandler.lock())
        h->RemoveDatabasePath(Path);
}

bool TransportSink::IsNetworkHandler(TSyncStorageIOHandler *Handler)
{
    return dynamic_cast<TSyncLanIOHandler *>(Handler) != nullptr;
}

bool TransportSink::UploadDatabase(
    TSyncStorageIOHandler *Handler, const QString &FilePath, platform::rtl::TDateTime &EditTime)
{
    // For a handler of another type, or null, the answer is false and EditTime stays as it was.
    auto *lan = dynamic_cast<TSyncLanIOHandler *>(Handler);
    return lan && lan->UploadDatabase(FilePath, EditTime);
}

} // namespace synchronisation
