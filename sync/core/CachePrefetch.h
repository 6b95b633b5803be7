#pragma once

#include <cstddef>
#include <cstdint>

namespace synchronisation {

// Hints that ask the processor to fetch memory ahead of its use; they change nothing. GCC 12
// drops __builtin_prefetch on some conditional paths, so on x86 the instructions are written
// out.

// Fetches Address's cache line for reading.
inline void PrefetchForRead(const void *Address)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 (%0)" : : "r"(Address));
#else
    __builtin_prefetch(Address);
#endif
}

// Fetches the cache line at Address for writing. The address is taken as a number, so it may
// lie beyond the end of the memory it was counted from.
inline void PrefetchForWrite(std::uintptr_t Address)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetchw (%0)" : : "r"(Address));
#else
    __builtin_prefetch(reinterpret_cast<const void *>(Address), 1);
#endif
}

// Fetches every cache line of *Object for reading; nothing for a null pointer.
template <class T> void PrefetchObject(const T *Object)
{
    if (!Object)
        return;
    const char *at = reinterpret_cast<const char *>(Object);
    // Written out line by line: the loop itself would cost more than the hints.
#pragma GCC unroll 32
    for (std::size_t offset = 0; offset < sizeof(T); offset += 64)
        PrefetchForRead(at + offset);
}

} // namespace synchronisation
