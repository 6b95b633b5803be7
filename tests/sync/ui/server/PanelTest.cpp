// The server page offscreen against a server played on 127.0.0.1.
#include "ServerTestSupport.h"

#include "db/DatabaseHandler.h"
#include "platform/rtl/Exception.h"
#include "sync/core/AsyncTask.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/ServerButtonEdit.h"
#include "sync/ui/ServerConfigHandler.h"
#include "sync/ui/ServerPanel.h"
#include "sync/ui/ServerPanelHost.h"
#include "sync/ui/ServerPin.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace servertest;

namespace {

// The window's services as the page sees them, recorded.
class TRecordingHost : public IServerPanelHost
{
public:
    void SetLoadingBarRunning(bool Running) override { Busy = Running; }
    void ShowErr(const QString &Text, const QString &Title) override
    {
        // Title and text are joined as "Title|Text", so one string comparison in a test covers
        // both.
        Errors << Title + QLatin1Char('|') + Text;
    }
    void HideRibbonlessDlg() override
    {
        // The call is counted before the exception, so an attempt that fails still shows as Hidden
        // == 1.
        ++Hidden;
        if (FailToHide)
            throw platform::rtl::Exception(QStringLiteral("the window cannot go back"));
    }
    bool WindowEnabled() const override { return Enabled; }
    bool Enabled = true;
    bool FailToHide = false;
    bool Busy = false;
    QStringList Errors;
    int Hidden = 0;
};

// The status body after which a check ends in the device list with new devices allowed, as opposed
// to UnregisteredAnswer().
QByteArray registeredStatus()
{
    return TBytes().Block(1, TBytes::Str(QStringLiteral("zok:r"))).Data();
}

class ServerPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeLanguageUnit();
        SetLanguage(SyncLanguageGerman);
        ASSERT_TRUE(Dir.isValid());
        Database = db::TDatabaseHandler::FromFile(db::dftSqlite,
            db::TDatabaseConfigOptions::Empty(), Dir.filePath(QStringLiteral("Host.db3")));
        // The page gets its host and its installation before any test enters it;
        // SyncServerButtonClick then makes the client from them.
        Panel = std::make_unique<TServerPanel>();
        Panel->resize(800, 600);
        Panel->SetHost(&Host);
        Panel->SetInstallation(QUuid::createUuid(), Database.get(), Settings);
    }
    void TearDown() override
    {
        // The page is destroyed here and not with the fixture, so that no page is left when the
        // language unit is finalised.
        Panel.reset();
        FinalizeLanguageUnit();
    }
    // gtest's ASSERT macros need a function returning void, so a wrong name or widget type is
    // recorded with EXPECT and null goes back to the caller.
    template <typename T> T *child(const char *Name)
    {
        T *found = Panel->findChild<T *>(QLatin1String(Name));
        EXPECT_NE(found, nullptr) << Name;
        return found;
    }
    // For states 0 to 3 the sheet index equals the panel state: connection data, device list,
    // device data, registration.
    int sheet() { return child<QStackedWidget>("deviceTabs")->currentIndex(); }
    // Applies connection data through the controls and waits for the check's end.
    void apply(const QString &Host, int Port, bool Https)
    {
        // "Einrichten" sits on the device list, so the page must have been entered before this is
        // called; the click brings up sheet 0 with the fields set below.
        QTest::mouseClick(child<QPushButton>("btnServerConfig"), Qt::LeftButton);
        child<QLineEdit>("inpServerHost")->setText(Host);
        child<QSpinBox>("inpServerPort")->setValue(Port);
        child<QComboBox>("inpServerHode")->setCurrentIndex(Https ? 1 : 0);
        QTest::mouseClick(child<QPushButton>("btnServerApply"), Qt::LeftButton);
        // The parameter Host hides the fixture's member, hence this->Host. With a host name given,
        // a check that is still running must already have started the loading bar; one that has
        // finished by now passes as well.
        EXPECT_TRUE(Host.isEmpty() || this->Host.Busy || !Panel->CheckRunning());
        // Events are processed while waiting, so that the end of the check can reach the page in
        // this thread.
        while (Panel->CheckRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    QTemporaryDir Dir;
    std::unique_ptr<db::TDatabaseHandler> Database;
    THttpSettings Settings;
    TRecordingHost Host;
    // Declared last and therefore destroyed first, before the Host and the Database whose
    // addresses it was given.
    std::unique_ptr<TServerPanel> Panel;
};

TEST_F(ServerPanelTest, FooterOfEachState)
{
    // Visible, enabled and text of btnServerExtra, btnServerApply and btnServerClose; "="
    // stands for the window's own enabled state. The client is not registered.
    struct Case
    {
        // In the three button strings the first character is the visible flag, the second the
        // enabled flag, and the rest the text. "10Suchen|Search" means visible, disabled, German
        // "Suchen" and otherwise "Search". A '?' leaves the enabled flag unchecked, and a text
        // without '|' is one of the library's rows.
        int state;
        const char *sheet;
        const char *extra;
        const char *apply;
        const char *close;
    } const cases[] = {
        { 0, "tabServerConfigs", "10Suchen|Search", "11Speichern", "11Abbrechen" },
        { 1, "tabServerDeviceList", "10Neues Gerät|New Device", "00", "==Schließen" },
        { 2, "tabServerDeviceData", "0?", "==Speichern", "==Abbrechen" },
        { 3, "tabServerDeviceReg", "0?", "00Speichern", "==Abbrechen" },
    };
    Panel->SyncServerButtonClick();
    auto *tabs = child<QStackedWidget>("deviceTabs");
    // The library's rows (Save, Cancel, Close) are German for every id but 1033; the page's
    // own texts are German for 1031 only.
    for (const int language : { SyncLanguageGerman, SyncLanguageEnglish, 1036 }) {
        // 1036 tells the two text sources apart: in state 1 the extra button reads "New Device"
        // while the close button still reads "Schließen".
        SetLanguage(language);
        for (const bool enabled : { true, false }) {
            Host.Enabled = enabled;
            for (const Case &c : cases) {
                // The state is set again after each change of language or window state, so every
                // combination is checked on a freshly laid out footer.
                Panel->SetServerPanelState(c.state);
                const std::string name = std::to_string(language) + " state "
                    + std::to_string(c.state) + (enabled ? " enabled" : " disabled");
                EXPECT_EQ(tabs->currentWidget()->objectName(), QLatin1String(c.sheet)) << name;
                auto check = [&](QAbstractButton *Button, const char *Expected) {
                    // Decoded first, so that the indexes below count characters and not the bytes
                    // of "ä" or "ß".
                    const QString expected = QString::fromUtf8(Expected);
                    auto flag = [&](QChar Flag) { return Flag == u'=' ? enabled : Flag == u'1'; };
                    // The panel is never shown in this test, so isVisible() would be false for
                    // every button. isHidden() reports just the button's own flag.
                    EXPECT_EQ(!Button->isHidden(), flag(expected[0]))
                        << name << " " << Button->objectName().toStdString() << " visible";
                    if (expected[1] != u'?') {
                        EXPECT_EQ(Button->isEnabled(), flag(expected[1]))
                            << name << " " << Button->objectName().toStdString() << " enabled";
                    }
                    // "10Suchen|Search" becomes { "Suchen", "Search" }. "00" and "0?" leave one
                    // empty entry, and then the text of the button is not compared.
                    QStringList texts = expected.mid(2).split(u'|');
                    if (texts[0].isEmpty())
                        return;
                    const bool libraryRow = texts.size() == 1;
                    QString text = texts[0];
                    // The English word is found by position: "Abbrechen" is at index 1 of the
                    // German list, so "Cancel" is expected.
                    if (libraryRow && language == SyncLanguageEnglish)
                        text = QStringList { "Save", "Cancel", "Close" }.at(
                            QStringList { "Speichern", "Abbrechen", "Schließen" }.indexOf(text));
                    if (!libraryRow && language != SyncLanguageGerman)
                        text = texts[1];
                    EXPECT_EQ(Button->text(), text)
                        << name << " " << Button->objectName().toStdString();
                };
                check(child<QToolButton>("btnServerExtra"), c.extra);
                check(child<QPushButton>("btnServerApply"), c.apply);
                check(child<QPushButton>("btnServerClose"), c.close);
            }
        }
    }
    // Any other state is kept without changing the page.
    Panel->SetServerPanelState(1);
    // State 7 has no sheet. The number is stored, but the device list from state 1 stays in front.
    Panel->SetServerPanelState(7);
    EXPECT_EQ(Panel->ServerPanelState(), 7);
    EXPECT_EQ(tabs->currentIndex(), 1);
    Panel->ServerPanelNext();
    Panel->ServerPanelBack();
    EXPECT_EQ(Panel->ServerPanelState(), 7) << "no step from an unknown state";
    // From state 1 a step back may leave the page through the host; from state 7 it must not do so
    // either.
    EXPECT_EQ(Host.Hidden, 0);
}

TEST_F(ServerPanelTest, WindowFailureIsShownNotPassedOn)
{
    // The page opens on the device list, where the close button asks the host to hide the page.
    // That call throws, and the exception has to end as an error message instead of leaving the
    // button's slot.
    Panel->SyncServerButtonClick();
    Host.FailToHide = true;
    QTest::mouseClick(child<QPushButton>("btnServerClose"), Qt::LeftButton);
    EXPECT_EQ(Host.Hidden, 1);
    EXPECT_EQ(Host.Errors,
        QStringList { QStringLiteral("Synchronisations-Server|the window cannot go back") });
}

TEST_F(ServerPanelTest, ControlsOfTheFourSheets)
{
    const char *names[] = { "PanelServerDeviceHeader", "PanelServerBase", "deviceTabs",
        "tabServerConfigs", "inpServerHode", "inpServerHost", "inpServerPort",
        "tabServerDeviceList", "btnServerConfig", "ListView1", "tabServerDeviceData",
        "InpDeviceName", "InpServerDeviceUser", "InpDeviceCreator", "InpDeviceRight",
        "chkDeviceAllBooks", "lstDeviceBook", "tabServerDeviceReg", "btnDeviceSaveCode",
        "btnDeviceCopyLink", "btnDeviceCopyCode", "btnDeviceSendPin", "btnDeviceOpenBrowser",
        "cxImage2", "InpDevicePin", "PanelServerDeviceFooter", "btnServerExtra", "btnServerApply",
        "btnServerClose" };
    // The names are looked up as plain QWidget, so this loop proves only that they exist; the
    // checks below ask for the concrete types.
    for (const char *name : names)
        EXPECT_NE(Panel->findChild<QWidget *>(QLatin1String(name)), nullptr) << name;
    auto *tabs = child<QStackedWidget>("deviceTabs");
    ASSERT_EQ(tabs->count(), 4);
    // This order ties panel states to sheets: other tests compare the sheet index with the numbers
    // 0 to 3 directly.
    const char *sheets[] = { "tabServerConfigs", "tabServerDeviceList", "tabServerDeviceData",
        "tabServerDeviceReg" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(tabs->widget(i)->objectName(), QLatin1String(sheets[i]));
    auto *scheme = child<QComboBox>("inpServerHode");
    ASSERT_EQ(scheme->count(), 2);
    EXPECT_EQ(scheme->itemText(0), QStringLiteral("http://"));
    EXPECT_EQ(scheme->itemText(1), QStringLiteral("https://"));
    EXPECT_EQ(scheme->currentIndex(), 0);
    EXPECT_EQ(child<QSpinBox>("inpServerPort")->maximum(), 65535);
    EXPECT_EQ(child<QSpinBox>("inpServerPort")->value(), 58201);
    // The page starts with all books allowed, and the list for picking single books starts
    // disabled to match.
    EXPECT_TRUE(child<QCheckBox>("chkDeviceAllBooks")->isChecked());
    EXPECT_FALSE(child<QListWidget>("lstDeviceBook")->isEnabled());
    EXPECT_EQ(child<QListWidget>("InpDeviceRight")->count(), 3);
    EXPECT_FALSE(child<QPushButton>("btnDeviceSendPin")->isEnabled());
    EXPECT_TRUE(child<QToolButton>("btnServerExtra")->isChecked());
    // Button 0 generates a PIN and button 1 shows or hides it. Image 0 with "Passwort anzeigen"
    // belongs to the hidden PIN; once the PIN is readable, image 1 and the opposite hint take
    // their place.
    auto *pin = child<TServerButtonEdit>("InpDevicePin");
    ASSERT_EQ(pin->ButtonCount(), 2);
    EXPECT_EQ(pin->ButtonImageIndex(0), 2);
    EXPECT_EQ(pin->ButtonHint(0), QStringLiteral("zufälliges Passwort generieren"));
    EXPECT_EQ(pin->ButtonImageIndex(1), 0);
    EXPECT_EQ(pin->ButtonHint(1), QStringLiteral("Passwort anzeigen"));
}

TEST_F(ServerPanelTest, BasePanelStaysCentred)
{
    // Qt holds back resize events and layout work for a hidden widget, so the page must be shown
    // for the geometry to follow resize().
    Panel->show();
    Panel->SyncServerButtonClick();
    auto *base = child<QWidget>("PanelServerBase");
    const int header = child<QWidget>("PanelServerDeviceHeader")->height();
    const int footer = child<QWidget>("PanelServerDeviceFooter")->height();
    // The odd size 701x555 is there for the rounding: where the free space is odd, the division
    // drops the half pixel.
    for (const QSize size : { QSize(800, 600), QSize(1280, 900), QSize(701, 555) }) {
        Panel->resize(size);
        QCoreApplication::processEvents();
        const QRect at = base->geometry();
        const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
        EXPECT_EQ(at.left(), (size.width() - at.width()) / 2) << name;
        // The base panel is centred in the space between header and footer, not in the whole page.
        // With a header and a footer of 40 each and a base 400 high, a page of 600 gives 40 + (600
        // - 40 - 40 - 400) / 2 = 100.
        EXPECT_EQ(at.top(), header + (size.height() - header - footer - at.height()) / 2) << name;
    }
}

TEST_F(ServerPanelTest, EnteredWithAnUnreachableServer)
{
    // No connection data has been applied, so the page opens on the device list with the button
    // for a new device disabled.
    Panel->SyncServerButtonClick();
    ASSERT_NE(Panel->ServerConfigHandler(), nullptr);
    EXPECT_EQ(Panel->ServerPanelState(), 1);
    EXPECT_EQ(sheet(), 1);
    auto *extra = child<QToolButton>("btnServerExtra");
    EXPECT_EQ(extra->text(), QStringLiteral("Neues Gerät"));
    EXPECT_FALSE(extra->isEnabled());
    EXPECT_TRUE(child<QPushButton>("btnServerApply")->isHidden());
    EXPECT_EQ(child<QPushButton>("btnServerClose")->text(), QStringLiteral("Schließen"));

    // "Einrichten", then "Abbrechen" leaves the page while the server is not registered.
    QTest::mouseClick(child<QPushButton>("btnServerConfig"), Qt::LeftButton);
    EXPECT_EQ(sheet(), 0);
    EXPECT_EQ(extra->text(), QStringLiteral("Suchen"));
    EXPECT_FALSE(extra->isEnabled());
    EXPECT_EQ(child<QPushButton>("btnServerApply")->text(), QStringLiteral("Speichern"));
    QTest::mouseClick(child<QPushButton>("btnServerClose"), Qt::LeftButton);
    // Without a registered server there is no list worth returning to, so cancelling hides the
    // page. The sheets and the close button are then locked until the page is entered again.
    EXPECT_EQ(Host.Hidden, 1);
    EXPECT_FALSE(child<QStackedWidget>("deviceTabs")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("btnServerClose")->isEnabled());

    // Entering again lays the page out again with the same client.
    TServerConfigHandler *client = Panel->ServerConfigHandler();
    Panel->SyncServerButtonClick();
    EXPECT_EQ(Panel->ServerConfigHandler(), client);
    EXPECT_TRUE(child<QStackedWidget>("deviceTabs")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("btnServerClose")->isEnabled());
}

TEST_F(ServerPanelTest, RegisteredOverHttpsBringsTheDevicesBack)
{
    TTestCertificates certificates;
    ASSERT_TRUE(certificates.Made()) << certificates.Error().toStdString();
    Settings.CaFile = certificates.CaFile();
    // SetUp passed the settings without a CA file, so they are handed over again. This has to come
    // before SyncServerButtonClick, which makes the client.
    Panel->SetInstallation(QUuid::createUuid(), Database.get(), Settings);
    TTestServer server(
        [](const TReceived &) {
            return TAnswer { 200, registeredStatus(), {} };
        },
        certificates.ServerCert(), certificates.ServerKey());
    Panel->SyncServerButtonClick();
    apply(QStringLiteral("localhost"), server.Port(), true);
    // One click on "Speichern" makes exactly one status request. The assertion also guards the
    // index in the next line.
    ASSERT_EQ(server.Received().size(), 1);
    EXPECT_TRUE(server.Received()[0].Path.startsWith("/status?i="));
    EXPECT_EQ(Panel->ServerConfigHandler()->ServerUrl(),
        QStringLiteral("https://localhost:%1").arg(server.Port()));
    EXPECT_EQ(Panel->ServerPanelState(), 1);
    EXPECT_TRUE(child<QToolButton>("btnServerExtra")->isEnabled());
    EXPECT_FALSE(Host.Busy);
    EXPECT_TRUE(Host.Errors.isEmpty());

    // Registered: "Einrichten", then "Abbrechen" returns to the devices.
    QTest::mouseClick(child<QPushButton>("btnServerConfig"), Qt::LeftButton);
    // The same click hides the page when the server is not registered; here it goes back to state
    // 1, and Hidden stays 0.
    QTest::mouseClick(child<QPushButton>("btnServerClose"), Qt::LeftButton);
    EXPECT_EQ(Panel->ServerPanelState(), 1);
    EXPECT_EQ(Host.Hidden, 0);

    // Forward through the chain and back; "Speichern" in state 2 only steps back.
    QTest::mouseClick(child<QToolButton>("btnServerExtra"), Qt::LeftButton);
    EXPECT_EQ(sheet(), 2);
    EXPECT_EQ(child<QPushButton>("btnServerApply")->text(), QStringLiteral("Speichern"));
    EXPECT_EQ(child<QPushButton>("btnServerClose")->text(), QStringLiteral("Abbrechen"));
    QTest::mouseClick(child<QPushButton>("btnServerApply"), Qt::LeftButton);
    EXPECT_EQ(sheet(), 1);
    // Saving led back to the list, so two clicks are needed to reach the registration: 1 to 2,
    // then 2 to 3.
    QTest::mouseClick(child<QToolButton>("btnServerExtra"), Qt::LeftButton);
    QTest::mouseClick(child<QToolButton>("btnServerExtra"), Qt::LeftButton);
    EXPECT_EQ(sheet(), 3);
    EXPECT_TRUE(child<QPushButton>("btnServerApply")->isHidden());
    QTest::mouseClick(child<QToolButton>("btnServerExtra"), Qt::LeftButton);
    EXPECT_EQ(sheet(), 3) << "no step after the registration";
    QTest::mouseClick(child<QPushButton>("btnServerClose"), Qt::LeftButton);
    EXPECT_EQ(sheet(), 2);
}

TEST_F(ServerPanelTest, EveryCheckOutcomeEndsTheBusyDisplay)
{
    // A server that answers but is not registered leaves the page on the connection data without a
    // message. An answer that cannot be used and a server that is down both give the same message,
    // in the language set at the time.
    struct Case
    {
        const char *name;
        int language;
        QByteArray status; // empty: the server is down
        QString error;
    } const cases[] = {
        { "reachable, not registered", SyncLanguageGerman, UnregisteredAnswer(), QString() },
        { "unknown answer, German", SyncLanguageGerman, "nonsense",
            QStringLiteral("Server Verbindungsdaten|Mit den angegebenen Verbindungsdaten\r"
                           "konnte der Server nicht ereicht werden.") },
        { "server down, English", SyncLanguageEnglish, {},
            QStringLiteral("Server connection data|Using the specified connection data\r"
                           "the server couldn't be reached.") },
    };
    for (const Case &c : cases) {
        SetLanguage(c.language);
        auto server = std::make_unique<TTestServer>([&](const TReceived &) {
            return TAnswer { 200, c.status, {} };
        });
        // The port is read while the server exists. In the last case the server is then destroyed,
        // and the check runs against a port where it no longer listens.
        const int port = server->Port();
        if (c.status.isEmpty())
            server.reset();
        // The host and the page are shared by all cases, so the error of the case before must go
        // first.
        Host.Errors.clear();
        // The previous case left the page on the connection data; entering it again brings back
        // the device list that apply() starts from.
        Panel->SyncServerButtonClick();
        apply(QStringLiteral("127.0.0.1"), port, false);
        EXPECT_FALSE(Host.Busy) << c.name;
        EXPECT_EQ(Panel->ServerPanelState(), 0) << c.name;
        EXPECT_TRUE(child<QPushButton>("btnServerApply")->isEnabled()) << c.name;
        EXPECT_TRUE(child<QPushButton>("btnServerClose")->isEnabled()) << c.name;
        EXPECT_EQ(Host.Errors, c.error.isEmpty() ? QStringList() : QStringList { c.error })
            << c.name;
    }
}

TEST_F(ServerPanelTest, ClientFreedOrPageClosedWhileACheckRuns)
{
    for (const bool closePage : { false, true }) {
        const char *name = closePage ? "page closed" : "client freed";
        // This page gets no SetInstallation. Its client comes from the factory below, which lets
        // the test watch the client's lifetime.
        Panel = std::make_unique<TServerPanel>();
        Panel->SetHost(&Host);
        // A weak pointer sees whether the client is still alive without keeping it alive.
        std::weak_ptr<TServerConfigHandler> made;
        Panel->SetHandlerFactory([&] {
            auto client = std::make_shared<TServerConfigHandler>(
                QUuid::createUuid(), Database.get(), nullptr, Settings);
            made = client;
            return client;
        });
        // Declared before the server, whose handler refers to it, so that it is destroyed after
        // the server. While the gate is closed the answer is held back and the check cannot
        // finish.
        TAnswerGate gate;
        TTestServer server([&](const TReceived &) { return gate.Hold(registeredStatus()); });
        Panel->SyncServerButtonClick();
        // The steps of apply() are repeated here because apply() waits for the end of the check,
        // which cannot come before the gate opens.
        QTest::mouseClick(child<QPushButton>("btnServerConfig"), Qt::LeftButton);
        child<QLineEdit>("inpServerHost")->setText(QStringLiteral("127.0.0.1"));
        child<QSpinBox>("inpServerPort")->setValue(server.Port());
        QTest::mouseClick(child<QPushButton>("btnServerApply"), Qt::LeftButton);
        // Once a request is inside the gate the check is certainly under way, so what follows
        // happens in the middle of it.
        while (!gate.Inside())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

        if (closePage)
            Panel.reset();
        else
            Panel->FreeServerConfigHandler();
        // The page has let go of the client by now, so the running check must hold a share of its
        // own. That share has to end with the check, as the test after WaitForAsyncTasks requires.
        EXPECT_FALSE(made.expired()) << name << ": the running check lost its client";
        gate.Open();
        ASSERT_TRUE(WaitForAsyncTasks()) << name;
        EXPECT_TRUE(made.expired()) << name << ": the client outlived its check";
        // With the page closed Panel is null, and everything below needs a page.
        if (closePage)
            continue;
        EXPECT_EQ(Panel->ServerConfigHandler(), nullptr) << name;
        EXPECT_FALSE(Panel->CheckRunning()) << name;
        EXPECT_FALSE(Host.Busy) << name;
        // The page makes a new client when it is entered again.
        Panel->SyncServerButtonClick();
        EXPECT_NE(Panel->ServerConfigHandler(), nullptr) << name;
    }
}

TEST_F(ServerPanelTest, PinIsGeneratedShownAndHidden)
{
    // Keyboard focus only takes effect in an active window, and this test depends on the edit
    // gaining and losing it.
    Panel->show();
    Panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Panel.get()));
    Panel->SyncServerButtonClick();
    Panel->SetServerPanelState(3);
    auto *pin = child<TServerButtonEdit>("InpDevicePin");
    // The tag is the shortest length for a generated PIN. With 8 the length varies from 8 to 10;
    // with 12, further down, it is exactly 12.
    EXPECT_EQ(pin->Tag(), 8);
    EXPECT_EQ(pin->maxLength(), 30);
    EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
    pin->setFocus();
    const QString characters = QString::fromLatin1(ServerPinCharacters);
    QSet<int> lengths;
    // Sixty draws make all three lengths practically certain: if they are equally likely, the
    // chance of missing one is below one in ten billion.
    for (int i = 0; i < 60; ++i) {
        Panel->PinEditButtonClick(pin, 0);
        const QString text = pin->text();
        lengths.insert(int(text.size()));
        EXPECT_GE(text.size(), 8);
        EXPECT_LE(text.size(), 10);
        for (QChar ch : text)
            EXPECT_TRUE(characters.contains(ch)) << text.toStdString();
    }
    EXPECT_EQ(lengths, (QSet<int> { 8, 9, 10 }));
    EXPECT_EQ(pin->echoMode(), QLineEdit::Normal) << "a generated PIN is shown in the focused edit";
    EXPECT_EQ(pin->ButtonImageIndex(1), 1);
    EXPECT_EQ(pin->ButtonHint(1), QStringLiteral("Passwort verstecken"));

    child<QPushButton>("btnDeviceSaveCode")->setFocus();
    EXPECT_EQ(pin->echoMode(), QLineEdit::Password) << "leaving the edit hides the PIN";
    EXPECT_EQ(pin->ButtonImageIndex(1), 0);
    EXPECT_EQ(pin->ButtonHint(1), QStringLiteral("Passwort anzeigen"));

    // Button 1 toggles; without the focus a generated PIN stays hidden.
    Panel->PinEditButtonClick(pin, 1);
    EXPECT_EQ(pin->echoMode(), QLineEdit::Normal);
    Panel->PinEditButtonClick(pin, 1);
    EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
    // The save button has the focus at this point, so the new PIN is set but stays masked, unlike
    // in the loop above.
    Panel->PinEditButtonClick(pin, 0);
    EXPECT_EQ(pin->echoMode(), QLineEdit::Password);

    // Other senders are ignored; a larger tag gives exactly that many characters.
    QLineEdit plain;
    // A plain QLineEdit is not the PIN edit's class, so the click must leave it empty.
    Panel->PinEditButtonClick(&plain, 0);
    EXPECT_TRUE(plain.text().isEmpty());
    pin->SetTag(12);
    Panel->PinEditButtonClick(pin, 0);
    EXPECT_EQ(pin->text().size(), 12);
}

TEST_F(ServerPanelTest, PinMinimumLength)
{
    auto *pin = child<TServerButtonEdit>("InpDevicePin");
    // The limit lies between three characters and four. An empty PIN is accepted too, so the rule
    // applies only once something has been typed.
    struct Case
    {
        int language;
        const char *value;
        bool error;
        const char *text;
    } const cases[] = {
        { SyncLanguageGerman, "abc", true, "Der Pin muss mindestens 4 Zeichen lang sein." },
        { SyncLanguageEnglish, "a", true, "The pin must be at least 4 characters long." },
        { SyncLanguageGerman, "", false, "" },
        { SyncLanguageGerman, "abcd", false, "" },
    };
    for (const Case &c : cases) {
        SetLanguage(c.language);
        // Both results are fresh for each case, so the error of one value cannot pass for that of
        // the next.
        QString errorText;
        bool error = false;
        Panel->PinEditValidate(pin, QString::fromLatin1(c.value), errorText, error);
        EXPECT_EQ(error, c.error) << c.value;
        EXPECT_EQ(errorText, QString::fromUtf8(c.text)) << c.value;
    }
    // Through the edit: leaving with 3 characters shows the error icon.
    SetLanguage(SyncLanguageGerman);
    Panel->show();
    Panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Panel.get()));
    Panel->SyncServerButtonClick();
    // The PIN edit lies on sheet 3, and a widget on a sheet that is not showing cannot take the
    // focus.
    Panel->SetServerPanelState(3);
    EXPECT_FALSE(pin->findChild<QAction *>(QStringLiteral("validationError"))->isVisible());
    pin->setFocus();
    pin->setText(QStringLiteral("xyz"));
    // Moving the focus away is what starts the validation; setText alone does not stand for
    // leaving the edit.
    child<QPushButton>("btnDeviceSaveCode")->setFocus();
    EXPECT_TRUE(pin->HasValidationError());
    EXPECT_EQ(
        pin->ValidationErrorText(), QStringLiteral("Der Pin muss mindestens 4 Zeichen lang sein."));
    EXPECT_TRUE(pin->findChild<QAction *>(QStringLiteral("validationError"))->isVisible());
    EXPECT_TRUE(child<QPushButton>("btnDeviceSaveCode")->hasFocus()) << "the focus may leave";
}

TEST(ServerPinTest, DrawsEveryCharacter)
{
    QSet<QChar> seen;
    // 200 texts of 20 characters are 4000 draws, about 64 for each of the 62 characters, so one
    // that never appears points to a faulty range and not to chance.
    for (int i = 0; i < 200; ++i)
        for (QChar ch : RandomPinText(20, 0))
            seen.insert(ch);
    EXPECT_EQ(seen.size(), 62);
    EXPECT_EQ(RandomPinText(0, 0), QString());
    // Below 1 there is only 0, the smallest range that can be drawn from.
    EXPECT_EQ(CryptoRandomBelow(1), 0);
}

TEST_F(ServerPanelTest, Screenshots)
{
    Panel->show();
    Panel->SyncServerButtonClick();
    const QString dir = testsupport::artifactsDir(QStringLiteral("sync"));
    for (const auto &[language, code] :
        { std::pair { SyncLanguageGerman, "de" }, std::pair { SyncLanguageEnglish, "en" } }) {
        // The state is set before the language, so the button text checked next shows that an open
        // page follows SetLanguage without being laid out again.
        Panel->SetServerPanelState(1);
        SetLanguage(language);
        EXPECT_EQ(child<QToolButton>("btnServerExtra")->text(),
            language == SyncLanguageGerman ? QStringLiteral("Neues Gerät")
                                           : QStringLiteral("New Device"));
        for (int state = 0; state < 4; ++state) {
            Panel->SetServerPanelState(state);
            // A fixed PIN in place of a generated one keeps the pictures the same from run to run.
            if (state == 3)
                child<TServerButtonEdit>("InpDevicePin")->setText(QStringLiteral("Ab3dE6gH"));
            // Pending layout and paint events are handled first, so the picture shows the finished
            // sheet. The eight files run from server_page_de_0.png to server_page_en_3.png.
            QCoreApplication::processEvents();
            const QString file = dir
                + QStringLiteral("/server_page_%1_%2.png").arg(QLatin1String(code)).arg(state);
            EXPECT_TRUE(Panel->grab().save(file)) << file.toStdString();
        }
    }
}

} // namespace
