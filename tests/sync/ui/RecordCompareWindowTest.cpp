// The window's compare page on the diary's databases: the host's main database as the local
// side and an app database that a fake Android device carries, compared through the window as
// the user does it (the compare command on a row, toggles by mouse and keys, "Speichern"), and
// the device unplugged while the records load and while they are saved.
#include "DiaryRunComparison.h"
#include "SyncFakeDevices.h"
#include "SyncFileStorageFixture.h"

#include "platform/dialogs/DialogService.h"
#include "platform/widgets/Ribbon.h"
#include "sync/core/AsyncTask.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/devices/SyncDeviceHandler.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/ui/CompareView.h"
#include "sync/ui/RecordCompare.h"
#include "sync/ui/SyncForm.h"
#include "sync/ui/SyncTreeLock.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// The same id serves both sides: the host report is created with it, the run copies it, and
// appEdit() finds the app's copy by it.
const QUuid Report(QStringLiteral("{7a000000-0000-4000-8000-0000000000d1}"));
// Type number by which timeRow() finds the row the compare command is given for.
constexpr std::int32_t TimePart = 10101;
// Positions in the compare view as GetLine() takes them. A line added above them in the view
// shifts both, and the tests would then toggle and read the wrong fields.
constexpr int FromLine = 1;
constexpr int AuthorLine = 3;

// Searches depth first: a row is tested before its own children, and its whole subtree before its
// next sibling, so the first match from the top wins. Parent itself is not tested. A null Parent
// gives null, which lets openWindow() poll timeRow() before a tree is there.
TSyncTreeData *findRow(TSyncTreeData *Parent, std::int32_t Type)
{
    for (int i = 0; Parent && i < Parent->ItemCount(); ++i) {
        TSyncTreeData *row = Parent->Items(i);
        if (row->TypeID() == Type)
            return row;
        if (TSyncTreeData *found = findRow(row, Type))
            return found;
    }
    return nullptr;
}

// The app folder's file access as a device gives it: the call the test arms is held until the
// test lets it go on, and once the device is gone every access fails.
struct TFileGate
{
    // None has two uses: in armed it means that no call is to be held, and as an argument of
    // pass() it marks accesses that cannot be held but still fail once the device is gone.
    enum TCall { None, Info, Put };
    // Atomic, since the test sets these flags on its own thread while a worker reads them inside
    // pass().
    std::atomic<int> armed { None };
    std::atomic<bool> entered { false };
    std::atomic<bool> released { false };
    std::atomic<bool> gone { false };

    // For a second round in one test. released has to go back to false, or the next armed call
    // would run straight through. To be called with no worker inside pass(): a waiter looks every
    // 2 ms and could miss a released that goes true and back to false in between.
    void reset()
    {
        armed = None;
        entered = false;
        released = false;
        gone = false;
    }
    // Holds one call. Disarming comes before the wait, so later calls of the same kind run
    // through, and entered tells the test that the worker now stands inside its file access.
    bool pass(TCall Call)
    {
        // Without the test for None an unarmed gate would match the calls that pass None and hold
        // each of them.
        if (Call != None && armed.load() == Call) {
            armed = None;
            entered = true;
            // The wait has no time limit. TearDown() sets released first, so a test that stops at
            // a failed ASSERT does not leave the worker waiting here.
            while (!released.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Read after the wait, not before: a device that leaves during the hold makes the held
        // call itself fail.
        return !gone.load();
    }
};

// Works on the real folder of the app database. Each override asks the gate first, and the &&
// keeps the base class from being called once the device is gone, so a refused PutFile() leaves
// the file's bytes untouched.
class TGatedFiles : public TSyncHddIOHandler
{
public:
    TGatedFiles(const QString &Path, std::shared_ptr<TFileGate> Gate)
        : TSyncHddIOHandler(Path, QStringLiteral("BackupFolder"))
        , FGate(std::move(Gate))
    {
    }
    bool GetInfo(const QString &Path, bool &Exists, platform::rtl::TDateTime &LastEdit) override
    {
        // When the gate refuses, Exists and LastEdit keep the caller's values; the false result is
        // what counts.
        return FGate->pass(TFileGate::Info) && TSyncHddIOHandler::GetInfo(Path, Exists, LastEdit);
    }
    bool GetFile(const QString &SrcPath, platform::rtl::TStream &DesStream) override
    {
        return FGate->pass(TFileGate::None) && TSyncHddIOHandler::GetFile(SrcPath, DesStream);
    }
    bool PutFile(const QString &DesPath, platform::rtl::TStream &SrcStream) override
    {
        return FGate->pass(TFileGate::Put) && TSyncHddIOHandler::PutFile(DesPath, SrcStream);
    }
    bool ReplaceFile(const QString &OldPath, const QString &NewPath) override
    {
        return FGate->pass(TFileGate::None) && TSyncHddIOHandler::ReplaceFile(OldPath, NewPath);
    }

private:
    // Shared with the fixture and the storage factory, so that a storage still in use by a worker
    // keeps a valid gate.
    std::shared_ptr<TFileGate> FGate;
};

QString shot(const QString &Name)
{
    return testsupport::artifactsDir(QStringLiteral("sync")) + QStringLiteral("/compare-") + Name
        + QStringLiteral(".png");
}

// Prepares one report that differs between host and app only by the later edit on the other side,
// then opens the window on both. Derived fixtures change the other side through two hooks:
// beforeWindow() prepares its data, chooseOther() selects it in the open window.
class RecordCompareWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A report the run has copied to the app, then the app's author edited a day later.
        c.addHostReport(Report, 0, QStringLiteral("B 1"), 1);
        c.dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
        c.load();
        c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
        c.run();
        c.reopenApp();
        c.appEdit(Report, QStringLiteral("ersteller"), QStringLiteral("Wagner"));
        // Called before c.free(), because the file variant still reads host records through
        // c.local in this hook.
        beforeWindow();
        c.free();
        // DataPath is static and outlasts the test, so the old value is kept for TearDown().
        oldData = TAppContext::DataPath;
        TAppContext::DataPath = c.temp.path();
        TAppContext::AppDataType = syncVarnokData;
        dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
        // A question no test has prepared is answered with Cancel. The service also records the
        // calls, which messages() and the beep counts read.
        dialogs->SetDefaultAnswer(platform::dialogs::TDialogResult::Cancel);
        platform::dialogs::SetDialogService(dialogs);
        // Has to be installed before the form is made: droid is filled when the factory is asked
        // for the Droid handler, and chooseOther() needs it to plug the device in.
        SetSyncDeviceHandlerFactory([this](TSyncDeviceKind Kind) -> std::unique_ptr<ISyncDeviceHandler> {
            auto handler = std::make_unique<synctest::TFakeDeviceHandler>(Kind);
            // The handler goes to the caller as a unique_ptr, so droid is a mere view of it and
            // becomes invalid with its owner.
            if (Kind == TSyncDeviceKind::Droid)
                droid = handler.get();
            return handler;
        });
        const QString app = c.dbs.AppPath();
        // Whatever bundle is passed, the storage lies on the app folder behind the gate. Path and
        // gate are captured by value, so the factory does not reach into the fixture for them.
        SetSyncBundleStorageFactory([app, gate = gate](TSyncDeviceKind, const std::shared_ptr<ISyncAppBundle> &) {
            return TAppContext::SynContext->CreateStorage(syncBackup, std::make_unique<TGatedFiles>(app, gate));
        });
        device = std::make_shared<synctest::TFakeDevice>(QFileInfo(app).absolutePath());
        openWindow();
    }
    // Empty here, as the run and the app's edit in SetUp() already make the device's data.
    virtual void beforeWindow() { }
    // The window shown with the other side chosen and loaded.
    void openWindow()
    {
        form = std::make_unique<TSyncForm>();
        form->resize(1000, 700);
        form->show();
        // The load that the new form starts has to end before another side is chosen;
        // chooseOther() looks at finished lists.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form->Storages().IsLoadingStorage(); }, 20000));
        chooseOther();
        // The end of loading alone is not enough, the tests also need the row they compare. On a
        // timeout the collected log lines show where the load stopped.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return !form->Storages().IsLoadingStorage() && timeRow(); }, 20000))
            << c.log->lines.join(QLatin1Char('\n')).toStdString();
    }
    // The device plugged in and its app database chosen.
    virtual void chooseOther()
    {
        ASSERT_NE(droid, nullptr);
        droid->Plug(device);
        // The device's storage is the app folder's, listed with the folders.
        const QList<TSyncStoragePtr> *listed = form->Storages().StorageList(3);
        // Exactly one entry is expected, the plugged device's storage, which is why first() can be
        // taken without a search.
        ASSERT_TRUE(listed && listed->size() == 1);
        form->Storages().ApplyOtherStorage(listed->first().get());
    }
    // The order matters. A held worker is let go first, then the form is freed, then the remaining
    // tasks and their queued events run out. The factories are taken back after that, since the
    // device factory captures the fixture. German is set again because one test switches to
    // English.
    void TearDown() override
    {
        gate->released = true;
        form.reset();
        WaitForAsyncTasks();
        QCoreApplication::processEvents();
        SetSyncDeviceHandlerFactory(nullptr);
        SetSyncBundleStorageFactory(nullptr);
        platform::dialogs::SetDialogService(nullptr);
        TAppContext::DataPath = oldData;
        SetLanguage(SyncLanguageGerman);
    }

    // Searches the current tree anew on each call, so a caller gets the row of the tree as it is
    // after a reload rather than a kept pointer.
    TSyncTreeData *timeRow() const
    {
        return findRow(form->Storages().CurrentTreeRoot(), TimePart);
    }
    // The compare command on the time part's row, as the ribbon button gives it.
    void compareTimeRow()
    {
        // Gives the command and returns without waiting for the records. The command works on the
        // selected tree node, so the row needs a node. Tests then wait for idle(), or for the gate
        // when the worker is to be caught inside its work.
        TSyncTreeData *row = timeRow();
        ASSERT_NE(row, nullptr);
        ASSERT_NE(row->Node(), nullptr);
        SetSelectedTreeData(row->Node());
        form->btnCompareClick();
    }
    // Both parts are needed: the worker has ended, and the window has left its message page, so
    // that VisibleContent() tells the outcome. It is also true when no compare was started, hence
    // the tests that need a running worker assert IsBusy() or wait for entered first.
    bool idle() const
    {
        return !form->RecordCompare()->IsBusy() && form->VisibleContent() != vcMsg;
    }
    // Read from the database file's tables and not from the window, so it shows what was really
    // saved. There is one report, so the first row is the one; no row gives an empty string.
    QString hostAuthor()
    {
        return c.dbs.MainRows(QStringLiteral("SELECT [Ersteller] FROM [Baubericht]")).value(0);
    }
    QString appAuthor()
    {
        return c.appRows(QStringLiteral("SELECT [ersteller] FROM [berichte]")).value(0);
    }
    // An unreadable file gives an empty array, hence the ASSERT on fileBytes where the file
    // variant takes its reference copy.
    static QByteArray bytesOf(const QString &Path)
    {
        QFile file(Path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Joins caption and text as "caption: text" for each message box since SetUp(). An empty
    // caption leaves ": " in front, and an empty list means that the user was told nothing.
    QStringList messages() const
    {
        QStringList out;
        for (const platform::dialogs::TDialogCall &call : dialogs->Calls())
            if (call.operation == platform::dialogs::TDialogCall::ShowMessage)
                out << call.caption + QStringLiteral(": ") + call.text;
        return out;
    }

    DiaryComparison c;
    // Made with the fixture, as SetUp() already copies it into the storage factory.
    std::shared_ptr<TFileGate> gate = std::make_shared<TFileGate>();
    QString oldData;
    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;
    // Not owned. Tests that free the form and open another set it to null first, so that the
    // ASSERT in chooseOther() notices when the new form made no handler.
    synctest::TFakeDeviceHandler *droid = nullptr;
    std::shared_ptr<synctest::TFakeDevice> device;
    std::unique_ptr<TSyncForm> form;
};

TEST_F(RecordCompareWindow, TheComparePageShowsTheRowAndSavesTheChoiceToBothDatabases)
{
    compareTimeRow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return idle(); }, 20000));
    ASSERT_EQ(form->VisibleContent(), vcComp) << messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(form->MainPages()->currentWidget(), form->compPage());
    EXPECT_EQ(form->PanelCompHeader()->text(), QStringLiteral("Vergleichen: Erfasser & Zeitraum"));
    EXPECT_TRUE(form->LabelCompReadonly()->isHidden());
    EXPECT_TRUE(form->ButtonCompSve()->isEnabled());
    EXPECT_TRUE(form->ButtonComp()->isEnabled());
    EXPECT_TRUE(form->CompareView()->isEnabled());
    TCompareView &view = *form->CompareView();
    // The app's edit is the later one.
    EXPECT_EQ(view.SelectedSides(), compAllOther);

    // Back to the host's "from" time by key, the author stays the app's: a merged record.
    QSlider *from = view.GetLine(FromLine)->Toggle();
    from->setFocus();
    // Position 0 is the local side and 1 the other. The key moves this one line from 1 to 0 and
    // leaves the rest on the app's side.
    QTest::keyClick(from, Qt::Key_Left);
    EXPECT_EQ(view.GetLine(FromLine)->TogglePosition(), 0);
    // The author's toggle clicked at its local end and back at its other end.
    QSlider *author = view.GetLine(AuthorLine)->Toggle();
    // Two pixels from the left edge picks the local author, two pixels from the right edge the
    // app's again. The author ends at 1 while "from" stays at 0, and that difference makes the
    // choice compMixed.
    QTest::mouseClick(author, Qt::LeftButton, {}, QPoint(2, author->height() / 2));
    QTest::mouseClick(author, Qt::LeftButton, {}, QPoint(author->width() - 2, author->height() / 2));
    EXPECT_EQ(view.GetLine(AuthorLine)->TogglePosition(), 1);
    EXPECT_EQ(view.SelectedSides(), compMixed);
    form->grab().save(shot(QStringLiteral("window-de")));

    QTest::mouseClick(form->ButtonCompSve(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return idle(); }, 20000));
    EXPECT_EQ(messages(), QStringList());
    EXPECT_NE(form->VisibleContent(), vcComp);
    EXPECT_FALSE(form->ButtonCompSve()->isEnabled());
    EXPECT_EQ(form->RecordCompare()->CompareRow(), nullptr);
    EXPECT_FALSE(IsTreeLocked(false));
    // The host had "Schulze" before. The author line stood on the app's side, so the merged record
    // carries "Wagner" to both databases.
    EXPECT_EQ(hostAuthor(), QStringLiteral("Wagner"));
    EXPECT_EQ(appAuthor(), QStringLiteral("Wagner"));
    // The first ten characters are the date, dd.MM.yyyy. The time of day is cut off, as it differs
    // between the save and this check.
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT [LastChange] FROM [Baubericht]")).value(0).left(10),
        QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy")));

    // In English, "Schließen" leaves the page without writing.
    SetLanguage(SyncLanguageEnglish);
    // The form was built in German and is still open, so its texts are set anew before the English
    // ones are checked.
    form->TranslateElements();
    // Both sides hold the same record after the save, and the command still opens the page for it.
    compareTimeRow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return idle(); }, 20000));
    ASSERT_EQ(form->VisibleContent(), vcComp) << messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(form->ButtonCompSve()->text(), QStringLiteral("Save"));
    EXPECT_EQ(
        form->PanelCompHeader()->text(), QStringLiteral("Compare: Creator & Acquisition Period"));
    EXPECT_EQ(form->CompareView()->GetLine(AuthorLine)->Caption(), QStringLiteral("Author"));
    EXPECT_EQ(form->CompareView()->LocalLabel()->text(), QStringLiteral("local record"));
    form->grab().save(shot(QStringLiteral("window-en")));
    // The author's memo editor, opened by its ellipsis button and cancelled.
    const QList<QToolButton *> ellipsis
        = form->CompareView()->GetLine(AuthorLine)->LocalEdit()->findChildren<QToolButton *>();
    ASSERT_FALSE(ellipsis.isEmpty());
    QTest::mouseClick(ellipsis.first(), Qt::LeftButton);
    ASSERT_TRUE(form->CompareView()->IsMemoOpen());
    form->grab().save(shot(QStringLiteral("window-memo-en")));
    // Cancels the memo alone. The compare page stays up, and its own button is clicked next.
    QTest::mouseClick(form->CompareView()->MemoAbrButton(), Qt::LeftButton);
    EXPECT_FALSE(form->CompareView()->IsMemoOpen());
    // Every column is taken, so a write that changed no more than an edit time would show as well.
    const QStringList before = c.appRows(QStringLiteral("SELECT * FROM [berichte]"));
    QTest::mouseClick(form->ButtonComp(), Qt::LeftButton);
    EXPECT_NE(form->VisibleContent(), vcComp);
    EXPECT_EQ(form->RecordCompare()->CompareRow(), nullptr);
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT * FROM [berichte]")), before);
}

TEST_F(RecordCompareWindow, TheCompareCommandWhileTheTreeIsLockedOnlyTellsThatTheWindowIsBusy)
{
    // The lock stands for other work on the tree. It is held just around the command and has to be
    // ended in the same test, because it does not belong to the form.
    BeginTreeUpdate(-1);
    compareTimeRow();
    EndTreeUpdate();
    EXPECT_EQ(messages(), QStringList({ QStringLiteral(": Die Anwendung ist im Moment beschäftigt.") }));
    EXPECT_NE(form->VisibleContent(), vcComp);
    EXPECT_FALSE(form->RecordCompare()->IsBusy());
}

TEST_F(RecordCompareWindow, ADeviceUnpluggedWhileTheRecordsLoadFailsTheLoadAfterTheWorker)
{
    compareTimeRow();
    // The test handles no events between the command and the unplug, and expects the compare to
    // count as busy for that whole stretch.
    ASSERT_TRUE(form->RecordCompare()->IsBusy());
    // The device leaves before the worker's finish: its side is cleared only after it.
    droid->Unplug(device);
    EXPECT_NE(form->Storages().CurrentOtherStorage(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([this] { return idle(); }, 20000));
    EXPECT_EQ(form->Storages().CurrentOtherStorage(), nullptr);
    // The gate is not set to gone here, so the file access itself works. The load fails for
    // another reason than in the gated test: the entry no longer has both sides.
    EXPECT_EQ(messages(),
        QStringList({ QStringLiteral("Vergleichen - Lade Daten...: Der Eintrag ist nicht mehr auf "
                                     "beiden Seiten vorhanden.") }));
    EXPECT_NE(form->VisibleContent(), vcComp);
    EXPECT_EQ(form->RecordCompare()->CompareRow(), nullptr);
}

TEST_F(RecordCompareWindow, ADeviceUnpluggedWhileTheChoiceIsSavedIsClearedAfterTheSave)
{
    compareTimeRow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return idle(); }, 20000));
    ASSERT_EQ(form->VisibleContent(), vcComp) << messages().join(QLatin1Char('\n')).toStdString();
    // The host's "Schulze" is to replace the app's later "Wagner", so the app database has to
    // change if the save really runs to its end.
    form->CompareView()->ToggleAll(compAllLocal);
    QTest::mouseClick(form->ButtonCompSve(), Qt::LeftButton);
    ASSERT_TRUE(form->RecordCompare()->IsBusy());
    droid->Unplug(device);
    // The side is cleared after the save, so the wait covers both; idle() alone could be true a
    // moment earlier.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return idle() && form->Storages().CurrentOtherStorage() == nullptr; }, 20000));
    EXPECT_EQ(messages(), QStringList());
    // The save ran to its end on the storage it held.
    EXPECT_EQ(appAuthor(), QStringLiteral("Schulze"));
    EXPECT_EQ(hostAuthor(), QStringLiteral("Schulze"));
    EXPECT_FALSE(IsTreeLocked(false));
}

// The device leaves while the worker is inside its file access: the window tells the failure
// once the worker let go, nothing is written, the side is cleared.
TEST_F(RecordCompareWindow, ADeviceUnpluggedInsideTheLoadsFileAccessShowsTheFailure)
{
    // Reference copies of both sides, taken before the command, for the check that a failed load
    // wrote nothing.
    const QStringList host = c.dbs.MainRows(QStringLiteral("SELECT * FROM [Baubericht]"));
    const QByteArray app = bytesOf(c.dbs.AppPath());
    // Armed before the command, or the worker could be past its GetInfo() by the time the gate is
    // set.
    gate->armed = TFileGate::Info;
    compareTimeRow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return gate->entered.load(); }, 20000));
    ASSERT_TRUE(form->RecordCompare()->IsBusy());
    droid->Unplug(device);
    // Set before released: pass() reads gone after its wait, so the held GetInfo() returns false.
    // In the opposite order it could still succeed.
    gate->gone = true;
    // The side stays while the worker uses it.
    EXPECT_NE(form->Storages().CurrentOtherStorage(), nullptr);
    gate->released = true;
    ASSERT_TRUE(QTest::qWaitFor([this] { return idle(); }, 20000));
    EXPECT_EQ(messages(), QStringList({ QStringLiteral("Vergleichen - Lade Daten...: ") + SyncText(sErrDeviceAccess) }));
    EXPECT_EQ(form->Storages().CurrentOtherStorage(), nullptr);
    EXPECT_NE(form->VisibleContent(), vcComp);
    EXPECT_EQ(form->RecordCompare()->CompareRow(), nullptr);
    EXPECT_FALSE(IsTreeLocked(false));
    EXPECT_EQ(bytesOf(c.dbs.AppPath()), app);
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT * FROM [Baubericht]")), host);
}

// A merged save whose upload to the device is held until the device left: the host keeps the
// merged record, the app's database stays as it was, the window tells why.
TEST_F(RecordCompareWindow, ADeviceUnpluggedInsideTheSavesUploadShowsTheFailureAndLosesNothing)
{
    compareTimeRow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return idle(); }, 20000));
    ASSERT_EQ(form->VisibleContent(), vcComp) << messages().join(QLatin1Char('\n')).toStdString();
    // The other lines stay on the app's side, so one line at 0 is enough for compMixed.
    form->CompareView()->GetLine(FromLine)->SetTogglePosition(0);
    ASSERT_EQ(form->CompareView()->SelectedSides(), compMixed);
    const QByteArray app = bytesOf(c.dbs.AppPath());
    // Armed after the load is through, so the call that is held is the save's upload.
    gate->armed = TFileGate::Put;
    QTest::mouseClick(form->ButtonCompSve(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return gate->entered.load(); }, 20000));
    droid->Unplug(device);
    gate->gone = true;
    EXPECT_NE(form->Storages().CurrentOtherStorage(), nullptr);
    gate->released = true;
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return idle() && form->Storages().CurrentOtherStorage() == nullptr; }, 20000));
    EXPECT_EQ(messages(),
        QStringList({ QStringLiteral("Vergleichen - Speichere Daten...: ") + SyncText(sErrDeviceDbCopyBack) }));
    EXPECT_FALSE(IsTreeLocked(false));
    EXPECT_NE(form->VisibleContent(), vcComp);
    // The host's part was already written when the upload failed. Its record has the app's author,
    // since the "from" line alone was set to local.
    EXPECT_EQ(hostAuthor(), QStringLiteral("Wagner"));
    EXPECT_EQ(bytesOf(c.dbs.AppPath()), app);
}

// The reload buttons while a compare worker holds both storages: refused with a beep, as
// while the tree is locked, so that the rows the worker reads stay; afterwards they reload.
TEST_F(RecordCompareWindow, AReloadWhileACompareWorkerRunsIsRefusedWithABeep)
{
    // Holding GetInfo() keeps the worker inside the storages while the reload buttons are pressed.
    gate->armed = TFileGate::Info;
    compareTimeRow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return gate->entered.load(); }, 20000));
    TSyncTreeData *row = timeRow();
    const int beeps = dialogs->BeepCount();
    form->btnUpdLocalClick();
    form->btnUpdOtherClick();
    // One beep for each refused button, counted from the value taken just before.
    EXPECT_EQ(dialogs->BeepCount(), beeps + 2);
    EXPECT_FALSE(form->Storages().IsLoadingStorage());
    gate->released = true;
    ASSERT_TRUE(QTest::qWaitFor([this] { return idle(); }, 20000));
    EXPECT_EQ(messages(), QStringList());
    ASSERT_EQ(form->VisibleContent(), vcComp);
    // The same row object as before the refused reloads: had the tree been rebuilt, the compare
    // would refer to another row.
    EXPECT_EQ(form->RecordCompare()->CompareRow(), row);

    // The page is left first. The reload that follows starts without a further beep, so the
    // refusal came from the worker and has ended with it.
    QTest::mouseClick(form->ButtonComp(), Qt::LeftButton);
    form->btnUpdOtherClick();
    EXPECT_EQ(dialogs->BeepCount(), beeps + 2);
    EXPECT_TRUE(form->Storages().IsLoadingStorage());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->Storages().IsLoadingStorage() && timeRow(); }, 20000));
}

// Closing the window while a compare loads or saves: refused with the note that running tasks
// end, and the window closes once the worker ended, the save done.
TEST_F(RecordCompareWindow, AWindowClosedWhileACompareWorkerRunsClosesOnceItEnds)
{
    // The load round uses the window from SetUp(). That window is closed at its end, so the save
    // round frees it and opens a new one.
    for (const bool saving : { false, true }) {
        SCOPED_TRACE(saving ? "save" : "load");
        if (saving) {
            droid = nullptr;
            form.reset();
            // released is still true from the first round; without the reset the armed upload
            // would not be held.
            gate->reset();
            openWindow();
            compareTimeRow();
            ASSERT_TRUE(QTest::qWaitFor([this] { return idle(); }, 20000));
            ASSERT_EQ(form->VisibleContent(), vcComp) << messages().join(QLatin1Char('\n')).toStdString();
            form->CompareView()->ToggleAll(compAllLocal);
            gate->armed = TFileGate::Put;
            QTest::mouseClick(form->ButtonCompSve(), Qt::LeftButton);
        } else {
            gate->armed = TFileGate::Info;
            compareTimeRow();
        }
        ASSERT_TRUE(QTest::qWaitFor([this] { return gate->entered.load(); }, 20000));
        // The close is refused while the worker is held: the window stays visible and turns to its
        // message page.
        form->close();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->VisibleContent(), vcMsg);
        gate->released = true;
        // No second close() is made here; the window has to remember the request and close by
        // itself.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }, 20000))
            << form->VisibleContent() << ' ' << messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(form->result(), 2);
        EXPECT_EQ(messages(), QStringList());
        EXPECT_FALSE(form->RecordCompare()->IsBusy());
        EXPECT_EQ(form->RecordCompare()->CompareRow(), nullptr);
        EXPECT_FALSE(IsTreeLocked(false));
    }
    // Checked after the save round: the upload was held, not failed, so the host's author has
    // reached the app.
    EXPECT_EQ(appAuthor(), QStringLiteral("Schulze"));
}

TEST_F(RecordCompareWindow, TheWindowFreedWhileACompareLoadsOrSavesWaitsForItsWorker)
{
    compareTimeRow();
    ASSERT_TRUE(form->RecordCompare()->IsBusy());
    // Freed right after the command, with no event handled in between, so the compare's result
    // cannot have been taken over by the window yet.
    form.reset();
    EXPECT_TRUE(WaitForAsyncTasks(5000));
    // The lock is asked through a free function and outlasts the form. If the freed window left it
    // set, the next window would find its tree locked.
    EXPECT_FALSE(IsTreeLocked(false));

    droid = nullptr;
    openWindow();
    compareTimeRow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return idle(); }, 20000));
    ASSERT_EQ(form->VisibleContent(), vcComp) << messages().join(QLatin1Char('\n')).toStdString();
    form->CompareView()->ToggleAll(compAllLocal);
    QTest::mouseClick(form->ButtonCompSve(), Qt::LeftButton);
    ASSERT_TRUE(form->RecordCompare()->IsBusy());
    form.reset();
    EXPECT_TRUE(WaitForAsyncTasks(5000));
    EXPECT_FALSE(IsTreeLocked(false));
    EXPECT_EQ(appAuthor(), QStringLiteral("Schulze"));
}

// A synchronisation file as the other side: read-only, so that every save lands on the host
// alone and the file stays as it was, byte for byte.
class RecordCompareFile : public RecordCompareWindow, public ::testing::WithParamInterface<TCompareSide>
{
protected:
    // The host's book and report written into the file with the library's record writer, the
    // report's author changed there a day after the run.
    void beforeWindow() override
    {
        // Loads again after the run and the app's edit, so that the rows and c.local fit the
        // present state for hostRecord().
        c.load();
        TSyncTreeData *book = c.bookRow(QStringLiteral("Haus 1"));
        ASSERT_NE(book, nullptr);
        TSyncTreeData *report = findRow(book, vkRepo);
        ASSERT_NE(report, nullptr);
        std::unique_ptr<TSyncFullDataVK> bookRecord = hostRecord(book);
        std::unique_ptr<TSyncFullDataVK> reportRecord = hostRecord(report);
        auto &time = static_cast<TSyncFullRepo &>(*reportRecord).Time();
        ASSERT_EQ(time.Ersteller, QStringLiteral("Schulze"));
        // Changes the loaded copy in memory. The host's database keeps "Schulze", so the file
        // alone differs.
        time.Ersteller = QStringLiteral("Wagner");
        // TDateTime counts days, so + 1 is 24 hours: 10:15:30.250 today becomes 10:15:30 tomorrow.
        // This makes the file's edit the later one, and the page then preselects compAllOther.
        time.SetMyEdit(TrimMilliseconds(platform::rtl::Now()) + 1);
        filePath = c.temp.filePath(QStringLiteral("Weitergabe.zoks"));
        filestoragetest::SyncFileWriter file(filePath);
        // The inner Add() runs first and puts the book at the top; its result is the parent under
        // which the report is added.
        file.Add(file.Add(0, *bookRecord), *reportRecord);
        // Closed before the bytes are read, so that the reference copy holds the finished file.
        file.Close();
        fileBytes = bytesOf(filePath);
        ASSERT_FALSE(fileBytes.isEmpty());
    }
    void chooseOther() override
    {
        form->Storages().OpenStorageFile(filePath, true);
    }
    // Builds a full record from a tree row: an empty object of the row's type gets the row's id,
    // then c.local loads it with the references set from the row. The closing cast is unchecked,
    // so it may be called just for types whose class derives from TSyncFullDataVK, as book and
    // report here.
    std::unique_ptr<TSyncFullDataVK> hostRecord(TSyncTreeData *Row)
    {
        std::unique_ptr<TSyncFullData> record(TAppContext::GetEmptyDataClass(Row->TypeID()));
        record->SetGuID(Row->GuID());
        std::unique_ptr<TSyncMetaRefs> refs(c.local->GetReferences());
        refs->SetData(Row, Row->LocalItem());
        c.local->LoadData(record.get(), refs.get(), true);
        return std::unique_ptr<TSyncFullDataVK>(static_cast<TSyncFullDataVK *>(record.release()));
    }
    // A line whose editor is not a QLineEdit gives a marker text, so a comparison fails with a
    // readable value instead of a null access.
    QString shown(int Line, bool Other) const
    {
        TCompareLine *line = form->CompareView()->GetLine(Line);
        auto *edit = qobject_cast<QLineEdit *>(Other ? line->OtherEdit() : line->LocalEdit());
        return edit ? edit->text() : QStringLiteral("<no text edit>");
    }

    QString filePath;
    QByteArray fileBytes;
};

TEST_P(RecordCompareFile, TheFileIsShownReadOnlyAndOnlyTheHostIsWritten)
{
    const TCompareSide choice = GetParam();
    ASSERT_NE(form->Storages().CurrentOtherStorage(), nullptr);
    EXPECT_EQ(form->Storages().CurrentOtherStorage()->StorageType(), syncFile);
    compareTimeRow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return idle(); }, 20000));
    ASSERT_EQ(form->VisibleContent(), vcComp) << messages().join(QLatin1Char('\n')).toStdString();
    TCompareView &view = *form->CompareView();
    EXPECT_EQ(form->PanelCompHeader()->text(), QStringLiteral("Vergleichen: Erfasser & Zeitraum"));
    // The note that only the local record is saved.
    EXPECT_FALSE(form->LabelCompReadonly()->isHidden());
    EXPECT_TRUE(form->LabelCompReadonly()->text().startsWith(
        QStringLiteral("Die externe Datenquelle kann nicht")))
        << form->LabelCompReadonly()->text().toStdString();
    EXPECT_EQ(shown(AuthorLine, false), QStringLiteral("Schulze"));
    EXPECT_EQ(shown(AuthorLine, true), QStringLiteral("Wagner"));
    EXPECT_NE(view.LocalEditLabel()->text(), view.OtherEditLabel()->text());
    // The file's edit is the later one.
    EXPECT_EQ(view.SelectedSides(), compAllOther);
    if (choice == compAllOther)
        form->grab().save(shot(QStringLiteral("file-de")));

    // The mixed case starts from the other side as well and then moves "from" back to local, so it
    // keeps the file's "Wagner" as author.
    view.ToggleAll(choice == compAllLocal ? compAllLocal : compAllOther);
    if (choice == compMixed) {
        QSlider *from = view.GetLine(FromLine)->Toggle();
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Left);
    }
    ASSERT_EQ(view.SelectedSides(), choice);
    TSyncTreeData *row = timeRow();
    ASSERT_EQ(int(row->ItmStatus()), int(syncItmStat_ChangedOther));
    const QStringList host = c.dbs.MainRows(QStringLiteral("SELECT * FROM [Baubericht]"));
    QTest::mouseClick(form->ButtonCompSve(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return idle(); }, 20000));
    // Kept to be compared with the status after the reload further down, where the tree has been
    // read again from the file.
    const int afterSave = int(row->ItmStatus());
    EXPECT_EQ(messages(), QStringList());
    EXPECT_NE(form->VisibleContent(), vcComp);
    EXPECT_FALSE(IsTreeLocked(false));
    EXPECT_EQ(bytesOf(filePath), fileBytes);
    // The save updates the row in place: the tree still holds the same object, neither selected
    // nor marked as failed.
    ASSERT_EQ(timeRow(), row);
    EXPECT_FALSE(row->IsSelected());
    EXPECT_FALSE(row->IsFailed()) << row->FailedMsg().toStdString();
    // Keeping the local record leaves nothing to write, as the file takes no changes. The
    // comparison covers all columns, the edit time included.
    if (choice == compAllLocal) {
        EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT * FROM [Baubericht]")), host);
    } else {
        EXPECT_EQ(hostAuthor(), QStringLiteral("Wagner"));
    }

    // The file reloaded through the window still holds what it held.
    form->btnUpdOtherClick();
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return !form->Storages().IsLoadingStorage() && timeRow(); }, 20000));
    // The row showed after the save what the reload shows: taking the file's record leaves
    // nothing to do, keeping the host's leaves the file's change.
    EXPECT_EQ(int(timeRow()->ItmStatus()), afterSave);
    // For the mixed choice no fixed status is demanded, just the agreement with the reload checked
    // above.
    if (choice == compAllLocal) {
        EXPECT_EQ(afterSave, int(syncItmStat_ChangedOther));
    } else if (choice == compAllOther) {
        EXPECT_EQ(afterSave, int(syncItmStat_Identical));
    }
    // A second compare after the reload shows what was really saved: the file still has "Wagner",
    // and the host has it too unless the local side was kept.
    compareTimeRow();
    ASSERT_TRUE(QTest::qWaitFor([this] { return idle(); }, 20000));
    ASSERT_EQ(form->VisibleContent(), vcComp) << messages().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(shown(AuthorLine, true), QStringLiteral("Wagner"));
    EXPECT_EQ(shown(AuthorLine, false), choice == compAllLocal ? QStringLiteral("Schulze") : QStringLiteral("Wagner"));
    QTest::mouseClick(form->ButtonComp(), Qt::LeftButton);
    EXPECT_EQ(bytesOf(filePath), fileBytes);
}

INSTANTIATE_TEST_SUITE_P(Paths, RecordCompareFile, ::testing::Values(compAllLocal, compAllOther, compMixed),
    [](const ::testing::TestParamInfo<TCompareSide> &Info) {
        // GoogleTest puts this name at the end of the test's name, so it has to be unique among
        // the three values and made of letters and digits.
        return std::string(Info.param == compAllLocal ? "allLocal" : Info.param == compAllOther ? "allOther" : "mixed");
    });

} // namespace
