#pragma once

#include "platform/richtext/RichDocument.h"

#include <QImage>
#include <QPainter>
#include <QTextTable>

// Builds an inspection report the way the print builder does: page header with placeholders,
// footer "Seite N von M", a table whose heading row repeats on every page, per-side borders,
// shading, pictures and a nested option table. Shared by the acceptance test and the benchmark.
namespace sampledoc {

using namespace platform::richtext;

inline BorderLine thinLine()
{
    return BorderLine { btSingle, 10, Qt::black };
}

// A small coloured picture with a cross, so that scaling and placement are visible.
inline QImage samplePicture(const QColor &color, int width = 120, int height = 80)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::white, 4));
    painter.drawLine(0, 0, width, height);
    painter.drawLine(0, height, width, 0);
    return image;
}

inline void setCellBorders(QTextTableCell cell, int flags)
{
    QTextTableCellFormat format = cell.format().toTableCellFormat();
    setBorderFlags(format, flags, thinLine());
    cell.setFormat(format);
}

inline void fillCell(QTextTableCell cell, const QString &text, bool bold = false)
{
    QTextCursor cursor = cell.firstCursorPosition();
    QTextCharFormat format;
    if (bold)
        format.setFontWeight(QFont::Bold);
    cursor.insertText(text, format);
}

inline void buildHeaderAndFooter(RichDocument &doc)
{
    QTextCursor header(doc.header());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(14);
    header.insertText(QStringLiteral("Prüfbericht "), bold);
    RichDocument::insertTextObject(
        header, QStringLiteral("PROJECTNAME"), QStringLiteral("<Projekt-Name>"));
    header.insertBlock();
    header.insertText(QStringLiteral("Datum: "));
    RichDocument::insertField(
        header, FieldKind::Variable, QStringLiteral("<Listen-Datum>"), QStringLiteral("LISTDATE"));
    QTextBlockFormat spaced;
    spaced.setBottomMargin(8);
    header.setBlockFormat(spaced);

    QTextCursor footer(doc.footer());
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    footer.setBlockFormat(right);
    footer.insertText(QStringLiteral("Seite "));
    RichDocument::insertField(footer, FieldKind::PageNumber, QStringLiteral("1"));
    footer.insertText(QStringLiteral(" von "));
    RichDocument::insertField(footer, FieldKind::PageCount, QStringLiteral("1"));

    doc.setVariable(QStringLiteral("LISTDATE"), QStringLiteral("24.12.2023"));
    doc.setTextObjectEvent([](const QString &name, const QString &text) {
        return name == QLatin1String("PROJECTNAME") ? QStringLiteral("Neubau Kita Süd") : text;
    });
}

// The report table: heading row, then rows with number, check item, result and remark. Every
// twentieth row carries a picture, row 5 a nested table of options.
inline QTextTable *insertReportTable(QTextCursor &cursor, int rows, const QString &pictureName)
{
    QTextTableFormat format;
    format.setBorder(0);
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setCellPadding(2);
    format.setHeaderRowCount(1);
    format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    format.setColumnWidthConstraints({ QTextLength(QTextLength::PercentageLength, 8),
        QTextLength(QTextLength::PercentageLength, 47),
        QTextLength(QTextLength::PercentageLength, 15),
        QTextLength(QTextLength::PercentageLength, 30) });
    QTextTable *table = cursor.insertTable(rows + 1, 4, format);
    const QStringList titles = { QStringLiteral("Nr."), QStringLiteral("Prüfpunkt"),
        QStringLiteral("Ergebnis"), QStringLiteral("Bemerkung") };
    for (int c = 0; c < 4; ++c) {
        QTextTableCell cell = table->cellAt(0, c);
        QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
        setBorderFlags(cellFormat, bfAll, BorderLine { btSingle, 20, Qt::black });
        setShading(cellFormat, QColor(0xDB, 0xD9, 0xC4), 100);
        cell.setFormat(cellFormat);
        fillCell(cell, titles[c], true);
    }
    for (int r = 1; r <= rows; ++r) {
        fillCell(table->cellAt(r, 0), QString::number(r));
        fillCell(
            table->cellAt(r, 1), QStringLiteral("Prüfpunkt %1: Abdichtung und Anschlüsse").arg(r));
        fillCell(
            table->cellAt(r, 2), r % 7 == 0 ? QStringLiteral("Mangel") : QStringLiteral("i. O."));
        if (r % 20 == 0 && !pictureName.isEmpty()) {
            QTextCursor at = table->cellAt(r, 3).firstCursorPosition();
            RichDocument::insertImage(at, pictureName, 900, 600);
        } else {
            fillCell(table->cellAt(r, 3),
                r % 3 == 0 ? QStringLiteral("Nacharbeit bis Freitag") : QString());
        }
        // Left, top and bottom lines only on the number column, all four elsewhere.
        setCellBorders(table->cellAt(r, 0), bfLeft | bfTop | bfBottom);
        for (int c = 1; c < 4; ++c)
            setCellBorders(table->cellAt(r, c), bfAll);
        if (r % 7 == 0) {
            QTextTableCell cell = table->cellAt(r, 2);
            QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
            setShading(cellFormat, QColor(0xF2, 0xDC, 0xDB), 100);
            cell.setFormat(cellFormat);
        }
    }
    if (rows >= 5) {
        // Options as a nested table of the remark cell.
        QTextCursor inner = table->cellAt(5, 3).firstCursorPosition();
        QTextTableFormat nested;
        nested.setBorder(0);
        nested.setBorderCollapse(true);
        nested.setCellSpacing(0);
        nested.setCellPadding(1);
        nested.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        QTextTable *options = inner.insertTable(3, 1, nested);
        const QStringList names = { QStringLiteral("☑ vorhanden"), QStringLiteral("☐ beschädigt"),
            QStringLiteral("☐ fehlt") };
        for (int i = 0; i < 3; ++i) {
            fillCell(options->cellAt(i, 0), names[i]);
            setCellBorders(options->cellAt(i, 0), i == 2 ? bfAll : bfLeft | bfTop | bfRight);
        }
    }
    return table;
}

// The whole report: introduction with a picture, the table, a closing text.
inline void buildReport(RichDocument &doc, int rows)
{
    buildHeaderAndFooter(doc);
    const QString picture = doc.addImage(samplePicture(QColor(0x4F, 0x82, 0xBD)));
    QTextCursor cursor(doc.body());
    QTextBlockFormat intro;
    intro.setBottomMargin(6);
    cursor.setBlockFormat(intro);
    cursor.insertText(QStringLiteral("Begehung der Baustelle mit Bauleitung und Nachunternehmern. "
                                     "Die folgenden Prüfpunkte wurden vor Ort kontrolliert; "
                                     "Mängel sind farbig hinterlegt."));
    cursor.insertBlock();
    RichDocument::insertImage(cursor, picture, 1800, 1200);
    cursor.insertBlock();
    insertReportTable(cursor, rows, picture);
    cursor.movePosition(QTextCursor::End);
    QTextBlockFormat closing;
    closing.setTopMargin(10);
    cursor.insertBlock(closing);
    cursor.insertText(QStringLiteral("Abschluss: Die Mängel sind bis zur nächsten Begehung zu "
                                     "beseitigen."));
}

// RTF of a table of `rows` rows of three cells. Ragged: every row has cell edges of its own
// (as when each row of a table was dragged to other widths); regular: all rows share them.
inline QByteArray tableRtf(int rows, bool ragged)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n";
    for (int r = 0; r < rows; ++r) {
        const int shift = ragged ? r : 0;
        rtf += "\\trowd\\cellx" + QByteArray::number(1500 + shift) + "\\cellx"
            + QByteArray::number(4000 + 2 * shift) + "\\cellx" + QByteArray::number(9000 + shift)
            + "\\pard\\intbl " + QByteArray::number(r) + "a\\cell " + QByteArray::number(r)
            + "b\\cell " + QByteArray::number(r) + "c\\cell\\row\n";
    }
    rtf += "\\pard after\\par}";
    return rtf;
}

} // namespace sampledoc
