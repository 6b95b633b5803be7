/*
 * Runs one Dropbox sign-in from the button click to a stored account. The click creates a state
 * value and a proof key, starts a local HTTP listener and opens the authorisation page. The
 * redirect is checked on a listener thread, which then queues the listener's stop and the start of
 * a worker that redeems the code. Both kinds of thread reach the controls through runOnMain, which
 * queues a step to the window's thread and blocks until it has run or been dropped. Before the
 * window's thread waits for either of them it must call closeCalls, or the two would wait for each
 * other.
 */
#include "sync/ui/DropBoxSignInForm.h"

#include "platform/dialogs/DialogService.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncAccountInfo.h"
#include "sync/devices/SyncDropBox.h"
#include "sync/devices/SyncDropBoxAuth.h"
#include "sync/network/HttpListener.h"
#include "sync/network/SyncSettingsTable.h"
#include "sync/texts/SyncTextKey.h"
#include "sync/ui/DropBoxSignInPages.h"
#include "sync/ui/SyncWindowFont.h"
#include "sync/utils/SyncLog.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QThread>
#include <QUuid>
#include <QVBoxLayout>

#include <condition_variable>

namespace synchronisation {

namespace {

// Guards the settings behind settingsStore; both accessors below hold it for their whole body.
std::mutex SettingsLock;
TDropBoxSignInSettings &settingsStore()
{
    // Built on the first call rather than at program start. The returned reference carries no
    // protection of its own, so callers must hold SettingsLock.
    static TDropBoxSignInSettings settings;
    return settings;
}

// The life of one step in runOnMain: Pending to Running to Done, or Pending to Dropped.
// Transitions happen under TMainCalls::Lock, so a step is either run or dropped and never both.
enum class TCallState { Pending, Running, Done, Dropped };

} // namespace

// Affects only windows created afterwards, because the constructor copies the settings into
// FSettings.
void SetDropBoxSignInSettings(const TDropBoxSignInSettings &Settings)
{
    std::lock_guard lock(SettingsLock);
    settingsStore() = Settings;
}

TDropBoxSignInSettings DropBoxSignInSettings()
{
    // The returned copy is complete before the lock is released, so a caller cannot see a
    // half-written setting.
    std::lock_guard lock(SettingsLock);
    return settingsStore();
}

// Steps handed to the window's thread and the flag that ends waiting for them: a step not yet
// begun when its sender is stopped is dropped, and the sender goes on.
struct TSyncDropBoxForm::TMainCalls
{
    // Guards Closing and also the TCallState of each step that was handed over with this object.
    std::mutex Lock;
    std::condition_variable Changed;
    // Goes from false to true and is not set back; a new listener or worker gets a new object
    // instead.
    bool Closing = false;
};

// Redeems the code off the window's thread and reports each step to the window on its own
// thread; it ends itself.
class TSyncDropBoxThread : public QThread
{
public:
    // Must run on the window's thread after FWorkerCalls has been set. It copies what run() needs,
    // so the worker does not read the window's changing fields. The form becomes the parent, which
    // is how the form's destructor finds the thread.
    TSyncDropBoxThread(const QString &Code, TSyncDropBoxForm *Form)
        : QThread(Form)
        , FCode(Code)
        , FForm(Form)
        , FCalls(Form->FWorkerCalls)
        , FRedirectUri(Form->RedirectUri())
        , FVerifier(Form->FVerifier)
        , FLocale(GetLanguageCode())
        , FSettings(Form->FSettings.Client)
    {
        // The thread object belongs to the window's thread, so the deletion takes place there once
        // run() has returned.
        connect(this, &QThread::finished, this, &QObject::deleteLater);
    }

protected:
    void run() override
    {
        TSyncDropBoxForm *form = FForm;
        // Waits until the window has taken note of the worker. The result is ignored: if the
        // window is going away, only the notice is lost.
        form->runOnMain(FCalls, [form, this] { form->workerStarted(this); });
        std::unique_ptr<TSyncDropBox> client;
        bool success = false;
        try {
            client = TSyncDropBox::CreateByCode(
                FCode, FRedirectUri, FVerifier, FLocale, true, FSettings);
            TSyncDropBoxAccountInfo account;
            // Fetching the account proves that the new token works. If this call throws, client is
            // still set and is handed over together with the failure, so the window can revoke it
            // on closing.
            client->GetAccountInfo(account);
            success = account.Success;
        } catch (...) {
            // The window shows the failure; codes and tokens stay out of every log.
            success = false;
        }
        // std::function needs a copyable callable and a unique_ptr can only be moved, so the
        // client travels inside a shared_ptr and is moved out when the step runs.
        auto handed = std::make_shared<std::unique_ptr<TSyncDropBox>>(std::move(client));
        form->runOnMain(
            FCalls, [form, handed, success] { form->workerFinished(std::move(*handed), success); });
    }

private:
    const QString FCode;
    TSyncDropBoxForm *FForm;
    // Shared with the form; the copy ties this worker to its own set of calls even if FWorkerCalls
    // is replaced later.
    const std::shared_ptr<TSyncDropBoxForm::TMainCalls> FCalls;
    const QString FRedirectUri;
    const QString FVerifier;
    const QString FLocale;
    const TSyncDropBoxSettings FSettings;
};

// Accounts is borrowed and not freed here; ButtonApplyClick does nothing when it is null. The
// settings are copied once, so port and client stay the same for the life of the window.
TSyncDropBoxForm::TSyncDropBoxForm(QWidget *Owner, TSyncSettingsTable *Accounts,
    std::function<void(TSyncStoragePtr)> AddStorage, TDropBoxStorageMaker MakeStorage)
    : QDialog(Owner, Qt::Tool)
    , FAccounts(Accounts)
    , FAddStorage(std::move(AddStorage))
    , FMakeStorage(std::move(MakeStorage))
    , FSettings(DropBoxSignInSettings())
{
    setObjectName(QStringLiteral("SyncDropBoxForm"));
    setModal(true);
    setFont(SyncWindowFont(8));
    buildControls();
    // The handler captures this, so it is kept in FTranslate for the destructor to unregister.
    FTranslate = MakeTranslateHandler([this] { TranslateElements(); });
    RegisterTranslateHandler(FTranslate);
}

TSyncDropBoxForm::~TSyncDropBoxForm()
{
    // Comes first so that a language change can no longer call into a window that is being torn
    // down.
    UnregisterTranslateHandler(FTranslate);
    stopListener();
    // A worker still running reports to nobody now; it ends after its request, before its
    // object goes with this window.
    closeCalls(FWorkerCalls);
    // This blocks the window's thread, so queued steps cannot run meanwhile. It ends only because
    // closeCalls above has released a worker that waits in runOnMain.
    for (TSyncDropBoxThread *worker : findChildren<TSyncDropBoxThread *>())
        worker->wait();
    // Covers a window destroyed without passing through done(). After a normal close the client
    // has already been revoked or handed to a storage, and the pointer is empty.
    if (SignInClient) {
        // An exception leaving a destructor would end the program, so a failed revocation is
        // swallowed.
        try {
            SignInClient->DisableToken();
        } catch (...) {
        }
        SignInClient.reset();
    }
}

// Stacks the logo, start button, status line, account group and footer from top to bottom. The
// status line starts hidden, and FormShow hides the account group until there is an account to
// show.
void TSyncDropBoxForm::buildControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    DropboxLogo = new QLabel(this);
    DropboxLogo->setObjectName(QStringLiteral("DropboxLogo"));
    DropboxLogo->setFixedHeight(300);
    DropboxLogo->setAlignment(Qt::AlignCenter);
    // A picture only: it takes neither focus nor clicks (a disabled label would grey it).
    DropboxLogo->setAttribute(Qt::WA_TransparentForMouseEvents);
    DropboxLogo->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(DropboxLogo);

    // Puts a widget in a row with 80 pixels free on each side: at the initial width of 520 it gets
    // 360, at the minimum width of 360 it gets 200.
    auto inset = [layout](QWidget *Widget) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(80, 0, 80, 0);
        row->addWidget(Widget);
        layout->addLayout(row);
    };
    ButtonStartLogin = new QPushButton(this);
    ButtonStartLogin->setObjectName(QStringLiteral("ButtonStartLogin"));
    ButtonStartLogin->setFixedHeight(49);
    inset(ButtonStartLogin);
    connect(ButtonStartLogin, &QPushButton::clicked, this, [this] { ButtonStartLoginClick(); });

    LabelStatus = new QLabel(this);
    LabelStatus->setObjectName(QStringLiteral("LabelStatus"));
    LabelStatus->setAlignment(Qt::AlignCenter);
    QFont bold = LabelStatus->font();
    bold.setBold(true);
    LabelStatus->setFont(bold);
    LabelStatus->setWordWrap(true);
    LabelStatus->hide();
    layout->addWidget(LabelStatus);

    cxGroupBox1 = new QGroupBox(this);
    cxGroupBox1->setObjectName(QStringLiteral("cxGroupBox1"));
    cxGroupBox1->setFixedHeight(198);
    auto *group = new QVBoxLayout(cxGroupBox1);
    cxGroupBox2 = new QGroupBox(cxGroupBox1);
    cxGroupBox2->setObjectName(QStringLiteral("cxGroupBox2"));
    cxGroupBox2->setFixedHeight(50);
    auto *nameLayout = new QVBoxLayout(cxGroupBox2);
    nameLayout->setContentsMargins(6, 2, 6, 4);
    cxTextEdit1 = new QLineEdit(cxGroupBox2);
    cxTextEdit1->setObjectName(QStringLiteral("cxTextEdit1"));
    nameLayout->addWidget(cxTextEdit1);
    group->addWidget(cxGroupBox2);
    cxRadioGroup1 = new QGroupBox(cxGroupBox1);
    cxRadioGroup1->setObjectName(QStringLiteral("cxRadioGroup1"));
    cxRadioGroup1->setFixedHeight(58);
    auto *choice = new QVBoxLayout(cxRadioGroup1);
    choice->setContentsMargins(6, 2, 6, 2);
    choice->setSpacing(0);
    FForAll = new QRadioButton(QStringLiteral("Für alle Nutzer"), cxRadioGroup1);
    FForAll->setObjectName(QStringLiteral("cxRadioGroup1ForAll"));
    FOnlyMe = new QRadioButton(QStringLiteral("Nur für mich"), cxRadioGroup1);
    FOnlyMe->setObjectName(QStringLiteral("cxRadioGroup1OnlyMe"));
    // Radio buttons with the same parent exclude each other, so checking one clears the other;
    // ShowAccount and ButtonApplyClick rely on that.
    FOnlyMe->setChecked(true);
    choice->addWidget(FForAll);
    choice->addWidget(FOnlyMe);
    group->addWidget(cxRadioGroup1);
    ButtonApply = new QPushButton(cxGroupBox1);
    ButtonApply->setObjectName(QStringLiteral("ButtonApply"));
    ButtonApply->setMinimumHeight(40);
    ButtonApply->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    group->addWidget(ButtonApply);
    connect(ButtonApply, &QPushButton::clicked, this, [this] { ButtonApplyClick(); });
    inset(cxGroupBox1);
    // Takes up the spare height, including that of hidden widgets, and so keeps the footer at the
    // bottom.
    layout->addStretch(1);

    PanelFooter = new QFrame(this);
    PanelFooter->setObjectName(QStringLiteral("PanelFooter"));
    PanelFooter->setFixedHeight(41);
    auto *footer = new QVBoxLayout(PanelFooter);
    footer->setContentsMargins(0, 0, 0, 0);
    footer->setSpacing(0);
    auto *bevel = new QFrame(PanelFooter);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    footer->addWidget(bevel);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(5, 5, 5, 5);
    buttons->addStretch(1);
    ButtonClose = new QPushButton(PanelFooter);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    ButtonClose->setFixedWidth(100);
    // Enter closes the window unless another button has the focus; ShowAccount moves the focus to
    // ButtonApply for that reason.
    ButtonClose->setDefault(true);
    buttons->addWidget(ButtonClose);
    footer->addLayout(buttons, 1);
    layout->addWidget(PanelFooter);
    connect(ButtonClose, &QPushButton::clicked, this, [this] { ButtonCloseClick(); });

    setMinimumSize(360, 530);
    resize(520, 675);
    // The size has to be set first, because rect() enters the calculation. On an available area of
    // 1920 by 1040 at the origin the centres are (959, 519) and (259, 337), which places the
    // window at (700, 182).
    if (const QScreen *screen = parentWidget() ? parentWidget()->screen() : this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

// Chooses between the fixed text pairs in this window: any language other than English gets the
// German one.
bool TSyncDropBoxForm::english() const
{
    return GetLanguage() == SyncLanguageEnglish;
}

void TSyncDropBoxForm::TranslateElements()
{
    try {
        setWindowTitle(SyncText(sDropboxAddTitle));
        // An empty translation leaves the control's present text in place instead of blanking it.
        const auto setIfAny = [](auto *Control, TSyncTextKey Key) {
            const QString text = SyncText(Key);
            if (!text.isEmpty())
                Control->setText(text);
        };
        setIfAny(ButtonApply, sAdd);
        if (const QString text = SyncText(sDropboxAvailableFor); !text.isEmpty())
            cxRadioGroup1->setTitle(text);
        if (const QString text = SyncText(sDropboxDisplayName); !text.isEmpty())
            cxGroupBox2->setTitle(text);
        setIfAny(ButtonClose, sCancel);
        ButtonStartLogin->setText(english()
                ? QStringLiteral("Open Dropbox Login-Webpage\nin the default browser")
                : QStringLiteral("Dropbox Login-Webseite\nim Standard-Browser öffnen"));
    } catch (const std::exception &ex) {
        // The part after the last "::" drops the namespace, so synchronisation::TSyncDropBoxForm
        // is logged as TSyncDropBoxForm.TranslateElements.
        LogException(syncLogErrors,
            QString::fromLatin1(metaObject()->className()).section(QStringLiteral("::"), -1)
                + QStringLiteral(".TranslateElements"),
            ex);
    }
}

void TSyncDropBoxForm::showEvent(QShowEvent *Event)
{
    QDialog::showEvent(Event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Running FormShow then would hide an account that is already on display.
    if (!Event->spontaneous())
        FormShow();
}

void TSyncDropBoxForm::FormShow()
{
    showLogo(false);
    ButtonClose->setText(english() ? QStringLiteral("Cancel") : QStringLiteral("Abbrechen"));
    cxGroupBox1->hide();
}

void TSyncDropBoxForm::showLogo(bool Failed)
{
    // The ratio is passed along so that the picture can be drawn for the screen's real pixel
    // density.
    const qreal ratio = devicePixelRatioF();
    DropboxLogo->setPixmap(DropBoxLogoPicture(Failed, QSize(220, 220), ratio));
}

QString TSyncDropBoxForm::RequestToken() const
{
    std::lock_guard lock(FStateLock);
    return FRequestToken;
}

QString TSyncDropBoxForm::RedirectUri() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(FSettings.Port);
}

int TSyncDropBoxForm::ListenerPort() const
{
    return Server ? Server->Port() : 0;
}

void TSyncDropBoxForm::ButtonStartLoginClick()
{
    try {
        // The challenge goes out in the browser's address, while the verifier stays here until the
        // worker sends it with the code. That ties the code to this sign-in.
        TDropBoxProofKey key = NewDropBoxProofKey();
        const QString state = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        {
            // The three values change together, so a listener thread cannot pair a new state value
            // with the used flag of an earlier sign-in.
            std::lock_guard lock(FStateLock);
            FRequestToken = state;
            FVerifier = key.Verifier;
            FStateUsed = false;
        }
        RequestClose = false;
        // An earlier listener would still hold the port. The stop also has to come before the new
        // TMainCalls is stored, because it marks whatever FListenerCalls points to as closing.
        stopListener();
        auto calls = std::make_shared<TMainCalls>();
        FListenerCalls = calls;
        try {
            Server = CreateHttpListener(FSettings.Port,
                [this, calls](const THttpListenerRequest &Request) -> THttpListenerAnswer {
                    // Nothing may escape into the listener: a failure is shown in the window and
                    // answered with status 500.
                    try {
                        return OnServerResponse(Request, calls);
                    } catch (...) {
                        runOnMain(calls, [this] { ShowError(); });
                        THttpListenerAnswer failed;
                        failed.Status = 500;
                        return failed;
                    }
                });
        } catch (const std::exception &ex) {
            // Server is still empty here and the start button still visible, so the user can click
            // again once the port is free.
            FListenerCalls.reset();
            platform::dialogs::DialogService()->ShowMessage(QString::fromUtf8(ex.what()),
                windowTitle(), platform::dialogs::TMessageKind::Error);
            return;
        }
        LabelStatus->setText(english() ? QStringLiteral("Wait for DropBox-Login ...")
                                       : QStringLiteral("Warte auf DropBox-Login ..."));
        ButtonStartLogin->hide();
        LabelStatus->show();
        const QString address = DropBoxAuthorizeUrl(
            FSettings.Client, RedirectUri(), state, GetLanguageCode(), key.Challenge);
        // Only a web address is passed on, since OpenDocument is a general opener and the address
        // is built from configurable client settings.
        if (address.startsWith(QLatin1String("https://"))
            || address.startsWith(QLatin1String("http://")))
            platform::dialogs::DialogService()->OpenDocument(address);
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QStringLiteral("TSyncDropBoxForm.ButtonStartLoginClick"), ex);
        platform::dialogs::DialogService()->ShowMessage(QString::fromUtf8(ex.what()),
            windowTitle(), platform::dialogs::TMessageKind::Error);
    }
}

// Called on a listener thread. It accepts at most one redirect per sign-in; the checks run from
// the cheapest to the one that uses up the state.
THttpListenerAnswer TSyncDropBoxForm::OnServerResponse(
    const THttpListenerRequest &Request, const std::shared_ptr<TMainCalls> &Calls)
{
    THttpListenerAnswer nothing;
    nothing.Status = 404;
    nothing.ContentType = "text/plain";
    bool hasState = false;
    bool hasCode = false;
    int states = 0;
    int codes = 0;
    // QueryValue yields one value per name, so repeats are counted separately: a query of
    // state=a&state=b&code=c gives states = 2 and is refused below.
    for (const auto &[name, value] : Request.Query) {
        states += name == "state" ? 1 : 0;
        codes += name == "code" ? 1 : 0;
    }
    const QByteArray state = Request.QueryValue("state", &hasState);
    const QByteArray code = Request.QueryValue("code", &hasCode);
    const bool isEnglish = english();
    // Browsers ask for the icon on their own and get a plain 404; other requests without both
    // values get a readable page. Neither uses up the state, so the real redirect can still
    // arrive.
    if (!hasState || !hasCode) {
        if (Request.Path == "/favicon.ico")
            return nothing;
        THttpListenerAnswer page;
        page.Body = DropBoxSignInPage(TDropBoxSignInPage::UnknownRequest, isEnglish);
        return page;
    }
    // A state given twice, or a code given twice, is nobody's redirect.
    if (states != 1 || codes != 1)
        return nothing;
    {
        // Comparing and marking under one lock means that of two simultaneous redirects only one
        // passes. The test for an empty token keeps an empty state parameter from matching before
        // a token exists.
        std::lock_guard lock(FStateLock);
        if (FStateUsed || FRequestToken.isEmpty() || QString::fromUtf8(state) != FRequestToken)
            return nothing;
        // The state is taken once: a later redirect with it reaches nothing.
        FStateUsed = true;
        RequestClose = true;
    }
    // The window closing meanwhile ends the sign-in here.
    if (!runOnMain(Calls, [this] { ShowLoginRecognised(); }))
        return nothing;
    // The worker and the listener's end come after this answer: the listener's stop waits for
    // the request being served.
    const QString codeText = QString::fromUtf8(code);
    QPointer<TSyncDropBoxForm> self(this);
    // Unlike runOnMain this does not wait, so the request can finish. The QPointer turns the step
    // into a no-op if the window has gone by then.
    QMetaObject::invokeMethod(
        this,
        [self, codeText] {
            if (!self)
                return;
            self->stopListener();
            self->startWorker(codeText);
        },
        Qt::QueuedConnection);
    THttpListenerAnswer page;
    page.Body = DropBoxSignInPage(TDropBoxSignInPage::Continue, isEnglish);
    return page;
}

bool TSyncDropBoxForm::runOnMain(
    const std::shared_ptr<TMainCalls> &Calls, std::function<void()> Step)
{
    // On the window's own thread the step runs directly; queueing it and waiting would block the
    // very thread that has to run it.
    if (QThread::currentThread() == thread()) {
        Step();
        return true;
    }
    const std::shared_ptr<TMainCalls> calls = Calls;
    if (!calls)
        return false;
    // Shared because the queued lambda can outlive this call: after a drop it still runs later,
    // finds Dropped and returns.
    auto state = std::make_shared<TCallState>(TCallState::Pending);
    QMetaObject::invokeMethod(
        this,
        [calls, state, Step = std::move(Step)] {
            {
                // Claiming the step under the lock settles the race with a sender that is about to
                // drop it.
                std::lock_guard lock(calls->Lock);
                if (*state != TCallState::Pending)
                    return;
                *state = TCallState::Running;
            }
            // A step that throws still counts as Done; otherwise its sender would wait forever.
            // The sender therefore gets true, which means the step ran, not that it succeeded.
            try {
                Step();
            } catch (const std::exception &ex) {
                LogException(syncLogErrors, QStringLiteral("TSyncDropBoxForm"), ex);
            } catch (...) {
            }
            {
                std::lock_guard lock(calls->Lock);
                *state = TCallState::Done;
            }
            calls->Changed.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(calls->Lock);
    // Closing releases the sender only while the step is Pending. Once it is Running the sender
    // must stay, because the step may use objects the sender owns.
    calls->Changed.wait(lock, [&] {
        return *state == TCallState::Done || (*state == TCallState::Pending && calls->Closing);
    });
    // The lock is still held after the wait, so the queued lambda cannot start between this test
    // and the change to Dropped.
    if (*state == TCallState::Done)
        return true;
    *state = TCallState::Dropped;
    return false;
}

void TSyncDropBoxForm::closeCalls(const std::shared_ptr<TMainCalls> &Calls)
{
    if (!Calls)
        return;
    {
        // Setting the flag under the lock closes the gap between a sender's check and its going to
        // sleep, where the notification would be missed.
        std::lock_guard lock(Calls->Lock);
        Calls->Closing = true;
    }
    Calls->Changed.notify_all();
}

// Must run on the window's thread. Repeated calls do nothing, as Server is empty after the first.
void TSyncDropBoxForm::stopListener()
{
    if (!Server)
        return;
    closeCalls(FListenerCalls);
    // The listener's threads no longer wait for this thread, so the stop cannot wait for them
    // in turn.
    Server->Stop();
    Server.reset();
}

void TSyncDropBoxForm::ShowLoginRecognised()
{
    LabelStatus->setText(english() ? QStringLiteral("Recognized Dropbox-Login.")
                                   : QStringLiteral("DropBox-Login erkannt."));
}

void TSyncDropBoxForm::startWorker(const QString &Code)
{
    // Needed before the worker is built, because its constructor copies this pointer.
    FWorkerCalls = std::make_shared<TMainCalls>();
    auto *worker = new TSyncDropBoxThread(Code, this);
    // The worker reports on this thread; closing is refused until it has finished.
    FWorker = worker;
    // Done before the thread starts, so there is no moment in which the window could close between
    // here and workerStarted.
    ButtonClose->setEnabled(false);
    worker->start();
}

void TSyncDropBoxForm::workerStarted(QThread *Worker)
{
    FWorker = Worker;
    ButtonClose->setEnabled(false);
}

// Client can be set although Success is false, when the code was redeemed but the account query
// failed. It is kept so that FormClose can revoke its token.
void TSyncDropBoxForm::workerFinished(std::unique_ptr<TSyncDropBox> Client, bool Success)
{
    if (Client) {
        if (SignInClient) {
            try {
                // The replaced client's token is revoked first; a failure there must not stop the
                // new client from being taken over.
                SignInClient->DisableToken();
            } catch (...) {
            }
        }
        SignInClient = std::move(Client);
    }
    if (Success)
        ShowAccount();
    else
        ShowError();
    // From here on FormCloseQuery allows closing. The thread itself may still be finishing, which
    // the destructor's wait covers.
    FWorker = nullptr;
    ButtonClose->setEnabled(true);
}

void TSyncDropBoxForm::ShowAccount()
{
    TSyncDropBoxAccountInfo account;
    if (SignInClient)
        SignInClient->GetAccountInfo(account);
    LabelStatus->hide();
    cxGroupBox1->show();
    // Without a user ID there is nobody to tie the account to, so the choice is locked to all
    // users, and ButtonApplyClick then stores it under user 0.
    if (TAppContext::UserID > 0) {
        cxRadioGroup1->setEnabled(true);
        FOnlyMe->setChecked(true);
    } else {
        cxRadioGroup1->setEnabled(false);
        FForAll->setChecked(true);
    }
    // Only a suggestion in the form "name (mail)"; whatever the field holds on applying is saved
    // as the account's name.
    cxTextEdit1->setText(account.DisplayName + QStringLiteral(" (") + account.EMail + u')');
    ButtonApply->setFocus();
}

void TSyncDropBoxForm::ShowError()
{
    showLogo(true);
    LabelStatus->setText(SyncText(sDropboxError));
    LabelStatus->show();
    ButtonClose->setText(english() ? QStringLiteral("Close") : QStringLiteral("Schließen"));
    cxGroupBox1->hide();
}

void TSyncDropBoxForm::ButtonApplyClick()
{
    try {
        if (!SignInClient || !FAccounts)
            return;
        // User 0 stands for an account available to all users.
        const std::int32_t user = FOnlyMe->isChecked() ? TAppContext::UserID : 0;
        TSyncDropBoxAccountInfo info;
        SignInClient->GetAccountInfo(info);
        TSyncAccountInfo *account = FAccounts->NewAccount(user);
        TSyncValues &values = account->Infos();
        values.AddOrSetValue(QStringLiteral("type"), QStringLiteral("2"));
        values.AddOrSetValue(QStringLiteral("email"), info.EMail);
        values.AddOrSetValue(QStringLiteral("token"), SignInClient->Token());
        // The entry is left out when there is no refresh token, so no empty value is stored.
        if (!SignInClient->RefreshToken().isEmpty())
            values.AddOrSetValue(QStringLiteral("refresh"), SignInClient->RefreshToken());
        values.AddOrSetValue(QStringLiteral("name"), cxTextEdit1->text());
        try {
            account->Save();
        } catch (...) {
            // An unsaved account is taken back before the error goes to the handler below.
            // SignInClient has not been moved yet, so the window stays usable and the user can
            // apply again.
            TSyncSettingsTable::FreeAccount(account);
            throw;
        }
        // The tokens had to be read before this line, as the move empties SignInClient. FormClose
        // then finds nothing to revoke and the stored token stays valid.
        TSyncStoragePtr storage
            = FMakeStorage(account, GetLanguageCode(), std::move(SignInClient));
        if (storage && FAddStorage)
            FAddStorage(std::move(storage));
        // QDialog::accept calls the overridden done(), so this path goes through FormClose as
        // well.
        accept();
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QStringLiteral("TSyncDropBoxForm.ButtonApplyClick"), ex);
        platform::dialogs::DialogService()->ShowMessage(QString::fromUtf8(ex.what()),
            windowTitle(), platform::dialogs::TMessageKind::Error);
    }
}

void TSyncDropBoxForm::ButtonCloseClick()
{
    done(QDialog::Rejected);
}

bool TSyncDropBoxForm::FormCloseQuery()
{
    return FWorker == nullptr;
}

// Expects the dialog's result to be set already: only an accepted sign-in keeps its token.
void TSyncDropBoxForm::FormClose()
{
    stopListener();
    if (result() != QDialog::Accepted && SignInClient) {
        try {
            SignInClient->DisableToken();
        } catch (...) {
        }
        SignInClient.reset();
    }
}

// Accepting, the close button and Escape all end up here. While a worker runs the call returns
// without effect and the window stays open.
void TSyncDropBoxForm::done(int Result)
{
    if (!FormCloseQuery())
        return;
    // Set ahead of FormClose, which reads result(); QDialog::done would set it too late.
    setResult(Result);
    FormClose();
    QDialog::done(Result);
}

void TSyncDropBoxForm::closeEvent(QCloseEvent *Event)
{
    // Ignoring the event keeps the window open until the worker has finished. Otherwise QDialog's
    // handler rejects the dialog, which leads to done() and its clean-up.
    if (!FormCloseQuery()) {
        Event->ignore();
        return;
    }
    QDialog::closeEvent(Event);
}

} // namespace synchronisation
