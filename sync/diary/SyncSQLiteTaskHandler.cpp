/*
 * Deletes diary data from the SQLite copy in one of two ways, chosen when the handler is
 * constructed. For database versions above 30 a delete task is queued in synctasks; otherwise the
 * row and all that hangs on it are deleted in one transaction. DeleteData and DeleteReport are the
 * entry points: they find the row and pass it to the delete methods, which share the statements
 * kept in FStatements. Names of files no longer needed collect in FUnused and reach the storage
 * only after the commit. The connection must be open for every deletion, and closing it empties
 * the statement cache.
 */
#include "sync/diary/SyncSQLiteTaskHandler.h"

#include "db/DatabaseExceptions.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <sqlite3.h>

#include <memory>

namespace synchronisation {

namespace {

const QString NotConnected
    = QStringLiteral("TSyncSQLiteTaskHandler: Die Datenbank muss Verbunden sein!");
// The fixed TaskType 1 has to match the one that the constructor counts and IsAlreadyDeleted
// searches for, or queued tasks would not be recognised.
const QString QueueSql = QStringLiteral("INSERT INTO [synctasks] ([TaskType], [DataType], "
                                        "[DataGuID], [BookGuID]) VALUES (1, ?1, ?2, ?3)");

// CheckConnected reports a closed connection by throwing; here that becomes a plain false, as does
// a null database.
bool isOpen(TSQLite3Database *Database)
{
    if (!Database)
        return false;
    try {
        Database->CheckConnected();
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// Storage and its context must exist, while the database may be null. The mode is fixed here for
// the life of the handler. A negative version is not above 30, so it selects direct deletion.
TSyncSQLiteTaskHandler::TSyncSQLiteTaskHandler(TSyncSQLiteStorageVK *Storage)
    : FStorage(Storage)
    , FDatabase(Storage->LiteContext()->FDatabase.get())
    , FCompatMode(Storage->LiteContext()->FDatabaseVersion > 30)
{
    // SQLite does not fully close a connection while prepared statements remain, so the kept ones
    // are released as soon as closing is announced.
    if (FDatabase)
        FObserver = FDatabase->AddObserver([this](TSQLite3Database *, TSQLite3ConnectionState State) {
            if (State == sqliteConnectionClosing)
                releaseStatements();
        });
    // Gives the starting count that lets IsAlreadyDeleted answer without a query while no task is
    // queued.
    if (FDatabase && isOpen(FDatabase) && FDatabase->TableExists(QStringLiteral("synctasks"))) {
        std::unique_ptr<TSQLite3Statement> count(FDatabase->Prepare(
            QStringLiteral("SELECT COUNT(rowID) FROM [synctasks] WHERE [TaskType]=1")));
        FDeleteTaskCount = count->NextRow() ? count->ColumnAsInt32(0) : 0;
    }
}

// The observer holds a pointer to this handler and must be removed, or a later close would call
// into a destroyed object.
TSyncSQLiteTaskHandler::~TSyncSQLiteTaskHandler()
{
    releaseStatements();
    if (FDatabase && FObserver)
        FDatabase->RemObserver(FObserver);
}

// Destroys the kept statements, so every reference obtained from statement() is invalid
// afterwards.
void TSyncSQLiteTaskHandler::releaseStatements()
{
    FStatements.clear();
}

// Prepares each SQL text once and hands out the same object for it again. A second request for the
// same text resets the first user's result, so rows must be read out before calling anything that
// may use that text.
TSQLite3Statement &TSyncSQLiteTaskHandler::statement(const QString &Sql)
{
    // Checked first, so a closed database throws before an empty entry is added to the cache.
    TSQLite3Database &db = database();
    std::unique_ptr<TSQLite3Statement> &kept = FStatements[Sql];
    if (!kept)
        kept.reset(db.Prepare(Sql));
    // Resetting alone keeps the old parameters in SQLite; clearing them prevents a value from the
    // last use from slipping into this one.
    kept->Reset();
    kept->ClearBindings();
    return *kept;
}

// Runs a statement with a single integer parameter. Matching no row is not an error, so callers
// may pass ids that have no row.
void TSyncSQLiteTaskHandler::run(const QString &Sql, std::int64_t ID)
{
    TSQLite3Statement &s = statement(Sql);
    s.BindInt64(1, ID);
    const int rc = s.Step();
    // Reset before the result is checked, so that a failed statement is not left half executed in
    // the cache when the exception leaves.
    s.Reset();
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw ESQLite3Error(QStringLiteral("Delete failed (%1): ").arg(rc) + Sql);
}

bool TSyncSQLiteTaskHandler::Supports(std::int32_t) const
{
    return false;
}

// Every access to the connection goes through this check, which turns a missing or closed database
// into an exception.
TSQLite3Database &TSyncSQLiteTaskHandler::database()
{
    if (!isOpen(FDatabase))
        throw platform::rtl::Exception(NotConnected);
    return *FDatabase;
}

bool TSyncSQLiteTaskHandler::IsAlreadyDeleted(std::int32_t TypeID, const QUuid &DataGuID)
{
    // Besides saving a query, this avoids touching synctasks when the table does not exist and
    // nothing has been counted.
    if (FDeleteTaskCount <= 0)
        return false;
    std::unique_ptr<TSQLite3Statement> find(database().Prepare(
        QStringLiteral("SELECT rowID FROM [synctasks] WHERE [DataType]=?1 AND [DataGuID]=?2 AND "
                       "[TaskType]=1")));
    // The tasks store the converted type id, so the search has to convert it in the same way as
    // queueDelete.
    find->BindInt32(1, TypeIDToBinTypID(TypeID));
    find->BindGuID(2, DataGuID);
    return find->NextRow();
}

// The ranges include both ends: 10123 and 10125 can be deleted, 10124 cannot. A null argument
// gives false.
bool TSyncSQLiteTaskHandler::SupportsDelete(TSyncTreeData *ForData) const
{
    if (!ForData)
        return false;
    const std::int32_t t = ForData->TypeID();
    return t == 10001 || t == 10009 || t == 10098 || t == 10100 || t == 10107 || t == 10108
        || (t >= 10111 && t <= 10123) || t == 10125 || (t >= 10201 && t <= 10203)
        || (t >= 10210 && t <= 10217) || (t >= 10310 && t <= 10313) || (t >= 10400 && t <= 10402);
}

// Queueing the same item twice leaves one task, because an existing one is looked for first.
void TSyncSQLiteTaskHandler::queueDelete(
    std::int32_t TypeID, const QUuid &DataGuID, const QUuid &BookGuID)
{
    TSQLite3Database &db = database();
    if (IsAlreadyDeleted(TypeID, DataGuID))
        return;
    std::unique_ptr<TSQLite3Statement> insert(db.Prepare(QueueSql));
    insert->BindInt32(1, TypeIDToBinTypID(TypeID));
    insert->BindGuID(2, DataGuID);
    insert->BindGuID(3, BookGuID);
    const int result = insert->Step();
    // 0 and 101 are SQLITE_OK and SQLITE_DONE; any other result means that the task was not
    // stored.
    if (result != 0 && result != 101)
        throw db::EDeleteException(QStringLiteral("No rows deleted: ") + QueueSql);
    // Has to follow each insert: with a count of 0, IsAlreadyDeleted would not see the task just
    // written.
    ++FDeleteTaskCount;
}

// Accepts a plain file name and refuses whatever could lead to another folder: "a.jpg" passes,
// while "..", "x/a.jpg" and "C:a.jpg" do not. Dots are refused only as the whole name, so "a..jpg"
// passes. Control characters and the empty name fail too.
bool IsBareDeviceName(const QString &Name)
{
    if (Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String(".."))
        return false;
    for (QChar c : Name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
            || c.unicode() < 0x20)
            return false;
    return true;
}

// Read from the context on each call, unlike FCompatMode, which keeps the value seen at
// construction.
std::int32_t TSyncSQLiteTaskHandler::version() const
{
    return FStorage->LiteContext()->FDatabaseVersion;
}

// A negative version passes every gate. With known versions the direct deletion sees 30 at most,
// since higher ones are queued.
bool TSyncSQLiteTaskHandler::minVers(std::int32_t Value) const
{
    return version() < 0 || version() >= Value;
}

// Column 0 becomes the ID and the other columns move down by one as texts: for "SELECT rowID,
// bauherr, bauleiter" the value at index 0 is bauherr. All rows are copied before returning, so
// the caller can delete from the same table and reuse the statement while going through them.
QList<TSyncSQLiteTaskHandler::TRow> TSyncSQLiteTaskHandler::rowsOf(
    const QString &Sql, const QVariant &Param)
{
    TSQLite3Statement &s = statement(Sql);
    // A GUID is bound as such and any other valid value as an integer; an invalid variant binds
    // nothing.
    if (Param.typeId() == QMetaType::QUuid)
        s.BindGuID(1, Param.toUuid());
    else if (Param.isValid())
        s.BindInt64(1, Param.toLongLong());
    QList<TRow> rows;
    while (s.NextRow()) {
        TRow row;
        row.ID = s.ColumnAsInt64(0);
        for (int i = 1; i < s.ColumnCount(); ++i)
            row.Values << s.ColumnAsText(i);
        rows << row;
    }
    s.Reset();
    return rows;
}

// Runs the cascade as a unit: either all its rows go and the files are released, or the database
// stays as it was and no file is touched.
template <class F> void TSyncSQLiteTaskHandler::inTransaction(F &&Cascade)
{
    TSQLite3Database &db = database();
    FUnused.clear();
    db.BeginTransaction();
    try {
        Cascade();
        db.Commit();
    } catch (...) {
        // The rows are coming back, so the files they name must not be removed.
        FUnused.clear();
        // A failing rollback is swallowed so that the caller receives the exception that caused
        // it.
        try {
            db.Rollback();
        } catch (...) {
        }
        throw;
    }
    // Only after the commit is it certain that the deleted rows no longer need their files.
    FStorage->RemoveAfterUpload(FUnused);
    FUnused.clear();
}

// Only notes the name; nothing is removed here. Folder must end with a slash because it is simply
// put in front: "/Thumbs/" and "a.jpg" give "/Thumbs/a.jpg". An empty name is dropped silently,
// one with a folder part is logged.
void TSyncSQLiteTaskHandler::removeLater(const QString &Folder, const QString &Name)
{
    if (!IsBareDeviceName(Name)) {
        if (!Name.isEmpty())
            LogMessage(syncLogWarnings, QStringLiteral("TSyncSQLiteTaskHandler"),
                QStringLiteral("A device file name with a folder part is left alone: ") + Name);
        return;
    }
    FUnused << Folder + Name;
}

// With ByData the ID is that of a single row (dataID), otherwise that of the owner (parentID). A
// rubric of 0 or less stands for no pictures and does nothing.
void TSyncSQLiteTaskHandler::deletePictures(std::int32_t RubrikID, std::int64_t ID, bool ByData)
{
    if (RubrikID <= 0)
        return;
    TSQLite3Statement &find = statement(ByData
            ? QStringLiteral("SELECT rowID, pfad FROM bilder WHERE rubrikID=?1 AND dataID=?2")
            : QStringLiteral("SELECT rowID, pfad FROM bilder WHERE rubrikID=?1 AND parentID=?2"));
    find.BindInt32(1, RubrikID);
    find.BindInt64(2, ID);
    // Collected first, because deleting changes the very table that the query reads.
    QList<TRow> rows;
    while (find.NextRow())
        rows << TRow { find.ColumnAsInt64(0), { find.ColumnAsText(1) } };
    find.Reset();
    for (const TRow &row : rows)
        deletePictureRow(row.ID, row.Values.value(0));
}

// Also removes rows with a negative parentID that name the same file, since they would otherwise
// keep naming it. The picture has one file name in two folders, so both are noted.
void TSyncSQLiteTaskHandler::deletePictureRow(std::int64_t ID, const QString &Path)
{
    {
        TSQLite3Statement &detached
            = statement(QStringLiteral("DELETE FROM bilder WHERE parentID<0 AND pfad=?1"));
        detached.BindText(1, Path);
        detached.StepAndReset();
    }
    // Whether another row still names the file is asked once, of the copy that is uploaded.
    removeLater(QStringLiteral("/Thumbs/"), Path);
    removeLater(QStringLiteral("/Images/"), Path);
    run(QStringLiteral("DELETE FROM bilder WHERE rowID=?1"), ID);
}

void TSyncSQLiteTaskHandler::deleteExternalFileRow(std::int64_t ID, const QString &Path)
{
    removeLater(QStringLiteral("/Files/"), Path);
    run(QStringLiteral("DELETE FROM extfiles WHERE rowID=?1"), ID);
}

// The content goes by the report's id before the report itself; the methods below keep the same
// order of dependents first.
void TSyncSQLiteTaskHandler::deleteReport411Row(std::int64_t ID)
{
    run(QStringLiteral("DELETE FROM vhb411_content WHERE parentID=?1"), ID);
    run(QStringLiteral("DELETE FROM vhb411_berichte WHERE rowID=?1"), ID);
}

void TSyncSQLiteTaskHandler::deleteTalk2014Row(std::int64_t ID)
{
    deletePictures(9002, ID, false);
    run(QStringLiteral("DELETE FROM protokolldetails WHERE parentID=?1"), ID);
    run(QStringLiteral("DELETE FROM protokolle WHERE rowID=?1"), ID);
}

// The pictures of the items have the talk as parentID, so a single call for rubric 116 covers all
// items.
void TSyncSQLiteTaskHandler::deleteTalk2017Row(std::int64_t ID)
{
    deletePictures(116, ID, false);
    deletePictures(117, ID, false);
    // The type list is essential: kontakte also holds contacts whose parentID is a book id.
    // Without it, deleting talk 5 would take the contacts of book 5 along.
    run(QStringLiteral("DELETE FROM kontakte WHERE [type] in (-10, -11, -12, -13, -14) AND "
                        "parentID=?1"), ID);
    run(QStringLiteral("DELETE FROM talkdata2017 WHERE parentID=?1"), ID);
    run(QStringLiteral("DELETE FROM talk2017 WHERE rowID=?1"), ID);
}

void TSyncSQLiteTaskHandler::deleteTalkItemRow(std::int64_t ID)
{
    // Selected by dataID, so the pictures of the other items in the talk remain.
    deletePictures(116, ID, true);
    run(QStringLiteral("DELETE FROM talkdata2017 WHERE rowID=?1"), ID);
}

// The plan's files are named after its GUID. For GUID G and file type 3 they are G_tmp.jpg,
// G_ico.png and G.png; type 2 ends in .jpg and any other in .cad.
void TSyncSQLiteTaskHandler::deletePlanRow(
    std::int64_t ID, const QString &GuID, std::int32_t FileType)
{
    const QString plans = QStringLiteral("/Plaene/");
    removeLater(plans, GuID + QStringLiteral("_tmp.jpg"));
    removeLater(plans, GuID + QStringLiteral("_ico.png"));
    removeLater(plans,
        GuID
            + (FileType == 2       ? QStringLiteral(".jpg")
                  : FileType == 3 ? QStringLiteral(".png")
                                  : QStringLiteral(".cad")));
    {
        // Defects outlive their plan: they are only detached from it by setting planID to -2.
        std::unique_ptr<TSQLite3Statement> unlink(database().Prepare(
            QStringLiteral("UPDATE mangel_verfolgung SET planID=-2 WHERE planGuID=?1")));
        unlink->BindText(1, GuID);
        unlink->Step();
    }
    run(QStringLiteral("DELETE FROM mangel_plan WHERE rowID=?1"), ID);
}

// Person is used below version 20 only; from then on callers pass 0 and no contact is deleted
// here.
void TSyncSQLiteTaskHandler::deleteDefectRow(std::int64_t ID, std::int64_t Person)
{
    deletePictures(10000, ID, true);
    run(QStringLiteral("DELETE FROM mangel_marker WHERE parentID=?1"), ID);
    if (!minVers(20))
        run(QStringLiteral("DELETE FROM kontakte WHERE rowID=?1"), Person);
    run(QStringLiteral("DELETE FROM mangel_verfolgung WHERE rowID=?1"), ID);
}

// Removes files, pictures, rubric rows and persons before the report row. Herr, Leit and Sige are
// row ids in kontakte, as read from the report row beforehand.
void TSyncSQLiteTaskHandler::deleteReportRow(
    std::int64_t ID, std::int64_t Herr, std::int64_t Leit, std::int64_t Sige)
{
    if (minVers(15))
        for (const TRow &file :
            rowsOf(QStringLiteral("SELECT rowID, pfad FROM extfiles WHERE parentID=?1"), ID))
            deleteExternalFileRow(file.ID, file.Values.value(0));
    for (std::int32_t rubric = 1; rubric <= 14; ++rubric) {
        deletePictures(rubric, ID, false);
        // Rubric 14 has pictures to delete but no table to look up, so the rest of the loop covers
        // 1 to 13.
        if (rubric > 13)
            continue;
        TDataInfo *info = GetRubrikDataInfos(rubric);
        if (!info || !info->OtherDatabase())
            continue;
        const QString table = info->OtherDatabase()->TableName();
        // The person ids stand in the rubric rows and must be read before those rows are deleted.
        // The leading 0 in the query fills the ID column of rowsOf, so the person arrives as value
        // 0.
        if (!minVers(20) && info->HasPersonData()) {
            const QString column
                = rubric == 2 ? QStringLiteral("personID") : QStringLiteral("ansprechpartnerID");
            for (const TRow &person : rowsOf(QStringLiteral("SELECT 0, ") + column
                         + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE parentID=?1"),
                     ID))
                run(QStringLiteral("DELETE FROM kontakte WHERE rowID=?1"),
                    person.Values.value(0).toLongLong());
        }
        run(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE parentID=?1"), ID);
    }
    if (minVers(29))
        run(QStringLiteral("DELETE FROM projektbeteiligte WHERE parentID=?1"), ID);
    for (std::int64_t person : { Herr, Leit, Sige })
        run(QStringLiteral("DELETE FROM kontakte WHERE rowID=?1"), person);
    run(QStringLiteral("DELETE FROM berichte WHERE rowID=?1"), ID);
}

// Clears everything below a book, then the book. A GUID without a row ends quietly, unlike the
// other types, where a missing row throws. Form selects the tables of the form book.
void TSyncSQLiteTaskHandler::deleteBook(const QUuid &BookGuID, bool Form)
{
    if (Form && !minVers(22))
        return;
    const QList<TRow> books
        = rowsOf(QStringLiteral("SELECT rowID FROM diarys WHERE guID=?1"), QVariant(BookGuID));
    if (books.isEmpty())
        return;
    const std::int64_t id = books.first().ID;
    const QString guid = GuIDToText(BookGuID);
    TSQLite3Database &db = database();
    if (db.TableExists(QStringLiteral("exports"))) {
        removeLater(QString(), guid);
        run(QStringLiteral("DELETE FROM exports WHERE bookID=?1"), id);
    }
    if (!Form)
        for (const TRow &talk : rowsOf(QStringLiteral("SELECT rowID FROM protokolle WHERE parentID=?1"), id))
            deleteTalk2014Row(talk.ID);
    // A form book needs no test for version 17, because it got past the test for 22 above.
    if (Form || minVers(17))
        for (const TRow &talk : rowsOf(QStringLiteral("SELECT rowID FROM talk2017 WHERE parentID=?1"), id))
            deleteTalk2017Row(talk.ID);
    if (Form) {
        for (const TRow &repo :
            rowsOf(QStringLiteral("SELECT rowID FROM vhb411_berichte WHERE parentID=?1"), id))
            deleteReport411Row(repo.ID);
    } else {
        for (const TRow &repo : rowsOf(
                 QStringLiteral("SELECT rowID, bauherr, bauleiter, sige FROM berichte WHERE parentID=?1"), id))
            deleteReportRow(repo.ID, repo.Values.value(0).toLongLong(),
                repo.Values.value(1).toLongLong(), repo.Values.value(2).toLongLong());
    }
    if (minVers(6)) {
        for (const TRow &plan : rowsOf(
                 QStringLiteral("SELECT rowID, guID, filetype FROM mangel_plan WHERE parentID=?1"), id))
            deletePlanRow(plan.ID, plan.Values.value(0), plan.Values.value(1).toInt());
        // From version 20 the query has no person column. The value list is then empty, and
        // value(0) yields an empty text that converts to 0.
        const QString defects = minVers(20)
            ? QStringLiteral("SELECT rowID FROM mangel_verfolgung WHERE parentID=?1")
            : QStringLiteral("SELECT rowID, ansprechpartnerID FROM mangel_verfolgung WHERE parentID=?1");
        for (const TRow &defect : rowsOf(defects, id))
            deleteDefectRow(defect.ID, defect.Values.value(0).toLongLong());
    }
    // The book GUID is bound, not spliced.
    const auto byBook = [&](const char *Table) {
        std::unique_ptr<TSQLite3Statement> del(db.Prepare(QStringLiteral("DELETE FROM [")
            + QLatin1String(Table) + QStringLiteral("] WHERE [BookGuID]=?1")));
        del->BindGuID(1, BookGuID);
        del->Step();
    };
    // Version and table are both tested, so a copy that lacks the table does not make the whole
    // cascade fail.
    if (minVers(19) && db.TableExists(QStringLiteral("syncqueue")))
        byBook("syncqueue");
    if (minVers(20) && db.TableExists(QStringLiteral("synctasks")))
        byBook("synctasks");
    if (minVers(21)) {
        if (db.TableExists(QStringLiteral("karteikarten")))
            run(QStringLiteral("DELETE FROM [karteikarten] WHERE [TagebuchID]=?1"), id);
        if (db.TableExists(QStringLiteral("feldnamen")))
            run(QStringLiteral("DELETE FROM [feldnamen] WHERE [TagebuchID]=?1"), id);
    }
    // Contacts and bauvorhaben are tied to the book by its row id, which is why the diarys row
    // goes last.
    run(QStringLiteral("DELETE FROM kontakte WHERE parentID=?1"), id);
    run(QStringLiteral("DELETE FROM bauvorhaben WHERE parentID=?1"), id);
    if ((Form || minVers(14)) && db.TableExists(QStringLiteral("mailinggroups")))
        run(QStringLiteral("DELETE FROM mailinggroups WHERE parentID=?1"), id);
    run(QStringLiteral("DELETE FROM diarys WHERE rowID=?1"), id);
}

namespace {

// Thrown inside the cascade, so inTransaction rolls back and passes the exception on.
[[noreturn]] void notFound(const QString &Sql, const QUuid &GuID)
{
    throw db::EDeleteException(
        QStringLiteral("Cant find Data: ") + Sql + QStringLiteral(" @ ") + GuIDToText(GuID));
}

} // namespace

// Deletes the item whose GUID the references hold for this type. Without that GUID it throws
// before the database is touched.
void TSyncSQLiteTaskHandler::DeleteData(std::int32_t TypeID, TSyncMetaRefs *References)
{
    QUuid dataGuID;
    if (!References->GetGuID(TypeID, dataGuID, false))
        throw ERefsException(QStringLiteral("DataGuID"));
    if (FCompatMode) {
        QUuid bookGuID;
        // Both book types are tried, because the caller does not say what kind of book the item
        // belongs to.
        if (!References->GetGuID(vkBook, bookGuID, false)
            && !References->GetGuID(vkBookVHB411, bookGuID, false))
            throw ERefsException(QStringLiteral("BookGuID"));
        queueDelete(TypeID, dataGuID, bookGuID);
        if (TSyncTreeData *row = References->TreeItem()) {
            TSyncMetaItem *other = row->OtherItem();
            // The argument is false for books and for items that report NoPcEdit, and true for
            // everything else.
            if (other && other->NoPcEdit())
                row->RemoveOther(false);
            else
                row->RemoveOther(TypeID != vkBook && TypeID != vkBookVHB411);
        }
        return;
    }
    // Only the default branch can clear this; the branches that use lookup throw when the row is
    // missing.
    bool found = true;
    const QVariant guid(dataGuID);
    const auto lookup = [&](const QString &Sql) {
        const QList<TRow> rows = rowsOf(Sql, guid);
        if (rows.isEmpty())
            notFound(Sql, dataGuID);
        return rows.first();
    };
    inTransaction([&] {
        switch (TypeID) {
        case vkBook:
        case vkBookVHB411:
            deleteBook(dataGuID, TypeID == vkBookVHB411);
            break;
        case vkBookFile:
        case vkRepoFile: {
            const TRow row = lookup(QStringLiteral("SELECT rowID, pfad FROM extfiles WHERE guID=?1"));
            deleteExternalFileRow(row.ID, row.Values.value(0));
            break;
        }
        case vkRepo: {
            const TRow row = lookup(
                QStringLiteral("SELECT rowID, bauherr, bauleiter, sige FROM berichte WHERE guID=?1"));
            deleteReportRow(row.ID, row.Values.value(0).toLongLong(),
                row.Values.value(1).toLongLong(), row.Values.value(2).toLongLong());
            break;
        }
        // All four picture types share the table bilder, and the GUID alone identifies the row.
        case vkBild:
        case vkTalkBild:
        case vkTalkBild2017:
        case vkMVBild: {
            const TRow row = lookup(QStringLiteral("SELECT rowID, pfad FROM bilder WHERE guID=?1"));
            deletePictureRow(row.ID, row.Values.value(0));
            break;
        }
        case vkTalk2014:
            deleteTalk2014Row(lookup(QStringLiteral("SELECT rowID FROM protokolle WHERE guID=?1")).ID);
            break;
        case vkTalk2017:
            deleteTalk2017Row(lookup(QStringLiteral("SELECT rowID FROM talk2017 WHERE guID=?1")).ID);
            break;
        case vkTalkItem2017:
            deleteTalkItemRow(lookup(QStringLiteral("SELECT rowID FROM talkdata2017 WHERE guID=?1")).ID);
            break;
        case vkMVPlan: {
            const TRow row = lookup(
                QStringLiteral("SELECT rowID, guID, filetype FROM mangel_plan WHERE guID=?1"));
            deletePlanRow(row.ID, row.Values.value(0), row.Values.value(1).toInt());
            break;
        }
        case vkMVMangel: {
            const TRow row = lookup(minVers(20)
                    ? QStringLiteral("SELECT rowID FROM mangel_verfolgung WHERE guID=?1")
                    : QStringLiteral(
                          "SELECT rowID, ansprechpartnerID FROM mangel_verfolgung WHERE guID=?1"));
            deleteDefectRow(row.ID, row.Values.value(0).toLongLong());
            break;
        }
        case vkVHB411Repo:
            deleteReport411Row(
                lookup(QStringLiteral("SELECT rowID FROM vhb411_berichte WHERE guID=?1")).ID);
            break;
        // Handles the types whose table comes from their data info, mainly rubric rows. A row
        // already gone is no error here: the transaction commits without changes and the tree
        // stays as it is.
        default: {
            TDataInfo *info = TDataInfo::Get(TypeID);
            if (!info || !info->OtherDatabase())
                throw db::EDeleteException(
                    QStringLiteral("No device table for type ") + QString::number(TypeID));
            const QString table = info->OtherDatabase()->TableName();
            QString sql;
            if (!minVers(20) && info->HasPersonData())
                sql = QStringLiteral("SELECT rowID, ") + (TypeID == vkBegehung ? QStringLiteral("personID") : QStringLiteral("ansprechpartnerID"))
                    + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE guID=?1");
            else
                sql = QStringLiteral("SELECT rowID, 0 FROM ") + table + QStringLiteral(" WHERE guID=?1");
            const QList<TRow> rows = rowsOf(sql, guid);
            if (rows.isEmpty()) {
                found = false;
                break;
            }
            const TRow row = rows.first();
            if (row.Values.value(0).toLongLong() > 0)
                run(QStringLiteral("DELETE FROM kontakte WHERE rowID=?1"),
                    row.Values.value(0).toLongLong());
            // Subtracting 10110 turns the type into its rubric number, so 10112 gives rubric 2.
            // The row's own pictures are found by dataID.
            if (TypeID >= vkWitterung && TypeID <= vkSonstige)
                deletePictures(TypeID - 10110, row.ID, true);
            std::unique_ptr<TSQLite3Statement> del(database().Prepare(
                QStringLiteral("DELETE FROM [") + table + QStringLiteral("] WHERE rowID=?1")));
            del->BindInt64(1, row.ID);
            del->Step();
            break;
        }
        }
    });
    // Reached only after a successful commit, since an error leaves through the exception; the
    // tree therefore never loses an item that is still in the database.
    if (found)
        if (TSyncTreeData *row = References->TreeItem())
            row->RemoveOther(false);
}

// Does the work of the vkRepo case for a meta item, without changing the tree. MetaItem must not
// be null.
void TSyncSQLiteTaskHandler::DeleteReport(TSyncMetaItem *MetaItem)
{
    if (FCompatMode) {
        TSyncMetaItem *book = MetaItem ? MetaItem->Parent() : nullptr;
        // Climbs to the nearest diary book; if there is none, the task is queued with a null GUID
        // as its book.
        while (book && book->TypeID() != vkBook)
            book = book->Parent();
        queueDelete(vkRepo, MetaItem->GuID(), book ? book->GuID() : QUuid());
        return;
    }
    const QString sql
        = QStringLiteral("SELECT rowID, bauherr, bauleiter, sige FROM berichte WHERE guID=?1");
    inTransaction([&] {
        // The item knows the report's row: found by it when the row still has the report's
        // GUID, which spares the search by GUID through every report.
        QList<TRow> rows;
        if (MetaItem->ID() > 0) {
            TSQLite3Statement &byRow = statement(QStringLiteral(
                "SELECT rowID, bauherr, bauleiter, sige FROM berichte WHERE rowID=?1 AND guID=?2"));
            byRow.BindInt64(1, MetaItem->ID());
            byRow.BindGuID(2, MetaItem->GuID());
            if (byRow.NextRow())
                rows << TRow { byRow.ColumnAsInt64(0),
                    { byRow.ColumnAsText(1), byRow.ColumnAsText(2), byRow.ColumnAsText(3) } };
            // Ends the read before the cascade deletes from the same table.
            byRow.Reset();
        }
        // Covers an item without a row id as well as one whose row now holds a different GUID.
        if (rows.isEmpty())
            rows = rowsOf(sql, QVariant(MetaItem->GuID()));
        if (rows.isEmpty())
            notFound(sql, MetaItem->GuID());
        const TRow &row = rows.first();
        deleteReportRow(row.ID, row.Values.value(0).toLongLong(),
            row.Values.value(1).toLongLong(), row.Values.value(2).toLongLong());
    });
}

} // namespace synchronisation
