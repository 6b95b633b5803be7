// Selection of comparison rows: what the run will do with a row, the counters of selections
// below each row, the automatic choice of directions, rows carried along by links, and the
// selection buttons.
#include "sync/core/SyncTreeData.h"

#include "sync/core/SyncAutoSelectWalk.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <cstdint>
#include <utility>

namespace synchronisation {

namespace {

// Rows of these three types are the ones AutoSelect asks about before it carries a locked row
// over, and refreshOneButton shows them as closed when they are locked.
constexpr std::int32_t ReportTypeID = 10100;
constexpr std::int32_t MinutesTypeID = 10210;
constexpr std::int32_t FormReportTypeID = 10401;

bool isCopy(TSyncSelectType Value)
{
    return Value == syncSelectLocal || Value == syncSelectOther;
}

bool isDelete(TSyncSelectType Value)
{
    return Value == syncDeleteLocal || Value == syncDeleteOther;
}

// What the rows above a row allow the automatic choice: a locked row answers with the choice's
// SelectReadOnly at the time of asking, any other refusal is final.
enum class TAbove : std::uint8_t { Allowed, Refused, ReadOnly };

// The answer of one row's ancestors, kept while its children are chosen, so that every child
// does not walk them again. Loading children rebinds rows and may change what they answer:
// every such load counts, and an answer kept before it is not used after it.
struct TAboveMemo
{
    const TSyncTreeData *Row = nullptr;
    TAbove Above = TAbove::Allowed;
    // The value of childLoads when the answer was taken; keptAnswer uses the answer only while the
    // two are still equal.
    std::uint64_t Loads = 0;
};

// Memo, counter and switch exist once per thread, so a walk on one thread neither sees nor spoils
// the answers kept on another.
thread_local TAboveMemo aboveMemo;
thread_local std::uint64_t childLoads = 0;
thread_local bool walkAlways = false;

bool allows(TAbove Above, const TSyncSelectInfo &Info)
{
    return Above == TAbove::Allowed || (Above == TAbove::ReadOnly && Info.SelectReadOnly);
}

const TAbove *keptAnswer(const TSyncTreeData *Row)
{
    // Null means that the caller has to walk the ancestors itself. The kept answer belongs to one
    // row, so a question about a different parent misses as well.
    if (walkAlways || aboveMemo.Row != Row || aboveMemo.Loads != childLoads)
        return nullptr;
    return &aboveMemo.Above;
}

// How Row answers its children's CanAutoSelect(Info, true), whichever SelectReadOnly they ask
// with: the answer depends on nothing else of Info.
TAbove answerOf(const TSyncTreeData &Row, TSyncSelectInfo &Info)
{
    // Asks with SelectReadOnly off and, if that is refused, once more with it on. Refused then
    // allowed gives ReadOnly, refused twice gives Refused. Info is shared by the whole walk, so
    // the caller's flag is put back before returning.
    const bool saved = Info.SelectReadOnly;
    Info.SelectReadOnly = false;
    const bool plain = Row.CanAutoSelect(Info, true);
    Info.SelectReadOnly = true;
    const bool readOnly = plain || Row.CanAutoSelect(Info, true);
    Info.SelectReadOnly = saved;
    return plain ? TAbove::Allowed : readOnly ? TAbove::ReadOnly : TAbove::Refused;
}

// Keeps Above as the answer of Row for the children chosen in its scope.
class TAboveScope
{
public:
    // Scopes nest with the recursion of chooseRow: each saves the memo of the level above and puts
    // it back at its end. The memo put back keeps its old Loads value, so it counts as stale if
    // children were loaded in between.
    TAboveScope(const TSyncTreeData *Row, TAbove Above)
        : FSaved(aboveMemo)
    {
        aboveMemo = { Row, Above, childLoads };
    }
    ~TAboveScope() { aboveMemo = FSaved; }
    TAboveScope(const TAboveScope &) = delete;
    TAboveScope &operator=(const TAboveScope &) = delete;

private:
    TAboveMemo FSaved;
};

} // namespace

void SetAutoSelectWalksAncestors(bool Value)
{
    // Makes keptAnswer miss each time, so that CanAutoSelect climbs the ancestors for each row. It
    // acts on the calling thread only.
    walkAlways = Value;
}

bool TSyncTreeData::IsOrHasToLocalSelected() const
{
    return FSelection == syncSelectLocal || FSelection == syncDeleteLocal || FCountSelectLocal > 0
        || FCountDeleteLocal > 0;
}

bool TSyncTreeData::IsOrHasToOtherSelected() const
{
    return FSelection == syncSelectOther || FSelection == syncDeleteOther || FCountSelectOther > 0
        || FCountDeleteOther > 0;
}

bool TSyncTreeData::IsOrHasDeleteLocalSelects() const
{
    return FSelection == syncDeleteLocal || FCountDeleteLocal > 0;
}

bool TSyncTreeData::IsOrHasDeleteOtherSelects() const
{
    return FSelection == syncDeleteOther || FCountDeleteOther > 0;
}

TSyncSelectIcon TSyncTreeData::SelectionIcon() const
{
    // The order decides mixed cases: the row's own delete comes first, then deletes below it. A
    // row selected for copying with FCountDeleteOther at 1 therefore shows syncSelIcoBoth and not
    // syncSelIcoSelect.
    if (isDelete(FSelection))
        return syncSelIcoDelete;
    if (FCountDeleteLocal > 0 || FCountDeleteOther > 0)
        return syncSelIcoBoth;
    if (FSelection != syncNotSelected || FCountSelectLocal > 0 || FCountSelectOther > 0)
        return syncSelIcoSelect;
    return syncSelIcoNone;
}

void TSyncTreeData::countSelection(TSyncSelectType Selection, int Delta)
{
    // Starts at the parent, so a row's counters cover the rows below it and not its own selection.
    // syncNotSelected has no counter and returns at the first ancestor.
    for (TSyncTreeData *row = Parent(); row; row = row->Parent()) {
        switch (Selection) {
        case syncSelectLocal:
            row->FCountSelectLocal += Delta;
            break;
        case syncSelectOther:
            row->FCountSelectOther += Delta;
            break;
        case syncDeleteLocal:
            row->FCountDeleteLocal += Delta;
            break;
        case syncDeleteOther:
            row->FCountDeleteOther += Delta;
            break;
        default:
            return;
        }
    }
}

void TSyncTreeData::setSelection(TSyncSelectType Value)
{
    // The old selection is taken out of the ancestors' counters before the new one goes in. Going
    // from syncSelectLocal to syncDeleteOther lowers FCountSelectLocal by one and raises
    // FCountDeleteOther by one in each ancestor. FSelection has to change through here, or the
    // counters drift from the rows; links and buttons are left to the caller.
    countSelection(FSelection, -1);
    FSelection = Value;
    countSelection(FSelection, +1);
}

// Kind 1 clears a selection towards the local side, Kind 2 one towards the other side, and other
// values clear whichever is set. The children are not touched; UnSelect and its two variants
// handle the subtree.
void TSyncTreeData::ClearSelection(int Kind, bool UpdateLinks)
{
    const auto clearOne = [this] {
        setSelection(syncNotSelected);
        FIsLinkSelect = false;
    };
    TSyncTreeData *parent = Parent();
    if (Kind == 1 || Kind == 2) {
        const TSyncSelectType copy = Kind == 1 ? syncSelectLocal : syncSelectOther;
        const TSyncSelectType del = Kind == 1 ? syncDeleteLocal : syncDeleteOther;
        if (FSelection == copy) {
            clearOne();
            ReleaseLinks(UpdateLinks);
        } else if (FSelection == del) {
            clearOne();
            // A parent cannot stay marked for deletion once a row below it is to be kept, so the
            // same delete is cleared upwards, until an ancestor without it is reached.
            if (parent && parent->FSelection == del)
                parent->ClearSelection(Kind, true);
        }
        return;
    }
    if (FSelection == syncNotSelected)
        return;
    // Deletes above go first, by the same recursion upwards. If a nested call has already cleared
    // this row, clearOne changes no counter a second time, because setSelection then starts from
    // syncNotSelected.
    if (isDelete(FSelection) && parent && isDelete(parent->FSelection))
        parent->ClearSelection(0, true);
    if (isCopy(FSelection))
        ReleaseLinks(UpdateLinks);
    clearOne();
}

void TSyncTreeData::ReleaseLinks(bool UpdateLinks)
{
    // A row keeps its link row only while it stands in that row's list, so that neither
    // outlives the other in a pointer.
    if (TSyncTreeData *link = FLinkItem) {
        // Forgotten before the link row is told, so that calls coming back from there find this
        // row already detached. The link row then drops its own selection if it was made for links
        // only and no other row needs it.
        FLinkItem = nullptr;
        if (link->FLinkList.removeOne(this))
            link->UpdateLinkSelect(false);
    }
    if (UpdateLinks) {
        // Works on a copy, because unselecting a linked row leads to its own ReleaseLinks, which
        // removes it from FLinkList during the loop.
        const QList<TSyncTreeData *> linked = FLinkList;
        for (TSyncTreeData *row : linked)
            row->UnSelect(false, true);
    }
}

// Brings a row and its links into agreement after either changed. A row selected for copying
// enters itself in the list of the row it links to; a row that is not copied but has others in its
// list gets selected for their sake. FromLink false means that an entry was just removed, and only
// then may a copied row lose its selection here.
void TSyncTreeData::UpdateLinkSelect(bool FromLink)
{
    if (isCopy(FSelection)) {
        if (FLinkList.isEmpty() && !FromLink && FIsLinkSelect) {
            UnSelect(true, true);
            return;
        }
        if (!FLinkItem) {
            // The local item's link is preferred; the other side's item is used when there is no
            // local one or its LinkTypeID is 0.
            const TSyncMetaItem *item = FItemLocal;
            if (!item || item->LinkTypeID() == 0)
                item = FItemOther;
            if (!item || item->LinkTypeID() == 0)
                return;
            TSyncTreeData *link = nullptr;
            if (!TryGetItem(item->LinkTypeID(), item->LinkGuID(), link) || link == this)
                return;
            FLinkItem = link;
        }
        // The check also ends chains that lead back to their start. If A links to B and B to A,
        // and both are selected for copying, each is entered once and the second visit to A finds
        // it already listed in B.
        if (!FLinkItem->FLinkList.contains(this)) {
            FLinkItem->FLinkList.append(this);
            FLinkItem->UpdateLinkSelect(true);
        }
        return;
    }
    if (FLinkList.isEmpty()) {
        if (FIsLinkSelect)
            UnSelect(true, true);
        return;
    }
    TSyncStorage *other = OtherStorage();
    // Link selection runs as a choice of its own with this row as the root, and without a message
    // if nothing can be chosen. IsLinkSelect marks the result, so that it can be taken back when
    // the last linking row goes.
    TSyncSelectInfo info(this, true, !(other && other->IsReadOnly()), syncToAuto);
    info.ShowMessages = false;
    info.IsLinkSelect = true;
    AutoSelect(info);
}

// Children are cleared before the row itself and are passed false for UpdateUI, so the buttons of
// the tree are refreshed once at the end and not once per row.
void TSyncTreeData::UnSelect(bool UpdateUI, bool UpdateLinkSelect)
{
    // A row that is not selected and counts no selections below has nothing to clear in its
    // subtree: the run unselects every row after its children, so it is not walked again.
    for (TDataClassNodeBase *child : *this) {
        auto *row = static_cast<TSyncTreeData *>(child);
        if (row->FSelection != syncNotSelected || row->FCountSelectLocal != 0
            || row->FCountSelectOther != 0 || row->FCountDeleteLocal != 0
            || row->FCountDeleteOther != 0)
            row->UnSelect(false, UpdateLinkSelect);
    }
    ClearSelection(0, UpdateLinkSelect);
    if (UpdateUI && FRoot)
        FRoot->RefreshButtons();
}

void TSyncTreeData::UnSelectToLocal(bool UpdateUI)
{
    // Clears only what goes to the local side; rows below that are selected towards the other side
    // keep their selection and their links.
    for (TDataClassNodeBase *child : *this)
        static_cast<TSyncTreeData *>(child)->UnSelectToLocal(false);
    ClearSelection(1, true);
    if (UpdateUI && FRoot)
        FRoot->RefreshButtons();
}

void TSyncTreeData::UnSelectToOther(bool UpdateUI)
{
    for (TDataClassNodeBase *child : *this)
        static_cast<TSyncTreeData *>(child)->UnSelectToOther(false);
    ClearSelection(2, true);
    if (UpdateUI && FRoot)
        FRoot->RefreshButtons();
}

void TSyncTreeData::SelectDeleteOther()
{
    if (!SupportsDelete())
        return;
    // The subtree is cleared first, so the delete stands on this row alone and its counters for
    // the rows below are back at 0.
    UnSelect(false, true);
    setSelection(syncDeleteOther);
    FIsLinkSelect = false;
    if (FRoot)
        FRoot->RefreshButtons();
}

// Tests the row and then its ancestors, which are asked with FromChild true. A locked row answers
// at once without asking further up: for itself it passes if it has differences, for a row below
// it only if SelectReadOnly is set.
bool TSyncTreeData::CanAutoSelect(const TSyncSelectInfo &Info, bool FromChild) const
{
    if (!IsSupported())
        return false;
    if (IsLocalReadOnly(false))
        return FromChild ? Info.SelectReadOnly : HasDifferences();
    if (const auto *file = itemAs<TSyncMetaFile>(FItemLocal);
        file && !file->FileFound())
        return false;
    if (FDataInfo->IsSelectionRoot() && !IsUseable())
        return false;
    // A record deleted on one side can be brought back only from the other, so without an item
    // there, or with both deleted, nothing is left to copy.
    if ((FItmStatus == syncItmStat_DeletedLocal && !FItemOther)
        || (FItmStatus == syncItmStat_DeletedOther && !FItemLocal)
        || FItmStatus == syncItmStat_DeletedBoth)
        return false;
    const TSyncTreeData *parent = Parent();
    if (!parent)
        return true;
    if (const TAbove *kept = keptAnswer(parent))
        return allows(*kept, Info);
    return parent->CanAutoSelect(Info, true);
}

// Runs once per row of the walk: loads missing children, settles whether a locked row may go to
// the other side, and lets chooseRow select and descend, which calls back here for each child.
// Info is shared by all these calls, so changes to it reach the rows chosen later.
void TSyncTreeData::AutoSelect(TSyncSelectInfo &Info)
{
    const bool isRoot = Info.SelectRoot() == this;
    if (FLoadingData)
        return; // the choice waits until the children are there

    if (NeedToLoadChilds()) {
        LoadLocalChildItems();
        ++childLoads;
    }
    TSyncStorage *other = OtherStorage();
    const bool otherWritable = other && !other->IsReadOnly();
    if (IsLocalReadOnly(false) && HasDifferences() && otherWritable) {
        // A locked row that exists only locally overwrites nothing on the other side, so it needs
        // no question.
        bool confirmed = FItmStatus == syncItmStat_OnlyLocal;
        if (!confirmed) {
            const std::int32_t type = FDataInfo->TypeID();
            TSyncTextKey question = sConfirmClosedReport;
            const bool asks
                = type == ReportTypeID || type == FormReportTypeID || type == MinutesTypeID;
            if (type == MinutesTypeID)
                question = sConfirmClosedMinutes;
            confirmed = asks
                && AskYesNo(
                    SyncText(question).replace(QStringLiteral("%s"), GetItemText(FItemLocal, true)),
                    SyncText(sSelect));
            ++childLoads; // the question waits in an event loop that may reload rows
        }
        if (confirmed) {
            // A locked row must not be written locally, so the choice for it and its subtree is
            // forced to the other side. The caller's direction comes back afterwards for the rows
            // that follow.
            const TSyncSelectFlag force = Info.ForceTo;
            Info.ForceTo = syncToOther;
            Info.SelectReadOnly = true;
            chooseRow(Info, isRoot);
            Info.ForceTo = force;
            Info.SelectReadOnly = false;
        } else {
            chooseRow(Info, isRoot);
        }
    } else {
        chooseRow(Info, isRoot);
    }
    // Only the row that started the walk gets here, after its subtree is done, so the buttons are
    // built once from final counters and the message appears only if neither the row nor anything
    // below it was selected.
    if (isRoot) {
        // Ancestors that are new on one side stay unselected: the run carries new parents
        // along with the records below them.
        if (FRoot)
            FRoot->RefreshButtons();
        if (Info.ShowMessages && !IsOrHasToLocalSelected() && !IsOrHasToOtherSelected())
            AutoSelectMessage();
    }
}

void TSyncTreeData::chooseRow(TSyncSelectInfo &Info, bool IsRoot)
{
    // A moved record is copied from the side whose parent won (syncOnLocal: the local item is
    // the one to move), so that the winner's position reaches the other side with it.
    TSyncItmStatus status = FItmStatus;
    if (status == syncItmStat_Identical && FItemMove == syncOnLocal)
        status = syncItmStat_ChangedOther;
    else if (status == syncItmStat_Identical && FItemMove == syncOnOther)
        status = syncItmStat_ChangedLocal;
    // A refusal ends the walk for the whole subtree and leaves the row's present selection as it
    // is.
    if (!CanAutoSelect(Info, false))
        return;

    const TSyncSelectFlag force = Info.ForceTo;
    const TSyncSelectFlag focus = Info.FocusOn;
    const bool al = Info.AllowToLocal;
    const bool ao = Info.AllowToOther;
    TSyncSelectType choice = syncNotSelected;
    switch (status) {
    // Without a forced direction the row follows its parent: if the parent has no local item, it
    // is copied to the local side, and if the parent has no item on the other side, it goes there.
    // Failing both, only the starting row is chosen, in the focused direction.
    case syncItmStat_Unknown:
        if (!FSelectable)
            break;
        if (force == syncToLocal) {
            if (al)
                choice = syncSelectLocal;
        } else if (force == syncToOther) {
            if (ao)
                choice = syncSelectOther;
        } else if (Parent() && !Parent()->FItemLocal && al) {
            choice = syncSelectLocal;
        } else if (Parent() && !Parent()->FItemOther && ao) {
            choice = syncSelectOther;
        } else if (focus == syncToLocal) {
            if (al && IsRoot)
                choice = syncSelectLocal;
        } else if (ao && IsRoot) {
            choice = syncSelectOther;
        }
        break;
    case syncItmStat_RenamedLocal:
    case syncItmStat_ChangedLocal:
        // A rename counts even when the row is not selectable, while a change needs FSelectable. A
        // moved record arrives here with FItmStatus still Identical, so it needs FSelectable too.
        if (FItmStatus == syncItmStat_RenamedLocal || FSelectable) {
            if (force == syncToLocal) {
                if (al)
                    choice = syncSelectLocal;
            } else if (ao) {
                choice = syncSelectOther;
            }
        }
        break;
    case syncItmStat_RenamedOther:
    case syncItmStat_ChangedOther:
        if (FItmStatus == syncItmStat_RenamedOther || FSelectable) {
            if (force == syncToOther) {
                if (ao)
                    choice = syncSelectOther;
            } else if (al) {
                choice = syncSelectLocal;
            }
        }
        break;
    case syncItmStat_DeletedLocal:
        // Copying to the local side restores the deleted record. That happens only when deleted
        // rows were asked for or the walk started on this very row, so a choice made further up
        // does not bring deletions back.
        if (force != syncToOther && al && (Info.SelectDeleted || (IsRoot && focus != syncToOther)))
            choice = syncSelectLocal;
        break;
    case syncItmStat_DeletedOther:
        if (force != syncToLocal && ao && (Info.SelectDeleted || (IsRoot && focus != syncToLocal)))
            choice = syncSelectOther;
        break;
    case syncItmStat_OnlyLocal:
        // A selection root that is new on this side is not carried along by a choice made above
        // it; it has to be the starting row.
        if (force != syncToLocal && ao && FSelectable && (!FDataInfo->IsSelectionRoot() || IsRoot))
            choice = syncSelectOther;
        break;
    case syncItmStat_OnlyOther:
        // Making the other side match the local one means deleting what exists only there; in the
        // other cases the record is copied in.
        if (force == syncToOther) {
            if (SupportsDelete())
                choice = syncDeleteOther;
        } else if (al && FSelectable) {
            choice = syncSelectLocal;
        }
        break;
    case syncItmStat_Conflict:
        if (!FSelectable)
            break;
        // With no forced direction a conflict is decided only for the starting row and only with a
        // focus. Conflicts met further down stay unselected.
        if (force == syncToLocal) {
            if (al)
                choice = syncSelectLocal;
        } else if (force == syncToOther) {
            if (ao)
                choice = syncSelectOther;
        } else if (focus == syncToLocal && al && IsRoot) {
            choice = syncSelectLocal;
        } else if (focus == syncToOther && ao && IsRoot) {
            choice = syncSelectOther;
        }
        break;
    case syncItmStat_Ignored:
        if (force != syncToLocal && FSelectable && ao
            && (Info.SelectIgnored || (IsRoot && focus != syncToLocal)))
            choice = syncSelectOther;
        break;
    default:
        break;
    }

    // A choice on the starting row contradicts deletes standing on it or above it, so these are
    // removed all the way up before the new selection is set.
    if (choice != syncNotSelected && IsRoot) {
        for (TSyncTreeData *row = this; row; row = row->Parent()) {
            if (isDelete(row->FSelection))
                row->ClearSelection(0, true);
        }
    }
    // The mark survives only if both the old and the new choice came from a link. A row selected
    // directly and then needed by a link stays unmarked, so it is not unselected when that link
    // goes.
    if (choice == FSelection) {
        if (isCopy(choice))
            FIsLinkSelect = FIsLinkSelect && Info.IsLinkSelect;
    } else {
        // A choice of nothing comes through here as well and removes an earlier selection,
        // releasing its links.
        ClearSelection(0, true);
        setSelection(choice);
        if (isCopy(choice)) {
            FIsLinkSelect = Info.IsLinkSelect;
            // Passing true matters: a link selection whose FLinkList is empty would be unselected
            // again at once with false.
            UpdateLinkSelect(true);
        } else {
            FIsLinkSelect = false;
            ReleaseLinks(true);
        }
    }

    bool descend;
    if (status == syncItmStat_DeletedLocal || status == syncItmStat_DeletedOther) {
        descend = Info.SelectDeleted;
        // Starting on a deleted row turns SelectDeleted on in the shared Info, since the deleted
        // rows below would otherwise refuse to be chosen along with it. SelectIgnored is treated
        // alike further down.
        if (!descend && IsRoot) {
            Info.SelectDeleted = true;
            descend = true;
        }
    } else if (status == syncItmStat_DeletedBoth) {
        descend = false;
    } else if (status == syncItmStat_OnlyLocal) {
        descend = !FDataInfo->IsSelectionRoot() || IsRoot;
    } else if (status == syncItmStat_Ignored) {
        descend = Info.SelectIgnored;
        if (!descend && IsRoot) {
            Info.SelectIgnored = true;
            descend = true;
        }
    } else {
        descend = FCldStatus != syncCldStat_Empty && FCldStatus != syncCldStat_None;
    }
    if (descend) {
        const TDataClassNodeList children = ItemNodes();
        // answerOf runs before the scope replaces the memo, so it can still use the answer kept
        // for this row's parent and need not climb to the top.
        TAboveScope scope(this, answerOf(*this, Info));
        for (TDataClassNodeBase *child : children) {
            // A load in an earlier child makes the kept answer stale. The memo names this row now
            // and not its parent, so the new answer is found by walking the ancestors in full.
            if (aboveMemo.Loads != childLoads)
                aboveMemo = { this, answerOf(*this, Info), childLoads };
            static_cast<TSyncTreeData *>(child)->AutoSelect(Info);
        }
    }
}

void TSyncTreeData::AutoSelectMessage() const
{
    QString text = SyncText(sAutoSelectNothing);
    // The causes are added only when the counters can name at least one.
    if (FCountKonflicte > 0 || FCountDeletedLocal > 0 || FCountDeletedOther > 0) {
        text += QStringLiteral("\r\r") + SyncText(sAutoSelectCauses);
        AddExtraText(text, 0);
    }
    ShowMessageBox(text, QString(), 0);
}

// Flag 0 adds a line for each counter above zero, set off by the prefix; 1, 2 or 3 adds just that
// counter without it. With FCountKonflicte 3 and FCountDeletedLocal 1, Flag 0 gives the number 3
// with the plural text, then the singular text without a number.
void TSyncTreeData::AddExtraText(QString &Text, int Flag) const
{
    const QString prefix = Flag == 0 ? QStringLiteral("\r\r") : QString();
    const struct
    {
        int flag;
        std::int32_t count;
        TSyncTextKey many;
        TSyncTextKey one;
    } counters[] = {
        { 1, FCountKonflicte, sChildrenConflictMany, sChildrenConflictOne },
        { 2, FCountDeletedLocal, sChildrenLocalDeletedMany, sChildrenLocalDeletedOne },
        { 3, FCountDeletedOther, sChildrenExternalDeletedMany, sChildrenExternalDeletedOne },
    };
    for (const auto &counter : counters) {
        if (Flag != 0 && Flag != counter.flag)
            continue;
        if (counter.count > 1)
            Text += prefix + QString::number(counter.count) + SyncText(counter.many);
        else if (counter.count == 1)
            Text += prefix + SyncText(counter.one);
    }
}

// ---- buttons ----

void TSyncTreeData::hideButtons()
{
    FDisplayButton = false;
    FButtonOneEnabled = FButtonTwoEnabled = false;
    FButtonOneText.clear();
    FButtonTwoText.clear();
}

void TSyncTreeData::RefreshButtons()
{
    // Hint and visibility are reset first, because the refresh functions below change them only in
    // certain cases and an old value would otherwise remain.
    FButtonHint = bhNone;
    FDisplayButton = true;
    for (TDataClassNodeBase *child : *this)
        static_cast<TSyncTreeData *>(child)->RefreshButtons();
    if (IsButtonHidden() || FSelectButtons == sbNone)
        hideButtons();
    else if (FSelectButtons == sbOne)
        refreshOneButton();
    else
        refreshTwoButtons();
}

// Works in two steps: the row's state first decides whether the button is enabled and sometimes
// its caption, and a caption still empty after that is filled in from the reasons further down.
void TSyncTreeData::refreshOneButton()
{
    FButtonTwoEnabled = false;
    FButtonOneText.clear();
    FButtonTwoText.clear();
    FDisplayButton = true;
    const bool readOnly = otherStorageReadOnly();
    bool enabled = false;
    QString caption;
    // Selections below the row count as well and keep the button enabled even if the other storage
    // is read-only. If only rows below are selected, the default case supplies the caption.
    if (IsOrHasToLocalSelected() || IsOrHasToOtherSelected()) {
        enabled = true;
        const bool direction
            = FSelectable && FDataInfo->DirectionOnButton() && FItmStatus != syncItmStat_Unknown;
        switch (FSelection) {
        case syncSelectLocal:
            caption = SyncText(direction ? sActionToLocal : sActionWillMatch);
            break;
        case syncSelectOther:
            caption = SyncText(direction ? sActionToExternal : sActionWillMatch);
            break;
        case syncDeleteLocal:
            caption = SyncText(sActionDeleteLocal);
            break;
        case syncDeleteOther:
            caption = SyncText(sActionDeleteExternal);
            break;
        default:
            caption = SyncText(sActionWillMatch);
            break;
        }
    } else if (!IsUseable()) {
        enabled = false;
    } else if (FSelectable && FItmStatus == syncItmStat_Identical) {
        // The row itself is equal, so the state of its children decides. Changes made locally can
        // only go to the other storage and need it writable, while changes from there can still be
        // taken in.
        if (FCldStatus == syncCldStat_ChangesLocal) {
            enabled = !readOnly;
            caption = SyncText(readOnly ? sActionNoChange : sActionSelect);
        } else if (FCldStatus == syncCldStat_ChangesOther || FCldStatus == syncCldStat_Mixed) {
            enabled = true;
            caption = SyncText(sActionSelect);
        } else {
            caption = SyncText(sActionNotNeeded);
        }
    } else if (FSelectable) {
        enabled = true;
        // Only states whose content would go to the other storage are blocked. A row changed on
        // the other side stays enabled and gets the sActionSelect caption below.
        if (readOnly) {
            if (FItmStatus == syncItmStat_RenamedLocal) {
                enabled = false;
                caption = SyncText(sActionNotPossible);
                FDisplayButton = false;
            } else if (FItmStatus == syncItmStat_ChangedLocal) {
                enabled = false;
                caption = SyncText(sActionNoChange);
            } else if (FItmStatus == syncItmStat_OnlyLocal) {
                enabled = false;
                caption = SyncText(sStateNotInFile);
            }
        }
    } else if (FCldStatus == syncCldStat_Empty || FCldStatus == syncCldStat_None) {
        enabled = false;
    } else if (FCldStatus == syncCldStat_ChangesLocal) {
        enabled = !readOnly;
        if (readOnly)
            caption
                = SyncText(FItmStatus == syncItmStat_OnlyLocal ? sStateNotInFile : sActionNoChange);
    } else {
        enabled = !(readOnly && FItmStatus == syncItmStat_OnlyLocal);
        if (!enabled)
            caption = SyncText(sStateNotInFile);
    }

    if (caption.isEmpty()) {
        // Besides returning the text, this hides the button when it answers sActionNotPossible.
        const auto restCaption = [this]() {
            if (FCldStatus == syncCldStat_Empty
                || (FCldStatus == syncCldStat_None && FItmStatus == syncItmStat_Identical))
                return SyncText(sActionNotNeeded);
            FDisplayButton = false;
            return SyncText(sActionNotPossible);
        };
        bool loadError = false;
        // A load error on an ancestor explains a disabled button here too, so the search goes up
        // to the top or the first error.
        for (const TSyncTreeData *row = this; row && !loadError; row = row->Parent())
            loadError = row->HadLoadError();
        const std::int32_t type = FDataInfo->TypeID();
        if (enabled) {
            caption = SyncText(sActionSelect);
        } else if (loadError) {
            caption = SyncText(sStateLoadError);
        } else if (type == 10001 || type == 10400) {
            if (IsServerBound()) {
                caption = SyncText(sStateServerBound);
            } else if (IsAnyOpened()) {
                caption = SyncText(sStateInEdit);
                FButtonHint = bhInUse;
            } else {
                caption = restCaption();
            }
        } else if (type == ReportTypeID || type == MinutesTypeID || type == FormReportTypeID) {
            caption = IsLocalReadOnly(false) ? SyncText(sActionClosed) : restCaption();
        } else if (!FSelectable) {
            caption = restCaption();
        } else if (FItmStatus == syncItmStat_Identical) {
            caption = SyncText(sActionNotNeeded);
        } else {
            caption = SyncText(sActionNotPossible);
            FDisplayButton = false;
        }
    }
    FButtonOneEnabled = enabled;
    FButtonOneText = std::move(caption);
}

void TSyncTreeData::refreshTwoButtons()
{
    // An existing selection keeps the button enabled even when FCanCheckToLocal is false.
    FButtonOneEnabled = FCanCheckToLocal || IsOrHasToLocalSelected();
    FButtonOneText = FButtonOneEnabled ? SyncText(sActionToLocalShort) : QString();
    // Tested before the read-only state, so an existing selection keeps its button. The delete
    // caption depends on the row's own selection; deletes only below it show
    // sActionToExternalShort.
    if (IsOrHasToOtherSelected()) {
        FButtonTwoEnabled = true;
        FButtonTwoText
            = SyncText(FSelection == syncDeleteOther ? sActionDeleteShort : sActionToExternalShort);
    } else if (otherStorageReadOnly() || !FCanCheckToOther) {
        FButtonTwoEnabled = false;
        FButtonTwoText.clear();
    } else {
        FButtonTwoEnabled = true;
        FButtonTwoText = SyncText(sActionToExternalShort);
    }
}

// The result and the text are separate: a nearly full book sets MessageText and still returns
// true, so a text alone is no refusal. Without a parent book, or with nothing to report,
// MessageText stays as the caller passed it.
bool TSyncTreeData::CanUseSelectButton(QString &MessageText) const
{
    const TSyncTreeData *book = FindAnyParentBook();
    if (!book)
        return true;
    if (book->IsServerBound()) {
        MessageText = SyncText(sInfoBookOtherServer);
        return false;
    }
    if (book->IsAnyOpened()) {
        MessageText = SyncText(sInfoBookInEditIgnored);
        return false;
    }
    if (book->IsBookDBNearlyFull())
        MessageText = SyncText(sInfoBookDbNearlyFull);
    return true;
}

} // namespace synchronisation
