#pragma once

#include "plan/shapes/BaseShape.h"

#include <QList>
#include <QPointF>

namespace plan {

// The outlines of a band laid along a polyline, in view pixels and in plan metres, rebuilt at
// every call from the points, the width and the current view.
struct TTubularBand
{
    // The rounded view pixels of the points, a point on the same pixel as the one before it
    // left out, and beside them the plan points that were kept.
    QList<TPoint> Pixels;
    TArrMyPoint Kept;
    // Half the width in whole pixels.
    int HalfWidth = 0;
    // Left (O1) and right (O2) outline of the direction of travel on the screen.
    TArrMyPoint PixelO1, PixelO2;
    TArrMyPoint MetreO1, MetreO2;
};

// Builds the band of APoints with the width ABreite (plan metres); the metre outlines only
// with AWithMetres. Fewer than two points give an empty band.
TTubularBand BuildTubularBand(const TPlanShapeHost &ACad, const TArrMyPoint &APoints,
    double ABreite, bool AWithMetres);

// The export primitives of a band shape in plan metres into the control's export list: the
// side lines, the end lines of an open band and with the fill one multi-polygon. The width
// is the shape's own for tubes, 0.1 m for any other shape. Sides of fewer than two points
// add nothing.
void ExportTubularObj(TPlanShapeHost &ACad, TBaseShape &AShape);

// A band of constant width along a polyline (shape type code 6). Only the centre line and
// the width are kept; the side lines are built whenever the band is drawn, hit or exported.
// The bounds are those of the centre points.
class TTubular : public TBaseShape
{
public:
    explicit TTubular(TPlanShapeHost *AOwner);

    void CreateExportItems() override;
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    void Assign(const TBaseShape *AShape) override;
    // Filled: inside the band; else within 8 pixels of a side line.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items, 13002 (width) and 13001 with the shape ID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Device format: the common part, block 10006 with the width, block 1001.
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    double Breite() const { return FBreite; }
    void SetBreite(double AValue) { FBreite = AValue; }

    double FBreite = 0.2;

protected:
    // The band's figure: an open band as one closed outline, a closed band as two rings.
    // Plan outline points become help points when AHelpPoints.
    void TraceBand(platform::canvas::TCanvas &ACanvas, const TTubularBand &ABand, bool AHelpPoints);
    // Pixel lists of the traced figures.
    QList<QList<QPointF>> BandFigures(const TTubularBand &ABand) const;
};

} // namespace plan
