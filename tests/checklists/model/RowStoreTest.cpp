/*
 * Runs the row store against a database: a design of six rows is built in a tree, saved, and then
 * either read back into a new tree or examined with SQL. Every test starts with buildDesign(),
 * which creates the list settings, the layout and the row pointers the rest relies on. save()
 * gives the rows their IDs, so queries keyed by ThisItemID() have to come after it. describe()
 * turns rows into text lines, which makes a saved and a reloaded row comparable without sharing
 * objects.
 */
#include "RowTestFixture.h"

#include "checklists/model/MetaJson.h"

#include "platform/rtl/Exception.h"

using namespace rowtest;
using platform::rtl::EncodeDateTime;
using platform::rtl::TDateTime;

namespace {

QString text(const QVariant &value)
{
    // Null has to be sorted out first so that an empty value gets a visible mark. Dates are
    // printed as a day number with eight decimals; one step in the last place is 0.864 ms, so a
    // lost millisecond still shows.
    if (db::VarIsEmptyOrNull(value))
        return QStringLiteral("<null>");
    if (db::VarIsDate(value))
        return QString::number(db::VarToDateTime(value), 'f', 8);
    return value.toString();
}

// Everything a row holds that is stored, one line per field, for comparing a row before and
// after a reload field by field.
QStringList describe(const TCheckListNode &row)
{
    // The line with the IDs and the parent has to stay first: the record filter test drops it with
    // removeFirst() because its two rows have different parents.
    QStringList lines;
    const auto &now = row.CurrentData();
    lines << QStringLiteral("type %1 id %2 guid %3 item %4 parent %5")
                 .arg(row.ItemType())
                 .arg(row.ThisItemID())
                 .arg(row.ItemGuID())
                 .arg(row.ListItemID())
                 .arg(row.ParentID());
    // A rich text is edited in tree column 1.
    lines << QStringLiteral("text %1").arg(
        IsRichTextItemType(row.ItemType()) ? row.Texts(1) : now.Text);
    // The null GUID addresses the row's own base text and note, which are stored in the Checklists
    // record itself and not under a column.
    lines << QStringLiteral("base %1 note %2")
                 .arg(row.GetText(QUuid(), lctText), row.GetText(QUuid(), lctEdit));
    lines << QStringLiteral("layout %1 sort %2 intent %3 hidden %4 state %5")
                 .arg(now.LayoutID)
                 .arg(now.Sort)
                 .arg(now.Intent)
                 .arg(now.IsHidden)
                 .arg(now.ItemState);
    lines << QStringLiteral("colours %1 %2 %3")
                 .arg(now.HighlightBase)
                 .arg(now.HighlightBack)
                 .arg(now.HighlightText);
    // Pictures have no stored item stamp.
    lines << QStringLiteral("stamps %1 %2 %3 %4")
                 .arg(row.CreatedTime(), 0, 'f', 8)
                 .arg(row.ItemType() == citImage ? 0.0 : row.ChangedItemTime(), 0, 'f', 8)
                 .arg(row.ChangedDataTime(), 0, 'f', 8)
                 .arg(row.ChangedSortTime(), 0, 'f', 8);
    // The entry under the null GUID is left out here and among the edits below, because the "base
    // ... note" line already covers it.
    for (const auto &[id, item] : row.Texts())
        if (!id.isNull())
            lines << QStringLiteral("text %1 = %2 (%3)")
                         .arg(id.toString(), text(item->Value()))
                         .arg(item->ID());
    for (const auto &[id, item] : row.Edits())
        if (!id.isNull())
            lines << QStringLiteral("edit %1 = %2 (%3)")
                         .arg(id.toString(), text(item->Value()))
                         .arg(item->ID());
    // Only true flags are listed. A flag set to false is not stored, so a line for it would exist
    // before a reload and be gone afterwards.
    for (const auto &[id, item] : row.Bools())
        if (item->Value())
            lines << QStringLiteral("bool %1 = %2").arg(id.toString()).arg(item->Value());
    for (const auto &[id, list] : row.Lists()) {
        lines << QStringLiteral("list %1 kind %2").arg(id.toString()).arg(list->ListType());
        for (const auto &option : *list)
            lines << QStringLiteral("  option %1 %2 %3 %4")
                         .arg(option->Value())
                         .arg(option->Index())
                         .arg(option->GuID().toString())
                         .arg(option->ID());
    }
    // The icon is compared by its size alone, 8x6 in the design; its pixels are not looked at.
    if (const auto *picture = dynamic_cast<const TCheckListBildNode *>(&row)) {
        lines << QStringLiteral("picture %1 icon %2x%3 file stamps %4 %5")
                     .arg(picture->FileName())
                     .arg(picture->Icon().width())
                     .arg(picture->Icon().height())
                     .arg(picture->CreatedFileTime(), 0, 'f', 8)
                     .arg(picture->ChangedFileTime(), 0, 'f', 8);
    }
    return lines;
}

QStringList describeAll(const QList<TCheckListNode *> &rows)
{
    QStringList all;
    // The "--" line marks the end of a row, so a line that slips from the end of one row to the
    // start of the next still counts as a difference.
    for (const TCheckListNode *row : rows)
        all << describe(*row) << QStringLiteral("--");
    return all;
}

// A list design with entries, a category, a note, a page header, options, check states,
// date and time values and a picture, saved through the row store.
class RowStoreTest : public RowTestBase
{
protected:
    void SetUp() override
    {
        RowTestBase::SetUp();
        FListID = createStrukture(2, QStringLiteral("Pr\u00FCfliste"));
    }

    std::unique_ptr<TListInfos> newInfos()
    {
        // Carries nothing but the list ID, so layouts found in it after a load must have come from
        // the database.
        auto infos = std::make_unique<TListInfos>();
        infos->ListID = FListID;
        return infos;
    }

    void buildDesign()
    {
        FInfos = newInfos();
        // Insert() returns the index that GetItem() needs. FLayout then points at the item inside
        // the list of FInfos and is replaced together with it.
        FLayout = FInfos->LayoutList()->GetItem(
            FInfos->LayoutList()->Insert(makeLayout(FInfos.get(), QStringLiteral("Standard"))));
        TTreeListNode *root = FTree.Root();
        TListLayoutList *layouts = FInfos->LayoutList();

        FHeader = addRow(root, FInfos.get(), citPageHeader, FLayout);
        FHeader->SetValue(1, QStringLiteral("{\\rtf1 Kopf}"));
        FCategory = addRow(root, FInfos.get(), citCategory, layouts->HeaderLayout());
        FCategory->SetText(QStringLiteral("Rubrik 1"));
        FEntry = addRow(FCategory, FInfos.get(), citEntry, FLayout);
        FEntry->SetText(QStringLiteral("Pr\u00FCfpunkt mit \u00DF"));
        // These calls end up in two places: values under the null GUID go to the Base and Note
        // columns of Checklists, values under a column's GUID become records in Values.
        FEntry->Texts().SetValue(QUuid(), QStringLiteral("DIN 1234"));
        FEntry->Texts().SetValue(FColumns.Basis, QStringLiteral("Herstellerangabe"));
        FEntry->Edits().SetValue(QUuid(), QStringLiteral("Notiz"));
        FEntry->Edits().SetValue(FColumns.Action, QStringLiteral("nachbessern"));
        FEntry->Edits().SetValue(
            FColumns.Date, db::VarFromDateTime(EncodeDateTime(2024, 6, 3, 10, 0, 0, 0)));
        FEntry->Edits().SetValue(
            FColumns.Time, db::VarFromDateTime(EncodeDateTime(2024, 1, 15, 7, 30, 0, 0)));
        FEntry->Bools().SetValue(FColumns.Yes, true);
        FEntry->Bools().SetValue(FColumns.No, false);
        // Three radio options and one check option, together with the Basis, Action, Date and Time
        // values, make eight Values records for this entry. Yes and No do not count, as they go to
        // the Bool column of Checklists.
        fillOptions(FEntry, FColumns.Radio, lctRadioList,
            { QStringLiteral("gut"), QStringLiteral("mittel"), QStringLiteral("schlecht") });
        fillOptions(FEntry, FColumns.Check, lctCheckList, { QStringLiteral("Riss") });
        FEntry->SetIntent(2);
        FEntry->SetHighlightBack(0x00FFFF);
        FSecond = addRow(FCategory, FInfos.get(), citEntry, FLayout);
        FSecond->SetText(QStringLiteral("Zweiter Punkt"));
        // Hidden is stored as State 2; a row that is neither hidden nor deleted has State NULL.
        FSecond->SetIsHidden(true);
        FNote = addRow(root, FInfos.get(), citNote, layouts->ExtrasLayout());
        FNote->Edits().SetValue(QUuid(), QStringLiteral("Schlussbemerkung"));

        // The tree takes over the node, and the returned pointer is cast back to the type just
        // created. The picture becomes a child of the entry, so it precedes FSecond in row order
        // although it is added last.
        auto *picture = static_cast<TCheckListBildNode *>(
            FEntry->AddChild(std::make_unique<TCheckListBildNode>()));
        picture->Init(FInfos.get(), writePicture(QStringLiteral("bild.png"), 40, 30, Qt::red),
            writePicture(QStringLiteral("icon.png"), 8, 6, Qt::blue), QStringLiteral("Foto 1.png"),
            layouts->ImagesLayout());
        picture->SetText(QStringLiteral("Ansicht Nord"));
        FPicture = picture;
    }

    // Each save uses a new store, so what has to be written can only be told from the rows
    // themselves.
    void save(TDateTime Stamp) { TRowStore(FTree, *FInfos).Save(Stamp); }

    // Reads the list with new list settings into a new tree.
    QList<TCheckListNode *> reload(TTreeList &Tree, std::unique_ptr<TListInfos> &Infos)
    {
        // The settings are replaced, never reused. Tree and Infos belong to the caller because the
        // returned row pointers lead into the tree and its rows refer to layouts in the settings;
        // both have to be kept while the rows are in use.
        Infos = newInfos();
        TRowStore store(Tree, *Infos);
        store.Load();
        return store.Rows();
    }

    int64_t FListID = 0;
    Columns FColumns;
    // Declared ahead of FTree and therefore destroyed after it, so the settings outlast the rows
    // that were initialised with them.
    std::unique_ptr<TListInfos> FInfos;
    TListLayout *FLayout = nullptr;
    TTreeList FTree;
    // The row pointers do not own anything: the nodes belong to FTree, and the pointers are null
    // until buildDesign() has run.
    TCheckListItemNode *FHeader = nullptr;
    TCheckListItemNode *FCategory = nullptr;
    TCheckListItemNode *FEntry = nullptr;
    TCheckListItemNode *FSecond = nullptr;
    TCheckListItemNode *FNote = nullptr;
    TCheckListBildNode *FPicture = nullptr;
};

// Adding 1 moves a TDateTime by one day, which the tests use to give a later save a stamp of its
// own.
const TDateTime SaveStamp = EncodeDateTime(2024, 6, 3, 8, 15, 0, 0);

} // namespace

TEST_F(RowStoreTest, DesignListReloadsFieldByFieldThroughANewHandler)
{
    buildDesign();
    save(SaveStamp);
    // Taken after the save, because only then do the rows have the IDs that the reloaded ones will
    // show. No Load() is needed, as Rows() lists what is already in the tree.
    const QStringList saved = describeAll(TRowStore(FTree, *FInfos).Rows());
    for (TCheckListNode *row : TRowStore(FTree, *FInfos).Rows())
        EXPECT_FALSE(row->IsChanged()) << describe(*row).join(u'\n').toStdString();

    reopen();
    TTreeList tree;
    std::unique_ptr<TListInfos> infos;
    const QList<TCheckListNode *> rows = reload(tree, infos);
    const QStringList loaded = describeAll(rows);
    // Must stop the test on a mismatch, since the loop below uses the indexes of saved to read
    // loaded.
    ASSERT_EQ(loaded.size(), saved.size()) << loaded.join(u'\n').toStdString() << "\n=====\n"
                                           << saved.join(u'\n').toStdString();
    for (int i = 0; i < saved.size(); ++i)
        EXPECT_EQ(loaded[i], saved[i]) << "line " << i;

    // The same outline, the layouts found again, nothing reported as changed.
    ASSERT_EQ(rows.size(), 6);
    // Rows are listed depth first: header, category, first entry, its picture, second entry, note.
    // That is why the picture is rows[3] and the second entry rows[4].
    EXPECT_EQ(rows[0]->ItemType(), citPageHeader);
    EXPECT_EQ(rows[1]->ItemType(), citCategory);
    EXPECT_EQ(rows[2]->Parent(), rows[1]);
    EXPECT_EQ(rows[3]->Parent(), rows[2]);
    EXPECT_EQ(rows[3]->ItemType(), citImage);
    EXPECT_EQ(rows[4]->Parent(), rows[1]);
    EXPECT_EQ(rows[5]->ItemType(), citNote);
    // Compared by pointer: the rows have to refer to the layout objects of the newly loaded
    // settings, not merely to layouts with the same content.
    EXPECT_EQ(rows[1]->OwnLayout(), infos->LayoutList()->HeaderLayout());
    EXPECT_EQ(rows[2]->OwnLayout(), infos->LayoutList()->DefaultLayout());
    EXPECT_EQ(rows[3]->OwnLayout(), infos->LayoutList()->ImagesLayout());
    EXPECT_EQ(rows[5]->OwnLayout(), infos->LayoutList()->ExtrasLayout());
    EXPECT_EQ(infos->LayoutList()->DefaultLayout()->ColumnCount(), 12);
    // Flags are looked at twice. Directly after loading they only show that the load left none
    // set; after the three Check calls they show that comparing each part again finds no value
    // altered by the round trip.
    for (TCheckListNode *row : rows) {
        EXPECT_FALSE(row->IsChanged()) << describe(*row).join(u'\n').toStdString();
        row->CheckSortChanged();
        row->CheckItemChanged();
        row->CheckDataChanged();
        EXPECT_FALSE(row->IsChanged())
            << "after checking: " << row->IsSortChanged() << row->IsItemChanged()
            << row->IsDataChanged() << " " << describe(*row).join(u'\n').toStdString();
    }
}

TEST_F(RowStoreTest, StoredFormOfRowsAndValues)
{
    buildDesign();
    save(SaveStamp);
    // int64_t may be the type long, for which QVariant has no constructor of its own, so the ID is
    // cast to qlonglong.
    const QVariantList entry { QVariant(qlonglong(FEntry->ThisItemID())) };

    // Meta holds just what differs from the default: an indentation of 2 gives this object, while
    // the second entry, which has none, gets NULL further down instead of an empty object.
    EXPECT_EQ(value(QStringLiteral("SELECT [Meta] FROM [Checklists] WHERE [ID]=:p1"), entry),
        QStringLiteral("{\"Intent\":2}"));
    // Two flags were set in the design but the array has one ID, because FColumns.No was set to
    // false.
    EXPECT_EQ(value(QStringLiteral("SELECT [Bool] FROM [Checklists] WHERE [ID]=:p1"), entry),
        QStringLiteral("[\"0a000001-0000-4000-8000-000000000002\"]"));
    EXPECT_EQ(value(QStringLiteral("SELECT [State] FROM [Checklists] WHERE [ID]=:p1"), entry),
        QStringLiteral("NULL"));
    EXPECT_EQ(value(QStringLiteral("SELECT [State] FROM [Checklists] WHERE [ID]=:p1"),
                  { QVariant(qlonglong(FSecond->ThisItemID())) }),
        QStringLiteral("2"));
    EXPECT_EQ(value(QStringLiteral("SELECT [Meta] FROM [Checklists] WHERE [ID]=:p1"),
                  { QVariant(qlonglong(FSecond->ThisItemID())) }),
        QStringLiteral("NULL"));
    // A row directly under the root is stored with parent -1, neither 0 nor NULL.
    EXPECT_EQ(value(QStringLiteral("SELECT [ParentID] FROM [Checklists] WHERE [ID]=:p1"),
                  { QVariant(qlonglong(FNote->ThisItemID())) }),
        QStringLiteral("-1"));
    EXPECT_EQ(value(QStringLiteral("SELECT [ParentID] FROM [Checklists] WHERE [ID]=:p1"), entry),
        QString::number(FCategory->ThisItemID()));
    EXPECT_EQ(value(QStringLiteral("SELECT [Text] FROM [Checklists] WHERE [ID]=:p1"),
                  { QVariant(qlonglong(FHeader->ThisItemID())) }),
        QStringLiteral("{\\rtf1 Kopf}"));
    EXPECT_EQ(value(QStringLiteral("SELECT [LayoutID] FROM [Checklists] WHERE [ID]=:p1"), entry),
        QString::number(FLayout->ThisID()));
    EXPECT_EQ(
        value(QStringLiteral("SELECT [Base] || '/' || [Note] FROM [Checklists] WHERE [ID]=:p1"),
            entry),
        QStringLiteral("DIN 1234/Notiz"));

    // Date and time values as UTC text with milliseconds and a closing Z.
    EXPECT_EQ(value(QStringLiteral("SELECT [Data] FROM [Values] WHERE [ValueID]=:p1"),
                  { FColumns.Date.toString(QUuid::WithoutBraces) }),
        QStringLiteral("2024-06-03 08:00:00.000Z"));
    // 07:30 in January becomes 06:30, one hour back, while 10:00 in June above becomes 08:00, two
    // hours back. The offset therefore has to be that of the stored date itself, not the one valid
    // at the time of saving, and these expectations hold only in a time zone with these offsets.
    EXPECT_EQ(value(QStringLiteral("SELECT [Data] FROM [Values] WHERE [ValueID]=:p1"),
                  { FColumns.Time.toString(QUuid::WithoutBraces) }),
        QStringLiteral("2024-01-15 06:30:00.000Z"));
    // Values of the row: one per value column, options with their GUID and index; text values
    // get their GUID from the trigger.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Values] WHERE [ItemID]=:p1"), entry), 8);
    // Each option reads as text, index and type: the positions run from 0 to 2, and 4 is the
    // stored number of lctRadioList.
    EXPECT_EQ(
        value(QStringLiteral("SELECT GROUP_CONCAT([Data] || ':' || [Sort] || ':' || [Type], ',') "
                             "FROM [Values] WHERE [ValueID]=:p1 ORDER BY [Sort]"),
            { FColumns.Radio.toString(QUuid::WithoutBraces) }),
        QStringLiteral("gut:0:4,mittel:1:4,schlecht:2:4"));
    // 36 characters are 32 hexadecimal digits and four hyphens, so a GUID with braces, which has
    // 38, would be counted here.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Values] WHERE [UniqueID] IS NULL "
                                   "OR LENGTH([UniqueID]) <> 36")),
        0);
    // Base text and note are held under the null GUID in memory; they belong to the Checklists
    // record and must not turn up as values too.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Values] WHERE [ValueID] = "
                                   "'00000000-0000-0000-0000-000000000000'")),
        0);

    // The picture hangs under its entry and carries both files.
    const QVariantList picture { QVariant(qlonglong(FPicture->ThisItemID())) };
    // The ID counts in Images, whereas the parent ID refers to a row in Checklists.
    EXPECT_EQ(value(QStringLiteral("SELECT [ParentID] FROM [Images] WHERE [ID]=:p1"), picture),
        QString::number(FEntry->ThisItemID()));
    EXPECT_GT(
        count(QStringLiteral("SELECT LENGTH([File]) FROM [Images] WHERE [ID]=:p1"), picture), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT [Name] || '/' || [Text] FROM [Images] WHERE [ID]=:p1"),
                  picture),
        QStringLiteral("Foto 1.png/Ansicht Nord"));
}

TEST_F(RowStoreTest, SavedRowsTakeOverTheirStateAndASecondSaveWritesNothing)
{
    buildDesign();
    save(SaveStamp);
    // The condition 1=1 takes in the whole table, so an additional record would be noticed as well
    // as an altered one.
    const QStringList checklists = dump(QStringLiteral("Checklists"), QStringLiteral("1=1"));
    const QStringList values = dump(QStringLiteral("Values"), QStringLiteral("1=1"));
    const QStringList images = dump(QStringLiteral("Images"), QStringLiteral("1=1"));
    for (TCheckListNode *row : TRowStore(FTree, *FInfos).Rows()) {
        row->CheckSortChanged();
        row->CheckItemChanged();
        row->CheckDataChanged();
        EXPECT_FALSE(row->IsChanged()) << describe(*row).join(u'\n').toStdString();
    }
    // The stamp is a day later on purpose: if any record were written again, its new stamp would
    // make the dumps differ.
    save(SaveStamp + 1);
    EXPECT_EQ(dump(QStringLiteral("Checklists"), QStringLiteral("1=1")), checklists);
    EXPECT_EQ(dump(QStringLiteral("Values"), QStringLiteral("1=1")), values);
    EXPECT_EQ(dump(QStringLiteral("Images"), QStringLiteral("1=1")), images);
}

TEST_F(RowStoreTest, OnlyTheFlaggedPartsAreWritten)
{
    buildDesign();
    save(SaveStamp);
    const TDateTime later = SaveStamp + 1;
    const QStringList sortPart { QStringLiteral("ChangedSort"), QStringLiteral("Sort") };

    struct Case
    {
        const char *name;
        std::function<void(TCheckListItemNode &, const Columns &)> edit;
        // Compared as a list, so the order matters; the names are in alphabetical order.
        QStringList changed;
    };
    // The cases build on each other, as all of them edit and save the same entry. Notes and check
    // states go through the value containers and need CheckDataChanged() to flag the row, whereas
    // SetSort(), SetIntent(), SetText() and SetIsHidden() flag it themselves.
    const Case cases[] = {
        { "note only",
            [](TCheckListItemNode &e, const Columns &) {
                e.Edits().SetValue(QUuid(), QStringLiteral("neu"));
                e.CheckDataChanged();
            },
            { QStringLiteral("ChangedData"), QStringLiteral("Note") } },
        { "check state",
            [](TCheckListItemNode &e, const Columns &c) {
                // Yes is the only true flag, so switching it off empties the Bool column to NULL,
                // which the last check of this test confirms.
                e.Bools().SetValue(c.Yes, false);
                e.CheckDataChanged();
            },
            { QStringLiteral("Bool"), QStringLiteral("ChangedData") } },
        { "moved", [](TCheckListItemNode &e, const Columns &) { e.SetSort(7); }, sortPart },
        { "indentation", [](TCheckListItemNode &e, const Columns &) { e.SetIntent(0); },
            { QStringLiteral("ChangedItem"), QStringLiteral("Meta") } },
        { "text",
            [](TCheckListItemNode &e, const Columns &) { e.SetText(QStringLiteral("anders")); },
            { QStringLiteral("ChangedItem"), QStringLiteral("Text") } },
        { "hidden", [](TCheckListItemNode &e, const Columns &) { e.SetIsHidden(true); },
            { QStringLiteral("ChangedItem"), QStringLiteral("State") } },
    };
    TDateTime stamp = later;
    for (const Case &c : cases) {
        // Read anew for each case, so that only the effect of its own edit is left in the
        // comparison.
        const auto before = record(QStringLiteral("Checklists"), FEntry->ThisItemID());
        c.edit(*FEntry, FColumns);
        ASSERT_TRUE(FEntry->IsChanged()) << c.name;
        save(stamp);
        const auto after = record(QStringLiteral("Checklists"), FEntry->ThisItemID());
        EXPECT_EQ(changedColumns(before, after), c.changed) << c.name;
        // The first two cases both touch ChangedData. With an unchanged stamp the second save
        // would write the same value again, and the column would be missing from the differences.
        stamp += 1;
    }
    EXPECT_EQ(value(QStringLiteral("SELECT [Bool] FROM [Checklists] WHERE [ID]=:p1"),
                  { QVariant(qlonglong(FEntry->ThisItemID())) }),
        QStringLiteral("NULL"));
}

TEST_F(RowStoreTest, AValueOfARemovedColumnIsDeletedAtTheNextSave)
{
    buildDesign();
    save(SaveStamp);
    // Returns the number of stored records for the Action column, not an ID: 1 after the first
    // save, 0 once the column is gone.
    const auto actionID = [this] {
        return count(QStringLiteral("SELECT COUNT(*) FROM [Values] WHERE [ValueID]=:p1"),
            { FColumns.Action.toString(QUuid::WithoutBraces) });
    };
    ASSERT_EQ(actionID(), 1);
    // The column is searched by its GUID, and the loop ends right after Remove(), so neither the
    // index nor the column count is used once the layout has changed.
    for (int i = 0; i < FLayout->ColumnCount(); ++i) {
        if (FLayout->GetColumn(i)->ValueID() == FColumns.Action) {
            FLayout->GetColumn(i)->Remove();
            break;
        }
    }
    // Gives the row changed data to save. The new date also proves that the values of the
    // remaining columns are still written in the save that deletes the Action record.
    FEntry->Edits().SetValue(
        FColumns.Date, db::VarFromDateTime(EncodeDateTime(2024, 6, 4, 10, 0, 0, 0)));
    FEntry->CheckDataChanged();
    save(SaveStamp + 1);
    EXPECT_EQ(actionID(), 0);
    EXPECT_EQ(value(QStringLiteral("SELECT [Data] FROM [Values] WHERE [ValueID]=:p1"),
                  { FColumns.Date.toString(QUuid::WithoutBraces) }),
        QStringLiteral("2024-06-04 08:00:00.000Z"));
}

TEST_F(RowStoreTest, DeletedRowsBecomeTombstones)
{
    buildDesign();
    save(SaveStamp);
    // Kept for looking up the record afterwards and for making sure that no reloaded row has this
    // ID.
    const int64_t second = FSecond->ThisItemID();
    FSecond->SetState(Deleted);
    FPicture->SetState(Deleted);
    EXPECT_TRUE(FSecond->IsChanged());
    save(SaveStamp + 1);
    // The record itself remains with State 1, while its content columns and its parent are emptied
    // to NULL.
    const auto row = record(QStringLiteral("Checklists"), second);
    EXPECT_EQ(row[QStringLiteral("State")], QStringLiteral("1"));
    for (const char *column :
        { "Sort", "Text", "Base", "Note", "Bool", "HighlightBackColor", "ParentID" })
        EXPECT_EQ(row[QString::fromLatin1(column)], QStringLiteral("NULL")) << column;
    EXPECT_EQ(value(QStringLiteral("SELECT [State] FROM [Images] WHERE [ID]=:p1"),
                  { QVariant(qlonglong(FPicture->ThisItemID())) }),
        QStringLiteral("1"));
    // Writing the tombstone settles the change, so the row has nothing left to save.
    EXPECT_FALSE(FSecond->IsChanged());

    TTreeList tree;
    std::unique_ptr<TListInfos> infos;
    const auto rows = reload(tree, infos);
    // Six rows less the second entry and the picture leave four; tombstones are not loaded as
    // rows.
    EXPECT_EQ(rows.size(), 4);
    for (TCheckListNode *loaded : rows)
        EXPECT_NE(loaded->ThisItemID(), second);

    // A new row deleted before it was ever saved is simply dropped.
    auto *fresh = addRow(FCategory, FInfos.get(), citEntry, FLayout);
    fresh->SetState(Deleted);
    EXPECT_FALSE(fresh->IsChanged());
}

TEST_F(RowStoreTest, FailedSaveIsRolledBackAndCanBeRepeated)
{
    buildDesign();
    // RAISE(ABORT) undoes just the failing INSERT and leaves the transaction open. Records already
    // written to Checklists can therefore disappear only if the save itself rolls back.
    database().ExecSQL(QStringLiteral("CREATE TRIGGER [StopValues] BEFORE INSERT ON [Values] BEGIN "
                                      "SELECT RAISE(ABORT, 'kaputt'); END"));
    EXPECT_ANY_THROW(save(SaveStamp));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Checklists]")), 0);
    // The IDs in memory have to go back to 0 along with the database. A row that kept an ID from
    // the failed attempt would refer to a record that does not exist.
    EXPECT_EQ(FEntry->ThisItemID(), 0);
    EXPECT_EQ(FCategory->ThisItemID(), 0);
    EXPECT_TRUE(FEntry->IsChanged());
    EXPECT_TRUE(FCategory->IsChanged());
    // The same holds for the IDs of the single values.
    EXPECT_EQ(FEntry->Edits().Find(FColumns.Action)->ID(), 0);

    database().ExecSQL(QStringLiteral("DROP TRIGGER [StopValues]"));
    save(SaveStamp);
    // Header, category, two entries and note make five; the picture is stored in Images.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Checklists] WHERE [Type] <> 1")), 5);
    // Eight values as after an undisturbed save, so the failed attempt left neither gaps nor
    // duplicates.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Values] WHERE [ItemID]=:p1"),
                  { QVariant(qlonglong(FEntry->ThisItemID())) }),
        8);
    EXPECT_EQ(value(QStringLiteral("SELECT [ParentID] FROM [Checklists] WHERE [ID]=:p1"),
                  { QVariant(qlonglong(FEntry->ThisItemID())) }),
        QString::number(FCategory->ThisItemID()));
}

TEST_F(RowStoreTest, RowLoadThroughTheRecordFilterMatchesTheIndex)
{
    buildDesign();
    save(SaveStamp);
    TTreeList tree;
    std::unique_ptr<TListInfos> infos;
    const auto rows = reload(tree, infos);
    // Index 2 is the first entry, the row with the most values; the next line makes sure of its
    // type before it serves as the yardstick.
    const TCheckListNode *indexed = rows[2];
    ASSERT_EQ(indexed->ItemType(), citEntry);

    db::TDatabaseQuery *rowQuery = database().OpenSQL(
        ChecklistRowQuery(csItem), { QVariant(qlonglong(FListID)), QVariant(qlonglong(0)) });
    db::TDatabaseQuery *valueQuery = database().OpenSQL(
        ChecklistValueQuery(csItem), { QVariant(qlonglong(FListID)), QVariant(qlonglong(0)) });
    // Moves to the record of the same entry, as Load() reads from the record the query stands on.
    // Field 0 is the row ID.
    while (!rowQuery->Eof() && rowQuery->FieldAsInt64(0, 0) != indexed->ThisItemID())
        rowQuery->Next();
    ASSERT_FALSE(rowQuery->Eof());
    TTreeList other;
    // Same place in the tree: under a stored category.
    auto *category = static_cast<TCheckListItemNode *>(
        other.Root()->AddChild(std::make_unique<TCheckListItemNode>()));
    category->Init(infos.get(), citCategory, 0, nullptr);
    auto *filtered = static_cast<TCheckListItemNode *>(
        category->AddChild(std::make_unique<TCheckListItemNode>()));
    // Here the row picks its values out of a query holding those of the whole list. The filter set
    // for this has to be off afterwards, otherwise the next user of the query would see only this
    // row's values.
    filtered->Load(*rowQuery, valueQuery, infos.get());
    EXPECT_FALSE(valueQuery->Filtered());
    QStringList a = describe(*filtered);
    QStringList b = describe(*indexed);
    a.removeFirst(); // the parent differs
    b.removeFirst();
    EXPECT_EQ(a, b);

    // A Values record of an unknown type stops the load; the filter is off again.
    database().ExecSQL(QStringLiteral("UPDATE [Values] SET [Type] = 11 WHERE [ValueID]=:p1"),
        { FColumns.Action.toString(QUuid::WithoutBraces) });
    valueQuery->Close();
    // Opened again after the update so that the result contains the changed type.
    valueQuery = database().OpenSQL(
        ChecklistValueQuery(csItem), { QVariant(qlonglong(FListID)), QVariant(qlonglong(0)) });
    auto *broken = static_cast<TCheckListItemNode *>(
        category->AddChild(std::make_unique<TCheckListItemNode>()));
    // Caught by hand because the message is checked too; ADD_FAILURE() reports the case where
    // nothing is thrown.
    try {
        // The row query has not moved since the first load, so this reads the same entry again.
        broken->Load(*rowQuery, valueQuery, infos.get());
        ADD_FAILURE() << "no error";
    } catch (const platform::rtl::Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("IntToListColumnType > Unimplemented Value: 11"));
    }
    EXPECT_FALSE(valueQuery->Filtered());
    rowQuery->Close();
    valueQuery->Close();
}

TEST_F(RowStoreTest, DeviceContentThatCannotBeReadIsSkipped)
{
    buildDesign();
    save(SaveStamp);
    const QVariantList entry { QVariant(qlonglong(FEntry->ThisItemID())) };
    // Each update spoils one kind of content: a date, a value's GUID, the flags, the JSON
    // settings, a time stamp and an icon. The load has to go on past all of them and still deliver
    // six rows.
    database().ExecSQL(QStringLiteral("UPDATE [Values] SET [Data] = 'gestern' WHERE [ValueID]=:p1"),
        { FColumns.Date.toString(QUuid::WithoutBraces) });
    database().ExecSQL(
        QStringLiteral("UPDATE [Values] SET [ValueID] = 'kaputt' WHERE [ValueID]=:p1"),
        { FColumns.Action.toString(QUuid::WithoutBraces) });
    database().ExecSQL(
        QStringLiteral("UPDATE [Checklists] SET [Bool] = '[\"nein\", 5]', "
                       "[Meta] = '{kein json', [Created] = 'irgendwann' WHERE [ID]=:p1"),
        entry);
    database().ExecSQL(QStringLiteral("UPDATE [Images] SET [Icon] = X'0102030405'"));

    TTreeList tree;
    std::unique_ptr<TListInfos> infos;
    const auto rows = reload(tree, infos);
    ASSERT_EQ(rows.size(), 6);
    const TCheckListNode *loaded = rows[2];
    EXPECT_EQ(loaded->MainText(), FEntry->MainText());
    // The column of this value is still known, so only its content is lost.
    EXPECT_TRUE(db::VarIsEmptyOrNull(loaded->Edits().GetValue(FColumns.Date)));
    // Without a readable GUID a value belongs to no column, so here the whole entry is missing and
    // Find() returns null.
    EXPECT_EQ(loaded->Edits().Find(FColumns.Action), nullptr);
    // The stored array is valid JSON, but neither "nein" nor 5 is a GUID, so no flag is set.
    EXPECT_EQ(loaded->Bools().TrueCount(), 0);
    EXPECT_EQ(loaded->Intent(), 0);
    EXPECT_EQ(loaded->CreatedTime(), 0);
    const auto *picture = dynamic_cast<const TCheckListBildNode *>(rows[3]);
    ASSERT_NE(picture, nullptr);
    // Five bytes that form no image leave the picture without an icon, while its row is loaded all
    // the same.
    EXPECT_FALSE(picture->HasIcon());
}

namespace {

TEST_F(RowStoreTest, TheSameListSettingsLoadTwice)
{
    buildDesign();
    save(SaveStamp);
    auto infos = newInfos();
    TTreeList tree;
    TRowStore store(tree, *infos);
    store.Load();
    // Kept as text because the second Load() works on the same tree, and nothing here relies on
    // the first row pointers staying valid.
    const QStringList first = [&] {
        QStringList lines;
        for (TCheckListNode *row : store.Rows())
            lines << describe(*row);
        return lines;
    }();
    const int layouts = infos->LayoutList()->Count();
    ASSERT_EQ(first.size() > 0, true);
    store.Load();
    // Loading into settings that already have their layouts must not add them a second time.
    EXPECT_EQ(infos->LayoutList()->Count(), layouts);
    QStringList second;
    for (TCheckListNode *row : store.Rows())
        second << describe(*row);
    EXPECT_EQ(second, first);
}

// Integers written by a device that do not fit: the list still loads, each such value read
// as its default.
TEST_F(RowStoreTest, AnIntegerThatDoesNotFitReadsAsItsDefault)
{
    buildDesign();
    save(SaveStamp);
    struct Case
    {
        const char *update;
        // May be empty; such a case only demands that the load succeeds with all six rows.
        std::function<void(const QList<TCheckListNode *> &)> check;
    };
    // 5000000000 and 4294967295 both lie above 2147483647, the largest signed 32-bit number. The
    // indentation is held within limits instead: 3000000000 comes out as 100 and -5 as 0. Type 3
    // is the stored number of an entry, so those updates hit both entries.
    const Case cases[] = {
        { "UPDATE [Values] SET [Sort] = 5000000000 WHERE [Type] IN (3, 4)",
            [this](const QList<TCheckListNode *> &rows) {
                // An unusable index must not cost any option, so all three are still there.
                EXPECT_EQ(rows[2]->GetList(FColumns.Radio, lctRadioList)->Count(),
                    FEntry->GetList(FColumns.Radio, lctRadioList)->Count());
            } },
        { "UPDATE [Values] SET [Sort] = 'abc'", {} },
        { "UPDATE [Checklists] SET [HighlightBackColor] = 4294967295 WHERE [Type] = 3",
            [](const QList<TCheckListNode *> &rows) {
                EXPECT_EQ(rows[2]->CurrentData().HighlightBack, TCheckListData::ColorNoneValue);
            } },
        { "UPDATE [Checklists] SET [Sort] = 'x' WHERE [Type] = 3", {} },
        { "UPDATE [Checklists] SET [Type] = 'Eintrag' WHERE [Type] = 3", {} },
        { "UPDATE [Checklists] SET [Meta] = '{\"Intent\":3000000000}' WHERE [Type] = 3",
            [](const QList<TCheckListNode *> &rows) { EXPECT_EQ(rows[2]->Intent(), 100); } },
        { "UPDATE [Checklists] SET [Meta] = '{\"Intent\":-5}' WHERE [Type] = 3",
            [](const QList<TCheckListNode *> &rows) { EXPECT_EQ(rows[2]->Intent(), 0); } },
        { "UPDATE [Images] SET [Sort] = 'y', [HighlightBackColor] = 99999999999", {} },
    };
    for (const Case &c : cases) {
        // Every case spoils the stored list in a transaction of its own and rolls it back at the
        // end, so the next one starts from the saved design again.
        database().BeginTransaction();
        database().ExecSQL(QLatin1String(c.update));
        TTreeList tree;
        std::unique_ptr<TListInfos> infos;
        QList<TCheckListNode *> rows;
        // An error is reported and the loop goes on, so the rollback below still runs. rows then
        // stays empty and the size check fails as well.
        try {
            rows = reload(tree, infos);
        } catch (const std::exception &e) {
            ADD_FAILURE() << c.update << ": " << e.what();
        }
        EXPECT_EQ(rows.size(), 6) << c.update;
        // Both conditions are needed: the checks read rows[2], and calling an empty std::function
        // would throw.
        if (rows.size() == 6 && c.check)
            c.check(rows);
        database().RollbackTransaction();
    }
}

} // namespace

namespace {

TEST_F(RowStoreTest, ADuplicatedRichTextRowKeepsItsText)
{
    buildDesign();
    auto *copy = static_cast<TCheckListItemNode *>(
        FTree.Root()->AddChild(std::make_unique<TCheckListItemNode>()));
    copy->Init(*FHeader);
    // The text of a rich text row is edited in tree column 1, so that is where the copy has to
    // have it.
    EXPECT_EQ(copy->Texts(1), FHeader->Texts(1));
    save(SaveStamp);
    // Original and copy are both new at this save, and each has to write the text to a record of
    // its own.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Checklists] WHERE [Text] = :p1"),
                  { QStringLiteral("{\\rtf1 Kopf}") }),
        2);
}

TEST_F(RowStoreTest, AnEmptiedDateIsStoredAsNull)
{
    buildDesign();
    save(SaveStamp);
    // The entry stays in the container with a null value, unlike a value whose column has been
    // removed.
    FEntry->Edits().SetValue(FColumns.Date, db::VarNull());
    // Compares the data with the saved state and sets the flag by which the save recognises that
    // the values need writing.
    FEntry->CheckDataChanged();
    save(SaveStamp + 1);
    EXPECT_EQ(value(QStringLiteral("SELECT [Data] FROM [Values] WHERE [ItemID]=:p1 AND "
                                   "[ValueID]=:p2"),
                  { QVariant(qlonglong(FEntry->ThisItemID())),
                      FColumns.Date.toString(QUuid::WithoutBraces) }),
        QStringLiteral("NULL"));
}

} // namespace

// Picture IDs count in table Images: a picture's tombstone leaves the Checklists row that has
// the same number as ID, and that row's values, alone.
TEST_F(RowStoreTest, APicturesTombstoneLeavesTheRowWithTheSameID)
{
    buildDesign();
    save(SaveStamp);
    const QVariant id = QVariant(qlonglong(FPicture->ThisItemID()));
    // State is NULL in an ordinary row, and NULL <> 1 is not true in SQL. Without IFNULL such a
    // live row would not be counted.
    const QString liveRow = QStringLiteral(
        "SELECT COUNT(*) FROM [Checklists] WHERE [ID]=:p1 AND IFNULL([State], 0) <> 1");
    // Makes sure that a live Checklists row with the picture's number exists. If the design
    // already produced one it is used as it is; otherwise any record holding that ID is cleared
    // away before the new one is inserted.
    if (count(liveRow, { id }) == 0) {
        database().ExecSQL(QStringLiteral("DELETE FROM [Checklists] WHERE [ID]=:p1"), { id });
        database().ExecSQL(QStringLiteral("INSERT INTO [Checklists] ([ID], [ListID], [Type], "
                                          "[Text], [CopyState]) VALUES (:p1, :p2, 3, 'Gleiche "
                                          "Nummer', 0)"),
            { id, QVariant(qlonglong(FInfos->ListID)) });
    }
    // Gives that row at least one value, so the comparison at the end cannot pass merely because
    // there was nothing to lose.
    database().ExecSQL(QStringLiteral("INSERT INTO [Values] ([ItemID], [ListID], [ValueID], "
                                      "[Data], [CopyState]) VALUES (:p1, :p2, "
                                      "'1b4e28ba-2fa1-11d2-883f-0016d3cca427', 'bleibt', 0)"),
        { id, QVariant(qlonglong(FInfos->ListID)) });
    // Counted before the deletion, because the row may be one from the design that has values of
    // its own.
    const int64_t values
        = count(QStringLiteral("SELECT COUNT(*) FROM [Values] WHERE [ItemID]=:p1"), { id });
    FPicture->SetState(Deleted);
    save(SaveStamp + 1);
    EXPECT_EQ(value(QStringLiteral("SELECT [State] FROM [Images] WHERE [ID]=:p1"), { id }),
        QStringLiteral("1"));
    // Still one live row: a tombstone written to Checklists by mistake would set State to 1 and
    // bring this to 0.
    EXPECT_EQ(count(liveRow, { id }), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM [Values] WHERE [ItemID]=:p1"), { id }),
        values);
}
