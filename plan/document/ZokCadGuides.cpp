// Reference (guide) lines and the frame of the range being marked for an import.
#include "plan/core/GraphicOps.h"
#include "plan/document/ZokCad.h"

#include <algorithm>

namespace plan {

using platform::canvas::TPenMode;

namespace {

constexpr TColor hotReferenceLineColor = 0x804000;
constexpr TColor hotDynReferenceLineColor = 0x5F7E7A;

} // namespace

// Draws with the inverting pen; pass false to the overload below to keep the pen mode the canvas
// already has.
void TZokCad::DrawReferenceLines(TCanvas &ACanvas)
{
    DrawReferenceLines(ACanvas, true);
}

// With ANotXor the pen combines with the pixels already there, so drawing the same lines a second
// time takes them away again. Either way the pen is left in pmCopy, not in the mode it had before
// the call.
void TZokCad::DrawReferenceLines(TCanvas &ACanvas, bool ANotXor)
{
    ACanvas.Pen().Width = 2;
    ACanvas.Pen().Style = TPenStyle::psSolid;
    if (ANotXor)
        ACanvas.Pen().Mode = TPenMode::pmNotXor;
    for (int i = 0; i < ReferenceLines.size(); ++i) {
        ACanvas.Pen().Color
            = ReferenceLines.at(i).Hot ? hotReferenceLineColor : ReferenceLineColor;
        DrawReferenceLine(ACanvas, i);
    }
    // Dynamic lines show up only while Hot, a flag that SnapToDynReferenceLines sets and clears.
    if (ShowDynamicReferenceLines) {
        SetCanvasPen(ACanvas, hotDynReferenceLineColor, 1, TPenStyle::psSolid);
        for (int i = 0; i < DynReferenceLines.size(); ++i) {
            if (DynReferenceLines.at(i).Hot)
                DrawDynReferenceLine(ACanvas, i);
        }
    }
    ACanvas.Pen().Mode = TPenMode::pmCopy;
}

void TZokCad::DrawReferenceLine(TCanvas &ACanvas, int AIndex)
{
    // An index outside the list draws nothing.
    if (AIndex >= 0 && AIndex < ReferenceLines.size())
        drawOneReferenceLine(ACanvas, ReferenceLines.at(AIndex));
}

void TZokCad::DrawDynReferenceLine(TCanvas &ACanvas, int AIndex)
{
    if (AIndex >= 0 && AIndex < DynReferenceLines.size())
        drawOneReferenceLine(ACanvas, DynReferenceLines.at(AIndex));
}

// RTyp 0 is a vertical line at x = Value, any other RTyp a horizontal one at y = Value. With Value
// 3 a vertical line runs from (3, 0) to (3, 10000) in plan coordinates, and its far end is then
// cut to the image.
void TZokCad::drawOneReferenceLine(TCanvas &ACanvas, const TReferenceLine &ALine)
{
    // From the plan origin's row or column on: lines never reach left of or above it.
    const float v = toSingle(ALine.Value);
    const bool vertical = ALine.RTyp == 0;
    const TMyPoint a = DrawPointFromLogical(vertical ? MyPoint(v, 0) : MyPoint(0, v));
    const TMyPoint b = DrawPointFromLogical(vertical ? MyPoint(v, 10000) : MyPoint(10000, v));
    // The back bitmap, where there is one, sets the limit instead of the canvas passed in.
    const QSize size = FBackImage.isNull() ? ACanvas.ImageSize() : FBackImage.size();
    ACanvas.MoveTo(roundPixel(a.X), roundPixel(a.Y));
    ACanvas.LineTo(std::min(roundPixel(b.X), size.width()), std::min(roundPixel(b.Y), size.height()));
}

void TZokCad::DrawImportRange(TCanvas &ACanvas)
{
    DrawImportRange(ACanvas, false);
}

void TZokCad::DrawImportRange(TCanvas &ACanvas, bool ASkip)
{
    if (ASkip || !ImportRangeINProcess)
        return;
    const TMyPoint p1 = DrawPointFromLogical(MyPoint(toSingle(ImportRange.Left), toSingle(ImportRange.Top)));
    const TMyPoint p2 = DrawPointFromLogical(
        MyPoint(toSingle(ImportRange.Right), toSingle(ImportRange.Bottom)));
    SetCanvasPen(ACanvas, platform::canvas::clBlack, 3, TPenStyle::psSolid);
    // Two pixels are added on each side: corners at (100, 50) and (200, 120) give a frame from
    // (98, 48) to (202, 122).
    DrawCadPlaceholder(ACanvas,
        platform::canvas::Rect(roundPixel(p1.X) - 2, roundPixel(p1.Y) - 2, roundPixel(p2.X) + 2,
            roundPixel(p2.Y) + 2));
    ACanvas.Pen().Width = 1;
}

} // namespace plan
