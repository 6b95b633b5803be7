/*
 * Manages the columns of one row layout and moves them between memory, their Meta text and a row
 * of the table Checklists. Load fills the layout from a query row and hands the Meta text to
 * LoadMeta, which accepts a one-letter code, JSON with a column array, or an older JSON form; Save
 * writes only the array form. Edits stay pending in the columns until ApplyChanges or
 * RevertChanges settles them. While FIsUpdating is set, columns are added without sorting, and the
 * sort follows once at the end.
 */
#include "checklists/model/ListLayout.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListInfos.h"

#include "db/BaseUtils.h"
#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "checklists/texts/ProgramTexts.h"
#include "platform/rtl/Exception.h"
#include "sync/utils/SyncUtiles.h"

#include <QLoggingCategory>

#include <algorithm>
#include <limits>

namespace checklists {

namespace {

Q_LOGGING_CATEGORY(lcLayout, "zok.model.layout")

const QString ColumnsKey = QStringLiteral("Columns");

// Restarts at 0 after the largest value, since signed overflow is undefined. Such a counter tells
// that something changed, not how often.
int32_t nextCounter(int32_t value)
{
    return value == std::numeric_limits<int32_t>::max() ? 0 : value + 1;
}

// Group and WantReturns keep their defaults, 0 and true; a caller that needs others sets them
// afterwards.
TListColumnValues codeColumn(TListColumnType type, TListColumnSize unit, int32_t size,
    TAlignment align, const QString &title, int32_t index)
{
    TListColumnValues values;
    values.ColumnType = type;
    values.SizeUnit = unit;
    values.Size = size;
    values.Align = align;
    values.Title = title;
    values.Index = index;
    return values;
}

// A date-time column of the row query; a value that cannot be read (a malformed text written
// by a device) counts as empty.
platform::rtl::TDateTime readDate(
    db::TDatabaseQuery &Query, int Index, platform::rtl::TDateTime Default)
{
    try {
        return Query.FieldAsDateTime(Index, Default);
    } catch (const std::exception &e) {
        qCWarning(lcLayout) << "Layout row: unreadable date in column" << Index << "-" << e.what();
        return Default;
    }
}

// Dates of a layout row: an empty (0 or earlier) date is written as NULL, in inserts and
// updates alike.
void addDate(db::TDatabaseValues &Values, const QString &Field, platform::rtl::TDateTime Value)
{
    if (Value <= 0)
        Values.AddNull(Field);
    else
        Values.AddDateTime(Field, Value);
}

} // namespace

TListLayout::TListLayout(TListInfos *ListInfo, const QString &Meta, const QString &Name)
    : FListInfo(ListInfo)
{
    if (!Meta.isEmpty())
        LoadMeta(Meta);
    // Only the current name is set, so it counts as an edit against the empty stored name.
    if (!Name.isEmpty())
        FDisplayNameNow = Name;
}

TListLayout::~TListLayout() = default;

// The copy carries the row ID and the GUID as well, so saving it updates the same database row and
// does not insert a second one.
std::unique_ptr<TListLayout> TListLayout::Clone() const
{
    auto layout = std::make_unique<TListLayout>(FListInfo);
    layout->Apply(*this);
    return layout;
}

void TListLayout::Apply(const TListLayout &Other)
{
    // Clearing the columns below would otherwise destroy the source before it is copied.
    if (&Other == this)
        return;
    // Holds back the sort that addColumn would do for each cloned column; endUpdate sorts once.
    FIsUpdating = true;
    FIsImageRow = Other.FIsImageRow;
    FInvalidateID = Other.FInvalidateID;
    FListInfo = Other.FListInfo;
    FChanged = Other.FChanged;
    FCreated = Other.FCreated;
    FThisID = Other.FThisID;
    FItemID = Other.FItemID;
    FEditState = Other.FEditState;
    FItemState = Other.FItemState;
    FDisplayNameOld = Other.FDisplayNameOld;
    FDisplayNameNow = Other.FDisplayNameNow;
    FUniqueID = Other.FUniqueID;
    clearColumns();
    for (const auto &column : Other.FColumns)
        column->Clone(this);
    endUpdate();
    // Counted on from this layout's own value and not copied, so a holder of this object can tell
    // that its content was replaced.
    FUpdateID = nextCounter(FUpdateID);
}

void TListLayout::SortColumns()
{
    if (FIsUpdating)
        return;
    // A stable sort keeps columns with the same index in the order they were added.
    std::stable_sort(FColumns.begin(), FColumns.end(),
        [](const auto &left, const auto &right) { return left->Index() < right->Index(); });
}

void TListLayout::endUpdate()
{
    FIsUpdating = false;
    SortColumns();
}

void TListLayout::clearColumns()
{
    FColumns.clear();
}

void TListLayout::addColumn(TListColumn *Column)
{
    // Ownership of the raw pointer passes to the layout here.
    FColumns.emplace_back(Column);
    SortColumns();
}

// Frees the column, so a pointer to it is invalid afterwards. A column that belongs to another
// layout is ignored.
void TListLayout::deleteColumn(TListColumn *Column)
{
    auto it = std::find_if(FColumns.begin(), FColumns.end(),
        [Column](const auto &item) { return item.get() == Column; });
    if (it != FColumns.end())
        FColumns.erase(it);
}

// Columns marked for removal are counted too, as GetIndex also finds them; HasColumn is the one
// that leaves them out.
int TListLayout::GetCount(TListColumnType ColumnType) const
{
    return int(std::count_if(FColumns.begin(), FColumns.end(),
        [ColumnType](const auto &column) { return column->ColumnType() == ColumnType; }));
}

int TListLayout::GetIndex(TListColumnType ColumnType) const
{
    for (size_t i = 0; i < FColumns.size(); ++i) {
        if (FColumns[i]->ColumnType() == ColumnType)
            return int(i);
    }
    return -1;
}

bool TListLayout::HasColumn(TListColumnType ColumnType) const
{
    return std::any_of(FColumns.begin(), FColumns.end(), [ColumnType](const auto &column) {
        return column->ColumnType() == ColumnType && column->EditState() != eaRemove;
    });
}

TListColumn *TListLayout::GetMainColumn() const
{
    const int index = GetIndex(lctMain);
    return index < 0 ? nullptr : GetColumn(index);
}

TListColumn *TListLayout::GetNumsColumn() const
{
    const int index = GetIndex(lctNumbers);
    return index < 0 ? nullptr : GetColumn(index);
}

bool TListLayout::HasMainColumn() const
{
    // Looks at the first main column alone, as GetMainColumn finds it even when it is marked for
    // removal.
    const TListColumn *column = GetMainColumn();
    return column && column->EditState() != eaRemove;
}

bool TListLayout::HasNumsColumn() const
{
    const TListColumn *column = GetNumsColumn();
    return column && column->EditState() != eaRemove;
}

// Columns marked for removal still count. The empty GUID matches as soon as one column keeps its
// data in the row itself.
bool TListLayout::HasValueID(const QUuid &ValueID) const
{
    return std::any_of(FColumns.begin(), FColumns.end(),
        [&ValueID](const auto &column) { return column->ValueID() == ValueID; });
}

// The first match decides, which matters for the empty GUID that several columns share: in the
// built-in layout 'd' it answers lctNumbers. An unknown GUID reads as text.
TListColumnType TListLayout::GetType(const QUuid &ValueID) const
{
    for (const auto &column : FColumns) {
        if (column->ValueID() == ValueID)
            return column->ColumnType();
    }
    return lctText;
}

int TListLayout::VisibleColumnCountForPrint() const
{
    return int(std::count_if(FColumns.begin(), FColumns.end(),
        [](const auto &column) { return column->IsVisibleForPrint(); }));
}

int TListLayout::VisibleColumnCountForPixel() const
{
    return int(std::count_if(FColumns.begin(), FColumns.end(),
        [](const auto &column) { return column->IsVisibleForPixel(); }));
}

bool TListLayout::IsChanged() const
{
    if (FEditState == eaRemove)
        return true;
    for (const auto &column : FColumns) {
        if (column->IsChanged())
            return true;
    }
    // A layout without a row ID has never been saved, so it counts as changed even when nothing
    // was edited.
    if (FThisID > 0)
        return FDisplayNameNow != FDisplayNameOld;
    return true;
}

void TListLayout::RevertChanges()
{
    FDisplayNameNow = FDisplayNameOld;
    // Runs backwards because deleting a column shifts the ones after it. Columns marked for
    // removal come back, and those added since the last save go.
    for (int i = ColumnCount() - 1; i >= 0; --i) {
        TListColumn *column = GetColumn(i);
        if (column->EditState() == eaInsert)
            deleteColumn(column);
        else
            column->RevertChanges();
    }
    // The columns may have got their old indexes back, so the order has to be made anew.
    SortColumns();
}

void TListLayout::ApplyChanges()
{
    FDisplayNameOld = FDisplayNameNow;
    for (int i = ColumnCount() - 1; i >= 0; --i) {
        TListColumn *column = GetColumn(i);
        // The counterpart of RevertChanges: here the removed columns are freed for good, and new
        // ones become normal.
        if (column->EditState() == eaRemove)
            deleteColumn(column);
        else
            column->ApplyChanges();
    }
    SortColumns();
}

// Builds one of the built-in layouts. The columns are made as new ones, so the layout counts as
// changed, and RevertChanges would delete them. An unknown letter gives a layout without columns.
void TListLayout::loadCode(QChar Code)
{
    const QString remark = ProgramText(TextId::ColumnRemark);
    const QString number = QStringLiteral("Nr");
    QList<std::pair<QUuid, TListColumnValues>> columns;
    switch (Code.unicode()) {
    case 'd':
        // The two check-box columns have fixed GUIDs because rows keep their answers under them;
        // with other GUIDs existing answers would no longer be found. The remaining columns use
        // data of the row itself and carry the empty GUID.
        columns = {
            { QUuid(), codeColumn(lctNumbers, lcsMillimeter, 6, taCenter, number, 0) },
            { QUuid(),
                codeColumn(lctMain, lcsMillimeter, 60, taLeftJustify,
                    ProgramText(TextId::ColumnCriterion), 1) },
            { QUuid(QStringLiteral("{F25522A4-4903-47B6-879D-BE369B013241}")),
                codeColumn(
                    lctBool, lcsMillimeter, 15, taCenter, ProgramText(TextId::AnswerNo), 2) },
            { QUuid(QStringLiteral("{E2A4A00C-636C-45E5-ADD0-F7619FB2581C}")),
                codeColumn(
                    lctBool, lcsMillimeter, 15, taCenter, ProgramText(TextId::AnswerYes), 3) },
            { QUuid(), codeColumn(lctEdit, lcsAutomatic, 10, taLeftJustify, remark, 4) },
            { QUuid(),
                codeColumn(
                    lctText, lcsPercent, 20, taCenter, ProgramText(TextId::ColumnBasis), 5) },
        };
        break;
    case 'e':
        columns = {
            { QUuid(), codeColumn(lctNumbers, lcsMillimeter, 6, taCenter, number, 0) },
            { QUuid(), codeColumn(lctEdit, lcsAutomatic, 10, taLeftJustify, remark, 1) },
        };
        break;
    case 'h': {
        TListColumnValues title = codeColumn(
            lctMain, lcsAutomatic, 6, taLeftJustify, ProgramText(TextId::ColumnCategoryTitle), 0);
        // A category title stays on a single line.
        title.WantReturns = false;
        columns = { { QUuid(), title } };
        break;
    }
    case 'i':
        // TListColumn::ToOuterBounds reads this flag to place the cells of image rows.
        FIsImageRow = true;
        columns = {
            { QUuid(), codeColumn(lctNumbers, lcsMillimeter, 10, taCenter, number, 0) },
            { QUuid(),
                codeColumn(
                    lctMain, lcsMillimeter, 60, taCenter, ProgramText(TextId::ColumnImages), 1) },
            { QUuid(), codeColumn(lctEdit, lcsAutomatic, 10, taLeftJustify, remark, 2) },
        };
        break;
    default:
        break;
    }
    for (const auto &[valueId, values] : columns)
        TListColumn::Create(this, valueId, values, true);
}

// A single character is a built-in code and longer text is JSON; blank text leaves the present
// columns as they are.
void TListLayout::LoadMeta(const QString &Meta)
{
    // The old flag is kept because this method calls the JSON variant, and a caller may be in an
    // update too. Each level puts back what it found, so only the outermost one really sorts.
    const bool wasUpdating = FIsUpdating;
    FIsUpdating = true;
    try {
        const QString trimmed = Meta.trimmed();
        if (trimmed.size() == 1) {
            clearColumns();
            loadCode(Meta.at(0));
        } else if (!trimmed.isEmpty()) {
            clearColumns();
            LoadMeta(MetaJson::parse(trimmed));
        }
    } catch (...) {
        // Without this an exception would leave the flag set, and the layout would never sort its
        // columns again.
        FIsUpdating = wasUpdating;
        SortColumns();
        throw;
    }
    FIsUpdating = wasUpdating;
    SortColumns();
}

void TListLayout::LoadMeta(const MetaJson &JsOn)
{
    const bool wasUpdating = FIsUpdating;
    FIsUpdating = true;
    clearColumns();
    const MetaJson &columns = JsOn.value(ColumnsKey);
    if (columns.isArray()) {
        for (int i = 0; i < columns.count(); ++i) {
            // Layouts come from devices too: an element that cannot be read is left out, so
            // that the list still loads.
            try {
                const QJsonValue element = columns.at(i).toQJsonValue();
                TListColumnValues values;
                values.ColumnType = IntToListColumnType(db::JsonGetInt(element, "Type", 0));
                values.SizeUnit = IntToListColumnSize(db::JsonGetInt(element, "Unit", 0));
                values.Size = db::JsonGetInt(element, "Size", 10);
                values.Group = db::JsonGetInt(element, "Group", 0);
                values.Title = db::JsonGetString(element, "Title", QString());
                values.Align = IntToTextAlignment(db::JsonGetInt(element, "Align", 0));
                // The position in the array is the index. A skipped element leaves a gap, which
                // does no harm because sorting needs only the order.
                values.Index = i;
                const QUuid valueId = db::JsonGetGuid(element, "ValID");
                // Made as a stored column and not as a new one, so a layout read in this form
                // starts out unchanged.
                TListColumn::Create(this, valueId, values, false);
            } catch (const std::exception &e) {
                qCWarning(lcLayout)
                    << "Layout" << FUniqueID << "- column" << i << "skipped:" << e.what();
            }
        }
    } else if (JsOn.isObject()) {
        loadOlderForm(JsOn);
    }
    FIsUpdating = wasUpdating;
    SortColumns();
}

// Reads the form with one named object for each kind of column. The objects are first collected in
// display order (numbers, text, check boxes, note, base) and then turned into columns. These are
// marked as new, so the layout counts as changed and the next Save writes it in the array form.
void TListLayout::loadOlderForm(const MetaJson &JsOn)
{
    struct Member
    {
        const MetaJson *Object;
        TListColumnType Type;
        TAlignment Align;
        int32_t DefaultSize;
        QString DefaultTitle;
    };
    TListColumnType boolType = lctBool;
    TAlignment boolAlign = taCenter;
    // Here the check-box columns become left-aligned lists of options; ListColumnType 1 makes them
    // check lists and 2 radio lists, and another value leaves lctBoolsList.
    if (JsOn.value(QStringLiteral("BoolColumnType")).toInt64(0) == 1) {
        boolAlign = taLeftJustify;
        boolType = lctBoolsList;
        const int64_t listType = JsOn.value(QStringLiteral("ListColumnType")).toInt64(0);
        if (listType == 1)
            boolType = lctCheckList;
        else if (listType == 2)
            boolType = lctRadioList;
    }

    const QString remark = ProgramText(TextId::ColumnRemark);
    std::vector<Member> members;
    auto addMember = [&](const MetaJson &object, TListColumnType type, TAlignment align,
                         int32_t size, const QString &title) {
        if (object.isObject())
            members.push_back({ &object, type, align, size, title });
    };
    addMember(
        JsOn.value(QStringLiteral("NumsColumn")), lctNumbers, taCenter, 10, QStringLiteral("Nr"));
    addMember(JsOn.value(QStringLiteral("TextColumn")), lctMain, taLeftJustify, 60,
        ProgramText(TextId::ColumnCriterion));
    const MetaJson &boolColumns = JsOn.value(QStringLiteral("BoolColumns"));
    if (boolColumns.isArray()) {
        for (int i = 0; i < boolColumns.count(); ++i)
            addMember(boolColumns.at(i), boolType, boolAlign, 15, QStringLiteral("?"));
    }
    // The default of -1 makes a note column without a stored size automatic.
    addMember(JsOn.value(QStringLiteral("NoteColumn")), lctEdit, taLeftJustify, -1, remark);
    addMember(JsOn.value(QStringLiteral("BaseColumn")), lctText, taCenter, 20,
        ProgramText(TextId::ColumnBasis));

    int32_t index = 0;
    for (const Member &member : members) {
        try {
            const QJsonValue object = member.Object->toQJsonValue();
            TListColumnValues values;
            values.ColumnType = member.Type;
            values.Size = db::JsonGetInt(object, "Size", member.DefaultSize);
            // Size 0 means that the layout does not show this column, so it is dropped and uses up
            // no index.
            if (values.Size == 0)
                continue;
            // A negative size stands for automatic. The size kept beside it is at least 10: the
            // note column's default of -1 gives 10, the base column's 20 stays 20.
            if (values.Size < 0) {
                values.SizeUnit = lcsAutomatic;
                values.Size = std::max(member.DefaultSize, 10);
            } else {
                // These unit numbers belong to the older form and are mapped by hand;
                // IntToListColumnSize is used only for the array form. A missing unit means
                // percent.
                const int32_t unit = db::JsonGetInt(object, "Unit", 0);
                values.SizeUnit
                    = unit == 0 ? lcsPercent : (unit == 1 ? lcsMillimeter : lcsAutomatic);
            }
            values.Index = index;
            values.Align = member.Align;
            values.Title = db::JsonGetString(object, "Name", member.DefaultTitle);
            values.Group = db::JsonGetInt(object, "Group", 0);
            // Plain check-box columns need a key of their own for their answers. The new GUID
            // lasts only once Save has written it; loading the old text again creates another.
            const QUuid valueId = member.Type == lctBool ? synchronisation::NewGuID() : QUuid();
            TListColumn::Create(this, valueId, values, true);
            ++index;
        } catch (const std::exception &e) {
            qCWarning(lcLayout) << "Layout" << FUniqueID << "- older column skipped:" << e.what();
        }
    }
}

void TListLayout::SaveMeta(MetaJson &JsOn) const
{
    MetaJson columns = MetaJson::array();
    // The index is not written, because LoadMeta takes it from the array position; the columns
    // must therefore be in sorted order here. The keys have to match those read by LoadMeta.
    for (const auto &column : FColumns) {
        if (column->EditState() == eaRemove)
            continue;
        MetaJson item = MetaJson::object();
        item.insert(QStringLiteral("ValID"), synchronisation::GuIDToText(column->ValueID()));
        item.insert(QStringLiteral("Type"), ListColumnTypeToInt(column->ColumnType()));
        item.insert(QStringLiteral("Unit"), ListColumnSizeToInt(column->SizeUnit()));
        item.insert(QStringLiteral("Size"), column->Size());
        item.insert(QStringLiteral("Group"), column->Group());
        item.insert(QStringLiteral("Title"), column->Title());
        item.insert(QStringLiteral("Align"), TextAlignmentToInt(column->Align()));
        columns.append(item);
    }
    JsOn.insert(ColumnsKey, columns);
}

void TListLayout::SaveMeta(QString &Meta) const
{
    Meta = MetaText();
}

QString TListLayout::MetaText() const
{
    MetaJson root = MetaJson::object();
    // A layout without columns still writes an empty array, so LoadMeta does not take the text for
    // the older form.
    SaveMeta(root);
    return root.toText();
}

// The numbers are positions in the row query's field list, so a change to the order of that list
// has to be made here too.
void TListLayout::Load(db::TDatabaseQuery &Query)
{
    FUniqueID = Query.FieldAsString(1, QString());
    FThisID = Query.FieldAsInt64(0, 0);
    FItemID = Query.FieldAsInt64(6, 0);
    const int32_t state = Query.FieldAsInt32(14, 0);
    // A state number that is not known reads as Normal, so the layout stays visible.
    FItemState = state == Deleted ? Deleted : (state == Hidden ? Hidden : Normal);
    FCreated = readDate(Query, 15, 0);
    // The creation date is the fallback for a missing change date and has to be read before it.
    FChanged = readDate(Query, 16, FCreated);
    FDisplayNameOld = Query.FieldAsString(9, QString());
    FDisplayNameNow = FDisplayNameOld;
    FEditState = eaNormal;
    // Comes last, when FUniqueID is already set for the log lines of skipped columns. A one-letter
    // code or the older form leaves the layout changed right after loading.
    LoadMeta(Query.FieldAsString(13, QString()));
}

void TListLayout::Save(platform::rtl::TDateTime Changed)
{
    // A saved row without edits is not written again, so its change date stays as it was.
    if (FThisID > 0 && !IsChanged())
        return;
    if (!ChecklistDatabase)
        throw platform::rtl::Exception(QStringLiteral("No checklist database is open."));
    db::TDatabaseHandler &database = *ChecklistDatabase;

    db::TDatabaseValues values(true);
    values.Add(QStringLiteral("ParentID"), 0);
    addDate(values, QStringLiteral("ChangedItem"), Changed);
    values.Add(QStringLiteral("Text"), FDisplayNameNow);
    const QString meta = MetaText();
    if (meta.isEmpty())
        values.AddNull(QStringLiteral("Meta"));
    else
        values.Add(QStringLiteral("Meta"), meta);
    // Written as NULL on insert and on update, so a layout row carries nothing in these fields.
    for (const char *field : { "Sort", "Bool", "Note", "Base", "ChangedData", "ChangedSort" })
        values.AddNull(QString::fromLatin1(field));

    if (FThisID <= 0) {
        // A GUID already given by Init or by loading is kept; only a blank one is replaced.
        if (FUniqueID.trimmed().isEmpty())
            FUniqueID = synchronisation::GuIDToText(synchronisation::NewGuID());
        values.Add(QStringLiteral("UniqueID"), FUniqueID);
        // List, fill, item and copy state are written only when the row is inserted; an update
        // does not touch them.
        values.Add(
            QStringLiteral("ListID"), static_cast<long long>(FListInfo ? FListInfo->ListID : 0));
        values.Add(
            QStringLiteral("FillID"), static_cast<long long>(FListInfo ? FListInfo->FillID : 0));
        values.Add(QStringLiteral("ItemID"), static_cast<long long>(FItemID));
        values.Add(QStringLiteral("Type"), 1);
        // A new layout row is created now: its creation time is the save time.
        addDate(values, QStringLiteral("Created"), Changed);
        values.Add(QStringLiteral("CopyState"), int(CopyState()));
        // From here on the layout has a row ID, so the next Save updates this row.
        FThisID = database.Insert(QStringLiteral("Checklists"), values, true);
        FCreated = Changed;
    } else {
        database.Update(QStringLiteral("Checklists"), values, FThisID, true);
    }
    FChanged = Changed;
    // Runs only after the database call has returned. If that raises an error, the edits stay
    // pending and can be saved again.
    ApplyChanges();
}

// Gives the layout a new identity but leaves FThisID alone. Save keeps this GUID because it is not
// blank.
void TListLayout::Init()
{
    FUniqueID = synchronisation::GuIDToText(synchronisation::NewGuID());
    FItemState = Normal;
    FItemID = 0;
}

// A list that shows its design's rows is keyed by the item ID, others by their own row ID. For row
// 7 with item ID 3 the key is 3 in a linked or locked list and 7 in a copy or a design.
int64_t TListLayout::HashKey() const
{
    return ShowsDesignRows(CopyState()) ? FItemID : FThisID;
}

TCopyState TListLayout::CopyState() const
{
    return FListInfo ? FListInfo->CopyState : csItem;
}

} // namespace checklists
