#pragma once

#include "platform/rtl/DateTime.h"

#include <QString>

#include <exception>
#include <functional>

namespace synchronisation {

// Levels of the program log; a line is written when its level is at most the current one.
enum TLogLevel : int { logCRIT = 0, logERR = 1, logWARN = 2, logINF = 3, logDEBUG = 4 };

// The program's text log, one per module, kept in Windows-1252 with CR LF line ends. Every
// write opens the file, appends and closes it again, so no handle stays open between
// entries; writes from several threads are serialised. Nothing here raises except init.
class TLogFileDorv
{
public:
    // Opens the log on AFileName once per module: rotates a file above 2 MiB to ".sav",
    // writes the header of a new file and the start banner. A later call with another name
    // raises; when opening failed, every later call raises. An opening failure is shown in a
    // message box and propagates.
    static void init(const QString &AFileName);

    static TLogLevel getLogLevel();
    // Sets the level and notes it in the log; false (level unchanged) while the log is closed.
    static bool setLogLevel(TLogLevel newLevel);

    // One time-stamped line; false when the log is closed, typ is above the level or the
    // write failed.
    static bool logWriteLn(TLogLevel typ, const QString &eintrag);
    // The exception's message and class, its stack trace and its chain of inner exceptions;
    // ExtraCaption, when given, comes before the message.
    static bool logWriteEx(
        TLogLevel typ, const std::exception &Ex, const QString &ExtraCaption = QString());
    // The entry set apart by an empty line before and after it.
    static bool formatWriteLn(const QString &eintrag);

    // Writes the end banner and closes the log; a later init opens it again.
    static void logFileAbschliessen();

    // The clock the time stamps come from (local time); an empty function restores the system
    // clock. Lets tests write reproducible lines.
    static void setClock(std::function<platform::rtl::TDateTime()> clock);
};

// The class name of an exception without its namespaces ("EZokException"), and its message
// (the UTF-8 what() of exceptions that are not the project's own).
QString ExceptionClassName(const std::exception &Ex);
QString ExceptionMessage(const std::exception &Ex);

} // namespace synchronisation
