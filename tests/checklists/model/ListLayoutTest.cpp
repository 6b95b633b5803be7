/*
 * Checks that a list layout keeps its columns intact whether they arrive as Columns JSON, as a
 * one-letter code or in an older JSON form. Tests build a layout from such a text, look at it
 * through GetColumn, and in several cases feed MetaText into a second layout to see what survives
 * writing. Columns read from the current form start as eaNormal, those made from a code or the
 * older form as eaInsert, and removing, applying and reverting depend on that difference. The
 * loaded language is state outside the layouts, so the fixture loads German before each test.
 */
#include "checklists/model/ListLayout.h"
#include "checklists/model/ListInfos.h"

#include "checklists/texts/ProgramTexts.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

#include <vector>

using namespace checklists;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The Columns JSON of a layout as another installation or a device writes it.
const char *const StoredColumns
    = "{\"Columns\":[{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":1,\"Unit\":3,"
      "\"Size\":10,\"Group\":0,\"Title\":\"Nr.\",\"Align\":3},"
      "{\"ValID\":\"00000000-0000-0000-0000-000000000000\",\"Type\":5,\"Unit\":1,\"Size\":10,"
      "\"Group\":0,\"Title\":\"Ma\\u00DFnahme\",\"Align\":1},"
      "{\"ValID\":\"541a07ab-0c39-4a9b-8997-92f68dca0304\",\"Type\":8,\"Unit\":1,\"Size\":10,"
      "\"Group\":0,\"Title\":\"Zust\\u00E4ndig\",\"Align\":1},"
      "{\"ValID\":\"54e2f1c9-78d5-4c6f-b1a9-f53f754016be\",\"Type\":7,\"Unit\":3,\"Size\":15,"
      "\"Group\":2,\"Title\":\"Nein\",\"Align\":2},"
      "{\"ValID\":\"fdec2578-e7c6-4c3d-9078-b290816993c3\",\"Type\":10,\"Unit\":2,\"Size\":25,"
      "\"Group\":0,\"Title\":\"Termin \\\"bis\\\"\",\"Align\":1}]}";

// One expected column. The case tables fill it by position, so the order of the members must not
// change without changing the tables.
struct ColumnRow
{
    TListColumnType type;
    TListColumnSize unit;
    int32_t size;
    TAlignment align;
    const char *title;
    const char *valueId; // nullptr: the empty GUID
    // Last and with a default, so that a row can leave it out; the two rows of the code "h" are
    // the ones that set false.
    bool wantReturns = true;
};

// Compares a layout with a table of expected columns. It also demands Group 0 and eaInsert, so it
// fits columns freshly made from a layout code but not columns read from stored JSON, which are
// eaNormal.
void expectColumns(const TListLayout &layout, const std::vector<ColumnRow> &rows, const char *what)
{
    // A failing ASSERT returns from this helper but not from the calling test, which goes on. It
    // has to come before the loop, which would otherwise read past the end of rows when the layout
    // has too many columns.
    ASSERT_EQ(layout.ColumnCount(), int(rows.size())) << what;
    for (int i = 0; i < layout.ColumnCount(); ++i) {
        const TListColumn *column = layout.GetColumn(i);
        const ColumnRow &row = rows[size_t(i)];
        EXPECT_EQ(column->ColumnType(), row.type) << what << " column " << i;
        EXPECT_EQ(column->SizeUnit(), row.unit) << what << " column " << i;
        EXPECT_EQ(column->Size(), row.size) << what << " column " << i;
        EXPECT_EQ(column->Align(), row.align) << what << " column " << i;
        EXPECT_EQ(column->Title(), u(row.title)) << what << " column " << i;
        // Both sides are compared as QUuid, so braces and letter case in the table's GUID texts
        // make no difference.
        EXPECT_EQ(column->ValueID(), row.valueId ? QUuid(u(row.valueId)) : QUuid())
            << what << " column " << i;
        EXPECT_EQ(column->Index(), i) << what << " column " << i;
        EXPECT_EQ(column->Group(), 0) << what << " column " << i;
        EXPECT_EQ(column->WantReturns(), row.wantReturns) << what << " column " << i;
        EXPECT_EQ(column->EditState(), eaInsert) << what << " column " << i;
    }
}

// Layouts are given the address of infos. As a member of the fixture it outlives the layouts,
// which are locals of the test bodies.
class ListLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override { LoadGermanTexts(); }
    TListInfos infos;
};

} // namespace

TEST_F(ListLayoutTest, ColumnsJsonRoundTripsByteForByte)
{
    TListLayout layout(&infos, u(StoredColumns));
    ASSERT_EQ(layout.ColumnCount(), 5);
    EXPECT_EQ(layout.GetColumn(1)->Title(), u("Maßnahme"));
    EXPECT_EQ(layout.GetColumn(2)->Title(), u("Zuständig"));
    EXPECT_EQ(layout.GetColumn(3)->Group(), 2);
    // Ties stored numbers to enumerators: the fourth element has Align 2, the fifth has Type 10
    // and Unit 2. Reading these numbers differently would change the meaning of layouts that are
    // already stored.
    EXPECT_EQ(layout.GetColumn(3)->Align(), taRightJustify);
    EXPECT_EQ(layout.GetColumn(4)->ColumnType(), lctTime);
    EXPECT_EQ(layout.GetColumn(4)->SizeUnit(), lcsPercent);
    for (int i = 0; i < layout.ColumnCount(); ++i) {
        EXPECT_EQ(layout.GetColumn(i)->Index(), i);
        // Columns from stored JSON count as known, unlike those made from a code, which
        // expectColumns wants as eaInsert.
        EXPECT_EQ(layout.GetColumn(i)->EditState(), eaNormal);
        EXPECT_TRUE(layout.GetColumn(i)->WantReturns());
    }
    EXPECT_EQ(layout.MetaText(), u(StoredColumns));
    QString meta;
    layout.SaveMeta(meta);
    EXPECT_EQ(meta, u(StoredColumns));
}

// Remove on a stored column just marks it, and MetaText skips marked columns. With the second of
// five removed, four are written, and "Zuständig" moves from index 2 to index 1 when the text is
// read again.
TEST_F(ListLayoutTest, RemovedColumnsAreLeftOutAndTheRestIsRenumberedOnReading)
{
    TListLayout layout(&infos, u(StoredColumns));
    layout.GetColumn(1)->Remove();
    EXPECT_EQ(layout.ColumnCount(), 5); // still held, marked
    EXPECT_EQ(layout.GetColumn(1)->EditState(), eaRemove);
    EXPECT_TRUE(layout.IsChanged());

    TListLayout reread(&infos, layout.MetaText());
    ASSERT_EQ(reread.ColumnCount(), 4);
    EXPECT_EQ(reread.GetColumn(1)->Title(), u("Zuständig"));
    for (int i = 0; i < reread.ColumnCount(); ++i)
        EXPECT_EQ(reread.GetColumn(i)->Index(), i);
}

// Type, Unit and Align are required, and a value of the wrong kind spoils its element. Each bad
// element stands between two good ones, so a count of 2 shows both that it was dropped and that
// reading went on behind it.
TEST_F(ListLayoutTest, ColumnElementsThatCannotBeReadAreSkipped)
{
    struct Case
    {
        const char *element;
    };
    const Case cases[] = {
        { "{\"Unit\":1,\"Align\":1,\"Title\":\"bad\"}" }, // no Type
        { "{\"Type\":5,\"Align\":1,\"Title\":\"bad\"}" }, // no Unit
        { "{\"Type\":5,\"Unit\":1,\"Title\":\"bad\"}" }, // no Align
        { "{\"Type\":11,\"Unit\":1,\"Align\":1,\"Title\":\"bad\"}" }, // unknown type
        { "{\"Type\":5,\"Unit\":1,\"Align\":1,\"Size\":1.5}" }, // fractional number
        { "{\"Type\":5,\"Unit\":1,\"Align\":1,\"ValID\":\"no guid\"}" },
        { "\"not an object\"" },
    };
    for (const Case &c : cases) {
        // The first element has neither Size, Title nor ValID, which shows that these may be
        // missing; its size then becomes 10.
        const QString meta = u("{\"Columns\":[{\"Type\":1,\"Unit\":3,\"Align\":3},") + u(c.element)
            + u(",{\"Type\":6,\"Unit\":2,\"Align\":1,\"Title\":\"last\"}]}");
        TListLayout layout(&infos);
        // The layout is created empty and loaded in a separate step, so that an exception is
        // reported together with the element that caused it.
        ASSERT_NO_THROW(layout.LoadMeta(meta)) << c.element;
        ASSERT_EQ(layout.ColumnCount(), 2) << c.element;
        EXPECT_EQ(layout.GetColumn(0)->ColumnType(), lctNumbers) << c.element;
        EXPECT_EQ(layout.GetColumn(0)->Size(), 10) << c.element; // default size
        EXPECT_EQ(layout.GetColumn(1)->Title(), u("last")) << c.element;
    }
}

// Malformed JSON, JSON of another shape and unknown codes are not errors, they give an empty
// layout. A leading blank makes " d" unknown, while the test of the layout codes accepts "i " with
// a trailing one.
TEST_F(ListLayoutTest, TextsWithoutKnownColumnsGiveNoColumns)
{
    const char *texts[] = { "{\"Columns\" 1}", "[1,2,3]", "{\"Other\":{\"Size\":5}}",
        "{\"Columns\":[]}", "x", " d", "  " };
    for (const char *text : texts) {
        TListLayout layout(&infos);
        layout.LoadMeta(u(text));
        EXPECT_EQ(layout.ColumnCount(), 0) << text;
        EXPECT_FALSE(layout.IsImageRow()) << text;
    }
    // An empty text loads nothing and keeps what is there.
    TListLayout layout(&infos, u("e"));
    layout.LoadMeta(QString());
    EXPECT_EQ(layout.ColumnCount(), 2);
}

// A code selects a fixed set of columns. Types, units, sizes and GUIDs are the same in both
// languages, and just the titles follow the loaded texts.
TEST_F(ListLayoutTest, LayoutCodesInGermanAndEnglish)
{
    const char *const no = "{F25522A4-4903-47B6-879D-BE369B013241}";
    const char *const yes = "{E2A4A00C-636C-45E5-ADD0-F7619FB2581C}";
    struct Case
    {
        bool german;
        const char *code;
        bool imageRow;
        std::vector<ColumnRow> columns;
    };
    // The cases come in pairs, German and then English, so a change to the columns of a code has
    // to be made in two places here.
    const Case cases[] = {
        { true, "d", false,
            { { lctNumbers, lcsMillimeter, 6, taCenter, "Nr", nullptr },
                { lctMain, lcsMillimeter, 60, taLeftJustify, "Kriterium", nullptr },
                { lctBool, lcsMillimeter, 15, taCenter, "Nein", no },
                { lctBool, lcsMillimeter, 15, taCenter, "Ja", yes },
                { lctEdit, lcsAutomatic, 10, taLeftJustify, "Bemerkung", nullptr },
                { lctText, lcsPercent, 20, taCenter, "Grundlage", nullptr } } },
        { false, "d", false,
            { { lctNumbers, lcsMillimeter, 6, taCenter, "Nr", nullptr },
                { lctMain, lcsMillimeter, 60, taLeftJustify, "Criteria", nullptr },
                { lctBool, lcsMillimeter, 15, taCenter, "No", no },
                { lctBool, lcsMillimeter, 15, taCenter, "Yes", yes },
                { lctEdit, lcsAutomatic, 10, taLeftJustify, "Note", nullptr },
                { lctText, lcsPercent, 20, taCenter, "Basis", nullptr } } },
        { true, "e", false,
            { { lctNumbers, lcsMillimeter, 6, taCenter, "Nr", nullptr },
                { lctEdit, lcsAutomatic, 10, taLeftJustify, "Bemerkung", nullptr } } },
        { false, "e", false,
            { { lctNumbers, lcsMillimeter, 6, taCenter, "Nr", nullptr },
                { lctEdit, lcsAutomatic, 10, taLeftJustify, "Note", nullptr } } },
        { true, "h", false,
            { { lctMain, lcsAutomatic, 6, taLeftJustify, "Titel der Rubrik", nullptr, false } } },
        { false, "h", false,
            { { lctMain, lcsAutomatic, 6, taLeftJustify, "Title of the category", nullptr,
                false } } },
        { true, "i ", true,
            { { lctNumbers, lcsMillimeter, 10, taCenter, "Nr", nullptr },
                { lctMain, lcsMillimeter, 60, taCenter, "Bilder", nullptr },
                { lctEdit, lcsAutomatic, 10, taLeftJustify, "Bemerkung", nullptr } } },
        { false, "i", true,
            { { lctNumbers, lcsMillimeter, 10, taCenter, "Nr", nullptr },
                { lctMain, lcsMillimeter, 60, taCenter, "Images", nullptr },
                { lctEdit, lcsAutomatic, 10, taLeftJustify, "Note", nullptr } } },
    };
    for (const Case &c : cases) {
        const std::string what = std::string(c.german ? "DE " : "EN ") + c.code;
        // The language has to be set before the layout is built, because the expected titles are
        // those of the texts loaded at that moment.
        if (c.german)
            LoadGermanTexts();
        else
            LoadEnglishTexts();
        TListLayout layout(&infos, u(c.code));
        EXPECT_EQ(layout.IsImageRow(), c.imageRow) << what;
        expectColumns(layout, c.columns, what.c_str());
        EXPECT_TRUE(layout.IsChanged()) << what;
    }
    // Puts German back for tests that do not use this fixture. A failed ASSERT in expectColumns
    // does not skip this line, since it leaves the helper alone.
    LoadGermanTexts();
}

// The older form names its columns by role, and they come out in a fixed order: numbers, text,
// check boxes, note, base. A missing member gives no column, an empty object gives one with
// default values.
TEST_F(ListLayoutTest, OlderFormIsReadAsNewColumns)
{
    // TextColumn has Size 0 and is left out, which leaves one number column, two check boxes, one
    // note and one base column, five in all. A Size of -1 instead keeps the column and makes its
    // unit automatic, with the default size 15.
    TListLayout layout(&infos,
        u("{\"NumsColumn\":{\"Size\":8,\"Unit\":1},"
          "\"TextColumn\":{\"Size\":0},"
          "\"BoolColumns\":[{\"Name\":\"Ja\",\"Group\":1},{\"Size\":-1}],"
          "\"NoteColumn\":{},"
          "\"BaseColumn\":{\"Size\":30,\"Unit\":2,\"Name\":\"Quelle\"}}"));
    // Unit numbers differ between the two forms: Unit 2 of BaseColumn is read as lcsAutomatic
    // here, whereas Unit 2 in the Columns JSON means lcsPercent. A check box without Size gets 15
    // percent, and one without Name gets the title "?".
    std::vector<ColumnRow> rows = {
        { lctNumbers, lcsMillimeter, 8, taCenter, "Nr", nullptr },
        { lctBool, lcsPercent, 15, taCenter, "Ja", nullptr },
        { lctBool, lcsAutomatic, 15, taCenter, "?", nullptr },
        { lctEdit, lcsAutomatic, 10, taLeftJustify, "Bemerkung", nullptr },
        { lctText, lcsAutomatic, 30, taCenter, "Quelle", nullptr },
    };
    ASSERT_EQ(layout.ColumnCount(), 5);
    // Compared by hand because expectColumns would reject Group 1 and the random GUIDs of the
    // check boxes.
    for (int i = 0; i < 5; ++i) {
        const TListColumn *column = layout.GetColumn(i);
        EXPECT_EQ(column->ColumnType(), rows[size_t(i)].type) << i;
        EXPECT_EQ(column->SizeUnit(), rows[size_t(i)].unit) << i;
        EXPECT_EQ(column->Size(), rows[size_t(i)].size) << i;
        EXPECT_EQ(column->Align(), rows[size_t(i)].align) << i;
        EXPECT_EQ(column->Title(), u(rows[size_t(i)].title)) << i;
        EXPECT_EQ(column->Index(), i) << i;
        EXPECT_EQ(column->EditState(), eaInsert) << i;
    }
    EXPECT_EQ(layout.GetColumn(1)->Group(), 1);
    // Check-box columns get random value GUIDs, the others the empty one.
    EXPECT_FALSE(layout.GetColumn(1)->ValueID().isNull());
    EXPECT_FALSE(layout.GetColumn(2)->ValueID().isNull());
    EXPECT_NE(layout.GetColumn(1)->ValueID(), layout.GetColumn(2)->ValueID());
    EXPECT_TRUE(layout.GetColumn(0)->ValueID().isNull());

    // Written back in the current form.
    TListLayout current(&infos, layout.MetaText());
    EXPECT_EQ(current.MetaText(), layout.MetaText());
    // The GUIDs made while reading are now part of the written text, so they stay the same from
    // here on.
    EXPECT_EQ(current.GetColumn(1)->ValueID(), layout.GetColumn(1)->ValueID());

    // Every load makes new GUIDs.
    TListLayout again(&infos, u("{\"BoolColumns\":[{},{}]}"));
    TListLayout twice(&infos, u("{\"BoolColumns\":[{},{}]}"));
    ASSERT_EQ(again.ColumnCount(), 2);
    EXPECT_NE(again.GetColumn(0)->ValueID(), twice.GetColumn(0)->ValueID());
}

// BoolColumnType 1 turns the check boxes into an option list, and ListColumnType then picks its
// kind: missing gives lctBoolsList, 1 lctCheckList, 2 lctRadioList. With BoolColumnType 0 the
// ListColumnType is ignored, as the last case shows.
TEST_F(ListLayoutTest, OlderFormOptionListColumns)
{
    struct Case
    {
        const char *meta;
        TListColumnType type;
        TAlignment align;
    };
    const Case cases[] = {
        { "{\"BoolColumnType\":1,\"BoolColumns\":[{}]}", lctBoolsList, taLeftJustify },
        { "{\"BoolColumnType\":1,\"ListColumnType\":1,\"BoolColumns\":[{}]}", lctCheckList,
            taLeftJustify },
        { "{\"BoolColumnType\":1,\"ListColumnType\":2,\"BoolColumns\":[{}]}", lctRadioList,
            taLeftJustify },
        { "{\"BoolColumnType\":0,\"ListColumnType\":2,\"BoolColumns\":[{}]}", lctBool, taCenter },
    };
    for (const Case &c : cases) {
        TListLayout layout(&infos, u(c.meta));
        ASSERT_EQ(layout.ColumnCount(), 1) << c.meta;
        EXPECT_EQ(layout.GetColumn(0)->ColumnType(), c.type) << c.meta;
        EXPECT_EQ(layout.GetColumn(0)->Align(), c.align) << c.meta;
        // Of these types just lctBool gets a GUID of its own, so the expected null state is the
        // same as "not lctBool".
        EXPECT_EQ(layout.GetColumn(0)->ValueID().isNull(), c.type != lctBool) << c.meta;
    }
}

// The steps build on each other: edits, a move, a new column and a removal pile up, then one
// RevertChanges has to undo them together.
TEST_F(ListLayoutTest, ColumnEditsAreTrackedUntilAppliedOrReverted)
{
    TListLayout layout(&infos, u(StoredColumns));
    layout.SetDisplayName(u("Prüfung"));
    // Makes the present values the stored ones, against which the following edits are compared.
    layout.ApplyChanges();
    // A layout without a row is always changed; the columns themselves are not.
    for (const auto &column : layout)
        EXPECT_FALSE(column->IsChanged());

    TListColumn *title = layout.GetColumn(1);
    title->SetTitle(u("Aufgabe"));
    EXPECT_TRUE(title->IsChanged());
    // IsChanged compares values and is no sticky flag, so typing the old title again clears it.
    title->SetTitle(u("Maßnahme"));
    EXPECT_FALSE(title->IsChanged());

    TListColumnValues values = title->Values();
    // 10 lies beyond the five columns, which is allowed: the column sorts behind the others and
    // moves from position 1 to 4.
    values.Index = 10;
    title->Update(values);
    EXPECT_EQ(layout.GetColumn(4), title); // sorted by Index

    TListColumnValues added;
    added.ColumnType = lctDate;
    added.Index = 2;
    // The layout holds the new column, and the returned pointer is good just as long as the layout
    // keeps it. RevertChanges below drops the column, so date must not be used again until it is
    // reassigned.
    TListColumn *date = TListColumn::Create(&layout, synchronisation::NewGuID(), added, true);
    EXPECT_EQ(layout.GetColumn(2), date);
    // Stored index -1 marks a column that has never been applied, since real positions start at 0.
    EXPECT_EQ(date->StoredValues().Index, -1);

    layout.GetColumn(0)->Remove();
    EXPECT_EQ(layout.GetColumn(0)->EditState(), eaRemove);
    layout.GetColumn(0)->Restore();
    EXPECT_EQ(layout.GetColumn(0)->EditState(), eaNormal);
    // Marked once more so that RevertChanges has a removal to undo besides the move and the new
    // column.
    layout.GetColumn(0)->Remove();

    layout.RevertChanges();
    ASSERT_EQ(layout.ColumnCount(), 5); // the new column is gone, the others are back
    EXPECT_EQ(layout.GetColumn(1)->Title(), u("Maßnahme"));
    EXPECT_EQ(layout.GetColumn(0)->EditState(), eaNormal);
    EXPECT_EQ(layout.MetaText(), u(StoredColumns));

    date = TListColumn::Create(&layout, QUuid(), added, true);
    date->Remove(); // a new column leaves at once
    EXPECT_EQ(layout.ColumnCount(), 5);

    layout.GetColumn(2)->Remove();
    // Applying drops the marked column for good. GetCount would still count it while it is merely
    // marked, so it is asked after this step.
    layout.ApplyChanges();
    EXPECT_EQ(layout.ColumnCount(), 4);
    EXPECT_EQ(layout.GetCount(lctEdit), 0);
}

// The code "d" gives six columns with the two check boxes at 2 and 3; GetIndex returns the first
// match, 2, or -1 when the type is absent.
TEST_F(ListLayoutTest, QueriesOverColumns)
{
    TListLayout layout(&infos, u("d"));
    EXPECT_EQ(layout.GetCount(lctBool), 2);
    EXPECT_EQ(layout.GetIndex(lctBool), 2);
    EXPECT_EQ(layout.GetIndex(lctDate), -1);
    EXPECT_TRUE(layout.HasMainColumn());
    EXPECT_TRUE(layout.HasNumsColumn());
    EXPECT_EQ(layout.GetMainColumn(), layout.GetColumn(1));
    const QUuid yes(u("{E2A4A00C-636C-45E5-ADD0-F7619FB2581C}"));
    EXPECT_TRUE(layout.HasValueID(yes));
    EXPECT_EQ(layout.GetType(yes), lctBool);
    // An unknown GUID yields lctText, which is also a real column type, so GetType alone cannot
    // tell whether the GUID exists; HasValueID can.
    EXPECT_EQ(layout.GetType(synchronisation::NewGuID()), lctText);

    // Without this the columns would still be new, and Remove would take the first one out at once
    // instead of marking it.
    layout.ApplyChanges();
    layout.GetColumn(0)->Remove();
    EXPECT_FALSE(layout.HasNumsColumn());
    EXPECT_FALSE(layout.HasColumn(lctNumbers));
    EXPECT_EQ(layout.GetCount(lctNumbers), 1); // removed ones count
    // GetNumsColumn still returns the marked column although HasNumsColumn already says no, so
    // callers that want a live column have to ask the latter.
    EXPECT_EQ(layout.GetNumsColumn(), layout.GetColumn(0));

    TListLayout empty(&infos);
    EXPECT_EQ(empty.GetMainColumn(), nullptr);
    EXPECT_FALSE(empty.HasMainColumn());
}

// A clone can be edited apart from its source and then handed back with Apply.
TEST_F(ListLayoutTest, CloneAndApplyCopyEverythingAndRaiseTheUpdateCounter)
{
    TListLayout layout(&infos, u(StoredColumns), u("Aufgaben"));
    EXPECT_EQ(layout.DisplayName(), u("Aufgaben"));
    EXPECT_EQ(layout.StoredDisplayName(), QString());
    layout.SetUniqueID(u("5ed2cd52-e6d0-4da1-af02-01f5d1a5c4ff"));
    // Removed before cloning, so that the copy has to carry the mark and still hold five columns.
    layout.GetColumn(2)->Remove();

    const std::unique_ptr<TListLayout> clone = layout.Clone();
    EXPECT_EQ(clone->ListInfo(), &infos);
    EXPECT_EQ(clone->UniqueID(), layout.UniqueID());
    EXPECT_EQ(clone->DisplayName(), u("Aufgaben"));
    ASSERT_EQ(clone->ColumnCount(), 5);
    EXPECT_EQ(clone->GetColumn(2)->EditState(), eaRemove);
    EXPECT_NE(clone->GetColumn(0), layout.GetColumn(0));
    // Copied columns must point to the clone; with the old back pointer an edit there would reach
    // the source layout.
    EXPECT_EQ(clone->GetColumn(0)->Layout(), clone.get());
    EXPECT_EQ(clone->MetaText(), layout.MetaText());

    clone->SetDisplayName(u("Neu"));
    clone->GetColumn(0)->SetTitle(u("#"));
    const int32_t before = layout.UpdateID();
    layout.Apply(*clone);
    EXPECT_EQ(layout.UpdateID(), before + 1);
    EXPECT_EQ(layout.DisplayName(), u("Neu"));
    EXPECT_EQ(layout.GetColumn(0)->Title(), u("#"));
    EXPECT_EQ(clone->GetColumn(0)->Title(), u("#"));
    // Apply copies the columns and does not take them over, so the clone stays complete and usable
    // afterwards.
    EXPECT_NE(layout.GetColumn(0), clone->GetColumn(0));
}
