#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace platform::richtext {

// Plain text of an RTF text, as a rich-text control shows it: paragraphs are separated by
// CR LF (a paragraph mark at the very end adds nothing), \line and table rows end with
// CR LF, \tab and table cells give a tab (none after a row's last cell), \uN and \'hh
// (Windows-1252) give their characters, and field results are kept while field
// instructions, pictures, font, colour and style tables, document information, headers,
// footers, footnotes and every {\* ...} group are left out. Never raises: damaged input
// gives the text read up to the damage. A pure function, safe on any thread.
QString RtfToText(QByteArrayView rtf);
inline QString RtfToText(const QByteArray &rtf)
{
    return RtfToText(QByteArrayView(rtf));
}

// The same for RTF held as text. Characters above 0x7F, which RTF writes as escapes, are
// taken as the characters they are.
QString RtfToText(const QString &rtf);

} // namespace platform::richtext
