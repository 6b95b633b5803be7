#pragma once

#include "platform/rtl/DateTime.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The bulk queries the host meta tree of the diary is built from: one query per data type over
// the rows of one book (or of all books), opened once, and the rows of one parent selected
// from it by a filter expression. Each query's rows are read once; a filter that compares
// columns with whole numbers ("[BerichtID]=12 AND [RubrikID]=3") is answered from the rows
// grouped once by those columns, so a parent's rows cost in proportion to their own number;
// any other filter is evaluated over the rows read, as the database layer's filter would.
namespace db {
class TDatabaseQuery;
class TFilterExpression;
} // namespace db

namespace synchronisation {

class TSyncDataContextVK;
class TSyncMetaLoadContext;

// The rows of one bulk query, all of them or those a filter selects, walked like a query. A
// set handed out by the load context stays valid until the next call for the same type.
class TSyncMetaRows
{
public:
    bool Eof() const { return FCursor >= RecordCount(); }
    void First() { FCursor = 0; }
    void Next()
    {
        if (!Eof())
            ++FCursor;
    }
    int RecordCount() const { return FCount; }
    int FieldCount() const;
    const QString &Filter() const { return FFilter; }
    bool Filtered() const { return FFiltered; }
    const QString &SQL() const;

    bool FieldIsNull(int Index) const;
    // The value of a column of the current row (an empty value past the end).
    const QVariant &Value(int Index) const;
    QString FieldAsString(int Index, const QString &Default = QString()) const;
    std::int64_t FieldAsInt64(int Index, std::int64_t Default = 0) const;
    std::int32_t FieldAsInteger(int Index, std::int32_t Default = 0) const;
    platform::rtl::TDateTime FieldAsDateTime(int Index, platform::rtl::TDateTime Default = 0) const;
    bool FieldAsBool(int Index, bool Default = false) const;

    // Rows of a query by their positions in it.
    struct TRowSpan
    {
        const int *Data = nullptr;
        int Size = 0;
    };

private:
    friend class TSyncMetaLoadContext;
    struct Query;

    // The position of the current row in the whole query, or -1.
    int currentRow() const
    {
        if (Eof())
            return -1;
        return FFiltered ? FRows.Data[FCursor] : FCursor;
    }
    // Selects Rows, or with Filtered false all Count rows of the query.
    void select(TRowSpan Rows, bool Filtered, int Count)
    {
        FRows = Filtered ? Rows : TRowSpan();
        FFiltered = Filtered;
        FCount = Filtered ? Rows.Size : Count;
    }

    Query *FQuery = nullptr;
    // The selected rows; unused while the set is not filtered.
    TRowSpan FRows;
    // The number of rows walked: the selected ones, or all rows of the query.
    int FCount = 0;
    std::vector<int> FOwnRows;
    int FCursor = 0;
    QString FFilter;
    bool FFiltered = false;
};

class TSyncMetaLoadContext
{
public:
    // Opens every query of the host year; a BookID of 1 or more restricts the book-bound ones
    // to that book, 0 or less loads the book list and the rows of all books. A query that
    // cannot be opened raises the database layer's error; the queries opened until then are
    // closed again. Without ReadVHB411Reports the VHB 411 report query (the book's reports
    // once more) is read only when it is first asked for: on an engine that checks a
    // statement when it prepares it, it is prepared here, so that a statement the host cannot
    // run fails here all the same; elsewhere it is read at once.
    TSyncMetaLoadContext(
        TSyncDataContextVK *DataContext, std::int64_t BookID, bool ReadVHB411Reports = true);
    ~TSyncMetaLoadContext();
    TSyncMetaLoadContext(const TSyncMetaLoadContext &) = delete;
    TSyncMetaLoadContext &operator=(const TSyncMetaLoadContext &) = delete;

    // The rows of the type's query unfiltered and rewound; nullptr when the type has none.
    TSyncMetaRows *GetQuery(std::int32_t DataTypeID);
    // The rows Filter selects (all rows for an empty filter), rewound. A filter naming a
    // column the query lacks raises the database layer's error.
    TSyncMetaRows *GetQuery(std::int32_t DataTypeID, const QString &Filter);
    // The rows whose columns hold the whole numbers, as the filter "[C1]=v1 AND [C2]=v2 ..."
    // (up to three columns) selects them, without a filter text; Filter() stays empty.
    struct TEqual
    {
        const char *Column;
        std::int64_t Value;
    };
    TSyncMetaRows *GetQueryWhere(std::int32_t DataTypeID, std::initializer_list<TEqual> Equal);
    // The pictures of a report's rubric, and from year 2015 of one rubric row (0: the rubric's
    // own pictures).
    TSyncMetaRows *GetBilder(
        std::int64_t BerichtID, std::int32_t RubrikID, std::int64_t DatensatzID);
    // True when the type's query gave rows; a selection from it may then find some.
    bool HasRows(std::int32_t DataTypeID) const;
    // The statement of the type's query (empty when the type has none).
    QString GetSQL(std::int32_t DataTypeID) const;
    QList<std::int32_t> DataTypes() const;

    // The data context's head readers on the current row of Rows: a missing GUID or edit stamp
    // is given a new value that is written back into the host row (see TSyncDataContextVK).
    platform::rtl::TDateTime GetTime(
        TSyncMetaRows &Rows, int FieldIndex, platform::rtl::TDateTime FallBack);
    platform::rtl::TDateTime GetEdit(
        TSyncMetaRows &Rows, int FieldIndex, int IDFieldIndex, platform::rtl::TDateTime FallBack);
    QUuid GetGuID(TSyncMetaRows &Rows, int FieldIndex, int IDFieldIndex);
    void GetInfo(TSyncMetaRows &Rows, QUuid &GuID, platform::rtl::TDateTime &ItmEdit,
        platform::rtl::TDateTime &SrvEdit, int GuIDIndex, int ItmEditIndex, int SrvEditIndex,
        int IDIndex, platform::rtl::TDateTime EditFallBack);

    TSyncDataContextVK *DataContext() const { return FDataContext; }
    bool IsVersion2015Plus() const { return FIsVersion2015Plus; }
    bool IsVersion2016Plus() const { return FIsVersion2016Plus; }
    bool IsVersion2017Plus() const { return FIsVersion2017Plus; }
    bool IsVersion2022Plus() const { return FIsVersion2022Plus; }
    const QString &BookFilter() const { return FBookFilter; }
    void SetBookFilter(const QString &Value) { FBookFilter = Value; }

private:
    void openAll(std::int64_t BookID, bool ReadVHB411Reports);
    // Opens and reads the type's query; with Deferred prepares it where the engine checks it
    // then, and leaves the reading to the first use.
    void open(std::int32_t TypeID, bool OnBook, const QString &Sql, bool Deferred = false);
    void closeAll() noexcept;
    // The queries by type, for the many look-ups of a load.
    void indexTypes();
    TSyncMetaRows::Query *queryOf(std::int32_t TypeID) const
    {
        const std::int64_t at = std::int64_t(TypeID) - FTypeBase;
        return at >= 0 && at < std::int64_t(FByType.size()) ? FByType[size_t(at)] : nullptr;
    }
    // The same, with its rows read.
    TSyncMetaRows::Query *readQuery(std::int32_t TypeID) const;
    // Puts the database query on the current row of Rows for a write-back, runs Repair and
    // takes the row's values back into the rows read.
    template <class F> void onDatabaseRow(TSyncMetaRows &Rows, F &&Repair);

    // The pictures of the report asked last, by rubric and row: the groups and rows of a
    // report ask for theirs one after the other.
    struct ReportPictures;
    std::unique_ptr<ReportPictures> FPictures;
    std::unordered_map<std::int32_t, std::unique_ptr<TSyncMetaRows::Query>> FDataQuerys;
    std::vector<std::int32_t> FOrder;
    std::vector<TSyncMetaRows::Query *> FByType;
    std::int32_t FTypeBase = 0;
    TSyncDataContextVK *FDataContext;
    bool FIsVersion2015Plus = false;
    bool FIsVersion2016Plus = false;
    bool FIsVersion2017Plus = false;
    bool FIsVersion2022Plus = false;
    QString FBookFilter;
};

} // namespace synchronisation
