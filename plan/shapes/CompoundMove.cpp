// The moves of compound shapes and of the parts that hang on a shape's points.
#include "plan/shapes/CompoundMove.h"

#include "plan/core/RawVariant.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/XRefObject.h"

#include <algorithm>

namespace plan {

namespace {

// Each target point is computed from the source and not from its own old place. With a source at X
// = 10, offsets of 2 and then 3 give 12 and then 13. When both are the same shape, each coordinate
// is read before it is overwritten, so the points move in place. Points beyond the shorter list
// stay put.
void setPointsFrom(TBaseShape &ATarget, const TBaseShape &ASource, double XDiff, double YDiff)
{
    const qsizetype n = std::min(ATarget.Points.size(), ASource.Points.size());
    for (qsizetype i = 0; i < n; ++i) {
        ATarget.Points[i].X = ToSingle(ASource.Points[i].X + XDiff);
        ATarget.Points[i].Y = ToSingle(ASource.Points[i].Y + YDiff);
    }
}

// A template, so that one body serves different point types. The sum is formed in double and only
// the result is brought to single precision.
template <typename P> void shift(P &APoint, double XDiff, double YDiff)
{
    APoint.X = ToSingle(APoint.X + XDiff);
    APoint.Y = ToSingle(APoint.Y + YDiff);
}

} // namespace

void FollowSource(TBaseShape &ATarget, const TBaseShape &ASource, double XDiff, double YDiff)
{
    // The points come first because the curved polygon's Construct below builds its outline from
    // them.
    setPointsFrom(ATarget, ASource, XDiff, YDiff);
    if (auto *walls = dynamic_cast<TWallSet *>(&ATarget)) {
        walls->MoveWalls(XDiff, YDiff, dynamic_cast<const TWallSet *>(&ASource));
    } else if (auto *group = dynamic_cast<TGroupedObject *>(&ATarget)) {
        const auto *source = dynamic_cast<const TGroupedObject *>(&ASource);
        if (!source)
            return;
        // Members are paired by index and followed recursively, so groups within groups move too.
        // Members without a partner in the source stay where they are.
        const qsizetype n = std::min(group->FChilds.size(), source->Childs().size());
        for (qsizetype i = 0; i < n; ++i)
            FollowSource(*group->FChilds[i], *source->Childs()[i], XDiff, YDiff);
    } else if (auto *container = dynamic_cast<TContainerObject *>(&ATarget)) {
        container->MoveContainer(&ASource, XDiff, YDiff);
    } else if (auto *reference = dynamic_cast<TXRefObject *>(&ATarget)) {
        reference->MoveXRef(&ASource, XDiff, YDiff);
    } else if (auto *curved = dynamic_cast<TCurvedPolygon *>(&ATarget)) {
        // The smooth outline is derived from the points, so it is rebuilt instead of being moved,
        // and the source is not needed.
        curved->Construct();
    } else if (auto *hatch = dynamic_cast<THatch *>(&ATarget)) {
        if (const auto *source = dynamic_cast<const THatch *>(&ASource))
            hatch->FollowPaths(*source, XDiff, YDiff);
    }
}

// Unlike FollowSource with an unchanged copy, this adds the offset to the current positions. Two
// calls with 5 move the points by 10, so a caller passes the step of this move and not the total
// since a drag began.
void MoveShapeSteps(TBaseShape &AShape, double XDiff, double YDiff)
{
    for (TMyPoint &p : AShape.Points)
        shift(p, XDiff, YDiff);
    // A manually placed centre moves with the shape.
    TMyPoint centre = AShape.GetCenterPoint();
    shift(centre, XDiff, YDiff);
    AShape.SetCenterPoint(centre);
    shift(AShape.FRefPt, XDiff, YDiff);
    if (auto *group = dynamic_cast<TGroupedObject *>(&AShape)) {
        for (TBaseShape *child : std::as_const(group->FChilds)) {
            shift(child->FRefPt, XDiff, YDiff);
            for (TMyPoint &p : child->Points)
                shift(p, XDiff, YDiff);
            if (auto *hatch = dynamic_cast<THatch *>(child))
                hatch->MovePathPoints(XDiff, YDiff);
            // The child is handed over as its own source, which turns the copy-based move into a
            // move in place: for a container, FollowSource then reads and writes the same points.
            if (auto *walls = dynamic_cast<TWallSet *>(child))
                walls->MoveWalls(XDiff, YDiff, walls);
            else if (auto *container = dynamic_cast<TContainerObject *>(child))
                container->MoveContainer(container, XDiff, YDiff);
            else if (auto *curved = dynamic_cast<TCurvedPolygon *>(child))
                curved->Construct();
            else if (auto *reference = dynamic_cast<TXRefObject *>(child))
                reference->MoveXRef(reference, XDiff, YDiff);
        }
    }
    if (auto *walls = dynamic_cast<TWallSet *>(&AShape))
        walls->MoveWalls(XDiff, YDiff, walls);
    if (auto *hatch = dynamic_cast<THatch *>(&AShape))
        hatch->MovePathPoints(XDiff, YDiff);
    // Shifting the container's own points above does not reach its outline and children, which are
    // separate shapes with points of their own; MoveContainer moves those.
    if (auto *container = dynamic_cast<TContainerObject *>(&AShape))
        container->MoveContainer(container, XDiff, YDiff);
    if (auto *reference = dynamic_cast<TXRefObject *>(&AShape))
        reference->MoveXRef(reference, XDiff, YDiff);
    // Rebuilt last, from the points already shifted at the top.
    if (auto *curved = dynamic_cast<TCurvedPolygon *>(&AShape))
        curved->Construct();
}

} // namespace plan
