// Entry texts as the program stores them (RTF kept as text, empty or plain text) and files
// of any of the formats the editor loads, read into documents.
#include "platform/richtext/RichDocument.h"
#include "platform/richtext/RtfReader.h"

#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

using platform::richtext::RichDocument;
using platform::richtext::RtfReader;

TEST(StoredText, BytesFollowTheAnsiCodePageAndEscapeTheRest)
{
    // The second byte literal is split after \xdf because a hex escape takes in every hex digit
    // behind it, and the letter e is one.
    const struct
    {
        QString stored;
        QByteArray bytes;
    } cases[] = {
        { QStringLiteral("{\\rtf1 abc}"), "{\\rtf1 abc}" },
        { QStringLiteral("Gro\u00dfe \u20ac"),
            "Gro\xdf"
            "e \x80" },
        { QStringLiteral("\u0141\u4e2d"), "\\u321?\\u20013?" },
        { QStringLiteral("\U0001F600"), "\\u-10179?\\u-8704?" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(RtfReader::storedBytes(c.stored), c.bytes) << c.stored.toStdString();
}

// Blanks before the RTF opening do not turn an entry into plain text, CR LF counts as one line
// end, and a closing \par adds no empty paragraph.
TEST(StoredText, EntriesReadAsTheEditorShowsThem)
{
    const struct
    {
        const char *name;
        QString stored;
        QString shown;
    } cases[] = {
        { "empty", QString(), QString() },
        { "plain text", QStringLiteral("eins\r\nzwei"), QStringLiteral("eins\nzwei") },
        { "RTF with raw letters", QStringLiteral("{\\rtf1\\ansi T\u00fcr \u0141\\par}"),
            QStringLiteral("T\u00fcr \u0141") },
        { "RTF with escapes", QStringLiteral("  {\\rtf1\\ansi T\\'fcr\\par}"),
            QStringLiteral("T\u00fcr") },
    };
    for (const auto &c : cases) {
        RichDocument document;
        RtfReader::readStored(document, c.stored);
        EXPECT_EQ(document.body()->toPlainText(), c.shown) << c.name;

        // Inserting goes behind existing text, so the first stored paragraph has to continue the
        // line of the cursor. An empty entry leaves just "vor ".
        RichDocument inserted;
        QTextCursor cursor(inserted.body());
        cursor.insertText(QStringLiteral("vor "));
        RtfReader::insertStored(inserted, cursor, c.stored);
        EXPECT_EQ(inserted.body()->toPlainText(), QStringLiteral("vor ") + c.shown) << c.name;
    }
}

// The encoding follows from the content: HTML without a charset and text with a byte order mark
// are UTF-8, other text is ANSI. The mark itself must not show up in the document.
TEST(StoredText, FilesOfEachFormatLoad)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
        QString shown;
    } cases[] = {
        { "RTF", "\r\n{\\rtf1\\ansi T\\'fcr\\par}", QStringLiteral("T\u00fcr") },
        { "HTML", "<!DOCTYPE html><html><body><p>T\xc3\xbcr</p><p>zwei</p></body></html>",
            QStringLiteral("T\u00fcr\nzwei") },
        { "HTML in the ANSI code page",
            "<html><head><meta charset=\"windows-1252\"></head><body>T\xfcr</body></html>",
            QStringLiteral("T\u00fcr") },
        { "UTF-8 text with a byte order mark", "\xef\xbb\xbfT\xc3\xbcr",
            QStringLiteral("T\u00fcr") },
        { "ANSI text", "T\xfcr\r\nzwei", QStringLiteral("T\u00fcr\nzwei") },
        { "empty file", "", QString() },
    };
    for (const auto &c : cases) {
        RichDocument document;
        RtfReader::readFile(document, c.bytes);
        EXPECT_EQ(document.body()->toPlainText(), c.shown) << c.name;
    }
}

} // namespace
