/*
 * Computes and draws the dashed frame around the selected shapes. A span runs in a fixed order:
 * BeginSpan empties the frame, SpanBounds widens the running limits shape by shape, and EndSpan
 * turns them into the two corner points. FObjectCount ties the steps together: zero makes the next
 * bounds start the limits, and zero at the end leaves the frame empty. Draw paints nothing without
 * corner points.
 */
#include "plan/document/ZokDynamicGroup.h"

#include "plan/core/GraphicOps.h"
#include "plan/document/ZokCad.h"
#include "platform/rtl/MathUtils.h"

#include <algorithm>

namespace plan {

TZokDynamicGroup::TZokDynamicGroup(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    OperationMark(0).Position = -1;
}

void TZokDynamicGroup::Create()
{
    TBaseShape::Create();
    FObjectCount = 0;
}

void TZokDynamicGroup::Deselect()
{
    Points.clear();
    OperationMark(0).Position = -1;
    FObjectCount = 0;
}

bool TZokDynamicGroup::Spans(const TBaseShape &AShape)
{
    return ShapeTypeOf(&AShape) != soNoteObject;
}

void TZokDynamicGroup::UpdateFromSelection()
{
    BeginSpan();
    if (TPlanShapeHost *cad = Owner()) {
        for (const TBaseShape *shape : std::as_const(cad->Shapes)) {
            if (shape->Selected() && Spans(*shape))
                SpanBounds(shape->GetTopLeft(), shape->GetRightBottom(), shape->FCanRotate);
        }
    }
    EndSpan();
}

void TZokDynamicGroup::BeginSpan()
{
    Deselect();
    FCanRotate = true;
    FSpanCanRotate = false;
}

void TZokDynamicGroup::SpanBounds(
    const TMyPoint &ATopLeft, const TMyPoint &ARightBottom, bool ACanRotate)
{
    // One shape that can turn is enough to let the whole frame turn.
    FSpanCanRotate = FSpanCanRotate || ACanRotate;
    // The frame starts from the first counted shape, not from a fixed range, so that a
    // selection anywhere in the plan (beyond 10 km too) gets its frame.
    if (FObjectCount == 0) {
        FSpanMinX = FSpanMaxX = ATopLeft.X;
        FSpanMinY = FSpanMaxY = ATopLeft.Y;
    }
    // Both corners enter both limits, so swapped corners do no harm: (5,1) and (2,4) give 2 to 5
    // across and 1 to 4 down.
    FSpanMinX = std::min({ FSpanMinX, double(ATopLeft.X), double(ARightBottom.X) });
    FSpanMinY = std::min({ FSpanMinY, double(ATopLeft.Y), double(ARightBottom.Y) });
    FSpanMaxX = std::max({ FSpanMaxX, double(ATopLeft.X), double(ARightBottom.X) });
    FSpanMaxY = std::max({ FSpanMaxY, double(ATopLeft.Y), double(ARightBottom.Y) });
    ++FObjectCount;
}

void TZokDynamicGroup::EndSpan()
{
    // With nothing counted, Points stays empty and FCanRotate stays true, as BeginSpan left them.
    if (FObjectCount == 0)
        return;
    Points = { MyPoint(float(FSpanMinX), float(FSpanMinY)),
        MyPoint(float(FSpanMaxX), float(FSpanMaxY)) };
    InitOperationMarks();
    FCanRotate = FSpanCanRotate;
}

void TZokDynamicGroup::Draw(
    platform::canvas::TCanvas &ACanvas, bool, bool, bool, bool APrint, bool, bool)
{
    if (APrint || Points.isEmpty() || !Owner())
        return;
    // The view may have moved or zoomed since the selection changed.
    InitOperationMarks();
    // The line is one unit wide for a single shape and two for several.
    SetCanvasPen(ACanvas, 0xC0C0C0, FObjectCount <= 1 ? 1 : 2, platform::canvas::TPenStyle::psDash);
    const TMyPoint p = Owner()->DrawPointFromLogical(GetTopLeft());
    const TMyPoint q = Owner()->DrawPointFromLogical(GetRightBottom());
    const auto px = [](double v) { return int(platform::rtl::Round(v)); };
    // The frame stands 2 pixels outside the bounds on each side.
    DrawRoundFrame(
        ACanvas, platform::canvas::Rect(px(p.X - 2), px(p.Y - 2), px(q.X + 2), px(q.Y + 2)), 10);
    DrawOperationMarks(ACanvas);
}

} // namespace plan
