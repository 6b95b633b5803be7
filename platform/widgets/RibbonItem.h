#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace platform::widgets {

class RibbonButton;
class RibbonListItem;
class RibbonSeparator;
class RibbonStatic;
class RibbonSubMenu;

// The three bands of an item's large tooltip.
struct RibbonScreenTip
{
    QString header;
    QString description;
    QString footer;

    bool isEmpty() const { return header.isEmpty() && description.isEmpty() && footer.isEmpty(); }
};

// One command of a ribbon: a button, a split button, a sub-menu, a spin edit, a colour
// gallery or a drop-down list. An item is a plain object holding the command's state
// (object name, tag, caption, hint, screen tip, enabled, visible, ...); the group that shows
// it (RibbonGroup) or the menu of its parent item builds the widget and follows every change.
// Items are owned by their group or their parent item, so QObject::findChild finds them
// below the window by their object name.
//
// The Qt properties "text" (caption) and "toolTip" (hint) let generic text setters work on
// any item. "&&" in a caption shows as "&". A QObject in the dynamic property "screenTip"
// with the properties "header", "description" and "footer" takes precedence over the item's
// own screen tip (SetScreenTip), so a window may keep its screen tips in one repository.
class RibbonItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ Caption WRITE SetCaption)
    Q_PROPERTY(QString toolTip READ Hint WRITE SetHint)
    Q_PROPERTY(bool enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(bool visible READ Visible WRITE SetVisible)
    Q_PROPERTY(int tag READ Tag WRITE SetTag)

public:
    enum Kind {
        Button,
        SplitButton,
        SubMenu,
        SpinEdit,
        ColorGallery,
        ComboBox,
        Static,
        List,
        Separator
    };
    // Large items take the group's full height; small ones stack three to a column.
    enum Size { Small, Large };

    Kind ItemKind() const { return FKind; }

    int Tag() const { return FTag; }
    void SetTag(int value) { FTag = value; }

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &value);
    QString Hint() const { return FHint; }
    void SetHint(const QString &value);
    // The attached screen tip (see above), else the item's own one.
    RibbonScreenTip ScreenTip() const;
    void SetScreenTip(const RibbonScreenTip &value);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);

    QIcon Icon() const { return FIcon; }
    void SetIcon(const QIcon &value);
    Size ItemSize() const { return FSize; }
    void SetItemSize(Size value);

    // Sub-items of a split button or a sub-menu, in menu order (empty for other kinds).
    QList<RibbonItem *> SubItems() const { return FSubItems; }
    // The item whose menu holds this one; none for an item of a group.
    RibbonItem *ParentItem() const;

    // Changes whenever an item is made, freed, renamed or given a sub-item: a ribbon's index
    // of its items by object name is current while this number stays the same.
    static quint64 NamesGeneration();

signals:
    // The user chose the command (a click, a menu choice, a new value or colour).
    void Click(platform::widgets::RibbonItem *item);
    // Some state changed; views refresh themselves.
    void Changed();

protected:
    RibbonItem(Kind kind, QObject *parent);
    ~RibbonItem() override;
    void changed() { emit Changed(); }
    // Takes a new sub-item of this item (split buttons and sub-menus).
    RibbonItem *addSubItem(RibbonItem *item);
    RibbonButton *addSubButton(const QString &objectName, int tag);
    RibbonSubMenu *addSubMenu(const QString &objectName);
    RibbonListItem *addSubList(const QString &objectName, int tag);
    RibbonSeparator *addSubSeparator(const QString &objectName);
    RibbonStatic *addSubStatic(const QString &objectName);

private:
    friend class RibbonGroup;
    Kind FKind;
    int FTag = 0;
    QString FCaption;
    QString FHint;
    RibbonScreenTip FScreenTip;
    bool FEnabled = true;
    bool FVisible = true;
    QIcon FIcon;
    Size FSize = Small;
    QList<RibbonItem *> FSubItems;
};

// A push button; checkable buttons stay down until clicked again. Buttons with the same
// non-zero group index in one window act like radio buttons: pressing one raises the others.
class RibbonButton : public RibbonItem
{
    Q_OBJECT
    Q_PROPERTY(bool checked READ Down WRITE SetDown)

public:
    explicit RibbonButton(QObject *parent = nullptr);

    bool Checkable() const { return FCheckable; }
    void SetCheckable(bool value);
    bool Down() const { return FDown; }
    // Sets the pressed state without a Click.
    void SetDown(bool value);
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value) { FGroupIndex = value; }
    // A button of a group without its caption shows only its picture (the caption still
    // names it to generic setters, and its screen tip says what it does); one without a
    // picture shows the caption all the same.
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool value);

    // What a user's click does: toggles a checkable button, then emits Click.
    void Press();

protected:
    RibbonButton(Kind kind, QObject *parent);

private:
    bool FCheckable = false;
    bool FDown = false;
    int FGroupIndex = 0;
    bool FShowCaption = true;
};

// A sub-menu: a button that only opens a menu of sub-items.
class RibbonSubMenu : public RibbonItem
{
    Q_OBJECT
public:
    explicit RibbonSubMenu(QObject *parent = nullptr);

    // A new button in the menu; its Click is the command.
    RibbonButton *AddButton(const QString &objectName, int tag);
    // A nested sub-menu.
    RibbonSubMenu *AddSubMenu(const QString &objectName);
    // A list of entries shown in the menu; choosing one is the list's Click.
    RibbonListItem *AddListItem(const QString &objectName, int tag);
    // A captioned separator (a header line) in the menu.
    RibbonSeparator *AddSeparator(const QString &objectName);
    // A line of text in the menu that does nothing when clicked.
    RibbonStatic *AddStatic(const QString &objectName);

    // Whether the menu is on screen just now.
    bool IsOpen() const { return FOpen; }
    // Only the widget that shows the menu sets it.
    void SetOpen(bool value);

signals:
    // The menu is about to open (callers refresh the sub-items' states here).
    void Popup();

private:
    bool FOpen = false;
};

// A split button: a button with a command of its own and an arrow that opens a menu of
// sub-items.
class RibbonSplitButton : public RibbonButton
{
    Q_OBJECT
public:
    explicit RibbonSplitButton(QObject *parent = nullptr);

    RibbonButton *AddButton(const QString &objectName, int tag);
    RibbonSubMenu *AddSubMenu(const QString &objectName);

signals:
    void Popup();
};

// A caption with a spin box of whole numbers; Click follows each change of the value by
// the user.
class RibbonSpinEdit : public RibbonItem
{
    Q_OBJECT
    Q_PROPERTY(int value READ Value WRITE SetValue)

public:
    explicit RibbonSpinEdit(QObject *parent = nullptr);

    int Value() const { return FValue; }
    // Sets the value (bounded by the range) without a Click.
    void SetValue(int value);
    int Minimum() const { return FMinimum; }
    int Maximum() const { return FMaximum; }
    void SetRange(int minimum, int maximum);
    // What the user's edit does: sets the value and emits Click when it changed.
    void UserSetValue(int value);

private:
    int FValue = 0;
    int FMinimum = 0;
    int FMaximum = 99;
};

// A colour gallery: a button showing the chosen colour whose menu offers a fixed set of
// colours and a "no colour" entry. Click follows each choice of the user.
class RibbonColorGallery : public RibbonItem
{
    Q_OBJECT
public:
    explicit RibbonColorGallery(QObject *parent = nullptr);

    // The chosen colour; invalid for "no colour".
    QColor Color() const { return FColor; }
    // Sets the colour without a Click.
    void SetColor(const QColor &value);
    QList<QColor> Colors() const { return FColors; }
    void SetColors(const QList<QColor> &value);
    // Caption of the "no colour" entry.
    QString NoneCaption() const { return FNoneCaption; }
    void SetNoneCaption(const QString &value);
    // What the user's choice does: sets the colour and emits Click.
    void UserSetColor(const QColor &value);

private:
    QColor FColor;
    QList<QColor> FColors;
    QString FNoneCaption;
};

// A caption with a drop-down list of texts; Click follows each choice of the user.
class RibbonComboBox : public RibbonItem
{
    Q_OBJECT
public:
    explicit RibbonComboBox(QObject *parent = nullptr);

    QStringList Items() const { return FItems; }
    // Replaces the texts; the index stays when it is still in range, else it becomes -1.
    void SetItems(const QStringList &value);
    // The chosen index, -1 for none.
    int ItemIndex() const { return FItemIndex; }
    // Sets the index without a Click (out of range gives -1).
    void SetItemIndex(int value);
    // What the user's choice does: sets the index and emits Click when it changed.
    void UserSetItemIndex(int value);
    // Width of the list box in pixels at 96 dpi.
    int EditWidth() const { return FEditWidth; }
    void SetEditWidth(int value);
    // Without the caption beside the box, the empty box shows it as its prompt.
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool value);

private:
    QStringList FItems;
    int FItemIndex = -1;
    int FEditWidth = 120;
    bool FShowCaption = true;
};

// A caption with an image that the user cannot click (a status display). In a group it
// shows as a label; in a menu as a disabled line.
class RibbonStatic : public RibbonItem
{
    Q_OBJECT
public:
    explicit RibbonStatic(QObject *parent = nullptr);
};

// A header line inside a menu; its caption is the header's text (empty: a plain line).
class RibbonSeparator : public RibbonItem
{
    Q_OBJECT
public:
    explicit RibbonSeparator(QObject *parent = nullptr);
};

// A list of entries inside a menu: each entry is a text with an object of the caller's. The
// chosen entry carries a check mark when ShowCheck is on; choosing an entry sets the index
// and emits Click.
class RibbonListItem : public RibbonItem
{
    Q_OBJECT
public:
    explicit RibbonListItem(QObject *parent = nullptr);

    struct Entry
    {
        QString text;
        void *data = nullptr;
    };

    // Many changes between BeginUpdate and EndUpdate tell the views once.
    void BeginUpdate();
    void EndUpdate();
    void Clear();
    void AddEntry(const QString &text, void *data);
    int Count() const { return int(FEntries.size()); }
    QString Text(int index) const;
    // The caller's data of an entry; nullptr for an index out of range.
    void *Data(int index) const;

    // The chosen entry, -1 for none.
    int ItemIndex() const { return FItemIndex; }
    // Sets the index without a Click (out of range gives -1).
    void SetItemIndex(int value);
    // What the user's choice does: sets the index and emits Click.
    void UserSetItemIndex(int value);
    bool ShowCheck() const { return FShowCheck; }
    void SetShowCheck(bool value);

private:
    void listChanged();

    QList<Entry> FEntries;
    int FItemIndex = -1;
    int FUpdating = 0;
    bool FPending = false;
    bool FShowCheck = true;
};

} // namespace platform::widgets
