// Keys and drags in the plan view, sent offscreen as the window system delivers them: the
// virtual-key codes, the keys the view takes before its window's shortcuts, the quick menus
// on the keyboard, the multi-copy count, W while walls are drawn, arrow scrolling and a
// stencil dragged over the view and dropped.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/view/PlanViewMouseFixture.h"

#include "plan/document/QuickMenu.h"
#include "plan/document/QuickMenu2.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/Wall.h"
#include "plan/view/PlanViewKeys.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

using K = TZokCad::TVirtualKey;

// The type under which the host's stencil panel drags its symbols.
const QString stencilMime = QStringLiteral("application/x-zok-stencil-symbol");

// Events go straight to the view with sendEvent, which returns only once the view has handled
// them, so a test can check the control's state on the next line without running an event loop.
struct PlanViewKeys : PlanViewMouse
{
    // Lives as long as the fixture, so a stencil file written by boxStencil is still there when a
    // test loads it; the directory and its files go with the fixture.
    QTemporaryDir dir;

    // A press and a release as the window system sends them to the focused view.
    void type(int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier, const QString &AText = {})
    {
        // Sent directly, the key skips Qt's shortcut handling and needs no focus. A test about
        // shortcuts has to use QTest::keyClick instead.
        QKeyEvent press(QEvent::KeyPress, AKey, AMods, AText);
        QCoreApplication::sendEvent(view.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, AKey, AMods, AText);
        QCoreApplication::sendEvent(view.get(), &release);
    }
    void typeText(const QString &AText)
    {
        for (const QChar c : AText) {
            // Qt's codes for digits and Latin letters are the codes of the upper-case characters:
            // '3' gives 0x33, which is Qt::Key_3, and 'k' gives 0x4B, Qt::Key_K. The event's text
            // keeps the character as it was typed.
            const int key = c == QLatin1Char(',') ? int(Qt::Key_Comma) : int(c.toUpper().unicode());
            type(key, {}, QString(c));
        }
    }
    // Whether the picture is dark within a pixel of the point.
    static bool dark(const QImage &AImage, QPoint AAt)
    {
        // Looks at 3 x 3 pixels, so a line that is rounded or smoothed one pixel aside still
        // counts. The point must lie at least one pixel inside the picture, because QImage::pixel
        // has no valid result outside it.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (qGray(AImage.pixel(AAt + QPoint(dx, dy))) < 100)
                    return true;
        return false;
    }
    // A stencil of one rectangle whose box is 4 x 2 m, away from the origin.
    QString boxStencil()
    {
        // A control of its own draws the stencil, so the tested one gets neither a shape nor an
        // undo step from preparing the file.
        TZokCad s(&platform::canvas::ConverterScreenDensity());
        s.AddShape(soRectangle, { MyPoint(10, 20), MyPoint(14, 22) });
        const QString file = dir.filePath(QStringLiteral("box.zokshp"));
        s.SaveShapesToFile(s.Shapes, file, false);
        return file;
    }
    // The host's drag handlers, as a stencil panel would install them: it takes its own
    // symbols only.
    int hostOvers = 0;
    // Counts the drops that reach the host. hostOvers counts each call of the over handler,
    // whether it accepts or refuses.
    int hostDrops = 0;
    void installHost()
    {
        // Both handlers capture the fixture, so they may be called only while it lives.
        cad.OnDragOver = [this](TObject *ASource, int, int, TZokCad::TDragState, bool &Accept) {
            ++hostOvers;
            // A source of another class gives a null pointer here, and the && chain then refuses
            // the drag before it touches the MIME data.
            const auto *source = dynamic_cast<TViewDragSource *>(ASource);
            Accept = source && source->MimeData && source->MimeData->hasFormat(stencilMime);
        };
        cad.OnDragDrop = [this](TObject *, int, int) { ++hostDrops; };
    }
    // Enter, moves to each point and, with ADrop, the drop at the last one; whether the view
    // accepted the last event.
    bool dragTo(const QMimeData &AData, const QList<QPoint> &APoints, bool ADrop)
    {
        // The list must not be empty, since first() and last() are taken from it. The events only
        // point to AData, which has to outlive the call.
        QDragEnterEvent enter(
            APoints.first(), Qt::CopyAction, &AData, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &enter);
        bool accepted = enter.isAccepted();
        // The first point goes out twice, as the enter and again as a move, so two points make one
        // enter and two moves. Each event overwrites the result, and the last one decides what is
        // returned.
        for (const QPoint &p : APoints) {
            QDragMoveEvent move(p, Qt::CopyAction, &AData, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view.get(), &move);
            accepted = move.isAccepted();
        }
        // Without a drop no leave event follows either; a later call simply starts again with a
        // new enter.
        if (ADrop) {
            QDropEvent drop(
                QPointF(APoints.last()), Qt::CopyAction, &AData, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view.get(), &drop);
            accepted = drop.isAccepted();
        }
        return accepted;
    }
};

// Needs no view: both functions work on the key, its modifiers and, for the shift state, whether
// it is pressed or released.
TEST(PlanViewKeyCodes, QtKeysBecomeTheControlsVirtualKeys)
{
    struct Case
    {
        int Key;
        Qt::KeyboardModifiers Mods;
        int Expected;
    };
    const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
    // The keypad modifier decides between keys that share a Qt code: 5 becomes VK_NUMPAD0 + 5 on
    // the pad and '5' elsewhere, and both comma and period on the pad become VK_DECIMAL. Arrows
    // and Enter give the same code from either place. A key without a counterpart, such as Eacute,
    // gives 0.
    const Case cases[] = {
        { Qt::Key_Plus, pad, K::VK_ADD },
        { Qt::Key_Plus, Qt::ShiftModifier, K::VK_OEM_PLUS },
        { Qt::Key_Equal, {}, K::VK_OEM_PLUS },
        { Qt::Key_Minus, pad, K::VK_SUBTRACT },
        { Qt::Key_Minus, {}, K::VK_OEM_MINUS },
        { Qt::Key_Comma, {}, K::VK_OEM_COMMA },
        { Qt::Key_Comma, pad, K::VK_DECIMAL },
        { Qt::Key_Period, pad, K::VK_DECIMAL },
        { Qt::Key_Period, {}, K::VK_OEM_PERIOD },
        { Qt::Key_5, {}, '5' },
        { Qt::Key_5, pad, K::VK_NUMPAD0 + 5 },
        { Qt::Key_0, pad | Qt::ShiftModifier, K::VK_NUMPAD0 },
        { Qt::Key_Asterisk, pad, K::VK_MULTIPLY },
        { Qt::Key_PageUp, {}, K::VK_PRIOR },
        { Qt::Key_PageDown, Qt::ControlModifier, K::VK_NEXT },
        { Qt::Key_Backspace, {}, K::VK_BACK },
        { Qt::Key_Return, {}, K::VK_RETURN },
        { Qt::Key_Enter, pad, K::VK_RETURN },
        { Qt::Key_Escape, {}, K::VK_ESCAPE },
        { Qt::Key_Space, {}, K::VK_SPACE },
        { Qt::Key_Delete, {}, K::VK_DELETE },
        { Qt::Key_Left, pad, K::VK_LEFT },
        { Qt::Key_Down, {}, K::VK_DOWN },
        { Qt::Key_W, Qt::ShiftModifier, 'W' },
        { Qt::Key_A, Qt::ControlModifier, 'A' },
        { Qt::Key_F2, {}, K::VK_F1 + 1 },
        { Qt::Key_Shift, Qt::ShiftModifier, K::VK_SHIFT },
        { Qt::Key_Control, {}, K::VK_CONTROL },
        { Qt::Key_Alt, {}, K::VK_MENU },
        { Qt::Key_Eacute, {}, 0 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(VirtualKeyOf(c.Key, c.Mods), c.Expected) << "Qt key " << std::hex << c.Key;

    // A modifier's own press holds it, its release lets it go.
    EXPECT_EQ(KeyShiftStateOf(Qt::Key_Shift, {}, true), ssShift);
    // The modifiers passed with a release can still contain the key being released, so its own
    // flag has to be taken out: Shift released with Shift set gives 0.
    EXPECT_EQ(KeyShiftStateOf(Qt::Key_Shift, Qt::ShiftModifier, false), 0);
    // The pressed key is added to those already held, so Ctrl pressed under Shift gives both
    // flags.
    EXPECT_EQ(KeyShiftStateOf(Qt::Key_Control, Qt::ShiftModifier, true), ssCtrl | ssShift);
    // The keypad flag tells where a key lies and is no held key, so only Alt is left.
    EXPECT_EQ(KeyShiftStateOf(Qt::Key_A, Qt::AltModifier | Qt::KeypadModifier, true), ssAlt);
}

// The view takes the arrows, and the cut, copy and paste keys while the control uses them,
// before the shortcuts of the window it lies in; other shortcuts stay the window's.
TEST_F(PlanViewKeys, TheViewTakesItsKeysBeforeTheWindowsShortcuts)
{
    // A window shortcut competes with the view only if both are in the same window, so the view is
    // placed in a host that owns the actions.
    auto host = std::make_unique<QWidget>();
    host->resize(800, 600);
    view->setParent(host.get());
    struct Shortcut
    {
        QKeySequence Keys;
        int Fired = 0;
    };
    // The order here is the index used by the Fired arrays of the cases below: Left, Ctrl+C,
    // Ctrl+A, Ctrl+Z.
    Shortcut shortcuts[]
        = { { QKeySequence(Qt::Key_Left) }, { QKeySequence(Qt::ControlModifier | Qt::Key_C) },
              { QKeySequence(Qt::ControlModifier | Qt::Key_A) },
              { QKeySequence(Qt::ControlModifier | Qt::Key_Z) } };
    for (Shortcut &s : shortcuts) {
        auto *action = new QAction(host.get());
        action->setShortcut(s.Keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The capture refers to the array element and not to the loop variable, so the counter
        // read later is the one that was raised.
        QObject::connect(action, &QAction::triggered, [&s] { ++s.Fired; });
        host->addAction(action);
    }
    host->show();
    host->activateWindow();
    // Window shortcuts fire only in the active window. Without the wait, counts of 0 could come
    // from an inactive window instead of from the view taking the key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    view->setFocus();
    ASSERT_TRUE(view->hasFocus());

    TBaseShape *r = rect(2, 2, 1, 1);
    struct Case
    {
        bool UseCutCopyInsert;
        Qt::Key Key;
        Qt::KeyboardModifiers Mods;
        std::array<int, 4> Fired;
        bool SelectsAll;
    };
    // The Ctrl+Z row is the counter-check: its 1 shows that the window's shortcuts do fire while
    // the view has the focus. With the switch off, Ctrl+C and Ctrl+A go to the window, but Left
    // still stays with the view.
    const Case cases[] = {
        { true, Qt::Key_Left, Qt::NoModifier, { 0, 0, 0, 0 }, false },
        { true, Qt::Key_C, Qt::ControlModifier, { 0, 0, 0, 0 }, false },
        { true, Qt::Key_A, Qt::ControlModifier, { 0, 0, 0, 0 }, true },
        { true, Qt::Key_Z, Qt::ControlModifier, { 0, 0, 0, 1 }, false },
        { false, Qt::Key_Left, Qt::NoModifier, { 0, 0, 0, 0 }, false },
        { false, Qt::Key_C, Qt::ControlModifier, { 0, 1, 0, 0 }, false },
        { false, Qt::Key_A, Qt::ControlModifier, { 0, 0, 1, 0 }, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
            << "key " << std::hex << c.Key << " shortcuts " << c.UseCutCopyInsert);
        cad.UseCutCopyInsertShortCuts = c.UseCutCopyInsert;
        // Selection and counters are reset for each case, so a selection found afterwards can only
        // come from this key.
        cad.DeselectAll();
        for (Shortcut &s : shortcuts)
            s.Fired = 0;
        // Unlike type(), keyClick offers the key to the shortcut handling first, and that is where
        // the view has to claim it.
        QTest::keyClick(view.get(), c.Key, c.Mods);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(shortcuts[i].Fired, c.Fired[i]) << "shortcut " << i;
        EXPECT_EQ(r->Selected(), c.SelectsAll);
    }
    EXPECT_TRUE(view->MyFocus) << "a key press focuses the control";
    // The host deletes its children when it is destroyed at the end of the test, while the fixture
    // holds the view by a pointer of its own. The view must leave the host first, or it would be
    // deleted twice.
    view->setParent(nullptr);
}

TEST_F(PlanViewKeys, ArrowsScrollTheViewAndItsBars)
{
    cad.SetZoom(4);
    cad.SetTopLeft(300, 300);
    // Brings the bars in line with the zoom and position just set, before the step is read from
    // them and their values are compared.
    view->UpdateScrollBars();
    cad.DirectionKeyScrolling = true;
    const int step = view->HorzScroller()->singleStep();
    // With a step of 0 the checks below would pass without any scrolling.
    ASSERT_GT(step, 0);
    type(Qt::Key_Right);
    EXPECT_EQ(cad.TopLeft().x(), 300 + step);
    EXPECT_EQ(view->HorzScroller()->value(), 300 + step);
    // An arrow from the keypad scrolls like the one on the main keyboard. Up lowers Y by one step
    // of the vertical bar, and the bar follows the view.
    type(Qt::Key_Up, Qt::KeypadModifier);
    EXPECT_EQ(cad.TopLeft().y(), 300 - view->VertScroller()->singleStep());
    EXPECT_EQ(view->VertScroller()->value(), cad.TopLeft().y());
}

TEST_F(PlanViewKeys, SpaceOpensTheRingAndTheTreeRunsByItsLetters)
{
    // Type 0 makes the space key toggle the ring; type 1, set further down, makes it open the
    // tree.
    cad.QuickMenuType = 0;
    type(Qt::Key_Space, {}, QStringLiteral(" "));
    EXPECT_TRUE(cad.QuickMenu().Visible());
    EXPECT_TRUE(view->ShowsFeedback()) << "the ring is shown over the plan";
    type(Qt::Key_Space, {}, QStringLiteral(" "));
    EXPECT_FALSE(cad.QuickMenu().Visible());

    cad.QuickMenuType = 1;
    TQuickMenu2 &tree = cad.QuickMenu2();
    TQuickMenu2ElementBase *circle
        = tree.Elements().FindByNameAll(QStringLiteral("Kreis durch einen Punkt"));
    ASSERT_NE(circle, nullptr);
    circle->FOperationMode = omCircle; // the host binds the rows to its tools
    type(Qt::Key_Space, {}, QStringLiteral(" "));
    ASSERT_TRUE(tree.Visible());
    // The letters only walk down the tree: after o and k it is still open and the mode is
    // unchanged. The 1 then reaches the row bound above, which switches the mode and closes the
    // tree.
    type(Qt::Key_O, {}, QStringLiteral("o"));
    type(Qt::Key_K, {}, QStringLiteral("k"));
    EXPECT_TRUE(tree.Visible());
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    type(Qt::Key_1, {}, QStringLiteral("1"));
    EXPECT_EQ(cad.OperationMode(), omCircle);
    EXPECT_FALSE(tree.Visible());

    // Esc hides the tree again and leaves the tool.
    type(Qt::Key_Space, {}, QStringLiteral(" "));
    type(Qt::Key_O, {}, QStringLiteral("o"));
    ASSERT_TRUE(tree.Visible());
    type(Qt::Key_Escape);
    EXPECT_FALSE(tree.Visible());
    EXPECT_EQ(cad.OperationMode(), omSelecting);
}

TEST_F(PlanViewKeys, PlusAndMinusChangeTheMultiCopyCountNeverBelowOne)
{
    cad.UseGrid = false;
    rect(2, 2, 1, 1)->SetSelected(true);
    cad.SetOperationMode(omMultiCopyLinear);
    // A reference to the control's own record, so the loop reads each new count from it directly.
    // The record is filled by hand, in place of the mouse presses that would set the two points 2
    // m apart.
    TMultiCopyInfo &info = cad.MultiCopyInfo;
    info.Count = 1;
    info.Activ = 2;
    info.StartPt = MyPoint(2, 2);
    info.EndPt = MyPoint(4, 2);
    // Taken before the keys, to show that changing the count leaves no undo step.
    const int steps = cad.UndoRedoStack().UndoCount();
    struct Case
    {
        int Key;
        Qt::KeyboardModifiers Mods;
        int Count;
    };
    // The count runs 1, 2, 3, 4, then back 3, 2, 1, and the last minus leaves it at 1. Keypad and
    // main keyboard both work here, unlike for the spiral stair.
    const Case cases[] = {
        { Qt::Key_Plus, Qt::KeypadModifier, 2 },
        { Qt::Key_Plus, Qt::ShiftModifier, 3 },
        { Qt::Key_Equal, {}, 4 },
        { Qt::Key_Minus, {}, 3 },
        { Qt::Key_Minus, Qt::KeypadModifier, 2 },
        { Qt::Key_Minus, Qt::KeypadModifier, 1 },
        { Qt::Key_Minus, {}, 1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << std::hex << c.Key);
        type(c.Key, c.Mods);
        EXPECT_EQ(info.Count, c.Count);
        // One shape is selected, so there is one preview shape for each copy. They are kept in
        // OperationShapes, and the plan itself still holds just the original at the end.
        EXPECT_EQ(cad.OperationShapes.size(), c.Count);
        EXPECT_TRUE(view->ShowsFeedback());
    }
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), steps);
    EXPECT_EQ(cad.Shapes.size(), 1);
}

TEST_F(PlanViewKeys, WThreeTimesComesBackToCentreLineInput)
{
    cad.EnhancedWallCreationMode = true;
    cad.SetOperationMode(omWall);
    // Setting the wall mode has already created the shape, so it can be fetched and given its
    // first point without a click.
    auto *set = dynamic_cast<TWallSet *>(cad.FCreatingShape.get());
    ASSERT_NE(set, nullptr);
    set->AddNewPoint(MyPoint(3, 3));
    moveHeld(px(6, 3), Qt::NoButton);
    using M = TMakeParLinesInputMode;
    // Three presses go through the whole cycle, upper line, lower line and back to the centre
    // line, in this order.
    const M expected[] = { M::imUpperLine, M::imLowerLine, M::imCenterLine };
    for (const M m : expected) {
        type(Qt::Key_W, {}, QStringLiteral("w"));
        EXPECT_EQ(set->FWallInputMode, m);
    }
}

TEST_F(PlanViewKeys, AStencilDraggedOverTheViewFollowsTheSnappedPointAndDropsAsOneStep)
{
    installHost();
    const std::array<QString, 10> texts {};
    cad.UseGrid = true;
    cad.SnapWidth = 0.5;
    cad.PasteShapeFromStencil(boxStencil(), QStringLiteral("Kasten"), 0, false, -2, texts);
    ASSERT_EQ(cad.OperationMode(), omPasteFromStencil);
    ASSERT_EQ(cad.OperationShapes.size(), 1);
    // Measured before the drag, because the drop empties OperationShapes. The placed shape must
    // have the same width, so the drop moves the stencil without scaling it.
    const TMyPoint size = [&] {
        const TBaseShape *c = cad.OperationShapes.at(0);
        return MyPoint(
            c->GetRightBottom().X - c->GetTopLeft().X, c->GetRightBottom().Y - c->GetTopLeft().Y);
    }();
    QMimeData data;
    data.setData(stencilMime, QByteArray("Kasten"));

    // Off the grid by a little: the corner lands on the grid point (5, 3).
    EXPECT_TRUE(dragTo(data, { px(3, 2), px(5.1f, 3.15f) }, false));
    EXPECT_NEAR(cad.OperationShapes.at(0)->GetTopLeft().X, 5, 1e-4);
    EXPECT_NEAR(cad.OperationShapes.at(0)->GetTopLeft().Y, 3, 1e-4);
    EXPECT_TRUE(view->ShowsFeedback()) << "the copies are drawn over the plan";
    EXPECT_TRUE(cad.Shapes.isEmpty());
    savePicture("keys-stencil-drag.png");

    // Snapping to 0.5 m takes 7.9 to 8 and 4.1 to 4, so the corner must be placed at (8, 4), not
    // at the point of the previous drag.
    EXPECT_TRUE(dragTo(data, { px(7.9f, 4.1f) }, true));
    EXPECT_EQ(hostDrops, 1) << "the host hears of the drop first";
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.OperationShapes.isEmpty());
    ASSERT_EQ(cad.Shapes.size(), 1);
    const TBaseShape *placed = cad.Shapes.at(0);
    EXPECT_NEAR(placed->GetTopLeft().X, 8, 1e-4);
    EXPECT_NEAR(placed->GetTopLeft().Y, 4, 1e-4);
    EXPECT_NEAR(placed->GetRightBottom().X - placed->GetTopLeft().X, size.X, 1e-4);
    // Placing the stencil is a single paste step, so one undo empties the plan again.
    const auto &steps = cad.UndoRedoStack().UndoList();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps.back().ActionID, uaPASTE);
    cad.UndoLastAction();
    EXPECT_TRUE(cad.Shapes.isEmpty());
}

TEST_F(PlanViewKeys, InAnotherModeOnlyTheHostDecidesAndNothingIsInserted)
{
    // The mode stays omSelecting, so there is no stencil in hand that a drop could insert, even
    // though the host accepts its own symbol.
    installHost();
    rect(2, 2, 1, 1)->SetSelected(true);
    QMimeData ours;
    ours.setData(stencilMime, QByteArray("Kasten"));
    QMimeData text;
    text.setText(QStringLiteral("a text"));
    // Two points make an enter and two moves, so the host's over handler runs three times for the
    // symbol. The text adds only its refused enter, which makes 3 + 1 = 4 calls and a single drop.
    EXPECT_TRUE(dragTo(ours, { px(4, 4), px(5, 5) }, true));
    EXPECT_FALSE(dragTo(text, { px(4, 4), px(5, 5) }, true));
    // A refused enter keeps the rest of that drag away from the view.
    EXPECT_EQ(hostOvers, 4);
    EXPECT_EQ(hostDrops, 1);
    EXPECT_EQ(cad.Shapes.size(), 1);
    // The rectangle is selected, and it must stay at X = 2 although the left button is down in the
    // drag events.
    EXPECT_NEAR(cad.Shapes.at(0)->GetTopLeft().X, 2, 0.05);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
}

// Enter finishes the shape being drawn; with text typed it applies the text and finishes
// nothing.
TEST_F(PlanViewKeys, EnterFinishesTheShapeUnlessTextIsTyped)
{
    cad.SetOperationMode(omPolyLine);
    for (const TMyPoint &p : { MyPoint(2, 2), MyPoint(6, 2), MyPoint(6, 5) })
        cad.FCreatingShape->AddPoint(p);
    // Mode 1 takes the typed number as X. The point starts at X = 1, so the 3.5 below can only
    // come from the text "3,5".
    cad.CurKeyboardInputMode = 1;
    cad.FMouseKeyPt = MyPoint(1, 1);
    typeText(QStringLiteral("3,5"));
    EXPECT_EQ(cad.CurrKeyInp, QStringLiteral("3,5"));
    // The first Enter is used up by the text: it empties the input and leaves the polyline with
    // its three points still being drawn.
    type(Qt::Key_Return);
    EXPECT_TRUE(cad.Shapes.isEmpty()) << "nothing is finished";
    ASSERT_TRUE(cad.FCreatingShape);
    EXPECT_EQ(cad.FCreatingShape->Points.size(), 3);
    EXPECT_FLOAT_EQ(cad.FMouseKeyPt.X, 3.5f) << "the typed X is applied";
    EXPECT_TRUE(cad.CurrKeyInp.isEmpty());
    EXPECT_EQ(cad.OperationMode(), omPolyLine);

    // With no input mode and no text left, Enter finishes the shape. The keypad's Enter is used
    // here, which maps to the same virtual key as Return.
    cad.CurKeyboardInputMode = 0;
    type(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(cad.Shapes.at(0)->Points.size(), 3);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    EXPECT_EQ(cad.UndoRedoStack().UndoList().back().ActionID, uaCREATESHAPE);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
}

// "1,5" and Enter give the selected wall 1.5 m, whatever separator the locale has.
TEST_F(PlanViewKeys, ATypedWallLengthWithACommaInEveryLocale)
{
    for (const char *name : { "de_DE", "en_US" }) {
        SCOPED_TRACE(name);
        // Holds the current default locale. The default applies to the whole process, so it is put
        // back before the checks and does not reach other tests.
        const QLocale before;
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        cad.Clear();
        // The wall starts 4 m long, from (1, 1) to (5, 1), so 1.5 m can only come from the typed
        // text. In en_US the comma is the group separator, and reading the number by that locale
        // would not give 1.5.
        TWallSet *set = AddWallSet(cad, { MyPoint(1, 1), MyPoint(5, 1) });
        set->Walls[0]->SetSelected(true);
        cad.CurKeyboardInputMode = 5;
        typeText(QStringLiteral("1,5"));
        type(Qt::Key_Return);
        QLocale::setDefault(before);
        const TArrMyPoint &p = set->Walls[0]->Points;
        EXPECT_NEAR(std::hypot(p[1].X - p[0].X, p[1].Y - p[0].Y), 1.5, 1e-5);
    }
}

TEST_F(PlanViewKeys, BackspaceTakesThePointBackAndTheRubberBandFollowsAtOnce)
{
    // Backspace takes points back for this version; the end of the test shows that 2015 leaves
    // them alone.
    cad.Version = 2016;
    for (const TOperationMode mode : { omPolyLine, omPolygon }) {
        SCOPED_TRACE(int(mode));
        cad.SetOperationMode(mode);
        // As the presses leave it: three fixed points and the one that follows the mouse.
        for (const TMyPoint &p : { MyPoint(2, 2), MyPoint(6, 2), MyPoint(6, 6), MyPoint(6, 6) })
            cad.FCreatingShape->AddPoint(p);
        // Moves the fourth point to (10, 3). The third segment then runs down X = 6 through (6,
        // 4), and the band from (6, 6) passes X = 8 at Y = 4.5, clear of the second test point.
        moveHeld(px(10, 3), Qt::NoButton);
        const QImage before = view->grab().toImage();
        EXPECT_TRUE(dark(before, px(6, 4))) << "the segment to the third point";
        EXPECT_FALSE(dark(before, px(8, 2.5f)));
        // The points drop from four to three and the last one still follows the mouse. The band
        // now runs from (6, 2) to (10, 3) and passes X = 8 at Y = 2.5, where the picture was light
        // before.
        type(Qt::Key_Backspace);
        EXPECT_EQ(cad.FCreatingShape->Points.size(), 3);
        const QImage after = view->grab().toImage();
        EXPECT_FALSE(dark(after, px(6, 4))) << "the third point is gone";
        EXPECT_TRUE(dark(after, px(8, 2.5f))) << "the band runs from the second point to the mouse";
        if (mode == omPolyLine)
            savePicture("keys-backspace-polyline.png");
    }

    // A rectangle keeps its points, and so does a polyline for a 2015 host.
    cad.SetOperationMode(omRectangle);
    for (int i = 0; i < 4; ++i)
        cad.FCreatingShape->AddPoint(MyPoint(2, 2));
    moveHeld(px(6, 5), Qt::NoButton);
    // A copy, so that it still holds the old points when it is compared after the key.
    const TArrMyPoint frame = cad.FCreatingShape->Points;
    type(Qt::Key_Backspace);
    EXPECT_EQ(cad.FCreatingShape->Points, frame);
    cad.Version = 2015;
    cad.SetOperationMode(omPolyLine);
    for (const TMyPoint &p : { MyPoint(2, 2), MyPoint(6, 2), MyPoint(6, 2) })
        cad.FCreatingShape->AddPoint(p);
    type(Qt::Key_Backspace);
    EXPECT_EQ(cad.FCreatingShape->Points.size(), 3);
}

// Drawn with the mouse in each kind that takes points back: Backspace drops the last one, and
// the surface at once shows what a move to the same place shows.
TEST_F(PlanViewKeys, BackspaceWhileDrawingWithTheMouseInEachKind)
{
    cad.Version = 2016;
    // Snapping to the grid alone makes the same mouse place give the same point each time, which
    // the picture comparison below depends on.
    cad.SnapWidth = 0.5;
    cad.UseGrid = true;
    cad.UseObjectSnap = false;
    cad.ShowReferenceLines = false;
    // Walls are counted by the walls in the set and other kinds by their points, so the check
    // further down asks only for fewer and not for a certain number.
    const auto count = [&] {
        if (auto *set = dynamic_cast<const TWallSet *>(cad.FCreatingShape.get()))
            return set->Walls.size();
        return cad.FCreatingShape->Points.size();
    };
    const TOperationMode modes[] = { omPolyLine, omPolygon, omTubular, omFence, omDirectionArrow,
        omWall, omEscapeRoute, omBezier };
    for (const TOperationMode mode : modes) {
        SCOPED_TRACE(int(mode));
        cad.SetOperationMode(mode);
        // Three clicks, each after a move to its place, then a move without a button to stretch
        // the band to the mouse.
        for (const QPoint p : { px(2, 2), px(6, 2), px(6, 6) }) {
            moveHeld(p, Qt::NoButton);
            press(p);
            release(p);
        }
        const QPoint mouse = px(10, 3);
        moveHeld(mouse, Qt::NoButton);
        ASSERT_TRUE(cad.FCreatingShape);
        const qsizetype before = count();
        const QImage drawn = view->grab().toImage();
        type(Qt::Key_Backspace);
        ASSERT_TRUE(cad.FCreatingShape);
        EXPECT_LT(count(), before);
        const QImage after = view->grab().toImage();
        EXPECT_NE(after, drawn) << "the band follows at once";
        // The mouse has not left its place, so this move must change nothing. A difference would
        // mean that Backspace left the shape in a state that only the next move puts right.
        moveHeld(mouse, Qt::NoButton);
        EXPECT_EQ(view->grab().toImage(), after) << "as a move to the mouse draws it";
        // Leaves the tool, so the next kind does not start with this unfinished shape.
        type(Qt::Key_Escape);
    }
}

// The spiral stair's steps change by the keypad's plus and minus only, and the stair is
// rebuilt at once.
TEST_F(PlanViewKeys, KeypadStepsOfASpiralStair)
{
    cad.SetOperationMode(omSpiralStair);
    auto *stair = dynamic_cast<TStair *>(cad.FCreatingShape.get());
    ASSERT_NE(stair, nullptr);
    // As the presses leave it: centre, start and end direction fixed.
    cad.TempStairRect.m = MyPoint(8, 6);
    cad.TempStairRect.n = MyPoint(11, 6);
    cad.TempStairRect2.m = MyPoint(8, 9);
    stair->FTemp = 2;
    // The move builds the stair from these points, and only then is there a step count to read.
    moveHeld(px(8, 9), Qt::NoButton);
    const int n0 = stair->FUserCountSteps;
    ASSERT_GT(n0, 5) << "the stair counts its steps when built";
    struct Case
    {
        int Key;
        Qt::KeyboardModifiers Mods;
        int Change;
    };
    // Change is measured from n0 and not from the key before: two minuses reach -2, one plus gives
    // -1, the two main keys leave it there, and three more pluses end at +2.
    const Case cases[] = {
        { Qt::Key_Minus, Qt::KeypadModifier, -1 },
        { Qt::Key_Minus, Qt::KeypadModifier, -2 },
        { Qt::Key_Plus, Qt::KeypadModifier, -1 },
        { Qt::Key_Plus, Qt::ShiftModifier, -1 },
        { Qt::Key_Minus, {}, -1 },
        { Qt::Key_Plus, Qt::KeypadModifier, 0 },
        { Qt::Key_Plus, Qt::KeypadModifier, 1 },
        { Qt::Key_Plus, Qt::KeypadModifier, 2 },
    };
    QList<qsizetype> walks;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << std::hex << c.Key << " mods " << c.Mods);
        type(c.Key, c.Mods);
        EXPECT_EQ(stair->FUserCountSteps, n0 + c.Change);
        EXPECT_TRUE(view->ShowsFeedback()) << "the stair is drawn over the plan";
        walks.append(stair->Points.size());
    }
    // The first entry belongs to n0 - 1 steps and the last to n0 + 2, so the walking line gains
    // one point for each step, three in all.
    EXPECT_EQ(walks.last() - walks.first(), 3) << "the walking line follows the count";
    EXPECT_EQ(walks[2], walks[4]) << "the main keyboard's keys leave it";
    savePicture("keys-spiral-stair-steps.png");
}

// Ctrl+C, Ctrl+V and a click put the copies in as one step; the 2018 hosts copy and paste
// through the system clipboard, older ones through the control's own lists.
TEST_F(PlanViewKeys, CopyPasteAndCutByKeys)
{
    cad.UseGrid = false;
    cad.UseObjectSnap = false;
    // The widths differ, 1 m and 2 m, so the width of a pasted shape tells which of the two stores
    // it came from.
    TBaseShape *small = rect(2, 2, 1, 1);
    TBaseShape *large = rect(5, 2, 2, 3);
    for (const int version : { 2017, 2018 }) {
        SCOPED_TRACE(version);
        cad.Version = version;
        // Both stores and the undo list are emptied, so nothing from the round before can satisfy
        // the checks.
        QGuiApplication::clipboard()->clear();
        cad.ClearClipboard();
        cad.UndoRedoStack().Clear();
        cad.DeselectAll();
        small->SetSelected(true);
        type(Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(cad.ClipboardHasZokFormat(), version > 2017);
        EXPECT_EQ(cad.ClipboardShapesCount(false), 1);
        // The control's own lists now hold the large one; the system clipboard the small one.
        cad.DeselectAll();
        large->SetSelected(true);
        cad.CopySelectedShapesToClipboard();

        type(Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(cad.OperationMode(), omPasteShapesFromClipboard);
        ASSERT_EQ(cad.OperationShapes.size(), 1);
        const QPoint at = px(10, 8);
        moveHeld(at, Qt::NoButton);
        press(at);
        release(at);
        ASSERT_EQ(cad.Shapes.size(), 3);
        ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 1);
        EXPECT_EQ(cad.UndoRedoStack().UndoList().back().ActionID, uaPASTE);
        const TBaseShape *pasted = cad.Shapes.last();
        const double width = pasted->GetRightBottom().X - pasted->GetTopLeft().X;
        // For 2018 the small shape is expected, from the system clipboard; for 2017 the large one,
        // from the control's lists.
        const double expected = (version > 2017 ? small : large)->GetRightBottom().X
            - (version > 2017 ? small : large)->GetTopLeft().X;
        EXPECT_NEAR(width, expected, 1e-4) << "the clipboard the version takes";
        // Index 2 is the pasted shape, behind the two originals, so the next round starts with
        // just those again.
        cad.FastDeleteShape(2);
    }

    // Cut: both selected shapes go as one step.
    cad.UndoRedoStack().Clear();
    cad.SelectAll();
    type(Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(cad.Shapes.isEmpty());
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    EXPECT_EQ(cad.ClipboardShapesCount(false), 2);
    cad.UndoLastAction();
    EXPECT_EQ(cad.Shapes.size(), 2);
}

TEST_F(PlanViewKeys, WithoutTheShortcutsOnlyCtrlAWorks)
{
    cad.UseCutCopyInsertShortCuts = false;
    cad.Version = 2018;
    QGuiApplication::clipboard()->clear();
    TBaseShape *r = rect(2, 2, 1, 1);
    r->SetSelected(true);
    // The shape is selected, so both keys would have something to take. Neither fills a clipboard,
    // and the shape is still in the plan below.
    type(Qt::Key_C, Qt::ControlModifier);
    type(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(cad.ClipboardShapesCount(false), 0);
    EXPECT_FALSE(cad.ClipboardHasZokFormat());
    cad.CopySelectedShapesToClipboard();
    type(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.OperationShapes.isEmpty());
    EXPECT_EQ(cad.Shapes.size(), 1);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
    // Deselected first, so the selection must come from Ctrl+A. The key is sent straight to the
    // view here; in a window with its own Ctrl+A, that shortcut would get it while the switch is
    // off.
    cad.DeselectAll();
    type(Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(r->Selected());
}

} // namespace
