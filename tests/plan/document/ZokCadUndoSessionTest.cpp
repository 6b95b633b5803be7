// A scripted editing session: undoing every step gives the plan of the start, redoing every
// step the plan of the end, both compared as plan files (selection aside).
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/Door.h"
#include "plan/shapes/Fence.h"
#include "plan/shapes/PolyAngle.h"
#include "plan/shapes/Tubular.h"
#include "plan/shapes/Window.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

struct UndoSession : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TUndoRedoStack &stack = cad.UndoRedoStack();

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.MaxUndoableActions = 200;
    }
    // The plan's text form, the selection aside. A centred shape's stored centre point is
    // not part of its geometry (it is worked out from the points): moves write it back,
    // turns and scalings do not, so it is stored as the points give it before comparing.
    QString text()
    {
        cad.DeselectAll();
        for (TBaseShape *s : std::as_const(cad.Shapes)) {
            if (auto *set = dynamic_cast<TWallSet *>(s))
                set->RefreshHelpPoints();
            if (s->FCenterPointMode == cpmCentered)
                s->SetCenterPoint(s->GetCenterPoint());
        }
        return describe(cad, false);
    }
};

// The text forms of two plans alike but for numbers within a rounding of single precision
// (turns and scalings reversed in floats do not come back to the last bit).
::testing::AssertionResult samePlan(const QString &AWant, const QString &AHave)
{
    static const QRegularExpression separators(QStringLiteral("[|() ]"));
    const QStringList want = AWant.split(QLatin1Char('\n')), have = AHave.split(QLatin1Char('\n'));
    if (want.size() != have.size())
        return ::testing::AssertionFailure() << "line counts " << want.size() << " and " << have.size();
    for (qsizetype i = 0; i < want.size(); ++i) {
        const QStringList a = want[i].split(separators), b = have[i].split(separators);
        bool same = a.size() == b.size();
        for (qsizetype k = 0; same && k < a.size(); ++k) {
            bool okA = false, okB = false;
            const double x = a[k].toDouble(&okA), y = b[k].toDouble(&okB);
            same = okA && okB ? std::abs(x - y) <= 1e-4 * std::max(1.0, std::abs(x)) : a[k] == b[k];
        }
        if (!same)
            return ::testing::AssertionFailure() << "line " << i << "\n  want " << want[i].toStdString()
                                                 << "\n  have " << have[i].toStdString();
    }
    return ::testing::AssertionSuccess();
}

struct UndoSessionSteps : UndoSession
{
    void select(TBaseShape *s)
    {
        cad.DoPreCalc_VisibilityAndModifiableCheck();
        s->SetSelected(true);
    }
};

TEST_F(UndoSessionSteps, UndoAllGivesTheStartAndRedoAllTheEnd)
{
    // The start: shapes of several kinds, a layer, a wall set with a door.
    TLayer *eg = cad.AddLayer(cad.Layers, QStringLiteral("EG"), QString());
    TBaseShape *a = cad.AddShape(soRectangle, { MyPoint(0, 0), MyPoint(2, 1) });
    TBaseShape *b = cad.AddShape(soPolyLine, { MyPoint(3, 3), MyPoint(5, 4), MyPoint(6, 2) });
    b->FLayer = eg->GUID;
    auto *poly = dynamic_cast<TPolyAngle *>(cad.NewShape(soPolyangle));
    poly->AddPoint(MyPoint(8, 8));
    poly->FRadiusX = poly->FRadiusY = 1;
    poly->Construct();
    cad.AddShape(poly);
    auto *tube = dynamic_cast<TTubular *>(cad.AddShape(soTubular, { MyPoint(0, 6), MyPoint(4, 6) }));
    TWallSet *set = AddWallSet(cad, { MyPoint(10, 0), MyPoint(16, 0), MyPoint(16, 5) });
    auto *door = dynamic_cast<TDoor *>(cad.NewShape(soDoor));
    door->AddPoint(MyPoint(11, 0));
    door->AddPoint(MyPoint(12, 0));
    set->Walls[0]->AddShapeOnWall(door);
    delete door;
    TBaseShape *victim = cad.AddShape(soRectangle, { MyPoint(20, 20), MyPoint(21, 21) });
    TBaseShape *line = cad.AddShape(soPolyLine, { MyPoint(1, 9), MyPoint(2, 9) });
    stack.Clear();
    const QString startText = text();

    // About 30 commands.
    cad.MoveShape(a, 1, 0.5);
    cad.MoveShape(b, -2, 1);
    cad.RotateShape(a, MyPoint(1, 1), 30);
    cad.RotateShape(poly, MyPoint(8, 8), -15);
    cad.ScaleShape(b, MyPoint(3, 3), 2, 0.5);
    cad.MirrorShape(a, MyPoint(0, 0), true, false);
    cad.MirrorShape(poly, MyPoint(8, 8), false, true);
    cad.SetVertexPos(b, 1, 7, 7);
    cad.SetWidthShape(a, a->GetTopLeftWithoutPenOffset(), 4, true);
    cad.SetHeightShape(tube, tube->GetTopLeftWithoutPenOffset(), 1, false);
    cad.SetPolyAngleSides(poly, 6);
    cad.SetDickeShape(tube, 0.6);
    cad.SetDickeShape(set, 0.3);
    cad.SetLaengeShape(line, 3);
    TLayer *og = cad.AddLayer(cad.Layers, QStringLiteral("OG"), QString());
    og->LineWidth = 0.25;
    cad.DeleteLayer(og);
    TLayer *dg = cad.AddLayer(cad.Layers, QStringLiteral("DG"), QString());
    auto *window = dynamic_cast<TWindow *>(cad.NewShape(soWindow));
    window->AddPoint(MyPoint(16, 1));
    window->AddPoint(MyPoint(16, 2));
    set->Walls[1]->AddShapeOnWall(window);
    delete window;
    set->Walls[0]->MoveShapeOnWall(0, 1.5, 0.2);
    set->Walls[0]->SortObjectsOnWall();
    cad.MoveShape(set, 0.5, 0.5);
    select(victim);
    cad.DeleteSelectedShapes();
    select(set->Walls[1]->ShapesOnWall[0]);
    cad.DeleteSelectedShapes();
    cad.ScaleShape(a, MyPoint(0, 0), 0.5, 0.5);
    cad.MoveShape(poly, 3, -1);
    cad.RotateShape(b, MyPoint(0, 0), 90);
    cad.SetVertexPos(a, 0, -1, -1);
    cad.DeleteLayer(dg);
    cad.ScaleIntoNewPageDimension(420, 297, 594, 420, true);
    const int steps = stack.UndoCount();
    ASSERT_GE(steps, 28);
    const QString endText = text();
    ASSERT_NE(endText, startText);

    for (int i = 0; i < steps; ++i)
        cad.UndoLastAction();
    EXPECT_EQ(stack.UndoCount(), 0);
    EXPECT_EQ(stack.RedoCount(), steps);
    EXPECT_TRUE(samePlan(startText, text()));

    for (int i = 0; i < steps; ++i)
        cad.ReDoLastAction();
    EXPECT_EQ(stack.RedoCount(), 0);
    EXPECT_EQ(stack.UndoCount(), steps);
    EXPECT_TRUE(samePlan(endText, text()));
}

// A session of wall sets, a fence and plain shapes whose every number reverses exactly (moves
// by halves and quarters, scalings by 2 and 1/2, mirrors, thickness changes, wall objects,
// a wall cut, layers): undo all gives the start and redo all the end, byte for byte as plan
// files.
TEST_F(UndoSessionSteps, ExactSessionGivesTheSamePlanFiles)
{
    TLayer *eg = cad.AddLayer(cad.Layers, QStringLiteral("EG"), QString());
    TBaseShape *a = cad.AddShape(soRectangle, { MyPoint(0, 0), MyPoint(2, 1) });
    TBaseShape *b = cad.AddShape(soPolyLine, { MyPoint(3, 3), MyPoint(5, 4), MyPoint(6, 2) });
    b->FLayer = eg->GUID;
    TBaseShape *fence = cad.AddShape(soFence, { MyPoint(0, 10), MyPoint(8, 10), MyPoint(8, 14) });
    ASSERT_NE(dynamic_cast<TFence *>(fence), nullptr);
    TWallSet *set = AddWallSet(cad, { MyPoint(10, 0), MyPoint(16, 0), MyPoint(16, 5), MyPoint(12, 5) });
    TWallSet *other = AddWallSet(cad, { MyPoint(20, 0), MyPoint(20, 6) });
    auto *door = dynamic_cast<TDoor *>(cad.NewShape(soDoor));
    door->AddPoint(MyPoint(11, 0));
    door->AddPoint(MyPoint(12, 0));
    set->Walls[0]->AddShapeOnWall(door);
    delete door;
    TBaseShape *victim = cad.AddShape(soRectangle, { MyPoint(20, 20), MyPoint(21, 21) });
    // Stored centres as the points give them, and wall outlines current, before the start.
    auto settle = [&] {
        for (TBaseShape *s : std::as_const(cad.Shapes)) {
            if (auto *w = dynamic_cast<TWallSet *>(s))
                w->RefreshHelpPoints();
            if (s->FCenterPointMode == cpmCentered)
                s->SetCenterPoint(s->GetCenterPoint());
        }
    };
    auto bytes = [&] {
        cad.DeselectAll();
        settle();
        return planFileBytes(cad);
    };
    stack.Clear();
    const QByteArray start = bytes();
    const QString startText = describe(cad, false);

    cad.MoveShape(a, 0.5, -0.25);
    cad.MoveShape(set, 1, 0.5);
    cad.MoveShape(fence, -2, 1);
    cad.ScaleShape(a, MyPoint(0, 0), 2, 2);
    cad.ScaleShape(b, MyPoint(4, 4), 0.5, 2);
    cad.ScaleShape(fence, MyPoint(0, 10), 2, 0.5);
    cad.MirrorShape(a, MyPoint(1, 1), true, false);
    cad.MirrorShape(fence, MyPoint(0, 0), false, true);
    cad.MirrorShape(other, MyPoint(20, 0), false, true);
    cad.SetVertexPos(b, 1, 7, 7);
    cad.SetDickeShape(set, 0.5);
    cad.SetDickeShape(other, 0.125);
    cad.MoveShape(other, 0.25, 0.25);
    auto *window = dynamic_cast<TWindow *>(cad.NewShape(soWindow));
    window->AddPoint(MyPoint(17, 1));
    window->AddPoint(MyPoint(17, 2));
    set->Walls[1]->AddShapeOnWall(window);
    delete window;
    set->Walls[0]->MoveShapeOnWall(0, 1.5, 0.25);
    set->Walls[0]->SortObjectsOnWall();
    TLayer *og = cad.AddLayer(cad.Layers, QStringLiteral("OG"), QString());
    og->LineWidth = 0.25;
    cad.DeleteLayer(og);
    select(victim);
    cad.DeleteSelectedShapes();
    select(set->Walls[1]->ShapesOnWall[0]);
    cad.DeleteSelectedShapes();
    // The set's last wall cut off.
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    set->Walls.last()->SetSelected(true);
    cad.DeleteSelectedShapes();
    cad.MoveShape(b, -0.5, 0.5);
    cad.ScaleShape(set, MyPoint(10, 0), 2, 2);
    cad.SetDickeShape(set, 0.25);
    const int steps = stack.UndoCount();
    ASSERT_GE(steps, 22);
    const QByteArray end = bytes();
    const QString endText = describe(cad, false);
    ASSERT_NE(end, start);

    for (int i = 0; i < steps; ++i)
        cad.UndoLastAction();
    EXPECT_EQ(stack.UndoCount(), 0);
    EXPECT_TRUE(bytes() == start) << "undo all";
    EXPECT_EQ(describe(cad, false), startText);
    for (int i = 0; i < steps; ++i)
        cad.ReDoLastAction();
    EXPECT_EQ(stack.RedoCount(), 0);
    EXPECT_TRUE(bytes() == end) << "redo all";
    EXPECT_EQ(describe(cad, false), endText);
}

} // namespace
