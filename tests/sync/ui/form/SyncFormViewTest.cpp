// The synchronisation window's view details on real widgets: the mouse wheel over its scroll
// box, the remote-session warning, the document name from the network handler, and the
// ribbon's groups while no tab is active.

#include "SyncFormSupport.h"

#include "platform/widgets/Ribbon.h"
#include "platform/widgets/RibbonBackstage.h"
#include "sync/core/AppContext.h"
#include "sync/network/SyncHandler.h"
#include "sync/texts/SyncLanguage.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QWheelEvent>

#include <utility>

using namespace synctest;

namespace {

const char *const RemoteVariables[]
    = { "SSH_CONNECTION", "SSH_CLIENT", "XRDP_SESSION", "CHROME_REMOTE_DESKTOP_SESSION" };

// Unsets the remote-session variables for a test and puts them back afterwards.
class TLocalSession
{
public:
    TLocalSession()
    {
        for (const char *name : RemoteVariables) {
            FSaved.push_back({ name, qEnvironmentVariableIsSet(name), qgetenv(name) });
            qunsetenv(name);
        }
    }
    ~TLocalSession()
    {
        for (const auto &[name, set, value] : FSaved)
            set ? qputenv(name, value) : qunsetenv(name);
    }

private:
    struct TSaved
    {
        const char *name;
        bool set;
        QByteArray value;
    };
    std::vector<TSaved> FSaved;
};

// Sends one wheel turn to a widget, as the mouse over its centre gives it.
bool turnWheel(QWidget *Widget, int Delta)
{
    const QPointF local = QRectF(Widget->rect()).center();
    QWheelEvent wheel(local, Widget->mapToGlobal(local), QPoint(), QPoint(0, Delta), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Widget, &wheel);
    return wheel.isAccepted();
}

} // namespace

TEST_F(FormTest, WheelOverTheOptionsScrollsTheirBoxByThreeStepsWhateverTheControl)
{
    ShowAndLoad();
    Form->SyncRibbonPanel()->SetActiveTab(Form->TabOptions());
    Form->SyncRibbonPanel()->ShowView(0);
    auto *box = Form->findChild<QScrollArea *>(QStringLiteral("OptionsScrollBox"));
    ASSERT_TRUE(box && Form->editPort());
    QScrollBar *bar = box->verticalScrollBar();
    const int port = Form->editPort()->value();
    // Over the port's spin box the wheel moves the box, not the port; several wheel steps at
    // once still move three increments; a delta without a vertical part moves nothing.
    const struct
    {
        QWidget *over;
        int delta;
        int moved;
    } cases[] = {
        { Form->editPort(), -120, 3 },
        { Form->editPort(), 120, -3 },
        { Form->editPort(), -480, 3 },
        { box->widget(), 240, -3 },
        { box->viewport(), -120, 3 },
        { box->widget(), 0, 0 },
    };
    for (const auto &c : cases) {
        bar->setRange(0, 1000);
        bar->setSingleStep(7);
        bar->setValue(500);
        turnWheel(c.over, c.delta);
        EXPECT_EQ(bar->value(), 500 + c.moved * 7)
            << c.over->objectName().toStdString() << " delta " << c.delta;
        EXPECT_EQ(Form->editPort()->value(), port) << "delta " << c.delta;
    }
    Form->SyncRibbonPanel()->HideView();

    // Outside any scroll box, and in another window, the wheel keeps its own handling.
    QSpinBox other;
    other.setRange(0, 100);
    other.setValue(50);
    other.show();
    turnWheel(&other, 120);
    EXPECT_EQ(other.value(), 51);
}

TEST_F(FormTest, RemoteWarningFollowsTheSessionAtEachShow)
{
    TLocalSession local;
    ShowAndLoad();
    EXPECT_TRUE(Form->RemoteWarning()->isHidden()) << "a local session";
    for (const char *name : RemoteVariables) {
        Form->hide();
        qputenv(name, "10.0.0.1 50000 10.0.0.2 22");
        Form->show();
        EXPECT_FALSE(Form->RemoteWarning()->isHidden()) << name;
        Form->hide();
        qunsetenv(name);
        Form->show();
        EXPECT_TRUE(Form->RemoteWarning()->isHidden()) << name << " gone again";
    }
}

TEST_F(FormTest, DocumentNameComesFromTheHandlersInitialisationAndUserChange)
{
    MakeForm();
    TSyncHandler *handler = SyncHandler();
    ASSERT_TRUE(handler && handler->OnInitialised && handler->OnUserChanged);
    const QString product = SyncText(sProductName);
    ASSERT_FALSE(product.isEmpty());
    const QString year = QString::number(handler->YearVersion());
    const bool oldCS = TAppContext::IsClientServer;
    for (const auto &[clientServer, expected] :
        { std::pair { false, product + QLatin1Char(' ') + year },
            std::pair { true, product + QLatin1Char(' ') + year + QStringLiteral(" CS") } }) {
        TAppContext::IsClientServer = clientServer;
        Form->SyncRibbonMenu()->SetDocumentName(QString());
        handler->OnInitialised();
        EXPECT_EQ(Form->SyncRibbonMenu()->DocumentName(), expected) << "initialised";
        Form->SyncRibbonMenu()->SetDocumentName(QString());
        handler->OnUserChanged();
        EXPECT_EQ(Form->SyncRibbonMenu()->DocumentName(), expected) << "user changed";
    }
    TAppContext::IsClientServer = oldCS;
}

TEST_F(FormTest, NoActiveTabHidesTheGroupsAndTheTabBringsBackWhatTheUserHad)
{
    using platform::widgets::Ribbon;
    MakeForm();
    Ribbon *ribbon = Form->SyncRibbonMenu();
    // Before the first show a tab change only notes the groups' state.
    ribbon->SetActiveTab(nullptr);
    EXPECT_TRUE(ribbon->GroupsVisible());
    ShowAndLoad();
    QWidget *page = Form->MainPages()->currentWidget();
    for (const bool userHad : { true, false }) {
        ribbon->SetActiveTab(Form->bookTab());
        ribbon->SetGroupsVisible(userHad);
        ribbon->SetActiveTab(nullptr);
        EXPECT_FALSE(ribbon->GroupsVisible()) << userHad;
        EXPECT_FALSE(ribbon->MinimizeAllowed()) << userHad;
        EXPECT_EQ(Form->MainPages()->currentWidget(), page) << userHad;
        ribbon->SetActiveTab(Form->bookTab());
        EXPECT_EQ(ribbon->GroupsVisible(), userHad);
        EXPECT_TRUE(ribbon->MinimizeAllowed()) << userHad;
        EXPECT_EQ(Form->MainPages()->currentWidget(), page) << userHad;
    }
}
