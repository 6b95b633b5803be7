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

    // The bytes of RTF kept as text (a database column, a template): each character the
    // ANSI code page holds becomes its byte, any other one a \uN escape, so that reading
    // decodes the text as RTF defines it. Editor and print both read stored RTF this way.
    static QByteArray storedBytes(const QString &stored);
    // Whether a stored text or a file's bytes are RTF (they start with "{\rtf").
    static bool isRtf(const QString &stored);
    static bool isRtf(QByteArrayView bytes);

    // Inserts a stored entry text as the editor loads it: RTF when it is RTF, otherwise
    // plain text, one paragraph per line; an empty text adds nothing.
    static void insertStored(RichDocument &document, QTextCursor &cursor, const QString &stored);
    // Replaces the document by a stored entry text, read as insertStored reads it.
    static void readStored(RichDocument &document, const QString &stored);
    // Replaces the document by a file's content: RTF, HTML or plain text (UTF-8 when the
    // bytes are valid UTF-8 or carry a byte order mark, else the ANSI code page).
    static void readFile(RichDocument &document, QByteArrayView bytes);
};

} // namespace platform::richtext
