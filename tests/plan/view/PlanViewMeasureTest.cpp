// The measuring tools, the scale by a known distance and the radial multi-copy under the
// mouse in the view, and typed input shown beside the pointer: what each move shows, that
// the previews record no undo step, and pictures of each.
#include "tests/plan/view/PlanViewMouseFixture.h"

#include "plan/shapes/Wall.h"

#include <QKeyEvent>

#include <cmath>

namespace plantest {
namespace {

// A pointer that is where the test last put the mouse, so that the view can move it.
class FollowedPointer : public PointerService
{
public:
    explicit FollowedPointer(QPoint *APos)
        : FPos(APos)
    {
    }
    QPoint pos() const override { return *FPos; }
    void setPos(const QPoint &p) override { *FPos = p; }

private:
    QPoint *FPos;
};

struct PlanViewMeasure : PlanViewMouse
{
    QPoint pointer;

    void SetUp() override
    {
        PlanViewMouse::SetUp();
        // The old view takes the control's hooks with it.
        view.reset();
        view = std::make_unique<PlanViewWidget>(
            cad, nullptr, std::make_unique<FollowedPointer>(&pointer));
        view->resize(700, 500);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        cad.UseObjectSnap = false;
        cad.SnapWidth = 0.5;
        view->repaint();
    }
    void hover(QPoint AAt)
    {
        pointer = view->mapToGlobal(AAt);
        moveHeld(AAt, Qt::NoButton);
    }
    QImage surface() const { return cad.ControlSurface().copy(); }
    void key(int AKey, Qt::KeyboardModifiers AMods = Qt::NoModifier)
    {
        QKeyEvent down(QEvent::KeyPress, AKey, AMods);
        QCoreApplication::sendEvent(view.get(), &down);
        QKeyEvent up(QEvent::KeyRelease, AKey, AMods);
        QCoreApplication::sendEvent(view.get(), &up);
    }
    // Digits, "," and "-" as the keys of the main keyboard; "\n" is Enter.
    void type(const char *AKeys)
    {
        for (const char *c = AKeys; *c; ++c) {
            if (*c >= '0' && *c <= '9')
                key(Qt::Key_0 + (*c - '0'));
            else if (*c == ',')
                key(Qt::Key_Comma);
            else if (*c == '-')
                key(Qt::Key_Minus);
            else if (*c == '\n')
                key(Qt::Key_Return);
        }
    }
    static void expectAt(const TMyPoint &AGot, double X, double Y, double ATolerance = 1e-4)
    {
        EXPECT_NEAR(AGot.X, X, ATolerance);
        EXPECT_NEAR(AGot.Y, Y, ATolerance);
    }
    // The pixels of the colour within ARadius of the pixel.
    static int countNear(const QImage &AImage, QPoint AAt, int ARadius, QColor AColor)
    {
        int n = 0;
        for (int y = AAt.y() - ARadius; y <= AAt.y() + ARadius; ++y)
            for (int x = AAt.x() - ARadius; x <= AAt.x() + ARadius; ++x)
                if (AImage.rect().contains(x, y) && AImage.pixelColor(x, y) == AColor)
                    ++n;
        return n;
    }
    static bool dark(const QImage &AImage, QPoint AAt)
    {
        return AImage.pixelColor(AAt).lightness() < 100;
    }
};

const QColor snapRed(0xFF, 0x00, 0x00);
const QColor guideBlue(0x00, 0x00, 0xFF);

TEST_F(PlanViewMeasure, TheMeasuringToolsShowTheirLinesAndOnlyTheLineToolItsSnapMarker)
{
    const struct
    {
        TOperationMode Mode;
        QList<TMyPoint> Points;
        TMyPoint Mouse;
        bool SnapMarker;
        TMyPoint OnTheFeedback; // a plan point the drawn lines pass
    } cases[] = {
        { omMeasureLine, {}, MyPoint(6, 4), true, MyPoint(-1, -1) },
        // (The segments' middles carry their lengths.)
        { omMeasureLine, { MyPoint(2, 2), MyPoint(5, 2) }, MyPoint(5, 5), true, MyPoint(2.5f, 2) },
        { omMeasureAngle, {}, MyPoint(6, 4), false, MyPoint(-1, -1) },
        // The second leg is marked where it is as long as the first, off the mouse.
        { omMeasureAngle, { MyPoint(2, 2), MyPoint(5, 2) }, MyPoint(5, 6.5f), false,
            MyPoint(5, 3.5f) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.Mode) << " with " << c.Points.size());
        cad.SetOperationMode(c.Mode);
        for (const TMyPoint &p : c.Points)
            cad.SelectPoints.append(TMySPoint { p.X, p.Y });
        cad.Repaint();
        const QImage before = surface();
        hover(px(c.Mouse.X, c.Mouse.Y));
        const QImage after = surface();
        EXPECT_EQ(countNear(before, px(c.Mouse.X, c.Mouse.Y), 6, snapRed), 0);
        if (c.SnapMarker)
            EXPECT_GE(countNear(after, px(c.Mouse.X, c.Mouse.Y), 6, snapRed), 10);
        else
            EXPECT_EQ(countNear(after, px(c.Mouse.X, c.Mouse.Y), 6, snapRed), 0);
        if (c.OnTheFeedback.X != -1) {
            EXPECT_FALSE(dark(before, px(c.OnTheFeedback.X, c.OnTheFeedback.Y)));
            EXPECT_TRUE(dark(after, px(c.OnTheFeedback.X, c.OnTheFeedback.Y)));
        }
    }
}

TEST_F(PlanViewMeasure, TheKnownDistanceShowsOnlyOnceItsFirstPointIsSet)
{
    cad.SetOperationMode(omSetRatioByDistance);
    cad.Repaint();
    const QImage plain = surface();
    const QPoint at = px(6, 2);
    hover(at);
    const QImage first = surface();
    // Before the first point only the snap marker (and the coordinate label below it) shows.
    EXPECT_GE(countNear(first, at, 6, snapRed), 10);
    EXPECT_EQ(cad.FHilfPt2.X, -1);
    for (int y = cad.RulerOffset; y < first.height(); ++y)
        for (int x = cad.RulerOffset; x < first.width(); ++x) {
            const bool marker = std::abs(x - at.x()) <= 12 && std::abs(y - at.y()) <= 12;
            const bool label = y >= at.y() + 20 && x >= at.x() - 10;
            if (!marker && !label && first.pixel(x, y) != plain.pixel(x, y))
                FAIL() << "changed at " << x << "," << y;
        }

    // With the first point the distance to the snapped mouse is drawn and kept.
    cad.FHilfPt1 = MyPoint(2, 2);
    hover(at);
    EXPECT_FLOAT_EQ(cad.FHilfPt2.X, 6);
    EXPECT_FLOAT_EQ(cad.FHilfPt2.Y, 2);
    const QImage second = surface();
    EXPECT_TRUE(dark(second, px(4, 2))) << "the line between the points";
    EXPECT_TRUE(dark(second, px(2, 2) + QPoint(0, -5))) << "the cross at the first point";
    EXPECT_GE(countNear(second, at, 6, snapRed), 10);
    // The dimension beside the line: its ticks and label lie off the line itself.
    int marked = 0;
    for (int y = px(4, 2).y() - 40; y < px(4, 2).y() - 5; ++y)
        for (int x = px(2.5f, 2).x(); x < px(5.5f, 2).x(); ++x)
            marked += second.pixel(x, y) != plain.pixel(x, y);
    EXPECT_GT(marked, 20);
    savePicture("plan_view_scale_by_distance.png");
}

TEST_F(PlanViewMeasure, PicturesOfTheMeasureLineAndTheAngle)
{
    cad.SetOperationMode(omMeasureLine);
    for (const TMyPoint &p : { MyPoint(2, 2), MyPoint(6, 2), MyPoint(6, 5) })
        cad.SelectPoints.append(TMySPoint { p.X, p.Y });
    cad.Repaint();
    hover(px(9, 7));
    savePicture("plan_view_measure_line.png");
    cad.SetOperationMode(omMeasureAngle);
    for (const TMyPoint &p : { MyPoint(3, 3), MyPoint(7, 3) })
        cad.SelectPoints.append(TMySPoint { p.X, p.Y });
    cad.Repaint();
    hover(px(9, 6));
    savePicture("plan_view_measure_angle.png");
}

TEST_F(PlanViewMeasure, TheRadialCopiesFollowTheMouseOnACircleThroughTheSelectionsCorner)
{
    cad.UseGrid = false;
    TBaseShape *a = cad.AddShape(
        soPolygon, { MyPoint(3, 2), MyPoint(4.5f, 2), MyPoint(4.5f, 3), MyPoint(3, 3) });
    rect(5, 4, 1, 1);
    cad.Repaint();
    const int steps = cad.UndoRedoStack().UndoCount();
    for (const bool selected : { false, true }) {
        SCOPED_TRACE(selected);
        cad.DeselectAll();
        cad.ClearOperationShapes();
        cad.SetOperationMode(omMultiCopyRadial);
        cad.MultiCopyInfo.Count = 5;
        if (selected)
            a->SetSelected(true);
        cad.Repaint();
        const TMultiCopyInfo &info = cad.MultiCopyInfo;
        for (const TMyPoint mouse : { MyPoint(7, 5), MyPoint(8, 6), MyPoint(8.5f, 5.5f) }) {
            hover(px(mouse.X, mouse.Y));
            if (!selected) {
                // The start follows the mouse and nothing is copied.
                EXPECT_EQ(info.Activ, 1);
                EXPECT_NEAR(info.StartPt.X, mouse.X, 0.02);
                EXPECT_NEAR(info.StartPt.Y, mouse.Y, 0.02);
                EXPECT_TRUE(cad.OperationShapes.isEmpty());
                continue;
            }
            // The first move already takes the selection's corner and shows the copies.
            EXPECT_EQ(info.Activ, 2);
            EXPECT_FLOAT_EQ(info.StartPt.X, 3);
            EXPECT_FLOAT_EQ(info.StartPt.Y, 2);
            EXPECT_NEAR(info.EndPt.X, mouse.X, 0.02);
            ASSERT_EQ(cad.OperationShapes.size(), 5);
            const double r = std::hypot(double(info.EndPt.X) - 3, double(info.EndPt.Y) - 2);
            for (const TBaseShape *copy : std::as_const(cad.OperationShapes)) {
                const TMyPoint tl = copy->GetTopLeft();
                EXPECT_NEAR(std::hypot(double(tl.X) - info.EndPt.X, double(tl.Y) - info.EndPt.Y),
                    r, 1e-3);
            }
            // The circle of their path: its rightmost pixel, blue.
            const QImage shot = surface();
            const QPoint centre = px(info.EndPt.X, info.EndPt.Y);
            const int rp = int(std::lround(cad.GetPixelFromMeter(r)));
            EXPECT_GE(countNear(shot, centre + QPoint(rp, 0), 1, guideBlue), 1);
            // The start's cross (the snap marker covers the centre's).
            EXPECT_GE(countNear(shot, px(3, 2), 5, guideBlue), 10)
                << "the cross at the start";
        }
    }
    // No move recorded a step, nor added a shape to the plan.
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), steps);
    EXPECT_FALSE(cad.UndoBlocked());
    EXPECT_EQ(cad.Shapes.size(), 2);
    savePicture("plan_view_multicopy_radial.png");
}

TEST_F(PlanViewMeasure, TheTypedInputShowsInItsBoxesBesideThePointer)
{
    cad.SetOperationMode(omPolyLine);
    cad.CurKeyboardInputMode = 1;
    const QPoint at = px(6, 4);
    hover(at);
    const QImage empty = surface();
    // Empty: one grey box with the placeholder.
    EXPECT_EQ(empty.pixelColor(at + QPoint(38, 52)), QColor(0x80, 0x80, 0x80));
    cad.CurrKeyInp = QStringLiteral("3");
    cad.ApplyKeyboardInput();
    cad.AddKeyboardInput(QStringLiteral("2"));
    cad.AddKeyboardInput(QStringLiteral(","));
    cad.AddKeyboardInput(QStringLiteral("5"));
    hover(px(6, 4));
    // The first value accepted, the second being typed: two silver boxes.
    const QPoint now(cad.KeybInpPos.x(), cad.KeybInpPos.y());
    const QImage typed = surface();
    EXPECT_EQ(typed.pixelColor(now + QPoint(38, 52)), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(typed.pixelColor(now + QPoint(78, 52)), QColor(0xC0, 0xC0, 0xC0));
    savePicture("plan_view_keyboard_input.png");
}

TEST_F(PlanViewMeasure, TypedPointsBecomeThePolylinesPoints)
{
    cad.UseGrid = false;
    const struct
    {
        const char *Name;
        TKeyboardInputMode Kind;
        const char *Keys;
        TMyPoint Expected; // local and polar: from the pressed point
    } cases[] = {
        { "global", kimGlobal, "3\n2\n", MyPoint(3, 2) },
        { "local: 1 m to the right of the press", kimLocal, "1\n0\n", MyPoint(1, 0) },
        { "local with fractions", kimLocal, "1,5\n-0,5\n", MyPoint(1.5f, -0.5f) },
        { "polar: 2 m below the press", kimPolar, "2\n90\n", MyPoint(0, 2) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        cad.KeyboardInputMode = c.Kind;
        cad.SetOperationMode(omPolyLine);
        ASSERT_EQ(cad.CurKeyboardInputMode, int(c.Kind));
        hover(px(2, 2));
        press(px(2, 2));
        release(px(2, 2));
        hover(px(6, 5));
        type(c.Keys);
        ASSERT_NE(cad.FCreatingShape, nullptr);
        const TArrMyPoint &points = cad.FCreatingShape->Points;
        ASSERT_EQ(points.size(), 3);
        expectAt(points[0], 2, 2, 0.02);
        double x = c.Expected.X;
        double y = c.Expected.Y;
        if (c.Kind != kimGlobal) {
            x += points[0].X;
            y += points[0].Y;
        }
        // The pointer went to the typed point, so the point that followed it lies there to
        // the pixel; the click starts the next one exactly there.
        expectAt(points[1], x, y, cad.GetMeterFromPixel(0.75));
        expectAt(points[2], x, y, 1e-5);
        EXPECT_EQ(cad.CurKeyboardInputMode, int(c.Kind)) << "ready for the next point";
        key(Qt::Key_Escape);
    }
}

TEST_F(PlanViewMeasure, ATypedWallLengthIsExactAtEveryZoom)
{
    cad.UseGrid = false;
    cad.EnhancedWallCreationMode = true;
    const struct
    {
        float Zoom;
        const char *Keys;
        double Length;
    } cases[] = {
        { 1, "4\n", 4 },
        { 7.3f, "4\n", 4 },
        { 400, "4\n", 4 },
        { 1, "1,5\n", 1.5 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.Zoom << " keys " << c.Keys);
        cad.SetOperationMode(omSelecting);
        cad.SetZoom(c.Zoom);
        cad.CenterOnPoint(MyPoint(3, 3));
        cad.Repaint();
        cad.SetOperationMode(omWall);
        ASSERT_EQ(cad.CurKeyboardInputMode, 5);
        const QPoint start = px(3, 3);
        const TMyPoint S = cad.LogicalFromDrawPoint(MyPoint(float(start.x()), float(start.y())));
        hover(start);
        press(start);
        release(start);
        // The rubber band shows the direction: to the right and a little down.
        hover(start + QPoint(60, 20));
        auto *set = dynamic_cast<TWallSet *>(cad.FCreatingShape.get());
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->Walls.size(), 1);
        ASSERT_EQ(set->Walls[0]->Points.size(), 2);
        const TMyPoint band = set->Walls[0]->Points[1];
        type(c.Keys);
        set = dynamic_cast<TWallSet *>(cad.FCreatingShape.get());
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(set->Walls.size(), 2) << "the typed length added the corner";
        const TArrMyPoint &first = set->Walls[0]->Points;
        const double dx = double(first[1].X) - first[0].X;
        const double dy = double(first[1].Y) - first[0].Y;
        EXPECT_NEAR(std::hypot(dx, dy), c.Length, 2e-6 * std::max(1.0, double(S.X)));
        EXPECT_NEAR(std::atan2(dy, dx),
            std::atan2(double(band.Y) - first[0].Y, double(band.X) - first[0].X), 1e-5)
            << "along the rubber band";
        expectAt(first[0], S.X, S.Y, 1e-5);
        // The next wall starts exactly there.
        EXPECT_EQ(set->Walls[1]->Points.first().X, first[1].X);
        EXPECT_EQ(set->Walls[1]->Points.first().Y, first[1].Y);
        EXPECT_TRUE(cad.CurrKeyInp.isEmpty());
        EXPECT_EQ(cad.CurKeyboardInputMode, 5) << "the next length can be typed";
        key(Qt::Key_Escape);
    }
}

TEST_F(PlanViewMeasure, MultiCopyInsertsEveryCopyAsOneStepOnTheSecondPress)
{
    cad.UseGrid = false;
    TBaseShape *a = cad.AddShape(
        soPolygon, { MyPoint(2, 2), MyPoint(3, 2), MyPoint(3, 3), MyPoint(2, 3) });
    TBaseShape *b = rect(4, 2, 1, 1);
    a->SetSelected(true);
    b->SetSelected(true);
    cad.UndoRedoStack().Clear();
    cad.Repaint();
    cad.SetOperationMode(omMultiCopyLinear);
    cad.MultiCopyInfo.Count = 2;
    hover(px(2, 2));
    press(px(2, 2));
    release(px(2, 2));
    EXPECT_EQ(cad.MultiCopyInfo.Activ, 2);
    for (const float x : { 3.0f, 4.0f, 5.0f })
        hover(px(x, 5));
    EXPECT_EQ(cad.OperationShapes.size(), 4);
    key(Qt::Key_Plus);
    hover(px(5, 5));
    EXPECT_EQ(cad.MultiCopyInfo.Count, 3);
    EXPECT_EQ(cad.OperationShapes.size(), 6);
    // Nothing recorded and nothing added until the second press.
    EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
    EXPECT_EQ(cad.Shapes.size(), 2);
    press(px(5, 5));
    release(px(5, 5));
    ASSERT_EQ(cad.Shapes.size(), 8);
    ASSERT_EQ(cad.UndoRedoStack().UndoCount(), 1);
    EXPECT_EQ(cad.UndoRedoStack().UndoList().back().ActionID, uaPASTE);
    // The copies of the polygon step by the drag from (2, 2) to (5, 5).
    QList<TMyPoint> corners;
    for (const TBaseShape *s : std::as_const(cad.Shapes))
        if (s->Points.size() == 4)
            corners.append(s->GetTopLeft());
    ASSERT_EQ(corners.size(), 4);
    for (int k = 1; k <= 3; ++k)
        expectAt(corners[k], corners[0].X + 3 * k, corners[0].Y + 3 * k, 0.05);
    cad.UndoLastAction();
    EXPECT_EQ(cad.Shapes.size(), 2);
}

TEST_F(PlanViewMeasure, RadialCopiesAreInsertedByOnePressWhenASelectionGaveTheirStart)
{
    cad.UseGrid = false;
    TBaseShape *a = cad.AddShape(
        soPolygon, { MyPoint(2, 2), MyPoint(3, 2), MyPoint(3, 3), MyPoint(2, 3) });
    for (const bool selected : { true, false }) {
        SCOPED_TRACE(selected);
        cad.DeselectAll();
        a->SetSelected(selected);
        cad.UndoRedoStack().Clear();
        cad.Repaint();
        cad.SetOperationMode(omMultiCopyRadial);
        cad.MultiCopyInfo.Count = 3;
        hover(px(6, 4));
        hover(px(6, 5));
        EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
        // With a selection the moves already started the copies; this press inserts them.
        // Without one this press fixes the start and the next one finds nothing to copy.
        press(px(6, 5));
        release(px(6, 5));
        if (selected) {
            EXPECT_EQ(cad.Shapes.size(), 4);
            EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 1);
            EXPECT_EQ(cad.OperationMode(), omSelecting);
            cad.UndoLastAction();
            EXPECT_EQ(cad.Shapes.size(), 1);
            continue;
        }
        EXPECT_EQ(cad.MultiCopyInfo.Activ, 2);
        hover(px(8, 5));
        EXPECT_TRUE(cad.OperationShapes.isEmpty());
        press(px(8, 5));
        release(px(8, 5));
        EXPECT_EQ(cad.Shapes.size(), 1);
        EXPECT_EQ(cad.UndoRedoStack().UndoCount(), 0);
        EXPECT_EQ(cad.OperationMode(), omSelecting);
    }
}

} // namespace
} // namespace plantest
