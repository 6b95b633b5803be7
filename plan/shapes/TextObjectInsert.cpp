// Placing a text whose height is given in plan metres: the CAD import and pasted text.
#include "plan/shapes/TextObject.h"

#include "plan/core/GeometricOps.h"
#include "plan/shapes/PlanShapeHost.h"
#include "plan/shapes/ShapeDrawSupport.h"
#include "plan/shapes/TextLayoutSupport.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace plan {

namespace {

// Pasted and imported texts are measured at this many pixels when their font is smaller.
constexpr int insertMeasureHeight = 200;

// The installed font families, case-folded. Listing them costs far more than laying out one
// text, and an import places many: the list is kept until the application's fonts change.
class InstalledFamilies
{
public:
    bool contains(const QString &AName)
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        // Without an application there is no signal to tell of new fonts: the list is then
        // read each time. A new application is watched afresh.
        if (FWatched != qGuiApp) {
            FWatched = qGuiApp;
            FFilled = false;
            if (qGuiApp)
                QObject::connect(qGuiApp, &QGuiApplication::fontDatabaseChanged, qGuiApp,
                    [this] { FGeneration.fetch_add(1, std::memory_order_acq_rel); },
                    Qt::DirectConnection);
        }
        const unsigned generation = FGeneration.load(std::memory_order_acquire);
        if (!FWatched || !FFilled || FFilledGeneration != generation) {
            FFolded.clear();
            for (const QString &family : QFontDatabase::families())
                FFolded.insert(family.toCaseFolded());
            FFilled = true;
            FFilledGeneration = generation;
        }
        return FFolded.contains(AName.toCaseFolded());
    }

private:
    std::mutex FMutex;
    std::atomic<unsigned> FGeneration { 0 };
    unsigned FFilledGeneration = 0;
    bool FFilled = false;
    QPointer<QObject> FWatched;
    QSet<QString> FFolded;
};

InstalledFamilies &installedFamilies()
{
    static InstalledFamilies families;
    return families;
}

} // namespace

void TTextObject::InsertTextAt(platform::canvas::TCanvas *ACanvas, const TMyPoint &InsP,
    int AHorzPos, int AVertPos, const QString &AFontName, platform::canvas::TFontStyles AFontStyle,
    double ASizeWorld, const QString &AText, int AHorzAlignment, bool AImportFromDXF)
{
    TPlanShapeHost &cad = *FOwner;
    platform::canvas::TCanvas &canvas = ACanvas ? *ACanvas : cad.GetCanvas();
    TextInfo.Glyphs.clear();
    Points.clear();
    // The screen's font list: a font that is not installed is measured as Arial.
    canvas.Font().Name = installedFamilies().contains(AFontName)
        ? AFontName
        : QStringLiteral("Arial");
    canvas.Font().Style = AFontStyle;
    FFont.Name = AFontName;
    FFont.Style = AFontStyle;
    const double pixels = cad.GetPixelFromMeter(ASizeWorld);
    double hp = pixels * 96 / platform::canvas::ScreenPixelsPerInch();
    FText = AText;
    if (pixels == 0 || !std::isfinite(hp))
        return;

    // Metrics of a font of hp pixels; a font taller than MaxTextFontPixels is measured at
    // that height and its metrics scaled.
    auto descentAt = [&](double height) {
        const double cap = std::min(std::abs(height), double(MaxTextFontPixels));
        canvas.Font().SetHeight(std::max(1, int(std::lrint(cap))));
        return QFontMetrics(TextQFont(canvas)).descent() * (std::abs(height) / cap);
    };
    double descent = descentAt(hp);
    if (AImportFromDXF) {
        hp += descent;
        descent = descentAt(hp);
    }
    const double cell = std::abs(hp);
    FSizeinMM = cell * 1828.8 / (96.0 * 96.0 * cad.Zoom());
    FOriginRatio = cad.Ratio();

    double d = 1;
    if (cell < MaxTextFontPixels) {
        canvas.Font().SetHeight(int(std::lrint(cell)));
        if (canvas.Font().Size() < insertMeasureHeight) {
            canvas.Font().SetHeight(insertMeasureHeight);
            d = insertMeasureHeight / cell;
        }
    } else {
        canvas.Font().SetHeight(MaxTextFontPixels);
        d = MaxTextFontPixels / cell;
    }
    const QFontMetrics metrics(TextQFont(canvas));
    const double lineStep = metrics.height() / d;

    const QStringList lines = TextLines(AText);
    layOutLines(lines, metrics, d, ViewPixel(cad, InsP), AHorzAlignment, lineStep,
        [cell](double x, double y, double w) {
            return std::array<QPointF, 5> { QPointF(x, y), QPointF(x, y), QPointF(x + w, y + cell),
                QPointF(x + w, y), QPointF(x, y + cell) };
        });

    // Block placement: InsP becomes the point of the block that the two positions name.
    if (!Points.isEmpty()) {
        const TMyPoint tl = GetTopLeft();
        const TMyPoint rb = GetRightBottom();
        const double ascent = cad.GetMeterFromPixel(cell - descent);
        const double height = double(rb.Y) - tl.Y;
        const double width = double(rb.X) - tl.X;
        double dy = 0, dx = 0;
        if (lines.size() == 1) {
            if (AVertPos == 0)
                dy = -ascent;
            else if (AVertPos == 1)
                dy = -height;
            else if (AVertPos == 2)
                dy = -ascent / 2;
        } else {
            if (AVertPos == 0)
                dy = -ascent - cad.GetMeterFromPixel(cell * double(lines.size() - 1));
            else if (AVertPos == 1)
                dy = -height;
            else if (AVertPos == 2)
                dy = -height / 2;
        }
        if (AHorzPos == 2)
            dx = -width;
        else if (AHorzPos == 1)
            dx = -width / 2;
        for (TMyPoint &p : Points) {
            p.X = float(p.X + dx);
            p.Y = float(p.Y + dy);
        }
    }
    const TMyPoint tl = Points.isEmpty() ? InsP : GetTopLeft();
    AddPoint(tl.X, tl.Y + 0.2 * cad.GetMeterFromPixel(lineStep), 0.0);
}

} // namespace plan
