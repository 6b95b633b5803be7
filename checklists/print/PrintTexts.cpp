/*
 * Gives the wording for one id in German or English, worked out from the two arguments alone, so
 * no language setting is kept between calls.
 */
#include "checklists/print/PrintTexts.h"

namespace checklists {

QString PrintText(PrintTextId Id, bool German)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out an id added without words.
    switch (Id) {
    case PrintTextId::Portrait:
        return German ? QStringLiteral(" Hochformat") : QStringLiteral(" Portrait");
    case PrintTextId::Landscape:
        return German ? QStringLiteral(" Querformat") : QStringLiteral(" Landscape");
    case PrintTextId::CustomPaper:
        return German ? QStringLiteral("Benutzerdefiniert") : QStringLiteral("Customn");
    case PrintTextId::PageOf1:
        // The blanks belong to the words: "Seite ", 2, " von " and 5 join up to "Seite 2 von 5".
        return German ? QStringLiteral("Seite ") : QStringLiteral("Page ");
    case PrintTextId::PageOf2:
        return German ? QStringLiteral(" von ") : QStringLiteral(" of ");
    case PrintTextId::SampleObjectName:
        return German ? QStringLiteral("Musterobjekt") : QStringLiteral("Sampleoject");
    case PrintTextId::SampleObjectAddress:
        return German ? QStringLiteral("Musterstraße, 12345 Musterstadt")
                      : QStringLiteral("Samplestreet, 12345 Samplevill");
    case PrintTextId::DocumentIncomplete:
        return German ? QStringLiteral("Das Dokument konnte nicht vollständig erstellt werden "
                                       "und wird weder gedruckt noch gespeichert.\n\n%1")
                      : QStringLiteral("The document could not be built completely and is "
                                       "neither printed nor saved.\n\n%1");
    }
    // Reached only when Id holds a value outside the enumerators; the answer is then a null
    // string.
    return QString();
}

} // namespace checklists
