#pragma once

#include <cstdint>

// What the comparison rows and the run read of the library's main window: its option
// controls with their defaults and the current local and external storage. The window keeps
// this object up to date; until it exists, the defaults hold and no storage is current.
namespace synchronisation {

class TSyncStorage;

struct TSyncWindowOptions
{
    // Radio group "AutoName": 0 append a numbering suffix to a duplicate report number,
    // 1 show the rename dialog.
    std::int32_t AutoName = 0;
    // Radio group "AutoSort": 0 none, 1 by number, 2 by date, 3 by text.
    std::int32_t AutoSort = 3;
    // Check box "EasyView" (the simple view); the detail view is its inverse.
    bool EasyView = true;
    // Conflict detection and loading children on demand.
    bool FindConflicts = true;
    bool JitLoading = true;
    // Whether the hint before a USB load is shown; the configuration value "nousbnote" = "1"
    // clears it.
    bool ShowUSBNote = true;

    TSyncStorage *CurrentLocalStorage = nullptr;
    TSyncStorage *CurrentOtherStorage = nullptr;
};

// The window's options; only the main thread writes them.
TSyncWindowOptions &SyncWindowOptions();

} // namespace synchronisation
