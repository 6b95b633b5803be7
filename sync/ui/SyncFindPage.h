#pragma once

#include "sync/core/SyncTypes.h"
#include "sync/ui/SyncFindModel.h"

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QTreeView;

namespace synchronisation {

class TSyncTreeData;

// The find page of the library window: the comparison rows below one row that are in one
// state (selected, in conflict, deleted on one side, ignored, not supported), grouped under
// the caption path of their parent. The list only shows rows; it changes nothing in the tree.
// Its model holds copies, and the page keeps no row pointer once a fill has ended, so the
// list survives a load that frees the rows it was filled from.
class TSyncFindPage : public QWidget
{
public:
    explicit TSyncFindPage(QWidget *parent = nullptr);

    // Fills the list with the rows of Kind below Root. False, with the kind's message, when
    // Root's counters say there is nothing to list, and false without message for a null root
    // or a kind the list does not handle; the previous list then stays.
    bool FillFindList(TSyncFindType Kind, TSyncTreeData *Root);
    // Appends one found row under the group row of its parent; rows without a node in the
    // comparison tree are skipped.
    void AddFindItem(TSyncTreeData *Item);
    // The captions from the top down to Item, joined by " -> ", stopping before the
    // registry's root type and at the root of the running fill.
    QString GetFindPath(TSyncTreeData *Item) const;

    // The small image list whose numbers the rows' nodes carry.
    void SetImages(TSyncFindModel::TImageSource Images);
    TSyncFindModel *FindModel() const { return FModel; }

    QLabel *PanelFindHeader = nullptr;
    QTreeView *SyncFindTree = nullptr;
    QFrame *PanelFindFooter = nullptr;
    QLabel *SyncFindHint = nullptr;
    QPushButton *ButtonFindOK = nullptr;

private:
    void search(TSyncTreeData *Row);

    TSyncFindModel *FModel = nullptr;
    TSyncFindType FFindType = syncFindNone;
    // Set only while a fill runs: the rows may be freed by the next load.
    TSyncTreeData *FFindRoot = nullptr;
    TSyncTreeData *FLastParent = nullptr;
    int FLastGroup = -1;
};

} // namespace synchronisation
