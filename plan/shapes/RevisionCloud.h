#pragma once

#include "plan/shapes/BaseShape.h"

#include <optional>

#include <cstdint>

namespace plan {

// An edge never gets more arcs than this, whatever StepCount asks: the stored value stays,
// the drawing spreads this many arcs along the edge.
constexpr int MaxCloudArcsPerEdge = 1000;

// The jitter source of a revision cloud: a 32-bit linear congruential generator of its own,
// so that a cloud looks the same on every draw whatever else draws random numbers.
class TCloudRandom
{
public:
    explicit TCloudRandom(std::uint32_t ASeed)
        : FState(ASeed)
    {
    }
    // A number below n (n > 0), advancing the state first.
    std::uint32_t Next(std::uint32_t n)
    {
        FState = FState * 134775813u + 1u;
        return std::uint32_t((std::uint64_t(FState) * n) >> 32);
    }

private:
    std::uint32_t FState;
};

// A chain of small arcs along a closed outline through its corner points (shape type code
// 33), marking a changed area of a plan. The arcs (aBzPoints) are built from the corners on
// every draw; HelpPoints then hold a point near the top of each arc for the bounds. The
// arcs' generator starts from the same seed on every build, so a cloud whose corners,
// settings and arc length have not changed since its last build keeps that build.
class TRevisionCloud : public TBaseShape
{
public:
    explicit TRevisionCloud(TPlanShapeHost *AOwner);

    // Rebuilds aBzPoints and HelpPoints from the corners, StepCount, Steepness and Inverted.
    // A StepCount below 1 counts as 1; a box of size 0 gives one arc per edge.
    void BuildCloudPoints();
    // While the cloud is created as a rectangle (mode 1) or circle (mode 2): the corners of
    // the figure from the first click to the mouse point.
    void UpdateCreatingPoints(const TMyPoint &AMousePoint);

    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    void Assign(const TBaseShape *AShape) override;
    // Within 10 pixels of a point of the flattened arcs as last built.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    // Plan file: the common items, 130003 Inverted, 130004 StepCount, 130005 Steepness, then
    // 130002 with the shape ID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;

    bool FInverted = false;
    int FSegCount = 7;
    int FSteepness = 100;
    TArrMyPoint aBzPoints;
    int RefCreatingMode = 0;

private:
    // What the arcs were last built from.
    struct TCloudInput
    {
        TArrMySPoint Corners;
        double ArcLength = 0;
        int SegCount = 0;
        int Steepness = 0;
        bool Inverted = false;

        friend bool operator==(const TCloudInput &, const TCloudInput &) = default;
    };
    std::optional<TCloudInput> FBuiltFrom;
    TArrMyPoint FBuiltArcs;
    TArrMySPoint FBuiltHelpPoints;
};

} // namespace plan
