/*
 * Carries one edit through the dialog: Execute fills it, offers the positions and blocks until it
 * closes, after which InsertAt, SelectedLayout and Apply read what the user left in it. They share
 * the guarded dialog pointer, which turns null once the dialog is destroyed; from then on each
 * call returns false, an empty string or nullptr.
 */
#include "checklists/ui/BrevandEntryEditor.h"

#include "checklists/ui/Brevand.h"
#include "checklists/ui/CheckListBasePage.h"

#include <QComboBox>

namespace checklists {

TBrevandEntryEditor::TBrevandEntryEditor(TBrevand *Form)
    : FForm(Form)
{
}

TBrevandEntryEditor::TBrevandEntryEditor(std::function<TBrevand *()> Maker)
    : FMaker(std::move(Maker))
{
}

bool TBrevandEntryEditor::Execute(int Kind, TCheckListBasePage &Page, TListLayout *Layout,
    TListColumn *Column, TCheckListNode *Node, const QStringList &Positions, int Preselected)
{
    // Made once: a dialog that is gone later stays gone.
    if (!FForm && FMaker)
        FForm = std::exchange(FMaker, {})();
    if (!FForm || !Layout)
        return false;
    FForm->Init(TCheckItemType(Kind), &Page, Page.LayoutList(), Layout, Node);
    QComboBox *box = FForm->InsertAt();
    box->clear();
    box->addItems(Positions);
    // A Preselected outside the list falls back to the first position: with three positions, both
    // -1 and 3 select index 0.
    box->setCurrentIndex(Preselected >= 0 && Preselected < Positions.size() ? Preselected : 0);
    FForm->InsertPanel()->setVisible(!Positions.isEmpty());
    // The column the user clicked gets the focus.
    if (Column)
        for (const auto &group : FForm->Edits())
            if (group->Column() == Column && group->Edit) {
                group->Edit->setFocus();
                break;
            }
    return FForm->exec() == QDialog::Accepted;
}

QString TBrevandEntryEditor::InsertAt() const
{
    return FForm ? FForm->InsertAt()->currentText() : QString();
}

TListLayout *TBrevandEntryEditor::SelectedLayout() const
{
    return FForm ? FForm->SelectedLayout() : nullptr;
}

bool TBrevandEntryEditor::Apply(TCheckListNode &Node)
{
    return FForm && FForm->Apply(&Node);
}

} // namespace checklists
