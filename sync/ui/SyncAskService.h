#pragma once

class QWidget;

namespace synchronisation {

class TSyncAskForm;

// The question window as the network handler's question service. Install registers the
// service: with an owner the window is made at once, without one it is made, with the
// application as owner, when the first question comes. Release unregisters the service and
// frees the window; call it after the network handler is freed, so that no queued question
// makes the window again. Both on the main thread.
void InstallSyncAskService(QWidget *Owner = nullptr);
void ReleaseSyncAskService();
// The window while it exists, else nullptr.
TSyncAskForm *SyncAskForm();

} // namespace synchronisation
