// Pixels kept from a drawing that stand in for drawing it again, and where they may: on a
// plain canvas whose image has the pixels' format, where nothing but the pixels is wanted.
#pragma once

#include "platform/canvas/Canvas.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

namespace plan {

// A plain canvas (not a recording one, no device, no path being recorded) on an RGB32
// image: copying kept pixels onto it gives what the drawing would give.
bool TakesKeptPixels(const platform::canvas::TCanvas &ACanvas);

// Whether the canvas's clip, if it has one, holds the whole box.
bool ClipHoldsBox(const platform::canvas::TCanvas &ACanvas, const QRect &ABox);

// The pixels one drawing changes, with the runs of pixels among them that it leaves as they
// are. Kept only where no changed pixel depends on what lies beneath.
class TKeptPixels
{
public:
    // Runs the drawing twice, on a black and on a white scratch image of the size at the
    // density: a pixel that both leave as they were is left as it is later, one that both
    // give the same colour is kept; any other pixel, or a drawing that reaches the scratch's
    // edge (it may reach further), keeps nothing.
    void Take(QSize AScratchSize, int APixelsPerInch,
        const std::function<void(platform::canvas::TCanvas &)> &ADraw);
    bool Empty() const { return !FCanvas; }
    // The box around the changed pixels, in the scratch's coordinates.
    QRect Box() const { return FBox; }
    // The kept pixels onto the canvas's image, moved by the offset, the pixels beneath the
    // others kept: those are taken into the box first, and the box then copied as one block.
    void DrawOn(platform::canvas::TCanvas &ACanvas, QPoint AOffset = QPoint());

private:
    QRect FBox;
    QImage FPixels;
    std::vector<QRect> FUnset;
    std::unique_ptr<platform::canvas::TCanvas> FCanvas;
};

} // namespace plan
