#pragma once

#include "checklists/model/ChecklistSchema.h"
#include "checklists/model/ListColumn.h"
#include "checklists/model/ListTypes.h"
#include "checklists/model/MetaJson.h"

#include "platform/rtl/DateTime.h"

#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <vector>

namespace db {
class TDatabaseQuery;
}

namespace checklists {

class TColumnLineList;
class TListInfos;
class TListLayoutList;

// A row layout: which columns a checklist row shows, in which order, how wide and with which
// titles. Stored as a row of table Checklists with Type 1 whose Meta holds the Columns JSON;
// the three built-in layouts of a list (images, extras, header) are made from one-letter
// codes and never stored. Owns its columns, kept sorted by Index; refers to its list
// settings, which own it through their layout list.
class TListLayout
{
public:
    using TColumns = std::vector<std::unique_ptr<TListColumn>>;

    // An empty layout of the list settings (which may be nullptr); a non-empty Meta is loaded
    // with LoadMeta; a non-empty Name becomes the current display name (the stored name stays
    // empty). Raises what LoadMeta raises.
    explicit TListLayout(
        TListInfos *ListInfo, const QString &Meta = QString(), const QString &Name = QString());
    ~TListLayout();
    TListLayout(const TListLayout &) = delete;
    TListLayout &operator=(const TListLayout &) = delete;

    // A new layout of the same list settings with everything of this one.
    std::unique_ptr<TListLayout> Clone() const;
    // Takes image-row flag, InvalidateID, list settings, times, IDs, edit and data state, the
    // three texts and clones of all columns of Other; then raises UpdateID.
    void Apply(const TListLayout &Other);
    // Sorts the columns by Index (stable), unless columns are being loaded or copied.
    void SortColumns();

    TListColumn *GetColumn(int Index) const { return FColumns.at(size_t(Index)).get(); }
    int ColumnCount() const { return int(FColumns.size()); }
    TColumns::const_iterator begin() const { return FColumns.begin(); }
    TColumns::const_iterator end() const { return FColumns.end(); }
    // The first column whose screen right edge is at or beyond X; nullptr for X < 0 or none.
    TListColumn *GetColumnByX(int32_t X) const;
    // Number of columns of the type, removed ones included.
    int GetCount(TListColumnType ColumnType) const;
    // Position of the first column of the type; -1 when none.
    int GetIndex(TListColumnType ColumnType) const;
    // A column of the type that is not pending removal exists.
    bool HasColumn(TListColumnType ColumnType) const;
    TListColumn *GetMainColumn() const;
    TListColumn *GetNumsColumn() const;
    bool HasMainColumn() const;
    bool HasNumsColumn() const;
    bool HasValueID(const QUuid &ValueID) const;
    // Type of the first column with the value GUID; lctText when none.
    TListColumnType GetType(const QUuid &ValueID) const;
    bool HasVisibleColumnsForPrint() const { return VisibleColumnCountForPrint() > 0; }
    bool HasVisibleColumnsForPixel() const { return VisibleColumnCountForPixel() > 0; }
    int VisibleColumnCountForPrint() const;
    int VisibleColumnCountForPixel() const;

    // Pending removal, a changed column, a renamed stored layout, or not stored yet.
    bool IsChanged() const;
    // Current name := stored name; new columns are deleted, the others revert.
    void RevertChanges();
    // Stored name := current name; columns pending removal are deleted, the others apply.
    void ApplyChanges();

    // A one-letter code builds that built-in column set ("d", "e", "h", "i"); a longer text is
    // read as Columns JSON (or its older form); an empty text loads nothing. Bad column
    // elements are skipped with a log line.
    void LoadMeta(const QString &Meta);
    void LoadMeta(const MetaJson &JsOn);
    // Adds "Columns" to JsOn; gives the whole Columns JSON as text.
    void SaveMeta(MetaJson &JsOn) const;
    void SaveMeta(QString &Meta) const;
    QString MetaText() const;

    // Reads a layout row of the list page's row query (ID, UniqueID, ParentID, LayoutID,
    // ListID, FillID, ItemID, Type, Sort, Text, Base, Note, Bool, Meta, State, Created,
    // ChangedItem, ...).
    void Load(db::TDatabaseQuery &Query);
    // Writes the layout row of a new or changed layout into table Checklists with the save
    // time Changed, then applies the changes. Raises the database layer's errors.
    void Save(platform::rtl::TDateTime Changed);
    // New UniqueID, data state Normal, ItemID 0.
    void Init();

    // Measures all columns for the target (see TListColumn); screen measuring raises
    // InvalidateID.
    void Measure(TListColumnCalc Calc, int32_t TotalSize, int32_t DPI, TColumnLineList *LineList);

    // The layout list's key: ItemID in a linked fill, else ThisID.
    int64_t HashKey() const;

    int32_t InvalidateID() const { return FInvalidateID; }
    int32_t UpdateID() const { return FUpdateID; }
    bool IsImageRow() const { return FIsImageRow; }
    TListInfos *ListInfo() const { return FListInfo; }
    platform::rtl::TDateTime Changed() const { return FChanged; }
    platform::rtl::TDateTime Created() const { return FCreated; }
    int64_t ThisID() const { return FThisID; }
    int64_t ItemID() const { return FItemID; }
    void SetItemID(int64_t Value) { FItemID = Value; }
    TEditAction EditState() const { return FEditState; }
    TDataState ItemState() const { return FItemState; }
    const QString &DisplayName() const { return FDisplayNameNow; }
    void SetDisplayName(const QString &Value) { FDisplayNameNow = Value; }
    const QString &StoredDisplayName() const { return FDisplayNameOld; }
    const QString &UniqueID() const { return FUniqueID; }
    void SetUniqueID(const QString &Value) { FUniqueID = Value; }
    // The list settings' copy state; csItem without list settings.
    TCopyState CopyState() const;

private:
    friend class TListColumn;
    friend class TListLayoutList;

    void clearColumns();
    void addColumn(TListColumn *Column);
    void deleteColumn(TListColumn *Column);
    void loadCode(QChar Code);
    void loadOlderForm(const MetaJson &JsOn);
    void endUpdate();

    int32_t FInvalidateID = 0;
    int32_t FUpdateID = 0;
    TColumns FColumns;
    bool FIsImageRow = false;
    bool FIsUpdating = false;
    TListInfos *FListInfo;
    platform::rtl::TDateTime FChanged = 0;
    platform::rtl::TDateTime FCreated = 0;
    int64_t FThisID = 0;
    int64_t FItemID = 0;
    TEditAction FEditState = eaNormal;
    TDataState FItemState = Normal;
    QString FDisplayNameOld;
    QString FDisplayNameNow;
    QString FUniqueID;
};

} // namespace checklists
