// Synchronisations from the window's data tree on the checklist program's database and an
// app database made by the app storage's code, over a backup folder (the folder's
// AppData.db3 opened as source) and over a fake Android device: the automatic choice for all
// projects, one conflict row's direction turned with its buttons, the run on its page, "OK";
// both databases then hold the same rows and pictures, apart from the conflict row left
// alone. Runs cancelled or losing their device while rows move lose nothing.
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
#include "sync/core/SyncSettingsTable.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncValues.h"
#include "sync/devices/SyncDeviceHandler.h"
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

#include <atomic>
#include <future>

using namespace synchronisation;
using namespace pellixtest;

namespace {

const QString Completed = QStringLiteral("Die Synchronisation wurde abgeschlossen.");

// Where the run page's pictures go: form-run-<Name>.png.
QString shotPath(const QString &Name)
{
    return testsupport::artifactsDir(QStringLiteral("sync")) + QStringLiteral("/form-run-") + Name
        + QStringLiteral(".png");
}

// The row of a GUID anywhere below Row, or none.
TSyncTreeData *rowOf(TSyncTreeData *Row, const QString &GuID)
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

// Holds the run's thread before the app side saves the record of a GUID until the test lets
// it go (or the gate goes), so that the test acts while rows move: some saved, others still
// to come.
class SaveGate
{
public:
    explicit SaveGate(QString GuID)
        : FAt(std::move(GuID))
        , FGo(FRelease.get_future().share())
    {
    }
    ~SaveGate() { Release(); }
    // On the run's thread, before each save.
    void Pass(const QString &GuID)
    {
        if (GuID != FAt)
            return;
        FHeld = true;
        FGo.wait();
    }
    bool Held() const { return FHeld; }
    void Release()
    {
        if (!FReleased.exchange(true))
            FRelease.set_value();
    }

private:
    const QString FAt;
    std::atomic<bool> FHeld { false };
    std::atomic<bool> FReleased { false };
    std::promise<void> FRelease;
    std::shared_future<void> FGo;
};

// Every line of the run's page, indented by depth, for test messages.
void pageLines(const QTreeWidgetItem *Item, int Depth, QStringList &Lines)
{
    Lines << QString(Depth * 2, QLatin1Char(' ')) + Item->text(0).simplified();
    for (int i = 0; i < Item->childCount(); ++i)
        pageLines(Item->child(i), Depth + 1, Lines);
}

std::string pageText(const QTreeWidget *Tree)
{
    QStringList lines;
    for (int i = 0; i < Tree->topLevelItemCount(); ++i)
        pageLines(Tree->topLevelItem(i), 0, lines);
    return lines.join(QLatin1Char('\n')).toStdString();
}

// The text of the run's last line on its page.
QString lastLine(const QTreeWidget *Tree)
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
        QTreeView *view = form->cxTreeList1;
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
        ASSERT_TRUE(form->btnStart->Enabled());
        form->btnStartSyncClick();
        ASSERT_EQ(form->VisibleContent(), vcSync);
        EXPECT_EQ(form->MainPages->currentWidget(), form->syncPage);
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return form->ButtonSync->text() == QStringLiteral("OK"); }, 60000));
        EXPECT_TRUE(form->ButtonSync->isEnabled());
        EXPECT_FALSE(form->IsInProcess());
        EXPECT_FALSE(IsTreeLocked(false));
        EXPECT_GT(form->SyncProgressTree->topLevelItemCount(), 0);
        EXPECT_GT(form->SyncProgressBar->value(), 0);
        EXPECT_LE(form->SyncProgressBar->value(), form->SyncProgressBar->maximum());
        EXPECT_EQ(form->SyncProgressBar->format(), SyncText(sSyncFinished));
        EXPECT_EQ(lastLine(form->SyncProgressTree), SyncText(sSyncFinished)) << pageText(
            form->SyncProgressTree) << "\n" << log->Entries().join(QLatin1Char('\n')).toStdString();
        if (!Shot.isEmpty())
            form->grab().save(shotPath(Shot));
        QTest::mouseClick(form->ButtonSync, Qt::LeftButton);
        EXPECT_EQ(form->VisibleContent(), vcData);
        EXPECT_EQ(form->MainPages->currentWidget(), form->bookPage);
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
                const int value = form->SyncProgressBar->value();
                return value > 0 && value < form->SyncProgressBar->maximum()
                    && form->SyncProgressTree->topLevelItemCount() > 0;
            },
            30000);
    }

    // Waits for the run's end, noting whether "Abbrechen" was enabled after the cancel.
    bool waitForOK(bool &EnabledBeforeEnd) const
    {
        return QTest::qWaitFor(
            [&] {
                if (form->ButtonSync->text() != QStringLiteral("OK")
                    && form->ButtonSync->isEnabled())
                    EnabledBeforeEnd = true;
                return form->ButtonSync->text() == QStringLiteral("OK");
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

} // namespace

TEST_F(FormRunTest, BackupFolderFromTheDataTreeToOK)
{
    addTurnedRow();
    openBackupFolder();
    selectAllAndTurnOne();
    SaveGate gate(rows[0]);
    probe.Observe = [&gate](const QString &GuID) {
        gate.Pass(GuID);
        return QString();
    };
    form->btnStartSyncClick();
    ASSERT_EQ(form->VisibleContent(), vcSync);
    EXPECT_EQ(form->ButtonSync->text(), QStringLiteral("Abbrechen"));
    EXPECT_TRUE(form->IsInProcess());
    EXPECT_TRUE(TSyncForm::ShouldRefuseConnectionThreadSave());
    EXPECT_FALSE(form->close() && !form->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&gate] { return gate.Held(); }, 60000));
    ASSERT_TRUE(waitHalfway());
    form->grab().save(shotPath(QStringLiteral("during-de")));
    gate.Release();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return form->ButtonSync->text() == QStringLiteral("OK"); }, 60000));
    EXPECT_GT(form->SyncProgressBar->value(), 0);
    EXPECT_LE(form->SyncProgressBar->value(), form->SyncProgressBar->maximum());
    EXPECT_GT(form->SyncProgressTree->topLevelItemCount(), 0);
    EXPECT_EQ(form->SyncProgressBar->format(), Completed);
    EXPECT_EQ(lastLine(form->SyncProgressTree), Completed);
    // Phones are refused until the run's thread has ended as well.
    EXPECT_TRUE(QTest::qWaitFor([] { return !TSyncForm::ShouldRefuseConnectionThreadSave(); }));
    form->grab().save(shotPath(QStringLiteral("after-de")));
    QTest::mouseClick(form->ButtonSync, Qt::LeftButton);
    EXPECT_EQ(form->VisibleContent(), vcData);
    EXPECT_EQ(form->MainPages->currentWidget(), form->bookPage);
    checkBothAlike();
}

TEST_F(FormRunTest, NothingSelectedStartsNoRun)
{
    openBackupFolder();
    form->btnStartSyncClick();
    ASSERT_EQ(dialogs->Calls().size(), 1);
    EXPECT_EQ(dialogs->Calls()[0].text,
        QStringLiteral("Es sind keine Daten zum Synchronisieren ausgewählt."));
    EXPECT_EQ(dialogs->Calls()[0].caption, QStringLiteral("Synchronisation abgebrochen"));
    EXPECT_EQ(form->VisibleContent(), vcData);
    EXPECT_FALSE(IsTreeLocked(false));
}

// "Abbrechen" while rows move (the run held before it saves the host's changed row on the
// app until the page shows rows done and rows left) keeps the button off until the run has ended,
// "OK" leads back to the tree, nothing is lost, and the next run completes what the first left.
TEST_F(FormRunTest, CancelledRunLosesNothingAndTheNextCompletes)
{
    openBackupFolder();
    selectAll();
    SaveGate gate(rows[0]);
    probe.Observe = [&gate](const QString &GuID) {
        gate.Pass(GuID);
        return QString();
    };
    // This run shows its page in English.
    SetLanguage(SyncLanguageEnglish);
    form->btnStartSyncClick();
    ASSERT_TRUE(form->ButtonSync->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&gate] { return gate.Held(); }, 60000));
    ASSERT_TRUE(waitHalfway());
    form->grab().save(shotPath(QStringLiteral("during-en")));
    const int savedBefore = probe.Get(probe.Saved).size();
    EXPECT_GE(savedBefore, 1);
    QTest::mouseClick(form->ButtonSync, Qt::LeftButton);
    EXPECT_FALSE(form->ButtonSync->isEnabled());
    gate.Release();
    bool enabledBeforeEnd = false;
    ASSERT_TRUE(waitForOK(enabledBeforeEnd));
    EXPECT_FALSE(enabledBeforeEnd);
    EXPECT_TRUE(form->ButtonSync->isEnabled());
    EXPECT_EQ(lastLine(form->SyncProgressTree), SyncText(sSyncCancelled));
    EXPECT_LT(form->SyncProgressBar->value(), form->SyncProgressBar->maximum())
        << "the run stopped with rows left";
    // The rows after the held one stayed where they were: the host's picture and the app's
    // new fill.
    EXPECT_TRUE(probe.Get(probe.Saved).contains(rows[0]));
    EXPECT_FALSE(probe.Get(probe.Saved).contains(changes.hostPicture));
    EXPECT_EQ(
        data.HostRows(QStringLiteral("SELECT COUNT(*) FROM [Strukture] WHERE [UniqueID] = ?1"),
            { NewFillGuID }),
        QStringList { "0" });
    form->grab().save(shotPath(QStringLiteral("cancelled-en")));
    SetLanguage(SyncLanguageGerman);
    QTest::mouseClick(form->ButtonSync, Qt::LeftButton);
    EXPECT_EQ(form->VisibleContent(), vcData);
    changes.CheckNothingLost(data);
    data.App().Close();

    probe.Observe = nullptr;
    nextRun();
    checkBothAlike();
}

// The device goes while rows move: as the run saves the host's changed row on the app (rows
// saved before it) the device is unplugged and stops answering, as does the upload of its database.
// The run ends, "OK" leads to the first steps, nothing is lost; plugged in again, the next run
// completes.
TEST_F(FormRunTest, DeviceUnpluggedWhileRowsMoveLosesNothingAndTheNextCompletes)
{
    synctest::TFakeDeviceHandler *droid = nullptr;
    openDevice(droid);
    selectAll();
    std::atomic<bool> gone { false };
    probe.Observe = [&](const QString &GuID) {
        if (GuID == rows[0]) {
            droid->Unplug(device, true);
            {
                std::lock_guard guard(probe.Lock);
                probe.FailUpload = true;
            }
            gone = true;
        }
        if (gone)
            throw EFatalException(
                QStringLiteral("Das Gerät antwortet nicht mehr."), QStringLiteral("FormRunTest"));
        return QString();
    };
    form->btnStartSyncClick();
    ASSERT_EQ(form->VisibleContent(), vcSync);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return form->ButtonSync->text() == QStringLiteral("OK"); }, 60000));
    EXPECT_TRUE(gone);
    EXPECT_GE(probe.Get(probe.Saved).size(), 1) << "rows moved before the device went";
    EXPECT_TRUE(lastLine(form->SyncProgressTree).contains(SyncText(sSyncCancelledByError)))
        << lastLine(form->SyncProgressTree).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->Storages().CurrentOtherStorage(); }, 20000));
    EXPECT_TRUE(form->Storages().StorageList(1)->isEmpty());
    EXPECT_EQ(form->VisibleContent(), vcSync) << "the run's page stays until OK";
    QTest::mouseClick(form->ButtonSync, Qt::LeftButton);
    EXPECT_EQ(form->VisibleContent(), vcHelp);
    EXPECT_EQ(form->MainPages->currentWidget(), form->helpPage);
    changes.CheckNothingLost(data);
    data.App().Close();

    probe.Observe = nullptr;
    {
        std::lock_guard guard(probe.Lock);
        probe.FailUpload = false;
    }
    plugDevice(droid);
    selectAll();
    runToOK();
    checkBothAlike(false);
}

namespace {

// An external side whose server registration a test scripts.
class TRegisteringStorage : public synctest::TTestStorage
{
public:
    using TTestStorage::TTestStorage;
    TSyncServerRegistrationState ServerRegistrationState() override { return State; }
    bool ServerRegistration(const QString &Token, const QString &SyncTimeSpan, std::int64_t Rights,
        std::int64_t Flags) override
    {
        Calls << QStringLiteral("%1 %2 %3 %4").arg(Token, SyncTimeSpan).arg(Rights).arg(Flags);
        if (Raise)
            throw ESyncException(QStringLiteral("Gerät antwortet nicht"));
        return Answer;
    }
    TSyncServerRegistrationState State = syncSRSOk;
    bool Answer = true;
    bool Raise = false;
    QStringList Calls;
};

} // namespace

// Registration by the external side's state, and a device row that stays only when the
// device's registration succeeded: a failure and a raise both take it back.
TEST_F(FormRunTest, ServerRegistrationByStateAndItsDeviceRow)
{
    const bool oldClientServer = TAppContext::IsClientServer;
    TAppContext::IsClientServer = true;
    data.Host().ExecSQL(TSyncSettingsTable::CreateTableStatement(db::deSQLite));
    const QString meta = data.Folder() + QStringLiteral("/Empty.db3");
    synctest::WriteMetaFile(meta, {});
    form = std::make_unique<TSyncForm>();
    form->show();
    ASSERT_TRUE(waitIdle());
    auto other = std::make_shared<TRegisteringStorage>(meta, syncSideOther, syncNetwork);
    form->Storages().AddStorage(other, true);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(form->Storages().CurrentOtherStorage(), other.get());
    const QString rowsSql
        = QStringLiteral("SELECT [Value] FROM [Synchronisation] WHERE [Type] = 300");
    struct Case
    {
        TSyncServerRegistrationState state;
        bool answer;
        bool raise;
        TSyncTextKey text;
        int rowsAfter;
    };
    for (const Case &c : { Case { syncSRSAlredyRegistred, true, false, sServerRegAlready, 0 },
             Case { syncSRSRefresh, true, false, sServerRegRefreshFirst, 0 },
             Case { syncSRSError, true, false, sServerRegFailed, 0 },
             Case { syncSRSNotSupported, true, false, sServerRegNotSupported, 0 },
             Case { syncSRSOk, false, false, sServerRegFailed, 0 },
             Case { syncSRSOk, true, true, sServerRegFailed, 0 },
             Case { syncSRSOk, true, false, sServerRegDone, 1 } }) {
        SCOPED_TRACE(
            QStringLiteral("%1 %2 %3").arg(int(c.state)).arg(c.answer).arg(c.raise).toStdString());
        other->State = c.state;
        other->Answer = c.answer;
        other->Raise = c.raise;
        dialogs->ClearCalls();
        form->btnServerRegClick();
        ASSERT_EQ(dialogs->Calls().size(), 1);
        EXPECT_EQ(dialogs->Calls()[0].text, SyncText(c.text));
        EXPECT_EQ(
            dialogs->Calls()[0].caption, QStringLiteral("Synchronisations-Server einrichten"));
        EXPECT_EQ(data.HostRows(rowsSql).size(), c.rowsAfter);
    }
    // Three tries reached the device, each with a key of its own.
    ASSERT_EQ(other->Calls.size(), 3);
    const QRegularExpression call(
        QStringLiteral("^c#[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12} m2 7 1$"));
    for (const QString &line : other->Calls)
        EXPECT_TRUE(call.match(line).hasMatch()) << line.toStdString();
    EXPECT_NE(other->Calls[1], other->Calls[2]);
    TSyncValues values;
    values.Decode(data.HostRows(rowsSql).value(0));
    QString value;
    ASSERT_TRUE(values.TryGetValue(QStringLiteral("cap"), value));
    EXPECT_EQ(value, QStringLiteral("Gerät 1"));
    ASSERT_TRUE(values.TryGetValue(QStringLiteral("rht"), value));
    EXPECT_EQ(value, QStringLiteral("7"));
    ASSERT_TRUE(values.TryGetValue(QStringLiteral("key"), value));
    EXPECT_EQ(QStringLiteral("%1 m2 7 1").arg(value), other->Calls[2]);
    TAppContext::IsClientServer = oldClientServer;
}

// The same route over a fake Android device whose app database lies in a folder: the
// device's storage comes from the product's app storage with the device's storage type.
TEST_F(FormRunTest, FakeDeviceFromTheDataTreeToOK)
{
    addTurnedRow();
    synctest::TFakeDeviceHandler *droid = nullptr;
    openDevice(droid);
    selectAllAndTurnOne();
    // This run shows its page in English.
    SetLanguage(SyncLanguageEnglish);
    runToOK(QStringLiteral("after-en"));
    SetLanguage(SyncLanguageGerman);
    checkBothAlike();
}

// The device is unplugged right after the start, while the run holds the tree: the run ends
// with what it holds, the side is cleared once the lock is free, "OK" leads to the first
// steps, nothing is lost.
TEST_F(FormRunTest, DeviceUnpluggedDuringTheRunEndsOnTheFirstSteps)
{
    synctest::TFakeDeviceHandler *droid = nullptr;
    openDevice(droid);
    form->btnSelAllClick();
    ASSERT_TRUE(waitIdle());
    form->btnStartSyncClick();
    ASSERT_EQ(form->VisibleContent(), vcSync);
    droid->Unplug(device);
    EXPECT_TRUE(form->Storages().StorageList(1)->isEmpty());
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return form->ButtonSync->text() == QStringLiteral("OK"); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->Storages().CurrentOtherStorage(); }, 20000));
    EXPECT_EQ(form->VisibleContent(), vcSync) << "the run's page stays until OK";
    QTest::mouseClick(form->ButtonSync, Qt::LeftButton);
    EXPECT_EQ(form->VisibleContent(), vcHelp);
    EXPECT_EQ(form->MainPages->currentWidget(), form->helpPage);
    changes.CheckNothingLost(data);
    data.App().Close();
}
