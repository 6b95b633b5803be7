#pragma once

#include "plan/shapes/Polygon.h"

#include <QList>

namespace plan {

// One raster line in plan metres.
struct TMyLineDef
{
    float x1 = 0;
    float y1 = 0;
    float x2 = 0;
    float y2 = 0;
    friend bool operator==(const TMyLineDef &, const TMyLineDef &) = default;
};

// The most raster lines a plan grid draws; a raster that would need more (a spacing tiny
// against the page or the grid's centre) shows no lines at all.
constexpr int MaxPatternGridLines = 100000;

// A plan grid (shape type code 23): a polygon whose inside shows a raster of horizontal and
// vertical lines at fixed spacings in plan metres, either from the page origin or through
// the grid's centre and turned with it. The lines are clipped to the polygon when drawn and
// exported; the outline and a marker with the raster width are optional. A negative spacing
// counts as its absolute value.
class TPatternGrid : public TPolygon
{
public:
    explicit TPatternGrid(TPlanShapeHost *AOwner);

    void Create() override;
    void Assign(const TBaseShape *AShape) override;

    // Builds FLines (turned with the grid when local) and draws them, or adds them to the
    // export list with AExport, then the marker of the raster cell.
    void DrawRaster(platform::canvas::TCanvas &ACanvas, bool APrint, bool AExport);
    // The raster-width marker between the middles of the marker cell's left and right edges.
    void DrawRasterMarker(platform::canvas::TCanvas &ACanvas, const TMyPoint &M1,
        const TMyPoint &M2, bool APrint);
    // The closed outline with the canvas's pen.
    void DrawBorder(platform::canvas::TCanvas &ACanvas);

    std::unique_ptr<platform::canvas::TRegion> GetRegionOfShape(
        platform::canvas::TCanvas &ACanvas, bool APrint) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    // Near an edge, or inside and within 8 pixels of a line of the last raster run.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    // The raster line pieces inside the polygon; neither outline nor marker.
    void CreateExportItems() override;

    // Plan file: 3998, the polygon's record, 30000, 30002-30006, 30001 with the ShapeID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Device format: the common part, block 10006 with the spacings and the three flags.
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    QList<TMyLineDef> FLines;
    double FRasterX = 2.5;
    double FRasterY = 2.5;
    bool FDrawLocal = false;
    bool FDrawBorder = false;
    bool FDrawMarker = false;
};

} // namespace plan
