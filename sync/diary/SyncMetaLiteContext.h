#pragma once

#include "platform/rtl/DateTime.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

class QString;

// The bulk statements the device meta tree of the diary is built from: one prepared statement
// per data type with the parent row as parameter, prepared once per load and only reset and
// rebound for every parent. Every item statement starts with the columns rowid, data state
// (0 when the app version has none), GUID, my-edit and pc-edit stamp and sort; the type's own
// columns follow from position 6. Books and reports have their own layouts (see the .cpp).
namespace synchronisation {

class TSQLite3Statement;
class TSyncLiteContextVK;

class TSyncMetaLiteContext
{
public:
    // Adds [lastcapssync] to [diarys] when an app database of version 21 or later lacks it,
    // then prepares every statement of the app version and host year. An unknown app version
    // (-1) gets the newest variant of every statement. A statement that does not prepare
    // raises ESQLite3Error; the statements prepared until then are freed.
    explicit TSyncMetaLiteContext(TSyncLiteContextVK *LiteContext);
    ~TSyncMetaLiteContext();
    TSyncMetaLiteContext(const TSyncMetaLiteContext &) = delete;
    TSyncMetaLiteContext &operator=(const TSyncMetaLiteContext &) = delete;

    // The statement of the type, reset, with ?1 bound to ParentID (every parameter is bound
    // on every call, so a parent of 0 never keeps the previous parent's rows); nullptr when
    // the type has none. Valid until the next call for the same type.
    TSQLite3Statement *GetQuery(std::int32_t DataTypeID, std::int64_t ParentID);
    // The external-file statement form: ?1 ParentID, ?2 RubrikID, ?3 BookID.
    TSQLite3Statement *GetQuery(std::int32_t DataTypeID, std::int64_t ParentID,
        std::int32_t RubrikID, std::int32_t BookID);
    // The external files of one report, of every rubric, ordered by name: ?1 ReportID,
    // ?2 BookID; the columns of the external-file statement. nullptr below app version 15.
    TSQLite3Statement *GetReportFiles(std::int64_t ReportID, std::int32_t BookID);
    // The pictures of a parent and rubric; from app version 4 on a host of 2015 or later also
    // of one row (0: the rubric's own pictures, a NULL row counts as 0).
    TSQLite3Statement *GetBilder(
        std::int64_t ParentID, std::int32_t RubrikID, std::int64_t DatensatzID);
    // The column as a stamp to whole seconds (0 for NULL).
    static platform::rtl::TDateTime GetEdit(const TSQLite3Statement &Query, int FieldIndex);

    // The statement text of the type (empty when the type has none), for messages and tests.
    QString GetSQL(std::int32_t DataTypeID) const;
    std::vector<std::int32_t> DataTypes() const { return FOrder; }
    TSyncLiteContextVK *LiteContext() const { return FLiteContext; }

private:
    struct Entry
    {
        std::unique_ptr<TSQLite3Statement> Statement;
        // The number of ?n parameters of the text.
        int Params = 0;
    };
    // Listed: a statement of a data type (DataTypes); else one of the loader's own.
    void prepare(std::int32_t TypeID, const QString &Sql, bool Listed = true);
    TSQLite3Statement *bound(std::int32_t DataTypeID, std::initializer_list<std::int64_t> Values);

    std::unordered_map<std::int32_t, Entry> FQueries;
    std::vector<std::int32_t> FOrder;
    TSyncLiteContextVK *FLiteContext;
};

} // namespace synchronisation
