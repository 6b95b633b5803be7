// Keys and drags in the plan view, sent offscreen as the window system delivers them: the
// virtual-key codes, the keys the view takes before its window's shortcuts, the quick menus
// on the keyboard, the multi-copy count, W while walls are drawn, arrow scrolling and a
// stencil dragged over the view and dropped.
#include "tests/plan/view/PlanViewMouseFixture.h"

#include "plan/document/QuickMenu.h"
#include "plan/document/QuickMenu2.h"
#include "plan/shapes/Wall.h"
#include "plan/view/PlanViewKeys.h"

#include <QAction>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>

using namespace plan;
using namespace plantest;

namespace {

using K = TZokCad::TVirtualKey;

// The type under which the host's stencil panel drags its symbols.
const QString stencilMime = QStringLiteral("application/x-zok-stencil-symbol");

struct PlanViewKeys : PlanViewMouse
{
    QTemporaryDir dir;

    // A press and a release as the window system sends them to the focused view.
    void type(int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier, const QString &AText = {})
    {
        QKeyEvent press(QEvent::KeyPress, AKey, AMods, AText);
        QCoreApplication::sendEvent(view.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, AKey, AMods, AText);
        QCoreApplication::sendEvent(view.get(), &release);
    }
    // A stencil of one rectangle whose box is 4 x 2 m, away from the origin.
    QString boxStencil()
    {
        TZokCad s(&platform::canvas::ConverterScreenDensity());
        s.AddShape(soRectangle, { MyPoint(10, 20), MyPoint(14, 22) });
        const QString file = dir.filePath(QStringLiteral("box.zokshp"));
        s.SaveShapesToFile(s.Shapes, file, false);
        return file;
    }
    // The host's drag handlers, as a stencil panel would install them: it takes its own
    // symbols only.
    int hostOvers = 0;
    int hostDrops = 0;
    void installHost()
    {
        cad.OnDragOver = [this](TObject *ASource, int, int, TZokCad::TDragState, bool &Accept) {
            ++hostOvers;
            const auto *source = dynamic_cast<TViewDragSource *>(ASource);
            Accept = source && source->MimeData && source->MimeData->hasFormat(stencilMime);
        };
        cad.OnDragDrop = [this](TObject *, int, int) { ++hostDrops; };
    }
    // Enter, moves to each point and, with ADrop, the drop at the last one; whether the view
    // accepted the last event.
    bool dragTo(const QMimeData &AData, const QList<QPoint> &APoints, bool ADrop)
    {
        QDragEnterEvent enter(
            APoints.first(), Qt::CopyAction, &AData, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.get(), &enter);
        bool accepted = enter.isAccepted();
        for (const QPoint &p : APoints) {
            QDragMoveEvent move(p, Qt::CopyAction, &AData, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view.get(), &move);
            accepted = move.isAccepted();
        }
        if (ADrop) {
            QDropEvent drop(
                QPointF(APoints.last()), Qt::CopyAction, &AData, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view.get(), &drop);
            accepted = drop.isAccepted();
        }
        return accepted;
    }
};

TEST(PlanViewKeyCodes, QtKeysBecomeTheControlsVirtualKeys)
{
    struct Case
    {
        int Key;
        Qt::KeyboardModifiers Mods;
        int Expected;
    };
    const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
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
    EXPECT_EQ(KeyShiftStateOf(Qt::Key_Shift, Qt::ShiftModifier, false), 0);
    EXPECT_EQ(KeyShiftStateOf(Qt::Key_Control, Qt::ShiftModifier, true), ssCtrl | ssShift);
    EXPECT_EQ(KeyShiftStateOf(Qt::Key_A, Qt::AltModifier | Qt::KeypadModifier, true), ssAlt);
}

// The view takes the arrows, and the cut, copy and paste keys while the control uses them,
// before the shortcuts of the window it lies in; other shortcuts stay the window's.
TEST_F(PlanViewKeys, TheViewTakesItsKeysBeforeTheWindowsShortcuts)
{
    auto host = std::make_unique<QWidget>();
    host->resize(800, 600);
    view->setParent(host.get());
    struct Shortcut
    {
        QKeySequence Keys;
        int Fired = 0;
    };
    Shortcut shortcuts[]
        = { { QKeySequence(Qt::Key_Left) }, { QKeySequence(Qt::ControlModifier | Qt::Key_C) },
              { QKeySequence(Qt::ControlModifier | Qt::Key_A) },
              { QKeySequence(Qt::ControlModifier | Qt::Key_Z) } };
    for (Shortcut &s : shortcuts) {
        auto *action = new QAction(host.get());
        action->setShortcut(s.Keys);
        action->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(action, &QAction::triggered, [&s] { ++s.Fired; });
        host->addAction(action);
    }
    host->show();
    host->activateWindow();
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
        cad.DeselectAll();
        for (Shortcut &s : shortcuts)
            s.Fired = 0;
        QTest::keyClick(view.get(), c.Key, c.Mods);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(shortcuts[i].Fired, c.Fired[i]) << "shortcut " << i;
        EXPECT_EQ(r->Selected(), c.SelectsAll);
    }
    EXPECT_TRUE(view->MyFocus) << "a key press focuses the control";
    view->setParent(nullptr);
}

TEST_F(PlanViewKeys, ArrowsScrollTheViewAndItsBars)
{
    cad.SetZoom(4);
    cad.SetTopLeft(300, 300);
    view->UpdateScrollBars();
    cad.DirectionKeyScrolling = true;
    const int step = view->HorzScroller()->singleStep();
    ASSERT_GT(step, 0);
    type(Qt::Key_Right);
    EXPECT_EQ(cad.TopLeft().x(), 300 + step);
    EXPECT_EQ(view->HorzScroller()->value(), 300 + step);
    type(Qt::Key_Up, Qt::KeypadModifier);
    EXPECT_EQ(cad.TopLeft().y(), 300 - view->VertScroller()->singleStep());
    EXPECT_EQ(view->VertScroller()->value(), cad.TopLeft().y());
}

TEST_F(PlanViewKeys, SpaceOpensTheRingAndTheTreeRunsByItsLetters)
{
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
    TMultiCopyInfo &info = cad.MultiCopyInfo;
    info.Count = 1;
    info.Activ = 2;
    info.StartPt = MyPoint(2, 2);
    info.EndPt = MyPoint(4, 2);
    const int steps = cad.UndoRedoStack().UndoCount();
    struct Case
    {
        int Key;
        Qt::KeyboardModifiers Mods;
        int Count;
    };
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
    auto *set = dynamic_cast<TWallSet *>(cad.FCreatingShape.get());
    ASSERT_NE(set, nullptr);
    set->AddNewPoint(MyPoint(3, 3));
    moveHeld(px(6, 3), Qt::NoButton);
    using M = TMakeParLinesInputMode;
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

    EXPECT_TRUE(dragTo(data, { px(7.9f, 4.1f) }, true));
    EXPECT_EQ(hostDrops, 1) << "the host hears of the drop first";
    EXPECT_EQ(cad.OperationMode(), omSelecting);
    EXPECT_TRUE(cad.OperationShapes.isEmpty());
    ASSERT_EQ(cad.Shapes.size(), 1);
    const TBaseShape *placed = cad.Shapes.at(0);
    EXPECT_NEAR(placed->GetTopLeft().X, 8, 1e-4);
    EXPECT_NEAR(placed->GetTopLeft().Y, 4, 1e-4);
    EXPECT_NEAR(placed->GetRightBottom().X - placed->GetTopLeft().X, size.X, 1e-4);
    const auto &steps = cad.UndoRedoStack().UndoList();
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps.back().ActionID, uaPASTE);
    cad.UndoLastAction();
    EXPECT_TRUE(cad.Shapes.isEmpty());
}

TEST_F(PlanViewKeys, InAnotherModeOnlyTheHostDecidesAndNothingIsInserted)
{
    installHost();
    rect(2, 2, 1, 1)->SetSelected(true);
    QMimeData ours;
    ours.setData(stencilMime, QByteArray("Kasten"));
    QMimeData text;
    text.setText(QStringLiteral("a text"));
    EXPECT_TRUE(dragTo(ours, { px(4, 4), px(5, 5) }, true));
    EXPECT_FALSE(dragTo(text, { px(4, 4), px(5, 5) }, true));
    // A refused enter keeps the rest of that drag away from the view.
    EXPECT_EQ(hostOvers, 4);
    EXPECT_EQ(hostDrops, 1);
    EXPECT_EQ(cad.Shapes.size(), 1);
    EXPECT_NEAR(cad.Shapes.at(0)->GetTopLeft().X, 2, 0.05);
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
    EXPECT_EQ(cad.OperationMode(), omSelecting);
}

} // namespace
