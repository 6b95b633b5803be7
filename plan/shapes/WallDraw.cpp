// How a wall set is shown: its drawing with the patches that join it to the sets below, the
// solid fill of single walls, the direction marks of selected walls, the preview while it is
// drawn, its export list and its error dump.
#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeErrorLog.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/WallPaintKept.h"
#include "plan/shapes/WallSetJoinIndex.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>
#include <vector>

namespace plan {

namespace {

using platform::canvas::TPenMode;
using platform::canvas::TPenStyle;

// The low byte holds red and the high byte blue, as clRed and clBlue show; a colour written in the
// usual web order would have the two swapped.
constexpr platform::canvas::TColor clWallSelectedPen = 0x9B8979;
constexpr platform::canvas::TColor clWallSemiBrush = 0x515151;
constexpr platform::canvas::TColor clRed = 0x0000FF;
constexpr platform::canvas::TColor clBlue = 0xFF0000;
constexpr platform::canvas::TColor clGreen = 0x00FF00;
constexpr platform::canvas::TColor clSilver = 0xC0C0C0;

// Frees the outline pieces however the scope ends.
struct TPiecesScope
{
    TPolyPolygonArr Pieces;
    // Draw also releases its pieces early, so ReleasePolyPoly runs a second time here on the same
    // list.
    ~TPiecesScope() { TWallSet::ReleasePolyPoly(Pieces); }
};

// The polygon fill mode put back however the scope ends.
class TFillModeScope
{
public:
    TFillModeScope(platform::canvas::TCanvas &ACanvas, platform::canvas::TFillMode AMode)
        : FCanvas(ACanvas)
    {
        FCanvas.SetPolyFillMode(AMode);
    }
    // Sets fmAlternate outright rather than the mode found at the start, so nested scopes would
    // not restore an outer winding mode.
    ~TFillModeScope() { FCanvas.SetPolyFillMode(platform::canvas::TFillMode::fmAlternate); }
    TFillModeScope(const TFillModeScope &) = delete;
    TFillModeScope &operator=(const TFillModeScope &) = delete;

private:
    platform::canvas::TCanvas &FCanvas;
};

void drawPolygons(platform::canvas::TCanvas &ACanvas, const TPolyPolygonArr &APieces)
{
    for (const TPolyPolygonWall &piece : APieces) {
        if (!piece.AFinalPoly.isEmpty())
            ACanvas.Polygon(piece.AFinalPoly);
    }
}

TMyPoint turned(const TMyPoint &P, const TMyPoint &C, double AAngle)
{
    double x = 0, y = 0;
    RotatePoint(P.X, P.Y, C.X, C.Y, AAngle, x, y);
    return MyPoint(float(x), float(y));
}

// The index of the top-level shape, or of the top-level group that holds it directly; -1
// when neither.
int drawingIndex(const TPlanShapeHost &ACad, const TBaseShape *AShape)
{
    // The cast just satisfies the list's element type; indexOf compares pointers and changes
    // nothing.
    const qsizetype own = ACad.Shapes.indexOf(const_cast<TBaseShape *>(AShape));
    if (own >= 0)
        return int(own);
    // Group members are matched by GUID, not by pointer, and a group inside a group is not
    // searched. The index returned is the group's, since that is its place in the drawing order.
    for (qsizetype i = ACad.Shapes.size() - 1; i >= 0; --i) {
        const auto *group = dynamic_cast<const TGroupedObject *>(ACad.Shapes[i]);
        if (!group)
            continue;
        for (const TBaseShape *child : group->Childs()) {
            if (child->FGUID == AShape->FGUID)
                return int(i);
        }
    }
    return -1;
}

// The index of the host's current drawing pass, made by the first set that asks for it.
TWallSetJoinIndex &passIndex(TPlanShapeHost &ACad)
{
    if (!ACad.FWallJoinIndex)
        ACad.FWallJoinIndex = std::make_shared<TWallSetJoinIndex>(ACad);
    // Entries hold boxes and outlines that are valid for a single pass, so a new pass number
    // rebuilds the index. The object itself stays with the host from pass to pass.
    if (ACad.FWallJoinIndex->Pass() != ACad.FDrawPass)
        ACad.FWallJoinIndex->Rebuild(ACad.FDrawPass);
    return *ACad.FWallJoinIndex;
}

// The pieces' pixel polygons as the entry's clipper paths, in the storage of the pass before.
void setPaths(const TPolyPolygonArr &APieces, ClipperLib::Paths &APaths)
{
    std::size_t n = 0;
    // The paths are counted first so that resize keeps the existing vectors, and clear below keeps
    // their capacity. Empty pieces are skipped: three pieces with an empty second one give two
    // paths, so path and piece numbers may differ.
    for (const TPolyPolygonWall &piece : APieces)
        n += piece.AFinalPoly.isEmpty() ? 0 : 1;
    APaths.resize(n);
    auto path = APaths.begin();
    for (const TPolyPolygonWall &piece : APieces) {
        if (piece.AFinalPoly.isEmpty())
            continue;
        path->clear();
        for (const QPoint &p : piece.AFinalPoly)
            path->emplace_back(ClipperLib::cInt(p.x()), ClipperLib::cInt(p.y()));
        ++path;
    }
}

// Adds to the paths already there, where setPaths replaces them: outside a pass the outlines of
// several sets are gathered in one list.
void appendPaths(const TPolyPolygonArr &APieces, ClipperLib::Paths &APaths)
{
    for (const TPolyPolygonWall &piece : APieces) {
        ClipperLib::Path path;
        path.reserve(size_t(piece.AFinalPoly.size()));
        for (const QPoint &p : piece.AFinalPoly)
            path.emplace_back(ClipperLib::cInt(p.x()), ClipperLib::cInt(p.y()));
        if (!path.empty())
            APaths.push_back(std::move(path));
    }
}

// The pixels a plain canvas on an image can show; empty for a device, a canvas that records
// its calls, or one without a target, which take every call.
QRect shownRect(const platform::canvas::TCanvas &ACanvas)
{
    // The exact type is compared because a class derived from TCanvas may do something else with
    // the calls, and leaving some out would then change its result.
    if (typeid(ACanvas) != typeid(platform::canvas::TCanvas) || ACanvas.Device())
        return QRect();
    return QRect(QPoint(0, 0), ACanvas.ImageSize());
}

// The pixels the outline pieces cover, the corners included.
QRect piecesBounds(const TPolyPolygonArr &APieces)
{
    int left = 0, top = 0, right = -1, bottom = -1;
    bool any = false;
    for (const TPolyPolygonWall &piece : APieces) {
        for (const QPoint &p : piece.AFinalPoly) {
            if (!any) {
                left = right = p.x();
                top = bottom = p.y();
                any = true;
                continue;
            }
            left = std::min(left, p.x());
            right = std::max(right, p.x());
            top = std::min(top, p.y());
            bottom = std::max(bottom, p.y());
        }
    }
    // QRect built from two points includes both corners. Without a point the result is a null
    // rectangle, which intersects nothing, so Draw treats a set with no outline as out of sight.
    return any ? QRect(QPoint(left, top), QPoint(right, bottom)) : QRect();
}

// Draw marks selected points with small squares, so a set that has one is not eligible for its
// early exit.
bool hasSelectedPoint(const TWallSet &ASet)
{
    for (const TWall *wall : ASet.Walls) {
        for (const TMyPoint &p : wall->Points) {
            if (p.Selected)
                return true;
        }
    }
    return false;
}

} // namespace

// Paints the set in layers: the filled outline, the openings, the patches over joins with lower
// sets, the solid walls, and then the marks for selected walls, points and the set itself. The
// markers record the stage reached. A std::exception is passed to the log and goes no further, so
// the caller can carry on with the next shape.
void TWallSet::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool, bool)
{
    TShapeErrorLog &log = FOwner->LogFile();
    TPiecesScope outline;
    try {
        log.SetMarker(QStringLiteral("TWallSet.Draw 1"));
        if (!FPreCalcVisible)
            return;
        // The scope covers the early return and exceptions too, so later shapes do not inherit the
        // winding mode.
        TFillModeScope winding(ACanvas, platform::canvas::TFillMode::fmWinding);
        // Within a pass the outline comes from what the set kept in the pass before while
        // its walls are unchanged; it is taken once: the joins of this set and of the sets
        // above it clip with it.
        TWallPaintKept *kept = FOwner->FInDrawPass && FOwner->FWallJoinIndex
            ? FOwner->FWallJoinIndex->KeptOf(*this)
            : nullptr;
        if (kept)
            kept->Outline(*FOwner, *this, outline.Pieces, true);
        else
            GetDrawPolyPolygonREAL(outline.Pieces, -1, false, true, true);
        if (FOwner->FInDrawPass) {
            // Stores the outline in the pass's index, where DrawIntersections finds it for this
            // set and for sets drawn later above it. An outline already there is left alone.
            TWallSetJoinIndex::TEntry *entry = passIndex(*FOwner).Find(*this);
            if (entry && !entry->HasOutline) {
                setPaths(outline.Pieces, entry->Outline);
                entry->HasOutline = true;
            }
        }
        log.SetMarker(QStringLiteral("TWallSet.Draw 2"));
        if (!AQuickDraw) {
            log.SetMarker(QStringLiteral("TWallSet.Draw 3"));
            SetPenPropertiesSettings(ACanvas, APrint);
            SetBrushPropertiesSettings(ACanvas, APrint);
            if (FOwner->FDrawWallsSemiTransparentMUTEX
                && FOwner->DrawTransparentWallsWhenModifyWalls) {
                ACanvas.Brush().Color = clWallSemiBrush;
                ACanvas.Pen().Color = clRed;
                // The mode stays on the pen until it is set back to pmCopy after the fill; without
                // that the openings and patches would be combined with the pixels below them.
                ACanvas.Pen().Mode = TPenMode::pmXor;
            }
            log.SetMarker(QStringLiteral("TWallSet.Draw 4"));
        }
        if (FSelected && !APrint)
            SetPenPropertiesSettings_SELECTED(ACanvas);
        // Within a pass, a set whose outline (with room for the widest pen) lies wholly
        // outside the image paints nothing there: its fill, joins and colours are left out.
        // Its outline is still taken above, for its faces and for the sets above it.
        if (FOwner->FInDrawPass && !FSelected && !HasSelectedWalls() && !HasShapesOnWalls()
            && !hasSelectedPoint(*this)) {
            const QRect shown = shownRect(ACanvas);
            // The 6 is the widest pen DrawIntersections uses. With a pen of width 3 the margin is
            // 6 + 4 = 10, so an image 800 pixels wide counts as -10 to 809 across.
            const int margin = std::max(ACanvas.Pen().Width, 6) + 4;
            if (!shown.isEmpty()
                && !shown.adjusted(-margin, -margin, margin, margin)
                        .intersects(piecesBounds(outline.Pieces))) {
                ReleasePolyPoly(outline.Pieces);
                // The pen is left in the same settings and mode that the full path sets after its
                // fill, so what is drawn next does not depend on the early exit.
                SetPenPropertiesSettings(ACanvas, APrint);
                ACanvas.Pen().Mode = TPenMode::pmCopy;
                log.SetMarker(QStringLiteral("TWallSet.Draw 12"));
                return;
            }
        }
        for (qsizetype i = 0; i < outline.Pieces.size(); ++i) {
            const QList<QPoint> &poly = outline.Pieces[i].AFinalPoly;
            if (poly.isEmpty())
                continue;
            ACanvas.Polygon(poly);
            // A closed set without hatch or openings: its outer and inner rings are joined
            // by an edge, which is painted over in the fill colour.
            if (i == 0 && Schraffur.isEmpty() && IsClosed() && !HasShapesOnWalls()) {
                // The edge painted over is the closing one, which Polygon draws from the last
                // point back to the first. The pen colour goes back afterwards for the remaining
                // pieces.
                const platform::canvas::TColor pen = ACanvas.Pen().Color;
                ACanvas.Pen().Color = ACanvas.Brush().Color;
                ACanvas.MoveTo(poly.last().x(), poly.last().y());
                ACanvas.LineTo(poly.first().x(), poly.first().y());
                ACanvas.Pen().Color = pen;
            }
        }
        log.SetMarker(QStringLiteral("TWallSet.Draw 4"));
        ReleasePolyPoly(outline.Pieces);
        // Takes off the selected pen and the XOR mode set for the fill, before the openings are
        // drawn.
        SetPenPropertiesSettings(ACanvas, APrint);
        ACanvas.Pen().Mode = TPenMode::pmCopy;
        DrawObjectsOnWall(ACanvas, false, false, AQuickDraw, APrint);
        log.SetMarker(QStringLiteral("TWallSet.Draw 5"));
        if (!APrint && FSelected) {
            if (ADrawSelectedFrame)
                DrawSelectedFrame(ACanvas);
            if (ADrawCenterPoint)
                DrawCenterPoint(ACanvas, false);
        }
        log.SetMarker(QStringLiteral("TWallSet.Draw 6"));
        DrawIntersections(ACanvas);
        log.SetMarker(QStringLiteral("TWallSet.Draw 7"));
        DrawColoredWalls(ACanvas);
        if (!APrint && HasSelectedWalls()) {
            log.SetMarker(QStringLiteral("TWallSet.Draw 8n"));
            for (qsizetype i = 0; i < Walls.size(); ++i) {
                if (!Walls[i]->Selected())
                    continue;
                ACanvas.Pen().Color = clWallSelectedPen;
                ACanvas.Brush().Color
                    = FOwner->OperationMode() == omMoveWall ? clRed : FOwner->SelectedShapeColor;
                TPiecesScope wall;
                // Passing the wall's index asks for the outline of that wall by itself, where -1
                // elsewhere asks for the whole set.
                GetDrawPolyPolygonREAL(wall.Pieces, int(i), true, true, false);
                drawPolygons(ACanvas, wall.Pieces);
            }
            DrawDirectionArrows(ACanvas);
            log.SetMarker(QStringLiteral("TWallSet.Draw 9n"));
        }
        if (!APrint) {
            log.SetMarker(QStringLiteral("TWallSet.Draw 10"));
            for (const TWall *wall : std::as_const(Walls)) {
                if (wall->Points.size() != 2)
                    continue;
                for (const TMyPoint &p : wall->Points) {
                    if (!p.Selected)
                        continue;
                    const TPoint px = MyPointToPoint(FOwner->DrawPointFromLogical(p));
                    ACanvas.Rectangle(px.x() - 2, px.y() - 2, px.x() + 3, px.y() + 3);
                }
            }
            log.SetMarker(QStringLiteral("TWallSet.Draw 11"));
        }
        if (!APrint && FSelected) {
            ACanvas.Pen().Mode = TPenMode::pmCopy;
            ACanvas.Pen().Color = clBlue;
            ACanvas.Pen().Width = 1;
            for (const TWall *wall : std::as_const(Walls)) {
                // One box at each wall's start marks the joints without doubling them, because a
                // wall's end is the next one's start.
                if (!wall->Points.isEmpty())
                    DrawHandleBox(ACanvas, FOwner->DrawPointFromLogical(wall->Points[0]));
            }
        }
        log.SetMarker(QStringLiteral("TWallSet.Draw 12"));
    } catch (const std::exception &E) {
        log.Handle_DrawEx(E, this);
    }
}

// Where this set overlaps wall sets below it, paints the common area in the fill colour, so that
// the outlines crossing there disappear. Within a drawing pass the outlines come from the shared
// index; outside one they are worked out here. Both ways lead to the same clipping and painting at
// the end.
void TWallSet::DrawIntersections(platform::canvas::TCanvas &ACanvas)
{
    ClipperLib::Paths subject, clip;
    // Within a pass the sets below come from the pass's index, with the boxes and outlines
    // taken once per set; the clipper receives the same paths in the same order as the walk
    // down the shape list outside a pass.
    std::vector<TWallSetJoinIndex::TEntry *> joined;
    const ClipperLib::Paths *ownPaths = &subject;
    TWallSetJoinIndex::TEntry *self = nullptr;
    if (FOwner->FInDrawPass) {
        TWallSetJoinIndex &index = passIndex(*FOwner);
        // A set that is neither in the plan's list nor directly in a top-level group has no place
        // in the drawing order, so there is nothing below it to join.
        const int own = index.DrawingIndex(*this);
        if (own < 0)
            return;
        self = index.Find(*this);
        index.Candidates(
            *this, own, self ? self->Box : TWallSetJoinIndex::WidenedBox(*FOwner, *this), joined);
        const auto outlineOf
            = [this](TWallSetJoinIndex::TEntry &AEntry) -> const ClipperLib::Paths & {
            // Sets drawn earlier in the pass have usually stored their outline in Draw; for the
            // others it is taken on first use and kept for the sets above.
            if (!AEntry.HasOutline) {
                TPiecesScope pieces;
                if (AEntry.Kept)
                    AEntry.Kept->Outline(*FOwner, *AEntry.Set, pieces.Pieces, false);
                else
                    AEntry.Set->GetDrawPolyPolygonREAL(pieces.Pieces, -1, false, true, false);
                setPaths(pieces.Pieces, AEntry.Outline);
                AEntry.HasOutline = true;
            }
            return AEntry.Outline;
        };
        bool anyClip = false;
        for (TWallSetJoinIndex::TEntry *entry : joined)
            anyClip = !outlineOf(*entry).empty() || anyClip;
        // This also covers an empty list of candidates, so past this point an empty joined means
        // that no pass is running.
        if (!anyClip)
            return;
        if (self) {
            ownPaths = &outlineOf(*self);
        } else {
            TPiecesScope pieces;
            GetDrawPolyPolygonREAL(pieces.Pieces, -1, false, true, false);
            appendPaths(pieces.Pieces, subject);
        }
    } else {
        const int own = drawingIndex(*FOwner, this);
        if (own < 0)
            return;
        const QRect ownBox = TWallSetJoinIndex::WidenedBox(*FOwner, *this);
        bool haveSubject = false;
        auto take = [&](const TWallSet &AOther) {
            // The set's own outline is worked out when the first overlapping set turns up, so a
            // set standing alone costs just the box tests.
            if (!haveSubject) {
                TPiecesScope pieces;
                GetDrawPolyPolygonREAL(pieces.Pieces, -1, false, true, false);
                appendPaths(pieces.Pieces, subject);
                haveSubject = true;
            }
            TPiecesScope other;
            // The cast is needed because GetDrawPolyPolygonREAL is not a const method, while the
            // shapes are walked as const.
            const_cast<TWallSet &>(AOther).GetDrawPolyPolygonREAL(
                other.Pieces, -1, false, true, false);
            appendPaths(other.Pieces, clip);
        };
        // The walk begins at the set's own index because that may be a group whose other members
        // have to be joined too. For a set at the top level the idx < own test leaves out the set
        // itself.
        for (int idx = own; idx >= 0; --idx) {
            const TBaseShape *shape = FOwner->Shapes[idx];
            if (!shape->FPreCalcVisible)
                continue;
            if (const auto *set = dynamic_cast<const TWallSet *>(shape)) {
                if (idx < own && TWallSetJoinIndex::WidenedBox(*FOwner, *set).intersects(ownBox))
                    take(*set);
            } else if (const auto *group = dynamic_cast<const TGroupedObject *>(shape)) {
                for (const TBaseShape *child : group->Childs()) {
                    const auto *set = dynamic_cast<const TWallSet *>(child);
                    // Members of a group are compared by GUID, and their order within the group
                    // does not matter: two overlapping members each patch the area they share.
                    if (set && set->FGUID != FGUID
                        && TWallSetJoinIndex::WidenedBox(*FOwner, *set).intersects(ownBox))
                        take(*set);
                }
            }
        }
        if (clip.empty())
            return;
    }
    // The clipper takes the paths in the order of the walk down the shape list; within a
    // pass the overlap is the one kept while those paths are unchanged.
    std::vector<const ClipperLib::Paths *> clips;
    // Outside a pass the outlines of the lower sets lie together in clip; within one each entry
    // supplies its own list, passed by pointer without copying.
    if (joined.empty()) {
        clips.push_back(&clip);
    } else {
        clips.reserve(joined.size());
        for (const TWallSetJoinIndex::TEntry *entry : joined)
            clips.push_back(&entry->Outline);
    }
    TPixelPolygons fresh;
    // Points to the local list unless the kept overlap is used, so the painting below works the
    // same for both.
    const TPixelPolygons *overlap = &fresh;
    const bool clipped = self && self->Kept ? self->Kept->Overlap(*ownPaths, clips, overlap)
                                            : ClipWallOverlap(*ownPaths, clips, fresh);
    SetBrushPropertiesSettings(ACanvas, false);
    const platform::canvas::TColor penColor = ACanvas.Pen().Color;
    const int penWidth = ACanvas.Pen().Width;
    // The pen takes the fill colour and is made wide because the outline's lines run along the
    // edge of the overlap: a fill alone would leave part of them visible.
    ACanvas.Pen().Color = ACanvas.Brush().Color;
    ACanvas.Pen().Width = FOwner->FINPDFPRINTINGMODE ? 6 : 3;
    if (clipped) {
        for (const QList<QPoint> &poly : *overlap)
            ACanvas.Polygon(poly);
    }
    // Colour and width go back to what the caller had; the brush keeps the set's own settings.
    ACanvas.Pen().Color = penColor;
    ACanvas.Pen().Width = penWidth;
}

// Paints the walls with a solid fill of their own one by one over the finished set. It runs after
// DrawIntersections, whose patches would otherwise cover their colour. The brush is left in the
// last wall's colour.
void TWallSet::DrawColoredWalls(platform::canvas::TCanvas &ACanvas)
{
    for (qsizetype i = 0; i < Walls.size(); ++i) {
        if (!Walls[i]->FSolidFuellung)
            continue;
        ACanvas.Brush().Color = Walls[i]->GetBrushColor();
        TPiecesScope wall;
        GetDrawPolyPolygonREAL(wall.Pieces, int(i), true, true, false);
        drawPolygons(ACanvas, wall.Pieces);
    }
}

// Marks the direction of each selected wall with a triangle at its start and a dashed line along
// it. The points are built in plan coordinates and turned into pixels at the end, so the marks
// scale with the wall's thickness.
void TWallSet::DrawDirectionArrows(platform::canvas::TCanvas &ACanvas)
{
    for (const TWall *wall : std::as_const(Walls)) {
        if (!wall->Selected() || wall->Points.size() < 2)
            continue;
        const TMyPoint &P0 = wall->Points[0], &P1 = wall->Points[1];
        const double h = wall->FDicke / 2;
        // For a wall from (0, 0) to (10, 0) with thickness 2, h is 1 and M is (1, 0). Turning M
        // about the start gives L and R at (0, 1) and (0, -1) and B at (-1, 0); E is (9, 0) turned
        // about the end, so (11, 0).
        const TMyPoint M = PointAlongLine(P0, P1, float(h));
        const TMyPoint L = turned(M, P0, 90), R = turned(M, P0, -90), B = turned(M, P0, 180);
        const TMyPoint E = turned(PointAlongLine(P1, P0, float(h)), P1, 180);
        ACanvas.Pen().Color = clWallSelectedPen;
        ACanvas.Pen().Width = 1;
        ACanvas.Brush().Color = FOwner->WorkspaceColor();
        // The base crosses the wall at its start over the full thickness and the tip M lies half a
        // thickness further in, so the triangle points from start to end.
        TPixelScratch head;
        *head << ViewPixel(*FOwner, L) << ViewPixel(*FOwner, R) << ViewPixel(*FOwner, M);
        DrawPixelPolygon(ACanvas, *head);
        ACanvas.Pen().Style = TPenStyle::psDash;
        TPixelScratch line;
        *line << ViewPixel(*FOwner, B) << ViewPixel(*FOwner, E);
        DrawPixelPolyline(ACanvas, *line, true);
        // Back to solid, or the next wall's triangle would get a dashed border.
        ACanvas.Pen().Style = TPenStyle::psSolid;
    }
}

// Draws the preview of a chain being entered: snap rays and points first, then the outline, the
// input line, the openings and the lengths. The outline is taken once and serves the fill, the
// green line and the dimensions.
void TWallSet::DrawWhileCreating(platform::canvas::TCanvas &ACanvas, std::uint8_t)
{
    if (!FVisible)
        return;
    TPiecesScope outline;
    GetDrawPolyPolygonREAL(outline.Pieces, -1, false, false, false);
    // The silver brush and pen are meant for the snap rays and points; the selected pen below
    // replaces the pen for the outline.
    ACanvas.Brush().Color = clSilver;
    ACanvas.Brush().Style = platform::canvas::TBrushStyle::bsSolid;
    ACanvas.Pen().Mode = TPenMode::pmCopy;
    ACanvas.Pen().Color = clSilver;
    ACanvas.Pen().Width = 1;
    // Cleared even when the enhanced mode is off, so that no snap points from an earlier redraw
    // stay behind.
    FOwner->FWallCreateSnapPts.clear();
    if (FOwner->EnhancedWallCreationMode) {
        CreateSnapRays(ACanvas);
        BuildWallSnapPoints(ACanvas);
    }
    SetPenPropertiesSettings_SELECTED(ACanvas);
    if (FOwner->FDrawWallsSemiTransparentMUTEX && FOwner->DrawTransparentWallsWhenModifyWalls) {
        // While walls are shown semi-transparent the preview is not filled, except in the creation
        // modes listed, which set a brush colour and an XOR pen.
        ACanvas.Brush().Style = platform::canvas::TBrushStyle::bsClear;
        const TOperationMode mode = FOwner->OperationMode();
        if (mode == omWall || mode == omWallMode1 || mode == omRoom_Type1
            || mode == omCreateOrthoWall) {
            ACanvas.Brush().Color = clWallSemiBrush;
            ACanvas.Pen().Color = clRed;
            ACanvas.Pen().Mode = TPenMode::pmXor;
        }
    }
    drawPolygons(ACanvas, outline.Pieces);
    // The line being drawn: the face on it for a face input mode, else the centre line.
    ACanvas.Pen().Width = 2;
    ACanvas.Pen().Color = clGreen;
    for (const TPolyPolygonWall &piece : std::as_const(outline.Pieces)) {
        const TArrMySPoint &line = FWallInputMode == TMakeParLinesInputMode::imLowerLine
            ? piece.AInner
            : FWallInputMode == TMakeParLinesInputMode::imUpperLine ? piece.AOuter
                                                                    : piece.AWrld;
        TPixelScratch pixels;
        for (const TMySPoint &p : line)
            *pixels << ViewPixel(*FOwner, MyPoint(p.X, p.Y));
        // A line needs two points, so pieces with fewer are left out.
        if (pixels->size() > 1)
            DrawPixelPolyline(ACanvas, *pixels, true);
    }
    DrawObjectsOnWall(ACanvas, false, false, false, false);
    // The pen may still be in XOR mode from the semi-transparent preview, and the dimensions have
    // to be drawn plainly.
    ACanvas.Pen().Mode = TPenMode::pmCopy;
    // The faces' lengths beside them.
    const double t = std::trunc(FOwner->GetPixelFromMeter(FDickeToUse));
    // The clamp comes before the narrowing: an accuracy of 300 becomes 255, where the plain cast
    // would wrap it to 44.
    const auto decimals = std::uint8_t(std::clamp(FOwner->Accuracy, 0, 255));
    const platform::rtl::TFormatSettings &fs = platform::rtl::RegionalSettings();
    for (const TPolyPolygonWall &piece : std::as_const(outline.Pieces)) {
        // Both faces are read with the same index below, so they need the same number of points,
        // and at least two for an edge.
        if (piece.AOuter.size() != piece.AInner.size() || piece.AOuter.size() <= 1)
            continue;
        for (qsizetype e = piece.AOuter.size() - 1; e >= 1; --e) {
            const TMySPoint &o1 = piece.AOuter[e], &o0 = piece.AOuter[e - 1];
            const double outer = FTemp == -1 ? 2 * t : t;
            const double lo = Distance(o1.X, o1.Y, o0.X, o0.Y);
            // An edge without length has no direction to place a label along and is left out; the
            // other face's edge is tested separately.
            if (lo > 0) {
                DrawLengthDimension(ACanvas, FOwner->DrawPointFromLogical(o1),
                    FOwner->DrawPointFromLogical(o0), lo, true, outer, decimals, fs);
            }
            const TMySPoint &i1 = piece.AInner[e], &i0 = piece.AInner[e - 1];
            const double li = Distance(i1.X, i1.Y, i0.X, i0.Y);
            if (li > 0) {
                DrawLengthDimension(ACanvas, FOwner->DrawPointFromLogical(i1),
                    FOwner->DrawPointFromLogical(i0), li, false, t, decimals, fs);
            }
        }
    }
}

// Fills the host's export list from the outline in plan coordinates: one filled polygon per piece,
// the same contour again as single lines, and then the openings. The list is cleared first, so it
// holds this set alone.
void TWallSet::CreateExportItems()
{
    TExportUtils &ex = ExportUtilOf(*FOwner);
    ex.ClearItems();
    {
        TPiecesScope outline;
        GetDrawPolyPolygonREAL(outline.Pieces, -1, false, true, false);
        for (const TPolyPolygonWall &piece : std::as_const(outline.Pieces)) {
            const TArrMySPoint &poly = piece.AFinalWrldPoly;
            if (poly.isEmpty())
                continue;
            ex.AddMultiPoly(GetBrushColor());
            for (const TMySPoint &p : poly)
                ex.AddLastMultiPolyPoint(p.X, p.Y);
            // The polygon is closed by repeating its first point, and the contour by a line from
            // last to first. A piece with 4 corners gives 5 polygon points and 4 lines.
            ex.AddLastMultiPolyPoint(poly.first().X, poly.first().Y);
            for (qsizetype i = 1; i < poly.size(); ++i)
                ex.AddLinie(poly[i - 1].X, poly[i - 1].Y, poly[i].X, poly[i].Y);
            ex.AddLinie(poly.last().X, poly.last().Y, poly.first().X, poly.first().Y);
        }
    }
    ExportObjectsOnWall();
}

void TWallSet::Dump_Error(QStringList *ALines) const
{
    // The base class writes its part first and is called even with a null list; the check below
    // guards just the lines added here.
    TBaseShape::Dump_Error(ALines);
    if (!ALines)
        return;
    const platform::rtl::TFormatSettings &fs = platform::rtl::RegionalSettings();
    const auto number = [&fs](float AValue) {
        // NaN is spelled out so that a broken coordinate stands out in the dump instead of
        // depending on the number format.
        return std::isnan(AValue) ? QStringLiteral("!NOT A NUMBER")
                                  : platform::rtl::FloatToStr(AValue, fs);
    };
    ALines->append(QStringLiteral("walls = ") + QString::number(Walls.size()));
    for (qsizetype i = 0; i < Walls.size(); ++i) {
        ALines->append(QStringLiteral(" Wall[%1]").arg(i));
        const TArrMyPoint &points = Walls[i]->Points;
        for (qsizetype j = 0; j < points.size(); ++j) {
            ALines->append(QStringLiteral("    Point[%1] X=(%2)  Y=(%3)")
                               .arg(j)
                               .arg(number(points[j].X), number(points[j].Y)));
        }
    }
}

} // namespace plan
