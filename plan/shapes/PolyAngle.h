#pragma once

#include "plan/shapes/BaseShape.h"

namespace plan {

// More sides than this are drawn as this many: a polygon with that many sides is already a
// circle on any page, and a stored count of billions must not build billions of vertices.
constexpr int MaxPolyAngleSides = 10000;

// A regular polygon (shape type code 4): a centre, two radii and a number of sides, turned
// by the shape's angle. Points[0] is the centre; the vertices after it are rebuilt from these
// values (Construct) whenever the shape is drawn, turned or created, the last one equal to
// the first.
class TPolyAngle : public TBaseShape
{
public:
    explicit TPolyAngle(TPlanShapeHost *AOwner);
    ~TPolyAngle() override;

    // Keeps the centre (an all-zero point when there is none) and appends the vertices.
    // Sides of 0 or less leave only the centre; more than MaxPolyAngleSides are built as
    // that many. The stored number of sides is not changed.
    void Construct();

    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    // The outline with its size labels while the polygon is being drawn.
    using TBaseShape::DrawWhileCreating;
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas);
    // Filled: a click inside the region; otherwise the outline test over all points, whose
    // first segment runs from the centre to the first vertex.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Scale(const TMyPoint &CP, double scaleFX, double scaleFY, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Rotate(const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    // The radii and sides come only from another regular polygon.
    void Assign(const TBaseShape *AShape) override;

    // Plan file: the common items, then 17002 RadiusX, 17003 RadiusY, 17004 Sides and 17001
    // with the shape ID. Radii that are not finite keep the value held.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Device format: the common part, then block 10006 with RadiusX, RadiusY and Sides.
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    double RadiusX() const { return FRadiusX; }
    void SetRadiusX(double Value) { FRadiusX = Value; }
    double RadiusY() const { return FRadiusY; }
    void SetRadiusY(double Value) { FRadiusY = Value; }
    int Sides() const { return FSides; }
    void SetSides(int Value) { FSides = Value; }

    double FRadiusX = 0;
    double FRadiusY = 0;
    int FSides = 8;

private:
    // The vertices (Points[1] on) as a pixel polygon, clipped to the band around the canvas
    // so that far plans draw and hit quickly and exactly; appended to AOutline.
    void vertexPixels(const platform::canvas::TCanvas &ACanvas, QList<TPoint> &AOutline) const;

    // What the vertices were last built from, and what they came to: building them again
    // from the same values, bit for bit, gives the same points, so Construct reuses them.
    struct TConstructInputs
    {
        TMyPoint Centre;
        TMyPoint Pivot;
        double RadiusX = 0;
        double RadiusY = 0;
        float Angle = 0;
        int Sides = 0;
    };
    static bool SameInputs(const TConstructInputs &A, const TConstructInputs &B);
    void build(const TConstructInputs &AInputs);
    bool FConstructed = false;
    TConstructInputs FConstructedFrom;
    TArrMyPoint FConstructedPoints;
};

} // namespace plan
