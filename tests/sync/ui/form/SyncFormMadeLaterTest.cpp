// The window's controls are made before its first show or when one is first asked for. Whatever
// the hidden window was told before (language switches, listener states, the handler's start,
// messages and first steps), it shows exactly as a window that made its controls at once: the
// same pixels on every page, the same controls with the same names, places, states and texts,
// the same ribbon items and the same tab order.
#include "SyncFormSupport.h"
#include "SyncHeldPort.h"

#include "db/DatabaseHandler.h"
#include "platform/widgets/Ribbon.h"
#include "platform/widgets/RibbonItem.h"
#include "sync/network/SyncHandler.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncLocalAddresses.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace synchronisation;
using namespace synctest;

namespace {

// What a window gives its user and its callers.
struct TShown
{
    // What a caller reads from the hidden window once the steps are done, when it reads.
    QStringList hidden;
    QStringList controls;
    QStringList items;
    QStringList tabOrder;
    QList<QImage> pages;
};

QString flags(bool Visible, bool Enabled)
{
    return QString(Visible ? QLatin1Char('v') : QLatin1Char('-'))
        + (Enabled ? QLatin1Char('e') : QLatin1Char('-'));
}

QString dynamicProperties(const QObject *Object)
{
    QStringList out;
    for (const QByteArray &name : Object->dynamicPropertyNames())
        out << QString::fromLatin1(name) + QLatin1Char('=')
                + Object->property(name.constData()).toString();
    out.sort();
    return out.join(QLatin1Char(','));
}

// Places only where the window has shown: a hidden window's layouts run as its controls ask
// for them, and what they give in between is no one's to see.
TShown shownState(TSyncForm &Form, bool Pictures, bool Places = true)
{
    TShown out;
    out.controls << Form.windowTitle() << Form.SyncRibbonMenu()->DocumentName()
                 << Form.SyncRibbonMenu()->ApplicationButtonText();
    for (const QWidget *w : Form.findChildren<QWidget *>()) {
        const QString place = Places
            ? QStringLiteral("%1,%2 %3x%4").arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())
            : QString();
        out.controls << QStringLiteral("%1 %2 %3 %4 [%5] [%6] %7")
                            .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                                place, flags(w->isVisible(), w->isEnabled()),
                                w->property("text").toString(), w->toolTip(), dynamicProperties(w));
    }
    for (const auto *item : Form.findChildren<platform::widgets::RibbonItem *>()) {
        const platform::widgets::RibbonScreenTip tip = item->ScreenTip();
        out.items << QStringLiteral("%1 %2 [%3] [%4|%5|%6] %7")
                         .arg(item->objectName(), flags(item->Visible(), item->Enabled()),
                             item->Caption(), tip.header, tip.description, tip.footer,
                             dynamicProperties(item));
    }
    for (QWidget *w = Form.nextInFocusChain(); w != &Form; w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus)
            out.tabOrder << w->objectName() + QLatin1Char('/')
                    + (w->parentWidget() ? w->parentWidget()->objectName() : QString());
    if (Pictures) {
        QStackedWidget *pages = Form.MainPages();
        QWidget *current = pages->currentWidget();
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            QCoreApplication::processEvents();
            out.pages << Form.grab().toImage();
        }
        pages->setCurrentWidget(current);
        QCoreApplication::processEvents();
    }
    return out;
}

// One thing the hidden window can be told; a step may make its controls (a message, the first
// steps), most leave them for later.
using TStep = std::function<void(TSyncForm &)>;

TStep randomStep(QRandomGenerator &Random, int Index)
{
    const bool flag = Random.bounded(2) == 1;
    switch (Random.bounded(8)) {
    case 0:
        return
            [flag](TSyncForm &) { SetLanguage(flag ? SyncLanguageEnglish : SyncLanguageGerman); };
    case 1:
        return [flag](TSyncForm &Form) { Form.OnHandlerStateChanged(1, flag); };
    case 2:
        return [](TSyncForm &Form) { Form.OnHandlerInitialised(); };
    case 3:
        return [](TSyncForm &Form) { Form.RefreshNetworkDisplay(); };
    case 4:
        return [](TSyncForm &Form) { Form.UpdateDocumentName(); };
    case 5:
        return [flag](TSyncForm &Form) { Form.SetFirstSteps(flag); };
    case 6:
        return [flag, Index](TSyncForm &Form) {
            Form.ShowMsg(QStringLiteral("Nachricht %1").arg(Index), QString(), flag);
        };
    default:
        return [](TSyncForm &Form) { Form.ToggleButtons(); };
    }
}

bool makesControls(const TSyncForm &Form)
{
    return Form.findChild<QStackedWidget *>(QStringLiteral("MainPages")) != nullptr;
}

} // namespace

// The lines where two lists part, so that a failure names the controls that differ.
void expectSameLines(const QStringList &Later, const QStringList &AtOnce, const QString &What)
{
    if (Later == AtOnce)
        return;
    QStringList differ;
    for (int i = 0; i < std::max(Later.size(), AtOnce.size()) && differ.size() < 12; ++i)
        if (Later.value(i) != AtOnce.value(i))
            differ << QStringLiteral("%1: made later \"%2\", made at once \"%3\"")
                          .arg(i)
                          .arg(Later.value(i), AtOnce.value(i));
    ADD_FAILURE() << What.toStdString() << " differ:\n"
                  << differ.join(QLatin1Char('\n')).toStdString();
}

class FormMadeLaterTest : public FormTest
{
protected:
    void TearDown() override
    {
        TSyncForm::MakeEveryControlAtOnce = false;
        SetLanguage(SyncLanguageGerman);
        FormTest::TearDown();
    }

    // A window made at once or made later, told Steps while hidden, read by a caller when
    // ReadHidden, then shown and loaded.
    TShown shownAfter(
        bool AtOnce, const QList<TStep> &Steps, bool Pictures, bool ReadHidden, bool &MadeHidden)
    {
        Form.reset();
        SetLanguage(SyncLanguageGerman);
        // The place the window saved when it was freed would come back in the next one.
        QFile::remove(TAppContext::DataPath + QStringLiteral("/Synchronisation.ini"));
        TSyncForm::MakeEveryControlAtOnce = AtOnce;
        MakeForm();
        TSyncForm::MakeEveryControlAtOnce = false;
        for (const TStep &step : Steps)
            step(*Form);
        MadeHidden = makesControls(*Form);
        QStringList hidden;
        if (ReadHidden) {
            Form->MakeControls();
            // The layouts the controls asked for, done as in a window made earlier.
            QCoreApplication::processEvents();
            const TShown read = shownState(*Form, false, false);
            hidden = read.controls + read.items;
            hidden.sort();
        }
        Form->show();
        EXPECT_TRUE(WaitLoaded());
        QCoreApplication::processEvents();
        TShown out = shownState(*Form, Pictures);
        out.hidden = hidden;
        return out;
    }

    void expectSame(const TShown &Later, const TShown &AtOnce, const QString &Case)
    {
        expectSameLines(Later.hidden, AtOnce.hidden, Case + QStringLiteral(" hidden window"));
        expectSameLines(Later.controls, AtOnce.controls, Case + QStringLiteral(" controls"));
        expectSameLines(Later.items, AtOnce.items, Case + QStringLiteral(" ribbon items"));
        expectSameLines(Later.tabOrder, AtOnce.tabOrder, Case + QStringLiteral(" tab order"));
        ASSERT_EQ(Later.pages.size(), AtOnce.pages.size()) << Case.toStdString();
        for (int i = 0; i < Later.pages.size(); ++i) {
            if (Later.pages[i] == AtOnce.pages[i])
                continue;
            const QString folder = testsupport::artifactsDir(QStringLiteral("ui"));
            Later.pages[i].save(folder + QStringLiteral("/made-later-%1.png").arg(i));
            AtOnce.pages[i].save(folder + QStringLiteral("/made-at-once-%1.png").arg(i));
            ADD_FAILURE() << Case.toStdString() << ": page " << i
                          << " differs in its pixels (see the artifacts)";
        }
    }
};

TEST_F(FormMadeLaterTest, AHiddenWindowToldAnythingShowsAsOneMadeAtOnce)
{
    QRandomGenerator random(6701);
    int leftHidden = 0;
    for (int c = 0; c < 200; ++c) {
        QList<TStep> steps;
        const int count = random.bounded(7);
        for (int i = 0; i < count; ++i)
            steps << randomStep(random, i);
        const bool pictures = c % 10 == 0;
        const bool readHidden = c % 2 == 1;
        bool atOnceMade = false;
        bool laterMade = false;
        const TShown atOnce = shownAfter(true, steps, pictures, readHidden, atOnceMade);
        const TShown later = shownAfter(false, steps, pictures, readHidden, laterMade);
        const QString name = QStringLiteral("case %1 (%2 steps)").arg(c).arg(count);
        ASSERT_TRUE(atOnceMade) << name.toStdString();
        leftHidden += laterMade ? 0 : 1;
        expectSame(later, atOnce, name);
        if (HasFailure())
            return;
    }
    // Most sequences leave the controls for the first show.
    EXPECT_GT(leftHidden, 50);
}

// Without a step that needs them, a window that is never shown makes no control at all.
TEST_F(FormMadeLaterTest, AWindowNeverShownMakesNoControl)
{
    MakeForm();
    SetLanguage(SyncLanguageEnglish);
    Form->OnHandlerStateChanged(1, true);
    Form->OnHandlerInitialised();
    EXPECT_FALSE(makesControls(*Form));
    EXPECT_EQ(Form->findChildren<QWidget *>().size(), 0);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("Synchronization (1.102)"));
}

// The address line over a started handler: a listener on one address or on several (with the
// note on the others), and a port another socket holds (retried while hidden).
TEST_F(FormMadeLaterTest, TheAddressLineOfAStartedHandlerShowsAsInAWindowMadeAtOnce)
{
    struct Case
    {
        const char *name;
        QStringList addresses;
        bool holdPort;
    };
    const Case cases[] = {
        { "one address", { QStringLiteral("10.0.0.5") }, false },
        { "two addresses", { QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.6") }, false },
        { "port held", { QStringLiteral("10.0.0.5") }, true },
    };
    // A port beside the listener's, held by another socket for the last case.
    MakeForm();
    ASSERT_TRUE(SyncHandler());
    THeldPort held(SyncHandler()->TCPPort().toInt() + 1);
    ASSERT_TRUE(held.Held());
    const int heldPort = SyncHandler()->TCPPort().toInt() + 1;
    int hosts = 0;
    for (const Case &c : cases)
        for (const bool readHidden : { false, true }) {
            SetLocalAddressProvider([addresses = c.addresses] { return addresses; });
            const auto started = [&](TSyncForm &) {
                TSyncHandler *handler = SyncHandler();
                ASSERT_TRUE(handler);
                // A host database of its own for each window: the port a window moves to is kept
                // in it.
                const QString hostPath = FDir.filePath(QStringLiteral("host-%1.db3").arg(++hosts));
                auto host = db::TDatabaseHandler::FromFile(db::dftSqlite, hostPath);
                handler->Initialise(host.get(), syncAppPellix, 2015.0f, 2022);
                ASSERT_TRUE(ServeUntil([&] { return handler->IsListenToNetwork(); }));
                if (c.holdPort) {
                    // No retry while the test looks.
                    Form->ConnectTimer->setInterval(60000);
                    handler->SetPort(heldPort);
                    ASSERT_TRUE(ServeUntil([&] { return handler->IsPortInUse(); }));
                }
            };
            const QList<TStep> steps { started,
                [](TSyncForm &) { SetLanguage(SyncLanguageEnglish); } };
            bool made = false;
            const TShown atOnce = shownAfter(true, steps, true, readHidden, made);
            const TShown later = shownAfter(false, steps, true, readHidden, made);
            EXPECT_FALSE(made) << c.name;
            expectSame(later, atOnce,
                QString::fromLatin1(c.name)
                    + (readHidden ? QStringLiteral(", read hidden") : QString()));
        }
    SetLocalAddressProvider(nullptr);
}
