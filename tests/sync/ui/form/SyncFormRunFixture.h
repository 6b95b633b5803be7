#pragma once

// The window over the checklist program's database and an app database with changes on both
// sides, with the steps of a run from the data tree to "OK" and the checks afterwards.
#include "BothWaysChanges.h"
#include "PellixComparison.h"
#include "PellixTestDatabases.h"
#include "SyncCompareSupport.h"
#include "SyncFakeDevices.h"
#include "SyncRunProbes.h"

#include "platform/dialogs/DialogService.h"
#include "platform/widgets/Ribbon.h"
#include "platform/widgets/RibbonItem.h"
#include "sync/core/AppContext.h"
#include "sync/core/AsyncTask.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncValues.h"
#include "sync/devices/SyncDeviceHandler.h"
#include "sync/network/SyncSettingsTable.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncCompareTree.h"
#include "sync/ui/SyncForm.h"
#include "sync/ui/SyncTreeClick.h"
#include "sync/ui/SyncTreeDelegate.h"
#include "sync/ui/SyncTreeLock.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace formrun {

using namespace synchronisation;
using namespace pellixtest;

inline const QString Completed = QStringLiteral("Die Synchronisation wurde abgeschlossen.");

// Where the run page's pictures go: form-run-<Name>.png.
inline QString shotPath(const QString &Name)
{
    return testsupport::artifactsDir(QStringLiteral("sync")) + QStringLiteral("/form-run-") + Name
        + QStringLiteral(".png");
}

// The row of a GUID anywhere below Row, or none.
inline TSyncTreeData *rowOf(TSyncTreeData *Row, const QString &GuID)
{
    for (int i = 0; i < Row->ItemCount(); ++i) {
        TSyncTreeData *child = Row->Items(i);
        if (child->GuID() == QUuid::fromString(GuID))
            return child;
        if (TSyncTreeData *found = rowOf(child, GuID))
            return found;
    }
    return nullptr;
}

// Every line of the run's page, indented by depth, for test messages.
inline void pageLines(const QTreeWidgetItem *Item, int Depth, QStringList &Lines)
{
    Lines << QString(Depth * 2, QLatin1Char(' ')) + Item->text(0).simplified();
    for (int i = 0; i < Item->childCount(); ++i)
        pageLines(Item->child(i), Depth + 1, Lines);
}

inline std::string pageText(const QTreeWidget *Tree)
{
    QStringList lines;
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        pageLines(Tree->topLevelItem(i), 0, lines);
    return lines.join(QLatin1Char('\n')).toStdString();
}

// The text of the run's last line on its page.
inline QString lastLine(const QTreeWidget *Tree)
{
    const int n = Tree->topLevelItemCount();
    return n ? Tree->topLevelItem(n - 1)->text(0) : QString();
}

class FormRunTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOldData = TAppContext::DataPath;
        FOldType = TAppContext::AppDataType;
        FOldRoot = TAppContext::SelectRootTypeID;
        TAppContext::DataPath = data.Folder();
        TAppContext::AppDataType = syncPellixData;
        dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
        platform::dialogs::SetDialogService(dialogs);
        comparison.CreateAlike();
        TAppContext::SelectRootTypeID = TAppContext::SynContext->GetSelectRootType();
        // Changes on both sides, pictures among them, and a row changed on both.
        changes.Make(data);
        rows = changes.rows;
        data.App().Close();
    }

    void TearDown() override
    {
        form.reset();
        WaitForAsyncTasks();
        QCoreApplication::processEvents();
        SetSyncDeviceHandlerFactory(nullptr);
        SetSyncBundleStorageFactory(nullptr);
        SetLanguage(SyncLanguageGerman);
        SetSyncLogSink(nullptr);
        platform::dialogs::SetDialogService(nullptr);
        TAppContext::DataPath = FOldData;
        TAppContext::AppDataType = FOldType;
        TAppContext::SelectRootTypeID = FOldRoot;
    }

    // A second row changed on both sides, whose direction the routes choose with its buttons.
    void addTurnedRow()
    {
        turned = true;
        data.App().Open(data.AppPath());
        data.Host().ExecSQL(QStringLiteral("UPDATE [Checklists] SET [Note] = 'Host 2', %1, %2 "
                                           "WHERE [UniqueID] = ?1")
                                .arg(LaterStamp(QStringLiteral("ChangedData")),
                                    LaterStamp(QStringLiteral("ChangedDataServer"))),
            { rows[5] });
        data.App().Execute(QStringLiteral("UPDATE [Checklists] SET [Note] = 'Gerät 2', %1 WHERE "
                                          "[UniqueID] = ?1")
                               .arg(LaterStamp(QStringLiteral("ChangedData"), 2)),
            { rows[5] });
        data.App().Close();
    }

    // Android devices through the fake handler; a device's storage is the product's app
    // storage of the device type over its app database's folder.
    static void useFakeDroid(synctest::TFakeDeviceHandler *&Droid)
    {
        SetSyncDeviceHandlerFactory(
            [&Droid](TSyncDeviceKind Kind) -> std::unique_ptr<ISyncDeviceHandler> {
                auto handler = std::make_unique<synctest::TFakeDeviceHandler>(Kind);
                if (Kind == TSyncDeviceKind::Droid)
                    Droid = handler.get();
                return handler;
            });
        SetSyncBundleStorageFactory(
            [](TSyncDeviceKind, const std::shared_ptr<ISyncAppBundle> &Bundle) {
                const QString path = static_cast<synctest::TFakeBundle *>(Bundle.get())->FPath;
                return TAppContext::SynContext->CreateStorage(syncUSBDroid,
                    std::make_unique<TSyncHddIOHandler>(path, QStringLiteral("Tablet")));
            });
    }

    // The window on the backup folder's app database.
    void openBackupFolder()
    {
        form = std::make_unique<TSyncForm>();
        form->resize(1000, 700);
        form->show();
        // The run's errors for test messages (the window's handler made itself the sink).
        SetSyncLogSink(log);
        ASSERT_TRUE(waitIdle());
        form->Storages().OpenStorageFile(data.AppPath(), true);
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(form->VisibleContent(), vcData);
    }

    // The window on a fake Android device plugged in with the app database.
    void openDevice(synctest::TFakeDeviceHandler *&Droid)
    {
        useFakeDroid(Droid);
        form = std::make_unique<TSyncForm>();
        form->resize(1000, 700);
        form->show();
        SetSyncLogSink(log);
        ASSERT_TRUE(waitIdle());
        ASSERT_NE(Droid, nullptr);
        plugDevice(Droid);
    }

    void plugDevice(synctest::TFakeDeviceHandler *Droid)
    {
        device = std::make_shared<synctest::TFakeDevice>(data.AppPath());
        Droid->Plug(device, true);
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return form->Storages().StorageList(1)->size() == 1; }, 20000));
        TSyncStorage *storage = form->Storages().StorageList(1)->first().get();
        EXPECT_EQ(storage->StorageType(), syncUSBDroid);
        form->Storages().ApplyOtherStorage(storage);
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(form->Storages().CurrentOtherStorage(), storage);
        ASSERT_EQ(form->VisibleContent(), vcData);
    }

    bool idle() const { return !form->Storages().IsLoadingStorage() && !IsTreeLocked(false); }
    bool waitIdle() const
    {
        return QTest::qWaitFor([this] { return idle(); }, 30000);
    }

    TSyncTreeData *row(const QString &GuID) const
    {
        return rowOf(form->Storages().CurrentTreeRoot(), GuID);
    }

    // Clicks the left or the right of the row's two selection buttons in the window's tree,
    // where the tree draws them, and waits for the selection to be complete.
    void clickSelectButton(TSyncTreeData *Row, bool Right)
    {
        ASSERT_TRUE(Row && Row->Node());
        TSyncCompareTree *tree = form->CompareTree();
        QTreeView *view = form->cxTreeList1();
        QList<TSyncTreeNode *> chain;
        for (TSyncTreeNode *node = Row->Node()->Parent(); node && node != tree->RootNode();
             node = node->Parent())
            chain.prepend(node);
        for (TSyncTreeNode *node : chain) {
            view->expand(tree->IndexOf(node));
            ASSERT_TRUE(waitIdle());
        }
        const QModelIndex index = tree->IndexOf(Row->Node(), TSyncCompareTree::colSel);
        view->scrollTo(index);
        QApplication::processEvents();
        const QRect cell = view->visualRect(index);
        ASSERT_TRUE(view->viewport()->rect().contains(cell)) << "the button cell is shown";
        tree->Delegate()->CalcDrawMetrics(cell);
        const TSyncDrawMetrics &m = tree->Delegate()->Metrics();
        const int area = cell.width() - m.H - m.m2;
        const QPoint at(cell.left() + (Right ? 3 * area / 4 : area / 4), cell.center().y());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(waitIdle());
    }

    // "Automatisch auswählen" for all projects, and the list design only the host has
    // (outside the projects) chosen with its button while it is new.
    void selectAll()
    {
        form->btnSelAllClick();
        ASSERT_TRUE(waitIdle());
        TSyncTreeData *list = row(NewListGuID);
        ASSERT_TRUE(list);
        if (list->ItmStatus() != syncItmStat_OnlyLocal)
            return;
        EXPECT_EQ(int(list->SelectButtons()), int(sbOne));
        EXPECT_FALSE(list->IsOrHasToOtherSelected());
        clickSelectButton(list, false);
        EXPECT_TRUE(list->IsOrHasToOtherSelected());
    }

    // The automatic choice as above: each side's change goes to the other, rows
    // changed on both sides stay unselected; the second of them is then sent to the other
    // side with its right button and turned back to the host with its left one.
    void selectAllAndTurnOne()
    {
        selectAll();
        ASSERT_TRUE(row(rows[0]) && row(rows[1]) && row(rows[2]) && row(rows[5]));
        EXPECT_TRUE(row(rows[0])->IsOrHasToOtherSelected());
        EXPECT_TRUE(row(rows[1])->IsOrHasToLocalSelected());
        // A row changed on one side alone has one button: its direction is its status'.
        // Checklist rows show buttons only in conflict: a row changed on one side has none,
        // and its direction is its change's, whatever direction a selection asks for.
        EXPECT_TRUE(row(rows[0])->IsButtonHidden());
        SelectForSync(row(rows[0]), syncToLocal);
        ASSERT_TRUE(waitIdle());
        EXPECT_TRUE(row(rows[0])->IsOrHasToOtherSelected());
        EXPECT_FALSE(row(rows[0])->IsOrHasToLocalSelected());
        for (const QString &guid : { rows[2], rows[5] }) {
            TSyncTreeData *conflict = row(guid);
            EXPECT_EQ(conflict->ItmStatus(), syncItmStat_Conflict);
            EXPECT_FALSE(conflict->IsButtonHidden());
            EXPECT_EQ(int(conflict->SelectButtons()), int(sbTwo));
            EXPECT_FALSE(conflict->IsOrHasToLocalSelected() || conflict->IsOrHasToOtherSelected());
        }
        TSyncTreeData *turned = row(rows[5]);
        clickSelectButton(turned, true);
        EXPECT_TRUE(turned->IsOrHasToOtherSelected());
        EXPECT_FALSE(turned->IsOrHasToLocalSelected());
        clickSelectButton(turned, false);
        EXPECT_TRUE(turned->IsOrHasToLocalSelected());
        EXPECT_FALSE(turned->IsOrHasToOtherSelected());
        EXPECT_FALSE(
            row(rows[2])->IsOrHasToLocalSelected() || row(rows[2])->IsOrHasToOtherSelected());
    }

    // "Synchronisation starten" to "OK": the run page fills its tree and bar, then leads
    // back to the data tree. Shot: the name of the run page's picture at its end.
    void runToOK(const QString &Shot = QString())
    {
        ASSERT_TRUE(form->btnStart()->Enabled());
        form->btnStartSyncClick();
        ASSERT_EQ(form->VisibleContent(), vcSync);
        EXPECT_EQ(form->MainPages()->currentWidget(), form->syncPage());
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return form->ButtonSync()->text() == QStringLiteral("OK"); }, 60000));
        EXPECT_TRUE(form->ButtonSync()->isEnabled());
        EXPECT_FALSE(form->IsInProcess());
        EXPECT_FALSE(IsTreeLocked(false));
        EXPECT_GT(form->SyncProgressTree()->topLevelItemCount(), 0);
        EXPECT_GT(form->SyncProgressBar()->value(), 0);
        EXPECT_LE(form->SyncProgressBar()->value(), form->SyncProgressBar()->maximum());
        EXPECT_EQ(form->SyncProgressBar()->format(), SyncText(sSyncFinished));
        EXPECT_EQ(lastLine(form->SyncProgressTree()), SyncText(sSyncFinished))
            << pageText(form->SyncProgressTree()) << "\n"
            << log->Entries().join(QLatin1Char('\n')).toStdString();
        if (!Shot.isEmpty())
            form->grab().save(shotPath(Shot));
        QTest::mouseClick(form->ButtonSync(), Qt::LeftButton);
        EXPECT_EQ(form->VisibleContent(), vcData);
        EXPECT_EQ(form->MainPages()->currentWidget(), form->bookPage());
    }

    // After the routes: both sides alike column by column and picture by picture, the turned
    // row with the app's content on both, the conflict row untouched and the only difference
    // a second comparison shows.
    void checkBothAlike(bool ExchangeStamps = true)
    {
        form.reset();
        WaitForAsyncTasks();
        changes.CheckTables(data, ExchangeStamps);
        if (turned) {
            EXPECT_EQ(note(true, rows[5]), QStringLiteral("Gerät 2"));
            EXPECT_EQ(note(false, rows[5]), QStringLiteral("Gerät 2"));
        }
        data.App().Close();
        changes.CheckComparison(comparison);
    }

    // Runs what the automatic choice finds on the tree as the last run left it.
    void nextRun()
    {
        selectAll();
        const TSyncTreeRoot *root = form->Storages().CurrentTreeRoot();
        ASSERT_TRUE(root->IsOrHasToLocalSelected() || root->IsOrHasToOtherSelected());
        runToOK();
    }

    // Waits until the run page shows rows done and rows left.
    bool waitHalfway() const
    {
        return QTest::qWaitFor(
            [this] {
                const int value = form->SyncProgressBar()->value();
                return value > 0 && value < form->SyncProgressBar()->maximum()
                    && form->SyncProgressTree()->topLevelItemCount() > 0;
            },
            30000);
    }

    // Waits for the run's end, noting whether "Abbrechen" was enabled after the cancel.
    bool waitForOK(bool &EnabledBeforeEnd) const
    {
        return QTest::qWaitFor(
            [&] {
                if (form->ButtonSync()->text() != QStringLiteral("OK")
                    && form->ButtonSync()->isEnabled())
                    EnabledBeforeEnd = true;
                return form->ButtonSync()->text() == QStringLiteral("OK");
            },
            60000);
    }

    QString note(bool Host, const QString &GuID)
    {
        const QString sql = QStringLiteral("SELECT [Note] FROM [Checklists] WHERE [UniqueID] = ?1");
        return (Host ? data.HostRows(sql, { GuID }) : data.AppRows(sql, { GuID })).value(0);
    }

    PellixTestDatabases data;
    RunProbe probe;
    ProbeSwitch probeSwitch { probe };
    PellixComparison comparison { data, &probeSwitch };
    BothWaysChanges changes;
    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;
    std::shared_ptr<RunLog> log = std::make_shared<RunLog>();
    std::unique_ptr<TSyncForm> form;
    std::shared_ptr<synctest::TFakeDevice> device;
    QStringList rows;
    bool turned = false;

private:
    QString FOldData;
    TSyncAppDataType FOldType {};
    std::int32_t FOldRoot = 0;
};

} // namespace formrun
