/*
 * Finds the shape under a plan position and converts plan points to screen points. Both searches
 * walk Shapes from the end, so the later shape wins where two overlap, and skip shapes whose
 * FPreCalcActive is not set. Both conversions share one template, as the two point lists differ
 * only in type.
 */
#include "plan/core/ZokCad.h"

#include "plan/core/Bezier.h"

namespace plan {

void TZokCad::GetShapeAt(const TMyPoint &APoint, platform::canvas::TCanvas &ACanvas,
    TBaseShape *&AShape, TBaseShape *&AChildShape, int &APointIndex, bool &AShapeHit,
    bool &APointHit)
{
    AShape = nullptr;
    AChildShape = nullptr;
    APointIndex = -1;
    AShapeHit = false;
    APointHit = false;
    const TMyPoint pixel = DrawPointFromLogical(APoint);
    // Not (pixel > offset): a point that is not a number lies nowhere on the page either.
    if (!(pixel.X > RulerOffset) || !(pixel.Y > RulerOffset))
        return;
    for (int i = int(Shapes.size()) - 1; i >= 0; --i) {
        TBaseShape *shape = Shapes.at(i);
        if (!shape->FPreCalcActive)
            continue;
        // Points are tried before the body of the same shape, but a later shape's body still beats
        // an earlier shape's point.
        const int index = shape->IsClickedPoint(APoint, AChildShape);
        if (index > -1) {
            AShape = shape;
            APointIndex = index;
            // Without point editing the shape is picked as a whole.
            AShapeHit = !CanModifyPoints;
            APointHit = CanModifyPoints;
            break;
        }
        TBaseShape *clicked = nullptr;
        if (shape->IsClicked(APoint, &ACanvas, clicked, 8)) {
            AShape = clicked ? clicked : shape;
            AShapeHit = true;
            APointHit = false;
            break;
        }
    }
    // The handles of a curve can be dragged only while the curve is selected.
    const auto *curve = dynamic_cast<const TBezier *>(AShape);
    // Indices 0, 3, 6 are points on the curve, the others its handles. A handle hit such as 4
    // becomes a hit on the whole curve. A body hit has index -1, and -1 % 3 is -1, so it enters
    // too but keeps the same result.
    if (curve && !curve->Selected() && APointIndex % 3 != 0) {
        APointIndex = -1;
        AShapeHit = true;
        APointHit = false;
    }
}

void TZokCad::GetShapeOverCenterPoint(
    const TMyPoint &APoint, platform::canvas::TCanvas &, TBaseShape *&AShape, bool &AFound)
{
    AShape = nullptr;
    AFound = false;
    for (int i = int(Shapes.size()) - 1; i >= 0; --i) {
        TBaseShape *shape = Shapes.at(i);
        if (shape->FPreCalcActive && shape->IsOverCenterPoint(APoint)) {
            AShape = shape;
            AFound = true;
            return;
        }
    }
}

namespace {

template <typename Points>
void toScreen(const TZokCad &ACad, const Points &APoints, int AStartIndex, QList<TPoint> &AResult)
{
    AResult.clear();
    // A negative start counts as 0, and one past the end gives an empty result. Entry 0 of the
    // result is the point at the start index.
    for (qsizetype i = std::max(AStartIndex, 0); i < APoints.size(); ++i)
        AResult.append(MyPointToPoint(ACad.DrawPointFromLogical(APoints.at(i))));
}

} // namespace

void TZokCad::PointsToScreen(
    const TArrMyPoint &APoints, int AStartIndex, QList<TPoint> &AResult) const
{
    toScreen(*this, APoints, AStartIndex, AResult);
}

void TZokCad::SPointsToScreen(
    const TArrMySPoint &APoints, int AStartIndex, QList<TPoint> &AResult) const
{
    toScreen(*this, APoints, AStartIndex, AResult);
}

} // namespace plan
