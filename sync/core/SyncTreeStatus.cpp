// The status pass of the comparison rows: each row's own status, the status of what lies
// below it, the counters of problems below, and the row's buttons and node.
#include "sync/core/SyncTreeData.h"

#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/texts/SyncLanguage.h"

namespace synchronisation {

namespace {

constexpr std::int32_t CapsProfileTypeID = 10004;
constexpr std::int32_t DefectMarkerTypeID = 10312;
constexpr std::int32_t MinutesTypeID = 10210;
constexpr std::int32_t BookFileTypeID = 10009;
constexpr std::int32_t RepoFileTypeID = 10107;
constexpr std::int32_t NodeOnlyGroupID = 100;

// Each setting exists twice: the setters write the pending copy, the getters read the active one.
// RefreshStatus(true) copies pending to active before any row is worked on, so a setter call
// changes nothing until the next such pass.
struct TClassValues
{
    bool PendingDetailView = false;
    std::int32_t PendingReportSortMode = 3;
    bool DetailView = false;
    std::int32_t ReportSortMode = 3;
};

// One instance shared by all rows, built on the first call. Reads and writes after that take no
// lock.
TClassValues &classValues()
{
    static TClassValues values;
    return values;
}

bool isDeleted(TSyncItmStatus Status)
{
    return Status == syncItmStat_DeletedLocal || Status == syncItmStat_DeletedOther
        || Status == syncItmStat_DeletedBoth;
}

} // namespace

void TSyncTreeData::SetPendingDetailView(bool Value)
{
    classValues().PendingDetailView = Value;
}

void TSyncTreeData::SetPendingReportSortMode(std::int32_t Value)
{
    classValues().PendingReportSortMode = Value;
}

bool TSyncTreeData::DetailView()
{
    return classValues().DetailView;
}

std::int32_t TSyncTreeData::ReportSortMode()
{
    return classValues().ReportSortMode;
}

// Speaks only of what lies below the row, as childStatus or capsStatus last left it. A row that
// itself differs but has no differing children returns false here.
bool TSyncTreeData::HasDifferences() const
{
    return FCldStatus == syncCldStat_ChangesLocal || FCldStatus == syncCldStat_ChangesOther
        || FCldStatus == syncCldStat_Mixed;
}

// Needs an item on both sides. Project numbers take part in the comparison only if both storages
// exist and support them. CompareNames must return true and also set the flag, so its return value
// alone does not mean a rename.
bool TSyncTreeData::IsRenamed() const
{
    if (!FItemLocal || !FItemOther)
        return false;
    TSyncStorage *local = LocalStorage();
    TSyncStorage *other = OtherStorage();
    const bool numbers
        = local && other && local->SupportsProjectnumbers() && other->SupportsProjectnumbers();
    bool renamed = false;
    return FItemLocal->CompareNames(FItemOther, numbers, renamed) && renamed;
}

// Makes the row's node under the parent's node, so parents must get theirs first. The result is
// AutoExpand only on the call that makes the node. If a node is already there, or the parent has
// none, it is false and nothing changes.
bool TSyncTreeData::ensureNode()
{
    if (FTreeNode || !Parent() || !Parent()->FTreeNode)
        return false;
    FTreeNode = Parent()->FTreeNode->AddChild();
    FTreeNodeOwner = true;
    FTreeNode->SetImageIndex(FDataInfo->DataTypeIcon());
    FTreeNode->SetVisible(FDataInfo->GroupID() == NodeOnlyGroupID);
    FTreeNode->SetData(this);
    return FDataInfo->AutoExpand();
}

// Runs the whole pass for this row and, through childStatus, for the rows below it. With
// RedirectToRoot it starts at FRoot, so every ancestor clears its counters before the rows below
// add to them. The row may delete itself here, so a caller must check that it still exists before
// using it again.
void TSyncTreeData::RefreshStatus(bool RedirectToRoot)
{
    if (RedirectToRoot) {
        classValues().DetailView = classValues().PendingDetailView;
        classValues().ReportSortMode = classValues().PendingReportSortMode;
        // A row that is the root, or has no FRoot, falls through and does the work itself.
        if (FRoot && FRoot != this) {
            FRoot->RefreshStatus(false);
            return;
        }
    }
    // The root and rows without a parent stay even when both items are missing.
    if (FDataInfo->RemoveOnEmpty() && !FItemLocal && !FItemOther && FRoot != this && Parent()) {
        // No member may be touched after this, hence the immediate return.
        delete this;
        return;
    }
    if (IsSortRootRow())
        ReSortChilds();
    bool expand = ensureNode();
    // The flag is cleared only once the texts are written, so a row that has no node yet keeps it
    // for a later pass.
    if (FItemWasSet && FTreeNode) {
        FTreeNode->SetText(0, DisplayText());
        FTreeNode->SetText(1, SortText());
        FItemWasSet = false;
    }

    FTreeNote.clear();
    // This must come before childStatus, because the children add to these counters from their own
    // countUpwards.
    FCountUnsupported = FCountDeletedLocal = FCountDeletedOther = FCountDeletedBoth = 0;
    FCountKonflicte = FCountIgnored = FCountUnknown = 0;
    // ownStatus leaves this value alone when none of its rules apply, and fileAndNewCheck then
    // takes Unknown as the sign to compare further.
    FItmStatus = syncItmStat_Unknown;
    FUnsupport = syncUnsupported_Unknown;

    ownStatus();
    // Rows of this type get their status from capsStatus alone, and their children are not
    // visited.
    if (FDataInfo->TypeID() == CapsProfileTypeID) {
        capsStatus();
    } else {
        childStatus(expand);
        if (IsSupported())
            fileAndNewCheck();
    }
    // Has to follow the status steps, since it passes the final FItmStatus to the ancestors.
    countUpwards();

    if (FDataInfo->TypeID() != 1) {
        TSyncStorage *other = OtherStorage();
        // Copying to one side needs an item on the opposite side and a target that can be written.
        FCanCheckToLocal = other && FItemOther && !IsLocalReadOnly(false);
        FCanCheckToOther = other && !other->IsReadOnly() && FItemLocal;
    }
    chooseButtonMode();
    FDisplayStatus = !IsStatusHidden();
    if (FDataInfo->GroupID() != NodeOnlyGroupID)
        RefreshNode();
    if (expand && FTreeNode)
        FTreeNode->SetExpanded(true);
}

// Decides what can be told without looking at the children or at edit times. The checks run in
// order and the first reason found ends the method, so an unsupported parent outranks a load
// error. A row with live items on both sides keeps Unknown.
void TSyncTreeData::ownStatus()
{
    const auto unsupported = [this](TSyncUnsupport Reason, TSyncTextKey Note = TSyncTextKey(0),
                                 bool WithNote = false) {
        FItmStatus = syncItmStat_Unsupported;
        FUnsupport = Reason;
        if (WithNote)
            FTreeNote = SyncText(Note);
    };
    TSyncTreeData *parent = Parent();
    TSyncStorage *local = LocalStorage();
    TSyncStorage *other = OtherStorage();
    auto *self = const_cast<TSyncTreeData *>(this);
    if (parent && !parent->IsSupported())
        return unsupported(syncUnsupported_Parent);
    if ((local && !local->SupportsSave(self)) || (other && !other->SupportsSave(self)))
        return unsupported(syncUnsupported_Type);
    if (HadLoadError())
        return unsupported(syncUnsupported_Error);
    if (FItemOther && FItemOther->IsServerBoundBook())
        return unsupported(syncUnsupported_Server, sInfoServerBook, true);
    if (FItemLocal && FItemLocal->IsBookOpenedElsewhere())
        return unsupported(syncUnsupported_InUse);
    if (const auto *file = itemAs<TSyncMetaFile>(FItemLocal);
        file && !file->FileFound())
        return unsupported(syncUnsupported_File, sInfoFileMissing, true);
    if (FGuID.isNull() && FDataInfo->NeedGuID())
        return unsupported(syncUnsupported_GuID);
    // For this type a TagInt of 3 on either side is enough to apply the version rules. TagVer 1 to
    // 26 on the other side is refused, while 0 and 27 pass.
    if (FDataInfo->TypeID() == DefectMarkerTypeID
        && ((FItemLocal && FItemLocal->TagInt() == 3)
            || (FItemOther && FItemOther->TagInt() == 3))) {
        if (RegistryYearVersion() <= 2020)
            return unsupported(syncUnsupported_Vers, sInfoTypeNotSupported, true);
        if (FItemOther && FItemOther->TagVer() >= 1 && FItemOther->TagVer() <= 26)
            return unsupported(syncUnsupported_Vers, sInfoAppTooOldForType, true);
    }
    // A deleted record still has its item, so this is tested before a missing item. A local item
    // with DataState 1 and no other item becomes DeletedLocal, not OnlyLocal.
    const bool localDeleted = FItemLocal && FItemLocal->DataState() == 1;
    const bool otherDeleted = FItemOther && FItemOther->DataState() == 1;
    if (localDeleted && otherDeleted)
        FItmStatus = syncItmStat_DeletedBoth;
    else if (localDeleted)
        FItmStatus = syncItmStat_DeletedLocal;
    else if (otherDeleted)
        FItmStatus = syncItmStat_DeletedOther;
    else if (!FItemOther) {
        if (IsBookRow() && other && other->IsReadOnly())
            unsupported(syncUnsupported_Readonly);
        else if (FStatusable || FSelectable)
            FItmStatus = syncItmStat_OnlyLocal;
    } else if (!FItemLocal && (FStatusable || FSelectable)) {
        FItmStatus = syncItmStat_OnlyOther;
    }
}

// Overrides what ownStatus found, and yields only Unsupported, OnlyLocal, ChangedLocal or
// Identical: a newer other side is never reported as a change. From 2021 on, differing GUIDs count
// as a local change; up to 2020 the other side must hold the standard GUID. Only rows that get
// past this are compared by time.
void TSyncTreeData::capsStatus()
{
    TSyncStorage *other = OtherStorage();
    if ((other && !other->SupportsSave(CapsProfileTypeID)) || !IsSupported()) {
        FItmStatus = syncItmStat_Unsupported;
    } else if (!FItemLocal) {
        FItmStatus = syncItmStat_Unsupported;
        FUnsupport = syncUnsupported_Missing;
    } else if (!FItemOther) {
        FItmStatus = syncItmStat_OnlyLocal;
    } else if (RegistryYearVersion() >= 2021 && FItemLocal->TagGuID() != FItemOther->TagGuID()) {
        FItmStatus = syncItmStat_ChangedLocal;
    } else if (RegistryYearVersion() <= 2020
        && FItemOther->TagGuID() != SyncDiaryRowFactories().StandardProfileGuID) {
        FItmStatus = syncItmStat_Unsupported;
        FUnsupport = syncUnsupported_Bound;
        FTreeNote = SyncText(sInfoProfileNewer);
    } else if (FItemLocal->MyEditTime() == 0) {
        FItmStatus = syncItmStat_Identical;
    } else if (FItemOther->MyEditTime() == 0) {
        FItmStatus = syncItmStat_OnlyLocal;
    } else if (FItemLocal->MyEditTime() > FItemOther->MyEditTime()) {
        FItmStatus = syncItmStat_ChangedLocal;
    } else {
        FItmStatus = syncItmStat_Identical;
    }
    FCldStatus = syncCldStat_None;
}

// Runs the pass on each loaded child and sums the results up in FCldStatus. Children not loaded
// yet give Unknown, since nothing can be said about them.
void TSyncTreeData::childStatus(bool &ExpandNode)
{
    (void)ExpandNode;
    // Only such rows may end as Empty; others without differences below become None.
    const bool emptyKind = !FSelectable || FDataInfo->ActAsDirectory();
    if (NeedToLoadChilds()) {
        if (FTreeNode)
            FTreeNode->SetHasChildrenMark(DetailView());
        FCldStatus = syncCldStat_Unknown;
        return;
    }
    if (ItemNodes().isEmpty()) {
        FCldStatus = emptyKind ? syncCldStat_Empty : syncCldStat_None;
        return;
    }
    // Nodes are made in row order before the children's passes run from the last to the
    // first.
    for (TDataClassNodeBase *child : ItemNodes())
        static_cast<TSyncTreeData *>(child)->ensureNode();
    bool local = false, other = false, allEmpty = true;
    // The rows are fetched further ahead than their items, whose addresses the rows hold.
    constexpr qsizetype RowsAhead = 8, ItemsAhead = 4;
    // Going backwards keeps the remaining indexes valid when a child removes itself from the list.
    for (qsizetype i = ItemNodes().size() - 1; i >= 0; --i) {
        if (i >= ItemNodes().size())
            continue;
        if (i >= RowsAhead)
            PrefetchObject(static_cast<const TSyncTreeData *>(ItemNodes()[i - RowsAhead]));
        // Reading the item pointers touches the row itself, which was fetched four steps earlier.
        // At i = 20 the items of row 16 are fetched, and row 16 was requested at i = 24.
        if (i >= ItemsAhead) {
            const auto *ahead = static_cast<const TSyncTreeData *>(ItemNodes()[i - ItemsAhead]);
            PrefetchObject(ahead->FItemLocal);
            PrefetchObject(ahead->FItemOther);
            PrefetchObject(ahead->FTreeNode);
        }
        TSyncTreeData *child = Items(int(i));
        // The child pointer may dangle after the call, so removal is detected by the list's size
        // and not through the child.
        const qsizetype before = ItemNodes().size();
        child->RefreshStatus(false);
        if (ItemNodes().size() < before)
            continue; // the child removed itself
        // Such children count neither as a change nor as content, so a directory holding only
        // deleted rows still ends as Empty.
        if (isDeleted(child->FItmStatus) || child->FCldStatus == syncCldStat_Empty)
            continue;
        // Differences below a child come before its own status, which is looked at only when there
        // are none.
        switch (child->FCldStatus) {
        case syncCldStat_ChangesLocal:
            local = true;
            continue;
        case syncCldStat_ChangesOther:
            other = true;
            continue;
        case syncCldStat_Mixed:
            local = other = true;
            continue;
        default:
            break;
        }
        allEmpty = false;
        switch (child->FItmStatus) {
        case syncItmStat_RenamedLocal:
        case syncItmStat_ChangedLocal:
        case syncItmStat_OnlyLocal:
            local = true;
            break;
        case syncItmStat_RenamedOther:
        case syncItmStat_ChangedOther:
        case syncItmStat_OnlyOther:
            other = true;
            break;
        case syncItmStat_Conflict:
            local = other = true;
            break;
        default:
            break;
        }
    }
    if (local && other)
        FCldStatus = syncCldStat_Mixed;
    else if (local)
        FCldStatus = syncCldStat_ChangesLocal;
    else if (other)
        FCldStatus = syncCldStat_ChangesOther;
    else
        FCldStatus = allEmpty && emptyKind ? syncCldStat_Empty : syncCldStat_None;
}

// Both items must exist; fileAndNewCheck calls it only then. With an exchange stamp of 10, local
// 12 and other 10 give ChangedLocal. Local 12 and other 11 give a conflict if the storage supports
// conflicts, otherwise compareEdits decides.
void TSyncTreeData::exchangeStatus()
{
    // Every exchange of a record leaves the same stamps on both sides, and the other side
    // keeps them as its stamps of the last exchange. So each side changed an aspect when its
    // own stamp differs from that one: both sides are judged by equality on their own clock,
    // never by which of two clocks runs later. Only records never exchanged (no stamp of an
    // exchange) fall back on the later stamp.
    TSyncEditAspect local[TSyncMetaItem::MaxEditAspects];
    TSyncEditAspect other[TSyncMetaItem::MaxEditAspects];
    const int count = FItemLocal->EditAspects(local);
    // Aspects are paired by index, so differing counts cannot be compared one by one. If either
    // side lacks an edit time as well, the status stays Unknown.
    if (count != FItemOther->EditAspects(other)) {
        if (FItemLocal->MyEditTime() > 0 && FItemOther->MyEditTime() > 0)
            compareEdits();
        return;
    }
    bool exchanged = false, differ = false, localChanged = false, otherChanged = false;
    for (int i = 0; i < count; ++i) {
        const platform::rtl::TDateTime exchange = other[i].Pc;
        if (local[i].My != other[i].My)
            differ = true;
        if (exchange > 0) {
            exchanged = true;
            localChanged = localChanged || local[i].My != exchange;
            otherChanged = otherChanged || other[i].My != exchange;
        } else if (local[i].My > other[i].My) {
            // Matters only if another aspect of the record has an exchange stamp; otherwise these
            // flags are dropped below.
            localChanged = true;
        } else if (other[i].My > local[i].My) {
            otherChanged = true;
        }
    }
    if (!exchanged) {
        if (FItemLocal->MyEditTime() > 0 && FItemOther->MyEditTime() > 0)
            compareEdits();
        return;
    }
    TSyncStorage *storage = OtherStorage();
    // Equal stamps win even if both moved on: 12 and 12 after an exchange at 10 is Identical.
    if (!differ)
        FItmStatus = syncItmStat_Identical;
    else if (localChanged && otherChanged && storage && storage->SupportsConflicts())
        FItmStatus = syncItmStat_Conflict;
    else if (localChanged && !otherChanged)
        FItmStatus = syncItmStat_ChangedLocal;
    else if (otherChanged && !localChanged)
        FItmStatus = syncItmStat_ChangedOther;
    else
        compareEdits();
}

// The later edit time wins and equal times mean Identical, so this never yields a conflict. Both
// items must exist.
void TSyncTreeData::compareEdits()
{
    const double local = FItemLocal->MyEditTime();
    const double other = FItemOther->MyEditTime();
    if (other > local)
        FItmStatus = syncItmStat_ChangedOther;
    else if (local > other)
        FItmStatus = syncItmStat_ChangedLocal;
    else
        FItmStatus = syncItmStat_Identical;
}

// Must follow childStatus, because it reads FCldStatus. The first block settles missing files,
// renames and one-sided rows; the second fills in a status that is still Unknown; the last ones
// adjust the result for certain types.
void TSyncTreeData::fileAndNewCheck()
{
    bool decided = false;
    if (const auto *file = itemAs<TSyncMetaFile>(FItemLocal);
        file && !file->FileFound()) {
        FSelectable = false;
        FTreeNote = SyncText(sInfoFileMissing);
        FItmStatus = syncItmStat_Unsupported;
        decided = true;
    } else if (FDataInfo->PerformReadOnlyCheck() && !otherStorageReadOnly() && IsRenamed()) {
        FItmStatus = syncItmStat_RenamedLocal;
        FSelectable = true;
        decided = true;
    } else if (FDataInfo->PerformDataStatCheck()) {
        if (!FItemLocal && FItemOther && FItemOther->DataState() != 1) {
            FItmStatus = syncItmStat_OnlyOther;
            FSelectable = true;
            decided = true;
        } else if (!FItemOther && FItemLocal && FItemLocal->DataState() != 1) {
            FItmStatus = syncItmStat_OnlyLocal;
            FSelectable = true;
            decided = true;
        } else {
            // Reached when both items exist or the only one is marked deleted.
            FSelectable = false;
        }
    }
    if (!decided && FItmStatus == syncItmStat_Unknown) {
        // ownStatus leaves Unknown here only for rows neither statusable nor selectable, so they
        // take their status from the changes below.
        if (!FItemOther) {
            if (FCldStatus == syncCldStat_ChangesLocal)
                FItmStatus = syncItmStat_OnlyLocal;
        } else if (!FItemLocal) {
            if (FCldStatus == syncCldStat_ChangesOther)
                FItmStatus = syncItmStat_OnlyOther;
        } else if (!FStatusable) {
            // Mixed changes below match no branch, and the row stays Unknown.
            if (FCldStatus == syncCldStat_ChangesLocal)
                FItmStatus = syncItmStat_ChangedLocal;
            else if (FCldStatus == syncCldStat_ChangesOther)
                FItmStatus = syncItmStat_ChangedOther;
            else if (!FSelectable && FCldStatus == syncCldStat_None)
                FItmStatus = syncItmStat_Identical;
        } else {
            exchangeStatus();
        }
    }
    if (FDataInfo->TypeID() == MinutesTypeID
        && (FItmStatus == syncItmStat_Unknown || FItmStatus == syncItmStat_Identical)
        && !otherStorageReadOnly() && IsRenamed())
        FItmStatus = syncItmStat_RenamedLocal;
    // Runs even for decided rows, so an OnlyOther set above also turns into Unsupported for these
    // file types.
    if (FItmStatus == syncItmStat_RenamedOther || FItmStatus == syncItmStat_ChangedOther
        || FItmStatus == syncItmStat_OnlyOther) {
        const std::int32_t type = FDataInfo->TypeID();
        if (type == CapsProfileTypeID) {
            FItmStatus = syncItmStat_Unsupported;
        } else if (type == BookFileTypeID || type == RepoFileTypeID) {
            FItmStatus = syncItmStat_Unsupported;
            FTreeNote = SyncText(sInfoExternalDocToLocal);
        }
    }
}

// Adds one to a counter of every ancestor, not of the row itself. An unsupported, deleted or
// ignored ancestor replaces the status from there upwards: a conflict below a DeletedLocal parent
// counts as DeletedLocal in the parent and above.
void TSyncTreeData::countUpwards()
{
    TSyncItmStatus status = FItmStatus;
    for (TSyncTreeData *row = Parent(); row; row = row->Parent()) {
        if (row->FItmStatus == syncItmStat_Unsupported || isDeleted(row->FItmStatus)
            || row->FItmStatus == syncItmStat_Ignored)
            status = row->FItmStatus;
        switch (status) {
        case syncItmStat_Unknown:
            ++row->FCountUnknown;
            break;
        case syncItmStat_Unsupported:
            ++row->FCountUnsupported;
            break;
        case syncItmStat_DeletedLocal:
            ++row->FCountDeletedLocal;
            break;
        case syncItmStat_DeletedOther:
            ++row->FCountDeletedOther;
            break;
        case syncItmStat_DeletedBoth:
            ++row->FCountDeletedBoth;
            break;
        case syncItmStat_Conflict:
            ++row->FCountKonflicte;
            break;
        case syncItmStat_Ignored:
            ++row->FCountIgnored;
            break;
        default:
            break;
        }
    }
}

// Two buttons appear only on a selectable, writable row that is no directory and whose status is
// Unknown or Conflict. It runs last because it needs the final FItmStatus and FSelectable.
void TSyncTreeData::chooseButtonMode()
{
    if (IsButtonHidden()) {
        hideButtons();
        return;
    }
    if (!FSelectable) {
        FSelectButtons = sbOne;
    } else if (FItmStatus == syncItmStat_Unknown || FItmStatus == syncItmStat_Conflict) {
        FSelectButtons = IsLocalReadOnly(true) || FDataInfo->ActAsDirectory() ? sbOne : sbTwo;
    } else {
        FSelectButtons = sbOne;
    }
    FButtonHint = bhNone;
    FDisplayButton = true;
    if (FSelectButtons == sbOne)
        refreshOneButton();
    else
        refreshTwoButtons();
}

} // namespace synchronisation
