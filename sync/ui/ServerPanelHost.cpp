/*
 * Runs the page's busy bar, error messages, hiding and enabled query without help from a window;
 * page and bar are held as QPointer, so calls that use one find null once it has been deleted.
 */
#include "sync/ui/ServerPanelHost.h"

#include "platform/dialogs/DialogService.h"

#include <QProgressBar>

namespace synchronisation {

TServerPanelDefaultHost::TServerPanelDefaultHost(QWidget *Page, QProgressBar *BusyBar)
    : FPage(Page)
    , FBusyBar(BusyBar)
{
}

void TServerPanelDefaultHost::SetLoadingBarRunning(bool Running)
{
    if (!FBusyBar)
        return;
    // A range of 0..0 is the running (marquee) style.
    FBusyBar->setRange(0, Running ? 0 : 100);
    FBusyBar->setValue(0);
    FBusyBar->setVisible(Running);
}

void TServerPanelDefaultHost::ShowErr(const QString &Text, const QString &Title)
{
    platform::dialogs::DialogService()->ShowMessage(
        Text, Title, platform::dialogs::TMessageKind::Error);
}

void TServerPanelDefaultHost::HideRibbonlessDlg()
{
    if (FPage)
        FPage->hide();
}

bool TServerPanelDefaultHost::WindowEnabled() const
{
    // A page without a parent is its own window().
    return FPage && FPage->window()->isEnabled();
}

} // namespace synchronisation
