#pragma once

#include "plan/shapes/Polygon.h"

namespace plan {

// An escape or rescue area (shape type code 20): a polygon that takes its colours, symbol
// name, legend entry and texts from the control's escape-area options.
class TEscapeArea : public TPolygon
{
public:
    explicit TEscapeArea(TPlanShapeHost *AOwner);

    void Assign(const TBaseShape *AShape) override;
    void Create() override;
};

// A filled arrow outline from the tail (point 0) to the tip (point 1) in one of four forms
// (shape type code 21): straight, bent to the one side, bent to the other side, or with a
// cross bar at the tail. Every size is a share of the tail-to-tip distance. Its form is its
// own, apart from the line-end heads of the base class.
class TArrow : public TBaseShape
{
public:
    explicit TArrow(TPlanShapeHost *AOwner);

    // Rebuilds the outline in plan metres and the help points. Fewer than two points, tail
    // and tip on one spot or a form outside 0 to 3 keep the outline last built.
    void BuildArrowDrawPoints();
    const TArrMyPoint &ArrowDrawPoints() const { return FArrowDrawPoints; }

    // The outline as closed line items, no fill.
    void CreateExportItems() override;
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    void Assign(const TBaseShape *AShape) override;
    // Inside the outline last built (alternate rule); not rebuilt here.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items, 28002 (form) and 28001 with the shape ID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Device format: the common part, block 10006 with the form, block 1001.
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    int ArrowType() const { return FArrowForm; }
    void SetArrowType(int AValue) { FArrowForm = AValue; }

    int FArrowForm = 0;

private:
    TArrMyPoint FArrowDrawPoints;
};

// The straight arrow's outline from tail to tip in plan metres (nine points); empty when
// the two points coincide or are not finite.
TArrMyPoint StraightArrowOutline(const TMyPoint &ATail, const TMyPoint &ATip);

} // namespace plan
