// Doors and windows dragged along their walls: sliding them, and moving their start or end.
// The working copies take the new distance and width; the preview fits a copy to the wall
// and labels the distances.
#include "plan/document/ZokCad.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/core/RawVariant.h"
#include "plan/shapes/Wall.h"

#include <algorithm>
#include <cmath>

namespace plan {

namespace {

// Slides a wall's objects and moves their ends while the mouse is dragged. Both drag methods take
// the working copies that snap to walls, let forEachObjectOnWall find the wall holding the object
// with the same GUID, and project the drag onto the line from Points[0] to Points[1]. The result
// goes into the copy as a distance from Points[0] and a width; the object in the wall supplies the
// start values. For the picture a further shape is made from the copy, fitted by
// PrepareObjectForWall, drawn and freed within the same visit.
TMyPoint footOn(const TMyPoint &A, const TMyPoint &B, double x, double y)
{
    double fx = 0, fy = 0;
    ProjectPointOnLine(A.X, A.Y, B.X, B.Y, x, y, fx, fy);
    return MyPoint(ToSingle(fx), ToSingle(fy));
}

double dist(const TMyPoint &a, const TMyPoint &b) { return Distance(a.X, a.Y, b.X, b.Y); }

std::uint8_t decimals(int AAccuracy) { return std::uint8_t(std::clamp(AAccuracy, 0, 255)); }

} // namespace

void TZokCad::forEachObjectOnWall(const TBaseShape *ACopy, const TArrMyShapes &AShapes,
    const std::function<void(TWallSet &, TWall &, int)> &AVisit) const
{
    // A copy is a separate shape, so the GUID is what ties it to its original. The search does not
    // stop at the first match. Walls with fewer than two points are passed over because the
    // visitors read Points[0] and Points[1] unchecked.
    for (TBaseShape *shape : AShapes) {
        auto *set = dynamic_cast<TWallSet *>(shape);
        if (!set || !set->IsModifiable())
            continue;
        for (TWall *wall : std::as_const(set->Walls)) {
            if (wall->Points.size() < 2)
                continue;
            for (qsizetype l = 0; l < wall->ShapesOnWall.size(); ++l)
                if (wall->ShapesOnWall[l]->FGUID == ACopy->FGUID)
                    AVisit(*set, *wall, int(l));
        }
    }
}

void TZokCad::MoveObjectOnWall(platform::canvas::TCanvas &ACanvas, const TMyPoint &APoint,
    double AStartX, double AStartY, const TArrMyShapes &AOperationShapes,
    const TArrMyShapes &AShapes)
{
    for (TBaseShape *copy : AOperationShapes) {
        if (!copy->FSnapToWall)
            continue;
        forEachObjectOnWall(copy, AShapes, [&](TWallSet &set, TWall &wall, int) {
            SetDocumentModified(true);
            // The drag is measured from the press point, so it is added to the distance of the
            // unmoved object. The copy already holds the result of the last mouse move, and adding
            // to that would count the drag again.
            const TBaseShape *source = GetShapeByGUID(copy->FGUID, AShapes);
            if (!source)
                return;
            const TMyPoint A = wall.Points[0], B = wall.Points[1];
            const TMyPoint pM = footOn(A, B, APoint.X, APoint.Y);
            const TMyPoint pS = footOn(A, B, AStartX, AStartY);
            const double h = dist(pM, pS);
            const double length = dist(A, B);
            // An object longer than its wall, say 1.2 on 1.0, would give -0.2 here; with 0 it is
            // held at the wall's start.
            const double maxStart = std::max(0.0, length - copy->FLaenge);
            // Forward when the mouse's foot lies beyond the press point's in the wall's
            // direction; comparing their distances from A would turn a drag behind the
            // wall's start into a forward one.
            const double forward = (double(pM.X) - pS.X) * (double(B.X) - A.X)
                + (double(pM.Y) - pS.Y) * (double(B.Y) - A.Y);
            // On a wall 5 long, an object 1 wide at 2.0 dragged forward by 2.5 comes to 4.5 and is
            // cut to 4.0, where its end meets the wall's end.
            double d = forward > 0 ? source->FDistToPivot + h : source->FDistToPivot - h;
            d = std::min(std::max(d, 0.0), maxStart);
            copy->FDistToPivot = d;
            const TMyPoint P = PointAlongLine(A, B, float(d));
            const TMyPoint Q = PointAlongLine(A, B, float(d + copy->FLaenge));

            // The mouse beyond the wall, seen from the middle of the set, opens the object
            // to the outside.
            const TMyPoint tl = set.GetTopLeft(), rb = set.GetRightBottom();
            const TMyPoint c = MyPoint(ToSingle((double(tl.X) + rb.X) / 2), ToSingle((double(tl.Y) + rb.Y) / 2));
            copy->FTemp = dist(c, pM) <= dist(c, wrldPt) ? 1 : 0;

            TMyPoint insertPt = P;
            if (set.FWallInputMode == TMakeParLinesInputMode::imUpperLine
                || set.FWallInputMode == TMakeParLinesInputMode::imLowerLine) {
                const int side = set.FWallInputMode == TMakeParLinesInputMode::imUpperLine ? 0 : -1;
                double ox1 = 0, oy1 = 0, ox2 = 0, oy2 = 0;
                OffsetLine(P.X, P.Y, B.X, B.Y, wall.FDicke / 2,
                    AdjustOffsetSide(side, P.X, P.Y, B.X, B.Y), ox1, oy1, ox2, oy2);
                insertPt = MyPoint(ToSingle(ox1), ToSingle(oy1));
            }
            delete std::exchange(FTempDrawObject, nullptr);
            std::unique_ptr<TBaseShape> preview(NewShape(GetShapeType(copy)));
            if (preview) {
                preview->Assign(copy);
                preview->FDistToPivot = dist(A, pM);
                preview->FTemp = copy->FTemp;
                FTempDrawObject = preview.release();
                wall.PrepareObjectForWall(insertPt, FTempDrawObject, false);
                FTempDrawObject->FVisible = true;
                FTempDrawObject->Draw(ACanvas, false, false, false, false, false, true);
            }
            const double t = GetPixelFromMeter(set.FDickeToUse);
            const std::uint8_t dec = decimals(Accuracy);
            DrawLengthDimension(ACanvas, DrawPointFromLogical(A), DrawPointFromLogical(P),
                dist(A, P), false, std::trunc(1.25 * t), dec);
            DrawLengthDimension(ACanvas, DrawPointFromLogical(Q), DrawPointFromLogical(B),
                dist(Q, B), false, std::trunc(1.25 * t), dec);
            DrawLengthDimension(ACanvas, DrawPointFromLogical(A), DrawPointFromLogical(B),
                length, true, std::trunc(0.75 * t), dec);
            delete std::exchange(FTempDrawObject, nullptr);
        });
    }
}

// AEdge 5 moves the object's end and 4 its start, while the opposite end stays put; other values
// leave width and distance as they are and only draw.
void TZokCad::ResizeObjectOnWall(platform::canvas::TCanvas &ACanvas, const TMyPoint &APoint,
    double AStartX, double AStartY, const TArrMyShapes &AOperationShapes,
    const TArrMyShapes &AShapes, int AEdge)
{
    ACanvas.Pen().Color = platform::canvas::clRed;
    constexpr double gap = 0.1;
    for (TBaseShape *copy : AOperationShapes) {
        if (!copy->FSnapToWall)
            continue;
        // The neighbours are taken as l - 1 and l + 1, so the limits hold only if ShapesOnWall is
        // ordered by distance from Points[0].
        forEachObjectOnWall(copy, AShapes, [&](TWallSet &set, TWall &wall, int l) {
            double L = copy->FLaenge, D = copy->FDistToPivot;
            const TBaseShape &object = *wall.ShapesOnWall[l];
            const TMyPoint A = wall.Points[0], B = wall.Points[1];
            const auto along = [&](double d) { return PointAlongLine(A, B, float(d)); };
            const TMyPoint S0 = along(object.FDistToPivot);
            const TMyPoint S1 = along(object.FDistToPivot + object.FLaenge);
            const double ox = double(APoint.X) - AStartX, oy = double(APoint.Y) - AStartY;
            const TMyPoint &dragged = AEdge == 5 ? S1 : S0;
            TMyPoint F = footOn(A, B, dragged.X + ox, dragged.Y + oy);
            // The foot lies on the wall's line, so clamping X and Y apart still lands on the wall:
            // between (0, 0) and (4, 2), a foot at (6, 3) becomes (4, 2).
            F.X = std::clamp(F.X, std::min(A.X, B.X), std::max(A.X, B.X));
            F.Y = std::clamp(F.Y, std::min(A.Y, B.Y), std::max(A.Y, B.Y));
            if (AEdge == 5) {
                TMyPoint lim = B;
                if (l + 1 < wall.ShapesOnWall.size())
                    lim = along(wall.ShapesOnWall[l + 1]->FDistToPivot - gap);
                const double maxL = dist(S0, lim);
                // A distance has no sign: with the start at 2.0, a foot at 1.2 would give a width
                // of 0.8. A foot before the start gives the smallest width instead.
                double c = dist(S0, F);
                if (dist(F, A) < D)
                    c = gap;
                c = std::max(c, gap);
                // The limit comes last and wins over the smallest width. With the start at 2.0 and
                // the next object at 3.5, a foot at 4.0 gives 1.4 and not 2.0.
                L = std::min(c, maxL);
                SetDocumentModified(true);
            } else if (AEdge == 4) {
                TMyPoint lim = A;
                if (l > 0) {
                    const TBaseShape &before = *wall.ShapesOnWall[l - 1];
                    lim = along(before.FDistToPivot + before.FLaenge + gap);
                }
                const double minStart = dist(A, lim);
                // D + L is the fixed end. For 2.0 and 1.0, with the object before ending at 1.2,
                // the start may lie between 1.3 and 2.9; a foot at 1.0 gives a start of 1.3 and a
                // width of 1.7.
                const double maxStart = D + L - gap;
                D = std::max(std::min(dist(A, F), maxStart), minStart);
                L = dist(S1, along(D));
                SetDocumentModified(true);
            }
            std::unique_ptr<TBaseShape> preview(NewShape(GetShapeType(copy)));
            if (preview)
                preview->Assign(copy);
            // Stored before the preview is checked, so the new size is kept even when no preview
            // can be made.
            copy->FLaenge = L;
            copy->FDistToPivot = D;
            const double t = GetPixelFromMeter(set.FDickeToUse);
            DrawLengthDimension(ACanvas, DrawPointFromLogical(along(D)),
                DrawPointFromLogical(along(D + L)), L, false, std::trunc(1.25 * t),
                decimals(Accuracy));
            if (!preview)
                return;
            preview->FLaenge = L;
            preview->FDistToPivot = D;
            TBaseShape *fitted = preview.get();
            wall.PrepareObjectForWall(along(D), fitted, false);
            preview->FVisible = true;
            preview->Draw(ACanvas, false, false, false, false, false, true);
        });
    }
}

} // namespace plan
