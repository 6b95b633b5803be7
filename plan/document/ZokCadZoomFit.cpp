// Zooming onto the selection or the whole drawing, the DIN frame and title heights of the page
// formats, one scroll step by the arrow keys and the release of the readers' shared record.
#include "plan/document/ZokCad.h"

#include "platform/rtl/MathUtils.h"

namespace plan {

namespace {

// The box that the zoom commands fit: the first shape gives it whole, later ones widen it
// only as AWiden allows.
struct TZoomBox
{
    TMyPoint TL;
    TMyPoint BR;
    bool Any = false;

    template <typename F> void take(const TBaseShape &AShape, F &&AWiden)
    {
        const TMyPoint tl = AShape.GetTopLeft();
        const TMyPoint br = AShape.GetRightBottom();
        if (!Any) {
            TL = tl;
            BR = br;
            Any = true;
            return;
        }
        AWiden(tl, br);
    }
    bool hasExtent() const { return Any && BR.X != TL.X && BR.Y != TL.Y; }
};

} // namespace

void TZokCad::ZoomIntoSelectedObjects()
{
    TZoomBox box;
    for (const TBaseShape *shape : std::as_const(Shapes)) {
        if (!shape->Selected())
            continue;
        box.take(*shape, [&](const TMyPoint &tl, const TMyPoint &br) {
            // A later shape left of or above the origin does not widen the box.
            if (tl.X < box.TL.X && tl.X > 0)
                box.TL.X = tl.X;
            if (tl.Y < box.TL.Y && tl.Y > 0)
                box.TL.Y = tl.Y;
            box.BR.X = std::max(box.BR.X, br.X);
            box.BR.Y = std::max(box.BR.Y, br.Y);
        });
    }
    if (box.hasExtent())
        ZoomInRect(box.TL, box.BR);
}

void TZokCad::ApplyBestFit()
{
    const TMyPoint page = GetPageDimensionInMeter();
    TZoomBox box;
    for (const TBaseShape *shape : std::as_const(Shapes)) {
        box.take(*shape, [&](const TMyPoint &tl, const TMyPoint &br) {
            // Shapes beyond the page do not widen the view.
            if (tl.X < box.TL.X && tl.X > 0)
                box.TL.X = tl.X;
            if (tl.Y < box.TL.Y && tl.Y > 0)
                box.TL.Y = tl.Y;
            if (br.X > box.BR.X && br.X <= page.X)
                box.BR.X = br.X;
            if (br.Y > box.BR.Y && br.Y <= page.Y)
                box.BR.Y = br.Y;
        });
    }
    if (box.hasExtent())
        ZoomInRect(box.TL, box.BR);
}

void TZokCad::ApplyDinConformTitleHeight()
{
    const bool portrait = FOrientation == poPortrait;
    double frame = 0;
    double title = 0;
    switch (GetCurrentPageFormat()) {
    case A1:
        frame = 59;
        title = portrait ? 28 : 30;
        break;
    case A2:
        frame = 42;
        title = portrait ? 19 : 22;
        break;
    case A3:
        frame = 30;
        title = 14;
        break;
    case A4:
        frame = 30;
        title = portrait ? 10 : 14;
        break;
    default: {
        const TMyPoint page = GetPageDimensionInMeter();
        const double m = std::min(double(page.X), double(page.Y));
        frame = double(platform::rtl::Round(1.01 * m));
        title = double(platform::rtl::Round(0.5 * m));
        break;
    }
    }
    if (DrawDocumentFrame)
        FrameSettings.FrameTopMM = frame;
    if (DrawDocumentTitle) {
        TitleSettings.HeightMM = title;
        TitleSettings.Location.Bottom = int(platform::rtl::Round(frame));
    }
}

void TZokCad::ScrollByArrowKey(std::uint16_t AKey)
{
    int left = FTopLeft.x();
    int top = FTopLeft.y();
    switch (AKey) {
    case VK_LEFT:
        left = FHorzScroller.Position - FHorzScroller.SmallChange;
        break;
    case VK_RIGHT:
        left = FHorzScroller.Position + FHorzScroller.SmallChange;
        break;
    case VK_UP:
        top = FVertScroller.Position - FVertScroller.SmallChange;
        break;
    case VK_DOWN:
        top = FVertScroller.Position + FVertScroller.SmallChange;
        break;
    default:
        return;
    }
    // What the scroll bar's handler does: a quick paint at the new offset.
    SetTopLeft(left, top);
    if (OnScrollBarsChanged)
        OnScrollBarsChanged();
    FPaintMode = 1;
    Repaint();
}

void TZokCad::FreeAdditionalValues()
{
    TAdditionalValues &values = AdditionalValues();
    values._brush = platform::canvas::TBrush();
    values._pen = platform::canvas::TPen();
    values._font = platform::canvas::TFont();
    values._mStream.Clear();
}

} // namespace plan
