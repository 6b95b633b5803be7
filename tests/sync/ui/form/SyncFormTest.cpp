// The synchronisation window on real storages: creation and first show with the USB marker
// files and fake device handlers, the view chosen after loading, the message page, closing,
// and the storage lists with devices that come and go while their storages load or a run
// holds the tree.

#include "SyncFormSupport.h"

#include "platform/widgets/Ribbon.h"
#include "platform/widgets/RibbonItem.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncTreeData.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncInfoForm.h"
#include "sync/ui/SyncInfoInstance.h"
#include "sync/ui/SyncTreeLock.h"
#include "tests/support/TestSupport.h"
#include "tests/sync/diary/SyncFileStorageFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>

using namespace synchronisation;
using namespace synctest;
using platform::dialogs::TDialogCall;
using platform::dialogs::TDialogResult;

namespace {

// What the tree view shows while the local storage stands alone: the folder and the three entries
// that SetUp writes to Local.db3, in depth-first order.
const QStringList LocalRows { QStringLiteral("Ordner"), QStringLiteral("Liste1"),
    QStringLiteral("Liste2"), QStringLiteral("Liste3") };

// Shared ending of several problem texts. The carriage return is part of the program's text, and
// Message() restores it from the label before comparing.
const QString Refresh
    = QStringLiteral("Bitte aktualisieren Sie die \rDatenquelle und versuchen es erneut.");

// Builds the path at each call, because SetUp gives every test its own temp folder.
QString marker(const QString &Name)
{
    return TAppContext::TempPath + QLatin1Char('/') + Name;
}

// Creates an empty file, or empties an existing one; the presence of a marker is what counts. The
// function is void because ASSERT_TRUE leaves it without a value.
void touch(const QString &Path)
{
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Picks the questions out of the recorded calls and keeps their order, so other dialogs do not
// disturb the counts.
QList<TDialogCall> asks(const platform::dialogs::TScriptedDialogService &Dialogs)
{
    QList<TDialogCall> out;
    for (const TDialogCall &call : Dialogs.Calls())
        if (call.operation == TDialogCall::Ask)
            out << call;
    return out;
}

// Reads the captions in the order of the list, which lets a test compare content and sorting in
// one step.
QStringList entries(platform::widgets::RibbonListItem *List)
{
    QStringList out;
    for (int i = 0; i < List->Count(); ++i)
        out << List->Text(i);
    return out;
}

} // namespace

TEST_F(FormTest, CreationLaysOutTheWindowAndHidesWhatChecklistsDoNotUse)
{
    MakeForm();
    // Looked up by name: made first.
    Form->MakeControls();
    EXPECT_EQ(Form->objectName(), QStringLiteral("SyncForm"));
    EXPECT_EQ(Form->minimumSize(), QSize(720, 640));
    // The names are part of what is tested: a renamed or missing widget fails here with its name
    // in the message.
    for (const char *name : { "bookPage", "helpPage", "msgPage", "findPage", "compPage", "syncPage",
             "serverPage", "FirstStepsPanel", "IPPortDisplay", "IPPortWarn", "RemoteWarning",
             "iTunesWarning", "PanelMsgOuter", "NativClientBox", "MsgBoxButton", "Panel15",
             "cxLabel11", "cxLabel19", "LoadingBar" })
        EXPECT_TRUE(Form->findChild<QWidget *>(QString::fromLatin1(name))) << name;
    EXPECT_EQ(Form->PanelMsgOuter()->size(), QSize(404, 304));
    // These commands must be invisible for the product type that SetUp selects.
    for (platform::widgets::RibbonItem *item :
        std::initializer_list<platform::widgets::RibbonItem *> { Form->BtnAddDropbox(),
            Form->BtnSelectFile(), Form->btnTxts(), Form->btnCompare(), Form->btnDelete() })
        EXPECT_FALSE(item->Visible()) << item->objectName().toStdString();
    // The window is not shown in this test, so isVisible would be false for any widget. isHidden
    // tells whether the widget itself was hidden. The pointer is asserted first because it is used
    // right after.
    for (const char *name : { "LabelHelpSyncFile", "LabelHelpDropbox", "cxLabel3" }) {
        QWidget *widget = Form->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_TRUE(widget) << name;
        EXPECT_TRUE(widget->isHidden()) << name;
    }
    EXPECT_TRUE(Form->AutoSort()->isHidden());
    // A doubled ampersand of the texts shows as one.
    auto *address = Form->findChild<QLabel *>(QStringLiteral("Label18"));
    ASSERT_TRUE(address);
    EXPECT_EQ(address->text(), QStringLiteral("IP-Adresse & Port für Netzwerkverbindung"));
    // The options' port row: the label "Port" before the edit and its apply button.
    auto *portRow = Form->findChild<QWidget *>(QStringLiteral("OptionsLanPort"));
    ASSERT_TRUE(portRow);
    auto *portLabel = portRow->findChild<QLabel *>(QStringLiteral("OptionsLanPortLabel"));
    ASSERT_TRUE(portLabel);
    EXPECT_EQ(portLabel->text(), QStringLiteral("Port"));
    EXPECT_EQ(Form->editPort()->parentWidget(), portRow);
    EXPECT_EQ(Form->btnApplyPort()->parentWidget(), portRow);
    EXPECT_TRUE(Form->btnStart()->Visible());
    // Even before the first show the help page is current, and the content state agrees with the
    // page.
    EXPECT_EQ(Form->MainPages()->currentWidget(), Form->helpPage());
    EXPECT_EQ(Form->VisibleContent(), vcHelp);
    EXPECT_TRUE(Form->ShowFirstStep());
}

TEST_F(FormTest, GeometryComesBackFromTheSettingsFile)
{
    MakeForm();
    Form->resize(900, 700);
    // Freeing the window must leave its geometry on disk, since the next window can learn the size
    // only from the file.
    Form.reset();
    const QString ini = TAppContext::DataPath + QStringLiteral("/Synchronisation.ini");
    ASSERT_TRUE(QFile::exists(ini));
    // The group carries the window's object name, so renaming the window would lose the stored
    // geometry.
    EXPECT_TRUE(
        QSettings(ini, QSettings::IniFormat).childGroups().contains(QStringLiteral("SyncForm")));
    // A new window built in the same data folder; its size must come from the file, as nothing
    // here resizes it.
    MakeForm();
    EXPECT_EQ(Form->size(), QSize(900, 700));
}

TEST_F(FormTest, FirstShowLoadsTheLocalSideAndShowsTheFirstSteps)
{
    // Makes the window, shows it and waits until the local load has ended, so the checks below see
    // a settled state.
    ShowAndLoad();
    EXPECT_EQ(Form->VisibleContent(), vcHelp);
    EXPECT_EQ(Form->MainPages()->currentWidget(), Form->helpPage());
    // The placeholder stands in for a source name until one is chosen; configuration and start are
    // disabled for the same reason.
    EXPECT_EQ(Form->BtnSource()->Caption(), QStringLiteral(" < bitte wählen oder hinzufügen >"));
    EXPECT_FALSE(Form->btnCfg()->Enabled());
    EXPECT_FALSE(Form->btnStart()->Enabled());
    // On a mismatch the message adds the rows of the tree itself, which tells a wrong tree from a
    // wrong view.
    EXPECT_EQ(ShownRows(), LocalRows) << TreeRows().join(QLatin1Char(' ')).toStdString();
    ASSERT_TRUE(Apple && Droid);
    EXPECT_EQ(Apple->Activations, 1);
    EXPECT_EQ(Droid->Activations, 1);
    EXPECT_EQ(Form->AppleUSBState(), sfOK);
    // The load markers exist only while support is being started. One left behind would make the
    // next start ask about a crash.
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("loadappleusb"))));
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("loaddroidusb"))));

    // A later show rescans the Android devices, activates nothing again and does not reload
    // a loaded local side that says it needs loading while automatic reload is off.
    auto *local = static_cast<TFormStorage *>(Form->Storages().CurrentLocalStorage());
    // The local side now claims to need loading, so the reload option alone decides whether the
    // next show loads it.
    local->NeedsLoading = true;
    Form->AutoReload()->setChecked(false);
    Form->hide();
    Form->show();
    ASSERT_TRUE(WaitLoaded());
    EXPECT_EQ(Droid->Rescans, 1);
    EXPECT_EQ(Apple->Activations, 1);
    // Still the single load of the first show: hiding and showing again added none.
    EXPECT_EQ(local->Loads.load(), 1);
    // With it on, the same show reloads.
    Form->AutoReload()->setChecked(true);
    Form->hide();
    Form->show();
    ASSERT_TRUE(WaitLoaded());
    // The first load plus the one caused by this show.
    EXPECT_EQ(local->Loads.load(), 2);
}

// A marker left by a start that died while making the Apple support: the question, and
// what each answer leaves for the next start. The support stays off for this run.
TEST_F(FormTest, CrashMarkerAsksAndEachAnswerLeavesItsFiles)
{
    // The answer given, whether "loadappleusb" stays, and whether "noappleusb" is made.
    struct Case
    {
        TDialogResult answer;
        bool loadStays;
        bool offMade;
    };
    // Yes clears both files, Cancel leaves the load marker in place, and No swaps it for the
    // switch-off file. No has to come last, because the part after the loop starts from the file
    // it leaves.
    for (const Case &c :
        { Case { TDialogResult::Yes, false, false }, Case { TDialogResult::Cancel, true, false },
            Case { TDialogResult::No, false, true } }) {
        SCOPED_TRACE(int(c.answer));
        // Clears what an earlier round may have left; removing a file that is not there does no
        // harm.
        QFile::remove(marker(QStringLiteral("noappleusb")));
        touch(marker(QStringLiteral("loadappleusb")));
        Dialogs->ClearCalls();
        Dialogs->AddAnswer(c.answer);
        // Reset so that the null check below proves that this round's window made no handler.
        Apple = nullptr;
        ShowAndLoad();
        const QList<TDialogCall> questions = asks(*Dialogs);
        ASSERT_EQ(questions.size(), 1);
        EXPECT_EQ(questions[0].caption, QStringLiteral("USB-Unterstützung"));
        EXPECT_TRUE(questions[0].text.startsWith(QStringLiteral(
            "Beim letztem Programmstart ist während der Initialisierung der USB-Unterstützung "
            "für Apple-Geräte ein Fehler aufgetreten.")));
        EXPECT_EQ(questions[0].buttons,
            (QList<TDialogResult> {
                TDialogResult::Yes, TDialogResult::No, TDialogResult::Cancel }));
        EXPECT_EQ(questions[0].defaultButton, TDialogResult::No);
        // The state is the same for the three answers: whatever the user decides takes effect at a
        // later start.
        EXPECT_EQ(Form->AppleUSBState(), sfProblem);
        EXPECT_EQ(Apple, nullptr);
        EXPECT_EQ(QFile::exists(marker(QStringLiteral("loadappleusb"))), c.loadStays);
        EXPECT_EQ(QFile::exists(marker(QStringLiteral("noappleusb"))), c.offMade);
        // Android support starts normally, as the two kinds have separate markers.
        EXPECT_EQ(Form->DroidUSBState(), sfOK);
        // The window must go within the round, since ShowAndLoad would otherwise reuse it and not
        // run the start again.
        Form.reset();
    }
    // After No the next start neither asks nor makes the handler, and the box is unchecked.
    Dialogs->ClearCalls();
    ShowAndLoad();
    EXPECT_TRUE(asks(*Dialogs).isEmpty());
    // The file left by No gives the disabled state, not the problem state, and there is nothing to
    // ask about.
    EXPECT_EQ(Form->AppleUSBState(), sfDisabled);
    EXPECT_FALSE(Form->USBApple()->isChecked());
    EXPECT_TRUE(Form->USBDroid()->isChecked());
}

TEST_F(FormTest, SwitchedOffSupportMakesNoHandlerAndWarnsOfTheStoreEdition)
{
    // The marker must exist before the window is made, because it is read during the start.
    touch(marker(QStringLiteral("noappleusb")));
    // Installed before the window exists; TearDown removes it again, as it is global.
    SetSyncStoreEditionCheck([] { return true; });
    ShowAndLoad();
    EXPECT_EQ(Apple, nullptr);
    EXPECT_EQ(Form->AppleUSBState(), sfDisabled);
    EXPECT_FALSE(Form->USBApple()->isChecked());
    EXPECT_FALSE(Form->iTunesWarning()->isHidden());
}

TEST_F(FormTest, HandlerThatRaisesWhileMadeIsLoggedAndLeavesNoMarker)
{
    // Makes the factory from SetUp throw for the Apple kind only; the Android handler is made as
    // usual.
    AppleRaises = true;
    ShowAndLoad();
    // The state stays sfOK although there is no handler, so code that needs one must check the
    // pointer and not the state.
    EXPECT_EQ(Form->AppleUSBState(), sfOK);
    EXPECT_EQ(Form->AppleHandler(), nullptr);
    // An exception that was caught is no crash: the marker is removed and the next start does not
    // ask.
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("loadappleusb"))));
    EXPECT_TRUE(Form->iTunesWarning()->isHidden());
    ASSERT_TRUE(Droid);
    // The failure of one kind must not keep the other from being started.
    EXPECT_TRUE(Droid->IsActive());
}

TEST_F(FormTest, DestructionStopsTheHandlersWithoutDisconnectEvents)
{
    ShowAndLoad();
    auto device = std::make_shared<TFakeDevice>(
        MetaFile(QStringLiteral("Phone/AppData.db3"), Rows(2, QStringLiteral("Liste"))));
    // With a device still plugged, the handler would have something to report when it is stopped.
    Apple->Plug(device);
    ASSERT_EQ(Form->Storages().StorageList(1)->size(), 1);
    Form.reset();
    // The list is shared with the fixture and can be read after the handler is gone. Deactivate
    // adds a disconnect for each plugged device unless the event is dropped first, so the single
    // connect shows that none was reported.
    EXPECT_EQ(*AppleEvents, QList<int> { SyncDeviceConnected });
}

// The problem texts of the local side, each alone on the error page.
TEST_F(FormTest, EveryLocalLoadProblemHasItsText)
{
    ShowAndLoad();
    // The state, the text expected for it, and whether the box with the driver link is shown.
    struct Case
    {
        TSyncInitState state;
        QString text;
        bool link;
    };
    const QList<Case> cases {
        { syncInitConnectionProblem,
            QStringLiteral(
                "Beim Laden der lokalen Datenquelle\rist ein Verbindungsfehler aufgetreten.\r\r")
                + Refresh,
            false },
        { syncInitDatabaseStateRestoring,
            QStringLiteral(
                "Die Datanbank der Desktop-Software ist im Status der Wiederherstellung.\rZur "
                "Sicherheit ist im Moment keine Synchronisation möglich."),
            false },
        { syncInitDatabaseStateEmergency,
            QStringLiteral(
                "Die Datanbank der Desktop-Software ist im Notfallmodus.\rZur Sicherheit ist "
                "im Moment keine Synchronisation möglich."),
            false },
        { syncInitDatabaseStateSuspect,
            QStringLiteral("Die Datanbank der Desktop-Software ist im Verdacht inkonsistent zu "
                           "sein.\rZur Sicherheit ist im Moment keine Synchronisation möglich."),
            false },
        { syncInitDatabaseStateOffline,
            QStringLiteral("Die Datanbank der Desktop-Software ist im Offline-Status."), false },
        { syncInitDatabaseStateOther,
            QStringLiteral("Die Datanbank der Desktop-Software ist in einem unbekanntem "
                           "Status.\rZur Sicherheit ist im Moment keine Synchronisation möglich."),
            false },
        { syncInitODBCDrivers, SyncText(sLoadDriverErrorLocal), true },
        { syncInitOtherProblem,
            QStringLiteral(
                "Beim Laden der lokalen Datenquelle\rist ein unbekannter Fehler aufgetreten.\r\r")
                + Refresh,
            false },
    };
    auto *local = static_cast<TFormStorage *>(Form->Storages().CurrentLocalStorage());
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.state));
        // Changes the state and nothing else; the loaded tree stays. AutoShowView then has to
        // choose the page anew from that state.
        local->SetInit(c.state);
        Form->AutoShowView();
        EXPECT_EQ(Form->VisibleContent(), vcMsg);
        EXPECT_EQ(Form->MainPages()->currentWidget(), Form->msgPage());
        EXPECT_EQ(Message(), c.text);
        EXPECT_EQ(Form->Label2()->text(), QStringLiteral("Synchronisation nicht möglich"));
        EXPECT_EQ(!Form->NativClientBox()->isHidden(), c.link);
    }
    // The case above compares SyncText with itself, so the beginning of the text is pinned here
    // separately.
    EXPECT_TRUE(
        SyncText(sLoadDriverErrorLocal)
            .startsWith(QStringLiteral("Beim Laden der lokalen Datenquelle ist ein\rProblem mit "
                                       "dem Datenbank-Treiber aufgetreten.")));
    // The other states show no problem: back to the first steps.
    for (TSyncInitState state : { syncInitOK, syncInitObjCiTunes, syncInitMissingDatabase,
             syncInitOpenTasks, syncInitAppToOld }) {
        // With no external source chosen, the page without a problem is the first steps, not the
        // tree.
        local->SetInit(state);
        Form->AutoShowView();
        EXPECT_EQ(Form->VisibleContent(), vcHelp) << int(state);
    }
}

// The problem texts of the external side, and both sides together on one page.
TEST_F(FormTest, EveryExternalLoadProblemHasItsText)
{
    ShowAndLoad();
    // A network source is used because it brings no extra hints for an Apple device into the
    // texts.
    auto other = AddOther(QStringLiteral("Tablet"), syncNetwork, Rows(2, QStringLiteral("Liste")));
    Choose(other.get());
    ASSERT_EQ(Form->Storages().CurrentOtherStorage(), other.get());
    EXPECT_EQ(Form->VisibleContent(), vcData);
    EXPECT_EQ(Form->MainPages()->currentWidget(), Form->bookPage());
    // Kept apart from its ending, which the table appends after an empty line.
    const QString unknown = QStringLiteral(
        "Beim Laden der externen Datenquelle\rist ein unbekannter Fehler aufgetreten.");
    struct Case
    {
        TSyncInitState state;
        QString text;
    };
    // The order matters: the check of both sides below takes its text from cases[2], the missing
    // database.
    const QList<Case> cases {
        { syncInitConnectionProblem,
            QStringLiteral(
                "Beim Laden der externen Datenquelle\rist ein Verbindungsfehler aufgetreten.\r\r")
                + Refresh },
        { syncInitObjCiTunes, SyncText(sLoadITunesIncompatible) },
        { syncInitMissingDatabase,
            QStringLiteral(
                "Die Datenbank der App wurde\rnoch nicht initialisiert.\r\rBitte starten Sie "
                "zuerst die App auf dem Gerät.") },
        { syncInitOpenTasks,
            QStringLiteral(
                "Es sind noch offene Aufgaben in der Datenbank vermerkt.\r\rBitte rufen Sie "
                "die App auf dem Gerät auf,\rbevor Sie es erneut versuchen.") },
        { syncInitOtherProblem, unknown + QStringLiteral("\r\r") + Refresh },
        { syncInitAppToOld, SyncText(sLoadAppTooOld) },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.state));
        other->SetInit(c.state);
        Form->AutoShowView();
        EXPECT_EQ(Form->VisibleContent(), vcMsg);
        EXPECT_EQ(Message(), c.text);
        // The driver link belongs to a problem of the local side and stays hidden for an external
        // one.
        EXPECT_TRUE(Form->NativClientBox()->isHidden());
        // The source's menu stays usable on the message page.
        EXPECT_TRUE(Form->btnCfg()->Enabled());
    }
    EXPECT_TRUE(SyncText(sLoadITunesIncompatible)
                    .startsWith(QStringLiteral(
                        "Beim Laden der externen Datenquelle\r ist ein Problem aufgetreten.")));
    // States of the local table mean nothing on this side.
    other->SetInit(syncInitDatabaseStateOffline);
    // The state counts as a problem on the local side, yet here the tree stays in view.
    Form->AutoShowView();
    EXPECT_EQ(Form->VisibleContent(), vcData);

    // Both together: local first, an empty line between, the driver's link from the local one.
    auto *local = static_cast<TFormStorage *>(Form->Storages().CurrentLocalStorage());
    local->SetInit(syncInitODBCDrivers);
    other->SetInit(syncInitMissingDatabase);
    Form->AutoShowView();
    // The message is the local text, two carriage returns and the external text, so neither
    // problem hides the other.
    EXPECT_EQ(Message(), SyncText(sLoadDriverErrorLocal) + QStringLiteral("\r\r") + cases[2].text);
    // The label must hold line feeds, not the carriage returns of the program's texts. Message()
    // would mask the difference, so the raw text is checked.
    EXPECT_FALSE(Form->Label4()->text().contains(QLatin1Char('\r')));
    EXPECT_TRUE(Form->Label4()->text().contains(QStringLiteral("\n\n")));
    EXPECT_FALSE(Form->NativClientBox()->isHidden());
}

TEST_F(FormTest, UnknownProblemOfAnAppleDeviceAsksToUnlockIt)
{
    ShowAndLoad();
    auto phone = AddOther(QStringLiteral("iPhone"), syncUSBApple, Rows(1, QStringLiteral("Liste")));
    Choose(phone.get());
    // The same state as for a network source. The device's type adds the paragraph about
    // unlocking, between the problem and the request to refresh.
    phone->SetInit(syncInitOtherProblem);
    Form->AutoShowView();
    EXPECT_EQ(Message(),
        QStringLiteral(
            "Beim Laden der externen Datenquelle\rist ein unbekannter Fehler aufgetreten.\r\r"
            "Wenn das Gerät gesperrt ist, entsperren\rSie es bitte und versuchen es erneut.\r\r")
            + Refresh);
}

TEST_F(FormTest, MessagePageTitlesAndReturn)
{
    ShowAndLoad();
    auto other = AddOther(QStringLiteral("Tablet"), syncNetwork, Rows(1, QStringLiteral("Liste")));
    // A loaded source makes the tree the content that HideDlg has to come back to.
    Choose(other.get());
    ASSERT_EQ(Form->VisibleContent(), vcData);
    // The call, the title it must give, whether it blocks the ribbon, and whether it shows an icon
    // instead of the activity indicator.
    struct Case
    {
        std::function<void()> show;
        QString title;
        bool blocking;
        bool icon;
    };
    // The first three cases pass an empty title and get the default of their kind; the last one
    // passes its own, which must win.
    const QList<Case> cases {
        { [this] { Form->ShowErr(QStringLiteral("x"), QString(), false, false); },
            QStringLiteral("Synchronisation nicht möglich"), false, true },
        { [this] { Form->ShowMsg(QStringLiteral("x"), QString(), true); },
            QStringLiteral("Hinweis"), true, true },
        { [this] { Form->ShowPrg(QStringLiteral("x"), QString()); },
            QStringLiteral("In Bearbeitung..."), true, false },
        { [this] { Form->ShowMsg(QStringLiteral("x"), QStringLiteral("Eigener Titel"), false); },
            QStringLiteral("Eigener Titel"), false, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        c.show();
        EXPECT_EQ(Form->MainPages()->currentWidget(), Form->msgPage());
        EXPECT_EQ(Form->Label2()->text(), c.title);
        // A blocking message disables the whole ribbon, and HideDlg must enable it again, as
        // checked at the end of the round.
        EXPECT_EQ(Form->SyncRibbonMenu()->isEnabled(), !c.blocking);
        EXPECT_EQ(!Form->MsgBoxIcon()->isHidden(), c.icon);
        // Icon and activity indicator exclude each other: progress shows the indicator, the other
        // messages the icon.
        EXPECT_EQ(!Form->ActivityIndicator1()->isHidden(), !c.icon);
        // The data tab is active, so the page's own button stays hidden.
        EXPECT_TRUE(Form->MsgBoxButton()->isHidden());
        Form->HideDlg();
        EXPECT_EQ(Form->VisibleContent(), vcData);
        EXPECT_EQ(Form->MainPages()->currentWidget(), Form->bookPage());
        EXPECT_TRUE(Form->SyncRibbonMenu()->isEnabled());
    }
}

TEST_F(FormTest, WinCloseEndsTheModalShowWithOne)
{
    MakeForm();
    // Queued before exec, because exec does not return until the window closes; the call runs
    // inside its event loop.
    QTimer::singleShot(0, Form.get(), [this] {
        // A close during a load is refused, so the click waits until the loads started by the show
        // have ended.
        ServeUntil([this] { return !Form->Storages().IsLoadingStorage(); });
        auto *button
            = qobject_cast<QAbstractButton *>(Form->SyncRibbonMenu()->ItemWidget(Form->WinClose()));
        ASSERT_TRUE(button);
        button->click();
    });
    // One is the result of the close command. A window that closes itself after a load ends with 2
    // instead.
    EXPECT_EQ(Form->exec(), 1);
}

// A close while a storage loads is refused with a note; the window closes by itself, with
// Cancel, when the last load ends.
TEST_F(FormTest, CloseWhileLoadingWaitsForTheLoad)
{
    ShowAndLoad();
    auto other = AddOther(QStringLiteral("Tablet"), syncNetwork, Rows(1, QStringLiteral("Liste")));
    TGate gate;
    // The hook runs in the worker once the rows are read. Waiting in it keeps the load open for as
    // long as the test needs. The gate is captured by reference, so it must be opened before it
    // goes out of scope.
    other->FailAfterLoad = [&gate] { gate.Wait(); };
    Form->Storages().ApplyOtherStorage(other.get());
    // From here on a load is certainly running; without this the close could come before the
    // worker has started.
    ASSERT_TRUE(gate.WaitUntilEntered());
    Form->close();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Message(), QStringLiteral("Laufende Aufgaben werden beendet."));
    EXPECT_FALSE(Form->SyncRibbonMenu()->isEnabled());
    gate.Open();
    // Nobody calls close again: the window has to go by itself once the load has ended.
    ASSERT_TRUE(ServeUntil([this] { return !Form->isVisible(); }));
    // Differs from the 1 of the close command, so the caller of a modal show can tell the two
    // apart.
    EXPECT_EQ(Form->result(), 2);
}

TEST_F(FormTest, CtrlAToggleTheSimpleViewWhileTheOptionsAreHidden)
{
    ShowAndLoad();
    // The shortcut is for the time when the box is out of sight, so this is checked as a
    // precondition.
    ASSERT_FALSE(Form->EasyView()->isVisible());
    const bool before = Form->EasyView()->isChecked();
    // sendEvent delivers directly and returns after the window has handled the key, so no waiting
    // is needed.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(Form.get(), &press);
    EXPECT_NE(Form->EasyView()->isChecked(), before);
    // An additional Alt does not prevent the toggle: the second press brings the box back to where
    // it started.
    QKeyEvent withAlt(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    QCoreApplication::sendEvent(Form.get(), &withAlt);
    EXPECT_EQ(Form->EasyView()->isChecked(), before);
}

// ---------------------------------------------------------------------------------------
// Storage lists

TEST_F(FormTest, KindsAndBlockingStates)
{
    // The kind is the number passed to StorageList: 1 for devices and network, 2 for cloud
    // accounts, 3 for backups and files.
    struct KindCase
    {
        TSyncStorageType type;
        int kind;
    };
    for (const KindCase &c : { KindCase { syncCloud, 2 }, KindCase { syncBackup, 3 },
             KindCase { syncFile, 3 }, KindCase { syncNetwork, 1 }, KindCase { syncUSBApple, 1 },
             KindCase { syncUSBDroid, 1 }, KindCase { syncLocal, 1 } })
        EXPECT_EQ(TSyncStorageLists::StorageListKind(c.type), c.kind) << int(c.type);
    // Walks through the states by number, so the enum must run without gaps from syncInitOK to
    // syncInitAppToOld. Three states do not block: OK, a connection problem and an unknown
    // problem.
    for (int state = syncInitOK; state <= syncInitAppToOld; ++state) {
        const bool blocking = state != syncInitOK && state != syncInitConnectionProblem
            && state != syncInitOtherProblem;
        EXPECT_EQ(TSyncStorageLists::IsBlockingInitState(TSyncInitState(state)), blocking) << state;
    }
}

TEST_F(FormTest, ReadinessLooseAndStrict)
{
    ShowAndLoad();
    TSyncStorageLists &lists = Form->Storages();
    auto *local = static_cast<TFormStorage *>(lists.CurrentLocalStorage());
    // Without an external storage even the loose question is answered with no.
    EXPECT_FALSE(lists.IsOtherStorageReady(true));
    struct Case
    {
        TSyncInitState init;
        TSyncLoadState load;
        bool loose;
        bool strict;
    };
    // In these cases loose readiness needs a state that does not block and no load in progress;
    // strict readiness needs syncInitOK and lsLoaded together. A failed load with syncInitOK is
    // therefore ready loosely but not strictly.
    for (const Case &c :
        { Case { syncInitOK, lsLoaded, true, true }, Case { syncInitOK, lsLoading, false, false },
            Case { syncInitOK, lsFailed, true, false },
            Case { syncInitConnectionProblem, lsLoaded, true, false },
            Case { syncInitOtherProblem, lsLoaded, true, false },
            Case { syncInitOpenTasks, lsLoaded, false, false },
            Case { syncInitAppToOld, lsLoaded, false, false } }) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(int(c.init)).arg(int(c.load)).toStdString());
        local->SetInit(c.init);
        // Sets the load state directly, without a worker, so each pair of states can be tried on
        // the same storage.
        local->FinaliseLoadMeta(c.load);
        EXPECT_EQ(lists.IsLocalStorageReady(true), c.loose);
        EXPECT_EQ(lists.IsLocalStorageReady(false), c.strict);
    }
}

TEST_F(FormTest, SourceMenuListsInNaturalOrderWithTheCurrentChecked)
{
    ShowAndLoad();
    Form->PopupSourcePopup();
    // No source has been added yet, so the menu shows its note in place of devices.
    EXPECT_TRUE(Form->NteNoDevices()->Visible());
    EXPECT_EQ(Form->LstDevices()->Count(), 0);
    AddOther(QStringLiteral("Gerät 10"), syncNetwork, Rows(1, QStringLiteral("A")));
    // Added after "Gerät 10" and expected before it: a plain text comparison would put the 10
    // first, natural order compares the numbers.
    auto two = AddOther(QStringLiteral("Gerät 2"), syncUSBDroid, Rows(1, QStringLiteral("A")));
    AddOther(QStringLiteral("konto"), syncCloud, Rows(1, QStringLiteral("A")));
    AddOther(QStringLiteral("Backup"), syncBackup, Rows(1, QStringLiteral("A")));
    Choose(two.get());
    // The lists are filled when the menu opens, so it has to be opened again to see the added
    // sources.
    Form->PopupSourcePopup();
    EXPECT_EQ(entries(Form->LstDevices()),
        (QStringList { QStringLiteral("Gerät 2"), QStringLiteral("Gerät 10") }));
    // The current source is the first device. The cloud list has no checked entry, which is -1.
    EXPECT_EQ(Form->LstDevices()->ItemIndex(), 0);
    EXPECT_EQ(entries(Form->LstClouds()), QStringList { QStringLiteral("konto") });
    EXPECT_EQ(Form->LstClouds()->ItemIndex(), -1);
    EXPECT_EQ(entries(Form->LstFiles()), QStringList { QStringLiteral("Backup") });
    EXPECT_FALSE(Form->NteNoDevices()->Visible());
    // Choosing an entry of the menu makes it the external side.
    Form->LstDevices()->UserSetItemIndex(1);
    // Choosing through the menu starts a load, and the new source is current only after it.
    ASSERT_TRUE(WaitLoaded());
    EXPECT_EQ(Form->Storages().CurrentOtherStorage()->DisplayName(), QStringLiteral("Gerät 10"));
    EXPECT_EQ(Form->BtnSource()->Caption(), QStringLiteral("Gerät 10"));
}

TEST_F(FormTest, ChoosingTheCurrentSourceAgainDoesNotReload)
{
    ShowAndLoad();
    auto other = AddOther(QStringLiteral("Tablet"), syncNetwork, Rows(2, QStringLiteral("Liste")));
    Choose(other.get());
    // Baseline: choosing the source for the first time loaded it once.
    ASSERT_EQ(other->Loads.load(), 1);
    Choose(other.get());
    // The storage is already current, so nothing is started and WaitLoaded returned at once.
    EXPECT_EQ(other->Loads.load(), 1);
    // Updating it reloads.
    Form->Storages().UpdateStorage(other.get());
    ASSERT_TRUE(WaitLoaded());
    EXPECT_EQ(other->Loads.load(), 2);
}

// A new source becomes current only when its load binds it; a failed load state still
// replaces the old one, a load that raises leaves it.
TEST_F(FormTest, NewSourceReplacesTheOldOneOnlyAtItsBinding)
{
    ShowAndLoad();
    auto first = AddOther(QStringLiteral("Eins"), syncNetwork, Rows(2, QStringLiteral("Liste")));
    Choose(first.get());
    ASSERT_EQ(Form->Storages().CurrentOtherStorage(), first.get());

    auto second = AddOther(QStringLiteral("Zwei"), syncNetwork, Rows(3, QStringLiteral("Liste")));
    TGate gate;
    // Holds the load after the rows are read but before the storage is bound, which is the moment
    // to be examined.
    second->FailAfterLoad = [&gate] { gate.Wait(); };
    Form->Storages().ApplyOtherStorage(second.get());
    ASSERT_TRUE(gate.WaitUntilEntered());
    // While the new source loads, the old one is still current and still belongs to the shown
    // tree.
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), first.get());
    EXPECT_EQ(first->TreeRoot(), Form->Storages().CurrentTreeRoot());
    gate.Open();
    ASSERT_TRUE(WaitLoaded());
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), second.get());
    // Once replaced, the old storage no longer points to a tree, so it cannot act on one that it
    // is not part of.
    EXPECT_EQ(first->TreeRoot(), nullptr);

    auto failed = AddOther(QStringLiteral("Drei"), syncNetwork, Rows(1, QStringLiteral("Liste")));
    // The load ends normally but reports lsFailed. Such a storage is bound all the same, so the
    // window can show its problem.
    failed->FailLoad = true;
    Choose(failed.get());
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), failed.get());
    EXPECT_EQ(failed->LoadState(), lsFailed);

    auto raising = AddOther(QStringLiteral("Vier"), syncNetwork, Rows(1, QStringLiteral("Liste")));
    // Here the load ends with an exception instead of a state. Compare the case above: this
    // storage is never bound.
    raising->FailAfterLoad = [] { throw ESyncException(QStringLiteral("Verbindung verloren")); };
    Choose(raising.get());
    // The source bound before stays current, while the storage that raised is marked failed and
    // has no tree.
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), failed.get());
    EXPECT_EQ(raising->LoadState(), lsFailed);
    EXPECT_EQ(raising->TreeRoot(), nullptr);
}

TEST_F(FormTest, OpeningFiles)
{
    ShowAndLoad();
    // The upper-case name checks that the file type is recognised without regard to case.
    const QString backup
        = MetaFile(QStringLiteral("Backup/APPDATA.DB3"), Rows(2, QStringLiteral("Liste")));
    // A ".db3" in any case is a backup folder, chosen even when not asked to.
    Form->Storages().OpenStorageFile(backup, false);
    ASSERT_TRUE(WaitLoaded());
    ASSERT_EQ(Form->Storages().StorageList(3)->size(), 1);
    // Kept as a raw pointer to compare with later; the list holds the storage during this test.
    TSyncStorage *listed = Form->Storages().StorageList(3)->first().get();
    EXPECT_EQ(listed->StorageType(), syncBackup);
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), listed);
    EXPECT_EQ(Form->VisibleContent(), vcData);
    // Opened again: the listed storage is chosen, none made.
    Form->Storages().ApplyOtherStorage(nullptr);
    // Clearing the external side takes effect at once, so no wait is needed here.
    ASSERT_EQ(Form->Storages().CurrentOtherStorage(), nullptr);
    Form->Storages().OpenStorageFile(backup, true);
    ASSERT_TRUE(WaitLoaded());
    EXPECT_EQ(Form->Storages().StorageList(3)->size(), 1);
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), listed);
    // Through the menu's file choice as well; anything else is no synchronisation file.
    Dialogs->ClearCalls();
    // Scripted answer for the file dialog. The test never writes this file, so choosing it must be
    // refused.
    Dialogs->AddPath(FDir.filePath(QStringLiteral("Mail.zoks")));
    Form->BtnSourceFileClick();
    const QList<TDialogCall> calls = Dialogs->Calls();
    // The first call is the file dialog, the second the error message.
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].caption, QStringLiteral("Synchronisations-Datei auswählen"));
    EXPECT_EQ(calls[1].operation, TDialogCall::ShowMessage);
    EXPECT_EQ(calls[1].caption, QStringLiteral("Fehler"));
    EXPECT_EQ(calls[1].text, SyncText(sNotASyncFile));
    EXPECT_EQ(Form->Storages().StorageList(3)->size(), 1);

    // A synchronisation file is listed read-only with the select asked for; a database that
    // is none is refused like any other file.
    const QString shared = FDir.filePath(QStringLiteral("Weitergabe.zoks"));
    // Writes a valid file and closes it before the window opens it.
    filestoragetest::SyncFileWriter(shared).Close();
    // Without the select argument the file is only listed. The backup opened earlier stays
    // current, unlike a ".db3", which is chosen in any case.
    Form->Storages().OpenStorageFile(shared, false);
    ASSERT_EQ(Form->Storages().StorageList(3)->size(), 2);
    TSyncStorage *file = Form->Storages().StorageList(3)->last().get();
    EXPECT_EQ(file->StorageType(), syncFile);
    EXPECT_TRUE(file->IsReadOnly());
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), listed);
    const QString otherProgram = FDir.filePath(QStringLiteral("Fremd.zoks"));
    // The different second argument makes a file of the same kind that the window must not accept.
    filestoragetest::SyncFileWriter(otherProgram, 2).Close();
    Dialogs->ClearCalls();
    Form->Storages().OpenStorageFile(otherProgram, true);
    ASSERT_EQ(Dialogs->Calls().size(), 1);
    EXPECT_EQ(Dialogs->Calls()[0].text, SyncText(sNotASyncFile));
    // The refused file must not leave an entry: the backup and the one valid file remain.
    EXPECT_EQ(Form->Storages().StorageList(3)->size(), 2);
}

// ---------------------------------------------------------------------------------------
// Devices that come and go

TEST_F(FormTest, DevicesComeAndGoFromBothHandlers)
{
    ShowAndLoad();
    auto phone = std::make_shared<TFakeDevice>(
        MetaFile(QStringLiteral("Phone/AppData.db3"), Rows(2, QStringLiteral("Liste"))));
    auto tablet = std::make_shared<TFakeDevice>(
        MetaFile(QStringLiteral("Tablet/AppData.db3"), Rows(2, QStringLiteral("Liste"))));
    // An empty path makes GetAppBundle return null, like a device without the app. Two devices are
    // plugged into the Apple handler, but only one storage is listed.
    auto empty = std::make_shared<TFakeDevice>(QString());
    Apple->Plug(phone);
    Apple->Plug(empty);
    // The request is recorded by the fake device; the 7 is the value that report passes along with
    // each event.
    EXPECT_EQ(phone->AskedBundle, TAppContext::AppBundleID);
    EXPECT_EQ(phone->AskedOption, 7);
    ASSERT_EQ(Form->Storages().StorageList(1)->size(), 1);
    EXPECT_EQ(Form->Storages().StorageList(1)->first()->StorageType(), syncUSBApple);
    // The Android handler reports from its scan thread: the change reaches the lists on the
    // main thread.
    Droid->Plug(tablet, true);
    // Plug has returned and its thread has ended, yet the change still waits in the main thread's
    // queue until it is served.
    ASSERT_TRUE(ServeUntil([this] { return Form->Storages().StorageList(1)->size() == 2; }));
    Form->PopupSourcePopup();
    // Both entries read alike because the name comes from the file name, which is AppData for
    // both. Entries must not be merged by name.
    EXPECT_EQ(entries(Form->LstDevices()),
        (QStringList { QStringLiteral("Gerät AppData"), QStringLiteral("Gerät AppData") }));
    Droid->Unplug(tablet, true);
    ASSERT_TRUE(ServeUntil([this] { return Form->Storages().StorageList(1)->size() == 1; }));
    // This handler reports on the main thread, so the list is already empty at the next line.
    Apple->Unplug(phone);
    EXPECT_TRUE(Form->Storages().StorageList(1)->isEmpty());
    Form->PopupSourcePopup();
    EXPECT_TRUE(Form->NteNoDevices()->Visible());
}

TEST_F(FormTest, CurrentDeviceUnpluggedClearsTheExternalSide)
{
    ShowAndLoad();
    // Starting after 5 gives Liste6 and Liste7, which share no GUID with the local Liste1 to
    // Liste3.
    auto phone = std::make_shared<TFakeDevice>(
        MetaFile(QStringLiteral("Phone/AppData.db3"), Rows(2, QStringLiteral("Liste"), 5)));
    Apple->Plug(phone);
    // A weak pointer, so the test does not keep alive the storage whose end it checks below.
    const std::weak_ptr<TSyncStorage> storage = phone->Tag();
    Choose(phone->Tag().get());
    ASSERT_EQ(Form->VisibleContent(), vcData);
    // The common folder, three local and two external entries: 1 + 3 + 2 = 6 rows.
    ASSERT_EQ(TreeRows().size(), 6);
    Apple->Unplug(phone);
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), nullptr);
    EXPECT_EQ(Form->BtnSource()->Caption(), QStringLiteral(" < bitte wählen oder hinzufügen >"));
    EXPECT_EQ(Form->VisibleContent(), vcHelp);
    // The external entries must leave the tree as well, so that only the local rows are left.
    EXPECT_EQ(ShownRows(), LocalRows) << TreeRows().join(QLatin1Char(' ')).toStdString();
    // The worker that loaded it lets go of it when its thread ends.
    EXPECT_TRUE(ServeUntil([&storage] { return storage.expired(); }));
}

// Unplugged while its storage loads: it leaves the lists at once, the load binds nothing,
// and the storage goes when the load has ended.
TEST_F(FormTest, DeviceUnpluggedDuringItsLoad)
{
    ShowAndLoad();
    auto phone = std::make_shared<TFakeDevice>(
        MetaFile(QStringLiteral("Phone/AppData.db3"), Rows(2, QStringLiteral("Liste"), 5)));
    // Reported from the scan thread, so the list has to be waited for before the storage can be
    // fetched.
    Droid->Plug(phone, true);
    ASSERT_TRUE(ServeUntil([this] { return Form->Storages().StorageList(1)->size() == 1; }));
    auto *storage = static_cast<TFormStorage *>(phone->Tag().get());
    // A copy of the shared flag: it can be read after the storage is gone, when the raw pointer
    // above must no longer be used.
    const auto gone = storage->Gone;
    TGate gate;
    storage->FailAfterLoad = [&gate] { gate.Wait(); };
    Form->Storages().ApplyOtherStorage(storage);
    ASSERT_TRUE(gate.WaitUntilEntered());
    // The button names the source as soon as it is chosen, before its load has bound it.
    EXPECT_EQ(Form->BtnSource()->Caption(), storage->DisplayName());
    Droid->Unplug(phone, true);
    ASSERT_TRUE(ServeUntil([this] { return Form->Storages().StorageList(1)->isEmpty(); }));
    // Off the lists but still alive, because the held load is working with it. Freeing it now
    // would pull it away from the worker.
    EXPECT_FALSE(*gone);
    EXPECT_EQ(Form->BtnSource()->Caption(), QStringLiteral(" < bitte wählen oder hinzufügen >"));
    gate.Open();
    // After the gate opens the load has to end without binding a storage that is no longer listed.
    ASSERT_TRUE(WaitLoaded());
    ASSERT_TRUE(ServeUntil([&gone] { return gone->load(); }));
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), nullptr);
    EXPECT_EQ(ShownRows(), LocalRows) << TreeRows().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(Form->VisibleContent(), vcHelp);
}

// Unplugged while a run holds the tree: the lists drop it at once, the side stays bound
// until the lock is free, then it is cleared and the storage goes.
TEST_F(FormTest, DeviceUnpluggedWhileTheTreeIsLocked)
{
    ShowAndLoad();
    auto phone = std::make_shared<TFakeDevice>(
        MetaFile(QStringLiteral("Phone/AppData.db3"), Rows(2, QStringLiteral("Liste"), 5)));
    Apple->Plug(phone);
    auto *storage = static_cast<TFormStorage *>(phone->Tag().get());
    const auto gone = storage->Gone;
    Choose(storage);
    ASSERT_EQ(Form->Storages().CurrentOtherStorage(), storage);
    // Takes the tree's lock, as a run would, and holds it while the device goes.
    Form->BeginTreeUpdate();
    Apple->Unplug(phone);
    // Two things part here: the list changes at once, whereas the tree and the current side must
    // not change under the lock.
    EXPECT_TRUE(Form->Storages().StorageList(1)->isEmpty());
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), storage);
    EXPECT_EQ(storage->TreeRoot(), Form->Storages().CurrentTreeRoot());
    EXPECT_FALSE(*gone);
    // Never bound again.
    Form->Storages().UpdateStorage(storage);
    // No load was started, since the storage is no longer listed although it is still current.
    EXPECT_FALSE(Form->Storages().IsLoadingStorage());
    // Releasing the lock sets off the clearing that was put off; it may need the event loop, hence
    // the wait below.
    Form->EndTreeUpdate();
    ASSERT_TRUE(ServeUntil([&gone] { return gone->load(); }));
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), nullptr);
    EXPECT_EQ(Form->VisibleContent(), vcHelp);
    EXPECT_EQ(ShownRows(), LocalRows) << TreeRows().join(QLatin1Char(' ')).toStdString();
}

// A source chosen while the window is hidden shows the window modally through a call posted
// to it; a window freed first takes the call with it.
TEST_F(FormTest, HiddenWindowShowsItselfForAChosenSource)
{
    ShowAndLoad();
    // Hidden but still alive, so the choice below has to bring it back by itself.
    Form->hide();
    auto phone = std::make_shared<TFakeDevice>(
        MetaFile(QStringLiteral("Phone/AppData.db3"), Rows(2, QStringLiteral("Liste"), 5)));
    Apple->Plug(phone);
    Form->Storages().ApplyOtherStorage(phone->Tag().get());
    bool shownModal = false;
    QStringList rows;
    // The modal show runs its own event loop inside ServeUntil, so the test cannot act in
    // sequence. A timer keeps firing in that loop, and as a child of the window it is freed with
    // it.
    auto *poll = new QTimer(Form.get());
    QObject::connect(poll, &QTimer::timeout, Form.get(), [&, this] {
        // Waits for the visible window and for the end of its load; reading earlier would give an
        // unfinished tree.
        if (!Form->isVisible() || Form->Storages().IsLoadingStorage())
            return;
        shownModal = Form->isModal();
        rows = TreeRows();
        // Stopping the timer is also the signal that ServeUntil waits for. It comes before the
        // close, so the lambda does not run again.
        poll->stop();
        Form->WinCloseClick();
    });
    poll->start(20);
    ASSERT_TRUE(ServeUntil([&] { return !poll->isActive(); }));
    EXPECT_TRUE(shownModal);
    // Again 1 + 3 + 2 rows: the chosen device was loaded and joined to the local side.
    EXPECT_EQ(rows.size(), 6);
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), phone->Tag().get());

    Form->hide();
    Form->Storages().ApplyOtherStorage(nullptr);
    auto tablet = std::make_shared<TFakeDevice>(
        MetaFile(QStringLiteral("Tablet/AppData.db3"), Rows(1, QStringLiteral("Liste"))));
    Apple->Plug(tablet);
    // With the window hidden this posts another call to show it, which stays pending because no
    // events are handled in between.
    Form->Storages().ApplyOtherStorage(tablet->Tag().get());
    // The pending call must vanish with the window. The processing that follows would otherwise
    // run it on a freed object.
    Form.reset();
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------------------
// Pictures of the window in both languages: first steps, both load problems, the loaded
// tree and the open source menu.
TEST_F(FormTest, PicturesInBothLanguages)
{
    ShowAndLoad();
    Form->resize(900, 700);
    // Starting after 1 gives Liste2 and Liste3, which the local side has too, so the picture shows
    // shared rows next to Liste1, which is local only.
    auto tablet
        = AddOther(QStringLiteral("Tablet Anna"), syncNetwork, Rows(2, QStringLiteral("Liste"), 1));
    AddOther(QStringLiteral("iPhone Bernd"), syncUSBApple, Rows(1, QStringLiteral("Liste")));
    const QString dir
        = testsupport::artifactsDir(QStringLiteral("sync")) + QStringLiteral("/form-");
    auto *local = static_cast<TFormStorage *>(Form->Storages().CurrentLocalStorage());
    for (const auto &[language, suffix] : { std::pair { SyncLanguageGerman, QStringLiteral("de") },
             std::pair { SyncLanguageEnglish, QStringLiteral("en") } }) {
        // The language changes while the window is alive, so its texts have to be renewed without
        // making a new window.
        SetLanguage(language);
        // Back to the first steps, since the round before left the tablet chosen.
        Form->Storages().ApplyOtherStorage(nullptr);
        QCoreApplication::processEvents();
        ASSERT_EQ(Form->MainPages()->currentWidget(), Form->helpPage());
        EXPECT_TRUE(Form->grab().save(
            dir + QStringLiteral("first-steps-") + suffix + QStringLiteral(".png")));

        Choose(tablet.get());
        ASSERT_EQ(Form->MainPages()->currentWidget(), Form->bookPage());
        // The column header comes from the model and must follow the language as well.
        EXPECT_EQ(Form->cxTreeList1()->model()->headerData(3, Qt::Horizontal).toString(),
            SyncText(sSelection));
        // Opens the folder, as the picture would otherwise show only the collapsed top row.
        Form->cxTreeList1()->expandAll();
        QCoreApplication::processEvents();
        EXPECT_TRUE(
            Form->grab().save(dir + QStringLiteral("tree-") + suffix + QStringLiteral(".png")));

        // A problem on each side, which puts both texts on one page in the current language.
        local->SetInit(syncInitConnectionProblem);
        tablet->SetInit(syncInitOpenTasks);
        Form->AutoShowView();
        EXPECT_TRUE(Form->grab().save(
            dir + QStringLiteral("load-problems-") + suffix + QStringLiteral(".png")));
        // Both states are put right again, otherwise the pictures that follow and the next
        // language would show the error page.
        local->SetInit(syncInitOK);
        tablet->SetInit(syncInitOK);
        Form->AutoShowView();

        // The source menu runs its own loop while open: the picture is taken from inside it.
        bool taken = false;
        // Must be queued before BtnSourceClick, which returns only when the menu closes. Closing
        // the menu in here is what lets the test go on.
        QTimer::singleShot(100, Form.get(), [&] {
            if (QWidget *menu = QApplication::activePopupWidget()) {
                // The menu is a window of its own and missing from the rendered form, so its
                // picture is painted over it.
                QPixmap picture(Form->size());
                Form->render(&picture);
                QPainter painter(&picture);
                // The difference of the two global origins is the menu's place within the form.
                painter.drawPixmap(
                    menu->mapToGlobal(QPoint()) - Form->mapToGlobal(QPoint()), menu->grab());
                painter.end();
                taken = picture.save(
                    dir + QStringLiteral("source-menu-") + suffix + QStringLiteral(".png"));
                menu->close();
            }
        });
        Form->BtnSourceClick();
        // False if no menu was open when the timer fired, or if the picture could not be saved.
        EXPECT_TRUE(taken);

        // The backstage view with each of its tabs.
        for (const auto &[tab, name] : { std::pair { Form->TabLegend(), QStringLiteral("legend-") },
                 std::pair { Form->TabOptions(), QStringLiteral("options-") } }) {
            Form->SyncRibbonPanel()->SetActiveTab(tab);
            Form->SyncRibbonPanel()->ShowView(Form->SyncRibbonMenu()->height() / 4);
            QCoreApplication::processEvents();
            EXPECT_TRUE(Form->SyncRibbonPanel()->IsShowing());
            EXPECT_TRUE(Form->grab().save(
                dir + QStringLiteral("backstage-") + name + suffix + QStringLiteral(".png")));
            // Closed after each picture, so that the next tab starts from a hidden view.
            Form->SyncRibbonPanel()->HideView();
        }
    }
    // TearDown does not restore the language, so the test puts German back itself.
    SetLanguage(SyncLanguageGerman);
}

// ---------------------------------------------------------------------------------------
// Commands

TEST_F(FormTest, CtrlABeepsWhileTheTreeIsLockedOrAStorageLoads)
{
    ShowAndLoad();
    const bool before = Form->EasyView()->isChecked();
    // One event object serves the three presses, as sendEvent does not take ownership.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    // Only the key press happens under the lock, and the lock is released before the checks.
    Form->BeginTreeUpdate();
    QCoreApplication::sendEvent(Form.get(), &press);
    Form->EndTreeUpdate();
    EXPECT_EQ(Form->EasyView()->isChecked(), before);
    // The refused press leaves the box alone and gives one beep, so the user notices that it was
    // not ignored silently.
    EXPECT_EQ(Dialogs->BeepCount(), 1);

    auto other = AddOther(QStringLiteral("Tablet"), syncNetwork, Rows(1, QStringLiteral("Liste")));
    TGate gate;
    other->FailAfterLoad = [&gate] { gate.Wait(); };
    Form->Storages().ApplyOtherStorage(other.get());
    ASSERT_TRUE(gate.WaitUntilEntered());
    // The same press with the tree free but a load in progress: refused again, with a second beep.
    QCoreApplication::sendEvent(Form.get(), &press);
    EXPECT_EQ(Form->EasyView()->isChecked(), before);
    EXPECT_EQ(Dialogs->BeepCount(), 2);
    gate.Open();
    ASSERT_TRUE(WaitLoaded());
    // After the load the shortcut works again, which shows that the refusals depended on the
    // moment alone.
    QCoreApplication::sendEvent(Form.get(), &press);
    EXPECT_NE(Form->EasyView()->isChecked(), before);
}

TEST_F(FormTest, SizesInBytesKilobytesMegabytesAndGigabytes)
{
    // A default-constructed QLocale is the current default, so this keeps the value to go back to.
    const QLocale old;
    // The expected texts use the German comma for decimals and the point for thousands, whatever
    // the machine's setting is.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case
    {
        double bytes;
        QString text;
    };
    // The unit changes exactly at 1024: 1023 stays in bytes, 1024 becomes 1,00 KB, and 1536 / 1024
    // gives 1,50 KB.
    for (const Case &c :
        { Case { 0, QStringLiteral("0,00 Bytes") }, Case { 1023, QStringLiteral("1.023,00 Bytes") },
            Case { 1024, QStringLiteral("1,00 KB") }, Case { 1048576, QStringLiteral("1,00 MB") },
            Case { 5.0 * 1024 * 1024 * 1024, QStringLiteral("5,00 GB") },
            Case { 1536, QStringLiteral("1,50 KB") } })
        EXPECT_EQ(TSyncForm::FormatSyncSize(c.bytes), c.text) << c.bytes;
    QLocale::setDefault(old);
}

// The delete menu of the diary's rows: what it offers by the selected row's type and the
// year version, and that the minutes it offers are those its command marks.
TEST_F(FormTest, DeleteMenuByRowTypeAndYear)
{
    TDataInfo::Initialise();
    RegisterTestTypes();
    // The diary's row types are not among those of the other tests, so they are registered here
    // before a file containing them is loaded.
    for (int type : { 10001, 10100, 10201, 10210, 10400, 10401 }) {
        TDataInfoValues v = TDataInfoValues::Create(type, 1, 0);
        v.LocalDatabase = new TDatabaseInfo(QStringLiteral("L%1").arg(type), false);
        v.OtherDatabase = new TDatabaseInfo(QStringLiteral("O%1").arg(type), false);
        v.DataTypeName = QStringLiteral("Typ%1").arg(type);
        v.IsSelectable = true;
        v.IsStatusable = true;
        v.NeedGuID = true;
        v.ButtonVisibility = svShow;
        v.StatusVisibility = svShow;
        TDataInfo::Add(v);
    }
    // Turns a short number into a fixed GUID, padded to twelve digits, so rows can be named by
    // number throughout the test.
    const auto uuid = [](int n) {
        return QUuid(
            QStringLiteral("{7b2f0000-0000-4000-8000-%1}").arg(n, 12, 10, QLatin1Char('0')));
    };
    QList<TMetaRow> rows;
    // A parent of 0 means a top-level row and is written as a null GUID.
    const auto add = [&](int n, int parent, int type, const QString &name) {
        TMetaRow row;
        row.guid = uuid(n);
        row.parent = parent ? uuid(parent) : QUuid();
        row.type = type;
        row.sort = n;
        row.name = name;
        rows << row;
    };
    // One book holds a report and two minutes, each with one entry: 3 under 2, 5 under 4 and 7
    // under 6. Parents must be added first, because the loader finds a parent only among earlier
    // rows.
    add(1, 0, 10001, QStringLiteral("Buch"));
    add(2, 1, 10100, QStringLiteral("Bericht"));
    add(3, 2, 501, QStringLiteral("Eintrag im Bericht"));
    add(4, 1, 10201, QStringLiteral("Protokoll 2014"));
    add(5, 4, 501, QStringLiteral("Eintrag 2014"));
    add(6, 1, 10210, QStringLiteral("Protokoll 2017"));
    add(7, 6, 501, QStringLiteral("Eintrag 2017"));
    // Replaces the file made by SetUp, which works because no window has been made yet.
    FSwitch.LocalPath = MetaFile(QStringLiteral("Diary.db3"), rows);
    // Set at creation, since the show starts the load before the test could reach the storage.
    FSwitch.OnCreated = [](TFormStorage *Storage) { Storage->NestAnyType = true; };
    // A global that TearDown does not restore, so the test does it at the end.
    const int oldYear = TAppContext::YearVersion;
    ShowAndLoad();
    // Both sides get the same rows, so each row has a counterpart that could be deleted.
    auto other = std::make_shared<TFormStorage>(MetaFile(QStringLiteral("DiaryApp.db3"), rows),
        syncSideOther, syncNetwork, QStringLiteral("Tablet"));
    other->NestAnyType = true;
    Form->Storages().AddStorage(other, false);
    Choose(other.get());
    ASSERT_TRUE(Form->Storages().IsOtherStorageReady(false));
    TSyncTreeRoot *root = Form->Storages().CurrentTreeRoot();
    // Depth-first search by GUID; null when the row is not in the tree. The inner lambda is held
    // in a std::function so that it can call itself.
    const auto rowOf = [&](int n) {
        std::function<TSyncTreeData *(TSyncTreeData *)> find
            = [&](TSyncTreeData *Row) -> TSyncTreeData * {
            for (int i = 0; i < Row->ItemCount(); ++i) {
                if (Row->Items(i)->GuID() == uuid(n))
                    return Row->Items(i);
                if (TSyncTreeData *found = find(Row->Items(i)))
                    return found;
            }
            return nullptr;
        };
        return find(root);
    };
    // The year version, the selected row by number, and what the menu must offer for it.
    struct Case
    {
        int year;
        int selected;
        bool book, report, minutes, single;
    };
    // The year decides which minutes count: in 2022 row 7 under type 10210 offers them, in 2016
    // row 5 under type 10201 does. A selected book or minutes row, 1 or 6, is no entry, so the
    // single delete is not offered.
    for (const Case &c :
        { Case { 2022, 7, true, false, true, true }, Case { 2022, 5, true, false, false, true },
            Case { 2022, 3, true, true, false, true }, Case { 2022, 1, true, false, false, false },
            Case { 2016, 5, true, false, true, true }, Case { 2016, 7, true, false, false, true },
            Case { 2016, 6, true, false, false, false } }) {
        SCOPED_TRACE(QStringLiteral("%1 row %2").arg(c.year).arg(c.selected).toStdString());
        TAppContext::YearVersion = c.year;
        TSyncTreeData *row = rowOf(c.selected);
        // Selecting goes through the row's node in the view, so a row without one could not be
        // tested.
        ASSERT_TRUE(row && row->Node());
        SetSelectedTreeData(row->Node());
        Form->btnDeletePopup();
        const auto named = [this](const char *Name) {
            return Form->findChild<platform::widgets::RibbonItem *>(QString::fromLatin1(Name));
        };
        // The book command is checked by being enabled, the other three by being visible.
        EXPECT_EQ(named("btnDelBok")->Enabled(), c.book);
        EXPECT_EQ(named("btnDelBer")->Visible(), c.report);
        EXPECT_EQ(named("btnDelPrt")->Visible(), c.minutes);
        EXPECT_EQ(named("btnDelItm")->Visible(), c.single);
    }
    // Up to 2016 the minutes command marks the 2014 form's minutes the menu offered.
    TAppContext::YearVersion = 2016;
    // Row 5 is the entry below the 2014 minutes, for which the table above expects the command in
    // 2016.
    SetSelectedTreeData(rowOf(5)->Node());
    Form->btnDelClick(2);
    // The marking holds the tree's lock, so its result is read only after the lock is free.
    ASSERT_TRUE(ServeUntil([] { return !synchronisation::IsTreeLocked(false); }));
    // Row 4 must carry a mark itself or below it, while the 2017 minutes under the same book stay
    // untouched.
    EXPECT_TRUE(rowOf(4)->IsOrHasDeleteOtherSelects());
    EXPECT_FALSE(rowOf(6)->IsOrHasDeleteOtherSelects());
    TAppContext::YearVersion = oldYear;
}

// The menu of the chosen source by its kind, and its items while a load runs.
TEST_F(FormTest, SourceMenuItemsByKind)
{
    ShowAndLoad();
    struct Case
    {
        TSyncStorageType type;
        bool closeFile;
        bool removeAccount;
    };
    const auto named = [this](const char *Name) {
        return Form->findChild<platform::widgets::RibbonItem *>(QString::fromLatin1(Name));
    };
    int n = 0;
    // Closing applies to backups and files, removing the account to cloud sources; devices and
    // network sources offer neither.
    for (const Case &c : { Case { syncNetwork, false, false }, Case { syncCloud, false, true },
             Case { syncBackup, true, false }, Case { syncFile, true, false },
             Case { syncUSBApple, false, false }, Case { syncUSBDroid, false, false } }) {
        SCOPED_TRACE(int(c.type));
        // The running number gives each source its own name and file, Quelle1 to Quelle6.
        auto other = AddOther(
            QStringLiteral("Quelle%1").arg(++n), c.type, Rows(1, QStringLiteral("Liste")));
        Choose(other.get());
        // The menu describes the current source, so it must really have changed before the menu is
        // opened.
        ASSERT_EQ(Form->Storages().CurrentOtherStorage(), other.get());
        EXPECT_TRUE(Form->btnCfg()->Enabled());
        Form->btnCfgPopup();
        EXPECT_EQ(named("btnCloseFile")->Visible(), c.closeFile);
        EXPECT_EQ(named("btnDBRemove")->Visible(), c.removeAccount);
        EXPECT_TRUE(named("btnUpdLocal")->Enabled());
        EXPECT_TRUE(named("btnUpdOther")->Enabled());
        EXPECT_TRUE(Form->btnStart()->Enabled());
    }
    // While the tree is locked nothing of it can be used, and closing a file beeps.
    Form->BeginTreeUpdate();
    // The menu works out its items when it opens, so it is opened again under the lock.
    Form->btnCfgPopup();
    EXPECT_FALSE(named("btnCloseFile")->Enabled());
    EXPECT_FALSE(named("btnUpdLocal")->Enabled());
    EXPECT_FALSE(named("btnUpdOther")->Enabled());
    // Called directly, past the disabled item: the command checks the lock itself and refuses with
    // a beep.
    Form->btnCloseFileClick();
    EXPECT_EQ(Dialogs->BeepCount(), 1);
    Form->EndTreeUpdate();
    // The close command removes the chosen source: back to the first steps.
    TSyncStorage *file = Form->Storages().CurrentOtherStorage();
    // The last source of the loop is still chosen. With the lock released the same command now
    // removes it.
    Form->btnCloseFileClick();
    EXPECT_EQ(Form->Storages().CurrentOtherStorage(), nullptr);
    // The storage may be freed by now, so the pointer serves only as a value to search for and
    // must not be dereferenced.
    EXPECT_EQ(Form->Storages().Find(file), nullptr);
    EXPECT_EQ(Form->VisibleContent(), vcHelp);
}

TEST_F(FormTest, ChangingTheExternalSideClosesTheInformationWindow)
{
    ShowAndLoad();
    // The information window is reached through a global function and not through the fixture.
    CreateSyncInfoForm(Form.get());
    ASSERT_NE(SyncInfoForm(), nullptr);
    // It has to be open, otherwise the hidden state below would prove nothing.
    SyncInfoForm()->show();
    auto other = AddOther(QStringLiteral("Tablet"), syncNetwork, Rows(1, QStringLiteral("Liste")));
    Choose(other.get());
    EXPECT_FALSE(SyncInfoForm()->isVisible());
    // Closing counts as rejecting, so nobody waiting for the dialog takes it for a confirmation.
    EXPECT_EQ(SyncInfoForm()->result(), QDialog::Rejected);
    // TearDown has no step for this window, so the test frees it while the main window still
    // exists.
    FreeSyncInfoForm();
}

TEST_F(FormTest, OptionsAreLockedWhileTheTreeIsLockedOrAStorageLoads)
{
    ShowAndLoad();
    // Two widgets take turns: the notice that the options are not available, and the options
    // themselves.
    QWidget *na = Form->findChild<QWidget *>(QStringLiteral("OptionsNa"));
    QWidget *options = Form->findChild<QWidget *>(QStringLiteral("OptionsScrollBox"));
    ASSERT_TRUE(na && options);
    Form->SyncRibbonPanel()->ShowView(0);
    EXPECT_TRUE(na->isHidden());
    EXPECT_FALSE(options->isHidden());
    Form->SyncRibbonPanel()->HideView();
    // The view is closed before the lock is taken, because the choice is checked anew at each
    // ShowView.
    Form->BeginTreeUpdate();
    Form->SyncRibbonPanel()->ShowView(0);
    EXPECT_FALSE(na->isHidden());
    EXPECT_TRUE(options->isHidden());
    Form->SyncRibbonPanel()->HideView();
    Form->EndTreeUpdate();
    // With the lock released, the next show brings the options back without any further step.
    Form->SyncRibbonPanel()->ShowView(0);
    EXPECT_TRUE(na->isHidden());
    Form->SyncRibbonPanel()->HideView();
    // The server usage shows for a client/server host only.
    QWidget *server = Form->findChild<QWidget *>(QStringLiteral("LegendServerCaption"));
    ASSERT_TRUE(server);
    EXPECT_TRUE(server->isHidden());
}
