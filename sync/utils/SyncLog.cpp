/*
 * Hands log entries to one process-wide sink, kept in a shared pointer behind a mutex. Each log
 * call copies the pointer under the lock and talks to the sink after the lock is released;
 * exceptions from the sink end here.
 */
#include "sync/utils/SyncLog.h"

#include <QMutex>

namespace synchronisation {

namespace {

QMutex sinkMutex;
std::shared_ptr<ISyncLogSink> &sinkSlot()
{
    static std::shared_ptr<ISyncLogSink> sink;
    return sink;
}

std::shared_ptr<ISyncLogSink> currentSink()
{
    // The returned copy keeps the sink alive for the running call even when another thread
    // replaces it, and a sink that logs in turn does not meet a held mutex.
    QMutexLocker lock(&sinkMutex);
    return sinkSlot();
}

} // namespace

void SetSyncLogSink(std::shared_ptr<ISyncLogSink> Sink)
{
    QMutexLocker lock(&sinkMutex);
    sinkSlot() = std::move(Sink);
}

TSyncLogLevel CurrentLogLevel()
{
    try {
        const auto sink = currentSink();
        return sink && sink->DebugLogging() ? syncLogDebug : syncLogNotes;
    } catch (...) {
        return syncLogNotes;
    }
}

void LogException(TSyncLogLevel Level, const QString &Caption, const std::exception &Ex)
{
    LogExceptionText(Caption, Ex, Level, QString());
}

void LogExceptionText(
    const QString &Caption, const std::exception &Ex, TSyncLogLevel Level, const QString &ExtraText)
{
    if (Level >= syncLogDebug)
        return;
    try {
        if (const auto sink = currentSink())
            sink->LogEx(Level, Caption, Ex, ExtraText);
    } catch (...) {
    }
}

void LogMessage(TSyncLogLevel Level, const QString &Caption, const QString &Text)
{
    try {
        const auto sink = currentSink();
        // The level is tested first, so the sink is asked about debug logging just for entries
        // above syncLogNotes.
        if (sink && (Level <= syncLogNotes || sink->DebugLogging()))
            sink->Log(Level, Caption, Text);
    } catch (...) {
    }
}

void LogCaption(TSyncLogLevel Level, const QString &Caption)
{
    LogMessage(Level, Caption, QString());
}

} // namespace synchronisation
