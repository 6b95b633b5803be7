// The plan view window offscreen: scrolling, wheel zoom, resizing, the delayed full-quality
// paint, the keyboard coordinate input and a screenshot of a decorated page.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/ZokDynamicGroup.h"
#include "plan/shapes/PolyAngle.h"
#include "plan/view/PlanViewWidget.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

using namespace plan;
using namespace plantest;

namespace {

// A pointer that only remembers where it was put.
class FakePointer : public PointerService
{
public:
    explicit FakePointer(QPoint *APos, int *AMoves)
        : FPos(APos)
        , FMoves(AMoves)
    {
    }
    QPoint pos() const override { return *FPos; }
    void setPos(const QPoint &p) override
    {
        *FPos = p;
        ++*FMoves;
    }

private:
    QPoint *FPos;
    int *FMoves;
};

struct PlanView : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    QPoint pointer { 0, 0 };
    int pointerMoves = 0;
    std::unique_ptr<PlanViewWidget> view;

    void SetUp() override
    {
        cad.SetRatio(100);
        view = std::make_unique<PlanViewWidget>(
            cad, nullptr, std::make_unique<FakePointer>(&pointer, &pointerMoves));
        view->resize(600, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
};

TEST_F(PlanView, ResizeSetsTheClientSizeAndPlacesTheScrollBars)
{
    view->resize(700, 450);
    QCoreApplication::processEvents();
    EXPECT_EQ(cad.Width(), 700);
    EXPECT_EQ(cad.Height(), 450);
    auto *h = view->findChild<QScrollBar *>("FHorzScroller");
    auto *v = view->findChild<QScrollBar *>("FVertScroller");
    ASSERT_TRUE(h && v);
    EXPECT_EQ(h->geometry(), QRect(0, 450 - 17, 700 - 17, 17));
    EXPECT_EQ(v->geometry(), QRect(700 - 17, 0, 17, 450 - 17));
    EXPECT_EQ(h->maximum(), cad.HorzScroller().Max);

    cad.SetPreviewLoadingMode(true);
    view->UpdateScrollBars();
    EXPECT_FALSE(h->isVisible());
}

// A user scroll moves TopLeft and paints quickly; in performance mode the full paint follows
// 20 ms later on the event loop.
TEST_F(PlanView, ScrollPaintsQuicklyThenInFullQuality)
{
    cad.SetZoom(2);
    view->UpdateScrollBars();
    cad.SetDrawingMode(dmPerformance);
    auto *h = view->HorzScroller();
    ASSERT_GT(h->maximum(), 100);
    h->setValue(100);
    EXPECT_EQ(cad.TopLeft().x(), 100);
    EXPECT_EQ(cad.FPaintMode, 1);
    EXPECT_TRUE(cad.HQPaintTimerActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cad.HQPaintTimerActive(); }, 5000));
    EXPECT_EQ(cad.FPaintMode, 0);

    // Positions set from code fire no handler.
    cad.SetTopLeft(40, 0);
    view->UpdateScrollBars();
    EXPECT_EQ(h->value(), 40);
    EXPECT_EQ(cad.TopLeft().x(), 40);
}

TEST_F(PlanView, WheelZoomKeepsThePlanPointUnderTheMouse)
{
    cad.SetPanningMode(pmExtern);
    cad.SetZoom(2);
    cad.SetTopLeft(200, 100);
    view->UpdateScrollBars();
    const QPoint at(300, 200);
    const TMyPoint before = cad.LogicalFromDrawPoint(MyPoint(at.x(), at.y()));
    QWheelEvent wheel(QPointF(at), QPointF(view->mapToGlobal(at)), QPoint(), QPoint(0, 120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view.get(), &wheel);
    EXPECT_FLOAT_EQ(cad.Zoom(), 2.5f);
    const TMyPoint p = cad.DrawPointFromLogical(before);
    EXPECT_NEAR(p.X, at.x(), 1.0);
    EXPECT_NEAR(p.Y, at.y(), 1.0);
}

// The keyboard input moves the pointer onto a reachable target; an unreachable one re-centres
// the plan once and leaves the pointer where it is.
TEST_F(PlanView, KeyboardInputRecentresOnce)
{
    cad.SetZoom(1);
    // The mouse last moved at client (100, 100), the client area at screen (1000, 500).
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 100), QPointF(1100, 600), Qt::NoButton,
        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.get(), &move);
    EXPECT_EQ(cad.KeybInpPos, QPoint(100, 100));
    EXPECT_EQ(cad.KeybINPosXOffset, 1000);

    pointer = QPoint(1100, 600);
    const double m = cad.GetMeterFromPixel(100);
    view->MoveCursorToX(1, m + 1);
    EXPECT_EQ(pointerMoves, 1);
    EXPECT_EQ(pointer.x(), 1100 + int(std::lround(cad.GetPixelFromMeter(1))) + 20);
    EXPECT_EQ(cad.KeybInpPos.x(), pointer.x() - 1000) << "the editor saw a mouse move";

    // The pointer far below the view: never reachable on this axis.
    pointer = QPoint(1100, 5000);
    pointerMoves = 0;
    const QPoint topLeft = cad.TopLeft();
    view->MoveCursorToX(1, 30);
    EXPECT_EQ(pointerMoves, 0);
    EXPECT_EQ(pointer, QPoint(1100, 5000));
    EXPECT_NE(cad.TopLeft(), topLeft) << "re-centred once";

    // Off the page or without an input mode: nothing.
    for (const double x : { -1.0, 1e6 }) {
        view->MoveCursorToX(1, x);
        view->MoveCursorToY(0, 1);
    }
    EXPECT_EQ(pointerMoves, 0);
}

TEST_F(PlanView, ScreenshotOfADecoratedPage)
{
    cad.SetZoom(0.5f);
    cad.SetRatio(100);
    cad.ShowTitleOnDocument = true;
    cad.DocumentTitle = QStringLiteral("Erdgeschoss Nord");
    cad.DrawDocumentFrame = true;
    cad.FrameSettings.BackGroundColor = 0xE0E0E0;
    cad.FrameSettings.FrameTopMM = 25;
    cad.DrawDocumentTitle = true;
    cad.TitleSettings.Text = QStringLiteral("Brandschutzplan");
    cad.TitleSettings.HAlignment = taCenter;
    cad.TitleSettings.HeightMM = 8;
    cad.UseDynamicGroup = true;
    for (const float x : { 10.0f, 16.0f }) {
        std::unique_ptr<TBaseShape> shape(cad.NewShape(soPolyangle));
        auto *poly = dynamic_cast<TPolyAngle *>(shape.get());
        ASSERT_NE(poly, nullptr);
        poly->AddPoint(MyPoint(x, 8));
        poly->FRadiusX = 2;
        poly->SetRadiusY(2);
        poly->SetSides(6);
        poly->Construct();
        cad.AddShape(shape.release());
        poly->SetSelected(true);
    }
    cad.DynamicGroup().UpdateFromSelection();
    // The print watermark, drawn here onto the view through the custom drawing hook.
    cad.PrintWatermarkDiag = QStringLiteral("ENTWURF");
    cad.OnCustomDraw
        = [&](TObject *, platform::canvas::TCanvas &ACanvas, const platform::canvas::TRect &APage) {
              cad.DrawPrintWatermarks(ACanvas, APage.Right, APage.Bottom);
          };
    view->resize(900, 650);
    view->repaint();
    const QImage shot = view->grab().toImage();
    const QString dir = testsupport::artifactsDir(QStringLiteral("plan"));
    ASSERT_TRUE(shot.save(dir + "/plan_view_a3_page.png"));
    EXPECT_FALSE(cad.FLockDrawing);
    // The frame strip at the page origin.
    EXPECT_EQ(shot.pixelColor(22, 22), QColor(0xE0, 0xE0, 0xE0));
    // The selection frame's handles: the eight resize squares in the contrast colour, and
    // the rotation handle's ring.
    const TZokDynamicGroup &group = cad.DynamicGroup();
    for (int i = 0; i < 8; ++i) {
        const TOperationMark &mark = group.OperationMark(i);
        EXPECT_EQ(shot.pixelColor(mark.X + 3, mark.Y + 3), QColor(Qt::black)) << "handle " << i;
    }
    const TOperationMark &turn = group.OperationMark(8);
    int ring = 0;
    for (int x = turn.X; x < turn.X + 16; ++x)
        for (int y = turn.Y; y < turn.Y + 16; ++y)
            ring += shot.pixelColor(x, y) == QColor(Qt::black);
    EXPECT_GT(ring, 40) << "rotation handle";
    // Silver watermark ink across the page at half its height.
    const int pageHeight = cad.GetPixelFromMilimeter(297);
    int silver = 0;
    for (int x = 0; x < 800; ++x)
        for (int y = pageHeight / 2 - 40; y < pageHeight / 2 + 40; ++y)
            silver += shot.pixelColor(x, y) == QColor(0xC0, 0xC0, 0xC0);
    EXPECT_GT(silver, 500);
}

} // namespace
