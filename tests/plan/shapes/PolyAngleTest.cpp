// The regular polygon: its vertices, drawing, hit tests, transforms and both stored forms.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/PolyAngle.h"
#include "platform/canvas/Bitmap.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/canvas/Region.h"
#include "platform/rtl/Exception.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <limits>

using namespace plan;
using namespace plantest;
using platform::canvas::TBitmap;
using platform::canvas::TBrushStyle;
using platform::canvas::TCanvas;
using platform::rtl::TMemoryStream;

namespace {

// NaN compares unequal to everything, itself included, so the tables below use it as input and not
// as an expected value: a radius read back from a NaN is expected as 0.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A polygon whose frame drawing fails, to see how drawing failures travel.
class TFailingFramePolyAngle : public TPolyAngle
{
public:
    using TPolyAngle::TPolyAngle;
    // Draw reaches this only for a selected polygon whose frame is wanted. The test that uses it
    // therefore selects the shape first, and later shows that printing does not come here.
    void DrawSelectedFrame(TCanvas &) override
    {
        throw platform::rtl::Exception(QStringLiteral("frame failed"));
    }
};

struct PolyAngleShape : ::testing::Test
{
    // Must stay declared above cad: members are initialised in declaration order, and cad is bound
    // to the plan that f holds. Each test gets its own fixture object, so a ratio or zoom set in
    // one test does not reach the next.
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    // At ratio 100 and 96 dpi a metre is 37.8 pixels, and the page starts 20 pixels in.
    void SetUp() override { cad.SetRatio(100); }

    // Builds a polygon the way the plan does, through the factory, and hands it to the caller
    // without adding it to the plan. The fields are written directly, so Construct has to come
    // last: it derives the vertices from the centre in Points[0], the radii, the sides and the
    // angle.
    std::unique_ptr<TPolyAngle> polygon(
        float cx, float cy, double rx, double ry, int sides, float angle = 0)
    {
        std::unique_ptr<TBaseShape> shape(cad.NewShape(soPolyangle));
        auto *p = dynamic_cast<TPolyAngle *>(shape.get());
        EXPECT_NE(p, nullptr) << "the factory makes regular polygons for code 4";
        // Ownership moves from the base pointer to the derived one. The release comes before the
        // second unique_ptr takes the object, so that it has one owner at a time and is deleted
        // once.
        shape.release();
        std::unique_ptr<TPolyAngle> result(p);
        result->AddPoint(MyPoint(cx, cy));
        result->FRadiusX = rx;
        result->FRadiusY = ry;
        result->FSides = sides;
        result->FAngle = angle;
        result->Construct();
        return result;
    }

    // Runs the hit test and checks its two results against each other. clicked starts at an
    // unrelated shape, so a miss that leaves the pointer untouched is noticed as well: a hit has
    // to store the polygon, a miss has to store null.
    bool hits(TPolyAngle &p, float x, float y)
    {
        TBaseShape other(&cad);
        TBaseShape *clicked = &other;
        const bool hit = p.IsClicked(MyPoint(x, y), nullptr, clicked, 8);
        EXPECT_EQ(clicked, hit ? &p : nullptr);
        return hit;
    }
};

void expectPoints(const TArrMyPoint &points, const QList<QPointF> &expected, const char *what)
{
    // The sizes must agree before the loop indexes points. A failed ASSERT returns from this
    // helper only, so the calling test goes on with its next case; what tells the cases apart in
    // the output.
    ASSERT_EQ(points.size(), expected.size()) << what;
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(points[i].X, expected[i].x(), 1e-5) << what << " point " << i;
        EXPECT_NEAR(points[i].Y, expected[i].y(), 1e-5) << what << " point " << i;
    }
}

// A fresh polygon has eight sides but radii of 0, so it has no extent until the radii are set. The
// shape code is checked in both directions: the factory turns it into the class, and GetShapeType
// turns the object back into the code.
TEST_F(PolyAngleShape, NewPolygonHasTheDefaults)
{
    const std::unique_ptr<TBaseShape> shape(cad.NewShape(soPolyangle));
    const auto *p = dynamic_cast<const TPolyAngle *>(shape.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(cad.GetShapeType(p), soPolyangle);
    EXPECT_EQ(p->Sides(), 8);
    EXPECT_EQ(p->RadiusX(), 0);
    EXPECT_EQ(p->RadiusY(), 0);
    EXPECT_EQ(p->DetailSaveMode(), 0);
    EXPECT_TRUE(p->CanDrawSolidFuellung());
    EXPECT_EQ(Get_ShapeStr(p), QStringLiteral("N-Eck"));
}

TEST_F(PolyAngleShape, VerticesFollowCentreRadiiSidesAndAngle)
{
    struct Case
    {
        const char *what;
        double rx, ry;
        int sides;
        float angle;
        QList<QPointF> points;
    };
    // Points holds the centre, then one vertex per side, then the first vertex again to close the
    // outline, so n sides give n + 2 points. A vertex is the centre plus (rx cos a, ry sin a),
    // with a growing by 360 / n. For the triangle the second vertex is at 120 degrees: (cos 120,
    // sin 120) = (-0.5, 0.866).
    const Case cases[] = {
        { "square", 1, 1, 4, 0, { { 0, 0 }, { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 }, { 1, 0 } } },
        // Clockwise on the screen: +X turns towards +Y.
        { "turned by 90", 1, 1, 4, 90,
            { { 0, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 }, { 1, 0 }, { 0, 1 } } },
        { "stretched", 2, 1, 4, 0,
            { { 0, 0 }, { 2, 0 }, { 0, 1 }, { -2, 0 }, { 0, -1 }, { 2, 0 } } },
        { "triangle", 1, 1, 3, 0,
            { { 0, 0 }, { 1, 0 }, { -0.5, 0.8660254 }, { -0.5, -0.8660254 }, { 1, 0 } } },
    };
    for (const Case &c : cases) {
        const auto p = polygon(0, 0, c.rx, c.ry, c.sides, c.angle);
        expectPoints(p->Points, c.points, c.what);
        // Starts at 1 because Points[0] is the centre, which the caller supplied. The derived
        // vertices must carry no flags, tag or bulge of their own.
        for (int i = 1; i < p->Points.size(); ++i) {
            const TMyPoint &v = p->Points[i];
            EXPECT_FALSE(v.Moveable || v.Selected || v.PTType || v.Tag || v.bulge) << c.what;
        }
    }

    // Every vertex of a stretched octagon lies on the ellipse of its radii.
    const auto oval = polygon(3, -1, 2, 1, 8, 0);
    // Taking away the centre (3, -1) and dividing by the radii (2, 1) turns the ellipse into the
    // unit circle. The first vertex (5, -1) becomes (1, 0), and 1 + 0 = 1.
    for (int i = 1; i < oval->Points.size(); ++i) {
        const double x = (oval->Points[i].X - 3) / 2, y = oval->Points[i].Y + 1;
        EXPECT_NEAR(x * x + y * y, 1, 1e-5) << "vertex " << i;
    }
    // A second Construct rebuilds the same points from the centre alone.
    const TArrMyPoint before = oval->Points;
    oval->Construct();
    EXPECT_EQ(oval->Points, before);
}

// Stored numbers of sides of any size, zero and empty radii, and radii that are not numbers
// give finite, ordered bounds, and neither drawing nor hit tests raise.
TEST_F(PolyAngleShape, DegenerateValuesKeepBoundsFiniteAndHitTestsQuiet)
{
    struct Case
    {
        const char *what;
        int sides;
        double radius;
        int points;
    };
    // points is the expected size of Points: centre, vertices and the repeated first vertex. One
    // side gives 1 + 1 + 1 = 3, eight give 10 whatever the radius is. Without a positive number of
    // sides the centre stands alone, and a huge number is cut to MaxPolyAngleSides.
    const Case cases[] = {
        { "no sides", 0, 1, 1 },
        { "negative sides", -7, 1, 1 },
        { "one side", 1, 1, 3 },
        { "two sides", 2, 1, 4 },
        { "2^31 - 1 sides", std::numeric_limits<int>::max(), 1, MaxPolyAngleSides + 2 },
        { "radius 0", 8, 0, 10 },
        { "NaN radius", 8, nan, 10 },
        { "huge radius", 8, 1e300, 10 },
    };
    TBitmap picture(120, 120);
    for (const Case &c : cases) {
        // Filled and unfilled polygons are hit by different rules, inside or on the lines, so each
        // degenerate value has to pass through both.
        for (bool filled : { false, true }) {
            const auto p = polygon(1, 1, c.radius, c.radius, c.sides);
            p->FSolidFuellung = filled;
            EXPECT_EQ(p->Points.size(), c.points) << c.what;
            // The limit applies to the points that are built and not to the field: a plan with an
            // odd number of sides keeps that number when it is saved again.
            EXPECT_EQ(p->Sides(), c.sides) << c.what << ": the stored value stays";
            const TMyPoint tl = p->GetTopLeft(), rb = p->GetRightBottom();
            EXPECT_TRUE(std::isfinite(tl.X) && std::isfinite(tl.Y) && std::isfinite(rb.X)
                && std::isfinite(rb.Y))
                << c.what;
            // Comparisons with NaN are false, so these two checks would also fail on a bound that
            // is not a number.
            EXPECT_LE(tl.X, rb.X) << c.what;
            EXPECT_LE(tl.Y, rb.Y) << c.what;
            EXPECT_NO_THROW(p->Draw(picture.Canvas(), true, true, false, false, false, false))
                << c.what;
            // With radius 1 the first click is on the centre and the second halfway to the first
            // vertex at (2, 1). The third has no usable x at all. The answer is left open; hits
            // still checks that it agrees with the shape reported.
            EXPECT_NO_THROW(hits(*p, 1, 1)) << c.what;
            EXPECT_NO_THROW(hits(*p, 1.5f, 1)) << c.what;
            EXPECT_NO_THROW(hits(*p, float(nan), 1)) << c.what;
        }
    }
}

TEST_F(PolyAngleShape, UnfilledPolygonIsHitOnItsLinesOnly)
{
    // The vertices are (2, 0), (0, 2), (-2, 0) and (0, -2), so the sides run diagonally and the
    // centre is at the origin.
    const auto p = polygon(0, 0, 2, 2, 4);
    // The outline test runs over all points: its first segment is centre to first vertex.
    EXPECT_TRUE(hits(*p, 1, 0));
    EXPECT_TRUE(hits(*p, -1, 1)); // on the side from (0, 2) to (-2, 0)
    EXPECT_FALSE(hits(*p, -0.6f, 0.6f)); // inside, 0.85 m = 32 pixels from every line
    EXPECT_FALSE(hits(*p, 3, 3));
}

// Fill and hit regions come from the outline drawn into a path: it must be the polygon of the
// vertices alone, closed, without the centre.
TEST_F(PolyAngleShape, OutlineRecordedIntoAPathEnclosesThePolygon)
{
    const auto p = polygon(2, 2, 1, 1, 4, 45); // sides along the axes, pixels 69 to 122
    TCanvas &canvas = cad.GetCanvas();
    canvas.BeginPath();
    // The third flag asks for the bare outline, without colours set by the shape. The drawing has
    // to lie between BeginPath and EndPath, since the region is made from what was recorded there.
    p->Draw(canvas, false, false, true, false, false, false);
    canvas.EndPath();
    const platform::canvas::TRegion region = canvas.PathToRegion();
    EXPECT_TRUE(region.PtInRegion(95, 95));
    // The corners of the square are at pixels 69 and 122 on both axes. (70, 120) is just inside
    // the lower left corner and (66, 95) three pixels left of the side. The first vertex, at 45
    // degrees, is the corner (122, 122).
    EXPECT_TRUE(region.PtInRegion(70, 120));
    EXPECT_FALSE(region.PtInRegion(66, 95));
    EXPECT_FALSE(region.PtInRegion(125, 125)) << "nothing beyond the first vertex";
    EXPECT_EQ(region.BoundingBox(), platform::canvas::Rect(69, 69, 122, 122));
}

TEST_F(PolyAngleShape, FilledPolygonIsHitInside)
{
    const auto p = polygon(0, 0, 2, 2, 4);
    p->FSolidFuellung = true;
    // This is the point that misses the unfilled polygon of the same size. A point is inside this
    // square when |x| + |y| is at most 2: here 0.6 + 0.6 = 1.2, for the next one 1.3, and for
    // (1.5, 1.5) it is 3.
    EXPECT_TRUE(hits(*p, -0.6f, 0.6f));
    EXPECT_TRUE(hits(*p, 1.2f, 0.1f));
    EXPECT_FALSE(hits(*p, 1.5f, 1.5f)); // beyond the side from (2, 0) to (0, 2)
    EXPECT_FALSE(hits(*p, 3, 3));

    // Zoomed in so far that the vertices lie 10^8 pixels off the view, the inside still
    // holds the click; a plan 1000 km out with the most sides is tested and drawn quickly.
    cad.SetZoom(400000);
    const auto near = polygon(0.001f, 0.001f, 20, 20, 4);
    near->FSolidFuellung = true;
    EXPECT_TRUE(hits(*near, 0.001f, 0.001f));
    // Near 10^6 neighbouring float values are 1/16 apart, so vertices given in floats fall on a
    // grid of about 6 cm, while 1e6f + 10 is still exact. Only the absence of exceptions is
    // checked, not whether the click hits.
    const auto far = polygon(1e6f, 1e6f, 50, 50, MaxPolyAngleSides);
    far->FSolidFuellung = true;
    EXPECT_NO_THROW(hits(*far, 1e6f + 10, 1e6f));
    EXPECT_NO_THROW(hits(*far, 0, 0));
    TBitmap picture(200, 200);
    EXPECT_NO_THROW(far->Draw(picture.Canvas(), false, false, false, false, false, false));
}

TEST_F(PolyAngleShape, ScaleScalesTheRadiiAndRotateRebuildsTheVertices)
{
    const auto p = polygon(2, 1, 1, 1, 4);
    // Scaling works on the centre and the radii. About (5, -3) by (2, 1) the centre (2, 1) goes to
    // x = 5 - 3 x 2 = -1 and y = -3 + 4 x 1 = 1, and the radii become 2 and 1. Construct below
    // then derives the vertices from these, the first at (-1 + 2, 1) = (1, 1).
    p->Scale(MyPoint(5, -3), 2, 1, p.get(), nullptr);
    EXPECT_EQ(p->RadiusX(), 2);
    EXPECT_EQ(p->RadiusY(), 1);
    EXPECT_NEAR(p->Points[0].X, -1, 1e-6); // 5 + (2 - 5) x 2
    p->Construct();
    expectPoints(p->Points, { { -1, 1 }, { 1, 1 }, { -1, 2 }, { -3, 1 }, { -1, 0 }, { 1, 1 } },
        "scaled by (2, 1)");

    // Turning about the origin moves the centre and turns the vertices with the angle.
    const auto q = polygon(2, 0, 1, 1, 4);
    // No Construct follows here, so Rotate itself has to leave finished vertices. The centre (2,
    // 0) turns to (0, 2) and the first vertex (3, 0) to (0, 3).
    q->Rotate(MyPoint(0, 0), 90, q.get(), nullptr);
    EXPECT_EQ(q->FAngle, 90);
    expectPoints(q->Points, { { 0, 2 }, { 0, 3 }, { -1, 2 }, { 0, 1 }, { 1, 2 }, { 0, 3 } },
        "turned by 90 about the origin");
}

TEST_F(PolyAngleShape, AssignTakesRadiiAndSidesOnlyFromRegularPolygons)
{
    const auto source = polygon(1, 2, 3, 4, 5, 30);
    const auto copy = polygon(0, 0, 1, 1, 8);
    copy->Assign(source.get());
    EXPECT_EQ(copy->RadiusX(), 3);
    EXPECT_EQ(copy->RadiusY(), 4);
    EXPECT_EQ(copy->Sides(), 5);
    EXPECT_EQ(copy->FAngle, 30);
    EXPECT_EQ(copy->Points, source->Points);

    TBaseShape plain(&cad);
    plain.AddPoint(MyPoint(7, 7));
    // A plain shape has no radii or sides to give, so those of the earlier Assign remain. The
    // points are taken over all the same: the single point replaces the centre and all vertices,
    // and they are not rebuilt at this moment.
    copy->Assign(&plain);
    EXPECT_EQ(copy->Sides(), 5);
    EXPECT_EQ(copy->RadiusX(), 3);
    EXPECT_EQ(copy->Points.size(), 1);
}

TEST_F(PolyAngleShape, DrawsTheClosedOutlineWithoutFillAndWithoutTheCentreLine)
{
    // A square with its sides along the axes: vertices at 45 degrees.
    const auto p = polygon(2, 2, 1, 1, 4, 45);
    TBitmap picture(150, 150);
    TCanvas &canvas = picture.Canvas();
    canvas.Brush().Color = platform::canvas::clWhite;
    canvas.Brush().Style = TBrushStyle::bsSolid;
    canvas.FillRect(platform::canvas::Rect(0, 0, 150, 150));
    // Set to solid right before drawing, so that the clear style found afterwards can only come
    // from Draw. Code that fills after drawing a polygon has to set its brush again.
    canvas.Brush().Style = TBrushStyle::bsSolid;
    p->Draw(canvas, false, false, false, false, false, false);
    EXPECT_EQ(canvas.Brush().Style, TBrushStyle::bsClear);
    // Corners at 2 -+ 0.7071 m: pixels 69 and 122.
    const int lo = 69, hi = 122, mid = 95;
    EXPECT_EQ(canvas.Pixel(mid, lo), 0u) << "top side";
    EXPECT_EQ(canvas.Pixel(mid, hi), 0u) << "bottom side";
    EXPECT_EQ(canvas.Pixel(lo, mid), 0u) << "left side";
    EXPECT_EQ(canvas.Pixel(hi, mid), 0u) << "right side";
    EXPECT_EQ(canvas.Pixel(mid, mid), platform::canvas::clWhite) << "no fill";
    // The first vertex is at 45 degrees, pixel (122, 122), and the centre near (95, 95). (108,
    // 108) is about halfway, where a line from the centre to the first vertex would leave ink.
    EXPECT_EQ(canvas.Pixel(108, 108), platform::canvas::clWhite) << "no line from the centre";
    EXPECT_EQ(canvas.Pixel(lo - 2, lo - 2), platform::canvas::clWhite);

    // Printing and quick drawing leave the colour to the caller and the rest as it was.
    platform::canvas::TRecordingCanvas recorder(150, 150);
    p->FPreCalcVisible = false;
    p->Draw(recorder, false, false, false, false, false, false);
    EXPECT_TRUE(recorder.Calls().isEmpty()) << "a shape found invisible draws nothing";
    p->FPreCalcVisible = true;
    p->Draw(recorder, false, false, true, false, false, false);
    ASSERT_EQ(recorder.CallsNamed(QStringLiteral("Polygon")).size(), 1);
    // Five x, y pairs: the four vertices and the first one again. With the centre among them there
    // would be 12 numbers.
    EXPECT_EQ(recorder.CallsNamed(QStringLiteral("Polygon"))[0].Args.size(), 2 * 5);
}

TEST_F(PolyAngleShape, DrawingFailureGoesThroughTheErrorDump)
{
    QTemporaryDir dir;
    // The log needs its folder before anything fails. The temporary folder is removed when dir
    // goes out of scope, so the dump is read within this test.
    cad.SetErrorDumpFile(dir.path(), QStringLiteral("Plan EG"));
    TFailingFramePolyAngle p(&cad);
    p.AddPoint(MyPoint(1, 1));
    p.FRadiusX = p.FRadiusY = 1;
    p.SetSelected(true);
    TBitmap picture(100, 100);
    // Caught by hand rather than with EXPECT_THROW so that the message can be compared. The error
    // has to be written to the log and still reach the caller with its text unchanged.
    try {
        p.Draw(picture.Canvas(), true, false, false, false, false, false);
        ADD_FAILURE() << "the failure must end the drawing";
    } catch (const platform::rtl::Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("frame failed"));
    }
    QFile dump(cad.LogFile().FullFileName());
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    // The entry joins the message of the exception with the class name of the shape that failed,
    // here the derived test class and not TPolyAngle.
    EXPECT_TRUE(dump.readAll().contains(
        "] >EXCEPTION ON DRAWING :frame failed ON OBJECT TFailingFramePolyAngleMarker=\r\n"));
    EXPECT_TRUE(cad.LogFile().BackUpSaved());

    // A selected polygon printed draws no frame, so nothing fails.
    EXPECT_NO_THROW(p.Draw(picture.Canvas(), true, false, false, true, false, false));
}

TEST_F(PolyAngleShape, DrawWhileCreatingShowsOutlineAndSizeLabels)
{
    const auto p = polygon(2, 2, 1, 1, 4);
    p->SetSelected(true);
    platform::canvas::TRecordingCanvas canvas(200, 200);
    p->DrawWhileCreating(canvas);
    // The outline runs through the vertices only: (3, 2) (2, 3) (1, 2) (2, 1) (3, 2).
    const auto moves = canvas.CallsNamed(QStringLiteral("MoveTo"));
    ASSERT_FALSE(moves.isEmpty());
    EXPECT_EQ(moves[0].Args, (QList<int> { 133, 96 })) << canvas.Lines().join('\n').toStdString();
    QList<int> lineEnds;
    // Only the first four line ends belong to the outline. Those after them come from the other
    // marks drawn over it, such as the handle boxes.
    for (const auto &call : canvas.CallsNamed(QStringLiteral("LineTo")).mid(0, 4))
        lineEnds << call.Args;
    EXPECT_EQ(lineEnds, (QList<int> { 96, 133, 58, 96, 96, 58, 133, 96 }));
    EXPECT_EQ(moves[0].Pen.Color, cad.SelectedShapeColor);
    // Width of the bounds and the last side, in metres with two decimals.
    QStringList texts;
    for (const auto &call : canvas.Calls()) {
        if (!call.Text.isEmpty())
            texts << call.Text;
    }
    // The bounds reach from x = 1 to x = 3, which gives 2 m. The last side, from (2, 1) to (3, 2),
    // is the square root of 2 long. The decimal sign is a comma, and zeros at the end are dropped.
    EXPECT_EQ(texts, (QStringList { QStringLiteral("2 m"), QStringLiteral("1,41 m") }));
    // A selected polygon gets a handle box on each of its five vertices.
    ASSERT_GE(moves.size(), 6);
    // A handle starts two pixels left of and above its vertex: (133 - 2, 96 - 2). The fifth point
    // repeats the first vertex, so moves[5] begins at the same pixel. Index 0 is the outline,
    // which is why at least six moves are needed.
    EXPECT_EQ(moves[1].Args, (QList<int> { 131, 94 }));
    EXPECT_EQ(moves[5].Args, (QList<int> { 131, 94 }));

    // Without sides there is nothing but the centre: nothing is drawn.
    const auto empty = polygon(2, 2, 1, 1, 0);
    canvas.ClearCalls();
    empty->DrawWhileCreating(canvas);
    EXPECT_TRUE(canvas.Calls().isEmpty()) << canvas.Lines().join('\n').toStdString();
}

// Regular polygons as the plan paints them: the fill along the drawn outline, then the
// outline. Saved for a person to look at.
TEST_F(PolyAngleShape, ScreenshotOfFilledRegularPolygons)
{
    // At ratio 50 a metre is 75.6 pixels. Centres 2.1 m apart leave 0.1 m between shapes of radius
    // 1, and the sixth, centred at 11.6 m, ends at 12.6 m = 952 pixels from the start of the page,
    // within the width of 1000.
    cad.SetRatio(50);
    TBitmap picture(1000, 220);
    TCanvas &canvas = picture.Canvas();
    canvas.Brush().Color = platform::canvas::clWhite;
    canvas.FillRect(platform::canvas::Rect(0, 0, 1000, 220));
    struct Look
    {
        int sides;
        double rx, ry;
        float angle;
        platform::canvas::TColor fill;
    };
    const Look looks[]
        = { { 3, 1, 1, -90, 0x4040E0 }, { 4, 1, 1, 45, 0x40B040 }, { 5, 1, 1, -90, 0xE08040 },
              { 6, 1, 1, 0, 0x40C0E0 }, { 8, 1, 1, 22.5f, 0xC040C0 }, { 12, 1, 0.6, 0, 0x808080 } };
    float x = 1.1f;
    for (const Look &look : looks) {
        const auto p = polygon(x, 1.3f, look.rx, look.ry, look.sides, look.angle);
        p->SetLineWidthMM(0.5);
        // The outline is drawn twice: first into a path that is filled, then onto the picture, so
        // that the line lies over the edge of the fill. Colour and style are set anew for each
        // shape because the second Draw leaves the brush clear.
        canvas.BeginPath();
        p->Draw(canvas, false, false, true, false, false, false);
        canvas.EndPath();
        canvas.Brush().Color = look.fill;
        canvas.Brush().Style = TBrushStyle::bsSolid;
        canvas.FillPath();
        p->Draw(canvas, false, false, false, false, false, false);
        // The fill covers the centre; the outline lies on the vertices.
        const TMyPoint c = cad.DrawPointFromLogical(p->Points[0]);
        EXPECT_EQ(canvas.Pixel(int(c.X), int(c.Y)), look.fill) << look.sides << " sides";
        x += 2.1f;
    }
    ASSERT_TRUE(picture.SaveToFile(QDir(testsupport::artifactsDir(QStringLiteral("plan")))
                                       .filePath(QStringLiteral("regular-polygons.png"))));
}

// Regular polygons hatched from the pattern library as the plan paints them: the outline,
// then the hatch lines clipped to it. Saved for a person to look at.
TEST_F(PolyAngleShape, ScreenshotOfHatchedRegularPolygons)
{
    cad.SetRatio(50);
    TBitmap picture(1000, 220);
    TCanvas &canvas = picture.Canvas();
    canvas.Brush().Color = platform::canvas::clWhite;
    canvas.FillRect(platform::canvas::Rect(0, 0, 1000, 220));
    const int patterns[] = { 0, 7, 15, 23, 41, 50 };
    // The highest pattern index used is 50, so the library must hold at least 51 entries before
    // the loop picks from it.
    ASSERT_GT(cad.FSchraffLibrary.size(), 50);
    float x = 1.1f;
    int sides = 3;
    for (const int pattern : patterns) {
        const auto p = polygon(x, 1.3f, 1, 1, sides, -90);
        p->SetLineWidthMM(0.5);
        p->SetSchraffurFromLibrary(pattern);
        ASSERT_FALSE(p->Schraffur.isEmpty()) << pattern;
        p->Draw(canvas, false, false, false, false, false, false);
        p->DrawSchraffur(canvas, false, nullptr);
        // The polygon is turned, and the hatch turns with it: the area round the centre is
        // covered by several lines (ink in several rows and several columns), not by the
        // one line a walk that missed the turn would draw.
        const TMyPoint c = cad.DrawPointFromLogical(p->Points[0]);
        // The window reaches 20 pixels from the centre, 28 at its corners. Even the triangle has
        // its sides 0.5 m = 38 pixels away, so the ink found is hatch and not outline. A single
        // level line would fill many columns but few rows; taking the smaller of the two counts
        // rejects it.
        QSet<int> rows, columns;
        for (int dy = -20; dy <= 20; ++dy)
            for (int dx = -20; dx <= 20; ++dx)
                if (canvas.Pixel(int(c.X) + dx, int(c.Y) + dy) != platform::canvas::clWhite) {
                    rows.insert(dy);
                    columns.insert(dx);
                }
        EXPECT_GE(std::min(rows.size(), columns.size()), 3) << "pattern " << pattern;
        EXPECT_FALSE(canvas.InPath());
        EXPECT_FALSE(canvas.ClipRegion().has_value()) << "the clip is given back";
        x += 2.1f;
        ++sides;
    }
    ASSERT_TRUE(picture.SaveToFile(QDir(testsupport::artifactsDir(QStringLiteral("plan")))
                                       .filePath(QStringLiteral("regular-polygons-hatched.png"))));
}

// ---- Stored forms ----

// The class's own plan-file items after the common ones, as bytes of the value stream.
QByteArray classItems(double rx, double ry, std::int32_t sides, std::int32_t shapeId)
{
    // Written number by number and not with the plan's own writer, so that the byte layout is
    // checked independently. An item is an id, a type word (5 before a double, 3 before a 32-bit
    // integer) and the value. The item 17001 closes the class's part and repeats the shape id.
    TMemoryStream s;
    s.WriteInt32(17002);
    s.WriteUInt16(5);
    s.WriteDouble(rx);
    s.WriteInt32(17003);
    s.WriteUInt16(5);
    s.WriteDouble(ry);
    s.WriteInt32(17004);
    s.WriteUInt16(3);
    s.WriteInt32(sides);
    s.WriteInt32(17001);
    s.WriteUInt16(3);
    s.WriteInt32(shapeId);
    return s.Data();
}

// The items every shape stores, taken from a plain base shape. The tests put classItems behind
// them to get a record whose last part they control.
QByteArray commonItems(TZokCad &cad, int shapeId)
{
    TBaseShape base(&cad);
    TMemoryStream s;
    base.SaveToRaw(s, shapeId, 0, 0);
    return s.Data();
}

TEST_F(PolyAngleShape, PlanFileItemsEndWithRadiiSidesAndTheShapeId)
{
    const std::unique_ptr<TBaseShape> fresh(cad.NewShape(soPolyangle));
    TMemoryStream s;
    fresh->SaveToRaw(s, 12, 0, 0);
    const QByteArray bytes = s.Data();
    // The end of the stream holds the defaults, radii 0 and eight sides, and then the id 12 given
    // to SaveToRaw.
    EXPECT_TRUE(bytes.endsWith(classItems(0, 0, 8, 12)));
    // The common part names the class by its code, as a word.
    TMemoryStream head(bytes);
    EXPECT_EQ(head.ReadInt32(), 3998);
    EXPECT_EQ(head.ReadUInt16(), varWord);
    EXPECT_EQ(head.ReadUInt16(), 4);
    const QList<int> ids = itemIds(bytes);
    EXPECT_EQ(ids.mid(ids.size() - 5), (QList<int> { 4001, 17002, 17003, 17004, 17001 }));

    const auto p = polygon(1, 2, 1.25, -0.5, 7);
    TMemoryStream t;
    p->SaveToRaw(t, 3, 0, 0);
    // A negative radius is stored as it is, with its sign.
    EXPECT_TRUE(t.Data().endsWith(classItems(1.25, -0.5, 7, 3)));
}

TEST_F(PolyAngleShape, PlanFileItemsAreReadUpToTheirOwnEndItem)
{
    struct Case
    {
        const char *what;
        QByteArray tail;
        double rx, ry;
        int sides;
    };
    // Neither item may stop the reading: 17050 is not known to the class, and the end item names
    // shape 99 while shape 7 is being loaded. If it were taken for the end, the radii and sides
    // behind it would be lost.
    TMemoryStream other;
    WriteRawValue(other, 17050, TRawVariant(QStringLiteral("unknown")));
    WriteRawValue(other, 17001, TRawVariant(std::int32_t(99))); // another shape's end
    TMemoryStream after;
    // Sides of 3 behind the end item. Were they read, the polygon would show 3 instead of 6.
    WriteRawValue(after, 17004, TRawVariant(std::int32_t(3)));
    // The class part is 14 + 14 + 10 + 10 = 48 bytes long, so left(38) drops exactly the end item:
    // the values before it must count although the stream just stops. Refused radii stay at the 0
    // of a new polygon, while the sides next to them are still taken.
    const Case cases[] = {
        { "plain", classItems(2.5, 1.5, 6, 7), 2.5, 1.5, 6 },
        { "unknown items and foreign ends pass", other.Data() + classItems(2.5, 1.5, 6, 7), 2.5,
            1.5, 6 },
        { "nothing after the end is read", classItems(2.5, 1.5, 6, 7) + after.Data(), 2.5, 1.5, 6 },
        { "cut off before the end", classItems(2.5, 1.5, 6, 7).left(38), 2.5, 1.5, 6 },
        { "radii that are not numbers are refused", classItems(nan, HUGE_VAL, 5, 7), 0, 0, 5 },
        { "2^31 - 1 sides stay stored", classItems(1, 1, std::numeric_limits<int>::max(), 7), 1, 1,
            std::numeric_limits<int>::max() },
    };
    for (const Case &c : cases) {
        CreateAdditionalValues();
        std::unique_ptr<TBaseShape> shape(cad.NewShape(soPolyangle));
        auto &p = dynamic_cast<TPolyAngle &>(*shape);
        TMemoryStream s(commonItems(cad, 7) + c.tail);
        p.LoadFromRaw(s, 7, 2015);
        EXPECT_EQ(p.RadiusX(), c.rx) << c.what;
        EXPECT_EQ(p.RadiusY(), c.ry) << c.what;
        EXPECT_EQ(p.Sides(), c.sides) << c.what;
        if (c.tail.endsWith(after.Data())) {
            // The stream must stand right behind the end item, with the following item unread, so
            // that whoever reads on finds it.
            EXPECT_EQ(s.Position(), s.Size() - after.Data().size()) << c.what;
        }
        p.Construct();
        EXPECT_LE(p.Points.size(), MaxPolyAngleSides + 2) << c.what;
    }
}

QByteArray deviceRecord(TBaseShape &shape, bool appMode)
{
    TMemoryStream stream;
    TTaggedWriter writer(1.0f, stream);
    writer.SetOptions(TTaggedOptions { 1.0f, appMode });
    shape.SaveFile(writer, 1000);
    writer.EndBlock();
    return stream.Data();
}

TEST_F(PolyAngleShape, DeviceBlockCarriesRadiiAndSidesInAndOutOfAppMode)
{
    const auto p = polygon(1, 2, 1.75, 0.25, 9, 15);
    TMemoryStream own;
    own.WriteDouble(1.75);
    own.WriteDouble(0.25);
    own.WriteInt32(9);
    for (bool appMode : { false, true }) {
        // The ten zero bytes stand in front for tagsOf and blocksOf, and the offsets they give
        // count from there. The reader further down gets the record without them.
        const QByteArray bytes = QByteArray(10, '\0') + deviceRecord(*p, appMode);
        QList<int> expected = { 1000, 10000, 10001, 10002, 10004, 10003, 10006, 1001 };
        if (appMode)
            expected.removeOne(10002);
        EXPECT_EQ(tagsOf(bytes), expected) << "app mode " << appMode;
        for (const Block &b : blocksOf(bytes)) {
            if (b.tag == 10006) {
                // The class's own block is 8 + 8 + 4 = 20 bytes: both radii as doubles, then the
                // sides, with no ids or type words between them.
                EXPECT_EQ(bytes.mid(b.offset, b.size), own.Data()) << "app mode " << appMode;
            } else if (b.tag == 10004) {
                EXPECT_EQ(quint8(bytes[b.offset]), 0) << "every point field is stored";
            }
        }

        TMemoryStream stream(deviceRecord(*p, appMode));
        TTaggedReader reader(stream);
        // The reader has to stand on the shape's opening block 1000 before LoadShapeFromFile takes
        // over.
        ASSERT_TRUE(reader.NextBlock());
        const std::unique_ptr<TBaseShape> back = cad.LoadShapeFromFile(reader);
        const auto *q = dynamic_cast<const TPolyAngle *>(back.get());
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->RadiusX(), 1.75);
        EXPECT_EQ(q->RadiusY(), 0.25);
        EXPECT_EQ(q->Sides(), 9);
        EXPECT_EQ(q->Points, p->Points);
        EXPECT_EQ(q->FAngle, 15);
    }
}

TEST_F(PolyAngleShape, DeviceBlockIsReadFromBytesBuiltByHand)
{
    struct Case
    {
        const char *what;
        double rx, ry;
        std::int32_t sides;
        double wantX, wantY;
    };
    const Case cases[] = {
        { "values", 3.5, 2.25, 12, 3.5, 2.25 },
        { "radii that are not numbers", nan, -HUGE_VAL, 4, 0, 0 },
        { "2^31 - 1 sides", 1, 1, std::numeric_limits<int>::max(), 1, 1 },
    };
    for (const Case &c : cases) {
        TMemoryStream stream;
        {
            TTaggedWriter w(1.0f, stream);
            w.AddBlock(1000);
            // The word 4 is the code from which the factory makes a regular polygon.
            w.WriteUInt16(4);
            w.AddBlock(10000);
            w.AddBlock(10003);
            w.AddBlock(4711); // a block of a later version passes
            w.WriteInt32(-1);
            w.AddBlock(10006);
            w.WriteDouble(c.rx);
            w.WriteDouble(c.ry);
            w.WriteInt32(c.sides);
            w.AddBlock(1001);
            w.AddBlock(10006); // the next shape's, not this one's
            w.WriteDouble(9);
            w.WriteDouble(9);
            w.WriteInt32(9);
            // Closes the last block. The inner scope then ends the writer's life before the stream
            // is set back to its start and read.
            w.EndBlock();
        }
        stream.SetPosition(0);
        TTaggedReader reader(stream);
        ASSERT_TRUE(reader.NextBlock());
        const std::unique_ptr<TBaseShape> back = cad.LoadShapeFromFile(reader);
        auto *q = dynamic_cast<TPolyAngle *>(back.get());
        ASSERT_NE(q, nullptr) << c.what;
        // The values differ from the 9s written behind block 1001, so reading past the shape's end
        // would show in the radii and the sides.
        EXPECT_EQ(q->RadiusX(), c.wantX) << c.what;
        EXPECT_EQ(q->RadiusY(), c.wantY) << c.what;
        EXPECT_EQ(q->Sides(), c.sides) << c.what;
        // The record holds no points block 10004, so building the vertices and the bounds has to
        // work without stored points too.
        q->Construct();
        const TMyPoint tl = q->GetTopLeft(), rb = q->GetRightBottom();
        EXPECT_TRUE(std::isfinite(tl.X) && std::isfinite(rb.Y) && tl.X <= rb.X) << c.what;
    }
}

} // namespace

// A polygon drawn once and then changed in any way draws where a polygon built afresh
// from its new values draws.
TEST_F(PolyAngleShape, EveryChangeAfterADrawingIsDrawnAtTheNewPlace)
{
    // Gives the pixels of the outline as drawn, or an empty list if no polygon was drawn.
    // Comparing these instead of Points tests what is seen, even where the stored vertices are out
    // of date.
    const auto outline = [](TPolyAngle &p) {
        platform::canvas::TRecordingCanvas recorder(400, 400);
        p.Draw(recorder, false, false, true, false, false, false);
        const auto calls = recorder.CallsNamed(QStringLiteral("Polygon"));
        return calls.isEmpty() ? QList<int>() : calls.first().Args;
    };
    // Takes over only the values that define a polygon: centre, radii, sides and angle. The
    // vertices of p are left out on purpose, as they may be stale. Without points the centre is a
    // default TMyPoint.
    const auto rebuilt = [&](const TPolyAngle &p) {
        const TMyPoint c = p.Points.isEmpty() ? TMyPoint() : p.Points.first();
        return polygon(c.X, c.Y, p.FRadiusX, p.FRadiusY, p.FSides, p.FAngle);
    };
    struct Case
    {
        const char *what;
        std::function<void(TPolyAngle &)> change;
    };
    // Some changes go through methods, others write FRadiusY, FAngle or Points directly, where no
    // setter can note the change. Moving only Points[0] leaves the old vertices round the old
    // centre, and the drawing must still follow the centre.
    const Case cases[] = {
        { "centre moved", [](TPolyAngle &p) {
             for (TMyPoint &v : p.Points) {
                 v.X += 1.5f;
                 v.Y -= 0.5f;
             }
         } },
        { "only the centre point moved", [](TPolyAngle &p) { p.Points[0].X += 2; } },
        { "radius x set", [](TPolyAngle &p) { p.SetRadiusX(2.5); } },
        { "radius y field", [](TPolyAngle &p) { p.FRadiusY = 0.25; } },
        { "sides set", [](TPolyAngle &p) { p.SetSides(7); } },
        { "angle", [](TPolyAngle &p) { p.FAngle = 30; } },
        { "scaled", [](TPolyAngle &p) { p.Scale(MyPoint(0, 0), 2, 3, &p, nullptr); } },
        { "rotated", [](TPolyAngle &p) { p.Rotate(MyPoint(0, 0), 45, &p, nullptr); } },
        { "assigned", [&](TPolyAngle &p) { p.Assign(polygon(5, 6, 0.5, 2, 5, 10).get()); } },
        { "record read", [&](TPolyAngle &p) {
             CreateAdditionalValues();
             TMemoryStream s(commonItems(cad, 7) + classItems(1.25, 0.75, 6, 7));
             p.LoadFromRaw(s, 7, 2015);
         } },
        { "points emptied", [](TPolyAngle &p) { p.Points.clear(); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto p = polygon(3, 4, 1, 1, 6);
        // This first drawing is essential: whatever Draw keeps for later is now filled with the
        // old values and could wrongly be used again.
        const QList<int> before = outline(*p);
        ASSERT_FALSE(before.isEmpty());
        c.change(*p);
        const QList<int> after = outline(*p);
        // Makes sure that the change can be seen at all; otherwise the comparison with the fresh
        // polygon would also pass for a change that did nothing.
        EXPECT_NE(after, before);
        const auto fresh = rebuilt(*p);
        EXPECT_EQ(after, outline(*fresh));
    }
}
