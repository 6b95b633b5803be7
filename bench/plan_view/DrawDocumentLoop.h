#pragma once

// The timed loop of the plan-drawing benchmarks: the whole document drawn into a 1600 x 1000
// RGB32 buffer through one canvas, its painter ended after each pass so that every pass
// finishes its pixels.
#include "plan/document/ZokCad.h"
#include "platform/canvas/Canvas.h"

#include <benchmark/benchmark.h>

#include <QImage>

namespace planbench {

inline void RunDrawDocument(benchmark::State &state, plan::TZokCad &cad, int shapeCount)
{
    QImage image(1600, 1000, QImage::Format_RGB32);
    platform::canvas::TCanvas canvas(&image);
    for (auto _ : state) {
        cad.DrawDocument(canvas, false);
        canvas.FinishPainting();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * shapeCount);
}

} // namespace planbench
