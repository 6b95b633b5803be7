// A synchronisation from the window's data tree over a backup folder, on the checklist
// program's database and an app database made by the app storage's code: the folder's
// AppData.db3 opened as source, the automatic choice for all projects, one row's direction
// turned, the run on its page, "OK"; both databases then hold the same rows.
#include "PellixComparison.h"
#include "PellixTestDatabases.h"
#include "SyncCompareSupport.h"
#include "SyncFakeDevices.h"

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
#include "sync/core/SyncValues.h"
#include "sync/devices/SyncDeviceHandler.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncForm.h"
#include "sync/ui/SyncTreeClick.h"
#include "sync/ui/SyncTreeLock.h"
#include "tests/support/TestSupport.h"

#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace pellixtest;

namespace {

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
        rows = data.HostRows(
            QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE [FillID] = ?1 AND [Type] = 3 "
                           "ORDER BY [ID]"),
            { data.HostID(QStringLiteral("Strukture"), LinkFillGuID) });
        ASSERT_GE(rows.size(), 2);
        // The host changes one row, the app another; both later than the common state.
        data.Host().ExecSQL(QStringLiteral("UPDATE [Checklists] SET [Note] = 'Host', %1 WHERE "
                                           "[UniqueID] = ?1")
                                .arg(LaterStamp(QStringLiteral("ChangedData"))),
            { rows[0] });
        data.App().Execute(QStringLiteral("UPDATE [Checklists] SET [Note] = 'Gerät', %1 WHERE "
                                          "[UniqueID] = ?1")
                               .arg(LaterStamp(QStringLiteral("ChangedData"))),
            { rows[1] });
        data.App().Close();
    }

    void TearDown() override
    {
        form.reset();
        WaitForAsyncTasks();
        QCoreApplication::processEvents();
        platform::dialogs::SetDialogService(nullptr);
        TAppContext::DataPath = FOldData;
        TAppContext::AppDataType = FOldType;
        TAppContext::SelectRootTypeID = FOldRoot;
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

    bool idle() const { return !form->Storages().IsLoadingStorage() && !IsTreeLocked(false); }
    bool waitIdle() const
    {
        return QTest::qWaitFor([this] { return idle(); }, 30000);
    }

    QString note(bool Host, const QString &GuID)
    {
        const QString sql = QStringLiteral("SELECT [Note] FROM [Checklists] WHERE [UniqueID] = ?1");
        return (Host ? data.HostRows(sql, { GuID }) : data.AppRows(sql, { GuID })).value(0);
    }

    PellixTestDatabases data;
    PellixComparison comparison { data };
    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;
    std::unique_ptr<TSyncForm> form;
    QStringList rows;

private:
    QString FOldData;
    TSyncAppDataType FOldType {};
    std::int32_t FOldRoot = 0;
};

} // namespace

TEST_F(FormRunTest, BackupFolderFromTheDataTreeToOK)
{
    form = std::make_unique<TSyncForm>();
    form->resize(900, 700);
    form->show();
    ASSERT_TRUE(waitIdle());
    form->Storages().OpenStorageFile(data.AppPath(), true);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(form->VisibleContent(), vcData);
    ASSERT_TRUE(form->btnStart->Enabled());

    // "Automatisch auswählen" for all projects: each side's change goes to the other.
    form->btnSelAllClick();
    ASSERT_TRUE(waitIdle());
    TSyncTreeData *fill = rowOf(form->Storages().CurrentTreeRoot(), LinkFillGuID);
    ASSERT_TRUE(fill);
    EXPECT_TRUE(fill->IsOrHasToOtherSelected());
    EXPECT_TRUE(fill->IsOrHasToLocalSelected());

    form->btnStartSyncClick();
    ASSERT_EQ(form->VisibleContent(), vcSync);
    EXPECT_EQ(form->MainPages->currentWidget(), form->syncPage);
    EXPECT_EQ(form->ButtonSync->text(), QStringLiteral("Abbrechen"));
    EXPECT_TRUE(form->IsInProcess());
    EXPECT_TRUE(TSyncForm::ShouldRefuseConnectionThreadSave());
    EXPECT_FALSE(form->close() && !form->isVisible());
    const QString dir
        = testsupport::artifactsDir(QStringLiteral("sync")) + QStringLiteral("/form-run-");
    form->grab().save(dir + QStringLiteral("during-de.png"));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return form->ButtonSync->text() == QStringLiteral("OK"); }, 60000));
    EXPECT_TRUE(form->ButtonSync->isEnabled());
    EXPECT_FALSE(form->IsInProcess());
    EXPECT_FALSE(IsTreeLocked(false));
    EXPECT_GT(form->SyncProgressTree->topLevelItemCount(), 0);
    EXPECT_EQ(form->SyncProgressBar->value(), form->SyncProgressBar->maximum());
    EXPECT_GT(form->SyncProgressBar->maximum(), 0);
    EXPECT_EQ(form->SyncProgressBar->format(),
        QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    form->grab().save(dir + QStringLiteral("after-de.png"));
    QTest::mouseClick(form->ButtonSync, Qt::LeftButton);
    EXPECT_EQ(form->VisibleContent(), vcData);
    EXPECT_EQ(form->MainPages->currentWidget(), form->bookPage);
    form.reset();
    WaitForAsyncTasks();

    // Both sides hold both changes.
    data.App().Open(data.AppPath());
    EXPECT_EQ(note(true, rows[0]), QStringLiteral("Host"));
    EXPECT_EQ(note(false, rows[0]), QStringLiteral("Host"));
    EXPECT_EQ(note(true, rows[1]), QStringLiteral("Gerät"));
    EXPECT_EQ(note(false, rows[1]), QStringLiteral("Gerät"));
    for (const QString table : { "Strukture", "Checklists", "Values" }) {
        // Column by column, apart from the stamps each side's server keeps.
        const QStringList host = WithoutServerStamps(table, data.Dump(true, table));
        const QStringList app = WithoutServerStamps(table, data.Dump(false, table));
        for (const QString &line : app)
            EXPECT_TRUE(host.contains(line)) << table.toStdString() << ": " << line.toStdString();
    }
    data.App().Close();
    // A second comparison finds nothing left to do.
    comparison.Load();
    EXPECT_EQ(comparison.Differences(), QStringList());
}

TEST_F(FormRunTest, NothingSelectedStartsNoRun)
{
    form = std::make_unique<TSyncForm>();
    form->show();
    ASSERT_TRUE(waitIdle());
    form->Storages().OpenStorageFile(data.AppPath(), true);
    ASSERT_TRUE(waitIdle());
    form->btnStartSyncClick();
    ASSERT_EQ(dialogs->Calls().size(), 1);
    EXPECT_EQ(dialogs->Calls()[0].text,
        QStringLiteral("Es sind keine Daten zum Synchronisieren ausgewählt."));
    EXPECT_EQ(dialogs->Calls()[0].caption, QStringLiteral("Synchronisation abgebrochen"));
    EXPECT_EQ(form->VisibleContent(), vcData);
    EXPECT_FALSE(IsTreeLocked(false));
}

// "Abbrechen" during a run keeps the button off until the run has ended, "OK" then leads
// back to the tree, and the next run completes what the first left.
TEST_F(FormRunTest, CancelledRunLosesNothingAndTheNextCompletes)
{
    form = std::make_unique<TSyncForm>();
    form->show();
    ASSERT_TRUE(waitIdle());
    form->Storages().OpenStorageFile(data.AppPath(), true);
    ASSERT_TRUE(waitIdle());
    form->btnSelAllClick();
    ASSERT_TRUE(waitIdle());
    // This run shows its page in English.
    SetLanguage(SyncLanguageEnglish);
    form->btnStartSyncClick();
    ASSERT_TRUE(form->ButtonSync->isEnabled());
    const QString dir
        = testsupport::artifactsDir(QStringLiteral("sync")) + QStringLiteral("/form-run-");
    form->grab().save(dir + QStringLiteral("during-en.png"));
    QTest::mouseClick(form->ButtonSync, Qt::LeftButton);
    bool enabledBeforeEnd = false;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (form->ButtonSync->text() != QStringLiteral("OK") && form->ButtonSync->isEnabled())
                enabledBeforeEnd = true;
            return form->ButtonSync->text() == QStringLiteral("OK");
        },
        60000));
    EXPECT_FALSE(enabledBeforeEnd);
    EXPECT_TRUE(form->ButtonSync->isEnabled());
    form->grab().save(dir + QStringLiteral("after-en.png"));
    SetLanguage(SyncLanguageGerman);
    QTest::mouseClick(form->ButtonSync, Qt::LeftButton);
    EXPECT_EQ(form->VisibleContent(), vcData);

    // Each side's change is still on its side or already on both.
    data.App().Open(data.AppPath());
    EXPECT_EQ(note(true, rows[0]), QStringLiteral("Host"));
    EXPECT_EQ(note(false, rows[1]), QStringLiteral("Gerät"));
    data.App().Close();

    form->Storages().UpdateStorage(form->Storages().CurrentOtherStorage());
    form->Storages().UpdateStorage(form->Storages().CurrentLocalStorage());
    ASSERT_TRUE(waitIdle());
    form->btnSelAllClick();
    ASSERT_TRUE(waitIdle());
    const TSyncTreeRoot *root = form->Storages().CurrentTreeRoot();
    if (root->IsOrHasToLocalSelected() || root->IsOrHasToOtherSelected()) {
        form->btnStartSyncClick();
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return form->ButtonSync->text() == QStringLiteral("OK"); }, 60000));
        EXPECT_EQ(form->SyncProgressBar->format(),
            QStringLiteral("Die Synchronisation wurde abgeschlossen."));
        QTest::mouseClick(form->ButtonSync, Qt::LeftButton);
    }
    form.reset();
    WaitForAsyncTasks();
    data.App().Open(data.AppPath());
    for (const QString &guid : { rows[0], rows[1] })
        EXPECT_EQ(note(true, guid), note(false, guid)) << guid.toStdString();
    EXPECT_EQ(note(false, rows[0]), QStringLiteral("Host"));
    EXPECT_EQ(note(true, rows[1]), QStringLiteral("Gerät"));
    data.App().Close();
    comparison.Load();
    EXPECT_EQ(comparison.Differences(), QStringList());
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
    synctest::TFakeDeviceHandler *droid = nullptr;
    useFakeDroid(droid);
    form = std::make_unique<TSyncForm>();
    form->show();
    ASSERT_TRUE(waitIdle());
    ASSERT_NE(droid, nullptr);
    auto device = std::make_shared<synctest::TFakeDevice>(data.AppPath());
    droid->Plug(device, true);
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return form->Storages().StorageList(1)->size() == 1; }, 20000));
    TSyncStorage *storage = form->Storages().StorageList(1)->first().get();
    EXPECT_EQ(storage->StorageType(), syncUSBDroid);
    form->Storages().ApplyOtherStorage(storage);
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(form->Storages().CurrentOtherStorage(), storage);
    ASSERT_EQ(form->VisibleContent(), vcData);
    form->btnSelAllClick();
    ASSERT_TRUE(waitIdle());
    form->btnStartSyncClick();
    ASSERT_EQ(form->VisibleContent(), vcSync);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return form->ButtonSync->text() == QStringLiteral("OK"); }, 60000));
    EXPECT_EQ(form->SyncProgressBar->format(),
        QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    QTest::mouseClick(form->ButtonSync, Qt::LeftButton);
    EXPECT_EQ(form->VisibleContent(), vcData);
    form.reset();
    WaitForAsyncTasks();
    SetSyncDeviceHandlerFactory(nullptr);
    SetSyncBundleStorageFactory(nullptr);

    data.App().Open(data.AppPath());
    EXPECT_EQ(note(false, rows[0]), QStringLiteral("Host"));
    EXPECT_EQ(note(true, rows[1]), QStringLiteral("Gerät"));
    data.App().Close();
    comparison.Load();
    EXPECT_EQ(comparison.Differences(), QStringList());
}

// The device is unplugged while the run holds the tree: the run ends with what it holds, the
// side is cleared once the lock is free, "OK" leads to the first steps, nothing is lost.
TEST_F(FormRunTest, DeviceUnpluggedDuringTheRunEndsOnTheFirstSteps)
{
    synctest::TFakeDeviceHandler *droid = nullptr;
    useFakeDroid(droid);
    form = std::make_unique<TSyncForm>();
    form->show();
    ASSERT_TRUE(waitIdle());
    auto device = std::make_shared<synctest::TFakeDevice>(data.AppPath());
    droid->Plug(device);
    form->Storages().ApplyOtherStorage(form->Storages().StorageList(1)->first().get());
    ASSERT_TRUE(waitIdle());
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
    form.reset();
    WaitForAsyncTasks();
    SetSyncDeviceHandlerFactory(nullptr);
    SetSyncBundleStorageFactory(nullptr);
    data.App().Open(data.AppPath());
    EXPECT_EQ(note(true, rows[0]), QStringLiteral("Host"));
    EXPECT_EQ(note(false, rows[1]), QStringLiteral("Gerät"));
    data.App().Close();
}
