/*
 * Records what a drawing changes by comparing its results on black and on white, then replays it
 * as a single block copy. Take builds the box of changed pixels, the runs inside it that stay
 * unset, and the canvas over them; DrawOn fills those runs from the target before it copies the
 * box. TakesKeptPixels and ClipHoldsBox are the tests for a caller to make first, since DrawOn
 * reads the target's image directly without checking it.
 */
#include "plan/document/KeptPixels.h"

#include <QRegion>

#include <cstring>
#include <optional>
#include <typeinfo>

namespace plan {

using platform::canvas::TCanvas;

bool TakesKeptPixels(const TCanvas &ACanvas)
{
    return typeid(ACanvas) == typeid(TCanvas) && !ACanvas.Device() && !ACanvas.InPath()
        && ACanvas.Image() && ACanvas.Image()->format() == QImage::Format_RGB32;
}

bool ClipHoldsBox(const TCanvas &ACanvas, const QRect &ABox)
{
    const std::optional<platform::canvas::TRegion> clip = ACanvas.ClipRegion();
    return !clip || clip->ToQRegion(ABox) == QRegion(ABox);
}

void TKeptPixels::Take(
    QSize AScratchSize, int APixelsPerInch, const std::function<void(TCanvas &)> &ADraw)
{
    FPixels = QImage();
    FCanvas.reset();
    FUnset.clear();
    FBox = QRect();
    QImage drawn[2];
    const QRgb grounds[2] = { qRgb(0, 0, 0), qRgb(255, 255, 255) };
    for (int i = 0; i < 2; ++i) {
        drawn[i] = QImage(AScratchSize, QImage::Format_RGB32);
        drawn[i].fill(grounds[i]);
        TCanvas scratch(&drawn[i]);
        scratch.SetPixelsPerInch(APixelsPerInch);
        ADraw(scratch);
        scratch.FinishPainting();
    }
    QRect box;
    for (int y = 0; y < AScratchSize.height(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(drawn[0].constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(drawn[1].constScanLine(y));
        for (int x = 0; x < AScratchSize.width(); ++x) {
            // Black paint matches the first ground but turns the white one black, so it still
            // counts as changed.
            if (a[x] == grounds[0] && b[x] == grounds[1])
                continue;
            if (a[x] != b[x])
                return;
            box |= QRect(x, y, 1, 1);
        }
    }
    // A 100 by 50 scratch accepts a box within x 1 to 98 and y 1 to 48.
    if (box.isEmpty() || !drawn[0].rect().adjusted(1, 1, -1, -1).contains(box))
        return;
    FPixels = drawn[0].copy(box);
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto *a = reinterpret_cast<const QRgb *>(drawn[0].constScanLine(y));
        const auto *b = reinterpret_cast<const QRgb *>(drawn[1].constScanLine(y));
        for (int x = box.left(); x <= box.right();) {
            int e = x;
            while (e <= box.right() && a[e] == grounds[0] && b[e] == grounds[1])
                ++e;
            if (e > x)
                FUnset.push_back(QRect(x, y, e - x, 1));
            // The pixel at e is a changed one or lies past the box, so the search resumes after
            // it.
            x = e + 1;
        }
    }
    FBox = box;
    // Set last, so each early return above leaves Empty() true.
    FCanvas = std::make_unique<TCanvas>(&FPixels);
}

void TKeptPixels::DrawOn(TCanvas &ACanvas, QPoint AOffset)
{
    if (!FCanvas)
        return;
    const QImage &image = *ACanvas.Image();
    for (const QRect &run : FUnset) {
        const QRect r = run.translated(AOffset).intersected(image.rect());
        if (r.isEmpty())
            continue;
        // From target to scratch to box coordinates.
        const QPoint at = r.topLeft() - AOffset - FBox.topLeft();
        std::memcpy(FPixels.scanLine(at.y()) + std::ptrdiff_t(at.x()) * 4,
            image.constScanLine(r.top()) + std::ptrdiff_t(r.left()) * 4,
            std::size_t(r.width()) * 4);
    }
    const QRect target = FBox.translated(AOffset);
    ACanvas.BitBlt(target.left(), target.top(), target.width(), target.height(), *FCanvas, 0, 0);
}

} // namespace plan
