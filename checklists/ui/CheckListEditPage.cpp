/*
 * Builds the page of a list design from the base page's steps, and leaves saving to the base page
 * as well.
 */
#include "checklists/ui/CheckListEditPage.h"

#include "checklists/model/StruktureNode.h"
#include "checklists/ui/CheckListItemTree.h"
#include "checklists/ui/UiTexts.h"

namespace checklists {

TCheckListEditPage::TCheckListEditPage(int DPI, QWidget *AOwner, TStruktureItemNode *TreeNode,
    bool WasCreated, int64_t ListID, int64_t ReferenceID)
    : TCheckListBasePage(AOwner)
{
    initPage(DPI, TreeNode, 4, ListID, 0, ListID);
    setObjectName(QStringLiteral("CheckListEditPage"));
    FNumStrategie = numsStatic;
    FCaption = UiText(UiTextId::UnknownChecklist);
    loadPage(0, WasCreated, ReferenceID);
    Rename(QString(), 99);
    applyTreeColor(DesignTreeColor);
    // loadPage ends with no changes noted, so a list just made asks its entries again and its
    // first table head counts as unsaved.
    if (WasCreated)
        FHasItemChanges = HasEntryChanges(nullptr);
    TreeResize();
}

void TCheckListEditPage::Save()
{
    savePage(ListID(), false);
}

} // namespace checklists
