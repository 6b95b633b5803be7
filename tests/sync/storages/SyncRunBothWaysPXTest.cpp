// A run in both directions over the backup folder: each side holds lists, fills, rows, values
// and pictures the other lacks, rows changed on one side, a row moved on the app and one
// changed on both. After the run (and after a run that was cancelled or could not write the
// app database back, followed by a second one) both databases hold the same rows, except the
// conflict row, which neither side overwrote.

#include "BothWaysChanges.h"
#include "SyncRunProbes.h"

#include "sync/core/SyncProgress.h"
#include "sync/core/SyncTreeNode.h"

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace pellixtest;

namespace {

class BothWaysPX : public ::testing::Test, protected ProbedRun
{
protected:
    void SetUp() override
    {
        comparison.CreateAlike();
        changes.Make(data);
    }

    // Loads both sides, chooses automatically and runs; the run's end report.
    QString runOnce()
    {
        comparison.Load();
        comparison.AutoSelect();
        EXPECT_TRUE(comparison.Local()->CanStartSync());
        EXPECT_TRUE(comparison.Other()->CanStartSync());
        tree.Clear();
        const QList<int> events = comparison.Run(&tree, &bar);
        EXPECT_EQ(events.value(events.size() - 1), 2);
        return tree.Root()->Count() ? tree.Root()->Child(tree.Root()->Count() - 1)->Text()
                                    : QString();
    }

    QString conflictLine() { return changes.ConflictLine(comparison); }
    void checkNothingLost() { changes.CheckNothingLost(data); }
    void checkAlike(bool ExchangeStamps = true)
    {
        changes.CheckComparison(comparison);
        changes.CheckTables(data, ExchangeStamps);
    }

    BothWaysChanges changes;
    const QStringList &rows = changes.rows;
};

} // namespace

TEST_F(BothWaysPX, ARunBringsBothSidesTogetherAndLeavesTheConflict)
{
    EXPECT_EQ(runOnce(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    EXPECT_EQ(notices, 1);
    checkAlike();
}

// The run's own indexes on the working copy stay out of the upload; an index of the app's
// that bears the name the run would use is the app's and stays.
TEST_F(BothWaysPX, TheUploadCarriesTheAppsOwnSchemaBack)
{
    const QString schemaSql = QStringLiteral(
        "SELECT [type], [name], [tbl_name], IFNULL([sql], '') FROM [sqlite_master] ORDER BY "
        "[name]");
    data.App().Open(data.AppPath());
    data.App().Execute(
        QStringLiteral("CREATE INDEX [SyncRun_Values_ItemID] ON [Values] ([ItemID])"));
    const QStringList before = data.AppRows(schemaSql);
    data.App().Close();
    ASSERT_TRUE(before.contains(QStringLiteral("index|SyncRun_Values_ItemID|Values|CREATE INDEX "
                                               "[SyncRun_Values_ItemID] ON [Values] ([ItemID])")));

    EXPECT_EQ(runOnce(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    data.App().Open(data.AppPath());
    EXPECT_EQ(data.AppRows(schemaSql), before);
    EXPECT_EQ(data.AppRows(QStringLiteral("PRAGMA integrity_check")), QStringList { "ok" });
    data.App().Close();
    checkAlike();
}

TEST_F(BothWaysPX, ARunCancelledHalfwayLosesNothingAndASecondRunCompletesIt)
{
    // The run stops after the host's changed row reached the app.
    probe.CancelAfterSave = rows[0];
    EXPECT_EQ(runOnce(), QStringLiteral("Die Synchronisation wurde abebrochen."));
    EXPECT_TRUE(probe.Get(probe.Saved).contains(rows[0]));
    checkNothingLost();

    comparison.Load();
    const QStringList remaining = comparison.Differences();
    EXPECT_GT(remaining.size(), 1) << remaining.join('\n').toStdString();
    EXPECT_TRUE(remaining.contains(conflictLine()));
    comparison.Free();

    probe.CancelAfterSave.clear();
    EXPECT_EQ(runOnce(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    checkAlike();
}

TEST_F(BothWaysPX, ARunWhoseUploadFailsLosesNothingAndASecondRunCompletesIt)
{
    // The backup drive refuses the app database at the end of the run.
    probe.FailUpload = true;
    EXPECT_EQ(runOnce(),
        QStringLiteral("\rDie Synchronisation wurde aufgrund eines Fehlers abgebrochen.\r\r"
                       "Ein unbekannter Fehler ist aufgetreten.\r "));
    EXPECT_EQ(probe.Uploads, 1);
    EXPECT_EQ(notices, 1);
    checkNothingLost();
    // The app database in the backup folder is the one from before the run.
    EXPECT_EQ(data.AppRows(QStringLiteral("SELECT COUNT(*) FROM [Strukture] WHERE [UniqueID] = ?1"),
                  { NewListGuID }),
        QStringList { "0" });

    comparison.Load();
    const QStringList remaining = comparison.Differences();
    EXPECT_GT(remaining.size(), 1) << remaining.join('\n').toStdString();
    comparison.Free();

    probe.FailUpload = false;
    EXPECT_EQ(runOnce(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    checkAlike(false);
}
