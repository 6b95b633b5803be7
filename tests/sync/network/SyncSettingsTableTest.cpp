/*
 * Runs the settings table against a real SQLite file in a temporary folder. The fixture builds
 * folder, database and table anew for each test, so no test sees another's rows. Rows of one table
 * are told apart by [Type]: a typical test inserts raw rows of a type, calls the loader or saver
 * under test, and then compares the objects in memory with the rows left in the database. Both
 * sides are checked because loading may itself delete rows, as with duplicate devices. Statement
 * texts for other engines and the decoding of registration strings are checked without any rows.
 */
#include "sync/network/SyncSettingsTable.h"
#include "db/DatabaseHandler.h"
#include "platform/rtl/DateTime.h"
#include "sync/core/SyncAccountInfo.h"
#include "sync/core/SyncTypes.h"
#include "sync/core/SyncValues.h"
#include "sync/network/SyncDeviceInfo.h"
#include "sync/network/SyncPortConfig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace synchronisation;

namespace {

class SyncSettingsTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no body runs with a null
        // Database or Table.
        ASSERT_TRUE(Dir.isValid());
        Database = db::TDatabaseHandler::FromFile(db::dftSqlite,
            db::TDatabaseConfigOptions::Empty(), Dir.filePath(QStringLiteral("Host.db3")));
        Table = std::make_unique<TSyncSettingsTable>(Database.get());
        Table->EnsureTable();
    }

    // Asks the database and not the loaded objects, so a row left behind or deleted by mistake
    // shows even when the lists in memory look right.
    int Rows(int Type)
    {
        return Database->CalcInt32(
            QStringLiteral("SELECT COUNT(*) FROM [Synchronisation] WHERE [Type]=:p1"), 0, { Type });
    }
    // AUTOINCREMENT hands out rising IDs, so ordering by [ID] gives the rows in the order of their
    // insertion and the list can be compared as a whole.
    QStringList Values(int Type)
    {
        QStringList result;
        db::TDatabaseQuery *query = Database->OpenSQL(
            QStringLiteral("SELECT [Value] FROM [Synchronisation] WHERE [Type]=:p1 ORDER BY [ID]"),
            { Type });
        // Eof is tested before the first read, so a type without rows gives an empty list.
        for (; !query->Eof(); query->Next())
            result.append(query->FieldAsString(0, QString()));
        query->Close();
        return result;
    }
    // Writes the row past TSyncPortConfig, so a test can store ports that class would not choose,
    // such as -5 or 2147483647. The key "name" holds the computer, not the user.
    void AddPortRow(const QString &User, const QString &Name, int Port)
    {
        TSyncValues values;
        values.AddOrSetValue(QStringLiteral("user"), User);
        values.AddOrSetValue(QStringLiteral("name"), Name);
        values.AddOrSetValue(QStringLiteral("port"), QString::number(Port));
        Table->InsertRow(syncRowPort, 0, values.Encode());
    }

    // The order of these members matters: they are destroyed from the last up, so the table goes
    // before the handler whose raw pointer it was given, and the handler before the folder with
    // its file is removed.
    QTemporaryDir Dir;
    std::unique_ptr<db::TDatabaseHandler> Database;
    std::unique_ptr<TSyncSettingsTable> Table;
};

} // namespace

TEST_F(SyncSettingsTableTest, FreshDatabaseGetsTheTableAndOneLowerCaseServerGuid)
{
    EXPECT_FALSE(Table->EnsureTable()) << "the table exists already";
    const QString guid = Table->ReadOrCreateServerGuID();
    // 32 hex digits and 4 hyphens make 36 characters; the form with braces would have 38.
    EXPECT_EQ(guid.size(), 36);
    EXPECT_EQ(guid, guid.toLower());
    EXPECT_FALSE(guid.contains(QLatin1Char('{')));
    EXPECT_EQ(Table->ReadOrCreateServerGuID(), guid) << "the first row counts, none is added";
    EXPECT_EQ(Rows(syncRowServerGuID), 1);
    // Counts rows of every type, so a stray row written by EnsureTable or by the second GUID call
    // would show here.
    EXPECT_EQ(Database->CalcInt32(QStringLiteral("SELECT COUNT(*) FROM [Synchronisation]"), 0), 1);
}

TEST_F(SyncSettingsTableTest, CreatingStatementsFollowTheDialect)
{
    // The texts are compared character by character, including the double spaces and the tab, so
    // even a change of layout in a statement fails.
    EXPECT_EQ(TSyncSettingsTable::CreateTableStatement(db::deAccess),
        QStringLiteral("CREATE TABLE Synchronisation ( [ID] AUTOINCREMENT, [USER] Integer NOT "
                       "NULL,  [Type] Integer NOT NULL, [Value] Memo,  PRIMARY KEY(ID))"));
    EXPECT_EQ(TSyncSettingsTable::CreateTableStatement(db::deSqlServer),
        QStringLiteral("CREATE TABLE Synchronisation ( [ID] int NOT NULL IDENTITY(1,1) PRIMARY "
                       "KEY,  [USER] int NOT NULL, [Type] int NOT NULL, [Value] nvarchar(1000) )"));
    EXPECT_EQ(TSyncSettingsTable::CreateTableStatement(db::deSQLite),
        QStringLiteral("CREATE TABLE IF NOT EXISTS \"Synchronisation\" (\"ID\"\tINTEGER PRIMARY "
                       "KEY AUTOINCREMENT, \"USER\" INTEGER NOT NULL, \"Type\" INTEGER NOT NULL, "
                       "[Value] TEXT)"));
    // These engines must raise. The try block is used because the message is checked too, and
    // ADD_FAILURE does not end the test, so the remaining engines are still tried.
    for (int engine : { int(db::deMariaDB), int(db::deOracle), int(db::deMySQL) }) {
        try {
            TSyncSettingsTable::CreateTableStatement(engine);
            ADD_FAILURE() << "engine " << engine;
        } catch (const ESyncException &ex) {
            EXPECT_STREQ(
                ex.what(), "Creating Table \"Synchronisation\" not implemented for Database-Type!");
        }
    }
    // With false the limit is written as TOP 1. SQLite does not know TOP, so this form can only be
    // checked as text here.
    EXPECT_EQ(TSyncSettingsTable::ServerGuIDStatement(false),
        QStringLiteral("SELECT TOP 1 [Value] FROM [Synchronisation] WHERE [Type]=1 ORDER BY [ID]"));
    EXPECT_EQ(TSyncSettingsTable::ConfigStatement(false),
        QStringLiteral("SELECT TOP 1 [Value] FROM [Synchronisation] WHERE [Type]=4"));
    EXPECT_EQ(TSyncSettingsTable::ServerRegistrationStatement(false),
        QStringLiteral("SELECT TOP 1 [Value] FROM [Synchronisation] WHERE [Type]=6"));
}

TEST_F(SyncSettingsTableTest, SameMacAddressReplacesTheEarlierDeviceAndItsRow)
{
    TSyncValues first;
    first.AddOrSetValue(QStringLiteral("MacAddress"), QStringLiteral("aa:bb:cc:dd:ee:ff"));
    first.AddOrSetValue(QStringLiteral("name"), QStringLiteral("old"));
    // The copy keeps the MAC address and changes only the name, so the two rows collide by address
    // alone.
    TSyncValues second = first;
    second.AddOrSetValue(QStringLiteral("name"), QStringLiteral("new"));
    TSyncValues other;
    other.AddOrSetValue(QStringLiteral("MacAddress"), QStringLiteral("11:22:33:44:55:66"));
    // The rows go in as old, other, new: the foreign row between the duplicates shows that they
    // are matched by address and not by being neighbours.
    Table->InsertRow(syncRowDevice, 0, first.Encode());
    Table->InsertRow(syncRowDevice, 0, other.Encode());
    const std::int64_t laterID = Table->InsertRow(syncRowDevice, 0, second.Encode());

    Table->LoadDevices();
    // Three rows give two devices. The later row wins, and the earlier one is deleted from the
    // table as well, not just left out of the list.
    ASSERT_EQ(Table->DeviceCount(), 2);
    TSyncDeviceInfo *device = Table->Device(QStringLiteral("aa:bb:cc:dd:ee:ff"));
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->DBID(), laterID);
    EXPECT_EQ(device->Infos().AsString(QStringLiteral("name"), QString()), QStringLiteral("new"));
    EXPECT_EQ(Values(syncRowDevice), (QStringList { other.Encode(), second.Encode() }));

    // A new device with a known MAC address replaces the loaded one, row included.
    TSyncDeviceInfo *fresh = TSyncDeviceInfo::Create(QStringLiteral("11:22:33:44:55:66"), *Table);
    fresh->Save();
    EXPECT_EQ(Table->Device(QStringLiteral("11:22:33:44:55:66")), fresh);
    // Still two rows: the one of the replaced device went when the fresh one came.
    EXPECT_EQ(Rows(syncRowDevice), 2);
    // Delete removes the row and hands the object over to the caller, so fresh stays valid only as
    // long as gone holds it.
    std::unique_ptr<TSyncDeviceInfo> gone = fresh->Delete();
    EXPECT_EQ(gone.get(), fresh);
    EXPECT_EQ(Table->DeviceCount(), 1);
    EXPECT_EQ(Rows(syncRowDevice), 1);
}

TEST_F(SyncSettingsTableTest, DeviceRowWithoutMacAddressIsSkippedAndStays)
{
    TSyncValues good;
    good.AddOrSetValue(QStringLiteral("MacAddress"), QStringLiteral("aa"));
    Table->InsertRow(syncRowDevice, 0, good.Encode());
    // This text decodes but has no MacAddress. It lies between two good rows, so a loader that
    // gave up at it would miss "bb".
    const std::int64_t damagedID = Table->InsertRow(syncRowDevice, 0, QStringLiteral("name=x"));
    good.AddOrSetValue(QStringLiteral("MacAddress"), QStringLiteral("bb"));
    Table->InsertRow(syncRowDevice, 0, good.Encode());

    QStringList skipped;
    EXPECT_NO_THROW(skipped = Table->LoadDevices());
    EXPECT_EQ(Table->DeviceCount(), 2);
    EXPECT_NE(Table->Device(QStringLiteral("aa")), nullptr);
    EXPECT_NE(Table->Device(QStringLiteral("bb")), nullptr);
    ASSERT_EQ(skipped.size(), 1);
    // The loader returns one text for each skipped row, and the row's ID in it lets the damaged
    // row be found.
    EXPECT_TRUE(skipped[0].contains(QString::number(damagedID))) << skipped[0].toStdString();
    // Unlike a duplicate, a row that cannot be read is not deleted, so all three rows remain.
    EXPECT_EQ(Rows(syncRowDevice), 3);
}

TEST_F(SyncSettingsTableTest, DuplicateDevicesGoInOneTransaction)
{
    TSyncValues device;
    device.AddOrSetValue(QStringLiteral("MacAddress"), QStringLiteral("aa:bb:cc:dd:ee:ff"));
    std::int64_t lastID = 0;
    Database->BeginTransaction();
    for (int i = 0; i < 200; ++i) {
        device.AddOrSetValue(QStringLiteral("name"), QString::number(i));
        lastID = Table->InsertRow(syncRowDevice, 0, device.Encode());
    }
    TSyncValues other;
    other.AddOrSetValue(QStringLiteral("MacAddress"), QStringLiteral("11:22:33:44:55:66"));
    Table->InsertRow(syncRowDevice, 0, other.Encode());
    // Committed before the log hook is set, so a transaction seen by the hook is one that
    // LoadDevices opened itself.
    Database->CommitTransaction();

    std::vector<bool> deletesInTransaction;
    Database->SetLogLevel(db::llSQL);
    Database->SetOnLog(
        [&](db::TDatabaseHandler *Handler, db::TDatabaseLogLevel, const QString &Message) {
            // Notes for each logged DELETE whether a transaction was open at that very moment.
            if (Message.contains(QLatin1String("DELETE")))
                deletesInTransaction.push_back(Handler->IsInTransaction());
        });
    Table->LoadDevices();
    // The lambda refers to locals of this body, while Database lives on until the fixture is
    // destroyed, so the hook is taken off here.
    Database->SetOnLog({});
    EXPECT_FALSE(Database->IsInTransaction());
    // 200 rows share one address and the last of them is kept, which leaves 199 to delete.
    ASSERT_EQ(deletesInTransaction.size(), 199u);
    EXPECT_EQ(std::count(deletesInTransaction.begin(), deletesInTransaction.end(), true), 199);
    EXPECT_EQ(Table->DeviceCount(), 2);
    EXPECT_EQ(Rows(syncRowDevice), 2);
    ASSERT_NE(Table->Device(QStringLiteral("aa:bb:cc:dd:ee:ff")), nullptr);
    EXPECT_EQ(Table->Device(QStringLiteral("aa:bb:cc:dd:ee:ff"))->DBID(), lastID);
}

TEST_F(SyncSettingsTableTest, SaveConfigsInsertsOnceThenUpdatesAndEmptyDeletes)
{
    TSyncValues configs;
    // SaveConfigs reads and sets this flag: false makes the first round insert a row, and the true
    // it leaves behind makes the later rounds update that row.
    bool hasConfigs = false;
    for (int i = 0; i < 3; ++i) {
        configs.AddOrSetValue(QStringLiteral("run"), QString::number(i));
        Table->SaveConfigs(configs, hasConfigs);
        EXPECT_TRUE(hasConfigs);
    }
    // One row with the last value; inserting in each round would have left run=0, run=1 and run=2.
    EXPECT_EQ(Values(syncRowConfig), QStringList { QStringLiteral("run=2") });

    TSyncValues loaded;
    EXPECT_TRUE(Table->LoadConfigs(loaded));
    EXPECT_EQ(loaded.AsString(QStringLiteral("run"), QString()), QStringLiteral("2"));

    // Empty values delete the row and set the flag back to false. Otherwise the save further down
    // would update a row that is gone, and nothing would be stored.
    Table->SaveConfigs(TSyncValues(), hasConfigs);
    EXPECT_FALSE(hasConfigs);
    EXPECT_EQ(Rows(syncRowConfig), 0);
    EXPECT_FALSE(Table->LoadConfigs(loaded));
    Table->SaveConfigs(configs, hasConfigs);
    EXPECT_EQ(Rows(syncRowConfig), 1);
}

TEST_F(SyncSettingsTableTest, SaveConfigsWithoutADatabaseRaisesAndKeepsTheFlag)
{
    TSyncSettingsTable unstarted(nullptr);
    TSyncValues configs;
    configs.AddOrSetValue(QStringLiteral("nousbnote"), QStringLiteral("1"));
    bool hasConfigs = false;
    EXPECT_THROW(unstarted.SaveConfigs(configs, hasConfigs), ESyncException);
    // No row was written, so the flag must not claim one: a later save would then update instead
    // of insert.
    EXPECT_FALSE(hasConfigs);
}

TEST_F(SyncSettingsTableTest, PortConfigurationPerUserAndComputer)
{
    // Each case fills the table with its rows and then asks for the port of user U2 on computer
    // PC1.
    struct Case
    {
        const char *name;
        bool remote;
        int defaultPort;
        std::vector<std::tuple<QString, QString, int>> rows; // user, computer, port
        int expected;
    };
    // In a remote session a new user gets the port above the highest usable one of the same
    // computer, starting at 58300: stored 58300 and 58305 give 58306. A port of 65535 has no
    // successor and is passed over, so 58300 beside it gives 58301. Outside a session the default
    // port is taken, even if another user has it stored.
    const Case cases[] = {
        { "first remote user", true, 18279, {}, 58300 },
        { "second remote user", true, 18279, { { "U1", "PC1", 58300 } }, 58301 },
        { "after a higher port of the computer", true, 18279,
            { { "U1", "PC1", 58300 }, { "U3", "PC1", 58305 } }, 58306 },
        { "other computers do not count", true, 18279, { { "U1", "PC2", 58300 } }, 58300 },
        { "checklist product outside a session", false, 18279, { { "U1", "PC1", 58300 } }, 18279 },
        { "diary product outside a session", false, 8279, {}, 8279 },
        { "the user's own row is kept", true, 18279,
            { { "U1", "PC1", 58300 }, { "U2", "PC1", 60000 } }, 60000 },
        // Stored ports no listener could open: another user's take nothing away, the
        // user's own row gets a port chosen afresh.
        { "a damaged huge port of another user", true, 18279, { { "U1", "PC1", 2147483647 } },
            58300 },
        { "a negative port of another user", true, 18279, { { "U1", "PC1", -5 } }, 58300 },
        { "the top port of another user", true, 18279,
            { { "U1", "PC1", 58300 }, { "U3", "PC1", 65535 } }, 58301 },
        { "the user's own damaged port", true, 18279,
            { { "U1", "PC1", 58300 }, { "U2", "PC1", 2147483647 } }, 58301 },
        { "the user's own port zero outside a session", false, 18279, { { "U2", "PC1", 0 } },
            18279 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is set up once for the whole loop, so the rows of the case before must go
        // first.
        Database->ExecSQL(QStringLiteral("DELETE FROM [Synchronisation]"));
        for (const auto &[user, computer, port] : c.rows)
            AddPortRow(user, computer, port);
        const int before = Rows(syncRowPort);
        // The computer comes before the user here, the reverse of the tuples in the cases.
        TSyncPortConfig &config = Table->LoadPortConfig(
            { QStringLiteral("PC1"), QStringLiteral("U2"), c.remote }, c.defaultPort);
        EXPECT_EQ(config.Port(), c.expected);
        EXPECT_GE(config.Port(), 1);
        EXPECT_LE(config.Port(), 65535);
        EXPECT_NE(config.DBID(), 0);
        const bool ownRow = std::any_of(c.rows.begin(), c.rows.end(), [](const auto &row) {
            return std::get<0>(row) == QLatin1String("U2")
                && std::get<1>(row) == QLatin1String("PC1");
        });
        // A user with a row of their own keeps that row, even when its port is chosen afresh; any
        // other user gets exactly one new row.
        EXPECT_EQ(Rows(syncRowPort), before + (ownRow ? 0 : 1));
        // What was chosen is what is stored.
        TSyncPortConfig &again = Table->LoadPortConfig(
            { QStringLiteral("PC1"), QStringLiteral("U2"), c.remote }, c.defaultPort);
        // The second load must find the stored row. With U1 at 58300, U2 gets 58301 and must not
        // move on to 58302 by counting its own port.
        EXPECT_EQ(again.Port(), c.expected);
        EXPECT_EQ(Rows(syncRowPort), before + (ownRow ? 0 : 1));
    }
}

TEST_F(SyncSettingsTableTest, PortUpdateWritesOnlyAChange)
{
    TSyncPortConfig config(QStringLiteral("PC1"), QStringLiteral("U1"));
    // The first update has no row to change yet, so it inserts one and takes over its ID.
    config.Update(8279, *Database);
    const std::int64_t id = config.DBID();
    ASSERT_NE(id, 0);
    // A read-only host would fail any write: the same port must not try one.
    Database->ExecSQL(QStringLiteral("CREATE TRIGGER [NoWrite] BEFORE UPDATE ON "
                                     "[Synchronisation] BEGIN SELECT RAISE(ABORT, 'write'); END"));
    EXPECT_NO_THROW(config.Update(8279, *Database));
    // Shows that the trigger does stop a write, which proves that the call before it made none.
    EXPECT_ANY_THROW(config.Update(8280, *Database));
    Database->ExecSQL(QStringLiteral("DROP TRIGGER [NoWrite]"));
    // 8281 differs from both 8279 and 8280, so it is a change whichever port the object holds
    // after the failed write.
    config.Update(8281, *Database);
    // The same ID means that the row was updated in place and not replaced by a new one.
    EXPECT_EQ(config.DBID(), id);
    TSyncValues stored;
    stored.Decode(Values(syncRowPort).value(0));
    EXPECT_EQ(stored.AsString(QStringLiteral("port"), QString()), QStringLiteral("8281"));
    EXPECT_EQ(stored.AsString(QStringLiteral("user"), QString()), QStringLiteral("U1"));
    EXPECT_EQ(stored.AsString(QStringLiteral("name"), QString()), QStringLiteral("PC1"));
}

TEST(SyncServerRegistration, DecodesTheRegistrationRow)
{
    // One registration text and the fields expected from it; a missing key gives 0, false or an
    // empty string.
    struct Case
    {
        const char *text;
        bool exists;
        const char *url;
        int port;
        bool ssl;
        int sslPort;
        const char *hash;
    };
    // Only a valid TME makes a registration, yet URL and PRT are decoded without one. SSLPRT and
    // SSLHSH count only with SSL=1: the same 443 and "ab" are read in the third case and dropped
    // in the fourth.
    const Case cases[] = {
        { "TME=20230105143000&PRT=8080&SSL=0", true, "", 8080, false, 0, "" },
        { "URL=sync.example&PRT=81", false, "sync.example", 81, false, 0, "" },
        { "TME=20230105143000&SSL=1&SSLPRT=443&SSLHSH=ab", true, "", 0, true, 443, "ab" },
        { "TME=20230105143000&SSL=0&SSLPRT=443&SSLHSH=ab", true, "", 0, false, 0, "" },
        // A time of a length that is no compact form is no registration.
        { "TME=2023010514&PRT=8080", false, "", 8080, false, 0, "" },
        { "TME=2023xx05143000", false, "", 0, false, 0, "" },
        { "", false, "", 0, false, 0, "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const TSyncServerRegistration r = DecodeServerRegistration(QString::fromUtf8(c.text));
        EXPECT_EQ(r.FExists, c.exists);
        EXPECT_EQ(r.FTime > 0, c.exists);
        EXPECT_EQ(r.FServerAddress, QString::fromUtf8(c.url));
        EXPECT_EQ(r.FStdPortNumber, c.port);
        EXPECT_EQ(r.FSslActivated, c.ssl);
        EXPECT_EQ(r.FSslPortNumber, c.sslPort);
        EXPECT_EQ(r.FSslServerHsh, QString::fromUtf8(c.hash));
    }
    const TSyncServerRegistration r
        = DecodeServerRegistration(QStringLiteral("TME=20230105143000"));
    // The 14 digits are year, month, day, hour, minute and second, so 20230105143000 is 5 January
    // 2023, 14:30:00.
    EXPECT_DOUBLE_EQ(r.FTime, platform::rtl::EncodeDateTime(2023, 1, 5, 14, 30, 0, 0));
}

TEST_F(SyncSettingsTableTest, RegistrationAndRegisteredDevicesFromTheTable)
{
    EXPECT_FALSE(Table->LoadServerRegistration().FExists);
    EXPECT_EQ(CountRegisteredDevices(*Database), 0);
    Table->InsertRow(syncRowServerRegistration, 7, QStringLiteral("TME=20230105143000"));
    Table->InsertRow(syncRowRegisteredDevice, 7, QStringLiteral("a"));
    Table->InsertRow(syncRowRegisteredDevice, 8, QStringLiteral("b"));
    EXPECT_TRUE(Table->LoadServerRegistration().FExists);
    // The two rows belong to users 7 and 8, so the count runs across users.
    EXPECT_EQ(CountRegisteredDevices(*Database), 2);
}

TEST_F(SyncSettingsTableTest, AccountsOfUsersComeAndGo)
{
    TSyncValues infos;
    infos.AddOrSetValue(QStringLiteral("name"), QStringLiteral("box"));
    Table->InsertRow(syncRowAccount, 0, infos.Encode());
    Table->InsertRow(syncRowAccount, 5, infos.Encode());
    Table->LoadAccounts(0);
    // Loading adds to the list: the account of user 0 from the call before stays in it.
    Table->LoadAccounts(5);
    ASSERT_EQ(Table->Accounts().size(), 2u);
    // Takes the account of user 5 off the list but leaves its row, which is why three rows are
    // counted after the save below.
    Table->DropUserAccounts();
    ASSERT_EQ(Table->Accounts().size(), 1u);
    EXPECT_EQ(Table->Accounts().front()->User(), 0);

    TSyncAccountInfo mine(9, Table.get());
    mine.Infos().AddOrSetValue(QStringLiteral("name"), QStringLiteral("x"));
    mine.Save();
    // The first save inserts the row and lists the account; the second must add neither another
    // row nor another entry.
    mine.Save();
    EXPECT_EQ(Rows(syncRowAccount), 3);
    EXPECT_EQ(Table->Accounts().size(), 2u);
    // Undoes both parts of the save, row and list entry, and resets the ID to 0, while the object
    // itself lives on.
    mine.Delete();
    EXPECT_FALSE(mine.Listed());
    EXPECT_EQ(mine.DBID(), 0);
    EXPECT_EQ(Rows(syncRowAccount), 2);
    EXPECT_EQ(Table->Accounts().size(), 1u);
}

TEST_F(SyncSettingsTableTest, CleanupDeletesOnlyUnheldWorkingCopiesOfTheTempFolder)
{
    QDir(Dir.path()).mkdir(QStringLiteral("Temp"));
    const QString temp = Dir.filePath(QStringLiteral("Temp"));
    auto touch = [](const QString &path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    };
    const QString copy = temp + QStringLiteral("/dev_1.db3");
    const QString notDb = temp + QStringLiteral("/notes.txt");
    const QString outside = Dir.filePath(QStringLiteral("Host2.db3"));
    const QString link = temp + QStringLiteral("/link.db3");
    touch(copy);
    touch(notDb);
    touch(outside);
    QFile::link(outside, link);
    // Each path tests one reason to keep a file: wrong suffix, wrong folder, a link leading out of
    // the folder, and a path that begins with the folder's text but leaves it through "..". The
    // last one names no file at all.
    for (const QString &path : { copy, notDb, outside, link, temp + QStringLiteral("/../Host2.db3"),
             temp + QStringLiteral("/missing.db3") })
        Table->InsertDatabasePath(path);
    // An empty path adds no row, so the six paths above make six rows.
    Table->InsertDatabasePath(QString());
    EXPECT_EQ(Rows(syncRowDatabasePath), 6);

    // A copy that a live storage holds stays, and so do all rows.
    const int fd = ::open(QFile::encodeName(copy).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A flock belongs to one open of the file, so this shared lock stands against an exclusive one
    // requested through another open, even within the same process.
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    Table->CleanupDatabasePaths(temp);
    EXPECT_TRUE(QFile::exists(copy));
    EXPECT_EQ(Rows(syncRowDatabasePath), 6);
    ::close(fd);

    // Closing the descriptor released the lock, so the same call now deletes the copy. All rows
    // go, including those whose file was kept or never existed.
    Table->CleanupDatabasePaths(temp);
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(QFile::exists(notDb));
    EXPECT_TRUE(QFile::exists(outside)) << "a row naming any host file must not delete it";
    // QFile::exists would follow the link to its target; isSymLink looks at the link itself and
    // shows that it was left alone.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(Rows(syncRowDatabasePath), 0);

    // The file is already gone, so this pair works on the row alone.
    Table->InsertDatabasePath(copy);
    Table->RemoveDatabasePath(copy);
    EXPECT_EQ(Rows(syncRowDatabasePath), 0);
}
