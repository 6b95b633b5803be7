#pragma once

#include <QString>

// Texts of the main window and the start-up that the program's text tables do not hold yet,
// each with its German and English value; chosen by the current form language.
namespace checklists {

enum class UiTextId {
    SplashInitialize,
    SplashCreateUserInterface,
    StartPageCaption,
    GroupExtras,
    GroupHelp,
    TreeMenuBar,
    InsertBildMenuCaption,
    CopyItemButtonCaption,
    CopyItemButtonHint,
    EditMainButtonHint,
    ImageListSelectAllCaption,
    ImageListSelectNoneCaption,
    ImageListSelectInvertCaption,
    ImageListDeleteCaption,
    ImageListExportCaption,
    ImageListExportFocusCaption,
    ListLayoutSelectCaption,
    FirstStepsHint,
    ExtrasNodeCaption,
    PageBreakMarker,
    NoColumnsMarker,
    UnknownChecklist,
    SampleLayoutName,
    DatabaseOpenFailed,
    PictureCopyCaption,
    PictureSaveAsCaption,
    Count
};

QString UiText(UiTextId id);

} // namespace checklists
