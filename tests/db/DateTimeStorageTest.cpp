// Date-times written and read back on every engine and storage form: stamps are stored as
// their own fields (the hours daylight saving skips or repeats included), and the NULL limit
// is written in a form that every storage form reads back.
#include "DbTestSupport.h"

#include "db/DatabaseHandler.h"

#include "platform/rtl/DateTime.h"

#include <QTimeZone>
#include <QUuid>

#include <gtest/gtest.h>

using namespace db;
using platform::rtl::EncodeDateTime;
using platform::rtl::TDateTime;

namespace {

// The parameter of the suite below, from which SetUp opens a handler: with server set it goes to
// MariaDB, otherwise to a SQLite file that keeps dates in sqliteFormat.
struct Storage
{
    const char *name;
    TDatabaseTimeFormat sqliteFormat; // unused for the server
    bool server;
};

// readBack stands apart from written because a stamp below the limit comes back raised to it. The
// test also compares readBack with MinDateTimeValue to decide whether NULL is expected after a
// parameter write and an Update.
struct Stamp
{
    const char *name;
    TDateTime written;
    TDateTime readBack;
    const char *storedText; // how a text form holds it (seconds precision)
};

// Both 02:30 stamps fall on the European clock changes of 2024: in Central European time 02:30
// does not exist on 31 March and occurs twice on 27 October, so a conversion through local time
// could shift them. The last stamp lies 400 days below the limit and is expected back as the limit
// itself.
const Stamp stamps[] = {
    { "skipped hour", EncodeDateTime(2024, 3, 31, 2, 30, 0, 0),
        EncodeDateTime(2024, 3, 31, 2, 30, 0, 0), "2024-03-31 02:30:00" },
    { "repeated hour", EncodeDateTime(2024, 10, 27, 2, 30, 0, 0),
        EncodeDateTime(2024, 10, 27, 2, 30, 0, 0), "2024-10-27 02:30:00" },
    { "summer noon", EncodeDateTime(2024, 6, 1, 12, 0, 0, 0),
        EncodeDateTime(2024, 6, 1, 12, 0, 0, 0), "2024-06-01 12:00:00" },
    { "the limit", MinDateTimeValue, MinDateTimeValue, "0001-01-01 00:00:00" },
    { "before the limit", MinDateTimeValue - 400, MinDateTimeValue, "0001-01-01 00:00:00" },
};

class DateTimeStorageTest : public ::testing::TestWithParam<Storage>
{
protected:
    void SetUp() override
    {
        const Storage &s = GetParam();
        if (s.server) {
            TDatabaseConfig config;
            switch (dbtest::mariaDbConfig(config)) {
            case dbtest::MariaDbSettings::Skip:
                // GTEST_SKIP and FAIL return from SetUp, so neither case runs on into the next and
                // h stays null. Googletest then leaves out the test body but still calls TearDown.
                GTEST_SKIP() << "MariaDB tests skipped (ZOK_TEST_MARIADB=skip)";
            case dbtest::MariaDbSettings::Missing:
                FAIL() << dbtest::mariaDbMissingText();
            default:
                h = TDatabaseHandler::FromConfig(config);
            }
        } else {
            TDatabaseConfigOptions options = TDatabaseConfigOptions::Empty();
            options.SqliteDateTimeFormat = s.sqliteFormat;
            h = TDatabaseHandler::FromFile(
                dftSqlite, options, dir.filePath(QStringLiteral("dates.db3")));
        }
        // Ten hex digits of a fresh UUID keep runs that share one MariaDB server from meeting in
        // the same table.
        table = QStringLiteral("d_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
        auto creator = h->CreateTable(table);
        creator->AddPrimaryKeyField(QStringLiteral("ID"), true);
        creator->AddField(ftDateTime, QStringLiteral("V"));
        ASSERT_TRUE(creator->Execute());
    }

    void TearDown() override
    {
        // h is null when SetUp skipped or failed before opening it, and the table is missing when
        // its creation failed.
        if (h && h->TableExists(table))
            h->DeleteTable(table);
    }

    // Returns the raw variant, so that a NULL can be told from a date; readBack would hide it
    // behind its default.
    QVariant stored(int64_t id)
    {
        return h->CalcSQL(QStringLiteral("SELECT V FROM ") + h->QuoteIdentifier(table)
                + QStringLiteral(" WHERE ID = :p1"),
            { qlonglong(id) });
    }

    // A NULL gives the default -1, which matches none of the stamps, so a lost value fails the
    // comparison.
    TDateTime readBack(int64_t id)
    {
        TDatabaseQuery *q = h->OpenSQL(QStringLiteral("SELECT V FROM ") + h->QuoteIdentifier(table)
                + QStringLiteral(" WHERE ID = :p1"),
            { qlonglong(id) });
        const TDateTime value = q->FieldAsDateTime(0, -1);
        q->Close();
        return value;
    }

    // Declared before h so that it is destroyed after it: the handler lets go of the SQLite file
    // before the folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<TDatabaseHandler> h;
    QString table;
};

TEST_P(DateTimeStorageTest, StampsAreStoredAsTheirFieldsAndTheLimitReadsBack)
{
    // The other two SQLite forms hold numbers, so there is no text to compare with storedText.
    const bool textForm = GetParam().server || GetParam().sqliteFormat == dtfString;
    for (const Stamp &s : stamps) {
        TDatabaseValues values;
        values.AddDateTime(QStringLiteral("V"), s.written);
        const int64_t id = h->Insert(table, values, true);
        // The unit is a day, so 1e-9 allows for less than a tenth of a millisecond of rounding.
        EXPECT_NEAR(readBack(id), s.readBack, 1e-9) << s.name;
        if (textForm) {
            const QString text
                = h->CalcString((GetParam().server ? QStringLiteral("SELECT CAST(V AS CHAR) FROM ")
                                                   : QStringLiteral("SELECT V FROM "))
                        + h->QuoteIdentifier(table) + QStringLiteral(" WHERE ID = :p1"),
                    { qlonglong(id) }, true);
            // A prefix is enough, because an engine may append a fraction of a second to the text.
            EXPECT_TRUE(text.startsWith(QLatin1String(s.storedText)))
                << s.name << ": " << text.toStdString();
        }
        // A parameter and Update take the same way, with the NULL rule for the limit.
        const bool noDate = s.readBack == MinDateTimeValue;
        // Insert kept the limit as the date 0001-01-01, whereas the same value sent as a parameter
        // has to leave NULL in the column.
        h->ExecSQL(QStringLiteral("UPDATE ") + h->QuoteIdentifier(table)
                + QStringLiteral(" SET V = :p1 WHERE ID = :p2"),
            { VarFromDateTime(s.written), qlonglong(id) });
        if (noDate)
            EXPECT_TRUE(VarIsNull(stored(id))) << s.name << " (parameter)";
        else
            EXPECT_NEAR(readBack(id), s.readBack, 1e-9) << s.name << " (parameter)";
        h->Update(table, values, id);
        if (noDate)
            EXPECT_TRUE(VarIsNull(stored(id))) << s.name << " (update)";
        else
            EXPECT_NEAR(readBack(id), s.readBack, 1e-9) << s.name << " (update)";
    }
}

// The name function puts Storage::name into the test names, so a name may hold only letters,
// digits and underscores and must differ from the others.
INSTANTIATE_TEST_SUITE_P(Forms, DateTimeStorageTest,
    ::testing::Values(Storage { "SqliteText", dtfString, false },
        Storage { "SqliteJulianDay", dtfBinary, false },
        Storage { "SqliteDayCount", dtfDateTime, false }, Storage { "MariaDb", dtfString, true }),
    [](const ::testing::TestParamInfo<Storage> &info) { return std::string(info.param.name); });

// SQL Server and Access go the same way as MariaDB: the value bound is a date-time whose
// fields are the stamp's, and a date-time the driver returns in the skipped hour (which Qt
// holds as an invalid local time) reads back with its fields.
TEST(DateTimeStorageTest, OdbcEnginesBindAndReadTheStampsFields)
{
    const TDateTime skipped = EncodeDateTime(2024, 3, 31, 2, 30, 0, 0);
    // No server is needed here: the recording backend notes the bound values and plays back
    // scripted answers.
    for (TDatabaseConfigType type : { dctSqlServer, dctAccessMdb }) {
        dbtest::RecordingFixture f(type);
        const QString insert = QStringLiteral("INSERT INTO D (V) VALUES (:p1)");
        f.handler->ExecSQL(insert, { VarFromDateTime(skipped) });
        const auto calls = f.recording->Calls();
        ASSERT_FALSE(calls.isEmpty());
        const QDateTime bound = calls.last().Values.value(0).toDateTime();
        EXPECT_EQ(bound.date(), QDate(2024, 3, 31)) << int(type);
        EXPECT_EQ(bound.time(), QTime(2, 30)) << int(type);

        const QString select = QStringLiteral("SELECT V FROM D");
        // The answer has to be scripted before OpenSQL runs the same text, since the recording
        // finds it by the statement.
        f.recording->OnScalar(select, QDateTime(QDate(2024, 3, 31), QTime(2, 30)), ftDateTime);
        TDatabaseQuery *q = f.handler->OpenSQL(select);
        EXPECT_NEAR(q->FieldAsDateTime(0, -1), skipped, 1e-9) << int(type);
        q->Close();
    }
}

} // namespace
