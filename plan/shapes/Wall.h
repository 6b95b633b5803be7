#pragma once

#include "plan/core/Outline.h"
#include "plan/shapes/BaseShape.h"

#include <QList>
#include <QPoint>
#include <QRect>

#include <memory>

namespace plan {

class TWallSet;

// One straight wall of a wall set (shape type code 13): a reference line of two points with a
// thickness, holding the doors and windows placed on it (owned, sorted by their distance from
// the wall's start). Walls are drawn, stored and selected through their set.
class TWall : public TBaseShape
{
public:
    explicit TWall(TPlanShapeHost *AOwner);
    ~TWall() override;

    // The doors and windows: each placed by FDistToPivot (from Points[0]) and FLaenge.
    void ClearShapesOnWall();
    // Inserts a factory copy of the object after every object at its distance or nearer,
    // marks it snapped and the plan modified, and records the step.
    void AddShapeOnWall(const TBaseShape *AShape);
    // Records the step (with a copy of the object) and frees the object at the index.
    void DeleteShapeonWall(int aID);
    // Records the step and moves the object at the index along the wall and widens it; the
    // list is not sorted again. Nothing for an index outside the list.
    void MoveShapeOnWall(int aID, double ANewDistToPivotDiff, double ANewLaengeDiff);
    // Every selected object through DeleteShapeonWall, from the highest index down.
    void DeleteSelected();
    int SelectedShapesOnWallCount() const;
    // Moves the selected objects along the wall, held between 0 and the wall's length less
    // their own; no step is recorded.
    void MoveSelectedObjectsByArrowKeys(double AOffset);
    // Fits Obj to this wall at the insertion point: scaled to its length (mirrored unless
    // FTemp is 1), turned to the wall's direction and moved there, without a step and
    // without marking the plan modified; a door or window takes the wall's thickness. With
    // CreateFromFNextWallObject it is first assigned from the control's object to insert
    // (nothing when there is none).
    void PrepareObjectForWall(
        const TMyPoint &InsertPt, TBaseShape *&Obj, bool CreateFromFNextWallObject);
    // Where the object lands on the wall (on the centre line for a wall drawn by a face);
    // false when it sticks out beyond the wall's end.
    bool ObjectInsertPoint(const TBaseShape &AObject, TMyPoint &AInsertPt) const;
    // Orders the objects by their distance from the wall's start (equal ones keep their order).
    void SortObjectsOnWall();
    // The wall and every object on it become unselected.
    void Deselect();
    // Reverses the wall; the objects keep their places, doors invert their mirror flag.
    void Flip();
    double Length() const;
    // The face quadrilateral (Outer1, Outer2, Inner1, Inner2 go around the wall), offset in
    // the input mode of the wall's set; False unless the wall has exactly two points.
    bool GetOuterWallExtension(
        TMySPoint &Outer1, TMySPoint &Outer2, TMySPoint &Inner1, TMySPoint &Inner2) const;
    TMakeParLinesInputMode InputMode() const;

    void Scale(const TMyPoint &CP, double scaleFX, double scaleFY, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Assign(const TBaseShape *AShape) override;
    void DeselectAllPoints() override;
    // The first moveable point less than 8 pixels (rounded) from the click; never a child.
    int IsClickedPoint(const TMyPoint &LogicalClickPos, TBaseShape *&AChildShape) override;
    void Create() override;
    // Plan file: the common items, 20000, 20003 (objects), 20004 (thickness), 20001, per
    // object 4000 and its record, 20002. Device: the common blocks, 10006 (object count,
    // thickness), the objects' blocks, 1001.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    double FDicke = 0.2;
    TBaseShape *FParent = nullptr; // the set holding the wall, not owned
    QList<TBaseShape *> ShapesOnWall;
    bool Enabled = true;
};

// One piece of a wall set's outline: the faces of a run of walls between openings, and the
// closed polygon around it in view pixels and in metres.
struct TPolyPolygonWall
{
    TArrMySPoint AOuter;
    TArrMySPoint AInner;
    TArrMySPoint AWrld;
    TArrDouble ADicke; // half the thickness per point of AWrld
    QList<QPoint> AFinalPoly;
    TArrMySPoint AFinalWrldPoly;
};
using TPolyPolygonArr = QList<TPolyPolygonWall>;

// The start and end of one face segment.
struct TWallIntersectFindPoints
{
    TMySPoint P1;
    TMySPoint PE;
};
using TArrWallIntersectFindPoints = QList<TWallIntersectFindPoints>;

// A chain of walls (shape type code 12): wall i + 1 starts where wall i ends. The set is the
// plan object that is selected, moved, drawn and stored; it owns its walls.
class TWallSet : public TBaseShape
{
public:
    explicit TWallSet(TPlanShapeHost *AOwner);
    ~TWallSet() override;

    // Takes the wall; it keeps its own thickness.
    void AddWall(TWall *AWall, bool AUseDickeFromWall);
    void ClearWalls();
    int GetIndexOfWall(const QString &AGUID) const;
    bool HasSelectedWalls() const;
    // Deselects the set and every wall without firing selection events.
    void Deselect();
    // The wall whose face quadrilateral holds the click, or null.
    bool IsClickedWall(const TMyPoint &LogicalClickPos, TWall *&AWall);
    // Selects only the wall under the click and shows its length in the keyboard input.
    bool SelectWallByClick(const TMyPoint &mp, platform::canvas::TCanvas *ACanvas);
    void ScaleValues(double ascaleFX);
    // Every wall point := the source set's point + (XDiff, YDiff); nothing on a wall count
    // mismatch.
    void MoveWalls(double XDiff, double YDiff, const TWallSet *ASrcShape);
    void AquireChildPoints(TArrMyPoint &AOutPoints) const;

    // ---- Drawing the chain with the mouse (WallInput.cpp) ----
    // Completes a last wall of one point, else appends a wall from the chain's end (the first
    // wall starts with the point alone).
    void AddNewPoint(const TMyPoint &nPoint);
    // False for the start point of the last wall.
    bool CanAddNewPoint(const TMyPoint &nPoint) const;
    // Moves the chain's end to the point; within about 2.8 pixels or a third of the previous
    // wall's thickness of the previous corner the last wall collapses onto that corner.
    void UpdateLastPoint(const TMyPoint &nPoint);
    // The last wall freed when it has zero length; the only wall is always kept.
    void RemoveLastWallIfDouble();
    void RemoveLastWall();
    // Frees the last wall (never the only one) and moves the control's last clicked point to
    // the start of the new last wall.
    void RemoveLastPoint() override;
    // Rebuilds the walls beside the line in HelpPoints, as thick as the point lies from the
    // line's last segment, on the point's side.
    void ApplyThicknessFromPoint(const TMyPoint &APoint);
    // In the enhanced creation mode: the point turned to a 45-degree step from the previous
    // wall at the mouse's distance, then pulled to a snap point within 0.2 m.
    TMyPoint GetRadSnap(platform::canvas::TCanvas &ACanvas, const TMyPoint &ASnapPt);
    // The control's snap rays: the lines of this set's walls and of the attached and the
    // perpendicular start sets, drawn in the current pen.
    void CreateSnapRays(platform::canvas::TCanvas &ACanvas);
    // The control's snap points: where the last wall's line crosses the snap rays, drawn as
    // black handle boxes.
    void BuildWallSnapPoints(platform::canvas::TCanvas &ACanvas);

    // ---- Editing the chain (WallChain.cpp) ----
    // Cuts the wall in two at the distance from its start: the second piece (a new GUID)
    // takes the objects that start beyond the distance, each of which is deleted from the
    // first piece with its own step. The second piece's index, or -1 for a wall not in the
    // set (or one without both ends).
    int SplitWall(const TWall *AWall, double DistanceToPivot);
    // Removes the selected walls in one undo step; where the chain breaks, the walls after
    // each gap become a wall set of their own, added to the plan. A closed chain is opened at
    // the gap. Every wall selected leaves the set without walls.
    void DeleteSelectedWalls();
    // Cuts the chain out between the two positions (wall and distance from its start), as
    // one undo step of the set before, the set after and the set split off; for a closed set
    // in the direction given, and sets left without walls (this one too) leave the plan.
    void SegmentAusschneiden(const QString &Wall1GUID, const QString &Wall2GUID, double Dist1,
        double Dist2, bool AClockWise);
    // The view pixels along the chain between the positions; for a closed set the shorter
    // way round (AClockWise for the forward way).
    void GetShortestPath(int Wall1, int Wall2, double Dist1, double Dist2,
        QList<TPoint> &ResDrawPt, bool &AClockWise);
    // Inserts the wall p1 -> p2 in front of the wall with the GUID; the neighbours' ends
    // follow. The new wall's GUID, empty when the set has no such wall.
    QString SegmentEinfuegen(const QString &Wall1GUID, const QString &Wall2GUID,
        const TMyPoint &p1, const TMyPoint &p2);
    // Copies of the source's walls joined at this set's end (its first start moved onto the
    // end) or, reversed, in front of its start.
    void AddWallSet(bool ABefore, const TWallSet *ASrcWallSet, bool AReverse);
    // Copies of the source's walls appended or put in front; the source runs reversed (each
    // wall flipped) when ABefore and AReverse agree. Always true.
    bool MergeWallSet(bool ABefore, const TWallSet *ASrcWallSet, bool AReverse);

    // ---- Doors and windows (WallObjects.cpp) ----
    // Draws a copy of every object fitted to its wall (objects beyond their wall's end are
    // skipped): blue when the object is selected, else in the set's colour and line width.
    void DrawObjectsOnWall(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
        bool ADrawCenterPoint, bool AQuickDraw, bool APrint);
    // Appends the export items of the fitted doors and windows to the control's list.
    void ExportObjectsOnWall();
    // The indices of the wall and of the object under the plan point, both -1 when none.
    void GetShapeOnWallByKoord(const TMyPoint &mp, int &AWall, int &aShapeOnWall);
    bool HasShapesOnWalls() const;
    int SelectedShapesOnWallCount() const;
    void DeleteSelectedChildsOnWall();

    // ---- Outline (WallOutline.cpp) ----
    // The outline pieces of the whole set (AWallIndex -1) or of one wall with its corner
    // joins; ASetHelpPoints stores the faces in HelpPoints, FOuterPoints and FInnerPoints.
    void GetDrawPolyPolygonREAL(TPolyPolygonArr &ApolyPoly, int AWallIndex, bool AOnlySelectedWalls,
        bool ARealeaseAtFinish, bool ASetHelpPoints);
    static void ReleasePolyPoly(TPolyPolygonArr &ApolyPoly);
    void RefreshHelpPoints();
    // The two faces of one wall, drawn in by a tenth of its thickness and joined with its
    // neighbours.
    bool GetIntersectionPoints(int WallIndex, TArrWallIntersectFindPoints &AArrWallIntersects);
    // The face of the wall nearest to the point and the foot point on it.
    bool GetNearestSnapPoint(const TWall *AWall, const TMyPoint &ARefPoint, TMyPoint &Ortho2,
        TMyPoint &Ortho3, TMyPoint &OutLot);

    // ---- Drawing and export (WallDraw.cpp) ----
    // The outline filled with winding, doors and windows, the joins with the sets below,
    // walls with their own fill, selected walls with their direction marks, point marks and
    // the wall starts; a failure goes to the error dump with the step it happened in.
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    // The preview while the set is drawn: the outline, the drawn line highlighted and the
    // faces' lengths.
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    // Paints, in the set's fill colour, where its outline overlaps the sets below it in the
    // drawing order (or the other sets of its group), so that they look joined.
    void DrawIntersections(platform::canvas::TCanvas &ACanvas);
    void DrawColoredWalls(platform::canvas::TCanvas &ACanvas);
    void DrawDirectionArrows(platform::canvas::TCanvas &ACanvas);
    // The outline pieces as filled multi-polygons with their edges, then the doors and
    // windows.
    void CreateExportItems() override;
    void Dump_Error(QStringList *ALines) const override;

    void DissolveLayer() override;
    void Scale(const TMyPoint &CP, double scaleFX, double scaleFY, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Rotate(const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    // At least three walls and the first start equal to the last end, exactly.
    bool IsClosed() const override;
    void Assign(const TBaseShape *AShape) override;
    TMyPoint GetTopLeft() const override;
    TMyPoint GetRightBottom() const override;
    void DeselectAllPoints() override;
    int IsClickedPoint(const TMyPoint &LogicalClickPos, TBaseShape *&AChildShape) override;
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items, 21000, 21003 (walls), 21004 (thickness for new walls),
    // 21005 (brush), 21006 (input mode), 21001, per wall 4000 and its record, 21002. Device:
    // the common blocks, 10006 (wall count, thickness), the walls' blocks, 1001.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // In app mode the overlaps of DrawIntersections follow the walls: block 90000, then
    // 90001 with the polygons in view pixels at zoom 1 (only when there is an overlap).
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;
    void SaveOverlapPolygons(TTaggedWriter &AFile);

    double FDickeToUse = 0.365;
    TArrMySPoint FOuterPoints;
    TArrMySPoint FInnerPoints;
    TMakeParLinesInputMode FWallInputMode = TMakeParLinesInputMode::imCenterLine;
    TWallSet *FMergeToWallSet = nullptr; // not owned
    QList<TWall *> Walls;

private:
    TMyPoint bounds(bool ARightBottom) const;
    // The object's copy fitted to the wall, null when it is not shown; the control's
    // modified flag is held while it is fitted.
    std::unique_ptr<TBaseShape> FittedCopy(TWall &AWall, const TBaseShape &AObject);
};

// Doors and windows are the only kinds that walls keep.
bool IsObjectOnWallKind(const TBaseShape *AShape);

} // namespace plan
