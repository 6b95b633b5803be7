// Hatches and curve polygons into fill objects: paths, edge shapes, names and numbers.
#include "tests/plan/exchange/CadImportFixture.h"
#include "tests/platform/cadkit/CadTestSupport.h"

#include "plan/shapes/Arc.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/PolyLine.h"

#include <memory>

using namespace plan;
using namespace plan::exchange;
using namespace cadimport;
using platform::cadkit::TCadBoundaryPath;
using platform::cadkit::TCadEdge;
using platform::cadkit::TCadEntity;

namespace {

// Keeps the order of the plan, so the index matches the order of import. The pointers still belong
// to the plan.
QList<THatch *> hatchesOf(const TZokCad &cad)
{
    QList<THatch *> out;
    for (TBaseShape *s : cad.Shapes)
        if (auto *h = dynamic_cast<THatch *>(s))
            out << h;
    return out;
}

// The kit's drawing (millimetres): a solid hatch with a closed polyline path (first bulge
// 0.25) and an edge path of a line, an arc, a half ellipse and a spline; a patterned hatch
// with a triangle.
TEST_F(CadImport, HatchesOfTheKitsDrawing)
{
    run(readRecord(cadtest::fixtureDir() + QStringLiteral("/r2000.dxf")));
    const QList<THatch *> hatches = hatchesOf(cad);
    ASSERT_EQ(hatches.size(), 2);
    const THatch &solid = *hatches[0];
    EXPECT_EQ(solid.FName, QStringLiteral("Hatch_H1"));
    // ACI 4 is cyan. Colours here carry blue in the high byte and red in the low one, so cyan is
    // 0xFFFF00 and not 0x00FFFF.
    EXPECT_EQ(solid.FPen.Color, 0xFFFF00) << "ACI 4";
    ASSERT_EQ(solid.Paths().size(), 2);
    ASSERT_EQ(solid.Paths()[0].size(), 1);
    const TBaseShape *outline = solid.Paths()[0][0];
    EXPECT_TRUE(dynamic_cast<const TPolyLinie *>(outline));
    // The number at the end counts the segments, not the points: the closed outline of four
    // vertices has five points, as the first is repeated, and therefore four segments. The line
    // edge below has two points and ends in 1.
    EXPECT_EQ(outline->FName, QStringLiteral("HatchBorder_List_0_Border(PL)_0_Points_4"));
    ASSERT_EQ(outline->Points.size(), 5);
    // The bulge of 0.25 changes its sign because Y is mirrored. The repeated last point carries
    // the bulge of the first one as well.
    EXPECT_DOUBLE_EQ(outline->Points[0].bulge, -0.25);
    EXPECT_DOUBLE_EQ(outline->Points[4].bulge, -0.25);
    EXPECT_EQ(outline->Points[4].X, outline->Points[0].X);
    EXPECT_NEAR(outline->Points[1].X - outline->Points[0].X, 0.01, 1e-6) << "10 mm";

    // The shapes keep the order of the edges in the file, so each index below stands for one kind
    // of edge.
    const TArrMyShapes &edges = solid.Paths()[1];
    ASSERT_EQ(edges.size(), 4);
    EXPECT_EQ(edges[0]->FName, QStringLiteral("HatchBorder_List_1_Border(L)_0_Points_1"));
    EXPECT_EQ(edges[0]->Points.size(), 2);
    auto *arc = dynamic_cast<const TArc *>(edges[1]);
    ASSERT_TRUE(arc);
    EXPECT_EQ(arc->FName, QStringLiteral("Arc HATCH"));
    EXPECT_TRUE(arc->FCounterClockWise);
    EXPECT_EQ(arc->FPen.Width, 1);
    auto *ellipse = dynamic_cast<const TEllipse *>(edges[2]);
    ASSERT_TRUE(ellipse) << "a half ellipse edge is a full ellipse";
    // The drawing is in millimetres and the plan in metres: radii of 5 and 2 mm become 0.005 and
    // 0.002.
    EXPECT_NEAR(ellipse->FRadiusX, 0.005, 1e-7);
    EXPECT_NEAR(ellipse->FRadiusY, 0.002, 1e-7);
    auto *bezier = dynamic_cast<const TBezier *>(edges[3]);
    ASSERT_TRUE(bezier);
    EXPECT_EQ(bezier->FName, QStringLiteral("Spline2Bezier HATCH"));
    // Four points are exactly one cubic segment.
    EXPECT_EQ(bezier->Points.size(), 4);
    EXPECT_EQ(bezier->FPen.Width, 1);
    for (const TBaseShape *s : edges)
        EXPECT_EQ(s->FLayer, solid.FLayer);

    const THatch &patterned = *hatches[1];
    EXPECT_EQ(patterned.FName, QStringLiteral("Hatch_H2"));
    ASSERT_EQ(patterned.Paths().size(), 1);
    ASSERT_EQ(patterned.Paths()[0].size(), 1);
    EXPECT_EQ(
        patterned.Paths()[0][0]->FName, QStringLiteral("HatchBorder_List_0_Border(PL)_0_Points_3"));
    EXPECT_TRUE(patterned.Schraffur.isEmpty()) << "the pattern's families are not taken";
    // A new fill object serves as the measure for the default pattern. It is never added to the
    // plan, so the test has to delete it.
    const std::unique_ptr<TBaseShape> fresh(cad.NewShape(soHatch));
    EXPECT_EQ(solid.Schraffur.size(), fresh->Schraffur.size()) << "a solid fill keeps its own";
}

// Without knots and controls, so it yields no shape until a test fills them in.
TCadEdge splineEdge()
{
    TCadEdge e;
    e.Kind = TCadEdge::Spline;
    return e;
}

// The vertices zigzag between Y 0 and 1. The number of bulges is chosen separately, so a test can
// make it differ from the number of vertices.
TCadEdge polylineEdge(int vertices, bool closed, int bulges)
{
    TCadEdge e;
    e.Kind = TCadEdge::Polyline;
    e.Closed = closed;
    for (int k = 0; k < vertices; ++k)
        e.Vertices.push_back({ double(k), double(k % 2), 0 });
    for (int k = 0; k < bulges; ++k)
        e.Bulges.push_back(0.1 * (k + 1));
    return e;
}

TCadEdge arcEdge(bool ccw)
{
    TCadEdge e;
    e.Kind = TCadEdge::Arc;
    e.Centre = { 4, 4, 0 };
    e.Radius = 2;
    e.StartAngle = 10;
    e.EndAngle = 80;
    e.CounterClockWise = ccw;
    return e;
}

// The long axis points along Y and has the length 2, so the short radius is 2 * ratio. The angles
// cover only a quarter.
TCadEdge ellipseEdge(double ratio)
{
    TCadEdge e;
    e.Kind = TCadEdge::Ellipse;
    e.Centre = { 5, 5, 0 };
    e.MajorAxis = { 0, 2, 0 };
    e.Ratio = ratio;
    e.StartAngle = 0;
    e.EndAngle = 90;
    return e;
}

// Fill objects made one by one on a drawing in metres with its frame from (0, 0) to (10, 10).
TEST_F(CadImport, HatchEdgesAndNumbers)
{
    // The diagonal line sets the frame. Mirrored in it, a drawing Y becomes 10 - Y in the plan,
    // which gives the expected values further down.
    const auto exchange = import(dxfDrawing(6, {}, {}, line(0, 0, 10, 10)));
    const int before = int(cad.Shapes.size());
    // Hands one entity straight to ImportHatch, with the same edges in every path. Returns null
    // when the plan has not grown, otherwise the shape added last.
    auto fill = [&](platform::cadkit::TCadEntities kind, const std::vector<TCadEdge> &edges,
                    int paths = 1) -> THatch * {
        TCadEntity e;
        e.EntType = kind;
        e.EntName
            = kind == platform::cadkit::ceHatch ? QStringLiteral("HATCH") : QStringLiteral("X");
        e.Color = 0x123456;
        for (int p = 0; p < paths; ++p) {
            TCadBoundaryPath path;
            path.Edges = edges;
            e.EditDetails().Paths.push_back(path);
        }
        const int count = int(cad.Shapes.size());
        exchange->ImportHatch(e);
        if (int(cad.Shapes.size()) == count)
            return nullptr;
        return dynamic_cast<THatch *>(cad.Shapes.last());
    };
    using namespace platform::cadkit;

    // A hatch without any path still becomes a fill object and uses up a number.
    THatch *empty = fill(ceHatch, {}, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->FName, QStringLiteral("Hatch_H1"));
    EXPECT_TRUE(empty->Paths().isEmpty());
    EXPECT_EQ(empty->FPen.Color, 0x123456);
    EXPECT_EQ(exchange->m_sShapeID, empty->FGUID);

    THatch *curve = fill(ceCurvePolygon,
        { polylineEdge(4, true, 4), polylineEdge(4, false, 3), polylineEdge(0, true, 0),
            splineEdge() });
    ASSERT_TRUE(curve);
    // Hatches and curve polygons share one counter; only the letters differ, so the sequence is
    // H1, CP2, H3.
    EXPECT_EQ(curve->FName, QStringLiteral("Hatch_CP2"));
    const TArrMyShapes &p = curve->Paths()[0];
    ASSERT_EQ(p.size(), 2) << "no vertices and a spline without knots give nothing";
    EXPECT_EQ(p[0]->FName, QStringLiteral("HatchBorder_List_0_Border(PL)_0_Points_4"));
    ASSERT_EQ(p[0]->Points.size(), 5);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(p[0]->Points[k].bulge, -0.1 * (k + 1), 1e-12) << k;
    EXPECT_EQ(p[0]->Points[4].bulge, p[0]->Points[0].bulge);
    EXPECT_EQ(p[1]->FName, QStringLiteral("HatchBorder_List_0_Border(PL)_1_Points_3"));
    ASSERT_EQ(p[1]->Points.size(), 4);
    // Bulges are taken over only when there is one for each vertex; otherwise all of them are
    // dropped and the sides are straight.
    for (const TMyPoint &pt : p[1]->Points)
        EXPECT_EQ(pt.bulge, 0) << "3 bulges for 4 vertices";
    // The second vertex is (1, 1), and 10 - 1 gives 9.
    EXPECT_EQ(p[1]->Points[1].Y, 9.0f);

    THatch *round
        = fill(ceHatch, { ellipseEdge(0.5), ellipseEdge(0), arcEdge(false), arcEdge(true) });
    ASSERT_TRUE(round);
    EXPECT_EQ(round->FName, QStringLiteral("Hatch_H3"));
    const TArrMyShapes &q = round->Paths()[0];
    ASSERT_EQ(q.size(), 4);
    auto *half = dynamic_cast<TEllipse *>(q[0]);
    auto *circle = dynamic_cast<TEllipse *>(q[1]);
    ASSERT_TRUE(half && circle);
    EXPECT_DOUBLE_EQ(half->FRadiusX, 2);
    EXPECT_DOUBLE_EQ(half->FRadiusY, 1);
    // A ratio of 0 is replaced by 1, so the short radius equals the long one instead of vanishing.
    EXPECT_DOUBLE_EQ(circle->FRadiusY, 2);
    EXPECT_NEAR(half->Points[0].Y, 5, 1e-6);
    for (const int k : { 2, 3 }) {
        auto *arc = dynamic_cast<TArc *>(q[k]);
        ASSERT_TRUE(arc);
        const bool ccw = k == 3;
        EXPECT_EQ(arc->FCounterClockWise, ccw);
        std::unique_ptr<TBaseShape> made(cad.NewShape(soArc));
        auto *expected = dynamic_cast<TArc *>(made.get());
        expected->FCounterClockWise = ccw;
        // The centre (4, 4) lies at (4, 6) in the plan. The counterclockwise edge keeps its angles
        // 10 to 80; for the clockwise one they are negated and swapped, giving -80 to -10. Both
        // sides come from BuildArc, so the points can be compared exactly.
        expected->BuildArc(MyPoint(4, 6), 2, 2, ccw ? 10 : -80, ccw ? 80 : -10);
        ASSERT_EQ(arc->Points.size(), expected->Points.size()) << k;
        for (qsizetype i = 0; i < arc->Points.size(); ++i) {
            EXPECT_EQ(arc->Points[i].X, expected->Points[i].X) << k << " " << i;
            EXPECT_EQ(arc->Points[i].Y, expected->Points[i].Y) << k << " " << i;
        }
    }

    // A spline edge: its Bezier names the shape made last.
    TCadEdge spline = splineEdge();
    // Five controls of degree 3 need nine knots. The inner knot 0.5 splits the curve into two
    // segments, which make 2 * 3 + 1 = 7 Bezier points.
    spline.Knots = { 0, 0, 0, 0, 0.5, 1, 1, 1, 1 };
    spline.Controls = { { 0, 0, 0 }, { 1, 2, 0 }, { 2, 0, 0 }, { 3, 2, 0 }, { 4, 0, 0 } };
    THatch *curved = fill(ceHatch, { spline });
    ASSERT_TRUE(curved);
    const TBaseShape *bezier = curved->Paths()[0][0];
    EXPECT_EQ(bezier->Points.size(), 7);
    // For the empty hatch above the ID was that of the fill object; with a spline edge it is that
    // of the boundary curve.
    EXPECT_EQ(exchange->m_sShapeID, bezier->FGUID);
    EXPECT_NE(bezier->FPen.Color, 0x123456) << "no colour rules for Bezier boundaries";

    // The other filled kinds pass without a trace.
    for (const auto kind : { ceGradient, ceMPolygon, cePolyPolygon, ceGradientPolygon })
        EXPECT_FALSE(fill(kind, { polylineEdge(3, true, 0) })) << int(kind);
    // The refused kinds do not use up a number, so the next hatch would be the fifth.
    EXPECT_EQ(exchange->m_iHatchCount, 4);
    // Boundary shapes belong to their fill object and are not counted among the shapes of the
    // plan.
    EXPECT_EQ(int(cad.Shapes.size()), before + 4);
}

} // namespace
