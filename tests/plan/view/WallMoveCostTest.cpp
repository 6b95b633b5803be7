// A wall chain drawn over open wall sets with the snap rays, the faces' lengths and the hint
// panel: the moves that draw their feedback on the surface and copy back only what the last
// move drew there leave the same picture as moves that copy the whole buffers, after every
// one of seeded random moves, with presses, modifier keys, typed digits, the ring menu,
// other wall tools, moves of the selection, paints, zooms and resizes between them.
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
    // The drawing area (right of and below the rulers, less the scroll bars), or with
    // AWithRulers the rulers with their marks as well.
    ::testing::AssertionResult same(bool AWithRulers = false) const
    {
        const QImage &a = whole.cad.ControlSurface();
        const QImage &b = partial.cad.ControlSurface();
        if (a.size() != b.size())
            return ::testing::AssertionFailure() << "sizes differ";
        const int s = whole.cad.GetScrollBarSize();
        const int r = AWithRulers ? 0 : whole.cad.RulerOffset;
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
        } else if (event >= 84 && event < 86) {
            // Keys that draw over the workspace and show it (a typed digit, the ring menu)
            // or move again (the next wall input mode).
            const std::uint16_t keys[] = { '1', TZokCad::VK_SPACE, 'W' };
            const std::uint16_t key = keys[what(random) % 3];
            both([&](TZokCad &c) {
                std::uint16_t k = key;
                c.KeyDown(k, 0);
                c.KeyUp(k, 0);
            });
        } else if (event >= 86 && event < 88) {
            // A move of another tool between (the selection's moves draw on the workspace),
            // then another wall tool.
            const TOperationMode tools[] = { omWall, omDoor, omSplitWall, omCutWall };
            const TOperationMode tool = tools[what(random) % 4];
            both([&](TZokCad &c) {
                c.SetOperationMode(omSelecting);
                c.MouseMove(0, x, y);
                c.SetOperationMode(tool);
            });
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

// The feedback drawn on the surface stays within the drawing area: the snap rays run across
// the whole view, yet the rulers are those of the moves that show the workspace, while the
// mouse stays away from the edges (where the view scrolls).
TEST_F(WallMoveCost, FeedbackLeavesTheRulersAsTheWholeBufferMovesDo)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> xs(60, 560), ys(60, 400), what(0, 9);
    for (int step = 0; step < 120; ++step) {
        const int x = xs(random), y = ys(random);
        if (what(random) == 0)
            both([&](TZokCad &c) {
                c.MouseDown(mbLeft, ssLeft, x, y);
                c.MouseUp(mbLeft, 0, x, y);
            });
        both([&](TZokCad &c) { c.MouseMove(0, x, y); });
        ASSERT_TRUE(same(true)) << "step " << step << " at " << x << ", " << y;
    }
}

} // namespace
