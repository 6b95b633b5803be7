/*
 * Checks the FILESTREAM setup sequence without a server. The fixture scripts a recording backend
 * with one answer per statement text, runs TFileStreamSetup on it and compares the statements sent
 * and the progress rows reported. The statement texts declared first serve both as keys for the
 * scripted answers and as expected values, so a text changed in the sequence must be changed here
 * as well. A test overrides single answers of SetUp before it starts the run. Most tests gather
 * the progress through run(); the last one drives the same sequence through the debug window.
 */
#include "DebugFormSupport.h"

#include "db/DatabaseHandler.h"
#include "db/RecordingBackend.h"
#include "platform/widgets/Ribbon.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncLocalContext.h"
#include "sync/ui/DbBrowser.h"
#include "sync/ui/DebugLogModel.h"
#include "sync/ui/FileStreamSetup.h"
#include "tests/support/TestSupport.h"

#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace synchronisation;
using db::TBackendColumn;
using db::TRecording;
using db::TScriptedResult;
using debugtest::DebugFormTest;

namespace {

const QString AccessQuery = QStringLiteral("sp_configure filestream_access_level");
// The name ends in the year, so it fits only while SetUp and run() both use 2022.
const QString FileCount = QStringLiteral(
    "SELECT COUNT(file_id) FROM sys.database_files WHERE name='ZOK_VK_FS_File_2022'");
const QString FilesQuery = QStringLiteral("SELECT [Name], [Filename] from sysfiles");
// Executed() is compared with this text character by character, so the double blanks count too.
const QString ColumnsQuery = QStringLiteral(
    "SELECT COLUMN_NAME, DATA_TYPE,  IS_NULLABLE, COLUMN_DEFAULT,  CHARACTER_MAXIMUM_LENGTH,  "
    "CHARACTER_OCTET_LENGTH FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME=:pTbl ORDER BY "
    "ORDINAL_POSITION");
// The outer join leaves t.[ID] null for a picture whose TagebuchID matches no Tagebuch row, so
// just those orphans are deleted. A null TagebuchID joins nothing and goes too.
const QString CleanPictures = QStringLiteral(
    "DELETE FROM [RubrikBilder] WHERE [ID] IN (SELECT b.[ID] FROM [RubrikBilder] AS b LEFT OUTER "
    "JOIN [Tagebuch] AS t ON t.[ID] = b.[TagebuchID] WHERE t.[ID] IS NULL)");
const QString CleanMinutes = QStringLiteral(
    "DELETE FROM [BesprechungsProtokollBilder] WHERE [ID] IN (SELECT b.[ID] FROM "
    "[BesprechungsProtokollBilder] AS b LEFT OUTER JOIN [Tagebuch] AS t ON t.[ID] = "
    "b.[TagebuchID] WHERE t.[ID] IS NULL)");
// The database is named Zok]Bau; inside a bracketed name a closing bracket is doubled.
const QString Shrink = QStringLiteral("DBCC SHRINKDATABASE ([Zok]]Bau])");

// Builds a result whose columns carry a data type besides the name. Each list in Rows must give
// its values in the order of Columns, as nothing here checks the lengths.
TScriptedResult typed(
    const QList<std::pair<QString, db::TFieldType>> &Columns, const QList<QVariantList> &Rows)
{
    TScriptedResult result;
    for (const auto &[name, type] : Columns) {
        TBackendColumn column;
        column.Name = name;
        column.DataType = type;
        result.Columns << column;
    }
    result.Rows = Rows;
    result.RowsAffected = 0;
    return result;
}

// One row as sp_configure answers it. The level goes into both config_value and run_value, so
// accessLevel(1) gives 0, 2, 1, 1 after the name, a setting that is also in force.
TScriptedResult accessLevel(int Level)
{
    return typed(
        { { "name", db::ftWideString }, { "minimum", db::ftInteger }, { "maximum", db::ftInteger },
            { "config_value", db::ftInteger }, { "run_value", db::ftInteger } },
        { { "filestream access level", 0, 2, Level, Level } });
}

// The columns of a table as INFORMATION_SCHEMA lists them.
TScriptedResult columns(const QList<QVariantList> &Rows)
{
    return typed({ { "COLUMN_NAME", db::ftWideString }, { "DATA_TYPE", db::ftWideString },
                     { "IS_NULLABLE", db::ftWideString }, { "COLUMN_DEFAULT", db::ftWideString },
                     { "CHARACTER_MAXIMUM_LENGTH", db::ftInteger },
                     { "CHARACTER_OCTET_LENGTH", db::ftInteger } },
        Rows);
}

// Lengths are null for the int columns, since they apply to character and binary types only. An
// nvarchar of 50 characters takes 100 octets, and -1 marks a (max) type.
const QList<QVariantList> PictureColumns = {
    { "ID", "int", "NO", QVariant(), QVariant(), QVariant() },
    { "TagebuchID", "int", "NO", QVariant(), QVariant(), QVariant() },
    { "Titel", "nvarchar", "YES", QVariant(), 50, 100 },
    { "Fotos", "varbinary", "YES", QVariant(), -1, -1 },
    { "Vorschaubild", "varbinary", "YES", QVariant(), -1, -1 },
};

// A SQL Server host database on the recording backend, scripted for a first setup in 2022:
// access level set already, no filegroup yet, both tables without FILESTREAM.
class FileStreamTest : public DebugFormTest
{
protected:
    void SetUp() override
    {
        DebugFormTest::SetUp();
        // The year is a static that outlives the test, so TearDown must put it back.
        oldYear = TAppContext::YearVersion;
        TAppContext::YearVersion = 2022;
        recording->OnScalar(QStringLiteral("SELECT SERVERPROPERTY('Edition')"),
            QStringLiteral("Express Edition (64-bit)"));
        recording->OnScalar(QStringLiteral("SELECT SERVERPROPERTY('ProductVersion')"),
            QStringLiteral("14.0.1000.169"));
        recording->OnScalar(QStringLiteral("SELECT SERVERPROPERTY('EngineEdition')"), 4);
        recording->SetTables({ "RubrikBilder", "BesprechungsProtokollBilder", "Tagebuch" });
        // Neither list has a FILESTREAMID field, and that makes both tables count as not
        // converted. Tests that want a converted table set the fields again with it.
        recording->SetFields(
            "RubrikBilder", { "ID", "TagebuchID", "Titel", "Fotos", "Vorschaubild" });
        recording->SetFields("BesprechungsProtokollBilder",
            { "ID", "TagebuchID", "Titel", "Fotos", "Vorschaubild" });
        recording->On(AccessQuery, accessLevel(1));
        recording->OnScalar(FileCount, 0);
        recording->On(FilesQuery,
            TScriptedResult::Table(
                { "Name", "Filename" }, { { "Zok", "D:\\SQL's Daten\\Zok.mdf " } }));
        recording->On(ColumnsQuery, columns(PictureColumns));
        // The closing bracket in the name makes the statements that name the database show their
        // quoting. The answers above are scripted before the handler is created.
        host = db::TDatabaseHandler::FromConfig(
            db::TDatabaseConfig::Create(db::dctSqlServer, QStringLiteral("Zok]Bau"),
                QStringLiteral("server"), QStringLiteral("sa"), QStringLiteral("geheim"), false));
        // Drops the calls recorded so far, so that Executed() begins with the sequence's first
        // statement. The scripted answers stay in force.
        recording->ClearCalls();
    }
    void TearDown() override
    {
        // The form belongs to the base class and would outlive host, a member of this class. The
        // window test gives it a raw pointer to host, so it has to go first.
        form.reset();
        host.reset();
        TAppContext::YearVersion = oldYear;
        DebugFormTest::TearDown();
    }
    // Runs the sequence on its own; the progress rows as "image|text".
    QStringList run()
    {
        QStringList rows;
        TFileStreamProgress progress;
        // Returns the index of the new row, which the sequence hands back to SetRow when the
        // outcome of that step is known.
        progress.AddRow = [&rows](int Image, const QString &Text) {
            rows << QStringLiteral("%1|%2").arg(Image).arg(Text);
            return int(rows.size()) - 1;
        };
        // Swaps the number before the bar and keeps the rest, bar included: "11|Table ..." set to
        // image 12 becomes "12|Table ...".
        progress.SetRow = [&rows](int Row, int Image) {
            rows[Row] = QString::number(Image) + rows[Row].mid(rows[Row].indexOf('|'));
        };
        // Only the caption is kept, not the exception's text. The entry takes an index of its own,
        // but later rows stay right because AddRow counts the list anew.
        progress.LogError = [&rows](const QString &Caption, const std::exception &) {
            rows << QStringLiteral("error|") + Caption;
        };
        TFileStreamSetup(*host, 2022, progress).Run();
        return rows;
    }
    // Gives the first matching statement since the last ClearCalls, or a null string if no such
    // copy was created. A test that converts the same table repeatedly must clear the calls in
    // between.
    QString createStatement(const QString &Table) const
    {
        for (const QString &sql : recording->Executed())
            if (sql.startsWith(QStringLiteral("CREATE TABLE [") + Table + "_Temp]"))
                return sql;
        return QString();
    }

    std::shared_ptr<TRecording> recording = std::make_shared<TRecording>();
    // Members are made in the order of declaration, so recording exists before scope takes it, and
    // host, declared after both, never outlives them.
    db::TRecordingBackendScope scope { recording };
    std::unique_ptr<db::TDatabaseHandler> host;
    std::int32_t oldYear = 0;
};

// The six statements expected for one table with the columns of PictureColumns: create a copy,
// fill it, drop the original and give the copy its name. The order matters, as the rows must be
// copied before the drop and the name is free only after it.
QStringList conversion(const QString &Table)
{
    const QString t = "[" + Table + "]";
    const QString n = "[" + Table + "_Temp]";
    // ID is an identity column, so explicit values can be inserted only between the two
    // IDENTITY_INSERT statements. SQL Server allows that setting for one table per session at a
    // time, so it must be off before the next table. FILESTREAM columns need a unique ROWGUIDCOL
    // in the table, which is what FILESTREAMID provides. The new name in sp_rename stands without
    // brackets, since they would become part of it.
    return { "CREATE TABLE " + n
            + " (\r\n\t[ID] int IDENTITY(1,1) PRIMARY KEY NOT NULL, \r\n\t[TagebuchID] int NOT "
              "NULL, \r\n\t[Titel] nvarchar(50) NULL, \r\n\t[Fotos] VARBINARY(MAX) FILESTREAM "
              "NULL, "
              "\r\n\t[Vorschaubild] VARBINARY(MAX) FILESTREAM NULL, [FILESTREAMID] "
              "UNIQUEIDENTIFIER ROWGUIDCOL NOT NULL UNIQUE DEFAULT (NEWID()))",
        "SET IDENTITY_INSERT " + n + " ON",
        "INSERT INTO " + n
            + " ([ID], [TagebuchID], [Titel], [Fotos], [Vorschaubild]) SELECT src.[ID], "
              "src.[TagebuchID], src.[Titel], CONVERT(VARBINARY(MAX), src.[Fotos]), "
              "CONVERT(VARBINARY(MAX), src.[Vorschaubild]) FROM "
            + t + " AS src",
        "SET IDENTITY_INSERT " + n + " OFF", "DROP TABLE " + t,
        "EXEC sp_rename N'" + Table + "_Temp', N'" + Table + "'" };
}

TEST_F(FileStreamTest, FirstSetupSendsTheWholeSequence)
{
    const QStringList rows = run();
    // The level is 1 already, so it is queried once and not set. The filegroup comes before the
    // file that is put into it, and orphaned pictures are deleted before the tables are copied.
    // Shrink runs three times: after the clean-up and after each table.
    QStringList expected = { AccessQuery, FileCount, FilesQuery,
        "ALTER DATABASE [Zok]]Bau] ADD FILEGROUP [ZOK_VK_FS_2022] CONTAINS FILESTREAM",
        "ALTER DATABASE [Zok]]Bau] ADD FILE (NAME=N'ZOK_VK_FS_File_2022', FILENAME=N'D:\\SQL''s "
        "Daten\\ZOK_VK_FS_File_2022') TO FILEGROUP [ZOK_VK_FS_2022]",
        CleanPictures, CleanMinutes, Shrink, ColumnsQuery };
    expected << conversion("RubrikBilder") << Shrink << ColumnsQuery
             << conversion("BesprechungsProtokollBilder") << Shrink;
    EXPECT_EQ(recording->Executed(), expected);
    // Ten rows for a complete run; the window test counts the same ten below its log entry.
    EXPECT_EQ(rows,
        QStringList({ "3|Filestream Access Level: bereits festgelegt",
            "11|Filestream Access Level: Erstellen erfolgreich", "11|Datenbank reorganisieren",
            "11|Table \"RubrikBilder\": Anpassung",
            "11|Table \"RubrikBilder\": Anpassung erfolgreich", "11|Datenbank reorganisieren",
            "11|Table \"BesprechungsProtokollBilder\": Anpassung",
            "11|Table \"BesprechungsProtokollBilder\": Anpassung erfolgreich",
            "11|Datenbank reorganisieren", "3|Fertig" }));
    // Each table's conversion is one transaction.
    const QStringList trace = recording->Trace();
    EXPECT_EQ(trace.count(QStringLiteral("StartTransaction")), 2);
    EXPECT_EQ(trace.count(QStringLiteral("Commit")), 2);
    EXPECT_EQ(trace.count(QStringLiteral("Rollback")), 0);
}

// Each case puts one column behind ID and expects its definition in the CREATE TABLE statement.
// The text of the default is taken over as it is, and a nullability that is null itself counts as
// NULL.
TEST_F(FileStreamTest, ColumnRulesOfTheNewTable)
{
    struct Case
    {
        QVariantList column;
        QString definition;
    };
    // The length comes from the character length, or from the octet length where that is 0 or
    // null: Bin with 0 and 16 becomes binary(16), Roh with null and -1 becomes varbinary(max). The
    // type text gets no length. Roh also shows that varbinary alone does not make a column
    // FILESTREAM.
    const Case cases[] = {
        { { "Titel", "nvarchar", "YES", QVariant(), 50, 100 }, "[Titel] nvarchar(50) NULL, " },
        { { "Kurz", "char", "NO", QVariant(), 8, 8 }, "[Kurz] char(8) NOT NULL, " },
        { { "Sort", "int", "NO", "((0))", QVariant(), QVariant() },
            "[Sort] int NOT NULL DEFAULT ((0)), " },
        { { "Offen", "bit", QVariant(), QVariant(), QVariant(), QVariant() },
            "[Offen] bit NULL, " },
        { { "Notiz", "nvarchar", "YES", QVariant(), -1, -1 }, "[Notiz] nvarchar(max) NULL, " },
        { { "Roh", "varbinary", "YES", QVariant(), QVariant(), -1 },
            "[Roh] varbinary(max) NULL, " },
        { { "Text", "ntext", "YES", QVariant(), 1073741823, 2147483646 },
            "[Text] ntext(1073741823) NULL, " },
        { { "Alt", "text", "YES", QVariant(), 2147483647, 2147483647 }, "[Alt] text NULL, " },
        { { "Bin", "binary", "YES", QVariant(), 0, 16 }, "[Bin] binary(16) NULL, " },
        { { "Spalte ]x", "int", "YES", QVariant(), QVariant(), QVariant() },
            "[Spalte ]]x] int NULL, " },
    };
    for (const Case &c : cases) {
        // Without this, createStatement would find the statement of the first case again in every
        // later one.
        recording->ClearCalls();
        recording->On(ColumnsQuery, columns({ PictureColumns.first(), c.column }));
        // No callbacks are set, so the conversion has to work without anyone listening to its
        // progress.
        TFileStreamSetup setup(*host, 2022, {});
        EXPECT_TRUE(setup.ConvertPictureTable(QStringLiteral("RubrikBilder")));
        EXPECT_EQ(createStatement("RubrikBilder"),
            "CREATE TABLE [RubrikBilder_Temp] (\r\n\t[ID] int IDENTITY(1,1) PRIMARY KEY NOT NULL, "
            "\r\n\t"
                + c.definition
                + "[FILESTREAMID] UNIQUEIDENTIFIER ROWGUIDCOL NOT NULL UNIQUE DEFAULT (NEWID()))")
            << c.column.first().toString().toStdString();
    }
    // A data type that is no plain word goes into no statement.
    recording->ClearCalls();
    recording->On(ColumnsQuery,
        columns({ { "X", "int); DROP TABLE [Tagebuch]; --", "YES", QVariant(), QVariant(),
            QVariant() } }));
    TFileStreamSetup setup(*host, 2022, {});
    // The refusal shows twice: in the return value and in the absence of any CREATE TABLE for the
    // copy.
    EXPECT_FALSE(setup.ConvertPictureTable(QStringLiteral("RubrikBilder")));
    EXPECT_EQ(createStatement("RubrikBilder"), QString());
    EXPECT_EQ(TFileStreamSetup(*host, 2022, {}).FileName(), QStringLiteral("ZOK_VK_FS_File_2022"));
    EXPECT_EQ(TFileStreamSetup(*host, 2022, {}).FileGroupName(), QStringLiteral("ZOK_VK_FS_2022"));
}

TEST_F(FileStreamTest, AccessLevelIsSetOrTheSequenceStops)
{
    struct Case
    {
        const char *name;
        int before;
        // Rows affected by the EXEC that sets the level: 0 counts as accepted, 1 as refused.
        qint64 rowsOfSet;
        int after;
        QStringList rows; // the first rows
        bool goesOn;
    };
    // The refused case fails although the second query would answer 1, so the result of the EXEC
    // decides first. The third case is accepted, but the level read afterwards is still 0, which
    // adds the hint about the service settings.
    const Case cases[] = {
        { "set", 0, 0, 1, { "11|Filestream Access Level: Festgelegen erfolgreich" }, true },
        { "refused", 0, 1, 1, { "12|Filestream Access Level: Festgelegen fehlgeschlagen" }, false },
        { "not in force", 0, 0, 0,
            { "12|Filestream Access Level: Festgelegen fehlgeschlagen",
                "3|Einstellungen des Dienstes in der Computerverwalung überprüfen" },
            false },
    };
    for (const Case &c : cases) {
        recording->ClearCalls();
        // The level is read before and after it is set, so the first answer is the old level and
        // the second the one in force.
        recording->OnSequence(AccessQuery, { accessLevel(c.before), accessLevel(c.after) });
        TScriptedResult set;
        set.RowsAffected = c.rowsOfSet;
        recording->On(QStringLiteral("EXEC sp_configure filestream_access_level, 1"), set);
        const QStringList rows = run();
        // Only the first rows are compared, because a successful case goes on through the whole
        // sequence.
        EXPECT_EQ(rows.mid(0, c.rows.size()), c.rows) << c.name;
        EXPECT_EQ(rows.contains(QStringLiteral("3|Fertig")), c.goesOn) << c.name;
        EXPECT_EQ(recording->Executed().contains(QStringLiteral("RECONFIGURE")), c.rowsOfSet == 0)
            << c.name;
        // The file count is the first statement after the access level, so it tells whether the
        // sequence went on.
        EXPECT_EQ(recording->Executed().contains(FileCount), c.goesOn) << c.name;
    }
}

TEST_F(FileStreamTest, AnExistingFilegroupIsLeftAsItIs)
{
    recording->OnScalar(FileCount, 1);
    const QStringList rows = run();
    // Row 0 reports the access level, so the filegroup is row 1.
    EXPECT_EQ(rows.value(1), QStringLiteral("3|Filegroup / File: bereits erstellt"));
    for (const QString &sql : recording->Executed())
        EXPECT_FALSE(sql.startsWith(QStringLiteral("ALTER DATABASE"))) << sql.toStdString();
    EXPECT_EQ(rows.last(), QStringLiteral("3|Fertig"));
}

TEST_F(FileStreamTest, BothTablesConvertedAlreadyOnlyReorganises)
{
    recording->SetFields("RubrikBilder", { "ID", "Fotos", "FILESTREAMID" });
    recording->SetFields("BesprechungsProtokollBilder", { "ID", "Fotos", "FILESTREAMID" });
    EXPECT_EQ(run(),
        QStringList(
            { "3|FileGroups bereits eingerichtet", "11|Datenbank reorganisieren", "3|Fertig" }));
    // With both tables converted not even the access level is queried; only the clean-up and one
    // shrink are left.
    EXPECT_EQ(recording->Executed(), QStringList({ CleanPictures, CleanMinutes, Shrink }));
}

// Only the first table converted: it is reported as adapted and the sequence ends after the
// reorganisation; a failing clean-up is logged and the sequence goes on.
TEST_F(FileStreamTest, PartlyConvertedDatabaseStopsAfterTheFirstTable)
{
    recording->SetFields("RubrikBilder", { "ID", "Fotos", "FILESTREAMID" });
    recording->FailOn(CleanMinutes, QStringLiteral("Sperre"));
    const QStringList rows = run();
    // The clean-up of the minutes is the second of the two delete statements, hence #2.
    EXPECT_TRUE(rows.contains(QStringLiteral("error|Datenbank reorganisieren #2")));
    EXPECT_EQ(rows.last(), QStringLiteral("3|Table \"RubrikBilder\": bereits angepasst"));
    // A conversion begins by reading the columns, so without this query the second table was not
    // touched either.
    EXPECT_FALSE(recording->Executed().contains(ColumnsQuery));
}

// The rename fails after the old table was dropped: the conversion rolls back, the copy is
// not dropped on its own, the old table is still there and the sequence ends.
TEST_F(FileStreamTest, AFailingRenameRollsTheWholeConversionBack)
{
    recording->FailOn(QStringLiteral("EXEC sp_rename N'RubrikBilder_Temp', N'RubrikBilder'"),
        QStringLiteral("Name vergeben"));
    const QStringList rows = run();
    // The first of these rows was added with image 11 when the conversion began and was changed to
    // 12 by SetRow once it failed. The database's message follows as a row of its own.
    EXPECT_EQ(rows.mid(rows.size() - 3),
        QStringList({ "12|Table \"RubrikBilder\": Anpassung",
            "12|Table \"RubrikBilder\": Anpassung fehlgeschlagen", "3|Name vergeben" }));
    const QStringList trace = recording->Trace();
    ASSERT_TRUE(trace.contains(QStringLiteral("Rollback")));
    EXPECT_EQ(trace.count(QStringLiteral("Commit")), 0);
    EXPECT_FALSE(recording->Executed().contains(QStringLiteral("DROP TABLE [RubrikBilder_Temp]")));
    // No further statement is sent after the failing one; the rollback alone brings back the
    // dropped table.
    EXPECT_EQ(recording->Executed().last(),
        QStringLiteral("EXEC sp_rename N'RubrikBilder_Temp', N'RubrikBilder'"));
    EXPECT_FALSE(rows.contains(QStringLiteral("3|Fertig")));
}

// Answers every lookup with 0, whatever data type and GUID are asked for.
class HostContext : public TSyncLocalContext
{
public:
    std::int64_t GetID(TDataInfo *, const QUuid &) override { return 0; }
};

// Through the window: the menu item runs the sequence into the event log; a second click and
// a hide that come while it runs change nothing until it has ended.
TEST_F(FileStreamTest, TheWindowShowsTheSequenceAndDefersClicksAndHiding)
{
    HostContext context;
    context.FMain = host.get();
    form->SetSources(nullptr, &context, QString());
    form->ShowTab(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(form->btnFilegroups->Enabled());
    recording->ClearCalls();
    bool pressed = false;
    // Queued before the press, this runs when the sequence processes events. Press returns only
    // after the sequence has ended, so a set flag at that point proves that the lambda ran in the
    // middle of it.
    QTimer::singleShot(0, form.get(), [&] {
        pressed = true;
        EXPECT_TRUE(form->IsSequenceRunning());
        EXPECT_FALSE(form->btnDBOptions->Enabled());
        form->btnFilegroups->Press();
        form->hide();
        // The hide was asked for just above but has not taken effect, as the sequence is still
        // running.
        EXPECT_TRUE(form->isVisible());
    });
    form->btnFilegroups->Press();
    EXPECT_TRUE(pressed);
    // The hide put off during the run is carried out once the sequence has ended.
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(form->btnDBOptions->Enabled());
    // One files query and three shrinks are the counts of a single run, so the second click
    // started no other.
    EXPECT_EQ(recording->Executed().count(FilesQuery), 1);
    EXPECT_EQ(recording->Executed().count(Shrink), 3);
    const TDebugLogModel &model = *form->LogModel();
    ASSERT_EQ(model.TopRowCount(), 1);
    EXPECT_EQ(model.TopRow(0)->ImageIndex, 9);
    EXPECT_EQ(model.TopRow(0)->Text, QStringLiteral("Filegroups einrichten"));
    EXPECT_EQ(model.TopRow(0)->Children.size(), 10u);
    EXPECT_EQ(model.TopRow(0)->Children.back()->Text, QStringLiteral("Fertig"));
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();

    // The deferred hide closed the window, so it is shown again for the picture, which is only
    // saved and not compared.
    form->show();
    form->dxRibbon1->SetActiveTab(form->tabLog);
    form->DebugLog->expandAll();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->grab().save(testsupport::artifactsDir(QStringLiteral("sync"))
        + QStringLiteral("/DebugForm-filestream.png")));
}

} // namespace
