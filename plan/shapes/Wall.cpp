/*
 * Keeps the state of single walls and of the chains that own them: defaults, ownership, selection,
 * hit tests, transforms and copying. Freeing runs downwards, from a chain to its walls and from a
 * wall to its doors and windows. Those objects are placed by a distance from the wall's first
 * point and a length, so turning a wall leaves both values alone, while flipping or scaling
 * recomputes them. Chain transforms read a source chain, paired with this one by wall index, so
 * both must have the same order. Outline hit tests compare polygons and click in view pixels.
 */
#include "plan/shapes/Wall.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/Door.h"
#include "plan/shapes/Layer.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/UndoBlockScope.h"
#include "platform/canvas/Region.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/RegionalSettings.h"

#include <algorithm>
#include <cmath>

namespace plan {

namespace {

// Takes a wall corner to view pixels by the same conversion that the click goes through, so both
// can be compared in one region test.
TPoint pixelOf(const TPlanShapeHost &ACad, const TMySPoint &APoint)
{
    return MyPointToPoint(ACad.DrawPointFromLogical(APoint));
}

} // namespace

// ---- TWall

TWall::TWall(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
}

TWall::~TWall()
{
    ClearShapesOnWall();
}

void TWall::Create()
{
    // The base defaults come first, since the lines below replace some of them. The thickness of
    // 0.2 holds unless the control's wall options are switched on.
    TBaseShape::Create();
    FArrowType = 0;
    Enabled = true;
    FDicke = 0.2;
    ClearShapesOnWall();
    FDetailSaveMode = 1;
    FSolidFuellung = false;
    if (FOwner->DefaultWallOptions.UseOptions)
        FDicke = FOwner->DefaultWallOptions.Width;
}

void TWall::ClearShapesOnWall()
{
    // The list is emptied before the first delete, so code that runs while an object is destroyed
    // finds no pointer to a freed one.
    const QList<TBaseShape *> objects = std::exchange(ShapesOnWall, {});
    for (TBaseShape *object : objects)
        delete object;
}

void TWall::SortObjectsOnWall()
{
    std::stable_sort(ShapesOnWall.begin(), ShapesOnWall.end(),
        [](const TBaseShape *a, const TBaseShape *b) { return a->FDistToPivot < b->FDistToPivot; });
}

void TWall::Deselect()
{
    SetSelected(false);
    for (TBaseShape *object : std::as_const(ShapesOnWall))
        object->SetSelected(false);
}

void TWall::DeselectAllPoints()
{
    TBaseShape::DeselectAllPoints();
    for (TBaseShape *object : std::as_const(ShapesOnWall))
        object->DeselectAllPoints();
}

double TWall::Length() const
{
    if (Points.size() < 2)
        return 0;
    return Distance(Points[0].X, Points[0].Y, Points[1].X, Points[1].Y);
}

// Swaps only X and Y; other fields of the two points stay at their index. A wall without both ends
// is left unchanged.
void TWall::Flip()
{
    if (Points.size() < 2)
        return;
    std::swap(Points[0].X, Points[1].X);
    std::swap(Points[0].Y, Points[1].Y);
    const double length = Length();
    for (TBaseShape *object : std::as_const(ShapesOnWall)) {
        // The object's far end becomes its near end. On a wall of 5 m, an object at 1 with length
        // 0.9 moves to 5 - (1 + 0.9) = 3.1.
        object->FDistToPivot = length - (object->FDistToPivot + object->FLaenge);
        if (auto *door = dynamic_cast<TDoor *>(object))
            door->FMirrored = !door->FMirrored;
    }
}

TMakeParLinesInputMode TWall::InputMode() const
{
    // A wall without a parent, or whose parent is no wall set, counts as drawn by its centre line.
    if (const auto *set = dynamic_cast<const TWallSet *>(FParent))
        return set->FWallInputMode;
    return TMakeParLinesInputMode::imCenterLine;
}

int TWall::IsClickedPoint(const TMyPoint &LogicalClickPos, TBaseShape *&AChildShape)
{
    return TBaseShape::IsClickedPoint(LogicalClickPos, AChildShape);
}

void TWall::Scale(const TMyPoint &CP, double scaleFX, double scaleFY,
    const TBaseShape *AOriginalShape, platform::canvas::TCanvas *ACanvas)
{
    const auto *original = dynamic_cast<const TWall *>(AOriginalShape);
    TBaseShape::Scale(CP, scaleFX, scaleFY, AOriginalShape, ACanvas);
    // The end points are already handled by the base call. With wall scaling off, the objects keep
    // their distance and length in metres.
    if (!FOwner->ScaleWalls || !original || original->Points.size() < 2 || Points.isEmpty())
        return;
    const TMyPoint o0 = original->Points[0];
    const TMyPoint o1 = original->Points[1];
    auto scaled = [&](const TMyPoint &p) {
        return MyPoint(float(CP.X + (double(p.X) - CP.X) * scaleFX),
            float(CP.Y + (double(p.Y) - CP.Y) * scaleFY));
    };
    // Objects are paired by index, so both lists must be in the same order; surplus objects on
    // either side are ignored.
    const qsizetype count = std::min(ShapesOnWall.size(), original->ShapesOnWall.size());
    for (qsizetype k = 0; k < count; ++k) {
        const TBaseShape &from = *original->ShapesOnWall[k];
        // Both ends of the object are found on the original line, scaled as points and measured
        // again from this wall's start. For a wall from 0 to 10 on the X axis, CP at 0 and factor
        // 2, an object at 3 with length 1 has ends 6 and 8, giving distance 6 and length 2.
        const TMyPoint s = scaled(PointAlongLine(o0, o1, float(from.FDistToPivot)));
        const TMyPoint e = scaled(PointAlongLine(o0, o1, float(from.FDistToPivot + from.FLaenge)));
        const double ds = Distance(Points[0].X, Points[0].Y, s.X, s.Y);
        const double de = Distance(Points[0].X, Points[0].Y, e.X, e.Y);
        ShapesOnWall[k]->FDistToPivot = ds;
        ShapesOnWall[k]->FLaenge = de - ds;
    }
}

void TWall::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    const auto *other = dynamic_cast<const TWall *>(AShape);
    // Self-assignment must stop here, because clearing the objects below would free the very ones
    // to be copied.
    if (!other || other == this)
        return;
    FDicke = other->FDicke;
    // The copy points at the source's set at first; TWallSet::Assign puts its own set in
    // afterwards.
    FParent = other->FParent;
    Enabled = other->Enabled;
    ClearShapesOnWall();
    // The copies record no steps; a command that blocked the history keeps it blocked.
    TUndoBlockScope blocked(*FOwner);
    for (const TBaseShape *object : other->ShapesOnWall)
        AddShapeOnWall(object);
}

// ---- TWallSet

TWallSet::TWallSet(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
}

TWallSet::~TWallSet()
{
    ClearWalls();
}

void TWallSet::Create()
{
    TBaseShape::Create();
    FDickeToUse = 0.365;
    ClearWalls();
    FOuterPoints.clear();
    FInnerPoints.clear();
    FPen.Width = 2;
    FPen.Color = 0x000000;
    FBrush.Color = 0xC0C0C0;
    FMergeToWallSet = nullptr;
    FWallInputMode = TMakeParLinesInputMode::imCenterLine;
    const TLayer *layer = FOwner->ActiveLayerGUID.isEmpty()
        ? nullptr
        : FOwner->GetLayerByGUID(FOwner->ActiveLayerGUID);
    // The default wall colour applies only when no active layer is found or the layer ignores its
    // own settings; otherwise the brush colour set above stays.
    const bool defaultColour = !layer || layer->IgnoreVisibleLayerSettings;
    if (defaultColour && FOwner->DefaultWallOptions.UseOptions)
        SetBrushColor(FOwner->DefaultWallOptions.Color, cmOBJECTDefinesColor);
    FColorIndex = 0;
    FBrushColorIndex = 0;
    FDetailSaveMode = 1;
    FSolidFuellung = false;
    Handle_Default_BS_Properties();
}

void TWallSet::ClearWalls()
{
    const QList<TWall *> walls = std::exchange(Walls, {});
    for (TWall *wall : walls)
        delete wall;
}

// The set owns the wall from here on and frees it in ClearWalls, so the same wall must not be
// added twice. The parent link lets the wall find the set's input mode.
void TWallSet::AddWall(TWall *AWall, bool)
{
    if (!AWall)
        return;
    AWall->FParent = this;
    Walls.append(AWall);
}

int TWallSet::GetIndexOfWall(const QString &AGUID) const
{
    for (int i = 0; i < Walls.size(); ++i) {
        if (Walls[i]->FGUID == AGUID)
            return i;
    }
    return -1;
}

bool TWallSet::HasSelectedWalls() const
{
    return std::any_of(Walls.cbegin(), Walls.cend(), [](const TWall *w) { return w->Selected(); });
}

void TWallSet::Deselect()
{
    // The earlier value is put back, also after an exception, so a caller that already holds
    // events back keeps them held.
    const bool saved = FOwner->FSelectionEventMutex;
    FOwner->FSelectionEventMutex = true;
    try {
        SetSelected(false);
        for (TWall *wall : std::as_const(Walls))
            wall->Deselect();
    } catch (...) {
        FOwner->FSelectionEventMutex = saved;
        throw;
    }
    FOwner->FSelectionEventMutex = saved;
}

void TWallSet::DeselectAllPoints()
{
    for (TWall *wall : std::as_const(Walls))
        wall->DeselectAllPoints();
}

void TWallSet::DissolveLayer()
{
    TBaseShape::DissolveLayer();
    for (TWall *wall : std::as_const(Walls))
        wall->DissolveLayer();
}

bool TWallSet::IsClosed() const
{
    // Fewer than three walls cannot enclose an area. The point counts are checked before first()
    // and last() are used on them.
    if (Walls.size() < 3 || Walls.first()->Points.size() < 2 || Walls.last()->Points.size() < 2)
        return false;
    const TMyPoint &a = Walls.first()->Points.first();
    const TMyPoint &b = Walls.last()->Points.last();
    return a.X == b.X && a.Y == b.Y;
}

// The walls' corners (each wall's own box) and the help points: minima for the top-left,
// maxima for the right-bottom. Without walls the start value takes part.
TMyPoint TWallSet::bounds(bool ARightBottom) const
{
    const auto pick = [ARightBottom](float a, float b) {
        return ARightBottom ? std::max(a, b) : std::min(a, b);
    };
    TMyPoint result = ARightBottom ? MyPoint(-100000, -100000) : MyPoint(0, 0);
    for (int i = 0; i < Walls.size(); ++i) {
        const TMyPoint p = ARightBottom ? Walls[i]->GetRightBottom() : Walls[i]->GetTopLeft();
        // The first wall replaces the start value instead of being compared with it. Otherwise a
        // set lying between X 5 and 9 would report 0 as its left edge.
        result.X = i == 0 ? p.X : pick(result.X, p.X);
        result.Y = i == 0 ? p.Y : pick(result.Y, p.Y);
    }
    for (const TMySPoint &h : HelpPoints) {
        result.X = pick(result.X, h.X);
        result.Y = pick(result.Y, h.Y);
    }
    return result;
}

TMyPoint TWallSet::GetTopLeft() const
{
    return bounds(false);
}

TMyPoint TWallSet::GetRightBottom() const
{
    return bounds(true);
}

// The returned index belongs to the wall handed back in AChildShape and means nothing without it.
// At a corner shared by two walls the earlier wall in the chain wins.
int TWallSet::IsClickedPoint(const TMyPoint &LogicalClickPos, TBaseShape *&AChildShape)
{
    AChildShape = nullptr;
    for (TWall *wall : std::as_const(Walls)) {
        TBaseShape *dummy = nullptr;
        const int i = wall->IsClickedPoint(LogicalClickPos, dummy);
        if (i != -1) {
            AChildShape = wall;
            return i;
        }
    }
    return -1;
}

bool TWallSet::IsClicked(
    const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *, TBaseShape *&AClickedShape, int)
{
    bool result = false;
    TPolyPolygonArr pieces;
    // Asks for the pieces of the whole set, selected or not, without storing the faces as help
    // points, so a click test leaves those as they are.
    GetDrawPolyPolygonREAL(pieces, -1, false, true, false);
    const TPoint click = MyPointToPoint(FOwner->DrawPointFromLogical(LogicalClickPos));
    for (const TPolyPolygonWall &piece : std::as_const(pieces)) {
        const auto region = platform::canvas::TRegion::CreatePolygonRgn(
            piece.AFinalPoly, platform::canvas::TFillMode::fmAlternate);
        if (region.PtInRegion(click.x(), click.y())) {
            AClickedShape = this;
            result = true;
            break;
        }
    }
    // A door or window under the click wins over the set.
    int wall = -1, object = -1;
    GetShapeOnWallByKoord(LogicalClickPos, wall, object);
    if (wall != -1 && object != -1) {
        AClickedShape = Walls[wall]->ShapesOnWall[object];
        result = true;
    }
    return result;
}

bool TWallSet::IsClickedWall(const TMyPoint &LogicalClickPos, TWall *&AWall)
{
    AWall = nullptr;
    const TPoint click = MyPointToPoint(FOwner->DrawPointFromLogical(LogicalClickPos));
    // The quadrilaterals of neighbouring walls can overlap at a corner; the first match in chain
    // order is taken.
    for (TWall *wall : std::as_const(Walls)) {
        TMySPoint o1, o2, i1, i2;
        if (!wall->GetOuterWallExtension(o1, o2, i1, i2))
            continue;
        const QList<QPoint> corners { pixelOf(*FOwner, o1), pixelOf(*FOwner, o2),
            pixelOf(*FOwner, i1), pixelOf(*FOwner, i2) };
        const auto region = platform::canvas::TRegion::CreatePolygonRgn(
            corners, platform::canvas::TFillMode::fmAlternate);
        if (region.PtInRegion(click.x(), click.y())) {
            AWall = wall;
            return true;
        }
    }
    return false;
}

bool TWallSet::SelectWallByClick(const TMyPoint &mp, platform::canvas::TCanvas *)
{
    TWall *hit = nullptr;
    // A click beside the walls returns before anything changes, so the earlier selection and
    // keyboard input remain.
    if (!IsClickedWall(mp, hit))
        return false;
    for (TWall *wall : std::as_const(Walls))
        wall->SetSelected(wall == hit);
    TPlanShapeHost &cad = *FOwner;
    // Four significant digits in the regional number format: a length of 12.3456 shows as 12.35.
    cad.CurrKeyInp = platform::rtl::FloatToStrF(hit->Length(),
        platform::rtl::TFloatFormat::ffGeneral, 4, 0, platform::rtl::RegionalSettings());
    cad.KeyInpX = cad.GetLangText(QStringLiteral("laengem"), QStringLiteral("Länge[m]"));
    cad.KeyInpY.clear();
    cad.KeyInpWallClear = true;
    cad.CurKeyboardInputMode = 5;
    return true;
}

void TWallSet::Rotate(const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape,
    platform::canvas::TCanvas *ACanvas)
{
    const auto *original = dynamic_cast<const TWallSet *>(AOriginalShape);
    if (!original)
        original = this;
    const qsizetype count = std::min(Walls.size(), original->Walls.size());
    // The qualified call runs the base rotation directly on each wall. Doors and windows need no
    // change, as turning does not alter distances along the wall.
    for (qsizetype i = 0; i < count; ++i)
        Walls[i]->TBaseShape::Rotate(CP, Angle, original->Walls[i], ACanvas);
    // Counts from the original's angle: 30 with Angle 15 gives 45 however often it is called.
    // Without an original the set is its own source, and a second call gives 60.
    FAngle = float(original->FAngle + Angle);
    FScaleTemp = TMySPoint { CP.X, CP.Y };
}

void TWallSet::Scale(const TMyPoint &CP, double scaleFX, double scaleFY,
    const TBaseShape *AOriginalShape, platform::canvas::TCanvas *ACanvas)
{
    const auto *original = dynamic_cast<const TWallSet *>(AOriginalShape);
    if (!original)
        original = this;
    const qsizetype count = std::min(Walls.size(), original->Walls.size());
    for (qsizetype i = 0; i < count; ++i)
        Walls[i]->Scale(CP, scaleFX, scaleFY, original->Walls[i], ACanvas);
    FScaleTemp = TMySPoint { CP.X, CP.Y };
    // The inverse factors are stored; a factor of 0 has none, so 1 is used instead of dividing by
    // zero.
    FScaleTempX = scaleFX != 0 ? 1 / scaleFX : 1;
    FScaleTempY = scaleFY != 0 ? 1 / scaleFY : 1;
    if (FOwner->ScaleWalls) {
        // The thickness grows by the mean of both factors, taken without sign so that mirroring
        // keeps it positive: 0.365 with factors 2 and -1 becomes 0.365 * 3 / 2 = 0.5475. Every
        // wall then gets this one value, and individual thicknesses are lost.
        FDickeToUse = original->FDickeToUse * (std::abs(scaleFX) + std::abs(scaleFY)) / 2;
        for (TWall *wall : std::as_const(Walls))
            wall->FDicke = FDickeToUse;
    }
    // Help points take part in bounds(), so ones from before the scaling would distort the box.
    HelpPoints.clear();
}

// Changes measures only, not the wall points. Objects keep their relative places only if the
// points are scaled by the same factor.
void TWallSet::ScaleValues(double ascaleFX)
{
    FDickeToUse *= ascaleFX;
    for (TWall *wall : std::as_const(Walls)) {
        wall->FDicke *= ascaleFX;
        for (TBaseShape *object : std::as_const(wall->ShapesOnWall)) {
            object->FDistToPivot *= ascaleFX;
            object->FLaenge *= ascaleFX;
        }
    }
}

void TWallSet::MoveWalls(double XDiff, double YDiff, const TWallSet *ASrcShape)
{
    if (Walls.isEmpty() || !ASrcShape || ASrcShape->Walls.size() != Walls.size())
        return;
    for (qsizetype i = 0; i < Walls.size(); ++i) {
        TArrMyPoint &points = Walls[i]->Points;
        const TArrMyPoint &source = ASrcShape->Walls[i]->Points;
        const qsizetype count = std::min(points.size(), source.size());
        for (qsizetype j = 0; j < count; ++j) {
            // The offset is counted from the source, not from the current position: a source X of
            // 2 with XDiff 0.5 gives 2.5 on every call. If the set itself is passed as the source,
            // the moves add up.
            points[j].X = float(source[j].X + XDiff);
            points[j].Y = float(source[j].Y + YDiff);
        }
    }
}

void TWallSet::AquireChildPoints(TArrMyPoint &AOutPoints) const
{
    AOutPoints.clear();
    for (const TWall *wall : Walls) {
        for (const TMyPoint &p : wall->Points) {
            // Only the coordinates are passed on; the other fields keep their defaults. Shared
            // corners appear twice, so three walls of two points give six entries.
            TMyPoint bare;
            bare.X = p.X;
            bare.Y = p.Y;
            AOutPoints.append(bare);
        }
    }
}

void TWallSet::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    const auto *other = dynamic_cast<const TWallSet *>(AShape);
    if (!other || other == this)
        return;
    FDickeToUse = other->FDickeToUse;
    FWallInputMode = other->FWallInputMode;
    ClearWalls();
    const bool saved = FOwner->UndoBlocked();
    FOwner->SetUndoBlocked(true);
    try {
        for (const TWall *from : other->Walls) {
            auto *wall = NewShapeObject<TWall>(FOwner);
            // The wall is handed to the set before it is filled, so that if Assign throws, the set
            // still owns it and frees it.
            AddWall(wall, false);
            wall->Assign(from);
            // Needed after Assign, which has just copied the parent of the source wall.
            wall->FParent = this;
            wall->FDicke = from->FDicke;
        }
    } catch (...) {
        FOwner->SetUndoBlocked(saved);
        throw;
    }
    FOwner->SetUndoBlocked(saved);
}

} // namespace plan
