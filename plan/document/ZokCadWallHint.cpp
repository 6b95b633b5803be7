// The hint panel of the wall tools, drawn over every move's feedback. Its pixels and the
// tools its drawing leaves on the canvas are kept after its first drawing, for the input mode
// and the incoming tools it was drawn with, where they do not depend on what lies beneath.
#include "plan/core/GeometricOps.h"
#include "plan/core/GraphicOps.h"
#include "plan/document/ZokCad.h"
#include "plan/shapes/Wall.h"

#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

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
    // The box around every pixel the drawing changes, the runs of pixels within it that it
    // leaves as they are, and the canvas that copies the box. Null when a changed pixel
    // depends on what lies beneath.
    QRect Box;
    QImage Pixels;
    std::vector<QRect> Unset;
    std::unique_ptr<TCanvas> PixelsCanvas;

    bool Fits(TMakeParLinesInputMode AMode, const TCanvas &ACanvas, QPoint APlace) const
    {
        return Mode == AMode && PixelsPerInch == ACanvas.PixelsPerInch() && Place == APlace
            && readsTheSame(Before, TTools::of(ACanvas));
    }
    // Draws the panel twice with the canvas's tools, on a black and on a white scratch
    // image: a pixel that both leave as they were is not drawn, one that both give the same
    // colour is drawn whatever lies beneath; any other pixel keeps nothing.
    void Take(TMakeParLinesInputMode AMode, const TCanvas &ACanvas, QPoint APlace)
    {
        Mode = AMode;
        PixelsPerInch = ACanvas.PixelsPerInch();
        Place = APlace;
        Before = TTools::of(ACanvas);
        Pixels = QImage();
        PixelsCanvas.reset();
        Unset.clear();
        // Room beside and below the panel for texts that reach out of it (the panel's
        // place is drawn on as it is, so that nothing moves).
        const QSize scratchSize(APlace.x() + hintWidth + 400, APlace.y() + hintHeight + 200);
        QImage drawn[2];
        const QRgb grounds[2] = { qRgb(0, 0, 0), qRgb(255, 255, 255) };
        for (int i = 0; i < 2; ++i) {
            drawn[i] = QImage(scratchSize, QImage::Format_RGB32);
            drawn[i].fill(grounds[i]);
            TCanvas scratch(&drawn[i]);
            scratch.SetPixelsPerInch(PixelsPerInch);
            Before.applyTo(scratch);
            paintHint(scratch, APlace.x(), APlace.y(), AMode);
            scratch.FinishPainting();
            After = TTools::of(scratch);
        }
        QRect box;
        for (int y = 0; y < scratchSize.height(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(drawn[0].constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(drawn[1].constScanLine(y));
            for (int x = 0; x < scratchSize.width(); ++x) {
                if (a[x] == grounds[0] && b[x] == grounds[1])
                    continue;
                if (a[x] != b[x])
                    return;
                box |= QRect(x, y, 1, 1);
            }
        }
        // A drawing that reaches the scratch's edge may reach further.
        if (box.isEmpty() || !drawn[0].rect().adjusted(1, 1, -1, -1).contains(box))
            return;
        Pixels = drawn[0].copy(box);
        Unset.clear();
        for (int y = box.top(); y <= box.bottom(); ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(drawn[0].constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(drawn[1].constScanLine(y));
            for (int x = box.left(); x <= box.right();) {
                int e = x;
                while (e <= box.right() && a[e] == grounds[0] && b[e] == grounds[1])
                    ++e;
                if (e > x)
                    Unset.push_back(QRect(x, y, e - x, 1));
                x = e + 1;
            }
        }
        Box = box;
        PixelsCanvas = std::make_unique<TCanvas>(&Pixels);
    }
    // The kept pixels onto the canvas's image, the pixels beneath the others kept: those are
    // taken into the box first, and the box then copied as one block.
    void DrawOn(TCanvas &ACanvas)
    {
        const QImage &image = *ACanvas.Image();
        for (const QRect &run : Unset) {
            const QRect r = run.intersected(image.rect());
            if (r.isEmpty())
                continue;
            std::memcpy(
                Pixels.scanLine(r.top() - Box.top()) + std::ptrdiff_t(r.left() - Box.left()) * 4,
                image.constScanLine(r.top()) + std::ptrdiff_t(r.left()) * 4,
                std::size_t(r.width()) * 4);
        }
        ACanvas.BitBlt(Box.left(), Box.top(), Box.width(), Box.height(), *PixelsCanvas, 0, 0);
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
    const std::optional<platform::canvas::TRegion> clip = ACanvas.ClipRegion();
    const bool plain = typeid(ACanvas) == typeid(TCanvas) && !ACanvas.Device() && !ACanvas.InPath()
        && ACanvas.Image() && ACanvas.Image()->format() == QImage::Format_RGB32;
    if (!plain) {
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
    if (picture.Pixels.isNull() || (clip && clip->ToQRegion(picture.Box) != QRegion(picture.Box))) {
        paintHint(ACanvas, place.x(), place.y(), mode);
        return;
    }
    picture.DrawOn(ACanvas);
}

} // namespace plan
