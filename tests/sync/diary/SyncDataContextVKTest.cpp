/*
 * Tests how TSyncDataContextVK picks the database that holds a diary book, upgrades its tables for
 * the year version, finds rows by GUID, repairs missing GUIDs and stamps, and tells a nearly full
 * database from other save errors. Some tests work on SQLite files made by VarnokTestDatabases;
 * others script a db::TRecording and so need no SQL Server or Access. The year version decides
 * both layout and upgrades, so YearScope is set before any handler or context is made. A
 * TRecordingBackendScope likewise has to stand before the handler it serves. SetVarnokDataContext
 * sets shared state that TranslateSyncException depends on, so it is reset before the context goes
 * away.
 */
#include "VarnokTestDatabases.h"

#include "db/DatabaseHandler.h"
#include "db/RecordingBackend.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncExceptionText.h"
#include "sync/diary/SyncFullKontakt.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

using namespace synchronisation;
using namespace varnoktest;

namespace {

QUuid textGuID(const QString &Text)
{
    return TextToGuID(Text);
}

// A SQL Server Express 2017 (10 GiB limit) on the recording backend whose database is Below
// bytes below its limit.
void scriptExpress(db::TRecording &Recording, std::int64_t Below)
{
    Recording.OnScalar(QStringLiteral("SELECT SERVERPROPERTY('Edition')"),
        QStringLiteral("Express Edition (64-bit)"));
    Recording.OnScalar(
        QStringLiteral("SELECT SERVERPROPERTY('ProductVersion')"), QStringLiteral("14.0.1000.169"));
    Recording.OnScalar(QStringLiteral("SELECT SERVERPROPERTY('EngineEdition')"), 4);
    // The limit of 10 GiB is 10240 MB here. A Below of 19 * 1048576 therefore gives 10221.00 and
    // one of 100 * 1048576 gives 10140.00; whole megabytes lose nothing in the two decimals
    // written below.
    const double megabytes = double(10LL * 1073741824LL - Below) / 1048576.0;
    // The size goes out as text with its unit, as the server's procedure reports it. Unallocated
    // space is zero, so the whole size counts as used and no free space inside the file shifts the
    // threshold.
    Recording.On(QStringLiteral("sp_spaceused"),
        db::TScriptedResult::Table(
            { QStringLiteral("database_name"), QStringLiteral("database_size"),
                QStringLiteral("unallocated space") },
            { { QStringLiteral("Varnok"),
                QString::number(megabytes, 'f', 2) + QStringLiteral(" MB"),
                QStringLiteral("0.00 MB") } }));
}

// Builds a general save error with the engine's error as its inner exception, so the database
// cause lies one level down. Neither text mentions a full database, which leaves the context's own
// size check to decide between "full" and "not saved".
std::exception_ptr engineFailure()
{
    platform::rtl::Exception outer(QStringLiteral("Speichern fehlgeschlagen"));
    // The literal is above the range of int and thus unsigned; the cast turns it into the negative
    // code -2147467259, the signed form in which such results are usually carried.
    outer.SetInnerException(std::make_exception_ptr(
        db::EDatabaseEngineException(QStringLiteral("Unspecified error"), int(0x80004005))));
    return std::make_exception_ptr(outer);
}

// On a server there are no book files: opening a book succeeds but leaves Data() on the handler
// that the context was built with.
TEST(VarnokDataContext, ClientServerUsesTheMainDatabaseForEveryBook)
{
    YearScope year(2016);
    auto recording = std::make_shared<db::TRecording>();
    db::TRecordingBackendScope scope(recording);
    scriptExpress(*recording, 100LL * 1048576);
    recording->SetTables(
        { QStringLiteral("Tagebuch"), QStringLiteral("BesprechungsProtokollDaten") });
    // Only [ID] is listed, so [Stand] counts as missing and the upgrade has to add it. The
    // recording keeps answering that way, so the single ADD expected at the end also shows that
    // the two OpenBook calls don't repeat the upgrade.
    recording->SetFields(QStringLiteral("BesprechungsProtokollDaten"), { QStringLiteral("ID") });
    auto main = db::TDatabaseHandler::FromHost(db::dhtSqlServer, QStringLiteral("server"),
        QStringLiteral("Varnok"), QStringLiteral("sa"), QStringLiteral("pw"), false);
    TSyncDataContextVK context(main.get(), false);
    EXPECT_TRUE(context.IsCS());
    EXPECT_EQ(context.Data(), main.get());
    EXPECT_TRUE(context.OpenBook(BookGuID));
    // No row was scripted for this ID. The call still returns true, since no path has to be found
    // before the main database can serve the book.
    EXPECT_TRUE(context.OpenBook(4711));
    EXPECT_EQ(context.Data(), main.get());
    // The 2016 upgrade of the book tables ran on the main database.
    EXPECT_TRUE(recording->Executed().filter(QStringLiteral("ADD [Stand]")).size() == 1)
        << recording->Executed().join(QLatin1Char('\n')).toStdString();
}

// In this year version books have no database of their own, so switching from one book to the
// other must leave the handler unchanged.
TEST(VarnokDataContext, Year2014KeepsEverythingInTheMainDatabaseAndGetsSyncIDs)
{
    YearScope year(2014);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    TSyncDataContextVK &context = dbs.HostContext();
    EXPECT_EQ(context.Data(), &dbs.Main());
    EXPECT_TRUE(context.OpenBook(OtherBookGuID));
    EXPECT_EQ(context.Data(), &dbs.Main());
    // The upgrade added [SyncID] and filled it from [UniqueID].
    EXPECT_EQ(dbs.HostRows(QStringLiteral("SELECT [SyncID] FROM [Tagebuch] ORDER BY [ID]")),
        QStringList({ GuIDToString(BookGuID), GuIDToString(OtherBookGuID) }));
    EXPECT_EQ(context.GetBookID(OtherBookGuID), 2);
    // An unknown GUID gives 0 and no exception, so callers can use 0 as "no such book".
    EXPECT_EQ(context.GetBookID(NewGuID()), 0);
}

TEST(VarnokDataContext, OpensEachBookFileOnceAndKeepsTheCurrentOneOnFailure)
{
    YearScope year(2016);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    TSyncDataContextVK &context = dbs.HostContext();
    // Book 1 is already open when the fixture hands over its context. The pointer is kept so that
    // a later comparison can tell a reused handler from a newly opened one on the same path.
    db::TDatabaseHandler *first = context.Data();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->FilePath(), dbs.BookPath(1));
    EXPECT_EQ(context.FCurrentBookID, 1);
    EXPECT_EQ(context.FCurrentBookGuID, BookGuID);
    // Asked by ID after it was opened by GUID: not opened again.
    EXPECT_TRUE(context.OpenBook(1));
    EXPECT_EQ(context.Data(), first);
    EXPECT_TRUE(context.OpenBook(OtherBookGuID));
    EXPECT_EQ(context.Data()->FilePath(), dbs.BookPath(2));
    EXPECT_FALSE(context.IsMDB());

    // No row, and a row whose file is gone: false, book 2 stays current.
    EXPECT_FALSE(context.OpenBook(NewGuID()));
    EXPECT_FALSE(context.OpenBook(99));
    // Book 2 is current by now, so asking for book 1 has to read its row again and meets the
    // changed path. Were book 1 still current, the request could be met without looking at the
    // file.
    dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [DateiName]=:p1 WHERE [ID]=1"),
        { dbs.Folder() + QStringLiteral("/Gone.db3") });
    EXPECT_FALSE(context.OpenBook(BookGuID));
    EXPECT_EQ(context.FCurrentBookID, 2);

    // An Access book file: the layer has no Access driver here, so opening raises and the
    // SQLite book stays open.
    const QString mdb = dbs.Folder() + QStringLiteral("/Book1.MDB");
    // The file has to exist, even if empty: a missing one makes OpenBook return false, as just
    // shown, and the driver would not be reached.
    QFile file(mdb);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    dbs.Main().ExecSQL(
        QStringLiteral("UPDATE [Tagebuch] SET [DateiName]=:p1 WHERE [ID]=1"), { mdb });
    // A failing driver raises, while a missing row or file returns false. In both cases the new
    // database must be open before the current book is given up, or the checks below would find no
    // book 2.
    EXPECT_ANY_THROW(context.OpenBook(BookGuID));
    EXPECT_EQ(context.FCurrentBookID, 2);
    EXPECT_EQ(context.Data()->FilePath(), dbs.BookPath(2));
    EXPECT_FALSE(context.IsMDB());
    // Runs a real query, because a matching path alone would not prove that the handler is still
    // usable. The count is 0 as this test adds no contacts.
    EXPECT_EQ(context.Data()->CalcInt32(QStringLiteral("SELECT COUNT(*) FROM [Firmen]"), -1), 0);

    // With one file per book, closing leaves no database at all: Data() is null until the next
    // OpenBook, and the ID goes back to -1.
    context.CloseBook();
    EXPECT_EQ(context.Data(), nullptr);
    EXPECT_EQ(context.FCurrentBookID, -1);
}

TEST(VarnokDataContext, AccessBookFilesNearTheirLimitAreNearlyFull)
{
    YearScope year(2015);
    QTemporaryDir dir;
    const QString book = dir.filePath(QStringLiteral("Book.mdb"));
    auto recording = std::make_shared<db::TRecording>();
    db::TRecordingBackendScope scope(recording);
    // The book's path comes from the main database by [SyncID]. The scripted row names a file in
    // the temporary folder, whose size on disk the test then controls.
    recording->On(QStringLiteral("SELECT [DateiName] FROM [Tagebuch] WHERE [SyncID]=:p1"),
        db::TScriptedResult::Table({ QStringLiteral("DateiName") }, { { book } }));
    auto main
        = db::TDatabaseHandler::FromFile(db::dftAccess, dir.filePath(QStringLiteral("Main.mdb")));
    TSyncDataContextVK context(main.get(), false);
    EXPECT_FALSE(context.IsBookDBNearlyFull(BookGuID)); // no file yet
    // 2 GiB less a margin of 20 MiB is 2126512128 bytes. The comparison is strict: one byte more
    // is nearly full, exactly this size is not.
    const std::int64_t limit = 2147483648LL - 20971520LL;
    QFile file(book);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(limit + 1)); // sparse
    file.close();
    EXPECT_TRUE(context.IsBookDBNearlyFull(BookGuID));
    ASSERT_TRUE(QFile(book).resize(limit));
    EXPECT_FALSE(context.IsBookDBNearlyFull(BookGuID));
    // The last statement recorded must be the path lookup, with the GUID bound as its one
    // parameter in the form that GuIDToString writes.
    const auto calls = recording->Calls();
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.last().Values, QVariantList({ GuIDToString(BookGuID) }));
}

// Follows one failure from the size check to the message shown: IsBookDBNearlyFull gives the
// answer, and TranslateSyncException has to come to the same one for the same context.
TEST(VarnokDataContext, ServerDatabasesNearTheirLimitAreFullForAFailedRecord)
{
    YearScope year(2016);
    const bool oldCS = TAppContext::IsClientServer;
    TAppContext::IsClientServer = true;
    // The distance in bytes to the server's limit, and whether the database must then count as
    // full.
    struct Case
    {
        std::int64_t below;
        bool full;
    };
    // The two cases enclose the threshold: 19 MiB below the limit (10221.00 MB) is full, 21 MiB
    // below (10219.00 MB) is not.
    for (const Case c : { Case { 19LL * 1048576, true }, Case { 21LL * 1048576, false } }) {
        SCOPED_TRACE(c.below);
        auto recording = std::make_shared<db::TRecording>();
        db::TRecordingBackendScope scope(recording);
        scriptExpress(*recording, c.below);
        auto main = db::TDatabaseHandler::FromHost(db::dhtSqlServer, QStringLiteral("server"),
            QStringLiteral("Varnok"), QStringLiteral("sa"), QStringLiteral("pw"), false);
        // The limit is derived from the scripted edition and version. Without it neither case
        // could be full, so the test stops here rather than fail later with a less clear message.
        ASSERT_TRUE(main->HasSizeLimit());
        TSyncDataContextVK context(main.get(), false);
        EXPECT_EQ(context.IsBookDBNearlyFull(BookGuID), c.full);
        SetVarnokDataContext(&context);
        // Both flags start opposite to what the first case expects, so a translation that left
        // them untouched would fail.
        bool full = false;
        bool fatal = true;
        QString message;
        TranslateSyncException(engineFailure(), full, message, fatal);
        EXPECT_EQ(full, c.full);
        EXPECT_FALSE(fatal);
        EXPECT_EQ(message, c.full ? SyncText(sErrLocalDbFull) : SyncText(sErrLocalSave));
        // The context is a local of this loop pass; the shared pointer must be cleared before it
        // is destroyed.
        SetVarnokDataContext(nullptr);
    }
    TAppContext::IsClientServer = oldCS;
}

// The counterpart to the server cases: the same engine failure on an SQLite book must give the
// plain save message, since there is no limit to run into.
TEST(VarnokDataContext, SQLiteBookHasNoLimit)
{
    YearScope year(2016);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    SetVarnokDataContext(&dbs.HostContext());
    EXPECT_FALSE(dbs.HostContext().IsBookDBNearlyFull(BookGuID));
    bool full = false;
    bool fatal = true;
    QString message;
    TranslateSyncException(engineFailure(), full, message, fatal);
    EXPECT_FALSE(full);
    EXPECT_EQ(message, SyncText(sErrLocalSave));
    // The context belongs to dbs, which ends with this test, so the shared pointer must not
    // outlive it.
    SetVarnokDataContext(nullptr);
}

// GetInfo does more than read: where a row lacks its GUID or stamps it makes them up and stores
// them. Without the storing, each read would give the row a new identity.
TEST(VarnokDataContext, MissingGuIDsAndStampsAreWrittenBackOnce)
{
    YearScope year(2016);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    TSyncDataContextVK &context = dbs.HostContext();
    db::TDatabaseHandler &main = dbs.Main();
    // The two rows cover both ways a GUID can be missing, an empty text here and NULL in the next
    // one. Neither sets a stamp, so those have to be filled in too.
    main.ExecSQL(
        QStringLiteral("INSERT INTO [Baubericht] ([TagebuchID], [UniqueID], [Reihenfolge]) "
                       "VALUES (1, '', 3)"));
    main.ExecSQL(
        QStringLiteral("INSERT INTO [Baubericht] ([TagebuchID], [UniqueID], [Reihenfolge]) "
                       "VALUES (1, NULL, 4)"));
    // The shared head supplies the leading columns, with the GUID in column 1; the numbers passed
    // to GetInfo below are positions in this list. Sorting by [ID] brings the row with the empty
    // text first.
    const QString sql = context.FSelectHeadSorted
        + QStringLiteral(" [TagebuchID] FROM [Baubericht] "
                         "ORDER BY [ID]");
    // A time is counted in days, so 0.4 / 86400.0 adds 0.4 seconds to a quarter past day 45000.
    // Stored stamps hold whole seconds, and trimming must give back 45000.25.
    const platform::rtl::TDateTime fallback = 45000.25 + 0.4 / 86400.0;
    QUuid first;
    {
        db::TDatabaseQuery *query = main.OpenSQL(sql);
        QUuid guid;
        platform::rtl::TDateTime itm = 0, srv = 0;
        context.GetInfo(*query, guid, itm, srv, 1, 2, 3, 0, fallback);
        EXPECT_FALSE(guid.isNull());
        EXPECT_EQ(itm, TrimMilliseconds(fallback));
        EXPECT_EQ(srv, itm);
        first = guid;
        query->Next();
        // The lower bound is trimmed as well: a stamp taken at 10:00:05.7 is stored as 10:00:05
        // and would lie before an untrimmed bound.
        const double before = TrimMilliseconds(platform::rtl::Now());
        // With a fallback of 0 the missing stamps are taken from the current time.
        context.GetInfo(*query, guid, itm, srv, 1, 2, 3, 0, 0);
        EXPECT_NE(guid, first);
        EXPECT_GE(itm, before);
        EXPECT_EQ(itm, TrimMilliseconds(itm));
        query->Close();
    }
    // Read again: the same GUID, nothing repaired a second time.
    db::TDatabaseQuery *query = main.OpenSQL(sql);
    EXPECT_EQ(textGuID(query->FieldAsString(1, QString())), first);
    // Checks the stored text itself, as the comparison above parses it and would accept the GUID
    // in another spelling.
    EXPECT_EQ(query->FieldAsString(1, QString()), GuIDToString(first));
    QUuid guid;
    platform::rtl::TDateTime itm = 0, srv = 0;
    // The fallback is 0 this time, so a stamp still missing would come out as the current time.
    // Getting the earlier fallback proves that it was stored.
    context.GetInfo(*query, guid, itm, srv, 1, 2, 3, 0, 0);
    EXPECT_EQ(guid, first);
    EXPECT_EQ(itm, TrimMilliseconds(fallback));
    // GetEdit and GetGuID repair as well; without an ID column the GUID stays empty.
    query->Close();
    main.ExecSQL(
        QStringLiteral("UPDATE [Baubericht] SET [UniqueID]=NULL, [LastChange]=NULL WHERE [ID]=1"));
    query = main.OpenSQL(sql);
    // An ID column below 1 means none: the GUID stays empty and nothing is written.
    EXPECT_TRUE(context.GetGuID(*query, 1, 0).isNull());
    EXPECT_EQ(context.GetEdit(*query, 2, 0, fallback), TrimMilliseconds(fallback));
    EXPECT_EQ(context.GetTime(*query, 2, 0), TrimMilliseconds(fallback));
    query->Close();
}

// The host writes GUIDs as GuIDToString does, the app as GuIDToText does. Either database may hold
// rows in the other's form, so GetID has to match both and prefer its own.
TEST(VarnokDataContext, LooksRowsUpByGuIDInBothForms)
{
    YearScope year(2016);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    dbs.CreateApp(17);
    const qint64 upper
        = dbs.AddHostKontakt(QStringLiteral("A"), QString(), QStringLiteral("N"), QString());
    const qint64 lower
        = dbs.AddHostKontakt(QStringLiteral("B"), QString(), QStringLiteral("M"), QString());
    const QUuid lowerGuID = NewGuID();
    // Puts this contact into the app's form, while the other keeps the form that the host gave it
    // on insertion.
    dbs.BookData().ExecSQL(QStringLiteral("UPDATE [Firmen] SET [UniqueID]=:p1 WHERE [ID]=:p2"),
        { GuIDToText(lowerGuID), lower });
    const QUuid upperGuID = textGuID(dbs.HostRows(
        QStringLiteral("SELECT [UniqueID] FROM [Firmen] WHERE [ID]=:p1"), { upper })[0]);
    TDataInfo *info = TDataInfo::Get(vkKontakt);
    EXPECT_EQ(dbs.HostContext().GetID(info, upperGuID), upper);
    EXPECT_EQ(dbs.HostContext().GetID(info, lowerGuID), lower);
    EXPECT_EQ(dbs.HostContext().GetID(info, NewGuID()), 0);
    // An empty GUID must find nothing, even though rows without a GUID can exist.
    EXPECT_EQ(dbs.HostContext().GetID(info, QUuid()), 0);
    // A GUID in both forms: the row in the host's form, though the other comes first.
    const QUuid twice = NewGuID();
    const qint64 appFormFirst
        = dbs.AddHostKontakt(QStringLiteral("C"), QString(), QStringLiteral("O"), QString());
    const qint64 hostForm
        = dbs.AddHostKontakt(QStringLiteral("D"), QString(), QStringLiteral("P"), QString());
    for (const auto &[id, text] : { std::pair { appFormFirst, GuIDToText(twice) },
             std::pair { hostForm, GuIDToString(twice) } })
        dbs.BookData().ExecSQL(QStringLiteral("UPDATE [Firmen] SET [UniqueID]=:p1 WHERE [ID]=:p2"),
            { text, id });
    EXPECT_EQ(dbs.HostContext().GetID(info, twice), hostForm);

    // The same checks from the app's side, where the row in the host's form is now the foreign
    // one.
    db::TDatabaseValues values;
    values.Add(QStringLiteral("guID"), GuIDToString(upperGuID));
    const qint64 row = dbs.AppContext().Insert(values, QStringLiteral("kontakte"), true);
    values.Clear();
    values.Add(QStringLiteral("guID"), GuIDToText(lowerGuID));
    const qint64 row2 = dbs.AppContext().Insert(values, QStringLiteral("kontakte"), true);
    EXPECT_EQ(dbs.AppContext().GetID(info, upperGuID), row);
    EXPECT_EQ(dbs.AppContext().GetID(info, lowerGuID), row2);
    // A GUID in both forms: the row in the app's form, though the other comes first.
    const QUuid bothGuID = NewGuID();
    values.Clear();
    values.Add(QStringLiteral("guID"), GuIDToString(bothGuID));
    dbs.AppContext().Insert(values, QStringLiteral("kontakte"), true);
    values.Clear();
    values.Add(QStringLiteral("guID"), GuIDToText(bothGuID));
    const qint64 appForm = dbs.AppContext().Insert(values, QStringLiteral("kontakte"), true);
    EXPECT_EQ(dbs.AppContext().GetID(info, bothGuID), appForm);
    EXPECT_EQ(dbs.AppContext().GetID(info, NewGuID()), 0);
    EXPECT_EQ(dbs.AppContext().GetID(TDataInfo::Get(10005), lowerGuID), 0); // no table
}

TEST(VarnokDataContext, TermListsReportCategoryByCategory)
{
    // The two years differ in the table's layout: from 2016 on a row carries a fifth value, the
    // language, and terms can be filtered by it.
    for (int yearVersion : { 2015, 2016 }) {
        YearScope year(yearVersion);
        VarnokTestDatabases dbs;
        dbs.CreateHost();
        const QString insert = yearVersion >= 2016
            ? QStringLiteral("INSERT INTO [Rubriklisten] VALUES (:p1, :p2, :p3, :p4, :p5)")
            : QStringLiteral("INSERT INTO [Rubriklisten] VALUES (:p1, :p2, :p3, :p4)");
        auto add = [&](int rubric, int column, const QString &term, int order, int language) {
            QVariantList params { rubric, column, term, order };
            if (yearVersion >= 2016)
                params << language;
            dbs.Main().ExecSQL(insert, params);
        };
        // This term is inserted first but has order 2, so its place after "bewölkt" in the result
        // shows that the order column decides and not the insertion.
        add(1, 1, QStringLiteral("sonnig"), 2, 1031);
        add(1, 1, QStringLiteral("bewölkt"), 1, 1031);
        add(1, 1, QStringLiteral("sunny"), 1, 1033);
        add(13, 1, QStringLiteral("Sonstiges"), 1, 1031);
        QStringList events;
        // The three callbacks write into one list, so the comparison covers how begin, term and
        // end interleave as well as which terms arrive.
        TSyncTextContext texts(
            1031, &dbs.HostContext(),
            [&](std::int32_t c) { events << QStringLiteral("begin %1").arg(c); },
            [&](std::int32_t c) { events << QStringLiteral("end %1").arg(c); },
            [&](const QString &t) { events << t; });
        // Rubric 1 comes out as category 6 and rubric 13 as category 4. The other categories must
        // add nothing, not even an empty begin and end pair.
        for (int category : { 5, 6, 4, 7, 10, 0 })
            texts.ProcessCategory(category);
        QStringList expected { QStringLiteral("begin 6"), QStringLiteral("bewölkt") };
        // Without a language column the term added with 1033 can't be told apart and is reported
        // too; in 2016 the context's 1031 leaves it out.
        if (yearVersion < 2016)
            expected << QStringLiteral("sunny");
        expected << QStringLiteral("sonnig") << QStringLiteral("end 6") << QStringLiteral("begin 4")
                 << QStringLiteral("Sonstiges") << QStringLiteral("end 4");
        if (yearVersion < 2016)
            expected = QStringList { QStringLiteral("begin 6"), QStringLiteral("bewölkt"),
                QStringLiteral("sunny"), QStringLiteral("sonnig"), QStringLiteral("end 6"),
                QStringLiteral("begin 4"), QStringLiteral("Sonstiges"), QStringLiteral("end 4") };
        EXPECT_EQ(events, expected) << yearVersion;
    }
}

// A record that also offers a book's name and project number. RenameBook gets them through the
// second base, so the contact base merely makes the object a record it accepts.
class NamedBook : public TSyncFullKontakt, public IVarnokBookNames
{
public:
    QString BookName() const override { return QStringLiteral("Haus"); }
    QString BookProjectNumber() const override { return QStringLiteral("P-7"); }
};

TEST(VarnokDataContext, RenameBookAddsTheIterationUnlessTheHostDecides)
{
    YearScope year(2016);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    NamedBook book;
    QString number;
    QString name;
    // Iteration 2 turns "Haus" into "Haus (2)", while the project number passes through unchanged.
    dbs.HostContext().RenameBook(book, 2, number, name);
    EXPECT_EQ(name, QStringLiteral("Haus (2)"));
    EXPECT_EQ(number, QStringLiteral("P-7"));
    // The callback receives number and name by reference, in that order, and its values are final:
    // iteration 3 gives "N3" and a plain "M" with no "(3)" added.
    dbs.HostContext().FOnTagebuchRename
        = [](TSyncFullDataVK *, std::int32_t i, QString &n, QString &m) {
              n = QStringLiteral("N%1").arg(i);
              m = QStringLiteral("M");
          };
    dbs.HostContext().RenameBook(book, 3, number, name);
    EXPECT_EQ(number, QStringLiteral("N3"));
    EXPECT_EQ(name, QStringLiteral("M"));
}

// Each block builds fresh databases under its own year, since the upgrades and the F... flags
// depend on the year in force when the context is made and the book opened.
TEST(VarnokDataContext, UpgradesPerYearVersion)
{
    {
        YearScope year(2016);
        VarnokTestDatabases dbs;
        dbs.CreateHost();
        EXPECT_TRUE(dbs.BookData().FieldExists(
            QStringLiteral("BesprechungsProtokollDaten"), QStringLiteral("Stand")));
        EXPECT_FALSE(dbs.HostContext().FTalksCloseable);
        EXPECT_FALSE(dbs.HostContext().FHas2019Ex1);
    }
    {
        YearScope year(2017);
        VarnokTestDatabases dbs;
        dbs.CreateHost();
        // The [Stand] column belongs to the 2016 upgrade; a 2017 book must not receive it and gets
        // the table Inhalt411 instead.
        EXPECT_FALSE(dbs.BookData().FieldExists(
            QStringLiteral("BesprechungsProtokollDaten"), QStringLiteral("Stand")));
        EXPECT_TRUE(dbs.BookData().TableExists(QStringLiteral("Inhalt411")));
        EXPECT_FALSE(dbs.HostContext().FHasVHB411); // looked for in the main database
        EXPECT_TRUE(dbs.Main().FieldExists(QStringLiteral("Tagebuch"), QStringLiteral("Art")));
        for (const char *field : { "Auftraggeber", "Bauvorhaben1", "DatumUnterschrift", "Art" })
            EXPECT_TRUE(dbs.Main().FieldExists(QStringLiteral("Baubericht"), QLatin1String(field)))
                << field;
        // Book 2 is upgraded when it is opened.
        ASSERT_TRUE(dbs.HostContext().OpenBook(OtherBookGuID));
        EXPECT_TRUE(dbs.BookData().TableExists(QStringLiteral("Inhalt411")));
    }
    {
        YearScope year(2018);
        VarnokTestDatabases dbs;
        dbs.CreateHost();
        EXPECT_FALSE(dbs.HostContext().FTalksCloseable);
        dbs.Main().ExecSQL(
            QStringLiteral("ALTER TABLE [Besprechungsprotokoll] ADD [Abgeschlossen] INTEGER"));
        // The column was added after the first context was built, so a second one on the same main
        // database is needed to see it.
        TSyncDataContextVK again(&dbs.Main(), false);
        EXPECT_TRUE(again.FTalksCloseable);
    }
    {
        YearScope year(2019);
        VarnokTestDatabases dbs;
        dbs.CreateHost();
        EXPECT_TRUE(dbs.HostContext().FTalksCloseable);
        EXPECT_TRUE(dbs.HostContext().FHasVHB411);
        EXPECT_FALSE(dbs.HostContext().FHas2019Ex1);
        dbs.BookData().ExecSQL(QStringLiteral("ALTER TABLE [Tagesleistung] ADD [Gewerk] TEXT"));
        // The flag is worked out when a book is opened, and a book that is already current is not
        // opened again. Closing it first forces the new look at [Tagesleistung].
        dbs.HostContext().CloseBook();
        ASSERT_TRUE(dbs.HostContext().OpenBook(BookGuID));
        EXPECT_TRUE(dbs.HostContext().FHas2019Ex1);
    }
    {
        YearScope year(2020);
        VarnokTestDatabases dbs;
        dbs.CreateHost();
        // In 2020 the flag is set without the test adding [Gewerk], unlike in the 2019 block.
        EXPECT_TRUE(dbs.HostContext().FHas2019Ex1);
    }
}

} // namespace

namespace {

TEST(VarnokDataContext, BookFilesEndingInMdbAreAccessDatabases)
{
    YearScope year(2016);
    VarnokTestDatabases dbs;
    dbs.CreateHost();
    // The extension is in capitals on purpose: recognising an Access file must not depend on case.
    const QString mdb = dbs.Folder() + QStringLiteral("/Book2.MDB");
    QFile file(mdb);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    dbs.Main().ExecSQL(
        QStringLiteral("UPDATE [Tagebuch] SET [DateiName]=:p1 WHERE [ID]=2"), { mdb });
    {
        // The main handler was opened earlier on SQLite and still reads the book's path from
        // there. The recording serves the handler opened inside this block, so the empty file is
        // accepted where the real layer would raise.
        auto recording = std::make_shared<db::TRecording>();
        db::TRecordingBackendScope scope(recording);
        ASSERT_TRUE(dbs.HostContext().OpenBook(2));
        EXPECT_TRUE(dbs.HostContext().IsMDB());
        EXPECT_EQ(dbs.HostContext().Data()->DatabaseType(), db::deAccess);
        EXPECT_EQ(dbs.HostContext().FCurrentBookPath, mdb);
        // Opened as the engine's default user without a password.
        EXPECT_TRUE(
            recording->ConnectionParams().join(QLatin1Char(';')).contains(QStringLiteral("Admin")))
            << recording->ConnectionParams().join(QLatin1Char(';')).toStdString();
    }
    // The recording scope has ended, so book 1 opens as a real SQLite file. The type must follow
    // the book and not stay on Access.
    ASSERT_TRUE(dbs.HostContext().OpenBook(BookGuID));
    EXPECT_FALSE(dbs.HostContext().IsMDB());
    EXPECT_EQ(dbs.HostContext().Data()->DatabaseType(), db::deSQLite);
}

} // namespace
