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
