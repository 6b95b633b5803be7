#include "FakeApp.h"
#include "RunOverTcpFixture.h"

#include "platform/dialogs/DialogService.h"
#include "platform/widgets/Ribbon.h"
#include "sync/core/SyncStorage.h"
#include "sync/network/SyncLanIOHandler.h"
#include "sync/storages/SyncSQLiteStoragePX.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/DebugForm.h"
#include "sync/ui/DebugLogModel.h"

#include <QFile>
#include <QTest>

using namespace synchronisation;

namespace {

const QByteArray DeviceId("8f1d2b3c-0a4e-4c5d-9e6f-7a8b9c0d1e2f");

// The developer window fetching the device log of an app granted over TCP: the storage is
// the one the checklist makes for the app's connection, and the app answers its file
// requests from its folder.
class DeviceLogOverTcpTest : public RunOverTcpFixture
{
protected:
    void SetUp() override
    {
        RunOverTcpFixture::SetUp();
        if (HasFatalFailure())
            return;
        InitializeLanguageUnit();
        SetLanguage(SyncLanguageGerman);
        platform::dialogs::SetDialogService(dialogs);
        // A request nobody answers fails within this rather than the program's two minutes.
        TSyncLanIOHandler::SetWaitLimit(20000);
        form = std::make_unique<TDebugForm>();
        form->SetOtherStorageSource([this] { return storage; });
    }
    void TearDown() override
    {
        form.reset();
        storage.reset();
        RunOverTcpFixture::TearDown();
        TSyncLanIOHandler::SetWaitLimit(120000);
        platform::dialogs::SetDialogService(nullptr);
    }

    void grant(fakeapp::FakeApp &App)
    {
        Grant(App);
        storage = Switch.CreateStorage(syncNetwork, nullptr);
    }

    // The texts of the log tree's top rows and their first child, one "caption|text" each.
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < form->LogModel()->TopRowCount(); ++i) {
            const TDebugLogRow *row = form->LogModel()->TopRow(i);
            out << row->Text + QLatin1Char('|')
                    + (row->Children.empty() ? QString() : row->Children.front()->Text);
        }
        return out;
    }

    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs
        = std::make_shared<platform::dialogs::TScriptedDialogService>();
    std::shared_ptr<TSyncStorage> storage;
    std::unique_ptr<TDebugForm> form;
};

TEST_F(DeviceLogOverTcpTest, TheAppsLogFileOrItsAbsenceBecomesALogRow)
{
    fakeapp::FakeApp app(Data.Folder(), "Tablet", DeviceId);
    grant(app);
    ASSERT_TRUE(storage);
    const QString caption = storage->DisplayName() + QStringLiteral(" Log-Datei");
    struct Case
    {
        const char *name;
        QByteArray file; // empty: no log file on the app
        QString text;
    };
    const Case cases[] = {
        { "no log file", {}, QStringLiteral("Es ist keine Log-Datei auf dem Gerät vorhanden.") },
        { "log file", QByteArray("Start 1\nFehler \xc3\xa4\n"),
            QStringLiteral("Start 1\nFehler ä\n") },
    };
    for (const Case &c : cases) {
        form->LogModel()->Clear();
        QFile::remove(Data.Folder() + QStringLiteral("/errorlog.txt"));
        if (!c.file.isEmpty()) {
            ASSERT_TRUE(
                fakeapp::WriteFile(Data.Folder() + QStringLiteral("/errorlog.txt"), c.file));
        }
        form->FetchDeviceLog->Press();
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return !form->IsFetching() && form->FetchDeviceLog->Enabled(); }, 60000))
            << c.name;
        EXPECT_EQ(rows(), QStringList({ caption + QLatin1Char('|') + c.text }))
            << c.name << "\n"
            << rows().join(QLatin1Char('\n')).toStdString();
    }
    // Both fetches asked the app whether the file is there; only the second fetched it.
    const std::vector<std::uint8_t> requests = app.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), 7), 2);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), 3), 1);
    EXPECT_FALSE(app.Closed()) << "the connection stays";
}

// The window's other storage is the comparison's app storage, after the comparison has
// loaded both sides over the connection. It is the connection's only storage: a second one
// made for the same connection would take over its answers.
TEST_F(DeviceLogOverTcpTest, TheComparisonsAppStorageFetchesTheLogAfterLoading)
{
    fakeapp::FakeApp app(Data.Folder(), "Tablet", DeviceId);
    Grant(app);
    ASSERT_TRUE(fakeapp::WriteFile(Data.Folder() + QStringLiteral("/errorlog.txt"), "Start 2\n"));
    Comparison.Load();
    ASSERT_TRUE(Comparison.Other());
    // The comparison owns the storage; the window only borrows it here.
    storage = std::shared_ptr<TSyncStorage>(Comparison.Other(), [](TSyncStorage *) {});
    form->LogModel()->Clear();
    form->FetchDeviceLog->Press();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !form->IsFetching() && form->FetchDeviceLog->Enabled(); }, 60000));
    EXPECT_EQ(
        rows(), QStringList({ storage->DisplayName() + QStringLiteral(" Log-Datei|Start 2\n") }));
}

// An app that has left cannot be asked for its log: the row says the fetch failed rather
// than that the app has no log file.
TEST_F(DeviceLogOverTcpTest, AfterTheAppHasLeftTheFetchFailsRatherThanFindingNoFile)
{
    fakeapp::FakeApp app(Data.Folder(), "Tablet", DeviceId);
    grant(app);
    ASSERT_TRUE(storage);
    ASSERT_TRUE(fakeapp::WriteFile(Data.Folder() + QStringLiteral("/errorlog.txt"), "Start 3\n"));
    app.Close();
    form->LogModel()->Clear();
    form->FetchDeviceLog->Press();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !form->IsFetching() && form->FetchDeviceLog->Enabled(); }, 60000));
    const QStringList shown = rows();
    EXPECT_TRUE(shown.contains(
        storage->DisplayName() + QStringLiteral(" Log-Datei|Fehler beim Abfrufen der Log-Datei.")))
        << shown.join(QLatin1Char('\n')).toStdString();
}

} // namespace
