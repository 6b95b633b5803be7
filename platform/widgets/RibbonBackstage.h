#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace platform::widgets {

class RibbonButton;
class RibbonItem;

// One page of a backstage view; its "text" property is the caption of its tab.
class RibbonBackstageTab : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ Caption WRITE SetCaption)

public:
    explicit RibbonBackstageTab(QWidget *parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &value);

signals:
    void CaptionChanged();

private:
    QString FCaption;
};

// The full-window view that a ribbon's application button opens: a column of tabs (and
// command buttons after them) at the left, the active tab's page at the right. It covers
// the window below the ribbon's tab row while it shows. Owned by its parent widget; the
// tabs and buttons are its children.
class RibbonBackstageView : public QWidget
{
    Q_OBJECT

public:
    explicit RibbonBackstageView(QWidget *parent = nullptr);
    ~RibbonBackstageView() override;

    RibbonBackstageTab *AddTab(const QString &objectName);
    QList<RibbonBackstageTab *> Tabs() const { return FTabs; }
    // A command button placed after the tabs; its Click is the command.
    RibbonButton *AddButton(const QString &objectName, int tag);

    RibbonBackstageTab *ActiveTab() const;
    void SetActiveTab(RibbonBackstageTab *tab);

    bool IsShowing() const { return isVisible(); }
    // Shows the view over the window from Top (window coordinates) down; Popup comes first.
    void ShowView(int Top);
    void HideView();

signals:
    // The view is about to show.
    void Popup();
    void TabChanged(platform::widgets::RibbonBackstageTab *tab);
    // A command button was pressed.
    void ItemClicked(platform::widgets::RibbonItem *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void refreshButtons();

    QList<RibbonBackstageTab *> FTabs;
    QList<QToolButton *> FTabButtons;
    QList<RibbonButton *> FItems;
    QList<QToolButton *> FItemButtons;
    QVBoxLayout *FColumn;
    QStackedWidget *FPages;
    int FTop = 0;
};

} // namespace platform::widgets
