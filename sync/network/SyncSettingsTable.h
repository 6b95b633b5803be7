#pragma once

#include "platform/rtl/DateTime.h"
#include "sync/core/SyncAccountInfo.h"
#include "sync/core/SyncValues.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace db {
class TDatabaseHandler;
}

// The library's own settings in the host table [Synchronisation]: one row per setting, a type
// number and one text. This unit holds the statements, the creation of the table in the host's
// dialect, and the loaded records (accounts, devices, port) that the network handler keeps.
namespace synchronisation {

class TSyncAccountInfo;
class TSyncDeviceInfo;
class TSyncPortConfig;

// Row types of [Synchronisation].
enum TSyncSettingsRowType : std::int32_t {
    syncRowServerGuID = 1,
    syncRowAccount = 2,
    syncRowDevice = 3,
    syncRowConfig = 4,
    syncRowPort = 5,
    syncRowServerRegistration = 6,
    syncRowDatabasePath = 100,
    syncRowRegisteredDevice = 300
};

// The registration at the synchronisation server (a type-6 row, written by the window).
struct TSyncServerRegistration
{
    bool FExists = false;
    platform::rtl::TDateTime FTime = 0;
    QString FServerAddress;
    std::int32_t FStdPortNumber = 0;
    std::int32_t FSslPortNumber = 0;
    bool FSslActivated = false;
    QString FSslServerHsh;
};

// Decodes a type-6 value; an empty text clears every field. A registration time that is not
// one of the compact forms (or not a time at all) means there is no registration.
TSyncServerRegistration DecodeServerRegistration(const QString &Text);

// The number of devices registered at the synchronisation server (type-300 rows).
std::int32_t CountRegisteredDevices(db::TDatabaseHandler &Database);

// Who runs the library: the port of a user on a computer is kept per (computer, user).
struct TSyncHostIdentity
{
    QString ComputerName;
    QString UserName;
    bool RemoteSession = false;
    // This machine as the system reports it.
    static TSyncHostIdentity Current();
};

// What the network handler reads and writes in [Synchronisation], over the host database it
// is given (not owned). It owns the loaded devices, the loaded accounts and the port
// configuration. Statements raise the database layer's exceptions.
class TSyncSettingsTable : public ISyncAccountTable
{
public:
    explicit TSyncSettingsTable(db::TDatabaseHandler *Database = nullptr);
    ~TSyncSettingsTable() override;
    TSyncSettingsTable(const TSyncSettingsTable &) = delete;
    TSyncSettingsTable &operator=(const TSyncSettingsTable &) = delete;

    db::TDatabaseHandler *Database() const { return FDatabase; }
    void SetDatabase(db::TDatabaseHandler *Database) { FDatabase = Database; }
    bool IsSQLite() const;

    // The creating statement of the host's dialect; raises ESyncException for any engine
    // other than Access, SQL Server and SQLite.
    static QString CreateTableStatement(int DatabaseType);
    // The statement for Purpose on the given engine: SQLite has its own form of the "first
    // row" selects.
    static QString ServerGuIDStatement(bool SQLite);
    static QString ConfigStatement(bool SQLite);
    static QString ServerRegistrationStatement(bool SQLite);

    // Creates the table when it is missing; true when it was created.
    bool EnsureTable();
    // The installation's GUID (the first type-1 row); a new one is made and stored when none
    // exists.
    QString ReadOrCreateServerGuID();
    // Reads the type-4 row into Configs; false when there is none or it is empty.
    bool LoadConfigs(TSyncValues &Configs);
    // Writes Configs as the one type-4 row; HasConfigs says whether such a row exists.
    void SaveConfigs(const TSyncValues &Configs, bool &HasConfigs);
    void InsertDatabasePath(const QString &Path);
    void RemoveDatabasePath(const QString &Path);
    // Deletes leftover working copies named by type-100 rows, only regular "*.db3" files
    // directly inside TempFolder that no live storage holds (a held advisory lock). Any
    // other path is left alone; its row goes with the others. When a file cannot be
    // deleted, all rows stay for the next start. Never raises.
    void CleanupDatabasePaths(const QString &TempFolder);
    TSyncServerRegistration LoadServerRegistration();

    // Devices by MAC address. A row without "MacAddress" is skipped and stays as it is;
    // the answer holds one message per skipped row.
    QStringList LoadDevices();
    TSyncDeviceInfo *Device(const QString &MacAddress) const;
    int DeviceCount() const { return int(FDevices.size()); }
    // Used by TSyncDeviceInfo: takes Device over; a listed device with the same MAC address
    // is deleted (its row as well) and freed first.
    void ListDevice(std::unique_ptr<TSyncDeviceInfo> Device);
    // Hands a listed device back to the caller (nullptr when it is not listed).
    std::unique_ptr<TSyncDeviceInfo> UnlistDevice(TSyncDeviceInfo *Device);
    void ClearDevices();

    // The accounts of UserID (type-2 rows) join the account list.
    void LoadAccounts(std::int32_t UserID);
    // Drops every account whose user is not 0.
    void DropUserAccounts();
    const std::vector<TSyncAccountInfo *> &Accounts() const { return FAccounts; }
    void ListAccount(TSyncAccountInfo *Account) override;
    void UnlistAccount(TSyncAccountInfo *Account) override;
    // Frees an account: one the table loaded through its own list, any other directly.
    static void FreeAccount(TSyncAccountInfo *Account);
    // A new account of User, listed and kept by this table like a loaded one; it has no row
    // until it is saved.
    TSyncAccountInfo *NewAccount(std::int32_t User);

    // Finds the configuration of this user on this computer or makes one: in a remote
    // session the first port from 58300 up above those of the computer's other users,
    // otherwise DefaultPort.
    TSyncPortConfig &LoadPortConfig(const TSyncHostIdentity &Identity, std::int32_t DefaultPort);
    TSyncPortConfig *PortConfig() const { return FPortConfig.get(); }

    // Runs an INSERT of a row and answers its ID; runs UPDATE or DELETE by ID.
    std::int64_t InsertRow(std::int32_t Type, std::int32_t User, const QString &Value);
    void UpdateRow(std::int64_t ID, const QString &Value);
    // Inserts the row when ID is 0 (ID becomes the new row's), else updates row ID.
    void SaveRow(std::int64_t &ID, std::int32_t Type, std::int32_t User, const QString &Value);
    // SaveRow of a type-2 row.
    void SaveAccountRow(std::int64_t &ID, std::int32_t User, const QString &Value) override;
    void DeleteRow(std::int64_t ID) override;

private:
    db::TDatabaseHandler *FDatabase;
    std::map<QString, std::unique_ptr<TSyncDeviceInfo>> FDevices;
    std::vector<TSyncAccountInfo *> FAccounts;
    // Accounts loaded from the table; the cloud storages that would own them are not here.
    std::vector<std::unique_ptr<TSyncAccountInfo>> FLoadedAccounts;
    std::unique_ptr<TSyncPortConfig> FPortConfig;
};

} // namespace synchronisation
