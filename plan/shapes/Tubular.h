#pragma once

#include "plan/core/ExportUtils.h"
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
// The side lines of both outlines (closed back to their first points for a closed band) and,
// for an open band, the two end lines.
void ExportBandLines(TExportUtils &AExport, const TArrMyPoint &O1, const TArrMyPoint &O2, bool AClosed);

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

};

// Traces the band of AShape with move-to and line-to only, so that quick mode yields the
// fill path: an open band as one closed figure (start cap, first side, end cap, second
// side), a closed band as two rings. A head (three pixel points) continues the first side
// instead of closing it. With AHelpPoints the plan outline points become help points of
// AShape in the order drawn.
void TraceTubularBand(platform::canvas::TCanvas &ACanvas, TBaseShape &AShape,
    const TTubularBand &ABand, const TArrMyPoint *AHeadPixels, bool AHelpPoints);
// The preview of a band while its points are placed: grey centre line, the angle at the
// last vertex and the lengths of the last side segments, both sides in the selection pen
// (the first side running on into the head when there is one), the end caps and the grey
// cross lines.
void DrawTubularPreview(platform::canvas::TCanvas &ACanvas, TBaseShape &AShape,
    const TTubularBand &ABand, const TArrMyPoint *AHeadPixels);

} // namespace plan
