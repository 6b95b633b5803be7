/*
 * Keeps the device table of a local database and talks over HTTP to a synchronisation server that
 * is told of device changes and asked for its state and settings. Operations that send something
 * run inside request, which holds FIsWorkingLock so that one runs at a time and posts a working
 * notice before and after. CheckServerConnectionData tries an address without adopting it, while
 * ApplyServerConnectionData sets the URL that send uses from then on. FInstance is changed by the
 * database setters and by a registered status answer, and SaveDatabases sends it to the server.
 */
#include "sync/ui/ServerConfigHandler.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseTableEditor.h"
#include "platform/rtl/Streams.h"
#include "platform/threads/MainThread.h"
#include "sync/core/TaggedReader.h"
#include "sync/core/TaggedWriter.h"
#include "sync/ui/DeviceConfig.h"
#include "sync/ui/ProgrammConfig.h"
#include "sync/ui/ServerConfig.h"
#include "sync/utils/SyncUtiles.h"

#include <QDebug>
#include <QUrl>

namespace synchronisation {

namespace {

const QString DevicesTable = QStringLiteral("SyncServerDevices");
const QString DeleteStatement = QStringLiteral("DELETE FROM [SyncServerDevices] WHERE [GuID]=:p1");
constexpr std::int32_t TagProgramm = 200000;
// Must stay equal to the tag TServerConfig::Save writes, otherwise the status answer's server
// block is skipped.
constexpr std::int32_t TagServer = 200020;

// The cast is unchecked, so the writer has to sit on a TMemoryStream; the callers here construct
// TTaggedWriter without a stream of their own.
QByteArray streamBytes(TTaggedWriter &Writer)
{
    auto *stream = static_cast<platform::rtl::TMemoryStream *>(Writer.Stream());
    return stream->Data();
}

// Closes a prepared statement on every path.
struct TStatementGuard
{
    db::TDatabaseQuery *Query;
    ~TStatementGuard()
    {
        // An exception leaving a destructor ends the program, so a failure to close is dropped and
        // the error that caused the unwinding stays the one reported.
        try {
            Query->Unprepare();
            Query->Close();
        } catch (...) {
        }
    }
};

} // namespace

// The database is borrowed: it must not be null, since Initialise uses it at once, and it has to
// outlive the handler.
TServerConfigHandler::TServerConfigHandler(const QUuid &InstanceID,
    db::TDatabaseHandler *LocalDatabase, std::unique_ptr<IHttpClient> Http,
    const THttpSettings &Settings)
    : FInstanceGuID(InstanceID)
    , FLocalDatabase(LocalDatabase)
{
    Initialise(std::move(Http), Settings);
}

// Here the handler owns the connection and FLocalDatabase only points into it. Members are
// initialised in declaration order, so FOwnedDatabase must be declared before FLocalDatabase.
TServerConfigHandler::TServerConfigHandler(const QUuid &InstanceID,
    db::TDatabaseHostType DatabaseType, const QString &HostName, const QString &DatabaseName,
    const QString &Username, const QString &Password, bool OSAuthentication,
    std::unique_ptr<IHttpClient> Http, const THttpSettings &Settings)
    : FInstanceGuID(InstanceID)
    , FOwnedDatabase(db::TDatabaseHandler::FromHost(
          DatabaseType, HostName, DatabaseName, Username, Password, OSAuthentication))
    , FLocalDatabase(FOwnedDatabase.get())
{
    Initialise(std::move(Http), Settings);
}

// Defined here because deleting through unique_ptr needs the complete types, which this file
// includes.
TServerConfigHandler::~TServerConfigHandler() = default;

// Shared tail of both constructors; FLocalDatabase must be set before the call. The device table
// is created only when it is missing, so existing rows are kept.
void TServerConfigHandler::Initialise(
    std::unique_ptr<IHttpClient> Http, const THttpSettings &Settings)
{
    if (!FLocalDatabase->TableExists(DevicesTable)) {
        auto creator = FLocalDatabase->CreateTable(DevicesTable);
        creator->AddPrimaryKeyField(QStringLiteral("ID"), true);
        creator->AddField(db::ftGuid, QStringLiteral("GuID"));
        creator->AddField(db::ftInteger, QStringLiteral("State"));
        creator->AddField(db::ftGuid, QStringLiteral("Token"));
        creator->AddField(db::ftBlob, QStringLiteral("Value"));
        creator->Execute();
    }
    FDevices = std::make_unique<TDeviceConfigList>();
    FInstance = std::make_unique<TProgrammConfig>(FInstanceGuID);
    // Entry 0 is the local database itself, which is why RemDatabase and SetDatabase refuse the ID
    // 0.
    FInstance->SetDatabase(0, FLocalDatabase->GetConfig());
    FInstanceText = GuIDToText(FInstanceGuID);
    FHttpHandler = Http ? std::move(Http) : CreateHttpClient(Settings);
    FServerHost = QStringLiteral("localhost");
    // Until ApplyServerConnectionData is called, requests go by plain HTTP to this machine.
    FServerUrl = BuildServerUrl(FServerHost, FServerPort, false);
}

QString TServerConfigHandler::BuildServerUrl(const QString &Host, int Port, bool UseHttps)
{
    return (UseHttps ? QStringLiteral("https://") : QStringLiteral("http://")) + Host
        + QLatin1Char(':') + QString::number(Port);
}

// Returns a copy made under FAppliedLock. That lock is separate from FIsWorkingLock, so reading
// the host or URL does not wait for a running request.
QString TServerConfigHandler::ServerHost() const
{
    std::lock_guard lock(FAppliedLock);
    return FServerHost;
}

QString TServerConfigHandler::ServerUrl() const
{
    std::lock_guard lock(FAppliedLock);
    return FServerUrl;
}

int TServerConfigHandler::DeviceCount() const
{
    return FDevices->Count();
}

// With three devices the indexes 0 to 2 give a device, while -1 and 3 give null.
TDeviceConfig *TServerConfigHandler::GetDevice(int Index) const
{
    if (Index < 0 || Index >= FDevices->Count())
        return nullptr;
    return FDevices->GetItemByIndex(Index);
}

void TServerConfigHandler::log(const QString &Text) const
{
    if (FOnLog)
        FOnLog(Text);
    else
        qWarning().noquote() << Text;
}

// Copies the callback into the posted call, so the notice can still run after FOnWorking has been
// replaced.
void TServerConfigHandler::SetWorking(bool Value)
{
    FIsWorking = Value;
    // Posted without waiting: a worker inside a request must never wait for a main thread
    // that may itself wait for the request lock.
    if (TServerConfigWorking notice = FOnWorking) {
        try {
            platform::threads::RunOnMainThread(
                [notice = std::move(notice), Value] { notice(Value); }, false);
        } catch (const std::exception &E) {
            log(QStringLiteral("Server client: working notice failed: %1")
                    .arg(QString::fromUtf8(E.what())));
        }
    }
}

// Runs Operation under the request lock and passes on its result or exception. The return type is
// deduced, so the definition has to stand above its users.
template <typename TOperation> auto TServerConfigHandler::request(TOperation Operation)
{
    std::lock_guard lock(FIsWorkingLock);
    SetWorking(true);
    // Destroyed before the lock, on a throw as well, so the closing notice is posted before the
    // next request can post its opening one.
    struct TEnd
    {
        TServerConfigHandler *Handler;
        ~TEnd() { Handler->SetWorking(false); }
    } end { this };
    return Operation();
}

// Always addresses the applied server. It takes no request lock itself; the callers are already
// inside request.
THttpResponse TServerConfigHandler::send(const QByteArray &Method, const QString &Path,
    QList<QPair<QByteArray, QByteArray>> Headers, const QByteArray &Body, THttpPlainRule Rule)
{
    THttpRequest request;
    request.Method = Method;
    request.Url = ServerUrl() + Path;
    request.Headers = std::move(Headers);
    request.Body = Body;
    request.PlainRule = Rule;
    return FHttpHandler->Send(request);
}

// Rewinds first, so the stream may have been read before. An answer starts with a status string,
// and "zok:error" is followed by the message that becomes the exception text.
void TServerConfigHandler::CheckResponse(TTaggedReader &Reader)
{
    Reader.Stream()->SetPosition(0);
    const QString answer = Reader.ReadString();
    if (answer == u"zok:error")
        throw EServerConfigError(Reader.ReadString());
    if (answer != u"zok:ok")
        throw EServerConfigError(QStringLiteral("Unknown response from server."));
}

void TServerConfigHandler::CheckResponse(const THttpResponse &Response)
{
    platform::rtl::TMemoryStream stream(Response.Body);
    TTaggedReader reader(&stream, 0);
    try {
        CheckResponse(reader);
    } catch (const platform::rtl::EStreamError &) {
        // A body too short to hold the expected strings, an empty one for example, is reported
        // like any other unknown answer.
        throw EServerConfigError(QStringLiteral("Unknown response from server."));
    }
}

void TServerConfigHandler::SaveDatabases()
{
    request([this] {
        // Checked before anything is serialised or sent, because the data holds database
        // credentials; THttpPlainRule::LocalOnly puts the same limit on the request itself.
        if (!FUseHttps && !IsLocalHostText(ServerHost()))
            throw EServerConfigError(QStringLiteral(
                "The database connections are sent only over HTTPS or to a server on this "
                "machine."));
        TTaggedWriter writer;
        FInstance->Save(writer);
        const THttpResponse response = send("POST", QStringLiteral("/config"),
            { { "Action", "UpdateConfig" } }, streamBytes(writer), THttpPlainRule::LocalOnly);
        CheckResponse(response);
    });
}

// Turns a failed notice into a log line and false, since the callers have already changed the
// database by then and that change stands.
bool TServerConfigHandler::notifyDevice(const QByteArray &Action, const TDeviceConfig &Device)
{
    try {
        CheckResponse(send("GET", QStringLiteral("/config"),
            { { "Action", Action },
                { "Device", GuIDToText(Device.DeviceInstanceGuID()).toUtf8() } }));
        return true;
    } catch (const std::exception &E) {
        log(QStringLiteral("Server client: the server was not told of device %1 (%2): %3")
                .arg(GuIDToText(Device.DeviceInstanceGuID()), QString::fromLatin1(Action),
                    QString::fromUtf8(E.what())));
        return false;
    }
}

bool TServerConfigHandler::InsertDevice(TDeviceConfig &Device)
{
    return UpdateDevice(Device);
}

// Stores the row first and tells the server second. Database errors are thrown, whereas false
// means the row was saved but the server did not confirm the notice.
bool TServerConfigHandler::UpdateDevice(TDeviceConfig &Device)
{
    return request([this, &Device] {
        {
            // A DatabaseID of 0 or less marks a device that has no row yet. The insert binds p1 to
            // p4; the update also binds p5, the ID of the row to change.
            const bool insert = Device.DatabaseID() <= 0;
            db::TDatabaseQuery *query = FLocalDatabase->Prepare(SyncServerDevicesStatement(
                *FLocalDatabase, insert ? SyncServerDevicesInsert : SyncServerDevicesUpdate));
            TStatementGuard guard { query };
            TTaggedWriter writer;
            Device.Save(writer);
            platform::rtl::TMemoryStream value(streamBytes(writer));
            query->SetParamGuID(
                query->ParamIndex(QStringLiteral("p1")), Device.DeviceInstanceGuID());
            query->SetParamInt32(query->ParamIndex(QStringLiteral("p2")), Device.State());
            query->SetParamGuID(query->ParamIndex(QStringLiteral("p3")), Device.Token());
            query->SetParamBlobStream(query->ParamIndex(QStringLiteral("p4")), value);
            if (!insert)
                query->SetParamInt64(query->ParamIndex(QStringLiteral("p5")), Device.DatabaseID());
            query->Execute();
            // Has to come before the list copy below, so that the copy carries the new row ID and
            // a later update of it does not insert again.
            if (insert)
                Device.SetDatabaseID(FLocalDatabase->LastInsertID());
            // Only a GuID the list does not know is added; an entry already there is not replaced.
            // The enclosing block ends after this, closing the statement before the network call.
            if (!FDevices->GetItemByGuID(Device.DeviceInstanceGuID()))
                FDevices->Insert(std::make_unique<TDeviceConfig>(Device));
        }
        return notifyDevice("UpdateDevice", Device);
    });
}

// A device without a row ID skips the database and only the server is told. When the delete
// matches no row the exception leaves before the notice is sent.
bool TServerConfigHandler::RemoveDevice(TDeviceConfig &Device)
{
    return request([this, &Device] {
        if (Device.DatabaseID() > 0) {
            db::TDatabaseQuery *query = FLocalDatabase->Prepare(
                SyncServerDevicesStatement(*FLocalDatabase, DeleteStatement));
            TStatementGuard guard { query };
            query->SetParamGuID(
                query->ParamIndex(QStringLiteral("p1")), Device.DeviceInstanceGuID());
            query->Execute();
            if (query->RowsAffected() == 0)
                throw EServerConfigError(
                    QStringLiteral("Deletion of device from database affectd 0 rows!"));
        }
        return notifyDevice("RemoveDevice", Device);
    });
}

// Sends the action without a Device header and drops any std::exception, so the caller learns
// nothing about the outcome.
void TServerConfigHandler::TestFnkt()
{
    request([this] {
        try {
            CheckResponse(send("GET", QStringLiteral("/config"), { { "Action", "UpdateDevice" } }));
        } catch (const std::exception &) {
        }
    });
}

// Failures do not reach the caller as exceptions derived from std::exception: they are logged and
// give NotReachable. An answer other than "zok:u" or "zok:r" gives NotReachable too, without a log
// line.
TServerConfigState TServerConfigHandler::CheckServerConnectionData(
    const QString &ServerHost, int ServerPort, bool UseHttps)
{
    return request([&] {
        TServerConfigState result = TServerConfigState::NotReachable;
        // Noted before sending, so the remembered address and the state stored at the end belong
        // to the same check, even a failed one.
        FLastChechedServerPort = ServerPort;
        FLastChechedServerHost = ServerHost;
        FLastChechedUseHttps = UseHttps;
        try {
            THttpRequest status;
            status.Url = BuildServerUrl(ServerHost, ServerPort, UseHttps)
                + QStringLiteral("/status?i=")
                + QString::fromLatin1(QUrl::toPercentEncoding(FInstanceText));
            const THttpResponse response = FHttpHandler->Send(status);
            if (response.Status < 200 || response.Status > 299)
                throw EServerConfigError(QStringLiteral("HTTP status %1").arg(response.Status));
            platform::rtl::TMemoryStream stream(response.Body);
            TTaggedReader reader(&stream, 0);
            const QString answer = reader.ReadString();
            if (answer == u"zok:u") {
                result = TServerConfigState::ReachableNotRegistered;
            } else if (answer == u"zok:r") {
                // The answer carries database passwords and pass phrases: taken over only
                // when it came over HTTPS or from this machine.
                const QUrl from(response.FinalUrl);
                // Judged by the URL the response reports, not by the one asked for, so a redirect
                // from HTTPS to plain HTTP on another machine counts as plain.
                const bool trusted = from.scheme().compare(u"https", Qt::CaseInsensitive) == 0
                    || IsLocalHostText(from.host());
                while (trusted && reader.NextBlock()) {
                    if (reader.BlockTag() == TagProgramm) {
                        FInstance->Load(reader);
                    } else if (reader.BlockTag() == TagServer) {
                        // Loaded into a fresh object and swapped in only when complete; if Load
                        // throws, the earlier FServer stays. Load stops at the end block, from
                        // where NextBlock carries on.
                        auto server = std::make_unique<TServerConfig>();
                        server->Load(reader);
                        FServer = std::move(server);
                    }
                }
                if (!trusted)
                    log(QStringLiteral("Server client: the configurations of a plain HTTP "
                                       "answer from another machine were not taken over."));
                // Reached also when the configurations were not taken over, as the server did
                // recognise the instance. A read error above skips it and leaves NotReachable.
                result = TServerConfigState::ReachableAndRegistered;
            }
        } catch (const std::exception &E) {
            log(QStringLiteral("Server client: status check failed: %1")
                    .arg(QString::fromUtf8(E.what())));
        }
        FLastChechedState = result;
        return result;
    });
}

// Adopts the address whatever the state turns out to be, so a server that is down can still be
// configured.
TServerConfigState TServerConfigHandler::ApplyServerConnectionData(
    const QString &ServerHost, int ServerPort, bool UseHttps)
{
    bool known;
    TServerConfigState result;
    {
        // The scope frees the lock before CheckServerConnectionData takes it again through
        // request.
        std::lock_guard lock(FIsWorkingLock);
        // The last result is reused only for the same three values and with a server configuration
        // loaded. After a check of port 58201, applying 58200 checks again.
        known = FServer && FLastChechedUseHttps == UseHttps && FLastChechedServerPort == ServerPort
            && FLastChechedServerHost == ServerHost;
        result = FLastChechedState;
    }
    if (!known)
        result = CheckServerConnectionData(ServerHost, ServerPort, UseHttps);
    FState = result;
    {
        // URL and host change under one lock, so send cannot read a half-written URL.
        std::lock_guard lock(FAppliedLock);
        FServerUrl = BuildServerUrl(ServerHost, ServerPort, UseHttps);
        FServerHost = ServerHost;
    }
    FServerPort = ServerPort;
    FUseHttps = UseHttps;
    return result;
}

// Asks the applied server and needs exactly status 200 and the body "zok:p"; another answer gives
// false without a log line, an exception gives false with one.
bool TServerConfigHandler::PingServer()
{
    return request([this] {
        try {
            const THttpResponse response = send("GET", QStringLiteral("/ping"), {});
            return response.Status == 200 && response.Body == "zok:p";
        } catch (const std::exception &E) {
            log(QStringLiteral("Server client: ping failed: %1").arg(QString::fromUtf8(E.what())));
            return false;
        }
    });
}

bool TServerConfigHandler::HasDatabase(std::int32_t ConfigID) const
{
    return FInstance->HasDatabase(ConfigID);
}

// Changes only FInstance in memory; the server learns of it with the next SaveDatabases.
void TServerConfigHandler::RemDatabase(std::int32_t ConfigID)
{
    if (ConfigID == 0)
        throw EServerConfigError(QStringLiteral("Database-ConfigID = 0 can't be removed!"));
    FInstance->RemDatabase(ConfigID);
}

void TServerConfigHandler::SetDatabase(std::int32_t ConfigID, const db::TDatabaseConfig &Config)
{
    if (ConfigID == 0)
        throw EServerConfigError(QStringLiteral("Database-ConfigID = 0 can't be set!"));
    FInstance->SetDatabase(ConfigID, Config);
}

// Goes through the overload above, so ID 0 is refused here too. Create is given the database name
// ahead of the host name, the reverse of this parameter list, and as both are strings a mix-up
// would still compile.
void TServerConfigHandler::SetDatabase(std::int32_t ConfigID, db::TDatabaseConfigType DatabaseType,
    const QString &HostName, const QString &DatabaseName, const QString &Username,
    const QString &Password, bool OSAuthentication)
{
    SetDatabase(ConfigID,
        db::TDatabaseConfig::Create(
            DatabaseType, DatabaseName, HostName, Username, Password, OSAuthentication));
}

} // namespace synchronisation
