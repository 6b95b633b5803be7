#pragma once

#include <QString>

// Texts of the picture list dialog, the list options dialog and the entry commands that the
// program's text tables do not hold, each with its German and English value; chosen by the
// current form language.
namespace checklists {

enum class ListDialogTextId {
    // picture list
    PictureListHeader,
    PictureListFileName,
    PictureListCreated,
    PictureListExportTo,
    PictureListMarked,
    FilterKindList,
    FilterKindProject,
    FilterKindDraft,
    FilterKindAll,
    FilterHintList,
    FilterHintProject,
    FilterHintDraft,
    FilterHintAll,
    PictureExportFailed,
    PictureExportOverwrite,
    PictureExportDone,
    // list options
    ListOptionsHeader,
    ListOptionsPageSetup,
    ListOptionsDate,
    ListOptionsColors,
    ListOptionsColor0,
    ListOptionsColor1,
    ListOptionsColor2,
    ListOptionsShow,
    ListOptionsToday,
    StandardTableHeader,
    StandardHeaderLevel1,
    StandardHeaderLevel2,
    ColorDefault,
    // entry commands
    PictureImportFailed,
    PictureFilesFilter,
    Count
};

QString ListDialogText(ListDialogTextId id);

} // namespace checklists
