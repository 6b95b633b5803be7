#pragma once

#include "plan/shapes/BaseShape.h"

#include <QList>

#include <array>

namespace plan {

// One cross of a fence: its centre and the ends of its two strokes (0-1 and 2-3).
struct TFencePointsType
{
    TMyPoint Ct;
    std::array<TMyPoint, 4> CrossP;
};

// The most crosses a fence draws; a fence that would need more at the current zoom shows
// its line alone.
constexpr int MaxFenceCrosses = 100000;

// A fence (shape type code 26): a polyline with small crosses at regular intervals along
// each segment. Spacing and size of the crosses are millimetres of the drawing, so the
// crosses keep their size on screen and paper and their number changes with the zoom.
class TFence : public TBaseShape
{
public:
    explicit TFence(TPlanShapeHost *AOwner);

    // Recomputes the crosses for the current zoom (or for printing). The spacing is at least
    // one device pixel; when the crosses would be more than MaxFenceCrosses there are none.
    void Construct(platform::canvas::TCanvas &ACanvas, bool APrint);

    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    void Assign(const TBaseShape *AShape) override;
    void Create() override;
    // Plan file: the common items, 70002 (spacing), 70003 (arm length), 70001 with the ShapeID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Device format: the common part, block 10006 with the two sizes, block 1001.
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    QList<TFencePointsType> FencePtsArr;
    double FCrossDistanceMM = 4.0;
    double FCrossLengthMM = 1.0;

private:
    void drawCrosses(platform::canvas::TCanvas &ACanvas) const;
};

} // namespace plan
