/*
 * Writes the sample layouts from a JSON data file into table Tables. CreateSampleLayouts reads and
 * checks the file first, then opens one transaction in which a TSampleLayoutsRun upserts the
 * layouts one after the other. The UniqueID taken from the file decides between insert and update,
 * so repeating the run refreshes the rows instead of doubling them. An exception from a layout
 * ends the loop and rolls back the rows already written.
 */
#include "checklists/model/SampleLayouts.h"

#include "checklists/model/MetaJson.h"
#include "checklists/model/SampleStatements.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "checklists/texts/Language.h"

#include "platform/rtl/Exception.h"

namespace checklists {

namespace {

// Keys under which the run's statements are kept. A key stays bound to the SQL text of its first
// use, so a new statement needs a key of its own.
enum TLayoutStatement { lsLookup, lsInsert, lsUpdate };

// One run of CreateSampleLayouts with its three statements.
class TSampleLayoutsRun
{
public:
    explicit TSampleLayoutsRun(db::TDatabaseHandler &Database)
        : FStatements(Database)
    {
    }

    // Inserts or refreshes one row of Tables and gives its ID.
    int64_t UpsertTablesRow(const QString &UniqueID, const QString &Name, const QString &Text)
    {
        // Lookup fills both variables, but the state plays no part in the choice: a row that
        // exists is updated whatever its State.
        int64_t id = 0;
        int32_t state = 0;
        if (!FStatements.Lookup(lsLookup, QStringLiteral("Tables"), UniqueID, id, state)) {
            db::TDatabaseQuery &insert = FStatements.Statement(lsInsert,
                QStringLiteral("INSERT INTO [Tables] ([UniqueID], [State], [Name], [Text]) "
                               "VALUES (:p1, NULL, :p2, :p3)"),
                { db::ftString, db::ftString, db::ftString });
            // Parameter indexes count from 0 while the SQL names count from 1, so index 0 fills
            // :p1.
            insert.SetParamString(0, UniqueID);
            insert.SetParamString(1, Name);
            insert.SetParamString(2, Text);
            // Gives 0 when no row was written, which CheckID below turns into an exception.
            id = FStatements.Insert(insert);
        } else {
            // A deleted or hidden sample layout comes back as well.
            db::TDatabaseQuery &update = FStatements.Statement(lsUpdate,
                QStringLiteral(
                    "UPDATE [Tables] SET [State]=NULL, [Name]=:p1, [Text]=:p2 WHERE [ID]=:p3"),
                { db::ftString, db::ftString, db::ftLargeint });
            // The order differs from the insert: name and text move up to 0 and 1, and the ID
            // comes last for the WHERE clause.
            update.SetParamString(0, Name);
            update.SetParamString(1, Text);
            update.SetParamInt64(2, id);
            update.Execute();
        }
        TSampleStatements::CheckID(id, QString(), UniqueID);
        return id;
    }

private:
    TSampleStatements FStatements;
};

// The Columns JSON text of one layout of the data file: {"Columns":[...]} with the columns'
// members in the file's order and every character outside ASCII escaped.
QString columnsText(const MetaJson &Columns)
{
    // The array is wrapped in an object, so an array [a,b] is stored as {"Columns":[a,b]}.
    MetaJson json = MetaJson::object();
    json.insert(QStringLiteral("Columns"), Columns);
    return json.toText();
}

} // namespace

void CreateSampleLayouts()
{
    const MetaJson data
        = MetaJson::parse(QString::fromUtf8(ReadSampleFile(QStringLiteral("sample-layouts.json"))));
    // Anything but an array stops the run here, before the database is asked for.
    const MetaJson &layouts = data.value(QStringLiteral("layouts"));
    if (!layouts.isArray())
        throw platform::rtl::EReadError(QStringLiteral("The sample layouts cannot be read."));

    db::TDatabaseHandler &database = SampleDatabase();
    RunSampleTransaction(database, [&] {
        const QString prefix = IsFormLanguageGerman() ? QStringLiteral("Musterlayout ")
                                                      : QStringLiteral("Sample-Layout ");
        // Created inside the transaction's work, so the run and its statements are gone before the
        // commit or the rollback.
        TSampleLayoutsRun run(database);
        for (int i = 0; i < layouts.count(); ++i) {
            const MetaJson &layout = layouts.at(i);
            run.UpsertTablesRow(layout.value(QStringLiteral("guid")).toString(),
                prefix + layout.value(QStringLiteral("number")).toString(),
                columnsText(layout.value(QStringLiteral("columns"))));
        }
    });
}

} // namespace checklists
