#pragma once

#include <QString>

class QAbstractButton;
class QAction;
class QGroupBox;
class QLabel;
class QTabWidget;
class QTreeView;
class QWidget;

namespace platform::widgets {
class RibbonGroup;
class RibbonItem;
class RibbonTab;
} // namespace platform::widgets

namespace synchronisation {

// Setters that put one text row on one control. Every setter leaves the control as it is
// when the text is empty, so a row that holds no text never blanks a caption; a carriage
// return in a text shows as a line break. A null control is ignored.

// Labels.
void SetControlText(QLabel *label, const QString &text);
// Push buttons, check boxes and radio buttons.
void SetControlText(QAbstractButton *button, const QString &text);
// Group boxes: radio groups and captioned panels.
void SetControlText(QGroupBox *box, const QString &text);
// The tab of one page of a tab widget.
void SetControlText(QTabWidget *tabs, QWidget *page, const QString &text);
// The header caption of one column of a tree view.
void SetControlText(QTreeView *tree, int column, const QString &text);
// Menu and toolbar actions: caption and hint, both the same text.
void SetControlText(QAction *action, const QString &text);

// Ribbon tabs: the tab's caption.
void SetControlText(platform::widgets::RibbonTab *tab, const QString &text);
// Ribbon groups and toolbars: the caption under the items.
void SetControlText(platform::widgets::RibbonGroup *group, const QString &text);
// Ribbon items, static ones included: caption and hint, both the same text.
void SetControlText(platform::widgets::RibbonItem *item, const QString &text);

// Puts each non-empty text on its band of the item's screen tip, in the order description,
// header, footer; empty texts leave their bands as they are. The texts go to the item's own
// screen tip.
void SetScreenTipTexts(platform::widgets::RibbonItem *item, const QString &header,
    const QString &description, const QString &footer);

// The text as a control shows it: carriage returns become line breaks.
QString DisplayText(const QString &text);

} // namespace synchronisation
