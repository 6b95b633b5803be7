// The open wall-set ends kept between end searches: whatever the plan's edit paths, a
// point written and noted, a zoom or a scroll change in between, the next search finds what
// a search through the sets as they are now finds, ties and far or broken points included.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include "plan/core/GeometricOps.h"
#include "platform/canvas/RecordingCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace plan;
using namespace plantest;

namespace {

// One search's result, held so that the two searches can be compared field by field. The fixture
// fills the plan with seeded random wall sets, applies one edit or view change at a time, and
// after each sends the same probe points to GetWallSetEndAt and to a plain walk through the sets.
// Its defaults are what the plain walk returns for a miss. Set is compared by address, so two sets
// with identical corners still count as different answers.
struct Found
{
    bool Hit = false;
    TMyPoint End = MyPoint(-1, -1);
    TWallSet *Set = nullptr;
    bool IsStart = false;
    bool operator==(const Found &o) const
    {
        // NaN == NaN is false, so without the second half two identical results with a NaN
        // coordinate would be reported as different.
        const auto same
            = [](float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        return Hit == o.Hit && same(End.X, o.End.X) && same(End.Y, o.End.Y) && Set == o.Set
            && IsStart == o.IsStart;
    }
};

// The search through every set in list order: the first open set whose start, then end,
// lies closer than 20 pixels.
Found searchSetsNow(const TZokCad &ACad, const TMyPoint &APoint)
{
    const TMyPoint pixel = ACad.DrawPointFromLogical(APoint);
    // The distance is taken after conversion to pixels, so the reach in metres shrinks as the zoom
    // grows. The comparison is strict: an end exactly 20 pixels away is a miss.
    const auto near = [&](const TMyPoint &p) {
        return PointDistance(ACad.DrawPointFromLogical(p), pixel) < 20;
    };
    for (TBaseShape *shape : ACad.Shapes) {
        auto *set = dynamic_cast<TWallSet *>(shape);
        // The test for no walls must come before first() and last() below, which need a non-empty
        // list.
        if (!set || set->IsClosed() || set->Walls.isEmpty())
            continue;
        const TWall *first = set->Walls.first();
        if (!first->Points.isEmpty() && near(first->Points.at(0)))
            return { true, first->Points.at(0), set, true };
        // A last wall may hold only its start, in which case the set has no end point to offer.
        const TWall *last = set->Walls.last();
        if (last->Points.size() >= 2 && near(last->Points.at(1)))
            return { true, last->Points.at(1), set, false };
    }
    return {};
}

struct WallEndIndex : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;
    platform::canvas::TRecordingCanvas canvas;
    // The fixed seed repeats the same sets and probes on each run, so a reported probe number can
    // be found again. An added or removed draw shifts all the later ones.
    std::mt19937 random { 102 };

    void SetUp() override
    {
        cad.SetRatio(100);
        cad.SetClientSize(800, 600);
    }
    Found search(const TMyPoint &APoint)
    {
        Found r;
        r.Hit = cad.GetWallSetEndAt(APoint, canvas, r.End, r.Set, r.IsStart);
        return r;
    }
    TMyPoint randomPlace()
    {
        std::uniform_real_distribution<float> coordinate(-1, 9);
        return MyPoint(coordinate(random), coordinate(random));
    }
    // Adds a chain of one to four walls, each stepping at most 0.6 m along either axis, so the
    // sets stay small and crowd together.
    TWallSet *randomSet()
    {
        const TMyPoint a = randomPlace();
        std::uniform_real_distribution<float> step(-0.6f, 0.6f);
        QList<TMyPoint> corners { a };
        const int walls = std::uniform_int_distribution<int>(1, 4)(random);
        for (int k = 0; k < walls; ++k)
            corners << MyPoint(corners.last().X + step(random), corners.last().Y + step(random));
        // Now and then closed, or ending where another set ends.
        const int kind = std::uniform_int_distribution<int>(0, 9)(random);
        // Four corners mean at least three walls. With three corners, closing would only fold the
        // second wall back over the first.
        if (kind == 0 && corners.size() >= 4)
            corners.last() = corners.first();
        // Puts this set's start on the first start of the last shape in the list. Both are then
        // equally far from any probe, and list order has to decide.
        if (kind == 1 && !cad.Shapes.isEmpty()) {
            if (auto *other = dynamic_cast<TWallSet *>(cad.Shapes.last());
                other && !other->Walls.isEmpty() && !other->Walls.first()->Points.isEmpty())
                corners.first() = other->Walls.first()->Points.first();
        }
        return AddWallSet(cad, corners);
    }
    // The ends of the open sets, where probes go most often.
    QList<TMyPoint> ends() const
    {
        // Takes every point of every wall, so inner corners and the corners of closed sets are
        // probed too, places that are not open ends themselves.
        QList<TMyPoint> out;
        for (const TBaseShape *shape : cad.Shapes)
            if (const auto *set = dynamic_cast<const TWallSet *>(shape))
                for (const TWall *w : set->Walls)
                    for (const TMyPoint &p : w->Points)
                        out << p;
        return out;
    }
    // Probes at ends, at 19 to 21 pixels from one, anywhere and not a number: each search
    // of the kept ends against the search through the sets now.
    void expectSameAsSearch(const std::string &AEdit)
    {
        const QList<TMyPoint> at = ends();
        // Pixels per metre at the current zoom, read anew on each call because some edits change
        // it. At 50 pixels per metre, for example, 20 pixels are 0.4 m.
        const double metre = cad.GetPixelFromMeter(1);
        std::uniform_real_distribution<double> pixels(18.5, 21.5), angle(0, 6.3);
        for (int probe = 0; probe < 150; ++probe) {
            TMyPoint p = randomPlace();
            // Of each five probes, kind 0 hits a wall point exactly, kinds 1 and 2 lie around the
            // 20 pixel limit on either side of it, and kinds 3 and 4 stay at the random place.
            const int kind = probe % 5;
            if (!at.isEmpty() && kind <= 2) {
                p = at.at(std::uniform_int_distribution<qsizetype>(0, at.size() - 1)(random));
                if (kind >= 1) {
                    const double d = pixels(random) / metre, a = angle(random);
                    p = MyPoint(float(p.X + d * std::cos(a)), float(p.Y + d * std::sin(a)));
                }
            }
            if (probe == 77)
                p.X = std::numeric_limits<float>::quiet_NaN();
            const Found kept = search(p);
            const Found now = searchSetsNow(cad, p);
            // A failed ASSERT leaves only this function, so the test still goes on to its next
            // edit.
            ASSERT_TRUE(kept == now) << AEdit << ", probe " << probe << " at " << p.X << ", " << p.Y
                                     << ": found " << kept.Hit << " / " << now.Hit;
        }
    }
};

TEST_F(WallEndIndex, SeededEditsAndViewChangesBetweenSearchesGiveWhatTheSetsHoldNow)
{
    for (int i = 0; i < 60; ++i)
        randomSet();
    // Two sets at the same place: the first in the list wins.
    AddWallSet(cad, { MyPoint(3, 3), MyPoint(3.5f, 3) });
    AddWallSet(cad, { MyPoint(3, 3), MyPoint(3.5f, 3) });
    // Points that are not a number, and far beyond the view.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only the start is NaN; the end at (2, 2) is an ordinary point that the plain walk can still
    // find.
    AddWallSet(cad, { MyPoint(nan, 2), MyPoint(2, 2) });
    // The square of 1e30 is beyond the range of float, so distances to these ends test the
    // extremes of the arithmetic.
    AddWallSet(cad, { MyPoint(1e30f, 1e30f), MyPoint(-1e30f, 1e30f) });
    expectSameAsSearch("first searches");

    struct Edit
    {
        const char *Name;
        std::function<void()> Apply;
    };
    // The order matters: the undo comes after the add, move and delete, the redo directly after
    // the undo, and the zoom returns to 1 before the press in the wall tool.
    const Edit edits[] = {
        { "a set added", [&] { randomSet(); } },
        { "a set moved",
            [&] {
                // Both bounds are inclusive, hence size() - 1, and the list must not be empty.
                const auto i
                    = std::uniform_int_distribution<qsizetype>(0, cad.Shapes.size() - 1)(random);
                cad.MoveShape(cad.Shapes.at(i), 0.15, -0.05);
            } },
        { "a set deleted",
            [&] {
                const auto i
                    = std::uniform_int_distribution<qsizetype>(0, cad.Shapes.size() - 1)(random);
                cad.DeleteShape(cad.Shapes.at(i)->FGUID);
            } },
        { "the last step undone", [&] { cad.UndoLastAction(); } },
        { "the undo redone", [&] { cad.ReDoLastAction(); } },
        { "a chain's end written and noted",
            [&] {
                for (TBaseShape *shape : cad.Shapes)
                    if (auto *set = dynamic_cast<TWallSet *>(shape);
                        set && set->Walls.last()->Points.size() >= 2) {
                        // This writes straight into the point without going through a method of
                        // cad, so the NotePlanChanged call after the loop is what reports the
                        // change.
                        set->Walls.last()->Points[1].X += 0.07f;
                        break;
                    }
                cad.NotePlanChanged();
            } },
        { "a chain closed and noted",
            [&] {
                for (TBaseShape *shape : cad.Shapes)
                    if (auto *set = dynamic_cast<TWallSet *>(shape);
                        set && set->Walls.size() >= 3 && !set->IsClosed()) {
                        // Once its last point equals its first, the set should count as closed,
                        // and neither of its former ends may be found any more.
                        set->Walls.last()->Points[1] = set->Walls.first()->Points[0];
                        break;
                    }
                cad.NotePlanChanged();
            } },
        { "zoomed in", [&] { cad.SetZoom(cad.Zoom() * 1.7f); } },
        { "scrolled", [&] { cad.SetTopLeft(cad.TopLeft().x() + 13, cad.TopLeft().y() - 7); } },
        { "zoomed far out", [&] { cad.SetZoom(0.02f); } },
        { "zoomed back", [&] { cad.SetZoom(1); } },
        { "a press and a release in the wall tool",
            [&] {
                cad.SetOperationMode(omWall);
                cad.MouseDown(mbLeft, ssLeft, 300, 200);
                cad.MouseUp(mbLeft, 0, 300, 200);
                // Leaves the wall tool again, so that the next round's edits start in selecting
                // mode.
                cad.SetOperationMode(omSelecting);
            } },
    };
    // Edits pile up from round to round, so the same edit meets a different plan each time.
    for (int round = 0; round < 3; ++round)
        for (const Edit &e : edits) {
            e.Apply();
            expectSameAsSearch(std::string(e.Name) + ", round " + std::to_string(round));
        }
}

} // namespace
