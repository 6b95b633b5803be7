/*
 * Checks what happens to a list design when fills are made from it, either linked to the design or
 * copied from it. The fixture saves one design and keeps a dump of its records; tests then load a
 * fill through TRowStore, edit rows, save, often reopen the database, and compare both the fill
 * and the dump. A linked row shows the design's values until the fill has a record of its own,
 * while a copied fill works on its own records. Edits reach the database through the rows' change
 * flags, so these are recomputed after an edit and before Save().
 */
#include "RowTestFixture.h"

#include "checklists/model/StruktureNode.h"

using namespace rowtest;
using platform::rtl::EncodeDateTime;
using platform::rtl::TDateTime;

namespace {

// Design and fills are saved with different stamps, the fill a day later.
const TDateTime DesignStamp = EncodeDateTime(2024, 3, 1, 9, 0, 0, 0);
const TDateTime FillStamp = EncodeDateTime(2024, 3, 2, 14, 0, 0, 0);

// Only the day varies: the design uses 1 and the filled-in entry 2, so a date tells which of the
// two it came from.
QVariant dateValue(int Day)
{
    return db::VarFromDateTime(EncodeDateTime(2024, 3, Day, 12, 0, 0, 0));
}

// A list design with values in Values (texts, entries, dates, options) and check states,
// and the fills made from it.
class FillTest : public RowTestBase
{
protected:
    void SetUp() override
    {
        RowTestBase::SetUp();
        FListID = createStrukture(2, QStringLiteral("Abnahme"));
        TListInfos infos;
        infos.ListID = FListID;
        TListLayout *layout = infos.LayoutList()->GetItem(
            infos.LayoutList()->Insert(makeLayout(&infos, QStringLiteral("Standard"))));
        // The tree and infos that write the design are local, so a test has to read the design or
        // fill from the database.
        TTreeList tree;
        auto *category
            = addRow(tree.Root(), &infos, citCategory, infos.LayoutList()->HeaderLayout());
        category->SetText(QStringLiteral("Rohbau"));
        for (int i = 0; i < 2; ++i) {
            auto *entry = addRow(category, &infos, citEntry, layout);
            entry->SetText(QStringLiteral("Punkt %1").arg(i + 1));
            entry->Texts().SetValue(FColumns.Basis, QStringLiteral("Norm %1").arg(i + 1));
            entry->Edits().SetValue(FColumns.Action, QStringLiteral("Vorgabe %1").arg(i + 1));
            entry->Edits().SetValue(FColumns.Date, dateValue(1));
            // The null ID is the key of the row's note, beside the entries kept under a column's
            // ID.
            entry->Edits().SetValue(QUuid(), QStringLiteral("Hinweis der Vorlage"));
            entry->Bools().SetValue(FColumns.No, true);
            fillOptions(entry, FColumns.Radio, lctRadioList,
                { QStringLiteral("gut"), QStringLiteral("schlecht") });
        }
        TRowStore(tree, infos).Save(DesignStamp);
        FDesignValues = designValues();
        FDesignRows = designRows();
        // Five Values records for each of the two entries: the Basis text, the action, the date
        // and two options. Note and check state are kept in the row's own record and add nothing
        // here. A failed assertion in SetUp() also keeps the test body from running.
        ASSERT_EQ(FDesignValues.size(), 10);
    }

    // The design's Values and Checklists records are byte for byte as they were written.
    void expectDesignUnchanged()
    {
        // Dumps are compared as a whole, so a changed field, an added record and a missing one are
        // all noticed.
        EXPECT_EQ(designValues(), FDesignValues);
        EXPECT_EQ(designRows(), FDesignRows);
    }

    QStringList designRows()
    {
        // A record without a fill, with FillID NULL or 0, belongs to the design. Rows of fills
        // made from this list are left out by that condition.
        return dump(QStringLiteral("Checklists"),
            QStringLiteral("[ListID] = %1 AND IFNULL([FillID], 0) = 0").arg(FListID));
    }

    QStringList designValues()
    {
        // Not limited to FListID, so a second design copied from this one would also appear here.
        // The comparison therefore fits only tests that have not copied the design as a list.
        return dump(QStringLiteral("Values"), QStringLiteral("IFNULL([FillID], 0) = 0"));
    }

    std::unique_ptr<TListInfos> fillInfos(TCopyState CopyState, int64_t FillID)
    {
        auto infos = std::make_unique<TListInfos>();
        // ListID stays that of the design for a fill too; FillID names the fill, and CopyState
        // decides whether rows are read as linked or as copied.
        infos->ListID = FListID;
        infos->FillID = FillID;
        infos->CopyState = CopyState;
        infos->StruktureType = 5;
        return infos;
    }

    // Reads the list into Tree; its entries.
    QList<TCheckListNode *> loadEntries(TTreeList &Tree, TListInfos &Infos)
    {
        // The store ends with this method, but the rows belong to Tree, so the returned pointers
        // hold as long as Tree does and is not cleared.
        TRowStore store(Tree, Infos);
        store.Load();
        return entries(store);
    }

    QList<TCheckListNode *> entries(TRowStore &Store)
    {
        QList<TCheckListNode *> result;
        for (TCheckListNode *row : Store.Rows()) {
            // Leaves out categories and other rows, so index 0 is "Punkt 1" and index 1 "Punkt 2"
            // wherever they stand in the list.
            if (row->ItemType() == citEntry)
                result << row;
        }
        return result;
    }

    // Fills in both entries the way a user would in a fill page.
    void fillIn(const QList<TCheckListNode *> &Entries)
    {
        // Expects both entries. The first changes its action, date, note, check states and one
        // option text; the second changes its action and removes its date.
        TCheckListNode *first = Entries[0];
        first->Edits().SetValue(FColumns.Action, QStringLiteral("erledigt"));
        first->Edits().SetValue(FColumns.Date, dateValue(2));
        first->Edits().SetValue(QUuid(), QStringLiteral("vor Ort gepr\u00FCft"));
        first->Bools().SetValue(FColumns.No, false);
        first->Bools().SetValue(FColumns.Yes, true);
        first->GetList(FColumns.Radio, lctRadioList)
            ->Items(0)
            ->SetValue(QStringLiteral("sehr gut"));
        // Setting a value does not replace these calls: they compare the row with its stored state
        // and set the flags Save() goes by. CheckItemChanged() covers the option lists, and
        // CheckDataChanged() the row's other data.
        first->CheckItemChanged();
        first->CheckDataChanged();
        TCheckListNode *second = Entries[1];
        second->Edits().SetValue(FColumns.Action, QStringLiteral("offen"));
        // The date is marked for removal, not taken out at once. Saving turns the mark into an
        // empty record in a linked fill and deletes the record in a copied one.
        second->Edits().Find(FColumns.Date)->SetEditState(eaRemove);
        second->CheckDataChanged();
    }

    // A copied fill and a copied design made now hold only the values of the remaining
    // (first) entry, none without its row.
    void expectCopiesWithoutTheRemovedEntry()
    {
        // Two trees are needed, as a copied fill is created below a project and a copied design
        // below the list root. Both copy from the same design, named by its GUID and ID.
        TTreeList structure;
        TStruktureItemNode *lists = AddStruktureChild(structure.Root(), false);
        lists->Load(stListTree);
        TTreeList projects;
        TStruktureItemNode *root = AddStruktureChild(projects.Root(), false);
        root->Load(stProjTree);
        const QString listGuid
            = value(QStringLiteral("SELECT [UniqueID] FROM [Strukture] WHERE [ID]=:p1"),
                { QVariant(qlonglong(FListID)) });
        TStruktureItemNode *project
            = root->CreateItem(stkProject, csItem, QStringLiteral("Haus"), QString(), 0);
        const int64_t fillID
            = project->CreateItem(stkFill, csCopy, QStringLiteral("Kopie"), listGuid, FListID)
                  ->ID();
        const int64_t copyID
            = lists->CreateItem(stkList, csItem, QStringLiteral("Abnahme 2"), listGuid, FListID)
                  ->ID();
        // Fill and list copies both have IDs from the Strukture table, so one query with FillID or
        // ListID serves either.
        for (const int64_t id : { fillID, copyID }) {
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Values] WHERE ([FillID]=:p1 OR "
                                           "[ListID]=:p1) AND [ItemID] IS NULL"),
                          { QVariant(qlonglong(id)) }),
                0);
            // Only the remaining entry's five values were copied.
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Values] WHERE [FillID]=:p1 OR "
                                           "([ListID]=:p1 AND IFNULL([FillID], 0) = 0)"),
                          { QVariant(qlonglong(id)) }),
                FDesignValues.size() / 2)
                << id;
        }
    }

    int64_t FListID = 0;
    Columns FColumns;
    // Dumps taken right after the design was saved. A test that changes the design itself has to
    // take the affected one again.
    QStringList FDesignValues;
    QStringList FDesignRows;
};

} // namespace

TEST_F(FillTest, ALinkedFillWritesRecordsOfItsOwnAndLeavesItsDesignAlone)
{
    // The last argument links the fill to its design; no row is copied at this point.
    const int64_t fillID = createStrukture(3, QStringLiteral("Begehung 1"), FListID);
    {
        auto infos = fillInfos(csLink, fillID);
        TTreeList tree;
        const auto rows = loadEntries(tree, *infos);
        ASSERT_EQ(rows.size(), 2);
        // An unfilled linked row shows its design row's values and note.
        EXPECT_EQ(rows[0]->ThisItemID(), 0);
        EXPECT_GT(rows[0]->ListItemID(), 0);
        EXPECT_EQ(
            rows[0]->Edits().GetValue(FColumns.Action).toString(), QStringLiteral("Vorgabe 1"));
        EXPECT_EQ(
            rows[0]->Edits().GetValue(QUuid()).toString(), QStringLiteral("Hinweis der Vorlage"));
        EXPECT_EQ(rows[0]->EditMode(), emNote);
        EXPECT_FALSE(rows[0]->IsChanged());

        fillIn(rows);
        TRowStore(tree, *infos).Save(FillStamp);

        expectDesignUnchanged();
        // Each saved fill row is a record of its own pointing at its design row.
        for (TCheckListNode *row : rows) {
            // ThisItemID() was 0 before saving and now holds the ID of the new record.
            const auto stored = record(QStringLiteral("Checklists"), row->ThisItemID());
            EXPECT_EQ(stored[QStringLiteral("FillID")], QString::number(fillID));
            EXPECT_EQ(stored[QStringLiteral("CopyState")], QStringLiteral("1"));
            EXPECT_EQ(stored[QStringLiteral("ItemID")], QString::number(row->ListItemID()));
            EXPECT_NE(stored[QStringLiteral("Created")], QStringLiteral("NULL"));
        }
        // The first row: action, date and its copy of the changed option list (two options);
        // the second row: action and the empty record that hides the design's date.
        EXPECT_EQ(count(QStringLiteral(
                            "SELECT COUNT(*) FROM [Values] WHERE [FillID]=:p1 AND [CopyState]=1"),
                      { QVariant(qlonglong(fillID)) }),
            6);
        EXPECT_EQ(count(QStringLiteral(
                            "SELECT COUNT(*) FROM [Values] WHERE [FillID]=:p1 AND [ItemID]=:p2"),
                      { QVariant(qlonglong(fillID)), QVariant(qlonglong(rows[0]->ThisItemID())) }),
            4);
        for (TCheckListNode *row : rows)
            EXPECT_FALSE(row->IsChanged());
        // Saving again writes nothing.
        const QStringList all = dump(QStringLiteral("Values"), QStringLiteral("1=1"));
        // The later stamp must not matter: with no change flag set, Save() leaves the records
        // alone.
        TRowStore(tree, *infos).Save(FillStamp + 1);
        EXPECT_EQ(dump(QStringLiteral("Values"), QStringLiteral("1=1")), all);
    }

    // Closing and opening the database again means that the checks below see stored data, not the
    // rows edited above.
    reopen();
    auto infos = fillInfos(csLink, fillID);
    TTreeList tree;
    const auto rows = loadEntries(tree, *infos);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->Edits().GetValue(FColumns.Action).toString(), QStringLiteral("erledigt"));
    EXPECT_EQ(rows[0]->Edits().GetValue(FColumns.Date), dateValue(2));
    EXPECT_EQ(
        rows[0]->Edits().GetValue(QUuid()).toString(), QStringLiteral("vor Ort gepr\u00FCft"));
    EXPECT_TRUE(rows[0]->Bools().GetValue(FColumns.Yes));
    EXPECT_FALSE(rows[0]->Bools().GetValue(FColumns.No));
    // The fill did not touch this text, so it is still read from the design row.
    EXPECT_EQ(rows[0]->Texts().GetValue(FColumns.Basis).toString(), QStringLiteral("Norm 1"));
    // The edited option text and the removed date of the fill come back as the fill left them.
    const TOptionList *radio = rows[0]->GetList(FColumns.Radio, lctRadioList);
    ASSERT_EQ(radio->Count(), 2);
    EXPECT_EQ(radio->Items(0)->Value(), QStringLiteral("sehr gut"));
    // One changed option copies the whole list into the fill, so the unchanged second option has
    // to be there too.
    EXPECT_EQ(radio->Items(1)->Value(), QStringLiteral("schlecht"));
    EXPECT_EQ(rows[1]->Edits().GetValue(FColumns.Action).toString(), QStringLiteral("offen"));
    EXPECT_TRUE(db::VarIsEmptyOrNull(rows[1]->Edits().GetValue(FColumns.Date)));
    // The second entry did not change its options and still shows the design's "gut", although the
    // first entry's list now differs.
    EXPECT_EQ(
        rows[1]->GetList(FColumns.Radio, lctRadioList)->Items(0)->Value(), QStringLiteral("gut"));
    for (TCheckListNode *row : TRowStore(tree, *infos).Rows())
        EXPECT_FALSE(row->IsChanged());

    // The design itself still reads as it was written.
    TListInfos design;
    // Without a FillID the store reads the design's own rows.
    design.ListID = FListID;
    TTreeList designTree;
    TRowStore designStore(designTree, design);
    designStore.Load();
    const auto designRows = entries(designStore);
    EXPECT_EQ(
        designRows[0]->Edits().GetValue(FColumns.Action).toString(), QStringLiteral("Vorgabe 1"));
    EXPECT_TRUE(designRows[0]->Bools().GetValue(FColumns.No));
}

// A linked fill writes a record of its own only for a design row it changed: recomputing
// every row's change flags (as the pages do when the selection leaves a row or rows are
// numbered again) writes nothing, an answer writes the answered row but not its category,
// and hiding the closure text writes the closure's record.
TEST_F(FillTest, ALinkedFillWritesNoCopyOfADesignRowItDidNotChange)
{
    int64_t categoryID = 0;
    {
        TListInfos design;
        design.ListID = FListID;
        TTreeList tree;
        TRowStore store(tree, design);
        store.Load();
        // Adds a fourth row to the saved design, a closure text at the top level.
        auto *closure = addRow(tree.Root(), &design, citClosureText, design.LayoutList()->DefaultLayout());
        closure->SetValue(1, QStringLiteral("{\\rtf1\\ansi Ort, Datum, Unterschrift\\par}"));
        TRowStore(tree, design).Save(DesignStamp);
        categoryID = store.Rows()[0]->ThisItemID();
    }
    // The closure row changed the design on purpose, so the row dump is renewed. The dump of
    // Values still holds, because the closure text adds no record there.
    FDesignRows = designRows();
    const int64_t fillID = createStrukture(3, QStringLiteral("Begehung 2"), FListID);
    const QVariant fill = QVariant(qlonglong(fillID));
    const auto fillRows = [&] {
        // Gives one "type:parent" pair for each row record of the fill, joined by commas. Without
        // records GROUP_CONCAT yields NULL, which value() returns as the text "NULL".
        return value(QStringLiteral("SELECT GROUP_CONCAT([Type] || ':' || IFNULL([ParentID], '')) "
                                    "FROM [Checklists] WHERE [FillID] = :p1"),
            { fill });
    };
    auto infos = fillInfos(csLink, fillID);
    const auto load = [&](TTreeList &Tree) {
        reopen();
        TRowStore store(Tree, *infos);
        store.Load();
        // The list of rows is returned by value, since the store ends here; the rows themselves
        // live in Tree.
        return store.Rows();
    };
    {
        TTreeList tree;
        const auto rows = load(tree);
        ASSERT_EQ(rows.size(), 4);
        for (TCheckListNode *row : rows) {
            row->CheckSortChanged();
            row->CheckItemChanged();
            row->CheckDataChanged();
            EXPECT_FALSE(row->IsChanged()) << row->ItemType();
        }
        TRowStore(tree, *infos).Save(FillStamp);
        EXPECT_EQ(fillRows(), QStringLiteral("NULL"));

        // Row 2 is the second entry, after the category and the first entry. Type 3 is an entry,
        // and its stored parent is the design's category, because the fill has no category record
        // of its own.
        rows[2]->Bools().SetValue(FColumns.Yes, true);
        rows[2]->CheckDataChanged();
        TRowStore(tree, *infos).Save(FillStamp + 1);
        EXPECT_EQ(fillRows(), QStringLiteral("3:%1").arg(categoryID));
        expectDesignUnchanged();
    }
    {
        TTreeList tree;
        const auto rows = load(tree);
        ASSERT_EQ(rows.size(), 4);
        // The fill's record names a design row as parent, so loading must place it below the
        // linked category and not at the top.
        EXPECT_EQ(rows[2]->Parent(), rows[0]);
        EXPECT_TRUE(rows[2]->Bools().GetValue(FColumns.Yes));
        ASSERT_EQ(rows[3]->ItemType(), citClosureText);
        rows[3]->SetIsHidden(true);
        TRowStore(tree, *infos).Save(FillStamp + 2);
        // The closure is type 201 with parent 0, written beside the entry's record from the save
        // before.
        EXPECT_EQ(fillRows(), QStringLiteral("3:%1,201:0").arg(categoryID));
    }
    TTreeList tree;
    const auto rows = load(tree);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[3]->CurrentData().IsHidden);
}

// A linked fill that removes every option of its design's list keeps the list empty after
// a reload, both when it still showed the design's options and when it had taken the list over
// before; the design's records stay as they are. Options added later replace the design's again.
TEST_F(FillTest, ALinkedFillThatEmptiesAnOptionListKeepsItEmpty)
{
    for (const bool takenOver : { false, true }) {
        SCOPED_TRACE(takenOver ? "list taken over before" : "design's options");
        // Each round uses a new fill of the same design, so the second does not start from the
        // emptied list of the first.
        const int64_t fillID = createStrukture(3, QStringLiteral("Begehung leer"), FListID);
        auto infos = fillInfos(csLink, fillID);
        const auto reload = [&](TTreeList &Tree) {
            reopen();
            const auto rows = loadEntries(Tree, *infos);
            EXPECT_EQ(rows.size(), 2);
            return rows;
        };
        if (takenOver) {
            TTreeList tree;
            const auto rows = loadEntries(tree, *infos);
            // Changing one option text makes the fill write copies of both options, which are then
            // the records to be removed below.
            rows[0]
                ->GetList(FColumns.Radio, lctRadioList)
                ->Items(0)
                ->SetValue(QStringLiteral("sehr gut"));
            rows[0]->CheckItemChanged();
            TRowStore(tree, *infos).Save(FillStamp);
        }
        {
            TTreeList tree;
            const auto rows = reload(tree);
            TOptionList *radio = rows[0]->GetList(FColumns.Radio, lctRadioList);
            ASSERT_EQ(radio->Count(), 2);
            for (const auto &option : *radio)
                option->SetEditState(eaRemove);
            rows[0]->CheckItemChanged();
            ASSERT_TRUE(rows[0]->IsChanged());
            TRowStore(tree, *infos).Save(FillStamp + 1);
            EXPECT_FALSE(rows[0]->IsChanged());
            // The dump is taken after the emptied list was saved. An identical dump after another
            // save shows that the empty state is not written again.
            const QStringList all = dump(QStringLiteral("Values"), QStringLiteral("1=1"));
            TRowStore(tree, *infos).Save(FillStamp + 2);
            EXPECT_EQ(dump(QStringLiteral("Values"), QStringLiteral("1=1")), all);
        }
        expectDesignUnchanged();
        {
            TTreeList tree;
            const auto rows = reload(tree);
            TOptionList *radio = rows[0]->GetList(FColumns.Radio, lctRadioList);
            // A list without live options must not fall back to the design's two, while the second
            // entry, untouched by the fill, still shows them.
            EXPECT_EQ(radio->Count(), 0);
            EXPECT_FALSE(rows[0]->IsChanged());
            EXPECT_EQ(rows[1]->GetList(FColumns.Radio, lctRadioList)->Count(), 2);
            radio->Add(std::make_unique<TOptionItem>(
                radio, QStringLiteral("neu"), 0, 0, QUuid::createUuid()));
            rows[0]->CheckItemChanged();
            TRowStore(tree, *infos).Save(FillStamp + 3);
        }
        TTreeList tree;
        const auto rows = reload(tree);
        const TOptionList *radio = rows[0]->GetList(FColumns.Radio, lctRadioList);
        // One and not three: once the fill has options of its own, they are not mixed with the
        // design's.
        ASSERT_EQ(radio->Count(), 1);
        EXPECT_EQ(radio->Items(0)->Value(), QStringLiteral("neu"));
        expectDesignUnchanged();
    }
}

TEST_F(FillTest, ACopiedFillChangesOnlyItsOwnCopies)
{
    TTreeList projects;
    TStruktureItemNode *root = AddStruktureChild(projects.Root(), false);
    root->Load(stProjTree);
    TStruktureItemNode *project
        = root->CreateItem(stkProject, csItem, QStringLiteral("Haus"), QString(), 0);
    const QString listGuid
        = value(QStringLiteral("SELECT [UniqueID] FROM [Strukture] WHERE [ID]=:p1"),
            { QVariant(qlonglong(FListID)) });
    // csCopy copies the design's values into the fill right away, so there are ten records before
    // the fill is opened.
    TStruktureItemNode *fill
        = project->CreateItem(stkFill, csCopy, QStringLiteral("Kopie"), listGuid, FListID);
    const int64_t fillID = fill->ID();
    const QStringList copied
        = dump(QStringLiteral("Values"), QStringLiteral("[FillID] = %1").arg(fillID));
    ASSERT_EQ(copied.size(), FDesignValues.size());

    auto infos = fillInfos(csCopy, fillID);
    TTreeList tree;
    const auto rows = loadEntries(tree, *infos);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->Edits().GetValue(FColumns.Action).toString(), QStringLiteral("Vorgabe 1"));
    fillIn(rows);
    TRowStore(tree, *infos).Save(FillStamp);

    expectDesignUnchanged();
    // The copies were updated in place; the removed date of the second entry is gone.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Values] WHERE [FillID]=:p1"),
                  { QVariant(qlonglong(fillID)) }),
        FDesignValues.size() - 1);
    EXPECT_EQ(value(QStringLiteral("SELECT [Data] FROM [Values] WHERE [FillID]=:p1 AND "
                                   "[ItemID]=:p2 AND [ValueID]=:p3"),
                  { QVariant(qlonglong(fillID)), QVariant(qlonglong(rows[0]->ThisItemID())),
                      FColumns.Action.toString(QUuid::WithoutBraces) }),
        QStringLiteral("erledigt"));
    // Type 4 selects the option records. Sorting puts the edited first option in the row that
    // value() returns.
    EXPECT_EQ(value(QStringLiteral("SELECT [Data] FROM [Values] WHERE [FillID]=:p1 AND "
                                   "[ItemID]=:p2 AND [Type]=4 ORDER BY [Sort]"),
                  { QVariant(qlonglong(fillID)), QVariant(qlonglong(rows[0]->ThisItemID())) }),
        QStringLiteral("sehr gut"));
}

TEST_F(FillTest, ALinkedRowFallsBackToItsDesignRowsColour)
{
    // Gives both design entries the back colour 0, black, which the linked rows then inherit.
    database().ExecSQL(QStringLiteral("UPDATE [Checklists] SET [HighlightBackColor] = 0 "
                                      "WHERE [Type] = 3 AND [ListID] = :p1"),
        { QVariant(qlonglong(FListID)) });
    const int64_t fillID = createStrukture(3, QStringLiteral("Begehung 2"), FListID);
    auto infos = fillInfos(csLink, fillID);
    TTreeList tree;
    const auto rows = loadEntries(tree, *infos);
    ASSERT_EQ(rows.size(), 2);
    TCheckListNode *row = rows[0];
    EXPECT_EQ(row->HighlightBack(), 0);
    // The text colour follows from the back colour: white on black, and black once the bright
    // 0x00FFFF is set.
    EXPECT_EQ(row->HighlightText(), 0xFFFFFF);
    row->SetHighlightBack(0x00FFFF);
    EXPECT_EQ(row->HighlightText(), 0);
    // Setting no colour does not leave the row without one: the design row's black shows through
    // again, and HighlightBase still holds it.
    row->SetHighlightBack(TCheckListData::ColorNoneValue);
    EXPECT_EQ(row->HighlightBack(), 0);
    EXPECT_EQ(row->HighlightText(), 0xFFFFFF);
    EXPECT_EQ(row->CurrentData().HighlightBase, 0);
}

namespace {

// A deleted row takes its values along: copying the design or making a copied fill of it
// afterwards gives no value without its row.
TEST_F(FillTest, ARowTombstoneTakesItsValuesAlongIntoEveryCopy)
{
    {
        TListInfos infos;
        infos.ListID = FListID;
        TTreeList tree;
        TRowStore store(tree, infos);
        store.Load();
        const auto rows = entries(store);
        ASSERT_EQ(rows.size(), 2);
        rows[1]->SetState(Deleted);
        store.Save(FillStamp);
        // The row's values must carry State 1 as well; a NULL state counts as live, hence IFNULL.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Values] WHERE [ItemID]=:p1 AND "
                                       "IFNULL([State], 0) <> 1"),
                      { QVariant(qlonglong(rows[1]->ThisItemID())) }),
            0);
    }
    expectCopiesWithoutTheRemovedEntry();
}

// A row that another program marked as removed (its values still live, as a device or an
// older version leaves them) gives no value to a copy either.
TEST_F(FillTest, AValueOfARowMarkedRemovedElsewhereIsNotCopied)
{
    // The entry with the highest ID is the second one. Only its row is marked, its values stay as
    // they were.
    database().ExecSQL(QStringLiteral("UPDATE [Checklists] SET [State] = 1 WHERE [ID] = (SELECT "
                                      "MAX([ID]) FROM [Checklists] WHERE [Type] = :p1 AND "
                                      "[ListID] = :p2)"),
        { int(citEntry), QVariant(qlonglong(FListID)) });
    ASSERT_EQ(
        count(QStringLiteral("SELECT COUNT(*) FROM [Values] WHERE IFNULL([State], 0) = 1"), {}), 0);
    expectCopiesWithoutTheRemovedEntry();
}

// A copied fill reads its own records only, so it still loads when its design is gone.
TEST_F(FillTest, ACopiedFillLoadsAfterItsDesignWasRemoved)
{
    TTreeList projects;
    TStruktureItemNode *root = AddStruktureChild(projects.Root(), false);
    root->Load(stProjTree);
    const QString listGuid
        = value(QStringLiteral("SELECT [UniqueID] FROM [Strukture] WHERE [ID]=:p1"),
            { QVariant(qlonglong(FListID)) });
    TStruktureItemNode *project
        = root->CreateItem(stkProject, csItem, QStringLiteral("Haus"), QString(), 0);
    const int64_t fillID
        = project->CreateItem(stkFill, csCopy, QStringLiteral("Kopie"), listGuid, FListID)->ID();
    {
        auto infos = fillInfos(csCopy, fillID);
        TTreeList tree;
        const auto rows = loadEntries(tree, *infos);
        ASSERT_EQ(rows.size(), 2);
        fillIn(rows);
        TRowStore(tree, *infos).Save(FillStamp);
    }
    // The design as the main window finds it.
    TTreeList loaded;
    TStruktureItemNode *loadedRoot = AddStruktureChild(loaded.Root(), false);
    loadedRoot->Load(stProjTree);
    // The tree is built anew from the database, with an empty callback, as none of the loaded
    // nodes needs further work here.
    LoadStruktureTrees(database(), loadedRoot, nullptr, {});
    TStruktureItemNode *design = FindStruktureNodeByGuid(listGuid, loaded);
    ASSERT_NE(design, nullptr);
    ASSERT_TRUE(design->Remove(true));

    reopen();
    // The fill is opened once with the ID of the removed design and once with 0. Either way its
    // rows have to come from the records that carry its FillID.
    for (const int64_t listID : { FListID, int64_t(0) }) {
        auto infos = fillInfos(csCopy, fillID);
        infos->ListID = listID;
        TTreeList tree;
        const auto rows = loadEntries(tree, *infos);
        ASSERT_EQ(rows.size(), 2) << listID;
        // These are the values saved by fillIn() before the design was removed, so both the rows
        // and their edits have outlived it.
        EXPECT_EQ(
            rows[0]->Edits().GetValue(FColumns.Action).toString(), QStringLiteral("erledigt"));
        EXPECT_EQ(rows[0]->GetList(FColumns.Radio, lctRadioList)->Items(0)->Value(),
            QStringLiteral("sehr gut"));
        EXPECT_EQ(rows[1]->Edits().GetValue(FColumns.Action).toString(), QStringLiteral("offen"));
    }
}

} // namespace
