/*
 * Builds the view behind the application button: a coloured column of buttons at the left and a
 * stack of pages at the right. Tabs and command items are kept in lists that run parallel to their
 * button lists, and refreshButtons copies captions and states from the former to the latter
 * whenever one of them reports a change. The stack itself is the record of which tab is active.
 * ShowView stores the top edge, announces Popup and covers the parent, whose resizes and Escape
 * key the view follows through an event filter.
 */
#include "platform/widgets/RibbonBackstage.h"

#include "platform/widgets/RibbonItem.h"

#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace platform::widgets {

namespace {

QToolButton *columnButton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(34);
    button->setStyleSheet(QStringLiteral(
        "QToolButton { color: white; text-align: left; padding-left: 16px; border: none; }"
        "QToolButton:checked { background: #ffffff; color: #1e4e8c; }"
        "QToolButton:hover { background: #3d6fb0; }"));
    return button;
}

QString plainCaption(QString caption)
{
    return caption.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

} // namespace

RibbonBackstageTab::RibbonBackstageTab(QWidget *parent)
    : QWidget(parent)
{
}

void RibbonBackstageTab::SetCaption(const QString &value)
{
    if (FCaption == value)
        return;
    FCaption = value;
    emit CaptionChanged();
}

RibbonBackstageView::RibbonBackstageView(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *column = new QWidget(this);
    column->setObjectName(QStringLiteral("RibbonBackstageColumn"));
    column->setFixedWidth(150);
    // The palette's Window colour set below is painted only because the column fills its own
    // background.
    column->setAutoFillBackground(true);
    QPalette palette = column->palette();
    palette.setColor(QPalette::Window, QColor(0x2b, 0x57, 0x9a));
    column->setPalette(palette);
    FColumn = new QVBoxLayout(column);
    FColumn->setContentsMargins(0, 12, 0, 12);
    FColumn->setSpacing(0);
    // The stretch stays last and pushes the buttons to the top; AddTab and AddButton insert before
    // it by index.
    FColumn->addStretch(1);
    layout->addWidget(column);
    FPages = new QStackedWidget(this);
    layout->addWidget(FPages, 1);
    // An explicit hide keeps the view closed when its parent is shown; only ShowView opens it.
    hide();
    if (parent)
        parent->installEventFilter(this);
}

RibbonBackstageView::~RibbonBackstageView() = default;

RibbonBackstageTab *RibbonBackstageView::AddTab(const QString &objectName)
{
    auto *tab = new RibbonBackstageTab(FPages);
    tab->setObjectName(objectName);
    FTabs.append(tab);
    // The stack makes its first page current by itself, so the first tab added is active without a
    // TabChanged.
    FPages->addWidget(tab);
    QToolButton *button = columnButton(this);
    button->setObjectName(objectName + QStringLiteral("Button"));
    button->setCheckable(true);
    FTabButtons.append(button);
    // The tab is already in FTabs, so with two tabs present a third goes to index 2, after the
    // tabs and before any command button.
    FColumn->insertWidget(FTabs.size() - 1, button);
    connect(button, &QToolButton::clicked, this, [this, tab] { SetActiveTab(tab); });
    connect(tab, &RibbonBackstageTab::CaptionChanged, this, [this] { refreshButtons(); });
    refreshButtons();
    return tab;
}

RibbonButton *RibbonBackstageView::AddButton(const QString &objectName, int tag)
{
    auto *item = new RibbonButton(this);
    item->setObjectName(objectName);
    item->SetTag(tag);
    QToolButton *button = columnButton(this);
    FItems.append(item);
    FItemButtons.append(button);
    // Command buttons follow the tabs: with two tabs, the first item lands at index 2 + 1 - 1 = 2.
    FColumn->insertWidget(FTabs.size() + FItems.size() - 1, button);
    // The click goes through Press, so the item's own state decides whether a Click follows, and
    // ItemClicked is reached from there.
    connect(button, &QToolButton::clicked, item, [item] { item->Press(); });
    connect(item, &RibbonItem::Changed, this, [this] { refreshButtons(); });
    connect(item, &RibbonItem::Click, this, &RibbonBackstageView::ItemClicked);
    refreshButtons();
    return item;
}

RibbonBackstageTab *RibbonBackstageView::ActiveTab() const
{
    return qobject_cast<RibbonBackstageTab *>(FPages->currentWidget());
}

void RibbonBackstageView::SetActiveTab(RibbonBackstageTab *tab)
{
    if (!tab || !FTabs.contains(tab))
        return;
    // Compared before the stack switches, because ActiveTab reads the stack's current page.
    const bool changed = tab != ActiveTab();
    FPages->setCurrentWidget(tab);
    // Needed even when the tab stays the same: a click on the active tab's checkable button has
    // just unchecked it, and this checks it again.
    refreshButtons();
    if (changed)
        emit TabChanged(tab);
}

void RibbonBackstageView::ShowView(int Top)
{
    FTop = Top;
    // Popup comes before the view is placed and shown, so a handler can bring tabs and items up to
    // date without the user seeing the old state.
    emit Popup();
    place();
    show();
    raise();
}

void RibbonBackstageView::HideView()
{
    hide();
}

bool RibbonBackstageView::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden view need not follow the window, since ShowView places it anew.
    if (watched == parent() && event->type() == QEvent::Resize && isVisible())
        place();
    // Escape leaves the view before it reaches the window, which would close itself.
    if (watched == parent() && event->type() == QEvent::KeyPress && isVisible()) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->matches(QKeySequence::Cancel)) {
            HideView();
            key->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RibbonBackstageView::place()
{
    // With Top 30 in a window of 800 x 600 the view takes 800 x 570 at (0, 30); a window lower
    // than Top gives height 0, not a negative one.
    if (QWidget *owner = parentWidget())
        setGeometry(0, FTop, owner->width(), qMax(0, owner->height() - FTop));
}

void RibbonBackstageView::refreshButtons()
{
    // Both lists of a pair must have grown before this runs, as the index of a tab or item is also
    // that of its button. Setting the check here emits no clicked, so it does not lead back into
    // SetActiveTab.
    for (int i = 0; i < FTabs.size(); ++i) {
        FTabButtons.at(i)->setText(plainCaption(FTabs.at(i)->Caption()));
        FTabButtons.at(i)->setChecked(FTabs.at(i) == ActiveTab());
    }
    for (int i = 0; i < FItems.size(); ++i) {
        FItemButtons.at(i)->setText(plainCaption(FItems.at(i)->Caption()));
        FItemButtons.at(i)->setEnabled(FItems.at(i)->Enabled());
        FItemButtons.at(i)->setVisible(FItems.at(i)->Visible());
    }
}

} // namespace platform::widgets
