// The basic shapes at their limits: equal points, zero radii, far plans at a huge zoom, values
// that are not numbers from both file formats; the picking of Bezier handles by the control;
// the creation previews.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/Arc.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/RevisionCloud.h"
#include "plan/shapes/ShapeFactory.h"
#include "platform/canvas/Bitmap.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// Ordered comparisons with NaN are false, so a plain range check can let it through; infinity is a
// separate case that such a check can catch.
constexpr float fnan = std::numeric_limits<float>::quiet_NaN();
constexpr float finf = std::numeric_limits<float>::infinity();

// The load test also uses the length of this list as the number of shapes to expect, so a kind
// added here is covered there too.
const TShapeObject basicKinds[] = { soPolyLine, soEllipse, soRectangle, soArc, soBezier,
    soPolygon, soCurvedPolygon, soRevisionCloud };

struct BasicShapeLimits : ::testing::Test
{
    ConverterFixture f;
    // Refers into the fixture member above, which must therefore stay declared first.
    TZokCad &cad = *f.cad;
    platform::canvas::TBitmap picture { 400, 300 };

    void SetUp() override { cad.SetRatio(100); }

    // A shape of the kind through the points: the centre and radius for ellipses and arcs,
    // anchors for curves, corners for the rest; derived outlines built.
    TBaseShape *make(TZokCad &target, TShapeObject kind, const QList<TMyPoint> &points, double radius)
    {
        // The caller gets a plain pointer and must either take ownership of it or add it to the
        // target control.
        TBaseShape *s = target.NewShape(kind);
        if (auto *e = dynamic_cast<TEllipse *>(s)) {
            e->AddPoint(points.first());
            e->FRadiusX = e->FRadiusY = radius;
            e->Construct();
        } else if (auto *a = dynamic_cast<TArc *>(s)) {
            // Ellipses and arcs use only the first point; the remaining points of a case do not
            // affect them. Only these two use the radius.
            a->BuildArc(points.first(), radius, radius, 30, 300);
        } else if (auto *b = dynamic_cast<TBezier *>(s)) {
            for (const TMyPoint &p : points)
                b->AddBezierPoint(p, false);
        } else {
            for (const TMyPoint &p : points)
                s->AddPoint(p);
        }
        // A separate check, not part of the chain above, because the curved outline can be built
        // only once its points are in.
        if (auto *c = dynamic_cast<TCurvedPolygon *>(s))
            c->Construct();
        return s;
    }

    // Bounds ordered and finite (or the empty bounds), drawing and hit tests quiet: a drawing
    // failure would have gone to the error log and left Draw as an exception.
    void expectQuiet(TBaseShape &s, const QString &what)
    {
        const std::string name = what.toStdString() + " kind " + std::to_string(cad.GetShapeType(&s));
        const TMyPoint tl = s.GetTopLeft(), rb = s.GetRightBottom();
        EXPECT_TRUE(std::isfinite(tl.X) && std::isfinite(tl.Y) && std::isfinite(rb.X)
            && std::isfinite(rb.Y))
            << name;
        // Empty bounds are inverted, with left at 100000 and right at -100000. They are a valid
        // answer for a shape without usable points but would fail the order check below, so they
        // are recognised first.
        const bool empty = tl.X == 100000 && rb.X == -100000;
        if (!empty) {
            EXPECT_LE(tl.X, rb.X) << name;
            EXPECT_LE(tl.Y, rb.Y) << name;
        }
        // Both fill states are run, as filling can take another way through the drawing.
        for (bool filled : { false, true }) {
            s.FSolidFuellung = filled;
            EXPECT_NO_THROW(s.Draw(picture.Canvas(), true, true, false, false, false, false)) << name;
            EXPECT_NO_THROW(s.Draw(picture.Canvas(), false, false, true, false, false, false)) << name;
            EXPECT_NO_THROW(s.DrawSolidFuellung(picture.Canvas(), false, false)) << name;
            // A path left open on the canvas would swallow the output of the next shape.
            EXPECT_FALSE(picture.Canvas().InPath()) << name;
            // The origin, a far point and a NaN click. Whether the shape is hit does not matter
            // here, only that the test returns without an exception.
            for (const TMyPoint &click : { MyPoint(0, 0), MyPoint(1e6f, 1e6f), MyPoint(fnan, 1) }) {
                TBaseShape *clicked = nullptr;
                EXPECT_NO_THROW(s.IsClicked(click, &picture.Canvas(), clicked, 8)) << name;
            }
        }
        // Left at false, whatever the shape came with.
        s.FSolidFuellung = false;
    }
};

// Runs each case through each basic kind. A case that means nothing to a kind, such as the radius
// for a polygon, still checks that kind with the given points.
TEST_F(BasicShapeLimits, DegenerateShapesKeepBoundsFiniteAndDrawQuietly)
{
    struct Case
    {
        const char *what;
        QList<TMyPoint> points;
        double radius;
        float zoom;
    };
    // At 1e6 a float moves in steps of 0.0625, so the offset of 1 m survives and the far shapes
    // keep their size. With the zoom factor, 1e6 * 400000 = 4e11 is well beyond a 32-bit integer,
    // which is the point of those two rows.
    const Case cases[] = {
        { "all points equal", { MyPoint(2, 2), MyPoint(2, 2), MyPoint(2, 2), MyPoint(2, 2) }, 1, 1 },
        { "radius 0", { MyPoint(2, 2), MyPoint(3, 2), MyPoint(3, 3) }, 0, 1 },
        { "two points", { MyPoint(1, 1), MyPoint(4, 3) }, 1, 1 },
        { "one point", { MyPoint(1, 1) }, 1, 1 },
        { "at +1e6 m, zoom 400000", { MyPoint(1e6f, 1e6f), MyPoint(1e6f + 1, 1e6f), MyPoint(1e6f, 1e6f + 1) },
            1, 400000 },
        { "at -1e6 m, zoom 400000", { MyPoint(-1e6f, -1e6f), MyPoint(-1e6f + 1, -1e6f), MyPoint(-1e6f, -1e6f + 1) },
            1e3, 400000 },
        { "NaN and infinite points", { MyPoint(1, 1), MyPoint(fnan, 2), MyPoint(finf, 3), MyPoint(2, -finf) },
            1, 1 },
        { "NaN radius", { MyPoint(1, 1), MyPoint(2, 2) }, std::nan(""), 1 },
    };
    for (const Case &c : cases) {
        cad.SetZoom(c.zoom);
        for (TShapeObject kind : basicKinds) {
            std::unique_ptr<TBaseShape> s(make(cad, kind, c.points, c.radius));
            // Index 0 makes the shape draw with its own pen colour and not with the contrast
            // colour.
            s->FColorIndex = 0;
            // Selected shapes also draw their handles and marks, so that code meets the extreme
            // values too.
            s->SetSelected(true);
            expectQuiet(*s, QString::fromLatin1(c.what));
        }
    }
}

// Points and radii that are not numbers, written into both formats: what comes back draws
// and hits quietly.
TEST_F(BasicShapeLimits, NonFiniteValuesFromBothFormatsStayOutOfDrawingAndHits)
{
    // A second control that only writes; reading back happens in new ones.
    TZokCad source(&platform::canvas::ConverterScreenDensity());
    source.SetRatio(100);
    for (TShapeObject kind : basicKinds) {
        TBaseShape *s = make(source, kind, { MyPoint(1, 1), MyPoint(3, 1), MyPoint(3, 3) }, 1);
        // The values are spoiled after the shape was built from finite ones, so its construction
        // cannot filter them. This needs at least two points in each kind, also in ellipses and
        // arcs, which were given only a centre.
        s->Points[1].X = fnan;
        s->Points.last().Y = finf;
        if (auto *e = dynamic_cast<TEllipse *>(s))
            e->FRadiusX = std::nan("");
        if (auto *a = dynamic_cast<TArc *>(s))
            a->FRadiusY = HUGE_VAL;
        source.AddShape(s);
    }
    const QByteArray formats[] = { planFileBytes(source), deviceBytes(source) };
    for (const QByteArray &bytes : formats) {
        // A new control for each format, so the count below covers the shapes of one file only.
        ConverterFixture g;
        TMemoryStream stream(bytes);
        ASSERT_TRUE(g.cad->LoadFromStream(stream));
        // Readers must keep a shape with bad values, not drop it: eight kinds written, eight
        // shapes back.
        ASSERT_EQ(g.cad->Shapes.size(), std::size(basicKinds));
        for (TBaseShape *s : std::as_const(g.cad->Shapes)) {
            // Coordinates must be finite after loading. Spoiled radii are not looked at directly;
            // they are covered by the bounds, drawing and hit checks.
            for (const TMyPoint &p : s->Points)
                EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y)) << "the readers' rules";
            expectQuiet(*s, QStringLiteral("read back"));
        }
    }
}

// Handles of a curve are picked only while the curve is selected.
TEST_F(BasicShapeLimits, ControlPicksBezierHandlesOfSelectedCurvesOnly)
{
    auto *curve = dynamic_cast<TBezier *>(cad.NewShape(soBezier));
    curve->AddBezierPoint(MyPoint(1, 1), false);
    curve->AddBezierPoint(MyPoint(3, 1), false);
    curve->AddBezierPoint(MyPoint(5, 2), false);
    // The control searches its own shapes, so the curve has to be added before it can be picked.
    cad.AddShape(curve);
    struct Case
    {
        bool selected;
        int index;
        int wantIndex;
        bool shapeHit, pointHit;
    };
    // Point 5 is a handle and point 6 an anchor. On the unselected curve a click on the handle
    // finds only the curve, with index -1; once selected, it finds point 5. The anchor is found
    // without any selection.
    const Case cases[] = {
        { false, 5, -1, true, false },
        { true, 5, 5, false, true },
        { false, 6, 6, false, true },
    };
    for (const Case &c : cases) {
        curve->SetSelected(c.selected);
        TBaseShape *shape = nullptr, *child = nullptr;
        // Starts at -2, which is neither a point nor the -1 for "no point", so an index that was
        // not written would show.
        int index = -2;
        bool shapeHit = false, pointHit = false;
        cad.GetShapeAt(curve->Points[c.index], picture.Canvas(), shape, child, index, shapeHit, pointHit);
        EXPECT_EQ(shape, curve) << c.index << " selected " << c.selected;
        EXPECT_EQ(index, c.wantIndex) << c.index << " selected " << c.selected;
        EXPECT_EQ(shapeHit, c.shapeHit) << c.index;
        EXPECT_EQ(pointHit, c.pointHit) << c.index;
    }
}

// Counts recorded calls whose name matches in full; each comparison adds 0 or 1.
int callsNamed(const platform::canvas::TRecordingCanvas &canvas, const QString &name)
{
    int n = 0;
    for (const auto &call : canvas.Calls())
        n += call.Name == name;
    return n;
}

TEST_F(BasicShapeLimits, CreationPreviews)
{
    platform::canvas::TRecordingCanvas canvas(400, 300);
    auto *rect = cad.NewShape(soRectangle);
    // Takes ownership at once; the plain pointer is only for use, and the shape is not added to
    // the control.
    std::unique_ptr<TBaseShape> owner(rect);
    for (const TMyPoint &p : { MyPoint(1, 1), MyPoint(3, 1), MyPoint(3, 2) })
        rect->AddPoint(p);
    rect->DrawWhileCreating(canvas, 0);
    EXPECT_EQ(callsNamed(canvas, QStringLiteral("LineTo")) + callsNamed(canvas, QStringLiteral("PolylineTo"))
            + callsNamed(canvas, QStringLiteral("TextOut")),
        0)
        << "three corners: no edges, no labels";
    rect->AddPoint(MyPoint(1, 2));
    // Calls pile up on the recording canvas, so they are cleared before each part that counts
    // anew.
    canvas.ClearCalls();
    rect->DrawWhileCreating(canvas, 0);
    EXPECT_GT(callsNamed(canvas, QStringLiteral("TextOut")), 0) << "width and height labels";

    // A selected rectangle printed: no corner boxes, no frame, no point marks.
    rect->SetSelected(true);
    // Exactly one selected point, which accounts for the single mark expected below.
    rect->Points[0].Selected = true;
    canvas.ClearCalls();
    rect->Draw(canvas, true, true, false, true, false, false);
    // The printed call count is the baseline for the screen drawing, which must add at least four
    // corner boxes and one point mark.
    const int printed = int(canvas.Calls().size());
    EXPECT_EQ(callsNamed(canvas, QStringLiteral("Rectangle")), 0);
    // The outline itself is recorded as a Polygon, so the zero count of Rectangle calls above
    // speaks only of boxes and frames.
    EXPECT_EQ(callsNamed(canvas, QStringLiteral("Polygon")), 1);
    canvas.ClearCalls();
    rect->Draw(canvas, false, false, false, false, false, false);
    EXPECT_GE(int(canvas.Calls().size()), printed + 4 + 1) << "corner boxes and the point mark";

    // The polygon's preview: not-xor polygon, then the closed outline in copy mode.
    std::unique_ptr<TBaseShape> poly(cad.NewShape(soPolygon));
    for (const TMyPoint &p : { MyPoint(1, 1), MyPoint(3, 1), MyPoint(3, 2) })
        poly->AddPoint(p);
    canvas.ClearCalls();
    poly->DrawWhileCreating(canvas, 0);
    // Keeps the pen mode of both outline calls in the order drawn. Not-xor drawing can be undone
    // by drawing the same thing again, and the copy-mode outline must come after it.
    QList<platform::canvas::TPenMode> modes;
    for (const auto &call : canvas.Calls()) {
        if (call.Name == QStringLiteral("Polygon") || call.Name == QStringLiteral("PolylineTo"))
            modes << call.Pen.Mode;
    }
    // Stops here if fewer than two were recorded, as both are read by index.
    ASSERT_GE(modes.size(), 2);
    EXPECT_EQ(modes[0], platform::canvas::TPenMode::pmNotXor) << "the filled polygon";
    EXPECT_EQ(modes[1], platform::canvas::TPenMode::pmCopy) << "the closed outline";

    // The cloud's preview builds it and draws it with one PolyBezier; one point draws nothing.
    std::unique_ptr<TBaseShape> cloud(cad.NewShape(soRevisionCloud));
    cloud->AddPoint(MyPoint(1, 1));
    canvas.ClearCalls();
    cloud->DrawWhileCreating(canvas, 0);
    EXPECT_EQ(callsNamed(canvas, QStringLiteral("PolyBezier")), 0);
    cloud->AddPoint(MyPoint(3, 1));
    cloud->AddPoint(MyPoint(3, 3));
    // No clearing is needed before this call: the count was still 0, so the one PolyBezier comes
    // from here.
    cloud->DrawWhileCreating(canvas, 0);
    EXPECT_EQ(callsNamed(canvas, QStringLiteral("PolyBezier")), 1);
}

} // namespace
