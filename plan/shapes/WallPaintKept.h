#pragma once

// What one wall set's drawing keeps from one drawing pass to the next: its outline in metres
// with its faces, and the overlap it paints with the sets below. Each result is kept with the
// values it was computed from (the walls' points, thicknesses, openings and input mode; the
// pixel outlines that were clipped) and used only while those are unchanged, so no edit of a
// set has to tell it anything. Owned by the join index, one per set of the pass.
#include "plan/shapes/Wall.h"

#include <QList>
#include <QPoint>

#include <polyclipping/clipper.hpp>

#include <cstdint>
#include <vector>

namespace plan {

class TPlanShapeHost;

using TPixelPolygons = QList<QList<QPoint>>;

// The intersection of AOwn with every path of AClips (even-odd for both) as pixel polygons,
// empty ones left out; false when the clipper failed, which paints nothing.
bool ClipWallOverlap(const ClipperLib::Paths &AOwn,
    const std::vector<const ClipperLib::Paths *> &AClips, TPixelPolygons &AOut);

class TWallPaintKept
{
public:
    // The whole set's outline pieces as GetDrawPolyPolygonREAL(APieces, -1, false, true,
    // ASetHelpPoints) gives them (only the polygons are left in the pieces), with the faces
    // stored in the set when ASetHelpPoints. The pixels are converted for the host's current
    // view each time.
    void Outline(
        const TPlanShapeHost &AHost, TWallSet &ASet, TPolyPolygonArr &APieces, bool ASetHelpPoints);
    // ClipWallOverlap of these paths; the polygons stay valid until the next call.
    bool Overlap(const ClipperLib::Paths &AOwn,
        const std::vector<const ClipperLib::Paths *> &AClips, const TPixelPolygons *&AOut);

private:
    static void outlineKey(const TWallSet &ASet, std::vector<std::uint32_t> &AKey);

    std::vector<std::uint32_t> FOutlineKey;
    std::vector<std::uint32_t> FScratchKey;
    bool FHasOutline = false;
    bool FHasFaces = false;
    QList<TArrMySPoint> FWorldPolys;
    QList<QList<QPoint>> FPixelPolys;
    TArrMySPoint FHelpPoints;
    TArrMySPoint FInnerPoints;
    TArrMySPoint FOuterPoints;

    bool FHasOverlap = false;
    bool FClipped = false;
    ClipperLib::Paths FOwnPaths;
    std::vector<ClipperLib::Paths> FClipPaths;
    TPixelPolygons FOverlap;
};

} // namespace plan
