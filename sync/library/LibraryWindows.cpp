#include "sync/library/LibraryWindows.h"

#include "sync/diary/SyncDropBoxStorage.h"
#include "sync/diary/SyncDropBoxStorageAccounts.h"
#include "sync/network/SyncHandler.h"
#include "sync/ui/DebugForm.h"
#include "sync/ui/SyncAskService.h"
#include "sync/ui/SyncForm.h"
#include "sync/ui/SyncInfoForm.h"
#include "sync/ui/SyncInfoInstance.h"
#include "sync/ui/SyncInlineHelp.h"
#include "sync/ui/SyncUsbHint.h"
#include "sync/utils/ProgramLog.h"

#include <QEvent>
#include <QPointer>

namespace synchronisation {

namespace {

bool WindowsCreated = false;
QPointer<TSyncForm> MainWindow;
bool TaskbarEntry = true;

// Makes the inline help when the main window first shows, on whichever path it shows: only
// the shown window opens it. Laying out all of its pages costs more than the rest of the
// windows together, which a host would otherwise wait for before its own window appears.
class InlineHelpOnFirstShow : public QObject
{
public:
    explicit InlineHelpOnFirstShow(TSyncForm *Form)
        : QObject(Form)
        , FForm(Form)
    {
    }

    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Watched == FForm && Event->type() == QEvent::Show && !FForm->InlineHelp()) {
            try {
                auto *help = new TSyncInlineHelp(FForm);
                help->setWindowFlag(Qt::Window);
                help->hide();
                FForm->SetInlineHelp(help);
            } catch (const std::exception &ex) {
                TLogFileDorv::logWriteEx(logERR, ex, QStringLiteral("TSyncInlineHelp"));
            } catch (...) {
            }
            deleteLater();
        }
        return false;
    }

private:
    TSyncForm *FForm;
};

} // namespace

void CreateLibraryWindows(const TSyncHostCallback &OnDataCreate,
    const TSyncHostCallback &OnDataChange, const TSyncHostCallback &OnStateChange)
{
    if (!WindowsCreated) {
        // The window makes the network handler in its creation.
        auto *form = new TSyncForm();
        MainWindow = form;
        WindowsCreated = true;
        InstallSyncAskService(form);
        InstallSyncUsbHintService(form);
        form->installEventFilter(new InlineHelpOnFirstShow(form));
        CreateSyncInfoForm(form);
        QPointer<TSyncForm> owner(form);
        InstallAccountStorageWindow(owner);
        // The window's "show" buttons open the main window's find page with those rows.
        if (TSyncInfoForm *info = SyncInfoForm())
            info->SetOnShowFindDataPanel([owner](TSyncFindType Kind, TSyncTreeData *Row) {
                if (owner)
                    owner->ShowFindDataPanel(Kind, Row);
            });
        // The developer window is the network handler's log sink from its creation on; its
        // controls are made when it first shows (Alt+D or Alt+S in the main window).
        auto *debug = new TDebugForm(form, TDebugFormBuild::OnFirstShow);
        debug->SetOtherStorageSource([owner]() -> std::shared_ptr<TSyncStorage> {
            if (!owner || !owner->Storages().IsOtherStorageReady(false))
                return nullptr;
            return owner->Storages().Find(owner->Storages().CurrentOtherStorage());
        });
    }
    Library().SetRecords(OnDataCreate, OnDataChange, OnStateChange);
}

void FreeLibraryWindows()
{
    if (!WindowsCreated)
        return;
    WindowsCreated = false;
    // The window frees the handler first, so that no question it has queued makes the
    // question window again.
    SetAccountStorageWindow({});
    SetSyncAccountStorageFactory({});
    delete MainWindow.data();
    FreeSyncHandler();
    ReleaseSyncAskService();
    FreeSyncInfoForm();
}

bool LibraryWindowsExist()
{
    return WindowsCreated;
}

std::int32_t ShowMainWindow(bool Modal)
{
    TSyncForm *form = MainWindow.data();
    if (!form) {
        TLogFileDorv::logWriteLn(logINF,
            QStringLiteral("%1: Das Fenster der Synchronisation ist nicht vorhanden.")
                .arg(Modal ? QStringLiteral("ShowFormModal") : QStringLiteral("ShowForm")));
        return 0;
    }
    // The language was switched before; a window without its own task-bar entry is a tool
    // window of the application.
    if (!form->isVisible())
        form->setWindowFlag(Qt::Tool, !TaskbarEntry);
    if (!Modal) {
        form->show();
        return 0;
    }
    if (form->isVisible())
        return 0;
    return form->exec();
}

void SetMainWindowTaskbarEntry(bool Value)
{
    TaskbarEntry = Value;
}

} // namespace synchronisation
