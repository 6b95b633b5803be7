// Hyperlinks in RTF: written as HYPERLINK fields, read back into anchor formats, with
// addresses from outside kept as text that cannot change the field instruction.
#include "platform/richtext/RichFormats.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace platform::richtext;

namespace {

// One run of a paragraph as the tests see it: its text and the address it links to.
struct Link
{
    QString Text;
    QString Href;
    // False by default, so expected runs that are not bold can be written with text and address
    // alone.
    bool Bold = false;

    bool operator==(const Link &) const = default;
};

// GoogleTest finds this operator for its failure messages; without it a differing run would be
// printed as raw bytes.
std::ostream &operator<<(std::ostream &out, const Link &link)
{
    return out << '"' << link.Text.toStdString() << "\" -> \"" << link.Href.toStdString() << '"'
               << (link.Bold ? " bold" : "");
}

// The runs of the body's paragraphs (one entry per fragment), in order.
std::vector<Link> runs(const RichDocument &document)
{
    std::vector<Link> out;
    for (QTextBlock block = document.body()->begin(); block.isValid(); block = block.next()) {
        // A fragment ends where the character format changes, so one link with a bold word gives
        // two entries with the same address. Empty paragraphs give none.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // The address is taken only from a format marked as an anchor, so plain runs compare
            // equal with an empty address.
            out.push_back({ it.fragment().text(), format.isAnchor() ? format.anchorHref() : "",
                format.fontWeight() >= QFont::Bold });
        }
    }
    return out;
}

// The cursor goes on with the format of the text before it. Plain text after a link therefore has
// to be inserted with a format of its own, or it would become part of the link.
void addLink(QTextCursor &cursor, const QString &text, const QString &href, bool bold = false)
{
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(href);
    format.setFontUnderline(true);
    if (bold)
        format.setFontWeight(QFont::Bold);
    cursor.insertText(text, format);
}

} // namespace

TEST(RtfHyperlink, AddressesAndTextsSurviveTheRoundTripExactly)
{
    struct Case
    {
        const char *what;
        QString href;
        QString text;
    };
    // The strings are what the address and the text really are, without any RTF escapes. The
    // fourth address, for example, contains a backslash and a quote after the a and ends with two
    // backslashes, and exactly that must come back.
    const Case cases[] = {
        { "plain web address", QStringLiteral("https://example.org/a?b=1&c=2#top"),
            QStringLiteral("Beispiel") },
        { "quotes", QStringLiteral("https://example.org/\"quoted\"/x"),
            QStringLiteral("say \"hi\"") },
        { "backslashes", QStringLiteral("file:///C:\\Daten\\Plan.pdf"),
            QStringLiteral("C:\\Daten\\") },
        { "backslash before a quote", QStringLiteral("https://x.org/a\\\"b\\\\"),
            QStringLiteral("\\\"") },
        { "non-ASCII", QStringLiteral("https://bücher.example/Straße/€/日本"),
            QStringLiteral("Grüße €uro 日本 ∑") },
        { "braces and RTF words", QStringLiteral("https://x.org/}{\\fldrslt evil}\\par{"),
            QStringLiteral("{\\b not bold}") },
        // the address tries to end the argument and add switches of its own
        { "crafted switches", QStringLiteral("https://a.org\" \\l \"bookmark\" \\o \"tip"),
            QStringLiteral("harmless") },
        { "mail", QStringLiteral("mailto:info@example.org?subject=Prüfung"),
            QStringLiteral("info@example.org") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RichDocument document;
        QTextCursor cursor(document.body());
        cursor.insertText(QStringLiteral("vor "));
        addLink(cursor, c.text, c.href);
        // The empty format ends the link; without it " nach" would take over the anchor.
        cursor.insertText(QStringLiteral(" nach"), QTextCharFormat());

        const QByteArray rtf = RtfWriter::write(document);
        // No address or text contains this word, so the count is the number of link fields. A
        // second one would mean that the link was broken up.
        EXPECT_EQ(rtf.count("HYPERLINK"), 1) << rtf.toStdString();
        RichDocument copy;
        RtfReader::read(copy, rtf);
        EXPECT_EQ(copy.body()->toPlainText(), QStringLiteral("vor ") + c.text + " nach")
            << rtf.toStdString();
        // The plain runs on both sides show where the link starts and ends: a character that slips
        // out of the field instruction would change one of the three.
        const std::vector<Link> expected = { { QStringLiteral("vor "), "" }, { c.text, c.href },
            { QStringLiteral(" nach"), "" } };
        EXPECT_EQ(runs(copy), expected) << rtf.toStdString();
        // the written text is 7-bit, as the RTF the program stores always is
        for (const char ch : rtf)
            ASSERT_LT(uchar(ch), 0x80) << rtf.toStdString();
    }
}

TEST(RtfHyperlink, RunsOfOneLinkMakeOneFieldAndKeepTheirFormats)
{
    RichDocument document;
    QTextCursor cursor(document.body());
    // The first two runs share an address and differ only in weight, so they belong in one field.
    // The third has another address and needs a field of its own, although no plain text lies
    // between them.
    addLink(cursor, QStringLiteral("eins "), QStringLiteral("https://a.example/"));
    addLink(cursor, QStringLiteral("zwei"), QStringLiteral("https://a.example/"), true);
    addLink(cursor, QStringLiteral(" drei"), QStringLiteral("https://b.example/"));
    cursor.insertBlock();
    // Same address as the run before, but in a new paragraph, which makes it the third field.
    addLink(cursor, QStringLiteral("vier"), QStringLiteral("https://b.example/"));

    const QByteArray rtf = RtfWriter::write(document);
    // two links in the first paragraph, one in the second: a link never spans paragraphs
    EXPECT_EQ(rtf.count("HYPERLINK"), 3) << rtf.toStdString();
    RichDocument copy;
    RtfReader::read(copy, rtf);
    const std::vector<Link> expected = {
        { QStringLiteral("eins "), QStringLiteral("https://a.example/") },
        { QStringLiteral("zwei"), QStringLiteral("https://a.example/"), true },
        { QStringLiteral(" drei"), QStringLiteral("https://b.example/") },
        { QStringLiteral("vier"), QStringLiteral("https://b.example/") },
    };
    EXPECT_EQ(runs(copy), expected) << rtf.toStdString();
    // typing after the link at the end of a paragraph does not extend it
    EXPECT_FALSE(copy.body()->begin().charFormat().isAnchor());
    EXPECT_FALSE(copy.body()->lastBlock().charFormat().isAnchor());
}

TEST(RtfHyperlink, FieldInstructionsOfOtherWritersReadAsAddresses)
{
    struct Case
    {
        const char *instruction;
        const char *href;
    };
    // The instructions carry two layers of escapes below those of C++. Four backslashes in the RTF
    // text are two in the instruction and one in the address, as in C:\Daten. The \l switch adds
    // its text after a #, or stands alone as "#Kapitel" when there is no address, while \o and \t
    // leave no trace in the result.
    const Case cases[] = {
        { "HYPERLINK \"https://example.org/\"", "https://example.org/" },
        { "HYPERLINK https://example.org/x", "https://example.org/x" },
        { "  hyperlink   \"https://example.org/\"  ", "https://example.org/" },
        { "HYPERLINK \"https://example.org/\" \\\\l \"teil2\" \\\\o \"Tipp\" \\\\t \"_blank\"",
            "https://example.org/#teil2" },
        { "HYPERLINK \\\\l \"Kapitel\"", "#Kapitel" },
        { "HYPERLINK \\\\m \"https://example.org/map\"", "https://example.org/map" },
        { "HYPERLINK \"C:\\\\\\\\Daten\\\\\\\\a \\\\\"b\\\\\".pdf\"", "C:\\Daten\\a \"b\".pdf" },
        { "HYPERLINK \"https://example.org/\\'e4\\u8364?\"", "https://example.org/\u00e4\u20ac" },
        // split over groups, as some writers do
        { "{HYPER}{LINK \"https://ex}{ample.org/\"}", "https://example.org/" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.instruction);
        RichDocument document;
        // Each instruction gets the same visible result, underlined in a group of its own, so the
        // text and the number of runs stay the same and only the address varies.
        RtfReader::read(document,
            QByteArray("{\\rtf1\\ansi vor {\\field{\\*\\fldinst ") + c.instruction
                + "}{\\fldrslt {\\ul Text}}} nach\\par}");
        EXPECT_EQ(document.body()->toPlainText(), QStringLiteral("vor Text nach"));
        const std::vector<Link> expected = { { QStringLiteral("vor "), "" },
            { QStringLiteral("Text"), QString::fromUtf8(c.href) },
            { QStringLiteral(" nach"), "" } };
        EXPECT_EQ(runs(document), expected);
    }
}

TEST(RtfHyperlink, FieldsThatAreNoLinksStayWhatTheyWere)
{
    struct Case
    {
        const char *field;
        const char *text;
        FieldKind kind;
        const char *name;
    };
    // The name of the variable shows the same escapes as in links: the quotes around b are escaped
    // in the instruction and come back as plain quotes, giving a "b". The switch of the DATE field
    // must not show up in the text.
    const Case cases[] = {
        // without a result the link shows its address
        { "{\\field{\\*\\fldinst HYPERLINK \"https://example.org/\"}}", "https://example.org/",
            FieldKind::None, "" },
        { "{\\field{\\*\\fldinst MERGEFIELD \"PROJECTNAME\"}{\\fldrslt P}}", "P",
            FieldKind::TextObject, "PROJECTNAME" },
        { "{\\field{\\*\\fldinst DOCVARIABLE \"a \\\\\"b\\\\\"\"}{\\fldrslt V}}", "V",
            FieldKind::Variable, "a \"b\"" },
        { "{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}", "3", FieldKind::PageNumber, "" },
        // an empty link and unknown fields show their results only
        { "{\\field{\\*\\fldinst HYPERLINK \"\"}{\\fldrslt leer}}", "leer", FieldKind::None, "" },
        { "{\\field{\\*\\fldinst HYPERLINK}{\\fldrslt nichts}}", "nichts", FieldKind::None, "" },
        { "{\\field{\\*\\fldinst DATE \\\\@ \"d.M.yyyy\"}{\\fldrslt 1.2.2026}}", "1.2.2026",
            FieldKind::None, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        RichDocument document;
        RtfReader::read(document, QByteArray("{\\rtf1\\ansi ") + c.field + "\\par}");
        const QTextBlock block = document.body()->begin();
        // This must stop the test: in an empty paragraph there would be no fragment for the next
        // line to take a format from.
        ASSERT_EQ(block.text(), QString::fromUtf8(c.text));
        const QTextCharFormat format = block.begin().fragment().charFormat();
        EXPECT_EQ(fieldKind(format), c.kind);
        EXPECT_EQ(fieldName(format), QString::fromUtf8(c.name));
        // The expectation is derived from the field text, so a new row that mentions example.org
        // is taken for a link to exactly the address below.
        const bool link = QByteArray(c.field).contains("example.org");
        EXPECT_EQ(format.isAnchor(), link);
        EXPECT_EQ(format.anchorHref(), link ? QStringLiteral("https://example.org/") : QString());
    }
}

// HTML pasted into the editor gives anchors; a stored entry (RTF) keeps them.
TEST(RtfHyperlink, LinksFromHtmlSurviveStoringAsRtf)
{
    RichDocument document;
    QTextCursor cursor(document.body());
    // The &quot; entities turn into real quotes inside the address, and the bold word splits the
    // first link into two runs. Both have to survive the field instruction.
    cursor.insertHtml(QStringLiteral("<p>Siehe <a href=\"https://example.org/a?x=&quot;1&quot;\">"
                                     "die <b>Seite</b></a> und "
                                     "<a href=\"mailto:a@b.de\">Mail</a>.</p>"));
    // The written RTF is 7-bit, so turning it into a string and back with Latin-1 loses nothing.
    const QString stored = QString::fromLatin1(RtfWriter::write(document));
    RichDocument copy;
    RtfReader::readStored(copy, stored);
    EXPECT_EQ(copy.body()->toPlainText(), QStringLiteral("Siehe die Seite und Mail."));
    const std::vector<Link> expected = {
        { QStringLiteral("Siehe "), "" },
        { QStringLiteral("die "), QStringLiteral("https://example.org/a?x=\"1\"") },
        { QStringLiteral("Seite"), QStringLiteral("https://example.org/a?x=\"1\""), true },
        { QStringLiteral(" und "), "" },
        { QStringLiteral("Mail"), QStringLiteral("mailto:a@b.de") },
        { QStringLiteral("."), "" },
    };
    EXPECT_EQ(runs(copy), expected) << stored.toStdString();
    // and what was read is written again byte for byte
    EXPECT_EQ(RtfWriter::write(copy), stored.toLatin1());
}
