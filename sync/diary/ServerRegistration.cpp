/*
 * Registers a sync server as a row in the syncservers table of an app database and tells
 * beforehand whether that is possible or already done. The work is done on a local copy:
 * ServerRegistration opens it, inserts the row, closes it and then uploads it, and a copy that
 * holds the row but could not be uploaded is discarded. ServerRegistrationState only reads, and
 * asks for a refresh when the copy is missing or older than the database on the device. The
 * server's address comes from a process-wide source function, which has to be set before a
 * registration and is guarded by a mutex.
 */
#include "sync/diary/ServerRegistration.h"

#include "db/DatabaseValues.h"
#include "sync/core/AppContext.h"
#include "sync/core/Encryption.h"
#include "sync/core/SyncFull.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncStorageIOHandler.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <mutex>
#include <utility>

namespace synchronisation {

namespace {

std::mutex &addressMutex()
{
    static std::mutex m;
    return m;
}

// Callers must hold addressMutex() while they use the returned reference. As a function-local
// static it is built on first use, so it can be set even while other static objects are still
// being initialised.
std::function<TAppSyncServerAddress()> &addressSource()
{
    static std::function<TAppSyncServerAddress()> source;
    return source;
}

const QString DeviceDatabaseName = QStringLiteral("AppData.db3");

} // namespace

void SetAppSyncServerAddressSource(std::function<TAppSyncServerAddress()> Source)
{
    std::lock_guard lock(addressMutex());
    addressSource() = std::move(Source);
}

TAppSyncServerAddress AppSyncServerAddress()
{
    // The source is copied under the lock and called after its release. It may therefore take
    // long, or itself set a new source, without blocking on the non-recursive mutex. Calling an
    // empty std::function would throw, hence the default address when none is set.
    std::function<TAppSyncServerAddress()> source;
    {
        std::lock_guard lock(addressMutex());
        source = addressSource();
    }
    return source ? source() : TAppSyncServerAddress();
}

QString EncipherAppServerToken(const QString &Token, const QString &InstanceGuID)
{
    TEncryption cipher(InstanceGuID);
    return cipher.Encrypt(Token);
}

TSyncServerRegistrationState TSyncSQLiteStorageVK::ServerRegistrationState()
{
    if (FLiteContext->MaxVers(15, false) || FLiteContext->FInstanceGuID.isEmpty())
        return syncSRSNotSupported;
    const QString caption = className() + QStringLiteral(".ServerRegistrationState");
    bool openedHere = false;
    try {
        bool exists = false;
        platform::rtl::TDateTime edit = 0;
        if (!IOHandler() || !IOHandler()->GetInfo(DeviceDatabaseName, exists, edit) || !exists)
            return syncSRSError;
        // A copy older than the device, or one discarded after a failed change: the window
        // loads again first.
        if (edit > FLiteContext->FDatabaseEdit || GetDatabasePath().isEmpty())
            return syncSRSRefresh;
        // A copy the caller already had open stays open; only one opened here is closed again, on
        // the error path too. The flag is set before InitiateDatabase, so a failure halfway
        // through opening is also cleaned up.
        openedHere = !IsLocalCopyOpen();
        if (openedHere)
            InitiateDatabase();
        auto count
            = FLiteContext->Prepare(QStringLiteral("SELECT COUNT(rowid) FROM syncservers WHERE guID=?1"));
        count->BindText(1, ServerGuID());
        const bool registered = count->NextRow() && count->ColumnAsInt64(0) > 0;
        // Gives up the statement before the database is closed. After an exception, unwinding the
        // try block does the same before the handler runs.
        count.reset();
        if (openedHere)
            FinaliseDatabase();
        return registered ? syncSRSAlredyRegistred : syncSRSOk;
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, caption, ex);
        if (openedHere) {
            try {
                FinaliseDatabase();
            } catch (...) {
            }
        }
        return syncSRSError;
    }
}

bool TSyncSQLiteStorageVK::ServerRegistration(
    const QString &Token, const QString &SyncTimeSpan, std::int64_t Rights, std::int64_t Flags)
{
    // Neither the token nor the registration's values go into the log.
    const QString caption = className() + QStringLiteral(".ServerRegistration");
    const QString server = ServerGuID();
    const TAppSyncServerAddress address = AppSyncServerAddress();
    if (server.isEmpty() || !address.Exists || FLiteContext->FInstanceGuID.isEmpty()) {
        LogMessage(syncLogWarnings, caption,
            QStringLiteral("No server registration or no instance of the app database"));
        return false;
    }
    // Tells the handler which cleanup applies. If Insert throws, it is still false and the copy is
    // just closed; if FinaliseDatabase throws afterwards, it is true and the copy is discarded.
    bool inserted = false;
    try {
        if (!IsLocalCopyOpen())
            InitiateDatabase();
        db::TDatabaseValues values;
        values.Add(QStringLiteral("guID"), server);
        values.Add(QStringLiteral("name"), QStringLiteral("Sync-Server"));
        values.Add(QStringLiteral("addr"), address.Address);
        values.Add(QStringLiteral("stdPort"), int(address.StdPort));
        values.Add(QStringLiteral("sslPort"), int(address.SslPort));
        values.Add(QStringLiteral("sslHash"), address.SslHash);
        values.Add(QStringLiteral("sslUse"), address.SslActivated);
        values.Add(QStringLiteral("token"),
            EncipherAppServerToken(Token, FLiteContext->FInstanceGuID));
        values.Add(QStringLiteral("rights"), static_cast<long long>(Rights));
        values.Add(QStringLiteral("flags"), static_cast<long long>(Flags));
        values.Add(QStringLiteral("year"), int(TAppContext::YearVersion));
        values.Add(QStringLiteral("syncSpan"), SyncTimeSpan);
        values.Add(QStringLiteral("expanded"), true);
        FLiteContext->Insert(values, QStringLiteral("syncservers"), true);
        inserted = true;
        FinaliseDatabase();
    } catch (const std::exception &ex) {
        LogMessage(syncLogErrors, caption,
            QStringLiteral("The server was not registered: ") + ClassNameOf(typeid(ex)));
        // A copy that holds the row must not be uploaded later by a run as if the device
        // had it; one without the row is only closed.
        if (inserted) {
            DiscardLocalCopy();
        } else {
            try {
                FinaliseDatabase();
            } catch (...) {
            }
        }
        return false;
    }
    try {
        if (UpdateDatabase())
            return true;
        LogMessage(syncLogErrors, caption, QStringLiteral("The app database was not uploaded"));
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, caption, ex);
    }
    // Reached both when UpdateDatabase answers false and when it throws, since the row is in the
    // local copy in either case.
    DiscardLocalCopy();
    return false;
}

} // namespace synchronisation
