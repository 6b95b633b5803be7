/*
 * Draws random rectangles twice, once through the canvas and once through a plain QPainter, and
 * demands identical images. Each round paints a noisy background, copies it, and draws the same
 * box, colours and optional clip on both copies. The canvas must finish painting before the
 * comparison reads its image.
 */
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Region.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegion>

#include <optional>
#include <random>

using namespace platform::canvas;

namespace {

// A rectangle as the painter strokes it: the brush inside the pen, then the one-pixel
// outline of the box whose right and bottom edges lie outside.
void referenceRectangle(QImage &image, int left, int top, int right, int bottom, QRgb pen,
    std::optional<QRgb> brush, const std::optional<QRegion> &clip)
{
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    // One less in width and height, since the stroke also covers the pixels on the far edges: left
    // 2 and right 6 give a box from 2 to 5, outlining columns 2 to 5.
    const QRectF box(left, top, right - left - 1, bottom - top - 1);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (clip)
        painter.setClipRegion(*clip);
    if (brush) {
        // The fill starts one pixel in and ends before the far outline: for columns 2 to 5 it
        // covers 3 and 4. A box two pixels wide leaves width 0 and gets no fill.
        const QRectF inside(QPointF(box.left() + 1, box.top() + 1), QPointF(box.right(), box.bottom()));
        if (inside.width() > 0 && inside.height() > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgb(*brush));
            painter.drawRect(inside);
        }
    }
    QPen outline{QColor::fromRgb(pen)};
    // Width 0 is Qt's cosmetic pen, one pixel wide under any transform.
    outline.setWidth(0);
    outline.setCapStyle(Qt::FlatCap);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
}

} // namespace

// A solid one-pixel rectangle gives the pixels the painter's stroked outline gives, over
// seeded boxes of every size (down to one pixel and swapped corners), reaching over the
// image's edges, with and without a brush and a clip of a few boxes.
TEST(RectangleOutline, SolidOnePixelFrameGivesThePaintersPixelsOverSeededBoxes)
{
    std::mt19937 random(20261221);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 600; ++round) {
        const int width = pick(1, 40);
        const int height = pick(1, 40);
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(qRgb(pick(0, 255), pick(0, 255), pick(0, 255)));
        for (int k = 0; k < 20; ++k)
            image.setPixel(pick(0, width - 1), pick(0, height - 1), qRgb(pick(0, 255), 7, 9));
        QImage expected = image.copy();

        // No value means unclipped; a region that happens to be empty still clips everything away.
        std::optional<QRegion> clip;
        if (pick(0, 2) == 0) {
            QRegion q;
            for (int k = pick(1, 3); k > 0; --k)
                q += QRect(pick(-5, width), pick(-5, height), pick(0, 30), pick(0, 30));
            clip = q;
        }
        const int left = pick(-8, width + 8);
        const int top = pick(-8, height + 8);
        // One round in four keeps this corner within 3 pixels of the other, so tiny, empty and
        // swapped boxes turn up often.
        const int right = pick(0, 3) == 0 ? left + pick(-3, 3) : pick(-8, width + 8);
        const int bottom = pick(0, 3) == 0 ? top + pick(-3, 3) : pick(-8, height + 8);
        const TColor pen = TColor(pick(0, 0xFFFFFF));
        const bool filled = pick(0, 1) == 1;
        const TColor brush = TColor(pick(0, 0xFFFFFF));

        {
            TCanvas canvas(&image);
            const TRegion region(clip.value_or(QRegion()));
            if (clip)
                canvas.SelectClipRgn(&region);
            canvas.Pen().Color = pen;
            // Widths 0 and 1 must both give the one-pixel outline.
            canvas.Pen().Width = pick(0, 1);
            canvas.Pen().Style = TPenStyle::psSolid;
            canvas.Brush().Color = brush;
            canvas.Brush().Style = filled ? TBrushStyle::bsSolid : TBrushStyle::bsClear;
            canvas.Rectangle(left, top, right, bottom);
            canvas.FinishPainting();
        }
        // TColor holds red in its low byte and QRgb in its third, so the colours are converted
        // first.
        referenceRectangle(expected, left, top, right, bottom, ToQColor(pen).rgb(),
            filled ? std::optional<QRgb>(ToQColor(brush).rgb()) : std::nullopt, clip);
        ASSERT_EQ(image, expected) << "round " << round << ": " << left << "," << top << " - "
                                   << right << "," << bottom << " on " << width << "x" << height
                                   << (clip ? " clipped" : "");
    }
}
