// Finalize while a device is connected and a run is still going: the run is cancelled and
// waited for while the host's end notice blocks on the main thread, the connection is closed,
// the question window goes, the log ends, and no thread of the library is left.

#include "FakeAppPeer.h"
#include "LibraryFixture.h"
#include "NetworkTestFixture.h"

#include "platform/threads/MainThread.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncTreeData.h"
#include "sync/network/SyncConnectionLink.h"
#include "sync/network/SyncHandler.h"
#include "sync/ui/SyncAskForm.h"
#include "sync/ui/SyncAskService.h"

#include <atomic>
#include <thread>

using namespace synchronisation;
using librarytest::LibraryTest;

namespace {

// The app's opening data: its kind, its name, mode, text format and features.
QByteArray openingBytes()
{
    QByteArray bytes;
    for (const QByteArray &text : { QByteArray("app"), QByteArray("Tablet") })
        bytes += nettest::FakeAppPeer::Int32Bytes(std::int32_t(text.size())) + text;
    return bytes + QByteArray(1, '\0') + QByteArray(1, '\1') + nettest::FakeAppPeer::Int32Bytes(6);
}

// The host's end-notice handler as the checklist program has it: it hands the notice to its
// main thread and waits there, here only once the main thread is inside Finalize.
struct HostNotice
{
    std::atomic<bool> entered { false };
    std::atomic<bool> finalizing { false };
    std::atomic<int> handedOver { 0 };
    std::atomic<bool> servedByFinalize { false };
};
HostNotice Notice;

void hostEndNotice(void *, std::uint8_t)
{
    Notice.entered = true;
    while (!Notice.finalizing)
        std::this_thread::yield();
    platform::threads::RunOnMainThread(
        [] {
            ++Notice.handedOver;
            Notice.servedByFinalize = Notice.finalizing.load();
        },
        true);
}

using LibraryFinalizeTest = LibraryTest;

} // namespace

TEST_F(LibraryFinalizeTest, FinalizeMidRunCancelsItClosesTheConnectionAndLeavesNoThread)
{
    if (!TcpLinkCanReadRaw())
        GTEST_SKIP() << "the TCP transport offers no raw read of the app's opening data";
    writeServerDb(pellixData(), QStringLiteral("PX2022"));
    const int threadsBefore = nettest::ThreadCount();
    const TSyncHostCallback none;
    const TSyncHostCallback state { reinterpret_cast<void *>(&hostEndNotice), &Notice };
    ASSERT_EQ(InitialiseV4(
                  nullptr, syncPellixData, 2022, 1, 0, 0, &none, &none, &state, 0, 1, &none, &none),
        1);
    ASSERT_TRUE(librarytest::ServeMainUntil([] { return SyncHandler()->IsListenToNetwork(); }));

    // A device connects and waits for the user's answer.
    nettest::FakeAppPeer app;
    ASSERT_TRUE(app.Connect(nettest::AppPort));
    ASSERT_TRUE(app.SendVersion(2015.0f));
    ASSERT_TRUE(app.Send(openingBytes()));
    EXPECT_EQ(app.Read(1, 10000), QByteArray(1, char(11)));
    ASSERT_TRUE(librarytest::ServeMainUntil([] { return SyncHandler()->ConnectionCount() == 1; }));
    // The question reaches the user in the question window.
    ASSERT_TRUE(
        librarytest::ServeMainUntil([] { return SyncAskForm() && SyncAskForm()->isVisible(); }));

    // A run that reaches the host's end notice.
    TSyncTreeRoot root(nullptr);
    TSyncProgressTree tree;
    TAppContext::GetProcess(&root, nullptr, nullptr, &tree);
    ASSERT_TRUE(librarytest::ServeMainUntil([] { return Notice.entered.load(); }));
    Notice.finalizing = true;
    Finalize();

    EXPECT_EQ(Notice.handedOver, 1);
    EXPECT_TRUE(Notice.servedByFinalize);
    EXPECT_FALSE(SyncRunRegister::IsRunning());
    EXPECT_EQ(SyncHandler(), nullptr);
    EXPECT_EQ(SyncAskForm(), nullptr);
    QByteArray rest;
    EXPECT_TRUE(app.ReadUntilClosed(rest, 10000));
    EXPECT_TRUE(logText(pellixData()).contains(QLatin1String("Programmende")));
    EXPECT_TRUE(nettest::Eventually([&] { return nettest::ThreadCount() <= threadsBefore; }))
        << nettest::ThreadCount() << " threads, " << threadsBefore << " before";
}
