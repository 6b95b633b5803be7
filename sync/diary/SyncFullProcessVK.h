#pragma once

#include "sync/core/SyncFullProcess.h"
#include "sync/diary/SyncFullNumbering.h"
#include "sync/storages/SyncSortList.h"

#include <QString>

#include <cstdint>

// The synchronisation run of the construction diary: the plain run with the diary's own
// steps. A diary's profile (tab captions and field labels) goes along with the diary; the
// numbers and the order of its daily reports and meeting minutes are made consistent on both
// sides after the diary's rows are done, and the highest numbers in use go to both storages
// so that new reports and minutes continue the numbering. Everything runs on the run's
// thread; the information boxes and progress steps wait for the main thread.
namespace db {
class TDatabaseHandler;
}

namespace synchronisation {

class TSyncDataContextVK;
class TSyncLocalStorage;

class TSyncFullProcessVK : public TSyncFullProcess
{
public:
    using TSyncFullProcess::TSyncFullProcess;

    TSyncSortState RepoSortState() const { return FRepoSortState; }
    TSyncSortState TalkSortState() const { return FTalkSortState; }
    bool RepoSortListChanged() const { return FRepoSortListChangd; }
    bool TalkSortListChanged() const { return FTalkSortListChangd; }
    const TSyncFullNumbering &RepoNums() const { return FRepoNums; }
    const TSyncFullNumbering &TalkNums() const { return FTalkNums; }

    // The sort text of a sortable item, else its text; empty without item.
    static QString GetMetaItemText(const TSyncMetaItem *Meta);

protected:
    // Copies the profile of the diary that Item belongs to. Errors are logged only.
    void ExecuteCaps(TSyncTreeData *Item, bool IsNewOnLocal) override;
    void BeforeInner(TSyncTreeData *Item, std::int32_t TypeID) override;
    void AfterInner(TSyncTreeData *Item, std::int32_t TypeID) override;
    void EnterDiaryRow(TSyncTreeData *Item) override;
    void AfterToLocal(TSyncTreeData *Item, TSyncFullData *Record) override;
    void BeforeToOther(TSyncFullData *Record) override;

    // One sort item per sortable child of Root, in index order.
    void AddSortListItem(
        const TSyncFullNumbering &Numbering, TSyncSortList &SortList, TSyncTreeData *Root);
    void InitialiseRepoSortList(TSyncTreeData *Item);
    void InitialiseTalkSortList(TSyncTreeData *Item);
    void ProcessRepoSort();
    void ProcessTalkSort();
    void ProcessSortAndNumbers(bool VHB411);

    TSyncSortState FRepoSortState = syncSortUnchanged;
    TSyncSortState FTalkSortState = syncSortUnchanged;
    bool FRepoSortListChangd = false;
    bool FTalkSortListChangd = false;
    TSyncFullNumbering FRepoNums;
    TSyncFullNumbering FTalkNums;
    bool FHasTalkNumbering = false;

private:
    // The diary's host context; raises without one.
    TSyncDataContextVK &hostContext() const;
    TSyncSortList &sortList(bool Talks) const;
    void getNumberings();
    // The list of one kind: filled, sorted, doubles handled; the state and whether the
    // numbers must be rewritten.
    void initialiseSortList(TSyncTreeData *Item, bool Talks);
    void processSort(bool Talks);
    // Raises Numbering's last number to the numbers of the row's sortable items.
    static void raiseLastNumber(TSyncTreeData *Item, TSyncFullNumbering &Numbering);
    void copyTemplateCaptions(std::int64_t BookID, platform::rtl::TDateTime Edit);
    QString errorCaption(TSyncTreeData *Item, const QString &Step) const;
};

} // namespace synchronisation
