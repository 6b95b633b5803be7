// A side loaded again binds its rows in the load's worker: the window holds the tree lock and
// keeps serving its events meanwhile, and shows the rows again afterwards; a window freed while
// a load binds waits for it and leaves the lock free.
#include "SyncFormSupport.h"

#include "platform/threads/MainThread.h"
#include "sync/core/AsyncTask.h"
#include "sync/ui/SyncTreeLock.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <thread>

using namespace synchronisation;
using namespace synctest;

namespace {

// Counts the status pass's calls by thread; the first one in a worker waits at the gate.
struct TStatusProbe
{
    TGate Gate;
    std::atomic<int> OnMain { 0 };
    std::atomic<int> InWorker { 0 };

    void Attach(TFormStorage *Storage)
    {
        Storage->OnRowStatus = [this] {
            if (platform::threads::IsMainThread()) {
                ++OnMain;
                return;
            }
            if (InWorker++ == 0)
                Gate.Wait();
        };
    }
};

} // namespace

TEST_F(FormTest, ReloadBindsTheRowsInTheWorkerWhileTheWindowKeepsServing)
{
    ShowAndLoad();
    auto other = AddOther(QStringLiteral("Tablet"), syncNetwork, Rows(2, QStringLiteral("Liste")));
    Choose(other.get());
    const QStringList shown = ShownRows();
    ASSERT_FALSE(shown.isEmpty());

    for (const bool local : { true, false }) {
        SCOPED_TRACE(local ? "local side" : "external side");
        auto *storage = static_cast<TFormStorage *>(local ? Form->Storages().CurrentLocalStorage()
                                                          : Form->Storages().CurrentOtherStorage());
        ASSERT_NE(storage, nullptr);
        TStatusProbe probe;
        probe.Attach(storage);
        Form->Storages().UpdateStorage(storage);
        const bool entered = probe.Gate.WaitUntilEntered();
        EXPECT_TRUE(entered) << "the status pass never ran in a worker";
        if (entered) {
            // The rows change under the lock with the view detached; the window serves on.
            EXPECT_TRUE(IsTreeLocked(false));
            EXPECT_EQ(Form->cxTreeList1()->model()->rowCount(), 0);
            bool served = false;
            QTimer::singleShot(0, Form.get(), [&served] { served = true; });
            EXPECT_TRUE(ServeUntil([&served] { return served; }));
        }
        probe.Gate.Open();
        ASSERT_TRUE(WaitLoaded());
        storage->OnRowStatus = nullptr;
        EXPECT_EQ(probe.OnMain.load(), 0);
        EXPECT_FALSE(IsTreeLocked(false));
        EXPECT_EQ(ShownRows(), shown);
    }
}

TEST_F(FormTest, WindowFreedWhileALoadBindsItsRows)
{
    ShowAndLoad();
    auto other = AddOther(QStringLiteral("Tablet"), syncNetwork, Rows(2, QStringLiteral("Liste")));
    Choose(other.get());
    auto *local = static_cast<TFormStorage *>(Form->Storages().CurrentLocalStorage());
    TStatusProbe probe;
    probe.Attach(local);
    Form->Storages().UpdateStorage(local);
    ASSERT_TRUE(probe.Gate.WaitUntilEntered());
    // The window goes while the worker still binds; the gate opens a moment later.
    std::thread opener([&probe] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        probe.Gate.Open();
    });
    Form.reset();
    opener.join();
    EXPECT_TRUE(WaitForAsyncTasks(20000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsTreeLocked(false));
}
