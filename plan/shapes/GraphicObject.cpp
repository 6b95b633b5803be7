// The picture shape: its frame, the three ways a picture is put on the canvas, the hit test
// and the copy by picture class.
#include "plan/shapes/GraphicObject.h"

#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeCurves.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "platform/canvas/Region.h"

#include <algorithm>
#include <cmath>

namespace plan {

using platform::canvas::TCanvas;

// Shows a picture inside a four-cornered frame, tests clicks against that frame and copies the
// picture between shapes. Plan points become rounded view pixels first, and the drawing, the
// outline and the click polygon are all built from these, so they agree to the pixel. Draw turns
// the points into a TPictureFrame and hands it to drawPicture, which picks the transfer by the
// picture's class; a false result makes Draw put out the frame outline instead. The host is
// reached through a cast to TPictureShapeOwner, so a host without that interface gives no dialog
// and no placeholder.
const QString PictureDialogFilter = QStringLiteral(
    "Bitmap (*.bmp)|*.bmp|JPEG-Dateien (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG-Dateien (*.png)|*.png|"
    "Alle Bilddateien |*.bmp;*.jpg;*.jpeg;*.png|Alle Dateien (*.*)|*.*");
const QString PictureAndWorkbookDialogFilter = QStringLiteral(
    "Bitmap (*.bmp)|*.bmp|JPEG-Dateien (*.jpg;*.jpeg)|*.jpg;*.jpeg|PNG-Dateien (*.png)|*.png|"
    "EXCEL-Dateien (*.xlsx)|*.xlsx|Alle Bilddateien |*.bmp;*.jpg;*.jpeg;*.png;*.xlsx|"
    "Alle Dateien (*.*)|*.*");

namespace {

QPointF roundedViewPixel(const TPlanShapeHost &ACad, const TMyPoint &APoint)
{
    // ViewPixel may give fractions or values far outside the canvas; PixelCoordinate brings both
    // axes to the form that the rest of the drawing shares. Mixing these corners with unrounded
    // ones would let outline, picture and hit area drift apart.
    const QPointF p = ViewPixel(ACad, APoint);
    return QPointF(PixelCoordinate(p.x()), PixelCoordinate(p.y()));
}

int roundedDistance(const QPointF &a, const QPointF &b)
{
    // From (0, 0) to (30, 40) this gives 50. A distance that is not finite becomes 0, which
    // callers treat as nothing to draw, and the upper limit is applied before the cast because
    // converting an oversized double to int is undefined.
    const double d = std::hypot(b.x() - a.x(), b.y() - a.y());
    return std::isfinite(d) ? int(std::min(std::round(d), double(MaxPixelCoordinate) * 4)) : 0;
}

// A size within the canvas's reach: nothing shown is ever decoded or reduced larger.
QSize shownSize(double AWidth, double AHeight, int ABound)
{
    // The sign is dropped because a mirrored frame has negative differences. With a bound of 1400,
    // a width of 5000 and a height of -300 become 1400 and 300; NaN and infinity become 0. Each
    // side is limited on its own, so the proportions may change, but the transfer stretches the
    // image to the frame's corners anyway.
    const auto side = [ABound](double v) {
        return std::isfinite(v) ? int(std::clamp(std::round(std::abs(v)), 0.0, double(ABound))) : 0;
    };
    return { side(AWidth), side(AHeight) };
}

// The picture stretched to the size with smooth interpolation (the reduced copy).
QImage reducedCopy(const QImage &APicture, QSize ASize)
{
    if (APicture.isNull() || ASize.isEmpty())
        return {};
    // Each side is limited separately, so the copy is never larger than the picture: 400x300 asked
    // for at 200x500 gives 200x300. The missing height is made up when the copy is stretched onto
    // the frame.
    const QSize size(std::min(ASize.width(), APicture.width()),
        std::min(ASize.height(), APicture.height()));
    return APicture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TPictureShapeOwner *pictureOwner(TPlanShapeHost *ACad)
{
    // Null when the host does not implement the picture interface, so callers must test the
    // result.
    return dynamic_cast<TPictureShapeOwner *>(ACad);
}

} // namespace

TPictureFrame PictureFrameOf(const TPlanShapeHost &ACad, const TArrMyPoint &APoints)
{
    TPictureFrame frame;
    // Four points are required although point 2 is not read: three corners fix the parallelogram,
    // and the fourth point only shows that the frame is complete.
    if (APoints.size() < 4)
        return frame;
    frame.D0 = roundedViewPixel(ACad, APoints[0]);
    frame.D1 = roundedViewPixel(ACad, APoints[1]);
    frame.D3 = roundedViewPixel(ACad, APoints[3]);
    frame.W = roundedDistance(frame.D0, frame.D1);
    frame.H = roundedDistance(frame.D0, frame.D3);
    return frame;
}

void DrawPictureWhileCreating(
    TPlanShapeHost &ACad, const TArrMyPoint &APoints, platform::canvas::TCanvas &ACanvas)
{
    if (APoints.size() < 4)
        return;
    const TPictureShapeOwner *owner = pictureOwner(&ACad);
    if (!owner || !owner->FGraphicWhileCreating || owner->FGraphicWhileCreating->Empty())
        return;
    // Points 0, 1 and 2 are enough here because the preview is always upright: point 1 gives the
    // right edge and point 2 the lower edge. Any turn of the frame is ignored.
    const QPointF a = roundedViewPixel(ACad, APoints[0]);
    const QPointF b = roundedViewPixel(ACad, APoints[1]);
    const QPointF c = roundedViewPixel(ACad, APoints[2]);
    const QSize canvas = ACanvas.ImageSize();
    const QImage picture = owner->FGraphicWhileCreating->ImageForSize(
        shownSize(b.x() - a.x(), c.y() - a.y(), canvas.width() + canvas.height()));
    ACanvas.PlgBlt(a, QPointF(b.x(), a.y()), QPointF(a.x(), c.y()), picture, true);
}

bool IsInPictureFrame(
    const TPlanShapeHost &ACad, const TArrMyPoint &APoints, const TMyPoint &ALogicalClickPos)
{
    // Three points already enclose an area, so this test accepts fewer points than the drawing
    // does.
    if (APoints.size() < 3)
        return false;
    QList<QPoint> pixels;
    for (const TMyPoint &p : APoints)
        pixels.append(roundedViewPixel(ACad, p).toPoint());
    const QPointF click = ViewPixel(ACad, ALogicalClickPos);
    // Must come before the rounding below: a click without a finite pixel has no position to test
    // and counts as a miss.
    if (!IsFinitePixel(click))
        return false;
    const platform::canvas::TRegion region = platform::canvas::TRegion::CreatePolygonRgn(
        pixels, platform::canvas::TFillMode::fmAlternate);
    return region.PtInRegion(PixelCoordinate(click.x()), PixelCoordinate(click.y()));
}

TGraphicObject::TGraphicObject(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
    FCloseLastPoints = true;
    FDetailSaveMode = 1;
}

TGraphicObject::~TGraphicObject() = default;

void TGraphicObject::Create()
{
    // The base runs first, so that the values set below are the ones that last.
    TBaseShape::Create();
    FTransparentAndunrotateable = false;
    FCloseLastPoints = true;
    FDetailSaveMode = 1;
    if (FOwner->DefaultGraphicObjectOptions.UseOptions) {
        FTransparentAndunrotateable = FOwner->DefaultGraphicObjectOptions.TransparentAndunrotateable;
        FCanRotate = false;
    }
}

bool TGraphicObject::OpenImageFromFile()
{
    TPictureShapeOwner *owner = pictureOwner(FOwner);
    // The dialog writes straight into FGraphic, so the shape's picture may have changed even when
    // the result is false.
    return owner && owner->OpenPictureFileDialog(FGraphic);
}

std::unique_ptr<platform::canvas::TRegion> TGraphicObject::GetRegionOfShape(
    TCanvas &ACanvas, bool APrint)
{
    // Everything drawn up to EndPath is collected as a path instead of being painted. The base
    // Draw is called by name in quick mode, which yields the frame and bypasses the
    // FPreCalcVisible test in this class's own Draw.
    ACanvas.BeginPath();
    try {
        TBaseShape::Draw(ACanvas, false, false, true, APrint, false, true);
    } catch (...) {
        // Without this the canvas would stay in path mode after an exception, and later drawing
        // would be swallowed by the open path.
        ACanvas.AbortPath();
        throw;
    }
    ACanvas.EndPath();
    // Curves have to become straight segments and the figure has to be closed before the path is
    // turned into a region.
    ACanvas.FlattenPath();
    ACanvas.CloseFigure();
    return std::make_unique<platform::canvas::TRegion>(ACanvas.PathToRegion());
}

void TGraphicObject::DrawWhileCreating(TCanvas &ACanvas, std::uint8_t ADrawMode)
{
    TBaseShape::DrawWhileCreating(ACanvas, ADrawMode);
    DrawPictureWhileCreating(*FOwner, Points, ACanvas);
}

void TGraphicObject::Draw(TCanvas &ACanvas, bool ADrawSelectedFrame, bool ADrawCenterPoint,
    bool AQuickDraw, bool APrint, bool DoNotMove, bool APerformBBOXVisCheck)
{
    if (!FPreCalcVisible)
        return;
    if (AQuickDraw) {
        // The fillable and clickable area: the frame.
        TBaseShape::Draw(ACanvas, ADrawSelectedFrame, ADrawCenterPoint, true, APrint, DoNotMove,
            APerformBBOXVisCheck);
        return;
    }
    // A platform exception is logged with this shape and goes no further, so one bad picture does
    // not stop the painting of the others. The quick branch above lies outside this protection.
    try {
        for (TMyPoint &p : Points) {
            p.Selected = false;
            p.Moveable = false;
        }
        const TPictureFrame frame = PictureFrameOf(*FOwner, Points);
        // The outline stands in only for a picture that exists but cannot be decoded. With no
        // picture, or an empty one, just the marks below are drawn.
        if (FGraphic && !FGraphic->Empty() && !drawPicture(ACanvas, frame, APrint))
            drawFrameOutline(ACanvas, frame, APrint);
        DrawShapeMarks(*this, ACanvas, ADrawSelectedFrame, ADrawCenterPoint, false, APrint);
    } catch (const platform::rtl::Exception &E) {
        FOwner->LogFile().Handle_DrawEx(E, this);
    }
}

void TGraphicObject::drawFrameOutline(TCanvas &ACanvas, const TPictureFrame &AFrame, bool APrint)
{
    if (Points.size() < 4)
        return;
    SetPenPropertiesSettings(ACanvas, APrint);
    ACanvas.Brush().Style = platform::canvas::TBrushStyle::bsClear;
    // TPictureFrame carries three corners, so the lower right one is computed here with the same
    // rounding. The list ends with D0 again to close the outline.
    const QPointF d2 = roundedViewPixel(*FOwner, Points[2]);
    DrawPixelPolyline(ACanvas, { AFrame.D0, AFrame.D1, d2, AFrame.D3, AFrame.D0 }, true);
}

bool TGraphicObject::drawPicture(TCanvas &ACanvas, const TPictureFrame &AFrame, bool APrint)
{
    // An empty canvas reports success, because false would mean a decoding failure and cause an
    // outline to be drawn.
    const QSize canvas = ACanvas.ImageSize();
    if (canvas.isEmpty())
        return true;
    // Width plus height is never less than the canvas diagonal: 800x600 gives 1400 against a
    // diagonal of 1000. An image of that length can therefore span the canvas at any angle.
    const int bound = canvas.width() + canvas.height();
    const TGraphic &graphic = *FGraphic;
    const QPointF &d0 = AFrame.D0, &d1 = AFrame.D1, &d3 = AFrame.D3;
    const int w = AFrame.W, h = AFrame.H;
    // The two sizes differ as soon as the frame is turned. With D0 (0, 0), D1 (87, 50) and D3
    // (-25, 43) the turned size is 100x50, from the edge lengths, while the upright size is 87x43,
    // from the coordinate differences.
    const QSize turnedShown = shownSize(w, h, bound);
    const QSize uprightShown = shownSize(d1.x() - d0.x(), d3.y() - d0.y(), bound);
    // A picture that cannot be decoded leaves its frame to be drawn instead.
    bool decoded = true;
    // Way 1: stretched into the upright rectangle from D0 to (D1.x, D3.y).
    const auto upright = [&](const QImage &picture) {
        decoded = !picture.isNull();
        ACanvas.PlgBlt(d0, QPointF(d1.x(), d0.y()), QPointF(d0.x(), d3.y()), picture, true);
    };
    // Ways 2 and 3: onto the parallelogram, fast or smooth.
    const auto turned = [&](const QImage &picture, bool smooth) {
        decoded = !picture.isNull();
        ACanvas.PlgBlt(d0, d1, d3, picture, smooth);
    };
    const bool atAngleZero = FAngle == 0;

    // The first matching class decides. A class that matches none of the branches draws nothing
    // and still returns true, so a new picture class needs its own branch here.
    if (dynamic_cast<const TBitmapGraphic *>(&graphic)) {
        if (graphic.Width() > 0 && graphic.Height() > 0 && w > 0 && h > 0) {
            const QImage picture = graphic.ImageForSize(turnedShown);
            if (picture.isNull())
                decoded = false;
            else if (w < graphic.Width() && h < graphic.Height())
                turned(reducedCopy(picture, turnedShown), false);
            else
                turned(picture, APrint);
        }
    } else if (dynamic_cast<const TPngImage *>(&graphic)) {
        upright(graphic.ImageForSize(uprightShown));
    } else if (dynamic_cast<const TWICImage *>(&graphic)) {
        if (atAngleZero)
            upright(graphic.ImageForSize(uprightShown));
        else
            turned(graphic.ImageForSize(turnedShown), true);
    } else if (dynamic_cast<const TJPEGImage *>(&graphic)) {
        if (w > 0 && h > 0) {
            if (atAngleZero)
                upright(graphic.ImageForSize(uprightShown));
            else
                turned(graphic.ImageForSize(turnedShown), true);
        }
    } else if (dynamic_cast<const TMetafile *>(&graphic)) {
        // Played at the size shown (within the canvas's reach): that is the reduced copy.
        if (w > 0 && h > 0) {
            if (atAngleZero)
                upright(graphic.ImageForSize(uprightShown));
            else
                turned(graphic.ImageForSize(turnedShown), false);
        }
    }
    return decoded;
}

void TGraphicObject::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    // Dropped before anything can return early, so a source of another class, a source without a
    // picture or a failed copy leaves this shape without one.
    FGraphic.reset();
    const auto *source = dynamic_cast<const TGraphicObject *>(AShape);
    if (!source)
        return;
    // Has to be taken over before the copy's class is chosen, since that choice depends on it.
    FTransparentAndunrotateable = source->FTransparentAndunrotateable;
    if (FTransparentAndunrotateable)
        FCanRotate = false;
    if (!source->FGraphic)
        return;
    const TGraphic &picture = *source->FGraphic;
    std::unique_ptr<TGraphic> copy;
    if (dynamic_cast<const TPngImage *>(&picture) && !FTransparentAndunrotateable)
        copy = std::make_unique<TBitmapGraphic>(); // loses the alpha channel
    else
        copy = picture.NewOfSameClass();
    // The new picture stays in the local pointer until its pixels are complete; if the conversion
    // throws, it is freed there and FGraphic remains null.
    try {
        copy->Assign(picture);
    } catch (const EInvalidGraphic &) {
        return; // pixels that cannot be decoded cannot become a bitmap
    }
    FGraphic = std::move(copy);
}

bool TGraphicObject::IsClicked(
    const TMyPoint &LogicalClickPos, TCanvas *, TBaseShape *&AClickedShape, int)
{
    // Cleared first so that a miss never leaves an earlier shape in the caller's variable. Canvas
    // and sensitivity are not used.
    AClickedShape = nullptr;
    if (!IsInPictureFrame(*FOwner, Points, LogicalClickPos))
        return false;
    AClickedShape = this;
    return true;
}

void TGraphicObject::Dump_Error(QStringList *ALines) const
{
    TBaseShape::Dump_Error(ALines);
    if (!ALines)
        return;
    if (!FGraphic) {
        ALines->append(QStringLiteral(" FGraphic = nil"));
        return;
    }
    ALines->append(QStringLiteral(" image type :") + FGraphic->ClassName());
    ALines->append(QStringLiteral(" image size : %1x%2").arg(FGraphic->Width()).arg(FGraphic->Height()));
}

} // namespace plan
