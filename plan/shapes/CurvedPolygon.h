#pragma once

#include "plan/shapes/BaseShape.h"

namespace plan {

// A filled outline smoothed from its control points by repeated corner cutting (shape type
// code 30). DPoints, the smoothed outline, lives only in memory: Construct rebuilds it after
// every change of the points, and the readers of both file formats call it after reading.
class TCurvedPolygon : public TBaseShape
{
public:
    explicit TCurvedPolygon(TPlanShapeHost *AOwner);

    // DPoints from Points: one smoothing pass and two further ones.
    void Construct();
    // n further smoothing passes on DPoints.
    void Iterate(int n);

    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    void Scale(const TMyPoint &CP, double scaleFX, double scaleFY, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Rotate(const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Assign(const TBaseShape *AShape) override;
    // The extremes of the finite points of DPoints (the bounds with the pen margin add it as
    // for any shape); the empty bounds of any shape when there is none.
    TMyPoint GetTopLeftWithoutPenOffset() const override;
    TMyPoint GetRightBottomWithoutPenOffset() const override;
    // As a polygon over DPoints.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    // The common items, then 110002 with the shape ID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;

    TArrMyPoint DPoints;

private:
    void bounds(TMyPoint &ATopLeft, TMyPoint &ARightBottom) const;
};

} // namespace plan
