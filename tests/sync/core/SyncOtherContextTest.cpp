/*
 * Runs TSyncOtherContext against a real SQLite file that each test gets afresh in a temporary
 * directory. SetUp opens the database and creates one table with a single row, and the tests then
 * go through the layers: building SQL texts, quoting names, binding values, reading scalars, and
 * reading the version that the min and max checks compare with. Several expected results, such as
 * the next row ID, follow from that first row.
 */
#include "sync/core/SyncOtherContext.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncTypes.h"

#include "db/DatabaseExceptions.h"
#include "db/DatabaseValues.h"
#include "platform/rtl/Exception.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace synchronisation;

namespace {

// The device context as the product contexts derive it.
class TDeviceContext : public TSyncOtherContext
{
public:
    std::int64_t GetID(TDataInfo *, const QUuid &) override { return 0; }
};

class SyncOtherContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ASSERT leaves SetUp at once, so no database is opened when the directory could not be
        // made.
        ASSERT_TRUE(dir.isValid());
        context.FDatabase->Open(dir.filePath(QStringLiteral("AppData.db3")));
        // The row sits at rowid 7, so SQLite gives the next insert 8. UNIQUE on name lets a test
        // provoke a failing insert by repeating a name, and columns a and b exist for the update
        // built in BuilderTexts.
        context.FDatabase->Execute(
            QStringLiteral("CREATE TABLE items (name TEXT NOT NULL UNIQUE, sort INTEGER, a, b);"
                           "INSERT INTO items (rowid, name, sort) VALUES (7, 'seven', 1);"));
    }
    QString text(const QString &sql)
    {
        return context.Scalar(sql, QStringLiteral("<none>")).toString();
    }
    // The caller names the exception type E, and F is deduced from the lambda. An exception of
    // another type is not caught and fails the test, while a call that throws nothing yields a
    // text no real message equals.
    template <class E, class F> QString messageOf(F call)
    {
        try {
            call();
        } catch (const E &e) {
            return e.Message();
        }
        return QStringLiteral("<no exception>");
    }

    // Declared before the context, so the context with its open database is destroyed first and
    // the directory is removed afterwards.
    QTemporaryDir dir;
    TDeviceContext context;
};

} // namespace

TEST_F(SyncOtherContextTest, BuilderTexts)
{
    db::TDatabaseValues two;
    two.Add(QStringLiteral("a"), 1);
    // One name comes bare and one already in brackets; both must end up in brackets exactly once.
    // Placeholders are numbered in the order of Add, so a gets ?1 and [b] gets ?2.
    two.Add(QStringLiteral("[b]"), 2);
    EXPECT_EQ(TSyncOtherContext::UpdateSql(two, QStringLiteral("t")),
        QStringLiteral("UPDATE [t] SET[a]=?1, [b]=?2"));
    EXPECT_EQ(TSyncOtherContext::InsertSql(two, QStringLiteral("[t]")),
        QStringLiteral("INSERT INTO [t] ([a], [b]) VALUES (?1, ?2)"));

    // A condition may bring its own WHERE, in any letter case and after at most one space;
    // otherwise the keyword is put in front. The condition itself is kept as written, including
    // its spaces.
    struct Case
    {
        const char *where;
        const char *sql;
    };
    const Case cases[] = {
        { "where x=1", "DELETE FROM [items] where x=1" },
        { "WHERE x=1", "DELETE FROM [items] WHERE x=1" },
        { " Where x=1", "DELETE FROM [items]  Where x=1" },
        { "  where x=1", "DELETE FROM [items] WHERE   where x=1" },
        { "x=1", "DELETE FROM [items] WHERE x=1" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TSyncOtherContext::DeleteSql(QStringLiteral("items"))
                + TSyncOtherContext::WhereClause(QString::fromUtf8(c.where)),
            QString::fromUtf8(c.sql))
            << c.where;
    }
    // The texts as the statements carry them in their messages.
    EXPECT_EQ(messageOf<db::EUpdateException>(
                  [&] { context.Update(two, QStringLiteral("items"), 99, true); }),
        QStringLiteral("Update made no changes! UPDATE [items] SET[a]=?1, [b]=?2 WHERE rowid=?3"));
    // The rowid takes the number after the bound values: ?3 behind the two values of the update
    // above, ?1 here where there are none.
    EXPECT_EQ(messageOf<db::EDeleteException>(
                  [&] { context.Delete(QStringLiteral("[items]"), 99, true); }),
        QStringLiteral("Delete made no changes! DELETE FROM [items] WHERE rowid=?1"));
    // A condition given as text goes into the statement as it stands and adds no placeholder.
    EXPECT_EQ(messageOf<db::EDeleteException>(
                  [&] { context.Delete(QStringLiteral("items"), QStringLiteral("sort=5"), true); }),
        QStringLiteral("Delete made no changes! DELETE FROM [items] WHERE sort=5"));
}

TEST_F(SyncOtherContextTest, NamesFromCodeOnlyInBracketForm)
{
    EXPECT_EQ(TSyncOtherContext::QuoteName(QStringLiteral("[items]")), QStringLiteral("[items]"));
    EXPECT_EQ(TSyncOtherContext::QuoteName(QStringLiteral("items")), QStringLiteral("[items]"));
    // A name passes only bare or fully bracketed, with something inside and no further bracket.
    // "[it]ems]" has both outer brackets but is refused, since the inner one would end the name
    // early.
    for (const char *bad :
        { "it]ems", "[it]ems]", "[items", "items]", "", "[]", "a] ; DROP TABLE x; --" }) {
        EXPECT_THROW(
            TSyncOtherContext::QuoteName(QString::fromUtf8(bad)), platform::rtl::EArgumentException)
            << bad;
    }
    db::TDatabaseValues values;
    values.Add(QStringLiteral("na]me"), QStringLiteral("x"));
    EXPECT_THROW(
        context.Insert(values, QStringLiteral("items"), false), platform::rtl::EArgumentException);
    // The count is still the one row from SetUp, so the refused column name stopped the insert.
    EXPECT_EQ(text(QStringLiteral("SELECT COUNT(*) FROM items")), QStringLiteral("1"));
}

TEST_F(SyncOtherContextTest, InsertUpdateDeleteBindTheirValues)
{
    db::TDatabaseValues values;
    values.Add(QStringLiteral("name"), QStringLiteral("x'); DROP TABLE items; --"));
    values.Add(QStringLiteral("sort"), 3);
    EXPECT_EQ(context.Insert(values, QStringLiteral("items"), true), 8);
    EXPECT_EQ(text(QStringLiteral("SELECT name FROM items WHERE rowid=8")),
        QStringLiteral("x'); DROP TABLE items; --"));

    // A failing step: -1, or the exception with the SQL when asked.
    EXPECT_EQ(context.Insert(values, QStringLiteral("items"), false), -1);
    EXPECT_EQ(messageOf<db::EInsertException>(
                  [&] { context.Insert(values, QStringLiteral("items"), true); }),
        QStringLiteral(
            "Insert didn't gave an ID! INSERT INTO [items] ([name], [sort]) VALUES (?1, ?2)"));

    db::TDatabaseValues change;
    change.Add(QStringLiteral("sort"), 9);
    EXPECT_EQ(context.Update(change, QStringLiteral("items"), 8, true), 1);
    // Row 8 is the only one with sort 9 after the update before. SQLite counts matched rows, so
    // setting 9 to 9 again still reports 1.
    EXPECT_EQ(
        context.Update(change, QStringLiteral("items"), QStringLiteral("WHERE sort=9"), false), 1);
    // No row has ID 99. With the last argument false that is a plain 0; with true it raises, as
    // BuilderTexts shows.
    EXPECT_EQ(context.Update(change, QStringLiteral("items"), 99, false), 0);
    EXPECT_EQ(text(QStringLiteral("SELECT sort FROM items WHERE rowid=8")), QStringLiteral("9"));
    EXPECT_EQ(context.Delete(QStringLiteral("items"), 8, true), 1);
    EXPECT_EQ(context.Delete(QStringLiteral("items"), QStringLiteral("sort=100"), false), 0);
    // Row 7 still has sort 1 because the updates touched only row 8, so exactly one row goes.
    EXPECT_EQ(context.Delete(QStringLiteral("items"), QStringLiteral("where sort=1"), false), 1);
}

TEST_F(SyncOtherContextTest, UpdateWithoutValuesSendsNothing)
{
    context.FDatabase->Close();
    // With no values both overloads return 0 even though the last argument is true, which
    // otherwise raises when no row changed.
    db::TDatabaseValues none;
    // Would raise "not connected" if anything reached the database.
    EXPECT_EQ(context.Update(none, QStringLiteral("items"), 1, true), 0);
    EXPECT_EQ(context.Update(none, QStringLiteral("items"), QStringLiteral("x=1"), true), 0);
}

TEST_F(SyncOtherContextTest, ScalarTypesAndFallback)
{
    const QVariant alt(QStringLiteral("alt"));
    // NULL, a blob and an empty result are three different outcomes in SQLite, but all of them
    // must give the fallback.
    EXPECT_EQ(context.Scalar(QStringLiteral("SELECT NULL"), alt), alt);
    EXPECT_EQ(context.Scalar(QStringLiteral("SELECT x'01'"), alt), alt);
    EXPECT_EQ(context.Scalar(QStringLiteral("SELECT 1 WHERE 0"), alt), alt);
    const QVariant half = context.Scalar(QStringLiteral("SELECT 1.5"), alt);
    EXPECT_EQ(half.typeId(), QMetaType::Double);
    EXPECT_EQ(half.toDouble(), 1.5);
    // 2^40 doubled is 2^41, which does not fit into 32 bits, so both the binding and the reading
    // have to keep 64 bits.
    const QVariant big
        = context.Scalar(QStringLiteral("SELECT ?1 * 2"), QVariant(qint64(1) << 40), alt);
    EXPECT_EQ(big.typeId(), QMetaType::LongLong);
    EXPECT_EQ(big.toLongLong(), qint64(1) << 41);
    // ScalarEx takes the fallback before the list of values, and the values fill ?1 and ?2 by
    // position.
    EXPECT_EQ(context.ScalarEx(QStringLiteral("SELECT ?1 || ?2"), alt,
                  { QStringLiteral("a"), QStringLiteral("b") }),
        QVariant(QStringLiteral("ab")));
}

TEST_F(SyncOtherContextTest, InitialiseReadsTheMetaValues)
{
    // A database without the DatabaseMeta table is no error: the call answers false and the
    // version stays at -1, the mark for unknown.
    EXPECT_FALSE(context.Initialise());
    EXPECT_FALSE(context.FDatabaseHasMeta);
    EXPECT_EQ(context.FDatabaseVersion, -1);

    context.FDatabase->Execute(QStringLiteral(
        "CREATE TABLE DatabaseMeta (name TEXT, value);"
        "INSERT INTO DatabaseMeta VALUES ('instance', 'abc-1'), ('min_sync', 2.5);"));
    // The other meta values are read, yet the answer stays false because there is no version row.
    EXPECT_FALSE(context.Initialise());
    EXPECT_TRUE(context.FDatabaseHasMeta);
    EXPECT_EQ(context.FInstanceGuID, QStringLiteral("abc-1"));
    EXPECT_EQ(context.FSupportedSync, 2.5);
    // Unknown version: MinVers passes, EnsureMinVers does not.
    EXPECT_TRUE(context.MinVers(21, true));
    EXPECT_TRUE(context.MaxVers(21, true));
    // Compared as a number, -1 would exceed -5 and raise; an unknown version is let through
    // instead.
    EXPECT_NO_THROW(context.EnsureMaxVers(-5));
    EXPECT_THROW(context.EnsureMinVers(21), EMinAppVersionException);

    context.FDatabase->Execute(QStringLiteral("INSERT INTO DatabaseMeta VALUES ('version', 20)"));
    // A second call reads the table again and now finds the version, which turns the answer to
    // true.
    EXPECT_TRUE(context.Initialise());
    EXPECT_EQ(context.FDatabaseVersion, 20);
    EXPECT_EQ(context.GetMeta(QStringLiteral("version")).typeId(), QMetaType::Int);
    EXPECT_TRUE(context.GetMeta(QStringLiteral("absent")).isNull());
}

// The apps write "version" as a number or as its text: both are read as the number. A text
// that is no number raises the conversion error instead of passing for version 0.
TEST_F(SyncOtherContextTest, VersionTextIsReadAsTheAppWroteItOrRaises)
{
    // The value column is declared TEXT here, so SQLite hands the version back as text and not as
    // an integer.
    context.FDatabase->Execute(
        QStringLiteral("CREATE TABLE DatabaseMeta (name TEXT, value TEXT);"
                       "INSERT INTO DatabaseMeta VALUES ('version', '29');"));
    EXPECT_TRUE(context.Initialise());
    EXPECT_EQ(context.FDatabaseVersion, 29);

    // Trailing characters count as an error too. 4294967325 is 2^32 + 29, so a conversion that cut
    // it to 32 bits would wrongly yield 29.
    for (const char *value : { "abc", "29x", "4294967325" }) {
        context.FDatabase->Execute(QStringLiteral("DELETE FROM DatabaseMeta"));
        context.FDatabase->Execute(
            QStringLiteral("INSERT INTO DatabaseMeta VALUES ('version', ?1)"),
            { QString::fromLatin1(value) });
        EXPECT_THROW(context.Initialise(), platform::rtl::EConvertError) << value;
    }
}

TEST_F(SyncOtherContextTest, VersionChecksOnAKnownVersion)
{
    // The version is set directly, so these checks need no DatabaseMeta table.
    context.FDatabaseVersion = 20;
    struct Case
    {
        int value;
        bool min;
        bool max;
    };
    // MinVers holds when the known version is at least the value, MaxVers when it is at most the
    // value. With version 20, 19 passes only the first, 21 only the second and 20 both.
    const Case cases[] = { { 19, true, false }, { 20, true, true }, { 21, false, true } };
    for (const Case &c : cases) {
        // With false as second argument the checks only answer; with true a failed one raises,
        // just as the Ensure methods do.
        EXPECT_EQ(context.MinVers(c.value, false), c.min) << c.value;
        EXPECT_EQ(context.MaxVers(c.value, false), c.max) << c.value;
        if (c.min)
            EXPECT_NO_THROW(context.EnsureMinVers(c.value));
        else
            EXPECT_THROW(context.MinVers(c.value, true), EMinAppVersionException);
        if (c.max)
            EXPECT_NO_THROW(context.EnsureMaxVers(c.value));
        else
            EXPECT_THROW(context.EnsureMaxVers(c.value), EMaxAppVersionException);
    }
    // The requested version comes first in the message and the found one second; both exception
    // types share the wording.
    EXPECT_EQ(messageOf<EMinAppVersionException>([&] { context.EnsureMinVers(21); }),
        QStringLiteral("A app having a database-version of 21 was expected but a version of 20 "
                       "was found."));
    EXPECT_EQ(messageOf<EMaxAppVersionException>([&] { context.MaxVers(19, true); }),
        QStringLiteral("A app having a database-version of 19 was expected but a version of 20 "
                       "was found."));
}
