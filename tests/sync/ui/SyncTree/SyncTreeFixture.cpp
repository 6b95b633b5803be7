/*
 * Builds a comparison tree in its own window over a checklist database and an app database, and
 * offers the steps that tests drive it with. Construction swaps process-wide settings for test
 * ones and destruction puts the saved ones back. In between, the databases are created first, then
 * loaded into rows, and only then can rows be looked up, revealed and clicked. Rows are bound and
 * freed under the tree update lock, and the lookups need a loaded root.
 */
#include "SyncTreeFixture.h"

#include "sync/core/AppContext.h"
#include "sync/core/AsyncTask.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncStorageIOHandler.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/storages/SyncSQLiteStoragePX.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncTreeDelegate.h"
#include "sync/ui/SyncTreeLock.h"
#include "sync/ui/SyncTreeModel.h"

#include <QApplication>
#include <QTest>
#include <QTreeView>

#include <stdexcept>

using namespace synchronisation;

namespace synctreetest {

namespace {

class DeletingAppStorage : public TSyncSQLiteStoragePX
{
public:
    using TSyncSQLiteStoragePX::TSyncSQLiteStoragePX;
    bool SupportsDelete(TSyncTreeData *) override { return true; }
};

} // namespace

// The flag is read each time a storage is created, so changing it has no effect on storages that
// already exist.
std::unique_ptr<TSyncStorage> TreeTestSwitch::CreateStorage(
    TSyncStorageType StorageType, std::unique_ptr<TSyncStorageIOHandler> IO)
{
    if (!OtherSupportsDelete)
        return TSynContextPX::CreateStorage(StorageType, std::move(IO));
    return std::make_unique<DeletingAppStorage>(std::move(IO), StorageType, false);
}

// The old globals are saved in the initialiser list, before the body replaces them.
TreeFixture::TreeFixture()
    : dialogs(std::make_shared<platform::dialogs::TScriptedDialogService>())
    , FOldType(TSyncAppData::DataType())
    , FOldSwitch(TAppContext::SynContext)
    , FOldJit(SyncWindowOptions().JitLoading)
{
    platform::dialogs::SetDialogService(dialogs);
    SetLanguage(SyncLanguageGerman);
    TSyncAppData::SetDataType(syncPellixData);
    TAppContext::SynContext = &FSwitch;
    window = std::make_unique<QWidget>();
    window->resize(760, 560);
    tree = std::make_unique<TSyncCompareTree>(window.get());
    tree->cxTreeList1()->setGeometry(0, 0, 760, 560);
    // The hooks capture this fixture and read its members at call time, so a test can flip
    // readOnly or canInteract between two paints without loading again.
    TSyncTreeHooks &hooks = tree->Hooks();
    hooks.ToggleButtons = [this] { ++toggles; };
    hooks.CanInteract = [this] { return canInteract; };
    hooks.IsOtherStorageReadOnly = [this] { return readOnly; };
    hooks.ShowComparePanel = [this](TSyncTreeData *Row) { compared.append(Row); };
    hooks.HelpLink = [this](int Topic) { helpTopics.append(Topic); };
    window->show();
}

// The order matters: workers finish before the rows they may use go, rows go before the tree whose
// root node they hang on, and the tree goes before its parent window. The global pointers into
// FSwitch and data are replaced here because those members die right after this body.
TreeFixture::~TreeFixture()
{
    WaitForAsyncTasks();
    Free();
    tree.reset();
    window.reset();
    SyncWindowOptions().JitLoading = FOldJit;
    TAppContext::SynContext = FOldSwitch;
    SetProductDataContext(syncPellixData, nullptr);
    TSyncAppData::SetDataType(FOldType);
    platform::dialogs::SetDialogService(nullptr);
}

void TreeFixture::CreateAlike()
{
    data.CreateHost(false);
    data.CreateApp();
    SetProductDataContext(syncPellixData, &data.HostContext());
    data.CopyAll(data, true);
}

// Can be called again to reload. On failure the lock is released and the exception passed on;
// whatever was bound by then stays until Free or the next Load.
void TreeFixture::Load(bool JitLoading)
{
    BeginTreeUpdate();
    try {
        // Rows go before the storages, because the root was given raw pointers to both.
        root.reset();
        other.reset();
        local.reset();
        SyncWindowOptions().JitLoading = JitLoading;
        SetProductDataContext(syncPellixData, &data.HostContext());
        data.App().Close();
        local = TAppContext::GetLocalStorage();
        other = TAppContext::GetStorage(data.AppPath());
        root = std::make_unique<TSyncTreeRoot>(tree->RootNode());
        root->SetLocalStorage(local.get());
        root->SetOtherStorage(other.get());
        // The host side is bound first, then the app side into the same root.
        for (TSyncStorage *storage : { local.get(), other.get() }) {
            TSyncMetaItem *meta = LoadStorageMeta(storage);
            if (!meta)
                throw std::runtime_error("a side could not be loaded");
            BindLoadedStorage(storage, meta, root.get());
        }
    } catch (...) {
        EndTreeUpdate();
        throw;
    }
    EndTreeUpdate();
}

// Invalidates every row pointer handed out earlier, including those in compared. With nothing
// loaded it returns without taking the lock.
void TreeFixture::Free()
{
    if (!root && !other && !local)
        return;
    BeginTreeUpdate();
    root.reset();
    other.reset();
    local.reset();
    EndTreeUpdate();
}

QTreeView *TreeFixture::View() const
{
    return tree->cxTreeList1();
}

TSyncTreeData *TreeFixture::Row(std::int32_t Type, const QString &GuID) const
{
    TSyncTreeData *found = nullptr;
    root->TryGetItem(Type, QUuid::fromString(GuID), found);
    return found;
}

namespace {

// Tests each child before descending into it, and never Row itself. A row without a node is passed
// over, but its children are still searched.
TSyncTreeData *firstLazy(TSyncTreeData *Row)
{
    for (int i = 0; i < Row->ItemCount(); ++i) {
        TSyncTreeData *child = Row->Items(i);
        if (child->NeedToLoadChilds() && child->Node())
            return child;
        if (TSyncTreeData *found = firstLazy(child))
            return found;
    }
    return nullptr;
}

TSyncTreeData *firstOf(TSyncTreeData *Row, std::int32_t Type)
{
    for (int i = 0; i < Row->ItemCount(); ++i) {
        TSyncTreeData *child = Row->Items(i);
        if (child->TypeID() == Type)
            return child;
        if (TSyncTreeData *found = firstOf(child, Type))
            return found;
    }
    return nullptr;
}

// Row i of the model must be entry i of ShownChildren, since the index is built from that
// position. At depth 1, name "a" with status "b" gives "  a | b".
void shownLines(const TSyncTreeModel &Model, TSyncTreeNode *Parent, const QTreeView &View,
    const QModelIndex &ParentIndex, int Depth, QStringList &Lines)
{
    const QVector<TSyncTreeNode *> &rows = Model.ShownChildren(Parent);
    for (int i = 0; i < rows.size(); ++i) {
        Lines << QString(Depth * 2, QLatin1Char(' ')) + rows[i]->Text(0) + QStringLiteral(" | ")
                + rows[i]->Text(2);
        const QModelIndex index = Model.index(i, 0, ParentIndex);
        if (View.isExpanded(index))
            shownLines(Model, rows[i], View, index, Depth + 1, Lines);
    }
}

} // namespace

TSyncTreeData *TreeFixture::FirstRow(std::int32_t Type) const
{
    return firstOf(root.get(), Type);
}

TSyncTreeData *TreeFixture::Lazy() const
{
    return firstLazy(root.get());
}

// Prepending puts the outermost ancestor first, so parents are expanded before their children. The
// root node is left out of the chain. Row must have a node.
void TreeFixture::Reveal(TSyncTreeData *Row)
{
    QList<TSyncTreeNode *> chain;
    for (TSyncTreeNode *node = Row->Node()->Parent(); node && node != tree->RootNode();
         node = node->Parent())
        chain.prepend(node);
    for (TSyncTreeNode *node : chain)
        View()->expand(tree->IndexOf(node));
    View()->scrollTo(tree->IndexOf(Row->Node()));
    // Lets pending layout and scrolling run, so that rectangles read afterwards are current.
    QApplication::processEvents();
}

// Revealing may scroll the view, so a rectangle obtained earlier for another row can be out of
// date after this call.
QRect TreeFixture::Cell(TSyncTreeData *Row, int Column)
{
    Reveal(Row);
    QRect cell = View()->visualRect(tree->IndexOf(Row->Node(), Column));
    if (Column == TSyncCompareTree::colName)
        cell = TSyncTreeDelegate::NameTextCell(cell);
    return cell;
}

void TreeFixture::ClickAt(const QPoint &Point)
{
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, Point);
}

void TreeFixture::DoubleClickAt(const QPoint &Point)
{
    // A first click, then the second press that the platform reports as the double click.
    QTest::mouseClick(View()->viewport(), Qt::LeftButton, {}, Point);
    QTest::mouseDClick(View()->viewport(), Qt::LeftButton, {}, Point);
}

// The wait for workers has no time limit, while the wait for the lock ends after 100 rounds of
// about 10 ms at most, roughly one second.
void TreeFixture::WaitIdle()
{
    WaitForAsyncTasks();
    while (RunningAsyncTasks() > 0)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    // What the finished workers left queued (a finish step, a deferred re-attach). A lock
    // still held after that is for the test to find, not to wait for.
    for (int i = 0; i < 100 && IsTreeLocked(false); ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();
}

QStringList TreeFixture::Shown() const
{
    QStringList lines;
    shownLines(*tree->Model(), tree->RootNode(), *View(), {}, 0, lines);
    return lines;
}

} // namespace synctreetest
