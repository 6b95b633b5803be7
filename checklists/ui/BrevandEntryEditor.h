#pragma once

#include "checklists/ui/CheckListEntryCommands.h"

#include <QPointer>

#include <functional>

namespace checklists {

class TBrevand;

// The program's entry editor as the entry commands open it: prepares the dialog for the entry
// (or a new one), offers the insert positions and shows it modally. Without a dialog (it is
// gone) nothing is edited.
class TBrevandEntryEditor : public IEntryEditor
{
public:
    explicit TBrevandEntryEditor(TBrevand *Form);
    // The dialog is made by Maker when an entry is first edited.
    explicit TBrevandEntryEditor(std::function<TBrevand *()> Maker);

    bool Execute(int Kind, TCheckListBasePage &Page, TListLayout *Layout, TListColumn *Column,
        TCheckListNode *Node, const QStringList &Positions, int Preselected) override;
    QString InsertAt() const override;
    TListLayout *SelectedLayout() const override;
    bool Apply(TCheckListNode &Node) override;

private:
    QPointer<TBrevand> FForm;
    std::function<TBrevand *()> FMaker;
};

} // namespace checklists
