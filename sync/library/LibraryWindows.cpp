#include "sync/library/LibraryWindows.h"

#include "sync/core/SyncHandler.h"
#include "sync/ui/SyncAskService.h"
#include "sync/ui/SyncInfoInstance.h"
#include "sync/utils/ProgramLog.h"

namespace synchronisation {

namespace {

bool WindowsCreated = false;

// One entry of the network handler, written as the developer window writes its file entry:
// the caption, then the text, the exception's class and its message, each after a carriage
// return; trimmed; an empty entry is left out.
void writeHandlerEntry(
    TSyncLogLevel Level, const QString &Caption, const QString &Text, const std::exception *Ex)
{
    try {
        QString entry = Caption;
        if (!Text.isEmpty())
            entry += QLatin1Char('\r') + Text;
        if (Ex)
            entry += QLatin1Char('\r') + ExceptionClassName(*Ex) + QLatin1Char('\r')
                + ExceptionMessage(*Ex);
        entry = entry.trimmed();
        if (entry.isEmpty())
            return;
        const auto level = static_cast<TLogLevel>(Level);
        if (Ex)
            TLogFileDorv::logWriteEx(level, *Ex, entry);
        else
            TLogFileDorv::logWriteLn(level, entry);
    } catch (...) {
        // A failing file log costs the entry only.
    }
}

} // namespace

void CreateLibraryWindows(const TSyncHostCallback &OnDataCreate,
    const TSyncHostCallback &OnDataChange, const TSyncHostCallback &OnStateChange)
{
    if (!WindowsCreated) {
        InstallSyncAskService();
        CreateSyncInfoForm();
        TSyncHandler *handler = CreateSyncHandler();
        WindowsCreated = true;
        handler->OnLog = [](TSyncLogLevel Level, const QString &Caption, const QString &Text) {
            writeHandlerEntry(Level, Caption, Text, nullptr);
        };
        handler->OnLogEx
            = [](TSyncLogLevel Level, const QString &Caption, const std::exception &Ex,
                  const QString &ExtraText) { writeHandlerEntry(Level, Caption, ExtraText, &Ex); };
    }
    Library().SetRecords(OnDataCreate, OnDataChange, OnStateChange);
}

void FreeLibraryWindows()
{
    if (!WindowsCreated)
        return;
    WindowsCreated = false;
    // The handler goes first, so that no question it has queued makes the window again.
    FreeSyncHandler();
    ReleaseSyncAskService();
    FreeSyncInfoForm();
}

bool LibraryWindowsExist()
{
    return WindowsCreated;
}

std::int32_t ShowMainWindow(bool Modal)
{
    TLogFileDorv::logWriteLn(logINF,
        QStringLiteral("%1: Das Fenster der Synchronisation ist nicht vorhanden.")
            .arg(Modal ? QStringLiteral("ShowFormModal") : QStringLiteral("ShowForm")));
    return 0;
}

} // namespace synchronisation
