#include "checklists/ui/CheckListItemTree.h"

#include "checklists/ui/StruktureIcons.h"

#include <QHeaderView>

namespace checklists {

TTreeListModel::TTreeListModel(TTreeList &List, QObject *parent)
    : QAbstractItemModel(parent)
    , FList(List)
{
    FList.SetObserver(this);
}

TTreeListModel::~TTreeListModel()
{
    if (FList.Observer() == this)
        FList.SetObserver(nullptr);
}

QModelIndex TTreeListModel::IndexOf(const TTreeListNode *Node) const
{
    if (!Node || Node == FList.Root() || Node->TreeList() != &FList)
        return QModelIndex();
    return createIndex(Node->Index(), 0, const_cast<TTreeListNode *>(Node));
}

TTreeListNode *TTreeListModel::NodeAt(const QModelIndex &Index) const
{
    return Index.isValid() ? static_cast<TTreeListNode *>(Index.internalPointer()) : nullptr;
}

void TTreeListModel::BeginUpdate()
{
    if (FUpdating++ == 0)
        beginResetModel();
}

void TTreeListModel::EndUpdate()
{
    if (FUpdating > 0 && --FUpdating == 0)
        endResetModel();
}

QModelIndex TTreeListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return QModelIndex();
    const TTreeListNode *owner = parent.isValid() ? NodeAt(parent) : FList.Root();
    TTreeListNode *node = owner ? owner->Items(row) : nullptr;
    return node ? createIndex(row, 0, node) : QModelIndex();
}

QModelIndex TTreeListModel::parent(const QModelIndex &child) const
{
    const TTreeListNode *node = NodeAt(child);
    return node ? IndexOf(node->Parent()) : QModelIndex();
}

int TTreeListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    const TTreeListNode *node = parent.isValid() ? NodeAt(parent) : FList.Root();
    return node ? node->Count() : 0;
}

int TTreeListModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TTreeListModel::data(const QModelIndex &index, int role) const
{
    const TTreeListNode *node = NodeAt(index);
    if (!node)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return node->Texts(0);
    case Qt::DecorationRole:
        return StruktureIcon(node->ImageIndex());
    default:
        return QVariant();
    }
}

QModelIndex TTreeListModel::parentIndex(TTreeListNode *Parent) const
{
    return IndexOf(Parent);
}

void TTreeListModel::NodeAboutToBeInserted(TTreeListNode *Parent, int Index)
{
    if (!FUpdating)
        beginInsertRows(parentIndex(Parent), Index, Index);
}

void TTreeListModel::NodeInserted(TTreeListNode *, int)
{
    if (!FUpdating)
        endInsertRows();
}

void TTreeListModel::NodeAboutToBeRemoved(TTreeListNode *Parent, int Index)
{
    if (!FUpdating)
        beginRemoveRows(parentIndex(Parent), Index, Index);
}

void TTreeListModel::NodeRemoved(TTreeListNode *, int)
{
    if (!FUpdating)
        endRemoveRows();
}

void TTreeListModel::NodeChanged(TTreeListNode *Node)
{
    if (FUpdating)
        return;
    const QModelIndex at = IndexOf(Node);
    emit dataChanged(at, at);
    emit ExpandedChanged(at, Node->Expanded());
}

void TTreeListModel::ChildrenReordered(TTreeListNode *)
{
    if (FUpdating)
        return;
    // The nodes stay the same objects, so every persistent index follows its node.
    emit layoutAboutToBeChanged();
    const QModelIndexList old = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(old.size());
    for (const QModelIndex &index : old)
        moved.append(IndexOf(NodeAt(index)));
    changePersistentIndexList(old, moved);
    emit layoutChanged();
}

TCheckListItemTree::TCheckListItemTree(QWidget *parent)
    : QTreeView(parent)
    , FModel(new TTreeListModel(FNodes, this))
{
    setModel(FModel);
    setFrameShape(QFrame::NoFrame);
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTextElideMode(Qt::ElideRight);
    header()->setStretchLastSection(true);
    connect(FModel, &TTreeListModel::ExpandedChanged, this,
        [this](const QModelIndex &index, bool expanded) { setExpanded(index, expanded); });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { applyExpansion({}); });
}

TCheckListItemTree::~TCheckListItemTree()
{
    // The model refers to the nodes; it goes first.
    setModel(nullptr);
    delete FModel;
}

void TCheckListItemTree::BeginUpdate()
{
    FModel->BeginUpdate();
}

void TCheckListItemTree::EndUpdate()
{
    FModel->EndUpdate();
}

void TCheckListItemTree::applyExpansion(const QModelIndex &parent)
{
    const int rows = FModel->rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = FModel->index(row, 0, parent);
        const TTreeListNode *node = FModel->NodeAt(index);
        if (node && node->HasChildren()) {
            setExpanded(index, node->Expanded());
            applyExpansion(index);
        }
    }
}

TTreeListNode *TCheckListItemTree::FocusedNode() const
{
    return FModel->NodeAt(currentIndex());
}

void TCheckListItemTree::SetFocusedNode(TTreeListNode *Node)
{
    const QModelIndex index = FModel->IndexOf(Node);
    setCurrentIndex(index);
    if (index.isValid())
        scrollTo(index);
}

} // namespace checklists
