/*
 * Looks up a dialog text by its ID in a table of German and English pairs and lets FormText pick
 * the language. The enum value is the index into the table, so both must list their entries in the
 * same order.
 */
#include "checklists/ui/ListDialogTexts.h"

#include "checklists/ui/TextPair.h"

#include <iterator>

namespace checklists {

namespace {

// A new text goes to the same place here and in the enum: ListOptionsToday has the value 24 and
// reads Texts[24], "Heute" / "Today". Markers such as %1 and %2 must appear in both languages, and
// the leading space of " markiert" belongs to the text.
const TTextPair Texts[] = {
    { "Bildliste", "Imagelist" },
    { "Dateiname", "File-Name" },
    { "Erstellt", "Created" },
    { "Exportieren nach...", "Export to..." },
    { " markiert", " selected" },
    { "Liste", "List" },
    { "Projekt", "Project" },
    { "Entwurf", "Draft" },
    { "Alle", "All" },
    { "Es werden alle Bilder der ausgewählten Liste angezeigt.",
        "All images of the selected list are displayed." },
    { "Es werden alle Bilder von allen Listen angezeigt,\ndie zum ausgewählten Projekt gehören.",
        "All images from all lists belonging to the selected project are displayed." },
    { "Es werden alle Bilder von allen Listen angezeigt,\ndie dem ausgewählten Entwurf "
      "zugeordnet sind.",
        "All images from all lists that are associated to the selected draft are displayed." },
    { "Es werden alle Bilder von allen Listen angezeigt.", "All images are displayed." },
    { "Das Bild \"%1\" konnte nicht gespeichert werden:\n%2",
        "The image \"%1\" could not be saved:\n%2" },
    { "Die Datei \"%1\" existiert bereits.\n\nSoll sie überschrieben werden?",
        "The file \"%1\" already exists.\n\nShould it be overwritten?" },
    { "%1 Bilder wurden nach \"%2\" exportiert.", "%1 images were exported to \"%2\"." },
    { "Eigenschaften der Liste", "Properties of the list" },
    { "Format der Seiten", "Layout of the pages" },
    { "Datum", "Date" },
    { "Farben", "Colors" },
    { "Hintergrund Tabellenkopf", "Background table-header" },
    { "Hintergrund Rubrik (Ebene 1)", "Background category (layer 1)" },
    { "Hintergrund Rubrik (Ebene 2)", "Background category (layer 2)" },
    { "Zeigen", "Show" },
    { "Heute", "Today" },
    { "Standard Table-Header", "Standard Table-Header" },
    { "Standard Header-Level 1", "Standard Header-Level 1" },
    { "Standard Header-Level 2", "Standard Header-Level 2" },
    { "Standardfarbe", "Default colour" },
    { "Das Bild \"%1\" konnte nicht eingefügt werden:\n%2",
        "The image \"%1\" could not be inserted:\n%2" },
    { "Bilder (*.jpg *.jpeg *.png *.bmp *.gif *.tif *.tiff)",
        "Images (*.jpg *.jpeg *.png *.bmp *.gif *.tif *.tiff)" },
};
// Stops the build when an entry is missing or left over. Two swapped entries have the same count
// and pass, so the order must be checked by hand.
static_assert(std::size(Texts) == static_cast<std::size_t>(ListDialogTextId::Count));

} // namespace

// The index is used as it is: Count is not a text and must not be passed.
QString ListDialogText(ListDialogTextId id)
{
    return FormText(Texts[static_cast<int>(id)]);
}

} // namespace checklists
