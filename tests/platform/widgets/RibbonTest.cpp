#include "platform/widgets/Ribbon.h"

#include "tests/support/TestSupport.h"

#include <QComboBox>
#include <QHash>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace platform::widgets;

namespace {

// A window with a ribbon of two tabs holding one item of every kind.
class RibbonFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QMainWindow>();
        ribbon = new Ribbon(window.get());
        ribbon->setObjectName(QStringLiteral("RibbonMenu"));
        window->setMenuWidget(ribbon);

        first = ribbon->AddTab(QStringLiteral("TabOne"));
        first->SetCaption(QStringLiteral("Allgemein"));
        second = ribbon->AddTab(QStringLiteral("TabTwo"));
        second->SetCaption(QStringLiteral("Extras"));

        RibbonGroup *tree = first->AddGroup(QStringLiteral("TreeGroup"));
        tree->SetCaption(QStringLiteral("Projekte"));
        design = tree->AddButton(QStringLiteral("DesignToggle"), 0, RibbonItem::Large);
        design->SetCaption(QStringLiteral("Entwurfs -modus"));
        design->SetCheckable(true);
        design->SetGroupIndex(1);
        projects = tree->AddButton(QStringLiteral("ProjectToggle"), 1, RibbonItem::Large);
        projects->SetCaption(QStringLiteral("Projekt- verwaltung"));
        projects->SetCheckable(true);
        projects->SetGroupIndex(1);
        projects->SetDown(true);
        newMenu = tree->AddSubMenu(QStringLiteral("NewMenu"), RibbonItem::Large);
        newMenu->SetCaption(QStringLiteral("Neu"));
        newFolder = newMenu->AddButton(QStringLiteral("NewFolder"), 10);
        newFolder->SetCaption(QStringLiteral("Ordner erstellen"));
        RibbonSubMenu *nested = newMenu->AddSubMenu(QStringLiteral("MoreMenu"));
        nested->SetCaption(QStringLiteral("Mehr"));
        deepItem = nested->AddButton(QStringLiteral("DeepItem"), 13);
        deepItem->SetCaption(QStringLiteral("Prüfliste einfügen"));
        rename = tree->AddButton(QStringLiteral("Rename"), 5, RibbonItem::Small);
        rename->SetCaption(QStringLiteral("Umbenennen"));
        remove = tree->AddButton(QStringLiteral("Remove"), 6, RibbonItem::Small);
        remove->SetCaption(QStringLiteral("Löschen"));

        RibbonGroup *edit = first->AddGroup(QStringLiteral("EditGroup"));
        edit->SetCaption(QStringLiteral("Liste bearbeiten"));
        split = edit->AddSplitButton(QStringLiteral("InsertSplit"), 10, RibbonItem::Large);
        split->SetCaption(QStringLiteral("Hinzufügen"));
        standard = split->AddButton(QStringLiteral("InsertStandard"), 10);
        standard->SetCaption(QStringLiteral("Hinzufügen"));
        head = split->AddButton(QStringLiteral("InsertHead"), 12);
        head->SetCaption(QStringLiteral("Neue Rubrik"));
        showHidden = edit->AddButton(QStringLiteral("ShowHidden"), 49, RibbonItem::Small);
        showHidden->SetCaption(QStringLiteral("Ausgeblendete anzeigen"));
        showHidden->SetCheckable(true);
        indent = edit->AddSpinEdit(QStringLiteral("Indent"), 8);
        indent->SetCaption(QStringLiteral("Einrückung"));
        indent->SetRange(0, 5);
        color = edit->AddColorGallery(QStringLiteral("Highlight"), 9);
        color->SetCaption(QStringLiteral("Farbe"));
        layouts = edit->AddComboBox(QStringLiteral("Layouts"), 50);
        layouts->SetCaption(QStringLiteral("Layout"));
        layouts->SetItems({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });

        RibbonGroup *extras = second->AddGroup(QStringLiteral("ExtrasGroup"));
        extras->SetCaption(QStringLiteral("Extras"));
        options = extras->AddButton(QStringLiteral("Options"), 1, RibbonItem::Large);
        options->SetCaption(QStringLiteral("Optionen"));

        window->resize(1000, 400);
        window->show();
        QCoreApplication::processEvents();
    }

    QToolButton *button(const char *name) const
    {
        return window->findChild<QToolButton *>(QLatin1String(name));
    }

    std::unique_ptr<QMainWindow> window;
    Ribbon *ribbon = nullptr;
    RibbonTab *first = nullptr;
    RibbonTab *second = nullptr;
    RibbonButton *design = nullptr;
    RibbonButton *projects = nullptr;
    RibbonSubMenu *newMenu = nullptr;
    RibbonButton *newFolder = nullptr;
    RibbonButton *deepItem = nullptr;
    RibbonButton *rename = nullptr;
    RibbonButton *remove = nullptr;
    RibbonSplitButton *split = nullptr;
    RibbonButton *standard = nullptr;
    RibbonButton *head = nullptr;
    RibbonButton *showHidden = nullptr;
    RibbonSpinEdit *indent = nullptr;
    RibbonColorGallery *color = nullptr;
    RibbonComboBox *layouts = nullptr;
    RibbonButton *options = nullptr;
};

// The menu a tool button opens, filled as it is when the user opens it.
QMenu *openedMenu(QToolButton *button)
{
    QMenu *menu = button->menu();
    emit menu->aboutToShow();
    return menu;
}

QAction *actionNamed(QMenu *menu, const QString &name)
{
    for (QAction *action : menu->actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

TEST_F(RibbonFixture, ItemsAreFoundByNameAndTagAlsoInsideMenus)
{
    EXPECT_EQ(ribbon->FindItem(QStringLiteral("DeepItem")), deepItem);
    EXPECT_EQ(ribbon->FindItem(QStringLiteral("InsertHead")), head);
    EXPECT_EQ(ribbon->FindItem(QStringLiteral("Nope")), nullptr);
    // The window's object tree holds the items too, so windows and tests need no ribbon.
    EXPECT_EQ(window->findChild<RibbonItem *>(QStringLiteral("DeepItem")), deepItem);
    EXPECT_EQ(window->findChild<RibbonItem *>(QStringLiteral("Options")), options);

    // Tag 10 is shared by a sub-menu item, the split button and its standard sub-item;
    // tag 1 by a button of each tab. The order is tab, group, item, sub-item.
    EXPECT_EQ(ribbon->FindItemsByTag(10), (QList<RibbonItem *> { newFolder, split, standard }));
    EXPECT_EQ(ribbon->FindItemsByTag(1), (QList<RibbonItem *> { projects, options }));
    EXPECT_TRUE(ribbon->FindItemsByTag(777).isEmpty());

    EXPECT_EQ(ribbon->GroupOf(deepItem)->objectName(), QStringLiteral("TreeGroup"));
    EXPECT_EQ(ribbon->ItemWidget(deepItem), button("NewMenu"));
    EXPECT_EQ(deepItem->ParentItem()->ParentItem(), newMenu);
}

// Names are looked up in an index the ribbon keeps: it follows items added after a lookup,
// renames and sub-items added later, and the first item of a name in tab, group and item
// order wins as before.
TEST_F(RibbonFixture, LookupsByNameFollowLaterChanges)
{
    ASSERT_EQ(ribbon->FindItem(QStringLiteral("Rename")), rename);

    rename->setObjectName(QStringLiteral("RenameNode"));
    EXPECT_EQ(ribbon->FindItem(QStringLiteral("Rename")), nullptr);
    EXPECT_EQ(ribbon->FindItem(QStringLiteral("RenameNode")), rename);

    RibbonButton *later = newMenu->AddButton(QStringLiteral("LaterItem"), 14);
    EXPECT_EQ(ribbon->FindItem(QStringLiteral("LaterItem")), later);
    RibbonButton *tools = second->AddGroup(QStringLiteral("ToolsGroup"))
                              ->AddButton(QStringLiteral("Tools"), 15, RibbonItem::Small);
    EXPECT_EQ(ribbon->FindItem(QStringLiteral("Tools")), tools);
    RibbonButton *quick = ribbon->QuickAccessToolbar()->AddButton(
        QStringLiteral("QuickSave"), 16, RibbonItem::Small);
    EXPECT_EQ(ribbon->FindItem(QStringLiteral("QuickSave")), quick);

    // A second item of a name, in a later tab or the quick access bar, does not hide the first.
    second->Groups().first()->AddButton(QStringLiteral("RenameNode"), 17, RibbonItem::Small);
    ribbon->QuickAccessToolbar()->AddButton(QStringLiteral("Options"), 18, RibbonItem::Small);
    EXPECT_EQ(ribbon->FindItem(QStringLiteral("RenameNode")), rename);
    EXPECT_EQ(ribbon->FindItem(QStringLiteral("Options")), options);
    // Renaming the first one away leaves the second.
    rename->setObjectName(QStringLiteral("Gone"));
    EXPECT_EQ(ribbon->FindItem(QStringLiteral("RenameNode"))->Tag(), 17);
    EXPECT_EQ(ribbon->FindItem(QStringLiteral("Gone")), rename);
}

TEST_F(RibbonFixture, ClicksReportTheItemWithItsTag)
{
    QSignalSpy clicks(ribbon, &Ribbon::ItemClicked);
    QTest::mouseClick(button("Rename"), Qt::LeftButton);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks.at(0).at(0).value<RibbonItem *>(), rename);

    // A sub-item two menus deep reports itself, not the button showing the menu.
    QMenu *menu = openedMenu(button("NewMenu"));
    QMenu *nested = actionNamed(menu, QStringLiteral("MoreMenu"))->menu();
    emit nested->aboutToShow();
    actionNamed(nested, QStringLiteral("DeepItem"))->trigger();
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(clicks.at(1).at(0).value<RibbonItem *>(), deepItem);
    EXPECT_EQ(clicks.at(1).at(0).value<RibbonItem *>()->Tag(), 13);

    // A split button has a command of its own beside its menu.
    QTest::mouseClick(button("InsertSplit"), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(clicks.size(), 3);
    EXPECT_EQ(clicks.at(2).at(0).value<RibbonItem *>(), split);
    actionNamed(openedMenu(button("InsertSplit")), QStringLiteral("InsertHead"))->trigger();
    ASSERT_EQ(clicks.size(), 4);
    EXPECT_EQ(clicks.at(3).at(0).value<RibbonItem *>(), head);
}

TEST_F(RibbonFixture, DisabledAndHiddenItemsDoNothing)
{
    QSignalSpy clicks(ribbon, &Ribbon::ItemClicked);
    rename->SetEnabled(false);
    EXPECT_FALSE(button("Rename")->isEnabled());
    QTest::mouseClick(button("Rename"), Qt::LeftButton);
    rename->Press();
    EXPECT_EQ(clicks.size(), 0);

    // Disabled and hidden sub-items: greyed out, left out of the menu.
    head->SetEnabled(false);
    standard->SetVisible(false);
    QMenu *menu = openedMenu(button("InsertSplit"));
    EXPECT_FALSE(actionNamed(menu, QStringLiteral("InsertHead"))->isEnabled());
    EXPECT_EQ(actionNamed(menu, QStringLiteral("InsertStandard")), nullptr);

    // A hidden item leaves its place and comes back when shown.
    remove->SetVisible(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(button("Remove")->isVisible());
    remove->SetVisible(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(button("Remove")->isVisible());
    EXPECT_TRUE(button("Rename")->isVisible());
}

TEST_F(RibbonFixture, CheckButtonsAndRadioGroups)
{
    EXPECT_TRUE(projects->Down());
    EXPECT_TRUE(button("ProjectToggle")->isChecked());

    // Pressing the other button of the group raises the first one.
    QTest::mouseClick(button("DesignToggle"), Qt::LeftButton);
    EXPECT_TRUE(design->Down());
    EXPECT_FALSE(projects->Down());
    EXPECT_FALSE(button("ProjectToggle")->isChecked());
    // A pressed radio button stays pressed when clicked again, but still reports the click.
    QSignalSpy clicks(ribbon, &Ribbon::ItemClicked);
    QTest::mouseClick(button("DesignToggle"), Qt::LeftButton);
    EXPECT_TRUE(design->Down());
    EXPECT_EQ(clicks.size(), 1);

    // A check button without group toggles on each click.
    QTest::mouseClick(button("ShowHidden"), Qt::LeftButton);
    EXPECT_TRUE(showHidden->Down());
    QTest::mouseClick(button("ShowHidden"), Qt::LeftButton);
    EXPECT_FALSE(showHidden->Down());
    // Setting the state from code reports nothing.
    showHidden->SetDown(true);
    EXPECT_EQ(clicks.size(), 3);
    EXPECT_TRUE(button("ShowHidden")->isChecked());
}

TEST_F(RibbonFixture, ValueItemsReportOnlyTheUsersChanges)
{
    QSignalSpy clicks(ribbon, &Ribbon::ItemClicked);
    auto *spin = window->findChild<QWidget *>(QStringLiteral("Indent"))->findChild<QSpinBox *>();
    auto *combo = window->findChild<QWidget *>(QStringLiteral("Layouts"))->findChild<QComboBox *>();

    indent->SetValue(3);
    EXPECT_EQ(spin->value(), 3);
    indent->SetValue(40); // bounded by the range
    EXPECT_EQ(indent->Value(), 5);
    layouts->SetItemIndex(1);
    EXPECT_EQ(combo->currentIndex(), 1);
    color->SetColor(Qt::yellow);
    EXPECT_EQ(clicks.size(), 0);

    spin->setValue(2);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(indent->Value(), 2);
    EXPECT_EQ(clicks.at(0).at(0).value<RibbonItem *>()->Tag(), 8);

    emit combo->activated(2);
    ASSERT_EQ(clicks.size(), 2);
    EXPECT_EQ(layouts->ItemIndex(), 2);
    // New texts keep an index in range and drop one out of range.
    layouts->SetItems({ QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z") });
    EXPECT_EQ(layouts->ItemIndex(), 2);
    EXPECT_EQ(combo->itemText(2), QStringLiteral("Z"));
    layouts->SetItems({ QStringLiteral("X") });
    EXPECT_EQ(layouts->ItemIndex(), -1);

    // The gallery's "no colour" entry carries the caption given to it.
    color->SetNoneCaption(QStringLiteral("Keine"));
    QMenu *menu = openedMenu(button("Highlight"));
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Keine"));
    EXPECT_EQ(menu->actions().size(), color->Colors().size() + 1);
    menu->actions().at(2)->trigger();
    ASSERT_EQ(clicks.size(), 3);
    EXPECT_EQ(color->Color(), color->Colors().at(1));
    menu = openedMenu(button("Highlight"));
    menu->actions().first()->trigger();
    EXPECT_FALSE(color->Color().isValid());
    EXPECT_EQ(clicks.size(), 4);
}

TEST_F(RibbonFixture, TextsThroughGenericPropertiesAndScreenTips)
{
    // Generic text setters work through the "text" and "toolTip" properties.
    rename->setProperty("text", QStringLiteral("Neu benennen"));
    rename->setProperty("toolTip", QStringLiteral("Benennt um."));
    EXPECT_EQ(button("Rename")->text(), QStringLiteral("Neu benennen"));
    EXPECT_EQ(button("Rename")->toolTip(), QStringLiteral("Benennt um."));
    first->setProperty("text", QStringLiteral("General"));
    EXPECT_EQ(first->Caption(), QStringLiteral("General"));
    ribbon->findChild<RibbonGroup *>(QStringLiteral("TreeGroup"))
        ->setProperty("text", QStringLiteral("Projects"));
    EXPECT_EQ(ribbon->findChild<RibbonGroup *>(QStringLiteral("TreeGroup"))->Caption(), "Projects");

    rename->SetScreenTip({ QStringLiteral("Umbenennen"),
        QStringLiteral("Gibt <dem> Element\neinen Namen."), QStringLiteral("F2") });
    const QString html = ScreenTipHtml(rename->ScreenTip());
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Umbenennen</b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("Gibt &lt;dem&gt; Element<br/>einen Namen.")));
    EXPECT_TRUE(html.contains(QStringLiteral("<hr/><p>F2</p>")));
    EXPECT_TRUE(ScreenTipHtml({}).isEmpty());

    // A tip object attached through the "screenTip" property wins over the item's own.
    QObject repositoryTip;
    repositoryTip.setProperty("header", QStringLiteral("Kopf"));
    repositoryTip.setProperty("description", QStringLiteral("Text"));
    rename->setProperty("screenTip", QVariant::fromValue<QObject *>(&repositoryTip));
    EXPECT_EQ(rename->ScreenTip().header, QStringLiteral("Kopf"));
    EXPECT_EQ(rename->ScreenTip().description, QStringLiteral("Text"));
    EXPECT_TRUE(rename->ScreenTip().footer.isEmpty());
    rename->setProperty("screenTip", QVariant());
    EXPECT_EQ(rename->ScreenTip().footer, QStringLiteral("F2"));

    // Long captions of large buttons break into two lines at the blank nearest the middle.
    EXPECT_EQ(button("ProjectToggle")->text(), QStringLiteral("Projekt-\nverwaltung"));
    EXPECT_EQ(button("Rename")->text(), QStringLiteral("Neu benennen"));
}

// A small button without its caption shows its picture alone and takes only its room; the
// caption stays the item's. Without a picture it still shows the caption.
TEST_F(RibbonFixture, SmallButtonWithoutCaptionShowsOnlyItsPicture)
{
    QToolButton *shown = button("ShowHidden");
    ASSERT_TRUE(shown);
    showHidden->SetShowCaption(false);
    EXPECT_EQ(shown->toolButtonStyle(), Qt::ToolButtonTextOnly) << "no picture: the caption";
    showHidden->SetIcon(window->style()->standardIcon(QStyle::SP_MessageBoxInformation));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown->toolButtonStyle(), Qt::ToolButtonIconOnly);
    EXPECT_EQ(showHidden->property("text").toString(), QStringLiteral("Ausgeblendete anzeigen"));
    const int iconOnly = shown->sizeHint().width();
    EXPECT_LT(iconOnly, shown->fontMetrics().horizontalAdvance(showHidden->Caption()));
    EXPECT_LE(shown->width(), iconOnly + 8);
    showHidden->SetShowCaption(true);
    EXPECT_EQ(shown->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_GT(shown->sizeHint().width(), iconOnly);
}

TEST_F(RibbonFixture, VisibilityForTheUserAndItemBounds)
{
    EXPECT_EQ(ribbon->ActiveTab(), first);
    EXPECT_TRUE(ribbon->IsItemVisibleForUser(split));
    EXPECT_TRUE(ribbon->IsItemVisibleForUser(standard));
    EXPECT_FALSE(ribbon->IsItemVisibleForUser(options)); // other tab

    const QRect bounds = ribbon->ItemBounds(split);
    ASSERT_FALSE(bounds.isEmpty());
    EXPECT_TRUE(ribbon->rect().contains(bounds));
    EXPECT_EQ(bounds.size(), button("InsertSplit")->size());
    EXPECT_EQ(bounds.topLeft(), button("InsertSplit")->mapTo(ribbon, QPoint(0, 0)));
    // A sub-item points at the button that opens its menu.
    EXPECT_EQ(ribbon->ItemBounds(standard), bounds);

    split->SetVisible(false);
    EXPECT_FALSE(ribbon->IsItemVisibleForUser(split));
    EXPECT_FALSE(ribbon->IsItemVisibleForUser(standard));
    EXPECT_TRUE(ribbon->ItemBounds(split).isEmpty());
    split->SetVisible(true);

    QSignalSpy tabs(ribbon, &Ribbon::ActiveTabChanged);
    ribbon->SetActiveTab(second);
    EXPECT_EQ(tabs.size(), 1);
    EXPECT_TRUE(ribbon->IsItemVisibleForUser(options));
    EXPECT_FALSE(ribbon->IsItemVisibleForUser(split));
    ribbon->SetActiveTab(first);

    // A caption set after the tab was added gets room for its whole text.
    auto *tabBar = ribbon->findChild<QTabBar *>(QStringLiteral("RibbonTabBar"));
    second->SetCaption(QStringLiteral("Extras und Werkzeuge"));
    QCoreApplication::processEvents();
    EXPECT_GE(tabBar->tabRect(1).width(),
        tabBar->fontMetrics().horizontalAdvance(QStringLiteral("Extras und Werkzeuge")));
    EXPECT_GE(tabBar->width(), tabBar->tabRect(1).right());

    second->SetTabVisible(false);
    EXPECT_FALSE(tabBar->isTabVisible(1));
    EXPECT_EQ(tabBar->tabText(0), QStringLiteral("Allgemein"));
}

TEST_F(RibbonFixture, MinimisedRibbonShowsOnlyTabsAndTheTabAreaToolBar)
{
    auto *toolBar = new QToolButton;
    toolBar->setObjectName(QStringLiteral("QuickBar"));
    ribbon->SetTabAreaToolBar(toolBar);
    QCoreApplication::processEvents();
    EXPECT_FALSE(toolBar->isVisible());
    const int fullHeight = ribbon->sizeHint().height();

    QSignalSpy changes(ribbon, &Ribbon::MinimizedChanged);
    auto *tabBar = ribbon->findChild<QTabBar *>(QStringLiteral("RibbonTabBar"));
    // Double clicks on a tab do not minimise unless asked to.
    emit tabBar->tabBarDoubleClicked(0);
    EXPECT_FALSE(ribbon->Minimized());

    QTest::mouseClick(
        ribbon->findChild<QToolButton *>(QStringLiteral("RibbonMinimizeButton")), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ribbon->Minimized());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_TRUE(changes.at(0).at(0).toBool());
    EXPECT_TRUE(toolBar->isVisible());
    EXPECT_LT(ribbon->sizeHint().height(), fullHeight);
    EXPECT_FALSE(ribbon->IsItemVisibleForUser(split));
    EXPECT_TRUE(ribbon->ItemBounds(split).isEmpty());

    ribbon->SetMinimizeOnTabDoubleClick(true);
    emit tabBar->tabBarDoubleClicked(0);
    EXPECT_FALSE(ribbon->Minimized());
    EXPECT_FALSE(toolBar->isVisible());
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(RibbonFixture, Picture)
{
    QCoreApplication::processEvents();
    const QString file = testsupport::artifactsDir(QStringLiteral("ui")) + "/ribbon-widget.png";
    ASSERT_TRUE(window->grab().save(file));
}

} // namespace

// A window narrower than its ribbon's groups, as a window with a fixed minimum size gets: the
// groups keep what they need (a wide button keeps its width inside its column), and the arrows
// at the tab's edges bring the groups at the right into view.
TEST(RibbonNarrowTest, GroupsKeepTheirWidthAndScrollIntoView)
{
    QWidget window;
    window.setMinimumSize(320, 200);
    window.resize(320, 200);
    auto *layout = new QVBoxLayout(&window);
    auto *ribbon = new Ribbon(&window);
    layout->addWidget(ribbon);
    layout->addStretch(1);
    RibbonTab *tab = ribbon->AddTab(QStringLiteral("Tab"));
    RibbonGroup *sources = tab->AddGroup(QStringLiteral("Sources"));
    RibbonSubMenu *source = sources->AddSubMenu(QStringLiteral("Source"), RibbonItem::Large);
    source->SetCaption(QStringLiteral("< bitte wählen oder hinzufügen >"));
    RibbonGroup *tools = tab->AddGroup(QStringLiteral("Tools"));
    RibbonButton *close = tools->AddButton(QStringLiteral("Close"), 1, RibbonItem::Large);
    close->SetCaption(QStringLiteral("Fenster schließen"));
    QWidget *wide = ribbon->ItemWidget(source);
    ASSERT_TRUE(wide);
    wide->setMinimumWidth(300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    ASSERT_EQ(window.width(), 320);
    EXPECT_GE(wide->width(), 300);
    EXPECT_GE(wide->parentWidget()->width(), wide->geometry().right() + 1)
        << "the button's column cuts it";
    EXPECT_GE(sources->width(), sources->minimumSizeHint().width());
    EXPECT_GE(tools->width(), tools->minimumSizeHint().width());
    auto *left = tab->findChild<QToolButton *>(QStringLiteral("RibbonTabScrollLeft"));
    auto *right = tab->findChild<QToolButton *>(QStringLiteral("RibbonTabScrollRight"));
    ASSERT_TRUE(left && right);
    EXPECT_FALSE(left->isVisible());
    ASSERT_TRUE(right->isVisible());
    QWidget *closeButton = ribbon->ItemWidget(close);
    const auto rightEdge = [&] { return closeButton->mapTo(tab, QPoint(closeButton->width(), 0)).x(); };
    EXPECT_GT(rightEdge(), tab->width());
    for (int i = 0; i < 4 && right->isVisible(); ++i)
        QTest::mouseClick(right, Qt::LeftButton);
    EXPECT_FALSE(right->isVisible());
    EXPECT_TRUE(left->isVisible());
    EXPECT_LE(rightEdge(), tab->width());
    // Wide enough again: no arrows and the groups from the left edge.
    window.resize(700, 200);
    QCoreApplication::processEvents();
    EXPECT_FALSE(left->isVisible());
    EXPECT_FALSE(right->isVisible());
    EXPECT_LE(sources->mapTo(tab, QPoint(0, 0)).x(), 2);
}

namespace {

// Notes what the watched buttons look like when they are painted the first time after Arm:
// their width beside the width their caption and icon need.
class FirstPaint : public QObject
{
public:
    void Watch(QWidget *widget) { widget->installEventFilter(this); }
    void Arm() { seen.clear(); }
    bool Painted(const QWidget *widget) const { return seen.contains(widget->objectName()); }
    // The buttons painted narrower than they need, as text.
    QStringList Cut() const
    {
        QStringList cut;
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            if (it.value().first < it.value().second)
                cut << QStringLiteral("%1 %2 < %3")
                           .arg(it.key())
                           .arg(it.value().first)
                           .arg(it.value().second);
        return cut;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && event->type() == QEvent::Paint && !seen.contains(widget->objectName()))
            seen.insert(widget->objectName(), { widget->width(), widget->sizeHint().width() });
        return false;
    }

private:
    QHash<QString, QPair<int, int>> seen;
};

} // namespace

// A window that sets its ribbon's pictures and texts while it shows, and later switches their
// language, paints its first frame each time with the ribbon already laid out for them.
TEST(RibbonFirstPaintTest, TheFirstFrameAfterShowAndSwitchShowsTheNewLayout)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *ribbon = new Ribbon(&window);
    layout->addWidget(ribbon);
    layout->addStretch(1);
    RibbonStatic *status = ribbon->QuickAccessToolbar()->AddStatic(QStringLiteral("Status"));
    RibbonTab *tab = ribbon->AddTab(QStringLiteral("Tab"));
    RibbonGroup *tools = tab->AddGroup(QStringLiteral("Tools"));
    RibbonButton *start = tools->AddButton(QStringLiteral("Start"), 1, RibbonItem::Large);
    RibbonButton *info = tools->AddButton(QStringLiteral("Info"), 2, RibbonItem::Small);
    RibbonGroup *close = tab->AddGroup(QStringLiteral("CloseGroup"));
    RibbonButton *winClose = close->AddButton(QStringLiteral("Close"), 3, RibbonItem::Large);
    FirstPaint painted;
    for (const RibbonItem *item : std::initializer_list<const RibbonItem *> { status, start, info, winClose })
        painted.Watch(ribbon->ItemWidget(item));
    window.resize(900, 200);

    // The texts and pictures come while the window shows, as a window's show handler sets them.
    window.show();
    const QIcon icon = window.style()->standardIcon(QStyle::SP_DialogApplyButton);
    status->SetIcon(icon);
    status->SetCaption(QStringLiteral("Netzwerkstatus"));
    start->SetCaption(QStringLiteral("Synchronisation starten"));
    info->SetIcon(icon);
    info->SetCaption(QStringLiteral("Infobox"));
    winClose->SetCaption(QStringLiteral("Fenster"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int i = 0; i < 20 && !painted.Painted(ribbon->ItemWidget(winClose)); ++i)
        QTest::qWait(5);
    ASSERT_TRUE(painted.Painted(ribbon->ItemWidget(status)));
    EXPECT_TRUE(painted.Cut().isEmpty()) << "at the show: " << painted.Cut().join(u'|').toStdString();

    // Another language: longer captions, and the next frame shows them whole.
    QTest::qWait(50);
    painted.Arm();
    status->SetCaption(QStringLiteral("Network status of the window"));
    start->SetCaption(QStringLiteral("Start the synchronisation run"));
    info->SetCaption(QStringLiteral("Show the info box"));
    winClose->SetCaption(QStringLiteral("Close the window now"));
    for (int i = 0; i < 20 && !painted.Painted(ribbon->ItemWidget(winClose)); ++i)
        QTest::qWait(5);
    ASSERT_TRUE(painted.Painted(ribbon->ItemWidget(status)));
    EXPECT_TRUE(painted.Cut().isEmpty())
        << "after the switch: " << painted.Cut().join(u'|').toStdString();
}
