// The window's network status: the listener's state in the quick access toolbar, the address
// and port on the first-steps page with its retry while another program holds the port, the
// port option, and the backstage view's server usage with its size format.
#include "sync/ui/SyncForm.h"

#include "platform/dialogs/DialogService.h"
#include "platform/widgets/RibbonBackstage.h"
#include "platform/widgets/RibbonItem.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncLocalContext.h"
#include "sync/core/SyncStorage.h"
#include "sync/network/SyncHandler.h"
#include "sync/texts/SyncTextSetters.h"
#include "sync/ui/SyncLocalAddresses.h"
#include "sync/ui/SyncServerUsage.h"
#include "sync/ui/SyncTreeLock.h"
#include "sync/utils/SyncLog.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace synchronisation {

using platform::widgets::RibbonBackstageView;

// Keeps the network display in step with the listener and controls the backstage parts that depend
// on the window's state. RefreshNetworkDisplay reads the handler into member fields, and the show
// methods copy those fields to the widgets once the content is made. When the port is in use, the
// refresh starts a timer whose timeout asks the handler to listen again; applying a port stops
// that timer first. The popup method decides what the backstage view shows or enables each time it
// runs.
void TSyncForm::makeConnectTimer()
{
    ConnectTimer = new QTimer(this);
    ConnectTimer->setObjectName(QStringLiteral("ConnectTimer"));
    ConnectTimer->setInterval(5000);
    // The timer does not repeat by itself: a timeout makes one attempt, and a refresh that still
    // finds the port in use starts it again.
    ConnectTimer->setSingleShot(true);
    connect(ConnectTimer, &QTimer::timeout, this, [this] {
        guarded("ConnectTimerTimer", [] {
            if (TSyncHandler *handler = SyncHandler())
                handler->StartTcpListener();
        });
    });
}

void TSyncForm::connectNetwork()
{
    connect(IPPortWarn(), &QToolButton::clicked, this,
        [this] { guarded("IPPortWarnClick", [this] { IPPortWarnClick(); }); });
}

void TSyncForm::SyncRibbonPanelPopup()
{
    // The server usage concerns a host that runs client/server only.
    for (const char *name : { "LegendServerCaption", "LegendServerLine", "LegendServerLabel" })
        if (QWidget *widget = findChild<QWidget *>(QString::fromLatin1(name)))
            widget->setVisible(TAppContext::IsClientServer);
    if (TAppContext::IsClientServer) {
        // A database that cannot answer leaves the label; the options still follow.
        try {
            showServerUsage();
        } catch (const std::exception &ex) {
            LogException(syncLogErrors, QStringLiteral("TSyncForm.SyncRibbonPanelPopup"), ex);
        }
    }
    // The options cannot change while rows change or a run is shown.
    const bool locked = synchronisation::IsTreeLocked(false)
        || (FStorages && FStorages->IsLoadingStorage()) || FShow == vcSync;
    // The notice and the options swap places: one is shown exactly when the other is hidden.
    if (QWidget *na = findChild<QWidget *>(QStringLiteral("OptionsNa")))
        na->setVisible(locked);
    if (QWidget *options = findChild<QWidget *>(QStringLiteral("OptionsScrollBox")))
        options->setVisible(!locked);
    // Being unlocked is not enough: outside the help and data pages the button stays disabled.
    if (QWidget *server = findChild<QWidget *>(QStringLiteral("SyncServerButton")))
        server->setEnabled(!locked && (FShow == vcHelp || FShow == vcData));
}

void TSyncForm::showServerUsage()
{
    auto *label = findChild<QLabel *>(QStringLiteral("LegendServerLabel"));
    // The cast gives null for a missing context or one of another type; the label then keeps its
    // text.
    auto *context = dynamic_cast<TSyncLocalContext *>(GetLocalDataContext());
    if (label && context && context->FMain)
        label->setText(SyncServerUsageText(*context->FMain));
}

void TSyncForm::showNetworkState()
{
    // Image 44 of the window's images: ready; 43: not ready.
    dxBarStatic1()->setProperty("imageIndex", FNetworkReady ? 44 : 43);
    showNetworkIcon();
    SetScreenTipTexts(dxBarStatic1(), SyncText(sNetworkSync),
        SyncText(FNetworkReady ? sNetworkReadyTip : sNetworkNotReadyTip),
        SyncText(FNetworkReady ? sReady : sNotReady));
}

// FNetworkIcon remembers the state last drawn, so an unchanged state costs no icon work. Before
// the pictures are made the method returns without recording anything, which lets a later call
// still set the icon.
void TSyncForm::showNetworkIcon()
{
    const int state = FNetworkReady ? 1 : 0;
    if (!FPicturesMade || FNetworkIcon == state)
        return;
    dxBarStatic1()->SetIcon(style()->standardIcon(
        FNetworkReady ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton));
    FNetworkIcon = state;
}

void TSyncForm::RefreshNetworkDisplay()
{
    // The status item follows the listener (and the language) whatever the handler's state.
    FNetworkStateSet = true;
    if (isContentMade())
        showNetworkState();
    TSyncHandler *handler = SyncHandler();
    // Without an initialised handler there is no port to report, so the address fields keep their
    // previous values.
    if (!handler || !handler->IsInitialised())
        return;
    // Cleared first because only the listening branch can raise it; otherwise an old warning would
    // stay beside a busy or error text.
    FNetworkAddressWarn = false;
    if (handler->IsListenToNetwork()) {
        const QStringList addresses = LocalAddresses();
        FNetworkAddressWarn = addresses.size() > 1;
        // Shows the first address, or the loopback address when the list is empty.
        FNetworkAddress = QStringLiteral("IP: ") + addresses.value(0, QStringLiteral("127.0.0.1"))
            + QStringLiteral("   |   Port: ") + handler->TCPPort();
    } else if (handler->IsPortInUse()) {
        // Listening is tried again until the port is free.
        ConnectTimer->start();
        FNetworkAddress = SyncText(sNetPortBusy);
    } else {
        FNetworkAddress = SyncText(sNetError);
    }
    FNetworkAddressSet = true;
    if (isContentMade())
        showNetworkAddress();
}

void TSyncForm::showNetworkAddress()
{
    IPPortWarn()->setVisible(FNetworkAddressWarn);
    if (auto *caption = IPPortDisplay()->findChild<QLabel *>(QStringLiteral("IPPortCaption")))
        caption->setText(FNetworkAddress);
}

void TSyncForm::editPortPropertiesChange()
{
    TSyncHandler *handler = SyncHandler();
    // Compared as text, because the handler returns its port as a string. Without a handler there
    // is nothing to apply to, so the button is disabled.
    btnApplyPort()->setEnabled(handler && editPort()->text() != handler->TCPPort());
}

void TSyncForm::btnApplyPortClick()
{
    // Cancels a waiting retry before the port changes.
    ConnectTimer->stop();
    if (TSyncHandler *handler = SyncHandler())
        handler->SetPort(editPort()->value());
    // Compares again with the handler's port, so the button is disabled once the handler reports
    // the entered value.
    editPortPropertiesChange();
}

void TSyncForm::IPPortWarnClick()
{
    const QStringList addresses = LocalAddresses();
    QString text = SyncText(sMoreThanOneIPAddress) + QLatin1Char('\r');
    const QString shown = addresses.value(0);
    for (const QString &address : addresses) {
        // Skipped by value rather than by position, so a repeat of the first address is left out
        // as well.
        if (address != shown)
            text += QLatin1Char('\r') + address;
    }
    platform::dialogs::DialogService()->ShowMessage(
        text, windowTitle(), platform::dialogs::TMessageKind::Warning);
}

// Divides by 1024 until the value drops below 1024: 1536 becomes 1.5 KB, shown with two decimals,
// and exactly 1024 already counts as 1 KB. GB is the last unit, so 2048 GB stays in GB. The unit
// is chosen before rounding, so a value just under 1024 can still be displayed as 1024.00 of the
// smaller unit.
QString TSyncForm::FormatSyncSize(double Bytes)
{
    // The default locale decides the decimal sign and digit grouping.
    const QLocale locale;
    const auto number = [&locale](double Value) { return locale.toString(Value, 'f', 2); };
    if (Bytes < 1024)
        return number(Bytes) + QStringLiteral(" Bytes");
    double value = Bytes / 1024;
    if (value < 1024)
        return number(value) + QStringLiteral(" KB");
    value /= 1024;
    if (value < 1024)
        return number(value) + QStringLiteral(" MB");
    return number(value / 1024) + QStringLiteral(" GB");
}

} // namespace synchronisation
