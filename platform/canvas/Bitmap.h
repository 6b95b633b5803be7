#pragma once

#include "platform/canvas/Canvas.h"

#include <QImage>

namespace platform::canvas {

// An off-screen picture (RGB32) with its own canvas. A new or grown bitmap is white; growing
// or shrinking keeps the pixels that still fit at the top left.
class TBitmap
{
public:
    TBitmap();
    TBitmap(int width, int height);
    TBitmap(const TBitmap &) = delete;
    TBitmap &operator=(const TBitmap &) = delete;

    int Width() const { return FImage.width(); }
    int Height() const { return FImage.height(); }
    void SetSize(int width, int height);
    void SetWidth(int width) { SetSize(width, Height()); }
    void SetHeight(int height) { SetSize(Width(), height); }

    TCanvas &Canvas() { return FCanvas; }
    const TCanvas &Canvas() const { return FCanvas; }
    // The picture with everything its canvas drew (the canvas's painter ends first).
    const QImage &Image() const
    {
        FCanvas.FinishPainting();
        return FImage;
    }
    // Saves the picture in the format that the suffix names (PNG, BMP, ...).
    bool SaveToFile(const QString &fileName) const { return Image().save(fileName); }

private:
    QImage FImage;
    TCanvas FCanvas;
};

} // namespace platform::canvas
