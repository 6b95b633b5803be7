#pragma once

#include <QString>

// Texts of the rich-text editor's paragraph and borders dialogs, German and English. The
// dialogs get their language as a code on each call: 1031 German, any other English.
namespace checklists {

enum class EditorDialogTextId {
    Cancel,
    Ok,
    Apply,
    // paragraph dialog
    ParagraphCaption,
    ParagraphFirstPage,
    ParagraphAlignmentLabel,
    ParagraphOutlineLabel,
    ParagraphIndentSection,
    ParagraphIndentLeft,
    ParagraphIndentRight,
    ParagraphIndentFirst,
    ParagraphSpacingSection,
    ParagraphSpacingBefore,
    ParagraphSpacingAfter,
    ParagraphLineSpacing,
    ParagraphPreviewSection,
    SpacingStandard,
    SpacingSingle,
    SpacingDouble,
    SpacingMultiple,
    SpacingAtLeast,
    SpacingExactly,
    AlignStandard,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustified,
    OutlineBody,
    // borders dialog
    BordersCaption,
    BordersSection,
    BordersInfo,
    BordersValuesNote,
    BordersSelectNoneHint,
    BordersSelectAllInner,
    BordersSelectAllOuter,
    BordersSelectAll,
    BordersLineType,
    BordersLineWidth,
    BordersLineColor,
    BordersSpacing,
    BordersBackground,
    BordersColor,
    BordersShading,
    BordersNone,
    BordersCustom,
    BordersNotSelected,
    BordersSelected,
    BordersFor,
    TargetSelection,
    TargetParagraph,
    TargetTable,
    TargetCell,
    TargetColumn,
    TargetRow,
    TargetFirstRow,
    TargetLastRow,
    TargetOddRows,
    TargetEvenRows,
    Count
};

QString EditorDialogText(EditorDialogTextId id, int languageCode);

} // namespace checklists
