// Plan grids: the raster from the page origin and through the centre, the marker cell,
// degenerate spacings, drawing clipped to the polygon and a container, hits, export and both
// stored forms.
#include "ShapeDrawFixture.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/PatternGrid.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeFactory.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"
#include "platform/rtl/Streams.h"

#include <chrono>
#include <cmath>
#include <limits>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// Builds grids from short point lists, lets DrawRaster or Draw compute their lines, and checks the
// result in three places: the public list FLines, the calls recorded by the canvas, and the pixels
// left on it. The cad and canvas come from ShapeDrawFixture and are shared by the steps of a test,
// so clear() has to run before a drawing whose calls or ink are counted. FLines is read after
// DrawRaster or Draw, which fill it. The later tests take the same shape through hit testing,
// export, the raw and device records, and whole plans.
struct PatternGridFixture : ShapeDrawFixture
{
    // A grid through plan points (metres).
    std::unique_ptr<TPatternGrid> grid(std::initializer_list<QPointF> points)
    {
        // The cast back from the base pointer goes straight into a unique_ptr, so the test owns
        // the grid. It is not added to cad here, and a test that hands it on has to release it
        // first.
        std::unique_ptr<TPatternGrid> g(dynamic_cast<TPatternGrid *>(cad.NewShape(soPatternGrid)));
        g->FColorIndex = 0;
        for (const QPointF &p : points)
            g->AddPoint(MyPoint(float(p.x()), float(p.y())));
        return g;
    }
    // A grid through view pixels.
    std::unique_ptr<TPatternGrid> gridAt(std::initializer_list<QPoint> pixels)
    {
        std::unique_ptr<TPatternGrid> g(dynamic_cast<TPatternGrid *>(cad.NewShape(soPatternGrid)));
        g->FColorIndex = 0;
        for (const QPoint &p : pixels)
            g->AddPoint(at(p.x(), p.y()));
        return g;
    }
    // Rounds the exact view position with PixelCoordinate, which gives whole numbers that can be
    // compared with the integer arguments of recorded MoveTo and LineTo calls.
    QPoint pixelOf(double x, double y) const
    {
        const QPointF p = ViewPixelD(cad, x, y);
        return QPoint(PixelCoordinate(p.x()), PixelCoordinate(p.y()));
    }
    // Collects the heights of level lines in the order of FLines, so a test can check the sequence
    // as well as the values. The comparison is exact: turned lines and lines without length are in
    // neither this list nor the vertical one.
    static QList<float> horizontals(const TPatternGrid &g)
    {
        QList<float> ys;
        for (const TMyLineDef &l : g.FLines)
            if (l.y1 == l.y2 && l.x1 != l.x2)
                ys << l.y1;
        return ys;
    }
    static QList<float> verticals(const TPatternGrid &g)
    {
        QList<float> xs;
        for (const TMyLineDef &l : g.FLines)
            if (l.x1 == l.x2 && l.y1 != l.y2)
                xs << l.x1;
        return xs;
    }
    // The marker's line: the MoveTo/LineTo pair right before the marker's text, found by
    // the text " m".
    int markerTexts() const
    {
        int n = 0;
        // A label such as "2.5 m" counts, while other texts on the canvas do not, because only the
        // ending is compared.
        for (const auto &c : canvas.CallsNamed(QStringLiteral("TextOut")))
            n += c.Text.endsWith(QStringLiteral(" m")) ? 1 : 0;
        return n;
    }
    // Finds a MoveTo followed directly by a LineTo whose ends match a and b in that order. The
    // same line drawn from b to a is not found, nor is the second LineTo of a longer path. The
    // slack is a Manhattan distance for each end, and 0 demands the exact pixels.
    bool hasSegment(QPoint a, QPoint b, int slack = 0) const
    {
        const auto &calls = canvas.Calls();
        for (qsizetype i = 0; i + 1 < calls.size(); ++i) {
            if (calls[i].Name != QStringLiteral("MoveTo") || calls[i + 1].Name != QStringLiteral("LineTo"))
                continue;
            const QPoint p(calls[i].Args[0], calls[i].Args[1]);
            const QPoint q(calls[i + 1].Args[0], calls[i + 1].Args[1]);
            if ((p - a).manhattanLength() <= slack && (q - b).manhattanLength() <= slack)
                return true;
        }
        return false;
    }
    // Distance of pixel centre (x, y) from the nearest raster line, in pixels.
    double distanceToLines(const TPatternGrid &g, double x, double y) const
    {
        // Without raster lines the result stays infinite, so any ink compared with it counts as
        // stray.
        double best = HUGE_VAL;
        for (const TMyLineDef &l : g.FLines) {
            const QPointF a = ViewPixelD(cad, l.x1, l.y1), b = ViewPixelD(cad, l.x2, l.y2);
            const QPointF d = b - a;
            const double len2 = d.x() * d.x() + d.y() * d.y();
            // The parameter t is where the pixel projects onto the line, 0 at a and 1 at b. A line
            // without length gets t = 0, which avoids a division by zero and measures to its
            // single point.
            double t = len2 > 0 ? ((x - a.x()) * d.x() + (y - a.y()) * d.y()) / len2 : 0;
            // Limits the measurement to the segment itself. For a line from (0, 0) to (10, 0) and
            // the point (13, 4), t is 1.3 and becomes 1, so the distance is 5 and not 4.
            t = std::clamp(t, 0.0, 1.0);
            best = std::min(best, std::hypot(a.x() + t * d.x() - x, a.y() + t * d.y() - y));
        }
        return best;
    }
};

TEST_F(PatternGridFixture, DefaultsOptionsAndAssign)
{
    std::unique_ptr<TPatternGrid> g = grid({ { 0, 0 }, { 1, 0 }, { 1, 1 } });
    EXPECT_EQ(g->FRasterX, 2.5);
    EXPECT_EQ(g->FRasterY, 2.5);
    EXPECT_FALSE(g->FDrawLocal || g->FDrawBorder || g->FDrawMarker);
    EXPECT_TRUE(g->FClippingShape) << "a container clips it to its region";
    EXPECT_EQ(Get_ShapeStr(g.get()), QStringLiteral("Planraster"));
    EXPECT_EQ(cad.GetShapeType(g.get()), soPatternGrid);

    cad.DefaultPatternGridOptions = { true, 1.5, 0.75, true };
    // The options are taken over when NewShape makes the grid, so this one gets 1.5 and 0.75 while
    // g, made earlier, keeps 2.5. No points are needed to read the starting values.
    std::unique_ptr<TPatternGrid> h = grid({});
    EXPECT_EQ(h->FRasterX, 1.5);
    EXPECT_EQ(h->FRasterY, 0.75);
    EXPECT_TRUE(h->FDrawLocal);
    // The other options keep their values; switching UseOptions off is enough to bring back the
    // built-in spacing of 2.5.
    cad.DefaultPatternGridOptions.UseOptions = false;
    EXPECT_EQ(grid({})->FRasterX, 2.5);

    g->FDrawBorder = g->FDrawMarker = true;
    // Fills the source's FLines, without which the check below that the copy has none would prove
    // nothing.
    g->DrawRaster(canvas, false, false);
    ASSERT_FALSE(g->FLines.isEmpty());
    std::unique_ptr<TPatternGrid> copy = grid({});
    copy->Assign(g.get());
    EXPECT_EQ(copy->FRasterX, 2.5);
    EXPECT_FALSE(copy->FDrawLocal);
    EXPECT_TRUE(copy->FDrawBorder && copy->FDrawMarker);
    EXPECT_EQ(copy->Points, g->Points);
    EXPECT_TRUE(copy->FLines.isEmpty()) << "the lines are not copied";
}

// The A3 page at 1:100 is 42 x 29.7 plan metres.
TEST_F(PatternGridFixture, RasterLinesFromThePageOriginAndThroughTheCentre)
{
    const TMyPoint page = cad.GetPageDimensionInMeter();
    ASSERT_NEAR(page.X, 42, 1e-4);
    ASSERT_NEAR(page.Y, 29.7, 1e-4);
    // The page width, which is its longer side, is the length of the global lines in both
    // directions. A vertical line is therefore 42 m long although the page is only 29.7 m high.
    const double S = page.X;

    // Global: 12 horizontal lines 0..27.5 and 17 vertical 0..40, all S long.
    std::unique_ptr<TPatternGrid> g = grid({ { 9, 9 }, { 11, 9 }, { 11, 11 }, { 9, 11 } });
    g->DrawRaster(canvas, false, false);
    // Heights run to 11 * 2.5 = 27.5, since 30 exceeds 29.7, which gives 12 lines. Positions
    // across run to 16 * 2.5 = 40, since 42.5 exceeds 42, which gives 17, together 29.
    ASSERT_EQ(g->FLines.size(), 29);
    QList<float> wantY, wantX;
    for (int i = 0; i < 12; ++i)
        wantY << float(2.5 * i);
    for (int i = 0; i < 17; ++i)
        wantX << float(2.5 * i);
    EXPECT_EQ(horizontals(*g), wantY);
    EXPECT_EQ(verticals(*g), wantX);
    for (const TMyLineDef &l : g->FLines)
        EXPECT_NEAR(std::hypot(l.x2 - l.x1, l.y2 - l.y1), S, 1e-4);

    // Local through the centre (10, 10): up to the page's end, then down to 0, the line
    // through the centre twice and first; horizontal lines are only PW long.
    g->FDrawLocal = true;
    g->DrawRaster(canvas, false, false);
    QList<float> up, down;
    // Upwards this gives 10 to 27.5, 8 values, and downwards 10 to 0, 5 values, so 13 horizontal
    // lines with 10 in both runs. Steps of 2.5 are exact in binary, so the lists can be compared
    // without a tolerance.
    for (double y = 10; y <= 29.7; y += 2.5)
        up << float(y);
    for (double y = 10; y >= 0; y -= 2.5)
        down << float(y);
    EXPECT_EQ(horizontals(*g), up + down);
    EXPECT_EQ(g->FLines[0].y1, 10.0f);
    EXPECT_EQ(g->FLines[0].x2, float(page.X));
    QList<float> right, left;
    for (double x = 10; x <= 42; x += 2.5)
        right << float(x);
    for (double x = 10; x >= 0; x -= 2.5)
        left << float(x);
    EXPECT_EQ(verticals(*g), right + left);
    // The list ends with a vertical line, and its end lies at 42 and not at the page height.
    EXPECT_EQ(g->FLines.last().y2, float(S));

    // A raster of 0 (or NaN) in one direction adds no lines in it.
    struct Case
    {
        // The X spacing sets the distance between vertical lines and the Y spacing that between
        // horizontal ones, so rx = 0 leaves no vertical lines and ry = 0 no horizontal ones.
        double rx, ry;
        int horizontal, vertical;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (bool local : { false, true }) {
        g->FDrawLocal = local;
        for (const Case &k : { Case { 0, 2.5, local ? 13 : 12, 0 },
                 Case { 2.5, 0, 0, local ? 18 : 17 }, Case { nan, 2.5, local ? 13 : 12, 0 },
                 Case { 0, 0, 0, 0 } }) {
            g->FRasterX = k.rx;
            g->FRasterY = k.ry;
            // Each call builds FLines anew, which is why one grid can serve all the cases and the
            // last one can end with no lines.
            g->DrawRaster(canvas, false, false);
            EXPECT_EQ(horizontals(*g).size(), k.horizontal) << local << " " << k.rx << " " << k.ry;
            EXPECT_EQ(verticals(*g).size(), k.vertical) << local << " " << k.rx << " " << k.ry;
        }
    }
}

TEST_F(PatternGridFixture, MarkerCell)
{
    struct Case
    {
        const char *name;
        bool local;
        QPointF centre;
        double rx, ry;
        bool marker;
    };
    // The centre (6, 1) with a spacing of 2.5 lies in the row from 0 to 2.5. The global raster
    // shows no marker there, but the local one does, because its cell starts at the centre's own
    // lines. In both modes a marker needs lines in both directions.
    const QList<Case> cases {
        { "global, inner cell", false, { 6, 6 }, 2.5, 2.5, true },
        { "global, first row (ih = 0)", false, { 6, 1 }, 2.5, 2.5, false },
        { "global, first column (iv is the first vertical)", false, { 1, 6 }, 2.5, 2.5, true },
        { "global, no horizontal lines", false, { 6, 6 }, 2.5, 0, false },
        { "global, no vertical lines", false, { 6, 6 }, 0, 2.5, false },
        { "local", true, { 6, 1 }, 2.5, 2.5, true },
        { "local, no horizontal lines", true, { 6, 6 }, 2.5, 0, false },
        { "local, no vertical lines", true, { 6, 6 }, 0, 2.5, false },
    };
    for (const Case &k : cases) {
        const double cx = k.centre.x(), cy = k.centre.y();
        // A square of 2 m around the chosen point puts the grid's centre exactly on it.
        std::unique_ptr<TPatternGrid> g
            = grid({ { cx - 1, cy - 1 }, { cx + 1, cy - 1 }, { cx + 1, cy + 1 }, { cx - 1, cy + 1 } });
        g->FDrawLocal = k.local;
        g->FDrawMarker = true;
        g->FRasterX = k.rx;
        g->FRasterY = k.ry;
        // Drops the calls of the previous case, whose marker text would otherwise be counted
        // again.
        clear();
        g->DrawRaster(canvas, false, false);
        EXPECT_EQ(markerTexts(), k.marker ? 1 : 0) << k.name;
    }

    // Global: the cell around the centre (6, 6) is 5..7.5; the marker joins the middles of its
    // left and right edges, with the width as its text.
    std::unique_ptr<TPatternGrid> g = grid({ { 5, 5 }, { 7, 5 }, { 7, 7 }, { 5, 7 } });
    g->FDrawMarker = true;
    clear();
    g->DrawRaster(canvas, false, false);
    // The row around the centre also runs from 5 to 7.5, so the marker lies at 5 + 1.25 = 6.25.
    EXPECT_TRUE(hasSegment(pixelOf(5, 6.25), pixelOf(7.5, 6.25))) << canvas.Lines().join('\n').toStdString();
    // The expected number is formatted with the regional settings, so the test does not depend on
    // which decimal separator they give.
    const QString text = platform::rtl::FloatToStr(2.5, platform::rtl::RegionalSettings())
        + QStringLiteral(" m");
    ASSERT_EQ(canvas.CallsNamed(QStringLiteral("TextOut")).size(), 1);
    EXPECT_EQ(canvas.CallsNamed(QStringLiteral("TextOut"))[0].Text, text);

    // Local: the top-left corner of the cell is the centre; turned by 30 degrees the lines
    // and the marker turn about it.
    g->FDrawLocal = true;
    g->FAngle = 30;
    const TMyPoint C = g->GetCenterPoint();
    clear();
    g->DrawRaster(canvas, false, false);
    // Turns in plan metres first and rounds to pixels last; rounding before the turn would shift
    // the ends and miss the exact match asked of hasSegment.
    auto turned = [&](double x, double y) {
        double rx = 0, ry = 0;
        RotatePoint(x, y, C.X, C.Y, 30, rx, ry);
        return pixelOf(rx, ry);
    };
    // With the centre at (6, 6) the local cell reaches to (8.5, 8.5), so before the turn the
    // marker goes from (6, 7.25) to (8.5, 7.25).
    EXPECT_TRUE(hasSegment(turned(C.X, C.Y + 1.25), turned(C.X + 2.5, C.Y + 1.25)))
        << canvas.Lines().join('\n').toStdString();
    const TMyPoint page = cad.GetPageDimensionInMeter();
    double ax = 0, ay = 0, bx = 0, by = 0;
    // The first line runs through the centre from x = 0 to the page width before it is turned.
    // FLines holds the ends after the turn, so code that reads them must not apply FAngle again.
    RotatePoint(0, C.Y, C.X, C.Y, 30, ax, ay);
    RotatePoint(page.X, C.Y, C.X, C.Y, 30, bx, by);
    EXPECT_NEAR(g->FLines[0].x1, ax, 1e-4);
    EXPECT_NEAR(g->FLines[0].y1, ay, 1e-4);
    EXPECT_NEAR(g->FLines[0].x2, bx, 1e-4);
    EXPECT_NEAR(g->FLines[0].y2, by, 1e-4);
    // The text runs along the turned marker.
    const auto texts = canvas.CallsNamed(QStringLiteral("TextOut"));
    ASSERT_EQ(texts.size(), 1);
}

TEST_F(PatternGridFixture, DegenerateRastersAndCentresEndInTime)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char *name;
        double raster;
        double centre; // metres, both coordinates
    };
    // These values defeat simple stepping. A spacing of 1e-9 would ask for about 4.2e10 lines
    // across 42 m, and 1e30 minus 2.5 is still 1e30 in a double, so a loop from that centre
    // towards the page would never advance. Comparisons with NaN are false, whichever way a loop
    // condition is written.
    const QList<Case> cases {
        { "0", 0, 5 },
        { "-1", -1, 5 },
        { "1", 1, 5 },
        { "1e-9", 1e-9, 5 },
        { "NaN", nan, 5 },
        { "+Inf", inf, 5 },
        { "-Inf", -inf, 5 },
        { "centre at 1e30 m", 2.5, 1e30f },
        { "centre at -1e30 m", 2.5, -1e30f },
        { "grid 1e6 m away", 2.5, 1e6 },
        { "centre not a number", 2.5, nan },
    };
    for (bool local : { false, true }) {
        for (const Case &k : cases) {
            const double c = k.centre;
            // At 1e30 adding or subtracting 1 changes nothing, so the four corners fall on one
            // point and the polygon has no area. At 1e6 a float still tells the corners apart.
            std::unique_ptr<TPatternGrid> g
                = grid({ { c - 1, c - 1 }, { c + 1, c - 1 }, { c + 1, c + 1 }, { c - 1, c + 1 } });
            g->FDrawLocal = local;
            g->FDrawMarker = g->FDrawBorder = true;
            g->FAngle = local ? 30 : 0;
            g->FRasterX = g->FRasterY = k.raster;
            const auto start = std::chrono::steady_clock::now();
            clear();
            // Marker and outline are switched on and the local case is turned as well, so the odd
            // numbers pass through every part of the drawing before the hit test, the export and
            // the bounds use them.
            g->Draw(canvas, true, true, false, false, false, true);
            TBaseShape *hit = nullptr;
            g->IsClicked(MyPoint(float(c), float(c)), &canvas, hit, 4);
            g->CreateExportItems();
            (void)g->GetTopLeft();
            (void)g->GetRightBottom();
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2))
                << k.name << " local " << local;
            EXPECT_LE(g->FLines.size(), MaxPatternGridLines) << k.name;
            // Clipping must be lifted however little was drawn, since a region left behind would
            // cut off whatever is drawn next on this canvas.
            EXPECT_FALSE(canvas.ClipRegion().has_value()) << k.name;
        }
    }
    // A negative spacing draws the lines of its size; one too fine for the page draws none.
    std::unique_ptr<TPatternGrid> neg = grid({ { 4, 4 }, { 6, 4 }, { 6, 6 } });
    std::unique_ptr<TPatternGrid> pos = grid({ { 4, 4 }, { 6, 4 }, { 6, 6 } });
    for (bool local : { false, true }) {
        neg->FDrawLocal = pos->FDrawLocal = local;
        neg->FRasterX = neg->FRasterY = -1.25;
        pos->FRasterX = pos->FRasterY = 1.25;
        neg->DrawRaster(canvas, false, false);
        pos->DrawRaster(canvas, false, false);
        EXPECT_EQ(neg->FLines, pos->FLines) << local;
        // Shows that the lists are not equal merely by being empty. The global raster of 1.25 has
        // 24 horizontal and 34 vertical lines, 58 in all.
        EXPECT_GT(neg->FLines.size(), 40);
        neg->FRasterX = neg->FRasterY = 1e-9;
        // Beyond the limit the list is left empty and not cut off at a maximum, so no partial
        // raster appears.
        neg->DrawRaster(canvas, false, false);
        EXPECT_TRUE(neg->FLines.isEmpty()) << local;
    }
}

// Ink only on the raster lines and only inside the polygon (or what a container leaves of
// it); the outline only when asked for or selected.
TEST_F(PatternGridFixture, PixelsInsideThePolygonOnly)
{
    struct Case
    {
        const char *name;
        bool local;
        float angle;
        const char *file;
    };
    for (const Case &k : { Case { "global", false, 0, "pattern-grid-global.png" },
             Case { "local, 30 degrees", true, 30, "pattern-grid-local-30.png" } }) {
        std::unique_ptr<TPatternGrid> g = gridAt({ { 40, 40 }, { 360, 60 }, { 300, 260 }, { 60, 240 } });
        g->FRasterX = 1.0;
        g->FRasterY = 0.5;
        g->FDrawLocal = k.local;
        g->FAngle = k.angle;
        clear();
        g->Draw(canvas, false, false, false, false, false, true);
        screenshot(QString::fromLatin1(k.file));
        // Guards the ink checks below, which a blank canvas would pass.
        ASSERT_GT(g->FLines.size(), 20) << k.name;
        EXPECT_FALSE(canvas.ClipRegion().has_value()) << k.name;
        const QList<QPointF> outline = { { 40, 40 }, { 360, 60 }, { 300, 260 }, { 60, 240 } };
        const QPolygonF poly(outline);
        int inkedInside = 0, strayInk = 0, inkedOutside = 0;
        for (int y = 0; y < 300; ++y) {
            for (int x = 0; x < 400; ++x) {
                if (!inked(x, y))
                    continue;
                // A pixel counts as outside only if both its corner and its centre are, which
                // leaves half a pixel of play along the sloping edges.
                if (!poly.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::OddEvenFill)
                    && !poly.containsPoint(QPointF(x, y), Qt::OddEvenFill)) {
                    ++inkedOutside;
                    continue;
                }
                ++inkedInside;
                // The 1.5 pixels allow for sloping lines being rounded to whole pixels.
                if (distanceToLines(*g, x, y) > 1.5)
                    ++strayInk;
            }
        }
        EXPECT_EQ(inkedOutside, 0) << k.name;
        EXPECT_EQ(strayInk, 0) << k.name;
        // Each line's middle inside the polygon is inked (within a pixel).
        int checked = 0;
        for (const TMyLineDef &l : g->FLines) {
            const QPointF a = ViewPixelD(cad, l.x1, l.y1), b = ViewPixelD(cad, l.x2, l.y2);
            // Walks along the line until a sample falls in a rectangle well inside the polygon,
            // checks that one and stops. A line of 42 m is about 1588 pixels long, so a step is
            // about 0.4 pixels and does not jump over the rectangle's interior. Lines that miss it
            // are not counted.
            for (double t = 0; t <= 1; t += 1.0 / 4096) {
                const QPointF p = a + (b - a) * t;
                if (!QRectF(80, 80, 200, 140).contains(p))
                    continue;
                bool near = false;
                // Accepts ink in any of the nine pixels around the sample, because the drawn line
                // may be rounded to a neighbour.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        near = near || inked(int(p.x()) + dx, int(p.y()) + dy);
                EXPECT_TRUE(near) << k.name << " at " << p.x() << "," << p.y();
                ++checked;
                break;
            }
        }
        EXPECT_GT(checked, 5) << k.name;
        EXPECT_FALSE(inked(40, 40) && inked(200, 50)) << "no outline";

        g->FDrawBorder = true;
        clear();
        g->Draw(canvas, false, false, false, false, false, true);
        // The point (200, 50) is the middle of the top edge from (40, 40) to (360, 60).
        EXPECT_TRUE(inked(200, 50)) << "the outline at its top edge";
        // Border drawing goes off again before the grid is selected, so that the selection alone
        // has to bring the outline.
        g->FDrawBorder = false;
        g->SetSelected(true);
        clear();
        g->Draw(canvas, false, false, false, false, false, true);
        EXPECT_TRUE(inked(200, 50)) << "a selected grid shows its outline";
        g->SetSelected(false);
    }
}

TEST_F(PatternGridFixture, InAContainerTheLinesStayInsideBoth)
{
    auto container = std::unique_ptr<TContainerObject>(
        dynamic_cast<TContainerObject *>(cad.NewShape(soContainer)));
    auto outline = shape({ { 150, 20 }, { 380, 20 }, { 380, 280 }, { 150, 280 }, { 150, 20 } });
    container->AssignContainerShape(outline.get());
    // The container's own outline would leave ink at x = 380, outside the common area, and upset
    // the count below.
    container->SetDrawContainer(false);
    std::unique_ptr<TPatternGrid> g = gridAt({ { 20, 40 }, { 300, 40 }, { 300, 200 }, { 20, 200 } });
    g->FRasterX = g->FRasterY = 0.5;
    // The container takes the grid over; g is null from here on and must not be used.
    container->AddShape(g.release());
    clear();
    container->Draw(canvas, false, false, false, false, false, true);
    screenshot(QStringLiteral("pattern-grid-container.png"));
    // Across, the grid covers 20 to 300 and the container 150 to 380, which share 150 to 300.
    // Down, 40 to 200 lies wholly within 20 to 280.
    const QRect both(150, 40, 150, 160);
    EXPECT_EQ(inkedCount(QRect(0, 0, 400, 300)), inkedCount(both)) << "ink only in both regions";
    EXPECT_GT(inkedCount(both), 500);
    EXPECT_EQ(inkedCount(QRect(20, 40, 125, 160)), 0) << "the grid's left part lies outside";
    EXPECT_FALSE(canvas.ClipRegion().has_value());
}

TEST_F(PatternGridFixture, Hits)
{
    // A square of 160 pixels; raster lines from the page origin every metre (37.8 px).
    std::unique_ptr<TPatternGrid> g = gridAt({ { 100, 60 }, { 260, 60 }, { 260, 220 }, { 100, 220 } });
    g->FRasterX = g->FRasterY = 1.0;
    clear();
    // Fills FLines, from which the test positions below are taken.
    g->Draw(canvas, false, false, false, false, false, true);
    // A pixel column of a vertical raster line inside the square, and one between lines.
    double onX = 0;
    // Staying between 130 and 230 keeps the line at least 30 pixels from the left and right edges,
    // so a hit there comes from the raster and not from the outline.
    for (const TMyLineDef &l : g->FLines)
        if (l.x1 == l.x2 && ViewPixelD(cad, l.x1, 0).x() > 130 && ViewPixelD(cad, l.x1, 0).x() < 230) {
            onX = ViewPixelD(cad, l.x1, 0).x();
            break;
        }
    ASSERT_GT(onX, 0);
    // Half of the 37.8 pixels between lines, the farthest a point can be from its two neighbours.
    double offX = onX + 18.9, offY = 0;
    for (const TMyLineDef &l : g->FLines)
        if (l.y1 == l.y2 && ViewPixelD(cad, 0, l.y1).y() > 100 && ViewPixelD(cad, 0, l.y1).y() < 190) {
            offY = ViewPixelD(cad, 0, l.y1).y() + 18.9;
            break;
        }
    ASSERT_GT(offY, 0);
    struct Case
    {
        const char *name;
        QPointF pixel;
        bool hit;
    };
    // The closing edge joins the last point to the first at x = 100, so x = 93 is 7 pixels away
    // and still hits, while the top edge is already missed at 6. The point 7 pixels from a
    // vertical line uses offY, so that no horizontal line can account for the hit.
    const QList<Case> cases {
        { "on the top edge", { 180, 60 }, true },
        { "3 px off the top edge (sensitivity 4)", { 180, 57 }, true },
        { "6 px off the top edge", { 180, 54 }, false },
        { "7 px off the closing edge (tolerance 8)", { 93, 140 }, true },
        { "inside, on a raster line", { onX, 140 }, true },
        { "inside, 7 px from a raster line", { onX + 7, offY }, true },
        { "inside, far from every line", { offX, offY }, false },
        { "outside, on an extended raster line", { onX, 250 }, false },
    };
    for (const Case &k : cases) {
        // Starts with an address that is neither null nor the grid and is never followed, so a
        // miss passes only if IsClicked itself sets the result to null.
        TBaseShape *hit = reinterpret_cast<TBaseShape *>(1);
        const bool r = g->IsClicked(at(k.pixel.x(), k.pixel.y()), &canvas, hit, 4);
        EXPECT_EQ(r, k.hit) << k.name;
        EXPECT_EQ(hit, k.hit ? g.get() : nullptr) << k.name;
    }
}

TEST_F(PatternGridFixture, ExportKeepsThePiecesInsideThePolygon)
{
    std::unique_ptr<TPatternGrid> g = grid({ { 1, 1 }, { 9, 1 }, { 9, 9 }, { 1, 9 } });
    g->FDrawBorder = g->FDrawMarker = true;
    // If this circle survived, the check for epLine below would stop the test.
    ExportUtilOf(cad).AddCircle(0, 0, 1); // cleared first
    g->CreateExportItems();
    const QList<TExportItem> &items = ExportUtilOf(cad).ExportItems;
    QList<QPair<float, float>> xs, ys;
    for (const TExportItem &item : items) {
        ASSERT_EQ(item.ItemType, epLine);
        for (const TMyExPoint &p : { item.P1, item.P2 }) {
            EXPECT_GE(p.X, 1 - 1e-4);
            EXPECT_LE(p.X, 9 + 1e-4);
            EXPECT_GE(p.Y, 1 - 1e-4);
            EXPECT_LE(p.Y, 9 + 1e-4);
        }
        // The raster is not turned, so both ends of a vertical piece have the same X and an exact
        // comparison can sort the pieces by direction. Each is kept as its position and length.
        if (item.P1.X == item.P2.X)
            xs << qMakePair(item.P1.X, std::abs(item.P2.Y - item.P1.Y));
        else
            ys << qMakePair(item.P1.Y, std::abs(item.P2.X - item.P1.X));
    }
    // Of the raster lines only 2.5, 5 and 7.5 lie between 1 and 9, and each is cut to 9 - 1 = 8 m.
    // Outline and marker are switched on but add no items; an outline would show up as pieces at 1
    // and 9.
    const QList<QPair<float, float>> want { { 2.5f, 8.0f }, { 5.0f, 8.0f }, { 7.5f, 8.0f } };
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    EXPECT_EQ(xs, want);
    EXPECT_EQ(ys, want);
}

TEST_F(PatternGridFixture, BothStoredForms)
{
    std::unique_ptr<TPatternGrid> g = grid({ { 1, 2 }, { 3, 2 }, { 3, 4 } });
    // Both spacings are exact in binary, so they can be compared with == after reading. The
    // negative one also shows that the sign is stored.
    g->FRasterX = 1.75;
    g->FRasterY = -0.5;
    g->FDrawLocal = true;
    g->FDrawBorder = false;
    g->FDrawMarker = true;
    TMemoryStream s;
    g->SaveToRaw(s, 7, g->DetailSaveMode(), 0);
    const QList<int> ids = itemIds(s.Data());
    // Two items at the front and eight at the end are looked at, hence at least ten.
    ASSERT_GE(ids.size(), 10);
    EXPECT_EQ(ids[0], 3998);
    EXPECT_EQ(ids[1], 3998) << "the polygon's record starts with its own type item";
    EXPECT_EQ(ids.mid(ids.size() - 8),
        (QList<int> { 12001, 30000, 30002, 30003, 30004, 30005, 30006, 30001 }));
    {
        // The type items name the grid, the IDs carry the shape ID.
        TMemoryStream in(s.Data());
        std::int32_t id = -1;
        TRawVariant v;
        ReadRawValue(in, id, v, AdditionalValues());
        EXPECT_EQ(v.AsInteger(), 23);
        ReadRawValue(in, id, v, AdditionalValues());
        EXPECT_EQ(v.AsInteger(), 23);
    }
    // Compares the number of points but not their coordinates; the device part checks those
    // separately.
    auto same = [](const TPatternGrid &a, const TPatternGrid &b) {
        return a.FRasterX == b.FRasterX && a.FRasterY == b.FRasterY && a.FDrawLocal == b.FDrawLocal
            && a.FDrawBorder == b.FDrawBorder && a.FDrawMarker == b.FDrawMarker
            && a.Points.size() == b.Points.size();
    };
    ConverterFixture conv;
    {
        TMemoryStream in(s.Data());
        std::int32_t id = -1;
        TRawVariant v;
        // The caller reads the first type item, and LoadFromRaw continues from the second one.
        // Calling it at the very start of the record would leave it one item off.
        ReadRawValue(in, id, v, AdditionalValues());
        TPatternGrid back(conv.cad.get());
        back.LoadFromRaw(in, 7, 1);
        EXPECT_TRUE(same(back, *g));
        EXPECT_TRUE(IsStreamEnd(in)) << "the end item ends the record";
    }
    // Device format: block 10006 holds two doubles and three flags, alike in app mode.
    for (bool app : { false, true }) {
        const QByteArray bytes = deviceRecord(*g, app);
        TMemoryStream stream(bytes);
        TTaggedReader r(stream);
        // Without this flag a record that lacks the block would pass, because the checks inside
        // the loop would never run.
        bool seen = false;
        while (r.NextBlock()) {
            if (r.BlockTag() != 10006)
                continue;
            seen = true;
            EXPECT_EQ(r.ReadDouble(), 1.75);
            EXPECT_EQ(r.ReadDouble(), -0.5);
            EXPECT_TRUE(r.ReadBool());
            EXPECT_FALSE(r.ReadBool());
            EXPECT_TRUE(r.ReadBool());
            // The position has reached the block's size, so nothing follows the three flags.
            EXPECT_EQ(r.BlockPosition(), r.BlockSize());
        }
        EXPECT_TRUE(seen);
        std::unique_ptr<TBaseShape> back = readDeviceRecord(*conv.cad, bytes);
        auto *h = dynamic_cast<TPatternGrid *>(back.get());
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(same(*h, *g)) << app;
        EXPECT_EQ(h->Points, g->Points);
    }

    // Whole plans in both formats: the grid reads back as a grid and the next shape stays.
    TZokCad source(&platform::canvas::ConverterScreenDensity());
    source.SetRatio(100);
    TPatternGrid *copy = dynamic_cast<TPatternGrid *>(source.NewShape(soPatternGrid));
    copy->Assign(g.get());
    source.AddShape(copy);
    // A shape stored after the grid shows whether reading stopped at the right place: one item too
    // many or too few would spoil its type or its two points.
    TBaseShape *after = source.NewShape(soPolyLine);
    after->AddPoint(MyPoint(5, 5));
    after->AddPoint(MyPoint(6, 6));
    source.AddShape(after);
    for (const QByteArray &bytes : { planFileBytes(source), deviceBytes(source) }) {
        // A fresh plan for each format, so the count of two shapes includes nothing from the
        // previous round.
        ConverterFixture f;
        TMemoryStream stream(bytes);
        ASSERT_TRUE(f.cad->LoadFromStream(stream));
        ASSERT_EQ(f.cad->Shapes.size(), 2);
        auto *h = dynamic_cast<TPatternGrid *>(f.cad->Shapes[0]);
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(same(*h, *g));
        EXPECT_EQ(f.cad->GetShapeType(f.cad->Shapes[1]), soPolyLine);
        EXPECT_EQ(f.cad->Shapes[1]->Points.size(), 2);
    }
}

TEST_F(PatternGridFixture, DrawWhileCreatingShowsOutlineAndLengths)
{
    std::unique_ptr<TPatternGrid> g = gridAt({ { 50, 50 }, { 250, 50 }, { 250, 200 } });
    clear();
    g->DrawWhileCreating(canvas, 0);
    EXPECT_TRUE(inked(150, 50)) << "the outline";
    // Halfway along the line from the third point (250, 200) back to the first (50, 50), which
    // shows that the polygon is already closed while it is being created.
    EXPECT_TRUE(inked(150, 125)) << "the closing edge";
    EXPECT_GE(canvas.CallsNamed(QStringLiteral("TextOut")).size(), 2) << "two lengths and the angle";
    EXPECT_FALSE(canvas.ClipRegion().has_value());
}

} // namespace
