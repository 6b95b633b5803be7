#pragma once

#include "sync/network/HttpClient.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/ServerHttpSettings.h"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QTreeWidget;

namespace db {
class TDatabaseHandler;
}

namespace synchronisation {

class IServerPanelHost;
class TServerButtonEdit;
class TServerConfigHandler;
class TServerPanelDefaultHost;

// The synchronisation-server page (object name "serverPanel"): the connection data of the
// server (state 0), the registered devices (1), a device's data (2) and its registration
// (3). The window places it on its server page, enters it through SyncServerButtonClick and frees
// the client with FreeServerConfigHandler when it is destroyed. The device list, the device fields,
// the QR picture and the registration buttons are laid out only. The client is made when the page
// is first entered, for the installation GUID and host database given to SetInstallation; a
// connection check runs on a worker thread and holds its own reference to the client, which is
// freed when both are done with it.
class TServerPanel : public QWidget
{
    Q_OBJECT
public:
    explicit TServerPanel(QWidget *Parent = nullptr);
    ~TServerPanel() override;

    // The window's services; null: the page's own (its busy bar, the dialog service,
    // hiding itself). Not owned.
    void SetHost(IServerPanelHost *Host);
    // What the client is made for when the page is first entered.
    void SetInstallation(const QUuid &ServerGuID, db::TDatabaseHandler *HostDatabase,
        const THttpSettings &Settings = ServerHttpSettings());
    // Makes the client another way (tests give a recording transport); used instead of
    // SetInstallation's data when set.
    void SetHandlerFactory(std::function<std::shared_ptr<TServerConfigHandler>()> Factory);

    // The page entered from the options button: sheets enabled, devices state.
    void SyncServerButtonClick();
    void FreeServerConfigHandler();

    void SetServerPanelState(int State);
    void ServerPanelNext();
    void ServerPanelBack();
    void ServerPanelLeave();
    void ServerConfigApply(QObject *Sender);
    void ServerPanelEditChanged();
    void PinEditLeave(QObject *Sender);
    void PinEditButtonClick(QObject *Sender, int AButtonIndex);
    void PinEditValidate(
        QObject *Sender, const QString &DisplayValue, QString &ErrorText, bool &Error);
    static void TogglePasswordEcho(TServerButtonEdit *Edit, bool Show);

    int ServerPanelState() const { return FServerPanelState; }
    TServerConfigHandler *ServerConfigHandler() const { return FHandler.get(); }
    // A connection check is running.
    bool CheckRunning() const { return FCheckRunning; }

    // Applies the texts the page sets for the current language; runs by itself when the
    // library's language changes.
    void retranslate();

protected:
    void resizeEvent(QResizeEvent *Event) override;
    void showEvent(QShowEvent *Event) override;

private:
    // Places the base panel in the middle between header and footer.
    void centreBase();
    // Runs a control's handler; a failure is shown, never passed on to the event loop.
    void guarded(const std::function<void()> &Handler);
    void buildPage();
    QWidget *buildConnectionSheet();
    QWidget *buildDeviceListSheet();
    QWidget *buildDeviceDataSheet();
    QWidget *buildRegistrationSheet();
    void ensureHandler();
    void showConnectionError();
    void endBusy();
    IServerPanelHost &host() const;

    std::shared_ptr<TServerConfigHandler> FHandler;
    std::function<std::shared_ptr<TServerConfigHandler>()> FHandlerFactory;
    QUuid FServerGuID;
    db::TDatabaseHandler *FHostDatabase = nullptr;
    THttpSettings FHttpSettings;
    IServerPanelHost *FHost = nullptr;
    std::unique_ptr<TServerPanelDefaultHost> FDefaultHost;
    int FServerPanelState = 0;
    bool FCheckRunning = false;
    TTranslateHandler FTranslateHandler;

    QLabel *PanelServerDeviceHeader = nullptr;
    QFrame *PanelServerBase = nullptr;
    QStackedWidget *deviceTabs = nullptr;
    QComboBox *inpServerHode = nullptr;
    QLineEdit *inpServerHost = nullptr;
    QSpinBox *inpServerPort = nullptr;
    QPushButton *btnServerConfig = nullptr;
    QTreeWidget *ListView1 = nullptr;
    QListWidget *InpDeviceRight = nullptr;
    QListWidget *lstDeviceBook = nullptr;
    QCheckBox *chkDeviceAllBooks = nullptr;
    TServerButtonEdit *InpDevicePin = nullptr;
    QFrame *PanelServerDeviceFooter = nullptr;
    QToolButton *btnServerExtra = nullptr;
    QPushButton *btnServerApply = nullptr;
    QPushButton *btnServerClose = nullptr;
    QProgressBar *FBusyBar = nullptr;
};

} // namespace synchronisation
