#pragma once

#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfLexer.h"

#include <QByteArrayView>
#include <QTextCursor>

namespace platform::richtext {

// Reads RTF into a RichDocument: character and paragraph formats, tables (also nested),
// per-side cell borders, shading, heading rows, PNG and JPEG pictures, page breaks,
// fields, page setup, header and footer, document variables and paragraph styles.
// Unknown control words and {\* ...} groups are skipped. Damaged RTF raises ERtfError
// and leaves the target in an unspecified but valid state.
class RtfReader
{
public:
    // Replaces the whole document (body, header, footer, styles, variables, pictures) by
    // the RTF text. Page properties the text names are taken over; the others stay.
    static void read(RichDocument &document, QByteArrayView rtf);

    // Inserts the body of the RTF text at the cursor: the first paragraph continues the
    // cursor's paragraph and takes its paragraph format, and no paragraph mark is added
    // after the last one. Styles the document lacks are added; pictures are registered.
    static void insert(RichDocument &document, QTextCursor &cursor, QByteArrayView rtf);
};

} // namespace platform::richtext
