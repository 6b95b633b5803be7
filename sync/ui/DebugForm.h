#pragma once

#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QStackedWidget;
class QTreeView;

namespace platform::widgets {
class Ribbon;
class RibbonButton;
class RibbonGroup;
class RibbonItem;
class RibbonSeparator;
class RibbonSubMenu;
class RibbonTab;
} // namespace platform::widgets

namespace synchronisation {

class TDbBrowser;
class TDebugLogModel;
struct TDebugLogRow;
class TSyncLocalContext;
class TSyncLogThread;
class TSyncStorage;

// The library's developer window: the event log, which is the library's log sink from the
// window's creation on (shown or not), and the database browser with its tools. The
// library's start-up creates it once, Finalize frees it; the main window hands it the
// current other storage, the host's data context and the app copy's path before each show.
// It holds the storage only weakly: a storage that goes away is simply gone for the window.
// Main thread only.
// Whether the developer window makes its controls at once or on its first showing.
enum class TDebugFormBuild { Now, OnFirstShow };

class TDebugForm : public QDialog
{
    Q_OBJECT

public:
    explicit TDebugForm(QWidget *parent = nullptr, TDebugFormBuild Build = TDebugFormBuild::Now);
    ~TDebugForm() override;

    // Log entries: first into the program log at the same level, then into the tree.
    void Log(const QString &Caption, const QString &Text, TSyncLogLevel Level);
    void LogEx(const QString &Caption, const std::exception *Ex, TSyncLogLevel Level,
        const QString &ExtraText);
    void LogNote(const QString &Caption, const QString &Text);
    // The network handler's log events.
    void OnLog(TSyncLogLevel Level, const QString &Caption, const QString &Text);
    void OnLogEx(TSyncLogLevel Level, const QString &Caption, const std::exception &Ex,
        const QString &ExtraText);

    // What the main window hands over before a show.
    void SetSources(const std::shared_ptr<TSyncStorage> &Storage, TSyncLocalContext *Context,
        const QString &SqlitePath);
    // Where the device-log fetch takes the main window's other storage from: the storage
    // when it is ready by the strict test, else nullptr.
    void SetOtherStorageSource(std::function<std::shared_ptr<TSyncStorage>()> Source)
    {
        FOtherStorage = std::move(Source);
    }
    // Shows the window without modality on the log tab or the databases tab.
    void ShowTab(bool Databases);
    // Makes the window's controls if they are not made yet (showing the window does so).
    void EnsureBuilt();
    bool IsBuilt() const { return dxRibbon1 != nullptr; }

    TDebugLogModel *LogModel() const { return FLogModel; }
    TDbBrowser *Browser() const { return FBrowser; }
    std::shared_ptr<TSyncStorage> DataStorage() const { return FDataStorage.lock(); }
    TSyncLocalContext *DataContext() const { return FDataContext; }
    const QString &SqlitePath() const { return FSqlitePath; }
    // Whether a device-log fetch is still running.
    bool IsFetching() const;
    // Waits for a running device-log fetch.
    void WaitForFetch();

    // Controls (object names as their fields).
    platform::widgets::Ribbon *dxRibbon1 = nullptr;
    platform::widgets::RibbonTab *tabLog = nullptr;
    platform::widgets::RibbonTab *tabDBs = nullptr;
    platform::widgets::RibbonGroup *BarLog = nullptr;
    platform::widgets::RibbonGroup *SupportFunktionen = nullptr;
    platform::widgets::RibbonButton *FetchDeviceLog = nullptr;
    platform::widgets::RibbonButton *ToggleExtraLog = nullptr;
    platform::widgets::RibbonButton *btnLogSave = nullptr;
    platform::widgets::RibbonButton *btnLogClear = nullptr;
    platform::widgets::RibbonButton *ApplyParents = nullptr;
    platform::widgets::RibbonButton *btnSortData = nullptr;
    platform::widgets::RibbonButton *btnCopyAdds = nullptr;
    platform::widgets::RibbonSubMenu *btnDBOptions = nullptr;
    platform::widgets::RibbonSeparator *dxBarSeparator2 = nullptr;
    platform::widgets::RibbonButton *FixGUIDFileButton = nullptr;
    platform::widgets::RibbonButton *SaveAppDBButton = nullptr;
    platform::widgets::RibbonButton *ReplaceAppDBButton = nullptr;
    platform::widgets::RibbonSeparator *dxBarSeparator1 = nullptr;
    platform::widgets::RibbonButton *dxBarButton1 = nullptr;
    platform::widgets::RibbonButton *btnDBShrink = nullptr;
    platform::widgets::RibbonButton *btnDBRepair = nullptr;
    platform::widgets::RibbonButton *btnFilegroups = nullptr;
    platform::widgets::RibbonSeparator *dxBarSeparator3 = nullptr;
    platform::widgets::RibbonButton *FixGuIDButton = nullptr;
    QStackedWidget *MainPages = nullptr;
    QWidget *pageLog = nullptr;
    QWidget *pageDBs = nullptr;
    QTreeView *DebugLog = nullptr;

    // Whether the FILESTREAM setup is running (it serves the window's events between steps).
    bool IsSequenceRunning() const { return FSequenceRunning; }
    // Hiding waits while the FILESTREAM setup runs: it uses the connections hiding frees.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeLogModel();
    void buildWindow();
    void setLogUpdates(bool Enabled);
    void buildRibbon();
    // The ribbon's pictures, made for the first show.
    void paintRibbon();
    void retranslate();
    void itemClicked(platform::widgets::RibbonItem *Item);
    // Runs a handler body; an exception is reported through the dialog service.
    void guarded(const std::function<void()> &Body);
    void writeFileEntry(
        TSyncLogLevel Level, const QString &Caption, const QString &Text, const std::exception *Ex);
    // Expands the rows above Row that want it (and its top row with ExpandTop) and scrolls
    // to Row; while the log view is hidden, both wait for its show.
    void showRow(const TDebugLogRow *Row, bool ExpandTop);
    void expandRows(const TDebugLogRow *Row, bool ExpandTop);
    void showPendingRows();

    void FormShow();
    void FormHide();
    void dxRibbon1TabChanging(platform::widgets::RibbonTab *Tab);
    void FetchDeviceLogClick();
    void DeviceLogReceived(const std::shared_ptr<TSyncStorage> &Sender, const QString &Text);
    void ToggleExtraLogClick();
    void btnLogSaveClick();
    void btnLogClearClick();
    void ApplyParentsClick();
    void btnDBOptionsPopup();
    void SaveAppDBButtonClick();
    void ReplaceAppDBButtonClick();
    void dxBarButton1Click();
    void btnDBShrinkClick();
    void btnDBRepairClick();
    void FixGuIDButtonClick();
    void FixGUIDFileButtonClick();
    void btnFilegroupsClick();

    TDebugLogModel *FLogModel = nullptr;
    TDbBrowser *FBrowser = nullptr;
    std::weak_ptr<TSyncStorage> FDataStorage;
    TSyncLocalContext *FDataContext = nullptr;
    QString FSqlitePath;
    std::function<std::shared_ptr<TSyncStorage>()> FOtherStorage;
    std::unique_ptr<TSyncLogThread> FLogThread;
    TTranslateHandler FTranslateHandler;
    bool FSequenceRunning = false;
    bool FHidePending = false;
    bool FRibbonPainted = false;
    // The rows logged while the log view was hidden: their expansions, and the last one to
    // scroll to.
    std::vector<std::pair<const TDebugLogRow *, bool>> FPendingRows;
};

// The window while it exists (the library's start-up makes it), else nullptr.
TDebugForm *DebugForm();
// The running product's host data context, which the main window hands the window; nullptr
// without one.
TSyncLocalContext *DebugDataContext();

} // namespace synchronisation
