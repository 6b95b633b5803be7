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

void TZokDynamicGroup::UpdateFromSelection()
{
    Deselect();
    FCanRotate = true;
    bool anyCanRotate = false;
    // The frame starts from the first counted shape, not from a fixed range, so that a
    // selection anywhere in the plan (beyond 10 km too) gets its frame.
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (TPlanShapeHost *cad = Owner()) {
        for (const TBaseShape *shape : std::as_const(cad->Shapes)) {
            if (!shape->Selected() || ShapeTypeOf(shape) == soNoteObject)
                continue;
            anyCanRotate = anyCanRotate || shape->FCanRotate;
            const TMyPoint tl = shape->GetTopLeft();
            const TMyPoint br = shape->GetRightBottom();
            if (FObjectCount == 0) {
                minX = maxX = tl.X;
                minY = maxY = tl.Y;
            }
            minX = std::min({ minX, double(tl.X), double(br.X) });
            minY = std::min({ minY, double(tl.Y), double(br.Y) });
            maxX = std::max({ maxX, double(tl.X), double(br.X) });
            maxY = std::max({ maxY, double(tl.Y), double(br.Y) });
            ++FObjectCount;
        }
    }
    if (FObjectCount == 0)
        return;
    Points = { MyPoint(float(minX), float(minY)), MyPoint(float(maxX), float(maxY)) };
    InitOperationMarks();
    FCanRotate = anyCanRotate;
}

void TZokDynamicGroup::Draw(
    platform::canvas::TCanvas &ACanvas, bool, bool, bool, bool APrint, bool, bool)
{
    if (APrint || Points.isEmpty() || !Owner())
        return;
    // The view may have moved or zoomed since the selection changed.
    InitOperationMarks();
    SetCanvasPen(ACanvas, 0xC0C0C0, FObjectCount <= 1 ? 1 : 2, platform::canvas::TPenStyle::psDash);
    const TMyPoint p = Owner()->DrawPointFromLogical(GetTopLeft());
    const TMyPoint q = Owner()->DrawPointFromLogical(GetRightBottom());
    const auto px = [](double v) { return int(platform::rtl::Round(v)); };
    DrawRoundFrame(
        ACanvas, platform::canvas::Rect(px(p.X - 2), px(p.Y - 2), px(q.X + 2), px(q.Y + 2)), 10);
    DrawOperationMarks(ACanvas);
}

} // namespace plan
