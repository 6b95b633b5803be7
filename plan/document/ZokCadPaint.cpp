#include "plan/document/ZokCad.h"

#include "plan/core/GraphicOps.h"
#include "plan/document/ShapeListByLayer.h"
#include "plan/document/ZokDynamicGroup.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/PolyLine.h"
#include "plan/shapes/Rectangle.h"
#include "plan/shapes/ShapeCurves.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "platform/canvas/Region.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/MathUtils.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <typeinfo>
#include <utility>

Q_LOGGING_CATEGORY(lcPlanPaint, "zok.plan.paint", QtWarningMsg)

namespace plan {

using platform::canvas::TBrushStyle;
using platform::canvas::TCanvas;
using platform::canvas::TPenStyle;

namespace {

constexpr double quickPaintThresholdMs = 140.0;
constexpr TColor quickPaintColor = 0xC0C0C0;

// Milliseconds since the first call, on the steady clock.
double monotonicMilliseconds()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed() / 1e6;
}

// Makes an image of the size (RGB32), keeping the one there when the size matches. The
// canvas that paints on it ends its painter first, as that painter must not outlive the image.
void sizeImage(QImage &image, QSize size, const TCanvas *painter)
{
    size = size.expandedTo(QSize(1, 1));
    if (image.size() == size)
        return;
    if (painter)
        painter->FinishPainting();
    image = QImage(size, QImage::Format_RGB32);
}

// The dotted frame of a focused control: black dots on the white of the solid brush, which
// shows only between the dots, so the plan inside the frame stays as drawn.
void drawFocusFrame(TCanvas &ACanvas, const platform::canvas::TRect &AFrame)
{
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    ACanvas.Pen().Width = 1;
    ACanvas.Pen().Style = TPenStyle::psSolid;
    ACanvas.Pen().Color = platform::canvas::clWhite;
    ACanvas.Rectangle(AFrame);
    ACanvas.Pen().Color = platform::canvas::clBlack;
    ACanvas.Pen().Style = TPenStyle::psDot;
    ACanvas.Rectangle(AFrame);
    ACanvas.Pen().Style = TPenStyle::psSolid;
}

} // namespace

// A large plan lies in memory that the caches do not hold, and drawing a shape takes less time
// than fetching it: the shapes some places ahead are requested while this one draws, their
// objects first and their points once the objects have arrived.
void TZokCad::prefetchShapes(const TArrMyShapes &AShapes, qsizetype AIndex)
{
    constexpr qsizetype objectsAhead = 16;
    constexpr qsizetype pointsAhead = 8;
    if (AIndex + objectsAhead < AShapes.size()) {
        const auto *object = reinterpret_cast<const char *>(AShapes.at(AIndex + objectsAhead));
        // The object from its start to the end of its own fields and the first of a kind's.
        for (std::size_t offset = 0; offset < sizeof(TBaseShape) + 64; offset += 64)
            __builtin_prefetch(object + offset);
    }
    if (AIndex + pointsAhead < AShapes.size()) {
        const TBaseShape *shape = AShapes.at(AIndex + pointsAhead);
        __builtin_prefetch(shape->Points.constData());
    }
}

const QImage &TZokCad::BackBitmap() const
{
    if (FBackCanvas)
        FBackCanvas->FinishPainting();
    return FBackImage;
}

const QImage &TZokCad::ControlSurface() const
{
    FCanvas.FinishPainting();
    return FSurfaceImage;
}

const QImage &TZokCad::CanvasCopy() const
{
    if (FCopyCanvas)
        FCopyCanvas->FinishPainting();
    return FCanvasCopyImage;
}

void TZokCad::setHQPaintTimer(bool AEnabled)
{
    FHQPaintTimerEnabled = AEnabled;
    if (OnHQPaintTimerChanged)
        OnHQPaintTimerChanged(AEnabled);
}

void TZokCad::reportPaintFailure(const char *AWhere, const QString &AMessage)
{
    // One message per paint: a failing shape would otherwise flood the log on every scroll.
    if (FPaintFailures++ == 0)
        qCWarning(lcPlanPaint, "%s: %s", AWhere, qUtf8Printable(AMessage));
}

void TZokCad::Paint()
{
    if (!FFastDrawing)
        FPaintMode = 0;
    if (FLockDrawing)
        return;
    qCDebug(lcPlanPaint, "PAINT PAINT PAINT");
    FLockDrawing = true;
    setHQPaintTimer(false);
    FPaintFailures = 0;
    try {
        paintSteps();
    } catch (const std::exception &e) {
        reportPaintFailure("Paint", QString::fromUtf8(e.what()));
    } catch (...) {
        reportPaintFailure("Paint", QStringLiteral("unknown failure"));
    }
    // Runs on every exit: a failed paint must not leave the view locked for good.
    if (FBackCanvas)
        FBackCanvas->SelectClipRgn(nullptr);
    FPainted = true;
    if (FFastDrawing)
        setHQPaintTimer(true);
    FLockDrawing = false;
    if (FDrawingMode == dmAuto && FAvgDrawingTimeCnt > 0)
        FFastDrawing = (FAvgDrawingTimeSum / FAvgDrawingTimeCnt) > quickPaintThresholdMs;
}

void TZokCad::paintSteps()
{
    UpdatePageExtent();
    sizeImage(FBackImage, FBackBufferSize, FBackCanvas.get());
    if (!FBackCanvas)
        FBackCanvas = std::make_unique<TCanvas>();
    TCanvas &back = *FBackCanvas;
    back.SetImage(&FBackImage);
    back.SetPixelsPerInch(PixelsPerInch());

    const platform::canvas::TRegion clip
        = platform::canvas::TRegion::CreateRectRgn(0, 0, FBackImage.width(), FBackImage.height());
    back.SelectClipRgn(&clip);
    back.Brush().Style = TBrushStyle::bsSolid;
    back.Brush().Color = FWorkspaceColor;
    back.FillRect(platform::canvas::Rect(0, 0, FBackImage.width(), FBackImage.height()));

    switch (FOperationMode) {
    case omDimensionRoom:
    case omEscapeArea:
    case omEscapeAreaPoly:
    case omDimensionRoomRect:
        CalcWallIntersections();
        break;
    default:
        break;
    }

    if (ShowGrid)
        DrawGrid(back);
    DrawDocument(back, false);
    DrawImportRange(back);
    if (ShowReferenceLines)
        DrawReferenceLines(back);
    if (ShowRuler)
        DrawRulers(back);

    const double ppi = PixelsPerInch();
    const int w = int(platform::rtl::Round(
        std::clamp(double(FZoom) * FPageWidth * ppi / 25.4, -134217728.0, 134217728.0)));
    const int h = int(platform::rtl::Round(
        std::clamp(double(FZoom) * FPageHeight * ppi / 25.4, -134217728.0, 134217728.0)));
    const int s = GetScrollBarSize();
    const int bw = FBackImage.width();
    const int bh = FBackImage.height();

    if (FFocused) {
        drawFocusFrame(back,
            platform::canvas::Rect(RulerOffset + 1, RulerOffset + 1, std::min(FWidth - s, bw),
                std::min(FHeight - s, bh)));
    }

    if (bh > 300) {
        if (IsContainerActive()) {
            DrawContainerModeBanner(back, false);
        } else {
            if (ShowTitleOnDocument)
                DrawPaperTitle(back);
            if (ShowFormatInfoOnDocumnet)
                DrawPaperInfo(back);
        }
    }

    // The control's own surface, which the view shows.
    sizeImage(FSurfaceImage, QSize(FWidth, FHeight), &FCanvas);
    FCanvas.SetImage(&FSurfaceImage);
    FCanvas.SetPixelsPerInch(PixelsPerInch());
    TCanvas &surface = FCanvas;
    if (w < FWidth || h < FHeight) {
        surface.Brush().Style = TBrushStyle::bsSolid;
        surface.Brush().Color = Color;
        const int x0 = std::min(bw, FWidth - s - 1);
        const int y0 = std::min(bh, FHeight - s - 1);
        surface.FillRect(platform::canvas::Rect(x0, 0, FWidth - s, FHeight - s));
        surface.FillRect(platform::canvas::Rect(0, y0, FWidth - s, FHeight - s));
        surface.Pen().Color = platform::canvas::clBlack;
        surface.Pen().Width = 1;
        surface.Pen().Style = TPenStyle::psSolid;
        surface.MoveTo(x0, 0);
        surface.LineTo(x0, std::min(y0, FHeight - s) + 1);
        surface.MoveTo(0, y0);
        surface.LineTo(std::min(x0, FWidth - s) + 1, y0);
    }

    if (!DisplayMessage.isEmpty())
        DrawDisplayMessage(back);
    if (OnCustomDraw)
        OnCustomDraw(this, back, platform::canvas::Rect(0, 0, w, h));

    surface.BitBlt(0, 0, FWidth - s, FHeight - s, back, 0, 0);

    sizeImage(FCanvasCopyImage, QSize(FWidth, FHeight), FCopyCanvas.get());
    if (!FCopyCanvas)
        FCopyCanvas = std::make_unique<TCanvas>();
    FCopyCanvas->SetImage(&FCanvasCopyImage);
    if (FDRAWMODE_WITHOUTCANVAS) {
        FCopyCanvas->Brush().Style = TBrushStyle::bsSolid;
        FCopyCanvas->Brush().Color = Color;
        FCopyCanvas->FillRect(
            platform::canvas::Rect(0, 0, FCanvasCopyImage.width(), FCanvasCopyImage.height()));
        FCopyCanvas->BitBlt(0, 0, FWidth - s, FHeight - s, back, 0, 0);
    } else {
        FCopyCanvas->BitBlt(0, 0, FWidth - s, FHeight - s, surface, 0, 0);
    }
    // A shown quick menu goes over the plan after the copy, which stays clean for hovering.
    drawQuickMenusAfterPaint();
}

void TZokCad::HQPaintTimerTimer()
{
    FPaintMode = 0;
    Paint();
    setHQPaintTimer(false);
}

void TZokCad::DrawDocument(TCanvas &ACanvas, bool APrint)
{
    const auto now = [this] { return PaintClock ? PaintClock() : monotonicMilliseconds(); };
    DrawSelCount = 0;
    for (const TBaseShape *shape : std::as_const(Shapes)) {
        if (shape->Selected() && ++DrawSelCount > 100)
            break;
    }
    if (!DrawTitelAfterShapes) {
        if (DrawDocumentFrame)
            DrawFrame(ACanvas, APrint);
        if (DrawDocumentTitle)
            DrawTitle(ACanvas, APrint);
    }
    if (FPaintMode == 1) {
        ACanvas.Pen().Color = quickPaintColor;
        ACanvas.Brush().Color = quickPaintColor;
    }
    if (DrawOrder_ByLayer)
        FShapesOrderedList->Prepare();
    if (FTriggerVisibilityCheck)
        DoPreCalc_VisibilityAndModifiableCheck();

    const double start = now();
    // One pass over the shapes: nothing changes them until it ends.
    ++FDrawPass;
    struct TDrawPassScope
    {
        bool &Flag;
        bool Saved;
        ~TDrawPassScope() { Flag = Saved; }
    } drawPass { FInDrawPass, std::exchange(FInDrawPass, true) };
    // A pass that raises ends its run of skipped shapes as well.
    struct TOffImageRunScope
    {
        TZokCad &Cad;
        ~TOffImageRunScope() { Cad.finishOffImageRun(); }
    } offImageRun { *this };
    if (DrawOrder_ByLayer) {
        for (TBaseShape *shape : std::as_const(Shapes)) {
            if (shape->FPreCalcVisible)
                FShapesOrderedList->Push(shape);
        }
        FShapesOrderedList->DrawAllShapes(ACanvas, APrint);
    } else {
        // Shapes are timed one by one only while the counters take the times.
        const bool timed = PerformanceInformation.Enabled;
        const qsizetype n = Shapes.size();
        for (qsizetype i = 0; i < n; ++i) {
            prefetchShapes(Shapes, i);
            TBaseShape *shape = Shapes.at(i);
            const double t0 = timed ? now() : 0;
            DrawShape(ACanvas, shape, APrint);
            if (timed)
                AddPerformanceTime(now() - t0, shape);
        }
    }
    // What follows draws on the canvas with the state the last shape left.
    finishOffImageRun();
    if (!APrint) {
        DrawNoteMarkers(ACanvas, APrint);
        if (UseDynamicGroup)
            FDynamicGroup->Draw(ACanvas, true, true, FPaintMode == 1, APrint, false, true);
    }
    if (DrawTitelAfterShapes) {
        if (DrawDocumentFrame)
            DrawFrame(ACanvas, APrint);
        if (DrawDocumentTitle)
            DrawTitle(ACanvas, APrint);
    }
    FAvgDrawingTimeSum += now() - start;
    ++FAvgDrawingTimeCnt;
}

void TZokCad::DrawShape(TCanvas &ACanvas, TBaseShape *AShape, bool APrint)
{
    // Both modes are guarded: one broken shape must not take the rest of the plan with it,
    // and a quick paint during scrolling is no exception to that.
    try {
        drawShapeGuarded(ACanvas, AShape, APrint);
    } catch (const std::exception &e) {
        reportPaintFailure("DrawShape", QString::fromUtf8(e.what()));
    } catch (...) {
        reportPaintFailure("DrawShape", QStringLiteral("unknown failure"));
    }
    checkSnapCandidates(*AShape);
}

void TZokCad::drawShapeGuarded(TCanvas &ACanvas, TBaseShape *AShape, bool APrint)
{
    if (FPaintMode == 1) {
        finishOffImageRun();
        if (ShapeTypeOf(AShape) == soText)
            return;
        AShape->Draw(ACanvas, true, true, true, APrint, false, true);
        return;
    }
    // A shape drawn wholly beside the back buffer changes none of its pixels.
    if (!APrint && &ACanvas == FBackCanvas.get() && SkipOffImageShapes
        && drawsOffImage(ACanvas, AShape)) {
        skipOffImageShape(ACanvas, AShape);
        return;
    }
    finishOffImageRun();
    drawShapeSteps(ACanvas, AShape, APrint);
}

void TZokCad::drawShapeSteps(TCanvas &ACanvas, TBaseShape *AShape, bool APrint)
{
    // Chair blocks, tables and escape routes fill themselves inside their own drawing. The
    // kind is looked up only for a shape that has a fill to draw: the lookup walks every
    // shape class, which a large plan feels on every paint.
    if (AShape->CanDrawSolidFuellung() && AShape->FSolidFuellung) {
        const TShapeObject type = ShapeTypeOf(AShape);
        if (type != soChairs && type != soTable && type != soEscapeRoute)
            AShape->DrawSolidFuellung(ACanvas, APrint, true);
    }
    AShape->Draw(ACanvas, true, true, false, APrint, false, true);
    // The dashed pen of this drawing is not kept with the shape between paints.
    AShape->ResetPenHandle();
    AShape->DrawSchraffur(ACanvas, APrint, nullptr);
}

bool TZokCad::drawsOffImage(const TCanvas &ACanvas, TBaseShape *AShape)
{
    // Only the kinds whose drawing is their outline through their points with handles at
    // them, and the selection frame, the operation marks and the centre mark about their
    // bounds. Arcs between points, arrow heads, fills and hatches are left to their drawing.
    const std::type_info &kind = typeid(*AShape);
    if (kind != typeid(TRectangle) && kind != typeid(TPolyLinie))
        return false;
    if (!AShape->FPreCalcVisible || AShape->Points.isEmpty() || AShape->FArrowType != 0
        || !AShape->Schraffur.isEmpty()
        || (AShape->CanDrawSolidFuellung() && AShape->FSolidFuellung))
        return false;
    // A name or a length label reaches as far as its text.
    if (CanDrawSelectionDetails() && (AShape->Selected() || FOperationMode == omMoveVertex))
        return false;
    for (const TMyPoint &p : std::as_const(AShape->Points)) {
        if (!(p.bulge == 0) || !IsDrawable(p)) // NaN counts as a bulge
            return false;
    }
    // Every point lies in the bounds, and the view maps each axis on its own.
    const QPointF a = ViewPixel(*this, AShape->GetTopLeft());
    const QPointF b = ViewPixel(*this, AShape->GetRightBottom());
    double left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
    double top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
    if (AShape->FCenterPointMode == cpmManual) {
        const QPointF c = ViewPixel(*this, AShape->GetCenterPoint());
        left = std::min(left, c.x());
        right = std::max(right, c.x());
        top = std::min(top, c.y());
        bottom = std::max(bottom, c.y());
    }
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right)
        || !std::isfinite(bottom))
        return false;
    const QSize image = ACanvas.ImageSize();
    const auto beside = [&](double AReach) {
        return right + AReach < 0 || bottom + AReach < 0 || left - AReach > image.width()
            || top - AReach > image.height();
    };
    // The marks reach 30 pixels beyond the bounds and 12 before them, the centre mark 9; the
    // outline and the handles at the points half the pen's width more.
    constexpr double markReach = 34;
    if (!beside(markReach))
        return false;
    // The pen the shape's drawing takes, set on the imageless canvas and put back there.
    if (!FDryCanvas)
        FDryCanvas = std::make_unique<TCanvas>();
    TCanvas &probe = *FDryCanvas;
    probe.SetPixelsPerInch(ACanvas.PixelsPerInch());
    SetShapeDrawPen(*AShape, probe, false, false);
    const double reach = markReach + std::max(1, probe.Pen().Width);
    // Inside the band where the shape's drawing takes the same way on any canvas, the
    // imageless one included.
    const QRectF band = PixelBand(QSize());
    if (left - reach < band.left() || top - reach < band.top() || right + reach > band.right()
        || bottom + reach > band.bottom())
        return false;
    return beside(reach);
}

void TZokCad::skipOffImageShape(TCanvas &ACanvas, TBaseShape *AShape)
{
    if (FOffImageRunCanvas != &ACanvas) {
        finishOffImageRun();
        FOffImageRunCanvas = &ACanvas;
    }
    // The selection frame places the marks that the mouse finds.
    const bool selected = AShape->Selected();
    bool marks = false;
    if (selected && AShape->IsModifiable() && !UseDynamicGroup) {
        AShape->InitOperationMarks();
        marks = AShape->FOperationMark[0]->Position != -1;
    }
    // The dashed pen the pen's test made.
    AShape->ResetPenHandle();
    const int way = (typeid(*AShape) == typeid(TRectangle) ? 0 : 1) | (selected ? 2 : 0)
        | (marks ? 4 : 0);
    FOffImageLast[way] = { AShape, ++FOffImageSeq };
}

void TZokCad::finishOffImageRun()
{
    TCanvas *real = std::exchange(FOffImageRunCanvas, nullptr);
    if (!real)
        return;
    std::array<TOffImageLast, 8> last = std::exchange(FOffImageLast, {});
    std::sort(last.begin(), last.end(),
        [](const TOffImageLast &x, const TOffImageLast &y) { return x.Seq < y.Seq; });
    TCanvas &dry = *FDryCanvas;
    dry.SetPixelsPerInch(real->PixelsPerInch());
    dry.Pen() = real->Pen();
    dry.Brush() = real->Brush();
    dry.Font() = real->Font();
    dry.SetPolyFillMode(real->PolyFillMode());
    dry.MoveTo(real->PenPos().x(), real->PenPos().y());
    // Guarded as DrawShape guards a shape's drawing: the shape after the run still draws.
    for (const TOffImageLast &entry : last) {
        if (!entry.Shape)
            continue;
        try {
            drawShapeSteps(dry, entry.Shape, false);
        } catch (const std::exception &e) {
            reportPaintFailure("DrawShape", QString::fromUtf8(e.what()));
        } catch (...) {
            reportPaintFailure("DrawShape", QStringLiteral("unknown failure"));
        }
    }
    real->Pen() = dry.Pen();
    real->Brush() = dry.Brush();
    real->Font() = dry.Font();
    real->SetPolyFillMode(dry.PolyFillMode());
    real->MoveTo(dry.PenPos().x(), dry.PenPos().y());
}

void TZokCad::AddPerformanceTime(double ATime, TBaseShape *AShape)
{
    if (!PerformanceInformation.Enabled)
        return;
    switch (ShapeTypeOf(AShape)) {
    case soHatch:
        PerformanceInformation.THatch_RTime += ATime;
        ++PerformanceInformation.THatch_RCount;
        break;
    case soText:
        PerformanceInformation.TText_RTime += ATime;
        ++PerformanceInformation.TText_RCount;
        break;
    case soPolyLine:
        PerformanceInformation.TPolyLine_RTime += ATime;
        ++PerformanceInformation.TPolyLine_RCount;
        break;
    default:
        break;
    }
}

void TZokCad::DoPreCalc_VisibilityAndModifiableCheck()
{
    for (TBaseShape *shape : std::as_const(Shapes)) {
        bool visible;
        bool modifiable;
        if (const TLayer *layer
            = shape->FLayer.isEmpty() ? nullptr : GetLayerByGUID(shape->FLayer)) {
            visible = layer->Visible && !layer->Frozen;
            modifiable = visible && !layer->Locked;
        } else {
            visible = shape->FVisible;
            modifiable = shape->FVisible && !shape->FLocked;
        }
        shape->FPreCalcActive = modifiable && !shape->FPreCalcContBlocked;
        shape->FPreCalcVisible = visible;
        const TShapeObject type = ShapeTypeOf(shape);
        shape->FClippingShape = !shape->Schraffur.isEmpty() || type == soPatternGrid;
        // The children of a group draw and answer as their group does.
        const auto *group = type == soGroup ? dynamic_cast<const TGroupedObject *>(shape) : nullptr;
        if (group) {
            for (TBaseShape *child : group->Childs()) {
                child->FPreCalcActive = shape->FPreCalcActive;
                child->FPreCalcContBlocked = shape->FPreCalcContBlocked;
                child->FPreCalcVisible = shape->FPreCalcVisible;
            }
        }
    }
    FTriggerVisibilityCheck = false;
}

} // namespace plan
