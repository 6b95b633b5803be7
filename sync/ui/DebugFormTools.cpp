// The developer window's commands that write files or change databases: the log export and
// the database options menu.
#include "sync/ui/DebugForm.h"

#include "db/DatabaseHandler.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/RegionalSettings.h"
#include "platform/widgets/Ribbon.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataClassNode.h"
#include "sync/core/SyncLocalContext.h"
#include "sync/core/SyncSQLiteStorage.h"
#include "sync/ui/DbBrowser.h"
#include "sync/ui/DebugFormClock.h"
#include "sync/ui/DebugLogExport.h"
#include "sync/ui/DebugLogModel.h"
#include "sync/utils/SyncUtiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <mutex>

namespace synchronisation {

namespace {

// Guards Clock, which DebugFormNow reads and SetDebugFormClock replaces.
std::mutex ClockLock;
std::function<platform::rtl::TDateTime()> Clock;

void message(const QString &Text, platform::dialogs::TMessageKind Kind)
{
    platform::dialogs::DialogService()->ShowMessage(Text, QString(), Kind);
}

// Copies Source over Target through a file beside the target, renamed over it once the
// copy is complete. The system's message on failure.
QString copyOver(const QString &Source, const QString &Target)
{
    QFile in(Source);
    if (!in.open(QIODevice::ReadOnly))
        return in.errorString();
    // QSaveFile leaves an existing target untouched until commit, so each early return below keeps
    // the old content.
    QSaveFile out(Target);
    if (!out.open(QIODevice::WriteOnly))
        return out.errorString();
    while (!in.atEnd()) {
        // Reads at most 1 MiB at a time (1 << 20 = 1048576 bytes), so a large database is not held
        // in memory as a whole; a file of 2.5 MiB takes three full or partial reads.
        const QByteArray chunk = in.read(1 << 20);
        // An empty chunk alone is no failure, only one with a read error is. Without this test a
        // broken read could end in the commit of a shortened copy.
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            out.cancelWriting();
            return in.errorString();
        }
        if (out.write(chunk) != chunk.size()) {
            // The text is fetched before cancelWriting, which puts its own error text in place of
            // the cause.
            const QString error = out.errorString();
            out.cancelWriting();
            return error;
        }
    }
    if (!out.commit())
        return out.errorString();
    return QString();
}

} // namespace

platform::rtl::TDateTime DebugFormNow()
{
    std::lock_guard lock(ClockLock);
    // The clock function runs with the lock held, and the mutex is not recursive, so the function
    // must not call DebugFormNow or SetDebugFormClock itself.
    return Clock ? Clock() : platform::rtl::Now();
}

void SetDebugFormClock(std::function<platform::rtl::TDateTime()> Value)
{
    std::lock_guard lock(ClockLock);
    Clock = std::move(Value);
}

void TDebugForm::btnLogSaveClick()
{
    if (FLogModel->TopRowCount() == 0) {
        message(QStringLiteral("Das Log ist leer."), platform::dialogs::TMessageKind::Information);
        return;
    }
    // Read once, so that the date in the file name and the time in the head come from the same
    // moment, however long the chooser stays open.
    const platform::rtl::TDateTime now = DebugFormNow();
    const QString proposed = DebugLogFileName(TAppContext::YearVersion, now, SyncFormatSettings());
    const QString path = platform::dialogs::DialogService()->ChooseSaveFile(
        btnLogSave->Caption(), proposed, QStringLiteral("Textdatei|*.txt"));
    if (path.isEmpty())
        return;
    TDebugLogExportHead head;
    head.YearVersion = TAppContext::YearVersion;
    head.SavedAt = platform::rtl::DateTimeToStr(now, platform::rtl::RegionalSettings());
    // Without a built browser, a data context and its FMain the label stays empty, and the export
    // then leaves its line out.
    if (FBrowser->IsBuilt() && FDataContext && FDataContext->FMain)
        head.ServerLabel = FDataContext->FMain->ServerLabel();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw platform::rtl::Exception(file.errorString());
    // The result needs no test here: QSaveFile remembers a failed write and makes commit return
    // false, which throws below.
    file.write(DebugLogExportText(*FLogModel, head));
    if (!file.commit())
        throw platform::rtl::Exception(file.errorString());
}

void TDebugForm::btnDBOptionsPopup()
{
    // An expired storage gives a null pointer, the cast passes null on, and the button is disabled
    // just as for a storage of another type.
    ReplaceAppDBButton->SetEnabled(
        dynamic_cast<TSyncSQLiteStorage *>(FDataStorage.lock().get()) != nullptr);
}

void TDebugForm::SaveAppDBButtonClick()
{
    if (FSqlitePath.isEmpty() || !QFileInfo(FSqlitePath).isFile())
        return;
    // The chooser asks before an existing file is replaced.
    const QString target = platform::dialogs::DialogService()->ChooseSaveFile(
        SaveAppDBButton->Caption(), FSqlitePath, QStringLiteral("*.db3|*.db3|*.*|*.*"));
    if (target.isEmpty())
        return;
    const QFileInfo source(FSqlitePath);
    const QFileInfo chosen(target);
    // Choosing the source itself ends the command. Canonical paths see through symbolic links but
    // exist only for files that are there.
    if (chosen.exists() && chosen.canonicalFilePath() == source.canonicalFilePath())
        return;
    // Compares the plain paths as well, so that spellings such as "a/../App.db3" and "App.db3" in
    // one folder count as the same file.
    if (QDir::cleanPath(chosen.absoluteFilePath()) == QDir::cleanPath(source.absoluteFilePath()))
        return;
    const QString error = copyOver(FSqlitePath, target);
    if (!error.isEmpty())
        message(error, platform::dialogs::TMessageKind::Error);
}

void TDebugForm::ReplaceAppDBButtonClick()
{
    // The shared pointer keeps the storage alive while the chooser is open and the upload runs;
    // app is only a view of it and must not outlive it.
    const std::shared_ptr<TSyncStorage> storage = FDataStorage.lock();
    auto *app = dynamic_cast<TSyncSQLiteStorage *>(storage.get());
    if (!app)
        return;
    const QString file
        = platform::dialogs::DialogService()->ChooseOpenFile(ReplaceAppDBButton->Caption(),
            QString(), QStringLiteral("AppData.db3|AppData.db3|*.db3|*.db3|*.*|*.*"));
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return;
    bool replaced = false;
    try {
        // UploadDatabase can fail by returning false or by throwing; both end in the same failure
        // message, and no exception leaves this method.
        replaced = app->UploadDatabase(file);
    } catch (...) {
        replaced = false;
    }
    if (replaced)
        message(QStringLiteral("Datenbank wurde auf dem Gerät ersetzt.\r\rBitte die App und die "
                               "Desktop-Anwendung neu starten, bevor erneut versucht wird zu "
                               "synchronisieren."),
            platform::dialogs::TMessageKind::Information);
    else
        message(QStringLiteral("Ersetzen fehlgeschlagen."), platform::dialogs::TMessageKind::Error);
}

void TDebugForm::dxBarButton1Click()
{
    IgnoreDuplicateGuID = dxBarButton1->Down();
}

void TDebugForm::btnDBShrinkClick()
{
    if (db::TDatabaseHandler *local = FBrowser->LocalDatabase())
        local->ShrinkDatabase();
}

void TDebugForm::btnDBRepairClick()
{
    if (db::TDatabaseHandler *local = FBrowser->LocalDatabase())
        local->RepairDatabase();
}

} // namespace synchronisation
