// Synchronisations from the window's data tree on the checklist program's database and an
// app database made by the app storage's code, over a backup folder (the folder's
// AppData.db3 opened as source) and over a fake Android device: the automatic choice for all
// projects, one conflict row's direction turned with its buttons, the run on its page, "OK";
// both databases then hold the same rows and pictures, apart from the conflict row left
// alone. Runs cancelled or losing their device while rows move lose nothing.
#include "SyncFormRunFixture.h"

#include <atomic>
#include <future>

using namespace synchronisation;
using namespace pellixtest;
using namespace formrun;

namespace {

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
    EXPECT_EQ(form->ButtonSync()->text(), QStringLiteral("Abbrechen"));
    EXPECT_TRUE(form->IsInProcess());
    EXPECT_TRUE(TSyncForm::ShouldRefuseConnectionThreadSave());
    EXPECT_FALSE(form->close() && !form->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&gate] { return gate.Held(); }, 60000));
    ASSERT_TRUE(waitHalfway());
    form->grab().save(shotPath(QStringLiteral("during-de")));
    gate.Release();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return form->ButtonSync()->text() == QStringLiteral("OK"); }, 60000));
    EXPECT_GT(form->SyncProgressBar()->value(), 0);
    EXPECT_LE(form->SyncProgressBar()->value(), form->SyncProgressBar()->maximum());
    EXPECT_GT(form->SyncProgressTree()->topLevelItemCount(), 0);
    EXPECT_EQ(form->SyncProgressBar()->format(), Completed);
    EXPECT_EQ(lastLine(form->SyncProgressTree()), Completed);
    // Phones are refused until the run's thread has ended as well.
    EXPECT_TRUE(QTest::qWaitFor([] { return !TSyncForm::ShouldRefuseConnectionThreadSave(); }));
    form->grab().save(shotPath(QStringLiteral("after-de")));
    QTest::mouseClick(form->ButtonSync(), Qt::LeftButton);
    EXPECT_EQ(form->VisibleContent(), vcData);
    EXPECT_EQ(form->MainPages()->currentWidget(), form->bookPage());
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
    ASSERT_TRUE(form->ButtonSync()->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&gate] { return gate.Held(); }, 60000));
    ASSERT_TRUE(waitHalfway());
    form->grab().save(shotPath(QStringLiteral("during-en")));
    const int savedBefore = probe.Get(probe.Saved).size();
    EXPECT_GE(savedBefore, 1);
    QTest::mouseClick(form->ButtonSync(), Qt::LeftButton);
    EXPECT_FALSE(form->ButtonSync()->isEnabled());
    gate.Release();
    bool enabledBeforeEnd = false;
    ASSERT_TRUE(waitForOK(enabledBeforeEnd));
    EXPECT_FALSE(enabledBeforeEnd);
    EXPECT_TRUE(form->ButtonSync()->isEnabled());
    EXPECT_EQ(lastLine(form->SyncProgressTree()), SyncText(sSyncCancelled));
    EXPECT_LT(form->SyncProgressBar()->value(), form->SyncProgressBar()->maximum())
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
    QTest::mouseClick(form->ButtonSync(), Qt::LeftButton);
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
        [this] { return form->ButtonSync()->text() == QStringLiteral("OK"); }, 60000));
    EXPECT_TRUE(gone);
    EXPECT_GE(probe.Get(probe.Saved).size(), 1) << "rows moved before the device went";
    EXPECT_TRUE(lastLine(form->SyncProgressTree()).contains(SyncText(sSyncCancelledByError)))
        << lastLine(form->SyncProgressTree()).toStdString();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->Storages().CurrentOtherStorage(); }, 20000));
    EXPECT_TRUE(form->Storages().StorageList(1)->isEmpty());
    EXPECT_EQ(form->VisibleContent(), vcSync) << "the run's page stays until OK";
    QTest::mouseClick(form->ButtonSync(), Qt::LeftButton);
    EXPECT_EQ(form->VisibleContent(), vcHelp);
    EXPECT_EQ(form->MainPages()->currentWidget(), form->helpPage());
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
        [this] { return form->ButtonSync()->text() == QStringLiteral("OK"); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->Storages().CurrentOtherStorage(); }, 20000));
    EXPECT_EQ(form->VisibleContent(), vcSync) << "the run's page stays until OK";
    QTest::mouseClick(form->ButtonSync(), Qt::LeftButton);
    EXPECT_EQ(form->VisibleContent(), vcHelp);
    EXPECT_EQ(form->MainPages()->currentWidget(), form->helpPage());
    changes.CheckNothingLost(data);
    data.App().Close();
}
