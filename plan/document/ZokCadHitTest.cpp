/*
 * Answers what lies at a position of the plan and how a moved box fits the dynamic guide lines.
 * The shape searches walk Shapes from its end, so the last match in the list wins, and pass over
 * shapes whose FPreCalcActive is unset. Snapping also marks the lines it catches as Hot, which
 * DrawReferenceLines reads later to decide what to paint. The list conversions put each point
 * through DrawPointFromLogical, the same mapping the hit test uses for its ruler check.
 */
#include "plan/document/ZokCad.h"

#include "plan/shapes/Bezier.h"
#include "plan/shapes/GroupedObject.h"

#include <cmath>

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
    // Point and body are tested shape by shape, so the body of a later shape wins over a point of
    // an earlier one.
    for (int i = int(Shapes.size()) - 1; i >= 0; --i) {
        TBaseShape *shape = Shapes.at(i);
        if (!shape->FPreCalcActive)
            continue;
        // The points of a group's children are picked only while they may be edited.
        const auto *group = dynamic_cast<const TGroupedObject *>(shape);
        const int index
            = group && !group->ModifyChilds() ? -1 : shape->IsClickedPoint(APoint, AChildShape);
        if (index > -1) {
            AShape = shape;
            APointIndex = index;
            // Without point editing the shape is picked as a whole.
            AShapeHit = !CanModifyPoints;
            APointHit = CanModifyPoints;
            break;
        }
        TBaseShape *clicked = nullptr;
        // The hit may be on an inner shape, which is then returned in place of its container;
        // APointIndex stays -1.
        if (shape->IsClicked(APoint, &ACanvas, clicked, 8)) {
            AShape = clicked ? clicked : shape;
            AShapeHit = true;
            APointHit = false;
            break;
        }
    }
    // The handles of a curve can be dragged only while the curve is selected.
    const auto *curve = dynamic_cast<const TBezier *>(AShape);
    // Indexes 0, 3 and 6 are points on the curve and stay pickable; 1, 2, 4 and 5 are handles. A
    // body hit has index -1, and -1 % 3 is -1, so it enters here too and keeps its result.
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

// The box spans ATopLeft to ABottomRight and is tried at its place moved by ADX, ADY. AOffset is
// measured from the unmoved box: with an edge at 2.0, ADX 0.95, a line at 3.0 and a snap width of
// 0.1, the distance is 0.05 and AOffset.X becomes 1.0, which puts the edge on the line.
bool TZokCad::SnapToDynReferenceLines(const TMyPoint &APoint, double ADX, double ADY,
    const TMyPoint &ATopLeft, const TMyPoint &ABottomRight, TMySPoint &AOffset)
{
    // This offset stands for each axis on which no line is caught.
    AOffset.X = float(APoint.X - ATopLeft.X);
    AOffset.Y = float(APoint.Y - ATopLeft.Y);
    for (TDynRefLine &line : DynReferenceLines)
        line.Hot = false;
    const double w = GetZoomReferenceSnapWidth();
    // The axes compete separately, so a vertical and a horizontal line can both catch in one call.
    double bestX = 1000;
    double bestY = 1000;
    bool found = false;
    // One edge of the box against the line: the nearer (or equally near) edge wins.
    const auto tryEdge
        = [&](TDynRefLine &ALine, double AEdge, double AMove, double &ABest, float &AResult) {
              const double d = std::abs(AEdge + AMove - ALine.Value);
              if (d < w && d <= ABest) {
                  ALine.Hot = true;
                  AResult = float(ALine.Value - AEdge);
                  ABest = d;
                  found = true;
              }
          };
    for (TDynRefLine &line : DynReferenceLines) {
        if (line.RTyp == 0) {
            tryEdge(line, ATopLeft.X, ADX, bestX, AOffset.X);
            tryEdge(line, ABottomRight.X, ADX, bestX, AOffset.X);
        } else {
            tryEdge(line, ATopLeft.Y, ADY, bestY, AOffset.Y);
            tryEdge(line, ABottomRight.Y, ADY, bestY, AOffset.Y);
        }
    }
    return found;
}

namespace {

// Serves both point list types. A negative start counts as 0, and a start at or past the end
// leaves AResult empty.
template <typename Points>
void toScreen(const TZokCad &ACad, const Points &APoints, int AStartIndex, QList<TPoint> &AResult)
{
    AResult.clear();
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
