/*
 * Gives a synchronisation run access to the two sides it compares: the diary host's main database
 * with its book files, and the app's SQLite database. The host context keeps at most one book file
 * open, adds columns or tables that some program years need, and fills in missing GUIDs and edit
 * stamps while it reads rows. Both contexts can answer look-ups by GUID and questions for the
 * highest sort from row maps in memory, which two small table sources fill. Opening another book
 * or repairing a row drops the host's maps. A separate class reads term lists from the main
 * database and hands them to callbacks.
 */
#include "sync/diary/SyncDataContextVK.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "platform/rtl/Exception.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncStorage.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/storages/SyncSortList.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <QDateTime>
#include <QFileInfo>

#include <atomic>

namespace synchronisation {

namespace {

// Room kept below a size limit: a database counts as nearly full once it is larger than its limit
// less this margin.
constexpr std::int64_t SizeMargin = 20971520; // 20 MiB
constexpr std::int64_t AccessLimit = 2147483648LL;

// Only the pointer is atomic. The object belongs to whoever created it, and its destructor clears
// this entry if it still points to that object.
std::atomic<TSyncDataContextVK *> globalContext { nullptr };

std::int32_t year()
{
    return TAppContext::YearVersion;
}

bool isMdb(const QString &Path)
{
    return Path.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive);
}

// Trimmed like the stamps read from the database, so that new and stored stamps are compared at
// the same precision.
platform::rtl::TDateTime now()
{
    return TrimMilliseconds(platform::rtl::Now());
}

// Raises the error of a failed write-back with the statement in front of its message.
[[noreturn]] void raiseWithStatement(const QString &Sql)
{
    const QString cr = QString(2, QChar(13));
    // The bare throw raises the exception being handled once more, just to sort it by type, so
    // this function may be called only from inside a catch block; elsewhere the program would
    // terminate. The engine error is tried first so that its error code and message list survive.
    // An exception of another type passes through unchanged.
    try {
        throw;
    } catch (const db::EDatabaseEngineException &e) {
        throw db::EDatabaseEngineException(Sql + cr + e.Message(), e.ErrorCode(), e.Messages());
    } catch (const platform::rtl::Exception &e) {
        throw platform::rtl::Exception(Sql + cr + e.Message());
    }
}

// Closes a query of the handler when it goes out of scope.
class TQueryGuard
{
public:
    explicit TQueryGuard(db::TDatabaseQuery *Query)
        : FQuery(Query)
    {
    }
    ~TQueryGuard() { FQuery->Close(); }
    // Copying is barred because two guards would each close the same query.
    TQueryGuard(const TQueryGuard &) = delete;
    TQueryGuard &operator=(const TQueryGuard &) = delete;
    db::TDatabaseQuery *operator->() const { return FQuery; }
    db::TDatabaseQuery &operator*() const { return *FQuery; }

private:
    db::TDatabaseQuery *FQuery;
};

// The rows of a host table by [ID]: GUID and, where the table has them, parent and sort.
class THostTableSource : public ISyncRunTableSource
{
public:
    // The names come quoted; the checking statements are built from them.
    THostTableSource(db::TDatabaseHandler &Database, const QString &Table, const QString &GuID,
        const QString &Parent, const QString &Sort, const QString &LastSql, const QString &GuIDSql,
        const QString &LastAndGuIDSql, const QString &ReadFromSql)
        : FDatabase(Database)
        , FTable(Table)
        , FGuID(GuID)
        , FParent(Parent)
        , FSort(Sort)
        , FLastSql(LastSql)
        , FGuIDSql(GuIDSql)
        , FLastAndGuIDSql(LastAndGuIDSql)
        , FReadFromSql(ReadFromSql)
    {
    }
    // Where [ID] is the row number of a SQLite table (its only key, declared INTEGER, in a
    // table with row numbers) each ID is a unique integer, and the rows from a known ID on
    // are that row and the rows after it; elsewhere empty. Table is the plain name.
    static QString readFromSql(db::TDatabaseHandler &Database, const QString &Table,
        const QString &Quoted, const QString &GuID, const QString &Parent, const QString &Sort)
    {
        // An empty text makes ReadAfterKnown fall back to the base class, so every doubtful case
        // here ends with one.
        if (Database.DatabaseType() != db::deSQLite || Table.isEmpty())
            return QString();
        try {
            // The three counts must be 1, 1 and 0: one key column, that column being ID declared
            // INTEGER, and no separate index behind the key. The last one rules out tables without
            // row numbers and keys that SQLite does not treat as the row number. A table with [ID]
            // INT PRIMARY KEY gives 1, 0 and 1 and so gets no text.
            TQueryGuard query(Database.OpenSQL(
                QStringLiteral("SELECT (SELECT COUNT(*) FROM pragma_table_info(:p1) WHERE [pk]>0), "
                               "(SELECT COUNT(*) FROM pragma_table_info(:p2) WHERE [pk]=1 AND "
                               "[name]='ID' COLLATE NOCASE AND UPPER([type])='INTEGER'), "
                               "(SELECT COUNT(*) FROM pragma_index_list(:p3) WHERE [origin]='pk')"),
                { Table, Table, Table }));
            if (query->Eof() || query->FieldAsInt64(0, 0) != 1 || query->FieldAsInt64(1, 0) != 1
                || query->FieldAsInt64(2, 0) != 0)
                return QString();
        } catch (const std::exception &) {
            // Not known to be the row number: the look-ups take the two statements.
            return QString();
        }
        return selectRows(Quoted, GuID, Parent, Sort)
            + QStringLiteral(" WHERE [ID]>=:p1 ORDER BY [ID]");
    }
    static QString selectRows(
        const QString &Table, const QString &GuID, const QString &Parent, const QString &Sort)
    {
        QString sql = QStringLiteral("SELECT [ID], ") + GuID;
        // Parent and sort go in together or not at all. addRow tests the same condition before it
        // reads columns 2 and 3, so the two places must be changed together.
        if (!Parent.isEmpty() && !Sort.isEmpty())
            sql += QStringLiteral(", ") + Parent + QStringLiteral(", ") + Sort;
        return sql + QStringLiteral(" FROM ") + Table;
    }
    bool ReadAfterKnown(std::int64_t Known, const QString &KnownGuID, TSyncRunTable &Table) override
    {
        if (FReadFromSql.isEmpty())
            return ISyncRunTableSource::ReadAfterKnown(Known, KnownGuID, Table);
        // One statement both checks the last known row and reads the rows after it. With 40 as the
        // known ID the first row must be 40; if it is 43, row 40 is gone and false comes back
        // before any row has been added.
        TQueryGuard query(FDatabase.OpenSQL(FReadFromSql, { qint64(Known) }));
        if (query->Eof() || query->FieldAsInt64(0, 0) != Known)
            return false;
        const QString guid = query->FieldIsNull(1) ? QString() : query->FieldAsString(1, QString());
        // QString takes a null and an empty string as equal, so nullness is compared separately;
        // otherwise a GUID that changed between NULL and empty text would pass as unchanged.
        if (guid.isNull() != KnownGuID.isNull() || guid != KnownGuID)
            return false;
        // The first row is the known one itself, so adding starts with the row after it.
        for (query->Next(); !query->Eof(); query->Next())
            addRow(*query, Table);
        return true;
    }
    // On SQLite one statement; the server engines keep the two statements (empty text).
    static QString lastAndGuIDSql(
        db::TDatabaseEngine Engine, const QString &Table, const QString &GuID)
    {
        if (Engine != db::deSQLite)
            return QString();
        // The one-row sub-select with the LEFT JOIN yields a row even if the ID does not exist, so
        // the highest ID comes back in either case. For an unknown ID the row reads maximum, NULL,
        // NULL. NULL in the second column thus means not found, while NULL only in the third means
        // a row that has no GUID.
        return QStringLiteral("SELECT (SELECT MAX([ID]) FROM ") + Table
            + QStringLiteral("), [t].[ID], [t].") + GuID
            + QStringLiteral(" FROM (SELECT 1) AS [o] LEFT JOIN ") + Table
            + QStringLiteral(" AS [t] ON [t].[ID]=:p1");
    }
    std::int64_t LastAndGuIDOf(std::int64_t ID, bool &Found, QString &GuID) override
    {
        if (FLastAndGuIDSql.isEmpty())
            return ISyncRunTableSource::LastAndGuIDOf(ID, Found, GuID);
        TQueryGuard query(FDatabase.OpenSQL(FLastAndGuIDSql, { qint64(ID) }));
        Found = false;
        if (query->Eof())
            return 0;
        const std::int64_t last = query->FieldAsInt64(0, 0);
        Found = !query->FieldIsNull(1);
        // GuID is left untouched when the row is missing, so callers have to look at Found first.
        // A row without a GUID is found and gives a null string.
        if (Found)
            GuID = query->FieldIsNull(2) ? QString() : query->FieldAsString(2, QString());
        return last;
    }
    static QString lastSql(const QString &Table)
    {
        return QStringLiteral("SELECT MAX([ID]) FROM ") + Table;
    }
    static QString guIDSql(const QString &Table, const QString &GuID)
    {
        return QStringLiteral("SELECT ") + GuID + QStringLiteral(" FROM ") + Table
            + QStringLiteral(" WHERE [ID]=:p1");
    }
    std::int64_t Last() override { return FDatabase.CalcInt64(FLastSql, 0); }
    bool GuIDOf(std::int64_t ID, QString &GuID) override
    {
        TQueryGuard query(FDatabase.OpenSQL(FGuIDSql, { qint64(ID) }));
        if (query->Eof())
            return false;
        GuID = query->FieldIsNull(0) ? QString() : query->FieldAsString(0, QString());
        return true;
    }
    void ReadAfter(std::int64_t After, TSyncRunTable &Table) override
    {
        QString sql = selectRows(FTable, FGuID, FParent, FSort);
        QVariantList params;
        // NoRows leaves the condition out, so the whole table is read, including rows whose ID is
        // zero or negative.
        if (After != NoRows) {
            sql += QStringLiteral(" WHERE [ID]>:p1");
            params << qint64(After);
        }
        sql += QStringLiteral(" ORDER BY [ID]");
        TQueryGuard query(FDatabase.OpenSQL(sql, params));
        for (; !query->Eof(); query->Next())
            addRow(*query, Table);
    }

private:
    // The query's current row (ID, GUID and, for sorts, parent and sort) into the map.
    void addRow(db::TDatabaseQuery &Query, TSyncRunTable &Table) const
    {
        const std::int64_t id = Query.FieldAsInt64(0, 0);
        const QString guid = Query.FieldIsNull(1) ? QString() : Query.FieldAsString(1, QString());
        // The NULL state of the sort is passed on separately because the number read for it falls
        // back to 0, which could not be told from a stored sort of 0.
        if (!FParent.isEmpty() && !FSort.isEmpty())
            Table.AddRow(
                id, guid, Query.FieldAsInt64(2, 0), Query.FieldIsNull(3), Query.FieldAsInt64(3, 0));
        else
            Table.AddRow(id, guid);
    }

    db::TDatabaseHandler &FDatabase;
    QString FTable;
    QString FGuID;
    QString FParent;
    QString FSort;
    QString FLastSql;
    QString FGuIDSql;
    QString FLastAndGuIDSql;
    QString FReadFromSql;
};

// The rows of an app table by rowid, read with the table's kept statements.
class TAppTableSource : public ISyncRunTableSource
{
public:
    TAppTableSource(TSyncOtherContext &Context, const TSyncLiteContextVK::TRunTableTexts &Texts)
        : FContext(Context)
        , FTexts(Texts)
    {
    }
    // The statement texts of a table's map.
    static void makeTexts(TSyncLiteContextVK::TRunTableTexts &Texts)
    {
        // QuotedTable, QuotedGuID and Sorts must be filled in before the call, since all the
        // statement texts are put together from them.
        const QString &table = Texts.QuotedTable;
        const QString &guid = Texts.QuotedGuID;
        Texts.LastSql = QStringLiteral("SELECT IFNULL(MAX([rowid]), 0) FROM ") + table;
        Texts.GuIDSql = QStringLiteral("SELECT ") + guid + QStringLiteral(" FROM ") + table
            + QStringLiteral(" WHERE [rowid]=?1");
        // Has the same three columns as the host's combined statement and also returns a row for
        // an unknown rowid. IFNULL makes an empty table report 0 as its last row.
        Texts.LastAndGuIDSql = QStringLiteral("SELECT (SELECT IFNULL(MAX([rowid]), 0) FROM ")
            + table + QStringLiteral("), [t].[rowid], [t].") + guid
            + QStringLiteral(" FROM (SELECT 1) AS [o] LEFT JOIN ") + table
            + QStringLiteral(" AS [t] ON [t].[rowid]=?1");
        // Columns 2 and 3 exist only with Sorts, the flag that addRow tests before it reads them.
        const QString head = QStringLiteral("SELECT [rowid], ") + guid
            + (Texts.Sorts ? QStringLiteral(", [parentID], [sort]") : QString())
            + QStringLiteral(" FROM ") + table;
        Texts.ReadAfterSql = head + QStringLiteral(" WHERE [rowid]>?1 ORDER BY [rowid]");
        Texts.ReadFromSql = head + QStringLiteral(" WHERE [rowid]>=?1 ORDER BY [rowid]");
    }
    std::int64_t Last() override
    {
        auto statement = FContext.Prepare(FTexts.LastSql);
        // A MAX without grouping yields one row even for an empty table, and IFNULL turns its NULL
        // into 0.
        statement->Step();
        return statement->ColumnAsInt64(0, 0);
    }
    bool GuIDOf(std::int64_t ID, QString &GuID) override
    {
        auto statement = FContext.Prepare(FTexts.GuIDSql);
        statement->BindInt64(1, ID);
        if (statement->Step() != 100) // SQLITE_ROW
            return false;
        GuID = statement->ColumnIsNull(0) ? QString() : statement->ColumnAsText(0, QString());
        return true;
    }
    std::int64_t LastAndGuIDOf(std::int64_t ID, bool &Found, QString &GuID) override
    {
        auto statement = FContext.Prepare(FTexts.LastAndGuIDSql);
        statement->BindInt64(1, ID);
        Found = false;
        if (statement->Step() != 100) // SQLITE_ROW
            return 0;
        Found = !statement->ColumnIsNull(1);
        if (Found)
            GuID = statement->ColumnIsNull(2) ? QString() : statement->ColumnAsText(2, QString());
        return statement->ColumnAsInt64(0, 0);
    }
    void ReadAfter(std::int64_t After, TSyncRunTable &Table) override
    {
        auto statement = FContext.Prepare(FTexts.ReadAfterSql);
        statement->BindInt64(1, After);
        while (statement->Step() == 100) // SQLITE_ROW
            addRow(*statement, Table);
    }
    // A rowid is unique: the rows from the known one on are that row and the rows after it.
    bool ReadAfterKnown(std::int64_t Known, const QString &KnownGuID, TSyncRunTable &Table) override
    {
        auto statement = FContext.Prepare(FTexts.ReadFromSql);
        statement->BindInt64(1, Known);
        // No row at all means that the known row and everything after it are gone; a higher rowid
        // in front means that just the known row is. Both give false with the map still untouched.
        if (statement->Step() != 100 || statement->ColumnAsInt64(0, 0) != Known)
            return false;
        const QString guid
            = statement->ColumnIsNull(1) ? QString() : statement->ColumnAsText(1, QString());
        if (guid.isNull() != KnownGuID.isNull() || guid != KnownGuID)
            return false;
        while (statement->Step() == 100)
            addRow(*statement, Table);
        return true;
    }

private:
    // The statement's current row (rowid, GUID and, for sorts, parent and sort) into the map.
    void addRow(TSQLite3Statement &Statement, TSyncRunTable &Table) const
    {
        const std::int64_t id = Statement.ColumnAsInt64(0, 0);
        const QString guid
            = Statement.ColumnIsNull(1) ? QString() : Statement.ColumnAsText(1, QString());
        if (!FTexts.Sorts) {
            Table.AddRow(id, guid);
            return;
        }
        const bool parentNull = Statement.ColumnIsNull(2);
        const bool sortNull = Statement.ColumnIsNull(3);
        // SQLite types each value and not the column, so a sort may be stored as text or as a
        // fraction and ColumnAsInt64 would still return a number for it. The flag records whether
        // both values are NULL or true integers: parent 12 with sort 3 is plain, parent 12 with
        // sort '3' as text is not.
        const bool plain = (parentNull || Statement.ColumnType(2) == sqliteInteger)
            && (sortNull || Statement.ColumnType(3) == sqliteInteger);
        // A row without a parent is filed under 0 but entered as having no sort, whatever its sort
        // column holds. In SQL a NULL parent matches no parent ID either, so such a row must not
        // count among the children of parent 0.
        if (parentNull)
            Table.AddRow(id, guid, 0, true, 0, plain);
        else
            Table.AddRow(id, guid, Statement.ColumnAsInt64(2, 0), sortNull,
                Statement.ColumnAsInt64(3, 0), plain);
    }

    TSyncOtherContext &FContext;
    // Refers to an entry of the context's list of texts, so that list must not be cleared while
    // the source is in use.
    const TSyncLiteContextVK::TRunTableTexts &FTexts;
};

QString bracketName(const QString &Name)
{
    // Table and column names may come with or without brackets: guID becomes [guID], and [guID]
    // stays as it is instead of being bracketed twice.
    if (Name.startsWith(QLatin1Char('[')))
        return Name;
    return QLatin1Char('[') + Name + QLatin1Char(']');
}

} // namespace

void SetVarnokDataContext(TSyncDataContextVK *Context)
{
    // The diary's own pointer and the library's entry for the product are set together so that
    // both name the same context; nullptr clears both.
    globalContext.store(Context);
    SetProductDataContext(syncVarnokData, Context);
    InstallVarnokDatabaseFullCheck();
}

TSyncDataContextVK *GetVarnokDataContext()
{
    return globalContext.load();
}

TSyncDataContextVK::TSyncDataContextVK(db::TDatabaseHandler *Meta, bool OwnsMetaDatabase)
{
    // RegisterVarnokProduct makes this call too, and so does each further context, so the
    // registration has to bear being repeated.
    RegisterVarnokDataInfos();
    FClientMode = false;
    FServerEditFieldName = QStringLiteral("[LastChange]");
    // The three heads keep one column order: ID, GUID, item edit, server edit, sort, at indexes 0
    // to 4. SetHead reads them by these numbers, so a column may be added only behind them. The
    // server edit repeats LastChange here, and the head for single rows supplies a constant 0 as
    // its sort.
    FSelectHeadJoined = QStringLiteral("SELECT a.[ID], a.[UniqueID], a.[LastChange], a.")
        + FServerEditFieldName + QStringLiteral(", a.[Reihenfolge],");
    FSelectHeadSorted = QStringLiteral("SELECT [ID], [UniqueID], [LastChange], ")
        + FServerEditFieldName + QStringLiteral(", [Reihenfolge],");
    FSelectHeadSingle = QStringLiteral("SELECT [ID], [UniqueID], [LastChange], ")
        + FServerEditFieldName + QStringLiteral(", 0 AS Reihenfolge,");
    FAlwaysApplyParent = false;
    FOwnsMainDatabase = OwnsMetaDatabase;
    FRepoSortList = std::make_unique<TSyncSortList>();
    FTalkSortList = std::make_unique<TSyncSortList>();
    FMain = Meta;
    FIsCS = Meta->IsClientServer();
    FIsMDB = false;
    FQueryFileContent = true;
    FCurrentBookID = -1;
    // UsesBookFiles reads FIsCS, which therefore has to be set further up. With book files FData
    // stays null until OpenBook succeeds; without them the book tables are in the main database,
    // which is why upgradeBook can run straight away in that case.
    FData = UsesBookFiles() ? nullptr : Meta;
    upgradeMain();
    if (!UsesBookFiles())
        upgradeBook();
}

TSyncDataContextVK::~TSyncDataContextVK()
{
    // A copy, or a context that has since been replaced, must not remove the entry of the one now
    // registered.
    if (globalContext.load() == this)
        SetVarnokDataContext(nullptr);
    // The cached queries go before the databases they run on.
    ClearAllQueryCaches();
    FRepoSortList.reset();
    FTalkSortList.reset();
    // A batch still open is taken back in both files before the book's file closes.
    dropBatch();
    if (UsesBookFiles())
        CloseBook();
    if (FOwnsMainDatabase) {
        delete FMain;
        FMain = nullptr;
    }
}

bool TSyncDataContextVK::UsesBookFiles() const
{
    // Decides where the book tables are: on a database server, or before 2015, in the main
    // database, otherwise in a file for each book. OpenBook, CloseBook and the choice of FData all
    // follow from this answer.
    return !FIsCS && year() >= 2015;
}

std::unique_ptr<TSyncDataContextVK> TSyncDataContextVK::CreateCopy() const
{
    // The copy shares the main database without owning it, so that database must outlive the copy.
    // The current book is not carried over; the copy has to open one itself.
    return std::make_unique<TSyncDataContextVK>(FMain, false);
}

// Adjusts the main database to the program year and notes what it can hold. Years without a case
// leave the database as it is and go by the year alone.
void TSyncDataContextVK::upgradeMain()
{
    const std::int32_t y = year();
    // Starting values by year. The cases for 2017 and 2018 each replace one of them with what the
    // database really contains.
    FTalksCloseable = y >= 2019;
    FHasVHB411 = y >= 2019;
    switch (y) {
    case 2014:
        // Books are looked up by SyncID, so those that exist already take over their UniqueID when
        // the column is new. Once the column exists the update is not run again, and SyncIDs given
        // later stay as they are.
        if (!FMain->FieldExists(QStringLiteral("Tagebuch"), QStringLiteral("SyncID"))) {
            auto editor = FMain->AlterTable(QStringLiteral("Tagebuch"));
            editor->AddField(db::ftGuid, QStringLiteral("SyncID"));
            editor->Execute();
            FMain->ExecSQL(
                QStringLiteral("UPDATE Tagebuch SET SyncID=UniqueID WHERE SyncID IS NULL"));
        }
        break;
    case 2017: {
        FHasVHB411 = FMain->TableExists(QStringLiteral("Inhalt411"));
        FMain->AddField(QStringLiteral("Tagebuch"), QStringLiteral("Art"), db::ftInteger);
        const QString repo = QStringLiteral("Baubericht");
        // Art stands for the whole group of columns: it is added last, so where it exists the
        // others were added before it. A new column for this group belongs ahead of it.
        if (!FMain->FieldExists(repo, QStringLiteral("Art"))) {
            for (const char *name : { "Auftraggeber", "Bearbeiter" })
                FMain->AddField(repo, QString::fromLatin1(name), db::ftString, 255);
            FMain->AddField(repo, QStringLiteral("Bauvorhaben1"), db::ftBlob);
            for (const char *name : { "Bauvorhaben4", "Datum2", "Wetter", "Wetter2",
                     "DatumUnterschrift", "Bauherr", "Bauleitung" })
                FMain->AddField(repo, QString::fromLatin1(name), db::ftString, 255);
            FMain->AddField(repo, QStringLiteral("Art"), db::ftInteger);
        }
        break;
    }
    case 2018:
        FTalksCloseable = FMain->FieldExists(
            QStringLiteral("Besprechungsprotokoll"), QStringLiteral("Abgeschlossen"));
        break;
    default:
        break;
    }
}

// Works on FData, which must already point to the freshly opened book or, without book files, to
// the main database. It runs again for each book file that is opened, since every file may be at a
// different state.
void TSyncDataContextVK::upgradeBook()
{
    const std::int32_t y = year();
    // From 2020 on the extension is taken for granted, for 2019 the column Gewerk decides, and for
    // earlier years it counts as absent.
    FHas2019Ex1 = y >= 2020;
    switch (y) {
    case 2016:
        FData->AddField(
            QStringLiteral("BesprechungsProtokollDaten"), QStringLiteral("Stand"), db::ftBlob);
        break;
    case 2017:
        if (!FIsCS && !FData->TableExists(QStringLiteral("Inhalt411"))) {
            if (FData->IsClientServer())
                FData->ExecSQL(QStringLiteral(
                    "CREATE TABLE [Inhalt411] ( [ID] [int] IDENTITY (1, 1) NOT NULL, "
                    "[TagebuchID] [int], [BerichtID] [int], [Firma] [image], [Arbeitskraft] "
                    "[image], [Arbeitsfortschritt] [image], [LastChange] [datetime], "
                    "[Reihenfolge] [int], [UniqueID] [nvarchar] (255))"));
            else if (FData->DatabaseType() == db::deAccess)
                FData->ExecSQL(QStringLiteral(
                    "CREATE TABLE [Inhalt411] ([ID] counter, [TagebuchID] Integer, [BerichtID] "
                    "Integer, [Firma] longbinary, [Arbeitskraft] longbinary, "
                    "[Arbeitsfortschritt] longbinary, [LastChange] datetime, [Reihenfolge] "
                    "Integer, [UniqueID] Text (255))"));
            else
                // The same columns in the file engine's own words.
                FData->ExecSQL(QStringLiteral(
                    "CREATE TABLE [Inhalt411] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, "
                    "[TagebuchID] INTEGER, [BerichtID] INTEGER, [Firma] BLOB, [Arbeitskraft] "
                    "BLOB, [Arbeitsfortschritt] BLOB, [LastChange] DATETIME, [Reihenfolge] "
                    "INTEGER, [UniqueID] VARCHAR(255))"));
        }
        break;
    case 2019:
        FHas2019Ex1 = FData->FieldExists(QStringLiteral("Tagesleistung"), QStringLiteral("Gewerk"));
        break;
    default:
        break;
    }
}

std::int32_t TSyncDataContextVK::GetBookID(const QUuid &BookGuID)
{
    // Books are found by SyncID, not by the UniqueID that the select heads read for other rows.
    // The answer is 0 if no book has the GUID.
    return FMain->CalcInt32(QStringLiteral("SELECT [ID] FROM [Tagebuch] WHERE [SyncID]=:p1"), 0,
        { GuIDToString(BookGuID) });
}

bool TSyncDataContextVK::OpenBook(const QUuid &BookGuID)
{
    // Without book files the tables are already at hand, so the call succeeds without checking
    // that the book exists.
    if (!UsesBookFiles())
        return true;
    // After CloseBook the remembered GUID is null; without the first test a null argument would
    // match it and report an open book where there is none.
    if (!FCurrentBookGuID.isNull() && BookGuID == FCurrentBookGuID)
        return true;
    return openBookRow(QStringLiteral("SELECT [DateiName], [ID], [SyncID] FROM [Tagebuch] WHERE "
                                      "[SyncID]=:p1"),
        GuIDToString(BookGuID));
}

bool TSyncDataContextVK::OpenBook(std::int32_t BookID)
{
    if (!UsesBookFiles())
        return true;
    if (BookID == FCurrentBookID)
        return true;
    return openBookRow(
        QStringLiteral("SELECT [DateiName], [ID], [SyncID] FROM [Tagebuch] WHERE [ID]=:p1"),
        BookID);
}

// Sql selects the file name, ID and SyncID in this order, and Key is either the GUID text or the
// ID, whichever Sql compares. A missing row or a missing file is logged and gives false, and the
// previous book stays open with its caches and maps.
bool TSyncDataContextVK::openBookRow(const QString &Sql, const QVariant &Key)
{
    QString path;
    std::int32_t id = 0;
    QUuid guid;
    {
        db::TDatabaseQuery *query = FMain->OpenSQL(Sql, { Key });
        try {
            if (query->Eof()) {
                query->Close();
                LogMessage(syncLogErrors, QStringLiteral("TSyncDataContextVK.OpenBook"),
                    QStringLiteral("Varnok-Datensatz nicht gefunden."));
                return false;
            }
            guid = TextToGuID(query->FieldAsString(2, QString()));
            id = query->FieldAsInt32(1, 0);
            path = query->FieldAsString(0, QString());
            query->Close();
        } catch (...) {
            query->Close();
            throw;
        }
    }
    // The row may turn out to be the book that is open already; opening it once more would throw
    // away its cached queries and row maps for nothing.
    if (id == FCurrentBookID)
        return true;
    const bool mdb = isMdb(path);
    LogMessage(syncLogDebug, QStringLiteral("TSyncDataContextVK.OpenBook"),
        QStringLiteral("Öffne Datenbank: ") + path);
    if (!QFileInfo::exists(path)) {
        LogMessage(syncLogErrors, QStringLiteral("TSyncDataContextVK.OpenBook"),
            QStringLiteral("Varnok-Datenbankdatei nicht gefunden.") + QLatin1Char(' ') + path);
        return false;
    }
    // The previous book stays current until the new file is open.
    std::unique_ptr<db::TDatabaseHandler> book = mdb
        ? db::TDatabaseHandler::FromFile(db::dftAccess, path, QStringLiteral("Admin"), QString())
        : db::TDatabaseHandler::FromFile(db::dftSqlite, path);
    // The order matters: the batch lets go of the old book, then the cached queries and row maps
    // that belong to it are dropped, and only then does the assignment to FBook destroy the old
    // handler. A query that outlived its handler would point to freed memory.
    SetBatchSecond(nullptr);
    ClearAllQueryCaches();
    FRunTables.Drop();
    FBook = std::move(book);
    FData = FBook.get();
    FIsMDB = mdb;
    FCurrentBookPath = path;
    upgradeBook();
    // The book's rows go into the run's batch beside the main database's.
    SetBatchSecond(FBook.get());
    FCurrentBookGuID = guid;
    FCurrentBookID = id;
    return true;
}

void TSyncDataContextVK::CloseBook()
{
    if (!UsesBookFiles())
        return;
    // Forgetting GUID and ID makes the next OpenBook really open a file, even if it asks for the
    // same book.
    FCurrentBookGuID = QUuid();
    FCurrentBookID = -1;
    ClearAllQueryCaches();
    FRunTables.Drop();
    FData = nullptr;
    // The file closes only after the run's batch has committed its rows.
    std::unique_ptr<db::TDatabaseHandler> book = std::move(FBook);
    // The local variable still holds the open file while the batch is detached from it; the
    // handler is destroyed when the method returns.
    SetBatchSecond(nullptr);
}

bool TSyncDataContextVK::IsBookDBNearlyFull(const QUuid &BookGuID)
{
    // Depends on the engine of the main database; engines without a case are taken to have no
    // limit that matters here.
    switch (FMain->DatabaseType()) {
    case db::deAccess: {
        if (year() < 2015)
            return false;
        const QString path = FMain->CalcString(
            QStringLiteral("SELECT [DateiName] FROM [Tagebuch] WHERE [SyncID]=:p1"),
            { GuIDToString(BookGuID) });
        if (path.isEmpty() || !isMdb(path))
            return false;
        const QFileInfo info(path);
        // The threshold is 2147483648 - 20971520 = 2126512128 bytes; a file of exactly that size
        // does not count yet, one byte more does. A missing file gives false.
        return info.exists() && info.size() > AccessLimit - SizeMargin;
    }
    case db::deSqlServer:
        // Here the book tables are in the main database, so its size is what counts and the GUID
        // plays no part. A server that reports no limit is not nearly full.
        return FMain->HasSizeLimit() && FMain->DatabaseSize() > FMain->SizeLimit() - SizeMargin;
    default:
        return false;
    }
}

platform::rtl::TDateTime TSyncDataContextVK::GetTime(
    db::TDatabaseQuery &Query, int FieldIndex, platform::rtl::TDateTime FallBack)
{
    // The fallback is trimmed as well, so the result has the same precision whether it came from
    // the row or from the caller.
    const platform::rtl::TDateTime value
        = Query.FieldIsNull(FieldIndex) ? FallBack : Query.FieldAsDateTime(FieldIndex, FallBack);
    return TrimMilliseconds(value);
}

// Writes an edit stamp, a GUID or both into the query's current row; an index of -1 leaves that
// value out. The provider flags confine the update to the repaired columns and let it find the row
// by its ID alone.
void TSyncDataContextVK::writeBack(db::TDatabaseQuery &Query, int IDIndex, int EditIndex,
    platform::rtl::TDateTime Edit, int GuIDIndex, const QUuid &GuID)
{
    db::TDatabaseHandler *handler = Query.Handler();
    // A repaired GUID is not in the maps of the run.
    FRunTables.Drop();
    for (int i = 0; i < Query.FieldCount(); ++i) {
        db::TDatabaseField &field = Query.Fields(i);
        if (i == EditIndex || i == GuIDIndex) {
            field.SetOrigin(handler->QuoteIdentifier(field.Origin()));
            field.SetReadOnly(false);
            field.SetProviderFlags(db::pfInUpdate);
        } else if (i == IDIndex) {
            field.SetOrigin(handler->QuoteIdentifier(field.Origin()));
            field.SetProviderFlags(db::pfInWhere | db::pfInKey);
        } else {
            // Further columns may come from joined tables or be computed, such as the constant 0
            // AS Reihenfolge. They are kept out of both the SET part and the condition.
            field.SetReadOnly(true);
            field.SetProviderFlags(0);
        }
    }
    const bool debug = CurrentLogLevel() == syncLogDebug;
    Query.Edit();
    try {
        if (EditIndex >= 0) {
            if (debug)
                LogMessage(syncLogDebug, QStringLiteral("Add missing Edit"), Query.SQL());
            Query.Fields(EditIndex).SetAsDateTime(Edit);
        }
        if (GuIDIndex >= 0) {
            if (debug)
                LogMessage(syncLogDebug, QStringLiteral("Add missing GuID"), Query.SQL());
            Query.Fields(GuIDIndex).SetAsString(GuIDToString(GuID));
        }
        Query.Post();
    } catch (...) {
        // Takes the row out of edit mode before the error goes on to the caller.
        Query.Cancel();
        throw;
    }
}

platform::rtl::TDateTime TSyncDataContextVK::GetEdit(
    db::TDatabaseQuery &Query, int FieldIndex, int IDFieldIndex, platform::rtl::TDateTime FallBack)
{
    platform::rtl::TDateTime stamp = 0;
    if (FieldIndex >= 0 && !Query.FieldIsNull(FieldIndex))
        stamp = TrimMilliseconds(Query.FieldAsDateTime(FieldIndex, 0));
    if (stamp == 0) {
        // A NULL or zero stamp is replaced by the fallback, or by the current time if the fallback
        // is 0 too. It is stored in the row, so that a later run reads the same stamp instead of
        // making up a newer one and seeing a change.
        stamp = FallBack != 0 ? TrimMilliseconds(FallBack) : now();
        try {
            writeBack(Query, IDFieldIndex, FieldIndex, stamp, -1, QUuid());
        } catch (...) {
            raiseWithStatement(Query.SQL());
        }
    }
    return stamp;
}

QUuid TSyncDataContextVK::GetGuID(db::TDatabaseQuery &Query, int FieldIndex, int IDFieldIndex)
{
    QUuid guid;
    if (FieldIndex >= 0)
        guid = TextToGuID(Query.FieldAsString(FieldIndex, QString()));
    // The repair needs an ID column at index 1 or higher. With 0 or less the method only reads,
    // and a missing GUID goes back to the caller as null.
    if (!guid.isNull() || IDFieldIndex < 1)
        return guid;
    guid = NewGuID();
    try {
        writeBack(Query, IDFieldIndex, -1, 0, FieldIndex, guid);
    } catch (...) {
        raiseWithStatement(Query.SQL());
    }
    return guid;
}

void TSyncDataContextVK::GetInfo(db::TDatabaseQuery &Query, QUuid &GuID,
    platform::rtl::TDateTime &ItmEdit, platform::rtl::TDateTime &SrvEdit, int GuIDIndex,
    int ItmEditIndex, int SrvEditIndex, int IDIndex, platform::rtl::TDateTime EditFallBack)
{
    (void)SrvEditIndex; // the server stamp is read only in client mode, which is never set
    GuID = GuIDIndex < 0 ? QUuid() : TextToGuID(Query.FieldAsString(GuIDIndex, QString()));
    ItmEdit = 0;
    if (ItmEditIndex >= 0 && !Query.FieldIsNull(ItmEditIndex))
        ItmEdit = TrimMilliseconds(Query.FieldAsDateTime(ItmEditIndex, 0));
    // Both repairs are collected first and posted in a single write, unlike GetEdit and GetGuID,
    // which each write on their own. A row with a stamp but no GUID is written with the edit index
    // at -1, so its stamp stays as it was.
    int repairGuID = -1;
    int repairEdit = -1;
    // A field marked read-only is not repaired, and its missing value then comes back as a null
    // GUID or, for the stamp below, as 0.
    if (GuID.isNull() && GuIDIndex >= 0 && !Query.Fields(GuIDIndex).ReadOnly()) {
        GuID = NewGuID();
        repairGuID = GuIDIndex;
    }
    if (ItmEdit == 0 && ItmEditIndex >= 0 && !Query.Fields(ItmEditIndex).ReadOnly()) {
        ItmEdit = EditFallBack > 0 ? TrimMilliseconds(EditFallBack) : now();
        repairEdit = ItmEditIndex;
    }
    if (repairGuID >= 0 || repairEdit >= 0)
        writeBack(Query, IDIndex, repairEdit, ItmEdit, repairGuID, GuID);
    // Taken after the repair, so a newly made stamp counts for both sides.
    SrvEdit = ItmEdit;
}

void TSyncDataContextVK::SetHead(
    db::TDatabaseQuery &Query, TSyncFullDataVK &Data, platform::rtl::TDateTime EditFallBack)
{
    (void)EditFallBack;
    QUuid guid;
    platform::rtl::TDateTime itm = 0;
    platform::rtl::TDateTime srv = 0;
    // The indexes are those of the select heads built in the constructor. The fallback is given as
    // 0, so a row without a stamp gets the current time.
    GetInfo(Query, guid, itm, srv, 1, 2, 3, 0, 0);
    Data.LocalID = Query.FieldAsInt64(0, 0);
    Data.SetSort(Query.FieldAsInt64(4, 0));
    Data.SetGuID(guid);
    Data.FMyEdit = itm;
    Data.FPcEdit = TNullableDateTime(srv);
}

std::int64_t TSyncDataContextVK::GetID(TDataInfo *DataInfos, const QUuid &GuID)
{
    // A result of 0 means that there is no such row. It also covers a null GUID, a type without a
    // local table and a database that is not at hand, so callers cannot tell these cases apart.
    if (GuID.isNull() || !DataInfos || !DataInfos->LocalDatabase())
        return 0;
    const TDatabaseInfo *info = DataInfos->LocalDatabase();
    db::TDatabaseHandler *database = DatabaseFor(info->InSeparate());
    if (!database || info->TableName().isEmpty() || info->GuIDFieldName().isEmpty())
        return 0;
    const QString hostForm = GuIDToString(GuID);
    if (FRunTables.IsActive()) {
        // The first row in the host's form, else (where the app's form counts) the first in
        // the app's form.
        std::int64_t id = 0;
        withRunTable(*info, *database, false, [&](TSyncRunTable &Rows, ISyncRunTableSource &Source) {
            id = Rows.Find(Source, hostForm);
            if (id <= 0 && info->CheckLowerCaseGuID())
                id = Rows.Find(Source, GuIDToText(GuID));
        });
        return id;
    }
    const TTableTexts &lookup = tableTexts(*info, *database);
    if (!info->CheckLowerCaseGuID())
        return database->CalcInt64(lookup.IDSql, 0, { hostForm });
    // Both forms in one pass over the table: the first row in the host's form, else the first
    // in the app's form.
    std::int64_t id = 0;
    db::TDatabaseQuery *query = database->OpenSQL(lookup.BothSql, { hostForm, GuIDToText(GuID) });
    try {
        // A row that passes the comparison ends the loop at once; another row is remembered only
        // if none was before. If row 5 fails the comparison and row 9 passes it, the answer is 9;
        // with row 5 alone it is 5.
        for (; !query->Eof(); query->Next()) {
            const std::int64_t row = query->FieldAsInt64(0, 0);
            // Compared as the database compares (case-blind on server collations).
            if (query->FieldAsString(1, QString()).compare(hostForm, Qt::CaseInsensitive) == 0) {
                id = row;
                break;
            }
            if (id <= 0)
                id = row;
        }
    } catch (...) {
        query->Close();
        throw;
    }
    query->Close();
    return id;
}

const TSyncDataContextVK::TTableTexts &TSyncDataContextVK::tableTexts(
    const TDatabaseInfo &Info, db::TDatabaseHandler &Database)
{
    // Built once per table and database; a book opened in another engine builds them again.
    TTableTexts &names = FTableTexts[&Info];
    const int engine = int(Database.DatabaseType());
    // An empty Key marks an entry that the look-up above has just created. The engine is compared
    // besides the address because a new handler can be given the address of one already freed, and
    // the statement texts differ between engines.
    if (!names.Key.isEmpty() && names.Database == &Database && names.Engine == engine
        && names.Table == Info.TableName() && names.GuIDField == Info.GuIDFieldName()
        && names.ParentField == Info.ParentIDFieldName() && names.SortField == Info.SortFieldName())
        return names;
    names.Database = &Database;
    names.Engine = engine;
    names.Table = Info.TableName();
    names.GuIDField = Info.GuIDFieldName();
    names.ParentField = Info.ParentIDFieldName();
    names.SortField = Info.SortFieldName();
    // The key names the row map in FRunTables, so it holds what decides the map's content: the
    // database, the table and the three columns. Changing one of them leads to a map of its own.
    names.Key = QString::number(quintptr(&Database)) + QLatin1Char('|') + names.Table
        + QLatin1Char('|') + names.GuIDField + QLatin1Char('|') + names.ParentField
        + QLatin1Char('|') + names.SortField;
    const auto quoted = [&Database](const QString &Name) {
        const QString plain = TDatabaseInfo::PlainName(Name);
        // An empty name stays empty instead of becoming a pair of quotes, because selectRows and
        // addRow recognise a table without parent or sort by the empty text.
        return plain.isEmpty() ? QString() : Database.QuoteIdentifier(plain);
    };
    names.QuotedTable = quoted(names.Table);
    names.QuotedGuID = quoted(names.GuIDField);
    names.QuotedParent = quoted(names.ParentField);
    names.QuotedSort = quoted(names.SortField);
    names.LastSql = THostTableSource::lastSql(names.QuotedTable);
    names.GuIDSql = THostTableSource::guIDSql(names.QuotedTable, names.QuotedGuID);
    names.LastAndGuIDSql = THostTableSource::lastAndGuIDSql(
        Database.DatabaseType(), names.QuotedTable, names.QuotedGuID);
    names.ReadFromSql
        = THostTableSource::readFromSql(Database, TDatabaseInfo::PlainName(names.Table),
            names.QuotedTable, names.QuotedGuID, names.QuotedParent, names.QuotedSort);
    // The look-up texts quote even a name that is empty without its brackets.
    const QString table = Database.QuoteIdentifier(TDatabaseInfo::PlainName(names.Table));
    const QString column = Database.QuoteIdentifier(TDatabaseInfo::PlainName(names.GuIDField));
    names.IDSql = QStringLiteral("SELECT [ID] FROM ") + table + QStringLiteral(" WHERE ") + column
        + QStringLiteral(" = :pGuID");
    // The GUID column is selected along with the ID so that GetID can see which of the two forms a
    // row matched.
    names.BothSql = QStringLiteral("SELECT [ID], ") + column + QStringLiteral(" FROM ") + table
        + QStringLiteral(" WHERE ") + column + QStringLiteral(" IN (:p1, :p2)");
    return names;
}

void TSyncDataContextVK::withRunTable(const TDatabaseInfo &Info, db::TDatabaseHandler &Database,
    bool NeedSorts, const TRunTableUse &Use)
{
    const TTableTexts &names = tableTexts(Info, Database);
    const QString key = names.Key;
    TSyncRunTable &rows = FRunTables.Table(key, Database.DatabaseType() != db::deSQLite);
    THostTableSource source(Database, names.QuotedTable, names.QuotedGuID, names.QuotedParent,
        names.QuotedSort, names.LastSql, names.GuIDSql, names.LastAndGuIDSql, names.ReadFromSql);
    try {
        // The map is brought up to date with the table on each use, before Use looks into it. The
        // source stays alive during Use because look-ups such as Find read through it.
        rows.Refresh(source, NeedSorts);
        Use(rows, source);
    } catch (...) {
        // An error on the way may leave the map half filled, so it is discarded and the next use
        // builds it from the table again.
        FRunTables.Forget(key);
        throw;
    }
}

std::int64_t TSyncDataContextVK::MaxSort(const TDatabaseInfo &Info, std::int64_t ParentID)
{
    db::TDatabaseHandler *database = DatabaseFor(Info.InSeparate());
    const QString sortColumn = TDatabaseInfo::PlainName(Info.SortFieldName());
    const QString parentColumn = TDatabaseInfo::PlainName(Info.ParentIDFieldName());
    // The map's statements select the GUID column, so a table without one has to take the SQL way
    // below even while the maps are active.
    if (FRunTables.IsActive() && !Info.GuIDFieldName().isEmpty()) {
        std::int64_t sort = 0;
        withRunTable(Info, *database, true, [&](TSyncRunTable &Rows, ISyncRunTableSource &) {
            // A parent without any sorted child gives 0, the same as the default passed to the
            // statement below.
            if (!Rows.MaxSort(ParentID, sort))
                sort = 0;
        });
        return sort;
    }
    const QString sql = QStringLiteral("SELECT MAX(") + database->QuoteIdentifier(sortColumn)
        + QStringLiteral(") FROM ")
        + database->QuoteIdentifier(TDatabaseInfo::PlainName(Info.TableName()))
        + QStringLiteral(" WHERE ") + database->QuoteIdentifier(parentColumn)
        + QStringLiteral("=:p1");
    return database->CalcInt64(sql, 0, { qint64(ParentID) });
}

void TSyncDataContextVK::RowsMayChange(const TDatabaseInfo &Info)
{
    db::TDatabaseHandler *database = DatabaseFor(Info.InSeparate());
    if (!database)
        return;
    // Only a map that exists already is marked; one created later reads the table as it is by
    // then. The mark concerns the sorts alone.
    if (TSyncRunTable *rows = FRunTables.Find(tableTexts(Info, *database).Key))
        rows->MarkSortsStale();
}

void TSyncDataContextVK::RenameBook(
    TSyncFullDataVK &BookData, std::int32_t Iteration, QString &ProjectNumber, QString &Name)
{
    // A callback, if set, decides on both texts alone. Otherwise the project number is kept and
    // the iteration is added to the name: "Halle" with iteration 2 becomes "Halle (2)". Data that
    // does not provide book names gives an empty number and just " (2)".
    if (FOnTagebuchRename) {
        FOnTagebuchRename(&BookData, Iteration, ProjectNumber, Name);
        return;
    }
    const auto *names = dynamic_cast<const IVarnokBookNames *>(&BookData);
    ProjectNumber = names ? names->BookProjectNumber() : QString();
    Name = (names ? names->BookName() : QString()) + QStringLiteral(" (")
        + QString::number(Iteration) + QLatin1Char(')');
}

std::int64_t TSyncLiteContextVK::GetID(TDataInfo *DataInfos, const QUuid &GuID)
{
    // The result is a rowid of the app's table; 0 stands both for no match and for a type without
    // an app table.
    if (!DataInfos || !DataInfos->OtherDatabase())
        return 0;
    auto bracket = [](const QString &name) {
        if (name.startsWith(QLatin1Char('[')))
            return name;
        return QLatin1Char('[') + name + QLatin1Char(']');
    };
    const TDatabaseInfo *info = DataInfos->OtherDatabase();
    if (info->TableName().isEmpty())
        return 0;
    const QString table = bracket(info->TableName());
    const QString column = bracket(info->GuIDFieldName());
    if (FRunTables.IsActive()) {
        // The first row in the app's form, else (where the host's form counts) the first in
        // the host's form.
        std::int64_t id = 0;
        withRunTable(table, column, false, [&](TSyncRunTable &Rows, ISyncRunTableSource &Source) {
            id = Rows.Find(Source, GuIDToText(GuID));
            if (id <= 0 && info->CheckLowerCaseGuID())
                id = Rows.Find(Source, GuIDToString(GuID));
        });
        return id;
    }
    // With one accepted form a plain comparison is enough. In the other statement the comparison
    // with ?1 is 1 or 0, so sorting it in descending order puts the app's form first and the rowid
    // settles ties. If row 3 has the host's form and row 8 the app's form, the result is 8; with
    // row 3 alone it is 3.
    if (!info->CheckLowerCaseGuID())
        return Scalar(QStringLiteral("SELECT [rowid] FROM ") + table + QStringLiteral(" WHERE ")
                   + column + QStringLiteral(" = ?1"),
            GuIDToText(GuID), QVariant(qint64(0)))
            .toLongLong();
    // Both forms in one pass over the table (the app's tables have no index on their GUIDs):
    // the first row in the app's form, else the first in the host's form.
    return ScalarEx(QStringLiteral("SELECT [rowid] FROM ") + table + QStringLiteral(" WHERE ")
            + column + QStringLiteral(" IN (?1, ?2) ORDER BY ") + column
            + QStringLiteral(" = ?1 DESC, [rowid] LIMIT 1"),
        QVariant(qint64(0)), { GuIDToText(GuID), GuIDToString(GuID) })
        .toLongLong();
}

const TSyncLiteContextVK::TRunTableTexts &TSyncLiteContextVK::runTableTexts(
    const QString &Table, const QString &GuIDField, bool Sorts)
{
    // A handful of tables take part in a run: a look along the list is enough.
    const void *database = FDatabase.get();
    // Sorts is part of the match, so the same table can have two entries and thus two maps, one
    // with parent and sort and one without. The key below is told apart by its ending in the same
    // way.
    for (const auto &texts : FRunTableTexts)
        if (texts->Sorts == Sorts && texts->Database == database && texts->Table == Table
            && texts->GuIDField == GuIDField)
            return *texts;
    // A database opened again leaves the entries of the one before behind.
    if (FRunTableTexts.size() >= 64)
        FRunTableTexts.clear();
    // Each entry is allocated on its own, so a reference handed out earlier stays valid when the
    // list grows. Clearing the list is what ends it.
    auto texts = std::make_unique<TRunTableTexts>();
    texts->Database = database;
    texts->Table = Table;
    texts->GuIDField = GuIDField;
    texts->Sorts = Sorts;
    texts->QuotedTable = bracketName(Table);
    texts->QuotedGuID = bracketName(GuIDField);
    texts->Key = QString::number(quintptr(database)) + QLatin1Char('|') + texts->QuotedTable
        + QLatin1Char('|') + texts->QuotedGuID + (Sorts ? QStringLiteral("|sorts") : QString());
    TAppTableSource::makeTexts(*texts);
    FRunTableTexts.push_back(std::move(texts));
    return *FRunTableTexts.back();
}

void TSyncLiteContextVK::withRunTable(
    const QString &Table, const QString &GuIDField, bool Sorts, const TRunTableUse &Use)
{
    const TRunTableTexts &texts = runTableTexts(Table, GuIDField, Sorts);
    // A copy, so that the catch block can still name the map whatever has happened to the list of
    // texts meanwhile.
    const QString key = texts.Key;
    TSyncRunTable &rows = FRunTables.Table(key, false);
    TAppTableSource source(*this, texts);
    try {
        rows.Refresh(source, Sorts);
        Use(rows, source);
    } catch (...) {
        FRunTables.Forget(key);
        throw;
    }
}

QList<std::int64_t> TSyncLiteContextVK::RowIDs(
    const QString &Table, const QString &GuIDField, const QString &GuID)
{
    // The GUID is searched as the text that was passed; unlike GetID, no second form is tried, so
    // the caller has to choose the form. An unknown GUID leads to whatever IDs the map gives for
    // it, without an error.
    QList<std::int64_t> rows;
    withRunTable(Table, GuIDField, false,
        [&](TSyncRunTable &Rows, ISyncRunTableSource &) { rows = Rows.IDs(GuID); });
    return rows;
}

bool TSyncLiteContextVK::MaxSort(const QString &Table, std::int64_t ParentID, std::int64_t &Sort)
{
    // False tells the caller to ask the database itself, because the maps are not active or the
    // map holds values that are not plain integers. True with Sort at 0 is a real answer: the
    // parent has no sorted child.
    bool known = false;
    Sort = 0;
    if (!FRunTables.IsActive())
        return false;
    // RowsMayChange has to use the same column name and the same sorts flag, or its key would miss
    // this map and the sorts would stay unmarked.
    withRunTable(Table, QStringLiteral("guID"), true, [&](TSyncRunTable &Rows, ISyncRunTableSource &) {
        known = Rows.SortsPlain();
        if (known && !Rows.MaxSort(ParentID, Sort))
            Sort = 0;
    });
    return known;
}

void TSyncLiteContextVK::RowsMayChange(const QString &Table)
{
    // Only the map with sorts is marked; the one without them has a key of its own and contains
    // nothing that a changed sort could make wrong.
    if (TSyncRunTable *rows
        = FRunTables.Find(runTableTexts(Table, QStringLiteral("guID"), true).Key))
        rows->MarkSortsStale();
}

TSyncTextContext::TSyncTextContext(std::int32_t Language, TSyncDataContextVK *DataContext,
    TSyncTextCategoryCallback OnCategoryBegin, TSyncTextCategoryCallback OnCategoryEnd,
    TSyncTextValueCallback OnValue)
    : FLanguage(Language)
    , FDataContext(DataContext)
    , FOnCategoryBegin(std::move(OnCategoryBegin))
    , FOnCategoryEnd(std::move(OnCategoryEnd))
    , FOnValue(std::move(OnValue))
{
}

void TSyncTextContext::ProcessCategory(std::int32_t ID)
{
    struct Map
    {
        std::int32_t Category, Rubrik, Column;
    };
    // Maps a category to the code pair that selects its terms in Rubriklisten: category 4 reads
    // rubric 13, column 1. A number that is not listed, such as 5, ends the method without a
    // callback.
    static constexpr Map maps[] = { { 1, 0, 1 }, { 2, 0, 2 }, { 3, 0, 3 }, { 4, 13, 1 },
        { 6, 1, 1 }, { 7, 2, 1 }, { 8, 6, 1 }, { 9, 14, 1 } };
    const Map *map = nullptr;
    for (const Map &m : maps)
        if (m.Category == ID)
            map = &m;
    if (!map)
        return;
    // Set before the callbacks run, so these can see which list the terms come from. Both keep
    // their values afterwards, even if the list turns out to be empty.
    RubrikID = map->Rubrik;
    ColumnID = map->Column;
    QString sql = QStringLiteral(
        "SELECT RubrikKode, SpaltenKode, Begriff FROM Rubriklisten WHERE RubrikKode=:p1 AND "
        "SpaltenKode=:p2");
    QVariantList params { map->Rubrik, map->Column };
    // Only from 2016 on is the language part of the condition; for earlier years the terms are
    // read whatever FLanguage says.
    if (year() >= 2016) {
        sql += QStringLiteral(" AND LanguageCode=:p3");
        params << FLanguage;
    }
    sql += QStringLiteral(" ORDER BY Reihenfolge, Begriff");
    // The terms are gathered and the query closed before the first callback, so no query is left
    // open if a callback throws or reads from the same database. It also lets an empty list be
    // noticed in time, and then neither the begin nor the end callback is called.
    QStringList terms;
    db::TDatabaseQuery *query = FDataContext->FMain->OpenSQL(sql, params);
    try {
        for (; !query->Eof(); query->Next())
            terms << query->FieldAsString(2, QString());
        query->Close();
    } catch (...) {
        query->Close();
        throw;
    }
    if (terms.isEmpty())
        return;
    if (FOnCategoryBegin)
        FOnCategoryBegin(ID);
    // The values arrive between begin and end in the order of Reihenfolge, then Begriff. Each of
    // the three callbacks may be empty on its own.
    for (const QString &term : terms)
        if (FOnValue)
            FOnValue(term);
    if (FOnCategoryEnd)
        FOnCategoryEnd(ID);
}

} // namespace synchronisation
