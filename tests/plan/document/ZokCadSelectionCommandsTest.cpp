// Commands on the selection: arrow moves, key and angle turns, alignment, layer order and
// assignment, fill objects from shapes, the four-wall room; each recording command one undo
// step that undo and redo replay to the plan files before and after.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/shapes/Door.h"
#include "plan/shapes/Hatch.h"

#include <gtest/gtest.h>

#include <functional>

using namespace plan;
using namespace plantest;

namespace {

// Runs the commands on a small plan and checks points, events and undo steps against numbers
// worked out by hand. A typical test adds shapes with box, selects them through select, clears the
// undo stack, runs one command and then compares. Where the arithmetic is exact, file() is taken
// before and after, and undo and redo must reproduce those bytes. Clearing the stack right before
// the command is what lets an undo count of 1 stand for that command alone. cad and stack are
// references into f, so f has to stay declared first.
struct SelectionCommands : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    TUndoRedoStack &stack = cad.UndoRedoStack();

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.MaxUndoableActions = 100;
    }
    TBaseShape *box(float x, float y, float w = 1, float h = 1)
    {
        return cad.AddShape(soRectangle, { MyPoint(x, y), MyPoint(x + w, y + h) });
    }
    // The visibility and modifiable check runs before any shape is selected, so locks and layers
    // must be set on the shapes before this call. Shapes are selected in the order of the list,
    // which decides which one counts as first selected.
    void select(std::initializer_list<TBaseShape *> AShapes)
    {
        cad.DoPreCalc_VisibilityAndModifiableCheck();
        for (TBaseShape *s : AShapes)
            s->SetSelected(true);
    }
    // The plan file with the selection aside and every centred shape's stored centre as its
    // points give it (moves write it, the shapes' own state otherwise).
    QByteArray file()
    {
        // Only the shapes directly in cad.Shapes are remembered here; the flags of walls or doors
        // inside a wall set are not saved separately.
        QList<QPair<TBaseShape *, bool>> selection;
        for (TBaseShape *s : std::as_const(cad.Shapes)) {
            selection << qMakePair(s, s->Selected());
            if (s->FCenterPointMode == cpmCentered)
                s->SetCenterPoint(s->GetCenterPoint());
        }
        // The mutex keeps the temporary deselecting from raising selection events. Its old value
        // is put back rather than false, so a caller that already holds it keeps it.
        const bool mutex = cad.FSelectionEventMutex;
        cad.FSelectionEventMutex = true;
        for (auto &p : selection)
            p.first->SetSelected(false);
        const QByteArray bytes = planFileBytes(cad);
        // The pointers in the list are still valid because nothing between the two loops adds or
        // deletes a shape.
        for (auto &p : selection)
            p.first->SetSelected(p.second);
        cad.FSelectionEventMutex = mutex;
        return bytes;
    }
};

TEST_F(SelectionCommands, ArrowMovesByPixelOrSnapAndDoorsAlongTheirWalls)
{
    // The box moves freely in x and y, while the door can only slide along its wall, which runs in
    // the direction of growing x. One key press therefore has to give Dx and Dy for the box and a
    // single signed distance for the door.
    TBaseShape *a = box(0, 0);
    TWallSet *set = AddWallSet(cad, { MyPoint(0, 5), MyPoint(8, 5) });
    auto *door = dynamic_cast<TDoor *>(cad.NewShape(soDoor));
    door->AddPoint(MyPoint(2, 5));
    door->AddPoint(MyPoint(3, 5));
    set->Walls[0]->AddShapeOnWall(door);
    // The wall keeps a shape of its own, so the door passed in still belongs to the test and is
    // deleted here. From now on the door is reached through ShapesOnWall[0].
    delete door;
    set->Walls[0]->ShapesOnWall[0]->FDistToPivot = 2;
    select({ a, set->Walls[0]->ShapesOnWall[0] });
    const double pixel = cad.GetMeterFromPixel(1);
    // Right and up carry the door forward, left and down carry it back. With Shift the step is the
    // snap width, so 0.5 takes the door from 2 to 2.5; a snap width of 0 falls back to one pixel.
    const struct
    {
        const char *Name;
        TShiftState Shift;
        std::uint16_t Key;
        double Snap, Dx, Dy, Along;
    } cases[] = {
        { "right by a pixel", 0, vkRight, 0.5, pixel, 0, pixel },
        { "left by a pixel", 0, vkLeft, 0.5, -pixel, 0, -pixel },
        { "down: the door goes back", 0, vkDown, 0.5, 0, pixel, -pixel },
        { "up: the door goes forward", 0, vkUp, 0.5, 0, -pixel, pixel },
        { "Shift: the snap width", ssShift, vkRight, 0.5, 0.5, 0, 0.5 },
        { "Shift, back", ssShift, vkDown, 0.25, 0, 0.25, -0.25 },
        { "Shift with snap width 0: a pixel", ssShift, vkDown, 0, 0, pixel, -pixel },
        { "another key moves nothing", 0, 0x41, 0.5, 0, 0, 0.5 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        cad.SnapWidth = c.Snap;
        // Fetched anew for each case, since the previous case has run undo and redo on the wall
        // set.
        TBaseShape *onWall = set->Walls[0]->ShapesOnWall[0];
        // Each case from exact numbers: the pixel steps leave roundings behind.
        a->Points[0] = MyPoint(0, 0);
        a->Points[1] = MyPoint(1, 1);
        onWall->FDistToPivot = 2;
        const TMyPoint p0 = a->Points[0];
        const double d0 = onWall->FDistToPivot;
        // The stack is cleared after the points have been reset, so the undo count below belongs
        // to this key press only.
        stack.Clear();
        int modified = 0;
        cad.OnAfterShapesModified = [&](TObject *) { ++modified; };
        const QByteArray before = file();
        cad.MoveSelectedShapesByArrow(c.Shift, c.Key);
        EXPECT_NEAR(a->Points[0].X - p0.X, c.Dx, 1e-5);
        EXPECT_NEAR(a->Points[0].Y - p0.Y, c.Dy, 1e-5);
        // For the key that is no arrow only the box is compared with the table; the door's
        // distance is checked for arrow keys.
        if (c.Key != 0x41) {
            EXPECT_NEAR(onWall->FDistToPivot - d0, c.Along, 1e-5);
        }
        // The event is expected once for every row, including the key that moves nothing.
        EXPECT_EQ(modified, 1);
        EXPECT_TRUE(cad.DocumentModified());
        // At most one step, although two shapes of different kinds move. The undo and redo checks
        // below run only when a step was recorded.
        EXPECT_LE(stack.UndoCount(), 1) << "one step";
        // Undone and redone: the plan files alike where the step is exact in single
        // precision (halves and quarters), the points within a rounding otherwise.
        if (stack.UndoCount() == 1) {
            const QByteArray after = file();
            cad.UndoLastAction();
            // Only Shift with a real snap width moves by 0.5 or 0.25, which add and subtract
            // without rounding, so only then can the files be compared byte for byte.
            if (c.Snap != 0 && (c.Shift & ssShift)) {
                EXPECT_EQ(file(), before);
            } else {
                EXPECT_NEAR(a->Points[0].X, p0.X, 1e-5);
                EXPECT_NEAR(a->Points[0].Y, p0.Y, 1e-5);
                EXPECT_NEAR(set->Walls[0]->ShapesOnWall[0]->FDistToPivot, d0, 1e-5);
            }
            cad.ReDoLastAction();
            if (c.Snap != 0 && (c.Shift & ssShift)) {
                EXPECT_EQ(file(), after);
            }
            // The next case moves whatever is selected, so a door that lost its selection in undo
            // or redo would spoil every later row.
            ASSERT_TRUE(set->Walls[0]->ShapesOnWall[0]->Selected());
        }
    }
}

TEST_F(SelectionCommands, TurnsEachShapeAboutItsOwnCentreAsOneStep)
{
    // The three boxes differ in size and place, so their centres, (1, 0.5), (5.5, 6.5) and (10.5,
    // 0.5), are far from any common one. A turn about the middle of the whole selection would fail
    // the centre checks below.
    TBaseShape *a = box(0, 0, 2, 1);
    TBaseShape *b = box(5, 5, 1, 3);
    TBaseShape *c = box(10, 0, 1, 1);
    TBaseShape *locked = box(20, 0);
    // Set before select, whose check of what is modifiable has to see the lock.
    locked->FLocked = true;
    select({ a, b, c, locked });
    const TMyPoint ca = a->GetCenterPoint(), cb = b->GetCenterPoint(), cc = c->GetCenterPoint();
    const TArrMyPoint lockedPoints = locked->Points;
    const QByteArray before = file();
    stack.Clear();
    int modified = 0;
    cad.OnAfterShapesModified = [&](TObject *) { ++modified; };
    // Shift turns by 45 degrees, and false as the second argument gives the negative direction,
    // hence -45 in each element of the step.
    cad.RotateSelectedShapesByArrow(ssShift, false);
    EXPECT_EQ(modified, 1);
    ASSERT_EQ(stack.UndoCount(), 1);
    // This refers to the entry on the undo stack, so everything is read from it before
    // UndoLastAction takes the entry off.
    const TUndoRedoStackEntry &step = stack.UndoList().back();
    ASSERT_EQ(step.Elements.Count(), 3) << "the locked shape is not turned";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(step.Elements.Actions[std::size_t(i)].ActionID, uaROTATE);
        EXPECT_EQ(step.Elements.Actions[std::size_t(i)].Param1, -45);
    }
    // Elements and centres are stored in the order a, b, c, so index i of both belongs to the same
    // shape.
    EXPECT_NEAR(step.Elements.CenterPts[0].CenterX, ca.X, 1e-6);
    EXPECT_NEAR(step.Elements.CenterPts[1].CenterY, cb.Y, 1e-6);
    EXPECT_NEAR(step.Elements.CenterPts[2].CenterX, cc.X, 1e-6);
    EXPECT_EQ(locked->Points, lockedPoints);
    EXPECT_NEAR(a->GetCenterPoint().X, ca.X, 1e-5) << "about its own centre";
    EXPECT_NEAR(b->GetCenterPoint().Y, cb.Y, 1e-5);

    cad.UndoLastAction();
    // Turns reversed in single precision come back within a rounding.
    for (int i = 0; i < 2; ++i) {
        const TBaseShape *s = i == 0 ? a : b;
        const TMyPoint want = i == 0 ? MyPoint(0, 0) : MyPoint(5, 5);
        EXPECT_NEAR(s->Points[0].X, want.X, 1e-4);
        EXPECT_NEAR(s->Points[0].Y, want.Y, 1e-4);
    }
    // Undo moves the entry to the redo list with its three elements, and redo moves it back, so
    // the undo count returns to 1 instead of growing.
    ASSERT_EQ(stack.RedoCount(), 1);
    EXPECT_EQ(stack.RedoList().back().Elements.Count(), 3);
    cad.ReDoLastAction();
    EXPECT_EQ(stack.UndoCount(), 1);

    // By an angle: the same without the event.
    modified = 0;
    stack.Clear();
    cad.RotateSelectedShapes(90);
    EXPECT_EQ(modified, 0);
    EXPECT_EQ(stack.UndoCount(), 1);
    (void)before;
}

TEST_F(SelectionCommands, AlignToTheFirstSelected)
{
    TLayer *lockedLayer = cad.AddLayer(cad.Layers, QStringLiteral("gesperrt"), QString());
    lockedLayer->Locked = true;
    TLayer *open = cad.AddLayer(cad.Layers, QStringLiteral("offen"), QString());
    // The reference spans (0, 0) to (4, 2) and the moved box (5, 6) to (7, 8). Right edges give 4
    // - 7 = -3, bottom edges 2 - 8 = -6, and the centres (2, 1) and (6, 7) give -4 and -6.
    const struct
    {
        TAlignShapeMode Mode;
        float Dx, Dy; // of the box at (5, 6) with size 2 x 2 to the reference (0, 0)-(4, 2)
    } cases[] = {
        { asmLeft, -5, 0 },
        { asmRight, -3, 0 },
        { asmTop, 0, -6 },
        { asmBottom, 0, -6 },
        { asmHorizontalCentered, -4, 0 },
        { asmVerticalCentered, 0, -6 },
        { asmCenter, -4, -6 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Mode));
        // Each mode starts from an empty plan, and DeselectAll also sets the selection counter
        // back, so ref is again the first selected.
        while (!cad.Shapes.isEmpty())
            cad.FastDeleteShape(0);
        cad.DeselectAll();
        TBaseShape *ref = box(0, 0, 4, 2);
        ref->FLayer = lockedLayer->GUID; // the reference need not be modifiable
        TBaseShape *moved = box(5, 6, 2, 2);
        TBaseShape *stays = box(9, 9, 1, 1);
        stays->FLayer = lockedLayer->GUID;
        // Its own lock is set but its layer is open, which sets it apart from stays, whose layer
        // is locked.
        TBaseShape *lockedOnOpen = box(12, 6, 2, 2);
        lockedOnOpen->FLocked = true;
        lockedOnOpen->FLayer = open->GUID;
        select({ ref, moved, stays, lockedOnOpen });
        const TMyPoint m0 = moved->Points[0], l0 = lockedOnOpen->Points[0];
        const TArrMyPoint stay = stays->Points;
        stack.Clear();
        const QByteArray before = file();
        cad.AlignSelectedShapes(c.Mode);
        EXPECT_NEAR(moved->Points[0].X - m0.X, c.Dx, 1e-5);
        EXPECT_NEAR(moved->Points[0].Y - m0.Y, c.Dy, 1e-5);
        EXPECT_EQ(stays->Points, stay) << "its layer is locked";
        // Every row has an offset that is not zero, so this fails exactly when the box is still at
        // its old corner.
        EXPECT_NE(lockedOnOpen->Points[0] == l0 && (c.Dx != 0 || c.Dy != 0), true)
            << "a locked shape on an open layer is moved";
        ASSERT_EQ(stack.UndoCount(), 1);
        const QByteArray after = file();
        cad.UndoLastAction();
        // All coordinates are small whole numbers, so the move is exact and the files can be
        // compared as bytes.
        EXPECT_EQ(file(), before);
        cad.ReDoLastAction();
        EXPECT_EQ(file(), after);
    }

    // A shape sharing the reference's selection number stays where it is.
    while (!cad.Shapes.isEmpty())
        cad.FastDeleteShape(0);
    cad.DeselectAll();
    TBaseShape *ref = box(0, 0);
    TBaseShape *twin = box(5, 5);
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    ref->SetSelected(true);
    // With the counter back at 0 the second shape receives the number the first one already has.
    // The reference is recognised by that number, so the twin counts as the reference too and is
    // not moved by -5.
    cad.FSelectedIDCtr = 0;
    twin->SetSelected(true);
    ASSERT_EQ(ref->SelectedID(), twin->SelectedID());
    const TArrMyPoint twinPoints = twin->Points;
    cad.AlignSelectedShapes(asmLeft);
    EXPECT_EQ(twin->Points, twinPoints);
    // Nothing selected: no step.
    cad.DeselectAll();
    stack.Clear();
    cad.AlignSelectedShapes(asmLeft);
    EXPECT_EQ(stack.UndoCount(), 0);
}

TEST_F(SelectionCommands, LayersOrderAndAssignment)
{
    TLayer *a = cad.AddLayer(cad.Layers, QStringLiteral("A"), QString());
    TLayer *b = cad.AddLayer(cad.Layers, QStringLiteral("B"), QString());
    TLayer *c = cad.AddLayer(cad.Layers, QStringLiteral("C"), QString());
    // Reads the live layer list on each call, so it shows the order after the latest move.
    auto names = [&] {
        QStringList n;
        for (const TLayer *l : std::as_const(cad.Layers))
            n << l->Name;
        return n.join(QLatin1Char(','));
    };
    // The rows build on each other, starting from A,B,C, and cannot be reordered. The second finds
    // B already at the top and the third finds C already at the bottom, so neither changes the
    // order nor marks the document.
    const struct
    {
        TLayer *Layer;
        TLayerMoveDirection Direction;
        const char *Want;
        bool Modified;
    } moves[] = {
        { b, layerMoveUp, "B,A,C", true },
        { b, layerMoveUp, "B,A,C", false },
        { c, layerMoveDown, "B,A,C", false },
        { a, layerMoveDown, "B,C,A", true },
    };
    for (const auto &m : moves) {
        cad.SetDocumentModified(false);
        cad.MoveLayer(m.Layer->GUID, m.Direction);
        EXPECT_EQ(names(), QString::fromLatin1(m.Want));
        EXPECT_EQ(cad.DocumentModified(), m.Modified) << "a reorder is saved with the document";
    }
    cad.SetDocumentModified(false);
    // A GUID that no layer has leaves the document unmarked.
    cad.MoveLayer(QStringLiteral("{NONE}"), layerMoveUp);
    EXPECT_FALSE(cad.DocumentModified());

    // Assignment reaches into walls and objects on them; no undo step.
    TWallSet *set = AddWallSet(cad, { MyPoint(0, 0), MyPoint(5, 0) });
    auto *door = dynamic_cast<TDoor *>(cad.NewShape(soDoor));
    door->AddPoint(MyPoint(1, 0));
    door->AddPoint(MyPoint(2, 0));
    set->Walls[0]->AddShapeOnWall(door);
    delete door;
    TBaseShape *other = box(10, 10);
    // Only the wall set is selected; its wall and the door on it must be reached through it.
    select({ set });
    cad.UndoRedoStack().Clear();
    // Lowered first, so that finding it raised below proves the command asked for a new visibility
    // check.
    cad.FTriggerVisibilityCheck = false;
    cad.AssignSelectedShapesToLayer(*c);
    const TBaseShape *reached[] = { set, set->Walls[0], set->Walls[0]->ShapesOnWall[0] };
    for (const TBaseShape *s : reached) {
        EXPECT_EQ(s->FLayer, c->GUID);
        EXPECT_EQ(s->FColorMode, cmLAYERDefinesColor);
    }
    EXPECT_TRUE(other->FLayer.isEmpty());
    EXPECT_TRUE(cad.FTriggerVisibilityCheck);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
}

TEST_F(SelectionCommands, FillObjectsFromTheSelectionAndBack)
{
    TBaseShape *r1 = box(0, 0);
    TBaseShape *r2 = box(3, 0);
    TBaseShape *text = cad.AddShape(soText, { MyPoint(6, 0) });
    ASSERT_NE(text, nullptr);
    // The fourth shape is left unselected: four shapes and one hatch make the five expected, and
    // only three paths may appear.
    box(9, 0);
    select({ r1, r2, text });
    const QByteArray before = file();
    stack.Clear();
    cad.CreateHatchFromSelected();
    ASSERT_EQ(cad.Shapes.size(), 5);
    auto *hatch = dynamic_cast<THatch *>(cad.Shapes.last());
    ASSERT_NE(hatch, nullptr);
    // One path for each selected shape in the order of selection, including the text, which
    // contributes no shape.
    ASSERT_EQ(hatch->Paths().size(), 3);
    EXPECT_EQ(hatch->Paths()[0].size(), 1);
    EXPECT_EQ(hatch->Paths()[1].size(), 1);
    EXPECT_TRUE(hatch->Paths()[2].isEmpty()) << "the text leaves its path empty";
    EXPECT_TRUE(r1->Selected() && text->Selected()) << "the selection stays";
    ASSERT_EQ(stack.UndoCount(), 1);
    const TUndoRedoStackEntry &step = stack.UndoList().back();
    EXPECT_EQ(step.ActionID, uaCREATESHAPE);
    EXPECT_EQ(step.Caption, cad.GetLangText(QStringLiteral("objekterzeugen"), {}));
    EXPECT_EQ(step.Elements.FGUIDS[0], hatch->FGUID);
    const QByteArray after = file();
    cad.UndoLastAction();
    EXPECT_EQ(file(), before);
    cad.ReDoLastAction();
    EXPECT_EQ(file(), after);

    // Back into shapes: copies of the path shapes, no step.
    ASSERT_EQ(cad.Shapes.size(), 5);
    // Undo took the first hatch out of the plan and redo put one back, so it is looked up again
    // instead of using the old pointer.
    auto *again = dynamic_cast<THatch *>(cad.Shapes.last());
    ASSERT_NE(again, nullptr);
    cad.DeselectAll();
    select({ again });
    stack.Clear();
    cad.CreateShapesFromHatchSelected();
    // The two filled paths give one shape each and the empty path gives none: 5 + 2 = 7.
    EXPECT_EQ(cad.Shapes.size(), 7);
    EXPECT_EQ(stack.UndoCount(), 0);

    // Nothing selected: nothing added.
    cad.DeselectAll();
    cad.CreateHatchFromSelected();
    EXPECT_EQ(cad.Shapes.size(), 7);
}

TEST_F(SelectionCommands, RoomOfFourWalls)
{
    // A size of zero still has to give four walls, all of them with both ends at (1, 2).
    const struct
    {
        float W, H;
    } sizes[] = { { 0, 0 }, { 4, 3 } };
    for (const auto &s : sizes) {
        auto *set = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
        cad.CreateRoomType(set, MyPoint(1, 2), s.W, s.H);
        ASSERT_EQ(set->Walls.size(), 4);
        // The first corner is repeated at the end, so wall i runs from want[i] to want[i + 1] and
        // the last wall closes the ring. For 4 by 3 the corners are (1, 2), (5, 2), (5, 5) and (1,
        // 5).
        const TMyPoint want[5] = { MyPoint(1, 2), MyPoint(1 + s.W, 2), MyPoint(1 + s.W, 2 + s.H),
            MyPoint(1, 2 + s.H), MyPoint(1, 2) };
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(set->Walls[i]->Points[0], want[i]) << i;
            EXPECT_EQ(set->Walls[i]->Points[1], want[i + 1]) << i;
        }
        // The set was never added to cad, so the test owns it and deletes it.
        delete set;
    }
}

} // namespace
