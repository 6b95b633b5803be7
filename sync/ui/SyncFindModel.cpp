/*
 * Keeps groups of copied entries and presents them to Qt views as a tree of two levels. An index
 * holds no pointer: its internal id tells a group row from a found row and leads back to the
 * group, and index, parent, rowCount and entryAt depend on that coding. Additions are announced
 * row by row, or covered by a single model reset when they run between BeginUpdate and EndUpdate,
 * whose nesting depth is FUpdating.
 */
#include "sync/ui/SyncFindModel.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>

namespace synchronisation {

namespace {

// A found row's internal id is its group's number + 1; group rows have 0.
constexpr quintptr GroupId = 0;

} // namespace

TSyncFindModel::TSyncFindModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

void TSyncFindModel::SetImages(TImageSource Images)
{
    FImages = std::move(Images);
    // The reset makes views fetch the pictures again. During an update the reset already under way
    // does this, and an empty model has nothing to redraw.
    if (!FGroups.isEmpty() && FUpdating == 0) {
        beginResetModel();
        endResetModel();
    }
}

void TSyncFindModel::BeginUpdate()
{
    // Only the outermost call opens the reset: with two nested pairs the count runs 0, 1, 2, 1, 0,
    // and the reset ends at the last step.
    if (FUpdating++ == 0)
        beginResetModel();
}

void TSyncFindModel::EndUpdate()
{
    // The count is tested before it is lowered, so an EndUpdate without its BeginUpdate changes
    // nothing.
    if (FUpdating > 0 && --FUpdating == 0)
        endResetModel();
}

void TSyncFindModel::Clear()
{
    if (FUpdating == 0)
        beginResetModel();
    FGroups.clear();
    if (FUpdating == 0)
        endResetModel();
}

int TSyncFindModel::AddGroup(const TSyncFindEntry &Entry)
{
    const int row = int(FGroups.size());
    // Qt needs the insertion announced before the data changes and closed after it. Inside an
    // update the open reset stands for both calls.
    if (FUpdating == 0)
        beginInsertRows({}, row, row);
    FGroups.append({ Entry, {} });
    if (FUpdating == 0)
        endInsertRows();
    return row;
}

void TSyncFindModel::AddRow(int Group, const TSyncFindEntry &Entry)
{
    QList<TSyncFindEntry> &rows = FGroups[Group].Rows;
    const int row = int(rows.size());
    if (FUpdating == 0)
        beginInsertRows(index(Group, 0), row, row);
    rows.append(Entry);
    if (FUpdating == 0)
        endInsertRows();
}

QModelIndex TSyncFindModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < FGroups.size() ? createIndex(row, 0, GroupId) : QModelIndex();
    if (parent.internalId() != GroupId || parent.row() >= FGroups.size())
        return {};
    if (row >= FGroups[parent.row()].Rows.size())
        return {};
    // Row 2 of group 1 gets internal id 2; parent() subtracts 1 and returns the group row 1.
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

QModelIndex TSyncFindModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == GroupId)
        return {};
    return createIndex(int(child.internalId() - 1), 0, GroupId);
}

int TSyncFindModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(FGroups.size());
    if (parent.internalId() == GroupId && parent.row() < FGroups.size())
        return int(FGroups[parent.row()].Rows.size());
    return 0;
}

int TSyncFindModel::columnCount(const QModelIndex &) const
{
    return 1;
}

// The range tests let an index that outlived its row end in nullptr, which data answers with an
// empty value and flags with no flags.
const TSyncFindEntry *TSyncFindModel::entryAt(const QModelIndex &index) const
{
    if (!index.isValid())
        return nullptr;
    if (index.internalId() == GroupId)
        return index.row() < FGroups.size() ? &FGroups[index.row()].Entry : nullptr;
    const int group = int(index.internalId() - 1);
    if (group >= FGroups.size() || index.row() >= FGroups[group].Rows.size())
        return nullptr;
    return &FGroups[group].Rows[index.row()];
}

QVariant TSyncFindModel::data(const QModelIndex &index, int role) const
{
    const TSyncFindEntry *entry = entryAt(index);
    if (!entry)
        return {};
    const bool group = index.internalId() == GroupId;
    switch (role) {
    case Qt::DisplayRole:
        return entry->Caption;
    case Qt::DecorationRole:
        if (FImages && entry->ImageIndex >= 0)
            return FImages(entry->ImageIndex);
        return {};
    case Qt::FontRole:
        if (group) {
            QFont font = QGuiApplication::font();
            font.setBold(true);
            return font;
        }
        return {};
    case Qt::BackgroundRole:
        // Group rows are drawn as category bands.
        if (group)
            return QGuiApplication::palette().brush(QPalette::Button);
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags TSyncFindModel::flags(const QModelIndex &index) const
{
    const TSyncFindEntry *entry = entryAt(index);
    if (!entry || !entry->Enabled)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace synchronisation
