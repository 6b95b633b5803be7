// RTF as an exchange format: texts as other programs write them are read, written by us
// and read again, and both readings show the same thing.

#include "ReferenceDocument.h"

#include "platform/richtext/FlowLayout.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"
#include "platform/richtext/TextWalk.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextList>
#include <QTextTable>

#include <functional>

using namespace platform::richtext;

namespace {

QList<QTextFragment> fragments(const QTextBlock &block)
{
    QList<QTextFragment> result;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        result << it.fragment();
    return result;
}

// Finds the first paragraph that contains the text, not one that equals it, so search words must
// not occur earlier in the fixture. Without a match the returned block is invalid.
QTextBlock blockWithText(QTextDocument *document, const QString &text)
{
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next()) {
        if (b.text().contains(text))
            return b;
    }
    return {};
}

// Type, width and colour go into one string, so a whole line can be compared at once and a failure
// shows what was found.
QString describe(const std::optional<BorderLine> &line)
{
    if (!line)
        return QStringLiteral("none");
    return QStringLiteral("%1/%2/%3").arg(line->Type).arg(line->Width).arg(line->Color.name());
}

// Checks one reading of a fixture; returns what is wrong, empty when all is right.
using Check = std::function<QString(RichDocument &)>;

struct Fixture
{
    const char *name;
    QByteArray rtf; // the text as another program writes it, or empty with build
    Check check;
    // An empty function tests as false, which is how the test tells the two kinds of fixture
    // apart. Those that bring RTF text can leave this member out.
    std::function<void(RichDocument &)> build = {}; // the document as an editor makes it
};

// Each paragraph as "text" or "text<list number:style/indent/suffix>"; list numbers count
// the lists in order of appearance.
QString checkLists(RichDocument &doc)
{
    QStringList parts;
    QList<const QTextList *> lists;
    for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next()) {
        QString part = b.text();
        if (const QTextList *list = b.textList()) {
            // Lists are told apart by their object, so two paragraphs get the same number only if
            // they belong to the same QTextList. A reader that starts a new list for each item
            // would give "second" the number 1.
            if (!lists.contains(list))
                lists << list;
            // Qt's list styles are negative numbers, and the sign is turned for easier reading: 1
            // is a disc, 2 a circle, 4 decimal.
            part += QStringLiteral("<%1:%2/%3/%4>")
                        .arg(lists.indexOf(list))
                        .arg(-int(list->format().style()))
                        .arg(list->format().indent())
                        .arg(list->format().numberSuffix());
        }
        parts << part;
    }
    // The paragraph "plain" has no list and gets no marker. The two numbered items after it form
    // list 1, with indent 2 from their wider left margin and the full stop as suffix.
    const QString got = parts.join(u' ');
    return got
            == QStringLiteral("first<0:1/1/> second<0:1/1/> plain one<1:4/2/.> two<1:4/2/.> "
                              "round<2:2/1/>")
        ? QString()
        : got;
}

// Two cells of 4,000 twips; the first holds a table of 100 %, the second one of 25 % and a
// free column.
void buildNestedPercentages(RichDocument &doc)
{
    QTextCursor cursor(doc.body());
    QTextTableFormat outer;
    outer.setColumnWidthConstraints({ QTextLength(QTextLength::FixedLength, twipsToPx(4000)),
        QTextLength(QTextLength::FixedLength, twipsToPx(4000)) });
    // Padding, spacing and border are all set to 0 so that the full 4,000 twips of a cell are left
    // for the table inside. Any of them would take room away and change the widths expected by the
    // check.
    outer.setCellPadding(0);
    outer.setCellSpacing(0);
    outer.setBorder(0);
    QTextTable *table = cursor.insertTable(1, 2, outer);
    QTextTableFormat full;
    full.setColumnWidthConstraints({ QTextLength(QTextLength::PercentageLength, 100) });
    full.setBorder(0);
    full.setCellSpacing(0);
    QTextCursor first = table->cellAt(0, 0).firstCursorPosition();
    first.insertTable(1, 1, full)
        ->cellAt(0, 0)
        .firstCursorPosition()
        .insertText(QStringLiteral("full"));
    QTextTableFormat mixed;
    // A default QTextLength is a variable one, so the second column takes what the first leaves:
    // 25 % of 4,000 is 1,000, and 3,000 remain.
    mixed.setColumnWidthConstraints(
        { QTextLength(QTextLength::PercentageLength, 25), QTextLength() });
    mixed.setBorder(0);
    mixed.setCellSpacing(0);
    QTextCursor second = table->cellAt(0, 1).firstCursorPosition();
    QTextTable *inner = second.insertTable(1, 2, mixed);
    inner->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("quarter"));
    inner->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("rest"));
}

// Widths in twips of the columns of the table nested in each cell of the first table, as
// laid out on the page.
QString checkNestedPercentages(RichDocument &doc)
{
    QTextTable *outer = nullptr;
    // The cast gives null for frames that are not tables. Once a table is found the condition
    // keeps it, so later ones do not replace it.
    for (QTextFrame *frame : doc.body()->rootFrame()->childFrames())
        outer = outer ? outer : qobject_cast<QTextTable *>(frame);
    if (!outer)
        return QStringLiteral("no table");
    QStringList widths;
    for (int c = 0; c < outer->columns(); ++c) {
        const QTextTableCell cell = outer->cellAt(0, c);
        // Percentages refer to the room inside the cell, which itself follows from the outer
        // columns and the width of the page. The outer table therefore has to be measured first.
        const qreal room = cellContentWidth(outer, cell, doc.layoutWidth());
        for (const TextChild &child : textChildren(cell.begin())) {
            // A cell's children are paragraphs and frames. Only the frames count here, which
            // passes over the empty paragraphs Qt keeps around a nested table.
            if (auto *const *frame = std::get_if<QTextFrame *>(&child)) {
                QStringList columns;
                // Widths are worked out in pixels and turned back into rounded twips, so the
                // comparison does not depend on fractions: 1,000 twips are 66.67 pixels and come
                // back as 1,000.
                for (qreal w : tableColumnWidths(qobject_cast<QTextTable *>(*frame), room))
                    columns << QString::number(pxToTwips(w));
                widths << columns.join(u'+');
            }
        }
    }
    const QString got = widths.join(QStringLiteral(", "));
    return got == QStringLiteral("4000, 1000+3000") ? QString() : got;
}

QString checkBoxed(RichDocument &doc)
{
    const QTextBlock block = blockWithText(doc.body(), QStringLiteral("boxed"));
    if (!block.isValid())
        return QStringLiteral("paragraph missing");
    QString wrong;
    // \box stands for all four sides, so each of them must show the double line of 30 twips in the
    // first colour after the automatic one, which is red.
    for (int side = 0; side < 4; ++side) {
        const QString line = describe(border(block.blockFormat(), Side(side)));
        if (line != QStringLiteral("4/30/#ff0000"))
            wrong += QStringLiteral("side %1: %2; ").arg(side).arg(line);
    }
    // The \pard before this paragraph resets the paragraph properties, so a border found here was
    // carried over from the one before.
    const QTextBlock plain = blockWithText(doc.body(), QStringLiteral("after"));
    if (borderFlags(plain.blockFormat()) != 0)
        wrong += QStringLiteral("the next paragraph has borders");
    return wrong;
}

QString checkFieldNames(RichDocument &doc)
{
    QStringList names;
    for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next()) {
        for (const QTextFragment &f : fragments(b)) {
            // The words between the fields have no field kind and are skipped. What remains is the
            // kind as a number and the name, in document order.
            if (fieldKind(f.charFormat()) != FieldKind::None)
                names << QStringLiteral("%1:%2")
                             .arg(int(fieldKind(f.charFormat())))
                             .arg(fieldName(f.charFormat()));
        }
    }
    // Names with blanks must come out whole and without their quotes, the escaped quotes around hi
    // must stay part of the name, and the MERGEFORMAT switch must not end up in it.
    const QStringList expected
        = { QStringLiteral("4:Name of the site"), QStringLiteral("3:Date of visit"),
              QStringLiteral("4:say \"hi\""), QStringLiteral("4:Plain") };
    return names == expected ? QString() : names.join(QStringLiteral(", "));
}

} // namespace

TEST(RtfExchange, FixturesReadWrittenAndReadAgain)
{
    // Raw strings keep the backslashes exactly as they stand in RTF, so a doubled one in these
    // texts is RTF's escape for a single backslash.
    const Fixture fixtures[] = {
        { "boxed paragraph",
            R"({\rtf1{\colortbl;\red255\green0\blue0;}
\pard\box\brdrdb\brdrw30\brdrcf1 boxed\par
\pard after\par})",
            checkBoxed },
        { "field names with blanks",
            R"({\rtf1
{\field{\*\fldinst MERGEFIELD "Name of the site" \\* MERGEFORMAT}{\fldrslt site}} and
{\field{\*\fldinst  DOCVARIABLE  "Date of visit"}{\fldrslt date}} and
{\field{\*\fldinst MERGEFIELD "say \\"hi\\""}{\fldrslt hi}} and
{\field{\*\fldinst MERGEFIELD Plain}{\fldrslt plain}}\par})",
            checkFieldNames },
        { "numbered and bulleted lists",
            R"({\rtf1{\fonttbl{\f0 Arial;}{\f1 Symbol;}{\f2 Courier New;}}
{\pntext\f1\'b7\tab}\pard\fi-360\li600{\*\pn\pnlvlblt\pnf1\pnindent360{\pntxtb\'b7}}first\par
{\pntext\f1\'b7\tab}\pard\fi-360\li600{\*\pn\pnlvlblt\pnf1\pnindent360{\pntxtb\'b7}}second\par
\pard plain\par
{\pntext 1.\tab}\pard\fi-360\li1200{\*\pn\pnlvlbody\pndec\pnstart1{\pntxta .}}one\par
{\pntext 2.\tab}\pard\fi-360\li1200{\*\pn\pnlvlbody\pndec\pnstart1{\pntxta .}}two\par
\pard{\pn\pnlvlblt\pnf2{\pntxtb o}}{\pntext o\tab}round\par})",
            checkLists },
        { "nested tables with percentage and free widths", {}, checkNestedPercentages,
            buildNestedPercentages },
    };
    for (const Fixture &fixture : fixtures) {
        SCOPED_TRACE(fixture.name);
        RichDocument first;
        if (fixture.build)
            fixture.build(first);
        else
            RtfReader::read(first, fixture.rtf);
        // A check returns its complaint as text, so comparing with an empty string makes the
        // failure message say what was found.
        EXPECT_EQ(fixture.check(first).toStdString(), "") << "as read";
        const QByteArray written = RtfWriter::write(first);
        // Reading into a new document makes sure that whatever the check finds came from the
        // written text and was not left over from the first reading.
        RichDocument second;
        RtfReader::read(second, written);
        EXPECT_EQ(fixture.check(second).toStdString(), "") << "read again\n"
                                                           << written.toStdString();
        if (!fixture.build) {
            // what another program wrote reads the same from our text
            const QStringList differences = richtexttest::compareDocuments(first, second);
            EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString();
        }
    }
}
