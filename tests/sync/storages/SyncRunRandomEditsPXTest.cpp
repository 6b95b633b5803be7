// Seeded random edits on both sides of a synchronised checklist and app database, written as
// the program and the app write them (their own change stamps only, the app on a clock that
// may run up to an hour off), then the automatic choice and a real run, in part of the seeds
// cancelled at a record save and run again. Nothing is lost: each side's last edit of each
// field is still on one side or was shown as a conflict, and both sides hold the same rows
// except those the second comparison shows as differences. A failure names its seed.

#include "RandomEdits.h"
#include "SyncRunProbes.h"

#include "sync/core/SyncProgress.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"

#include <QSet>

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace pellixtest;

namespace {

const QString Done = QStringLiteral("Die Synchronisation wurde abgeschlossen.");

struct Seeded : ProbedRun
{
    // Loads, chooses automatically and runs (cancelled after the CancelAt-th record save on
    // the app side when CancelAt > 0); the run's end text.
    QString runOnce(int CancelAt, QSet<QString> *Shown)
    {
        comparison.Load();
        if (Shown)
            CollectShown(comparison.Root(), true, *Shown);
        comparison.AutoSelect();
        int saves = 0;
        probe.Observe = [this, CancelAt, &saves](const QString &Guid) {
            if (++saves == CancelAt)
                probe.CancelAfterSave = Guid;
            return QString();
        };
        tree.Clear();
        comparison.Run(&tree, &bar);
        probe.Observe = nullptr;
        probe.CancelAfterSave.clear();
        Saves = saves;
        comparison.Free();
        return tree.Root()->Count() ? tree.Root()->Child(tree.Root()->Count() - 1)->Text()
                                    : QString();
    }
    int Saves = 0;
};

// Everything checked for one seed; CancelAt < 0 cancels at a random save.// Everything checked for
// one seed; CancelAt < 0 cancels at a random save in a quarter of the seeds.
void checkSeed(std::uint32_t Seed, int CancelAt)
{
    SCOPED_TRACE(testing::Message() << "seed " << Seed << " cancel " << CancelAt);
    auto run = std::make_unique<Seeded>();
    run->comparison.CreateAlike();
    RandomEdits edits(run->data, Seed);
    edits.Make();
    if (testing::Test::HasFatalFailure())
        return;
    SCOPED_TRACE(testing::Message() << "app clock " << edits.Offset() << " s, edits:\n"
                                    << edits.Log.join(QLatin1Char('\n')).toStdString());
    QSet<QString> shown;
    if (CancelAt < 0)
        CancelAt = (Seed % 4 == 1) ? int(1 + Seed % 7) : 0;
    const QString first = run->runOnce(CancelAt, &shown);
    if (CancelAt == 0)
        EXPECT_EQ(first, Done);
    else
        EXPECT_EQ(run->runOnce(0, &shown), Done);

    run->comparison.Load();
    CollectShown(run->comparison.Root(), false, shown);
    run->comparison.Free();

    CheckNothingLostAndAlike(run->data, edits, shown);
}

constexpr std::uint32_t SeedsPerShard = 50;
constexpr std::uint32_t Shards = 6;

class RandomEditsPX : public ::testing::TestWithParam<std::uint32_t>
{
};

} // namespace

TEST_P(RandomEditsPX, NothingIsLostAndBothSidesEndAlike)
{
    for (std::uint32_t seed = GetParam() * SeedsPerShard; seed < (GetParam() + 1) * SeedsPerShard;
         ++seed)
        checkSeed(seed, -1);
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomEditsPX, ::testing::Range(0u, Shards));

// One seed cancelled at each of its record saves in turn.
TEST(RandomEditsCancelPX, ACancelAtAnyRecordSaveLosesNothing)
{
    for (const std::uint32_t seed : { 5u, 17u }) {
        Seeded probe;
        probe.comparison.CreateAlike();
        RandomEdits edits(probe.data, seed);
        edits.Make();
        probe.runOnce(0, nullptr);
        const int saves = probe.Saves;
        EXPECT_GT(saves, 0) << "seed " << seed << " saves records on the app";
        for (int at = 1; at <= saves; ++at)
            checkSeed(seed, at);
    }
}
