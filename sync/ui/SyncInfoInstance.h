#pragma once

class QWidget;

namespace synchronisation {

class TSyncInfoForm;

// The library's one information window: the start-up makes it, the shut-down frees it.
// Main thread only.

// Makes the window once, owned by Owner when given. Nothing without a widget application
// (a host without windows has no use for it).
void CreateSyncInfoForm(QWidget *Owner = nullptr);
// The window, or nullptr before it was made and after it was freed.
TSyncInfoForm *SyncInfoForm();
void FreeSyncInfoForm();

} // namespace synchronisation
