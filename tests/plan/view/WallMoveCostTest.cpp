// A wall chain drawn over open wall sets with the snap rays, the faces' lengths and the hint
// panel: the moves that restore and show only what their feedback changed leave the same
// picture as moves that copy the whole buffers, after every one of seeded random moves,
// with presses, modifier keys, paints, zooms and resizes between them.
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/document/ZokCad.h"
#include "plan/shapes/Wall.h"

#include <gtest/gtest.h>

#include <random>

using namespace plan;

namespace {

struct Side
{
    plantest::ConverterFixture f;
    TZokCad &cad = *f.cad;

    explicit Side(bool AWholeBuffers)
    {
        cad.WholeBufferMoveFrames = AWholeBuffers;
        cad.SetRatio(100);
        cad.SetZoom(1);
        cad.UseObjectSnap = false;
        cad.ShowCrossHair = false;
        cad.DrawOperationMode = false;
        cad.EnhancedWallCreationMode = true;
        cad.Version = 2018;
        // Open L-shaped sets of two walls, 1.2 m apart: ends to attach to everywhere.
        for (int i = 0; i < 24; ++i) {
            auto *set = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
            const float x = float(i % 6) * 1.2f, y = float(i / 6) * 1.2f;
            const TMyPoint corners[3] = { MyPoint(x, y), MyPoint(x + 0.8f, y),
                MyPoint(x + 0.8f, y + 0.8f) };
            for (int k = 0; k < 2; ++k) {
                auto *w = NewShapeObject<TWall>(&cad);
                w->FDicke = 0.2;
                w->AddPoint(corners[k]);
                w->AddPoint(corners[k + 1]);
                set->AddWall(w, false);
            }
            cad.AddShape(set);
        }
        cad.SetClientSize(640, 480);
        cad.SetOperationMode(omSelecting);
        cad.Paint();
        cad.SetOperationMode(omWall);
    }
};

struct WallMoveCost : ::testing::Test
{
    Side whole { true };
    Side partial { false };

    template <typename F>
    void both(F &&AAction)
    {
        AAction(whole.cad);
        AAction(partial.cad);
    }
    ::testing::AssertionResult same() const
    {
        const QImage &a = whole.cad.ControlSurface();
        const QImage &b = partial.cad.ControlSurface();
        if (a.size() != b.size())
            return ::testing::AssertionFailure() << "sizes differ";
        // The drawing area: right of and below the rulers (their marks keep strips of their
        // own), less the scroll bars.
        const int s = whole.cad.GetScrollBarSize();
        const int r = whole.cad.RulerOffset;
        int differing = 0;
        QRect box;
        for (int y = r; y < a.height() - s; ++y)
            for (int x = r; x < a.width() - s; ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) {
                    ++differing;
                    box |= QRect(x, y, 1, 1);
                }
        if (differing == 0)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << differing << " pixels differ within (" << box.x()
                                             << ", " << box.y() << ") " << box.width() << " x "
                                             << box.height();
    }
};

TEST_F(WallMoveCost, SeededMovesPressesAndPaintsMatchWholeBufferMoves)
{
    std::mt19937 random(102);
    std::uniform_int_distribution<int> xs(-20, 660), ys(-20, 500), what(0, 99);
    int presses = 0;
    for (int step = 0; step < 400; ++step) {
        const int x = xs(random), y = ys(random);
        const int event = what(random);
        // Mostly moves; now and then a press (a new wall), Ctrl or Shift held, a paint, a
        // resize, or the chain ended and a new one begun.
        TShiftState shift = 0;
        if (event < 8)
            shift = ssCtrl;
        else if (event < 14)
            shift = ssShift;
        if (event >= 90 && event < 96) {
            both([&](TZokCad &c) {
                c.MouseDown(mbLeft, ssLeft, x, y);
                c.MouseUp(mbLeft, 0, x, y);
            });
            ++presses;
        } else if (event == 96) {
            both([](TZokCad &c) { c.Paint(); });
        } else if (event == 97) {
            const int w = 560 + what(random), h = 420 + what(random);
            both([&](TZokCad &c) {
                c.SetClientSize(w, h);
                c.Paint();
            });
        } else if (event == 98) {
            both([](TZokCad &c) {
                c.SetOperationMode(omSelecting);
                c.Paint();
                c.SetOperationMode(omWall);
            });
        } else if (event == 99) {
            // A zoom: the open ends lie at other pixels now.
            both([&](TZokCad &c) {
                c.SetZoom(step % 2 == 0 ? 1.3f : 1.0f);
                c.Paint();
            });
        }
        both([&](TZokCad &c) { c.MouseMove(shift, x, y); });
        ASSERT_TRUE(same()) << "step " << step << " at " << x << ", " << y;
    }
    // The chain grew on the way: the moves drew walls, rays and lengths, not only the hint.
    EXPECT_GT(presses, 10);
}

} // namespace
