/*
 * Reads and writes the rows of the [Synchronisation] table, where the number in Type decides what
 * a row's Value means; settings, devices, accounts, ports and the server registration are texts in
 * the TSyncValues encoding. Loaded devices and accounts become objects that the table object owns
 * and that point back at it, so they must not outlive it. The list of accounts is separate from
 * that ownership and may also name accounts owned elsewhere. An object keeps its row's ID, and
 * SaveRow uses it to choose between insert and update.
 */
#include "sync/network/SyncSettingsTable.h"

#include "db/DatabaseHandler.h"
#include "sync/core/AccountSecret.h"
#include "sync/core/SyncAccountInfo.h"
#include "sync/core/SyncTypes.h"
#include "sync/network/SyncDeviceInfo.h"
#include "sync/network/SyncPortConfig.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace synchronisation {

namespace {

const QString InsertStatement = QStringLiteral(
    "INSERT INTO [Synchronisation] ([Type], [User], [Value]) VALUES (:pTyp, :pUser, :pVal)");
const QString UpdateStatement
    = QStringLiteral("UPDATE [Synchronisation] SET [Value]=:pVal WHERE [ID]=:pID");
const QString DeleteStatement = QStringLiteral("DELETE FROM [Synchronisation] WHERE [ID]=:pID");

// Runs a select and hands every row to Row; the query goes back to the pool on every path.
template <typename RowFn>
void forEachRow(db::TDatabaseHandler &Database, const QString &Statement,
    const QVariantList &Parameters, RowFn Row)
{
    db::TDatabaseQuery *query = Database.OpenSQL(Statement, Parameters);
    try {
        for (; !query->Eof(); query->Next())
            Row(*query);
    } catch (...) {
        query->Close();
        throw;
    }
    query->Close();
}

// True when another process or storage holds an advisory lock on the file; a file that
// cannot be opened counts as held.
bool isHeldByStorage(const QString &Path)
{
    // O_NOFOLLOW makes opening a symbolic link fail, so a link counts as held. O_CLOEXEC keeps the
    // descriptor from programs started meanwhile.
    const int fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return true;
    // LOCK_NB makes this a probe that returns at once instead of waiting for the holder. A lock
    // gained here ends with the close below.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

} // namespace

// Whether a registration exists hangs on the time alone: without a usable TME the address and port
// are still filled in, but FExists stays false. The SSL port and hash are read only when SSL is on
// and keep their defaults otherwise.
TSyncServerRegistration DecodeServerRegistration(const QString &Text)
{
    TSyncServerRegistration result;
    if (Text.isEmpty())
        return result;
    TSyncValues values;
    values.Decode(Text);
    try {
        // A time that raises counts as a missing one, so the other values are still read.
        result.FTime = values.AsDateTime(QStringLiteral("TME"), 0);
    } catch (const platform::rtl::Exception &) {
        result.FTime = 0;
    }
    // A time of a length that is no compact form reads as -1: no registration either.
    if (result.FTime < 0)
        result.FTime = 0;
    result.FServerAddress = values.AsString(QStringLiteral("URL"), QString());
    result.FStdPortNumber = values.AsInt32(QStringLiteral("PRT"), 0);
    result.FSslActivated = values.AsBool(QStringLiteral("SSL"), false);
    if (result.FSslActivated) {
        result.FSslPortNumber = values.AsInt32(QStringLiteral("SSLPRT"), 0);
        result.FSslServerHsh = values.AsString(QStringLiteral("SSLHSH"), QString());
    }
    result.FExists = result.FTime != 0;
    return result;
}

// Counts rows of type 300, not the type 3 rows that LoadDevices turns into objects.
std::int32_t CountRegisteredDevices(db::TDatabaseHandler &Database)
{
    return Database.CalcInt32(
        QStringLiteral("SELECT COUNT([ID]) FROM [Synchronisation] WHERE [Type]=300"), 0);
}

// Supplies the two names LoadPortConfig compares with the stored rows, and the flag that decides
// which port a new configuration gets.
TSyncHostIdentity TSyncHostIdentity::Current()
{
    return { synchronisation::ComputerName(), CurrentUserName(), IsRemoteSession() };
}

TSyncSettingsTable::TSyncSettingsTable(db::TDatabaseHandler *Database)
    : FDatabase(Database)
{
}

TSyncSettingsTable::~TSyncSettingsTable()
{
    // Devices and loaded accounts point back at this table: free them while it is whole.
    ClearDevices();
    FLoadedAccounts.clear();
    // By now the owned accounts are freed, so the list may hold only accounts owned elsewhere.
    // They lose their mark but live on.
    for (TSyncAccountInfo *account : FAccounts)
        account->FListed = false;
}

bool TSyncSettingsTable::IsSQLite() const
{
    return FDatabase && FDatabase->DatabaseType() == db::deSQLite;
}

// Gives the same four columns in the dialect of each database; an unknown type raises before any
// statement runs. On SQL Server a Value has to fit into 1000 characters, while the others use a
// memo or text column.
QString TSyncSettingsTable::CreateTableStatement(int DatabaseType)
{
    switch (DatabaseType) {
    case db::deAccess:
        return QStringLiteral(
            "CREATE TABLE Synchronisation ( [ID] AUTOINCREMENT, [USER] Integer NOT NULL,  "
            "[Type] Integer NOT NULL, [Value] Memo,  PRIMARY KEY(ID))");
    case db::deSqlServer:
        return QStringLiteral(
            "CREATE TABLE Synchronisation ( [ID] int NOT NULL IDENTITY(1,1) PRIMARY KEY,  "
            "[USER] int NOT NULL, [Type] int NOT NULL, [Value] nvarchar(1000) )");
    case db::deSQLite:
        return QStringLiteral(
            "CREATE TABLE IF NOT EXISTS \"Synchronisation\" (\"ID\"\tINTEGER PRIMARY KEY "
            "AUTOINCREMENT, \"USER\" INTEGER NOT NULL, \"Type\" INTEGER NOT NULL, [Value] TEXT)");
    default:
        throw ESyncException(QStringLiteral(
            "Creating Table \"Synchronisation\" not implemented for Database-Type!"));
    }
}

// SQLite wants LIMIT 1 at the end, the other databases TOP 1 after SELECT. Ordering by ID makes
// the choice definite should there be several rows: the lowest ID wins.
QString TSyncSettingsTable::ServerGuIDStatement(bool SQLite)
{
    return SQLite ? QStringLiteral("SELECT [Value] FROM [Synchronisation] WHERE [Type]=1 ORDER "
                                   "BY [ID] LIMIT 1")
                  : QStringLiteral(
                      "SELECT TOP 1 [Value] FROM [Synchronisation] WHERE [Type]=1 ORDER BY [ID]");
}

QString TSyncSettingsTable::ConfigStatement(bool SQLite)
{
    return SQLite ? QStringLiteral("SELECT [Value] FROM [Synchronisation] WHERE [Type]=4 LIMIT 1")
                  : QStringLiteral("SELECT TOP 1 [Value] FROM [Synchronisation] WHERE [Type]=4");
}

QString TSyncSettingsTable::ServerRegistrationStatement(bool SQLite)
{
    return SQLite ? QStringLiteral("SELECT [Value] FROM [Synchronisation] WHERE [Type]=6 LIMIT 1")
                  : QStringLiteral("SELECT TOP 1 [Value] FROM [Synchronisation] WHERE [Type]=6");
}

// True means the table was created by this call, false that it was there before.
bool TSyncSettingsTable::EnsureTable()
{
    if (FDatabase->TableExists(QStringLiteral("Synchronisation")))
        return false;
    FDatabase->ExecSQL(CreateTableStatement(FDatabase->DatabaseType()));
    return true;
}

// Creates the GUID on first use and stores it, so later calls return the same one for as long as
// the row exists.
QString TSyncSettingsTable::ReadOrCreateServerGuID()
{
    QString guid = FDatabase->CalcString(ServerGuIDStatement(IsSQLite()));
    if (!guid.isEmpty())
        return guid;
    guid = GuIDToText(NewGuID());
    InsertRow(syncRowServerGuID, 0, guid);
    return guid;
}

// Clears first, so no earlier setting survives. False means there was no row or an empty text, and
// Configs is then empty.
bool TSyncSettingsTable::LoadConfigs(TSyncValues &Configs)
{
    Configs.Clear();
    const QString text = FDatabase->CalcString(ConfigStatement(IsSQLite()));
    if (text.isEmpty())
        return false;
    Configs.Decode(text);
    return true;
}

// HasConfigs must tell whether a type 4 row exists, as the result of LoadConfigs does, because it
// chooses between UPDATE and INSERT; false with a row present would add a second one. Empty
// settings delete the row, and the flag is kept in step with the table.
void TSyncSettingsTable::SaveConfigs(const TSyncValues &Configs, bool &HasConfigs)
{
    // A handler that was never started has no host database to keep its settings in.
    if (!FDatabase)
        throw ESyncException(QStringLiteral("The settings cannot be saved without a database."));
    const QString text = Configs.Encode();
    if (text.isEmpty()) {
        FDatabase->ExecSQL(QStringLiteral("DELETE FROM [Synchronisation] WHERE [Type]=4"));
        HasConfigs = false;
    } else if (HasConfigs) {
        FDatabase->ExecSQL(
            QStringLiteral("UPDATE [Synchronisation] SET [Value]=:pVal WHERE [Type]=4"), { text });
    } else {
        InsertRow(syncRowConfig, 0, text);
        HasConfigs = true;
    }
}

// Records the path of a working copy, so that CleanupDatabasePaths can find the file at a later
// start if RemoveDatabasePath was not called for it.
void TSyncSettingsTable::InsertDatabasePath(const QString &Path)
{
    if (Path.isEmpty())
        return;
    FDatabase->ExecSQL(QStringLiteral("INSERT INTO [Synchronisation] ([Type], [User], [Value]) "
                                      "VALUES (100, 0, :pVal)"),
        { Path });
}

// Removes each row with exactly this path, duplicates included; the file itself is not touched.
void TSyncSettingsTable::RemoveDatabasePath(const QString &Path)
{
    if (Path.isEmpty())
        return;
    FDatabase->ExecSQL(
        QStringLiteral("DELETE FROM [Synchronisation] WHERE [Type]=100 AND [Value]=:pVal"),
        { Path });
}

// Deletes leftover working copies and then their rows. The paths are collected first, so the query
// is closed before files and rows go. The first file that is held or cannot be removed ends the
// run with all rows kept; files already deleted are passed over next time because they no longer
// exist. Exceptions are swallowed, so a failed cleanup does not stop the caller.
void TSyncSettingsTable::CleanupDatabasePaths(const QString &TempFolder)
{
    try {
        QStringList paths;
        forEachRow(*FDatabase,
            QStringLiteral("SELECT [Value] FROM [Synchronisation] WHERE [Type]=100"), {},
            [&](db::TDatabaseQuery &row) { paths.append(row.FieldAsString(0, QString())); });
        // Without a folder, or with one that does not exist, base is empty and the check below
        // passes over each file.
        const QString base = TempFolder.isEmpty() ? QString() : QDir(TempFolder).canonicalPath();
        for (const QString &path : paths) {
            // Only a plain file with the suffix db3, directly in the temporary folder, is deleted.
            // With base /tmp/work, /tmp/work/a.DB3 qualifies, while /tmp/work/sub/a.db3 and a
            // symbolic link do not. Both folders are compared in canonical form, so a path that
            // leads through a linked folder still matches.
            const QFileInfo info(path);
            if (!info.exists() && !info.isSymLink())
                continue;
            // The table is shared by every user of the host database: only this
            // installation's own working copies may go, never a file a row merely names.
            if (base.isEmpty() || info.isSymLink() || !info.isFile()
                || info.suffix().compare(QStringLiteral("db3"), Qt::CaseInsensitive) != 0
                || QFileInfo(info.absolutePath()).canonicalFilePath() != base)
                continue;
            if (isHeldByStorage(path) || !QFile::remove(path))
                return; // rows stay for the next start
        }
        // Reached when no file stopped the loop; the rows of paths passed over go as well.
        FDatabase->ExecSQL(QStringLiteral("DELETE FROM [Synchronisation] WHERE [Type]=100"));
    } catch (...) {
    }
}

TSyncServerRegistration TSyncSettingsTable::LoadServerRegistration()
{
    return DecodeServerRegistration(FDatabase->CalcString(ServerRegistrationStatement(IsSQLite())));
}

// Reads the rows in ID order, so of two rows with the same MAC address the later one wins and
// ListDevice deletes the earlier. The result holds the messages of rows that gave no device; those
// rows are not deleted here.
QStringList TSyncSettingsTable::LoadDevices()
{
    QStringList skipped;
    // Listing deletes the rows of earlier devices with the same MAC address: one
    // transaction for all of them.
    FDatabase->BeginTransaction();
    try {
        forEachRow(*FDatabase,
            QStringLiteral("SELECT [USER], [Value], [ID] FROM [Synchronisation] WHERE [Type]=3 "
                           "ORDER BY [ID]"),
            {}, [&](db::TDatabaseQuery &row) {
                TSyncValues values;
                values.Decode(row.FieldAsString(1, QString()));
                std::unique_ptr<TSyncDeviceInfo> device;
                try {
                    device
                        = std::make_unique<TSyncDeviceInfo>(row.FieldAsInt64(2, 0), values, this);
                } catch (const ESyncException &ex) {
                    // Only an ESyncException skips a single row; other exceptions leave the loop
                    // and roll everything back.
                    skipped.append(ex.Message());
                    return;
                }
                ListDevice(std::move(device));
            });
    } catch (...) {
        // The rollback restores rows only: devices listed before the error remain in FDevices.
        FDatabase->RollbackTransaction();
        throw;
    }
    FDatabase->CommitTransaction();
    return skipped;
}

// The table keeps ownership, so the pointer must not be used after the device was replaced through
// ListDevice or removed by ClearDevices.
TSyncDeviceInfo *TSyncSettingsTable::Device(const QString &MacAddress) const
{
    const auto found = FDevices.find(MacAddress);
    return found == FDevices.end() ? nullptr : found->second.get();
}

// Takes ownership and keeps one device per MAC address. A device already listed under that address
// leaves the dictionary and loses its mark before its row is deleted; it is freed at the end of
// the block.
void TSyncSettingsTable::ListDevice(std::unique_ptr<TSyncDeviceInfo> Device)
{
    const auto found = FDevices.find(Device->MacAdress());
    if (found != FDevices.end()) {
        std::unique_ptr<TSyncDeviceInfo> old = std::move(found->second);
        FDevices.erase(found);
        old->FListed = false;
        old->DeleteRow();
    }
    Device->FListed = true;
    Device->FTable = this;
    const QString mac = Device->MacAdress();
    FDevices[mac] = std::move(Device);
}

// Hands ownership to the caller. Comparing the pointer as well as the address keeps a device that
// was replaced from removing its successor; it gets nullptr instead.
std::unique_ptr<TSyncDeviceInfo> TSyncSettingsTable::UnlistDevice(TSyncDeviceInfo *Device)
{
    const auto found = FDevices.find(Device->MacAdress());
    if (found == FDevices.end() || found->second.get() != Device)
        return nullptr;
    std::unique_ptr<TSyncDeviceInfo> result = std::move(found->second);
    FDevices.erase(found);
    result->FListed = false;
    return result;
}

void TSyncSettingsTable::ClearDevices()
{
    // Emptied first, so that no device is reached through the dictionary while it goes.
    std::map<QString, std::unique_ptr<TSyncDeviceInfo>> devices;
    devices.swap(FDevices);
    // The marks are cleared while the objects still live; the local dictionary frees them on
    // return.
    for (auto &entry : devices)
        entry.second->FListed = false;
}

namespace {

// The tokens of a loaded account row, protected at rest, back in clear; plain ones stay as
// they are. One that cannot be restored stays in its protected form, which the storage
// treats as a sign-in to repeat. The log names the row only, never a token or e-mail text.
void restoreAccountTokens(TSyncValues &Values, std::int32_t User, std::int64_t ID)
{
    // One protected value is enough to need the secret. A row with plain tokens alone returns
    // before the secret is fetched, so it loads even where none is available.
    bool anyProtected = false;
    for (const char *key : ProtectedAccountKeys)
        anyProtected = anyProtected
            || TAccountSecret::IsProtected(Values.AsString(QLatin1String(key), QString()));
    if (!anyProtected)
        return;
    QString error;
    const std::shared_ptr<const TAccountSecret> secret = AccountSecretOfInstallation(&error);
    // A missing secret and a failed restore end in the same warning, and LoadAccounts goes on with
    // the row in both cases.
    if (secret && RestoreAccountValues(Values, *secret, User))
        return;
    LogMessage(syncLogWarnings, QStringLiteral("TSyncSettingsTable.LoadAccounts"),
        QStringLiteral("The tokens of the account row %1 cannot be restored%2; the account has to "
                       "sign in again.")
            .arg(ID)
            .arg(error.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(error)));
}

} // namespace

// Adds to the accounts already loaded without clearing them, so the rows of several users can be
// loaded one after another; a repeated call for the same user creates further objects.
void TSyncSettingsTable::LoadAccounts(std::int32_t UserID)
{
    forEachRow(*FDatabase,
        QStringLiteral("SELECT [USER], [Value], [ID] FROM [Synchronisation] WHERE [Type]=2 AND "
                       "[User]=:pUID ORDER BY [ID]"),
        { UserID }, [&](db::TDatabaseQuery &row) {
            TSyncValues values;
            values.Decode(row.FieldAsString(1, QString()));
            const std::int32_t user = row.FieldAsInt32(0, 0);
            const std::int64_t id = row.FieldAsInt64(2, 0);
            // Has to come before the account is built, because the constructor is given these
            // values.
            restoreAccountTokens(values, user, id);
            FLoadedAccounts.push_back(std::make_unique<TSyncAccountInfo>(user, id, values, this));
        });
}

// Drops the listed accounts of users other than 0, last listed first. They are collected
// beforehand because UnlistAccount changes FAccounts. Those the table owns are freed, the others
// only leave the list.
void TSyncSettingsTable::DropUserAccounts()
{
    std::vector<TSyncAccountInfo *> dropped;
    std::copy_if(FAccounts.rbegin(), FAccounts.rend(), std::back_inserter(dropped),
        [](const TSyncAccountInfo *account) { return account->User() != 0; });
    for (TSyncAccountInfo *account : dropped) {
        // Comes before the freeing, since UnlistAccount still writes to the account.
        UnlistAccount(account);
        std::erase_if(FLoadedAccounts, [&](const auto &loaded) { return loaded.get() == account; });
    }
}

// Lists the account without taking ownership. A repeated call adds no second entry, so the order
// is that of the first listing.
void TSyncSettingsTable::ListAccount(TSyncAccountInfo *Account)
{
    if (std::find(FAccounts.begin(), FAccounts.end(), Account) == FAccounts.end())
        FAccounts.push_back(Account);
    Account->FListed = true;
}

// For an account that is not listed this only clears the mark. Nothing is freed; that is left to
// FreeAccount or the owner.
void TSyncSettingsTable::UnlistAccount(TSyncAccountInfo *Account)
{
    FAccounts.erase(std::remove(FAccounts.begin(), FAccounts.end(), Account), FAccounts.end());
    Account->FListed = false;
}

// Finds the owner through the account's own FTable. An account held in that table's
// FLoadedAccounts is freed by erasing its entry, as a plain delete would leave the unique_ptr to
// free it a second time. One that no table holds is deleted directly, and null does nothing.
void TSyncSettingsTable::FreeAccount(TSyncAccountInfo *Account)
{
    if (!Account)
        return;
    if (auto *table = dynamic_cast<TSyncSettingsTable *>(Account->FTable)) {
        const auto loaded = std::find_if(table->FLoadedAccounts.begin(),
            table->FLoadedAccounts.end(), [&](const auto &own) { return own.get() == Account; });
        if (loaded != table->FLoadedAccounts.end()) {
            table->FLoadedAccounts.erase(loaded);
            return;
        }
    }
    delete Account;
}

// The table owns the account from the start. The returned pointer survives later growth of the
// vector, because the vector moves the unique_ptr and not the account.
TSyncAccountInfo *TSyncSettingsTable::NewAccount(std::int32_t User)
{
    FLoadedAccounts.push_back(std::make_unique<TSyncAccountInfo>(User, this));
    return FLoadedAccounts.back().get();
}

// Finds the port of this user on this computer, or chooses one and stores it. The reference
// belongs to the table and ends with the next call, which resets FPortConfig.
TSyncPortConfig &TSyncSettingsTable::LoadPortConfig(
    const TSyncHostIdentity &Identity, std::int32_t DefaultPort)
{
    constexpr std::int32_t firstSessionPort = 58300;
    constexpr std::int32_t lastPort = 65535;
    const auto isPort = [](std::int32_t port) { return port >= 1 && port <= lastPort; };
    // Ends up one above the highest port seen from 58300 upwards: stored ports 58300 and 58305
    // give 58306, while 8080 leaves it at 58300.
    std::int32_t candidate = firstSessionPort;
    std::set<std::int32_t> used;
    // The first own row with an unusable port. Its ID is kept so that this row is corrected
    // instead of a second one being inserted.
    std::int64_t damagedOwnID = 0;
    FPortConfig.reset();
    forEachRow(*FDatabase,
        QStringLiteral("SELECT [USER], [Value], [ID] FROM [Synchronisation] WHERE [Type]=5 "
                       "ORDER BY [ID]"),
        {}, [&](db::TDatabaseQuery &row) {
            // The first usable own row settles the matter; the remaining rows are fetched but
            // ignored.
            if (FPortConfig)
                return;
            TSyncValues values;
            values.Decode(row.FieldAsString(1, QString()));
            const std::int32_t port = values.AsInt32(QStringLiteral("port"), 0);
            const QString user = values.AsString(QStringLiteral("user"), QString());
            const QString name = values.AsString(QStringLiteral("name"), QString());
            // Ports compete only within one computer, so rows of other computers neither match nor
            // reserve a port.
            if (name != Identity.ComputerName)
                return;
            if (user == Identity.UserName) {
                // A stored port no listener could open is chosen afresh, in the same row.
                if (isPort(port))
                    FPortConfig = std::make_unique<TSyncPortConfig>(
                        row.FieldAsInt64(2, 0), port, name, user);
                else if (damagedOwnID == 0)
                    damagedOwnID = row.FieldAsInt64(2, 0);
                return;
            }
            // Another user's damaged port takes nothing away.
            if (!isPort(port))
                return;
            used.insert(port);
            if (port >= candidate)
                candidate = port + 1;
        });
    if (!FPortConfig) {
        // Happens only when 65535 itself is stored. With 58300 and 65535 taken the search gives
        // 58301; DefaultPort remains if nothing in the range is free.
        if (candidate > lastPort) {
            // The top port is taken: the lowest free one from the first session port up.
            candidate = DefaultPort;
            for (std::int32_t port = firstSessionPort; port <= lastPort; ++port)
                if (!used.contains(port)) {
                    candidate = port;
                    break;
                }
        }
        // Both forms start at port 0, so Update sees a change for a real port and writes it: with
        // the damaged row's ID as an update, with ID 0 as an insert.
        FPortConfig = damagedOwnID != 0
            ? std::make_unique<TSyncPortConfig>(
                damagedOwnID, 0, Identity.ComputerName, Identity.UserName)
            : std::make_unique<TSyncPortConfig>(Identity.ComputerName, Identity.UserName);
        // Only a remote session gets the searched port. A local session takes DefaultPort, whether
        // or not another user's row names it.
        FPortConfig->Update(Identity.RemoteSession ? candidate : DefaultPort, *FDatabase);
    }
    return *FPortConfig;
}

std::int64_t TSyncSettingsTable::InsertRow(
    std::int32_t Type, std::int32_t User, const QString &Value)
{
    return FDatabase->ExecSQL(InsertStatement, { Type, User, Value }, db::erInsertedID);
}

void TSyncSettingsTable::UpdateRow(std::int64_t ID, const QString &Value)
{
    FDatabase->ExecSQL(UpdateStatement, { Value, qlonglong(ID) });
}

// ID 0 means not stored yet. The insert writes the new ID into the caller's variable, so the next
// save updates the same row. Type and User matter for the insert alone; an update changes only the
// value.
void TSyncSettingsTable::SaveRow(
    std::int64_t &ID, std::int32_t Type, std::int32_t User, const QString &Value)
{
    if (ID == 0)
        ID = InsertRow(Type, User, Value);
    else
        UpdateRow(ID, Value);
}

void TSyncSettingsTable::SaveAccountRow(std::int64_t &ID, std::int32_t User, const QString &Value)
{
    SaveRow(ID, syncRowAccount, User, Value);
}

// Goes by the ID alone, whatever the row's type; an ID that no row has deletes nothing.
void TSyncSettingsTable::DeleteRow(std::int64_t ID)
{
    FDatabase->ExecSQL(DeleteStatement, { qlonglong(ID) });
}

} // namespace synchronisation
