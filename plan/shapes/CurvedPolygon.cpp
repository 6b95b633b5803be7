#include "plan/shapes/CurvedPolygon.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/Polygon.h"
#include "plan/shapes/ShapeClassRecords.h"
#include "plan/shapes/ShapeCurves.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/Exception.h"

#include <algorithm>
#include <vector>

namespace plan {

namespace {

constexpr std::int32_t idCurvedPolygonEnd = 110002;

// How many points one smoothing pass makes of ACount.
qsizetype smoothedCount(qsizetype ACount)
{
    return ACount < 3 ? ACount : 2 * ACount - 1;
}

TMyPoint halfway(const TMyPoint &a, const TMyPoint &b)
{
    return PointAlongLine(a, b, PointDistance(a, b) / 2);
}

// One pass of BuildCurvedPoints over ACount points without marks, into smoothedCount(ACount)
// points at ATarget. Each inner corner c cuts slots 2c - 1 to 2c + 1; the slot two corners
// share is the halfway point of both cuts, the first corner's taken first.
void smoothOnce(const TMyPoint *ASource, qsizetype ACount, TMyPoint *ATarget)
{
    if (ACount < 3) {
        std::copy(ASource, ASource + ACount, ATarget);
        return;
    }
    for (qsizetype c = 1; c <= ACount - 2; ++c) {
        const TMyPoint &a = ASource[c - 1];
        const TMyPoint &b = ASource[c];
        const TMyPoint &cc = ASource[c + 1];
        const TMyPoint q = halfway(halfway(a, cc), b);
        const TMyPoint cut = halfway(a, q);
        ATarget[2 * c - 1] = c == 1 ? cut : halfway(ATarget[2 * c - 1], cut);
        ATarget[2 * c] = q;
        ATarget[2 * c + 1] = halfway(q, cc);
    }
    ATarget[0] = ASource[0];
    ATarget[2 * ACount - 2] = ASource[ACount - 1];
}

} // namespace

TCurvedPolygon::TCurvedPolygon(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
}

void TCurvedPolygon::Construct()
{
    BuildCurvedPoints(Points, DPoints);
    Iterate(2);
}

void TCurvedPolygon::Iterate(int n)
{
    if (n <= 0)
        return;
    // The passes smooth the bare outline points (their marks left behind), from one block
    // into the next; the last one writes straight into DPoints.
    std::vector<TMyPoint> from(size_t(DPoints.size())), to;
    for (size_t i = 0; i < from.size(); ++i) {
        from[i].X = DPoints[qsizetype(i)].X;
        from[i].Y = DPoints[qsizetype(i)].Y;
    }
    for (int pass = 1; pass < n; ++pass) {
        to.resize(size_t(smoothedCount(qsizetype(from.size()))));
        smoothOnce(from.data(), qsizetype(from.size()), to.data());
        from.swap(to);
    }
    // A list of the exact size: growing one in place would round its block up to a power of
    // two, where the heap's slow large blocks begin.
    TArrMyPoint smoothed(smoothedCount(qsizetype(from.size())));
    smoothOnce(from.data(), qsizetype(from.size()), smoothed.data());
    DPoints = std::move(smoothed);
}

void TCurvedPolygon::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool, bool)
{
    if (!FPreCalcVisible)
        return;
    try {
        SetShapeDrawPen(*this, ACanvas, AQuickDraw, APrint);
        if (!AQuickDraw)
            SetBrushPropertiesSettings(ACanvas, APrint);
        DrawPixelPolygon(ACanvas, ShapeViewPixels(*FOwner, DPoints));
        DrawShapeMarks(*this, ACanvas, ADrawSelectedFrame, ADrawCenterPoint, AQuickDraw, APrint);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TCurvedPolygon::DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t)
{
    SetPenPropertiesSettings_SELECTED(ACanvas);
    SetBrushPropertiesSettings(ACanvas, false);
    DrawCreatingOutline(ACanvas, ShapeViewPixels(*FOwner, DPoints));
}

void TCurvedPolygon::bounds(TMyPoint &ATopLeft, TMyPoint &ARightBottom) const
{
    TFiniteBounds outline;
    outline.Take(DPoints);
    ATopLeft = outline.Any() ? outline.TopLeft() : MyPoint(100000, 100000);
    ARightBottom = outline.Any() ? outline.RightBottom() : MyPoint(-100000, -100000);
}

TMyPoint TCurvedPolygon::GetTopLeftWithoutPenOffset() const
{
    TMyPoint tl, rb;
    bounds(tl, rb);
    return tl;
}

TMyPoint TCurvedPolygon::GetRightBottomWithoutPenOffset() const
{
    TMyPoint tl, rb;
    bounds(tl, rb);
    return rb;
}

bool TCurvedPolygon::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *,
    TBaseShape *&AClickedShape, int ASensitivity)
{
    AClickedShape = IsInPixelPolygon(ShapeViewPixels(*FOwner, DPoints),
                        ViewPixel(*FOwner, LogicalClickPos), ASensitivity)
        ? this
        : nullptr;
    return AClickedShape != nullptr;
}

void TCurvedPolygon::Scale(const TMyPoint &CP, double scaleFX, double scaleFY,
    const TBaseShape *AOriginalShape, platform::canvas::TCanvas *ACanvas)
{
    TBaseShape::Scale(CP, scaleFX, scaleFY, AOriginalShape, ACanvas);
    Construct();
}

void TCurvedPolygon::Rotate(const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape,
    platform::canvas::TCanvas *ACanvas)
{
    TBaseShape::Rotate(CP, Angle, AOriginalShape, ACanvas);
    Construct();
}

void TCurvedPolygon::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    if (const auto *other = dynamic_cast<const TCurvedPolygon *>(AShape))
        DPoints = other->DPoints;
}

void TCurvedPolygon::SaveToRaw(
    platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount)
{
    SaveShapeRecordWithEnd(*this, AFileStream, ShapeID, APtsSaveMode, APtsCount, idCurvedPolygonEnd);
}

void TCurvedPolygon::LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion)
{
    TBaseShape::LoadFromRaw(AFileStream, ShapeID, FVersion);
}

} // namespace plan
