// The fine drawn-area record (DrawnBands): every pixel a drawing call changes lies in one of
// its boxes, and lines, outlines and texts take far fewer pixels than the tiles.
#include "platform/canvas/Canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>

#include <functional>
#include <random>

using namespace platform::canvas;

namespace {

// The pixel loops and the random points follow this size, but the fixed shapes further down, such
// as the line from (0, 0) to (399, 299), assume 400 by 300 and must change with it.
constexpr int imageWidth = 400;
constexpr int imageHeight = 300;

// One kind of drawing for the coverage test. Draw takes all its random values from the generator
// passed in, so the order of its picks decides what every later round draws.
struct TDrawing
{
    const char *Name;
    std::function<void(TCanvas &, std::mt19937 &)> Draw;
};

// Both ends can come up, so an index into an array of four needs 0 and 3. ALow must not be above
// AHigh. The standard leaves the distribution's method open, so a seed may give other values with
// another standard library.
int pick(std::mt19937 &ARandom, int ALow, int AHigh)
{
    return std::uniform_int_distribution<int>(ALow, AHigh)(ARandom);
}

// Points a little outside the image as well, so that clipped pieces are covered.
QPoint anyPoint(std::mt19937 &ARandom)
{
    return QPoint(pick(ARandom, -40, imageWidth + 40), pick(ARandom, -40, imageHeight + 40));
}

// Widths of 0 and 1 come up as well as wide pens. Black differs from the white background, so the
// pixels the line sets show up as changed.
void anyPen(TCanvas &ACanvas, std::mt19937 &ARandom)
{
    static const TPenStyle styles[] = { TPenStyle::psSolid, TPenStyle::psDash, TPenStyle::psDot,
        TPenStyle::psDashDot };
    ACanvas.Pen().Width = pick(ARandom, 0, 6);
    ACanvas.Pen().Style = styles[pick(ARandom, 0, 3)];
    ACanvas.Pen().Color = clBlack;
}

// Each entry sets the pen, brush or font values it varies on every call, because one canvas may
// get up to three calls of the same entry.
const TDrawing drawings[] = {
    { "line",
        [](TCanvas &c, std::mt19937 &r) {
            anyPen(c, r);
            const QPoint a = anyPoint(r), b = anyPoint(r);
            c.MoveTo(a.x(), a.y());
            c.LineTo(b.x(), b.y());
        } },
    { "polyline",
        [](TCanvas &c, std::mt19937 &r) {
            anyPen(c, r);
            QList<QPoint> points;
            // The count is picked once, when the loop starts. Two points are the fewest that make
            // a segment.
            for (int i = pick(r, 2, 7); i > 0; --i)
                points << anyPoint(r);
            c.Polyline(points);
        } },
    { "outline",
        [](TCanvas &c, std::mt19937 &r) {
            anyPen(c, r);
            // Without a fill only the border changes pixels, so this entry tests the boxes along
            // the edges and the next one those of the inside.
            c.Brush().Style = TBrushStyle::bsClear;
            QList<QPoint> points;
            for (int i = pick(r, 3, 7); i > 0; --i)
                points << anyPoint(r);
            c.Polygon(points);
        } },
    { "filled polygon",
        [](TCanvas &c, std::mt19937 &r) {
            anyPen(c, r);
            c.Brush().Style = TBrushStyle::bsSolid;
            c.Brush().Color = 0x808080;
            QList<QPoint> points;
            for (int i = pick(r, 3, 7); i > 0; --i)
                points << anyPoint(r);
            c.Polygon(points);
        } },
    { "text",
        [](TCanvas &c, std::mt19937 &r) {
            // Tenths of a degree: 450 is 45 degrees, and -300 turns the other way. Zero stands
            // twice, so about two texts in nine are not turned. The pick below must end at the
            // last index, 8.
            static const int turns[] = { 0, 0, 450, 900, 1350, 1800, 2700, 3150, -300 };
            c.Font().Name = QStringLiteral("Arial");
            c.Font().SetSize(pick(r, 6, 30));
            c.Font().Color = clBlack;
            c.Font().Escapement = turns[pick(r, 0, 8)];
            // A solid brush also fills the box behind the text, so about half the texts change
            // pixels beyond their glyphs.
            c.Brush().Style = pick(r, 0, 1) ? TBrushStyle::bsClear : TBrushStyle::bsSolid;
            c.Brush().Color = 0x808080;
            const QPoint p = anyPoint(r);
            c.TextOut(p.x(), p.y(), pick(r, 0, 1) ? QStringLiteral("12,34 m") : QStringLiteral("Wg|ÄÖ"));
        } },
};

// Joins the boxes into one region that can be asked about single points. Overlapping boxes merge,
// and an empty list gives an empty region that contains no point.
QRegion regionOf(const QList<QRect> &ARects)
{
    QRegion region;
    for (const QRect &r : ARects)
        region += r;
    return region;
}

} // namespace

TEST(DrawnBands, CoverEveryChangedPixel)
{
    // The fixed seed makes a failing round repeatable. One generator runs through all the entries,
    // so adding or moving an entry changes the drawings after it.
    std::mt19937 random(20261220);
    for (const TDrawing &drawing : drawings) {
        for (int round = 0; round < 60; ++round) {
            QImage image(imageWidth, imageHeight, QImage::Format_RGB32);
            image.fill(Qt::white);
            // A deep copy with its own pixels, so nothing drawn into the image can reach the
            // picture it is compared with.
            const QImage before = image.copy();
            TCanvas canvas(&image);
            canvas.ResetDrawnBounds();
            // One to three calls of the kind on the record.
            for (int calls = pick(random, 1, 3); calls > 0; --calls)
                drawing.Draw(canvas, random);
            // The tests in this file call this after the last drawing call and before they look at
            // the pixels or the record. Keep that order in new ones.
            canvas.FinishPainting();
            const QRegion bands = regionOf(canvas.DrawnBands());
            const QRegion tiles = regionOf(canvas.DrawnAreas());
            int missed = 0;
            QPoint first;
            for (int y = 0; y < imageHeight; ++y) {
                // A pixel of Format_RGB32 is one 32-bit value, so the row can be read as QRgb.
                // constScanLine leaves the image's data shared, where scanLine could copy it.
                const auto *now = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                const auto *was = reinterpret_cast<const QRgb *>(before.constScanLine(y));
                for (int x = 0; x < imageWidth; ++x) {
                    if (now[x] == was[x])
                        continue;
                    // A changed pixel outside the tiles ends the test at once, while pixels
                    // outside the bands are counted first, so that the message can tell how a
                    // round failed.
                    ASSERT_TRUE(tiles.contains(QPoint(x, y))) << drawing.Name << " round " << round;
                    // The count goes up only for a pixel outside the bands, and only the first one
                    // is stored: at the first miss the old count is 0, at the second it is 1 and
                    // the position stays.
                    if (!bands.contains(QPoint(x, y)) && missed++ == 0)
                        first = QPoint(x, y);
                }
            }
            EXPECT_EQ(missed, 0) << drawing.Name << " round " << round << ": first at "
                                 << first.x() << "," << first.y();
        }
    }
}

// The canvas's own one-pixel lines are recorded without a pen's reach around them: every
// pixel they set must still lie in the record, at any slope, clipped by the image's edge or
// by a clip region, dashed, and from points far off the image.
TEST(DrawnBands, HoldEveryPixelOfOnePixelLines)
{
    std::mt19937 random(102);
    static const TPenStyle styles[] = { TPenStyle::psSolid, TPenStyle::psDash, TPenStyle::psDot,
        TPenStyle::psDashDot, TPenStyle::psDashDotDot };
    auto point = [&random]() {
        // Mostly near the image, now and then far off it.
        const int reach = pick(random, 0, 9) == 0 ? 20000 : 60;
        return QPoint(pick(random, -reach, imageWidth + reach),
            pick(random, -reach, imageHeight + reach));
    };
    for (int round = 0; round < 400; ++round) {
        QImage image(imageWidth, imageHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QImage before = image.copy();
        TCanvas canvas(&image);
        // Every fourth round is clipped. These rounds are odd, so they draw with MoveTo and LineTo
        // below and the Polyline rounds run without a clip region.
        if (round % 4 == 3) {
            const QRect clip(pick(random, 0, 200), pick(random, 0, 150), pick(random, 1, 200),
                pick(random, 1, 150));
            // QRect's right and bottom are the last pixels inside, while the region takes the
            // edges after them: left 10 and width 20 give right 29, passed as 30.
            const TRegion region = TRegion::CreateRectRgn(
                clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1);
            canvas.SelectClipRgn(&region);
        }
        canvas.ResetDrawnBounds();
        canvas.Pen().Width = pick(random, 0, 1);
        canvas.Pen().Style = styles[pick(random, 0, 4)];
        canvas.Pen().Color = clBlack;
        QList<QPoint> points;
        for (int i = pick(random, 2, 6); i > 0; --i) {
            QPoint p = point();
            // A horizontal or a vertical piece now and then.
            if (!points.isEmpty() && pick(random, 0, 2) == 0) {
                if (pick(random, 0, 1))
                    p.ry() = points.last().y();
                else
                    p.rx() = points.last().x();
            }
            points << p;
        }
        if (round % 2 == 0) {
            canvas.Polyline(points);
        } else {
            // There are at least two points, so the first one exists and the loop draws at least
            // one line. LineTo goes on from where the last call ended.
            canvas.MoveTo(points.at(0).x(), points.at(0).y());
            for (qsizetype i = 1; i < points.size(); ++i)
                canvas.LineTo(points.at(i).x(), points.at(i).y());
        }
        canvas.FinishPainting();
        const QRegion bands = regionOf(canvas.DrawnBands());
        int missed = 0;
        QPoint first;
        for (int y = 0; y < imageHeight; ++y) {
            const auto *now = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            const auto *was = reinterpret_cast<const QRgb *>(before.constScanLine(y));
            for (int x = 0; x < imageWidth; ++x)
                if (now[x] != was[x] && !bands.contains(QPoint(x, y)) && missed++ == 0)
                    first = QPoint(x, y);
        }
        EXPECT_EQ(missed, 0) << "round " << round << ": first at " << first.x() << ","
                             << first.y();
    }
}

// Adds up the areas of the boxes and of the tiles for one drawing and compares the sums. The boxes
// are not merged first, so pixels in two overlapping boxes count twice against the limit.
TEST(DrawnBands, KeepLinesAndTextsCloserThanTiles)
{
    struct Case
    {
        const char *Name;
        std::function<void(TCanvas &)> Draw;
        // The most pixels the record may take, as a share of the tiles' pixels.
        double MostOfTiles;
    };
    const Case cases[] = {
        { "diagonal line",
            [](TCanvas &c) {
                c.MoveTo(0, 0);
                c.LineTo(399, 299);
            },
            0.5 },
        { "horizontal line",
            [](TCanvas &c) {
                c.MoveTo(0, 150);
                c.LineTo(399, 150);
            },
            0.3 },
        { "triangle outline",
            [](TCanvas &c) {
                c.Brush().Style = TBrushStyle::bsClear;
                c.Polygon({ QPoint(10, 10), QPoint(390, 40), QPoint(200, 290) });
            },
            0.5 },
        { "filled wall band",
            [](TCanvas &c) {
                // An L of two walls 12 px thick, filled, as a chain being drawn.
                c.Brush().Style = TBrushStyle::bsSolid;
                c.Brush().Color = 0xC0C0C0;
                // The two walls cover about 360 * 12 + 12 * 248 = 7296 pixels, while one box
                // around the whole L would take 360 * 260 = 93600.
                c.Polygon({ QPoint(20, 20), QPoint(380, 20), QPoint(380, 280), QPoint(368, 280),
                    QPoint(368, 32), QPoint(20, 32) });
            },
            0.5 },
        { "text at 0 degrees",
            [](TCanvas &c) {
                c.Font().SetSize(10);
                c.TextOut(100, 100, QStringLiteral("3,25 m"));
            },
            0.5 },
        { "text at 30 degrees",
            [](TCanvas &c) {
                c.Font().SetSize(10);
                // 30 degrees in tenths. Upright boxes fit slanted text less closely, hence the
                // wider limit of this case.
                c.Font().Escapement = 300;
                c.TextOut(100, 100, QStringLiteral("3,25 m"));
            },
            0.8 },
    };
    for (const Case &c : cases) {
        QImage image(imageWidth, imageHeight, QImage::Format_RGB32);
        image.fill(Qt::white);
        TCanvas canvas(&image);
        // Set here for all cases, since the text cases choose only the size and the turn.
        canvas.Font().Name = QStringLiteral("Arial");
        canvas.ResetDrawnBounds();
        c.Draw(canvas);
        canvas.FinishPainting();
        qint64 bandPixels = 0;
        for (const QRect &r : canvas.DrawnBands())
            bandPixels += qint64(r.width()) * r.height();
        qint64 tilePixels = 0;
        for (const QRect &r : canvas.DrawnAreas())
            tilePixels += qint64(r.width()) * r.height();
        // With no tiles and no boxes the comparison below would be 0 against 0 and pass, though
        // nothing had been recorded.
        ASSERT_GT(tilePixels, 0) << c.Name;
        EXPECT_LE(double(bandPixels), c.MostOfTiles * double(tilePixels))
            << c.Name << ": " << bandPixels << " of " << tilePixels;
    }
}

TEST(DrawnBands, ManyCallsFallBackToTilesAndResetClears)
{
    QImage image(imageWidth, imageHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    TCanvas canvas(&image);
    canvas.ResetDrawnBounds();
    // More short lines than the record keeps: the answer is the tiles' runs.
    for (int i = 0; i <= TCanvas::DrawnBandLimit; ++i) {
        // The remainders keep each start inside the image: i = 60 gives x = 420 % 400 = 20 and y =
        // 780 % 300 = 180.
        const int x = (i * 7) % imageWidth, y = (i * 13) % imageHeight;
        canvas.MoveTo(x, y);
        canvas.LineTo(x + 3, y + 1);
    }
    canvas.FinishPainting();
    // Compares the lists box by box, order included, so the fallback must return the very same
    // runs.
    EXPECT_EQ(canvas.DrawnBands(), canvas.DrawnAreas());
    canvas.ResetDrawnBounds();
    EXPECT_TRUE(canvas.DrawnBands().isEmpty());
    // After a reset the fine record is kept again.
    canvas.MoveTo(10, 10);
    canvas.LineTo(200, 12);
    canvas.FinishPainting();
    const QList<QRect> bands = canvas.DrawnBands();
    ASSERT_FALSE(bands.isEmpty());
    // A record still in its fallback would answer with the tiles here, so a difference shows that
    // the reset ended it.
    EXPECT_NE(bands, canvas.DrawnAreas());
    EXPECT_TRUE(regionOf(bands).contains(QRect(10, 10, 190, 3)));
}
