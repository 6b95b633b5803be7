/*
 * Moves diary records between memory and the app's SQLite database, and their files to and from
 * the device's folders. Initiate loads the book or report of a run into FCurrentBook or
 * FCurrentRepo; LoadData, SaveData, SaveEdit, SaveNode and AdjustBook can then work on these
 * cached objects, and Finalise writes them back if they are marked as changed. Other records go to
 * the database directly through FLiteContext. Replaced files are merely noted while rows are
 * saved, and UploadDatabase removes them once the database has reached the device. AcceptDatabase
 * must run before a delete, because it makes the task handler.
 */
#include "sync/diary/SyncSQLiteStorageVK.h"

#include "db/DatabaseValues.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncFull.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncStorageIOHandler.h"
#include "sync/core/SyncTreeData.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncFullBaseFile.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullMV.h"
#include "sync/diary/SyncFullNumbering.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncPlanConverter.h"
#include "sync/diary/SyncRunLookup.h"
#include "sync/diary/SyncSQLiteTaskHandler.h"
#include "sync/diary/SyncSaveCacheEdit.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <QCryptographicHash>
#include <QSet>

#include "platform/rtl/Streams.h"

#include <exception>
#include <mutex>
#include <utility>

namespace synchronisation {

namespace {

// Has to be called inside a catch block, where current_exception is the error being handled.
// Returning E by value keeps the exact exception type for the throw.
template <class E> E withInner(E Ex)
{
    Ex.SetInnerException(std::current_exception());
    return Ex;
}

bool isBookType(std::int32_t TypeID)
{
    return TypeID == vkBook || TypeID == vkBookVHB411;
}

bool isRepoPart(std::int32_t TypeID)
{
    // Relies on the report part IDs lying in one unbroken range from vkRepo to vkRepoSige; a new
    // part numbered outside it would be saved as an ordinary record.
    return TypeID >= vkRepo && TypeID <= vkRepoSige;
}

// The part of a cached report whose stamps a record of the report's rows takes after it was
// merged in: a time record or a person takes its own part's, not the report's.
TSyncFullData *repoStampsFor(TSyncFullRepo &Repo, std::int32_t TypeID)
{
    switch (TypeID) {
    case vkRepoTime:
        return &Repo.Time();
    case vkRepoHerr:
        return &Repo.Herr();
    case vkRepoLeit:
        return &Repo.Leit();
    case vkRepoSige:
        return &Repo.Sige();
    default:
        return &Repo;
    }
}

// The app version a type needs, 0 for none.
std::int32_t minimumAppVersion(std::int32_t TypeID)
{
    switch (TypeID) {
    case vkMetaCaps:
        return 21;
    case vkRepoBtlg:
        return 29;
    case vkBookVHB411:
    case vkVHB411Repo:
    case vkVHB411Data:
        return 22;
    default:
        return 0;
    }
}

std::mutex &sourceMutex()
{
    static std::mutex m;
    return m;
}

std::function<QString()> &serverGuIDSource()
{
    // A local static is made on first use, so a source can be set even while other static objects
    // are still being initialised.
    static std::function<QString()> source;
    return source;
}

} // namespace

void TSyncSQLiteStorageVK::SetServerGuIDSource(std::function<QString()> Source)
{
    std::lock_guard lock(sourceMutex());
    serverGuIDSource() = std::move(Source);
}

QString TSyncSQLiteStorageVK::ServerGuID()
{
    // The source is copied under the lock and called after its release, so a source that itself
    // calls SetServerGuIDSource does not block on the mutex.
    std::function<QString()> source;
    {
        std::lock_guard lock(sourceMutex());
        source = serverGuIDSource();
    }
    return source ? source() : QString();
}

namespace {

// The diary app reaches USB devices from version 2.29 on (Apple) or with its "usbsupport"
// file (Android); an older app leaves the handler in the state that says so.
std::unique_ptr<TSyncStorageIOHandler> checkUsbApp(std::unique_ptr<TSyncStorageIOHandler> IO)
{
    // A storage without a handler is passed through, since the checks below would dereference
    // null.
    if (!IO)
        return IO;
    switch (IO->UsbKind()) {
    case TSyncUsbKind::Apple:
        IO->EnsureVersion(2, 29);
        break;
    case TSyncUsbKind::Droid:
    case TSyncUsbKind::Drive:
        IO->EnsureUsbSupport(QStringLiteral("usbsupport"));
        break;
    case TSyncUsbKind::None:
        break;
    }
    return IO;
}

} // namespace

// checkUsbApp runs on the handler before the base class receives it. The static_cast holds because
// this constructor itself gives the base a TSyncLiteContextVK; FLiteContext is a plain pointer to
// that same object and must not be deleted here.
TSyncSQLiteStorageVK::TSyncSQLiteStorageVK(
    std::unique_ptr<TSyncStorageIOHandler> IO, TSyncStorageType StorageType, bool Disabled)
    : TSyncSQLiteStorage(checkUsbApp(std::move(IO)), std::make_unique<TSyncLiteContextVK>(),
        StorageType, Disabled)
    , FLiteContext(static_cast<TSyncLiteContextVK *>(DataContext()))
{
}

TSyncSQLiteStorageVK::~TSyncSQLiteStorageVK()
{
    // The explicit resets fix the order whatever the order of the member declarations. Nothing is
    // saved here: changes in a cached book or report that did not pass through Finalise are
    // dropped.
    FCurrentRepo.reset();
    FCurrentBook.reset();
    FTaskHandler.reset();
}

QString TSyncSQLiteStorageVK::className() const
{
    return ClassNameOf(typeid(*this));
}

void TSyncSQLiteStorageVK::freeBook()
{
    FCurrentBook.reset();
}

void TSyncSQLiteStorageVK::freeRepo()
{
    FCurrentRepo.reset();
}

TSyncMetaRefs *TSyncSQLiteStorageVK::GetReferences()
{
    // A new object on every call, with no pointer to it kept here, so releasing it is up to the
    // caller.
    return new TSyncMetaRefs(FLiteContext);
}

bool TSyncSQLiteStorageVK::SupportsDirectLoad(TSyncTreeData *ForData)
{
    if (!ForData)
        return false;
    // Two ranges of type IDs and one single type qualify; the tests depend on the numeric order of
    // the constants between their ends.
    const std::int32_t t = ForData->TypeID();
    return (t >= vkWitterung && t <= vkLeistung) || (t >= vkAbnahme && t <= vkGrossgeraet)
        || t == vkRepoBtlg;
}

bool TSyncSQLiteStorageVK::SupportsDirectSave(TSyncTreeData *)
{
    return false;
}

bool TSyncSQLiteStorageVK::SupportsDelete(TSyncTreeData *ForData)
{
    // False until AcceptDatabase has made the handler.
    return FTaskHandler && FTaskHandler->SupportsDelete(ForData);
}

bool TSyncSQLiteStorageVK::SupportsSave(std::int32_t ForTypeID)
{
    const std::int32_t version = minimumAppVersion(ForTypeID);
    return version == 0 || FLiteContext->MinVers(version, false);
}

bool TSyncSQLiteStorageVK::SupportsSave(TSyncTreeData *ForData)
{
    if (!ForData)
        return false;
    const std::int32_t type = ForData->TypeID();
    // Types without a minimum version are settled here, so the note below is set just for types
    // that a newer app would accept. A vkRepoBtlg record, for example, gets the note when the app
    // is below version 29.
    if (minimumAppVersion(type) == 0)
        return SupportsSave(type);
    if (SupportsSave(type))
        return true;
    ForData->SetNote(SyncText(sInfoAppTooOldForType));
    return false;
}

bool TSyncSQLiteStorageVK::SupportsProjectnumbers()
{
    return FLiteContext->MinVers(8, false);
}

QString TSyncSQLiteStorageVK::GetDatabasePath()
{
    return FLiteContext ? FLiteContext->FDatabasePath : QString();
}

void TSyncSQLiteStorageVK::InitiateSync(TSyncProcess *Process)
{
    // Paths noted by an earlier run that did not reach its upload must not be removed by this one.
    FFilesToRemove.clear();
    FFilesToRemoveSet.clear();
    TSyncSQLiteStorage::InitiateSync(Process);
}

void TSyncSQLiteStorageVK::RemoveAfterUpload(const QStringList &Paths)
{
    // The set answers the duplicate test quickly, while the list keeps the order in which the
    // paths were noted. Both must be changed together.
    for (const QString &path : Paths)
        if (!FFilesToRemoveSet.contains(path)) {
            FFilesToRemoveSet.insert(path);
            FFilesToRemove << path;
        }
}

namespace {

// The paths among Paths whose file no row of the database at FilePath names: a picture file
// ("/Images/", "/Thumbs/") no [bilder] row, an external file ("/Files/") no [extfiles] row.
// Other paths are kept as they are. One statement per table, whatever the number of paths.
QStringList unnamedFiles(const QString &FilePath, const QStringList &Paths)
{
    const QString images = QStringLiteral("/Images/");
    const QString thumbs = QStringLiteral("/Thumbs/");
    const QString files = QStringLiteral("/Files/");
    QStringList pictureNames;
    QStringList fileNames;
    // "/Images/a.jpg" and "/Thumbs/a.jpg" both give the name "a.jpg", so one [bilder] row keeps
    // the picture and its thumbnail. "/Files/b.pdf" gives "b.pdf".
    for (const QString &path : Paths) {
        if (path.startsWith(images) || path.startsWith(thumbs))
            pictureNames << path.section(QLatin1Char('/'), 2);
        else if (path.startsWith(files))
            fileNames << path.mid(files.size());
    }
    // With nothing to look up the database need not be opened at all.
    if (pictureNames.isEmpty() && fileNames.isEmpty())
        return Paths;
    // A connection of its own on the file about to be uploaded, so the answer reflects the rows
    // that the device will receive.
    TSQLite3Database db;
    db.Open(FilePath);
    // Answers which of the names occur in the table's [pfad] column. Without the table the set is
    // empty, and the names count as unnamed.
    const auto named = [&db](const QString &Table, const QStringList &Names) {
        QSet<QString> out;
        if (Names.isEmpty() || !db.TableExists(Table))
            return out;
        db.Execute(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS [syncnames] ([name] TEXT "
                                  "PRIMARY KEY)"));
        // The temporary table outlives the first call on this connection, so names left from the
        // pictures must go before the external files are looked up. Being temporary, it is not
        // written into the database file itself.
        db.Execute(QStringLiteral("DELETE FROM temp.[syncnames]"));
        {
            // The block ends the insert statement before the select is prepared. OR IGNORE is
            // needed because a picture and its thumbnail bring the same name twice, which the
            // primary key would refuse.
            std::unique_ptr<TSQLite3Statement> add(db.Prepare(
                QStringLiteral("INSERT OR IGNORE INTO temp.[syncnames] ([name]) VALUES (?1)")));
            for (const QString &name : Names) {
                add->BindText(1, name);
                add->StepAndReset();
            }
        }
        std::unique_ptr<TSQLite3Statement> find(db.Prepare(QStringLiteral("SELECT DISTINCT pfad FROM [")
            + Table + QStringLiteral("] WHERE pfad IN (SELECT [name] FROM temp.[syncnames])")));
        while (find->NextRow())
            out.insert(find->ColumnAsText(0));
        return out;
    };
    const QSet<QString> pictures = named(QStringLiteral("bilder"), pictureNames);
    const QSet<QString> external = named(QStringLiteral("extfiles"), fileNames);
    db.Close();
    QStringList unnamed;
    for (const QString &path : Paths) {
        if (path.startsWith(images) || path.startsWith(thumbs)) {
            // Section 2 is again the text after the second slash, the same form in which the name
            // was put into the look-up; the two must stay alike or used files would look unused.
            if (pictures.contains(path.section(QLatin1Char('/'), 2)))
                continue;
        } else if (path.startsWith(files) && external.contains(path.mid(files.size()))) {
            continue;
        }
        unnamed << path;
    }
    return unnamed;
}

} // namespace

bool TSyncSQLiteStorageVK::UploadDatabase(const QString &FilePath)
{
    // The list is taken out of the member first, so it is emptied whatever happens next. After a
    // failed upload the old files simply stay on the device.
    QStringList files = std::exchange(FFilesToRemove, QStringList());
    FFilesToRemoveSet.clear();
    if (!files.isEmpty()) {
        try {
            files = unnamedFiles(FilePath, files);
        } catch (const std::exception &ex) {
            // Without the answer no file is known to be unused: all stay.
            LogException(syncLogWarnings, className() + QStringLiteral(".UploadDatabase"), ex);
            files.clear();
        }
    }
    // No file is removed before the upload has succeeded: until then the database on the device
    // may still name the old files.
    if (!TSyncSQLiteStorage::UploadDatabase(FilePath))
        return false;
    for (const QString &path : files) {
        // A failure is logged per file and does not stop the others. The result stays true, since
        // the database itself has arrived.
        try {
            if (IOHandler()->ExistsFile(path) && !IOHandler()->RemoveFile(path))
                LogMessage(syncLogWarnings, className() + QStringLiteral(".UploadDatabase"),
                    QStringLiteral("Couldn't delete ") + path);
        } catch (const std::exception &ex) {
            LogException(syncLogWarnings, className() + QStringLiteral(".UploadDatabase"), ex);
        }
    }
    return true;
}

// The [pfad] of [extfiles] serves placeExternalFile, which searches by it to count the rows
// sharing a device file.
QList<TSyncSQLiteStorage::TLookupColumn> TSyncSQLiteStorageVK::RunLookupColumns() const
{
    // An index that cannot be made (an app version without the table or column) is left out.
    return { { QStringLiteral("bilder"), QStringLiteral("pfad") },
        { QStringLiteral("bilder"), QStringLiteral("dataID") },
        { QStringLiteral("extfiles"), QStringLiteral("pfad") } };
}

// A freshly opened database is refused while it still holds open tasks; FInitState then tells the
// caller why. The handler stays in place in both cases, so deletes find it afterwards.
bool TSyncSQLiteStorageVK::AcceptDatabase()
{
    FFilesToRemove.clear();
    FFilesToRemoveSet.clear();
    // The old handler is destroyed before its successor is constructed; a plain assignment would
    // have both alive for a moment.
    FTaskHandler.reset();
    FTaskHandler = std::make_unique<TSyncSQLiteTaskHandler>(this);
    if (FTaskHandler->HasTasks()) {
        FInitState = syncInitOpenTasks;
        return false;
    }
    return true;
}

// ---- numbering -----------------------------------------------------------------------------

void TSyncSQLiteStorageVK::AdjustRepoNumber(TSyncFullNumbering *Numbering)
{
    if (!FCurrentBook) {
        LogMessage(syncLogWarnings,
            className() + QStringLiteral("AdjustRepoNumber: Buch-Daten nicht geladen!"), QString());
        return;
    }
    // Apply reports whether it changed anything, and that alone marks the book. The numbering
    // reaches the database when Finalise saves the marked book.
    if (Numbering && FCurrentBook->RepoNumbers.Apply(*Numbering, true))
        FCurrentBook->IsChanged = true;
}

void TSyncSQLiteStorageVK::AdjustTalkNumber(TSyncFullNumbering *Numbering)
{
    if (!FCurrentBook) {
        LogMessage(syncLogWarnings,
            className() + QStringLiteral("AdjustTalkNumber: Buch-Daten nicht geladen!"), QString());
        return;
    }
    // Works as in AdjustRepoNumber, on the separate numbering of the talks.
    if (Numbering && FCurrentBook->TalkNumbers.Apply(*Numbering, true))
        FCurrentBook->IsChanged = true;
}

bool TSyncSQLiteStorageVK::AdjustBook(
    const QString &Proj, const QString &Name, platform::rtl::TDateTime Edit)
{
    // Without a cached book there is nothing to rename, and the caller learns it from the false.
    if (!FCurrentBook)
        return false;
    FCurrentBook->HasProjektnummer = true;
    FCurrentBook->Projektnummer = Proj;
    FCurrentBook->Name = Name;
    FCurrentBook->HasNameEdit = true;
    // Both name stamps take the same time, so neither side's name looks newer than the other. The
    // row is written later, by Finalise.
    FCurrentBook->MyNameEdit = TNullableDateTime(Edit);
    FCurrentBook->PcNameEdit = TNullableDateTime(Edit);
    FCurrentBook->IsChanged = true;
    return true;
}

namespace {

// Sets the number text of the rows with this GUID, and their sort when SaveSort is true. The
// result is true when at least one row was changed. During a run with active look-ups the rows are
// reached by rowid, otherwise by a search on the GUID.
bool renameRow(TSyncLiteContextVK &Context, const char *Table, const QUuid &GuID,
    const QString &Name, std::int32_t Sort, bool SaveSort)
{
    const QString table = QLatin1String(Table);
    if (Context.RunLookups().IsActive()) {
        // The rows of the GUID by rowid (the app's tables have no index on their GUIDs); the
        // GUID is checked again so that a row given another GUID since is left alone.
        const QString guid = GuID.toString(QUuid::WithoutBraces).toLower();
        const QList<std::int64_t> rows = Context.RowIDs(table, QStringLiteral("guID"), guid);
        if (rows.isEmpty())
            return false;
        // The parameters keep their numbers in both texts, with ?2 left out when no sort is saved,
        // so the binds of rowid and GUID below fit either one.
        std::unique_ptr<TSQLite3Statement> update = Context.Prepare(QStringLiteral("UPDATE ")
            + table
            + (SaveSort ? QStringLiteral(" SET nummer=?1, sort=?2 WHERE rowid=?3 AND guID=?4")
                        : QStringLiteral(" SET nummer=?1 WHERE rowid=?3 AND guID=?4")));
        bool changed = false;
        // An UPDATE adds no row, so the maps could not notice the new sort by themselves. The
        // table is reported before the first row is written, which also covers a loop that stops
        // halfway.
        if (SaveSort)
            Context.RowsMayChange(table);
        for (const std::int64_t row : rows) {
            update->BindText(1, Name);
            if (SaveSort)
                update->BindInt32(2, Sort);
            update->BindInt64(3, row);
            update->BindText(4, guid);
            // 101 is SQLite's SQLITE_DONE. Another result ends the loop with false, even if
            // earlier rows were already changed.
            if (update->Step() != 101)
                return false;
            // A row whose GUID no longer matches counts 0 affected rows. The count belongs to the
            // latest statement, so it is read right after the step.
            changed = changed || Context.FDatabase->LastRowsAffected() > 0;
            // SQLite refuses new bindings on a statement that was stepped and not reset, so the
            // next round depends on this.
            update->Reset();
        }
        return changed;
    }
    // Here the GUID's parameter number depends on the text chosen: ?3 with a sort, ?2 without. The
    // binds below must follow the same choice.
    std::unique_ptr<TSQLite3Statement> update = SaveSort
        ? Context.Prepare(QStringLiteral("UPDATE ") + table
              + QStringLiteral(" SET nummer=?1, sort=?2 WHERE guID=?3"))
        : Context.Prepare(
              QStringLiteral("UPDATE ") + table + QStringLiteral(" SET nummer=?1 WHERE guID=?2"));
    update->BindText(1, Name);
    if (SaveSort) {
        update->BindInt32(2, Sort);
        update->BindGuID(3, GuID);
    } else {
        update->BindGuID(2, GuID);
    }
    return update->Step() == 101 && Context.FDatabase->LastRowsAffected() > 0;
}

} // namespace

bool TSyncSQLiteStorageVK::AdjustRepo(
    const QUuid &GuID, const QString &Name, std::int32_t Sort, bool SaveSort)
{
    return renameRow(*FLiteContext, "berichte", GuID, Name, Sort, SaveSort);
}

bool TSyncSQLiteStorageVK::AdjustTalk(
    const QUuid &GuID, const QString &Name, std::int32_t Sort, bool SaveSort)
{
    // The [talk2017] table is not touched unless the app has at least version 17.
    if (!FLiteContext->MinVers(17, false))
        return false;
    return renameRow(*FLiteContext, "talk2017", GuID, Name, Sort, SaveSort);
}

// ---- rows of a run -------------------------------------------------------------------------

void TSyncSQLiteStorageVK::Initiate(TSyncTreeData *Data, TSyncMetaRefs *References)
{
    const std::int32_t type = Data->TypeID();
    try {
        if (isBookType(type)) {
            // The previous book goes first, so a load that fails cannot leave another book's data
            // in the cache.
            freeBook();
            // For a book that is new on this side the cache stays empty, and SaveData creates the
            // object when the first part arrives.
            if (!Data->OtherIsNew()) {
                auto book = std::make_unique<TSyncFullBook>(type);
                book->SetGuID(Data->GuID());
                book->Load(*FLiteContext, *References);
                // Handed over after Load has succeeded, so a half-loaded book does not become the
                // current one.
                FCurrentBook = std::move(book);
            } else if (Data->OtherItem() && Data->OtherItem()->IsServerBoundBook()) {
                // The entry is unselected before the throw, so the state of the tree already
                // matches the refusal when the error arrives. The next branch does the same for a
                // book whose local item is bound to a server.
                Data->UnSelect(false, true);
                throw ETextException(SyncText(sErrBookOnDeviceOtherServer),
                    QStringLiteral("TSyncSQLiteStorage.Initiate(..)"));
            } else if (Data->LocalItem() && Data->LocalItem()->IsServerBoundBook()) {
                Data->UnSelect(false, true);
                throw ETextException(SyncText(sErrBookOnDeviceOtherServer),
                    QStringLiteral("TSyncSQLiteStorage.Initiate(..)"));
            }
        } else if (type == vkRepo) {
            freeRepo();
            if (!Data->OtherIsNew()) {
                auto repo = std::make_unique<TSyncFullRepo>();
                repo->SetGuID(Data->GuID());
                repo->Load(*FLiteContext, *References);
                FCurrentRepo = std::move(repo);
            }
        }
    } catch (...) {
        // The refusals thrown above pass through here as well; their text is then found in the
        // inner exception.
        throw withInner(ETextException(SyncText(sErrExternalOpen),
            QStringLiteral("TSyncSQLiteStorage.Initiate(") + ClassNameOf(typeid(*Data))
                + QStringLiteral(", ...)")));
    }
}

void TSyncSQLiteStorageVK::Finalise(TSyncTreeData *Data, TSyncMetaRefs *References)
{
    const std::int32_t type = Data->TypeID();
    try {
        if (isBookType(type)) {
            // The book's run is over, whatever became of it.
            FLiteContext->RunLookups().End();
            // Both look-up maps end before the book is saved, so the save below does not use them.
            // A host context may be absent.
            if (TSyncDataContextVK *host = GetVarnokDataContext())
                host->RunLookups().End();
            // Moving the book out empties the cache even if Save throws, and the object is freed
            // on leaving the block. A book without changes is not written.
            std::unique_ptr<TSyncFullBook> book = std::move(FCurrentBook);
            if (book && book->IsChanged)
                book->Save(*FLiteContext, *References);
        } else if (type == vkRepo) {
            // The same handling as for the book; the look-ups are left alone because the book's
            // run goes on after one of its reports.
            std::unique_ptr<TSyncFullRepo> repo = std::move(FCurrentRepo);
            if (repo && repo->IsChanged)
                repo->Save(*FLiteContext, *References);
        }
    } catch (...) {
        throw withInner(ETextException(SyncText(sErrExternalOperation),
            className() + QStringLiteral(".Finalise(") + ClassNameOf(typeid(*Data))
                + QStringLiteral(", ...)")));
    }
}

void TSyncSQLiteStorageVK::SaveEdit(TSyncFullData *Data, TSyncMetaRefs *References)
{
    try {
        // True means that the cached book or report has taken the edit, which Finalise then
        // writes. Writing the row here too would bypass the cache.
        if (SaveCacheEdit(Data, FCurrentBook.get(), FCurrentRepo.get(), nullptr, nullptr))
            return;
        Data->SaveEdit(*FLiteContext, *References);
    } catch (...) {
        throw withInner(EEditException(className() + QStringLiteral(".SaveEdit(..)")));
    }
}

void TSyncSQLiteStorageVK::SaveNode(TSyncFullData *Data, TSyncMetaRefs *References)
{
    try {
        // The same choice as in SaveEdit: the cache first, the database when the cache does not
        // take the record.
        if (SaveCacheNode(Data, FCurrentBook.get(), FCurrentRepo.get(), nullptr, nullptr))
            return;
        Data->SaveNode(*FLiteContext, *References);
    } catch (...) {
        throw withInner(EEditException(className() + QStringLiteral(".SaveNode(..)")));
    }
}

void TSyncSQLiteStorageVK::LoadData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectLoad)
{
    // True when this call has to open the database itself. A copy that is already open belongs to
    // a run and must be left open.
    const bool openedHere = DirectLoad && !IsLocalCopyOpen();
    const std::int32_t type = Data->DataInfo()->TypeID();
    try {
        if (openedHere)
            InitiateDatabase();
        if (isBookType(type) || type == vkBookText) {
            // A direct load reads the database even when a book is cached; otherwise the cached
            // book is the newer state, as its changes may not be written yet.
            if (!FCurrentBook || DirectLoad)
                Data->Load(*FLiteContext, *References);
            else
                Data->Equalise(FCurrentBook.get(), TSyncItmChanges::All());
        } else if (isRepoPart(type)) {
            if (!FCurrentRepo || DirectLoad)
                Data->Load(*FLiteContext, *References);
            else
                Data->Equalise(FCurrentRepo.get(), TSyncItmChanges::All());
        } else {
            // The row comes first, because the device path of a file record is asked of the loaded
            // object.
            Data->Load(*FLiteContext, *References);
            if (auto *file = dynamic_cast<TSyncFullFile *>(Data)) {
                const QString path = file->DeviceFilePath();
                auto stream = std::make_unique<platform::rtl::TMemoryStream>();
                if (!IOHandler()->GetFile(path, *stream))
                    throw ELoadException(QStringLiteral("Can't find File: ") + path);
                // Filling the stream leaves its position at the end; a reader starting there would
                // get nothing.
                stream->Seek(0, platform::rtl::TSeekOrigin::soBeginning);
                Data->SetFileContent(std::move(stream));
            }
        }
    } catch (...) {
        // The wrapped error is built before the close is tried, and a failure of the close is
        // swallowed, so the caller sees why the load failed.
        ETextException ex = withInner(ETextException(SyncText(sErrExternalRead),
            className() + QStringLiteral(".LoadData(") + ClassNameOf(typeid(*Data))
                + QStringLiteral(", ...)")));
        // A load writes nothing; closing keeps the next direct access checking the device.
        if (openedHere) {
            try {
                FinaliseDatabase();
            } catch (...) {
            }
        }
        throw ex;
    }
    // After a successful load a failing close is an error of its own and is raised as a fatal one.
    if (openedHere) {
        try {
            FinaliseDatabase();
        } catch (...) {
            throw withInner(EFatalException(SyncText(sErrExternalOperation),
                className() + QStringLiteral(".FinaliseDatabase()")));
        }
    }
}

void TSyncSQLiteStorageVK::SaveData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectSave)
{
    // As in LoadData, but a direct save opens and ends a whole sync of its own, with no process
    // attached.
    const bool openedHere = DirectSave && !IsLocalCopyOpen();
    const std::int32_t type = Data->DataInfo()->TypeID();
    try {
        if (openedHere)
            InitiateSync(nullptr);
        if (isBookType(type) || type == vkBookText) {
            if (DirectSave) {
                Data->Save(*FLiteContext, *References);
            } else {
                // A new book was not loaded by Initiate, so its object is made here. vkBookText is
                // no book type itself and therefore gets a plain vkBook.
                if (!FCurrentBook)
                    FCurrentBook = std::make_unique<TSyncFullBook>(isBookType(type) ? type : vkBook);
                FCurrentBook->Equalise(Data, Data->SaveMode());
                // A book with OtherID below 1 is saved at once instead of waiting for Finalise.
                // One that already has its ID is merely merged in memory.
                if (FCurrentBook->OtherID < 1)
                    FCurrentBook->Save(*FLiteContext, *References);
                Data->ApplyEdit(FCurrentBook.get());
            }
        } else if (isRepoPart(type)) {
            if (DirectSave) {
                Data->Save(*FLiteContext, *References);
            } else {
                if (!FCurrentRepo)
                    FCurrentRepo = std::make_unique<TSyncFullRepo>();
                // Merges just what the record's save mode selects, so a part such as vkRepoTime
                // can be put into the cached report without replacing the rest.
                FCurrentRepo->Equalise(Data, Data->SaveMode());
                if (FCurrentRepo->OtherID < 1)
                    FCurrentRepo->Save(*FLiteContext, *References);
                // The stamps come from the matching part: a vkRepoHerr record takes those of
                // Herr(), a plain vkRepo those of the report.
                Data->ApplyEdit(repoStampsFor(*FCurrentRepo, type));
            }
        } else {
            // With FIgnoreFile set the file is left alone, but the row is still saved below.
            if (auto *file = dynamic_cast<TSyncFullFile *>(Data); file && !References->FIgnoreFile) {
                platform::rtl::TStream *content = Data->FileContent();
                // Checked before anything is written, so an empty file cannot replace a good one
                // on the device.
                if (!content || content->Size() <= 0)
                    throw EFileException(
                        QStringLiteral("The file-content is missing or empty."), QString());
                if (type == vkBookFile || type == vkRepoFile) {
                    // The cast to a reference throws when the object does not fit its type ID, and
                    // the catch below wraps that as a save error.
                    placeExternalFile(dynamic_cast<TSyncFullBaseFile &>(*file));
                } else if (type == vkMVPlan) {
                    placePlanFile(dynamic_cast<TSyncFullMVPlan &>(*file));
                } else {
                    // Comes before DeviceFilePath is read, so the path used for the upload is the
                    // one left after the check.
                    file->CheckOtherPath(*FLiteContext, *References);
                    const QString path = file->DeviceFilePath();
                    content->Seek(0, platform::rtl::TSeekOrigin::soBeginning);
                    if (!IOHandler()->PutFile(path, *content))
                        throw ESaveFileException(path);
                }
            }
            // The row follows its file: if placing the file throws, no row is written that names a
            // missing file.
            Data->Save(*FLiteContext, *References);
        }
    } catch (...) {
        ETextException ex = withInner(ETextException(SyncText(sErrExternalSave),
            className() + QStringLiteral(".SaveData(") + ClassNameOf(typeid(*Data))
                + QStringLiteral(", ...)")));
        // A save of its own must not leave a partly written copy open for a later load or
        // run to upload.
        if (openedHere)
            DiscardLocalCopy();
        throw ex;
    }
    if (openedHere) {
        // Finishing comes after the catch above, so a failure here is reported as fatal and not as
        // a failed save of the record.
        try {
            FinaliseSync(nullptr);
        } catch (...) {
            throw withInner(EFatalException(SyncText(sErrExternalOperation),
                className() + QStringLiteral(".FinaliseSync(..)")));
        }
    }
}

namespace {

const QString FilesFolder = QStringLiteral("/Files/");

// The [pfad] of a statement's first row as a bare device name; any other value is logged and
// answered as none.
QString bareName(const QString &Name, const QString &Caption)
{
    // An empty name passes as it is and means that the row has no device file. Names are appended
    // to "/Files/", so one with a folder part could point to another place.
    if (Name.isEmpty() || IsBareDeviceName(Name))
        return Name;
    LogMessage(syncLogWarnings, Caption,
        QStringLiteral("A device file name with a folder part is not used: ") + Name);
    return QString();
}

QString extensionOf(const QString &Path)
{
    // Both slash kinds are cut off first, so a dot in a folder name does not count:
    // "my.dir/readme" gives an empty text and "docs/Plan.V2.PDF" gives ".pdf".
    const QString name = Path.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 ? name.mid(dot).toLower() : QString();
}

} // namespace

// Decides under which name the content lies in "/Files/" and whether it must be uploaded. The
// order of choice is the file's own device file if it already holds the content, then a file of
// another row with the same content, then the own name if no other row uses it, and last a new
// name. The chosen name is set on File, so the row has to be saved after this call.
void TSyncSQLiteStorageVK::placeExternalFile(TSyncFullBaseFile &File)
{
    const QString caption = className() + QStringLiteral(".PlaceExternalFile");
    FLiteContext->MinVers(15, true);
    platform::rtl::TStream &content = *File.FileContent();
    const std::int64_t size = content.Size();
    bool upload = true;
    bool shared = false;
    QString path;
    {
        auto own = FLiteContext->Prepare(QStringLiteral("SELECT pfad FROM extfiles WHERE guID=?1"));
        own->BindGuID(1, File.GuID());
        if (own->NextRow())
            path = bareName(own->ColumnAsText(0), caption);
    }
    // Kept apart because path may change below, and the end of the method compares the two.
    const QString ownPath = path;
    QString candidate;
    bool sameFile = false;
    if (FLiteContext->MinVers(17, false)) {
        // The hash is worked out in pieces of 64 KB, so a large file is not held in memory a
        // second time. It is kept in File and not computed again when already there.
        if (File.FileHash.isEmpty()) {
            const std::int64_t position = content.Position();
            QCryptographicHash hash(QCryptographicHash::Sha384);
            QByteArray buffer(64 * 1024, Qt::Uninitialized);
            for (;;) {
                const std::int64_t read = content.Read(buffer.data(), buffer.size());
                if (read <= 0)
                    break;
                hash.addData(QByteArrayView(buffer.constData(), qsizetype(read)));
            }
            // Puts the stream back where the caller had it.
            content.Seek(position, platform::rtl::TSeekOrigin::soBeginning);
            File.FileHash = hash.result();
        }
        auto same = FLiteContext->Prepare(QStringLiteral("SELECT pfad FROM extfiles WHERE hash=?1"));
        same->BindBlob(1, File.FileHash);
        // The search goes on after a first match, because a later row may name the file's own
        // path, and then nothing has to change. Otherwise the last usable name remains as the
        // candidate.
        while (same->NextRow()) {
            const QString name = bareName(same->ColumnAsText(0), caption);
            if (name.isEmpty())
                continue;
            candidate = name;
            if (!path.isEmpty() && candidate == path) {
                upload = false;
                sameFile = true;
                break;
            }
        }
    } else {
        // Below version 17 no hash is compared; equal size stands in for equal content, first for
        // the own file and then for files with the same original path.
        if (!path.isEmpty() && IOHandler()->GetFileSize(FilesFolder + path) == size) {
            upload = false;
            sameFile = true;
        } else {
            auto same = FLiteContext->Prepare(
                QStringLiteral("SELECT pfad FROM extfiles WHERE originalpath=?1"));
            same->BindText(1, File.OriginalPath);
            while (same->NextRow()) {
                candidate = bareName(same->ColumnAsText(0), caption);
                if (candidate.isEmpty())
                    continue;
                if (IOHandler()->GetFileSize(FilesFolder + candidate) == size)
                    break;
                // A candidate of another size is dropped, so that the loop ends with a name only
                // when it was left by the break.
                candidate.clear();
            }
        }
    }
    if (!sameFile && upload) {
        if (!path.isEmpty()) {
            auto users = FLiteContext->Prepare(
                QStringLiteral("SELECT COUNT(rowid) FROM extfiles WHERE pfad=?1"));
            users->BindText(1, path);
            // The file's own row counts as one, so two or more means that another row relies on
            // the same device file.
            shared = users->NextRow() && users->ColumnAsInt64(0) >= 2;
        }
        // Reusing a candidate saves the upload. Without one, an own file that is not shared keeps
        // its name and is overwritten.
        if (!candidate.isEmpty()) {
            path = candidate;
            upload = false;
        } else if (path.isEmpty() || shared) {
            const QString extension = extensionOf(File.OriginalPath);
            const QString name = GuIDToText(File.GuID()) + extension;
            // A shared file may already carry this record's GUID as its name. Uploading under it
            // would change the content of the other rows, so a fresh GUID is taken then.
            path = name != path ? name : GuIDToText(NewGuID()) + extension;
        }
    }
    File.SetDeviceFileName(path);
    if (upload) {
        // The hash or an earlier reader may have left the stream elsewhere, and the upload should
        // start at the first byte.
        content.Seek(0, platform::rtl::TSeekOrigin::soBeginning);
        if (!IOHandler()->PutFile(FilesFolder + path, content))
            throw ESaveFileException(FilesFolder + path);
    }
    // The file's own old device file, when no other row uses it and the row names another
    // file now: removed once the rows reach the device.
    if (!ownPath.isEmpty() && !shared && ownPath != path)
        RemoveAfterUpload({ FilesFolder + ownPath });
}

void TSyncSQLiteStorageVK::placePlanFile(TSyncFullMVPlan &Plan)
{
    const QString path = Plan.DeviceFilePath();
    // What goes to the device is the output of DevicePlanContent, not the record's own content
    // stream, so the sizes of the two may differ.
    const QByteArray bytes = DevicePlanContent(Plan);
    platform::rtl::TMemoryStream stream;
    stream.Write(bytes.constData(), bytes.size());
    // Writing has moved the position to the end; without the seek PutFile would start after the
    // last byte.
    stream.Seek(0, platform::rtl::TSeekOrigin::soBeginning);
    if (!IOHandler()->PutFile(path, stream))
        throw ESaveFileException(path);
}

void TSyncSQLiteStorageVK::DeleteData(std::int32_t TypeID, TSyncMetaRefs *References)
{
    try {
        // The handler exists once AcceptDatabase has run. The error thrown here is wrapped below
        // like a failure of the delete itself.
        if (!FTaskHandler)
            throw platform::rtl::Exception(QStringLiteral("No delete-task handler"));
        FTaskHandler->DeleteData(TypeID, References);
        // The maps follow appended rows, not deletions at other places, so all of them are dropped
        // and read again on their next use.
        FLiteContext->RunLookups().Drop();
    } catch (...) {
        throw withInner(ETextException(SyncText(sErrExternalDelete),
            className() + QStringLiteral(".DeleteData(") + QString::number(TypeID)
                + QStringLiteral(", ...)")));
    }
}

void TSyncSQLiteStorageVK::DeleteRepo(TSyncMetaItem *MetaItem)
{
    try {
        if (!FTaskHandler)
            throw platform::rtl::Exception(QStringLiteral("No delete-task handler"));
        FTaskHandler->DeleteReport(MetaItem);
        // Deleting a report can remove rows that the maps still list, hence the same drop as in
        // DeleteData.
        FLiteContext->RunLookups().Drop();
    } catch (...) {
        throw withInner(ETextException(
            SyncText(sErrExternalDelete), className() + QStringLiteral(".DeleteRepo(..)")));
    }
}

} // namespace synchronisation
