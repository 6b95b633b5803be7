/*
 * Runs the server side for the apps: reports from transport threads become listed connections,
 * queued data tasks and steps on the main thread. A new connection is refused, or its opening data
 * is read and it is listed and put to the user; only after the grant does its data enter the
 * queue, which one worker thread empties. CreateSyncHandler must come before Initialise, because
 * no listener starts without the sink made there. Listener pointers and network flags share a
 * recursive lock, while the queue and the connection map have one each. Shutdown stops the worker
 * first, then listeners and connections.
 */
#include "sync/network/SyncHandler.h"

#include "platform/rtl/Streams.h"
#include "platform/threads/MainThread.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncSQLiteStorage.h"
#include "sync/core/SyncTypes.h"
#include "sync/network/SyncConnection.h"
#include "sync/network/SyncConnectionLink.h"
#include "sync/network/SyncLanIOHandler.h"
#include "sync/network/SyncPortConfig.h"
#include "sync/network/SyncQuestionService.h"
#include "sync/network/SyncTransportSink.h"
#include "sync/network/TcpConnection.h"
#include "sync/network/TcpListener.h"
#include "sync/network/TcpTransport.h"
#include "sync/network/UdpListener.h"
#include "sync/network/UdpPacket.h"
#include "sync/utils/SyncUtiles.h"

namespace synchronisation {

using platform::rtl::TMemoryStream;

namespace {

const QString ConnectionsCaption = QStringLiteral("TSyncHandler.OnTCPState(..) for Connections");

std::mutex RefuseLock;
std::function<bool()> RefuseTest;

bool refuseConnections()
{
    // The test is copied under the lock and called without it, so a slow test does not block
    // SetRefuseConnections and one that calls it cannot deadlock. With no test set, the run
    // register decides.
    std::function<bool()> test;
    {
        std::lock_guard guard(RefuseLock);
        test = RefuseTest;
    }
    return test ? test() : SyncRunRegister::IsRunning();
}

std::mutex GlobalLock;
// The owning reference. Queued steps hold the handler weakly, so they cannot prolong its life.
std::shared_ptr<TSyncHandler> GlobalHandler;

} // namespace

TSyncHandler::TSyncHandler()
{
    try {
        FIdentity = TSyncHostIdentity::Current();
    } catch (...) {
        // Without an identity the computer name alone is filled in, so that FillSearch still has a
        // name to answer with.
        FIdentity.ComputerName = ComputerName();
    }
}

TSyncHandler::~TSyncHandler()
{
    // The worker uses the members, so it must be joined before they go; a std::thread destroyed
    // while joinable would end the program. After FreeSyncHandler this call finds nothing left to
    // join.
    StopThread();
    std::lock_guard guard(FConnectionLock);
    FConnections.clear();
}

void TSyncHandler::StartThread()
{
    // Cannot move into the constructor: weak_from_this() is empty until a shared_ptr owns the
    // object.
    FSink = std::make_shared<TransportSink>(weak_from_this());
    FThread = std::thread([this] { Execute(); });
}

void TSyncHandler::StopThread()
{
    {
        // Set under the queue lock, otherwise the worker could test the condition, miss the
        // notification and then sleep for good.
        std::lock_guard guard(FLock);
        FStopping = true;
    }
    FWake.notify_all();
    if (FThread.joinable())
        FThread.join();
}

void TSyncHandler::Execute()
{
    for (;;) {
        TSyncHandlerData task;
        {
            std::unique_lock lock(FLock);
            // The condition is tested before sleeping and after each wake-up, so a task queued
            // earlier is not missed and a spurious wake-up takes nothing from an empty list.
            FWake.wait(lock, [this] { return FStopping || !FList.empty(); });
            // Stopping goes before waiting work: with three tasks queued, none of them is started
            // any more.
            if (FStopping)
                return;
            task = std::move(FList.front());
            FList.pop_front();
        }
        // Runs without the queue lock: a connection handing over data never waits for it.
        try {
            RunTask(task);
        } catch (const std::exception &ex) {
            Log(syncLogErrors, QStringLiteral("TSyncHandler.Execute(..)"), ex, QString());
        } catch (...) {
        }
    }
}

void TSyncHandler::RunTask(TSyncHandlerData &Task)
{
    try {
        // The consumer reads from the first byte, wherever filling the stream left the position.
        Task.Data->SetPosition(0);
        bool freeData = true;
        Task.Connection->DeliverData(Task.Data.get(), freeData);
        if (!freeData)
            Task.Data.release(); // the consumer keeps it
    } catch (const std::exception &ex) {
        Log(syncLogErrors, QStringLiteral("TSyncHandlerData.Execute"), ex, QString());
    }
}

void TSyncHandler::QueueToMain(std::function<void(TSyncHandler &)> Step)
{
    // A step whose handler is gone by the time the main thread reaches it is dropped; lock() keeps
    // the handler alive while the step runs.
    std::weak_ptr<TSyncHandler> weak = weak_from_this();
    platform::threads::RunOnMainThread(
        [weak, Step = std::move(Step)] {
            if (auto h = weak.lock())
                Step(*h);
        },
        false);
}

void TSyncHandler::Initialise(db::TDatabaseHandler *Database, TSyncApplication Application,
    float SyncVersion, std::int32_t Year)
{
    FYear = Year;
    if (FInitialised)
        return;
    FSyncVersion = SyncVersion;
    FSettings.SetDatabase(Database);
    FSyncApplication = Application;
    // Stays in use only for a value outside the four cases; a still empty FTCPPort then gives 0 as
    // the default port.
    QString defaultPort = FTCPPort;
    switch (Application) {
    case syncServer:
        FProductTag = QStringLiteral("srv");
        defaultPort = QStringLiteral("8080");
        break;
    case syncAppVarnok:
        FProductTag = QStringLiteral("001");
        defaultPort = QStringLiteral("8279");
        break;
    case syncAppQuillet:
        FProductTag = QStringLiteral("002");
        defaultPort = QStringLiteral("8279");
        break;
    case syncAppPellix:
        FProductTag = QStringLiteral("003");
        defaultPort = QStringLiteral("18279");
        break;
    }
    // For syncAppVarnok this gives "Zok;001;". The discovery listener receives it in
    // ListenerState, so it must be set before the TCP listener starts.
    FMessageTag = QStringLiteral("Zok;") + FProductTag + QLatin1Char(';');
    // When this answers true, nothing is loaded and FHasConfigs stays false, which SaveConfigs
    // later passes on to the table.
    if (FSettings.EnsureTable()) {
        FServerGuID = FSettings.ReadOrCreateServerGuID();
    } else {
        FServerGuID = FSettings.ReadOrCreateServerGuID();
        FHasConfigs = FSettings.LoadConfigs(FConfigs);
        FSettings.CleanupDatabasePaths(TAppContext::TempPath);
        // A damaged device row must not stop the start: it is named in the log and stays.
        for (const QString &skipped : FSettings.LoadDevices())
            Log(syncLogErrors, QStringLiteral("TSyncHandler.Initialise(..)"), skipped);
        FSettings.LoadAccounts(0);
        FServerRegistration = FSettings.LoadServerRegistration();
    }
    const TSyncPortConfig &config = FSettings.LoadPortConfig(FIdentity, defaultPort.toInt());
    {
        // Must be set before StartTcpListener, which hands this text to the listener. The lock is
        // needed because transport threads read it for log entries and discovery answers.
        std::lock_guard guard(FStateLock);
        FTCPPort = QString::number(config.Port());
    }
    StartTcpListener();
    if (OnInitialised)
        OnInitialised();
    // Set last: when a step above throws, the handler counts as not initialised and a later call
    // runs through all the steps again.
    FInitialised = true;
}

void TSyncHandler::SetUser(std::int32_t UserID)
{
    FSettings.DropUserAccounts();
    // User 0 only drops the accounts of the user before and loads none.
    if (UserID != 0)
        FSettings.LoadAccounts(UserID);
    // The same event as at the end of Initialise, so its receiver must cope with being called more
    // than once.
    if (OnInitialised)
        OnInitialised();
}

void TSyncHandler::SetPort(std::int32_t Port)
{
    // Without a loaded port configuration or a database the new port is used but not stored.
    if (FSettings.PortConfig() && FSettings.Database())
        FSettings.PortConfig()->Update(Port, *FSettings.Database());
    {
        std::lock_guard guard(FStateLock);
        FTCPPort = QString::number(Port);
    }
    // Closing has to come first, since StartTcpListener returns while the field is still set. The
    // old listener may end later; ListenerState then ignores its reports, because the field no
    // longer names it.
    CloseTcpListener();
    StartTcpListener();
}

void TSyncHandler::StartTcpListener()
{
    std::lock_guard guard(FStateLock);
    if (FTcpListener || FIsDisposing || !FSink)
        return;
    // The lock is held until the field is set: a first report from the listener's own thread waits
    // in ListenerState, where it would otherwise not match the field and be lost.
    FTcpListener = TTCPListener::Create(FSink, FTCPPort, true);
}

void TSyncHandler::CloseTcpListener()
{
    // Asked to stop while the lock is held: the listener reports its end under the same
    // lock, so it cannot free itself in between.
    std::lock_guard guard(FStateLock);
    TTCPListener *listener = std::exchange(FTcpListener, nullptr);
    try {
        if (listener)
            listener->Terminate();
    } catch (const std::exception &ex) {
        Log(syncLogErrors, QStringLiteral("TSyncHandler.CloseTcpListener(..)"), ex, QString());
    }
}

void TSyncHandler::CloseUdpListener()
{
    std::lock_guard guard(FStateLock);
    // Emptied before Terminate, so that a later tcpListening report can make a new discovery
    // listener without waiting for the end of this one.
    TUDPListener *listener = std::exchange(FUdpListener, nullptr);
    try {
        if (listener)
            listener->Terminate();
    } catch (const std::exception &ex) {
        Log(syncLogErrors, QStringLiteral("TSyncHandler.CloseUdpListener(..)"), ex, QString());
    }
}

void TSyncHandler::SaveConfigs()
{
    FSettings.SaveConfigs(FConfigs, FHasConfigs);
}

void TSyncHandler::InsertDatabasePath(const QString &Path)
{
    if (FSettings.Database())
        FSettings.InsertDatabasePath(Path);
}

void TSyncHandler::RemoveDatabasePath(const QString &Path)
{
    if (FSettings.Database())
        FSettings.RemoveDatabasePath(Path);
}

bool TSyncHandler::IsListenToNetwork() const
{
    std::lock_guard guard(FStateLock);
    return FTCPListening;
}

bool TSyncHandler::IsPortInUse() const
{
    std::lock_guard guard(FStateLock);
    return FTCPPortInUse;
}

bool TSyncHandler::IsNetworkEnabled() const
{
    std::lock_guard guard(FStateLock);
    return FTCPEnabled;
}

QString TSyncHandler::TCPPort() const
{
    std::lock_guard guard(FStateLock);
    return FTCPPort;
}

int TSyncHandler::ConnectionCount() const
{
    std::lock_guard guard(FConnectionLock);
    return int(FConnections.size());
}

void TSyncHandler::StateChanged(bool Listening)
{
    QueueToMain([Listening](TSyncHandler &h) {
        if (h.OnStateChanged)
            h.OnStateChanged(1, Listening);
    });
}

void TSyncHandler::ListenerState(TTCPListener *Listener, int State)
{
    std::lock_guard guard(FStateLock);
    // After a change of port the old listener still reports its end; without this test that report
    // would clear the flags and the pointer of the new one.
    if (Listener != FTcpListener)
        return;
    switch (State) {
    case tcpInitialising:
        try {
            // No firewall is changed here: the log names the ports to allow.
            Log(syncLogNotes, QStringLiteral("TSyncHandler.AddFirewallRule(..)"),
                QStringLiteral("Eingehende Verbindungen auf TCP-Port %1 und UDP-Port %2 müssen "
                               "erlaubt sein.")
                    .arg(FTCPPort, FUDPPort));
            FTCPPortInUse = false;
            FTCPEnabled = true;
        } catch (const std::exception &ex) {
            Log(syncLogErrors, QStringLiteral("TSyncHandler.OnTCPState -> AddFirewallRule"), ex,
                QString());
        }
        break;
    case tcpPortInUse:
        // Keeps repeated attempts from filling the log. With port 8279 taken, the first report
        // finds -1, is logged and stores 8279; further reports for 8279 are passed over, while a
        // failure on 8280 is logged again.
        if (FLastTCPErrorPort != FTCPPort.toInt()) {
            FTCPPortInUse = true;
            Log(syncLogErrors, QStringLiteral("Netzwerk-Fehler"),
                QStringLiteral("Port ") + Listener->ListenPort()
                    + QStringLiteral(" bereits belegt."));
            FLastTCPErrorPort = FTCPPort.toInt();
        }
        break;
    case tcpListening:
        FTCPListening = true;
        StateChanged(true);
        try {
            // Discovery starts only once the TCP port listens, so that the port FillSearch answers
            // can be reached. A discovery listener that is already there is kept.
            if (!FUdpListener && !FIsDisposing)
                FUdpListener = TUDPListener::Create(FSink, FUDPPort, QStringLiteral("8299"),
                    FUDPADDR, FSyncVersion, FMessageTag, QString());
        } catch (const std::exception &ex) {
            Log(syncLogErrors, QStringLiteral("TSyncHandler.OnTCPState -> FUdpListener"), ex,
                QString());
        }
        break;
    case tcpTerminated: {
        // Read before the flags are cleared: a listener that ended without getting as far as
        // tcpInitialising or tcpListening announces no change.
        const bool wasUp = FTCPListening || FTCPEnabled;
        FTCPListening = false;
        FTCPEnabled = false;
        // The listener frees itself after this report: the field must not keep it.
        FTcpListener = nullptr;
        if (wasUp)
            StateChanged(false);
        // Takes FStateLock a second time on this thread, which is why that mutex must be
        // recursive.
        CloseUdpListener();
        break;
    }
    default:
        break;
    }
}

void TSyncHandler::UdpListenerState(TUDPListener *Listener, int State)
{
    std::lock_guard guard(FStateLock);
    // An older listener that ends late must not clear the pointer to its successor.
    if (State == udpTerminated && Listener == FUdpListener)
        FUdpListener = nullptr;
}

void TSyncHandler::FillSearch(TUDPSearch &Search)
{
    if (FLogDebugLevel)
        Log(syncLogNotes, QStringLiteral("Suchanfrage von: ") + Search.Packet()->RemoteIP(),
            QString());
    Search.SetResult(QStringLiteral("port"), TCPPort());
    // In a remote session user "lib1" on computer "PC7" answers "lib1 * PC7", otherwise just
    // "PC7"; this tells the sessions of different users on one computer apart.
    Search.SetResult(QStringLiteral("dsp"),
        FIdentity.RemoteSession
            ? FIdentity.UserName + QStringLiteral(" * ") + FIdentity.ComputerName
            : FIdentity.ComputerName);
    Search.SetAnswer(true);
}

void TSyncHandler::OnError(const QString &ErrorMessage, const std::exception *Error)
{
    const QString caption = QStringLiteral("Ein Netzwerkfehler ist aufgetreten.");
    if (Error)
        Log(syncLogErrors, caption, *Error, ErrorMessage);
    else
        Log(syncLogErrors, caption, ErrorMessage);
}

void TSyncHandler::SetRefuseConnections(std::function<bool()> Test)
{
    std::lock_guard guard(RefuseLock);
    RefuseTest = std::move(Test);
}

std::shared_ptr<TSyncConnection> TSyncHandler::Find(const void *Key) const
{
    // Answers a shared reference, so the caller can go on using the connection after the lock is
    // released, even if ConnectionEnded removes it from the map meanwhile.
    std::lock_guard guard(FConnectionLock);
    const auto found = FConnections.find(Key);
    return found == FConnections.end() ? nullptr : found->second;
}

void TSyncHandler::ConnectionOpened(
    const void *Key, const std::shared_ptr<ISyncConnectionLink> &Link)
{
    try {
        // The app sent no version in time: its connection ends with the transport's error
        // report and byte 15, and bytes that come late are never read as opening data.
        if (Link->OpeningFailed())
            return;
        // Decided before anything is listed, so ConnectionEnded later finds no entry for this key
        // and has nothing to undo.
        if (refuseConnections()) {
            Link->SendCommand(synccommands::Refused);
            Link->Stop();
            return;
        }
        std::shared_ptr<TSyncConnection> connection;
        try {
            // Made before FConnectionLock is taken: reading the opening data can last until its
            // time-out, and the reports of all other connections need that lock.
            connection = std::make_shared<TSyncConnection>(Link, FSyncVersion);
        } catch (...) {
            // No question for an app whose opening data failed.
            Link->Stop();
            throw;
        }
        {
            std::lock_guard guard(FConnectionLock);
            // Listed before the app is told to wait. If that sending throws, the entry stays until
            // ConnectionEnded removes it.
            FConnections[Key] = connection;
        }
        // Before the grant the app hears nothing but this.
        connection->SendAskingUser();
        std::weak_ptr<TSyncHandler> weak = weak_from_this();
        QueueToMain([connection, weak](TSyncHandler &) {
            const auto service = SyncQuestionService();
            if (!service)
                return;
            // The service keeps this callback, so it holds the handler weakly, and an answer that
            // comes after the handler's end has no effect.
            service->SetOnAnswer(
                [weak](const std::shared_ptr<TSyncConnection> &c, bool Allow, bool Activate) {
                    if (auto h = weak.lock())
                        h->OnConnectionAsk(c, Allow, Activate);
                });
            // The app may have left while this step waited for the main thread; a question about
            // it would then be pointless.
            if (connection->IsConnected())
                service->Add(connection);
        });
    } catch (const std::exception &ex) {
        Log(syncLogErrors, ConnectionsCaption, ex, QString());
    }
}

void TSyncHandler::ConnectionEnded(const void *Key)
{
    try {
        std::shared_ptr<TSyncConnection> connection;
        {
            std::lock_guard guard(FConnectionLock);
            const auto found = FConnections.find(Key);
            if (found == FConnections.end())
                return;
            // Moved out under the lock and closed after it, so that closing does not hold up other
            // connections.
            connection = std::move(found->second);
            FConnections.erase(found);
        }
        connection->CloseConnection(false);
        {
            // Drops the tasks still waiting for this connection. One the worker has already taken
            // out holds its own reference and runs to its end.
            std::lock_guard guard(FLock);
            std::erase_if(
                FList, [&](const TSyncHandlerData &task) { return task.Connection == connection; });
        }
        QueueToMain([connection](TSyncHandler &h) {
            try {
                // Read here and not before queueing, because the user may have answered in
                // between. An open question is withdrawn, a granted connection leaves through
                // OnConnection, and in the other states nobody is told.
                if (connection->Authorisation() == syncAuthAsking) {
                    if (const auto service = SyncQuestionService())
                        service->Rem(connection.get());
                } else if (connection->Authorisation() == syncAuthorised && h.OnConnection) {
                    h.OnConnection(connection, false);
                }
            } catch (const std::exception &ex) {
                h.Log(syncLogErrors, ConnectionsCaption, ex, QString());
            }
        });
    } catch (const std::exception &ex) {
        Log(syncLogErrors, ConnectionsCaption, ex, QString());
    }
}

void TSyncHandler::ConnectionData(const void *Key, std::unique_ptr<TMemoryStream> Data)
{
    const std::shared_ptr<TSyncConnection> connection = Find(Key);
    // An app that was not granted has no say: its data is dropped, never queued.
    if (!connection || connection->Authorisation() != syncAuthorised) {
        LogMessage(syncLogDebug, QStringLiteral("TSyncHandler.OnTCPData(..)"),
            QStringLiteral("Daten einer nicht freigegebenen Verbindung verworfen."));
        return;
    }
    {
        std::lock_guard guard(FLock);
        // Once stopping, no worker would empty the list; the data is freed on return.
        if (FStopping)
            return;
        // Added at the end and taken from the front by a single worker, so the data of a
        // connection is delivered in the order of its arrival.
        FList.push_back({ connection, std::move(Data) });
    }
    FWake.notify_one();
}

void TSyncHandler::ConnectionCommand(const void *Key, std::uint8_t Command)
{
    const std::shared_ptr<TSyncConnection> connection = Find(Key);
    try {
        if (Command != synccommands::ConnectionInfos) {
            Log(syncLogWarnings,
                QStringLiteral("TSyncHandler.OnTCPCommand(..): Unknown Command = ")
                    + QString::number(Command),
                QString());
            return;
        }
        // The info block follows the command in the raw stream, so it must be read within this
        // report, on the connection's own thread.
        if (connection)
            connection->ReadConnectionInfos();
    } catch (const std::exception &ex) {
        Log(syncLogErrors, QStringLiteral("TSyncHandler.OnTCPCommand(..)"), ex, QString());
        // The stream is out of step after a broken info block: the app must start again.
        if (connection)
            connection->Disconnect();
    }
}

void TSyncHandler::ConnectionWork(const void *Key)
{
    if (const auto connection = Find(Key))
        connection->NoteWork();
}

void TSyncHandler::OnConnectionAsk(
    const std::shared_ptr<TSyncConnection> &Connection, bool Allow, bool Activate)
{
    try {
        // The app may have gone while the question was open; the answer is then ignored.
        if (!Connection || !Connection->IsConnected())
            return;
        if (Allow) {
            // The grant goes out before the window gets the connection, as its receiver may start
            // sending at once.
            Connection->SendGranted();
            if (OnConnection)
                OnConnection(Connection, Activate);
        } else {
            // Sent before the disconnect, so that the app learns of the refusal.
            Connection->SendRefused();
            Connection->Disconnect();
        }
    } catch (const std::exception &ex) {
        Log(syncLogErrors, QStringLiteral("TSyncHandler.OnConnectionAsk"), ex, QString());
    }
}

void TSyncHandler::Log(TSyncLogLevel Level, const QString &Caption, const QString &Text)
{
    // Levels above syncLogNotes pass only with the debug level on. OnLog is tested again in the
    // queued step, since it may have been cleared by then.
    if (!OnLog || (Level > syncLogNotes && !FLogDebugLevel))
        return;
    QueueToMain([Level, Caption, Text](TSyncHandler &h) {
        if (h.OnLog)
            h.OnLog(Level, Caption, Text);
    });
}

void TSyncHandler::Log(
    TSyncLogLevel Level, const QString &Caption, const std::exception &Ex, const QString &ExtraText)
{
    if (Level == syncLogDebug)
        return;
    const QString message = QString::fromUtf8(Ex.what());
    // Without OnLogEx the entry goes out as plain text: ExtraText is lost and the level filter of
    // the other Log applies, which the path below does not use.
    if (!OnLogEx) {
        Log(Level, Caption, message);
        return;
    }
    // The entry carries its own copy: the exception object is gone when the main thread
    // gets to it.
    QueueToMain([Level, Caption, message, ExtraText](TSyncHandler &h) {
        if (h.OnLogEx)
            h.OnLogEx(Level, Caption, ESyncException(message), ExtraText);
    });
}

TSyncHandler *CreateSyncHandler()
{
    auto handler = std::make_shared<TSyncHandler>();
    // Makes FSink, so it must come before the sink is handed out below; make_shared above is what
    // lets it take a weak reference.
    handler->StartThread();
    {
        std::lock_guard guard(GlobalLock);
        GlobalHandler = handler;
    }
    SetSyncLogSink(handler->FSink);
    SetSyncDatabaseNetwork(handler->FSink);
    // The storages of the connections get their file access from here. The maker holds
    // nothing of the handler, so it stays when the handler goes.
    SetSyncNetworkIOFactory([](std::shared_ptr<TSyncConnection> Connection) {
        return std::make_unique<TSyncLanIOHandler>(std::move(Connection));
    });
    return handler.get();
}

void FreeSyncHandler()
{
    std::shared_ptr<TSyncHandler> handler;
    {
        std::lock_guard guard(GlobalLock);
        // From here on SyncHandler() answers null, and a second call of this function returns at
        // once.
        handler = std::move(GlobalHandler);
    }
    if (!handler)
        return;
    // The window is going away too, so the state changes of the shutdown are no longer reported to
    // it.
    handler->OnStateChanged = nullptr;
    {
        std::lock_guard guard(handler->FStateLock);
        // Set before the listeners are closed: a late tcpListening report or a call of
        // StartTcpListener can then no longer make a new one.
        handler->FIsDisposing = true;
    }
    // Joined before the connections end, so no task is running on them; data arriving after this
    // is dropped in ConnectionData.
    handler->StopThread();
    handler->CloseTcpListener();
    handler->CloseUdpListener();
    // Nothing of the transport waits for the main thread, so these waits end.
    TerminateTcpConnections();
    TerminateTcpListeners();
    TerminateUdpListeners();
    SetSyncDatabaseNetwork(nullptr);
    SetSyncLogSink(nullptr);
    // The local reference ends with this function. Steps still waiting for the main thread then
    // find no handler and do nothing.
    handler->FSettings.ClearDevices();
}

TSyncHandler *SyncHandler()
{
    std::lock_guard guard(GlobalLock);
    // A plain pointer that keeps nothing alive: it is valid only until FreeSyncHandler, and null
    // before CreateSyncHandler.
    return GlobalHandler.get();
}

} // namespace synchronisation
