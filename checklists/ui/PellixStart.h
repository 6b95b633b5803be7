#pragma once

#include <QString>

#include <functional>

namespace checklists {

class TMainForm;

// What a caller may watch or change of a start (tests and the benchmark use it).
struct TPellixStartOptions
{
    // The synchronisation library to load; the program folder's one when empty.
    QString LibraryPath;
    // The program folder; the running program's folder when empty.
    QString ProgramFolder;
    // Told every text the splash window shows, in order.
    std::function<void(const QString &)> OnSplashCaption;
    // Called once the main window is shown and the message loop runs; may close it.
    std::function<void(TMainForm *)> OnMainWindowShown;
};

// The checklist program's start: binds the synchronisation library, shows the splash window,
// finds the folders, opens the database, applies the options, sets the title, refreshes the
// sample content, creates the main window and runs the message loop until that window
// closes. Afterwards the windows are freed, the database is closed and the library is
// finalised and unloaded. Returns the exit code: 0 after a normal run, non-zero when the
// start failed (its message has been shown). Needs a QApplication.
int RunPellix(const TPellixStartOptions &Options = {});

// With ZOK_START_TRACE set in the environment, writes one line to standard error: the step's
// name with the milliseconds since the process started (steady clock). Nothing otherwise.
void StartMark(const char *Step);

} // namespace checklists
