#pragma once

#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncStorageList.h"

#include <QDialog>

#include <map>
#include <memory>

class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QCheckBox;
class QComboBox;
class QSpinBox;
class QTimer;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform::widgets {
class Ribbon;
class RibbonBackstageTab;
class RibbonBackstageView;
class RibbonButton;
class RibbonGroup;
class RibbonItem;
class RibbonListItem;
class RibbonSeparator;
class RibbonStatic;
class RibbonSubMenu;
class RibbonTab;
} // namespace platform::widgets

namespace synchronisation {

class ISyncDeviceHandler;
class TCompareView;
class TRecordCompare;
class TServerPanel;
class TSyncHandler;
class TSyncHelpLinkLabel;
class TSyncCompareTree;
class TSyncFindPage;
class TSyncInlineHelp;
class TSyncTreeNode;
class TSyncTreeRoot;
class TSyncTreeData;
class TSyncProcess;
class TSyncProgressTree;
class TSyncTextProcess;
struct TSyncProgressBar;

enum TSyncFunctionState { sfOK, sfDisabled, sfProblem };
enum TVisibleContent { vcHelp, vcData, vcMsg, vcFind, vcComp, vcSync, vcServer };

// The synchronisation library's one main window: a ribbon over a page control whose pages
// show the first steps, the comparison tree, messages and the ribbonless contents, and a
// backstage view with the legend and the options. It owns the network handler, the storage
// lists with both current storages and the device handlers; the library's start-up creates
// it and Finalize frees it. Every member runs on the main thread.
class TSyncForm : public QDialog, public ISyncStorageListOwner
{
    Q_OBJECT

public:
    explicit TSyncForm(QWidget *parent = nullptr);
    ~TSyncForm() override;

    // Every way of closing passes the close query; WinClose ends a modal show with 1.
    void done(int Result) override;
    // The controls are made before the window first shows, or when one of them is first asked
    // for: a start of the library that never shows the window measures no text. A caller that
    // looks controls up by name makes them first.
    void setVisible(bool Visible) override;
    void MakeControls() { content(); }
    // Only tests set it: a window made while it is set makes its controls at once, for a
    // comparison with one that makes them when they are first needed.
    static bool MakeEveryControlAtOnce;

    // Message page: error, information and progress, and their common part.
    void ShowErr(const QString &Msg, const QString &Title, bool Blocking, bool DownloadLink);
    void ShowMsg(const QString &Msg, const QString &Title, bool Blocking);
    void ShowPrg(const QString &Msg, const QString &Title);
    void ShowDlg(const QString &Msg, const QString &Title, bool Blocking, bool DownloadLink);
    void HideDlg();
    // Raises "FShow hat unbekannten Wert." for a value outside the pages.
    void ShowViewPage();
    void HideRibbonlessDlg();
    void HideDialogs() override;
    void SetFirstSteps(bool Visible);
    void InitiateLoading() override;
    void FinaliseLoading() override;
    void AutoShowView() override;
    void ToggleButtons();
    void SetLegendeCap();
    bool IsInProcess() const { return FProcess != nullptr; }
    // Whether the network handler refuses a new connection: while a run is registered. Any
    // thread; it never waits for the main thread.
    static bool ShouldRefuseConnectionThreadSave();
    void TranslateElements();
    void AlignMsg();
    // The handler was initialised or the host's user changed.
    void OnHandlerInitialised();
    // The ribbon's document name: the product, the handler's year and " CS" on a database
    // server.
    void UpdateDocumentName();
    void OnHandlerStateChanged(int Which, bool Value);

    TSyncStorageLists &Storages() { return *FStorages; }
    TVisibleContent VisibleContent() const { return FShow; }
    bool ShowFirstStep() const { return FShowFirstStep; }
    TSyncFunctionState AppleUSBState() const { return FAppleUSBState; }
    TSyncFunctionState DroidUSBState() const { return FDroidUSBState; }
    ISyncDeviceHandler *AppleHandler() const { return FAppleHandler.get(); }
    ISyncDeviceHandler *DroidHandler() const { return FDroidHandler.get(); }
    TSyncInlineHelp *InlineHelp() const { return FInlineHelp; }
    void SetInlineHelp(TSyncInlineHelp *Help) { FInlineHelp = Help; }

    // The comparison tree's update lock, as the storage lists take it.
    bool IsTreeLocked() override;
    void BeginTreeUpdate() override;
    void EndTreeUpdate() override;
    TSyncCompareTree *CompareTree()
    {
        content();
        return FTree;
    }
    // Made with the first search: null until then.
    TSyncFindPage *FindPage() const { return FFindPage; }
    // Opens the synchronisation-server page (SyncFormServer.cpp).
    void SyncServerButtonClick();

    // Ribbon commands of the source menu.
    void BtnSourceClick();
    void PopupSourcePopup();
    void BtnSourceSelect(platform::widgets::RibbonListItem *List);
    void BtnSourceFileClick();
    // Adds a Dropbox account through the sign-in window (SyncFormDropbox.cpp).
    void BtnAddDropboxClick();
    void WinCloseClick();
    void OnFirstStep(int Tag);

    // The commands of the data tab (SyncFormCommands.cpp) and the run (SyncFormRun.cpp).
    void btnCfgPopup();
    void btnSelectPopup();
    void btnDeletePopup();
    void btnCloseFileClick();
    void btnUpdLocalClick();
    void btnUpdOtherClick();
    void btnSelSubClick();
    void btnUnselSubClick();
    void btnSelAllClick();
    void btnUnselAllClick();
    // 0 item, 1 report, 2 minutes, 3 book.
    void btnDelClick(int Target);
    void btnInfoToggleClick();
    // Fills the find list with the rows of Kind below Root and shows it when it found any.
    void ShowFindDataPanel(TSyncFindType Kind, TSyncTreeData *Root);
    void btnServerRegClick();
    // The text transfer (SyncFormTexts.cpp): Sender is btnTxtsDe or btnTxtsEn, whose tag is
    // the language; TextsFinished is the process's end on the main thread.
    void btnTxtsDeClick(QObject *Sender);
    void TextsFinished(TSyncTextProcess *Process);
    void btnDBRemoveClick();
    void btnStartSyncClick();
    void StartSync(TSyncTreeRoot *Root);
    void ButtonSyncClick();
    void OnProcessEvent(int State);
    TSyncProgressTree &ProgressTree()
    {
        content();
        return *FProgressTree;
    }
    TSyncProgressBar &ProgressBar()
    {
        content();
        return *FProgressBar;
    }
    // Shows the progress models' state now (a timer does it while a run is shown).
    void RefreshRunPage();

    // The network status and the port (SyncFormNetwork.cpp).
    void RefreshNetworkDisplay();
    void btnApplyPortClick();
    void editPortPropertiesChange();
    void IPPortWarnClick();
    // Each time the backstage view opens: server usage, and the options only while usable.
    void SyncRibbonPanelPopup();
    // A byte count as the backstage view shows sizes.
    static QString FormatSyncSize(double Bytes);
    void MsgBoxButtonClick() { HideDlg(); }

    // The record compare (SyncFormCommands.cpp): loads the row's two records and shows the
    // compare page; leaves it, saving the choice when Sender is ButtonCompSve.
    void ShowComparePanel(TSyncTreeData *Row);
    void HideComparePanel(QObject *Sender);
    void btnCompareClick();
    TRecordCompare *RecordCompare()
    {
        content();
        return FRecordCompare.get();
    }

    bool ShowUSBNote = true;

    // Controls (object names as their accessors), made when first asked for (see setVisible).
    QProgressBar *LoadingBar() { return content().LoadingBar; }
    platform::widgets::Ribbon *SyncRibbonMenu() { return content().SyncRibbonMenu; }
    platform::widgets::RibbonTab *bookTab() { return content().bookTab; }
    platform::widgets::RibbonGroup *barSources() { return content().barSources; }
    platform::widgets::RibbonGroup *barTools() { return content().barTools; }
    platform::widgets::RibbonGroup *oolBarsBar2() { return content().oolBarsBar2; }
    platform::widgets::RibbonStatic *dxBarStatic1() { return content().dxBarStatic1; }
    platform::widgets::RibbonSubMenu *BtnSource() { return content().BtnSource; }
    platform::widgets::RibbonSeparator *SourceHeaderFile() { return content().SourceHeaderFile; }
    platform::widgets::RibbonListItem *LstFiles() { return content().LstFiles; }
    platform::widgets::RibbonButton *BtnSelectFile() { return content().BtnSelectFile; }
    platform::widgets::RibbonSeparator *SourceHeaderDevices()
    {
        return content().SourceHeaderDevices;
    }
    platform::widgets::RibbonListItem *LstDevices() { return content().LstDevices; }
    platform::widgets::RibbonStatic *NteNoDevices() { return content().NteNoDevices; }
    platform::widgets::RibbonSeparator *SourceHeaderDropbox()
    {
        return content().SourceHeaderDropbox;
    }
    platform::widgets::RibbonListItem *LstClouds() { return content().LstClouds; }
    platform::widgets::RibbonButton *BtnAddDropbox() { return content().BtnAddDropbox; }
    platform::widgets::RibbonSubMenu *btnCfg() { return content().btnCfg; }
    platform::widgets::RibbonButton *btnStart() { return content().btnStart; }
    platform::widgets::RibbonSubMenu *btnSelect() { return content().btnSelect; }
    platform::widgets::RibbonSubMenu *btnDelete() { return content().btnDelete; }
    platform::widgets::RibbonButton *btnInfoToggle() { return content().btnInfoToggle; }
    platform::widgets::RibbonButton *btnCompare() { return content().btnCompare; }
    platform::widgets::RibbonButton *WinClose() { return content().WinClose; }
    platform::widgets::RibbonSubMenu *btnTxts() { return content().btnTxts; }
    platform::widgets::RibbonButton *btnTxtsEn() { return content().btnTxtsEn; }
    platform::widgets::RibbonButton *btnServerReg() { return content().btnServerReg; }
    // The backstage view with the legend and the options, made when the window first shows or
    // when one of these is first asked for: a start of the library that never shows the window
    // does without it.
    platform::widgets::RibbonBackstageView *SyncRibbonPanel()
    {
        return backstage().SyncRibbonPanel;
    }
    platform::widgets::RibbonBackstageTab *TabLegend() { return backstage().TabLegend; }
    platform::widgets::RibbonBackstageTab *TabOptions() { return backstage().TabOptions; }
    platform::widgets::RibbonButton *btnHelp() { return backstage().btnHelp; }
    QCheckBox *USBApple() { return backstage().USBApple; }
    QCheckBox *USBDroid() { return backstage().USBDroid; }
    QCheckBox *EasyView() { return backstage().EasyView; }
    QComboBox *AutoSort() { return backstage().AutoSort; }
    QCheckBox *AutoReload() { return backstage().AutoReload; }
    QSpinBox *editPort() { return backstage().editPort; }
    QPushButton *btnApplyPort() { return backstage().btnApplyPort; }
    QStackedWidget *MainPages() { return content().MainPages; }
    QWidget *bookPage() { return content().bookPage; }
    QWidget *helpPage() { return content().helpPage; }
    QWidget *msgPage() { return content().msgPage; }
    QWidget *findPage() { return content().findPage; }
    QWidget *compPage() { return content().compPage; }
    QWidget *syncPage() { return content().syncPage; }
    QWidget *serverPage() { return content().serverPage; }
    QTreeView *cxTreeList1() { return content().cxTreeList1; }
    QFrame *Panel15() { return content().Panel15; }
    QLabel *cxLabel11() { return content().cxLabel11; }
    TSyncHelpLinkLabel *cxLabel19() { return content().cxLabel19; }
    QFrame *FirstStepsPanel() { return content().FirstStepsPanel; }
    QFrame *PanelNoteBoxes() { return content().PanelNoteBoxes; }
    QFrame *IPPortDisplay() { return content().IPPortDisplay; }
    QToolButton *IPPortWarn() { return content().IPPortWarn; }
    QFrame *RemoteWarning() { return content().RemoteWarning; }
    QFrame *iTunesWarning() { return content().iTunesWarning; }
    QFrame *PanelMsgOuter() { return content().PanelMsgOuter; }
    QFrame *PanelMsgInner() { return content().PanelMsgInner; }
    QLabel *Label2() { return content().Label2; }
    QLabel *Label4() { return content().Label4; }
    QLabel *MsgBoxIcon() { return content().MsgBoxIcon; }
    QLabel *ActivityIndicator1() { return content().ActivityIndicator1; }
    QFrame *NativClientBox() { return content().NativClientBox; }
    QPushButton *MsgBoxButton() { return content().MsgBoxButton; }
    QTimer *ConnectTimer = nullptr;
    QFrame *PanelSyncHeader() { return content().PanelSyncHeader; }
    QTreeWidget *SyncProgressTree() { return content().SyncProgressTree; }
    QProgressBar *SyncProgressBar() { return content().SyncProgressBar; }
    QFrame *PanelSyncFooter() { return content().PanelSyncFooter; }
    QPushButton *ButtonSync() { return content().ButtonSync; }
    QLabel *PanelCompHeader() { return content().PanelCompHeader; }
    QFrame *PanelCompHelp() { return content().PanelCompHelp; }
    TSyncHelpLinkLabel *HelpLinkComp() { return content().HelpLinkComp; }
    TCompareView *CompareView() { return content().CompareView; }
    QFrame *PanelCompFooter() { return content().PanelCompFooter; }
    QLabel *LabelCompReadonly() { return content().LabelCompReadonly; }
    QPushButton *ButtonCompSve() { return content().ButtonCompSve; }
    QPushButton *ButtonComp() { return content().ButtonComp; }

signals:
    void ShowStarted();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Building the window (SyncFormBuild.cpp).
    void buildRibbon();
    void buildPages();
    // The find page's list, made when first asked for.
    TSyncFindPage *findPageList();
    void buildHelpPage();
    void buildMsgPage();
    // The window's controls; all null until they are made (SyncFormBuild.cpp).
    struct TContent
    {
        QProgressBar *LoadingBar = nullptr;
        platform::widgets::Ribbon *SyncRibbonMenu = nullptr;
        platform::widgets::RibbonTab *bookTab = nullptr;
        platform::widgets::RibbonGroup *barSources = nullptr;
        platform::widgets::RibbonGroup *barTools = nullptr;
        platform::widgets::RibbonGroup *oolBarsBar2 = nullptr;
        platform::widgets::RibbonStatic *dxBarStatic1 = nullptr;
        platform::widgets::RibbonSubMenu *BtnSource = nullptr;
        platform::widgets::RibbonSeparator *SourceHeaderFile = nullptr;
        platform::widgets::RibbonListItem *LstFiles = nullptr;
        platform::widgets::RibbonButton *BtnSelectFile = nullptr;
        platform::widgets::RibbonSeparator *SourceHeaderDevices = nullptr;
        platform::widgets::RibbonListItem *LstDevices = nullptr;
        platform::widgets::RibbonStatic *NteNoDevices = nullptr;
        platform::widgets::RibbonSeparator *SourceHeaderDropbox = nullptr;
        platform::widgets::RibbonListItem *LstClouds = nullptr;
        platform::widgets::RibbonButton *BtnAddDropbox = nullptr;
        platform::widgets::RibbonSubMenu *btnCfg = nullptr;
        platform::widgets::RibbonButton *btnStart = nullptr;
        platform::widgets::RibbonSubMenu *btnSelect = nullptr;
        platform::widgets::RibbonSubMenu *btnDelete = nullptr;
        platform::widgets::RibbonButton *btnInfoToggle = nullptr;
        platform::widgets::RibbonButton *btnCompare = nullptr;
        platform::widgets::RibbonButton *WinClose = nullptr;
        platform::widgets::RibbonSubMenu *btnTxts = nullptr;
        platform::widgets::RibbonButton *btnTxtsEn = nullptr;
        platform::widgets::RibbonButton *btnServerReg = nullptr;
        QStackedWidget *MainPages = nullptr;
        QWidget *bookPage = nullptr;
        QWidget *helpPage = nullptr;
        QWidget *msgPage = nullptr;
        QWidget *findPage = nullptr;
        QWidget *compPage = nullptr;
        QWidget *syncPage = nullptr;
        QWidget *serverPage = nullptr;
        QTreeView *cxTreeList1 = nullptr;
        QFrame *Panel15 = nullptr;
        QLabel *cxLabel11 = nullptr;
        TSyncHelpLinkLabel *cxLabel19 = nullptr;
        QFrame *FirstStepsPanel = nullptr;
        QFrame *PanelNoteBoxes = nullptr;
        QFrame *IPPortDisplay = nullptr;
        QToolButton *IPPortWarn = nullptr;
        QFrame *RemoteWarning = nullptr;
        QFrame *iTunesWarning = nullptr;
        QFrame *PanelMsgOuter = nullptr;
        QFrame *PanelMsgInner = nullptr;
        QLabel *Label2 = nullptr;
        QLabel *Label4 = nullptr;
        QLabel *MsgBoxIcon = nullptr;
        QLabel *ActivityIndicator1 = nullptr;
        QFrame *NativClientBox = nullptr;
        QPushButton *MsgBoxButton = nullptr;
        QFrame *PanelSyncHeader = nullptr;
        QTreeWidget *SyncProgressTree = nullptr;
        QProgressBar *SyncProgressBar = nullptr;
        QFrame *PanelSyncFooter = nullptr;
        QPushButton *ButtonSync = nullptr;
        QLabel *PanelCompHeader = nullptr;
        QFrame *PanelCompHelp = nullptr;
        TSyncHelpLinkLabel *HelpLinkComp = nullptr;
        TCompareView *CompareView = nullptr;
        QFrame *PanelCompFooter = nullptr;
        QLabel *LabelCompReadonly = nullptr;
        QPushButton *ButtonCompSve = nullptr;
        QPushButton *ButtonComp = nullptr;
    };
    TContent &content();
    bool isContentMade() const { return FContentMade; }
    void buildContent();
    // The backstage view's controls; all null until it is made (SyncFormBuild.cpp).
    struct TBackstage
    {
        platform::widgets::RibbonBackstageView *SyncRibbonPanel = nullptr;
        platform::widgets::RibbonBackstageTab *TabLegend = nullptr;
        platform::widgets::RibbonBackstageTab *TabOptions = nullptr;
        platform::widgets::RibbonButton *btnHelp = nullptr;
        QCheckBox *USBApple = nullptr;
        QCheckBox *USBDroid = nullptr;
        QCheckBox *EasyView = nullptr;
        QComboBox *AutoSort = nullptr;
        QCheckBox *AutoReload = nullptr;
        QSpinBox *editPort = nullptr;
        QPushButton *btnApplyPort = nullptr;
    };
    TBackstage &backstage();
    bool isBackstageMade() const { return FBackstage.SyncRibbonPanel != nullptr; }
    void buildBackstage();
    void buildBookPage();
    void buildRunPage();
    void buildCompPage();
    // A close the user asked for while a task ran: the window closes now (SyncForm.cpp).
    void closeAsAsked();
    void connectCommands();
    void connectNetwork();
    void connectTexts();
    // The options (SyncFormOptions.cpp).
    void connectOptions();
    void readOptions();
    void applyOptions();
    void writeOption(const QString &Key, const QString &Value, bool RefreshStatus);
    void setUsbMarker(const char *Name, bool Checked, const char *Caption);
    // The listener's state on the network status item: image and screen tip (SyncFormNetwork.cpp).
    void showNetworkState();
    // The address and port line of the first-steps page, as the last refresh found them.
    void showNetworkAddress();
    void makeConnectTimer();
    // TranslateElements, without the network refresh when the controls take the last one's.
    void translate(bool RefreshNetwork);
    // The status item's picture, for a window that has shown, made again only on a change.
    void showNetworkIcon();
    // The pictures and icons that only a shown window needs, made at its first show.
    void makeFirstShowPictures();
    // The server usage of the backstage view's legend.
    void showServerUsage();
    // The first row at or above the selected row of one of the types, or none.
    TSyncTreeData *nearestRow(std::initializer_list<int> Types) const;

    void FormCreate();
    void FormShow();
    void FormDestroy();
    bool FormCloseQuery();
    void FormKeyDown(QKeyEvent *Key);
    // Opens the developer window on its databases tab or its log tab.
    void OpenDebugForm(bool Databases);
    // Under: the control the wheel event went to (the one under the mouse cursor).
    bool FormMouseWheel(QWidget *Under, QWheelEvent *Event);
    void FormResize();
    void SyncRibbonMenuTabChanging(platform::widgets::RibbonTab *Tab);
    // The device support of the first show (SyncFormDevices.cpp).
    void createDeviceSupport(TSyncDeviceKind Kind);
    void askDeviceProblem(TSyncDeviceKind Kind);
    void activateDeviceSupport();
    // The synchronisation-server page and the window's services it uses (SyncFormServer.cpp).
    class TServerHost;
    void buildServerPage();
    void freeServerPage();
    bool CanInteract();
    // Runs a slot body; an exception is reported, never passed on.
    void guarded(const char *Caption, const std::function<void()> &Body);

    // ISyncStorageListOwner
    QObject *CallTarget() override { return this; }
    void ClearSelectedTreeData() override;
    void ShowSource(const TSyncStorage *Storage) override;
    void SetSourceConfigEnabled(bool Value) override;
    platform::widgets::RibbonListItem *SourceList(int Kind) override;
    bool IsSourceMenuOpen() override;
    void SetNoDevicesVisible(bool Value) override;
    bool IsWindowShowing() override { return isVisible(); }
    void ShowWindowModal() override;
    TSyncTreeNode *TreeRootNode() override;
    void ShowFileError(const QString &Text, const QString &Caption) override;

    std::unique_ptr<TSyncStorageLists> FStorages;
    TContent FContent;
    bool FContentMade = false;
    // The texts of the language the window was made in: the controls made later take these
    // where they take no text of a language switch, as controls made with the window do.
    TSyncTextSnapshot FMadeTexts = SyncTexts();
    TBackstage FBackstage;
    TSyncProcess *FProcess = nullptr;
    std::unique_ptr<TSyncProgressTree> FProgressTree;
    std::unique_ptr<TSyncProgressBar> FProgressBar;
    QTimer *FRunRefresh = nullptr;
    std::map<const void *, QTreeWidgetItem *> FProgressItems;
    bool FRunLock = false;
    TSyncCompareTree *FTree = nullptr;
    TSyncFindPage *FFindPage = nullptr;
    std::unique_ptr<ISyncDeviceHandler> FAppleHandler;
    std::unique_ptr<ISyncDeviceHandler> FDroidHandler;
    TTranslateHandler FTranslateHandler;
    TSyncInlineHelp *FInlineHelp = nullptr;
    TServerPanel *FServerPanel = nullptr;
    std::shared_ptr<TServerHost> FServerHost;
    QTimer *FMarquee = nullptr;
    TSyncFunctionState FAppleUSBState = sfOK;
    TSyncFunctionState FDroidUSBState = sfOK;
    TVisibleContent FShow = vcHelp;
    TVisibleContent FShowMsg = vcHelp;
    bool FShowFirstStep = true;
    bool FShowGroups = true;
    bool FConfigsLoaded = false;
    bool FWansClose = false;
    bool FDownloadLink = false;
    bool FCloseAccepted = false;
    bool FNetworkReady = false;
    bool FPicturesMade = false;
    // The legend's status names and state pictures and the first steps' phone picture.
    QLabel *FLegendCaptions = nullptr;
    QListWidget *FLegendIcons = nullptr;
    QLabel *FNotesPicture = nullptr;
    // What the network refresh found, kept for controls made later.
    QString FNetworkAddress;
    bool FNetworkAddressWarn = false;
    bool FNetworkStateSet = false;
    bool FNetworkAddressSet = false;
    // The window's texts were asked for before its controls existed (the translate handler
    // asks at once when it is registered).
    bool FTranslatePending = false;
    // The listener state the status item's picture shows: 1 ready, 0 not, -1 none yet.
    int FNetworkIcon = -1;
    // The running text transfer; it ends before the storages go (FormDestroy).
    std::shared_ptr<TSyncTextProcess> FTextProcess;
    // The compare behind the compare page, and its load or save workers running: while one
    // runs the tree counts as locked, so a side that leaves is cleared after it.
    std::unique_ptr<TRecordCompare> FRecordCompare;
    int FCompareUses = 0;
};

// The window while it exists (the library's start-up makes it), else nullptr.
TSyncForm *SyncForm();

} // namespace synchronisation
