/*
 * Builds a fresh app database for a given host year and app version, fills it with a few rows, and
 * lets a loader prepare its statements against it. The checks then go through the loader's
 * numbered queries, comparing which types exist, which row ids come back and what stands at fixed
 * column positions. The host year is put in force before the database and the loader are created,
 * because the choice of statements depends on both year and version. Loaders work on the context
 * the test databases own, so the databases have to outlive them.
 */
#include "VarnokAppDatabases.h"

#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/diary/SyncMetaLiteContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// Comparing as sets leaves the order in which the loader lists its types out of the test.
std::set<std::int32_t> typesOf(const TSyncMetaLiteContext &Loader)
{
    const auto types = Loader.DataTypes();
    return { types.begin(), types.end() };
}

struct TypeCase
{
    int year;
    int app;
    // Types present beyond the ones every combination has.
    std::set<std::int32_t> extra;
};

} // namespace

// Every app version 3 to 31 and every host year prepares; which of the optional statements
// exist follows the year and the version.
TEST(SyncMetaLiteContext, EachYearAndVersionPreparesItsStatements)
{
    // The picture query 10108 belongs here because its type exists everywhere; only its condition
    // on the row varies, which the picture test below covers.
    const std::set<std::int32_t> always { 10001, 10100, 10102, 10111, 10112, 10113, 10114, 10115,
        10116, 10117, 10118, 10119, 10120, 10121, 10122, 10123, 10108 };
    const std::set<std::int32_t> talk17 { 10210, 10211, 10213, 10214, 10215, 10216, 10217 };
    const std::set<std::int32_t> defects { 10310, 10311, 10312 };
    // Merges by value, so the shared groups stay unchanged and an overlapping type is simply kept
    // once.
    const auto join = [](std::initializer_list<std::set<std::int32_t>> Sets) {
        std::set<std::int32_t> all;
        for (const auto &s : Sets)
            all.insert(s.begin(), s.end());
        return all;
    };
    // Neighbouring entries pin the limits. 2015 with version 5 lacks 10098 and the 1031x types,
    // while version 6 has them; 2014 has 10098 already at version 3. 2017 gains the 1021x talk
    // types between versions 16 and 17, so neither the year nor the version alone decides.
    const TypeCase cases[] = {
        { 2014, 3, { 10201, 10202, 10098 } },
        { 2014, 17, { 10201, 10202, 10098, 10107 } },
        { 2015, 5, { 10201, 10202 } },
        { 2015, 6, join({ { 10201, 10202, 10098 }, defects }) },
        { 2016, 17, join({ { 10201, 10202, 10098, 10107 }, defects }) },
        { 2017, 16, join({ { 10098, 10107 }, defects }) },
        { 2017, 17, join({ { 10098, 10107 }, defects, talk17 }) },
        { 2022, 22, join({ { 10098, 10107, 10401, 10402 }, defects, talk17 }) },
        { 2022, 29, join({ { 10098, 10107, 10401, 10402, 10125 }, defects, talk17 }) },
    };
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "/" << c.app);
        // Declared first and therefore destroyed last: the year stays in force while the databases
        // and the loader are built and torn down.
        YearScope year(c.year);
        VarnokTestDatabases dbs;
        CreateAppDatabase(dbs, c.app);
        TSyncMetaLiteContext loader(&dbs.AppContext());
        // Equality of the whole sets means that a surplus statement fails the test just as a
        // missing one does.
        EXPECT_EQ(typesOf(loader), join({ always, c.extra }));
    }
    // 29 versions times 4 years give 116 combinations. Only construction is checked here, so a
    // statement naming a column its schema lacks shows up even where the table above has no entry.
    for (int app = 3; app <= 31; ++app) {
        for (int year : { 2014, 2016, 2018, 2022 }) {
            SCOPED_TRACE(testing::Message() << year << "/" << app);
            YearScope scope(year);
            VarnokTestDatabases dbs;
            CreateAppDatabase(dbs, app);
            EXPECT_NO_THROW(TSyncMetaLiteContext loader(&dbs.AppContext()));
        }
    }
}

// The book list: its width by version, the form books left out on 18 to 21, the book-text
// row joined and the data state read as 0 when NULL.
TEST(SyncMetaLiteContext, BookListByVersion)
{
    struct Case
    {
        int app;
        int columns;
        // These are row ids in a fresh database: the diary is inserted first and gets 1, the form
        // book gets 2.
        QList<qint64> books; // which of (diary, form book) are listed
    };
    const Case cases[] = { { 7, 25, { 1, 2 } }, { 17, 25, { 1, 2 } }, { 18, 25, { 1 } },
        { 21, 26, { 1 } }, { 22, 26, { 1, 2 } }, { 26, 28, { 1, 2 } } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.app);
        YearScope year(2022);
        VarnokTestDatabases dbs;
        CreateAppDatabase(dbs, c.app);
        const qint64 diary = AddAppRow(dbs, QStringLiteral("diarys"),
            { { "guID", GuIDToText(BookGuID) }, { "name", QStringLiteral("A Haus") },
                { "numNext", 7 } });
        // The type column is written only from version 18 on; older versions get the same second
        // book without it, and it stays listed there.
        if (c.app >= 18)
            AppSql(dbs, QStringLiteral("INSERT INTO diarys (guID, name, type) VALUES "
                                       "('5b1d4e2a-7c3f-4a11-9e2d-0c6b7a8f9002', 'B Form', 1)"));
        else
            AppSql(dbs, QStringLiteral("INSERT INTO diarys (guID, name) VALUES "
                                       "('5b1d4e2a-7c3f-4a11-9e2d-0c6b7a8f9002', 'B Form')"));
        // The diary is inserted without a stamp of its own, so the time expected at position 10
        // has to come from this joined row, whose id is expected at position 24.
        const qint64 text = AddAppRow(dbs, QStringLiteral("bauvorhaben"),
            { { "parentID", diary }, { "myChanged", QStringLiteral("2024-03-01 10:00:00") } });
        TSyncMetaLiteContext loader(&dbs.AppContext());
        TSQLite3Statement *books = loader.GetQuery(10001, 0);
        ASSERT_NE(books, nullptr);
        EXPECT_EQ(books->ColumnCount(), c.columns);
        ASSERT_TRUE(books->NextRow());
        EXPECT_EQ(books->ColumnAsInt64(1), diary);
        EXPECT_EQ(books->ColumnAsText(3), QStringLiteral("A Haus"));
        EXPECT_EQ(books->ColumnAsInt32(14), 7);
        EXPECT_EQ(books->ColumnAsInt64(24), text);
        EXPECT_EQ(books->ColumnAsInt32(13), 0);
        EXPECT_EQ(TSyncMetaLiteContext::GetEdit(*books, 10),
            platform::rtl::EncodeDateTime(2024, 3, 1, 10, 0, 0, 0));
        // The first row was already consumed by the checks above, so the list starts with the
        // diary and the loop adds only what follows. Version 21 ends with { 1 }, version 22 with {
        // 1, 2 }.
        QList<qint64> listed { diary };
        while (books->NextRow())
            listed << books->ColumnAsInt64(1);
        EXPECT_EQ(listed, c.books);
    }
}

// [lastcapssync] is added once from version 21 on; version 20 keeps its table as it is.
TEST(SyncMetaLiteContext, CapabilitiesColumnIsAddedOnceFromVersion21)
{
    for (int app : { 20, 21, 26 }) {
        SCOPED_TRACE(app);
        YearScope year(2022);
        VarnokTestDatabases dbs;
        CreateAppDatabase(dbs, app);
        TSQLite3Database &db = *dbs.AppContext().FDatabase;
        // The fresh schema must lack the column even at version 26; otherwise finding it later
        // would not prove that the loader added it.
        EXPECT_FALSE(db.ColumnExits(QStringLiteral("diarys"), QStringLiteral("lastcapssync")));
        { TSyncMetaLiteContext first(&dbs.AppContext()); }
        // The first loader is already gone here, so what is seen is the change it left in the
        // database itself.
        EXPECT_EQ(db.ColumnExits(QStringLiteral("diarys"), QStringLiteral("lastcapssync")),
            app >= 21);
        // SQLite refuses to add a column that already exists, so a second loader on the same
        // database has to notice the first one's work.
        EXPECT_NO_THROW(TSyncMetaLiteContext second(&dbs.AppContext()));
        EXPECT_EQ(dbs.AppRows(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('diarys') "
                                             "WHERE name='lastcapssync'")),
            QStringList { app >= 21 ? QStringLiteral("1") : QStringLiteral("0") });
    }
}

// A report without a person must not show the previous report's person: every call binds its
// parameters, a parent of 0 included.
TEST(SyncMetaLiteContext, ParentZeroDoesNotKeepThePreviousBinding)
{
    YearScope year(2022);
    VarnokTestDatabases dbs;
    CreateAppDatabase(dbs, 29);
    const qint64 person = AddAppRow(dbs, QStringLiteral("kontakte"),
        { { "guID", QStringLiteral("0e8d2f4c-1111-4a2b-8c3d-000000000001") },
            { "firma", QStringLiteral("Bau AG") }, { "type", 2 } });
    const qint64 book = dbs.AddAppBook();
    const qint64 book2 = AddAppRow(dbs, QStringLiteral("diarys"),
        { { "guID", GuIDToText(OtherBookGuID) }, { "name", QStringLiteral("B") } });
    const qint64 repo = AddAppReport(dbs, book);
    TSyncMetaLiteContext loader(&dbs.AppContext());

    // The order of these two calls matters: SQLite keeps bound values across a reset, so if a
    // parent of 0 skipped the binding, the second call would return the person again.
    EXPECT_EQ(RowIDs(loader.GetQuery(10102, person)), QList<qint64> { person });
    EXPECT_EQ(RowIDs(loader.GetQuery(10102, 0)), QList<qint64> {});
    EXPECT_EQ(RowIDs(loader.GetQuery(10100, book)), QList<qint64> { repo });
    EXPECT_EQ(RowIDs(loader.GetQuery(10100, book2)), QList<qint64> {});
    EXPECT_EQ(RowIDs(loader.GetQuery(10100, 0)), QList<qint64> {});
    // A type without a statement answers nullptr.
    EXPECT_EQ(loader.GetQuery(10201, book), nullptr);
    // 10201 is a known type that a 2022 host does not have, 4711 is no type at all; callers get
    // nullptr for both and must check before reading rows.
    EXPECT_EQ(loader.GetQuery(4711, book), nullptr);
}

// Pictures by parent, rubric and row: from 2015 with app version 4 a NULL row counts as 0;
// on a 2014 host or below version 4 the row is not asked for.
TEST(SyncMetaLiteContext, PicturesByParentRubricAndRow)
{
    struct Case
    {
        int year;
        int app;
        bool byRow;
    };
    // The last two cases each miss one condition: 2014 with version 17 fails on the year, 2016
    // with version 3 on the version.
    for (const Case c : { Case { 2015, 4, true }, Case { 2022, 31, true }, Case { 2014, 17, false },
             Case { 2016, 3, false } }) {
        SCOPED_TRACE(testing::Message() << c.year << "/" << c.app);
        YearScope year(c.year);
        VarnokTestDatabases dbs;
        CreateAppDatabase(dbs, c.app);
        // Below version 4 the row argument is dropped, so the three pictures of parent 5 and
        // rubric 3 then differ only in their sort number.
        const auto picture = [&](int sort, qint64 parent, int rubric, QVariant row) {
            if (c.app >= 4)
                return AddAppRow(dbs, QStringLiteral("bilder"),
                    { { "parentID", parent }, { "rubrikID", rubric }, { "dataID", row },
                        { "sort", sort } });
            return AddAppRow(
                dbs, QStringLiteral("bilder"), { { "parentID", parent }, { "rubrikID", rubric }, { "sort", sort } });
        };
        const qint64 own = picture(1, 5, 3, QVariant());
        const qint64 zero = picture(2, 5, 3, 0);
        // Sort 0 puts this picture ahead of the two inserted before it, so the result order shows
        // sorting and not insertion.
        const qint64 row = picture(0, 5, 3, 9);
        // The next two differ from the wanted pictures in just the rubric or just the parent, so a
        // condition that is not applied lets one of them in.
        picture(0, 5, 4, QVariant());
        picture(0, 6, 3, QVariant());
        TSyncMetaLiteContext loader(&dbs.AppContext());
        if (c.byRow) {
            EXPECT_EQ(RowIDs(loader.GetBilder(5, 3, 0)), (QList<qint64> { own, zero }));
            EXPECT_EQ(RowIDs(loader.GetBilder(5, 3, 9)), QList<qint64> { row });
        } else {
            // Row 9 is passed but has no effect: all three come back by sort number 0, 1, 2.
            EXPECT_EQ(RowIDs(loader.GetBilder(5, 3, 9)), (QList<qint64> { row, own, zero }));
        }
        EXPECT_EQ(RowIDs(loader.GetBilder(7, 3, 0)), QList<qint64> {});
    }
}

// Files of a report's rubric and of the book: parent, rubric and book are bound every time.
TEST(SyncMetaLiteContext, FilesOfReportRubricAndBook)
{
    YearScope year(2022);
    VarnokTestDatabases dbs;
    CreateAppDatabase(dbs, 26);
    // The parent is a QVariant so that a book's own file can be stored with NULL, which the query
    // is then asked for as parent 0.
    const auto file = [&](const char *name, QVariant parent, int rubric, int book) {
        return AddAppRow(dbs, QStringLiteral("extfiles"),
            { { "name", QString::fromLatin1(name) }, { "parentID", parent }, { "rubrikID", rubric },
                { "bookID", book } });
    };
    const qint64 bookFile = file("a.pdf", QVariant(), 0, 1);
    const qint64 repoFile = file("b.pdf", 12, 3, 1);
    // c.pdf differs from b.pdf only in the rubric and d.pdf only in the parent, so each of the two
    // conditions is tested by itself.
    file("c.pdf", 12, 4, 1);
    file("d.pdf", 13, 3, 1);
    const qint64 otherBook = file("e.pdf", QVariant(), 0, 2);
    TSyncMetaLiteContext loader(&dbs.AppContext());
    EXPECT_EQ(RowIDs(loader.GetQuery(10107, 0, 0, 1)), QList<qint64> { bookFile });
    EXPECT_EQ(RowIDs(loader.GetQuery(10107, 12, 3, 1)), QList<qint64> { repoFile });
    // Follows a call with 12, 3 and 1; any of these left bound would miss e.pdf. Book 0 in the
    // next call matches no file and does not stand for all books.
    EXPECT_EQ(RowIDs(loader.GetQuery(10107, 0, 0, 2)), QList<qint64> { otherBook });
    EXPECT_EQ(RowIDs(loader.GetQuery(10107, 0, 0, 0)), QList<qint64> {});
}

// An unknown version gets the newest variant of every statement.
TEST(SyncMetaLiteContext, UnknownVersionGetsTheNewestStatements)
{
    YearScope year(2022);
    VarnokTestDatabases dbs;
    CreateAppDatabase(dbs, 31);
    TSyncMetaLiteContext newest(&dbs.AppContext());
    // Both loaders share this context, so the newest one has to be built before the version is
    // overwritten; otherwise both would be built for an unknown version.
    dbs.AppContext().FDatabaseVersion = -1;
    TSyncMetaLiteContext unknown(&dbs.AppContext());
    EXPECT_EQ(unknown.DataTypes(), newest.DataTypes());
    for (std::int32_t type : newest.DataTypes())
        EXPECT_EQ(unknown.GetSQL(type), newest.GetSQL(type)) << type;
    EXPECT_TRUE(unknown.GetSQL(10210).contains(QStringLiteral("[closed]")));
    // The condition that hides form books on versions 18 to 21 must not apply to an unknown
    // version.
    EXPECT_FALSE(unknown.GetSQL(10001).contains(QStringLiteral("a.type=0")));
}

// Data state, GUID and stamps sit at the head positions of every item statement; NULL state
// reads 0 and the stamps lose their milliseconds.
TEST(SyncMetaLiteContext, HeadColumnsOfItemStatements)
{
    YearScope year(2022);
    VarnokTestDatabases dbs;
    CreateAppDatabase(dbs, 29);
    AddAppRow(dbs, QStringLiteral("witterung"),
        { { "guID", QStringLiteral("0e8d2f4c-1111-4a2b-8c3d-000000000002") }, { "parentID", 4 },
            { "sort", 2 }, { "zeit", QStringLiteral("08:30") },
            { "myChanged", QStringLiteral("2024-03-01 10:00:00.750") } });
    // Inserted second but with the lower sort number, so it is read first; position 5 holds that
    // number. It has data state 1, while the other row leaves its state NULL.
    AddAppRow(dbs, QStringLiteral("witterung"),
        { { "parentID", 4 }, { "sort", 1 }, { "dataState", 1 } });
    TSyncMetaLiteContext loader(&dbs.AppContext());
    TSQLite3Statement *rows = loader.GetQuery(10111, 4);
    ASSERT_TRUE(rows->NextRow());
    EXPECT_EQ(rows->ColumnAsInt32(1), 1);
    EXPECT_EQ(rows->ColumnAsInt32(5), 1);
    ASSERT_TRUE(rows->NextRow());
    EXPECT_EQ(rows->ColumnAsInt32(1), 0);
    EXPECT_EQ(rows->ColumnAsText(2), QStringLiteral("0e8d2f4c-1111-4a2b-8c3d-000000000002"));
    // The stored .750 is cut off, not rounded: the expected value is exactly 10:00:00.
    EXPECT_EQ(TSyncMetaLiteContext::GetEdit(*rows, 3),
        platform::rtl::EncodeDateTime(2024, 3, 1, 10, 0, 0, 0));
    // The second stamp was never written, and a missing stamp reads as 0.0.
    EXPECT_EQ(TSyncMetaLiteContext::GetEdit(*rows, 4), 0.0);
    EXPECT_EQ(rows->ColumnAsText(6), QStringLiteral("08:30"));
    EXPECT_FALSE(rows->NextRow());
}
