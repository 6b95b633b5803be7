// Finishing a drawn shape (what is kept, its one undo step, the follow-ups of each kind, new
// wall chains joined to and merged into the plan's wall sets) and ending the lasso.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/DimensionRoom.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/NoteObject.h"
#include "plan/shapes/PolyLine.h"
#include "plan/shapes/TextObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

// Base fixture of the tests here. GoogleTest builds a new one for each test, so plan, undo stack
// and event logs start fresh. Shapes are drawn through FCreatingShape and ended with
// FinishCreatingShape; the tests then look at the plan, the undo steps and the recorded events.
struct FinishShape : ::testing::Test
{
    ConverterFixture f;
    // Both references reach into `f`, and members are initialised in the order they are declared,
    // so `f` has to stay above them and `cad` above `stack`.
    TZokCad &cad = *f.cad;
    TUndoRedoStack &stack = cad.UndoRedoStack();
    // Shapes reported by OnAfterInsertObject, in order. A sender of another type is logged as
    // null, so it makes a comparison fail instead of passing unnoticed.
    QList<TBaseShape *> inserted;
    int selectionEvents = 0;
    // The number of selected shapes at each selection event.
    QList<int> selectedAtEvents;

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.OnAfterInsertObject = [this](TObject *ASender) {
            auto *sender = dynamic_cast<TZokCad::TInsertedShapeSender *>(ASender);
            inserted << (sender ? sender->Shape : nullptr);
        };
        // The selected shapes are counted while the event runs, so the list shows the state the
        // host would see at that moment, not the final one. A deselection followed by a lasso that
        // takes two shapes gives 0, 2.
        cad.OnSelectionChanged = [this](TObject *) {
            ++selectionEvents;
            selectedAtEvents << int(std::count_if(cad.Shapes.begin(), cad.Shapes.end(),
                [](const TBaseShape *s) { return s->Selected(); }));
        };
    }
    // The tool entered and the points added as its presses add them, then finished.
    void draw(TOperationMode AMode, const QList<TMyPoint> &APoints)
    {
        cad.SetOperationMode(AMode);
        // ASSERT_TRUE leaves this helper but not the calling test, which runs on. Callers
        // therefore check for themselves what reached the plan.
        ASSERT_TRUE(cad.FCreatingShape) << int(AMode);
        for (const TMyPoint &p : APoints)
            cad.FCreatingShape->AddPoint(p);
        cad.FinishCreatingShape();
    }
    // Leaves the chain unfinished, so that a test can set the attach and merge fields before it
    // calls FinishCreatingShape. Neighbouring corners give one wall: three corners make two walls,
    // even when the last two are equal, and an empty list makes a set without walls.
    void drawWalls(const QList<TMyPoint> &ACorners)
    {
        cad.SetOperationMode(omWall);
        auto *set = dynamic_cast<TWallSet *>(cad.FCreatingShape.get());
        ASSERT_TRUE(set);
        for (const TMyPoint &p : ACorners)
            set->AddNewPoint(p);
    }
    // Rebuilds the points from X and Y alone, so nothing else a point may carry takes part in a
    // comparison.
    static QList<TMyPoint> xy(const TBaseShape *s)
    {
        QList<TMyPoint> r;
        for (const TMyPoint &p : s->Points)
            r << MyPoint(p.X, p.Y);
        return r;
    }
    // Writes each wall as start>end in the order of Walls, so (0,0) to (4,0) reads "0,0>4,0". A
    // reversed wall or a changed order therefore shows as a difference. Points.value() yields a
    // default point where an index does not exist, so a wall short of points fails the comparison
    // instead of reading out of range.
    static QStringList chain(const TWallSet &ASet)
    {
        QStringList walls;
        for (const TWall *w : ASet.Walls)
            walls << QStringLiteral("%1,%2>%3,%4")
                         .arg(w->Points.value(0).X)
                         .arg(w->Points.value(0).Y)
                         .arg(w->Points.value(1).X)
                         .arg(w->Points.value(1).Y);
        return walls;
    }
};

// What is kept of each kind, with its points, and what comes with it: one creation step,
// selected, the insertion event, back in omSelecting.
TEST_F(FinishShape, KeptOrDroppedByKindAndExtent)
{
    struct Case
    {
        const char *name;
        TOperationMode mode;
        QList<TMyPoint> points;
        bool kept;
        QList<TMyPoint> want;
    };
    // The horizontal line has no height and is still kept, so extent in one direction is enough.
    // The doubled end point is removed from a line but stays in a curve.
    const Case cases[] = {
        { "a line ended by a double click", omPolyLine,
            { MyPoint(1, 1), MyPoint(4, 3), MyPoint(4, 3) }, true,
            { MyPoint(1, 1), MyPoint(4, 3) } },
        { "a horizontal line", omPolyLine, { MyPoint(1, 1), MyPoint(5, 1) }, true,
            { MyPoint(1, 1), MyPoint(5, 1) } },
        { "a line of one spot", omPolyLine, { MyPoint(2, 2), MyPoint(2, 2) }, false, {} },
        { "a rectangle of no extent", omRectangle, { MyPoint(3, 3), MyPoint(3, 3) }, false, {} },
        { "a polygon without points", omPolygon, {}, false, {} },
        { "a curve keeps its doubled end", omBezier,
            { MyPoint(0, 0), MyPoint(1, 2), MyPoint(3, 2), MyPoint(3, 2) }, true,
            { MyPoint(0, 0), MyPoint(1, 2), MyPoint(3, 2), MyPoint(3, 2) } },
        { "a text of no extent", omTextObject, { MyPoint(6, 6) }, true, { MyPoint(6, 6) } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cad.Clear();
        // Cleared after the plan, so the count checked below holds just the step of this case.
        stack.Clear();
        inserted.clear();
        const TBaseShape *drawn = nullptr;
        // The steps of draw() are written out here because the kind must be read between adding
        // the points and finishing.
        cad.SetOperationMode(c.mode);
        drawn = cad.FCreatingShape.get();
        for (const TMyPoint &p : c.points)
            cad.FCreatingShape->AddPoint(p);
        // Read before finishing: afterwards FCreatingShape is empty, and a dropped shape can no
        // longer be asked through `drawn`.
        const TShapeObject kind = cad.GetShapeType(drawn);
        cad.FinishCreatingShape();

        EXPECT_EQ(cad.OperationMode(), omSelecting);
        EXPECT_FALSE(cad.FCreatingShape);
        // A dropped shape leaves no trace: no shape, no undo step and no insertion event. The loop
        // goes on with the next case.
        if (!c.kept) {
            EXPECT_TRUE(cad.Shapes.isEmpty());
            EXPECT_EQ(stack.UndoCount(), 0);
            EXPECT_TRUE(inserted.isEmpty());
            continue;
        }
        ASSERT_EQ(cad.Shapes.size(), 1);
        TBaseShape *shape = cad.Shapes.first();
        EXPECT_EQ(cad.GetShapeType(shape), kind);
        // For a text just the first point is compared, so further points in the shape would not
        // fail the case.
        if (kind != soText)
            EXPECT_EQ(xy(shape), c.want);
        else
            EXPECT_EQ(xy(shape).value(0), c.want.value(0));
        EXPECT_TRUE(shape->Selected());
        EXPECT_EQ(inserted, QList<TBaseShape *> { shape });
        ASSERT_EQ(stack.UndoCount(), 1);
        const TUndoRedoStackEntry &step = stack.UndoList().back();
        EXPECT_EQ(step.ActionID, uaCREATESHAPE);
        EXPECT_EQ(step.Caption, QStringLiteral("Objekt erzeugen"));
        // FGUIDS, Shapes and CenterPts are read at the same index and together describe one
        // element of the step. A creation names its shape by GUID and leaves the other two entries
        // empty.
        ASSERT_EQ(step.Elements.Count(), 1);
        EXPECT_EQ(step.Elements.FGUIDS[0], shape->FGUID);
        EXPECT_FALSE(step.Elements.Shapes[0]) << "a creation keeps no copy";
        EXPECT_EQ(step.Elements.CenterPts[0], TZokCad::GetEmptyScaleInfo());
        EXPECT_TRUE(cad.DocumentModified());
    }
}

// Without FSetSelectingAfterCreatingShapes the tool stays, with a new empty shape, also when
// the shape drawn was dropped.
TEST_F(FinishShape, StayingInTheToolGivesANewEmptyShape)
{
    cad.FSetSelectingAfterCreatingShapes = false;
    for (const bool empty : { false, true }) {
        SCOPED_TRACE(empty ? "dropped" : "kept");
        cad.Clear();
        stack.Clear();
        cad.SetOperationMode(omRectangle);
        // The GUID is copied as text because the shape behind FCreatingShape is replaced on
        // finishing. Comparing addresses would prove less, since a new object can be given the
        // address of a freed one.
        const QString drawn = cad.FCreatingShape->FGUID;
        cad.FCreatingShape->AddPoint(MyPoint(1, 1));
        // Equal corners give a rectangle of no extent, which is dropped; (1,1) to (3,2) gives one
        // of 2 by 1, which is kept.
        cad.FCreatingShape->AddPoint(empty ? MyPoint(1, 1) : MyPoint(3, 2));
        cad.FinishCreatingShape();
        EXPECT_EQ(cad.OperationMode(), omRectangle);
        ASSERT_TRUE(cad.FCreatingShape);
        EXPECT_NE(cad.FCreatingShape->FGUID, drawn);
        EXPECT_TRUE(cad.FCreatingShape->Points.isEmpty());
        EXPECT_EQ(cad.Shapes.size(), empty ? 0 : 1);
        EXPECT_EQ(stack.UndoCount(), empty ? 0 : 1);
    }
}

TEST_F(FinishShape, CreationUndoneAndRedone)
{
    draw(omPolyLine, { MyPoint(1, 1), MyPoint(4, 3), MyPoint(6, 1) });
    ASSERT_EQ(cad.Shapes.size(), 1);
    const QString guid = cad.Shapes.first()->FGUID;
    // Taken while the new line is still selected, as finishing leaves it.
    const QByteArray drawn = planFileBytes(cad);
    cad.UndoLastAction();
    EXPECT_TRUE(cad.Shapes.isEmpty());
    cad.ReDoLastAction();
    ASSERT_EQ(cad.Shapes.size(), 1);
    // The GUID must survive undo and redo, because undo steps refer to their shapes by it.
    EXPECT_EQ(cad.Shapes.first()->FGUID, guid);
    EXPECT_EQ(
        xy(cad.Shapes.first()), (QList<TMyPoint> { MyPoint(1, 1), MyPoint(4, 3), MyPoint(6, 1) }));
    // Brings back the selection that held when `drawn` was taken, so that both byte arrays
    // describe the plan in the same state.
    cad.DeselectAll();
    cad.Shapes.first()->SetSelected(true);
    EXPECT_EQ(planFileBytes(cad), drawn);
}

// Room labels are numbered by the count of labels after adding, so a number can come twice;
// they go to the back. Escape routes go there only when asked to.
TEST_F(FinishShape, RoomLabelsAndEscapeRoutesGoToTheBack)
{
    // Draws a label of 2 by 2 and takes it from index 0, where a label sent to the back must be.
    // If something else is there the cast gives null, which the callers assert against.
    const auto room = [&](float x) {
        draw(omDimensionRoom, { MyPoint(x, 0), MyPoint(x + 2, 2) });
        return dynamic_cast<TDimensionRoom *>(cad.Shapes.first());
    };
    // With a wall set already in the plan, index 0 proves that a label was moved behind it and is
    // not merely the first shape added.
    AddWallSet(cad, { MyPoint(0, 10), MyPoint(5, 10) });
    TDimensionRoom *first = room(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->FLabel, QStringLiteral("Raum (1)"));
    TDimensionRoom *second = room(4);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->FLabel, QStringLiteral("Raum (2)"));
    EXPECT_EQ(cad.Shapes.indexOf(second), 0);
    // One label, number 2, is left. Adding the next makes two, so number 2 is given again, this
    // time with the English word.
    cad.DeleteShape(first->FGUID);
    cad.SetLanguage(lgEnglish);
    TDimensionRoom *third = room(8);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->FLabel, QStringLiteral("Room (2)")) << "two labels in the plan";

    struct Case
    {
        bool sendBack;
        int index;
    };
    // The plan now holds the third label, the second label and the wall set. The first route goes
    // to index 0 and makes four shapes; the second stays where it was added, at index 4.
    for (const Case c : { Case { true, 0 }, Case { false, 4 } }) {
        cad.EscapeRouteSendBackAfterCreate = c.sendBack;
        draw(omEscapeRoute, { MyPoint(0, 20), MyPoint(6, 20) });
        // The new route is found by its selection. The search stops at the first selected shape,
        // so the second case also fails if the earlier route at index 0 were still selected.
        const auto last = std::find_if(cad.Shapes.begin(), cad.Shapes.end(),
            [](const TBaseShape *s) { return s->Selected(); });
        ASSERT_NE(last, cad.Shapes.end());
        EXPECT_TRUE(dynamic_cast<TEscapeRoute *>(*last));
        EXPECT_EQ(int(last - cad.Shapes.begin()), c.index) << c.sendBack;
    }
}

TEST_F(FinishShape, TextTakesThePlanScale)
{
    int textEvents = 0;
    cad.OnAfterInsertNewTextObject = [&](TObject *ASender) {
        auto *sender = dynamic_cast<TZokCad::TInsertedShapeSender *>(ASender);
        // Leaves just the handler when it fails; the count then stays 0 and the check at the end
        // of the test reports it.
        ASSERT_TRUE(sender);
        EXPECT_TRUE(dynamic_cast<TTextObject *>(sender->Shape));
        ++textEvents;
    };
    // Differs from the 100 set in SetUp, so the value found in the text must come from the scale
    // in force when it was drawn.
    cad.SetRatio(250);
    draw(omTextObject, { MyPoint(2, 2) });
    // value(0) returns null for an empty list, so a text that was not kept ends in the assertion
    // below and not in an invalid access.
    auto *text = dynamic_cast<TTextObject *>(cad.Shapes.value(0));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->FOriginRatio, 250);
    EXPECT_EQ(textEvents, 1);
}

// A new note is the one shown; a chain ended by a double click loses its wall of no length.
TEST_F(FinishShape, NoteShownAndDoubledLastWallDropped)
{
    QList<TObject *> shown;
    cad.OnShowNote = [&](TObject *ASender) { shown << ASender; };
    draw(omNoteObject, { MyPoint(3, 3) });
    auto *note = dynamic_cast<TNoteObject *>(cad.Shapes.value(0));
    ASSERT_TRUE(note);
    // Here the sender is the note itself, unlike the insertion events, which wrap the shape in a
    // TInsertedShapeSender.
    EXPECT_EQ(shown, QList<TObject *> { note });
    EXPECT_TRUE(note->FActive);

    drawWalls({ MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 0) });
    // The wall from (4,0) to (4,0) is still there before finishing, so it is FinishCreatingShape
    // that removes it.
    ASSERT_EQ(dynamic_cast<TWallSet *>(cad.FCreatingShape.get())->Walls.size(), 2);
    cad.FinishCreatingShape();
    auto *set = dynamic_cast<TWallSet *>(cad.Shapes.value(1));
    ASSERT_TRUE(set);
    EXPECT_EQ(chain(*set), QStringList { "0,0>4,0" });
    EXPECT_TRUE(set->Selected());
    // Finishing the chain selects the new set and takes the selection away from the note.
    EXPECT_FALSE(note->Selected());
}

// The leaders tool ends with the leader lines to the snapped point, its copies cleared.
TEST_F(FinishShape, LeaderToolEndsWithItsLines)
{
    TBaseShape *source = cad.AddShape(soRectangle, { MyPoint(0, 0), MyPoint(2, 2) });
    // The copies are made from the selection, so the source must be selected before
    // CreateOperationShapes; one selected shape gives one copy.
    source->SetSelected(true);
    cad.SetOperationMode(omCreateMarkerLine2);
    cad.CreateOperationShapes(omMoveShape);
    ASSERT_EQ(cad.OperationShapes.size(), 1);
    // Sets by hand what the tool finishes from: the point placed so far and, in FSnapPt, the end
    // point.
    cad.FCreateMarkerLinePoints = { TMySPoint { 6, 1 } };
    cad.FSnapPt = MyPoint(8, 4);
    // Drops earlier steps, so the count at the end belongs to finishing alone.
    stack.Clear();
    cad.FinishCreatingShape();
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.OperationShapes.isEmpty());
    EXPECT_TRUE(cad.FCreateMarkerLinePoints.isEmpty());
    // The source and at least one leader. How many leaders are made is left open; the first
    // polyline found is examined.
    ASSERT_GE(cad.Shapes.size(), 2);
    const auto found = std::find_if(cad.Shapes.begin(), cad.Shapes.end(),
        [](const TBaseShape *s) { return dynamic_cast<const TPolyLinie *>(s) != nullptr; });
    ASSERT_NE(found, cad.Shapes.end());
    const TBaseShape *leader = *found;
    // The last two points are the placed point and the snapped one. Where the leader starts is not
    // checked.
    EXPECT_EQ(xy(leader).value(xy(leader).size() - 2), MyPoint(6, 1));
    EXPECT_EQ(xy(leader).last(), MyPoint(8, 4));
    EXPECT_EQ(stack.UndoCount(), 1);
}

// ---- New wall chains ----

struct FinishWalls : FinishShape
{
};

// A chain drawn from the open end of one set to the start of another: joined to the first,
// which is merged into the second and leaves the plan; one undo step takes all of it back.
TEST_F(FinishWalls, ChainJoinedAndMergedUndoneAndRedone)
{
    // The first set ends at (4,3) and the second starts at (8,3), so one drawn wall closes the
    // gap. The third set lies apart and must stay as it is, which leaves two of the three sets in
    // the plan.
    TWallSet *from = AddWallSet(cad, { MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 3) });
    TWallSet *into = AddWallSet(cad, { MyPoint(8, 3), MyPoint(8, 0), MyPoint(12, 0) });
    AddWallSet(cad, { MyPoint(0, 10), MyPoint(5, 10) });
    // Copied now, because `from` is merged away and must not be used after finishing.
    const QString fromGUID = from->FGUID;
    const QString intoGUID = into->FGUID;
    stack.Clear();
    // Reset so that the modified flag checked later can only have been set by finishing the chain.
    cad.SetDocumentModified(false);
    const QByteArray before = planFileBytes(cad);

    drawWalls({ MyPoint(4, 3), MyPoint(8, 3) });
    // These three fields stand for what the mouse handlers find out while drawing: the set to
    // join, which end of it, and the set to merge into. They are set after the drawing and before
    // finishing, which reads them.
    cad.AttachWallSetGUID = fromGUID;
    cad.AttachWallSetBefore = false;
    dynamic_cast<TWallSet *>(cad.FCreatingShape.get())->FMergeToWallSet = into;
    cad.FinishCreatingShape();

    EXPECT_EQ(cad.Shapes.size(), 2);
    EXPECT_FALSE(cad.GetShapeByGUID(fromGUID)) << "the joined set was merged away";
    ASSERT_EQ(cad.GetShapeByGUID(intoGUID), into);
    // Two walls of the joined set, the drawn one and two of the target make five, running in one
    // direction. The target keeps its object and its GUID.
    EXPECT_EQ(
        chain(*into), (QStringList { "0,0>4,0", "4,0>4,3", "4,3>8,3", "8,3>8,0", "8,0>12,0" }));
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    ASSERT_EQ(stack.UndoCount(), 1);
    EXPECT_EQ(stack.UndoList().back().Elements.Count(), 3)
        << "the joined set, the merge target and the deletion";
    EXPECT_TRUE(cad.DocumentModified());
    const QByteArray after = planFileBytes(cad);

    cad.UndoLastAction();
    EXPECT_EQ(planFileBytes(cad), before);
    cad.ReDoLastAction();
    EXPECT_EQ(planFileBytes(cad), after);
    // The second undo shows that redo leaves a step which can itself be taken back completely.
    cad.UndoLastAction();
    EXPECT_EQ(planFileBytes(cad), before);
}

TEST_F(FinishWalls, JoinedOnlyOrMergedOnly)
{
    struct Case
    {
        const char *name;
        bool attach;
        // True joins the chain before the start of the set, false after its end.
        bool before;
        bool merge;
        QList<TMyPoint> drawn;
        QStringList want; // the set that holds the walls afterwards
        int shapes;
    };
    // In the second case the chain is drawn away from the start, (0,0) to (0,-2), but comes out as
    // "0,-2>0,0": the wall is turned round so that the whole set still runs one way. In the third,
    // the chain begins at the end of the target, and the merge alone adds it there.
    const Case cases[] = {
        { "joined at the end", true, false, false, { MyPoint(4, 3), MyPoint(6, 3) },
            { "0,0>4,0", "4,0>4,3", "4,3>6,3" }, 2 },
        { "joined before the start", true, true, false, { MyPoint(0, 0), MyPoint(0, -2) },
            { "0,-2>0,0", "0,0>4,0", "4,0>4,3" }, 2 },
        { "merged without a join", false, false, true, { MyPoint(4, 3), MyPoint(8, 3) },
            { "0,0>4,0", "4,0>4,3", "4,3>8,3" }, 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        cad.Clear();
        stack.Clear();
        TWallSet *set = AddWallSet(cad, { MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 3) });
        AddWallSet(cad, { MyPoint(0, 10), MyPoint(5, 10) });
        const QByteArray before = planFileBytes(cad);
        drawWalls(c.drawn);
        // Written in each case, so no GUID or side is left over from the case before.
        cad.AttachWallSetGUID = c.attach ? set->FGUID : QString();
        cad.AttachWallSetBefore = c.before;
        if (c.merge)
            dynamic_cast<TWallSet *>(cad.FCreatingShape.get())->FMergeToWallSet = set;
        cad.FinishCreatingShape();
        EXPECT_EQ(cad.Shapes.size(), c.shapes);
        // `set` is still valid here, as the existing set takes in the new walls and stays in the
        // plan.
        EXPECT_EQ(chain(*set), c.want);
        // The stack was cleared before the sets were added, so a count of 1 also depends on
        // AddWallSet recording no step.
        ASSERT_EQ(stack.UndoCount(), 1);
        EXPECT_EQ(stack.UndoList().back().ActionID, uaMODIFYWALLSET);
        cad.UndoLastAction();
        EXPECT_EQ(planFileBytes(cad), before);
    }
}

// A set named to attach to that is gone (or no wall set) and a merge that finds no common
// end: the chain becomes a set of its own, as one creation.
TEST_F(FinishWalls, NothingToJoinGivesANewSet)
{
    TWallSet *set = AddWallSet(cad, { MyPoint(0, 0), MyPoint(4, 0) });
    // Supplies a GUID that does exist in the plan but belongs to a shape that is not a wall set.
    TBaseShape *line = cad.AddShape(soPolyLine, { MyPoint(0, 5), MyPoint(3, 5) });
    struct Case
    {
        const char *name;
        QString attach;
        bool merge;
    };
    const Case cases[] = {
        { "attach to a deleted set", QStringLiteral("{00000000-0000-0000-0000-000000000001}"),
            false },
        { "attach to a line", line->FGUID, false },
        { "merge without a common end", QString(), true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        stack.Clear();
        // The plan is not cleared between cases and grows by one set each time: 2, 3 and 4 shapes
        // beforehand. The new set is therefore checked as the last shape and against this count.
        const qsizetype count = cad.Shapes.size();
        // Neither end of this chain touches the set from (0,0) to (4,0), so the merge has no
        // common end to use.
        drawWalls({ MyPoint(10, 10), MyPoint(14, 10) });
        cad.AttachWallSetGUID = c.attach;
        if (c.merge)
            dynamic_cast<TWallSet *>(cad.FCreatingShape.get())->FMergeToWallSet = set;
        cad.FinishCreatingShape();
        ASSERT_EQ(cad.Shapes.size(), count + 1);
        auto *made = dynamic_cast<TWallSet *>(cad.Shapes.last());
        ASSERT_TRUE(made);
        EXPECT_EQ(chain(*made), QStringList { "10,10>14,10" });
        EXPECT_EQ(chain(*set), QStringList { "0,0>4,0" });
        ASSERT_EQ(stack.UndoCount(), 1);
        EXPECT_EQ(stack.UndoList().back().ActionID, uaCREATESHAPE);
    }
}

// The merge target that the mouse moves found was deleted meanwhile (the host's undo): the
// chain is not merged into the freed set but becomes a set of its own.
TEST_F(FinishWalls, DeletedMergeTargetIsNotReached)
{
    // The target ends at (4,0), where the chain starts, so a merge would succeed if the set were
    // still there. The separate set at the end is thus due to the deletion alone.
    TWallSet *target = AddWallSet(cad, { MyPoint(0, 0), MyPoint(4, 0) });
    drawWalls({ MyPoint(4, 0), MyPoint(8, 0) });
    dynamic_cast<TWallSet *>(cad.FCreatingShape.get())->FMergeToWallSet = target;
    cad.DeleteShape(target->FGUID);
    // The unfinished chain is held by FCreatingShape and does not count among the shapes of the
    // plan.
    ASSERT_TRUE(cad.Shapes.isEmpty());
    cad.FinishCreatingShape();
    ASSERT_EQ(cad.Shapes.size(), 1);
    auto *made = dynamic_cast<TWallSet *>(cad.Shapes.first());
    ASSERT_TRUE(made);
    EXPECT_EQ(chain(*made), QStringList { "4,0>8,0" });
}

TEST_F(FinishWalls, SetWithoutWallsIsDropped)
{
    TWallSet *set = AddWallSet(cad, { MyPoint(0, 0), MyPoint(4, 0) });
    drawWalls({});
    // Names a set that exists, so the chain is dropped for having no walls and not for want of
    // something to join.
    cad.AttachWallSetGUID = set->FGUID;
    cad.FinishCreatingShape();
    EXPECT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(chain(*set), QStringList { "0,0>4,0" });
    EXPECT_EQ(stack.UndoCount(), 0);
}

// ---- The lasso ----

struct Lasso : FinishShape
{
    // Adds a square of side 1 with (x, y) as its lower corner values, so rect(9.5f, 2) reaches x =
    // 10.5 and crosses the lasso's edge at 10.
    TBaseShape *rect(float x, float y)
    {
        return cad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + 1, y + 1) });
    }
    // Builds a group with one unit square per corner. The squares are handed to the group and not
    // added to the plan, so the lasso meets just the group as a shape of the plan.
    TGroupedObject *group(const QList<TMyPoint> &ACorners)
    {
        auto *g = dynamic_cast<TGroupedObject *>(cad.NewShape(soGroup));
        for (const TMyPoint &p : ACorners) {
            TBaseShape *s = cad.NewShape(soRectangle);
            s->AddPoint(p);
            s->AddPoint(MyPoint(p.X + 1, p.Y + 1));
            g->AddShape(s);
        }
        cad.AddShape(g);
        return g;
    }
    // The lasso square (0, 0)-(10, 10), its last corner handed over at the end.
    void lasso(bool AShift, int ACorners = 4)
    {
        cad.SetOperationMode(omSelectingPOLY);
        const TMySPoint corners[] = { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 10 } };
        // Leaves out the last corner, which goes to FinishSELECTINGPOLY. With 4 corners three are
        // stored and (0,10) is handed over; with 2, (0,0) is stored and (10,0) handed over.
        // ACorners must be from 1 to 4.
        for (int i = 0; i + 1 < ACorners; ++i)
            cad.SelectPoints.append(corners[i]);
        // Reset after the tool is entered, so events from preparing the test or changing the mode
        // are not counted.
        selectionEvents = 0;
        selectedAtEvents.clear();
        cad.FinishSELECTINGPOLY(corners[ACorners - 1], AShift);
    }
};

TEST_F(Lasso, SelectsWhatLiesWhollyInside)
{
    TBaseShape *in = rect(2, 2);
    TBaseShape *across = rect(9.5f, 2);
    TBaseShape *out = rect(20, 2);
    TGroupedObject *groupIn = group({ MyPoint(1, 5), MyPoint(3, 5) });
    // The children span (1,7)-(2,8) and (12,7)-(13,8). The second lies outside, and that keeps the
    // whole group unselected.
    TGroupedObject *groupAcross = group({ MyPoint(1, 7), MyPoint(12, 7) });
    TBaseShape *inactive = rect(5, 5);
    // The square at (5,5)-(6,6) lies wholly inside, so this flag is the one thing that keeps it
    // from being selected.
    inactive->FPreCalcActive = false;
    // A plain test that every point lies inside would hold for a shape without points, so this
    // case needs an answer of its own.
    TBaseShape *empty = cad.NewShape(soPolyLine);
    cad.AddShape(empty);
    out->SetSelected(true);

    lasso(false);
    struct Case
    {
        const char *name;
        const TBaseShape *shape;
        bool selected;
    };
    const Case cases[] = {
        { "inside", in, true },
        { "across the edge", across, false },
        { "outside, was selected", out, false },
        { "a group inside", groupIn, true },
        { "a group with one child outside", groupAcross, false },
        { "inactive", inactive, false },
        { "no points and no children", empty, false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.shape->Selected(), c.selected) << c.name;
    EXPECT_EQ(selectedAtEvents, (QList<int> { 0, 2 }))
        << "the deselection's event, then one for all the lasso selected";
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.SelectPoints.isEmpty());
}

TEST_F(Lasso, ShiftAddsAndTwoCornersSelectNothing)
{
    TBaseShape *in = rect(2, 2);
    TBaseShape *out = rect(20, 2);
    out->SetSelected(true);
    lasso(true);
    EXPECT_TRUE(in->Selected());
    EXPECT_TRUE(out->Selected()) << "Shift keeps the selection";
    // No event for a deselection comes first; the single event already sees both shapes selected.
    EXPECT_EQ(selectedAtEvents, QList<int> { 2 });

    // Deselected again so that a selection made by the next lasso would show. That lasso runs
    // without Shift, so `out` staying selected proves that the deselection is left out too.
    in->SetSelected(false);
    lasso(false, 2);
    EXPECT_FALSE(in->Selected());
    EXPECT_TRUE(out->Selected()) << "two corners change no selection";
    EXPECT_EQ(selectionEvents, 0);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.SelectPoints.isEmpty());

    // A last corner with a coordinate of -1 is no corner: three corners stay two.
    cad.SetOperationMode(omSelectingPOLY);
    cad.SelectPoints = { TMySPoint { 0, 0 }, TMySPoint { 10, 0 } };
    // If (10,-1) counted as a corner, this lasso without Shift would have three corners and would
    // deselect `out`.
    cad.FinishSELECTINGPOLY(TMySPoint { 10, -1 }, false);
    EXPECT_TRUE(out->Selected());
    EXPECT_FALSE(in->Selected());
}

// ---- The same gestures through the control's mouse handlers ----

struct FinishByMouse : FinishShape
{
    // The base version runs first to install the event handlers. Object snap is then turned off,
    // and the control gets a size and is painted before any mouse event. A failed assertion here
    // makes GoogleTest skip the test body.
    void SetUp() override
    {
        FinishShape::SetUp();
        cad.UseObjectSnap = false;
        cad.SetOperationMode(omSelecting);
        cad.SetClientSize(800, 600);
        cad.Paint();
        ASSERT_TRUE(cad.FPainted);
    }
    // Turns plan coordinates into the whole pixels the mouse handlers take. lround goes to the
    // nearest pixel, where a bare int conversion would cut towards zero.
    QPoint px(float x, float y) const
    {
        const TMyPoint p = cad.DrawPointFromLogical(MyPoint(x, y));
        return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
    }
    void moveTo(float x, float y, TShiftState s = 0)
    {
        const QPoint p = px(x, y);
        cad.MouseMove(s, p.x(), p.y());
    }
    // A click: the move there, the press and the release; a double click adds the second
    // press with ssDouble.
    void click(float x, float y, TShiftState s = 0, bool ADouble = false)
    {
        const QPoint p = px(x, y);
        cad.MouseMove(s, p.x(), p.y());
        cad.MouseDown(mbLeft, s | ssLeft, p.x(), p.y());
        // The release comes without ssLeft, as the button is no longer down.
        cad.MouseUp(mbLeft, s, p.x(), p.y());
        if (!ADouble)
            return;
        cad.MouseDown(mbLeft, s | ssLeft | ssDouble, p.x(), p.y());
        cad.MouseUp(mbLeft, s, p.x(), p.y());
    }
};

TEST_F(FinishByMouse, LassoClickedAndEndedByADoubleClick)
{
    TBaseShape *in = cad.AddShape(soRectangle, { MyPoint(2, 2), MyPoint(3, 3) });
    TBaseShape *out = cad.AddShape(soRectangle, { MyPoint(14, 2), MyPoint(15, 3) });
    for (const bool shift : { false, true }) {
        SCOPED_TRACE(shift ? "with Shift" : "without Shift");
        // Both rounds start with `out` alone selected; without this the selection of the first
        // round would carry over into the second.
        cad.DeselectAll();
        out->SetSelected(true);
        cad.SetOperationMode(omSelectingPOLY);
        const TShiftState s = shift ? ssShift : 0;
        click(1, 1, s);
        click(8, 1, s);
        click(8, 8, s);
        // The double click falls on the fourth corner itself, so the lasso (1,1)-(8,8) ends there.
        // It holds the square at (2,2) and not the one at (14,2).
        click(1, 8, s, true);
        EXPECT_TRUE(in->Selected());
        EXPECT_EQ(out->Selected(), shift);
        EXPECT_EQ(cad.OperationMode(), omSelecting);
        EXPECT_TRUE(cad.SelectPoints.isEmpty());
    }
}

// The chain is started at one set's open end and ended on another's start: joined to the
// first, merged into the second, one undo step.
TEST_F(FinishByMouse, WallChainJoinedAndMerged)
{
    cad.Version = 2018;
    TWallSet *from = AddWallSet(cad, { MyPoint(1, 1), MyPoint(5, 1), MyPoint(5, 4) });
    TWallSet *into = AddWallSet(cad, { MyPoint(9, 4), MyPoint(9, 1), MyPoint(13, 1) });
    const QString fromGUID = from->FGUID;
    cad.Paint();
    stack.Clear();
    const QByteArray before = planFileBytes(cad);

    cad.SetOperationMode(omWall);
    click(5, 4);
    // The press on the open end sets this field by itself; in ChainJoinedAndMergedUndoneAndRedone
    // it is set by hand.
    EXPECT_EQ(cad.AttachWallSetGUID, fromGUID);
    click(9, 4);
    moveTo(9, 4);
    // The end point is pressed again and doubled on the same spot. The chain expected below has a
    // single wall from (5,4) to (9,4), so these extra presses must leave no wall of no length
    // behind.
    click(9, 4, 0, true);

    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_FALSE(cad.GetShapeByGUID(fromGUID));
    ASSERT_EQ(cad.Shapes.size(), 1);
    ASSERT_EQ(cad.Shapes.first(), into);
    EXPECT_EQ(
        chain(*into), (QStringList { "1,1>5,1", "5,1>5,4", "5,4>9,4", "9,4>9,1", "9,1>13,1" }));
    ASSERT_EQ(stack.UndoCount(), 1);
    const QByteArray after = planFileBytes(cad);
    cad.UndoLastAction();
    EXPECT_EQ(planFileBytes(cad), before);
    cad.ReDoLastAction();
    EXPECT_EQ(planFileBytes(cad), after);
}

} // namespace
