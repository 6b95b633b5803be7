/*
 * Keeps the state of ribbon commands as plain objects, apart from the widgets that show them.
 * Setters store a value and report it through changed(), while Press and the UserSet methods stand
 * for user input and also emit Click. Sub-items are QObject children of the item that holds them
 * and pass Click and Changed up to it, so a listener on the top item hears the whole tree. A
 * counter shared by all items moves whenever names or the tree change, which lets a name index
 * notice that it is out of date.
 */
#include "platform/widgets/RibbonItem.h"

#include <QVariant>

namespace platform::widgets {

namespace {

QString screenTipBand(const QObject *tip, const char *name)
{
    // A property the object lacks reads as an invalid variant and so gives an empty band.
    return tip->property(name).toString();
}

// The topmost object above an item: the window its radio groups live in.
QObject *rootOf(QObject *object)
{
    while (object->parent())
        object = object->parent();
    return object;
}

} // namespace

namespace {

// Items live on the main thread only.
quint64 namesGeneration = 1;

} // namespace

RibbonItem::RibbonItem(Kind kind, QObject *parent)
    : QObject(parent)
    , FKind(kind)
{
    ++namesGeneration;
    // Items are created first and named afterwards, so a rename must outdate a name index just as
    // construction does.
    connect(this, &QObject::objectNameChanged, this, [] { ++namesGeneration; });
}

RibbonItem::~RibbonItem()
{
    // An index made earlier may still hold a pointer to this item; the new number makes its owner
    // rebuild it before the next use.
    ++namesGeneration;
}

// Counting starts at 1, so a holder that remembers 0 finds its index out of date on the first
// comparison.
quint64 RibbonItem::NamesGeneration()
{
    return namesGeneration;
}

void RibbonItem::SetCaption(const QString &value)
{
    if (FCaption == value)
        return;
    FCaption = value;
    changed();
}

void RibbonItem::SetHint(const QString &value)
{
    if (FHint == value)
        return;
    FHint = value;
    changed();
}

RibbonScreenTip RibbonItem::ScreenTip() const
{
    // An object set as the dynamic property "screenTip" takes precedence over the tip from
    // SetScreenTip. Its bands are read at each call, so later edits to that object show without a
    // call to the item.
    if (const QObject *tip = property("screenTip").value<QObject *>()) {
        return { screenTipBand(tip, "header"), screenTipBand(tip, "description"),
            screenTipBand(tip, "footer") };
    }
    return FScreenTip;
}

void RibbonItem::SetScreenTip(const RibbonScreenTip &value)
{
    FScreenTip = value;
    changed();
}

void RibbonItem::SetEnabled(bool value)
{
    if (FEnabled == value)
        return;
    FEnabled = value;
    changed();
}

void RibbonItem::SetVisible(bool value)
{
    if (FVisible == value)
        return;
    FVisible = value;
    changed();
}

void RibbonItem::SetIcon(const QIcon &value)
{
    // QIcon has no equality operator, so each call reports a change, even with the same icon.
    FIcon = value;
    changed();
}

void RibbonItem::SetItemSize(Size value)
{
    if (FSize == value)
        return;
    FSize = value;
    changed();
}

// Gives nullptr for a top-level item, whose QObject parent is not an item.
RibbonItem *RibbonItem::ParentItem() const
{
    return qobject_cast<RibbonItem *>(parent());
}

// The callers set name and tag first, so that whoever reacts to the changed() at the end finds the
// sub-item complete.
RibbonItem *RibbonItem::addSubItem(RibbonItem *item)
{
    FSubItems.append(item);
    ++namesGeneration;
    // A sub-item's choice is reported by the item that shows the menu as well.
    connect(item, &RibbonItem::Click, this, &RibbonItem::Click);
    // A widget that watches only the top item is thereby told of changes at any depth below it.
    connect(item, &RibbonItem::Changed, this, &RibbonItem::Changed);
    changed();
    return item;
}

RibbonButton *RibbonItem::addSubButton(const QString &objectName, int tag)
{
    auto *button = new RibbonButton(this);
    button->setObjectName(objectName);
    button->SetTag(tag);
    addSubItem(button);
    return button;
}

RibbonSubMenu *RibbonItem::addSubMenu(const QString &objectName)
{
    auto *menu = new RibbonSubMenu(this);
    menu->setObjectName(objectName);
    addSubItem(menu);
    return menu;
}

RibbonListItem *RibbonItem::addSubList(const QString &objectName, int tag)
{
    auto *list = new RibbonListItem(this);
    list->setObjectName(objectName);
    list->SetTag(tag);
    addSubItem(list);
    return list;
}

RibbonSeparator *RibbonItem::addSubSeparator(const QString &objectName)
{
    auto *separator = new RibbonSeparator(this);
    separator->setObjectName(objectName);
    addSubItem(separator);
    return separator;
}

RibbonStatic *RibbonItem::addSubStatic(const QString &objectName)
{
    auto *item = new RibbonStatic(this);
    item->setObjectName(objectName);
    addSubItem(item);
    return item;
}

RibbonButton::RibbonButton(QObject *parent)
    : RibbonItem(Button, parent)
{
}

RibbonButton::RibbonButton(Kind kind, QObject *parent)
    : RibbonItem(kind, parent)
{
}

void RibbonButton::SetCheckable(bool value)
{
    if (FCheckable == value)
        return;
    FCheckable = value;
    // Keeps the rule that a button that is not checkable is never down; SetDown could not release
    // it afterwards.
    if (!value)
        FDown = false;
    changed();
}

// Pressing a button with a non-zero group index releases the others of that index under the same
// root, in whatever ribbon group they sit. Releasing a button leaves the others alone, so code can
// leave a radio group with none down.
void RibbonButton::SetDown(bool value)
{
    if (!FCheckable || FDown == value)
        return;
    // Set before the others are released, so a listener told of their change already sees the new
    // button down.
    FDown = value;
    if (value && FGroupIndex != 0) {
        const auto buttons = rootOf(this)->findChildren<RibbonButton *>();
        for (RibbonButton *other : buttons) {
            if (other != this && other->FGroupIndex == FGroupIndex && other->FDown) {
                // Written directly instead of through SetDown; the one notification per released
                // button is sent here.
                other->FDown = false;
                other->changed();
            }
        }
    }
    changed();
}

void RibbonButton::SetShowCaption(bool value)
{
    if (FShowCaption == value)
        return;
    FShowCaption = value;
    changed();
}

// The state changes before Click, so a handler reads the new one. A plain checkable button
// toggles, down to up and back; a radio button that is already down keeps its state but still
// emits Click.
void RibbonButton::Press()
{
    if (!Enabled() || !Visible())
        return;
    // A pressed button of a radio group stays pressed.
    if (FCheckable && !(FDown && FGroupIndex != 0))
        SetDown(!FDown);
    emit Click(this);
}

RibbonSubMenu::RibbonSubMenu(QObject *parent)
    : RibbonItem(SubMenu, parent)
{
}

RibbonButton *RibbonSubMenu::AddButton(const QString &objectName, int tag)
{
    return addSubButton(objectName, tag);
}

RibbonSubMenu *RibbonSubMenu::AddSubMenu(const QString &objectName)
{
    RibbonSubMenu *menu = addSubMenu(objectName);
    // Popup of a nested menu is passed outwards level by level, so one handler on the outer menu
    // can fill the inner ones too.
    connect(menu, &RibbonSubMenu::Popup, this, &RibbonSubMenu::Popup);
    return menu;
}

RibbonListItem *RibbonSubMenu::AddListItem(const QString &objectName, int tag)
{
    return addSubList(objectName, tag);
}

RibbonSeparator *RibbonSubMenu::AddSeparator(const QString &objectName)
{
    return addSubSeparator(objectName);
}

RibbonStatic *RibbonSubMenu::AddStatic(const QString &objectName)
{
    return addSubStatic(objectName);
}

void RibbonSubMenu::SetOpen(bool value)
{
    // Only records the state: neither changed() nor Popup follows.
    FOpen = value;
}

RibbonSplitButton::RibbonSplitButton(QObject *parent)
    : RibbonButton(SplitButton, parent)
{
}

RibbonButton *RibbonSplitButton::AddButton(const QString &objectName, int tag)
{
    return addSubButton(objectName, tag);
}

RibbonSubMenu *RibbonSplitButton::AddSubMenu(const QString &objectName)
{
    RibbonSubMenu *menu = addSubMenu(objectName);
    connect(menu, &RibbonSubMenu::Popup, this, &RibbonSplitButton::Popup);
    return menu;
}

RibbonSpinEdit::RibbonSpinEdit(QObject *parent)
    : RibbonItem(SpinEdit, parent)
{
}

void RibbonSpinEdit::SetValue(int value)
{
    // Clamped before the comparison: in a range of 0 to 100, setting 150 while the value is 100
    // changes nothing and reports nothing.
    value = qBound(FMinimum, value, FMaximum);
    if (FValue == value)
        return;
    FValue = value;
    changed();
}

void RibbonSpinEdit::SetRange(int minimum, int maximum)
{
    FMinimum = minimum;
    // A maximum below the minimum is raised to it, so SetRange(5, 3) gives 5 to 5 and qBound
    // always gets ordered limits.
    FMaximum = qMax(minimum, maximum);
    FValue = qBound(FMinimum, FValue, FMaximum);
    changed();
}

void RibbonSpinEdit::UserSetValue(int value)
{
    const int old = FValue;
    SetValue(value);
    // Compares the stored value, not the argument, so input that is clamped back to the old value
    // emits no Click.
    if (FValue != old && Enabled())
        emit Click(this);
}

RibbonColorGallery::RibbonColorGallery(QObject *parent)
    : RibbonItem(ColorGallery, parent)
    , FNoneCaption(QStringLiteral("None"))
{
    // A light palette that keeps dark text readable, plus the strong base colours.
    for (const char *name : { "#ffffff", "#ffff99", "#ffcc99", "#ff9999", "#ccffcc", "#99ccff",
             "#cc99ff", "#c0c0c0", "#ffff00", "#ff9900", "#ff0000", "#00ff00", "#00ccff", "#9966ff",
             "#808080", "#000000" })
        FColors.append(QColor(QLatin1String(name)));
}

void RibbonColorGallery::SetColor(const QColor &value)
{
    if (FColor == value)
        return;
    FColor = value;
    changed();
}

void RibbonColorGallery::SetColors(const QList<QColor> &value)
{
    // The chosen colour is left as it is, even when the new palette lacks it.
    FColors = value;
    changed();
}

void RibbonColorGallery::SetNoneCaption(const QString &value)
{
    if (FNoneCaption == value)
        return;
    FNoneCaption = value;
    changed();
}

void RibbonColorGallery::UserSetColor(const QColor &value)
{
    if (!Enabled())
        return;
    SetColor(value);
    // Click follows even when the colour is the same, so the user can apply the current colour
    // again.
    emit Click(this);
}

RibbonComboBox::RibbonComboBox(QObject *parent)
    : RibbonItem(ComboBox, parent)
{
}

void RibbonComboBox::SetItems(const QStringList &value)
{
    FItems = value;
    // The index is kept by position, not by text: index 2 survives a new list of three entries,
    // whatever they say, and becomes -1 with a list of two.
    if (FItemIndex >= FItems.size())
        FItemIndex = -1;
    changed();
}

void RibbonComboBox::SetItemIndex(int value)
{
    // Anything out of range means no choice and is stored as -1.
    if (value < 0 || value >= FItems.size())
        value = -1;
    if (FItemIndex == value)
        return;
    FItemIndex = value;
    changed();
}

void RibbonComboBox::UserSetItemIndex(int value)
{
    const int old = FItemIndex;
    SetItemIndex(value);
    // Choosing the current entry again emits no Click, unlike in RibbonListItem.
    if (FItemIndex != old && Enabled())
        emit Click(this);
}

void RibbonComboBox::SetShowCaption(bool value)
{
    FShowCaption = value;
    changed();
}

void RibbonComboBox::SetEditWidth(int value)
{
    FEditWidth = value;
    changed();
}

RibbonStatic::RibbonStatic(QObject *parent)
    : RibbonItem(Static, parent)
{
}

RibbonSeparator::RibbonSeparator(QObject *parent)
    : RibbonItem(Separator, parent)
{
}

RibbonListItem::RibbonListItem(QObject *parent)
    : RibbonItem(List, parent)
{
}

// Inside BeginUpdate and EndUpdate a change is only noted, so Clear followed by fifty AddEntry
// calls ends in a single changed().
void RibbonListItem::listChanged()
{
    if (FUpdating > 0) {
        FPending = true;
        return;
    }
    changed();
}

void RibbonListItem::BeginUpdate()
{
    ++FUpdating;
}

void RibbonListItem::EndUpdate()
{
    // Calls nest and only the outermost one reports, if anything changed; a call without its
    // BeginUpdate does nothing. The pending mark is cleared before changed(), so a handler may
    // start an update of its own.
    if (FUpdating > 0 && --FUpdating == 0 && FPending) {
        FPending = false;
        changed();
    }
}

void RibbonListItem::Clear()
{
    FEntries.clear();
    FItemIndex = -1;
    listChanged();
}

void RibbonListItem::AddEntry(const QString &text, void *data)
{
    // Only the pointer is stored; Clear drops it without freeing what it points to.
    FEntries.append(Entry { text, data });
    listChanged();
}

QString RibbonListItem::Text(int index) const
{
    // An index of -1 is allowed, so the text of the current entry can be asked for when none is
    // chosen.
    return index >= 0 && index < FEntries.size() ? FEntries.at(index).text : QString();
}

void *RibbonListItem::Data(int index) const
{
    return index >= 0 && index < FEntries.size() ? FEntries.at(index).data : nullptr;
}

void RibbonListItem::SetItemIndex(int value)
{
    // Checked against the entries present now, so a list must be filled before its index is set;
    // right after Clear, index 0 becomes -1.
    if (value < 0 || value >= FEntries.size())
        value = -1;
    if (FItemIndex == value)
        return;
    FItemIndex = value;
    listChanged();
}

void RibbonListItem::UserSetItemIndex(int value)
{
    SetItemIndex(value);
    // Emitted for a repeated choice too, since an entry can act as a command that is run again.
    emit Click(this);
}

void RibbonListItem::SetShowCheck(bool value)
{
    if (FShowCheck == value)
        return;
    FShowCheck = value;
    listChanged();
}

} // namespace platform::widgets
