/*
 * Checks a list of text items that can be sorted and cleared of duplicate names: the suffixes
 * given to doubles, the comparison by number, time or text with IDs as tie-break, and the answers
 * of lookups. Every test builds its own items; the list tests do so through add(), which hands the
 * item to the list and returns a borrowed pointer for later checks. Expectations read the items'
 * fields directly, so they cover what the list writes into its items as well as what it returns.
 */
#include "sync/storages/SyncSortList.h"

#include <gtest/gtest.h>

#include <QSet>
#include <random>

using namespace synchronisation;

namespace {

// Only the first field varies, so different numbers give different GUIDs. Number 0 would give the
// null GUID, which is why callers count from 1.
QUuid guid(int n)
{
    return QUuid(uint(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

TSyncSortItem *add(TSyncSortList &list, const QString &text, int localID = 0,
    std::int64_t otherID = 0, int number = SortNoNumber, double time = 0)
{
    // The counter runs on through all tests of the process, so no two added items share a GUID.
    // Some 5,000 items stay far below 999999, which the lookup test uses as an unknown GUID.
    static int next = 1;
    return list.Add(
        std::make_unique<TSyncSortItem>(otherID, localID, 0, number, 0, guid(next++), text, time));
}

QStringList texts(const TSyncSortList &list)
{
    QStringList result;
    for (int i = 0; i < list.Count(); ++i)
        result.append(list.Items(i)->FCurText);
    return result;
}

} // namespace

TEST(SyncSortListTest, DoublesGetTheFirstFreeCounterSuffix)
{
    TSyncSortList list;
    // The local IDs fall from 3 to 1 while the items are added, so insertion order and the
    // tie-break by larger ID agree on which "A" comes first and keeps its name.
    add(list, QStringLiteral("A"), 3);
    TSyncSortItem *second = add(list, QStringLiteral("A"), 2);
    TSyncSortItem *third = add(list, QStringLiteral("A"), 1);
    EXPECT_EQ(list.HandleDoubles(nullptr), syncSortHasDoubles);
    EXPECT_EQ(second->FCurText, QStringLiteral("A (1)"));
    EXPECT_EQ(second->FCurSuffix, 1);
    EXPECT_TRUE(second->FApplyed);
    EXPECT_EQ(third->FCurText, QStringLiteral("A (2)"));
    EXPECT_EQ(third->FCurSuffix, 2);
    EXPECT_EQ(list.GetState(), syncSortWasChanged);

    TSyncSortList taken;
    add(taken, QStringLiteral("A"), 4);
    add(taken, QStringLiteral("A"), 3);
    TSyncSortItem *last = add(taken, QStringLiteral("A"), 2);
    // This text occupies suffix 2. The second "A" can still become "A (1)", but the third has to
    // skip to "A (3)" because "A (2)" would make a new double.
    add(taken, QStringLiteral("A (2)"), 1);
    taken.HandleDoubles(nullptr);
    EXPECT_EQ(last->FCurText, QStringLiteral("A (3)"));
    EXPECT_EQ(last->FCurSuffix, 3);
}

TEST(SyncSortListTest, NumberedItemsTakeTheirBaseFromTheCallback)
{
    TSyncSortList list;
    add(list, QStringLiteral("Report 4"), 2, 0, 4);
    TSyncSortItem *later = add(list, QStringLiteral("Report 4"), 1, 0, 4);
    list.HandleDoubles(
        [](const TSyncSortItem &item) { return QStringLiteral("Bericht %1").arg(item.FNumber); });
    EXPECT_EQ(later->FCurText, QStringLiteral("Bericht 4 (1)"));
}

TEST(SyncSortListTest, IgnoredItemIsNeverFirstOfAPairButCountsAsDuplicate)
{
    TSyncSortList ignoredFirst;
    // The ignored item comes first here, so the pair is not reported. Below, the same pair with
    // the ignored item in second place is reported, and the ignored item is even renamed.
    add(ignoredFirst, QStringLiteral("A"), 2)->Apply(syncSortIgnore);
    add(ignoredFirst, QStringLiteral("A"), 1);
    EXPECT_FALSE(ignoredFirst.HasDoubles());

    TSyncSortList ignoredSecond;
    add(ignoredSecond, QStringLiteral("A"), 2);
    TSyncSortItem *ignored = add(ignoredSecond, QStringLiteral("A"), 1);
    ignored->Apply(syncSortIgnore);
    EXPECT_TRUE(ignoredSecond.HasDoubles());
    ignoredSecond.HandleDoubles(nullptr);
    EXPECT_EQ(ignored->FCurText, QStringLiteral("A (1)"));
}

TEST(SyncSortListTest, NamesSortWithDigitsAsNumbers)
{
    TSyncSortList list;
    add(list, QStringLiteral("Bericht 10"));
    add(list, QStringLiteral("bericht 9"));
    add(list, QStringLiteral("Bericht 9a"));
    // A plain character comparison would put "Bericht 10" first, because '1' is less than '9', and
    // would separate "bericht" from "Bericht".
    list.SortByText();
    EXPECT_EQ(texts(list),
        QStringList({ QStringLiteral("bericht 9"), QStringLiteral("Bericht 9a"),
            QStringLiteral("Bericht 10") }));
    for (int i = 0; i < list.Count(); ++i)
        EXPECT_EQ(list.Items(i)->FSort, i);
}

TEST(SyncSortListTest, OrderByNumberTimeAndTheIDTieBreak)
{
    struct Case
    {
        const char *name;
        // The rows below use 1 for number, 2 for time and 3 for name followed by time.
        int mode;
        // Two items that are equal up to the IDs, or differ as given.
        int leftLocal, rightLocal;
        std::int64_t leftOther, rightOther;
        int leftNumber, rightNumber;
        double leftTime, rightTime;
        int expected; // sign of Compare(left, right)
    };
    // A positive sign puts left after right: host IDs 5 and 9 give 1, so 9 comes first. In the
    // third row 0 against 9 is a tie, and rowids 8 and 3 then put left first.
    const Case cases[] = {
        { "larger host ID first", 1, 5, 9, 0, 0, 1, 1, 0, 0, 1 },
        { "host IDs 0: larger rowid first", 1, 0, 0, 3, 8, 1, 1, 0, 0, 1 },
        { "host ID 0 on one side counts as equal, rowids decide", 1, 0, 9, 8, 3, 1, 1, 0, 0, -1 },
        { "all IDs 0 or less: equal", 1, -1, 0, 0, -4, 1, 1, 0, 0, 0 },
        { "number before IDs", 1, 1, 9, 0, 0, 2, 3, 0, 0, -1 },
        { "time before IDs", 2, 1, 9, 0, 0, 0, 0, 10.5, 10.25, 1 },
        { "name mode: time after name", 3, 0, 0, 0, 0, 0, 0, 2, 1, 1 },
    };
    for (const Case &c : cases) {
        TSyncSortItem left(
            c.leftOther, c.leftLocal, 0, c.leftNumber, 0, guid(1), QStringLiteral("A"), c.leftTime);
        TSyncSortItem right(c.rightOther, c.rightLocal, 0, c.rightNumber, 0, guid(2),
            QStringLiteral("a"), c.rightTime);
        TSyncComparer comparer;
        comparer.FSortType = c.mode;
        const int result = comparer.Compare(&left, &right);
        // Compare may return any magnitude, so the result is reduced to -1, 0 or 1 first.
        EXPECT_EQ((result > 0) - (result < 0), c.expected) << c.name;
        EXPECT_EQ(comparer.Compare(&left, &left), 0) << c.name;
    }
}

TEST(SyncSortListTest, ManyEqualKeysWithMixedZeroIDsSortInRange)
{
    // The ID tie-break is not transitive (0 equals everything), which a sort that relies on a
    // strict weak order may answer by reading past its range.
    TSyncSortList list;
    // The fixed seed gives the same items in each run, so a failure can be repeated.
    std::mt19937 random(7);
    QSet<TSyncSortItem *> before;
    for (int i = 0; i < 5000; ++i) {
        const int local = random() % 3 == 0 ? 0 : int(random() % 50);
        const std::int64_t other = random() % 2 == 0 ? 0 : std::int64_t(random() % 50);
        before.insert(add(list, QStringLiteral("Same"), local, other, 1));
    }
    list.SortByNumber();
    QSet<TSyncSortItem *> after;
    for (int i = 0; i < list.Count(); ++i) {
        after.insert(list.Items(i));
        EXPECT_EQ(list.Items(i)->FSort, i);
    }
    // The order among ties is not checked, only that the sort kept exactly the same items, none
    // lost or entered twice.
    EXPECT_EQ(after, before);
    list.SortByTime();
    list.SortByText();
    EXPECT_EQ(list.Count(), 5000);
}

TEST(SyncSortListTest, NumbersSuffixesLookupsAndRemoval)
{
    TSyncSortList list;
    EXPECT_EQ(list.MaxNumber(), 0);
    add(list, QStringLiteral("x"));
    EXPECT_EQ(list.MaxNumber(), 0);
    TSyncSortItem *seven = add(list, QStringLiteral("Bericht 7"), 1, 0, 7);
    seven->FCurSuffix = 2;
    EXPECT_EQ(list.MaxNumber(), 7);
    // The next suffix is one above the one in use: 2 gives 3, and a number or text without items
    // starts at 1.
    EXPECT_EQ(list.GetNextSuffix(7), 3);
    EXPECT_EQ(list.GetNextSuffix(8), 1);
    EXPECT_EQ(list.GetNextSuffix(QStringLiteral("Bericht 7")), 3);
    EXPECT_EQ(list.GetNextSuffix(QStringLiteral("none")), 1);

    QString text;
    EXPECT_TRUE(list.GetText(seven->FGuID, text));
    EXPECT_EQ(text, QStringLiteral("Bericht 7"));
    EXPECT_EQ(list.GetIndex(seven->FGuID), 1);
    EXPECT_EQ(list.Find(QStringLiteral("Bericht 7")), seven);
    TSyncSortItem *hit = nullptr;
    int index = -1;
    EXPECT_TRUE(list.ByCurText(QStringLiteral("x"), hit, index, 1, true));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(list.ByCurText(QStringLiteral("x"), hit, index, 1, false));
    EXPECT_TRUE(list.Remove(seven->FGuID));
    EXPECT_FALSE(list.Contains(guid(999999)));
    EXPECT_FALSE(list.Remove(guid(999999)));
    EXPECT_EQ(list.Count(), 1);
}

TEST(SyncSortListTest, AppliedListWithoutDoublesIsOnlyReported)
{
    TSyncSortList list;
    TSyncSortItem *b = add(list, QStringLiteral("B"), 1);
    add(list, QStringLiteral("A"), 2);
    b->FNewText = QStringLiteral("C");
    b->Apply();
    EXPECT_EQ(list.HandleDoubles(nullptr), syncSortWasChanged);
    // Apply() has moved FNewText into the current text, yet "C" still stands before "A": without
    // doubles the list is not reordered.
    EXPECT_EQ(texts(list), QStringList({ QStringLiteral("C"), QStringLiteral("A") }));

    TSyncSortItem item(0, 0, 4, 0, guid(1), QStringLiteral("T"), 0);
    EXPECT_FALSE(item.HasRelevantChanges());
    item.FSort = 5;
    EXPECT_TRUE(item.HasRelevantChanges());
    // The sort number matches, so the difference between "T" and "t" alone counts as a change.
    EXPECT_TRUE(item.HasRelevantChanges(QStringLiteral("t"), 5));
    item.SavedOther(12);
    EXPECT_TRUE(item.FWasSavedOnOther);
    EXPECT_EQ(item.FOther_ID, 12);
    EXPECT_EQ(item.FNumber, SortNoNumber);
}
