// The synchronisation-server page of the window: the page on serverPage, the window's
// services it uses, entering it and letting it go when the window is destroyed.
#include "sync/ui/SyncForm.h"

#include "platform/widgets/Ribbon.h"
#include "sync/core/SyncLocalContext.h"
#include "sync/core/SyncStorage.h"
#include "sync/network/SyncHandler.h"
#include "sync/ui/ServerPanel.h"
#include "sync/ui/ServerPanelHost.h"

#include <QProgressBar>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>

namespace synchronisation {

// The window's busy bar, its message page, its return to the page shown before and its
// enabled state, as the server page asks for them.
class TSyncForm::TServerHost final : public IServerPanelHost
{
public:
    explicit TServerHost(TSyncForm &Form)
        : FForm(Form)
    {
    }

    void SetLoadingBarRunning(bool Running) override
    {
        FForm.LoadingBar()->setProperty("marquee", Running);
        if (Running) {
            FForm.FMarquee->start();
            return;
        }
        FForm.FMarquee->stop();
        FForm.LoadingBar()->setValue(0);
    }
    void ShowErr(const QString &Text, const QString &Title) override
    {
        FForm.ShowErr(Text, Title, false, false);
    }
    void HideRibbonlessDlg() override { FForm.HideRibbonlessDlg(); }
    bool WindowEnabled() const override { return FForm.isEnabled(); }

private:
    TSyncForm &FForm;
};

void TSyncForm::buildServerPage()
{
    auto *layout = new QVBoxLayout(serverPage());
    layout->setContentsMargins(0, 0, 0, 0);
    FServerPanel = new TServerPanel(serverPage());
    layout->addWidget(FServerPanel);
    FServerHost = std::make_shared<TServerHost>(*this);
    FServerPanel->SetHost(FServerHost.get());
}

void TSyncForm::SyncServerButtonClick()
{
    FShow = vcServer;
    bookTab()->SetTabVisible(false);
    // Without an active tab the tab change shows the page; otherwise it is shown here.
    if (SyncRibbonMenu()->ActiveTab())
        SyncRibbonMenu()->SetActiveTab(nullptr);
    else
        ShowViewPage();
    SyncRibbonMenu()->ShowBackstage(false);
    // The page makes its client on first entry, for this installation and the host database.
    const TSyncHandler *handler = SyncHandler();
    const auto *context = dynamic_cast<const TSyncLocalContext *>(GetLocalDataContext());
    FServerPanel->SetInstallation(handler ? QUuid::fromString(handler->ServerGuID()) : QUuid(),
        context ? context->FMain : nullptr);
    FServerPanel->SyncServerButtonClick();
}

void TSyncForm::freeServerPage()
{
    if (!FServerPanel)
        return;
    FServerPanel->FreeServerConfigHandler();
    // The page goes with the window's children, after the window's own parts: from here on
    // it uses services of its own.
    FServerPanel->SetHost(nullptr);
}

} // namespace synchronisation
