#pragma once

#include "sync/library/LibraryState.h"

// The library's windows as the start-up creates and Finalize frees them. Until the windows
// exist this makes what they would make: the network handler, whose log entries go to the
// program log as the developer window writes them, and a question service that keeps each
// device waiting, because no user can be asked without the question window.
namespace synchronisation {

// Creates the network handler and the question service and copies the host's records into
// the library's. Main thread.
void CreateLibraryWindows(const TSyncHostCallback &OnDataCreate,
    const TSyncHostCallback &OnDataChange, const TSyncHostCallback &OnStateChange);
// Removes the question service, then stops the network handler with its listeners and
// connections and waits for its threads. Nothing when nothing was created.
void FreeLibraryWindows();
// Whether the main window exists (the start-up got past the window step).
bool LibraryWindowsExist();

// The show exports without a main window: logs that there is none; the modal one answers 0.
std::int32_t ShowMainWindow(bool Modal);

} // namespace synchronisation
