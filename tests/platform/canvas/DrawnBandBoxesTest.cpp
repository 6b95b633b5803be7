// The fine record's boxes along lines are the pieces' rectangles, aligned to whole pixels and
// cut to the image: the record gives exactly what the rectangle calls give, kept here as the
// reference, and holds every pixel the line drew, over seeded random lines of every pen width,
// clipped and far off the image.
#include "platform/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <random>

using namespace platform::canvas;

namespace {

// A whole number of tiles, so that the tiles' runs hold as many pixels as the tiles.
constexpr int imageWidth = 13 * TCanvas::DrawnTileSize;
constexpr int imageHeight = 10 * TCanvas::DrawnTileSize;

int pick(std::mt19937 &ARandom, int ALow, int AHigh)
{
    return std::uniform_int_distribution<int>(ALow, AHigh)(ARandom);
}

// The boxes of a polyline's pieces as the record made them with the rectangle calls: each
// segment clipped to the image and the pen's reach around it, cut into pieces along its main
// direction, each piece boxed with a pixel (one-pixel lines) or the reach around it; a box
// that the last one holds is left out.
QList<QRect> referenceBands(const QList<QPoint> &APoints, int APenWidth, bool AOnePixel)
{
    QList<QRect> bands;
    const QRect image(0, 0, imageWidth, imageHeight);
    const double reach = std::max(1, APenWidth) + 2.0;
    const QRectF area = QRectF(image).adjusted(-reach, -reach, reach, reach);
    for (qsizetype i = 0; i + 1 < APoints.size(); ++i) {
        const double ax = APoints[i].x(), ay = APoints[i].y();
        const double bx = APoints[i + 1].x(), by = APoints[i + 1].y();
        double t0 = 0, t1 = 1;
        const double dx = bx - ax, dy = by - ay;
        const double p[4] = { -dx, dx, -dy, dy };
        const double q[4]
            = { ax - area.left(), area.right() - ax, ay - area.top(), area.bottom() - ay };
        bool outside = false;
        for (int k = 0; k < 4 && !outside; ++k) {
            if (p[k] == 0) {
                outside = q[k] < 0;
                continue;
            }
            const double t = q[k] / p[k];
            if (p[k] < 0)
                t0 = std::max(t0, t);
            else
                t1 = std::min(t1, t);
            outside = t0 > t1;
        }
        if (outside)
            continue;
        const double sx = ax + t0 * dx, sy = ay + t0 * dy;
        const double ex = ax + t1 * dx, ey = ay + t1 * dy;
        const double across = std::min(std::abs(ex - sx), std::abs(ey - sy));
        // A one-pixel line's pieces go up to 16 pixels across.
        const double pieceAcross = AOnePixel ? 16.0 : std::max(2.0, 2 * reach);
        const int pieces = std::max(1, int(std::ceil(across / pieceAcross)));
        const double around = AOnePixel ? 1.0 : reach;
        for (int k = 0; k < pieces; ++k) {
            const double f0 = double(k) / pieces, f1 = double(k + 1) / pieces;
            const double x0 = sx + f0 * (ex - sx), y0 = sy + f0 * (ey - sy);
            const double x1 = sx + f1 * (ex - sx), y1 = sy + f1 * (ey - sy);
            const QRect r = QRectF(QPointF(std::min(x0, x1) - around, std::min(y0, y1) - around),
                QPointF(std::max(x0, x1) + around + 1, std::max(y0, y1) + around + 1))
                                .toAlignedRect()
                                .intersected(image);
            if (r.isEmpty())
                continue;
            if (!bands.isEmpty() && bands.last().contains(r))
                continue;
            bands.append(r);
        }
    }
    // A wide pen's mitred joins reach out of each corner by up to twice its width.
    if (APenWidth > 1 && APoints.size() >= 3) {
        const double join = 2.0 * APenWidth + 2;
        for (const QPoint &c : APoints) {
            const QRectF box = QRectF(c.x() - join, c.y() - join, 2 * join + 1, 2 * join + 1)
                                   .adjusted(-1, -1, 1, 1)
                                   .intersected(QRectF(image));
            if (box.isEmpty())
                continue;
            const QRect r = box.toAlignedRect().intersected(image);
            if (r.isEmpty() || (!bands.isEmpty() && bands.last().contains(r)))
                continue;
            bands.append(r);
        }
    }
    return bands;
}

// The pixels the line changed that no box holds.
int pixelsOutside(const QImage &AImage, const QList<QRect> &ABoxes)
{
    QImage held(AImage.size(), QImage::Format_Grayscale8);
    held.fill(0);
    for (const QRect &r : ABoxes)
        for (int y = std::max(r.top(), 0); y <= std::min(r.bottom(), held.height() - 1); ++y)
            for (int x = std::max(r.left(), 0); x <= std::min(r.right(), held.width() - 1); ++x)
                held.scanLine(y)[x] = 1;
    int outside = 0;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            if (AImage.pixel(x, y) != qRgb(255, 255, 255) && !held.constScanLine(y)[x])
                ++outside;
    return outside;
}

qint64 pixelsOf(const QList<QRect> &ARects)
{
    qint64 pixels = 0;
    for (const QRect &r : ARects)
        pixels += qint64(r.width()) * r.height();
    return pixels;
}

} // namespace

TEST(DrawnBandBoxes, LinePiecesGiveWhatTheRectangleCallsGiveOverSeededLines)
{
    std::mt19937 random(20261221);
    auto point = [&random]() {
        // Mostly near the image, now and then far off it or on its edge.
        switch (pick(random, 0, 9)) {
        case 0:
            return QPoint(pick(random, -30000, 30000), pick(random, -30000, 30000));
        case 1:
            return QPoint(
                pick(random, 0, 1) ? 0 : imageWidth - 1, pick(random, -5, imageHeight + 5));
        default:
            return QPoint(pick(random, -60, imageWidth + 60), pick(random, -60, imageHeight + 60));
        }
    };
    int compared = 0;
    for (int round = 0; round < 600; ++round) {
        QImage image(imageWidth, imageHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        TCanvas canvas(&image);
        canvas.ResetDrawnBounds();
        // One-pixel pens draw the canvas's own lines, wider ones the painter's.
        const int width = pick(random, 0, 3) == 0 ? pick(random, 2, 9) : pick(random, 0, 1);
        const TPenStyle style = pick(random, 0, 3) == 0 ? TPenStyle::psDash : TPenStyle::psSolid;
        canvas.Pen().Width = width;
        canvas.Pen().Style = style;
        canvas.Pen().Color = clBlack;
        QList<QPoint> points;
        for (int i = pick(random, 2, 6); i > 0; --i) {
            QPoint p = point();
            if (!points.isEmpty() && pick(random, 0, 3) == 0) {
                // A horizontal, vertical or steep piece, or one of no length.
                switch (pick(random, 0, 3)) {
                case 0:
                    p.ry() = points.last().y();
                    break;
                case 1:
                    p.rx() = points.last().x();
                    break;
                case 2:
                    p.rx() = points.last().x() + pick(random, -2, 2);
                    break;
                default:
                    p = points.last();
                    break;
                }
            }
            points << p;
        }
        canvas.Polyline(points);
        canvas.FinishPainting();
        const bool onePixel = width <= 1;
        const QList<QRect> expected = referenceBands(points, width, onePixel);
        const QList<QRect> tiles = canvas.DrawnAreas();
        const QList<QRect> bands = canvas.DrawnBands();
        // Whatever the record answers, every pixel the line drew lies in it.
        EXPECT_EQ(pixelsOutside(image, bands), 0) << "round " << round << ", pen " << width;
        if (tiles.isEmpty()) {
            EXPECT_TRUE(bands.isEmpty()) << "round " << round;
            continue;
        }
        // The record answers the tiles where its boxes would hold more pixels.
        if (pixelsOf(expected) > pixelsOf(tiles)) {
            EXPECT_EQ(bands, tiles) << "round " << round;
            continue;
        }
        ++compared;
        EXPECT_EQ(bands, expected) << "round " << round << ", pen " << width;
    }
    // Most rounds compare the boxes themselves.
    EXPECT_GT(compared, 400);
}
