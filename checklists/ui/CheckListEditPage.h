#pragma once

#include "checklists/ui/CheckListBasePage.h"

namespace checklists {

// The page of a list design: loads the design's entries and writes them back with the
// design's colours and page settings.
class TCheckListEditPage : public TCheckListBasePage
{
    Q_OBJECT
public:
    // TreeNode is the design's structure node (not owned); WasCreated tells that it was made
    // just now, so the page writes its first table head with the layout ReferenceID.
    TCheckListEditPage(int DPI, QWidget *AOwner, TStruktureItemNode *TreeNode, bool WasCreated,
        int64_t ListID, int64_t ReferenceID);

    void Save() override;
};

} // namespace checklists
