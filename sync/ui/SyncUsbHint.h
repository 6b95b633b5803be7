#pragma once

#include "sync/core/SyncStorageIOHandler.h"

#include <functional>

class QWidget;

// The hint before the database of a USB-connected phone is loaded, as the app-database
// storages' hint service: the USB hint window, shown modally over its owner with the Apple or
// the Android picture, unless the user chose not to see it again.
namespace synchronisation {

class TSyncUSBInfo;

// Registers the service with the window that owns the hint (main thread).
void InstallSyncUsbHintService(QWidget *Owner);
void ReleaseSyncUsbHintService();
// Shows the hint for Kind (Apple or Android; nothing for other kinds); on the main thread,
// or handed to it and waited for.
void ShowSyncUsbHint(QWidget *Owner, TSyncUsbKind Kind);
// Tests: called with the window after it was set up and before it is shown modally (nullptr
// removes the hook).
void SetSyncUsbHintShowHook(std::function<void(TSyncUSBInfo &Hint)> Hook);

} // namespace synchronisation
