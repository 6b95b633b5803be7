// The corner tools' geometry on a wall set: extruding a corner to two walls at right angles
// and rounding it into an arc of walls, as point lists of the chain, with their feedback on a
// recording canvas.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/Door.h"
#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

using Chain = QList<QPointF>;

// The chain's corners: every wall's start and the last wall's end.
Chain chainOf(const TWallSet &ASet)
{
    Chain c;
    for (const TWall *w : ASet.Walls)
        c << QPointF(w->Points[0].X, w->Points[0].Y);
    if (!ASet.Walls.isEmpty())
        c << QPointF(ASet.Walls.last()->Points[1].X, ASet.Walls.last()->Points[1].Y);
    return c;
}

std::string text(const Chain &c)
{
    std::string s;
    for (const QPointF &p : c)
        s += "(" + std::to_string(p.x()) + ", " + std::to_string(p.y()) + ") ";
    return s;
}

void expectChain(const TWallSet &ASet, const Chain &AExpected)
{
    const Chain got = chainOf(ASet);
    ASSERT_EQ(got.size(), AExpected.size()) << text(got);
    for (qsizetype i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x(), AExpected[i].x(), 1e-5) << "corner " << i << ": " << text(got);
        EXPECT_NEAR(got[i].y(), AExpected[i].y(), 1e-5) << "corner " << i << ": " << text(got);
    }
    // Every wall starts where the one before it ends.
    for (qsizetype i = 1; i < ASet.Walls.size(); ++i)
        EXPECT_EQ(ASet.Walls[i]->Points[0].X, ASet.Walls[i - 1]->Points[1].X) << i;
}

QStringList labels(const platform::canvas::TRecordingCanvas &ACanvas)
{
    QStringList l;
    for (const auto &call : ACanvas.CallsNamed(QStringLiteral("TextOut")))
        l << call.Text;
    return l;
}

struct WallCorners : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    platform::canvas::TRecordingCanvas canvas { 800, 600 };

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.SetClientSize(800, 600);
        cad.SetDocumentModified(false);
    }
    // A working copy of a plan set, as the corner tools' move makes it.
    std::unique_ptr<TWallSet> workingCopy(const QList<TMyPoint> &ACorners)
    {
        TWallSet *source = AddWallSet(cad, ACorners);
        std::unique_ptr<TWallSet> copy(NewShapeObject<TWallSet>(&cad));
        copy->Assign(source);
        return copy;
    }
};

const QList<TMyPoint> rightCorner = { MyPoint(-4, 0), MyPoint(0, 0), MyPoint(0, 4) };

TEST_F(WallCorners, ExtrudedCornerBecomesTwoWallsAtRightAngles)
{
    struct
    {
        const char *Name;
        TMyPoint Mouse;
        Chain Expected;
    } rows[] = {
        { "inside the corner", MyPoint(-1, 1),
            { { -4, 0 }, { -1, 0 }, { -1, 1 }, { 0, 1 }, { 0, 4 } } },
        { "outside the corner", MyPoint(1, -1),
            { { -4, 0 }, { 1, 0 }, { 1, -1 }, { 0, -1 }, { 0, 4 } } },
        { "on one wall's line", MyPoint(-2, 0),
            { { -4, 0 }, { -2, 0 }, { -2, 0 }, { 0, 0 }, { 0, 4 } } },
        // Both feet are the corner: nothing changes.
        { "on the corner", MyPoint(0, 0), { { -4, 0 }, { 0, 0 }, { 0, 4 } } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        auto set = workingCopy(rightCorner);
        const QStringList guids = { set->Walls[0]->FGUID, set->Walls[1]->FGUID };
        canvas.ClearCalls();
        cad.ExtrudeWallCorner(canvas, set.get(), 0, 1, row.Mouse);
        expectChain(*set, row.Expected);
        // The first pieces keep their walls' GUIDs.
        EXPECT_EQ(set->Walls[0]->FGUID, guids[0]);
        EXPECT_GE(set->GetIndexOfWall(guids[1]), 0);
    }
}

TEST_F(WallCorners, ExtrusionDimensionsBothNewWallsAndMarksThePlanModified)
{
    cad.Accuracy = 2;
    auto set = workingCopy(rightCorner);
    cad.SetDocumentModified(false);
    cad.ExtrudeWallCorner(canvas, set.get(), 0, 1, MyPoint(-1, 1.5f));
    EXPECT_EQ(labels(canvas), (QStringList { QStringLiteral("1,5 m"), QStringLiteral("1 m") }));
    EXPECT_TRUE(set->Selected());
    EXPECT_TRUE(cad.DocumentModified());

    // Nothing to do leaves the plan's flag alone and draws nothing.
    auto untouched = workingCopy(rightCorner);
    cad.SetDocumentModified(false);
    canvas.ClearCalls();
    cad.ExtrudeWallCorner(canvas, untouched.get(), 0, 1, MyPoint(0, 0));
    EXPECT_TRUE(canvas.Calls().isEmpty());
    EXPECT_FALSE(cad.DocumentModified());
}

// The closed set's last corner lies between its last wall and wall 0.
TEST_F(WallCorners, ClosedSetsLastCornerIsExtrudedAndRoundedLikeAnyOther)
{
    const QList<TMyPoint> square
        = { MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 4), MyPoint(0, 4), MyPoint(0, 0) };
    auto set = workingCopy(square);
    ASSERT_TRUE(set->IsClosed());
    cad.ExtrudeWallCorner(canvas, set.get(), 3, 0, MyPoint(1, 1));
    expectChain(*set,
        { { 1, 1 }, { 1, 0 }, { 4, 0 }, { 4, 4 }, { 0, 4 }, { 0, 1 }, { 1, 1 } });
    EXPECT_TRUE(set->IsClosed());

    auto rounded = workingCopy(square);
    cad.RoundWallCorner(canvas, rounded.get(), 3, 0, MyPoint(1, 1), 8);
    ASSERT_EQ(rounded->Walls.size(), 12);
    EXPECT_TRUE(rounded->IsClosed());
    // The arc runs from (0, 1) to (1, 0) about (1, 1) at the chain's start.
    for (int k = 0; k <= 8; ++k) {
        const TMyPoint p = k < 8 ? rounded->Walls[k]->Points[0] : rounded->Walls[7]->Points[1];
        EXPECT_NEAR(std::hypot(p.X - 1.0, p.Y - 1.0), 1.0, 1e-5) << k;
    }
    EXPECT_NEAR(rounded->Walls[0]->Points[0].X, 0, 1e-5);
    EXPECT_NEAR(rounded->Walls[0]->Points[0].Y, 1, 1e-5);
    EXPECT_NEAR(rounded->Walls[7]->Points[1].X, 1, 1e-5);
    EXPECT_NEAR(rounded->Walls[7]->Points[1].Y, 0, 1e-5);
    EXPECT_NEAR(rounded->Walls[11]->Points[0].X, 0, 1e-5);
    EXPECT_NEAR(rounded->Walls[11]->Points[0].Y, 4, 1e-5);
}

TEST_F(WallCorners, RoundedCornerIsAnArcOfWallsTouchingBothWalls)
{
    struct
    {
        const char *Name;
        TMyPoint Mouse;
        double Radius;
    } rows[] = {
        { "mouse inside", MyPoint(-1, 1), 1 },
        // The farther foot decides.
        { "farther foot", MyPoint(-0.5f, 2), 2 },
        { "mouse outside", MyPoint(1.5f, -0.5f), 1.5 },
        // The shorter wall (4 m) holds the radius.
        { "beyond the shorter wall", MyPoint(-9, 9), 4 },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        auto set = workingCopy(rightCorner);
        const QString g1 = set->Walls[0]->FGUID, g2 = set->Walls[1]->FGUID;
        canvas.ClearCalls();
        cad.RoundWallCorner(canvas, set.get(), 0, 1, row.Mouse, 8);
        ASSERT_EQ(set->Walls.size(), 10);
        const double r = row.Radius;
        const Chain c = chainOf(*set);
        EXPECT_NEAR(c[0].x(), -4, 1e-5);
        EXPECT_NEAR(c[1].x(), -r, 1e-5);
        EXPECT_NEAR(c[1].y(), 0, 1e-5);
        EXPECT_NEAR(c[9].x(), 0, 1e-5);
        EXPECT_NEAR(c[9].y(), r, 1e-5);
        EXPECT_NEAR(c[10].y(), 4, 1e-5);
        // Nine arc points, evenly spaced on the circle of radius r about (-r, r).
        for (int k = 1; k <= 9; ++k) {
            EXPECT_NEAR(std::hypot(c[k].x() + r, c[k].y() - r), r, 1e-5) << k;
            const double angle = std::atan2(c[k].y() - r, c[k].x() + r) * 180 / M_PI;
            EXPECT_NEAR(angle, -90 + (k - 1) * 90.0 / 8, 1e-3) << k;
        }
        // The walls the arc joins keep their GUIDs and their ends meet the arc.
        EXPECT_EQ(set->Walls.first()->FGUID, g1);
        EXPECT_EQ(set->Walls.last()->FGUID, g2);
        const QString label = QString::number(r).replace(QLatin1Char('.'), QLatin1Char(','))
            + QStringLiteral(" m");
        EXPECT_EQ(labels(canvas), (QStringList { label, label }));
    }
}

// The rounding's table, worked through: mouse at (-1, 1) gives the 8 walls of the circle of
// radius 1 about (-1, 1) from (-1, 0) to (0, 1).
TEST_F(WallCorners, RoundingAtMinusOneOneGivesTheQuarterCircle)
{
    auto set = workingCopy(rightCorner);
    cad.RoundWallCorner(canvas, set.get(), 0, 1, MyPoint(-1, 1), 8);
    Chain expected = { { -4, 0 } };
    for (int k = 0; k <= 8; ++k) {
        const double a = (-90 + k * 11.25) * M_PI / 180;
        expected << QPointF(-1 + std::cos(a), 1 + std::sin(a));
    }
    expected << QPointF(0, 4);
    expectChain(*set, expected);
}

TEST_F(WallCorners, DegenerateRoundingsLeaveTheCopyAsItWas)
{
    struct
    {
        const char *Name;
        QList<TMyPoint> Corners;
        TMyPoint Mouse;
    } rows[] = {
        { "mouse on the corner", rightCorner, MyPoint(0, 0) },
        { "first wall of no length", { MyPoint(0, 0), MyPoint(0, 0), MyPoint(0, 4) },
            MyPoint(-1, 1) },
        { "second wall of no length", { MyPoint(-4, 0), MyPoint(0, 0), MyPoint(0, 0) },
            MyPoint(-1, 1) },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        auto set = workingCopy(row.Corners);
        const Chain before = chainOf(*set);
        canvas.ClearCalls();
        cad.SetDocumentModified(false);
        cad.RoundWallCorner(canvas, set.get(), 0, 1, row.Mouse, 8);
        EXPECT_EQ(chainOf(*set), before);
        EXPECT_TRUE(canvas.Calls().isEmpty());
        EXPECT_FALSE(cad.DocumentModified());
    }
    // Walls in one line: the perpendiculars never meet, so there is no arc.
    auto straight = workingCopy({ MyPoint(-4, 0), MyPoint(0, 0), MyPoint(4, 0) });
    cad.RoundWallCorner(canvas, straight.get(), 0, 1, MyPoint(-1, 1), 8);
    EXPECT_EQ(straight->Walls.size(), 2);
}

// The tools' previews run on every mouse move: a door that the split moves to the second
// piece must not leave a step in the plan's undo list each time.
TEST_F(WallCorners, PreviewOnAWallWithADoorRecordsNoUndoStep)
{
    TWallSet *source = AddWallSet(cad, rightCorner);
    std::unique_ptr<TDoor> door(dynamic_cast<TDoor *>(cad.NewShape(soDoor)));
    door->FLaenge = 1;
    door->FDistToPivot = 3.2;
    source->Walls[0]->AddShapeOnWall(door.get());
    const int steps = cad.UndoRedoStack().UndoCount();
    for (int k = 0; k < 3; ++k) {
        std::unique_ptr<TWallSet> copy(NewShapeObject<TWallSet>(&cad));
        copy->Assign(source);
        cad.ExtrudeWallCorner(canvas, copy.get(), 0, 1, MyPoint(-1, 1));
        ASSERT_EQ(copy->Walls.size(), 4);
        // The door moved with the split onto the piece from (-1, 0) to the corner.
        EXPECT_TRUE(copy->Walls[0]->ShapesOnWall.isEmpty());
        ASSERT_EQ(copy->Walls[1]->ShapesOnWall.size(), 1);
        EXPECT_NEAR(copy->Walls[1]->ShapesOnWall[0]->FDistToPivot, 0.2, 1e-5);
    }
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), steps);
}

} // namespace
