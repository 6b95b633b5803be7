#pragma once

#include "plan/shapes/BaseShape.h"

namespace plan {

// Four corner points in order, closed implicitly (shape type code 3). The outline is drawn
// unfilled; the document painting fills it when SolidFuellung is set. Only X and Y of the
// points are stored.
class TRectangle : public TBaseShape
{
public:
    explicit TRectangle(TPlanShapeHost *AOwner);

    // With solid fill and four corners: one filled quadrilateral in the fill colour.
    void CreateExportItems() override;
    // With four corners: the edges, the width along the top and the height along the right.
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    // Filled: anywhere inside; otherwise near an edge.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // The common items, then 16001 with the shape ID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
};

} // namespace plan
