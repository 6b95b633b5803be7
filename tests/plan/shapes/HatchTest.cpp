// Fill objects: the filled figure with holes and open boundaries on the screen, selection and
// printing, hits, bounds, transforms and moves inside groups, containers and references,
// both stored forms and damaged records.
#include "ShapeDrawFixture.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/CompoundMove.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/ShapeReadNesting.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/XRefObject.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

#include <QtEndian>

#include <chrono>
#include <cmath>
#include <limits>

using namespace plan;
using namespace plantest;
using platform::rtl::TMemoryStream;

namespace {

// The pixel probes compare with this value exactly, so a fill drawn in another colour or blended
// with the background does not count as filled.
constexpr platform::canvas::TColor fillColour = 0x0000C0; // dark red

// Helpers here hand out raw pointers. The caller owns what it gets until it puts it in a
// unique_ptr or passes it to AddShape on a fill object that already has a path. Coordinates are
// view pixels.
struct HatchFixture : ShapeDrawFixture
{
    THatch *hatch()
    {
        auto *h = dynamic_cast<THatch *>(cad.NewShape(soHatch));
        // Colour and solid style are set together because the probes sample single pixels: a
        // pattern brush could leave a probed pixel unpainted inside a filled area.
        h->FBrush.Color = fillColour;
        h->FBrush.Style = platform::canvas::TBrushStyle::bsSolid;
        h->FBrushColorIndex = 0;
        return h;
    }
    // A plain outline through the view pixels, not closed.
    TBaseShape *line(const QList<QPoint> &pixels) { return shape(pixels).release(); }
    // Repeats the first corner as a fifth point, so the outline is closed by its own points.
    // Corner indexes run 0 to 3, and index 4 lies on index 0 again, which matters to tests that
    // check the index of a clicked point.
    TBaseShape *square(int x0, int y0, int x1, int y1)
    {
        return line({ { x0, y0 }, { x1, y0 }, { x1, y1 }, { x0, y1 }, { x0, y0 } });
    }
    // An outer square 100..300 x 50..250 with a hole 150..250 x 100..200.
    THatch *withHole()
    {
        // AddShape puts a shape into the path added last, so each AddPath has to come before its
        // own square. Both squares in one path would be joined into one figure instead of giving
        // an outline and a hole.
        THatch *h = hatch();
        h->AddPath();
        h->AddShape(square(100, 50, 300, 250));
        h->AddPath();
        h->AddShape(square(150, 100, 250, 200));
        return h;
    }
    // True only for the exact fill colour. A false result alone does not prove that nothing was
    // painted there, which is why some tests also check inked.
    bool filled(int x, int y) const { return pixel(x, y) == fillColour; }
    // Also checks the reported shape on every call: a hit must name the fill object itself and not
    // the path shape under the point, and a miss must leave a null pointer.
    bool hit(THatch &h, int px, int py)
    {
        TBaseShape *clicked = nullptr;
        const bool r = h.IsClicked(at(px, py), &canvas, clicked, 0);
        EXPECT_EQ(clicked, r ? &h : nullptr);
        return r;
    }
};

TEST_F(HatchFixture, FillsAllPathsAsOneFigureWithHoles)
{
    // The order of the probes below follows the figure: two lie in the ring between the squares,
    // two in the hole, the second only 10 pixels in from the hole's corner (150, 100), and two lie
    // left and right of the outer square.
    std::unique_ptr<THatch> h(withHole());
    clear();
    h->Draw(canvas, false, false, false, false, false, false);
    screenshot(QStringLiteral("hatch-hole.png"));
    struct Probe
    {
        int x, y;
        bool fill;
    };
    for (const Probe &p : { Probe { 120, 70, true }, Probe { 280, 230, true },
             Probe { 200, 150, false }, Probe { 160, 110, false }, Probe { 50, 150, false },
             Probe { 350, 150, false } })
        EXPECT_EQ(filled(p.x, p.y), p.fill) << p.x << "," << p.y;
    // The canvas's fill rule is left at alternate.
    EXPECT_EQ(canvas.PolyFillMode(), platform::canvas::TFillMode::fmAlternate);
}

TEST_F(HatchFixture, OpenPolylinesInOnePathJoinIntoOneClosedFigure)
{
    // Two open halves of a triangle: the second continues from the end of the first, the
    // fill closes the figure back to the first point.
    std::unique_ptr<THatch> h(hatch());
    // Both lines go into one path, giving the points (100, 250), (200, 50), (300, 250), (250, 250)
    // and back to the start. At y = 200 the sides are at x = 125 and x = 275, so (200, 200) is
    // inside. At y = 100 they are at 175 and 225, so 120 and 290 are outside.
    h->AddPath();
    h->AddShape(line({ { 100, 250 }, { 200, 50 } }));
    h->AddShape(line({ { 300, 250 }, { 250, 250 } }));
    clear();
    h->Draw(canvas, false, false, false, false, false, false);
    screenshot(QStringLiteral("hatch-open-lines.png"));
    EXPECT_TRUE(filled(200, 200)); // inside the triangle
    EXPECT_TRUE(filled(240, 240)); // between the connecting line and the closing edge
    EXPECT_FALSE(filled(120, 100));
    EXPECT_FALSE(filled(290, 100));
    // Quick drawing draws outlines only and fills nothing.
    clear();
    // The third flag asks for quick drawing. The canvas is cleared first, because the fill from
    // the normal drawing above would otherwise still be at (200, 200).
    h->Draw(canvas, false, false, true, false, false, false);
    EXPECT_FALSE(filled(200, 200));
    EXPECT_FALSE(inked(200, 200));
}

TEST_F(HatchFixture, SelectedShowsBoundaryAndInvertedFillButNotWhenPrinted)
{
    std::unique_ptr<THatch> h(withHole());
    // Selection has to reach the shapes in all paths, not just the fill object, as the loop below
    // verifies.
    h->SetSelected(true);
    for (const TArrMyShapes &path : h->Paths())
        for (const TBaseShape *s : path)
            EXPECT_TRUE(s->Selected());
    clear();
    h->Draw(canvas, false, false, false, false, false, false);
    screenshot(QStringLiteral("hatch-selected.png"));
    // The exact colour of a selected fill is left open. It only has to differ from the plain fill
    // and from the white background, so the area is visibly painted but not as usual.
    const platform::canvas::TColor inside = pixel(120, 70);
    EXPECT_NE(inside, fillColour);
    EXPECT_NE(inside, platform::canvas::clWhite);
    EXPECT_FALSE(inked(200, 150)) << "the hole stays empty";
    // Drawing a selected object must not leave a changed pen mode behind, or later shapes on the
    // same canvas would be drawn with it.
    EXPECT_EQ(canvas.Pen().Mode, platform::canvas::TPenMode::pmCopy);

    clear();
    // The fourth flag marks printing. The object is still selected here, so this proves that
    // printing ignores the selection rather than that the selection was gone.
    h->Draw(canvas, false, false, false, true, false, false);
    EXPECT_TRUE(filled(120, 70)) << "printed: plain fill";
    EXPECT_FALSE(inked(200, 150));

    h->SetSelected(false);
    EXPECT_EQ(h->SelectedID(), 0);
}

// The stair runs along y = 150 from x = 100 to x = 350. The probes expect the fill to reach 10
// pixels above that line but not 30, and to end before x = 90, so they check both the width and
// the start of the outline.
TEST_F(HatchFixture, StairInAPathFillsItsOutline)
{
    // A stair in a path draws its outline as one figure even as the path's first shape;
    // drawn as a plain stair its open side lines would close into nothing.
    std::unique_ptr<THatch> h(hatch());
    h->AddPath();
    auto *stair = dynamic_cast<TStair *>(cad.NewShape(soStair));
    stair->FColorIndex = 0;
    stair->FStufenBreite = metres(40);
    stair->FStufenAuftritt = metres(30);
    stair->AddPoint(at(100, 150));
    stair->AddPoint(at(350, 150));
    // The path takes over the stair here, so it needs no unique_ptr of its own and must not be
    // deleted by the test.
    h->AddShape(stair);
    clear();
    h->Draw(canvas, false, false, false, false, false, false);
    screenshot(QStringLiteral("hatch-stair.png"));
    EXPECT_TRUE(filled(200, 150));
    EXPECT_TRUE(filled(110, 140));
    EXPECT_FALSE(filled(200, 120));
    EXPECT_FALSE(filled(90, 150));
}

TEST_F(HatchFixture, HitsFollowTheFilledArea)
{
    std::unique_ptr<THatch> h(withHole());
    EXPECT_TRUE(hit(*h, 120, 70));
    EXPECT_FALSE(hit(*h, 200, 150)) << "a click in the hole";
    EXPECT_FALSE(hit(*h, 20, 20));
    // A fill object without paths must report a miss instead of failing on the missing outline.
    std::unique_ptr<THatch> empty(hatch());
    EXPECT_FALSE(hit(*empty, 120, 70));

    TBaseShape *child = nullptr;
    // IsClickedPoint returns the index of the point within its path shape and stores that shape in
    // child. Pixel (150, 100) is the hole's first corner, and also its repeated fifth point; index
    // 0 is expected, not 4. Pixel (300, 250) is the third corner of the outer square, hence 2.
    EXPECT_EQ(h->IsClickedPoint(at(150, 100), child), 0);
    EXPECT_EQ(child, h->Paths()[1][0]);
    EXPECT_EQ(h->IsClickedPoint(at(300, 250), child), 2);
    EXPECT_EQ(child, h->Paths()[0][0]);
    // child still holds the outer square from the call before, so the null check shows that a miss
    // resets it.
    EXPECT_EQ(h->IsClickedPoint(at(10, 10), child), -1);
    EXPECT_EQ(child, nullptr);
}

// Ownership passes to the fill object only when a shape really lands in a path. The refused calls
// get kept.get(), so the unique_ptr still frees the shape; release() is used only for the call
// that must succeed.
TEST_F(HatchFixture, PathsAndOwnership)
{
    std::unique_ptr<THatch> h(hatch());
    std::unique_ptr<TBaseShape> kept(line({ { 1, 1 }, { 2, 2 } }));
    h->AddShape(kept.get()); // no path yet: the caller keeps it
    EXPECT_TRUE(h->Paths().isEmpty());
    EXPECT_EQ(h->AddPath(), 0);
    EXPECT_EQ(h->AddPath(), 1);
    h->AddShapeToPath(kept.get(), 5); // no such path
    h->AddShapeToPath(kept.release(), 0);
    // Without an index the shape goes to the last path, here path 1, which the two size checks
    // confirm.
    h->AddShape(line({ { 3, 3 }, { 4, 4 } }));
    ASSERT_EQ(h->Paths()[0].size(), 1);
    ASSERT_EQ(h->Paths()[1].size(), 1);

    std::unique_ptr<THatch> copy(hatch());
    // The target already has a path with a shape, so the size check after Assign tells replacing
    // from appending: 2 paths are expected, where appending would give 3.
    copy->AddPath();
    copy->AddShape(line({ { 9, 9 }, { 8, 8 } }));
    copy->Assign(h.get());
    ASSERT_EQ(copy->Paths().size(), 2);
    // The shapes must be copies. Both objects own their path shapes, so a shared pointer would be
    // freed twice when the test ends.
    EXPECT_NE(copy->Paths()[0][0], h->Paths()[0][0]);
    EXPECT_EQ(copy->Paths()[1][0]->Points, h->Paths()[1][0]->Points);
}

TEST_F(HatchFixture, BoundsAndDimension)
{
    std::unique_ptr<THatch> empty(hatch());
    // With no shapes the search for the extremes returns its untouched start values. GetDimension
    // must handle this case itself, since subtracting these corners would give a large negative
    // size instead of 0.
    EXPECT_EQ(empty->GetTopLeft(), MyPoint(100000000, 10000000));
    EXPECT_EQ(empty->GetRightBottom(), MyPoint(-100000, -100000));
    EXPECT_EQ(empty->GetDimension(), MyPoint(0, 0));

    // Far beyond the start values: those never take part once there is a shape.
    std::unique_ptr<THatch> far(hatch());
    far->AddPath();
    std::unique_ptr<TBaseShape> s(cad.NewShape(soBaseObject));
    // The start values for the top left are 1e8 and 1e7, and this point lies above both, so a
    // plain minimum against them would return the start value. At 2e8 neighbouring floats are 16
    // apart, so adding 10 rounds to 200000016; the two points still differ.
    s->AddPoint(MyPoint(2e8f, 3e7f));
    s->AddPoint(MyPoint(2e8f + 10, 3e7f + 10));
    far->AddShape(s.release());
    EXPECT_EQ(far->GetTopLeft().Y, 3e7f);
    EXPECT_EQ(far->GetTopLeft().X, 2e8f);

    // An outline touching X = 0 counts from that 0; an ellipse counts with its outline.
    std::unique_ptr<THatch> h(hatch());
    h->AddPath();
    std::unique_ptr<TBaseShape> edge(cad.NewShape(soBaseObject));
    // The smallest X is exactly 0, a legitimate coordinate that must not be mistaken for a bound
    // not yet set. Otherwise the width would be measured from the ellipse instead of from this
    // line.
    edge->AddPoint(MyPoint(0, 1));
    edge->AddPoint(MyPoint(4, 1));
    h->AddShape(edge.release());
    h->AddPath();
    auto *ellipse = dynamic_cast<TEllipse *>(cad.NewShape(soEllipse));
    ellipse->AddPoint(MyPoint(6, 2));
    ellipse->AddPoint(MyPoint(8, 4));
    h->AddShape(ellipse);
    // The expected size is built from the ellipse's own curve bounds, so the test does not depend
    // on how its two points define the outline. The top is the smaller of the line's Y of 1 and
    // the ellipse's curve top.
    const TMyPoint tl = ellipse->GetCurveTopLeft(), rb = ellipse->GetCurveRightBottom();
    const TMyPoint d = h->GetDimension();
    EXPECT_FLOAT_EQ(d.X, rb.X - 0);
    EXPECT_FLOAT_EQ(d.Y, rb.Y - std::min(1.0f, tl.Y));

    // A Bezier chain counts with its curve, not its handles: (0, 0) .. (10, 0) with handles
    // at height 10 reaches 7.5. In a group, the fill object counts the same way.
    std::unique_ptr<THatch> curved(hatch());
    curved->AddPath();
    TBaseShape *bezier = cad.NewShape(soBezier);
    // With control heights 0, 10, 10, 0 the curve height is 30t(1 - t), which peaks at t = 0.5
    // with 7.5. A result of 10 would mean that the handles were counted. The tolerance of 0.05
    // allows for a curve measured in steps.
    for (const TMyPoint &p : { MyPoint(0, 0), MyPoint(0, 10), MyPoint(10, 10), MyPoint(10, 0) })
        bezier->AddPoint(p.X, p.Y, 0, true, false, 0, TBezier::SharpBezierAnchor);
    curved->AddShape(bezier);
    const TMyPoint cd = curved->GetDimension();
    EXPECT_NEAR(cd.X, 10, 0.05);
    EXPECT_NEAR(cd.Y, 7.5, 0.05);
    EXPECT_NEAR(curved->GetCurveRightBottom().Y, 7.5, 0.05);
    std::unique_ptr<TGroupedObject> g(dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup)));
    // The group takes the object over and curved is null from here on, so the comparison uses the
    // dimension stored in cd before.
    g->AddShape(curved.release());
    EXPECT_EQ(g->GetDimension(), cd);
}

// Outlines of NaN, infinite and huge points draw, hit and measure without failing.
TEST_F(HatchFixture, DegenerateOutlines)
{
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const float finf = std::numeric_limits<float>::infinity();
    const QList<QList<TMyPoint>> outlines { { MyPoint(fnan, 0), MyPoint(1, fnan), MyPoint(2, 2) },
        { MyPoint(-finf, 0), MyPoint(finf, 0), MyPoint(0, finf) },
        { MyPoint(0, 0), MyPoint(1e30f, 0), MyPoint(1e30f, 1e30f) },
        { MyPoint(1e6f, 1e6f), MyPoint(1e6f + 5, 1e6f), MyPoint(1e6f, 1e6f + 5) } };
    for (const QList<TMyPoint> &points : outlines) {
        std::unique_ptr<THatch> h(hatch());
        h->AddPath();
        std::unique_ptr<TBaseShape> s(cad.NewShape(soBaseObject));
        for (const TMyPoint &p : points)
            s->AddPoint(p);
        h->AddShape(s.release());
        h->AddPath(); // an empty path besides
        // The clock covers drawing, hit testing, measuring and the region together. The generous
        // limit of two seconds is meant to catch work that grows with the size of the coordinates,
        // not to measure speed.
        const auto start = std::chrono::steady_clock::now();
        clear();
        h->Draw(canvas, false, false, false, false, false, false);
        h->SetSelected(true);
        h->Draw(canvas, true, true, false, false, false, false);
        // The result is ignored, but the helper still checks that the reported shape matches it.
        hit(*h, 120, 70);
        h->GetDimension();
        h->GetRegionOfShape(canvas, false);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
}

// Rotate and Scale compute from the unchanged original passed in, as during a drag that calls them
// again and again. The original must therefore be a separate copy, made before the first change.
TEST_F(HatchFixture, RotateAndScaleStartFromTheOriginal)
{
    std::unique_ptr<THatch> h(hatch());
    h->AddPath();
    std::unique_ptr<TBaseShape> s(cad.NewShape(soBaseObject));
    s->AddPoint(MyPoint(2, 0));
    s->AddPoint(MyPoint(4, 0));
    h->AddShape(s.release());
    std::unique_ptr<THatch> original(hatch());
    original->Assign(h.get());
    h->Rotate(MyPoint(0, 0), 90, original.get(), nullptr);
    h->Rotate(MyPoint(0, 0), 90, original.get(), nullptr); // repeated: no accumulation
    // A quarter turn takes (4, 0) to X = 0 with Y at distance 4. Adding up both calls would give
    // 180 degrees and X = -4. The absolute value leaves the direction of rotation open.
    EXPECT_NEAR(h->Paths()[0][0]->Points[1].X, 0, 1e-5);
    EXPECT_NEAR(std::abs(h->Paths()[0][0]->Points[1].Y), 4, 1e-5);
    EXPECT_FLOAT_EQ(h->FAngle, 90);
    h->Scale(MyPoint(0, 0), 2, 0.5, original.get(), nullptr);
    // Scaling also starts from the original: 4 times 2 gives 8, whereas the rotated point with its
    // X near 0 would stay near 0.
    EXPECT_FLOAT_EQ(h->Paths()[0][0]->Points[1].X, 8);
    EXPECT_DOUBLE_EQ(h->FScaleTempX, 0.5);
    EXPECT_DOUBLE_EQ(h->FScaleTempY, 2);
}

// A fill object moves its path shapes alone, inside a group, inside a container and as the
// container's outline; a group in a path moves its children.
TEST_F(HatchFixture, MovesCarryThePathShapes)
{
    // Builds path 0 with a plain line starting at (1, 1) and path 1 with a group whose member is
    // at (5, 5), so one move can be checked on a direct path shape and on one nested deeper. The
    // caller takes ownership.
    auto filledSquare = [&] {
        THatch *h = hatch();
        h->AddPath();
        std::unique_ptr<TBaseShape> s(cad.NewShape(soBaseObject));
        s->AddPoint(MyPoint(1, 1));
        s->AddPoint(MyPoint(2, 1));
        h->AddShape(s.release());
        auto *g = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
        std::unique_ptr<TBaseShape> member(cad.NewShape(soBaseObject));
        member->AddPoint(MyPoint(5, 5));
        g->AddShape(member.release());
        h->AddPath();
        h->AddShape(g);
        return h;
    };
    // The expected values belong to a total move of (3, 4): (1, 1) becomes (4, 5) and (5, 5)
    // becomes (8, 9). Every case below has to end with that move.
    auto expectMoved = [](const THatch &h, const char *where) {
        EXPECT_EQ(h.Paths()[0][0]->Points[0], MyPoint(4, 5)) << where;
        const auto *g = dynamic_cast<const TGroupedObject *>(h.Paths()[1][0]);
        EXPECT_EQ(g->Childs()[0]->Points[0], MyPoint(8, 9)) << where;
    };
    {
        std::unique_ptr<THatch> h(filledSquare());
        MoveShapeSteps(*h, 3, 4);
        expectMoved(*h, "alone");
    }
    {
        std::unique_ptr<TGroupedObject> g(dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup)));
        // The raw pointer stays usable after AddShape because the group owns the object and lives
        // to the end of the block.
        THatch *h = filledSquare();
        g->AddShape(h);
        MoveShapeSteps(*g, 3, 4);
        expectMoved(*h, "in a group");
    }
    {
        // A drag: the copy follows the unchanged source, so repeated calls do not add up.
        std::unique_ptr<TContainerObject> c(
            dynamic_cast<TContainerObject *>(cad.NewShape(soContainer)));
        THatch *inner = filledSquare();
        c->AddShape(inner);
        std::unique_ptr<THatch> outline(filledSquare());
        // The same outline is given to both containers and stays owned by this test, so it must
        // outlive these calls.
        c->AssignContainerShape(outline.get());
        std::unique_ptr<TContainerObject> source(
            dynamic_cast<TContainerObject *>(cad.NewShape(soContainer)));
        source->AddShape(filledSquare());
        source->AssignContainerShape(outline.get());
        // The first move is a decoy. If moves added up, the point (1, 1) would end at (5, 6)
        // instead of (4, 5).
        c->MoveContainer(source.get(), 1, 1);
        c->MoveContainer(source.get(), 3, 4);
        expectMoved(*inner, "in a container");
        expectMoved(*dynamic_cast<const THatch *>(c->FContainer), "as the outline");
    }
    {
        std::unique_ptr<TXRefObject> r(dynamic_cast<TXRefObject *>(cad.NewShape(soXRef)));
        THatch *inner = filledSquare();
        // The child lists of both references are filled directly with matching objects, so the
        // moved child has an unmoved counterpart in the source to take its positions from.
        r->FChilds.append(inner);
        std::unique_ptr<TXRefObject> source(dynamic_cast<TXRefObject *>(cad.NewShape(soXRef)));
        source->FChilds.append(filledSquare());
        r->MoveXRef(source.get(), 1, 1);
        r->MoveXRef(source.get(), 3, 4);
        expectMoved(*inner, "in a reference");
    }
}

// ---- Stored forms ----

struct HatchRecords : HatchFixture
{
    // Must stay declared before reader, which is bound to this fixture's plan: members are
    // initialised in the order of their declaration. This plan is separate from the cad in which
    // the base fixture creates its shapes.
    ConverterFixture f;
    TZokCad &reader = *f.cad;

    // Two paths with different shape counts, kinds and point counts, so that a swapped, lost or
    // misplaced shape shows up in structure(). The shapes are created by the given plan, and the
    // caller owns the result.
    THatch *sample(TZokCad &owner)
    {
        auto *h = dynamic_cast<THatch *>(owner.NewShape(soHatch));
        h->FBrush.Color = fillColour;
        h->AddPath();
        TBaseShape *a = owner.NewShape(soPolyLine);
        a->AddPoint(MyPoint(0, 0));
        a->AddPoint(MyPoint(4, 0));
        a->AddPoint(MyPoint(4, 3));
        h->AddShape(a);
        auto *e = dynamic_cast<TEllipse *>(owner.NewShape(soEllipse));
        e->AddPoint(MyPoint(1, 1));
        e->AddPoint(MyPoint(2, 2));
        h->AddShape(e);
        h->AddPath();
        TBaseShape *b = owner.NewShape(soRectangle);
        b->AddPoint(MyPoint(1, 1));
        b->AddPoint(MyPoint(2, 1));
        b->AddPoint(MyPoint(2, 2));
        b->AddPoint(MyPoint(1, 2));
        h->AddShape(b);
        return h;
    }
    // Writes type:points for each shape, with commas within a path and bars between paths;
    // sample() gives 1:3,2:2|3:4. Two empty paths give a single bar, while no path and one empty
    // path both give an empty string.
    static QString structure(const THatch &h)
    {
        QStringList out;
        for (const TArrMyShapes &path : h.Paths()) {
            QStringList kinds;
            for (const TBaseShape *s : path)
                kinds << QString::number(ShapeTypeOf(s)) + QLatin1Char(':')
                        + QString::number(s->Points.size());
            out << kinds.join(QLatin1Char(','));
        }
        return out.join(QLatin1Char('|'));
    }
    // Lists the id and value of the raw items in stored order up to the end of the stream. Empty
    // and string values appear as -1, so their position is kept although their content is not
    // compared.
    static QList<QPair<int, qint64>> items(const QByteArray &bytes)
    {
        QList<QPair<int, qint64>> out;
        TMemoryStream in(bytes);
        TAdditionalValues additional;
        while (!IsStreamEnd(in)) {
            std::int32_t id = -1;
            TRawVariant v;
            ReadRawValue(in, id, v, additional);
            const bool number = v.VType() != varEmpty && v.VType() != varString
                && v.VType() != varUString;
            out.append({ id, number ? v.AsInt64() : -1 });
        }
        return out;
    }
    // The hatch's own items only (those with IDs 22000-23003 and the 4000 shape marks).
    static QList<QPair<int, qint64>> ownItems(const QByteArray &bytes)
    {
        QList<QPair<int, qint64>> out;
        for (const auto &item : items(bytes))
            if ((item.first >= 22000 && item.first <= 23003) || item.first == 4000)
                out << item;
        return out;
    }
    // Serves both stored forms. Tests call it repeatedly on the same reader and expect to find
    // only the shapes of the last plan loaded.
    bool load(const QByteArray &bytes)
    {
        TMemoryStream stream(bytes);
        return reader.LoadFromStream(stream);
    }
    // A plan of one polyline, then a fill object, then another polyline, as file bytes;
    // edit changes the fill object's record bytes.
    QByteArray planWith(const std::function<QByteArray(QByteArray)> &edit)
    {
        TZokCad source { &platform::canvas::ConverterScreenDensity() };
        source.SetRatio(100);
        TBaseShape *before = source.NewShape(soPolyLine);
        before->AddPoint(MyPoint(10, 10));
        before->AddPoint(MyPoint(11, 10));
        source.AddShape(before);
        THatch *h = sample(source);
        source.AddShape(h);
        TBaseShape *after = source.NewShape(soPolyLine);
        after->AddPoint(MyPoint(20, 20));
        after->AddPoint(MyPoint(21, 20));
        source.AddShape(after);
        QByteArray bytes = planFileBytes(source);
        TMemoryStream record;
        // The record is saved a second time on its own so that its bytes can be found in the file.
        // The index 1 has to be the object's position in the plan, behind one polyline; with
        // another index the bytes would differ and the search would fail.
        h->SaveToRaw(record, 1, h->DetailSaveMode(), 0);
        const qsizetype at = bytes.indexOf(record.Data());
        EXPECT_GE(at, 0);
        if (at >= 0)
            bytes.replace(at, record.Data().size(), edit(record.Data()));
        return bytes;
    }
};

TEST_F(HatchRecords, PlanFileItemsInOrder)
{
    std::unique_ptr<THatch> h(sample(cad));
    TMemoryStream s;
    // The index 7 is an arbitrary value that has to come back in the items 22000, 22001 and 22002.
    h->SaveToRaw(s, 7, h->DetailSaveMode(), 0);
    const auto all = items(s.Data());
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all.first(), qMakePair(3998, qint64(soHatch)));
    // The object opens with its index and path count. Each path then gives its index, its shape
    // count, its index again, one 4000 mark per shape, and its end item 23002. The 4000 marks
    // restart at 0 in the second path.
    const QList<QPair<int, qint64>> want { { 22000, 7 }, { 22003, 2 }, { 22001, 7 },
        { 23000, 0 }, { 23003, 2 }, { 23001, 0 }, { 4000, 0 }, { 4000, 1 }, { 23002, 0 },
        { 23000, 1 }, { 23003, 1 }, { 23001, 1 }, { 4000, 0 }, { 23002, 1 }, { 22002, 7 } };
    EXPECT_EQ(ownItems(s.Data()), want);
    EXPECT_EQ(all.last(), qMakePair(22002, qint64(7)));
    // Each shape starts with its own type item right behind its index.
    const qsizetype first = all.indexOf(qMakePair(4000, qint64(0)));
    EXPECT_EQ(all[first + 1], qMakePair(3998, qint64(soPolyLine)));
}

TEST_F(HatchRecords, DeviceBlocksInOrder)
{
    std::unique_ptr<THatch> h(sample(cad));
    for (bool app : { false, true }) {
        const QByteArray bytes = deviceRecord(*h, app);
        TMemoryStream stream(bytes);
        TTaggedReader r(stream);
        QList<int> tags;
        QList<int> counts;
        // Only the two count blocks are read. For the others the tag is enough, and NextBlock goes
        // on to the next block without their content having been read.
        while (r.NextBlock()) {
            tags << r.BlockTag();
            if (r.BlockTag() == 10006 || r.BlockTag() == 20001)
                counts << r.ReadInt32();
        }
        EXPECT_EQ(tags.first(), 1000);
        EXPECT_EQ(tags.last(), 1001);
        // The path counts; the shapes' own records may hold blocks of the same tags.
        ASSERT_GE(counts.size(), 3);
        // In stored order the counts are 2 paths, 2 shapes in the first path and, at the very end,
        // 1 shape in the second. Counts from the shapes' own records can only lie between, so the
        // last one is taken from the end and not by a fixed index.
        EXPECT_EQ(counts[0], 2) << app;
        EXPECT_EQ(counts[1], 2) << app;
        EXPECT_EQ(counts.last(), 1) << app;
        const qsizetype data = tags.indexOf(10006);
        ASSERT_GT(data, 0);
        EXPECT_EQ(tags[data + 1], 20001);
        EXPECT_EQ(tags[data + 2], 1000) << "the first shape's own record";
        EXPECT_EQ(tags.count(20002), 2);
    }
}

TEST_F(HatchRecords, BothFormatsKeepPathsAndShapes)
{
    TZokCad source { &platform::canvas::ConverterScreenDensity() };
    source.SetRatio(100);
    source.AddShape(sample(source));
    // The expected structure comes from the source plan, so the test compares a round trip and
    // keeps working if sample() changes.
    const QString want = structure(*dynamic_cast<const THatch *>(source.Shapes[0]));
    for (bool device : { false, true }) {
        ASSERT_TRUE(load(device ? deviceBytes(source) : planFileBytes(source))) << device;
        ASSERT_EQ(reader.Shapes.size(), 1);
        const auto *h = dynamic_cast<const THatch *>(reader.Shapes[0]);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(structure(*h), want) << device;
        const auto *saved = dynamic_cast<const THatch *>(source.Shapes[0]);
        EXPECT_EQ(h->Paths()[0][0]->Points, saved->Paths()[0][0]->Points);
        EXPECT_EQ(h->FBrush.Color, fillColour);
    }
}

// Damaged plan-file records: counts far above what is there, missing ends. The shapes behind
// the fill object still load as the plan's, and nothing runs long.
TEST_F(HatchRecords, DamagedPlanFileCountsStopAtTheOwnEnds)
{
    // Overwrites the value of every count item in place. The counts are Int64 items, which
    // the file holds in 32 bits: 2^31 reads back as -2^31, and 2^40 cannot be stored at all.
    auto setCount = [](QByteArray record, std::int32_t id, std::int32_t value) {
        // An item starts with a 32-bit id and a 16-bit type, both little endian, followed by the
        // 32-bit value at offset 6. For id 22003 the pattern is F3 55 00 00 14 00. An item is 10
        // bytes long, so the search resumes at + 10. The record keeps its length.
        QByteArray header(6, 0);
        qToLittleEndian<std::int32_t>(id, header.data());
        qToLittleEndian<std::uint16_t>(20, header.data() + 4);
        for (qsizetype at = record.indexOf(header); at >= 0;
             at = record.indexOf(header, at + 10))
            qToLittleEndian<std::int32_t>(value, record.data() + at + 6);
        return record;
    };
    struct Case
    {
        const char *name;
        std::function<QByteArray(QByteArray)> edit;
        QString structure;
    };
    const QString full = QStringLiteral("1:3,2:2|3:4");
    // Counts that are too high must end at the stored end items and lose nothing. A negative path
    // count gives no paths at all, while -5 as the shape count of both paths leaves two empty
    // paths, hence the single bar.
    const QList<Case> cases {
        { "path count 2^31 - 1",
            [&](QByteArray r) {
                return setCount(r, 22003, std::numeric_limits<std::int32_t>::max());
            },
            full },
        { "path count 2^31",
            [&](QByteArray r) {
                return setCount(r, 22003, std::numeric_limits<std::int32_t>::min());
            },
            QString() },
        { "shape count above the shapes",
            [&](QByteArray r) {
                return setCount(r, 23003, std::numeric_limits<std::int32_t>::max());
            },
            full },
        { "negative counts", [&](QByteArray r) { return setCount(r, 23003, -5); },
            QStringLiteral("|") },
    };
    for (const Case &c : cases) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(load(planWith(c.edit))) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
        ASSERT_EQ(reader.Shapes.size(), 3) << c.name;
        const auto *h = dynamic_cast<const THatch *>(reader.Shapes[1]);
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_EQ(structure(*h), c.structure) << c.name;
        // The first point of the last polyline proves that the reader found its place again behind
        // the damaged record. value(0) gives a default point if there are none, so a failure is
        // reported instead of reading past the list.
        EXPECT_EQ(reader.Shapes[2]->Points.value(0), MyPoint(20, 20)) << c.name;
    }

}

TEST_F(HatchRecords, DamagedDeviceRecords)
{
    // Writes a device record by hand: the common part of a fresh fill object, then the
    // given path count and paths of polylines (a shape of kind 32 has no class).
    auto record = [&](std::int32_t paths, const QList<QList<int>> &kinds) {
        TMemoryStream stream;
        TTaggedWriter w(1.0f, stream);
        std::unique_ptr<THatch> base(hatch());
        w.AddBlock(1000);
        base->SaveBaseFile(w, true);
        w.AddBlock(10006);
        // Written exactly as given, independent of how many paths follow, while the shape counts
        // below match the shapes written. An unknown kind is included in that count.
        w.WriteInt32(paths);
        for (const QList<int> &path : kinds) {
            w.AddBlock(20001);
            w.WriteInt32(std::int32_t(path.size()));
            for (int kind : path) {
                std::unique_ptr<TBaseShape> s(cad.NewShape(kind == 32 ? soPolyLine : kind));
                s->AddPoint(MyPoint(1, 1));
                s->AddPoint(MyPoint(2, 2));
                if (kind != 32) {
                    s->SaveFile(w, 1000);
                } else {
                    // An unknown kind: its type word and a block of its own up to its end.
                    w.AddBlock(1000);
                    w.WriteUInt16(32);
                    w.AddBlock(10000);
                    w.WriteInt32(12345);
                    w.AddBlock(1001);
                }
            }
            w.AddBlock(20002);
        }
        w.AddBlock(1001);
        w.EndBlock();
        return stream.Data();
    };
    struct Case
    {
        const char *name;
        std::int32_t paths;
        QList<QList<int>> kinds;
        QString structure;
    };
    const int pl = soPolyLine;
    // A count that is too high stops at the record's end, and a negative one reads no path. With
    // one path announced, the second is not taken over. After the unknown kind, the polyline
    // behind it must still load, so 1:2 remains of two announced shapes.
    const QList<Case> cases {
        { "path count 2^31 - 1", std::numeric_limits<std::int32_t>::max(), { { pl } },
            QStringLiteral("1:2") },
        { "path count -2^31", std::numeric_limits<std::int32_t>::min(), { { pl } }, QString() },
        { "more paths than announced", 1, { { pl }, { pl, pl } }, QStringLiteral("1:2") },
        { "unknown kind skipped to its end", 1, { { 32, pl } }, QStringLiteral("1:2") },
    };
    for (const Case &c : cases) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<TBaseShape> s = readDeviceRecord(cad, record(c.paths, c.kinds));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.name;
        const auto *h = dynamic_cast<const THatch *>(s.get());
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_EQ(structure(*h), c.structure) << c.name;
    }
}

TEST_F(HatchRecords, NestingPastTheLimitRaisesReadError)
{
    TZokCad source { &platform::canvas::ConverterScreenDensity() };
    source.SetRatio(100);
    THatch *outer = dynamic_cast<THatch *>(source.NewShape(soHatch));
    THatch *at = outer;
    // Builds a chain in which each fill object holds the next in its only path. With the outer one
    // this makes MaxShapeNesting + 6 levels, clearly past the limit. at only points to the current
    // innermost object; ownership runs down from outer.
    for (int i = 0; i < MaxShapeNesting + 5; ++i) {
        auto *inner = dynamic_cast<THatch *>(source.NewShape(soHatch));
        at->AddPath();
        at->AddShape(inner);
        at = inner;
    }
    source.AddShape(outer);
    // Saving such a chain is expected to work in both forms; the limit applies on reading. The
    // error has to leave LoadFromStream as an exception and not end up as a false result.
    for (bool device : { false, true })
        EXPECT_THROW(load(device ? deviceBytes(source) : planFileBytes(source)),
            platform::rtl::EReadError)
            << device;
}

} // namespace
