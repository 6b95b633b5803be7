/*
 * Decides whether the USB hint is wanted, then builds the window, sets its device type and texts,
 * and runs it modally. Both the installed service and direct callers go through ShowSyncUsbHint,
 * which moves the work to the main thread and waits, so a loading thread continues only after the
 * hint is closed.
 */
#include "sync/ui/SyncUsbHint.h"

#include "platform/threads/MainThread.h"
#include "sync/core/SyncSQLiteStorage.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/ui/SyncForm.h"
#include "sync/ui/SyncUSBInfo.h"
#include "sync/utils/SyncLog.h"

#include <QPointer>

namespace synchronisation {

namespace {

// A function-local static is constructed on first use, whatever the initialisation order of other
// files.
std::function<void(TSyncUSBInfo &)> &showHook()
{
    static std::function<void(TSyncUSBInfo &)> hook;
    return hook;
}

// Both switches must allow the hint. An Owner that is null or no TSyncForm leaves the decision to
// the global option alone.
bool hintWanted(QWidget *Owner)
{
    if (!SyncWindowOptions().ShowUSBNote)
        return false;
    // The window's own switch comes from its options ("nousbnote").
    if (const auto *form = qobject_cast<TSyncForm *>(Owner))
        return form->ShowUSBNote;
    return true;
}

void showHint(QWidget *Owner, TSyncUsbKind Kind)
{
    if ((Kind != TSyncUsbKind::Apple && Kind != TSyncUsbKind::Droid) || !hintWanted(Owner))
        return;
    TSyncUSBInfo hint(Owner);
    hint.setWindowModality(Qt::ApplicationModal);
    hint.DeviceType = Kind == TSyncUsbKind::Apple ? syncDeviceApple : syncDeviceDroid;
    hint.TranslateElements();
    if (const auto &hook = showHook())
        hook(hint);
    hint.exec();
}

} // namespace

void ShowSyncUsbHint(QWidget *Owner, TSyncUsbKind Kind)
{
    // The pointer turns null if the window is destroyed before the main thread gets to the call;
    // the hint then opens without a parent.
    QPointer<QWidget> owner(Owner);
    platform::threads::RunOnMainThread(
        [owner, Kind] {
            try {
                showHint(owner.data(), Kind);
            } catch (const std::exception &ex) {
                LogException(syncLogErrors, QStringLiteral("TSyncUSBInfo"), ex);
            }
        },
        true);
}

void InstallSyncUsbHintService(QWidget *Owner)
{
    QPointer<QWidget> owner(Owner);
    SetSyncUsbHintService([owner](TSyncUsbKind Kind) { ShowSyncUsbHint(owner.data(), Kind); });
}

void ReleaseSyncUsbHintService()
{
    SetSyncUsbHintService({});
}

void SetSyncUsbHintShowHook(std::function<void(TSyncUSBInfo &Hint)> Hook)
{
    showHook() = std::move(Hook);
}

} // namespace synchronisation
