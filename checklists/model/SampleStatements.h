#pragma once

#include "db/DatabaseTypes.h"
#include "db/DoFinally.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>

namespace db {
class TDatabaseHandler;
class TDatabaseQuery;
} // namespace db

// What the runs that write the built-in sample content share: their statements, the lookup by
// UniqueID, the insert that tells whether it wrote a row, the transaction around a run and
// the data files compiled into the program.
namespace checklists {

// The statements of one run. Each is made the first time the run asks for it, outside the
// query pool, given its text and parameter types and prepared; all are freed together when
// the run ends, normally or by an exception. Not copyable; lives no longer than the run.
class TSampleStatements
{
public:
    explicit TSampleStatements(db::TDatabaseHandler &Database);

    db::TDatabaseHandler &Database() const { return FDatabase; }

    // The statement kept under Key; Created tells the caller that it was made just now, so
    // that parameters that stay the same for the whole run can be set once.
    db::TDatabaseQuery &Statement(int Key, const QString &Command,
        const QList<db::TFieldType> &ParamTypes, bool *Created = nullptr);

    // Looks a row of Table up by its UniqueID with the statement kept under Key; true with
    // the row's ID and State (0 for NULL) when there is one.
    bool Lookup(
        int Key, const QString &Table, const QString &UniqueID, int64_t &ID, int32_t &State);

    // Runs an INSERT statement and gives the new row's ID; 0 when the statement wrote no row
    // (a trigger may drop it), so that an earlier insert's ID is never taken for this one.
    int64_t Insert(db::TDatabaseQuery &Query) const;

    // Raises "No ID returned! " followed by Item and the UniqueID when ID is not above 0.
    static void CheckID(int64_t ID, const QString &Item, const QString &UniqueID);

private:
    db::TDatabaseHandler &FDatabase;
    db::TDoFinally FFinally;
    std::map<int, db::TDatabaseQuery *> FStatements;
};

// Runs Work inside one transaction of Database: committed when Work returns; rolled back
// when it raises, and the exception goes on unchanged. Inside a caller's transaction the
// handler's nesting rules apply: a failed run leaves only a rollback to the caller.
void RunSampleTransaction(db::TDatabaseHandler &Database, const std::function<void()> &Work);

// The program's database, ChecklistDatabase; raises when it is not open.
db::TDatabaseHandler &SampleDatabase();

// A data file of the sample content compiled into the program ("templates/intro.rtf",
// "sample-lists.json", ...). Raises platform::rtl::EReadError when it is missing.
QByteArray ReadSampleFile(const QString &Name);

} // namespace checklists
