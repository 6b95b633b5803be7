/*
 * Tests the window that asks the user whether a mobile device may synchronise, and the service
 * that creates and frees it. Connections are built on socket links that already hold the device's
 * opening, so its name and address are known when it is added. Add() and Rem() change the tabs at
 * once, while showing the window and running the answer event wait in the event queue. The tests
 * therefore check the state before and after they let the queue run. Product, year and language
 * are global settings and have to be set before a form is made.
 */
#include "SocketLinkSupport.h"

#include "sync/core/AppContext.h"
#include "sync/network/SyncConnection.h"
#include "sync/network/SyncQuestionService.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncAskForm.h"
#include "sync/ui/SyncAskService.h"
#include "sync/ui/SyncPictures.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

using namespace synchronisation;
using linktest::Opening;
using linktest::ServeMainUntil;
using linktest::SocketLink;

namespace {

// Counts how often a widget is shown.
class ShowCounter : public QObject
{
public:
    // The filter is installed from the start of each test, so shows are counted from the first one
    // on.
    explicit ShowCounter(QWidget *widget) { widget->installEventFilter(this); }
    int Shows = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++Shows;
        // False passes the event on; the widget is shown as it would be without the counter.
        return false;
    }
};

struct Answered
{
    std::shared_ptr<TSyncConnection> Connection;
    bool Allow;
    bool Activate;
    // Number of tabs at the moment the event ran, which shows whether the answered device had
    // already left the window.
    int TabsWhenRun;
};

class SyncAskFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // These settings go into the form's texts, for example "Varnok 2022 CS", so they come
        // before its construction.
        TAppContext::AppDataType = syncVarnokData;
        TAppContext::YearVersion = 2022;
        TAppContext::IsClientServer = true;
        TSyncAppData::SetDataType(syncVarnokData);
        InitializeLanguageUnit();
        SetLanguage(SyncLanguageGerman);
        Form = std::make_unique<TSyncAskForm>();
        Shows = std::make_unique<ShowCounter>(Form.get());
    }
    void TearDown() override
    {
        // The counter watches the form and is dropped before it.
        Shows.reset();
        Form.reset();
        InitializeLanguageUnit();
        TAppContext::IsClientServer = false;
    }

    // A device connection as the network handler hands it over.
    std::shared_ptr<TSyncConnection> Device(const QByteArray &Name)
    {
        auto link = std::make_shared<SocketLink>();
        // Written before the connection is made, so the name is there to be read. The link is also
        // kept in Links and lives as long as the test.
        link->Write(Opening(Name, 0, true, 6));
        Links.push_back(link);
        return std::make_shared<TSyncConnection>(link, 2.5f);
    }
    void RecordAnswers()
    {
        Form->SetOnAnswer([this](const std::shared_ptr<TSyncConnection> &c, bool allow,
                              bool activate) {
            // The tab count is taken inside the event, not when the button is clicked.
            Answers.push_back({ c, allow, activate, Form->Tabs->count() });
        });
    }
    bool Showing() { return ServeMainUntil([&] { return Form->isVisible(); }); }
    QStringList TabCaptions() const
    {
        QStringList captions;
        for (int i = 0; i < Form->Tabs->count(); ++i)
            captions << Form->Tabs->tabText(i);
        return captions;
    }
    // One pass over the event queue, enough for what a call has just posted to it.
    void Spin() { QCoreApplication::processEvents(); }

    std::vector<std::shared_ptr<SocketLink>> Links;
    std::unique_ptr<TSyncAskForm> Form;
    std::unique_ptr<ShowCounter> Shows;
    std::vector<Answered> Answers;
    linktest::LogScope Logs;
};

} // namespace

TEST_F(SyncAskFormTest, DevicesWaitInTabsAndTheWindowOpensOnceFromTheQueue)
{
    const auto anna = Device("Tablet Anna");
    const auto bernd = Device("iPhone Bernd");
    Form->Add(anna);
    EXPECT_FALSE(Form->isVisible()) << "the window opens from the queue, after Add returned";
    EXPECT_EQ(Form->Label2->text(), QStringLiteral("Tablet Anna (127.0.0.1)"));
    Form->Add(bernd);
    Form->Add(anna); // already waiting: nothing changes
    ASSERT_TRUE(Showing());
    // Lets a second queued show arrive, if the further Add() calls had posted one; otherwise the
    // count of 1 would prove little.
    Spin();
    EXPECT_EQ(Shows->Shows, 1);
    EXPECT_EQ(TabCaptions(), (QStringList { "Tablet Anna", "iPhone Bernd" }));
    EXPECT_EQ(Form->WaitingConnections().size(), 2u);
    EXPECT_EQ(Form->Tabs->currentIndex(), 0);
    EXPECT_EQ(Form->Label2->text(), QStringLiteral("Tablet Anna (127.0.0.1)"));

    Form->Tabs->setCurrentIndex(1);
    EXPECT_EQ(Form->Label2->text(), QStringLiteral("iPhone Bernd (127.0.0.1)"));
}

TEST_F(SyncAskFormTest, DevicesThatGoAwayLeaveTheirTabAndTheLastClosesTheWindow)
{
    RecordAnswers();
    const auto anna = Device("Tablet Anna");
    const auto bernd = Device("iPhone Bernd");
    const auto never = Device("Nie gefragt");
    Form->Add(anna);
    Form->Add(bernd);
    ASSERT_TRUE(Showing());
    Form->Tabs->setCurrentIndex(1);

    Form->Rem(never.get()); // never listed: nothing happens
    EXPECT_EQ(Form->Tabs->count(), 2);
    Form->Rem(bernd.get()); // the selected device goes: tab 0 and its name follow
    EXPECT_EQ(TabCaptions(), QStringList { "Tablet Anna" });
    EXPECT_EQ(Form->Tabs->currentIndex(), 0);
    EXPECT_EQ(Form->Label2->text(), QStringLiteral("Tablet Anna (127.0.0.1)"));
    EXPECT_TRUE(Form->isVisible());
    Form->Rem(bernd.get()); // gone already: nothing happens
    EXPECT_EQ(Form->Tabs->count(), 1);

    Form->Rem(anna.get());
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->result(), TSyncAskForm::mrClose);
    EXPECT_TRUE(Form->Label2->text().isEmpty());
    // An answer would come through the queue, so the list is checked after the queue has run.
    Spin();
    EXPECT_TRUE(Answers.empty()) << "a device that went away is not answered";
}

TEST_F(SyncAskFormTest, WithoutAnAnswerEventTheButtonsChangeNothing)
{
    Form->Add(Device("Tablet Anna"));
    ASSERT_TRUE(Showing());
    // Both buttons are tried: with no event set, neither may take the device from the list, as its
    // question would then be lost unanswered.
    QTest::mouseClick(Form->Button2, Qt::LeftButton);
    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    Spin();
    EXPECT_EQ(Form->WaitingConnections().size(), 1u);
    EXPECT_EQ(Form->Tabs->count(), 1);
    EXPECT_TRUE(Form->isVisible());
}

TEST_F(SyncAskFormTest, AnsweringOneDeviceKeepsTheWindowOpenForTheNext)
{
    RecordAnswers();
    const auto anna = Device("Tablet Anna");
    const auto bernd = Device("iPhone Bernd");
    Form->Add(anna);
    Form->Add(bernd);
    ASSERT_TRUE(Showing());

    // Button2 is the yes: it answers for the selected tab with Allow and Activate both true.
    // Button1 further down gives false for both.
    QTest::mouseClick(Form->Button2, Qt::LeftButton);
    EXPECT_TRUE(Answers.empty()) << "the answer event runs from the queue";
    Spin();
    ASSERT_EQ(Answers.size(), 1u);
    EXPECT_EQ(Answers[0].Connection, anna);
    EXPECT_TRUE(Answers[0].Allow);
    EXPECT_TRUE(Answers[0].Activate);
    // Two devices waited and one tab is left inside the event, so the removal comes first and the
    // event may change the list itself.
    EXPECT_EQ(Answers[0].TabsWhenRun, 1) << "the tab is gone before the event runs";
    EXPECT_TRUE(Form->isVisible()) << "the second device still waits";
    EXPECT_EQ(TabCaptions(), QStringList { "iPhone Bernd" });
    EXPECT_EQ(Form->Label2->text(), QStringLiteral("iPhone Bernd (127.0.0.1)"));

    QTest::mouseClick(Form->Button1, Qt::LeftButton);
    Spin();
    ASSERT_EQ(Answers.size(), 2u);
    EXPECT_EQ(Answers[1].Connection, bernd);
    EXPECT_FALSE(Answers[1].Allow);
    EXPECT_FALSE(Answers[1].Activate);
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Form->result(), TSyncAskForm::mrClose);

    // The next device brings the window up again.
    Form->Add(Device("Tablet Carla"));
    ASSERT_TRUE(Showing());
    // The first opening served two devices. Closing after the last answer and adding a third makes
    // the second show.
    EXPECT_EQ(Shows->Shows, 2);
}

TEST_F(SyncAskFormTest, AnAnswerEventMayAddTheNextDevice)
{
    const auto anna = Device("Tablet Anna");
    const auto bernd = Device("iPhone Bernd");
    Form->SetOnAnswer([&](const std::shared_ptr<TSyncConnection> &c, bool, bool) {
        // The flags are stored as fixed values; this test looks at the connection and the tab
        // count.
        Answers.push_back({ c, true, true, Form->Tabs->count() });
        Form->Add(bernd);
    });
    Form->Add(anna);
    ASSERT_TRUE(Showing());
    Form->Answer(0, true, false);
    Spin();
    ASSERT_EQ(Answers.size(), 1u);
    // Anna's was the only tab, so none is left when the event runs, and the Add() inside it has to
    // bring the window up for Bernd.
    EXPECT_EQ(Answers[0].TabsWhenRun, 0);
    ASSERT_TRUE(Showing());
    EXPECT_EQ(TabCaptions(), QStringList { "iPhone Bernd" });
    EXPECT_EQ(Form->Label2->text(), QStringLiteral("iPhone Bernd (127.0.0.1)"));
}

TEST_F(SyncAskFormTest, AnAnswerWithoutASelectedTabIsLoggedAndChangesNothing)
{
    RecordAnswers();
    Form->Add(Device("Tablet Anna"));
    // -1 is what a QTabBar gives as its index when no tab is selected, and 5 lies beyond the
    // single tab. Each call leaves one log entry.
    Form->Answer(-1, true, true);
    Form->Answer(5, true, true);
    Spin();
    EXPECT_TRUE(Answers.empty());
    EXPECT_EQ(Form->Tabs->count(), 1);
    EXPECT_EQ(Logs.Log->Matching(QStringLiteral("TSyncAskForm.Answer(..)")).size(), 2);
}

TEST_F(SyncAskFormTest, TheAddressStaysReadableWhateverTheDeviceCallsItself)
{
    const QString longName = QString(300, QLatin1Char('W'));
    struct Case
    {
        QByteArray Name;
        // The caption as the tab stores it. QTabBar takes a single & as the mark of a shortcut
        // key, so & is doubled: "Anna & Bernd" becomes "Anna && Bernd" and is drawn with one.
        QString TabCaption;
    } cases[] = {
        { "<b>Tablet Anna</b><br>&nbsp;", QStringLiteral("<b>Tablet Anna</b><br>&&nbsp;") },
        { longName.toUtf8(), longName },
        { "Tablet\nAnna", QStringLiteral("Tablet\nAnna") },
        { "Anna & Bernd", QStringLiteral("Anna && Bernd") },
        { "Tablet Anna <!--", QStringLiteral("Tablet Anna <!--") }, // would hide the rest
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name.left(40).toStdString());
        TSyncAskForm form;
        form.Add(Device(c.Name));
        const QString shown = form.Label2->text();
        EXPECT_TRUE(shown.endsWith(QStringLiteral(" (127.0.0.1)"))) << shown.toStdString();
        // What the label draws is the whole text, not what markup makes of it.
        const int drawn = form.Label2->fontMetrics().horizontalAdvance(shown);
        EXPECT_GE(form.Label2->sizeHint().width(), drawn);
        // The text also has to fit into the label. The name of 300 letters is therefore shortened
        // there, with the address kept at the end, while the tab caption stays whole.
        EXPECT_LE(drawn, form.Label2->width());
        EXPECT_FALSE(shown.contains(QLatin1Char('\n')));
        EXPECT_EQ(form.Tabs->tabText(0), c.TabCaption) << "the tab caption is the name";
    }
}

TEST_F(SyncAskFormTest, TextsFollowTheLanguageAndNameTheProductYearAndClientServer)
{
    EXPECT_EQ(Form->Label1->text(), QStringLiteral("Ein mobiles Gerät mit dem Namen"));
    EXPECT_EQ(Form->Label3->text(), QStringLiteral("möchte sich mit Varnok 2022 CS synchronisieren."));
    EXPECT_EQ(Form->Label4->text(), QStringLiteral("Möchten Sie dies erlauben?"));
    EXPECT_EQ(Form->Button1->text(), QStringLiteral("Nein"));
    EXPECT_EQ(Form->Button2->text(), QStringLiteral("Ja"));

    Form->Add(Device("Tablet Anna"));
    Form->Add(Device("iPhone Bernd"));
    ASSERT_TRUE(Showing());
    Form->grab().save(testsupport::artifactsDir(QStringLiteral("sync"))
        + QStringLiteral("/SyncAskForm_de.png"));

    SetLanguage(SyncLanguageEnglish);
    // The open form follows SetLanguage() by itself; the test makes no call on the form in
    // between.
    EXPECT_EQ(Form->Label1->text(), QStringLiteral("A mobile device with the name"));
    EXPECT_EQ(Form->Label3->text(), QStringLiteral("wants to synchronize with Varnok 2022 CS."));
    EXPECT_EQ(Form->Label4->text(), QStringLiteral("Do you want to allow this?"));
    EXPECT_EQ(Form->Button1->text(), QStringLiteral("No"));
    EXPECT_EQ(Form->Button2->text(), QStringLiteral("Yes"));
    // The English texts have to fit the widths the labels have in the open window, or they would
    // be cut off.
    for (QLabel *label : { Form->Label1, Form->Label3, Form->Label4 })
        EXPECT_LE(label->sizeHint().width(), label->width()) << label->text().toStdString();
    Form->grab().save(testsupport::artifactsDir(QStringLiteral("sync"))
        + QStringLiteral("/SyncAskForm_en.png"));

    // A single-user installation of the checklist product.
    TAppContext::IsClientServer = false;
    TAppContext::YearVersion = 2024;
    TSyncAppData::SetDataType(syncPellixData);
    InitializeLanguageUnit();
    SetLanguage(SyncLanguageGerman);
    // A second form, made after the settings changed. The text ends with the year directly before
    // the verb, so no "CS" stands between them.
    TSyncAskForm checklist;
    EXPECT_TRUE(checklist.Label3->text().endsWith(QStringLiteral(" 2024 synchronisieren.")))
        << checklist.Label3->text().toStdString();
}

// The logo is painted for the window's first show: the shown window carries the running
// product's one.
TEST_F(SyncAskFormTest, TheShownWindowCarriesTheProductsLogo)
{
    Form->Add(Device("Tablet Anna"));
    ASSERT_TRUE(Showing());
    // Compared as images, since QPixmap has no comparison of its own.
    EXPECT_EQ(Form->Image1->pixmap().toImage(), LogoVK().toImage());
    // A second show must not lose or replace the picture.
    Form->hide();
    Form->show();
    EXPECT_EQ(Form->Image1->pixmap().toImage(), LogoVK().toImage());
}

TEST_F(SyncAskFormTest, TheServiceMakesTheWindowOnTheFirstQuestionAndFreesItOnRelease)
{
    InstallSyncAskService();
    // Without an owner, installing makes no window yet; the first Add() does.
    EXPECT_EQ(SyncAskForm(), nullptr);
    const auto service = SyncQuestionService();
    ASSERT_TRUE(service);
    std::vector<bool> allowed;
    service->SetOnAnswer([&](const std::shared_ptr<TSyncConnection> &, bool allow, bool) {
        allowed.push_back(allow);
    });
    const auto anna = Device("Tablet Anna");
    service->Add(anna);
    TSyncAskForm *form = SyncAskForm();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(ServeMainUntil([&] { return form->isVisible(); }));
    service->Rem(anna.get());
    EXPECT_FALSE(form->isVisible());
    service->Add(anna);
    // The device withdrew its first question and was added again, so the single entry in allowed
    // belongs to the second one.
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    Spin();
    EXPECT_EQ(allowed, std::vector<bool> { true });

    QPointer<TSyncAskForm> watched(form);
    // The count expected after the release: one top-level window fewer, the service's own. With
    // two open now it is 1, and the late Add() must not raise it again.
    const auto topLevels = QApplication::topLevelWidgets().count() - 1;
    ReleaseSyncAskService();
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(SyncQuestionService(), nullptr);
    EXPECT_EQ(SyncAskForm(), nullptr);
    service->Add(anna); // a reference held past the release asks nobody
    EXPECT_EQ(QApplication::topLevelWidgets().count(), topLevels);

    // With an owner the window is there at once and goes with it.
    auto owner = std::make_unique<QWidget>();
    InstallSyncAskService(owner.get());
    ASSERT_NE(SyncAskForm(), nullptr);
    EXPECT_EQ(SyncAskForm()->parentWidget(), owner.get());
    ReleaseSyncAskService();
}
