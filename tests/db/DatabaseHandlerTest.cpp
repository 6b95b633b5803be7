/*
 * Checks how the database handler turns a configuration into driver parameters, opens a
 * connection, and answers questions about server, version, quoting and errors. Many tests run
 * against a recording backend, which keeps the parameter lines and statements it is given and
 * replays scripted answers; others open a real SQLite file. A recording has to be installed
 * through its scope, and the answers needed scripted, before the code that asks for them runs.
 * Expected values mostly sit in local case tables, one row per situation, and each row gets a
 * fresh handler unless the test says otherwise. The string format switch is shared by the whole
 * process, so the test that changes it must leave it at Unicode for the others.
 */
#include "DbTestSupport.h"

#include "db/DatabaseHandler.h"
#include "db/QtSqlBackend.h"

#include "platform/rtl/Streams.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace db;

namespace {

// Starts from Empty() so that a test varies just these four settings; the SQLite date and GUID
// formats stay at their empty defaults until a caller sets them. A blank application name, as in
// the second SQL Server row below, yields no ApplicationName line.
TDatabaseConfigOptions options(bool encrypt = false, bool trust = false,
    const QString &additional = QString(), const QString &application = QStringLiteral("Pellix"))
{
    TDatabaseConfigOptions o = TDatabaseConfigOptions::Empty();
    o.SecurityConnectionEncrypt = encrypt;
    o.SecurityConnectionTrustServerCertificate = trust;
    o.AdditionalParameters = additional;
    o.ApplicationName = application;
    return o;
}

// Compares whole lists, so the order of the parameter lines counts as well as their content. A new
// or moved line in the handler means editing the rows of that engine here.
TEST(DatabaseHandlerTest, DriverParameterLinesPerEngine)
{
    // The tail shared by both SQL Server rows. Trusting the server certificate adds no line of its
    // own: it extends this one with ";TrustServerCertificate=Yes".
    const QString sqlServerAdvanced = QStringLiteral(
        "ODBCAdvanced=ExtendedAnsiSQL=1;Integrated Security=SSPI;Persist Security Info=False");
    struct Case
    {
        // Printed on failure only, because the lists alone do not say which row broke.
        const char *name;
        TDatabaseConfig config;
        QStringList params;
    };
    // Sets both formats away from the defaults, while sqliteString changes the date format only
    // and so still expects "GUIDFormat=String". The last SQLite row passes no options at all and
    // shows the default "DateTimeFormat=Binary".
    TDatabaseConfigOptions sqliteBinaryGuid = options();
    sqliteBinaryGuid.SqliteDateTimeFormat = dtfDateTime;
    sqliteBinaryGuid.SqliteGuidFormat = guiBinary;
    TDatabaseConfigOptions sqliteString = options();
    sqliteString.SqliteDateTimeFormat = dtfString;
    // The host argument means something different per engine. SQL Server rewrites "srv:1433" to
    // "srv,1433", MySQL splits "db:3306" into Server=db and Port=3306 but keeps "db:abc" whole,
    // and Oracle passes "a:b:1521" on as the database. For file engines it is the folder: "/data"
    // and "Data.db3" give "/data/Data.db3", while the rooted "/abs/x.db3" ignores the folder. An
    // empty password still produces a "Password=" line for SQLite and Access, whereas an OS login
    // replaces the name and password lines with "OSAuthent=Yes".
    const Case cases[] = {
        { "SQL Server with name and password",
            TDatabaseConfig::Create(dctSqlServer, options(), QStringLiteral("Zok"),
                QStringLiteral("srv:1433"), QStringLiteral("sa"), QStringLiteral("pw"), false),
            { "DriverID=MSSQL", "LoginTimeout=20", "User_Name=sa", "Password=pw",
                "ApplicationName=Pellix", "Language=german", "StringFormat=Unicode", "Database=Zok",
                "Server=srv,1433", "Trusted_Connection=No", sqlServerAdvanced } },
        { "SQL Server with OS login, encryption, trust and one more line",
            TDatabaseConfig::Create(dctSqlServerNoMaintenance,
                options(
                    true, true, QStringLiteral("MultiSubnetFailover=Yes"), QStringLiteral("  ")),
                QStringLiteral("Zok"), QStringLiteral("\\\\srv/inst"), QString(), QString(), true),
            { "DriverID=MSSQL", "LoginTimeout=20", "OSAuthent=Yes", "Language=german",
                "StringFormat=Unicode", "Database=Zok", "Server=srv\\inst", "Trusted_Connection=No",
                "Encrypt=Yes", sqlServerAdvanced + QStringLiteral(";TrustServerCertificate=Yes"),
                "MultiSubnetFailover=Yes" } },
        { "SQLite in string form",
            TDatabaseConfig::Create(dctSqlite, sqliteString, QStringLiteral("Data.db3"),
                QStringLiteral("/data"), QString(), QString(), false),
            { "DriverID=SQLite", "Synchronous=Normal", "LockingMode=Normal",
                "UpdateOptions.LockWait=True", "ForeignKeys=On", "DateTimeFormat=String",
                "StringFormat=Unicode", "GUIDFormat=String",
                "Password=", "Database=/data/Data.db3" } },
        { "SQLite with day counts and binary GUIDs, rooted name",
            TDatabaseConfig::Create(dctSqlite, sqliteBinaryGuid, QStringLiteral("/abs/x.db3"),
                QStringLiteral("/data"), QString(), QStringLiteral("k"), false),
            { "DriverID=SQLite", "Synchronous=Normal", "LockingMode=Normal",
                "UpdateOptions.LockWait=True", "ForeignKeys=On", "DateTimeFormat=DateTime",
                "StringFormat=Unicode", "GUIDFormat=Binary", "Password=k",
                "Database=/abs/x.db3" } },
        { "SQLite with the default binary dates",
            TDatabaseConfig::Create(
                dctSqlite, QStringLiteral("x.db3"), QString(), QString(), QString(), false),
            { "DriverID=SQLite", "Synchronous=Normal", "LockingMode=Normal",
                "UpdateOptions.LockWait=True", "ForeignKeys=On", "DateTimeFormat=Binary",
                "StringFormat=Unicode", "GUIDFormat=String", "Password=", "Database=x.db3" } },
        { "Oracle host with colons",
            TDatabaseConfig::Create(dctOracle, QString(), QStringLiteral("a:b:1521"),
                QStringLiteral("u"), QStringLiteral("p"), false),
            { "DriverID=Ora", "User_Name=u", "Password=p", "CharacterSet=UTF8",
                "BooleanFormat=Choose", "Database=a:b:1521",
                "OracleAdvanced=ALTER SESSION SET NLS_LANGUAGE=GERMAN" } },
        { "Oracle with OS login",
            TDatabaseConfig::Create(
                dctOracle, QString(), QStringLiteral("ora"), QString(), QString(), true),
            { "DriverID=Ora", "OSAuthent=Yes", "CharacterSet=UTF8", "BooleanFormat=Choose",
                "Database=ora", "OracleAdvanced=ALTER SESSION SET NLS_LANGUAGE=GERMAN" } },
        { "MySQL with port",
            TDatabaseConfig::Create(dctMySql, QStringLiteral("zok"), QStringLiteral("db:3306"),
                QStringLiteral("u"), QStringLiteral("p"), false),
            { "DriverID=MySQL", "CharacterSet=utf8", "LoginTimeout=20", "User_Name=u", "Password=p",
                "Database=zok", "Server=db", "Port=3306" } },
        { "MySQL with a port that is no number",
            TDatabaseConfig::Create(dctMySqlShrinkable, QStringLiteral("zok"),
                QStringLiteral("db:abc"), QStringLiteral("u"), QStringLiteral("p"), false),
            { "DriverID=MySQL", "CharacterSet=utf8", "LoginTimeout=20", "User_Name=u", "Password=p",
                "Database=zok", "Server=db:abc" } },
        { "Access file",
            TDatabaseConfig::Create(dctAccessMdb, QStringLiteral("t.mdb"), QStringLiteral("/data"),
                QStringLiteral("Admin"), QString(), false),
            { "DriverID=MSAcc", "LockingMode=Normal", "StringFormat=Unicode", "User_Name=Admin",
                "Password=", "Database=/data/t.mdb",
                "ODBCAdvanced=ExtendedAnsiSQL=1;Mode=Share Deny None;Persist Security Info=False;"
                "Database Locking Mode=0;Global Partial Bulk Ops=2;Global Bulk "
                "Transactions=1;Create "
                "System Database=False;Encrypt Database=False;Don't Copy Locale on Compact=False;"
                "Compact Without Replica Repair=False;Registry Path=\"\";SFP=False" } },
    };
    for (const Case &c : cases) {
        dbtest::RecordingFixture f(c.config, llNone);
        // The list is read from both ends: what the backend received on opening, and what the
        // handler reports afterwards. They must agree, or the handler would describe a connection
        // other than the one it opened.
        EXPECT_EQ(f.recording->ConnectionParams(), c.params) << c.name;
        EXPECT_EQ(f.handler->ConnectionParams(), c.params) << c.name;
    }
}

// The workgroup file is looked for next to the database under the same base name, so "t.accdb"
// leads to "t.mdw". The database file itself is never created, which works because the recording
// backend opens nothing on disk.
TEST(DatabaseHandlerTest, AccessUsesAWorkgroupFileOnlyWhenItExists)
{
    QTemporaryDir dir;
    const QString mdb = dir.filePath(QStringLiteral("t.accdb"));
    {
        // The inner block ends this handler before the workgroup file appears, so the second
        // fixture has to make its own decision. The ".accdb" ending is what selects
        // dctAccessAccdb, since dftAccess covers both Access formats.
        dbtest::RecordingFixture f(TDatabaseConfig::FromFile(dftAccess, mdb), llNone);
        EXPECT_EQ(f.handler->GetConfig().DatabaseType, dctAccessAccdb);
        EXPECT_FALSE(HasParam(f.recording->ConnectionParams(), QStringLiteral("SystemDB")));
        EXPECT_EQ(f.handler->ServerLabel(), QStringLiteral("Microsoft Access"));
        EXPECT_TRUE(f.handler->HasSizeLimit());
        // 2 GiB, that is 2 * 1073741824 bytes.
        EXPECT_EQ(f.handler->SizeLimit(), 2147483648LL);
    }
    QFile workgroup(dir.filePath(QStringLiteral("t.mdw")));
    // Opening for writing creates the file, and it stays empty: its existence alone decides, not
    // its content.
    ASSERT_TRUE(workgroup.open(QIODevice::WriteOnly));
    workgroup.close();
    dbtest::RecordingFixture f(TDatabaseConfig::FromFile(dftAccess, mdb), llNone);
    // The line must come second in the list. value() returns an empty string when the list is too
    // short, so a missing line fails the comparison instead of stopping the program.
    EXPECT_EQ(f.recording->ConnectionParams().value(1),
        QStringLiteral("SystemDB=") + dir.filePath(QStringLiteral("t.mdw")));
}

// The text is cut at its last colon, and only if digits or nothing follow. So "a:b:1521" gives
// "a:b" and "1521", "srv:" gives "srv" without a port, and "srv:abc" stays whole. For SQL Server
// the leading backslashes are dropped and "/" becomes "\", which turns "\\srv/inst" into
// "srv\inst".
TEST(DatabaseHandlerTest, HostTextsAreSplitIntoHostAndPort)
{
    struct Case
    {
        TDatabaseConfigType type;
        const char *host;
        const char *expectedHost;
        const char *expectedPort;
    };
    const Case cases[] = {
        { dctSqlServer, "\\\\srv/inst", "srv\\inst", "" },
        { dctSqlServer, "srv:1433", "srv", "1433" },
        { dctSqlServer, "srv:abc", "srv:abc", "" },
        { dctOracle, "a:b:1521", "a:b", "1521" },
        { dctMySql, "srv:", "srv", "" },
        { dctMySql, "plain", "plain", "" },
    };
    for (const Case &c : cases) {
        dbtest::RecordingFixture f(TDatabaseConfig::Create(c.type, QStringLiteral("d"),
                                       QLatin1String(c.host), QString(), QString(), false),
            llNone);
        EXPECT_EQ(f.handler->ConfigHost(), QLatin1String(c.expectedHost)) << c.host;
        EXPECT_EQ(f.handler->ConfigPort(), QLatin1String(c.expectedPort)) << c.host;
        // The types in this table are servers, so no file path may be reported even though a
        // database name is set.
        EXPECT_TRUE(f.handler->FilePath().isEmpty());
    }
    // A modified host stands in for the host name.
    TDatabaseConfig config = TDatabaseConfig::Create(
        dctMySql, QStringLiteral("d"), QStringLiteral("old"), QString(), QString(), false);
    // The replacement text takes effect together with the flag set on the next line. ConfigHost()
    // then splits it like any other host, while DatabaseHostName() keeps the port: "new" against
    // "new:3307".
    config.ModifiedHost = QStringLiteral("new:3307");
    config.UseModifiedHost = true;
    dbtest::RecordingFixture f(config, llNone);
    EXPECT_EQ(f.handler->ConfigHost(), QStringLiteral("new"));
    EXPECT_EQ(f.handler->DatabaseHostName(), QStringLiteral("new:3307"));
}

// The label is put together from the edition and product version the server reports. A bitness
// suffix such as "(64-bit)" is cut off whatever its case. The first two version numbers pick the
// product name: 10.50 is "2008 R2" and 10.0 is "2008". A version without a known name is written
// as "v16", or "v16.2" when the minor number is not zero.
TEST(DatabaseHandlerTest, SqlServerLabelVersionAndSizeLimit)
{
    // Declared as 64 bits because 10 * GiB is 10737418240, more than a 32-bit integer can hold.
    constexpr int64_t GiB = 1073741824LL;
    struct Case
    {
        const char *version;
        const char *edition;
        int engineEdition;
        const char *label;
        // In bytes, with 0 standing for no limit; HasSizeLimit() must say the same as this field.
        int64_t limit;
        int major;
        int minor;
    };
    const Case cases[] = {
        { "10.50.6000.34", "Express Edition (64-bit)", 4,
            "Microsoft SQL Server 2008 R2 Express Edition", 10 * GiB, 10, 50 },
        { "10.0.1600.22", "Express Edition", 4, "Microsoft SQL Server 2008 Express Edition",
            4 * GiB, 10, 0 },
        { "9.00.5000.00", "Express Edition (32-BIT)", 4,
            "Microsoft SQL Server 2005 Express Edition", 4 * GiB, 9, 0 },
        { "14.0.1000.169", "Express Edition (64-bit)", 4,
            "Microsoft SQL Server 2017 Express Edition", 10 * GiB, 14, 0 },
        { "15.0.2000.5", "Express Edition (64-bit)", 4, "Microsoft SQL Server 2019 Express Edition",
            0, 15, 0 },
        { "16.0.1000.6", "Standard Edition (64-bit)", 2,
            "Microsoft SQL Server v16 Standard Edition", 0, 16, 0 },
        { "16.2.1.1", "Developer Edition", 3, "Microsoft SQL Server v16.2 Developer Edition", 0, 16,
            2 },
        { "12.0.2000.8", "Enterprise Edition", 3, "Microsoft SQL Server 2014 Enterprise Edition", 0,
            12, 0 },
    };
    for (const Case &c : cases) {
        // The scope comes before FromHost() so that the new handler picks up this recording, and
        // the three answers are scripted before opening so they are ready whenever the handler
        // first asks.
        auto recording = std::make_shared<TRecording>();
        TRecordingBackendScope scope(recording);
        recording->OnScalar(
            QStringLiteral("SELECT SERVERPROPERTY('Edition')"), QLatin1String(c.edition));
        recording->OnScalar(
            QStringLiteral("SELECT SERVERPROPERTY('ProductVersion')"), QLatin1String(c.version));
        recording->OnScalar(
            QStringLiteral("SELECT SERVERPROPERTY('EngineEdition')"), c.engineEdition);
        auto h = TDatabaseHandler::FromHost(dhtSqlServer, QStringLiteral("srv"),
            QStringLiteral("Zok"), QStringLiteral("u"), QStringLiteral("p"), false);
        EXPECT_EQ(h->ServerLabel(), QLatin1String(c.label)) << c.version;
        EXPECT_EQ(h->SizeLimit(), c.limit) << c.version;
        EXPECT_EQ(h->HasSizeLimit(), c.limit > 0) << c.version;
        EXPECT_EQ(h->DatabaseMajorVersion(), c.major) << c.version;
        EXPECT_EQ(h->DatabaseMinorVersion(), c.minor) << c.version;
        // Two separate questions: the engine is able to run several transactions, but a handler
        // opened this way does not permit them by default.
        EXPECT_TRUE(h->SupportsMultipleTransaktions());
        EXPECT_FALSE(h->AllowMultipleTransaktions());
    }
}

// The MySQL and Oracle fixtures answer the version query from a script, so exact labels can be
// compared. The label keeps the whole version text, while the major and minor numbers come from
// its first two parts: "10.11.6-MariaDB" gives 10 and 11.
TEST(DatabaseHandlerTest, OtherEnginesLabelFromTheirVersionQuery)
{
    {
        dbtest::RecordingFixture f(dctMySql);
        EXPECT_EQ(f.handler->ServerLabel(), QStringLiteral("MySQL Server 10.11.6-MariaDB"));
        EXPECT_EQ(f.handler->DatabaseMajorVersion(), 10);
        EXPECT_EQ(f.handler->DatabaseMinorVersion(), 11);
        EXPECT_TRUE(f.handler->IsClientServer());
    }
    {
        dbtest::RecordingFixture f(dctOracle);
        EXPECT_EQ(f.handler->ServerLabel(), QStringLiteral("Oracle Server 19.3.0.0.0"));
        EXPECT_EQ(f.handler->DatabaseType(), deOracle);
    }
    // A real database from here on. Only the start of the label is compared because the rest
    // depends on the SQLite library in use.
    dbtest::SqliteFixture real;
    EXPECT_TRUE(real.handler->ServerLabel().startsWith(QStringLiteral("SQLite 3.")));
    EXPECT_EQ(real.handler->DatabaseMajorVersion(), 3);
    EXPECT_FALSE(real.handler->IsClientServer());
    EXPECT_FALSE(real.handler->SupportsMultipleTransaktions());
    EXPECT_EQ(real.handler->UserID, -1);
    EXPECT_TRUE(real.handler->Connected());
    // The connection object points back to its owner, and the handler hands out itself as the
    // handler; code that holds either one must reach the same object.
    EXPECT_EQ(real.handler->Database().Handler, real.handler.get());
    EXPECT_EQ(real.handler->GetDatabaseHandler(), real.handler.get());
}

// Braces delimit values in ODBC connection strings, so the handler warns about them in the
// database name and the password. The warning must not stop the connection from opening.
TEST(DatabaseHandlerTest, SqlServerWarnsAboutBracesAndStillConnects)
{
    dbtest::RecordingFixture f(
        TDatabaseConfig::Create(dctSqlServer, QStringLiteral("Zok}"), QStringLiteral("srv"),
            QStringLiteral("u"), QStringLiteral("p{w"), false),
        llNone);
    EXPECT_TRUE(f.handler->Connected());
    // The fixture clears its log after connecting; connect once more with a log.
    QStringList log;
    auto recording = std::make_shared<TRecording>();
    TRecordingBackendScope scope(recording);
    dbtest::RecordingFixture::scriptConnect(*recording);
    // The callback goes in with the call because the warnings are raised while connecting; set
    // afterwards, it would miss them.
    auto h = TDatabaseHandler::FromConfig(
        TDatabaseConfig::Create(dctSqlServer, QStringLiteral("Zok}"), QStringLiteral("srv"),
            QStringLiteral("u"), QStringLiteral("p{w"), false),
        [&](TDatabaseHandler *, TDatabaseLogLevel level, const QString &m) {
            // At llDebug further lines arrive too, so only the warning level is kept for the exact
            // comparison below.
            if (level == llNormal)
                log.append(m);
        },
        llDebug);
    // One warning per affected setting, the database name first. The texts are compared letter for
    // letter and do not contain the password.
    EXPECT_EQ(log,
        (QStringList {
            QStringLiteral(
                "ACHTUNG: Der Datenbankname entält { oder } was zu Fehlern führen kann!"),
            QStringLiteral("ACHTUNG: Das Passwort entält { oder } was zu Fehlern führen kann!") }));
}

TEST(DatabaseHandlerTest, RefusedTypesAndUnavailableEngines)
{
    // Both numbers are cast to the enum and must be refused with ENotImplemented.
    for (int type : { 255, 9 }) {
        // A try block instead of EXPECT_THROW, because the message has to be checked as well.
        // ADD_FAILURE catches the case where nothing is thrown.
        try {
            TDatabaseHandler::FromConfig(TDatabaseConfig::Create(TDatabaseConfigType(type),
                QStringLiteral("x"), QString(), QString(), QString(), false));
            ADD_FAILURE() << "type " << type << " opened";
        } catch (const ENotImplemented &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("This Database-Type is not implemented."));
        }
    }
    // No recording is installed here, so the ordinary backend is asked. The expected message
    // therefore holds on a machine where Qt has no Oracle driver to offer.
    try {
        TDatabaseHandler::FromHost(dhtOracle, QStringLiteral("ora:1521"), QString(),
            QStringLiteral("u"), QStringLiteral("p"), false);
        ADD_FAILURE() << "Oracle opened";
    } catch (const EDatabaseEngineException &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("The Oracle database engine is not available on this system."));
    }
    // Settings that cannot be read give an unconnected handler.
    QTemporaryDir dir;
    // A missing settings file is not an exception: the caller gets a handler with type dctNone and
    // has to ask Connected() before using it.
    auto h = TDatabaseHandler::FromConfig(
        dir.filePath(QStringLiteral("missing.ini")), QStringLiteral("PX2022"));
    // Stops the test here on a null handler, since the next lines dereference it.
    ASSERT_TRUE(h);
    EXPECT_FALSE(h->Connected());
    EXPECT_EQ(h->GetConfig().DatabaseType, dctNone);
}

// One failed opening with the retry code leads to exactly one more attempt. With one failure the
// second attempt succeeds; with two the error is passed on and no third attempt follows; code 1045
// is not the retry code, so it fails after a single attempt.
TEST(DatabaseHandlerTest, OpeningIsRetriedOnceForTheRetryCode)
{
    struct Case
    {
        int failures;
        int code;
        bool opens;
        int attempts;
    };
    const Case cases[] = { { 1, RetryOpenErrorCode, true, 2 }, { 2, RetryOpenErrorCode, false, 2 },
        { 1, 1045, false, 1 } };
    for (const Case &c : cases) {
        auto recording = std::make_shared<TRecording>();
        TRecordingBackendScope scope(recording);
        dbtest::RecordingFixture::scriptConnect(*recording);
        // Makes the first c.failures openings fail, after which openings succeed. This must be set
        // before FromHost(), which opens at once.
        recording->FailOpen(c.failures, QStringLiteral("open failed"), c.code);
        // Stays false when FromHost() throws, because the assignment is then never reached.
        bool opened = false;
        try {
            opened = TDatabaseHandler::FromHost(dhtMySql, QStringLiteral("db"), QStringLiteral("z"),
                QStringLiteral("u"), QStringLiteral("p"), false)
                         ->Connected();
        } catch (const EDatabaseEngineException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("open failed"));
        }
        EXPECT_EQ(opened, c.opens) << c.failures << "/" << c.code;
        // Failed openings count too, which tells a retried failure (2) from an immediate one (1),
        // though both end in the same exception.
        EXPECT_EQ(recording->OpenCount(), c.attempts) << c.failures << "/" << c.code;
    }
}

// Parameters are handed to the driver line by line, so a line break inside the additional text
// would slip in a second parameter. Such a text has to be refused before the backend is asked to
// open.
TEST(DatabaseHandlerTest, AdditionalParametersWithALineBreakAndPasswordsStayOutOfTheLog)
{
    QStringList log;
    auto recording = std::make_shared<TRecording>();
    TRecordingBackendScope scope(recording);
    dbtest::RecordingFixture::scriptConnect(*recording);
    // Takes messages of every level, and both attempts below write to the same list, so the lines
    // of the refused attempt are checked too.
    auto logger = [&](TDatabaseHandler *, TDatabaseLogLevel, const QString &m) { log.append(m); };
    EXPECT_ANY_THROW(TDatabaseHandler::FromConfig(
        TDatabaseConfig::Create(dctSqlServer,
            options(false, false, QStringLiteral("A=1\nDriver=evil")), QStringLiteral("Zok"),
            QStringLiteral("srv"), QStringLiteral("u"), QStringLiteral("secret-pw"), false),
        logger, llDebug));
    EXPECT_EQ(recording->OpenCount(), 0);
    // The same setting without a line break is accepted. The log level is the most talkative one,
    // where connection details are most likely to be written out.
    auto h = TDatabaseHandler::FromConfig(
        TDatabaseConfig::Create(dctSqlServer, options(false, false, QStringLiteral("Key=hidden")),
            QStringLiteral("Zok"), QStringLiteral("srv"), QStringLiteral("u"),
            QStringLiteral("secret-pw"), false),
        logger, llDebug);
    h->ExecSQL(QStringLiteral("SELECT 1"));
    // Without this an empty log would pass the loop without a single check.
    ASSERT_FALSE(log.isEmpty());
    for (const QString &line : log) {
        EXPECT_FALSE(line.contains(QLatin1String("secret-pw"))) << line.toStdString();
        // The value of an additional parameter is treated like a password, as the handler cannot
        // know whether it is confidential.
        EXPECT_FALSE(line.contains(QLatin1String("hidden"))) << line.toStdString();
    }
}

// A value with a semicolon or brace is wrapped in braces and each closing brace inside is doubled:
// "a;DRIVER={x}" becomes "{a;DRIVER={x}}}", so the driver reads it as one password and not as a
// second DRIVER attribute. The ODBCAdvanced value is the exception: it is a list of attributes
// already and goes in unwrapped.
TEST(DatabaseHandlerTest, OdbcConnectionStringsKeepEveryValueInsideItsAttribute)
{
    // Covers renaming as well as quoting. User_Name turns into UID, "srv,1433" is split into
    // SERVER and PORT, and "Encrypt=Yes" becomes "Encryption=require" for FreeTDS. DriverID and
    // LoginTimeout leave no attribute in the string.
    const QStringList params
        = { QStringLiteral("DriverID=MSSQL"), QStringLiteral("LoginTimeout=20"),
              QStringLiteral("User_Name=sa"), QStringLiteral("Password=a;DRIVER={x}"),
              QStringLiteral("ApplicationName=Pellix"), QStringLiteral("Database=Zok"),
              QStringLiteral("Server=srv,1433"), QStringLiteral("Encrypt=Yes"),
              QStringLiteral("ODBCAdvanced=ExtendedAnsiSQL=1;Persist Security Info=False"),
              QStringLiteral("Extra=1;UID=root") };
    EXPECT_EQ(BuildOdbcConnectionString(deSqlServer, params),
        QStringLiteral("DRIVER={FreeTDS};UID=sa;PWD={a;DRIVER={x}}};APP=Pellix;"
                       "DATABASE=Zok;SERVER=srv;PORT=1433;Encryption=require;"
                       "ExtendedAnsiSQL=1;Persist Security Info=False;Extra={1;UID=root};"));
    // Braces can protect a value but not an attribute name, so a name containing a semicolon is
    // refused.
    EXPECT_THROW(BuildOdbcConnectionString(deSqlServer, { QStringLiteral("A;DRIVER=x=1") }),
        EDatabaseEngineException);
    // For Access the database becomes DBQ, and an empty password is still written as "PWD=;".
    EXPECT_EQ(BuildOdbcConnectionString(
                  deAccess, { QStringLiteral("Database=/d/t.mdb"), QStringLiteral("Password=") }),
        QStringLiteral("DRIVER={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=/d/t.mdb;PWD=;"));
}

TEST(DatabaseHandlerTest, IsMinDatabaseVersion)
{
    dbtest::RecordingFixture f(dctMySql);
    struct Case
    {
        int serverMajor;
        int serverMinor;
        int major;
        int minor;
        bool result;
    };
    // The first row stands for a server whose version cannot be read: it comes out as 0.0 and is
    // taken to meet any demand, here 9.0.
    const Case cases[] = { { 0, 0, 9, 0, true }, { 10, 50, 10, 60, false }, { 10, 50, 9, 99, true },
        { 10, 50, 11, 0, false }, { 10, 50, 10, 50, true } };
    for (const Case &c : cases) {
        auto recording = std::make_shared<TRecording>();
        TRecordingBackendScope scope(recording);
        // A row with major 0 answers "unknown", a text without numbers; the others build a text
        // such as "10.50.1".
        recording->OnScalar(QStringLiteral("SELECT version();"),
            c.serverMajor ? QStringLiteral("%1.%2.1").arg(c.serverMajor).arg(c.serverMinor)
                          : QStringLiteral("unknown"));
        auto h = TDatabaseHandler::FromHost(
            dhtMySql, QStringLiteral("db"), QStringLiteral("z"), QString(), QString(), false);
        EXPECT_EQ(h->IsMinDatabaseVersion(c.major, c.minor), c.result)
            << c.serverMajor << "." << c.serverMinor << " >= " << c.major << "." << c.minor;
    }
}

// Each error is put to two handlers, as the message patterns belong to SQL Server. The SQLite
// handler tells only a blank message (tceOK) from everything else (tceUnknown).
TEST(DatabaseHandlerTest, ConnectionErrorTypes)
{
    dbtest::RecordingFixture sqlServer(dctSqlServer);
    dbtest::RecordingFixture sqlite(dctSqlite);
    struct Case
    {
        const char *message;
        QStringList entries;
        TConnectionErrorType sqlServerType;
        TConnectionErrorType sqliteType;
    };
    // The patterns cover German and English server messages. The row with the message "x" shows
    // that the detail entries are examined as well, so a login failure is found even when the main
    // text says nothing.
    const Case cases[] = {
        { "   ", {}, tceOK, tceOK },
        { "Timeout abgelaufen", {}, tceTimeOut, tceUnknown },
        { "Anmeldungstimeout abgelaufen.", {}, tceTimeOut, tceUnknown },
        { "Fehler bei der Anmeldung für den Benutzer 'sa'.", {}, tceLoginError, tceUnknown },
        { "x", { "Fehler bei der Anmeldung für den Benutzer 'sa'.", " Native error: 18456" },
            tceLoginError, tceUnknown },
        { "Cannot open database \"Zok\" requested by the login. The login failed.", {},
            tceDatabaseError, tceUnknown },
        { "Die von der Anmeldung angeforderte \"Zok\"-Datenbank kann nicht geöffnet werden.", {},
            tceDatabaseError, tceUnknown },
        { "[DBNETLIB][ConnectionOpen (Connect()).]SQL Server existiert nicht oder Zugriff "
          "verweigert.",
            {}, tceHostError, tceUnknown },
        { "something else", {}, tceUnknown, tceUnknown },
    };
    for (const Case &c : cases) {
        // The code is 0 in every row, so the result has to come from the texts. fromUtf8() is
        // needed because some of them contain umlauts.
        const EDatabaseEngineException e(QString::fromUtf8(c.message), 0, c.entries);
        EXPECT_EQ(sqlServer.handler->GetConnectionErrorType(e), c.sqlServerType) << c.message;
        EXPECT_EQ(sqlite.handler->GetConnectionErrorType(e), c.sqliteType) << c.message;
    }
}

// The levels build on each other: llNormal lets warnings through, llSQL adds statements and
// llDebug adds debug lines. llNone stops everything, warnings included.
TEST(DatabaseHandlerTest, LogLevelsFilterAndCallbackFailuresAreSwallowed)
{
    struct Case
    {
        TDatabaseLogLevel level;
        bool warning;
        bool statement;
        bool debug;
    };
    const Case cases[] = { { llNone, false, false, false }, { llNormal, true, false, false },
        { llSQL, true, true, false }, { llDebug, true, true, true } };
    // One handler serves all rows, which also shows that level and callback can be changed on an
    // open connection.
    dbtest::SqliteFixture f;
    for (const Case &c : cases) {
        QList<TDatabaseLogLevel> seen;
        f.handler->SetLogLevel(c.level);
        // The callback refers to seen, which ends with each pass of the loop. It has to be
        // replaced before the handler logs again, as the next pass and the call after the loop do.
        f.handler->SetOnLog([&](TDatabaseHandler *, TDatabaseLogLevel level, const QString &) {
            seen.append(level);
        });
        f.handler->AddLog(QStringLiteral("warning"), llNormal);
        f.handler->ExecSQL(QStringLiteral("SELECT 1"));
        f.handler->AddLog(QStringLiteral("debug"), llDebug);
        EXPECT_EQ(seen.contains(llNormal), c.warning) << c.level;
        EXPECT_EQ(seen.contains(llSQL), c.statement) << c.level;
        EXPECT_EQ(seen.contains(llDebug), c.debug) << c.level;
    }
    // The level is still llDebug from the last row, so the next statement really reaches this
    // callback. Its exception must stay inside the handler, or a broken log would make working
    // statements fail.
    f.handler->SetOnLog([](TDatabaseHandler *, TDatabaseLogLevel, const QString &) {
        throw std::runtime_error("log broken");
    });
    EXPECT_NO_THROW(f.handler->ExecSQL(QStringLiteral("SELECT 1")));
}

// Each call writes one line with the operation and its statement, and a failing one adds a second
// line that starts with " -> " and the error. Four calls, the last of them failing, make five
// lines.
TEST(DatabaseHandlerTest, StatementLogLinesNameTheOperationAndFailures)
{
    dbtest::SqliteFixture f(dtfString, guiString, llSQL);
    // Drops what was logged before, so the indexes below start at the first statement.
    f.log.clear();
    f.handler->ExecSQL(QStringLiteral("CREATE TABLE L (A)"));
    f.handler->CalcInt32(QStringLiteral("SELECT count(*) FROM L"), 0);
    f.handler->CalcSQL(QStringLiteral("SELECT 1"));
    EXPECT_THROW(
        f.handler->OpenSQL(QStringLiteral("SELECT nope FROM L")), EDatabaseEngineException);
    // Must stop the test on a wrong count, because the lines are then read by index.
    ASSERT_EQ(f.log.size(), 5);
    EXPECT_EQ(f.log[0], QStringLiteral("TDatabaseHandler.ExecSQL \"CREATE TABLE L (A)\""));
    EXPECT_EQ(f.log[1], QStringLiteral("TDatabaseHandler.CalcInt32 \"SELECT count(*) FROM L\""));
    // CalcSQL appears in the log under the name Scalar.
    EXPECT_EQ(f.log[2], QStringLiteral("TDatabaseHandler.Scalar \"SELECT 1\""));
    EXPECT_EQ(f.log[3], QStringLiteral("TDatabaseHandler.OpenSQL \"SELECT nope FROM L\""));
    // Only the start is compared, since the driver may append text of its own to the SQLite
    // message.
    EXPECT_TRUE(f.log[4].startsWith(QStringLiteral(" -> no such column: nope")))
        << f.log[4].toStdString();
}

// Runs the same inputs through each engine's syntax. Access and SQL Server take the row limit as
// TOP directly after the SELECT, which means rewriting the start of the statement, whereas SQLite
// and MySQL get LIMIT appended. Access has no two-argument null function here, so the test and
// both values are spelled out: IIf(IsNull(a), b, a).
TEST(DatabaseHandlerTest, EngineFragments)
{
    struct Case
    {
        TDatabaseConfigType type;
        const char *rowLimited;
        const char *ifCommand;
        const char *ifNull;
        const char *now;
        const char *quoted;
    };
    const Case cases[] = {
        { dctAccessMdb, "SELECT TOP 5 a From t", "IIf(c, t, f)", "IIf(IsNull(a), b, a)",
            "SELECT Now()", "[Na]]me]" },
        { dctSqlServer, "SELECT TOP 5 a From t", "IF c BEGIN t END ELSE BEGIN f END",
            "ISNULL(a, b)", "SELECT CURRENT_TIMESTAMP", "[Na]]me]" },
        { dctSqlite, "Select a From t LIMIT 5", "CASE WHEN c THEN t ELSE f END", "IFNULL(a, b)",
            "SELECT datetime('now')", "\"Na]me\"" },
        { dctOracle, "Select a From t LIMIT 5", "CASE WHEN c THEN t ELSE f END", "NVL(a, b)",
            "SELECT CURRENT_TIMESTAMP", "\"Na]me\"" },
        { dctMySql, "Select a From t LIMIT 5", "IF(c, t, f)", "IFNULL(a, b)", "SELECT Now()",
            "`Na]me`" },
    };
    for (const Case &c : cases) {
        dbtest::RecordingFixture f(c.type);
        TDatabaseHandler &h = *f.handler;
        EXPECT_EQ(h.GetRowLimitedStatement(QStringLiteral("Select a From t"), 5),
            QLatin1String(c.rowLimited));
        EXPECT_EQ(h.GetIfCommand(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("f")),
            QLatin1String(c.ifCommand));
        EXPECT_EQ(
            h.GetIfNullCommand(QStringLiteral("a"), QStringLiteral("b")), QLatin1String(c.ifNull));
        EXPECT_EQ(h.GetCurrentDateTimeCommand(), QLatin1String(c.now));
        // The closing bracket in "Na]me" has to be doubled where brackets are the quotes, while
        // double quotes and backticks leave it as it is.
        EXPECT_EQ(h.QuoteIdentifier(QStringLiteral("Na]me")), QLatin1String(c.quoted));
    }
}

// Surrounding spaces are trimmed, and a name that is already quoted correctly from end to end
// comes back unchanged, so quoting twice does no harm. Any other text counts as a bare name.
TEST(DatabaseHandlerTest, QuoteIdentifierQuotesOnceAndDoublesTheClosingQuote)
{
    struct Case
    {
        TDatabaseConfigType type;
        const char *identifier;
        const char *quoted;
    };
    // "[a]; DROP TABLE x; --" opens with a bracket but does not end as a quoted name, so all of it
    // is quoted: the inner "]" is doubled and the whole becomes one identifier. "`a` OR 1" works
    // the same way with backticks. SQLite prefers brackets for plain names and changes to double
    // quotes when the name contains "]".
    const Case cases[] = {
        { dctSqlServer, " Name ", "[Name]" },
        { dctSqlServer, "[Name]", "[Name]" },
        { dctSqlServer, "[a]]b]", "[a]]b]" },
        { dctSqlServer, "[a]; DROP TABLE x; --", "[[a]]; DROP TABLE x; --]" },
        { dctSqlite, " ID", "[ID]" },
        { dctSqlite, "\"quoted\"", "\"quoted\"" },
        { dctSqlite, "a\"]b", "\"a\"\"]b\"" },
        // SQLite ends a bracketed name at its first "]": the name goes into double quotes.
        { dctSqlite, "[a]]b]", "\"a]b\"" },
        { dctSqlite, "[ab]", "[ab]" },
        { dctMySql, " Name ", "`Name`" },
        { dctMySql, "a`b", "`a``b`" },
        { dctMySql, "`a` OR 1", "```a`` OR 1`" },
        { dctOracle, " Name ", "\"Name\"" },
        { dctOracle, "a\"b", "\"a\"\"b\"" },
    };
    for (const Case &c : cases) {
        dbtest::RecordingFixture f(c.type);
        EXPECT_EQ(f.handler->QuoteIdentifier(QLatin1String(c.identifier)), QLatin1String(c.quoted))
            << c.identifier;
    }
}

// The statements differ per engine, but the results must not: a 64-bit ID and a date as a count of
// days.
TEST(DatabaseHandlerTest, LastInsertIdAndSystemTimeStatementsPerEngine)
{
    struct Case
    {
        TDatabaseConfigType type;
        const char *lastId;
        const char *systemTime;
    };
    const Case cases[] = {
        { dctAccessMdb, "SELECT @@IDENTITY", "SELECT Now()" },
        { dctSqlServer, "SELECT @@IDENTITY", "SELECT CURRENT_TIMESTAMP" },
        { dctSqlite, "SELECT last_insert_rowid()", "SELECT datetime('now', 'localtime')" },
        { dctMySql, "SELECT LAST_INSERT_ID()", "SELECT Now()" },
    };
    for (const Case &c : cases) {
        dbtest::RecordingFixture f(c.type);
        // 5000000000 does not fit into 32 bits, so an ID narrowed on its way through the handler
        // would show up.
        f.recording->OnScalar(QLatin1String(c.lastId), qlonglong(5000000000LL), ftLargeint);
        f.recording->OnScalar(
            QLatin1String(c.systemTime), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)), ftDateTime);
        EXPECT_EQ(f.handler->LastInsertID(), 5000000000LL) << c.lastId;
        // With erInsertedID the return value is the new ID, fetched by a second query straight
        // after the INSERT.
        EXPECT_EQ(f.handler->ExecSQL(QStringLiteral("INSERT"), erInsertedID), 5000000000LL);
        // The unit is days, so 1e-9 allows a difference of about 0.09 milliseconds.
        EXPECT_NEAR(
            f.handler->SystemTime(), platform::rtl::EncodeDateTime(2024, 5, 6, 7, 8, 9, 0), 1e-9);
        // The exact sequence matters: the ID query belongs directly behind the INSERT, since a
        // statement in between could change what the server reports as the last ID.
        EXPECT_EQ(f.recording->Executed(),
            (QStringList { QLatin1String(c.lastId), QStringLiteral("INSERT"),
                QLatin1String(c.lastId), QLatin1String(c.systemTime) }));
    }
    {
        // Oracle has no statement for the last ID in this handler, and it must say so with an
        // exception instead of returning a made-up number.
        dbtest::RecordingFixture oracle(dctOracle);
        try {
            oracle.handler->LastInsertID();
            ADD_FAILURE() << "Oracle gave an ID";
        } catch (const EDatabaseNotSupportedException &e) {
            EXPECT_EQ(e.Message(),
                QStringLiteral("TDatabaseHandler.GetLastID has no Implementation "
                               "for the current Database-Type"));
        }
    }
    dbtest::SqliteFixture real;
    // Two seconds, expressed in days. The comparison is with local time, which is why the SQLite
    // statement carries 'localtime': datetime('now') alone gives UTC.
    EXPECT_NEAR(real.handler->SystemTime(), platform::rtl::Now(), 2.0 / 86400);
}

} // namespace

namespace {

// The switch is a global setting and not part of a configuration, so it affects the handlers
// opened after it is set, here for three engines.
TEST(DatabaseHandlerTest, TheLayersStringFormatSwitchDecidesTheStringFormatLine)
{
    struct Case
    {
        TDatabaseStringFormat format;
        // Null means that no StringFormat line may appear at all.
        const char *line;
    };
    // Unicode has to stay the last row: it leaves the global switch in the state that other tests,
    // such as the one comparing complete parameter lists, depend on.
    const Case cases[] = { { dsfANSI, "StringFormat=ANSI" }, { dsfNone, nullptr },
        { dsfUnicode, "StringFormat=Unicode" } };
    for (const Case &c : cases) {
        // Must come before the fixtures, because they build their parameter lines while opening.
        SetDatabaseStringFormat(c.format);
        for (TDatabaseConfigType type : { dctSqlite, dctSqlServer, dctAccessMdb }) {
            dbtest::RecordingFixture f(type);
            const QStringList params = f.recording->ConnectionParams();
            EXPECT_EQ(HasParam(params, QStringLiteral("StringFormat")), c.line != nullptr);
            if (c.line) {
                EXPECT_TRUE(params.contains(QLatin1String(c.line))) << int(type);
            }
        }
    }
    EXPECT_EQ(DatabaseStringFormat(), dsfUnicode);
}

// Goes through both ways of storing settings, file and stream. Finding table S again proves that
// the same database was opened, as SQLite would otherwise create a new empty file and still report
// a connection.
TEST(DatabaseHandlerTest, SettingsSavedByAHandlerOpenTheSameDatabaseAgain)
{
    dbtest::SqliteFixture f;
    f.handler->ExecSQL(QStringLiteral("CREATE TABLE S (A)"));
    const QString ini = f.dir.filePath(QStringLiteral("serverdb.ini"));
    // Loading has to pass the same second argument as saving did.
    f.handler->SaveConfig(ini, QStringLiteral("PX2022"));
    auto fromIni = TDatabaseHandler::FromConfig(ini, QStringLiteral("PX2022"));
    EXPECT_TRUE(fromIni->Connected());
    EXPECT_TRUE(fromIni->TableExists(QStringLiteral("S")));
    EXPECT_EQ(fromIni->FilePath(), f.path());

    platform::rtl::TMemoryStream stream;
    f.handler->SaveConfig(stream);
    // Writing leaves the position at the end, so without going back to the start there would be
    // nothing to read.
    stream.SetPosition(0);
    auto fromStream = TDatabaseHandler::FromConfig(stream);
    EXPECT_TRUE(fromStream->TableExists(QStringLiteral("S")));
    EXPECT_EQ(fromStream->GetConfig().DatabaseType, dctSqlite);
}

// A prepared query outlives a disconnect as an object but loses its prepared state. After
// connecting again the same pointer can be opened without another call to Prepare().
TEST(DatabaseHandlerTest, DisconnectingAndConnectingAgain)
{
    dbtest::SqliteFixture f;
    TDatabaseHandler &h = *f.handler;
    h.ExecSQL(QStringLiteral("CREATE TABLE C (A)"));
    TDatabaseQuery *prepared = h.Prepare(QStringLiteral("SELECT count(*) FROM C"));
    h.Database().SetConnected(false);
    EXPECT_FALSE(h.Database().GetConnected());
    EXPECT_FALSE(prepared->Prepared());
    // A statement does not reconnect by itself; the connection has to be restored explicitly
    // first.
    EXPECT_THROW(h.ExecSQL(QStringLiteral("SELECT 1")), EDatabaseEngineException);
    h.SetConnected(true);
    EXPECT_EQ(h.Database().ConnectionInfo().DatabaseName, QStringLiteral("test.db3"));
    prepared->Open();
    // The table is empty, so the count is 0; the fallback of -1 makes a missing result
    // distinguishable from that.
    EXPECT_EQ(prepared->FieldAsInt32(0, -1), 0);
    prepared->Close();
}

} // namespace
