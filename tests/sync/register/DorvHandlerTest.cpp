/*
 * Tests the handlers that create projects in a register and look up their numbers, over four back
 * ends: the library, the 2014 database tables, the built-in register and callbacks of a host
 * program. For the table tests a DataFolder supplies the configuration from which the handler
 * finds its database, and the test inspects the same database through a connection of its own.
 * Library, notifier, machine key variable and attached register are state of the whole process, so
 * scope objects or explicit detach calls put them back before the next test.
 */
#include "RegisterTestSupport.h"

#include "sync/register/BuiltInDorvRegister.h"
#include "sync/register/DorvHandler.h"
#include "sync/register/ProjectRegister.h"
#include "sync/register/Wrapper.h"

#include "db/DatabaseHandler.h"
#include "sync/utils/ProgramLog.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>

using namespace synchronisation;
using namespace registertest;

namespace {

struct PostedNotice
{
    QString message;
    int64_t wParam;
    int64_t lParam;
};

// Keeps the posts in the order they arrive, so a test can check their content and also that a call
// posted nothing.
class TRecordingNotifier : public IProjektbaumNotifier
{
public:
    QList<PostedNotice> posts;
    void Post(const QString &message, int64_t wParam, int64_t lParam) override
    {
        posts.append({ message, wParam, lParam });
    }
};

// The program log of this test program, opened once in a folder that lives as long as it.
QString logFile()
{
    // The three statics are initialised in this order on the first call: the file name needs the
    // folder, and opening the log needs the file name. Later calls return the same path without
    // opening the log again.
    static QTemporaryDir dir;
    static const QString file = dir.filePath(QStringLiteral("Logfile_Synchronisation.txt"));
    static const bool opened = [] {
        TLogFileDorv::init(file);
        return true;
    }();
    Q_UNUSED(opened);
    return file;
}

// A data folder with "serverdb.ini" whose "Dorv" section names the given database; the
// machine key for the stored password stays in the folder.
struct DataFolder
{
    QTemporaryDir dir;
    QByteArray previousKey = qgetenv("ZOK_MACHINE_KEY_FILE");
    // qgetenv returns an empty array both for an unset and for an empty variable, so this flag is
    // needed to restore the right one of the two. Both fields are filled before the constructor
    // body overwrites the variable.
    bool hadKey = qEnvironmentVariableIsSet("ZOK_MACHINE_KEY_FILE");

    DataFolder() { qputenv("ZOK_MACHINE_KEY_FILE", dir.filePath("machine.key").toUtf8()); }
    ~DataFolder()
    {
        if (hadKey)
            qputenv("ZOK_MACHINE_KEY_FILE", previousKey);
        else
            qunsetenv("ZOK_MACHINE_KEY_FILE");
    }
    QString path() const { return dir.path(); }
    // Tests call this before they build a handler on path(), since the file is how the handler
    // learns which database to use.
    void writeConfig(const db::TDatabaseConfig &config) const
    {
        config.Save(dir.filePath(QStringLiteral("serverdb.ini")), QStringLiteral("Dorv"), 0);
    }
};

enum class Engine { SQLite, MariaDB };

// Creates the register tables of year version 2014 the way the register's own products
// have them; programTable: also "dorv_Ordnung_Programm_2015", refuseProgramRows: with a check
// that refuses every row written for the diary.
void createRegisterTables(db::TDatabaseHandler &database, Engine engine, bool programTable,
    bool refuseProgramRows = false)
{
    // Dropping first makes the function repeatable: a second call in the middle of a test gives
    // empty tables, whatever the first round left in them.
    database.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS dorv_Ordnung_Programm_2015"));
    database.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS dorv_Ordnung_2014"));
    // The two engines spell the automatic counter differently, with and without the underscore;
    // the rest of the statement is shared.
    const QString id = engine == Engine::SQLite
        ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
        : QStringLiteral("INTEGER PRIMARY KEY AUTO_INCREMENT");
    database.ExecSQL(QStringLiteral(
        "CREATE TABLE dorv_Ordnung_2014 (dorv_ordnung__ID %1, dorv_ordnung__GUID VARCHAR(38), "
        "dorv_ordnung__ParentGUID VARCHAR(38), dorv_ordnung__Name VARCHAR(255), "
        "dorv_ordnung__ProjektNummer VARCHAR(255), dorv_ordnung__CreatedTime DATETIME, "
        "dorv_ordnung__CreatedByUser INTEGER, dorv_ordnung__LastChanged DATETIME, "
        "dorv_ordnung__ChangedByUser INTEGER, dorv_ordnung__Art INTEGER, "
        "dorv_ordnung__ProgrammVersion INTEGER)")
                         .arg(id));
    if (programTable) {
        // %1 is either empty or a CHECK that rejects the name 'Varnk', which is the name the
        // handler writes. Inserting the project row still works then, and the program row after it
        // fails, which is the half-way state the rollback test needs.
        database.ExecSQL(QStringLiteral(
            "CREATE TABLE dorv_Ordnung_Programm_2015 (dorv_Ordnung_Programm__ordnung_GUID "
            "VARCHAR(38), dorv_Ordnung_Programm__Programmname VARCHAR(50)%1, "
            "dorv_Ordnung_Programm__Jahr INTEGER, dorv_Ordnung_Programm__Unterversion INTEGER)")
                             .arg(refuseProgramRows ? QStringLiteral(
                                      " CHECK (dorv_Ordnung_Programm__Programmname <> 'Varnk')")
                                                    : QString()));
    }
}

int rows(db::TDatabaseHandler &database, const QString &table)
{
    // The table name goes into the statement as it stands, so pass just the fixed register names.
    return database.CalcInt32(QStringLiteral("SELECT COUNT(*) FROM ") + table, 0);
}

// The configuration of the engine's test database; false with a skip or failure reported.
bool engineConfig(Engine engine, const QString &folder, db::TDatabaseConfig &config)
{
    if (engine == Engine::SQLite) {
        config = db::TDatabaseConfig::FromFile(
            db::dftSqlite, folder + QStringLiteral("/register2014.db3"));
        return true;
    }
    // This exit reports nothing, so a caller that gets false moves on to the next engine and the
    // test still passes.
    if (qEnvironmentVariable("ZOK_TEST_MARIADB") == QLatin1String("skip"))
        return false;
    const QString host = qEnvironmentVariable("ZOK_TEST_MARIADB_HOST");
    const QString port = qEnvironmentVariable("ZOK_TEST_MARIADB_PORT");
    if (host.isEmpty() || port.isEmpty()) {
        // ADD_FAILURE records the failure and carries on, which leaves the function free to return
        // false. The fatal macros cannot be used here because they need a function that returns
        // void.
        ADD_FAILURE() << "MariaDB test server not started: source scripts/lib/mariadb.sh; "
                         "start_test_mariadb (or set ZOK_TEST_MARIADB=skip)";
        return false;
    }
    config = db::TDatabaseConfig::FromHost(db::dhtMySqlShrinkable, host + QLatin1Char(':') + port,
        qEnvironmentVariable("ZOK_TEST_MARIADB_DATABASE"),
        qEnvironmentVariable("ZOK_TEST_MARIADB_USER"),
        qEnvironmentVariable("ZOK_TEST_MARIADB_PASSWORD"), false);
    // The register tables have fixed names, so every test program gets a database of its own
    // (the plain and the sanitized program run at the same time).
    const QString own = QStringLiteral("zokregister_%1").arg(QCoreApplication::applicationPid());
    // This connection still uses the database named in the environment, because the program's own
    // one may not exist yet. For process 4711 that one would be called zokregister_4711.
    auto server = db::TDatabaseHandler::FromConfig(config);
    server->ExecSQL(
        QStringLiteral("CREATE DATABASE IF NOT EXISTS ") + server->QuoteIdentifier(own));
    // Changed after the CREATE has gone through, so the handler's configuration file and the
    // test's own connection both lead to the new database.
    config.DatabaseName = own;
    return true;
}

// Drops the program's own MariaDB database again.
void dropOwnDatabase(db::TDatabaseHandler &database)
{
    // The name comes from the handler itself, so pass one that was opened with the MariaDB
    // configuration from engineConfig; whatever database it is connected to is the one that goes.
    database.ExecSQL(
        QStringLiteral("DROP DATABASE ") + database.QuoteIdentifier(database.DatabaseName()));
}

// Installs a fresh notifier for the whole process and removes it at the end of the scope. It
// resets to none and does not bring back an earlier notifier, so these scopes must not be nested.
struct NotifierScope
{
    std::shared_ptr<TRecordingNotifier> notifier = std::make_shared<TRecordingNotifier>();
    NotifierScope() { SetProjektbaumNotifier(notifier); }
    ~NotifierScope() { SetProjektbaumNotifier(nullptr); }
};

} // namespace

TEST(DorvHandlerTest, StdWithLibraryAsksForTheExistingProjectAndPassesTheAnswerOn)
{
    DataFolder data;
    auto library = std::make_shared<TRecordingDorvLibrary>();
    TFakeLibraryScope scope(library);
    const TErstelltesElement answer { QUuid::createUuid(), QStringLiteral(" 12"),
        QStringLiteral("Halle ") };
    // QByteArray copies the bytes, so the temporary vector has to live no longer than this
    // statement. The blanks in " 12" and "Halle " are deliberate: the answer must come back
    // unchanged, not trimmed.
    library->answers[42] = QByteArray(reinterpret_cast<const char *>(RecordBytes(answer).data()),
        qsizetype(RecordBytes(answer).size()));

    // The first argument, 42, is expected again as args[5] of the init call in slot 3. It has
    // nothing to do with result slot 42 scripted above.
    TDorvHandlerStd handler(42, data.path(), data.path(), 2022, false);
    ASSERT_TRUE(handler.UsesLibrary());
    const auto *init = library->last(3);
    ASSERT_NE(init, nullptr);
    // With false as the last constructor argument the handler announces CS, and the register name
    // it sends carries "_CS_" as well.
    EXPECT_EQ(init->args.mid(0, 4), (QVariantList { 6LL, 2022LL, 0LL, qlonglong(CS) }));
    EXPECT_EQ(init->buffers.value(0),
        QByteArray(
            reinterpret_cast<const char *>(TextBytes(QStringLiteral("Varnok2022_CS_Daten")).data()),
            qsizetype(TextBytes(QStringLiteral("Varnok2022_CS_Daten")).size())));
    EXPECT_EQ(init->args.value(5), 42LL);

    const QUuid parent = QUuid::createUuid();
    EXPECT_EQ(
        handler.ProjektAnlegen(parent, QStringLiteral("12"), QStringLiteral("Halle"), 9), answer);
    const auto *create = library->last(41);
    ASSERT_NE(create, nullptr);
    // parent, name size, ersteller, oderVorhandenesNutzen = true, number size, nil, 0
    EXPECT_EQ(create->args.value(0), parent.toString());
    // value() gives an empty QVariant for an index past the end, so a call with too few arguments
    // fails the comparison instead of stopping the program.
    EXPECT_EQ(create->args.value(2), 9LL);
    EXPECT_EQ(create->args.value(3), 1LL);

    // The number comes from the element only when the register calls it valid.
    TListenElement2015 element;
    element.projektNummer = QStringLiteral("77");
    library->answers[33] = QByteArray(reinterpret_cast<const char *>(RecordBytes(element).data()),
        qsizetype(RecordBytes(element).size()));
    // The answer does hold "77", but gueltig has not been set yet, so the handler must keep the
    // number back.
    EXPECT_EQ(handler.GetProjektNummer(parent), QString());
    element.gueltig = true;
    // The answer is a byte copy, so setting the flag has no effect until the record is encoded
    // again.
    library->answers[33] = QByteArray(reinterpret_cast<const char *>(RecordBytes(element).data()),
        qsizetype(RecordBytes(element).size()));
    EXPECT_EQ(handler.GetProjektNummer(parent), QStringLiteral("77"));
}

TEST(DorvHandlerTest, Year2014WithoutLibraryUsesTheRegisterTables)
{
    logFile();
    for (const Engine engine : { Engine::SQLite, Engine::MariaDB }) {
        SCOPED_TRACE(engine == Engine::SQLite ? "SQLite" : "MariaDB");
        DataFolder data;
        db::TDatabaseConfig config;
        // Reached when MariaDB is skipped, or when its settings are missing and the failure has
        // been recorded.
        if (!engineConfig(engine, data.path(), config))
            continue;
        data.writeConfig(config);
        // Declared after data, so the connection closes before the temporary folder with the
        // SQLite file is removed.
        auto database = db::TDatabaseHandler::FromConfig(config);
        createRegisterTables(*database, engine, true);
        const QUuid parent = QUuid::createUuid();
        // The folder is a row of the same table as the projects, so the row counts below start
        // from 1.
        database->ExecSQL(QStringLiteral("INSERT INTO dorv_Ordnung_2014 (dorv_ordnung__GUID, "
                                         "dorv_ordnung__ParentGUID, dorv_ordnung__Name, "
                                         "dorv_ordnung__Art) VALUES (:p1, :p2, 'Ordner', 0)"),
            { GuIDToString(parent), GuIDToString(QUuid()) });

        TNoLibraryScope none;
        NotifierScope notices;
        // Year 2014 together with no library is what sends the handler to the tables.
        TDorvHandlerStd handler(0, data.path(), data.path(), 2014, true);
        ASSERT_TRUE(handler.Uses2014());

        const TErstelltesElement created
            = handler.ProjektAnlegen(parent, QStringLiteral(" 12 "), QStringLiteral(" Halle "), 5);
        EXPECT_FALSE(created.guid.isNull());
        EXPECT_EQ(created.projektNummer, QStringLiteral("12"));
        EXPECT_EQ(created.name, QStringLiteral("Halle"));
        // One folder and one project make 2. The program table holds a row for the project alone,
        // because the folder was inserted by hand without one.
        EXPECT_EQ(rows(*database, QStringLiteral("dorv_Ordnung_2014")), 2);
        EXPECT_EQ(rows(*database, QStringLiteral("dorv_Ordnung_Programm_2015")), 1);
        ASSERT_EQ(notices.notifier->posts.size(), 1);
        EXPECT_EQ(notices.notifier->posts[0].message, QStringLiteral("aktualisiere Projektbaum"));
        EXPECT_EQ(notices.notifier->posts[0].wParam, 0);
        EXPECT_EQ(notices.notifier->posts[0].lParam, 6);
        EXPECT_EQ(
            database->CalcString(QStringLiteral(
                "SELECT dorv_Ordnung_Programm__Programmname FROM dorv_Ordnung_Programm_2015")),
            QStringLiteral("Varnk"));

        // The same call again finds the project: nothing is written, nothing is posted.
        EXPECT_EQ(handler.ProjektAnlegen(parent, QStringLiteral("12"), QStringLiteral("Halle"), 5),
            created);
        EXPECT_EQ(rows(*database, QStringLiteral("dorv_Ordnung_2014")), 2);
        EXPECT_EQ(rows(*database, QStringLiteral("dorv_Ordnung_Programm_2015")), 1);
        EXPECT_EQ(notices.notifier->posts.size(), 1);

        // A project without a number is found again as well.
        const TErstelltesElement unnumbered
            = handler.ProjektAnlegen(parent, QString(), QStringLiteral("Lager"), 5);
        // A null number and one made of blanks count as the same missing number, so the total is 3
        // rows: the folder, "Halle" and "Lager".
        EXPECT_EQ(handler.ProjektAnlegen(parent, QStringLiteral("  "), QStringLiteral("Lager "), 5),
            unnumbered);
        EXPECT_EQ(rows(*database, QStringLiteral("dorv_Ordnung_2014")), 3);

        EXPECT_EQ(handler.GetProjektNummer(created.guid), QStringLiteral("12"));
        // An unknown GUID gives an empty number and no error.
        EXPECT_EQ(handler.GetProjektNummer(QUuid::createUuid()), QString());

        // A create that fails half-way leaves no project behind.
        createRegisterTables(*database, engine, true, true);
        EXPECT_ANY_THROW(
            handler.ProjektAnlegen(parent, QStringLiteral("13"), QStringLiteral("Werk"), 5));
        EXPECT_EQ(rows(*database, QStringLiteral("dorv_Ordnung_2014")), 0);
        database->ExecSQL(QStringLiteral("DROP TABLE dorv_Ordnung_Programm_2015"));
        database->ExecSQL(QStringLiteral("DROP TABLE dorv_Ordnung_2014"));
        // Comes last because the connection has no database to work on afterwards.
        if (engine == Engine::MariaDB)
            dropOwnDatabase(*database);
    }
}

TEST(DorvHandlerTest, Year2014WritesTheProgramRowOnlyWhereItsTableExists)
{
    const QString log = logFile();
    DataFolder data;
    db::TDatabaseConfig config;
    ASSERT_TRUE(engineConfig(Engine::SQLite, data.path(), config));
    data.writeConfig(config);
    auto database = db::TDatabaseHandler::FromConfig(config);
    // Without the program table the create must still succeed, and it must not add the table by
    // itself, as the TableExists check below shows.
    createRegisterTables(*database, Engine::SQLite, false);

    TNoLibraryScope none;
    NotifierScope notices;
    TDorvHandlerStd handler(0, data.path(), data.path(), 2014, false);
    // Blanks are removed at the two ends only: " Halle  B " keeps its double blank inside, and the
    // number becomes "7". The log line joins them with a single blank to "7 Halle  B".
    const TErstelltesElement created
        = handler.ProjektAnlegen(QUuid(), QStringLiteral("  7 "), QStringLiteral(" Halle  B "), 1);
    EXPECT_EQ(created.name, QStringLiteral("Halle  B"));
    EXPECT_EQ(rows(*database, QStringLiteral("dorv_Ordnung_2014")), 1);
    EXPECT_FALSE(database->TableExists(QStringLiteral("dorv_Ordnung_Programm_2015")));

    // The log is shared by the tests of this program and stays open, so the check looks for one
    // passage instead of comparing the whole content.
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("neues Projekt mit Namen \"7 Halle  B\" anlegen"));
}

TEST(DorvHandlerTest, MissingExportFallsBackTo2014OnlyForThatYear)
{
    DataFolder data;
    db::TDatabaseConfig config;
    ASSERT_TRUE(engineConfig(Engine::SQLite, data.path(), config));
    data.writeConfig(config);
    TNoLibraryScope none;
    // A library whose export hands out nothing counts as a library without the export.
    TDorvModule::Instance().RegisterExport(
        DorvCreateExportName, [](std::shared_ptr<IDorvDllInterface2015> &) {});
    {
        TDorvHandlerStd handler(0, data.path(), data.path(), 2014, true);
        EXPECT_TRUE(handler.Uses2014());
        EXPECT_FALSE(handler.UsesLibrary());
    }
    try {
        TDorvHandlerStd handler(0, data.path(), data.path(), 2022, true);
        FAIL() << "no error for a library without its export";
    } catch (const EZokException &e) {
        EXPECT_EQ(e.getFehlerCode(), 1061);
    }
    // Takes the empty export away again, so that the next handler meets a process with no library,
    // and so that later tests do not find it.
    TDorvModule::Instance().UnregisterExport(DorvCreateExportName);
    // No library at all and another year: neither library nor database, empty answers.
    TDorvHandlerStd nothing(0, data.path(), data.path(), 2022, true);
    EXPECT_EQ(nothing.GetProjektNummer(QUuid::createUuid()), QString());
    EXPECT_TRUE(nothing.ProjektAnlegen(QUuid(), "1", "A", 1).guid.isNull());
}

TEST(DorvHandlerTest, Year2022WithTheBuiltInRegisterCreatesAndFinds)
{
    DataFolder data;
    TNoLibraryScope none;
    // The two empty arguments are the host callbacks. With neither of them given, the register
    // comes from the program itself and its kind is "Synchronisation".
    AttachProjectRegister(true, {}, {}, data.path(), data.path(), 2022, false);
    ASSERT_NE(ProjectRegister(), nullptr);
    EXPECT_EQ(ProjectRegisterKind(), QStringLiteral("Synchronisation"));
    const TErstelltesElement created = ProjectRegister()->ProjektAnlegen(
        QUuid(), QStringLiteral("12"), QStringLiteral("Halle"), 2);
    ASSERT_FALSE(created.guid.isNull());
    EXPECT_EQ(ProjectRegister()->GetProjektNummer(created.guid), QStringLiteral("12"));
    // The last argument differs from the first call, 3 instead of 2, and blanks are added, yet the
    // existing project must be found.
    EXPECT_EQ(ProjectRegister()->ProjektAnlegen(
                  QUuid(), QStringLiteral(" 12"), QStringLiteral("Halle "), 3),
        created);
    EXPECT_EQ(ProjectRegister()->GetProjektNummer(QUuid::createUuid()), QString());
    // Detaching clears both the pointer and the kind, while the register file stays in the data
    // folder.
    DetachProjectRegister();
    EXPECT_EQ(ProjectRegister(), nullptr);
    EXPECT_EQ(ProjectRegisterKind(), QStringLiteral("None"));
    EXPECT_TRUE(QFile::exists(data.dir.filePath(QStringLiteral("Projektregister.db3"))));

    // The checklist product has no register.
    AttachProjectRegister(false, {}, {}, data.path(), data.path(), 2022, false);
    EXPECT_EQ(ProjectRegister(), nullptr);
}

// A second start in the same process, with another data folder, works on that folder's
// register file.
TEST(DorvHandlerTest, ASecondStartUsesTheRegisterOfItsOwnDataFolder)
{
    DataFolder first;
    // The second folder saves the first one's key path as the previous value. Destruction in
    // reverse order puts that back first and then the value from before the test.
    DataFolder second;
    TNoLibraryScope none;
    AttachProjectRegister(true, {}, {}, first.path(), first.path(), 2022, false);
    ASSERT_NE(ProjectRegister(), nullptr);
    // A project is created in the first folder so that its register has really been opened;
    // otherwise a connection kept from the first start could go unnoticed.
    ASSERT_FALSE(ProjectRegister()
                     ->ProjektAnlegen(QUuid(), QStringLiteral("1"), QStringLiteral("A"), 1)
                     .guid.isNull());
    DetachProjectRegister();
    AttachProjectRegister(true, {}, {}, second.path(), second.path(), 2022, false);
    ASSERT_NE(ProjectRegister(), nullptr);
    const TErstelltesElement created = ProjectRegister()->ProjektAnlegen(
        QUuid(), QStringLiteral("2"), QStringLiteral("B"), 1);
    ASSERT_FALSE(created.guid.isNull());
    EXPECT_EQ(ProjectRegister()->GetProjektNummer(created.guid), QStringLiteral("2"));
    DetachProjectRegister();
    EXPECT_TRUE(QFile::exists(second.dir.filePath(QStringLiteral("Projektregister.db3"))));
}

namespace {

// A host program: answers the two callbacks on the calling thread, or not at all.
struct Host
{
    bool answers = true;
    QString guidText = QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    QStringList received;
    std::atomic<int> inside { 0 };
    std::atomic<int> mostInside { 0 };

    static void nummer(void *self, const TDorvMethod *cb, const char16_t *guid)
    {
        auto *host = static_cast<Host *>(self);
        host->enter();
        // The text carries its count before it.
        int32_t count = 0;
        // The count is a 32-bit number placed directly before the first character and counts
        // characters, not bytes: a GUID in braces gives 38. memcpy reads it without depending on
        // alignment.
        std::memcpy(&count, reinterpret_cast<const char *>(guid) - 4, 4);
        host->received << QString::fromUtf16(guid) << QString::number(count);
        // The answer is handed over by calling cb before this function returns, so the handler has
        // it as soon as the host call comes back.
        if (host->answers)
            reinterpret_cast<TProjektNummerCBProc>(cb->Code)(cb->Data, u"12");
        host->leave();
    }
    static void create(void *self, const TDorvMethod *cb, const char16_t *parent,
        const char16_t *nummer, const char16_t *name, int32_t user)
    {
        auto *host = static_cast<Host *>(self);
        host->received << QString::fromUtf16(parent) << QString::fromUtf16(nummer)
                       << QString::fromUtf16(name) << QString::number(user);
        if (host->answers) {
            // This text exists only until the end of the block, so the handler has to copy the
            // GUID while its callback runs.
            const std::u16string guid = host->guidText.toStdU16String();
            reinterpret_cast<TProjektCreateCBProc>(cb->Code)(cb->Data, nummer, name, guid.c_str());
        }
    }
    void enter()
    {
        const int now = ++inside;
        int most = mostInside.load();
        // Raises the maximum without a lock. With now at 2 and most at 1 the exchange stores 2; if
        // another thread stored 3 in between, the exchange fails, loads 3 into most and the loop
        // ends.
        while (now > most && !mostInside.compare_exchange_weak(most, now)) { }
        // Long enough that a second thread would get in if nothing kept it out.
        QThread::msleep(1);
    }
    void leave() { --inside; }

    // The method keeps the address of this Host, so the Host must outlive every handler built from
    // it.
    TDorvMethod nummerMethod() { return { reinterpret_cast<void *>(&Host::nummer), this }; }
    TDorvMethod createMethod() { return { reinterpret_cast<void *>(&Host::create), this }; }
};

} // namespace

TEST(DorvHandlerTest, HostHandlerAsksTheHostAndCopiesItsAnswer)
{
    Host host;
    TDorvHandlerHost handler(host.nummerMethod(), host.createMethod());
    const QUuid guid = QUuid::createUuid();
    EXPECT_EQ(handler.GetProjektNummer(guid), QStringLiteral("12"));
    // One lookup leaves two entries, the GUID text and its count.
    EXPECT_EQ(host.received, (QStringList { GuIDToString(guid), QStringLiteral("38") }));

    host.received.clear();
    const TErstelltesElement created
        = handler.ProjektAnlegen(QUuid(), QStringLiteral("12"), QStringLiteral("Halle"), 4);
    EXPECT_EQ(created.guid, QUuid(host.guidText));
    EXPECT_EQ(created.projektNummer, QStringLiteral("12"));
    EXPECT_EQ(created.name, QStringLiteral("Halle"));
    EXPECT_EQ(host.received,
        (QStringList { GuIDToString(QUuid()), QStringLiteral("12"), QStringLiteral("Halle"),
            QStringLiteral("4") }));

    // An answer that is not a GUID raises to the caller.
    host.guidText = QStringLiteral("kein GUID");
    // The conversion error must come out of the handler call itself and must not be turned into an
    // empty result.
    EXPECT_THROW(handler.ProjektAnlegen(QUuid(), "1", "A", 1), platform::rtl::EConvertError);

    // A host that never answers, and a missing callback, give empty results.
    host.answers = false;
    EXPECT_EQ(handler.GetProjektNummer(guid), QString());
    EXPECT_TRUE(handler.ProjektAnlegen(QUuid(), "1", "A", 1).guid.isNull());
    // An empty method stands for a callback the host did not supply; the handler then returns an
    // empty element, the same as for a host that stays silent.
    TDorvHandlerHost half(host.nummerMethod(), {});
    EXPECT_TRUE(half.ProjektAnlegen(QUuid(), "1", "A", 1).guid.isNull());

    // One of the two callbacks is enough to make the host the register, and no data folder is
    // needed for it.
    AttachProjectRegister(true, {}, host.createMethod(), QString(), QString(), 2022, false);
    EXPECT_EQ(ProjectRegisterKind(), QStringLiteral("Host-Application"));
    // Detached while host is still alive, because the attached register holds its address.
    DetachProjectRegister();
}

TEST(DorvHandlerTest, HandlersOnTwoThreadsTakeTurns)
{
    Host host;
    TDorvHandlerHost first(host.nummerMethod(), {});
    // Two separate handlers are used on purpose: a lock inside each object would not keep their
    // calls apart, so the exclusion has to be shared between handlers.
    TDorvHandlerHost second(host.nummerMethod(), {});
    auto run = [](TDorvHandler &handler) {
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(handler.GetProjektNummer(QUuid()), QStringLiteral("12"));
    };
    std::thread a(run, std::ref(first));
    std::thread b(run, std::ref(second));
    a.join();
    b.join();
    EXPECT_EQ(host.mostInside.load(), 1);
    // Two threads with 40 calls each and two entries per call make 160. The list has no lock of
    // its own, so the full count also depends on the calls taking turns; it is read after both
    // joins.
    EXPECT_EQ(host.received.size(), 160);
}
