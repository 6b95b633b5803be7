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
    static QByteArray write(const RichDocument &document);
};

} // namespace platform::richtext
