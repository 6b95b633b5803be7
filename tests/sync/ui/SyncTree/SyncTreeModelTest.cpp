// The item model over the model-side nodes, the update lock and the drawing metrics, without
// bound storages: order, visibility, the detached model and the lock's nesting and time-out.
#include "sync/ui/SyncTreeModel.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/ui/SyncCompareTree.h"
#include "sync/ui/SyncTreeDelegate.h"
#include "sync/ui/SyncTreeLock.h"
#include "sync/ui/SyncTreeSortKey.h"

#include "platform/rtl/NaturalCompare.h"

#include "platform/dialogs/DialogService.h"

#include <QApplication>
#include <QCollator>
#include <QTreeView>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace synchronisation;

namespace {

QStringList namesOf(const TSyncTreeModel &Model, TSyncTreeNode *Parent)
{
    QStringList names;
    for (const TSyncTreeNode *node : Model.ShownChildren(Parent))
        names << node->Text(0);
    return names;
}

TSyncTreeNode *addNode(TSyncTreeNode *Parent, const QString &Name, const QString &Sort,
    TSyncTreeData *Data = reinterpret_cast<TSyncTreeData *>(1))
{
    TSyncTreeNode *node = Parent->AddChild();
    node->SetText(0, Name);
    node->SetText(1, Sort);
    node->SetData(Data);
    return node;
}

struct ScriptedDialogs
{
    std::shared_ptr<platform::dialogs::TScriptedDialogService> service
        = std::make_shared<platform::dialogs::TScriptedDialogService>();
    ScriptedDialogs() { platform::dialogs::SetDialogService(service); }
    ~ScriptedDialogs() { platform::dialogs::SetDialogService(nullptr); }
};

TEST(SyncTreeModel, OrdersChildrenNaturallyWithNodesWithoutRowFirst)
{
    TSyncTreeModel model;
    TSyncTreeNode *root = model.RootNode();
    // The data pointers are only compared with null here; nothing follows them.
    addNode(root, QStringLiteral("ten"), QStringLiteral("Plan 10"));
    addNode(root, QStringLiteral("two"), QStringLiteral("Plan 2"));
    addNode(root, QStringLiteral("placeholder"), QString(), nullptr);
    addNode(root, QStringLiteral("upper"), QStringLiteral("PLAN 3"));
    addNode(root, QStringLiteral("b"), QStringLiteral("b"));
    addNode(root, QStringLiteral("A"), QStringLiteral("a"));
    TSyncTreeNode *hidden = addNode(root, QStringLiteral("hidden"), QStringLiteral("0"));
    hidden->SetVisible(false);
    EXPECT_EQ(namesOf(model, root),
        QStringList({ QStringLiteral("placeholder"), QStringLiteral("A"), QStringLiteral("b"),
            QStringLiteral("two"), QStringLiteral("upper"), QStringLiteral("ten") }));
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_FALSE(model.IndexOf(hidden).isValid());
}

// Sort texts of letters and digits only are ordered by a byte key instead of the collator:
// for every pair the key must give the collator's natural order, and texts with equal keys
// may differ only where the collator sees no difference (case, leading zeros).
TEST(SyncTreeModel, PlainSortKeysKeepTheNaturalOrder)
{
    const QStringList plain { QString(), QStringLiteral("0"), QStringLiteral("00"),
        QStringLiteral("1"), QStringLiteral("01"), QStringLiteral("2"), QStringLiteral("10"),
        QStringLiteral("010"), QStringLiteral("9"), QStringLiteral("99"), QStringLiteral("100"),
        QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("a1"), QStringLiteral("a01"),
        QStringLiteral("a2"), QStringLiteral("a10"), QStringLiteral("a2b"), QStringLiteral("a2B"),
        QStringLiteral("a12"), QStringLiteral("ab"), QStringLiteral("aB1"), QStringLiteral("b"),
        QStringLiteral("z"), QStringLiteral("Z9"), QStringLiteral("I0000000005"),
        QStringLiteral("I0000000040"), QStringLiteral("I0000100007"), QStringLiteral("i5"),
        QStringLiteral("12345678901234567890"), QStringLiteral("12345678901234567891"),
        QStringLiteral("2a"), QStringLiteral("2A0"), QStringLiteral("10a") };
    QCollator collator { QLocale(QLocale::German, QLocale::Germany) };
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::string keyA, keyB;
    for (const QString &a : plain) {
        ASSERT_TRUE(PlainLogicalSortKey(a, keyA)) << a.toStdString();
        for (const QString &b : plain) {
            ASSERT_TRUE(PlainLogicalSortKey(b, keyB));
            const int byKey = keyA.compare(keyB);
            if (byKey == 0)
                EXPECT_EQ(collator.compare(a, b), 0) << a.toStdString() << " / " << b.toStdString();
            else
                EXPECT_EQ(byKey < 0 ? -1 : 1, platform::rtl::StrCmpLogicalW(a, b))
                    << a.toStdString() << " / " << b.toStdString();
        }
    }
    for (const QString &other :
        { QStringLiteral("Plan 2"), QStringLiteral("Übersicht"), QStringLiteral("a-1"),
            QStringLiteral("a_b"), QStringLiteral("a.1"), QString(201, QLatin1Char('1')) })
        EXPECT_FALSE(PlainLogicalSortKey(other, keyA)) << other.toStdString();

    // Through the model: plain siblings, in reverse and shuffled, come out naturally ordered.
    TSyncTreeModel model;
    TSyncTreeNode *root = model.RootNode();
    for (const QString &sort :
        { QStringLiteral("I10"), QStringLiteral("i2"), QStringLiteral("I0003"), QStringLiteral("b"),
            QStringLiteral("A"), QStringLiteral("10"), QStringLiteral("2") })
        addNode(root, sort, sort);
    EXPECT_EQ(namesOf(model, root),
        QStringList(
            { QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("A"), QStringLiteral("b"),
                QStringLiteral("i2"), QStringLiteral("I0003"), QStringLiteral("I10") }));
}

// The shown rows a worker made while the model was detached are what the attach shows, unless
// a node changed after them: then the attach builds them anew.
TEST(SyncTreeModel, PreparedRowsStandUnlessANodeChangedAfterwards)
{
    struct Case
    {
        const char *name;
        std::function<void(TSyncTreeNode *Folder)> change;
        QStringList shown;
    };
    const QList<Case> cases {
        { "nothing changed", [](TSyncTreeNode *) {}, { "a", "b" } },
        { "node added",
            [](TSyncTreeNode *Folder) { addNode(Folder, QStringLiteral("c"), QStringLiteral("0")); },
            { "c", "a", "b" } },
        { "sort text changed",
            [](TSyncTreeNode *Folder) { Folder->Children().last()->SetText(1, QStringLiteral("0")); },
            { "b", "a" } },
        { "node freed", [](TSyncTreeNode *Folder) { delete Folder->Children().first(); },
            { "b" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSyncTreeModel model;
        TSyncTreeNode *folder
            = addNode(model.RootNode(), QStringLiteral("folder"), QStringLiteral("1"));
        folder->SetExpanded(true);
        addNode(folder, QStringLiteral("a"), QStringLiteral("1"));
        addNode(folder, QStringLiteral("b"), QStringLiteral("2"));
        model.Detach();
        model.PrepareShown();
        c.change(folder);
        model.Attach();
        EXPECT_EQ(namesOf(model, folder), c.shown);
        EXPECT_EQ(model.rowCount(model.IndexOf(folder)), c.shown.size());
    }
}

TEST(SyncTreeModel, DetachedModelIsEmptyForIndexesItHandedOut)
{
    TSyncTreeModel model;
    TSyncTreeNode *root = model.RootNode();
    TSyncTreeNode *parent = addNode(root, QStringLiteral("p"), QStringLiteral("1"), nullptr);
    addNode(parent, QStringLiteral("c"), QStringLiteral("1"), nullptr);
    const QModelIndex top = model.index(0, 0);
    const QModelIndex child = model.index(0, 2, top);
    ASSERT_TRUE(child.isValid());
    model.Detach();
    // The nodes go while detached: the old indexes still point at them.
    delete parent;
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.rowCount(top), 0);
    EXPECT_FALSE(model.parent(child).isValid());
    EXPECT_FALSE(model.data(child).isValid());
    EXPECT_EQ(model.flags(child), Qt::NoItemFlags);
    EXPECT_FALSE(model.hasChildren(top));
    EXPECT_EQ(model.NodeOf(child), nullptr);
    model.Attach();
    EXPECT_EQ(model.rowCount(), 0);
}

// A row change outside the lock takes the lock until the queued events have run; a model
// that goes before they run (the window closing) must not leave the lock held for the next
// window of the same library.
TEST(SyncTreeModel, ModelFreedBeforeItsQueuedReleaseLeavesTheLockFree)
{
    ASSERT_FALSE(IsTreeLocked(false));
    {
        TSyncTreeModel model;
        TSyncTreeNode *root = model.RootNode();
        TSyncTreeNode *first = addNode(root, QStringLiteral("a"), QStringLiteral("1"));
        ASSERT_EQ(model.rowCount(), 1);
        delete first;
        EXPECT_TRUE(IsTreeLocked(false)) << "held until the queued release runs";
    }
    EXPECT_FALSE(IsTreeLocked(false));
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsTreeLocked(false));

    // While the model lives, the queued release frees the lock as before.
    TSyncTreeModel model;
    TSyncTreeNode *node = addNode(model.RootNode(), QStringLiteral("b"), QStringLiteral("1"));
    ASSERT_EQ(model.rowCount(), 1);
    delete node;
    EXPECT_TRUE(IsTreeLocked(false));
    QCoreApplication::processEvents();
    EXPECT_FALSE(IsTreeLocked(false));
}

// The focus on a node without a comparison row (the placeholder of a loading row) selects no
// row, and the window re-evaluates its commands.
TEST(SyncTreeLock, FocusOnANodeWithoutRowSelectsNone)
{
    QWidget window;
    TSyncCompareTree tree(&window);
    int toggles = 0;
    tree.Hooks().ToggleButtons = [&] { ++toggles; };
    // The data pointer is only compared with null; nothing follows it.
    TSyncTreeData *const fake = reinterpret_cast<TSyncTreeData *>(1);
    TSyncTreeNode *row = addNode(tree.RootNode(), QStringLiteral("row"), QStringLiteral("1"), fake);
    TSyncTreeNode *placeholder
        = addNode(tree.RootNode(), QStringLiteral("lade Inhalt..."), QString(), nullptr);
    QApplication::processEvents();
    ASSERT_FALSE(IsTreeLocked(false));
    QTreeView *view = tree.cxTreeList1();
    view->setCurrentIndex(tree.IndexOf(row));
    EXPECT_EQ(SelectedTreeData(), fake);
    const int before = toggles;
    view->setCurrentIndex(tree.IndexOf(placeholder));
    EXPECT_EQ(tree.NodeOf(view->currentIndex()), placeholder);
    EXPECT_EQ(SelectedTreeData(), nullptr);
    EXPECT_FALSE(HasSelectedTreeData());
    EXPECT_GT(toggles, before);
    ClearSelectedTreeData();
}

TEST(SyncTreeLock, NestingIsCountedAndTheOutermostEndReleases)
{
    QWidget window;
    TSyncCompareTree tree(&window);
    EXPECT_FALSE(IsTreeLocked(false));
    BeginTreeUpdate();
    BeginTreeUpdate();
    EndTreeUpdate();
    EXPECT_TRUE(IsTreeLocked(false)) << "the outer pair still holds the lock";
    EXPECT_TRUE(tree.Model()->IsDetached());
    EndTreeUpdate();
    EXPECT_FALSE(IsTreeLocked(false));
    EXPECT_FALSE(tree.Model()->IsDetached());
}

TEST(SyncTreeLock, ExpiredWaitRaisesAndChangesNothing)
{
    TTreeUpdateMonitor monitor;
    std::mutex gate;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread holder([&] {
        monitor.Enter(-1);
        {
            std::unique_lock lock(gate);
            held = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        }
        monitor.Leave();
    });
    {
        std::unique_lock lock(gate);
        cv.wait(lock, [&] { return held; });
    }
    EXPECT_THROW(monitor.Enter(20), ESyncTreeLockTimeout);
    EXPECT_EQ(monitor.Depth(), 1) << "the failed wait counted itself";
    EXPECT_FALSE(monitor.Leave()) << "a thread that does not hold the monitor left it";
    {
        std::lock_guard lock(gate);
        release = true;
    }
    cv.notify_all();
    holder.join();
    EXPECT_FALSE(monitor.IsHeld());
}

TEST(SyncTreeLock, LockedFlagBeepsOnlyWhenAsked)
{
    ScriptedDialogs dialogs;
    struct Case
    {
        bool locked;
        bool beep;
        bool result;
        int beeps;
    };
    const Case cases[] = {
        { false, false, false, 0 },
        { false, true, false, 0 },
        { true, false, true, 0 },
        { true, true, true, 1 },
    };
    for (const Case &c : cases) {
        const int before = dialogs.service->BeepCount();
        if (c.locked)
            BeginTreeUpdate();
        EXPECT_EQ(IsTreeLocked(c.beep), c.result) << c.locked << c.beep;
        if (c.locked)
            EndTreeUpdate();
        EXPECT_EQ(dialogs.service->BeepCount() - before, c.beeps) << c.locked << c.beep;
    }
}

TEST(SyncTreeLock, WorkerThreadsTakeTheLockOnTheMainThread)
{
    QWidget window;
    TSyncCompareTree tree(&window);
    std::atomic<bool> lockedInBetween { false };
    std::atomic<bool> done { false };
    std::thread worker([&] {
        BeginTreeUpdate();
        lockedInBetween = IsTreeLocked(false) && tree.Model()->IsDetached();
        EndTreeUpdate();
        done = true;
    });
    while (!done)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    QApplication::processEvents();
    EXPECT_TRUE(lockedInBetween);
    EXPECT_FALSE(IsTreeLocked(false));
    // The main thread can take it at once: the worker's calls left no owner behind.
    BeginTreeUpdate(0);
    EndTreeUpdate();
}

TEST(SyncTreeDraw, MetricsFollowTheRowHeight)
{
    struct Case
    {
        int height, H, u, m2, m3, m4;
    };
    const Case cases[] = {
        { 12, 20, 1, 2, 3, 4 }, { 20, 20, 1, 2, 3, 4 },
        { 30, 30, 2, 4, 6, 8 }, // 1.5 to the even neighbour
        { 40, 40, 2, 4, 6, 8 }, { 50, 50, 2, 4, 6, 8 }, // 2.5 to the even neighbour
        { 70, 70, 4, 8, 12, 16 }, // 3.5 to the even neighbour
    };
    for (const Case &c : cases) {
        const TSyncDrawMetrics m = TSyncDrawMetrics::FromHeight(c.height);
        EXPECT_EQ(m.H, c.H) << c.height;
        EXPECT_EQ(m.u, c.u) << c.height;
        EXPECT_EQ(m.m2, c.m2) << c.height;
        EXPECT_EQ(m.m3, c.m3) << c.height;
        EXPECT_EQ(m.m4, c.m4) << c.height;
        EXPECT_EQ(m.IconRect.size(), QSize(c.H - 2 * c.u, c.H - 2 * c.u)) << c.height;
    }
}

} // namespace
