#pragma once

#include "plan/core/MyPoint.h"
#include "plan/document/ZokCadFinderGrid.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::canvas {
class TCanvas;
}

namespace plan {

class TZokCad;
class TBaseShape;
struct TAreaSegments;

// The closed-area finder: fills the area around a clicked point with a polygon. It collects
// the segments of the visible shapes, finds the lines around the click with a fan of rays,
// grows that set by joined, overlapping and nearly touching lines, cuts them at their
// crossings, finds the lines around the click again among the pieces and, when asked to,
// traces the outline by the sharpest turns and creates the polygon in one undo step. It
// lives for one click; the plan's segments and their grid are kept between clicks while the
// plan is unchanged, and take the lines of what the recognition tools' own clicks create.
class TShapeFinder
{
public:
    struct TMySimplePoint
    {
        double x = 0, y = 0;
    };
    struct TLines
    {
        TMySimplePoint S, E;
    };
    struct TResultLines
    {
        TMySimplePoint S, E, ScanPT;
        int State = 0; // 0 not yet expanded, 1 expanded
        int Mode = 0; // 1 found by a ray, 2 by growth or gap closing
        int Pt = 0; // end code (0 none joined, 1 S, 2 E, 3 both); the used flag while tracing
        int Pt2 = 0; // end code kept for gap closing
        int unique = 0;
    };
    struct TInterSectLines
    {
        TMySimplePoint S, E, Sbu, Ebu;
        int Mode = -1; // -1 to be processed, 0 kept, 2 replaced by pieces
    };
    using SolPts = TArrMyPoint;

    // Segments longer than this, or with an end that is not finite, are not collected.
    static constexpr double MaxSegmentLength = 10000.0;
    // The growth stops once more result lines than this exist.
    static constexpr int MaxResultLines = 250;
    // The cutting phase splits no more lines once its working list holds this many.
    static constexpr int MaxCutPieces = 2500;
    // The outline is traced over at most this many steps.
    static constexpr int MaxChainSteps = 10000;

    TShapeFinder(
        TZokCad *AOwner, const TMyPoint &Pt, platform::canvas::TCanvas *ACanvas, bool BuildSpanningTree);
    void Initialize();
    void Start();

    // Diagnostic drawing on the canvas; Start does not call them.
    void PseudoHighlight();
    void PseudoHighlight2();
    void PseudoHighlightLines();

    // The state after Start, for the tests.
    const std::vector<TLines> &Lines() const { return lines(); }
    const std::vector<TResultLines> &ResLines() const { return FResLines; }
    const std::vector<SolPts> &Solutions() const { return FSolutions; }

    // Appends the lines the finder collects of AShapes, shapes just added at the end of the
    // plan, to ASegments and its grid, as collecting the whole plan would give them.
    static void AppendShapeLines(
        TZokCad &ACad, const std::vector<TBaseShape *> &AShapes, TAreaSegments &ASegments);

    // Exposed for the tests: the collinear overlap of two segments and its four points.
    static bool CollinearOverlap(const TMySimplePoint &S1, const TMySimplePoint &E1,
        const TMySimplePoint &S2, const TMySimplePoint &E2, TMySimplePoint &P1,
        TMySimplePoint &P2, TMySimplePoint &P3, TMySimplePoint &P4);
    static double AngleOfLines(const TMySimplePoint &P1, const TMySimplePoint &P2,
        const TMySimplePoint &Q1, const TMySimplePoint &Q2);

private:
    void CollectShapeLines();
    void buildGrid(const std::vector<TLines> &ALines, TFinderSegmentGrid &AGrid) const;
    // The lines searched and their grid: the plan's until the cut, then the pieces.
    const std::vector<TLines> &lines() const;
    const TFinderSegmentGrid &grid() const;
    void ScanRays();
    void AddResultLine(const TMySimplePoint &S, const TMySimplePoint &E, int mode, int pt);
    void ExpandResultLines();
    void ExpandLine(int r);
    void ClassifyEnds(bool setPt, bool setPt2);
    void CloseGaps();
    void CutAtIntersections();
    void BuildChain();
    void CreatePolygon();
    int random255() const;
    void setHighlightPen(const TResultLines &ALine);
    void drawSegment(const TMySimplePoint &A, const TMySimplePoint &B);

    TZokCad *refZokCad;
    platform::canvas::TCanvas *FCanvas;
    TMyPoint ClickPos;
    bool FBuildSpanningTree;
    std::shared_ptr<const TAreaSegments> FPlanSegments;
    bool FCut = false;
    std::vector<TLines> FCutLines;
    TFinderSegmentGrid FCutGrid;
    std::vector<TResultLines> FResLines;
    std::vector<int> FCandidates; // grid lookups' results, reused
    TFinderSegmentSet FResultSet;
    std::vector<SolPts> FSolutions;
};

} // namespace plan
