// The mode switch: every tool entered from every mode (its shape, pointer, keyboard state,
// events and last-tool memory), the tools' working state, hints, the wall-object templates,
// see-through walls, and the hover over a selected shape's handles.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/ZokDynamicGroup.h"
#include "plan/shapes/Door.h"
#include "plan/shapes/NoteObject.h"
#include "plan/shapes/RevisionCloud.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/Window.h"

#include <gtest/gtest.h>

#include <set>

using namespace plan;
using namespace plantest;

namespace {

// Modes are swept as plain integers from 0 to 94 and cast to TOperationMode, so the last row of
// the table (94) is also the last value tried. A mode added beyond that is not covered until this
// count grows.
constexpr int modeCount = 95;
// No shape; a copy of the next wall object.
constexpr int noShape = -1;
// Not a shape type but a marker. The sweep replaces it with door for mode 40, window for mode 41,
// and otherwise the type of the wall object that was the template before the change.
constexpr int wallObjectCopy = -2;
// Keyboard column: unchanged (-1) or the control's keyboard mode (-2); else the value.
constexpr int kbDash = -1;
// The unchanged case has one refinement in the sweep: a keyboard state of 5 stays 5, while any
// other state is expected to fall back to 0.
constexpr int kbCopy = -2;

// One expectation shared by all modes in its list. The columns are read separately, so -1 can mean
// "no shape" in one and "unchanged" in another without clashing.
struct Row
{
    // An initializer_list only refers to its elements. Copying a Row out of the table is fine
    // because the backing arrays live as long as the static table does.
    std::initializer_list<int> modes;
    int shape;
    char cursor; // 'd' default, 'h' hand, '-' unchanged
    int keyboard;
};

// The set-up table of the tools.
const Row setUpTable[] = {
    { { 3, 89, 90 }, noShape, '-', kbDash },
    { { 5 }, soPolyLine, 'd', kbCopy },
    { { 6 }, soPolygon, 'd', kbCopy },
    { { 7, 8, 57, 58 }, soEllipse, 'd', kbCopy },
    { { 9 }, soRectangle, 'd', kbCopy },
    { { 10 }, soPolyangle, 'd', kbCopy },
    { { 11 }, soArc, 'd', kbCopy },
    { { 12 }, soTubular, 'd', kbCopy },
    { { 13 }, soBezier, 'd', kbDash },
    { { 14 }, soText, 'd', kbCopy },
    { { 15 }, soGraphic, 'd', kbCopy },
    { { 18, 19, 20 }, soWallset, 'd', kbCopy },
    { { 21, 22, 23, 24, 25 }, soStair, 'd', kbDash },
    { { 31 }, wallObjectCopy, '-', kbDash },
    { { 39, 40, 41 }, wallObjectCopy, 'd', kbDash },
    { { 45 }, noShape, 'd', kbDash },
    { { 46 }, soWallset, '-', 6 },
    { { 47, 48 }, soWallset, 'd', kbDash },
    { { 51 }, soDimension, 'd', kbDash },
    { { 52, 92 }, soDimRoom, 'd', kbDash },
    { { 53 }, noShape, 'h', kbDash },
    { { 54, 55 }, soEscape, 'd', kbDash },
    { { 56 }, soArrow, 'd', kbDash },
    { { 64 }, noShape, '-', kbDash },
    { { 65, 66 }, soPatternGrid, 'd', kbCopy },
    { { 68, 69, 70 }, noShape, '-', kbDash },
    { { 71, 72 }, noShape, 'd', 6 },
    { { 74 }, soChairs, 'd', kbDash },
    { { 75 }, soTable, 'd', kbDash },
    { { 76 }, soFence, 'd', kbCopy },
    { { 77 }, soDirectionArrow, 'd', kbCopy },
    { { 78, 79 }, soEscapeRoute, 'd', kbCopy },
    { { 80 }, soScaleRuler, 'd', kbDash },
    { { 82 }, soCurvedPolygon, 'd', kbDash },
    { { 83 }, soEnhGraphic, 'd', kbDash },
    { { 85, 86, 87 }, soRevisionCloud, 'd', kbCopy },
    { { 88 }, soXRef, 'd', kbCopy },
    { { 91 }, soNoteObject, 'd', kbCopy },
    { { 94 }, soFireBrigadeAccessCurve, 'd', kbDash },
};

// Linear search in which the first row naming the mode wins, so a mode should appear in one row
// only.
Row rowOf(int mode)
{
    for (const Row &r : setUpTable)
        for (int m : r.modes)
            if (m == mode)
                return r;
    // A mode without a row, such as 0 or 42, is expected to make no shape and leave the cursor
    // alone. Forgetting to list a new tool therefore shows up as a failed shape or cursor
    // expectation, not as a skipped mode.
    return Row { {}, noShape, '-', kbDash };
}

// The 50 tools remembered as the last tool.
const std::set<int> toolModes = { 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23,
    24, 25, 40, 41, 43, 44, 45, 46, 47, 48, 49, 51, 52, 54, 55, 56, 57, 58, 65, 66, 67, 74, 75,
    76, 77, 78, 79, 80, 82, 88, 91, 92, 94 };
// Used twice: against the control's own predicate, and as the list of modes that must turn on
// see-through walls.
const std::set<int> wallModifyingModes = { 18, 19, 20, 31, 39, 40, 41, 42, 45, 46, 47, 48 };

// Relies on the selection modes being the contiguous values 1 to 3.
bool isSelection(int m)
{
    return m >= 1 && m <= 3;
}

// Each test gets a fresh control whose callbacks write into these members. Tests reset the
// counters and hints themselves just before the step they want to observe.
struct OperationMode : ::testing::Test
{
    ConverterFixture f;
    // Bound to the control inside f, so f has to be declared first; members are initialised in
    // declaration order.
    TZokCad &cad = *f.cad;
    int changed = 0;
    int lastAction = 0;
    int cursorChanges = 0;
    QStringList hints;
    TOperationMode modeAtChange = omNothing;
    bool shapeAtChange = false;

    void SetUp() override
    {
        cad.SetRatio(100);
        // Takes a snapshot while the event is running. The mode and the presence of a shape at
        // that moment reveal where in the switch the event is fired, which could not be told once
        // SetOperationMode has returned.
        cad.OnOperationModeChanged = [this](TObject *) {
            ++changed;
            modeAtChange = cad.OperationMode();
            shapeAtChange = cad.FCreatingShape != nullptr;
        };
        cad.OnUpdateLastAction = [this](TObject *) { ++lastAction; };
        cad.OnCursorChanged = [this] { ++cursorChanges; };
        cad.OnSetHintMessage = [this](TObject *, const QString &h) { hints << h; };
    }
    void set(int mode) { cad.SetOperationMode(TOperationMode(mode)); }
    // Gives noShape for a null pointer, so the result can be compared directly with the table's
    // shape column.
    int creatingType() const
    {
        return cad.FCreatingShape ? int(cad.GetShapeType(cad.FCreatingShape.get())) : noShape;
    }
};

// Runs all 95 x 95 pairs, including each mode to itself, because the outcome may depend on the
// keyboard state and wall template the previous mode left behind.
TEST_F(OperationMode, EveryModeFromEveryMode)
{
    // The setting that the kbCopy rows must copy into CurKeyboardInputMode.
    cad.KeyboardInputMode = kimPolar;
    for (int from = 0; from < modeCount; ++from) {
        for (int to = 0; to < modeCount; ++to) {
            set(from);
            // Planted after entering the first mode and before the second. No row expects the
            // hourglass as a set cursor, so finding it afterwards means the cursor was not
            // touched.
            cad.SetCursor(crHourGlass);
            // Clears what entering the first mode may have stored, so that a remembered tool can
            // only come from the second change.
            cad.FLastOperationMode = omNothing;
            const int keyboardBefore = cad.CurKeyboardInputMode;
            // Read before the switch because entering the door or window tool replaces the
            // template. Modes 31 and 39 must copy whatever type was there beforehand.
            const int nextWallType = int(cad.GetShapeType(cad.FNextWallObject));
            changed = lastAction = 0;
            set(to);
            SCOPED_TRACE(testing::Message() << "from " << from << " to " << to);
            ASSERT_EQ(int(cad.OperationMode()), to);
            const Row row = rowOf(to);
            int shape = row.shape;
            if (shape == wallObjectCopy)
                shape = to == 40 ? int(soDoor) : (to == 41 ? int(soWindow) : nextWallType);
            EXPECT_EQ(creatingType(), shape);
            if (cad.FCreatingShape) {
                // A copied wall object brings its template's points along, so only the other tools
                // have to start empty.
                EXPECT_TRUE(cad.FCreatingShape->Points.isEmpty() || row.shape == wallObjectCopy) << "a new, empty shape";
            }
            const TCursor cursor
                = row.cursor == 'd' ? crDefault : (row.cursor == 'h' ? crHandPoint : crHourGlass);
            EXPECT_EQ(cad.Cursor(), cursor);
            // Example: mode 46 sets the state to 6. Going on to mode 21, a dash row, finds 6
            // rather than 5 and must end at 0. Had the state been 5, it would stay 5.
            const int keyboard = row.keyboard == kbCopy
                ? int(kimPolar)
                : (row.keyboard == kbDash ? (keyboardBefore == 5 ? 5 : 0) : row.keyboard);
            EXPECT_EQ(cad.CurKeyboardInputMode, keyboard);
            // Entering the mode that is already active reports nothing, although the shape
            // expectation above still holds for it.
            EXPECT_EQ(changed, from != to ? 1 : 0);
            // Re-entering a tool does not store it again, and the update event must come exactly
            // when something is stored.
            const bool remembered = from != to && !isSelection(to) && toolModes.count(to);
            EXPECT_EQ(int(cad.FLastOperationMode), remembered ? to : int(omNothing));
            EXPECT_EQ(lastAction, remembered ? 1 : 0);
        }
    }
    // The tool sets of the control agree with the lists.
    for (int m = 0; m < modeCount; ++m) {
        // The two static predicates are checked for every mode, so a change to the control's sets
        // must be repeated in the lists above.
        EXPECT_EQ(TZokCad::IsCreationMode(TOperationMode(m)), toolModes.count(m) == 1) << m;
        EXPECT_EQ(TZokCad::IsWallModifyingMode(TOperationMode(m)), wallModifyingModes.count(m) == 1)
            << m;
    }
}

// The change is reported after the mode is stored and before the tool's shape is made; an
// unfinished shape goes on a change, on any selection mode, and when its tool makes a new one.
TEST_F(OperationMode, UnfinishedShapesAndTheChangeEvent)
{
    set(omPolyLine);
    EXPECT_EQ(modeAtChange, omPolyLine);
    EXPECT_FALSE(shapeAtChange) << "reported before the set-up";
    // The added point marks this shape as the old one; an empty point list after re-entering the
    // tool proves that a new shape was made.
    cad.FCreatingShape->AddPoint(MyPoint(1, 1));
    changed = 0;
    set(omPolyLine);
    EXPECT_EQ(changed, 0);
    ASSERT_NE(cad.FCreatingShape, nullptr);
    EXPECT_TRUE(cad.FCreatingShape->Points.isEmpty()) << "the unfinished polyline is replaced";

    struct Case
    {
        TOperationMode mode;
        bool kept;
    };
    // Each mode is entered twice with a shape planted in between. The second call is no change of
    // mode, so this separates the selection modes, which drop a pending shape even then, from
    // modes that leave it alone.
    for (const Case &k : { Case { omSelecting, false }, Case { omSelectingPOLY, false },
             Case { omPipette, true }, Case { omZoomInRect, true } }) {
        set(k.mode);
        cad.FCreatingShape.reset(cad.NewShape(soPolyLine));
        // Kept for comparing identity only. In the selection cases the shape is gone after the
        // next call, so it must not be dereferenced.
        TBaseShape *pending = cad.FCreatingShape.get();
        set(k.mode);
        EXPECT_EQ(cad.FCreatingShape.get() == pending, k.kept) << int(k.mode);
        EXPECT_EQ(cad.FCreatingShape != nullptr, k.kept) << int(k.mode);
    }
    // A mode change while a wall set or a stair is half drawn frees it.
    for (TOperationMode m : { omWall, omSpiralStair }) {
        set(m);
        cad.FCreatingShape->AddPoint(MyPoint(0, 0));
        cad.FCreatingShape->AddPoint(MyPoint(1, 0));
        set(omPipette);
        EXPECT_EQ(cad.FCreatingShape, nullptr);
    }
    // Finishing takes the shape over; the plan holds it and the next change frees nothing.
    set(omRectangle);
    // release() empties FCreatingShape while passing the shape on. With get() instead, the control
    // would still own it and the next change would free a shape the plan uses.
    cad.AddShape(cad.FCreatingShape.release());
    set(omSelecting);
    EXPECT_EQ(cad.Shapes.size(), 1);
}

// Fills the tools' working fields with values that differ from their reset values, enters one
// mode, and checks which fields were reset. Both directions matter: a tool must clear its own
// state and must leave the state of other tools alone.
TEST_F(OperationMode, WorkingStateOfTheTools)
{
    for (int to = 0; to < modeCount; ++to) {
        SCOPED_TRACE(to);
        set(omPipette);
        // From here on the seeds are chosen to be neither empty, 0 nor -1, except where a reset
        // value is deliberately different, so a surviving value can be told from a reset one.
        cad.FWallCreateSnapPts = { MyPoint(1, 1) };
        cad.FWallSnapRays = { TwoPoint {} };
        cad.LastClickedPoint = MyPoint(3, 4);
        cad.moveInitPtTopLeft = MyPoint(5, 6);
        cad.MultiCopyInfo.Activ = 7;
        cad.SelectPoints = { TMySPoint { 1, 2 } };
        cad.CutWallStartGUID = cad.CutWallEndGUID = cad.CurWallInitialWallSet = "x";
        cad.CutWallStartDist = cad.CutWallEndDist = 2;
        cad.OrthoWallRef2 = cad.OrthoWallRef3 = MyPoint(2, 2);
        cad.ExtrudeEdgeMode = 3;
        cad.ExtrWall1 = cad.ExtrWall2 = 4;
        cad.ExtrWallSetGUID = "y";
        cad.FHilfPt1 = MyPoint(8, 8);
        cad.AttachWallSetGUID = "z";
        cad.EckeRefPt1 = cad.EckeRefPt2 = MyPoint(9, 9);
        cad.SetPanningMode(pmIntern);
        set(to);
        EXPECT_TRUE(cad.FWallCreateSnapPts.isEmpty());
        EXPECT_TRUE(cad.FWallSnapRays.isEmpty());
        // This point resets to 0, whereas the other reference points below reset to -1.
        EXPECT_EQ(cad.LastClickedPoint.X, 0);
        EXPECT_EQ(cad.LastClickedPoint.Y, 0);
        // Moving and pasting still need the start position, so they are the two modes that keep 5,
        // 6.
        const bool keepsMoveStart = to == omMoveShape || to == omPasteShapesFromClipboard;
        EXPECT_EQ(cad.moveInitPtTopLeft.X, keepsMoveStart ? 5 : -1);
        EXPECT_EQ(cad.moveInitPtTopLeft.Y, keepsMoveStart ? 6 : -1);
        const bool multi = to >= 68 && to <= 70;
        EXPECT_EQ(cad.MultiCopyInfo.Activ, multi ? 1 : 0);
        if (multi) {
            // Modes 68, 69 and 70 give copy modes 1, 2 and 3.
            EXPECT_EQ(cad.MultiCopyInfo.Mode, to - 67);
        }
        // Collected selection points are dropped on entering these three modes and survive any
        // other change.
        EXPECT_EQ(cad.SelectPoints.isEmpty(), to == 3 || to == 89 || to == 90);
        const bool cut = to == omCutWall;
        EXPECT_EQ(cad.CutWallStartGUID.isEmpty() && cad.CutWallEndGUID.isEmpty()
                && cad.CurWallInitialWallSet.isEmpty(),
            cut);
        EXPECT_EQ(cad.CutWallStartDist, cut ? -1 : 2);
        EXPECT_EQ(cad.CutWallEndDist, cut ? -1 : 2);
        EXPECT_EQ(cad.OrthoWallRef2.X, to == omCreateOrthoWall ? -1 : 2);
        EXPECT_EQ(cad.OrthoWallRef3.Y, to == omCreateOrthoWall ? -1 : 2);
        // Both edge tools share the same fields and therefore the same reset.
        const bool extrude = to == omExtrudeEdge || to == omRoundEdge;
        EXPECT_EQ(cad.ExtrudeEdgeMode, extrude ? 0 : 3);
        EXPECT_EQ(cad.ExtrWall1, extrude ? -1 : 4);
        EXPECT_EQ(cad.ExtrWall2, extrude ? -1 : 4);
        EXPECT_EQ(cad.ExtrWallSetGUID.isEmpty(), extrude);
        EXPECT_EQ(cad.FHilfPt1.X, to == omSetRatioByDistance ? -1 : 8);
        // The three wall tools clear the attachment and corner references, so a new wall set does
        // not start from those of an earlier one.
        const bool wall = to >= 18 && to <= 20;
        EXPECT_EQ(cad.AttachWallSetGUID.isEmpty(), wall);
        EXPECT_EQ(cad.EckeRefPt1.X, wall ? -1 : 9);
        EXPECT_EQ(cad.EckeRefPt2.Y, wall ? -1 : 9);
        EXPECT_EQ(cad.PanningMode(), to == omPanningExtern ? pmExtern : pmIntern);
    }
}

TEST_F(OperationMode, ToolShapesTakeTheirDefaultsAndHints)
{
    // Walls: the default thickness when asked for; the thickness drawn with the mouse.
    cad.DefaultWallOptions.UseOptions = true;
    // Differs from the 0.365 expected further down when the options are off, so the two sources of
    // the thickness cannot be confused.
    cad.DefaultWallOptions.Width = 0.24;
    for (TOperationMode m : { omWall, omRoom_Type1, omCreateOrthoWall, omWallMode1 }) {
        set(m);
        // This local hides the fixture's set() for the rest of the loop body; a further mode
        // change inside it would have to be written as this->set().
        auto *set = dynamic_cast<TWallSet *>(cad.FCreatingShape.get());
        ASSERT_NE(set, nullptr);
        // omWallMode1 ignores the default width even with the options on: it starts at 0.0001,
        // since the thickness is drawn with the mouse.
        EXPECT_DOUBLE_EQ(set->FDickeToUse, m == omWallMode1 ? 0.0001 : 0.24) << int(m);
        if (m == omWallMode1) {
            EXPECT_EQ(set->FTemp, 0);
        }
    }
    cad.DefaultWallOptions.UseOptions = false;
    set(omWall);
    EXPECT_DOUBLE_EQ(dynamic_cast<TWallSet *>(cad.FCreatingShape.get())->FDickeToUse, 0.365);

    // Stairs: Temp 0, the stairway options, the spiral's hint in either language.
    cad.DefaultStairwayOptions = { true, 1.4, 0.28, 0.17, true, true, false, 0.07 };
    hints.clear();
    set(omSpiralStair);
    auto *stair = dynamic_cast<TStair *>(cad.FCreatingShape.get());
    ASSERT_NE(stair, nullptr);
    EXPECT_EQ(stair->FTemp, 0);
    // The options are given in declaration order, so 1.4, 0.28 and 0.17 must arrive as width,
    // tread and rise. Distinct numbers expose swapped fields.
    EXPECT_EQ(stair->FStufenBreite, 1.4);
    EXPECT_EQ(stair->FStufenAuftritt, 0.28);
    EXPECT_EQ(stair->FStufenSteigung, 0.17);
    // Left and right banister get opposite values for the same reason.
    EXPECT_TRUE(stair->FPodest && stair->FBanisterLeft && !stair->FBanisterRight);
    EXPECT_EQ(stair->FBanisterWidth, 0.07);
    ASSERT_EQ(hints.size(), 1);
    EXPECT_EQ(hints[0], cad.GetLangText("spiralstairmsg1", "?"));
    EXPECT_TRUE(hints[0].startsWith(QStringLiteral("Benutzen Sie die Tasten [+] und [-]")));
    hints.clear();
    set(omLStair);
    EXPECT_TRUE(hints.isEmpty());

    // Revision clouds: their creating mode.
    for (int m : { 85, 86, 87 }) {
        set(m);
        auto *cloud = dynamic_cast<TRevisionCloud *>(cad.FCreatingShape.get());
        ASSERT_NE(cloud, nullptr);
        // Modes 85, 86 and 87 map to creating modes 0, 1 and 2.
        EXPECT_EQ(cloud->RefCreatingMode, m - 85);
    }
}

// The enhanced wall creation: the side choice (5) and the typed texts survive later changes.
TEST_F(OperationMode, EnhancedWallInputSurvivesModeChanges)
{
    const QString hint = QStringLiteral(
        "Drücken Sie die [W]-Taste, um den Wanderstellungsmodus (Innen, Mitte, Außen) zu wechseln.");
    cad.EnhancedWallCreationMode = true;
    set(omRoom_Type1);
    EXPECT_EQ(hints, QStringList { hint });
    // The room tool shows the same hint but does not enter the side choice; of the two tools tried
    // here, only omWall switches the keyboard state to 5.
    EXPECT_NE(cad.CurKeyboardInputMode, 5);
    hints.clear();
    set(omWall);
    EXPECT_EQ(hints, QStringList { hint });
    EXPECT_EQ(cad.CurKeyboardInputMode, 5);
    cad.KeyInpX = "1";
    cad.CurrKeyInp = "2";
    for (TOperationMode m : { omPipette, omSelecting, omRectangle, omZoomInRect }) {
        set(m);
        EXPECT_EQ(cad.KeyInpX, "1") << int(m);
        EXPECT_EQ(cad.CurrKeyInp, "2") << int(m);
        // The rectangle tool copies the control's keyboard mode and so overwrites the 5, while the
        // other three leave it. The typed texts survive in both cases.
        EXPECT_EQ(cad.CurKeyboardInputMode, m == omRectangle ? int(cad.KeyboardInputMode) : 5);
        // Undoes what the rectangle did, because the next mode in the list is again expected to
        // find and keep 5.
        cad.CurKeyboardInputMode = 5;
    }
    // Not enhanced: no hint, the keyboard mode copied.
    cad.EnhancedWallCreationMode = false;
    // Leaves the side choice first; otherwise a leftover 5 could hide whether the mode was really
    // copied.
    cad.CurKeyboardInputMode = 0;
    hints.clear();
    set(omWall);
    EXPECT_TRUE(hints.isEmpty());
    EXPECT_EQ(cad.CurKeyboardInputMode, int(cad.KeyboardInputMode));
}

// Entering the window or door tool builds the template in FNextWallObject, and the shape being
// created is a separate copy of it.
TEST_F(OperationMode, DoorAndWindowTemplates)
{
    struct Case
    {
        const char *name;
        bool options;
    };
    for (const Case &k : { Case { "built-in values", false }, Case { "options", true } }) {
        SCOPED_TRACE(k.name);
        // The values are filled in for both cases and only the first flag differs. With the flag
        // off they must be ignored in favour of the built-in ones.
        cad.DefaultWindowOptions = { k.options, 1.5, 1.4, 0.9, 0.07, 0.02, wamUser, true };
        cad.DefaultDoorOptions = { k.options, 0.9, 2.1, dvwFluegelDoppelt, true, true };
        hints.clear();
        set(omWindow);
        auto *w = dynamic_cast<TWindow *>(cad.FNextWallObject);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(hints, QStringList { cad.GetLangText("fensternuraufwand", "?") });
        EXPECT_DOUBLE_EQ(w->FLaenge, k.options ? 1.5 : 1.0);
        ASSERT_EQ(w->Points.size(), 2);
        // The length has to reach the geometry too: the second point lies at the window's length,
        // 1.5 or 1.0. Points hold floats, hence the float comparison.
        EXPECT_FLOAT_EQ(w->Points[1].X, k.options ? 1.5f : 1.0f);
        EXPECT_DOUBLE_EQ(w->FHoehe, k.options ? 1.4 : 1.25);
        EXPECT_DOUBLE_EQ(w->FBRH, k.options ? 0.9 : 0.75);
        EXPECT_DOUBLE_EQ(w->FRahmenDicke, k.options ? 0.07 : 0.05);
        EXPECT_DOUBLE_EQ(w->FAbstandInnen, k.options ? 0.02 : 0.0);
        EXPECT_EQ(w->FWindowAlignMode, k.options ? wamUser : wamCenter);
        EXPECT_EQ(w->FMirrored, k.options);
        EXPECT_EQ(cad.GetShapeType(cad.FCreatingShape.get()), soWindow);
        EXPECT_NE(cad.FCreatingShape.get(), cad.FNextWallObject) << "a copy";

        set(omDoor);
        auto *d = dynamic_cast<TDoor *>(cad.FNextWallObject);
        ASSERT_NE(d, nullptr);
        EXPECT_DOUBLE_EQ(d->FLaenge, k.options ? 0.9 : 1.0);
        EXPECT_DOUBLE_EQ(d->FHoehe, k.options ? 2.1 : 2.2);
        EXPECT_EQ(d->FDoorViewStyle, k.options ? dvwFluegelDoppelt : dvwFluegel);
        EXPECT_EQ(d->FRichtung, k.options);
        EXPECT_EQ(d->FMirrored, k.options);
        // Placing takes a copy of the door now kept.
        set(omPlaceObjectOnWall);
        // The door tool ran last, so its template and not the earlier window is what gets placed.
        EXPECT_EQ(cad.GetShapeType(cad.FCreatingShape.get()), soDoor);
        EXPECT_EQ(cad.FNextWallObject, d) << "the template persists";
    }
}

// See-through walls in the wall-modifying modes; the repaint only with a view's hook.
TEST_F(OperationMode, SeeThroughWallsAndTheRepaintHook)
{
    int repaints = 0;
    for (int m = 0; m < modeCount; ++m) {
        cad.DrawTransparentWallsWhenModifyWalls = true;
        // Captures a local by reference, so the hook must not outlive this test body; it is set to
        // null further down.
        cad.OnRepaint = [&] { ++repaints; };
        repaints = 0;
        set(m);
        EXPECT_EQ(cad.FDrawWallsSemiTransparentMUTEX, wallModifyingModes.count(m) == 1) << m;
        // One repaint per entry into a wall-modifying mode and none for other modes, so switching
        // between ordinary tools costs no extra painting.
        EXPECT_EQ(repaints, wallModifyingModes.count(m) ? 1 : 0) << m;
        // The mode is then entered again unchanged. The flag must still be worked out anew, so
        // turning the option off takes effect without leaving the tool.
        cad.DrawTransparentWallsWhenModifyWalls = false;
        set(m);
        EXPECT_FALSE(cad.FDrawWallsSemiTransparentMUTEX) << m;
    }
    // A wall set clicked with DrawTransparentWallsWhenClicked keeps the flag as it is.
    cad.DrawTransparentWallsWhenClicked = true;
    cad.LastSelectedShapeType = soWallset;
    // Set by hand so that "kept" can be seen. With a wall set as the last selected type it stays
    // true; with a polyline the same call clears it.
    cad.FDrawWallsSemiTransparentMUTEX = true;
    set(omPipette);
    EXPECT_TRUE(cad.FDrawWallsSemiTransparentMUTEX);
    cad.LastSelectedShapeType = soPolyLine;
    set(omPipette);
    EXPECT_FALSE(cad.FDrawWallsSemiTransparentMUTEX);

    // Without a view nothing is painted.
    cad.OnRepaint = nullptr;
    // Holds its own copy of the surface, so painting by the next calls would show up as a
    // difference.
    const QImage before = cad.ControlSurface();
    cad.DrawTransparentWallsWhenModifyWalls = true;
    set(omWall);
    cad.Repaint();
    EXPECT_EQ(cad.ControlSurface(), before);
}

TEST_F(OperationMode, NotesCloseButForSelectingAndMoving)
{
    auto *note = dynamic_cast<TNoteObject *>(cad.NewShape(soNoteObject));
    cad.AddShape(note);
    for (TOperationMode m : { omSelecting, omSelectingCutMode, omSelectingPOLY, omMoveShape,
             omPolyLine, omPipette }) {
        // Opened again for each mode, since the previous one may have closed it.
        cad.ShowNote(note);
        ASSERT_TRUE(note->Active());
        set(m);
        // Selecting and moving work on the note itself, so it stays open there; any other mode in
        // the list closes it.
        const bool kept = isSelection(m) || m == omMoveShape;
        EXPECT_EQ(note->Active(), kept) << int(m);
    }
}

TEST_F(OperationMode, LastToolMemory)
{
    struct Case
    {
        TOperationMode mode;
        bool stored;
    };
    // Making a shape is not enough to be remembered: omPlaceObjectOnWall and omRevisionCloud both
    // create one and are still left out.
    for (const Case &k : { Case { omDoor, true }, Case { omPlaceObjectOnWall, false },
             Case { omRevisionCloud, false }, Case { omFindWalls, false },
             Case { omFindShapes2, false }, Case { omFence, true } }) {
        set(omSelecting);
        cad.FLastOperationMode = omNothing;
        lastAction = 0;
        set(k.mode);
        EXPECT_EQ(cad.FLastOperationMode, k.stored ? k.mode : omNothing) << int(k.mode);
        EXPECT_EQ(lastAction, k.stored ? 1 : 0) << int(k.mode);
    }
    // The fence was the last tool stored by the loop. Selecting does not clear it, and with
    // storing off the door does not replace it.
    cad.StoreLastAction = false;
    set(omSelecting);
    set(omDoor);
    EXPECT_EQ(cad.FLastOperationMode, omFence);
    QString caption;
    EXPECT_EQ(cad.GetLastOperation(caption), omFence);
}

// A selected shape that answers with a fixed handle.
class THandleShape : public TBaseShape
{
public:
    // AMark is the handle to report, with -1 standing for none.
    THandleShape(TPlanShapeHost *AOwner, int AMark)
        : TBaseShape(AOwner)
        , FMark(AMark)
    {
    }
    // Ignores the mouse point and leaves the rectangle untouched, so a test picks the handle
    // directly and needs no real geometry.
    int CheckMouseIfOverOpMark(const TMyPoint &, platform::canvas::TRect &) override
    {
        return FMark;
    }
    int FMark;
};

// Runs every handle from -1 to 9 through the eight combinations of the three switches, then covers
// shapes that are skipped and the dynamic group.
TEST_F(OperationMode, HoverOverHandles)
{
    auto *shape = new THandleShape(&cad, -1);
    cad.AddShape(shape);
    shape->SetSelected(true);
    // A precondition for being asked at all, together with the selection; the part after the loops
    // turns it off to show this.
    shape->FPreCalcActive = true;
    // Indexed by handle number. Opposite handles are four apart and share a cursor, such as 0 and
    // 4 with the NW-SE arrow.
    const TCursor sizes[8]
        = { crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE, crSizeNWSE, crSizeNS, crSizeNESW, crSizeWE };
    for (bool proportional : { false, true }) {
        for (bool canRotate : { false, true }) {
            for (bool switching : { false, true }) {
                for (int h = -1; h <= 9; ++h) {
                    SCOPED_TRACE(testing::Message() << "handle " << h << " proportional "
                                                    << proportional << " rotate " << canRotate
                                                    << " switching " << switching);
                    cad.ScaleProportional = proportional;
                    cad.EnableDynamicGroupSwitching = switching;
                    shape->FCanRotate = canRotate;
                    shape->FMark = h;
                    set(omMoveVertex);
                    cad.SetCursor(crHourGlass);
                    TBaseShape *found = nullptr;
                    // Outside the range -1 to 9, so a mark that was never written would be
                    // noticed.
                    int mark = 99;
                    cad.CheckOperationMarkHover(MyPoint(1, 1), found, mark);
                    EXPECT_EQ(mark, h);
                    EXPECT_EQ(found, h == -1 ? nullptr : shape);
                    TCursor cursor = crDefault;
                    // With proportional scaling the odd handles 1, 3, 5 and 7 offer no resize
                    // cursor. Handles 8 and 9 show the default cursor in every combination.
                    if (h >= 0 && h <= 7 && !(proportional && h % 2 == 1))
                        cursor = sizes[h];
                    EXPECT_EQ(cad.Cursor(), cursor);
                    // The starting mode also serves as the expected result when nothing applies:
                    // handle 8 on a shape that cannot rotate, or handle 9 with switching off,
                    // leaves omMoveVertex in place.
                    TOperationMode mode = omMoveVertex;
                    int next = h;
                    if (h == -1)
                        mode = omSelecting;
                    else if (h <= 7)
                        mode = omPreScale;
                    else if (h == 8 && canRotate)
                        mode = omPreRotate;
                    else if (h == 9 && switching)
                        mode = omSwitchDynamicGroupMode;
                    // Example: handle 3 with proportional scaling is still reported as mark 3 on
                    // the shape, but the mode goes to omSelecting and NextScaleMode to -1. Handle
                    // 9 is odd too and is excluded because it does not scale.
                    if (proportional && h >= 0 && h % 2 == 1 && h < 9) {
                        mode = omSelecting;
                        next = -1;
                    }
                    EXPECT_EQ(cad.OperationMode(), mode);
                    EXPECT_EQ(cad.NextScaleMode, next);
                }
            }
        }
    }
    // Unselected or inactive shapes are not asked; a selection mode stays as it is.
    shape->FMark = 0;
    // The shape would answer with handle 0 if asked, so the -1 below shows it was passed over.
    shape->FPreCalcActive = false;
    set(omSelectingCutMode);
    TBaseShape *found = nullptr;
    int mark = 0;
    cad.CheckOperationMarkHover(MyPoint(1, 1), found, mark);
    EXPECT_EQ(mark, -1);
    // Finding no handle normally leads to omSelecting, but a selection mode already active is not
    // replaced by it.
    EXPECT_EQ(cad.OperationMode(), omSelectingCutMode);

    // With the dynamic group only the group's handles count: its top-left handle.
    shape->FPreCalcActive = true;
    cad.UseDynamicGroup = true;
    cad.ScaleProportional = false;
    TZokDynamicGroup &group = cad.DynamicGroup();
    auto *box = cad.AddShape(soRectangle, { MyPoint(2, 2), MyPoint(4, 3) });
    box->SetSelected(true);
    shape->SetSelected(false);
    // Has to follow the selection changes, because the group takes its extent and handles from
    // what is selected at this moment, here the box alone.
    group.UpdateFromSelection();
    // Guards the coordinates read next: a handle at position -1 would give no usable corner.
    ASSERT_NE(group.OperationMark(0).Position, -1);
    // Handle positions are in drawing units while the hover check takes a logical point. The 3
    // units move the point from the handle's corner into it before converting.
    const TMyPoint corner = cad.LogicalFromDrawPoint(MyPoint(
        float(group.OperationMark(0).X + 3), float(group.OperationMark(0).Y + 3)));
    set(omSelecting);
    cad.CheckOperationMarkHover(corner, found, mark);
    EXPECT_EQ(found, &group);
    EXPECT_EQ(mark, 0);
    EXPECT_EQ(cad.Cursor(), crSizeNWSE);
    EXPECT_EQ(cad.OperationMode(), omPreScale);
    // A plan shape with a handle is not asked while the group is in use.
    shape->SetSelected(true);
    // This shape claims handle 3 wherever the mouse is, so a mark of -1 far away from the group
    // can only mean that it was not consulted.
    shape->FMark = 3;
    cad.CheckOperationMarkHover(MyPoint(-100, -100), found, mark);
    EXPECT_EQ(mark, -1);
    // The previous hover left omPreScale; moving off the handles has to take that back.
    EXPECT_EQ(cad.OperationMode(), omSelecting);
}

} // namespace
