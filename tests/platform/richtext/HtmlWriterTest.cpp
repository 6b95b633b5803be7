/*
 * Checks the HTML text that HtmlWriter::writeBody produces for the body of a RichDocument. Each
 * test makes its own document, calls writeBody once and compares the returned string, so no state
 * passes between tests. Content arrives by one of three paths: the shared reference document, RTF
 * text parsed by RtfReader, or direct edits through a QTextCursor on doc.body(). The RTF tests
 * therefore also depend on the reader, and a failure there can come from either side. Most checks
 * look for fragments, which pins the order of declarations only inside a fragment.
 */
#include "ReferenceDocument.h"

#include "platform/richtext/HtmlWriter.h"
#include "platform/richtext/RtfReader.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

using namespace platform::richtext;

TEST(HtmlWriter, EmptyDocumentGivesEmptyText)
{
    // A QTextDocument holds one empty block even when nothing was inserted, so the writer must not
    // turn that block into a paragraph. The comparison accepts a null or an empty string, as
    // QString treats the two as equal.
    RichDocument doc;
    EXPECT_EQ(HtmlWriter::writeBody(doc), QString());
}

TEST(HtmlWriter, BodyOnlyWithoutSurroundingWhiteSpace)
{
    RichDocument doc;
    richtexttest::buildReferenceDocument(doc);
    const QString html = HtmlWriter::writeBody(doc);
    // The tags are searched without their closing bracket, so one with attributes is found too.
    EXPECT_FALSE(html.contains(QStringLiteral("<html"), Qt::CaseInsensitive));
    EXPECT_FALSE(html.contains(QStringLiteral("<body"), Qt::CaseInsensitive));
    EXPECT_FALSE(html.contains(QStringLiteral("<head"), Qt::CaseInsensitive));
    EXPECT_EQ(html, html.trimmed());
    EXPECT_FALSE(html.contains(QStringLiteral("Objektbegehung")))
        << "the page header is not part of the body";
}

TEST(HtmlWriter, TextAndCharacterFormats)
{
    RichDocument doc;
    RtfReader::read(doc,
        R"({\rtf1{\fonttbl{\f0 Arial;}{\f1 Courier New;}}{\colortbl;\red255\green0\blue0;\red0\green0\blue255;}
\qc {\b bold} {\i it} {\ul u} {\cf1 red} {\highlight2 hl} {\f1\fs28 mono} {\sub 2}
<a & "b"> \'e4\'80\u937?\u-10179?\u-8704?\tab x\line y\par})");
    const QString html = HtmlWriter::writeBody(doc);
    const QString expected[] = {
        "text-align:center;",
        "font-weight:bold;\">bold</span>",
        "font-style:italic;\">it</span>",
        "text-decoration:underline;",
        "color:#ff0000;",
        "background-color:#0000ff;",
        "font-family:'Courier New';font-size:14pt;",
        "vertical-align:sub;",
        "&lt;a &amp; &quot;b&quot;&gt; &#228;&#8364;&#937;&#128512;&#9;x<br>y",
    };
    for (const QString &part : expected)
        EXPECT_TRUE(html.contains(part)) << part.toStdString() << "\nin\n" << html.toStdString();
}

TEST(HtmlWriter, TablesWithSpansBordersShadingAndPictures)
{
    RichDocument doc;
    const QString png = doc.addImage(richtexttest::pngBytes(6, 3));
    QTextCursor cursor(doc.body());
    QTextTableFormat format;
    // Twenty twips make a point, so the columns are 50pt and 100pt wide; the merged cell must
    // report their sum, 150pt.
    format.setColumnWidthConstraints({ QTextLength(QTextLength::FixedLength, twipsToPx(1000)),
        QTextLength(QTextLength::FixedLength, twipsToPx(2000)) });
    QTextTable *table = cursor.insertTable(2, 2, format);
    QTextTableCellFormat cell;
    setBorder(cell, Side::Left, BorderLine { btDouble, 30, QColor(Qt::red) });
    setBorder(cell, Side::Bottom, BorderLine { btSingle, 15, QColor(Qt::black) });
    // Half black over white gives the grey #808080 expected below.
    setShading(cell, QColor(0, 0, 0), 50);
    cell.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    table->cellAt(0, 0).setFormat(cell);
    table->mergeCells(0, 0, 1, 2);
    // The second merge starts from a cell that already spans two columns and widens it to both
    // rows, so colspan and rowspan must both be 2.
    table->mergeCells(0, 0, 2, 2);
    QTextCursor inCell = table->cellAt(0, 0).firstCursorPosition();
    // 90 and 45 come out as 6 and 3, the same fifteen to one as the border widths 30 and 15, which
    // give 2px and 1px.
    RichDocument::insertImage(inCell, png, 90, 45);

    const QString html = HtmlWriter::writeBody(doc);
    EXPECT_TRUE(html.contains(QStringLiteral("<td colspan=\"2\" rowspan=\"2\" style=\"")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("border-left:2px double #ff0000;")));
    EXPECT_TRUE(html.contains(QStringLiteral("border-bottom:1px solid #000000;")));
    EXPECT_TRUE(html.contains(QStringLiteral("background-color:#808080;")));
    EXPECT_TRUE(html.contains(QStringLiteral("width:150pt;")));
    EXPECT_TRUE(html.contains(QStringLiteral("vertical-align:middle;")));
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"data:image/png;base64,")
        + QString::fromLatin1(doc.imageData(png).toBase64())
        + QStringLiteral("\" width=\"6\" height=\"3\">")));
    // The grid still has four positions; the three covered by the span must not get cells of their
    // own.
    EXPECT_EQ(html.count(QStringLiteral("<td")), 1);
}

TEST(HtmlWriter, FontNamesCannotLeaveTheStyleAttribute)
{
    RichDocument doc;
    // The font name holds both kinds of quote and angle brackets. Those and the slash are dropped,
    // while the letters stay and \'e9 becomes a numeric reference.
    RtfReader::read(doc, R"({\rtf1{\fonttbl{\f0 Evil'"><script>x</script>\'e9;}}\f0 text})");
    const QString html = HtmlWriter::writeBody(doc);
    EXPECT_FALSE(html.contains(QStringLiteral("<script"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("font-family:'Evilscriptxscript&#233;';")))
        << html.toStdString();
}

TEST(HtmlWriter, PicturesFromQtResourcesAreWritten)
{
    // a picture an editor inserts through Qt's own resources, not through addImage
    RichDocument doc;
    const QUrl name(QStringLiteral("pasted-picture"));
    // The image's pixels are never set, so only its size can be compared at the end.
    doc.body()->addResource(QTextDocument::ImageResource, name, QImage(9, 6, QImage::Format_RGB32));
    QTextCursor cursor(doc.body());
    cursor.insertText(QStringLiteral("see "));
    QTextImageFormat image;
    image.setName(name.toString());
    cursor.insertImage(image);
    const QString html = HtmlWriter::writeBody(doc);
    const qsizetype at = html.indexOf(QStringLiteral("data:image/png;base64,"));
    ASSERT_GE(at, 0) << html.toStdString();
    // 22 is the length of the prefix "data:image/png;base64,"; the data runs from there to the
    // quote that closes the attribute.
    const qsizetype start = at + 22;
    const QByteArray base64 = html.mid(start, html.indexOf(u'"', start) - start).toLatin1();
    EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(base64)).size(), QSize(9, 6));
}

TEST(HtmlWriter, ListsAsListElements)
{
    RichDocument doc;
    QTextCursor cursor(doc.body());
    cursor.insertText(QStringLiteral("intro"));
    cursor.insertBlock();
    QTextListFormat bullets;
    bullets.setStyle(QTextListFormat::ListDisc);
    cursor.createList(bullets);
    cursor.insertText(QStringLiteral("apple"));
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("pear"));
    // A fresh block format carries no list, so this block leaves the bullets; the plain
    // insertBlock above copies the format and keeps "pear" in the list.
    cursor.insertBlock(QTextBlockFormat());
    QTextListFormat numbers;
    numbers.setStyle(QTextListFormat::ListUpperRoman);
    // Two indent levels are expected as a 60pt margin, with the second list a sibling of the first
    // and not nested in it.
    numbers.setIndent(2);
    cursor.createList(numbers);
    cursor.insertText(QStringLiteral("first"));
    const QString html = HtmlWriter::writeBody(doc);
    const QRegularExpression expected(QStringLiteral(
        "<p[^>]*>intro</p>\\s*<ul style=\"[^\"]*list-style-type:disc;\">\\s*<li[^>]*>apple</li>\\s*"
        "<li[^>]*>pear</li>\\s*</ul>\\s*<ol style=\"[^\"]*margin-left:60pt;[^\"]*"
        "list-style-type:upper-roman;\">\\s*<li[^>]*>first</li>\\s*</ol>"));
    EXPECT_TRUE(html.contains(expected)) << html.toStdString();
}

// Links are written as link elements: runs of one address share one element, a link ends
// where its address ends or changes, and the address cannot leave its attribute.
TEST(HtmlWriter, LinksAreLinkElements)
{
    RichDocument doc;
    QTextCursor cursor(doc.body());
    // An empty address leaves the run without an anchor.
    const auto run = [&](const QString &text, const QString &href, bool bold = false) {
        QTextCharFormat format;
        if (!href.isEmpty()) {
            format.setAnchor(true);
            format.setAnchorHref(href);
        }
        if (bold)
            format.setFontWeight(QFont::Bold);
        cursor.insertText(text, format);
    };
    run(QStringLiteral("Siehe "), {});
    run(QStringLiteral("den "), QStringLiteral("https://example.org/plan?a=1&b=2"));
    // Bold makes this a separate run with the same address, so the span has to open and close
    // inside the link already begun by "den ".
    run(QStringLiteral("Plan"), QStringLiteral("https://example.org/plan?a=1&b=2"), true);
    run(QStringLiteral("Mail"), QStringLiteral("mailto:bau@example.org\" onclick=\"x"));
    run(QStringLiteral(" und Ende"), {});
    cursor.insertBlock();
    run(QStringLiteral("Zweiter Absatz"), QStringLiteral("https://example.org/zwei"));

    const QString html = HtmlWriter::writeBody(doc);
    const QString expected[] = {
        "Siehe <a href=\"https://example.org/plan?a=1&amp;b=2\">den <span "
        "style=\"font-weight:bold;\">Plan</span></a><a "
        "href=\"mailto:bau@example.org&quot; onclick=&quot;x\">Mail</a> und Ende</p>",
        "<a href=\"https://example.org/zwei\">Zweiter Absatz</a></p>",
    };
    for (const QString &part : expected)
        EXPECT_TRUE(html.contains(part)) << part.toStdString() << "\nin\n" << html.toStdString();
    // Five linked or plain runs in the first paragraph give two links, and the second paragraph
    // adds one.
    EXPECT_EQ(html.count(QStringLiteral("<a ")), 3);
    EXPECT_EQ(html.count(QStringLiteral("</a>")), 3);
}
