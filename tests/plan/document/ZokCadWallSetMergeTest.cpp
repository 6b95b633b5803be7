// Joining a wall set to another at a common end: the chain after each kind of match, rings,
// and the cases that join nothing.
#include "tests/plan/document/PlanWallSets.h"
#include "tests/plan/files/PlanFileFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plan;
using namespace plantest;

namespace {

// Puts pairs of wall sets into a plan, joins them with MergeWalls and reads the resulting target
// chain back as text. One test goes through the four ways two open ends can meet and the two
// directions in which a ring can close. The other collects pairs that must be refused and compares
// the target with its earlier state once they have all been tried. The fixture's plan is shared
// within a test, so the joining test empties it before each case.
struct WallSetMerge : ::testing::Test
{
    ConverterFixture f;
    TZokCad &cad = *f.cad;

    void SetUp() override { cad.SetRatio(100); }
    // The chain as "x,y>x,y" per wall.
    static QStringList chain(const TWallSet &ASet)
    {
        QStringList walls;
        for (const TWall *w : ASet.Walls)
            walls << QStringLiteral("%1,%2>%3,%4")
                         .arg(w->Points[0].X)
                         .arg(w->Points[0].Y)
                         .arg(w->Points[1].X)
                         .arg(w->Points[1].Y);
        return walls;
    }
    // Compares the floats exactly, without a tolerance. A set with no wall or a single one counts
    // as continuous, because the loop starts at the second wall.
    static bool continuous(const TWallSet &ASet)
    {
        for (qsizetype i = 1; i < ASet.Walls.size(); ++i)
            if (!(ASet.Walls[i]->Points[0].X == ASet.Walls[i - 1]->Points[1].X
                    && ASet.Walls[i]->Points[0].Y == ASet.Walls[i - 1]->Points[1].Y))
                return false;
        return true;
    }
};

// The target runs (0,0) > (4,0) > (4,3); each inserted set meets one of its ends with one of
// its own.
TEST_F(WallSetMerge, EachSingleMatchAndEachRingGivesAContinuousChain)
{
    struct Case
    {
        const char *Name;
        QList<TMyPoint> Insert;
        QStringList Want;
    };
    // Want holds the target's two walls and the two inserted ones. A ring meets both ends, yet it
    // is added behind, so the target's walls stay in front. In the last case (0,0) > (0,3) > (4,3)
    // is therefore turned round to (4,3) > (0,3) > (0,0).
    const Case cases[] = {
        { "end on start: in front", { MyPoint(-2, -2), MyPoint(0, -2), MyPoint(0, 0) },
            { "-2,-2>0,-2", "0,-2>0,0", "0,0>4,0", "4,0>4,3" } },
        { "start on start: in front, reversed", { MyPoint(0, 0), MyPoint(0, -2), MyPoint(-2, -2) },
            { "-2,-2>0,-2", "0,-2>0,0", "0,0>4,0", "4,0>4,3" } },
        { "end on end: behind, reversed", { MyPoint(6, 5), MyPoint(6, 3), MyPoint(4, 3) },
            { "0,0>4,0", "4,0>4,3", "4,3>6,3", "6,3>6,5" } },
        { "start on end: behind", { MyPoint(4, 3), MyPoint(6, 3), MyPoint(6, 5) },
            { "0,0>4,0", "4,0>4,3", "4,3>6,3", "6,3>6,5" } },
        { "ring from the end back to the start", { MyPoint(4, 3), MyPoint(0, 3), MyPoint(0, 0) },
            { "0,0>4,0", "4,0>4,3", "4,3>0,3", "0,3>0,0" } },
        { "ring from the start to the end", { MyPoint(0, 0), MyPoint(0, 3), MyPoint(4, 3) },
            { "0,0>4,0", "4,0>4,3", "4,3>0,3", "0,3>0,0" } },
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.Name);
        cad.Clear();
        TWallSet *target = AddWallSet(cad, { MyPoint(0, 0), MyPoint(4, 0), MyPoint(4, 3) });
        TWallSet *insert = AddWallSet(cad, k.Insert);
        // Taken before the merge, to show that the target keeps its own identity.
        const QString guid = target->FGUID;
        ASSERT_TRUE(cad.MergeWalls(target, insert));
        EXPECT_EQ(chain(*target), k.Want);
        EXPECT_TRUE(continuous(*target));
        EXPECT_EQ(target->FGUID, guid);
        EXPECT_EQ(chain(*insert).size(), 2) << "the inserted set is copied, not emptied";
    }
}

TEST_F(WallSetMerge, NothingIsJoinedWithoutAnExactCommonEnd)
{
    TWallSet *target = AddWallSet(cad, { MyPoint(0, 0), MyPoint(4, 0) });
    const QStringList before = chain(*target);
    // One Single step beside the target's end, on either axis.
    const float beside = std::nextafter(4.0f, 5.0f);
    TWallSet *nearX = AddWallSet(cad, { MyPoint(beside, 0), MyPoint(6, 0) });
    TWallSet *nearY = AddWallSet(cad, { MyPoint(4, std::nextafter(0.0f, 1.0f)), MyPoint(6, 0) });
    TWallSet *apart = AddWallSet(cad, { MyPoint(10, 0), MyPoint(12, 0) });
    // No points are given, so this set has no walls and no end that could match.
    auto *empty = dynamic_cast<TWallSet *>(cad.NewShape(soWallset));
    cad.AddShape(empty);
    for (TWallSet *s : { nearX, nearY, apart, empty })
        EXPECT_FALSE(cad.MergeWalls(target, s));
    EXPECT_FALSE(cad.MergeWalls(empty, target)) << "a target without walls";
    EXPECT_FALSE(cad.MergeWalls(target, target)) << "the same set";
    // Another set that shares the GUID counts as the same set.
    TWallSet *twin = AddWallSet(cad, { MyPoint(4, 0), MyPoint(6, 0) });
    twin->FGUID = target->FGUID;
    EXPECT_FALSE(cad.MergeWalls(target, twin));
    // One comparison after all the refusals is enough, since a change made by any of them would
    // still show here.
    EXPECT_EQ(chain(*target), before);
}

} // namespace
