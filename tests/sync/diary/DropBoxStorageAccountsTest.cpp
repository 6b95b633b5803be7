// The stored Dropbox accounts of a real SQLite [Synchronisation] as storages of the window:
// plain and protected tokens make usable storages, a token of another installation's key a
// storage that asks to sign in again, the accounts of all users stay for every user, and at a
// change of user the previous user's storages leave before their accounts are freed (the
// address sanitizer program sees any storage left with a freed account). No token or e-mail
// text reaches the log.
#include "DropBoxFormatFixture.h"

#include "db/DatabaseHandler.h"
#include "sync/core/AccountSecret.h"
#include "sync/core/SyncAccountInfo.h"
#include "sync/core/SyncValues.h"
#include "sync/diary/SyncDropBoxStorage.h"
#include "sync/diary/SyncDropBoxStorageAccounts.h"
#include "sync/network/SyncSettingsTable.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace synchronisation;

namespace {

const QString Email = QStringLiteral("ann@site.example");

struct StoredAccounts
{
    StoredAccounts()
    {
        database = db::TDatabaseHandler::FromFile(db::dftSqlite,
            db::TDatabaseConfigOptions::Empty(), dir.filePath(QStringLiteral("Host.db3")));
        table = std::make_unique<TSyncSettingsTable>(database.get());
        table->EnsureTable();
        SetAccountSecretFolder(dir.path());
    }
    ~StoredAccounts() { SetAccountSecretFolder(QString()); }
    void add(std::int32_t User, const QString &Token, const QString &Name)
    {
        TSyncValues values;
        values.AddOrSetValue(QStringLiteral("token"), Token);
        values.AddOrSetValue(QStringLiteral("email"), Email);
        values.AddOrSetValue(QStringLiteral("name"), Name);
        values.AddOrSetValue(QStringLiteral("type"), QStringLiteral("2"));
        table->InsertRow(syncRowAccount, User, values.Encode());
    }

    QTemporaryDir dir;
    std::unique_ptr<db::TDatabaseHandler> database;
    std::unique_ptr<TSyncSettingsTable> table;
};

// The window's list of cloud storages.
struct Window
{
    Window()
    {
        window.CloudStorages = [this] {
            std::vector<TSyncStorage *> out;
            for (const auto &storage : shown)
                out.push_back(storage.get());
            return out;
        };
        window.Add = [this](std::unique_ptr<TSyncStorage> Storage) { shown.push_back(std::move(Storage)); };
        window.Remove = [this](TSyncStorage *Storage) {
            std::erase_if(shown, [Storage](const auto &own) { return own.get() == Storage; });
        };
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto &storage : shown) {
            auto *dropbox = dynamic_cast<TSyncDropBoxStorage *>(storage.get());
            out << QStringLiteral("%1 user %2%3")
                       .arg(storage->DisplayName())
                       .arg(storage->Account()->User())
                       .arg(dropbox && dropbox->NeedsSignIn() ? QStringLiteral(" sign in") : QString());
        }
        return out;
    }

    std::vector<std::unique_ptr<TSyncStorage>> shown;
    TAccountStorageWindow window;
};

} // namespace

TEST(DropBoxStorageAccounts, StoredAccountsJoinOnceAndTheOldUsersLeaveBeforeTheirAccounts)
{
    dropboxtest::registerDiary();
    dropboxtest::LogScope log;
    StoredAccounts accounts;
    std::shared_ptr<const TAccountSecret> secret = AccountSecretOfInstallation();
    ASSERT_NE(secret, nullptr);
    accounts.add(0, secret->Protect(QStringLiteral("sl.shared"), 0, Email), QStringLiteral("Shared"));
    accounts.add(0, QStringLiteral("sl.plain"), QStringLiteral("Plain"));
    accounts.add(0, TAccountSecret(QByteArray(32, 'x')).Protect(QStringLiteral("sl.foreign"), 0, Email),
        QStringLiteral("Foreign"));
    accounts.add(4, secret->Protect(QStringLiteral("sl.four"), 4, Email), QStringLiteral("Four"));
    accounts.add(5, QStringLiteral("sl.five"), QStringLiteral("Five"));

    EXPECT_EQ(CreateSyncAccountStorage(nullptr, QStringLiteral("DE")), nullptr) << "no maker installed";
    SetSyncAccountStorageFactory(&CreateDropBoxAccountStorage);
    Window w;
    // The start: the accounts of all users.
    accounts.table->LoadAccounts(0);
    EXPECT_EQ(AddAccountStorages(accounts.table->Accounts(), w.window, QStringLiteral("DE")), 3);
    EXPECT_EQ(w.names(), QStringList({ "Shared user 0", "Plain user 0", "Foreign user 0 sign in" }));
    auto tokenOf = [&w](int Index) {
        return static_cast<TSyncDropBoxStorage &>(*w.shown[std::size_t(Index)]).DropBox()->Token();
    };
    EXPECT_EQ(tokenOf(0), QStringLiteral("sl.shared"));
    EXPECT_EQ(tokenOf(1), QStringLiteral("sl.plain"));
    EXPECT_TRUE(tokenOf(2).isEmpty());
    EXPECT_EQ(w.shown[2]->InitState(), syncInitOtherProblem);

    // User 4 is set: only the new account joins.
    accounts.table->LoadAccounts(4);
    EXPECT_EQ(AddAccountStorages(accounts.table->Accounts(), w.window, QStringLiteral("DE")), 1);
    EXPECT_EQ(w.names().last(), QStringLiteral("Four user 4"));
    EXPECT_EQ(tokenOf(3), QStringLiteral("sl.four"));

    // User 5 is set: user 4's storage leaves before the accounts are dropped.
    EXPECT_EQ(RemoveUserAccountStorages(w.window), 1);
    accounts.table->DropUserAccounts();
    accounts.table->LoadAccounts(5);
    EXPECT_EQ(AddAccountStorages(accounts.table->Accounts(), w.window, QStringLiteral("DE")), 1);
    EXPECT_EQ(w.names(),
        QStringList({ "Shared user 0", "Plain user 0", "Foreign user 0 sign in", "Five user 5" }));
    // Every storage's account is alive (the sanitizer program checks the reads).
    for (const auto &storage : w.shown)
        EXPECT_TRUE(storage->Account()->Listed());
    // An account whose storage cannot be made stays out, the others join.
    TSyncAccountInfo broken(0, 77, TSyncValues(), nullptr);
    std::vector<TSyncAccountInfo *> withBroken = accounts.table->Accounts();
    withBroken.insert(withBroken.begin(), &broken);
    EXPECT_EQ(AddAccountStorages(withBroken, w.window, QStringLiteral("DE")), 0);
    EXPECT_TRUE(log.Sink->Entries.join(u'\n').contains(QStringLiteral("account row 77")));
    w.shown.clear();
    SetSyncAccountStorageFactory({});

    const QString logged = log.Sink->Entries.join(u'\n');
    for (const QString &secretText : { QStringLiteral("sl."), Email })
        EXPECT_FALSE(logged.contains(secretText)) << secretText.toStdString() << '\n' << logged.toStdString();
}
