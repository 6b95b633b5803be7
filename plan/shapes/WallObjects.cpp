// The doors and windows on walls: keeping them in order, fitting copies of them to their
// wall for drawing and export, moving, deleting and finding them, with the undo steps these
// operations record.
#include "plan/core/GeometricOps.h"
#include "plan/shapes/CompoundMove.h"
#include "plan/shapes/Door.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeFactory.h"
#include "plan/shapes/UndoBlockScope.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/Window.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace plan {

namespace {

bool isDoorOrWindow(const TBaseShape *AShape)
{
    return dynamic_cast<const TDoor *>(AShape) || dynamic_cast<const TWindow *>(AShape);
}

// A factory copy of the object (same kind, assigned from it), or null for a kind without a
// class.
std::unique_ptr<TBaseShape> copyOf(TPlanShapeHost &ACad, const TBaseShape &AShape)
{
    std::unique_ptr<TBaseShape> copy(ACad.NewShape(ShapeTypeOf(&AShape)));
    if (copy)
        copy->Assign(&AShape);
    return copy;
}

// Turns a door over to the other face of its wall, its hinge staying where it is. The door
// opens to the left of its first-to-second point direction, so exchanging the two points
// (the mirror flag) turns it over and the hinge flag moves the hinge back. A scale across the
// wall cannot do this: both points of a door lie on the wall's line. A window's symbol is the
// same on both faces.
void turnOverOnWall(TBaseShape &AObject)
{
    if (auto *door = dynamic_cast<TDoor *>(&AObject)) {
        door->FMirrored = !door->FMirrored;
        door->FRichtung = !door->FRichtung;
    }
}

// Whether a door fitted to the wall as it comes opens towards the middle of the wall's set
// (the middle of its box) rather than away from it: it opens to the left of the wall's
// direction as the view shows it (y growing downwards). A wall without its set, or one whose
// line runs through the middle, takes the middle as lying to the right.
bool opensTowardsTheMiddle(const TWall &AWall)
{
    if (AWall.Points.size() < 2 || !AWall.FParent)
        return false;
    const TMyPoint tl = AWall.FParent->GetTopLeft();
    const TMyPoint rb = AWall.FParent->GetRightBottom();
    const double mx = (double(tl.X) + rb.X) / 2;
    const double my = (double(tl.Y) + rb.Y) / 2;
    const TMyPoint &a = AWall.Points[0];
    const TMyPoint &b = AWall.Points[1];
    const double cross
        = (double(b.X) - a.X) * (my - a.Y) - (double(b.Y) - a.Y) * (mx - a.X);
    return cross < 0;
}

// Puts a flag back when the scope ends, however it ends.
class TFlagKeeper
{
public:
    TFlagKeeper(bool &AFlag, bool AValue)
        : FFlag(AFlag)
        , FSaved(AFlag)
    {
        FFlag = AValue;
    }
    ~TFlagKeeper() { FFlag = FSaved; }
    TFlagKeeper(const TFlagKeeper &) = delete;
    TFlagKeeper &operator=(const TFlagKeeper &) = delete;

private:
    bool &FFlag;
    bool FSaved;
};

// Frees the control's fitted copy when the scope ends.
class TTempDrawObjectScope
{
public:
    explicit TTempDrawObjectScope(TPlanShapeHost &ACad, std::unique_ptr<TBaseShape> ACopy)
        : FCad(ACad)
    {
        delete std::exchange(FCad.FTempDrawObject, ACopy.release());
    }
    ~TTempDrawObjectScope() { delete std::exchange(FCad.FTempDrawObject, nullptr); }
    TTempDrawObjectScope(const TTempDrawObjectScope &) = delete;
    TTempDrawObjectScope &operator=(const TTempDrawObjectScope &) = delete;

private:
    TPlanShapeHost &FCad;
};

} // namespace

// ---- TWall

void TWall::AddShapeOnWall(const TBaseShape *AShape)
{
    if (!AShape)
        return;
    std::unique_ptr<TBaseShape> copy = copyOf(*FOwner, *AShape);
    if (!copy)
        return;
    // The object being placed keeps the face the mouse chose (its side value, set by the
    // placing move) as its own flags: the side value itself is not stored with the plan.
    if (AShape == FOwner->FNextWallObject) {
        if (opensTowardsTheMiddle(*this) != (copy->FTemp != 1))
            turnOverOnWall(*copy);
        copy->FTemp = 0;
    }
    // After every object at the same distance, before the first one farther away.
    const auto at = std::upper_bound(ShapesOnWall.begin(), ShapesOnWall.end(), copy.get(),
        [](const TBaseShape *a, const TBaseShape *b) { return a->FDistToPivot < b->FDistToPivot; });
    TBaseShape *added = copy.release();
    ShapesOnWall.insert(at, added);
    added->FSnapToWall = true;
    FOwner->SetDocumentModified(true);
    FOwner->PushWallObjectStep(TWallObjectStep::Create,
        FOwner->GetLangText(QStringLiteral("wandobjekterzeugen"), QStringLiteral("Wandobjekt erzeugen")),
        0, 0, QString(), QString(), nullptr, AShape->FGUID);
}

void TWall::DeleteShapeonWall(int aID)
{
    if (aID < 0 || aID >= ShapesOnWall.size())
        return;
    TBaseShape *object = ShapesOnWall[aID];
    FOwner->PushWallObjectStep(TWallObjectStep::Delete,
        FOwner->GetLangText(QStringLiteral("wandobjektloescen"), QStringLiteral("Wandobjekt löschen")),
        0, 0, FGUID, QString(), object, object->FGUID);
    ShapesOnWall.removeAt(aID);
    delete object;
}

void TWall::MoveShapeOnWall(int aID, double ANewDistToPivotDiff, double ANewLaengeDiff)
{
    if (aID < 0 || aID >= ShapesOnWall.size())
        return;
    TBaseShape *object = ShapesOnWall[aID];
    FOwner->PushWallObjectStep(TWallObjectStep::Move,
        FOwner->GetLangText(QStringLiteral("wandobjektbewegen"), QStringLiteral("Wandobjekt bewegen")),
        -ANewDistToPivotDiff, -ANewLaengeDiff, QString(), QString(), nullptr, object->FGUID);
    object->FDistToPivot += ANewDistToPivotDiff;
    object->FLaenge += ANewLaengeDiff;
}

void TWall::DeleteSelected()
{
    for (qsizetype i = ShapesOnWall.size() - 1; i >= 0; --i) {
        if (ShapesOnWall[i]->Selected())
            DeleteShapeonWall(int(i));
    }
}

int TWall::SelectedShapesOnWallCount() const
{
    return int(std::count_if(ShapesOnWall.cbegin(), ShapesOnWall.cend(),
        [](const TBaseShape *object) { return object->Selected(); }));
}

void TWall::MoveSelectedObjectsByArrowKeys(double AOffset)
{
    const double upperFree = Points.size() < 2 ? 100000 : Length();
    for (TBaseShape *object : std::as_const(ShapesOnWall)) {
        if (!object->Selected())
            continue;
        const double d = std::max(0.0, object->FDistToPivot + AOffset);
        const double u = Points.size() < 2 ? upperFree : upperFree - object->FLaenge;
        object->FDistToPivot = std::min(d, u);
    }
}

void TWall::PrepareObjectForWall(
    const TMyPoint &InsertPt, TBaseShape *&Obj, bool CreateFromFNextWallObject)
{
    if (!Obj)
        return;
    if (CreateFromFNextWallObject) {
        if (!FOwner->FNextWallObject)
            return;
        Obj->Assign(FOwner->FNextWallObject);
        // The object being placed goes to the face of the wall the mouse is on: its side
        // value 1 is the face away from the set's middle.
        if (opensTowardsTheMiddle(*this) != (Obj->FTemp != 1))
            turnOverOnWall(*Obj);
    }
    const TMyPoint tl = Obj->GetTopLeftWithoutPenOffset();
    const TMyPoint br = Obj->GetRightBottomWithoutPenOffset();
    const double width = double(br.X) - tl.X;
    const double f = width == 0 ? 1 : Obj->FLaenge / width;
    Obj->DeselectAllPoints();
    const double dx = double(InsertPt.X) - Obj->FCenterPoint.X;
    const double dy = double(InsertPt.Y) - Obj->FCenterPoint.Y;
    const double angle = Points.size() < 2
        ? 0
        : LineAngle(Points[0].X, Points[0].Y, Points[1].X, Points[1].Y);
    const TMyPoint centre = Obj->FCenterPoint;
    Obj->Scale(centre, f, Obj->FTemp == 1 ? f : -f, Obj, nullptr);
    {
        // Turned and moved without a step of its own and without marking the plan modified;
        // the undo block and the modified flag are put back as they were.
        TUndoBlockScope blocked(*FOwner);
        const bool modified = FOwner->DocumentModified();
        try {
            Obj->Rotate(Obj->FCenterPoint, angle, Obj, nullptr);
            MoveShapeSteps(*Obj, dx, dy);
        } catch (...) {
            FOwner->SetDocumentModified(modified);
            throw;
        }
        FOwner->SetDocumentModified(modified);
    }
    if (auto *door = dynamic_cast<TDoor *>(Obj))
        door->FWandDicke = FDicke;
    else if (auto *window = dynamic_cast<TWindow *>(Obj))
        window->FWandDicke = FDicke;
}

bool TWall::ObjectInsertPoint(const TBaseShape &AObject, TMyPoint &AInsertPt) const
{
    if (Points.size() < 2)
        return false;
    const TMyPoint &p0 = Points[0], &p1 = Points[1];
    AInsertPt = PointAlongLine(p0, p1, float(AObject.FDistToPivot));
    const double h = Distance(p0.X, p0.Y, AInsertPt.X, AInsertPt.Y) + AObject.FLaenge;
    const TMakeParLinesInputMode mode = InputMode();
    if (mode == TMakeParLinesInputMode::imUpperLine || mode == TMakeParLinesInputMode::imLowerLine) {
        const int side = mode == TMakeParLinesInputMode::imUpperLine ? 0 : -1;
        double ox1 = 0, oy1 = 0, ox2 = 0, oy2 = 0;
        OffsetLine(AInsertPt.X, AInsertPt.Y, p1.X, p1.Y, FDicke / 2,
            AdjustOffsetSide(side, AInsertPt.X, AInsertPt.Y, p1.X, p1.Y), ox1, oy1, ox2, oy2);
        AInsertPt.X = float(ox1);
        AInsertPt.Y = float(oy1);
    }
    // An object that sticks out beyond the wall's end (or whose place is no number) stays
    // in the list unseen.
    return h <= Length();
}

// ---- TWallSet

std::unique_ptr<TBaseShape> TWallSet::FittedCopy(TWall &AWall, const TBaseShape &AObject)
{
    TMyPoint insertPt;
    if (!AWall.ObjectInsertPoint(AObject, insertPt))
        return nullptr;
    delete std::exchange(FOwner->FTempDrawObject, nullptr);
    std::unique_ptr<TBaseShape> copy = copyOf(*FOwner, AObject);
    if (!copy)
        return nullptr;
    TFlagKeeper quiet(FOwner->FDocumentModifiedMutex, true);
    TBaseShape *fitted = copy.get();
    AWall.PrepareObjectForWall(insertPt, fitted, false);
    return copy;
}

void TWallSet::DrawObjectsOnWall(platform::canvas::TCanvas &ACanvas, bool, bool ADrawCenterPoint,
    bool AQuickDraw, bool APrint)
{
    for (TWall *wall : std::as_const(Walls)) {
        for (qsizetype i = 0; i < wall->ShapesOnWall.size(); ++i) {
            const TBaseShape &object = *wall->ShapesOnWall[i];
            if (dynamic_cast<const TWallSet *>(&object))
                continue;
            std::unique_ptr<TBaseShape> copy = FittedCopy(*wall, object);
            if (!copy)
                continue;
            TBaseShape *fitted = copy.get();
            TTempDrawObjectScope temp(*FOwner, std::move(copy));
            if (!AQuickDraw)
                fitted->FPen.Color = object.Selected() ? 0xFF0000 : GetDrawColor();
            fitted->FColorIndex = 0;
            fitted->SetLineWidthMM(FLineWidthMM);
            fitted->Draw(ACanvas, false, ADrawCenterPoint, AQuickDraw, APrint, false, true);
        }
    }
}

void TWallSet::ExportObjectsOnWall()
{
    for (TWall *wall : std::as_const(Walls)) {
        for (qsizetype i = 0; i < wall->ShapesOnWall.size(); ++i) {
            const TBaseShape &object = *wall->ShapesOnWall[i];
            std::unique_ptr<TBaseShape> copy = FittedCopy(*wall, object);
            if (!copy)
                continue;
            TBaseShape *fitted = copy.get();
            TTempDrawObjectScope temp(*FOwner, std::move(copy));
            if (isDoorOrWindow(fitted))
                fitted->CreateExportItems();
        }
    }
}

void TWallSet::GetShapeOnWallByKoord(const TMyPoint &mp, int &AWall, int &aShapeOnWall)
{
    AWall = -1;
    aShapeOnWall = -1;
    for (qsizetype i = 0; i < Walls.size(); ++i) {
        TWall &wall = *Walls[i];
        if (wall.ShapesOnWall.isEmpty() || wall.Points.isEmpty())
            continue;
        TWallSet *foundSet = nullptr;
        TWall *found = nullptr;
        TMyPoint foot, referenceFoot;
        FOwner->GetWallAt(mp, FOwner->GetCanvas(), foundSet, found, foot, referenceFoot);
        if (!found || found->FGUID != wall.FGUID)
            continue;
        const double x = Distance(wall.Points[0].X, wall.Points[0].Y, foot.X, foot.Y);
        for (qsizetype j = 0; j < wall.ShapesOnWall.size(); ++j) {
            const TBaseShape &object = *wall.ShapesOnWall[j];
            if (object.FDistToPivot <= x && x <= object.FDistToPivot + object.FLaenge) {
                AWall = int(i);
                aShapeOnWall = int(j);
                break;
            }
        }
    }
}

bool TWallSet::HasShapesOnWalls() const
{
    return std::any_of(Walls.cbegin(), Walls.cend(),
        [](const TWall *wall) { return !wall->ShapesOnWall.isEmpty(); });
}

int TWallSet::SelectedShapesOnWallCount() const
{
    int count = 0;
    for (const TWall *wall : Walls)
        count += wall->SelectedShapesOnWallCount();
    return count;
}

void TWallSet::DeleteSelectedChildsOnWall()
{
    for (TWall *wall : std::as_const(Walls))
        wall->DeleteSelected();
}

bool IsObjectOnWallKind(const TBaseShape *AShape)
{
    return isDoorOrWindow(AShape);
}

} // namespace plan
