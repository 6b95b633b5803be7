/*
 * Checks that rich text survives being written as RTF and read back. A reference document goes
 * through RtfWriter and RtfReader into a second document, and the two are compared by content or
 * by the bytes of a second write. A deliberately altered copy shows that the comparison can report
 * a difference, and a table with a short row shows when its filler cell counts as text.
 */
#include "ReferenceDocument.h"

#include "platform/richtext/HtmlWriter.h"
#include "platform/richtext/RichFormats.h"
#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <gtest/gtest.h>

#include <QTextCursor>
#include <QTextTable>

using namespace platform::richtext;
using richtexttest::buildReferenceDocument;
using richtexttest::compareDocuments;

TEST(RtfRoundTrip, ReferenceDocumentReadsBackEqualInContentAndFormats)
{
    RichDocument original;
    buildReferenceDocument(original);
    const QByteArray rtf = RtfWriter::write(original);

    RichDocument copy;
    RtfReader::read(copy, rtf);

    const QStringList differences = compareDocuments(original, copy);
    EXPECT_TRUE(differences.isEmpty()) << differences.join(u'\n').toStdString() << "\n"
                                       << rtf.left(4000).toStdString();
}

TEST(RtfRoundTrip, WritingWhatWasReadGivesTheSameBytes)
{
    RichDocument original;
    buildReferenceDocument(original);
    const QByteArray first = RtfWriter::write(original);
    RichDocument copy;
    RtfReader::read(copy, first);
    EXPECT_EQ(RtfWriter::write(copy), first);
}

TEST(RtfRoundTrip, ComparisonSeesDifferences)
{
    // guards the round-trip tests against a comparison that finds nothing
    RichDocument original;
    buildReferenceDocument(original);
    RichDocument changed;
    RtfReader::read(changed, RtfWriter::write(original));
    QTextCursor cursor(changed.body());
    cursor.movePosition(QTextCursor::End);
    QTextTable *table = nullptr;
    for (QTextFrame *frame : changed.body()->rootFrame()->childFrames()) {
        if ((table = qobject_cast<QTextTable *>(frame)))
            break;
    }
    // If none of the frames is a table, the last cast leaves a null pointer here.
    ASSERT_NE(table, nullptr);
    QTextTableCellFormat cell = table->cellAt(1, 0).format().toTableCellFormat();
    setBorder(cell, Side::Left, BorderLine { btDouble, 25, QColor(Qt::red) });
    // format() gave a copy, so the new border reaches the document only through setFormat().
    table->cellAt(1, 0).setFormat(cell);
    const QStringList differences = compareDocuments(original, changed);
    ASSERT_EQ(differences.size(), 1) << differences.join(u'\n').toStdString();
    EXPECT_TRUE(differences.first().contains(QStringLiteral("border 0 width")));
}

// A short row is padded out with a filler cell; in the editor a user can still type into
// it, and what was typed must not be dropped on saving.
TEST(RtfRoundTrip, TextTypedIntoAFillerCellIsKept)
{
    RichDocument document;
    // The first row defines two cells and the second only one, so grid position (1, 1) has no cell
    // in the source.
    RtfReader::read(document,
        "{\\rtf1\\ansi\\trowd\\cellx2000\\cellx4000\\pard\\intbl one\\cell "
        "two\\cell\\row\\trowd\\cellx2000\\pard\\intbl three\\cell\\row}");
    QTextTable *table = richtexttest::firstTable(document.body());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->columns(), 2);
    const QTextTableCell filler = table->cellAt(1, 1);
    ASSERT_TRUE(filler.format().boolProperty(Prop::CellFiller));

    // untouched, the filler is no cell of the text
    EXPECT_EQ(RtfWriter::write(document).count("\\cell "), 0);
    // Of the 2 x 2 = 4 grid positions, three are written: one, two and three.
    EXPECT_EQ(RtfWriter::write(document).count("\\cell\n"), 3);

    // Typing changes the cell's text but not its format, so the filler mark is still set when the
    // document is written and cannot alone decide whether the cell is left out.
    QTextCursor cursor = filler.firstCursorPosition();
    cursor.insertText(QStringLiteral("typed"));
    const QByteArray rtf = RtfWriter::write(document);
    RichDocument copy;
    RtfReader::read(copy, rtf);
    EXPECT_TRUE(copy.body()->toPlainText().contains(QStringLiteral("typed"))) << rtf.toStdString();
    EXPECT_TRUE(HtmlWriter::writeBody(document).contains(QStringLiteral("typed")));
}
