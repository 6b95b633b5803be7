// Moving and turning a shape by numbers, with the undo steps that the history replays.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/PolyAngle.h"

#include <gtest/gtest.h>

using namespace plan;
using namespace plantest;

namespace {

// Starts each test with one five-sided polygon, an empty history and an unmodified document, so
// the steps and flags a test sees come from its own calls.
struct Transform : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    // Not owned by the fixture: AddShape hands the polygon to the document.
    TPolyAngle *polygon = nullptr;

    void SetUp() override
    {
        cad.SetRatio(100);
        polygon = dynamic_cast<TPolyAngle *>(cad.NewShape(soPolyangle));
        ASSERT_NE(polygon, nullptr);
        // The only point added is the centre. Construct builds the vertices from radii and sides,
        // which puts Points[0] at (2, 1) and Points[1] at (2 + 1, 1) = (3, 1).
        polygon->AddPoint(MyPoint(2, 1));
        polygon->FRadiusX = 1;
        polygon->FRadiusY = 0.5;
        polygon->FSides = 5;
        polygon->Construct();
        cad.AddShape(polygon);
        // Adding the polygon leaves traces in the history and the modified flag. Both are reset
        // last, or the counts of 1 in the tests would be off.
        cad.UndoRedoStack().Clear();
        cad.SetDocumentModified(false);
    }

    // Replays the newest step of one list as the history does for moves and rotations: each
    // element from the last to the first, with the reverse values; the replay records the
    // opposite step in the other list.
    void replay(bool undo)
    {
        TUndoRedoStack &stack = cad.UndoRedoStack();
        const auto &list = undo ? stack.UndoList() : stack.RedoList();
        ASSERT_FALSE(list.empty());
        // A reference into the list, valid until the entry is deleted at the end. The loop may
        // record meanwhile because the opposite step goes to the other list.
        const TUndoRedoStackEntry &step = list.back();
        // The flag must be set before the first move or rotation, since it directs the recording
        // into the opposite list; otherwise the replay would count as a new edit.
        undo ? stack.SetUndoRunning(true) : stack.SetRedoRunning(true);
        for (int i = step.Elements.Count() - 1; i >= 0; --i) {
            TBaseShape *shape = step.Elements.WeakRefs[i];
            // Moves keep a weak reference to the shape, rotations leave it null, so the GUID has
            // to find the shape for them.
            if (!shape)
                shape = cad.GetShapeByGUID(step.Elements.FGUIDS[i]);
            ASSERT_NE(shape, nullptr);
            const TScaleInfoEntry &c = step.Elements.CenterPts[i];
            // The sign is reversed for undo and redo alike. Undoing a move by (0.75, 3.25) records
            // (-0.75, -3.25), and reversing that in the redo gives the original move again.
            if (step.ActionID == uaMOVESHAPE)
                cad.MoveShape(shape, -c.XDiff, -c.YDiff);
            else if (step.ActionID == uaROTATE)
                cad.RotateShape(shape, MyPoint(float(c.CenterX), float(c.CenterY)), -step.Param1);
        }
        undo ? stack.SetUndoRunning(false) : stack.SetRedoRunning(false);
        // Deleted only now, because the loop reads the entry up to its last element.
        undo ? stack.DeleteLastUndoEntry() : stack.DeleteLastRedoEntry();
    }
};

void expectNear(const TArrMyPoint &a, const TArrMyPoint &b, const char *what)
{
    // A difference in size leaves the helper at once, which keeps the loop from reading past the
    // end of the shorter array.
    ASSERT_EQ(a.size(), b.size()) << what;
    for (int i = 0; i < a.size(); ++i) {
        // Coordinates are floats, and moving there and back may round, so exact equality would be
        // too strict.
        EXPECT_NEAR(a[i].X, b[i].X, 1e-5) << what << " point " << i;
        EXPECT_NEAR(a[i].Y, b[i].Y, 1e-5) << what << " point " << i;
    }
}

TEST_F(Transform, MoveShiftsPointsCentreAndReferenceAndRecordsTheStep)
{
    polygon->FRefPt = TMySPoint { 4, 4 };
    // The manual mode makes the centre a stored point of its own, which has to be shifted along
    // with the vertices: (2.5, 1.5) by (1.5, -2) gives (4, -0.5).
    polygon->FCenterPointMode = cpmManual;
    polygon->SetCenterPoint(MyPoint(2.5f, 1.5f));
    const TArrMyPoint before = polygon->Points;
    int modified = 0;
    cad.OnModifiedDocumentChanged = [&](TObject *) { ++modified; };

    cad.MoveShape(polygon, 1.5, -2);
    for (int i = 0; i < before.size(); ++i) {
        EXPECT_FLOAT_EQ(polygon->Points[i].X, before[i].X + 1.5f) << i;
        EXPECT_FLOAT_EQ(polygon->Points[i].Y, before[i].Y - 2) << i;
    }
    EXPECT_EQ(polygon->FRefPt, (TMySPoint { 5.5f, 2 }));
    EXPECT_EQ(polygon->GetCenterPoint().X, 4);
    EXPECT_EQ(polygon->GetCenterPoint().Y, -0.5f);
    EXPECT_TRUE(cad.DocumentModified());
    // One move reports the change once, although points, centre and reference point all shift.
    EXPECT_EQ(modified, 1);

    ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    const TUndoRedoStackEntry &step = cad.UndoRedoStack().UndoList().back();
    EXPECT_EQ(step.Caption, QStringLiteral("Objekt bewegen"));
    EXPECT_EQ(step.ActionID, uaMOVESHAPE);
    EXPECT_EQ(step.Param1, 1.5);
    EXPECT_EQ(step.Param2, -2);
    EXPECT_EQ(step.Param3, 0);
    EXPECT_EQ(step.Param4, 0);
    ASSERT_EQ(step.Elements.Count(), 1);
    EXPECT_EQ(step.Elements.Shapes[0], nullptr) << "no copy is kept";
    EXPECT_EQ(step.Elements.WeakRefs[0], polygon);
    EXPECT_EQ(step.Elements.FGUIDS[0], polygon->FGUID);
    EXPECT_EQ(step.Elements.Indizes[0], 0);
    // The offset is stored per element as well as in Param1 and Param2, and the replay reads it
    // from here.
    EXPECT_EQ(step.Elements.CenterPts[0], ScaleInfoEntry(0, 0, 1.5, -2));

    cad.SetLanguage(lgEnglish);
    // A move by nothing is recorded too, and its caption follows the language set at that moment.
    cad.MoveShape(polygon, 0, 0);
    EXPECT_EQ(cad.UndoRedoStack().GetLastUndoCaption(), QStringLiteral("Move Object"));
}

TEST_F(Transform, UndoAndRedoOfAMoveRestoreThePoints)
{
    const TArrMyPoint before = polygon->Points;
    cad.MoveShape(polygon, 0.75, 3.25);
    const TArrMyPoint moved = polygon->Points;

    replay(true);
    expectNear(polygon->Points, before, "undone");
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
    ASSERT_EQ(cad.UndoRedoStack().RedoCount(), 1);
    EXPECT_EQ(cad.UndoRedoStack().RedoList().back().Elements.CenterPts[0],
        ScaleInfoEntry(0, 0, -0.75, -3.25));

    replay(false);
    expectNear(polygon->Points, moved, "redone");
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    EXPECT_EQ(cad.UndoRedoStack().RedoCount(), 0);
    // The rebuilt vertices agree with the moved ones.
    polygon->Construct();
    expectNear(polygon->Points, moved, "rebuilt");
}

TEST_F(Transform, RotateTurnsAboutThePointAndRecordsThePivot)
{
    cad.RotateShape(polygon, MyPoint(1, 1), 90);
    EXPECT_EQ(polygon->FAngle, 90);
    // With y pointing down, 90 degrees takes an offset (dx, dy) from the pivot to (-dy, dx). The
    // centre (2, 1) is (1, 0) from (1, 1) and lands on (1, 2); the first vertex (3, 1) is (2, 0)
    // away and lands on (1, 3).
    EXPECT_NEAR(polygon->Points[0].X, 1, 1e-6);
    EXPECT_NEAR(polygon->Points[0].Y, 2, 1e-6);
    // The first vertex, (RadiusX, 0) from the centre, now lies below it.
    EXPECT_NEAR(polygon->Points[1].X, 1, 1e-6);
    EXPECT_NEAR(polygon->Points[1].Y, 3, 1e-6);
    EXPECT_TRUE(cad.DocumentModified());

    ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    const TUndoRedoStackEntry &step = cad.UndoRedoStack().UndoList().back();
    EXPECT_EQ(step.Caption, QStringLiteral("Objekt rotieren"));
    EXPECT_EQ(step.ActionID, uaROTATE);
    EXPECT_EQ(step.Param1, 90);
    EXPECT_EQ(step.Param2, 0);
    EXPECT_EQ(step.Elements.Shapes[0], nullptr);
    // No weak reference is kept for a rotation, so the GUID checked next is what leads an undo
    // back to the shape.
    EXPECT_EQ(step.Elements.WeakRefs[0], nullptr);
    EXPECT_EQ(step.Elements.FGUIDS[0], polygon->FGUID);
    EXPECT_EQ(step.Elements.Indizes[0], 0);
    EXPECT_EQ(step.Elements.CenterPts[0], ScaleInfoEntry(1, 1, 0, 0));
}

TEST_F(Transform, UndoAndRedoOfARotationRestoreThePoints)
{
    const TArrMyPoint before = polygon->Points;
    // A pivot outside the polygon moves the centre as well as turning the vertices, so a wrong
    // pivot in the replay would show in the points.
    cad.RotateShape(polygon, MyPoint(-3, 0.5f), 37.5);
    const TArrMyPoint turned = polygon->Points;

    replay(true);
    expectNear(polygon->Points, before, "undone");
    EXPECT_NEAR(polygon->FAngle, 0, 1e-5);
    ASSERT_EQ(cad.UndoRedoStack().RedoCount(), 1);
    EXPECT_EQ(cad.UndoRedoStack().RedoList().back().Param1, -37.5);

    replay(false);
    expectNear(polygon->Points, turned, "redone");
    EXPECT_NEAR(polygon->FAngle, 37.5, 1e-5);
}

TEST_F(Transform, ShapeThatCannotRotateKeepsItsPointsButTheStepIsRecorded)
{
    TBaseShape *fixed = cad.NewShape(soBaseObject);
    fixed->AddPoint(MyPoint(1, 1));
    fixed->AddPoint(MyPoint(3, 1));
    fixed->FCanRotate = false;
    cad.AddShape(fixed);
    // Drops the step recorded for adding the shape, so the count below is for the rotation alone.
    cad.UndoRedoStack().Clear();
    const TArrMyPoint before = fixed->Points;
    cad.RotateShape(fixed, MyPoint(0, 0), 45);
    EXPECT_EQ(fixed->Points, before);
    EXPECT_EQ(fixed->FAngle, 0);
    // The history gets its step although nothing turned, so callers cannot take a new step as
    // proof that the shape changed.
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    EXPECT_EQ(cad.UndoRedoStack().UndoList().back().ActionID, uaROTATE);
}

TEST_F(Transform, StepsInAGroupFormOneUndoStep)
{
    TBaseShape *line = cad.AddShape(soBaseObject, { MyPoint(0, 0), MyPoint(1, 0) });
    cad.UndoRedoStack().Clear();
    const TArrMyPoint polygonBefore = polygon->Points, lineBefore = line->Points;
    {
        // The group ends with the scope's destructor. The inner braces close it before the history
        // is checked.
        TUndoGroupScope group(cad.UndoRedoStack());
        cad.MoveShape(polygon, 1, 1);
        cad.MoveShape(line, -2, 0);
    }
    ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    EXPECT_EQ(cad.UndoRedoStack().UndoList().back().Elements.Count(), 2);
    // The two offsets differ, (1, 1) and (-2, 0), so one pair of step parameters could not undo
    // both. The replay takes each from its own CenterPts entry, the line first and then the
    // polygon.
    replay(true);
    expectNear(polygon->Points, polygonBefore, "polygon");
    expectNear(line->Points, lineBefore, "line");
}

} // namespace
