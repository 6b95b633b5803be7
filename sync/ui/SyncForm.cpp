/*
 * Runs the synchronisation window: it sets up and tears down the storage lists, the network
 * handler and the device handlers, decides which page is visible, and turns the outcome of a load
 * into a message or into enabled buttons. FShow is the current page state and FShowMsg the state
 * to return to when a message goes. Controls are made late, at the first show, and the first
 * FormShow also sets up devices and options. A load runs from InitiateLoading to FinaliseLoading,
 * where AutoShowView picks the next page. Closing passes through done and FormCloseQuery, which
 * can put it off until running work has ended.
 */
#include "sync/ui/SyncForm.h"

#include "db/BaseUtils.h"
#include "db/FormSaver.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Paths.h"
#include "platform/widgets/Ribbon.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncSQLiteStorage.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/devices/SyncDeviceHandler.h"
#include "sync/network/SyncHandler.h"
#include "sync/ui/DebugForm.h"
#include "sync/ui/RecordCompare.h"
#include "sync/ui/SyncCompareTree.h"
#include "sync/ui/SyncFormLegend.h"
#include "sync/ui/SyncInfoForm.h"
#include "sync/ui/SyncInfoInstance.h"
#include "sync/ui/SyncInlineHelp.h"
#include "sync/ui/SyncLocalAddresses.h"
#include "sync/ui/SyncPictures.h"
#include "sync/ui/SyncTreeLock.h"
#include "sync/ui/SyncWindowFont.h"
#include "sync/utils/ProgramLog.h"
#include "sync/utils/SyncLog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

namespace synchronisation {

using namespace platform::widgets;

namespace {

// Set by the constructor and cleared by the destructor; the window is owned elsewhere.
TSyncForm *TheForm = nullptr;

// Built anew at each call from the current DataPath. Both callers check first that DataPath is not
// empty, since the name would otherwise have no folder.
QString synchronisationIni()
{
    return platform::rtl::JoinPath(TAppContext::DataPath, QStringLiteral("Synchronisation.ini"));
}

} // namespace

// Null before a window is made and after it is gone, so callers have to test the result.
TSyncForm *SyncForm()
{
    return TheForm;
}

TSyncForm::TSyncForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SyncForm"));
    setWindowTitle(QStringLiteral("Synchronisation"));
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
        | Qt::WindowCloseButtonHint);
    setMinimumSize(720, 640);
    // The minimum set above is larger in both directions, so Qt raises 704 x 601 to 720 x 640.
    resize(704, 601);
    // Tahoma with a character height of 11 pixels; the ribbon and every page inherit it.
    QFont tahoma = font();
    tahoma.setFamilies(SyncWindowFontFamilies(tahoma.family()));
    tahoma.setPixelSize(11);
    setFont(tahoma);
    // Normally the controls wait for setVisible; with the flag set they exist before FormCreate
    // runs.
    if (MakeEveryControlAtOnce)
        content();
    FMarquee = new QTimer(this);
    FMarquee->setInterval(60);
    // Counting from 0, the bar takes the values 0, 5, ... 100, and the next step gives 105 % 105 =
    // 0. That is 21 values, so one round takes about 1.26 seconds at 60 ms a step.
    connect(FMarquee, &QTimer::timeout, this,
        [this] { LoadingBar()->setValue((LoadingBar()->value() + 5) % 105); });
    makeConnectTimer();
    // Set before FormCreate, so that code called from there already finds the window through
    // SyncForm().
    TheForm = this;
    FormCreate();
}

TSyncForm::~TSyncForm()
{
    FormDestroy();
    // A window made later may have taken the entry over; then it must stay.
    if (TheForm == this)
        TheForm = nullptr;
}

// Runs Body and lets no exception out, because Qt's event handling does not expect one to pass
// through it. The caller goes on after a failure, so any result that Body fills needs a cautious
// start value, as close = false in done.
void TSyncForm::guarded(const char *Caption, const std::function<void()> &Body)
{
    try {
        Body();
    } catch (const std::exception &ex) {
        LogException(syncLogErrors, QStringLiteral("TSyncForm.") + QLatin1String(Caption), ex);
        platform::dialogs::DialogService()->ShowMessage(
            ExceptionMessage(ex), SyncText(sError), platform::dialogs::TMessageKind::Error);
    } catch (...) {
        // Something thrown that is not a std::exception has no text to show, so it is only logged.
        LogMessage(syncLogErrors, QStringLiteral("TSyncForm.") + QLatin1String(Caption),
            QStringLiteral("Unbekannter Fehler"));
    }
}

// ---------------------------------------------------------------------------------------
// Creation, show, closing, destruction

void TSyncForm::FormCreate()
{
    // The window's place comes back from "Synchronisation.ini", section "SyncForm".
    if (!TAppContext::DataPath.isEmpty()) {
        // A settings file that cannot be read is logged and the window still opens.
        try {
            db::TFormSaver saver(synchronisationIni(), db::stIni);
            saver.SetDefaultSettings(false);
            saver.LoadFormState(this);
        } catch (const std::exception &ex) {
            LogException(syncLogErrors, QStringLiteral("TSyncForm.FormCreate"), ex);
        }
    }
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The help page comes first; AutoShowView later leaves it through SetFirstSteps once there is
    // an external storage.
    FShowFirstStep = true;
    FShow = vcHelp;
    try {
        FStorages = std::make_unique<TSyncStorageLists>(*this);
    } catch (...) {
    }
    // The network handler lives as long as the window.
    TSyncHandler *handler = CreateSyncHandler();
    // Makes the next FormShow take its first-show path.
    FConfigsLoaded = false;
    if (handler) {
        // The callback is attached only in the next statement, so the present listening state is
        // taken over by hand.
        OnHandlerStateChanged(1, handler->IsListenToNetwork());
        handler->OnStateChanged = [this](std::int32_t Which, bool Value) {
            guarded("OnHandlerStateChanged", [=, this] { OnHandlerStateChanged(Which, Value); });
        };
        // These callbacks capture this and must not be called once the window is gone; FormDestroy
        // therefore ends the handler with FreeSyncHandler.
        handler->OnInitialised
            = [this] { guarded("OnHandlerInitialised", [this] { OnHandlerInitialised(); }); };
        // A change of user runs the same steps as the initialisation, which refreshes the document
        // name.
        handler->OnUserChanged = handler->OnInitialised;
        handler->OnConnection
            = [this](const std::shared_ptr<TSyncConnection> &Connection, bool Flag) {
                  guarded("OnNetworkConnectionChanged", [&, this] {
                      // FormDestroy resets FStorages before it frees the network handler, so a
                      // connection event in between finds a null pointer here.
                      if (FStorages)
                          FStorages->OnNetworkConnectionChanged(Connection, Flag);
                  });
              };
    }
    // The member keeps the handler so that FormDestroy can unregister the same object.
    FTranslateHandler = MakeTranslateHandler([this] { TranslateElements(); });
    RegisterTranslateHandler(FTranslateHandler);
    // The wheel over any of the window's controls (ribbon and backstage view included)
    // passes the window first.
    qApp->installEventFilter(this);
}

bool TSyncForm::MakeEveryControlAtOnce = false;

// If making the content fails, guarded reports it and the window is shown all the same.
void TSyncForm::setVisible(bool Visible)
{
    // Made while the window is still hidden, so that it shows as one made at once does.
    if (Visible && !isContentMade())
        guarded("content", [this] { content(); });
    QDialog::setVisible(Visible);
}

// Each part is guarded by itself, so one that fails does not keep the others or FormShow from
// running. FormShow runs at every show event and has to cope with repeats.
void TSyncForm::showEvent(QShowEvent *event)
{
    // The backstage view, the server page and the pictures are made when the window first shows: a
    // start of the library that never shows the window does without them.
    if (!isBackstageMade())
        guarded("backstage", [this] { backstage(); });
    if (!FServerPanel)
        guarded("buildServerPage", [this] { buildServerPage(); });
    if (!FPicturesMade)
        guarded("makeFirstShowPictures", [this] { makeFirstShowPictures(); });
    QDialog::showEvent(event);
    guarded("FormShow", [this] { FormShow(); });
}

void TSyncForm::makeFirstShowPictures()
{
    // Set before the work, so a picture that fails is not tried again at each later show.
    FPicturesMade = true;
    WinClose()->SetIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    IPPortWarn()->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    ActivityIndicator1()->setPixmap(style()->standardPixmap(QStyle::SP_BrowserReload));
    FNotesPicture->setPixmap(ImgApple().scaledToWidth(160, Qt::FastTransformation));
    // The translation gave the legend its lines in the current language.
    PaintLegendIcons(FLegendIcons);
    showNetworkIcon();
}

void TSyncForm::FormShow()
{
    // Both flags may be left from the last close. A kept FCloseAccepted would let the next close
    // through with no check for running work.
    FWansClose = false;
    FCloseAccepted = false;
    OnHandlerStateChanged(1, SyncHandler() && SyncHandler()->IsListenToNetwork());
    const bool first = !FConfigsLoaded;
    // Later shows only rescan the Android side, and only if its support is in order.
    if (!first) {
        if (FDroidUSBState == sfOK && FDroidHandler)
            FDroidHandler->Rescan();
    } else {
        // Both supports are created and their problems asked about first, because the tests below
        // read the resulting states. They are activated only after the storages have been brought
        // up to date.
        createDeviceSupport(TSyncDeviceKind::Apple);
        createDeviceSupport(TSyncDeviceKind::Droid);
        askDeviceProblem(TSyncDeviceKind::Apple);
        askDeviceProblem(TSyncDeviceKind::Droid);
        if (FAppleUSBState == sfDisabled)
            USBApple()->setChecked(false);
        if (FDroidUSBState == sfDisabled)
            USBDroid()->setChecked(false);
        readOptions();
        if (TSyncHandler *handler = SyncHandler())
            editPort()->setValue(handler->TCPPort().toInt());
        // From here SyncRibbonMenuTabChanging applies the ribbon settings instead of just
        // recording them, so this must come before SetActiveTab below. If an earlier step throws,
        // the flag stays false and the next show repeats the first-show steps.
        FConfigsLoaded = true;
    }
    FStorages->EnsureLocalStorage();
    // The local side is loaded again when its state is lsPeeding, whatever the options say;
    // outdated metadata alone counts only with AutoReload ticked.
    if (TSyncStorage *local = FStorages->CurrentLocalStorage()) {
        if (local->LoadState() == lsPeeding
            || (AutoReload()->isChecked() && local->NeedMetaLoading()))
            FStorages->UpdateStorage(local);
    }
    // The external side does not depend on AutoReload: it is loaded when it is ready and its
    // metadata is due.
    if (TSyncStorage *other = FStorages->CurrentOtherStorage()) {
        if (FStorages->IsOtherStorageReady(false) && other->NeedMetaLoading())
            FStorages->UpdateStorage(other);
    }
    if (first) {
        SyncRibbonPanel()->SetActiveTab(TabLegend());
        activateDeviceSupport();
        TSyncHandler *handler = SyncHandler();
        btnServerReg()->SetVisible(
            handler && handler->ServerRegistration().FExists && TAppContext::IsClientServer);
    }
    RemoteWarning()->setVisible(db::DetectRemoteSession());
    const bool appleActive = FAppleHandler && FAppleHandler->IsActive();
    // Without an Apple handler the installation is asked directly. The warning needs both: a store
    // edition present and no active handler.
    const bool storeEdition
        = FAppleHandler ? FAppleHandler->HasStoreEdition() : IsSyncStoreEditionInstalled();
    iTunesWarning()->setVisible(!appleActive && storeEdition);
    // A blocking message disables the ribbon in ShowDlg; a new show starts with it usable.
    SyncRibbonMenu()->setEnabled(true);
    AlignMsg();
    raise();
    activateWindow();
    emit ShowStarted();
}

// WinCloseClick and closeEvent end here, and so does Escape through QDialog::reject. If the query
// refuses or throws, close stays false and the window remains open. Only closeAsAsked goes round
// this by calling QDialog::done itself.
void TSyncForm::done(int Result)
{
    bool close = false;
    guarded("FormCloseQuery", [&, this] { close = FormCloseQuery(); });
    if (!close)
        return;
    if (FInlineHelp && FInlineHelp->isVisible())
        FInlineHelp->close();
    QDialog::done(Result);
}

void TSyncForm::closeEvent(QCloseEvent *event)
{
    // The title bar's close button: like Escape, a Cancel through the close query.
    event->ignore();
    done(2);
    // done may have been refused, and only a window that is really hidden may accept the event.
    if (!isVisible())
        event->accept();
}

bool TSyncForm::FormCloseQuery()
{
    // Set by closeAsAsked, when the close has already been granted.
    if (FCloseAccepted)
        return true;
    // While the synchronisation page is up the close is refused without a message.
    if (FShow == vcSync)
        return false;
    if (FShow == vcFind)
        HideRibbonlessDlg();
    else if (FShow == vcComp)
        HideComparePanel(nullptr);
    else if (FShow == vcMsg) {
        // Two steps: HideDlg goes back to the page under the message, then HideRibbonlessDlg goes
        // on to a base page. A message over the find page thus leads from vcMsg to vcFind and then
        // to vcHelp or vcData.
        HideDlg();
        HideRibbonlessDlg();
    }
    if (IsTreeLocked() || (FStorages && FStorages->IsLoadingStorage())) {
        // FinaliseLoading finds this flag when the load ends and closes the window through
        // closeAsAsked. Until then the blocking message keeps the ribbon disabled.
        FWansClose = true;
        ShowMsg(SyncText(sEndingTasks), QString(), true);
        return false;
    }
    return true;
}

void TSyncForm::WinCloseClick()
{
    done(1);
}

// Called from the destructor, so nothing may be thrown out of it; the separate try blocks also let
// the later steps run when an earlier one fails. The order counts: whatever uses the rows and
// storages ends first, then the storages go, then the network handler and at last the device
// handlers.
void TSyncForm::FormDestroy()
{
    // The page stops using the window; a running check keeps its client until it ends.
    try {
        freeServerPage();
    } catch (...) {
    }
    if (FTranslateHandler)
        UnregisterTranslateHandler(FTranslateHandler);
    FTranslateHandler.reset();
    // No disconnect events while the handlers stop: the event goes first.
    for (ISyncDeviceHandler *handler : { FDroidHandler.get(), FAppleHandler.get() }) {
        // Inside the loop, so that a handler failing to stop does not keep the other one running.
        try {
            if (handler)
                handler->Deactivate(true);
        } catch (...) {
        }
    }
    try {
        if (!TAppContext::DataPath.isEmpty()) {
            db::TFormSaver saver(synchronisationIni(), db::stIni);
            saver.SaveFormState(this);
        }
    } catch (...) {
    }
    // A text transfer still running ends before its storage goes.
    FTextProcess.reset();
    // A compare's worker ends, and the compare with its records goes, before the rows and
    // storages it uses go.
    if (FRecordCompare)
        FRecordCompare->WaitForWorker();
    FRecordCompare.reset();
    try {
        // The device handlers are stopped by now but still exist, and are released only after the
        // storages.
        FStorages.reset();
    } catch (...) {
    }
    try {
        FreeSyncHandler();
    } catch (...) {
    }
    try {
        FAppleHandler.reset();
    } catch (...) {
    }
    try {
        FDroidHandler.reset();
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------
// Keys, wheel, resize

namespace {

// The keys the window takes before the control with the focus: Ctrl+A with or without Alt,
// Ctrl+Alt+S and Ctrl+Alt+D.
bool isWindowKey(const QKeyEvent *Key)
{
    const Qt::KeyboardModifiers held = Key->modifiers();
    if (!(held & Qt::ControlModifier))
        return false;
    // Ctrl+S without Alt gives false and reaches the focused control. Further modifiers are not
    // looked at, so Ctrl+Shift+A counts as Ctrl+A.
    return Key->key() == Qt::Key_A
        || ((held & Qt::AltModifier) && (Key->key() == Qt::Key_S || Key->key() == Qt::Key_D));
}

} // namespace

// Does not test Ctrl itself; eventFilter passes on only keys that isWindowKey has accepted.
void TSyncForm::FormKeyDown(QKeyEvent *Key)
{
    if (Key->key() == Qt::Key_A) {
        // The simple view refreshes every row's status: not while a load or a run changes
        // rows.
        if (synchronisation::IsTreeLocked(false) || (FStorages && FStorages->IsLoadingStorage())) {
            platform::dialogs::DialogService()->Beep();
            return;
        }
        EasyView()->setChecked(!EasyView()->isChecked());
    }
    // S opens the debug window with true for Databases, D with false.
    if ((Key->modifiers() & Qt::AltModifier)
        && (Key->key() == Qt::Key_S || Key->key() == Qt::Key_D))
        OpenDebugForm(Key->key() == Qt::Key_S);
}

void TSyncForm::OpenDebugForm(bool Databases)
{
    TDebugForm *debug = DebugForm();
    if (!debug)
        return;
    // The app copy's path only for an app-database storage.
    TSyncStorage *other = FStorages->CurrentOtherStorage();
    QString sqlitePath;
    // The cast gives null for another kind of storage and for no storage at all; the path then
    // stays empty.
    if (auto *app = dynamic_cast<TSyncSQLiteStorage *>(other))
        sqlitePath = app->GetDatabasePath();
    debug->SetSources(FStorages->Find(other), DebugDataContext(), sqlitePath);
    debug->ShowTab(Databases);
}

bool TSyncForm::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The filter sits on the application and sees events of every object in it. The widget test
    // must come before the cast, and window() keeps keys typed in other windows out.
    if ((type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == this
        && isWindowKey(static_cast<QKeyEvent *>(event))) {
        // Before the control with the focus (the tree would take Ctrl+A as "select all"); the
        // override only keeps the key from becoming a shortcut.
        if (type == QEvent::ShortcutOverride) {
            // Qt asks with ShortcutOverride first; once accepted, the key comes again as a
            // KeyPress, and that one does the work.
            event->accept();
            return true;
        }
        guarded("FormKeyDown", [&, this] { FormKeyDown(static_cast<QKeyEvent *>(event)); });
        // The key is used up even if FormKeyDown only beeped, so the focused control never sees
        // it.
        return true;
    }
    if (event->type() == QEvent::Wheel && watched->isWidgetType()) {
        // The wheel goes to the control under the mouse cursor; only the window's own.
        auto *under = static_cast<QWidget *>(watched);
        QWidget *at = under;
        // Climbs until it meets this window or runs out of parents. Unlike window() above, this
        // also accepts a popup that has this window among its parents.
        while (at && at != this)
            at = at->parentWidget();
        bool handled = false;
        if (at)
            guarded("FormMouseWheel",
                [&, this] { handled = FormMouseWheel(under, static_cast<QWheelEvent *>(event)); });
        if (handled)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TSyncForm::FormMouseWheel(QWidget *Under, QWheelEvent *Event)
{
    // The first scroll box among the control and its parents scrolls; the views of the
    // window (tree, lists) keep their own wheel handling.
    for (QWidget *at = Under; at; at = at->parentWidget()) {
        auto *box = qobject_cast<QScrollArea *>(at);
        if (!box)
            continue;
        QScrollBar *bar = box->verticalScrollBar();
        const int delta = Event->angleDelta().y();
        // Only the direction counts. With a delta of 120 and a single step of 20 the bar goes from
        // 300 to 300 - 3 * 20 = 240, and a delta of 15 moves it just as far. A delta of 0 moves
        // nothing.
        const int sign = delta > 0 ? 1 : (delta < 0 ? -1 : 0);
        bar->setValue(bar->value() - 3 * sign * bar->singleStep());
        // The event counts as handled even when the bar is at its end, so an outer scroll box does
        // not take over.
        return true;
    }
    return false;
}

void TSyncForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    FormResize();
}

void TSyncForm::FormResize()
{
    // The content test comes first, so that a resize before the content exists does not touch its
    // pages.
    if (isContentMade() && MainPages()->currentWidget() == msgPage())
        AlignMsg();
}

void TSyncForm::AlignMsg()
{
    // Centres the box, moved by 2 pixels: a page 500 high and a box 200 high give (500 - 200 + 4)
    // / 2 = 152 instead of 150. A box larger than the page gets a negative position and sticks out
    // on both sides.
    const int top = (msgPage()->height() - PanelMsgOuter()->height() + 4) / 2;
    const int left = (msgPage()->width() - PanelMsgOuter()->width() + 4) / 2;
    PanelMsgOuter()->move(left, top);
}

// ---------------------------------------------------------------------------------------
// Page state machine and message page

void TSyncForm::ShowViewPage()
{
    // The value of FShow is the position in this array, so a new state and its page have to be
    // added at the same place.
    QWidget *pages[]
        = { helpPage(), bookPage(), msgPage(), findPage(), compPage(), syncPage(), serverPage() };
    if (int(FShow) < 0 || int(FShow) >= int(std::size(pages)))
        throw ESyncException(QStringLiteral("FShow hat unbekannten Wert."));
    MainPages()->setCurrentWidget(pages[FShow]);
    // FormResize skips the box while another page is shown, so its place may be out of date by
    // now.
    if (FShow == vcMsg)
        AlignMsg();
}

void TSyncForm::SyncRibbonMenuTabChanging(RibbonTab *Tab)
{
    if (!FConfigsLoaded) {
        // Before the options are loaded the ribbon's state is only remembered, not changed.
        FShowGroups = SyncRibbonMenu()->GroupsVisible();
    } else if (Tab) {
        SyncRibbonMenu()->SetGroupsVisible(FShowGroups);
        SyncRibbonMenu()->SetMinimizeAllowed(true);
        SyncRibbonMenu()->SetMinimizeOnTabDoubleClick(true);
    } else {
        // No tab is active, as on the pages without a ribbon. The state is saved before the groups
        // are hidden, so that the next active tab can bring it back.
        FShowGroups = SyncRibbonMenu()->GroupsVisible();
        SyncRibbonMenu()->SetMinimizeAllowed(false);
        SyncRibbonMenu()->SetMinimizeOnTabDoubleClick(false);
        SyncRibbonMenu()->SetGroupsVisible(false);
    }
    ShowViewPage();
}

void TSyncForm::HideRibbonlessDlg()
{
    FShow = FShowFirstStep ? vcHelp : vcData;
    // A message still open then also returns to this base page and not to the page just left.
    FShowMsg = FShow;
    bookTab()->SetTabVisible(true);
    // If the tab is active already, setting it again would change nothing, so the page is shown
    // directly; otherwise the page switch is left to the tab change.
    if (SyncRibbonMenu()->ActiveTab() == bookTab())
        ShowViewPage();
    else
        SyncRibbonMenu()->SetActiveTab(bookTab());
}

void TSyncForm::HideDialogs()
{
    // The information window shows a row of the side that changes.
    if (TSyncInfoForm *info = SyncInfoForm(); info && info->isVisible())
        info->done(QDialog::Rejected);
    if (FShow == vcSync)
        return;
    // Help and data are the base pages and have nothing to close. The comparison has its own way
    // out below; the others go back through HideRibbonlessDlg.
    if (FShow == vcHelp || FShow == vcData)
        return;
    if (FShow == vcComp)
        HideComparePanel(nullptr);
    else
        HideRibbonlessDlg();
}

void TSyncForm::SetFirstSteps(bool Visible)
{
    FShowFirstStep = Visible;
    if (Visible) {
        FShow = vcHelp;
        MainPages()->setCurrentWidget(helpPage());
    } else {
        // The data tab and the tree's page both come first.
        const int tab = SyncRibbonMenu()->Tabs().indexOf(SyncRibbonMenu()->ActiveTab());
        // Tab 0 gets the tree's page; any other tab gets the page with its own index, so the order
        // of tabs and pages has to match. With no active tab the index is -1, and the stacked
        // widget keeps its page.
        MainPages()->setCurrentIndex(tab == 0 ? MainPages()->indexOf(bookPage()) : tab);
        FShow = vcData;
    }
    // Has to follow the change of FShowFirstStep, which ToggleButtons reads.
    ToggleButtons();
}

void TSyncForm::ShowDlg(const QString &Msg, const QString &Title, bool Blocking, bool DownloadLink)
{
    AlignMsg();
    Label2()->setText(Title);
    NativClientBox()->setVisible(DownloadLink);
    FDownloadLink = DownloadLink;
    SyncRibbonMenu()->setEnabled(!Blocking);
    // The button shows only when the message may be dismissed and no ribbon tab is active to leave
    // the page by.
    MsgBoxButton()->setVisible(!Blocking && !SyncRibbonMenu()->ActiveTab());
    // The texts break their lines with carriage returns.
    Label4()->setText(QString(Msg).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    // A second message must not store vcMsg here, or HideDlg could not get back. With message B
    // over message A over the find page, FShowMsg stays vcFind.
    if (FShow != vcMsg)
        FShowMsg = FShow;
    FShow = vcMsg;
    MainPages()->setCurrentWidget(msgPage());
    // Repeated because the new texts and the shown or hidden parts can change the sizes the first
    // call used.
    AlignMsg();
}

void TSyncForm::ShowErr(const QString &Msg, const QString &Title, bool Blocking, bool DownloadLink)
{
    MsgBoxIcon()->setPixmap(style()->standardPixmap(QStyle::SP_MessageBoxCritical));
    MsgBoxIcon()->show();
    ActivityIndicator1()->hide();
    ShowDlg(Msg, Title.isEmpty() ? SyncText(sSyncNotPossible) : Title, Blocking, DownloadLink);
}

void TSyncForm::ShowMsg(const QString &Msg, const QString &Title, bool Blocking)
{
    MsgBoxIcon()->setPixmap(style()->standardPixmap(QStyle::SP_MessageBoxInformation));
    MsgBoxIcon()->show();
    ActivityIndicator1()->hide();
    ShowDlg(Msg, Title.isEmpty() ? SyncText(sNote) : Title, Blocking, false);
}

// Disables the ribbon and offers no button, so the caller has to end it with HideDlg.
void TSyncForm::ShowPrg(const QString &Msg, const QString &Title)
{
    MsgBoxIcon()->hide();
    ActivityIndicator1()->show();
    ShowDlg(Msg, Title.isEmpty() ? SyncText(sProcessing) : Title, true, false);
}

void TSyncForm::HideDlg()
{
    ActivityIndicator1()->hide();
    SyncRibbonMenu()->setEnabled(true);
    MainPages()->setEnabled(true);
    // Without an open message FShow stays, and the call only enables the controls and shows the
    // current page again.
    if (FShow == vcMsg)
        FShow = FShowMsg;
    ShowViewPage();
}

// ---------------------------------------------------------------------------------------
// Loading indication and the view after loading

void TSyncForm::InitiateLoading()
{
    // A running chunk stands for the marquee: the style's busy animation draws with the
    // application's worker pool, which would outlive the library.
    LoadingBar()->setProperty("marquee", true);
    FMarquee->start();
    // Not blocking, so the ribbon stays usable during a load; only the tree is disabled.
    ShowMsg(SyncText(sLoadingData), SyncText(sNote), false);
    cxTreeList1()->setEnabled(false);
}

void TSyncForm::FinaliseLoading()
{
    FMarquee->stop();
    LoadingBar()->setProperty("marquee", false);
    LoadingBar()->setValue(0);
    cxTreeList1()->setEnabled(true);
    AutoShowView();
    // Checked after AutoShowView, so a close that was waiting wins over any message about the
    // load.
    if (FWansClose)
        closeAsAsked();
    // An external side may have been waiting to be cleared; EndTreeUpdate does the same when the
    // tree lock ends.
    FStorages->ClearPendingOther();
}

// Calls QDialog::done directly, because FormCloseQuery has already been asked and had only put the
// close off. The flag is set first, so that a query arising on the way gets through; FormShow
// clears it again.
void TSyncForm::closeAsAsked()
{
    HideDlg();
    FCloseAccepted = true;
    QDialog::done(2);
}

namespace {

QString withRefreshHint(TSyncTextKey Key)
{
    // ShowDlg turns each carriage return into a line feed, so the two make an empty line before
    // the hint.
    return SyncText(Key) + QStringLiteral("\r\r") + SyncText(sLoadPleaseRefresh);
}

} // namespace

void TSyncForm::AutoShowView()
{
    QString local;
    bool link = false;
    if (TSyncStorage *storage = FStorages->CurrentLocalStorage()) {
        // States without a case leave the text empty, and an empty text means there is nothing to
        // report for this side.
        switch (storage->InitState()) {
        case syncInitConnectionProblem:
            local = withRefreshHint(sLoadConnectionErrorLocal);
            break;
        case syncInitDatabaseStateRestoring:
            local = SyncText(sHostDbRecovering);
            break;
        case syncInitDatabaseStateEmergency:
            local = SyncText(sHostDbEmergency);
            break;
        case syncInitDatabaseStateSuspect:
            local = SyncText(sHostDbSuspect);
            break;
        case syncInitDatabaseStateOffline:
            local = SyncText(sHostDbOffline);
            break;
        case syncInitDatabaseStateOther:
            local = SyncText(sHostDbUnknownState);
            break;
        case syncInitODBCDrivers:
            local = SyncText(sLoadDriverErrorLocal);
            // Only the driver problem asks for the download link, which ShowDlg shows as
            // NativClientBox.
            link = true;
            break;
        case syncInitOtherProblem:
            local = withRefreshHint(sLoadUnknownErrorLocal);
            break;
        default:
            break;
        }
    }
    QString other;
    TSyncStorage *external = FStorages->CurrentOtherStorage();
    if (external) {
        switch (external->InitState()) {
        case syncInitConnectionProblem:
            other = withRefreshHint(sLoadConnectionErrorExternal);
            break;
        case syncInitObjCiTunes:
            other = SyncText(sLoadITunesIncompatible);
            break;
        case syncInitMissingDatabase:
            other = SyncText(sLoadAppDbNotInitialised);
            break;
        case syncInitOpenTasks:
            other = SyncText(sLoadAppOpenTasks);
            break;
        case syncInitOtherProblem:
            other = SyncText(sLoadUnknownErrorExternal);
            // The storage over an Apple device's files.
            if (external->StorageType() == syncUSBApple)
                other += QStringLiteral("\r\r") + SyncText(sLoadDeviceLocked);
            other += QStringLiteral("\r\r") + SyncText(sLoadPleaseRefresh);
            break;
        case syncInitAppToOld:
            other = SyncText(sLoadAppTooOld);
            break;
        default:
            break;
        }
    }
    btnCfg()->SetEnabled(external != nullptr);
    if (!local.isEmpty() || !other.isEmpty()) {
        QString text = local;
        // If both sides have a problem, both texts appear with an empty line between them; a
        // single one stands alone.
        if (!other.isEmpty())
            text = text.isEmpty() ? other : text + QStringLiteral("\r\r") + other;
        ShowErr(text, QString(), false, link);
    } else {
        HideDlg();
        // SetFirstSteps would replace the synchronisation page, so that page is left alone.
        // Otherwise a missing external storage leads to the help page.
        if (FShow != vcSync)
            SetFirstSteps(external == nullptr);
    }
    // The error branch does not pass through SetFirstSteps, so the buttons are refreshed here for
    // both.
    ToggleButtons();
    SetLegendeCap();
}

bool TSyncForm::CanInteract()
{
    // This is the member IsTreeLocked, which also counts a running compare.
    return !IsTreeLocked() && !FStorages->IsLoadingStorage() && !IsInProcess()
        && FStorages->IsLocalStorageReady(false) && FStorages->IsOtherStorageReady(false);
}

void TSyncForm::ToggleButtons()
{
    const bool ready = FStorages && FStorages->IsLocalStorageReady(false)
        && FStorages->IsOtherStorageReady(false) && !FShowFirstStep;
    btnStart()->SetEnabled(ready);
    btnSelect()->SetEnabled(ready);
    TSyncTreeData *row = SelectedTreeData();
    // Nodes at level 0 do not count as rows to act on. A true onRow also proves that row is not
    // null, which the compare test below relies on.
    const bool onRow = !FShowFirstStep && row && row->Node() && row->Node()->Level() > 0;
    btnInfoToggle()->SetEnabled(onRow);
    btnDelete()->SetEnabled(onRow && FStorages && !FStorages->IsOtherStorageReadOnly());
    btnCompare()->SetEnabled(onRow && row->IsUseable() && row->SupportsCompare());
}

bool TSyncForm::IsTreeLocked()
{
    // The member hides the free function of the same name, so the namespace has to be written out,
    // here and in the methods below.
    return synchronisation::IsTreeLocked(false) || FCompareUses > 0;
}

void TSyncForm::BeginTreeUpdate()
{
    synchronisation::BeginTreeUpdate(-1);
}

void TSyncForm::EndTreeUpdate()
{
    // The lock is released before it is tested: if it is still held elsewhere or a compare is
    // running, nothing is cleared yet. Otherwise the clearing waits for the event loop, after the
    // caller has finished, and Qt drops it if the window is destroyed first.
    synchronisation::EndTreeUpdate();
    // An external side that waited for the lock is cleared once it is free.
    if (!IsTreeLocked() && FStorages)
        QMetaObject::invokeMethod(
            this,
            [this] { guarded("ClearPendingOther", [this] { FStorages->ClearPendingOther(); }); },
            Qt::QueuedConnection);
}

void TSyncForm::ClearSelectedTreeData()
{
    synchronisation::ClearSelectedTreeData();
}

// ---------------------------------------------------------------------------------------
// Handler events

void TSyncForm::OnHandlerInitialised()
{
    LogMessage(syncLogNotes, QString(), SyncText(sSyncInitialised));
    UpdateDocumentName();
}

void TSyncForm::UpdateDocumentName()
{
    const TSyncHandler *handler = SyncHandler();
    QString name = SyncText(sProductName);
    if (handler)
        name += QLatin1Char(' ') + QString::number(handler->YearVersion());
    if (TAppContext::IsClientServer)
        name += QStringLiteral(" CS");
    // Controls made later take it with the window's texts.
    if (isContentMade())
        SyncRibbonMenu()->SetDocumentName(name);
}

void TSyncForm::OnHandlerStateChanged(int Which, bool Value)
{
    // 1 stands for the listening state that FormCreate and FormShow pass in; other numbers are
    // ignored.
    if (Which != 1)
        return;
    FNetworkReady = Value;
    RefreshNetworkDisplay();
}

// ---------------------------------------------------------------------------------------
// The source menu and what the storage lists ask of the window

void TSyncForm::BtnSourceClick()
{
    // showMenu returns only after the menu has closed, so a click while it is open must not start
    // it again.
    if (BtnSource()->IsOpen())
        return;
    if (auto *button = qobject_cast<QToolButton *>(SyncRibbonMenu()->ItemWidget(BtnSource())))
        button->showMenu();
}

void TSyncForm::PopupSourcePopup()
{
    FStorages->RefreshSourceList(0);
}

void TSyncForm::BtnSourceSelect(RibbonListItem *List)
{
    if (!List || List->ItemIndex() < 0)
        return;
    // The entry holds an untyped pointer, so whoever fills the lists has to store a TSyncStorage
    // pointer and keep it valid while it is listed.
    FStorages->ApplyOtherStorage(static_cast<TSyncStorage *>(List->Data(List->ItemIndex())));
}

void TSyncForm::BtnSourceFileClick()
{
    // The second filter matches one fixed file name: a backup folder is opened by picking that
    // file in it. An empty path leaves the current source as it is.
    const QString path = platform::dialogs::DialogService()->ChooseOpenFile(
        QStringLiteral("Synchronisations-Datei auswählen"), QString(),
        QStringLiteral("Synchronisations-Datei (.zoks) (*.zoks);;Backup Ordner (AppData.db3)"));
    if (!path.isEmpty())
        FStorages->OpenStorageFile(path, true);
}

void TSyncForm::OnFirstStep(int Tag)
{
    if (!FInlineHelp)
        return;
    FInlineHelp->show();
    FInlineHelp->raise();
    FInlineHelp->HelpLink(Tag);
}

void TSyncForm::ShowSource(const TSyncStorage *Storage)
{
    if (Storage) {
        BtnSource()->SetCaption(Storage->DisplayName());
        BtnSource()->setProperty("iconIndex", Storage->IconIndex());
    } else {
        BtnSource()->SetCaption(SyncText(sChooseOrAdd));
        // -1 stands for no icon.
        BtnSource()->setProperty("iconIndex", -1);
    }
}

void TSyncForm::SetSourceConfigEnabled(bool Value)
{
    btnCfg()->SetEnabled(Value);
}

// Kinds other than 1 to 3 give null, which the caller has to expect.
RibbonListItem *TSyncForm::SourceList(int Kind)
{
    switch (Kind) {
    case 1:
        return LstDevices();
    case 2:
        return LstClouds();
    case 3:
        return LstFiles();
    default:
        return nullptr;
    }
}

bool TSyncForm::IsSourceMenuOpen()
{
    // Without content the menu counts as closed, and the button is not touched.
    return isContentMade() && BtnSource()->IsOpen();
}

void TSyncForm::SetNoDevicesVisible(bool Value)
{
    NteNoDevices()->SetVisible(Value);
}

void TSyncForm::ShowWindowModal()
{
    // Returns only when the dialog has ended, so a refused or delayed close keeps the caller
    // waiting.
    exec();
}

TSyncTreeNode *TSyncForm::TreeRootNode()
{
    return CompareTree()->RootNode();
}

void TSyncForm::ShowFileError(const QString &Text, const QString &Caption)
{
    // A message box instead of the message page, so FShow and the visible page stay as they are.
    platform::dialogs::DialogService()->ShowMessage(
        Text, Caption, platform::dialogs::TMessageKind::Error);
}

} // namespace synchronisation
