/*
 * Builds the SQL for the checklist tables, their GUID triggers and their indexes, and reads and
 * writes the name and value pairs in DatabaseMeta. The statement functions just return text, which
 * the creating functions run on the handler they are given. Tables come first, as triggers and
 * indexes refer to them. The statements carry IF NOT EXISTS, so a repeated run keeps existing
 * tables, and a column added here does not reach a table that is already there.
 */
#include "checklists/model/ChecklistSchema.h"

#include "db/DatabaseHandler.h"

#include <QDebug>
#include <QStringList>

#include <initializer_list>
#include <utility>

namespace checklists {
namespace {

using Column = std::pair<const char *, const char *>;

// "CREATE TABLE IF NOT EXISTS "name" ("col" TYPE, ...)" with the identifiers in double quotes.
QString tableStatement(const char *table, std::initializer_list<Column> columns)
{
    QStringList definitions;
    // The columns keep the order of the list, and a pair of ID and Int becomes "ID" INTEGER. The
    // quotes matter for the table Values, whose name is an SQL keyword.
    for (const auto &[name, type] : columns)
        definitions << QStringLiteral("\"%1\" %2").arg(QLatin1String(name), QLatin1String(type));
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2)")
        .arg(QLatin1String(table), definitions.join(QStringLiteral(", ")));
}

// In SQLite this type makes ID another name for the rowid, which the triggers and SetDatabaseMeta
// work with. AUTOINCREMENT keeps the number of a deleted row from being given out again.
constexpr const char *Key = "INTEGER PRIMARY KEY AUTOINCREMENT";
// SQLite allows NULL in a UNIQUE column, which lets a row go in without a GUID before the trigger
// fills it.
constexpr const char *Guid = "TEXT UNIQUE";
constexpr const char *Int = "INTEGER";
constexpr const char *Text = "TEXT";
constexpr const char *Time = "DATETIME";
constexpr const char *Blob = "BLOB";

QString struktureStatement()
{
    return tableStatement("Strukture",
        { { "ID", Key }, { "UniqueID", Guid }, { "ProjID", Int }, { "ParentID", Int },
            { "ListID", Int }, { "ListGuID", Text }, { "Created", Time }, { "State", Int },
            { "ChangedItem", Time }, { "ChangedItemServer", Time }, { "ChangedData", Time },
            { "ChangedDataServer", Time }, { "ChangedMeta", Time }, { "ChangedMetaServer", Time },
            { "Type", Int }, { "Text", Text }, { "Meta", Text }, { "Expanded", Int } });
}

QString checklistsStatement()
{
    // CreateChecklistIndexes names ItemID, ListID and FillID as plain text. Renaming one of them
    // here without changing it there costs the index and leaves just a warning.
    return tableStatement("Checklists",
        { { "ID", Key }, { "UniqueID", Guid }, { "ParentID", Int }, { "ItemID", Int },
            { "ListID", Int }, { "FillID", Int }, { "LayoutID", Int }, { "State", Int },
            { "CopyState", Int }, { "Created", Time }, { "ChangedItem", Time },
            { "ChangedItemServer", Time }, { "ChangedData", Time }, { "ChangedDataServer", Time },
            { "ChangedSort", Time }, { "ChangedSortServer", Time }, { "Type", Int },
            { "Sort", Int }, { "Bool", Text }, { "Note", Text }, { "Text", Text }, { "Base", Text },
            { "Meta", Text }, { "HighlightBackColor", Int } });
}

QString valuesStatement()
{
    return tableStatement("Values",
        { { "ID", Key }, { "UniqueID", Guid }, { "ItemID", Int }, { "ListID", Int },
            { "FillID", Int }, { "ValueID", Text }, { "State", Int }, { "CopyState", Int },
            { "Type", Int }, { "Data", Text }, { "Sort", Int }, { "Meta", Text } });
}

QString imagesStatement()
{
    // File and Icon hold their bytes in the row itself, so a query that selects all columns loads
    // the picture data as well.
    return tableStatement("Images",
        { { "ID", Key }, { "UniqueID", Guid }, { "ParentID", Int }, { "ListID", Int },
            { "FillID", Int }, { "CreatedFile", Time }, { "CreatedData", Time },
            { "ChangedFile", Time }, { "ChangedFileServer", Time }, { "ChangedData", Time },
            { "ChangedDataServer", Time }, { "ChangedSort", Time }, { "ChangedSortServer", Time },
            { "Sort", Int }, { "State", Int }, { "CopyState", Int }, { "Name", Text },
            { "Text", Text }, { "File", Blob }, { "Icon", Blob }, { "HighlightBackColor", Int } });
}

// Headers and Tables share their columns.
QString templateStatement(const char *table)
{
    // These two tables get no trigger in CreateChecklistTables, so a row inserted without UniqueID
    // keeps NULL there.
    return tableStatement(table,
        { { "ID", Key }, { "UniqueID", Guid }, { "State", Int }, { "Name", Text },
            { "Text", Text } });
}

// After an insert without UniqueID the row gets a random version-4 GUID in lower case.
QString triggerStatement(const QString &table)
{
    // The groups have 8, 4, 4, 4 and 12 digits. Dropping the first of four random digits makes
    // room for a fixed one: 3F9C becomes F9C and, after the version digit, 4F9C. The variant digit
    // is picked from AB89 at position 1 to 4. The single arg call fills each %1 with the table
    // name.
    return QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS AutoGenerateGUIDOn%1 AFTER INSERT ON [%1] FOR EACH ROW "
        "WHEN (NEW.UniqueID IS NULL) BEGIN UPDATE [%1] SET UniqueID = LOWER((SELECT hex( "
        "randomblob(4)) || '-' || hex( randomblob(2)) || '-' || '4' || substr( hex( "
        "randomblob(2)), 2) || '-' || substr('AB89', 1 + (abs(random()) % 4) , 1) || "
        "substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6)) )) WHERE rowid = "
        "NEW.rowid;END;")
        .arg(table);
}

} // namespace

QString DatabaseMetaTableStatement()
{
    return tableStatement("DatabaseMeta", { { "ID", Key }, { "name", Text }, { "value", Text } });
}

void CreateChecklistTables(db::TDatabaseHandler &Database, bool WithoutTemplates)
{
    Database.ExecSQL(DatabaseMetaTableStatement());
    Database.ExecSQL(struktureStatement());
    Database.ExecSQL(checklistsStatement());
    Database.ExecSQL(valuesStatement());
    Database.ExecSQL(imagesStatement());
    // The trigger text relies on SQLite's randomblob and rowid, so other database types are left
    // without it.
    if (Database.DatabaseType() == db::deSQLite) {
        for (const char *table : { "Strukture", "Checklists", "Values", "Images" })
            Database.ExecSQL(triggerStatement(QLatin1String(table)));
    }
    // The template tables are optional; prepareTables passes false and so gets them.
    if (!WithoutTemplates) {
        Database.ExecSQL(templateStatement("Headers"));
        Database.ExecSQL(templateStatement("Tables"));
    }
}

void CreateChecklistIndexes(db::TDatabaseHandler &Database)
{
    // Saving a list looks up the rows and values of each deleted or linked row by [ItemID];
    // opening, copying, restoring and synchronising a list or fill read its rows, values and
    // pictures by [ListID], [FillID] and the picture's [ParentID]. Without these each such
    // query scans the whole table, once per list, fill or row.
    const struct
    {
        const char *table;
        // SQLite keeps index names per database and not per table, so the table name is part of
        // each one; ItemID is indexed on two tables.
        const char *index;
        const char *column;
    } indexes[] = {
        { "Values", "IX_Values_ItemID", "ItemID" },
        { "Checklists", "IX_Checklists_ItemID", "ItemID" },
        { "Checklists", "IX_Checklists_ListID", "ListID" },
        { "Checklists", "IX_Checklists_FillID", "FillID" },
        { "Values", "IX_Values_ListID", "ListID" },
        { "Values", "IX_Values_FillID", "FillID" },
        { "Images", "IX_Images_ParentID", "ParentID" },
        { "Images", "IX_Images_FillID", "FillID" },
    };
    for (const auto &entry : indexes) {
        const QString table = QLatin1String(entry.table);
        // A missing table is skipped quietly, while a failing statement below is logged; neither
        // stops the remaining indexes.
        if (!Database.TableExists(table))
            continue;
        // An index only speeds things up: a table it cannot be made on (one of another
        // layout) still opens.
        try {
            Database.ExecSQL(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
                                 .arg(Database.QuoteIdentifier(QLatin1String(entry.index)),
                                     Database.QuoteIdentifier(table),
                                     Database.QuoteIdentifier(QLatin1String(entry.column))));
        } catch (const std::exception &error) {
            qWarning().noquote() << "The index" << entry.index << "cannot be made:" << error.what();
        }
    }
}

QString GetDatabaseMeta(db::TDatabaseHandler &Database, const QString &Name)
{
    // The name is bound as a parameter, so it needs no quoting. Callers handle an empty result
    // themselves: the content version takes a default, the schema version raises.
    return Database.CalcString(
        QStringLiteral("SELECT value FROM DatabaseMeta WHERE name=:p1"), { Name });
}

void SetDatabaseMeta(db::TDatabaseHandler &Database, const QString &Name, const QString &Value)
{
    // The name column has no UNIQUE constraint, so this lookup is what prevents a second row for
    // the same name. The 0 is the result when no row matches, and generated rowids start at 1.
    const int64_t rowId = Database.CalcInt64(
        QStringLiteral("SELECT rowid FROM DatabaseMeta WHERE name=:p1"), 0, { Name });
    if (rowId > 0) {
        // Addressing the row by its rowid changes one row even if the name occurs twice.
        Database.ExecSQL(QStringLiteral("UPDATE DatabaseMeta SET value=:p1 WHERE rowid=:p2"),
            { Value, QVariant::fromValue<qlonglong>(rowId) });
    } else {
        Database.ExecSQL(QStringLiteral("INSERT INTO DatabaseMeta(value, name) VALUES (:p1, :p2)"),
            { Value, Name });
    }
}

} // namespace checklists
