/*
 * Tests the parts around a ribbon's groups: the application button with its backstage view,
 * drop-down menus with lists, the tab row and the quick access bar. The fixture builds and shows a
 * fresh window for each test, which then clicks widgets or calls the ribbon's methods and compares
 * the item objects with the widgets and menu actions that show them. Spies are set up before the
 * action they watch, since a signal sent earlier would not be counted.
 */
#include "platform/widgets/Ribbon.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace platform::widgets;

namespace {

// A window with a ribbon of one tab, a backstage view with two tabs and a button, a quick
// access toolbar with a status display, and a drop-down with a list between headers.
class RibbonShellFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(700, 500);
        ribbon = new Ribbon(window.get());
        // The window has no layout, so the ribbon is placed by hand: 140 of the 500 pixels in
        // height, the rest being free for the backstage view.
        ribbon->setGeometry(0, 0, 700, 140);
        tab = ribbon->AddTab(QStringLiteral("bookTab"));
        tab->SetCaption(QStringLiteral("Daten"));
        RibbonGroup *group = tab->AddGroup(QStringLiteral("barSources"));
        source = group->AddSubMenu(QStringLiteral("BtnSource"), RibbonItem::Large);
        source->SetCaption(QStringLiteral("Quelle"));
        // The order of these calls is the order in the menu: header, list entries, static line.
        // The list starts empty and the tests fill it.
        header = source->AddSeparator(QStringLiteral("SourceHeaderDevices"));
        header->SetCaption(QStringLiteral("Verbundene Geräte"));
        list = source->AddListItem(QStringLiteral("LstDevices"), 0);
        none = source->AddStatic(QStringLiteral("NteNoDevices"));
        none->SetCaption(QStringLiteral("- keine -"));

        backstage = new RibbonBackstageView(window.get());
        legend = backstage->AddTab(QStringLiteral("TabLegend"));
        legend->SetCaption(QStringLiteral("Legende"));
        options = backstage->AddTab(QStringLiteral("TabOptions"));
        options->SetCaption(QStringLiteral("Optionen"));
        help = backstage->AddButton(QStringLiteral("btnHelp"), 7);
        help->SetCaption(QStringLiteral("Hilfe"));
        ribbon->SetBackstageView(backstage);
        ribbon->SetApplicationButtonText(QStringLiteral("Legende | Optionen | Hilfe"));

        window->show();
        // Lets the pending show and layout events run, so the tests find final sizes and
        // visibility.
        QCoreApplication::processEvents();
    }

    // Looks the button up by object name in the ribbon's object tree; the result is null if none
    // has that name, so the first test asserts it before use.
    QToolButton *applicationButton() const
    {
        return ribbon->findChild<QToolButton *>(QStringLiteral("RibbonApplicationButton"));
    }

    // The menu of the drop-down as the user opens it, its actions filled.
    QMenu *openMenu() const
    {
        auto *button = qobject_cast<QToolButton *>(ribbon->ItemWidget(source));
        QMenu *menu = button->menu();
        // popup() returns at once, where exec() would hold the test in the menu's own loop. The
        // caller hides the menu when it is done.
        menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        QCoreApplication::processEvents();
        return menu;
    }

    // The ribbon and the backstage view are Qt children of this window and are deleted with it, so
    // the raw pointers below must not be used after it is gone.
    std::unique_ptr<QWidget> window;
    Ribbon *ribbon = nullptr;
    RibbonTab *tab = nullptr;
    RibbonSubMenu *source = nullptr;
    RibbonSeparator *header = nullptr;
    RibbonListItem *list = nullptr;
    RibbonStatic *none = nullptr;
    RibbonBackstageView *backstage = nullptr;
    RibbonBackstageTab *legend = nullptr;
    RibbonBackstageTab *options = nullptr;
    RibbonButton *help = nullptr;
};

TEST_F(RibbonShellFixture, ApplicationButtonOpensAndClosesTheBackstageView)
{
    ASSERT_NE(applicationButton(), nullptr);
    EXPECT_TRUE(applicationButton()->isVisible());
    EXPECT_EQ(applicationButton()->text(), QStringLiteral("Legende | Optionen | Hilfe"));
    QSignalSpy popups(backstage, &RibbonBackstageView::Popup);
    QTest::mouseClick(applicationButton(), Qt::LeftButton);
    EXPECT_EQ(popups.count(), 1);
    EXPECT_TRUE(backstage->IsShowing());
    // It covers the window below the tab row, not the tab row itself.
    EXPECT_GT(backstage->geometry().top(), 0);
    // QRect::bottom() is top + height - 1, so a view reaching the lower edge of a window 500 high
    // ends at 499.
    EXPECT_EQ(backstage->geometry().bottom(), window->height() - 1);
    EXPECT_EQ(backstage->width(), window->width());

    QSignalSpy tabs(backstage, &RibbonBackstageView::TabChanged);
    // The button of a backstage tab carries the tab's name with "Button" added: TabOptions gives
    // TabOptionsButton.
    QTest::mouseClick(
        backstage->findChild<QToolButton *>(QStringLiteral("TabOptionsButton")), Qt::LeftButton);
    EXPECT_EQ(backstage->ActiveTab(), options);
    EXPECT_EQ(tabs.count(), 1);

    QSignalSpy clicks(backstage, &RibbonBackstageView::ItemClicked);
    const auto buttons = backstage->findChildren<QToolButton *>();
    QToolButton *helpButton = nullptr;
    for (QToolButton *button : buttons)
        if (button->text() == QStringLiteral("Hilfe"))
            helpButton = button;
    ASSERT_NE(helpButton, nullptr);
    QTest::mouseClick(helpButton, Qt::LeftButton);
    ASSERT_EQ(clicks.count(), 1);
    // The signal hands over the item itself, and the 7 is the tag given to AddButton in SetUp.
    EXPECT_EQ(clicks.at(0).at(0).value<RibbonItem *>()->Tag(), 7);

    // The same button closes the view; it can still be clicked because the view leaves the tab row
    // free.
    QTest::mouseClick(applicationButton(), Qt::LeftButton);
    EXPECT_FALSE(backstage->IsShowing());
}

TEST_F(RibbonShellFixture, ListEntriesCarryACheckMarkAndReportTheChoice)
{
    // Their addresses serve as the entries' data pointers; the values 1 and 2 are not read.
    int first = 1, second = 2;
    list->BeginUpdate();
    list->AddEntry(QStringLiteral("iPad 2"), &first);
    list->AddEntry(QStringLiteral("iPad 10"), &second);
    list->SetItemIndex(1);
    list->EndUpdate();
    EXPECT_EQ(list->Data(1), &second);
    // Index 2 lies past the two entries and gives null instead of failing.
    EXPECT_EQ(list->Data(2), nullptr);

    QSignalSpy opened(source, &RibbonSubMenu::Popup);
    QMenu *menu = openMenu();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_TRUE(source->IsOpen());
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4) << "header, two entries, static line";
    EXPECT_TRUE(actions.at(0)->isSeparator());
    EXPECT_EQ(actions.at(0)->text(), QStringLiteral("Verbundene Geräte"));
    // The header takes action 0, so list entry i is action i + 1: the chosen index 1 shows as the
    // check mark on action 2.
    EXPECT_FALSE(actions.at(1)->isChecked());
    EXPECT_TRUE(actions.at(2)->isChecked());
    EXPECT_FALSE(actions.at(3)->isEnabled()) << "a static line cannot be chosen";

    QSignalSpy clicks(list, &RibbonItem::Click);
    // Action 1 is entry 0, so the choice moves the list's index from 1 to 0 and reports one click.
    actions.at(1)->trigger();
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(list->ItemIndex(), 0);

    // A list refilled while the menu shows appears in the open menu.
    list->Clear();
    list->AddEntry(QStringLiteral("Telefon"), &first);
    QCoreApplication::processEvents();
    // Header, one entry and static line make 3; the two old entries are gone.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("Telefon"));
    menu->hide();
    EXPECT_FALSE(source->IsOpen());
}

TEST_F(RibbonShellFixture, MenuIsWideEnoughForItsLongestHeader)
{
    header->SetCaption(QStringLiteral("Synchronisations-Datei (E-Mail-Synchronisation)"));
    int entry = 1;
    list->AddEntry(QStringLiteral("iPad"), &entry);
    QMenu *menu = openMenu();
    // The header is far longer than "iPad", so the width has to come from it. Measuring with the
    // menu's own font keeps the check independent of the font in use.
    EXPECT_GT(menu->width(), menu->fontMetrics().horizontalAdvance(header->Caption()));
    menu->hide();
}

TEST_F(RibbonShellFixture, NoActiveTabAndHiddenGroupsShowOnlyTheTabRow)
{
    QWidget *button = ribbon->ItemWidget(source);
    EXPECT_TRUE(ribbon->IsItemVisibleForUser(source));
    QSignalSpy changes(ribbon, &Ribbon::ActiveTabChanged);
    ribbon->SetActiveTab(nullptr);
    EXPECT_EQ(ribbon->ActiveTab(), nullptr);
    // Asserted, not just expected, because the next line reads the first recorded signal.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<RibbonTab *>(), nullptr);
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(ribbon->IsItemVisibleForUser(source));

    // Clicking the tab makes it active again even though the bar still marks it.
    auto *bar = ribbon->findChild<QTabBar *>(QStringLiteral("RibbonTabBar"));
    // QTabBar reports no change of the current tab when that tab is clicked again, so such a
    // signal alone would not bring the groups back.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
    EXPECT_EQ(ribbon->ActiveTab(), tab);
    EXPECT_TRUE(button->isVisible());

    // Unlike SetActiveTab(nullptr), this is undone by its own counterpart: the button returns
    // without a tab being chosen again.
    ribbon->SetGroupsVisible(false);
    EXPECT_FALSE(button->isVisible());
    EXPECT_FALSE(ribbon->IsItemVisibleForUser(source));
    ribbon->SetGroupsVisible(true);
    EXPECT_TRUE(button->isVisible());

    ribbon->SetMinimizeAllowed(false);
    EXPECT_FALSE(
        ribbon->findChild<QToolButton *>(QStringLiteral("RibbonMinimizeButton"))->isVisible());
}

TEST_F(RibbonShellFixture, QuickAccessItemsAndTheDocumentNameShowInTheTabRow)
{
    // The quick access toolbar is an ordinary bar: its items are found like any other.
    RibbonGroup *bar = ribbon->QuickAccessToolbar();
    // A second call returns the same bar, so callers can ask for it repeatedly without getting
    // another one.
    EXPECT_EQ(bar, ribbon->QuickAccessToolbar());
    RibbonStatic *state = bar->AddStatic(QStringLiteral("dxBarStatic1"));
    state->SetCaption(QStringLiteral("Netzwerkstatus"));
    EXPECT_EQ(ribbon->FindItem(QStringLiteral("dxBarStatic1")), state);
    EXPECT_TRUE(ribbon->IsItemVisibleForUser(state));

    // Takes away the tab's groups, as in the test above, but the bar does not belong to a tab.
    ribbon->SetActiveTab(nullptr);
    EXPECT_TRUE(bar->isVisible()) << "the quick access bar stays without an active tab";

    ribbon->SetDocumentName(QStringLiteral("Pellix 2026 CS"));
    auto *name = ribbon->findChild<QLabel *>(QStringLiteral("RibbonDocumentName"));
    EXPECT_TRUE(name->isVisible());
    EXPECT_EQ(name->text(), QStringLiteral("Pellix 2026 CS"));
}

} // namespace
