// The run control's edge cases, one table: starting with nothing selected, declining the
// deletion question, cancelling a run, a device unplugged during a run, the delete menu on a
// top-level row and over a read-only source, removing the chosen Dropbox account, a server
// registration the device refuses. The runs go over meta storages whose row transfers a gate can
// hold on the run's thread. (Comparing records while a storage loads belongs to the record
// comparison's tests.)

#include "SyncFakeDropbox.h"
#include "SyncFormSupport.h"

#include "db/DatabaseHandler.h"
#include "platform/widgets/RibbonItem.h"
#include "sync/core/AsyncTask.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/network/SyncSettingsTable.h"
#include "sync/storages/SyncDataContextPX.h"
#include "sync/ui/SyncTreeLock.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStackedWidget>

#include <functional>

using namespace synchronisation;
using namespace synctest;
using platform::dialogs::TDialogCall;
using platform::dialogs::TDialogResult;

namespace {

// A device that can be registered for the server but answers failure or raises.
class TRefusingStorage : public TFormStorage
{
public:
    using TFormStorage::TFormStorage;
    // Registration is reported as possible, so that the window's command goes on to call
    // ServerRegistration.
    TSyncServerRegistrationState ServerRegistrationState() override { return syncSRSOk; }
    bool ServerRegistration(const QString &, const QString &, std::int64_t, std::int64_t) override
    {
        // Counted before the throw, so that a call that raises is counted like one that answers
        // false.
        ++Calls;
        if (Raise)
            throw ESyncException(QStringLiteral("Gerät antwortet nicht"));
        return false;
    }
    // Chooses how the device refuses: false makes the call answer failure, true makes it raise
    // ESyncException.
    bool Raise = false;
    int Calls = 0;
};

// Every row of the host's [Synchronisation] table, with its ID.
QStringList settingsRows(const QString &Path)
{
    // Stays empty when the database can't be opened, so a caller that compares two results must
    // first check that one of them holds the rows it expects.
    QStringList rows;
    {
        // The inner block ends the life of the query and the connection object before
        // removeDatabase. Qt warns about a connection still in use and leaves its queries unusable
        // when the name is removed while either one exists.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
        db.setDatabaseName(Path);
        if (db.open()) {
            QSqlQuery query(
                QStringLiteral("SELECT [ID], [Type], [USER], [Value] FROM [Synchronisation] "
                               "ORDER BY [ID]"),
                db);
            while (query.next())
                rows << QStringLiteral("%1|%2|%3|%4")
                            .arg(query.value(0).toString(), query.value(1).toString(),
                                query.value(2).toString(), query.value(3).toString());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rows"));
    return rows;
}

// Declared ahead because the two types need each other: EdgeCase takes the fixture by reference,
// and the fixture has EdgeCase as its parameter type.
class FormRunEdgeTest;

// One row of the table: a test name and the steps to run on a fixture that is already set up.
struct EdgeCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters GoogleTest accepts there, hence the run-together words.
    const char *name;
    std::function<void(FormRunEdgeTest &)> body;
};

// GoogleTest finds this overload by the argument's type and prints the case by its name; without
// it, a failure would show the raw bytes of the struct.
void PrintTo(const EdgeCase &Case, std::ostream *Out)
{
    *Out << Case.name;
}

// Each case gets a new fixture, with its own window and its own gate. The test's thread starts a
// run, waits until the run's thread is held in a row transfer, acts on the window, then opens the
// gate and serves events until the run has ended.
class FormRunEdgeTest : public FormTest, public ::testing::WithParamInterface<EdgeCase>
{
public:
    // The cases of the table drive the fixture's window.
    using FormTest::Choose;
    using FormTest::Dialogs;
    using FormTest::Droid;
    using FormTest::FDir;
    using FormTest::Form;
    using FormTest::MetaFile;
    using FormTest::Rows;

    void SetUp() override
    {
        FormTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the window is used.
        if (HasFatalFailure())
            return;
        // Devices' storages hold their saves at the gate as well.
        SetSyncBundleStorageFactory(
            [this](TSyncDeviceKind, const std::shared_ptr<ISyncAppBundle> &Bundle) {
                // The cast relies on each bundle that reaches this factory being a TFakeBundle; a
                // device with another kind of bundle would need a factory of its own.
                auto storage = std::make_unique<TGatedStorage>(
                    static_cast<TFakeBundle *>(Bundle.get())->FPath, syncSideOther, syncUSBDroid,
                    QStringLiteral("Gerät"));
                // The hook refers to the fixture's gate, so a storage made here must not transfer
                // rows once the fixture is gone.
                storage->Hook = [this] { gate.Wait(); };
                return storage;
            });
        // Comes after the factory is set, so that it is already in place while the window loads.
        ShowAndLoad();
    }
    void TearDown() override
    {
        // A case that ends early at a failed ASSERT can leave the run's thread waiting at the
        // gate. Opening it first lets that thread go on before the base class takes the window
        // down.
        gate.Open();
        FormTest::TearDown();
    }

    // A network device with the first list only: the other two are to go there.
    std::shared_ptr<TGatedStorage> tablet(
        bool ReadOnly = false, TSyncStorageType Type = syncNetwork)
    {
        auto storage = std::make_shared<TGatedStorage>(
            MetaFile(QStringLiteral("Tablet.db3"), Rows(1, QStringLiteral("Liste"))), syncSideOther,
            Type, QStringLiteral("Tablet"));
        // Set before the storage is added, so the window never sees it as writable first.
        storage->ReadOnly = ReadOnly;
        Form->Storages().AddStorage(storage, false);
        Choose(storage.get());
        return storage;
    }
    // Searches the tree depth first and gives the first row whose display text equals Name. The
    // root itself is not compared. The result is null when there is no tree or no such row, and it
    // should be fetched again after a load rather than kept.
    TSyncTreeData *row(const QString &Name) const
    {
        // A std::function captured by reference, because a lambda has no name of its own by which
        // it could call itself.
        std::function<TSyncTreeData *(TSyncTreeData *)> find
            = [&](TSyncTreeData *Row) -> TSyncTreeData * {
            // The test for Row covers a missing tree root; the search then ends at once with null.
            for (int i = 0; Row && i < Row->ItemCount(); ++i) {
                if (Row->Items(i)->DisplayText() == Name)
                    return Row->Items(i);
                if (TSyncTreeData *found = find(Row->Items(i)))
                    return found;
            }
            return nullptr;
        };
        return find(Form->Storages().CurrentTreeRoot());
    }
    void selectAll()
    {
        TAppContext::SelectRootTypeID = 500;
        Form->btnSelAllClick();
        // This ASSERT leaves only selectAll; the calling case carries on with the failure
        // recorded.
        ASSERT_TRUE(idle());
    }
    bool idle() const
    {
        // Both conditions must hold in the same check: the tree is unlocked and no storage is
        // loading.
        return ServeUntil([this] {
            return !synchronisation::IsTreeLocked(false) && !Form->Storages().IsLoadingStorage();
        });
    }
    platform::widgets::RibbonItem *named(const char *Name) const
    {
        return Form->findChild<platform::widgets::RibbonItem *>(QString::fromLatin1(Name));
    }
    bool runEnded() const
    {
        // The text alone isn't enough, nor is the enabled state: a running synchronisation shows
        // an enabled "Abbrechen", and a cancelled one the same text disabled, until the end brings
        // an enabled "OK".
        return ServeUntil([this] {
            return Form->ButtonSync()->text() == QStringLiteral("OK")
                && Form->ButtonSync()->isEnabled();
        });
    }

    TGate gate;
};

// The bodies return void because the ASSERT macros leave the function with a plain return. A
// failed ASSERT therefore ends its case, and TearDown still follows.
const EdgeCase Cases[] = {
    { "NothingSelectedSaysSoAndLeavesTheTreeUsable",
        [](FormRunEdgeTest &t) {
            auto other = t.tablet();
            t.Dialogs->ClearCalls();
            t.Form->btnStartSyncClick();
            const QList<TDialogCall> calls = t.Dialogs->Calls();
            // Must be an ASSERT, since the next lines read calls[0].
            ASSERT_EQ(calls.size(), 1);
            EXPECT_EQ(calls[0].text,
                QStringLiteral("Es sind keine Daten zum Synchronisieren ausgewählt."));
            EXPECT_EQ(calls[0].caption, QStringLiteral("Synchronisation abgebrochen"));
            EXPECT_EQ(t.Form->VisibleContent(), vcData);
            EXPECT_FALSE(synchronisation::IsTreeLocked(false));
            // Still usable: the selection commands work.
            t.selectAll();
            EXPECT_TRUE(t.Form->Storages().CurrentTreeRoot()->IsOrHasToOtherSelected());
        } },
    { "DeletionQuestionAnsweredNoStartsNothingAndKeepsTheSelection",
        [](FormRunEdgeTest &t) {
            auto other = t.tablet();
            t.selectAll();
            SetSelectedTreeData(t.row(QStringLiteral("Liste1"))->Node());
            t.Form->btnDelClick(0);
            ASSERT_TRUE(t.idle());
            // Remembered before the question, to be compared with the state after the answer "No".
            // The check for true at the end of the case keeps two equal false values from passing.
            const bool toOther2 = t.row(QStringLiteral("Liste2"))->IsOrHasToOtherSelected();
            ASSERT_TRUE(t.row(QStringLiteral("Liste1"))->IsOrHasDeleteOtherSelects());
            t.Dialogs->ClearCalls();
            // Queued before the click, because the question is asked and answered within it.
            t.Dialogs->AddAnswer(TDialogResult::No);
            t.Form->btnStartSyncClick();
            ASSERT_EQ(t.Dialogs->Calls().size(), 1);
            EXPECT_EQ(t.Dialogs->Calls()[0].caption, QStringLiteral("Externe Daten löschen..."));
            EXPECT_EQ(t.Form->VisibleContent(), vcData);
            EXPECT_EQ(other->Transfers, 0);
            EXPECT_TRUE(t.row(QStringLiteral("Liste1"))->IsOrHasDeleteOtherSelects());
            EXPECT_EQ(t.row(QStringLiteral("Liste2"))->IsOrHasToOtherSelected(), toOther2);
            EXPECT_TRUE(toOther2);
        } },
    { "CancelDisablesTheButtonUntilTheRunsEndThenOK",
        [](FormRunEdgeTest &t) {
            auto other = t.tablet();
            other->Hook = [&t] { t.gate.Wait(); };
            t.selectAll();
            t.Form->btnStartSyncClick();
            ASSERT_EQ(t.Form->VisibleContent(), vcSync);
            // From here the run's thread stands inside a row transfer, so the click below meets a
            // run that is certainly under way.
            ASSERT_TRUE(t.gate.WaitUntilEntered());
            EXPECT_EQ(t.Form->ButtonSync()->text(), QStringLiteral("Abbrechen"));
            EXPECT_TRUE(t.Form->ButtonSync()->isEnabled());
            t.Form->ButtonSync()->click();
            EXPECT_FALSE(t.Form->ButtonSync()->isEnabled());
            EXPECT_EQ(t.Form->ButtonSync()->text(), QStringLiteral("Abbrechen"));
            // Delivers events queued by the run while the gate is still shut; none of them may
            // enable the button again.
            QCoreApplication::processEvents();
            EXPECT_FALSE(t.Form->ButtonSync()->isEnabled());
            t.gate.Open();
            ASSERT_TRUE(t.runEnded());
            t.Form->ButtonSync()->click();
            EXPECT_EQ(t.Form->VisibleContent(), vcData);
            EXPECT_FALSE(synchronisation::IsTreeLocked(false));
        } },
    // The bar must not report a cancelled run as completed; it stays where the run stopped.
    { "CancelledRunSaysSoOnTheBarWhereItStopped",
        [](FormRunEdgeTest &t) {
            auto other = t.tablet();
            other->Hook = [&t] { t.gate.Wait(); };
            t.selectAll();
            t.Form->btnStartSyncClick();
            ASSERT_TRUE(t.gate.WaitUntilEntered());
            t.Form->ButtonSync()->click();
            t.gate.Open();
            ASSERT_TRUE(t.runEnded());
            const QProgressBar *bar = t.Form->SyncProgressBar();
            EXPECT_EQ(bar->format(), SyncText(sSyncCancelled));
            EXPECT_FALSE(bar->format().contains(QStringLiteral("abgeschlossen")));
            EXPECT_LT(bar->value(), bar->maximum()) << "rows were left";
            // The bar must agree with the progress record the window keeps, not merely be below
            // its maximum.
            EXPECT_EQ(bar->value(), t.Form->ProgressBar().Position);
            t.Form->grab().save(testsupport::artifactsDir(QStringLiteral("sync"))
                + QStringLiteral("/form-run-cancelled.png"));
            t.Form->ButtonSync()->click();
            // The next run that completes says so again, with the bar full.
            other->Hook = nullptr;
            t.selectAll();
            t.Form->btnStartSyncClick();
            ASSERT_TRUE(t.runEnded());
            EXPECT_EQ(bar->format(), SyncText(sSyncFinished));
            // Without this, a bar with both value and maximum at 0 would pass the next check as
            // full.
            EXPECT_GT(bar->maximum(), 0);
            EXPECT_EQ(bar->value(), bar->maximum());
        } },
    { "DeviceUnpluggedDuringTheRunReturnsToTheFirstStepsAtOK",
        [](FormRunEdgeTest &t) {
            auto phone = std::make_shared<TFakeDevice>(t.MetaFile(
                QStringLiteral("Phone/AppData.db3"), t.Rows(1, QStringLiteral("Liste"))));
            // No hook is set in this case: the phone's storage comes from the factory in SetUp,
            // which already ties it to the gate.
            t.Droid->Plug(phone);
            ASSERT_TRUE(phone->Tag());
            t.Choose(phone->Tag().get());
            ASSERT_EQ(t.Form->VisibleContent(), vcData);
            t.selectAll();
            t.Form->btnStartSyncClick();
            ASSERT_TRUE(t.gate.WaitUntilEntered());
            // Unplugged while a transfer is held, so the storage is in use by the run at the
            // moment its device goes.
            t.Droid->Unplug(phone);
            t.gate.Open();
            ASSERT_TRUE(t.runEnded());
            t.Form->ButtonSync()->click();
            ASSERT_TRUE(ServeUntil([&t] { return !t.Form->Storages().CurrentOtherStorage(); }));
            EXPECT_EQ(t.Form->VisibleContent(), vcHelp);
            EXPECT_TRUE(t.Form->ShowFirstStep());
            EXPECT_EQ(t.Form->MainPages()->currentWidget(), t.Form->helpPage());
        } },
    // The menu cannot open there: its button is off.
    { "TopLevelRowOffersNoDeletion",
        [](FormRunEdgeTest &t) {
            auto other = t.tablet();
            SetSelectedTreeData(t.row(QStringLiteral("Ordner"))->Node());
            // Called by hand after each change of the selected row, so that the button states
            // checked next belong to that row.
            t.Form->ToggleButtons();
            EXPECT_FALSE(t.Form->btnDelete()->Enabled());
            // A row below offers itself.
            SetSelectedTreeData(t.row(QStringLiteral("Liste1"))->Node());
            t.Form->ToggleButtons();
            EXPECT_TRUE(t.Form->btnDelete()->Enabled());
            t.Form->btnDeletePopup();
            EXPECT_TRUE(t.named("btnDelItm")->Visible());
        } },
    { "ReadOnlySynchronisationFileKeepsDeleteDisabled",
        [](FormRunEdgeTest &t) {
            auto other = t.tablet(true, syncFile);
            ASSERT_TRUE(t.Form->Storages().IsOtherStorageReadOnly());
            SetSelectedTreeData(t.row(QStringLiteral("Ordner"))->Node());
            t.Form->ToggleButtons();
            EXPECT_FALSE(t.Form->btnDelete()->Enabled());
            for (const char *name : { "Liste1", "Liste2" }) {
                SetSelectedTreeData(t.row(QString::fromLatin1(name))->Node());
                t.Form->ToggleButtons();
                EXPECT_FALSE(t.Form->btnDelete()->Enabled()) << name;
                // The info button being on shows that the row is selected and usable, so the
                // disabled delete button comes from the read-only source.
                EXPECT_TRUE(t.Form->btnInfoToggle()->Enabled()) << name;
            }
        } },
    // The account's storage goes (and with it the external side) while its row still exists;
    // the row goes after it.
    { "RemovingTheChosenDropboxAccountClearsTheSideThenDeletesTheAccount",
        [](FormRunEdgeTest &t) {
            AccountTable accounts(t.FDir.filePath(QStringLiteral("Accounts.db3")));
            // -1 stands for "not freed yet". Freed before the account's row is deleted gives 1,
            // freed after it gives 0, so the value records the order of the two steps.
            int rowsWhenFreed = -1;
            TFakeDropboxStorage *cloud = nullptr;
            {
                // The block drops this shared pointer at its end. Kept longer, it would hold the
                // storage alive past the removal and OnFreed would not run during the click.
                auto storage = std::make_shared<TFakeDropboxStorage>(
                    t.MetaFile(QStringLiteral("konto.db3"), t.Rows(1, QStringLiteral("Liste"))),
                    QStringLiteral("konto"), accounts.table->Accounts().front());
                storage->OnFreed = [&] { rowsWhenFreed = accounts.rows(); };
                cloud = storage.get();
                t.Form->Storages().AddStorage(storage, false);
            }
            t.Choose(cloud);
            ASSERT_TRUE(t.idle());
            ASSERT_EQ(t.Form->Storages().CurrentOtherStorage(), cloud);
            ASSERT_TRUE(t.row(QStringLiteral("Liste1")));
            ASSERT_TRUE(WaitForAsyncTasks());
            t.Form->btnDBRemoveClick();
            EXPECT_EQ(rowsWhenFreed, 1);
            EXPECT_EQ(accounts.rows(), 0);
            EXPECT_TRUE(accounts.table->Accounts().empty());
            EXPECT_EQ(t.Form->Storages().CurrentOtherStorage(), nullptr);
            EXPECT_EQ(t.Form->VisibleContent(), vcHelp);
            EXPECT_TRUE(t.idle());
        } },
    { "RegistrationThatFailsLeavesTheSynchronisationTableAsItWas",
        [](FormRunEdgeTest &t) {
            const bool oldClientServer = TAppContext::IsClientServer;
            TAppContext::IsClientServer = true;
            const QString path = t.MetaFile(QStringLiteral("Host.db3"), {});
            auto host = db::TDatabaseHandler::FromFile(db::dftSqlite, path);
            TSyncDataContextPX context(host.get(), false);
            host->ExecSQL(TSyncSettingsTable::CreateTableStatement(db::deSQLite));
            host->ExecSQL(QStringLiteral("INSERT INTO [Synchronisation] ([Value], [USER], [Type]) "
                                         "VALUES ('key=c#alt', 1, 300), ('port=8000', 0, 4)"));
            const QStringList before = settingsRows(path);
            // Guards the comparisons below: had the table been unreadable, an empty list would
            // equal another empty list.
            ASSERT_EQ(before.size(), 2);
            auto other = std::make_shared<TRefusingStorage>(
                t.MetaFile(QStringLiteral("Tablet.db3"), t.Rows(1, QStringLiteral("Liste"))),
                syncSideOther, syncNetwork, QStringLiteral("Tablet"));
            t.Form->Storages().AddStorage(other, false);
            t.Choose(other.get());
            for (const bool raise : { false, true }) {
                SCOPED_TRACE(raise ? "raises" : "answers failure");
                other->Raise = raise;
                t.Dialogs->ClearCalls();
                t.Form->btnServerRegClick();
                ASSERT_EQ(t.Dialogs->Calls().size(), 1);
                EXPECT_EQ(t.Dialogs->Calls()[0].text, SyncText(sServerRegFailed));
                // The IDs are part of the comparison, so a row deleted and written again under a
                // new ID counts as a change even with the same value.
                EXPECT_EQ(settingsRows(path), before);
            }
            // One call for each way of refusing: the message came after the device was really
            // asked, both times.
            EXPECT_EQ(other->Calls, 2);
            TAppContext::IsClientServer = oldClientServer;
        } },
};

} // namespace

TEST_P(FormRunEdgeTest, Case)
{
    GetParam().body(*this);
}

// The generator names each test after its case, where GoogleTest would otherwise use the index in
// the table.
INSTANTIATE_TEST_SUITE_P(RunControl, FormRunEdgeTest, ::testing::ValuesIn(Cases),
    [](const ::testing::TestParamInfo<EdgeCase> &Info) { return std::string(Info.param.name); });
