#pragma once

#include <QString>

// Captions, hints and help texts of the entry editor, the row-layout editor and the picture
// view that the program's text tables do not hold; German or English by the form language.
namespace checklists {

enum class LayoutFormTextId {
    EntryLayoutLabel,
    EntryListInsertHint,
    EntryListRemoveHint,
    EntryListDownHint,
    EntryListUpHint,
    EntryTextHeader,
    EntryInsertLabel,
    EntryTextLookupText,
    LayoutCreateList,
    LayoutNew,
    LayoutEdit,
    LayoutRename,
    LayoutDelete,
    LayoutDuplicate,
    LayoutNeedSelect,
    LayoutAutomatic,
    LayoutHelpSize,
    LayoutHelpBool,
    LayoutHelpList,
    Count
};

QString LayoutFormText(LayoutFormTextId Id);

} // namespace checklists
