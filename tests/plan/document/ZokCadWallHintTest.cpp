// The wall tools' hint panel drawn from the pixels kept after its first drawing gives what
// drawing it gives: over seeded noise, in every input mode and after a change of mode, with
// the pen mode, the font's escapement and the density it reads changed in between, and it
// leaves the canvas's tools as the drawing leaves them.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/ZokCad.h"
#include "plan/shapes/Wall.h"
#include "platform/canvas/Region.h"

#include "tests/support/NoiseImage.h"

#include <gtest/gtest.h>

#include <random>

using namespace plan;
using platform::canvas::TCanvas;
using platform::canvas::TPenMode;

namespace {

QString toolsOf(const TCanvas &ACanvas)
{
    const auto &p = ACanvas.Pen();
    const auto &b = ACanvas.Brush();
    const auto &f = ACanvas.Font();
    return QStringLiteral(
        "pen %1 %2 %3 %4, brush %5 %6, font %7 %8 %9 %10 %11 %12, fill %13, at %14 %15")
        .arg(p.Color)
        .arg(p.Width)
        .arg(int(p.Style))
        .arg(int(p.Mode))
        .arg(b.Color)
        .arg(int(b.Style))
        .arg(f.Name)
        .arg(f.Color)
        .arg(int(f.Style))
        .arg(f.Escapement)
        .arg(f.Height())
        .arg(f.PixelsPerInch())
        .arg(int(ACanvas.PolyFillMode()))
        .arg(ACanvas.PenPos().x())
        .arg(ACanvas.PenPos().y());
}

TEST(WallHint, KeptPixelsGiveWhatDrawingThePanelGives)
{
    plantest::ConverterFixture f;
    TZokCad &cad = *f.cad;
    cad.SetRatio(100);
    cad.SetClientSize(640, 480);
    cad.EnhancedWallCreationMode = true;
    cad.SetOperationMode(omWall);
    auto &chain = dynamic_cast<TWallSet &>(*cad.FCreatingShape);
    for (const TMyPoint &p : { MyPoint(1, 1), MyPoint(3, 1), MyPoint(3, 1) })
        chain.AddNewPoint(p);

    std::mt19937 random(102);
    const TMakeParLinesInputMode modes[] = { TMakeParLinesInputMode::imCenterLine,
        TMakeParLinesInputMode::imUpperLine, TMakeParLinesInputMode::imLowerLine };
    int kept = 0;
    for (int round = 0; round < 120; ++round) {
        // Mostly the same mode and tools as before (the kept pixels apply), now and then
        // others.
        chain.FWallInputMode = modes[(round / 7) % 3];
        const TPenMode penMode = round % 17 == 5 ? TPenMode::pmNotXor : TPenMode::pmCopy;
        const int escapement = round % 13 == 4 ? 900 : 0;
        const int density = round % 29 >= 20 ? 144 : 96;
        // A small image now and then: the panel then lies partly beside it.
        const QSize size = round % 11 == 3 ? QSize(120, 60) : QSize(480, 200);
        const QImage ground = testsupport::NoiseImage(size, random);

        const auto draw = [&](QImage &AImage, bool AClipped) {
            TCanvas canvas(&AImage);
            canvas.SetPixelsPerInch(density);
            canvas.Pen().Mode = penMode;
            canvas.Pen().Color = 0x123456;
            canvas.Font().Escapement = escapement;
            canvas.MoveTo(3, 4);
            // A clip over the whole image changes no pixel, but the panel is then drawn.
            const auto all = platform::canvas::TRegion::CreateRectRgn(0, 0, 4000, 4000);
            if (AClipped)
                canvas.SelectClipRgn(&all);
            cad.DrawWallCreationHint(canvas);
            canvas.SelectClipRgn(nullptr);
            canvas.FinishPainting();
            return toolsOf(canvas);
        };
        QImage drawn = ground.copy();
        const QString drawnTools = draw(drawn, true);
        QImage fromKept = ground.copy();
        const QString keptTools = draw(fromKept, false);
        ASSERT_NE(drawn, ground) << "round " << round << ": the panel was drawn";
        ASSERT_EQ(fromKept, drawn) << "round " << round;
        ASSERT_EQ(keptTools, drawnTools) << "round " << round;
        kept += penMode == TPenMode::pmCopy;
    }
    EXPECT_GT(kept, 100);
}

} // namespace
