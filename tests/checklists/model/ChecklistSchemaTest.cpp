/*
 * Checks the checklist tables that CreateChecklistTables builds and the name/value access of
 * GetDatabaseMeta and SetDatabaseMeta. Most tests work on a real SQLite file, then read the result
 * back through SQLite's own catalogue, so they see what was stored rather than what was asked for.
 * The fixture starts with no tables, and each test creates what it needs first. The last test has
 * no fixture: it swaps in a recording backend and inspects the statements meant for SQL Server.
 */
#include "checklists/model/ChecklistSchema.h"

#include "db/DatabaseHandler.h"
#include "db/RecordingBackend.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace checklists;

namespace {

// Lower case only, with the version digit fixed to 4 and the variant digit limited to 8, 9, a or
// b. The anchors reject braces or any other surrounding text.
const QRegularExpression GuidV4(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

// GoogleTest builds a new fixture object for each test, so no test sees tables or rows left by
// another.
class ChecklistSchemaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, which would otherwise use a null
        // FDatabase.
        ASSERT_TRUE(FDir.isValid());
        FDatabase = db::TDatabaseHandler::FromFile(db::dftSqlite, FDir.filePath("Data.db3"));
    }

    // Collects the first field of each row in result order. NULL becomes the empty text, so a
    // query that must tell the two apart has to do so in its SQL.
    QStringList column(const QString &sql, const QVariantList &params = {})
    {
        QStringList values;
        db::TDatabaseQuery *q = FDatabase->OpenSQL(sql, params);
        for (; !q->Eof(); q->Next())
            values << q->FieldAsString(0, QString());
        q->Close();
        return values;
    }

    // "name TYPE" per column in stored order, with " KEY" for the primary key.
    QStringList columns(const QString &table)
    {
        QStringList result;
        db::TDatabaseQuery *q = FDatabase->OpenSQL(
            QStringLiteral("SELECT name, type, pk FROM pragma_table_info(:p1) ORDER BY cid"),
            { table });
        for (; !q->Eof(); q->Next()) {
            // pk is 0 outside the primary key and otherwise the column's place within it, so any
            // nonzero value earns the suffix.
            result << q->FieldAsString(0, QString()) + QLatin1Char(' ')
                    + q->FieldAsString(1, QString())
                    + (q->FieldAsInt32(2, 0) ? QStringLiteral(" KEY") : QString());
        }
        q->Close();
        return result;
    }

    // Must stay declared before FDatabase: members are destroyed in reverse order, so the handler
    // goes first and the directory holding its file is removed afterwards.
    QTemporaryDir FDir;
    std::unique_ptr<db::TDatabaseHandler> FDatabase;
};

TEST_F(ChecklistSchemaTest, CreatesTheTablesWithTheirColumnsInOrder)
{
    CreateChecklistTables(*FDatabase, false);
    // No KEY suffix, because a UNIQUE constraint doesn't show in the pk column; it is checked
    // further down from the stored SQL.
    const QString guidKey = QStringLiteral("UniqueID TEXT");
    EXPECT_EQ(
        columns("DatabaseMeta"), QStringList({ "ID INTEGER KEY", "name TEXT", "value TEXT" }));
    EXPECT_EQ(columns("Strukture"),
        QStringList({ "ID INTEGER KEY", guidKey, "ProjID INTEGER", "ParentID INTEGER",
            "ListID INTEGER", "ListGuID TEXT", "Created DATETIME", "State INTEGER",
            "ChangedItem DATETIME", "ChangedItemServer DATETIME", "ChangedData DATETIME",
            "ChangedDataServer DATETIME", "ChangedMeta DATETIME", "ChangedMetaServer DATETIME",
            "Type INTEGER", "Text TEXT", "Meta TEXT", "Expanded INTEGER" }));
    EXPECT_EQ(columns("Checklists"),
        QStringList({ "ID INTEGER KEY", guidKey, "ParentID INTEGER", "ItemID INTEGER",
            "ListID INTEGER", "FillID INTEGER", "LayoutID INTEGER", "State INTEGER",
            "CopyState INTEGER", "Created DATETIME", "ChangedItem DATETIME",
            "ChangedItemServer DATETIME", "ChangedData DATETIME", "ChangedDataServer DATETIME",
            "ChangedSort DATETIME", "ChangedSortServer DATETIME", "Type INTEGER", "Sort INTEGER",
            "Bool TEXT", "Note TEXT", "Text TEXT", "Base TEXT", "Meta TEXT",
            "HighlightBackColor INTEGER" }));
    EXPECT_EQ(columns("Values"),
        QStringList({ "ID INTEGER KEY", guidKey, "ItemID INTEGER", "ListID INTEGER",
            "FillID INTEGER", "ValueID TEXT", "State INTEGER", "CopyState INTEGER", "Type INTEGER",
            "Data TEXT", "Sort INTEGER", "Meta TEXT" }));
    EXPECT_EQ(columns("Images"),
        QStringList({ "ID INTEGER KEY", guidKey, "ParentID INTEGER", "ListID INTEGER",
            "FillID INTEGER", "CreatedFile DATETIME", "CreatedData DATETIME",
            "ChangedFile DATETIME", "ChangedFileServer DATETIME", "ChangedData DATETIME",
            "ChangedDataServer DATETIME", "ChangedSort DATETIME", "ChangedSortServer DATETIME",
            "Sort INTEGER", "State INTEGER", "CopyState INTEGER", "Name TEXT", "Text TEXT",
            "File BLOB", "Icon BLOB", "HighlightBackColor INTEGER" }));
    const QStringList templateColumns
        = { "ID INTEGER KEY", guidKey, "State INTEGER", "Name TEXT", "Text TEXT" };
    EXPECT_EQ(columns("Headers"), templateColumns);
    EXPECT_EQ(columns("Tables"), templateColumns);

    // Exactly the declared constraints: AUTOINCREMENT keys and unique GUIDs, nothing else.
    const QString strukture = FDatabase->CalcString(
        QStringLiteral("SELECT sql FROM sqlite_master WHERE name='Strukture'"));
    EXPECT_TRUE(strukture.contains(QStringLiteral("\"ID\" INTEGER PRIMARY KEY AUTOINCREMENT")));
    EXPECT_TRUE(strukture.contains(QStringLiteral("\"UniqueID\" TEXT UNIQUE")));
    // The indexes SQLite makes itself for UNIQUE have NULL as their sql, so this lists only those
    // made by an explicit CREATE INDEX.
    EXPECT_EQ(column(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND sql "
                                    "IS NOT NULL")),
        QStringList());
    EXPECT_EQ(column(QStringLiteral("SELECT name FROM sqlite_master WHERE type='trigger' ORDER "
                                    "BY name")),
        QStringList({ "AutoGenerateGUIDOnChecklists", "AutoGenerateGUIDOnImages",
            "AutoGenerateGUIDOnStrukture", "AutoGenerateGUIDOnValues" }));
}

TEST_F(ChecklistSchemaTest, ArchiveFilesLeaveOutTheTemplateTables)
{
    CreateChecklistTables(*FDatabase, true);
    // The filter hides sqlite_sequence, which SQLite adds once a table uses AUTOINCREMENT.
    EXPECT_EQ(column(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name "
                                    "NOT LIKE 'sqlite%' ORDER BY name")),
        QStringList({ "Checklists", "DatabaseMeta", "Images", "Strukture", "Values" }));
}

TEST_F(ChecklistSchemaTest, ExistingTablesStayAsTheyAre)
{
    // A layout without UniqueID or State, so any replacement or added column would show in the
    // comparison below.
    FDatabase->ExecSQL(QStringLiteral("CREATE TABLE \"Values\" (\"ID\" INTEGER, \"Other\" TEXT)"));
    CreateChecklistTables(*FDatabase, false);
    // The second call meets tables and triggers that already exist and must get through without an
    // error.
    CreateChecklistTables(*FDatabase, false);
    EXPECT_EQ(columns("Values"), QStringList({ "ID INTEGER", "Other TEXT" }));
    // Five tables as in an archive file plus Headers and Tables make 7, with the table created by
    // hand counted once.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND "
                                    "name NOT LIKE 'sqlite%'")),
        QStringList({ "7" }));
}

TEST_F(ChecklistSchemaTest, TriggersGiveNewRowsALowerCaseGuid)
{
    CreateChecklistTables(*FDatabase, false);
    for (const char *table : { "Strukture", "Checklists", "Values", "Images" }) {
        SCOPED_TRACE(table);
        const QString name = QLatin1String(table);
        // UniqueID is left out, so only the trigger can fill it. The brackets in the statement are
        // needed because Values is an SQL keyword.
        for (int i = 0; i < 20; ++i)
            FDatabase->ExecSQL(QStringLiteral("INSERT INTO [%1] ([State]) VALUES (0)").arg(name));
        // Mixed case and not a GUID at all, so both a replaced and a lower-cased value would be
        // noticed.
        FDatabase->ExecSQL(QStringLiteral("INSERT INTO [%1] ([UniqueID]) VALUES (:p1)").arg(name),
            { QStringLiteral("Eigene-GUID") });
        // Comparing NULL with <> yields NULL, so a row the trigger missed drops out here and the
        // count falls below 20.
        const QStringList guids
            = column(QStringLiteral("SELECT [UniqueID] FROM [%1] WHERE [UniqueID] <> 'Eigene-GUID'")
                         .arg(name));
        ASSERT_EQ(guids.size(), 20);
        for (const QString &guid : guids)
            EXPECT_TRUE(GuidV4.match(guid).hasMatch()) << guid.toStdString();
        EXPECT_EQ(QSet<QString>(guids.begin(), guids.end()).size(), 20);
        // A given GUID is kept as it is.
        EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM [%1] WHERE [UniqueID] = "
                                        "'Eigene-GUID'")
                             .arg(name)),
            QStringList({ "1" }));
    }
    // The template tables have no trigger.
    FDatabase->ExecSQL(QStringLiteral("INSERT INTO [Tables] ([Name]) VALUES ('x')"));
    // IFNULL makes a missing GUID visible as text, since column() would show NULL and an empty
    // string alike.
    EXPECT_EQ(column(QStringLiteral("SELECT IFNULL([UniqueID], 'NULL') FROM [Tables]")),
        QStringList({ "NULL" }));
}

TEST_F(ChecklistSchemaTest, DatabaseMetaReadAndWrite)
{
    FDatabase->ExecSQL(DatabaseMetaTableStatement());
    // A name without a row reads as empty and doesn't raise, unlike a missing table.
    EXPECT_EQ(GetDatabaseMeta(*FDatabase, QStringLiteral("version")), QString());

    // The first call has to insert and the second to update, which leaves one row holding 2.
    SetDatabaseMeta(*FDatabase, QStringLiteral("version"), QStringLiteral("1"));
    SetDatabaseMeta(*FDatabase, QStringLiteral("version"), QStringLiteral("2"));
    EXPECT_EQ(GetDatabaseMeta(*FDatabase, QStringLiteral("version")), QStringLiteral("2"));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM DatabaseMeta")), QStringList({ "1" }));

    // Two rows of one name: the first counts and only it is updated.
    FDatabase->ExecSQL(QStringLiteral(
        "INSERT INTO DatabaseMeta(name, value) VALUES ('mayor', '2021'), ('mayor', '2020')"));
    EXPECT_EQ(GetDatabaseMeta(*FDatabase, QStringLiteral("mayor")), QStringLiteral("2021"));
    SetDatabaseMeta(*FDatabase, QStringLiteral("mayor"), QStringLiteral("2022"));
    EXPECT_EQ(column(QStringLiteral("SELECT value FROM DatabaseMeta WHERE name='mayor' ORDER BY "
                                    "ID")),
        QStringList({ "2022", "2020" }));

    // NULL reads as the empty text; names are compared as they are.
    FDatabase->ExecSQL(
        QStringLiteral("INSERT INTO DatabaseMeta(name, value) VALUES ('minor', NULL)"));
    // Callers therefore can't tell a stored NULL from a name that isn't there.
    EXPECT_EQ(GetDatabaseMeta(*FDatabase, QStringLiteral("minor")), QString());
    EXPECT_EQ(GetDatabaseMeta(*FDatabase, QStringLiteral("VERSION")), QString());
}

TEST_F(ChecklistSchemaTest, MissingMetaTableRaises)
{
    // The database has no tables yet. Neither function creates DatabaseMeta on demand, so it has
    // to exist before either is called.
    EXPECT_ANY_THROW(GetDatabaseMeta(*FDatabase, QStringLiteral("version")));
    EXPECT_ANY_THROW(SetDatabaseMeta(*FDatabase, QStringLiteral("version"), QStringLiteral("1")));
}

TEST(ChecklistSchemaServerTest, NoTriggersOnOtherEngines)
{
    // No SQL Server can run here: the recording backend shows what would be sent.
    auto recording = std::make_shared<db::TRecording>();
    // Has to be in place before FromHost, so that the handler is opened on the recording backend
    // and not on a real connection.
    db::TRecordingBackendScope scope(recording);
    recording->OnScalar(
        QStringLiteral("SELECT SERVERPROPERTY('Edition')"), QStringLiteral("Standard Edition"));
    recording->OnScalar(
        QStringLiteral("SELECT SERVERPROPERTY('ProductVersion')"), QStringLiteral("15.0.2000.5"));
    recording->OnScalar(QStringLiteral("SELECT SERVERPROPERTY('EngineEdition')"), 2);
    auto database = db::TDatabaseHandler::FromHost(db::dhtSqlServer, QStringLiteral("srv"),
        QStringLiteral("Pellix"), QStringLiteral("sa"), QStringLiteral("pw"), false);
    // Drops what was recorded while opening the handler, so the list below holds only the
    // statements of CreateChecklistTables.
    recording->ClearCalls();

    CreateChecklistTables(*database, true);
    const QStringList executed = recording->Executed();
    // Archive mode makes five tables, so a single trigger statement would raise the count to 6.
    // The assertion also guards the access to executed[1] below.
    ASSERT_EQ(executed.size(), 5);
    for (const QString &sql : executed)
        EXPECT_TRUE(sql.startsWith(QLatin1String("CREATE TABLE IF NOT EXISTS")))
            << sql.toStdString();
    EXPECT_TRUE(executed[1].startsWith(QLatin1String("CREATE TABLE IF NOT EXISTS \"Strukture\"")));
}

} // namespace
