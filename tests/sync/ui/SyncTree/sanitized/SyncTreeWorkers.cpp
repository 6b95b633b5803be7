// Expand loads, automatic selections and the binding of a side loaded again run their rows in
// TAsync workers while the main thread holds the tree update lock and serves the workers'
// finish steps. Under the thread sanitizer no access of the tree's own code may race.
#include "SyncTreeFixture.h"

#include "platform/threads/MainThread.h"
#include "sync/core/AsyncTask.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/ui/SyncTreeClick.h"
#include "sync/ui/SyncTreeLock.h"

#include <QTreeView>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace synchronisation;
using namespace synctreetest;
using namespace pellixtest;

// Qt's blocking hand-over to the main thread waits inside the uninstrumented Qt library, so
// the sanitizer does not see that the posting thread's writes come before the call; the
// memory that Qt's own thread pool hands between its threads (font and platform set-up at
// the window's creation) is allocated and freed inside Qt as well. Accesses of the tree, the
// rows and the workers' closures are all instrumented and still reported.
extern "C" const char *__tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "race:QCoreApplicationPrivate::sendPostedEvents\n"
           "race:QMetaObject::invokeMethodImpl\n"
           "race:platform::threads::RunOnMainThread\n"
           "race:qobjectdefs_impl.h\n"
           "race:QWaitCondition::~QWaitCondition\n";
}

namespace {

TEST(SyncTreeWorkers, ExpandLoadsAndSelectionsRunBesideTheMainThread)
{
    TreeFixture f;
    f.CreateAlike();
    f.Load();
    TSyncTreeData *project = f.Row(pxProject, ProjectGuID);
    ASSERT_NE(project, nullptr);
    f.Reveal(project);
    for (int i = 0; i < 3; ++i) {
        f.View()->collapse(f.tree->IndexOf(project->Node()));
        LoadNodeOnExpand(project);
        f.WaitIdle();
        EXPECT_TRUE(project->Node()->Expanded()) << i;
        SelectForSync(project, i % 2 ? syncToOther : syncToLocal);
        f.WaitIdle();
        UnselectForSync(project, syncToAuto);
        EXPECT_FALSE(IsTreeLocked(false)) << i;
    }
}

// As the window's storage lists reload a side: the worker loads it, takes the lock through the
// main thread, unbinds the side's rows, binds the new items with the status pass and prepares
// the re-attach; the finish step on the main thread releases the lock.
TEST(SyncTreeWorkers, ReloadedSideIsBoundInTheWorker)
{
    TreeFixture f;
    f.CreateAlike();
    f.Load();
    const QAbstractItemModel &model = *f.View()->model();
    const int topRows = model.rowCount();
    ASSERT_GT(topRows, 0);
    for (const bool local : { true, false, true }) {
        TSyncStorage *storage = local ? f.local.get() : f.other.get();
        bool bound = false;
        TAsync::Run(
            [&f, storage, local] {
                TSyncMetaItem *meta = LoadStorageMeta(storage);
                if (!meta)
                    return;
                // The lock taken on the main thread, as the lists take it; the flag lets the
                // sanitizer see that the main thread's paints before it come first (Qt's
                // hand-over waits where it does not look).
                std::atomic<bool> locked { false };
                platform::threads::RunOnMainThread(
                    [&locked] {
                        BeginTreeUpdate();
                        locked.store(true, std::memory_order_release);
                    },
                    true);
                while (!locked.load(std::memory_order_acquire))
                    std::this_thread::yield();
                f.root->UnBind(local ? syncTreeLocal : syncTreeOther, true);
                BindLoadedStorage(storage, meta, f.root.get());
                PrepareTreeAttach();
            },
            [&bound] {
                EndTreeUpdate();
                bound = true;
            },
            true);
        f.WaitIdle();
        EXPECT_TRUE(bound) << local;
        EXPECT_FALSE(IsTreeLocked(false)) << local;
        ASSERT_EQ(model.rowCount(), topRows) << local;
        for (int row = 0; row < topRows; ++row)
            EXPECT_TRUE(f.View()->isExpanded(model.index(row, 0))) << local << " row " << row;
    }
}

} // namespace
