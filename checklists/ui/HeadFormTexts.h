#pragma once

#include <QString>

// Texts of the rich-text block editor, German and English: one entry per ribbon element
// (caption and hint) in the order the editor sets them, and the editor's own messages.
namespace checklists {

struct THeadFormElementText
{
    const char *name; // object name of the element
    const char *captionDe;
    const char *captionEn;
    const char *hintDe; // may be empty
    const char *hintEn;
};

// The element table and its length.
const THeadFormElementText *HeadFormElementTexts(int &count);

enum class HeadFormTextId {
    CaptionPageHeader,
    CaptionIntro,
    CaptionPageFooter,
    CaptionClosure,
    CaptionTextBlock,
    Accept,
    Cancel,
    InsertLabel,
    ImageFilter,
    PageNumberField,
    PageCountField,
    PlaceholderListDate,
    PlaceholderFillName,
    PlaceholderListName,
    PlaceholderProjectName,
    PlaceholderObjectName,
    PlaceholderObjectAddr,
    SaveFilter,
    TemplateNameTaken,
    TemplateAskDelete,
    TemplateEditorEmpty,
    TemplateAskReplaceOther,
    TemplateAskReplaceModified,
    TemplateDatabaseError,
    NoColor,
    ListStyles,
    TabStopsPrompt,
    TabStopsInvalid,
    UndoTyping,
    LoadFilter, // the files the editor loads: RTF, HTML and plain text
    StepMargins, // undo steps of the rulers and of dropped files
    StepIndent,
    StepTabs,
    StepDrop,
    DropUnreadable,
    Count
};

QString HeadFormText(HeadFormTextId id, bool german);

} // namespace checklists
