#pragma once

#include "platform/rtl/DateTime.h"
#include "sync/core/SyncLocalContext.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncRunLookup.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The construction-diary product's data contexts: the host's main database with the database
// file of the current book, the app database, and the host's term lists.
namespace db {
class TDatabaseHandler;
class TDatabaseQuery;
} // namespace db

namespace synchronisation {

class TDatabaseInfo;
class TSyncFullDataVK;
class TSyncSortList;

// What a book record tells the renaming of a book (the book record implements it).
class IVarnokBookNames
{
public:
    virtual ~IVarnokBookNames() = default;
    virtual QString BookName() const = 0;
    virtual QString BookProjectNumber() const = 0;
};

// Host hooks for a changed, a created and a renamed book; empty by default. A change names
// the book's host ID and whether the save created its row.
using TTagebuchEvent = std::function<void(TSyncFullDataVK *Book)>;
using TTagebuchChangeEvent
    = std::function<void(std::int64_t ID, TSyncFullDataVK *Book, bool IsNew)>;
using TTagebuchRenameEvent = std::function<void(
    TSyncFullDataVK *Book, std::int32_t Iteration, QString &ProjectNumber, QString &Name)>;

// The host-side context of the diary. Owns the database of the current book; owns the main
// database when created so. Single-user installations from year 2015 on keep each book in a
// database file of its own ([Tagebuch].[DateiName]); there FData is that book's database,
// elsewhere the main database. Not locked: used by one run at a time.
class TSyncDataContextVK : public TSyncLocalContext
{
public:
    // Runs the upgrades of the main database (and of the book tables when they live in it).
    TSyncDataContextVK(db::TDatabaseHandler *Meta, bool OwnsMetaDatabase);
    ~TSyncDataContextVK() override;

    // A context on the same main database that does not own it.
    std::unique_ptr<TSyncDataContextVK> CreateCopy() const;

    // The host ID of a book; 0 when there is none.
    std::int32_t GetBookID(const QUuid &BookGuID);
    // Makes a book current (single-user installations from 2015 on open its file); false when
    // the book or its file is missing. A file that cannot be opened raises the database
    // layer's error and keeps the previous book.
    bool OpenBook(const QUuid &BookGuID);
    bool OpenBook(std::int32_t BookID);
    void CloseBook();
    // True when the book's database is within 20 MiB of its engine's size limit.
    bool IsBookDBNearlyFull(const QUuid &BookGuID);

    // Reading head values of a host row; missing GUIDs and stamps are written back.
    platform::rtl::TDateTime GetTime(
        db::TDatabaseQuery &Query, int FieldIndex, platform::rtl::TDateTime FallBack);
    platform::rtl::TDateTime GetEdit(db::TDatabaseQuery &Query, int FieldIndex, int IDFieldIndex,
        platform::rtl::TDateTime FallBack);
    QUuid GetGuID(db::TDatabaseQuery &Query, int FieldIndex, int IDFieldIndex);
    void GetInfo(db::TDatabaseQuery &Query, QUuid &GuID, platform::rtl::TDateTime &ItmEdit,
        platform::rtl::TDateTime &SrvEdit, int GuIDIndex, int ItmEditIndex, int SrvEditIndex,
        int IDIndex, platform::rtl::TDateTime EditFallBack);
    // Reads a row selected with one of the select heads into a record.
    void SetHead(
        db::TDatabaseQuery &Query, TSyncFullDataVK &Data, platform::rtl::TDateTime EditFallBack);

    std::int64_t GetID(TDataInfo *DataInfos, const QUuid &GuID) override;
    // The largest sort of the table's rows under a parent (0 when there is none).
    std::int64_t MaxSort(const TDatabaseInfo &Info, std::int64_t ParentID);
    // A row of the table was located for an update: its sort or parent may change.
    void RowsMayChange(const TDatabaseInfo &Info);
    // A book's run answers the look-ups from these maps between their Begin and End; outside
    // them each look-up asks the database.
    TSyncRunTables &RunLookups() { return FRunTables; }

    // The new name of a book copied under a name that is taken.
    void RenameBook(
        TSyncFullDataVK &BookData, std::int32_t Iteration, QString &ProjectNumber, QString &Name);

    // The database that holds a table of the registry (the book's or the main database).
    db::TDatabaseHandler *DatabaseFor(bool InSeparate) const { return InSeparate ? FData : FMain; }
    db::TDatabaseHandler *Data() const { return FData; }
    bool IsCS() const { return FIsCS; }
    bool IsMDB() const { return FIsMDB; }
    // True where every book has a database file of its own.
    bool UsesBookFiles() const;

    QString FSelectHeadJoined;
    QString FSelectHeadSorted;
    QString FSelectHeadSingle;
    std::int32_t FCurrentBookID = -1;
    QUuid FCurrentBookGuID;
    QString FCurrentBookPath;
    bool FQueryFileContent = true;
    bool FTalksCloseable = false;
    bool FHas2019Ex1 = false;
    bool FHasVHB411 = false;
    std::unique_ptr<TSyncSortList> FRepoSortList;
    std::unique_ptr<TSyncSortList> FTalkSortList;
    TTagebuchChangeEvent FOnTagebuchChange;
    TTagebuchEvent FOnTagebuchCreate;
    TTagebuchRenameEvent FOnTagebuchRename;

private:
    void upgradeMain();
    void upgradeBook();
    bool openBookRow(const QString &Sql, const QVariant &Key);
    // Writes the repaired columns of the current row back (see GetInfo).
    void writeBack(db::TDatabaseQuery &Query, int IDIndex, int EditIndex,
        platform::rtl::TDateTime Edit, int GuIDIndex, const QUuid &GuID);

    // Hands the map of a table's rows, up to date with the table, and the table's rows.
    using TRunTableUse = std::function<void(TSyncRunTable &Rows, ISyncRunTableSource &Source)>;
    void withRunTable(const TDatabaseInfo &Info, db::TDatabaseHandler &Database, bool NeedSorts,
        const TRunTableUse &Use);
    // A table's key among the run's maps, its quoted names, its checking statements and its
    // ID look-up texts, kept with what they were built from: they are asked for every record.
    struct TTableTexts
    {
        const db::TDatabaseHandler *Database = nullptr;
        int Engine = 0;
        QString Table;
        QString GuIDField;
        QString ParentField;
        QString SortField;
        QString Key;
        QString QuotedTable;
        QString QuotedGuID;
        QString QuotedParent;
        QString QuotedSort;
        QString LastSql;
        QString GuIDSql;
        QString LastAndGuIDSql;
        // The rows from a known ID on, where [ID] is the table's row number (else empty).
        QString ReadFromSql;
        // The ID of the rows of the host's GUID form; the ID and the GUID of either form.
        QString IDSql;
        QString BothSql;
    };
    const TTableTexts &tableTexts(const TDatabaseInfo &Info, db::TDatabaseHandler &Database);

    db::TDatabaseHandler *FData = nullptr;
    std::unique_ptr<db::TDatabaseHandler> FBook;
    bool FIsCS = false;
    bool FIsMDB = false;
    QHash<const TDatabaseInfo *, TTableTexts> FTableTexts;
    TSyncRunTables FRunTables;
};

// The host context of the diary that the records reach when they write or read their
// streams; not owned. Setting it also installs the database-full check of failed runs.
void SetVarnokDataContext(TSyncDataContextVK *Context);
TSyncDataContextVK *GetVarnokDataContext();

// The device-side context of the diary app database.
class TSyncLiteContextVK : public TSyncOtherContext
{
public:
    std::int64_t GetID(TDataInfo *DataInfos, const QUuid &GuID) override;
    // The rowids of a table's rows with this GUID text, as WHERE guID=... finds them.
    QList<std::int64_t> RowIDs(const QString &Table, const QString &GuIDField, const QString &GuID);
    // The largest sort of the table's rows under a parent as SELECT MAX(sort) ... WHERE
    // parentID answers it (0 when there is none); false when the maps cannot answer.
    bool MaxSort(const QString &Table, std::int64_t ParentID, std::int64_t &Sort);
    // A row of the table was located for an update: its sort or parent may change.
    void RowsMayChange(const QString &Table);
    // As on the host's context.
    TSyncRunTables &RunLookups() { return FRunTables; }

    // The map key, bracketed names and statements of one table's map, made once per table,
    // GUID column and database.
    struct TRunTableTexts
    {
        const void *Database = nullptr;
        QString Table;
        QString GuIDField;
        bool Sorts = false;
        QString Key;
        QString QuotedTable;
        QString QuotedGuID;
        QString LastSql;
        QString GuIDSql;
        QString LastAndGuIDSql;
        QString ReadAfterSql;
        QString ReadFromSql;
    };

private:
    using TRunTableUse = std::function<void(TSyncRunTable &Rows, ISyncRunTableSource &Source)>;
    void withRunTable(const QString &Table, const QString &GuIDField, bool Sorts,
        const TRunTableUse &Use);
    const TRunTableTexts &runTableTexts(const QString &Table, const QString &GuIDField, bool Sorts);

    TSyncRunTables FRunTables;
    std::vector<std::unique_ptr<TRunTableTexts>> FRunTableTexts;
};

using TSyncTextCategoryCallback = std::function<void(std::int32_t Category)>;
using TSyncTextValueCallback = std::function<void(const QString &Term)>;

// Reads the host's term lists of one language category by category. Owns nothing.
class TSyncTextContext
{
public:
    TSyncTextContext(std::int32_t Language, TSyncDataContextVK *DataContext,
        TSyncTextCategoryCallback OnCategoryBegin, TSyncTextCategoryCallback OnCategoryEnd,
        TSyncTextValueCallback OnValue);

    // Reports the terms of one category; categories without a term list report nothing.
    void ProcessCategory(std::int32_t ID);

    std::int32_t RubrikID = 0;
    std::int32_t ColumnID = 0;

private:
    std::int32_t FLanguage;
    TSyncDataContextVK *FDataContext;
    TSyncTextCategoryCallback FOnCategoryBegin;
    TSyncTextCategoryCallback FOnCategoryEnd;
    TSyncTextValueCallback FOnValue;
};

} // namespace synchronisation
