/*
 * Turns the page frame and the document title into items of ExportUtil, which is emptied first.
 * The frame's bands go in as filled polygons, and the title follows as one text item. Positions
 * are worked out in pixels, because aligning the title needs its extent as measured on the
 * control's canvas, and are turned into metres as the items are added. The canvas keeps the
 * title's font and the clear brush afterwards.
 */
#include "plan/document/ZokCad.h"

namespace plan {

using platform::canvas::TBrushStyle;
using platform::canvas::TCanvas;

void TZokCad::ExportTitle()
{
    ExportUtil.ClearItems();
    TCanvas &canvas = GetCanvas();
    const auto px = [this](double AMilimeter) { return GetPixelFromMilimeter(AMilimeter); };
    const auto m = [this](int APixel) { return GetMeterFromPixel(APixel); };
    const int w = px(FPageWidth);
    const int h = px(FPageHeight);
    if (DrawDocumentFrame) {
        const TFrameSettings &f = FrameSettings;
        const auto band = [&](int x0, int y0, int x1, int y1) {
            ExportUtil.AddFillPoly(m(x0), m(y0), m(x1), m(y0), m(x1), m(y1), m(x0), m(y1),
                f.BackGroundColor);
        };
        // A band of zero or negative width is left out; neighbouring bands overlap in the corners.
        if (f.FrameTopMM > 0)
            band(0, 0, w, px(f.FrameTopMM));
        if (f.FrameBottomMM > 0)
            band(0, h - px(f.FrameBottomMM), w, h);
        if (f.FrameLeftMM > 0)
            band(0, 0, px(f.FrameLeftMM), h);
        if (f.FrameRightMM > 0)
            band(w - px(f.FrameRightMM), 0, w, h);
    }
    const QString &text = TitleSettings.Text;
    if (!DrawDocumentTitle || text.isEmpty())
        return;
    canvas.Brush().Style = TBrushStyle::bsClear;
    canvas.Font().Name = TitleSettings.Font.Name;
    canvas.Font().Color = TitleSettings.Font.Color;
    canvas.Font().Style = TitleSettings.Font.Style;
    // The font has to be complete before the metrics and the text extent are taken, as both depend
    // on it.
    canvas.Font().SetHeight(GetFontSize(TitleSettings.HeightMM, canvas, false));
    ExportUtil.m_currTextMetric = canvas.GetTextMetrics();

    const platform::canvas::TRect &loc = TitleSettings.Location;
    int left = px(loc.Left);
    const int top = px(loc.Top);
    int right = px(loc.Right);
    int bottom = px(loc.Bottom);
    // In this mode the title spans the page and ends at the top band's lower edge, while its top
    // still comes from Location.
    if (TitleSettings.LocationMode == tlmPageWidth) {
        left = 0;
        right = w;
        bottom = px(FrameSettings.FrameTopMM);
    }
    const int tw = canvas.TextWidth(text);
    const int th = canvas.TextHeight(text);
    int x = left;
    // From 0 to 800 a text 200 wide starts at (800 - 0 - 200) / 2 + 0 = 300; other alignments than
    // these two keep the left edge.
    if (TitleSettings.HAlignment == taCenter)
        x = (right - left - tw) / 2 + left;
    else if (TitleSettings.HAlignment == taRightJustify)
        x = right - tw;
    int y = top;
    if (TitleSettings.VAlignment == taAlignBottom)
        y = bottom - th;
    else if (TitleSettings.VAlignment == taVerticalCenter)
        y = (bottom - top - th) / 2 + top;
    ExportUtil.AddFont(m(x), m(y), TitleSettings.Font.Name, TitleSettings.Font.Color, text, 0, 0);
}

} // namespace plan
