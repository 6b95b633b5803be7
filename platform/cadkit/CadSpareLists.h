#pragma once

#include <cstddef>
#include <vector>

namespace platform::cadkit {

// The long lists of a drawing (its entities, its model layout's) are kept, emptied, when the
// drawing goes, for the next drawing this thread reads: its lists then fill memory that is in
// place instead of growing through fresh pages. One list of each type is kept per thread, and
// only up to SpareListLimit items of room.
constexpr std::size_t SpareListLimit = std::size_t(1) << 21;

namespace detail {
template <typename T> std::vector<T> &spareList()
{
    thread_local std::vector<T> spare;
    return spare;
}
} // namespace detail

// The list kept for this thread, empty; an empty list without room when none is kept.
template <typename T> std::vector<T> TakeSpareList()
{
    std::vector<T> list;
    list.swap(detail::spareList<T>());
    return list;
}

// Keeps the list's room for the next drawing when it is larger than the one kept and within
// the limit; its items are dropped.
template <typename T> void KeepSpareList(std::vector<T> &list)
{
    std::vector<T> &spare = detail::spareList<T>();
    if (list.capacity() <= spare.capacity() || list.capacity() > SpareListLimit)
        return;
    list.clear();
    spare.swap(list);
}

} // namespace platform::cadkit
