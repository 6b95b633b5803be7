/*
 * Draws one-pixel polylines by writing straight into the rows of a 32-bit image. The constructor
 * narrows the bounds to image and clip and sums the dash period; Polyline then picks how a pixel
 * is written, polyline picks a loop variant for each segment, and segment visits the pixels. The
 * dash phase passes from one segment to the next. The pen keeps bare pointers to the image's bits
 * and, for a ragged clip, to the TClipRows, so both must outlive it.
 */
#include "platform/canvas/CosmeticPen.h"

#include "platform/canvas/PixelLine.h"

#include <QImage>
#include <QRegion>

namespace platform::canvas {

QRgb CombinePen(TPenMode mode, QRgb pen, QRgb dst)
{
    QRgb r = pen;
    switch (mode) {
    case TPenMode::pmBlack:
        r = 0;
        break;
    case TPenMode::pmWhite:
        r = 0xFFFFFF;
        break;
    case TPenMode::pmNop:
        r = dst;
        break;
    case TPenMode::pmNot:
        r = ~dst;
        break;
    case TPenMode::pmCopy:
        r = pen;
        break;
    case TPenMode::pmNotCopy:
        r = ~pen;
        break;
    case TPenMode::pmMergePenNot:
        r = pen | ~dst;
        break;
    case TPenMode::pmMaskPenNot:
        r = pen & ~dst;
        break;
    case TPenMode::pmMergeNotPen:
        r = ~pen | dst;
        break;
    case TPenMode::pmMaskNotPen:
        r = ~pen & dst;
        break;
    case TPenMode::pmMerge:
        r = pen | dst;
        break;
    case TPenMode::pmNotMerge:
        r = ~(pen | dst);
        break;
    case TPenMode::pmMask:
        r = pen & dst;
        break;
    case TPenMode::pmNotMask:
        r = ~(pen & dst);
        break;
    case TPenMode::pmXor:
        r = pen ^ dst;
        break;
    case TPenMode::pmNotXor:
        r = ~(pen ^ dst);
        break;
    }
    // Inverting modes also flip the top byte, so it is dropped and set to opaque: pmNot on
    // 0xFFFFFF gives 0xFF000000.
    return 0xFF000000u | (r & 0xFFFFFFu);
}

TClipRows::TClipRows(const QRegion &region)
    : FBounds(region.boundingRect())
{
    if (FBounds.isEmpty())
        return;
    // Rows that no band covers keep -1, which Contains answers with false.
    FRowBand.assign(std::size_t(FBounds.height()), -1);
    // A region's rectangles come in bands: rows of equal top and bottom, left to right,
    // the bands top to bottom and never overlapping.
    QRect band;
    for (const QRect &r : region) {
        // Spans 0-9 and 20-29 on rows 0-4, then 0-9 on rows 5-9, give two bands and FBandStart 0,
        // 2, 3.
        if (FBandStart.empty() || r.top() != band.top() || r.bottom() != band.bottom()) {
            band = r;
            const int index = int(FBandStart.size());
            FBandStart.push_back(int(FSpans.size()));
            for (int y = r.top(); y <= r.bottom(); ++y)
                FRowBand[std::size_t(y - FBounds.top())] = index;
        }
        FSpans.emplace_back(r.left(), r.right());
    }
    FBandStart.push_back(int(FSpans.size()));
}

// Every pattern has an even number of entries, so on and off still alternate when segment wraps
// from the last entry to the first.
TPixelDashes PixelDashes(TPenStyle style)
{
    switch (style) {
    case TPenStyle::psDash:
        return { 2, { 18, 6 } };
    case TPenStyle::psDot:
        return { 2, { 3, 3 } };
    case TPenStyle::psDashDot:
        return { 4, { 9, 6, 3, 6 } };
    case TPenStyle::psDashDotDot:
        return { 6, { 9, 3, 3, 3, 3, 3 } };
    case TPenStyle::psAlternate:
        return { 2, { 1, 1 } };
    default:
        return {};
    }
}

TCosmeticPen::TCosmeticPen(
    QImage &image, TColor color, TPenMode mode, TPenStyle style, const TClipRows *clip)
    : FBits(image.bits())
    , FBytesPerLine(image.bytesPerLine())
    , FMode(mode)
    , FBounds(image.rect())
    , FClip(nullptr)
    , FDashes(PixelDashes(style))
{
    const TColor rgb = ColorToRGB(color);
    FColor = qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)) & 0xFFFFFF;
    for (int i = 0; i < FDashes.Count; ++i)
        FPeriod += FDashes.Lengths[i];
    if (clip) {
        FBounds = FBounds.intersected(clip->Bounds());
        // One rectangle is all in the bounds already; only a ragged clip tests each pixel.
        if (!clip->IsRectangle())
            FClip = clip;
    }
}

template <bool Dashed, bool Clipped, typename Write>
void TCosmeticPen::segment(const TPixelLine &line, std::int64_t phase, Write write)
{
    // The writes below have no bounds test of their own, and Contains needs a point inside the
    // clip's bounds, so both rely on this range of steps.
    const auto [first, last] = line.StepsWithin(FBounds);
    if (first > last)
        return;
    std::size_t dash = 0;
    std::int64_t left = 0;
    if constexpr (Dashed) {
        // Finds the dash entry at the first visited pixel. With psDash (18, 6), phase 10 and first
        // 10, at is 20; taking off 18 leaves 2 in entry 1, so 4 gap pixels remain.
        std::int64_t at = (phase + first) % FPeriod;
        while (at >= FDashes.Lengths[dash])
            at -= FDashes.Lengths[dash++];
        left = FDashes.Lengths[dash] - at;
    }
    uchar *const bits = FBits;
    const qsizetype bytesPerLine = FBytesPerLine;
    line.ForEach(first, last, [&](std::int64_t, QPoint p) {
        bool on = true;
        if constexpr (Dashed) {
            on = dash % 2 == 0;
            // Counted before the clip test, so that pixels hidden by the clip still use up the
            // pattern.
            if (--left == 0) {
                do {
                    dash = int(dash) + 1 == FDashes.Count ? 0 : dash + 1;
                    left = FDashes.Lengths[dash];
                } while (left <= 0);
            }
        }
        if constexpr (Clipped)
            on = on && FClip->Contains(p.x(), p.y());
        if (on) {
            QRgb *const pixel = reinterpret_cast<QRgb *>(bits + p.y() * bytesPerLine) + p.x();
            *pixel = write(*pixel);
        }
    });
}

template <typename Write>
void TCosmeticPen::polyline(const QPoint *points, qsizetype count, Write write)
{
    std::int64_t phase = 0;
    for (qsizetype i = 1; i < count; ++i) {
        const TPixelLine line(points[i - 1], points[i]);
        // The dashed variants take a remainder by FPeriod, so they may run only when it is above
        // zero; solid pens have a period of 0.
        if (FPeriod > 0 && FClip)
            segment<true, true>(line, phase, write);
        else if (FPeriod > 0)
            segment<true, false>(line, phase, write);
        else if (FClip)
            segment<false, true>(line, phase, write);
        else
            segment<false, false>(line, phase, write);
        // Adds the whole segment, not just its visible steps, so clipping does not shift the
        // dashes after a corner. The remainder keeps the sum small however many segments follow.
        phase += line.Steps();
        if (FPeriod > 0)
            phase %= FPeriod;
    }
}

void TCosmeticPen::Polyline(const QPoint *points, qsizetype count)
{
    // Also catches an empty clip: it has no spans, so it counts as a rectangle and leaves FClip
    // null, and only the empty bounds stop the drawing.
    if (FBounds.isEmpty())
        return;
    // Copying does not depend on the old pixel, so the ink is worked out once and the switch in
    // CombinePen is not run for each pixel.
    if (FMode == TPenMode::pmCopy) {
        const QRgb ink = 0xFF000000u | FColor;
        polyline(points, count, [ink](QRgb) { return ink; });
    } else {
        const TPenMode mode = FMode;
        const QRgb color = FColor;
        polyline(points, count,
            [mode, color](QRgb dst) { return CombinePen(mode, color, dst & 0xFFFFFF); });
    }
}

} // namespace platform::canvas
