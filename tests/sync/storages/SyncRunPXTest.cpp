// A whole synchronisation run between a checklist database and an app database in a backup
// folder: both loaded through the load sequence, the automatic choice on the top rows, the
// run on its own thread, then a reload that must find both sides alike.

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
    void SetUp() override
    {
        SetLanguage(SyncLanguageGerman);
        oldType = TSyncAppData::DataType();
        oldSwitch = TAppContext::SynContext;
        TSyncAppData::SetDataType(syncPellixData);
        TAppContext::SynContext = &pellixSwitch;
        oldJit = SyncWindowOptions().JitLoading;
        SyncWindowOptions().JitLoading = false;
    }
    void TearDown() override
    {
        SyncRunRegister::WaitAndFree();
        freeTree();
        SyncWindowOptions().JitLoading = oldJit;
        TAppContext::SynContext = oldSwitch;
        SetProductDataContext(syncPellixData, nullptr);
        TSyncAppData::SetDataType(oldType);
    }
    void freeTree()
    {
        root.reset();
        other.reset();
        local.reset();
    }

    void compare()
    {
        freeTree();
        SetProductDataContext(syncPellixData, &data.HostContext());
        data.App().Close();
        local = TAppContext::GetLocalStorage();
        other = TAppContext::GetStorage(data.AppPath());
        root = std::make_unique<TSyncTreeRoot>(&rootNode);
        root->SetLocalStorage(local.get());
        root->SetOtherStorage(other.get());
        for (TSyncStorage *storage : { local.get(), other.get() }) {
            TSyncMetaItem *meta = LoadStorageMeta(storage);
            ASSERT_NE(meta, nullptr);
            BindLoadedStorage(storage, meta, root.get());
        }
    }

    void autoSelect()
    {
        for (int i = 0; i < root->ItemCount(); ++i) {
            TSyncSelectInfo info(root->Items(i), true, true, syncToAuto);
            info.ShowMessages = false;
            root->Items(i)->AutoSelect(info);
        }
    }

    // Starts the run and waits for its end, serving the main thread meanwhile.
    void runSync()
    {
        ASSERT_TRUE(local->CanStartSync());
        ASSERT_TRUE(other->CanStartSync());
        events.clear();
        TAppContext::GetProcess(
            root.get(), [this](int State) { events.append(State); }, &bar, &tree);
        SyncRunRegister::WaitAndFree();
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last(), 2);
    }

    // Rows of the tree whose status is not identical, as "type guid status".
    QStringList differences(TSyncTreeData *Row) const
    {
        QStringList out;
        for (int i = 0; i < Row->ItemCount(); ++i) {
            TSyncTreeData *child = Row->Items(i);
            // The copied fill carries the host's delete mark: the automatic choice leaves it
            // and its rows alone.
            if (child->ItmStatus() == syncItmStat_DeletedLocal)
                continue;
            if (child->ItmStatus() != syncItmStat_Identical
                && child->ItmStatus() != syncItmStat_Unknown)
                out << QStringLiteral("%1 %2 %3")
                           .arg(child->DataInfo() ? child->DataInfo()->TypeID() : 0)
                           .arg(child->GuID().toString())
                           .arg(int(child->ItmStatus()));
            out << differences(child);
        }
        return out;
    }

    PellixTestDatabases data;
    TSyncAppDataType oldType = TSyncAppData::DataType();
    TSynContext *oldSwitch = nullptr;
    TSynContextPX pellixSwitch;
    bool oldJit = true;
    std::unique_ptr<TSyncStorage> local, other;
    TSyncTreeNode rootNode;
    std::unique_ptr<TSyncTreeRoot> root;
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
    const int selected = root->CountSelectOther();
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
    EXPECT_EQ(differences(root.get()), QStringList());
    freeTree();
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
    EXPECT_GE(root->CountFailed(), 1);

    // The walk went on: the rows after the refused one reached the app, the refused one not.
    data.App().Open(data.AppPath());
    const QStringList app = data.AppRows(
        QStringLiteral("SELECT [UniqueID] FROM [Strukture] WHERE [UniqueID] IN (?1, ?2, ?3)"),
        { LinkFillGuID, DesignListGuID, ProjectGuID });
    EXPECT_EQ(app.size(), 2) << app.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(app.contains(LinkFillGuID));
}
