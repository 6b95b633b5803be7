#pragma once

#include "platform/richtext/RichFormats.h"

#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}

namespace printtest {

namespace detail {

using namespace platform::richtext;

inline bool structural(const QTextBlock &Block)
{
    return Block.length() == 1 && Block.blockFormat().boolProperty(Prop::TableJoin);
}

inline QString blockText(const QTextBlock &Block)
{
    QString text;
    for (auto it = Block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (fragment.charFormat().isImageFormat())
            text += QStringLiteral("[pic]").repeated(fragment.length());
        else
            text += fragment.text();
    }
    text.replace(QChar::LineSeparator, QLatin1Char('/'));
    return text;
}

inline QString cellContent(const QTextTableCell &Cell);

// A nested table as "{cell; cell}".
inline QString tableText(QTextTable *Table)
{
    QStringList cells;
    for (int r = 0; r < Table->rows(); ++r) {
        for (int c = 0; c < Table->columns(); ++c) {
            const QTextTableCell cell = Table->cellAt(r, c);
            if (cell.row() == r && cell.column() == c)
                cells << cellContent(cell);
        }
    }
    return QLatin1Char('{') + cells.join(QStringLiteral("; ")) + QLatin1Char('}');
}

inline QString cellContent(const QTextTableCell &Cell)
{
    QStringList parts;
    for (auto it = Cell.begin(); !it.atEnd(); ++it) {
        if (QTextFrame *child = it.currentFrame()) {
            if (auto *nested = qobject_cast<QTextTable *>(child))
                parts << tableText(nested);
        } else if (!structural(it.currentBlock())) {
            const QString text = blockText(it.currentBlock());
            if (!text.isEmpty())
                parts << text;
        }
    }
    return parts.join(QLatin1Char('/'));
}

inline QString cellLine(const QTextTableCell &Cell)
{
    const QTextBlock first = Cell.firstCursorPosition().block();
    QString style = styleName(first.blockFormat());
    if (Cell.format().stringProperty(Prop::CellBackgroundImage).size())
        style += QStringLiteral("[bg]");
    return style + QLatin1Char(':') + cellContent(Cell);
}

inline bool breaksBefore(const QTextBlock &Block)
{
    return Block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
}

} // namespace detail

// The body of a built document as lines a test can compare: "P text" for a paragraph,
// "T" for a table, then one line per row: "| style:text | style:text" where each cell shows
// its paragraph style and its text; a row or paragraph that starts a new page is prefixed
// with "!", a repeated heading row with "H". Pictures show as "[pic]", check-box
// backgrounds as "[bg]", nested option tables as "{[pic] text; ...}".
inline QStringList describe(const QTextDocument &Document)
{
    using namespace detail;
    QStringList lines;
    for (auto it = Document.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (QTextFrame *frame = it.currentFrame()) {
            auto *table = qobject_cast<QTextTable *>(frame);
            if (!table)
                continue;
            lines << QStringLiteral("T");
            const int heading = table->format().headerRowCount();
            for (int r = 0; r < table->rows(); ++r) {
                QString line;
                bool newPage = false;
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCell cell = table->cellAt(r, c);
                    if (cell.row() != r || cell.column() != c
                        || cell.format().boolProperty(Prop::CellFiller))
                        continue;
                    newPage = newPage || breaksBefore(cell.firstCursorPosition().block());
                    line += QStringLiteral("| ") + cellLine(cell) + QLatin1Char(' ');
                }
                lines << (newPage ? QStringLiteral("!") : QString())
                        + (r < heading ? QStringLiteral("H") : QString()) + line.trimmed();
            }
            continue;
        }
        const QTextBlock block = it.currentBlock();
        if (structural(block))
            continue;
        lines << (breaksBefore(block) ? QStringLiteral("!") : QString()) + QStringLiteral("P ")
                + blockText(block);
    }
    return lines;
}

} // namespace printtest
