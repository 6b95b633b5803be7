// The end of a drag and the parallel wall drag: what the working copies changed against their
// sources goes into the undo history as one step, and the sources take the copies' state.
#include "plan/document/ZokCad.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/RawVariant.h"
#include "plan/document/ZokDynamicGroup.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Wall.h"

namespace plan {

namespace {

// Start value for corners not yet determined. It is no test for success, because a real corner can
// lie there.
constexpr float noPoint = -1;

// The crossing of two lines; parallel lines leave the point (and its flag) as they were.
void intersect(const TMySPoint &a1, const TMySPoint &a2, const TMySPoint &b1, const TMySPoint &b2,
    TMySPoint &APoint, bool &AFound)
{
    double x = 0, y = 0;
    bool parallel = false;
    LineIntersection(a1.X, a1.Y, a2.X, a2.Y, b1.X, b1.Y, b2.X, b2.Y, x, y, parallel);
    if (parallel)
        return;
    APoint = TMySPoint { ToSingle(x), ToSingle(y) };
    AFound = true;
}

TMySPoint sp(const TMyPoint &p) { return TMySPoint { p.X, p.Y }; }

// Changes the position only; the bulge and the tag of the target point stay.
void setXY(TMyPoint &ATarget, const TMySPoint &AValue)
{
    ATarget.X = AValue.X;
    ATarget.Y = AValue.Y;
}

} // namespace

// Finds where the ends of a wall land when it is shifted parallel through APoint. For a wall from
// (0, 0) to (10, 0) and the point (4, 3) the new line is y = 3, and free ends land at (0, 3) and
// (10, 3). If the previous wall runs from (-5, 5) to (0, 0), its line is met at (-3, 3), which
// becomes the new start. The set itself is not changed.
bool TZokCad::GetParallelWallCorners(int AWallIndex, const TWallSet &AWallSet,
    const TMySPoint &APoint, int &APrev, int &ANext, TMySPoint &ANewStart, TMySPoint &ANewEnd) const
{
    const int n = int(AWallSet.Walls.size());
    APrev = ANext = -1;
    ANewStart = ANewEnd = TMySPoint { noPoint, noPoint };
    if (AWallIndex < 0 || AWallIndex >= n)
        return false;
    // In a closed chain the first and the last wall are neighbours. In an open one the missing
    // neighbour stays -1.
    const bool closed = AWallSet.IsClosed();
    if (AWallIndex > 0)
        APrev = AWallIndex - 1;
    else if (closed)
        APrev = n - 1;
    if (AWallIndex < n - 1)
        ANext = AWallIndex + 1;
    else if (closed)
        ANext = 0;
    // Reads the two end points of a wall, or returns false if it has fewer than two.
    const auto ends = [&](int i, TMySPoint &A, TMySPoint &B) {
        const TWall &wall = *AWallSet.Walls[i];
        if (wall.Points.size() < 2)
            return false;
        A = sp(wall.Points[0]);
        B = sp(wall.Points[1]);
        return true;
    };
    TMySPoint A, B;
    if (!ends(AWallIndex, A, B))
        return false;
    // The moved wall's line runs through the point parallel to the wall. It is spanned by
    // the wall's own direction, which stays defined when the point lies on the wall's line.
    const TMySPoint L1 = APoint;
    const TMySPoint L2 { ToSingle(double(APoint.X) + (double(B.X) - A.X)),
        ToSingle(double(APoint.Y) + (double(B.Y) - A.Y)) };
    // A corner counts once a line gave it: (-1, -1) is a place like any other.
    bool startFound = false, endFound = false;
    // First each end is moved square to the wall: the line through A and B turned by 90 degrees
    // about A is crossed with the new line, and likewise at B. This is the result for a free end.
    double rx = 0, ry = 0;
    RotateCoords(B.X, B.Y, A.X, A.Y, 90, rx, ry);
    intersect(L1, L2, A, TMySPoint { ToSingle(rx), ToSingle(ry) }, ANewStart, startFound);
    RotateCoords(A.X, A.Y, B.X, B.Y, 90, rx, ry);
    intersect(L1, L2, B, TMySPoint { ToSingle(rx), ToSingle(ry) }, ANewEnd, endFound);
    TMySPoint P, Q;
    // A neighbour's line then replaces that corner, so the neighbour only gets longer or shorter
    // and keeps its direction. If it is parallel to the wall there is no crossing, and the square
    // corner from above stays.
    if (APrev >= 0 && ends(APrev, P, Q))
        intersect(L1, L2, P, Q, ANewStart, startFound);
    if (ANext >= 0 && ends(ANext, P, Q))
        intersect(L1, L2, P, Q, ANewEnd, endFound);
    return startFound && endFound;
}

// Shifts the first selected wall of each wall set in AShapes and pulls the neighbours' corners
// along. Only the copies change; the sources follow in RecordDragUndo. The four output points
// describe the neighbouring walls, for the last set that was moved; a side without a neighbour
// stays at (-1, -1).
void TZokCad::MoveWallParallel(const TMySPoint &APoint, const TArrMyShapes &AShapes,
    TMySPoint &APrevStart, TMySPoint &APrevEnd, TMySPoint &ANextEnd, TMySPoint &ANextStart)
{
    APrevStart = APrevEnd = ANextEnd = ANextStart = TMySPoint { noPoint, noPoint };
    for (TBaseShape *shape : AShapes) {
        auto *copy = dynamic_cast<TWallSet *>(shape);
        if (!copy || !copy->HasSelectedWalls())
            continue;
        int i = 0;
        // The loop has no bound of its own and relies on the HasSelectedWalls check above.
        while (!copy->Walls[i]->Selected())
            ++i;
        // A copy has the GUID of its source, so the lookup in the document leads to the unchanged
        // set.
        auto *source = dynamic_cast<TWallSet *>(GetShapeByGUID(copy->FGUID));
        // Wall indexes worked out on the source are used on the copy below, so both must have the
        // same number of walls.
        if (!source || source->Walls.size() < 2 || i >= source->Walls.size()
            || copy->Walls.size() != source->Walls.size())
            continue;
        int prev = -1, next = -1;
        TMySPoint newStart, newEnd;
        if (!GetParallelWallCorners(i, *source, APoint, prev, next, newStart, newEnd))
            continue;
        // One step per wall set and drag, with the set as it was before the drag: every
        // mouse step starts from the unchanged source again.
        if (copy->FTemp != wallDragRecordedMark) {
            // The source is passed as the snapshot, since the copy may already have moved.
            FUndoRedoStack->Push(GetLangText(QString::fromUtf8("veränderungwand"), QString()),
                uaCHANGEPROPERTY, 0, 0, 0, 0, QString(), QString(), source, source->FGUID,
                nullptr, 0, TScaleInfoEntry());
            // Stops later mouse steps of this drag from recording again. RecordDragUndo takes the
            // mark off before the copy is written back.
            copy->FTemp = wallDragRecordedMark;
        }
        // In the chain the second point of a wall meets the first point of the next. So the
        // previous wall gets the new start at its second point, and its far end stays put.
        if (prev >= 0 && copy->Walls[prev]->Points.size() >= 2) {
            TArrMyPoint &p = copy->Walls[prev]->Points;
            setXY(p[1], newStart);
            APrevStart = sp(p[0]);
            APrevEnd = newStart;
        }
        TArrMyPoint &w = copy->Walls[i]->Points;
        if (w.size() >= 2) {
            setXY(w[0], newStart);
            setXY(w[1], newEnd);
        }
        // The mirror case: the next wall's first point takes the new end, and its second point
        // stays.
        if (next >= 0 && copy->Walls[next]->Points.size() >= 2) {
            TArrMyPoint &q = copy->Walls[next]->Points;
            setXY(q[0], newEnd);
            ANextEnd = sp(q[1]);
            ANextStart = newEnd;
        }
    }
}

// Gives each working copy the selection state of its source. Copies without a source are left
// alone.
void TZokCad::SyncOperationShapeSelection()
{
    const bool saved = FSelectionEventMutex;
    // Keeps selection events back during the copying. The former value is restored rather than
    // false, so a caller that had already set the flag keeps it set.
    FSelectionEventMutex = true;
    for (TBaseShape *copy : std::as_const(OperationShapes))
        if (copy->RefShape)
            copy->SetSelected(copy->RefShape->Selected());
    FSelectionEventMutex = saved;
}

// Ends a drag: for each working copy it records what changed, depending on the mode, and then
// writes the copy into its source. Most steps store the way back, source minus copy, but a move
// stores copy minus source.
void TZokCad::RecordDragUndo()
{
    const TOperationMode mode = OperationMode();
    {
        // Joins the steps of all copies into one. The block ends before the notifications below,
        // so handlers run with the group closed.
        const TUndoGroupScope group(*FUndoRedoStack);
        const auto push = [this](const char *AKey, TUndoAction AAction, double AParam1,
                              double AParam2, TBaseShape *ASnapshot, const QString &AGUID,
                              TBaseShape *AWeak, int AIndex, const TScaleInfoEntry &ACentre) {
            FUndoRedoStack->Push(GetLangText(QString::fromUtf8(AKey), QString()), AAction,
                AParam1, AParam2, 0, 0, QString(), QString(), ASnapshot, AGUID, AWeak, AIndex,
                ACentre);
        };
        for (TBaseShape *copy : std::as_const(OperationShapes)) {
            TBaseShape *source = copy->RefShape;
            switch (mode) {
            case omMoveShape: {
                if (!source)
                    break;
                const TMyPoint a = copy->GetTopLeft(), b = source->GetTopLeft();
                // A source at (10, 20) whose copy is at (15, 18) gives 5 and -2. Without a
                // difference no step is recorded.
                const double dx = double(a.X) - b.X, dy = double(a.Y) - b.Y;
                if (dx != 0 || dy != 0)
                    push("objektbewegen", uaMOVESHAPE, dx, dy, nullptr, source->FGUID, source, 0,
                        ScaleInfoEntry(0, 0, dx, dy));
                // Back to "not set", so that AddOperationShape takes the corners afresh for the
                // next move.
                moveInitPtTopLeft = MyPoint(-1, -1);
                moveInitPtBottomRight = MyPoint(-1, -1);
                // After a move the set is selected as a whole, no longer its single walls.
                if (auto *set = dynamic_cast<TWallSet *>(copy); set && (dx != 0 || dy != 0)) {
                    for (TWall *wall : std::as_const(set->Walls))
                        wall->SetSelected(false);
                    set->SetSelected(true);
                }
                break;
            }
            case omRotate: {
                if (!source)
                    break;
                double a = double(copy->FAngle) - source->FAngle;
                const auto *g = dynamic_cast<const TGroupedObject *>(copy);
                const auto *sg = dynamic_cast<const TGroupedObject *>(source);
                // For groups the turn is read from the first child, whose angle replaces the
                // difference of the groups' own angles.
                if (g && sg && !g->Childs().isEmpty() && !sg->Childs().isEmpty())
                    a = double(g->Childs().first()->FAngle) - sg->Childs().first()->FAngle;
                if (a != 0)
                    push("objektrotieren", uaROTATE, a, 0, nullptr, source->FGUID, nullptr, 0,
                        ScaleInfoEntry(copy->FScaleTemp.X, copy->FScaleTemp.Y, 0, 0));
                break;
            }
            case omScale: {
                if (!source)
                    break;
                const TMyPoint ctl = copy->GetTopLeft(), crb = copy->GetRightBottom();
                const TMyPoint stl = source->GetTopLeft(), srb = source->GetRightBottom();
                const double cw = double(crb.X) - ctl.X, ch = double(crb.Y) - ctl.Y;
                // The factor leads from the copy back to the source: a width dragged from 100 to
                // 200 gives 0.5. A copy without width or height gets the factor 1 in that
                // direction, which avoids a division by zero.
                const double fx = cw == 0 ? 1 : (double(srb.X) - stl.X) / cw;
                const double fy = ch == 0 ? 1 : (double(srb.Y) - stl.Y) / ch;
                if (fx != 1 || fy != 1)
                    push("objektskalieren", uaSCALE, fx, fy, nullptr, source->FGUID, source, 0,
                        ScaleInfoEntry(copy->FScaleTemp.X, copy->FScaleTemp.Y, copy->FScaleTempX,
                            copy->FScaleTempY));
                break;
            }
            // Position along the wall and length go into one step, so moving and resizing an
            // object on a wall share this branch.
            case omMoveObjectOnWall:
            case omScaleObjectOnWall:
                if (source)
                    push("wandobjektbewegen", uaMOVEWALLOBJECT,
                        source->FDistToPivot - copy->FDistToPivot, source->FLaenge - copy->FLaenge,
                        nullptr, source->FGUID, nullptr, 0, TScaleInfoEntry());
                break;
            case omMoveVertex:
                if (!source)
                    break;
                // One step per changed point, with its index. A point dragged from (3, 4) to (5,
                // 4) gives -2 and 0. Points beyond the shorter of the two lists are not compared.
                for (qsizetype j = 0; j < copy->Points.size() && j < source->Points.size(); ++j) {
                    const TMyPoint &c = copy->Points[j], &s = source->Points[j];
                    if (c.X == s.X && c.Y == s.Y)
                        continue;
                    const double p1 = double(s.X) - c.X, p2 = double(s.Y) - c.Y;
                    push("punktbewegen", uaMOVEVERTEX, p1, p2, nullptr, source->FGUID, nullptr,
                        int(j), ScaleInfoEntry(0, 0, p1, p2));
                }
                break;
            case omMoveBezierHelpVertex:
                // No difference is worked out here; the source goes along whole as the snapshot,
                // still in its state before the drag.
                if (source)
                    push("bewegehp", uaMOVEBEZIER, 0, 0, source, source->FGUID, nullptr, 0,
                        TScaleInfoEntry());
                break;
            case omMoveCenterPoint:
                if (source) {
                    const TMyPoint s = source->GetCenterPoint(), c = copy->GetCenterPoint();
                    push("bewegerotpt", uaMOVECENTERPOINT, double(s.X) - c.X, double(s.Y) - c.Y,
                        nullptr, source->FGUID, nullptr, 0, TScaleInfoEntry());
                }
                break;
            case omMoveWall:
                // Pushes nothing, because MoveWallParallel already recorded the step when the wall
                // first moved.
                if (auto *set = dynamic_cast<TWallSet *>(copy)) {
                    set->SetSelected(true);
                    // The mark of the drag's recorded step stays with the copy.
                    if (set->FTemp == wallDragRecordedMark && source)
                        set->FTemp = source->FTemp;
                }
                break;
            default:
                break;
            }
            // Has to come after the steps above: once the source equals the copy, no difference is
            // left to record.
            if (source)
                source->Assign(copy);
        }
        // Runs after the sources have their new state and while the undo group is still open.
        if (UseDynamicGroup)
            FDynamicGroup->UpdateFromSelection();
    }
    NotePlanChanged();
    if (OnAfterShapesModified)
        OnAfterShapesModified(this);
}

} // namespace plan
