// A Dropbox account's storage for the window's tests (there is no cloud here) and the host's
// [Synchronisation] table holding its account.
#pragma once

#include "SyncFormSupport.h"

#include "db/DatabaseHandler.h"
#include "sync/core/SyncAccountInfo.h"
#include "sync/network/SyncSettingsTable.h"

#include <functional>
#include <memory>

namespace synctest {

// Meta rows of a file under the account of a type-2 row; tells when it is freed.
class TFakeDropboxStorage : public TFormStorage
{
public:
    TFakeDropboxStorage(
        const QString &Path, const QString &Name, synchronisation::TSyncAccountInfo *Account)
        : TFormStorage(Path, synchronisation::syncSideOther, synchronisation::syncCloud, Name)
    {
        FAccount = Account;
    }
    ~TFakeDropboxStorage() override
    {
        if (OnFreed)
            OnFreed();
    }
    std::function<void()> OnFreed;
};

// The table in a SQLite file of the test, with one account row.
struct AccountTable
{
    explicit AccountTable(const QString &Path)
        : database(db::TDatabaseHandler::FromFile(db::dftSqlite, Path))
        , table(std::make_unique<synchronisation::TSyncSettingsTable>(database.get()))
    {
        table->EnsureTable();
        synchronisation::TSyncValues infos;
        infos.AddOrSetValue(QStringLiteral("name"), QStringLiteral("konto"));
        table->InsertRow(synchronisation::syncRowAccount, 0, infos.Encode());
        table->LoadAccounts(0);
    }
    int rows() const
    {
        return database
            ->CalcSQL(0, QStringLiteral("SELECT COUNT(*) FROM [Synchronisation] WHERE [Type] = 2"))
            .toInt();
    }

    std::unique_ptr<db::TDatabaseHandler> database;
    std::unique_ptr<synchronisation::TSyncSettingsTable> table;
};

} // namespace synctest
