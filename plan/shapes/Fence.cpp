// The fence: its crosses along the segments, drawing and both stored forms.
#include "plan/shapes/Fence.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/PlanValueStream.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"
#include "plan/shapes/CompoundRecords.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeErrorLog.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/Exception.h"

#include <cmath>

namespace plan {

using platform::canvas::TCanvas;

namespace {

// Ids of the plan file items. The two sizes are found by id, while idFenceEnd carries the ShapeID
// and closes the fence's items.
enum : std::int32_t { idFenceEnd = 70001, idCrossDistance = 70002, idCrossLength = 70003 };
// Block tags of the device format, on which LoadFile chooses what to read.
enum : std::int32_t { tagShapeEnd = 1001, tagCommonStart = 10000, tagFenceData = 10006 };

// Sizes that are zero, negative or not a number are raised to this in Construct.
constexpr double minimumMM = 0.01;
// Larger sizes are no longer drawing millimetres; they are kept at this.
constexpr double maximumMM = 1e6;

QPoint pixelAt(const TPlanShapeHost &ACad, const TMyPoint &p)
{
    const QPointF f = ViewPixel(ACad, p);
    return QPoint(PixelCoordinate(f.x()), PixelCoordinate(f.y()));
}

// The turn is computed in doubles and narrowed to float at the end, because plan points hold
// floats.
TMyPoint turned(const TMyPoint &p, const TMyPoint &c, double angle)
{
    double x = 0, y = 0;
    RotatePoint(p.X, p.Y, c.X, c.Y, angle, x, y);
    return MyPoint(float(x), float(y));
}

} // namespace

TFence::TFence(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
}

void TFence::Create()
{
    TBaseShape::Create();
    FCrossLengthMM = 1.0;
    FCrossDistanceMM = 4.0;
}

// The sizes are taken over only when AShape is itself a fence; from another kind of shape just the
// common part comes. The crosses are not copied here, since the next Construct makes them anew.
void TFence::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    if (const auto *other = dynamic_cast<const TFence *>(AShape)) {
        FCrossDistanceMM = other->FCrossDistanceMM;
        FCrossLengthMM = other->FCrossLengthMM;
    }
}

// Works in two passes: the first adds up how many crosses the segments need, the second makes
// them. The list is cleared first, so each early return leaves a fence without crosses and
// drawCrosses then paints nothing.
void TFence::Construct(TCanvas &ACanvas, bool APrint)
{
    FencePtsArr.clear();
    // Millimetres of the drawing as plan metres, at least one device pixel.
    auto metres = [&](double AMM) {
        // NaN needs its own test, as it fails every comparison and std::min would hand it on. So
        // -3 becomes 0.01 and 5e7 becomes 1e6.
        const double mm = std::isnan(AMM) || AMM <= minimumMM ? minimumMM : std::min(AMM, maximumMM);
        // The sign of the font size is dropped and at least one pixel kept, so that the spacing
        // does not shrink to zero and the loop below advances.
        const int pixels = std::max(1, std::abs(FOwner->GetFontSize(mm, ACanvas, APrint)));
        return FOwner->GetMeterFromPixel(pixels);
    };
    const double spacing = metres(FCrossDistanceMM);
    const double arm = metres(FCrossLengthMM);
    // The spacing is a divisor and a loop step, so it must be finite and above zero; the arm need
    // only be finite.
    if (Points.size() < 2 || !(std::isfinite(spacing) && spacing > 0) || !std::isfinite(arm))
        return;
    // The crosses are counted before any is made.
    double expected = 0;
    for (qsizetype i = 1; i < Points.size(); ++i) {
        const float L = PointDistance(Points[i - 1], Points[i]);
        if (!std::isfinite(L))
            return;
        // Adds the unrounded quotient, which is not below the real number apart from rounding: a
        // segment of 10 with spacing 4 counts 2.5 and gets crosses at 4 and 8. The limit is tested
        // within the loop, before memory is reserved.
        expected += L / spacing;
        if (expected > MaxFenceCrosses)
            return;
    }
    FencePtsArr.reserve(qsizetype(expected) + Points.size());
    for (qsizetype i = 1; i < Points.size(); ++i) {
        const TMyPoint &A = Points[i - 1], &B = Points[i];
        const float L = PointDistance(A, B);
        // The distance starts anew at each segment and stays below L, so corners get no cross:
        // with L = 8 and spacing 4 there is one, at 4. Two equal points give L = 0 and none.
        for (double d = spacing; d < L; d += spacing) {
            TFencePointsType cross;
            cross.Ct = PointAlongLine(A, B, float(d));
            // E lies one arm before the centre on the segment. Turning it by 45 and 225 degrees
            // gives opposite ends of one stroke, by 135 and 315 those of the other; each stroke is
            // two arms long.
            const TMyPoint E = PointAlongLine(A, B, float(d - arm));
            cross.CrossP[0] = turned(E, cross.Ct, 45);
            cross.CrossP[1] = turned(E, cross.Ct, 225);
            cross.CrossP[2] = turned(E, cross.Ct, 135);
            cross.CrossP[3] = turned(E, cross.Ct, 315);
            FencePtsArr.append(cross);
        }
    }
}

// Paints what the last Construct left, so Construct must run first with the same canvas and view.
// The step of 2 takes the stroke ends in pairs, 0-1 and 2-3.
void TFence::drawCrosses(TCanvas &ACanvas) const
{
    for (const TFencePointsType &cross : FencePtsArr) {
        for (int s = 0; s < 4; s += 2) {
            const QPoint a = pixelAt(*FOwner, cross.CrossP[s]);
            const QPoint b = pixelAt(*FOwner, cross.CrossP[s + 1]);
            ACanvas.MoveTo(a.x(), a.y());
            ACanvas.LineTo(b.x(), b.y());
        }
    }
}

void TFence::Draw(TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
    bool AQuickDraw, bool APrint, bool DoNotMove, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        if (AQuickDraw) {
            // A quick draw sets the pen's width alone and does not switch to the selection pen.
            ACanvas.Pen().Width = FOwner->GetLineWidth(GetLineWidth(), ACanvas, APrint);
        } else {
            SetPenPropertiesSettings(ACanvas, APrint);
            if (!APrint && FSelected)
                SetPenPropertiesSettings_SELECTED(ACanvas);
        }
        if (!Points.isEmpty()) {
            QList<QPoint> pixels;
            pixels.reserve(Points.size());
            for (const TMyPoint &p : std::as_const(Points))
                pixels.append(pixelAt(*FOwner, p));
            // With DoNotMove the line carries on from the canvas's current position instead of
            // starting at the first point.
            if (!DoNotMove)
                ACanvas.MoveTo(pixels.first().x(), pixels.first().y());
            ACanvas.PolylineTo(pixels);
        }
        // Done in every Draw, because the metres that a millimetre size covers depend on the zoom
        // and on printing.
        Construct(ACanvas, APrint);
        drawCrosses(ACanvas);
        if (!APrint && !AQuickDraw) {
            if (FSelected && ADrawSelectedFrame)
                DrawSelectedFrame(ACanvas);
            if (FSelected && ADrawCenterPoint)
                DrawCenterPoint(ACanvas, false);
            DrawSelectedPoints(ACanvas);
        }
    } catch (const platform::rtl::Exception &E) {
        // The error is logged with this shape and goes no further, so the caller can continue with
        // other shapes.
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

// Unlike Draw, this neither looks at FPreCalcVisible nor catches exceptions. With a single point
// there is no line and Construct yields no crosses.
void TFence::DrawWhileCreating(TCanvas &ACanvas, std::uint8_t)
{
    SetPenPropertiesSettings_SELECTED(ACanvas);
    if (Points.size() > 1) {
        QPoint p = pixelAt(*FOwner, Points.first());
        ACanvas.MoveTo(p.x(), p.y());
        for (qsizetype i = 1; i < Points.size(); ++i) {
            p = pixelAt(*FOwner, Points[i]);
            ACanvas.LineTo(p.x(), p.y());
            ACanvas.MoveTo(p.x(), p.y());
        }
    }
    Construct(ACanvas, false);
    drawCrosses(ACanvas);
}

// The end item must stay last: LoadFromRaw reads up to it and would miss sizes written behind it.
void TFence::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    TBaseShape::SaveToRaw(AFileStream, ShapeID, APtsSaveMode, APtsCount);
    WriteRawValue(AFileStream, idCrossDistance, TRawVariant(FCrossDistanceMM));
    WriteRawValue(AFileStream, idCrossLength, TRawVariant(FCrossLengthMM));
    WriteRawValue(AFileStream, idFenceEnd, TRawVariant(std::int32_t(ShapeID)));
}

// The common items are read first, as they were written. A size whose item does not turn up before
// the end item keeps its present value.
void TFence::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
    ReadItemsUpTo(AFileStream, idFenceEnd, ShapeID, [this](std::int32_t id, const TRawVariant &v) {
        AssignRawDouble(idCrossDistance, FCrossDistanceMM, id, v);
        AssignRawDouble(idCrossLength, FCrossLengthMM, id, v);
    });
}

void TFence::SaveFile(TTaggedWriter &AFile, int ShapeTag)
{
    AFile.AddBlock(ShapeTag);
    SaveBaseFile(AFile, true);
    // The block holds two bare doubles without ids, so their order here and in LoadFile must stay
    // the same.
    AFile.AddBlock(tagFenceData);
    AFile.WriteDouble(FCrossDistanceMM);
    AFile.WriteDouble(FCrossLengthMM);
    AFile.AddBlock(tagShapeEnd);
}

// Reads until the end block or until there are no more blocks. Blocks with other tags are passed
// over, and a fence without its data block keeps the sizes it had.
void TFence::LoadFile(TTaggedReader &AFile)
{
    while (AFile.NextBlock()) {
        const std::int32_t tag = AFile.BlockTag();
        if (tag == tagShapeEnd)
            break;
        if (tag == tagCommonStart) {
            LoadBaseFile(AFile);
        } else if (tag == tagFenceData) {
            FCrossDistanceMM = AFile.ReadDouble();
            FCrossLengthMM = AFile.ReadDouble();
        }
    }
}

} // namespace plan
