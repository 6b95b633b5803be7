/*
 * Keeps an owned list of items that can be looked up by GUID or text, sorted in three ways and
 * cleared of repeated names. Sorting rewrites each item's FSort with its position, and renaming
 * goes through the proposed text and suffix, which Apply makes current. Look-ups by text scan the
 * list, while look-ups by GUID use a hash of first places. Sorting, or removing an item other than
 * the last, marks that hash stale, and the next GUID look-up rebuilds it. HandleDoubles ties these
 * together: it sorts by number, then renames until no double is found.
 */
#include "sync/storages/SyncSortList.h"

#include "platform/rtl/NaturalCompare.h"

#include <algorithm>

namespace synchronisation {

namespace {

int compareValues(auto a, auto b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Larger IDs first; 0 or less on either side counts as equal.
int compareIDs(std::int64_t a, std::int64_t b)
{
    // With IDs 5, 9 and 0, 9 comes before 5, but 0 equals both. A record not yet saved on one side
    // thus leaves the decision to the next criterion or to the existing order.
    if (a <= 0 || b <= 0)
        return 0;
    return compareValues(b, a);
}

int compareNames(const QString &a, const QString &b)
{
    // Natural order: runs of digits compare as numbers, so "Report 2" comes before "Report 10".
    return platform::rtl::StrCmpLogicalW(a, b);
}

// A stable bottom-up merge sort. Each merge step only ever reads inside its two runs, so a
// comparer that is not transitive gives some order but never leaves the range.
template <class Less> void mergeSort(std::vector<TSyncSortItem *> &items, Less takeRight)
{
    const size_t n = items.size();
    std::vector<TSyncSortItem *> buffer(n);
    // Runs of 1, 2, 4 and so on are merged in pairs. With 5 items, the pass of width 2 merges 0-1
    // with 2-3 and copies item 4 alone, because mid and hi are capped at 5; width 4 then merges it
    // in.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            // The right item is taken only when it must come first; on a tie the left one goes
            // ahead, which keeps the sort stable.
            while (i < mid && j < hi)
                buffer[k++] = takeRight(items[i], items[j]) ? items[j++] : items[i++];
            while (i < mid)
                buffer[k++] = items[i++];
            while (j < hi)
                buffer[k++] = items[j++];
        }
        // The merged pass becomes the input of the next one, and the old input serves as its
        // buffer.
        items.swap(buffer);
    }
}

} // namespace

// Original, current and proposed values start out equal, so a new item has no relevant changes
// until a sort moves it or a rename is applied.
TSyncSortItem::TSyncSortItem(std::int64_t OtherID, std::int32_t LocalID, std::int32_t Sort,
    std::int32_t Number, std::int32_t Suffix, const QUuid &GuID, const QString &Text,
    platform::rtl::TDateTime Time)
    : FGuID(GuID)
    , FLocal_ID(LocalID)
    , FOther_ID(OtherID)
    , FCurSuffix(Suffix)
    , FNewSuffix(Suffix)
    , FOriginalSort(Sort)
    , FOriginalText(Text)
    , FCurText(Text)
    , FNewText(Text)
    , FNumber(Number)
    , FSort(Sort)
    , FTime(Time)
{
}

// SortNoNumber is the largest 32-bit value, so items without a number sort behind the numbered
// ones.
TSyncSortItem::TSyncSortItem(std::int64_t OtherID, std::int32_t LocalID, std::int32_t Sort,
    std::int32_t Suffix, const QUuid &GuID, const QString &Text, platform::rtl::TDateTime Time)
    : TSyncSortItem(OtherID, LocalID, Sort, SortNoNumber, Suffix, GuID, Text, Time)
{
}

bool TSyncSortItem::HasRelevantChanges(const QString &OldText, std::int32_t OldSort) const
{
    // A proposed name in FNewText does not count until Apply has made it current.
    return OldSort != FSort || OldText != FCurText;
}

void TSyncSortItem::Reset()
{
    FNewSuffix = FCurSuffix;
    FNewText = FCurText;
}

void TSyncSortItem::Apply()
{
    FAction = syncSortNone;
    FCurSuffix = FNewSuffix;
    FCurText = FNewText;
    // Reset does not clear this mark; WasChanged reads it to tell that a rename took place.
    FApplyed = true;
}

void TSyncSortItem::SavedLocal(std::int32_t ID)
{
    FWasSavedOnLocal = true;
    // Saving settles the pending action, whatever it was.
    FAction = syncSortNone;
    FLocal_ID = ID;
}

void TSyncSortItem::SavedOther(std::int64_t ID)
{
    FWasSavedOnOther = true;
    FAction = syncSortNone;
    FOther_ID = ID;
}

// A negative result puts Left first. Each criterion is asked only while the ones before it are
// equal: in mode 1, number 3 with suffix 0 comes before number 3 with suffix 1, whatever their
// names.
int TSyncComparer::Compare(const TSyncSortItem *Left, const TSyncSortItem *Right) const
{
    if (Left == Right)
        return 0;
    int result = 0;
    switch (FSortType) {
    case 1:
        result = compareValues(Left->FNumber, Right->FNumber);
        if (result == 0)
            result = compareValues(Left->FCurSuffix, Right->FCurSuffix);
        if (result == 0)
            result = compareValues(Left->FFlag, Right->FFlag);
        if (result == 0)
            result = compareNames(Left->FCurText, Right->FCurText);
        break;
    case 2:
        result = platform::rtl::CompareDateTime(Left->FTime, Right->FTime);
        if (result == 0)
            result = compareValues(Left->FFlag, Right->FFlag);
        if (result == 0)
            result = compareNames(Left->FCurText, Right->FCurText);
        break;
    default:
        result = compareNames(Left->FCurText, Right->FCurText);
        if (result == 0)
            result = compareValues(Left->FFlag, Right->FFlag);
        if (result == 0)
            result = platform::rtl::CompareDateTime(Left->FTime, Right->FTime);
        break;
    }
    if (result == 0)
        result = compareIDs(Left->FLocal_ID, Right->FLocal_ID);
    if (result == 0)
        result = compareIDs(Left->FOther_ID, Right->FOther_ID);
    return result;
}

TSyncSortItem *TSyncSortList::Add(std::unique_ptr<TSyncSortItem> Item)
{
    FItems.push_back(std::move(Item));
    // An earlier item with the same GUID keeps the place.
    if (!FGuIDIndexStale && !FGuIDIndex.contains(FItems.back()->FGuID))
        FGuIDIndex.insert(FItems.back()->FGuID, Count() - 1);
    return FItems.back().get();
}

void TSyncSortList::indexGuIDs() const
{
    FGuIDIndex.clear();
    FGuIDIndex.reserve(FItems.size());
    // Runs backwards so that the first place wins: for a GUID at 2 and 5, the entry 5 is
    // overwritten by 2.
    for (int i = Count() - 1; i >= 0; --i)
        FGuIDIndex.insert(FItems[size_t(i)]->FGuID, i);
    FGuIDIndexStale = false;
}

bool TSyncSortList::ByGuID(const QUuid &GuID, TSyncSortItem *&Item, int &Index) const
{
    // A const look-up may rebuild the index here, which is why both index fields are mutable.
    if (FGuIDIndexStale)
        indexGuIDs();
    const auto found = FGuIDIndex.constFind(GuID);
    if (found != FGuIDIndex.cend()) {
        Item = FItems[size_t(*found)].get();
        Index = *found;
        return true;
    }
    Item = nullptr;
    Index = -1;
    return false;
}

namespace {

template <class Text>
bool searchText(const std::vector<std::unique_ptr<TSyncSortItem>> &items, Text textOf,
    const QString &wanted, TSyncSortItem *&item, int &index, int start, bool countDown)
{
    const int count = int(items.size());
    for (int i = start; countDown ? i >= 0 : i < count; countDown ? --i : ++i) {
        // Stops a start outside the list, such as -1 counting up or Count() counting down; the
        // search then finds nothing instead of moving to the nearest end.
        if (i < 0 || i >= count)
            break;
        if (textOf(*items[size_t(i)]) == wanted) {
            item = items[size_t(i)].get();
            index = i;
            return true;
        }
    }
    item = nullptr;
    index = -1;
    return false;
}

} // namespace

bool TSyncSortList::ByCurText(
    const QString &Text, TSyncSortItem *&Item, int &Index, int StartIndex, bool CountDown) const
{
    return searchText(
        FItems, [](const TSyncSortItem &i) -> const QString & { return i.FCurText; }, Text, Item,
        Index, StartIndex, CountDown);
}

bool TSyncSortList::ByNewText(
    const QString &Text, TSyncSortItem *&Item, int &Index, int StartIndex, bool CountDown) const
{
    return searchText(
        FItems, [](const TSyncSortItem &i) -> const QString & { return i.FNewText; }, Text, Item,
        Index, StartIndex, CountDown);
}

int TSyncSortList::FindIndex(const QString &CurText, int StartIndex) const
{
    TSyncSortItem *item = nullptr;
    int index = -1;
    ByCurText(CurText, item, index, StartIndex, false);
    return index;
}

TSyncSortItem *TSyncSortList::Find(const QString &CurText, int StartIndex) const
{
    const int index = FindIndex(CurText, StartIndex);
    return index < 0 ? nullptr : Items(index);
}

bool TSyncSortList::FindDouble(TSyncSortItem *&Item, int &Index, int StartIndex) const
{
    // One pass for each text's last place, then the first item that has a later one.
    const int start = std::max(StartIndex, 0);
    QHash<QString, int> last;
    last.reserve(std::max(Count() - start, 0));
    // A later insert replaces the earlier one. For the texts A, B, A this gives A = 2 and B = 1,
    // so the second loop answers item 0, as 2 > 0.
    for (int i = start; i < Count(); ++i)
        last.insert(FItems[size_t(i)]->FCurText, i);
    for (int i = start; i < Count(); ++i) {
        const TSyncSortItem &candidate = *FItems[size_t(i)];
        // An ignored item is not answered itself, but its place in the hash still makes an earlier
        // item with the same text a double.
        if (candidate.FAction == syncSortIgnore)
            continue;
        if (last.value(candidate.FCurText) > i) {
            Item = FItems[size_t(i)].get();
            Index = i;
            return true;
        }
    }
    Item = nullptr;
    Index = -1;
    return false;
}

bool TSyncSortList::HasDoubles() const
{
    TSyncSortItem *item = nullptr;
    int index = -1;
    return FindDouble(item, index, 0);
}

bool TSyncSortList::WasChanged() const
{
    return std::any_of(
        FItems.begin(), FItems.end(), [](const auto &item) { return item->FApplyed; });
}

TSyncSortState TSyncSortList::GetState() const
{
    const bool changed = WasChanged();
    const bool doubles = HasDoubles();
    if (changed && doubles)
        return syncSortBoth;
    if (changed)
        return syncSortWasChanged;
    if (doubles)
        return syncSortHasDoubles;
    return syncSortUnchanged;
}

std::int32_t TSyncSortList::MaxNumber() const
{
    // An empty list, or one with only numberless items, gives 0. SortNoNumber has to be skipped,
    // or it would win as the maximum.
    std::int32_t result = 0;
    for (const auto &item : FItems) {
        if (item->FNumber != SortNoNumber)
            result = std::max(result, item->FNumber);
    }
    return result;
}

std::int32_t TSyncSortList::GetNextSuffix(std::int32_t CurNumber) const
{
    // Gaps are not filled: suffixes 1 and 3 give 4. Without a match the result is 1.
    std::int32_t highest = 0;
    for (const auto &item : FItems) {
        if (item->FNumber == CurNumber)
            highest = std::max(highest, item->FCurSuffix);
    }
    return highest + 1;
}

std::int32_t TSyncSortList::GetNextSuffix(const QString &CurText) const
{
    std::int32_t highest = 0;
    for (const auto &item : FItems) {
        if (item->FCurText == CurText)
            highest = std::max(highest, item->FCurSuffix);
    }
    return highest + 1;
}

bool TSyncSortList::TryGet(const QUuid &GuID, TSyncSortItem *&Value) const
{
    int index = -1;
    return ByGuID(GuID, Value, index);
}

bool TSyncSortList::Contains(const QUuid &GuID) const
{
    return GetIndex(GuID) >= 0;
}

int TSyncSortList::GetIndex(const QUuid &GuID) const
{
    TSyncSortItem *item = nullptr;
    int index = -1;
    ByGuID(GuID, item, index);
    return index;
}

TSyncSortItem *TSyncSortList::Get(const QUuid &GuID) const
{
    TSyncSortItem *item = nullptr;
    TryGet(GuID, item);
    return item;
}

bool TSyncSortList::GetText(const QUuid &GuID, QString &Text) const
{
    // Text keeps its old value when the GUID is unknown.
    TSyncSortItem *item = Get(GuID);
    if (item)
        Text = item->FCurText;
    return item != nullptr;
}

bool TSyncSortList::Remove(TSyncSortItem *Item)
{
    // Also covers removal by an unknown GUID, where Get answers null.
    if (!Item)
        return false;
    // The item stands at its GUID's first place unless an earlier item has its GUID.
    const QUuid guid = Item->FGuID;
    // The index gives the place without a scan. If it is stale, or an earlier item shares the
    // GUID, the scan by pointer below finds the right item.
    int at = FGuIDIndexStale ? -1 : FGuIDIndex.value(guid, -1);
    if (at < 0 || FItems[size_t(at)].get() != Item) {
        const auto found = std::find_if(
            FItems.begin(), FItems.end(), [Item](const auto &own) { return own.get() == Item; });
        if (found == FItems.end())
            return false;
        at = int(found - FItems.begin());
    }
    // This destroys the item, so the caller's pointer is invalid from here on; the GUID was copied
    // above because the index still needs it.
    FItems.erase(FItems.begin() + at);
    // The last item leaves the other places as they are; any other moves the places after it,
    // and the index is made again when it is next asked.
    if (at < Count())
        FGuIDIndexStale = true;
    else if (!FGuIDIndexStale && FGuIDIndex.value(guid, -1) == at)
        FGuIDIndex.remove(guid);
    return true;
}

bool TSyncSortList::Remove(const QUuid &GuID)
{
    return Remove(Get(GuID));
}

void TSyncSortList::sortBy(std::int32_t Mode)
{
    FComparer.FSortType = Mode;
    std::vector<TSyncSortItem *> order;
    order.reserve(FItems.size());
    // Ownership moves to plain pointers for the sort. The slots of FItems are null until the loop
    // below fills them again in the new order.
    for (auto &item : FItems)
        order.push_back(item.release());
    mergeSort(order, [this](const TSyncSortItem *left, const TSyncSortItem *right) {
        return FComparer.Compare(left, right) > 0;
    });
    for (size_t i = 0; i < order.size(); ++i) {
        FItems[i].reset(order[i]);
        // Positions count from 0 and replace whatever sort value the item had; HasRelevantChanges
        // compares against this value.
        order[i]->FSort = std::int32_t(i);
    }
    FGuIDIndexStale = true;
}

void TSyncSortList::SortByNumber()
{
    sortBy(1);
}

void TSyncSortList::SortByTime()
{
    sortBy(2);
}

void TSyncSortList::SortByText()
{
    sortBy(3);
}

TSyncSortState TSyncSortList::HandleDoubles(const TSyncSortTextCallback &OnText)
{
    // Taken before any rename, since each rename sets FApplyed and would change the answer.
    // Without doubles the list is returned unsorted, with its positions untouched.
    const TSyncSortState state = GetState();
    if (!HasDoubles())
        return state;
    // Decides which twin keeps its name: the one with the lower number, and a numbered item before
    // one without a number.
    SortByNumber();
    TSyncSortItem *first = nullptr;
    int firstIndex = -1;
    // Each pass renames one item. Three numberless items named A become A, "A (1)" and "A (2)":
    // the second pass finds the first item again, now with the third as its duplicate.
    while (FindDouble(first, firstIndex, 0)) {
        // The search below cannot fail, because FindDouble has just found the same text further
        // down; duplicate is therefore set before it is used.
        TSyncSortItem *duplicate = nullptr;
        int duplicateIndex = -1;
        ByCurText(first->FCurText, duplicate, duplicateIndex, firstIndex + 1, false);
        const QString base = duplicate->FNumber == SortNoNumber || !OnText ? duplicate->FCurText
                                                                           : OnText(*duplicate);
        QString candidate;
        std::int32_t suffix = 0;
        // Candidates are checked against the current names of the whole list, including those
        // given in earlier passes. Counting starts at 1, so the new name carries a suffix even if
        // the base from OnText is free.
        do {
            ++suffix;
            candidate = base + QStringLiteral(" (") + QString::number(suffix) + QLatin1Char(')');
        } while (FindIndex(candidate, 0) >= 0);
        duplicate->FNewText = candidate;
        duplicate->FNewSuffix = suffix;
        // Makes the new name current, so the next FindDouble and FindIndex see it. The list is not
        // sorted again afterwards; positions remain those of the sort by number.
        duplicate->Apply();
    }
    return state;
}

} // namespace synchronisation
