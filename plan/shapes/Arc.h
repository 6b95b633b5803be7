#pragma once

#include "plan/shapes/BaseShape.h"

namespace plan {

// An elliptical arc (shape type code 5): Points[0] is the centre, Points[1] a point on the
// start ray, Points[2] one on the end ray; from index 3 on follows the cubic outline built by
// Construct (1 + 3k points, k at most 4). The outline is rebuilt by BuildArc and Construct,
// not while drawing.
class TArc : public TBaseShape
{
public:
    explicit TArc(TPlanShapeHost *AOwner);

    // The arc from its centre, radii and start and end angle (degrees, counterclockwise on
    // the screen).
    void BuildArc(const TMyPoint &CenterPoint, double radX, double radY, double Arc1, double Arc2);
    // Rebuilds the outline from the centre, both rays, the radii and the direction; nothing
    // with two points or fewer.
    void Construct();
    // Appends the cubic outline of the elliptical arc (at most 13 points).
    void AddArcBezierPoints(double cx, double cy, double rx, double ry, double start, double sweep);

    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    // The points only; the radii stay.
    void Scale(const TMyPoint &CP, double scaleFX, double scaleFY, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Assign(const TBaseShape *AShape) override;
    // Up to three points the rectangle of the full ellipse; else the extremes of the outline.
    // No pen margin; a shape without points has the empty bounds of any shape.
    TMyPoint GetTopLeft() const override;
    TMyPoint GetRightBottom() const override;
    TMyPoint GetTopLeftWithoutPenOffset() const override;
    TMyPoint GetRightBottomWithoutPenOffset() const override;
    // Filled: inside the region; otherwise within 15 pixels of the drawn outline's points.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items, 18002 to 18006, then 18001 with the shape ID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    void Dump_Error(QStringList *ALines) const override;
    // Device format: the common part, then block 10006 (DrawAsPolyLine, both radii,
    // CounterClockWise). DrawFromMittelpunkt is not part of it.
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    double FRadiusX = 0;
    double FRadiusY = 0;
    bool FDrawAsPolyLine = false;
    TMyPoint FHilf1;
    TMyPoint FHilf2;
    bool FCounterClockWise = true;
    bool FDrawFromMittelPunkt = false;

private:
    // The chain the outline is drawn and hit-tested with, in pixels.
    QList<QPointF> outlinePixels() const;
    void bounds(TMyPoint &ATopLeft, TMyPoint &ARightBottom) const;
};

} // namespace plan
