/*
 * Gives tests a log they can search and dialogs they can script, both reached by the code under
 * test through global setters. A TScopedServices object creates the two services, installs them
 * when it is built and takes them out again when it ends, while the test reads the same objects
 * through its members. Log calls of either kind become "caption: text" lines behind a mutex. The
 * path list and the QString printer work without the services.
 */
#pragma once

#include "platform/dialogs/DialogService.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <ostream>

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in QString's own
// namespace; the macros open that namespace when Qt is built with one.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &Text, std::ostream *Out)
{
    *Out << '"' << Text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace usbtest {

// The library's log while a test runs.
class TLogLines : public synchronisation::ISyncLogSink
{
public:
    bool DebugLogging() const override { return true; }
    void Log(synchronisation::TSyncLogLevel, const QString &Caption, const QString &Text) override
    {
        std::lock_guard lock(FLock);
        FLines.append(Caption + QStringLiteral(": ") + Text);
    }
    void LogEx(synchronisation::TSyncLogLevel, const QString &Caption, const std::exception &Ex,
        const QString &) override
    {
        std::lock_guard lock(FLock);
        FLines.append(Caption + QStringLiteral(": ") + QString::fromUtf8(Ex.what()));
    }
    QStringList Lines() const
    {
        std::lock_guard lock(FLock);
        return FLines;
    }
    // Searches the copy that Lines() returns. Taking FLock here as well would deadlock, since
    // Lines() locks it and std::mutex is not recursive.
    bool Has(const QString &Part) const
    {
        for (const QString &line : Lines())
            if (line.contains(Part))
                return true;
        return false;
    }
    void Clear()
    {
        std::lock_guard lock(FLock);
        FLines.clear();
    }

private:
    mutable std::mutex FLock;
    QStringList FLines;
};

// Installs a log sink and a scripted dialog service for the length of a test.
struct TScopedServices
{
    // Both members are built before the constructor body runs, so the services exist when they are
    // installed.
    std::shared_ptr<TLogLines> Log = std::make_shared<TLogLines>();
    std::shared_ptr<platform::dialogs::TScriptedDialogService> Dialogs
        = std::make_shared<platform::dialogs::TScriptedDialogService>();
    TScopedServices()
    {
        synchronisation::SetSyncLogSink(Log);
        platform::dialogs::SetDialogService(Dialogs);
        synchronisation::SetLanguage(synchronisation::SyncLanguageGerman);
    }
    ~TScopedServices()
    {
        synchronisation::SetSyncLogSink(nullptr);
        platform::dialogs::SetDialogService(nullptr);
    }
};

// Paths that must never reach a device, with the operation's expected failure.
inline const QStringList HostilePaths = {
    QStringLiteral("/Images/../../x"),
    QStringLiteral("../AppData.db3"),
    QStringLiteral("/Images/./a.jpg"),
    QStringLiteral("/Images\\..\\..\\x"),
    QStringLiteral("/Images/a") + QChar(0) + QStringLiteral(".jpg"),
    QStringLiteral("/Images//a.jpg"),
    QStringLiteral("/"),
    QString(),
};

} // namespace usbtest
