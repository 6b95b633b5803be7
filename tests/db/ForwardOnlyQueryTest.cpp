// Forward-only queries read their rows from the engine as the cursor moves on: they must give
// the same rows and values as a query that reads all rows on opening, refuse what needs rows
// they no longer hold, and leave the connection usable for other statements meanwhile.
#include "DbTestSupport.h"

#include "db/DatabaseExceptions.h"
#include "db/DatabaseHandler.h"

#include <gtest/gtest.h>

using namespace db;

namespace {

class ForwardOnlyQueryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        h = f.handler.get();
        h->ExecSQL(QStringLiteral("CREATE TABLE R (ID INTEGER PRIMARY KEY, Name TEXT, Sort "
                                  "INTEGER, Ratio REAL, Stamp DATETIME, Data BLOB)"));
        h->ExecSQL(QStringLiteral("CREATE TABLE L (Line TEXT)"));
        for (int i = 1; i <= 300; ++i)
            h->ExecSQL(QStringLiteral("INSERT INTO R (Name, Sort, Ratio, Stamp, Data) VALUES "
                                      "(:p1, :p2, :p3, :p4, :p5)"),
                { i % 7 == 0 ? QVariant() : QVariant(QStringLiteral("Zeile %1 äß€").arg(i)),
                    i % 5 == 0 ? QVariant() : QVariant(i * 3), i * 0.25,
                    VarFromDateTime(45000.0 + i), QByteArray(i % 4, char(i)) });
    }

    // Every value of every row the query gives from its current position on, as text.
    static QStringList rowsOf(TDatabaseQuery &q)
    {
        QStringList rows;
        for (; q.HasMoreRows(); q.Next()) {
            rows << QStringLiteral("%1|%2|%3|%4|%5|%6")
                        .arg(q.FieldAsInt64(0, -1))
                        .arg(q.FieldAsString(1, QStringLiteral("<null>")))
                        .arg(q.FieldAsInt32(2, -1))
                        .arg(q.FieldAsDouble(3, -1))
                        .arg(q.FieldAsDateTime(4, -1))
                        .arg(QString::fromLatin1(q.FieldAsBlob(5).toHex()));
        }
        return rows;
    }

    QStringList read(const QString &sql, bool forwardOnly, const QString &filter = QString())
    {
        TDatabaseQuery *q = h->Prepare(sql);
        q->SetForwardOnly(forwardOnly);
        q->SetFilter(filter);
        q->SetFiltered(!filter.isEmpty());
        q->Open();
        QStringList rows = rowsOf(*q);
        q->Close();
        return rows;
    }

    dbtest::SqliteFixture f { dtfBinary };
    TDatabaseHandler *h = nullptr;
};

TEST_F(ForwardOnlyQueryTest, GivesTheRowsAndValuesOfAQueryThatReadsAllRows)
{
    const struct
    {
        const char *sql;
        const char *filter;
        int rows;
    } cases[] = {
        { "SELECT ID, Name, Sort, Ratio, Stamp, Data FROM R ORDER BY ID", "", 300 },
        { "SELECT ID, Name, Sort, Ratio, Stamp, Data FROM R ORDER BY ID DESC", "Sort > 600", 80 },
        { "SELECT ID, Name, Sort, Ratio, Stamp, Data FROM R WHERE ID > 1000", "", 0 },
        { "SELECT ID, Name, Sort, Ratio, Stamp, Data FROM R", "ID = 300", 1 },
        { "SELECT ID, Name, Sort, Ratio, Stamp, Data FROM R", "ID = 301", 0 },
    };
    for (const auto &c : cases) {
        const QString sql = QString::fromLatin1(c.sql);
        const QString filter = QString::fromLatin1(c.filter);
        const QStringList all = read(sql, false, filter);
        EXPECT_EQ(all.size(), c.rows) << c.sql << " " << c.filter;
        EXPECT_EQ(read(sql, true, filter), all) << c.sql << " " << c.filter;
    }
}

TEST_F(ForwardOnlyQueryTest, RefusesWhatNeedsRowsItNoLongerHolds)
{
    TDatabaseQuery *q = h->Prepare(QStringLiteral("SELECT ID FROM R ORDER BY ID"));
    q->SetForwardOnly(true);
    q->Open();
    EXPECT_NO_THROW(q->First()); // still on the first row
    EXPECT_EQ(q->FieldAsInt32(0, 0), 1);
    EXPECT_THROW(q->RecordCount(), EDatabaseEngineException);
    EXPECT_THROW(q->SetFiltered(true), EDatabaseEngineException);
    q->Next();
    EXPECT_EQ(q->FieldAsInt32(0, 0), 2);
    EXPECT_THROW(q->First(), EDatabaseEngineException);
    EXPECT_EQ(q->FieldAsInt32(0, 0), 2) << "the refusal moves nothing";
    q->Close();
    // The pool hands the query out again as an ordinary one.
    TDatabaseQuery *again = h->OpenSQL(QStringLiteral("SELECT ID FROM R ORDER BY ID"));
    EXPECT_FALSE(again->ForwardOnly());
    EXPECT_EQ(again->RecordCount(), 300);
    again->Close();
}

// While the cursor is open, other statements run on the same connection: writes to another
// table, a second query, an edit of the current row; a query closed half-way leaves the
// connection free for a transaction.
TEST_F(ForwardOnlyQueryTest, OtherStatementsRunWhileTheCursorIsOpen)
{
    TDatabaseQuery *q
        = h->Prepare(QStringLiteral("SELECT ID, Name FROM R WHERE ID <= 100 ORDER BY ID"));
    q->SetForwardOnly(true);
    q->Open();
    int seen = 0;
    for (; q->HasMoreRows(); q->Next()) {
        ++seen;
        const int id = q->FieldAsInt32(0, 0);
        h->ExecSQL(QStringLiteral("INSERT INTO L (Line) VALUES (:p1)"), { QString::number(id) });
        EXPECT_EQ(h->CalcInt32(QStringLiteral("SELECT COUNT(*) FROM L"), 0), seen);
        if (id == 10) {
            q->Edit();
            q->Fields(1).SetAsString(QStringLiteral("geändert"));
            q->Post();
        }
        if (id == 50)
            break;
    }
    q->Close();
    EXPECT_EQ(seen, 50);
    EXPECT_EQ(h->CalcString(QStringLiteral("SELECT Name FROM R WHERE ID = 10")),
        QStringLiteral("geändert"));
    h->BeginTransaction();
    h->ExecSQL(QStringLiteral("DELETE FROM L"));
    h->CommitTransaction();
    EXPECT_EQ(h->CalcInt32(QStringLiteral("SELECT COUNT(*) FROM L"), -1), 0);
}

} // namespace
