/*
 * Runs the page of one filled list: it loads the fill, turns clicks into ticks and sizes picture
 * rows. The constructor puts default colours and the current time into the shared list info, then
 * loads the page. A click ends in the node's Bools, keyed by option GUID or column value ID, and
 * refreshes the change flag. Nothing is written to storage by the click itself; Save passes the
 * fill ID to the base page.
 */
#include "checklists/ui/CheckListFillPage.h"

#include "checklists/model/BoolsHash.h"
#include "checklists/model/CheckListBildNode.h"
#include "checklists/model/ListColumn.h"
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/OptionHash.h"
#include "checklists/model/StruktureNode.h"
#include "checklists/ui/CheckListItemDelegate.h"
#include "checklists/ui/CheckListItemTree.h"

#include <QApplication>
#include <QPalette>

#include <cmath>

namespace checklists {

TCheckListFillPage::TCheckListFillPage(int DPI, QWidget *AOwner, TStruktureItemNode *TreeNode,
    bool WasCreated, int64_t ListID, int64_t ProjID, int64_t FillID, int64_t ReferenceID)
    : TCheckListBasePage(AOwner)
{
    initPage(DPI, TreeNode, 5, ListID, FillID, FillID);
    setObjectName(QStringLiteral("CheckListFillPage"));
    // These defaults are set before loadPage, so they are already in place while the fill loads.
    FListInfo->Header0BackColor = DefaultHeader0Color;
    FListInfo->Header1BackColor = DefaultHeader1Color;
    FListInfo->Header2BackColor = DefaultHeader2Color;
    FListInfo->FillDate = platform::rtl::Now();
    loadPage(ProjID, WasCreated, ReferenceID);
    Rename(QString(), 99);
    applyTreeColor(ToStoredColor(QApplication::palette().color(QPalette::Window)));
    TreeResize();
}

void TCheckListFillPage::Save()
{
    savePage(FillID(), true);
}

void TCheckListFillPage::SetFillDate(platform::rtl::TDateTime Value)
{
    FListInfo->FillDate = Value;
}

// Picture rows get the scaled thumbnail height, reduced in proportion when the thumbnail is wider
// than column 1 of the images layout. A 400 by 300 thumbnail in a 200 pixel column gives 300 * 200
// / 400 = 150. Narrower thumbnails are not enlarged, and the result never falls below
// ControlHeight.
int TCheckListFillPage::NodeHeight(TCheckListNode *Node, int ControlHeight)
{
    const auto *picture = dynamic_cast<const TCheckListBildNode *>(Node);
    if (!picture)
        return TCheckListBasePage::NodeHeight(Node, ControlHeight);
    const QImage &icon = picture->Icon();
    // A thumbnail without width or height counts as none.
    if (icon.isNull() || icon.width() <= 0 || icon.height() <= 0)
        return ControlHeight;
    int height = FTree->Scale(icon.height());
    const int width = FTree->Scale(icon.width());
    const TListLayout *images = FLayoutList->ImagesLayout();
    if (images && images->ColumnCount() > 1) {
        const int columnWidth = images->GetColumn(1)->SizeForPixel();
        if (columnWidth > 0 && width > columnWidth)
            height = int(std::ceil(double(height) * columnWidth / width));
    }
    return std::max(height, ControlHeight);
}

// X selects the column and Y the option within a list column. A click that hits no live option, or
// a column of another type, changes nothing and skips the refresh.
void TCheckListFillPage::TreeClick(TCheckListNode *Node, int X, int Y)
{
    if (!Node || CopyState() == csItem || CopyState() == csLock || !Node->Layout())
        return;
    TListColumn *column = Node->Layout()->GetColumnByX(X);
    if (!column || !CanEditNode(Node, cleValue))
        return;
    bool changed = false;
    if (column->IsListColumn()) {
        TOptionList *list = Node->GetList(column->ValueID(), column->ColumnType());
        // The list's own type wins; only btNone falls back to the column type.
        const TListBoolType kind = list->ListType() != btNone
            ? list->ListType()
            : (column->ColumnType() == lctRadioList ? btRadio : btCheck);
        TOptionItem *option = list->GetOptionByY(Y);
        if (option && option->EditState() != eaRemove) {
            const bool ticked = Node->Bools().GetValue(option->GuID());
            if (kind == btRadio) {
                // The loop also clears ticks left on removed options, since it does not check
                // their edit state.
                for (const auto &other : *list) {
                    if (other.get() != option && Node->Bools().GetValue(other->GuID()))
                        Node->Bools().SetValue(other->GuID(), false);
                }
                // Clicking the ticked radio option clears it, so a radio list can end with no
                // choice.
                Node->Bools().SetValue(option->GuID(), !ticked);
            } else {
                Node->Bools().SetValue(option->GuID(), !ticked);
            }
            changed = true;
        }
    } else if (column->ColumnType() == lctBool) {
        const bool ticked = Node->Bools().GetValue(column->ValueID());
        // Check-box columns of the same group exclude each other within the row: with A ticked,
        // clicking B clears A and ticks B.
        for (const auto &other : *Node->Layout()) {
            if (other.get() != column && other->ColumnType() == lctBool
                && other->Group() == column->Group() && Node->Bools().GetValue(other->ValueID()))
                Node->Bools().SetValue(other->ValueID(), false);
        }
        Node->Bools().SetValue(column->ValueID(), !ticked);
        changed = true;
    }
    if (!changed)
        return;
    Node->CheckDataChanged();
    // Evaluated after the ticks are stored, so the flag reflects the node's new state.
    FHasItemChanges = HasEntryChanges(Node);
    DoSelectionChanged();
    TreeRepaint();
}

} // namespace checklists
