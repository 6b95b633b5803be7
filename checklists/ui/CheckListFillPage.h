#pragma once

#include "checklists/ui/CheckListBasePage.h"

namespace checklists {

// The page of a filled list of a project: loads the fill (linked, copied or locked), ticks
// options and check boxes on a click, sizes picture rows by their thumbnails and writes the
// fill back with its date, colours and page settings, renaming it when its name holds the
// old date.
class TCheckListFillPage : public TCheckListBasePage
{
    Q_OBJECT
public:
    TCheckListFillPage(int DPI, QWidget *AOwner, TStruktureItemNode *TreeNode, bool WasCreated,
        int64_t ListID, int64_t ProjID, int64_t FillID, int64_t ReferenceID);

    void Save() override;
    int NodeHeight(TCheckListNode *Node, int ControlHeight) override;
    // Ticks options and check boxes (not in designs and locked fills).
    void TreeClick(TCheckListNode *Node, int X, int Y) override;

    // The fill date (local time) as the list-properties dialog sets it.
    void SetFillDate(platform::rtl::TDateTime Value);
};

} // namespace checklists
