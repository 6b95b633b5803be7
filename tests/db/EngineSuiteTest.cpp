// The same insert, update, select, transaction and schema expectations on every engine that
// can run here: SQLite on a file and the MariaDB server that the test script starts.
#include "DbTestSupport.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "db/ResultRows.h"

#include "platform/rtl/DateTime.h"

#include <QUuid>

#include <random>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

using namespace db;
using platform::rtl::EncodeDateTime;

namespace {

// The engine types share an interface that EngineSuite relies on: open() gives a connected handler
// and seedAutoIncrement sets the next ID.
struct SqliteEngine
{
    // Lives as long as the engine object, which the suite declares before its handler, so the
    // handler is closed before the folder goes.
    QTemporaryDir dir;
    std::unique_ptr<TDatabaseHandler> open()
    {
        TDatabaseConfigOptions options = TDatabaseConfigOptions::Empty();
        options.SqliteDateTimeFormat = dtfString;
        return TDatabaseHandler::FromFile(
            dftSqlite, options, dir.filePath(QStringLiteral("engine.db3")));
    }
    // Makes the next generated ID of the table `next`.
    static void seedAutoIncrement(TDatabaseHandler &h, const QString &table, int64_t next)
    {
        // SQLite numbers new rows after the largest ID, so a row with next - 1 is enough: for
        // 3000000000 it stores ID 2999999999. That seed row stays in the table and counts in later
        // selects.
        h.ExecSQL(QStringLiteral("INSERT INTO ") + h.QuoteIdentifier(table)
                + QStringLiteral(" (ID, Name, State) VALUES (:p1, 'seed', 0)"),
            { qlonglong(next - 1) });
    }
};

struct MariaDbEngine
{
    // Reports missing settings by exception, because it returns a handler, while GTEST_SKIP and
    // FAIL can only be used in a function that returns void. SetUp catches both types and turns
    // them into a skip or a failure.
    std::unique_ptr<TDatabaseHandler> open()
    {
        TDatabaseConfig config;
        switch (dbtest::mariaDbConfig(config)) {
        case dbtest::MariaDbSettings::Skip:
            throw Skipped();
        case dbtest::MariaDbSettings::Missing:
            throw Missing();
        default:
            return TDatabaseHandler::FromConfig(config);
        }
    }
    struct Skipped
    {
    };
    struct Missing
    {
    };
    static void seedAutoIncrement(TDatabaseHandler &h, const QString &table, int64_t next)
    {
        // Moves the counter itself, so unlike the SQLite version it adds no row.
        h.ExecSQL(QStringLiteral("ALTER TABLE ") + h.QuoteIdentifier(table)
            + QStringLiteral(" AUTO_INCREMENT = ") + QString::number(next));
    }
};

// Written once and instantiated for each engine type. Tests reach the members through this->,
// because the base class depends on the template parameter and its names are not looked up
// otherwise.
template <typename Engine> class EngineSuite : public ::testing::Test
{
protected:
    void SetUp() override
    {
        try {
            h = engine.open();
        } catch (const MariaDbEngine::Skipped &) {
            GTEST_SKIP() << "MariaDB tests skipped (ZOK_TEST_MARIADB=skip)";
        } catch (const MariaDbEngine::Missing &) {
            FAIL() << dbtest::mariaDbMissingText();
        }
        // Tests may run side by side on one server: every test has tables of its own.
        const QString suffix = QUuid::createUuid().toString(QUuid::Id128).left(10);
        table = QStringLiteral("t_") + suffix;
        renamed = QStringLiteral("r_") + suffix;
        auto creator = h->CreateTable(table);
        creator->AddPrimaryKeyField(QStringLiteral("ID"), true);
        creator->AddField(ftString, QStringLiteral("Name"), 50);
        creator->AddField(ftInteger, QStringLiteral("State"), 0, true, QStringLiteral("0"));
        creator->AddField(ftDateTime, QStringLiteral("Changed"));
        creator->AddField(ftFloat, QStringLiteral("Ratio"));
        creator->AddField(ftBlob, QStringLiteral("Data"));
        creator->AddCheck(QStringLiteral("State >= 0"));
        ASSERT_TRUE(creator->Execute());
    }

    void TearDown() override
    {
        // A skipped or failed open leaves h null, yet TearDown still runs.
        if (!h)
            return;
        // SchemaOperations renames its table and may stop at either name, so both are looked up
        // before deleting.
        for (const QString &name : { table, renamed })
            if (h->TableExists(name))
                h->DeleteTable(name);
    }

    // Leaves the other columns unset, which the tests use to meet NULLs and column defaults. The
    // last argument asks Insert for the generated ID.
    int64_t insertRow(const QString &name, int state)
    {
        TDatabaseValues values;
        values.Add(QStringLiteral("Name"), name);
        values.Add(QStringLiteral("State"), state);
        return h->Insert(table, values, true);
    }

    // The default of -1 cannot be mistaken for a real count.
    int count() { return h->CalcInt32(QStringLiteral("SELECT count(*) FROM ") + quoted(), -1); }
    QString quoted() const { return h->QuoteIdentifier(table); }

    Engine engine;
    std::unique_ptr<TDatabaseHandler> h;
    QString table;
    QString renamed;
};

using Engines = ::testing::Types<SqliteEngine, MariaDbEngine>;
// Runs each TYPED_TEST once for SQLite and once for MariaDB, with TypeParam naming the engine.
TYPED_TEST_SUITE(EngineSuite, Engines);

TYPED_TEST(EngineSuite, InsertUpdateAndReadBackEveryKindOfValue)
{
    TDatabaseHandler &h = *this->h;
    // A leap day one second before its last, so a slip in the date or the time shows in the
    // comparison.
    const platform::rtl::TDateTime changed = EncodeDateTime(2024, 2, 29, 23, 59, 58, 0);
    TDatabaseValues values;
    values.Add(QStringLiteral("Name"), QStringLiteral("Grüße €"));
    values.Add(QStringLiteral("State"), 3);
    values.AddDateTime(QStringLiteral("Changed"), changed);
    values.Add(QStringLiteral("Ratio"), 2.5);
    // Text goes into the blob as one byte per character: U+00C4 is expected below as the single
    // byte C4, not as the UTF-8 pair C3 84.
    values.AddBlobText(QStringLiteral("Data"), QStringLiteral("Ä\x01"), false);
    const int64_t first = h.Insert(this->table, values, true);
    const int64_t second = this->insertRow(QStringLiteral("zwei"), 0);
    EXPECT_GT(first, 0);
    // No other test writes to this table, so the two generated IDs must be neighbours.
    EXPECT_EQ(second, first + 1);

    TDatabaseQuery *q = h.OpenSQL(QStringLiteral("SELECT ID, Name, State, Changed, Ratio, Data "
                                                 "FROM ")
            + this->quoted() + QStringLiteral(" WHERE ID = :pID"),
        { qlonglong(first) });
    ASSERT_TRUE(q->HasMoreRows());
    EXPECT_EQ(q->FieldAsInt64(0, 0), first);
    EXPECT_EQ(q->FieldAsString(1, QString()), QStringLiteral("Grüße €"));
    EXPECT_EQ(q->FieldAsInt32(2, -1), 3);
    EXPECT_NEAR(q->FieldAsDateTime(3, 0), changed, 1e-9);
    EXPECT_EQ(q->FieldAsDouble(4, 0), 2.5);
    EXPECT_EQ(q->FieldAsBlob(5), QByteArray("\xC4\x01"));
    // State holds 3: a value other than 0 reads as true, not just 1.
    EXPECT_TRUE(q->FieldAsBool(2, false));
    q->Next();
    EXPECT_FALSE(q->HasMoreRows());
    q->Close();

    TDatabaseValues change;
    change.Add(QStringLiteral("Name"), QStringLiteral("geändert"));
    change.AddNull(QStringLiteral("Ratio"));
    // The result is the number of rows changed. With no row of that ID it is 0, unless the last
    // argument is true, which turns the miss into an EUpdateException.
    EXPECT_EQ(h.Update(this->table, change, first, true), 1);
    EXPECT_EQ(h.Update(this->table, change, first + 100), 0);
    EXPECT_THROW(h.Update(this->table, change, first + 100, true), EUpdateException);
    q = h.OpenSQL(QStringLiteral("SELECT Name, Ratio, Changed FROM ") + this->quoted()
        + QStringLiteral(" ORDER BY ID"));
    EXPECT_EQ(q->FieldAsString(0, QString()), QStringLiteral("geändert"));
    // Ratio was set to NULL by the update, so the caller's default comes back, and FieldIsNull
    // tells this from a stored -1.
    EXPECT_EQ(q->FieldAsDouble(1, -1), -1);
    EXPECT_TRUE(q->FieldIsNull(1));
    q->Next();
    // The second row came from insertRow, which sets no date, so the default 7 is returned.
    EXPECT_EQ(q->FieldAsDateTime(2, 7), 7);
    q->Close();
}

TYPED_TEST(EngineSuite, SelectsWithParametersScalarsAndFilters)
{
    TDatabaseHandler &h = *this->h;
    // Rows n1, n3 and n5 get State 1, n2 and n4 get State 0, hence the count of 3 below.
    for (int i = 1; i <= 5; ++i)
        this->insertRow(QStringLiteral("n%1").arg(i), i % 2);
    EXPECT_EQ(h.CalcInt32(QStringLiteral("SELECT count(*) FROM ") + this->quoted()
                      + QStringLiteral(" WHERE State = :p1"),
                  -1, { 1 }),
        3);
    EXPECT_EQ(h.CalcString(QStringLiteral("SELECT Name FROM ") + this->quoted()
                      + QStringLiteral(" WHERE Name = :p1"),
                  { QStringLiteral("n4") }),
        QStringLiteral("n4"));
    // No row matches, so the caller's default is the result and no error is raised.
    EXPECT_EQ(h.CalcInt32(QStringLiteral("SELECT State FROM ") + this->quoted()
                      + QStringLiteral(" WHERE Name = 'none'"),
                  -1),
        -1);
    TDatabaseQuery *q
        = h.OpenSQL(h.GetRowLimitedStatement(QStringLiteral("SELECT Name, State FROM ")
                + this->quoted() + QStringLiteral(" ORDER BY ID"),
            4));
    // The limit is applied by the statement, before the filter: n1 to n4 are fetched. Filtering on
    // State=1 then leaves n1 and n3, while n5, which would also match, was not read.
    EXPECT_EQ(q->RecordCount(), 4);
    q->SetFilter(QStringLiteral("State=1"));
    q->SetFiltered(true);
    QStringList names;
    for (; q->HasMoreRows(); q->Next())
        names.append(q->FieldAsString(0, QString()));
    EXPECT_EQ(names, (QStringList { QStringLiteral("n1"), QStringLiteral("n3") }));
    q->Close();
}

TYPED_TEST(EngineSuite, TransactionsCommitRollBackAndRollBackFromInside)
{
    TDatabaseHandler &h = *this->h;
    h.BeginTransaction();
    this->insertRow(QStringLiteral("gone"), 0);
    EXPECT_TRUE(h.IsInTransaction());
    h.RollbackTransaction();
    EXPECT_FALSE(h.IsInTransaction());
    EXPECT_EQ(this->count(), 0);

    // Nested transactions: the inner commit only closes its level, and the handler is still in a
    // transaction until the outer commit makes both rows permanent.
    h.BeginTransaction();
    this->insertRow(QStringLiteral("outer"), 0);
    h.BeginTransaction();
    this->insertRow(QStringLiteral("inner"), 0);
    h.CommitTransaction();
    EXPECT_TRUE(h.IsInTransaction());
    h.CommitTransaction();
    EXPECT_EQ(this->count(), 2);

    // An inner rollback dooms the whole transaction. The outer commit must throw instead of saving
    // a part, and it also ends the transaction, so the count stays at the 2 rows from before.
    h.BeginTransaction();
    this->insertRow(QStringLiteral("outer"), 0);
    h.BeginTransaction();
    this->insertRow(QStringLiteral("inner"), 0);
    h.RollbackTransaction();
    EXPECT_THROW(h.CommitTransaction(), EDatabaseHandlerException);
    EXPECT_FALSE(h.IsInTransaction());
    EXPECT_EQ(this->count(), 2);
}

TYPED_TEST(EngineSuite, IdsBeyond32BitsComeBackWhole)
{
    TDatabaseHandler &h = *this->h;
    // 3000000000 is above 2147483647, the largest signed 32-bit number. An ID squeezed through an
    // int would come back as -1294967296.
    TypeParam::seedAutoIncrement(h, this->table, 3000000000LL);
    EXPECT_EQ(this->insertRow(QStringLiteral("big"), 0), 3000000000LL);
    // erInsertedID makes ExecSQL return the new ID rather than its usual result, and LastInsertID
    // must agree with it.
    EXPECT_EQ(h.ExecSQL(QStringLiteral("INSERT INTO ") + this->quoted()
                      + QStringLiteral(" (Name, State) VALUES (:p1, :p2)"),
                  { QStringLiteral("bigger"), 0 }, erInsertedID),
        3000000001LL);
    EXPECT_EQ(h.LastInsertID(), 3000000001LL);
}

TYPED_TEST(EngineSuite, SchemaOperations)
{
    TDatabaseHandler &h = *this->h;
    const QString &table = this->table;
    // Table, field and index names are matched without regard to case, as the upper and lower case
    // lookups in this test show.
    EXPECT_TRUE(h.TableExists(table.toUpper()));
    // An existing table is refused when the creator is asked for, before fields are added or
    // Execute is called.
    EXPECT_THROW(h.CreateTable(table), EDatabaseHandlerException);
    EXPECT_EQ(h.GetFieldNames(table),
        (QStringList { QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("State"),
            QStringLiteral("Changed"), QStringLiteral("Ratio"), QStringLiteral("Data") }));
    EXPECT_TRUE(h.AddField(table, QStringLiteral("Note"), ftMemo));
    // "note" is the field added just before, so nothing is changed and the result is false.
    EXPECT_FALSE(h.AddField(table, QStringLiteral("note"), ftMemo));
    auto editor = h.AlterTable(table);
    // Name exists already and must be passed over without failing the edit, while Extra is still
    // added.
    editor->AddField(ftString, QStringLiteral("Name"), 50);
    editor->AddField(ftInteger, QStringLiteral("Extra"), 0, false, QStringLiteral("5"));
    EXPECT_TRUE(editor->Execute());
    EXPECT_TRUE(h.FieldExists(table, QStringLiteral("extra")));
    this->insertRow(QStringLiteral("x"), 0);
    // insertRow does not mention Extra, so the 5 comes from the column default.
    EXPECT_EQ(h.CalcInt32(QStringLiteral("SELECT Extra FROM ") + this->quoted(), -1), 5);

    // The check constraint holds.
    EXPECT_THROW(this->insertRow(QStringLiteral("negative"), -1), EDatabaseEngineException);

    // The last argument makes the index unique over Name and State together. The row ("x", 0) is
    // in the table by now, so inserting the same pair again must fail at the engine.
    h.AddIndex(table, QStringLiteral("ix_") + table,
        { QStringLiteral("Name"), QStringLiteral("State") }, true);
    EXPECT_TRUE(h.IndexExists(table, QStringLiteral("IX_") + table));
    EXPECT_THROW(this->insertRow(QStringLiteral("x"), 0), EDatabaseEngineException);
    h.DeleteIndex(table, QStringLiteral("ix_") + table);
    EXPECT_FALSE(h.IndexExists(table, QStringLiteral("ix_") + table));

    h.RenameTable(table, this->renamed);
    EXPECT_FALSE(h.TableExists(table));
    EXPECT_TRUE(h.TableExists(this->renamed));
    h.DeleteTable(this->renamed);
    EXPECT_FALSE(h.TableExists(this->renamed));
}

} // namespace

// The stored rows of a result against its fields, over random rows of every awkward kind: a
// reader that takes a value, or a text's bytes, straight from the rows gets what the field
// gives on that row.
TYPED_TEST(EngineSuite, StoredRowsGiveWhatTheFieldsGive)
{
    TDatabaseHandler &h = *this->h;
    // The fixed seed lets a failing row turn up again in the next run of the same build.
    std::mt19937 random(20261220U);
    // Both ends are included: pick(0, 8) gives nine values, the last of which lands in the default
    // case.
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // 44 characters but 84 bytes in UTF-8, since each of the 40 leading letters takes two. Cutting
    // it at a random length in case 6 gives texts whose byte and character counts differ.
    const QString longText = QString(40, QChar(0x00FC)) + QStringLiteral("Ende");
    for (int i = 0; i < 300; ++i) {
        QVariant name;
        switch (pick(0, 8)) {
        // name stays an empty variant and is written as NULL.
        case 0:
            break;
        case 1:
            name = QString(QLatin1String(""));
            break;
        case 2:
            name = QString::number(pick(-5, 99999));
            break;
        case 3:
            name = pick(-5, 99999);
            break;
        case 4:
            // Half of a surrogate pair on its own, which has no valid UTF-8 form.
            name = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
            break;
        // On MariaDB this case leaves name empty, so the row gets a NULL.
        case 5:
            // Bytes that are no UTF-8 in a text column: the server refuses them.
            if constexpr (std::is_same_v<TypeParam, SqliteEngine>)
                name = QByteArray("\xFF\xC3 x", 4);
            break;
        case 6:
            name = longText.left(pick(0, longText.size()));
            break;
        case 7:
            name = 0.5 * pick(-9, 9);
            break;
        default:
            // A character beyond U+FFFF: two QChars in the QString, four bytes in UTF-8.
            name = QStringLiteral("Grüße \U0001F600");
            break;
        }
        QVariant data;
        // About one row in three gets a blob, of 0 to 40 equal bytes; the others get NULL.
        if (pick(0, 2) == 0)
            data = QByteArray(pick(0, 40), char(pick(0, 255)));
        h.ExecSQL(QStringLiteral("INSERT INTO ") + this->quoted()
                + QStringLiteral(" (Name, State, Ratio, Data) VALUES (:p1, :p2, :p3, :p4)"),
            { name, pick(0, 3), pick(0, 1) ? QVariant(0.25 * pick(-8, 8)) : QVariant(), data });
    }
    // Case 5 bound its bytes as a blob; the cast stores the same four bytes, FF C3 20 78, as text.
    // With IDs starting at 1, rows 3, 20, 37 and so on are changed.
    if constexpr (std::is_same_v<TypeParam, SqliteEngine>)
        h.ExecSQL(QStringLiteral("UPDATE ") + this->quoted()
            + QStringLiteral(" SET Name = CAST(X'FFC32078' AS TEXT) WHERE ID % 17 = 3"));
    // The constant last column checks a value that comes from no table field.
    TDatabaseQuery *q = h.OpenSQL(QStringLiteral("SELECT ID, Name, State, Ratio, Data, '' FROM ")
        + this->quoted() + QStringLiteral(" ORDER BY ID"));
    // Held by reference and used again after the edit at the end, so it must show the query's
    // current rows and not a copy.
    const TResultRows &rows = q->ResultRows();
    ASSERT_EQ(rows.RowCount(), 300);
    // Moves in step with the cursor, since the rows are addressed by number and the fields by the
    // current record.
    int row = 0;
    for (; !q->Eof(); q->Next(), ++row) {
        for (int c = 0; c < q->FieldCount(); ++c) {
            const TDatabaseField &field = q->Fields(c);
            const std::string where = "row " + std::to_string(row) + " column " + std::to_string(c);
            EXPECT_EQ(rows.Value(row, c), field.Value()) << where;
            switch (rows.Kind(row, c)) {
            case TResultRows::rkNull:
                EXPECT_TRUE(field.IsNull()) << where;
                break;
            // The raw bytes go through the same UTF-8 decoding a direct reader would use, so
            // broken sequences must turn into the same replacement characters that the field
            // gives.
            case TResultRows::rkText:
                EXPECT_EQ(QString::fromUtf8(rows.TextBytes(row, c)), field.AsString()) << where;
                EXPECT_FALSE(field.IsNull()) << where;
                break;
            // A variant may hold a null or a value, so the kind alone does not settle it and the
            // two null checks are compared.
            case TResultRows::rkVariant:
                EXPECT_EQ(VarIsEmptyOrNull(rows.Value(row, c)), field.IsNull()) << where;
                break;
            default:
                EXPECT_FALSE(field.IsNull()) << where;
                break;
            }
        }
    }
    // Shows that the cursor reached every stored row, or the comparisons above would have covered
    // only some of them.
    EXPECT_EQ(row, 300);
    // A posted edit replaces the stored values it wrote.
    q->First();
    q->Next();
    // Marks ID as the key, so that Post can tell which row to update.
    q->Fields(0).SetProviderFlags(pfInUpdate | pfInWhere | pfInKey);
    q->Edit();
    q->Fields(1).SetAsString(QStringLiteral("neu"));
    q->Post();
    // First and Next put the cursor on the second record, which is row 1 when counted from 0.
    EXPECT_EQ(rows.Value(1, 1), QVariant(QStringLiteral("neu")));
    EXPECT_EQ(rows.Value(1, 1), q->Fields(1).Value());
    q->Close();
}
