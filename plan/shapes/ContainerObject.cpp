// The container: outline and children, selection, colours, bounds, clipped drawing, hit
// tests and transforms.
#include "plan/shapes/ContainerObject.h"

#include "plan/shapes/CompoundMove.h"
#include "plan/shapes/GroupedObject.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/Wall.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Region.h"
#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace plan {

using platform::canvas::TCanvas;
using platform::canvas::TRegion;

TContainerObject::TContainerObject(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FDetailSaveMode = 0;
}

// The container owns its outline and its children, so both are deleted here.
TContainerObject::~TContainerObject()
{
    delete FContainer;
    FContainer = nullptr;
    freeChilds();
}

// Each child leaves the list before it is deleted, so the list holds no pointer to a deleted shape
// while a child's destructor runs.
void TContainerObject::freeChilds()
{
    while (!FChilds.isEmpty())
        delete FChilds.takeLast();
}

void TContainerObject::Create()
{
    TBaseShape::Create();
    FDrawContainer = true;
    FDetailSaveMode = 0;
}

// The pointer alone does not prove an area. A wall set or a group may have no points of its own
// and is judged by its walls or members. An outline with none of these counts as missing, so that
// drawing leaves the children unclipped and a click tests them directly.
bool TContainerObject::HasOutline() const
{
    if (!FContainer)
        return false;
    if (!FContainer->Points.isEmpty())
        return true;
    if (const auto *walls = dynamic_cast<const TWallSet *>(FContainer))
        return !walls->Walls.isEmpty();
    if (const auto *group = dynamic_cast<const TGroupedObject *>(FContainer))
        return !group->Childs().isEmpty();
    return false;
}

// The container takes ownership, because freeChilds deletes each entry; a shape must therefore be
// added once only and have no other owner. Null is ignored, and so is the container itself, which
// would otherwise end up drawing and deleting itself.
void TContainerObject::AddShape(TBaseShape *AShape)
{
    if (AShape && AShape != this)
        FChilds.append(AShape);
}

// The outline becomes a copy and AShape stays with its owner. Null removes the outline, and so
// does a kind for which NewShape gives nothing. Passing the current outline changes nothing.
void TContainerObject::AssignContainerShape(const TBaseShape *AShape)
{
    if (AShape == FContainer && AShape)
        return;
    // The copy is finished before the old outline is deleted, so AShape may be a part of that
    // outline, and an exception while copying leaves the old one in place.
    std::unique_ptr<TBaseShape> copy;
    if (AShape) {
        copy.reset(FOwner->NewShape(FOwner->GetShapeType(AShape)));
        if (copy)
            copy->Assign(AShape);
    }
    delete FContainer;
    FContainer = copy.release();
}

// Moves the outline and the children only; the container's own points are up to the caller, as in
// FollowSource. With the container as its own source the parts shift in place, with an unchanged
// copy they land at the copy's place plus the offset. A source of another kind moves nothing.
void TContainerObject::MoveContainer(const TBaseShape *AShape, double XDiff, double YDiff)
{
    const auto *source = dynamic_cast<const TContainerObject *>(AShape);
    if (!source)
        return;
    if (FContainer && source->FContainer)
        FollowSource(*FContainer, *source->FContainer, XDiff, YDiff);
    // A copy with fewer children leaves the remaining ones where they are.
    const qsizetype n = std::min(FChilds.size(), source->FChilds.size());
    for (qsizetype i = 0; i < n; ++i)
        FollowSource(*FChilds[i], *source->FChilds[i], XDiff, YDiff);
}

void TContainerObject::SetSelected(bool AValue)
{
    TPlanShapeHost &cad = *FOwner;
    // The previous state is kept and put back, so a caller that already holds the mutex still
    // holds it afterwards and no event is raised here. That lets such a caller change many shapes
    // and report them once.
    const bool held = cad.FSelectionEventMutex;
    cad.FSelectionEventMutex = true;
    FSelected = AValue;
    cad.FSelectionEventMutex = held;
    if (!held && cad.OnSelectionChanged)
        cad.OnSelectionChanged(&cad);
    // Assigned after the event, so a handler sees the new FSelected with the earlier ID. Selecting
    // again draws a new ID; deselecting sets 0.
    FSelectedID = AValue ? cad.GetNextSelectionID() : 0;
}

// The width goes to the outline and the children while the container's own setting stays as it
// was. The four colour setters below work the same way.
void TContainerObject::SetLineWidthMM(double AValue)
{
    if (FContainer)
        FContainer->SetLineWidthMM(AValue);
    for (TBaseShape *child : std::as_const(FChilds))
        child->SetLineWidthMM(AValue);
}

void TContainerObject::SetColor(platform::canvas::TColor AColor, TOBJColorMode AColorMode)
{
    for (TBaseShape *child : std::as_const(FChilds))
        child->SetColor(AColor, AColorMode);
    if (FContainer)
        FContainer->SetColor(AColor, AColorMode);
}

void TContainerObject::SetColorIndex(int AIndex)
{
    for (TBaseShape *child : std::as_const(FChilds))
        child->SetColorIndex(AIndex);
    if (FContainer)
        FContainer->SetColorIndex(AIndex);
}

void TContainerObject::SetBrushColor(platform::canvas::TColor AColor, TOBJColorMode AColorMode)
{
    for (TBaseShape *child : std::as_const(FChilds))
        child->SetBrushColor(AColor, AColorMode);
    if (FContainer)
        FContainer->SetBrushColor(AColor, AColorMode);
}

void TContainerObject::SetBrushColorIndex(int AIndex)
{
    for (TBaseShape *child : std::as_const(FChilds))
        child->SetBrushColorIndex(AIndex);
    if (FContainer)
        FContainer->SetBrushColorIndex(AIndex);
}

void TContainerObject::DissolveLayer()
{
    TBaseShape::DissolveLayer();
    for (TBaseShape *child : std::as_const(FChilds))
        child->DissolveLayer();
}

namespace {

// Only clipping shapes and shapes with a non-empty Schraffur are lent the region itself. The
// others are cut by the clip that Draw selects on the canvas.
bool takesContainerRegion(const TBaseShape &AShape)
{
    return AShape.FClippingShape || !AShape.Schraffur.isEmpty();
}

} // namespace

// Forgets the clip of the outline and every region lent to the children when the drawing
// is left, also by an exception: no later shape may stay cut to this container.
struct TContainerClipRelease
{
    TCanvas &Canvas;
    TArrMyShapes &Childs;
    // True only while Draw has its clip selected. Draw clears it after removing the clip itself,
    // so the destructor does not do it twice.
    bool Clipped = false;

    ~TContainerClipRelease()
    {
        // All children and group members are cleared, whether or not they were lent a region,
        // because an exception can leave drawChildren at any of them.
        for (TBaseShape *child : std::as_const(Childs)) {
            child->FContainerRegion = nullptr;
            if (auto *group = dynamic_cast<TGroupedObject *>(child)) {
                for (TBaseShape *member : group->Childs())
                    member->FContainerRegion = nullptr;
            }
        }
        // An exception may leave a path open on the canvas; it is dropped so that later drawing
        // does not add to it.
        if (Canvas.InPath())
            Canvas.AbortPath();
        if (Clipped)
            Canvas.SelectClipRgn(nullptr);
    }
};

// Each child is drawn completely before the next one, so later children lie on top. ARegion is
// null without an outline, and nothing is lent then.
void TContainerObject::drawChildren(
    TCanvas &ACanvas, bool AQuickDraw, bool APrint, const TRegion *ARegion)
{
    for (TBaseShape *child : std::as_const(FChilds)) {
        if (ARegion) {
            if (takesContainerRegion(*child))
                child->FContainerRegion = ARegion;
            // A group's members draw themselves, so each of them is checked and lent the region as
            // well.
            if (auto *group = dynamic_cast<TGroupedObject *>(child)) {
                for (TBaseShape *member : group->Childs()) {
                    if (takesContainerRegion(*member))
                        member->FContainerRegion = ARegion;
                }
            }
        }
        // The solid fill goes first so that it does not cover the child's lines.
        if (child->CanDrawSolidFuellung())
            child->DrawSolidFuellung(ACanvas, APrint, true);
        // Frame and centre point are switched off for the children; Draw shows them once for the
        // whole container.
        child->Draw(ACanvas, false, false, AQuickDraw, APrint, false, true);
        child->ResetPenHandle();
        child->DrawSchraffur(ACanvas, APrint, nullptr);
        // Taken back at once, since the region belongs to Draw and is destroyed when Draw ends.
        child->FContainerRegion = nullptr;
        if (auto *group = dynamic_cast<TGroupedObject *>(child)) {
            for (TBaseShape *member : group->Childs())
                member->FContainerRegion = nullptr;
        }
    }
}

// The outline is drawn first, then its region becomes the clip, the children are drawn inside it,
// and the selection marks follow without a clip. Without a usable outline the children are drawn
// uncut.
void TContainerObject::Draw(TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
    bool AQuickDraw, bool APrint, bool DoNotMove, bool)
{
    if (!FPreCalcVisible)
        return;
    // Declared outside the try block, so its destructor runs after a normal end as well as after a
    // logged exception.
    TContainerClipRelease release { ACanvas, FChilds };
    try {
        std::unique_ptr<TRegion> region;
        if (HasOutline()) {
            // The outline is a private copy, so it takes its selection and visibility state from
            // the container before each drawing.
            FContainer->FSelected = FSelected;
            FContainer->FPreCalcActive = FPreCalcActive;
            FContainer->FPreCalcVisible = FPreCalcVisible;
            FContainer->FPreCalcContBlocked = FPreCalcContBlocked;
            FContainer->SetPenPropertiesSettings(ACanvas, APrint);
            // This hides only the outline's own drawing; the children are clipped to it either
            // way.
            if (FDrawContainer) {
                FContainer->Draw(ACanvas, false, ADrawCenterPoint, AQuickDraw, APrint, DoNotMove, true);
                FContainer->ResetPenHandle();
            }
            // The region is selected after the outline is drawn, so the outer half of a wide
            // outline is not cut away by it.
            region = FContainer->GetRegionOfShape(ACanvas, APrint);
            ACanvas.SelectClipRgn(region.get());
            release.Clipped = true;
        }
        if (FSelected)
            SetPenPropertiesSettings_SELECTED(ACanvas);
        drawChildren(ACanvas, AQuickDraw, APrint, region.get());
        // The clip has to go before the frame and the centre point are drawn, as these may reach
        // beyond the outline.
        if (release.Clipped) {
            ACanvas.SelectClipRgn(nullptr);
            release.Clipped = false;
        }
        if (!APrint && FSelected) {
            if (ADrawSelectedFrame)
                DrawSelectedFrame(ACanvas);
            if (ADrawCenterPoint)
                DrawCenterPoint(ACanvas, false);
        }
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TContainerObject::Scale(const TMyPoint &CP, double scaleFX, double scaleFY,
    const TBaseShape *AOriginalShape, TCanvas *ACanvas)
{
    // During a drag the original is the unchanged shape, and each part is scaled from its partner
    // there, so repeated calls do not multiply their factors. Without a container as original, the
    // current state is the base.
    const auto *original = dynamic_cast<const TContainerObject *>(AOriginalShape);
    if (!original)
        original = this;
    if (HasOutline() && original->FContainer)
        FContainer->Scale(CP, scaleFX, scaleFY, original->FContainer, ACanvas);
    const qsizetype n = std::min(FChilds.size(), original->FChilds.size());
    for (qsizetype i = 0; i < n; ++i)
        FChilds[i]->Scale(CP, scaleFX, scaleFY, original->FChilds[i], ACanvas);
    FScaleTemp = TMySPoint { CP.X, CP.Y };
    // The inverse factor is stored: 2 gives 0.5 and 4 gives 0.25. A factor of 0 has no inverse and
    // gives 1.
    FScaleTempX = scaleFX != 0 ? 1 / scaleFX : 1;
    FScaleTempY = scaleFY != 0 ? 1 / scaleFY : 1;
}

void TContainerObject::Rotate(
    const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape, TCanvas *ACanvas)
{
    const auto *original = dynamic_cast<const TContainerObject *>(AOriginalShape);
    if (!original)
        original = this;
    const float startAngle = original->FAngle;
    if (HasOutline() && original->FContainer)
        FContainer->Rotate(CP, Angle, original->FContainer, ACanvas);
    const qsizetype n = std::min(FChilds.size(), original->FChilds.size());
    for (qsizetype i = 0; i < n; ++i)
        FChilds[i]->Rotate(CP, Angle, original->FChilds[i], ACanvas);
    FScaleTemp = TMySPoint { CP.X, CP.Y };
    // Counted from the original's angle: with 10 there, calls with 20 and then 30 give 30 and then
    // 40, not 60. The sum is not wrapped, so 350 and 20 give 370.
    FAngle = float(startAngle + Angle);
}

void TContainerObject::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    const auto *other = dynamic_cast<const TContainerObject *>(AShape);
    // Assigning the container to itself must stop here, because freeChilds would delete the very
    // children that are to be copied.
    if (!other || other == this)
        return;
    FDrawContainer = other->FDrawContainer;
    AssignContainerShape(other->FContainer);
    freeChilds();
    for (const TBaseShape *child : other->FChilds) {
        // The copies are created by this container's FOwner, not by that of the source. A child
        // whose kind gives no shape is left out, so the copy can have fewer children than its
        // source; the loops that pair children therefore run to the shorter list.
        std::unique_ptr<TBaseShape> copy(FOwner->NewShape(FOwner->GetShapeType(child)));
        if (!copy)
            continue;
        copy->Assign(child);
        AddShape(copy.release());
    }
}

// The bounds come from the outline alone, and children reaching beyond it do not widen them.
// Without an outline both corners are (-1, -1).
TMyPoint TContainerObject::GetTopLeft() const
{
    return FContainer ? FContainer->GetTopLeft() : MyPoint(-1, -1);
}

TMyPoint TContainerObject::GetRightBottom() const
{
    return FContainer ? FContainer->GetRightBottom() : MyPoint(-1, -1);
}

TMyPoint TContainerObject::GetTopLeftWithoutPenOffset() const
{
    return GetTopLeft();
}

TMyPoint TContainerObject::GetRightBottomWithoutPenOffset() const
{
    return GetRightBottom();
}

// A click hits on the outline itself, or on a child at a place inside the outline's area. The
// container is reported in both cases, not the child, and AClickedShape stays null on a miss.
bool TContainerObject::IsClicked(const TMyPoint &LogicalClickPos, TCanvas *ACanvas,
    TBaseShape *&AClickedShape, int ASensitivity)
{
    AClickedShape = nullptr;
    if (!HasOutline()) {
        // Without an area to test against, only the children can be hit.
        for (TBaseShape *child : std::as_const(FChilds)) {
            TBaseShape *ignored = nullptr;
            if (child->IsClicked(LogicalClickPos, ACanvas, ignored, ASensitivity)) {
                AClickedShape = this;
                return true;
            }
        }
        return false;
    }
    TBaseShape *ignored = nullptr;
    bool hit = FContainer->IsClicked(LogicalClickPos, ACanvas, ignored, ASensitivity);
    if (!hit) {
        // The cheap test against the bounds comes first, so a region is built only for clicks that
        // can lie inside.
        const TMyPoint tl = GetTopLeft(), rb = GetRightBottom();
        if (LogicalClickPos.X >= tl.X && LogicalClickPos.X <= rb.X && LogicalClickPos.Y >= tl.Y
            && LogicalClickPos.Y <= rb.Y) {
            const QPointF pixel = ViewPixel(*FOwner, LogicalClickPos);
            // The pixel is rounded to int below, so infinite, NaN and huge values have to be kept
            // out; 1e9 still fits a 32-bit int, whose limit is about 2.1e9.
            if (std::isfinite(pixel.x()) && std::isfinite(pixel.y())
                && std::abs(pixel.x()) < 1e9 && std::abs(pixel.y()) < 1e9) {
                // GetRegionOfShape needs a canvas, so a temporary one serves when the caller has
                // none. The children still get the caller's pointer, which may be null.
                TCanvas scratch;
                TCanvas &canvas = ACanvas ? *ACanvas : scratch;
                const std::unique_ptr<TRegion> area = FContainer->GetRegionOfShape(canvas, false);
                // Children are drawn clipped to this area, so a part of a child outside it is not
                // visible and must not react to a click.
                if (area->PtInRegion(int(std::lrint(pixel.x())), int(std::lrint(pixel.y())))) {
                    for (TBaseShape *child : std::as_const(FChilds)) {
                        TBaseShape *childHit = nullptr;
                        if (child->IsClicked(LogicalClickPos, ACanvas, childHit, ASensitivity)) {
                            hit = true;
                            break;
                        }
                    }
                }
            }
        }
    }
    if (hit)
        AClickedShape = this;
    return hit;
}

} // namespace plan
