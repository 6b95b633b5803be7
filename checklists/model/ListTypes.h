#pragma once

#include <cstdint>

// Shared vocabulary of a list page's content: column kinds, size units, option kinds,
// measuring targets, page-settings owners, in-place edit modes and the pending-edit state of
// every change-tracked object of a list, with the numbers these enumerations are stored as
// in the Meta JSON of layout rows.
namespace checklists {

// Kind of a layout column; stored as ordinal + 1 ("Type" 1..10).
enum TListColumnType : uint8_t {
    lctNumbers = 0, // the row-number column
    lctBoolsList = 1, // option list with check boxes (older Columns form only)
    lctCheckList = 2, // option list, options with check boxes
    lctRadioList = 3, // option list, options with radio buttons
    lctMain = 4, // the row's main text
    lctText = 5, // a text column written when the list is designed
    lctBool = 6, // a check-box column
    lctEdit = 7, // a free-text entry column filled in a fill
    lctDate = 8, // a date entry column
    lctTime = 9, // a time entry column
};

// Unit of a column's size; stored as ordinal + 1 ("Unit" 1..3).
enum TListColumnSize : uint8_t { lcsAutomatic = 0, lcsPercent = 1, lcsMillimeter = 2 };

// Horizontal alignment of a column's cells; stored as ordinal + 1 ("Align" 1..3).
enum TAlignment : uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// Kind of an option list.
enum TListBoolType : uint8_t { btNone = 0, btRadio = 1, btCheck = 2 };

// Target of a measuring pass: screen pixels at a DPI, or twips of the printed page.
enum TListColumnCalc : uint8_t { calcPixel = 0, calcPrint = 1 };

// Whose page settings a TPageInfos holds.
enum TListDataOwner : uint8_t { ldoNone = 0, ldoList = 1, ldoFill = 2 };

// In-place edit mode of a row.
enum TListEditMode : uint8_t { emNone = 0, emNote = 1, emText = 2 };

// Pending edit of a column, layout, option, value or check state. eaUpdate is only used as
// the action of the layout list's edit event.
enum TEditAction : uint8_t { eaNormal = 0, eaInsert = 1, eaUpdate = 2, eaRemove = 3 };

// Column-type sets.
bool IsBoolColumnType(TListColumnType Value); // lctBoolsList, lctCheckList, lctRadioList, lctBool
bool IsListColumnType(TListColumnType Value); // lctBoolsList, lctCheckList, lctRadioList
bool IsEditColumnType(TListColumnType Value); // lctEdit, lctDate, lctTime
bool IsTextColumnType(TListColumnType Value); // lctMain, lctText

// btRadio for lctRadioList, btCheck for every other type.
TListBoolType ColumnTypeToBoolType(TListColumnType Value);

// Converters between the enumerations and their stored numbers. A value outside the table
// raises platform::rtl::Exception ("IntToListColumnType > Unimplemented Value: 11", ...).
int32_t TextAlignmentToInt(TAlignment Value);
TAlignment IntToTextAlignment(int32_t Value);
int32_t ListColumnSizeToInt(TListColumnSize Value);
TListColumnSize IntToListColumnSize(int32_t Value);
int32_t ListColumnTypeToInt(TListColumnType Value);
TListColumnType IntToListColumnType(int32_t Value);

} // namespace checklists
