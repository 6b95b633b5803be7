/*
 * Checks the repair of duplicate GUIDs on real SQLite files in the test's directory, through the
 * buttons of the debug window. A test fills tables with fillTable, presses the repair for a
 * selected table or a picked file, and reads the rows back with tableRows to see which GUIDs
 * changed and which message came. Which tables the table repair accepts depends on the data types,
 * which are registered once per process. Throughout, the lowest ID of a group keeps its GUID, and
 * rows without a GUID are no duplicates of each other.
 */
#include "DebugFormSupport.h"

#include "db/DatabaseHandler.h"
#include "platform/widgets/Ribbon.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncLocalContext.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/ui/DbBrowser.h"
#include "sync/ui/GuidRepair.h"

#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

#include <mutex>

using namespace synchronisation;
using debugtest::DebugFormTest;
using platform::dialogs::TDialogCall;

namespace {

// Contains hex letters, so its upper and lower case forms differ, which the test of the GUID forms
// relies on.
const QString A = QStringLiteral("6f1c2b3a-0d4e-4f50-8a61-7b2c3d4e5f60");
const QString B = QStringLiteral("1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d");
const QString C = QStringLiteral("99999999-8888-4777-a666-555555555555");
// Stands for SQL NULL in the expected rows: fillTable turns it into NULL and tableRows turns NULL
// back into it.
const QString Nothing = QStringLiteral("<NULL>");

// Data types of the tests: a plain table with an app table, a table whose names need quoting,
// and a dummy that is never repaired.
void registerTypes()
{
    // SetUp calls this for every test, but the list of data types is static and outlives the
    // fixture. Without the flag the same numbers would be added again each time.
    static std::once_flag once;
    std::call_once(once, [] {
        TDataInfo::Initialise();
        TDataInfoValues probe = TDataInfoValues::Create(990001, 0, 990001);
        probe.DataTypeName = QStringLiteral("Probe");
        probe.LocalDatabase
            = new TDatabaseInfo(QStringLiteral("Probe"), "", "GuID", "", false, false);
        probe.OtherDatabase = new TDatabaseInfo(QStringLiteral("probe_app"), false);
        TDataInfo::Add(probe);
        TDataInfoValues odd = TDataInfoValues::Create(990002, 0, 990002);
        odd.DataTypeName = QStringLiteral("Bilder");
        odd.LocalDatabase
            = new TDatabaseInfo(QStringLiteral("Bild ]Tabelle"), "", "Bild GuID", "", false, false);
        odd.OtherDatabase = new TDatabaseInfo();
        TDataInfo::Add(odd);
        TDataInfoValues dummy = TDataInfoValues::CreateDummy(990003, 0, 0, 990003);
        // The dummy gets a table and a GUID column like a real type, so only its being a dummy can
        // be the reason for refusing the table.
        dummy.LocalDatabase->FTableName = QStringLiteral("Attrappe");
        dummy.LocalDatabase->FGuIDFieldName = QStringLiteral("GuID");
        TDataInfo::Add(dummy);
    });
}

// Answers every lookup with 0; the repair tests need the context only for its FMain.
class HostContext : public TSyncLocalContext
{
public:
    std::int64_t GetID(TDataInfo *, const QUuid &) override { return 0; }
};

struct Row
{
    qint64 ID;
    QString GuID; // "<NULL>" for none
};

// Creates the table and inserts the rows. The GUID column has no unique constraint, otherwise the
// duplicates could not be stored, and INTEGER PRIMARY KEY holds 64-bit IDs in SQLite. Both names
// are quoted, so they may contain blanks and brackets.
void fillTable(
    db::TDatabaseHandler &Db, const QString &Table, const QString &Column, const QList<Row> &Rows)
{
    Db.ExecSQL(QStringLiteral("CREATE TABLE %1 ([ID] INTEGER PRIMARY KEY, %2 TEXT, [Name] TEXT)")
                   .arg(Db.QuoteIdentifier(Table), Db.QuoteIdentifier(Column)));
    for (const Row &row : Rows)
        Db.ExecSQL(QStringLiteral("INSERT INTO %1 VALUES (:pID, :pGuID, 'x')")
                       .arg(Db.QuoteIdentifier(Table)),
            { QVariant::fromValue<qint64>(row.ID),
                row.GuID == Nothing ? QVariant() : QVariant(row.GuID) });
}

// Reads the table into a map from ID to GUID, so the comparisons do not depend on the order in
// which the rows come.
QMap<qint64, QString> tableRows(
    db::TDatabaseHandler &Db, const QString &Table, const QString &Column)
{
    QMap<qint64, QString> rows;
    db::TDatabaseQuery *query
        = Db.OpenSQL(QStringLiteral("SELECT [ID], %1 FROM %2")
                         .arg(Db.QuoteIdentifier(Column), Db.QuoteIdentifier(Table)));
    while (!query->Eof()) {
        rows[query->FieldAsInt64(0, 0)]
            = query->FieldIsNull(1) ? Nothing : query->FieldAsString(1, QString());
        query->Next();
    }
    query->Close();
    return rows;
}

// Finds a table's node by the text in column 2 and tells equal table names apart by the parent,
// the database node: Probe can stand below several books. Gives nullptr if that database shows no
// such table.
QTreeWidgetItem *tableNode(QTreeWidget &Tree, const QString &Database, const QString &Table)
{
    for (QTreeWidgetItem *node : Tree.findItems(Table, Qt::MatchExactly | Qt::MatchRecursive, 2))
        if (node->parent() && node->parent()->text(2) == Database)
            return node;
    return nullptr;
}

class GuidRepairTest : public DebugFormTest
{
protected:
    void SetUp() override
    {
        DebugFormTest::SetUp();
        registerTypes();
        // The cross-database test sets another data type; setting it here for each test keeps the
        // others independent of the order.
        TSyncAppData::SetDataType(syncPellixData);
    }
    void TearDown() override
    {
        // The form is a member of the base class and would be destroyed after context, to which it
        // holds a pointer.
        form.reset();
        DebugFormTest::TearDown();
    }
    // Shows the browser over the host file (and the app copy) and presses the table repair
    // with the table selected.
    void repair(db::TDatabaseHandler &Host, const QString &Database, const QString &Table,
        const QString &AppPath = QString())
    {
        context.FMain = &Host;
        form->SetSources(nullptr, &context, AppPath);
        form->ShowTab(true);
        // The lookup has to follow ShowTab, which builds the tree for the sources just set.
        QTreeWidgetItem *node = tableNode(*form->Browser()->DB_Structure, Database, Table);
        // Ends only this helper, not the calling test, whose own checks still run afterwards.
        ASSERT_NE(node, nullptr) << Table.toStdString();
        form->Browser()->DB_Structure->setCurrentItem(node);
        form->FixGuIDButton->Press();
    }
    // Opens the file in the test's directory, creating it if needed; the cross-database test uses
    // it again to reopen its books.
    std::unique_ptr<db::TDatabaseHandler> newFile(const QString &Name)
    {
        return db::TDatabaseHandler::FromFile(db::dftSqlite, dir.filePath(Name));
    }

    HostContext context;
};

// A GUID as the tables hold them: lower case, no braces.
bool plainGuid(const QString &Text)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$"));
    return form.match(Text).hasMatch();
}

TEST_F(GuidRepairTest, TableRepairGivesAllButTheOldestRowOfAGroupANewGuid)
{
    struct Case
    {
        const char *name;
        QString table;
        QString column;
        QList<Row> rows;
        QString message;
        // IDs of the rows that must get a new GUID; all other rows must keep theirs.
        QList<qint64> changed;
    };
    // Above 2^31 = 2147483648: cut to 32 signed bits, 3000000001 would become -1294967295 and the
    // update would miss its row.
    const qint64 big = 3000000000LL;
    // The message counts changed rows, not groups: three rows of one GUID give 2. With two groups,
    // A in rows 1 and 3 and B in rows 2 and 4, rows 3 and 4 change. The name pRoBe shows that a
    // table is matched to its data type without regard to case.
    const Case cases[] = {
        { "no duplicates", "Probe", "GuID", { { 1, A }, { 2, B } },
            "Es wurden keine doppelten GUID gefunden.", {} },
        { "three rows of one GUID", "Probe", "GuID", { { 1, A }, { 2, A }, { 3, A }, { 4, B } },
            "Es wurden 2 doppelte GUID bearbeitet.", { 2, 3 } },
        { "two groups", "Probe", "GuID", { { 1, A }, { 2, B }, { 3, A }, { 4, B }, { 5, C } },
            "Es wurden 2 doppelte GUID bearbeitet.", { 3, 4 } },
        { "table name in another case", "pRoBe", "guid", { { 1, A }, { 2, A } },
            "Es wurden 1 doppelte GUID bearbeitet.", { 2 } },
        { "IDs above 2^31", "Probe", "GuID", { { 5, A }, { big + 1, A }, { big + 2, A } },
            "Es wurden 2 doppelte GUID bearbeitet.", { big + 1, big + 2 } },
        { "names with ] and a blank", "Bild ]Tabelle", "Bild GuID", { { 1, B }, { 2, B } },
            "Es wurden 1 doppelte GUID bearbeitet.", { 2 } },
        { "rows without GUID", "Probe", "GuID", { { 1, Nothing }, { 2, Nothing }, { 3, A } },
            "Es wurden keine doppelten GUID gefunden.", {} },
        { "a table no data type names", "Fremd", "GuID", { { 1, A }, { 2, A } },
            "Diese Tabelle kann nicht korrigiert werden.", {} },
        { "a dummy type's table", "Attrappe", "GuID", { { 1, A }, { 2, A } },
            "Diese Tabelle kann nicht korrigiert werden.", {} },
    };
    int n = 0;
    for (const Case &c : cases) {
        auto host = newFile(QStringLiteral("Host%1.db3").arg(++n));
        fillTable(*host, c.table, c.column, c.rows);
        const QMap<qint64, QString> before = tableRows(*host, c.table, c.column);
        repair(*host, QStringLiteral("Pc-Datenbank"), c.table);
        // Messages add up over the cases, so only the last one belongs to this case.
        EXPECT_EQ(Messages().value(Messages().size() - 1), c.message) << c.name;
        const QMap<qint64, QString> after = tableRows(*host, c.table, c.column);
        // After a repair no GUID may occur twice. The check is left out for the tables that are
        // refused, whose duplicates have to stay.
        QSet<QString> seen;
        for (auto at = after.begin(); at != after.end(); ++at) {
            if (c.changed.contains(at.key())) {
                EXPECT_NE(at.value(), before.value(at.key())) << c.name << " row " << at.key();
                EXPECT_TRUE(plainGuid(at.value())) << c.name << ": " << at.value().toStdString();
            } else {
                EXPECT_EQ(at.value(), before.value(at.key())) << c.name << " row " << at.key();
            }
            if (at.value() != Nothing && c.message.startsWith(QStringLiteral("Es wurden"))) {
                EXPECT_FALSE(seen.contains(at.value())) << c.name;
                seen.insert(at.value());
            }
        }
        // Hides the window while host still exists, as host ends with this round of the loop.
        form->hide();
    }
}

TEST_F(GuidRepairTest, NewGuidsTakeTheFormOfTheColumnsValues)
{
    struct Case
    {
        QString sample;
        QRegularExpression form;
    };
    // Letter case and braces follow the sample. The patterns check the 36 characters, 32 digits
    // and 4 hyphens, but not where the hyphens stand.
    const Case cases[] = {
        { A, QRegularExpression("^[0-9a-f-]{36}$") },
        { A.toUpper(), QRegularExpression("^[0-9A-F-]{36}$") },
        { "{" + A.toUpper() + "}", QRegularExpression("^\\{[0-9A-F-]{36}\\}$") },
        { "{" + A + "}", QRegularExpression("^\\{[0-9a-f-]{36}\\}$") },
        { QString(), QRegularExpression("^[0-9a-f-]{36}$") },
    };
    for (const Case &c : cases) {
        const QString made = NewGuIDLike(c.sample);
        EXPECT_TRUE(c.form.match(made).hasMatch())
            << c.sample.toStdString() << " -> " << made.toStdString();
    }
    // The same rule through the window: the new GUID in the table takes its form from the values
    // in the column.
    auto host = newFile(QStringLiteral("Host.db3"));
    fillTable(*host, QStringLiteral("Probe"), QStringLiteral("GuID"),
        { { 1, "{" + A.toUpper() + "}" }, { 2, "{" + A.toUpper() + "}" } });
    repair(*host, QStringLiteral("Pc-Datenbank"), QStringLiteral("Probe"));
    const QString made = tableRows(*host, QStringLiteral("Probe"), QStringLiteral("GuID")).value(2);
    // Index 2 is the pattern for upper case in braces, the form stored above; it must be adjusted
    // if the cases change their order.
    EXPECT_TRUE(cases[2].form.match(made).hasMatch()) << made.toStdString();
}

TEST_F(GuidRepairTest, OnlyATableNodeCanBeRepaired)
{
    auto host = newFile(QStringLiteral("Host.db3"));
    fillTable(*host, QStringLiteral("Probe"), QStringLiteral("GuID"), { { 1, A }, { 2, A } });
    context.FMain = host.get();
    form->SetSources(nullptr, &context, QString());
    form->ShowTab(true);
    // A top-level node is a database, not a table, so the button only asks for a selection and the
    // duplicate in row 2 stays.
    form->Browser()->DB_Structure->setCurrentItem(form->Browser()->DB_Structure->topLevelItem(0));
    form->FixGuIDButton->Press();
    EXPECT_EQ(Messages(),
        QStringList({ QStringLiteral("Bitte in der Baumansicht auf dem Reiter \"Datenbanken\" eine "
                                     "Tabelle auswählen.") }));
    EXPECT_EQ(tableRows(*host, QStringLiteral("Probe"), QStringLiteral("GuID")).value(2), A);
}

// The app copy's table goes by the app table name; the save dialog for the copy follows.
TEST_F(GuidRepairTest, RepairingTheAppCopyEndsWithItsSaveDialog)
{
    auto host = newFile(QStringLiteral("Host.db3"));
    fillTable(*host, QStringLiteral("Probe"), QStringLiteral("GuID"), { { 1, A } });
    const QString appPath = dir.filePath(QStringLiteral("AppData.db3"));
    {
        // The block closes this handler before the window opens the same file.
        auto app = db::TDatabaseHandler::FromFile(db::dftSqlite, appPath);
        fillTable(
            *app, QStringLiteral("probe_app"), QStringLiteral("guID"), { { 1, B }, { 2, B } });
    }
    repair(*host, QStringLiteral("App-Datenbank"), QStringLiteral("probe_app"), appPath);
    // Only the app copy's duplicate is counted; the host table has a single row.
    EXPECT_EQ(Messages(), QStringList({ QStringLiteral("Es wurden 1 doppelte GUID bearbeitet.") }));
    const QList<TDialogCall> calls = dialogs->Calls();
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.last().operation, TDialogCall::ChooseSaveFile);
    // The dialog starts at the path from which the copy was loaded.
    EXPECT_EQ(calls.last().dir, appPath);
    // Read through the browser's own handler, so the check sees the database on which the window
    // made the repair.
    EXPECT_NE(tableRows(*form->Browser()->OtherDatabase(), QStringLiteral("probe_app"),
                  QStringLiteral("guID"))
                  .value(2),
        B);
}

// A diary book whose row shares its GUID with a row of another book: only the selected
// book's row changes.
TEST_F(GuidRepairTest, CrossDatabasePassChangesOnlyTheSelectedBook)
{
    TSyncAppData::SetDataType(syncVarnokData);
    // These statics outlive the test and are put back at its end. An ASSERT in between that
    // returned early would leave them changed for later tests.
    const auto oldYear = TAppContext::YearVersion;
    const QString oldData = TAppContext::DataPath;
    const bool oldClient = TAppContext::IsClientServer;
    TAppContext::YearVersion = 2016;
    // The books are listed by bare file name, so they are looked up in this directory.
    TAppContext::DataPath = dir.path();
    TAppContext::IsClientServer = false;
    auto host = newFile(QStringLiteral("Haupt.db3"));
    // Each row makes a book known: DateiName gives its file and TagebuchName the name of its node
    // in the tree, by which repair() selects Eins below.
    host->ExecSQL(QStringLiteral(
        "CREATE TABLE [Tagebuch] ([DateiName] TEXT, [TagebuchName] TEXT, [ProjektNummer] TEXT)"));
    host->ExecSQL(QStringLiteral(
        "INSERT INTO [Tagebuch] VALUES ('Buch1.db3', 'Eins', ''), ('Buch2.db3', 'Zwei', '')"));
    {
        // Row 1 is unique, row 2 shares B with row 7 of the other book, and rows 3 and 5 share C
        // within the book. The null GUIDs of rows 4 and 9 must not count as a pair. Both handlers
        // are closed before the window opens the books.
        auto one = newFile(QStringLiteral("Buch1.db3"));
        fillTable(*one, QStringLiteral("Probe"), QStringLiteral("GuID"),
            { { 1, A }, { 2, B }, { 3, C }, { 4, Nothing }, { 5, C } });
        auto two = newFile(QStringLiteral("Buch2.db3"));
        fillTable(*two, QStringLiteral("Probe"), QStringLiteral("GuID"),
            { { 7, B }, { 8, QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c02") },
                { 9, Nothing } });
    }
    repair(*host, QStringLiteral("Eins"), QStringLiteral("Probe"));
    // One duplicate inside the book (row 5) and one across the books (row 2).
    EXPECT_EQ(Messages(), QStringList({ QStringLiteral("Es wurden 2 doppelte GUID bearbeitet.") }));
    // The window is hidden first, then the books are opened anew, so the values come from the
    // files.
    form->hide();
    auto one = newFile(QStringLiteral("Buch1.db3"));
    auto two = newFile(QStringLiteral("Buch2.db3"));
    const QMap<qint64, QString> rows
        = tableRows(*one, QStringLiteral("Probe"), QStringLiteral("GuID"));
    EXPECT_EQ(rows.value(1), A);
    EXPECT_NE(rows.value(2), B);
    EXPECT_EQ(rows.value(3), C);
    EXPECT_EQ(rows.value(4), Nothing);
    EXPECT_NE(rows.value(5), C);
    // Row 7 keeps B although it was part of the duplicate, because the other book is only compared
    // and not changed.
    EXPECT_EQ(tableRows(*two, QStringLiteral("Probe"), QStringLiteral("GuID")),
        (QMap<qint64, QString> {
            { 7, B }, { 8, "0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c02" }, { 9, Nothing } }));
    TAppContext::YearVersion = oldYear;
    TAppContext::DataPath = oldData;
    TAppContext::IsClientServer = oldClient;
}

// An update that fails reaches the user; the rows repaired before keep their new GUIDs and
// no result message comes.
TEST_F(GuidRepairTest, AFailingUpdateIsReportedAndEarlierRepairsStay)
{
    auto host = newFile(QStringLiteral("Host.db3"));
    fillTable(
        *host, QStringLiteral("Probe"), QStringLiteral("GuID"), { { 1, A }, { 2, A }, { 3, A } });
    // RAISE(ABORT) undoes the current statement only, so the update of row 2 fails while updates
    // finished earlier stand.
    host->ExecSQL(
        QStringLiteral("CREATE TRIGGER [Sperre] BEFORE UPDATE ON [Probe] WHEN OLD.[ID] = 2 "
                       "BEGIN SELECT RAISE(ABORT, 'Zeile gesperrt'); END"));
    repair(*host, QStringLiteral("Pc-Datenbank"), QStringLiteral("Probe"));
    // Exactly one message: the error, without a count of repaired rows after it.
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages().first().contains(QStringLiteral("Zeile gesperrt")))
        << Messages().first().toStdString();
    const QMap<qint64, QString> rows
        = tableRows(*host, QStringLiteral("Probe"), QStringLiteral("GuID"));
    EXPECT_EQ(rows.value(1), A);
    EXPECT_EQ(rows.value(2), A);
    // Row 3 is changed although row 2 failed, so a group is worked through from the highest ID
    // down and a later failure does not take back an earlier update.
    EXPECT_NE(rows.value(3), A);
    // The window stays usable.
    form->Browser()->DB_Structure->setCurrentItem(tableNode(
        *form->Browser()->DB_Structure, QStringLiteral("Pc-Datenbank"), QStringLiteral("Probe")));
    form->FixGuIDButton->Press();
    // Rows 1 and 2 still share A, so the second press meets the locked row again and brings a
    // second message.
    EXPECT_EQ(Messages().size(), 2);
}

// An update the database takes without changing the row would find the same group again on
// every pass: the repair stops with an error instead.
TEST_F(GuidRepairTest, AnUpdateThatChangesNoRowStopsTheRepair)
{
    auto host = newFile(QStringLiteral("Host.db3"));
    fillTable(*host, QStringLiteral("Probe"), QStringLiteral("GuID"), { { 1, A }, { 2, A } });
    // RAISE(IGNORE) skips the row without an error, so the update succeeds but leaves row 2 as it
    // was. The message names the ID of that row.
    host->ExecSQL(QStringLiteral("CREATE TRIGGER [Still] BEFORE UPDATE ON [Probe] "
                                 "BEGIN SELECT RAISE(IGNORE); END"));
    repair(*host, QStringLiteral("Pc-Datenbank"), QStringLiteral("Probe"));
    EXPECT_EQ(
        Messages(), QStringList({ QStringLiteral("Die Zeile 2 konnte nicht geändert werden.") }));
}

TEST_F(GuidRepairTest, FileRepairReportsEveryTableWithAGuidColumn)
{
    struct Case
    {
        const char *name;
        QList<std::pair<QString, QList<Row>>> tables; // column "guID" unless the name says "plain"
        QString report;
    };
    // Only tables with a guID column are counted, so the plain ones never appear. In the third
    // case Eins has three rows with A, of which two change, and Zwei ]x two with B, of which one
    // changes. Drei has no duplicate and gets no line, but still counts towards the 3 tables.
    const Case cases[] = {
        { "no guID columns", { { "plain1", { { 1, A }, { 2, A } } }, { "plain2", {} } },
            "Es wurden keine doppelten GUID gefunden.\r(0 Tabellen kontrolliert)" },
        { "no duplicates",
            { { "Eins", { { 1, A }, { 2, B } } }, { "plain", { { 1, A }, { 2, A } } } },
            "Es wurden keine doppelten GUID gefunden.\r(1 Tabellen kontrolliert)" },
        { "duplicates in two tables",
            { { "Eins", { { 1, A }, { 2, A }, { 3, A }, { 4, Nothing }, { 5, Nothing } } },
                { "Zwei ]x", { { 1, B }, { 2, B } } }, { "Drei", { { 1, C } } } },
            "Doppelte GUID korrigieren: \r\rEins: 2 doppelte GUID bearbeitet.\rZwei ]x: 1 doppelte "
            "GUID bearbeitet.\r(3 Tabellen kontrolliert)" },
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("App%1.db3").arg(++n));
        {
            // Closed at the end of the block, before the button opens the same file.
            auto file = db::TDatabaseHandler::FromFile(db::dftSqlite, path);
            for (const auto &[table, rows] : c.tables)
                fillTable(*file, table,
                    table.startsWith(QLatin1String("plain")) ? QStringLiteral("Kennung")
                                                             : QStringLiteral("guID"),
                    rows);
        }
        // Queues the path that the file dialog will return when the button asks for a file.
        dialogs->AddPath(path);
        form->FixGUIDFileButton->Press();
        EXPECT_EQ(Messages().value(Messages().size() - 1), c.report) << c.name;
    }
    // App3.db3 is the file of the third case, as n counts from 1. The picked file itself has been
    // repaired, so it is read directly.
    auto file = db::TDatabaseHandler::FromFile(db::dftSqlite, dir.filePath("App3.db3"));
    const QMap<qint64, QString> rows
        = tableRows(*file, QStringLiteral("Eins"), QStringLiteral("guID"));
    EXPECT_EQ(rows.value(1), A);
    EXPECT_NE(rows.value(2), A);
    EXPECT_NE(rows.value(3), A);
    // The new GUIDs must differ from each other as well, or the group would only have moved to
    // another value.
    EXPECT_NE(rows.value(2), rows.value(3));
    EXPECT_EQ(rows.value(4), Nothing);
}

} // namespace
