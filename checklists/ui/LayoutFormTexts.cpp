/*
 * Looks up a caption or help text by its enum value in a constant table with a German and an
 * English column. The enum value is the row index, so the order of the rows has to follow the
 * order of the enum. The language is asked on every call, so a window must fetch its texts again
 * after a language change.
 */
#include "checklists/ui/LayoutFormTexts.h"

#include "checklists/texts/Language.h"

namespace checklists {

namespace {

// The id names the row for the reader; the lookup goes by position and does not compare it.
struct Entry
{
    LayoutFormTextId id;
    const char *german;
    const char *english;
};

using Id = LayoutFormTextId;

// Insert a new row at the same position as its enum value. The strings contain umlauts and are
// decoded as UTF-8, so the file has to stay in that encoding. Adjacent literals join into one
// text, which is why the pieces carry their own blanks at the breaks.
const Entry Texts[] = {
    { Id::EntryLayoutLabel, "Zeilen-Layout", "Row-layout" },
    { Id::EntryListInsertHint, "Neuen Eintrag einfügen", "Insert new entry" },
    { Id::EntryListRemoveHint, "Ausgewählten Eintrag löschen", "Delete selected entry" },
    { Id::EntryListDownHint, "Ausgewählten Eintrag nach unten verschieben",
        "Move selected entry down" },
    { Id::EntryListUpHint, "Ausgewählten Eintrag nach oben verschieben", "Move selected entry up" },
    { Id::EntryTextHeader, "Text-Auswahl", "Text selection" },
    { Id::EntryInsertLabel, "Einfügen:", "Insert:" },
    { Id::EntryTextLookupText, "Text", "Text" },
    { Id::LayoutCreateList, "Liste erstellen", "Create list" },
    { Id::LayoutNew, "Neu", "Neu" },
    { Id::LayoutEdit, "Bearbeiten", "Edit" },
    { Id::LayoutRename, "Umbenennen", "Rename" },
    { Id::LayoutDelete, "Löschen", "Delete" },
    { Id::LayoutDuplicate, "Duplizieren", "Duplicate" },
    { Id::LayoutNeedSelect,
        "Markieren Sie in der Liste (links) einen Spalte um die diese zu "
        "bearbeiten.",
        "Select a column in the list (left) to edit it." },
    { Id::LayoutAutomatic, "Automatisch", "Automatic" },
    { Id::LayoutHelpSize,
        "Die Breite der Spalte kann in drei Varianten angegeben werden.\r- Millimenter\r- Prozent "
        "(von der Gesamtbreite)\r- Automatisch\r\rUnter Spalten mit Spaltenbreite \"Automatisch\" "
        "wird die Restbreite (Gesamtbreite nach Abzug von Spalten mit Breiten in Millimeter bzw. "
        "Prozent) gleichmäßig aufgeteilt.",
        "The width of the column can be specified in three variants.\r- millimeter\r- percent "
        "(from the total width)\r- automatic\r\rThe remaining width (total width after deducting "
        "columns with widths in millimeters or percent) is divided equally under columns with a "
        "column width of \"Automatic\"." },
    { Id::LayoutHelpBool,
        "Auswahlspalten können zu Auswahlgruppen zusammengefasst werden.\r\rInnerhalb einer "
        "Auswahlgruppe jann jeweils nur eine Spalte markiert werden.\r\rBsp.: 3 Spalten mit je "
        "einem Ankreuzfeld - es kann immer nur ein Feld angekreuzt werden.",
        "Selection columns can be combined into selection groups.\r\rOnly one column can be "
        "marked within a selection group.\r\rExample: 3 columns, each with a check box - only "
        "one box can be checked at a time." },
    { Id::LayoutHelpList,
        "Einzelauswahl: Es darf immer nur ein Eintrag der Liste ausgewählt werden.\r\r"
        "Mehrfachauswahl: Es können mehrere Einträge der Liste ausgewählt werden.",
        "single-select: Only one entry from the list can be selected.\r\rmulti-select: Multiple "
        "entries from the list can be selected." },
};

// Holds while Count is the last enum value: 19 rows need Count to be 19. It catches a missing or
// surplus row, but two swapped rows still compile and show each other's text.
static_assert(std::size(Texts) == size_t(Id::Count), "one row per text");

} // namespace

QString LayoutFormText(LayoutFormTextId Id)
{
    // The parameter hides the alias of the same name here. Value 3 reads the fourth row, the hint
    // for moving an entry down; Count itself is no valid argument, as it lies one past the last
    // row.
    const Entry &entry = Texts[size_t(Id)];
    return QString::fromUtf8(IsFormLanguageGerman() ? entry.german : entry.english);
}

} // namespace checklists
