#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QProgressBar;

namespace synchronisation {

// What the server page needs from the window that shows it: the window's busy bar, its
// non-blocking error display, the return to the page shown before, and whether the
// window is enabled.
class IServerPanelHost
{
public:
    virtual ~IServerPanelHost() = default;
    // Running: the marquee style of the busy bar; false: its normal style.
    virtual void SetLoadingBarRunning(bool Running) = 0;
    virtual void ShowErr(const QString &Text, const QString &Title) = 0;
    virtual void HideRibbonlessDlg() = 0;
    virtual bool WindowEnabled() const = 0;
};

// The services a page on its own uses: a busy bar of its own, the dialog service's message
// box, hiding the page, and the enabled state of the page's window.
class TServerPanelDefaultHost : public IServerPanelHost
{
public:
    // Page: the page the services act on; BusyBar: the bar to run (may be null).
    TServerPanelDefaultHost(QWidget *Page, QProgressBar *BusyBar);
    void SetLoadingBarRunning(bool Running) override;
    void ShowErr(const QString &Text, const QString &Title) override;
    void HideRibbonlessDlg() override;
    bool WindowEnabled() const override;

private:
    QPointer<QWidget> FPage;
    QPointer<QProgressBar> FBusyBar;
};

} // namespace synchronisation
