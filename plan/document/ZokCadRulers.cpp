// The rulers along the top and left edges of the view and the grid that follows their step.
#include "plan/core/GraphicOps.h"
#include "plan/document/ZokCad.h"
#include "platform/rtl/RegionalSettings.h"

#include <cmath>

namespace plan {

using platform::canvas::Rect;

void TZokCad::SetShowRuler(bool Value)
{
    ShowRuler = Value;
    RulerOffset = Value ? 20 : 0;
}

double TZokCad::RulerStep(double &APixels) const
{
    double s = 0.0001;
    // A power of ten at least 20 pixels long; the bound ends the search for conversions
    // that give no finite length.
    for (int i = 0; i < 400 && GetPixelFromMeter(s) < 20; ++i)
        s *= 10;
    APixels = GetPixelFromMeter(s);
    return s;
}

void TZokCad::forEachRulerTick(double AOrigin, double AFirstVisible, double AEnd, double AStep,
    double APixels, const std::function<void(double APixel, double AValue)> &AVisit) const
{
    if (!(APixels > 0) || !std::isfinite(APixels) || !std::isfinite(AOrigin))
        return;
    // The ticks run from the plan origin; those before AFirstVisible are not drawn, so the
    // walk starts at the first one that is, whatever the scroll offset.
    double k = 0;
    if (AOrigin < AFirstVisible)
        k = std::ceil((AFirstVisible - AOrigin) / APixels);
    for (;; k += 1) {
        const double x = AOrigin + k * APixels;
        if (!(x < AEnd))
            break;
        if (x >= AFirstVisible)
            AVisit(x, k * AStep);
    }
}

void TZokCad::DrawRulers(TCanvas &ACanvas)
{
    const int r = RulerOffset;
    const int s = GetScrollBarSize();
    SetCanvasBrush(ACanvas, RulerColor, TBrushStyle::bsSolid);
    ACanvas.FillRect(Rect(0, 0, r, FHeight - s));
    ACanvas.FillRect(Rect(0, 0, FWidth - s, r));

    SetCanvasPen(ACanvas, platform::canvas::clBlack, 1, TPenStyle::psSolid);
    ACanvas.Font().Name = QStringLiteral("Arial");
    ACanvas.Font().SetSize(FontSizeAt96Dpi(7));
    ACanvas.Font().Style = 0;
    ACanvas.Font().Color = platform::canvas::clBlack;

    double p = 0;
    const double step = RulerStep(p);
    const auto fs = platform::rtl::RegionalSettings();
    auto label = [&fs](double v) {
        return platform::rtl::FloatToStrF(v, platform::rtl::TFloatFormat::ffNumber, 4, 2, fs);
    };

    // Top ruler.
    forEachRulerTick(r - double(FTopLeft.x()), r - p, FWidth, step, p, [&](double x, double v) {
        const int X = roundPixel(x);
        ACanvas.MoveTo(X, 0);
        ACanvas.LineTo(X, r);
        ACanvas.TextOut(X + 2, 0, label(v));
        for (int k = 1; k <= 9; ++k) {
            const int m = roundPixel(x + k * p / 10);
            ACanvas.MoveTo(m, r / 2);
            ACanvas.LineTo(m, r);
        }
    });
    // Left ruler, its labels reading upwards.
    forEachRulerTick(r - double(FTopLeft.y()), r - p, FHeight, step, p, [&](double y, double v) {
        const int Y = roundPixel(y);
        ACanvas.MoveTo(0, Y);
        ACanvas.LineTo(r, Y);
        const QString text = label(v);
        TextOutRotated(ACanvas, 0, Y + ACanvas.TextWidth(text) + 2, text, 90);
        for (int k = 1; k <= 9; ++k) {
            const int m = roundPixel(y + k * p / 10);
            ACanvas.MoveTo(r / 2, m);
            ACanvas.LineTo(r, m);
        }
    });

    SetCanvasBrush(ACanvas, RulerColor, TBrushStyle::bsSolid);
    ACanvas.FillRect(Rect(0, 0, r, r));
    const QSize size = FBackImage.isNull() ? ACanvas.ImageSize() : FBackImage.size();
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    ACanvas.Rectangle(0, 0, size.width() - 1, r);
    ACanvas.Rectangle(0, 0, r, size.height() - 1);
    ACanvas.TextOut(5, 3, QStringLiteral("m"));
}

void TZokCad::DrawGrid(TCanvas &ACanvas)
{
    double p = 0;
    const double step = RulerStep(p);
    const double left = RulerOffset - double(FTopLeft.x());
    const double top = RulerOffset - double(FTopLeft.y());
    const double first = RulerOffset - p;
    const QSize size = FBackImage.isNull() ? ACanvas.ImageSize() : FBackImage.size();
    SetCanvasPen(ACanvas, MinorGridLineColor, 1, TPenStyle::psSolid);
    ACanvas.Pen().Mode = platform::canvas::TPenMode::pmCopy;

    auto vertical = [&](double x) {
        const int X = roundPixel(x);
        ACanvas.MoveTo(X, 0);
        ACanvas.LineTo(X, size.height());
    };
    auto horizontal = [&](double y) {
        const int Y = roundPixel(y);
        ACanvas.MoveTo(0, Y);
        ACanvas.LineTo(size.width(), Y);
    };
    // Minor lines at the tenths between each major position and the next, those past the
    // view's edge left out.
    forEachRulerTick(left, first, FWidth, step, p, [&](double x, double) {
        for (int k = 1; k <= 9 && x + k * p / 10 < FWidth; ++k)
            vertical(x + k * p / 10);
    });
    forEachRulerTick(top, first, FHeight, step, p, [&](double y, double) {
        for (int k = 1; k <= 9 && y + k * p / 10 < FHeight; ++k)
            horizontal(y + k * p / 10);
    });
    ACanvas.Pen().Color = MajorGridLineColor;
    forEachRulerTick(left, first, FWidth, step, p, [&](double x, double) { vertical(x); });
    forEachRulerTick(top, first, FHeight, step, p, [&](double y, double) { horizontal(y); });
}

} // namespace plan
