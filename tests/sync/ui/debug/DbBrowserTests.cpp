/*
 * Drives the window's databases tab through its widgets and checks the tree, the query pages, the
 * tools and the messages that come out. The fixture supplies an app copy and a host database; a
 * test hands these sources to the form and then shows the tab, which builds the tree and pages,
 * while hiding releases them. A test that alters tables or sources therefore hides and shows the
 * window again before it looks at the tree. Some tests switch settings that outlive them, such as
 * the language, the TAppContext statics and the duplicate switch, and set them back at their end.
 * The last test needs a MariaDB server named by environment variables.
 */
#include "DebugFormSupport.h"

#include "PellixTestDatabases.h"

#include "db/DatabaseHandler.h"
#include "platform/widgets/Ribbon.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataClassNode.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/storages/SyncSQLiteStoragePX.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/DbBrowser.h"
#include "sync/ui/DebugLogModel.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace synchronisation;
using debugtest::BackupStorage;
using debugtest::DebugFormTest;

namespace {

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray fileBytes(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The tree as "caption[type|name]" lines, children indented by two blanks.
QStringList treeLines(const QTreeWidget &Tree)
{
    QStringList lines;
    // A std::function rather than auto, because the lambda calls itself by name through the
    // reference capture.
    std::function<void(const QTreeWidgetItem *, int)> walk
        = [&](const QTreeWidgetItem *Item, int Depth) {
              // Column 2 holds the caption, 0 the type and 1 the path, of which only the file name
              // is kept so that the temporary folder stays out of the expected text. A node at
              // depth 2 gets four blanks, as in "    7[local|Buch3.db3]".
              lines << QString(2 * Depth, QLatin1Char(' ')) + Item->text(2) + QLatin1Char('[')
                      + Item->text(0) + QLatin1Char('|') + QFileInfo(Item->text(1)).fileName()
                      + QLatin1Char(']');
              for (int i = 0; i < Item->childCount(); ++i)
                  walk(Item->child(i), Depth + 1);
          };
    for (int i = 0; i < Tree.topLevelItemCount(); ++i)
        walk(Tree.topLevelItem(i), 0);
    return lines;
}

// Searches the caption column at every depth. Where several nodes share a caption the first match
// wins, so a table name that occurs in more than one database needs its parent looked up first.
// Null when nothing matches.
QTreeWidgetItem *findNode(const QTreeWidget &Tree, const QString &Caption)
{
    const QList<QTreeWidgetItem *> found
        = Tree.findItems(Caption, Qt::MatchExactly | Qt::MatchRecursive, 2);
    return found.isEmpty() ? nullptr : found.first();
}

// Fixture with the form from the base class and a pair of databases of its own. The browser
// pointer is borrowed from the form and is valid only until TearDown resets it.
class DbBrowserTest : public DebugFormTest
{
protected:
    // The base class goes first, since the form asked for its browser here comes from there.
    void SetUp() override
    {
        DebugFormTest::SetUp();
        TSyncAppData::SetDataType(syncPellixData);
        data.CreateHost(false);
        data.CreateApp();
        browser = form->Browser();
    }
    // The form is a base class member and would otherwise outlive data, which is destroyed earlier
    // as a member of the derived class, although the form was given data's context.
    void TearDown() override
    {
        form.reset();
        DebugFormTest::TearDown();
    }
    // Shows the window on its databases tab with the host context and, when App, the app copy.
    void open(bool App, const std::shared_ptr<TSyncStorage> &Storage = nullptr)
    {
        // The sources have to be set before the tab is shown, because showing builds the tree from
        // them. A failed ASSERT below leaves only this helper; the calling test runs on.
        form->SetSources(Storage, &data.HostContext(), App ? data.AppPath() : QString());
        form->ShowTab(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    // Types the statement into the current page and runs it; the status text.
    QString run(const QString &Sql)
    {
        // Works on whatever page is current, so a test picks the page first. Without one the
        // marker text makes the caller's comparison fail instead of following a null pointer.
        TPageInfo *page = browser->CurrentPage();
        if (!page)
            return QStringLiteral("<no page>");
        page->SqlTextMemo->setPlainText(Sql);
        EXPECT_TRUE(page->Button->isEnabled());
        // The status is read straight after the click, so the statement has to be finished within
        // the click handler.
        QTest::mouseClick(page->Button, Qt::LeftButton);
        return page->StatusMemo->toPlainText();
    }
    int resultRows() const
    {
        // Tells "no result table" (-1) from "a result without rows" (0), which the statement cases
        // depend on.
        TPageInfo *page = browser->CurrentPage();
        return page && page->Source ? page->Source->rowCount() : -1;
    }

    pellixtest::PellixTestDatabases data;
    TDbBrowser *browser = nullptr;
};

TEST_F(DbBrowserTest, TreeHoldsTheAppCopyAndTheHostWithTheirTables)
{
    open(true);
    const QStringList lines = treeLines(*browser->DB_Structure);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("App-Datenbank[#app|AppData.db3]"));
    const QStringList hostTables = data.Host().GetTableNames(false);
    // The list is flat: the app node, its tables, then the host node. With 3 app tables the host
    // stands at index 4, and with 2 host tables the list has 4 + 1 + 2 = 7 lines. A missing host
    // node gives -1 and can never match.
    const int hostAt = int(lines.indexOf(QStringLiteral("Pc-Datenbank[local|]")));
    ASSERT_EQ(hostAt, 1 + int(browser->OtherDatabase()->GetTableNames(false).size()))
        << lines.join('\n').toStdString();
    EXPECT_EQ(int(lines.size()), hostAt + 1 + int(hostTables.size()));
    for (const QString &table : hostTables)
        EXPECT_TRUE(lines.contains(QStringLiteral("  ") + table + QStringLiteral("[local|]")))
            << table.toStdString();
    EXPECT_TRUE(browser->DB_Structure->topLevelItem(0)->isExpanded());
    // One query page on the app copy; the copy can be saved; no FILESTREAM on SQLite.
    ASSERT_EQ(browser->PageInfos().size(), 1);
    EXPECT_EQ(browser->DB_Query_Pages->tabText(0), QStringLiteral("Abfrage #1"));
    EXPECT_EQ(browser->CurrentPage()->Database, browser->OtherDatabase());
    // The fresh page has no statement yet, so there is nothing to run.
    EXPECT_FALSE(browser->CurrentPage()->Button->isEnabled());
    EXPECT_TRUE(form->SaveAppDBButton->Enabled());
    EXPECT_FALSE(form->btnFilegroups->Enabled());

    // Hiding releases pages and connections; showing builds afresh from "Abfrage #1".
    form->hide();
    // Database pointers fetched before hiding must not be used any more; later checks have to ask
    // the browser again.
    EXPECT_EQ(browser->OtherDatabase(), nullptr);
    EXPECT_EQ(browser->LocalDatabase(), nullptr);
    EXPECT_EQ(browser->DB_Query_Pages->count(), 0);
    form->ShowTab(true);
    EXPECT_EQ(browser->DB_Query_Pages->tabText(0), QStringLiteral("Abfrage #1"));
}

TEST_F(DbBrowserTest, WithoutAnAppCopyThereIsNoAppNodeAndNoPage)
{
    open(false);
    EXPECT_EQ(treeLines(*browser->DB_Structure).first(), QStringLiteral("Pc-Datenbank[local|]"));
    EXPECT_FALSE(form->SaveAppDBButton->Enabled());
    EXPECT_EQ(browser->DB_Query_Pages->count(), 0);
    EXPECT_EQ(browser->CurrentPage(), nullptr);
    // Nothing selected: the new-tab button makes no page.
    QTest::mouseClick(browser->DB_Query_PagesNewTab, Qt::LeftButton);
    EXPECT_EQ(browser->DB_Query_Pages->count(), 0);
}

TEST_F(DbBrowserTest, StatementsReportRowsChangesOrEngineErrorsOnBothDatabases)
{
    open(true);
    // The cases run in order on one table and build on each other: three rows go in, IDs 2 and 3
    // match the first update, and no ID is above 5 for the second.
    struct Case
    {
        QString sql;
        QString status;
        int rows; // rows in the result table, -1 for none
    };
    const Case cases[] = {
        { "CREATE TABLE [Probe] ([ID] INTEGER, [Name] TEXT)", "Die Anweisung wurde ausgeführt.",
            -1 },
        { "INSERT INTO [Probe] VALUES (1, 'a'), (2, 'b'), (3, 'c')",
            "Von der Anweisung waren 3 Zeilen betroffen.", -1 },
        { "UPDATE [Probe] SET [Name] = 'x' WHERE [ID] >= 2",
            "Von der Anweisung waren 2 Zeilen betroffen.", -1 },
        // The engine's count is still the update's: a schema change counts no rows.
        { "CREATE INDEX [ProbeName] ON [Probe] ([Name])", "Die Anweisung wurde ausgeführt.", -1 },
        { "UPDATE [Probe] SET [Name] = 'y' WHERE [ID] > 5",
            "Von der Anweisung waren 0 Zeilen betroffen.", -1 },
        { "SELECT * FROM [Probe] ORDER BY [ID]", "Die Abfrage hat 3 Zeilen zurückgegeben.", 3 },
        { "SELECT * FROM [Probe] WHERE [ID] = 0", "Die Abfrage hat 0 Zeilen zurückgegeben.", 0 },
    };
    for (const char *side : { "App-Datenbank", "Pc-Datenbank" }) {
        // Selecting the node decides which database the new-tab button uses. The app copy already
        // has its page from opening, so only the host needs a new one.
        browser->DB_Structure->setCurrentItem(findNode(*browser->DB_Structure, side));
        if (QLatin1String(side) != QLatin1String("App-Datenbank"))
            QTest::mouseClick(browser->DB_Query_PagesNewTab, Qt::LeftButton);
        ASSERT_NE(browser->CurrentPage(), nullptr);
        for (const Case &c : cases) {
            // Each side has its own database, so creating the same table a second time succeeds
            // only if the new page really works on the host.
            EXPECT_EQ(run(c.sql), c.status) << side << ": " << c.sql.toStdString();
            EXPECT_EQ(resultRows(), c.rows) << side << ": " << c.sql.toStdString();
        }
        // An engine error shows in the status text; the page stays usable.
        const QString error = run(QStringLiteral("SELECT * FROM [NichtDa]"));
        EXPECT_TRUE(error.contains(QStringLiteral("NichtDa"))) << error.toStdString();
        // A failed query leaves no result table at all, in contrast to the empty one of the case
        // before it.
        EXPECT_EQ(resultRows(), -1);
        EXPECT_EQ(run(QStringLiteral("SELECT [ID] FROM [Probe]")),
            QStringLiteral("Die Abfrage hat 3 Zeilen zurückgegeben."));
    }
    // The new-tab button advances the number by two.
    EXPECT_EQ(browser->DB_Query_Pages->tabText(1), QStringLiteral("Abfrage #2"));
    // The second page took number 2, and the step of two leaves the counter at 4.
    EXPECT_EQ(browser->Counter(), 4);
    // Reads the host directly, past the window: row 1 is untouched, rows 2 and 3 carry the first
    // update, and the second update matched nothing.
    EXPECT_EQ(data.HostRows(QStringLiteral("SELECT [Name] FROM [Probe] ORDER BY [ID]")),
        QStringList({ "a", "x", "x" }));
    // The engine error above belongs in the status text alone, so no message may have been shown.
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
}

TEST_F(DbBrowserTest, DoubleClickWritesTheTableSelectIntoAFreePage)
{
    open(true);
    data.Host().ExecSQL(QStringLiteral(
        "CREATE TABLE [ExterneDokumente] ([ID] INTEGER, [Name] TEXT, [Data] BLOB, [Art] INTEGER)"));
    // The table was created behind the window's back, and the tree takes it up only when it is
    // built again.
    form->hide();
    form->ShowTab(true);
    QTreeWidgetItem *table = findNode(*browser->DB_Structure, QStringLiteral("ExterneDokumente"));
    ASSERT_NE(table, nullptr);
    // The app page is the current one but belongs to another database: a new page.
    browser->DB_StructureDblClick(table);
    ASSERT_EQ(browser->PageInfos().size(), 2);
    TPageInfo *page = browser->CurrentPage();
    EXPECT_EQ(page->Database, browser->LocalDatabase());
    // The BLOB column drops out of the select list and is named in an SQL comment instead, so the
    // statement stays valid and the reader still sees that the column exists.
    EXPECT_EQ(page->SqlTextMemo->toPlainText(),
        QStringLiteral("SELECT [ID], [Name], [Art] /* Data */ FROM [ExterneDokumente]"));
    EXPECT_TRUE(page->Button->isEnabled());
    // The page has text now: the next double click opens another page.
    browser->DB_StructureDblClick(table);
    EXPECT_EQ(browser->PageInfos().size(), 3);
    // An empty page of the same database is reused.
    browser->CurrentPage()->SqlTextMemo->clear();
    browser->DB_StructureDblClick(table);
    EXPECT_EQ(browser->PageInfos().size(), 3);

    // Closing every tab leaves no current page; running then does nothing.
    while (browser->DB_Query_Pages->count() > 0)
        emit browser->DB_Query_Pages->tabCloseRequested(0);
    // The loop above ends only because each close request removes its tab before the signal
    // returns; index 0 is then the next tab.
    EXPECT_EQ(browser->CurrentPage(), nullptr);
    EXPECT_TRUE(browser->PageInfos().isEmpty());
    browser->ExecuteQueryClick();
    EXPECT_TRUE(Messages().isEmpty());
}

// A single-user diary host from 2015 on lists each diary's own book database below the main
// database.
TEST_F(DbBrowserTest, DiaryHostListsTheBookDatabases)
{
    TSyncAppData::SetDataType(syncVarnokData);
    // These statics outlive the test, so their values are kept and put back at the end.
    const auto oldYear = TAppContext::YearVersion;
    const auto oldClient = TAppContext::IsClientServer;
    const QString oldData = TAppContext::DataPath;
    TAppContext::YearVersion = 2016;
    TAppContext::IsClientServer = false;
    // The diary rows hold bare file names, and the books are created in this folder.
    TAppContext::DataPath = dir.path();
    {
        auto host = db::TDatabaseHandler::FromFile(db::dftSqlite, dir.filePath("Haupt.db3"));
        host->ExecSQL(QStringLiteral("CREATE TABLE [Tagebuch] ([DateiName] TEXT, "
                                     "[TagebuchName] TEXT, [ProjektNummer] TEXT)"));
        // Covers the three caption forms: number and name give "12 Halle", a name alone "Brücke",
        // a number alone "7".
        host->ExecSQL(QStringLiteral("INSERT INTO [Tagebuch] VALUES ('Buch1.db3', 'Halle', '12'), "
                                     "('Buch2.db3', 'Brücke', ''), ('Buch3.db3', '', '7')"));
        for (const char *book : { "Buch1.db3", "Buch2.db3", "Buch3.db3" }) {
            auto file = db::TDatabaseHandler::FromFile(db::dftSqlite, dir.filePath(book));
            file->ExecSQL(QStringLiteral("CREATE TABLE [RubrikBilder] ([ID] INTEGER, [GuID] TEXT, "
                                         "[Vorschaubild] BLOB, [Fotos] BLOB, [Text] TEXT)"));
        }
        TSyncDataContextPX context(host.get(), false);
        form->SetSources(nullptr, &context, QString());
        form->ShowTab(true);
        // The two grouping nodes have neither type nor path, hence "[|]", while a book's tables
        // repeat the file of their book. The books stand in the order of their names ('', Brücke,
        // Halle), not in that of their captions, which would put "12 Halle" first.
        EXPECT_EQ(treeLines(*browser->DB_Structure),
            QStringList({ "Pc-Datenbanken[|]", "  Hauptdatenbank[local|]", "    Tagebuch[local|]",
                "  Varnoks[|]", "    7[local|Buch3.db3]", "      RubrikBilder[local|Buch3.db3]",
                "    Brücke[local|Buch2.db3]", "      RubrikBilder[local|Buch2.db3]",
                "    12 Halle[local|Buch1.db3]", "      RubrikBilder[local|Buch1.db3]" }));
        // Only the books count here, keyed by their file name; the main database is not among
        // them.
        ASSERT_EQ(browser->Databases().size(), 3u);
        // Every book has a table called RubrikBilder, so the test looks up the book by its caption
        // and takes the table as its child.
        QTreeWidgetItem *halle = findNode(*browser->DB_Structure, QStringLiteral("12 Halle"));
        ASSERT_NE(halle, nullptr);
        browser->DB_StructureDblClick(halle->child(0));
        TPageInfo *page = browser->CurrentPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->Database, browser->Databases().at(QStringLiteral("Buch1.db3")).get());
        // Both BLOB columns are left out, and the comment names them alphabetically although
        // Vorschaubild is declared first.
        EXPECT_EQ(page->SqlTextMemo->toPlainText(),
            QStringLiteral("SELECT [ID], [GuID], [Text] /* Fotos, Vorschaubild */ FROM "
                           "[RubrikBilder]"));
        EXPECT_EQ(run(page->SqlTextMemo->toPlainText()),
            QStringLiteral("Die Abfrage hat 0 Zeilen zurückgegeben."));

        // An Access book without a driver ends the building with the driver's message; the
        // window stays usable.
        host->ExecSQL(QStringLiteral("INSERT INTO [Tagebuch] VALUES ('Alt.mdb', 'Zzz', '')"));
        form->hide();
        form->ShowTab(true);
        EXPECT_EQ(Messages().size(), 1);
        EXPECT_FALSE(Messages().value(0).isEmpty());
        // The node of the book that failed to open is still in the tree.
        EXPECT_NE(findNode(*browser->DB_Structure, QStringLiteral("Zzz")), nullptr);
        // Lets go of pages and connections while the host and the context, both local to this
        // block, still exist.
        form->hide();
    }
    TAppContext::YearVersion = oldYear;
    TAppContext::IsClientServer = oldClient;
    TAppContext::DataPath = oldData;
}

TEST_F(DbBrowserTest, SaveAsReplacesAnExistingFileAndSkipsItsOwnPath)
{
    open(true);
    form->hide(); // the copy is closed while the window is hidden
    form->ShowTab(true);
    const QString target = dir.filePath(QStringLiteral("Kopie.db3"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older copy");
    old.close();
    // The answer for the file dialog has to be in place before the press that asks for it.
    dialogs->AddPath(target);
    form->SaveAppDBButton->Press();
    EXPECT_EQ(fileBytes(target), fileBytes(data.AppPath()));
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
    EXPECT_TRUE(dialogs->Calls().first().chooserAsksOverwrite);

    // Source and target are the same file now. Clearing the target before copying would destroy
    // the only copy, so the bytes must be unchanged, and no message appears.
    const QByteArray before = fileBytes(data.AppPath());
    dialogs->AddPath(data.AppPath());
    form->SaveAppDBButton->Press();
    EXPECT_EQ(fileBytes(data.AppPath()), before);
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(DbBrowserTest, ReplaceOnTheDeviceReportsBothOutcomes)
{
    auto storage = std::make_shared<BackupStorage>(data.AppPath());
    const QString replacement = dir.filePath(QStringLiteral("Ersatz.db3"));
    {
        // The block closes the replacement database before its file is handed over for upload.
        auto file = db::TDatabaseHandler::FromFile(db::dftSqlite, replacement);
        file->ExecSQL(QStringLiteral("CREATE TABLE [Ersatz] ([ID] INTEGER)"));
    }
    open(false, storage);
    // The signal is emitted by hand in place of opening the menu, and the item's state is read
    // after it.
    emit form->btnDBOptions->Popup();
    EXPECT_TRUE(form->ReplaceAppDBButton->Enabled());
    dialogs->AddPath(replacement);
    form->ReplaceAppDBButton->Press();
    storage->FailUpload = true;
    dialogs->AddPath(replacement);
    form->ReplaceAppDBButton->Press();
    EXPECT_EQ(Messages(),
        QStringList({ QStringLiteral("Datenbank wurde auf dem Gerät ersetzt.\r\rBitte die App und "
                                     "die Desktop-Anwendung neu starten, bevor erneut versucht "
                                     "wird zu synchronisieren."),
            QStringLiteral("Ersetzen fehlgeschlagen.") }));
    // The storage was built on the app copy's path, so a successful replacement ends up in that
    // file.
    EXPECT_EQ(fileBytes(data.AppPath()), fileBytes(replacement));

    // Without an app storage the item is disabled.
    form->hide();
    open(false);
    emit form->btnDBOptions->Popup();
    EXPECT_FALSE(form->ReplaceAppDBButton->Enabled());
}

TEST_F(DbBrowserTest, ShrinkAndRepairWorkOnTheHostFile)
{
    data.Host().ExecSQL(QStringLiteral("CREATE TABLE [Ballast] ([Daten] BLOB)"));
    // Writes 20 * 100000 = 2000000 bytes. SQLite keeps the pages of a dropped table in the file as
    // free space, so the size taken after the drop still includes them, and shrinking has to give
    // back at least half.
    for (int i = 0; i < 20; ++i)
        data.Host().ExecSQL(QStringLiteral("INSERT INTO [Ballast] VALUES (zeroblob(100000))"));
    data.Host().ExecSQL(QStringLiteral("DROP TABLE [Ballast]"));
    const qint64 before = QFileInfo(data.HostPath()).size();
    open(false);
    form->btnDBShrink->Press();
    EXPECT_LT(QFileInfo(data.HostPath()).size(), before - 1000000);
    form->btnDBRepair->Press();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
    // COUNT yields one row even for an empty table, so an empty list would mean that the query
    // itself failed after the repair.
    EXPECT_FALSE(data.HostRows(QStringLiteral("SELECT COUNT(*) FROM [Strukture]")).isEmpty());
}

TEST_F(DbBrowserTest, DuplicateSwitchReachesTheMetaTrees)
{
    open(false);
    // The switch is global; a known starting value makes the two presses below read as on, then
    // off.
    IgnoreDuplicateGuID = false;
    form->dxBarButton1->Press();
    EXPECT_TRUE(IgnoreDuplicateGuID.load());
    form->dxBarButton1->Press();
    EXPECT_FALSE(IgnoreDuplicateGuID.load());

    // The meta tree of a storage: a second project with the GUID of the first raises while the
    // switch is off and is listed beside it while it is on.
    auto storage = std::make_shared<BackupStorage>(data.AppPath());
    // The root is given a bare pointer to the storage and is declared after it, so it is destroyed
    // first.
    std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(storage.get()));
    const QUuid guid = QUuid::createUuid();
    TSyncMetaItem::CreateItem(root.get(), pxProject, 1, 0, 0, 0, guid, QStringLiteral("Eins"));
    EXPECT_THROW(
        TSyncMetaItem::CreateItem(root.get(), pxProject, 2, 0, 0, 0, guid, QStringLiteral("Zwei")),
        EHashException);
    // The rejected item must not stay behind in the tree.
    EXPECT_EQ(root->ItemCount(), 1);
    form->dxBarButton1->Press();
    EXPECT_NO_THROW(
        TSyncMetaItem::CreateItem(root.get(), pxProject, 3, 0, 0, 0, guid, QStringLiteral("Drei")));
    EXPECT_EQ(root->ItemCount(), 2);
    // Turns the global switch off again for the tests that follow.
    form->dxBarButton1->Press();
}

// At the window's own size in both languages: the tables sit indented below their database
// with the tree's expand buttons beside the databases, and the caption above the tree shows
// its whole text.
TEST_F(DbBrowserTest, TreeShowsItsBranchesAndTheWholeCaption)
{
    open(true);
    QTreeWidget &tree = *browser->DB_Structure;
    QLabel &caption = *browser->DB_Structure_Caption;
    for (int language : { SyncLanguageGerman, SyncLanguageEnglish }) {
        SetLanguage(language);
        // The new texts must be laid out before anything is measured.
        QCoreApplication::processEvents();
        QTreeWidgetItem *database = tree.topLevelItem(0);
        ASSERT_TRUE(database && database->childCount() > 0);
        const QRect databaseRect = tree.visualItemRect(database);
        const QRect tableRect = tree.visualItemRect(database->child(0));
        // An item's rectangle starts to the right of its branch area. With an indentation of 20
        // the database has to start at 20 or more and its table at 40 or more; at 0 there would be
        // no place for the expand button.
        EXPECT_GE(databaseRect.left(), tree.indentation()) << "no room for the expand button";
        EXPECT_GE(tableRect.left(), databaseRect.left() + tree.indentation());
        const QRect room = caption.contentsRect();
        // Wraps the text within the label's width. A single word that is too long shows up as
        // excess width, too many lines as excess height.
        const QRect needed = caption.fontMetrics().boundingRect(
            room, int(caption.alignment()) | Qt::TextWordWrap, caption.text());
        EXPECT_LE(needed.width(), room.width()) << caption.text().toStdString();
        EXPECT_LE(needed.height(), room.height()) << caption.text().toStdString();
    }
    // Other tests compare German texts.
    SetLanguage(SyncLanguageGerman);
}

TEST_F(DbBrowserTest, ScreenshotsOfBothTabsInBothLanguages)
{
    // Filled in before the window is shown, so that the log picture has a note and an error in it.
    form->LogNote(QStringLiteral("Verbindung"), QStringLiteral("Gerät 'iPad' verbunden"));
    form->Log(QStringLiteral("Synchronisation fehlgeschlagen"), QString(), syncLogErrors);
    open(true);
    // The status is ignored; the statement only gives the databases picture some content.
    run(QStringLiteral("SELECT * FROM [Strukture] LIMIT 5"));
    const QString folder = testsupport::artifactsDir(QStringLiteral("sync"));
    for (int language : { SyncLanguageGerman, SyncLanguageEnglish }) {
        SetLanguage(language);
        const QString code
            = language == SyncLanguageGerman ? QStringLiteral("de") : QStringLiteral("en");
        form->dxRibbon1->SetActiveTab(form->tabLog);
        QCoreApplication::processEvents();
        // Checks only that the picture could be written, not what it shows. Two tabs in two
        // languages give four files, such as DebugForm-log-de.png.
        EXPECT_TRUE(form->grab().save(folder + QStringLiteral("/DebugForm-log-") + code + ".png"));
        form->dxRibbon1->SetActiveTab(form->tabDBs);
        QCoreApplication::processEvents();
        EXPECT_TRUE(
            form->grab().save(folder + QStringLiteral("/DebugForm-databases-") + code + ".png"));
    }
    SetLanguage(SyncLanguageGerman);
}

} // namespace

namespace {

// A bare context for the server test, which sets nothing but FMain; every GUID gets the ID 0.
class HostContext : public synchronisation::TSyncLocalContext
{
public:
    std::int64_t GetID(synchronisation::TDataInfo *, const QUuid &) override { return 0; }
};

// A host database on a database server keeps its table list and the tools, but gets no
// query page: neither the new-tab button nor a double click opens one.
TEST_F(DbBrowserTest, ServerHostGetsNoQueryPage)
{
    // Only the explicit value "skip" skips the test. Without it, a missing host or port is a
    // failure, so a server that was not started does not go unnoticed.
    if (qEnvironmentVariable("ZOK_TEST_MARIADB") == QLatin1String("skip"))
        GTEST_SKIP() << "MariaDB tests skipped by the test script";
    const QString host = qEnvironmentVariable("ZOK_TEST_MARIADB_HOST");
    const QString port = qEnvironmentVariable("ZOK_TEST_MARIADB_PORT");
    ASSERT_FALSE(host.isEmpty() || port.isEmpty()) << "start the test MariaDB server first";
    const QString password = qEnvironmentVariable("ZOK_TEST_MARIADB_PASSWORD");
    auto server = db::TDatabaseHandler::FromHost(db::dhtMySqlShrinkable,
        host + QLatin1Char(':') + port, qEnvironmentVariable("ZOK_TEST_MARIADB_DATABASE"),
        qEnvironmentVariable("ZOK_TEST_MARIADB_USER"), password, false);
    // A run that broke off earlier may have left the table behind, and creating it would then
    // fail.
    server->ExecSQL(QStringLiteral("DROP TABLE IF EXISTS `DebugProbe`"));
    server->ExecSQL(QStringLiteral("CREATE TABLE `DebugProbe` (`ID` INTEGER)"));
    HostContext context;
    // Borrowed: the server handler is declared before the context and so outlives it.
    context.FMain = server.get();
    form->SetSources(nullptr, &context, data.AppPath());
    form->ShowTab(true);
    QTreeWidgetItem *probe = findNode(*browser->DB_Structure, QStringLiteral("DebugProbe"));
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->parent()->text(2), QStringLiteral("Pc-Datenbank"));
    // This single page is the baseline; the refused attempts below must not add to it.
    ASSERT_EQ(browser->PageInfos().size(), 1); // the app copy's page

    const QString refused = SyncText(sDebugNoServerQueries);
    browser->DB_StructureDblClick(probe);
    // The new-tab button goes by the selected node, so the server's database node is selected
    // before the click.
    browser->DB_Structure->setCurrentItem(probe->parent());
    QTest::mouseClick(browser->DB_Query_PagesNewTab, Qt::LeftButton);
    // One message for each attempt, the double click and the button.
    EXPECT_EQ(Messages(), QStringList({ refused, refused }));
    EXPECT_EQ(browser->PageInfos().size(), 1);
    EXPECT_EQ(browser->CurrentPage()->Database, browser->OtherDatabase());
    // The tools still reach the server database.
    form->btnDBShrink->Press();
    // Still the two refusals from above: shrinking the server database added no message.
    EXPECT_EQ(Messages().size(), 2) << Messages().join('\n').toStdString();
    // No page shows the server's password.
    if (!password.isEmpty()) {
        // Looks at labels at any depth in the form. The check is left out for an empty password,
        // because every text contains the empty string.
        for (QLabel *label : form->findChildren<QLabel *>())
            EXPECT_FALSE(label->text().contains(password)) << label->text().toStdString();
    }
    // The window gives up its connections before the table is dropped and before the local server
    // handler and context go away.
    form->hide();
    server->ExecSQL(QStringLiteral("DROP TABLE `DebugProbe`"));
}

} // namespace
