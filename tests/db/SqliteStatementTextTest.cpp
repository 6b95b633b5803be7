#include "DbTestSupport.h"

#include "db/SqliteBackend.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>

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

namespace {

// A result's columns and rows as SQLite gives them to a statement prepared afresh: the names,
// the declared types (a column without one typed by the first row's value, text without a
// row), the origins, and every value as text with its storage class.
QStringList freshResult(sqlite3 *Db, const QString &Sql, const QVariantList &Values)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(Db, Sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
        return { QStringLiteral("prepare failed") };
    for (int i = 0; i < Values.size(); ++i) {
        if (Values[i].isNull())
            sqlite3_bind_null(stmt, i + 1);
        else if (Values[i].typeId() == QMetaType::LongLong)
            sqlite3_bind_int64(stmt, i + 1, Values[i].toLongLong());
        else if (Values[i].typeId() == QMetaType::Double)
            sqlite3_bind_double(stmt, i + 1, Values[i].toDouble());
        else if (Values[i].typeId() == QMetaType::QByteArray)
            sqlite3_bind_blob(stmt, i + 1, Values[i].toByteArray().constData(),
                int(Values[i].toByteArray().size()), SQLITE_TRANSIENT);
        else
            sqlite3_bind_text(
                stmt, i + 1, Values[i].toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
    }
    QStringList out;
    const bool row = sqlite3_step(stmt) == SQLITE_ROW;
    const int n = sqlite3_column_count(stmt);
    for (int i = 0; i < n; ++i) {
        TFieldType type = SqliteDeclaredFieldType(sqlite3_column_decltype(stmt, i));
        if (type == ftUnknown) {
            const int storage = row ? sqlite3_column_type(stmt, i) : SQLITE_TEXT;
            type = storage == SQLITE_INTEGER ? ftLargeint
                : storage == SQLITE_FLOAT    ? ftFloat
                : storage == SQLITE_BLOB     ? ftBlob
                                             : ftWideString;
        }
        const char *table = sqlite3_column_table_name(stmt, i);
        const char *origin = sqlite3_column_origin_name(stmt, i);
        out << QStringLiteral("%1:%2:%3.%4")
                   .arg(QString::fromUtf8(sqlite3_column_name(stmt, i)))
                   .arg(int(type))
                   .arg(QString::fromUtf8(table ? table : ""),
                       // A field without an origin column is known by its name.
                       QString::fromUtf8(
                           origin && *origin ? origin : sqlite3_column_name(stmt, i)));
    }
    for (bool more = row; more; more = sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList values;
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_NULL:
                values << QStringLiteral("null");
                break;
            case SQLITE_INTEGER:
                values << QStringLiteral("i") + QString::number(sqlite3_column_int64(stmt, i));
                break;
            case SQLITE_FLOAT:
                values << QStringLiteral("f")
                        + QString::number(sqlite3_column_double(stmt, i), 'g', 17);
                break;
            case SQLITE_BLOB:
                values << QStringLiteral("b")
                        + QString::fromLatin1(
                            QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, i)),
                                sqlite3_column_bytes(stmt, i))
                                .toHex());
                break;
            default:
                values << QStringLiteral("t")
                        + QString::fromUtf8(
                            reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)));
                break;
            }
        }
        out << values.join(u'|');
    }
    sqlite3_finalize(stmt);
    return out;
}

// The same through the handler: the fields' names, types and origins, and the rows' values.
QStringList handlerResult(TDatabaseHandler &Handler, const QString &Sql, const QVariantList &Values)
{
    TDatabaseQuery *q = Handler.OpenSQL(Sql, Values);
    QStringList out;
    for (int i = 0; i < q->FieldCount(); ++i) {
        const TDatabaseField &f = q->Fields(i);
        out << QStringLiteral("%1:%2:%3.%4")
                   .arg(f.FieldName())
                   .arg(int(f.DataType()))
                   .arg(f.OriginTable(), f.Origin());
    }
    for (; !q->Eof(); q->Next()) {
        QStringList values;
        for (int i = 0; i < q->FieldCount(); ++i) {
            const QVariant &v = q->Fields(i).ValueRef();
            switch (v.typeId()) {
            case QMetaType::UnknownType:
            case QMetaType::Nullptr:
                values << QStringLiteral("null");
                break;
            case QMetaType::LongLong:
                values << QStringLiteral("i") + QString::number(v.toLongLong());
                break;
            case QMetaType::Double:
                values << QStringLiteral("f") + QString::number(v.toDouble(), 'g', 17);
                break;
            case QMetaType::QByteArray:
                values << QStringLiteral("b") + QString::fromLatin1(v.toByteArray().toHex());
                break;
            default:
                values << QStringLiteral("t") + v.toString();
                break;
            }
        }
        out << values.join(u'|');
    }
    q->Close();
    return out;
}

} // namespace

// Statements run again and again from the kept statements, with columns of declared types and
// columns typed by each result's first value (aggregates, expressions, bound values of every
// storage class, empty results): each run describes and reads its result as a statement
// prepared afresh would.
TEST(SqliteStatementTextTest, SeededRunsDescribeTheirResultsAsAFreshStatement)
{
    dbtest::SqliteFixture f;
    f.handler->ExecSQL(QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, G TEXT, "
                                      "N INTEGER, R REAL, V)"));
    const QStringList statements {
        QStringLiteral("SELECT MAX([ID]) FROM T"),
        QStringLiteral("SELECT MAX([ID]) AS M, COUNT(*) FROM T WHERE N = ?1"),
        QStringLiteral("SELECT [ID], G, V FROM T WHERE [ID] = ?1"),
        QStringLiteral("SELECT (SELECT MAX([ID]) FROM T), [t].[ID], [t].G FROM (SELECT 1) AS [o] "
                       "LEFT JOIN T AS [t] ON [t].[ID] = ?1"),
        QStringLiteral("SELECT ?1 AS A, V, N + ?1 AS S FROM T WHERE N = 1 ORDER BY [ID]"),
        QStringLiteral("SELECT V, MIN(R) FROM T WHERE G = ?1"),
        QStringLiteral("SELECT CASE WHEN ?1 > 2 THEN R ELSE G END AS C, V FROM T ORDER BY [ID] "
                       "LIMIT 3"),
    };
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(f.path().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    std::mt19937 random(1275);
    const auto pick = [&random](int N) { return int(random() % unsigned(N)); };
    const auto anyValue = [&]() -> QVariant {
        switch (pick(5)) {
        case 0:
            return QVariant();
        case 1:
            return qint64(pick(5));
        case 2:
            return 0.5 * pick(9);
        case 3:
            return QByteArray(1 + pick(3), char('a' + pick(3)));
        default:
            return QStringLiteral("g%1").arg(pick(4));
        }
    };
    QHash<QString, QSet<QString>> headers;
    for (int step = 0; step < 600; ++step) {
        if (pick(3) == 0) {
            if (pick(4) == 0)
                f.handler->ExecSQL(
                    QStringLiteral("DELETE FROM T WHERE [ID] = (SELECT MAX([ID]) FROM T)"));
            else
                f.handler->ExecSQL(
                    QStringLiteral("INSERT INTO T (G, N, R, V) VALUES (?1, ?2, ?3, ?4)"),
                    { QStringLiteral("g%1").arg(pick(4)), qint64(pick(3)), 0.25 * pick(8),
                        anyValue() });
        }
        const QString &sql = statements[pick(int(statements.size()))];
        const QVariantList values
            = sql.contains(QStringLiteral("?1")) ? QVariantList { anyValue() } : QVariantList {};
        const QStringList fresh = freshResult(raw, sql, values);
        ASSERT_EQ(handlerResult(*f.handler, sql, values).join(u'\n').toStdString(),
            fresh.join(u'\n').toStdString())
            << "step " << step << ": " << sql.toStdString();
        headers[sql].insert(fresh.mid(0, 3).join(u','));
    }
    sqlite3_close(raw);
    // The runs must give undeclared columns more than one type, or the comparison shows
    // nothing.
    int varied = 0;
    for (const QSet<QString> &seen : headers)
        varied += seen.size() > 1 ? 1 : 0;
    EXPECT_GE(varied, 4);
}
