#pragma once

#include "plan/core/TwoPoint.h"
#include "plan/shapes/BaseShape.h"

#include <QList>
#include <QString>

namespace plan {

// A segment of the walking line, or a spiral, needing more step lines than this gets none:
// a tread far below the segment's length (a tiny or damaged tread, or a huge segment) must
// not build millions of lines per paint. The step keys stop there too.
constexpr int MaxStairSteps = 10000;
// A line beyond the cut needing more dashes than this is drawn and exported solid.
constexpr int MaxStairDashPieces = 20000;
// The length of the dashes and gaps beyond the cut, in plan metres.
constexpr double StairDashLength = 0.067;
// A spiral whose start lies no farther than this from its centre has no walking line.
constexpr float SpiralMinRadius = 0.27614236f;

// One line of a stair in the geometry with a cut, in plan metres: its kind (Description) and
// whether it lies before the cut (LineMode true, solid) or beyond it.
struct TStairLineSegment
{
    TMySPoint PStart;
    TMySPoint PEnde;
    bool LineMode = true;
    QString Description;
};
using TArrStairLineSegment = QList<TStairLineSegment>;

// A stair (shape type code 15): straight, L, U and spiral stairs alike. Only the walking line
// (Points, from the start circle to the arrow) and the parameters are kept; edges, steps,
// landings, banisters, arrows and the cut are computed whenever the stair is drawn, hit or
// exported. The geometry's outline points (plan metres) become the help points, which the
// bounds take in.
class TStair : public TBaseShape
{
public:
    explicit TStair(TPlanShapeHost *AOwner);

    // ---- The walking line of each kind ----
    // Inside the rectangle from the first corner p1 to the current corner p2 (p2 to the
    // right of and below p1 on the page).
    void ConstructLTypeFromRect(const TMyPoint &p1, const TMyPoint &p2);
    void ConstructUTypeFromRect(const TMyPoint &p1, const TMyPoint &p2);
    // About the centre p1 from the start p2 towards the end p3: one chord per step. A start
    // within SpiralMinRadius of the centre gives an empty walking line; the end in the
    // direction of the start a full turn. The computed count stops at MaxStairSteps; a tread
    // that is not finite and positive gives the start point only.
    void ConstructFromSpiral(const TMyPoint &p1, const TMyPoint &p2, const TMyPoint &p3);
    // The step keys of a spiral: fix the count and change it, within 4 .. MaxStairSteps.
    void IncStepCount();
    void DecStepCount();
    // Multiplies width, tread, cut distance and banister width.
    void ScaleValues(double scaleFX);
    // Runs the geometry for its help points and step count only.
    void RefreshHelpPoints();

    // ---- Geometry ----
    // Without cut, in view pixels: the walking line (one point per distinct plan point), the
    // outer and inner outline and the step lines (m outer, n inner; PTType of m the walking
    // segment: 0 the start line, the last outline index the end line).
    void CalcStairGeometry(
        TArrMyPoint &WalkPx, TArrMyPoint &OuterPx, TArrMyPoint &InnerPx, TArrTwoPoint &StepLines);
    // With cut, in plan metres: every line of the stair.
    void CalcStairLineSegments(TArrStairLineSegment &Segments);

    // ---- Drawing ----
    void DrawInternal(
        platform::canvas::TCanvas &ACanvas, bool AMitBemassung, bool APrint, bool ADoNotMove);
    void DrawInternal2(
        platform::canvas::TCanvas &ACanvas, bool AMitBemassung, bool APrint, bool ADoNotMove);
    // The step count and rise/tread texts before the start of the stair; view pixels.
    void DrawStepLabel(platform::canvas::TCanvas &ACanvas, const TArrMyPoint &Walk,
        const TArrMyPoint &InnerPair, const TArrMyPoint &OuterPair, bool APrint);
    // The auxiliary circle and radii of a spiral being created (centre, start, end).
    void DrawSpiralHilfskreis(platform::canvas::TCanvas &ACanvas, const TMyPoint &p1,
        const TMyPoint &p2, const TMyPoint &p3);
    // The start circle's radius in pixels and the arrow heads' side length.
    int StartCircleRadius() const;
    int ArrowSide() const;

    // ---- The virtual operations ----
    void CreateExportItems() override;
    void DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t ADrawMode) override;
    void Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
        bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck) override;
    // With the control's ScaleWalls also the lengths, from AOriginalShape, by the mean of
    // both factors; the rise stays.
    void Scale(const TMyPoint &CP, double scaleFX, double scaleFY, const TBaseShape *AOriginalShape,
        platform::canvas::TCanvas *ACanvas) override;
    void Assign(const TBaseShape *AShape) override;
    // Without cut the walking line, outlines and step lines; with cut every line.
    bool IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
        TBaseShape *&AClickedShape, int ASensitivity) override;
    void Create() override;
    // Plan file: the common items, 9003-9010, 9012, 9013 and 9001 with the shape ID.
    void SaveToRaw(
        platform::rtl::TStream &AFileStream, int ShapeID, int APtsSaveMode, int APtsCount) override;
    void LoadFromRaw(platform::rtl::TStream &AFileStream, int ShapeID, int FVersion) override;
    // Device format: the common part and block 10006; no cut.
    void SaveFile(TTaggedWriter &AFile, int ShapeTag) override;
    void LoadFile(TTaggedReader &AFile) override;

    double FStufenBreite = 1.0;
    double FStufenAuftritt = 0.3;
    double FStufenSteigung = 0.2;
    int FStufenAnzahl = 0;
    bool FPodest = false;
    bool FBanisterLeft = false;
    bool FBanisterRight = false;
    double FBanisterWidth = 0.1;
    int FUserCountSteps = 0;
    bool FUserUserCountSteps = false;
    double FCutAfterM = 0.0;
    bool FStairCutGestrichelt = true;

private:
    void setDefaults();
    // How many step positions a segment of length ALength gets, or -1 when the tread is not
    // finite and positive or the count passes MaxStairSteps (logged once per stair).
    qint64 stepBudget(double ALength);
    void drawDashed(platform::canvas::TCanvas &ACanvas, const TStairLineSegment &ASegment);

    // The limit was met in the current geometry run; it was logged since it was last met.
    bool FStepLimitHit = false;
    bool FStepLimitLogged = false;
};

} // namespace plan
