// The keyboard input's boxes drawn from their kept pixels give what drawing them gives, for
// seeded random places (also beside the image), texts typed and cleared, input kinds,
// languages, font sizes, densities, clips and pen modes, one after the other on one control.
#include "tests/plan/files/PlanFileFixture.h"
#include "tests/support/NoiseImage.h"

#include "plan/core/GraphicOps.h"
#include "plan/document/ZokCad.h"
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Region.h"

#include <gtest/gtest.h>

#include <random>

using namespace plan;
using platform::canvas::TCanvas;

namespace {

// The boxes as the control drew them before it kept their pixels.
void drawBoxesAsBefore(const TZokCad &ACad, TCanvas &ACanvas, int AKind)
{
    const int x = ACad.KeybInpPos.x();
    const int y = ACad.KeybInpPos.y();
    // The row is the input kind minus 1 and the column is the box. An empty key means no
    // placeholder, so kind 4 has none and kind 6 has one for the first box alone.
    const QString keys[6][2] = { { "xglob", "yglob" }, { "xlok", "ylok" }, { "distanz", "winkel" },
        { "", "" }, { "laenge", "laenge" }, { "distanz", "" } };
    QString placeholder1, placeholder2;
    // Any other kind leaves both placeholders empty and keeps the index inside the table.
    if (AKind >= 1 && AKind <= 6) {
        if (!keys[AKind - 1][0].isEmpty())
            placeholder1 = ACad.GetLangText(keys[AKind - 1][0], QString());
        if (!keys[AKind - 1][1].isEmpty())
            placeholder2 = ACad.GetLangText(keys[AKind - 1][1], QString());
    }
    SetCanvasPen(ACanvas, platform::canvas::clBlack, 1, TPenStyle::psSolid);
    ACanvas.Font().Color = platform::canvas::clWhite;
    // An empty text gives a gray box with the placeholder, a typed one a silver box with the text.
    // The rectangle fills its inside, so it has to come before the text.
    auto box = [&ACanvas](const TRect &r, const QString &text, const QString &placeholder) {
        const bool empty = text.isEmpty();
        SetCanvasBrush(ACanvas, empty ? platform::canvas::clGray : platform::canvas::clSilver,
            TBrushStyle::bsSolid);
        ACanvas.Rectangle(r);
        ACanvas.TextRect(r, empty ? placeholder : text,
            platform::canvas::tfLeft | platform::canvas::tfSingleLine);
    };
    // Both boxes are 40 by 12 and meet at x + 40. For a position of (10, 10) they start at (10,
    // 52) and (50, 52).
    const TRect box1 = platform::canvas::Rect(x, y + 42, x + 40, y + 54);
    const TRect box2 = platform::canvas::Rect(x + 40, y + 42, x + 80, y + 54);
    // The second box appears once the first value is taken. Until a second value is kept, it shows
    // the text being typed.
    if (!ACad.KeyInpX.isEmpty()) {
        box(box1, ACad.KeyInpX, placeholder1);
        box(box2, ACad.KeyInpY.isEmpty() ? ACad.CurrKeyInp : ACad.KeyInpY, placeholder2);
    } else {
        box(box1, ACad.CurrKeyInp, placeholder1);
    }
}

TEST(KeyboardBoxes, KeptPixelsGiveWhatDrawingGivesOverSeededInput)
{
    plantest::ConverterFixture f;
    // One control serves all rounds, so pixels kept in one round are there to be reused, rightly
    // or wrongly, in the next.
    TZokCad &cad = *f.cad;
    // The fixed seed repeats the same rounds on each run, so a reported round number can be found
    // again.
    std::mt19937 random(102);
    // The places go past the 240 by 160 image on all sides. At x = -90 both boxes end at -10,
    // wholly outside.
    std::uniform_int_distribution<int> xs(-90, 250), ys(-60, 160), what(0, 99), kinds(1, 6);
    const QString typed[] = { "", "", "1", "12", "1,5", "-3", "250", "0,75", "9999999999" };
    std::uniform_int_distribution<int> texts(0, int(std::size(typed)) - 1);
    // On noise, a pixel wrongly overwritten or left out is very unlikely to match by chance.
    const QImage background = testsupport::NoiseImage(QSize(240, 160), random);
    for (int round = 0; round < 400; ++round) {
        cad.KeybInpPos = TPoint(xs(random), ys(random));
        // Runs of rounds with the same texts (the boxes drawn again as they were), then a
        // digit typed, a value taken or the input cleared.
        if (what(random) < 40) {
            cad.CurrKeyInp = typed[texts(random)];
            cad.KeyInpX = what(random) < 50 ? QString() : typed[texts(random)];
            cad.KeyInpY = what(random) < 70 ? QString() : typed[texts(random)];
        }
        // A new language changes the placeholders while the typed texts stay equal, so equal texts
        // alone do not allow the kept pixels to be used again.
        if (what(random) < 3)
            cad.SetLanguage(what(random) < 50 ? lgEnglish : lgGerman);
        const int kind = kinds(random);
        // One number picks the special condition, and the ranges do not overlap: 0 to 4 density, 5
        // to 11 font size, 12 to 15 pen mode, 16 to 29 clip. From 30 on the round is plain.
        const int event = what(random);
        const int ppi = event < 5 ? 120 : 96;
        const int points = event >= 5 && event < 12 ? 11 : 8;
        const auto mode = event >= 12 && event < 16 ? platform::canvas::TPenMode::pmNotXor
                                                    : platform::canvas::TPenMode::pmCopy;
        const bool clipped = event >= 16 && event < 30;
        const auto clip = platform::canvas::TRegion::CreateRectRgn(20, 30, 200, 120);

        QImage kept = background.copy();
        QImage drawn = background.copy();
        // Both images get the same canvas settings, so a difference can come only from the way the
        // boxes are drawn.
        for (QImage *image : { &kept, &drawn }) {
            TCanvas canvas(image);
            canvas.SetPixelsPerInch(ppi);
            canvas.Font().Name = QStringLiteral("Arial");
            canvas.Font().SetSize(points);
            canvas.Pen().Mode = mode;
            if (clipped)
                canvas.SelectClipRgn(&clip);
            if (image == &kept)
                cad.DrawKeyboardInput(canvas, kind);
            else
                drawBoxesAsBefore(cad, canvas, kind);
            canvas.FinishPainting();
        }
        // The whole images are compared, so changes outside the boxes or outside the clip fail
        // too.
        ASSERT_EQ(kept, drawn) << "round " << round << " kind " << kind << " at "
                               << cad.KeybInpPos.x() << ", " << cad.KeybInpPos.y() << " texts '"
                               << cad.KeyInpX.toStdString() << "' '" << cad.CurrKeyInp.toStdString()
                               << "'";
    }
}

} // namespace
