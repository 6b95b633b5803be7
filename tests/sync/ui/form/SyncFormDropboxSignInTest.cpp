// Adding a Dropbox account from the synchronisation window of the diary: the sign-in window
// opens modally, the test's browser signs in at the fake service, and the window lists the
// account's storage, chosen.
#include "DropBoxSignInBrowser.h"
#include "FakeDropbox.h"
#include "SyncFormSupport.h"

#include "db/DatabaseHandler.h"
#include "platform/widgets/RibbonItem.h"
#include "sync/core/AccountSecret.h"
#include "sync/core/AppContext.h"
#include "sync/diary/SyncDropBoxStorage.h"
#include "sync/network/SyncHandler.h"
#include "sync/network/SyncSettingsTable.h"
#include "sync/ui/DropBoxSignInForm.h"
#include "tests/support/TestCertificates.h"

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <future>

using namespace synchronisation;
using namespace synctest;

namespace {

// Drives the whole add-account path against a local fake server. The test points the process-wide
// sign-in settings at the fake, shows the window and clicks the add button, a call that returns
// only once the modal sign-in window has closed. Until then a timer started beforehand plays the
// user in stages, with the browser's requests made in a worker thread. Afterwards the storage
// list, the account and its database row are checked.
int freePort()
{
    // Port 0 lets the system choose an unused port; the probe closes on return, so the number can
    // be listened on again.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

TEST_F(FormTest, AddingADropboxAccountListsItsStorageChosen)
{
    testsupport::TTestCertificates certificates;
    ASSERT_TRUE(certificates.Made()) << certificates.Error().toStdString();
    dropboxtest::TFakeDropbox fake(certificates.ServerCert(), certificates.ServerKey());
    const TDropBoxSignInSettings oldSettings = DropBoxSignInSettings();
    TDropBoxSignInSettings settings;
    settings.Port = freePort();
    settings.Client.ApiUrl = settings.Client.ContentUrl = fake.BaseUrl();
    settings.Client.TokenUrl = fake.BaseUrl() + QStringLiteral("/oauth2/token");
    settings.Client.AuthorizeUrl = fake.BaseUrl() + QStringLiteral("/oauth2/authorize");
    settings.Client.AppKey = fake.AppKey;
    settings.Client.CaFile = certificates.CaFile();
    SetDropBoxSignInSettings(settings);
    SetAccountSecretFolder(FDir.path());
    const TSyncAppDataType oldType = TAppContext::AppDataType;
    TAppContext::AppDataType = syncVarnokData;
    // A failed ASSERT returns from the test, so the restoring sits in a destructor. It is declared
    // after the server and the certificates and therefore runs before they are destroyed.
    struct TBack
    {
        TDropBoxSignInSettings Settings;
        TSyncAppDataType Type;
        ~TBack()
        {
            SetDropBoxSignInSettings(Settings);
            SetAccountSecretFolder(QString());
            TAppContext::AppDataType = Type;
        }
    } back { oldSettings, oldType };

    ShowAndLoad();
    ASSERT_TRUE(Form->BtnAddDropbox()->Visible());
    TSyncHandler *handler = SyncHandler();
    ASSERT_TRUE(handler);
    auto database = db::TDatabaseHandler::FromFile(
        db::dftSqlite, FDir.filePath(QStringLiteral("Accounts.db3")));
    handler->Settings().SetDatabase(database.get());
    handler->Settings().EnsureTable();

    // The user's part, played while the sign-in window runs its own modal loop.
    int stage = 0;
    // The timer's lambda captures these by reference. Stage 0 waits for the window, stage 1 for
    // the group box once the browser has started, and at stage 2 further ticks do nothing.
    QString shownName;
    std::future<signintest::TPageAnswer> browser;
    QTimer driver;
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *signIn = qobject_cast<TSyncDropBoxForm *>(QApplication::activeModalWidget());
        if (!signIn)
            return;
        if (stage == 0) {
            QTest::mouseClick(
                signIn->findChild<QPushButton *>(QStringLiteral("ButtonStartLogin")), Qt::LeftButton);
            QString address;
            // There is no break, so the document opened last wins.
            for (const auto &call : Dialogs->Calls())
                if (call.operation == platform::dialogs::TDialogCall::OpenDocument)
                    address = call.text;
            const QString ca = certificates.CaFile();
            // A blocking request here would stall the modal loop this tick runs in. The strings
            // are locals of the tick, so the worker takes copies.
            browser = std::async(std::launch::async, [address, ca] {
                // The first answer is a redirect; the page behind its Location is the one checked
                // at the end.
                const signintest::TPageAnswer page = signintest::browserGet(address, ca);
                return signintest::browserGet(QString::fromUtf8(page.Location), QString());
            });
            stage = 1;
        } else if (stage == 1 && signIn->findChild<QGroupBox *>(QStringLiteral("cxGroupBox1"))->isVisible()) {
            // Read before the click on apply, while the window is still open.
            shownName = signIn->findChild<QLineEdit *>(QStringLiteral("cxTextEdit1"))->text();
            QTest::mouseClick(
                signIn->findChild<QPushButton *>(QStringLiteral("ButtonApply")), Qt::LeftButton);
            stage = 2;
        }
    });
    // Without an answer in time the window is closed, and the checks below fail.
    QTimer::singleShot(30000, [&] {
        // Rejecting ends the modal loop, so the click on the add button returns with the stage
        // still below 2.
        if (auto *signIn = qobject_cast<TSyncDropBoxForm *>(QApplication::activeModalWidget()))
            signIn->done(QDialog::Rejected);
    });
    driver.start();
    emit Form->BtnAddDropbox()->Click(Form->BtnAddDropbox());
    driver.stop();
    ASSERT_EQ(stage, 2);
    ASSERT_TRUE(browser.valid());
    // The call waits for the worker and can be made only once; the two checks above ensure that
    // the future was filled.
    EXPECT_TRUE(browser.get().Body.contains("Bitte fahren Sie in der Varnok Software fort."));
    EXPECT_EQ(shownName, QStringLiteral("Ann Site (ann@site.example)"));
    EXPECT_FALSE(QApplication::activeModalWidget());
    EXPECT_FALSE(Form->findChild<TSyncDropBoxForm *>());

    // The account's storage is in the window's Dropbox list and chosen.
    const QList<TSyncStoragePtr> *clouds
        = Form->Storages().StorageList(TSyncStorageLists::StorageListKind(syncCloud));
    ASSERT_TRUE(clouds);
    ASSERT_EQ(clouds->size(), 1);
    auto *storage = dynamic_cast<TSyncDropBoxStorage *>(clouds->first().get());
    ASSERT_TRUE(storage);
    ASSERT_TRUE(WaitLoaded());
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), storage);
    EXPECT_TRUE(Form->Storages().IsOtherStorageReady(false));
    ASSERT_TRUE(storage->Account());
    EXPECT_EQ(storage->Account()->Infos().AsString(QStringLiteral("email"), QString()),
        QStringLiteral("ann@site.example"));
    // The account is stored with its tokens protected.
    const QString row = database
                            ->CalcSQL(QStringLiteral(
                                "SELECT [Value] FROM [Synchronisation] WHERE [Type] = 2"))
                            .toString();
    EXPECT_TRUE(row.contains(QStringLiteral("ann@site.example")));
    // An empty token fails here too, because every string contains the empty one.
    EXPECT_FALSE(row.contains(storage->DropBox()->Token()));
    // The handler was given a plain pointer to the local database, so it must let go before the
    // database is destroyed at the end of the test. It is fetched again because it can be null
    // once the window is gone.
    Form.reset();
    handler = SyncHandler();
    if (handler)
        handler->Settings().SetDatabase(nullptr);
}
