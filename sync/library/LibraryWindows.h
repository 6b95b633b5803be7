#pragma once

#include "sync/library/LibraryState.h"

// The library's windows as the start-up creates and Finalize frees them: the main window,
// which makes the network handler, then the windows it owns: the question window, which asks
// the user about each device that wants to connect, the inline help, and the developer
// window, which receives the handler's log entries and writes them to the program log.
namespace synchronisation {

// Creates the main window with the network handler, then the question window, and copies the
// host's records into the library's; the inline help follows when the main window first shows.
// Main thread.
void CreateLibraryWindows(const TSyncHostCallback &OnDataCreate,
    const TSyncHostCallback &OnDataChange, const TSyncHostCallback &OnStateChange);
// Frees the main window, which stops the network handler with its listeners and connections
// and waits for its threads; calls still posted to the window go with it. Then the question
// window. Nothing when nothing was created.
void FreeLibraryWindows();
// Whether the main window exists (the start-up got past the window step).
bool LibraryWindowsExist();

// The show exports: the main window in the current language, modal (answering its modal
// result) or not (answering 0). Without a main window it logs that there is none and
// answers 0.
std::int32_t ShowMainWindow(bool Modal);
// Whether the main window gets a task-bar entry of its own (taken at its next show).
void SetMainWindowTaskbarEntry(bool Value);

} // namespace synchronisation
