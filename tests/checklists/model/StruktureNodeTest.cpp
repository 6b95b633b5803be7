/*
 * Runs the structure tree nodes against a real SQLite database in a temporary folder and compares
 * two things after a call: the node in memory and its row in [Strukture]. The base fixture opens
 * the database and builds one tree of designs and one of projects; a derived fixture adds a filled
 * design whose rows can be copied or removed. Tests create content through the nodes, use plain
 * SQL to set up states the nodes do not produce, then read the tables back. The database is a
 * global shared by nodes and helpers, so it must be open before a node is created and closed after
 * the trees are emptied. Failure cases also check that no row, tree node, temporary table or open
 * transaction is left behind.
 */
#include "checklists/model/StruktureNode.h"
#include "checklists/model/ChecklistDatabase.h"

#include "db/DatabaseExceptions.h"
#include "db/DatabaseHandler.h"
#include "checklists/texts/Language.h"

#include "platform/rtl/DateTime.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace checklists;
using platform::rtl::TDateTime;

namespace {

// Names qlonglong outright because int64_t is long on some platforms and long long on others;
// every ID bound through here has the same variant type.
QVariant big(int64_t value)
{
    return QVariant::fromValue<qlonglong>(value);
}

// A fresh checklist database in a temporary data folder and the two content trees with their
// roots.
class StruktureTest : public ::testing::Test
{
protected:
    // The order matters. The languages come first because a root takes its caption when it is
    // loaded, the data folder must exist before the database is opened in it, and the roots come
    // last. A failed ASSERT leaves SetUp at once, so nothing after it has run.
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        SetLanguages(LanguageGerman, LanguageGerman);
        ProgramPath = FDir.filePath(QStringLiteral("Program")) + QLatin1Char('/');
        DataPath = FDir.filePath(QStringLiteral("Daten"));
        ASSERT_TRUE(QDir().mkpath(DataPath));
        OpenDatabase();
        FListRoot = addRoot(FListTree, stListTree);
        FProjectRoot = addRoot(FProjectTree, stProjTree);
    }

    // Empties the trees while the database is still open, then closes it. FListRoot and
    // FProjectRoot point into the cleared trees and must not be used after this.
    void TearDown() override
    {
        FListTree.Clear();
        FProjectTree.Clear();
        FinalizeChecklistDatabase();
    }

    // Puts the visible root under the tree's own root, which is no structure node.
    // tree.Root()->Count() is therefore 1 after this, and the returned node has Level 0. The tree
    // owns the node; callers only borrow the pointer.
    static TStruktureItemNode *addRoot(TTreeList &tree, TStruktureTree kind)
    {
        TStruktureItemNode *root = AddStruktureChild(tree.Root(), false);
        root->Load(kind);
        return root;
    }

    // Dereferences the global handler, so it may be called only between SetUp and TearDown.
    db::TDatabaseHandler &database() { return *ChecklistDatabase; }

    // The first column of the first row as text; "NULL" for NULL.
    QString value(const QString &sql, const QVariantList &params = {})
    {
        const QVariant v = database().CalcSQL(sql, params);
        return db::VarIsEmptyOrNull(v) ? QStringLiteral("NULL") : v.toString();
    }

    // Reads the first column as a number with 0 as the fallback. Despite the name it also serves
    // to fetch a single ID, as the copy test does with [ItemID].
    int64_t count(const QString &sql, const QVariantList &params = {})
    {
        return database().CalcInt64(sql, 0, params);
    }

    // Reads the whole result into memory and closes the query before returning, so a test can run
    // further statements while it loops over the rows. SQL NULL becomes an invalid QVariant, which
    // is why tests ask isValid() to tell NULL from 0 or an empty text.
    QList<QVariantList> rows(const QString &sql, const QVariantList &params = {})
    {
        QList<QVariantList> result;
        db::TDatabaseQuery *q = database().OpenSQL(sql, params);
        for (; !q->Eof(); q->Next()) {
            QVariantList row;
            for (int i = 0; i < q->FieldCount(); ++i)
                row << (q->FieldIsNull(i) ? QVariant() : q->Fields(i).Value());
            result << row;
        }
        q->Close();
        return result;
    }

    // The column name is pasted into the SQL because a bound parameter can stand for a value but
    // not for an identifier. A missing row gives -1, a day in 1899, so nearNow fails for it and no
    // test mistakes it for a fresh stamp.
    TDateTime timeOf(const QString &column, int64_t id)
    {
        db::TDatabaseQuery *q = database().OpenSQL(
            QStringLiteral("SELECT [%1] FROM [Strukture] WHERE [ID]=:p1").arg(column), { big(id) });
        const TDateTime result = q->Eof() ? -1 : q->FieldAsDateTime(0, 0);
        q->Close();
        return result;
    }

    // A row of a list; fillId < 0 writes NULL.
    int64_t addRow(int64_t listId, int64_t fillId, int64_t parentId, int64_t layoutId, int type,
        const QString &text, int state = 0, int copyState = 0)
    {
        // The fixed [ChangedItem] of 2020 lets a test tell a stamp that was carried over from one
        // written during the run. The result is the ID of the new row, which later rows need as
        // their parent or layout.
        return database().ExecSQL(
            QStringLiteral("INSERT INTO [Checklists] ([ListID], [FillID], [ParentID], "
                           "[LayoutID], [Type], [Text], [State], [CopyState], [ChangedItem]) "
                           "VALUES (:p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9)"),
            { big(listId), fillId < 0 ? QVariant() : big(fillId), big(parentId), big(layoutId),
                type, text, state, copyState, QStringLiteral("2020-01-02 03:04:05.000") },
            db::erInsertedID);
    }

    // Attaches a value to a checklist row. All values share one [ValueID], so tests tell them
    // apart by [Data] or by the row they hang on.
    int64_t addValue(int64_t itemId, int64_t listId, int64_t fillId, const QString &data,
        int state = 0, int copyState = 0)
    {
        return database().ExecSQL(
            QStringLiteral("INSERT INTO [Values] ([ItemID], [ListID], [FillID], [ValueID], "
                           "[Data], [State], [CopyState]) VALUES (:p1, :p2, :p3, "
                           "'1b4e28ba-2fa1-11d2-883f-0016d3cca427', :p4, :p5, :p6)"),
            { big(itemId), big(listId), big(fillId), data, state, copyState }, db::erInsertedID);
    }

    // The folder is deleted by this member's destructor, which runs after TearDown has closed the
    // database file inside it.
    QTemporaryDir FDir;
    TTreeList FListTree;
    TTreeList FProjectTree;
    // Borrowed pointers to nodes owned by the two trees above.
    TStruktureItemNode *FListRoot = nullptr;
    TStruktureItemNode *FProjectRoot = nullptr;
};

// TDateTime counts in days, so 10.0 / 86400 is ten seconds. The local clock is converted first
// because the stamps are kept in UTC; without that the test would be off by the zone's offset.
bool nearNow(TDateTime utc)
{
    return std::abs(utc - db::ToUtcTime(platform::rtl::Now())) < 10.0 / 86400;
}

// The negative IDs matter beyond the root itself: they are what top-level rows carry in
// [ParentID], -1 for designs and -2 for projects, although no row has such an ID.
TEST_F(StruktureTest, RootsHaveTheirIdsNamesAndImages)
{
    EXPECT_EQ(FListRoot->ID(), -1);
    EXPECT_EQ(FListRoot->Text(), QStringLiteral("Entwürfe"));
    EXPECT_EQ(FProjectRoot->ID(), -2);
    EXPECT_EQ(FProjectRoot->Text(), QStringLiteral("Projekte"));
    EXPECT_EQ(FProjectRoot->Kind(), stkNone);
    EXPECT_EQ(FProjectRoot->ImageIndex(), 2);
    EXPECT_EQ(FProjectRoot->Level(), 0);

    // The caption is fixed when a root is loaded, so the switch to English needs fresh roots. A
    // local tree is used for them, which leaves the fixture's German roots alone.
    SetLanguages(LanguageEnglish, LanguageEnglish);
    TTreeList tree;
    EXPECT_EQ(addRoot(tree, stProjTree)->Text(), QStringLiteral("Projects"));
    EXPECT_EQ(addRoot(tree, stListTree)->Text(), QStringLiteral("Drafts"));
}

// Builds one node of each kind, with a linked and a locked fill, and checks the columns that
// differ between them. Expected [Type] values are 0 for a folder, 1 for a project, 2 for a design,
// 3 for a linked fill and 5 for a locked one.
TEST_F(StruktureTest, CreateItemWritesOneRowPerKind)
{
    // The arguments are kind, copy state, name, and then the GUID and ID of a design. An empty
    // GUID and ID 0 mean that no design is involved. The parent is the node the call is made on,
    // so parents are created first.
    TStruktureItemNode *project = FProjectRoot->CreateItem(stkProject, csItem, "Neubau", "", 0);
    TStruktureItemNode *folder = project->CreateItem(stkFolder, csItem, "Rohbau", "", 0);
    TStruktureItemNode *design = FListRoot->CreateItem(stkList, csItem, "Abnahme", "", 0);
    TStruktureItemNode *link
        = folder->CreateItem(stkFill, csLink, "Abnahme 1", design->GuID(), design->ID());
    TStruktureItemNode *lock = folder->CreateItem(
        stkFill, csLock, "Abnahme 2", "00000000-0000-0000-0000-000000000000", design->ID());

    // Folder under a project: its project, no data or meta stamps, no Meta.
    const auto folderRow = rows(QStringLiteral("SELECT [Type], [ProjID], [ParentID], "
                                               "[ChangedData], [ChangedMeta], [Meta], [State], "
                                               "[Expanded], [Text], [UniqueID] FROM [Strukture] "
                                               "WHERE [ID]=:p1"),
        { big(folder->ID()) });
    ASSERT_EQ(folderRow.size(), 1);
    EXPECT_EQ(folderRow[0][0].toInt(), 0);
    EXPECT_EQ(folderRow[0][1].toLongLong(), project->ID());
    EXPECT_EQ(folderRow[0][2].toLongLong(), project->ID());
    // These are [ChangedData], [ChangedMeta], [Meta], [State] and [Expanded], in the order of the
    // SELECT. A new row has NULL rather than 0 in [State], so a query for live rows has to use
    // IFNULL([State], 0).
    for (int i : { 3, 4, 5, 6, 7 })
        EXPECT_FALSE(folderRow[0][i].isValid()) << "column " << i;
    EXPECT_EQ(folderRow[0][8].toString(), QStringLiteral("Rohbau"));
    EXPECT_EQ(folderRow[0][9].toString(), folder->GuID());
    // The GUID is in lower case and without braces. The form counts, because the search by GUID is
    // sensitive to letter case.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f-]{36}$")).match(folder->GuID()).hasMatch());
    EXPECT_TRUE(nearNow(timeOf(QStringLiteral("Created"), folder->ID())));
    // Exact equality holds only if both columns are filled from one reading of the clock; two
    // readings could differ by a millisecond.
    EXPECT_EQ(timeOf(QStringLiteral("Created"), folder->ID()),
        timeOf(QStringLiteral("ChangedItem"), folder->ID()));

    // The node mirrors the row.
    EXPECT_EQ(folder->Text(), QStringLiteral("Rohbau"));
    EXPECT_EQ(folder->ParentNode(), project);
    EXPECT_EQ(folder->ParentID(), project->ID());
    EXPECT_EQ(folder->ProjID(), project->ID());
    EXPECT_EQ(folder->ParentTree(), stProjTree);
    EXPECT_EQ(folder->ImageIndex(), 1);
    // A NULL stamp reads as 0 on the node, so for a folder the shown time falls back to the item
    // stamp.
    EXPECT_EQ(folder->DataEditTime(), 0);
    EXPECT_EQ(folder->ShowEditTime(), folder->ItemEditTime());
    EXPECT_EQ(project->ImageIndex(), 3);
    EXPECT_EQ(design->ImageIndex(), 4);
    EXPECT_EQ(link->ImageIndex(), 5);
    EXPECT_EQ(lock->ImageIndex(), 6);

    // Project and design: top of their trees, all three stamps, a design has no project.
    EXPECT_EQ(value("SELECT [Type] || '/' || [ParentID] || '/' || IFNULL([ProjID], 'NULL') FROM "
                    "[Strukture] WHERE [ID]=:p1",
                  { big(project->ID()) }),
        QStringLiteral("1/-2/NULL"));
    // In SQLite a NULL operand turns a whole || chain into NULL, hence the IFNULL around the
    // column that may be empty. The result also shows that a design does not name itself in
    // [ListID].
    EXPECT_EQ(value("SELECT [Type] || '/' || [ParentID] || '/' || IFNULL([ListID], 'NULL') FROM "
                    "[Strukture] WHERE [ID]=:p1",
                  { big(design->ID()) }),
        QStringLiteral("2/-1/NULL"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Strukture] WHERE [ChangedData] IS NOT NULL AND "
                    "[ChangedMeta] IS NOT NULL AND [ID] IN (:p1, :p2)",
                  { big(project->ID()), big(design->ID()) }),
        2);

    // Linked fill: Type 3, its design by ID and GUID, the start of its Meta; nothing copied.
    const auto linkRow = rows(QStringLiteral("SELECT [Type], [ListID], [ListGuID], [ProjID], "
                                             "[Meta] FROM [Strukture] WHERE [ID]=:p1"),
        { big(link->ID()) });
    EXPECT_EQ(linkRow[0][0].toInt(), 3);
    EXPECT_EQ(linkRow[0][1].toLongLong(), design->ID());
    EXPECT_EQ(linkRow[0][2].toString(), design->GuID());
    EXPECT_EQ(linkRow[0][3].toLongLong(), project->ID());
    // The text is matched as a whole, so the order of the keys, the two empty entries and the form
    // of the date are all fixed. The date is UTC, marked by Z, and its milliseconds are written as
    // 000.
    const QString meta = linkRow[0][4].toString();
    EXPECT_TRUE(QRegularExpression(
        QStringLiteral(
            R"(^\{"Autor":"","Area":"","Date":"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.000Z"\}$)"))
                    .match(meta)
                    .hasMatch())
        << meta.toStdString();
    // Counting the whole table is enough here, since the design was created empty and has no rows
    // of its own either.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Checklists]"), 0);

    // A locked fill is Type 5; the empty GUID is not written.
    EXPECT_EQ(value("SELECT [Type] || '/' || IFNULL([ListGuID], 'NULL') FROM [Strukture] WHERE "
                    "[ID]=:p1",
                  { big(lock->ID()) }),
        QStringLiteral("5/NULL"));
    EXPECT_EQ(lock->ListGuID(), QStringLiteral("00000000-0000-0000-0000-000000000000"));
}

// Each refused call must leave the table and the tree as they were. The row count covers the
// database, and Count() on the parents covers nodes that might have been added before the check.
TEST_F(StruktureTest, CreateItemRefusesBeforeWritingAnything)
{
    TStruktureItemNode *project = FProjectRoot->CreateItem(stkProject, csItem, "P", "", 0);
    TStruktureItemNode *design = FListRoot->CreateItem(stkList, csItem, "D", "", 0);
    const int64_t before = count("SELECT COUNT(*) FROM [Strukture]");
    struct Case
    {
        TStruktureItemNode *parent;
        TStruktureType kind;
        TCopyState copy;
        int64_t listId;
        const char *message;
    };
    // The first three cases break the rules on which kind may sit under which parent; for example
    // a design cannot be put directly into a project. The last one has a valid parent but asks for
    // a copy without naming a design. A linked fill with ID 0 is accepted, as other tests rely on,
    // so this demand belongs to the copy.
    const Case cases[] = {
        { project, stkList, csItem, 0, "This node doesn't support this item-type!" },
        { design, stkFolder, csItem, 0, "This node doesn't support this item-type!" },
        { FListRoot, stkFill, csLink, design->ID(), "This node doesn't support this item-type!" },
        { project, stkFill, csCopy, 0, "ListID must be applyed!" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Written as try and catch because the message is compared too. If nothing is thrown,
        // ADD_FAILURE is reached; an exception of another type leaves the test and fails it.
        try {
            c.parent->CreateItem(c.kind, c.copy, "Neu", "", c.listId);
            ADD_FAILURE() << "created";
        } catch (const db::EInvalidOperation &e) {
            EXPECT_EQ(e.Message(), QLatin1String(c.message));
        }
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Strukture]"), before);
    EXPECT_EQ(project->Count(), 0);
    EXPECT_EQ(design->Count(), 0);
}

// A design with two layouts and three nesting levels, a deleted row, a row whose FillID is
// NULL, and values on the rows (one of them deleted).
struct SourceDesign
{
    TStruktureItemNode *node = nullptr;
    // The same number as node->ID(); it stands in [ListID] of the design's rows.
    int64_t listId = 0;
    // IDs of rows in [Checklists], not of structure nodes.
    int64_t layoutA = 0, layoutB = 0, category = 0, entry = 0, subEntry = 0, deleted = 0,
            nullFill = 0;
};

// Adds a design with content and a lookup by row text. Copies get new IDs, so the texts are what
// ties a copied row to its source.
class StruktureCopyTest : public StruktureTest
{
protected:
    // Builds seven rows, six of them live, and four values, three of them live. Below the two
    // layouts the outline is Rubrik, then Eintrag, then Untereintrag and Ohne FillID side by side.
    // The rows alternate between the two layouts so that a copy which mixes them up is noticed.
    // Each row is added after its parent and its layout because it stores their IDs.
    SourceDesign makeSource()
    {
        SourceDesign s;
        s.node = FListRoot->CreateItem(stkList, csItem, "Vorlage", "", 0);
        s.listId = s.node->ID();
        s.layoutA = addRow(s.listId, 0, 0, 0, 1, "Layout A");
        s.layoutB = addRow(s.listId, 0, 0, 0, 1, "Layout B");
        s.category = addRow(s.listId, 0, 0, s.layoutA, 2, "Rubrik");
        s.entry = addRow(s.listId, 0, s.category, s.layoutB, 3, "Eintrag");
        s.subEntry = addRow(s.listId, 0, s.entry, s.layoutA, 3, "Untereintrag");
        // [State] 1 marks the row as deleted. It hangs under a live parent, so it is left out of a
        // copy because of its own state.
        s.deleted = addRow(s.listId, 0, s.category, s.layoutA, 3, "Gelöscht", 1);
        // The -1 is written as NULL. Such a row belongs to the design just like one with [FillID]
        // 0, and a copy has to include it.
        s.nullFill = addRow(s.listId, -1, s.entry, s.layoutB, 3, "Ohne FillID");
        addValue(s.entry, s.listId, 0, "Wert Eintrag");
        addValue(s.subEntry, s.listId, 0, "Wert Untereintrag");
        addValue(s.nullFill, s.listId, 0, "Wert ohne FillID");
        // A deleted value on a live row: it shows that values are filtered by their own state and
        // not just by that of their row.
        addValue(s.entry, s.listId, 0, "Wert gelöscht", 1);
        return s;
    }

    // Text of a row -> ID, for the rows of one list or fill.
    QHash<QString, int64_t> idsByText(const QString &where, int64_t id)
    {
        // The text is the key, so a second row with the same text would replace the first. A size
        // of 6 therefore means six different texts. The condition passed in may use one parameter,
        // :p1.
        QHash<QString, int64_t> result;
        for (const auto &row :
            rows(QStringLiteral("SELECT [Text], [ID] FROM [Checklists] WHERE %1").arg(where),
                { big(id) }))
            result.insert(row[0].toString(), row[1].toLongLong());
        return result;
    }
};

// Copies a design within the design tree and checks that each stored reference was translated from
// source IDs to new IDs. A reference that still led to the source would break as soon as the
// source was removed.
TEST_F(StruktureCopyTest, CopiedDesignPointsOnlyIntoItself)
{
    const SourceDesign s = makeSource();
    // For a design the last argument names the source to copy from; with 0, as in makeSource, the
    // new design starts empty.
    TStruktureItemNode *copy = FListRoot->CreateItem(stkList, csItem, "Kopie", "", s.listId);
    const int64_t newId = copy->ID();

    const auto copied = idsByText(QStringLiteral("[ListID]=:p1"), newId);
    EXPECT_EQ(copied.size(), 6); // every live row, the deleted one left out
    EXPECT_FALSE(copied.contains(QStringLiteral("Gelöscht")));
    // Iterating a QHash yields its values, so this set holds the new row IDs and not the texts.
    const QSet<int64_t> inside(copied.cbegin(), copied.cend());

    for (const auto &row : rows(QStringLiteral("SELECT [Text], [ParentID], [LayoutID], [ItemID], "
                                               "[FillID], [CopyState], [UniqueID] FROM "
                                               "[Checklists] WHERE [ListID]=:p1"),
             { big(newId) })) {
        SCOPED_TRACE(row[0].toString().toStdString());
        const int64_t parent = row[1].toLongLong();
        const int64_t layout = row[2].toLongLong();
        // 0 stands for a row at the top level. Any other parent has to be one of the copied rows.
        EXPECT_TRUE(parent == 0 || inside.contains(parent)) << parent;
        EXPECT_TRUE(layout == 0 || inside.contains(layout)) << layout;
        // Rows of a copied design keep no link back to their source, unlike those of a copied
        // fill, whose [ItemID] names the design row.
        EXPECT_EQ(row[3].toLongLong(), 0);
        // This holds for Ohne FillID as well: its NULL in the source has become 0 in the copy.
        EXPECT_EQ(row[4].toLongLong(), 0);
        EXPECT_EQ(row[5].toLongLong(), 0);
        EXPECT_EQ(row[6].toString().size(), 36);
    }
    // The outline is the source's: each copy hangs under the copy of its parent and uses the
    // copy of its layout.
    const auto parentText = [&](const QString &text) {
        // Follows the new parent ID and returns the text found there. The check above only proves
        // that a parent lies somewhere in the copy; comparing texts proves it is the right one.
        return value("SELECT p.[Text] FROM [Checklists] AS c JOIN [Checklists] AS p ON p.[ID] = "
                     "c.[ParentID] WHERE c.[ListID]=:p1 AND c.[Text]=:p2",
            { big(newId), text });
    };
    const auto layoutText = [&](const QString &text) {
        return value("SELECT l.[Text] FROM [Checklists] AS c JOIN [Checklists] AS l ON l.[ID] = "
                     "c.[LayoutID] WHERE c.[ListID]=:p1 AND c.[Text]=:p2",
            { big(newId), text });
    };
    EXPECT_EQ(parentText("Eintrag"), QStringLiteral("Rubrik"));
    EXPECT_EQ(parentText("Untereintrag"), QStringLiteral("Eintrag"));
    EXPECT_EQ(parentText("Ohne FillID"), QStringLiteral("Eintrag"));
    EXPECT_EQ(layoutText("Rubrik"), QStringLiteral("Layout A"));
    EXPECT_EQ(layoutText("Eintrag"), QStringLiteral("Layout B"));
    EXPECT_EQ(layoutText("Untereintrag"), QStringLiteral("Layout A"));
    EXPECT_EQ(layoutText("Ohne FillID"), QStringLiteral("Layout B"));

    // Live values follow their rows, with fresh GUIDs.
    const auto values = rows(QStringLiteral("SELECT c.[Text], v.[Data], v.[FillID], "
                                            "v.[CopyState], v.[UniqueID] FROM [Values] AS v "
                                            "LEFT JOIN [Checklists] AS c ON c.[ID] = v.[ItemID] "
                                            "WHERE v.[ListID]=:p1 ORDER BY v.[Data]"),
        { big(newId) });
    // The deleted value is left out, so three of four remain. The expected order follows from
    // sorting by character code, where capitals come before small letters: Wert Eintrag, Wert
    // Untereintrag, Wert ohne FillID. The LEFT JOIN keeps a value whose row cannot be found, which
    // would then show up with an empty text.
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[0][0].toString(), QStringLiteral("Eintrag"));
    EXPECT_EQ(values[1][0].toString(), QStringLiteral("Untereintrag"));
    EXPECT_EQ(values[2][0].toString(), QStringLiteral("Ohne FillID"));
    for (const auto &v : values) {
        // count() fetches an ID here. The value is found by its new GUID and its [ItemID] must be
        // a row of the copy.
        EXPECT_TRUE(
            inside.contains(count("SELECT [ItemID] FROM [Values] WHERE [UniqueID]=:p1", { v[4] })));
        EXPECT_EQ(v[2].toLongLong(), 0);
        EXPECT_EQ(v[4].toString().size(), 36);
    }

    // Stamps: created and data now, item stamp kept from the source.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Checklists] WHERE [ListID]=:p1 AND [ChangedItem] = "
                    "'2020-01-02 03:04:05.000'",
                  { big(newId) }),
        6);
    // The source is untouched and the mapping table is gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Checklists] WHERE [ListID]=:p1", { big(s.listId) }), 7);
    // SQLite lists temporary tables in sqlite_temp_master per connection, so the query has to go
    // through the same handler that made the copy.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_temp_master WHERE name='COPY_Mapping'"), 0);
}

// Copies a design into a fill. The new rows belong to the fill through [FillID], while [ListID]
// still names the design and [ItemID] the single design row; parents and layouts point inside the
// copy.
TEST_F(StruktureCopyTest, CopiedFillOwnsACopyOfTheDesignRows)
{
    const SourceDesign s = makeSource();
    TStruktureItemNode *project = FProjectRoot->CreateItem(stkProject, csItem, "P", "", 0);
    TStruktureItemNode *fill = project->CreateItem(stkFill, csCopy, "Ausgefüllt", "", s.listId);
    const int64_t fillId = fill->ID();
    EXPECT_EQ(value("SELECT [Type] FROM [Strukture] WHERE [ID]=:p1", { big(fillId) }),
        QStringLiteral("4"));

    const auto copied = idsByText(QStringLiteral("[FillID]=:p1"), fillId);
    EXPECT_EQ(copied.size(), 6);
    const QSet<int64_t> inside(copied.cbegin(), copied.cend());
    // The copied rows carry the same [ListID] and the same texts as the design. Without the
    // condition on [FillID] they would replace the design's IDs in this map, and the check of
    // [ItemID] below would compare the wrong numbers.
    const auto design
        = idsByText(QStringLiteral("[ListID]=:p1 AND IFNULL([FillID], 0)=0"), s.listId);
    for (const auto &row : rows(QStringLiteral("SELECT [Text], [ParentID], [LayoutID], [ItemID], "
                                               "[ListID], [CopyState] FROM [Checklists] WHERE "
                                               "[FillID]=:p1"),
             { big(fillId) })) {
        SCOPED_TRACE(row[0].toString().toStdString());
        const int64_t parent = row[1].toLongLong();
        const int64_t layout = row[2].toLongLong();
        EXPECT_TRUE(parent == 0 || inside.contains(parent));
        EXPECT_TRUE(layout == 0 || inside.contains(layout));
        // ItemID names the design row the copy stems from.
        EXPECT_EQ(row[3].toLongLong(), design.value(row[0].toString()));
        EXPECT_EQ(row[4].toLongLong(), s.listId);
        // [CopyState] 2 marks a row as a copy owned by its fill. The removal of a design depends
        // on that mark: rows with 0 or 1 go, rows with 2 stay.
        EXPECT_EQ(row[5].toInt(), 2);
    }
    const auto values = rows(QStringLiteral("SELECT v.[ItemID], v.[ListID], v.[CopyState] FROM "
                                            "[Values] AS v WHERE v.[FillID]=:p1"),
        { big(fillId) });
    ASSERT_EQ(values.size(), 3);
    for (const auto &v : values) {
        // A value hangs on the fill's own row, not on the design row that the copy stems from.
        EXPECT_TRUE(inside.contains(v[0].toLongLong()));
        EXPECT_EQ(v[1].toLongLong(), s.listId);
        EXPECT_EQ(v[2].toInt(), 2);
    }
}

// Makes a copy fail inside the database and checks that all of it is undone, including the new
// design's own row in [Strukture].
TEST_F(StruktureCopyTest, FailedCopyWritesNothing)
{
    const SourceDesign s = makeSource();
    const int64_t rowsBefore = count("SELECT COUNT(*) FROM [Checklists]");
    const int64_t nodesBefore = count("SELECT COUNT(*) FROM [Strukture]");
    // A column that the copy needs is missing.
    database().ExecSQL(QStringLiteral("ALTER TABLE [Values] RENAME COLUMN [Meta] TO [Other]"));
    // Accepts any exception, because what matters here is the state afterwards and not the type of
    // the error.
    EXPECT_ANY_THROW(FListRoot->CreateItem(stkList, csItem, "Kopie", "", s.listId));
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Checklists]"), rowsBefore);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Strukture]"), nodesBefore);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_temp_master WHERE name='COPY_Mapping'"), 0);
    // The one remaining child is the source design; no node was added for the failed copy.
    EXPECT_EQ(FListRoot->Count(), 1);
    EXPECT_FALSE(database().IsInTransaction());
}

// Folder and fill names must be free among the children of one parent, project and design names in
// the whole database. The setup provides one holder for each rule, and the table then tries names
// that only look alike.
TEST_F(StruktureTest, NamesMustBeFreeInTheirScope)
{
    TStruktureItemNode *projA = FProjectRoot->CreateItem(stkProject, csItem, "Projekt A", "", 0);
    TStruktureItemNode *projB = FProjectRoot->CreateItem(stkProject, csItem, "Projekt B", "", 0);
    projA->CreateItem(stkFolder, csItem, "Bericht", "", 0);
    projA->CreateItem(stkFolder, csItem, "abc", "", 0);
    projA->CreateItem(stkFolder, csItem, "%", "", 0);
    FListRoot->CreateItem(stkList, csItem, "Liste", "", 0);
    projA->CreateItem(stkFill, csLink, "Füllung", "", 0);
    // A folder outside both projects. It serves as a second parent to show that project names are
    // compared across folders.
    TStruktureItemNode *mappe = FProjectRoot->CreateItem(stkFolder, csItem, "Mappe", "", 0);
    // Inserted by hand because Remove(false) clears [Text]; a tombstone that still has its name
    // cannot be made through the node.
    database().ExecSQL(QStringLiteral("INSERT INTO [Strukture] ([ParentID], [Type], [Text], "
                                      "[State]) VALUES (:p1, 0, 'Weg', 1)"),
        { big(projA->ID()) });
    // Created normally and hidden afterwards by setting [State] to 2. Unlike a tombstone, a hidden
    // row keeps its name reserved.
    projA->CreateItem(stkFolder, csItem, "Versteckt", "", 0);
    database().ExecSQL(QStringLiteral("UPDATE [Strukture] SET [State] = 2 WHERE [Text] = "
                                      "'Versteckt'"));

    struct Case
    {
        TStruktureType kind;
        const char *name;
        TStruktureItemNode *parent;
        // True if CreateItem has to throw; false if the name must be accepted.
        bool taken;
    };
    const Case cases[] = {
        { stkFolder, "bericht", projA, true }, // letter case of A to Z does not count
        { stkFolder, "BERICHT", projB, false }, // another parent
        { stkFolder, "a_c", projA, false }, // "_" is no wildcard
        { stkFolder, "ab%", projA, false }, // "%" neither
        { stkFolder, "%", projA, true },
        { stkFolder, "_", projA, false },
        { stkFolder, "a!c", projA, false },
        { stkFolder, "[a]bc", projA, false },
        { stkFolder, "Weg", projA, false }, // only a tombstone holds it
        { stkFolder, "versteckt", projA, true }, // a hidden row holds it
        { stkProject, "projekt a", FProjectRoot, true },
        { stkProject, "Projekt A", mappe, true }, // anywhere in the database
        { stkProject, "Projekt_A", FProjectRoot, false },
        { stkList, "LISTE", FListRoot, true },
        { stkList, "List%", FListRoot, false },
        { stkFill, "füllung", projA, true },
        { stkFill, "FÜLLUNG", projA, false }, // case folds only A to Z
        { stkFill, "Füllung", projB, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t before = count("SELECT COUNT(*) FROM [Strukture]");
        if (c.taken) {
            // The link state lets the fill cases pass without a design, since a copy would be
            // refused for the missing list ID before the name mattered.
            EXPECT_THROW(c.parent->CreateItem(c.kind, csLink, QString::fromUtf8(c.name), "", 0),
                EStruktureExists);
            EXPECT_EQ(count("SELECT COUNT(*) FROM [Strukture]"), before);
        } else {
            TStruktureItemNode *node = nullptr;
            EXPECT_NO_THROW(
                node = c.parent->CreateItem(c.kind, csLink, QString::fromUtf8(c.name), "", 0));
            if (node) {
                // Deletes the row for good, so that an accepted name does not stay behind and
                // block a later case.
                EXPECT_TRUE(node->Remove(true));
            }
        }
    }

    try {
        CheckStruktureNameUnique(stkFolder, QStringLiteral("BERICHT"), projA->ID(), 0);
        ADD_FAILURE() << "no clash";
    } catch (const EStruktureExists &e) {
        // The message quotes the name that was asked for, BERICHT, and not the stored spelling
        // Bericht.
        EXPECT_EQ(e.Message(), QStringLiteral("This Node already has a folder named: BERICHT"));
    }
    const struct
    {
        TStruktureType kind;
        const char *name;
        const char *message;
    } messages[] = {
        { stkProject, "Projekt B", "A project with that name already exists: Projekt B" },
        { stkList, "Liste", "A check-list with that name already exists: Liste" },
        { stkFill, "Füllung", "A check-list with that name already exists: Füllung" },
    };
    // The parent passed is always projA. Liste is found nevertheless although it lies under the
    // design root, because the parent does not count for projects and designs. Designs and fills
    // share one wording.
    for (const auto &m : messages) {
        try {
            CheckStruktureNameUnique(m.kind, QString::fromUtf8(m.name), projA->ID(), 0);
            ADD_FAILURE() << m.name;
        } catch (const EStruktureExists &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(m.message));
        }
    }
    // Kinds without a rule are never checked.
    EXPECT_NO_THROW(CheckStruktureNameUnique(stkNone, QStringLiteral("Projekt A"), -2, 0));
}

// Covers the ways a rename can end: no change, success, a taken name, a lost row and a root.
// Whenever it does not succeed the node must keep its old text, so that tree and table do not
// drift apart.
TEST_F(StruktureTest, RenameChecksTheNameAndStampsTheRow)
{
    TStruktureItemNode *abc = FProjectRoot->CreateItem(stkProject, csItem, "abc", "", 0);
    FProjectRoot->CreateItem(stkProject, csItem, "Anderes", "", 0);
    // Puts all item stamps back to a fixed day, so that a write by Rename can be seen and the
    // absence of one can be proved.
    database().ExecSQL(QStringLiteral("UPDATE [Strukture] SET [ChangedItem] = '2020-01-01 "
                                      "00:00:00.000'"));
    const TDateTime old = timeOf(QStringLiteral("ChangedItem"), abc->ID());

    // The same text does nothing at all.
    abc->Rename(QStringLiteral("abc"));
    EXPECT_EQ(timeOf(QStringLiteral("ChangedItem"), abc->ID()), old);

    // Its own row does not count.
    abc->Rename(QStringLiteral("ABC"));
    EXPECT_EQ(value("SELECT [Text] FROM [Strukture] WHERE [ID]=:p1", { big(abc->ID()) }),
        QStringLiteral("ABC"));
    EXPECT_EQ(abc->Text(), QStringLiteral("ABC"));
    EXPECT_TRUE(nearNow(timeOf(QStringLiteral("ChangedItem"), abc->ID())));
    // 1e-8 of a day is about 0.86 milliseconds. That leaves room for a stored stamp rounded to
    // whole milliseconds, while the node holds the full precision.
    EXPECT_NEAR(abc->ItemEditTime(), timeOf(QStringLiteral("ChangedItem"), abc->ID()), 1e-8);
    // Creating a project also stamps its data and meta times, but the rename is later, so the item
    // stamp is the one shown.
    EXPECT_EQ(abc->ShowEditTime(), abc->ItemEditTime());

    // A taken name leaves row and node.
    EXPECT_THROW(abc->Rename(QStringLiteral("anderes")), EStruktureExists);
    EXPECT_EQ(abc->Text(), QStringLiteral("ABC"));

    // A row that is gone raises and leaves the node.
    database().ExecSQL(
        QStringLiteral("DELETE FROM [Strukture] WHERE [ID]=:p1"), { big(abc->ID()) });
    EXPECT_ANY_THROW(abc->Rename(QStringLiteral("Neu")));
    EXPECT_EQ(abc->Text(), QStringLiteral("ABC"));

    // Roots have no row.
    FListRoot->Rename(QStringLiteral("Anders"));
    EXPECT_EQ(FListRoot->Text(), QStringLiteral("Entwürfe"));
}

// Move changes the row and the node's stored parent ID; it does not touch the position in the
// tree.
TEST_F(StruktureTest, MoveGivesTheRowANewParent)
{
    TStruktureItemNode *projA = FProjectRoot->CreateItem(stkProject, csItem, "A", "", 0);
    TStruktureItemNode *projB = FProjectRoot->CreateItem(stkProject, csItem, "B", "", 0);
    TStruktureItemNode *folder = projA->CreateItem(stkFolder, csItem, "Ordner", "", 0);
    database().ExecSQL(QStringLiteral("UPDATE [Strukture] SET [ChangedItem] = '2020-01-01 "
                                      "00:00:00.000'"));
    folder->Move(projA); // the same parent: nothing
    EXPECT_EQ(
        timeOf(QStringLiteral("ChangedItem"), folder->ID()), platform::rtl::EncodeDate(2020, 1, 1));

    folder->Move(projB);
    EXPECT_EQ(value("SELECT [ParentID] || '/' || [ProjID] FROM [Strukture] WHERE [ID]=:p1",
                  { big(folder->ID()) }),
        QStringLiteral("%1/%2").arg(projB->ID()).arg(projA->ID())); // ProjID stays
    // ParentID() is a stored field and not read from the tree. It already names projB here while
    // Parent() is still projA, and the two agree again once the caller has moved the node.
    EXPECT_EQ(folder->ParentID(), projB->ID());
    EXPECT_TRUE(nearNow(folder->ItemEditTime()));
    EXPECT_EQ(folder->Parent(), projA); // the caller moves the node in the tree

    database().ExecSQL(
        QStringLiteral("DELETE FROM [Strukture] WHERE [ID]=:p1"), { big(folder->ID()) });
    EXPECT_ANY_THROW(folder->Move(projA));
    // The failed write left the node's field alone, so it still names the last parent that was
    // stored.
    EXPECT_EQ(folder->ParentID(), projB->ID());
}

// The second argument of the two setters decides whether the stamp is also written to the row;
// with false it stays on the node.
TEST_F(StruktureTest, EditStampsAndExpandedState)
{
    TStruktureItemNode *folder = FListRoot->CreateItem(stkFolder, csItem, "Ordner", "", 0);
    // One day after the item stamp, so the data stamp is sure to be the latest one.
    const TDateTime later = folder->ItemEditTime() + 1;
    folder->SetDataEditTime(later, false);
    EXPECT_EQ(folder->DataEditTime(), later);
    EXPECT_EQ(folder->ShowEditTime(), later);
    EXPECT_EQ(value("SELECT IFNULL([ChangedData], 'NULL') FROM [Strukture] WHERE [ID]=:p1",
                  { big(folder->ID()) }),
        QStringLiteral("NULL"));
    // With t as the item stamp the node now holds t, t + 1 for data and t + 0.5 for meta. The
    // shown time stays t + 1 even though meta was set last.
    folder->SetMetaEditTime(later - 0.5, true);
    EXPECT_EQ(folder->ShowEditTime(), later); // the later of both
    EXPECT_NEAR(timeOf(QStringLiteral("ChangedMeta"), folder->ID()), later - 0.5, 1e-8);

    folder->SaveExpanded(true);
    // An open folder has image 2 and a closed one image 1; SaveExpanded updates the image together
    // with the column.
    EXPECT_EQ(folder->ImageIndex(), 2);
    EXPECT_EQ(value("SELECT [Expanded] FROM [Strukture] WHERE [ID]=:p1", { big(folder->ID()) }),
        QStringLiteral("1"));
    folder->SaveExpanded(false);
    EXPECT_EQ(folder->ImageIndex(), 1);
    EXPECT_EQ(value("SELECT [Expanded] FROM [Strukture] WHERE [ID]=:p1", { big(folder->ID()) }),
        QStringLiteral("0"));

    // A missing row is no error.
    database().ExecSQL(QStringLiteral("DELETE FROM [Strukture]"));
    // This differs from Rename and Move, which raise when their row is gone.
    EXPECT_NO_THROW(folder->SetDataEditTime(later, true));
    EXPECT_NO_THROW(folder->SaveExpanded(true));
}

// Removes a folder that holds a copied and a linked fill, with rows, values and a picture below
// them. The folder's row stays behind marked as deleted, while the rows of the fills disappear
// completely.
TEST_F(StruktureCopyTest, RemovingAFolderLeavesATombstone)
{
    const SourceDesign s = makeSource();
    TStruktureItemNode *project = FProjectRoot->CreateItem(stkProject, csItem, "P", "", 0);
    TStruktureItemNode *folder = project->CreateItem(stkFolder, csItem, "Ordner", "", 0);
    TStruktureItemNode *copyFill = folder->CreateItem(stkFill, csCopy, "Kopie", "", s.listId);
    TStruktureItemNode *linkFill = folder->CreateItem(stkFill, csLink, "Link", "", s.listId);
    // The IDs are taken now because the nodes leave the tree with the removal and cannot be asked
    // afterwards.
    const int64_t folderId = folder->ID();
    const QVariantList fills = { big(copyFill->ID()), big(linkFill->ID()) };
    // A row the linked fill wrote itself. A linked fill starts without rows, so without this one
    // the check would cover only the copied fill.
    addRow(s.listId, linkFill->ID(), 0, 0, 3, "Link-Zeile", 0, 1);
    database().ExecSQL(QStringLiteral("INSERT INTO [Images] ([FillID], [ListID]) VALUES (:p1, "
                                      ":p2)"),
        { fills[0], big(s.listId) });
    // Fills two columns that are NULL in a new folder; otherwise finding NULL in them after the
    // removal would prove nothing.
    database().ExecSQL(
        QStringLiteral("UPDATE [Strukture] SET [Expanded] = 1, [Meta] = '{}' WHERE [ID]=:p1"),
        { big(folderId) });

    ASSERT_TRUE(folder->Remove(false));
    EXPECT_EQ(project->Count(), 0);
    // The lists go for good with everything they own.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Strukture] WHERE [ID] IN (:p1, :p2)", fills), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Checklists] WHERE [FillID] IN (:p1, :p2)", fills), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Values] WHERE [FillID] IN (:p1, :p2)", fills), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Images] WHERE [FillID] IN (:p1, :p2)", fills), 0);
    // The folder stays as a tombstone.
    const auto row = rows(QStringLiteral("SELECT [State], [Text], [Meta], [Expanded], [UniqueID] "
                                         "FROM [Strukture] WHERE [ID]=:p1"),
        { big(folderId) });
    ASSERT_EQ(row.size(), 1);
    EXPECT_EQ(row[0][0].toInt(), 1);
    EXPECT_FALSE(row[0][1].isValid());
    EXPECT_FALSE(row[0][2].isValid());
    EXPECT_FALSE(row[0][3].isValid());
    // The GUID is the identity that survives in the tombstone. The text is cleared, and the name
    // is free again for another folder.
    EXPECT_EQ(row[0][4].toString().size(), 36);
    EXPECT_TRUE(nearNow(timeOf(QStringLiteral("ChangedItem"), folderId)));
    // The design is untouched.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Checklists] WHERE [ListID]=:p1 AND "
                    "IFNULL([FillID], 0)=0",
                  { big(s.listId) }),
        7);
}

// Removes a design for good while three kinds of content refer to it: its own with [CopyState] 0,
// that of a linked fill with 1 and that of a copied fill with 2. The first two go; the third stays
// and is cut loose by setting [ListID] to 0.
TEST_F(StruktureCopyTest, RemovingADesignKeepsTheCopiedFills)
{
    const SourceDesign s = makeSource();
    TStruktureItemNode *design = s.node;
    TStruktureItemNode *project = FProjectRoot->CreateItem(stkProject, csItem, "P", "", 0);
    TStruktureItemNode *copyFill = project->CreateItem(stkFill, csCopy, "Kopie", "", s.listId);
    TStruktureItemNode *linkFill = project->CreateItem(stkFill, csLink, "Link", "", s.listId);
    addRow(s.listId, linkFill->ID(), 0, 0, 3, "Link-Zeile", 0, 1);
    addValue(s.entry, s.listId, linkFill->ID(), "Link-Wert", 0, 1);
    // One picture belongs to the design and one to the copied fill. The parameter :p1 appears
    // twice in the statement but is one named parameter, so the list holds two values.
    database().ExecSQL(QStringLiteral("INSERT INTO [Images] ([ListID], [FillID], [CopyState]) "
                                      "VALUES (:p1, 0, 0), (:p1, :p2, 2)"),
        { big(s.listId), big(copyFill->ID()) });
    const int64_t copiedRows
        = count("SELECT COUNT(*) FROM [Checklists] WHERE [FillID]=:p1", { big(copyFill->ID()) });
    // Makes sure that there is something to keep. With no copied rows the comparison after the
    // removal would hold for 0 and 0.
    ASSERT_EQ(copiedRows, 6);

    ASSERT_TRUE(design->Remove(true));
    EXPECT_EQ(FListRoot->Count(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Strukture] WHERE [ID]=:p1", { big(s.listId) }), 0);
    // Rows, values and pictures of the design and of its linked fill are gone ...
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Checklists] WHERE [CopyState] IN (0, 1)"), 0);
    // Whole tables can be counted because the test has only one design, so a row with either state
    // could come from nowhere else.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Values] WHERE [CopyState] IN (0, 1)"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Images] WHERE [CopyState] IN (0, 1)"), 0);
    // ... the copied fill keeps its rows and values, which lose the link.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Checklists] WHERE [FillID]=:p1 AND [ListID]=0",
                  { big(copyFill->ID()) }),
        copiedRows);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Images] WHERE [CopyState]=2 AND [ListID]=0"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Values] WHERE [FillID]=:p1 AND [ListID]=0",
                  { big(copyFill->ID()) }),
        3);
    // Neither row is deleted from the table. [State] is not looked at, so a fill that is kept as a
    // tombstone counts here too.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Strukture] WHERE [ID] IN (:p1, :p2)",
                  { big(copyFill->ID()), big(linkFill->ID()) }),
        2);
}

// Two cases in which Remove reports false and changes nothing: a folder with a child that could
// not be removed, and a root, which has no row.
TEST_F(StruktureTest, RemoveReturnsFalseWithoutARow)
{
    TStruktureItemNode *folder = FListRoot->CreateItem(stkFolder, csItem, "Ordner", "", 0);
    folder->AddChild(std::make_unique<TTreeListNode>()); // not a structure node: it stays
    EXPECT_FALSE(folder->Remove(false));
    EXPECT_EQ(FListRoot->Count(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Strukture] WHERE IFNULL([State], 0) = 0"), 1);
    EXPECT_FALSE(FProjectRoot->Remove(false));
    EXPECT_EQ(FProjectTree.Root()->Count(), 1);
}

// "name [image]" per node, indented by level, "+" for expanded nodes.
QString outline(const TTreeListNode *node)
{
    // The node passed in is not printed, just what lies below it. The indent follows the absolute
    // level, so a call on a root at level 0 starts its lines with two spaces, and a call on the
    // tree's own root starts them with none.
    QString text;
    for (int i = 0; i < node->Count(); ++i) {
        const TTreeListNode *child = node->Items(i);
        text += QString(child->Level() * 2, QLatin1Char(' ')) + child->Texts(0)
            + QStringLiteral(" [%1]").arg(child->ImageIndex())
            + (child->Expanded() ? QStringLiteral("+") : QString()) + QLatin1Char('\n');
        text += outline(child);
    }
    return text;
}

// Stores an outline that includes a tombstone, a hidden project, the samples folder and two rows
// that have no valid place, then loads it into empty trees. The order is checked as loaded and
// again after sorting.
TEST_F(StruktureTest, LoadingBothTreesGivesTheStoredOutline)
{
    // Build the content through the nodes, then load it into two empty trees.
    TStruktureItemNode *vorlagen = FListRoot->CreateItem(stkFolder, csItem, "Vorlagen", "", 0);
    TStruktureItemNode *liste10 = vorlagen->CreateItem(stkList, csItem, "Liste 10", "", 0);
    vorlagen->CreateItem(stkList, csItem, "Liste 2", "", 0);
    FListRoot->CreateItem(stkList, csItem, "Abnahme", "", 0);
    TStruktureItemNode *project = FProjectRoot->CreateItem(stkProject, csItem, "Neubau", "", 0);
    TStruktureItemNode *rohbau = project->CreateItem(stkFolder, csItem, "Rohbau", "", 0);
    rohbau->CreateItem(stkFill, csCopy, "Prüfung", "", liste10->ID());
    project->CreateItem(stkFill, csLink, "Begehung", "", liste10->ID());
    // Leaves a tombstone in the table; Altbau must not appear in the outline, whereas the hidden
    // Versteckt below must.
    FProjectRoot->CreateItem(stkProject, csItem, "Altbau", "", 0)->Remove(false);
    FProjectRoot->CreateItem(stkProject, csItem, "Versteckt", "", 0);
    database().ExecSQL(QStringLiteral("UPDATE [Strukture] SET [State] = 2 WHERE [Text] = "
                                      "'Versteckt'"));
    rohbau->SaveExpanded(true);
    // This GUID alone turns an ordinary folder into the samples folder. The loaded node then has
    // image 9 instead of 1.
    database().ExecSQL(QStringLiteral("UPDATE [Strukture] SET [UniqueID] = :p1 WHERE [ID] = :p2"),
        { SamplesFolderGuID, big(vorlagen->ID()) });
    // A fill under a list design and a row under a missing parent are not shown.
    database().ExecSQL(QStringLiteral("INSERT INTO [Strukture] ([ParentID], [Type], [Text]) "
                                      "VALUES (:p1, 3, 'Unter Entwurf'), (9999, 0, 'Waise')"),
        { big(liste10->ID()) });

    // The fixture's trees already hold these nodes, so only separate trees can show what comes out
    // of the database.
    TTreeList listTree;
    TTreeList projectTree;
    TStruktureItemNode *listRoot = addRoot(listTree, stListTree);
    TStruktureItemNode *projectRoot = addRoot(projectTree, stProjTree);
    QStringList seen;
    LoadStruktureTrees(
        database(), projectRoot, listRoot, [&](TStruktureItemNode *node) { seen << node->Text(); });

    // As loaded, siblings are in plain text order without regard to kind. Liste 10 precedes Liste
    // 2 because the character 1 sorts before 2.
    EXPECT_EQ(outline(listTree.Root()),
        QStringLiteral("Entwürfe [2]\n"
                       "  Abnahme [4]\n"
                       "  Vorlagen [9]\n"
                       "    Liste 10 [4]\n"
                       "    Liste 2 [4]\n"));
    EXPECT_EQ(outline(projectTree.Root()),
        QStringLiteral("Projekte [2]\n"
                       "  Neubau [3]\n"
                       "    Begehung [5]\n"
                       "    Rohbau [2]+\n"
                       "      Prüfung [6]\n"
                       "  Versteckt [3]\n"));
    // Children before their parent, the list tree first.
    EXPECT_EQ(seen,
        QStringList({ "Abnahme", "Liste 10", "Liste 2", "Vorlagen", "Begehung", "Prüfung", "Rohbau",
            "Neubau", "Versteckt" }));

    auto *loadedVorlagen = FindStruktureNodeByGuid(SamplesFolderGuID, listTree);
    ASSERT_NE(loadedVorlagen, nullptr);
    EXPECT_TRUE(loadedVorlagen->IsSamplesFolder());
    EXPECT_TRUE(IsSamplesFolderNode(loadedVorlagen));
    // The node built earlier supplies the GUID, and the search runs in the loaded tree.
    // GetFirstChild returns the base type, hence the cast; rohbau has a single child, the fill
    // Prüfung.
    auto *loadedFill = FindStruktureNodeByGuid(
        static_cast<TStruktureItemNode *>(rohbau->GetFirstChild())->GuID(), projectTree);
    ASSERT_NE(loadedFill, nullptr);
    EXPECT_EQ(loadedFill->CopyType(), csCopy);
    EXPECT_EQ(loadedFill->ListID(), liste10->ID());
    EXPECT_EQ(loadedFill->ProjID(), project->ID());
    EXPECT_EQ(loadedFill->ParentTree(), stProjTree);
    EXPECT_NEAR(loadedFill->ItemEditTime(),
        static_cast<TStruktureItemNode *>(rohbau->GetFirstChild())->ItemEditTime(), 1e-8);
    EXPECT_EQ(loadedFill->GetParentID(stkProject, false), project->ID());
    EXPECT_EQ(loadedFill->ParentGuID(), rohbau->GuID());

    // Shown sorted: folders and projects first, names in natural order.
    SortStruktureTree(listTree.Root());
    SortStruktureTree(projectTree.Root());
    // Sorting compares the digits as numbers, so 2 now precedes 10, and the folder Vorlagen moves
    // ahead of the design Abnahme.
    EXPECT_EQ(outline(listTree.Root()),
        QStringLiteral("Entwürfe [2]\n"
                       "  Vorlagen [9]\n"
                       "    Liste 2 [4]\n"
                       "    Liste 10 [4]\n"
                       "  Abnahme [4]\n"));
    EXPECT_EQ(outline(projectTree.Root()),
        QStringLiteral("Projekte [2]\n"
                       "  Neubau [3]\n"
                       "    Rohbau [2]+\n"
                       "      Prüfung [6]\n"
                       "    Begehung [5]\n"
                       "  Versteckt [3]\n"));
}

// Clones both trees below one common root and then tests the searches by GUID. The clones are
// nodes in memory only: they share ID and GUID with their source and keep a pointer to it.
TEST_F(StruktureTest, CloneAndFindNodes)
{
    TStruktureItemNode *folder = FListRoot->CreateItem(stkFolder, csItem, "Ordner", "", 0);
    TStruktureItemNode *inner = folder->CreateItem(stkList, csItem, "Innen", "", 0);
    TStruktureItemNode *top = FListRoot->CreateItem(stkList, csItem, "Oben", "", 0);
    TStruktureItemNode *project = FProjectRoot->CreateItem(stkProject, csItem, "P", "", 0);

    TTreeList target;
    TStruktureItemNode *targetRoot = AddStruktureChild(target.Root(), false);
    QStringList copies;
    CloneStruktureTrees(FProjectRoot, FListRoot, targetRoot,
        [&](TStruktureItemNode *source, TStruktureItemNode *copy) {
            EXPECT_EQ(copy->OriginalNode(), source);
            copies << source->Text();
        });
    // Projects are copied before designs, and the two roots themselves are not. The callback gets
    // a node after its children, so Innen comes before Ordner.
    EXPECT_EQ(copies, QStringList({ "P", "Innen", "Ordner", "Oben" }));
    EXPECT_EQ(
        outline(targetRoot), QStringLiteral("  P [3]\n  Ordner [1]\n    Innen [4]\n  Oben [4]\n"));
    auto *copiedInner = FindStruktureNodeByGuid(inner->GuID(), target);
    ASSERT_NE(copiedInner, nullptr);
    EXPECT_EQ(copiedInner->ID(), inner->ID());
    // The copy remembers the design tree it came from, although it now shares a root with the
    // projects.
    EXPECT_EQ(copiedInner->ParentTree(), stListTree);
    EXPECT_EQ(copiedInner->OriginalNode(), inner);

    // The last argument chooses between the direct children and the whole subtree. Innen lies one
    // level deeper, so it is found only with true.
    EXPECT_EQ(FindChildNodeByGuid(inner->GuID(), FListRoot, false), nullptr);
    EXPECT_EQ(FindChildNodeByGuid(inner->GuID(), FListRoot, true), inner);
    EXPECT_EQ(FindChildNodeByGuid(top->GuID(), FListRoot, false), top);
    EXPECT_EQ(FindStruktureNodeByGuid(project->GuID(), FListTree), nullptr);
    EXPECT_EQ(FindStruktureNodeByGuid(inner->GuID().toUpper(), FListTree), nullptr);

    // A copy into its own subtree is refused.
    CloneStruktureNodes(FListRoot, folder, {});
    // The one child is Innen. The folder lies below FListRoot, so the nodes to copy would include
    // their own target.
    EXPECT_EQ(folder->Count(), 1);
}

// Checks the walks up and down the tree, the rules on which kind may hold which, and the images of
// nodes that are loaded by hand.
TEST_F(StruktureTest, KindsParentsAndImages)
{
    TStruktureItemNode *project = FProjectRoot->CreateItem(stkProject, csItem, "P", "", 0);
    TStruktureItemNode *folder = project->CreateItem(stkFolder, csItem, "F", "", 0);
    TStruktureItemNode *fill = folder->CreateItem(stkFill, csLink, "L", "", 0);

    EXPECT_EQ(fill->GetParent(stkProject, false), project);
    // With true the walk starts at the node itself, with false at its parent. No other fill lies
    // above this one, so the next call finds nothing.
    EXPECT_EQ(fill->GetParent(stkFill, true), fill);
    EXPECT_EQ(fill->GetParent(stkFill, false), nullptr);
    EXPECT_EQ(fill->GetParentID(stkFolder, false), folder->ID());
    // stkNone is the kind of a root, so asking for it leads to the top of the tree.
    EXPECT_EQ(project->GetParent(stkNone, false), FProjectRoot);
    // The walk ends at the tree list's own root, which is no structure node.
    EXPECT_EQ(FProjectRoot->GetParent(stkNone, false), nullptr);
    EXPECT_EQ(FProjectRoot->ParentNode(), nullptr);
    EXPECT_EQ(FProjectRoot->ParentGuID(), QString());

    // Contains looks through all levels, as the fill lies three below the root. The next line
    // shows that the node itself counts: the folder is found although its single child is a fill.
    EXPECT_TRUE(FProjectRoot->Contains({ stkFill }));
    EXPECT_TRUE(folder->Contains({ stkFolder }));
    EXPECT_FALSE(folder->Contains({ stkProject, stkList }));
    EXPECT_EQ(StruktureNodeType(fill), stkFill);
    EXPECT_EQ(StruktureNodeType(FProjectTree.Root()), stkNone);
    EXPECT_EQ(StruktureNodeType(nullptr), stkNone);
    EXPECT_FALSE(IsSamplesFolderNode(nullptr));

    // What a node may hold follows from its kind and not from its tree: even the project root and
    // a folder inside a project accept a design. Only a folder takes all four kinds, and a fill
    // takes none.
    const struct
    {
        TStruktureItemNode *node;
        TStruktureTypes holds;
    } supports[] = {
        { FProjectRoot, { stkFolder, stkProject, stkList } },
        { folder, { stkFolder, stkProject, stkList, stkFill } },
        { project, { stkFolder, stkFill } },
        { fill, {} },
    };
    // Tries all five kinds on each node, so that a kind which is wrongly accepted is caught as
    // well as one that is missing.
    for (const auto &s : supports) {
        for (TStruktureType kind : { stkFolder, stkProject, stkList, stkFill, stkNone })
            EXPECT_EQ(s.node->Supports(kind), s.holds.Contains(kind))
                << s.node->Text().toStdString() << " kind " << int(kind);
    }

    TStruktureItemNode samples;
    samples.Load(
        stListTree, stkFolder, csItem, 0, 0, 0, "Beispiele", SamplesFolderGuID, "", 5, -1, 0, 0);
    // The samples folder has its own pair of images, 9 closed and 10 open. The argument of
    // CheckImageIndex gives the open state; a fill ignores it and keeps image 5.
    EXPECT_EQ(samples.ImageIndex(), 9);
    samples.CheckImageIndex(true);
    EXPECT_EQ(samples.ImageIndex(), 10);
    fill->CheckImageIndex(true);
    EXPECT_EQ(fill->ImageIndex(), 5);
    TStruktureItemNode unknown;
    // Both variables start with values other than the expected ones, so the checks below hold only
    // if SplitStruktureType has written to them.
    TStruktureType kind = stkFolder;
    TCopyState copy = csCopy;
    SplitStruktureType(7, kind, copy);
    EXPECT_EQ(kind, stkNone);
    EXPECT_EQ(copy, csItem);
    unknown.Load(stListTree, kind, copy, 0, 0, 0, "?", "", "", 8, -1, 0, 0);
    EXPECT_EQ(unknown.ImageIndex(), -1);
    EXPECT_FALSE(unknown.Supports(stkFolder));
}

// Checks the translation between the stored [Type] number and the pair of kind and copy state in
// both directions. It needs no database and so does without the fixture.
TEST(StruktureTypesTest, TypeColumnAndKinds)
{
    const struct
    {
        int type;
        TStruktureType kind;
        TCopyState copy;
    } cases[] = {
        { 0, stkFolder, csItem },
        { 1, stkProject, csItem },
        { 2, stkList, csItem },
        { 3, stkFill, csLink },
        { 4, stkFill, csCopy },
        { 5, stkFill, csLock },
        { 6, stkNone, csItem },
        { -1, stkNone, csItem },
    };
    for (const auto &c : cases) {
        TStruktureType kind = stkFolder;
        TCopyState copy = csCopy;
        SplitStruktureType(c.type, kind, copy);
        EXPECT_EQ(kind, c.kind) << c.type;
        EXPECT_EQ(copy, c.copy) << c.type;
        // Numbers outside 0 to 5 cannot be turned back: 6 and -1 both become stkNone, so the way
        // back is tested for the known ones only.
        if (c.kind != stkNone) {
            EXPECT_EQ(struktureTypeValue(kind, copy), c.type);
        }
    }
    // A filled-in list without a copy state is written as linked.
    EXPECT_EQ(struktureTypeValue(stkFill, csItem), 3);
}

// The texts follow the first argument of SetLanguages, as the second half shows by leaving the
// second one German. The last two checks cover the ISO form of a date.
TEST(StruktureTextsTest, ExistsTextsFollowTheFormLanguage)
{
    SetLanguages(LanguageGerman, LanguageGerman);
    EXPECT_EQ(StruktureExistsText(stkFolder),
        QStringLiteral("Eine Ordner mit diesem Namen existiert bereits im ausgewählten Ordner."));
    EXPECT_EQ(StruktureExistsText(stkProject),
        QStringLiteral("Ein Projekt mit diesem Namen existiert bereits."));
    EXPECT_EQ(StruktureExistsText(stkList),
        QStringLiteral("Ein Liste mit diesem Namen existiert bereits."));
    EXPECT_EQ(StruktureExistsText(stkFill), QStringLiteral("Existiert bereits."));
    SetLanguages(LanguageEnglish, LanguageGerman);
    EXPECT_EQ(StruktureExistsText(stkFolder),
        QStringLiteral("A folder with this name already exists in the selected folder."));
    EXPECT_EQ(StruktureExistsText(stkProject),
        QStringLiteral("A project with this name already exists."));
    EXPECT_EQ(
        StruktureExistsText(stkList), QStringLiteral("A list with this name already exists."));
    // The fallback text is not translated: it is the same with English forms as it was for a fill
    // with German ones.
    EXPECT_EQ(StruktureExistsText(stkNone), QStringLiteral("Existiert bereits."));

    // The time of day is cut off and not rounded: one minute before midnight still gives the same
    // day. The year 999 below is padded to four digits.
    EXPECT_EQ(DateToIsoText(platform::rtl::EncodeDateTime(2024, 3, 7, 23, 59, 0, 0)),
        QStringLiteral("2024-03-07"));
    EXPECT_EQ(DateToIsoText(platform::rtl::EncodeDate(999, 12, 31)), QStringLiteral("0999-12-31"));
}

} // namespace

namespace {

// The removal is committed before the node leaves the tree: a commit that fails (here a
// deferred foreign key that still points at the removed row) leaves node and row in place.
TEST_F(StruktureTest, ANodeStaysWhenRemovingItCannotBeCommitted)
{
    TStruktureItemNode *folder = FListRoot->CreateItem(stkFolder, csItem, "Ordner", "", 0);
    db::TDatabaseHandler &db = *ChecklistDatabase;
    // SQLite enforces foreign keys per connection, and this switch has no effect inside a
    // transaction, so it is set before anything else is started.
    db.ExecSQL(QStringLiteral("PRAGMA foreign_keys=ON"));
    // A deferred key is checked at COMMIT and not at the DELETE. The delete itself therefore
    // succeeds, and the failure comes at the last step.
    db.ExecSQL(QStringLiteral("CREATE TABLE [Guard] ([Node] INTEGER REFERENCES [Strukture]([ID]) "
                              "DEFERRABLE INITIALLY DEFERRED)"));
    db.ExecSQL(QStringLiteral("INSERT INTO [Guard] ([Node]) VALUES (:p1)"),
        { QVariant(qlonglong(folder->ID())) });
    // The row has to be deleted for good here. A tombstone would keep its ID, the reference would
    // stay valid and the commit would succeed.
    EXPECT_THROW(folder->Remove(true), db::EDatabaseEngineException);
    EXPECT_EQ(FListRoot->Count(), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Strukture] WHERE [ID]=:p1", { big(folder->ID()) }), 1);
    // SQLite leaves a transaction open when its COMMIT fails on a deferred key, so Remove has to
    // roll it back itself. The handler's own nesting count must be back at 0 too, or later calls
    // would believe they were inside a transaction.
    EXPECT_FALSE(db.IsInTransaction());
    EXPECT_EQ(db.TransactionDepth(), 0);
}

} // namespace

// A design goes with its linked and locked fills: their Strukture rows become tombstones, and
// the rows they wrote themselves (notes, from a device also without the design's list ID or
// with the locked state) do not stay live.
TEST_F(StruktureCopyTest, RemovingADesignTakesItsLinkedAndLockedFillsAndTheirOwnRows)
{
    const SourceDesign s = makeSource();
    TStruktureItemNode *project = FProjectRoot->CreateItem(stkProject, csItem, "P", "", 0);
    TStruktureItemNode *linkFill = project->CreateItem(stkFill, csLink, "Link", "", s.listId);
    TStruktureItemNode *lockFill = project->CreateItem(stkFill, csLock, "Sperre", "", s.listId);
    TStruktureItemNode *copyFill = project->CreateItem(stkFill, csCopy, "Kopie", "", s.listId);
    // Guards the setup: the test is meaningful only if this fill was really stored as locked.
    ASSERT_EQ(value(QStringLiteral("SELECT [Type] FROM [Strukture] WHERE [ID]=:p1"),
                  { big(lockFill->ID()) }),
        QStringLiteral("5"));
    // Notes of the fills (ParentID -1): one as the program writes it, one a device wrote
    // without the list ID, one of the locked fill.
    const int64_t note = addRow(s.listId, linkFill->ID(), -1, 0, 5, "Notiz", 0, 1);
    // With [ListID] 0 this row cannot be found through the design; only its [FillID] leads to it.
    // The same goes for its value below.
    const int64_t deviceNote = addRow(0, linkFill->ID(), -1, 0, 5, "Gerät", 0, 1);
    // The own rows of a locked fill carry [CopyState] 3, so a removal that looked for 0 and 1
    // alone would miss them.
    const int64_t lockedNote = addRow(s.listId, lockFill->ID(), -1, 0, 5, "Gesperrt", 0, 3);
    addValue(deviceNote, 0, linkFill->ID(), "Wert am Gerät", 0, 1);
    addValue(lockedNote, s.listId, lockFill->ID(), "Wert gesperrt", 0, 3);

    ASSERT_TRUE(s.node->Remove(false));
    // The fill nodes lie in the project tree and are still there after the design has gone, so
    // their IDs and texts can be read. What has changed is the state of their rows.
    for (TStruktureItemNode *fill : { linkFill, lockFill })
        EXPECT_EQ(value(QStringLiteral("SELECT IFNULL([State], 0) FROM [Strukture] WHERE [ID]=:p1"),
                      { big(fill->ID()) }),
            QStringLiteral("1"))
            << fill->Text().toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT IFNULL([State], 0) FROM [Strukture] WHERE [ID]=:p1"),
                  { big(copyFill->ID()) }),
        QStringLiteral("0"));
    // Passes if the note was deleted or if it remains with [State] 1; a row in any other state
    // fails. The values are checked more strictly, since none of them may be left at all.
    for (int64_t id : { note, deviceNote, lockedNote })
        EXPECT_EQ(count("SELECT COUNT(*) FROM [Checklists] WHERE [ID]=:p1 AND "
                        "IFNULL([State], 0) <> 1",
                      { big(id) }),
            0)
            << id;
    EXPECT_EQ(count("SELECT COUNT(*) FROM [Values] WHERE [FillID] IN (:p1, :p2)",
                  { big(linkFill->ID()), big(lockFill->ID()) }),
        0);
}
