#pragma once

#include <QLineEdit>

class QModelIndex;

namespace checklists {

class TCheckListItemTree;

// The find panel below a structure tree, always shown, in filter mode: while it holds text,
// the tree shows only the nodes whose caption contains it (any case) together with the
// folders and projects above them, opened so that they can be seen. The nodes' own expanded
// state is left alone and comes back when the text is cleared. The panel follows its tree
// when the tree is shown or hidden, and filters again after the tree is reloaded.
class StruktureFindPanel : public QLineEdit
{
    Q_OBJECT
public:
    // Places the panel below Tree in the tree's parent layout (when it has one).
    explicit StruktureFindPanel(TCheckListItemTree *Tree);

    TCheckListItemTree *Tree() const { return FTree; }
    // Filters the tree by the panel's text again.
    void ApplyFilter();

    // The panel of a tree, or none.
    static StruktureFindPanel *Of(const TCheckListItemTree *Tree);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    bool event(QEvent *Event) override;

private:
    // The clear button, made when the panel is first used (see the constructor).
    void ensureClearButton();
    // Shows or hides the rows below Parent; answers whether any of them is shown.
    bool filterRows(const QModelIndex &Parent, const QString &Text);
    void restoreRows(const QModelIndex &Parent);

    TCheckListItemTree *FTree;
};

} // namespace checklists
