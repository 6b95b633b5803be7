// The fill object: its paths, selection, drawing, region, hit tests, bounds and transforms.
#include "plan/shapes/Hatch.h"

#include "plan/core/GraphicOps.h"
#include "plan/core/RawVariant.h"
#include "plan/shapes/Bezier.h"
#include "plan/shapes/CompoundMove.h"
#include "plan/shapes/Ellipse.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/ShapeErrorLog.h"
#include "plan/shapes/Stair.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Region.h"
#include "platform/rtl/Exception.h"

#include <algorithm>
#include <memory>

namespace plan {

using platform::canvas::TCanvas;

namespace {

// The box of a fill object without shapes is inverted, left and top far above right and bottom.
// Merging it into other bounds by minimum and maximum leaves them unchanged as long as their
// coordinates lie between -100000 and 10000000.
constexpr float emptyLeft = 100000000.0f;
constexpr float emptyTop = 10000000.0f;
constexpr float emptyRight = -100000.0f;
constexpr float emptyBottom = -100000.0f;

// Forgets a path that is still being recorded when building the figure raises, so that
// later drawing does not land in it.
class TPathRelease
{
public:
    explicit TPathRelease(TCanvas &ACanvas)
        : FCanvas(ACanvas)
    {
    }
    ~TPathRelease()
    {
        if (!FReleased)
            FCanvas.AbortPath();
    }
    // A copy would not learn of a later Release and would abort a path its original has already
    // finished with.
    TPathRelease(const TPathRelease &) = delete;
    TPathRelease &operator=(const TPathRelease &) = delete;
    void Release() { FReleased = true; }

private:
    TCanvas &FCanvas;
    bool FReleased = false;
};

void shiftPoints(TBaseShape &AShape, double XDiff, double YDiff)
{
    for (TMyPoint &p : AShape.Points) {
        p.X = ToSingle(p.X + XDiff);
        p.Y = ToSingle(p.Y + YDiff);
    }
}

// Only a shape that is itself a Bezier chain or an ellipse gives its sampled outline; a group or a
// nested fill object in a path answers with its plain bounds.
void curveBounds(const TBaseShape &AShape, TMyPoint &ATopLeft, TMyPoint &ARightBottom)
{
    if (const auto *curve = dynamic_cast<const TBezier *>(&AShape)) {
        ATopLeft = curve->GetCurveTopLeft();
        ARightBottom = curve->GetCurveRightBottom();
    } else if (const auto *ellipse = dynamic_cast<const TEllipse *>(&AShape)) {
        ATopLeft = ellipse->GetCurveTopLeft();
        ARightBottom = ellipse->GetCurveRightBottom();
    } else {
        ATopLeft = AShape.GetTopLeft();
        ARightBottom = AShape.GetRightBottom();
    }
}

} // namespace

THatch::THatch(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FDetailSaveMode = 2;
}

THatch::~THatch()
{
    freePaths();
}

void THatch::freePaths()
{
    // Each path leaves FPaths, and each shape its path, before anything is deleted, so the lists
    // never hold a pointer to a freed shape.
    while (!FPaths.isEmpty()) {
        TArrMyShapes path = FPaths.takeLast();
        while (!path.isEmpty())
            delete path.takeLast();
    }
}

void THatch::Create()
{
    TBaseShape::Create();
    // Set again after the base call so that it holds whatever the base does; SaveToRaw hands this
    // value to each path shape as its point save mode.
    FDetailSaveMode = 2;
}

int THatch::AddPath()
{
    FPaths.append(TArrMyShapes());
    return int(FPaths.size() - 1);
}

void THatch::AddShape(TBaseShape *AShape)
{
    // Null must stay out because the loops over the paths call their shapes unchecked. The object
    // itself must stay out because drawing would recurse without end and the destructor would
    // delete it twice.
    if (!AShape || AShape == this || FPaths.isEmpty())
        return;
    FPaths.last().append(AShape);
}

void THatch::AddShapeToPath(TBaseShape *AShape, int PathID)
{
    if (!AShape || AShape == this || PathID < 0 || PathID >= FPaths.size())
        return;
    FPaths[PathID].append(AShape);
}

void THatch::MovePathPoints(double XDiff, double YDiff)
{
    for (const TArrMyShapes &path : std::as_const(FPaths)) {
        for (TBaseShape *shape : path) {
            if (auto *group = dynamic_cast<TGroupedObject *>(shape)) {
                for (TBaseShape *child : std::as_const(group->FChilds))
                    shiftPoints(*child, XDiff, YDiff);
            } else {
                shiftPoints(*shape, XDiff, YDiff);
            }
        }
    }
}

void THatch::FollowPaths(const THatch &ASource, double XDiff, double YDiff)
{
    // Shapes are paired by position alone, their types are not compared. The shorter list sets the
    // limit on both levels, so neither side is indexed past its end.
    const qsizetype paths = std::min(FPaths.size(), ASource.FPaths.size());
    for (qsizetype i = 0; i < paths; ++i) {
        const TArrMyShapes &own = FPaths[i];
        const TArrMyShapes &from = ASource.FPaths[i];
        const qsizetype shapes = std::min(own.size(), from.size());
        for (qsizetype j = 0; j < shapes; ++j)
            FollowSource(*own[j], *from[j], XDiff, YDiff);
    }
}

void THatch::SetSelected(bool AValue)
{
    TPlanShapeHost &cad = *FOwner;
    // If the flag is already set, an enclosing operation is changing the selection and this object
    // stays silent. The path shapes below find it set in the same way, so selecting a fill with
    // ten shapes raises one event from here, not eleven.
    const bool held = cad.FSelectionEventMutex;
    struct TRestore
    {
        bool &Mutex;
        bool Value;
        // Puts the flag back when a path shape raises; otherwise the host would stay silent for
        // good.
        ~TRestore() { Mutex = Value; }
    } restore { cad.FSelectionEventMutex, held };
    cad.FSelectionEventMutex = true;
    for (const TArrMyShapes &path : std::as_const(FPaths))
        for (TBaseShape *shape : path)
            shape->SetSelected(AValue);
    FSelected = AValue;
    FSelectedID = AValue ? cad.GetNextSelectionID() : 0;
    // Restored before the handler runs, not just at the end of the scope, so that selection
    // changes made inside the handler are reported too.
    cad.FSelectionEventMutex = held;
    if (!held && cad.OnSelectionChanged)
        cad.OnSelectionChanged(&cad);
}

void THatch::DissolveLayer()
{
    TBaseShape::DissolveLayer();
    for (qsizetype i = FPaths.size() - 1; i >= 0; --i)
        for (qsizetype j = FPaths[i].size() - 1; j >= 0; --j)
            FPaths[i][j]->DissolveLayer();
}

void THatch::DeselectAllPoints()
{
    for (const TArrMyShapes &path : std::as_const(FPaths))
        for (TBaseShape *shape : path)
            shape->DeselectAllPoints();
}

void THatch::buildFigure(TCanvas &ACanvas, bool APrint, bool APerformBBOXVisCheck)
{
    for (const TArrMyShapes &path : std::as_const(FPaths)) {
        for (qsizetype j = 0; j < path.size(); ++j) {
            TBaseShape *shape = path[j];
            // A later shape continues the figure from the end of the one before; a stair
            // always does, as its outline never starts a figure of its own.
            const bool continues = j > 0 || dynamic_cast<TStair *>(shape) != nullptr;
            // The outlines are drawn in quick mode: a nested fill object then opens and fills no
            // path of its own but adds its outline to the one being recorded.
            shape->Draw(ACanvas, false, false, true, APrint, continues, APerformBBOXVisCheck);
        }
    }
}

void THatch::Draw(TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
    bool AQuickDraw, bool APrint, bool, bool)
{
    if (!FPreCalcVisible)
        return;
    const bool showSelection = FSelected && !APrint;
    try {
        // Outside quick mode this runs before BeginPath, so these outlines reach the canvas
        // itself. Each is drawn with the continue flag false, as a separate line and not as part
        // of the figure.
        if (showSelection) {
            for (const TArrMyShapes &path : std::as_const(FPaths))
                for (TBaseShape *shape : path)
                    shape->Draw(ACanvas, false, false, true, APrint, false, true);
        }
        // The guard lives inside the try block, so on an exception the path is dropped before the
        // handler below touches the canvas.
        TPathRelease release(ACanvas);
        // In quick mode the path belongs to the caller: only the outline is added, and beginning,
        // ending and filling are left to it.
        if (!AQuickDraw)
            ACanvas.BeginPath();
        buildFigure(ACanvas, APrint, false);
        if (!AQuickDraw) {
            ACanvas.EndPath();
            SetBrushPropertiesSettings(ACanvas, APrint);
            // Must follow the brush setup and precede the inversion below: the pen takes the plain
            // fill colour, while a selected object is filled with the inverted one.
            ACanvas.Pen().Color = ACanvas.Brush().Color;
        }
        if (showSelection) {
            ACanvas.Brush().Color = InvertColor(ACanvas.Brush().Color);
            ACanvas.Pen().Mode = platform::canvas::TPenMode::pmNotXor;
        }
        if (!AQuickDraw)
            ACanvas.FillPath();
        release.Release();
        // The frame and the centre point must not be drawn in the inverting mode set for the
        // selection, nor may that mode reach the next shape.
        ACanvas.Pen().Mode = platform::canvas::TPenMode::pmCopy;
        if (showSelection) {
            if (ADrawSelectedFrame)
                DrawSelectedFrame(ACanvas);
            if (ADrawCenterPoint)
                DrawCenterPoint(ACanvas, false);
        }
    } catch (const platform::rtl::Exception &E) {
        // The exception may have come while the inverting mode was set. It is logged and not
        // passed on, so the caller can go on drawing the other shapes.
        ACanvas.Pen().Mode = platform::canvas::TPenMode::pmCopy;
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

std::unique_ptr<platform::canvas::TRegion> THatch::GetRegionOfShape(TCanvas &ACanvas, bool APrint)
{
    TPathRelease release(ACanvas);
    ACanvas.BeginPath();
    buildFigure(ACanvas, APrint, true);
    ACanvas.EndPath();
    // Curves become line segments before the conversion. The guard is released only once the
    // region exists, so a failure in any step still drops the path; unlike in Draw, the exception
    // then reaches the caller.
    ACanvas.FlattenPath();
    auto region = std::make_unique<platform::canvas::TRegion>(ACanvas.PathToRegion());
    release.Release();
    return region;
}

bool THatch::IsClicked(
    const TMyPoint &LogicalClickPos, TCanvas *ACanvas, TBaseShape *&AClickedShape, int)
{
    AClickedShape = nullptr;
    if (FPaths.isEmpty())
        return false;
    // The region is built from outlines drawn on the canvas, so the click has to be converted to
    // pixels before the two can be compared.
    const QPointF click = ViewPixel(*FOwner, LogicalClickPos);
    TCanvas &canvas = ACanvas ? *ACanvas : FOwner->GetCanvas();
    const std::unique_ptr<platform::canvas::TRegion> region = GetRegionOfShape(canvas, false);
    if (region
        && region->PtInRegion(PixelCoordinate(click.x()), PixelCoordinate(click.y()))) {
        AClickedShape = this;
        return true;
    }
    return false;
}

int THatch::IsClickedPoint(const TMyPoint &LogicalClickPos, TBaseShape *&AChildShape)
{
    AChildShape = nullptr;
    for (const TArrMyShapes &path : std::as_const(FPaths)) {
        for (TBaseShape *shape : path) {
            TBaseShape *ignored = nullptr;
            // The first path shape that reports a hit wins. Its index has meaning only together
            // with AChildShape, which names the path shape itself; a deeper child reported by a
            // compound shape is dropped.
            const int i = shape->IsClickedPoint(LogicalClickPos, ignored);
            if (i != -1) {
                AChildShape = shape;
                return i;
            }
        }
    }
    return -1;
}

bool THatch::pathBounds(bool ACurves, TMyPoint &ATopLeft, TMyPoint &ARightBottom) const
{
    bool any = false;
    for (const TArrMyShapes &path : FPaths) {
        for (const TBaseShape *shape : path) {
            TMyPoint tl, rb;
            if (ACurves) {
                curveBounds(*shape, tl, rb);
            } else {
                tl = shape->GetTopLeft();
                rb = shape->GetRightBottom();
            }
            // The first shape sets both corners outright instead of competing with start values. A
            // plan whose right edge is at -200000 keeps it, where a start at emptyRight would give
            // -100000. Boxes (10, 20)-(30, 40) and (5, 25)-(20, 60) together give (5, 20)-(30,
            // 60).
            if (!any) {
                ATopLeft = tl;
                ARightBottom = rb;
                any = true;
                continue;
            }
            ATopLeft.X = std::min(ATopLeft.X, tl.X);
            ATopLeft.Y = std::min(ATopLeft.Y, tl.Y);
            ARightBottom.X = std::max(ARightBottom.X, rb.X);
            ARightBottom.Y = std::max(ARightBottom.Y, rb.Y);
        }
    }
    return any;
}

TMyPoint THatch::boundsCorner(bool ACurves, bool ATopLeft) const
{
    // The start values stand only for a fill object without shapes.
    TMyPoint tl, rb;
    if (!pathBounds(ACurves, tl, rb))
        return ATopLeft ? MyPoint(emptyLeft, emptyTop) : MyPoint(emptyRight, emptyBottom);
    return ATopLeft ? MyPoint(tl.X, tl.Y) : MyPoint(rb.X, rb.Y);
}

TMyPoint THatch::GetTopLeft() const
{
    return boundsCorner(false, true);
}

TMyPoint THatch::GetRightBottom() const
{
    return boundsCorner(false, false);
}

TMyPoint THatch::GetTopLeftWithoutPenOffset() const
{
    return GetTopLeft();
}

TMyPoint THatch::GetRightBottomWithoutPenOffset() const
{
    return GetRightBottom();
}

TMyPoint THatch::GetCurveTopLeft() const
{
    return boundsCorner(true, true);
}

TMyPoint THatch::GetCurveRightBottom() const
{
    return boundsCorner(true, false);
}

TMyPoint THatch::GetDimension() const
{
    TMyPoint tl, rb;
    // Without this case the start values would give a negative width of -100000 - 100000000 =
    // -100100000.
    if (!pathBounds(true, tl, rb))
        return MyPoint(0, 0);
    return MyPoint(ToSingle(double(rb.X) - tl.X), ToSingle(double(rb.Y) - tl.Y));
}

void THatch::Rotate(
    const TMyPoint &CP, double Angle, const TBaseShape *AOriginalShape, TCanvas *ACanvas)
{
    const auto *original = dynamic_cast<const THatch *>(AOriginalShape);
    if (!original)
        original = this;
    for (qsizetype i = 0; i < FPaths.size(); ++i) {
        for (qsizetype j = 0; j < FPaths[i].size(); ++j) {
            // Starting from the counterpart makes repeated calls absolute, so rounding errors do
            // not add up during a drag. A shape without a counterpart is turned from its own
            // current state.
            const TBaseShape *from = i < original->FPaths.size() && j < original->FPaths[i].size()
                ? original->FPaths[i][j]
                : FPaths[i][j];
            FPaths[i][j]->Rotate(CP, Angle, from, ACanvas);
        }
    }
    // With an original at 30 degrees, calls with 10 and then 20 give 40 and then 50. Without an
    // original the object is its own start, and the same calls give 40 and then 60.
    FAngle = ToSingle(double(original->FAngle) + Angle);
    FScaleTemp.X = CP.X;
    FScaleTemp.Y = CP.Y;
}

void THatch::Scale(const TMyPoint &CP, double scaleFX, double scaleFY,
    const TBaseShape *AOriginalShape, TCanvas *ACanvas)
{
    const auto *original = dynamic_cast<const THatch *>(AOriginalShape);
    if (!original)
        original = this;
    for (qsizetype i = 0; i < FPaths.size(); ++i) {
        for (qsizetype j = 0; j < FPaths[i].size(); ++j) {
            const TBaseShape *from = i < original->FPaths.size() && j < original->FPaths[i].size()
                ? original->FPaths[i][j]
                : FPaths[i][j];
            FPaths[i][j]->Scale(CP, scaleFX, scaleFY, from, ACanvas);
        }
    }
    FScaleTemp.X = CP.X;
    FScaleTemp.Y = CP.Y;
    // The reciprocals, 0.5 for a factor of 2, belong to the centre stored above; the factors must
    // not be zero.
    FScaleTempX = 1 / scaleFX;
    FScaleTempY = 1 / scaleFY;
}

void THatch::Assign(const TBaseShape *AShape)
{
    const auto *other = dynamic_cast<const THatch *>(AShape);
    // Must come before freePaths, which would delete the very shapes to be copied. A source that
    // is no fill object passes this test, hands over its base part and leaves this object without
    // paths.
    if (other == this)
        return;
    TBaseShape::Assign(AShape);
    freePaths();
    if (!other)
        return;
    for (const TArrMyShapes &path : other->FPaths) {
        // Empty paths are copied too, so path indices match those of the source.
        const int i = AddPath();
        for (const TBaseShape *shape : path) {
            std::unique_ptr<TBaseShape> copy(FOwner->NewShape(FOwner->GetShapeType(shape)));
            if (!copy)
                continue;
            copy->Assign(shape);
            // The index comes from AddPath and the copy is not null, so the shape is surely taken
            // over; a refusal after release would leave it without an owner.
            AddShapeToPath(copy.release(), i);
        }
    }
}

} // namespace plan
