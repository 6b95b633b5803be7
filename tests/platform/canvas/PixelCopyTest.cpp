// Copies of pixel boxes between images: the boxes' union copied once gives what copying
// every box in turn gives, for seeded random boxes that overlap, repeat, leave the images or
// the area, run across them as a line's box does, and for images of different sizes.
#include "platform/canvas/PixelCopy.h"

#include "tests/support/NoiseImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace platform::canvas;

namespace {

// Every box in turn, row by row, clipped to the area and both images.
void copyEachBox(
    QImage &ATarget, const QImage &ASource, const QList<QRect> &ABoxes, const QRect &AWithin)
{
    const QRect within = AWithin.intersected(ATarget.rect()).intersected(ASource.rect());
    for (const QRect &box : ABoxes) {
        const QRect r = box.intersected(within);
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ATarget.setPixel(x, y, ASource.pixel(x, y));
    }
}

// A target and a source of noise for one round: the target's size up to AMaxSide, the
// source's the same but every ADifferentEvery-th round.
struct TRoundImages
{
    QImage Source;
    QImage Start;
};
TRoundImages roundImages(std::mt19937 &ARandom, int ARound, int AMaxSide, int ADifferentEvery)
{
    std::uniform_int_distribution<int> side(1, AMaxSide);
    const QSize targetSize(side(ARandom), side(ARandom));
    const QSize sourceSize
        = ARound % ADifferentEvery == 0 ? QSize(side(ARandom), side(ARandom)) : targetSize;
    QImage source = testsupport::NoiseImage(sourceSize, ARandom);
    QImage start = testsupport::NoiseImage(targetSize, ARandom);
    return { source, start };
}

// The union copied against every box in turn; false (with the failure noted) where they differ.
bool copiesWhatEachBoxCopies(
    const TRoundImages &AImages, const QList<QRect> &ABoxes, const QRect &AWithin, int ARound)
{
    QImage expected = AImages.Start.copy();
    copyEachBox(expected, AImages.Source, ABoxes, AWithin);
    QImage copied = AImages.Start.copy();
    CopyPixelBoxes(copied, AImages.Source, ABoxes, AWithin);
    EXPECT_EQ(copied, expected) << "round " << ARound << ", " << ABoxes.size() << " boxes";
    return copied == expected;
}

TEST(PixelCopy, UnionOfSeededBoxesCopiesWhatEachBoxInTurnCopies)
{
    std::mt19937 random(102);
    for (int round = 0; round < 400; ++round) {
        const TRoundImages images = roundImages(random, round, 90, 4);
        std::uniform_int_distribution<int> coordinate(-20, 100), extent(-3, 60), count(0, 30);
        QList<QRect> boxes;
        // Every fourth round many boxes, as the pieces along several lines give.
        const int n = round % 4 == 1 ? 10 * count(random) : count(random);
        for (int i = 0; i < n; ++i) {
            // Now and then the last box again, or one inside it.
            if (!boxes.isEmpty() && i % 5 == 0)
                boxes << boxes.last();
            else if (!boxes.isEmpty() && i % 7 == 0)
                boxes << boxes.last().adjusted(1, 1, -1, -1);
            else if (round % 4 == 2 && i % 3 == 0)
                // The box of a one-pixel line across the area: tall and narrow, or flat.
                boxes << (i % 2 == 0
                        ? QRect(coordinate(random), coordinate(random) - 40, 3, extent(random) + 60)
                        : QRect(
                            coordinate(random) - 40, coordinate(random), extent(random) + 60, 3));
            else
                boxes << QRect(
                    coordinate(random), coordinate(random), extent(random), extent(random));
        }
        const QRect within = round % 3 == 0 ? QRect(coordinate(random), coordinate(random),
                                 extent(random) + 20, extent(random) + 20)
                                            : QRect(0, 0, 1000, 1000);
        if (!copiesWhatEachBoxCopies(images, boxes, within, round))
            return;
    }
}

// Narrow boxes down many rows (those of vertical lines, one to five pixels wide) among the
// short boxes along other lines, crossing them and each other, partly off the area or the
// images: the union copied gives what every box in turn gives.
TEST(PixelCopy, NarrowColumnsAmongOtherBoxesCopyWhatEachBoxInTurnCopies)
{
    std::mt19937 random(1020);
    for (int round = 0; round < 300; ++round) {
        const TRoundImages images = roundImages(random, round, 120, 5);
        std::uniform_int_distribution<int> coordinate(-30, 130), width(1, 5), height(1, 160),
            extent(1, 20), count(1, 25);
        QList<QRect> boxes;
        const int n = count(random);
        for (int i = 0; i < n; ++i) {
            if (i % 2 == 0)
                boxes << QRect(
                    coordinate(random), coordinate(random), width(random), height(random));
            else
                boxes << QRect(
                    coordinate(random), coordinate(random), extent(random), extent(random));
            if (i % 6 == 5)
                boxes << boxes.last();
        }
        const QRect within = round % 3 == 0 ? QRect(coordinate(random), coordinate(random),
                                 extent(random) + 40, extent(random) + 40)
                                            : QRect(0, 0, 1000, 1000);
        if (!copiesWhatEachBoxCopies(images, boxes, within, round))
            return;
    }
}

TEST(PixelCopy, RectangleIsClippedToBothImages)
{
    std::mt19937 random(7);
    const QImage source = testsupport::NoiseImage(QSize(30, 20), random);
    QImage target = testsupport::NoiseImage(QSize(20, 30), random);
    QImage expected = target.copy();
    copyEachBox(expected, source, { QRect(QPoint(-5, 3), QPoint(39, 49)) }, QRect(0, 0, 99, 99));
    CopyPixelRect(target, source, -5, 3, 40, 50);
    EXPECT_EQ(target, expected);
}

} // namespace
