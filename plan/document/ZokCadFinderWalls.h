#pragma once

#include "plan/core/MyPoint.h"
#include "plan/document/ZokCadFinderGrid.h"

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace platform::canvas {
class TCanvas;
}

namespace plan {

class TZokCad;
class TBaseShape;
struct TWallSegments;

// The wall finder: turns a wall drawn as two parallel face lines (with lines closing its ends
// and corners) into wall sets. It collects every segment of the plan, finds the pair of
// parallel faces around the clicked point, follows the lines joined end to end for further
// faces at the same thickness, and creates one wall set per chain of centre lines, all in
// one undo step. It lives for one click; the plan's segments and their grid are kept between
// clicks while the plan is unchanged, and take the lines of what the recognition tools' own
// clicks create.
class TWallFinder
{
public:
    struct TMRdcPoint
    {
        double x = 0, y = 0;
    };
    struct TLinesInfo
    {
        TMRdcPoint S, E;
        double A = 0; // direction S -> E folded into [0, 180)
        double D = 0; // length
    };
    struct TSuchstackInfo
    {
        int lineID = 0;
        bool dir = false; // the other face lies on the +90 side (RotatePoint) of S -> E
        bool Cmp = false;
    };
    struct TSolutions
    {
        int LID1 = 0, LID2 = 0;
    };
    struct TMittellinien
    {
        TMyPoint S, E;
        double Laenge = 0, D = 0, A = 0;
        TMyPoint Sp; // where the infinite line meets an axis through the click: equal for collinear lines
        int ws = 0; // 0 in use, 1 dropped
    };
    struct TPseudoWallset
    {
        TArrMyPoint Paths;
        double dicke = 0;
    };

    // Segments longer than this, or with an end that is not finite, are not collected.
    static constexpr double MaxSegmentLength = 10000.0;
    // The walk along one line makes at most this many probes.
    static constexpr double MaxWalkProbes = 400000.0;

    TWallFinder(TZokCad *AOwner, const TMyPoint &Pt, platform::canvas::TCanvas *ACanvas);
    void Start();

    // Appends the lines the finder collects of AShapes, shapes just added at the end of the
    // plan, to ASegments and its grid (and the wall sets among them to its wall sets), as
    // collecting the whole plan would give them.
    static void AppendShapeLines(
        TZokCad &ACad, const std::vector<TBaseShape *> &AShapes, TWallSegments &ASegments);

    // The state after Start, for the tests.
    const std::vector<TLinesInfo> &Lines() const { return lines(); }
    const std::vector<TSuchstackInfo> &Suchstack() const { return FSuchstack; }
    const std::vector<TSolutions> &Solutions() const { return FSolutions; }
    const std::vector<TMittellinien> &SolLines() const { return FSolLines; }
    const std::vector<TPseudoWallset> &PseudoWalls() const { return FPseudoWalls; }
    double MinDistance() const { return minDistance; }
    double MaxDistance() const { return maxDistance; }

private:
    void CollectLines();
    const std::vector<TLinesInfo> &lines() const;
    const TFinderSegmentGrid &grid() const;
    void FindFirstWall();
    bool CalcCenterLine(int a, int b, TMyPoint &S, TMyPoint &E, double &D);
    int FindLineAtPoint(const TMRdcPoint &p, int x) const;
    void PushLine(int i, bool dir);
    void WalkLines();
    void AddSolution(int a, int b);
    void PushNeighbours(int c, bool side);
    void BuildWallSets();
    void CalcAxisPoint(TMittellinien &ALine) const;
    void JoinCenterLines();
    void drawSegment(const TMyPoint &A, const TMyPoint &B);
    bool parallel(double A1, double A2) const;

    TZokCad *refZokCad;
    platform::canvas::TCanvas *FCanvas;
    TMyPoint PP;
    std::shared_ptr<const TWallSegments> FPlanSegments;
    std::vector<TSuchstackInfo> FSuchstack;
    std::vector<char> FOnStack;
    std::vector<TSolutions> FSolutions;
    std::set<std::pair<int, int>> FSolutionSet;
    std::vector<TMittellinien> FSolLines;
    std::vector<TPseudoWallset> FPseudoWalls;
    std::vector<int> FCandidates, FFirst, FSecond; // grid lookups' results, reused
    double minDistance = 0, maxDistance = 0;
    double AStepWidth = 0;
    double AAngleDiff = 3.0;
};

} // namespace plan
