#pragma once

#include <QString>

// Words the print document and the print window write, German and English, chosen by the
// caller's language.
namespace checklists {

enum class PrintTextId {
    Portrait, // " Hochformat"
    Landscape, // " Querformat"
    CustomPaper, // "Benutzerdefiniert"
    PageOf1, // "Seite " (default footer)
    PageOf2, // " von "
    SampleObjectName,
    SampleObjectAddress,
    DocumentIncomplete, // refusal to print or save a document whose build failed; %1 the cause
};

QString PrintText(PrintTextId Id, bool German);

} // namespace checklists
