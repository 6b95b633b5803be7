// Small services of the editor while the user drags or draws: the dynamic guides to the
// edges of nearby shapes, scrolling at the view's edges, the preview-loading mode and the
// performance counters.
#include "plan/document/ZokCad.h"
#include "plan/shapes/Wall.h"

#include <unordered_set>

namespace plan {

// Rebuilds DynReferenceLines on each call. The boxes of OperationShapes are united into one moving
// box, whose edges are then compared with the edges of the other shapes near it; a shape can give
// up to eight guides, and equal ones are not merged.
void TZokCad::ScanForDynReferecneLinesRange()
{
    const double e = GetZoomReferenceSnapWidth();
    DynReferenceLines.clear();
    if (!ShowDynamicReferenceLines)
        return;

    // The first operation shape replaces both corners; with no operation shapes the moving box
    // stays the point (-1, -1).
    TMyPoint A = MyPoint(-1, -1);
    TMyPoint B = MyPoint(-1, -1);
    // The shapes being dragged do not guide themselves.
    std::unordered_set<const TBaseShape *> dragged;
    for (qsizetype i = 0; i < OperationShapes.size(); ++i) {
        const TBaseShape *op = OperationShapes.at(i);
        const TMyPoint tl = op->GetTopLeft();
        const TMyPoint rb = op->GetRightBottom();
        if (i == 0) {
            A = tl;
            B = rb;
        } else {
            A.X = std::min(A.X, tl.X);
            A.Y = std::min(A.Y, tl.Y);
            B.X = std::max(B.X, rb.X);
            B.Y = std::max(B.Y, rb.Y);
        }
        // RefShape is compared by address with the entries of Shapes, so it has to point at the
        // very object held there.
        if (op->RefShape)
            dragged.insert(op->RefShape);
    }
    const double ax = A.X, ay = A.Y, bx = B.X, by = B.Y;

    for (const TBaseShape *shape : std::as_const(Shapes)) {
        if (!dragged.empty() && dragged.count(shape) > 0)
            continue;
        const TMyPoint P = shape->GetTopLeft();
        const TMyPoint Q = shape->GetRightBottom();
        const double px = P.X, py = P.Y, qx = Q.X, qy = Q.Y;
        // The boxes meet within e, and the moving box does not lie well inside the shape's.
        if (px - e > bx || ax > qx + e || py - e > by || ay > qy + e)
            continue;
        // Skipped when the moving box keeps more than e from all four sides. With e = 0.1 and a
        // shape from 0 to 10 on both axes, a box from 3 to 5 is skipped, while one starting at
        // 0.05 goes on and gets a guide at 0.
        if (ax > px + e && ay > py + e && qx - e > bx && qy - e > by)
            continue;
        // V is an edge of the standing shape and the place of the guide, R the edge of the moving
        // box held against it; Typ is 0 for x and 1 for y.
        const struct
        {
            double V;
            double R;
            std::uint8_t Typ;
        } pairs[] = { { px, ax, 0 }, { px, bx, 0 }, { py, ay, 1 }, { py, by, 1 }, { qx, ax, 0 },
            { qx, bx, 0 }, { qy, ay, 1 }, { qy, by, 1 } };
        // R must lie strictly within e of V, so a snap width of 0 gives no guides.
        for (const auto &p : pairs)
            if (p.R > p.V - e && p.V + e > p.R)
                DynReferenceLines.append(TDynRefLine { p.V, p.Typ, true });
    }
}

void TZokCad::ReferenceLinesUnHot()
{
    for (TReferenceLine &line : ReferenceLines)
        line.Hot = false;
}

void TZokCad::AutoScrollAtEdge(int X, int Y, TShiftState Shift)
{
    const TOperationMode mode = FOperationMode;
    if (mode == omTextObject)
        return;
    const bool leftDown = (Shift & ssLeft) != 0;
    const auto *wallSet = dynamic_cast<const TWallSet *>(FCreatingShape.get());
    // Scrolling needs a gesture under way: a selection with the left button down, a shape or wall
    // set that already has a first element, or one of the move and measure modes.
    const bool acts = (IsSelectionMode(mode) && leftDown) || mode == omSelectingPOLY
        || (mode != omSelecting && FCreatingShape && !FCreatingShape->Points.isEmpty())
        || ((mode == omWall || mode == omRoom_Type1 || mode == omCreateOrthoWall) && wallSet
            && !wallSet->Walls.isEmpty())
        || mode == omMoveVertex || mode == omMoveShape || mode == omMeasureLine;
    if (!acts)
        return;

    // Each edge band shifts the origin by 10. With FWidth = 800 an X of 741 scrolls right and 740
    // does not; where two opposite bands overlap, the shifts cancel out.
    int left = FTopLeft.x();
    int top = FTopLeft.y();
    if (Y > FHeight - 60)
        top += 10;
    if (X > FWidth - 60)
        left += 10;
    if (X < RulerOffset + 40)
        left -= 10;
    if (Y < RulerOffset + 40)
        top -= 10;
    // Without a change of origin the repaint is saved, since this can run for each mouse move.
    if (left == FTopLeft.x() && top == FTopLeft.y())
        return;
    SetTopLeft(left, top);
    Repaint();
}

void TZokCad::SetPreviewLoadingMode(bool Value)
{
    FPreviewLoadingMode = Value;
    // The scroll-bar allowance changes the drawing area and the scroll ranges.
    UpdatePageExtent();
    if (OnScrollBarsChanged)
        OnScrollBarsChanged();
}

void TZokCad::ResetPerformanceCounter()
{
    PerformanceInformation.THatch_RTime = 0;
    PerformanceInformation.THatch_RCount = 0;
    PerformanceInformation.TText_RTime = 0;
    PerformanceInformation.TText_RCount = 0;
    PerformanceInformation.TPolyLine_RTime = 0;
    PerformanceInformation.TPolyLine_RCount = 0;
}

} // namespace plan
