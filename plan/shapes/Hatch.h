#pragma once

#include "plan/shapes/BaseShape.h"
#include "plan/shapes/GroupedObject.h"

#include <QList>

namespace plan {

// A filled area (shape type code 14) whose boundary is made of ordinary plan shapes. The
// boundary is a list of paths; each path is a list of shapes whose outlines, drawn one after
// the other, form one figure. All paths are filled together as one canvas path, so that with
// the alternate fill rule inner paths cut holes. The object has no points of its own: its
// geometry, bounds and hit areas come from its path shapes, which it owns.
class THatch : public TBaseShape
{
public:
    explicit THatch(TPlanShapeHost *AOwner);
    ~THatch() override;

    // Appends an empty path and returns its index.
    int AddPath();
    // Appends the shape to the last path and takes it over; without a path nothing happens
    // and the caller keeps the shape. Null is ignored.
    void AddShape(TBaseShape *AShape);
    // Appends the shape to path PathID and takes it over; an index out of range leaves the
    // shape with the caller.
    void AddShapeToPath(TBaseShape *AShape, int PathID);
    const QList<TArrMyShapes> &Paths() const { return FPaths; }
    // Every point of every path shape moved by the offset; a group standing in a path moves
    // the points of its children.
    void MovePathPoints(double XDiff, double YDiff);
    // Every path shape follows the shape at the same place in ASource by the offset (points
    // and what hangs on them); shapes without a counterpart are left where they are.
    void FollowPaths(const THatch &ASource, double XDiff, double YDiff);

    // Bounds with the sampled outlines of Bezier chains and ellipses; the start values of the
    // plain bounds when there is no path shape.
    TMyPoint GetCurveTopLeft() const;
    TMyPoint GetCurveRightBottom() const;

    void SetSelected(bool AValue) override;
    void DissolveLayer() override;
    std::unique_ptr<platform::canvas::TRegion> GetRegionOfShape(
        platform::canvas::TCanvas &ACanvas, bool APrint) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    // AOriginalShape is a fill object of the same structure (or this one): each path shape
    // starts from its counterpart.
    void Scale(const TMyPoint &CP, double scaleFX, double scaleFY, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Rotate(const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    // Copies of the paths of AShape (a fill object) replace the own ones.
    void Assign(const TBaseShape *AShape) override;
    // (100000000, 10000000) without path shapes.
    TMyPoint GetTopLeft() const override;
    // (-100000, -100000) without path shapes.
    TMyPoint GetRightBottom() const override;
    TMyPoint GetTopLeftWithoutPenOffset() const override;
    TMyPoint GetRightBottomWithoutPenOffset() const override;
    // The extent of all path shapes with the sampled curve bounds; (0, 0) when empty.
    TMyPoint GetDimension() const override;
    void DeselectAllPoints() override;
    int IsClickedPoint(const TMyPoint &LogicalClickPos, TBaseShape *&AChildShape) override;
    // A hit anywhere in the filled area; a hole is not part of it.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items, 22000 / 22003 (path count) / 22001, per path 23000 /
    // 23003 (shape count) / 23001, each shape behind 4000 with its index, 23002; then 22002.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Device format: the common part, block 10006 with the path count, per path block 20001
    // with its shape count, the shapes' own records under tag 1000 and block 20002; then 1001.
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    QList<TArrMyShapes> FPaths;

private:
    void freePaths();
    // The smallest and largest coordinates of all path shapes, with the sampled outlines of
    // curves when ACurves; false (and nothing set) without shapes.
    bool pathBounds(bool ACurves, TMyPoint &ATopLeft, TMyPoint &ARightBottom) const;
    TMyPoint boundsCorner(bool ACurves, bool ATopLeft) const;
    // Every path shape's outline into the canvas: one figure per path.
    void buildFigure(platform::canvas::TCanvas &ACanvas, bool APrint, bool APerformBBOXVisCheck);
};

} // namespace plan
