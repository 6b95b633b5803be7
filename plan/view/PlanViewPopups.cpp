/*
 * Holds the host's menus in guarded pointers, one slot per kind, so a menu the host deletes reads
 * as null and is not shown. A kind beyond the four slots makes at() throw.
 */
#include "plan/view/PlanViewPopups.h"

#include <QMenu>
#include <QWidget>

namespace plan {

void PlanViewPopups::SetPopUpMenu(TZokCad::TPopUpMenuKind AKind, QMenu *AMenu)
{
    FMenus.at(AKind) = AMenu;
}

QMenu *PlanViewPopups::PopUpMenu(TZokCad::TPopUpMenuKind AKind) const
{
    return FMenus.at(AKind);
}

bool PlanViewPopups::HasPopUpMenu(TZokCad::TPopUpMenuKind AKind) const
{
    return !FMenus.at(AKind).isNull();
}

void PlanViewPopups::PopUpMenu(TZokCad::TPopUpMenuKind AKind, const TPoint &AScreenPos)
{
    if (QMenu *menu = FMenus.at(AKind))
        menu->popup(AScreenPos);
}

void PlanViewPopups::TakeFocus()
{
    if (FView.focusPolicy() != Qt::NoFocus)
        FView.setFocus(Qt::MouseFocusReason);
}

} // namespace plan
