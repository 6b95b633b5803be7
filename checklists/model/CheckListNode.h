#pragma once

#include "checklists/model/ChecklistSchema.h"
#include "checklists/model/ListTypes.h"
#include "checklists/model/StruktureTree.h"

#include "platform/rtl/DateTime.h"

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QString>
#include <QUuid>
#include <QVariant>

#include <bitset>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

class QTextLayout;

namespace db {
class TDatabaseHandler;
class TDatabaseQuery;
class TDatabaseValues;
} // namespace db

namespace checklists {

class TBoolsHash;
class TListInfos;
class TListLayout;
class TListColumn;
class TListLayoutList;
class TOptionHash;
class TOptionList;
class TValueHash;
struct TScaleMeasurement;

// Item type of a checklist row (one byte; no other value is stored in a row).
enum TCheckItemType : uint8_t {
    citNone = 0, // no checklist row
    citLayout = 1, // a row layout record; never a tree row
    citCategory = 2, // category heading
    citEntry = 3, // entry with column values
    citImage = 4, // picture row (table Images)
    citNote = 5, // note at the end of the list
    citTextBlock = 6, // rich-text block
    citPageHeader = 100,
    citIntroText = 101,
    citTableHeader = 102,
    citPageFooter = 200,
    citClosureText = 201,
    citPageBreak = 202,
};

// A set of item types (values 0 to 207).
class TCheckItemTypes
{
public:
    TCheckItemTypes() = default;
    TCheckItemTypes(std::initializer_list<TCheckItemType> Types)
    {
        for (auto type : Types)
            FBits.set(type);
    }
    bool Contains(int Type) const { return Type >= 0 && Type < 208 && FBits.test(size_t(Type)); }
    void Include(TCheckItemType Type) { FBits.set(Type); }

private:
    std::bitset<208> FBits;
};

// Rows whose text is a rich text held in tree column 1.
bool IsRichTextItemType(TCheckItemType Type);
extern const TCheckItemTypes RichTextItemTypes;

// The current or stored data of a row.
struct TCheckListData
{
    int32_t HighlightBase = ColorNoneValue; // design row's colour in a linked fill
    int32_t HighlightBack = ColorNoneValue; // background in force
    int32_t HighlightText = 0; // contrast colour of HighlightBack
    QString Text;
    int32_t Sort = -1;
    TDataState ItemState = Normal;
    bool IsHidden = false;
    int64_t LayoutID = 0;
    int32_t Intent = 0;

    // Colours to none, text colour black, empty text, Sort -1, Normal, shown, no indentation;
    // LayoutID stays.
    void Clear();
    // Takes colours, indentation and text of Other; sort, state, hidden flag and layout stay.
    void Apply(const TCheckListData &Other);

    static constexpr int32_t ColorNoneValue = 0x1FFFFFFF;
};

// Font and default row height of the tree list on which rows are measured.
struct TRowCanvas
{
    QFont Font;
    int32_t DefaultRowHeight = 0;
    // Heights of the texts measured on the canvas by flags and width, then text: rows repeat
    // texts (empty cells, recurring options and sources).
    mutable QHash<std::pair<int, int>, QHash<QString, int32_t>> TextHeights;
};
// The application font and a row height of one text line with a small margin.
TRowCanvas DefaultRowCanvas();

// Lays a row's text out in lines of Width pixels with Layout's font: lines break between
// words, and a word longer than the line breaks inside it instead of being cut off. Answers
// the height of the lines. Measuring a row and painting it both lay their texts out here, so
// that the painted lines are the measured ones.
int32_t LayoutRowText(QTextLayout &Layout, int Width, Qt::Alignment Align);

// One line of a list page's tree: a category, an entry, a picture, a note, a rich-text block,
// a page header or footer, a table header or a page break. Holds the row's current and
// stored data, its option lists, texts, entries and check states by column GUID (owned), its
// layout (not owned) and the change flags that decide which parts a save writes. The list
// settings are not owned either. Rows live in a TTreeList, which owns them.
class TCheckListNode : public TTreeListNode
{
public:
    TCheckListNode();
    ~TCheckListNode() override;

    // A row of the row-layout editor's preview: sample content for every column, never stored.
    static std::unique_ptr<TCheckListNode> CreatePreview();

    // Whether the row must be saved.
    virtual bool GetIsChanged() const = 0;
    bool IsChanged() const { return GetIsChanged(); }
    // Flags false, hashes empty, IDs 0, no GUID, citNone, stamps 0, both data cleared, tree
    // column 1 empty. Edit mode, header level, line height, layout and list settings stay.
    virtual void Clear();
    // Reads the current record of Query; DataQuery holds the Values records of the list.
    virtual void Load(
        db::TDatabaseQuery &Query, db::TDatabaseQuery *DataQuery, TListInfos *ListInfos)
        = 0;
    // Writes the flagged parts with the UTC time stamp Changed.
    virtual void Save(platform::rtl::TDateTime Changed) = 0;
    // A closure that puts back everything a save may change in this row (IDs, flags, stored
    // data, stamps, the items of the hashes), so that a save undone by a rolled-back
    // transaction can be tried again. Restoring replaces the four hashes with copies, so
    // pointers into them do not survive it.
    virtual std::function<void()> SavePoint();

    // Measure again at the next MeasureHeight.
    void Invalidate() { FInvalidateID = -1; }

    // Cell content by column value GUID.
    bool GetBool(const QUuid &ValueID) const;
    // The option list of the column; a missing one is added empty.
    TOptionList *GetList(const QUuid &ValueID, TListColumnType ColumnType);
    QVariant GetEdit(const QUuid &ValueID, TListColumnType ColumnType) const;
    QString GetText(const QUuid &ValueID, TListColumnType ColumnType) const;

    // Change tracking. A row without a record of its own counts as changed, except a design
    // row that a linked fill shows and has not written yet: only a real change of its flags,
    // texts or values marks it, and its place among its siblings stays the design's.
    void CheckSortChanged();
    void CheckItemChanged();
    void CheckDataChanged();
    bool SortOrParentChanged() const;
    // A design row of a linked fill that the fill has no record of its own for.
    bool IsUnwrittenDesignRow() const;

    // Setters; those that change what is shown make the row measure again.
    void SetText(const QString &Value);
    void SetNumber(const QString &Value);
    void SetHighlightBack(int32_t Value);
    void SetIntent(int32_t Value);
    void SetLayout(TListLayout *Value);
    void SetBottomBorder(bool Value);
    void SetState(TDataState Value);
    void SetSort(int32_t Value);
    void SetIsHidden(bool Value);
    void SetHeaderLevel(int32_t Level);
    void ApplyTreeEditValue(const QVariant &Value);
    void SetEditAndSave(bool Value) { FEditAndSave = Value; }

    // The row's layout, else the nearest parent row's; none when neither has one.
    TListLayout *Layout() const;
    // The layout in force here: the first entry or table header with a layout from this row
    // backwards in display order; else the list's default layout.
    TListLayout *FindItemLayout(const TListLayoutList *List) const;
    int CountChilds(TCheckItemType ItemType, bool IncludeSelf) const;
    int CountParent(TCheckItemType ItemType, bool IncludeSelf) const;
    TCheckListNode *GetParent(TCheckItemType ItemType, bool IncludeSelf) const;
    TCheckListNode *Skip(const TCheckItemTypes &SkipTypes) const;
    bool IsHiddenStukture() const;
    bool IsHiddenByParent() const;
    // -1 for a note, 0 at the top, the parent's design row ID in a linked fill, else the
    // parent's record ID.
    int64_t ParentID() const;
    // -3 for a page header, -2 for an introductory text, else the position among siblings.
    int32_t DefaultSort() const;

    // Measures the row's height for its layout (cached by the layout's InvalidateID). Never
    // raises.
    void MeasureHeight(const TScaleMeasurement &Scale);
    void MeasureHeight(const TScaleMeasurement &Scale, const TRowCanvas &Canvas);

    using TTreeListNode::Texts;
    TListInfos *ListInfos() const { return FListInfos; }
    TOptionHash &Lists() const { return *FLists; }
    TValueHash &Texts() const { return *FTexts; }
    TValueHash &Edits() const { return *FEdits; }
    TBoolsHash &Bools() const { return *FBools; }
    int32_t HeaderLevel() const { return FHeaderLevel; }
    int32_t LineHeight() const { return FLineHeight; }
    int64_t ThisItemID() const { return FThisID; }
    int64_t ListItemID() const { return FItemID; }
    const QString &ItemGuID() const { return FItemGuID; }
    TCheckItemType ItemType() const { return FItemType; }
    platform::rtl::TDateTime CreatedTime() const { return FCreated; }
    platform::rtl::TDateTime ChangedItemTime() const { return FChangedItem; }
    platform::rtl::TDateTime ChangedDataTime() const { return FChangedData; }
    platform::rtl::TDateTime ChangedSortTime() const { return FChangedSort; }
    bool EditAndSave() const { return FEditAndSave; }
    TListEditMode EditMode() const { return FEditMode; }
    bool IsPreview() const { return FIsPreview; }
    bool IsSortChanged() const { return FIsChangedSort; }
    bool IsItemChanged() const { return FIsChangedItem; }
    bool IsDataChanged() const { return FIsChangedData; }
    const TCheckListData &CurrentData() const { return FNow; }
    const TCheckListData &StoredData() const { return FOld; }
    const QString &Number() const { return FNumber; }
    bool BottomBorder() const { return FBottomBorder; }
    int64_t LayoutID() const { return FNow.LayoutID; }
    TDataState ItemState() const { return FNow.ItemState; }
    int32_t Sort() const { return FNow.Sort; }
    int32_t HighlightBack() const { return FNow.HighlightBack; }
    int32_t HighlightText() const { return FNow.HighlightText; }
    int32_t Intent() const { return FNow.Intent; }
    const QString &MainText() const { return FNow.Text; }
    bool IsHiddenItem() const { return FNow.IsHidden; }
    int64_t ParentIDOld() const { return FParentIDOld; }
    int32_t InvalidateID() const { return FInvalidateID; }
    // The own layout only (no parent's).
    TListLayout *OwnLayout() const { return FLayout; }

protected:
    // The parent when it is a checklist row.
    TCheckListNode *parentRow() const;
    // The text a save writes as Text: tree column 1 for rich-text rows, else the main text.
    QString itemText() const;
    // Redraw after a change of what is shown.
    void layoutChanged() { FInvalidateID = -1; }
    int64_t listFillID() const;
    // Set-up of a new row: list settings, stored state Deleted (a row never stored differs
    // from its current state), change stamps of now, item type and a new GUID; endInit puts
    // the row at its place and flags every part.
    void beginInit(TListInfos *ListInfos, TCheckItemType ItemType);
    void endInit();
    // Parts of a save shared by every kind of row: the sort part, the hidden flag (State),
    // the highlight colour, and the columns a new record gets (UniqueID, made when the row has
    // none, CopyState, ListID, FillID).
    void addSortPart(db::TDatabaseValues &Values, platform::rtl::TDateTime Changed) const;
    void addHiddenState(db::TDatabaseValues &Values) const;
    void addHighlight(db::TDatabaseValues &Values) const;
    void addNewRecordColumns(db::TDatabaseValues &Values);
    // The sort part was written.
    void takeOverSortPart(platform::rtl::TDateTime Changed);

    bool FIsPreview = false;
    int32_t FInvalidateID = -1;
    bool FBottomBorder = false;
    TListInfos *FListInfos = nullptr;
    std::unique_ptr<TOptionHash> FLists;
    std::unique_ptr<TBoolsHash> FBools;
    std::unique_ptr<TValueHash> FTexts;
    std::unique_ptr<TValueHash> FEdits;
    bool FEditAndSave = true;
    TListEditMode FEditMode = emNone;
    int32_t FHeaderLevel = 0;
    int32_t FLineHeight = 0;
    TListLayout *FLayout = nullptr;
    bool FIsChangedSort = false;
    bool FIsChangedItem = false;
    bool FIsChangedData = false;
    int64_t FItemID = 0;
    int64_t FThisID = 0;
    QString FItemGuID;
    TCheckItemType FItemType = citNone;
    platform::rtl::TDateTime FCreated = 0;
    platform::rtl::TDateTime FChangedItem = 0;
    platform::rtl::TDateTime FChangedData = 0;
    platform::rtl::TDateTime FChangedSort = 0;
    QString FNumber;
    TCheckListData FNow;
    TCheckListData FOld;
    int64_t FParentIDOld = 0;

private:
    // No record of the row exists yet (see the change tracking above).
    bool hasNoRecord() const;
    void measureOptions(TOptionList &List, const TListColumn &Column,
        const TScaleMeasurement &Scale, const TRowCanvas &Canvas, const QFontMetrics &Metrics);
    TOptionList *measuredList(const TListColumn &Column);
};

// The program's database; raises when it is not open.
db::TDatabaseHandler &rowDatabase();
// Text, or NULL for an empty text.
void addTextOrNull(db::TDatabaseValues &Values, const QString &Field, const QString &Text);

// Dates that rows write follow one rule in inserts and updates: a date of 0 or less is NULL.
void addRowDate(db::TDatabaseValues &Values, const QString &Field, platform::rtl::TDateTime Value);
// A date column of a row record: NULL gives Default, and so does a malformed value (logged;
// such values may come from a device).
platform::rtl::TDateTime readRowDate(
    const db::TDatabaseQuery &Query, int Position, platform::rtl::TDateTime Default);

// The item type of a tree node that is a checklist row; citNone for any other node.
TCheckItemType GetCheckItemType(const TTreeListNode *Node);

// The sample option lists of a preview row.
inline const QUuid PreviewRadioListID
    = QUuid(QStringLiteral("{A25522A4-4903-47B6-879D-BE369B013241}"));
inline const QUuid PreviewCheckListID
    = QUuid(QStringLiteral("{A2A4A00C-636C-45E5-ADD0-F7619FB2581C}"));

} // namespace checklists
