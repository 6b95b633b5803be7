// The control's key handlers without a window: the order of the key steps, Backspace while
// drawing, the multi-copy count, Enter and Esc, the tree menu taking keys, W cycling the
// wall input line, arrows, Ctrl+A and typed input.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/QuickMenu.h"
#include "plan/document/QuickMenu2.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/Wall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>

using namespace plan;
using namespace plantest;

namespace {

using K = TZokCad::TVirtualKey;

// Base for the key tests: they call KeyDown directly and then read the control's state. gtest
// builds a new fixture object for every test, so modes, shapes and menus set in one test do not
// reach the next.
struct ZokCadKeys : ::testing::Test
{
    // Must stay declared before cad: members are initialised in declaration order, and cad binds
    // to the object that f.cad points to.
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    // Puts the control into a known, painted state. Object snapping is off so that it cannot pull
    // points away from the coordinates the tests give. A failed ASSERT here makes gtest skip the
    // test body.
    void SetUp() override
    {
        cad.SetRatio(100);
        cad.UseObjectSnap = false;
        cad.SetOperationMode(omSelecting);
        cad.SetClientSize(800, 600);
        cad.Paint();
        ASSERT_TRUE(cad.FPainted);
    }
    // KeyDown takes the key by non-const reference, so it could change it. The call therefore
    // works on a local copy, and every key sent through this helper is also checked to come back
    // unchanged.
    void key(std::uint16_t AKey, TShiftState AShift = 0)
    {
        std::uint16_t k = AKey;
        cad.KeyDown(k, AShift);
        EXPECT_EQ(k, AKey) << "the key stays as it was";
    }
    // The points that Backspace takes back, by class: walls for a wall set, segments of three
    // points for a Bezier curve.
    static int pointsOf(const TBaseShape &AShape)
    {
        if (auto *set = dynamic_cast<const TWallSet *>(&AShape))
            return int(set->Walls.size());
        // Nine curve points count as three segments, which lets the Backspace test expect one less
        // for a curve just as for the other kinds.
        if (dynamic_cast<const TBezier *>(&AShape))
            return int(AShape.Points.size() / 3);
        return int(AShape.Points.size());
    }
    // Three points as the presses add them; a Bezier curve gets three segments.
    void drawThreePoints()
    {
        TBaseShape &shape = *cad.FCreatingShape;
        const TMyPoint pts[] = { MyPoint(1, 1), MyPoint(4, 1), MyPoint(4, 3) };
        // A wall set is fed through AddNewPoint, and pointsOf counts its walls, so it returns
        // before the loop that fills a plain point list.
        if (auto *set = dynamic_cast<TWallSet *>(&shape)) {
            for (const TMyPoint &p : pts)
                set->AddNewPoint(p);
            return;
        }
        const int each = dynamic_cast<TBezier *>(&shape) ? 3 : 1;
        // For a Bezier curve each position is added three times, shifted by 0.1 in X so that the
        // points differ: the first gives X = 1, 1.1 and 1.2. For other shapes the inner loop runs
        // once with no shift.
        for (const TMyPoint &p : pts)
            for (int i = 0; i < each; ++i)
                shape.AddPoint(p.X + i * 0.1, p.Y, 0, true, false, 0, 0);
    }
};

TEST_F(ZokCadKeys, BackspaceTakesBackTheLastPointOfTheKindsDrawnPointByPoint)
{
    struct Case
    {
        TOperationMode Mode;
        int Version;
        bool Removes;
    };
    // The outcome depends on the version as well as the mode: omPolyLine and omWall appear with
    // 2016, where a point goes, and with 2015, where nothing happens. Rectangle and stair keep
    // their points even with a version of 2016 or later.
    const Case cases[] = {
        { omPolyLine, 2016, true },
        { omPolygon, 2016, true },
        { omTubular, 2016, true },
        { omFence, 2016, true },
        { omDirectionArrow, 2016, true },
        { omWall, 2016, true },
        { omEscapeRoute, 2016, true },
        { omBezier, 2016, true },
        // The pattern grid is a polygon.
        { omPatternGridPoly, 2016, true },
        { omRectangle, 2016, false },
        { omStair, 2018, false },
        { omPolyLine, 2015, false },
        { omWall, 2015, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.Mode) << " version " << c.Version);
        cad.Version = c.Version;
        cad.SetOperationMode(c.Mode);
        ASSERT_TRUE(cad.FCreatingShape);
        drawThreePoints();
        // Measured rather than assumed to be 3, because the unit counted differs by class: walls,
        // curve segments or points.
        const int before = pointsOf(*cad.FCreatingShape);
        // The position and the modifiers are planted before the key. The key itself is sent
        // without modifiers, so ssAlt still being there afterwards shows that the repeated mouse
        // move used the stored state and not that of Backspace.
        cad.KeybInpPos = TPoint(300, 200);
        cad.LastShiftState = ssAlt;
        cad.SurfaceChanged = false;
        key(K::VK_BACK);
        EXPECT_EQ(pointsOf(*cad.FCreatingShape), c.Removes ? before - 1 : before);
        // The mouse move ran again where the mouse was, so the preview follows at once.
        EXPECT_EQ(cad.SurfaceChanged, c.Removes);
        if (c.Removes) {
            // The expected world position is converted from the same draw point that was planted
            // above, so the check holds whatever ratio and zoom are set.
            const TMyPoint m = cad.LogicalFromDrawPoint(MyPoint(300, 200));
            EXPECT_NEAR(cad.wrldPt.X, m.X, 1e-4);
            EXPECT_EQ(cad.LastShiftState, ssAlt);
        }
    }
}

TEST_F(ZokCadKeys, BackspaceWithTypedTextDeletesACharacterAndKeepsThePoints)
{
    cad.Version = 2018;
    cad.SetOperationMode(omPolyLine);
    drawThreePoints();
    // With input mode 1 and typed text present, Backspace works on the text first. Three presses
    // give "12" to "1", then "1" to empty, and the third takes the points from 3 to 2.
    cad.CurKeyboardInputMode = 1;
    cad.CurrKeyInp = QStringLiteral("12");
    key(K::VK_BACK);
    EXPECT_EQ(cad.CurrKeyInp, QStringLiteral("1"));
    EXPECT_EQ(cad.FCreatingShape->Points.size(), 3);
    key(K::VK_BACK);
    EXPECT_TRUE(cad.CurrKeyInp.isEmpty());
    EXPECT_EQ(cad.FCreatingShape->Points.size(), 3);
    // Nothing is typed any more: now a point goes.
    key(K::VK_BACK);
    EXPECT_EQ(cad.FCreatingShape->Points.size(), 2);
}

TEST_F(ZokCadKeys, TypedInputTakesDigitsCommaAndMinusAndNoShortcuts)
{
    // Gives Ctrl+A something to select, so that an unselected rectangle after the loop means the
    // shortcut did not run.
    cad.AddShape(soRectangle, { MyPoint(1, 1), MyPoint(2, 2) });
    cad.CurKeyboardInputMode = 1;
    struct Case
    {
        std::uint16_t Key;
        TShiftState Shift;
        // The whole typed text after the key, not just what this key added.
        const char *Text;
    };
    // The rows build on each other, because the text is not cleared between them; inserting or
    // moving a row changes the Text of those after it. Comma, decimal and period keys all append a
    // comma, and both minus keys append a minus. Plus, Ctrl+A and Q add nothing, while Shift does
    // not stop a numpad digit.
    const Case cases[] = {
        { '1', 0, "1" },
        { std::uint16_t(K::VK_NUMPAD0 + 7), 0, "17" },
        { '0', 0, "170" },
        { K::VK_OEM_COMMA, 0, "170," },
        { K::VK_DECIMAL, 0, "170,," },
        { K::VK_OEM_PERIOD, 0, "170,," },
        { K::VK_OEM_MINUS, 0, "170,,-" },
        { K::VK_SUBTRACT, 0, "170,,--" },
        { K::VK_ADD, 0, "170,,--" },
        { 'A', ssCtrl, "170,,--" },
        { 'Q', 0, "170,,--" },
        { std::uint16_t(K::VK_NUMPAD0 + 9), ssShift, "170,,--9" },
        { K::VK_BACK, 0, "170,,--" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.Key);
        key(c.Key, c.Shift);
        EXPECT_EQ(cad.CurrKeyInp, QString::fromLatin1(c.Text));
    }
    EXPECT_FALSE(cad.Shapes.at(0)->Selected()) << "Ctrl+A is not a shortcut while typing";
    // Leaves typing mode, so that the same letter now reaches the shortcuts.
    cad.CurKeyboardInputMode = 0;
    cad.CurrKeyInp.clear();
    key('A', ssCtrl | ssShift);
    EXPECT_TRUE(cad.Shapes.at(0)->Selected()) << "Ctrl with other modifiers still selects all";
    EXPECT_TRUE(cad.CurrKeyInp.isEmpty());
}

TEST_F(ZokCadKeys, TheModifiersOfTheLastKeyEventOfEitherKind)
{
    // The flags follow the shift state passed with the event, not the key code. Releasing with
    // ssAlt clears only Shift, and pressing Q with no modifiers then clears Alt although no
    // release of Alt was sent.
    std::uint16_t k = K::VK_SHIFT;
    cad.KeyDown(k, ssShift | ssAlt);
    EXPECT_TRUE(cad.FShiftPressed);
    EXPECT_TRUE(cad.FAltPressed);
    cad.KeyUp(k, ssAlt);
    EXPECT_FALSE(cad.FShiftPressed);
    EXPECT_TRUE(cad.FAltPressed);
    k = 'Q';
    cad.KeyDown(k, 0);
    EXPECT_FALSE(cad.FAltPressed);
}

TEST_F(ZokCadKeys, MultiCopyCountKeysAndAnyOtherKeyRebuildThePreview)
{
    cad.UseGrid = false;
    cad.AddShape(soRectangle, { MyPoint(2, 2), MyPoint(3, 3) })->SetSelected(true);
    cad.AddShape(soRectangle, { MyPoint(5, 2), MyPoint(6, 3) })->SetSelected(true);
    // Taken after the two shapes are added, so the comparison near the end covers only what the
    // preview does.
    const int steps = cad.UndoRedoStack().UndoCount();
    struct Case
    {
        TOperationMode Mode;
        std::uint16_t Key;
        int Count;
        // The count for linear and radial copies, its square for the matrix: a count of 3 gives 9
        // copies per shape, thus 18 preview shapes for the two selected ones.
        int CopiesPerShape;
    };
    const Case cases[] = {
        { omMultiCopyLinear, K::VK_ADD, 3, 3 },
        { omMultiCopyLinear, K::VK_OEM_PLUS, 4, 4 },
        { omMultiCopyLinear, K::VK_SUBTRACT, 3, 3 },
        { omMultiCopyLinear, K::VK_OEM_MINUS, 2, 2 },
        { omMultiCopyLinear, K::VK_OEM_MINUS, 1, 1 },
        // Never below one.
        { omMultiCopyLinear, K::VK_SUBTRACT, 1, 1 },
        // Another key rebuilds with the count unchanged.
        { omMultiCopyLinear, 'Q', 1, 1 },
        // Each mode starts at a count of 2 here.
        { omMultiCopyMatrix, K::VK_ADD, 3, 9 },
        { omMultiCopyMatrix, K::VK_SUBTRACT, 2, 4 },
        { omMultiCopyRadial, K::VK_OEM_MINUS, 1, 1 },
        { omMultiCopyRadial, K::VK_ADD, 2, 2 },
    };
    TOperationMode mode = omNothing;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.Mode) << " key " << c.Key);
        // The copy settings are reset only when the mode changes, so the count carries over from
        // row to row. The linear rows run 2, 3, 4, 3, 2, 1 and then stay at 1; the order of the
        // rows therefore matters.
        if (c.Mode != mode) {
            cad.SetOperationMode(c.Mode);
            mode = c.Mode;
            cad.MultiCopyInfo.Count = 2;
            cad.MultiCopyInfo.Activ = 2;
            cad.MultiCopyInfo.StartPt = MyPoint(2, 2);
            cad.MultiCopyInfo.EndPt = MyPoint(2, 4);
        }
        // Cleared before each key, so that a true value afterwards comes from this key, even where
        // the count stays the same.
        cad.SurfaceChanged = false;
        key(c.Key);
        EXPECT_EQ(cad.MultiCopyInfo.Count, c.Count);
        EXPECT_EQ(cad.OperationShapes.size(), 2 * c.CopiesPerShape);
        EXPECT_TRUE(cad.SurfaceChanged) << "the copies are drawn over the last paint";
    }
    // The linear copies of the first shape lie along the drag line, after the rebuild.
    cad.SetOperationMode(omMultiCopyLinear);
    cad.MultiCopyInfo.Count = 1;
    cad.MultiCopyInfo.Activ = 2;
    cad.MultiCopyInfo.StartPt = MyPoint(2, 2);
    cad.MultiCopyInfo.EndPt = MyPoint(2, 4);
    // Plus raises the count from 1 to 2, so two shapes give four copies, the first shape's copies
    // at indexes 0 and 1. The drag runs from Y = 2 to Y = 4, and that distance is the step between
    // copies, not the total length: the offsets are 2 and 4.
    key(K::VK_ADD);
    ASSERT_EQ(cad.OperationShapes.size(), 4);
    EXPECT_NEAR(
        cad.OperationShapes.at(0)->GetTopLeft().Y, cad.Shapes.at(0)->GetTopLeft().Y + 2, 1e-4);
    EXPECT_NEAR(
        cad.OperationShapes.at(1)->GetTopLeft().Y, cad.Shapes.at(0)->GetTopLeft().Y + 4, 1e-4);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), steps) << "the preview records nothing";
    EXPECT_FALSE(cad.UndoBlocked());
    EXPECT_EQ(cad.Shapes.size(), 2);

    // In other modes plus and minus leave the count alone.
    cad.SetOperationMode(omSelecting);
    cad.MultiCopyInfo.Count = 5;
    key(K::VK_ADD);
    EXPECT_EQ(cad.MultiCopyInfo.Count, 5);
}

TEST_F(ZokCadKeys, EnterEndsTheLineMeasureAndFixesAnEscapeRouteFirst)
{
    // A line measure ends at once on Enter: its points are dropped and the control goes back to
    // selecting.
    cad.SetOperationMode(omMeasureLine);
    cad.SelectPoints.append(TMySPoint { 1, 1 });
    cad.SelectPoints.append(TMySPoint { 3, 1 });
    key(K::VK_RETURN);
    EXPECT_TRUE(cad.SelectPoints.isEmpty());
    EXPECT_EQ(cad.OperationMode(), omSelecting);

    for (const auto lang : { lgGerman, lgEnglish }) {
        SCOPED_TRACE(int(lang));
        cad.SetLanguage(lang);
        cad.SetOperationMode(omEscapeRoute);
        // A borrowed pointer: the control keeps owning the shape. It can still be read after Enter
        // because this first Enter does not finish the route.
        auto *route = dynamic_cast<TEscapeRoute *>(cad.FCreatingShape.get());
        ASSERT_NE(route, nullptr);
        route->AddPoint(1, 1, 0, true, false, 0, 0);
        route->AddPoint(6, 1, 0, true, false, 0, 0);
        route->AddPoint(6, 4, 0, true, false, 0, 0);
        key(K::VK_RETURN);
        // The first Enter only moves the route to its next creation step, with the last point
        // added, (6, 4), as the reference for the width. The mode and the three points stay.
        EXPECT_EQ(route->FCreationMode, 1);
        EXPECT_FLOAT_EQ(route->FLastRefPt.X, 6);
        EXPECT_FLOAT_EQ(route->FLastRefPt.Y, 4);
        EXPECT_EQ(cad.DisplayMessage,
            lang == lgGerman ? QStringLiteral("Bitte verschieben Sie die Maus, um die Breite des "
                                              "Fluchtweges zu definieren. Klicken Sie die linke "
                                              "Maustaste um das Objekt fertigzustellen")
                             : QStringLiteral("Please move the mouse to define the width of the "
                                              "escape route. Click to finish drawing."));
        EXPECT_EQ(cad.OperationMode(), omEscapeRoute);
        EXPECT_EQ(route->Points.size(), 3);
    }
}

// Enter finishes the shape in the creation modes that list it; the others keep drawing.
TEST_F(ZokCadKeys, EnterFinishesInTheModesThatEndOnIt)
{
    struct Case
    {
        TOperationMode Mode;
        bool Finishes;
    };
    // The escape route is not listed because it needs two Enters, which has its own test.
    const Case cases[] = {
        { omPolyLine, true },
        { omPolygon, true },
        { omRectangle, true },
        { omTubular, true },
        { omBezier, true },
        { omTextObject, true },
        { omWall, true },
        { omStair, true },
        { omLStair, true },
        { omDimension, true },
        { omFence, true },
        { omRevisionCloudCircular, true },
        { omFireBrigadeAccessCurve, true },
        { omCreateOrthoWall, true },
        { omArc, false },
        { omCircle2, false },
        { omCircle3, false },
        { omSpiralStair, false },
        { omGraphic, false },
        { omNoteObject, false },
    };
    cad.Version = 2018;
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.Mode));
        cad.SetOperationMode(c.Mode);
        ASSERT_TRUE(cad.FCreatingShape);
        // No points are drawn first, so the outcome depends on the mode alone. Where Enter
        // finishes, the control returns to selecting and holds no creating shape; otherwise both
        // the mode and the shape remain.
        key(K::VK_RETURN);
        EXPECT_EQ(cad.OperationMode(), c.Finishes ? omSelecting : c.Mode);
        EXPECT_EQ(cad.FCreatingShape == nullptr, c.Finishes);
    }
}

TEST_F(ZokCadKeys, EnterClosesTheLassoAtTheSnappedPoint)
{
    TBaseShape *inside = cad.AddShape(soRectangle, { MyPoint(3, 3), MyPoint(4, 4) });
    TBaseShape *outside = cad.AddShape(soRectangle, { MyPoint(9, 3), MyPoint(10, 4) });
    cad.DoPreCalc_VisibilityAndModifiableCheck();
    cad.SetOperationMode(omSelectingPOLY);
    cad.SelectPoints.append(TMySPoint { 2, 2 });
    cad.SelectPoints.append(TMySPoint { 6, 2 });
    cad.SelectPoints.append(TMySPoint { 6, 6 });
    // The last corner comes from the mouse.
    cad.FSnapPt = MyPoint(2, 6);
    key(K::VK_RETURN);
    EXPECT_TRUE(inside->Selected());
    EXPECT_FALSE(outside->Selected());
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.SelectPoints.isEmpty());
}

TEST_F(ZokCadKeys, TheSecondEnterFinishesTheEscapeRoute)
{
    cad.SetOperationMode(omEscapeRoute);
    for (const TMyPoint &p : { MyPoint(1, 1), MyPoint(6, 1), MyPoint(6, 4) })
        cad.FCreatingShape->AddPoint(p);
    key(K::VK_RETURN);
    ASSERT_TRUE(cad.FCreatingShape);
    // After the first Enter the route is still being created and has not joined the plan; the
    // second Enter adds it, as a single undo step.
    EXPECT_TRUE(cad.Shapes.isEmpty());
    key(K::VK_RETURN);
    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_NE(dynamic_cast<TEscapeRoute *>(cad.Shapes.at(0)), nullptr);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
}

TEST_F(ZokCadKeys, EscapeClosesContainerTreeAndCopiesAndReturnsToSelecting)
{
    cad.QuickMenuType = 1;
    cad.SwitchQuickMenu();
    ASSERT_TRUE(cad.QuickMenu2().Visible());
    cad.DisplayMessage = QStringLiteral("hint");
    cad.SetOperationMode(omMultiCopyLinear);
    cad.AddShape(soRectangle, { MyPoint(1, 1), MyPoint(2, 2) })->SetSelected(true);
    cad.MultiCopyInfo.Count = 2;
    // Builds the copies without a key press, so that there is a preview for Escape to remove.
    cad.UpdateMultiCopyPreview();
    ASSERT_FALSE(cad.OperationShapes.isEmpty());
    key(K::VK_ESCAPE);
    EXPECT_TRUE(cad.DisplayMessage.isEmpty());
    EXPECT_FALSE(cad.QuickMenu2().Visible());
    EXPECT_FALSE(cad.QuickMenuVisible);
    EXPECT_TRUE(cad.OperationShapes.isEmpty());
    EXPECT_EQ(cad.OperationMode(), omSelecting);
}

// A key that the shown tree answers ends the handling: Ctrl+A with the tree's group "A" open
// selects nothing, and an answered Space does not switch the menu.
TEST_F(ZokCadKeys, KeysTheTreeAnswersGoNoFurther)
{
    TBaseShape *r = cad.AddShape(soRectangle, { MyPoint(1, 1), MyPoint(2, 2) });
    // Type 1 makes Space switch the tree menu; the ring test below uses 0.
    cad.QuickMenuType = 1;
    TQuickMenu2 &tree = cad.QuickMenu2();
    key(K::VK_SPACE);
    ASSERT_TRUE(tree.Visible()) << "Space opens the tree menu";
    key('P');
    TQuickMenu2ElementBase *plan = tree.Elements().GetItem(0);
    ASSERT_TRUE(plan->FExpanded) << "P opens the group Plan";
    EXPECT_TRUE(tree.FSETHOTBYMOUSE) << "the mouse takes the highlight again afterwards";
    key('A', ssCtrl);
    EXPECT_FALSE(r->Selected()) << "the tree took A";
    EXPECT_TRUE(tree.Visible());
    // An entry run by its key hides the tree, collapses it and ends the handling.
    TQuickMenu2ElementBase *hoch = tree.Elements().FindByNameAll(QStringLiteral("Hoch"));
    ASSERT_NE(hoch, nullptr);
    int runs = 0;
    // Replaces the entry's action with a counter, so the test sees that the key ran it exactly
    // once.
    hoch->CallBackProc2 = [&] { ++runs; };
    key('A');
    key('H');
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(tree.Visible());
    EXPECT_FALSE(plan->FExpanded);
    EXPECT_TRUE(tree.FSETHOTBYMOUSE);
    // A failing entry leaves the highlight to the mouse again.
    key(K::VK_SPACE);
    ASSERT_TRUE(tree.Visible());
    // Running the entry collapsed the tree, so the path to it has to be opened again from the top
    // group.
    key('P');
    key('A');
    hoch->CallBackProc2 = [] { throw std::runtime_error("host"); };
    std::uint16_t h = 'H';
    EXPECT_THROW(cad.KeyDown(h, 0), std::runtime_error);
    EXPECT_TRUE(tree.FSETHOTBYMOUSE);
    // Closes the tree after the failed entry. Space toggles the menu, so the next Space opens it
    // only if it is hidden by then.
    key(K::VK_ESCAPE);
    // A key the tree does not answer goes on: Delete deletes, Space closes the tree.
    key(K::VK_SPACE);
    ASSERT_TRUE(tree.Visible());
    // Selected only now, because the earlier check on Ctrl+A needed the rectangle unselected.
    r->SetSelected(true);
    key(K::VK_DELETE);
    EXPECT_TRUE(cad.Shapes.isEmpty());
    key(K::VK_SPACE);
    EXPECT_FALSE(tree.Visible());
}

TEST_F(ZokCadKeys, SpaceSwitchesTheRingAndDeleteDeletesAsOneStep)
{
    cad.QuickMenuType = 0;
    key(K::VK_SPACE);
    EXPECT_TRUE(cad.QuickMenu().Visible());
    key(K::VK_SPACE);
    EXPECT_FALSE(cad.QuickMenu().Visible());

    cad.AddShape(soRectangle, { MyPoint(1, 1), MyPoint(2, 2) })->SetSelected(true);
    cad.AddShape(soRectangle, { MyPoint(4, 1), MyPoint(5, 2) })->SetSelected(true);
    // Left unselected, so it must survive: three shapes become one, and the two removals together
    // add one undo step.
    cad.AddShape(soRectangle, { MyPoint(7, 1), MyPoint(8, 2) });
    const int steps = cad.UndoRedoStack().UndoCount();
    key(K::VK_DELETE);
    EXPECT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), steps + 1);
}

TEST_F(ZokCadKeys, WStepsTheWallInputLineAndComesBackToTheCentreLine)
{
    cad.EnhancedWallCreationMode = true;
    cad.SetOperationMode(omWall);
    auto *set = dynamic_cast<TWallSet *>(cad.FCreatingShape.get());
    ASSERT_NE(set, nullptr);
    set->AddNewPoint(MyPoint(1, 1));
    using M = TMakeParLinesInputMode;
    // Starting from the centre line, three presses go through the upper and lower line and back,
    // so the last entry also proves that the cycle closes.
    const M expected[] = { M::imUpperLine, M::imLowerLine, M::imCenterLine };
    for (const M m : expected) {
        cad.SurfaceChanged = false;
        key('W');
        EXPECT_EQ(set->FWallInputMode, m);
        EXPECT_TRUE(cad.SurfaceChanged) << "the preview follows at once";
    }
    // Not while attaching to a wall set, nor without the enhanced mode.
    cad.AttachWallSetGUID = QStringLiteral("{X}");
    key('W');
    EXPECT_EQ(set->FWallInputMode, M::imCenterLine);
    cad.AttachWallSetGUID.clear();
    cad.EnhancedWallCreationMode = false;
    key('W');
    EXPECT_EQ(set->FWallInputMode, M::imCenterLine);
}

TEST_F(ZokCadKeys, ArrowsMoveWithModifiersAndScrollOnlyWhenAsked)
{
    cad.UseGrid = false;
    cad.SetZoom(4);
    // Starts the view away from the origin, which leaves room to scroll left as well as down.
    cad.SetTopLeft(200, 200);
    TBaseShape *r = cad.AddShape(soRectangle, { MyPoint(1, 1), MyPoint(2, 2) });
    r->SetSelected(true);
    // Reads the shape anew on each call, so every comparison uses its current position.
    const auto left = [&] { return r->GetTopLeft().X; };
    const float x0 = left();
    const TPoint tl = cad.TopLeft();

    key(K::VK_LEFT);
    EXPECT_EQ(cad.TopLeft(), tl) << "no scrolling unless DirectionKeyScrolling";
    EXPECT_FLOAT_EQ(left(), x0);

    key(K::VK_LEFT, ssShift);
    EXPECT_LT(left(), x0) << "Shift+Left moves the selection";
    EXPECT_EQ(cad.TopLeft(), tl);
    const float x1 = left();
    key(K::VK_RIGHT, ssCtrl);
    EXPECT_GT(left(), x1);

    cad.DirectionKeyScrolling = true;
    const int small = cad.HorzScroller().SmallChange;
    // With a step of zero the scroll checks below would pass without any scrolling.
    ASSERT_GT(small, 0);
    const float x2 = left();
    key(K::VK_LEFT);
    EXPECT_EQ(cad.TopLeft().x(), tl.x() - small);
    key(K::VK_DOWN);
    EXPECT_EQ(cad.TopLeft().y(), tl.y() + cad.VertScroller().SmallChange);
    EXPECT_FLOAT_EQ(left(), x2) << "plain arrows move nothing";
    // The view stays at the one step left made by the plain arrow above; a scroll here would make
    // it two.
    key(K::VK_LEFT, ssShift);
    EXPECT_EQ(cad.TopLeft().x(), tl.x() - small) << "with Shift they do not scroll";

    // Page keys turn the selection with a modifier only.
    const TMyPoint p0 = r->Points.at(0);
    key(K::VK_PRIOR);
    EXPECT_FLOAT_EQ(r->Points.at(0).X, p0.X);
    key(K::VK_PRIOR, ssShift);
    EXPECT_NE(r->Points.at(0).X, p0.X);
}

} // namespace
