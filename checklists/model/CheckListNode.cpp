/*
 * Holds the logic shared by the rows of a checklist page: it keeps current data (FNow) beside
 * stored data (FOld), derives three change flags from their differences, supplies cell content,
 * walks the row hierarchy and measures row heights. Setters change FNow and then set a flag
 * directly or let a Check method compare it with FOld; subclasses supply Load and Save and can
 * build their records from the add helpers here. A new row goes through beginInit, is put in its
 * place in the tree, and then goes through endInit, which reads that place. Changes to what is
 * shown reset FInvalidateID, so that the next MeasureHeight computes the height again instead of
 * keeping the cached one.
 */
#include "checklists/model/CheckListNode.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseTypes.h"
#include "db/DatabaseValues.h"
#include "checklists/model/BoolsHash.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListColumn.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/OptionHash.h"
#include "checklists/model/ScaleMeasurement.h"
#include "checklists/model/ValueHash.h"
#include "checklists/model/ValueRecord.h"

#include "sync/utils/SyncUtiles.h"

#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"

#include <QGuiApplication>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>

namespace checklists {

namespace {

const QString PreviewMain
    = QStringLiteral("Lorem ipsum dolor sit amet, consetetur sadipscing elitr.");
const QString PreviewText = QStringLiteral("At vero eos et accusam et justo.");
const QString PreviewEdit = QStringLiteral("No sea takimata sanctus est.");

// The node before Node in display order (expanded or not); none before the first.
TTreeListNode *prevNode(const TTreeListNode *Node)
{
    if (TTreeListNode *prev = Node->GetPrevSibling()) {
        // The sibling's whole subtree is displayed between it and Node, so the walk goes down to
        // the last node of that subtree. With A holding A1 and A2, and A2 holding X, the node
        // before A's next sibling is X.
        while (prev->HasChildren())
            prev = prev->GetLastChild();
        return prev;
    }
    return Node->Parent();
}

bool isBuiltInLayout(const TListLayout *Layout, const TListInfos *ListInfos)
{
    // Without list settings no layout counts as built-in, so CheckItemChanged then treats a layout
    // without a key as unsaved.
    if (!ListInfos || !ListInfos->LayoutList())
        return false;
    const TListLayoutList *list = ListInfos->LayoutList();
    return Layout == list->HeaderLayout() || Layout == list->ExtrasLayout()
        || Layout == list->ImagesLayout();
}

// Measuring keeps rectangles far from the integer limits.
constexpr int MeasureBound = 1 << 24;

} // namespace

// itemText relies on this set to choose between tree column 1 and FNow.Text; a type added here
// changes where its text is read from for saving and comparing.
const TCheckItemTypes RichTextItemTypes
    = { citTextBlock, citPageHeader, citIntroText, citPageFooter, citClosureText };

bool IsRichTextItemType(TCheckItemType Type)
{
    return RichTextItemTypes.Contains(Type);
}

void TCheckListData::Clear()
{
    HighlightBase = ColorNoneValue;
    HighlightBack = ColorNoneValue;
    HighlightText = 0;
    Text.clear();
    Sort = -1;
    ItemState = Normal;
    IsHidden = false;
    Intent = 0;
}

void TCheckListData::Apply(const TCheckListData &Other)
{
    HighlightBase = Other.HighlightBase;
    HighlightBack = Other.HighlightBack;
    HighlightText = Other.HighlightText;
    Intent = Other.Intent;
    Text = Other.Text;
}

TRowCanvas DefaultRowCanvas()
{
    TRowCanvas canvas;
    canvas.Font = QGuiApplication::font();
    // With a font height of 16 pixels the default row is 20 pixels high. MeasureHeight takes this
    // value as the minimum height of a row.
    canvas.DefaultRowHeight = QFontMetrics(canvas.Font).height() + 4;
    return canvas;
}

db::TDatabaseHandler &rowDatabase()
{
    if (!ChecklistDatabase)
        throw platform::rtl::Exception(QStringLiteral("The checklist database is not open"));
    return *ChecklistDatabase;
}

void addTextOrNull(db::TDatabaseValues &Values, const QString &Field, const QString &Text)
{
    // A null and an empty QString both count as empty, so the column does not tell them apart; a
    // text of blanks is written as it stands.
    if (Text.isEmpty())
        Values.AddNull(Field);
    else
        Values.Add(Field, Text);
}

void addRowDate(db::TDatabaseValues &Values, const QString &Field, platform::rtl::TDateTime Value)
{
    if (Value > 0)
        Values.AddDateTime(Field, Value);
    else
        Values.AddNull(Field);
}

platform::rtl::TDateTime readRowDate(
    const db::TDatabaseQuery &Query, int Position, platform::rtl::TDateTime Default)
{
    try {
        return Query.FieldAsDateTime(Position, Default);
    } catch (const std::exception &e) {
        // Column 0 of the query is logged to identify the record, so queries read through this
        // function should have the record's ID there.
        logContentProblem(
            QStringLiteral("Column %1 of record %2 is no date-time (%3), read as empty")
                .arg(Position)
                .arg(Query.FieldAsString(0, QString()))
                .arg(QString::fromUtf8(e.what())));
        return Default;
    }
}

TCheckItemType GetCheckItemType(const TTreeListNode *Node)
{
    // The cast also turns a null Node into a null row, so callers may pass a missing parent and
    // get citNone.
    const auto *row = dynamic_cast<const TCheckListNode *>(Node);
    return row ? row->ItemType() : citNone;
}

// --- TCheckListNode ---

TCheckListNode::TCheckListNode()
    : FLists(std::make_unique<TOptionHash>())
    , FBools(std::make_unique<TBoolsHash>(this))
    , FTexts(std::make_unique<TValueHash>(this))
    , FEdits(std::make_unique<TValueHash>(this))
{
    // A virtual call from a constructor would not reach a subclass, and the qualified name makes
    // that plain. The four hashes must exist by now because Clear empties them.
    TCheckListNode::Clear();
}

// Defined here because the header only forward-declares the hash types, and unique_ptr needs the
// complete types to delete them.
TCheckListNode::~TCheckListNode() = default;

void TCheckListNode::Clear()
{
    FIsChangedSort = false;
    FIsChangedItem = false;
    FIsChangedData = false;
    FLists->Clear();
    FTexts->Clear();
    FEdits->Clear();
    FBools->Clear();
    FItemID = 0;
    FThisID = 0;
    FParentIDOld = 0;
    FItemGuID.clear();
    FItemType = citNone;
    FCreated = 0;
    FChangedItem = 0;
    FChangedData = 0;
    FChangedSort = 0;
    FOld.Clear();
    FNow.Clear();
    // Rich-text rows keep their text in this tree column, so clearing FNow alone would leave the
    // old text for itemText to find.
    SetValue(1, QString());
}

TCheckListNode *TCheckListNode::parentRow() const
{
    return dynamic_cast<TCheckListNode *>(Parent());
}

QString TCheckListNode::itemText() const
{
    return IsRichTextItemType(FItemType) ? Texts(1) : FNow.Text;
}

std::function<void()> TCheckListNode::SavePoint()
{
    struct State
    {
        bool sort, item, data;
        int64_t thisID, parentIDOld;
        QString guid;
        platform::rtl::TDateTime created, changedItem, changedData, changedSort;
        TCheckListData now, old;
        std::shared_ptr<TOptionHash> lists;
        std::shared_ptr<TValueHash> texts, edits;
        std::shared_ptr<TBoolsHash> bools;
    };
    // std::function needs a copyable closure, so the snapshot is shared between the closure's
    // copies. The values are assigned by position: a field added to State must be added at the
    // same place here and put back in the closure below.
    auto state = std::make_shared<State>(State { FIsChangedSort, FIsChangedItem, FIsChangedData,
        FThisID, FParentIDOld, FItemGuID, FCreated, FChangedItem, FChangedData, FChangedSort, FNow,
        FOld, FLists->Clone(), FTexts->Clone(), FEdits->Clone(), FBools->Clone() });
    // The closure holds a plain pointer to the row, so it must not be called after the row is
    // gone.
    return [this, state] {
        FIsChangedSort = state->sort;
        FIsChangedItem = state->item;
        FIsChangedData = state->data;
        FThisID = state->thisID;
        FParentIDOld = state->parentIDOld;
        FItemGuID = state->guid;
        FCreated = state->created;
        FChangedItem = state->changedItem;
        FChangedData = state->changedData;
        FChangedSort = state->changedSort;
        FNow = state->now;
        FOld = state->old;
        // The snapshot is cloned again instead of handed over, so that it stays unchanged and the
        // closure can be called more than once.
        FLists = state->lists->Clone();
        FTexts = state->texts->Clone();
        FEdits = state->edits->Clone();
        FBools = state->bools->Clone();
    };
}

// --- saving ---

int64_t TCheckListNode::listFillID() const
{
    return FListInfos ? FListInfos->FillID : 0;
}

void TCheckListNode::beginInit(TListInfos *ListInfos, TCheckItemType ItemType)
{
    // Clear resets the item type, the GUID and the stamps, so it has to run before they are set
    // below.
    Clear();
    FListInfos = ListInfos;
    // FNow is Normal after Clear, so this difference alone makes CheckItemChanged flag the new
    // row.
    FOld.ItemState = Deleted;
    // One trimmed UTC value serves for the four stamps, so a new row starts with creation and
    // change times that are exactly equal.
    const auto stamp = db::ToUtcTime(synchronisation::TrimMilliseconds(platform::rtl::Now()));
    FCreated = stamp;
    FChangedItem = stamp;
    FChangedData = stamp;
    FChangedSort = stamp;
    FItemType = ItemType;
    FItemGuID = synchronisation::GuIDToText(synchronisation::NewGuID());
}

void TCheckListNode::endInit()
{
    // The row must already stand in the tree: the header level comes from its level or its parent,
    // and the default sort from its position among its siblings.
    SetHeaderLevel(Level());
    FNow.Sort = DefaultSort();
    FIsChangedSort = true;
    FIsChangedItem = true;
    FIsChangedData = true;
}

void TCheckListNode::addSortPart(
    db::TDatabaseValues &Values, platform::rtl::TDateTime Changed) const
{
    addRowDate(Values, QStringLiteral("ChangedSort"), Changed);
    Values.Add(QStringLiteral("ParentID"), qlonglong(ParentID()));
    Values.Add(QStringLiteral("Sort"), FNow.Sort);
}

void TCheckListNode::addHiddenState(db::TDatabaseValues &Values) const
{
    // The flag alone decides: a row in state Deleted whose IsHidden is false gets NULL here, not
    // the value of Deleted.
    if (FNow.IsHidden)
        Values.Add(QStringLiteral("State"), int(Hidden));
    else
        Values.AddNull(QStringLiteral("State"));
}

void TCheckListNode::addHighlight(db::TDatabaseValues &Values) const
{
    if (FNow.HighlightBack == TCheckListData::ColorNoneValue)
        Values.AddNull(QStringLiteral("HighlightBackColor"));
    else
        Values.Add(QStringLiteral("HighlightBackColor"), FNow.HighlightBack);
}

void TCheckListNode::addNewRecordColumns(db::TDatabaseValues &Values)
{
    // A GUID of blanks counts as missing. A newly made one is also kept in FItemGuID, so that the
    // row and its record carry the same identity; this is why the method is not const.
    QString guid = FItemGuID.trimmed();
    if (guid.isEmpty()) {
        guid = synchronisation::GuIDToText(synchronisation::NewGuID());
        FItemGuID = guid;
    }
    Values.Add(QStringLiteral("UniqueID"), guid);
    // Without list settings the record falls back to csItem and to list and fill ID 0.
    Values.Add(QStringLiteral("CopyState"), int(FListInfos ? FListInfos->CopyState : csItem));
    Values.Add(QStringLiteral("ListID"), qlonglong(FListInfos ? FListInfos->ListID : 0));
    Values.Add(QStringLiteral("FillID"), qlonglong(listFillID()));
}

void TCheckListNode::takeOverSortPart(platform::rtl::TDateTime Changed)
{
    // Taking over parent and sort together makes SortOrParentChanged answer false until the row
    // moves again. Call this after the write succeeded and with the stamp given to addSortPart, or
    // the row and its record disagree.
    FParentIDOld = ParentID();
    FOld.Sort = FNow.Sort;
    FChangedSort = Changed;
    FIsChangedSort = false;
}

// --- cell content ---

bool TCheckListNode::GetBool(const QUuid &ValueID) const
{
    return !FIsPreview && FBools->GetValue(ValueID);
}

TOptionList *TCheckListNode::GetList(const QUuid &ValueID, TListColumnType ColumnType)
{
    // The preview has two sample lists: radio columns get one, and the other list columns share
    // the check list sample. The column's own GUID is ignored here.
    if (FIsPreview)
        return FLists->GetValue(
            ColumnType == lctRadioList ? PreviewRadioListID : PreviewCheckListID);
    return FLists->GetValue(ValueID);
}

QVariant TCheckListNode::GetEdit(const QUuid &ValueID, TListColumnType ColumnType) const
{
    if (FIsPreview) {
        switch (ColumnType) {
        case lctNumbers:
            return 1;
        case lctMain:
            return PreviewMain;
        case lctText:
            return PreviewText;
        case lctEdit:
            return PreviewEdit;
        case lctDate:
        case lctTime:
            return db::VarFromDateTime(platform::rtl::Now());
        default:
            return QStringLiteral("...");
        }
    }
    // The number and the main text are fields of the row and need no GUID; text columns read
    // FTexts, and the remaining types, dates included, read FEdits.
    switch (ColumnType) {
    case lctNumbers:
        return FNumber;
    case lctMain:
        return FNow.Text;
    case lctText:
        return FTexts->GetValue(ValueID);
    default:
        return FEdits->GetValue(ValueID);
    }
}

QString TCheckListNode::GetText(const QUuid &ValueID, TListColumnType ColumnType) const
{
    if (FIsPreview) {
        // Date and time are formatted here because GetEdit answers a date-time for them; the other
        // types can use its sample text directly.
        const auto fs = platform::rtl::TFormatSettings::German();
        switch (ColumnType) {
        case lctNumbers:
            return QStringLiteral("1");
        case lctDate:
            return platform::rtl::DateToStr(platform::rtl::Date(), fs);
        case lctTime:
            return platform::rtl::TimeToStr(platform::rtl::Time(), fs);
        default:
            return GetEdit(ValueID, ColumnType).toString();
        }
    }
    // A value that cannot be turned into text shows as an empty cell. Exceptions of other classes
    // pass on to the caller.
    try {
        return db::VarToStr(GetEdit(ValueID, ColumnType));
    } catch (const platform::rtl::Exception &) {
        return QString();
    }
}

// --- change tracking ---

bool TCheckListNode::IsUnwrittenDesignRow() const
{
    // FItemID is the design's record and FThisID the row's own. In a linked fill, FItemID 12 with
    // FThisID 0 is an unwritten design row; with FThisID 40 the row has its own record.
    return FThisID <= 0 && FItemID > 0 && FListInfos && ShowsDesignRows(FListInfos->CopyState);
}

bool TCheckListNode::hasNoRecord() const
{
    // A design row shown by a linked fill has its record in the design: only a real change
    // gives the fill a copy of its own.
    return FThisID <= 0 && !IsUnwrittenDesignRow();
}

void TCheckListNode::CheckSortChanged()
{
    // A linked fill cannot move its design's rows: numbering them again on the fill's page
    // (where the notes heading stands among them) changes nothing of the fill's own.
    if (IsUnwrittenDesignRow()) {
        FIsChangedSort = false;
        return;
    }
    // A row without a record is flagged even if its sort equals the stored one, because its place
    // has not been written yet.
    FIsChangedSort = FThisID <= 0 || SortOrParentChanged();
}

bool TCheckListNode::SortOrParentChanged() const
{
    return FNow.Sort != FOld.Sort || ParentID() != FParentIDOld;
}

void TCheckListNode::CheckItemChanged()
{
    // Entries compare their values in full mode, while other rows ask the hashes with onlyNull
    // set; CheckDataChanged follows the same rule.
    const bool onlyNull = FItemType != citEntry;
    // The checks run from plain fields to the hashes and stop at the first difference. The flag is
    // computed from scratch, so it also falls back to false when an edit has been undone.
    bool changed = hasNoRecord() || FNow.IsHidden != FOld.IsHidden;
    // A layout of the list that has no record yet; the built-in ones never get one.
    if (!changed && FLayout && FLayout->HashKey() <= 0 && !isBuiltInLayout(FLayout, FListInfos))
        changed = true;
    if (!changed)
        changed = FNow.ItemState != FOld.ItemState || FNow.LayoutID != FOld.LayoutID
            || FNow.Intent != FOld.Intent;
    if (!changed)
        changed = FTexts->HasChanged(onlyNull) || FLists->HasChanged(onlyNull);
    // For rich-text rows this compares tree column 1, so FOld.Text has to hold what itemText gave
    // at the last save, or the row stays flagged.
    if (!changed)
        changed = itemText() != FOld.Text;
    FIsChangedItem = changed;
}

void TCheckListNode::CheckDataChanged()
{
    // A picture's text belongs to the data part, not the item part, and its hashes are not
    // consulted. SetText makes the same split, so both must change together.
    if (FItemType == citImage) {
        FIsChangedData
            = hasNoRecord() || FNow.HighlightBack != FOld.HighlightBack || FNow.Text != FOld.Text;
        return;
    }
    const bool onlyNull = FItemType != citEntry;
    FIsChangedData = hasNoRecord() || FNow.HighlightBack != FOld.HighlightBack
        || FEdits->HasChanged(onlyNull) || FBools->HasChanged(onlyNull);
}

// --- setters ---

void TCheckListNode::SetText(const QString &Value)
{
    if (Value == FNow.Text)
        return;
    // In this edit mode tree column 1 shows the main text too and has to follow it.
    if (FEditMode == emText)
        SetValue(1, Value);
    FNow.Text = Value;
    if (FItemType == citImage) {
        if (FNow.Text != FOld.Text)
            FIsChangedData = true;
        else
            CheckDataChanged();
    } else {
        // A text that differs settles the flag at once. A text back at its stored value needs the
        // full check, since something else may still differ: after A, B and A again with a changed
        // indentation, the flag must stay true.
        if (FNow.Text != FOld.Text)
            FIsChangedItem = true;
        else
            CheckItemChanged();
    }
    layoutChanged();
}

void TCheckListNode::SetNumber(const QString &Value)
{
    // The number is not part of the stored data, so no change flag is touched; the copy in tree
    // column 0 follows the field.
    FNumber = Value;
    SetValue(0, Value);
}

void TCheckListNode::SetHighlightBack(int32_t Value)
{
    if (Value == FNow.HighlightBack)
        return;
    // Removing a colour uncovers the design row's colour: with HighlightBase 255, setting none
    // gives 255, and without a base it stays none. The text colour is worked out after that, from
    // the colour really in force.
    FNow.HighlightBack = Value == TCheckListData::ColorNoneValue ? FNow.HighlightBase : Value;
    FNow.HighlightText = ContrastTextColor(FNow.HighlightBack);
    CheckDataChanged();
    layoutChanged();
}

void TCheckListNode::SetIntent(int32_t Value)
{
    if (Value == FNow.Intent)
        return;
    FNow.Intent = Value;
    CheckItemChanged();
    layoutChanged();
}

void TCheckListNode::SetLayout(TListLayout *Value)
{
    // A null layout is ignored, so this cannot take a layout away. Key and pointer are both
    // compared: two layouts without a record may share a key, and a layout that has received its
    // key since it was set here must have the new key taken over.
    if (!Value || (Value->HashKey() == FNow.LayoutID && FLayout == Value))
        return;
    FNow.LayoutID = Value->HashKey();
    FLayout = Value;
    CheckItemChanged();
    layoutChanged();
}

void TCheckListNode::SetBottomBorder(bool Value)
{
    if (Value == FBottomBorder)
        return;
    FBottomBorder = Value;
    layoutChanged();
}

void TCheckListNode::SetState(TDataState Value)
{
    if (Value == FNow.ItemState)
        return;
    FNow.ItemState = Value;
    if (Value == Deleted) {
        SetVisible(false);
        // A deleted row gives up its place; -1 lies outside the values DefaultSort fixes for
        // headers and introductions. Both flags are set without comparing, so the deletion is
        // saved in any case.
        FNow.Sort = -1;
        FIsChangedSort = true;
        FIsChangedItem = true;
    } else {
        // A row brought back stays invisible while its own IsHidden flag or that of a parent row
        // is set; the state value itself does not decide this. Its sort is taken afresh from its
        // position, as deletion had overwritten it.
        SetVisible(!IsHiddenStukture());
        FNow.Sort = DefaultSort();
        CheckSortChanged();
        CheckItemChanged();
    }
    layoutChanged();
}

void TCheckListNode::SetSort(int32_t Value)
{
    // A negative value asks for the natural place: SetSort(-1) gives a page header -3 and an entry
    // its index.
    FNow.Sort = Value < 0 ? DefaultSort() : Value;
    CheckSortChanged();
    layoutChanged();
}

void TCheckListNode::SetIsHidden(bool Value)
{
    if (Value == FNow.IsHidden)
        return;
    FNow.IsHidden = Value;
    // The hidden flag is stored with the item part, in column State.
    if (FNow.ItemState != Deleted)
        FNow.ItemState = Value ? Hidden : Normal;
    // This updates data and flags; the visibility of the row and its children in the tree is not
    // touched here.
    CheckItemChanged();
    layoutChanged();
}

void TCheckListNode::SetHeaderLevel(int32_t Level)
{
    if (FItemType == citCategory) {
        FHeaderLevel = Level;
        return;
    }
    // Rows other than categories ignore Level and copy the parent's value, so levels must be set
    // from the top down. An entry under a category of level 2 gets 2; a row without a parent row
    // gets 0.
    const TCheckListNode *parent = parentRow();
    FHeaderLevel = parent ? parent->FHeaderLevel : 0;
}

void TCheckListNode::ApplyTreeEditValue(const QVariant &) { }

// --- layout and hierarchy ---

TListLayout *TCheckListNode::Layout() const
{
    for (const TCheckListNode *row = this; row; row = row->parentRow()) {
        if (row->FLayout)
            return row->FLayout;
    }
    return nullptr;
}

TListLayout *TCheckListNode::FindItemLayout(const TListLayoutList *List) const
{
    for (const TTreeListNode *node = this; node; node = prevNode(node)) {
        const auto *row = dynamic_cast<const TCheckListNode *>(node);
        // Other kinds of row are passed over even when they have a layout of their own. Since
        // Layout also asks the parents, an entry without its own layout can answer with its
        // category's.
        if (row && (row->FItemType == citEntry || row->FItemType == citTableHeader)) {
            if (TListLayout *layout = row->Layout())
                return layout;
        }
    }
    return List ? List->DefaultLayout() : nullptr;
}

int TCheckListNode::CountChilds(TCheckItemType ItemType, bool IncludeSelf) const
{
    // The count covers the whole subtree, not just direct children. A category with two entries,
    // one of which holds a third, counts three; a child that is no checklist row is left out
    // together with what lies beneath it.
    int count = IncludeSelf && FItemType == ItemType ? 1 : 0;
    for (int i = 0; i < Count(); ++i) {
        if (const auto *child = dynamic_cast<const TCheckListNode *>(Items(i)))
            count += child->CountChilds(ItemType, true);
    }
    return count;
}

int TCheckListNode::CountParent(TCheckItemType ItemType, bool IncludeSelf) const
{
    int count = 0;
    // The walk ends at the first parent that is no checklist row. For a category inside another
    // category, asking for citCategory gives 2 with the row itself and 1 without.
    for (const TCheckListNode *row = IncludeSelf ? this : parentRow(); row;
         row = row->parentRow()) {
        if (row->FItemType == ItemType)
            ++count;
    }
    return count;
}

TCheckListNode *TCheckListNode::GetParent(TCheckItemType ItemType, bool IncludeSelf) const
{
    // A cleared row has the type citNone, so without this test such a row could be returned as a
    // match.
    if (ItemType == citNone)
        return nullptr;
    for (const TCheckListNode *row = IncludeSelf ? this : parentRow(); row;
         row = row->parentRow()) {
        if (row->FItemType == ItemType)
            return const_cast<TCheckListNode *>(row);
    }
    return nullptr;
}

TCheckListNode *TCheckListNode::Skip(const TCheckItemTypes &SkipTypes) const
{
    const TTreeListNode *node = this;
    // The search starts at the row itself, so a row whose type is not in the set is its own
    // answer. A node that is no checklist row counts as citNone: it ends the walk with null unless
    // the set includes citNone.
    while (node && SkipTypes.Contains(GetCheckItemType(node)))
        node = node->Parent();
    return const_cast<TCheckListNode *>(dynamic_cast<const TCheckListNode *>(node));
}

bool TCheckListNode::IsHiddenStukture() const
{
    // This and IsHiddenByParent call each other up the chain, so one hidden row hides everything
    // beneath it without changing the flags of those rows.
    return FNow.IsHidden || IsHiddenByParent();
}

bool TCheckListNode::IsHiddenByParent() const
{
    const TCheckListNode *parent = parentRow();
    return parent && parent->IsHiddenStukture();
}

int64_t TCheckListNode::ParentID() const
{
    // Tested before the parent is looked at, so moving a note in the tree does not count as a
    // change of parent.
    if (FItemType == citNote)
        return -1;
    const TCheckListNode *parent = parentRow();
    if (!parent)
        return 0;
    // In a linked fill rows hang under their design rows; a fill's own note has none, so its
    // pictures hang under the note's own row.
    if (FListInfos && ShowsDesignRows(FListInfos->CopyState) && parent->FItemID > 0)
        return parent->FItemID;
    // This is 0 until the parent has its own record, the same value as for the top of the list.
    // Parents therefore have to be saved before their children.
    return parent->FThisID;
}

int32_t TCheckListNode::DefaultSort() const
{
    // The fixed negative values put the header before the introduction and both before the rows
    // numbered by position: -3, -2, then the index.
    if (FItemType == citPageHeader)
        return -3;
    if (FItemType == citIntroText)
        return -2;
    return Index();
}

// --- measuring ---

void TCheckListNode::MeasureHeight(const TScaleMeasurement &Scale)
{
    // A fresh canvas starts without remembered heights. When many rows are measured, passing one
    // shared canvas lets them reuse the heights of repeated texts.
    MeasureHeight(Scale, DefaultRowCanvas());
}

int32_t LayoutRowText(QTextLayout &Layout, int Width, Qt::Alignment Align)
{
    // Line ends of the text are line separators to the layout.
    QString text = Layout.text();
    // The pair has to be replaced first. Otherwise its two characters would each become a
    // separator, and a text of two lines would be measured with an empty third line between them.
    text.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    if (text != Layout.text())
        Layout.setText(text);
    // Callers pass word-wrap and vertical flags in the same value; the mask keeps just the
    // horizontal part that QTextOption needs here.
    QTextOption option(Align & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    Layout.setTextOption(option);
    const qreal leading = QFontMetricsF(Layout.font()).leading();
    qreal y = 0;
    Layout.beginLayout();
    for (QTextLine line = Layout.createLine(); line.isValid(); line = Layout.createLine()) {
        line.setLineWidth(std::max(Width, 0));
        // Leading goes between lines, not above the first: three lines of 15 with a leading of 2
        // give 15 + 2 + 15 + 2 + 15 = 49.
        if (y > 0)
            y += leading;
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    Layout.endLayout();
    // Rounded up so that a fraction of a pixel is not cut off: 30.2 becomes 31.
    return int32_t(std::ceil(y));
}

namespace {

// The height of the text laid out in Bounds with the flags, as the canvas measured it before.
// A text's height does not depend on where its rectangle starts: the key is flags, width and
// text.
int32_t measuredTextHeight(const TRowCanvas &Canvas, const QFontMetrics &, const QRect &Bounds,
    int Flags, const QString &Text)
{
    const int width = std::max(Bounds.width(), 0);
    // The font is not part of the key, so a canvas whose Font changes needs its TextHeights
    // emptied. The limit on entries applies to each pair of flags and width, not to the whole
    // memo.
    QHash<QString, int32_t> &heights = Canvas.TextHeights[{ Flags, width }];
    const auto known = heights.constFind(Text);
    if (known != heights.cend())
        return *known;
    // A long-lived page measures many texts; keep the memo small.
    if (heights.size() >= 4096)
        heights.clear();
    QTextLayout layout(Text, Canvas.Font);
    const int32_t height = LayoutRowText(layout, width, Qt::Alignment(Flags));
    heights.insert(Text, height);
    return height;
}

} // namespace

TOptionList *TCheckListNode::measuredList(const TListColumn &Column)
{
    return GetList(Column.ValueID(), Column.ColumnType());
}

void TCheckListNode::measureOptions(TOptionList &List, const TListColumn &Column,
    const TScaleMeasurement &Scale, const TRowCanvas &Canvas, const QFontMetrics &Metrics)
{
    List.SetHeight(0);
    List.SetOffset(0);
    int32_t sum = 0;
    for (const auto &option : List) {
        // A removed option takes neither height nor gap, so the ones after it close up.
        if (option->EditState() == eaRemove) {
            option->SetHeight(0);
            continue;
        }
        QRect bounds(
            0, 0, Column.SizeForPixel(), std::min(Scale.ClientBounds.height(), MeasureBound));
        option->ToTextRect(bounds, Scale, true);
        const int32_t text = measuredTextHeight(
            Canvas, Metrics, bounds, Qt::TextWordWrap | Qt::AlignHCenter, option->Value());
        // The row of an option is at least as high as its check mark. With CheckSize 16 and
        // Scale02 2, a text of 30 gives 32 and a text of 10 gives 16; together with a gap after
        // each, the sum is 52.
        option->SetHeight(std::max(Scale.CheckSize, text + Scale.Scale02));
        sum += option->Height() + Scale.Scale02;
    }
    FLineHeight = std::max(FLineHeight, sum);
    List.SetHeight(sum);
}

void TCheckListNode::MeasureHeight(const TScaleMeasurement &Scale, const TRowCanvas &Canvas)
{
    TListLayout *layout = Layout();
    // Without a layout the line height stays as it was. An unchanged InvalidateID means the height
    // still holds; layoutChanged and Invalidate set the row's copy to -1 to break that match.
    if (!layout || layout->InvalidateID() == FInvalidateID)
        return;
    try {
        const QFontMetrics metrics(Canvas.Font);
        // Starts from the default height and is raised by the columns below, so even a row of
        // empty cells keeps a usable height.
        FLineHeight = Canvas.DefaultRowHeight;
        const QRect client(0, 0, MeasureBound, MeasureBound);
        // The indentation applies once, to the first visible main or text column in layout order.
        // With Intent 2 and IntentSize 10 that column loses 20 pixels of width, which can wrap its
        // text onto more lines.
        bool indentPending = FNow.Intent > 0;
        for (const auto &column : *layout) {
            if (column->SizeForPixel() <= 0)
                continue;
            QRect bounds = column->InnerBounds(Scale, client, true, this);
            QString text;
            if (FItemType == citTableHeader) {
                // In the table header the main column shows the row's own text when it has one;
                // otherwise columns show their titles.
                text = column->ColumnType() == lctMain && !FNow.Text.isEmpty() ? FNow.Text
                                                                               : column->Title();
            } else {
                switch (column->ColumnType()) {
                case lctNumbers:
                    text = FNumber;
                    break;
                case lctBoolsList:
                case lctCheckList:
                case lctRadioList:
                    measureOptions(*measuredList(*column), *column, Scale, Canvas, metrics);
                    // measureOptions has already raised FLineHeight for the stacked options, so
                    // there is no single text left to measure.
                    continue;
                case lctMain:
                case lctText:
                    text = GetText(column->ValueID(), column->ColumnType());
                    if (indentPending) {
                        indentPending = false;
                        bounds.setLeft(bounds.left() + Scale.IntentSize * FNow.Intent);
                    }
                    break;
                case lctBool:
                    // A single check box does not raise the height above what the other columns
                    // need.
                    continue;
                default:
                    text = GetText(column->ValueID(), column->ColumnType());
                    break;
                }
            }
            const int32_t measured = measuredTextHeight(
                Canvas, metrics, bounds, Qt::TextWordWrap | Qt::AlignVCenter, text);
            const int32_t height = column->OuterHeight(Scale, measured, this);
            FLineHeight = std::max(FLineHeight, height);
        }
        // Offsets need the final line height, which the last column may still raise, so they are
        // set in a second pass.
        for (const auto &column : *layout) {
            if (!column->IsListColumn())
                continue;
            TOptionList *list = measuredList(*column);
            // Centres the options in the row: a line height of 51 and a list height of 34 give
            // floor(8.5) = 8. The lower bound keeps a list higher than the row from starting above
            // it.
            int32_t y = std::max(0, int32_t(std::floor((FLineHeight - list->Height()) * 0.5)));
            list->SetOffset(y);
            for (const auto &option : *list) {
                if (option->EditState() == eaRemove) {
                    option->SetOffset(0);
                    continue;
                }
                option->SetOffset(y);
                // This step must match the one summed in measureOptions, or the options would not
                // fill the height reserved for them.
                y += option->Height() + Scale.Scale02;
            }
        }
        // Set after both passes, so that a row whose measuring broke off halfway is not taken for
        // finished.
        FInvalidateID = layout->InvalidateID();
    } catch (...) {
        // Measured again at the next call.
    }
}

} // namespace checklists
