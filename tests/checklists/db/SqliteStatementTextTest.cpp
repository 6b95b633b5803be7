#include "DbTestSupport.h"

#include <gtest/gtest.h>

using namespace db;

// A statement text may hold more than one statement: SQLite prepares the first, and the
// rest runs after it. A single statement with trailing blanks or semicolons is kept ready
// for its next run.
TEST(SqliteStatementTextTest, EveryStatementOfATextRunsOnce)
{
    dbtest::SqliteFixture f;
    f.handler->ExecSQL(QStringLiteral(
        "CREATE TABLE A (X INTEGER); INSERT INTO A VALUES (1);\n INSERT INTO A VALUES (2); "));
    EXPECT_EQ(f.handler->CalcInt32(QStringLiteral("SELECT count(*) FROM A"), -1), 2);

    const QString withTail = QStringLiteral("SELECT sum(X) FROM A;  \n;");
    for (int run = 0; run < 3; ++run)
        EXPECT_EQ(f.handler->CalcInt32(withTail, -1), 3) << "run " << run;

    // The first statement's parameters belong to it; the rest runs without any.
    f.handler->ExecSQL(QStringLiteral("INSERT INTO A VALUES (:x); DELETE FROM A WHERE X = 1"),
        QVariantList { 10 });
    EXPECT_EQ(f.handler->CalcString(
                  QStringLiteral("SELECT group_concat(X, ',') FROM (SELECT X FROM A ORDER BY X)")),
        QStringLiteral("2,10"));
}

// Texts are bound from a buffer of the statement that lives until the statement runs again;
// a buffer too large to keep is given back only once the rows read from it were taken.
TEST(SqliteStatementTextTest, BoundTextsLiveAsLongAsTheRowsReadFromThem)
{
    dbtest::SqliteFixture f;
    const QString big = QString(400000, QChar(0xE4)) + QStringLiteral("end");
    const QString sql = QStringLiteral("SELECT :a, :b, length(:a) UNION ALL SELECT :b, '', 0");
    for (const QString &a : { big, QStringLiteral("small"), big }) {
        TDatabaseQuery *q = f.handler->OpenSQL(sql, QVariantList { a, QStringLiteral("zwei") });
        ASSERT_EQ(q->RecordCount(), 2);
        EXPECT_EQ(q->FieldAsString(0, QString()), a);
        EXPECT_EQ(q->FieldAsString(1, QString()), QStringLiteral("zwei"));
        EXPECT_EQ(q->FieldAsInt32(2, 0), a.size());
        q->Next();
        EXPECT_EQ(q->FieldAsString(0, QString()), QStringLiteral("zwei"));
        q->Close();
    }
}
