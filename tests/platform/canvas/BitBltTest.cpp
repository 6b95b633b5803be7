// Block copies between canvases: every raster operation, from another image and from the
// canvas's own, for seeded random blocks that leave either image, under clips, give each
// pixel of the target what the operation makes of the source and target pixels there; plain
// copies under clips of several rectangles copy just the pixels within them.
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Region.h"

#include "tests/support/NoiseImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace platform::canvas;

namespace {

// Gives the reference result for one pixel. Alpha is forced back to opaque because the bit
// operations can clear it: 0xFF00FF00 ^ 0xFF0000FF gives 0x0000FFFF, and the mask makes that
// 0xFF00FFFF. The default stands for the plain copy, which passes the source through untouched.
QRgb combined(TCopyMode AMode, QRgb ASource, QRgb ATarget)
{
    switch (AMode) {
    case TCopyMode::cmSrcPaint:
        return 0xFF000000u | (ASource | ATarget);
    case TCopyMode::cmSrcAnd:
        return 0xFF000000u | (ASource & ATarget);
    case TCopyMode::cmSrcInvert:
        return 0xFF000000u | (ASource ^ ATarget);
    case TCopyMode::cmNotSrcCopy:
        return 0xFF000000u | ~ASource;
    default:
        return ASource;
    }
}

TEST(BitBlt, SeededBlocksCombineSourceAndTargetPixelsWithinImagesAndClip)
{
    std::mt19937 random(102);
    const TCopyMode modes[] = { TCopyMode::cmSrcCopy, TCopyMode::cmSrcPaint, TCopyMode::cmSrcAnd,
        TCopyMode::cmSrcInvert, TCopyMode::cmNotSrcCopy };
    // Blocks may start outside either image, and a width or height from -2 to 0 gives an empty
    // block, for which the target must stay as it was.
    std::uniform_int_distribution<int> side(5, 70), at(-30, 80), extent(-2, 60), what(0, 9);
    for (int round = 0; round < 400; ++round) {
        const QImage start = testsupport::NoiseImage(QSize(side(random), side(random)), random);
        const bool itself = what(random) < 2;
        // No second image is drawn for a copy onto itself. A draw from the generator added or
        // removed here shifts all later ones and so changes the rounds that follow from the seed.
        const QImage sourceStart
            = itself ? start : testsupport::NoiseImage(QSize(side(random), side(random)), random);
        const TCopyMode mode = modes[std::size_t(what(random)) % std::size(modes)];
        const int x = at(random), y = at(random), w = extent(random), h = extent(random);
        const int sx = at(random), sy = at(random);
        const bool clipped = what(random) < 4;
        const QRect clip(at(random), at(random), extent(random) + 5, extent(random) + 5);

        QImage target = start.copy();
        QImage source = sourceStart.copy();
        TCanvas canvas(&target);
        TCanvas other(&source);
        if (clipped) {
            // QRect::right() is the last column inside, while the region's right edge lies just
            // outside, hence the + 1: left 10 and width 5 give right() 14 and an edge of 15.
            const TRegion region = TRegion::CreateRectRgn(
                clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1);
            canvas.SelectClipRgn(&region);
        }
        canvas.BitBlt(x, y, w, h, itself ? canvas : other, sx, sy, mode);
        canvas.FinishPainting();

        // Expectations come from the images as they were before the copy. When the canvas copies
        // onto itself and the blocks overlap, this catches source pixels read after they were
        // overwritten.
        const QImage &from = itself ? start : sourceStart;
        for (int ty = 0; ty < target.height(); ++ty)
            for (int tx = 0; tx < target.width(); ++tx) {
                // Works backwards from target to source: with x 10 and sx 3, column 12 takes
                // source column 5.
                const int fx = tx - x + sx, fy = ty - y + sy;
                // A source position outside its image leaves the target pixel alone, and the clip
                // limits only where pixels land, not where they are read.
                const bool copied = tx >= x && tx < x + w && ty >= y && ty < y + h
                    && from.rect().contains(fx, fy) && (!clipped || clip.contains(tx, ty));
                const QRgb expected = copied
                    ? combined(mode, from.pixel(fx, fy), start.pixel(tx, ty))
                    : start.pixel(tx, ty);
                ASSERT_EQ(target.pixel(tx, ty), expected)
                    << "round " << round << " at " << tx << ", " << ty << " mode " << int(mode)
                    << (itself ? " onto itself" : "");
            }
    }
}

// Plain copies between 32-bit images over most of the target, clipped to the union of a few
// rectangles that overlap, touch or leave the image: only the pixels under the union change.
TEST(BitBlt, SeededPlainCopiesUnderClipsOfSeveralRectangles)
{
    std::mt19937 random(17);
    std::uniform_int_distribution<int> at(-10, 50), extent(1, 30), shift(-8, 8), count(1, 4);
    for (int round = 0; round < 300; ++round) {
        const QImage start = testsupport::NoiseImage(QSize(48, 40), random);
        const QImage from = testsupport::NoiseImage(QSize(52, 44), random);
        TRegion region;
        QList<QRect> rects;
        for (int i = count(random); i > 0; --i) {
            const QRect r(at(random), at(random), extent(random), extent(random));
            rects << r;
            const TRegion next
                = TRegion::CreateRectRgn(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
            if (rects.size() == 1) {
                region = next;
            } else {
                // The union so far is copied first so that CombineRgn() does not get its own
                // target as an operand.
                const TRegion sofar = region;
                region.CombineRgn(sofar, next, TRegionCombine::RGN_OR);
            }
        }
        const int x = shift(random), y = shift(random), sx = shift(random), sy = shift(random);

        QImage target = start.copy();
        QImage source = from.copy();
        TCanvas canvas(&target);
        TCanvas other(&source);
        canvas.SelectClipRgn(&region);
        // The offsets are at least -8, so a block of 56 x 48 reaches the far edges of the 48 x 40
        // target in each round; that is why the check below needs no upper bound.
        canvas.BitBlt(x, y, 56, 48, other, sx, sy);
        canvas.FinishPainting();

        for (int ty = 0; ty < target.height(); ++ty)
            for (int tx = 0; tx < target.width(); ++tx) {
                const int fx = tx - x + sx, fy = ty - y + sy;
                // Membership is taken from the rectangles themselves and not from the region, so a
                // wrong union cannot hide itself.
                const bool inClip = std::any_of(
                    rects.begin(), rects.end(), [&](const QRect &r) { return r.contains(tx, ty); });
                const bool copied = tx >= x && ty >= y && from.rect().contains(fx, fy) && inClip;
                ASSERT_EQ(target.pixel(tx, ty), copied ? from.pixel(fx, fy) : start.pixel(tx, ty))
                    << "round " << round << " at " << tx << ", " << ty;
            }
    }
}

} // namespace
