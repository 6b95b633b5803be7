// The group: its children, selection, colours, bounds, hit tests, drawing and transforms.
#include "plan/shapes/GroupedObject.h"

#include "plan/shapes/Bezier.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/Hatch.h"
#include "plan/shapes/PlanShapeHost.h"

#include <algorithm>
#include <memory>

namespace plan {

// Makes several shapes behave as one by passing each operation on to the children and combining
// their answers. FChilds holds owning raw pointers, so whatever takes a shape out of the list must
// either free it or hand it to a new owner. Assign rebuilds the list through the host's shape
// factory, and such a copy then serves Scale and Rotate as the unchanged starting state, matched
// child by child by index. List order matters throughout: it is the drawing order and decides
// which child answers a click first.
TGroupedObject::TGroupedObject(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FDetailSaveMode = 0;
}

TGroupedObject::~TGroupedObject()
{
    freeChilds();
}

void TGroupedObject::freeChilds()
{
    // Each pointer leaves the list before its shape is deleted, so the list never contains a freed
    // child.
    while (!FChilds.isEmpty())
        delete FChilds.takeLast();
}

void TGroupedObject::Create()
{
    TBaseShape::Create();
    FModifyChilds = true;
    FDetailSaveMode = 0;
}

void TGroupedObject::AddShape(TBaseShape *AShape)
{
    if (!AShape)
        return;
    auto *group = dynamic_cast<TGroupedObject *>(AShape);
    if (!group) {
        FChilds.append(AShape);
        return;
    }
    // Adding a group to itself has to stop here, since the code below would free the group while
    // it is still in use.
    if (group == this)
        return;
    // The children move over one by one; the emptied group is not kept.
    std::unique_ptr<TGroupedObject> emptied(group);
    FChilds.reserve(FChilds.size() + emptied->FChilds.size());
    for (TBaseShape *child : std::as_const(emptied->FChilds))
        FChilds.append(child);
    // The old group's destructor frees whatever is still in its list. Without this line the
    // children just taken over would be deleted as the function ends.
    emptied->FChilds.clear();
}

void TGroupedObject::AssignChilds(const TBaseShape *AShape)
{
    const auto *other = dynamic_cast<const TGroupedObject *>(AShape);
    // Copying from itself would free the children before they could be read. A shape that is not a
    // group gives null here, passes this test and leads to an empty group.
    if (other == this)
        return;
    freeChilds();
    if (!other)
        return;
    for (const TBaseShape *child : other->FChilds) {
        // The copies are made by this group's own host. A type for which the factory returns
        // nothing is skipped, so the copy can have fewer children than its source.
        std::unique_ptr<TBaseShape> copy(FOwner->NewShape(FOwner->GetShapeType(child)));
        if (!copy)
            continue;
        copy->Assign(child);
        // Ownership goes from the local pointer to the group; until then an exception in Assign
        // frees the unfinished copy.
        AddShape(copy.release());
    }
}

void TGroupedObject::DeleteChild(TBaseShape *AShape)
{
    const qsizetype i = FChilds.indexOf(AShape);
    // Only the pointer is removed, so a caller that drops the shape after this call leaks it.
    if (i >= 0)
        FChilds.removeAt(i);
}

bool TGroupedObject::CanUngroup() const
{
    return !FOwner->KeepSymbolsAsGroups || FSymbolID <= 0;
}

void TGroupedObject::SetSelected(bool AValue)
{
    TPlanShapeHost &cad = *FOwner;
    // Remembers whether a caller already holds events back, for example an enclosing selection
    // change. In that case this call must stay silent and leave the flag set.
    const bool held = cad.FSelectionEventMutex;
    // The children's own events are held back, so that the selection reports once.
    struct TRestore
    {
        bool &Mutex;
        bool Value;
        // Puts the flag back even if a child throws; otherwise selection events would stay
        // suppressed for the whole control.
        ~TRestore() { Mutex = Value; }
    } restore { cad.FSelectionEventMutex, held };
    cad.FSelectionEventMutex = true;
    for (TBaseShape *child : std::as_const(FChilds))
        child->SetSelected(AValue);
    FSelected = AValue;
    // Restored before the handler is called, so that selection changes made inside the handler can
    // report again. The destructor later writes the same value once more.
    cad.FSelectionEventMutex = held;
    if (!held && cad.OnSelectionChanged)
        cad.OnSelectionChanged(&cad);
    FSelectedID = AValue ? cad.GetNextSelectionID() : 0;
}

void TGroupedObject::SetLineWidthMM(double AValue)
{
    // Goes to the children alone, unlike the colour setters below, which also update the group's
    // own values through the base.
    for (TBaseShape *child : std::as_const(FChilds))
        child->SetLineWidthMM(AValue);
}

void TGroupedObject::SetColor(platform::canvas::TColor AColor, TOBJColorMode AColorMode)
{
    TBaseShape::SetColor(AColor, AColorMode);
    for (TBaseShape *child : std::as_const(FChilds))
        child->SetColor(AColor, AColorMode);
}

void TGroupedObject::SetColorIndex(int AIndex)
{
    TBaseShape::SetColorIndex(AIndex);
    for (TBaseShape *child : std::as_const(FChilds))
        child->SetColorIndex(AIndex);
}

void TGroupedObject::SetBrushColor(platform::canvas::TColor AColor, TOBJColorMode AColorMode)
{
    TBaseShape::SetBrushColor(AColor, AColorMode);
    for (TBaseShape *child : std::as_const(FChilds))
        child->SetBrushColor(AColor, AColorMode);
}

void TGroupedObject::SetBrushColorIndex(int AIndex)
{
    TBaseShape::SetBrushColorIndex(AIndex);
    for (TBaseShape *child : std::as_const(FChilds))
        child->SetBrushColorIndex(AIndex);
}

void TGroupedObject::DissolveLayer()
{
    TBaseShape::DissolveLayer();
    for (TBaseShape *child : std::as_const(FChilds))
        child->DissolveLayer();
}

void TGroupedObject::DeselectAllPoints()
{
    for (TBaseShape *child : std::as_const(FChilds))
        child->DeselectAllPoints();
}

void TGroupedObject::DrawSchraffur(
    platform::canvas::TCanvas &, bool, const platform::canvas::TRegion *)
{
}

void TGroupedObject::Draw(platform::canvas::TCanvas &ACanvas, bool ADrawSelectedFrame,
    bool ADrawCenterPoint, bool AQuickDraw, bool APrint, bool, bool)
{
    if (!FPreCalcVisible)
        return;
    for (TBaseShape *child : std::as_const(FChilds)) {
        // Each child is finished with fill, outline and hatch before the next begins, so a later
        // child covers an earlier one completely. Splitting this into separate passes would let
        // the hatch of a lower child show on top of a higher one.
        if (child->CanDrawSolidFuellung())
            child->DrawSolidFuellung(ACanvas, APrint, true);
        // The children are told to draw no selection marks; the group adds a single set of its own
        // after the loop, and none in print.
        child->Draw(ACanvas, false, false, AQuickDraw, APrint, false, true);
        // As for a shape of the plan: its dashed pen is not kept between paints.
        child->ResetPenHandle();
        child->DrawSchraffur(ACanvas, APrint, nullptr);
    }
    if (!APrint && FSelected) {
        if (ADrawSelectedFrame)
            DrawSelectedFrame(ACanvas);
        if (ADrawCenterPoint)
            DrawCenterPoint(ACanvas, false);
    }
}

void TGroupedObject::Scale(const TMyPoint &CP, double scaleFX, double scaleFY,
    const TBaseShape *AOriginalShape, platform::canvas::TCanvas *ACanvas)
{
    // Starting from an unchanged original keeps repeated steps of one drag from adding up: factor
    // 1.1 followed by 1.2 ends at 1.2, not at 1.32. Without a group as original, the current
    // children serve as the start.
    const auto *original = dynamic_cast<const TGroupedObject *>(AOriginalShape);
    if (!original)
        original = this;
    // A copy with fewer children leaves the remaining ones as they are.
    const qsizetype n = std::min(FChilds.size(), original->FChilds.size());
    for (qsizetype i = 0; i < n; ++i)
        FChilds[i]->Scale(CP, scaleFX, scaleFY, original->FChilds[i], ACanvas);
    FScaleTemp = TMySPoint { CP.X, CP.Y };
    // Keeps the inverse factor, so 2 is stored as 0.5. A factor of 0 has no inverse and is stored
    // as 1.
    FScaleTempX = scaleFX != 0 ? 1 / scaleFX : 1;
    FScaleTempY = scaleFY != 0 ? 1 / scaleFY : 1;
}

void TGroupedObject::Rotate(const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape,
    platform::canvas::TCanvas *ACanvas)
{
    // A group that may not rotate leaves its children untouched too, so that they cannot turn away
    // from the group's angle.
    if (!FCanRotate)
        return;
    const auto *original = dynamic_cast<const TGroupedObject *>(AOriginalShape);
    if (!original)
        original = this;
    // The new angle is the original's angle plus the turn, not the current angle plus the turn: 30
    // and 15 give 45 however often the step is repeated. The sum is not brought back into one full
    // circle, so 350 and 20 give 370.
    const float startAngle = original->FAngle;
    const qsizetype n = std::min(FChilds.size(), original->FChilds.size());
    for (qsizetype i = 0; i < n; ++i)
        FChilds[i]->Rotate(CP, Angle, original->FChilds[i], ACanvas);
    FScaleTemp = TMySPoint { CP.X, CP.Y };
    FAngle = float(startAngle + Angle);
}

void TGroupedObject::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    const auto *other = dynamic_cast<const TGroupedObject *>(AShape);
    if (other == this)
        return;
    if (other)
        FModifyChilds = other->FModifyChilds;
    // Runs for a source that is not a group as well, and then removes the existing children.
    AssignChilds(AShape);
}

TMyPoint TGroupedObject::GetTopLeft() const
{
    if (FChilds.isEmpty())
        return MyPoint(0, 0);
    // The first child supplies the starting values. Starting from (0, 0) would be wrong for
    // children lying wholly at positive coordinates: with left edges at 50 and 80 the result must
    // be 50.
    TMyPoint result = FChilds.first()->GetTopLeft();
    for (qsizetype i = 1; i < FChilds.size(); ++i) {
        const TMyPoint p = FChilds[i]->GetTopLeft();
        if (p.X < result.X)
            result.X = p.X;
        if (p.Y < result.Y)
            result.Y = p.Y;
    }
    return result;
}

TMyPoint TGroupedObject::GetRightBottom() const
{
    if (FChilds.isEmpty())
        return MyPoint(-100000, -100000);
    // Seeded from the first child for the same reason on the other side: right edges at -40 and
    // -10 must give -10, not 0.
    TMyPoint result = FChilds.first()->GetRightBottom();
    for (qsizetype i = 1; i < FChilds.size(); ++i) {
        const TMyPoint p = FChilds[i]->GetRightBottom();
        if (p.X > result.X)
            result.X = p.X;
        if (p.Y > result.Y)
            result.Y = p.Y;
    }
    return result;
}

TMyPoint TGroupedObject::GetTopLeftWithoutPenOffset() const
{
    return GetTopLeft();
}

TMyPoint TGroupedObject::GetRightBottomWithoutPenOffset() const
{
    return GetRightBottom();
}

TMyPoint TGroupedObject::GetDimension() const
{
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool any = false;
    for (const TBaseShape *child : FChilds) {
        TMyPoint tl, rb;
        // These three classes are asked for the bounds of the curve itself, so the result can
        // differ from GetRightBottom minus GetTopLeft, which ask every child in the same way.
        if (const auto *curve = dynamic_cast<const TBezier *>(child)) {
            tl = curve->GetCurveTopLeft();
            rb = curve->GetCurveRightBottom();
        } else if (const auto *ellipse = dynamic_cast<const TEllipse *>(child)) {
            tl = ellipse->GetCurveTopLeft();
            rb = ellipse->GetCurveRightBottom();
        } else if (const auto *hatch = dynamic_cast<const THatch *>(child)) {
            tl = hatch->GetCurveTopLeft();
            rb = hatch->GetCurveRightBottom();
        } else {
            tl = child->GetTopLeft();
            rb = child->GetRightBottom();
        }
        // The first child sets the extent; an edge at 0 is an edge like any other.
        if (!any) {
            minX = tl.X;
            minY = tl.Y;
            maxX = rb.X;
            maxY = rb.Y;
            any = true;
            continue;
        }
        minX = std::min(minX, double(tl.X));
        minY = std::min(minY, double(tl.Y));
        maxX = std::max(maxX, double(rb.X));
        maxY = std::max(maxY, double(rb.Y));
    }
    // Children spanning X 10 to 40 and 30 to 90 give a width of 80. Without children all four
    // edges are still 0, and so is the size.
    return MyPoint(float(maxX - minX), float(maxY - minY));
}

int TGroupedObject::IsClickedPoint(const TMyPoint &LogicalClickPos, TBaseShape *&AChildShape)
{
    AChildShape = nullptr;
    for (TBaseShape *child : std::as_const(FChilds)) {
        TBaseShape *ignored = nullptr;
        // -1 means no hit, so index 0 is a valid answer. The shape reported by the child is
        // discarded because the caller is given the direct child of this group.
        const int i = child->IsClickedPoint(LogicalClickPos, ignored);
        if (i != -1) {
            AChildShape = child;
            return i;
        }
    }
    return -1;
}

bool TGroupedObject::IsClicked(const TMyPoint &LogicalClickPos, platform::canvas::TCanvas *ACanvas,
    TBaseShape *&AClickedShape, int)
{
    AClickedShape = nullptr;
    for (TBaseShape *child : std::as_const(FChilds)) {
        TBaseShape *ignored = nullptr;
        // Stops at the first child hit. Which child it was does not matter, because the answer
        // names the whole group.
        if (child->IsClicked(LogicalClickPos, ACanvas, ignored, 8)) {
            AClickedShape = this;
            return true;
        }
    }
    return false;
}

} // namespace plan
