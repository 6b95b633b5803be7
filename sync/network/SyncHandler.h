#pragma once

#include "sync/core/SyncValues.h"
#include "sync/network/SyncSettingsTable.h"
#include "sync/utils/SyncLog.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace db {
class TDatabaseHandler;
}
namespace platform::rtl {
class TMemoryStream;
}

namespace synchronisation {

class ISyncConnectionLink;
class TSyncConnection;
class TTCPListener;
class TUDPListener;
class TUDPSearch;
class TransportSink;

enum TSyncApplication : std::int32_t {
    syncServer = 0,
    syncAppVarnok = 1,
    syncAppQuillet = 2,
    syncAppPellix = 3
};

// The synchronisation version the products give the handler (and the diary's records carry).
inline constexpr float SyncHandlerVersion = 2015.0f;

using TSyncNotifyEvent = std::function<void()>;
// Which is 1 for the network state.
using TSyncStateEvent = std::function<void(std::int32_t Which, bool Value)>;
using TSyncLogEvent
    = std::function<void(TSyncLogLevel Level, const QString &Caption, const QString &Text)>;
using TSyncLogExEvent = std::function<void(TSyncLogLevel Level, const QString &Caption,
    const std::exception &Ex, const QString &ExtraText)>;
// An authorised connection joins (Flag: select it at once) or leaves (Flag false).
using TOnConnectionJoin
    = std::function<void(const std::shared_ptr<TSyncConnection> &Connection, bool Flag)>;

// The library's network server for the mobile apps and the keeper of its settings in the
// host database: it owns the TCP listener on this user's port and the discovery listener,
// makes a TSyncConnection of every accepted connection, asks the user through the question
// service, and hands authorised connections to the window. Data of authorised connections
// moves to its own thread through a task queue. Nothing it runs on a transport thread or in
// a task waits for the main thread: questions, ends of connections, state changes and log
// entries are queued there, in order per thread, each with its own copies.
class TSyncHandler : public std::enable_shared_from_this<TSyncHandler>
{
public:
    TSyncHandler();
    ~TSyncHandler();
    TSyncHandler(const TSyncHandler &) = delete;
    TSyncHandler &operator=(const TSyncHandler &) = delete;

    // Steps of the start with the host database; a second call stores only Year. Raises
    // the database layer's exceptions and ESyncException for a host engine without a
    // creating statement.
    void Initialise(db::TDatabaseHandler *Database, TSyncApplication Application, float SyncVersion,
        std::int32_t Year);
    void SetUser(std::int32_t UserID);
    void SetPort(std::int32_t Port);
    void StartTcpListener();
    void SaveConfigs();
    void InsertDatabasePath(const QString &Path);
    void RemoveDatabasePath(const QString &Path);

    void Log(TSyncLogLevel Level, const QString &Caption, const QString &Text);
    void Log(TSyncLogLevel Level, const QString &Caption, const std::exception &Ex,
        const QString &ExtraText);

    // The device connections, by the transport's connection (Key). The transport's callbacks
    // come here; so do tests with links of their own.
    void ConnectionOpened(const void *Key, const std::shared_ptr<ISyncConnectionLink> &Link);
    void ConnectionEnded(const void *Key);
    void ConnectionData(const void *Key, std::unique_ptr<platform::rtl::TMemoryStream> Data);
    void ConnectionCommand(const void *Key, std::uint8_t Command);
    void ConnectionWork(const void *Key);
    // The user's answer (main thread).
    void OnConnectionAsk(
        const std::shared_ptr<TSyncConnection> &Connection, bool Allow, bool Activate);
    // Answers a discovery request.
    void FillSearch(TUDPSearch &Search);

    // Listener reports (transport threads).
    void ListenerState(TTCPListener *Listener, int State);
    void UdpListenerState(TUDPListener *Listener, int State);
    void OnError(const QString &ErrorMessage, const std::exception *Error);

    // Whether new connections are refused; by default while a synchronisation run is
    // registered. Read on the connection's thread, never through the main thread.
    static void SetRefuseConnections(std::function<bool()> Test);
    // Who runs the library (tests set it).
    void SetHostIdentity(const TSyncHostIdentity &Identity) { FIdentity = Identity; }

    bool IsInitialised() const { return FInitialised; }
    bool IsListenToNetwork() const;
    bool IsPortInUse() const;
    bool IsNetworkEnabled() const;
    QString TCPPort() const;
    const QString &ServerGuID() const { return FServerGuID; }
    std::int32_t YearVersion() const { return FYear; }
    TSyncApplication SyncApplication() const { return FSyncApplication; }
    const TSyncServerRegistration &ServerRegistration() const { return FServerRegistration; }
    TSyncValues &Configs() { return FConfigs; }
    TSyncSettingsTable &Settings() { return FSettings; }
    db::TDatabaseHandler *Database() const { return FSettings.Database(); }
    bool LogDebugLevel() const { return FLogDebugLevel; }
    void SetLogDebugLevel(bool Value) { FLogDebugLevel = Value; }
    // Number of device connections the handler holds.
    int ConnectionCount() const;

    TSyncNotifyEvent OnInitialised;
    TSyncNotifyEvent OnUserChanged;
    TOnConnectionJoin OnConnection;
    TSyncStateEvent OnStateChanged;
    TSyncLogExEvent OnLogEx;
    TSyncLogEvent OnLog;

private:
    friend TSyncHandler *CreateSyncHandler();
    friend void FreeSyncHandler();
    struct TSyncHandlerData
    {
        std::shared_ptr<TSyncConnection> Connection;
        std::unique_ptr<platform::rtl::TMemoryStream> Data;
    };

    void StartThread();
    void StopThread();
    void Execute();
    void RunTask(TSyncHandlerData &Task);
    std::shared_ptr<TSyncConnection> Find(const void *Key) const;
    // Runs Step on the main thread later, while this handler still exists.
    void QueueToMain(std::function<void(TSyncHandler &)> Step);
    void CloseTcpListener();
    void CloseUdpListener();
    void StateChanged(bool Listening);

    TSyncSettingsTable FSettings;
    TSyncHostIdentity FIdentity;
    std::shared_ptr<TransportSink> FSink;

    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<TSyncHandlerData> FList;
    bool FStopping = false;
    std::thread FThread;

    mutable std::mutex FConnectionLock;
    std::map<const void *, std::shared_ptr<TSyncConnection>> FConnections;

    mutable std::recursive_mutex FStateLock;
    TTCPListener *FTcpListener = nullptr;
    TUDPListener *FUdpListener = nullptr;
    bool FTCPListening = false;
    bool FTCPPortInUse = false;
    bool FTCPEnabled = false;
    std::int32_t FLastTCPErrorPort = -1;
    QString FTCPPort;

    bool FLogDebugLevel = false;
    bool FIsDisposing = false;
    bool FInitialised = false;
    bool FHasConfigs = false;
    std::int32_t FYear = 0;
    float FSyncVersion = 0;
    TSyncApplication FSyncApplication = syncServer;
    QString FServerGuID;
    QString FProductTag;
    QString FMessageTag;
    const QString FUDPPort = QStringLiteral("8289");
    const QString FUDPADDR = QStringLiteral("224.132.132.5");
    TSyncServerRegistration FServerRegistration;
    TSyncValues FConfigs;
};

// The library's one handler: made with the main window, freed with it (main thread).
TSyncHandler *CreateSyncHandler();
// Stops the handler's thread, its listeners and connections, waits for them and frees it.
void FreeSyncHandler();
TSyncHandler *SyncHandler();

} // namespace synchronisation
