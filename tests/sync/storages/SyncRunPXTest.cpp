// A whole synchronisation run between a checklist database and an app database in a backup
// folder: both loaded through the load sequence, the automatic choice on the top rows, the
// run on its own thread, then a reload that must find both sides alike.

#include "PellixComparison.h"
#include "PellixTestDatabases.h"

#include "sync/core/AppContext.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/storages/SynContextPX.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace pellixtest;

namespace {

class RunPX : public ::testing::Test
{
protected:
    void TearDown() override { SyncRunRegister::WaitAndFree(); }

    void compare() { comparison.Load(); }
    void autoSelect() { comparison.AutoSelect(); }

    // Starts the run and waits for its end, serving the main thread meanwhile.
    void runSync()
    {
        ASSERT_TRUE(comparison.Local()->CanStartSync());
        ASSERT_TRUE(comparison.Other()->CanStartSync());
        events = comparison.Run(&tree, &bar);
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last(), 2);
    }

    PellixTestDatabases data;
    PellixComparison comparison { data };
    TSyncProgressTree tree;
    TSyncProgressBar bar;
    QList<int> events;
};

} // namespace

TEST_F(RunPX, HostDataReachesAnEmptyAppAndBothSidesCompareAlike)
{
    data.CreateHost();
    data.CreateApp();
    compare();
    autoSelect();
    const int selected = comparison.Root()->CountSelectOther();
    ASSERT_GT(selected, 0);
    runSync();

    ASSERT_GT(tree.Root()->Count(), 0);
    const TSyncProgressNode *report = tree.Root()->Child(tree.Root()->Count() - 1);
    EXPECT_EQ(report->Text(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    EXPECT_EQ(report->StateIndex(), 2);
    EXPECT_EQ(bar.Max, selected);
    EXPECT_EQ(bar.Text, QStringLiteral("Die Synchronisation wurde abgeschlossen."));

    QStringList failed;
    for (const auto &[node, depth] : tree.Flatten())
        if (node->StateIndex() == 4 || node->ImageIndex() == 57)
            failed << node->Text();
    EXPECT_EQ(failed, QStringList());
    compare();
    EXPECT_EQ(comparison.Differences(), QStringList());
    comparison.Free();
    data.App().Open(data.AppPath());
    // Every row the app holds now equals the host's; the host's rows it lacks are those of
    // the copied fill, which carries the delete mark.
    for (const QString table : { "Strukture", "Checklists", "Values", "Images" }) {
        const QStringList host = data.Dump(true, table);
        const QStringList app = data.Dump(false, table);
        // The fixture's pictures sit on the copied fill's rows.
        if (table != QStringLiteral("Images")) {
            ASSERT_FALSE(app.isEmpty()) << table.toStdString();
        }
        for (const QString &line : app)
            EXPECT_TRUE(host.contains(line)) << table.toStdString() << ": " << line.toStdString();
        if (table != QStringLiteral("Values")) {
            for (const QString &line : host) {
                if (!app.contains(line)) {
                    EXPECT_TRUE(line.contains(CopyFillGuID))
                        << table.toStdString() << ": " << line.toStdString();
                }
            }
        }
    }
}

TEST_F(RunPX, ARowWhoseSaveFailsIsMarkedAndTheWalkGoesOn)
{
    data.CreateHost();
    data.CreateApp();
    // The app database refuses the linked fill.
    data.App().Execute(QStringLiteral("CREATE TRIGGER [refuse] BEFORE INSERT ON [Strukture] "
                                      "WHEN NEW.[UniqueID] = '%1' BEGIN SELECT RAISE(ABORT, "
                                      "'refused'); END")
                           .arg(LinkFillGuID));
    compare();
    autoSelect();
    runSync();

    // The failed row: state image 4 and its message as first child with image 57.
    const TSyncProgressNode *failedNode = nullptr;
    for (const auto &[node, depth] : tree.Flatten())
        if (node->StateIndex() == 4)
            failedNode = node;
    ASSERT_NE(failedNode, nullptr);
    EXPECT_TRUE(failedNode->Text().contains(QStringLiteral("Begehung (verknüpft)")))
        << failedNode->Text().toStdString();
    ASSERT_GT(failedNode->Count(), 0);
    EXPECT_EQ(failedNode->Child(0)->ImageIndex(), 57);
    EXPECT_FALSE(failedNode->Child(0)->Text().isEmpty());
    const TSyncProgressNode *report = tree.Root()->Child(tree.Root()->Count() - 1);
    EXPECT_EQ(report->Text(),
        QStringLiteral("\rDie Synchronisation wurde abgeschlossen. Während der Abarbeitung sind "
                       "Fehler aufgetreten.\r "));
    EXPECT_EQ(report->StateIndex(), 6);
    EXPECT_GE(comparison.Root()->CountFailed(), 1);

    // The walk went on: the rows after the refused one reached the app, the refused one not.
    data.App().Open(data.AppPath());
    const QStringList app = data.AppRows(
        QStringLiteral("SELECT [UniqueID] FROM [Strukture] WHERE [UniqueID] IN (?1, ?2, ?3)"),
        { LinkFillGuID, DesignListGuID, ProjectGuID });
    EXPECT_EQ(app.size(), 2) << app.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(app.contains(LinkFillGuID));
}
