// Mouse moves restore and show only the areas their feedback changed: two views of the same
// plan, one copying the whole buffers on every move, get the same events, and after each
// event both surfaces must be equal pixel for pixel while feedback appears, moves, grows,
// shrinks and vanishes, across paints, resizes and tool changes.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/view/PlanViewMouseFixture.h"

#include <QKeyEvent>

using namespace plan;
using namespace plantest;

namespace {

// One view of its own plan.
struct Side
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    std::unique_ptr<PlanViewWidget> view;
    TWallSet *room = nullptr;

    explicit Side(bool AWholeBuffers)
    {
        cad.WholeBufferMoveFrames = AWholeBuffers;
        cad.SetRatio(100);
        cad.ShowCrossHair = false;
        cad.DrawOperationMode = false;
        cad.SnapWidth = 0.5;
        cad.UseGrid = true;
        cad.UseObjectSnap = false;
        cad.ShowReferenceLines = false;
        cad.SetOperationMode(omSelecting);
        cad.AddShape(soRectangle, { MyPoint(10, 2), MyPoint(13, 4) });
        room = AddWallSet(cad,
            { MyPoint(2, 2), MyPoint(8, 2), MyPoint(8, 6), MyPoint(2, 6), MyPoint(2, 2) });
        // The views turn the events into the control's calls; they stay hidden, so that
        // neither paints (nor takes the focus) at a time of the window system's choosing:
        // the control paints when told, as the view would.
        view = std::make_unique<PlanViewWidget>(cad);
        view->setFocusPolicy(Qt::NoFocus);
        cad.OnRepaint = [this] { cad.Paint(); };
        resize(700, 500);
    }
    void resize(int AWidth, int AHeight)
    {
        view->resize(AWidth, AHeight);
        cad.SetClientSize(AWidth, AHeight);
        cad.Repaint();
    }
    QPoint px(float x, float y) const
    {
        const TMyPoint p = cad.DrawPointFromLogical(MyPoint(x, y));
        return QPoint(int(std::lround(p.X)), int(std::lround(p.Y)));
    }
    void send(QEvent::Type AType, float x, float y, Qt::MouseButton AButton,
        Qt::MouseButtons AButtons, Qt::KeyboardModifiers AMods)
    {
        const QPoint at = px(x, y);
        QMouseEvent e(
            AType, QPointF(at), QPointF(view->mapToGlobal(at)), AButton, AButtons, AMods);
        QCoreApplication::sendEvent(view.get(), &e);
    }
};

struct MoveDamage : ::testing::Test
{
    std::unique_ptr<Side> whole;
    std::unique_ptr<Side> partial;
    int step = 0;

    void SetUp() override
    {
        whole = std::make_unique<Side>(true);
        partial = std::make_unique<Side>(false);
        for (Side *s : { whole.get(), partial.get() })
            ASSERT_TRUE(s->cad.FPainted);
        expectSame();
    }
    template <typename F>
    void both(F &&AAction)
    {
        AAction(*whole);
        AAction(*partial);
        ++step;
        expectSame();
    }
    void expectSame()
    {
        const QImage &a = whole->cad.ControlSurface();
        const QImage &b = partial->cad.ControlSurface();
        ASSERT_EQ(a.size(), b.size()) << "step " << step;
        // The control's picture: the strips under the scroll bars are the bars' own.
        const int s = whole->cad.GetScrollBarSize();
        const QRect shown(0, 0, a.width() - s, a.height() - s);
        if (a.copy(shown) == b.copy(shown))
            return;
        int differing = 0;
        QRect box;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    ++differing;
                    box |= QRect(x, y, 1, 1);
                }
        ADD_FAILURE() << "step " << step << ": " << differing << " pixels differ within ("
                      << box.x() << ", " << box.y() << ") " << box.width() << " x "
                      << box.height();
    }
    void hover(float x, float y, Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        both([&](Side &s) { s.send(QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton, AMods); });
    }
    void dragTo(float x, float y)
    {
        both([&](Side &s) {
            s.send(QEvent::MouseMove, x, y, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        });
    }
    void click(float x, float y)
    {
        both([&](Side &s) {
            s.send(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            s.send(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        });
    }
    void mode(TOperationMode AMode)
    {
        both([&](Side &s) { s.cad.SetOperationMode(AMode); });
    }
    // A path of moves across and off the plan's shapes, in small and in large steps.
    void wander()
    {
        for (const QPointF &p : { QPointF(1, 1), QPointF(4, 2), QPointF(4.5, 2.5), QPointF(8, 4),
                 QPointF(11, 2), QPointF(12, 3), QPointF(16, 11), QPointF(2, 6), QPointF(0.5, 0.5) })
            hover(float(p.x()), float(p.y()));
    }
};

TEST_F(MoveDamage, SelectingHoverAndSelectionFrame)
{
    wander();
    // A selected rectangle's marks turn hot under the mouse and cool again.
    click(13, 4);
    hover(13, 4);
    hover(13.5f, 4.5f);
    hover(10, 2);
    // A selection frame grows, shrinks and goes with the release.
    both([](Side &s) {
        s.send(QEvent::MouseButtonPress, 15, 8, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    });
    for (const QPointF &p : { QPointF(16, 9), QPointF(19, 12), QPointF(15.5, 8.5), QPointF(9, 1) })
        dragTo(float(p.x()), float(p.y()));
    both([](Side &s) {
        s.send(QEvent::MouseButtonRelease, 9, 1, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    });
    wander();
}

TEST_F(MoveDamage, ShapesAndWallsBeingDrawn)
{
    const struct
    {
        const char *Name;
        TOperationMode Mode;
        QList<QPointF> Presses;
    } rows[] = {
        { "rectangle", omRectangle, { { 10, 8 } } },
        { "polyline", omPolyLine, { { 10, 8 }, { 14, 9 } } },
        { "circle", omCircle, { { 12, 9 } } },
        { "wall chain", omWall, { { 9, 7 }, { 14, 7 } } },
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.Name);
        mode(row.Mode);
        hover(9, 7);
        for (const QPointF &p : row.Presses) {
            hover(float(p.x()), float(p.y()));
            click(float(p.x()), float(p.y()));
        }
        wander();
        hover(15, 11);
        hover(15.5f, 11);
        both([](Side &s) {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(s.view.get(), &e);
        });
        hover(3, 9);
        mode(omSelecting);
        hover(4, 9);
    }
}

TEST_F(MoveDamage, DoorPreviewAcrossAndOffTheWall)
{
    mode(omDoor);
    for (const QPointF &p : { QPointF(4, 2.08), QPointF(4, 1.92), QPointF(5, 1.92), QPointF(7.6, 2.05),
             QPointF(5, 9), QPointF(3, 2.08) })
        hover(float(p.x()), float(p.y()));
    click(3, 2.08f);
    wander();
}

// Whatever else changes the surface or the paint copy between moves: a paint of a changed
// plan, a resize, the ring menu opened and closed.
TEST_F(MoveDamage, PaintsResizesAndMenusBetweenMoves)
{
    mode(omRectangle);
    hover(10, 8);
    click(10, 8);
    hover(12, 10);
    both([](Side &s) {
        s.cad.AddShape(soRectangle, { MyPoint(11, 9), MyPoint(12.5f, 9.5f) });
        s.cad.Repaint();
    });
    hover(12.5f, 10.5f);
    hover(11, 8.5f);
    both([](Side &s) { s.resize(640, 460); });
    hover(12, 9);
    hover(16, 11);
    mode(omSelecting);
    hover(5, 5);
    both([](Side &s) { s.cad.SwitchQuickMenu(); });
    hover(5.3f, 5);
    hover(6, 6);
    hover(9, 9);
    both([](Side &s) { s.cad.SwitchQuickMenu(); });
    hover(9.5f, 9);
    wander();
}

} // namespace
