// The stored Dropbox accounts in the real synchronisation window: after the network handler
// loaded them (at the start and at a change of user) each account's storage joins the window's
// Dropbox list, none of them chosen; one chosen loads its folder from the client tests' fake
// service; at a change of user the previous user's storage leaves the window, the chosen one
// too, before its account is freed (the window's sanitized program sees any read of it).
#include "FakeDropbox.h"
#include "SyncFormSupport.h"

#include "db/DatabaseHandler.h"
#include "sync/core/AccountSecret.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncAccountInfo.h"
#include "sync/core/SyncValues.h"
#include "sync/diary/SyncDropBoxStorage.h"
#include "sync/diary/SyncDropBoxStorageAccounts.h"
#include "sync/network/SyncHandler.h"
#include "sync/network/SyncSettingsTable.h"
#include "tests/support/TestCertificates.h"

#include <QPointer>

using namespace synchronisation;
using namespace synctest;

namespace {

QStringList cloudNames(TSyncForm &Form)
{
    QStringList out;
    if (const QList<TSyncStoragePtr> *clouds
        = Form.Storages().StorageList(TSyncStorageLists::StorageListKind(syncCloud)))
        for (const TSyncStoragePtr &storage : *clouds)
            out << QStringLiteral("%1 user %2").arg(storage->DisplayName()).arg(storage->Account()->User());
    return out;
}

TSyncStorage *cloudNamed(TSyncForm &Form, const QString &Name)
{
    if (const QList<TSyncStoragePtr> *clouds
        = Form.Storages().StorageList(TSyncStorageLists::StorageListKind(syncCloud)))
        for (const TSyncStoragePtr &storage : *clouds)
            if (storage->DisplayName() == Name)
                return storage.get();
    return nullptr;
}

} // namespace

TEST_F(FormTest, StoredDropboxAccountsJoinTheWindowUnchosenAndLeaveAtAChangeOfUser)
{
    testsupport::TTestCertificates certificates;
    ASSERT_TRUE(certificates.Made()) << certificates.Error().toStdString();
    dropboxtest::TFakeDropbox fake(certificates.ServerCert(), certificates.ServerKey());
    for (const char *token : { "sl.zero", "sl.four", "sl.five" })
        fake.AddToken(QLatin1String(token));
    SetAccountSecretFolder(FDir.path());
    const TSyncAppDataType oldType = TAppContext::AppDataType;
    TAppContext::AppDataType = syncVarnokData;
    // The library's maker, with the client of each storage sent to the fake service.
    TSyncDropBoxSettings client = TSyncDropBoxSettings::Defaults();
    client.ApiUrl = client.ContentUrl = fake.BaseUrl();
    client.TokenUrl = fake.BaseUrl() + QStringLiteral("/oauth2/token");
    client.AppKey = fake.AppKey;
    client.CaFile = certificates.CaFile();
    SetSyncAccountStorageFactory([client](TSyncAccountInfo *Account, const QString &Locale) {
        auto dropbox = std::make_unique<TSyncDropBox>(Account->Infos().AsString(QStringLiteral("token"), QString()),
            Locale.toLower(), true, client, QString());
        return std::make_unique<TSyncDropBoxStorage>(Account, Locale, std::move(dropbox));
    });
    struct TBack
    {
        TSyncAppDataType Type;
        ~TBack()
        {
            SetAccountStorageWindow({});
            SetSyncAccountStorageFactory({});
            SetAccountSecretFolder(QString());
            TAppContext::AppDataType = Type;
        }
    } back { oldType };

    ShowAndLoad();
    TSyncHandler *handler = SyncHandler();
    ASSERT_TRUE(handler);
    auto database = db::TDatabaseHandler::FromFile(
        db::dftSqlite, FDir.filePath(QStringLiteral("Accounts.db3")));
    handler->Settings().SetDatabase(database.get());
    handler->Settings().EnsureTable();
    const auto add = [&](std::int32_t User, const char *Token, const char *Name) {
        TSyncValues values;
        values.AddOrSetValue(QStringLiteral("token"), QLatin1String(Token));
        values.AddOrSetValue(QStringLiteral("email"), QStringLiteral("ann@site.example"));
        values.AddOrSetValue(QStringLiteral("name"), QLatin1String(Name));
        values.AddOrSetValue(QStringLiteral("type"), QStringLiteral("2"));
        handler->Settings().InsertRow(syncRowAccount, User, values.Encode());
    };
    add(0, "sl.zero", "Baustelle");
    add(4, "sl.four", "Vier");
    add(5, "sl.five", "Fuenf");

    // The library's start: the window is installed, the handler loads the accounts of all
    // users, then the user is set.
    InstallAccountStorageWindow(QPointer<TSyncForm>(Form.get()));
    TSyncStorage *chosenBefore = Form->Storages().CurrentOtherStorage();
    handler->Settings().LoadAccounts(0);
    ASSERT_TRUE(handler->OnInitialised);
    handler->OnInitialised();
    RemoveUserAccountStoragesFromWindow();
    handler->SetUser(4);
    EXPECT_EQ(cloudNames(*Form), QStringList({ "Baustelle user 0", "Vier user 4" }));
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), chosenBefore) << "none of them is chosen";

    // User 4 chooses the own account's storage: its folder, empty, loads as an empty tree.
    TSyncStorage *four = cloudNamed(*Form, QStringLiteral("Vier"));
    ASSERT_TRUE(four);
    Choose(four);
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), four);
    EXPECT_EQ(four->LoadState(), lsLoaded);
    EXPECT_GT(fake.Count("/2/files/list_folder"), 0);

    // User 5 is set: user 4's storage leaves, chosen as it is, before the accounts go.
    RemoveUserAccountStoragesFromWindow();
    handler->SetUser(5);
    EXPECT_EQ(cloudNames(*Form), QStringList({ "Baustelle user 0", "Fuenf user 5" }));
    EXPECT_NE(Form->Storages().CurrentOtherStorage(), four);
    if (const QList<TSyncStoragePtr> *clouds
        = Form->Storages().StorageList(TSyncStorageLists::StorageListKind(syncCloud))) {
        for (const TSyncStoragePtr &storage : *clouds)
            EXPECT_TRUE(storage->Account()->Listed());
    }
    // The shared account's storage works for user 5 as well.
    TSyncStorage *shared = cloudNamed(*Form, QStringLiteral("Baustelle"));
    ASSERT_TRUE(shared);
    Choose(shared);
    EXPECT_EQ(shared->LoadState(), lsLoaded);
}
