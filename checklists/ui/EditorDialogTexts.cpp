/*
 * Looks up a dialog text in a fixed table that holds a German and an English wording for each id.
 * The id's number is the index into the table, so nothing is searched, and the rows must stand in
 * the order of the enum. A compile-time check compares the counts, a debug assertion checks the
 * row that was hit, and the chosen wording is converted from UTF-8.
 */
#include "checklists/ui/EditorDialogTexts.h"

namespace checklists {

namespace {

// One row of the table. The id repeats the position the row should have, so that the lookup can
// notice a misplaced one.
struct Entry
{
    EditorDialogTextId id;
    const char *german;
    const char *english;
};

using Id = EditorDialogTextId;

// A row added, removed or moved here needs the same change in EditorDialogTextId. For example,
// Cancel is 0 and ParagraphCaption is 3, so their rows must be Texts[0] and Texts[3].
const Entry Texts[] = {
    { Id::Cancel, "Abbrechen", "Cancel" },
    { Id::Ok, "OK", "OK" },
    { Id::Apply, "Anwenden", "Apply" },
    { Id::ParagraphCaption, " Absatzformat", " Paragraph Format" },
    { Id::ParagraphFirstPage, "Einrückung / Abstände", "Indents / Spacing" },
    { Id::ParagraphAlignmentLabel, "Ausrichtung:", "Alignment:" },
    { Id::ParagraphOutlineLabel, "Gliederungsebene:", "Outline Level:" },
    { Id::ParagraphIndentSection, "Einrückung", "Indentation" },
    { Id::ParagraphIndentLeft, "Links:", "Left:" },
    { Id::ParagraphIndentRight, "Rechts:", "Right:" },
    { Id::ParagraphIndentFirst, "Erste Zeile:", "First Line:" },
    { Id::ParagraphSpacingSection, "Abstände", "Spacing" },
    { Id::ParagraphSpacingBefore, "Davor:", "Before:" },
    { Id::ParagraphSpacingAfter, "Danach:", "After:" },
    { Id::ParagraphLineSpacing, "Zeilenabstand:", "Linespacing:" },
    { Id::ParagraphPreviewSection, "Vorschau", "Preview" },
    { Id::SpacingStandard, "Standard", "Standard" },
    { Id::SpacingSingle, "Einfach", "Single" },
    { Id::SpacingDouble, "Doppelt", "Double" },
    { Id::SpacingMultiple, "Mehrfach", "Multiple" },
    { Id::SpacingAtLeast, "Mindestens", "At Least" },
    { Id::SpacingExactly, "Genau", "Exactly" },
    { Id::AlignStandard, "Standard", "Standard" },
    { Id::AlignLeft, "Linksbündig", "Left" },
    { Id::AlignCenter, "Zentriert", "Center" },
    { Id::AlignRight, "Rechtsbündig", "Right" },
    { Id::AlignJustified, "Blocksatz", "Justified" },
    { Id::OutlineBody, "Textkörper", "Body" },
    { Id::BordersCaption, " Rahmen und Schattierung", " Borders and Shading" },
    { Id::BordersSection, "Rahmen", "Borders" },
    { Id::BordersInfo,
        "Wählen Sie auf der linken Seite die Kanten aus, die angepasst werden sollen. Klicken "
        "Sie dazu den Pfeile an, die auf die entsprechende Kanten zeigen.\n\nLegende:",
        "On the left, select the edges that you want to adjust. To do this, click the arrows "
        "that point to the corresponding edges.\n\nLegend:" },
    { Id::BordersValuesNote,
        "? in den Eingabefeldern weist darauf hin, dass den ausgewählten Kanten verschiedene "
        "Werte zugewiesen sind.",
        "? in a input indicates that the selected edges have different values." },
    { Id::BordersSelectNoneHint, "Kantenauswahl aufheben", "Unselect all edges" },
    { Id::BordersSelectAllInner, "Alle inneren Kanten auswählen", "Select all inner edges" },
    { Id::BordersSelectAllOuter, "Alle äußeren Kanten auswählen", "Select all outer edges" },
    { Id::BordersSelectAll, "Alle Kanten auswählen", "Select all edges" },
    { Id::BordersLineType, "Linientyp:", "Line-Type:" },
    { Id::BordersLineWidth, "Linienbreite:", "Line-Width:" },
    { Id::BordersLineColor, "Linienfarbe:", "Line-Color:" },
    { Id::BordersSpacing, "Abstand:", "Spacing:" },
    { Id::BordersBackground, "Hintergrund", "Background" },
    { Id::BordersColor, "Farbe:", "Color:" },
    { Id::BordersShading, "Deckkraft:", "Shading:" },
    { Id::BordersNone, "Keine", "None" },
    { Id::BordersCustom, "Eigene", "Customn" },
    { Id::BordersNotSelected, "nicht ausgewählte Kante", "not selected edge" },
    { Id::BordersSelected, "ausgewählte Kante", "selected edge" },
    { Id::BordersFor, "Für: ", "For: " },
    { Id::TargetSelection, "Auswahl", "Selection" },
    { Id::TargetParagraph, "Absatz", "Paragraph" },
    { Id::TargetTable, "Tabelle", "Table" },
    { Id::TargetCell, "Zelle", "Cell" },
    { Id::TargetColumn, "Spalte", "Column" },
    { Id::TargetRow, "Zeile", "Row" },
    { Id::TargetFirstRow, "Erste Zeile", "First Row" },
    { Id::TargetLastRow, "Letzte Zeile", "Last Row" },
    { Id::TargetOddRows, "Ungerade Zeilen", "Odd Rows" },
    { Id::TargetEvenRows, "Gerade Zeilen", "Even Rows" },
};

// Count comes last in the enum and so equals the number of ids before it; a forgotten or surplus
// row stops the build. Two swapped rows keep the count and pass here.
static_assert(std::size(Texts) == size_t(EditorDialogTextId::Count));

} // namespace

QString EditorDialogText(EditorDialogTextId id, int languageCode)
{
    // The id must be below Count, which would index one past the last row.
    const Entry &entry = Texts[int(id)];
    // Finds swapped rows, but only in builds where Q_ASSERT is active.
    Q_ASSERT(entry.id == id);
    // The whole code is compared, so 1031 gives German while 3079, German for Austria, gives
    // English.
    return QString::fromUtf8(languageCode == 1031 ? entry.german : entry.english);
}

} // namespace checklists
