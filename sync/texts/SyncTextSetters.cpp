/*
 * Brings text rows onto Qt and ribbon controls. Each setter first checks its target and the text,
 * then passes the text through DisplayText, so line breaks are treated alike everywhere. Nothing
 * is remembered here, so after a language switch the setters have to be called again with the new
 * rows.
 */
#include "sync/texts/SyncTextSetters.h"

#include "platform/widgets/Ribbon.h"
#include "platform/widgets/RibbonItem.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTreeView>

namespace synchronisation {

QString DisplayText(const QString &text)
{
    if (!text.contains(u'\r'))
        return text;
    QString shown = text;
    // Pairs go first: "a\r\nb" becomes "a\nb". Replacing single carriage returns first would turn
    // it into "a\n\nb", with an empty line between.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(u'\r', u'\n');
    return shown;
}

void SetControlText(QLabel *label, const QString &text)
{
    if (label && !text.isEmpty())
        label->setText(DisplayText(text));
}

void SetControlText(QAbstractButton *button, const QString &text)
{
    if (button && !text.isEmpty())
        button->setText(DisplayText(text));
}

void SetControlText(QGroupBox *box, const QString &text)
{
    if (box && !text.isEmpty())
        box->setTitle(DisplayText(text));
}

void SetControlText(QTabWidget *tabs, QWidget *page, const QString &text)
{
    if (!tabs || text.isEmpty())
        return;
    // The index is looked up on each call because pages can move; it is -1 for a page that is not
    // in the widget, and then no tab changes.
    const int index = tabs->indexOf(page);
    if (index >= 0)
        tabs->setTabText(index, DisplayText(text));
}

void SetControlText(QTreeView *tree, int column, const QString &text)
{
    if (!tree || !tree->model() || text.isEmpty())
        return;
    // The caption is stored in the model, not in the view, so another view on the same model shows
    // it too.
    tree->model()->setHeaderData(column, Qt::Horizontal, DisplayText(text), Qt::DisplayRole);
}

void SetControlText(QAction *action, const QString &text)
{
    if (!action || text.isEmpty())
        return;
    const QString shown = DisplayText(text);
    action->setText(shown);
    // An explicit tool tip replaces the one QAction would derive from its text.
    action->setToolTip(shown);
}

void SetControlText(platform::widgets::RibbonTab *tab, const QString &text)
{
    if (tab && !text.isEmpty())
        tab->SetCaption(DisplayText(text));
}

void SetControlText(platform::widgets::RibbonGroup *group, const QString &text)
{
    if (group && !text.isEmpty())
        group->SetCaption(DisplayText(text));
}

void SetControlText(platform::widgets::RibbonItem *item, const QString &text)
{
    if (!item || text.isEmpty())
        return;
    const QString shown = DisplayText(text);
    item->SetCaption(shown);
    item->SetHint(shown);
}

void SetScreenTipTexts(platform::widgets::RibbonItem *item, const QString &header,
    const QString &description, const QString &footer)
{
    if (!item)
        return;
    // The present tip is read, changed and written back whole, so a band whose new text is empty
    // returns with the text it had.
    platform::widgets::RibbonScreenTip tip = item->ScreenTip();
    const auto put = [](QString &band, const QString &text) {
        if (!text.isEmpty())
            band = DisplayText(text);
    };
    put(tip.description, description);
    put(tip.header, header);
    put(tip.footer, footer);
    item->SetScreenTip(tip);
}

} // namespace synchronisation
