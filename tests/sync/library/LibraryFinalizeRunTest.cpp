// Finalize while a granted app is moving data in a run over the network: the app holds back
// its answer to a request of the run until Finalize has cancelled the run. Finalize returns
// with the run ended, the app's connection closed, the app's database untouched, the log
// ended and no thread left. Finalize clears the host's records before it ends the run, so the
// host, which is unloading the library, gets no end notice from the cancelled run.
#include "FakeApp.h"
#include "FakeAppFilesSupport.h"
#include "LibraryFixture.h"
#include "NetworkSwitch.h"
#include "NetworkTestFixture.h"
#include "PellixComparison.h"
#include "PellixTestDatabases.h"
#include "SyncRunProbes.h"

#include "platform/threads/MainThread.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/network/SyncConnection.h"
#include "sync/network/SyncHandler.h"
#include "sync/ui/SyncAskForm.h"
#include "sync/ui/SyncAskService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <thread>

using namespace synchronisation;
using librarytest::LibraryTest;

namespace {

const QByteArray DeviceId("5b2e9a10-7c3d-4e8f-a1b2-c3d4e5f60718");

using fakeapp::NetworkSwitch;

// What the test, the app's serving thread and the host's end notice share.
struct RunState
{
    std::atomic<bool> armed { false };
    std::atomic<bool> requested { false };
    std::atomic<bool> answeredCancelled { false };
    std::atomic<int> notices { 0 };
};
RunState State;

// The host's end notice as the checklist program has it: handed to its main thread and
// waited for there.
void hostEndNotice(void *, std::uint8_t)
{
    platform::threads::RunOnMainThread([] { ++State.notices; }, true);
}

// Holds the calling thread until the registered run is cancelled. The run waits for this
// answer meanwhile, so it stays registered. Gives up after a minute, so that a run that is
// never cancelled fails the test instead of hanging it.
bool holdUntilCancelled()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        TSyncProcess *run = SyncRunRegister::Current();
        if (run && run->IsCanceled())
            return true;
        std::this_thread::yield();
    }
    return false;
}

using LibraryFinalizeRunTest = LibraryTest;

} // namespace

TEST_F(LibraryFinalizeRunTest, FinalizeWhileTheAppSendsDataCancelsTheRunAndLeavesNoThread)
{
    writeServerDb(pellixData(), QStringLiteral("PX2022"));
    const int threadsBefore = nettest::ThreadCount();
    const TSyncHostCallback none;
    const TSyncHostCallback state { reinterpret_cast<void *>(&hostEndNotice), &State };
    ASSERT_EQ(InitialiseV4(
                  nullptr, syncPellixData, 2022, 1, 0, 0, &none, &none, &state, 0, 1, &none, &none),
        1);
    ASSERT_TRUE(librarytest::ServeMainUntil(
        [] { return SyncHandler() && SyncHandler()->IsListenToNetwork(); }));
    TSynContext *const librarySwitch = TAppContext::SynContext;
    {
        pellixtest::PellixTestDatabases data;
        pellixtest::RunProbe probe;
        NetworkSwitch networkSwitch { probe };
        pellixtest::PellixComparison comparison { data, &networkSwitch };
        comparison.CreateAlike();
        // Each side changes a row and adds a picture, so the run has rows and pictures to
        // move both ways.
        const QStringList rows = data.HostRows(
            QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE [FillID] = ?1 AND [Type] = 3 "
                           "ORDER BY [ID]"),
            { data.HostID(QStringLiteral("Strukture"), pellixtest::CopyFillGuID) });
        ASSERT_GE(rows.size(), 2);
        data.Host().ExecSQL(QStringLiteral("UPDATE [Checklists] SET [Note] = 'Host', %1 WHERE "
                                           "[UniqueID] = ?1")
                                .arg(pellixtest::LaterStamp(QStringLiteral("ChangedData"))),
            { rows[0] });
        data.AddHostPicture(data.HostID(QStringLiteral("Checklists"), rows[0]),
            pellixtest::PellixTestDatabases::Jpeg(64, 48, 1), QStringLiteral("host.jpg"));
        data.App().Execute(QStringLiteral("UPDATE [Checklists] SET [Note] = 'Gerät', %1 WHERE "
                                          "[UniqueID] = ?1")
                               .arg(pellixtest::LaterStamp(QStringLiteral("ChangedData"))),
            { rows[1] });
        const qint64 appRow = data.AppRows(QStringLiteral("SELECT [ID] FROM [Checklists] WHERE "
                                                          "[UniqueID] = ?1"),
                                      { rows[1] })
                                  .value(0)
                                  .toLongLong();
        data.AddAppPicture(appRow, pellixtest::PellixTestDatabases::Jpeg(48, 64, 1),
            QStringLiteral("app.jpg"), QStringLiteral("geraet.jpg"));
        data.App().Close();

        fakeapp::FakeApp app(data.Folder(), "Tablet", DeviceId);
        // Once the run has begun, the app holds back its answer to the first picture that
        // crosses until Finalize has cancelled the run.
        app.BeforeAnswer = [](const QByteArray &Request, QByteArray &) {
            const std::uint8_t kind = fakeapp::RequestKind(Request);
            if (State.armed && (kind == 3 || kind == 4)
                && fakeapp::RequestPath(Request).contains(QStringLiteral("Images/"))
                && !State.requested.exchange(true))
                State.answeredCancelled = holdUntilCancelled();
            return true;
        };
        ASSERT_TRUE(app.Connect(fakeapp::FakeApp::Discover()));
        // The user grants the connection in the question window without making the device
        // the window's current side: the test's own comparison is the one that uses it, and
        // an activated device would be loaded by the window beside it, with the window shown
        // modally.
        ASSERT_TRUE(librarytest::ServeMainUntil(
            [] { return SyncAskForm() && !SyncAskForm()->WaitingConnections().empty(); }));
        networkSwitch.Connection = SyncAskForm()->WaitingConnections().front().Connection;
        SyncAskForm()->Answer(0, true, false);
        ASSERT_TRUE(
            app.WaitFor([](const fakeapp::FakeApp &a) { return a.Commands().size() == 2; }));

        comparison.Load();
        comparison.AutoSelect();
        ASSERT_FALSE(comparison.Differences().isEmpty());
        // The storages are made; the library's own switch is the one it frees.
        TAppContext::SynContext = librarySwitch;
        TSyncProgressTree tree;
        TSyncProgressBar bar;
        State.armed = true;
        TAppContext::GetProcess(comparison.Root(), nullptr, &bar, &tree);
        ASSERT_TRUE(librarytest::ServeMainUntil([] { return State.requested.load(); }));
        Finalize();

        EXPECT_TRUE(State.answeredCancelled);
        EXPECT_EQ(State.notices, 0);
        EXPECT_FALSE(SyncRunRegister::IsRunning());
        EXPECT_EQ(SyncHandler(), nullptr);
        EXPECT_EQ(SyncAskForm(), nullptr);
        EXPECT_TRUE(app.WaitFor([](const fakeapp::FakeApp &a) { return a.Closed(); }));
        QStringList report;
        for (int i = 0; i < tree.Root()->Count(); ++i)
            report << tree.Root()->Child(i)->Text();
        EXPECT_TRUE(report.contains(QStringLiteral("Die Synchronisation wurde abebrochen.")))
            << report.join(QLatin1Char('\n')).toStdString();
        app.Close();
        comparison.Free();
        // Neither side loses its own change or picture.
        data.App().Open(data.AppPath());
        EXPECT_EQ(data.AppRows(QStringLiteral("SELECT [Note] FROM [Checklists] WHERE "
                                              "[UniqueID] = ?1"),
                      { rows[1] }),
            QStringList { "Gerät" });
        data.App().Close();
        EXPECT_TRUE(QFile::exists(QDir(data.ImagesPath()).filePath(QStringLiteral("geraet.jpg"))));
        EXPECT_EQ(data.HostRows(QStringLiteral("SELECT [Note] FROM [Checklists] WHERE "
                                               "[UniqueID] = ?1"),
                      { rows[0] }),
            QStringList { "Host" });
    }
    // The comparison put back the switch Finalize freed.
    TAppContext::SynContext = nullptr;
    // The log ends with its end banner: nothing of the cancelled run is written after it.
    QStringList lines = logText(pellixData()).split(QStringLiteral("\r\n"));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[lines.size() - 2].startsWith(QLatin1String("log info   Programmende: ")))
        << lines.mid(lines.size() - 5).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.last(), QString(48, u'-'));
    EXPECT_TRUE(nettest::Eventually([&] { return nettest::ThreadCount() <= threadsBefore; }))
        << nettest::ThreadCount() << " threads, " << threadsBefore << " before";
}
