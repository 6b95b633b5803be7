#pragma once

#include "sync/library/LibraryState.h"

// The library's windows as the start-up creates and Finalize frees them: the network handler,
// whose log entries go to the program log as the developer window writes them, and the
// question window, which asks the user about each device that wants to connect.
namespace synchronisation {

// Creates the network handler and the question window (made with the first question) and
// copies the host's records into the library's. Main thread.
void CreateLibraryWindows(const TSyncHostCallback &OnDataCreate,
    const TSyncHostCallback &OnDataChange, const TSyncHostCallback &OnStateChange);
// Stops the network handler with its listeners and connections and waits for its threads,
// then frees the question window. Nothing when nothing was created.
void FreeLibraryWindows();
// Whether the main window exists (the start-up got past the window step).
bool LibraryWindowsExist();

// The show exports without a main window: logs that there is none; the modal one answers 0.
std::int32_t ShowMainWindow(bool Modal);

} // namespace synchronisation
