/*
 * Finds row IDs by GUID and prepares the checklist statements for the host and the app database.
 * Both contexts take their SQL from PellixStatementText by type and action; the host also needs a
 * field type for each parameter, which PellixParamTypes reads out of the SQL itself. A lookup
 * gives 0 for an empty GUID or a missing row, though QueryID raises an error for the missing row
 * if asked to. The host context enters itself as the product's data context when made and
 * withdraws when freed.
 */
#include "sync/storages/SyncDataContextPX.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTypes.h"
#include "sync/storages/SyncPellixStatements.h"
#include "sync/utils/SyncUtiles.h"

#include <QRegularExpression>

#include <map>

namespace synchronisation {

namespace {

// The GUID texts that stand for "no row" without asking the database.
bool isEmptyGuIDText(const QString &GuID)
{
    // Callers test this before anything else, so an empty GUID gives 0 even where RaiseOnFail is
    // set.
    const QString t = GuID.trimmed();
    return t.isEmpty() || t == QLatin1String("00000000-0000-0000-0000-000000000000")
        || t == QLatin1String("{00000000-0000-0000-0000-000000000000}");
}

[[noreturn]] void raiseNoResult(const QString &Sql, const QString &DebugTag, const QString &GuID)
{
    throw ELoadException(QStringLiteral("No result on (ID-Query): ") + Sql + QLatin1Char(' ')
        + DebugTag + QStringLiteral(": ") + GuID);
}

db::TFieldType columnType(const QString &Table, const QString &Column)
{
    // A column missing from this table is bound as text, so a new column of another type has to be
    // entered here.
    static const std::map<QString, db::TFieldType> types = {
        { QStringLiteral("ChangedItem"), db::ftDateTime },
        { QStringLiteral("ChangedItemServer"), db::ftDateTime },
        { QStringLiteral("ChangedData"), db::ftDateTime },
        { QStringLiteral("ChangedDataServer"), db::ftDateTime },
        { QStringLiteral("ChangedMeta"), db::ftDateTime },
        { QStringLiteral("ChangedMetaServer"), db::ftDateTime },
        { QStringLiteral("ChangedSort"), db::ftDateTime },
        { QStringLiteral("ChangedSortServer"), db::ftDateTime },
        { QStringLiteral("ChangedFile"), db::ftDateTime },
        { QStringLiteral("ChangedFileServer"), db::ftDateTime },
        { QStringLiteral("Created"), db::ftDateTime },
        { QStringLiteral("CreatedFile"), db::ftDateTime },
        { QStringLiteral("CreatedData"), db::ftDateTime },
        { QStringLiteral("State"), db::ftInteger },
        { QStringLiteral("Type"), db::ftInteger },
        { QStringLiteral("CopyState"), db::ftInteger },
        { QStringLiteral("HighlightBackColor"), db::ftInteger },
        { QStringLiteral("Bool"), db::ftInteger },
        { QStringLiteral("File"), db::ftBlob },
        { QStringLiteral("Icon"), db::ftBlob },
        { QStringLiteral("ID"), db::ftLargeint },
        { QStringLiteral("ParentID"), db::ftLargeint },
        { QStringLiteral("LayoutID"), db::ftLargeint },
        { QStringLiteral("ItemID"), db::ftLargeint },
        { QStringLiteral("ListID"), db::ftLargeint },
        { QStringLiteral("FillID"), db::ftLargeint },
        { QStringLiteral("ProjID"), db::ftLargeint },
        { QStringLiteral("ValueID"), db::ftLargeint },
    };
    // Sort is kept out of the table because its type depends on the table it belongs to, not on
    // the name alone.
    if (Column == QLatin1String("Sort"))
        return Table == QLatin1String("Values") ? db::ftInteger : db::ftLargeint;
    const auto it = types.find(Column);
    return it == types.end() ? db::ftString : it->second;
}

} // namespace

// Lists the parameter types in marker order. UPDATE [Values] SET [Sort] = :p1, [Type] = :p2 WHERE
// [ID] = :p3 gives integer, integer, large integer. The patterns rely on bracketed names and on
// the statement's opening words, so SQL written another way loses its types.
QList<db::TFieldType> PellixParamTypes(const QString &Sql)
{
    static const QRegularExpression tableRe(
        QStringLiteral(R"(^(?:SELECT .*? FROM|INSERT INTO|UPDATE|DELETE FROM) \[(\w+)\])"));
    static const QRegularExpression assignRe(QStringLiteral(R"(\[(\w+)\]\s*=\s*(?::p|\?)(\d+))"));
    static const QRegularExpression listRe(QStringLiteral(R"(\(([^)]*)\) VALUES)"));
    static const QRegularExpression nameRe(QStringLiteral(R"(\[(\w+)\])"));
    const QString table = tableRe.match(Sql).captured(1);
    std::map<int, db::TFieldType> byMarker;
    const auto list = listRe.match(Sql);
    // An INSERT has no assignments to read, so its columns are counted by position: ([ItemID],
    // [State]) gives marker 1 a large integer and marker 2 an integer. This holds only if VALUES
    // lists the markers in column order with no literal in between.
    if (Sql.startsWith(QLatin1String("INSERT")) && list.hasMatch()) {
        int n = 0;
        for (auto it = nameRe.globalMatch(list.captured(1)); it.hasNext();)
            byMarker[++n] = columnType(table, it.next().captured(1));
    } else {
        for (auto it = assignRe.globalMatch(Sql); it.hasNext();) {
            const auto m = it.next();
            // A marker used more than once keeps the type of its last assignment.
            byMarker[m.captured(2).toInt()] = columnType(table, m.captured(1));
        }
    }
    QList<db::TFieldType> types;
    // The map runs in ascending marker order. A number no column was found for is filled with
    // text: markers 1 and 3 alone give three types, the middle one a string, so that later types
    // stay at their positions.
    for (const auto &[marker, type] : byMarker) {
        while (types.size() < marker - 1)
            types << db::ftString;
        types << type;
    }
    return types;
}

TSyncDataContextPX::TSyncDataContextPX(db::TDatabaseHandler *Database, bool OwnsMetaDatabase)
{
    FMain = Database;
    FOwnsMainDatabase = OwnsMetaDatabase;
    // From here on the product's data context is this object, which is why the destructor has to
    // take the entry back.
    SetProductDataContext(syncPellixData, this);
}

TSyncDataContextPX::~TSyncDataContextPX()
{
    // The host has one checklist context at a time; a freed one must not stay reachable.
    SetProductDataContext(syncPellixData, nullptr);
}

std::int64_t TSyncDataContextPX::GetID(TDataInfo *DataInfos, const QUuid &GuID)
{
    if (GuID.isNull() || !DataInfos || !DataInfos->LocalDatabase())
        return 0;
    const TDatabaseInfo *info = DataInfos->LocalDatabase();
    if (info->TableName().isEmpty() || info->GuIDFieldName().isEmpty())
        return 0;
    // Table and column names cannot be bound as parameters, so they are quoted into the text,
    // while the GUID goes in as a parameter.
    const QString sql = QStringLiteral("SELECT [ID] FROM ")
        + FMain->QuoteIdentifier(TDatabaseInfo::PlainName(info->TableName()))
        + QStringLiteral(" WHERE ")
        + FMain->QuoteIdentifier(TDatabaseInfo::PlainName(info->GuIDFieldName()))
        + QStringLiteral(" = :pGuID");
    return FMain->CalcSQL(QVariant(qint64(0)), sql, { GuIDToText(GuID) }).toLongLong();
}

std::int64_t TSyncDataContextPX::QueryID(
    std::int32_t SelectID, const QString &GuID, const QString &DebugTag, bool RaiseOnFail)
{
    if (isEmptyGuIDText(GuID))
        return 0;
    // The text is brought to one form first, because the database compares it as a string.
    const QString guid = NormaliseGuIDText(GuID, false);
    db::TDatabaseQuery *query = GetQuery(SelectID, db::dbaSelect);
    query->SetParamString(0, guid);
    std::int64_t id = 0;
    bool found = false;
    try {
        // One row at most, read once.
        query->SetForwardOnly(true);
        query->Open();
        if (!query->Eof()) {
            // Kept apart from the ID, so that a row whose ID reads as 0 is not reported as
            // missing.
            found = true;
            id = query->Fields(0).AsLargeInt();
        }
        query->Close();
    } catch (...) {
        // The query is cached and used again, so it must not stay open when reading fails; the
        // error then goes on to the caller.
        query->Close();
        throw;
    }
    // Raised after the query is closed, so a missing row leaves the cached query ready for the
    // next lookup.
    if (!found && RaiseOnFail)
        raiseNoResult(query->SQL(), DebugTag, guid);
    return id;
}

std::int64_t TSyncDataContextPX::QueryID(
    std::int32_t SelectID, const QUuid &GuID, const QString &DebugTag, bool RaiseOnFail)
{
    return QueryID(SelectID, GuIDToText(GuID), DebugTag, RaiseOnFail);
}

std::unique_ptr<db::TDatabaseQuery> TSyncDataContextPX::CreateQuery(
    std::int32_t TypeID, db::TDatabaseAction Action)
{
    const QString sql = PellixStatementText(TypeID, Action, false, FAlwaysApplyParent);
    // No text means there is no statement for this type and action, and the caller gets a null
    // pointer instead of an exception.
    if (sql.isEmpty())
        return nullptr;
    auto query = std::make_unique<db::TDatabaseQuery>(FMain);
    // The types are set together with the text and before Prepare, so a parameter bound as NULL
    // later still has its type.
    query->SetCommand(sql, PellixParamTypes(sql));
    query->Prepare();
    return query;
}

std::int64_t TSyncLiteContextPX::GetID(TDataInfo *DataInfos, const QUuid &GuID)
{
    if (!DataInfos || !DataInfos->OtherDatabase())
        return 0;
    // Items becomes [Items]; a name that already holds a bracket is left alone, as a second pair
    // would spoil it. An empty name stays empty, which the test below relies on.
    auto bracket = [](const QString &name) {
        if (name.isEmpty() || name.contains(QLatin1Char('[')))
            return name;
        return QLatin1Char('[') + name + QLatin1Char(']');
    };
    const QString table = bracket(DataInfos->OtherDatabase()->TableName());
    const QString column = bracket(DataInfos->OtherDatabase()->GuIDFieldName());
    if (table.isEmpty() || column.isEmpty())
        return 0;
    // Every ordinary SQLite table has a rowid, so this works without knowing the name of the key
    // column. The last argument is the answer when no row matches.
    return Scalar(QStringLiteral("SELECT [rowid] FROM ") + table + QStringLiteral(" WHERE ")
            + column + QStringLiteral(" = ?1"),
        GuIDToText(GuID), QVariant(qint64(0)))
        .toLongLong();
}

std::int64_t TSyncLiteContextPX::QueryID(
    std::int32_t SelectID, const QString &GuID, const QString &DebugTag, bool RaiseOnFail)
{
    if (isEmptyGuIDText(GuID))
        return 0;
    const QString guid = NormaliseGuIDText(GuID, false);
    TSQLite3Statement *statement = GetQuery(SelectID, db::dbaSelect);
    // SQLite numbers its parameters from 1, whereas the host's query above starts at 0.
    statement->BindText(1, guid);
    // The GUID is expected to name one row, so the first row answers the lookup and no further
    // step is made.
    if (statement->Step() == 100)
        return statement->ColumnAsInt64(0);
    if (RaiseOnFail)
        raiseNoResult(statement->CommandText(), DebugTag, guid);
    return 0;
}

std::int64_t TSyncLiteContextPX::QueryID(
    std::int32_t SelectID, const QUuid &GuID, const QString &DebugTag, bool RaiseOnFail)
{
    // Answered here without building a text or fetching a statement.
    if (GuID.isNull())
        return 0;
    return QueryID(SelectID, GuIDToText(GuID), DebugTag, RaiseOnFail);
}

std::unique_ptr<TSQLite3Statement> TSyncLiteContextPX::CreateQuery(
    std::int32_t TypeID, db::TDatabaseAction Action)
{
    const QString sql = PellixStatementText(TypeID, Action, true, false);
    // As on the host, an empty text gives a null pointer. No parameter types are needed here,
    // because SQLite takes the type from each bound value.
    if (sql.isEmpty())
        return nullptr;
    return Prepare(sql);
}

} // namespace synchronisation
