// Stair geometry: the step lines, outlines and help points without cut (view pixels) and the
// list of lines with a cut (plan metres), with the cut's break lines and banisters.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/Stair.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

// A new fixture is built for each test. Both helpers that calculate, lines() and pixels(), also
// rewrite FStufenAnzahl and HelpPoints on the stair they are given, so a test reads those two
// fields after the call whose result it checks.
struct StairGeometry : ::testing::Test
{
    ConverterFixture f;
    // Bound through f, so it has to be declared after f: members are initialised in the order of
    // their declaration.
    TZokCad &cad = *f.cad;
    void SetUp() override { cad.SetRatio(100); }

    // The factory returns the base type, so ownership passes from the base pointer to one of the
    // derived type. Fields not set by a test keep the values of a new stair, among them a width of
    // 1 m and a tread of 0.3 m, on which most numbers below rest.
    std::unique_ptr<TStair> stair(const TArrMyPoint &points)
    {
        std::unique_ptr<TBaseShape> s(cad.NewShape(soStair));
        auto *st = dynamic_cast<TStair *>(s.release());
        for (const TMyPoint &p : points)
            st->AddPoint(p);
        return std::unique_ptr<TStair>(st);
    }
    // Takes the stair by non-const reference because the calculation stores its step count and
    // help points in it.
    TArrStairLineSegment lines(TStair &s)
    {
        TArrStairLineSegment out;
        s.CalcStairLineSegments(out);
        return out;
    }
    struct PixelGeometry
    {
        TArrMyPoint walk, outer, inner;
        TArrTwoPoint steps;
    };
    PixelGeometry pixels(TStair &s)
    {
        PixelGeometry g;
        // The arguments go by position, and the first three have the same type: swapping two of
        // them would compile and only show as wrong outlines.
        s.CalcStairGeometry(g.walk, g.outer, g.inner, g.steps);
        return g;
    }
    // Compares the whole description. "Stufe" therefore does not count the numbered "Stufe1",
    // "Stufe2" of a list with a cut.
    static int count(const TArrStairLineSegment &list, const QString &description)
    {
        return int(std::count_if(list.begin(), list.end(),
            [&](const TStairLineSegment &s) { return s.Description == description; }));
    }
};

// 3 m along X, so a tread of 0.3 m divides it into exactly ten.
const TArrMyPoint straight3 { MyPoint(0, 0), MyPoint(3, 0) };
// Segments of 1.5 m, 2 m and 1.5 m. At a width of 1 m the outer outline runs along x = 0, y = 2
// and x = 3.
const TArrMyPoint uStair { MyPoint(0.5, 0), MyPoint(0.5, 1.5), MyPoint(2.5, 1.5), MyPoint(2.5, 0) };

TEST_F(StairGeometry, FewerThanTwoDistinctPointsGiveNothing)
{
    // What counts is distinct points, not their number: two or three equal points must behave like
    // an empty list.
    const QList<TArrMyPoint> cases { {}, { MyPoint(1, 1) }, { MyPoint(1, 1), MyPoint(1, 1) },
        { MyPoint(1, 1), MyPoint(1, 1), MyPoint(1, 1) } };
    for (const TArrMyPoint &points : cases) {
        auto s = stair(points);
        // A stale count and a stale help point are planted first, so the checks below prove that
        // the calculation clears them even when it has nothing to draw.
        s->FStufenAnzahl = 7;
        s->AddHelpPoint(1, 1);
        const PixelGeometry g = pixels(*s);
        EXPECT_TRUE(g.steps.isEmpty()) << points.size();
        EXPECT_TRUE(g.outer.isEmpty()) << points.size();
        EXPECT_EQ(s->FStufenAnzahl, 0) << points.size();
        EXPECT_TRUE(s->HelpPoints.isEmpty()) << points.size();
        // Planted again, because the first calculation has already cleared both and the checks of
        // the line list would otherwise pass by themselves.
        s->FStufenAnzahl = 7;
        s->AddHelpPoint(1, 1);
        EXPECT_TRUE(lines(*s).isEmpty()) << points.size();
        EXPECT_EQ(s->FStufenAnzahl, 0) << points.size();
        EXPECT_TRUE(s->HelpPoints.isEmpty()) << points.size();
    }
}

// One line for every multiple of the tread strictly inside plus the end line without cut;
// from 0 on in the line list.
TEST_F(StairGeometry, StraightStairCountsBothWays)
{
    auto s = stair(straight3);
    const PixelGeometry g = pixels(*s);
    // Nine multiples lie strictly inside, 0.3 to 2.7, and the end line at 3 makes ten. The start
    // line is in the list too but not in the count, hence eleven entries.
    EXPECT_EQ(s->FStufenAnzahl, 10);
    ASSERT_EQ(g.steps.size(), 11) << "start line, nine steps, end line";
    const double k = cad.GetPixelFromMeter(1);
    const TMyPoint origin = cad.DrawPointFromLogical(MyPoint(0, 0));
    for (int i = 0; i <= 10; ++i) {
        const TwoPoint &line = g.steps[i];
        // Each line is rounded once from its exact distance. Adding up a rounded tread would drift
        // by a pixel or more along the stair.
        EXPECT_EQ(line.m.X, std::nearbyint(origin.X + 0.3 * i * k)) << i;
        EXPECT_EQ(line.m.X, line.n.X) << i;
        EXPECT_LT(line.m.Y, line.n.Y) << i << ": m on the outer edge, above on the page";
        // PTType carries the number of the segment a line belongs to; the start line carries 0.
        EXPECT_EQ(line.m.PTType, i == 0 ? 0 : 1) << i;
    }
    // Two points for each outline, each half the width of 1 m away from the walking line.
    ASSERT_EQ(s->HelpPoints.size(), 4);
    EXPECT_NEAR(s->HelpPoints[0].Y, -0.5, 1e-6) << "outer outline first";
    EXPECT_NEAR(s->HelpPoints[2].Y, 0.5, 1e-6);

    s->FCutAfterM = 5; // beyond the end: the line list without a cut
    const TArrStairLineSegment list = lines(*s);
    EXPECT_EQ(s->FStufenAnzahl, 10);
    QList<float> steps;
    for (const TStairLineSegment &l : list) {
        // LineMode is true for what lies before the cut and false beyond it, so with no cut in
        // reach no line may be false.
        EXPECT_TRUE(l.LineMode) << l.Description.toStdString();
        if (l.Description == QStringLiteral("Stufe"))
            steps.append(l.PStart.X);
    }
    // Ten again, but not the same ten: here the start at 0 counts and the end at 3 does not,
    // whereas the pixel lines count 0.3 to 3.
    ASSERT_EQ(steps.size(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(steps[i], 0.3 * i, 1e-5) << i;
}

TEST_F(StairGeometry, LandingsOnAUStair)
{
    for (bool podest : { false, true }) {
        auto s = stair(uStair);
        // The same stair is calculated without and with landings, so the differences below come
        // from this flag alone.
        s->FPodest = podest;
        s->FBanisterLeft = true;
        s->FCutAfterM = -1; // the line list, everything before the cut
        const TArrStairLineSegment list = lines(*s);
        QStringList crossings;
        int banisters = 0;
        for (const TStairLineSegment &l : list) {
            EXPECT_TRUE(l.LineMode) << l.Description.toStdString();
            // Matched by its beginning, since the number of the segment follows the name.
            if (l.Description.startsWith(QStringLiteral("Inner_zu_Outer")))
                crossings << l.Description;
            banisters += l.Description == QStringLiteral("Banister");
            // The landing (segment 2) lies between y = 1 and y = 2, x = 1 .. 2.
            if (l.Description == QStringLiteral("Stufe") && podest) {
                // Steps of segments 1 and 3 reach exactly to x = 1 and x = 2, the edges of the
                // landing. The margin of 0.01 keeps those from counting as steps on it.
                EXPECT_FALSE(l.PStart.X > 1.01f && l.PStart.X < 1.99f)
                    << "a step on the landing at " << l.PStart.X << "," << l.PStart.Y;
            }
        }
        if (podest) {
            // Without landings there are three of these cross lines; with them only the one of
            // segment 3 is left.
            EXPECT_EQ(crossings, QStringList { QStringLiteral("Inner_zu_Outer3") });
            EXPECT_EQ(banisters, 2) << "segments 1 and 3";
        } else {
            EXPECT_EQ(crossings.size(), 3) << crossings.join(QLatin1Char(' ')).toStdString();
            EXPECT_EQ(banisters, 3);
        }
        EXPECT_EQ(count(list, QStringLiteral("Arrow1")), 3) << "an arrow at every segment end";

        s->FCutAfterM = 0;
        const PixelGeometry g = pixels(*s);
        // Counts the lines of segment 2, the one that becomes the landing, by the segment number
        // in PTType.
        const int corner = int(std::count_if(
            g.steps.begin(), g.steps.end(), [](const TwoPoint &l) { return l.m.PTType == 2; }));
        if (podest) {
            EXPECT_EQ(corner, 0) << "with landings neither corner lines nor steps on segment 2";
        } else {
            EXPECT_GT(corner, 1) << "steps and the corner line of segment 2";
        }
        EXPECT_EQ(s->FStufenAnzahl, int(g.steps.size()) - 1) << "the start line is not counted";
    }
}

// One line of the list in plan metres, from (x1, y1) to (x2, y2), with the LineMode it must have.
// The rows are compared by index, so their order is part of the expectation.
struct Expected
{
    const char *description;
    float x1, y1, x2, y2;
    bool mode;
};

// A straight stair of 3 m, width 1 m, tread 0.3 m cut at 1.4 m.
TEST_F(StairGeometry, CutAtOnePointFourMetres)
{
    auto s = stair(straight3);
    s->FCutAfterM = 1.4;
    // The arrowhead's sides are 0.15 m long and spread 15 degrees either side of the walking line.
    // From the tip at x = 3 the corners lie at about x = 2.855 and y = 0.039 or -0.039.
    const float hx = 3 - 0.15f * float(std::cos(15 * M_PI / 180));
    const float hy = 0.15f * float(std::sin(15 * M_PI / 180));
    // The break lines cross the walking line at 1.4 - 0.05 = 1.35 and 1.4 + 0.05 = 1.45 and rise
    // at 45 degrees, so a step at x meets them at y = x - 1.35 and y = x - 1.45. For x = 1.2 that
    // is -0.15 and -0.25: two pieces with a gap. For x = 0.9 the second would be -0.55, outside
    // the stair, so one piece remains; for x = 2.1 both are outside and the whole step lies
    // beyond.
    const Expected expected[] = {
        { "initial", 0, -0.5, 0, 0.5, true },
        { "Diag1", 0.85f, -0.5, 1.85f, 0.5, true },
        { "Diag2", 0.95f, -0.5, 1.95f, 0.5, false },
        { "Outer1", 0, -0.5, 0.85f, -0.5, true },
        { "Inner1", 0, 0.5, 1.85f, 0.5, true },
        { "Outer1", 3, -0.5, 0.95f, -0.5, false },
        { "Inner1", 3, 0.5, 1.95f, 0.5, false },
        { "Arrow1", hx, hy, hx, -hy, true },
        { "Arrow2", hx, -hy, 3, 0, true },
        { "Arrow3", 3, 0, hx, hy, true },
        { "Inner_zu_Outer1", 3, 0.5, 3, -0.5, false },
        { "Inner_zu_Outer1", 0, 0.5, 0, -0.5, true },
        { "Inner_zu_SP11", 0, 0, 1.35f, 0, true },
        { "Inner_zu_SP21", 3, 0, 1.45f, 0, false },
        { "Stufe1", 0, 0.5, 0, -0.5, true },
        { "Stufe2", 0.3f, 0.5, 0.3f, -0.5, true },
        { "Stufe3", 0.6f, 0.5, 0.6f, -0.5, true },
        { "Stufe4", 0.9f, 0.5, 0.9f, -0.45f, true },
        { "Stufe5", 1.2f, -0.5, 1.2f, -0.25f, false },
        { "Stufe5", 1.2f, 0.5, 1.2f, -0.15f, true },
        { "Stufe6", 1.5f, -0.5, 1.5f, 0.05f, false },
        { "Stufe6", 1.5f, 0.5, 1.5f, 0.15f, true },
        { "Stufe7", 1.8f, -0.5, 1.8f, 0.35f, false },
        { "Stufe7", 1.8f, 0.5, 1.8f, 0.45f, true },
        { "Stufe8", 2.1f, 0.5, 2.1f, -0.5, false },
        { "Stufe9", 2.4f, 0.5, 2.4f, -0.5, false },
        { "Stufe10", 2.7f, 0.5, 2.7f, -0.5, false },
    };
    const TArrStairLineSegment list = lines(*s);
    const qsizetype n = std::size(expected);
    // Must stop the test on a mismatch, as the loop indexes the list by the rows of the table.
    ASSERT_EQ(list.size(), n);
    for (qsizetype i = 0; i < n; ++i) {
        const Expected &e = expected[i];
        const TStairLineSegment &l = list[i];
        EXPECT_EQ(l.Description, QString::fromLatin1(e.description)) << i;
        EXPECT_NEAR(l.PStart.X, e.x1, 1e-5) << i << " " << e.description;
        EXPECT_NEAR(l.PStart.Y, e.y1, 1e-5) << i << " " << e.description;
        EXPECT_NEAR(l.PEnde.X, e.x2, 1e-5) << i << " " << e.description;
        EXPECT_NEAR(l.PEnde.Y, e.y2, 1e-5) << i << " " << e.description;
        EXPECT_EQ(l.LineMode, e.mode) << i << " " << e.description;
    }
    // A step split by the cut counts once: the list holds thirteen pieces for ten steps.
    EXPECT_EQ(s->FStufenAnzahl, 10);
    // With a cut the help points begin with the walking line; index 2 is on the inner edge and
    // index 5 on the outer one. The calculation without cut begins with the outer outline instead.
    ASSERT_GE(s->HelpPoints.size(), 6);
    EXPECT_EQ(s->HelpPoints[0], (TMySPoint { 0, 0 }));
    EXPECT_EQ(s->HelpPoints[1], (TMySPoint { 3, 0 }));
    EXPECT_EQ(s->HelpPoints[2], (TMySPoint { 0, 0.5 }));
    EXPECT_EQ(s->HelpPoints[5], (TMySPoint { 3, -0.5 }));
}

// Perpendicular break lines where a 45-degree one would run past the start of the outer or
// the end of the inner outline piece: below 0.55 w and above L - 0.55 w.
TEST_F(StairGeometry, BreakLinesTurnPerpendicularNearTheEnds)
{
    struct Case
    {
        double width, cut;
        bool perpendicular;
    };
    // A diagonal through cut - w/20 reaches back another w/2, hence the limit of 0.55 w. For a
    // width of 1 the limits are 0.55 and 2.45, for 0.8 they are 0.44 and 2.56; the cases lie just
    // inside and just outside.
    const Case cases[] = { { 1, 0.5, true }, { 1, 0.6, false }, { 1, 2.4, false }, { 1, 2.5, true },
        { 0.8, 0.43, true }, { 0.8, 0.45, false }, { 0.8, 2.55, false }, { 0.8, 2.57, true } };
    for (const Case &c : cases) {
        auto s = stair(straight3);
        s->FStufenBreite = c.width;
        s->FCutAfterM = c.cut;
        const TArrStairLineSegment list = lines(*s);
        const auto diag = std::find_if(list.begin(), list.end(),
            [](const TStairLineSegment &l) { return l.Description == QStringLiteral("Diag1"); });
        // Stops here if there is no break line, before the end iterator is dereferenced below.
        ASSERT_NE(diag, list.end()) << c.cut;
        const float dx = diag->PEnde.X - diag->PStart.X;
        // At 45 degrees the line advances along the stair by as much as it crosses, the full
        // width.
        EXPECT_NEAR(dx, c.perpendicular ? 0 : c.width, 1e-5)
            << "width " << c.width << " cut " << c.cut;
        EXPECT_NEAR(diag->PStart.Y, -c.width / 2, 1e-5) << "on the outer edge";
        EXPECT_NEAR((diag->PStart.X + diag->PEnde.X) / 2, c.cut - c.width / 20, 1e-5)
            << "crossing the walking line w/20 before the cut";
    }
}

TEST_F(StairGeometry, CutsWithoutBreakLines)
{
    struct Case
    {
        const char *what;
        TArrMyPoint points;
        double cut;
        // A value of -1 means the number is not fixed; then only more than five are asked for.
        int beyond; // lines beyond the cut
        int steps = 10;
    };
    const TArrMyPoint split { MyPoint(0, 0), MyPoint(1, 0), MyPoint(1.05f, 0), MyPoint(3, 0) };
    const Case cases[] = {
        { "cut at the length", straight3, 3, 0 },
        { "beyond the length", straight3, 3.5, 0 },
        { "negative", straight3, -1, 0 },
        { "NaN", straight3, std::nan(""), 0 },
        // The 5 cm segment is drawn uncut; the last segment lies wholly beyond.
        { "in a segment too short", split, 1.02, -1, 4 + 1 + 7 },
    };
    for (const Case &c : cases) {
        auto s = stair(c.points);
        s->FCutAfterM = c.cut;
        const TArrStairLineSegment list = lines(*s);
        // An empty list would also contain no break line and pass the next check.
        ASSERT_FALSE(list.isEmpty()) << c.what;
        EXPECT_EQ(count(list, QStringLiteral("Diag1")), 0) << c.what;
        int beyond = 0;
        for (const TStairLineSegment &l : list) {
            beyond += l.LineMode ? 0 : 1;
            if (!l.LineMode) {
                // Whatever is marked as beyond the cut must start no earlier than the last
                // segment, at x = 1.05.
                EXPECT_GE(std::min(l.PStart.X, l.PEnde.X), 1.05f - 1e-5f)
                    << c.what << ": " << l.Description.toStdString();
            }
        }
        if (c.beyond >= 0)
            EXPECT_EQ(beyond, c.beyond) << c.what;
        else
            EXPECT_GT(beyond, 5) << c.what;
        // Steps restart at each segment. In the split stair 1 m gives 0, 0.3, 0.6 and 0.9, the 5
        // cm piece gives only its start, and 1.95 m gives 0 to 1.8: 4 + 1 + 7 = 12.
        EXPECT_EQ(s->FStufenAnzahl, c.steps) << c.what << ": each segment from its start";
    }
}

// Banisters at the banister width inside their edge; a stair of width 0 has none.
TEST_F(StairGeometry, BanistersOnBothSidesAndWidthZero)
{
    auto s = stair(straight3);
    s->FCutAfterM = 5;
    s->FBanisterLeft = true;
    s->FBanisterRight = true;
    // Half the width less this value is the distance from the walking line: 0.5 - 0.1 = 0.4.
    s->FBanisterWidth = 0.1;
    TArrStairLineSegment list = lines(*s);
    QList<float> ys;
    for (const TStairLineSegment &l : list)
        if (l.Description == QStringLiteral("Banister")) {
            EXPECT_FLOAT_EQ(l.PStart.Y, l.PEnde.Y);
            EXPECT_NEAR(l.PEnde.X - l.PStart.X, 3, 1e-5);
            ys.append(l.PStart.Y);
        }
    ASSERT_EQ(ys.size(), 2);
    EXPECT_NEAR(ys[0], -0.4, 1e-6) << "right: the outer edge first";
    EXPECT_NEAR(ys[1], 0.4, 1e-6) << "left: the inner edge";

    // The cut splits them at the break lines.
    s->FCutAfterM = 1.4;
    list = lines(*s);
    // Two banisters, each in one piece before and one beyond the cut.
    EXPECT_EQ(count(list, QStringLiteral("Banister")), 4);

    // Both banister flags stay set, so only the width can be what suppresses the lines.
    s->FStufenBreite = 0;
    for (double cut : { 0.0, 1.4, 5.0 }) {
        s->FCutAfterM = cut;
        EXPECT_EQ(count(lines(*s), QStringLiteral("Banister")), 0) << cut;
    }
}

// The geometry without cut of a full-turn spiral: its last pixel is its first, the outlines
// close at the start and the steps run all round.
TEST_F(StairGeometry, FullTurnSpiralClosesItsOutlines)
{
    auto s = stair({});
    // Set before the construction, which derives the number of chords from the tread.
    s->FStufenBreite = 0.8;
    s->FStufenAuftritt = 0.25;
    // The end point gives only a direction. Seen from the centre it is the direction of the start,
    // which means a full turn, at the radius 1.5 of the start.
    s->ConstructFromSpiral(MyPoint(5, 5), MyPoint(6.5f, 5), MyPoint(7, 5));
    ASSERT_EQ(s->Points.size(), 38); // Trunc(2 pi 1.5 / 0.25) = 37 chords
    const PixelGeometry g = pixels(*s);
    ASSERT_EQ(g.outer.size(), g.walk.size());
    EXPECT_EQ(g.walk.first(), g.walk.last());
    EXPECT_EQ(g.outer.first(), g.outer.last());
    EXPECT_EQ(g.inner.first(), g.inner.last());
    EXPECT_GE(s->FStufenAnzahl, 36);
    EXPECT_FALSE(s->HelpPoints.isEmpty());
}

// The step loops end whatever the tread: no lines for one that is not finite and positive or
// too small for its segment, and the limit is logged once.
TEST_F(StairGeometry, TreadsThatEndNoLoop)
{
    const double nan = std::nan("");
    struct Case
    {
        const char *what;
        TArrMyPoint points;
        double tread;
        bool logged;
    };
    // Only positive, finite treads can run into the step limit: 3 m at 1e-9 would be 3e9 steps.
    // The first four are refused without a message.
    const Case cases[] = {
        { "tread 0", straight3, 0, false },
        { "negative", straight3, -0.3, false },
        { "NaN", straight3, nan, false },
        { "infinite", straight3, std::numeric_limits<double>::infinity(), false },
        { "1e-9", straight3, 1e-9, true },
        { "1e30 m segment", { MyPoint(0, 0), MyPoint(1e30f, 0) }, 0.3, true },
    };
    for (const Case &c : cases) {
        // Each case has its own converter and log folder, so the messages of one case cannot be
        // counted in another.
        ConverterFixture g;
        QTemporaryDir dir;
        g.cad->LogFile().Initialize(dir.path(), QStringLiteral("plan"));
        std::unique_ptr<TBaseShape> made(g.cad->NewShape(soStair));
        auto &s = dynamic_cast<TStair &>(*made);
        s.Points = c.points;
        s.FStufenAuftritt = c.tread;
        for (double cut : { 0.0, 1.4 }) {
            s.FCutAfterM = cut;
            // Three rounds for each of two cuts, with two calculations in each, make twelve
            // chances to log; a single message is allowed.
            for (int i = 0; i < 3; ++i) {
                TArrMyPoint w, o, in;
                TArrTwoPoint steps;
                s.CalcStairGeometry(w, o, in, steps);
                EXPECT_LE(steps.size(), 2) << c.what << ": start and end lines only";
                TArrStairLineSegment list;
                s.CalcStairLineSegments(list);
                EXPECT_EQ(count(list, QStringLiteral("Stufe")), 0) << c.what;
                // The 1.4 m cut on the same straight stair has fourteen lines besides its steps,
                // so 30 leaves room for them but not for a runaway loop.
                EXPECT_LE(list.size(), 30) << c.what;
            }
        }
        EXPECT_EQ(s.FStufenBreite, 1) << c.what;
        QFile file(g.cad->LogFile().FullFileName());
        // A log that cannot be opened reads as empty and so counts as no message.
        const QString log
            = file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
        EXPECT_EQ(log.count(QStringLiteral("no steps for a tread")), c.logged ? 1 : 0)
            << c.what << ": " << log.toStdString();
    }
}

} // namespace
