// The Dropbox sign-in window against the fake service on 127.0.0.1: the test plays the user's
// browser, which follows the service's redirect to the window's listener.
#include "DropBoxFixture.h"
#include "DropBoxSignInBrowser.h"

#include "db/DatabaseHandler.h"
#include "tests/support/TestSupport.h"
#include "platform/dialogs/DialogService.h"
#include "sync/core/AccountSecret.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncAccountInfo.h"
#include "sync/devices/SyncDropBox.h"
#include "sync/network/SyncSettingsTable.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/DropBoxSignInForm.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <chrono>
#include <future>
#include <optional>
#include <random>
#include <thread>

using namespace synchronisation;
using signintest::TPageAnswer;
using signintest::browserGet;

namespace {

// A port nobody listens on right now.
int freePort()
{
    // Port 0 lets the system pick a free port. The probe closes when it goes out of scope at the
    // return, so the window's listener can bind the number afterwards.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Polls Condition while the calling thread's events are served, so work queued for the window goes
// on. Returns false once Ms milliseconds have passed without the condition; callers that rely on
// it wrap the call in ASSERT_TRUE.
bool serveUntil(const std::function<bool()> &Condition, int Ms = 20000)
{
    return QTest::qWaitFor(Condition, Ms);
}

// Runs a browser request on a thread of its own while the window's thread serves its events.
TPageAnswer browse(const QString &Address, const QString &CaFile = QString())
{
    // [=] copies both strings into the lambda, so the request's thread shares nothing with the
    // caller.
    auto pending = std::async(std::launch::async, [=] { return browserGet(Address, CaFile); });
    // Asking with a zero wait keeps the event loop turning. Going straight to get() would block
    // this thread, which the listener needs in order to answer a redirect.
    serveUntil([&] { return pending.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
    return pending.get();
}

const char *const ContinueGerman = "Bitte fahren Sie in der Varnok Software fort.";
const char *const ContinueEnglish = "Please continue in the Varnok software.";
const char *const UnknownGerman = "Unbekannte Anfrage.";
const char *const UnknownEnglish = "Unknown Request.";

// Sets up one sign-in environment per test: the base fixture's fake service, a free port for the
// listener, a temporary folder with a fresh SQLite database, and scripted dialogs that record what
// the window would open. The usual course is MakeForm(), StartLogin(), SignInInBrowser() and then
// a wait for accountShown(), because the browser has its page before the worker has redeemed the
// code. Sign-in settings, secret folder, dialog service, language and user number are global to
// the process, so SetUp() sets them before a window exists and TearDown() resets them.
class DropBoxSignInTest : public dropboxtest::DropBoxFixture
{
protected:
    void SetUp() override
    {
        DropBoxFixture::SetUp();
        ASSERT_TRUE(FDir.isValid());
        TDropBoxSignInSettings settings;
        settings.Port = freePort();
        settings.Client = DropBoxFixture::Settings();
        // Taken before the next line replaces them, so that TearDown() can put them back.
        FOldSettings = DropBoxSignInSettings();
        SetDropBoxSignInSettings(settings);
        SignIn = settings;
        SetAccountSecretFolder(FDir.path());
        Database = db::TDatabaseHandler::FromFile(
            db::dftSqlite, FDir.filePath(QStringLiteral("host.db3")));
        Table = std::make_unique<TSyncSettingsTable>(Database.get());
        Table->EnsureTable();
        Dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
        platform::dialogs::SetDialogService(Dialogs);
        // The tests compare literal German texts unless they switch the language themselves.
        SetLanguage(SyncLanguageGerman);
        FOldUser = TAppContext::UserID;
        TAppContext::UserID = 0;
    }

    void TearDown() override
    {
        // The window was given the table's raw pointer and the table the database's, so they go in
        // the reverse order of their making.
        Form.reset();
        Table.reset();
        Database.reset();
        platform::dialogs::SetDialogService(nullptr);
        SetAccountSecretFolder(QString());
        SetDropBoxSignInSettings(FOldSettings);
        TAppContext::UserID = FOldUser;
        SetLanguage(SyncLanguageGerman);
        DropBoxFixture::TearDown();
    }

    void MakeForm()
    {
        // The first callback collects the storages the window hands out. The second stands in for
        // making a storage: it keeps the account, the locale and the signed-in client for the test
        // and returns no storage.
        Form = std::make_unique<TSyncDropBoxForm>(
            nullptr, Table.get(), [this](TSyncStoragePtr Storage) { Added.append(Storage); },
            [this](TSyncAccountInfo *Account, const QString &Locale,
                std::unique_ptr<TSyncDropBox> Client) -> TSyncStoragePtr {
                MadeFor = Account;
                MadeLocale = Locale;
                // Read before the move below, which leaves Client null.
                HandedToken = Client ? Client->Token() : QString();
                HandedClient = std::move(Client);
                return nullptr;
            });
        Form->show();
        QApplication::processEvents();
    }

    template <class T> T *child(const char *Name) const
    {
        // Looks a control up by object name and type, so renaming one in the window means changing
        // the tests that use it.
        return Form->findChild<T *>(QLatin1String(Name));
    }
    QString status() const { return child<QLabel>("LabelStatus")->text(); }
    // The colour inside the logo's lowest rhombus.
    QColor LogoColour() const
    {
        // Half the width and three quarters of the height, in the pixmap's own pixels: a logo of
        // 64 by 64 is read at (32, 48).
        const QImage logo = child<QLabel>("DropboxLogo")->pixmap().toImage();
        return logo.pixelColor(logo.width() / 2, logo.height() / 2 + logo.height() / 4);
    }
    // isVisible() is also false while the window itself is hidden, so this needs a shown form.
    bool accountShown() const { return child<QGroupBox>("cxGroupBox1")->isVisible(); }
    bool failed() const
    {
        // Compares with the text of the current language, so it works in German and in English.
        return child<QLabel>("LabelStatus")->text() == SyncText(sDropboxError);
    }

    // The address the window handed the browser.
    QString OpenedAddress() const
    {
        // The last recorded call wins, and the result is empty when nothing was opened. Calls pile
        // up over several windows, so a test that makes more than one clears them first.
        QString address;
        for (const platform::dialogs::TDialogCall &call : Dialogs->Calls())
            if (call.operation == platform::dialogs::TDialogCall::OpenDocument)
                address = call.text;
        return address;
    }

    void StartLogin()
    {
        QTest::mouseClick(child<QPushButton>("ButtonStartLogin"), Qt::LeftButton);
        // A failed ASSERT leaves this helper, not the test that called it.
        ASSERT_FALSE(OpenedAddress().isEmpty());
    }

    // The browser opens the sign-in page and follows its redirect to the window.
    TPageAnswer SignInInBrowser()
    {
        // The first request goes over HTTPS to the fake service and needs its test authority.
        const TPageAnswer page = browse(OpenedAddress(), Certificates->CaFile());
        EXPECT_EQ(page.Status, 302) << page.Body.toStdString();
        // Without a redirect there is no address to follow, so the caller gets the service's own
        // page.
        if (page.Status != 302)
            return page;
        // Location points at the window's listener over plain HTTP, so no authority file is
        // passed.
        return browse(QString::fromUtf8(page.Location));
    }

    QString Listener(const QString &Query) const
    {
        // Query is whatever follows the slash: "?code=abc" asks the root with a query,
        // "favicon.ico" asks for a path.
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(SignIn.Port).arg(Query);
    }

    int StoredRows() const
    {
        // Counts the rows of type 2, the number that a stored account also carries in its "type"
        // value.
        return Database
            ->CalcSQL(QStringLiteral("SELECT COUNT(*) FROM [Synchronisation] WHERE [Type] = 2"))
            .toInt();
    }
    QString StoredRow() const
    {
        // Reads a single value, so a test first checks that StoredRows() is 1.
        return Database
            ->CalcSQL(QStringLiteral("SELECT [Value] FROM [Synchronisation] WHERE [Type] = 2"))
            .toString();
    }
    int StoredUser() const
    {
        return Database
            ->CalcSQL(QStringLiteral("SELECT [User] FROM [Synchronisation] WHERE [Type] = 2"))
            .toInt();
    }

    // Declared first and so removed last, after the members that may use files in it.
    QTemporaryDir FDir;
    // Copy of what SetUp() put in force; its port tells the tests where the window listens.
    TDropBoxSignInSettings SignIn;
    std::unique_ptr<db::TDatabaseHandler> Database;
    std::unique_ptr<TSyncSettingsTable> Table;
    std::shared_ptr<platform::dialogs::TScriptedDialogService> Dialogs;
    std::unique_ptr<TSyncDropBoxForm> Form;
    QList<TSyncStoragePtr> Added;
    // Not owned here. It stays null until the window asks for a storage, so null shows that no
    // account was made.
    TSyncAccountInfo *MadeFor = nullptr;
    QString MadeLocale;
    // The access token at the moment of the hand-over, for comparing with the stored row.
    QString HandedToken;
    // Owned by the test from the hand-over on, so the client outlives the window.
    std::unique_ptr<TSyncDropBox> HandedClient;

private:
    TDropBoxSignInSettings FOldSettings;
    std::int32_t FOldUser = 0;
};

// Follows one sign-in from the button to the database and back: the address given to the browser,
// the page it gets, the code exchange, the stored row, and a fresh load of that row.
TEST_F(DropBoxSignInTest, TheBrowserSignInEndsWithTheAccountStoredProtected)
{
    TAppContext::UserID = 7;
    MakeForm();
    EXPECT_EQ(Form->objectName(), QStringLiteral("SyncDropBoxForm"));
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("DropBox Account hinzufügen"));
    EXPECT_EQ(child<QPushButton>("ButtonClose")->text(), QStringLiteral("Abbrechen"));
    EXPECT_FALSE(accountShown());
    // The logo is blue here; after a failed sign-in the same spot has to read below 80.
    EXPECT_GT(LogoColour().blue(), 200) << LogoColour().name().toStdString();
    StartLogin();

    // The sign-in page's members, in their order, with the proof key's challenge.
    const QUrl opened(OpenedAddress());
    EXPECT_EQ(opened.path(), QStringLiteral("/oauth2/authorize"));
    // queryItems() keeps the order of the address, so the comparison below also fixes the order of
    // the parameters.
    const QList<QPair<QString, QString>> items
        = QUrlQuery(opened).queryItems(QUrl::FullyDecoded);
    QStringList names;
    for (const auto &item : items)
        names << item.first;
    EXPECT_EQ(names,
        QStringList({ "response_type", "client_id", "redirect_uri", "force_reauthentication",
            "locale", "state", "code_challenge", "code_challenge_method", "token_access_type" }));
    const QUrlQuery query(opened);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
        QStringLiteral("http://127.0.0.1:%1/").arg(SignIn.Port));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("locale")), QStringLiteral("DE"));
    // This value comes back with the redirect, where the listener compares it with the token
    // exactly, letter case included.
    EXPECT_EQ(query.queryItemValue(QStringLiteral("state")), Form->RequestToken());
    // QUuid::fromString() gives a null id for text that is not a UUID.
    EXPECT_TRUE(QUuid::fromString(Form->RequestToken()).isNull() == false);
    EXPECT_EQ(Form->RequestToken(), Form->RequestToken().toLower());
    EXPECT_EQ(status(), QStringLiteral("Warte auf DropBox-Login ..."));
    EXPECT_FALSE(child<QPushButton>("ButtonStartLogin")->isVisible());
    // A client_secret parameter would contain this word; the sign-in relies on the proof key
    // instead.
    EXPECT_FALSE(opened.toString().contains(QStringLiteral("secret")));

    const TPageAnswer page = SignInInBrowser();
    EXPECT_EQ(page.Status, 200);
    EXPECT_TRUE(page.Body.contains(ContinueGerman)) << page.Body.toStdString();
    EXPECT_TRUE(page.Body.contains("<title>Dropbox Login</title>"));
    EXPECT_TRUE(page.Body.contains("charset=\"utf-8\""));
    // The browser already has its answer here, while the worker may still be redeeming the code.
    ASSERT_TRUE(serveUntil([&] { return accountShown(); }));
    // The label keeps the new text although it is hidden once the account shows.
    EXPECT_EQ(status(), QStringLiteral("DropBox-Login erkannt."));
    EXPECT_FALSE(child<QLabel>("LabelStatus")->isVisible());
    EXPECT_EQ(child<QLineEdit>("cxTextEdit1")->text(), QStringLiteral("Ann Site (ann@site.example)"));
    EXPECT_TRUE(child<QGroupBox>("cxRadioGroup1")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>("cxRadioGroup1OnlyMe")->isChecked());
    EXPECT_TRUE(child<QPushButton>("ButtonClose")->isEnabled());
    EXPECT_FALSE(Form->WorkerRunning());

    // The code went to the token endpoint with the verifier and nothing secret.
    bool exchanged = false;
    for (const dropboxtest::TReceived &received : Fake->Received())
        if (received.Path == "/oauth2/token") {
            // Without this flag the checks would also pass if no token request had arrived at all.
            exchanged = true;
            EXPECT_TRUE(received.Body.contains("code_verifier="));
            EXPECT_FALSE(received.Body.contains("secret"));
            // An empty header means that no client credentials went along by HTTP authentication
            // either.
            EXPECT_TRUE(received.Authorization.isEmpty());
        }
    EXPECT_TRUE(exchanged);

    // Changes the suggested name, so that the stored "name" can be told from the account's own.
    // The "email" value must not follow this change.
    child<QLineEdit>("cxTextEdit1")->setText(QStringLiteral("Baustelle"));
    QTest::mouseClick(child<QPushButton>("ButtonApply"), Qt::LeftButton);
    EXPECT_EQ(Form->result(), QDialog::Accepted);
    EXPECT_FALSE(Form->isVisible());
    // MadeFor is used on the next line, so a null has to end the test here.
    ASSERT_NE(MadeFor, nullptr);
    EXPECT_EQ(MadeFor->User(), 7);
    EXPECT_EQ(MadeLocale, QStringLiteral("DE"));
    EXPECT_FALSE(HandedToken.isEmpty());
    ASSERT_EQ(StoredRows(), 1);
    EXPECT_EQ(StoredUser(), 7);
    const QString row = StoredRow();
    // contains() is true for an empty string, so a missing token fails this check too.
    EXPECT_FALSE(row.contains(HandedToken));
    EXPECT_FALSE(row.contains(HandedClient->RefreshToken()));
    TSyncValues stored;
    stored.Decode(row);
    EXPECT_EQ(stored.AsString(QStringLiteral("type"), QString()), QStringLiteral("2"));
    EXPECT_EQ(stored.AsString(QStringLiteral("email"), QString()), QStringLiteral("ann@site.example"));
    EXPECT_EQ(stored.AsString(QStringLiteral("name"), QString()), QStringLiteral("Baustelle"));
    EXPECT_TRUE(TAccountSecret::IsProtected(stored.AsString(QStringLiteral("token"), QString())));
    EXPECT_TRUE(TAccountSecret::IsProtected(stored.AsString(QStringLiteral("refresh"), QString())));

    // The account loads again with usable tokens, and the client stays signed in.
    TSyncSettingsTable again(Database.get());
    again.LoadAccounts(7);
    ASSERT_EQ(again.Accounts().size(), 1u);
    EXPECT_EQ(again.Accounts().at(0)->Infos().AsString(QStringLiteral("token"), QString()),
        HandedToken);
    // Destroying the window must not revoke the token, since the accepted account's client has
    // left it. The call through HandedClient then shows that the token still works.
    Form.reset();
    EXPECT_EQ(Fake->Count("/2/auth/token/revoke"), 0);
    TSyncDropBoxAccountInfo info;
    HandedClient->GetAccountInfo(info);
    EXPECT_TRUE(info.Success);
}

// Who the account is for: the first item stores user 0, which every user loads.
TEST_F(DropBoxSignInTest, TheAvailabilityDecidesTheStoredUser)
{
    // With user 0 the choice is disabled, "only me" is not checked, and 0 is stored. User 7 starts
    // with "only me" and stores 7, unless "for all" is clicked, which stores 0.
    const struct
    {
        std::int32_t User;
        bool ChooseAll;
        bool Enabled;
        bool OnlyMeChosen;
        std::int32_t Stored;
    } cases[] = { { 0, false, false, false, 0 }, { 7, false, true, true, 7 },
        { 7, true, true, true, 0 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "user " << c.User << " all " << c.ChooseAll);
        // StoredRows() must be 1 in each round, so the row of the round before goes first.
        Database->ExecSQL(QStringLiteral("DELETE FROM [Synchronisation] WHERE [Type] = 2"));
        TAppContext::UserID = c.User;
        // An address left from the round before would let StartLogin() pass without a new one.
        Dialogs->ClearCalls();
        MakeForm();
        StartLogin();
        SignInInBrowser();
        ASSERT_TRUE(serveUntil([&] { return accountShown(); }));
        EXPECT_EQ(child<QGroupBox>("cxRadioGroup1")->isEnabled(), c.Enabled);
        EXPECT_EQ(child<QRadioButton>("cxRadioGroup1OnlyMe")->isChecked(), c.OnlyMeChosen);
        // Qt takes clicks on a radio button on its indicator and text, which need not reach the
        // middle of a wide control. The click therefore goes 6 pixels from the left edge, at half
        // height.
        if (c.ChooseAll)
            QTest::mouseClick(child<QRadioButton>("cxRadioGroup1ForAll"), Qt::LeftButton, {},
                QPoint(6, child<QRadioButton>("cxRadioGroup1ForAll")->height() / 2));
        QTest::mouseClick(child<QPushButton>("ButtonApply"), Qt::LeftButton);
        ASSERT_EQ(StoredRows(), 1);
        EXPECT_EQ(StoredUser(), c.Stored);
        if (c.Stored == 0) {
            // Reads the shared account back as user 0; a token that is not empty shows that it can
            // be unprotected again.
            TSyncSettingsTable other(Database.get());
            other.LoadAccounts(0);
            ASSERT_EQ(other.Accounts().size(), 1u);
            EXPECT_FALSE(
                other.Accounts().at(0)->Infos().AsString(QStringLiteral("token"), QString())
                    .isEmpty());
        }
        // MakeForm() builds the new window before its assignment destroys the old one. Resetting
        // first keeps two windows from existing together with one port between them.
        Form.reset();
        HandedClient.reset();
    }
}

// A cancel once the account is known has to undo the sign-in at the service, and the storage
// callback must not run.
TEST_F(DropBoxSignInTest, CancelAfterTheSignInRevokesTheTokenAndStoresNothing)
{
    MakeForm();
    StartLogin();
    SignInInBrowser();
    ASSERT_TRUE(serveUntil([&] { return accountShown(); }));
    QTest::mouseClick(child<QPushButton>("ButtonClose"), Qt::LeftButton);
    EXPECT_EQ(Form->result(), QDialog::Rejected);
    EXPECT_FALSE(Form->isVisible());
    // No events are served after the click, so the revoke request has to have reached the fake by
    // the time the click returns.
    EXPECT_EQ(Fake->Count("/2/auth/token/revoke"), 1);
    EXPECT_EQ(StoredRows(), 0);
    EXPECT_EQ(MadeFor, nullptr);
    // After the window closed, its listener takes nothing more.
    EXPECT_EQ(browserGet(Listener(QStringLiteral("?state=x&code=y")), QString()).Status, 0);
}

// Runs the sign-in in English, with both pages the listener can send, and then switches the
// language under the open window.
TEST_F(DropBoxSignInTest, EnglishTextsAndLocale)
{
    SetLanguage(SyncLanguageEnglish);
    MakeForm();
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Add Dropbox account"));
    EXPECT_EQ(child<QPushButton>("ButtonStartLogin")->text(),
        QStringLiteral("Open Dropbox Login-Webpage\nin the default browser"));
    EXPECT_EQ(child<QPushButton>("ButtonClose")->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(child<QPushButton>("ButtonApply")->text(), QStringLiteral("Add"));
    EXPECT_EQ(child<QGroupBox>("cxRadioGroup1")->title(), QStringLiteral("Available for..."));
    EXPECT_EQ(child<QGroupBox>("cxGroupBox2")->title(), QStringLiteral("View name"));
    StartLogin();
    EXPECT_EQ(QUrlQuery(QUrl(OpenedAddress())).queryItemValue(QStringLiteral("locale")),
        QStringLiteral("EN"));
    EXPECT_EQ(status(), QStringLiteral("Wait for DropBox-Login ..."));
    // This refusal carries neither code nor state. The listener shows the unknown page and goes on
    // waiting, so the sign-in after it succeeds.
    const TPageAnswer unknown = browse(Listener(QStringLiteral("?error=access_denied")));
    EXPECT_TRUE(unknown.Body.contains(UnknownEnglish)) << unknown.Body.toStdString();
    const TPageAnswer page = SignInInBrowser();
    EXPECT_TRUE(page.Body.contains(ContinueEnglish)) << page.Body.toStdString();
    ASSERT_TRUE(serveUntil([&] { return accountShown(); }));
    EXPECT_EQ(status(), QStringLiteral("Recognized Dropbox-Login."));

    // A switch of the language while the window is open reaches it.
    SetLanguage(SyncLanguageGerman);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("DropBox Account hinzufügen"));
    EXPECT_EQ(child<QPushButton>("ButtonApply")->text(), QStringLiteral("Hinzufügen"));
}

// What reaches the listener before and after the one redirect it waits for.
TEST_F(DropBoxSignInTest, RequestsOtherThanTheRedirectChangeNothing)
{
    MakeForm();
    StartLogin();
    // The cases below are variations on this value, the one the listener waits for.
    const QString state = Form->RequestToken();
    // The cases show how the listener sorts requests. The icon gets an empty 404. A request
    // without a code or without a state gets the unknown page with 200. One that has both but a
    // wrong state, or a second code or state, gets an empty 404: "?code=a&code=b" with the right
    // state has two codes and is turned down.
    const struct
    {
        const char *Name;
        QString Query;
        int Status;
        const char *Body; // nullptr: empty
    } cases[] = {
        { "favicon", QStringLiteral("favicon.ico"), 404, nullptr },
        { "refused in the browser", QStringLiteral("?error=access_denied&state=") + state, 200,
            UnknownGerman },
        { "no code", QStringLiteral("?state=") + state, 200, UnknownGerman },
        { "no state", QStringLiteral("?code=abc"), 200, UnknownGerman },
        { "other path", QStringLiteral("robots.txt"), 200, UnknownGerman },
        { "state in other case", QStringLiteral("?code=abc&state=") + state.toUpper(), 404,
            nullptr },
        { "other state", QStringLiteral("?code=abc&state=00000000-0000-0000-0000-000000000000"),
            404, nullptr },
        { "two states", QStringLiteral("?code=abc&state=%1&state=x").arg(state), 404, nullptr },
        { "code twice", QStringLiteral("?code=a&code=b&state=%1").arg(state), 404, nullptr },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TPageAnswer answer = browse(Listener(c.Query));
        EXPECT_EQ(answer.Status, c.Status);
        if (c.Body)
            EXPECT_TRUE(answer.Body.contains(c.Body)) << answer.Body.toStdString();
        else
            EXPECT_TRUE(answer.Body.isEmpty()) << answer.Body.toStdString();
        // Runs whatever the request may have queued for the window, so that a wrong start of the
        // worker would show in the checks below.
        QApplication::processEvents();
        EXPECT_EQ(status(), QStringLiteral("Warte auf DropBox-Login ..."));
        EXPECT_FALSE(Form->WorkerRunning());
    }
    EXPECT_EQ(Fake->Count("/oauth2/token"), 0);

    // The redirect itself is taken once; then the listener is gone.
    const TPageAnswer page = SignInInBrowser();
    EXPECT_TRUE(page.Body.contains(ContinueGerman));
    ASSERT_TRUE(serveUntil([&] { return accountShown(); }));
    // Carries the right state, so it is the closed listener that turns it away; status 0 stands
    // for no answer.
    const TPageAnswer again = browse(Listener(QStringLiteral("?code=again&state=") + state));
    EXPECT_EQ(again.Status, 0) << again.Body.toStdString();
    QApplication::processEvents();
    EXPECT_FALSE(Form->WorkerRunning());
    EXPECT_EQ(Fake->Count("/oauth2/token"), 1);
}

// The window must notice a taken port before it sends the user to the service, since the redirect
// could not reach it. The holder keeps the port until the test ends.
TEST_F(DropBoxSignInTest, ABusyPortOpensNoBrowser)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, quint16(SignIn.Port)));
    MakeForm();
    // Clicked directly, because StartLogin() asserts that an address was opened.
    QTest::mouseClick(child<QPushButton>("ButtonStartLogin"), Qt::LeftButton);
    EXPECT_TRUE(OpenedAddress().isEmpty());
    ASSERT_FALSE(Dialogs->Calls().isEmpty());
    EXPECT_EQ(Dialogs->Calls().last().operation, platform::dialogs::TDialogCall::ShowMessage);
    EXPECT_TRUE(Dialogs->Calls().last().text.contains(QString::number(SignIn.Port)));
    EXPECT_TRUE(child<QPushButton>("ButtonStartLogin")->isVisible());
    EXPECT_FALSE(child<QLabel>("LabelStatus")->isVisible());
    // Port 0 means that the window has no listener.
    EXPECT_EQ(Form->ListenerPort(), 0);
}

TEST_F(DropBoxSignInTest, ARefusedExchangeShowsTheFailure)
{
    // An answer returned here replaces the fake service's own, and std::nullopt lets the request
    // through to it. Other paths, the sign-in page among them, work as usual.
    Fake->SetInjector([](const dropboxtest::TReceived &Received) -> std::optional<dropboxtest::TInjected> {
        if (Received.Path == "/oauth2/token")
            return dropboxtest::TInjected { 400, "{\"error\": \"invalid_grant\"}", "application/json", {} };
        return std::nullopt;
    });
    MakeForm();
    StartLogin();
    const TPageAnswer page = SignInInBrowser();
    // The browser learns nothing of the outcome.
    EXPECT_TRUE(page.Body.contains(ContinueGerman));
    // Both conditions matter: the close button checked below is disabled while a worker runs.
    ASSERT_TRUE(serveUntil([&] { return failed() && !Form->WorkerRunning(); }));
    EXPECT_TRUE(child<QLabel>("LabelStatus")->isVisible());
    EXPECT_EQ(status(), QStringLiteral("Es ist ein Fehler aufgetreten."));
    EXPECT_EQ(child<QPushButton>("ButtonClose")->text(), QStringLiteral("Schließen"));
    EXPECT_TRUE(child<QPushButton>("ButtonClose")->isEnabled());
    EXPECT_FALSE(accountShown());
    // The logo turned from blue to black.
    EXPECT_LT(LogoColour().blue(), 80) << LogoColour().name().toStdString();
    QTest::mouseClick(child<QPushButton>("ButtonClose"), Qt::LeftButton);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(StoredRows(), 0);
}

// While the worker redeems the code the window stays; afterwards it closes.
TEST_F(DropBoxSignInTest, ClosingIsRefusedWhileTheWorkerRuns)
{
    // The fake is held inside the token request through this promise, which keeps the worker busy
    // for as long as the test needs.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Written on the fake's thread and read on this one.
    std::atomic<bool> held = false;
    Fake->SetInjector([&](const dropboxtest::TReceived &Received) -> std::optional<dropboxtest::TInjected> {
        if (Received.Path == "/oauth2/token") {
            held = true;
            released.wait();
        }
        return std::nullopt;
    });
    MakeForm();
    StartLogin();
    SignInInBrowser();
    // Once held is set the request has arrived, and the worker cannot finish before set_value().
    ASSERT_TRUE(serveUntil([&] { return held.load() && Form->WorkerRunning(); }));
    EXPECT_FALSE(child<QPushButton>("ButtonClose")->isEnabled());
    // Three ways to close a dialog: close(), reject() and the Escape key. Each has to leave it
    // open.
    Form->close();
    Form->reject();
    QTest::keyClick(Form.get(), Qt::Key_Escape);
    EXPECT_TRUE(Form->isVisible());
    // From here the fake gives its normal answer and the sign-in ends well.
    release.set_value();
    ASSERT_TRUE(serveUntil([&] { return accountShown(); }));
    // Closing the window at this point counts as a cancel, so the token is revoked.
    Form->close();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Fake->Count("/2/auth/token/revoke"), 1);
    // The injector refers to locals of this test, so it is taken out before they end.
    Fake->SetInjector(nullptr);
}

// The redirect arrives while the window's thread does not serve its events, and the window is
// closed then: the listener's thread gives up waiting, and nothing is started.
TEST_F(DropBoxSignInTest, ClosingWhileARedirectWaitsForTheWindowDoesNotHang)
{
    MakeForm();
    StartLogin();
    // Stops at the service's redirect. The second request runs on its own thread below while this
    // one serves no events, unlike in browse().
    const TPageAnswer page = browse(OpenedAddress(), Certificates->CaFile());
    ASSERT_EQ(page.Status, 302);
    auto pending = std::async(std::launch::async,
        [location = QString::fromUtf8(page.Location)] { return browserGet(location, QString()); });
    // Give the request time to reach the listener, which waits for this thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // If closing waited for the listener while the listener waited for this thread, neither would
    // go on.
    Form->done(QDialog::Rejected);
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const TPageAnswer answer = pending.get();
    // The status is left open; what counts is that the browser is not told to continue in the
    // program.
    EXPECT_FALSE(answer.Body.contains(ContinueGerman));
    // Anything queued for the window before it closed is delivered now and must start nothing.
    QApplication::processEvents();
    EXPECT_FALSE(Form->WorkerRunning());
    EXPECT_EQ(Fake->Count("/oauth2/token"), 0);
}

// Junk from a hostile page in the user's browser reaches the unknown page or nothing. (The
// listener's query reader takes a name and value given twice as one.)
TEST_F(DropBoxSignInTest, HostileRequestsStartNoWorker)
{
    MakeForm();
    StartLogin();
    const QString state = Form->RequestToken();
    // A fixed seed gives the same 10000 requests in each run.
    std::mt19937 random(84);
    // Letters and digits are mixed with the characters that split or escape an address, so odd
    // queries, repeated separators and broken percent escapes can come up.
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789-_.~%&=?/+";
    auto pending = std::async(std::launch::async, [&] {
        httplib::Client client("127.0.0.1", SignIn.Port);
        // Sends small requests without delay, which matters for 10000 of them in a row.
        client.set_tcp_nodelay(true);
        int answered = 0;
        for (int i = 0; i < 10000; ++i) {
            std::string target = "/";
            // Between 0 and 59 characters follow the slash.
            const int length = int(random() % 60);
            // sizeof counts the closing zero byte of the alphabet, which the - 1 leaves out.
            for (int k = 0; k < length; ++k)
                target += alphabet[random() % (sizeof alphabet - 1)];
            // Counts a request that ends in one of these three statuses. A dropped connection
            // gives no result and adds nothing.
            if (auto result = client.Get(target))
                answered += result->status == 200 || result->status == 404
                        || result->status == 400 ? 1 : 0;
        }
        // 1 << 20 makes a state of 1048576 characters. The result is not looked at; the checks
        // after the thread has ended show that it started no worker.
        std::string huge = "/?code=x&state=" + std::string(1 << 20, 'a');
        client.Get(huge);
        // The right state among 99 others.
        std::string many = "/?code=x";
        // Round 50 puts in the right state, the others their own number. The listener must not
        // pick the fitting one out of several, hence the 404 expected below.
        for (int i = 0; i < 100; ++i)
            many += "&state=" + (i == 50 ? state.toStdString() : std::to_string(i));
        auto result = client.Get(many);
        // 0 stands for no answer, as in TPageAnswer.
        return std::make_pair(answered, result ? result->status : 0);
    });
    // Two minutes instead of the usual 20 seconds, because of the number of requests.
    serveUntil([&] { return pending.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 120000);
    const auto [answered, manyStatus] = pending.get();
    // Leaves room for requests that get no answer.
    EXPECT_GT(answered, 9000);
    EXPECT_EQ(manyStatus, 404);
    QApplication::processEvents();
    EXPECT_FALSE(Form->WorkerRunning());
    EXPECT_EQ(status(), QStringLiteral("Warte auf DropBox-Login ..."));
    EXPECT_EQ(Fake->Count("/oauth2/token"), 0);
    // The real redirect still works.
    EXPECT_TRUE(SignInInBrowser().Body.contains(ContinueGerman));
    // Lets the worker finish before the fixture is torn down.
    ASSERT_TRUE(serveUntil([&] { return accountShown(); }));
}

} // namespace

namespace {

// Every state of the window in both languages, saved for a look: nothing may be cut off at
// 96 pixels per inch.
TEST_F(DropBoxSignInTest, PicturesOfEveryStateInBothLanguages)
{
    // Each language goes through two windows: one that signs in and is cancelled, and one whose
    // token request is refused. Together they give the four states start, waiting, account and
    // failed.
    for (const int language : { SyncLanguageGerman, SyncLanguageEnglish }) {
        const QString tag = language == SyncLanguageEnglish ? QStringLiteral("en") : QStringLiteral("de");
        SCOPED_TRACE(tag.toStdString());
        SetLanguage(language);
        // Serves pending events so that texts and layout are up to date, then measures the visible
        // controls and saves a picture.
        const auto save = [&](const char *State) {
            QApplication::processEvents();
            // The start button's two lines and the choices' texts fit their controls.
            for (const char *name : { "ButtonStartLogin", "ButtonApply", "ButtonClose" }) {
                const QPushButton *button = child<QPushButton>(name);
                if (!button->isVisible())
                    continue;
                // The start button's text has a line break, so each line is measured by itself. In
                // a button 200 pixels wide a line has to stay below 192.
                for (const QString &line : button->text().split(u'\n'))
                    EXPECT_LT(button->fontMetrics().horizontalAdvance(line), button->width() - 8)
                        << State << ' ' << name;
            }
            for (const char *name : { "cxRadioGroup1ForAll", "cxRadioGroup1OnlyMe" }) {
                const QRadioButton *radio = child<QRadioButton>(name);
                // sizeHint() includes the round indicator beside the text.
                if (radio->isVisible()) {
                    EXPECT_LE(radio->sizeHint().width(), radio->width()) << State << ' ' << name;
                }
            }
            const QLabel *label = child<QLabel>("LabelStatus");
            if (label->isVisible()) {
                EXPECT_LT(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                    << State;
            }
            // Gives names such as dropbox-signin-de-waiting.png; a picture that cannot be written
            // fails the test.
            EXPECT_TRUE(Form->grab().save(testsupport::artifactsDir(QStringLiteral("sync"))
                + QStringLiteral("/dropbox-signin-%1-%2.png").arg(tag, QLatin1String(State))));
        };
        Dialogs->ClearCalls();
        MakeForm();
        save("start");
        StartLogin();
        save("waiting");
        SignInInBrowser();
        ASSERT_TRUE(serveUntil([&] { return accountShown(); }));
        save("account");
        // Cancels, so no account is stored before the next window opens.
        QTest::mouseClick(child<QPushButton>("ButtonClose"), Qt::LeftButton);
        Form.reset();

        // Set after the first window is done, because its exchange had to succeed.
        Fake->SetInjector([](const dropboxtest::TReceived &Received) -> std::optional<dropboxtest::TInjected> {
            if (Received.Path == "/oauth2/token")
                return dropboxtest::TInjected { 400, "{}", "application/json", {} };
            return std::nullopt;
        });
        Dialogs->ClearCalls();
        MakeForm();
        StartLogin();
        SignInInBrowser();
        ASSERT_TRUE(serveUntil([&] { return failed() && !Form->WorkerRunning(); }));
        save("failed");
        // The next language begins with a sign-in that has to succeed again.
        Fake->SetInjector(nullptr);
        Form.reset();
    }
}

} // namespace
