#pragma once

#include "platform/widgets/RibbonBackstage.h"
#include "platform/widgets/RibbonItem.h"

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <QWindow>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace platform::widgets {

class Ribbon;
class RibbonTab;

// A group of a ribbon tab (or a bar of its own): a row of item columns over a caption.
// Large items take a column each; small items stack up to three to a column. The group owns
// its items and their widgets. Its "text" property is the caption under the items.
class RibbonGroup : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ Caption WRITE SetCaption)

public:
    explicit RibbonGroup(QWidget *parent = nullptr);
    ~RibbonGroup() override;

    QString Caption() const;
    void SetCaption(const QString &value);
    // Whether the caption line is shown (a bar of its own may go without).
    void SetCaptionVisible(bool value);

    // New items at the end of the group. The object name is the one tests and windows
    // find the item by; the tag is the number the item's handler dispatches on.
    RibbonButton *AddButton(const QString &objectName, int tag, RibbonItem::Size size);
    RibbonSplitButton *AddSplitButton(const QString &objectName, int tag, RibbonItem::Size size);
    RibbonSubMenu *AddSubMenu(const QString &objectName, RibbonItem::Size size);
    RibbonSpinEdit *AddSpinEdit(const QString &objectName, int tag);
    RibbonColorGallery *AddColorGallery(const QString &objectName, int tag);
    RibbonComboBox *AddComboBox(const QString &objectName, int tag);
    // A caption with an image that cannot be clicked (a status display).
    RibbonStatic *AddStatic(const QString &objectName);
    // Starts a new column for the next small item.
    void AddColumnBreak();

    QList<RibbonItem *> Items() const { return FItems; }
    // The widget that shows an item of this group (or, for a sub-item, its parent's widget);
    // nullptr for an item of another group.
    QWidget *ItemWidget(const RibbonItem *item) const;

signals:
    // An item of the group or one of its sub-items was chosen.
    void ItemClicked(platform::widgets::RibbonItem *item);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class Ribbon;
    template <class T> T *addItem(T *item, const QString &objectName, int tag);
    void scheduleRelayout();
    void relayout();
    QWidget *createWidget(RibbonItem *item);
    void watchItem(RibbonItem *item);
    void refresh(RibbonItem *item);

    QList<RibbonItem *> FItems;
    QList<RibbonItem *> FBreaks; // items that start a new column
    QHash<const RibbonItem *, QWidget *> FWidgets;
    // What each item took in the columns when they were last built (0 hidden, 1 small, 2 large).
    QHash<const RibbonItem *, int> FLaidOut;
    QHBoxLayout *FColumns = nullptr;
    QLabel *FCaption = nullptr;
    QList<QWidget *> FColumnWidgets;
    bool FBreakNext = false;
    bool FRelayoutPending = false;
};

// One tab of a ribbon: a row of groups. Its caption is the tab's text.
class RibbonTab : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ Caption WRITE SetCaption)

public:
    QString Caption() const { return FCaption; }
    void SetCaption(const QString &value);
    // A hidden tab leaves the tab row.
    bool TabVisible() const { return FTabVisible; }
    void SetTabVisible(bool value);

    RibbonGroup *AddGroup(const QString &objectName);
    QList<RibbonGroup *> Groups() const { return FGroups; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class Ribbon;
    explicit RibbonTab(Ribbon *ribbon);
    // Groups never get less than they need: a tab narrower than its groups shows them at
    // their width, and the arrows at its edges move them sideways.
    void placeRow();
    void scrollBy(int delta);

    Ribbon *FRibbon;
    QString FCaption;
    bool FTabVisible = true;
    QList<RibbonGroup *> FGroups;
    QWidget *FRow;
    QHBoxLayout *FLayout;
    QToolButton *FScrollLeft;
    QToolButton *FScrollRight;
    int FOffset = 0;
};

// A ribbon: a row of tabs, each holding groups of command items. Every command carries a
// tag and an object name; a window connects ItemClicked and dispatches on the tag.
//
// Minimised, the ribbon shows only its tab row (the tab-area toolbar then appears beside
// it, if one is set); MinimizedChanged reports each change. The chevron at the right of the
// tab row, and a double click on a tab when SetMinimizeOnTabDoubleClick is on, toggle it.
class Ribbon : public QWidget
{
    Q_OBJECT

public:
    explicit Ribbon(QWidget *parent = nullptr);
    ~Ribbon() override;

    RibbonTab *AddTab(const QString &objectName);
    QList<RibbonTab *> Tabs() const { return FTabs; }
    // The active tab; nullptr when none is (the ribbon then shows only its tab row).
    RibbonTab *ActiveTab() const;
    // nullptr leaves no tab active. ActiveTabChanged follows every change.
    void SetActiveTab(RibbonTab *tab);

    // Whether the groups of the active tab show (hidden: only the tab row).
    bool GroupsVisible() const { return FGroupsVisible; }
    void SetGroupsVisible(bool value);
    // Whether the user may minimise the ribbon (its button and, when enabled, a double
    // click on a tab).
    bool MinimizeAllowed() const { return FMinimizeAllowed; }
    void SetMinimizeAllowed(bool value);

    // The application button at the left of the tab row; it shows while it has a text and
    // opens the backstage view, if one is set.
    QString ApplicationButtonText() const;
    void SetApplicationButtonText(const QString &text);
    // The view the application button opens (not owned: it lives in the window).
    void SetBackstageView(RibbonBackstageView *view);
    RibbonBackstageView *BackstageView() const { return FBackstage; }
    // Opens the backstage view over the window below the tab row, or closes it.
    void ShowBackstage(bool value);
    // The quick access toolbar beside the application button: a bar without caption whose
    // items the window adds (made on first use).
    RibbonGroup *QuickAccessToolbar();

    bool Minimized() const { return FMinimized; }
    void SetMinimized(bool value);
    void SetMinimizeOnTabDoubleClick(bool value) { FMinimizeOnDoubleClick = value; }
    // A widget shown at the right of the tab row while the ribbon is minimised (not owned
    // until set; the ribbon then parents it).
    void SetTabAreaToolBar(QWidget *toolBar);
    QWidget *TabAreaToolBar() const { return FTabAreaToolBar; }

    // The item (or sub-item) with that object name, or nullptr.
    RibbonItem *FindItem(const QString &objectName) const;
    // Every item (and sub-item) with that tag, in tab, group and item order.
    QList<RibbonItem *> FindItemsByTag(int tag) const;
    // Every item and sub-item of the ribbon.
    QList<RibbonItem *> AllItems() const;
    // The group holding the item (a sub-item's top-level item), or nullptr.
    RibbonGroup *GroupOf(const RibbonItem *item) const;
    // The widget showing the item; for a sub-item the widget of its top-level item.
    QWidget *ItemWidget(const RibbonItem *item) const;
    // Where the item's widget is, in the ribbon's coordinates (a balloon points at it);
    // empty when the item is not shown.
    QRect ItemBounds(const RibbonItem *item) const;
    // True when the item and everything holding it are shown: its group's tab is active,
    // the ribbon is not minimised and the item and its parent items are visible.
    bool IsItemVisibleForUser(const RibbonItem *item) const;

    // The name of the document the window works on, shown at the right of the tab row;
    // empty shows nothing.
    QString DocumentName() const;
    void SetDocumentName(const QString &name);

signals:
    void ItemClicked(platform::widgets::RibbonItem *item);
    void MinimizedChanged(bool minimized);
    void ActiveTabChanged(platform::widgets::RibbonTab *tab);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class RibbonTab;
    // Builds the columns of groups waiting for it and lays the ribbon out at once, from the
    // innermost widgets out, so that the frame about to be painted shows the current texts.
    void layOutNow();
    void watchWindow();
    void tabChanged(RibbonTab *tab);
    void syncTabBar();

    void refreshPages();

    QList<RibbonTab *> FTabs;
    QTabBar *FTabBar;
    QToolButton *FApplicationButton;
    QPointer<RibbonBackstageView> FBackstage;
    RibbonGroup *FQuickAccess = nullptr;
    QWidget *FNoTab;
    bool FGroupsVisible = true;
    bool FMinimizeAllowed = true;
    QStackedWidget *FPages;
    QToolButton *FMinimizeButton;
    QLabel *FDocumentName;
    QHBoxLayout *FTabRow;
    QPointer<QWidget> FTabAreaToolBar;
    // The window whose paints the ribbon lays itself out before.
    QPointer<QWidget> FWatchedWindow;
    QPointer<QWindow> FWatchedHandle;
    bool FMinimized = false;
    bool FMinimizeOnDoubleClick = false;
    bool FSyncing = false;
    // The items by object name (the first in AllItems' order), made on demand and made again
    // once RibbonItem::NamesGeneration changed.
    mutable QHash<QString, RibbonItem *> FNameIndex;
    mutable quint64 FNameIndexGeneration = 0;
};

// The icon a colour gallery's button shows. With an icon of its own: the chosen colour as a
// bar of 14 x 3 pixels at left 1, top 13 of the 16-pixel image and the icon drawn over it
// (no bar without a colour); without one: a framed swatch of the colour.
QIcon ColorGalleryIcon(const RibbonColorGallery *gallery);

// Shows the item's screen tip (or its hint when it has none) at a global position; used by
// the item widgets on a tooltip event.
void ShowItemScreenTip(const RibbonItem *item, const QPoint &globalPos, QWidget *widget);
// The rich text a screen tip is shown as: the header in bold, the description, the footer
// after a rule; empty for an empty tip.
QString ScreenTipHtml(const RibbonScreenTip &tip);

} // namespace platform::widgets
