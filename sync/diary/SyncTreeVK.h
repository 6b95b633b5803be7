#pragma once

#include "sync/core/SyncTreeData.h"

#include <memory>

// The diary's comparison rows: a book row that knows its reports and minutes groups, the row
// of a report's rubric group, and the sort root of a book's reports or minutes, which keeps
// their sort list and renumbers them by the run's report sort option.
namespace synchronisation {

class TSyncMetaNumbering;
class TSyncSortList;

class TSyncTreeBook : public TSyncTreeData
{
public:
    TSyncTreeBook(TSyncTreeData *Parent, TSyncMetaItem *Source);

    bool IsBookRow() const override { return true; }
    // The other side's book is bound to another synchronisation server.
    bool IsServerBound() const override;
    // The book is open in the host program on either side.
    bool IsAnyOpened() const override;
    // The host database of the book is within 20 MiB of its size limit.
    bool IsBookDBNearlyFull() const override;
    QString GetText() const override;
    void InsertNode(TDataClassNodeBase *Item) override;
    void RemoveNode(TDataClassNodeBase *Item) override;

    // The local book's name, else the other book's, else the row's text.
    QString Name() const;
    TSyncTreeData *RepoRoot() const { return FRepoRoot; }
    TSyncTreeData *TalkRoot() const { return FTalkRoot; }

private:
    TSyncTreeData *FRepoRoot = nullptr;
    TSyncTreeData *FTalkRoot = nullptr;
};

class TSyncTreeRubr : public TSyncTreeData
{
public:
    TSyncTreeRubr(TDataInfo *DataInfos, TSyncTreeData *Parent);
};

class TSyncTreeSortRoot : public TSyncTreeData
{
public:
    TSyncTreeSortRoot(TSyncTreeData *Parent, TSyncMetaItem *Source);
    ~TSyncTreeSortRoot() override;

    bool IsSortRootRow() const override { return true; }
    // Gives the children that have none their sort item, then sorts.
    void ReSortChilds() override;
    QStringList SortItemDebugLines() const override;
    void InsertNode(TDataClassNodeBase *Item) override;
    void RemoveNode(TDataClassNodeBase *Item) override;

    // By the run's report sort option: 1 by number (only with automatic numbering), 2 by
    // time, 3 by text; the items' sorts become their positions.
    virtual void SortItems();

    TSyncSortList *SortList() const { return FSortList.get(); }
    TSyncMetaNumbering *SortNums() const { return FSortNums; }

private:
    void addSortItem(TSyncTreeData *Row);

    std::unique_ptr<TSyncSortList> FSortList;
    TSyncMetaNumbering *FSortNums = nullptr;
};

// Installs the diary's row factories in the comparison tree (once; also at library load).
void RegisterVarnokTreeRows();

} // namespace synchronisation
