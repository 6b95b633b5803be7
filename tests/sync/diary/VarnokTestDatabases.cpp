/*
 * Builds real SQLite files for one test: a host side whose schema depends on the global year
 * version, and an app side whose schema depends on a version number passed in. Each side is
 * written through a short-lived handler that is closed again, and only then opened by the context
 * that tests work with. A test first sets the year with YearScope, then calls CreateHost and
 * CreateApp, then adds or edits rows and reads them back as text. The year is read again by later
 * helpers, so it must stay the same from CreateHost to the end of the test. The row and edit
 * helpers use the contexts directly, so the matching create call has to come first.
 */
#include "VarnokTestDatabases.h"

#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <QFile>

using namespace synchronisation;

namespace varnoktest {

// Both old values are saved in the initialiser list, before the body overwrites them. Nested
// scopes unwind correctly because each one restores what it found: 2014, then 2016 inside it, goes
// back to 2014 and then to the value before.
YearScope::YearScope(int Year)
    : old(TAppContext::YearVersion)
    , oldRegistry(RegistryYearVersion())
{
    TAppContext::YearVersion = Year;
    SetRegistryYearVersion(Year);
}

YearScope::~YearScope()
{
    // Runs on every way out of the test's block, including an early return from a failed
    // assertion, so the year doesn't leak into the next test.
    TAppContext::YearVersion = old;
    SetRegistryYearVersion(oldRegistry);
}

namespace {

QString firmenTable(int Year)
{
    // The column list stays open, without its closing bracket, so that later years can append to
    // it. The steps add up: 2014 gets only these columns, 2015 also [Branche], [UniqueID] and
    // [TagebuchID], and 2016 has [LastChange] as well. AddHostKontakt uses the same limits and
    // must be changed together with them.
    QString ddl = QStringLiteral(
        "CREATE TABLE [Firmen] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [Firma] TEXT, [Firma2] "
        "TEXT, [Name] TEXT, [Vorname] TEXT, [EMail] TEXT, [Telefon] TEXT, [Funk] TEXT, [Fax] "
        "TEXT, [PLZ] TEXT, [Ort] TEXT, [Strasse] TEXT");
    if (Year >= 2015)
        ddl += QStringLiteral(", [Branche] TEXT, [UniqueID] TEXT, [TagebuchID] INTEGER");
    if (Year >= 2016)
        ddl += QStringLiteral(", [LastChange] DATETIME");
    return ddl + QLatin1Char(')');
}

// The columns of a book's own [Tagebuch] row in the year.
QString bookColumns(int Year)
{
    // Starts with a comma because it is a fragment that CreateHost puts behind the first columns
    // of [Tagebuch]; it isn't valid SQL by itself.
    QString ddl = QStringLiteral(
        ", [TagebuchName] TEXT, [Beschreibung] BLOB, [LastChange] DATETIME, [ProjektNummer] "
        "TEXT, [UserID] INTEGER, [BerichtNummerLastNummer] INTEGER, [BerichtNummerStellen] "
        "INTEGER, [BerichtNummerAutomatisch] BOOLEAN, [BerichtNummerTextDavor] TEXT, "
        "[BerichtNummerTextDanach] TEXT");
    if (Year >= 2016)
        ddl += QStringLiteral(", [LastChangeNummernvergabe] DATETIME, [LastChangeBeschreibung] "
                              "DATETIME");
    // Year limits are cumulative here too: 2018 has the columns of 2016 and 2017 but no [Status],
    // which needs 2022.
    if (Year >= 2017)
        ddl += QStringLiteral(
            ", [ProtokollNummerLastNummer] INTEGER, [ProtokollNummerStellen] INTEGER, "
            "[ProtokollNummerAutomatisch] BOOLEAN, [ProtokollNummerTextDavor] TEXT, "
            "[ProtokollNummerTextDanach] TEXT, [ProtokollLastChangeNummernvergabe] DATETIME, "
            "[Art] INTEGER");
    if (Year >= 2022)
        ddl += QStringLiteral(", [Status] INTEGER");
    return ddl;
}

// The tables of a book's own data (in the book file from 2015 on).
void createBookTables(db::TDatabaseHandler &Db, int Year)
{
    // Runs once per book file from 2015 on, and a single time on the main database for earlier
    // years. The statements have no IF NOT EXISTS, so the target must not contain these tables
    // yet.
    Db.ExecSQL(firmenTable(Year));
    Db.ExecSQL(QStringLiteral("CREATE TABLE [BesprechungsProtokollDaten] ([ID] INTEGER PRIMARY "
                              "KEY AUTOINCREMENT, [ProtokollID] INTEGER, [UniqueID] TEXT, "
                              "[LastChange] DATETIME, [Reihenfolge] INTEGER)"));
    // The three person tables share one layout and differ only in the prefix of their contact
    // columns: [Bauherr] gets [Bauherr_Name], [Bauherr_Firma] and so on, [Sige] gets [Sige_Name].
    // The key and stamp columns carry no prefix.
    for (const char *person : { "Bauherr", "Bauleiter", "Sige" }) {
        const QString p = QLatin1String(person) + QLatin1Char('_');
        QString ddl = QStringLiteral("CREATE TABLE [") + QLatin1String(person)
            + QStringLiteral("] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [TagebuchID] INTEGER, "
                             "[BerichtID] INTEGER, [LastChange] DATETIME");
        for (const char *column :
            { "Name", "Firma", "Strasse", "Ort", "PLZ", "Telefon", "Fax", "EMail", "Funk" })
            ddl += QStringLiteral(", [") + p + QLatin1String(column) + QStringLiteral("] TEXT");
        if (Year >= 2015)
            ddl += QStringLiteral(", [UniqueID] TEXT");
        Db.ExecSQL(ddl + QLatin1Char(')'));
    }
    if (Year >= 2022)
        Db.ExecSQL(QStringLiteral(
            "CREATE TABLE [WeitereProjektBeteiligte] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, "
            "[UniqueID] TEXT, [LastChange] DATETIME, [Reihenfolge] INTEGER, [Funktion] TEXT, "
            "[Name] TEXT, [Firma] TEXT, [Strasse] TEXT, [Ort] TEXT, [PLZ] TEXT, [Telefon] TEXT, "
            "[Fax] TEXT, [EMail] TEXT, [Funk] TEXT, [TagebuchID] INTEGER, [BerichtID] INTEGER)"));
    Db.ExecSQL(QStringLiteral("CREATE TABLE [Tagesleistung] ([ID] INTEGER PRIMARY KEY "
                              "AUTOINCREMENT, [BerichtID] INTEGER, [UniqueID] TEXT, [LastChange] "
                              "DATETIME, [Reihenfolge] INTEGER)"));
}

// Reads from the query's current row to the end and closes it, so the caller can't use the result
// afterwards. No rows give an empty list.
QStringList rowsOf(db::TDatabaseQuery *Query)
{
    QStringList rows;
    for (; !Query->Eof(); Query->Next()) {
        QStringList columns;
        // NULL gets its own marker so that it can be told from an empty text: the values 1, NULL
        // and an empty text become "1|<NULL>|".
        for (int i = 0; i < Query->FieldCount(); ++i)
            columns << (Query->FieldIsNull(i) ? QStringLiteral("<NULL>")
                                              : Query->FieldAsString(i, QString()));
        rows << columns.join(QLatin1Char('|'));
    }
    Query->Close();
    return rows;
}

} // namespace

VarnokTestDatabases::VarnokTestDatabases()
{
    RegisterVarnokDataInfos();
}

VarnokTestDatabases::~VarnokTestDatabases()
{
    // The host context was built on a raw pointer to FMain, so it goes before the handler.
    // Resetting all three here also closes the files before the temporary folder is removed.
    FAppContext.reset();
    FHostContext.reset();
    FMain.reset();
}

int VarnokTestDatabases::Year() const
{
    // Reads the global on each call and keeps no copy, so a YearScope opened after CreateHost
    // would make this disagree with the tables already made.
    return TAppContext::YearVersion;
}

void VarnokTestDatabases::CreateHost()
{
    // The context goes first because it points to the handler that FMain owns.
    FHostContext.reset();
    FMain.reset();
    const int year = Year();
    {
        // This handler lives only to the end of the block, so the schema is complete and the file
        // released before FMain opens it below.
        auto main = db::TDatabaseHandler::FromFile(db::dftSqlite, MainPath());
        // Only 2014 lacks [SyncID]; years before and after it have the column. The INSERT further
        // down makes the same distinction.
        main->ExecSQL(QStringLiteral("CREATE TABLE [Tagebuch] ([ID] INTEGER PRIMARY KEY "
                                     "AUTOINCREMENT, [UniqueID] TEXT, [Name] TEXT, [DateiName] "
                                     "TEXT")
            + (year == 2014 ? QString() : QStringLiteral(", [SyncID] TEXT")) + bookColumns(year)
            + QLatin1Char(')'));
        if (year <= 2014)
            main->ExecSQL(QStringLiteral("CREATE TABLE [Ordnung] ([ID] INTEGER, [Name] TEXT, "
                                         "[UserID] INTEGER, [UniqueID] TEXT, [TagebuchID] "
                                         "INTEGER, [ParentID] INTEGER, [Art] INTEGER)"));
        main->ExecSQL(QStringLiteral("CREATE TABLE [Baubericht] ([ID] INTEGER PRIMARY KEY "
                                     "AUTOINCREMENT, [TagebuchID] INTEGER, [UniqueID] TEXT, "
                                     "[LastChange] DATETIME, [Reihenfolge] INTEGER, [Datum] "
                                     "DATETIME, [ZeitVon] DATETIME, [ZeitBis] DATETIME, "
                                     "[BerichtNummer] TEXT, [Ersteller] TEXT, [Abgeschlossen] "
                                     "INTEGER")
            // The year-2017 upgrade adds [Art]; later years have it from the start.
            + (year >= 2018 ? QStringLiteral(", [Art] INTEGER") : QString())
            + (year >= 2022 ? QStringLiteral(", [Bezeichnung] TEXT") : QString())
            + QLatin1Char(')'));
        main->ExecSQL(QStringLiteral("CREATE TABLE [Besprechungsprotokoll] ([ID] INTEGER PRIMARY "
                                     "KEY AUTOINCREMENT, [TagebuchID] INTEGER, [UniqueID] TEXT)"));
        main->ExecSQL(QStringLiteral("CREATE TABLE [Rubriklisten] ([RubrikKode] INTEGER, "
                                     "[SpaltenKode] INTEGER, [Begriff] TEXT, [Reihenfolge] "
                                     "INTEGER")
            + (year >= 2016 ? QStringLiteral(", [LanguageCode] INTEGER") : QString())
            + QLatin1Char(')'));
        // The array order fixes the numbering: in the fresh table BookGuID becomes ID 1 with the
        // name "Haus 1" and, from 2015, Book1.db3; OtherBookGuID becomes ID 2 with "Haus 2" and
        // Book2.db3.
        const QUuid books[] = { BookGuID, OtherBookGuID };
        for (int i = 0; i < 2; ++i) {
            const QString file = year >= 2015 ? BookPath(i + 1) : QString();
            // In the second form :p1 appears twice, so three values fill four columns and [SyncID]
            // equals [UniqueID].
            if (year == 2014)
                main->ExecSQL(QStringLiteral("INSERT INTO [Tagebuch] ([UniqueID], [Name], "
                                             "[DateiName]) VALUES (:p1, :p2, :p3)"),
                    { GuIDToString(books[i]), QStringLiteral("Haus %1").arg(i + 1), file });
            else
                main->ExecSQL(QStringLiteral("INSERT INTO [Tagebuch] ([UniqueID], [SyncID], "
                                             "[Name], [DateiName]) VALUES (:p1, :p1, :p2, :p3)"),
                    { GuIDToString(books[i]), QStringLiteral("Haus %1").arg(i + 1), file });
            if (year >= 2015) {
                // Starts from an empty file, since CREATE TABLE fails if the table is left from an
                // earlier call.
                QFile::remove(file);
                auto book = db::TDatabaseHandler::FromFile(db::dftSqlite, file);
                createBookTables(*book, year);
            }
        }
        // Before 2015 both books share one set of tables in the main database, so this stands
        // outside the loop over the books.
        if (year < 2015)
            createBookTables(*main, year);
    }
    // From here on the handler is kept, and the context is built on it, so FMain must not be
    // replaced without resetting the context first.
    FMain = db::TDatabaseHandler::FromFile(db::dftSqlite, MainPath());
    FHostContext = std::make_unique<TSyncDataContextVK>(FMain.get(), false);
    // Selects book 1, which is what BookData and the helpers based on it then work on. The second
    // book has its row and its file but isn't opened.
    FHostContext->OpenBook(BookGuID);
}

db::TDatabaseHandler &VarnokTestDatabases::BookData()
{
    // Dereferences the host context without a check, so CreateHost must have run.
    return *FHostContext->Data();
}

void VarnokTestDatabases::CreateApp(int Version)
{
    // Releases the app database before its file is deleted; on Windows an open file often can't be
    // removed. Each call thus starts with an empty database, and rows from an earlier CreateApp
    // are gone.
    FAppContext.reset();
    QFile::remove(AppPath());
    {
        auto app = db::TDatabaseHandler::FromFile(db::dftSqlite, AppPath());
        app->ExecSQL(QStringLiteral("CREATE TABLE [DatabaseMeta] ([name] TEXT, [value] TEXT)"));
        const QString meta
            = QStringLiteral("INSERT INTO [DatabaseMeta] ([name], [value]) VALUES (:p1, :p2)");
        // [value] is a TEXT column, so the number is stored as text, 17 as "17".
        app->ExecSQL(meta, { QStringLiteral("version"), QString::number(Version) });
        app->ExecSQL(meta, { QStringLiteral("instance"), QStringLiteral("varnok-test") });
        // Columns are added at versions 8, 17, 18, 20 and 29, each on top of the earlier ones.
        // Version 18, for example, has the [talkNum...] columns and [type], but neither
        // [dataState] nor [status].
        QString diarys = QStringLiteral(
            "CREATE TABLE [diarys] ([guID] TEXT, [name] TEXT, [myChanged] TEXT, [pcChanged] "
            "TEXT, [views] INTEGER, [auswahl] INTEGER, [numPre] TEXT, [numSuf] TEXT, [numAuto] "
            "INTEGER, [numNext] INTEGER, [numAnz] INTEGER");
        if (Version >= 8)
            diarys += QStringLiteral(", [projNum] TEXT, [myChangedName] TEXT, [pcChangedName] "
                                     "TEXT, [myChangedNum] TEXT, [pcChangedNum] TEXT");
        if (Version >= 17)
            diarys += QStringLiteral(", [talkNumPre] TEXT, [talkNumSuf] TEXT, [talkNumAuto] "
                                     "INTEGER, [talkNumNext] INTEGER, [talkNumAnz] INTEGER, "
                                     "[myChangedTlkNum] TEXT, [pcChangedTlkNum] TEXT");
        if (Version >= 18)
            diarys += QStringLiteral(", [type] INTEGER");
        if (Version >= 20)
            diarys += QStringLiteral(", [dataState] INTEGER");
        if (Version >= 29)
            diarys += QStringLiteral(", [status] INTEGER");
        app->ExecSQL(diarys + QLatin1Char(')'));
        app->ExecSQL(QStringLiteral("CREATE TABLE [bauvorhaben] ([guID] TEXT, [parentID] "
                                    "INTEGER, [value] TEXT, [myChanged] TEXT, [pcChanged] TEXT")
            + (Version >= 20 ? QStringLiteral(", [dataState] INTEGER") : QString())
            + QLatin1Char(')'));
        app->ExecSQL(QStringLiteral("CREATE TABLE [berichte] ([guID] TEXT, [parentID] INTEGER, "
                                    "[bauherr] INTEGER, [bauleiter] INTEGER, [sige] INTEGER, "
                                    "[myChanged] TEXT, [pcChanged] TEXT, [sort] INTEGER, "
                                    "[nummer] TEXT, [datum] TEXT, [von] TEXT, [bis] TEXT, "
                                    "[ersteller] TEXT, [closed] INTEGER")
            + (Version >= 8 ? QStringLiteral(", [myChangedNum] TEXT, [pcChangedNum] TEXT, "
                                             "[myChangedErf] TEXT, [pcChangedErf] TEXT")
                            : QString())
            + (Version >= 20 ? QStringLiteral(", [dataState] INTEGER") : QString())
            + (Version >= 29 ? QStringLiteral(", [bezeichnung] TEXT") : QString())
            + QLatin1Char(')'));
        // This table has limits of its own: version 8 has [branche] but not [vorname], which comes
        // with 17, and [dataState] follows at 20.
        QString kontakte = QStringLiteral(
            "CREATE TABLE [kontakte] ([guID] TEXT, [myChanged] TEXT, [pcChanged] TEXT, "
            "[parentID] INTEGER, [type] INTEGER, [firma] TEXT, [name] TEXT, [mail] TEXT, [tel] "
            "TEXT, [cel] TEXT, [fax] TEXT, [plz] TEXT, [ort] TEXT, [str] TEXT");
        if (Version >= 6)
            kontakte += QStringLiteral(", [branche] TEXT");
        if (Version >= 17)
            kontakte += QStringLiteral(", [vorname] TEXT");
        if (Version >= 20)
            kontakte += QStringLiteral(", [dataState] INTEGER");
        app->ExecSQL(kontakte + QLatin1Char(')'));
        // The table exists only from version 29 on, so [dataState], added to the other tables at
        // 20, needs no condition here.
        if (Version >= 29)
            app->ExecSQL(QStringLiteral(
                "CREATE TABLE [projektbeteiligte] ([guID] TEXT, [parentID] INTEGER, [sort] "
                "INTEGER, [myChanged] TEXT, [pcChanged] TEXT, [dataState] INTEGER, [als] TEXT, "
                "[kontakt_firma] TEXT, [kontakt_name] TEXT, [kontakt_vorname] TEXT, "
                "[kontakt_mail] TEXT, [kontakt_tel] TEXT, [kontakt_cel] TEXT, [kontakt_fax] TEXT, "
                "[kontakt_plz] TEXT, [kontakt_ort] TEXT, [kontakt_str] TEXT, [kontakt_branche] "
                "TEXT)"));
    }
    // The order matters: the database is created, opened and its path set before Initialise runs
    // on the context. The handler that wrote the tables is already closed at this point.
    FAppContext = std::make_unique<TSyncLiteContextVK>();
    FAppContext->FDatabase = std::make_unique<TSQLite3Database>();
    FAppContext->FDatabase->Open(AppPath());
    FAppContext->FDatabasePath = AppPath();
    FAppContext->Initialise();
}

// Only the names and the trade vary; the contact details are fixed, so a test can expect the same
// values in each row. Before 2015 Branche is ignored because the table has no such column.
qint64 VarnokTestDatabases::AddHostKontakt(const QString &Firma, const QString &Firma2,
    const QString &Name, const QString &Vorname, const QString &Branche)
{
    db::TDatabaseHandler &book = BookData();
    const int year = Year();
    db::TDatabaseValues values;
    values.Add(QStringLiteral("Firma"), Firma);
    values.Add(QStringLiteral("Firma2"), Firma2);
    values.Add(QStringLiteral("Name"), Name);
    values.Add(QStringLiteral("Vorname"), Vorname);
    values.Add(QStringLiteral("EMail"), QStringLiteral("a@b.de"));
    values.Add(QStringLiteral("Telefon"), QStringLiteral("0711 1"));
    values.Add(QStringLiteral("Funk"), QStringLiteral("0171 2"));
    values.Add(QStringLiteral("Fax"), QStringLiteral("0711 3"));
    values.Add(QStringLiteral("PLZ"), QStringLiteral("70173"));
    values.Add(QStringLiteral("Ort"), QStringLiteral("Stuttgart"));
    values.Add(QStringLiteral("Strasse"), QStringLiteral("Hauptstr. 1"));
    // The conditions mirror firmenTable, since an INSERT that names a missing column fails.
    if (year >= 2015) {
        values.Add(QStringLiteral("Branche"), Branche);
        values.Add(QStringLiteral("UniqueID"), GuIDToString(NewGuID()));
        // The row stores the book's local number, not its GUID, so the GUID is looked up through
        // the context.
        values.Add(QStringLiteral("TagebuchID"), FHostContext->GetBookID(BookGuID));
    }
    if (year >= 2016)
        values.AddDateTime(QStringLiteral("LastChange"), TrimMilliseconds(platform::rtl::Now()));
    return book.Insert(QStringLiteral("Firmen"), values, true);
}

void VarnokTestDatabases::HostEdit(const QString &Table, qint64 ID, const QString &Column,
    const QVariant &Value, const QString &StampColumn)
{
    db::TDatabaseHandler &book = BookData();
    db::TDatabaseValues values;
    values.AddVariant(Column, Value);
    // Asks the table itself, not the year: [Bauherr] has [LastChange] in all years, [Firmen] only
    // from 2016. Without the stamp column just the content is updated, and a 2015 [Firmen] edit
    // leaves no time behind.
    if (book.FieldExists(Table, StampColumn))
        values.AddDateTime(StampColumn, TrimMilliseconds(platform::rtl::Now()));
    book.Update(Table, values, ID, QStringLiteral("ID"));
}

void VarnokTestDatabases::AppEdit(
    const QString &Table, qint64 RowID, const QString &Column, const QVariant &Value)
{
    // Table and column names can't be bound as SQL parameters, so they are put into the text,
    // while the values are bound. The table must have [myChanged], which rules out [DatabaseMeta].
    // Narrower stamps such as [myChangedNum] aren't touched; a test that needs one has to set it
    // itself.
    auto statement
        = FAppContext->Prepare(QStringLiteral("UPDATE [") + Table + QStringLiteral("] SET [")
            + Column + QStringLiteral("]=?1, [myChanged]=?2 WHERE rowid=?3"));
    statement->Bind(1, Value);
    statement->BindDateTime(2, TrimMilliseconds(platform::rtl::Now()));
    // The app tables declare no integer key of their own, so a row is addressed by SQLite's
    // built-in rowid.
    statement->BindInt64(3, RowID);
    statement->StepAndReset();
}

qint64 VarnokTestDatabases::AddAppBook()
{
    db::TDatabaseValues values;
    // The same GUID and name as the host's first book, so both sides describe one book. Columns
    // not listed here, among them [myChanged] and [pcChanged], get no value.
    values.Add(QStringLiteral("guID"), GuIDToText(BookGuID));
    values.Add(QStringLiteral("name"), QStringLiteral("Haus 1"));
    return FAppContext->Insert(values, QStringLiteral("diarys"), true);
}

QStringList VarnokTestDatabases::HostRows(const QString &Sql, const QVariantList &Params)
{
    // Sees the opened book's database only; from 2015 on [Tagebuch] and [Baubericht] are in the
    // main database and need MainRows.
    return rowsOf(BookData().OpenSQL(Sql, Params));
}

QStringList VarnokTestDatabases::MainRows(const QString &Sql, const QVariantList &Params)
{
    return rowsOf(FMain->OpenSQL(Sql, Params));
}

QStringList VarnokTestDatabases::AppRows(const QString &Sql, const QVariantList &Params)
{
    auto statement = FAppContext->Prepare(Sql);
    // SQLite counts parameters from 1 and the list from 0, so Params[0] goes to ?1.
    for (int i = 0; i < Params.size(); ++i)
        statement->Bind(i + 1, Params[i]);
    QStringList rows;
    // 100 is SQLite's SQLITE_ROW, meaning that a row is ready; SQLITE_DONE (101) ends the loop.
    while (statement->Step() == 100) {
        QStringList columns;
        // Writes NULL and the separators just as rowsOf does, so expected rows have one format for
        // host and app.
        for (int i = 0; i < statement->ColumnCount(); ++i)
            columns << (statement->ColumnIsNull(i) ? QStringLiteral("<NULL>")
                                                   : statement->ColumnAsText(i));
        rows << columns.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace varnoktest
