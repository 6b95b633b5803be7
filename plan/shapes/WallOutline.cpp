// The outline of a wall set: its reference lines offset into faces, cut at the doors and
// windows, and closed into polygons for drawing, hit tests and snapping.
#include "plan/core/GeometricOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/Wall.h"

#include <cmath>

namespace plan {

namespace {

// Appends the point with half the thickness unless it repeats the piece's last point.
void addReference(TPolyPolygonWall &APiece, float AX, float AY, double AThickness)
{
    // An exact match is dropped because two equal points give a stretch without direction to
    // offset. Where one wall ends and the next begins, the shared corner therefore goes in once
    // and keeps the half thickness of the wall that came first.
    if (!APiece.AWrld.isEmpty() && APiece.AWrld.last().X == AX && APiece.AWrld.last().Y == AY)
        return;
    APiece.AWrld.append(TMySPoint { AX, AY });
    APiece.ADicke.append(AThickness / 2);
}

void addReference(TPolyPolygonWall &APiece, const TMyPoint &AP, double AThickness)
{
    addReference(APiece, AP.X, AP.Y, AThickness);
}

// Adds to both lists together, so that the same index means the same corner in pixels and in
// metres.
void addFinal(const TPlanShapeHost &ACad, TPolyPolygonWall &APiece, const TMySPoint &AP)
{
    APiece.AFinalPoly.append(MyPointToPoint(ACad.DrawPointFromLogical(AP)));
    APiece.AFinalWrldPoly.append(AP);
}

// The closed polygon: the first face forward, (for a ring: back to its start and across),
// the second face backward.
void buildFinal(const TPlanShapeHost &ACad, TPolyPolygonWall &APiece, bool AClosedRing)
{
    APiece.AFinalPoly.clear();
    APiece.AFinalWrldPoly.clear();
    for (const TMySPoint &p : std::as_const(APiece.AOuter))
        addFinal(ACad, APiece, p);
    // For a ring with faces A B C and a b c the polygon runs A B C, A a c, c b a: the step from A
    // to a crosses the wall, so both faces fit into one outline.
    if (AClosedRing && !APiece.AOuter.isEmpty() && !APiece.AInner.isEmpty()) {
        addFinal(ACad, APiece, APiece.AOuter.first());
        addFinal(ACad, APiece, APiece.AInner.first());
        addFinal(ACad, APiece, APiece.AInner.last());
    }
    for (qsizetype i = APiece.AInner.size() - 1; i >= 0; --i)
        addFinal(ACad, APiece, APiece.AInner[i]);
}

double pointDistance(const TMyPoint &a, const TMyPoint &b)
{
    return Distance(a.X, a.Y, b.X, b.Y);
}

} // namespace

void TWallSet::ReleasePolyPoly(TPolyPolygonArr &ApolyPoly)
{
    ApolyPoly.clear();
}

void TWallSet::RefreshHelpPoints()
{
    TPolyPolygonArr pieces;
    // The pieces themselves are thrown away. The call is made for its last argument, which refills
    // the set's three point lists from all enabled walls.
    GetDrawPolyPolygonREAL(pieces, -1, false, true, true);
}

void TWallSet::GetDrawPolyPolygonREAL(TPolyPolygonArr &ApolyPoly, int AWallIndex,
    bool AOnlySelectedWalls, bool ARealeaseAtFinish, bool ASetHelpPoints)
{
    // The cutting below walks from each wall's start to its end and carries the end of the last
    // opening along, so the openings have to come in order of distance.
    for (TWall *wall : std::as_const(Walls)) {
        if (wall->ShapesOnWall.size() > 1)
            wall->SortObjectsOnWall();
    }
    if (ASetHelpPoints) {
        HelpPoints.clear();
        FInnerPoints.clear();
        FOuterPoints.clear();
    }
    const int count = int(Walls.size());
    const bool single = AWallIndex != -1;
    int prev = AWallIndex > 0 ? AWallIndex - 1 : -1;
    // For the whole set (-1) this yields 0, not -1, which is why each later use of the neighbours
    // also asks for single.
    int next = AWallIndex < count - 1 ? AWallIndex + 1 : -1;
    const bool closed = IsClosed();
    // In a closed set of four walls, wall 0 gets wall 3 as its predecessor and wall 3 gets wall 0
    // as its successor. A lone wall is left out, as it would become its own neighbour.
    if (closed && count > 1) {
        if (AWallIndex == 0)
            prev = count - 1;
        if (AWallIndex == count - 1)
            next = 0;
    }
    // A single wall that is not in the set has no neighbours to join with.
    if (single && (AWallIndex < 0 || AWallIndex >= count))
        prev = next = -1;

    ApolyPoly.clear();
    ApolyPoly.append(TPolyPolygonWall());
    for (int i = 0; i < count; ++i) {
        const TWall &wall = *Walls[i];
        if (!wall.Enabled)
            continue;
        // A given index overrides the selection filter, but a disabled wall has already been
        // passed over.
        const bool use = single ? i == AWallIndex : (wall.Selected() || !AOnlySelectedWalls);
        if (!use)
            continue;
        // The neighbour's far point gives the offset a real corner to work out at this wall's
        // start. It is only a helper and is taken off the faces again after the offset.
        if (single && prev != -1 && !Walls[prev]->Points.isEmpty())
            addReference(ApolyPoly.last(), Walls[prev]->Points[0], Walls[prev]->FDicke);
        if (wall.ShapesOnWall.isEmpty() || wall.Points.size() < 2) {
            for (const TMyPoint &p : wall.Points)
                addReference(ApolyPoly.last(), p, wall.FDicke);
        } else {
            const TMyPoint p0 = wall.Points[0];
            const TMyPoint p1 = wall.Points[1];
            const double length = wall.Length();
            // cur is where the solid wall resumes. On a wall 10 long with openings at 2 (1 long)
            // and 6 (2 long), the stretches are 0 to 2, 3 to 6 and 8 to 10. The first continues
            // the piece the previous wall left open, and the last stays open for the next wall.
            TMyPoint cur = p0;
            for (const TBaseShape *object : wall.ShapesOnWall) {
                const TMyPoint s = PointAlongLine(p0, p1, float(object->FDistToPivot));
                // An opening that does not lie on the wall leaves no gap.
                if (!(pointDistance(p0, s) + object->FLaenge <= length))
                    continue;
                // The nearer point first; S first when both are equally far.
                if (pointDistance(p0, cur) < pointDistance(p0, s)) {
                    addReference(ApolyPoly.last(), cur, wall.FDicke);
                    addReference(ApolyPoly.last(), s, wall.FDicke);
                } else {
                    addReference(ApolyPoly.last(), s, wall.FDicke);
                    addReference(ApolyPoly.last(), cur, wall.FDicke);
                }
                ApolyPoly.append(TPolyPolygonWall());
                cur = PointAlongLine(s, p1, float(object->FLaenge));
            }
            addReference(ApolyPoly.last(), cur, wall.FDicke);
            addReference(ApolyPoly.last(), p1, wall.FDicke);
        }
        if (single && next != -1 && Walls[next]->Points.size() > 1)
            addReference(ApolyPoly.last(), Walls[next]->Points[1], Walls[next]->FDicke);
    }

    // Uncut, a closed set is one piece and becomes a ring. Once an opening cuts it, the pieces are
    // open strips, and the first and last still have to be joined at the closing corner.
    const bool closedRing = !AOnlySelectedWalls && ApolyPoly.size() == 1 && closed;
    const bool closedMulti = !AOnlySelectedWalls && ApolyPoly.size() > 1 && closed;
    for (qsizetype k = 0; k < ApolyPoly.size(); ++k) {
        TPolyPolygonWall &piece = ApolyPoly[k];
        CalcOffsetOutline(piece.AWrld, piece.ADicke, FWallInputMode, piece.AOuter, piece.AInner);
        if (single) {
            // With both neighbours, an uncut wall has four points per face, and removing the outer
            // two leaves its own. If openings cut it, the helpers sit only in the first and the
            // last piece.
            if (prev != -1 && k == 0) {
                if (!piece.AOuter.isEmpty())
                    piece.AOuter.removeFirst();
                if (!piece.AInner.isEmpty())
                    piece.AInner.removeFirst();
            }
            if (next != -1 && k == ApolyPoly.size() - 1) {
                if (!piece.AOuter.isEmpty())
                    piece.AOuter.removeLast();
                if (!piece.AInner.isEmpty())
                    piece.AInner.removeLast();
            }
        }
        buildFinal(*FOwner, piece, closedRing);
        // The faces have to be collected here, before the release at the end empties them.
        if (ASetHelpPoints) {
            HelpPoints += piece.AOuter;
            FOuterPoints += piece.AOuter;
            HelpPoints += piece.AInner;
            FInnerPoints += piece.AInner;
        }
    }

    if (closedMulti && !single) {
        // The last piece runs on across the closing corner into the first one.
        TPolyPolygonWall &first = ApolyPoly.first();
        TPolyPolygonWall &last = ApolyPoly.last();
        // Starts at 1 because the last piece already ends on the corner where the first begins.
        // ADicke holds halves and addReference halves again, hence the doubling: 0.12 goes in as
        // 0.24 and is stored as 0.12.
        for (qsizetype i = 1; i < first.AWrld.size(); ++i)
            addReference(last, first.AWrld[i].X, first.AWrld[i].Y, first.ADicke[i] * 2);
        last.AOuter.clear();
        last.AInner.clear();
        CalcOffsetOutline(last.AWrld, last.ADicke, FWallInputMode, last.AOuter, last.AInner);
        buildFinal(*FOwner, last, false);
        // The joined strip takes the first slot, so three pieces become two. Only the polygons are
        // carried over; the first piece's faces and reference points still describe its own
        // stretch.
        first.AFinalPoly = last.AFinalPoly;
        first.AFinalWrldPoly = last.AFinalWrldPoly;
        ApolyPoly.removeLast();
    }

    // Callers that ask for the release can rely on the two final polygons only.
    if (ARealeaseAtFinish) {
        for (TPolyPolygonWall &piece : ApolyPoly) {
            piece.AOuter.clear();
            piece.AInner.clear();
            piece.AWrld.clear();
            piece.ADicke.clear();
        }
    }
}

bool TWall::GetOuterWallExtension(
    TMySPoint &Outer1, TMySPoint &Outer2, TMySPoint &Inner1, TMySPoint &Inner2) const
{
    if (Points.size() != 2)
        return false;
    const TArrMySPoint line { TMySPoint { Points[0].X, Points[0].Y },
        TMySPoint { Points[1].X, Points[1].Y } };
    TArrMySPoint outer, inner;
    CalcOffsetOutline(line, { FDicke / 2, FDicke / 2 }, InputMode(), outer, inner);
    if (outer.size() != 2 || inner.size() != 2)
        return false;
    // The inner points are swapped so that the four results, taken in order, go round the wall's
    // rectangle instead of crossing it. When the method returns false, none of them has been
    // written.
    Outer1 = outer[0];
    Outer2 = outer[1];
    Inner1 = inner[1];
    Inner2 = inner[0];
    return true;
}

bool TWallSet::GetIntersectionPoints(int WallIndex, TArrWallIntersectFindPoints &AArrWallIntersects)
{
    AArrWallIntersects.clear();
    TPolyPolygonWall piece;
    bool first = true;
    for (int i = WallIndex - 1; i <= WallIndex + 1; ++i) {
        if (i < 0 || i >= Walls.size() || Walls[i]->Points.size() < 2)
            continue;
        const TWall &wall = *Walls[i];
        // The faces are taken at nine tenths of the half thickness: a wall 0.24 thick is offset by
        // 0.108, not 0.12.
        const double half = 0.9 * wall.FDicke / 2;
        // Only the first usable wall adds its start; the others add just their end, since their
        // start is the corner already there. Three walls give four points.
        if (first) {
            piece.AWrld.append(TMySPoint { wall.Points[0].X, wall.Points[0].Y });
            piece.ADicke.append(half);
            first = false;
        }
        piece.AWrld.append(TMySPoint { wall.Points[1].X, wall.Points[1].Y });
        piece.ADicke.append(half);
    }
    CalcOffsetOutline(piece.AWrld, piece.ADicke, FWallInputMode, piece.AOuter, piece.AInner);
    qsizetype a = 2, b = 3;
    if (WallIndex == 0) {
        a = 0;
        b = 1;
    } else if (WallIndex == Walls.size() - 1) {
        a = piece.AOuter.size() - 2;
        b = piece.AOuter.size() - 1;
    }
    // Neighbours with fewer than two points were skipped, so the line can be shorter than the
    // indices expect. The result list is then left empty.
    if (a < 0 || b >= piece.AOuter.size() || b >= piece.AInner.size())
        return false;
    AArrWallIntersects.append({ piece.AOuter[a], piece.AOuter[b] });
    AArrWallIntersects.append({ piece.AInner[a], piece.AInner[b] });
    return true;
}

bool TWallSet::GetNearestSnapPoint(const TWall *AWall, const TMyPoint &ARefPoint, TMyPoint &Ortho2,
    TMyPoint &Ortho3, TMyPoint &OutLot)
{
    // On failure the foot stays at (-1, -1), while Ortho2 and Ortho3 keep what the caller had in
    // them.
    OutLot.X = -1;
    OutLot.Y = -1;
    const int index = int(Walls.indexOf(AWall));
    TArrWallIntersectFindPoints faces;
    if (index < 0 || !GetIntersectionPoints(index, faces))
        return false;
    bool found = false;
    double best = 0;
    for (const TWallIntersectFindPoints &face : std::as_const(faces)) {
        double fx = 0, fy = 0;
        ProjectPointOnLine(
            face.P1.X, face.P1.Y, face.PE.X, face.PE.Y, ARefPoint.X, ARefPoint.Y, fx, fy);
        const double d = Distance(ARefPoint.X, ARefPoint.Y, fx, fy);
        // found is needed because best starts at 0, which no distance could undercut. At equal
        // distance the outer face wins, as it comes first in the list.
        if (!found || d < best) {
            Ortho2 = MyPoint(face.P1.X, face.P1.Y);
            Ortho3 = MyPoint(face.PE.X, face.PE.Y);
            OutLot.X = float(fx);
            OutLot.Y = float(fy);
            best = d;
            found = true;
        }
    }
    return found;
}

} // namespace plan
