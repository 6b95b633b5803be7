// The sort list's look-ups by GUID and its search for doubles against plain linear searches
// over the same items, over random sequences of adds, removes, sorts and renamings.
#include "sync/storages/SyncSortList.h"

#include <gtest/gtest.h>

#include <random>

using namespace synchronisation;

namespace {

// The linear searches the list answers as.
bool linearByGuID(const TSyncSortList &List, const QUuid &GuID, TSyncSortItem *&Item, int &Index)
{
    // Repeats of a GUID are possible, so the first item in list order wins; a miss gives a null
    // item and index -1.
    for (int i = 0; i < List.Count(); ++i) {
        if (List.Items(i)->FGuID == GuID) {
            Item = List.Items(i);
            Index = i;
            return true;
        }
    }
    Item = nullptr;
    Index = -1;
    return false;
}

// The text must match exactly. A negative Start counts as 0, and a Start at or past the end finds
// nothing.
int linearFind(const TSyncSortList &List, const QString &Text, int Start)
{
    for (int i = std::max(Start, 0); i < List.Count(); ++i)
        if (List.Items(i)->FCurText == Text)
            return i;
    return -1;
}

// Only the earlier item of a pair has its action checked, so an ignored item can still be the
// later partner of a double. For the texts A, B, A without ignored items, Start 0 gives index 0
// and Start 1 gives -1, as the last A has no repeat after it.
int linearDouble(const TSyncSortList &List, int Start)
{
    for (int i = std::max(Start, 0); i < List.Count(); ++i) {
        if (List.Items(i)->FAction != syncSortIgnore
            && linearFind(List, List.Items(i)->FCurText, i + 1) >= 0)
            return i;
    }
    return -1;
}

// Renaming of doubles as the list does it, with the linear searches.
void linearHandleDoubles(TSyncSortList &List)
{
    // Leaving before the sort keeps the order of a list without doubles; state() would show any
    // reordering.
    if (linearDouble(List, 0) < 0)
        return;
    // The order by number decides which item of a double keeps its text: the earlier one, while
    // the later one is renamed.
    List.SortByNumber();
    // The search starts over after each renaming and ends only because Apply() makes the new text
    // the current one. Three items "B 1" end as "B 1", "B 1 (1)" and "B 1 (2)".
    for (int first = linearDouble(List, 0); first >= 0; first = linearDouble(List, 0)) {
        TSyncSortItem *duplicate
            = List.Items(linearFind(List, List.Items(first)->FCurText, first + 1));
        QString candidate;
        std::int32_t suffix = 0;
        // A candidate must be free in the whole list, not just behind the duplicate, or the
        // renaming would create a new double.
        do {
            ++suffix;
            candidate = duplicate->FCurText + QStringLiteral(" (") + QString::number(suffix)
                + QLatin1Char(')');
        } while (linearFind(List, candidate, 0) >= 0);
        duplicate->FNewText = candidate;
        duplicate->FNewSuffix = suffix;
        duplicate->Apply();
    }
}

// Items are written in list order, so two lists with the same items in another order differ as
// well.
QString state(const TSyncSortList &List)
{
    QStringList out;
    for (int i = 0; i < List.Count(); ++i) {
        const TSyncSortItem &item = *List.Items(i);
        out << item.FGuID.toString() + QLatin1Char('=') + item.FCurText + QLatin1Char('/')
                + QString::number(item.FCurSuffix) + QLatin1Char('/') + QString::number(item.FSort);
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

// Both lists get the same edits; they part only at the handling of doubles, where the reference
// uses the linear version. The look-ups are checked on the list itself after every step.
TEST(SyncSortListSeededTest, LookUpsAnswerAsLinearSearchesOverRandomEdits)
{
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        // Gives 0 to N-1; N must not be 0, hence the Count() checks before an item is picked.
        const auto pick = [&random](int N) { return int(random() % unsigned(N)); };
        // Few GUIDs and few texts, so that repeats of both are common.
        const int guids = 3 + pick(40);
        const int names = 1 + pick(12);
        TSyncSortList list, reference;
        const auto guid = [](int N) { return QUuid(uint(N), 7, 7, 0, 0, 0, 0, 0, 0, 0, 0); };
        const auto addBoth = [&](int G, int Number, int Name, double Time, int Local) {
            // Drawn once outside the loop, so that both lists get equal items, each owning its own
            // copy.
            const std::int64_t other = pick(3) == 0 ? 0 : Local + 10;
            for (TSyncSortList *target : { &list, &reference })
                target->Add(std::make_unique<TSyncSortItem>(
                    other, Local, 0, Number, 0, guid(G), QStringLiteral("B %1").arg(Name), Time));
        };
        const int steps = 20 + pick(120);
        for (int step = 0; step < steps; ++step) {
            const QString where = QStringLiteral("seed %1 step %2").arg(seed).arg(step);
            switch (pick(10)) {
            case 0:
            case 1:
            case 2:
            case 3:
                addBoth(pick(guids), pick(4) == 0 ? SortNoNumber : pick(20), pick(names),
                    45000 + pick(30), pick(50));
                break;
            case 4: {
                const QUuid g = guid(pick(guids));
                EXPECT_EQ(list.Remove(g), reference.Remove(g)) << where.toStdString();
                break;
            }
            case 5:
                if (list.Count() > 0) {
                    // One position serves both lists, which hold the same order since the check
                    // that ended the previous step.
                    const int at = pick(list.Count());
                    list.Remove(list.Items(at));
                    reference.Remove(reference.Items(at));
                }
                break;
            case 6: {
                // Drawn before the loop, so both lists are sorted by the same key.
                const int mode = pick(3);
                for (TSyncSortList *target : { &list, &reference })
                    mode == 0 ? target->SortByNumber()
                              : (mode == 1 ? target->SortByTime() : target->SortByText());
                break;
            }
            case 7:
                if (list.Count() > 0) {
                    const int at = pick(list.Count());
                    const TSyncSortAction action = pick(2) ? syncSortIgnore : syncSortNone;
                    list.Items(at)->Apply(action);
                    reference.Items(at)->Apply(action);
                }
                break;
            case 8:
                list.HandleDoubles(nullptr);
                linearHandleDoubles(reference);
                break;
            // A step without an edit repeats the checks on an unchanged list.
            default:
                break;
            }
            // Stops the test at the first difference, as later steps use the same positions in
            // both lists.
            ASSERT_EQ(state(list).toStdString(), state(reference).toStdString())
                << where.toStdString();
            // Covers GUIDs that were never added or are removed by now, so misses are compared
            // too.
            for (int g = 0; g < guids; ++g) {
                TSyncSortItem *item = nullptr, *expected = nullptr;
                // -2 is neither a position nor the -1 of a miss, so an index left unset shows up.
                int index = -2, expectedIndex = -2;
                EXPECT_EQ(list.ByGuID(guid(g), item, index),
                    linearByGuID(list, guid(g), expected, expectedIndex))
                    << where.toStdString();
                EXPECT_EQ(item, expected) << where.toStdString() << " guid " << g;
                EXPECT_EQ(index, expectedIndex) << where.toStdString() << " guid " << g;
            }
            // Ranges from -1 to Count(), which includes a start before the first item and one past
            // the last.
            const int start = pick(list.Count() + 2) - 1;
            TSyncSortItem *item = nullptr;
            int index = -2;
            const int expected = linearDouble(list, start);
            EXPECT_EQ(list.FindDouble(item, index, start), expected >= 0) << where.toStdString();
            EXPECT_EQ(index, expected) << where.toStdString() << " from " << start;
            EXPECT_EQ(list.HasDoubles(), linearDouble(list, 0) >= 0) << where.toStdString();
        }
    }
}
