/*
 * Keeps the document's shape list and prepares shapes for editing. New shapes pass through
 * AddShape, which puts them into the open group if there is one and otherwise at the end of the
 * list. Lookups go by GUID, because working copies share the GUID of their source; they differ in
 * how far they look inside groups, containers and wall sets. Edits work on copies that point back
 * to their source through RefShape. The rest serves selected points, arcs, keyboard input,
 * reference lines and hatch patterns.
 */
#include "plan/document/ZokCad.h"

#include "plan/core/GeometricOps.h"
#include "plan/core/NewGuid.h"
#include "plan/shapes/ContainerObject.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/Wall.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/DateTimeFormat.h"


#include <algorithm>
#include <cmath>
#include <memory>

namespace plan {

// Defined where the class is fully known, so that delete runs its destructor.
void TGroupedObjectDeleter::operator()(TGroupedObject *AGroup) const
{
    delete AGroup;
}

// Hands the shape to the open group or to the list and returns its index in Shapes. While a group
// is open the result is -1, which means "not in the list" and not a failure.
int TZokCad::AddShape(TBaseShape *AShape)
{
    SetDocumentModified(true);
    FTriggerVisibilityCheck = true;
    if (FTempGroupObject) {
        FTempGroupObject->AddShape(AShape);
        return -1;
    }
    Shapes.append(AShape);
    // Bulk operations such as DeleteSelectedShapes hold this event back and raise it once at their
    // end.
    if (!FShapesCountEventMutex && OnShapesCountChanged)
        OnShapesCountChanged(this);
    return int(Shapes.size()) - 1;
}

// From here until EndGroup, AddShape collects into the temporary group. Groups do not nest this
// way: one that is still open is dropped without reaching Shapes.
void TZokCad::BeginGroup(bool AModifyChilds)
{
    FTempGroupObject.reset();
    FTempGroupObject.reset(NewShapeObject<TGroupedObject>(this));
    FTempGroupObject->SetModifyChilds(AModifyChilds);
}

// Copies the temporary group into a new one and adds that to the document. Without a preceding
// BeginGroup nothing happens.
void TZokCad::EndGroup()
{
    if (!FTempGroupObject)
        return;
    std::unique_ptr<TGroupedObject> group(NewShapeObject<TGroupedObject>(this));
    group->Assign(FTempGroupObject.get());
    // Must be empty before AddShape runs, or the finished group would be added to the temporary
    // one instead of the list.
    FTempGroupObject.reset();
    AddShape(group.release());
    if (OnShapesCountChanged)
        OnShapesCountChanged(this);
}

// Builds a shape of the given type from the points and returns it, or null for an unknown type.
// The pointer is also returned when an open group took the shape, where the index version gives
// only -1.
TBaseShape *TZokCad::AddShape(TShapeObject AShapeType, const QList<TMyPoint> &APoints)
{
    std::unique_ptr<TBaseShape> shape(NewShape(AShapeType));
    if (!shape)
        return nullptr;
    shape->Points.clear();
    shape->Points.reserve(APoints.size());
    for (const TMyPoint &source : APoints) {
        // Only X, Y and the bulge are taken over from the source point.
        TMyPoint p = MyPoint(source.X, source.Y);
        p.bulge = source.bulge;
        shape->Points.append(p);
    }
    // Released before the call, since the group or the list holds the shape from then on.
    TBaseShape *added = shape.release();
    AddShape(added);
    return added;
}

QString TZokCad::GetNewGUID() const
{
    return NewGuidText();
}

int TZokCad::GetShapeID(const TBaseShape *AShape) const
{
    return AShape ? GetShapeID(AShape->FGUID, Shapes) : -1;
}

// Gives the first match, or -1. Only the entries of the array itself are compared, not the shapes
// inside them.
int TZokCad::GetShapeID(const QString &AGUID, const TArrMyShapes &AShapeArray)
{
    for (int i = 0; i < AShapeArray.size(); ++i) {
        if (AShapeArray[i]->FGUID == AGUID)
            return i;
    }
    return -1;
}

// Index of the top-level shape that is AShape or has it as a direct child of a group. Shapes in
// containers, in wall sets or deeper in groups give -1.
int TZokCad::GetShapeIDOfGroup(const TBaseShape *AShape) const
{
    if (!AShape)
        return -1;
    const int top = GetShapeID(AShape->FGUID, Shapes);
    if (top >= 0)
        return top;
    // Searched from the end, so of several groups with a matching child the last one counts.
    for (int i = int(Shapes.size()) - 1; i >= 0; --i) {
        const auto *group = dynamic_cast<const TGroupedObject *>(Shapes.at(i));
        if (group && GetShapeID(AShape->FGUID, group->Childs()) >= 0)
            return i;
    }
    return -1;
}

namespace {

// The wall of a wall set, or an object on one of its walls, with the GUID; the last one.
TBaseShape *findInWallSet(const TWallSet &AWalls, const QString &AGUID)
{
    TBaseShape *found = nullptr;
    for (TWall *wall : AWalls.Walls) {
        if (wall->FGUID == AGUID)
            found = wall;
        for (TBaseShape *onWall : wall->ShapesOnWall) {
            if (onWall->FGUID == AGUID)
                found = onWall;
        }
    }
    return found;
}

} // namespace

// The loop goes on after a hit inside a shape, because a top-level shape further on still takes
// precedence. Returns null when nothing matches.
TBaseShape *TZokCad::GetShapeByGUID(const QString &AGUID) const
{
    // A top-level shape wins at once; of the shapes inside, the last one found.
    TBaseShape *nested = nullptr;
    for (TBaseShape *shape : Shapes) {
        if (shape->FGUID == AGUID)
            return shape;
        if (const auto *group = dynamic_cast<const TGroupedObject *>(shape)) {
            for (TBaseShape *child : group->Childs()) {
                if (child->FGUID == AGUID)
                    nested = child;
            }
        } else if (const auto *container = dynamic_cast<const TContainerObject *>(shape)) {
            // A group inside is looked through: its children count, not the group.
            for (TBaseShape *child : container->Childs()) {
                if (const auto *inner = dynamic_cast<const TGroupedObject *>(child)) {
                    for (TBaseShape *member : inner->Childs()) {
                        if (member->FGUID == AGUID)
                            nested = member;
                    }
                } else if (child->FGUID == AGUID) {
                    nested = child;
                }
            }
        } else if (const auto *walls = dynamic_cast<const TWallSet *>(shape)) {
            if (TBaseShape *found = findInWallSet(*walls, AGUID))
                nested = found;
        }
    }
    return nested;
}

// Works like the search over the document, but looks only into wall sets: children of groups and
// containers in the array are not found.
TBaseShape *TZokCad::GetShapeByGUID(const QString &AGUID, const TArrMyShapes &AShapeArray)
{
    TBaseShape *nested = nullptr;
    for (TBaseShape *shape : AShapeArray) {
        if (shape->FGUID == AGUID)
            return shape;
        if (const auto *walls = dynamic_cast<const TWallSet *>(shape)) {
            if (TBaseShape *found = findInWallSet(*walls, AGUID))
                nested = found;
        }
    }
    return nested;
}

// A line and a group of three children give 2 + 3 = 5. Groups inside groups are not opened, and a
// wall set counts as one whatever its number of walls.
int TZokCad::CountAllShapes() const
{
    // The direct children of groups and containers count too.
    qsizetype count = Shapes.size();
    for (const TBaseShape *shape : Shapes) {
        if (const auto *group = dynamic_cast<const TGroupedObject *>(shape))
            count += group->Childs().size();
        else if (const auto *container = dynamic_cast<const TContainerObject *>(shape))
            count += container->Childs().size();
    }
    return int(count);
}

// Makes the working copy that a drag changes in place of the document's shape. RecordDragUndo
// later compares the two and writes the copy back.
void TZokCad::AddOperationShape(TBaseShape *AShape)
{
    if (!AShape)
        return;
    if (OperationMode() == omMoveShape) {
        // (-1, -1) means "not set yet", so the first shape of a move supplies the corner and later
        // ones leave it. RecordDragUndo puts the mark back.
        if (moveInitPtTopLeft.X == -1 && moveInitPtTopLeft.Y == -1)
            moveInitPtTopLeft = AShape->GetTopLeft();
        if (moveInitPtBottomRight.X == -1 && moveInitPtBottomRight.Y == -1)
            moveInitPtBottomRight = AShape->GetRightBottom();
    }
    // Assign gives the copy its source's GUID and name: none is drawn for it.
    std::unique_ptr<TBaseShape> copy = copyOfShape(AShape);
    if (!copy)
        return;
    copy->RefShape = AShape;
    const TMyPoint centre = AShape->GetCenterPoint();
    // The centre before the drag; RecordDragUndo stores it with rotation and scaling steps.
    copy->FScaleTemp = TMySPoint { centre.X, centre.Y };
    OperationShapes.append(copy.release());
}

// Adds a point to the selection list, or refreshes its coordinates if it is there already. An
// index outside the shape's points is ignored.
void TZokCad::AddSelectedPoint(TBaseShape *AShape, int AIndex)
{
    if (!AShape || AIndex < 0 || AIndex >= AShape->Points.size())
        return;
    const TMyPoint p = AShape->Points[AIndex];
    // An entry is identified by the shape's GUID and the point index kept in Tag, so selecting a
    // point again creates no second entry.
    const auto upsert = [this](const QString &AGUID, int AIndex, const TMyPoint &APoint) {
        bool matched = false;
        for (TSelectedPointsListItem &item : FSelectedPointsList) {
            if (item.FParentGUID == AGUID && item.APoint.Tag == AIndex) {
                item.APoint.X = APoint.X;
                item.APoint.Y = APoint.Y;
                matched = true;
            }
        }
        if (!matched) {
            TSelectedPointsListItem item;
            item.FParentGUID = AGUID;
            item.APoint.X = APoint.X;
            item.APoint.Y = APoint.Y;
            item.APoint.Tag = AIndex;
            FSelectedPointsList.append(item);
        }
    };
    upsert(AShape->FGUID, AIndex, p);
    // A shared corner of a wall chain is selected on every wall of the set where it lies, so
    // that the walls stay joined when the corner is dragged.
    const auto *wall = dynamic_cast<const TWall *>(AShape);
    const auto *set = wall ? dynamic_cast<const TWallSet *>(wall->FParent) : nullptr;
    if (!set)
        return;
    // Corners count as shared only when their coordinates are exactly equal. The wall itself is
    // visited too, which merely refreshes the entry made above.
    for (const TWall *other : set->Walls) {
        for (qsizetype j = 0; j < other->Points.size(); ++j) {
            if (other->Points[j].X == p.X && other->Points[j].Y == p.Y)
                upsert(other->FGUID, int(j), other->Points[j]);
        }
    }
}

// Compares bounding boxes, not outlines: two shapes can count as overlapping although their lines
// never meet. A missing shape, or a failure while a box is determined, gives false.
bool TZokCad::ShapesOverlap(const TBaseShape *AShape1, const TBaseShape *AShape2) const
{
    if (!AShape1 || !AShape2)
        return false;
    try {
        const TMyPoint tl1 = AShape1->GetTopLeft(), rb1 = AShape1->GetRightBottom();
        const TMyPoint tl2 = AShape2->GetTopLeft(), rb2 = AShape2->GetRightBottom();
        // Boxes that only touch do not overlap.
        return !(tl2.X >= rb1.X || tl2.Y >= rb1.Y || tl1.X >= rb2.X || tl1.Y >= rb2.Y);
    } catch (const std::exception &) {
        return false;
    }
}

// Replaces the shape's points by a polyline along the circle through its first point, its last
// point and APoint. The points in between are discarded.
void TZokCad::BendShapeToArc(const TMyPoint &APoint, TBaseShape *AShape)
{
    if (!AShape || AShape->Points.isEmpty())
        return;
    const TMyPoint p0 = AShape->Points.first();
    const TMyPoint pn = AShape->Points.last();
    const auto same = [](const TMyPoint &a, const TMyPoint &b) { return a.X == b.X && a.Y == b.Y; };
    TArrMyPoint points { p0 };
    // Three different points are needed for a circle. Otherwise only the two ends are collected,
    // and the size check at the end leaves the shape as it was.
    if (AShape->Points.size() > 1 && !same(APoint, p0) && !same(APoint, pn)) {
        const TMyPoint c = CircumCenter(p0, pn, APoint);
        // The two ways round the circle from the first point to the last. Each is cut into 20
        // steps; with angles of 90 and 270 the steps are 4.5 and -13.5.
        const double a1 = AngleBetweenLines(c, pn, c, p0);
        const double a2 = AngleBetweenLines(c, p0, c, pn);
        // Walks one way round in 20 steps and returns the smallest distance to APoint that it met.
        const auto nearest = [&](double step, double start) {
            double best = start;
            for (int k = 1; k <= 20; ++k) {
                double x = 0, y = 0;
                RotatePoint(p0.X, p0.Y, c.X, c.Y, k * step, x, y);
                best = std::min(best, Distance(x, y, APoint.X, APoint.Y));
            }
            return best;
        };
        const double d1 = nearest(a1 / 20, 1e8);
        const double d2 = nearest(-a2 / 20, 1e7);
        // The way that passes closer to APoint is the side the arc has to bulge to.
        const double step = d1 < d2 ? a1 / 20 : -a2 / 20;
        for (int k = 1; k <= 20; ++k) {
            double x = 0, y = 0;
            RotatePoint(p0.X, p0.Y, c.X, c.Y, k * step, x, y);
            points.append(MyPoint(float(x), float(y)));
        }
    }
    // The exact end point is appended after the 20 computed ones, so rounding cannot shift the
    // end. With the first point that makes 22.
    points.append(pn);
    if (points.size() > 2)
        AShape->Points = points;
}

// A mode that is not listed counts as no creation mode, so a new drawing mode has to be added
// here.
bool TZokCad::IsCreationMode(TOperationMode AMode)
{
    switch (AMode) {
    case omPolyLine:
    case omPolygon:
    case omCircle:
    case omEllipse:
    case omRectangle:
    case omPolyangle:
    case omArc:
    case omTubular:
    case omBezier:
    case omTextObject:
    case omGraphic:
    case omWall:
    case omWallMode1:
    case omRoom_Type1:
    case omStair:
    case omSimpleStair:
    case omLStair:
    case omUStair:
    case omSpiralStair:
    case omDoor:
    case omWindow:
    case omSplitWall:
    case omInsertPoint:
    case omCutWall:
    case omCreateOrthoWall:
    case omExtrudeEdge:
    case omRoundEdge:
    case omCreateRefLine:
    case omDimension:
    case omDimensionRoom:
    case omEscapeArea:
    case omEscapeAreaPoly:
    case omArrow:
    case omCircle2:
    case omCircle3:
    case omPatternGridPoly:
    case omPatternGrid:
    case omImportDXFInRect:
    case omChairs:
    case omTable:
    case omFence:
    case omDirectionArrow:
    case omEscapeRoute:
    case omEscapeRouteCircular:
    case omScaleRuler:
    case omCurvedPolygon:
    case omXRef:
    case omNoteObject:
    case omDimensionRoomRect:
    case omFireBrigadeAccessCurve:
        return true;
    default:
        return false;
    }
}

// In input mode 5 a pending clear lets the next text replace the old one, once. With "12"
// standing, typing 3 and then 4 gives "3" and "34".
void TZokCad::AddKeyboardInput(const QString &AText)
{
    if (KeyInpWallClear && CurKeyboardInputMode == 5) {
        CurrKeyInp.clear();
        KeyInpWallClear = false;
    }
    CurrKeyInp += AText;
}

// Removes the last character, even a blank one. Input that is empty or consists of blanks only is
// left alone.
void TZokCad::DeleteKeyboardInput()
{
    if (!CurrKeyInp.trimmed().isEmpty())
        CurrKeyInp.chop(1);
}

// The time stamp uses the German format whatever the system's settings are, so the lines of a
// protocol look alike everywhere.
void TZokCad::AddProtocolLine(QStringList *AList, const QString &AText)
{
    if (!AList)
        return;
    AList->append(
        platform::rtl::DateTimeToStr(platform::rtl::Now(), platform::rtl::TFormatSettings::German())
        + QLatin1Char(' ') + AText);
}

// The direction is stored as a number: 0 for vertical, 1 for horizontal.
void TZokCad::AddReferenceLine(double ACoord, bool AVertical)
{
    ReferenceLines.append(TReferenceLine { ACoord, std::uint8_t(AVertical ? 0 : 1), false });
}

// Keeps a copy placed at ASrcPt as the next object for a wall, so later changes to AShape do not
// affect it.
void TZokCad::SetObjectOnWallToInsert(const TBaseShape *AShape, const TMyPoint &ASrcPt)
{
    if (!AShape)
        return;
    std::unique_ptr<TBaseShape> copy(NewShape(GetShapeType(AShape)));
    copy->Assign(AShape);
    copy->FCenterPointMode = cpmManual;
    copy->SetCenterPoint(ASrcPt);
    // The old object goes only after the copy is complete, so AShape may be that very object.
    delete FNextWallObject;
    FNextWallObject = copy.release();
}

// Returns null for a type without a registered class. The caller owns the new shape until it hands
// it on.
TBaseShape *TZokCad::NewShape(int AShapeType)
{
    const TShapeClassEntry *entry = FindShapeClass(AShapeType);
    return entry ? entry->NewInstance(this) : nullptr;
}

// The pattern goes to the last entry of the library; while the library is empty the call does
// nothing.
void TZokCad::AddToCurLibSchraffur(double AScalefactor, double AWinkel, const TMyPoint &AInsP,
    double XOffset, double YOffset, bool RotateWithShape, const QList<double> &LinienSegs,
    const QString &AName)
{
    if (FSchraffLibrary.isEmpty())
        return;
    FSchraffLibrary.last().append(SchraffurFamily(
        AScalefactor, AWinkel, AInsP, XOffset, YOffset, RotateWithShape, LinienSegs, AName));
}

} // namespace plan
