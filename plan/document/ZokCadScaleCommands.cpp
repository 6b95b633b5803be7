// The commands that scale, mirror and size shapes by numbers (the property panels, stencils
// and imports call them), each with the undo steps it records.
#include "plan/document/ZokCad.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/Arc.h"
#include "plan/shapes/DirectionArrow.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/EscapeRoute.h"
#include "plan/shapes/PolyAngle.h"
#include "plan/shapes/Stair.h"
#include "plan/shapes/TextObject.h"
#include "plan/shapes/Tubular.h"
#include "plan/shapes/Wall.h"
#include "plan/shapes/XRefObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace plan {

namespace {

// Resizes, mirrors and edits shapes by given numbers. The width and height commands work out a
// factor in sizeShape and pass it to ScaleShape, which applies it and pushes an undo step holding
// the reciprocal factors; that is why zero and non-finite factors are refused here, while negative
// ones may pass. Property edits save the old state before they change a field, whereas vertex
// edits change the point first and record old minus new. ScaleShapeToRect, ScaleInto and
// ScaleMoveImported call the shape's Scale directly and push no scale step of their own.
bool usableFactor(double f)
{
    return std::isfinite(f) && f != 0;
}

// The address where the header of a list's or text's elements starts, counted as a number
// (it is only asked for, never read).
const void *headerOf(const void *AElements)
{
    // The subtraction is done on an integer because moving a pointer in front of its array is
    // undefined. Prefetching is only a hint, so an address that leads nowhere does not fault.
    return reinterpret_cast<const void *>(reinterpret_cast<std::uintptr_t>(AElements) - 16);
}

bool positiveFinite(double v)
{
    // Stricter than usableFactor: lengths, radii and widths must be above zero, so -2 is refused
    // here although it would be a usable factor.
    return std::isfinite(v) && v > 0;
}

} // namespace

// Keeps the translated text between calls, so that scaling many shapes does not look it up each
// time. A new language or a changed number of resource entries renews it. The reference points to
// the member and shows the new text after a renewal.
const QString &TZokCad::scaleCaption()
{
    const int language = int(Language());
    if (FScaleCaption.Language != language || FScaleCaption.Entries != FLangResources.size()) {
        FScaleCaption.Text = GetLangText(QStringLiteral("objektskalieren"), QString());
        FScaleCaption.Language = language;
        FScaleCaption.Entries = FLangResources.size();
    }
    return FScaleCaption.Text;
}

// Recognises a walk through Shapes in list order and asks for the memory of later shapes early. It
// affects speed only; a wrong guess changes no result.
void TZokCad::prefetchScaleRun(const TBaseShape *AShape)
{
    constexpr qsizetype objectsAhead = 16;
    constexpr qsizetype pointsAhead = 8;
    // Of a large shape only the start of its points; the rest follows as a stream.
    constexpr qsizetype maxPointLines = 6;
    const qsizetype count = Shapes.size();
    qsizetype i = FScaleRunNext;
    // The remembered index may be out of date, so it counts only if it is in range and holds this
    // very shape. Otherwise a run can start only at the first shape; any other one sets -1 and
    // ends the guessing.
    if (i < 0 || i >= count || Shapes.at(i) != AShape) {
        if (count == 0 || Shapes.first() != AShape) {
            FScaleRunNext = -1;
            return;
        }
        i = 0;
    }
    FScaleRunNext = i + 1;
    // The objects first (the fields a scale touches lie at their start), their points and
    // GUID texts once the objects have arrived.
    if (i + objectsAhead < count) {
        // At index 0 this asks for object 16; at index 8 the block below reads that object to find
        // its points, eight calls later.
        const auto *object = reinterpret_cast<const char *>(Shapes.at(i + objectsAhead));
        __builtin_prefetch(object, 1);
        __builtin_prefetch(object + 64, 1);
        // The last byte of the first 128 reaches the third cache line when the object does not
        // start on a line boundary.
        __builtin_prefetch(object + 127, 1);
    }
    if (i + pointsAhead < count) {
        const TBaseShape *next = Shapes.at(i + pointsAhead);
        if (!next->Points.isEmpty()) {
            const auto *start = static_cast<const char *>(headerOf(next->Points.constData()));
            // The end limits the loop, so a shape with few points asks for fewer than the six
            // lines.
            const auto *end
                = reinterpret_cast<const char *>(next->Points.constData() + next->Points.size());
            for (qsizetype line = 0; line < maxPointLines && start + 64 * line < end; ++line)
                __builtin_prefetch(start + 64 * line, 1);
        }
        // The GUID text is needed only for the undo step, so it is fetched only while the stack
        // takes steps.
        if (FUndoRedoStack->Enabled() && !FUndoRedoStack->Block())
            __builtin_prefetch(headerOf(next->FGUID.constData()), 1);
    }
}

void TZokCad::ScaleShape(TBaseShape *AShape, const TMyPoint &ScalePT, double scaleX, double scaleY)
{
    // Refused input leaves before the document is marked as modified and before a step is pushed.
    if (!AShape || !usableFactor(scaleX) || !usableFactor(scaleY))
        return;
    prefetchScaleRun(AShape);
    // The points and the GUID text (which the step shares) lie apart on the heap: both are
    // asked for at once, so that the step does not wait for memory after the points did. A
    // list's or text's header with its share count lies just before its first element.
    __builtin_prefetch(headerOf(AShape->Points.constData()), 1);
    __builtin_prefetch(AShape->Points.constData(), 1);
    __builtin_prefetch(headerOf(AShape->FGUID.constData()), 1);
    SetDocumentModified(true);
    AShape->Scale(ScalePT, scaleX, scaleY, AShape, &GetCanvas());
    // The step holds the way back: scaling by 2 and 0.5 stores 0.5 and 2. FScaleTemp is read after
    // Scale has run.
    FUndoRedoStack->Push(scaleCaption(), uaSCALE,
        1 / scaleX, 1 / scaleY, 0, 0, QString(), QString(), nullptr, AShape->FGUID, AShape, 0,
        ScaleInfoEntry(AShape->FScaleTemp.X, AShape->FScaleTemp.Y, 1 / scaleX, 1 / scaleY));
    // Only a stair with help points has any to empty (the kind is looked up only then).
    if (!AShape->HelpPoints.isEmpty()) {
        if (auto *stair = dynamic_cast<TStair *>(AShape))
            stair->HelpPoints.clear();
    }
}

void TZokCad::MirrorShape(TBaseShape *AShape, const TMyPoint &MirrorPt, bool AHorizontal,
    bool AVertical)
{
    if (!AShape)
        return;
    SetDocumentModified(true);
    // AVertical reverses x and AHorizontal reverses y; both together give a half turn about
    // MirrorPt. Since 1 / -1 is -1 again, the stored step equals the one applied.
    double fx = AVertical ? -1 : 1;
    double fy = AHorizontal ? -1 : 1;
    // An external reference is not reversed: it goes through the same path with factors of 1, and
    // a step is still pushed.
    if (dynamic_cast<TXRefObject *>(AShape))
        fx = fy = 1;
    AShape->Scale(MirrorPt, fx, fy, AShape, &GetCanvas());
    FUndoRedoStack->Push(scaleCaption(), uaSCALE, 1 / fx,
        1 / fy, 0, 0, QString(), QString(), nullptr, AShape->FGUID, AShape, 0,
        ScaleInfoEntry(AShape->FScaleTemp.X, AShape->FScaleTemp.Y, 1 / fx, 1 / fy));
}

namespace {

// The width (AWidth) or height of the shape without pen margin becomes ANewSize: by the
// ratio of the sizes, or for wall sets and stairs by trial scaling; AKeepRatio scales the
// other axis by the same factor as a second step.
void sizeShape(TZokCad &ACad, TBaseShape *AShape, const TMyPoint &ScalePT, double ANewSize,
    bool AKeepRatio, bool AWidth)
{
    if (!AShape)
        return;
    ACad.SetDocumentModified(true);
    if (dynamic_cast<TTextObject *>(AShape))
        return;
    const TMyPoint tl = AShape->GetTopLeftWithoutPenOffset();
    const TMyPoint rb = AShape->GetRightBottomWithoutPenOffset();
    const double size = AWidth ? double(rb.X) - tl.X : double(rb.Y) - tl.Y;
    // A shape with no extent on this axis has no ratio to scale by; a horizontal line, for
    // instance, cannot be given a height.
    if (size == 0)
        return;
    auto *set = dynamic_cast<TWallSet *>(AShape);
    auto *stair = dynamic_cast<TStair *>(AShape);
    // Going from width 2 to 5 gives 2.5. A new size of 0 gives factor 0, which ScaleShape refuses.
    double f = ANewSize / size;
    if (set || stair)
        f = AWidth ? AShape->Get_Empiric_ScaleX(ANewSize, ScalePT)
                   : AShape->Get_Empiric_ScaleY(ANewSize, ScalePT);
    ACad.ScaleShape(AShape, ScalePT, AWidth ? f : 1, AWidth ? 1 : f);
    // This is a second call about the same point, so keeping the ratio leaves two scale steps on
    // the undo stack.
    if (AKeepRatio)
        ACad.ScaleShape(AShape, ScalePT, AWidth ? 1 : f, AWidth ? f : 1);
    if (set)
        set->RefreshHelpPoints();
    // Must come after the scaling, because ScaleShape empties a stair's help points.
    if (stair)
        stair->RefreshHelpPoints();
}

} // namespace

void TZokCad::SetWidthShape(
    TBaseShape *AShape, const TMyPoint &ScalePT, double ANewWidth, bool AKeepRatio)
{
    sizeShape(*this, AShape, ScalePT, ANewWidth, AKeepRatio, true);
}

void TZokCad::SetHeightShape(
    TBaseShape *AShape, const TMyPoint &ScalePT, double ANewHeight, bool AKeepRatio)
{
    sizeShape(*this, AShape, ScalePT, ANewHeight, AKeepRatio, false);
}

void TZokCad::SetLaengeShape(TBaseShape *AShape, double ANewLaenge)
{
    // Only a shape with exactly two points has a single length to set; the first point stays and
    // the second moves.
    if (!AShape || AShape->Points.size() != 2 || !positiveFinite(ANewLaenge))
        return;
    const TMyPoint old = AShape->Points[1];
    const TMyPoint moved = PointAlongLine(AShape->Points[0], old, float(ANewLaenge));
    AShape->Points[1].X = moved.X;
    AShape->Points[1].Y = moved.Y;
    // Old minus new: if the end moves from x 4 to x 10, dx is -6, the shift that leads back.
    const double dx = double(old.X) - moved.X, dy = double(old.Y) - moved.Y;
    FUndoRedoStack->Push(GetLangText(QStringLiteral("punktbewegen"), QString()), uaMOVEVERTEX, dx,
        dy, 0, 0, QString(), QString(), nullptr, AShape->FGUID, nullptr, 1,
        ScaleInfoEntry(0, 0, dx, dy));
}

void TZokCad::SetVertexPos(TBaseShape *AShape, int ptID, double X, double Y)
{
    if (!AShape || ptID < 0 || ptID >= AShape->Points.size())
        return;
    TMyPoint &p = AShape->Points[ptID];
    // Copied before the assignment, because p refers to the stored point itself.
    const double oldX = p.X, oldY = p.Y;
    p.X = ToSingle(X);
    p.Y = ToSingle(Y);
    // Taken from the stored value after narrowing to single precision, so the step matches the
    // shift that really happened and not the one asked for.
    const double dx = oldX - p.X, dy = oldY - p.Y;
    FUndoRedoStack->Push(GetLangText(QStringLiteral("punktbewegen"), QString()), uaMOVEVERTEX, dx,
        dy, 0, 0, QString(), QString(), nullptr, AShape->FGUID, nullptr, ptID,
        ScaleInfoEntry(0, 0, dx, dy));
}

void TZokCad::SetRadiusXShape(TBaseShape *AShape, double ANewRadiusX)
{
    if (!AShape || !positiveFinite(ANewRadiusX))
        return;
    if (auto *ellipse = dynamic_cast<TEllipse *>(AShape)) {
        const TMyPoint tl = AShape->GetTopLeft(), rb = AShape->GetRightBottom();
        const TMyPoint c = MyPoint((tl.X + rb.X) / 2, (tl.Y + rb.Y) / 2);
        // Going from radius 2 to 3 scales x by 1.5 about the box centre, so the ellipse stays in
        // place. An old radius of 0 gives an infinite factor, which ScaleShape refuses.
        ScaleShape(AShape, c, ANewRadiusX / ellipse->FRadiusX, 1);
    } else if (auto *arc = dynamic_cast<TArc *>(AShape); arc && !arc->FDrawAsPolyLine) {
        // The old state is saved before the radius changes, and Construct then rebuilds the arc
        // from it. An arc drawn as a polyline is left alone.
        PushPropertyChange(GetLangText(QStringLiteral("eigenschaft"), QString()), AShape);
        arc->FRadiusX = ANewRadiusX;
        arc->Construct();
    }
}

void TZokCad::SetRadiusYShape(TBaseShape *AShape, double ANewRadiusY)
{
    if (!AShape || !positiveFinite(ANewRadiusY))
        return;
    if (auto *ellipse = dynamic_cast<TEllipse *>(AShape)) {
        const TMyPoint tl = AShape->GetTopLeft(), rb = AShape->GetRightBottom();
        const TMyPoint c = MyPoint((tl.X + rb.X) / 2, (tl.Y + rb.Y) / 2);
        // As for the x radius, but with the x factor held at 1, so only the height changes.
        ScaleShape(AShape, c, 1, ANewRadiusY / ellipse->FRadiusY);
    } else if (auto *arc = dynamic_cast<TArc *>(AShape); arc && !arc->FDrawAsPolyLine) {
        PushPropertyChange(GetLangText(QStringLiteral("eigenschaft"), QString()), AShape);
        arc->FRadiusY = ANewRadiusY;
        arc->Construct();
    }
}

void TZokCad::SetPolyAngleSides(TBaseShape *AShape, int ASides)
{
    auto *polygon = dynamic_cast<TPolyAngle *>(AShape);
    // Two sides or fewer enclose no area, so such a request ends before a property step is pushed.
    if (!polygon || ASides <= 2)
        return;
    PushPropertyChange(GetLangText(QStringLiteral("eigenschaft"), QString()), AShape);
    polygon->SetSides(ASides);
    polygon->Construct();
}

void TZokCad::SetDickeShape(TBaseShape *AShape, double ANewDicke)
{
    if (!AShape)
        return;
    PushPropertyChange(GetLangText(QStringLiteral("eigenschaft"), QString()), AShape);
    if (!positiveFinite(ANewDicke))
        return;
    if (auto *tube = dynamic_cast<TTubular *>(AShape))
        tube->SetBreite(ANewDicke);
    else if (auto *route = dynamic_cast<TEscapeRoute *>(AShape))
        route->FBreite = ANewDicke;
    else if (auto *arrow = dynamic_cast<TDirectionArrow *>(AShape))
        arrow->FBreite = ANewDicke;
    else if (auto *set = dynamic_cast<TWallSet *>(AShape)) {
        // The set's own value and that of every wall are written together, so that they agree.
        set->FDickeToUse = ANewDicke;
        for (TWall *wall : std::as_const(set->Walls))
            wall->FDicke = ANewDicke;
    }
}

void TZokCad::ScaleShapeToRect(TBaseShape *AShape, double ANewWidth, double ANewHeight)
{
    const TPlanChangeNote planChange { *this };
    if (!AShape)
        return;
    const TMyPoint tl = AShape->GetTopLeft(), rb = AShape->GetRightBottom();
    // A shape without width divides by zero and gives an infinite or undefined factor;
    // usableFactor stops both before Scale.
    const double sx = ANewWidth / (double(rb.X) - tl.X);
    const double sy = ANewHeight / (double(rb.Y) - tl.Y);
    if (!usableFactor(sx) || !usableFactor(sy))
        return;
    AShape->Scale(tl, sx, sy, AShape, nullptr);
}

void TZokCad::ScaleInto(const TArrMyShapes &AShapes, double ALeft, double ATop, double aRight,
    double aBottom, bool KeepProportional)
{
    if (AShapes.isEmpty())
        return;
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (const TBaseShape *shape : AShapes) {
        const TMyPoint tl = shape->GetTopLeft(), rb = shape->GetRightBottom();
        minX = std::min(minX, double(tl.X));
        minY = std::min(minY, double(tl.Y));
        maxX = std::max(maxX, double(rb.X));
        maxY = std::max(maxY, double(rb.Y));
    }
    // All shapes move by the same offset, which brings the common top left corner to ALeft, ATop
    // and keeps their distances.
    for (TBaseShape *shape : AShapes)
        MoveShape(shape, ALeft - minX, ATop - minY);
    // Without an extent on either side there is no factor; the shapes have then been moved but
    // keep their size.
    if (aRight - ALeft == 0 || aBottom - ATop == 0 || maxX - minX == 0 || maxY - minY == 0)
        return;
    double sx = (aRight - ALeft) / (maxX - minX);
    double sy = (aBottom - ATop) / (maxY - minY);
    if (KeepProportional) {
        // The smaller factor makes the content fit both ways: a 10 by 4 box going into 20 by 20
        // has factors 2 and 5, uses 2 and ends as 20 by 8, at the top left.
        if (sx > sy)
            sx = sy;
        else
            sy = sx;
    }
    if (!usableFactor(sx) || !usableFactor(sy))
        return;
    // The corner the move has just aligned is the fixed point, so scaling does not shift it away.
    const TMyPoint origin = MyPoint(ToSingle(ALeft), ToSingle(ATop));
    for (TBaseShape *shape : AShapes)
        shape->Scale(origin, sx, sy, shape, nullptr);
}

void TZokCad::ScaleInto(TBaseShape *AShape, double ALeft, double ATop, double aRight,
    double aBottom, bool KeepProportional)
{
    if (AShape)
        ScaleInto(TArrMyShapes { AShape }, ALeft, ATop, aRight, aBottom, KeepProportional);
}

void TZokCad::ScaleIntoNewPageDimension(
    int AOldWidth, int AOldHeight, int ANewWidth, int ANewHeight, bool AKeepRatio)
{
    if (AOldWidth <= 0 || AOldHeight <= 0 || ANewWidth <= 0 || ANewHeight <= 0)
        return;
    double a = double(ANewWidth) / AOldWidth, b = double(ANewHeight) / AOldHeight;
    // From 100 by 200 to 200 by 300 the factors are 2 and 1.5, and both become 1.5, so nothing
    // outgrows the new page.
    if (AKeepRatio)
        a = b = std::min(a, b);
    {
        const TUndoGroupScope group(*FUndoRedoStack);
        // The loop walks a copy in the same order as Shapes, which lets prefetchScaleRun recognise
        // the run.
        const TArrMyShapes shapes = Shapes;
        for (TBaseShape *shape : shapes)
            ScaleShape(shape, MyPoint(0, 0), a, b);
    }
    Repaint();
}

void TZokCad::ScaleMoveImported(int AShapesPos, const TMyPoint &ALowerLeft,
    const TMyPoint &AUpperRight, const TMyPoint &filePageDim, bool AIntoRange)
{
    // AShapesPos is the index of the first imported shape; if it equals the list's size, nothing
    // was added.
    if (AShapesPos < 0 || AShapesPos >= Shapes.size())
        return;
    TMyPoint from = MyPoint(0, 0), to = GetPageDimensionInMeter();
    if (AIntoRange) {
        from = ALowerLeft;
        to = AUpperRight;
    }
    double f = 1;
    if (positiveFinite(filePageDim.X) && positiveFinite(filePageDim.Y)) {
        const double fx = (double(to.X) - from.X) / filePageDim.X;
        // The absolute value allows for a lower corner whose y is larger than that of the upper
        // one.
        const double fy = std::abs(double(to.Y) - from.Y) / filePageDim.Y;
        // A target of 2 by 1 for a 4 by 4 file gives 0.5 and 0.25, so 0.25 is used. A result that
        // is not positive falls back to 1.
        f = std::min(fx, fy);
        if (!positiveFinite(f))
            f = 1;
    }
    const TArrMyShapes imported = Shapes.mid(AShapesPos);
    for (TBaseShape *shape : imported) {
        shape->Scale(MyPoint(0, 0), f, f, shape, &GetCanvas());
        if (shape->FLineWidthMM > 0)
            shape->SetLineWidthMM(shape->FLineWidthMM * f);
        // Moving comes after scaling about the origin; the other way round, an offset of 10 would
        // shrink to 2.5 at factor 0.25.
        MoveShape(shape, from.X, from.Y);
    }
}

} // namespace plan
