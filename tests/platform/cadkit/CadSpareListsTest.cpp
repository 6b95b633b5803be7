// A drawing's long lists are kept, emptied, for the next drawing of the thread: whatever came
// before, a loaded drawing holds exactly its own entities, in the model and paper layouts as the
// file puts them, also while earlier drawings are still alive or go in another order.
#include "platform/cadkit/CadSpareLists.h"
#include "platform/cadkit/CadDrawing.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace platform::cadkit;

namespace {

void pair(QByteArray &out, int code, const QByteArray &value)
{
    out += QByteArray::number(code) + '\n' + value + '\n';
}

struct Expected
{
    std::vector<std::uint64_t> Model, Paper;
};

// Lines with handles from first on, some in paper space; R12 style (one paper layout).
QByteArray drawing(std::mt19937 &rng, int entities, std::uint64_t first, Expected &expected)
{
    expected = {};
    QByteArray d;
    pair(d, 0, "SECTION");
    pair(d, 2, "ENTITIES");
    for (int i = 0; i < entities; ++i) {
        const std::uint64_t handle = first + std::uint64_t(i);
        const bool paper = rng() % 4 == 0;
        (paper ? expected.Paper : expected.Model).push_back(handle);
        pair(d, 0, "LINE");
        pair(d, 5, QByteArray::number(qulonglong(handle), 16));
        pair(d, 8, "0");
        if (paper)
            pair(d, 67, "1");
        pair(d, 10, QByteArray::number(i));
        pair(d, 20, "0");
        pair(d, 11, QByteArray::number(i + 1));
        pair(d, 21, "1");
    }
    pair(d, 0, "ENDSEC");
    pair(d, 0, "EOF");
    return d;
}

std::vector<std::uint64_t> handles(const std::vector<const TCadEntity *> &list)
{
    std::vector<std::uint64_t> out;
    for (const TCadEntity *e : list)
        out.push_back(e->Handle);
    return out;
}

TEST(CadSpareLists, DrawingsAfterOthersHoldOnlyTheirOwnEntities)
{
    std::mt19937 rng(1062);
    std::vector<std::unique_ptr<TCadDrawing>> alive;
    std::vector<Expected> expectedAlive;
    for (int round = 0; round < 300; ++round) {
        // Sizes from none to more than the last drawing's, so that kept lists are both too
        // small and larger than needed.
        const int entities = round % 50 == 0 ? 0 : int(rng() % (round % 7 == 0 ? 3000 : 200));
        Expected expected;
        auto d = LoadDxf(drawing(rng, entities, 0x100 + std::uint64_t(round) * 0x10000, expected));
        ASSERT_EQ(d->Entities.size(), std::size_t(entities)) << "round " << round;
        ASSERT_GE(d->LayoutsCount(), 2) << "round " << round;
        EXPECT_EQ(handles(d->GetLayout(0)->Entities), expected.Model) << "round " << round;
        EXPECT_EQ(handles(d->GetLayout(1)->Entities), expected.Paper) << "round " << round;
        alive.push_back(std::move(d));
        expectedAlive.push_back(expected);
        // Drawings go now and then, one of them or all, in any order; the ones left keep
        // reading what they read.
        while (!alive.empty() && rng() % 3 == 0) {
            const std::size_t k = rng() % alive.size();
            alive.erase(alive.begin() + std::ptrdiff_t(k));
            expectedAlive.erase(expectedAlive.begin() + std::ptrdiff_t(k));
        }
        for (std::size_t k = 0; k < alive.size(); ++k) {
            ASSERT_EQ(handles(alive[k]->GetLayout(0)->Entities), expectedAlive[k].Model)
                << "round " << round << " drawing " << k;
            ASSERT_EQ(handles(alive[k]->GetLayout(1)->Entities), expectedAlive[k].Paper)
                << "round " << round << " drawing " << k;
        }
    }
}

// The room of a large drawing's list goes to the next drawing; a list beyond the limit is not
// kept.
TEST(CadSpareLists, RoomGoesToTheNextDrawingWithinTheLimit)
{
    // Whatever earlier tests kept is taken first.
    TakeSpareList<TCadEntityPtr>();
    TakeSpareList<const TCadEntity *>();
    std::mt19937 rng(7);
    Expected expected;
    LoadDxf(drawing(rng, 2000, 0x100, expected)).reset();
    auto next = LoadDxf(drawing(rng, 3, 0x100, expected));
    EXPECT_GE(next->Entities.capacity(), std::size_t(2000));
    EXPECT_GE(next->GetLayout(0)->Entities.capacity(), expected.Model.size());
    EXPECT_EQ(next->Entities.size(), std::size_t(3));
    next.reset();

    std::vector<const TCadEntity *> huge;
    huge.reserve(SpareListLimit + 1);
    KeepSpareList(huge);
    EXPECT_LT(TakeSpareList<const TCadEntity *>().capacity(), SpareListLimit + 1);
}

} // namespace
