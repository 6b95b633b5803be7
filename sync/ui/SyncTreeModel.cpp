#include "sync/ui/SyncTreeModel.h"

#include "platform/rtl/NaturalCompare.h"
#include "platform/threads/MainThread.h"
#include "sync/ui/SyncTreeLock.h"
#include "sync/ui/SyncTreeSortKey.h"

#include <QCollator>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace synchronisation {

namespace {

// The collator of the natural order (as StrCmpLogicalW), for sort keys made once per build.
QCollator logicalCollator()
{
    QCollator collator { QLocale(QLocale::German, QLocale::Germany) };
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    return collator;
}

} // namespace

namespace {

// Orders Texts by the byte keys of plain texts; false (Order untouched) when a text is not
// plain.
bool sortPlain(const QVector<QString> &Texts, QVector<int> &Order)
{
    std::vector<std::string> keys(std::size_t(Texts.size()));
    for (qsizetype i = 0; i < Texts.size(); ++i)
        if (!PlainLogicalSortKey(Texts[i], keys[std::size_t(i)]))
            return false;
    const auto less = [&](int a, int b) {
        const int byKey = keys[std::size_t(a)].compare(keys[std::size_t(b)]);
        if (byKey != 0)
            return byKey < 0;
        // Equal keys: case or leading zeros, decided as for any text.
        return platform::rtl::StrCmpLogicalW(Texts[a], Texts[b]) < 0;
    };
    // Rows mostly come bound in their order already.
    if (!std::is_sorted(Order.begin(), Order.end(), less))
        std::stable_sort(Order.begin(), Order.end(), less);
    return true;
}

void sortCollated(const QVector<QString> &Texts, QVector<int> &Order)
{
    const QCollator collator = logicalCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(Texts.size());
    for (const QString &text : Texts)
        keys.push_back(collator.sortKey(text));
    std::stable_sort(Order.begin(), Order.end(), [&](int a, int b) {
        const int byKey = keys[a].compare(keys[b]);
        if (byKey != 0)
            return byKey < 0;
        // Equal by the collation: the leading zeros decide as in the natural order.
        return platform::rtl::StrCmpLogicalW(Texts[a], Texts[b]) < 0;
    });
}

} // namespace

void SortTreeNodes(QVector<TSyncTreeNode *> &Nodes)
{
    // Nodes without a row keep their own order in front (the placeholder while loading).
    const auto firstRow = std::stable_partition(
        Nodes.begin(), Nodes.end(), [](const TSyncTreeNode *node) { return !node->Data(); });
    const qsizetype count = Nodes.end() - firstRow;
    if (count < 2)
        return;
    QVector<TSyncTreeNode *> rows(firstRow, Nodes.end());
    QVector<QString> texts(count);
    for (qsizetype i = 0; i < count; ++i)
        texts[i] = rows[i]->Text(1);
    QVector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    try {
        if (!sortPlain(texts, order))
            sortCollated(texts, order);
    } catch (...) {
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
            [&](int a, int b) { return platform::rtl::CompareText(texts[a], texts[b]) < 0; });
    }
    for (qsizetype i = 0; i < count; ++i)
        firstRow[i] = rows[order[i]];
}

TSyncTreeModel::TSyncTreeModel(QObject *Parent)
    : QAbstractItemModel(Parent)
    , FRoot(std::make_unique<TSyncTreeNode>(this))
{
}

TSyncTreeModel::~TSyncTreeModel()
{
    // The queued release of a lock this model took dies with the model: release it here, or
    // the next window of the library finds the tree locked for good.
    if (FOwnReset) {
        FOwnReset = false;
        try {
            EndTreeUpdate();
        } catch (...) {
        }
    }
    // The nodes go without telling a model that is going too.
    FDetached = true;
    FRoot.reset();
}

void TSyncTreeModel::Detach()
{
    if (FDetached.load())
        return;
    FDetached = true;
    beginResetModel();
}

void TSyncTreeModel::Attach()
{
    if (!FDetached.load())
        return;
    if (!FPrepared.exchange(false)) {
        FShown.clear();
        FPlaces.clear();
    }
    FDetached = false;
    endResetModel();
}

void TSyncTreeModel::PrepareShown()
{
    if (!FDetached.load())
        return;
    FShown.clear();
    FPlaces.clear();
    QVector<TSyncTreeNode *> pending { FRoot.get() };
    while (!pending.isEmpty()) {
        TSyncTreeNode *parent = pending.takeLast();
        // A copy: making further rows grows the table the reference points into.
        const QVector<TSyncTreeNode *> rows = shownOf(parent).Rows;
        for (TSyncTreeNode *row : rows)
            if (row->Expanded())
                pending.append(row);
    }
    FPrepared.store(true);
}

TSyncTreeModel::TShown &TSyncTreeModel::shownOf(TSyncTreeNode *Parent) const
{
    auto found = FShown.find(Parent);
    if (found != FShown.end())
        return *found;
    TShown shown;
    shown.Rows.reserve(Parent->Count());
    for (TSyncTreeNode *child : Parent->Children())
        if (child->Visible())
            shown.Rows.append(child);
    SortTreeNodes(shown.Rows);
    FPlaces.reserve(FPlaces.size() + shown.Rows.size());
    for (int i = 0; i < shown.Rows.size(); ++i)
        FPlaces.insert(shown.Rows[i], TPlace { i, shown.Rows[i]->Text(1) });
    return *FShown.insert(Parent, std::move(shown));
}

const QVector<TSyncTreeNode *> &TSyncTreeModel::ShownChildren(TSyncTreeNode *Parent) const
{
    static const QVector<TSyncTreeNode *> none;
    if (FDetached.load() || !Parent)
        return none;
    return shownOf(Parent).Rows;
}

TSyncTreeNode *TSyncTreeModel::NodeOf(const QModelIndex &Index) const
{
    if (FDetached.load() || !Index.isValid() || Index.model() != this)
        return nullptr;
    return static_cast<TSyncTreeNode *>(Index.internalPointer());
}

QModelIndex TSyncTreeModel::IndexOf(TSyncTreeNode *Node, int Column) const
{
    if (FDetached.load() || !Node || Node == FRoot.get())
        return {};
    TSyncTreeNode *parent = Node->Parent();
    if (!parent)
        return {};
    // The parent must be shown itself (the root always is).
    if (parent != FRoot.get() && !IndexOf(parent).isValid())
        return {};
    shownOf(parent);
    const auto place = FPlaces.constFind(Node);
    if (place == FPlaces.cend())
        return {};
    return createIndex(place->Row, Column, Node);
}

QModelIndex TSyncTreeModel::index(int Row, int Column, const QModelIndex &Parent) const
{
    if (FDetached.load() || Row < 0 || Column < 0 || Column >= columnCount())
        return {};
    TSyncTreeNode *parent = Parent.isValid() ? NodeOf(Parent) : FRoot.get();
    if (!parent)
        return {};
    const TShown &shown = shownOf(parent);
    if (Row >= shown.Rows.size())
        return {};
    return createIndex(Row, Column, shown.Rows[Row]);
}

QModelIndex TSyncTreeModel::parent(const QModelIndex &Child) const
{
    TSyncTreeNode *node = NodeOf(Child);
    if (!node || !node->Parent() || node->Parent() == FRoot.get())
        return {};
    return IndexOf(node->Parent());
}

int TSyncTreeModel::rowCount(const QModelIndex &Parent) const
{
    if (FDetached.load())
        return 0;
    if (Parent.isValid() && Parent.column() != 0)
        return 0;
    TSyncTreeNode *parent = Parent.isValid() ? NodeOf(Parent) : FRoot.get();
    return parent ? int(shownOf(parent).Rows.size()) : 0;
}

int TSyncTreeModel::columnCount(const QModelIndex &) const
{
    return 4;
}

bool TSyncTreeModel::hasChildren(const QModelIndex &Parent) const
{
    if (FDetached.load())
        return false;
    if (!Parent.isValid())
        return FRoot->VisibleCount() > 0;
    TSyncTreeNode *node = Parent.column() == 0 ? NodeOf(Parent) : nullptr;
    return node && (node->HasChildrenMark() || node->VisibleCount() > 0);
}

QVariant TSyncTreeModel::data(const QModelIndex &Index, int Role) const
{
    TSyncTreeNode *node = NodeOf(Index);
    if (!node)
        return {};
    const int column = Index.column();
    switch (Role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return column < 3 ? node->Text(column) : QString();
    case Qt::DecorationRole:
        return column == 0 && node->ImageIndex() >= 0 ? QVariant(node->ImageIndex()) : QVariant();
    case StateImageRole:
        return column == 0 && node->StateIndex() >= 0 ? QVariant(node->StateIndex()) : QVariant();
    default:
        return {};
    }
}

Qt::ItemFlags TSyncTreeModel::flags(const QModelIndex &Index) const
{
    TSyncTreeNode *node = NodeOf(Index);
    if (!node)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable;
    if (node->Enabled())
        flags |= Qt::ItemIsEnabled;
    return flags;
}

QVariant TSyncTreeModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
        return {};
    return FCaptions.value(Section);
}

void TSyncTreeModel::SetCaptions(const QStringList &Captions)
{
    FCaptions = Captions;
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void TSyncTreeModel::structureChanged()
{
    // Rows are meant to change only under the tree update lock. A change outside it takes
    // the lock itself until the events queued now have run, which detaches the view at once
    // (before a freed node could be asked for) and re-attaches it with its expansion.
    if (FOwnReset)
        return;
    FOwnReset = true;
    BeginTreeUpdate();
    QTimer::singleShot(0, this, [this] {
        FOwnReset = false;
        EndTreeUpdate();
    });
}

QList<TSyncTreeNode *> TSyncTreeModel::TakeAddedNodes()
{
    std::lock_guard guard(FAddedLock);
    QList<TSyncTreeNode *> added = FAdded.values();
    FAdded.clear();
    return added;
}

void TSyncTreeModel::NodeAdded(TSyncTreeNode *Node)
{
    FPrepared.store(false, std::memory_order_relaxed);
    {
        std::lock_guard guard(FAddedLock);
        FAdded.insert(Node);
    }
    // Detached, or (against the rules) on a worker thread while attached: the next attach
    // shows it.
    if (FDetached.load() || !platform::threads::IsMainThread())
        return;
    if (Node->Visible() && FShown.contains(Node->Parent()))
        structureChanged();
}

void TSyncTreeModel::NodeChanged(TSyncTreeNode *Node)
{
    FPrepared.store(false, std::memory_order_relaxed);
    if (FDetached.load() || !platform::threads::IsMainThread())
        return;
    const auto place = FPlaces.constFind(Node);
    if (place == FPlaces.cend()) {
        if (Node->Visible() && FShown.contains(Node->Parent()))
            structureChanged();
        return;
    }
    if (!Node->Visible() || place->SortText != Node->Text(1)) {
        structureChanged();
        return;
    }
    emit dataChanged(createIndex(place->Row, 0, Node), createIndex(place->Row, 3, Node));
}

void TSyncTreeModel::NodeRemoving(TSyncTreeNode *Node)
{
    TreeLockNodeRemoving(Node);
    FPrepared.store(false, std::memory_order_relaxed);
    {
        std::lock_guard guard(FAddedLock);
        if (!FAdded.isEmpty())
            FAdded.remove(Node);
    }
    if (FDetached.load() || !platform::threads::IsMainThread())
        return;
    if (FPlaces.contains(Node) || FShown.contains(Node))
        structureChanged();
}

} // namespace synchronisation
