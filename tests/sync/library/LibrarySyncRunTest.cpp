// Runs from the library's window with an app on the network, both sides changed: an app that
// drops while the run moves its rows loses nothing and the run after it reconnects completes;
// an app that connects during a run is refused with command 12 by the network thread alone,
// while the main thread waits, and the run goes on to its end.
#include "BothWaysChanges.h"
#include "FakeApp.h"
#include "FakeAppFilesSupport.h"
#include "LibraryFixture.h"
#include "PellixComparison.h"
#include "PellixTestDatabases.h"
#include "ProgramDatabase.h"

#include "sync/core/AppContext.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncStorage.h"
#include "sync/network/SyncConnection.h"
#include "sync/network/SyncHandler.h"
#include "sync/ui/SyncAskForm.h"
#include "sync/ui/SyncAskService.h"
#include "sync/ui/SyncForm.h"
#include "sync/ui/SyncTreeLock.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace synchronisation;
using namespace pellixtest;
using librarytest::LibraryTest;

namespace {

const QByteArray DeviceId("6a1d9e37-0b52-4c8f-93e6-d2f4a7b8c915");
const TSyncHostCallback NoRecord;

bool picture(const QByteArray &Request)
{
    const std::uint8_t kind = fakeapp::RequestKind(Request);
    return (kind == 3 || kind == 4)
        && fakeapp::RequestPath(Request).contains(QStringLiteral("Images/"));
}

long uploads(const fakeapp::FakeApp &App)
{
    const std::vector<std::uint8_t> requests = App.Requests();
    return long(std::count(requests.begin(), requests.end(), 12));
}

// What a run from the window showed.
struct RunSeen
{
    QStringList report;
    bool firstSteps = false;
};

class LibrarySyncRunTest : public LibraryTest
{
protected:
    // Host and app databases alike, then changed on both sides; the host's as the program's
    // database in the program's form, and the library started on it and listening.
    void SetUp() override
    {
        LibraryTest::SetUp();
        if (HasFatalFailure())
            return;
        {
            // The comparison puts the product switch back before the library makes its own.
            PellixComparison comparison { data };
            comparison.CreateAlike();
            ASSERT_NO_FATAL_FAILURE(changes.Make(data));
            data.App().Close();
        }
        ASSERT_TRUE(librarytest::WriteProgramSettings(pellixData(), data.HostPath()));
        librarytest::ConvertStamps(data.Host(), true);
        ASSERT_EQ(InitialiseV4(nullptr, syncPellixData, 2022, 1, 0, 0, &NoRecord, &NoRecord,
                      &NoRecord, 0, 1, &NoRecord, &NoRecord),
            1);
        ASSERT_TRUE(librarytest::ServeMainUntil(
            [] { return SyncHandler() && SyncHandler()->IsListenToNetwork(); }));
    }

    // The app connects, the user grants it with "Ja" and the window shows itself modally
    // with the app's data; then "Automatisch auswählen" for all projects, "Synchronisation
    // starten", DuringRun while the run runs until it answers true, "OK" at its end and the
    // window's close button.
    RunSeen runFromTheWindow(fakeapp::FakeApp &App, const std::function<void()> &BeforeStart,
        const std::function<bool()> &DuringRun = {})
    {
        RunSeen seen;
        EXPECT_TRUE(App.Connect(fakeapp::FakeApp::Discover()));
        EXPECT_TRUE(librarytest::ServeMainUntil(
            [] { return SyncAskForm() && SyncAskForm()->isVisible(); }));
        if (!SyncAskForm())
            return seen;
        int step = 0;
        QElapsedTimer timer;
        timer.start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TSyncForm *form = SyncForm();
            if (!form || !form->isVisible())
                return;
            // A step that never comes ends the window's modal show after a minute.
            if (timer.elapsed() > 60000) {
                ADD_FAILURE() << "step " << step << " loading "
                              << form->Storages().IsLoadingStorage() << " locked "
                              << IsTreeLocked(false) << " other "
                              << (form->Storages().CurrentOtherStorage() != nullptr);
                poll.stop();
                step = 4;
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
                if (BeforeStart)
                    BeforeStart();
                form->btnStartSyncClick();
                step = 2;
                return;
            case 2:
                if (DuringRun && form->IsInProcess()) {
                    if (DuringRun())
                        step = 3;
                    return;
                }
                [[fallthrough]];
            case 3:
                if (form->ButtonSync()->text() != QStringLiteral("OK"))
                    return;
                // An app that dropped is taken off the sources once its connection's end
                // reaches the window, which may come after the run's end.
                if (form->Storages().CurrentOtherStorage()
                    && form->SyncProgressTree()
                            ->findItems(QStringLiteral("unterbrochen"),
                                Qt::MatchContains | Qt::MatchRecursive)
                            .size()
                        > 0)
                    return;
                for (int i = 0; i < form->SyncProgressTree()->topLevelItemCount(); ++i)
                    seen.report << form->SyncProgressTree()->topLevelItem(i)->text(0);
                form->ButtonSync()->click();
                seen.firstSteps = form->VisibleContent() == vcHelp;
                poll.stop();
                step = 4;
                form->WinCloseClick();
                return;
            default:
                return;
            }
        });
        poll.start(20);
        SyncAskForm()->Button2->click();
        EXPECT_TRUE(librarytest::ServeMainUntil([&] { return step == 4; })) << "step " << step;
        // The run gave the tree back.
        EXPECT_FALSE(IsTreeLocked(false));
        return seen;
    }

    PellixTestDatabases data;
    BothWaysChanges changes;
};

} // namespace

TEST_F(LibrarySyncRunTest, AppDroppingMidRunLosesNothingAndTheNextRunCompletes)
{
    const QByteArray appDatabase = fakeapp::ReadFile(data.AppPath());
    {
        fakeapp::FakeApp app(data.Folder(), "Tablet", DeviceId);
        // Once the run has begun, the first picture that crosses ends the connection.
        std::atomic<bool> armed { false };
        app.BeforeAnswer = [&armed](const QByteArray &Request, QByteArray &) {
            return !(armed && picture(Request));
        };
        const RunSeen seen = runFromTheWindow(app, [&armed] { armed = true; });
        EXPECT_TRUE(seen.report.join(u'\n').contains(
            QStringLiteral("Die Verbinding mit dem Gerät wurde unterbrochen.")))
            << seen.report.join(u'\n').toStdString();
        // The dropped app is no longer a source: "OK" leads to the first steps.
        EXPECT_TRUE(seen.firstSteps);
        EXPECT_EQ(uploads(app), 0);
        EXPECT_TRUE(app.WaitFor([](const fakeapp::FakeApp &a) { return a.Closed(); }));
    }
    EXPECT_FALSE(SyncRunRegister::IsRunning());
    EXPECT_TRUE(fakeapp::ReadFile(data.AppPath()) == appDatabase) << "the app's database stays";
    changes.CheckNothingLost(data);
    data.App().Close();

    fakeapp::FakeApp again(data.Folder(), "Tablet", DeviceId);
    const RunSeen seen = runFromTheWindow(again, {});
    EXPECT_EQ(seen.report.value(seen.report.size() - 1),
        QStringLiteral("Die Synchronisation wurde abgeschlossen."))
        << seen.report.join(u'\n').toStdString();
    EXPECT_EQ(uploads(again), 1);
    again.Close();
    librarytest::ExpectProjectsAlike(data, changes);
}

TEST_F(LibrarySyncRunTest, AppConnectingDuringARunIsRefusedWithCommand12)
{
    fakeapp::FakeApp app(data.Folder(), "Tablet", DeviceId);
    // The run's first picture waits until the second app has had its answer, so the run is
    // registered meanwhile; a minute at most.
    std::atomic<bool> armed { false }, holding { false }, released { false };
    app.BeforeAnswer = [&](const QByteArray &Request, QByteArray &) {
        if (armed && picture(Request) && !holding.exchange(true)) {
            QElapsedTimer timer;
            timer.start();
            while (!released && timer.elapsed() < 60000)
                std::this_thread::yield();
        }
        return true;
    };
    fakeapp::FakeApp second(data.Folder(), "Phone", "0e9f3c21-8d47-4b6a-a5c2-7f1e3d9b2a84");
    bool refused = false;
    bool registered = false;
    const RunSeen seen = runFromTheWindow(
        app, [&armed] { armed = true; },
        [&] {
            // Once the run waits for the picture: on the main thread, which stays blocked
            // until the second app has its answer, as the refusal comes from the network
            // thread and the run register alone.
            if (!holding)
                return false;
            registered = SyncRunRegister::IsRunning();
            if (second.Connect(std::uint16_t(SyncHandler()->TCPPort().toInt())))
                refused = second.WaitFor([](const fakeapp::FakeApp &a) {
                    const std::vector<std::uint8_t> commands = a.Commands();
                    return std::find(commands.begin(), commands.end(), synccommands::Refused)
                        != commands.end();
                });
            released = true;
            return true;
        });
    EXPECT_TRUE(registered);
    EXPECT_TRUE(refused) << "the second app got no command 12";
    EXPECT_TRUE(second.WaitFor([](const fakeapp::FakeApp &a) { return a.Closed(); }));
    // The run went on to its end without a failed row and sent the app its database.
    EXPECT_EQ(seen.report.value(seen.report.size() - 1).trimmed(),
        QStringLiteral("Die Synchronisation wurde abgeschlossen."))
        << seen.report.join(u'\n').toStdString();
    EXPECT_EQ(uploads(app), 1);
    // The second app was never asked about nor listed.
    EXPECT_EQ(SyncAskForm()->WaitingConnections().size(), 0u);
    second.Close();
    app.Close();
}
