/*
 * Shows trees of ribbon items as tabs with groups of buttons and edit boxes, and as menus. A
 * user's action goes from the widget to its item, the item's Changed signal brings the new state
 * back through RibbonGroup::refresh, and clicks travel from item to group to ribbon as
 * ItemClicked. Changes that alter the columns are collected and rebuilt once in a queued relayout;
 * layOutNow runs such pending work early, before the window paints. The current page of FPages is
 * the record of the active tab, and syncTabBar copies it to the tab bar, with FSyncing holding
 * back the bar's own signals.
 */
#include "platform/widgets/Ribbon.h"

#include "platform/widgets/RibbonBackstage.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace platform::widgets {

namespace {

constexpr int SmallItemsPerColumn = 3;
constexpr int LargeIconSize = 32;
constexpr int SmallIconSize = 16;

// Large buttons show long captions on two lines, broken at the blank nearest the middle.
QString largeCaption(const QString &caption)
{
    if (caption.size() < 10 || caption.contains(QLatin1Char('\n')))
        return caption;
    // "Save As Template" has 16 characters, so the middle is 8. The blank at 4 is 4 away and the
    // one at 7 is 1 away, which gives "Save As" above "Template". On a tie the earlier blank
    // stays, as the comparison is strict.
    int best = -1;
    for (int i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char(' ')
            && (best < 0 || qAbs(i - caption.size() / 2) < qAbs(best - caption.size() / 2)))
            best = i;
    }
    if (best < 0)
        return caption;
    QString text = caption;
    text[best] = QLatin1Char('\n');
    return text;
}

QIcon colorIcon(const QColor &color, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x80, 0x80, 0x80));
    if (color.isValid())
        painter.setBrush(color);
    else
        painter.setBrush(Qt::NoBrush);
    // At size 16 the frame runs from pixel 1 to 14, which leaves a transparent margin of one
    // pixel. An invalid colour stands for "none" and gets an empty box with a diagonal line.
    painter.drawRect(1, 1, size - 3, size - 3);
    if (!color.isValid())
        painter.drawLine(2, size - 3, size - 3, 2);
    return QIcon(pixmap);
}

// The colour bar under a gallery's own icon, in the 16-pixel image.
constexpr QRect GalleryColorBar(1, 13, 14, 3);

QString menuTip(const RibbonItem *item)
{
    // The screen tip wins over the hint; the hint shows when the screen tip has no text at all.
    const QString html = ScreenTipHtml(item->ScreenTip());
    return html.isEmpty() ? item->Hint() : html;
}

// Declared ahead because the two functions call each other: fillMenu creates the menus of nested
// entries, and those fill themselves through fillMenu.
void fillMenu(QMenu *menu, RibbonItem *item);

// A caption label followed by an edit box, as spin edits and drop-down lists show.
QWidget *captionedEdit(QWidget *edit, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(4);
    // The label stays empty here. refresh finds it and the edit box by their types, so the box
    // must hold just one of each.
    layout->addWidget(new QLabel(box));
    layout->addWidget(edit);
    return box;
}

// The menu of a split button or sub-menu, rebuilt from the sub-items each time it opens so
// that it always shows their current state.
QMenu *createItemMenu(RibbonItem *item, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(item->objectName() + QStringLiteral("Menu"));
    menu->setToolTipsVisible(true);
    // The menu is the context object, so the connection ends with it. The item is held as a plain
    // pointer and must live as long as the menu can open.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, item] {
        if (auto *split = qobject_cast<RibbonSplitButton *>(item))
            emit split->Popup();
        else if (auto *sub = qobject_cast<RibbonSubMenu *>(item)) {
            sub->SetOpen(true);
            emit sub->Popup();
        }
        // Filled after Popup is emitted, so that a handler of that signal can still change the
        // sub-items this opening shows.
        fillMenu(menu, item);
    });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [item] {
        if (auto *sub = qobject_cast<RibbonSubMenu *>(item))
            sub->SetOpen(false);
    });
    // An open menu follows changes of its entries (a list refilled while it shows). The
    // refill waits for the event loop, so that a change made from inside a menu action does
    // not clear the action that is running.
    QObject::connect(item, &RibbonItem::Changed, menu, [menu, item] {
        // A closed menu needs no refill, since its next opening builds the entries anew.
        if (menu->isVisible())
            QMetaObject::invokeMethod(
                menu, [menu, item] { fillMenu(menu, item); }, Qt::QueuedConnection);
    });
    return menu;
}

// The entries of a list item as checkable actions, the chosen one checked.
void addListEntries(QMenu *menu, RibbonListItem *list)
{
    for (int i = 0; i < list->Count(); ++i) {
        QAction *action = menu->addAction(list->Text(i));
        action->setObjectName(list->objectName() + QString::number(i));
        action->setEnabled(list->Enabled());
        action->setCheckable(list->ShowCheck());
        action->setChecked(list->ShowCheck() && i == list->ItemIndex());
        // The action carries the position its entry had when the menu was filled, so a list that
        // changes needs a refill before its entries are chosen again.
        QObject::connect(
            action, &QAction::triggered, list, [list, i] { list->UserSetItemIndex(i); });
    }
}

void fillMenu(QMenu *menu, RibbonItem *item)
{
    menu->clear();
    // The style leaves the captions of separators out of the menu's width: the menu is made
    // wide enough for the widest one.
    int captionWidth = 0;
    for (RibbonItem *sub : item->SubItems()) {
        if (sub->Visible() && sub->ItemKind() == RibbonItem::Separator)
            captionWidth
                = std::max(captionWidth, menu->fontMetrics().horizontalAdvance(sub->Caption()));
    }
    // A caption 80 pixels wide with a line height of 15 gives 80 + 4 * 15 = 140. Without captions
    // the 0 takes back the width that an earlier filling set.
    menu->setMinimumWidth(captionWidth > 0 ? captionWidth + 4 * menu->fontMetrics().height() : 0);
    for (RibbonItem *sub : item->SubItems()) {
        if (!sub->Visible())
            continue;
        if (sub->ItemKind() == RibbonItem::SubMenu) {
            // The child is empty at first and fills itself when it opens, so nested menus are
            // built one level at a time.
            QMenu *child = createItemMenu(sub, menu);
            child->setTitle(sub->Caption());
            child->setIcon(sub->Icon());
            child->setEnabled(sub->Enabled());
            // The item's own name goes to the action in the parent menu; the child menu object
            // carries the name with "Menu" added.
            child->menuAction()->setObjectName(sub->objectName());
            child->menuAction()->setToolTip(menuTip(sub));
            menu->addMenu(child);
            continue;
        }
        if (sub->ItemKind() == RibbonItem::List) {
            // A list has no entry of its own: its texts are put straight into this menu, at the
            // place where the list stands.
            addListEntries(menu, static_cast<RibbonListItem *>(sub));
            continue;
        }
        if (sub->ItemKind() == RibbonItem::Separator) {
            QAction *section = menu->addSection(sub->Caption());
            section->setObjectName(sub->objectName());
            continue;
        }
        QAction *action = menu->addAction(sub->Icon(), sub->Caption());
        action->setObjectName(sub->objectName());
        if (sub->ItemKind() == RibbonItem::Static) {
            action->setEnabled(false);
            continue;
        }
        action->setToolTip(menuTip(sub));
        action->setEnabled(sub->Enabled());
        // A split button inside a menu comes this way too and becomes a plain entry that presses
        // it, without its sub-items.
        if (auto *button = qobject_cast<RibbonButton *>(sub)) {
            action->setCheckable(button->Checkable());
            action->setChecked(button->Down());
            // triggered is not emitted by setChecked, so showing the Down state while filling the
            // menu does not press the button.
            QObject::connect(action, &QAction::triggered, button, [button] { button->Press(); });
        }
    }
}

} // namespace

QString ScreenTipHtml(const RibbonScreenTip &tip)
{
    // An empty tip must give an empty string and not an empty div, because menuTip tests for that
    // before it falls back to the hint.
    if (tip.isEmpty())
        return QString();
    // Escaping comes first, as it would otherwise turn the inserted line breaks into visible text.
    // Dropping the carriage return makes "a\r\nb" a single break: "a<br/>b".
    const auto escaped = [](const QString &text) {
        return text.toHtmlEscaped()
            .replace(QLatin1Char('\r'), QString())
            .replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    };
    QString html = QStringLiteral("<div style=\"max-width:320px\">");
    if (!tip.header.isEmpty())
        html += QStringLiteral("<b>%1</b>").arg(escaped(tip.header));
    if (!tip.description.isEmpty())
        html += QStringLiteral("<p>%1</p>").arg(escaped(tip.description));
    if (!tip.footer.isEmpty())
        html += QStringLiteral("<hr/><p>%1</p>").arg(escaped(tip.footer));
    return html + QStringLiteral("</div>");
}

void ShowItemScreenTip(const RibbonItem *item, const QPoint &globalPos, QWidget *widget)
{
    // An item without any tip hides the one that may still show for its neighbour.
    const QString text = menuTip(item);
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(globalPos, text, widget);
}

// ---------------------------------------------------------------------------------------
// RibbonGroup

RibbonGroup::RibbonGroup(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 1);
    outer->setSpacing(1);
    FColumns = new QHBoxLayout;
    FColumns->setContentsMargins(0, 0, 0, 0);
    FColumns->setSpacing(0);
    // The stretch of 1 gives spare height to the columns, so the caption stays at the bottom edge.
    outer->addLayout(FColumns, 1);
    FCaption = new QLabel(this);
    FCaption->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    QPalette palette = FCaption->palette();
    palette.setColor(QPalette::WindowText, QColor(0x60, 0x60, 0x60));
    FCaption->setPalette(palette);
    outer->addWidget(FCaption);
}

RibbonGroup::~RibbonGroup() = default;

QString RibbonGroup::Caption() const
{
    return FCaption->text();
}

void RibbonGroup::SetCaption(const QString &value)
{
    FCaption->setText(value);
}

void RibbonGroup::SetCaptionVisible(bool value)
{
    FCaption->setVisible(value);
}

// Common end of the Add methods. FItems keeps the order of the calls, which is the order of the
// items in the columns. The widget must be in FWidgets before refresh runs, since refresh looks it
// up there and returns when it finds none.
template <class T> T *RibbonGroup::addItem(T *item, const QString &objectName, int tag)
{
    item->setObjectName(objectName);
    item->SetTag(tag);
    FItems.append(item);
    // A break asked for by AddColumnBreak belongs to the next item added, and to that one alone:
    // the flag is cleared right after.
    if (FBreakNext)
        FBreaks.append(item);
    FBreakNext = false;
    QWidget *widget = createWidget(item);
    widget->setObjectName(objectName);
    // Lets the group answer the widget's tooltip events itself, in eventFilter.
    widget->installEventFilter(this);
    FWidgets.insert(item, widget);
    watchItem(item);
    refresh(item);
    return item;
}

RibbonButton *RibbonGroup::AddButton(const QString &objectName, int tag, RibbonItem::Size size)
{
    auto *item = new RibbonButton(this);
    // The size has to be in place before addItem, whose refresh already chooses icon size, caption
    // and button style from it.
    item->FSize = size;
    return addItem(item, objectName, tag);
}

RibbonSplitButton *RibbonGroup::AddSplitButton(
    const QString &objectName, int tag, RibbonItem::Size size)
{
    auto *item = new RibbonSplitButton(this);
    item->FSize = size;
    return addItem(item, objectName, tag);
}

RibbonSubMenu *RibbonGroup::AddSubMenu(const QString &objectName, RibbonItem::Size size)
{
    auto *item = new RibbonSubMenu(this);
    item->FSize = size;
    // Sub-menus and static items take no tag from the caller and get 0.
    return addItem(item, objectName, 0);
}

RibbonSpinEdit *RibbonGroup::AddSpinEdit(const QString &objectName, int tag)
{
    return addItem(new RibbonSpinEdit(this), objectName, tag);
}

RibbonColorGallery *RibbonGroup::AddColorGallery(const QString &objectName, int tag)
{
    return addItem(new RibbonColorGallery(this), objectName, tag);
}

RibbonComboBox *RibbonGroup::AddComboBox(const QString &objectName, int tag)
{
    return addItem(new RibbonComboBox(this), objectName, tag);
}

RibbonStatic *RibbonGroup::AddStatic(const QString &objectName)
{
    return addItem(new RibbonStatic(this), objectName, 0);
}

void RibbonGroup::AddColumnBreak()
{
    FBreakNext = true;
}

QWidget *RibbonGroup::ItemWidget(const RibbonItem *item) const
{
    // An item inside a menu has no widget in the group, so the search climbs to the item whose
    // button opens that menu. The result is null for an item that belongs to another group.
    while (item && !FWidgets.contains(item))
        item = item->ParentItem();
    return item ? FWidgets.value(item) : nullptr;
}

QWidget *RibbonGroup::createWidget(RibbonItem *item)
{
    switch (item->ItemKind()) {
    case RibbonItem::Button:
    case RibbonItem::SplitButton:
    case RibbonItem::SubMenu:
    case RibbonItem::Static: {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        if (item->ItemKind() == RibbonItem::Static) {
            // Shown like a button, but nothing to press.
            button->setFocusPolicy(Qt::NoFocus);
            button->setAttribute(Qt::WA_TransparentForMouseEvents);
            return button;
        }
        if (item->ItemKind() == RibbonItem::Button || item->ItemKind() == RibbonItem::SplitButton) {
            auto *ribbonButton = static_cast<RibbonButton *>(item);
            // clicked comes from a press and not from setChecked, so the state that refresh puts
            // on the button does not press the item again.
            connect(button, &QToolButton::clicked, ribbonButton,
                [ribbonButton] { ribbonButton->Press(); });
        }
        if (item->ItemKind() != RibbonItem::Button) {
            // The menu is a child of the button and is deleted with it.
            button->setMenu(createItemMenu(item, button));
            // A split button keeps its own click and opens the menu from the arrow part. A
            // sub-menu opens at once wherever it is pressed, which is why it has no click
            // connection above.
            button->setPopupMode(item->ItemKind() == RibbonItem::SplitButton
                    ? QToolButton::MenuButtonPopup
                    : QToolButton::InstantPopup);
        }
        return button;
    }
    case RibbonItem::SpinEdit: {
        auto *spin = new QSpinBox;
        spin->setMinimumWidth(56);
        QWidget *box = captionedEdit(spin, this);
        auto *spinItem = static_cast<RibbonSpinEdit *>(item);
        // valueChanged is also emitted when code sets the value. refresh therefore blocks the spin
        // box's signals, or its own updates would arrive here as input from the user.
        connect(spin, &QSpinBox::valueChanged, spinItem,
            [spinItem](int value) { spinItem->UserSetValue(value); });
        return box;
    }
    case RibbonItem::ColorGallery: {
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        auto *gallery = static_cast<RibbonColorGallery *>(item);
        auto *menu = new QMenu(button);
        // The entries are made anew at each opening, so they follow the gallery's current colours.
        // The first one passes an invalid colour, which means "none"; the others show their colour
        // as a box and its hex name, such as #ff0000.
        connect(menu, &QMenu::aboutToShow, menu, [menu, gallery] {
            menu->clear();
            QAction *none
                = menu->addAction(colorIcon(QColor(), SmallIconSize), gallery->NoneCaption());
            connect(
                none, &QAction::triggered, gallery, [gallery] { gallery->UserSetColor(QColor()); });
            for (const QColor &color : gallery->Colors()) {
                QAction *action
                    = menu->addAction(colorIcon(color, SmallIconSize), color.name(QColor::HexRgb));
                // The colour is captured by value, because the loop variable is gone by the time
                // the user chooses.
                connect(action, &QAction::triggered, gallery,
                    [gallery, color] { gallery->UserSetColor(color); });
            }
        });
        button->setMenu(menu);
        return button;
    }
    case RibbonItem::List:
    case RibbonItem::Separator:
        // Only menus show these.
        return new QWidget(this);
    case RibbonItem::ComboBox: {
        auto *combo = new QComboBox;
        QWidget *box = captionedEdit(combo, this);
        auto *comboItem = static_cast<RibbonComboBox *>(item);
        // activated reports a choice by the user, even of the entry that is already current, and
        // stays silent when refresh sets the index.
        connect(combo, &QComboBox::activated, comboItem,
            [comboItem](int index) { comboItem->UserSetItemIndex(index); });
        return box;
    }
    }
    return new QWidget(this);
}

void RibbonGroup::watchItem(RibbonItem *item)
{
    // The group is the context object, so no refresh can reach it once it is gone.
    connect(item, &RibbonItem::Changed, this, [this, item] { refresh(item); });
    connect(item, &RibbonItem::Click, this, &RibbonGroup::ItemClicked);
}

void RibbonGroup::refresh(RibbonItem *item)
{
    // Copies the item's whole state to its widget, whichever property changed. Running it twice
    // does no harm.
    QWidget *widget = FWidgets.value(item);
    if (!widget)
        return;
    widget->setEnabled(item->Enabled());
    // On screen the screen tip takes precedence over this text, because eventFilter answers the
    // tooltip event before the widget does.
    widget->setToolTip(item->Hint());
    switch (item->ItemKind()) {
    case RibbonItem::Button:
    case RibbonItem::SplitButton:
    case RibbonItem::SubMenu:
    case RibbonItem::Static: {
        auto *button = static_cast<QToolButton *>(widget);
        const bool large = item->ItemSize() == RibbonItem::Large;
        button->setText(large ? largeCaption(item->Caption()) : item->Caption());
        button->setIcon(item->Icon());
        button->setIconSize(
            QSize(large ? LargeIconSize : SmallIconSize, large ? LargeIconSize : SmallIconSize));
        Qt::ToolButtonStyle style
            = large ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonTextBesideIcon;
        // The missing icon is tested first: such a button shows its caption even when ShowCaption
        // is off, as it would be blank otherwise.
        if (item->Icon().isNull())
            style = Qt::ToolButtonTextOnly;
        else if (auto *ribbonButton = qobject_cast<RibbonButton *>(item);
                 ribbonButton && !ribbonButton->ShowCaption())
            style = Qt::ToolButtonIconOnly;
        button->setToolButtonStyle(style);
        if (large) {
            // Room for the icon and two caption lines: with a line height of 16 this is 32 + 2 *
            // 16 + 8 = 72. Buttons with short captions get the same height.
            button->setMinimumHeight(LargeIconSize + 2 * button->fontMetrics().height() + 8);
            button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
        } else {
            // Takes back the minimum height of an item that was large before.
            button->setMinimumHeight(0);
            button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        }
        if (auto *ribbonButton = qobject_cast<RibbonButton *>(item)) {
            // Checkable has to be set before the checked state, since a button that is not
            // checkable ignores setChecked.
            button->setCheckable(ribbonButton->Checkable());
            button->setChecked(ribbonButton->Down());
        }
        break;
    }
    case RibbonItem::SpinEdit: {
        auto *spinItem = static_cast<RibbonSpinEdit *>(item);
        widget->findChild<QLabel *>()->setText(item->Caption());
        auto *spin = widget->findChild<QSpinBox *>();
        // Both calls below can emit valueChanged, which would reach UserSetValue. The blocker
        // lasts to the end of this case.
        const QSignalBlocker blocker(spin);
        // The range goes first. With an old range of 0 to 10 and a new one of 0 to 100, a value of
        // 50 set too early would be cut to 10.
        spin->setRange(spinItem->Minimum(), spinItem->Maximum());
        spin->setValue(spinItem->Value());
        break;
    }
    case RibbonItem::ColorGallery: {
        auto *gallery = static_cast<RibbonColorGallery *>(item);
        auto *button = static_cast<QToolButton *>(widget);
        button->setText(item->Caption());
        button->setIcon(ColorGalleryIcon(gallery));
        break;
    }
    case RibbonItem::ComboBox: {
        auto *comboItem = static_cast<RibbonComboBox *>(item);
        auto *label = widget->findChild<QLabel *>();
        label->setText(item->Caption());
        label->setVisible(comboItem->ShowCaption());
        auto *combo = widget->findChild<QComboBox *>();
        // With its label hidden, the caption moves into the box, where it shows as long as no
        // entry is chosen.
        combo->setPlaceholderText(comboItem->ShowCaption() ? QString() : item->Caption());
        const QSignalBlocker blocker(combo);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown.append(combo->itemText(i));
        // The list is refilled only when its texts differ, so a mere change of index or state
        // leaves the entries alone.
        if (shown != comboItem->Items()) {
            combo->clear();
            combo->addItems(comboItem->Items());
        }
        // Must follow the refill: filling an empty box makes its first entry current, even when
        // ItemIndex is -1.
        combo->setCurrentIndex(comboItem->ItemIndex());
        combo->setFixedWidth(comboItem->EditWidth());
        break;
    }
    case RibbonItem::List:
    case RibbonItem::Separator:
        break;
    }
    // Only a change of what takes room in the columns rebuilds them.
    const int shape = item->Visible() ? 1 + int(item->ItemSize()) : 0;
    // The shape is 0 for a hidden item and 1 plus its size for a shown one. An item not laid out
    // yet counts as -1, which differs from both, so a new item always asks for a rebuild, while a
    // new caption or icon does not.
    if (FLaidOut.value(item, -1) != shape)
        scheduleRelayout();
}

void RibbonGroup::scheduleRelayout()
{
    // Many changes in a row (building a ribbon, a state update) rebuild the columns once.
    if (FRelayoutPending)
        return;
    // The flag stays set until relayout runs, so ten changes in one turn of the event loop queue a
    // single call.
    FRelayoutPending = true;
    QMetaObject::invokeMethod(this, &RibbonGroup::relayout, Qt::QueuedConnection);
}

void RibbonGroup::relayout()
{
    // Besides the queued call, event and layOutNow come here directly. Whichever is first does the
    // work and clears the flag; the queued call then finds nothing to do.
    if (!FRelayoutPending)
        return;
    FRelayoutPending = false;
    // Take the item widgets out of their columns, then build the columns again.
    for (QWidget *widget : std::as_const(FWidgets))
        widget->setParent(this);
    // The item widgets had to move back to the group first, because a column deletes its children
    // along with itself.
    qDeleteAll(FColumnWidgets);
    FColumnWidgets.clear();
    // Deleting a layout item does not delete a widget. This also removes the stretch that the
    // previous run put at the end.
    while (QLayoutItem *old = FColumns->takeAt(0))
        delete old;

    QVBoxLayout *smallColumn = nullptr;
    int smallCount = 0;
    const auto newColumn = [this]() {
        auto *column = new QWidget(this);
        auto *layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(1);
        FColumns->addWidget(column);
        FColumnWidgets.append(column);
        return layout;
    };
    for (RibbonItem *item : std::as_const(FItems)) {
        QWidget *widget = FWidgets.value(item);
        // Recorded here and not in refresh, so that FLaidOut tells what the columns really hold.
        // refresh compares against it to see whether a rebuild is due.
        FLaidOut.insert(item, item->Visible() ? 1 + int(item->ItemSize()) : 0);
        // A hidden item takes no place and does not end the running column. A column break tied to
        // it is passed over as well.
        if (!item->Visible()) {
            widget->hide();
            continue;
        }
        if (item->ItemSize() == RibbonItem::Large) {
            // A large item has a column to itself and ends the running one: small, large, small
            // makes three columns.
            newColumn()->addWidget(widget);
            smallColumn = nullptr;
        } else {
            // Five small items fill columns of 3 and 2. With a break on the second item they fill
            // columns of 1, 3 and 1, as the count starts again at the break.
            if (!smallColumn || smallCount == SmallItemsPerColumn || FBreaks.contains(item)) {
                if (smallColumn)
                    smallColumn->addStretch(1);
                smallColumn = newColumn();
                smallCount = 0;
            }
            smallColumn->addWidget(widget, 0, Qt::AlignLeft);
            ++smallCount;
        }
        // Moving the widget to another parent has hidden it, so it must be shown again.
        widget->show();
    }
    if (smallColumn)
        smallColumn->addStretch(1);
    // Takes the spare width, which keeps the columns together at the left.
    FColumns->addStretch(1);
    // Shown at once, so that a rebuild in a group already on screen is complete before the next
    // paint.
    for (QWidget *column : std::as_const(FColumnWidgets))
        column->show();
}

bool RibbonGroup::event(QEvent *event)
{
    // A group about to be shown or measured has its columns in place.
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show)
        relayout();
    if (event->type() == QEvent::Paint) {
        // A thin rule at the right edge separates the groups.
        QPainter painter(this);
        painter.setPen(QColor(0xd8, 0xd8, 0xd8));
        painter.drawLine(width() - 1, 4, width() - 1, height() - 4);
    }
    return QWidget::event(event);
}

bool RibbonGroup::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // The map leads from item to widget, so the widget is searched for among its values.
        // Returning true keeps Qt from showing the plain hint as well.
        for (auto it = FWidgets.cbegin(); it != FWidgets.cend(); ++it) {
            if (it.value() == watched) {
                ShowItemScreenTip(
                    it.key(), static_cast<QHelpEvent *>(event)->globalPos(), it.value());
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// RibbonTab

RibbonTab::RibbonTab(Ribbon *ribbon)
    : QWidget(nullptr)
    , FRibbon(ribbon)
{
    // The row holds the groups and is placed by placeRow, not by a layout of the tab. That lets it
    // be wider than the tab and slide below the two arrows.
    FRow = new QWidget(this);
    FRow->setObjectName(QStringLiteral("RibbonTabRow"));
    FLayout = new QHBoxLayout(FRow);
    FLayout->setContentsMargins(2, 0, 2, 0);
    FLayout->setSpacing(0);
    // This stretch must stay the last entry, as AddGroup counts on it when it inserts before the
    // end.
    FLayout->addStretch(1);
    FRow->installEventFilter(this);
    const auto arrow = [this](Qt::ArrowType type, const char *name, int step) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setArrowType(type);
        button->setAutoRaise(true);
        // Drawn over the groups it scrolls: what lies below must not show through.
        button->setAutoFillBackground(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
        // One click moves by half the visible width: 400 pixels in a tab 800 wide. The width is
        // read at the click, so it follows a resize.
        connect(button, &QToolButton::clicked, this, [this, step] { scrollBy(step * width() / 2); });
        return button;
    };
    FScrollLeft = arrow(Qt::LeftArrow, "RibbonTabScrollLeft", -1);
    FScrollRight = arrow(Qt::RightArrow, "RibbonTabScrollRight", 1);
}

QSize RibbonTab::sizeHint() const
{
    // The tab itself has no layout, so its hints come from the row's layout.
    return FLayout->sizeHint();
}

QSize RibbonTab::minimumSizeHint() const
{
    return FLayout->minimumSize();
}

bool RibbonTab::event(QEvent *event)
{
    // The row's new needs arrive here too, when a group grows or shrinks.
    if (event->type() == QEvent::LayoutRequest)
        placeRow();
    return QWidget::event(event);
}

bool RibbonTab::eventFilter(QObject *watched, QEvent *event)
{
    // The groups' needs changed (a caption, an item shown): the tab follows.
    if (watched == FRow && event->type() == QEvent::LayoutRequest) {
        // The row's layout is not the tab's own, so the tab has to pass the changed hint on to its
        // parent itself.
        updateGeometry();
        placeRow();
    }
    return QWidget::eventFilter(watched, event);
}

void RibbonTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeRow();
}

void RibbonTab::scrollBy(int delta)
{
    // The sum may go out of range here; placeRow brings it back.
    FOffset += delta;
    placeRow();
}

void RibbonTab::placeRow()
{
    const int need = FLayout->minimumSize().width();
    const int room = width();
    const int over = std::max(0, need - room);
    // A row that needs 1000 in a tab of 600 can move by 400: a second click of 300 stops at 400,
    // not at 600. After a resize that makes everything fit, the limit is 0, the row returns to the
    // left and both arrows disappear.
    FOffset = std::clamp(FOffset, 0, over);
    FRow->setGeometry(-FOffset, 0, std::max(room, need), height());
    const int arrowWidth = 14;
    FScrollLeft->setGeometry(0, 0, arrowWidth, height());
    FScrollRight->setGeometry(room - arrowWidth, 0, arrowWidth, height());
    FScrollLeft->setVisible(FOffset > 0);
    FScrollRight->setVisible(FOffset < over);
    // The arrows are siblings of the row, so they have to be on top of it to be seen and clicked.
    FScrollLeft->raise();
    FScrollRight->raise();
}

void RibbonTab::SetCaption(const QString &value)
{
    FCaption = value;
    FRibbon->syncTabBar();
}

void RibbonTab::SetTabVisible(bool value)
{
    FTabVisible = value;
    FRibbon->syncTabBar();
}

RibbonGroup *RibbonTab::AddGroup(const QString &objectName)
{
    auto *group = new RibbonGroup(this);
    group->setObjectName(objectName);
    // Inserted before the closing stretch, so groups stand from left to right in the order they
    // were added.
    FLayout->insertWidget(FLayout->count() - 1, group);
    FGroups.append(group);
    connect(group, &RibbonGroup::ItemClicked, FRibbon, &Ribbon::ItemClicked);
    return group;
}

// ---------------------------------------------------------------------------------------
// Ribbon

Ribbon::Ribbon(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FTabRow = new QHBoxLayout;
    FTabRow->setContentsMargins(2, 2, 2, 0);
    FApplicationButton = new QToolButton(this);
    FApplicationButton->setObjectName(QStringLiteral("RibbonApplicationButton"));
    FApplicationButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FApplicationButton->setStyleSheet(QStringLiteral(
        "QToolButton { background: #2b579a; color: white; padding: 3px 10px; border: none; }"
        "QToolButton:hover { background: #3d6fb0; }"));
    FApplicationButton->hide();
    FTabRow->addWidget(FApplicationButton);
    FTabBar = new QTabBar(this);
    FTabBar->setObjectName(QStringLiteral("RibbonTabBar"));
    FTabBar->setDrawBase(false);
    FTabBar->setExpanding(false);
    FTabBar->setUsesScrollButtons(false);
    FTabRow->addWidget(FTabBar);
    FTabRow->addStretch(1);
    FDocumentName = new QLabel(this);
    FDocumentName->setObjectName(QStringLiteral("RibbonDocumentName"));
    FDocumentName->setStyleSheet(QStringLiteral("color: #505050"));
    FDocumentName->hide();
    FTabRow->addWidget(FDocumentName);
    FMinimizeButton = new QToolButton(this);
    FMinimizeButton->setObjectName(QStringLiteral("RibbonMinimizeButton"));
    FMinimizeButton->setAutoRaise(true);
    FMinimizeButton->setArrowType(Qt::UpArrow);
    FTabRow->addWidget(FMinimizeButton);
    layout->addLayout(FTabRow);

    FPages = new QStackedWidget(this);
    // A blank page for the state without an active tab, since a stacked widget with pages always
    // shows one of them.
    FNoTab = new QWidget(FPages);
    FPages->addWidget(FNoTab);
    FPages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    FPages->setAutoFillBackground(true);
    QPalette palette = FPages->palette();
    palette.setColor(QPalette::Window, QColor(0xfa, 0xfa, 0xfa));
    FPages->setPalette(palette);
    layout->addWidget(FPages);

    auto *rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setStyleSheet(QStringLiteral("color: #d0d0d0"));
    layout->addWidget(rule);

    connect(FTabBar, &QTabBar::currentChanged, this, [this](int index) {
        // While syncTabBar runs, the bar's changes only mirror what the ribbon already knows and
        // must not start another tab change.
        if (FSyncing || index < 0 || index >= FTabs.size())
            return;
        tabChanged(FTabs.at(index));
    });
    // This signal comes with a click even when the current tab stays the same, which
    // currentChanged does not report.
    connect(FTabBar, &QTabBar::tabBarClicked, this, [this](int index) {
        // Picking a tab leaves the backstage view, also for the tab already active.
        if (index >= 0 && FBackstage && FBackstage->IsShowing())
            ShowBackstage(false);
        // A minimised ribbon opens again when the user picks a tab.
        if (FMinimized && index >= 0)
            SetMinimized(false);
        // The bar may still mark a tab as current while none is active.
        if (index >= 0 && index < FTabs.size() && FTabs.at(index) != ActiveTab())
            tabChanged(FTabs.at(index));
    });
    connect(FTabBar, &QTabBar::tabBarDoubleClicked, this, [this](int index) {
        if (FMinimizeAllowed && FMinimizeOnDoubleClick && index >= 0)
            SetMinimized(!FMinimized);
    });
    // Without a backstage view this asks to show one, and ShowBackstage returns without doing
    // anything.
    connect(FApplicationButton, &QToolButton::clicked, this,
        [this] { ShowBackstage(!(FBackstage && FBackstage->IsShowing())); });
    connect(FMinimizeButton, &QToolButton::clicked, this, [this] { SetMinimized(!FMinimized); });
}

Ribbon::~Ribbon() = default;

RibbonTab *Ribbon::AddTab(const QString &objectName)
{
    auto *tab = new RibbonTab(this);
    tab->setObjectName(objectName);
    FTabs.append(tab);
    // FNoTab is page 0, so a tab's page number is one higher than its index in FTabs. Pages are
    // therefore switched by widget and not by number.
    FPages->addWidget(tab);
    // The first tab is the active one, as a stacked page control makes it.
    if (FTabs.size() == 1)
        FPages->setCurrentWidget(tab);
    syncTabBar();
    return tab;
}

RibbonTab *Ribbon::ActiveTab() const
{
    // The cast fails for FNoTab, so the blank page reads as null: no active tab.
    return qobject_cast<RibbonTab *>(FPages->currentWidget());
}

void Ribbon::SetActiveTab(RibbonTab *tab)
{
    // Null is a valid argument and leaves no tab active. A tab of another ribbon and the tab
    // already active are ignored, so no signal is sent for them.
    if ((tab && !FTabs.contains(tab)) || tab == ActiveTab())
        return;
    tabChanged(tab);
}

void Ribbon::tabChanged(RibbonTab *tab)
{
    // The page changes first, because syncTabBar and refreshPages both ask ActiveTab, which reads
    // it. The signal comes last, so that listeners find the ribbon in its new state.
    FPages->setCurrentWidget(tab ? static_cast<QWidget *>(tab) : FNoTab);
    syncTabBar();
    refreshPages();
    emit ActiveTabChanged(tab);
}

void Ribbon::refreshPages()
{
    // The groups need all three: not minimised, not switched off and a tab active. Otherwise the
    // pages take no room and the tab row remains.
    FPages->setVisible(!FMinimized && FGroupsVisible && ActiveTab());
}

void Ribbon::SetGroupsVisible(bool value)
{
    FGroupsVisible = value;
    refreshPages();
}

void Ribbon::SetMinimizeAllowed(bool value)
{
    FMinimizeAllowed = value;
    // This governs the button and the double click. SetMinimized does not ask for it and still
    // works from code.
    FMinimizeButton->setVisible(value);
}

QString Ribbon::ApplicationButtonText() const
{
    return FApplicationButton->text();
}

void Ribbon::SetApplicationButtonText(const QString &text)
{
    FApplicationButton->setText(QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")));
    FApplicationButton->setVisible(!text.isEmpty());
}

void Ribbon::SetBackstageView(RibbonBackstageView *view)
{
    FBackstage = view;
}

void Ribbon::ShowBackstage(bool value)
{
    if (!FBackstage)
        return;
    if (!value) {
        FBackstage->HideView();
        return;
    }
    QWidget *owner = FBackstage->parentWidget();
    // The lower edge of the tab bar in the coordinates of the view's parent. mapTo requires that
    // parent to be an ancestor of the tab bar; a view without a parent gets 0.
    const int top = owner ? FTabBar->mapTo(owner, QPoint(0, FTabBar->height())).y() : 0;
    FBackstage->ShowView(top);
}

RibbonGroup *Ribbon::QuickAccessToolbar()
{
    // Made on the first call, so a ribbon that does not use it has no empty group before its tabs.
    if (!FQuickAccess) {
        FQuickAccess = new RibbonGroup(this);
        FQuickAccess->SetCaptionVisible(false);
        FTabRow->insertWidget(FTabRow->indexOf(FTabBar), FQuickAccess);
        FQuickAccess->show();
        // No tab owns this group, so its clicks are forwarded here and not in RibbonTab::AddGroup.
        connect(FQuickAccess, &RibbonGroup::ItemClicked, this, &Ribbon::ItemClicked);
    }
    return FQuickAccess;
}

void Ribbon::syncTabBar()
{
    // Adding tabs and setting the index make the bar emit currentChanged; the flag keeps the
    // constructor's handler from treating that as a choice by the user.
    FSyncing = true;
    // Keeps bar index and FTabs index the same, which the handlers of the bar rely on.
    while (FTabBar->count() < FTabs.size())
        FTabBar->addTab(QString());
    for (int i = 0; i < FTabs.size(); ++i) {
        // Visibility first: setting an unchanged visibility marks the tab layout as clean,
        // which would keep the sizes of the old captions.
        FTabBar->setTabVisible(i, FTabs.at(i)->TabVisible());
        FTabBar->setTabText(i, FTabs.at(i)->Caption());
    }
    // Without an active tab the index is -1, which the bar ignores: its old tab stays marked. The
    // click handler allows for that.
    FTabBar->setCurrentIndex(FTabs.indexOf(ActiveTab()));
    FSyncing = false;
}

void Ribbon::SetMinimized(bool value)
{
    // Without this test a repeated call would emit MinimizedChanged for no change.
    if (FMinimized == value)
        return;
    FMinimized = value;
    refreshPages();
    FMinimizeButton->setArrowType(value ? Qt::DownArrow : Qt::UpArrow);
    // The tool bar in the tab row stands in for the groups and shows only while they are
    // minimised.
    if (FTabAreaToolBar)
        FTabAreaToolBar->setVisible(value);
    emit MinimizedChanged(value);
}

void Ribbon::SetTabAreaToolBar(QWidget *toolBar)
{
    if (FTabAreaToolBar == toolBar)
        return;
    if (FTabAreaToolBar)
        FTabRow->removeWidget(FTabAreaToolBar);
    FTabAreaToolBar = toolBar;
    if (!toolBar)
        return;
    toolBar->setParent(this);
    FTabRow->insertWidget(FTabRow->indexOf(FMinimizeButton), toolBar);
    // Set after setParent, which hides the widget.
    toolBar->setVisible(FMinimized);
}

namespace {

void addWithSubItems(QList<RibbonItem *> &items, RibbonItem *item)
{
    // An item comes before its sub-items, so a parent is met first in any search over the list.
    items.append(item);
    for (RibbonItem *sub : item->SubItems())
        addWithSubItems(items, sub);
}

} // namespace

QList<RibbonItem *> Ribbon::AllItems() const
{
    QList<RibbonItem *> items;
    for (RibbonTab *tab : FTabs)
        for (RibbonGroup *group : tab->Groups())
            for (RibbonItem *item : group->Items())
                addWithSubItems(items, item);
    // The quick access items come last, which matters to FindItem when a name occurs twice.
    if (FQuickAccess)
        for (RibbonItem *item : FQuickAccess->Items())
            addWithSubItems(items, item);
    return items;
}

RibbonItem *Ribbon::FindItem(const QString &objectName) const
{
    // Windows look their items up by name many times after building them.
    if (FNameIndexGeneration != RibbonItem::NamesGeneration()) {
        FNameIndex.clear();
        const QList<RibbonItem *> items = AllItems();
        FNameIndex.reserve(items.size());
        for (RibbonItem *item : items) {
            // The first item with a name wins. With a tab item and a quick access item of the same
            // name, the one in the tab is found.
            if (!FNameIndex.contains(item->objectName()))
                FNameIndex.insert(item->objectName(), item);
        }
        // The index holds as long as this number stays the same; the next search after a change
        // builds it again.
        FNameIndexGeneration = RibbonItem::NamesGeneration();
    }
    return FNameIndex.value(objectName);
}

QList<RibbonItem *> Ribbon::FindItemsByTag(int tag) const
{
    // Several items may share a tag, so all of them are returned, in the order of AllItems. There
    // is no index for tags: each call walks the whole tree.
    QList<RibbonItem *> found;
    for (RibbonItem *item : AllItems()) {
        if (item->Tag() == tag)
            found.append(item);
    }
    return found;
}

RibbonGroup *Ribbon::GroupOf(const RibbonItem *item) const
{
    // Groups list their top items only, so an entry deep in a menu is traced back to the item that
    // carries it.
    while (item && item->ParentItem())
        item = item->ParentItem();
    if (!item)
        return nullptr;
    for (RibbonTab *tab : FTabs) {
        for (RibbonGroup *group : tab->Groups()) {
            if (group->Items().contains(const_cast<RibbonItem *>(item)))
                return group;
        }
    }
    if (FQuickAccess && FQuickAccess->Items().contains(const_cast<RibbonItem *>(item)))
        return FQuickAccess;
    return nullptr;
}

QWidget *Ribbon::ItemWidget(const RibbonItem *item) const
{
    RibbonGroup *group = GroupOf(item);
    return group ? group->ItemWidget(item) : nullptr;
}

bool Ribbon::IsItemVisibleForUser(const RibbonItem *item) const
{
    RibbonGroup *group = GroupOf(item);
    // isHidden looks at the group alone. A window that is not on screen yet does not make its
    // items count as hidden.
    if (!group || group->isHidden())
        return false;
    // An entry is out of reach when any item above it is hidden, so the whole chain has to be
    // visible.
    for (const RibbonItem *at = item; at; at = at->ParentItem()) {
        if (!at->Visible())
            return false;
    }
    // The quick access group sits in the tab row, so neither minimising nor SetGroupsVisible
    // affects it.
    if (group == FQuickAccess)
        return true;
    if (FMinimized || !FGroupsVisible)
        return false;
    const RibbonTab *tab = ActiveTab();
    return tab && tab->FGroups.contains(group) && tab->TabVisible();
}

QRect Ribbon::ItemBounds(const RibbonItem *item) const
{
    if (!IsItemVisibleForUser(item))
        return QRect();
    // For an entry inside a menu this is the button that opens the menu, so the rectangle returned
    // is that button's.
    QWidget *widget = ItemWidget(item);
    if (!widget)
        return QRect();
    return QRect(widget->mapTo(this, QPoint(0, 0)), widget->size());
}

QIcon ColorGalleryIcon(const RibbonColorGallery *gallery)
{
    if (gallery->Icon().isNull())
        return colorIcon(gallery->Color(), SmallIconSize);
    QPixmap pixmap(SmallIconSize, SmallIconSize);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The bar is painted before the icon, so solid parts of the icon cover it. Without a valid
    // colour the icon appears alone.
    if (gallery->Color().isValid())
        painter.fillRect(GalleryColorBar, gallery->Color());
    gallery->Icon().paint(&painter, pixmap.rect());
    painter.end();
    return QIcon(pixmap);
}

bool Ribbon::event(QEvent *event)
{
    if (event->type() == QEvent::Show) {
        // The ribbon may have moved to another window since it was last shown, and the native
        // handle may have been created only now.
        watchWindow();
        layOutNow();
    }
    return QWidget::event(event);
}

bool Ribbon::eventFilter(QObject *watched, QEvent *event)
{
    // Texts, pictures and fonts set while the window shows or switches its language rebuild
    // columns in queued calls and re-measure through posted layout requests, a level per
    // turn of the event loop: the frame about to be painted would show the old layout.
    if ((watched == FWatchedWindow && event->type() == QEvent::UpdateRequest)
        || (watched == FWatchedHandle
            && (event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest)))
        layOutNow();
    return QWidget::eventFilter(watched, event);
}

void Ribbon::watchWindow()
{
    QWidget *top = window();
    if (top != FWatchedWindow) {
        // The filter leaves the old window first, so a ribbon that changes windows does not react
        // to the paints of both.
        if (FWatchedWindow)
            FWatchedWindow->removeEventFilter(this);
        FWatchedWindow = top;
        top->installEventFilter(this);
    }
    QWindow *handle = top->windowHandle();
    // Checked apart from the window, because the handle can be null at first or be replaced while
    // the window stays the same.
    if (handle != FWatchedHandle) {
        if (FWatchedHandle)
            FWatchedHandle->removeEventFilter(this);
        FWatchedHandle = handle;
        if (handle)
            handle->installEventFilter(this);
    }
}

void Ribbon::layOutNow()
{
    // Nothing is measured while hidden; the Show event calls this again.
    if (!isVisible())
        return;
    // Pending rebuilds run first, since they delete and create column widgets and the list below
    // must hold the current ones.
    if (FQuickAccess)
        FQuickAccess->relayout();
    for (RibbonTab *tab : std::as_const(FTabs))
        for (RibbonGroup *group : std::as_const(tab->FGroups))
            group->relayout();
    // Innermost first: each layout measures the widgets below it, which are current by then.
    QList<QWidget *> widgets = findChildren<QWidget *>();
    // Counts the steps up to the ribbon: a direct child has 1, its child 2. Sorting by falling
    // depth puts children before their parents.
    const auto depth = [this](const QWidget *widget) {
        int levels = 0;
        for (; widget && widget != this; widget = widget->parentWidget())
            ++levels;
        return levels;
    };
    std::stable_sort(widgets.begin(), widgets.end(),
        [&depth](const QWidget *a, const QWidget *b) { return depth(a) > depth(b); });
    for (QWidget *widget : std::as_const(widgets)) {
        if (widget->isHidden())
            continue;
        if (QLayout *own = widget->layout())
            own->activate();
        // A tab has no layout to activate, so its hint and its row are renewed by hand. The row
        // lies deeper and was already done.
        if (auto *tab = qobject_cast<RibbonTab *>(widget)) {
            tab->updateGeometry();
            tab->placeRow();
        }
    }
    // Then the ribbon in its window, whose layout may give it another height.
    for (QWidget *at = this; at; at = at->isWindow() ? nullptr : at->parentWidget())
        if (QLayout *own = at->layout())
            own->activate();
}

QString Ribbon::DocumentName() const
{
    return FDocumentName->text();
}

void Ribbon::SetDocumentName(const QString &name)
{
    FDocumentName->setText(name);
    FDocumentName->setVisible(!name.isEmpty());
}

} // namespace platform::widgets
