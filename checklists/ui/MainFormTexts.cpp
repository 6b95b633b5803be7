/*
 * Supplies the main window's dialog texts in German or English. MainFormText uses the id directly
 * as the index into the table and picks the column by the form language at the time of the call,
 * so the rows must stay in the order of the MainTextId enum.
 */
#include "checklists/ui/MainFormTexts.h"

#include "checklists/texts/Language.h"

namespace checklists {

namespace {

struct Text
{
    MainTextId id;
    const char *german;
    const char *english;
};

const Text Texts[] = {
    { MainTextId::Cancel, "Abbrechen", "Cancel" },
    { MainTextId::Close, "Schließen", "Close" },
    { MainTextId::Edit, "Bearbeiten", "Edit" },
    { MainTextId::LinkRoot, "Listen", "Lists" },
    { MainTextId::LinkNameTitle, "Name der Liste im Projekt", "Name of the list in the project" },
    { MainTextId::LinkModeLink,
        " Verknüpfung (Änderungen am Entwurf wirken sich auf Verknüpfungen aus)",
        " Link (changes to the draft affect links)" },
    { MainTextId::LinkModeCopy, " Kopie (Änderungen am Entwurf wirken sich nicht auf Kopien aus)",
        " Copy (changes to the draft do not affect copies)" },
    { MainTextId::AboutRights, "Alle Rechte vorbehalten.", "All rights reserved." },
};

// Catches a missing or surplus row at compile time, but not two rows in the wrong order.
static_assert(std::size(Texts) == size_t(MainTextId::Count));

} // namespace

QString MainFormText(MainTextId id)
{
    // No range check: Count is not a valid id.
    const Text &text = Texts[int(id)];
    return QString::fromUtf8(IsFormLanguageGerman() ? text.german : text.english);
}

} // namespace checklists
