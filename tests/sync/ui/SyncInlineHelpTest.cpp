/*
 * Drives the inline help window by help ids, clicks and wheel events and checks which page, text
 * or dialog results. The fixture replaces what the window takes from its surroundings: host
 * program and year, language, the computer's addresses and the dialog service. That service
 * records each call and gives scripted answers, so a question never waits for a user and no
 * browser starts. Because this state is global, tests choose the host before they make a window,
 * and TearDown takes the replacements back. Several tests also save pictures, and each saving
 * first checks that no visible paragraph is cut.
 */
#include "SocketLinkSupport.h"

#include "platform/dialogs/DialogService.h"
#include "sync/core/AppContext.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncInlineHelp.h"
#include "sync/ui/SyncLocalAddresses.h"
#include "sync/ui/SyncWebTargets.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>

using namespace synchronisation;
using platform::dialogs::TDialogCall;
using platform::dialogs::TDialogResult;
using platform::dialogs::TScriptedDialogService;

namespace {

// Gives each test the diary host of 2022, German texts, two known addresses and a recording dialog
// service. The windows are made by the tests themselves, so a test can change the host first.
class SyncInlineHelpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Host(syncVarnokData, 2022);
        InitializeLanguageUnit();
        SetLanguage(SyncLanguageGerman);
        platform::dialogs::SetDialogService(Dialogs);
        // Fixed addresses make the network page independent of the machine. The first is shown as
        // the main address, the second as the alternative.
        SetLocalAddressProvider([] { return QStringList { "192.168.1.10", "10.0.0.5" }; });
    }
    void TearDown() override
    {
        // An empty provider and a null service withdraw the test's own, so that nothing after this
        // test reaches them.
        SetLocalAddressProvider({});
        platform::dialogs::SetDialogService(nullptr);
        InitializeLanguageUnit();
        Host(syncVarnokData, 2022);
    }
    // The host type is kept in two places, TAppContext and TSyncAppData. Both are set together
    // here so that they cannot disagree.
    static void Host(TSyncAppDataType Type, int Year)
    {
        TAppContext::AppDataType = Type;
        TAppContext::YearVersion = Year;
        TSyncAppData::SetDataType(Type);
    }
    // Pages are told apart by the object name of their sheet, which does not change with the
    // language.
    QString Current(const TSyncInlineHelp &help) const
    {
        return help.HelpTabs->currentWidget()->objectName();
    }
    // Returns copies in call order, so a result stays usable after ClearCalls. Filtering lets a
    // test count questions and opened documents separately, although both go into one record.
    QList<TDialogCall> CallsOf(TDialogCall::Operation operation) const
    {
        QList<TDialogCall> found;
        for (const TDialogCall &call : Dialogs->Calls()) {
            if (call.operation == operation)
                found << call;
        }
        return found;
    }
    // Saves the window as the user sees it, after checking that no shown paragraph is cut.
    void Save(QWidget &widget, const QString &name)
    {
        // Layout changes may still be waiting in the event queue; without this the heights below
        // could be those of the previous text.
        QCoreApplication::processEvents();
        for (QLabel *label : widget.findChildren<QLabel *>()) {
            if (label->isVisible() && label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << name.toStdString() << ": " << label->objectName().toStdString();
            }
        }
        widget.grab().save(
            testsupport::artifactsDir(QStringLiteral("sync")) + QLatin1Char('/') + name);
    }

    // Shared with the dialog service registration, so the tests can still script answers and read
    // the calls after SetUp has handed it over.
    std::shared_ptr<TScriptedDialogService> Dialogs = std::make_shared<TScriptedDialogService>();
    // Collects the log, from which OnlyWebAddressesAreOpened counts the refused addresses.
    linktest::LogScope Logs;
};

} // namespace

TEST_F(SyncInlineHelpTest, HelpIdsOpenTheirPages)
{
    // Id 2002 stands here twice because its page depends on the year: 2014 has a page of its own,
    // 2015 opens the general one. Id 0 opens the same page as 1001.
    struct Case
    {
        int Id;
        int Year;
        const char *Sheet;
    } cases[] = {
        { 0, 2022, "HelpTabDatenquellen" },
        { 1001, 2022, "HelpTabDatenquellen" },
        { 1002, 2022, "HelpTabUSB" },
        { 1003, 2022, "HelpTabNetzwerk" },
        { 1004, 2022, "HelpTabDropBox" },
        { 1005, 2022, "HelpTabSyncFile" },
        { 2001, 2022, "HelpTabSelect" },
        { 2002, 2014, "HelpTabKontakte2014" },
        { 2002, 2015, "HelpTabKontakte" },
        { 3001, 2022, "HelpTabStartSync" },
        { 4000, 2022, "HelpTabAllgemein" },
        { 4001, 2022, "HelpTabCompare" },
        { 4002, 2022, "HelpTabDeleteData" },
        { 4003, 2022, "HelpTabInBearbeitung" },
    };
    TSyncInlineHelp help;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Id);
        // Changed while the window exists, so the year has to be read when a link is followed and
        // not when the window is made.
        TAppContext::YearVersion = c.Year;
        // Hidden before each link, so that the visibility check shows that the link itself brings
        // the window up.
        help.hide();
        help.HelpLink(c.Id);
        EXPECT_TRUE(help.isVisible());
        EXPECT_EQ(Current(help), QString::fromLatin1(c.Sheet));
    }
    // Opening a page neither asks a question nor shows a message.
    EXPECT_TRUE(Dialogs->Calls().isEmpty());

    // Open already: a link switches the page and the window stays up.
    help.HelpLink(4000);
    help.HelpLink(4001);
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(Current(help), QStringLiteral("HelpTabCompare"));

    // The network page of the checklist host.
    Host(syncPellixData, 2022);
    // A new window, because the host has just changed; the same id 1003 now leads to another
    // sheet.
    TSyncInlineHelp checklist;
    checklist.HelpLink(1003);
    EXPECT_EQ(Current(checklist), QStringLiteral("HelpTabNetzwerkSC"));
    EXPECT_TRUE(checklist.LabelIPSC->text().contains(QStringLiteral("192.168.1.10")));
}

TEST_F(SyncInlineHelpTest, UnknownIdsSayTheyAreNotImplemented)
{
    TSyncInlineHelp help;
    // 1 and 4 are gaps between ids that do lead somewhere: 2, 3, 5 and 6 are web targets in
    // WebTargetsAskFirstAndCarryTheYear.
    for (int id : { 1, 4, 9999 })
        help.HelpLink(id);
    const QList<TDialogCall> messages = CallsOf(TDialogCall::ShowMessage);
    // Has to stop the test on failure, since the next lines index three messages.
    ASSERT_EQ(messages.size(), 3);
    EXPECT_EQ(messages[0].text, QStringLiteral("Noch nicht implementiert: 1"));
    EXPECT_EQ(messages[1].text, QStringLiteral("Noch nicht implementiert: 4"));
    EXPECT_EQ(messages[2].text, QStringLiteral("Noch nicht implementiert: 9999"));
    // An unknown id ends with its message and must not open the window on some leftover page.
    EXPECT_FALSE(help.isVisible());
}

TEST_F(SyncInlineHelpTest, TheNetworkPageShowsTheComputersAddresses)
{
    TSyncInlineHelp help;
    // Until the page is first opened the label holds only a placeholder; the addresses are filled
    // in by the link.
    EXPECT_EQ(help.LabelIP->text(), QStringLiteral("(vom Programm eingesetzt)"));
    help.HelpLink(1003);
    EXPECT_EQ(help.LabelIP->text(),
        QStringLiteral("Die derzeitige (Haupt-) IP-Adresse Ihres Rechners lautet: 192.168.1.10\n"
                       "\n"
                       "Der Rechner hat mehr als eine IP-Adresse. Falls die angezeigte IP-Adresse "
                       "nicht funktioniert, versuchen Sie auch folgende:\n"
                       "\n"
                       "10.0.0.5\n"));
    Save(help, QStringLiteral("SyncInlineHelp_network_de.png"));

    // The page is open, so the switch has to rebuild the sentence with the address in it and must
    // not fall back to the placeholder.
    SetLanguage(SyncLanguageEnglish);
    EXPECT_TRUE(help.LabelIP->text().startsWith(
        QStringLiteral("The current (main) IP address of your computer is: 192.168.1.10\n")));
    Save(help, QStringLiteral("SyncInlineHelp_network_en.png"));

    SetLanguage(SyncLanguageGerman);
    // Following the link again asks the provider anew. With a single address the whole paragraph
    // about alternatives is dropped, not just its list.
    SetLocalAddressProvider([] { return QStringList { "192.168.1.10" }; });
    help.HelpLink(1003);
    EXPECT_EQ(help.LabelIP->text(),
        QStringLiteral("Die derzeitige (Haupt-) IP-Adresse Ihres Rechners lautet: 192.168.1.10\n"));
}

TEST_F(SyncInlineHelpTest, TheChecklistHostSeesNoDiaryTopics)
{
    const QStringList diaryOnly { "TopicStep1Option4", "TopicStep1Option5", "TopicStep2Option2",
        "TopicCaptionHelpLinks", "TopicGroupHelpLinks", "TopicOthersOption3", "TopicOthersOption1",
        "HelpTab02HelpLink", "HelpTab03HelpLink", "HelpTab01Toc03" };
    const QStringList always { "TopicStep1Option1", "TopicStep1Option2", "TopicStep1Option3",
        "TopicStep2Option1", "TopicStep3Option1", "TopicOthersOption4", "TopicOthersOption2",
        "HelpTab01Toc01", "HelpTab01Toc02" };
    // Each pass sets the host, then the language unit, then the language, and only then makes a
    // window, the same order as in SetUp.
    for (TSyncAppDataType type : { syncVarnokData, syncPellixData }) {
        SCOPED_TRACE(int(type));
        Host(type, 2022);
        InitializeLanguageUnit();
        SetLanguage(SyncLanguageGerman);
        TSyncInlineHelp help;
        for (const QString &name : diaryOnly) {
            QWidget *control = help.Control<QWidget>(name);
            ASSERT_NE(control, nullptr) << name.toStdString();
            // isHidden asks for the control's own state. The window has not been shown here, so
            // isVisible would be false for every control and prove nothing.
            EXPECT_EQ(control->isHidden(), type != syncVarnokData) << name.toStdString();
        }
        for (const QString &name : always)
            EXPECT_FALSE(help.Control<QWidget>(name)->isHidden()) << name.toStdString();
        // The short data-source paragraph for the checklist host, the long one for the diary.
        const QString source = help.Control<QLabel>(QStringLiteral("HelpTabDatenquellenItem2"))->text();
        // Compared in both directions: the checklist host must have the short paragraph and the
        // diary must not.
        EXPECT_EQ(source.startsWith(QStringLiteral("Mit dem Begriff Datenquelle")),
            type == syncPellixData);
        if (type == syncPellixData) {
            help.HelpLink(1001);
            Save(help, QStringLiteral("SyncInlineHelp_sources_checklist_de.png"));
        }
    }
}

TEST_F(SyncInlineHelpTest, WebTargetsAskFirstAndCarryTheYear)
{
    TSyncInlineHelp help;
    // No: nothing opens.
    help.HelpLink(2);
    ASSERT_EQ(CallsOf(TDialogCall::Ask).size(), 1);
    const TDialogCall question = CallsOf(TDialogCall::Ask).front();
    const QString manual = SyncManualUrl(2022);
    EXPECT_TRUE(manual.contains(QStringLiteral("2022")));
    // No # may be left in the address once the year is in it.
    EXPECT_FALSE(manual.contains(QLatin1Char('#')));
    EXPECT_EQ(question.text,
        QStringLiteral("Wenn Sie fortfahren, wird Ihr Browser gestartet und folgender Link "
                       "geöffnet:\n\n")
            + manual + QStringLiteral("\n\nWollen Sie fortfahren?"));
    EXPECT_EQ(question.caption, SyncText(sWindowCaption));
    // With No as the default button, confirming the question without reading it opens nothing.
    EXPECT_EQ(question.defaultButton, TDialogResult::No);
    EXPECT_TRUE(CallsOf(TDialogCall::OpenDocument).isEmpty());

    // Yes: the address opens, in the language's variant and with the year.
    Dialogs->ClearCalls();
    SetLanguage(SyncLanguageEnglish);
    // Scripted before the link is followed, because the question is asked and answered inside
    // HelpLink.
    Dialogs->AddAnswer(TDialogResult::Yes);
    help.HelpLink(3);
    const QString appManual = AppManualUrl(2022, SyncLanguageEnglish);
    // The two addresses have to differ; otherwise the comparison with the opened one could not
    // show that the language was respected.
    EXPECT_NE(appManual, AppManualUrl(2022, SyncLanguageGerman));
    EXPECT_TRUE(appManual.contains(QStringLiteral("2022")));
    ASSERT_EQ(CallsOf(TDialogCall::Ask).size(), 1);
    EXPECT_TRUE(CallsOf(TDialogCall::Ask).front().text.startsWith(
        QStringLiteral("If you continue, your browser will start")));
    ASSERT_EQ(CallsOf(TDialogCall::OpenDocument).size(), 1);
    EXPECT_EQ(CallsOf(TDialogCall::OpenDocument).front().text, appManual);

    for (int id : { 5, 6, 1500 }) {
        Dialogs->ClearCalls();
        // One answer for each pass, since each link asks once.
        Dialogs->AddAnswer(TDialogResult::Yes);
        help.HelpLink(id);
        ASSERT_EQ(CallsOf(TDialogCall::OpenDocument).size(), 1) << id;
        EXPECT_TRUE(CallsOf(TDialogCall::OpenDocument).front().text.startsWith(
            QStringLiteral("https://")))
            << id;
    }
}

TEST_F(SyncInlineHelpTest, OnlyWebAddressesAreOpened)
{
    TSyncInlineHelp help;
    // Every question would be answered with Yes, so an address that got as far as being asked
    // about would also be opened and would show up in the calls.
    Dialogs->SetDefaultAnswer(TDialogResult::Yes);
    // Four addresses that do not begin with http or https, and one that has the scheme but no
    // host.
    for (const QString &url : { QStringLiteral("file:///etc/passwd"),
             QStringLiteral("javascript:alert(1)"), QStringLiteral("C:/Windows/notepad.exe"),
             QStringLiteral("smb://server/share"), QStringLiteral("http://") }) {
        SCOPED_TRACE(url.toStdString());
        help.HttpLink(url);
        // Such an address is dropped before the question, so the user is not even asked.
        EXPECT_TRUE(Dialogs->Calls().isEmpty());
    }
    // One log entry for each of the five addresses: they are dropped without a dialog, but not
    // without a trace.
    EXPECT_EQ(Logs.Log->Matching(QStringLiteral("TSyncInlineHelp.HttpLink")).size(), 5);

    // The scheme is compared without regard to case, so capitals do not keep a web address from
    // opening.
    help.HttpLink(QStringLiteral("HTTPS://example.com/a"));
    ASSERT_EQ(CallsOf(TDialogCall::OpenDocument).size(), 1);
}

TEST_F(SyncInlineHelpTest, LinksTheWheelAndTheStayOnTopBox)
{
    TSyncInlineHelp help;
    help.HelpLink(4000);
    // A click on a topic opens its page.
    QTest::mouseClick(help.Control<QLabel>(QStringLiteral("TopicOthersOption2")), Qt::LeftButton);
    EXPECT_EQ(Current(help), QStringLiteral("HelpTabDeleteData"));
    QTest::mouseClick(help.Control<QLabel>(QStringLiteral("TopicStep1Option1")), Qt::LeftButton);
    QTest::mouseClick(help.Control<QLabel>(QStringLiteral("HelpTab01Toc01")), Qt::LeftButton);
    EXPECT_EQ(Current(help), QStringLiteral("HelpTabUSB"));
    Save(help, QStringLiteral("SyncInlineHelp_usb_de.png"));

    // The wheel over a page moves it three steps per notch. (Qt passes a wheel event from a
    // paragraph on to the page only when it comes from the system, so the test sends it to
    // the page's viewport, where the window handles it.)
    help.resize(820, 300);
    QCoreApplication::processEvents();
    auto *box = help.Control<QScrollArea>(QStringLiteral("HelpTabUSBScrollBox"));
    QScrollBar *bar = box->verticalScrollBar();
    // More than 6 steps of range are needed, or the bar would stop at its end and the value below
    // would be wrong for a reason unrelated to the wheel.
    ASSERT_GT(bar->maximum(), 6 * bar->singleStep());
    QWidget *paragraph = box->viewport();
    const QPoint at = paragraph->rect().center();
    // A notch is 120 units and negative means down, so -240 is two notches: 2 * 3 = 6 steps.
    QWheelEvent down(at, paragraph->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(paragraph, &down);
    EXPECT_EQ(bar->value(), 6 * bar->singleStep());
    // One notch back up takes 3 steps off the 6 and leaves 3.
    QWheelEvent up(at, paragraph->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(paragraph, &up);
    EXPECT_EQ(bar->value(), 3 * bar->singleStep());

    EXPECT_TRUE(help.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    help.CheckBox1->setChecked(false);
    EXPECT_FALSE(help.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a window when its flags are changed with setWindowFlags, so the window has to be
    // shown again after the box is switched.
    EXPECT_TRUE(help.isVisible());
    help.CheckBox1->setChecked(true);
    EXPECT_TRUE(help.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(SyncInlineHelpTest, LanguagesTextThePagesAndKeepThe2014PageGerman)
{
    TSyncInlineHelp help;
    EXPECT_EQ(help.windowTitle(), SyncText(sInlineHelpCaption));
    // Remembered before the switch, as this paragraph is expected to stay the same in both
    // languages.
    const QString german2014 = help.Control<QLabel>(QStringLiteral("HelpTabKontakte2014Item2"))->text();
    SetLanguage(SyncLanguageEnglish);
    EXPECT_EQ(help.windowTitle(), SyncText(sInlineHelpCaption));
    EXPECT_EQ(help.Control<QLabel>(QStringLiteral("HowToCaption"))->text(),
        QStringLiteral("How does syncing work?"));
    EXPECT_EQ(help.Control<QLabel>(QStringLiteral("TopicStep1Option3"))->text(),
        QStringLiteral("How to sync using a USB cable?"));
    EXPECT_EQ(help.CheckBox1->text(), QStringLiteral("Keep window in foreground"));
    EXPECT_EQ(help.Control<QLabel>(QStringLiteral("HelpTabKontakte2014Item2"))->text(), german2014);
    // No link to the network page has been followed in this test, so the label still has its
    // placeholder, now from the English texts.
    EXPECT_EQ(help.LabelIP->text(), QStringLiteral("(used bei program)"));
    help.HelpLink(4001);
    Save(help, QStringLiteral("SyncInlineHelp_compare_en.png"));
    // Switched back on the open page: Save then checks that the paragraphs have been given new
    // heights for the German texts.
    SetLanguage(SyncLanguageGerman);
    Save(help, QStringLiteral("SyncInlineHelp_compare_de.png"));
    // The USB page is opened in German and only then switched, so its English paragraphs are
    // fitted while the page is shown.
    help.HelpLink(1002);
    SetLanguage(SyncLanguageEnglish);
    Save(help, QStringLiteral("SyncInlineHelp_usb_en.png"));
}
