/*
 * Carries out the shared steps of a sample run: keeping prepared statements, looking rows up,
 * inserting, and wrapping the work in a transaction. A run calls Lookup first and then fetches its
 * insert or update through Statement, which prepares a query once per key and hands out the same
 * one afterwards. FFinally holds the queries, while FStatements merely finds them again.
 */
#include "checklists/model/SampleStatements.h"

#include "checklists/model/ChecklistDatabase.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"

#include "platform/rtl/Exception.h"

#include <QFile>

namespace checklists {

TSampleStatements::TSampleStatements(db::TDatabaseHandler &Database)
    : FDatabase(Database)
{
}

db::TDatabaseQuery &TSampleStatements::Statement(
    int Key, const QString &Command, const QList<db::TFieldType> &ParamTypes, bool *Created)
{
    if (Created)
        *Created = false;
    // For a known key, Command and ParamTypes are ignored and the first query comes back, still
    // holding the parameter values set before.
    auto found = FStatements.find(Key);
    if (found != FStatements.end())
        return *found->second;
    db::TDatabaseQuery *query = FFinally.Add(new db::TDatabaseQuery(&FDatabase));
    query->SetCommand(Command, ParamTypes);
    query->Prepare();
    // Entered only after Prepare has succeeded, so a query that failed to prepare is not handed
    // out later.
    FStatements.emplace(Key, query);
    if (Created)
        *Created = true;
    return *query;
}

bool TSampleStatements::Lookup(
    int Key, const QString &Table, const QString &UniqueID, int64_t &ID, int32_t &State)
{
    db::TDatabaseQuery &Query = Statement(Key,
        QStringLiteral("SELECT [ID], [State] FROM [%1] WHERE [UniqueID]=:p1").arg(Table),
        { db::ftString });
    Query.SetParamString(0, UniqueID);
    Query.Open();
    const bool found = !Query.Eof();
    // Without a row, ID and State keep the caller's values.
    if (found) {
        ID = Query.FieldAsInt64(0, 0);
        State = Query.FieldAsInt32(1, 0);
    }
    // Closed before returning, because the next Lookup with this key opens the same query again.
    Query.Close();
    return found;
}

int64_t TSampleStatements::Insert(db::TDatabaseQuery &Query) const
{
    Query.Execute();
    if (Query.RowsAffected() < 1)
        return 0;
    return FDatabase.LastInsertID();
}

void TSampleStatements::CheckID(int64_t ID, const QString &Item, const QString &UniqueID)
{
    if (ID <= 0)
        throw platform::rtl::Exception(QStringLiteral("No ID returned! ") + Item + UniqueID);
}

void RunSampleTransaction(db::TDatabaseHandler &Database, const std::function<void()> &Work)
{
    // Stands outside the try block: if the transaction cannot be started, there is nothing to roll
    // back.
    Database.BeginTransaction();
    try {
        Work();
    } catch (...) {
        try {
            Database.RollbackTransaction();
        } catch (...) {
            // The run's own failure is the one worth reporting.
        }
        throw;
    }
    Database.CommitTransaction();
}

db::TDatabaseHandler &SampleDatabase()
{
    if (!ChecklistDatabase)
        throw platform::rtl::Exception(QStringLiteral("The checklist database is not open."));
    return *ChecklistDatabase;
}

QByteArray ReadSampleFile(const QString &Name)
{
    // The ":/" prefix makes QFile read from the Qt resources, not from the disk.
    QFile file(QStringLiteral(":/checklists/samples/") + Name);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::rtl::EReadError(
            QStringLiteral("The sample file \"%1\" is missing.").arg(Name));
    return file.readAll();
}

} // namespace checklists
