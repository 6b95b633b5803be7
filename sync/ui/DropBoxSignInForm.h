#pragma once

#include "sync/ui/SyncStorageList.h"
#include "sync/devices/SyncDropBoxSettings.h"
#include "sync/texts/SyncLanguage.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QThread;

namespace synchronisation {

class IHttpListener;
class TSyncAccountInfo;
class TSyncDropBox;
class TSyncSettingsTable;
struct THttpListenerAnswer;
struct THttpListenerRequest;

// Where the sign-in listens and which service it talks to. The port is the one registered as
// the application's redirect address; tests set a free one.
struct TDropBoxSignInSettings
{
    int Port = 57200;
    TSyncDropBoxSettings Client = TSyncDropBoxSettings::Defaults();
};
void SetDropBoxSignInSettings(const TDropBoxSignInSettings &Settings);
TDropBoxSignInSettings DropBoxSignInSettings();

// Makes the storage of a newly added account; it takes the signed-in client over.
using TDropBoxStorageMaker = std::function<TSyncStoragePtr(
    TSyncAccountInfo *Account, const QString &LocaleCode, std::unique_ptr<TSyncDropBox> Client)>;

// The window that adds a Dropbox account: it opens the service's sign-in page in the user's
// browser, takes the browser's redirect on 127.0.0.1, lets a worker redeem the code, shows the
// account and, on "Hinzufügen", stores the account in Accounts and hands a new storage to
// AddStorage. Used modally; it keeps no state beyond one sign-in. The client of a sign-in that
// is not added is revoked and freed when the window closes.
class TSyncDropBoxForm : public QDialog
{
    Q_OBJECT

public:
    TSyncDropBoxForm(QWidget *Owner, TSyncSettingsTable *Accounts,
        std::function<void(TSyncStoragePtr)> AddStorage, TDropBoxStorageMaker MakeStorage);
    ~TSyncDropBoxForm() override;

    void TranslateElements();
    // The state value of the running sign-in (lower-case GUID text without braces).
    QString RequestToken() const;
    // The redirect address the browser is sent back to.
    QString RedirectUri() const;
    // The port the listener serves, 0 when it is off.
    int ListenerPort() const;
    // Whether a worker redeems a code right now.
    bool WorkerRunning() const { return FWorker != nullptr; }

    // Steps that reach the window on its thread.
    void ShowLoginRecognised();
    void ShowAccount();
    void ShowError();

    void done(int Result) override;

protected:
    void showEvent(QShowEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;

private:
    friend class TSyncDropBoxThread;
    struct TMainCalls;

    void buildControls();
    void ButtonStartLoginClick();
    void ButtonApplyClick();
    void ButtonCloseClick();
    bool FormCloseQuery();
    void FormClose();
    void FormShow();
    THttpListenerAnswer OnServerResponse(
        const THttpListenerRequest &Request, const std::shared_ptr<TMainCalls> &Calls);
    // Runs Step on the window's thread and waits for it; false when the window closed first
    // (the step then never runs).
    bool runOnMain(const std::shared_ptr<TMainCalls> &Calls, std::function<void()> Step);
    void startWorker(const QString &Code);
    void stopListener();
    static void closeCalls(const std::shared_ptr<TMainCalls> &Calls);
    void workerStarted(QThread *Worker);
    void workerFinished(std::unique_ptr<TSyncDropBox> Client, bool Success);
    void showLogo(bool Failed);
    bool english() const;

    QWidget *PanelFooter = nullptr;
    QPushButton *ButtonClose = nullptr;
    QLabel *DropboxLogo = nullptr;
    QLabel *LabelStatus = nullptr;
    QPushButton *ButtonApply = nullptr;
    QGroupBox *cxGroupBox1 = nullptr;
    QGroupBox *cxRadioGroup1 = nullptr;
    QRadioButton *FForAll = nullptr;
    QRadioButton *FOnlyMe = nullptr;
    QLineEdit *cxTextEdit1 = nullptr;
    QGroupBox *cxGroupBox2 = nullptr;
    QPushButton *ButtonStartLogin = nullptr;

    TSyncSettingsTable *FAccounts;
    std::function<void(TSyncStoragePtr)> FAddStorage;
    TDropBoxStorageMaker FMakeStorage;
    TDropBoxSignInSettings FSettings;
    TTranslateHandler FTranslate;

    std::unique_ptr<IHttpListener> Server;
    std::atomic<bool> RequestClose = false;
    // Guards the sign-in's state and code between the listener's threads and the window.
    mutable std::mutex FStateLock;
    QString FRequestToken;
    QString FVerifier;
    bool FStateUsed = false;
    // The steps the listener's threads hand to the window; set to closing when it stops.
    std::shared_ptr<TMainCalls> FListenerCalls;
    // The same for the worker's steps.
    std::shared_ptr<TMainCalls> FWorkerCalls;
    QThread *FWorker = nullptr;
    // The client of the sign-in in progress; only the window's thread touches it.
    std::unique_ptr<TSyncDropBox> SignInClient;
};

} // namespace synchronisation
