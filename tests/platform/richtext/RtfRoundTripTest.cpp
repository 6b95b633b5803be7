#include "ReferenceDocument.h"

#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <gtest/gtest.h>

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
    ASSERT_NE(table, nullptr);
    QTextTableCellFormat cell = table->cellAt(1, 0).format().toTableCellFormat();
    setBorder(cell, Side::Left, BorderLine { btDouble, 25, QColor(Qt::red) });
    table->cellAt(1, 0).setFormat(cell);
    const QStringList differences = compareDocuments(original, changed);
    ASSERT_EQ(differences.size(), 1) << differences.join(u'\n').toStdString();
    EXPECT_TRUE(differences.first().contains(QStringLiteral("border 0 width")));
}
