#pragma once

#include "plan/shapes/BaseShape.h"

namespace plan {

// A closed outline through its points (shape type code 8), the closing edge implied, filled
// with its own brush under the alternate rule. Only X and Y of the points are stored.
// Escape areas and plan grids derive from it.
class TPolygon : public TBaseShape
{
public:
    explicit TPolygon(TPlanShapeHost *AOwner);

    // The outline with the lengths of the last and the closing edge and the angle at the
    // second-last point.
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    // Fewer than three points: near a segment; else anywhere inside, whatever the fill.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // The common items, then 12001 with the shape ID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
};

// The preview of a filled outline while it is drawn: the polygon in not-xor, then its
// closed outline in copy mode.
void DrawCreatingOutline(platform::canvas::TCanvas &ACanvas, const QList<QPointF> &APixels);

} // namespace plan
