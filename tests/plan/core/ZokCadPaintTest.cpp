// Painting the plan: the paint cycle, draw order, drawing failures, drawing modes and the
// page decorations.
#include "PlanFileFixture.h"

#include "plan/core/OperationMark.h"
#include "plan/core/PolyAngle.h"
#include "plan/core/ShapeListByLayer.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <memory>

using namespace plan;
using namespace plantest;
using platform::canvas::TCanvas;
using platform::canvas::TRecordingCanvas;

namespace {

// A shape that writes its name into a log when it is drawn, and raises when told to.
class TLoggingShape : public TBaseShape
{
public:
    TLoggingShape(TZokCad *AOwner, QStringList *ALog, const QString &AName, bool ARaise = false)
        : TBaseShape(AOwner)
        , FLog(ALog)
        , FRaise(ARaise)
    {
        FName = AName;
    }
    void Draw(TCanvas &, bool, bool, bool AQuickDraw, bool, bool, bool) override
    {
        if (!FPreCalcVisible)
            return;
        if (FRaise)
            throw platform::rtl::Exception(QStringLiteral("drawing failed"));
        FLog->append(FName + (AQuickDraw ? QStringLiteral("/quick") : QString()));
    }
    void DrawSchraffur(TCanvas &, bool, const platform::canvas::TRegion *) override { }

private:
    QStringList *FLog;
    bool FRaise;
};

struct PlanPaint : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    QStringList log;

    TLoggingShape *add(const QString &name, const QString &layer = QString(), bool raise = false)
    {
        auto *shape = new TLoggingShape(&cad, &log, name, raise);
        shape->FLayer = layer;
        cad.AddShape(shape);
        return shape;
    }
    TLayer *layer(const QString &name, bool visible = true, bool frozen = false)
    {
        TLayer *l = cad.AddLayer(cad.Layers, name, QString());
        l->Visible = visible;
        l->Frozen = frozen;
        return l;
    }
    void paint(int w = 400, int h = 300)
    {
        cad.SetClientSize(w, h);
        cad.Paint();
    }
};

// Layers A (visible), B (frozen), C (visible): unlayered shapes at the bottom, then broken
// links, then A, then C; B never. Without the layer order, the list order alone counts.
TEST_F(PlanPaint, DrawOrderByLayerAndByList)
{
    TLayer *a = layer("A");
    TLayer *b = layer("B", true, true);
    TLayer *c = layer("C");
    add("a1", a->GUID);
    add("u1");
    add("broken", QStringLiteral("{00000000-0000-0000-0000-00000000DEAD}"));
    add("b1", b->GUID);
    add("c1", c->GUID);
    add("u2");
    add("a2", a->GUID);

    cad.DrawOrder_ByLayer = true;
    TRecordingCanvas canvas;
    cad.DrawDocument(canvas, false);
    EXPECT_EQ(log, QStringList({ "u1", "u2", "broken", "a1", "a2", "c1" }));

    // A second pass reuses the entries and draws the same.
    log.clear();
    cad.DrawDocument(canvas, false);
    EXPECT_EQ(log, QStringList({ "u1", "u2", "broken", "a1", "a2", "c1" }));
    EXPECT_EQ(cad.ShapesOrderedList().Entries().size(), 4);

    log.clear();
    cad.DrawOrder_ByLayer = false;
    cad.DrawDocument(canvas, false);
    EXPECT_EQ(log, QStringList({ "a1", "u1", "broken", "c1", "u2", "a2" }));
}

// A layer made invisible after the last paint is seen once the check is triggered again.
TEST_F(PlanPaint, VisibilityFollowsTheLayerWhenTriggered)
{
    TLayer *a = layer("A");
    TLoggingShape *s = add("s", a->GUID);
    s->FVisible = false; // a shape's own flag does not count while its layer exists
    TRecordingCanvas canvas;
    cad.DrawDocument(canvas, false);
    EXPECT_EQ(log, QStringList({ "s" }));
    a->Locked = true;
    a->Visible = false;
    cad.FTriggerVisibilityCheck = true;
    log.clear();
    cad.DrawDocument(canvas, false);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_FALSE(s->FPreCalcActive);
    EXPECT_FALSE(cad.FTriggerVisibilityCheck);
}

// A failing shape is left out in full and quick paints, the others are drawn, the failure is
// counted once per paint, and the control paints again afterwards.
TEST_F(PlanPaint, FailingShapeNeitherStopsThePaintNorLocksTheView)
{
    add("first");
    add("bad1", QString(), true);
    add("bad2", QString(), true);
    add("last");

    for (const bool quick : { false, true }) {
        SCOPED_TRACE(quick ? "quick paint" : "full paint");
        cad.SetDrawingMode(quick ? dmPerformance : dmQuality);
        cad.FPaintMode = quick ? 1 : 0;
        log.clear();
        paint();
        const QString suffix = quick ? QStringLiteral("/quick") : QString();
        EXPECT_EQ(log, QStringList({ "first" + suffix, "last" + suffix }));
        EXPECT_EQ(cad.PaintFailures(), 2);
        EXPECT_FALSE(cad.FLockDrawing);
        log.clear();
        paint();
        EXPECT_EQ(log.size(), 2) << "the next paint draws again";
    }
}

// A failure outside any shape (here the custom drawing) still releases the lock.
TEST_F(PlanPaint, FailureOutsideTheShapesReleasesTheLock)
{
    add("s");
    int calls = 0;
    cad.OnCustomDraw = [&](TObject *, TCanvas &, const platform::canvas::TRect &) {
        ++calls;
        throw platform::rtl::Exception(QStringLiteral("custom drawing failed"));
    };
    paint();
    EXPECT_FALSE(cad.FLockDrawing);
    EXPECT_TRUE(cad.FPainted);
    paint();
    EXPECT_EQ(calls, 2);
}

TEST_F(PlanPaint, LockedPaintLeavesTheBackBufferUntouched)
{
    add("s");
    paint();
    const QImage before = cad.BackBitmap().copy();
    cad.SetWorkspaceColor(0x0000FF);
    cad.BeginUpdate();
    log.clear();
    paint();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(cad.BackBitmap(), before);
    cad.EndUpdate();
    paint();
    EXPECT_EQ(cad.BackBitmap().pixelColor(cad.BackBitmap().width() - 2, 40), QColor(Qt::red));
}

// dmAuto switches to quick paints once the average drawing time passes 140 ms; quick paints
// then arm the full-quality repaint, which draws in full quality and disarms.
TEST_F(PlanPaint, AutoModeFollowsTheAverageDrawingTime)
{
    add("s");
    double clock = 0;
    double step = 0;
    cad.PaintClock = [&] { return clock += step; };
    cad.SetDrawingMode(dmAuto);

    struct Case
    {
        double stepMs;
        bool fast;
    };
    // Each DrawDocument of one shape reads the clock four times: start, shape, shape, end.
    const Case cases[] = { { 10, false }, { 46, false }, { 200, true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stepMs);
        cad.FAvgDrawingTimeSum = 0;
        cad.FAvgDrawingTimeCnt = 0;
        step = c.stepMs;
        paint();
        EXPECT_EQ(cad.FastDrawing(), c.fast);
    }
    // Now fast: a scroll's quick paint arms the repaint.
    cad.FPaintMode = 1;
    log.clear();
    paint();
    EXPECT_EQ(log, QStringList({ "s/quick" }));
    EXPECT_TRUE(cad.HQPaintTimerActive());
    log.clear();
    cad.HQPaintTimerTimer();
    EXPECT_EQ(log, QStringList({ "s" }));
    EXPECT_FALSE(cad.HQPaintTimerActive());

    // Quality mode never paints quickly.
    cad.SetDrawingMode(dmQuality);
    cad.FPaintMode = 1;
    log.clear();
    paint();
    EXPECT_EQ(log, QStringList({ "s" }));
    EXPECT_FALSE(cad.HQPaintTimerActive());
}

TEST_F(PlanPaint, SelectionCountStopsAt101)
{
    for (int i = 0; i < 150; ++i)
        add(QString::number(i))->SetSelected(true);
    TRecordingCanvas canvas;
    cad.DrawDocument(canvas, false);
    EXPECT_EQ(cad.DrawSelCount, 101);
}

// Pixels of the painted page at 96 dpi: workspace, frame strips, the surface beside the page.
TEST_F(PlanPaint, PaintedPagePixels)
{
    cad.SetZoom(0.25f); // A3 landscape: 397 x 281 pixels
    cad.ShowFormatInfoOnDocumnet = false;
    cad.DrawDocumentFrame = true;
    cad.FrameSettings.BackGroundColor = 0x00FF00;
    cad.FrameSettings.FrameTopMM = 40; // 38 pixels at zoom 0.25
    paint(800, 500);
    const QImage &surface = cad.ControlSurface();
    ASSERT_EQ(surface.size(), QSize(800, 500));
    EXPECT_EQ(surface.pixelColor(20, 20), QColor(Qt::green)) << "frame strip at the origin";
    EXPECT_EQ(surface.pixelColor(20 + 396, 20 + 37), QColor(Qt::green));
    EXPECT_EQ(surface.pixelColor(20, 20 + 38), QColor(Qt::white)) << "below the strip";
    EXPECT_EQ(surface.pixelColor(700, 100), QColor(0xF0, 0xF0, 0xF0)) << "beside the page";
    EXPECT_EQ(cad.CanvasCopy().pixelColor(20, 20), QColor(Qt::green));
}

// Empty plans, extreme zooms and far shapes paint and finish.
TEST_F(PlanPaint, DegenerateViewsPaint)
{
    struct Case
    {
        float zoom;
        int w, h;
    };
    const Case cases[] = { { 400000, 400, 300 }, { 0.01f, 400, 300 }, { 1, 15, 12 }, { 1, 0, 0 } };
    std::unique_ptr<TBaseShape> far(cad.NewShape(soPolyangle));
    auto *poly = dynamic_cast<TPolyAngle *>(far.get());
    ASSERT_NE(poly, nullptr);
    poly->AddPoint(MyPoint(1e6f, -1e6f));
    poly->FRadiusX = 1;
    poly->SetRadiusY(1);
    for (const bool withShape : { false, true }) {
        if (withShape)
            cad.AddShape(far.release());
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.zoom << " " << c.w << "x" << c.h);
            cad.SetZoom(c.zoom);
            paint(c.w, c.h);
            EXPECT_TRUE(cad.FPainted);
            EXPECT_FALSE(cad.FLockDrawing);
        }
    }
}

struct Decorations : PlanPaint
{
    TRecordingCanvas canvas { 1200, 900 };
    QStringList texts()
    {
        QStringList result;
        for (const auto &call : canvas.CallsNamed("TextOut"))
            result.append(call.Text);
        return result;
    }
};

TEST_F(Decorations, PaperSignShowsFormatAndScale)
{
    struct Case
    {
        float ratio;
        QString scale;
    };
    const Case cases[] = { { 500, "1:500" }, { 12500, "1:1,25E4" } };
    for (const Case &c : cases) {
        cad.SetRatio(c.ratio);
        canvas.ClearCalls();
        cad.DrawPaperInfo(canvas);
        EXPECT_EQ(texts(), QStringList({ "A3", c.scale, "x", "y" }));
    }
    // The sheet's outline with its folded corner, 50 x 35 pixels for A3 landscape.
    const auto outline = canvas.CallsNamed("Polyline").first();
    EXPECT_EQ(outline.Args, QList<int>({ 30, 30, 72, 30, 80, 38, 80, 65, 30, 65, 30, 30 }));
}

TEST_F(Decorations, TitleCentredAcrossThePageWidth)
{
    cad.TitleSettings.Text = QStringLiteral("Erdgeschoss");
    cad.TitleSettings.HAlignment = taCenter;
    cad.TitleSettings.LocationMode = tlmPageWidth;
    cad.TitleSettings.Location = platform::canvas::Rect(50, 5, 100, 50);
    cad.FrameSettings.FrameTopMM = 20;
    cad.SetZoom(0.5f);
    cad.DrawTitle(canvas, false);
    const auto calls = canvas.CallsNamed("TextOut");
    ASSERT_EQ(calls.size(), 1);
    const int pageWidth = cad.GetPixelFromMilimeter(420);
    const int textWidth = canvas.TextWidth(cad.TitleSettings.Text);
    EXPECT_EQ(calls[0].Args.at(0), 20 + (pageWidth - textWidth) / 2);
    EXPECT_EQ(calls[0].Args.at(1), 20 + cad.GetPixelFromMilimeter(5));
}

TEST_F(Decorations, WatermarkSizeFitsThePageWidth)
{
    cad.PrintWatermarkDiag = QStringLiteral("ENTWURF");
    cad.DrawPrintWatermarks(canvas, 1100, 800);
    ASSERT_EQ(canvas.CallsNamed("TextOut").size(), 1);
    const int size = canvas.Font().Size();
    EXPECT_GT(canvas.TextWidth(cad.PrintWatermarkDiag), 1100);
    canvas.Font().SetSize(size - 1);
    EXPECT_LE(canvas.TextWidth(cad.PrintWatermarkDiag), 1100) << "the first size that spans";

    canvas.ClearCalls();
    cad.DrawPrintWatermarks(canvas, 1e9, 800);
    EXPECT_EQ(canvas.Font().Size(), 5) << "a page wider than any size gets size 5";
}

TEST(OperationMark, HotMarkExcludesRightAndBottomEdge)
{
    TOperationMark mark(3);
    mark.X = 10;
    mark.Y = 10;
    struct Case
    {
        int x, y, expected;
    };
    const Case cases[] = { { 16, 16, 3 }, { 10, 10, 3 }, { 17, 10, -1 }, { 10, 17, -1 } };
    for (const Case &c : cases)
        EXPECT_EQ(mark.GetHotOpDrawMark(TPoint(c.x, c.y)), c.expected) << c.x << "," << c.y;
}

} // namespace
