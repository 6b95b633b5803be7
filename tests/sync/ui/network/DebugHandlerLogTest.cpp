/*
 * Drives the developer window against a live synchronisation handler and checks its log tree, its
 * option button and its keys. Log entries go into the handler, partly from other threads, and are
 * read back from the window's log model, which shows the newest entry at the top. Handler, dialog
 * service and language belong to the whole process, so they are set up before each test, and the
 * first two are taken down after it, once the window is gone. Each test first insists on a network
 * namespace whose one interface is loopback.
 */
#include "db/DatabaseHandler.h"
#include "platform/dialogs/DialogService.h"
#include "platform/widgets/Ribbon.h"
#include "sync/core/SyncDataContext.h"
#include "sync/core/SyncLocalContext.h"
#include "sync/core/SyncTypes.h"
#include "sync/network/SyncHandler.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/DebugForm.h"
#include "sync/ui/DebugLogModel.h"
#include "sync/ui/SyncForm.h"

#include <gtest/gtest.h>

#include <QNetworkInterface>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using namespace synchronisation;

namespace {

bool InPrivateNetworkNamespace()
{
    const QList<QNetworkInterface> faces = QNetworkInterface::allInterfaces();
    return faces.size() == 1 && faces.front().flags().testFlag(QNetworkInterface::IsLoopBack);
}

class Context : public TSyncLocalContext
{
public:
    std::int64_t GetID(TDataInfo *, const QUuid &) override { return 0; }
};

class DebugHandlerLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InPrivateNetworkNamespace());
        InitializeLanguageUnit();
        SetLanguage(SyncLanguageGerman);
        platform::dialogs::SetDialogService(dialogs);
        handler = CreateSyncHandler();
        form = std::make_unique<TDebugForm>();
    }
    void TearDown() override
    {
        // The window goes while the handler and the dialog service are still there; both were in
        // place when it was made.
        form.reset();
        FreeSyncHandler();
        platform::dialogs::SetDialogService(nullptr);
    }

    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs
        = std::make_shared<platform::dialogs::TScriptedDialogService>();
    TSyncHandler *handler = nullptr;
    std::unique_ptr<TDebugForm> form;
};

// Entries the handler takes on another thread reach the tree on the main thread in the order
// they were logged; debug entries only while the debug switch is on.
TEST_F(DebugHandlerLogTest, EntriesFromTheHandlersThreadArriveInOrder)
{
    // A constant with a literal value can be read in the lambda without being captured. A value
    // known only at run time would have to join the capture list.
    const int count = 40;
    std::thread writer([this] {
        for (int i = 0; i < count; ++i) {
            // The 40 entries split by i % 4: remainder 3 gives 10 errors (3, 7 to 39), remainder 1
            // gives 10 debug entries (1, 5 to 37), and the even numbers give 20 notes.
            if (i % 4 == 3)
                handler->Log(syncLogErrors, QStringLiteral("Fehler %1").arg(i),
                    ESyncException(QStringLiteral("Ursache %1").arg(i)), QString());
            else
                handler->Log(i % 2 ? syncLogDebug : syncLogNotes,
                    QStringLiteral("Eintrag %1").arg(i), QString());
        }
    });
    // Joined before the switch is pressed, so the ten debug entries of the loop are logged while
    // it is still off and must not show up.
    writer.join();
    form->ToggleExtraLog->Press();
    EXPECT_TRUE(handler->LogDebugLevel());
    std::thread debug(
        [this] { handler->Log(syncLogDebug, QStringLiteral("Debug an"), QString()); });
    debug.join();

    // The newest entry is row 0, hence prepend. The list ends with 31 texts: 20 notes, 10 errors
    // and the one debug entry logged after the switch.
    QStringList expected;
    for (int i = 0; i < count; ++i) {
        if (i % 4 == 3)
            expected.prepend(QStringLiteral("Fehler %1").arg(i));
        else if (i % 2 == 0)
            expected.prepend(QStringLiteral("Eintrag %1").arg(i));
    }
    expected.prepend(QStringLiteral("Debug an"));
    TDebugLogModel &model = *form->LogModel();
    // Waits for at least the expected number, so that a surplus row ends the wait and fails the
    // comparison below instead of running into the time limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.TopRowCount() >= expected.size(); }, 60000));
    QStringList shown;
    for (int i = 0; i < model.TopRowCount(); ++i)
        shown << model.TopRow(i)->Text;
    // Row 0 is "Debug an", so row 1 is the loop's last entry, 39, which is an error because 39 % 4
    // is 3. Its second child holds the exception's message.
    EXPECT_EQ(shown, expected);
    // The exception entries keep their message.
    EXPECT_EQ(model.TopRow(1)->Children.at(1)->Text, QStringLiteral("Ursache 39"));
}

// The option goes into the handler's settings; without a database to save them in, the
// failure is logged and the context keeps the new state.
TEST_F(DebugHandlerLogTest, ApplyParentsSavesTheOptionOrLogsTheFailure)
{
    Context context;
    form->SetSources(nullptr, &context, QString());
    form->ApplyParents->Press();
    EXPECT_TRUE(context.FAlwaysApplyParent);
    EXPECT_EQ(handler->Configs().AsString(QStringLiteral("applyparents"), QString()),
        QStringLiteral("1"));
    // Fatal on purpose: the next lines read row 0, which must exist.
    ASSERT_EQ(form->LogModel()->TopRowCount(), 1);
    EXPECT_EQ(form->LogModel()->TopRow(0)->Text, QStringLiteral("Option Apple-Parents"));
    EXPECT_EQ(form->LogModel()->TopRow(0)->ImageIndex, int(syncLogErrors));
    EXPECT_TRUE(form->ApplyParents->Down());
    form->ApplyParents->Press();
    EXPECT_FALSE(context.FAlwaysApplyParent);
    EXPECT_EQ(handler->Configs().AsString(QStringLiteral("applyparents"), QString()),
        QStringLiteral("0"));

    // Started on a host database, the handler keeps the option there.
    QTemporaryDir folder;
    auto host = db::TDatabaseHandler::FromFile(db::dftSqlite, folder.filePath("Data.db3"));
    handler->Initialise(host.get(), syncAppPellix, SyncHandlerVersion, 2026);
    form->LogModel()->Clear();
    // The second press above left the option off, so this one turns it on again. An empty log then
    // means that saving raised no error.
    form->ApplyParents->Press();
    EXPECT_EQ(form->LogModel()->TopRowCount(), 0);
    const QString stored
        = host->CalcString(QStringLiteral("SELECT [Value] FROM [Synchronisation] WHERE [Type]=4"));
    EXPECT_TRUE(stored.contains(QStringLiteral("applyparents"))) << stored.toStdString();
}

} // namespace

namespace {

// The main window opens the developer window on the tab its key names.
TEST(DebugFormKeys, CtrlAltDOpensTheLogAndCtrlAltSTheDatabases)
{
    // The block below ends the main window's life before FreeSyncHandler() runs and the dialog
    // service is taken away.
    ASSERT_TRUE(InPrivateNetworkNamespace());
    InitializeLanguageUnit();
    SetLanguage(SyncLanguageGerman);
    auto dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
    platform::dialogs::SetDialogService(dialogs);
    {
        TSyncForm main;
        auto *debug = new TDebugForm(&main);
        EXPECT_EQ(DebugForm(), debug);
        QTest::keyClick(&main, Qt::Key_D, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(debug->isVisible());
        EXPECT_EQ(debug->dxRibbon1->ActiveTab(), debug->tabLog);
        EXPECT_EQ(debug->MainPages->currentWidget(), debug->pageLog);
        // Hidden again so that the next visibility check can only be satisfied by the next key.
        debug->hide();
        QTest::keyClick(&main, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        EXPECT_TRUE(debug->isVisible());
        EXPECT_EQ(debug->dxRibbon1->ActiveTab(), debug->tabDBs);
        EXPECT_EQ(debug->MainPages->currentWidget(), debug->pageDBs);
        // Without an app storage there is no app copy to browse.
        EXPECT_TRUE(debug->SqlitePath().isEmpty());
        debug->hide();
        // Ctrl+S alone is no key of the developer window.
        QTest::keyClick(&main, Qt::Key_S, Qt::ControlModifier);
        EXPECT_FALSE(debug->isVisible());
    }
    FreeSyncHandler();
    platform::dialogs::SetDialogService(nullptr);
}

} // namespace
