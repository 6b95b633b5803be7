#pragma once

#include <QAbstractItemModel>
#include <QIcon>
#include <QList>
#include <QString>

#include <functional>

namespace synchronisation {

// One line of the find list as it was when the list was filled.
struct TSyncFindEntry
{
    QString Caption;
    int ImageIndex = -1;
    bool Enabled = true;
};

// The find list's one-column model: group rows on the top level, the found rows below them.
// It holds copies of captions, image numbers and enabled flags, never the comparison rows,
// so a view may paint it after the rows were freed.
class TSyncFindModel : public QAbstractItemModel
{
public:
    // The picture of an image number of the small image list.
    using TImageSource = std::function<QIcon(int ImageIndex)>;

    explicit TSyncFindModel(QObject *parent = nullptr);

    void SetImages(TImageSource Images);

    // Between BeginUpdate and EndUpdate the view is told of the changes once, at the end.
    void BeginUpdate();
    void EndUpdate();
    void Clear();
    // Appends a group row and returns its number.
    int AddGroup(const TSyncFindEntry &Entry);
    // Appends a found row under the group (which must exist).
    void AddRow(int Group, const TSyncFindEntry &Entry);

    int GroupCount() const { return int(FGroups.size()); }
    const TSyncFindEntry &Group(int Index) const { return FGroups[Index].Entry; }
    const QList<TSyncFindEntry> &Rows(int Group) const { return FGroups[Group].Rows; }

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct TGroup
    {
        TSyncFindEntry Entry;
        QList<TSyncFindEntry> Rows;
    };
    // The entry an index stands for; nullptr for an invalid index.
    const TSyncFindEntry *entryAt(const QModelIndex &index) const;

    QList<TGroup> FGroups;
    TImageSource FImages;
    int FUpdating = 0;
};

} // namespace synchronisation
