#pragma once

#include "plan/core/PlanObject.h"
#include "platform/cadkit/CadDrawing.h"

#include <vector>

namespace plan::exchange {

struct TMsVertex
{
    float X = 0, Y = 0, Z = 0;
};

// An interior knot and how many more insertions raise it to multiplicity 3.
struct TRecMulti
{
    float sKnotValue = 0;
    int iMultipl = 0;
};

// Indexed access to a hatch boundary's spline edge (a copy of it).
class TZok_2DSpline
{
public:
    TZok_2DSpline() = default;
    static TZok_2DSpline Create2(const platform::cadkit::TCadEdge &AEdge);
    int GetCountKnots() const { return int(FEdge.Knots.size()); }
    float KnotValue(int i) const { return float(FEdge.Knots.at(std::size_t(i))); }
    int GetCountControls() const { return int(FEdge.Controls.size()); }
    platform::cadkit::TFPoint ControlValue(int i) const;

private:
    platform::cadkit::TCadEdge FEdge;
};

// Converts a clamped cubic B-spline into the equal chain of cubic Bezier segments by raising
// every interior knot to multiplicity 3, and a Bezier chain back into a B-spline. Knots are
// Single values, points Doubles with Z 0. Degree, weights and the periodic flag are not read:
// every spline is taken as a non-rational cubic. Knot vectors that do not fit the control
// points (falling, too long, too short at the start) raise ECadFormatError instead of reading
// outside the lists.
class TZok_BSpline3 : public TObject
{
public:
    std::vector<platform::cadkit::TFPoint> m_listSplineControlPoints;
    std::vector<float> m_listKnots;
    std::vector<TMsVertex> m_arrVertControlPoints;
    int m_iCountNodes = 0;
    std::vector<float> m_arrSingleKnots;
    std::vector<platform::cadkit::TFPoint> m_arrBezPts;
    std::vector<TRecMulti> m_arrRecMulti;
    std::vector<platform::cadkit::TFPoint> m_AControlPoints2;
    std::vector<float> m_AKnots2;

    void ClearArrays();
    void ClearLists(int iCmd = 0);
    // Command-coded editing of the inputs; the index is not used.
    void HandleControlPoints(int iCmd, int idx, const platform::cadkit::TFPoint &pt);
    void HandleKnotVector(int iCmd, int idx, float sVal);
    void HandleBezierPoints(int iCmd, int idx, const platform::cadkit::TFPoint &pt);

    void CalcMulti();
    // One knot by Boehm's rule for degree 3.
    void InsertKnoteValue(float Value);

    // The spline's Bezier chain into m_listSplineControlPoints; false without a spline.
    bool TsgDXFSpline2Bezier(const platform::cadkit::TCadEntity *ASpline);
    bool Tsg2DSpline2Bezier(const platform::cadkit::TCadEdge &AEdge);
    // The Bezier input as a B-spline in the lists; false for fewer than 4 points.
    bool Bezier2Spline();
    // Bezier2Spline, then its knots and control points (Y negated) appended to the spline.
    bool Bezier2TsgDXFSpline(platform::cadkit::TCadEntity &ASpline);
    bool Bezier2Tsg2DSpline(platform::cadkit::TCadEdge &AEdge);

private:
    void convertLoaded();
};

} // namespace plan::exchange
