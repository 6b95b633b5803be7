#pragma once

#include "plan/shapes/BaseShape.h"

namespace plan {

// A band along a polyline ending in a triangular head beyond its last point (shape type code
// 27), solid green by default. The head follows the last segment: 1.5 widths long, three
// widths across. Hit only near its centre line, as any plain shape.
class TDirectionArrow : public TBaseShape
{
public:
    explicit TDirectionArrow(TPlanShapeHost *AOwner);

    // The head in plan metres: the corner on the first side's side, the tip and the other
    // corner; empty with fewer than two points.
    TArrMyPoint HeadPoints() const;

    void CreateExportItems() override;
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    // With the control's ScaleDirectionArrow also the width, by the mean of both factors.
    void Scale(const TMyPoint &CP, double scaleFX, double scaleFY, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Assign(const TBaseShape *AShape) override;
    void Create() override;
    // Plan file: the common items, 80002 (width), 80003 (length label) and 80001 with the
    // shape ID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Device format: the common part, block 10006 with the width only, block 1001.
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    double FBreite = 0.2;
    bool FShowLaenge = false;
};

} // namespace plan
