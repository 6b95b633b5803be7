#pragma once

#include "platform/canvas/Graphics.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRgb>

#include <cstdint>
#include <vector>

class QImage;
class QRegion;

namespace platform::canvas {

// A clip region's pixels arranged for per-pixel tests: for each row the band of spans that
// covers it, so a test looks at the few spans of one row instead of every rectangle.
class TClipRows
{
public:
    TClipRows() = default;
    explicit TClipRows(const QRegion &region);

    const QRect &Bounds() const { return FBounds; }
    // Whether the bounds alone are the clip.
    bool IsRectangle() const { return FSpans.size() <= 1; }
    // Whether the clip holds (x, y); (x, y) must lie within Bounds().
    bool Contains(int x, int y) const
    {
        const int band = FRowBand[std::size_t(y - FBounds.top())];
        if (band < 0)
            return false;
        for (int i = FBandStart[std::size_t(band)]; i < FBandStart[std::size_t(band) + 1]; ++i)
            if (x >= FSpans[std::size_t(i)].first && x <= FSpans[std::size_t(i)].second)
                return true;
        return false;
    }

private:
    QRect FBounds;
    std::vector<int> FRowBand; // per row of the bounds: its band, or -1
    std::vector<int> FBandStart; // per band: its first span; one more entry closes the last
    std::vector<std::pair<int, int>> FSpans; // left and right pixel of each span
};

// The one-pixel pen set straight into the rows of a 32-bit image: each segment from its
// start pixel up to (not including) its end pixel, the dash pattern running on over the
// corners. Only the pixels that can land on the image are visited, so a far-away or deeply
// zoomed line costs what its visible part costs; the dash phase still counts the skipped
// pixels.
class TPixelLine;

// The dash pattern of the one-pixel pen in pixels (on, off, on, ...); none for solid pens.
struct TPixelDashes
{
    int Count = 0;
    int Lengths[6] = {};
};
TPixelDashes PixelDashes(TPenStyle style);

class TCosmeticPen
{
public:
    // clip: the clip's pixels, or null when the whole image may be painted.
    TCosmeticPen(
        QImage &image, TColor color, TPenMode mode, TPenStyle style, const TClipRows *clip);

    void Polyline(const QPoint *points, qsizetype count);

private:
    template <bool Dashed, bool Clipped, typename Write>
    void segment(const TPixelLine &line, std::int64_t phase, Write write);
    template <typename Write> void polyline(const QPoint *points, qsizetype count, Write write);

    uchar *FBits;
    qsizetype FBytesPerLine;
    QRgb FColor;
    TPenMode FMode;
    QRect FBounds;
    const TClipRows *FClip; // null unless the clip is more than one rectangle
    TPixelDashes FDashes;
    std::int64_t FPeriod = 0;
};

// The pen colour combined with a pixel by the pen mode (24-bit colours).
QRgb CombinePen(TPenMode mode, QRgb pen, QRgb dst);

} // namespace platform::canvas
