#pragma once

#include "plan/document/ZokCad.h"

#include <QPointer>

#include <array>

class QMenu;
class QWidget;

namespace plan {

// What the view does for the control's mouse handlers: the host's pop-up menus (QMenus the
// host owns, shown without blocking at the press's screen position) and the focus.
class PlanViewPopups : public TZokCad::TMouseHost
{
public:
    explicit PlanViewPopups(QWidget &AView)
        : FView(AView)
    {
    }

    // The menu of a kind; null takes it away.
    void SetPopUpMenu(TZokCad::TPopUpMenuKind AKind, QMenu *AMenu);
    QMenu *PopUpMenu(TZokCad::TPopUpMenuKind AKind) const;

    bool HasPopUpMenu(TZokCad::TPopUpMenuKind AKind) const override;
    void PopUpMenu(TZokCad::TPopUpMenuKind AKind, const TPoint &AScreenPos) override;
    void TakeFocus() override;

private:
    QWidget &FView;
    std::array<QPointer<QMenu>, 4> FMenus;
};

} // namespace plan
