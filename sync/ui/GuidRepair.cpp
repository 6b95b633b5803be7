/*
 * Finds rows that share a GUID and gives the surplus ones a new one, within a table, between the
 * same table of several databases, or throughout a SQLite file. Inside one database it works group
 * by group: nextDuplicate picks a row, updateRow changes it, and the loop ends when the query
 * finds nothing more. The comparison between databases collects the GUIDs in memory first and
 * writes afterwards. Names from the caller are replaced by the schema's own spelling before they
 * reach a statement, since identifiers cannot be bound as parameters.
 */
#include "sync/ui/GuidRepair.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncTypes.h"
#include "sync/utils/SyncUtiles.h"

#include <QLocale>

#include <map>

namespace synchronisation {

namespace {

// The schema's spelling of a name in a list, compared without case; empty when missing.
QString schemaName(const QStringList &Names, const QString &Name)
{
    // Returning the known spelling and not the caller's keeps the quoted name valid even where the
    // engine compares names with case.
    for (const QString &known : Names)
        if (known.compare(Name, Qt::CaseInsensitive) == 0)
            return known;
    return QString();
}

struct TCheckedNames
{
    QString Table;
    QString Column;
};

TCheckedNames checkedNames(
    db::TDatabaseHandler &Database, const QString &Table, const QString &GuIDColumn)
{
    TCheckedNames names;
    names.Table = schemaName(Database.GetTableNames(false), Table);
    if (names.Table.isEmpty())
        throw ESyncException(QStringLiteral("Die Tabelle \"%1\" ist nicht vorhanden.").arg(Table));
    // The column is looked up under the table name just resolved, so the table has to be checked
    // first.
    names.Column = schemaName(Database.GetFieldNames(names.Table), GuIDColumn);
    if (names.Column.isEmpty())
        throw ESyncException(QStringLiteral("Die Spalte \"%1\" ist in der Tabelle \"%2\" nicht "
                                            "vorhanden.")
                                 .arg(GuIDColumn, names.Table));
    return names;
}

// One pass: the newest row of the first duplicate group and its GUID text; false when no
// group is left.
bool nextDuplicate(
    db::TDatabaseHandler &Database, const QString &Sql, std::int64_t &ID, QString &GuIDText)
{
    // Only the first group is read, and the query is closed before the caller updates the same
    // table. The next pass asks again because the update has changed the groups.
    db::TDatabaseQuery *query = Database.OpenSQL(Sql);
    const bool found = !query->Eof();
    if (found) {
        ID = query->FieldAsInt64(0, 0);
        GuIDText = query->FieldIsNull(1) ? QString() : query->FieldAsString(1, QString());
    }
    query->Close();
    return found;
}

void updateRow(
    db::TDatabaseHandler &Database, const QString &Sql, const QString &GuIDText, std::int64_t ID)
{
    // The old GUID text serves as the sample, so the new value keeps the row's braces and case.
    const std::int64_t changed
        = Database.ExecSQL(Sql, { NewGuIDLike(GuIDText), QVariant::fromValue<qint64>(ID) });
    // A pass that changes nothing would find the same group again and never end.
    if (changed < 1)
        throw ESyncException(QStringLiteral("Die Zeile %1 konnte nicht geändert werden.").arg(ID));
}

} // namespace

QString NewGuIDLike(const QString &Sample)
{
    QString text = NewGuID().toString(QUuid::WithoutBraces).toLower();
    const QString trimmed = Sample.trimmed();
    if (trimmed.startsWith(QLatin1Char('{')))
        text = QLatin1Char('{') + text + QLatin1Char('}');
    // The first letter decides the case: {3F2A...} gives an upper-case GUID in braces. A sample
    // without letters, or an empty one, gives lower case.
    bool upper = false;
    for (const QChar c : trimmed) {
        if (c.isLetter()) {
            upper = c.isUpper();
            break;
        }
    }
    return upper ? text.toUpper() : text;
}

bool FindTableDataInfo(const QString &Table, bool AppTable, QString &GuIDColumn)
{
    const QLocale locale;
    const QString wanted = locale.toLower(TDatabaseInfo::PlainName(Table));
    for (TDataInfo *info : TDataInfo::GetTypeInfo()) {
        if (!info || info->IsDummy())
            continue;
        TDatabaseInfo *database = AppTable ? info->OtherDatabase() : info->LocalDatabase();
        if (!database || database->TableName().isEmpty())
            continue;
        // Brackets and case are removed on both sides, so [Kunden] matches KUNDEN. The first match
        // ends the search; without one GuIDColumn keeps the caller's value.
        if (locale.toLower(TDatabaseInfo::PlainName(database->TableName())) == wanted) {
            GuIDColumn = TDatabaseInfo::PlainName(database->GuIDFieldName());
            return true;
        }
    }
    return false;
}

std::int64_t FixDuplicatesInDatabase(
    db::TDatabaseHandler &Database, const QString &Table, const QString &GuIDColumn)
{
    const TCheckedNames names = checkedNames(Database, Table, GuIDColumn);
    const QString t = Database.QuoteIdentifier(names.Table);
    const QString g = Database.QuoteIdentifier(names.Column);
    const QString id = Database.QuoteIdentifier(QStringLiteral("ID"));
    // MAX picks the row to change, so the lowest ID keeps its GUID. If rows 3, 7 and 9 share one,
    // the first pass changes 9 and the second 7; then the group has one row, HAVING drops it and
    // the result is 2.
    const QString find = QStringLiteral("SELECT MAX(%1), %2 FROM %3 WHERE %2 IS NOT NULL GROUP BY "
                                        "%2 HAVING COUNT(%2) > 1")
                             .arg(id, g, t);
    // Passing all names in one arg call fills the places in a single pass, so a name that contains
    // %2 is not itself replaced.
    const QString update = QStringLiteral("UPDATE %1 SET %2=:p1 WHERE %3=:p2").arg(t, g, id);
    std::int64_t count = 0;
    std::int64_t rowID = 0;
    QString guid;
    while (nextDuplicate(Database, find, rowID, guid)) {
        updateRow(Database, update, guid, rowID);
        ++count;
    }
    return count;
}

std::int64_t FixDuplicatesAcrossDatabases(db::TDatabaseHandler &Database, const QString &Table,
    const QString &GuIDColumn, const QList<db::TDatabaseHandler *> &Others)
{
    struct TOccurrence
    {
        std::int64_t ID = 0;
        QString Text;
        // Starts at 1 for the own row and grows with each match in another database, so 2 or more
        // means a shared GUID.
        int Count = 0;
    };
    // The selected table's rows by GUID; a GUID that the table holds twice is the first
    // pass's business, the first row found stands for it here.
    std::map<QUuid, TOccurrence> found;
    const auto read = [&](db::TDatabaseHandler &From, bool Own) {
        // Names are resolved for each database because the spelling may differ between them. A
        // database that has the table but lacks the column raises an exception here, before any
        // row is changed.
        const TCheckedNames names = checkedNames(From, Table, GuIDColumn);
        const QString g = From.QuoteIdentifier(names.Column);
        db::TDatabaseQuery *query
            = From.OpenSQL(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %2 IS "
                                          "NOT NULL")
                               .arg(From.QuoteIdentifier(QStringLiteral("ID")), g,
                                   From.QuoteIdentifier(names.Table)));
        try {
            while (!query->Eof()) {
                // Comparing QUuid values instead of texts lets the same GUID match whatever its
                // case or braces. Null GUIDs are left out.
                const QUuid guid = query->FieldAsGuID(1);
                if (!guid.isNull()) {
                    if (Own) {
                        if (!found.count(guid))
                            found[guid] = { query->FieldAsInt64(0, 0),
                                query->FieldAsString(1, QString()), 1 };
                    } else if (const auto at = found.find(guid); at != found.end()) {
                        ++at->second.Count;
                    }
                }
                query->Next();
            }
        } catch (...) {
            query->Close();
            throw;
        }
        query->Close();
    };
    read(Database, true);
    for (db::TDatabaseHandler *other : Others) {
        // The database itself may be in Others; without this test each of its rows would match
        // itself and get a new GUID. Databases without the table are passed over.
        if (!other || other == &Database
            || schemaName(other->GetTableNames(false), Table).isEmpty())
            continue;
        read(*other, false);
    }
    const TCheckedNames names = checkedNames(Database, Table, GuIDColumn);
    const QString update
        = QStringLiteral("UPDATE %1 SET %2=:p1 WHERE %3=:p2")
              .arg(Database.QuoteIdentifier(names.Table), Database.QuoteIdentifier(names.Column),
                  Database.QuoteIdentifier(QStringLiteral("ID")));
    std::int64_t count = 0;
    for (const auto &[guid, occurrence] : found) {
        // Writing starts only after all databases are read. The row here changes and those in
        // Others keep their GUIDs.
        if (occurrence.Count < 2)
            continue;
        updateRow(Database, update, occurrence.Text, occurrence.ID);
        ++count;
    }
    return count;
}

QString GuIDFixResultText(std::int64_t Count)
{
    if (Count > 0)
        return QStringLiteral("Es wurden %1 doppelte GUID bearbeitet.").arg(Count);
    return QStringLiteral("Es wurden keine doppelten GUID gefunden.");
}

QString FixGuIDFile(const QString &FilePath)
{
    auto file = db::TDatabaseHandler::FromFile(db::dftSqlite, FilePath);
    int tables = 0;
    QString report;
    for (const QString &table : file->GetTableNames(false)) {
        // The names come straight from the schema, so they need no further check. Tables without
        // the column are skipped and not counted as examined.
        const QString column = schemaName(file->GetFieldNames(table), QStringLiteral("guID"));
        if (column.isEmpty())
            continue;
        ++tables;
        const QString t = file->QuoteIdentifier(table);
        const QString g = file->QuoteIdentifier(column);
        // SQLite's built-in rowID stands in for an ID column, so the repair does not depend on the
        // table having one.
        const QString find = QStringLiteral("SELECT MAX(rowID), %1 FROM %2 WHERE %1 IS NOT NULL "
                                            "GROUP BY %1 HAVING COUNT(%1) > 1")
                                 .arg(g, t);
        const QString update = QStringLiteral("UPDATE %1 SET %2=:p1 WHERE rowID=:p2").arg(t, g);
        std::int64_t count = 0;
        std::int64_t row = 0;
        QString guid;
        while (nextDuplicate(*file, find, row, guid)) {
            updateRow(*file, update, guid, row);
            ++count;
        }
        // Each entry brings its own leading carriage return, so the report stays empty when
        // nothing was changed, and that is the test for the final text below.
        if (count > 0)
            report += QLatin1Char('\r') + table + QStringLiteral(": ") + QString::number(count)
                + QStringLiteral(" doppelte GUID bearbeitet.");
    }
    file.reset();
    const QString examined = QStringLiteral("(%1 Tabellen kontrolliert)").arg(tables);
    if (report.isEmpty())
        return QStringLiteral("Es wurden keine doppelten GUID gefunden.") + QLatin1Char('\r')
            + examined;
    return QStringLiteral("Doppelte GUID korrigieren: ") + QLatin1Char('\r') + report
        + QLatin1Char('\r') + examined;
}

} // namespace synchronisation
