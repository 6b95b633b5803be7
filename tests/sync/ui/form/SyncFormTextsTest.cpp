// The text transfer from the chosen source's menu to an app database opened from a backup
// folder, with a text process of the test behind the product's interface, and the legend's
// server usage of a client/server host on the checklist program's database.
#include "PellixComparison.h"
#include "PellixTestDatabases.h"

#include "platform/dialogs/DialogService.h"
#include "platform/widgets/Ribbon.h"
#include "platform/widgets/RibbonBackstage.h"
#include "platform/widgets/RibbonItem.h"
#include "sync/core/AppContext.h"
#include "sync/core/AsyncTask.h"
#include "sync/core/SyncSQLiteStorage.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncForm.h"
#include "sync/ui/SyncServerUsage.h"
#include "sync/ui/SyncTextProcess.h"
#include "sync/ui/SyncTreeLock.h"
#include "tests/support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace synchronisation;
using namespace pellixtest;
using platform::dialogs::TDialogCall;
using platform::dialogs::TDialogResult;
using platform::dialogs::TMessageKind;

namespace {

// What the test's text processes saw and how they end.
struct TextScript
{
    // Chooses the first of two ways to end badly: this one is handed on through FFailed after a
    // normal return, while raise leaves Execute by an exception before any result is set.
    bool fail = false;
    bool raise = false;
    int texts = 0;
    int categories = 0;
    // Held until the test lets the transfer end.
    std::mutex mutex;
    // Serves both directions: the worker announces running, the test announces release. Each side
    // waits with a predicate on its flag, so a notification sent before the other side waits is
    // not lost.
    std::condition_variable changed;
    bool running = false;
    // Stays true once set, so a test that starts another transfer must clear it first, or that
    // transfer would end without being held.
    bool release = false;
    std::thread::id thread;
    int language = 0;
    TSyncStorage *storage = nullptr;
    // Raised by the factory itself, so 0 shows that no process was even created, not merely that
    // none ran.
    int made = 0;
};

// Replaces the real transfer by a handshake: it records how it was called, blocks until the test
// releases it, and then ends as the script says. The test can thus look at the window at a moment
// when the transfer is certainly running.
class TTestTextProcess : public TSyncTextProcess
{
public:
    TTestTextProcess(TSyncStorage *Storage, int Language, TextScript &Script)
        : TSyncTextProcess(Storage, Language)
        , FScript(Script)
    {
    }

protected:
    void Execute() override
    {
        // Held for the whole method except while waiting: the wait gives the mutex up, which lets
        // the test read the recorded values and set release. When the exception is thrown,
        // unwinding unlocks it.
        std::unique_lock<std::mutex> lock(FScript.mutex);
        FScript.thread = std::this_thread::get_id();
        FScript.language = Language();
        FScript.storage = Storage();
        FScript.running = true;
        FScript.changed.notify_all();
        FScript.changed.wait(lock, [this] { return FScript.release; });
        if (FScript.raise)
            throw std::runtime_error("device gone");
        // Read from the script only after the release, so the outcome counts as it stands at that
        // moment, not as it stood when the process was created.
        FFailed = FScript.fail;
        FCountTxt = FScript.texts;
        FCountCat = FScript.categories;
    }

private:
    // Only a reference, so the script must outlive every process; the fixture's TearDown ends them
    // before its members go.
    TextScript &FScript;
};

// Gives each test a pair of alike databases, scripted dialogs and the held text process.
// TAppContext is static and shared by the whole test program, so its fields are saved in SetUp and
// put back in TearDown.
class FormTextsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FOldData = TAppContext::DataPath;
        FOldType = TAppContext::AppDataType;
        FOldRoot = TAppContext::SelectRootTypeID;
        FOldClientServer = TAppContext::IsClientServer;
        FOldYear = TAppContext::YearVersion;
        // The English texts are offered from year version 2016.
        TAppContext::YearVersion = 2016;
        TAppContext::DataPath = data.Folder();
        TAppContext::AppDataType = syncPellixData;
        dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
        platform::dialogs::SetDialogService(dialogs);
        comparison.CreateAlike();
        // The form later opens this database itself, by its path, in showWithTheAppDatabase.
        data.App().Close();
        TAppContext::SelectRootTypeID = TAppContext::SynContext->GetSelectRootType();
        // The factory captures the fixture and outlives SetUp, so TearDown has to remove it before
        // the fixture is destroyed.
        SetSyncTextProcessFactory([this](TSyncStorage *Storage, int Language) {
            ++script.made;
            return std::make_unique<TTestTextProcess>(Storage, Language, script);
        });
    }

    // The order matters. A test that stopped at a failed assertion may leave a transfer held in
    // Execute, and freeing the form waits for its thread, so the release comes first. Only then go
    // the form, the factory, remaining tasks and queued events, and last the dialog service and
    // the saved settings.
    void TearDown() override
    {
        {
            const std::lock_guard<std::mutex> lock(script.mutex);
            script.release = true;
        }
        script.changed.notify_all();
        form.reset();
        SetSyncTextProcessFactory(nullptr);
        WaitForAsyncTasks();
        QCoreApplication::processEvents();
        platform::dialogs::SetDialogService(nullptr);
        TAppContext::DataPath = FOldData;
        TAppContext::AppDataType = FOldType;
        TAppContext::SelectRootTypeID = FOldRoot;
        TAppContext::IsClientServer = FOldClientServer;
        TAppContext::YearVersion = FOldYear;
    }

    // Runs the event loop until no storage is loading and the tree is unlocked, for at most 30
    // seconds; false means the time ran out. The form must exist.
    bool waitIdle() const
    {
        return QTest::qWaitFor(
            [this] { return !form->Storages().IsLoadingStorage() && !IsTreeLocked(false); }, 30000);
    }

    // Returns void because the fatal assertions need it. They leave only this method, so callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void showWithTheAppDatabase()
    {
        form = std::make_unique<TSyncForm>();
        form->show();
        ASSERT_TRUE(waitIdle());
        form->Storages().OpenStorageFile(data.AppPath(), true);
        ASSERT_TRUE(waitIdle());
        // The cast gives null both for a missing source and for one of another type, so one check
        // covers both.
        ASSERT_NE(
            dynamic_cast<TSyncSQLiteStorage *>(form->Storages().CurrentOtherStorage()), nullptr);
    }

    // Leaves out the recorded questions, so the confirmation before a transfer is not counted as
    // its final message.
    QList<TDialogCall> messages() const
    {
        QList<TDialogCall> out;
        for (const TDialogCall &call : dialogs->Calls())
            if (call.operation == TDialogCall::ShowMessage)
                out << call;
        return out;
    }

    PellixTestDatabases data;
    PellixComparison comparison { data };
    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;
    std::unique_ptr<TSyncForm> form;
    // Declared after the form and therefore destroyed before it; TearDown must have freed the form
    // by then, since a running process still uses the script.
    TextScript script;

private:
    QString FOldData;
    TSyncAppDataType FOldType {};
    std::int32_t FOldRoot = 0;
    bool FOldClientServer = false;
    std::int32_t FOldYear = 0;
};

} // namespace

// Without an app database as source the transfer is not offered: the plain message, no
// question, no process.
TEST_F(FormTextsTest, SourceWithoutTextsGetsThePlainMessage)
{
    form = std::make_unique<TSyncForm>();
    form->show();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(form->Storages().CurrentOtherStorage(), nullptr);
    form->findChild<platform::widgets::RibbonButton *>(QStringLiteral("btnTxtsDe"))->Press();
    const QList<TDialogCall> calls = dialogs->Calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].operation, TDialogCall::ShowMessage);
    EXPECT_EQ(calls[0].kind, TMessageKind::None);
    EXPECT_TRUE(calls[0].text.startsWith(
        QStringLiteral("Die ausgewählte Datenquelle unterstützt das Übertragen von auswählbaren "
                       "Textbausteinen nicht.")));
    EXPECT_EQ(script.made, 0);
}

// With the app database as source: the question, then the progress page over a transfer in
// its own thread in the button's language, then the end: the counts in the message, or the
// error of a failed or raising transfer; No and a sender that is no button start nothing.
TEST_F(FormTextsTest, TransferAsksRunsInItsThreadAndReportsItsEnd)
{
    ASSERT_NO_FATAL_FAILURE(showWithTheAppDatabase());
    TSyncStorage *other = form->Storages().CurrentOtherStorage();
    auto *german = form->findChild<platform::widgets::RibbonButton *>(QStringLiteral("btnTxtsDe"));
    ASSERT_TRUE(german && form->btnTxtsEn());
    ASSERT_TRUE(form->btnTxtsEn()->Enabled());

    // Queued before the press, because the question is asked and answered within Press: the call
    // is already recorded on the next line.
    dialogs->AddAnswer(TDialogResult::No);
    german->Press();
    ASSERT_EQ(dialogs->Calls().size(), 1);
    EXPECT_EQ(dialogs->Calls()[0].operation, TDialogCall::Ask);
    EXPECT_EQ(dialogs->Calls()[0].caption, QStringLiteral("Textbausteine übertragen"));
    EXPECT_EQ(dialogs->Calls()[0].text, SyncText(sTransferTextsConfirm));
    EXPECT_EQ(script.made, 0);
    EXPECT_EQ(form->VisibleContent(), vcData);
    dialogs->ClearCalls();
    form->btnTxtsDeClick(form.get());
    EXPECT_TRUE(dialogs->Calls().isEmpty()) << "not a ribbon button";

    struct Case
    {
        const char *name;
        platform::widgets::RibbonButton *button;
        int language;
        bool fail;
        bool raise;
        QString text;
        TMessageKind kind;
    };
    // Only the beginning of the message is compared. The 12 and the 3 are the script's texts and
    // categories set below, so they prove that the process's counts reach the user.
    const QString done = QStringLiteral(
        "Die auswählbaren Textbausteinen wurden erfolgreich auf das Gerät übertragen. Es wurden "
        "12 Textbausteinen in 3 Rubriken übertragen.");
    for (const Case &c :
        { Case { "German", german, 1031, false, false, done, TMessageKind::Information },
            Case { "English, failed", form->btnTxtsEn(), 1033, true, false,
                SyncText(sTransferTextsFailed), TMessageKind::Error },
            Case { "raising", german, 1031, false, true, SyncText(sTransferTextsFailed),
                TMessageKind::Error } }) {
        SCOPED_TRACE(c.name);
        dialogs->ClearCalls();
        {
            // Without this reset the second case would find running and release still true from
            // the first: the wait below would pass at once and the transfer would not be held.
            const std::lock_guard<std::mutex> lock(script.mutex);
            script.running = false;
            script.release = false;
            script.fail = c.fail;
            script.raise = c.raise;
            script.texts = 12;
            script.categories = 3;
        }
        dialogs->AddAnswer(TDialogResult::Yes);
        c.button->Press();
        {
            // This wait runs no event loop, so running can only become true from another thread.
            // It gives up after 20 seconds instead of hanging.
            std::unique_lock<std::mutex> lock(script.mutex);
            ASSERT_TRUE(script.changed.wait_for(
                lock, std::chrono::seconds(20), [this] { return script.running; }));
            EXPECT_NE(script.thread, std::this_thread::get_id());
            EXPECT_EQ(script.language, c.language);
            EXPECT_EQ(script.storage, other);
        }
        // While it runs the progress page covers the window and the ribbon is off.
        EXPECT_EQ(form->VisibleContent(), vcMsg);
        EXPECT_EQ(form->MainPages()->currentWidget(), form->msgPage());
        EXPECT_EQ(form->Label4()->text(), SyncText(sTransferTextsRunning));
        EXPECT_FALSE(form->SyncRibbonMenu()->isEnabled());
        EXPECT_TRUE(messages().isEmpty());
        {
            const std::lock_guard<std::mutex> lock(script.mutex);
            script.release = true;
        }
        script.changed.notify_all();
        // Waits with the event loop running, so that the window can handle the transfer's end in
        // its own thread.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !messages().isEmpty(); }, 20000));
        const QList<TDialogCall> shown = messages();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].caption, QStringLiteral("Textbausteine übertragen"));
        EXPECT_EQ(shown[0].kind, c.kind);
        EXPECT_TRUE(shown[0].text.startsWith(c.text)) << shown[0].text.toStdString();
        EXPECT_FALSE(shown[0].text.contains(QStringLiteral("#1")));
        EXPECT_EQ(form->VisibleContent(), vcData);
        EXPECT_TRUE(form->SyncRibbonMenu()->isEnabled());
    }
}

// Closing the window while a transfer runs waits for its thread; the end is not shown.
TEST_F(FormTextsTest, WindowFreedDuringATransferWaitsForIt)
{
    ASSERT_NO_FATAL_FAILURE(showWithTheAppDatabase());
    dialogs->AddAnswer(TDialogResult::Yes);
    form->findChild<platform::widgets::RibbonButton *>(QStringLiteral("btnTxtsDe"))->Press();
    {
        std::unique_lock<std::mutex> lock(script.mutex);
        ASSERT_TRUE(script.changed.wait_for(
            lock, std::chrono::seconds(20), [this] { return script.running; }));
    }
    // Freeing the form blocks this thread until the transfer ends, so the release has to come from
    // another one. The 50 milliseconds give the destruction time to begin while the transfer is
    // still held.
    std::thread release([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::lock_guard<std::mutex> lock(script.mutex);
        script.release = true;
        script.changed.notify_all();
    });
    dialogs->ClearCalls();
    form.reset();
    release.join();
    // Delivers whatever the ended transfer may have queued, so that a late message would be seen
    // by the check below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(messages().isEmpty());
}

// The legend's server usage of a client/server host: the main database's size and its
// server label; hidden for a single-user host.
TEST_F(FormTextsTest, LegendShowsTheServerUsageOfAClientServerHost)
{
    form = std::make_unique<TSyncForm>();
    form->show();
    ASSERT_TRUE(waitIdle());
    auto *label = form->findChild<QLabel *>(QStringLiteral("LegendServerLabel"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("0 MB"));
    TAppContext::IsClientServer = false;
    form->SyncRibbonPanel()->ShowView(0);
    EXPECT_TRUE(label->isHidden());
    // The text is still the one from before the first view: for a single-user host the label is
    // hidden without being filled.
    EXPECT_EQ(label->text(), QStringLiteral("0 MB"));
    form->SyncRibbonPanel()->HideView();

    TAppContext::IsClientServer = true;
    form->SyncRibbonPanel()->ShowView(0);
    EXPECT_FALSE(label->isHidden());
    EXPECT_EQ(label->text(), SyncServerUsageText(data.Host()));
    const QRegularExpression shape(
        QStringLiteral("^[0-9.,]+ (Bytes|KB|MB) \\(SQLite 3\\.[0-9.]+\\)$"));
    EXPECT_TRUE(shape.match(label->text()).hasMatch()) << label->text().toStdString();
    form->resize(900, 700);
    form->grab().save(testsupport::artifactsDir(QStringLiteral("sync"))
        + QStringLiteral("/form-legend-server-de.png"));
    form->SyncRibbonPanel()->HideView();
}

// The backstage view opened during a run and after its end, until "OK": no options, and the
// server button off; back on the data tree they return.
TEST_F(FormTextsTest, OptionsAreOutOfReachWhileARunIsShown)
{
    // The host changes a row after the common state: the run has something to take.
    const QStringList rows = data.HostRows(
        QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE [FillID] = ?1 AND [Type] = 3 "
                       "ORDER BY [ID]"),
        { data.HostID(QStringLiteral("Strukture"), LinkFillGuID) });
    ASSERT_FALSE(rows.isEmpty());
    // Here %1 is replaced by arg while ?1 stays for the bound row ID. The change is made before
    // the window loads its data.
    data.Host().ExecSQL(
        QStringLiteral("UPDATE [Checklists] SET [Note] = 'Host', %1 WHERE [UniqueID] = ?1")
            .arg(LaterStamp(QStringLiteral("ChangedData"))),
        { rows[0] });
    ASSERT_NO_FATAL_FAILURE(showWithTheAppDatabase());
    QWidget *na = form->findChild<QWidget *>(QStringLiteral("OptionsNa"));
    QWidget *options = form->findChild<QWidget *>(QStringLiteral("OptionsScrollBox"));
    QWidget *server = form->findChild<QWidget *>(QStringLiteral("SyncServerButton"));
    ASSERT_TRUE(na && options && server);
    form->btnSelAllClick();
    ASSERT_TRUE(waitIdle());
    form->btnStartSyncClick();
    ASSERT_EQ(form->VisibleContent(), vcSync);
    // Opens and closes the view on each call, so the state is checked for a fresh opening and the
    // next step starts with the view closed.
    const auto expectLocked = [&](const char *When) {
        form->SyncRibbonPanel()->ShowView(0);
        EXPECT_FALSE(na->isHidden()) << When;
        EXPECT_TRUE(options->isHidden()) << When;
        EXPECT_FALSE(server->isEnabled()) << When;
        form->SyncRibbonPanel()->HideView();
    };
    expectLocked("during the run");
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return form->ButtonSync()->text() == QStringLiteral("OK"); }, 60000));
    // The tree is already unlocked while the run's page still shows, so the second check proves
    // that the options stay away because of the page and not because of the lock.
    ASSERT_FALSE(IsTreeLocked(false));
    expectLocked("after its end");
    QTest::mouseClick(form->ButtonSync(), Qt::LeftButton);
    ASSERT_EQ(form->VisibleContent(), vcData);
    form->SyncRibbonPanel()->ShowView(0);
    EXPECT_TRUE(na->isHidden());
    EXPECT_FALSE(options->isHidden());
    EXPECT_TRUE(server->isEnabled());
    form->SyncRibbonPanel()->HideView();
}
