#pragma once

#include "VarnokTestDatabases.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseValues.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncOtherContext.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncVarnokType.h"

#include <QString>

#include <memory>
#include <string>

// The minutes, item and attendee tables of a book on both sides, with the columns of the
// host's year version and of the app database version, beside the shared diary databases.
namespace varnoktest {

inline const char *const TalkPersonTables[]
    = { "ProtokollAnwesendeBauherr", "ProtokollAnwesendeBauleitung", "ProtokollAnwesendeFirmen",
          "ProtokollAnwesendeWeitere" };

// The host tables: the minutes in the main database (both generations share them), the
// items and attendees in the book's database. A 2018 host has [Abgeschlossen] only when
// Closeable says so; ExtraColumns adds the closing state and the time span to any year (a
// host that has the columns but must not use them).
inline void CreateHostTalks(VarnokTestDatabases &Dbs, bool Closeable, bool ExtraColumns = false)
{
    const int year = Dbs.Year();
    db::TDatabaseHandler &main = Dbs.Main();
    // The shared fixture's minutes table has the head columns only.
    main.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS [Besprechungsprotokoll]"));
    QString minutes = QStringLiteral(
        "CREATE TABLE [BesprechungsProtokoll] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, "
        "[TagebuchID] INTEGER, [UniqueID] TEXT, [LastChange] DATETIME, [Reihenfolge] INTEGER, "
        "[ProtokollNummer] %1, [Datum] DATETIME, [Bauvorhaben] BLOB, [AnwesendBauleitung] TEXT, "
        "[AnwesendBauherr] TEXT, [AnwesendFirmen] TEXT, [WeitereAnwesende] BLOB, "
        "[AbschliessendeNotitz] BLOB, [Verteiler] BLOB, [Bemerkung] TEXT")
                          .arg(year >= 2017 ? QStringLiteral("TEXT") : QStringLiteral("INTEGER"));
    if (year >= 2017)
        minutes += QStringLiteral(", [Bezeichnung] TEXT, [Ersteller] TEXT, [Ort] TEXT");
    if (year >= 2019 || (year == 2018 && Closeable) || ExtraColumns)
        minutes += QStringLiteral(", [Abgeschlossen] BOOLEAN");
    if (year >= 2022 || ExtraColumns)
        minutes += QStringLiteral(", [Beginn] DATETIME, [Ende] DATETIME");
    main.ExecSQL(minutes + QLatin1Char(')'));

    db::TDatabaseHandler &book = Dbs.BookData();
    const QString head = QStringLiteral("[ID] INTEGER PRIMARY KEY AUTOINCREMENT, [ProtokollID] "
                                        "INTEGER, [UniqueID] TEXT, [LastChange] DATETIME, "
                                        "[Reihenfolge] INTEGER, ");
    book.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS [BesprechungsProtokollDaten]"));
    book.ExecSQL(QStringLiteral("CREATE TABLE [BesprechungsProtokollDaten] (") + head
        + QStringLiteral("[BesprochenMit] BLOB, [Inhalt] BLOB, [Frist] TEXT, [Nummer] TEXT, "
                         "[Erledigt] BOOLEAN")
        + (year >= 2016 ? QStringLiteral(", [Stand] BLOB") : QString()) + QLatin1Char(')'));
    if (year < 2017)
        return;
    book.ExecSQL(QStringLiteral("CREATE TABLE [ProtokollBesprechungsDetails] (") + head
        + QStringLiteral("[Nummer] TEXT, [Frist] TEXT, [BesprochenMit] BLOB, [Inhalt] BLOB, "
                         "[Stand] BLOB, [Erledigt] BOOLEAN)"));
    for (const char *table : TalkPersonTables)
        book.ExecSQL(QStringLiteral("CREATE TABLE [") + QLatin1String(table)
            + QStringLiteral("] (") + head
            + QStringLiteral("[Firma] TEXT, [Vorname] TEXT, [Nachname] TEXT, [EMail] TEXT, "
                             "[Telefon] TEXT, [Funk] TEXT, [Fax] TEXT, [PLZ] TEXT, [Ort] TEXT, "
                             "[Strasse] TEXT)"));
    book.ExecSQL(QStringLiteral("CREATE TABLE [ProtokollVerteiler] (") + head
        + QStringLiteral("[Vorname] TEXT, [Nachname] TEXT, [EMail] TEXT)"));
}

// The app tables of the app database's version (the 2017 ones from version 17).
inline void CreateAppTalks(VarnokTestDatabases &Dbs, int Version)
{
    const QString head = QStringLiteral("[guID] TEXT, [myChanged] TEXT, [pcChanged] TEXT, [sort] "
                                        "INTEGER, [parentID] INTEGER")
        + (Version >= 20 ? QStringLiteral(", [dataState] INTEGER") : QString());
    QStringList ddl;
    ddl << QStringLiteral("CREATE TABLE [protokolle] (") + head
            + QStringLiteral(", [nummer] INTEGER, [name] TEXT, [datum] TEXT, [vorhaben] TEXT, "
                             "[bauleiter] TEXT, [bauherr] TEXT, [firmen] TEXT, [wanwesende] "
                             "TEXT, [notizen] TEXT, [verteiler] TEXT)");
    ddl << QStringLiteral("CREATE TABLE [protokolldetails] (") + head
            + QStringLiteral(", [nummer] TEXT, [datum] TEXT, [firma] TEXT, [inhalt] TEXT, "
                             "[erledigt] INTEGER")
            + (Version >= 12 ? QStringLiteral(", [status] TEXT") : QString()) + QLatin1Char(')');
    if (Version >= 17) {
        ddl << QStringLiteral("CREATE TABLE [talk2017] (") + head
                + QStringLiteral(", [nummer] TEXT, [datum] TEXT, [vorhaben] TEXT, [ersteller] "
                                 "TEXT, [notizen] TEXT, [ort] TEXT, [myChangedNum] TEXT, "
                                 "[pcChangedNum] TEXT")
                + (Version >= 21 ? QStringLiteral(", [closed] INTEGER") : QString())
                + (Version >= 23 ? QStringLiteral(", [bezeichnung] TEXT") : QString())
                + (Version >= 29 ? QStringLiteral(", [von] TEXT, [bis] TEXT") : QString())
                + QLatin1Char(')');
        ddl << QStringLiteral("CREATE TABLE [talkdata2017] (") + head
                + QStringLiteral(", [nummer] TEXT, [frist] TEXT, [besprochen] TEXT, [inhalt] "
                                 "TEXT, [erledigt] INTEGER, [stand] TEXT)");
    }
    for (const QString &sql : ddl) {
        auto statement = Dbs.AppContext().Prepare(sql);
        statement->Step();
    }
}

// One host year (2018: with or without [Abgeschlossen]) and one app database version.
struct TalkSide
{
    int year;
    bool closeable;
    int app;
};

inline std::string TalkSideName(const TalkSide &Side)
{
    return "Host" + std::to_string(Side.year) + (Side.year == 2018 && Side.closeable ? "Closed" : "")
        + "App" + std::to_string(Side.app);
}

// Both sides of one book with the minutes tables, the host context made after them (so that
// it sees the host's closing column) and set as the global host context, and the references
// of each side.
class TalkScope
{
public:
    explicit TalkScope(const TalkSide &Side, bool ExtraColumns = false)
        : year(Side.year)
    {
        dbs.CreateHost();
        dbs.CreateApp(Side.app);
        CreateHostTalks(dbs, Side.closeable, ExtraColumns);
        CreateAppTalks(dbs, Side.app);
        context = std::make_unique<synchronisation::TSyncDataContextVK>(&dbs.Main(), false);
        context->OpenBook(BookGuID);
        synchronisation::SetVarnokDataContext(context.get());
        bookID = dbs.HostContext().GetBookID(BookGuID);
        host.ids[synchronisation::vkBook] = bookID;
        appBook = dbs.AddAppBook();
        app.ids[synchronisation::vkBook] = appBook;
    }
    ~TalkScope() { synchronisation::SetVarnokDataContext(nullptr); }

    synchronisation::TSyncDataContextVK &Host() { return *context; }
    synchronisation::TSyncLiteContextVK &App() { return dbs.AppContext(); }

    // A host row in the minutes table of the main database or a table of the book; its ID.
    qint64 AddMain(db::TDatabaseValues &Values)
    {
        return dbs.Main().Insert(QStringLiteral("BesprechungsProtokoll"), Values, true);
    }
    qint64 AddBook(const QString &Table, db::TDatabaseValues &Values)
    {
        return context->Data()->Insert(Table, Values, true);
    }
    qint64 AddApp(const QString &Table, const db::TDatabaseValues &Values)
    {
        return dbs.AppContext().Insert(Values, Table, true);
    }
    // Rows of the book's database as the host context sees them.
    QStringList BookRows(const QString &Sql, const QVariantList &Params = {})
    {
        QStringList rows;
        db::TDatabaseQuery *query = context->Data()->OpenSQL(Sql, Params);
        for (; !query->Eof(); query->Next()) {
            QStringList columns;
            for (int i = 0; i < query->FieldCount(); ++i)
                columns << (query->FieldIsNull(i) ? QStringLiteral("<NULL>")
                                                  : query->FieldAsString(i, QString()));
            rows << columns.join(QLatin1Char('|'));
        }
        query->Close();
        return rows;
    }

    YearScope year;
    VarnokTestDatabases dbs;
    std::unique_ptr<synchronisation::TSyncDataContextVK> context;
    TestReferences host;
    TestReferences app;
    qint64 bookID = 0;
    qint64 appBook = 0;
};

} // namespace varnoktest
