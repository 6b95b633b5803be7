/*
 * Keeps one log file for the whole process, written as Windows-1252 text with CR LF line ends. All
 * functions share one LogState under its mutex: init opens the log, the write functions append to
 * it, and logFileAbschliessen writes the end line and lets a new init follow. The file is opened
 * and closed again for each append, so no handle stays open between entries. Error boxes are shown
 * only after the mutex is released. A static object closes a log that is still open when the
 * module is unloaded.
 */
#include "sync/utils/ProgramLog.h"

#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/RegionalSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <mutex>
#include <typeinfo>

#ifndef ZOK_VERSION_TEXT
#define ZOK_VERSION_TEXT ""
#endif

namespace synchronisation {

using platform::rtl::TDateTime;

namespace {

// Two mebibytes (2 * 1024 * 1024). A file of exactly this size is still continued; one more byte
// moves it aside.
constexpr qint64 rotateAbove = 2097152;

struct LogState
{
    // Guards all the other fields. It is not recursive, so nothing that runs while it is held may
    // call the log functions.
    std::mutex mutex;
    TLogLevel level = logINF;
    QString fileName;
    // Separate from instance: after a failed init, instance is true and opened false, so writes
    // are refused and another init for the same file throws instead of trying again.
    bool opened = false;
    bool instance = false; // an init has run since the last close
    std::function<TDateTime()> clock;
};

LogState &state()
{
    static LogState s;
    return s;
}

// Reads the clock from the shared state, so the caller must hold the mutex. An installed clock
// therefore runs under the lock and must not log.
QString nowText()
{
    const auto &clock = state().clock;
    const TDateTime now = clock ? clock() : platform::rtl::Now();
    return platform::rtl::DateTimeToStr(now, platform::rtl::RegionalSettings());
}

QString programPath()
{
    if (QCoreApplication::instance())
        return QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    // Without an application object, as late in the shutdown, the path comes from the link that
    // Linux keeps to the running executable.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString versionText()
{
    const QString version = QStringLiteral(ZOK_VERSION_TEXT);
    return version.isEmpty() ? QStringLiteral("keine Versionsangabe") : version;
}

// The labels are padded to the same width, 13 characters, so that the entries line up in the file.
QString levelLabel(TLogLevel level)
{
    switch (level) {
    case logCRIT:
        return QStringLiteral(" - Kritisch: ");
    case logERR:
        return QStringLiteral(" -   Fehler: ");
    case logWARN:
        return QStringLiteral(" -  Warnung: ");
    case logINF:
        return QStringLiteral(" -     Info: ");
    default:
        return QStringLiteral(" -  -------: ");
    }
}

// Appends the lines, each ended by CR LF, and closes the file; raises EInOutError.
void appendLines(const QString &fileName, const QStringList &lines)
{
    QByteArray bytes;
    for (const QString &line : lines) {
        // All lines are gathered first, so that a block such as an exception with its inner ones
        // goes out in a single write.
        bytes += platform::rtl::StringToCp1252(line);
        bytes += "\r\n";
    }
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw platform::rtl::EInOutError(file.errorString());
    // write() may only fill QFile's buffer, so a full disk can show up as late as flush(); both
    // results are checked before the lines count as written.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw platform::rtl::EInOutError(file.errorString());
}

QString errorText(const std::exception &e)
{
    return ExceptionMessage(e);
}

// Call without holding the mutex: a modal box processes events, and a handler that logs meanwhile
// would block on it.
void showBox(const QString &text)
{
    try {
        platform::dialogs::DialogService()->ShowMessage(
            text, platform::dialogs::ApplicationTitle(), platform::dialogs::TMessageKind::Error);
    } catch (...) { // a box that cannot be shown must not hide the original failure
    }
}

// Expects the state's mutex to be held.
void openLog(LogState &s, const QString &fileName)
{
    // Each opening starts again at logINF; a level set for an earlier log does not carry over.
    s.level = logINF;
    s.fileName = fileName;
    QFileInfo info(fileName);
    bool exists = info.exists();
    if (exists && info.size() > rotateAbove) {
        const QString saved = fileName + QStringLiteral(".sav");
        // QFile::rename does not overwrite an existing file, so the previous ".sav" has to go
        // first. Only one older generation is kept: "app.log" becomes "app.log.sav".
        if (QFile::exists(saved) && !QFile::remove(saved))
            throw platform::rtl::EInOutError(QStringLiteral("Cannot replace \"%1\"").arg(saved));
        if (!QFile::rename(fileName, saved))
            throw platform::rtl::EInOutError(
                QStringLiteral("Cannot move \"%1\" to \"%2\"").arg(fileName, saved));
        // Makes the code below start a new file with its heading.
        exists = false;
    }
    if (!exists) {
        if (!QDir().mkpath(info.absolutePath()))
            throw platform::rtl::EInOutError(
                QStringLiteral("Cannot create the folder \"%1\"").arg(info.absolutePath()));
        appendLines(fileName,
            { QStringLiteral("Logdatei - ") + info.fileName(), QString(59, u'-'), QString() });
    }
    appendLines(fileName,
        { QString(48, u'-'),
            QStringLiteral("log info   Programmstart: ") + nowText() + QStringLiteral(" - ")
                + programPath(),
            QStringLiteral("Version: ") + versionText() });
    // Set last, so that an exception from any step above leaves the log closed.
    s.opened = true;
}

// Expects the state's mutex to be held. Failures are reported by the caller's box.
void closeLog(LogState &s)
{
    // Writes nothing for a log that was not opened. Resetting the flags is left to the callers,
    // which do so even when this throws.
    if (s.opened)
        appendLines(s.fileName,
            { QStringLiteral("log info   Programmende: ") + nowText() + QStringLiteral(" - ")
                    + programPath(),
                QString(48, u'-') });
}

// Closes the log when the module is unloaded. No box here: the dialog service may already
// be gone.
struct Finaliser
{
    Finaliser() { state(); } // the state must outlive this object
    ~Finaliser()
    {
        LogState &s = state();
        std::lock_guard lock(s.mutex);
        // An exception that leaves a destructor ends the program, so a failed end line is dropped.
        try {
            closeLog(s);
        } catch (...) {
        }
        s.opened = false;
        s.instance = false;
        s.fileName.clear();
    }
} finaliser;

// Adds one line with prefix, message and class name, such as "Disk full (EInOutError)", and below
// it the stack trace if the exception is one of the platform's own and carries one.
void appendException(QStringList &lines, const std::exception &e, const QString &prefix)
{
    lines << prefix + ExceptionMessage(e) + QStringLiteral(" (") + ExceptionClassName(e)
            + QStringLiteral(")");
    if (const auto *own = dynamic_cast<const platform::rtl::Exception *>(&e);
        own && !own->StackTrace().isEmpty())
        lines << own->StackTrace();
}

} // namespace

QString ExceptionClassName(const std::exception &Ex)
{
    // typeid on the reference gives the class actually thrown, not std::exception. The name is
    // demangled and cut after its last "::", so "platform::rtl::EInOutError" becomes
    // "EInOutError". If demangling fails, the raw name is used.
    const char *mangled = typeid(Ex).name();
    int status = 0;
    char *demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled : mangled);
    // __cxa_demangle allocates the buffer with malloc, so it is released with free, which also
    // accepts null.
    std::free(demangled);
    const qsizetype colons = name.lastIndexOf(QStringLiteral("::"));
    return colons < 0 ? name : name.mid(colons + 2);
}

// Prefers the platform exception's own QString message; for other exceptions what() is read as
// UTF-8.
QString ExceptionMessage(const std::exception &Ex)
{
    if (const auto *own = dynamic_cast<const platform::rtl::Exception *>(&Ex))
        return own->Message();
    return QString::fromUtf8(Ex.what());
}

// The first call opens the log. A later call for the same file, compared without regard to case,
// returns quietly if the log is open and throws if it could not be opened; a call for another file
// throws. After logFileAbschliessen the next call counts as the first again.
void TLogFileDorv::init(const QString &AFileName)
{
    LogState &s = state();
    QString failure;
    std::exception_ptr error;
    {
        std::lock_guard lock(s.mutex);
        if (!s.instance) {
            // Set before the attempt, so that a failed one counts as the init too and the user
            // sees the box only once.
            s.instance = true;
            try {
                openLog(s, AFileName);
                return;
            } catch (const std::exception &e) {
                s.opened = false;
                failure = errorText(e);
                // Keeps the exception alive beyond the catch block, so the box can be shown
                // without the lock and the caller still receives the original error.
                error = std::current_exception();
            }
        } else if (QString::compare(s.fileName, AFileName, Qt::CaseInsensitive) != 0) {
            throw platform::rtl::Exception(
                QStringLiteral("Unerlaubter Versuch, eine weitere Logdatei unter \"%1\" zu "
                               "erstellen.")
                    .arg(AFileName));
        } else if (!s.opened) {
            throw platform::rtl::Exception(
                QStringLiteral("Kein Zugriff auf Logdatei \"%1\" möglich").arg(AFileName));
        } else {
            return;
        }
    }
    showBox(QStringLiteral("Aufgrund folgenden Problems konnte kein Zugriff auf die Logdatei "
                           "hergestellt werden:\n\r")
        + failure);
    std::rethrow_exception(error);
}

TLogLevel TLogFileDorv::getLogLevel()
{
    LogState &s = state();
    std::lock_guard lock(s.mutex);
    return s.level;
}

// Returns false without touching the level when no log is open. The new level applies before its
// note is written, so it stays in force even if that write fails and false is returned.
bool TLogFileDorv::setLogLevel(TLogLevel newLevel)
{
    LogState &s = state();
    QString failure;
    {
        std::lock_guard lock(s.mutex);
        if (!s.opened)
            return false;
        s.level = newLevel;
        try {
            appendLines(s.fileName,
                { QString(),
                    QStringLiteral("log info   App: %1 -- Arbeite mit DebugLevel = %2")
                        .arg(QFileInfo(programPath()).fileName())
                        .arg(int(newLevel)),
                    QString() });
            return true;
        } catch (const std::exception &e) {
            failure = errorText(e);
        }
    }
    showBox(QStringLiteral("Beim Versuch, das aktuelle Loglevel zu ändern, trat folgender Fehler "
                           "auf:\n\r")
        + failure);
    return false;
}

bool TLogFileDorv::logWriteLn(TLogLevel typ, const QString &eintrag)
{
    LogState &s = state();
    std::lock_guard lock(s.mutex);
    // Entries with a level value above the current one are dropped. False therefore means "not
    // written", whether filtered out, not open or failed; failures show no box here.
    if (!s.opened || typ > s.level)
        return false;
    try {
        appendLines(s.fileName, { QStringLiteral("  ") + nowText() + levelLabel(typ) + eintrag });
        return true;
    } catch (...) {
        return false;
    }
}

// Writes the exception and its chain of inner ones as one block. For A with inner B, whose inner C
// is a plain std::exception, the lines are A, "->  INNER : B" and "->  INNER : C", and the chain
// ends there because only platform exceptions carry an inner one.
bool TLogFileDorv::logWriteEx(TLogLevel typ, const std::exception &Ex, const QString &ExtraCaption)
{
    LogState &s = state();
    std::lock_guard lock(s.mutex);
    if (!s.opened || typ > s.level)
        return false;
    try {
        QString prefix = QStringLiteral("  ") + nowText() + levelLabel(typ);
        if (!ExtraCaption.isEmpty())
            prefix += ExtraCaption + QStringLiteral(" - ");
        QStringList lines;
        appendException(lines, Ex, prefix);
        const QString innerPrefix = QString(20, u' ') + QStringLiteral("->  INNER : ");
        const auto *own = dynamic_cast<const platform::rtl::Exception *>(&Ex);
        std::exception_ptr inner = own ? own->InnerException() : nullptr;
        // A chain that leads back into itself is cut off rather than followed for ever.
        for (int depth = 0; inner && depth < 100; ++depth) {
            try {
                // An exception_ptr cannot be inspected directly; rethrowing it is the way to reach
                // the object and its type.
                std::rethrow_exception(inner);
            } catch (const platform::rtl::Exception &e) {
                // This handler has to come before the one for std::exception, which would also
                // match and end the chain early.
                appendException(lines, e, innerPrefix);
                inner = e.InnerException();
            } catch (const std::exception &e) {
                appendException(lines, e, innerPrefix);
                inner = nullptr;
            } catch (...) {
                lines << innerPrefix + QStringLiteral(" (unknown)");
                inner = nullptr;
            }
        }
        appendLines(s.fileName, lines);
        return true;
    } catch (...) {
        return false;
    }
}

// Writes the text between two blank lines, with neither time nor level, so the log level does not
// filter it.
bool TLogFileDorv::formatWriteLn(const QString &eintrag)
{
    LogState &s = state();
    QString failure;
    {
        std::lock_guard lock(s.mutex);
        if (!s.opened)
            return false;
        try {
            appendLines(s.fileName, { QString(), eintrag, QString() });
            return true;
        } catch (const std::exception &e) {
            failure = errorText(e);
        }
    }
    showBox(QStringLiteral("Folgender Fehler konnte nicht in Logdatei geschrieben werden:\n\r%1\n\r"
                           "Fehlergrund: %2")
                .arg(eintrag, failure));
    return false;
}

void TLogFileDorv::logFileAbschliessen()
{
    LogState &s = state();
    bool failed = false;
    {
        std::lock_guard lock(s.mutex);
        try {
            closeLog(s);
        } catch (...) {
            failed = true;
        }
        // Cleared even if the end line could not be written, so that a later init can open a log
        // again.
        s.opened = false;
        s.instance = false;
    }
    if (failed)
        showBox(QStringLiteral("Es trat ein Fehler beim Abschluss der Logdatei auf."));
}

// An empty function brings back the system clock.
void TLogFileDorv::setClock(std::function<TDateTime()> clock)
{
    LogState &s = state();
    std::lock_guard lock(s.mutex);
    s.clock = std::move(clock);
}

} // namespace synchronisation
