#pragma once

#include <QString>

#include <exception>
#include <memory>

namespace synchronisation {

// Levels of the library's log entries.
enum TSyncLogLevel : int {
    syncLogCritical = 0,
    syncLogErrors = 1,
    syncLogWarnings = 2,
    syncLogNotes = 3,
    syncLogDebug = 4
};

// Where the library's log entries go: the network handler registers itself as the sink and
// hands the entries to the main thread. Entries arrive already filtered by level.
class ISyncLogSink
{
public:
    virtual ~ISyncLogSink() = default;
    virtual bool DebugLogging() const = 0;
    virtual void Log(TSyncLogLevel Level, const QString &Caption, const QString &Text) = 0;
    virtual void LogEx(TSyncLogLevel Level, const QString &Caption, const std::exception &Ex,
        const QString &ExtraText)
        = 0;
};

// Registers the sink (nullptr removes it). Without a sink every entry is dropped.
void SetSyncLogSink(std::shared_ptr<ISyncLogSink> Sink);

// syncLogDebug while the sink's debug logging is on, else syncLogNotes.
TSyncLogLevel CurrentLogLevel();

// The log functions of the whole library. A text entry passes when its level is at most
// syncLogNotes or debug logging is on; an exception entry passes at every level but
// syncLogDebug. They never raise: a failing sink costs the entry only.
void LogException(TSyncLogLevel Level, const QString &Caption, const std::exception &Ex);
void LogExceptionText(const QString &Caption, const std::exception &Ex, TSyncLogLevel Level,
    const QString &ExtraText);
void LogMessage(TSyncLogLevel Level, const QString &Caption, const QString &Text);
void LogCaption(TSyncLogLevel Level, const QString &Caption);

} // namespace synchronisation
