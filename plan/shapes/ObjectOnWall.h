#pragma once

#include "plan/shapes/BaseShape.h"

#include <QList>

#include <functional>

namespace plan {

// One clickable handle of a door or window, in view pixels: the flip marks 0 to 3 sit where
// the hinge would be after a click, on the side it would open to; marks 4 and 5 are the
// scale marks at the object's ends.
class TObjectOnWallOperationMark
{
public:
    explicit TObjectOnWallOperationMark(TPlanShapeHost *AOwner)
        : FOwner(AOwner)
    {
    }

    // FOperationID when the plan point's pixel lies in ARect (right and bottom edges
    // outside), else -1.
    int GetHotOpMark(const TMyPoint &mpLogical) const;

    bool Mirrored() const { return AMirrored; }
    bool Direction() const { return ADirection; }
    int OperationID() const { return FOperationID; }

    TPlanShapeHost *FOwner;
    int FOperationID = 0;
    bool AMirrored = false;
    bool ADirection = false;
    platform::canvas::TRect ARect;
};

// What doors and windows share: they live on a wall only, as a template of two points along
// X placed by FDistToPivot and FLaenge, with the wall's thickness on each fitted copy, a
// mirror flag and their operation marks (six when the control scales objects on walls at
// creation, else four).
class TObjectOnWall : public TBaseShape
{
public:
    explicit TObjectOnWall(TPlanShapeHost *AOwner);
    ~TObjectOnWall() override;

    // Recomputes the marks from the first two points; nothing with fewer.
    void UpdateOperationMarks();
    int CheckMouseIfOverOpMark(const TMyPoint &mp, platform::canvas::TRect &AHotArea) override;
    void DrawAllOperationMarks(
        platform::canvas::TCanvas &ACanvas, int AHotID, platform::canvas::TColor AColor);
    void DrawHotOperationMark(
        platform::canvas::TCanvas &ACanvas, int edgeID, platform::canvas::TColor AColor) override;
    const QList<TObjectOnWallOperationMark *> &OperationMarks() const { return FOperationMarks; }
    // A press on flip mark 0 to 3: records the step with the flags as they are, takes the
    // mark's mirror flag (and a door its direction) and selects the object. Other marks do
    // nothing here.
    void ApplyFlipMark(int AMark);

    bool FMirrored = false;
    double FWandDicke = 0;
    double FHoehe = 2.0;

protected:
    // A door's direction, which the flip marks set too; none for a window.
    virtual bool *directionFlag() { return nullptr; }
    // The drawing frame both classes share: marks, the mirror exchange, the pen and the
    // error dump. ABody draws the object's own lines.
    void drawFramed(platform::canvas::TCanvas &ACanvas, bool AQuickDraw, bool APrint,
        const std::function<void()> &ABody);
    // The mirror exchange of the first two points.
    void exchangeIfMirrored();

private:
    void drawMark(platform::canvas::TCanvas &ACanvas, int AIndex) const;

    QList<TObjectOnWallOperationMark *> FOperationMarks;
};

// The point ADistance from B across the line from A to B, on its right or left side.
TMyPoint PerpendicularOf(const TMyPoint &A, const TMyPoint &B, double ADistance, bool ARight);

// The opening's frame in plan metres: P0, P1 the first two points, w their distance, M the
// midpoint and the points at a distance across the opening on its side n (u turned by -90
// degrees) or against it.
struct TOpeningFrame
{
    TMyPoint P0, P1, M;
    double w = 0;

    TOpeningFrame(const TMyPoint &A0, const TMyPoint &A1);
    // P0 + d n and P1 + d n (negative d: the other side).
    TMyPoint AtP0(double d) const;
    TMyPoint AtP1(double d) const;
};

// The drawing and export primitives doors and windows are made of: lines, arcs of straight
// steps and the arrow heads of sliding doors, in plan metres; drawn through the control's
// pixels (clipped where far off) or added to its export list.
class TOpeningPainter
{
public:
    // ACanvas null: export only.
    TOpeningPainter(TPlanShapeHost &ACad, platform::canvas::TCanvas *ACanvas);

    void Line(const TMyPoint &A, const TMyPoint &B);
    void Arc(const TMyPoint &AStart, const TMyPoint &ACentre, double ASweep, int ASteps = 20);
    // Drawing only: the filled head with its tip at ATip coming from AFrom.
    void ArrowHead(const TMyPoint &ATip, const TMyPoint &AFrom);
    // Drawing only: a closed quadrilateral, outlined or filled with the canvas's brush.
    void Quad(const TMyPoint &A, const TMyPoint &B, const TMyPoint &C, const TMyPoint &D, bool AFill);
    bool Drawing() const { return FCanvas != nullptr; }

private:
    TPlanShapeHost &FCad;
    platform::canvas::TCanvas *FCanvas;
};

// A label text turned along a leader, as doors and windows write their sizes: the font of
// 3 mm on paper in the control's colour for layer 7 (black when printing).
void SetOpeningLabelFont(TPlanShapeHost &ACad, platform::canvas::TCanvas &ACanvas, bool APrint);
// Height text on its leader and the width text beside it, both at the leader's angle; the
// leader of ALeader metres starts at the opening's midpoint. The angle is returned.
int DrawOpeningSizeLabel(TPlanShapeHost &ACad, platform::canvas::TCanvas &ACanvas,
    const TMyPoint &P0, const TMyPoint &P1, double ALaenge, double ALeader,
    const QString &AHeightText, const QString &AWidthText);

} // namespace plan
