#pragma once

#include <atomic>
#include <cstddef>
#include <typeinfo>

// dynamic_cast<const C *>(Item) for the passes that ask it of every row of a tree several
// times, where the library's cast compares class names up the hierarchy each time. Whether a
// cast succeeds, and where the C lies in the object, depend only on the object's dynamic type
// and on which I of that type Item points at (its distance from the object's start): both are
// remembered per pair, so that the next object of the pair is answered with two reads of its
// virtual table. Entries are made once and never change; a few are kept, and pairs beyond
// them are cast as before. Safe for use from several threads. For classes without virtual
// bases (where an object under construction could place a C elsewhere than a whole one).
namespace synchronisation {

template <class C, class I> class TCastCache
{
public:
    static const C *Cast(const I *Item)
    {
        if (!Item)
            return nullptr;
        const std::type_info *type = &typeid(*Item);
        const char *whole = static_cast<const char *>(dynamic_cast<const void *>(Item));
        const std::ptrdiff_t top = reinterpret_cast<const char *>(Item) - whole;
        for (const std::atomic<const TEntry *> &slot : FEntries) {
            const TEntry *entry = slot.load(std::memory_order_acquire);
            if (!entry)
                break;
            if (entry->Type == type && entry->Top == top)
                return entry->Hit ? reinterpret_cast<const C *>(whole + entry->Offset) : nullptr;
        }
        const C *hit = dynamic_cast<const C *>(Item);
        remember(type, top, hit ? reinterpret_cast<const char *>(hit) - whole : 0, hit != nullptr);
        return hit;
    }

private:
    struct TEntry
    {
        const std::type_info *Type;
        std::ptrdiff_t Top;
        std::ptrdiff_t Offset;
        bool Hit;
    };
    static constexpr int Slots = 16;

    static void remember(
        const std::type_info *Type, std::ptrdiff_t Top, std::ptrdiff_t Offset, bool Hit)
    {
        const TEntry *entry = new TEntry { Type, Top, Offset, Hit };
        for (std::atomic<const TEntry *> &slot : FEntries) {
            const TEntry *empty = nullptr;
            if (slot.compare_exchange_strong(empty, entry, std::memory_order_acq_rel))
                return;
            // Another thread may have remembered the same pair meanwhile.
            if (empty->Type == Type && empty->Top == Top)
                break;
        }
        delete entry;
    }

    // Entries live as long as the program, like the classes they describe.
    static inline std::atomic<const TEntry *> FEntries[Slots] = {};
};

} // namespace synchronisation
