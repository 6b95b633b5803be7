#include "checklists/ui/StruktureFindPanel.h"

#include "checklists/ui/CheckListItemTree.h"

#include <QEvent>
#include <QLayout>
#include <QSignalBlocker>

namespace checklists {

StruktureFindPanel::StruktureFindPanel(TCheckListItemTree *Tree)
    : QLineEdit(Tree->parentWidget())
    , FTree(Tree)
{
    setObjectName(QStringLiteral("FindPanel"));
    // The clear button shows only while the panel holds a text, and its picture is read
    // through the image readers, whose plugins load on their first use: a cost the start
    // would pay before the main window appears. The button is made when the panel first
    // takes the focus (before anything is typed) or gets a text from elsewhere; either way
    // it is there before a text could show it.
    if (QWidget *parent = parentWidget(); parent && parent->layout())
        parent->layout()->addWidget(this);
    setVisible(!Tree->isHidden());
    Tree->installEventFilter(this);
    connect(this, &QLineEdit::textChanged, this, [this] {
        ensureClearButton();
        ApplyFilter();
    });
    // A reload builds the rows anew: filter them again.
    TTreeListModel *model = Tree->ListModel();
    connect(model, &QAbstractItemModel::modelReset, this, [this] { ApplyFilter(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!text().trimmed().isEmpty())
            ApplyFilter();
    });
}

StruktureFindPanel *StruktureFindPanel::Of(const TCheckListItemTree *Tree)
{
    if (!Tree || !Tree->parentWidget())
        return nullptr;
    const auto panels = Tree->parentWidget()->findChildren<StruktureFindPanel *>(
        QString(), Qt::FindDirectChildrenOnly);
    for (StruktureFindPanel *panel : panels)
        if (panel->Tree() == Tree)
            return panel;
    return nullptr;
}

void StruktureFindPanel::ensureClearButton()
{
    // Made with a text already there, the button shows at once.
    if (!isClearButtonEnabled())
        setClearButtonEnabled(true);
}

bool StruktureFindPanel::event(QEvent *Event)
{
    if (Event->type() == QEvent::FocusIn)
        ensureClearButton();
    return QLineEdit::event(Event);
}

bool StruktureFindPanel::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == FTree
        && (Event->type() == QEvent::ShowToParent || Event->type() == QEvent::HideToParent))
        setVisible(Event->type() == QEvent::ShowToParent);
    return QLineEdit::eventFilter(Watched, Event);
}

void StruktureFindPanel::ApplyFilter()
{
    // Opening folders to show a match is the filter's doing, not the user's: the view's
    // expand signals stay quiet so that no node stores it as its own state.
    const QSignalBlocker blocker(FTree);
    const QString filter = text().trimmed();
    if (filter.isEmpty()) {
        restoreRows({});
        return;
    }
    // The roots stay; below them only the matches and what leads to them.
    TTreeListModel *model = FTree->ListModel();
    for (int row = 0; row < model->rowCount({}); ++row) {
        const QModelIndex root = model->index(row, 0, {});
        filterRows(root, filter);
        FTree->setExpanded(root, true);
    }
}

bool StruktureFindPanel::filterRows(const QModelIndex &Parent, const QString &Text)
{
    TTreeListModel *model = FTree->ListModel();
    bool anyShown = false;
    for (int row = 0; row < model->rowCount(Parent); ++row) {
        const QModelIndex index = model->index(row, 0, Parent);
        const TTreeListNode *node = model->NodeAt(index);
        bool shown = false;
        if (node && node->Visible()) {
            const bool below = filterRows(index, Text);
            shown = below || index.data().toString().contains(Text, Qt::CaseInsensitive);
            if (below)
                FTree->setExpanded(index, true);
        }
        FTree->setRowHidden(row, Parent, !shown);
        anyShown = anyShown || shown;
    }
    return anyShown;
}

void StruktureFindPanel::restoreRows(const QModelIndex &Parent)
{
    TTreeListModel *model = FTree->ListModel();
    for (int row = 0; row < model->rowCount(Parent); ++row) {
        const QModelIndex index = model->index(row, 0, Parent);
        const TTreeListNode *node = model->NodeAt(index);
        FTree->setRowHidden(row, Parent, node && !node->Visible());
        if (node && node->HasChildren()) {
            FTree->setExpanded(index, node->Expanded());
            restoreRows(index);
        }
    }
}

} // namespace checklists
