// The control's wall lookups: the wall under the mouse and the point on it, the wall points
// under the mouse, and the crossings of the faces of different wall sets.
#include "plan/core/GeometricOps.h"
#include "plan/document/UndoRedoStack.h"
#include "plan/document/ZokCad.h"
#include "plan/shapes/Wall.h"

#include <algorithm>
#include <cmath>

namespace plan {

namespace {

// Smallest click tolerance in pixels, so that a wall drawn thinner than this can still be hit.
constexpr int minimumWallTolerance = 8;

// The ends of each segment lie strictly on either side of the other's line: segments that
// only touch (an end on the other segment) or overlap on one line do not cross.
bool properlyCross(const TMySPoint &a, const TMySPoint &b, const TMySPoint &c, const TMySPoint &d)
{
    // A sign of 0 means a point on the other line and makes its product 0, which fails the strict
    // test. For a (0,0), b (4,0), c (2,-1), d (2,1) both products are negative and the segments
    // cross; with c at (2,0) c1 is 0 and they do not.
    const int c1 = OrientationSign(a.X, a.Y, b.X, b.Y, c.X, c.Y);
    const int c2 = OrientationSign(a.X, a.Y, b.X, b.Y, d.X, d.Y);
    const int c3 = OrientationSign(c.X, c.Y, d.X, d.Y, a.X, a.Y);
    const int c4 = OrientationSign(c.X, c.Y, d.X, d.Y, b.X, b.Y);
    return c1 * c2 < 0 && c3 * c4 < 0;
}

// The face segments of one set against those of the other: every crossing's point.
void addCrossings(const TArrMySPoint &AFace, const TArrMySPoint &AOther, TArrMyPoint &AResult)
{
    // Neighbouring points form the segments; none joins the last point to the first. The signed
    // size lets an empty or one-point face give no round. AResult is only appended to, so several
    // calls can gather in one list.
    for (qsizetype i = 0; i + 1 < AFace.size(); ++i) {
        const TMySPoint &a = AFace[i];
        const TMySPoint &b = AFace[i + 1];
        for (qsizetype j = 0; j + 1 < AOther.size(); ++j) {
            const TMySPoint &c = AOther[j];
            const TMySPoint &d = AOther[j + 1];
            if (!properlyCross(a, b, c, d))
                continue;
            double x = 0, y = 0;
            bool parallel = false;
            LineIntersection(a.X, a.Y, b.X, b.Y, c.X, c.Y, d.X, d.Y, x, y, parallel);
            if (parallel)
                continue;
            TMyPoint p;
            p.X = float(x);
            p.Y = float(y);
            AResult.append(p);
        }
    }
}

} // namespace

// Tests the walls of each wall set in list order and projects APoint onto the line of the wall
// that was hit. AReferenceFoot lies on that line, AFootPoint on the centre line; both are equal
// when the wall was entered by its centre line. On a miss the two pointers are null and the foot
// points keep the caller's values, so check AWall before using them.
void TZokCad::GetWallAt(const TMyPoint &APoint, platform::canvas::TCanvas &ACanvas,
    TWallSet *&AWallSet, TWall *&AWall, TMyPoint &AFootPoint, TMyPoint &AReferenceFoot)
{
    AWallSet = nullptr;
    AWall = nullptr;
    for (TBaseShape *shape : std::as_const(Shapes)) {
        auto *set = dynamic_cast<TWallSet *>(shape);
        if (!set)
            continue;
        for (TWall *wall : std::as_const(set->Walls)) {
            if (wall->Points.size() < 2)
                continue;
            // The tolerance follows the drawn thickness: a wall 20 pixels thick gets 20, one of 3
            // pixels gets the minimum of 8.
            const int tolerance
                = std::max(minimumWallTolerance, PixelCoordinate(GetPixelFromMeter(wall->FDicke)));
            TBaseShape *dummy = nullptr;
            if (!wall->IsClicked(APoint, &ACanvas, dummy, tolerance))
                continue;
            AWallSet = set;
            AWall = wall;
            const TMyPoint &p0 = wall->Points[0];
            const TMyPoint &p1 = wall->Points[1];
            double fx = 0, fy = 0;
            ProjectPointOnLine(p0.X, p0.Y, p1.X, p1.Y, APoint.X, APoint.Y, fx, fy);
            AReferenceFoot.X = AFootPoint.X = float(fx);
            AReferenceFoot.Y = AFootPoint.Y = float(fy);
            if (set->FWallInputMode != TMakeParLinesInputMode::imCenterLine) {
                // The reference line is a face: the centre line lies half a thickness
                // towards the other face.
                const int side
                    = set->FWallInputMode == TMakeParLinesInputMode::imUpperLine ? 0 : -1;
                double ox1 = 0, oy1 = 0, ox2 = 0, oy2 = 0;
                // The offset line starts at the foot, so its first end is the foot moved across
                // the wall, by 0.15 for a thickness of 0.3. The second end is not needed.
                OffsetLine(fx, fy, p1.X, p1.Y, wall->FDicke / 2,
                    AdjustOffsetSide(side, fx, fy, p1.X, p1.Y), ox1, oy1, ox2, oy2);
                AFootPoint.X = float(ox1);
                AFootPoint.Y = float(oy1);
            }
            // Ends the search in this set only: within a set the first hit wins, but a hit in a
            // later set replaces it.
            break;
        }
    }
}

// Marks at most one point per wall, so walls that meet under the mouse each get theirs marked.
// Marks set earlier are not cleared here, and a null or other shape is ignored.
void TZokCad::SelectWallPointsAt(const TMyPoint &APoint, TBaseShape *AShape)
{
    auto *set = dynamic_cast<TWallSet *>(AShape);
    if (!set)
        return;
    for (TWall *wall : std::as_const(set->Walls)) {
        TBaseShape *dummy = nullptr;
        const int i = wall->IsClickedPoint(APoint, dummy);
        if (i != -1)
            wall->Points[i].Selected = true;
    }
}

// Rebuilds the list from nothing. Starting j at i visits each pair of sets once, and the FGUID
// test drops a set paired with itself. Both faces of one meet both faces of the other, so two
// straight walls that fully cross give four points.
void TZokCad::CalcWallIntersections()
{
    FWallIntersectionPoints.clear();
    auto takesPart = [](const TWallSet *set) {
        return set && set->FOuterPoints.size() >= 2 && set->FInnerPoints.size() >= 2;
    };
    for (qsizetype i = 0; i < Shapes.size(); ++i) {
        const auto *first = dynamic_cast<const TWallSet *>(Shapes[i]);
        if (!takesPart(first))
            continue;
        for (qsizetype j = i; j < Shapes.size(); ++j) {
            const auto *second = dynamic_cast<const TWallSet *>(Shapes[j]);
            if (!takesPart(second) || first->FGUID == second->FGUID)
                continue;
            for (const TArrMySPoint *face : { &first->FOuterPoints, &first->FInnerPoints }) {
                addCrossings(*face, second->FInnerPoints, FWallIntersectionPoints);
                addCrossings(*face, second->FOuterPoints, FWallIntersectionPoints);
            }
        }
    }
}

void TZokCad::PushCutWallStep(double AParam1, TBaseShape *AShape, const QString &AGUID)
{
    FUndoRedoStack->Push(
        GetLangText(QStringLiteral("teilwand"), QStringLiteral("Teilwand entfernen")), uaCUTWALL,
        AParam1, 0, 0, 0, QString(), QString(), AShape, AGUID, nullptr, 0, TScaleInfoEntry(),
        false);
}

void TZokCad::BeginUndoGroup()
{
    FUndoRedoStack->BeginUndoGroup();
}

void TZokCad::EndUndoGroup()
{
    FUndoRedoStack->EndUndoGroup();
}

void TZokCad::AddPlanShape(TBaseShape *AShape)
{
    AddShape(AShape);
}

void TZokCad::DeletePlanShape(const QString &AGUID)
{
    DeleteShape(AGUID);
}

void TZokCad::SetRecordingZoom(float AZoom)
{
    // A NaN zoom is dropped and the current zoom stays.
    if (!std::isnan(AZoom))
        storeZoom(AZoom);
}

} // namespace plan
