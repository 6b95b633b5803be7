// The backup assistant driven as a user drives it: a seeded database is written into an
// archive and read back, with the restore tree's marks and the check rules of both trees.
#include "checklists/ui/ArchForm.h"
#include "checklists/model/ChecklistSchema.h"
#include "checklists/model/SampleData.h"
#include "checklists/print/ArchiveRun.h"
#include "checklists/print/CopyWork.h"
#include "checklists/texts/ProgramTexts.h"
#include "checklists/ui/AdminDialogTexts.h"
#include "db/DatabaseHandler.h"
#include "platform/dialogs/DialogService.h"
#include "platform/ini/IniFile.h"
#include "platform/registry/Registry.h"
#include "tests/checklists/ui/PageTestFixture.h"
#include "tests/checklists/ui/UiTestFixture.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

namespace {

using namespace checklists;
using namespace pagetest;
using platform::dialogs::TDialogCall;
using platform::dialogs::TDialogResult;

// The tables compared before and after a restore. The tests loop to a literal 4 and take index 3
// as Images, so a new table or another order means changing those loops and indexes as well.
const char *const Tables[] = { "Strukture", "Checklists", "Values", "Images" };

// Every row of a table, keyed by UniqueID, as text; NULL, 0 and '' read alike (the copy's
// rules store zero dates and numbers and empty texts as NULL).
QMap<QString, QString> dumpTable(db::TDatabaseHandler &Database, const char *Table, bool LiveOnly)
{
    QMap<QString, QString> rows;
    // State 1 marks a deleted row and a NULL State counts as live. With LiveOnly false the deleted
    // rows are dumped too, for tests in which nothing at all may change.
    db::TDatabaseQuery *q = Database.OpenSQL(
        QStringLiteral("SELECT * FROM [%1]%2")
            .arg(QLatin1String(Table),
                LiveOnly ? QStringLiteral(" WHERE IFNULL([State], 0) <> 1") : QString()));
    for (; !q->Eof(); q->Next()) {
        QStringList fields;
        QString key;
        for (int i = 0; i < q->FieldCount(); ++i) {
            const QString name = q->Fields(i).FieldName();
            QString text;
            if (!q->FieldIsNull(i)) {
                // Blobs are compared as hex, because reading picture bytes as text could make two
                // different pictures look the same.
                const QVariant value = q->Fields(i).Value();
                text = value.typeId() == QMetaType::QByteArray
                    ? QString::fromLatin1(value.toByteArray().toHex())
                    : value.toString();
            }
            // A Sort of NULL, 0 or '' therefore ends up as "Sort=" in all three cases.
            if (text == QLatin1String("0"))
                text.clear();
            if (name == QLatin1String("UniqueID"))
                key = text;
            // Values rows that a restore replaces get new IDs; their content counts.
            if (name == QLatin1String("ID") && QLatin1String(Table) == QLatin1String("Values"))
                continue;
            fields << name + QLatin1Char('=') + text;
        }
        // insert replaces an earlier entry with the same key, so two rows sharing a UniqueID would
        // show as one. That is why the first test compares row counts as well.
        rows.insert(key, fields.join(QLatin1Char('|')));
    }
    q->Close();
    return rows;
}

// Counts the whole table, including rows marked deleted, which dumpTable leaves out when LiveOnly
// is set.
int64_t tableRows(const char *Table)
{
    return ChecklistDatabase->CalcInt64(
        QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(QLatin1String(Table)), 0);
}

// Runs the sqlite3 shell on a file; its output.
QString sqlite3(const QString &File, const QString &Sql)
{
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), { File, Sql });
    // The exit code and the error output are not looked at, so a failed statement shows as missing
    // output. Trimming drops the shell's last line break, which lets a single value be compared
    // directly.
    shell.waitForFinished(10000);
    return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
}

// The GUID of the first sample list (creating the sample lists' first list when needed).
QString firstSampleListGuid()
{
    // Finds the folder by its fixed GUID and takes the child with the lowest ID. It only reads, so
    // CreateSampleData has to run first, and it ignores State, so a list marked deleted is found
    // too.
    return ChecklistDatabase->CalcString(QStringLiteral(
        "SELECT UniqueID FROM Strukture WHERE ParentID IN (SELECT ID FROM Strukture WHERE "
        "UniqueID = 'fe3ec7d7-be15-44dd-95e8-1185937cd0da') ORDER BY ID LIMIT 1"));
}

// A fill's rows, values and pictures with every link given by the linked row's GUID, so two
// databases compare although their IDs differ.
QStringList fillWithLinks(const QString &FillGuid)
{
    // The fill is looked up by GUID on each call, because its ID may differ after a restore.
    const QVariantList fill { QVariant(qlonglong(ChecklistDatabase->CalcInt64(
        QStringLiteral("SELECT ID FROM Strukture WHERE UniqueID = :p1"), 0, { FillGuid }))) };
    // Builds a subquery that turns an ID column of x into the GUID of the Checklists row it points
    // to. A link that leads to no row gives "-", so a lost link is visible as "item=-" instead of
    // dropping out.
    const auto guidOf = [](const QString &column) {
        return QStringLiteral(
            "IFNULL((SELECT l.UniqueID FROM Checklists AS l WHERE l.ID = x.%1), '-')")
            .arg(column);
    };
    QStringList rows;
    // Each record becomes one line: "row", "value" or "picture", its own GUID, its links and its
    // content. The IFNULL calls are needed because in SQLite || with a NULL operand gives NULL,
    // which would wipe out the whole line.
    for (const QString &sql :
        { QStringLiteral("SELECT 'row ' || x.UniqueID || ' item=' || %1 || ' layout=' || %2 || "
                         "' parent=' || %3 || ' text=' || IFNULL(x.Text, '') FROM Checklists AS x "
                         "WHERE x.FillID = :p1 AND IFNULL(x.State, 0) <> 1")
                .arg(guidOf(QStringLiteral("ItemID")), guidOf(QStringLiteral("LayoutID")),
                    guidOf(QStringLiteral("ParentID"))),
            QStringLiteral("SELECT 'value ' || x.UniqueID || ' item=' || %1 || ' data=' || "
                           "IFNULL(x.Data, '') FROM [Values] AS x WHERE x.FillID = :p1")
                .arg(guidOf(QStringLiteral("ItemID"))),
            QStringLiteral("SELECT 'picture ' || x.UniqueID || ' parent=' || %1 || ' bytes=' || "
                           "hex(x.File) FROM Images AS x WHERE x.FillID = :p1 AND "
                           "IFNULL(x.State, 0) <> 1")
                .arg(guidOf(QStringLiteral("ParentID"))) }) {
        db::TDatabaseQuery *q = ChecklistDatabase->OpenSQL(sql, fill);
        for (; !q->Eof(); q->Next())
            rows << q->FieldAsString(0, QString());
        q->Close();
    }
    // The queries have no ORDER BY, so the lines are sorted here; otherwise equal contents could
    // compare as different.
    rows.sort();
    return rows;
}

// Drives the wizard over the project, design and fills that PageTest sets up. The helpers backup,
// openRestore and restore press the form's buttons and wait for its worker, so that a test reads
// the archive or the database after the run is over. Dialogs are scripted: a test queues answers
// and paths first, then reads the recorded calls.
class ArchFormTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // The scripted service stands in for real dialogs and records the calls. The test keeps
        // its own pointer to it, to queue answers and read the calls later.
        dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
        platform::dialogs::SetDialogService(dialogs);
        // Both paths are used outside the fixture: the form notes the last archive in ConfigFile,
        // and InitDataFolders sets ArchivePath. TearDown therefore clears them again.
        ConfigFile = DataPath + QStringLiteral("/Configs.ini");
        ArchivePath = DataPath + QStringLiteral("/Archiv");
        FProjectRoot->SetExpanded(true);
        FListRoot->SetExpanded(true);
        // A picture and an answer in the copied fill.
        auto page = openFill(FCopied);
        addPicture(*page, entry(*page, QStringLiteral("Punkt 2")), QStringLiteral("Riss"), 30, 20);
        entry(*page, QStringLiteral("Punkt 1"))
            ->Edits()
            .SetValue(FColumns.Action, QStringLiteral("Nachbessern"));
        // A backup reads the database, so the picture and the answer have to be saved before a
        // test writes an archive.
        page->Save();
        form = std::make_unique<TArchForm>();
    }

    void TearDown() override
    {
        // The form was handed the base class's trees in Prepare, so it goes before PageTest takes
        // its part down.
        form.reset();
        platform::dialogs::SetDialogService(nullptr);
        ConfigFile.clear();
        ArchivePath.clear();
        PageTest::TearDown();
    }

    QString archive(const char *Name) const { return ArchivePath + QLatin1Char('/') + Name; }

    // The last page of a finished backup into Path.
    static QString finished(const QString &Path)
    {
        return ProgramText(TextId::MsgArchiveFinished) + QLatin1Char('\n') + Path;
    }

    void waitForWorker()
    {
        // A failed ASSERT leaves this helper but not the test that called it: after a timeout the
        // test counts as failed, yet its next lines still run.
        ASSERT_TRUE(uitest::waitFor([this] { return !form->IsWorking(); }, 30000));
    }

    // The form's trees hold nodes of their own, so a node of the program's tree is matched by
    // GUID, which both share. loadNode does the same for the restore tree.
    TStruktureItemNode *saveNode(const TStruktureItemNode *Node)
    {
        return FindStruktureNodeByGuid(Node->GuID(), form->SaveNodes());
    }
    TStruktureItemNode *loadNode(const TStruktureItemNode *Node)
    {
        return FindStruktureNodeByGuid(Node->GuID(), form->LoadNodes());
    }

    // A click on the node's check box, through the view's model.
    static void click(QTreeView *View, TTreeListNode *Node)
    {
        auto *model = static_cast<TArchTreeModel *>(View->model());
        // Qt::Checked is sent whatever the box shows, and the model treats it as a click: a second
        // click on a chosen node unchooses it. The cast above holds for the form's two trees,
        // whose model is a TArchTreeModel.
        ASSERT_TRUE(model->setData(model->IndexOf(Node), Qt::Checked, Qt::CheckStateRole));
    }

    // Writes the chosen nodes (both top nodes when none are given) into the archive.
    void backup(const QString &Path, const QList<TStruktureItemNode *> &Chosen = {})
    {
        form->Prepare(FProjectRoot, FListRoot);
        form->ButtonStartSaveClick();
        // Set after the save page has opened, because opening it puts a proposed file name into
        // the field.
        form->SavePathEdit->setText(Path);
        if (Chosen.isEmpty()) {
            click(form->SaveDataTree, form->SaveDataRoot);
            click(form->SaveDataTree, form->SaveListRoot);
        }
        for (TStruktureItemNode *node : Chosen)
            click(form->SaveDataTree, saveNode(node));
        form->ButtonNextClick();
        waitForWorker();
        // A failed run ends the worker as well, so the text on the progress page has to tell
        // success from failure.
        ASSERT_EQ(form->StatusText->text(), finished(Path));
    }

    // Opens the restore page on the remembered archive and waits for its tree.
    void openRestore()
    {
        // The archive is the one named in LoadPathEdit. A finished backup puts its own path there;
        // a test that wants another file sets the field before calling this.
        form->Prepare(FProjectRoot, FListRoot);
        form->ButtonStartLoadClick();
        waitForWorker();
    }

    void restore()
    {
        // The same button starts a backup on the save page and a restore on the load page. The
        // outcome is not checked here, since some tests expect the run to fail; they compare
        // StatusText themselves.
        form->ButtonNextClick();
        waitForWorker();
    }

    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs;
    std::unique_ptr<TArchForm> form;
};

TEST_F(ArchFormTest, BackupAndRestoreIntoTheSameDatabaseKeepEveryRow)
{
    QMap<QString, QString> before[4];
    for (int i = 0; i < 4; ++i)
        before[i] = dumpTable(*ChecklistDatabase, Tables[i], true);
    // This total includes rows marked deleted, so it also shows leftovers that the dumps of live
    // rows would miss. Values is compared by content only.
    const int64_t rows = tableRows("Strukture") + tableRows("Checklists") + tableRows("Images");
    ASSERT_FALSE(before[3].isEmpty()) << "the fixture has a picture";

    const QString path = archive("Sicherung.pxa");
    backup(path);
    form->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + "/archive-finished.png");
    // A finished backup is remembered twice, in the ini file and in the restore page's field,
    // which is why openRestore below needs no path.
    EXPECT_EQ(platform::ini::TIniFile(ConfigFile)
                  .ReadString(QStringLiteral("Archive"), QStringLiteral("Last"), QString()),
        path);
    EXPECT_EQ(form->LoadPathEdit->text(), path);

    // The archive as another program sees it.
    EXPECT_EQ(
        sqlite3(path, QStringLiteral("SELECT name || '=' || value FROM DatabaseMeta ORDER BY ID")),
        QStringLiteral("version=1\nMayorVersion=2022\nMinorVersion=5\nProgramm=PX"));
    // An empty answer means that the archive has neither a Headers nor a Tables table.
    EXPECT_EQ(sqlite3(path,
                  QStringLiteral("SELECT name FROM sqlite_master WHERE name IN "
                                 "('Headers', 'Tables')")),
        QString());
    const QString exchanged = sqlite3(path,
        QStringLiteral("SELECT UniqueID || ':' || IFNULL(Type, '') || ':' || IFNULL(Sort, '') "
                       "FROM Checklists ORDER BY UniqueID"));
    // Sort and Type stand in the opposite order to the archive query above, and yet both results
    // must be equal: the archive holds the two values exchanged. A row with Type 2 and Sort 50 in
    // the program has Type 50 and Sort 2 in the archive.
    db::TDatabaseQuery *q = ChecklistDatabase->OpenSQL(
        QStringLiteral("SELECT UniqueID || ':' || IFNULL(Sort, '') || ':' || IFNULL(Type, '') "
                       "FROM Checklists WHERE IFNULL(State, 0) <> 1 ORDER BY UniqueID"));
    QStringList expected;
    for (; !q->Eof(); q->Next())
        expected << q->FieldAsString(0, QString());
    q->Close();
    EXPECT_EQ(exchanged, expected.join(QLatin1Char('\n')));
    EXPECT_EQ(sqlite3(path, QStringLiteral("SELECT Name || '/' || Text FROM Images")),
        QStringLiteral("Riss.png/Riss"));

    // Nothing changed since: every node is identical and nothing is pre-checked.
    openRestore();
    EXPECT_EQ(form->PagesCleantArea->currentWidget(), form->Tab3Load);
    EXPECT_TRUE(form->ButtonNext->isEnabled());
    for (TStruktureItemNode *node : { FDesign, FLinked, FCopied, FProject }) {
        TStruktureItemNode *shown = loadNode(node);
        ASSERT_TRUE(shown) << node->Text().toStdString();
        const bool folder = node->Kind() == stkFolder;
        EXPECT_EQ(shown->Texts(1),
            folder ? QStringLiteral("vorhanden") : QStringLiteral("vorhanden (identisch)"))
            << node->Text().toStdString();
        // An identical node starts unchosen, since restoring it would change nothing; a node the
        // program lacks is pre-checked, as the next test shows.
        EXPECT_EQ(form->LoadChecks().State(shown), Qt::Unchecked) << node->Text().toStdString();
    }
    form->LoadDataTree->expandAll();
    form->grab().save(
        testsupport::artifactsDir(QStringLiteral("ui")) + "/archive-restore-tree.png");

    // Restoring them by hand rewrites the same rows.
    for (TStruktureItemNode *node : { FDesign, FLinked, FCopied })
        click(form->LoadDataTree, loadNode(node));
    restore();
    EXPECT_EQ(form->StatusText->text(), ProgramText(TextId::MsgRestoreFinished));
    // Set by a restore that went through. ButtonCancelClick then closes the form with Accepted;
    // after a failed restore the flag stays false and the result is Rejected.
    EXPECT_TRUE(form->LocalUpdates());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dumpTable(*ChecklistDatabase, Tables[i], true), before[i]) << Tables[i];
    // The rows have to be rewritten in place: a restore that added copies would raise this total.
    EXPECT_EQ(tableRows("Strukture") + tableRows("Checklists") + tableRows("Images"), rows);
    form->ButtonCancelClick();
    EXPECT_EQ(form->result(), QDialog::Accepted);
}

TEST_F(ArchFormTest, RestoreTreeMarksEditedMovedRenamedAndDeletedNodes)
{
    const QString path = archive("Stand.pxa");
    backup(path);

    // After the backup: the design is edited, the project renamed and moved into a folder,
    // the linked fill deleted.
    FDesign->SetDataEditTime(FDesign->DataEditTime() + 1, true);
    FProject->Rename(QStringLiteral("Neubau Nord"));
    TStruktureItemNode *folder
        = FProjectRoot->CreateItem(stkFolder, csItem, QStringLiteral("Archivierte"), QString(), 0);
    FProject->Move(folder);
    FProject->MoveTo(folder, tlamAddChild);
    // Taken before Remove, because the node is not used afterwards; from here on the fill is found
    // by this GUID alone.
    const QString linkedGuid = FLinked->GuID();
    ASSERT_TRUE(FLinked->Remove(false));
    FLinked = nullptr;

    openRestore();
    TStruktureItemNode *design = loadNode(FDesign);
    EXPECT_EQ(design->Texts(1), QStringLiteral("vorhanden (älter)"));
    EXPECT_EQ(form->LoadChecks().State(design), Qt::Unchecked);

    TStruktureItemNode *linked = FindStruktureNodeByGuid(linkedGuid, form->LoadNodes());
    EXPECT_EQ(linked->Texts(1), QStringLiteral("nicht vorhanden"));
    EXPECT_EQ(form->LoadChecks().State(linked), Qt::Checked);

    TStruktureItemNode *project = loadNode(FProject);
    // The tree shows the program's present name; the name in the archive appears only in the hint
    // checked below.
    EXPECT_EQ(project->Text(), QStringLiteral("Neubau Nord"));
    // Column 3 holds the mark for a moved node and column 4 the one for a renamed node; the hints
    // are asked for with the same column numbers.
    EXPECT_TRUE(project->Values(3).toBool()) << "moved";
    EXPECT_TRUE(project->Values(4).toBool()) << "renamed";
    EXPECT_EQ(form->LoadDataTreeGetCellHint(project, 4),
        QStringLiteral("wurde umbenannt (\"Neubau\" im Archiv)"));
    EXPECT_EQ(form->LoadDataTreeGetCellHint(project, 3), QStringLiteral("wurde verschoben"));
    // Shown where the program has it: below a display node for the new folder.
    auto *shownParent = project->ParentNode();
    ASSERT_TRUE(shownParent);
    EXPECT_EQ(shownParent->GuID(), folder->GuID());
    EXPECT_EQ(shownParent->Texts(1), QStringLiteral("vorhanden"));

    form->resize(500, 480);
    form->grab().save(
        testsupport::artifactsDir(QStringLiteral("ui")) + "/archive-restore-marks.png");

    // A cascade from the top node leaves the older design alone; a click takes it.
    click(form->LoadDataTree, form->LoadListRoot);
    EXPECT_EQ(form->LoadChecks().State(design), Qt::Unchecked);
    click(form->LoadDataTree, design);
    EXPECT_EQ(form->LoadChecks().State(design), Qt::Checked);
    click(form->LoadDataTree, project);
    restore();
    ASSERT_EQ(form->StatusText->text(), ProgramText(TextId::MsgRestoreFinished));

    EXPECT_EQ(ChecklistDatabase->CalcInt32(
                  QStringLiteral("SELECT IFNULL(State, 0) FROM Strukture WHERE UniqueID = :p1"), -1,
                  { linkedGuid }),
        0)
        << "the deleted fill is back";
    EXPECT_EQ(ChecklistDatabase->CalcString(
                  QStringLiteral("SELECT Text FROM Strukture WHERE UniqueID = :p1"),
                  { FProject->GuID() }),
        QStringLiteral("Neubau"));
    // A project directly below the projects' top node has -2 as its ParentID, so this value shows
    // that the move into the folder was undone.
    EXPECT_EQ(ChecklistDatabase->CalcInt64(
                  QStringLiteral("SELECT ParentID FROM Strukture WHERE UniqueID = :p1"), 0,
                  { FProject->GuID() }),
        -2)
        << "back under its archive parent";
    const QString changed
        = QStringLiteral("SELECT ChangedData FROM Strukture WHERE UniqueID = '%1'")
              .arg(FDesign->GuID());
    // The same statement runs on both databases, which works because the design has the same GUID
    // in each. The restore has to bring back the archive's edit time instead of stamping the time
    // of the restore.
    auto archived = OpenArchive(path);
    db::TDatabaseQuery *inArchive = archived->OpenSQL(changed);
    db::TDatabaseQuery *inProgram = ChecklistDatabase->OpenSQL(changed);
    EXPECT_EQ(inProgram->FieldAsDateTime(0, 0), inArchive->FieldAsDateTime(0, 0))
        << "the design has the archive's edit time again";
    inArchive->Close();
    inProgram->Close();
}

TEST_F(ArchFormTest, SaveTreeRules)
{
    TStruktureItemNode *folder
        = FListRoot->CreateItem(stkFolder, csItem, QStringLiteral("Mappe"), QString(), 0);
    TStruktureItemNode *second
        = folder->CreateItem(stkList, csItem, QStringLiteral("Zweite"), QString(), 0);
    // A fill names its list by GUID and by ID. This one ties the project to the design inside the
    // folder "Mappe", which the check of the locked folder below needs.
    TStruktureItemNode *fromSecond = FProject->CreateItem(
        stkFill, csLink, QStringLiteral("2024-06-01 Zweite"), second->GuID(), second->ID());
    TStruktureItemNode *empty
        = FProjectRoot->CreateItem(stkFolder, csItem, QStringLiteral("Leer"), QString(), 0);
    // Writes the sample lists to the database; the open tree does not have them until the load
    // further down.
    CreateSampleData(true, true, { 0 });
    const QString sampleGuid = firstSampleListGuid();
    const int64_t sampleId = ChecklistDatabase->CalcInt64(
        QStringLiteral("SELECT ID FROM Strukture WHERE UniqueID = :p1"), 0, { sampleGuid });
    TStruktureItemNode *fromSample = FProject->CreateItem(
        stkFill, csLink, QStringLiteral("2024-06-02 Muster"), sampleGuid, sampleId);
    // The samples folder into the list tree, as the main window loads it.
    TTreeList loaded;
    TStruktureItemNode *loadedRoot = AddStruktureChild(loaded.Root(), false);
    loadedRoot->Load(stListTree);
    LoadStruktureTrees(*ChecklistDatabase, nullptr, loadedRoot, {});
    TStruktureItemNode *samplesFolder = FindStruktureNodeByGuid(SamplesFolderGuID, loaded);
    ASSERT_TRUE(samplesFolder);
    // The folder is moved, not shared, because the tree loaded ends with this test body while
    // FListRoot is still needed in TearDown.
    ASSERT_TRUE(samplesFolder->MoveTo(FListRoot, tlamAddChild));

    form->Prepare(FProjectRoot, FListRoot);
    form->ButtonStartSaveClick();
    form->SaveDataTree->expandAll();
    form->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + "/archive-save-page.png");
    TCheckTree &checks = form->SaveChecks();
    QTreeView *view = form->SaveDataTree;
    EXPECT_FALSE(saveNode(empty)->Visible()) << "empty folders are hidden";
    // A hidden node still exists in the save tree, so it is found by GUID and then checked for not
    // being visible.
    TStruktureItemNode *samples = FindStruktureNodeByGuid(SamplesFolderGuID, form->SaveNodes());
    ASSERT_TRUE(samples);
    EXPECT_FALSE(samples->Visible()) << "the samples folder is hidden";

    TStruktureItemNode *design = saveNode(FDesign);
    TStruktureItemNode *linked = saveNode(FLinked);
    TStruktureItemNode *copied = saveNode(FCopied);
    // A chosen fill takes its design along and locks it until the last fill is unchosen.
    click(view, linked);
    EXPECT_EQ(checks.State(design), Qt::Checked);
    EXPECT_FALSE(checks.Enabled(design));
    // Both fills are made from the same design. After linked is unchosen again, copied still holds
    // the design, so it stays chosen and locked; once copied goes too, the design falls back to
    // unchosen because it was not clicked itself.
    click(view, copied);
    click(view, linked);
    EXPECT_EQ(checks.State(design), Qt::Checked) << "the copied fill still needs it";
    click(view, design);
    EXPECT_EQ(checks.State(design), Qt::Checked) << "a locked design cannot be unchosen";
    click(view, copied);
    EXPECT_EQ(checks.State(design), Qt::Unchecked);
    EXPECT_TRUE(checks.Enabled(design));
    // A design chosen by hand stays chosen after its fill.
    click(view, design);
    // Two clicks, on and off again. The lock goes with the fill, but the design's own check from
    // the click before stays.
    click(view, linked);
    click(view, linked);
    EXPECT_EQ(checks.State(design), Qt::Checked);
    EXPECT_TRUE(checks.Enabled(design));

    // A folder holding a locked design cannot be unchosen.
    TStruktureItemNode *mappe = saveNode(folder);
    // The fill takes its design "Zweite" along, and the folder above shows as checked because
    // "Zweite" is the one node in it.
    click(view, saveNode(fromSecond));
    EXPECT_EQ(checks.State(mappe), Qt::Checked);
    click(view, mappe);
    EXPECT_EQ(checks.State(mappe), Qt::Checked);
    EXPECT_EQ(checks.State(saveNode(second)), Qt::Checked);

    // A fill of a sample list goes into the archive without its list.
    click(view, saveNode(fromSample));
    form->SavePathEdit->setText(archive("Muster.pxa"));
    form->ButtonNextClick();
    waitForWorker();
    ASSERT_EQ(form->StatusText->text(), finished(archive("Muster.pxa")));
    const QString path = archive("Muster.pxa");
    // Zero rows: neither the sample list nor its folder was written, although the fill made from
    // the list was chosen.
    EXPECT_EQ(sqlite3(path,
                  QStringLiteral("SELECT COUNT(*) FROM Strukture WHERE UniqueID IN ('%1', '%2')")
                      .arg(sampleGuid, SamplesFolderGuID)),
        QStringLiteral("0"));
    EXPECT_EQ(sqlite3(path,
                  QStringLiteral("SELECT COUNT(*) FROM Strukture WHERE UniqueID = '%1'")
                      .arg(fromSample->GuID())),
        QStringLiteral("1"));

    // Restoring it after the sample list and the fill are gone rebuilds the sample list.
    const QString fillGuid = fromSample->GuID();
    ASSERT_TRUE(fromSample->Remove(true));
    // Only marks the sample list as deleted; its row stays in the table. The restore has to set
    // State back to 0.
    ChecklistDatabase->ExecSQL(
        QStringLiteral("UPDATE Strukture SET State = 1 WHERE UniqueID = :p1"), { sampleGuid });
    form->LoadPathEdit->setText(path);
    openRestore();
    TStruktureItemNode *shown = FindStruktureNodeByGuid(fillGuid, form->LoadNodes());
    ASSERT_TRUE(shown);
    EXPECT_EQ(form->LoadChecks().State(shown), Qt::Checked) << "a missing node is pre-checked";
    restore();
    ASSERT_EQ(form->StatusText->text(), ProgramText(TextId::MsgRestoreFinished));
    EXPECT_EQ(ChecklistDatabase->CalcInt32(
                  QStringLiteral("SELECT IFNULL(State, 0) FROM Strukture WHERE UniqueID = :p1"), -1,
                  { sampleGuid }),
        0);
    // Both sides are read from the program's database: the fill's ListID must be the ID the sample
    // list has here, not a number taken over from the archive.
    EXPECT_EQ(
        ChecklistDatabase->CalcInt64(
            QStringLiteral("SELECT ListID FROM Strukture WHERE UniqueID = :p1"), 0, { fillGuid }),
        ChecklistDatabase->CalcInt64(
            QStringLiteral("SELECT ID FROM Strukture WHERE UniqueID = :p1"), 0, { sampleGuid }));
}

// A fill of a sample list links its values and pictures to the sample list's rows, which no
// archive holds: the links come back by the rows' GUIDs, also when the sample list was
// rebuilt under other IDs; an archive written before links were carried still restores.
TEST_F(ArchFormTest, AFillOfASampleListKeepsItsLinksThroughBackupAndRestore)
{
    // RebuildSampleList deletes the sample list after the backup, so the restore has to create it
    // again. OldArchive removes from the archive the rows that carry the links.
    struct Case
    {
        const char *Name;
        bool RebuildSampleList;
        bool OldArchive;
    };
    const Case cases[] = {
        { "sample list kept", false, false },
        { "sample list rebuilt under new IDs", true, false },
        { "archive without carried links", false, true },
    };
    CreateSampleData(true, true, { 0 });
    int number = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // Read again in each pass, because the second case leaves the sample list with a new ID,
        // which the third has to use.
        const QString sampleGuid = firstSampleListGuid();
        const int64_t sampleId = ChecklistDatabase->CalcInt64(
            QStringLiteral("SELECT ID FROM Strukture WHERE UniqueID = :p1"), 0, { sampleGuid });
        // The counter gives each pass its own fill and archive: "2024-06-01 Muster" with
        // Musterfuellung1.pxa, then 02 and 2, then 03 and 3.
        TStruktureItemNode *fill = FProject->CreateItem(stkFill, csLink,
            QStringLiteral("2024-06-0%1 Muster").arg(++number), sampleGuid, sampleId);
        const QString fillGuid = fill->GuID();
        {
            auto page = openFill(fill);
            QList<TCheckListNode *> rows;
            for (TTreeListNode *node : page->Tree()->Nodes().AllNodes()) {
                auto *row = dynamic_cast<TCheckListNode *>(node);
                // Picture nodes pass the cast to TCheckListNode as well, so they are left out by a
                // second cast; rows without a text are skipped too.
                if (row && !dynamic_cast<TCheckListBildNode *>(node) && !row->MainText().isEmpty())
                    rows << row;
            }
            // The picture goes onto the third row, so rows.at(2) has to exist.
            ASSERT_GE(rows.size(), 3);
            addPicture(*page, rows.at(2), QStringLiteral("Fleck"), 24, 16);
            page->Save();
        }
        // an answer of the fill on a row of the sample list, as devices write them
        ChecklistDatabase->ExecSQL(
            QStringLiteral("INSERT INTO [Values] (ItemID, ListID, FillID, ValueID, Type, Data) "
                           "SELECT ID, ListID, :p1, '{0a000001-0000-4000-8000-000000000004}', 1, "
                           "'Nachbessern' FROM Checklists WHERE ListID = :p2 AND IFNULL(FillID, "
                           "0) = 0 AND IFNULL(State, 0) <> 1 ORDER BY ID LIMIT 1"),
            { QVariant(qlonglong(fill->ID())), QVariant(qlonglong(sampleId)) });
        const QStringList before = fillWithLinks(fillGuid);
        // The pattern needs a hex digit after "item=", which the "-" of a lost link does not
        // match. It confirms that the setup really has one linked value, and below one linked
        // picture, before anything is compared.
        ASSERT_EQ(
            before.filter(QRegularExpression(QStringLiteral("^value .* item=[0-9a-f]"))).size(), 1)
            << before.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(
            before.filter(QRegularExpression(QStringLiteral("^picture .* parent=[0-9a-f]"))).size(),
            1)
            << before.join(QLatin1Char('\n')).toStdString();

        const QString path = ArchivePath + QStringLiteral("/Musterfuellung%1.pxa").arg(number);
        backup(path, { fill });
        // Rows without a ListID are the ones that carry links to the sample list's rows; without
        // them the archive is like one written before links were carried.
        if (c.OldArchive)
            sqlite3(path, QStringLiteral("DELETE FROM Checklists WHERE ListID IS NULL"));
        ASSERT_TRUE(fill->Remove(true));
        if (c.RebuildSampleList) {
            // FillID 0 or NULL marks the list's own rows, so the rows of fills stay. The rows are
            // deleted outright, not marked, which forces the restore to create new ones.
            ChecklistDatabase->ExecSQL(
                QStringLiteral(
                    "DELETE FROM Checklists WHERE ListID = :p1 AND IFNULL(FillID, 0) = 0"),
                { QVariant(qlonglong(sampleId)) });
            ChecklistDatabase->ExecSQL(QStringLiteral("DELETE FROM Strukture WHERE ID = :p1"),
                { QVariant(qlonglong(sampleId)) });
        }

        form->LoadPathEdit->setText(path);
        openRestore();
        ASSERT_TRUE(FindStruktureNodeByGuid(fillGuid, form->LoadNodes()));
        restore();
        ASSERT_EQ(form->StatusText->text(), ProgramText(TextId::MsgRestoreFinished));
        if (c.RebuildSampleList) {
            // Checks the case itself: if the list came back under its old ID, links copied as
            // plain numbers would look right by chance.
            ASSERT_NE(ChecklistDatabase->CalcInt64(
                          QStringLiteral("SELECT ID FROM Strukture WHERE UniqueID = :p1"), 0,
                          { sampleGuid }),
                sampleId);
        }
        const QStringList after = fillWithLinks(fillGuid);
        if (c.OldArchive) {
            // The line count is the same, but the texts differ: the picture's line now has
            // "parent=-" where it had a GUID before the backup.
            EXPECT_EQ(after.size(), before.size()) << "every row, value and picture is back";
            EXPECT_EQ(
                after.filter(QRegularExpression(QStringLiteral("^picture .* parent=- "))).size(), 1)
                << "the picture's link was not in the archive";
        } else {
            EXPECT_EQ(after, before);
        }
        // A new form for the next pass, so that no choice, path or status text of this one carries
        // over.
        form = std::make_unique<TArchForm>();
    }
}

TEST_F(ArchFormTest, RestoreTreeRules)
{
    const QString path = archive("Regeln.pxa");
    backup(path);
    // The linked fill changes after the backup (older in the archive); the copied one is
    // deleted (new); the design is unchanged (same).
    FLinked->SetDataEditTime(FLinked->DataEditTime() + 1, true);
    const QString copiedGuid = FCopied->GuID();
    ASSERT_TRUE(FCopied->Remove(true));
    FCopied = nullptr;

    openRestore();
    // This reference is used again after the second openRestore below, while the nodes are looked
    // up afresh there.
    TCheckTree &checks = form->LoadChecks();
    QTreeView *view = form->LoadDataTree;
    TStruktureItemNode *design = loadNode(FDesign);
    TStruktureItemNode *linked = loadNode(FLinked);
    TStruktureItemNode *copied = FindStruktureNodeByGuid(copiedGuid, form->LoadNodes());
    EXPECT_EQ(checks.State(copied), Qt::Checked);
    EXPECT_EQ(checks.State(linked), Qt::Unchecked);
    // The design is the same in the program: a chosen fill does not lock it.
    EXPECT_EQ(checks.State(design), Qt::Unchecked);
    EXPECT_TRUE(checks.Enabled(design));
    click(view, linked);
    EXPECT_EQ(checks.State(linked), Qt::Checked) << "a click takes an older node";
    EXPECT_EQ(checks.State(design), Qt::Unchecked);
    // Unchoosing the project leaves the click-only project alone but rolls down.
    click(view, loadNode(FProject));
    EXPECT_EQ(checks.State(loadNode(FProject)), Qt::Checked);

    // With the design deleted in the program, a chosen fill takes it along and locks it.
    const QString designGuid = FDesign->GuID();
    // FDesign stays in the program's tree as it was, so the form has to learn of the deletion from
    // the database row.
    ChecklistDatabase->ExecSQL(
        QStringLiteral("UPDATE Strukture SET State = 1 WHERE UniqueID = :p1"), { designGuid });
    openRestore();
    design = FindStruktureNodeByGuid(designGuid, form->LoadNodes());
    linked = loadNode(FLinked);
    EXPECT_EQ(checks.State(design), Qt::Checked) << "pre-checked: not in the program";
    // Clears the pre-check first, so that in the next steps the design is chosen by the fill
    // alone. It then goes back to unchosen and unlocked when the fill is unchosen.
    click(view, design);
    EXPECT_EQ(checks.State(design), Qt::Unchecked);
    click(view, linked);
    EXPECT_EQ(checks.State(design), Qt::Checked);
    EXPECT_FALSE(checks.Enabled(design));
    click(view, linked);
    EXPECT_EQ(checks.State(design), Qt::Unchecked);
    EXPECT_TRUE(checks.Enabled(design));
}

TEST_F(ArchFormTest, RefusedFilesAndFailedRuns)
{
    const QString path = archive("Pruefung.pxa");
    backup(path);
    struct Case
    {
        // Also the name of the altered copy. QFile::copy does not overwrite an existing file, so
        // each case needs a name of its own.
        const char *Name;
        const char *Sql; // applied to a copy of the archive
        TextId Refusal; // MsgRestoreFinished: accepted
    };
    // The archive is written as version 2022.5. 2022.6 is newer and so is 2023.0, while 2021.9 is
    // accepted despite its higher minor number: the major number is compared first. A missing
    // DatabaseMeta or another program's mark means no archive. A minor version that is not a
    // number is not refused when the file is picked, but makes the run fail.
    const Case cases[] = {
        { "2022-6", "UPDATE DatabaseMeta SET value = '6' WHERE name = 'MinorVersion'",
            TextId::MsgRestoreNewerVersion },
        { "2023",
            "UPDATE DatabaseMeta SET value = '2023' WHERE name = 'MayorVersion'; UPDATE "
            "DatabaseMeta SET value = '0' WHERE name = 'MinorVersion'",
            TextId::MsgRestoreNewerVersion },
        { "2021",
            "UPDATE DatabaseMeta SET value = '2021' WHERE name = 'MayorVersion'; UPDATE "
            "DatabaseMeta SET value = '9' WHERE name = 'MinorVersion'",
            TextId::MsgRestoreFinished },
        { "no-meta", "DROP TABLE DatabaseMeta", TextId::MsgRestoreNotArchive },
        { "other-program", "UPDATE DatabaseMeta SET value = 'VX' WHERE name = 'Programm'",
            TextId::MsgRestoreNotArchive },
        { "no-number", "UPDATE DatabaseMeta SET value = 'fünf' WHERE name = 'MinorVersion'",
            TextId::MsgRestoreFailed },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString file = archive(c.Name) + QStringLiteral(".pxa");
        ASSERT_TRUE(QFile::copy(path, file));
        sqlite3(file, QString::fromUtf8(c.Sql));
        // Forgets the calls of the case before, so that the count below covers this file alone.
        dialogs->ClearCalls();
        form->LoadPathEdit->setText(file);
        openRestore();
        // These two refusals come with a message as soon as the file is opened; the other cases
        // get their tree, and their outcome shows after the run.
        const bool refusedAtPick = c.Refusal == TextId::MsgRestoreNewerVersion
            || c.Refusal == TextId::MsgRestoreNotArchive;
        const auto calls = dialogs->Calls();
        if (refusedAtPick) {
            ASSERT_EQ(calls.size(), 1);
            EXPECT_EQ(calls.first().text, ProgramText(c.Refusal));
            EXPECT_EQ(form->LoadNodes().AllNodes().size(), 2) << "only the two top nodes";
        } else {
            EXPECT_TRUE(calls.isEmpty());
        }
        // The run refuses such a file too, with its text on the progress page.
        const std::vector<TArchiveWalkNode> walk;
        // Calls the restore directly, past the form and with nothing chosen. An accepted file
        // returns normally, a refused one throws EArchFileError with its text, and the unreadable
        // minor version throws EConvertError.
        try {
            RestoreArchive(*ChecklistDatabase, file, walk, {});
            // Reached when nothing was thrown, so it also fails for a file that should have been
            // refused.
            EXPECT_EQ(c.Refusal, TextId::MsgRestoreFinished);
        } catch (const EArchFileError &e) {
            EXPECT_EQ(e.Message(), ProgramText(c.Refusal));
        } catch (const platform::rtl::EConvertError &) {
            EXPECT_EQ(c.Refusal, TextId::MsgRestoreFailed);
        }
        if (!refusedAtPick) {
            click(form->LoadDataTree, loadNode(FDesign));
            restore();
            EXPECT_EQ(form->StatusText->text(), ProgramText(c.Refusal));
        }
    }

    // A file that is no database, and one that does not exist: refused, never created.
    const QString text = archive("notiz.pxa");
    QFile note(text);
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("Dies ist keine Datenbank, nur eine Notiz mit etwas Text darin.");
    note.close();
    const QString missing = archive("fehlt.pxa");
    for (const QString &file : { text, missing }) {
        EXPECT_THROW(OpenArchive(file), EArchFileError);
        // SQLite keeps its rollback journal beside the database under this name; a leftover would
        // show that a write had been started.
        EXPECT_FALSE(QFile::exists(file + QStringLiteral("-journal")));
    }
    // SQLite by default creates a missing file when it is opened for writing, so a mere attempt to
    // open it could have left an empty one.
    EXPECT_FALSE(QFile::exists(missing));
    dialogs->ClearCalls();
    dialogs->AddPath(text);
    form->LoadPathEditPropertiesButtonClick();
    waitForWorker();
    // The first call is the file chooser, answered with the queued path; the second, at index 1,
    // is the refusal.
    ASSERT_EQ(dialogs->Calls().size(), 2);
    EXPECT_EQ(dialogs->Calls().at(1).text, ProgramText(TextId::MsgRestoreNotArchive));
}

TEST_F(ArchFormTest, ARestoreWhoseCommitFailsLeavesTheDatabaseUnchanged)
{
    const QString path = archive("Sperre.pxa");
    backup(path);
    // Renamed after the backup, so a restore that took effect would bring the old name back and
    // show up in the dump.
    FDesign->Rename(QStringLiteral("Abnahme neu"));
    QMap<QString, QString> before[4];
    for (int i = 0; i < 4; ++i)
        before[i] = dumpTable(*ChecklistDatabase, Tables[i], false);

    openRestore();
    click(form->LoadDataTree, loadNode(FDesign));
    click(form->LoadDataTree, loadNode(FCopied));
    // Every structure row the restore writes also writes a row whose foreign key is checked
    // only at commit and fails there: the restore runs to its commit, which is refused.
    ChecklistDatabase->ExecSQL(QStringLiteral("PRAGMA foreign_keys = ON"));
    ChecklistDatabase->ExecSQL(QStringLiteral(
        "CREATE TABLE CommitProbe (Ref INTEGER REFERENCES Strukture (ID) DEFERRABLE INITIALLY "
        "DEFERRED)"));
    // Both events are covered, because a restore may update a row that is there or insert a new
    // one. Ref gets -12345, which is no ID in Strukture, so each probe row breaks the key.
    for (const char *event : { "INSERT", "UPDATE" })
        ChecklistDatabase->ExecSQL(
            QStringLiteral("CREATE TRIGGER CommitProbe%1 AFTER %1 ON Strukture BEGIN INSERT "
                           "INTO CommitProbe VALUES (-12345); END")
                .arg(QLatin1String(event)));
    restore();
    EXPECT_EQ(
        ChecklistDatabase->CalcInt64(QStringLiteral("SELECT COUNT(*) FROM CommitProbe"), -1), 0)
        << "the rows written before the commit are rolled back";

    EXPECT_EQ(form->StatusText->text(), ProgramText(TextId::MsgRestoreFailed));
    EXPECT_FALSE(form->LocalUpdates());
    // SQLite leaves the transaction open when a deferred key makes the commit fail, so depth 0
    // means that it was also rolled back and closed.
    EXPECT_EQ(ChecklistDatabase->TransactionDepth(), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dumpTable(*ChecklistDatabase, Tables[i], false), before[i]) << Tables[i];
    form->ButtonCancelClick();
    EXPECT_EQ(form->result(), QDialog::Rejected) << "a failed restore does not close with OK";
}

TEST_F(ArchFormTest, AKilledBackupLeavesTheEarlierArchiveReadable)
{
    const QString path = archive("Sicherung.pxa");
    // Only the design is chosen, so this archive has one structure row and can be told apart from
    // the full one the child writes.
    backup(path, { FDesign });
    const QString earlier = sqlite3(path, QStringLiteral("SELECT COUNT(*) FROM Strukture"));
    ASSERT_EQ(earlier, QStringLiteral("1"));

    QProcess child;
    // The child gets the database, the archive path and a third value: 400 for the run that is
    // killed while writing, 0 for the one below that runs to its end.
    child.start(QStringLiteral(ZOK_ARCHIVE_WRITER_CHILD),
        { ChecklistDatabase->FilePath(), path, QStringLiteral("400") });
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    ASSERT_TRUE(uitest::waitFor(
        [&] {
            // Output may arrive in pieces, so it is collected until "writing" is complete; killing
            // the child earlier could hit it before it has touched the archive.
            output += child.readAllStandardOutput();
            return output.startsWith("writing");
        },
        20000));
    child.kill(); // SIGKILL
    child.waitForFinished();
    // Confirms that the child was stopped by the kill; had it finished first, the test would say
    // nothing about an interrupted backup.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    auto archiveFile = OpenArchive(path);
    EXPECT_NO_THROW(CheckArchiveFile(*archiveFile));
    EXPECT_EQ(sqlite3(path, QStringLiteral("SELECT COUNT(*) FROM Strukture")), earlier);

    // The same program left to finish replaces the archive with everything.
    archiveFile.reset();
    QProcess complete;
    complete.start(QStringLiteral(ZOK_ARCHIVE_WRITER_CHILD),
        { ChecklistDatabase->FilePath(), path, QStringLiteral("0") });
    ASSERT_TRUE(complete.waitForFinished(30000));
    EXPECT_EQ(complete.exitCode(), 0) << complete.readAllStandardError().toStdString();
    EXPECT_EQ(sqlite3(path, QStringLiteral("SELECT COUNT(*) FROM Strukture")),
        QString::number(tableRows("Strukture")));
    // After a finished run no temporary file is left, neither its own nor one from the killed run.
    EXPECT_FALSE(QFile::exists(ArchiveTempPath(path)));
}

TEST_F(ArchFormTest, WritingPathChecks)
{
    form->Prepare(FProjectRoot, FListRoot);
    form->ButtonStartSaveClick();
    // The proposed name: the archive folder, "Sicherung_", the time, ".pxa".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1/Sicherung_\\d{8}_\\d{6}\\.pxa$")
                                       .arg(QRegularExpression::escape(ArchivePath)))
                    .match(form->SavePathEdit->text())
                    .hasMatch())
        << form->SavePathEdit->text().toStdString();
    // Three refusals in turn: nothing chosen, a blank path, a forbidden character. The node is
    // clicked after the first one, so that the next click gets as far as the path.
    form->ButtonNextClick();
    EXPECT_EQ(dialogs->Calls().last().text, ProgramText(TextId::MsgArchiveNothingSelected));
    click(form->SaveDataTree, saveNode(FDesign));
    form->SavePathEdit->setText(QStringLiteral("   "));
    form->ButtonNextClick();
    EXPECT_EQ(dialogs->Calls().last().text, ProgramText(TextId::MsgArchiveInvalidPath));
    // setText does not pass through the filter for typed keys tested further down, so the "|" gets
    // as far as the check behind the Next button.
    form->SavePathEdit->setText(archive("a|b.pxa"));
    form->ButtonNextClick();
    EXPECT_EQ(dialogs->Calls().last().text, ProgramText(TextId::MsgArchivePathInvalidChars));

    // The chooser starts in the field's folder (made on request) and adds the extension.
    form->SavePathEdit->setText(archive("Unterordner/Woche.pxa"));
    // Queued before the click, because the dialogs run inside it: Yes answers the question about
    // making the folder, then the path answers the chooser.
    dialogs->AddAnswer(TDialogResult::Yes);
    dialogs->AddPath(archive("Unterordner/Woche 2"));
    form->SavePathEditPropertiesButtonClick();
    EXPECT_TRUE(QFileInfo(archive("Unterordner")).isDir());
    EXPECT_EQ(dialogs->Calls().last().dir, archive("Unterordner/Woche.pxa"));
    EXPECT_EQ(dialogs->Calls().last().filter, QStringLiteral("Pellix Archiv|*.pxa"));
    // The chooser returned "Woche 2" without an extension, and the form added ".pxa".
    EXPECT_EQ(form->SavePathEdit->text(), archive("Unterordner/Woche 2.pxa"));

    // Characters no file name may hold are refused while typing.
    form->SavePathEdit->clear();
    QTest::keyClicks(form->SavePathEdit, QStringLiteral("a*b?c|d.pxa"));
    EXPECT_EQ(form->SavePathEdit->text(), QStringLiteral("abcd.pxa"));

    // An existing file: No leaves it, Yes replaces it; a missing folder is made. Cancel is
    // refused while the run goes on.
    const QString existing = archive("neu/tief/Alt.pxa");
    form->SavePathEdit->setText(existing);
    form->ButtonNextClick();
    // The run goes on after the click has returned, so the form can still be asked.
    // ButtonCancelClick has to leave it alone here, or the run below would not finish.
    EXPECT_TRUE(form->IsWorking());
    form->ButtonCancelClick();
    EXPECT_FALSE(form->ButtonCancel->isEnabled());
    waitForWorker();
    EXPECT_TRUE(form->ButtonCancel->isEnabled());
    EXPECT_EQ(form->ButtonCancel->text(), QStringLiteral("Schließen"));
    ASSERT_EQ(form->StatusText->text(), finished(existing));
    const QFileInfo first(existing);
    form->Prepare(FProjectRoot, FListRoot);
    form->ButtonStartSaveClick();
    click(form->SaveDataTree, form->SaveDataRoot);
    form->SavePathEdit->setText(existing);
    dialogs->AddAnswer(TDialogResult::No);
    form->ButtonNextClick();
    EXPECT_EQ(dialogs->Calls().last().text, ProgramText(TextId::AskOverwriteArchive));
    // After No the save page stays open with its choice and path, so the next click needs nothing
    // but the answer Yes.
    EXPECT_EQ(form->PagesCleantArea->currentWidget(), form->Tab2Save);
    dialogs->AddAnswer(TDialogResult::Yes);
    form->ButtonNextClick();
    waitForWorker();
    ASSERT_EQ(form->StatusText->text(), finished(existing));
    // Four rows: the project, its linked and its copied fill, and the design. The design was not
    // clicked; the fills brought it along.
    EXPECT_EQ(
        sqlite3(existing, QStringLiteral("SELECT COUNT(*) FROM Strukture")), QStringLiteral("4"))
        << "the projects with their fills and the design they need";

    // A failed run keeps the old file and the previous "Last".
    platform::ini::TIniFile(ConfigFile)
        .WriteString(QStringLiteral("Archive"), QStringLiteral("Last"), existing);
    form->Prepare(FProjectRoot, FListRoot);
    form->ButtonStartSaveClick();
    click(form->SaveDataTree, form->SaveDataRoot);
    const QString blocked = archive("gesperrt");
    // A folder stands where the run wants to write its temporary file, so the backup fails before
    // x.pxa exists.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/x.pxa.tmp")));
    form->SavePathEdit->setText(blocked + QStringLiteral("/x.pxa"));
    form->ButtonNextClick();
    waitForWorker();
    EXPECT_EQ(form->StatusText->text(), ProgramText(TextId::MsgArchiveFailed));
    EXPECT_FALSE(QFile::exists(blocked + QStringLiteral("/x.pxa")));
    // "Last" still names the earlier archive, since a failed run does not change it.
    EXPECT_EQ(platform::ini::TIniFile(ConfigFile)
                  .ReadString(QStringLiteral("Archive"), QStringLiteral("Last"), QString()),
        existing);
}

TEST_F(ArchFormTest, StartPageAndProgressScreens)
{
    form->Prepare(FProjectRoot, FListRoot);
    form->show();
    EXPECT_EQ(form->PagesCleantArea->currentWidget(), form->Tab1Start);
    EXPECT_TRUE(form->ButtonNext->isHidden());
    form->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + "/archive-start.png");
    form->OpenArchivPath->click();
    ASSERT_FALSE(dialogs->Calls().isEmpty());
    // Opening the folder goes through the dialog service, so the test sees a recorded call with
    // the folder's file URL and no window opens.
    EXPECT_EQ(dialogs->Calls().last().operation, TDialogCall::OpenDocument);
    EXPECT_EQ(dialogs->Calls().last().text, QUrl::fromLocalFile(ArchivePath).toString());
    // The first argument is the form language. The open form takes the new texts at once, and the
    // proposed file name changes its prefix from "Sicherung_" to "Backup_".
    SetLanguages(LanguageEnglish, LanguageGerman);
    EXPECT_EQ(form->ButtonStartSave->text(), QStringLiteral("Backup"));
    form->ButtonStartSaveClick();
    EXPECT_TRUE(form->SavePathEdit->text().contains(QStringLiteral("/Backup_")));
    form->ButtonPrevClick();
    EXPECT_EQ(form->PagesCleantArea->currentWidget(), form->Tab1Start);
    form->grab().save(testsupport::artifactsDir(QStringLiteral("ui")) + "/archive-start-en.png");
    // The language is process-wide state and the other tests compare German texts, so it is set
    // back here.
    SetLanguages(LanguageGerman, LanguageGerman);
    form->hide();
}

TEST_F(ArchFormTest, CopiedRowsKeepTheirLinks)
{
    // A row of the copied fill moved below a category made after it (a higher ID).
    const int64_t category = ChecklistDatabase->ExecSQL(
        QStringLiteral("INSERT INTO Checklists (ListID, FillID, CopyState, Type, Sort, Text, "
                       "ParentID) VALUES (:p1, :p2, 2, 2, 50, 'Nachtrag', 0)"),
        { QVariant(qlonglong(FDesign->ID())), QVariant(qlonglong(FCopied->ID())) },
        db::erInsertedID);
    // "Punkt 1" was made before its new parent and has the lower ID, so a copy in ID order meets
    // the child first, when the parent has no ID in the archive yet.
    ChecklistDatabase->ExecSQL(
        QStringLiteral("UPDATE Checklists SET ParentID = :p1 WHERE FillID = :p2 AND Text = "
                       "'Punkt 1'"),
        { QVariant(qlonglong(category)), QVariant(qlonglong(FCopied->ID())) });

    // Only the project with its fills: the design stays out of the archive.
    TArchiveWalkNode project { FProject->ID(), stkProject, FProject->Text(), false, {} };
    for (TStruktureItemNode *fill : { FLinked, FCopied })
        project.Children.push_back({ fill->ID(), stkFill, fill->Text(), false, {} });
    std::vector<TArchiveWalkNode> walk(1);
    // The walk is built by hand because the save page would take the design along with its fills.
    // The top node has ID -2, which is the ParentID the project is expected to have in the
    // archive.
    walk[0] = { -2, stkNone, QString(), false, { project } };
    const QString path = archive("Verweise.pxa");
    // The form takes no part here, so the test makes the archive folder itself.
    QDir().mkpath(ArchivePath);
    WriteArchive(*ChecklistDatabase, path, walk, {});

    EXPECT_EQ(sqlite3(path,
                  QStringLiteral("SELECT p.Text FROM Checklists AS c JOIN Checklists AS p ON "
                                 "p.ID = c.ParentID WHERE c.Text = 'Punkt 1' AND c.FillID = "
                                 "(SELECT ID FROM Strukture WHERE UniqueID = '%1')")
                      .arg(FCopied->GuID())),
        QStringLiteral("Nachtrag"))
        << "a row copied after its parent keeps it";
    EXPECT_EQ(sqlite3(path,
                  QStringLiteral("SELECT ParentID FROM Strukture WHERE UniqueID = '%1'")
                      .arg(FProject->GuID())),
        QStringLiteral("-2"));
    // IFNULL turns a NULL into the word "NULL"; an empty output would also fit a fill that is
    // missing from the archive.
    EXPECT_EQ(
        sqlite3(path,
            QStringLiteral("SELECT IFNULL(ListID, 'NULL') FROM Strukture WHERE UniqueID = '%1'")
                .arg(FLinked->GuID())),
        QStringLiteral("NULL"))
        << "a fill whose design is not in the archive has no list there";
    // The fill still names its design by GUID, so the tie is not lost although ListID is NULL.
    EXPECT_EQ(sqlite3(path,
                  QStringLiteral("SELECT ListGuID FROM Strukture WHERE UniqueID = '%1'")
                      .arg(FLinked->GuID())),
        FDesign->GuID());
}

// Without an archive folder in the registry the program keeps backups in the data folder's
// "Archiv": the wizard suggests a file there, its chooser opens there, a bare file name typed
// in is written there and not into the working folder, and the last page gives the full path.
TEST_F(ArchFormTest, WithoutARegisteredArchiveFolderBackupsGoUnderTheDataFolder)
{
    // A registry kept in memory with just the program folder and the data folder, so
    // InitDataFolders finds no archive folder and has to derive one.
    const auto registry = std::make_shared<platform::registry::TMemoryRegistryStore>();
    platform::registry::SetRegistryStore(registry);
    const QString install = QStringLiteral("SOFTWARE\\Zok GmbH\\Installdir");
    registry->WriteValue(platform::registry::TRootKey::HKEY_LOCAL_MACHINE, install,
        QStringLiteral("Pellix2022"), ProgramPath);
    registry->WriteValue(platform::registry::TRootKey::HKEY_LOCAL_MACHINE, install,
        QStringLiteral("Pellix2022_Daten"), DataPath);
    // An empty folder becomes the working folder, so a backup written there by mistake is noticed
    // by the check further down.
    QTemporaryDir working;
    ASSERT_TRUE(working.isValid());
    const QString oldWorking = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    // The guard runs however the test ends, also when an ASSERT returns early; the working folder
    // and the registry store would otherwise stay changed for later tests. It is declared after
    // working and so runs before that folder is deleted. Its name hides the fixture's restore() in
    // this test.
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(oldWorking);
        platform::registry::SetRegistryStore(nullptr);
    });
    // Empties the path from SetUp, so the value checked below has to come from InitDataFolders.
    ArchivePath.clear();
    ASSERT_TRUE(InitDataFolders(ProgramPath));
    const QString folder = DataPath + QStringLiteral("/Archiv");
    EXPECT_EQ(ArchivePath, folder);

    form->Prepare(FProjectRoot, FListRoot);
    // InitDataFolders set the path; by the end of Prepare the folder exists on disk as well.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(form->OpenArchivPath->isHidden());
    form->ButtonStartSaveClick();
    const QString suggested = form->SavePathEdit->text();
    EXPECT_EQ(QFileInfo(suggested).absolutePath(), folder);
    EXPECT_TRUE(QFileInfo(suggested).fileName().startsWith(AdminText("BackupNamePrefix")));
    form->SavePathEditPropertiesButtonClick();
    ASSERT_FALSE(dialogs->Calls().isEmpty());
    EXPECT_EQ(dialogs->Calls().last().operation, TDialogCall::ChooseSaveFile);
    EXPECT_EQ(dialogs->Calls().last().dir, suggested);
    // A bare name typed in, the chooser started from it: still the archive folder.
    form->SavePathEdit->setText(QStringLiteral("Baustelle.pxa"));
    form->SavePathEditPropertiesButtonClick();
    // The bare name is completed with the archive folder, although the working folder is a
    // different one.
    EXPECT_EQ(dialogs->Calls().last().dir, folder + QStringLiteral("/Baustelle.pxa"));

    click(form->SaveDataTree, form->SaveDataRoot);
    click(form->SaveDataTree, form->SaveListRoot);
    form->ButtonNextClick();
    waitForWorker();
    const QString written = folder + QStringLiteral("/Baustelle.pxa");
    EXPECT_TRUE(QFileInfo(written).isFile());
    // Hidden entries count too, so a temporary file would be noticed as well; "." and ".." are
    // left out because each folder has them.
    EXPECT_TRUE(
        QDir(working.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    // The run replaces the typed name by the full path in the field.
    EXPECT_EQ(form->SavePathEdit->text(), written);
    EXPECT_EQ(form->StatusText->text(), finished(written));
    EXPECT_EQ(form->LoadPathEdit->text(), written);
    form->resize(640, 420);
    form->show();
    QCoreApplication::processEvents();
    form->grab().save(
        testsupport::artifactsDir(QStringLiteral("ui")) + QStringLiteral("/archive-finished.png"));
    form->hide();

    // The restore side takes a bare name from the archive folder as well, not from the
    // working folder, and shows where it read it.
    form->Prepare(FProjectRoot, FListRoot);
    // The working folder is still the empty one, so the file can only be found in the archive
    // folder.
    form->LoadPathEdit->setText(QStringLiteral("Baustelle.pxa"));
    form->ButtonStartLoadClick();
    waitForWorker();
    EXPECT_EQ(form->LoadPathEdit->text(), written);
    ASSERT_NE(form->LoadDataRoot, nullptr) << "the archive in the archive folder was not read";
    EXPECT_NE(loadNode(FProject), nullptr);
}

} // namespace
