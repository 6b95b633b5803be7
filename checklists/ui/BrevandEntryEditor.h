#pragma once

#include "checklists/ui/CheckListEntryCommands.h"

#include <QPointer>

namespace checklists {

class TBrevand;

// The program's entry editor as the entry commands open it: prepares the dialog for the entry
// (or a new one), offers the insert positions and shows it modally. Without a dialog (it is
// gone) nothing is edited.
class TBrevandEntryEditor : public IEntryEditor
{
public:
    explicit TBrevandEntryEditor(TBrevand *Form);

    bool Execute(int Kind, TCheckListBasePage &Page, TListLayout *Layout, TListColumn *Column,
        TCheckListNode *Node, const QStringList &Positions, int Preselected) override;
    QString InsertAt() const override;
    TListLayout *SelectedLayout() const override;
    bool Apply(TCheckListNode &Node) override;

private:
    QPointer<TBrevand> FForm;
};

} // namespace checklists
