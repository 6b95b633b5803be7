// The B-spline/Bezier converter on its own (random clamped cubics against de Boor's rule,
// the knot scan, the reverse conversion) and the spline import through drawings.
#include "tests/plan/exchange/CadImportFixture.h"

#include "plan/exchange/Zok_BSpline3.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/PolyLine.h"
#include "platform/cadkit/CadErrors.h"

#include <cmath>
#include <random>

using namespace plan;
using namespace plan::exchange;
using namespace cadimport;
using platform::cadkit::TCadEdge;
using platform::cadkit::TCadEntity;
using platform::cadkit::TFPoint;

namespace {

// de Boor's rule for a clamped cubic at t.
TFPoint deBoor(const std::vector<double> &k, const std::vector<TFPoint> &p, double t)
{
    // Finds the span s with k[s] <= t < k[s + 1]. k.size() - 4 is the number of control points, so
    // s stops at the index of the last one. With knots 0,0,0,0,0.5,1,1,1,1 there are five points:
    // t = 0.5 moves s from 3 to 4, since a t on a knot belongs to the span on its right, and t = 1
    // stays at 4 because the size bound ends the loop.
    std::size_t s = 3;
    while (s + 1 < k.size() - 4 && !(t < k[s + 1]))
        ++s;
    while (k[s] == k[s + 1]) // the end of the range lies in the last span of length
        --s;
    // Only the four control points p[s - 3] to p[s] act on span s; d is overwritten level by level
    // until one point is left.
    TFPoint d[4];
    for (int j = 0; j < 4; ++j)
        d[j] = p[s - 3 + std::size_t(j)];
    // j runs downwards so that d[j - 1] still holds the value of the level before when d[j] is
    // computed. Upwards, a level would mix in its own results.
    for (int r = 1; r <= 3; ++r)
        for (int j = 3; j >= r; --j) {
            // Since j >= r, the upper knot index i + 4 - r is at least s + 1, while i is at most
            // s. The divisor therefore covers the whole span s and is above zero as long as that
            // span has a length.
            const std::size_t i = s - 3 + std::size_t(j);
            const double a = (t - k[i]) / (k[i + 4 - std::size_t(r)] - k[i]);
            d[j] = { (1 - a) * d[j - 1].X + a * d[j].X, (1 - a) * d[j - 1].Y + a * d[j].Y, 0 };
        }
    // For the knots above and the points (0,0), (1,3), (2,-1), (4,3), (5,0), t = 0.5 gives (1.5,
    // 1), (3, 1), (4, 3) after the first level, then (2.25, 1), (3, 1), and finally (2.25, 1).
    return d[3];
}

// Evaluates one cubic segment of a chain, with u running from 0 to 1 inside the segment.
// Neighbouring segments share their end point, so segment n starts at index 3 * n and the chain
// must hold at least first + 4 points.
TFPoint bezier(const std::vector<TFPoint> &c, std::size_t first, double u)
{
    // The Bernstein weights add up to 1; u = 0 returns exactly the segment's first point and u = 1
    // its last.
    const double v = 1 - u, b0 = v * v * v, b1 = 3 * u * v * v, b2 = 3 * u * u * v, b3 = u * u * u;
    const TFPoint &p0 = c[first], &p1 = c[first + 1], &p2 = c[first + 2], &p3 = c[first + 3];
    return { b0 * p0.X + b1 * p1.X + b2 * p2.X + b3 * p3.X,
        b0 * p0.Y + b1 * p1.Y + b2 * p2.Y + b3 * p3.Y, 0 };
}

TCadEntity spline(const std::vector<double> &knots, const std::vector<TFPoint> &controls)
{
    // Knots and controls are stored unchecked, so a caller has to keep to the rule of a cubic
    // itself: four more knots than control points.
    TCadEntity e;
    e.EntType = platform::cadkit::ceSpline;
    e.EditDetails().Knots = knots;
    e.EditDetails().Controls = controls;
    return e;
}

// Random clamped cubics with 2 to 9 distinct interior knots of multiplicity 1 to 3: every
// segment of the chain follows the spline at 200 parameters.
TEST(ZokBSpline3, BezierSegmentsFollowTheSpline)
{
    // The fixed seed makes the engine deliver the same numbers in every run. The shuffle and the
    // distributions built on it may differ between standard libraries, so a round number in a
    // failure names the same curve only under the same library.
    std::mt19937 random(20261219);
    for (int round = 0; round < 60; ++round) {
        const int distinct = std::uniform_int_distribution<int>(2, 9)(random);
        // Shuffling 1 to 15 and cutting the list gives interior knots without duplicates, strictly
        // between 0 and 1. Sixteenths are exact in binary, also in the float list the converter
        // keeps its knots in, so no rounding enters the comparison.
        std::vector<int> sixteenths(15);
        for (int i = 0; i < 15; ++i)
            sixteenths[std::size_t(i)] = i + 1;
        std::shuffle(sixteenths.begin(), sixteenths.end(), random);
        sixteenths.resize(std::size_t(distinct));
        std::sort(sixteenths.begin(), sixteenths.end());
        // knots repeats each value by its multiplicity, breaks holds each value once. The breaks
        // are the borders of the Bezier segments, whatever the multiplicities are.
        std::vector<double> knots(4, 0.0), breaks { 0 };
        for (const int s : sixteenths) {
            // Three is the highest multiplicity at which a cubic is still continuous; with four
            // the curve could jump and a chain with shared end points could not follow it.
            const int multiplicity = std::uniform_int_distribution<int>(1, 3)(random);
            knots.insert(knots.end(), std::size_t(multiplicity), s / 16.0);
            breaks.push_back(s / 16.0);
        }
        knots.insert(knots.end(), 4, 1.0);
        breaks.push_back(1);
        // A cubic has four control points fewer than knots: two single interior knots make 4 + 2 +
        // 4 = 10 knots and 6 points.
        std::vector<TFPoint> controls(knots.size() - 4);
        std::uniform_real_distribution<double> coordinate(-10, 10);
        for (TFPoint &p : controls)
            p = { coordinate(random), coordinate(random), 0 };

        TZok_BSpline3 converter;
        const TCadEntity e = spline(knots, controls);
        ASSERT_TRUE(converter.TsgDXFSpline2Bezier(&e));
        const std::vector<TFPoint> &chain = converter.m_listSplineControlPoints;
        // One segment per gap between breaks, three new points each, plus the start point. Three
        // distinct interior knots give 3 * 4 + 1 = 13 points, independent of the multiplicities.
        ASSERT_EQ(chain.size(), std::size_t(3 * (distinct + 1) + 1)) << "round " << round;
        EXPECT_EQ(converter.m_iCountNodes, int(chain.size()));
        for (int i = 0; i < 200; ++i) {
            // Dividing by 199 lets the 200 samples include both ends. 199 is prime, so no sample
            // in between falls on a sixteenth and the choice of side at a joint does not matter.
            const double t = i / 199.0;
            std::size_t s = 0;
            while (s + 2 < breaks.size() && t > breaks[s + 1])
                ++s;
            // Maps t into the segment's own range: with breaks 0, 0.25, 1 and t = 0.4 the segment
            // is 1 and u = 0.15 / 0.75 = 0.2.
            const double u = (t - breaks[s]) / (breaks[s + 1] - breaks[s]);
            const TFPoint expected = deBoor(knots, controls, t), got = bezier(chain, 3 * s, u);
            ASSERT_NEAR(got.X, expected.X, 1e-9) << "round " << round << " t " << t;
            ASSERT_NEAR(got.Y, expected.Y, 1e-9) << "round " << round << " t " << t;
        }
    }
}

TEST(ZokBSpline3, KnotInsertionCases)
{
    // Without interior knots a clamped cubic already is one Bezier segment, so the control points
    // must come through unchanged, which is why they are compared exactly.
    const std::vector<TFPoint> four { { 0, 0, 0 }, { 1, 2, 0 }, { 3, 2, 0 }, { 4, 0, 0 } };
    TZok_BSpline3 plain;
    const TCadEntity single = spline({ 0, 0, 0, 0, 1, 1, 1, 1 }, four);
    plain.TsgDXFSpline2Bezier(&single);
    ASSERT_EQ(plain.m_listSplineControlPoints.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(plain.m_listSplineControlPoints[i].X, four[i].X);
        EXPECT_EQ(plain.m_listSplineControlPoints[i].Y, four[i].Y);
    }

    const std::vector<TFPoint> five { { 0, 0, 0 }, { 1, 3, 0 }, { 2, -1, 0 }, { 4, 3, 0 },
        { 5, 0, 0 } };
    const std::vector<double> knots { 0, 0, 0, 0, 0.5, 1, 1, 1, 1 };
    TZok_BSpline3 half;
    const TCadEntity middle = spline(knots, five);
    half.TsgDXFSpline2Bezier(&middle);
    ASSERT_EQ(half.m_listSplineControlPoints.size(), 7u);
    // The single knot 0.5 is raised to multiplicity three by two insertions. Each insertion adds
    // one control point, so five points become the seven of a two-segment chain.
    EXPECT_EQ(half.m_listKnots, std::vector<float>({ 0, 0, 0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1, 1 }));
    // At a knot of multiplicity three the curve passes through a control point. Here that is the
    // joint at index 3, which de Boor's rule puts at (2.25, 1).
    const TFPoint onCurve = deBoor(knots, five, 0.5);
    EXPECT_NEAR(half.m_listSplineControlPoints[3].X, onCurve.X, 1e-12);
    EXPECT_NEAR(half.m_listSplineControlPoints[3].Y, onCurve.Y, 1e-12);

    // A single knot needs two insertions, a double one one, a triple one none.
    TZok_BSpline3 scan;
    for (const float k :
        { 0.f, 0.f, 0.f, 0.f, 0.25f, 0.5f, 0.5f, 0.75f, 0.75f, 0.75f, 1.f, 1.f, 1.f, 1.f })
        scan.HandleKnotVector(3, 0, k);
    scan.CalcMulti();
    ASSERT_EQ(scan.m_arrRecMulti.size(), 3u);
    // The second value is the number of insertions still missing, 3 minus the knot's multiplicity,
    // and not the multiplicity itself. The end knots 0 and 1 get no record.
    const TRecMulti expected[] = { { 0.25f, 2 }, { 0.5f, 1 }, { 0.75f, 0 } };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(scan.m_arrRecMulti[i].sKnotValue, expected[i].sKnotValue) << i;
        EXPECT_EQ(scan.m_arrRecMulti[i].iMultipl, expected[i].iMultipl) << i;
    }
}

TEST(ZokBSpline3, BezierChainBackToASpline)
{
    struct Case
    {
        int points;
        std::vector<double> knots;
    };
    // Each complete segment adds one whole-number step to the knots: 7 points are two segments
    // with 4 + 3 + 4 = 11 knots. Five points complete only one segment, so the knots are those of
    // four points, although all five points are handed over. Three points make no segment and
    // leave everything empty.
    const Case cases[] = {
        { 7, { 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2 } },
        { 5, { 0, 0, 0, 0, 1, 1, 1, 1 } },
        { 10, { 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3 } },
        { 3, {} },
    };
    TZok_BSpline3 converter;
    for (const Case &c : cases) {
        // The converter is shared by the cases, so the points and knots of the case before have to
        // go first; otherwise the new points would add to them.
        converter.ClearArrays();
        converter.ClearLists();
        for (int i = 0; i < c.points; ++i)
            converter.HandleBezierPoints(3, i, { double(i), double(2 * i), 0 });
        TCadEdge edge;
        // The call reports true for three points as well; that nothing was made shows only in the
        // empty lists.
        EXPECT_TRUE(converter.Bezier2Tsg2DSpline(edge));
        EXPECT_EQ(edge.Knots, c.knots) << c.points << " points";
        if (c.knots.empty()) {
            EXPECT_TRUE(edge.Controls.empty());
            EXPECT_TRUE(converter.m_listKnots.empty());
            EXPECT_TRUE(converter.m_listSplineControlPoints.empty());
            continue;
        }
        ASSERT_EQ(edge.Controls.size(), std::size_t(c.points));
        for (int i = 0; i < c.points; ++i) {
            EXPECT_EQ(edge.Controls[std::size_t(i)].X, i);
            EXPECT_EQ(edge.Controls[std::size_t(i)].Y, -2 * i) << "Y negated";
        }
    }
}

QStringList splineEntity(const std::vector<double> &knots, const QList<QPointF> &controls,
    const QList<QPointF> &fit = {})
{
    // The counts in groups 72 and 73 are taken from the lists, so they match the values that
    // follow even for the malformed cases. The handle 7A is hexadecimal and returns as 122 in
    // shape names.
    QStringList l { "0", "SPLINE", "5", "7A", "70", "8", "71", "3", "72",
        QString::number(knots.size()), "73", QString::number(controls.size()) };
    // Seventeen significant digits bring a double through text and back without loss.
    for (const double k : knots)
        l << "40" << QString::number(k, 'g', 17);
    for (const QPointF &p : controls)
        l << "10" << QString::number(p.x()) << "20" << QString::number(p.y()) << "30"
          << "0";
    for (const QPointF &p : fit)
        l << "11" << QString::number(p.x()) << "21" << QString::number(p.y()) << "31"
          << "0";
    return l;
}

// Splines into the plan: the Bezier chain, the raw control points without knots, a polyline
// through fit points; the flags choose the polyline or the checked conversion.
TEST_F(CadImport, SplinesIntoThePlan)
{
    const QList<QPointF> five { { 0, 0 }, { 1, 3 }, { 2, -1 }, { 4, 3 }, { 5, 0 } };
    const std::vector<double> knots { 0, 0, 0, 0, 0.5, 1, 1, 1, 1 };
    struct Case
    {
        const char *what;
        int flags;
        QStringList entity;
        int type; // the shape's type code, -1 for none
        QString name;
        int points; // -1: not checked
    };
    // Five points need nine knots. Under flags 6 the entity with only eight is dropped without an
    // exception, and flag 2 without 4 makes no shape even from a spline that fits. Without knots
    // the five control points are taken over as they are, while the proper conversion yields
    // seven.
    const Case cases[] = {
        { "chain", 0, splineEntity(knots, five), soBezier, "Bezier SPLINE", 7 },
        { "no knots", 0, splineEntity({}, five), soBezier, "Bezier SPLINE", 5 },
        { "fit points only", 0, splineEntity({}, {}, { { 0, 0 }, { 2, 1 }, { 4, 0 } }), soPolyLine,
            "Bezier SPLINE", 3 },
        { "flag 1", 1, splineEntity(knots, five), soPolyLine, "Linie(Spl) SPLINE ( 122 ) ", -1 },
        { "flags 2 and 4", 6, splineEntity(knots, five), soBezier, "Spline2Bezier SPLINE", 7 },
        { "flag 2, counts differ", 6, splineEntity({ 0, 0, 0, 0, 1, 1, 1, 1 }, five), -1, {}, 0 },
        { "flag 2 alone", 2, splineEntity(knots, five), -1, {}, 0 },
    };
    for (const Case &c : cases) {
        cad.Clear();
        TRecCadFileCmd r
            = readRecord(write(QStringLiteral("s.dxf"), dxfDrawing(6, {}, {}, c.entity)));
        r.iFlag1 = c.flags;
        run(r);
        if (c.type < 0) {
            EXPECT_TRUE(cad.Shapes.isEmpty()) << c.what;
            continue;
        }
        ASSERT_EQ(cad.Shapes.size(), 1) << c.what;
        const TBaseShape *s = cad.Shapes[0];
        EXPECT_EQ(cad.GetShapeType(s), c.type) << c.what;
        EXPECT_EQ(s->FName, c.name) << c.what;
        if (c.points >= 0) {
            EXPECT_EQ(s->Points.size(), c.points) << c.what;
        } else {
            // The number of points is up to the kit's subdivision, so the test only asks for more
            // than the seven of the Bezier chain.
            EXPECT_GT(s->Points.size(), 7) << c.what << ": the kit's polyline";
        }
    }
}

// Knot vectors that do not fit their control points end the walk with the kit's format
// error; the shapes read before stay.
TEST_F(CadImport, MalformedKnotVectorsRaise)
{
    const QList<QPointF> five { { 0, 0 }, { 1, 3 }, { 2, -1 }, { 4, 3 }, { 5, 0 } };
    struct Case
    {
        const char *what;
        QStringList entity;
    };
    // In "falling" the count fits, ten knots for six points, and only the order 0.7, 0.3 is wrong;
    // "unclamped start" also has the right nine. The others miss the count: eleven knots for five
    // points, nine for none, and fourteen for two.
    const Case cases[] = {
        { "falling",
            splineEntity(
                { 0, 0, 0, 0, 0.7, 0.3, 1, 1, 1, 1 }, five + QList<QPointF> { { 6, 1 } }) },
        { "too long", splineEntity({ 0, 0, 0, 0, 0.2, 0.4, 0.6, 1, 1, 1, 1 }, five) },
        { "unclamped start", splineEntity({ 0, 0.5, 0.5, 0.5, 0.25, 1, 1, 1, 1 }, five) },
        { "no control points", splineEntity({ 0, 0, 0, 0, 0.5, 1, 1, 1, 1 }, {}) },
        { "knots far beyond the points",
            splineEntity(
                { 0, 0, 0, 0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 1, 1, 1, 1 }, { { 0, 0 }, { 1, 1 } }) },
    };
    for (const Case &c : cases) {
        cad.Clear();
        // The bad spline stands between two lines, so the test can tell what was read before the
        // error from what would have come after it.
        const QString file = write(QStringLiteral("bad.dxf"),
            dxfDrawing(6, {}, {}, line(0, 0, 1, 0) + c.entity + line(0, 1, 1, 1)));
        TRecCadFileCmd r = readRecord(file);
        r.recDxfImpExpOpt.bMakeGroup = true;
        TZok_CadFile exchange(&cad);
        r.zokCadRef = &cad;
        EXPECT_THROW(exchange.DoCadFileCmd(r), platform::cadkit::ECadFormatError) << c.what;
        // With bMakeGroup the line lands in a group, and that group must remain in the plan
        // although the exception ended the read early.
        ASSERT_EQ(cad.Shapes.size(), 1) << c.what << ": the group of the line before";
    }
}

} // namespace
