// A diary run over TCP on 127.0.0.1 from the library's window: the library started for the
// construction diary on a year-2022 host with its book files, an app with the same book that
// lacks its daily reports connects, the user grants it, chooses everything automatically and
// starts the run; afterwards the app's database holds the reports and the book is free again.
#include "FakeApp.h"
#include "LibraryFixture.h"

#include "db/DatabaseConfig.h"
#include "db/DatabaseValues.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncStorage.h"
#include "sync/network/SyncHandler.h"
#include "sync/register/DorvHandler.h"
#include "sync/ui/SyncAskForm.h"
#include "sync/ui/SyncAskService.h"
#include "sync/ui/SyncForm.h"
#include "sync/ui/SyncTreeLock.h"
#include "tests/sync/diary/VarnokAppDatabases.h"
#include "tests/sync/diary/VarnokMetaDatabases.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>

using namespace synchronisation;
using librarytest::LibraryTest;

namespace {

const QByteArray DeviceId("3b8e1f52-6c0d-4a97-b1e4-9d2c7a5f0e31");
const TSyncHostCallback NoRecord;

// The host's project register: it knows no project numbers.
void noProjectNumber(void *, const TDorvMethod *Answer, const char16_t *)
{
    const char16_t empty[] = { 0 };
    reinterpret_cast<TProjektNummerCBProc>(Answer->Code)(Answer->Data, empty);
}

class LibraryDiaryRunTest : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        {
            varnoktest::YearScope year(2022);
            data = std::make_unique<varnoktest::VarnokTestDatabases>();
            data->CreateHost();
            varnoktest::AddMetaTables(*data);
            data->Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
            for (int i = 0; i < 3; ++i)
                varnoktest::InsertRow(data->Main(), QStringLiteral("Baubericht"),
                    { { QStringLiteral("TagebuchID"), 1 },
                        { QStringLiteral("UniqueID"), GuIDToString(NewGuID()) },
                        { QStringLiteral("LastChange"),
                            db::VarFromDateTime(44621.25 + i) },
                        { QStringLiteral("Reihenfolge"), i },
                        { QStringLiteral("Datum"), db::VarFromDateTime(44621.0 + i) },
                        { QStringLiteral("BerichtNummer"), QStringLiteral("B %1").arg(i + 1) },
                        { QStringLiteral("Ersteller"), QStringLiteral("Schulze") } });
            varnoktest::CreateAppDatabase(*data, 31);
            data->AddAppBook();
        }
        ASSERT_TRUE(db::TDatabaseConfig::FromFile(db::dftSqlite, data->MainPath())
                        .Save(varnokData() + QStringLiteral("/serverdb.ini"),
                            QStringLiteral("KQ2022"), 0));
        // The host's register, so that the run does not depend on the built-in one.
        const TSyncHostCallback numbers { reinterpret_cast<void *>(&noProjectNumber), nullptr };
        ASSERT_EQ(InitialiseV4(nullptr, syncVarnokData, 2022, 1, 0, 0, &NoRecord, &NoRecord,
                      &NoRecord, 0, 1, &numbers, &NoRecord),
            1);
        ASSERT_TRUE(librarytest::ServeMainUntil(
            [] { return SyncHandler() && SyncHandler()->IsListenToNetwork(); }));
    }
    void TearDown() override
    {
        LibraryTest::TearDown();
        data.reset();
    }

    // The app connects, the user grants it and the window shows itself with the app's data;
    // then "Automatisch auswählen", "Synchronisation starten", "OK" at the run's end and the
    // window's close button. The end report's lines.
    QStringList runFromTheWindow(fakeapp::FakeApp &App)
    {
        QStringList report;
        // The app finds the library by searching under the diary app's tag.
        const std::uint16_t port = fakeapp::FakeApp::Discover(QByteArrayLiteral("001"));
        EXPECT_EQ(port, 8279);
        EXPECT_TRUE(App.Connect(port));
        EXPECT_TRUE(librarytest::ServeMainUntil(
            [] { return SyncAskForm() && SyncAskForm()->isVisible(); }));
        if (!SyncAskForm())
            return report;
        int step = 0;
        QElapsedTimer timer;
        timer.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TSyncForm *form = SyncForm();
            if (!form || !form->isVisible())
                return;
            if (timer.elapsed() > 60000) {
                // What the window shows, why a side did not load.
                QStringList shown;
                for (int i = 0; i < form->SyncProgressTree()->topLevelItemCount(); ++i)
                    shown << form->SyncProgressTree()->topLevelItem(i)->text(0);
                TSyncStorage *local = form->Storages().CurrentLocalStorage();
                TSyncStorage *other = form->Storages().CurrentOtherStorage();
                ADD_FAILURE() << "step " << step << ", load states "
                              << (local ? int(local->LoadState()) : -1) << " and "
                              << (other ? int(other->LoadState()) : -1) << ", progress "
                              << shown.join(u'|').toStdString() << ", errors "
                              << logEntries(varnokData())
                                     .filter(QStringLiteral("Fehler"))
                                     .join(u'\n')
                                     .toStdString();
                poll.stop();
                step = 3;
                form->done(0);
                return;
            }
            switch (step) {
            case 0:
                if (form->Storages().IsLoadingStorage() || IsTreeLocked(false)
                    || !form->Storages().CurrentOtherStorage())
                    return;
                form->btnSelAllClick();
                step = 1;
                return;
            case 1:
                if (IsTreeLocked(false))
                    return;
                form->btnStartSyncClick();
                step = 2;
                return;
            case 2:
                if (form->ButtonSync()->text() != QStringLiteral("OK"))
                    return;
                for (int i = 0; i < form->SyncProgressTree()->topLevelItemCount(); ++i)
                    report << form->SyncProgressTree()->topLevelItem(i)->text(0);
                form->ButtonSync()->click();
                poll.stop();
                step = 3;
                form->WinCloseClick();
                return;
            default:
                return;
            }
        });
        poll.start(20);
        SyncAskForm()->Button2->click();
        EXPECT_TRUE(librarytest::ServeMainUntil([&] { return step == 3; })) << "step " << step;
        return report;
    }

    std::unique_ptr<varnoktest::VarnokTestDatabases> data;
};

} // namespace

TEST_F(LibraryDiaryRunTest, TheAppsBookTakesTheHostsReportsOverTcp)
{
    fakeapp::FakeApp app(data->Folder(), "Tablet", DeviceId);
    const QStringList report = runFromTheWindow(app);
    EXPECT_EQ(report.value(report.size() - 1).trimmed(),
        QStringLiteral("Die Synchronisation wurde abgeschlossen."))
        << report.join(u'\n').toStdString();
    const std::vector<std::uint8_t> requests = app.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), 12), 1) << "one upload";
    app.Close();
    auto appDb = db::TDatabaseHandler::FromFile(db::dftSqlite, data->AppPath());
    EXPECT_EQ(appDb->CalcInt32(QStringLiteral("SELECT COUNT(*) FROM [berichte]"), -1), 3);
    EXPECT_EQ(data->Main().CalcInt32(
                  QStringLiteral("SELECT SUM(IFNULL([InUse], 0)) FROM [Tagebuch]"), -1),
        0);
}

// The diary's library answers the diary app's search under the diary app's tag with its port,
// and no search of another app.
TEST_F(LibraryDiaryRunTest, OnlyTheDiaryAppsSearchFindsTheLibrary)
{
    EXPECT_EQ(SyncHandler()->TCPPort(), QStringLiteral("8279"));
    EXPECT_EQ(fakeapp::FakeApp::Discover(QByteArrayLiteral("001")), 8279);
    EXPECT_EQ(fakeapp::FakeApp::Discover(QByteArrayLiteral("003"), 1500), 0);
    EXPECT_EQ(fakeapp::FakeApp::Discover(QByteArrayLiteral("002"), 1500), 0);
}
