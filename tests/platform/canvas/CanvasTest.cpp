/*
 * Draws on small in-memory bitmaps or on bare canvases and checks single pixels, recorded path
 * points, region membership and font numbers against GDI conventions. The pixel tests mostly go
 * through one fixture with a black pen and brush on white, so a point counts as drawn once it is
 * no longer white, and the fixture can print its image as text when a check fails. Path tests
 * follow a fixed order: begin, draw, end, optionally flatten, and then read, fill or convert. Some
 * tests also save enlarged pictures for looking at by eye.
 */
#include "platform/canvas/Bitmap.h"
#include "platform/canvas/RecordingCanvas.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

#include <limits>

using namespace platform::canvas;

namespace {

// A white bitmap with a black one-pixel pen and a solid black brush.
struct Surface
{
    explicit Surface(int w = 32, int h = 32)
        : Bitmap(w, h)
    {
        Canvas().Pen().Color = clBlack;
        Canvas().Brush().Color = clBlack;
    }
    // The canvas belongs to the bitmap, so drawing through it and reading through Painted work on
    // the same pixels.
    TCanvas &Canvas() { return Bitmap.Canvas(); }
    // Any colour but white counts as painted. Keep x and y inside the bitmap: outside it Pixel
    // gives -1, which would count as painted too.
    bool Painted(int x, int y) const { return Bitmap.Canvas().Pixel(x, y) != clWhite; }
    // The rows of the image as text ('#' painted, '.' white), for failure messages.
    QString Dump() const
    {
        QString text;
        for (int y = 0; y < Bitmap.Height(); ++y) {
            for (int x = 0; x < Bitmap.Width(); ++x)
                text += Painted(x, y) ? QLatin1Char('#') : QLatin1Char('.');
            text += QLatin1Char('\n');
        }
        return text;
    }
    TBitmap Bitmap;
};

// Enlarges the picture eight times, so each pixel becomes an 8 by 8 block that can be made out by
// eye. No check depends on the saved picture.
void saveArtifact(const TBitmap &bitmap, const QString &name)
{
    const QImage big = bitmap.Image().scaled(bitmap.Width() * 8, bitmap.Height() * 8);
    big.save(QDir(testsupport::artifactsDir(QStringLiteral("plan"))).filePath(name));
}

} // namespace

TEST(CanvasLines, LineToLeavesOutItsEndPixel)
{
    struct Case
    {
        int x1, y1, x2, y2;
    };
    // One line each to the right, to the left and downwards, then two diagonals. All are
    // horizontal, vertical or at 45 degrees, which the one-pixel step back from the end below
    // relies on.
    const Case cases[]
        = { { 1, 1, 8, 1 }, { 8, 3, 1, 3 }, { 2, 2, 2, 9 }, { 1, 1, 9, 9 }, { 9, 1, 1, 9 } };
    for (const Case &c : cases) {
        Surface s(12, 12);
        s.Canvas().MoveTo(c.x1, c.y1);
        s.Canvas().LineTo(c.x2, c.y2);
        const QString where
            = QStringLiteral("(%1,%2)-(%3,%4)\n").arg(c.x1).arg(c.y1).arg(c.x2).arg(c.y2)
            + s.Dump();
        EXPECT_TRUE(s.Painted(c.x1, c.y1)) << qPrintable(where);
        EXPECT_FALSE(s.Painted(c.x2, c.y2)) << qPrintable(where);
        // The pixel before the end is painted.
        const int sx = c.x2 > c.x1 ? 1 : c.x2 < c.x1 ? -1 : 0;
        const int sy = c.y2 > c.y1 ? 1 : c.y2 < c.y1 ? -1 : 0;
        // Stepping back by the signs of the direction finds the last painted pixel: for
        // (9,1)-(1,9) sx is -1 and sy is 1, so (2,8) is checked.
        EXPECT_TRUE(s.Painted(c.x2 - sx, c.y2 - sy)) << qPrintable(where);
        // The pen still moves to the end point although that pixel stays blank, so a following
        // LineTo starts there and paints it.
        EXPECT_EQ(s.Canvas().PenPos(), QPoint(c.x2, c.y2));
    }
}

TEST(CanvasLines, PolylineContinuesAndLeavesOutOnlyTheLastPixel)
{
    Surface s(12, 12);
    // The corner (6,1) ends the first segment, which leaves it out, and starts the second, which
    // paints it. Only (6,6) has no segment after it.
    s.Canvas().Polyline({ QPoint(1, 1), QPoint(6, 1), QPoint(6, 6) });
    EXPECT_TRUE(s.Painted(6, 1)) << qPrintable(s.Dump()); // the inner corner is painted
    EXPECT_TRUE(s.Painted(6, 5));
    EXPECT_FALSE(s.Painted(6, 6));
}

TEST(CanvasLines, CosmeticDashHasGdiLengths)
{
    Surface s(60, 4);
    s.Canvas().Pen().Style = TPenStyle::psDash;
    s.Canvas().MoveTo(0, 1);
    s.Canvas().LineTo(59, 1);
    // A one-pixel pen paints 18 pixels, x 0 to 17, and skips 6, x 18 to 23. The checks sit on both
    // sides of each change, so a dash one pixel too long or too short fails.
    EXPECT_TRUE(s.Painted(0, 1));
    EXPECT_TRUE(s.Painted(17, 1));
    EXPECT_FALSE(s.Painted(18, 1));
    EXPECT_FALSE(s.Painted(23, 1));
    EXPECT_TRUE(s.Painted(24, 1));

    // A wider pen dashes in multiples of its width: 3 widths on, 1 off.
    Surface wide(40, 8);
    wide.Canvas().Pen().Style = TPenStyle::psDash;
    wide.Canvas().Pen().Width = 3;
    wide.Canvas().MoveTo(0, 4);
    wide.Canvas().LineTo(39, 4);
    // At width 3 a dash is 9 long and a gap 3, so x 4, 10 and 16 fall in the middle of the first
    // dash, the gap and the second dash. Rows 3 and 5 show the line's thickness around y 4.
    EXPECT_TRUE(wide.Painted(4, 3)) << qPrintable(wide.Dump());
    EXPECT_TRUE(wide.Painted(4, 5));
    EXPECT_FALSE(wide.Painted(10, 4)) << qPrintable(wide.Dump());
    EXPECT_TRUE(wide.Painted(16, 4));

    Surface clear(10, 4);
    clear.Canvas().Pen().Style = TPenStyle::psClear;
    clear.Canvas().MoveTo(0, 1);
    clear.Canvas().LineTo(9, 1);
    EXPECT_FALSE(clear.Painted(3, 1));
}

TEST(CanvasShapes, RectangleCoversItsBoxWithoutRightAndBottomEdge)
{
    Surface s(8, 8);
    // Red differs from both the black pen and the white ground, so the pixel checks at the end can
    // tell outline from inside.
    s.Canvas().Brush().Color = clRed;
    s.Canvas().Rectangle(0, 0, 4, 4);
    saveArtifact(s.Bitmap, QStringLiteral("canvas-rectangle-0-0-4-4.png"));
    // Scanning up to 5 takes in two columns and rows beyond the box, where an edge wrongly drawn
    // at 4 would show.
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(s.Painted(x, y), x < 4 && y < 4) << x << "," << y << "\n"
                                                       << qPrintable(s.Dump());
    }
    EXPECT_EQ(s.Canvas().Pixel(0, 0), clBlack); // the outline in the pen
    EXPECT_EQ(s.Canvas().Pixel(3, 3), clBlack);
    EXPECT_EQ(s.Canvas().Pixel(1, 2), clRed); // the inside in the brush
}

TEST(CanvasShapes, EllipseStaysInsideItsBox)
{
    Surface s(12, 12);
    s.Canvas().Ellipse(1, 1, 11, 11);
    EXPECT_TRUE(s.Painted(5, 5));
    // The box covers 1 to 10, an even number of rows, so its middle falls between rows 5 and 6 and
    // either may hold the leftmost pixel.
    EXPECT_TRUE(s.Painted(1, 5) || s.Painted(1, 6)) << qPrintable(s.Dump());
    // Column 11 and row 11 are the right and bottom edges of the box and must stay blank over
    // their whole length.
    for (int i = 0; i < 12; ++i) {
        EXPECT_FALSE(s.Painted(11, i)) << qPrintable(s.Dump());
        EXPECT_FALSE(s.Painted(i, 11)) << qPrintable(s.Dump());
    }
}

TEST(CanvasShapes, SelfCrossingPolygonFillsByFillMode)
{
    // A five-pointed star: its middle is crossed twice, so alternate leaves it empty.
    const QList<QPoint> star
        = { QPoint(20, 2), QPoint(32, 38), QPoint(2, 14), QPoint(38, 14), QPoint(8, 38) };
    Surface alternate(40, 40), winding(40, 40);
    // Without an outline, whatever is painted comes from the fill alone.
    alternate.Canvas().Pen().Style = TPenStyle::psClear;
    winding.Canvas().Pen().Style = TPenStyle::psClear;
    // No fill mode is set on this canvas, so the check also pins alternate as the default.
    alternate.Canvas().Polygon(star);
    winding.Canvas().SetPolyFillMode(TFillMode::fmWinding);
    winding.Canvas().Polygon(star);
    saveArtifact(alternate.Bitmap, QStringLiteral("canvas-star-alternate.png"));
    saveArtifact(winding.Bitmap, QStringLiteral("canvas-star-winding.png"));
    // The outline runs twice around (20,22) in the same direction: an even count leaves it out in
    // alternate mode, a winding sum other than zero fills it in winding mode.
    EXPECT_FALSE(alternate.Painted(20, 22)) << qPrintable(alternate.Dump());
    EXPECT_TRUE(winding.Painted(20, 22)) << qPrintable(winding.Dump());
    // A point of the star is filled in both modes.
    EXPECT_TRUE(alternate.Painted(20, 8));
    EXPECT_TRUE(winding.Painted(20, 8));
}

TEST(CanvasShapes, ArcRunsCounterclockwiseFromStartRayToEndRay)
{
    // From the ray to the right to the ray upwards: the upper right quarter only.
    TCanvas canvas;
    canvas.BeginPath();
    // The first four numbers are the box, with its centre at (20,20). The start ray goes through
    // (40,20) and the end ray through (20,0).
    canvas.Arc(0, 0, 40, 40, 40, 20, 20, 0);
    canvas.EndPath();
    canvas.FlattenPath();
    QList<QPoint> points;
    QList<std::uint8_t> types;
    // Stops the test on a short or failed result, because first() and last() below need a filled
    // list.
    ASSERT_GT(canvas.GetPath(points, types), 2);
    EXPECT_EQ(types.first(), PT_MOVETO);
    EXPECT_EQ(points.first(), QPoint(40, 20));
    EXPECT_EQ(points.last(), QPoint(20, 0));
    // With y growing downwards, the upper right quarter has x from 20 up and y up to 20. An arc
    // run the other way round would pass through the left half and fail here.
    for (const QPoint &p : points) {
        EXPECT_GE(p.x(), 20);
        EXPECT_LE(p.y(), 20);
    }
}

TEST(CanvasRegions, ClipRegionLeavesOutRightAndBottomEdge)
{
    Surface s(10, 10);
    const TRegion clip = TRegion::CreateRectRgn(2, 2, 6, 6);
    s.Canvas().SelectClipRgn(&clip);
    s.Canvas().FillRect(Rect(0, 0, 10, 10));
    // The fill covers the whole bitmap, so the clip alone decides what is painted: columns and
    // rows 2 to 5, without 6.
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(s.Painted(x, y), x >= 2 && x < 6 && y >= 2 && y < 6) << x << "," << y << "\n"
                                                                           << qPrintable(s.Dump());
    }
    // A null region takes the clip off again; (8,8) lies outside the former clip.
    s.Canvas().SelectClipRgn(nullptr);
    s.Canvas().SetPixel(8, 8, clRed);
    EXPECT_EQ(s.Canvas().Pixel(8, 8), clRed);
}

TEST(CanvasRegions, PolygonRegionsAndCombinations)
{
    const TRegion square = TRegion::CreatePolygonRgn(
        { QPoint(0, 0), QPoint(10, 0), QPoint(10, 10), QPoint(0, 10) }, TFillMode::fmAlternate);
    // Both top left and bottom right are tested: coordinate 0 belongs to the region, 9 is the last
    // one inside and 10 is already outside.
    EXPECT_TRUE(square.PtInRegion(0, 0));
    EXPECT_TRUE(square.PtInRegion(9, 9));
    EXPECT_FALSE(square.PtInRegion(10, 5));
    EXPECT_FALSE(square.PtInRegion(5, 10));

    TRegion hole;
    // RGN_DIFF keeps the first region less the second, which cuts out 3 to 5 both ways. The
    // bounding box stays that of the square, since the hole touches no edge.
    hole.CombineRgn(square, TRegion::CreateRectRgn(3, 3, 6, 6), TRegionCombine::RGN_DIFF);
    EXPECT_FALSE(hole.PtInRegion(4, 4));
    EXPECT_TRUE(hole.PtInRegion(2, 4));
    EXPECT_EQ(hole.BoundingBox(), Rect(0, 0, 10, 10));
    // Two points enclose no area, so the region is empty.
    EXPECT_TRUE(
        TRegion::CreatePolygonRgn({ QPoint(0, 0), QPoint(5, 5) }, TFillMode::fmWinding).IsEmpty());
}

TEST(CanvasRasterOps, NotXorTwiceRestoresTheImage)
{
    Surface s(24, 24);
    s.Canvas().Brush().Color = 0x3366CC;
    s.Canvas().Rectangle(2, 2, 14, 14);
    s.Canvas().Pen().Color = 0x00AA00;
    s.Canvas().MoveTo(0, 20);
    s.Canvas().LineTo(23, 20);
    // copy() gives the picture pixels of its own, which the drawing below cannot change.
    const QImage before = s.Bitmap.Image().copy();

    s.Canvas().Pen().Mode = TPenMode::pmNotXor;
    s.Canvas().Pen().Color = clBlack;
    // With a clear brush the rectangle draws its outline alone, as a rubber band does.
    s.Canvas().Brush().Style = TBrushStyle::bsClear;
    auto rubberBand = [&] {
        s.Canvas().MoveTo(1, 1);
        s.Canvas().LineTo(22, 22);
        s.Canvas().Rectangle(5, 5, 20, 12);
    };
    rubberBand();
    // Shows that the first round changed something; without it the final comparison would also
    // pass if nothing were drawn at all.
    EXPECT_NE(s.Bitmap.Image(), before);
    // Not-xor with black inverts: white becomes black, the blue fill its complement.
    EXPECT_EQ(s.Canvas().Pixel(1, 1), clBlack);
    // The pixel (10,5) lies on the band's top edge and over the filled rectangle. The mask drops
    // the high bits that ~ sets, which leaves 0xCC9933.
    EXPECT_EQ(s.Canvas().Pixel(10, 5), 0xFFFFFF & ~0x3366CC);
    // Where the line meets the rectangle, as at (5,5), a pixel is inverted twice in one round. The
    // same calls again still cancel out, as every pixel is then inverted an even number of times.
    rubberBand();
    EXPECT_EQ(s.Bitmap.Image(), before);
}

TEST(CanvasPaths, PathRecordedOverTwoCallsFillsAsOneFigure)
{
    Surface s(16, 16);
    s.Canvas().BeginPath();
    s.Canvas().MoveTo(2, 2);
    s.Canvas().LineTo(13, 2);
    // PolylineTo goes on from the current position (13,2), so it adds two points to the open
    // figure and the path holds four in all.
    s.Canvas().PolylineTo({ QPoint(13, 13), QPoint(2, 13) });
    s.Canvas().EndPath();
    EXPECT_FALSE(s.Painted(2, 2)); // recording paints nothing
    QList<QPoint> points;
    QList<std::uint8_t> types;
    ASSERT_EQ(s.Canvas().GetPath(points, types), 4);
    EXPECT_EQ(types, (QList<std::uint8_t> { PT_MOVETO, PT_LINETO, PT_LINETO, PT_LINETO }));
    // The left side from (2,13) back to (2,2) was never drawn; filling closes the figure by
    // itself. Reading the path with GetPath before this did not use it up.
    s.Canvas().FillPath();
    saveArtifact(s.Bitmap, QStringLiteral("canvas-path-two-calls.png"));
    EXPECT_TRUE(s.Painted(7, 7)) << qPrintable(s.Dump());
    EXPECT_TRUE(s.Painted(2, 2));
    EXPECT_FALSE(s.Painted(13, 13));
    EXPECT_FALSE(s.Canvas().InPath());

    // Two separate polylines are two open figures of two points: nothing to fill.
    Surface apart(16, 16);
    // Polyline starts a figure of its own instead of going on from the current position, so the
    // same four points do not join into a square here.
    apart.Canvas().BeginPath();
    apart.Canvas().Polyline({ QPoint(2, 2), QPoint(13, 2) });
    apart.Canvas().Polyline({ QPoint(13, 13), QPoint(2, 13) });
    apart.Canvas().EndPath();
    apart.Canvas().FillPath();
    EXPECT_FALSE(apart.Painted(7, 7)) << qPrintable(apart.Dump());
}

TEST(CanvasPaths, PathToRegionFollowsTheFillMode)
{
    for (const TFillMode mode : { TFillMode::fmAlternate, TFillMode::fmWinding }) {
        TCanvas canvas;
        canvas.SetPolyFillMode(mode);
        canvas.BeginPath();
        canvas.Rectangle(0, 0, 20, 20);
        canvas.Rectangle(5, 5, 15, 15); // same direction as the outer one
        canvas.EndPath();
        const TRegion region = canvas.PathToRegion();
        EXPECT_TRUE(region.PtInRegion(2, 2));
        EXPECT_FALSE(region.PtInRegion(20, 10));
        // (10,10) lies inside both rectangles. Alternate counts two crossings and leaves it out;
        // winding adds up to two, as both run the same way, and keeps it.
        EXPECT_EQ(region.PtInRegion(10, 10), mode == TFillMode::fmWinding);
        EXPECT_FALSE(canvas.InPath());
        QList<QPoint> points;
        QList<std::uint8_t> types;
        EXPECT_EQ(canvas.GetPath(points, types), -1); // the path was used up
    }
}

TEST(CanvasPaths, FlattenedEllipseIsClosedAndOnTheCircle)
{
    TCanvas canvas;
    canvas.BeginPath();
    canvas.Ellipse(0, 0, 100, 100);
    canvas.EndPath();
    canvas.FlattenPath();
    QList<QPoint> points;
    QList<std::uint8_t> types;
    ASSERT_GT(canvas.GetPath(points, types), 8);
    EXPECT_TRUE(types.last() & PT_CLOSEFIGURE);
    for (qsizetype i = 0; i < types.size(); ++i) {
        // PT_CLOSEFIGURE is a flag added to the kind of the point, so it is masked off first;
        // otherwise a closing Bezier point would not be recognised.
        EXPECT_NE(types[i] & ~PT_CLOSEFIGURE, PT_BEZIERTO);
        // Every point should lie 50 from the centre (50,50). Rounding both coordinates to whole
        // numbers can move it by about 0.71, which the tolerance of 1 allows for.
        EXPECT_NEAR(std::hypot(points[i].x() - 50, points[i].y() - 50), 50, 1.0);
    }
}

TEST(CanvasBitmaps, BitBltCopiesAndResizingKeepsPixels)
{
    TBitmap source(20, 20);
    source.Canvas().Brush().Color = clRed;
    source.Canvas().FillRect(Rect(5, 5, 10, 10));
    TBitmap target(10, 10);
    // The red square at 5 to 9 in the source lands at 0 to 4 in the target, so (4,4) is its last
    // red pixel and (5,5) is white.
    target.Canvas().BitBlt(0, 0, 10, 10, source.Canvas(), 5, 5);
    EXPECT_EQ(target.Canvas().Pixel(0, 0), clRed);
    EXPECT_EQ(target.Canvas().Pixel(4, 4), clRed);
    EXPECT_EQ(target.Canvas().Pixel(5, 5), clWhite);

    TBitmap big(40, 40);
    big.Canvas().Draw(20, 20, target);
    EXPECT_EQ(big.Canvas().Pixel(24, 24), clRed);
    EXPECT_EQ(big.Canvas().Pixel(25, 25), clWhite);
    // Ten pixels stretched to twenty double the red square to 0 to 9.
    big.Canvas().StretchDraw(Rect(0, 0, 20, 20), target); // twice the size
    EXPECT_EQ(big.Canvas().Pixel(9, 9), clRed);
    EXPECT_EQ(big.Canvas().Pixel(10, 10), clWhite);

    // Grows the width and cuts the height in one call: the pixels in the remaining rows 0 to 4
    // stay, and row 5 no longer exists.
    target.SetSize(30, 5);
    EXPECT_EQ(target.Width(), 30);
    EXPECT_EQ(target.Canvas().Pixel(4, 4), clRed);
    EXPECT_EQ(target.Canvas().Pixel(29, 0), clWhite); // grown part is white
    EXPECT_EQ(target.Canvas().Pixel(0, 5), -1); // outside
}

TEST(CanvasColors, SystemColoursResolveAndPlainOnesStay)
{
    EXPECT_EQ(ColorToRGB(clWindow), clWhite);
    EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
    EXPECT_EQ(ColorToRGB(clRed), clRed);
    EXPECT_EQ(ColorToRGB(0x123456), 0x123456);
    // Red and blue are both checked, since a conversion that swapped the two channels would turn
    // one into the other.
    EXPECT_EQ(ToQColor(clRed), QColor(255, 0, 0));
    EXPECT_EQ(ToQColor(clBlue), QColor(0, 0, 255));
}

TEST(CanvasFonts, SizeAndHeightFollowThePixelsPerInch)
{
    TCanvas canvas;
    EXPECT_EQ(canvas.PixelsPerInch(), 96); // the test screen, or none
    canvas.Font().SetSize(8);
    // The height is the size times the density over 72, rounded and negated: 8 * 96 / 72 = 10.67
    // gives -11. Back again, 11 * 72 / 96 = 8.25 gives 8.
    EXPECT_EQ(canvas.Font().Height(), -11);
    EXPECT_EQ(canvas.Font().Size(), 8);
    canvas.Font().SetSize(12);
    EXPECT_EQ(canvas.Font().Height(), -16);
    // A change of density keeps the size and scales the height: 12 * 144 / 72 = 24.
    canvas.SetPixelsPerInch(144);
    EXPECT_EQ(canvas.Font().Size(), 12);
    EXPECT_EQ(canvas.Font().Height(), -24);
    const TTextMetric tm = canvas.GetTextMetrics();
    EXPECT_GT(tm.tmAscent, 0);
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(canvas.TextWidth(QStringLiteral("WWW")), canvas.TextWidth(QStringLiteral("W")));
}

// A text's extent is its width and the font's line height, for fonts that differ in every
// part the canvas sets, texts seen before and new ones, and the empty text.
TEST(CanvasFonts, TextExtentIsTheWidthAndTheLineHeight)
{
    struct TCase
    {
        const char *Name;
        int Size;
        TFontStyles Style;
        const char16_t *Text;
    };
    const TCase cases[] = {
        { "Arial", 7, 0, u"12,345 m" },
        { "Arial", 7, 0, u"12,345 m" },
        { "Arial", 7, fsBold, u"12,345 m" },
        { "Verdana", 10, TFontStyles(fsItalic | fsUnderline), u"X :3,50 Y :17,30" },
        { "Arial", 30, fsStrikeOut, u"W" },
        { "Arial", 1, 0, u"Länge" },
        { "Arial", 8, 0, u"" },
    };
    for (const TCase &c : cases) {
        TCanvas canvas;
        canvas.Font().Name = QString::fromLatin1(c.Name);
        canvas.Font().SetSize(c.Size);
        canvas.Font().Style = c.Style;
        const QString text = QString::fromUtf16(c.Text);
        // Compares with the separate width and height calls rather than fixed pixel numbers, which
        // would depend on the fonts installed.
        EXPECT_EQ(canvas.TextExtent(text), QSize(canvas.TextWidth(text), canvas.TextHeight(text)))
            << c.Name << " " << c.Size << " " << int(c.Style) << " '" << text.toStdString() << "'";
    }
}

// A damaged font item can carry any size: the scaled height whose negative does not exist
// in int is clamped instead of overflowing, and the round trip stays defined.
TEST(CanvasFonts, ExtremeSizesStayDefined)
{
    struct TCase
    {
        int points;
        int height;
    };
    // The last row just fits: 1610612735 * 96 / 72 rounds to 2147483647, whose negative int can
    // hold. Where the scaling gives -1 for out of range, negating it makes the height 1.
    const TCase cases[] = {
        { -1610612736, std::numeric_limits<int>::max() }, // scales to INT_MIN at 96 dpi
        { std::numeric_limits<int>::min(), 1 }, // out of range: MulDiv gives -1
        { std::numeric_limits<int>::max(), 1 },
        { 1610612735, -2147483647 },
    };
    for (const TCase &c : cases) {
        TFont font;
        // The density comes first because SetSize scales with the one in force.
        font.SetPixelsPerInch(96);
        font.SetSize(c.points);
        EXPECT_EQ(font.Height(), c.height) << c.points;
    }
    // At 72 dpi the height is the size: the lowest height has no negative either.
    TFont font;
    font.SetPixelsPerInch(72);
    font.SetHeight(std::numeric_limits<int>::min());
    EXPECT_EQ(font.Size(), std::numeric_limits<int>::max());
}

TEST(CanvasRecording, RecordsCallsWithStateAndStillPaints)
{
    TRecordingCanvas canvas(20, 20);
    canvas.Pen().Color = clRed;
    canvas.MoveTo(1, 1);
    canvas.LineTo(10, 1);
    EXPECT_EQ(canvas.Pixel(5, 1), clRed);
    canvas.Font().Escapement = 900;
    canvas.TextOut(3, 4, QStringLiteral("abc"));
    // Only drawing calls are listed; setting the pen colour or the escapement adds no line.
    EXPECT_EQ(canvas.Lines(),
        (QStringList { QStringLiteral("MoveTo(1,1)"), QStringLiteral("LineTo(10,1)"),
            QStringLiteral("TextOut(3,4,'abc')") }));
    // Entry 1 is the LineTo. Each check reads a pen or font value set before its call, here the
    // red pen and below the escapement of 900.
    EXPECT_EQ(canvas.Calls()[1].Pen.Color, clRed);
    EXPECT_EQ(canvas.CallsNamed(QStringLiteral("TextOut")).first().Escapement, 900);
}
