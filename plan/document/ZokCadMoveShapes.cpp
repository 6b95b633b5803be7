// The drags of the working copies: points, centre points, Bezier handles, whole shapes,
// scaling and turning by the marks, and the clone preview. Every position is computed from
// the copy's source plus the offset since the press, so a drag never accumulates; the plan's
// own shapes are not touched. Also the zoom into a dragged rectangle and the rubber-band
// tests.
#include "plan/document/ZokCad.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/core/RawVariant.h"
#include "plan/document/ZokDynamicGroup.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/CompoundMove.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/CurvedPolygon.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/XRefObject.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace plan {

namespace {

// Starts from a copy of the whole point, so members other than X and Y, such as Selected, carry
// over to the result.
TMyPoint offsetPoint(const TMyPoint &APoint, double AX, double AY)
{
    TMyPoint p = APoint;
    p.X = ToSingle(APoint.X + AX);
    p.Y = ToSingle(APoint.Y + AY);
    return p;
}

// Point i of the target := point i of the source + offset, X and Y only, over the points both
// have.
void pointsFromSource(TBaseShape &ATarget, const TBaseShape &ASource, double AX, double AY)
{
    // Pairs the points by index up to the shorter list; points the target has beyond that stay
    // where they are. Assigning X and Y instead of the whole point keeps the target's own Selected
    // flags, which the point and handle drags read.
    const qsizetype n = std::min(ATarget.Points.size(), ASource.Points.size());
    for (qsizetype i = 0; i < n; ++i) {
        ATarget.Points[i].X = ToSingle(ASource.Points[i].X + AX);
        ATarget.Points[i].Y = ToSingle(ASource.Points[i].Y + AY);
    }
}

// What hangs on the points of walls, containers, references and curved polygons.
void compoundFromSource(TBaseShape &ATarget, const TBaseShape &ASource, double AX, double AY)
{
    // Run this after pointsFromSource, as the callers here do: Construct gets neither source nor
    // offset and can only work from the points the curved polygon already holds. Walls move only
    // if the source is a wall set too.
    if (auto *walls = dynamic_cast<TWallSet *>(&ATarget)) {
        if (const auto *source = dynamic_cast<const TWallSet *>(&ASource))
            walls->MoveWalls(AX, AY, source);
    } else if (auto *container = dynamic_cast<TContainerObject *>(&ATarget)) {
        container->MoveContainer(&ASource, AX, AY);
    } else if (auto *reference = dynamic_cast<TXRefObject *>(&ATarget)) {
        reference->MoveXRef(&ASource, AX, AY);
    } else if (auto *curved = dynamic_cast<TCurvedPolygon *>(&ATarget)) {
        curved->Construct();
    }
}

// The path shapes of a fill object from those of its source: walls through their sets, a
// group's children point by point, every other shape by its points.
void hatchFromSource(THatch &ATarget, const THatch &ASource, double AX, double AY)
{
    // Paths and the shapes in them are matched by position, so both fill objects must list them in
    // the same order. The path lists are const, but they hold pointers, so the target's shapes are
    // still changed through them.
    const qsizetype paths = std::min(ATarget.Paths().size(), ASource.Paths().size());
    for (qsizetype p = 0; p < paths; ++p) {
        const TArrMyShapes &target = ATarget.Paths()[p];
        const TArrMyShapes &source = ASource.Paths()[p];
        const qsizetype n = std::min(target.size(), source.size());
        for (qsizetype i = 0; i < n; ++i) {
            TBaseShape &part = *target[i];
            const TBaseShape &from = *source[i];
            if (auto *walls = dynamic_cast<TWallSet *>(&part)) {
                if (const auto *fromWalls = dynamic_cast<const TWallSet *>(&from))
                    walls->MoveWalls(AX, AY, fromWalls);
                // Leaves out the point copy below for wall sets, even when the source part is of
                // another kind and nothing was moved.
                continue;
            }
            pointsFromSource(part, from, AX, AY);
            auto *group = dynamic_cast<TGroupedObject *>(&part);
            const auto *fromGroup = dynamic_cast<const TGroupedObject *>(&from);
            // Goes one level down: a child that is itself a group has its own points set, but not
            // those of its children.
            if (group && fromGroup) {
                const qsizetype m = std::min(group->FChilds.size(), fromGroup->Childs().size());
                for (qsizetype k = 0; k < m; ++k)
                    pointsFromSource(*group->FChilds[k], *fromGroup->Childs()[k], AX, AY);
            }
        }
    }
}

// The scale mark's anchor edge (the opposite one, which stays) and the new extents.
void markExtents(int AMark, double w, double h, double AX, double AY, int &AAnchor, double &ANewW,
    double &ANewH)
{
    // Marks run clockwise from the top left corner, and the anchor is the mark four further on.
    // Corner marks change both extents, 1 and 5 only the height, 3 and 7 only the width. With w =
    // 100, h = 50 and an offset of (10, 5), mark 0 gives 90 by 45 with anchor 4, while mark 4
    // gives 110 by 55 with anchor 0. An unknown mark keeps the extents, so the scale factors
    // become 1.
    ANewW = w;
    ANewH = h;
    switch (AMark) {
    case 0:
        AAnchor = 4, ANewW = w - AX, ANewH = h - AY;
        break;
    case 1:
        AAnchor = 5, ANewH = h - AY;
        break;
    case 2:
        AAnchor = 6, ANewW = w + AX, ANewH = h - AY;
        break;
    case 3:
        AAnchor = 7, ANewW = w + AX;
        break;
    case 4:
        AAnchor = 0, ANewW = w + AX, ANewH = h + AY;
        break;
    case 5:
        AAnchor = 1, ANewH = h + AY;
        break;
    case 6:
        AAnchor = 2, ANewW = w - AX, ANewH = h + AY;
        break;
    case 7:
        AAnchor = 3, ANewW = w - AX;
        break;
    default:
        AAnchor = 0;
        break;
    }
}

} // namespace

// Moves only the selected points of each modifiable copy, and looks the source up in the plan by
// GUID, not through RefShape. Unselected points keep their place, so the shape is deformed and not
// shifted.
void TZokCad::MoveVertices(double AX, double AY)
{
    for (TBaseShape *copy : std::as_const(OperationShapes)) {
        if (!copy->IsModifiable())
            continue;
        const TBaseShape *source = GetShapeByGUID(copy->FGUID);
        for (qsizetype j = 0; j < copy->Points.size(); ++j) {
            if (!copy->Points[j].Selected)
                continue;
            SetDocumentModified(true);
            if (source && j < source->Points.size()) {
                copy->Points[j].X = ToSingle(source->Points[j].X + AX);
                copy->Points[j].Y = ToSingle(source->Points[j].Y + AY);
            }
        }
        // Comes after the loop, so the curve is built once from the finished set of points.
        if (auto *curved = dynamic_cast<TCurvedPolygon *>(copy))
            curved->Construct();
        auto *group = dynamic_cast<TGroupedObject *>(copy);
        const auto *sourceGroup = dynamic_cast<const TGroupedObject *>(source);
        // A dynamic_cast of a null source yields null, so a copy whose source was not found also
        // ends here.
        if (!group || !sourceGroup)
            continue;
        const qsizetype n = std::min(group->FChilds.size(), sourceGroup->Childs().size());
        for (qsizetype j = 0; j < n; ++j) {
            TBaseShape &child = *group->FChilds[j];
            const TBaseShape &from = *sourceGroup->Childs()[j];
            // Only children whose FTemp is 1 take part; the points of the others stay, even
            // selected ones.
            if (child.FTemp != 1)
                continue;
            for (qsizetype k = 0; k < child.Points.size() && k < from.Points.size(); ++k) {
                if (!child.Points[k].Selected)
                    continue;
                child.Points[k].X = ToSingle(from.Points[k].X + AX);
                child.Points[k].Y = ToSingle(from.Points[k].Y + AY);
            }
        }
    }
}

void TZokCad::MoveCenterPoints(double AX, double AY)
{
    for (TBaseShape *copy : std::as_const(OperationShapes)) {
        if (!copy->IsModifiable())
            continue;
        SetDocumentModified(true);
        const TBaseShape *source = GetShapeByGUID(copy->FGUID);
        if (!source)
            continue;
        // Adds the offset to the source's centre, not the copy's, because the copy's centre
        // already contains the previous mouse move.
        copy->SetCenterPoint(offsetPoint(source->GetCenterPoint(), AX, AY));
        copy->FCenterPointMode = cpmManual;
    }
}

// Adds no offset itself: the index of each selected point goes to MoveHilfspunkt together with the
// unchanged xNew and yNew and the source, and the new position is worked out there.
void TZokCad::MoveBezierHandles(double xNew, double yNew)
{
    for (TBaseShape *copy : std::as_const(OperationShapes)) {
        auto *bezier = dynamic_cast<TBezier *>(copy);
        if (!bezier || !copy->IsModifiable() || copy->Points.isEmpty())
            continue;
        const TBaseShape *source = GetShapeByGUID(copy->FGUID);
        for (qsizetype j = 0; j < copy->Points.size(); ++j) {
            if (!copy->Points[j].Selected)
                continue;
            bezier->MoveHilfspunkt(int(j), xNew, yNew, source);
            SetDocumentModified(true);
        }
    }
}

void TZokCad::MoveShapesRelative(double AX, double AY, const TArrMyShapes &AShapes, bool AShowHint)
{
    bool moved = false;
    for (TBaseShape *copy : AShapes) {
        if (!copy->IsModifiable())
            continue;
        const TBaseShape *source = copy->RefShape;
        if (!source)
            return;
        moved = true;
        // The copy's FScaleTemp holds its source's centre from when it was made (the source
        // does not change during the drag); a manually placed centre moves with the shape.
        copy->SetCenterPoint(offsetPoint(MyPointFromSPoint(copy->FScaleTemp), AX, AY));
        copy->FRefPt.X = ToSingle(source->FRefPt.X + AX);
        copy->FRefPt.Y = ToSingle(source->FRefPt.Y + AY);
        // With a source point at X = 100, offsets of 10 and then 25 give 110 and then 125, not
        // 135.
        pointsFromSource(*copy, *source, AX, AY);
        // The kinds with parts by their exact class (none of them has descendants): a drag
        // recomputes every copy on every mouse move.
        const std::type_info &kind = typeid(*copy);
        // The static_casts below rely on this test: once both classes are equal, the kind of the
        // copy also settles that of the source.
        if (kind != typeid(*source))
            continue;
        if (kind == typeid(TGroupedObject)) {
            auto *group = static_cast<TGroupedObject *>(copy);
            const auto *sourceGroup = static_cast<const TGroupedObject *>(source);
            // The children keep their centre points, as a move of the group by value (and
            // its undo) leaves them.
            const qsizetype n = std::min(group->FChilds.size(), sourceGroup->Childs().size());
            for (qsizetype k = 0; k < n; ++k) {
                TBaseShape &child = *group->FChilds[k];
                const TBaseShape &from = *sourceGroup->Childs()[k];
                child.FRefPt.X = ToSingle(from.FRefPt.X + AX);
                child.FRefPt.Y = ToSingle(from.FRefPt.Y + AY);
                pointsFromSource(child, from, AX, AY);
                // Children may be of any kind, so they go through the dynamic casts of the
                // helpers, after their points are set. A fill object inside a group needs the
                // separate step below, since compoundFromSource does not handle it.
                compoundFromSource(child, from, AX, AY);
                auto *hatch = dynamic_cast<THatch *>(&child);
                const auto *fromHatch = dynamic_cast<const THatch *>(&from);
                if (hatch && fromHatch)
                    hatchFromSource(*hatch, *fromHatch, AX, AY);
            }
        } else if (kind == typeid(THatch)) {
            hatchFromSource(*static_cast<THatch *>(copy), *static_cast<const THatch *>(source), AX, AY);
        } else if (kind == typeid(TWallSet) || kind == typeid(TContainerObject)
            || kind == typeid(TXRefObject) || kind == typeid(TCurvedPolygon)) {
            compoundFromSource(*copy, *source, AX, AY);
        }
    }
    if (moved)
        SetDocumentModified(true);
    if (AShowHint) {
        const TOperationMode mode = OperationMode();
        if (mode == omPasteFromStencil || mode == omPasteShapesFromClipboard)
            ShowHintMessage(GetLangText(QStringLiteral("altmsg1"), QString()));
        else
            ShowHintMessage(GetLangText(QStringLiteral("objektplatz1"), QString()));
    }
    // Also called when no copy could be modified; only the modified flag depends on an actual
    // move.
    if (OnShapesModifying)
        OnShapesModifying(this);
}

void TZokCad::ScaleByMark(
    platform::canvas::TCanvas &ACanvas, int AMark, double AX, double AY, bool AProportional)
{
    if (!LastOperationMarkShape)
        return;
    // The extents come from the marked shape alone, and the two factors derived from them apply to
    // every copy, whatever its own size.
    const TMyPoint tl = LastOperationMarkShape->GetTopLeftWithoutPenOffset();
    const TMyPoint rb = LastOperationMarkShape->GetRightBottomWithoutPenOffset();
    const double w = double(rb.X) - tl.X, h = double(rb.Y) - tl.Y;
    int anchorEdge = 0;
    double newW = w, newH = h;
    markExtents(AMark, w, h, AX, AY, anchorEdge, newW, newH);
    // A shape without width or height, such as a level line, would divide by zero; factor 1 leaves
    // that direction alone.
    const double fx = w == 0 ? 1 : newW / w;
    const double fy = h == 0 ? 1 : newH / h;
    bool scaled = false;
    // Dragging a mark onto or past its anchor gives a factor of zero or less, and the copies then
    // keep their last valid size. With w = 100, mark 3 and AX = -120, newW is -20 and fx is -0.2.
    if (fx > 0 && fy > 0) {
        for (TBaseShape *copy : std::as_const(OperationShapes)) {
            const TBaseShape *source = copy->RefShape;
            if (!source || !copy->IsModifiable())
                continue;
            TMyPoint anchor;
            bool proportional;
            // With the dynamic group all copies scale about one common edge point, so their
            // arrangement is scaled along with them. Otherwise each copy keeps its own opposite
            // edge in place. A single copy follows its source's FKeepRatio even inside the group.
            if (UseDynamicGroup) {
                anchor = FDynamicGroup->GetEdgeWithoutPenOffset(anchorEdge);
                proportional = OperationShapes.size() == 1 ? source->FKeepRatio
                                                           : DynamicGroupProportionalScaling;
            } else {
                anchor = source->GetEdgeWithoutPenOffset(anchorEdge);
                proportional = source->FKeepRatio;
            }
            double sx = fx, sy = fy;
            // If both factors differ from 1 the larger wins: 1.5 and 1.2 become 1.5 twice, 0.5 and
            // 0.8 become 0.8 twice. If one is exactly 1, as with a side mark, the other is used
            // for both, so 1 and 0.8 shrink the shape to 0.8; taking the maximum there would block
            // shrinking.
            if (AProportional || proportional) {
                if (sx != 1 && sy != 1)
                    sx = sy = std::max(sx, sy);
                else if (sx == 1)
                    sx = sy;
                else
                    sy = sx;
            }
            copy->Scale(anchor, sx, sy, source, &ACanvas);
            scaled = true;
        }
    }
    if (scaled)
        SetDocumentModified(true);
    ShowHintMessage(GetLangText(QStringLiteral("objektplatz2"), QString()));
    if (OnShapesModifying)
        OnShapesModifying(this);
}

void TZokCad::RotateByMark(
    platform::canvas::TCanvas &ACanvas, double AX, double AY, double AStartX, double AStartY)
{
    if (!LastOperationMarkShape)
        return;
    const TMyPoint c = LastOperationMarkShape->GetCenterPoint();
    // The difference of two directions seen from the marked shape's centre, so it does not matter
    // where the mark was grabbed. A press at 10 degrees and a pointer now at 55 turn the copies by
    // 45.
    const double angle = LineAngle(c.X, c.Y, AX, AY) - LineAngle(c.X, c.Y, AStartX, AStartY);
    // Several objects turn about the common centre and keep their arrangement; otherwise each
    // turns about its own source's centre. The angle is the same in both cases.
    const bool aboutGroup = UseDynamicGroup && FDynamicGroup->FObjectCount > 1;
    bool rotated = false;
    for (TBaseShape *copy : std::as_const(OperationShapes)) {
        const TBaseShape *source = copy->RefShape;
        if (!source || !copy->IsModifiable())
            continue;
        const TMyPoint centre
            = aboutGroup ? FDynamicGroup->GetCenterPoint() : source->GetCenterPoint();
        copy->Rotate(centre, angle, source, &ACanvas);
        rotated = true;
    }
    if (rotated)
        SetDocumentModified(true);
    if (OnShapesModifying)
        OnShapesModifying(this);
}

void TZokCad::PreviewOffsetClones(
    platform::canvas::TCanvas &ACanvas, const TMySPoint &APoint, double ADistance)
{
    if (OperationShapes.isEmpty())
        return;
    // The first copy's starting centre sets the direction, and a distance of 0 means the pointer's
    // distance from that centre. Both values then serve all copies, which therefore move in
    // parallel.
    const TMySPoint c0 = OperationShapes.first()->FScaleTemp;
    const double angle = LineAngle(c0.X, c0.Y, APoint.X, APoint.Y);
    if (ADistance == 0)
        ADistance = Distance(c0.X, c0.Y, APoint.X, APoint.Y);
    for (TBaseShape *copy : std::as_const(OperationShapes)) {
        const TMyPoint c = MyPoint(copy->FScaleTemp.X, copy->FScaleTemp.Y);
        double dx = 0, dy = 0;
        // The 100 only provides a second point to give the direction; PointAlongLine then measures
        // ADistance from the centre along it.
        RotatePoint(double(c.X) + 100, c.Y, c.X, c.Y, angle, dx, dy);
        const TMyPoint target = PointAlongLine(c, MyPoint(ToSingle(dx), ToSingle(dy)), float(ADistance));
        const TMyPoint now = copy->GetCenterPoint();
        // The move is relative, so the present centre is subtracted. A repeated call with the same
        // pointer position moves the copy by nothing.
        MoveShapeSteps(*copy, double(target.X) - now.X, double(target.Y) - now.Y);
        // Accuracy is clamped before the cast because a larger value would wrap round in eight
        // bits, 256 becoming 0.
        DrawLengthDimension(ACanvas, DrawPointFromLogical(c), DrawPointFromLogical(target),
            PointDistance(c, target), false, 25, std::uint8_t(std::clamp(Accuracy, 0, 255)));
        copy->Draw(ACanvas, true, false, false, false, false, true);
    }
}

void TZokCad::ZoomInRect(const TMyPoint &wrldTopLeft, const TMyPoint &wrldBottomRight)
{
    const double dx = double(wrldBottomRight.X) - wrldTopLeft.X;
    const double dy = double(wrldBottomRight.Y) - wrldTopLeft.Y;
    // One positive extent is enough. If the other is zero or negative, the comparison below picks
    // the positive one, so the later division by d is sound for a view with a positive size.
    if (!(dx > 0) && !(dy > 0))
        return;
    const TMyPoint centre = MyPoint(ToSingle(wrldTopLeft.X + dx / 2), ToSingle(wrldTopLeft.Y + dy / 2));
    // dx / dy > width / height, without dividing by a zero extent.
    const bool byWidth = dx * Height() > double(Width()) * dy;
    const double available = (byWidth ? Width() : Height()) - RulerOffset - GetScrollBarSize();
    const double d = byWidth ? dx : dy;
    // Pixels become inches, then metres, and are scaled by Ratio(). For example, 960 pixels at 96
    // per inch are 0.254 m; with a ratio of 100 and d = 12.7 the zoom is 2.
    const double zoom = available / PixelsPerInch() * Ratio() * 25.4 / 1000 / d;
    // Also stops a negative result, which arises when ruler and scroll bar take more than the view
    // has. The zoom then stays, but OnZoomFactorChanged is still called.
    if (zoom > 0.0001) {
        SetZoom(float(zoom));
        Repaint();
        CenterOnPoint(centre);
        Repaint();
    }
    if (OnZoomFactorChanged)
        OnZoomFactorChanged(this);
}

// Compares only the shape's bounding box. A and B may be any two opposite corners, since they are
// sorted here, so the drag can run in any direction.
bool TZokCad::ShapeInsideRect(const TMyPoint &A, const TMyPoint &B, const TBaseShape *AShape) const
{
    if (!AShape)
        return false;
    const TMyPoint tl = AShape->GetTopLeft(), rb = AShape->GetRightBottom();
    return tl.X > std::min(A.X, B.X) && tl.Y >= std::min(A.Y, B.Y) && rb.X <= std::max(A.X, B.X)
        && rb.Y <= std::max(A.Y, B.Y);
}

bool TZokCad::ShapeTouchesRect(const TMyPoint &A, const TMyPoint &B, const TBaseShape *AShape) const
{
    if (!AShape)
        return false;
    const float left = std::min(A.X, B.X), right = std::max(A.X, B.X);
    const float top = std::min(A.Y, B.Y), bottom = std::max(A.Y, B.Y);
    const auto inside = [&](float x, float y) {
        return x >= left && x <= right && y >= top && y <= bottom;
    };
    const TMyPoint tl = AShape->GetTopLeft(), rb = AShape->GetRightBottom();
    // One corner of the bounding box inside is enough, even where the outline itself does not
    // reach into the rectangle.
    if (inside(tl.X, tl.Y) || inside(rb.X, tl.Y) || inside(rb.X, rb.Y) || inside(tl.X, rb.Y))
        return true;
    const TMyPoint corners[4]
        = { MyPoint(left, top), MyPoint(right, top), MyPoint(right, bottom), MyPoint(left, bottom) };
    const TArrMyPoint &points = AShape->Points;
    // Catches shapes that pass through with all box corners outside, such as a line from (-5, 5)
    // to (15, 5) across a rectangle from 0 to 10. The modulo joins the last corner back to the
    // first. With fewer than two points there is nothing to test.
    for (qsizetype k = 1; k < points.size(); ++k)
        for (int side = 0; side < 4; ++side)
            if (SegmentsCross(points[k - 1], points[k], corners[side], corners[(side + 1) % 4]))
                return true;
    return false;
}

} // namespace plan
