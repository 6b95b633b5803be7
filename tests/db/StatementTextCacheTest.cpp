#include "DbTestSupport.h"

#include "db/DatabaseBackend.h"
#include "db/DatabaseHandler.h"
#include "db/DatabaseValues.h"

#include <gtest/gtest.h>

using namespace db;

namespace {

void expectSameText(const TStatementText &a, const TStatementText &b)
{
    EXPECT_EQ(a.Original, b.Original);
    EXPECT_EQ(a.Native, b.Native);
    EXPECT_EQ(a.Markers, b.Markers);
}

} // namespace

TEST(StatementTextCacheTest, ATextParsedAgainGivesTheSameResult)
{
    const QString sql = QStringLiteral("UPDATE [T] SET [A]=:p0, [B]=:p1 WHERE [ID]=:pID");
    const TStatementText first = ParseStatementText(sql);
    const TStatementText again = ParseStatementText(QString(sql.constData(), sql.size()));
    expectSameText(first, again);
    EXPECT_EQ(first.Native, QStringLiteral("UPDATE [T] SET [A]=?, [B]=? WHERE [ID]=?"));
    EXPECT_EQ(first.Markers, (QStringList { "p0", "p1", "pID" }));
    // The second one is the kept result, not a second parse.
    EXPECT_TRUE(again.Native.isSharedWith(first.Native));

    // Another text gets its own markers.
    const TStatementText other = ParseStatementText(QStringLiteral("SELECT :x, ?2"));
    EXPECT_EQ(other.Native, QStringLiteral("SELECT ?, ?"));
    EXPECT_EQ(other.Markers, (QStringList { "x", "?2" }));
}

TEST(StatementTextCacheTest, EscapeRulesAreKeptApart)
{
    // With backslash escapes the marker is inside the quoted text; without, it is not.
    const QString sql = QStringLiteral("SELECT 'x\\' :p1 '");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(ParseStatementText(sql, false).Markers, (QStringList { "p1" })) << round;
        EXPECT_TRUE(ParseStatementText(sql, true).Markers.isEmpty()) << round;
    }
}

TEST(StatementTextCacheTest, ManyTextsStayRight)
{
    // More texts than are kept: the ones parsed again after the cache started over still
    // come out as parsed the first time.
    std::vector<TStatementText> first;
    for (int i = 0; i < 700; ++i)
        first.push_back(ParseStatementText(QStringLiteral("SELECT :a%1 FROM t%1").arg(i)));
    for (int i = 699; i >= 0; --i) {
        const TStatementText again
            = ParseStatementText(QStringLiteral("SELECT :a%1 FROM t%1").arg(i));
        expectSameText(first[size_t(i)], again);
        ASSERT_EQ(again.Markers, QStringList { QStringLiteral("a%1").arg(i) });
    }
}

TEST(DatabaseValuesLookupTest, ShortAndLongListsFindTheirEntries)
{
    // Short lists look along their names, long ones through an index built on the way.
    for (const int count : { 1, 5, 24, 25, 60 }) {
        TDatabaseValues values;
        for (int i = 0; i < count; ++i)
            values.Add(QStringLiteral("Col%1").arg(i), i);
        // Names compare exactly: another case is another column.
        values.Add(QStringLiteral("COL0"), -1);
        const std::uint64_t layout = values.Layout();
        // Set again out of order: in place, order and layout kept.
        for (int i = count - 1; i >= 0; i -= 2)
            values.Add(QStringLiteral("Col%1").arg(i), 100 + i);
        ASSERT_EQ(values.Count(), count + 1) << count;
        EXPECT_EQ(values.Layout(), layout) << count;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(values.Name(i), QStringLiteral("Col%1").arg(i)) << count;
            const int expected = (count - 1 - i) % 2 == 0 ? 100 + i : i;
            EXPECT_EQ(values.Items(QStringLiteral("Col%1").arg(i)).toInt(), expected) << count;
            ASSERT_NE(values.Find(QStringLiteral("Col%1").arg(i)), nullptr) << count;
            EXPECT_EQ(values.Find(QStringLiteral("Col%1").arg(i)), &values.Item(i)) << count;
        }
        EXPECT_EQ(values.Name(count), QStringLiteral("COL0"));
        EXPECT_EQ(values.Items(QStringLiteral("COL0")).toInt(), -1);
        EXPECT_EQ(values.Find(QStringLiteral("col0")), nullptr);
        EXPECT_FALSE(values.Items(QStringLiteral("Col%1").arg(count)).isValid());

        // Cleared and filled again, the old index is gone with the old names.
        values.Clear();
        values.Add(QStringLiteral("Other"), 1);
        EXPECT_EQ(values.Find(QStringLiteral("Col0")), nullptr) << count;
        EXPECT_EQ(values.Count(), 1);
        EXPECT_EQ(values.Items(QStringLiteral("Other")).toInt(), 1);
    }
}

TEST(DatabaseValuesLookupTest, ParameterNamesBeyondTheKeptOnes)
{
    // 70 columns, one of them NULL: the positions after it move up by one, past the names
    // that are kept ready, and a second list with the NULL filled moves them back.
    dbtest::SqliteFixture f;
    QString create = QStringLiteral("CREATE TABLE W (ID INTEGER PRIMARY KEY");
    for (int i = 0; i < 70; ++i)
        create += QStringLiteral(", c%1 INTEGER").arg(i);
    f.handler->ExecSQL(create + QLatin1Char(')'));
    const auto fill = [](int nullAt) {
        TDatabaseValues values;
        for (int i = 0; i < 70; ++i) {
            if (i == nullAt)
                values.AddNull(QStringLiteral("c%1").arg(i));
            else
                values.Add(QStringLiteral("c%1").arg(i), i * 10);
        }
        return values;
    };
    TDatabaseValues withNull = fill(3);
    const std::int64_t id = f.handler->Insert(QStringLiteral("W"), withNull, true);
    EXPECT_EQ(withNull.Item(69).Par, QStringLiteral("p68"));
    EXPECT_EQ(withNull.Item(65).Par, QStringLiteral("p64"));
    EXPECT_EQ(withNull.Item(4).Par, QStringLiteral("p3"));
    TDatabaseValues full = fill(-1);
    EXPECT_EQ(f.handler->Update(QStringLiteral("W"), full, id), 1);
    EXPECT_EQ(full.Item(69).Par, QStringLiteral("p69"));
    EXPECT_EQ(full.Item(3).Par, QStringLiteral("p3"));
    for (const int column : { 2, 3, 4, 63, 64, 65, 69 })
        EXPECT_EQ(
            f.handler->CalcInt64(QStringLiteral("SELECT c%1 FROM W").arg(column), -1), column * 10)
            << column;
}
