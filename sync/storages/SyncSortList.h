#pragma once

#include "platform/rtl/DateTime.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

// Per-book lists of daily reports and meeting minutes while a synchronisation renumbers and
// reorders them: sorted by number, date or name, positions written back into the items, and
// names that occur twice renamed with a counter suffix.
namespace synchronisation {

enum TSyncSortAction : std::uint8_t {
    syncSortNone,
    syncSortRename,
    syncSortRemove,
    syncSortIgnore
};
enum TSyncSortState : std::uint8_t {
    syncSortUnchanged,
    syncSortWasChanged,
    syncSortHasDoubles,
    syncSortBoth
};

// The running number of an item whose name carries none.
inline constexpr std::int32_t SortNoNumber = std::numeric_limits<std::int32_t>::max();

class TSyncSortItem
{
public:
    TSyncSortItem(std::int64_t OtherID, std::int32_t LocalID, std::int32_t Sort,
        std::int32_t Number, std::int32_t Suffix, const QUuid &GuID, const QString &Text,
        platform::rtl::TDateTime Time);
    // Without a running number.
    TSyncSortItem(std::int64_t OtherID, std::int32_t LocalID, std::int32_t Sort,
        std::int32_t Suffix, const QUuid &GuID, const QString &Text, platform::rtl::TDateTime Time);

    // OldSort differs from the sort or OldText from the current text (case-sensitive).
    bool HasRelevantChanges(const QString &OldText, std::int32_t OldSort) const;
    bool HasRelevantChanges() const { return HasRelevantChanges(FOriginalText, FOriginalSort); }
    // The proposed suffix and name back to the current ones.
    void Reset();
    void Apply(TSyncSortAction Action) { FAction = Action; }
    // Takes the proposed suffix and name.
    void Apply();
    void SavedLocal(std::int32_t ID);
    void SavedOther(std::int64_t ID);

    void *FTag = nullptr; // the caller's, not owned
    QUuid FGuID;
    std::int32_t FLocal_ID;
    std::int64_t FOther_ID;
    bool FWasSavedOnLocal = false;
    bool FWasSavedOnOther = false;
    TSyncSortAction FAction = syncSortNone;
    std::int32_t FCurSuffix;
    std::int32_t FNewSuffix;
    std::int32_t FOriginalSort;
    QString FOriginalText;
    QString FCurText;
    QString FNewText;
    std::int32_t FNumber;
    std::int32_t FSort;
    std::int32_t FFlag = 0;
    platform::rtl::TDateTime FTime;
    bool FApplyed = false;
};

// The order of the list: by number (1), by time (2) or by name (any other mode), the flag as a
// tie-break, and last the host IDs and the device rowids, larger first (an ID of 0 or less
// counts as equal). That last step is not transitive, so the list sorts with a merge sort that
// stays in range whatever the comparer answers.
class TSyncComparer
{
public:
    int Compare(const TSyncSortItem *Left, const TSyncSortItem *Right) const;

    std::int32_t FSortType = 1;
};

using TSyncSortTextCallback = std::function<QString(const TSyncSortItem &Item)>;

// Owns its items. The GUIDs of the items are indexed: an item's GUID stays as it was added.
// Like the items, the index is for one thread at a time, look-ups included.
class TSyncSortList
{
public:
    TSyncSortList() = default;

    int Count() const { return int(FItems.size()); }
    TSyncSortItem *Items(int Index) const { return FItems[size_t(Index)].get(); }
    // Takes ownership; answers the item.
    TSyncSortItem *Add(std::unique_ptr<TSyncSortItem> Item);

    bool ByGuID(const QUuid &GuID, TSyncSortItem *&Item, int &Index) const;
    bool ByCurText(const QString &Text, TSyncSortItem *&Item, int &Index, int StartIndex = 0,
        bool CountDown = false) const;
    bool ByNewText(const QString &Text, TSyncSortItem *&Item, int &Index, int StartIndex = 0,
        bool CountDown = false) const;
    int FindIndex(const QString &CurText, int StartIndex = 0) const;
    TSyncSortItem *Find(const QString &CurText, int StartIndex = 0) const;
    // The first item from StartIndex on, not ignored, whose current text occurs again further
    // down.
    bool FindDouble(TSyncSortItem *&Item, int &Index, int StartIndex = 0) const;
    bool HasDoubles() const;
    bool WasChanged() const;
    TSyncSortState GetState() const;
    std::int32_t MaxNumber() const;
    std::int32_t GetNextSuffix(std::int32_t CurNumber) const;
    std::int32_t GetNextSuffix(const QString &CurText) const;

    bool TryGet(const QUuid &GuID, TSyncSortItem *&Value) const;
    bool Contains(const QUuid &GuID) const;
    int GetIndex(const QUuid &GuID) const;
    TSyncSortItem *Get(const QUuid &GuID) const;
    bool GetText(const QUuid &GuID, QString &Text) const;
    bool Remove(TSyncSortItem *Item);
    bool Remove(const QUuid &GuID);

    // Sort, then every item's sort := its index.
    void SortByNumber();
    void SortByTime();
    void SortByText();
    // Renames the later of two items with the same name "<base> (i)" with the first free i;
    // the base is the name, or OnText's text for an item with a running number. Answers the
    // state before renaming.
    TSyncSortState HandleDoubles(const TSyncSortTextCallback &OnText);

    TSyncComparer FComparer;

private:
    void sortBy(std::int32_t Mode);
    void indexGuIDs() const;

    std::vector<std::unique_ptr<TSyncSortItem>> FItems;
    // Each GUID's first place in FItems; made again on the next look-up once stale.
    mutable QHash<QUuid, int> FGuIDIndex;
    mutable bool FGuIDIndexStale = false;
};

} // namespace synchronisation
