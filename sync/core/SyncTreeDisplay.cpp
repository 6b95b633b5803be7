// What the library's window shows for a comparison row: visibility of row, button and
// status, the node's images and status text, the row's texts and its hint.
#include "sync/core/SyncTreeData.h"

#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

namespace synchronisation {

namespace {

// The first four numbers are compared with FDataInfo->TypeID(), the last two with
// FDataInfo->GroupID(); the two kinds must not be mixed in one test.
constexpr std::int32_t CapsProfileTypeID = 10004;
constexpr std::int32_t ReportTypeID = 10100;
constexpr std::int32_t MinutesTypeID = 10210;
constexpr std::int32_t FormReportTypeID = 10401;
constexpr std::int32_t BookGroupID = 10000;
constexpr std::int32_t RubricGroupID = 10110;

// Looks a name up by position, so each list passed in must keep the order of its enum's values,
// starting at 0. With the five names of SelectTypeName, 4 gives "DeleteOther" and 5 gives "?".
QString nameOf(int Value, std::initializer_list<const char *> Names)
{
    // An initializer_list does no range check of its own, so both ends are tested before the
    // pointer access below.
    if (Value < 0 || Value >= int(Names.size()))
        return QStringLiteral("?");
    return QString::fromLatin1(Names.begin()[Value]);
}

QString yesNo(bool Value)
{
    return Value ? QStringLiteral("ja") : QStringLiteral("nein");
}

} // namespace

// A status value inserted in the middle of the enum needs its name at the same place here, or
// later values are shown under a wrong name.
QString ItmStatusName(int Value)
{
    return nameOf(Value,
        { "Unknown", "Unsupported", "RenamedLocal", "RenamedOther", "ChangedLocal", "ChangedOther",
            "DeletedLocal", "DeletedOther", "DeletedBoth", "OnlyLocal", "OnlyOther", "Identical",
            "Conflict", "Ignored" });
}

QString CldStatusName(int Value)
{
    return nameOf(Value, { "Empty", "Unknown", "ChangesLocal", "ChangesOther", "Mixed", "None" });
}

QString SelectTypeName(int Value)
{
    return nameOf(Value, { "None", "ToLocal", "ToOther", "DeleteLocal", "DeleteOther" });
}

// Weighs three things: the row's own item status, the status of its children (FCldStatus) and
// whether the item was moved. In most modes a move keeps the row's element shown: an Identical row
// with FItemMove at syncOnLocal is not hidden by svHideOnEqual.
bool TSyncTreeData::IsHiddenBy(TSyncVisibility Value) const
{
    const bool notMoved = FItemMove == syncOnNone;
    const bool identical = FItmStatus == syncItmStat_Identical;
    switch (Value) {
    case svHide:
        return true;
    case svHideOnCompleateEqual:
        return identical && FCldStatus == syncCldStat_None && notMoved;
    case svHideOnEqualOrEmpty:
        return identical && FCldStatus == syncCldStat_Empty && notMoved;
    case svHideOnEqual:
        return identical && notMoved;
    case svHideOnEmpty:
        return FCldStatus == syncCldStat_Empty && notMoved;
    case svHideOnCompleateEqualOrEmpty:
        // The move only protects the equal half of this rule; an empty child status hides even a
        // moved row, unlike svHideOnEmpty.
        return (identical && FCldStatus == syncCldStat_None && notMoved)
            || FCldStatus == syncCldStat_Empty;
    case svHideOnChildsEqual:
        return FCldStatus == syncCldStat_None && notMoved;
    case svHideOnChildsEqualOrEmpty:
        return false;
    case svHideOrConflict:
        // Hides for every item status but a conflict, whether the item was moved or not.
        return FItmStatus != syncItmStat_Conflict;
    case svHideOnNotNewAndNoChildChanges:
        return FItmStatus != syncItmStat_OnlyLocal && FItmStatus != syncItmStat_OnlyOther
            && !HasDifferences() && notMoved;
    case svShow:
    default:
        return false;
    }
}

// An unsupported row has its button hidden whatever visibility its data type asks for.
bool TSyncTreeData::IsButtonHidden() const
{
    return !IsSupported() || IsHiddenBy(FDataInfo->ButtonVisibility());
}

bool TSyncTreeData::IsStatusHidden() const
{
    return IsHiddenBy(FDataInfo->StatusVisibility());
}

bool TSyncTreeData::LoggingVisible() const
{
    switch (FDataInfo->LoggingVisibility()) {
    case lvNever:
        return false;
    case lvShowAll:
        // DetailView() is the effective class-wide value. A change the window has only set as
        // pending does not show here until a status pass with redirect has taken it over.
        return DetailView();
    default:
        return true;
    }
}

bool TSyncTreeData::LoadingVisible() const
{
    switch (FDataInfo->LoadingVisibility()) {
    case lvNever:
        return false;
    case lvShowAll:
        return DetailView();
    default:
        return true;
    }
}

// Decides in a fixed order: deletions with nothing left to act on hide the row, then conflicts,
// deletions and failures force it to show, and only then does the data type's own visibility rule
// count.
bool TSyncTreeData::IsRowVisible() const
{
    // Done before the first return, so that the loading node follows the detail view even when the
    // row itself ends up hidden. This makes the call more than a query, although it is const.
    if (FLoadingNode)
        FLoadingNode->SetVisible(LoadingVisible());
    // A deleted item whose counterpart is gone too leaves nothing to synchronise. DeletedLocal
    // without an other item is hidden even if FIsFailed is set, because this test comes before the
    // one for failures.
    if ((FItmStatus == syncItmStat_DeletedLocal && !FItemOther)
        || (FItmStatus == syncItmStat_DeletedOther && !FItemLocal)
        || FItmStatus == syncItmStat_DeletedBoth)
        return false;
    // These states need the user's attention and therefore override the data type's rule: with
    // FCountKonflicte at 1, even a showNot row is visible.
    if (FItmStatus == syncItmStat_Conflict || FCountKonflicte > 0
        || FItmStatus == syncItmStat_DeletedLocal || FItmStatus == syncItmStat_DeletedOther
        || FCountDeletedLocal > 0 || FCountDeletedOther > 0 || FCountDeletedBoth > 0 || FIsFailed
        || FCountFailed > 0)
        return true;
    const bool detail = DetailView();
    // Reads the node's count as it stands now, so the child nodes must already have their
    // visibility set for the answer to be current. A row without a node counts as having no
    // visible child.
    const bool visibleChild = FTreeNode && FTreeNode->VisibleCount() > 0;
    switch (FDataInfo->Visibility()) {
    case showAlways:
        return true;
    case showAllOrSelectable:
        return FSelectable || detail;
    case showAll:
        return detail;
    case showNot:
        return false;
    case showAllNotEmpty:
        return (detail && FCldStatus != syncCldStat_Empty) || FSelectable;
    case showHasVisibleChild:
        return FSelectable || visibleChild;
    // A row that can't be selected is judged by its children: empty ones show it in the detail
    // view only, a status other than Empty and None always shows it, and None needs both the
    // detail view and a visible child.
    case showChildState:
        if (FSelectable)
            return true;
        if (FCldStatus == syncCldStat_Empty)
            return detail;
        if (FCldStatus != syncCldStat_None)
            return true;
        return detail && visibleChild;
    default:
        return true;
    }
}

// Carries the row's current state over to its tree node. It calculates from the status fields and
// doesn't update them, so it has to run after they have changed.
void TSyncTreeData::RefreshNode()
{
    if (!FTreeNode)
        return;
    FTreeNode->SetVisible(IsRowVisible());
    FTreeNode->SetEnabled(IsSupported());
    // Book rows are judged by IsUseable(), the others by their own read-only state; false leaves
    // the parents' state out of the question.
    const bool usable = FDataInfo->GroupID() == BookGroupID ? IsUseable() : !IsLocalReadOnly(false);
    FTreeNode->SetOverlayIndex(usable ? -1 : 36);
    // The order gives the priority: the row's own failure, then a failed count above zero, then a
    // deletion. A deleted row that failed itself gets 12, not 17.
    if (FTreeNode->Level() > 0) {
        int state = 1;
        if (FIsFailed)
            state = 12;
        else if (FCountFailed > 0)
            state = 13;
        else if (FItmStatus == syncItmStat_DeletedLocal || FItmStatus == syncItmStat_DeletedOther)
            state = 17;
        FTreeNode->SetStateIndex(state);
    }
    FTreeNode->SetText(2, StatusText());
}

QString TSyncTreeData::otherOnlyText() const
{
    const TSyncStorage *other = OtherStorage();
    // A missing other storage is treated as syncLocal, which has no case here and so ends in the
    // general "external" text instead of a null access.
    switch (other ? other->StorageType() : syncLocal) {
    case syncCloud:
        return SyncText(sStateOnlyInDropbox);
    case syncUSBApple:
    case syncUSBDroid:
    case syncNetwork:
        return SyncText(sStateOnlyOnDevice);
    case syncBackup:
    case syncFile:
        return SyncText(sStateOnlyInFile);
    default:
        return SyncText(sStateOnlyExternal);
    }
}

// Earlier tests win over later ones: missing support, then a closed report or minutes, then an
// empty row, and only after these the item status.
QString TSyncTreeData::StatusText() const
{
    if (!IsSupported()) {
        switch (FUnsupport) {
        case syncUnsupported_Readonly:
            return SyncText(sStateNotInFile);
        case syncUnsupported_Missing:
            return SyncText(sStateUnavailable);
        case syncUnsupported_Bound:
            return SyncText(sStateBound);
        // The column shows just a quotation mark for a row that is unsupported because of its
        // parent; hintStatusLine avoids this text and uses a full one.
        case syncUnsupported_Parent:
            return QStringLiteral("\"");
        case syncUnsupported_Server:
            return SyncText(sStateServerBound);
        case syncUnsupported_Error:
            return SyncText(sStateLoadError);
        case syncUnsupported_InUse:
            return SyncText(sStateInEdit);
        case syncUnsupported_File:
            return SyncText(sStateFileNotFound);
        case syncUnsupported_GuID:
            return SyncText(sStateDataCorrupt);
        default:
            return SyncText(sStateNotSupported);
        }
    }
    const std::int32_t type = FDataInfo->TypeID();
    // Asked before the item status, so a closed report reads as closed even when the two sides
    // differ.
    if ((type == ReportTypeID || type == MinutesTypeID) && IsLocalReadOnly(false))
        return SyncText(sStateClosed);
    if (!FSelectable && FCldStatus == syncCldStat_Empty)
        return SyncText(sStateEmpty);
    const bool moved = FItemMove != syncOnNone;
    const bool directory = FDataInfo->ActAsDirectory();
    switch (FItmStatus) {
    case syncItmStat_RenamedLocal:
    case syncItmStat_RenamedOther:
        // A rename alone has its own text; with further differences the text names both, in
        // separate wordings for directories and single records.
        if (!HasDifferences())
            return SyncText(sStateRenamed);
        return SyncText(directory ? sStateDifferencesRenamed : sStateDifferentRenamed);
    case syncItmStat_ChangedLocal:
    case syncItmStat_ChangedOther:
        return SyncText(sStateDifferent);
    case syncItmStat_DeletedLocal:
        return SyncText(sStateLocalDeleted);
    case syncItmStat_DeletedOther:
        return SyncText(sStateExternalDeleted);
    case syncItmStat_DeletedBoth:
        return SyncText(sStateDeleted);
    case syncItmStat_OnlyLocal:
        return SyncText(sStateOnlyLocal);
    case syncItmStat_OnlyOther:
        return otherOnlyText();
    // The record itself may be equal while HasDifferences() still reports something, so Identical
    // can read as different. A move is named first and hides that difference in this column.
    case syncItmStat_Identical:
        if (type == CapsProfileTypeID)
            return QString();
        if (moved)
            return SyncText(sStateMoved);
        return SyncText(HasDifferences() ? sStateDifferent : sStateIdentical);
    case syncItmStat_Conflict:
        return SyncText(sStateConflict);
    case syncItmStat_Ignored:
        return SyncText(sStateOnlyLocalIgnored);
    case syncItmStat_Unknown:
        // Only a selectable row gets here with an empty child status, since the others have
        // already returned above.
        if (FCldStatus == syncCldStat_Empty) {
            if (moved)
                return SyncText(sStateMoved);
            return directory || !FSelectable ? SyncText(sStateEmpty) : QString();
        }
        // Here differences come before a move, the reverse of the Identical case: a moved row of
        // unknown status with differences shows the differences.
        if (HasDifferences())
            return SyncText(directory ? sStateDifferences : sStateDifferent);
        if (moved)
            return SyncText(sStateMoved);
        // A directory without differences can be called identical; for a single record of unknown
        // status that would be a claim without basis, so its text stays empty.
        return directory ? SyncText(sStateIdentical) : QString();
    default:
        return QString();
    }
}

// The image depends on whether the node is expanded at this moment, so it must be refreshed after
// each expanding or collapsing. Types with a negative expanded icon are left alone.
void TSyncTreeData::RefreshIcon()
{
    if (FDataInfo->ExpandedIcon() >= 0 && FTreeNode)
        FTreeNode->SetImageIndex(
            FTreeNode->Expanded() ? FDataInfo->ExpandedIcon() : FDataInfo->DataTypeIcon());
}

// Rubric groups are named by their data type, so Item is ignored and may be null. For other rows a
// null Item gives an empty text or the "no name" text, depending on BlankName.
QString TSyncTreeData::GetItemText(const TSyncMetaItem *Item, bool BlankName) const
{
    if (FDataInfo->GroupID() == RubricGroupID)
        return FDataInfo->DisplayText();
    if (Item)
        return Item->GetText(BlankName);
    return BlankName ? QString() : SyncText(sNoName);
}

QString TSyncTreeData::DisplayText() const
{
    // A row that only the other side holds is named by that side's item: without a local item
    // GetItemText answers "<keine Bezeichnung>", which would hide the other item's name.
    QString text = FItemLocal ? GetItemText(FItemLocal, false) : QString();
    // Also reached when the local item exists but has an empty name, so the other side's name can
    // stand in for it.
    if (text.isEmpty())
        text = GetItemText(FItemOther, false);
    return text.isEmpty() ? SyncText(sNoName) : text;
}

QString TSyncTreeData::SortText() const
{
    // Sort number and text are taken from the same item, the local one if present; mixing the
    // sides could give a key that fits neither.
    const TSyncMetaItem *item = FItemLocal ? FItemLocal : FItemOther;
    if (!item)
        return QString();
    // The item's own text is passed as it is, without a copy for the call.
    if (const QString &own = item->OwnDisplayText(); !own.isEmpty())
        return FDataInfo->GetSortText(item->Sort(), own);
    return FDataInfo->GetSortText(item->Sort(), item->DisplayText());
}

// The dash stands both for a row that did not fail and for a failure without a message, so use
// IsFailed() to tell them apart.
QString TSyncTreeData::ErrorMsg() const
{
    return FIsFailed && !FFailedMsg.isEmpty() ? FFailedMsg : QStringLiteral("-");
}

// Gives the longer status sentence for the hint. A selectable row is described by its own item
// status, any other by what its children show; an empty result makes GetText leave the line out.
QString TSyncTreeData::hintStatusLine() const
{
    if (!IsSupported())
        return FTreeNode && FUnsupport != syncUnsupported_Parent ? StatusText()
                                                                 : SyncText(sStateNotSupported);
    if (FSelectable) {
        switch (FItmStatus) {
        case syncItmStat_Unknown:
            return SyncText(sInfoNoTimestamps);
        case syncItmStat_ChangedLocal:
            return SyncText(sInfoLocalChanged);
        case syncItmStat_ChangedOther:
            return SyncText(sInfoExternalChanged);
        case syncItmStat_DeletedLocal:
            return SyncText(sInfoLocalDeleted);
        case syncItmStat_DeletedOther:
            return SyncText(sInfoExternalDeleted);
        case syncItmStat_DeletedBoth:
            return SyncText(sInfoDeleted);
        case syncItmStat_OnlyLocal:
            return SyncText(sInfoOnlyLocal);
        case syncItmStat_OnlyOther:
            return SyncText(sInfoOnlyExternal);
        case syncItmStat_Identical:
            // The hint names the side of the move, while StatusText has one text for both.
            if (FItemMove == syncOnLocal)
                return SyncText(sInfoLocalMoved);
            if (FItemMove == syncOnOther)
                return SyncText(sInfoExternalMoved);
            return SyncText(sInfoIdentical);
        case syncItmStat_Conflict:
            return SyncText(sInfoConflict);
        // Renamed rows end up here on purpose of the flow: GetText adds a separate paragraph for
        // them.
        default:
            return QString();
        }
    }
    if (FCldStatus == syncCldStat_Unknown && NeedToLoadChilds())
        return SyncText(sInfoOnlyLocal);
    if (HasDifferences()) {
        if (FItmStatus == syncItmStat_OnlyLocal)
            return SyncText(sInfoOnlyLocal);
        if (FItmStatus == syncItmStat_OnlyOther)
            return SyncText(sInfoOnlyExternal);
        return SyncText(sInfoChildrenChanged);
    }
    return QString();
}

void TSyncTreeData::addDebugLines(QStringList &Lines) const
{
    const auto sideLines = [&](const TSyncMetaItem *item, const QString &side) {
        Lines << QStringLiteral("ID (%1): %2").arg(side).arg(item ? item->ID() : 0);
        // The sort text goes in with the last arg() call, so a percent sign with a digit in a
        // record's name is not taken for a placeholder.
        Lines << QStringLiteral("Sort (%1): %2 (%3)")
                     .arg(side)
                     .arg(item ? item->Sort() : 0)
                     .arg(item ? FDataInfo->GetSortText(item->Sort(), item->DisplayText())
                               : QString());
    };
    Lines << GuIDToText(FGuID);
    Lines << QStringLiteral("ItemStatus: ") + ItmStatusName(FItmStatus);
    Lines << QStringLiteral("TreeStatus: ") + CldStatusName(FCldStatus);
    Lines << QStringLiteral("Selection: ") + SelectTypeName(FSelection);
    sideLines(FItemLocal, QStringLiteral("lokal"));
    sideLines(FItemOther, QStringLiteral("extern"));
    // Appends the whole list; the base row returns an empty one and so adds no line.
    Lines << SortItemDebugLines();
    if (FItemMove == syncOnLocal)
        Lines << QStringLiteral("verschoben: local");
    else if (FItemMove == syncOnOther)
        Lines << QStringLiteral("verschoben: other");
    Lines << QStringLiteral("Selectable: ") + yesNo(FSelectable);
    Lines << QStringLiteral("Statusable: ") + yesNo(FStatusable);
    // The cast gives null for a missing local item as well as for one of another class, and the
    // line is then left out.
    if (const auto *file = dynamic_cast<const TSyncMetaFile *>(FItemLocal))
        Lines << QStringLiteral("File Found: ") + yesNo(file->FileFound());
    Lines << QStringLiteral("TypeID: %1").arg(FDataInfo->TypeID());
    Lines << QStringLiteral("(%1)").arg(FDataInfo->DataTypeName());
    Lines << QStringLiteral("Item-Count: %1 / %2")
                 .arg(FTreeNode ? FTreeNode->VisibleCount() : 0)
                 .arg(FTreeNode ? FTreeNode->Count() : 0);
    Lines << QStringLiteral("CanCheckToLocal: ") + yesNo(FCanCheckToLocal);
    Lines << QStringLiteral("CanCheckToOther: ") + yesNo(FCanCheckToOther);
}

// Collects the hint as a list in which an empty string becomes a blank line: "a", "" and "b" are
// joined to "a", two carriage returns and "b".
QString TSyncTreeData::GetText() const
{
    QStringList lines;
    lines << FDataInfo->DataTypeName();
    if (FDisplayStatus) {
        const QString status = hintStatusLine();
        if (!status.isEmpty())
            lines << status;
    }
    // A note on the row takes precedence over the general sentence about an unsupported parent;
    // the two never appear together.
    if (!FTreeNote.isEmpty())
        lines << QString() << FTreeNote;
    else if (FSelectable && FUnsupport == syncUnsupported_Parent)
        lines << QString() << SyncText(sInfoInsideUnsupported);

    const auto names = [&](QStringList &into) {
        bool blank = true;
        // For books with an item on the other side, the names are fetched with BlankName false
        // only if that storage supports project numbers. In all other cases it stays true, and a
        // missing item leaves its name line blank.
        if (FDataInfo->GroupID() == BookGroupID && FItemOther) {
            TSyncStorage *other = OtherStorage();
            blank = !(other && other->SupportsProjectnumbers());
        }
        into << QString() << SyncText(sInfoLocalName)
             << QStringLiteral("   ") + GetItemText(FItemLocal, blank) << QString()
             << SyncText(sInfoExternalName)
             << QStringLiteral("   ") + GetItemText(FItemOther, blank);
    };
    const bool renamed
        = FItmStatus == syncItmStat_RenamedLocal || FItmStatus == syncItmStat_RenamedOther;
    if (renamed) {
        lines << QString() << SyncText(sInfoRenamed);
        names(lines);
    }
    if (CurrentLogLevel() == syncLogDebug) {
        // A renamed row already has both names from the block above, so they are added here only
        // for the others.
        if (!renamed)
            names(lines);
        lines << QString();
        addDebugLines(lines);
    }
    // Trimming comes before the closed notice is appended, as that notice brings its own line
    // break.
    QString text = lines.join(QLatin1Char('\r')).trimmed();
    const std::int32_t type = FDataInfo->TypeID();
    if ((type == ReportTypeID || type == FormReportTypeID) && IsLocalReadOnly(false))
        text += QLatin1Char('\r') + SyncText(sInfoReportClosed);
    else if (type == MinutesTypeID && IsLocalReadOnly(false))
        text += QLatin1Char('\r') + SyncText(sInfoMinutesClosed);
    return text;
}

} // namespace synchronisation
