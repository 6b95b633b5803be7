// The paginator lays out a copy of each document. The copy made in one walk must be the very
// document the fragment copy gives: same text, blocks, formats, frames and cells, and so the
// same layout, drawing and structure.

#include "platform/richtext/LayoutCopy.h"
#include "platform/richtext/FlowLayout.h"
#include "platform/richtext/RtfReader.h"

#include "ReferenceDocument.h"
#include "SampleDocument.h"
#include "tests/support/TestSupport.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace platform::richtext;

namespace {

// Lists a format's type, object type and properties as text, so that two formats can be compared
// across documents. QMap iterates in ascending key order, which makes the result independent of
// the order in which the properties were set.
QString describe(const QTextFormat &format)
{
    QString out;
    QDebug stream(&out);
    stream.nospace() << "type " << format.type() << " object " << format.objectType();
    const QMap<int, QVariant> properties = format.properties();
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        // object numbers are the document's own; what they stand for is compared below
        if (it.key() != QTextFormat::ObjectIndex)
            stream << " " << Qt::hex << it.key() << Qt::dec << "=" << it.value();
    }
    return out;
}

// Everything of a document that a copy must keep, one line per block, fragment and frame.
QStringList dump(const QTextDocument *document)
{
    // The block chain of a QTextDocument runs through table cells and nested frames as well, so
    // this one loop reaches all the text without descending into frames.
    QStringList out;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const int position = block.position();
        // The character before a block tells how the previous one ended: a plain paragraph end, or
        // the boundary of a cell or frame. Recording it shows a difference in structure even where
        // the visible text agrees. The first block has nothing before it and gets -1.
        const int mark = position > 0 ? int(document->characterAt(position - 1).unicode()) : -1;
        out << QStringLiteral("block at %1, %2 long, after %3, state %4")
                   .arg(position)
                   .arg(block.length())
                   .arg(mark, 0, 16)
                   .arg(block.userState());
        out << QStringLiteral("  paragraph ") + describe(block.blockFormat());
        // The format of the paragraph mark is listed apart from the runs because an empty
        // paragraph has no run that could show it.
        out << QStringLiteral("  mark ") + describe(block.charFormat());
        // Item number and count tell one list from several with equal formats. Two items of one
        // list give "0 of 2" and "1 of 2"; the same paragraphs in two separate lists would both
        // give "0 of 1".
        if (const QTextList *list = block.textList())
            out << QStringLiteral("  list item %1 of %2: %3")
                       .arg(list->itemNumber(block))
                       .arg(list->count())
                       .arg(describe(list->format()));
        // This is the innermost frame around the position. Text outside tables and frames belongs
        // to the root frame, so the result needs no null check.
        const QTextFrame *frame = document->frameAt(position);
        out << QStringLiteral("  frame %1..%2 %3")
                   .arg(frame->firstPosition())
                   .arg(frame->lastPosition())
                   .arg(describe(frame->frameFormat()));
        // A table is a special kind of frame; for other frames the cast gives null and the cell
        // line is left out.
        if (const auto *table = qobject_cast<const QTextTable *>(frame)) {
            const QTextTableCell cell = table->cellAt(position);
            out << QStringLiteral("  cell %1,%2 spans %3x%4 %5")
                       .arg(cell.row())
                       .arg(cell.column())
                       .arg(cell.rowSpan())
                       .arg(cell.columnSpan())
                       .arg(describe(cell.format()));
        }
        // A fragment is a stretch of text in one character format, so the positions of the runs
        // also show where the formatting changes.
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            out << QStringLiteral("  run at %1 \"%2\" %3")
                       .arg(fragment.position())
                       .arg(fragment.text(), describe(fragment.charFormat()));
        }
    }
    return out;
}

// Makes an empty document set up for print layout, to be filled by one of the copy functions. The
// image callback keeps a reference to owner, so owner must outlive the returned document.
std::unique_ptr<QTextDocument> layoutTarget(const RichDocument &owner)
{
    auto target = std::make_unique<QTextDocument>();
    // Without this the copying would also be recorded as undo steps.
    target->setUndoRedoEnabled(false);
    target->setDocumentLayout(new PrintDocumentLayout(
        target.get(), [&owner](const QString &name) { return owner.image(name); }));
    // Qt gives a new document a margin of its own, which would indent the text and narrow its
    // lines.
    target->setDocumentMargin(0);
    // Text without a font of its own takes the document's default font, so its line heights and
    // breaks depend on this setting.
    target->setDefaultFont(owner.body()->defaultFont());
    return target;
}

// Both copies of source, the fragment's first.
std::pair<std::unique_ptr<QTextDocument>, std::unique_ptr<QTextDocument>> copies(
    const RichDocument &owner, const QTextDocument *source)
{
    // Each copy gets its own target, built the same way, so a difference between the two can only
    // come from the copy functions. The fragment copy serves as the reference.
    auto expected = layoutTarget(owner);
    copyContentThroughFragment(source, expected.get());
    auto actual = layoutTarget(owner);
    copyContent(source, actual.get());
    return { std::move(expected), std::move(actual) };
}

// Compares both copies of body, header and footer line by line through dump. The parameter what
// names the sample in the failure message.
void expectSameCopies(const RichDocument &owner, const QString &what)
{
    const QTextDocument *parts[] = { owner.body(), owner.header(), owner.footer() };
    for (const QTextDocument *source : parts) {
        const auto [expected, actual] = copies(owner, source);
        const QStringList want = dump(expected.get()), got = dump(actual.get());
        EXPECT_EQ(want.size(), got.size()) << qPrintable(what);
        // The loop ends with the shorter list, since the size check above does not stop the
        // function.
        for (qsizetype i = 0; i < qMin(want.size(), got.size()); ++i) {
            if (want[i] != got[i]) {
                ADD_FAILURE() << qPrintable(what) << ", line " << i
                              << "\nfragment: " << qPrintable(want[i])
                              << "\nwalk:     " << qPrintable(got[i]);
                // One missing or extra character shifts the positions in the lines that follow, so
                // only the first difference of a part says something. The next part is still
                // compared.
                break;
            }
        }
    }
}

// The cursor starts at position 0 of the body, and the fill functions count on that body being new
// and empty.
void build(RichDocument &doc, const std::function<void(QTextCursor &)> &fill)
{
    QTextCursor cursor(doc.body());
    fill(cursor);
}

QTextCharFormat sized(qreal points)
{
    QTextCharFormat format;
    format.setFontPointSize(points);
    return format;
}

// The right alignment makes these paragraphs differ from the default format in a second property
// besides the margin.
QTextBlockFormat spaced(qreal top)
{
    QTextBlockFormat format;
    format.setTopMargin(top);
    format.setAlignment(Qt::AlignRight);
    return format;
}

// Documents whose paragraphs the copy takes over (first of the document, of a cell, after a
// table) or inserts, and the kinds of content only the fragment copies.
const std::vector<std::pair<QString, std::function<void(QTextCursor &)>>> &shapes()
{
    static const std::vector<std::pair<QString, std::function<void(QTextCursor &)>>> all = {
        { QStringLiteral("formatted first paragraph"),
            [](QTextCursor &c) {
                // A new document already holds one empty paragraph. Setting its formats changes
                // that paragraph, whereas insertBlock below adds another one.
                c.setBlockFormat(spaced(12));
                c.setBlockCharFormat(sized(20));
                c.insertText(QStringLiteral("Kopf"), sized(20));
                c.insertBlock(spaced(3), sized(8));
                // With no format given, the text takes that of the paragraph mark just inserted, 8
                // points.
                c.insertText(QStringLiteral("klein"));
            } },
        { QStringLiteral("empty formatted first paragraph"),
            [](QTextCursor &c) {
                // This paragraph gets no text, so its format and the 30 point mark can only be
                // copied from the block itself.
                c.setBlockFormat(spaced(30));
                c.setBlockCharFormat(sized(30));
                c.insertBlock(spaced(2), sized(9));
                c.insertText(QStringLiteral("danach"), sized(9));
            } },
        { QStringLiteral("table first and last"),
            [](QTextCursor &c) {
                QTextTableFormat format;
                format.setBorder(1);
                format.setCellPadding(2);
                // Inserted at position 0, the table still has an empty paragraph before it and one
                // after it.
                QTextTable *table = c.insertTable(2, 2, format);
                QTextTableCell cell = table->cellAt(0, 1);
                QTextTableCellFormat cellFormat;
                cellFormat.setBackground(Qt::yellow);
                // Differs from the table's cell padding of 2, so the cell's own value has to
                // survive the copy.
                cellFormat.setTopPadding(7);
                cell.setFormat(cellFormat);
                QTextCursor in = cell.firstCursorPosition();
                // Formats the paragraph the cell already has; the second line below is an inserted
                // one. Cells (0,0) and (1,1) stay empty.
                in.setBlockFormat(spaced(4));
                in.insertText(QStringLiteral("gelb"), sized(14));
                in.insertBlock(spaced(1), sized(6));
                in.insertText(QStringLiteral("zweite Zeile"));
                table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("unten"));
            } },
        { QStringLiteral("tables back to back, nested table first in a cell"),
            [](QTextCursor &c) {
                c.insertText(QStringLiteral("vorher"));
                QTextTable *outer = c.insertTable(2, 1, QTextTableFormat());
                QTextCursor in = outer->cellAt(0, 0).firstCursorPosition();
                QTextTable *inner = in.insertTable(1, 2, QTextTableFormat());
                inner->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("innen"));
                in.movePosition(QTextCursor::NextBlock);
                in = outer->cellAt(0, 0).lastCursorPosition();
                // The cursor is now in the paragraph that follows the inner table within the same
                // outer cell.
                in.setBlockFormat(spaced(5));
                in.insertText(QStringLiteral("nach innen"));
                // insertTable left the cursor in the first cell of the outer table. Moving to the
                // end puts the next table outside it, with only an empty paragraph between the
                // two.
                c.movePosition(QTextCursor::End);
                c.insertTable(1, 3, QTextTableFormat())
                    ->cellAt(0, 2)
                    .firstCursorPosition()
                    .insertText(QStringLiteral("zweite"));
                c.movePosition(QTextCursor::End);
                // Formats the paragraph that already exists after the second table instead of
                // inserting one.
                c.setBlockFormat(spaced(8));
                c.setBlockCharFormat(sized(16));
                c.insertText(QStringLiteral("Schluss"));
            } },
        { QStringLiteral("paragraph states and a picture in a cell"),
            [](QTextCursor &c) {
                c.insertText(QStringLiteral("mit Zustand"));
                c.block().setUserState(7);
                c.insertBlock();
                c.block().setUserState(3); // empty: the fragment does not carry it
                QTextTable *table = c.insertTable(1, 1, QTextTableFormat());
                QTextCursor in = table->cellAt(0, 0).firstCursorPosition();
                QTextImageFormat picture;
                // Only a name and a size: no image is added under this name, and dump compares the
                // format's properties, not pixels.
                picture.setName(QStringLiteral("bild"));
                picture.setWidth(20);
                picture.setHeight(10);
                in.insertText(QStringLiteral("vor "));
                in.insertImage(picture);
            } },
        { QStringLiteral("list"),
            [](QTextCursor &c) {
                c.insertText(QStringLiteral("Liste"));
                // createList turns the current paragraph into the first item, so a new one is
                // started to keep "Liste" outside the list. The insertBlock after "eins" carries
                // the list on.
                c.insertBlock();
                c.createList(QTextListFormat::ListDecimal);
                c.insertText(QStringLiteral("eins"));
                c.insertBlock();
                c.insertText(QStringLiteral("zwei"));
            } },
        { QStringLiteral("merged cells"),
            [](QTextCursor &c) {
                QTextTable *table = c.insertTable(3, 3, QTextTableFormat());
                // Joins four cells into one that spans 2x2, leaving six cells of the nine. dump
                // reports the spans for blocks in that cell.
                table->mergeCells(0, 0, 2, 2);
                table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("groß"));
                table->cellAt(2, 2).firstCursorPosition().insertText(QStringLiteral("klein"));
            } },
        { QStringLiteral("frame"),
            [](QTextCursor &c) {
                c.insertText(QStringLiteral("außen"));
                QTextFrameFormat format;
                format.setBorder(2);
                c.insertFrame(format)->firstCursorPosition().insertText(QStringLiteral("innen"));
            } },
    };
    return all;
}

TEST(LayoutCopyTest, CopiesEveryShapeAsTheFragmentDoes)
{
    for (const auto &[name, fill] : shapes()) {
        // A new document for each shape, as the fill functions expect an empty body.
        RichDocument doc;
        build(doc, fill);
        expectSameCopies(doc, name);
    }
}

TEST(LayoutCopyTest, CopiesReportsReadAndBuiltAsTheFragmentDoes)
{
    RichDocument report;
    sampledoc::buildReport(report, 12);
    expectSameCopies(report, QStringLiteral("report"));

    RichDocument reference;
    richtexttest::buildReferenceDocument(reference);
    expectSameCopies(reference, QStringLiteral("reference document"));

    for (const bool ragged : { false, true }) {
        RichDocument table;
        RtfReader::read(table, sampledoc::tableRtf(6, ragged));
        expectSameCopies(table, ragged ? QStringLiteral("ragged table") : QStringLiteral("table"));
    }

    const QDir fixtures(QStringLiteral(RICHTEXT_FIXTURES));
    const QStringList files = fixtures.entryList({ QStringLiteral("*.rtf") }, QDir::Files);
    // Without this check a wrong directory would leave the loop with nothing to do, and the test
    // would pass.
    ASSERT_FALSE(files.isEmpty());
    for (const QString &name : files) {
        QFile file(fixtures.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        RichDocument doc;
        RtfReader::read(doc, file.readAll());
        expectSameCopies(doc, name);
    }
}

// The laid-out copies draw the same pixels and give the same structure.
TEST(LayoutCopyTest, CopiesLayOutAndDrawAlike)
{
    RichDocument report;
    sampledoc::buildReport(report, 8);
    const qreal width = report.layoutWidth();
    const auto [expected, actual] = copies(report, report.body());
    FlowLayout first, second;
    first.layout(expected.get(), width);
    second.layout(actual.get(), width);
    ASSERT_EQ(first.height(), second.height());
    // Makes sure that a real amount of content is compared, not two empty layouts.
    ASSERT_GT(first.height(), 200);

    const auto draw = [&](const FlowLayout &layout) {
        // Two pixels larger than the layout and drawn at offset 1, so that lines on its outer edge
        // still land in the image.
        QImage image(int(width) + 2, int(layout.height()) + 2, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        layout.drawBand(&painter, QPointF(1, 1), 0, layout.height());
        // The painter has to let go of the image before it is returned.
        painter.end();
        return image;
    };
    const QImage want = draw(first), got = draw(second);
    // Does not end the test on a mismatch, so the picture below is saved for inspection in that
    // case too.
    EXPECT_TRUE(want == got);
    got.save(testsupport::artifactsDir(QStringLiteral("richtext"))
        + QStringLiteral("/layout-copy-report.png"));

    const std::vector<FlowLayout::Element> a = first.structure(), b = second.structure();
    // Has to hold before the loop, which indexes b by the size of a.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].Type, b[i].Type) << i;
        EXPECT_EQ(a[i].Parent, b[i].Parent) << i;
        EXPECT_EQ(a[i].Rect, b[i].Rect) << i;
    }
}

} // namespace
