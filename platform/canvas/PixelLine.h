#pragma once

#include <QPoint>
#include <QRect>

#include <cstdint>
#include <utility>

namespace platform::canvas {

// The pixels of a one-pixel line from its start up to (not including) its end, as the
// canvas sets them: one pixel per step along the longer axis, the other axis rounded with
// halves away from the start. Any pixel can be found without stepping to it, so a line that
// runs far beyond the image is drawn by visiting only the steps that land on it.
class TPixelLine
{
public:
    TPixelLine(QPoint from, QPoint to);

    // Number of pixels (the longer axis's length).
    std::int64_t Steps() const { return FSteps; }
    // The k-th pixel, 0 <= k < Steps().
    QPoint Pixel(std::int64_t k) const;
    // The first and last step whose pixel lies in r; first > last when none does.
    std::pair<std::int64_t, std::int64_t> StepsWithin(const QRect &r) const;

    // Visits the pixels of steps first..last in order, each with its step number.
    template <typename Visit> void ForEach(std::int64_t first, std::int64_t last, Visit visit) const
    {
        if (first > last)
            return;
        Cursor c = cursorAt(first);
        for (std::int64_t k = first; k <= last; ++k) {
            visit(k, c.Point);
            advance(c);
        }
    }

private:
    struct Cursor
    {
        QPoint Point;
        std::int64_t Remainder; // of 2 k minor + steps, modulo 2 steps
    };
    Cursor cursorAt(std::int64_t k) const;
    // One step on; inline, as it runs once per pixel drawn.
    void advance(Cursor &c) const
    {
        if (FXMajor)
            c.Point.rx() += FMajorStep;
        else
            c.Point.ry() += FMajorStep;
        c.Remainder += 2 * FMinor;
        if (c.Remainder >= 2 * FSteps) {
            c.Remainder -= 2 * FSteps;
            if (FXMajor)
                c.Point.ry() += FMinorStep;
            else
                c.Point.rx() += FMinorStep;
        }
    }

    QPoint FFrom;
    bool FXMajor;
    int FMajorStep; // +1 or -1
    int FMinorStep;
    std::int64_t FSteps; // length along the longer axis
    std::int64_t FMinor; // length along the shorter axis
};

} // namespace platform::canvas
