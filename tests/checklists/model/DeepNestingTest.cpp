// Lists and folders whose rows nest as deep as a device lets them, rows whose parents lead
// round in a circle, and rows stored after the rows below them.
#include "RowTestFixture.h"

#include "db/DatabaseExceptions.h"
#include "checklists/model/StruktureNode.h"

using namespace rowtest;

namespace {

// int64_t is long on some platforms, a type QVariant has no constructor of its own for, so the
// cast picks the qlonglong one and keeps the call unambiguous.
QVariant big(int64_t value)
{
    return QVariant(qlonglong(value));
}

// Tests write raw Checklists records for one list, read them back through TRowStore and check the
// resulting tree. Writing with SQL instead of through the model lets a test choose IDs, parents
// and sorts freely, loops included.
class DeepNestingTest : public RowTestBase
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, because createStrukture already writes to its
        // database.
        RowTestBase::SetUp();
        FListID = createStrukture(4, QStringLiteral("Tief"));
    }

    // Rows of the list design, each (ID, parent, type, sort), written in one transaction.
    struct Row
    {
        int64_t ID;
        // 0 puts the row at the top of the list. Another value is the ID of the parent row, which
        // may be written before or after this one.
        int64_t Parent;
        int Type;
        int Sort;
    };
    void writeRows(const std::vector<Row> &Rows)
    {
        // One transaction around all the inserts keeps SQLite from committing after each
        // statement, which would make 100000 rows very slow.
        database().BeginTransaction();
        db::TDatabaseQuery *insert = database().Prepare(QStringLiteral(
            "INSERT INTO [Checklists] ([ID], [UniqueID], [ParentID], [ListID], [Type], [Sort], "
            "[Text]) VALUES (:p1, :p2, :p3, :p4, :p5, :p6, :p7)"));
        for (const Row &row : Rows) {
            // Parameter indexes count from 0 while the names in the statement count from 1, so
            // index 0 fills :p1 and index 6 fills :p7.
            insert->SetParamInt64(0, row.ID);
            insert->SetParamString(1, QStringLiteral("row-%1").arg(row.ID));
            insert->SetParamInt64(2, row.Parent);
            insert->SetParamInt64(3, FListID);
            insert->SetParamInt32(4, row.Type);
            insert->SetParamInt32(5, row.Sort);
            insert->SetParamString(6, QStringLiteral("Zeile %1").arg(row.ID));
            insert->Execute();
        }
        insert->Unprepare();
        database().CommitTransaction();
    }

    void writePictureRow(int64_t ID, int64_t Parent)
    {
        // Parent is the ID of a Checklists row, not of another picture, so a picture can be hung
        // below a row that is part of a loop.
        database().ExecSQL(
            QStringLiteral("INSERT INTO [Images] ([ID], [ParentID], [ListID], [Sort], [Name]) "
                           "VALUES (:p1, :p2, :p3, 0, 'Foto')"),
            { big(ID), big(Parent), big(FListID) });
    }

    void load()
    {
        // The infos are replaced before the tree is filled, so the tree has to be empty at this
        // point; rows of an earlier load would point at layouts of the old infos. An exception
        // from Load() passes through to the test.
        FInfos = std::make_unique<TListInfos>();
        FInfos->ListID = FListID;
        TRowStore(FTree, *FInfos).Load();
    }

    int64_t FListID = 0;
    // Declared before FTree and so destroyed after it: loaded rows point at layouts that belong to
    // these infos.
    std::unique_ptr<TListInfos> FInfos;
    TTreeList FTree;
};

TEST_F(DeepNestingTest, AHundredThousandNestedRowsOpenEachBelowItsParent)
{
    // The top row has the highest ID, so the query gives every row before its parent.
    constexpr int depth = 100000;
    std::vector<Row> rows;
    rows.reserve(depth);
    for (int level = 0; level < depth; ++level) {
        // IDs fall as the level rises: level 0 gets ID 100000 and parent 0, level 1 gets 99999 and
        // parent 100000, and level 99999 gets ID 1 and parent 2.
        const int64_t id = depth - level;
        // Categories take their level as header level, entries their parent's.
        rows.push_back({ id, level == 0 ? 0 : id + 1, level % 3 == 2 ? citEntry : citCategory, 0 });
    }
    writeRows(rows);
    load();

    const TTreeListNode *node = FTree.Root();
    // Follows the level of the last category passed. Levels 0 to 5 are category, category, entry,
    // category, category, entry, so the expected header levels are 0, 1, 1, 3, 4, 4.
    int32_t headerLevel = 0;
    for (int level = 0; level < depth; ++level) {
        // The fatal check ends the test at the first wrong level. Without it Items(0) could be
        // asked of a node with no children, and one early break would be reported for the whole
        // remaining depth.
        ASSERT_EQ(node->Count(), 1) << "level " << level;
        const auto *row = dynamic_cast<const TCheckListNode *>(node->Items(0));
        ASSERT_NE(row, nullptr) << "level " << level;
        const int64_t id = depth - level;
        ASSERT_EQ(row->ThisItemID(), id) << "level " << level;
        ASSERT_EQ(row->Level(), level);
        ASSERT_EQ(row->ParentID(), level == 0 ? 0 : id + 1) << "level " << level;
        // Read before its parent, the row still knows the parent it was stored under.
        ASSERT_EQ(row->ParentIDOld(), row->ParentID()) << "level " << level;
        ASSERT_FALSE(row->SortOrParentChanged()) << "level " << level;
        ASSERT_FALSE(row->IsChanged()) << "level " << level;
        if (row->ItemType() == citCategory)
            headerLevel = level;
        ASSERT_EQ(row->HeaderLevel(), headerLevel) << "level " << level;
        node = row;
    }
    EXPECT_EQ(node->Count(), 0);
    // A new store over the filled tree lists its rows without another Load(), so this also counts
    // what the walk above could have missed.
    EXPECT_EQ(TRowStore(FTree, *FInfos).Rows().size(), depth);
    // Saving the unchanged list writes nothing.
    const QString before = value(QStringLiteral("SELECT total_changes()"));
    TRowStore(FTree, *FInfos).Save(0);
    EXPECT_EQ(value(QStringLiteral("SELECT total_changes()")), before);
    // Closing the list frees the nested rows.
    FTree.Clear();
    EXPECT_EQ(FTree.Root()->Count(), 0);
}

TEST_F(DeepNestingTest, DeletingTheTopOfANestedListTombstonesEveryRowBelowIt)
{
    // Rows 1 to 3000 form one chain, row 2 below row 1 and so on. Row 3001 stands beside the chain
    // at the top with sort 1 and shows that the deletion does not spread sideways.
    constexpr int depth = 3000;
    std::vector<Row> rows;
    for (int level = 0; level < depth; ++level)
        rows.push_back({ level + 1, level, citEntry, 0 });
    rows.push_back({ depth + 1, 0, citEntry, 1 });
    writeRows(rows);
    load();
    ASSERT_EQ(FTree.Root()->Count(), 2);
    auto *top = dynamic_cast<TCheckListNode *>(FTree.Root()->Items(0));
    ASSERT_EQ(top->ThisItemID(), 1);
    // Only the top row is marked; Save() has to carry the state down to the other 2999 rows, which
    // gives 3000 records with State 1.
    top->SetState(Deleted);
    TRowStore(FTree, *FInfos).Save(0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Checklists] WHERE [State] = 1")), depth);
    EXPECT_EQ(value(QStringLiteral("SELECT IFNULL([State], 0) FROM [Checklists] WHERE [ID] = :p1"),
                  { big(depth + 1) }),
        QStringLiteral("0"));
    // Nothing below the tombstone takes part in a further save.
    for (const TCheckListNode *row : TRowStore(FTree, *FInfos).Rows())
        EXPECT_EQ(row->EditAndSave(), row->ThisItemID() == depth + 1) << row->ThisItemID();
}

TEST_F(DeepNestingTest, RowsReadBeforeTheirParentAndLayoutKeepTheirLayoutAndPlace)
{
    {
        // These infos and this tree end with the block, so the checks further down can see only
        // what was read back from the database.
        TListInfos infos;
        infos.ListID = FListID;
        // Insert() returns an index, which GetItem() turns into the pointer that the second entry
        // is given as its layout.
        TListLayout *own = infos.LayoutList()->GetItem(
            infos.LayoutList()->Insert(makeLayout(&infos, QStringLiteral("Eigenes"))));
        TTreeList tree;
        TCheckListItemNode *category
            = addRow(tree.Root(), &infos, citCategory, infos.LayoutList()->HeaderLayout());
        addRow(category, &infos, citEntry, infos.LayoutList()->DefaultLayout());
        addRow(category, &infos, citEntry, own);
        TRowStore(tree, infos).Save(0);
    }
    // The query (by sort) now gives both entries, then their category, then the layout.
    database().ExecSQL(QStringLiteral("UPDATE [Checklists] SET [Sort] = 50 WHERE [Type] = 2"));
    // Layouts are records of the same table, here type 1, while type 2 is the category whose
    // stored sort of 50 is checked below. With 99 the layout comes after the rows that refer to
    // it.
    database().ExecSQL(QStringLiteral("UPDATE [Checklists] SET [Sort] = 99 WHERE [Type] = 1"));
    load();

    ASSERT_EQ(FTree.Root()->Count(), 1);
    const auto *category = dynamic_cast<const TCheckListNode *>(FTree.Root()->Items(0));
    ASSERT_NE(category, nullptr);
    ASSERT_EQ(category->Count(), 2);
    const auto *first = dynamic_cast<const TCheckListNode *>(category->Items(0));
    const auto *second = dynamic_cast<const TCheckListNode *>(category->Items(1));
    EXPECT_EQ(category->OwnLayout(), FInfos->LayoutList()->HeaderLayout());
    EXPECT_EQ(first->OwnLayout(), FInfos->LayoutList()->DefaultLayout());
    ASSERT_NE(second->OwnLayout(), nullptr);
    EXPECT_EQ(second->OwnLayout()->DisplayName(), QStringLiteral("Eigenes"));
    // The layout must be the very object in the list of the infos, not an equal copy, hence the
    // comparison of pointers.
    EXPECT_EQ(second->OwnLayout(), FInfos->LayoutList()->GetItemByID(second->LayoutID()));
    // Each row's current sort is its place, and its stored parent is the category.
    EXPECT_EQ(first->Sort(), 0);
    EXPECT_EQ(second->Sort(), 1);
    EXPECT_EQ(category->Sort(), 0);
    // The sort as read from the database stays available beside the current one: 50 was stored,
    // but as the only row at the top the category has place 0.
    EXPECT_EQ(category->StoredData().Sort, 50);
    for (const TCheckListNode *row : { first, second }) {
        EXPECT_EQ(row->ParentIDOld(), category->ThisItemID());
        EXPECT_FALSE(row->SortOrParentChanged());
        // An entry takes the header level of its category, which is at level 0, although it was
        // read before that category.
        EXPECT_EQ(row->HeaderLevel(), 0);
    }
}

TEST_F(DeepNestingTest, RowsThatAreTheirOwnAncestorAreRefused)
{
    struct Case
    {
        const char *Name;
        std::vector<Row> Rows;
        int64_t PictureParent; // 0: no picture
    };
    // The first case has a sound row 1 beside the loop of 2 and 3, and still the whole list is
    // refused. In the second, 4, 6 and 5 lead round in a circle and no row is at the top. In the
    // third, row 10 is not in the loop but cannot reach the top through it.
    const Case cases[] = {
        { "two rows pointing at each other",
            { { 1, 0, citCategory, 0 }, { 2, 3, citEntry, 0 }, { 3, 2, citEntry, 1 } }, 0 },
        { "a loop of three",
            { { 4, 6, citCategory, 0 }, { 5, 4, citEntry, 0 }, { 6, 5, citEntry, 0 } }, 0 },
        { "a row hanging below a loop",
            { { 7, 0, citCategory, 0 }, { 8, 9, citEntry, 0 }, { 9, 8, citEntry, 0 },
                { 10, 9, citEntry, 0 } },
            0 },
        { "a picture below a loop", { { 11, 12, citEntry, 0 }, { 12, 11, citEntry, 0 } }, 11 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one list, so the rows of the case before have to go; a loop left behind
        // would get the next case refused for the wrong reason.
        database().ExecSQL(QStringLiteral("DELETE FROM [Checklists]"));
        database().ExecSQL(QStringLiteral("DELETE FROM [Images]"));
        writeRows(c.Rows);
        if (c.PictureParent > 0)
            writePictureRow(1, c.PictureParent);
        try {
            load();
            // Reached only if load() returns normally. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << "the list was opened";
        } catch (const db::EDatabaseHandlerException &e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String("is its own ancestor"))) << e.what();
        }
        // Nothing of the refused list is shown.
        EXPECT_EQ(FTree.Root()->Count(), 0);
    }
}

TEST_F(DeepNestingTest, ARowNamingItselfAsParentStaysAtTheTop)
{
    // A row that is its own parent is the one circle that is accepted: row 1 is treated as a top
    // row, and row 2 hangs below it as usual.
    writeRows({ { 1, 1, citEntry, 0 }, { 2, 1, citEntry, 0 } });
    load();
    ASSERT_EQ(FTree.Root()->Count(), 1);
    const auto *row = dynamic_cast<const TCheckListNode *>(FTree.Root()->Items(0));
    EXPECT_EQ(row->ThisItemID(), 1);
    ASSERT_EQ(row->Count(), 1);
    EXPECT_EQ(dynamic_cast<const TCheckListNode *>(row->Items(0))->ThisItemID(), 2);
}

// --- structure folders ---

TEST_F(DeepNestingTest, FoldersNestedFortyThousandDeepLoadBelowTheirParents)
{
    constexpr int depth = 40000;
    // Also removes the record of the list made in SetUp, so the folders written below are the only
    // structure records.
    database().ExecSQL(QStringLiteral("DELETE FROM [Strukture]"));
    database().BeginTransaction();
    db::TDatabaseQuery *insert = database().Prepare(
        QStringLiteral("INSERT INTO [Strukture] ([ID], [ParentID], [Type], [Text], [Expanded]) "
                       "VALUES (:p1, :p2, 0, :p3, :p4)"));
    // The deepest folder first, so that the query (by name) gives children before parents.
    for (int level = 0; level < depth; ++level) {
        const int64_t id = 1000 + level;
        insert->SetParamInt64(0, id);
        // -2 is the ID of the project tree's root. Folder 1000 hangs below it, 1001 below 1000,
        // down to 40999.
        insert->SetParamInt64(1, level == 0 ? -2 : id - 1);
        insert->SetParamString(
            2, QStringLiteral("O%1").arg(depth - level, 6, 10, QLatin1Char('0')));
        insert->SetParamInt32(3, level % 2);
        insert->Execute();
    }
    insert->Unprepare();
    database().CommitTransaction();

    TTreeList projectTree;
    TStruktureItemNode *projectRoot = AddStruktureChild(projectTree.Root(), false);
    projectRoot->Load(stProjTree);
    std::vector<int64_t> seen;
    // The callback records the order in which nodes are reported, which is checked at the end.
    LoadStruktureTrees(database(), projectRoot, nullptr,
        [&](TStruktureItemNode *node) { seen.push_back(node->ID()); });

    const TTreeListNode *node = projectRoot;
    for (int level = 0; level < depth; ++level) {
        ASSERT_EQ(node->Count(), 1) << "level " << level;
        const auto *folder = dynamic_cast<const TStruktureItemNode *>(node->Items(0));
        ASSERT_NE(folder, nullptr);
        ASSERT_EQ(folder->ID(), 1000 + level);
        ASSERT_EQ(folder->ParentTree(), stProjTree);
        ASSERT_EQ(folder->Expanded(), level % 2 == 1) << "level " << level;
        node = folder;
    }
    EXPECT_EQ(node->Count(), 0);
    // Every node after the nodes below it: the deepest first.
    ASSERT_EQ(seen.size(), size_t(depth));
    EXPECT_EQ(seen.front(), 1000 + depth - 1);
    EXPECT_EQ(seen.back(), 1000);
}

TEST_F(DeepNestingTest, FolderLoopsAreShownOnceWithoutTheirChildrenAgain)
{
    // A folder whose ID is that of the project tree's root, below that root: it is shown, but
    // the rows below the root are not loaded below it once more.
    database().ExecSQL(QStringLiteral("DELETE FROM [Strukture]"));
    // A has the ID of the root and names itself as parent, B and C form an ordinary branch, and D
    // and E name each other.
    database().ExecSQL(QStringLiteral(
        "INSERT INTO [Strukture] ([ID], [ParentID], [Type], [Text]) VALUES (-2, -2, 0, 'A'), "
        "(50, -2, 0, 'B'), (51, 50, 0, 'C'), (52, 53, 0, 'D'), (53, 52, 0, 'E')"));
    TTreeList projectTree;
    TStruktureItemNode *projectRoot = AddStruktureChild(projectTree.Root(), false);
    projectRoot->Load(stProjTree);
    int seen = 0;
    LoadStruktureTrees(database(), projectRoot, nullptr, [&](TStruktureItemNode *) { ++seen; });
    ASSERT_EQ(projectRoot->Count(), 2);
    EXPECT_EQ(projectRoot->Items(0)->Texts(0), QStringLiteral("A"));
    // Looking up children by A's ID would find A and B again and never end, so A has to stay
    // without children.
    EXPECT_EQ(projectRoot->Items(0)->Count(), 0);
    EXPECT_EQ(projectRoot->Items(1)->Texts(0), QStringLiteral("B"));
    ASSERT_EQ(projectRoot->Items(1)->Count(), 1);
    EXPECT_EQ(projectRoot->Items(1)->Items(0)->Texts(0), QStringLiteral("C"));
    // The loop D <-> E hangs below no root and is not shown.
    EXPECT_EQ(seen, 3);
}

} // namespace
