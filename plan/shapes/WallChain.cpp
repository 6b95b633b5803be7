// Editing a wall chain: splitting a wall, deleting walls (the chain breaking into sets), cutting
// a stretch out of it, the path between two points along it, inserting a wall, and joining
// other sets' walls to it. The walls are rebuilt as copies, so walls are found again by GUID.
#include "plan/core/GeometricOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/UndoBlockScope.h"
#include "plan/shapes/Wall.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace plan {

namespace {

using TWallCopies = std::vector<std::unique_ptr<TWall>>;

// The pushes of the scope's lifetime form one undo step, however it ends.
class TUndoGroup
{
public:
    explicit TUndoGroup(TPlanShapeHost &AHost)
        : FHost(AHost)
    {
        FHost.BeginUndoGroup();
    }
    ~TUndoGroup() { FHost.EndUndoGroup(); }
    // A copy would call EndUndoGroup a second time for a single BeginUndoGroup.
    TUndoGroup(const TUndoGroup &) = delete;
    TUndoGroup &operator=(const TUndoGroup &) = delete;

private:
    TPlanShapeHost &FHost;
};

std::unique_ptr<TWall> copyOf(TPlanShapeHost *AOwner, const TWall &AWall)
{
    // The copy stays in a unique_ptr until its released pointer goes to AddWall, so leaving a
    // method early frees the walls not yet handed over.
    auto wall = std::unique_ptr<TWall>(NewShapeObject<TWall>(AOwner));
    wall->Assign(&AWall);
    return wall;
}

// A double as a Single, held to the Single's range (a value that is not a number stays one).
float asSingle(double AValue)
{
    // Converting a double beyond the Single's range is undefined in C++, so the clamp has to come
    // before the cast. For NaN both comparisons inside std::clamp fail and the value passes
    // through.
    constexpr double largest = std::numeric_limits<float>::max();
    return float(std::clamp(AValue, -largest, largest));
}

bool sameXY(const TMyPoint &a, const TMyPoint &b)
{
    // The match is exact, with no tolerance. Walls that meet at a joint set by setXY hold the same
    // coordinates; ends that differ in the last bit count as a break in DeleteSelectedWalls.
    return a.X == b.X && a.Y == b.Y;
}

void setXY(TWall &AWall, qsizetype AIndex, const TMyPoint &APoint)
{
    // An index past the end is ignored, and the point's other fields, such as its selection, stay
    // as they are. A negative index is not caught, so callers passing size() - 1 first check that
    // there are points.
    if (AIndex < AWall.Points.size()) {
        AWall.Points[AIndex].X = APoint.X;
        AWall.Points[AIndex].Y = APoint.Y;
    }
}

// A wall of fewer than two points gets the missing ones, so that both ends can be set.
void ensureTwoPoints(TWall &AWall)
{
    while (AWall.Points.size() < 2)
        AWall.AddPoint(0, 0, 0, true, false, 0, 0);
}

// The point at the distance from the wall's start towards its end.
TMyPoint chainPoint(const TWall &AWall, double ADistance)
{
    // Without two points there is no direction to measure along, so the distance is ignored: the
    // single point is returned, or the origin for an empty wall.
    if (AWall.Points.size() < 2)
        return AWall.Points.isEmpty() ? MyPoint(0, 0) : AWall.Points.first();
    return PointAlongLine(AWall.Points[0], AWall.Points[1], asSingle(ADistance));
}

TMyPoint wallStart(const TWall &AWall)
{
    return AWall.Points.isEmpty() ? MyPoint(0, 0) : AWall.Points.first();
}

TMyPoint wallEnd(const TWall &AWall)
{
    return AWall.Points.isEmpty() ? MyPoint(0, 0) : AWall.Points.last();
}

// The GUIDs of the wall sets at the top level of the plan.
QStringList topLevelWallSets(const TPlanShapeHost &AHost)
{
    QStringList guids;
    for (const TBaseShape *shape : AHost.Shapes) {
        if (dynamic_cast<const TWallSet *>(shape))
            guids << shape->FGUID;
    }
    return guids;
}

TWallSet *topLevelWallSet(const TPlanShapeHost &AHost, const QString &AGUID)
{
    for (TBaseShape *shape : AHost.Shapes) {
        // The first shape with the GUID decides. If it is not a wall set the result is null, the
        // same as when no shape has the GUID.
        if (shape->FGUID == AGUID)
            return dynamic_cast<TWallSet *>(shape);
    }
    return nullptr;
}

double pathLength(const QList<TPoint> &APath)
{
    double length = 0;
    // An empty path or a single point gives 0. Equal neighbouring points, which GetShortestPath
    // writes where two walls meet, add nothing.
    for (qsizetype i = 1; i < APath.size(); ++i)
        length += PointDistance(PointToMyPoint(APath[i - 1]), PointToMyPoint(APath[i]));
    return length;
}

} // namespace

// Cuts the wall in two at the distance from its start and returns the index of the second piece,
// or -1 when the wall is not in this set or has no two points. The first piece keeps its object
// and GUID; the second gets a new GUID. AWall serves for its GUID alone.
int TWallSet::SplitWall(const TWall *AWall, double DistanceToPivot)
{
    const int i = AWall ? GetIndexOfWall(AWall->FGUID) : -1;
    if (i < 0 || Walls[i]->Points.size() < 2)
        return -1;
    auto added = copyOf(FOwner, *Walls[i]);
    added->FGUID = FOwner->GetNewGUID();
    AddWall(added.release(), false);
    // The appended copy merely makes room; moving contents up from the end frees the slot after i.
    // With walls A B C and i = 1, the list A B C x becomes A B B C, and slots 1 and 2 are then
    // trimmed to the two pieces.
    for (qsizetype j = Walls.size() - 1; j > i; --j)
        Walls[j]->Assign(Walls[j - 1]);

    TWall &first = *Walls[i];
    TWall &second = *Walls[i + 1];
    // The split point and the second piece's end are both read from the first wall's old end
    // point, so that end may be moved only at the bottom of the method.
    const TMyPoint split = chainPoint(first, DistanceToPivot);
    second.Points.resize(2);
    setXY(second, 0, split);
    setXY(second, 1, first.Points[1]);
    second.FGUID = FOwner->GetNewGUID();
    second.ClearShapesOnWall();
    {
        // The copies on the second piece record nothing; the deletes below record each object.
        TUndoBlockScope blocked(*FOwner);
        for (TBaseShape *object : std::as_const(first.ShapesOnWall)) {
            // An object exactly at the split distance stays on the first piece. With a split at 3,
            // an object at 5 goes to the second piece at 2, measured from the new start.
            if (object->FDistToPivot > DistanceToPivot) {
                const double distance = object->FDistToPivot;
                object->FDistToPivot = distance - DistanceToPivot;
                second.AddShapeOnWall(object);
                // The distance is lowered just while AddShapeOnWall reads it. Left at 2 in that
                // example, it would fail the test in the delete loop below, and the object would
                // stay on both pieces.
                object->FDistToPivot = distance;
            }
        }
    }
    // Runs from the end, because a deletion moves the later objects down by one.
    for (qsizetype k = first.ShapesOnWall.size() - 1; k >= 0; --k) {
        if (first.ShapesOnWall[k]->FDistToPivot > DistanceToPivot)
            first.DeleteShapeonWall(int(k));
    }
    setXY(first, 1, split);
    return i + 1;
}

void TWallSet::DeleteSelectedWalls()
{
    if (!HasSelectedWalls())
        return;
    TUndoGroup group(*FOwner);
    // The first argument tells the parts of the step apart: 0 is the set before the cut, 1 the
    // same set afterwards, 2 a set split off from it.
    FOwner->PushCutWallStep(0, this, FGUID);

    // The kept walls in runs of joined walls.
    std::vector<TWallCopies> runs;
    const TWall *previous = nullptr;
    for (const TWall *wall : std::as_const(Walls)) {
        if (wall->Selected())
            continue;
        // Here previous is the last kept wall, so a deleted wall leaves a gap between the two
        // points compared. Deleting B from A B C D gives the runs A and C D. The first kept wall
        // has no previous and opens the first run.
        const bool joined = previous && !wall->Points.isEmpty() && !previous->Points.isEmpty()
            && sameXY(wall->Points.first(), previous->Points.last());
        if (!joined)
            runs.emplace_back();
        runs.back().push_back(copyOf(FOwner, *wall));
        previous = wall;
    }
    // A closed chain broken in several places joins its last run to its first.
    if (IsClosed() && runs.size() >= 2
        && sameXY(wallStart(*runs.front().front()), wallEnd(*runs.back().back()))) {
        TWallCopies joined = std::move(runs.back());
        runs.pop_back();
        for (std::unique_ptr<TWall> &wall : runs.front())
            joined.push_back(std::move(wall));
        runs.front() = std::move(joined);
    }
    ClearWalls();
    // With no wall kept, the set stays in the plan empty and no step 1 is pushed. For a closed
    // chain SegmentAusschneiden removes such sets afterwards.
    if (runs.empty())
        return;
    for (std::unique_ptr<TWall> &wall : runs.front())
        AddWall(wall.release(), false);
    FOwner->PushCutWallStep(1, this, FGUID);
    for (std::size_t r = 1; r < runs.size(); ++r) {
        auto set = std::unique_ptr<TWallSet>(dynamic_cast<TWallSet *>(FOwner->NewShape(soWallset)));
        if (!set)
            continue;
        // Assign gives the new set this set's properties. The walls it may bring along are the
        // first run's and have to go before this run's walls are added.
        set->Assign(this);
        set->FGUID = FOwner->GetNewGUID();
        set->ClearWalls();
        for (std::unique_ptr<TWall> &wall : runs[r])
            set->AddWall(wall.release(), false);
        TWallSet *added = set.release();
        FOwner->AddPlanShape(added);
        FOwner->PushCutWallStep(2, added, added->FGUID);
    }
}

// Cuts out the stretch between a distance on one wall and a distance on another. Both walls are
// split there, then the walls between the splits are deleted. On a closed chain AClockWise picks
// the way round: true runs up the wall indices from the first cut, false runs down.
void TWallSet::SegmentAusschneiden(const QString &Wall1GUID, const QString &Wall2GUID,
    double Dist1, double Dist2, bool AClockWise)
{
    if (GetIndexOfWall(Wall1GUID) < 0 || GetIndexOfWall(Wall2GUID) < 0)
        return;
    // This set may leave the plan below (a closed set cut down to nothing): from then on only
    // the host and the GUID are used.
    TPlanShapeHost *const host = FOwner;
    const QString guid = FGUID;
    TUndoGroup group(*host);
    host->PushCutWallStep(0, this, guid);
    const QStringList before = topLevelWallSets(*host);
    {
        // The splits' and deletes' own entries would make the step unreadable: the cut is
        // one step of the set before, the set after and the set split off.
        TUndoBlockScope blocked(*host);
        QString guidA = Wall1GUID;
        QString guidB = Wall2GUID;
        double distA = Dist1;
        double distB = Dist2;
        if (Wall1GUID == Wall2GUID && Dist2 < Dist1)
            std::swap(distA, distB);
        // The later cut is made first. With cuts at 2 and 5 on one wall, splitting at 5 leaves the
        // front piece with its GUID and start, so 2 is still measured correctly. The pieces are
        // then 0 to 2, 2 to 5 and 5 to the end; ga names the middle one, gb the last.
        const int pieceB = SplitWall(Walls[GetIndexOfWall(guidB)], distB);
        const QString gb = pieceB >= 0 ? Walls[pieceB]->FGUID : guidB;
        const int pieceA = SplitWall(Walls[GetIndexOfWall(guidA)], distA);
        const QString ga = pieceA >= 0 ? Walls[pieceA]->FGUID : guidA;
        // The second split may have moved the first one's piece up by one, so both indices are
        // looked up again by GUID.
        const int iB = GetIndexOfWall(gb);
        const int iA = GetIndexOfWall(ga);
        if (iA < 0 || iB < 0)
            return;
        if (!IsClosed()) {
            const int lo = std::min(iA, iB);
            // Both GUIDs name pieces that begin at a cut, so the stretch runs from the lower one
            // up to the wall before the higher one.
            const int hi = std::max(iA, iB) - 1;
            // From the top down: deleting wall k leaves walls 0 to k - 1 in this set and moves the
            // rest to a new one, so the lower indices stay valid.
            for (int k = hi; k >= lo; --k) {
                if (k >= Walls.size())
                    continue;
                Deselect();
                Walls[k]->SetSelected(true);
                DeleteSelectedWalls();
            }
            Deselect();
        } else {
            Deselect();
            const int n = int(Walls.size());
            if (AClockWise) {
                // The walk wraps at the end of the list: with 6 walls, iA = 4 and iB = 1 it
                // selects 4, 5 and 0.
                const int last = (iB - 1 + n) % n;
                for (int k = iA, steps = 0; steps < n; k = (k + 1) % n, ++steps) {
                    Walls[k]->SetSelected(true);
                    if (k == last)
                        break;
                }
            } else if (iA + 1 == iB) {
                // Both cuts lie on one wall, and the piece between them goes whichever way round
                // was asked for.
                Walls[iA]->SetSelected(true);
            } else {
                // Downwards from the wall before the first cut to the piece that begins at the
                // second: with 6 walls, iA = 1 and iB = 4 it selects 0, 5 and 4.
                for (int k = (iA - 1 + n) % n, steps = 0; steps < n; k = (k - 1 + n) % n, ++steps) {
                    Walls[k]->SetSelected(true);
                    if (k == iB)
                        break;
                }
            }
            QStringList path;
            for (int k = n - 1; k >= 0; --k) {
                if (Walls[k]->Selected())
                    path << Walls[k]->FGUID;
            }
            for (const QString &wall : std::as_const(path)) {
                Deselect();
                // A deletion rebuilds the walls and may start the chain at another wall, so the
                // index is taken afresh each time. A wall no longer in this set is passed over.
                const int k = GetIndexOfWall(wall);
                if (k < 0)
                    continue;
                Walls[k]->SetSelected(true);
                DeleteSelectedWalls();
            }
            Deselect();
            // Sets left without walls go; this one may be among them.
            for (qsizetype s = host->Shapes.size() - 1; s >= 0; --s) {
                const auto *set = dynamic_cast<const TWallSet *>(host->Shapes[s]);
                if (set && set->Walls.isEmpty())
                    host->DeletePlanShape(set->FGUID);
            }
        }
    }
    // Pushed after the block on recording has ended, and through the GUID, since this set may be
    // gone; then there is no step 1.
    if (TWallSet *self = topLevelWallSet(*host, guid))
        host->PushCutWallStep(1, self, guid);
    for (TBaseShape *shape : host->Shapes) {
        if (dynamic_cast<TWallSet *>(shape) && !before.contains(shape->FGUID)) {
            host->PushCutWallStep(2, shape, shape->FGUID);
            break;
        }
    }
}

// Gives the path between two points on the chain in pixels, for drawing. An open chain has one
// way, listed from the lower wall to the higher even if Wall1 is the higher. A closed chain is
// walked both ways and the shorter path is kept. An index out of range leaves the path empty.
void TWallSet::GetShortestPath(
    int Wall1, int Wall2, double Dist1, double Dist2, QList<TPoint> &ResDrawPt, bool &AClockWise)
{
    AClockWise = false;
    ResDrawPt.clear();
    const int n = int(Walls.size());
    if (Wall1 < 0 || Wall2 < 0 || Wall1 >= n || Wall2 >= n)
        return;
    const auto pixel = [this](const TMyPoint &p) {
        return MyPointToPoint(FOwner->DrawPointFromLogical(p));
    };
    const auto at = [this](int k, double d) { return chainPoint(*Walls[k], d); };
    if (!IsClosed()) {
        int lo = Wall1;
        int hi = Wall2;
        double dlo = Dist1;
        double dhi = Dist2;
        if (Wall2 < Wall1 || (Wall1 == Wall2 && Dist2 < Dist1)) {
            std::swap(lo, hi);
            std::swap(dlo, dhi);
        }
        // From wall 1 to wall 3 this gives the point on 1, the start and end of 2, the start of 3
        // and the point on 3.
        for (int k = lo; k <= hi; ++k) {
            if (k == lo)
                ResDrawPt << pixel(at(k, dlo));
            if (k == hi) {
                if (hi != lo)
                    ResDrawPt << pixel(wallStart(*Walls[k]));
                ResDrawPt << pixel(at(k, dhi));
            }
            if (k > lo && k < hi)
                ResDrawPt << pixel(wallStart(*Walls[k])) << pixel(wallEnd(*Walls[k]));
        }
        return;
    }
    // Both ways round; each walk ends within two rounds.
    QList<TPoint> backward;
    {
        bool wrapped = false;
        for (int k = Wall1, steps = 0; steps <= 2 * n + 1; ++steps) {
            if (k == Wall1 && !wrapped)
                backward << pixel(at(k, Dist1));
            if (k == Wall2 && Wall2 != Wall1) {
                backward << pixel(wallEnd(*Walls[k])) << pixel(at(k, Dist2));
                break;
            }
            // With both points on one wall, this way ends at once if Dist2 is not beyond Dist1.
            // Otherwise it goes the whole way round: on wall 2 of 4, from 1 to 3, it passes walls
            // 1, 0 and 3 and stops when it is back on wall 2 with wrapped set.
            if (k == Wall2 && Wall2 == Wall1 && (Dist2 <= Dist1 || wrapped)) {
                backward << pixel(at(k, Dist2));
                break;
            }
            if (k != Wall1 && k != Wall2)
                backward << pixel(wallEnd(*Walls[k])) << pixel(wallStart(*Walls[k]));
            if (--k < 0) {
                k = n - 1;
                wrapped = true;
            }
        }
    }
    QList<TPoint> forward;
    {
        bool wrapped = false;
        for (int k = Wall1, steps = 0; steps <= 2 * n + 1; ++steps) {
            if (k == Wall1 && !wrapped)
                forward << pixel(at(k, Dist1));
            if (k == Wall2 && Wall2 != Wall1) {
                forward << pixel(wallStart(*Walls[k])) << pixel(at(k, Dist2));
                break;
            }
            if (k == Wall2 && Wall2 == Wall1 && (Dist2 >= Dist1 || wrapped)) {
                forward << pixel(at(k, Dist2));
                break;
            }
            if (k != Wall1 && k != Wall2)
                forward << pixel(wallStart(*Walls[k])) << pixel(wallEnd(*Walls[k]));
            if (++k >= n) {
                k = 0;
                wrapped = true;
            }
        }
    }
    // The lengths compared are pixel lengths; a tie goes to the backward path, with AClockWise
    // false.
    if (pathLength(backward) <= pathLength(forward)) {
        ResDrawPt = backward;
    } else {
        AClockWise = true;
        ResDrawPt = forward;
    }
}

// Puts a new wall from p1 to p2 in front of the wall Wall2GUID, pulls the neighbours' ends to it
// and returns its GUID. An unknown GUID returns an empty string and changes nothing.
QString TWallSet::SegmentEinfuegen(
    const QString &, const QString &Wall2GUID, const TMyPoint &p1, const TMyPoint &p2)
{
    if (GetIndexOfWall(Wall2GUID) < 0)
        return {};
    AddWall(NewShapeObject<TWall>(FOwner), false);
    int f = 0;
    // Contents move up by one until the wall sought is reached. Inserting before C in A B C gives
    // A B C C with f = 2: slot 2 becomes the new wall and slot 3 is C. The first wall is not
    // tested; the loop then runs out and f stays 0.
    for (qsizetype j = Walls.size() - 1; j > 0; --j) {
        if (Walls[j]->FGUID == Wall2GUID) {
            f = int(j);
            break;
        }
        Walls[j]->Assign(Walls[j - 1]);
    }
    TWall &inserted = *Walls[f];
    inserted.ClearShapesOnWall();
    ensureTwoPoints(inserted);
    setXY(inserted, 0, p1);
    inserted.FGUID = FOwner->GetNewGUID();
    setXY(inserted, 1, p2);
    TWall &next = *Walls[f + 1];
    ensureTwoPoints(next);
    setXY(next, 0, p2);
    if (f > 0) {
        TWall &before = *Walls[f - 1];
        ensureTwoPoints(before);
        setXY(before, 1, p1);
        next.FGUID = Wall2GUID;
    } else {
        // In front of the first wall: a closed chain's last wall now ends at the new wall.
        TWall &last = *Walls.last();
        ensureTwoPoints(last);
        setXY(last, 1, p1);
    }
    return inserted.FGUID;
}

// Joins copies of another set's walls to this chain; the source is not changed. Behind the chain
// they keep their order. In front they are reversed, so that the source's first wall meets this
// chain's start.
void TWallSet::AddWallSet(bool ABefore, const TWallSet *ASrcWallSet, bool)
{
    if (!ASrcWallSet || ASrcWallSet == this)
        return;
    if (!ABefore) {
        const bool hasEnd = !Walls.isEmpty() && !Walls.last()->Points.isEmpty();
        // Taken before the loop, as Walls.last() changes with the first wall added.
        const TMyPoint end = hasEnd ? Walls.last()->Points.last() : MyPoint(0, 0);
        for (qsizetype i = 0; i < ASrcWallSet->Walls.size(); ++i) {
            std::unique_ptr<TWall> wall = copyOf(FOwner, *ASrcWallSet->Walls[i]);
            if (i == 0 && hasEnd && !wall->Points.isEmpty())
                setXY(*wall, 0, end);
            if (FOwner->DefaultWallOptions.UseOptions)
                wall->FDicke = FOwner->DefaultWallOptions.Width;
            AddWall(wall.release(), false);
        }
        return;
    }
    TWallCopies list;
    // Source walls 1 2 become 2 1, each with its ends swapped. The last in the list is thus the
    // source's first wall, and its old start is the end moved onto this chain's start.
    for (qsizetype i = ASrcWallSet->Walls.size() - 1; i >= 0; --i) {
        std::unique_ptr<TWall> wall = copyOf(FOwner, *ASrcWallSet->Walls[i]);
        if (wall->Points.size() >= 2) {
            const TMyPoint a = wall->Points.first();
            setXY(*wall, 0, wall->Points.last());
            setXY(*wall, wall->Points.size() - 1, a);
        }
        list.push_back(std::move(wall));
    }
    if (!list.empty() && !Walls.isEmpty() && !Walls.first()->Points.isEmpty()) {
        TWall &joint = *list.back();
        if (!joint.Points.isEmpty())
            setXY(joint, joint.Points.size() - 1, Walls.first()->Points.first());
    }
    const std::size_t own = list.size();
    // This set's own walls are copied behind the source's before ClearWalls empties the set.
    for (const TWall *wall : std::as_const(Walls))
        list.push_back(copyOf(FOwner, *wall));
    if (own > 0 && own < list.size() && !list[own]->Points.isEmpty()
        && !list[own - 1]->Points.isEmpty())
        setXY(*list[own], 0, list[own - 1]->Points.last());
    ClearWalls();
    for (std::unique_ptr<TWall> &wall : list)
        AddWall(wall.release(), false);
}

// Unlike AddWallSet, this moves no end points to close a gap at the joint, and the caller picks
// the direction. The source set is not changed.
bool TWallSet::MergeWallSet(bool ABefore, const TWallSet *ASrcWallSet, bool AReverse)
{
    if (!ASrcWallSet || ASrcWallSet == this)
        return true;
    // The source walls run reversed when both flags agree.
    const bool reversed = ABefore == AReverse;
    TWallCopies list;
    const qsizetype n = ASrcWallSet->Walls.size();
    for (qsizetype i = 0; i < n; ++i) {
        std::unique_ptr<TWall> wall = copyOf(FOwner, *ASrcWallSet->Walls[reversed ? n - 1 - i : i]);
        if (reversed)
            wall->Flip();
        list.push_back(std::move(wall));
    }
    if (ABefore) {
        for (const TWall *wall : std::as_const(Walls))
            list.push_back(copyOf(FOwner, *wall));
        ClearWalls();
    }
    for (std::unique_ptr<TWall> &wall : list)
        AddWall(wall.release(), false);
    return true;
}

} // namespace plan
