#pragma once

#include "plan/shapes/BaseShape.h"

namespace plan {

// A circle or ellipse (shape type code 2): Points[0] is the centre, points 1 to 13 the four
// cubic segments of the outline, rebuilt by Construct from the centre, the radii and the
// shape's angle before every draw and after every change.
class TEllipse : public TBaseShape
{
public:
    explicit TEllipse(TPlanShapeHost *AOwner);

    // Keeps the centre ((0, 0) when there is none) and appends the 13 outline points.
    void Construct();
    // The preview: centre box, the ellipse in its bounds and the width and height labels.
    using TBaseShape::DrawWhileCreating;
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas);
    // The extremes of the outline, sampled; (-1, -1) and (-100000, -100000) without outline.
    TMyPoint GetCurveTopLeft() const;
    TMyPoint GetCurveRightBottom() const;

    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    // The radii become the original's scaled by the factors, never negative.
    void Scale(const TMyPoint &CP, double scaleFX, double scaleFY, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Rotate(const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Assign(const TBaseShape *AShape) override;
    TMyPoint GetDimension() const override;
    // Filled: inside the region; otherwise within 15 pixels of the flattened outline.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    // Plan file: the common items, 15002 RadiusX, 15003 RadiusY, then 15001 with the shape ID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Device format: the common part, then block 10006 with both radii.
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    double FRadiusX = 0;
    double FRadiusY = 0;
};

} // namespace plan
