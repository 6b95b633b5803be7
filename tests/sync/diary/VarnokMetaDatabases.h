/*
 * Describes the host tables of each year as plain data and brings an existing fixture host up to
 * that description, adding only what it lacks. AddMetaTables is the entry point and needs the
 * databases that CreateHost made: it takes the two lists for the year and hands them to
 * EnsureTables. Before 2015 both lists go to the main database; from 2015 the book list goes to
 * each of the two book files instead. Tests then fill the tables with InsertRow and change single
 * rows with HostEditAt.
 */
#pragma once

// The host tables the diary's meta tree is read from, added to the fixture hosts of
// VarnokTestDatabases: every table and column the bulk queries name for the year, in the main
// database and in each book's database. Rows are written with plain SQL, and a host edit
// changes a column and its stamp column alone, as the diary program does.

#include "VarnokTestDatabases.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseValues.h"
#include "platform/rtl/DateTime.h"
#include "sync/core/AppContext.h"
#include "sync/utils/SyncUtiles.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <utility>
#include <vector>

namespace varnoktest {

// A table as data, used both to create it and to complete it. Every column entry must begin with
// the name in square brackets, because EnsureTables cuts the name out from between them.
struct MetaTable
{
    const char *Name;
    // "Column TYPE" entries; [ID] INTEGER PRIMARY KEY comes first in every table.
    QStringList Columns;
};

// The tables of a book's content for the year.
inline std::vector<MetaTable> MetaBookTables(int Year)
{
    // The columns most content tables begin with. Tables that differ, such as [RubrikBilder] with
    // [Guid] in place of [UniqueID], spell out their whole list instead.
    const QStringList head { "[UniqueID] TEXT", "[LastChange] DATETIME", "[Reihenfolge] INTEGER",
        "[TagebuchID] INTEGER", "[BerichtID] INTEGER" };
    // Copies the common columns and appends the table's own, so the shared list stays unchanged
    // from call to call. with({ "[Uhrzeit] DATETIME" }) gives six columns, with({}) just the five
    // common ones.
    const auto with = [&head](QStringList More) {
        QStringList all = head;
        all += More;
        return all;
    };
    std::vector<MetaTable> tables {
        { "Witterung", with({ "[Uhrzeit] DATETIME" }) },
        { "Beteiligte", with({ "[Beruf] TEXT" }) },
        { "BaustellenBesetzung", with({ "[Firma] TEXT" }) },
        { "Tagesleistung", with({ "[Baumassnahme] TEXT" }) },
        { "Bautenstand", with({ "[Text] TEXT" }) },
        { "Abnahmen", with({ "[Leistung] TEXT" }) },
        { "Abweichungen", with({ "[Taetigkeit] TEXT" }) },
        { "Mangel", with({ "[Mangel] TEXT", "[Nummer] TEXT" }) },
        { "Weisungen", with({ "[Weisung] TEXT" }) },
        { "Plan", with({ "[Bezeichnung] TEXT" }) },
        { "Baustoffe", with({ "[Baustoff] TEXT" }) },
        { "Grossgeraete", with({ "[Einsatz] TEXT" }) },
        { "Sonstige", with({ "[Text] TEXT" }) },
        { "RubrikBilder",
            { "[Guid] TEXT", "[LastChange] DATETIME", "[Reihenfolge] INTEGER", "[Caption] TEXT",
                "[BerichtID] INTEGER", "[RubrikID] INTEGER", "[DS_ID] INTEGER",
                "[TagebuchID] INTEGER" } },
        { "Bauherr", { "[TagebuchID] INTEGER", "[BerichtID] INTEGER", "[LastChange] DATETIME" } },
        { "Bauleiter", { "[TagebuchID] INTEGER", "[BerichtID] INTEGER", "[LastChange] DATETIME" } },
        { "Sige", { "[TagebuchID] INTEGER", "[BerichtID] INTEGER", "[LastChange] DATETIME" } },
        { "BesprechungsprotokollDaten", with({ "[Nummer] TEXT", "[ProtokollID] INTEGER" }) },
        { "BesprechungsprotokollBilder",
            { "[Guid] TEXT", "[LastChange] DATETIME", "[Reihenfolge] INTEGER", "[Caption] TEXT",
                "[ProtokollID] INTEGER", "[DS_ID] INTEGER", "[TagebuchID] INTEGER" } },
        { "ProtokollBesprechungsDetails", with({ "[Nummer] TEXT", "[ProtokollID] INTEGER" }) },
    };
    // The four attendance tables have identical columns, so one loop makes them.
    // [ProtokollVerteiler] is kept apart because it has [EMail] where these have [Firma].
    for (const char *t : { "ProtokollAnwesendeBauherr", "ProtokollAnwesendeBauleitung",
             "ProtokollAnwesendeFirmen", "ProtokollAnwesendeWeitere" })
        tables.push_back({ t,
            with({ "[Firma] TEXT", "[Nachname] TEXT", "[Vorname] TEXT",
                "[ProtokollID] INTEGER" }) });
    tables.push_back({ "ProtokollVerteiler",
        with({ "[EMail] TEXT", "[Nachname] TEXT", "[Vorname] TEXT", "[ProtokollID] INTEGER" }) });
    // The limits add up: a 2019 host gets everything from this block and from the next. Below 2015
    // the list ends with the tables above.
    if (Year >= 2015) {
        // Taken by reference so that the added column lands in the list itself and not in a copy.
        // The names are wrapped in QLatin1String because == on two char pointers would compare
        // addresses instead of text.
        for (MetaTable &t : tables) {
            if (QLatin1String(t.Name) == QLatin1String("Bauherr")
                || QLatin1String(t.Name) == QLatin1String("Bauleiter")
                || QLatin1String(t.Name) == QLatin1String("Sige"))
                t.Columns << "[UniqueID] TEXT";
        }
        tables.push_back({ "ExterneDokumente",
            { "[UniqueID] TEXT", "[LastChange] DATETIME", "[DokumentName] TEXT",
                "[BerichtID] INTEGER", "[RubrikID] INTEGER", "[TagebuchID] INTEGER",
                "[Pfad] TEXT" } });
        tables.push_back({ "Mangel_Plan", with({ "[Bezeichnung] TEXT" }) });
        tables.push_back({ "Mangel_Erfassung",
            with({ "[Nummer] INTEGER", "[Mangel] TEXT", "[PlanID] INTEGER" }) });
        // Markers are named by [MarkerName] and have neither [UniqueID] nor [Reihenfolge], so the
        // common columns do not fit and the list is written out.
        tables.push_back({ "Mangel_Marker",
            { "[MarkerName] TEXT", "[LastChange] DATETIME", "[MarkerDateiName] TEXT",
                "[MarkerText] TEXT", "[MangelID] INTEGER", "[MarkerTyp] INTEGER",
                "[MarkerLeft] INTEGER", "[MarkerTop] INTEGER", "[TagebuchID] INTEGER" } });
    }
    if (Year >= 2019) {
        tables.push_back({ "Inhalt411", with({}) });
        tables.push_back({ "Karteikarten", { "[LastChange] DATETIME", "[TagebuchID] INTEGER" } });
        tables.push_back({ "Feldnamen", { "[LastChange] DATETIME", "[TagebuchID] INTEGER" } });
    }
    return tables;
}

// An entry need not describe the whole table. For a table that is already there, it names the
// columns the queries need, and EnsureTables adds those that are missing; only an absent table is
// made from the entry alone.
inline std::vector<MetaTable> MetaMainTables(int Year)
{
    std::vector<MetaTable> tables {
        { "Tagebuch", { "[InUse] INTEGER", "[SyncID] TEXT", "[ProfilID] INTEGER" } },
        { "Besprechungsprotokoll",
            { "[LastChange] DATETIME", "[Reihenfolge] INTEGER", "[ProtokollNummer] TEXT",
                "[Datum] DATETIME", "[Bemerkung] TEXT", "[Abgeschlossen] INTEGER" } },
    };
    if (Year >= 2019)
        tables.push_back({ "Baubericht", { "[Datum2] TEXT", "[Art] INTEGER" } });
    if (Year >= 2021)
        tables.push_back({ "Profile",
            { "[UniqueID] TEXT", "[ProfilName] TEXT", "[LastChange] DATETIME" } });
    return tables;
}

// Creates what is missing of the tables: the table, or the columns a table lacks.
inline void EnsureTables(db::TDatabaseHandler &Db, const std::vector<MetaTable> &Tables)
{
    // Safe to run again on the same database: the second time each table and column is found and
    // nothing is executed. The type of a column that already exists is not compared, so whichever
    // code creates it first decides its type.
    for (const MetaTable &t : Tables) {
        const QString name = QLatin1String(t.Name);
        if (!Db.TableExists(name)) {
            Db.ExecSQL(QStringLiteral("CREATE TABLE [") + name
                + QStringLiteral("] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, ")
                + t.Columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
            // A table just created has every listed column, so the column check below is left out
            // for it.
            continue;
        }
        for (const QString &column : t.Columns) {
            // Takes the bare name out of the entry: "[Uhrzeit] DATETIME" cut at the first closing
            // bracket is "[Uhrzeit", and without its first character "Uhrzeit". FieldExists is
            // asked for this form, while the ALTER statement uses the entry as it stands.
            const QString plain = column.section(QLatin1Char(']'), 0, 0).mid(1);
            if (!Db.FieldExists(name, plain))
                Db.ExecSQL(QStringLiteral("ALTER TABLE [") + name + QStringLiteral("] ADD COLUMN ")
                    + column);
        }
    }
}

// Adds the meta tables to a host made by CreateHost (both books).
inline void AddMetaTables(VarnokTestDatabases &Db)
{
    const int year = Db.Year();
    EnsureTables(Db.Main(), MetaMainTables(year));
    // Before 2015 the content tables are placed in the main database and no book file is opened.
    if (year < 2015) {
        EnsureTables(Db.Main(), MetaBookTables(year));
        return;
    }
    // Books are numbered from 1. Each file is opened by its path with a handler of its own, so
    // both are completed regardless of which one the fixture's book handler is on.
    for (int book = 1; book <= 2; ++book) {
        auto handler = db::TDatabaseHandler::FromFile(db::dftSqlite, Db.BookPath(book));
        EnsureTables(*handler, MetaBookTables(year));
    }
}

// A row with plain SQL; its ID.
inline qint64 InsertRow(db::TDatabaseHandler &Db, const QString &Table, const QVariantMap &Values)
{
    // The three lists grow together, one entry per value, so the n-th marker always belongs to the
    // n-th column. Values needs at least one entry, since SQLite does not accept an empty column
    // list.
    QStringList columns;
    QStringList markers;
    QVariantList params;
    // QVariantMap runs in key order, not in the order of insertion. With Caption and BerichtID
    // given, the statement reads ([BerichtID], [Caption]) VALUES (:p1, :p2).
    for (auto it = Values.begin(); it != Values.end(); ++it) {
        columns << QLatin1Char('[') + it.key() + QLatin1Char(']');
        // The size is read before the value is appended, so numbering starts at :p1.
        markers << QStringLiteral(":p%1").arg(params.size() + 1);
        params << it.value();
    }
    Db.ExecSQL(QStringLiteral("INSERT INTO [") + Table + QStringLiteral("] (")
            + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
            + markers.join(QStringLiteral(", ")) + QLatin1Char(')'),
        params);
    // SQLite gives a new row an ID above those present, so the greatest one is the row just
    // inserted. If Values sets [ID] itself, it must be the greatest, or the ID of another row is
    // returned.
    return Db.CalcInt64(QStringLiteral("SELECT MAX([ID]) FROM [") + Table + QLatin1Char(']'), 0);
}

// A host edit as the diary program makes it: the column's content and the row's stamp column
// (a description's [LastChangeBeschreibung], a report's [LastChange] for its time part).
inline void HostEditAt(db::TDatabaseHandler &Db, const QString &Table, qint64 ID,
    const QString &Column, const QVariant &Value, const QString &StampColumn,
    platform::rtl::TDateTime Stamp)
{
    // Both columns go into one Update, so the new content is never stored with the old stamp. The
    // stamp is passed in and not taken from the clock, which lets a test place an edit exactly
    // before or after another one. No other column of the row is named.
    db::TDatabaseValues values;
    values.AddVariant(Column, Value);
    values.AddDateTime(StampColumn, Stamp);
    Db.Update(Table, values, ID, QStringLiteral("ID"));
}

} // namespace varnoktest
