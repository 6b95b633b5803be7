#include "DbTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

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

namespace {

// The names and types of a query's fields, as "NAME:type" in their order.
QStringList describe(TDatabaseQuery &q)
{
    QStringList fields;
    for (int i = 0; i < q.FieldCount(); ++i)
        fields.append(
            q.Fields(i).FieldName() + u':' + QString::number(int(q.Fields(i).DataType())));
    return fields;
}

QString field(const char *name, TFieldType type)
{
    return QString::fromLatin1(name) + u':' + QString::number(int(type));
}

} // namespace

// A statement kept ready describes its columns as the schema stands when it runs: a change
// made after it was prepared, on its own connection or on another one of the same file,
// shows up in the names and types of its next result.
TEST(SqliteStatementTextTest, ColumnsFollowASchemaChangedAfterPreparing)
{
    dbtest::SqliteFixture f;
    f.handler->ExecSQL(QStringLiteral("CREATE TABLE T (X INTEGER, Y TEXT)"));
    f.handler->ExecSQL(QStringLiteral("INSERT INTO T VALUES (1, 'eins')"));
    const QString select = QStringLiteral("SELECT * FROM T");
    const auto columnsNow = [&] {
        TDatabaseQuery *q = f.handler->OpenSQL(select);
        const QStringList fields = describe(*q);
        q->Close();
        return fields;
    };
    const QStringList before { field("X", ftLargeint), field("Y", ftWideMemo) };
    // Twice: the second run takes the statement (and its description) kept from the first.
    EXPECT_EQ(columnsNow(), before);
    EXPECT_EQ(columnsNow(), before);

    f.handler->ExecSQL(QStringLiteral("ALTER TABLE T ADD COLUMN Z DATETIME"));
    const QStringList added { field("X", ftLargeint), field("Y", ftWideMemo),
        field("Z", ftDateTime) };
    EXPECT_EQ(columnsNow(), added);
    EXPECT_EQ(columnsNow(), added);

    // Another connection replaces the table: same names, other types.
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(f.path().toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other,
                  "DROP TABLE T; CREATE TABLE T (X GUID, Y BLOB); "
                  "INSERT INTO T VALUES ('a', x'01')",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(other);
    const QStringList replaced { field("X", ftGuid), field("Y", ftBlob) };
    EXPECT_EQ(columnsNow(), replaced);
    EXPECT_EQ(columnsNow(), replaced);

    // A column without a declared type takes each result's first value: never kept.
    const QString untyped = QStringLiteral("SELECT :v AS V");
    for (const auto &[value, type] : { std::pair { QVariant(7), ftLargeint },
             std::pair { QVariant(QStringLiteral("sieben")), ftWideString },
             std::pair { QVariant(7.5), ftFloat } }) {
        TDatabaseQuery *q = f.handler->OpenSQL(untyped, QVariantList { value });
        EXPECT_EQ(
            describe(*q), QStringList { QString::fromLatin1("V:") + QString::number(int(type)) });
        q->Close();
    }
}
