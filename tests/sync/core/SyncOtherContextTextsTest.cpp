#include "sync/core/SQLite3Database.h"
#include "sync/core/SyncOtherContext.h"

#include "db/DatabaseExceptions.h"
#include "db/DatabaseValues.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace synchronisation;

namespace {

class TDeviceContext : public TSyncOtherContext
{
public:
    std::int64_t GetID(TDataInfo *, const QUuid &) override { return 0; }
};

db::TDatabaseValues valuesOf(std::initializer_list<std::pair<const char *, int>> Columns)
{
    db::TDatabaseValues values;
    for (const auto &[name, value] : Columns)
        values.Add(QString::fromLatin1(name), value);
    return values;
}

// The context keeps the statement texts it built; a row written after another with other
// columns, in another order or into another table must still get its own text.
class SyncOtherContextTextsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        context.FDatabase->Open(dir.filePath(QStringLiteral("AppData.db3")));
        context.FDatabase->Execute(QStringLiteral("CREATE TABLE one (a, b, c);"
                                                  "CREATE TABLE two (a, b, c);"));
    }
    QString row(const QString &Table, std::int64_t ID)
    {
        return context
            .Scalar(QStringLiteral("SELECT IFNULL(a, '-') || IFNULL(b, '-') || IFNULL(c, '-') "
                                   "FROM ")
                    + Table + QStringLiteral(" WHERE rowid=?1"),
                qint64(ID), QString())
            .toString();
    }
    // The text the failing update names in its message.
    QString updateText(const db::TDatabaseValues &Values, const QString &Table)
    {
        try {
            context.Update(Values, Table, std::int64_t(999), true);
        } catch (const db::EUpdateException &e) {
            return e.Message();
        }
        return QStringLiteral("<no exception>");
    }

    QTemporaryDir dir;
    TDeviceContext context;
};

} // namespace

TEST_F(SyncOtherContextTextsTest, InsertsFollowEachColumnList)
{
    struct Case
    {
        const char *table;
        std::initializer_list<std::pair<const char *, int>> columns;
        const char *row;
    };
    const Case cases[] = {
        { "one", { { "a", 1 }, { "b", 2 } }, "12-" },
        { "one", { { "a", 3 }, { "b", 4 } }, "34-" }, // the same list again
        { "one", { { "b", 5 }, { "a", 6 } }, "65-" }, // the same names in another order
        { "one", { { "a", 7 }, { "c", 8 } }, "7-8" }, // a changed column set
        { "one", { { "a", 1 }, { "b", 2 }, { "c", 3 } }, "123" }, // one column more
        { "two", { { "a", 7 }, { "c", 8 } }, "7-8" }, // another table, the same columns
        { "one", { { "c", 9 } }, "--9" }, { "two", { { "c", 5 }, { "b", 4 } }, "-45" },
        { "one", { { "b", 5 }, { "a", 6 } }, "65-" }, // back to a list built before
    };
    for (const Case &c : cases) {
        const QString table = QString::fromLatin1(c.table);
        const db::TDatabaseValues values = valuesOf(c.columns);
        const std::int64_t id = context.Insert(values, table, true);
        EXPECT_EQ(row(table, id), QString::fromLatin1(c.row)) << c.table << " " << c.row;
    }
}

TEST_F(SyncOtherContextTextsTest, UpdateTextsEqualTheBuiltOnes)
{
    const std::initializer_list<std::pair<const char *, int>> lists[] = {
        { { "a", 1 }, { "b", 2 } },
        { { "a", 3 }, { "b", 4 } },
        { { "b", 1 }, { "a", 2 } },
        { { "a", 1 }, { "c", 2 } },
        { { "a", 1 } },
        { { "a", 1 }, { "b", 2 }, { "c", 3 } },
    };
    for (const char *name : { "one", "two", "[one]" }) {
        const QString table = QString::fromLatin1(name);
        for (const auto &list : lists) {
            const db::TDatabaseValues values = valuesOf(list);
            EXPECT_EQ(updateText(values, table),
                QStringLiteral("Update made no changes! ")
                    + TSyncOtherContext::UpdateSql(values, table) + QStringLiteral(" WHERE rowid=?")
                    + QString::number(values.Count() + 1));
        }
    }
    // An update after inserts into the same table keeps the two kinds apart.
    const std::int64_t id
        = context.Insert(valuesOf({ { "a", 1 }, { "b", 2 } }), QStringLiteral("one"), true);
    EXPECT_EQ(
        context.Update(valuesOf({ { "b", 8 }, { "a", 9 } }), QStringLiteral("one"), id, true), 1);
    EXPECT_EQ(row(QStringLiteral("one"), id), QStringLiteral("98-"));
    EXPECT_EQ(context.Update(
                  valuesOf({ { "c", 5 } }), QStringLiteral("one"), QStringLiteral("a=9"), true),
        1);
    EXPECT_EQ(row(QStringLiteral("one"), id), QStringLiteral("985"));
}

TEST_F(SyncOtherContextTextsTest, RefusedNamesAreRefusedEveryTime)
{
    // A refused name builds no text, so it cannot come back from what was kept.
    for (int i = 0; i < 2; ++i) {
        db::TDatabaseValues values;
        values.Add(QStringLiteral("a]"), 1);
        EXPECT_THROW(context.Insert(values, QStringLiteral("one"), true), std::exception);
    }
    EXPECT_EQ(row(QStringLiteral("one"),
                  context.Insert(valuesOf({ { "a", 4 } }), QStringLiteral("one"), true)),
        QStringLiteral("4--"));
}
