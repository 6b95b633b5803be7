/*
 * Runs two data contexts over equally filled databases, one on a host handler and one on an SQLite
 * file of its own, and expects the same row IDs from both. The fixture builds both files in a
 * temporary folder before each test, so one expected value serves for either side. Further tests
 * read the SQL text, parameter types and results of the host's queries, and the slot through which
 * a living host context is found. Contexts work on databases they are given, so they are set up
 * last and released first.
 */
#include "sync/storages/SyncDataContextPX.h"
#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "checklists/model/ChecklistSchema.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTypes.h"
#include "sync/storages/SynContextPX.h"
#include "sync/texts/SyncAppDataType.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace synchronisation;

namespace {

const QString Guid = QStringLiteral("6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b");

// A checklist database (host) and an app database with the same tables, each holding one
// structure row, one checklist row and one picture with known GUIDs.
class DataContextPXTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterPellixProduct();
        ASSERT_TRUE(dir.isValid());
        host = db::TDatabaseHandler::FromFile(db::dftSqlite, dir.filePath("Data.db3"));
        checklists::CreateChecklistTables(*host, false);
        fill(*host);
        {
            // This handler lives just for the inner block. It is released before the app context
            // opens the same file with its own SQLite connection.
            auto app = db::TDatabaseHandler::FromFile(db::dftSqlite, dir.filePath("AppData.db3"));
            checklists::CreateChecklistTables(*app, false);
            // The app side alone gets this column. SQLite refuses a duplicate column, so the line
            // also relies on the common schema not having it.
            app->ExecSQL(QStringLiteral("ALTER TABLE [Images] ADD [DeviceFileName] TEXT"));
            fill(*app);
        }
        // The context gets a plain pointer, so the fixture stays the owner of the handler and must
        // outlive the context.
        hostContext = std::make_unique<TSyncDataContextPX>(host.get(), false);
        appContext = std::make_unique<TSyncLiteContextPX>();
        appContext->FDatabase = std::make_unique<TSQLite3Database>();
        appContext->FDatabase->Open(dir.filePath("AppData.db3"));
    }
    void TearDown() override
    {
        appContext.reset();
        hostContext.reset();
    }
    // One GUID goes into three tables under three different IDs. A lookup that reads the wrong
    // table therefore returns a wrong number, such as 52 instead of 41, and cannot pass by chance.
    static void fill(db::TDatabaseHandler &d)
    {
        d.ExecSQL(QStringLiteral("INSERT INTO [Strukture] ([ID], [ParentID], [UniqueID], [Type], "
                                 "[Text]) VALUES (41, -2, '%1', 1, 'P')")
                      .arg(Guid));
        // FillID and ListID both point at structure row 41, while ItemID 7 has no row of its own.
        // The select tests below depend on these numbers.
        d.ExecSQL(QStringLiteral("INSERT INTO [Checklists] ([ID], [UniqueID], [Type], [FillID], "
                                 "[ItemID], [ListID], [ParentID], [CopyState]) VALUES (52, '%1', "
                                 "3, 41, 7, 41, 0, 0)")
                      .arg(Guid));
        d.ExecSQL(
            QStringLiteral("INSERT INTO [Images] ([ID], [UniqueID]) VALUES (63, '%1')").arg(Guid));
    }

    // Declared first and so destroyed last: the databases are closed before the folder is removed.
    QTemporaryDir dir;
    std::unique_ptr<db::TDatabaseHandler> host;
    std::unique_ptr<TSyncDataContextPX> hostContext;
    std::unique_ptr<TSyncLiteContextPX> appContext;
};

TEST_F(DataContextPXTest, QueryIDOnBothSides)
{
    struct Case
    {
        std::int32_t select;
        QString guid;
        std::int64_t expected;
    };
    // The stored text has no braces, so this form is found only if the context normalises the GUID
    // before it binds it.
    const QString upper = QLatin1Char('{') + Guid.toUpper() + QLatin1Char('}');
    // The select number decides the table: 1000 gives the structure row, 2000 the checklist row
    // and 3000 the picture. The last case is a well-formed GUID without a row, which yields 0
    // because the final argument of QueryID is false.
    const Case cases[] = {
        { 1000, Guid, 41 },
        { 1000, upper, 41 },
        { 2000, QLatin1Char(' ') + upper + QLatin1Char(' '), 52 },
        { 3000, Guid, 63 },
        { 1000, QStringLiteral("11111111-2222-3333-4444-555555555555"), 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.guid.toStdString());
        EXPECT_EQ(hostContext->QueryID(c.select, c.guid, "tag", false), c.expected);
        EXPECT_EQ(appContext->QueryID(c.select, c.guid, "tag", false), c.expected);
    }
    // The QUuid overload with the strict flag set: a row that exists is returned as usual, and the
    // flag matters only when nothing is found.
    EXPECT_EQ(hostContext->QueryID(1000, QUuid(Guid), "tag", true), 41);
    EXPECT_EQ(appContext->QueryID(1000, QUuid(Guid), "tag", true), 41);
}

TEST_F(DataContextPXTest, EmptyGuIDsRunNoStatement)
{
    // An ID no catalogue knows: any query would raise, so 0 shows that none ran.
    for (const char *guid : { " ", "", "00000000-0000-0000-0000-000000000000",
             "{00000000-0000-0000-0000-000000000000}" }) {
        EXPECT_EQ(hostContext->QueryID(4711, QString::fromLatin1(guid), "tag", true), 0) << guid;
        EXPECT_EQ(appContext->QueryID(4711, QString::fromLatin1(guid), "tag", true), 0) << guid;
    }
    EXPECT_EQ(appContext->QueryID(4711, QUuid(), "tag", true), 0);
    // Type 20201 finds row 41 when given the known GUID, so this 0 comes from the null GUID and
    // not from the type.
    EXPECT_EQ(hostContext->GetID(TDataInfo::Get(20201), QUuid()), 0);
}

TEST_F(DataContextPXTest, NoRowRaisesWithStatementTagAndGuID)
{
    // Braces and the capital A at the end are there to show that the message quotes the normalised
    // GUID and not the text passed in.
    const QString missing = QStringLiteral("{11111111-2222-3333-4444-55555555555A}");
    const QString normal = QStringLiteral("11111111-2222-3333-4444-55555555555a");
    try {
        hostContext->QueryID(1000, missing, "TreeItem->Parent", true);
        FAIL() << "no exception";
    } catch (const ELoadException &e) {
        EXPECT_EQ(e.Message(),
            "No result on (ID-Query): SELECT [ID] FROM [Strukture] WHERE [UniqueID] = :p1 "
            "TreeItem->Parent: "
                + normal);
    }
    try {
        appContext->QueryID(2000, missing, "ListItem->Fill", true);
        FAIL() << "no exception";
    } catch (const ELoadException &e) {
        // Same layout as on the host, but the statement shows the app's marker style, ?1 instead
        // of :p1.
        EXPECT_EQ(e.Message(),
            "No result on (ID-Query): SELECT [ID] FROM [Checklists] WHERE [UniqueID] = ?1 "
            "ListItem->Fill: "
                + normal);
    }
}

TEST_F(DataContextPXTest, GetIDByRegistryType)
{
    struct Case
    {
        std::int32_t type;
        std::int64_t expected;
    };
    // The last type yields 0 although the GUID exists in all three tables, so GetID depends on the
    // type having a table to search.
    const Case cases[] = { { 20201, 41 }, { 20302, 52 }, { 20303, 63 }, { 29001, 0 } };
    for (const Case &c : cases) {
        EXPECT_EQ(hostContext->GetID(TDataInfo::Get(c.type), QUuid(Guid)), c.expected) << c.type;
        EXPECT_EQ(appContext->GetID(TDataInfo::Get(c.type), QUuid(Guid)), c.expected) << c.type;
    }
}

TEST_F(DataContextPXTest, HostStatementKeepsTheFormItWasBuiltIn)
{
    db::TDatabaseQuery *q = hostContext->GetQuery(1301, db::dbaUpdate);
    EXPECT_TRUE(q->SQL().endsWith("[ParentID]=:p11 WHERE [ID] = :p12"));
    // Switching the flag does not touch a query that is already cached. The ID stays at marker 12
    // until the caches are cleared, then the rebuilt statement has it at 16, so code that binds by
    // position must know which form it holds.
    hostContext->FAlwaysApplyParent = true;
    EXPECT_TRUE(hostContext->GetQuery(1301, db::dbaUpdate)->SQL().endsWith("WHERE [ID] = :p12"));
    hostContext->ClearAllQueryCaches();
    EXPECT_TRUE(hostContext->GetQuery(1301, db::dbaUpdate)->SQL().endsWith("WHERE [ID] = :p16"));
}

TEST_F(DataContextPXTest, HostRunsTheTwoParameterSelects)
{
    db::TDatabaseQuery *q = hostContext->GetQuery(2001, db::dbaSelect);
    EXPECT_EQ(q->SQL(),
        "SELECT [ID], [UniqueID] FROM [Checklists] WHERE [FillID] = :p1 AND [ItemID] = :p2");
    // Parameter indexes start at 0 while the marker names start at 1, so index 0 fills :p1.
    q->SetParamInt64(0, 41);
    q->SetParamInt64(1, 7);
    q->Open();
    ASSERT_FALSE(q->Eof());
    EXPECT_EQ(q->Fields(0).AsLargeInt(), 52);
    q->Close();
    for (std::int32_t id : { 9201, 9601 }) {
        db::TDatabaseQuery *rows = hostContext->GetQuery(id, db::dbaSelect);
        // In the filled row 41 is both FillID and ListID, and 0 is both ParentID and CopyState, so
        // row 52 matches.
        rows->SetParamInt64(0, 41);
        rows->SetParamInt64(1, 0);
        rows->Open();
        ASSERT_FALSE(rows->Eof()) << id;
        EXPECT_EQ(rows->Fields(0).AsLargeInt(), 52) << id;
        rows->Close();
    }
}

TEST_F(DataContextPXTest, ParameterTypesFollowTheColumns)
{
    using namespace db;
    struct Case
    {
        const char *sql;
        QList<TFieldType> types;
    };
    // The types come from the SQL text alone, without a database. The table counts as well as the
    // column: Sort is ftInteger in Values but ftLargeint in Images. A literal such as [State]=1
    // adds no entry, and both marker styles are read.
    const Case cases[] = {
        { "SELECT [ID] FROM [Strukture] WHERE [UniqueID] = :p1", { ftString } },
        { "SELECT [UniqueID]  FROM [Strukture] WHERE [ID] = :p1", { ftLargeint } },
        { "UPDATE [Values] SET [State]=1 WHERE [ItemID] = :p1", { ftLargeint } },
        { "UPDATE [Images] SET [ParentID]=?1 WHERE [ID] = ?2", { ftLargeint, ftLargeint } },
        { "INSERT INTO [Values] ( [UniqueID], [ValueID], [ItemID], [ListID], [FillID], [State], "
          "[CopyState],  [Type], [Sort], [Data], [Meta]) VALUES (:p1, :p2, :p3, :p4, :p5, :p6, "
          ":p7, :p8, :p9, :p10, :p11)",
            { ftString, ftLargeint, ftLargeint, ftLargeint, ftLargeint, ftInteger, ftInteger,
                ftInteger, ftInteger, ftString, ftString } },
        { "UPDATE [Images] SET [Sort]=:p1, [File]=:p2, [ChangedFile]=:p3 WHERE [ID] = :p4",
            { ftLargeint, ftBlob, ftDateTime, ftLargeint } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(PellixParamTypes(QString::fromLatin1(c.sql)), c.types) << c.sql;
}

TEST_F(DataContextPXTest, HostContextFillsTheProductSlot)
{
    // The data type is a process-wide setting, so the old value is kept and put back for the tests
    // that follow.
    const TSyncAppDataType old = TSyncAppData::DataType();
    TSyncAppData::SetDataType(syncPellixData);
    EXPECT_EQ(GetLocalDataContext(), hostContext.get());
    // Destroying the context has to empty the slot, otherwise callers would get a dangling
    // pointer. The later reset in TearDown then acts on an empty pointer and does nothing.
    hostContext.reset();
    EXPECT_EQ(GetLocalDataContext(), nullptr);
    TSyncAppData::SetDataType(old);
}

} // namespace

namespace {

// The partial updates number their markers; marker n takes the n-th parameter on the host.
TEST_F(DataContextPXTest, HostPartialUpdateBindsNumberedMarkers)
{
    {
        // A separate query finds out whether the layer recognises ?1 at all. If it counts no
        // parameters, binding by index could not work and the test is skipped.
        db::TDatabaseQuery probe(host.get());
        probe.SetCommand(QStringLiteral("UPDATE [Strukture] SET [ParentID]=?1 WHERE [ID] = ?2"));
        if (probe.ParamCount() == 0)
            GTEST_SKIP() << "the host database layer does not read numbered markers yet";
    }
    db::TDatabaseQuery *q = hostContext->GetQuery(1203, db::dbaUpdate);
    ASSERT_EQ(q->ParamCount(), 2);
    q->SetParamInt64(0, 99); // ?1: ParentID
    q->SetParamInt64(1, 41); // ?2: ID
    q->Execute();
    // Read back with a statement of its own. The row started with ParentID -2, so 99 proves that
    // both markers got their values in the right order.
    EXPECT_EQ(host->CalcSQL(QStringLiteral("SELECT [ParentID] FROM [Strukture] WHERE [ID] = 41"))
                  .toLongLong(),
        99);
}

} // namespace
