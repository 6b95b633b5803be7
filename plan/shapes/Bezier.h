#pragma once

#include "plan/shapes/BaseShape.h"

namespace plan {

// A free curve of cubic segments (shape type code 7). Anchors lie at the indices 0, 3,
// 6, ...; point 3k + 1 is the handle leaving anchor 3k, point 3k + 2 the handle entering
// anchor 3k + 3. An anchor whose Tag is SharpBezierAnchor keeps its handles where they are;
// any other anchor is smoothed as the curve is drawn. Every point field is stored; the curve
// is never filled.
class TBezier : public TBaseShape
{
public:
    static constexpr std::int32_t SharpBezierAnchor = -2;

    explicit TBezier(TPlanShapeHost *AOwner);

    // Appends an anchor with its handles (four points on an empty curve, else three) and
    // smooths the anchor before it. Returns the index of the new anchor.
    int AddBezierPoint(const TMyPoint &aP, bool ASharpEdge);
    // Moves the last anchor and the two handles beside it to aP and smooths again; nothing
    // with fewer than four points.
    void UpdateLastBezierPoint(const TMyPoint &aP, bool ASharpEdge);
    // Moves one point of the chain. An anchor takes both its handles along; a handle turns
    // the opposite handle of its anchor by the same angle, at the length it has in origShape
    // (the unmoved copy). The handle leaving the first anchor and the handle entering the
    // last have no opposite: only they move.
    void MoveHilfspunkt(int aID, double xNew, double yNew, const TBaseShape *origShape);
    // The extremes of the curve, sampled; (-1, -1) and (-100000, -100000) without points.
    TMyPoint GetCurveTopLeft() const;
    TMyPoint GetCurveRightBottom() const;

    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    TMyPoint GetDimension() const override;
    // Within 10 pixels of a point of the flattened curve; the sensitivity is not used.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // The common items, then 14001 with the shape ID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Takes back the last anchor with its handles; nothing with fewer than four points.
    void RemoveLastPoint() override;

private:
    void smoothLastAnchor(bool ASharpEdge);
};

} // namespace plan
