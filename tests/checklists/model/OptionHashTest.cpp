/*
 * Checks option lists, which hold the choices of a column, and the hash that keeps such a list
 * under the column's GUID. Records enter through LoadItem, which finds or creates the list and
 * appends an option; lists and options then track changes until they are applied or reverted. An
 * option without a record ID counts as changed, which is why tests set IDs before they expect an
 * unchanged list. Copying as new gives options fresh GUIDs and no IDs.
 */
#include "checklists/model/OptionHash.h"

#include "checklists/model/ScaleMeasurement.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

using namespace checklists;

namespace {

const QUuid ColumnA = QUuid(QStringLiteral("{11111111-2222-4333-8444-555555555555}"));

// A list with the given option texts at indices 0, 1, 2, ...
std::unique_ptr<TOptionList> makeList(TListBoolType type, const QStringList &texts)
{
    // The options keep a pointer to this list. Returning the unique_ptr does not move the list
    // itself, so that pointer stays valid for the caller.
    auto list = std::make_unique<TOptionList>(ColumnA, type);
    for (int i = 0; i < texts.size(); ++i)
        list->Add(std::make_unique<TOptionItem>(list.get(), texts[i], 0, i, QUuid::createUuid()));
    return list;
}

// Builds a stored option: Data becomes the option's text and Sort its Index, which need not match
// the order of loading.
TValueRecord optionRecord(int64_t id, const QString &data, int sort)
{
    TValueRecord record;
    record.ID = id;
    record.UniqueID = QUuid::createUuid();
    record.Data = data;
    record.Sort = sort;
    record.Type = 4;
    return record;
}

} // namespace

// Options are joined by a carriage return with none at the end, and removed ones are skipped.
// btNone shows the same sign as btCheck.
TEST(OptionListTest, ToStringShowsLiveOptionsWithTheSignOfTheKind)
{
    const QString circle = QString(QChar(RadioSign)) + QLatin1Char(' ');
    const QString box = QString(QChar(CheckSign)) + QLatin1Char(' ');

    auto radio
        = makeList(btRadio, { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
    radio->Items(2)->SetEditState(eaRemove);
    EXPECT_EQ(radio->ToString(), circle + QStringLiteral("A\r") + circle + QStringLiteral("B"));

    EXPECT_EQ(makeList(btRadio, {})->ToString(), QString());
    EXPECT_EQ(makeList(btNone, { QStringLiteral("x") })->ToString(), box + QStringLiteral("x"));
    EXPECT_EQ(makeList(btCheck, { QStringLiteral("x"), QStringLiteral("y") })->ToString(),
        box + QStringLiteral("x\r") + box + QStringLiteral("y"));
}

TEST(OptionListTest, ApplyChangesDropsRemovedOptionsAndAgreesWithHasChanged)
{
    auto list = makeList(btRadio, { QStringLiteral("A"), QStringLiteral("B") });
    EXPECT_TRUE(list->HasChanged()); // new options have no record
    // IDs come first: with ID 0 the options would count as changed even after ApplyChanges.
    list->Items(0)->SetID(10);
    list->Items(1)->SetID(11);
    list->ApplyChanges();
    EXPECT_FALSE(list->HasChanged());

    list->Items(1)->SetEditState(eaRemove);
    EXPECT_TRUE(list->HasChanged());
    // Applying takes the marked option out of the list, so the count falls from 2 to 1 and "A"
    // stays at position 0.
    list->ApplyChanges();
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Items(0)->Value(), QStringLiteral("A"));
    EXPECT_FALSE(list->HasChanged());
    EXPECT_EQ(list->ToString(), QString(QChar(RadioSign)) + QStringLiteral(" A"));

    // The kind of the list is tracked besides its options, so changing it alone makes the list
    // changed until it is reverted.
    list->SetListType(btCheck);
    EXPECT_TRUE(list->HasChanged());
    list->RevertChanges();
    EXPECT_EQ(list->ListType(), btRadio);
    EXPECT_FALSE(list->HasChanged());
}

TEST(OptionListTest, OptionChangesAndRevert)
{
    auto list = makeList(btCheck, { QStringLiteral("A") });
    TOptionItem *option = list->Items(0);
    option->SetID(5);
    option->ApplyChanges();
    struct Case
    {
        const char *name;
        std::function<void(TOptionItem &)> change;
    };
    const Case cases[] = {
        { "text", [](TOptionItem &o) { o.SetValue(QStringLiteral("Z")); } },
        { "index", [](TOptionItem &o) { o.SetIndex(3); } },
        { "group", [](TOptionItem &o) { o.SetGroup(1); } },
        { "removed", [](TOptionItem &o) { o.SetEditState(eaRemove); } },
        { "no record", [](TOptionItem &o) { o.SetID(0); } },
    };
    // The cases share one option, so each has to leave it unchanged for the next.
    for (const Case &c : cases) {
        c.change(*option);
        EXPECT_TRUE(option->IsChanged()) << c.name;
        option->RevertChanges();
        // Set by hand because the last case clears the ID, and this test does not count on
        // RevertChanges to restore it.
        option->SetID(5);
        EXPECT_FALSE(option->IsChanged()) << c.name;
    }
}

// "A" covers 10 to 22 and "B" 24 to 36, both ends included. 23 falls in the gap and goes to "B",
// the option below it; 9 and 37 lie outside the list and give nullptr.
TEST(OptionListTest, GetOptionByYUsesTheLastMeasuring)
{
    auto list = makeList(btRadio, { QStringLiteral("A"), QStringLiteral("B") });
    list->SetOffset(10);
    list->Items(0)->SetOffset(10);
    list->Items(0)->SetHeight(12);
    list->Items(1)->SetOffset(24);
    list->Items(1)->SetHeight(12);
    EXPECT_EQ(list->GetOptionByY(9), nullptr);
    EXPECT_EQ(list->GetOptionByY(10), list->Items(0));
    EXPECT_EQ(list->GetOptionByY(22), list->Items(0));
    EXPECT_EQ(list->GetOptionByY(23), list->Items(1));
    EXPECT_EQ(list->GetOptionByY(36), list->Items(1));
    EXPECT_EQ(list->GetOptionByY(37), nullptr);
}

TEST(OptionListTest, CloneAsNewGivesNewOptionsWithNewGuids)
{
    auto list = makeList(btRadio, { QStringLiteral("A"), QStringLiteral("B") });
    list->Items(0)->SetID(7);
    list->Items(0)->SetOwnerFillID(3);
    // Applied first, so that the plain clone can be seen to keep eaNormal while the clone as new
    // turns to eaInsert.
    list->ApplyChanges();
    auto same = list->Clone(false);
    EXPECT_EQ(same->Items(0)->ID(), 7);
    EXPECT_EQ(same->Items(0)->GuID(), list->Items(0)->GuID());
    EXPECT_EQ(same->Items(0)->OwnerFillID(), 3);
    EXPECT_EQ(same->Items(0)->EditState(), eaNormal);

    auto fresh = list->Clone(true);
    ASSERT_EQ(fresh->Count(), 2);
    EXPECT_EQ(fresh->ListType(), btRadio);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(fresh->Items(i)->ID(), 0);
        EXPECT_EQ(fresh->Items(i)->EditState(), eaInsert);
        EXPECT_NE(fresh->Items(i)->GuID(), list->Items(i)->GuID());
        EXPECT_EQ(fresh->Items(i)->Value(), list->Items(i)->Value());
        // The copies must point to their new list, since the old one may be destroyed before them.
        EXPECT_EQ(fresh->Items(i)->List(), fresh.get());
    }
}

TEST(OptionListTest, ToTextRectLeavesRoomForTheBox)
{
    TScaleMeasurement scale;
    scale.Scale20 = 20;
    scale.Scale01 = 1;
    scale.Scale02 = 2;
    scale.BorderSize = 1;
    TOptionList list(ColumnA, btRadio);
    TOptionItem *option
        = list.Add(std::make_unique<TOptionItem>(&list, QStringLiteral("A"), 0, 0, QUuid()));
    option->SetOffset(5);
    option->SetHeight(14);

    QRect measured(0, 0, 100, 50);
    // When measuring, the option's offset is left out and the rectangle is merely narrowed: left
    // 20 for the box, 3 less on the right, 1 less at top and bottom.
    option->ToTextRect(measured, scale, true);
    EXPECT_EQ(measured.left(), 20);
    EXPECT_EQ(measured.top(), 1);
    // Uses left plus width because QRect::right() is one less than that sum.
    EXPECT_EQ(measured.left() + measured.width(), 100 - 3);
    EXPECT_EQ(measured.top() + measured.height(), 50 - 1);

    QRect painted(0, 0, 100, 50);
    // When painting, the top is the offset 5 plus 1, and the height is the option's own 14,
    // whatever the height of the given rectangle.
    option->ToTextRect(painted, scale, false);
    EXPECT_EQ(painted.left(), 20);
    EXPECT_EQ(painted.top(), 6);
    EXPECT_EQ(painted.height(), 14);
}

// "rot" has Sort 1 but was loaded first, so it stays at position 0 until Sort orders the options
// by Index.
TEST(OptionHashTest, LoadItemAppendsInRecordOrderAndGetValueAddsAnEmptyList)
{
    TOptionHash hash;
    hash.LoadItem(optionRecord(1, QStringLiteral("rot"), 1), lctRadioList, ColumnA);
    hash.LoadItem(optionRecord(2, QStringLiteral("blau"), 0), lctRadioList, ColumnA);
    ASSERT_EQ(hash.Count(), 1);
    TOptionList *list = hash.Find(ColumnA);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ListType(), btRadio);
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Items(0)->Value(), QStringLiteral("rot"));
    EXPECT_EQ(list->Items(0)->Index(), 1);
    EXPECT_EQ(list->Items(0)->EditState(), eaNormal);
    EXPECT_FALSE(hash.HasChanged(false));
    list->Sort();
    EXPECT_EQ(list->Items(0)->Value(), QStringLiteral("blau"));

    const QUuid other = QUuid::createUuid();
    EXPECT_EQ(hash.Find(other), nullptr);
    // Find leaves the hash alone and returns nullptr for an unknown GUID, while GetValue inserts
    // an empty btNone list, so a mere lookup with it raises Count.
    TOptionList *added = hash.GetValue(other);
    EXPECT_EQ(added->ListType(), btNone);
    EXPECT_EQ(added->Count(), 0);
    EXPECT_EQ(hash.Count(), 2);
    EXPECT_FALSE(hash.HasChanged(true)); // nothing under the empty GUID
}

TEST(OptionHashTest, CopyFromClonesAsNewAndRefusesDuplicates)
{
    TOptionHash source;
    source.LoadItem(optionRecord(1, QStringLiteral("ja"), 0), lctCheckList, ColumnA);
    TOptionHash copy;
    copy.CopyFrom(source);
    ASSERT_NE(copy.Find(ColumnA), nullptr);
    EXPECT_EQ(copy.Find(ColumnA)->ListType(), btCheck);
    EXPECT_EQ(copy.Find(ColumnA)->Items(0)->ID(), 0);
    EXPECT_TRUE(copy.HasChanged(false));
    // The column's GUID is already in the copy, so the target must not yet hold a key of the
    // source.
    EXPECT_THROW(copy.CopyFrom(source), platform::rtl::EArgumentException);
}
