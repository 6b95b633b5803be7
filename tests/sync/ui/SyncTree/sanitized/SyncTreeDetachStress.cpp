// While the tree update lock is held a worker frees every row, binds new ones and makes the
// shown rows for the re-attach; meanwhile the view gets clicks, wheel turns, keyboard search,
// resizes and repaints. Under the address sanitizer none of them may reach a freed row or
// node.
#include "SyncTreeFixture.h"

#include "sync/core/AppContext.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/ui/SyncTreeLock.h"
#include "sync/ui/SyncTreeModel.h"

#include <QApplication>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace synchronisation;
using namespace synctreetest;

namespace {

void gestures(TreeFixture &f, int Round)
{
    QTreeView *view = f.View();
    QWidget *viewport = view->viewport();
    const QPoint points[] = { { 40, 10 }, { 200, 30 }, { 420, 50 }, { 560, 70 }, { 700, 12 } };
    const QPoint p = points[Round % 5];
    QTest::mouseClick(viewport, Qt::LeftButton, {}, p);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, p);
    QTest::mouseMove(viewport, points[(Round + 2) % 5]);
    QWheelEvent wheel(QPointF(p), QPointF(viewport->mapToGlobal(p)), QPoint(),
        QPoint(0, Round % 2 ? -120 : 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    view->keyboardSearch(Round % 2 ? QStringLiteral("B") : QStringLiteral("Pro"));
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Right);
    view->resize(600 + (Round % 3) * 80, 400 + (Round % 4) * 40);
    view->viewport()->repaint();
    (void)view->grab();
    QApplication::processEvents();
}

TEST(SyncTreeDetach, GesturesDuringARebindReachNoFreedRow)
{
    TreeFixture f;
    f.CreateAlike();
    f.Load();
    // Everything expanded and a row focused, so the view holds indexes of many rows.
    f.View()->expandAll();
    f.View()->setCurrentIndex(f.View()->model()->index(1, 0));
    QApplication::processEvents();
    for (int pass = 0; pass < 2; ++pass) {
        BeginTreeUpdate();
        std::atomic<bool> done { false };
        std::thread worker([&] {
            f.root.reset();
            f.other.reset();
            f.local.reset();
            f.local = TAppContext::GetLocalStorage();
            f.other = TAppContext::GetStorage(f.data.AppPath());
            f.root = std::make_unique<TSyncTreeRoot>(f.tree->RootNode());
            f.root->SetLocalStorage(f.local.get());
            f.root->SetOtherStorage(f.other.get());
            for (TSyncStorage *storage : { f.local.get(), f.other.get() })
                BindLoadedStorage(storage, LoadStorageMeta(storage), f.root.get());
            // The shown rows for the re-attach are made here too, as a storage load does.
            PrepareTreeAttach();
            done = true;
        });
        int round = 0;
        while (!done)
            gestures(f, round++);
        worker.join();
        gestures(f, round);
        EndTreeUpdate();
        QApplication::processEvents();
        EXPECT_GT(f.tree->Model()->rowCount(), 0) << pass;
        EXPECT_FALSE(IsTreeLocked(false));
        // After the re-attach the gestures meet the new rows.
        for (int i = 0; i < 5; ++i)
            gestures(f, round + i);
        f.WaitIdle();
    }
}

} // namespace
