// The hint panel of the wall tools, drawn over every move's feedback. Its pixels and the
// tools its drawing leaves on the canvas are kept after its first drawing, for the input mode
// and the incoming tools it was drawn with, where they do not depend on what lies beneath.
#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/document/KeptPixels.h"
#include "plan/document/ZokCad.h"
#include "plan/shapes/Wall.h"

#include <memory>

namespace plan {

using platform::canvas::clWhite;
using platform::canvas::Rect;

namespace {

constexpr int hintWidth = 220;
constexpr int hintHeight = 80;

void paintHint(TCanvas &ACanvas, int x, int y, TMakeParLinesInputMode AMode)
{
    SetCanvasBrush(ACanvas, 0x917C6C, TBrushStyle::bsSolid);
    ACanvas.FillRect(Rect(x, y, x + hintWidth, y + hintHeight));

    auto &font = ACanvas.Font();
    font.Name = QStringLiteral("Segoe UI Light");
    font.SetSize(FontSizeAt96Dpi(14));
    font.Style = 0;
    font.Color = clWhite;
    ACanvas.Brush().Style = TBrushStyle::bsClear;
    ACanvas.TextOut(x + 7, y + 1, QStringLiteral("Wände erstellen"));

    font.Name = QStringLiteral("Segoe UI");
    font.SetSize(FontSizeAt96Dpi(8));
    font.Color = 0xCABEB7;
    ACanvas.TextOut(x + 7, y + 27, QStringLiteral("Drücken Sie        um die Referenzachse"));
    ACanvas.TextOut(x + 7, y + 41, QStringLiteral("der zu erstellenden Wand zu ändern."));
    font.Color = clWhite;
    font.Style = platform::canvas::fsBold;
    ACanvas.TextOut(x + 70, y + 27, QStringLiteral("[W]"));

    SetCanvasPen(ACanvas, 0xB09F95, 1, TPenStyle::psSolid);
    ACanvas.Rectangle(x + 8, y + 62, x + 19, y + 73);
    SetCanvasPen(ACanvas, clWhite, 3, TPenStyle::psSolid);
    int lineY = y + 67;
    QString word = QStringLiteral("Mitte");
    switch (AMode) {
    case TMakeParLinesInputMode::imUpperLine:
        lineY = y + 62;
        word = QStringLiteral("Außen");
        break;
    case TMakeParLinesInputMode::imLowerLine:
        lineY = y + 73;
        word = QStringLiteral("Innen");
        break;
    default:
        break;
    }
    ACanvas.MoveTo(x + 8, lineY);
    ACanvas.LineTo(x + 18, lineY);
    ACanvas.TextOut(x + 22, y + 60, word);
    font.Style = 0;
}

// The tools a drawing reads without setting them all itself, and leaves behind.
struct TTools
{
    platform::canvas::TPen Pen;
    platform::canvas::TBrush Brush;
    platform::canvas::TFont Font;
    platform::canvas::TFillMode FillMode = platform::canvas::TFillMode::fmAlternate;
    QPoint PenPos;

    static TTools of(const TCanvas &ACanvas)
    {
        return { ACanvas.Pen(), ACanvas.Brush(), ACanvas.Font(), ACanvas.PolyFillMode(),
            ACanvas.PenPos() };
    }
    void applyTo(TCanvas &ACanvas) const
    {
        ACanvas.Pen() = Pen;
        ACanvas.Brush() = Brush;
        ACanvas.Font() = Font;
        ACanvas.SetPolyFillMode(FillMode);
        ACanvas.MoveTo(PenPos.x(), PenPos.y());
    }
};

// What of the incoming tools the panel's drawing reads: the pen's mode and the font's
// escapement and density (everything else it sets before it draws).
bool readsTheSame(const TTools &a, const TTools &b)
{
    return a.Pen.Mode == b.Pen.Mode && a.Font.Escapement == b.Font.Escapement
        && a.Font.PixelsPerInch() == b.Font.PixelsPerInch();
}

} // namespace

class TWallHintPicture
{
public:
    TMakeParLinesInputMode Mode {};
    int PixelsPerInch = 0;
    QPoint Place;
    TTools Before;
    TTools After;
    TKeptPixels Kept;
    bool Fits(TMakeParLinesInputMode AMode, const TCanvas &ACanvas, QPoint APlace) const
    {
        return Mode == AMode && PixelsPerInch == ACanvas.PixelsPerInch() && Place == APlace
            && readsTheSame(Before, TTools::of(ACanvas));
    }
    // The panel drawn with the canvas's tools at its place (drawn on as it is, so that
    // nothing moves), with room beside and below it for texts that reach out of it.
    void Take(TMakeParLinesInputMode AMode, const TCanvas &ACanvas, QPoint APlace)
    {
        Mode = AMode;
        PixelsPerInch = ACanvas.PixelsPerInch();
        Place = APlace;
        Before = TTools::of(ACanvas);
        Kept.Take(QSize(APlace.x() + hintWidth + 400, APlace.y() + hintHeight + 200), PixelsPerInch,
            [&](TCanvas &AScratch) {
                Before.applyTo(AScratch);
                paintHint(AScratch, APlace.x(), APlace.y(), AMode);
                AScratch.FinishPainting();
                After = TTools::of(AScratch);
            });
    }
    void DrawOn(TCanvas &ACanvas)
    {
        Kept.DrawOn(ACanvas);
        After.applyTo(ACanvas);
    }
};

void TZokCad::DrawWallCreationHint(TCanvas &ACanvas)
{
    const auto *set = dynamic_cast<const TWallSet *>(FCreatingShape.get());
    if (!set || set->Walls.isEmpty())
        return;
    const TArrMyPoint &first = set->Walls.first()->Points;
    if (first.size() < 2 || !(PointDistance(first.at(0), first.at(1)) > 0))
        return;
    const QPoint place(RulerOffset + 5, RulerOffset + 5);
    const TMakeParLinesInputMode mode = set->FWallInputMode;
    // The kept pixels go onto a plain canvas's image whose clip (if any) holds the panel's
    // whole box; elsewhere (a recording canvas, a device, a path being recorded) the panel
    // is drawn.
    if (!TakesKeptPixels(ACanvas)) {
        paintHint(ACanvas, place.x(), place.y(), mode);
        return;
    }
    if (!FWallHintPicture)
        FWallHintPicture = std::make_shared<TWallHintPicture>();
    TWallHintPicture &picture = *FWallHintPicture;
    if (!picture.Fits(mode, ACanvas, place)) {
        picture.Take(mode, ACanvas, place);
        paintHint(ACanvas, place.x(), place.y(), mode);
        return;
    }
    if (picture.Kept.Empty() || !ClipHoldsBox(ACanvas, picture.Kept.Box())) {
        paintHint(ACanvas, place.x(), place.y(), mode);
        return;
    }
    picture.DrawOn(ACanvas);
}

} // namespace plan
