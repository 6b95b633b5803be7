#pragma once

#include <QString>

namespace db {
class TDatabaseHandler;
}
namespace pellixtest {
class PellixTestDatabases;
struct BothWaysChanges;
} // namespace pellixtest

// The test databases' checklist database as the checklist program's own, for the library.
namespace librarytest {

// The test databases keep the checklist database's stamps as day numbers; the checklist
// program and the library keep them as texts (the program's database settings name that
// form). Converts every stamp column of the checklist database's tables to the program's form
// (ToText) or back, in whole seconds.
void ConvertStamps(db::TDatabaseHandler &Database, bool ToText);

// Writes Folder's "serverdb.ini" as the program writes it for a new database, naming the
// SQLite file Database; false when that fails.
bool WriteProgramSettings(const QString &Folder, const QString &Database);

// After a run of both ways' changes with the automatic choice for all projects: the
// project's fills alike on both sides, column by column, but for the conflict row, which
// keeps each side's own text; the changes of one side on the other. Turns the checklist
// database's stamps back to the test's form first.
void ExpectProjectsAlike(
    pellixtest::PellixTestDatabases &Data, const pellixtest::BothWaysChanges &Changes);

} // namespace librarytest
