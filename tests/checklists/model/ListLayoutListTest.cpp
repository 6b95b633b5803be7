/*
 * Runs a layout list against a real SQLite file and checks both the objects in memory and the rows
 * they leave behind. A test adds or edits layouts, calls SaveChanges with a fixed time to write
 * rows, and then usually ApplyChanges to make the saved state the new baseline for change
 * detection. Rows are read back through separate queries, or loaded into new layouts under a
 * second TListInfos. The fixture shares the global ChecklistDatabase with the model code, so it
 * must be set before a save and released after each test.
 */
#include "checklists/model/ListLayoutList.h"
#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ChecklistSchema.h"
#include "checklists/model/ListInfos.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "checklists/texts/ProgramTexts.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace checklists;
using platform::rtl::EncodeDateTime;
using platform::rtl::TDateTime;

namespace {

QString u(const char *text)
{
    // The literals contain umlauts and are decoded as UTF-8, so this source must stay in that
    // encoding.
    return QString::fromUtf8(text);
}

// Stored date-times come back through their text form: equal to the second.
constexpr double OneSecond = 1.0 / 86400;

// The list page's row query: the columns in the order the layouts read them.
const char *const RowQuery
    = "SELECT [ID], [UniqueID], [ParentID], [LayoutID], [ListID], [FillID], [ItemID], [Type], "
      "[Sort], [Text], [Base], [Note], [Bool], [Meta], [State], [Created], [ChangedItem], "
      "[ChangedData], [ChangedSort], [CopyState], [HighlightBackColor] FROM [Checklists] "
      "WHERE [ID]=:p1";

struct EditEvent
{
    // Kept only to compare identity. The list may free the layout later, as it does when an
    // unsaved one is removed, so this pointer must not be followed.
    TListLayout *item;
    int index;
    TEditAction action;
};

// One stored row of Checklists as text, for comparing whole rows.
struct StoredRow
{
    QString state, sort, text, base, note, boolText, color, changedItem, changedSort, parent, meta,
        created;
    // Compares member by member, so a column added to the struct joins the whole-row checks
    // without further code. The defaulted operator needs C++20.
    bool operator==(const StoredRow &) const = default;
};

// A list design in a real checklist database file with its layout list; records every edit
// event of the layout list.
class LayoutListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadGermanTexts();
        ASSERT_TRUE(dir.isValid());
        // SaveChanges takes no database argument; the global is how the layout list reaches this
        // file. It therefore has to exist before the tables are created and before a layout is
        // saved.
        ChecklistDatabase
            = db::TDatabaseHandler::FromFile(db::dftSqlite, dir.filePath(u("Data.db3")));
        CreateChecklistTables(*ChecklistDatabase, false);
        infos = std::make_unique<TListInfos>();
        // Matches the ListID of 1 written into the rows that the tests insert by hand.
        infos->ListID = 1;
        // The callback captures the fixture, which outlives the list because TearDown destroys
        // infos. Registered before the first insert, it also sees the events of add().
        list().SetOnEdit([this](TListLayout *item, int index, TEditAction action) {
            events.push_back({ item, index, action });
        });
    }

    void TearDown() override
    {
        // The model goes first, while the database it uses still exists. Closing the database here
        // also comes before the destructor of dir, which deletes the folder with the file in it.
        infos.reset();
        ChecklistDatabase.reset();
    }

    TListLayoutList &list() { return *infos->LayoutList(); }

    TListLayout *add(const char *name, const char *meta = "e")
    {
        auto layout = std::make_unique<TListLayout>(infos.get(), u(meta), u(name));
        // The raw pointer is taken before ownership moves into the list. It stays usable until the
        // list frees the layout, which for a saved layout does not happen on Remove.
        TListLayout *raw = layout.get();
        list().Insert(std::move(layout));
        return raw;
    }

    // A layout read back from its stored row, as a list page loads it.
    std::unique_ptr<TListLayout> load(int64_t id, TListInfos *owner)
    {
        // The handler keeps ownership of the query; callers here only close it. The owner passed
        // in should be the TListInfos whose list the layout will be inserted into.
        db::TDatabaseQuery *query = ChecklistDatabase->OpenSQL(u(RowQuery), { qlonglong(id) });
        EXPECT_FALSE(query->Eof());
        auto layout = std::make_unique<TListLayout>(owner);
        layout->Load(*query);
        query->Close();
        return layout;
    }

    StoredRow row(int64_t id)
    {
        db::TDatabaseQuery *query = ChecklistDatabase->OpenSQL(
            u("SELECT [State], [Sort], [Text], [Base], [Note], [Bool], [HighlightBackColor], "
              "[ChangedItem], [ChangedSort], [ParentID], [Meta], [Created] FROM [Checklists] "
              "WHERE [ID]=:p1"),
            { qlonglong(id) });
        StoredRow result;
        // The order must match the SELECT above, since values are assigned by position. The loop
        // bound of 12 is the length of both.
        QString *fields[] = { &result.state, &result.sort, &result.text, &result.base, &result.note,
            &result.boolText, &result.color, &result.changedItem, &result.changedSort,
            &result.parent, &result.meta, &result.created };
        // A NULL column becomes the text "NULL", which keeps it apart from an empty string when
        // tombstones are checked.
        for (int i = 0; i < 12; ++i)
            *fields[i] = query->FieldIsNull(i) ? u("NULL") : query->FieldAsString(i, QString());
        query->Close();
        return result;
    }

    TDateTime storedTime(int64_t id, const char *column)
    {
        // A column name cannot be bound as a parameter, so it is joined into the SQL text; pass
        // fixed column names only.
        db::TDatabaseQuery *query = ChecklistDatabase->OpenSQL(
            u("SELECT [") + u(column) + u("] FROM [Checklists] WHERE [ID]=:p1"), { qlonglong(id) });
        const TDateTime value = query->FieldAsDateTime(0, -1);
        query->Close();
        return value;
    }

    // A row of a filled-in list that refers to a layout row by ItemID.
    int64_t addFillRow(int copyState, int64_t itemId)
    {
        // Each content column gets a value, so a tombstone that sets them to NULL is clearly
        // visible. The tests pass copyState 1 for a row linked to the layout and 2 for an
        // independent copy. The result is the ID of the new row.
        return ChecklistDatabase->ExecSQL(
            u("INSERT INTO [Checklists] ([ListID], [FillID], [ItemID], [Type], [CopyState], "
              "[Sort], [Text], [Base], [Note], [Bool], [HighlightBackColor], [ParentID]) "
              "VALUES (1, 2, :p1, 2, :p2, 3, 'Text', 'Base', 'Note', '[]', 255, 9)"),
            { qlonglong(itemId), copyState }, db::erInsertedID);
    }

    QTemporaryDir dir;
    std::unique_ptr<TListInfos> infos;
    std::vector<EditEvent> events;
    // Three different, rising times: the stored time of a row then tells which save wrote it last.
    const TDateTime t1 = EncodeDateTime(2022, 5, 1, 10, 0, 0, 0);
    const TDateTime t2 = EncodeDateTime(2022, 5, 2, 11, 30, 15, 0);
    const TDateTime t3 = EncodeDateTime(2022, 5, 3, 12, 0, 0, 0);
};

} // namespace

TEST_F(LayoutListTest, NewLayoutRowIsWrittenWithTheSaveTimeAndReadsBackUnchanged)
{
    infos->FillID = 0;
    TListLayout *layout = add("Prüfung", "d");
    layout->GetColumn(1)->SetTitle(u("Maßnahme"));
    // SaveChanges writes the row and gives the layout its ID; ApplyChanges then takes the saved
    // values as the baseline, after which HasChanged is false.
    list().SaveChanges(t1);
    list().ApplyChanges();
    ASSERT_GT(layout->ThisID(), 0);
    EXPECT_FALSE(list().HasChanged());
    EXPECT_EQ(layout->Created(), t1);
    // 36 characters is the length of a GUID in text form with hyphens and without braces. Lower
    // case matters because GetItemByUniqueID tells cases apart.
    EXPECT_EQ(layout->UniqueID().size(), 36);
    EXPECT_EQ(layout->UniqueID(), layout->UniqueID().toLower());

    db::TDatabaseQuery *query
        = ChecklistDatabase->OpenSQL(u(RowQuery), { qlonglong(layout->ThisID()) });
    // The indexes are positions in RowQuery, counted from 0, so a column inserted there shifts the
    // numbers below.
    EXPECT_EQ(query->FieldAsString(1, QString()), layout->UniqueID());
    EXPECT_EQ(query->FieldAsInt64(2, -1), 0); // ParentID
    EXPECT_EQ(query->FieldAsInt64(4, -1), 1); // ListID
    EXPECT_EQ(query->FieldAsInt64(5, -1), 0); // FillID
    EXPECT_EQ(query->FieldAsInt32(7, -1), 1); // Type
    EXPECT_EQ(query->FieldAsString(9, QString()), u("Prüfung"));
    EXPECT_TRUE(query->FieldAsString(13, QString()).contains(u("Ma\\u00DFnahme")));
    // Date-times count in days, so half of 1/86400 allows for rounding in the text form but still
    // tells neighbouring seconds apart.
    EXPECT_NEAR(query->FieldAsDateTime(15, 0), t1, OneSecond / 2); // Created: the save time
    EXPECT_NEAR(query->FieldAsDateTime(16, 0), t1, OneSecond / 2);
    // In the order of RowQuery these are Sort, Base, Note, Bool, ChangedData and ChangedSort,
    // which a new layout row leaves unset.
    for (int nullColumn : { 8, 10, 11, 12, 17, 18 })
        EXPECT_TRUE(query->FieldIsNull(nullColumn)) << nullColumn;
    EXPECT_EQ(query->FieldAsInt32(19, -1), 0); // CopyState
    query->Close();

    // A separate owner makes sure the loaded values come from the row and not from the layout
    // still held by the fixture's list.
    TListInfos other;
    std::unique_ptr<TListLayout> loaded = load(layout->ThisID(), &other);
    EXPECT_EQ(loaded->ThisID(), layout->ThisID());
    EXPECT_EQ(loaded->UniqueID(), layout->UniqueID());
    EXPECT_EQ(loaded->DisplayName(), u("Prüfung"));
    EXPECT_NEAR(loaded->Created(), t1, OneSecond / 2);
    EXPECT_NEAR(loaded->Changed(), t1, OneSecond / 2);
    EXPECT_EQ(loaded->ItemState(), Normal);
    EXPECT_EQ(loaded->MetaText(), layout->MetaText());
    EXPECT_FALSE(loaded->IsChanged());

    // Renaming counts as a change until the stored name is back.
    loaded->SetDisplayName(u("Anders"));
    EXPECT_TRUE(loaded->IsChanged());
    loaded->SetDisplayName(u("Prüfung"));
    EXPECT_FALSE(loaded->IsChanged());
}

TEST_F(LayoutListTest, ChangedLayoutsAreUpdatedAndUnchangedOnesAreNotWritten)
{
    TListLayout *first = add("Eins");
    TListLayout *second = add("Zwei");
    list().SaveChanges(t1);
    list().ApplyChanges();

    // Only one of the two layouts is changed, so after the save at t2 the time t1 on the other
    // shows that its row was not touched.
    second->SetDisplayName(u("Zwei neu"));
    EXPECT_TRUE(list().HasChanged());
    list().SaveChanges(t2);
    list().ApplyChanges();
    EXPECT_NEAR(storedTime(first->ThisID(), "ChangedItem"), t1, OneSecond / 2);
    EXPECT_NEAR(storedTime(second->ThisID(), "ChangedItem"), t2, OneSecond / 2);
    // An update moves ChangedItem to t2 but must leave the creation time alone.
    EXPECT_NEAR(storedTime(second->ThisID(), "Created"), t1, OneSecond / 2);
    EXPECT_EQ(row(second->ThisID()).text, u("Zwei neu"));

    // Nothing changed: nothing is written.
    list().SaveChanges(t3);
    EXPECT_NEAR(storedTime(second->ThisID(), "ChangedItem"), t2, OneSecond / 2);
}

TEST_F(LayoutListTest, FailedSaveKeepsThePendingChanges)
{
    TListLayout *layout = add("Eins");
    list().SaveChanges(t1);
    list().ApplyChanges();
    // Deletes the row behind the list's back, so the coming update has no row to change and the
    // save has to fail.
    ChecklistDatabase->ExecSQL(u("DELETE FROM [Checklists]"));
    layout->SetDisplayName(u("Zwei"));
    EXPECT_THROW(list().SaveChanges(t2), std::exception);
    EXPECT_TRUE(layout->IsChanged());
    // The baseline still holds the last applied name, so the rename remains pending and can be
    // saved again or reverted.
    EXPECT_EQ(layout->StoredDisplayName(), u("Eins"));
}

TEST_F(LayoutListTest, SaveChangesWritesTombstonesForRemovedLayoutsAndTheirLinkedRows)
{
    TListLayout *removed = add("Weg");
    TListLayout *kept = add("Bleibt");
    list().SaveChanges(t1);
    list().ApplyChanges();
    const int64_t removedId = removed->ThisID();
    const int64_t linked = addFillRow(1, removedId);
    // Refers to the same layout as the linked row but has CopyState 2, so it must survive the
    // removal unchanged.
    const int64_t copied = addFillRow(2, removedId);
    const int64_t otherLinked = addFillRow(1, kept->ThisID());
    const StoredRow copiedBefore = row(copied);
    const StoredRow otherBefore = row(otherLinked);
    const StoredRow keptBefore = row(kept->ThisID());

    TListLayout *unsaved = add("Nie gespeichert");
    events.clear();
    // The unsaved layout is at index 2; the result 1 is the position of the nearest live layout
    // before it.
    EXPECT_EQ(list().Remove(unsaved), 1);
    EXPECT_EQ(list().Count(), 2); // freed at once
    list().Remove(removed);
    // A saved layout is only marked and stays in the list, because the next save still needs it to
    // write the tombstone. Count therefore remains 2, while the lookup by ID no longer finds it.
    EXPECT_EQ(removed->EditState(), eaRemove);
    EXPECT_EQ(list().Count(), 2);
    EXPECT_EQ(list().GetItemByID(removedId), nullptr);

    list().SaveChanges(t2);
    // The layout's own row and the row linked to it get the same treatment: State 1, content and
    // parent cleared, and both change times set to the save time.
    for (int64_t id : { removedId, linked }) {
        const StoredRow tomb = row(id);
        EXPECT_EQ(tomb.state, u("1")) << id;
        for (const QString *empty : { &tomb.sort, &tomb.text, &tomb.base, &tomb.note,
                 &tomb.boolText, &tomb.color, &tomb.parent })
            EXPECT_EQ(*empty, u("NULL")) << id;
        EXPECT_NEAR(storedTime(id, "ChangedItem"), t2, OneSecond / 2) << id;
        EXPECT_NEAR(storedTime(id, "ChangedSort"), t2, OneSecond / 2) << id;
    }
    EXPECT_EQ(row(copied), copiedBefore);
    EXPECT_EQ(row(otherLinked), otherBefore);
    EXPECT_EQ(row(kept->ThisID()), keptBefore);
    // Two layout rows plus three fill rows. Tombstones keep their rows, and the layout that was
    // never saved added none.
    EXPECT_EQ(ChecklistDatabase->CalcInt64(u("SELECT COUNT(*) FROM [Checklists]"), -1), 5);

    // Applying reports the removal once more and keeps it pending, so a later save writes
    // the tombstone again with its own time.
    events.clear();
    list().ApplyChanges();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].item, removed);
    EXPECT_EQ(events[0].action, eaRemove);
    EXPECT_TRUE(list().HasChanged());
    list().SaveChanges(t3);
    EXPECT_NEAR(storedTime(removedId, "ChangedItem"), t3, OneSecond / 2);
    EXPECT_NEAR(storedTime(linked, "ChangedSort"), t3, OneSecond / 2);
}

TEST_F(LayoutListTest, LayoutRemovedBeforeItsFirstSaveWritesNothing)
{
    TListLayout *kept = add("Bleibt");
    TListLayout *dropped = add("Weg");
    // The first layout inserted holds the default, so this one is not the default and, being
    // unsaved, can be dropped at once.
    list().Remove(dropped);
    list().SaveChanges(t1);
    list().ApplyChanges();
    EXPECT_EQ(ChecklistDatabase->CalcInt64(u("SELECT COUNT(*) FROM [Checklists]"), -1), 1);
    EXPECT_EQ(row(kept->ThisID()).state, u("NULL"));
}

TEST_F(LayoutListTest, InsertReportsAndSetsTheDefaultOnce)
{
    TListLayout *first = add("Eins");
    TListLayout *second = add("Zwei");
    EXPECT_EQ(list().DefaultLayout(), first);
    // Two inserts give exactly two events, so making the first layout the default raises no event
    // of its own.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].item, second);
    EXPECT_EQ(events[1].index, 1);
    EXPECT_EQ(events[1].action, eaInsert);
    EXPECT_EQ(list().IndexOf(second), 1);
    EXPECT_EQ(list().Update(second), 1);
    EXPECT_EQ(events.back().action, eaUpdate);
    // Unsaved layouts have no key and are not hashed.
    EXPECT_EQ(list().GetItemByID(0), nullptr);
}

TEST_F(LayoutListTest, RemovingTheDefaultMovesItToTheFirstLiveLayout)
{
    TListLayout *first = add("Eins");
    TListLayout *second = add("Zwei");
    TListLayout *third = add("Drei");
    // Saving first means removed layouts stay in the list as pending removals. The positions 0, 1
    // and 2 therefore do not shift during the removals below, and Count is still 3 at the end.
    list().SaveChanges(t1);
    list().ApplyChanges();

    EXPECT_EQ(list().Remove(second), 0); // nearest live layout before it
    EXPECT_EQ(list().Remove(first), 2); // none before: the new default
    EXPECT_EQ(list().DefaultLayout(), third);
    // Removing the only live layout leaves the default on it.
    EXPECT_EQ(list().Remove(third), 2);
    EXPECT_EQ(list().DefaultLayout(), third);
    EXPECT_EQ(list().Count(), 3);
}

TEST_F(LayoutListTest, UnsavedDefaultLayoutStaysHeldWhenItIsTheLastOne)
{
    TListLayout *only = add("Einzig");
    events.clear();
    // Unlike an unsaved layout that is not the default, this one is marked and kept, because there
    // is no other layout to take over the default.
    EXPECT_EQ(list().Remove(only), 0);
    // Still the default and still alive, so nothing points at a freed layout.
    EXPECT_EQ(list().DefaultLayout(), only);
    EXPECT_EQ(list().Count(), 1);
    EXPECT_EQ(only->EditState(), eaRemove);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].action, eaRemove);
    list().SaveChanges(t1);
    // Although the removed layout is still in the list during the save, it never had a row, so no
    // tombstone is written for it.
    EXPECT_EQ(ChecklistDatabase->CalcInt64(u("SELECT COUNT(*) FROM [Checklists]"), -1), 0);
}

TEST_F(LayoutListTest, KeysAndUniqueIDs)
{
    TListLayout *layout = add("Eins");
    list().SaveChanges(t1);
    // The ID is already known after SaveChanges; ApplyChanges is not needed for it.
    const int64_t id = layout->ThisID();

    TListInfos design;
    design.ListID = 1;
    TListLayout *found = nullptr;
    design.LayoutList()->Insert(load(id, &design));
    EXPECT_TRUE(design.LayoutList()->TryGetValue(id, found));
    EXPECT_EQ(found, design.LayoutList()->GetItem(0));
    // Both loads yield the same ID, and the list accepts a key only once. The count below confirms
    // that the rejected layout was not left in the list.
    EXPECT_THROW(design.LayoutList()->Insert(load(id, &design)), platform::rtl::Exception);
    EXPECT_EQ(design.LayoutList()->Count(), 1);

    EXPECT_EQ(design.LayoutList()->GetItemByUniqueID(layout->UniqueID()), found);
    EXPECT_EQ(design.LayoutList()->GetItemByUniqueID(layout->UniqueID().toUpper()), nullptr);

    // A linked fill finds the design's layout rows by their ID through ItemID.
    const int64_t fillLayout = ChecklistDatabase->ExecSQL(
        u("INSERT INTO [Checklists] ([ListID], [FillID], [ItemID], [Type], [CopyState], "
          "[Text], [Meta]) VALUES (1, 2, :p1, 1, 1, 'Eins', 'e')"),
        { qlonglong(id) }, db::erInsertedID);
    TListInfos fill;
    // In a linked fill the lookup key is ItemID, the ID of the design's row, instead of the row's
    // own ID. The owner is set up as such before the layout is loaded and inserted.
    fill.CopyState = csLink;
    fill.ListID = 1;
    fill.FillID = 2;
    fill.LayoutList()->Insert(load(fillLayout, &fill));
    EXPECT_EQ(fill.LayoutList()->GetItemByID(id), fill.LayoutList()->GetItem(0));
    EXPECT_EQ(fill.LayoutList()->GetItemByID(fillLayout), nullptr);
}

TEST_F(LayoutListTest, UnreadableDatesOfALayoutRowReadAsEmpty)
{
    // One date column holds text that is no date and the other is NULL. Both must load as 0
    // without an exception, and the rest of the row must still be read.
    const int64_t id = ChecklistDatabase->ExecSQL(
        u("INSERT INTO [Checklists] ([ListID], [Type], [Text], [Meta], [Created], "
          "[ChangedItem]) VALUES (1, 1, 'Gerät', 'e', 'kein Datum', NULL)"),
        {}, db::erInsertedID);
    std::unique_ptr<TListLayout> layout;
    ASSERT_NO_THROW(layout = load(id, infos.get()));
    EXPECT_EQ(layout->Created(), 0);
    EXPECT_EQ(layout->Changed(), 0);
    EXPECT_EQ(layout->ColumnCount(), 2);
}

TEST_F(LayoutListTest, RevertChangesRestoresEveryLayout)
{
    TListLayout *layout = add("Eins", "d");
    list().SaveChanges(t1);
    list().ApplyChanges();
    layout->SetDisplayName(u("Zwei"));
    // Changes the columns as well as the name, so the HasChanged check after the revert covers
    // both kinds of edit.
    layout->GetColumn(0)->Remove();
    EXPECT_TRUE(list().HasChanged());
    // Goes back to the state taken by the last ApplyChanges, so the name is "Eins" again without
    // reading the database row in this test.
    list().RevertChanges();
    EXPECT_FALSE(list().HasChanged());
    EXPECT_EQ(layout->DisplayName(), u("Eins"));
}
