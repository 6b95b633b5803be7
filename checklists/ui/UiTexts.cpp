/*
 * Keeps the German and English wording of a set of interface texts in one table and picks an entry
 * by its enum value. UiText uses the id as the table index and leaves the choice between the two
 * languages to FormText. The texts come back as stored, so placeholders such as %1 and %2 are for
 * the caller to fill.
 */
#include "checklists/ui/UiTexts.h"

#include "checklists/ui/TextPair.h"

namespace checklists {

namespace {

// Rows stand in the order of UiTextId, German first and English second. A new text needs its row
// at the same position as its enumerator, before Count.
const TTextPair Texts[] = {
    { "Initialize ...", "Initialize ..." },
    { "Erstelle Nutzeroberfläche ...", "Create user interface ..." },
    { "Willkommen", "Welcome" },
    { "Extras", "Extras" },
    { "Hilfe", "Help" },
    { "Struktur", "Structure" },
    { "Bild hinzufügen", "Insert image" },
    { "Duplizieren", "Duplicate" },
    { "Erstellt eine Kopie des ausgewählten Eintrags.", "Creates a copy of the selected entry." },
    { "Bietet Optionen den ausgewählten Eintrag zu bearbeiten.",
        "Provides options to edit the selected entry." },
    { "Alle auswählen", "Select all" },
    { "Auswahl aufheben", "Select none" },
    { "Auswahl umkehren", "Invert selection" },
    { "Markierte Bilder löschen", "Delete marked images" },
    { "Markierte Bilder exportieren", "Export marked images" },
    { "Ausgewähltes Bild exportieren", "Export selected image" },
    { "Layout", "Layout" },
    { "Gestalten Sie die\rListe indem Sie\rEinträge hinzufügen.",
        "Design the list by\radding entries." },
    { "Sonstiges / Bemerkungen", "Miscellaneous / Remarks" },
    { "\u2500\u2500\u2500 Seitenumbruch \u2500\u2500\u2500",
        "\u2500\u2500\u2500 page break \u2500\u2500\u2500" },
    { "\u2550\u2550\u2550 keine Spalten \u2550\u2550\u2550",
        "\u2550\u2550\u2550 no columns \u2550\u2550\u2550" },
    { "[Unknown Checklist]", "[Unknown Checklist]" },
    { "Muster-Layout", "Sample-Layout" },
    { "Die Datenbank \"%1\" konnte nicht geöffnet werden:\r%2\r\rStellen Sie die Datei aus "
      "einer Datensicherung wieder her oder benennen Sie sie um, damit beim nächsten Start eine "
      "neue Datenbank angelegt wird.",
        "The database \"%1\" could not be opened:\r%2\r\rRestore the file from a backup, or "
        "rename it so that the next start creates a new database." },
    { "Kopieren", "Copy" },
    { "Speichern unter...", "Save as..." },
};
// Catches a missing or surplus row at compile time, but not two swapped rows, which would show the
// wrong text.
static_assert(std::size(Texts) == static_cast<std::size_t>(UiTextId::Count));

} // namespace

QString UiText(UiTextId id)
{
    // StartPageCaption is 2, for example, and picks the row "Willkommen" / "Welcome".
    return FormText(Texts[static_cast<int>(id)]);
}

} // namespace checklists
