#pragma once

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/VarnokRecordHelpers.h"
#include "sync/storages/SyncSortList.h"

#include <QString>

#include <cstdint>
#include <memory>

// The row steps the minutes, their items and their attendees share on host and app.
namespace synchronisation::talk {

// Host year gates: "Jahres-Version darf minimal/maximal <year> sein!".
inline void RequireYearFrom(std::int32_t Year)
{
    if (TAppContext::YearVersion < Year)
        throw EYearException(
            QStringLiteral("Jahres-Version darf minimal ") + QString::number(Year)
            + QStringLiteral(" sein!"));
}

inline void RequireYearUpTo(std::int32_t Year)
{
    if (TAppContext::YearVersion > Year)
        throw EYearException(
            QStringLiteral("Jahres-Version darf maximal ") + QString::number(Year)
            + QStringLiteral(" sein!"));
}

// The ID of the referenced row of a type; raises ERefsException Name without one.
inline std::int64_t Required(TSyncReferences &References, std::int32_t Type, const char *Name)
{
    const std::int64_t id = varnok::ReferenceOf(References, Type);
    if (id <= 0)
        throw ERefsException(QString::fromLatin1(Name));
    return id;
}

// The book of either book type; raises ERefsException "BookID" without one.
inline std::int64_t RequiredBook(TSyncReferences &References)
{
    const std::int64_t id = varnok::BookReference(References);
    if (id <= 0)
        throw ERefsException(QStringLiteral("BookID"));
    return id;
}

// A host date that counts only above 0.
inline TNullableDateTime HostDate(db::TDatabaseQuery &Query, int Column)
{
    return varnok::StampOf(Query.FieldAsDateTime(Column, 0));
}

// A date column: the value, or NULL when there is none.
inline void AddHostDate(db::TDatabaseValues &Values, const QString &Column, platform::rtl::TDateTime Value)
{
    if (Value > 0)
        Values.AddDateTime(Column, Value);
    else
        Values.AddNull(Column);
}

// Reads the one row of Sql (bound to the row's ID) with Read; raises ELoadException
// "No result on: " + Sql when there is none.
template <class F>
void ReadHostRow(db::TDatabaseHandler &Database, const QString &Sql, std::int64_t ID, F &&Read)
{
    db::TDatabaseQuery *query = Database.OpenSQL(Sql, { qint64(ID) });
    try {
        if (query->Eof())
            throw ELoadException(QStringLiteral("No result on: ") + Sql);
        Read(*query);
        query->Close();
    } catch (...) {
        query->Close();
        throw;
    }
}

// Writes a host row: an existing one is updated by its ID and gets the parent column only
// when the context always applies the parent; a new one gets the parent column and is
// inserted. The row's ID.
inline std::int64_t PutHostRow(db::TDatabaseHandler &Database, const QString &Table, bool Exists,
    std::int64_t ID, db::TDatabaseValues &Values, const QString &ParentColumn,
    std::int64_t ParentID, bool AlwaysApplyParent)
{
    if (Exists) {
        if (AlwaysApplyParent)
            Values.Add(ParentColumn, static_cast<long long>(ParentID));
        Database.Update(Table, Values,
            Database.QuoteIdentifier(QStringLiteral("ID")) + QStringLiteral("=:pID"),
            QVariantList { QVariant(qint64(ID)) });
        return ID;
    }
    Values.Add(ParentColumn, static_cast<long long>(ParentID));
    return Database.Insert(Table, Values, true);
}

// The app row of Sql (bound to the rowid), stepped to its row; raises ELoadException
// "No result on: " + Sql when there is none.
inline std::unique_ptr<TSQLite3Statement> DeviceRow(
    TSyncOtherContext &Context, const QString &Sql, std::int64_t RowID)
{
    auto statement = Context.Prepare(Sql);
    statement->BindInt64(1, RowID);
    if (statement->Step() != 100)
        throw ELoadException(QStringLiteral("No result on: ") + Sql);
    return statement;
}

// Writes an app row: an existing one is updated (raising when no row changed), a new one
// inserted. The row's rowid.
inline std::int64_t PutDeviceRow(TSyncOtherContext &Context, const QString &Table, bool Exists,
    std::int64_t RowID, const db::TDatabaseValues &Values)
{
    if (Exists) {
        Context.Update(Values, Table, RowID, true);
        return RowID;
    }
    return Context.Insert(Values, Table, true);
}

// The item of a minutes sort list that holds GuID, or nullptr.
inline TSyncSortItem *SortItemOf(TSyncSortList *List, const QUuid &GuID)
{
    TSyncSortItem *item = nullptr;
    if (List && List->TryGet(GuID, item))
        return item;
    return nullptr;
}

} // namespace synchronisation::talk
