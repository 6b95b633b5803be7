#pragma once

#include "VarnokTestDatabases.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseValues.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncOtherContext.h"

#include <QString>

// The rubric tables of a report on both sides, with the columns of the host's year version
// and 2019 extension and of the app database version, beside the shared diary databases.
namespace varnoktest {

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
};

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
};

// Creates the host rubric tables in the book's database and sets the 2019 extension.
inline void CreateHostRubrics(VarnokTestDatabases &Dbs, bool Ex2019)
{
    const int year = Dbs.Year();
    for (const RubricTable &table : RubricTables) {
        QString ddl = QStringLiteral("CREATE TABLE [%1] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, "
                                     "[UniqueID] TEXT, [LastChange] DATETIME, [Reihenfolge] "
                                     "INTEGER, [TagebuchID] INTEGER, [BerichtID] INTEGER, ")
                          .arg(QLatin1String(table.host))
            + QLatin1String(table.hostColumns);
        if (year >= 2016 && *table.host2016)
            ddl += QStringLiteral(", ") + QLatin1String(table.host2016);
        if (Ex2019 && *table.hostEx)
            ddl += QStringLiteral(", ") + QLatin1String(table.hostEx);
        Dbs.BookData().ExecSQL(ddl + QLatin1Char(')'));
    }
    Dbs.HostContext().FHas2019Ex1 = Ex2019;
}

// Creates the app rubric tables of the app database's version.
inline void CreateAppRubrics(VarnokTestDatabases &Dbs, int Version)
{
    for (const RubricTable &table : RubricTables) {
        QString ddl = QStringLiteral("CREATE TABLE [%1] ([guID] TEXT, [myChanged] TEXT, "
                                     "[pcChanged] TEXT, [sort] INTEGER, [parentID] INTEGER, ")
                          .arg(QLatin1String(table.app))
            + QLatin1String(table.appColumns);
        if (Version >= 11 && *table.app11)
            ddl += QStringLiteral(", ") + QLatin1String(table.app11);
        if (Version >= 22 && *table.app22)
            ddl += QStringLiteral(", ") + QLatin1String(table.app22);
        if (Version >= 20)
            ddl += QStringLiteral(", [dataState] INTEGER");
        auto statement = Dbs.AppContext().Prepare(ddl + QLatin1Char(')'));
        statement->Step();
    }
}

// An app report row under the app's book; its rowid.
inline qint64 AddAppReport(VarnokTestDatabases &Dbs, qint64 Book)
{
    db::TDatabaseValues values;
    values.Add(QStringLiteral("guID"), QStringLiteral("7d1c1c51-0a4e-4d43-9d55-3c1f6a0b0001"));
    values.Add(QStringLiteral("parentID"), static_cast<long long>(Book));
    return Dbs.AppContext().Insert(values, QStringLiteral("berichte"), true);
}

} // namespace varnoktest
