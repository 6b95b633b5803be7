/*
 * Connects the diary's book events with the host program and the project register. The hooks
 * placed in the data context pass on only objects that really are books. A change is reported
 * through a host callback, and a rename is put to the user in a modal dialog. A creation goes
 * through the register, a check for used GUIDs, the dialog if needed and then the host callback,
 * whose file path comes back through the shared library state.
 */
#include "sync/library/LibraryDiary.h"

#include "db/DatabaseHandler.h"
#include "platform/threads/MainThread.h"
#include "sync/core/AppContext.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/library/LibraryState.h"
#include "sync/register/DorvHandler.h"
#include "sync/register/ProjectRegister.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncProjForm.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <QFileInfo>
#include <QLineEdit>

#include <memory>

namespace synchronisation {

namespace {

// The host's number for the book type: 1 for the VHB411 book (type 10400), 0 for other books and
// also when there is no registry entry.
std::int32_t hostDataType(const TSyncFullBook &Book)
{
    const TDataInfo *info = static_cast<const TDataClassBase &>(Book).DataInfo();
    return info && info->TypeID() == vkBookVHB411 ? 1 : 0;
}

// The texts go out as zero-terminated UTF-16 pointers into the QStrings, so the host must copy
// what it wants to keep beyond the call. Record.Code must not be null; the callers check it.
void callDataRecord(const TSyncHostCallback &Record, const QString &GuID, const QString &Name,
    const QString &Projektnummer, std::int32_t DataType, std::int32_t ID, bool IsNew)
{
    auto proc = reinterpret_cast<TSyncHostDataProc>(Record.Code);
    proc(Record.Data, reinterpret_cast<const char16_t *>(GuID.utf16()),
        reinterpret_cast<const char16_t *>(Name.utf16()),
        reinterpret_cast<const char16_t *>(Projektnummer.utf16()), DataType, ID,
        IsNew ? 1 : 0);
}

// Fills the dialog, shows it modally and reads the edits back; on the main thread.
void askForNames(TSyncProjForm &Form, QString &ProjectNumber, QString &Name)
{
    Form.SetCaptionText(BookRenameCaption(ProjectNumber, Name));
    Form.EditProj->setText(ProjectNumber);
    Form.EditName->setText(Name);
    Form.exec();
    ProjectNumber = Form.EditProj->text();
    Name = Form.EditName->text();
}

// Replaces each "%s" from left to right and searches on behind the inserted value, so that a "%s"
// inside a name is not taken for a placeholder. With "%s / %s" and the values "A%s" and "B", the
// first step gives "A%s / %s" and from = 3, the second "A%s / B". Surplus values are ignored,
// surplus placeholders stay.
QString fill(QString Text, const QStringList &Values)
{
    int from = 0;
    for (const QString &value : Values) {
        const int at = Text.indexOf(QStringLiteral("%s"), from);
        if (at < 0)
            break;
        Text.replace(at, 2, value);
        from = at + int(value.size());
    }
    return Text;
}

} // namespace

QString BookRenameCaption(const QString &ProjectNumber, const QString &Name)
{
    if (!ProjectNumber.isEmpty())
        return fill(SyncText(sBookNumberAndNameExists), { ProjectNumber, Name });
    return fill(SyncText(sBookNameExists), { Name });
}

void DllSyncTagebuchChange(std::int32_t TagebuchID, TSyncFullBook &Tagebuch, bool IstNeu)
{
    // A standard exception ends here in the log, so a failed report to the host does not break off
    // the caller's work.
    try {
        const TSyncHostCallback record = Library().Record(THostRecord::DataChange);
        if (!record.Code)
            return;
        callDataRecord(record, AddGuIDBraces(Tagebuch.UniqueID()), Tagebuch.Name,
            Tagebuch.Projektnummer, hostDataType(Tagebuch), TagebuchID, IstNeu);
    } catch (const std::exception &ex) {
        LogExceptionText(QStringLiteral("DllSyncTagebuchChange"), ex, syncLogErrors, QString());
    }
}

void DllSyncTagebuchRename(TSyncFullBook &, QString &ProjectNumber, QString &Name)
{
    // The lambda works on the caller's strings by reference, so the call has to wait for the
    // dialog to end; the final true asks for that.
    platform::threads::RunOnMainThread(
        [&ProjectNumber, &Name] {
            TSyncProjForm form(nullptr);
            askForNames(form, ProjectNumber, Name);
        },
        true);
}

void DllSyncTagebuchCreate(TSyncFullBook &Tagebuch, bool &Erfolgreich, bool &Umbenannt)
{
    const std::int32_t dataType = hostDataType(Tagebuch);
    Erfolgreich = false;
    Umbenannt = false;
    TDorvHandler *dorv = ProjectRegister();
    TSyncDataContextVK *context = GetVarnokDataContext();
    // Without a register or an open main database nothing is created, and both flags stay false.
    if (!dorv || !context || !context->FMain)
        return;
    // Made on the main thread at the first question and freed there at the end.
    std::unique_ptr<TSyncProjForm> form;
    // Qt widgets belong to the main thread, so the form is destroyed there explicitly, on the
    // normal way out and before an exception travels on. Left to the unique_ptr, it would be
    // destroyed on the calling thread.
    const auto freeForm = [&form] {
        if (form)
            platform::threads::RunOnMainThread([&form] { form.reset(); }, true);
    };
    try {
        // A register that keeps answering used GUIDs must not hold the run for ever.
        const std::int32_t attempts = TSyncFullBook::MaxRegisterAttempts();
        // Only a used GUID leads to another round; the other outcomes leave by break. With a limit
        // of 3, the register is asked three times and the fourth round just logs and ends.
        for (std::int32_t attempt = 1; !Erfolgreich; ++attempt) {
            if (attempt > attempts) {
                LogMessage(syncLogErrors, QStringLiteral("DllSyncTagebuchCreate"),
                    QStringLiteral("Dorv.ProjektAnlegen(..) gave only used GUIDs after %1 "
                                   "attempts")
                        .arg(attempts));
                break;
            }
            const TErstelltesElement created = dorv->ProjektAnlegen(
                QUuid(), Tagebuch.Projektnummer, Tagebuch.Name, TAppContext::UserID);
            if (created.guid.isNull())
                break;
            // The register's own name and number replace the book's, so the dialog and the host
            // see what was registered.
            Tagebuch.Name = created.name;
            Tagebuch.Projektnummer = created.projektNummer;
            const QString guid = GuIDToString(created.guid);
            const std::int64_t used = context->FMain->CalcInt64(
                QStringLiteral("SELECT COUNT(ID) FROM Tagebuch WHERE [UniqueID]=:pUID"), 0,
                { guid });
            // A book with this GUID is already in the database, so the user is asked for another
            // number and name, and the next round registers those.
            if (used > 0) {
                QString number = Tagebuch.Projektnummer;
                QString name = Tagebuch.Name;
                platform::threads::RunOnMainThread(
                    [&form, &number, &name] {
                        if (!form)
                            form = std::make_unique<TSyncProjForm>(nullptr);
                        askForNames(*form, number, name);
                    },
                    true);
                Tagebuch.Projektnummer = number;
                Tagebuch.Name = name;
                Umbenannt = true;
                continue;
            }
            TLibraryState &library = Library();
            // Emptied before the host is called, because a path left over from an earlier book
            // would otherwise be taken for this one's file.
            library.CreatedFilePath.clear();
            Tagebuch.SetUniqueID(guid);
            const TSyncHostCallback record = library.Record(THostRecord::DataCreate);
            if (!record.Code)
                break;
            callDataRecord(record, guid, Tagebuch.Name, Tagebuch.Projektnummer, dataType, 0, true);
            Tagebuch.FileName = library.CreatedFilePath;
            // Success means that the host's file exists; in client/server operation no file is
            // required.
            Erfolgreich = QFileInfo::exists(Tagebuch.FileName) || TAppContext::IsClientServer;
            break;
        }
    } catch (...) {
        freeForm();
        throw;
    }
    freeForm();
}

// The hooks capture nothing and so depend on no object's lifetime. A null pointer or a record that
// is not a book fails the dynamic_cast and is ignored.
void InstallDiaryHooks(TSyncDataContextVK &Context)
{
    Context.FOnTagebuchChange = [](std::int64_t ID, TSyncFullDataVK *Book, bool IsNew) {
        if (auto *book = dynamic_cast<TSyncFullBook *>(Book))
            DllSyncTagebuchChange(std::int32_t(ID), *book, IsNew);
    };
    // Both flags end here; what the caller can see of the outcome is what was written into the
    // book, such as its GUID and FileName.
    Context.FOnTagebuchCreate = [](TSyncFullDataVK *Book) {
        if (auto *book = dynamic_cast<TSyncFullBook *>(Book)) {
            bool done = false;
            bool renamed = false;
            DllSyncTagebuchCreate(*book, done, renamed);
        }
    };
    Context.FOnTagebuchRename
        = [](TSyncFullDataVK *Book, std::int32_t, QString &ProjectNumber, QString &Name) {
              if (auto *book = dynamic_cast<TSyncFullBook *>(Book))
                  DllSyncTagebuchRename(*book, ProjectNumber, Name);
          };
}

} // namespace synchronisation
