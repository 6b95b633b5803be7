#pragma once

#include "platform/richtext/RichDocument.h"

#include <QByteArray>

namespace platform::richtext {

// Writes a RichDocument as RTF (7-bit text: Windows-1252 characters as \'hh, all others
// as \uN): page setup, header and footer, styles, variables, paragraphs, tables with their
// cell borders, shading and heading rows, pictures (PNG and JPEG as they were stored),
// fields and page breaks. RtfReader reads everything it writes back to the same model.
class RtfWriter
{
public:
    // What the written fields of variables and text objects show until a reader updates
    // them: their placeholders (the document reads back as it was), or the values they show
    // now (an export for readers that do not update such fields).
    enum class FieldResults { Placeholders, CurrentValues };

    static QByteArray write(
        const RichDocument &document, FieldResults results = FieldResults::Placeholders);
};

} // namespace platform::richtext
