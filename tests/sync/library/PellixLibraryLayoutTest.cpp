// The synchronisation window as the checklist program shows it, at the window's own size: the
// source button of the ribbon keeps its 300 pixels and is not cut by the ribbon's layout, and
// in either language every group of the ribbon is reached (in English without scrolling) with
// no caption cut (the network status beside the tabs included), from the first frame painted at
// the show and at the show after a switch of the language.

#include "NetworkTestFixture.h"
#include "PellixHostSupport.h"

#include "checklists/texts/Language.h"
#include "checklists/ui/MainForm.h"
#include "checklists/ui/PellixStart.h"
#include "checklists/ui/SyncDllHandler.h"
#include "platform/dialogs/DialogService.h"
#include "platform/widgets/RibbonItem.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

using namespace checklists;

using pellixhost::ServeUntil;
using pellixhost::TopLevel;

TEST(PellixLibraryLayoutTest, SourceButtonKeepsItsWidthAtTheWindowsOwnSize)
{
    ASSERT_TRUE(nettest::InPrivateNetworkNamespace())
        << "the library's network handler starts only inside scripts/lib/netns-run";
    const pellixhost::Installation installation;
    ASSERT_TRUE(installation.Ready());
    auto dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
    platform::dialogs::SetDialogService(dialogs);

    struct
    {
        bool shown = false;
        QSize size;
        QSize minimum;
        int width = 0;
        int column = 0;
        int right = 0;
        QStringList cutLines;
    } seen;
    TPellixStartOptions options;
    options.ProgramFolder = installation.ProgramFolder();
    options.LibraryPath = QStringLiteral(ZOK_PROGRAM_DIR "/libSynchronisation.so");
    options.OnMainWindowShown = [&](TMainForm *form) {
        auto *command = form->findChild<platform::widgets::RibbonButton *>(
            QStringLiteral("SynchronisationButton"));
        ASSERT_TRUE(command);
        ASSERT_TRUE(ServeUntil([] { return SyncDllHandler::IsInitialised(); }));
        QTimer::singleShot(0, form, [&] {
            QWidget *window = nullptr;
            // A step that fails ends the modal show, so the test reports it.
            struct EndShow
            {
                QWidget *&window;
                ~EndShow()
                {
                    if (window && window->isVisible())
                        static_cast<QDialog *>(window)->reject();
                }
            } endShow { window };
            ASSERT_TRUE(ServeUntil([&] {
                window = TopLevel(QStringLiteral("SyncForm"));
                return window && window->isVisible();
            }));
            // The ribbon's widgets are the library's own classes: reached as plain widgets.
            auto *button = window->findChild<QToolButton *>(QStringLiteral("BtnSource"));
            ASSERT_TRUE(button);
            ASSERT_TRUE(ServeUntil([&] { return button->isVisible(); }));
            seen.shown = true;
            seen.size = window->size();
            seen.minimum = window->minimumSize();
            seen.width = button->width();
            seen.column = button->parentWidget()->width();
            seen.right = button->geometry().right() + 1;
            const QFontMetrics metrics(button->font());
            for (const QString &line : button->text().split(QLatin1Char('\n')))
                if (metrics.horizontalAdvance(line) > button->contentsRect().width())
                    seen.cutLines << line;
            window->grab().save(testsupport::artifactsDir(QStringLiteral("sync"))
                + QStringLiteral("/pellix-first-steps-de.png"));
        });
        command->Press();
        form->close();
    };
    EXPECT_EQ(RunPellix(options), 0);
    platform::dialogs::SetDialogService(nullptr);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.size, seen.minimum) << "the window at its own size";
    EXPECT_GE(seen.width, 300);
    EXPECT_GE(seen.column, seen.right) << "the ribbon's column cuts the button";
    EXPECT_TRUE(seen.cutLines.isEmpty()) << seen.cutLines.join(u'|').toStdString();
}

namespace {

struct RibbonLanguage
{
    int language;
    const char *code;
    // Whether the groups fit the tab at the window's own width without scrolling.
    bool groupsFit;
};

void PrintTo(const RibbonLanguage &Language, std::ostream *Out)
{
    *Out << Language.code;
}

const char *const Groups[] = { "barSources", "barTools", "oolBarsBar2" };

// The groups not wholly inside the tab, as text.
QStringList groupsOutside(QWidget *Tab)
{
    QStringList outside;
    for (const char *name : Groups) {
        QWidget *group = Tab->findChild<QWidget *>(QLatin1String(name));
        if (!group || !group->isVisible()) {
            outside << QLatin1String(name);
            continue;
        }
        const QRect inTab(group->mapTo(Tab, QPoint(0, 0)), group->size());
        if (!Tab->rect().contains(inTab))
            outside << QStringLiteral("%1 at %2..%3 of %4")
                           .arg(QLatin1String(name))
                           .arg(inTab.left())
                           .arg(inTab.right())
                           .arg(Tab->width());
    }
    return outside;
}

// The ribbon's buttons (the network status beside the tabs included) narrower than their
// caption and picture need, as text.
QStringList cutButtons(QWidget *Window)
{
    QStringList cut;
    QWidget *ribbon = Window->findChild<QWidget *>(QStringLiteral("SyncRibbonMenu"));
    QWidget *tab = ribbon ? ribbon->findChild<QWidget *>(QStringLiteral("bookTab")) : nullptr;
    if (!tab)
        return { QStringLiteral("no ribbon") };
    QList<QToolButton *> buttons = tab->findChildren<QToolButton *>();
    if (auto *status = ribbon->findChild<QToolButton *>(QStringLiteral("dxBarStatic1")))
        buttons << status;
    for (QToolButton *button : buttons)
        if (button->isVisible() && !button->objectName().startsWith(QLatin1String("RibbonTab"))
            && button->width() < button->sizeHint().width())
            cut << QStringLiteral("%1 \"%2\" %3 < %4")
                       .arg(button->objectName(), button->text())
                       .arg(button->width())
                       .arg(button->sizeHint().width());
    return cut;
}

// What the first frame the synchronisation window paints after Arm shows: the buttons cut and
// the groups outside the tab, noted while that frame is painted.
class FirstFrame : public QObject
{
public:
    FirstFrame() { qApp->installEventFilter(this); }
    ~FirstFrame() override { qApp->removeEventFilter(this); }
    void Arm()
    {
        armed = true;
        painted = false;
    }

    bool painted = false;
    QStringList cut;
    QStringList outside;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        auto *widget = qobject_cast<QWidget *>(Watched);
        if (!armed || Event->type() != QEvent::Paint || !widget
            || widget->window()->objectName() != QLatin1String("SyncForm"))
            return false;
        armed = false;
        painted = true;
        cut = cutButtons(widget->window());
        QWidget *tab = widget->window()->findChild<QWidget *>(QStringLiteral("bookTab"));
        outside = tab ? groupsOutside(tab) : QStringList { QStringLiteral("no tab") };
        return false;
    }

private:
    bool armed = true;
};

// Serves the window's queued work for a moment: the ribbon lays its groups out again in
// queued calls after the texts and pictures of the show.
void settle()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// What the ribbon shows once the window has settled: the font's pixel size of the window
// and of the ribbon, buttons narrower than their caption needs, the groups outside the tab,
// and whether the tab scrolls; then, scrolled to its end by its arrow, the groups still out.
struct RibbonSeen
{
    bool seen = false;
    QSize size;
    QSize minimum;
    int windowPixels = 0;
    int ribbonPixels = 0;
    QStringList cut;
    QStringList outside;
    bool scrolls = false;
    QStringList outsideAtTheEnd;
};

void lookAtRibbon(QWidget *Window, RibbonSeen &Seen)
{
    QWidget *ribbon = Window->findChild<QWidget *>(QStringLiteral("SyncRibbonMenu"));
    QWidget *tab = ribbon ? ribbon->findChild<QWidget *>(QStringLiteral("bookTab")) : nullptr;
    ASSERT_TRUE(tab);
    settle();
    Seen.seen = true;
    Seen.size = Window->size();
    Seen.minimum = Window->minimumSize();
    Seen.windowPixels = Window->font().pixelSize();
    Seen.ribbonPixels = ribbon->font().pixelSize();
    Seen.cut = cutButtons(Window);
    Seen.outside = groupsOutside(tab);
    auto *right = ribbon->findChild<QToolButton *>(QStringLiteral("RibbonTabScrollRight"));
    Seen.scrolls = right && right->isVisible();
    for (int i = 0; i < 10 && right && right->isVisible() && right->isEnabled(); ++i) {
        right->click();
        QApplication::processEvents();
    }
    Seen.outsideAtTheEnd = groupsOutside(tab);
    // The last group is reached: the first ones are left of the tab now.
    Seen.outsideAtTheEnd.removeIf(
        [](const QString &Text) { return !Text.startsWith(QLatin1String("oolBarsBar2")); });
}

void expectReachable(const RibbonSeen &Seen, const RibbonLanguage &Language, const char *When)
{
    SCOPED_TRACE(When);
    ASSERT_TRUE(Seen.seen);
    EXPECT_EQ(Seen.size, Seen.minimum) << "the window at its own size";
    EXPECT_EQ(Seen.windowPixels, 11);
    EXPECT_EQ(Seen.ribbonPixels, 11);
    EXPECT_TRUE(Seen.cut.isEmpty()) << Seen.cut.join(u'|').toStdString();
    if (Language.groupsFit) {
        EXPECT_FALSE(Seen.scrolls);
        EXPECT_TRUE(Seen.outside.isEmpty()) << Seen.outside.join(u'|').toStdString();
    }
    EXPECT_TRUE(Seen.outsideAtTheEnd.isEmpty()) << Seen.outsideAtTheEnd.join(u'|').toStdString();
}

class PellixLibraryRibbonTest : public ::testing::TestWithParam<RibbonLanguage>
{
};

} // namespace

TEST_P(PellixLibraryRibbonTest, EveryGroupIsReachableAndNoCaptionCutAtTheWindowsOwnSize)
{
    ASSERT_TRUE(nettest::InPrivateNetworkNamespace())
        << "the library's network handler starts only inside scripts/lib/netns-run";
    const RibbonLanguage &lang = GetParam();
    const QString folder = testsupport::artifactsDir(QStringLiteral("sync"));
    RibbonSeen firstSteps, dataTree;
    // The first frames of the show and of the show after a switch of the language, and a
    // picture taken as the window is found shown, before the ribbon's queued work is served.
    FirstFrame frame;
    struct
    {
        bool painted = false;
        QStringList cut;
        QStringList outside;
    } atShow, afterSwitch;
    QStringList cutAtTheGrab;
    pellixhost::GrantedShow show;
    show.FormLanguage = lang.language;
    show.Shown = [&](QWidget *Window) {
        ServeUntil([&] { return frame.painted; });
        atShow = { frame.painted, frame.cut, frame.outside };
        cutAtTheGrab = cutButtons(Window);
        Window->grab().save(
            folder + QStringLiteral("/ribbon-window-size-at-show-%1.png").arg(lang.code));
        lookAtRibbon(Window, firstSteps);
        Window->grab().save(
            folder + QStringLiteral("/ribbon-window-size-first-steps-%1.png").arg(lang.code));
    };
    show.Granted = [&](QWidget *Window, QTreeView *) {
        settle();
        Window->grab().save(
            folder + QStringLiteral("/ribbon-window-size-data-tree-%1.png").arg(lang.code));
        lookAtRibbon(Window, dataTree);
        Window->grab().save(
            folder + QStringLiteral("/ribbon-window-size-scrolled-%1.png").arg(lang.code));
    };
    const int other = lang.language == 1031 ? 1033 : 1031;
    show.Ended = [&](checklists::TMainForm *Form) {
        checklists::ChangeFormLanguage(other);
        frame.Arm();
        pellixhost::ShowAgain(Form, [&](QWidget *Window) {
            ServeUntil([&] { return frame.painted; });
            afterSwitch = { frame.painted, frame.cut, frame.outside };
            Window->grab().save(folder
                + QStringLiteral("/ribbon-window-size-after-switch-from-%1.png").arg(lang.code));
        });
        checklists::ChangeFormLanguage(lang.language);
    };
    pellixhost::RunGranted(show);

    expectReachable(firstSteps, lang, "first steps");
    expectReachable(dataTree, lang, "data tree after the grant");
    ASSERT_TRUE(atShow.painted);
    EXPECT_TRUE(atShow.cut.isEmpty()) << "first frame: " << atShow.cut.join(u'|').toStdString();
    EXPECT_TRUE(cutAtTheGrab.isEmpty()) << "at the show: " << cutAtTheGrab.join(u'|').toStdString();
    ASSERT_TRUE(afterSwitch.painted);
    EXPECT_TRUE(afterSwitch.cut.isEmpty())
        << "first frame after the switch: " << afterSwitch.cut.join(u'|').toStdString();
    // Both languages fit the tab at the window's width, from the first frame on.
    if (lang.groupsFit) {
        EXPECT_TRUE(atShow.outside.isEmpty())
            << "first frame: " << atShow.outside.join(u'|').toStdString();
        EXPECT_TRUE(afterSwitch.outside.isEmpty())
            << "first frame after the switch: " << afterSwitch.outside.join(u'|').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PellixLibraryRibbonTest,
    ::testing::Values(RibbonLanguage { 1031, "DE", true }, RibbonLanguage { 1033, "EN", true }),
    [](const ::testing::TestParamInfo<RibbonLanguage> &Info) {
        return std::string(Info.param.code);
    });
