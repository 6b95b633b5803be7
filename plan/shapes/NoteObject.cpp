/*
 * Keeps the notes of a pin and handles its marker, whose size is fixed in pixels. The geometry
 * therefore takes a detour: the first point is converted to draw pixels, the 32 pixel size is
 * applied there, and corners are converted back to logical coordinates. The marker pass enters at
 * DrawNote, which paints the active box or the selection frame around the icon that
 * DrawWhileCreating stretches into place.
 */
#include "plan/shapes/NoteObject.h"

#include "plan/core/GraphicOps.h"
#include "plan/shapes/NotePinIcon.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "platform/canvas/Bitmap.h"
#include "platform/canvas/Canvas.h"
#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/RegionalSettings.h"

namespace plan {

using platform::canvas::TBrushStyle;
using platform::canvas::TCanvas;
using platform::canvas::TPenStyle;

namespace {

constexpr int markerSize = 32;
constexpr platform::canvas::TColor activeBoxColor = 0x395E1A;
constexpr platform::canvas::TColor selectedFrameColor = 0xC0C0C0;

platform::canvas::TRect roundedRect(double left, double top, double right, double bottom)
{
    return platform::canvas::Rect(PixelCoordinate(left), PixelCoordinate(top),
        PixelCoordinate(right), PixelCoordinate(bottom));
}

} // namespace

TNoteObject::TNoteObject(TPlanShapeHost *AOwner)
    : TBaseShape(AOwner)
{
}

void TNoteObject::Create()
{
    FActive = false;
    Notes.clear();
    TBaseShape::Create();
}

void TNoteObject::AddNote(const QString &ANotiz)
{
    // The stamp is kept as finished text, so a later change of the regional settings leaves
    // existing notes as they are.
    const QString now
        = platform::rtl::DateTimeToStr(platform::rtl::Now(), platform::rtl::RegionalSettings());
    Notes.append(TNotizItem { now, ANotiz, FOwner->CurrentUserName });
}

void TNoteObject::Assign(const TBaseShape *AShape)
{
    TBaseShape::Assign(AShape);
    // The base part is taken over from whatever shape is given, the notes just from another note
    // pin. The cast gives null for other kinds of shape, and this pin then keeps its own notes.
    const auto *other = dynamic_cast<const TNoteObject *>(AShape);
    if (!other || other == this)
        return;
    FActive = other->FActive;
    Notes = other->Notes;
}

TMyPoint TNoteObject::GetTopLeft() const
{
    if (Points.isEmpty())
        return MyPoint(0, 0);
    const TMyPoint anchor = FOwner->DrawPointFromLogical(Points.first());
    // The anchor is the middle of the bottom edge: an anchor at pixel 100, 200 puts this corner at
    // 84, 168 and the opposite one at 116, 200.
    return FOwner->LogicalFromDrawPoint(MyPoint(anchor.X - markerSize / 2, anchor.Y - markerSize));
}

TMyPoint TNoteObject::GetRightBottom() const
{
    if (Points.isEmpty())
        return MyPoint(0, 0);
    // Built on GetTopLeft, so a change of the anchor rule there moves both corners together.
    const TMyPoint tl = FOwner->DrawPointFromLogical(GetTopLeft());
    return FOwner->LogicalFromDrawPoint(MyPoint(tl.X + markerSize, tl.Y + markerSize));
}

TMyPoint TNoteObject::GetTopLeftWithoutPenOffset() const
{
    return GetTopLeft();
}

TMyPoint TNoteObject::GetRightBottomWithoutPenOffset() const
{
    return GetRightBottom();
}

bool TNoteObject::IsClicked(
    const TMyPoint &LogicalClickPos, TCanvas *, TBaseShape *&AClickedShape, int)
{
    if (Points.isEmpty())
        return false;
    // The test is made in pixels, so the target stays equally large at every zoom. AClickedShape
    // is written on a hit alone; after a miss the caller still has its earlier value.
    const TMyPoint anchor = FOwner->DrawPointFromLogical(Points.first());
    const platform::canvas::TRect r = roundedRect(double(anchor.X) - markerSize / 2,
        double(anchor.Y) - markerSize, double(anchor.X) + markerSize / 2, double(anchor.Y));
    const TPoint click = MyPointToPoint(FOwner->DrawPointFromLogical(LogicalClickPos));
    // Left and top inside, right and bottom outside.
    if (click.x() < r.Left || click.x() >= r.Right || click.y() < r.Top || click.y() >= r.Bottom)
        return false;
    AClickedShape = this;
    return true;
}

void TNoteObject::DrawWhileCreating(TCanvas &ACanvas, std::uint8_t ADrawMode)
{
    TBaseShape::DrawWhileCreating(ACanvas, ADrawMode);
    if (Points.isEmpty())
        return;
    // The control shows our pin unless it was given a picture of its own.
    if (!FOwner->FNoteObjectGraphic)
        FOwner->FNoteObjectGraphic = NotePinIcon();
    const platform::canvas::TBitmap *icon = FOwner->FNoteObjectGraphic.get();
    // An empty picture leaves nothing to stretch; one of another size is fitted to the 32 pixel
    // square.
    if (!icon || icon->Width() <= 0 || icon->Height() <= 0)
        return;
    const TMyPoint anchor = FOwner->DrawPointFromLogical(Points.first());
    // The anchor is rounded once and whole numbers are added to it, so the target stays exactly 32
    // pixels wide and high. Rounding each edge by itself could not promise that.
    const int x = PixelCoordinate(anchor.X);
    const int y = PixelCoordinate(anchor.Y);
    ACanvas.StretchDraw(
        platform::canvas::Rect(x - markerSize / 2, y - markerSize, x + markerSize / 2, y), *icon);
}

void TNoteObject::Draw(TCanvas &, bool, bool, bool, bool, bool, bool) { }

void TNoteObject::Scale(const TMyPoint &, double, double, const TBaseShape *, TCanvas *) { }

void TNoteObject::DrawNote(TCanvas &ACanvas, bool, bool, bool, bool APrint)
{
    // Note markers never appear on paper.
    if (APrint)
        return;
    if (FSelected)
        SetPenPropertiesSettings_SELECTED(ACanvas);
    const TMyPoint tl = FOwner->DrawPointFromLogical(GetTopLeft());
    const double tx = tl.X;
    const double ty = tl.Y;
    if (FActive) {
        // The marker's 32 pixels with a margin of 5 on each side: a box of 42 by 42.
        const platform::canvas::TRect box = roundedRect(tx - 5, ty - 5, tx + 37, ty + 37);
        // Fading comes before the box, the line and the icon, so that these are painted after it
        // and stand out.
        FOwner->FadeBackBitmap(ACanvas);
        // Without the clear brush, Rectangle would fill the box instead of just outlining it.
        ACanvas.Brush().Style = TBrushStyle::bsClear;
        SetCanvasPen(ACanvas, activeBoxColor, 3, TPenStyle::psSolid);
        ACanvas.Rectangle(box);
        // The line starts halfway down the box's right edge and runs level to the width of the
        // back bitmap.
        const int y = box.Top + (box.Bottom - box.Top) / 2;
        ACanvas.MoveTo(box.Right, y);
        ACanvas.LineTo(FOwner->BackBitmapWidth(), y);
    }
    DrawWhileCreating(ACanvas, 0);
    if (FSelected && !FActive) {
        SetCanvasPen(ACanvas, selectedFrameColor, 1, TPenStyle::psDash);
        // A margin of 2 pixels around the marker, narrower than the active box.
        DrawRoundFrame(ACanvas, roundedRect(tx - 2, ty - 2, tx + 34, ty + 34), 10);
    }
}

} // namespace plan
