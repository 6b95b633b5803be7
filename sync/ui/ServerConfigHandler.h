#pragma once

#include "db/DatabaseConfig.h"
#include "platform/rtl/Exception.h"
#include "sync/network/HttpClient.h"

#include <QString>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace db {
class TDatabaseHandler;
}

namespace synchronisation {

class TDeviceConfig;
class TDeviceConfigList;
class TProgrammConfig;
class TServerConfig;
class TTaggedReader;

enum class TServerConfigState {
    ReachableNotRegistered = 0,
    ReachableAndRegistered = 1,
    NotReachable = 2
};

// Every failure the server client raises itself.
class EServerConfigError : public platform::rtl::Exception
{
public:
    using platform::rtl::Exception::Exception;
};

// Told true when a request starts and false when it ends, on the main thread.
using TServerConfigWorking = std::function<void(bool Value)>;
// Receives the client's log lines; they never carry passwords, pass phrases or bodies.
using TServerConfigLog = std::function<void(const QString &Text)>;

// The library's client of the synchronisation server: checks whether a server knows this
// installation, takes over the server's copy of the program configuration and settings,
// sends the database connections the server may use, keeps the registered devices in the
// host table SyncServerDevices and tells the server about each device change.
// Requests are serialised by one lock; the working notices are posted to the main thread
// without waiting, so a request may run on the main thread while a worker holds the lock.
// The database connections go only over HTTPS or to a server on this machine.
class TServerConfigHandler
{
public:
    // Works on the caller's database handler (not owned). Http null: the cpp-httplib layer
    // with Settings.
    TServerConfigHandler(const QUuid &InstanceID, db::TDatabaseHandler *LocalDatabase,
        std::unique_ptr<IHttpClient> Http = {}, const THttpSettings &Settings = THttpSettings());
    // Opens its own database handler on a database server and owns it.
    TServerConfigHandler(const QUuid &InstanceID, db::TDatabaseHostType DatabaseType,
        const QString &HostName, const QString &DatabaseName, const QString &Username,
        const QString &Password, bool OSAuthentication, std::unique_ptr<IHttpClient> Http = {},
        const THttpSettings &Settings = THttpSettings());
    ~TServerConfigHandler();
    TServerConfigHandler(const TServerConfigHandler &) = delete;
    TServerConfigHandler &operator=(const TServerConfigHandler &) = delete;

    // A check unless the server's settings are known from a check of exactly these data;
    // then State and the applied address take the data.
    TServerConfigState ApplyServerConnectionData(
        const QString &ServerHost, int ServerPort, bool UseHttps);
    // Asks the server for this installation's status. Never raises: any failure gives
    // NotReachable. A registered answer over plain HTTP from another machine sets only the
    // state; the configurations it carries are not taken over.
    TServerConfigState CheckServerConnectionData(
        const QString &ServerHost, int ServerPort, bool UseHttps);
    bool PingServer();
    // Sends the program configuration; raises EServerConfigError or EHttpError on failure,
    // and before any request when the applied address is plain HTTP to another machine.
    void SaveDatabases();

    bool HasDatabase(std::int32_t ConfigID) const;
    void RemDatabase(std::int32_t ConfigID);
    void SetDatabase(std::int32_t ConfigID, const db::TDatabaseConfig &Config);
    void SetDatabase(std::int32_t ConfigID, db::TDatabaseConfigType DatabaseType,
        const QString &HostName, const QString &DatabaseName, const QString &Username,
        const QString &Password, bool OSAuthentication);

    // Null outside 0..DeviceCount-1.
    TDeviceConfig *GetDevice(int Index) const;
    // Stores the device's row (insert for a new device, which then gets its ID, else update)
    // and, when no listed device has its GUID, lists a copy of it. Then tells the server.
    // Database errors reach the caller; a failed notification is logged and gives false.
    bool InsertDevice(TDeviceConfig &Device);
    bool UpdateDevice(TDeviceConfig &Device);
    // Deletes a stored device's row ("Deletion of device from database affectd 0 rows!" when
    // none was deleted), then tells the server; false when the server was not told.
    bool RemoveDevice(TDeviceConfig &Device);
    void TestFnkt();

    TServerConfigState State() const { return FState; }
    int ServerPort() const { return FServerPort; }
    QString ServerHost() const;
    QString ServerUrl() const;
    bool UseHttps() const { return FUseHttps; }
    bool IsWorking() const { return FIsWorking; }
    int DeviceCount() const;
    const TServerConfigWorking &OnWorking() const { return FOnWorking; }
    void SetOnWorking(TServerConfigWorking Value) { FOnWorking = std::move(Value); }
    void SetOnLog(TServerConfigLog Value) { FOnLog = std::move(Value); }

    // The server's settings from the last registered check; null before one.
    const TServerConfig *Server() const { return FServer.get(); }
    const TProgrammConfig &Instance() const { return *FInstance; }
    const QString &InstanceText() const { return FInstanceText; }

    static QString BuildServerUrl(const QString &Host, int Port, bool UseHttps);

private:
    void Initialise(std::unique_ptr<IHttpClient> Http, const THttpSettings &Settings);
    void SetWorking(bool Value);
    // Runs Operation inside the request lock with the working notices around it.
    template <typename TOperation> auto request(TOperation Operation);
    THttpResponse send(const QByteArray &Method, const QString &Path,
        QList<QPair<QByteArray, QByteArray>> Headers, const QByteArray &Body = QByteArray(),
        THttpPlainRule Rule = THttpPlainRule::AnyHost);
    static void CheckResponse(TTaggedReader &Reader);
    static void CheckResponse(const THttpResponse &Response);
    bool notifyDevice(const QByteArray &Action, const TDeviceConfig &Device);
    void log(const QString &Text) const;

    std::unique_ptr<TServerConfig> FServer;
    std::unique_ptr<TProgrammConfig> FInstance;
    QUuid FInstanceGuID;
    QString FInstanceText;
    std::unique_ptr<db::TDatabaseHandler> FOwnedDatabase;
    db::TDatabaseHandler *FLocalDatabase = nullptr;
    std::unique_ptr<IHttpClient> FHttpHandler;
    TServerConfigState FLastChechedState = TServerConfigState::NotReachable;
    int FLastChechedServerPort = 58201;
    QString FLastChechedServerHost;
    bool FLastChechedUseHttps = false;
    std::mutex FIsWorkingLock;
    // Guards the applied address, which a worker sets while the main thread reads it.
    mutable std::mutex FAppliedLock;
    TServerConfigWorking FOnWorking;
    TServerConfigLog FOnLog;
    std::atomic<bool> FIsWorking = false;
    std::atomic<TServerConfigState> FState = TServerConfigState::NotReachable;
    std::atomic<int> FServerPort = 58201;
    QString FServerHost;
    QString FServerUrl;
    std::atomic<bool> FUseHttps = false;
    std::unique_ptr<TDeviceConfigList> FDevices;
};

} // namespace synchronisation
