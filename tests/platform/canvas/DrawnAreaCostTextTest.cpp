// Texts written on an image again and again (the labels of every mouse move) come out pixel
// for pixel as the painter's own text call writes them, the first time and from the kept
// glyphs after.
#include "platform/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

using namespace platform::canvas;

namespace {

struct TTextCase
{
    const char16_t *Text;
    int Size;
    int Escapement;
    TFontStyles Style;
    bool Filled;
};

// What the canvas wrote before it kept the glyphs: the font, the turn about the text's
// corner, the box under it, the text with its baseline at the font's ascent.
QImage paintedByThePainter(const TCanvas &ACanvas, const TTextCase &ACase, QPoint AAt)
{
    QImage image(240, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    const QFont font = ACanvas.ToQFont();
    const QFontMetrics metrics(font);
    const QString text = QString::fromUtf16(ACase.Text);
    painter.translate(AAt);
    painter.rotate(-ACase.Escapement / 10.0);
    if (ACase.Filled)
        painter.fillRect(QRect(0, 0, metrics.horizontalAdvance(text), metrics.height()),
            QColor(0x80, 0x80, 0x80));
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 0xFF));
    painter.drawText(QPoint(0, metrics.ascent()), text);
    return image;
}

} // namespace

TEST(TextGlyphs, TextsWrittenAgainMatchThePaintersText)
{
    const TTextCase cases[] = {
        { u"3,25 m", 11, 0, 0, false },
        { u"3,25 m", 11, 0, 0, true },
        { u"12,345 m", 13, 450, 0, false },
        { u"Länge: 4,00 m", 12, 900, TFontStyles(fsBold), false },
        { u"r = 1,50 m", 16, -300, TFontStyles(fsItalic), true },
        { u"Wand ÄÖÜ ß", 9, 1800, 0, false },
        { u"x: 12.5  y: -3.25", 10, 2700, TFontStyles(fsBold | fsItalic), false },
        { u"→ 90°", 14, 0, 0, false },
        // The fonts and texts the glyphs are not kept for.
        { u"unterstrichen", 12, 0, TFontStyles(fsUnderline), false },
        { u"durchgestrichen", 12, 300, TFontStyles(fsStrikeOut), false },
        { u"a\tb", 12, 0, 0, false },
    };
    const QPoint at(120, 100);
    for (const TTextCase &c : cases) {
        const QString name = QString::fromUtf16(c.Text);
        QImage image(240, 200, QImage::Format_RGB32);
        TCanvas canvas(&image);
        canvas.Font().Name = QStringLiteral("Arial");
        canvas.Font().SetSize(c.Size);
        canvas.Font().Escapement = c.Escapement;
        canvas.Font().Style = c.Style;
        canvas.Font().Color = 0xFF0000;
        canvas.Brush().Style = c.Filled ? TBrushStyle::bsSolid : TBrushStyle::bsClear;
        canvas.Brush().Color = 0x808080;
        const QImage expected = paintedByThePainter(canvas, c, at);
        // Three times: shaped the first time, from the kept glyphs after.
        for (int round = 0; round < 3; ++round) {
            image.fill(Qt::white);
            canvas.TextOut(at.x(), at.y(), name);
            canvas.FinishPainting();
            ASSERT_EQ(image, expected) << name.toStdString() << " round " << round;
        }
    }
}

TEST(TextGlyphs, SameTextInAnotherFontIsShapedForThatFont)
{
    // The kept glyphs of a text in one font never serve the same text in another.
    QImage image(240, 80, QImage::Format_RGB32);
    TCanvas canvas(&image);
    canvas.Font().Name = QStringLiteral("Arial");
    canvas.Brush().Style = TBrushStyle::bsClear;
    canvas.Font().Color = 0;
    const TTextCase fonts[] = { { u"5,00 m", 10, 0, 0, false }, { u"5,00 m", 20, 0, 0, false },
        { u"5,00 m", 20, 0, TFontStyles(fsBold), false }, { u"5,00 m", 10, 0, 0, false } };
    for (const TTextCase &c : fonts) {
        canvas.Font().SetSize(c.Size);
        canvas.Font().Style = c.Style;
        canvas.Font().Color = 0xFF0000;
        image.fill(Qt::white);
        canvas.TextOut(10, 10, QString::fromUtf16(c.Text));
        canvas.FinishPainting();
        QImage expected = paintedByThePainter(canvas, c, QPoint(10, 10)).copy(0, 0, 240, 80);
        ASSERT_EQ(image, expected) << c.Size << " " << int(c.Style & fsBold);
    }
}
