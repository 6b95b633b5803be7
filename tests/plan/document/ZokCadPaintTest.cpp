// Painting the plan: the paint cycle, draw order, drawing failures, drawing modes and the
// page decorations.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/ShapeListByLayer.h"
#include "plan/shapes/OperationMark.h"
#include "plan/shapes/PolyAngle.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QRect>
#include <QTransform>

#include <algorithm>
#include <functional>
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
    // Each DrawDocument reads the clock at its start and its end: one step per drawing.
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
    cad.ShowGrid = false; // its line at the plan's origin passes the pixels checked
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

// A recording canvas that also keeps the font of each text it writes, so that a test can
// work out where each glyph's ink belongs. Lines can be left unpainted, so that only text
// leaves ink.
class TTextInkCanvas : public TRecordingCanvas
{
public:
    struct Text
    {
        QString String;
        QFont Font;
        QPoint At;
        int Escapement = 0;
    };
    using TRecordingCanvas::TRecordingCanvas;

    void TextOut(int x, int y, const QString &text) override
    {
        FTexts.append({ text, ToQFont(), QPoint(x, y), Font().Escapement });
        TRecordingCanvas::TextOut(x, y, text);
    }
    void Polyline(const QList<QPoint> &points) override
    {
        if (PaintLines)
            TRecordingCanvas::Polyline(points);
    }
    const QList<Text> &Texts() const { return FTexts; }
    bool PaintLines = true;

private:
    QList<Text> FTexts;
};

// The box of each visible glyph of a written text on the canvas, turned with the text.
QList<QRect> glyphBoxes(const TTextInkCanvas::Text &AText)
{
    const QFontMetrics metrics(AText.Font);
    QTransform turn;
    turn.translate(AText.At.x(), AText.At.y());
    turn.rotate(-AText.Escapement / 10.0);
    QList<QRect> boxes;
    for (int i = 0; i < AText.String.size(); ++i) {
        if (AText.String.at(i).isSpace())
            continue;
        const QRect box
            = metrics.boundingRect(AText.String.at(i))
                  .translated(metrics.horizontalAdvance(AText.String.left(i)), metrics.ascent());
        boxes.append(turn.mapRect(box));
    }
    return boxes;
}

// Every glyph of every written text has ink in its box, and no ink of the picture lies
// farther than one pixel from a glyph box. Ink is every pixel that is not white.
void expectInkOnGlyphs(const TTextInkCanvas &ACanvas)
{
    const QImage &picture = ACanvas.Picture();
    const auto isInk = [&](int x, int y) { return picture.pixel(x, y) != qRgb(255, 255, 255); };
    QList<QRect> all;
    for (const auto &text : ACanvas.Texts()) {
        for (const QRect &box : glyphBoxes(text)) {
            const QRect near = box.adjusted(-1, -1, 1, 1).intersected(picture.rect());
            all.append(near);
            bool inked = false;
            for (int y = near.top(); y <= near.bottom() && !inked; ++y)
                for (int x = near.left(); x <= near.right() && !inked; ++x)
                    inked = isInk(x, y);
            EXPECT_TRUE(inked) << "no ink for a glyph of '" << text.String.toStdString() << "' at "
                               << box.x() << "," << box.y();
        }
    }
    int stray = 0;
    QPoint firstStray;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (!isInk(x, y))
                continue;
            const bool onGlyph = std::any_of(
                all.cbegin(), all.cend(), [&](const QRect &r) { return r.contains(x, y); });
            if (!onGlyph && stray++ == 0)
                firstStray = QPoint(x, y);
        }
    }
    EXPECT_EQ(stray, 0) << "ink away from the glyphs, first at " << firstStray.x() << ","
                        << firstStray.y();
}

// The dashed pen that a shape makes for its outline is freed once the shape is drawn.
TEST_F(PlanPaint, DrawShapeFreesThePenHandle)
{
    std::unique_ptr<TBaseShape> shape(cad.NewShape(soPolyangle));
    auto *poly = dynamic_cast<TPolyAngle *>(shape.get());
    ASSERT_NE(poly, nullptr);
    poly->AddPoint(MyPoint(2, 2));
    poly->FRadiusX = 1;
    poly->SetRadiusY(1);
    poly->Construct();
    poly->FPen.Style = platform::canvas::TPenStyle::psDash;
    poly->FPen.Width = 3;
    TRecordingCanvas canvas(300, 300);
    poly->Draw(canvas, true, true, false, false, false, true);
    ASSERT_NE(poly->PenHandle(), nullptr) << "the shape's own drawing makes the pen";
    cad.DrawShape(canvas, poly, false);
    EXPECT_EQ(poly->PenHandle(), nullptr);
    EXPECT_FALSE(canvas.CallsNamed("Polygon").isEmpty() && canvas.CallsNamed("Polyline").isEmpty())
        << canvas.Lines().join('\n').toStdString();
}

// A focused view gets a dotted black frame whose gaps are white, here over the green frame
// strips of all four page edges; inside the frame the plan stays as drawn.
TEST_F(PlanPaint, FocusFrameIsDottedOnWhite)
{
    cad.SetZoom(0.25f); // A3 landscape: 397 x 281 pixels from (20, 20)
    cad.ShowFormatInfoOnDocumnet = false;
    cad.DrawDocumentFrame = true;
    cad.FrameSettings.BackGroundColor = 0x00FF00;
    cad.FrameSettings.FrameTopMM = 40;
    cad.FrameSettings.FrameLeftMM = 40;
    cad.FrameSettings.FrameRightMM = 60;
    cad.FrameSettings.FrameBottomMM = 40;
    paint(400, 340);
    const QImage unfocused = cad.BackBitmap().copy();
    cad.SetFocused(true);
    paint(400, 340);
    const QImage &focused = cad.BackBitmap();
    ASSERT_EQ(focused.size(), unfocused.size());

    const int left = 21, top = 21;
    const int right = std::min(400 - 17, focused.width()) - 1;
    const int bottom = std::min(340 - 17, focused.height()) - 1;
    for (const QPoint corner : { QPoint(left, top), QPoint(right, bottom) })
        ASSERT_EQ(unfocused.pixelColor(corner), QColor(Qt::green)) << "a strip under the frame";
    QList<QPoint> edge;
    for (int x = left; x <= right; ++x)
        edge << QPoint(x, top) << QPoint(x, bottom);
    for (int y = top + 1; y < bottom; ++y)
        edge << QPoint(left, y) << QPoint(right, y);
    int black = 0, white = 0;
    for (const QPoint &p : std::as_const(edge)) {
        const QColor c = focused.pixelColor(p);
        black += c == QColor(Qt::black);
        white += c == QColor(Qt::white);
        ASSERT_TRUE(c == QColor(Qt::black) || c == QColor(Qt::white))
            << p.x() << "," << p.y() << " " << c.name().toStdString();
    }
    EXPECT_GT(black, edge.size() / 3);
    EXPECT_GT(white, edge.size() / 3);
    // Dots and gaps of three pixels along the top edge (the runs at both ends may be cut).
    QList<int> runs { 1 };
    for (int x = left + 1; x <= right; ++x) {
        if (focused.pixel(x, top) == focused.pixel(x - 1, top))
            ++runs.last();
        else
            runs.append(1);
    }
    ASSERT_GT(runs.size(), 10);
    for (int i = 1; i + 1 < runs.size(); ++i)
        EXPECT_EQ(runs[i], 3) << "run " << i;
    // Everything off the frame is as without the focus.
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            const bool onFrame = ((y == top || y == bottom) && x >= left && x <= right)
                || ((x == left || x == right) && y >= top && y <= bottom);
            if (!onFrame && focused.pixel(x, y) != unfocused.pixel(x, y))
                FAIL() << "changed off the frame at " << x << "," << y;
        }
    }
}

struct Decorations : PlanPaint
{
    TTextInkCanvas canvas { 1200, 900 };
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

// The written texts leave their ink on their glyphs: title, paper title, paper-format sign
// (its outline left unpainted here) and both watermarks.
TEST_F(Decorations, TextInkLiesOnTheGlyphs)
{
    cad.SetZoom(0.5f);
    cad.TitleSettings.Text = QStringLiteral("Erdgeschoss Nord");
    cad.TitleSettings.HAlignment = taCenter;
    cad.TitleSettings.LocationMode = tlmPageWidth;
    cad.TitleSettings.Location = platform::canvas::Rect(50, 5, 100, 50);
    cad.TitleSettings.HeightMM = 10;
    cad.FrameSettings.FrameTopMM = 30;
    cad.DocumentTitle = QStringLiteral("Lager Halle 2");
    cad.ShowTitleOnDocument = true;
    cad.PrintWatermarkDiag = QStringLiteral("ENTWURF");
    cad.PrintWatermarkLeft = QStringLiteral("Kopie vom 3.5.");

    struct Case
    {
        const char *name;
        std::function<void(TTextInkCanvas &)> draw;
        int texts;
    };
    const Case cases[] = {
        { "title", [&](TTextInkCanvas &c) { cad.DrawTitle(c, false); }, 1 },
        { "paper title", [&](TTextInkCanvas &c) { cad.DrawPaperTitle(c); }, 1 },
        { "paper sign", [&](TTextInkCanvas &c) { cad.DrawPaperInfo(c); }, 4 },
        { "watermarks", [&](TTextInkCanvas &c) { cad.DrawPrintWatermarks(c, 1100, 800); }, 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TTextInkCanvas ink(1200, 900);
        ink.PaintLines = false;
        c.draw(ink);
        ASSERT_EQ(ink.Texts().size(), c.texts);
        expectInkOnGlyphs(ink);
    }
}

// The diagonal watermark in pixels: its silver ink spans the page from the left edge to about
// the right one, in a line of text centred at half the page height; a narrow page gets a
// smaller text than a wide one.
TEST_F(Decorations, WatermarkInkSpansThePage)
{
    cad.PrintWatermarkDiag = QStringLiteral("ENTWURF");
    struct Case
    {
        int width, height;
    };
    const Case cases[] = { { 1100, 800 }, { 600, 800 }, { 300, 200 } };
    int previousHeight = 1 << 30;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        TTextInkCanvas ink(1200, 900);
        cad.DrawPrintWatermarks(ink, c.width, c.height);
        const QImage &picture = ink.Picture();
        QRect inked;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixel(x, y) != qRgb(255, 255, 255)) {
                    EXPECT_EQ(picture.pixel(x, y), qRgb(0xC0, 0xC0, 0xC0));
                    inked |= QRect(x, y, 1, 1);
                }
        ASSERT_FALSE(inked.isEmpty());
        const int lineHeight = ink.TextHeight(QStringLiteral("A"));
        EXPECT_LE(inked.left(), c.width / 20);
        EXPECT_GE(inked.right(), c.width * 9 / 10);
        EXPECT_LE(inked.right(), c.width + lineHeight / 2) << "about the first size that spans";
        EXPECT_GE(inked.top(), c.height / 2 - lineHeight / 2 - 1);
        EXPECT_LE(inked.bottom(), c.height / 2 + lineHeight / 2 + 1);
        EXPECT_GE(inked.height(), lineHeight / 2) << "capitals fill most of the line";
        EXPECT_LT(inked.height(), previousHeight);
        previousHeight = inked.height();
    }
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
