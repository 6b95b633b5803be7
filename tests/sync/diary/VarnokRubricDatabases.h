/*
 * Builds matching rubric tables in a host and an app database, so that one set of round trip tests
 * can run over many pairs of versions. A single list of SQL column fragments describes both sides,
 * and two functions join the fragments that fit the host year, the extension flag or the app
 * version into CREATE TABLE statements. The scope at the end ties it together for one case: it
 * creates the databases, then the rubric tables, then a book and a report on the app side, and
 * keeps the row numbers as references for loads and saves. The databases must exist before the
 * tables are added.
 */
#pragma once

#include "VarnokTestDatabases.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseValues.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncVarnokType.h"

#include <QString>

// The rubric tables of a report on both sides, with the columns of the host's year version
// and 2019 extension and of the app database version, beside the shared diary databases.
namespace varnoktest {

// One rubric as a pair of tables. The column fields are SQL fragments without a comma at either
// end, since the create functions add the separators. An empty string means no further columns;
// null is not allowed there, as the first character is read to test for it. Only link may be null.
struct RubricTable
{
    const char *host;
    const char *app;
    // Columns: always, from year 2016, with the 2019 extension; app: always, from 11, from 22.
    const char *hostColumns;
    const char *host2016;
    const char *hostEx;
    const char *appColumns;
    const char *app11;
    const char *app22;
    // Rubrics with a contact: the column that links a kontakte row below app version 20.
    const char *link = nullptr;
};

// Rows that end after app22 leave link at its default of nullptr, which marks a rubric without a
// contact. The order of the strings is the order of the fields, so an empty one must stay in
// place.
inline const RubricTable RubricTables[] = {
    { "Witterung", "witterung",
        "[Uhrzeit] DATETIME, [Bewoelkung] TEXT, [Niederschlag] TEXT, [Wind] TEXT, "
        "[Temperatur] TEXT, [Luftfeuchtigkeit] TEXT",
        "", "",
        "[zeit] TEXT, [wolken] TEXT, [regen] TEXT, [wind] TEXT, [temperatur] TEXT, "
        "[luftfeuchte] TEXT",
        "", "" },
    { "Baustellenbesetzung", "anwesende",
        "[Firma] TEXT, [P1_Nr] INTEGER, [Personen1] TEXT, [P2_Nr] INTEGER, [Personen2] TEXT, "
        "[P3_Nr] INTEGER, [Personen3] TEXT, [Taetigkeit] TEXT, [Sonstiges] BLOB",
        "", "",
        "[firma] TEXT, [anzahl1] INTEGER, [person1] TEXT, [anzahl2] INTEGER, [person2] TEXT, "
        "[anzahl3] INTEGER, [person3] TEXT, [taetigkeit] TEXT, [sonstiges] TEXT",
        "", "" },
    { "Abnahmen", "abnahmen",
        "[Leistung] TEXT, [Firma] TEXT, [AbgenommenVon] TEXT, [Abnahmedatum] DATETIME, "
        "[Bemerkungen] TEXT",
        "", "[Gewerk] TEXT",
        "[firma] TEXT, [leistung] TEXT, [abgenommenvon] TEXT, [abgenommenam] TEXT, "
        "[bemerkungen] TEXT",
        "", "[gewerk] TEXT" },
    { "Plan", "plaene",
        "[Bezeichnung] TEXT, [PlanNr] TEXT, [Index] TEXT, [Planstand] DATETIME, [Datum] "
        "DATETIME, [Bauteil_Lage] TEXT, [EingegangenBei] TEXT, [Bemerkungen] TEXT",
        "[Ersteller] TEXT", "",
        "[name] TEXT, [nummer] TEXT, [index] TEXT, [stand] TEXT, [lage] TEXT, [eingang] TEXT, "
        "[bei] TEXT, [bemerkungen] TEXT",
        "[ersteller] TEXT", "" },
    { "Grossgeraete", "grossgeraete",
        "[Zugang] DATETIME, [Abgang] DATETIME, [Einsatz] TEXT, [Ausfalldauer] DATETIME, "
        "[Ausfallursache] TEXT",
        "", "",
        "[einsatz] TEXT, [abgang] TEXT, [zugang] TEXT, [ausfall] TEXT, [ursache] TEXT", "",
        "" },
    { "Beteiligte", "begehung",
        "[Beruf] TEXT, [Person] TEXT, [Firma] TEXT, [Strasse] TEXT, [Ort] TEXT, [PLZ] TEXT, "
        "[Telefon] TEXT, [Fax] TEXT, [EMail] TEXT",
        "[Funk] TEXT", "", "[als] TEXT", "", "", "personID" },
    { "Tagesleistung", "tagesleistung",
        "[Von] DATETIME, [Bis] DATETIME, [Baumassnahme] TEXT, [Firma] TEXT, [Ansprechpartner] "
        "TEXT, [Telefon] TEXT, [Fax] TEXT, [EMail] TEXT",
        "", "[Mobil] TEXT, [Gewerk] TEXT", "[von] TEXT, [bis] TEXT, [baumassnahme] TEXT", "",
        "[gewerk] TEXT", "ansprechpartnerID" },
    { "Abweichungen", "abweichungen",
        "[Art] TEXT, [Taetigkeit] TEXT, [Ursache] TEXT, [Firma] TEXT, [Ansprechpartner] TEXT, "
        "[Telefon] TEXT, [Fax] TEXT, [EMail] TEXT",
        "[Funk] TEXT", "[Gewerk] TEXT", "[art] TEXT, [taetigkeit] TEXT, [ursache] TEXT", "",
        "[gewerk] TEXT", "ansprechpartnerID" },
    { "Mangel", "maengel",
        "[Nummer] TEXT, [Mangel] TEXT, [Verursacher] TEXT, [Ansprechpartner] TEXT, [Telefon] "
        "TEXT, [Fax] TEXT, [EMail] TEXT, [Frist] DATETIME, [Behoben] TEXT, [KontrolliertAm] "
        "DATETIME, [KontrolliertVon] TEXT, [Bemerkung] TEXT",
        "", "[Mobil] TEXT, [Gewerk] TEXT, [Gebaude] TEXT, [Geschoss] TEXT, [Raum] TEXT",
        "[nummer] TEXT, [mangel] TEXT, [frist] TEXT, [behoben] TEXT, [kontrolleam] TEXT, "
        "[kontrollevon] TEXT, [bemerkung] TEXT",
        "", "[gewerk] TEXT, [gebaude] TEXT, [geschoss] TEXT, [raum] TEXT", "ansprechpartnerID" },
    { "Weisungen", "weisungen",
        "[Weisung] TEXT, [Ansprechpartner] TEXT, [Termin] DATETIME, [Uhrzeit] DATETIME, "
        "[Kontrollergebnis] TEXT, [KontrolliertAm] DATETIME, [KontrolliertVon] TEXT, "
        "[Bemerkungen] TEXT",
        "", "[Firma] TEXT",
        "[weisung] TEXT, [datum] TEXT, [zeit] TEXT, [kontrolle] TEXT, [kontrolleam] TEXT, "
        "[kontrollevon] TEXT, [bemerkung] TEXT",
        "", "", "ansprechpartnerID" },
    { "Baustoffe", "baustoffe",
        "[Baustoff] TEXT, [Menge] TEXT, [Einheit] TEXT, [Lieferer] TEXT, [LieferscheinNr] TEXT, "
        "[Einbauort] TEXT, [EingebautDurch] TEXT, [Ansprechpartner] TEXT, [Sonstiges] TEXT, "
        "[Probekörper] TEXT",
        "", "",
        "[name] TEXT, [menge] TEXT, [einheit] TEXT, [lieferant] TEXT, [lieferschein] TEXT, "
        "[einbauort] TEXT, [probe] TEXT, [sonstiges] TEXT",
        "", "", "ansprechpartnerID" },
    // The single texts (the host's sort column is not used).
    { "Bautenstand", "bautenstand", "[BautStand] BLOB", "", "", "[value] TEXT", "", "" },
    { "Sonstige", "sonstiges", "[Sonst] BLOB", "", "", "[value] TEXT", "", "" },
};

// Creates the host rubric tables in the book's database and sets the 2019 extension.
inline void CreateHostRubrics(VarnokTestDatabases &Dbs, bool Ex2019)
{
    // The year comes from the fixture and not from a parameter, so the tables follow the year
    // scope that is active.
    const int year = Dbs.Year();
    // The shared fixture's own daily-output table has the head columns only.
    Dbs.BookData().ExecSQL(QStringLiteral("DROP TABLE IF EXISTS [Tagesleistung]"));
    // The head ends in a comma, so hostColumns must not be empty. Plan on a 2016 host, for
    // example, gets the head, its eight columns and then [Ersteller]; on a 2015 host it stops
    // after [Bemerkungen]. hostColumns is read as UTF-8 because of [Probekörper]; the other
    // fragments go through Latin-1 and have to stay plain ASCII.
    for (const RubricTable &table : RubricTables) {
        QString ddl = QStringLiteral("CREATE TABLE [%1] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, "
                                     "[UniqueID] TEXT, [LastChange] DATETIME, [Reihenfolge] "
                                     "INTEGER, [TagebuchID] INTEGER, [BerichtID] INTEGER, ")
                          .arg(QLatin1String(table.host))
            + QString::fromUtf8(table.hostColumns);
        if (year >= 2016 && *table.host2016)
            ddl += QStringLiteral(", ") + QLatin1String(table.host2016);
        // Depends on the flag alone and not on the year, so a 2019 host can be built with or
        // without these columns.
        if (Ex2019 && *table.hostEx)
            ddl += QStringLiteral(", ") + QLatin1String(table.hostEx);
        Dbs.BookData().ExecSQL(ddl + QLatin1Char(')'));
    }
    // The context has to agree with the tables just made, in both directions: false is set as
    // well, so that no earlier value remains.
    Dbs.HostContext().FHas2019Ex1 = Ex2019;
}

// Creates the app rubric tables of the app database's version.
inline void CreateAppRubrics(VarnokTestDatabases &Dbs, int Version)
{
    // These tables declare no ID column. Rows are known by SQLite's implicit rowid, which is also
    // what parentID and the link columns hold.
    for (const RubricTable &table : RubricTables) {
        QString ddl = QStringLiteral("CREATE TABLE [%1] ([guID] TEXT, [myChanged] TEXT, "
                                     "[pcChanged] TEXT, [sort] INTEGER, [parentID] INTEGER, ")
                          .arg(QLatin1String(table.app))
            + QLatin1String(table.appColumns);
        // The limits add up: at version 22 a table gets both its app11 and its app22 columns.
        // plaene has no [ersteller] at version 10 and has it from 11.
        if (Version >= 11 && *table.app11)
            ddl += QStringLiteral(", ") + QLatin1String(table.app11);
        if (Version >= 22 && *table.app22)
            ddl += QStringLiteral(", ") + QLatin1String(table.app22);
        if (Version >= 20)
            ddl += QStringLiteral(", [dataState] INTEGER");
        // A contact is a reference up to version 19 and a copy from 20 on. begehung at 19 ends in
        // [personID] INTEGER, while at 20 it has [dataState] and eleven kontakt_ text columns
        // instead of the link.
        if (table.link && Version >= 20)
            ddl += QStringLiteral(", [kontakt_firma] TEXT, [kontakt_name] TEXT, [kontakt_mail] "
                                  "TEXT, [kontakt_tel] TEXT, [kontakt_cel] TEXT, [kontakt_fax] "
                                  "TEXT, [kontakt_plz] TEXT, [kontakt_ort] TEXT, [kontakt_str] "
                                  "TEXT, [kontakt_branche] TEXT, [kontakt_vorname] TEXT");
        else if (table.link)
            ddl += QStringLiteral(", [%1] INTEGER").arg(QLatin1String(table.link));
        // A prepared statement does nothing until it is stepped; the single Step creates the
        // table.
        auto statement = Dbs.AppContext().Prepare(ddl + QLatin1Char(')'));
        statement->Step();
    }
}

// An app report row under the app's book; its rowid.
inline qint64 AddAppReport(VarnokTestDatabases &Dbs, qint64 Book)
{
    // Only the GUID and the parent are filled, which is enough for rubric rows to hang on. The
    // GUID is fixed, so a second call on the same database would add a report with the same one.
    db::TDatabaseValues values;
    values.Add(QStringLiteral("guID"), QStringLiteral("7d1c1c51-0a4e-4d43-9d55-3c1f6a0b0001"));
    values.Add(QStringLiteral("parentID"), static_cast<long long>(Book));
    return Dbs.AppContext().Insert(values, QStringLiteral("berichte"), true);
}

// Both sides of one report with its rubric tables: a host of a year (with or without the
// 2019 extension) and an app database of a version, and the references of each side.
struct RubricSide
{
    int year;
    // Kept apart from the year because the cases hold 2019 hosts both with and without the
    // extension.
    bool ex;
    int app;
};

// The hosts and app versions the round trips run on.
inline const RubricSide RubricSideCases[] = { { 2014, false, 3 }, { 2015, false, 4 },
    { 2016, false, 10 }, { 2017, false, 11 }, { 2018, false, 14 }, { 2019, false, 17 },
    { 2019, false, 21 }, { 2019, true, 22 }, { 2020, true, 19 }, { 2020, true, 20 },
    { 2021, true, 24 }, { 2022, true, 29 }, { 2016, false, 22 } };

// A ready pair of databases for one case. The references are filled in the constructor, so a test
// can pass host and app straight to loads and saves.
class RubricScope
{
public:
    explicit RubricScope(const RubricSide &Side)
        : year(Side.year)
    {
        // Each rubric step needs its database first: the host tables go into the book's database
        // and set a flag on the host context, the app tables go through the app context.
        dbs.CreateHost();
        dbs.CreateApp(Side.app);
        CreateHostRubrics(dbs, Side.ex);
        CreateAppRubrics(dbs, Side.app);
        host.ids[synchronisation::vkBook] = dbs.HostContext().GetBookID(BookGuID);
        // A bare number: no report row is added on the host here, whereas the app side below
        // refers to a real row.
        host.ids[synchronisation::vkRepo] = 7;
        // The book comes before the report, whose parentID is the book's rowid.
        appBook = dbs.AddAppBook();
        app.ids[synchronisation::vkBook] = appBook;
        app.ids[synchronisation::vkRepo] = AddAppReport(dbs, appBook);
    }

    // Must stay the first member. Members are built in this order and destroyed in reverse, so the
    // year is set before the databases exist and is given back after they are gone.
    YearScope year;
    VarnokTestDatabases dbs;
    TestReferences host;
    TestReferences app;
    qint64 appBook = 0;
};

} // namespace varnoktest
