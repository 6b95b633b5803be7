#pragma once

#include "plan/shapes/BaseShape.h"

namespace plan {

// A route needing more arrows than this places none: a spacing far below the route's length
// (a tiny or damaged spacing, or a huge segment) must not build millions of them per paint.
constexpr qint64 MaxEscapeRouteArrows = 20000;

// One placed arrow: its centre on the route (plan metres and view pixels), tail and tip.
struct TEscapeRouteInf
{
    TMyPoint ZeroPoint;
    TMyPoint ZeroPointDr;
    TMyPoint PtStart;
    TMyPoint PtEnde;
};

// An escape route (shape type code 28): a filled band along a polyline with direction
// arrows at a fixed spacing along it, from the first point towards the last. The route
// fills its band itself; an arrow inside the band is a hole for hits.
class TEscapeRoute : public TBaseShape
{
public:
    explicit TEscapeRoute(TPlanShapeHost *AOwner);

    // The straight arrow from tail to tip into the scratch outline; nothing for a tail and
    // tip that do not lie apart.
    void ConstructArrow(const TMyPoint &AStartPt, const TMyPoint &AEndePt);
    // Places the arrows with the spacing and length as the canvas shows them: the first
    // centre one spacing from the first point, the spacing carried across the corners. A
    // spacing that is not finite and positive, or a count above MaxEscapeRouteArrows,
    // places none (logged once per route).
    void PlaceArrows(platform::canvas::TCanvas &ACanvas, bool APrint);
    void DrawArrows(platform::canvas::TCanvas &ACanvas, bool APrint);
    void ExportArrows();
    // Removes the last point when it lies closer to its predecessor than the width.
    void RemoveLastPointIfToNear();
    const QList<TEscapeRouteInf> &PlacedArrows() const { return EscapeRtPts; }

    void CreateExportItems() override;
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    // With the control's ScaleEscapeRoutes also width, arrow length and spacing, by the mean
    // of both factors.
    void Scale(const TMyPoint &CP, double scaleFX, double scaleFY, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Assign(const TBaseShape *AShape) override;
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items, 90002-90005 and 90001 with the shape ID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Device format: the common part, block 10006 (width, arrow length, spacing, colour).
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    double FBreite = 1.0;
    double FArrowWidthMM = 8.0;
    double FArrowDistMM = 25.0;
    platform::canvas::TColor FArrowColor = 0x528100;
    std::uint8_t FCreationMode = 0;
    bool FDoNotDrawArrow = false;
    TMyPoint FLastRefPt;

private:
    TArrMyPoint FArrowDrawPoints;
    QList<TEscapeRouteInf> EscapeRtPts;
    bool FPlacementLogged = false;
};

} // namespace plan
