#include "plan/shapes/WallPaintKept.h"

#include "plan/shapes/PlanShapeHost.h"

#include <bit>
#include <utility>

namespace plan {

namespace {

void addFloat(std::vector<std::uint32_t> &AKey, float AValue)
{
    AKey.push_back(std::bit_cast<std::uint32_t>(AValue));
}

void addDouble(std::vector<std::uint32_t> &AKey, double AValue)
{
    const auto bits = std::bit_cast<std::uint64_t>(AValue);
    AKey.push_back(std::uint32_t(bits));
    AKey.push_back(std::uint32_t(bits >> 32));
}

} // namespace

bool ClipWallOverlap(const ClipperLib::Paths &AOwn,
    const std::vector<const ClipperLib::Paths *> &AClips, TPixelPolygons &AOut)
{
    AOut.clear();
    ClipperLib::Paths solution;
    try {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(AOwn, ClipperLib::ptSubject, true);
        for (const ClipperLib::Paths *clip : AClips)
            clipper.AddPaths(*clip, ClipperLib::ptClip, true);
        if (!clipper.Execute(ClipperLib::ctIntersection, solution, ClipperLib::pftEvenOdd,
                ClipperLib::pftEvenOdd))
            return false;
    } catch (const ClipperLib::clipperException &) {
        return false;
    }
    AOut.reserve(qsizetype(solution.size()));
    for (const ClipperLib::Path &path : solution) {
        if (path.empty())
            continue;
        QList<QPoint> poly;
        poly.reserve(qsizetype(path.size()));
        for (const ClipperLib::IntPoint &p : path)
            poly.append(QPoint(int(p.X), int(p.Y)));
        AOut.append(std::move(poly));
    }
    return true;
}

// Every value the outline is computed from: the input mode and, per wall, its points, its
// thickness, whether it is drawn and where its openings are. Bit patterns, so that a
// negative zero or a NaN is a value like any other.
void TWallPaintKept::outlineKey(const TWallSet &ASet, std::vector<std::uint32_t> &AKey)
{
    AKey.clear();
    AKey.push_back(std::uint32_t(ASet.FWallInputMode));
    AKey.push_back(std::uint32_t(ASet.Walls.size()));
    for (const TWall *wall : ASet.Walls) {
        AKey.push_back(std::uint32_t(wall->Points.size()));
        for (const TMyPoint &p : wall->Points) {
            addFloat(AKey, p.X);
            addFloat(AKey, p.Y);
        }
        addDouble(AKey, wall->FDicke);
        AKey.push_back(wall->Enabled ? 1 : 0);
        AKey.push_back(std::uint32_t(wall->ShapesOnWall.size()));
        for (const TBaseShape *object : wall->ShapesOnWall) {
            addDouble(AKey, object->FDistToPivot);
            addDouble(AKey, object->FLaenge);
        }
    }
}

void TWallPaintKept::Outline(
    const TPlanShapeHost &AHost, TWallSet &ASet, TPolyPolygonArr &APieces, bool ASetHelpPoints)
{
    // The outline takes the openings in their order along the wall; they are put in order
    // first, as the outline itself does, so that the key sees the order it uses.
    for (TWall *wall : std::as_const(ASet.Walls)) {
        if (wall->ShapesOnWall.size() > 1)
            wall->SortObjectsOnWall();
    }
    outlineKey(ASet, FScratchKey);
    if (!FHasOutline || FScratchKey != FOutlineKey || (ASetHelpPoints && !FHasFaces)) {
        ASet.GetDrawPolyPolygonREAL(APieces, -1, false, true, ASetHelpPoints);
        FOutlineKey.swap(FScratchKey);
        FHasOutline = true;
        FHasFaces = ASetHelpPoints;
        FWorldPolys.clear();
        FWorldPolys.reserve(APieces.size());
        for (const TPolyPolygonWall &piece : std::as_const(APieces))
            FWorldPolys.append(piece.AFinalWrldPoly);
        if (ASetHelpPoints) {
            FHelpPoints = ASet.HelpPoints;
            FInnerPoints = ASet.FInnerPoints;
            FOuterPoints = ASet.FOuterPoints;
        }
        return;
    }
    if (ASetHelpPoints) {
        ASet.HelpPoints = FHelpPoints;
        ASet.FInnerPoints = FInnerPoints;
        ASet.FOuterPoints = FOuterPoints;
    }
    // Only the polygons, as the outline leaves them. The points in metres are shared; the
    // pixels are converted into the storage of the pass before.
    APieces.clear();
    APieces.resize(FWorldPolys.size());
    FPixelPolys.resize(FWorldPolys.size());
    for (qsizetype i = 0; i < FWorldPolys.size(); ++i) {
        TPolyPolygonWall &piece = APieces[i];
        const TArrMySPoint &world = std::as_const(FWorldPolys)[i];
        QList<QPoint> &pixels = FPixelPolys[i];
        pixels.resize(world.size());
        QPoint *out = pixels.data();
        for (const TMySPoint &p : world)
            *out++ = MyPointToPoint(AHost.DrawPointFromLogical(p));
        piece.AFinalWrldPoly = world;
        piece.AFinalPoly = pixels;
    }
}

bool TWallPaintKept::Overlap(const ClipperLib::Paths &AOwn,
    const std::vector<const ClipperLib::Paths *> &AClips, const TPixelPolygons *&AOut)
{
    AOut = &FOverlap;
    bool same = FHasOverlap && FOwnPaths == AOwn && FClipPaths.size() == AClips.size();
    for (std::size_t i = 0; same && i < AClips.size(); ++i)
        same = FClipPaths[i] == *AClips[i];
    if (same)
        return FClipped;
    FHasOverlap = false;
    FOwnPaths = AOwn;
    FClipPaths.resize(AClips.size());
    for (std::size_t i = 0; i < AClips.size(); ++i)
        FClipPaths[i] = *AClips[i];
    FClipped = ClipWallOverlap(AOwn, AClips, FOverlap);
    FHasOverlap = true;
    return FClipped;
}

} // namespace plan
