/*
 * Holds the German and English texts of the rich-text block editor in two constant tables and
 * hands them out. One table is keyed by element name and is given out whole, as a pointer and a
 * row count, so that the caller walks it and picks the language itself. The other is addressed by
 * the numeric value of a text id, and a call returns a single string in the language asked for.
 * Neither path remembers a language or changes any data, so calls may come in any order and a
 * language switch only requires fetching the texts again.
 */
#include "checklists/ui/HeadFormTexts.h"

#include <iterator>

namespace checklists {

namespace {

// clang-format off
const THeadFormElementText ElementTexts[] = {
    { "InsertLabel", "Einfügen:", "Insert:", "", "" },
    { "TabEdit", "Bearbeiten", "Edit", "", "" },
    { "BarEdit", "Bearbeiten", "Edit", "", "" },
    { "ButtonUndo", "Rückgängig", "Undo", "Macht die letzte Änderung rückgängig", "Undoes the last change" },
    { "ButtonRedo", "Wiederholen", "Redo", "Stellt die rückgängig gemachte Änderung wieder her", "Redoes the undone change" },
    { "ButtonCopy", "Kopieren", "Copy", "Kopiert die Auswahl in die Zwischenablage", "Copies the selection to the clipboard" },
    { "ButtonCut", "Ausschneiden", "Cut", "Schneidet die Auswahl aus und legt sie in die Zwischenablage", "Cuts the selection to the clipboard" },
    { "ButtonPaste", "Einfügen", "Paste", "Fügt den Inhalt der Zwischenablage ein", "Pastes the clipboard's content" },
    { "ButtonSelectAll", "Alles markieren", "Select all", "Markiert den ganzen Text", "Selects the whole text" },
    { "ButtonSelectCell", "Zelle markieren", "Select cell", "Markiert die aktuelle Tabellenzelle", "Selects the current table cell" },
    { "ButtonSelectRow", "Zeile markieren", "Select row", "Markiert die aktuelle Tabellenzeile", "Selects the current table row" },
    { "ButtonSelectCol", "Spalte markieren", "Select column", "Markiert die aktuelle Tabellenspalte", "Selects the current table column" },
    { "ButtonSelectTable", "Tabelle markieren", "Select table", "Markiert die aktuelle Tabelle", "Selects the current table" },
    { "ButtonSelectWord", "Wort markieren", "Select word", "Markiert das Wort am Cursor", "Selects the word at the cursor" },
    { "ButtonSelectLine", "Zeile markieren", "Select line", "Markiert die Zeile am Cursor", "Selects the line at the cursor" },
    { "BarInsert", "Einfügen", "Insert", "", "" },
    { "ButtonInsertTable", "Tabelle", "Table", "Fügt eine Tabelle ein", "Inserts a table" },
    { "ButtonInsertSymbol", "Symbol", "Symbol", "Fügt ein Sonderzeichen ein", "Inserts a special character" },
    { "ButtonInsertImage", "Grafik", "Picture", "Fügt eine Grafik aus einer Datei ein", "Inserts a picture from a file" },
    { "ButtonInsertLine", "Linie", "Line", "Fügt eine waagerechte Linie ein", "Inserts a horizontal line" },
    { "ButtonInsertField", "Textfeld", "Text box", "Fügt ein Textfeld ein", "Inserts a text box" },
    { "ButtonInsertPageNumber", "Seitennummer", "Page number", "Fügt die Seitennummer ein", "Inserts the page number" },
    { "ButtonInsertPageCount", "Seitenanzahl", "Page count", "Fügt die Anzahl der Seiten ein", "Inserts the number of pages" },
    { "HeaderListValues", "Listenwerte", "List values", "", "" },
    { "ButtonInsertListDate", "Listendatum einfügen", "Insert list-date", "Fügt das Datum der Liste ein", "Inserts the list's date" },
    { "ButtonInsertFillName", "Listenname einfügen", "Insert list-name", "Fügt den Namen der Liste ein", "Inserts the list's name" },
    { "ButtonInsertListName", "Vorlagenname einfügen", "Insert template-name", "Fügt den Namen der Vorlage ein", "Inserts the template's name" },
    { "HeaderProjValues", "Projektwerte", "Project values", "", "" },
    { "ButtonInsertProjName", "Projektname einfügen", "Insert project-name", "Fügt den Namen des Projekts ein", "Inserts the project's name" },
    { "ButtonInsertObjtName", "Objektnamen einfügen", "Insert object-namen", "Fügt den Namen des Objekts ein", "Inserts the object's name" },
    { "ButtonInsertObjtAddr", "Objektadresse einfügen", "Insert object-address", "Fügt die Adresse des Objekts ein", "Inserts the object's address" },
    { "TabTables", "Tabellen", "Tables", "", "" },
    { "BarTables", "Tabellen", "Tables", "", "" },
    { "ButtonInsertRow", "Zeile einfügen", "Insert row", "Fügt eine Zeile ein", "Inserts a row" },
    { "ButtonRemoveRow", "Zeile löschen", "Delete row", "Löscht die aktuelle Zeile", "Deletes the current row" },
    { "ButtonInsertCol", "Spalte einfügen", "Insert column", "Fügt eine Spalte ein", "Inserts a column" },
    { "ButtonRemoveCol", "Spalte löschen", "Delete column", "Löscht die aktuelle Spalte", "Deletes the current column" },
    { "ButtonMergeCells", "Zellen verbinden", "Merge cells", "Verbindet die markierten Zellen", "Merges the selected cells" },
    { "ButtonSplitCells", "Zelle teilen", "Split cell", "Teilt die verbundene Zelle", "Splits the merged cell" },
    { "BarBorders", "Rahmen", "Borders", "", "" },
    { "ButtonBorderNone", "Kein Rahmen", "No border", "Entfernt alle Rahmenlinien", "Removes all border lines" },
    { "ButtonBorderAll", "Alle Rahmenlinien", "All borders", "Setzt alle Rahmenlinien", "Sets all border lines" },
    { "ButtonBorderOuter", "Rahmenlinien außen", "Outside borders", "Setzt die äußeren Rahmenlinien", "Sets the outside border lines" },
    { "ButtonBorderInner", "Rahmenlinien innen", "Inside borders", "Setzt die inneren Rahmenlinien", "Sets the inside border lines" },
    { "ButtonBorderLeft", "Rahmenlinie links", "Left border", "Setzt die linke Rahmenlinie", "Sets the left border line" },
    { "ButtonBorderRight", "Rahmenlinie rechts", "Right border", "Setzt die rechte Rahmenlinie", "Sets the right border line" },
    { "ButtonBorderTop", "Rahmenlinie oben", "Top border", "Setzt die obere Rahmenlinie", "Sets the top border line" },
    { "ButtonBorderBottom", "Rahmenlinie unten", "Bottom border", "Setzt die untere Rahmenlinie", "Sets the bottom border line" },
    { "ButtonBorders", "Rahmen und Schattierung", "Borders and shading", "Öffnet den Dialog für Rahmen und Schattierung", "Opens the borders and shading dialog" },
    { "TabFont", "Format", "Format", "", "" },
    { "BarFont", "Schriftart", "Font", "", "" },
    { "BarFont", "Schriftart", "Font", "Öffnet den Dialog für die Schriftart", "Opens the font dialog" },
    { "EditFontName", "Schriftart", "Font name", "Schriftart des Textes", "Font of the text" },
    { "EditFontSize", "Schriftgröße", "Font size", "Schriftgröße des Textes", "Size of the text" },
    { "EditTextColor", "Schriftfarbe", "Text colour", "Farbe des Textes", "Colour of the text" },
    { "EditBackColor", "Hervorhebung", "Highlight", "Hintergrundfarbe des Textes", "Background colour of the text" },
    { "BarParagraph", "Absatz", "Paragraph", "", "" },
    { "BarParagraph", "Absatz", "Paragraph", "Öffnet den Dialog für das Absatzformat", "Opens the paragraph format dialog" },
    { "ButtonBold", "Fett", "Bold", "Fettschrift", "Bold text" },
    { "ButtonItalic", "Kursiv", "Italic", "Kursivschrift", "Italic text" },
    { "ButtonUnderline", "Unterstrichen", "Underline", "Unterstrichener Text", "Underlined text" },
    { "ButtonSubscript", "Tiefgestellt", "Subscript", "Tiefgestellter Text", "Subscript text" },
    { "ButtonSuperscript", "Hochgestellt", "Superscript", "Hochgestellter Text", "Superscript text" },
    { "ButtonAlignLeft", "Linksbündig", "Align left", "Richtet den Absatz links aus", "Aligns the paragraph left" },
    { "ButtonAlignCenter", "Zentriert", "Centre", "Zentriert den Absatz", "Centres the paragraph" },
    { "ButtonAlignRight", "Rechtsbündig", "Align right", "Richtet den Absatz rechts aus", "Aligns the paragraph right" },
    { "ButtonAlignBlock", "Blocksatz", "Justify", "Richtet den Absatz im Blocksatz aus", "Justifies the paragraph" },
    { "EditBlockColor", "Absatzfarbe", "Paragraph colour", "Hintergrundfarbe des Absatzes", "Background colour of the paragraph" },
    { "ButtonNumberList", "Nummerierung", "Numbering", "Nummerierte Liste", "Numbered list" },
    { "ButtonBulletList", "Aufzählung", "Bullets", "Aufzählung mit Punkten", "Bulleted list" },
    { "ButtonListOptions", "Listenoptionen", "List options", "Optionen für Aufzählung und Nummerierung", "Bullet and numbering options" },
    { "ButtonIntentInc", "Einzug vergrößern", "Increase indent", "Vergrößert den Einzug", "Increases the indent" },
    { "ButtonIntentDec", "Einzug verkleinern", "Decrease indent", "Verkleinert den Einzug", "Decreases the indent" },
    { "ButtonTabOptions", "Tabulatoren", "Tab stops", "Tabulatoren des Absatzes", "Tab stops of the paragraph" },
    { "ButtonRemoveEmpty", "Leere Absätze entfernen", "Remove empty paragraphs", "Entfernt Absätze, die nur Platzhalter und Leerzeichen enthalten", "Removes paragraphs holding only placeholders and blanks" },
    { "ButtonImageModes", "Grafik-Ausrichtung", "Picture alignment", "Wie Text die ausgewählte Grafik umfließt", "How text flows around the selected picture" },
    { "ButtonImageMode1", "Mit Text in Zeile", "In line with text", "", "" },
    { "ButtonImageMode2", "Automatisch umfließen", "Wrap automatically", "", "" },
    { "ButtonImageMode3", "Text auf beiden Seiten", "Text on both sides", "", "" },
    { "ButtonImageMode4", "Kein Text daneben", "No text beside", "", "" },
    { "ButtonImageMode5", "Text auf beiden Seiten (Seite)", "Text on both sides (page)", "", "" },
    { "ButtonImageMode6", "Vor / hinter dem Text", "In front of / behind text", "", "" },
    { "TabTemplates", "Vorlagen", "Templates", "", "" },
    { "BarTemplates", "Vorlagen", "Templates", "", "" },
    { "EditTemplates", "Vorlage", "Template", "Vorlage auswählen", "Choose a template" },
    { "ButtonTemplateFile", "Datei laden", "Load file", "Lädt einen Text aus einer Datei", "Loads a text from a file" },
    { "ButtonTemplateNew", "Vorlage erstellen", "Create template", "Erstellt eine Vorlage aus dem Text", "Creates a template from the text" },
    { "ButtonTemplateEdit", "Vorlage bearbeiten", "Edit template", "Vorlage umbenennen oder löschen", "Rename or delete the template" },
    { "ButtonTemplateRename", "Umbenennen", "Rename", "Benennt die Vorlage um", "Renames the template" },
    { "ButtonTemplateDelete", "Löschen", "Delete", "Löscht die Vorlage", "Deletes the template" },
    { "ButtonTemplateUpdate", "Vorlage speichern", "Save template", "Speichert den Text in die Vorlage", "Saves the text into the template" },
    { "ButtonTemplateApply", "Vorlage einfügen", "Apply template", "Ersetzt den Text durch die Vorlage", "Replaces the text by the template" },
    { "ButtonSelectGroup", "Markieren", "Select", "", "" },
    { "ButtonParagraphGroup", "Absatz", "Paragraph", "", "" },
    { "ButtonListGroup", "Aufzählung", "Lists", "", "" },
    { "ButtonTableGroup", "Tabelle", "Table", "", "" },
    { "ButtonImageGroup", "Grafik", "Picture", "", "" },
    { "ButtonImageAlignHint", "Grafik-Ausrichtung", "Picture alignment", "", "" },
    { "TabView", "Ansicht", "View", "", "" },
    { "BarView", "Ansicht", "View", "", "" },
    { "ButtonViewRuler", "Lineal", "Ruler", "Zeigt die Lineale", "Shows the rulers" },
    { "ButtonViewMargins", "Seitenränder", "Margins", "Zeigt die Seitenränder", "Shows the page margins" },
    { "ButtonViewGrid", "Gitternetz", "Grid", "Zeigt die Gitternetzlinien von Tabellen", "Shows the grid lines of tables" },
    { "ButtonShowContrtols", "Steuerzeichen", "Control marks", "Zeigt Absatzmarken, Leerzeichen und Tabulatoren", "Shows paragraph marks, spaces and tabs" },
    { "EditZoom", "Zoom", "Zoom", "Vergrößerung", "Magnification" },
    { "ButtonZoomAuto", "Seitenbreite", "Page width", "Zoomt auf die Seitenbreite", "Zooms to the page width" },
    { "BarPage", "Seite", "Page", "", "" },
    { "ButtonPageAlign", "Ausrichtung", "Alignment", "Schaltet zwischen Seite im Hochformat und Querformat um, um zu testen, ob der Kopf in beiden Ausrichtungen funktioniert", "Switches between portrait and landscape mode to test whether the header works in both orientations" },
};

// One text in both languages. The rows are filled by position, so exchanging the two fields would
// swap the languages throughout the table while everything still compiles. A row written with a
// single string would compile too, leaving the second pointer null and the English text empty. The
// pointers refer to string literals, which live as long as the program, so nothing here is owned
// or freed.
struct Pair
{
    // Returned when the caller asks for German. The bytes must be UTF-8, because HeadFormText
    // decodes them as such: "Einfügen:" has nine characters but ten bytes, as the ü takes two.
    // Saving or compiling this source in another encoding would garble the umlauts on screen.
    const char *de;
    // Returned when the caller does not ask for German. It may be identical to the German text, as
    // in the OK row, so equal strings do not mean that a translation is lacking.
    const char *en;
};

// The row number is the numeric value of the HeadFormTextId, so a new text must be inserted at the
// same position here and in the enumeration. The assertion below compares only the number of rows,
// 29 at present; two exchanged rows pass it and show the wrong text. Some rows have an inner
// format that both languages must share: file filters alternate description and patterns between
// bars, the list kinds are nine entries in the same order, so that a position means the same kind
// in either language, and %1 marks the spot for a value.
const Pair Texts[] = {
    { "Seitenkopf bearbeiten", "Edit page header" },
    { "Eingangstext bearbeiten", "Edit introductory-text" },
    { "Seitenfuß bearbeiten", "Edit page footer" },
    { "Abschlußtext bearbeiten", "Edit closure-text" },
    { "Textblock bearbeiten", "Edit text block" },
    { "OK", "OK" },
    { "Abbrechen", "Cancel" },
    { "Einfügen:", "Insert:" },
    { "Grafik Datei|*.jpg;*.jpeg;*.png;*.bmp|Alle Dateien|*.*", "Picture Files|*.jpg;*.jpeg;*.png;*.bmp|All Files|*.*" },
    { "<Seitennummer>", "<Page-Number>" },
    { "<Seitenanzahl>", "<Page-Count>" },
    { "<Listen-Datum>", "<List-Date>" },
    { "<Listen-Name>", "<List-Name>" },
    { "<Vorlagen-Name>", "<Template-Name>" },
    { "<Projekt-Name>", "<Project-Name>" },
    { "Musterobjekt", "Sample-object" },
    { "Musterstraße, 12345 Musterstadt", "Samplestreet, 12345 Samplevill" },
    { "Richtext-File|*.rtf", "Richtext-File|*.rtf" },
    { "Eine Vorlage mit diesem Namen existiert bereits.", "A template with this name already exists." },
    { "Wollen Sie wirklich die ausgewählte Vorlage löschen?\r\rDies kann nicht rückgängig gemacht werden.", "Do you realy want to delete the selected template?\r\rThis can not be undone." },
    { "Das Textfeldes enthält keinen Inhalt.", "The editor doesn't have content." },
    { "Der Inhalt des Textfeldes wurde aus einem anderm Template geladen, wollen Sie das aktuelle Template trotzdem ersetzen?", "The content of the editor was loaded from a other template. Do you want to override the selected template?" },
    { "Der Inhalt des Textfeldes wurde geändert, wollen Sie die Änderungen durch die Vorlage ersetzen?", "The content of the editor was modified. Do you want to override it by the template?" },
    { "Die Vorlage konnte nicht gespeichert werden.", "The template could not be saved." },
    { "Keine", "None" },
    { "Punkt|Kreis|Quadrat|1, 2, 3|a, b, c|A, B, C|i, ii, iii|I, II, III|Keine Aufzählung", "Bullet|Circle|Square|1, 2, 3|a, b, c|A, B, C|i, ii, iii|I, II, III|No list" },
    { "Tabulatoren in cm (durch ; getrennt):", "Tab stops in cm (separated by ;):" },
    { "\"%1\" ist keine gültige Position in cm.", "\"%1\" is no valid position in cm." },
    { "Eingabe", "Typing" },
};
// clang-format on

static_assert(std::size(Texts) == size_t(HeadFormTextId::Count));

} // namespace

// Gives access to the element rows without copying them; count is purely an output and its
// previous value is ignored. The caller may read the indexes 0 to count - 1 and must not free the
// pointer. The name is not a unique key: BarFont and BarParagraph each head two rows, so a search
// that stops at the first match does not reach the second. German captions repeat as well, "Zeile
// markieren" standing for both a table row and a text line, so elements have to be told apart by
// name rather than by caption.
const THeadFormElementText *HeadFormElementTexts(int &count)
{
    // Taken from the array type at compile time, so an added or removed row is counted without
    // further edits. The table has no closing row to mark its end, which makes this count the only
    // limit for a loop over it. The cast matches the int of the parameter.
    count = int(std::size(ElementTexts));
    // The array turns into a pointer to its first row here, and with that its length is lost to
    // the caller. The table has static storage, so the pointer stays valid for the whole run and
    // is the same for each call; it can be kept instead of being fetched again.
    return ElementTexts;
}

// Looks up the row of the id and converts the chosen language into a new QString. The value 6, for
// example, selects the seventh row and gives "Abbrechen" with german true and "Cancel" with false.
// The language is passed with each call, so strings fetched earlier keep their old language until
// the caller asks again. Marks such as %1 come back unchanged; filling them in, for instance with
// QString::arg, is left to the caller, and so is splitting the texts that hold several entries
// between bars.
QString HeadFormText(HeadFormTextId id, bool german)
{
    // There is no range check: the id must lie between 0 and Count - 1, which is 28 with the
    // present rows. Count only states the size, and passing it would read one row past the end.
    // The reference avoids copying the pair.
    const Pair &pair = Texts[int(id)];
    // Decoding as UTF-8 matters for the umlauts and the ß; read as Latin-1, the two bytes of an ü
    // would appear as two separate characters. The result holds its own copy of the characters, so
    // callers can append to it, as showTemplateError does with the error's message, without
    // touching the table.
    return QString::fromUtf8(german ? pair.de : pair.en);
}

} // namespace checklists
