/*
 * Loads fake variants of a synchronisation library through the static SyncDllHandler and checks
 * which exports it calls, with which values, and how it reacts when exports or the library itself
 * are absent. The fakes write what they receive into the shared fakeLog, so a test loads a
 * variant, sets the result to return, calls initialisePellix and compares the log with the
 * handler's answers. The handler and the log outlive a single test, so the fixture resets the log
 * before each test and cleans the handler up after it. Two tests raise a state notice from a
 * library thread, and one binds the shipped library without starting it.
 */
#include "checklists/ui/SyncDllHandler.h"

#include "tests/checklists/ui/UiTestFixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <dlfcn.h>

using namespace checklists;
using uitest::fakeLibrary;
using uitest::fakeLog;

namespace {

class SyncDllHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override { uitest::resetFakeLog(); }
    // A test that stops at a failed ASSERT would leave its library loaded. As a load while loaded
    // does nothing, the next test would then run against the wrong variant.
    void TearDown() override { SyncDllHandler::CleanUp(); }

    // The checklist program's initialise call.
    static bool initialisePellix(TOnSyncStateChange onState = [](TSyncState) {})
    {
        // The values come back in the log: 2022 as year, 0 as userId, 150 as previewSize, the
        // first false as clientServer 0, the last two as userLogin 0 and editAll 1.
        return SyncDllHandler::Initialise(
            syncPellixData, 2022, 0, 150, false, nullptr, nullptr, onState, false, true);
    }
};

// A Qt message handler is a plain function pointer and cannot carry a captured variable, so the
// text is collected at file level.
QString capturedDebug;
void captureDebug(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedDebug += message + QLatin1Char('\n');
}

TEST_F(SyncDllHandlerTest, LibrariesWithAndWithoutOptionalExports)
{
    // Each fake lacks one optional export; the newest initialise export present is called
    // with the program's values, and only a library with InitialiseV4 can be started for
    // checklist data.
    struct Case
    {
        const char *variant;
        bool calledForPellix;
        int version;
    };
    const Case cases[] = {
        { "complete", true, 4 },
        { "no_showformicon", true, 4 },
        { "no_old_initialise", true, 4 },
        { "no_initialisev4", false, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        uitest::resetFakeLog();
        ASSERT_NO_THROW(SyncDllHandler::LoadSyncLibrary(fakeLibrary(c.variant)));
        ASSERT_TRUE(SyncDllHandler::IsLoaded());
        // Must be set after the reset above and before the call, as the handler takes its answer
        // from this result.
        fakeLog().initialiseResult = 1;
        EXPECT_EQ(initialisePellix(), c.calledForPellix);
        EXPECT_EQ(SyncDllHandler::IsInitialised(), c.calledForPellix);
        // Without InitialiseV4 the start is refused before an export is called, so both the call
        // count and the recorded version stay 0.
        EXPECT_EQ(fakeLog().initialiseCalls, c.calledForPellix ? 1 : 0);
        EXPECT_EQ(fakeLog().initialiseVersion, c.version);
        if (c.calledForPellix) {
            EXPECT_EQ(fakeLog().dataType, syncPellixData);
            EXPECT_EQ(fakeLog().year, 2022);
            EXPECT_EQ(fakeLog().userId, 0);
            EXPECT_EQ(fakeLog().previewSize, 150);
            EXPECT_EQ(fakeLog().clientServer, 0);
            EXPECT_EQ(fakeLog().userLogin, 0);
            EXPECT_EQ(fakeLog().editAll, 1);
            EXPECT_TRUE(fakeLog().windowNull);
            // Only the state record is passed; the others are empty records.
            EXPECT_TRUE(fakeLog().dataCreatedEmpty);
            EXPECT_TRUE(fakeLog().dataChangedEmpty);
            EXPECT_TRUE(fakeLog().stateSet);
            EXPECT_TRUE(fakeLog().registerRecordsEmpty);
            SyncDllHandler::ShowFormIcon(true); // harmless also without the export
            EXPECT_EQ(SyncDllHandler::ShowFormModal(1031), 1);
            EXPECT_EQ(fakeLog().lastLanguage, 1031);
        } else {
            // The handler answers 0 by itself while nothing is initialised; the call does not
            // reach the library, as the count shows.
            EXPECT_EQ(SyncDllHandler::ShowFormModal(1031), 0);
            EXPECT_EQ(fakeLog().showFormModalCalls, 0);
            // The diary host's data type does not need the fourth version.
            EXPECT_TRUE(SyncDllHandler::Initialise(
                2022, 0, 150, true, nullptr, nullptr, nullptr, true, false));
            // With the fourth version absent the newest one left is called. The true passed after
            // 150 arrives as clientServer 1, and the null state handler leaves stateSet false.
            EXPECT_EQ(fakeLog().initialiseVersion, 3);
            EXPECT_EQ(fakeLog().clientServer, 1);
            EXPECT_FALSE(fakeLog().stateSet);
        }
        SyncDllHandler::UnloadSyncLibrary();
        EXPECT_FALSE(SyncDllHandler::IsLoaded());
        EXPECT_FALSE(SyncDllHandler::IsInitialised());
        // The log was reset at the top of the loop, so this is one Finalize for each variant,
        // however many Initialise attempts came before.
        EXPECT_EQ(fakeLog().finalizeCalls, 1);
    }
}

TEST_F(SyncDllHandlerTest, MissingRequiredExportsEndTheLoadAndFreeTheLibrary)
{
    struct Case
    {
        const char *variant;
        const char *message;
    };
    const Case cases[] = {
        { "no_finalize", "Couldn't find Finalize in libSynchronisation.so" },
        { "no_createcallback", "Couldn't find CreateCallback in libSynchronisation.so" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variant);
        try {
            // A library that exists but lacks a required export throws, unlike an absent library,
            // which only writes a debug text.
            SyncDllHandler::LoadSyncLibrary(fakeLibrary(c.variant));
            ADD_FAILURE() << "no error";
        } catch (const SyncDllHandler::EFunctionFail &error) {
            EXPECT_EQ(error.Message(), QLatin1String(c.message));
        }
        EXPECT_FALSE(SyncDllHandler::IsLoaded());
        EXPECT_FALSE(initialisePellix());
        // The library was freed: it is no longer mapped into the process.
        const QByteArray path = QFileInfo(fakeLibrary(c.variant)).absoluteFilePath().toLocal8Bit();
        // With RTLD_NOLOAD dlopen maps nothing itself and returns a handle only for a library
        // already loaded, so null means that no reference is left.
        EXPECT_EQ(dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    }
}

TEST_F(SyncDllHandlerTest, AbsentLibraryWritesADebugTextAndLeavesTheBindingEmpty)
{
    // The program's own library is looked for by its full path in the program folder only.
    const QFileInfo program(SyncDllHandler::DefaultLibraryPath());
    EXPECT_TRUE(program.isAbsolute());
    EXPECT_EQ(program.fileName(), QStringLiteral("libSynchronisation.so"));
    EXPECT_EQ(
        program.absolutePath(), QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());

    capturedDebug.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    SyncDllHandler::LoadSyncLibrary(fakeLibrary("missing"));
    // Put back before the checks, so that later messages go their usual way again.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(capturedDebug.contains(QStringLiteral("Couldn't find libSynchronisation.so")))
        << capturedDebug.toStdString();
    EXPECT_FALSE(SyncDllHandler::IsLoaded());
    EXPECT_FALSE(initialisePellix());
    EXPECT_EQ(SyncDllHandler::ShowFormModal(1031), 0);
    SyncDllHandler::CleanUp();
    EXPECT_EQ(fakeLog().finalizeCalls, 0);
}

TEST_F(SyncDllHandlerTest, FinalizeRunsOnceAlsoWhenNeverInitialised)
{
    SyncDllHandler::LoadSyncLibrary(fakeLibrary("complete"));
    // A second load while loaded does nothing.
    SyncDllHandler::LoadSyncLibrary(fakeLibrary("no_showformicon"));
    // The second load was ignored, so one unload empties the handler. The second unload and
    // CleanUp find nothing loaded and must not call Finalize again.
    SyncDllHandler::UnloadSyncLibrary();
    SyncDllHandler::UnloadSyncLibrary();
    SyncDllHandler::CleanUp();
    EXPECT_EQ(fakeLog().finalizeCalls, 1);
    EXPECT_EQ(fakeLog().initialiseCalls, 0);
}

TEST_F(SyncDllHandlerTest, OnlyTheLowByteOfTheResultCounts)
{
    SyncDllHandler::LoadSyncLibrary(fakeLibrary("complete"));
    const struct
    {
        int32_t result;
        bool ready;
    } cases[] = { { 0, false }, { 1, true }, { 0x100, false }, { 0x1FF, true }, { -256, false } };
    // 0x100 is 256 with a low byte of 0, so it counts as failure; 0x1FF has the low byte 0xFF and
    // counts as success; -256 is 0xFFFFFF00, again 0. The refused case after an accepted one also
    // shows that a failed call takes the initialised state back.
    for (const auto &c : cases) {
        fakeLog().initialiseResult = c.result;
        EXPECT_EQ(initialisePellix(), c.ready) << c.result;
        EXPECT_EQ(SyncDllHandler::IsInitialised(), c.ready) << c.result;
    }
}

TEST_F(SyncDllHandlerTest, StateNoticeFromALibraryThreadRunsOnTheMainThreadWhileItWaits)
{
    SyncDllHandler::LoadSyncLibrary(fakeLibrary("complete"));
    // Plain variables are enough without a lock, because the notice is expected to run on the main
    // thread, which also reads them.
    int calls = 0;
    bool onMainThread = false;
    bool libraryThreadWaited = false;
    TSyncState seen = TSyncState(99);
    initialisePellix([&](TSyncState state) {
        ++calls;
        seen = state;
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        // Give the library thread time to run on, were it not blocked.
        QThread::msleep(50);
        libraryThreadWaited = fakeLog().threadWaiting && !fakeLog().threadDone;
    });
    // This takes a further reference to the copy the handler has already loaded, so FakeRaiseState
    // acts on the same library that received the handlers.
    void *handle
        = dlopen(QFileInfo(fakeLibrary("complete")).absoluteFilePath().toLocal8Bit().constData(),
            RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto raise = reinterpret_cast<FakeRaiseStateProc>(dlsym(handle, "FakeRaiseState"));
    // Drops only the extra reference. The handler's own keeps the library mapped, so the function
    // pointer stays valid.
    dlclose(handle);
    ASSERT_NE(raise, nullptr);
    raise(syncFinished);
    // The handler needs the main thread: nothing happens until events are processed.
    QThread::msleep(50);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(fakeLog().threadDone);
    // threadDone turns true only after the notice has been handled, so the counters below are
    // final once this wait succeeds.
    EXPECT_TRUE(uitest::waitFor([] { return fakeLog().threadDone.load(); }, 5000));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, syncFinished);
    EXPECT_TRUE(onMainThread);
    EXPECT_TRUE(libraryThreadWaited);
}

TEST_F(SyncDllHandlerTest, TheShippedLibraryBindsAllItsExports)
{
    // Starting it needs its folders and a private network namespace: the library's own tests
    // start it inside the checklist program.
    const QString shipped = QStringLiteral(ZOK_PROGRAM_DIR "/libSynchronisation.so");
    // Checked first because loading an absent file does not throw; the failure would otherwise
    // show only at IsLoaded.
    ASSERT_TRUE(QFileInfo::exists(shipped));
    ASSERT_NO_THROW(SyncDllHandler::LoadSyncLibrary(shipped));
    EXPECT_TRUE(SyncDllHandler::IsLoaded());
    EXPECT_FALSE(SyncDllHandler::IsInitialised());
}

// The main window drops its handlers when it goes: a later notice of the library reaches
// nothing.
TEST_F(SyncDllHandlerTest, ClearedHandlersTakeNoMoreNotices)
{
    SyncDllHandler::LoadSyncLibrary(fakeLibrary("complete"));
    int calls = 0;
    initialisePellix([&](TSyncState) { ++calls; });
    // Only the handlers go: the library stays loaded, so the raise below still has a running
    // sender.
    SyncDllHandler::ClearHandlers();
    const FakeRaiseStateProc raise = uitest::fakeRaiseState("complete");
    ASSERT_NE(raise, nullptr);
    raise(syncFinished);
    // The library thread must also finish when no handler takes its notice; only then does a count
    // of 0 prove that nothing arrived late.
    EXPECT_TRUE(uitest::waitFor([] { return fakeLog().threadDone.load(); }, 5000));
    EXPECT_EQ(calls, 0);
}

} // namespace
