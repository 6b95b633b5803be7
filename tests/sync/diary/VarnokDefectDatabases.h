/*
 * Builds a host and an app database with matching defect and form tables, then runs refused calls
 * and truncated reads against sync code. A DefectScope is made from one DefectSide: it creates
 * both databases first, adds the tables that the year and the app version call for, and last
 * records the book's ID of each side in its two reference maps. CheckGates gives every GateCase a
 * scope of its own, so each call starts from newly made tables. ReadEveryCut needs no database,
 * only the bytes of a record and its type.
 */
#pragma once

#include "VarnokTestDatabases.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseValues.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncVarnokType.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullDataVK.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The defect tracking and form-report tables on both sides, with the columns of the host's
// year version and 2019 extension and of the app database version, beside the shared diary
// databases.
namespace varnoktest {

// Needs a host whose book database is already there. The CREATE statements have no existence
// check, and SQLite refuses to create a table twice, so this runs once per host and before
// anything else that makes these three tables. The year is read from Dbs and decides the marker
// columns, while the caller alone decides Ex2019.
inline void CreateHostDefects(VarnokTestDatabases &Dbs, bool Ex2019)
{
    const int year = Dbs.Year();
    db::TDatabaseHandler &book = Dbs.BookData();
    book.ExecSQL(QStringLiteral(
        "CREATE TABLE [Mangel_Plan] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [UniqueID] TEXT, "
        "[LastChange] DATETIME, [Reihenfolge] INTEGER, [TagebuchID] INTEGER, [Bezeichnung] "
        "TEXT, [PlanData] BLOB)"));
    // The statement is put together from three parts: the fixed columns, the four optional ones
    // with their leading comma, and the closing bracket. Without the extension the middle part is
    // an empty string and the list ends after [Bemerkung].
    book.ExecSQL(QStringLiteral(
                     "CREATE TABLE [Mangel_Erfassung] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, "
                     "[UniqueID] TEXT, [LastChange] DATETIME, [Reihenfolge] INTEGER, "
                     "[TagebuchID] INTEGER, [PlanID] INTEGER, [Nummer] INTEGER, [Mangel] TEXT, "
                     "[Verursacher_Firma] TEXT, [Verursacher_Branche] TEXT, "
                     "[Verursacher_Ansprechpartner] TEXT, [Verursacher_Telefon] TEXT, "
                     "[Verursacher_Fax] TEXT, [Verursacher_Funk] TEXT, [Verursacher_EMail] TEXT, "
                     "[Verursacher_Plz] TEXT, [Verursacher_Ort] TEXT, [Verursacher_Strasse] "
                     "TEXT, [Frist] DATETIME, [Status] TEXT, [KontrolliertAm] DATETIME, "
                     "[KontrolliertVon] TEXT, [Bemerkung] BLOB")
        + (Ex2019 ? QStringLiteral(", [Erfassungsdatum] DATETIME, [Gebaude] TEXT, [Geschoss] "
                                   "TEXT, [Raum] TEXT")
                  : QString())
        + QLatin1Char(')'));
    // Markers have no [UniqueID] and no [Reihenfolge]: [MarkerName] stands where the other two
    // tables have their unique ID. The five text columns depend on the year alone, so a 2021 host
    // has them with or without Ex2019.
    book.ExecSQL(QStringLiteral("CREATE TABLE [Mangel_Marker] ([ID] INTEGER PRIMARY KEY "
                                "AUTOINCREMENT, [MarkerName] TEXT, [LastChange] DATETIME, "
                                "[TagebuchID] INTEGER, [MangelID] INTEGER, [PlanID] INTEGER, "
                                "[MarkerTyp] INTEGER, [MarkerLeft] REAL, [MarkerTop] REAL, "
                                "[MarkerBreite] REAL, [MarkerHoehe] REAL, [MarkerAngle] REAL, "
                                "[MarkerText] TEXT, [MarkerDateiName] TEXT")
        + (year >= 2021 ? QStringLiteral(", [TextColor] INTEGER, [TextPosition] INTEGER, "
                                         "[TextLeft] REAL, [TextTop] REAL, [TextSize] REAL")
                        : QString())
        + QLatin1Char(')'));
    // The flag is set by hand so that the context agrees with the columns just created. A change
    // to the condition above must be made here too, or the context would describe a different
    // schema.
    Dbs.HostContext().FHas2019Ex1 = Ex2019;
}

// The form-report columns of the main database's [Baubericht] and the book's [Inhalt411]
// (the year-2017 upgrade makes some of them itself).
inline void CreateHostForms(VarnokTestDatabases &Dbs)
{
    // SQLite reports an error when ADD COLUMN names a column that exists, so each one is looked up
    // first and only the missing ones are added. That also makes a second call harmless.
    // [Baubericht] itself must already exist.
    db::TDatabaseHandler &main = Dbs.Main();
    for (const char *column : { "Art INTEGER", "Datum2 TEXT", "Auftraggeber TEXT",
             "Bearbeiter TEXT", "Bauvorhaben1 BLOB", "Bauvorhaben4 TEXT", "Wetter TEXT",
             "Wetter2 TEXT", "Witterung_Temperatur_Min TEXT", "Witterung_Temperatur_Max TEXT",
             "DatumUnterschrift TEXT", "Bauherr TEXT", "Bauleitung TEXT" }) {
        // Each entry is both the SQL definition and the source of the name to look up:
        // "Bauvorhaben1 BLOB" is cut at the first space to "Bauvorhaben1". An entry therefore
        // needs exactly one space between name and type.
        const QString definition = QLatin1String(column);
        const QString name = definition.section(QLatin1Char(' '), 0, 0);
        if (!main.FieldExists(QStringLiteral("Baubericht"), name))
            main.ExecSQL(QStringLiteral("ALTER TABLE [Baubericht] ADD COLUMN ") + definition);
    }
    db::TDatabaseHandler &book = Dbs.BookData();
    if (!book.TableExists(QStringLiteral("Inhalt411")))
        book.ExecSQL(QStringLiteral(
            "CREATE TABLE [Inhalt411] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [TagebuchID] "
            "INTEGER, [BerichtID] INTEGER, [Firma] BLOB, [Arbeitskraft] BLOB, "
            "[Arbeitsfortschritt] BLOB, [LastChange] DATETIME, [Reihenfolge] INTEGER, "
            "[UniqueID] VARCHAR(255))"));
}

// Runs one statement on the app database. A single Step is enough for a statement that returns no
// rows, such as CREATE TABLE or INSERT; the rows of a SELECT would be lost here.
inline void AppSql(VarnokTestDatabases &Dbs, const QString &Sql)
{
    auto statement = Dbs.AppContext().Prepare(Sql);
    statement->Step();
}

// Builds the three app tables in the shape of the given version. The limits are independent and
// add up: version 12 has the plan columns and [ansprechpartnerID] but no [dataState], version 22
// has the plan, contact and building columns, and the marker's text columns need 27.
inline void CreateAppDefects(VarnokTestDatabases &Dbs, int Version)
{
    // The columns shared by all three tables. No ID column is declared, so a row is known by
    // SQLite's implicit rowid. The brackets around the conditional matter, because + binds tighter
    // than ?: and would otherwise be drawn into the condition.
    const QString head = QStringLiteral("[guID] TEXT, [myChanged] TEXT, [pcChanged] TEXT, [sort] "
                                        "INTEGER, [parentID] INTEGER")
        + (Version >= 20 ? QStringLiteral(", [dataState] INTEGER") : QString());
    AppSql(Dbs, QStringLiteral("CREATE TABLE [mangel_plan] (") + head
            + QStringLiteral(", [filetype] INTEGER, [extern] INTEGER, [bezeichnung] TEXT)"));
    QString defects = QStringLiteral("CREATE TABLE [mangel_verfolgung] (") + head
        + QStringLiteral(", [nummer] INTEGER, [mangel] TEXT, [frist] TEXT, [behoben] TEXT, "
                         "[kontrolleam] TEXT, [kontrollevon] TEXT, [bemerkung] TEXT");
    if (Version >= 12)
        defects += QStringLiteral(", [planGuID] TEXT, [planID] INTEGER");
    // An either-or, unlike the other limits: from version 20 the contact stands in the defect row
    // itself, before that the row only has the number [ansprechpartnerID]. No version has both.
    if (Version >= 20)
        defects += QStringLiteral(", [kontakt_firma] TEXT, [kontakt_name] TEXT, [kontakt_mail] "
                                  "TEXT, [kontakt_tel] TEXT, [kontakt_cel] TEXT, [kontakt_fax] "
                                  "TEXT, [kontakt_plz] TEXT, [kontakt_ort] TEXT, [kontakt_str] "
                                  "TEXT, [kontakt_branche] TEXT, [kontakt_vorname] TEXT");
    else
        defects += QStringLiteral(", [ansprechpartnerID] INTEGER");
    if (Version >= 22)
        defects += QStringLiteral(", [gewerk] TEXT, [erfassungsdatum] TEXT, [gebaude] TEXT, "
                                  "[geschoss] TEXT, [raum] TEXT");
    AppSql(Dbs, defects + QLatin1Char(')'));
    AppSql(Dbs, QStringLiteral("CREATE TABLE [mangel_marker] (") + head
            + QStringLiteral(", [mtype] INTEGER, [x] REAL, [y] REAL, [param1] REAL, [param2] "
                             "REAL, [angle] REAL, [text] TEXT, [file] TEXT")
            + (Version >= 27 ? QStringLiteral(", [textcolor] INTEGER, [textposition] INTEGER, "
                                              "[textx] REAL, [texty] REAL, [textsize] REAL")
                             : QString())
            + QLatin1Char(')'));
}

// Takes no version and puts [dataState] in the head unconditionally, which fits because
// DefectScope calls it only from app version 22 on, above the limit of 20 at which the defect
// tables get that column.
inline void CreateAppForms(VarnokTestDatabases &Dbs)
{
    const QString head = QStringLiteral("[guID] TEXT, [myChanged] TEXT, [pcChanged] TEXT, [sort] "
                                        "INTEGER, [parentID] INTEGER, [dataState] INTEGER");
    AppSql(Dbs, QStringLiteral("CREATE TABLE [vhb411_berichte] (") + head
            + QStringLiteral(", [abgeschlossen] INTEGER, [nummer] TEXT, [tag] TEXT, [tagtext] "
                             "TEXT, [auftraggeber] TEXT, [bearbeiter] TEXT, [bauvorhaben1] TEXT, "
                             "[bauvorhaben4] TEXT, [bewoelkung] TEXT, [niederschlag] TEXT, "
                             "[temperaturmin] TEXT, [temperaturmax] TEXT, [datumunterschrift] "
                             "TEXT, [bauherr] TEXT, [bauleiter] TEXT)"));
    AppSql(Dbs, QStringLiteral("CREATE TABLE [vhb411_content] (") + head
            + QStringLiteral(", [value1] TEXT, [value2] TEXT, [value3] TEXT)"));
}

// A host of a year (with or without the 2019 extension) and an app database of a version.
struct DefectSide
{
    // From 2015 the host gets the defect tables, from 2017 the form columns as well; an earlier
    // year leaves the host without either.
    int year;
    // Has no effect below 2015, since the function that uses it is not called then.
    bool ex;
    int app;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter or a failed value,
// so it must stay in the namespace of DefectSide. {2019, true, 22} prints as "2019+ex/app22".
inline void PrintTo(const DefectSide &Side, std::ostream *Out)
{
    *Out << Side.year << (Side.ex ? "+ex" : "") << "/app" << Side.app;
}

// Both sides with the defect tracking tables (and, from 2017 on and app 22, the form-report
// tables), the book on both sides and the references of each side.
class DefectScope
{
public:
    // The order is fixed: the databases come before their tables, and the tables before the book
    // IDs are fetched. A side below a limit simply lacks the tables, which lets a case test what a
    // call does without them.
    explicit DefectScope(const DefectSide &Side)
        : year(Side.year)
    {
        dbs.CreateHost();
        dbs.CreateApp(Side.app);
        if (Side.year >= 2015)
            CreateHostDefects(dbs, Side.ex);
        if (Side.year >= 2017)
            CreateHostForms(dbs);
        CreateAppDefects(dbs, Side.app);
        if (Side.app >= 22)
            CreateAppForms(dbs);
        const qint64 book = dbs.HostContext().GetBookID(BookGuID);
        // The one book is entered under both book types, so a reference of either type leads to
        // the same row. The app side below does the same with its own ID, which need not equal the
        // host's.
        host.ids[synchronisation::vkBook] = book;
        host.ids[synchronisation::vkBookVHB411] = book;
        appBook = dbs.AddAppBook();
        app.ids[synchronisation::vkBook] = appBook;
        app.ids[synchronisation::vkBookVHB411] = appBook;
    }

    // Declared before dbs on purpose: members are built in this order and destroyed in reverse, so
    // the year is set before the databases are constructed and stays until they are gone.
    YearScope year;
    VarnokTestDatabases dbs;
    TestReferences host;
    TestReferences app;
    qint64 appBook = 0;
};

// One refused call: made on a fresh scope of its side, it raises the sync exception with the
// message, or EMinAppVersionException when the message is empty.
struct GateCase
{
    const char *name;
    DefectSide side;
    std::function<void(DefectScope &)> call;
    // Must not be null, since CheckGates reads its first character to choose the check. The text
    // is UTF-8 and has to match the exception's message in full.
    const char *message;
};

// Runs the cases; After then looks at what the refused call left in its scope.
inline void CheckGates(const std::vector<GateCase> &Cases,
    const std::function<void(DefectScope &)> &After = nullptr)
{
    for (const GateCase &c : Cases) {
        SCOPED_TRACE(c.name);
        // Made inside the loop, so tables, rows and context flags left by one refused call cannot
        // influence the next case.
        DefectScope scope(c.side);
        if (!*c.message) {
            EXPECT_THROW(c.call(scope), synchronisation::EMinAppVersionException);
        } else {
            // A plain try block instead of EXPECT_THROW, because the message has to be compared as
            // well. An exception of another type is not caught here and ends the whole run, so
            // later cases are not reached.
            try {
                c.call(scope);
                ADD_FAILURE() << "no exception";
            } catch (const synchronisation::ESyncException &e) {
                EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
            }
        }
        // Runs for both kinds of case and also when the expectation above has failed, as the
        // expectations do not leave the loop. The scope is still alive here, so After can query
        // both databases.
        if (After)
            After(scope);
    }
}

// Reads every cut of a record stream into a fresh record of the type: each cut raises or
// stops, none reads past its bytes.
inline void ReadEveryCut(const QByteArray &Bytes, std::int32_t Type)
{
    // The lengths run from 0 to one less than the full size, so a stream of 3 bytes is read with
    // 0, 1 and 2 bytes; the complete stream is not tried. Every length gets a new record, so
    // nothing from an earlier partial read remains.
    for (int cut = 0; cut < Bytes.size(); ++cut) {
        std::unique_ptr<synchronisation::TSyncFullDataVK> part(
            synchronisation::CreateVarnokFullData(Type));
        // A type for which no record is created stops the function here, before the pointer is
        // used. ASSERT_TRUE leaves only this function; the calling test goes on.
        ASSERT_TRUE(part);
        platform::rtl::TMemoryStream truncated(Bytes.left(cut));
        // Nothing is asserted after Read, because a cut may also end in a normal return. Only the
        // platform's own exceptions count as a proper refusal; others pass through and fail the
        // test.
        try {
            part->Read(nullptr, truncated);
        } catch (const platform::rtl::Exception &) {
        }
    }
}

} // namespace varnoktest
