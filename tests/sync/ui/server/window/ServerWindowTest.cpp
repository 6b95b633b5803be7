// The server page inside the real synchronisation window, against a server played on
// 127.0.0.1: entering it from the window, its checks through the window's busy bar and
// message page, leaving it, and the window destroyed while a check runs.
#include "ServerTestSupport.h"
#include "SyncFormSupport.h"

#include "db/DatabaseHandler.h"
#include "platform/widgets/Ribbon.h"
#include "platform/widgets/RibbonBackstage.h"
#include "sync/core/AsyncTask.h"
#include "sync/core/SyncLocalContext.h"
#include "sync/core/SyncStorage.h"
#include "sync/network/SyncHandler.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/ServerConfigHandler.h"
#include "sync/ui/ServerPanel.h"
#include "sync/utils/SyncUtiles.h"
#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>

using namespace synchronisation;
using namespace servertest;
using namespace synctest;

namespace {

// The host program's data context: only its database matters here.
class TServerHostContext : public TSyncLocalContext
{
public:
    std::int64_t GetID(TDataInfo *, const QUuid &) override { return 0; }
};

// The counterpart of UnregisteredAnswer: the same single block with tag 1, differing only in the
// last letter of its string.
QByteArray registeredStatus()
{
    return TBytes().Block(1, TBytes::Str(QStringLiteral("zok:r"))).Data();
}

class ServerWindowTest : public FormTest
{
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        // A fatal failure in the base set-up returns only from that function, so it has to be
        // asked for here before anything is built on it.
        if (HasFatalFailure())
            return;
        HostDatabase = db::TDatabaseHandler::FromFile(db::dftSqlite,
            db::TDatabaseConfigOptions::Empty(), FDir.filePath(QStringLiteral("Host.db3")));
        HostContext.FMain = HostDatabase.get();
        SetProductDataContext(syncPellixData, &HostContext);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the window goes first, while the context and database it works on
        // still exist. The context is then unregistered before its pointer is cleared and the
        // database closed.
        FormTest::TearDown();
        SetProductDataContext(syncPellixData, nullptr);
        HostContext.FMain = nullptr;
        HostDatabase.reset();
    }

    // The window shown and loaded, its network handler started on the host database as the
    // library's start-up does it.
    void OpenWindow()
    {
        // The ASSERT_ macros below leave only this function. Tests therefore call it through
        // ASSERT_NO_FATAL_FAILURE, or they would go on with a null Panel.
        ShowAndLoad();
        TSyncHandler *handler = SyncHandler();
        ASSERT_NE(handler, nullptr);
        handler->Initialise(HostDatabase.get(), syncAppPellix, 1.0f, TAppContext::YearVersion);
        // Unreadable text parses to a null GUID. Without this check the later GUID comparisons
        // could pass with null on both sides.
        ASSERT_FALSE(QUuid::fromString(handler->ServerGuID()).isNull());
        Panel = Form->serverPage()->findChild<TServerPanel *>(QStringLiteral("serverPanel"));
        ASSERT_NE(Panel, nullptr);
    }
    template <typename T> T *child(const char *Name)
    {
        // A function that returns a value can't use ASSERT_NE, so a missing widget is reported by
        // name here and the caller still gets the null pointer.
        T *found = Panel->findChild<T *>(QLatin1String(Name));
        EXPECT_NE(found, nullptr) << Name;
        return found;
    }
    QString sheet() { return child<QStackedWidget>("deviceTabs")->currentWidget()->objectName(); }
    // "Einrichten", the connection data, then "Speichern".
    void apply(int Port)
    {
        // The last click only starts the check; callers wait for CheckRunning to turn false, or
        // for the gate, before they look at results. Index 0 has to select the mode that a
        // TTestServer without a certificate answers.
        QTest::mouseClick(child<QPushButton>("btnServerConfig"), Qt::LeftButton);
        child<QLineEdit>("inpServerHost")->setText(QStringLiteral("127.0.0.1"));
        child<QSpinBox>("inpServerPort")->setValue(Port);
        child<QComboBox>("inpServerHode")->setCurrentIndex(0);
        QTest::mouseClick(child<QPushButton>("btnServerApply"), Qt::LeftButton);
    }
    bool marquee() const { return Form->LoadingBar()->property("marquee").toBool(); }

    std::unique_ptr<db::TDatabaseHandler> HostDatabase;
    TServerHostContext HostContext;
    // Borrowed from the window's widget tree, so it is valid only as long as Form lives.
    TServerPanel *Panel = nullptr;
};

TEST_F(ServerWindowTest, EnteredFromTheWindowAndLeftThroughIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    EXPECT_EQ(Panel->parentWidget(), Form->serverPage());
    // The backstage is opened first so that the later check that it is not showing proves that
    // entering the server page closes it.
    Form->SyncRibbonMenu()->ShowBackstage(true);
    ASSERT_TRUE(Form->SyncRibbonPanel()->IsShowing());

    Form->SyncServerButtonClick();
    EXPECT_EQ(Form->VisibleContent(), vcServer);
    EXPECT_EQ(Form->MainPages()->currentWidget(), Form->serverPage());
    EXPECT_FALSE(Form->bookTab()->TabVisible());
    EXPECT_EQ(Form->SyncRibbonMenu()->ActiveTab(), nullptr);
    EXPECT_FALSE(Form->SyncRibbonPanel()->IsShowing());
    // Pending layout events have to run before the panel's geometry can be compared with its page.
    QCoreApplication::processEvents();
    EXPECT_EQ(Panel->geometry(), Form->serverPage()->rect()) << "the page fills the window's page";

    EXPECT_EQ(Panel->ServerPanelState(), 1);
    EXPECT_EQ(sheet(), QStringLiteral("tabServerDeviceList"));
    EXPECT_TRUE(child<QStackedWidget>("deviceTabs")->isEnabled());
    // No check has run yet; the button becomes enabled after a registered answer, as the next test
    // shows.
    EXPECT_FALSE(child<QToolButton>("btnServerExtra")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("btnServerApply")->isHidden());
    EXPECT_TRUE(child<QPushButton>("btnServerClose")->isEnabled());

    // The client is made for the installation's GUID on the host database, whose device
    // table it creates.
    TServerConfigHandler *client = Panel->ServerConfigHandler();
    ASSERT_NE(client, nullptr);
    // Both texts are compared as parsed GUIDs, so differences in case or braces don't matter.
    EXPECT_EQ(TextToGuID(client->InstanceText()), QUuid::fromString(SyncHandler()->ServerGuID()));
    EXPECT_TRUE(HostDatabase->TableExists(QStringLiteral("SyncServerDevices")));

    // "Schließen" leaves through the window: back to the first steps with the data tab.
    QTest::mouseClick(child<QPushButton>("btnServerClose"), Qt::LeftButton);
    EXPECT_EQ(Form->VisibleContent(), vcHelp);
    EXPECT_EQ(Form->MainPages()->currentWidget(), Form->helpPage());
    EXPECT_TRUE(Form->bookTab()->TabVisible());
    EXPECT_EQ(Form->SyncRibbonMenu()->ActiveTab(), Form->bookTab());
    EXPECT_FALSE(child<QStackedWidget>("deviceTabs")->isEnabled());

    // Entered again through the options' server button (its group is hidden, as nothing in
    // the program shows it), the page keeps its client and lays out its first state again.
    auto *button = Form->findChild<QPushButton *>(QStringLiteral("SyncServerButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(Form->findChild<QWidget *>(QStringLiteral("OptionsServer"))->isHidden());
    Form->SyncRibbonPanelPopup();
    ASSERT_TRUE(button->isEnabled()) << "enabled on the first steps";
    // click() works although the button's group is hidden, but does nothing on a disabled button,
    // hence the assertion before it.
    button->click();
    EXPECT_EQ(Form->VisibleContent(), vcServer);
    EXPECT_EQ(Panel->ServerConfigHandler(), client);
    EXPECT_EQ(Form->MainPages()->currentWidget(), Form->serverPage());
    EXPECT_TRUE(child<QStackedWidget>("deviceTabs")->isEnabled());
}

TEST_F(ServerWindowTest, ChecksUseTheWindowsBusyBarAndMessagePage)
{
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    // Declared before the server, whose answer function refers to it, so that it is destroyed
    // after the server's thread has ended.
    TAnswerGate gate;
    TTestServer server([&](const TReceived &) { return gate.Hold(registeredStatus()); });
    Form->SyncServerButtonClick();

    // A registered answer: the bar runs during the check, the device sheet comes back.
    apply(server.Port());
    // Once the request is inside the gate the check can't finish, so the busy bar is looked at
    // without racing the answer.
    ASSERT_TRUE(ServeUntil([&] { return gate.Inside(); }));
    EXPECT_TRUE(marquee());
    gate.Open();
    ASSERT_TRUE(ServeUntil([&] { return !Panel->CheckRunning(); }));
    EXPECT_FALSE(marquee());
    EXPECT_EQ(Form->LoadingBar()->value(), 0);
    EXPECT_EQ(Panel->ServerPanelState(), 1);
    EXPECT_EQ(Form->MainPages()->currentWidget(), Form->serverPage());
    EXPECT_TRUE(child<QToolButton>("btnServerExtra")->isEnabled());
    const QList<TReceived> received = server.Received();
    ASSERT_EQ(received.size(), 1);
    const QByteArray query("/status?i=");
    ASSERT_TRUE(received[0].Path.startsWith(query)) << received[0].Path.toStdString();
    // Path is the request target as sent, so the GUID after "/status?i=" is still percent-encoded
    // and is decoded before parsing.
    EXPECT_EQ(TextToGuID(QUrl::fromPercentEncoding(received[0].Path.mid(query.size()))),
        QUuid::fromString(SyncHandler()->ServerGuID()));

    // A server that is down: the window's message page in each language, then "OK" back to
    // the page.
    int downPort = 0;
    {
        // The server lives only for this block. Its port was really bound a moment ago and has no
        // listener afterwards, so a connection to it fails; the answer function is never needed.
        TTestServer gone([](const TReceived &) { return TAnswer(); });
        downPort = gone.Port();
    }
    struct Case
    {
        int language;
        const char *title;
        const char *text;
    } const cases[] = {
        { SyncLanguageGerman, "Server Verbindungsdaten",
            "Mit den angegebenen Verbindungsdaten\rkonnte der Server nicht ereicht werden." },
        { SyncLanguageEnglish, "Server connection data",
            "Using the specified connection data\rthe server couldn't be reached." },
    };
    // The first pass enters a page that is already showing, after a successful check; the second
    // comes from the first steps, where the pass before it ended.
    for (const Case &c : cases) {
        SetLanguage(c.language);
        Form->SyncServerButtonClick();
        apply(downPort);
        ASSERT_TRUE(ServeUntil([&] { return !Panel->CheckRunning(); })) << c.title;
        EXPECT_FALSE(marquee()) << c.title;
        EXPECT_EQ(Form->VisibleContent(), vcMsg) << c.title;
        EXPECT_EQ(Form->MainPages()->currentWidget(), Form->msgPage()) << c.title;
        EXPECT_EQ(Form->Label2()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(Message(), QString::fromUtf8(c.text));
        ASSERT_FALSE(Form->MsgBoxButton()->isHidden()) << c.title;
        QTest::mouseClick(Form->MsgBoxButton(), Qt::LeftButton);
        EXPECT_EQ(Form->VisibleContent(), vcServer) << c.title;
        EXPECT_EQ(Form->MainPages()->currentWidget(), Form->serverPage()) << c.title;
        // After a failed check the page returns to the connection data, not to the device list, so
        // that the input can be corrected and applied again.
        EXPECT_EQ(sheet(), QStringLiteral("tabServerConfigs")) << c.title;
        EXPECT_TRUE(child<QPushButton>("btnServerApply")->isEnabled()) << c.title;
        EXPECT_TRUE(child<QPushButton>("btnServerClose")->isEnabled()) << c.title;
        // The client is no longer registered: "Abbrechen" leaves the page.
        QTest::mouseClick(child<QPushButton>("btnServerClose"), Qt::LeftButton);
        EXPECT_EQ(Form->VisibleContent(), vcHelp) << c.title;
        EXPECT_EQ(Form->MainPages()->currentWidget(), Form->helpPage()) << c.title;
    }
}

TEST_F(ServerWindowTest, WindowDestroyedWhileACheckRuns)
{
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    // The page's own way of making its client, kept as a weak reference to see it go.
    std::weak_ptr<TServerConfigHandler> made;
    const QUuid guid = QUuid::fromString(SyncHandler()->ServerGuID());
    // Set before the page is entered, because the page keeps the client it has once made. The
    // lambda refers to locals of this test, which is fine as the window is destroyed within it.
    Panel->SetHandlerFactory([&] {
        auto client = std::make_shared<TServerConfigHandler>(
            guid, HostDatabase.get(), nullptr, ServerHttpSettings());
        // A weak reference adds no owner, so expired() shows exactly when the page and the check
        // have both let go.
        made = client;
        return client;
    });
    TAnswerGate gate;
    TTestServer server([&](const TReceived &) { return gate.Hold(registeredStatus()); });
    Form->SyncServerButtonClick();
    apply(server.Port());
    ASSERT_TRUE(ServeUntil([&] { return gate.Inside(); }));

    // The request is still held in the gate here, so the window goes away in the middle of the
    // check. Panel pointed into the window and is cleared with it.
    Form.reset();
    Panel = nullptr;
    // With the page gone, the running check must be what still owns the client.
    EXPECT_FALSE(made.expired()) << "the running check lost its client";
    gate.Open();
    // The check gives up its share only when its task ends, so the wait comes before the next
    // expectation. It also ensures that the client, which holds a plain pointer to HostDatabase,
    // is done before TearDown closes the database.
    ASSERT_TRUE(WaitForAsyncTasks(60000));
    EXPECT_TRUE(made.expired()) << "the client outlived its check";
    EXPECT_EQ(server.Received().size(), 1);
}

TEST_F(ServerWindowTest, Screenshots)
{
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    Form->resize(900, 680);
    Form->SyncServerButtonClick();
    const QString dir = testsupport::artifactsDir(QStringLiteral("sync"));
    // Saves four pictures, form-server-de-1.png, de-0, en-1 and en-0. English has to come last,
    // because the button text expected after the loops is the English one.
    for (const auto &[language, code] :
        { std::pair { SyncLanguageGerman, "de" }, std::pair { SyncLanguageEnglish, "en" } }) {
        SetLanguage(language);
        for (const int state : { 1, 0 }) {
            Panel->SetServerPanelState(state);
            // Lets the new state and language be laid out before the window is grabbed.
            QCoreApplication::processEvents();
            const QString file = dir
                + QStringLiteral("/form-server-%1-%2.png").arg(QLatin1String(code)).arg(state);
            EXPECT_TRUE(Form->grab().save(file)) << file.toStdString();
        }
    }
    EXPECT_EQ(child<QToolButton>("btnServerExtra")->text(), QStringLiteral("Search"));
}

} // namespace
