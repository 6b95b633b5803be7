#include "platform/cadkit/CadBlockResource.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace platform::cadkit {

namespace {

// Builds with the address sanitizer keep the plain heap, which it watches (clang names the
// sanitizer by a feature only).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOK_CAD_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(ZOK_CAD_ADDRESS_SANITIZER)
#define ZOK_CAD_MAPPED_BLOCKS 1
#endif

#ifdef ZOK_CAD_MAPPED_BLOCKS
thread_local TMappedBlock lastMappedBlock;

constexpr std::size_t Huge = std::size_t(2) << 20;

std::size_t mappedLength(std::size_t bytes)
{
    return (bytes + Huge - 1) / Huge * Huge;
}

// Mapped blocks given back and kept for the next drawings, newest last. A drawing asks its
// pool's upstream for the same sizes in the same order every time, so a block is taken again
// only by a request of its own length.
struct TSpareBlocks
{
    std::mutex Lock;
    std::vector<TMappedBlock> Blocks;
    std::size_t Bytes = 0;
};

// Made once and never destroyed: pools of static drawings may give their blocks back late.
TSpareBlocks &spareBlocks()
{
    static TSpareBlocks *const spare = new TSpareBlocks;
    return *spare;
}

// A kept block of this length, Start 0 when there is none.
TMappedBlock takeSpare(std::size_t length)
{
    TSpareBlocks &spare = spareBlocks();
    std::lock_guard lock(spare.Lock);
    for (auto it = spare.Blocks.rbegin(); it != spare.Blocks.rend(); ++it)
        if (it->End - it->Start == length) {
            const TMappedBlock block = *it;
            spare.Blocks.erase(std::next(it).base());
            spare.Bytes -= length;
            return block;
        }
    return {};
}

// Keeps the block for later when it fits under the limit, with the end of its pages in place.
bool keepSpare(void *p, std::size_t length, std::uintptr_t ready)
{
    TSpareBlocks &spare = spareBlocks();
    std::lock_guard lock(spare.Lock);
    if (spare.Bytes + length > SpareBlockLimit)
        return false;
    // The system may take the pages back whenever it needs them (they then read as zeros);
    // until it does, they stay in place, and writing to them costs no fault.
    if (madvise(p, length, MADV_FREE) != 0)
        return false;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    spare.Blocks.push_back(
        { start, start + length, true, std::clamp(ready, start, start + length) });
    spare.Bytes += length;
    return true;
}

void *mapBlock(std::size_t length)
{
    // Map one huge page more and trim, so that the block starts on a huge page.
    void *raw
        = mmap(nullptr, length + Huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + Huge - 1) / Huge * Huge;
    if (aligned > start)
        munmap(raw, aligned - start);
    if (const std::size_t tail = start + length + Huge - (aligned + length))
        munmap(reinterpret_cast<void *>(aligned + length), tail);
    madvise(reinterpret_cast<void *>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(aligned);
}
#endif

class TBlockResource final : public std::pmr::memory_resource
{
    void *do_allocate(std::size_t bytes, std::size_t alignment) override
    {
#ifdef ZOK_CAD_MAPPED_BLOCKS
        if (bytes >= Huge && alignment <= Huge) {
            const std::size_t length = mappedLength(bytes);
            TMappedBlock block = takeSpare(length);
            if (!block.Start) {
                const auto start = reinterpret_cast<std::uintptr_t>(mapBlock(length));
                block = { start, start + length, false, start };
            }
            lastMappedBlock = block;
            return reinterpret_cast<void *>(block.Start);
        }
#endif
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }

    void do_deallocate(void *p, std::size_t bytes, std::size_t alignment) override
    {
#ifdef ZOK_CAD_MAPPED_BLOCKS
        if (bytes >= Huge && alignment <= Huge) {
            const std::size_t length = mappedLength(bytes);
            // Of the block in use, what was made ready is known; a drawing's earlier blocks were
            // filled before it went on to the next.
            const auto start = reinterpret_cast<std::uintptr_t>(p);
            std::uintptr_t ready = start + length;
            if (lastMappedBlock.Start == start) {
                ready = lastMappedBlock.Ready;
                lastMappedBlock = {};
            }
            if (!keepSpare(p, length, ready))
                munmap(p, length);
            return;
        }
#endif
        std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
    }

    bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override
    {
        return this == &other;
    }
};

} // namespace

std::pmr::memory_resource *CadBlockResource()
{
    static TBlockResource resource;
    return &resource;
}

std::size_t SpareBlockBytes()
{
#ifdef ZOK_CAD_MAPPED_BLOCKS
    TSpareBlocks &spare = spareBlocks();
    std::lock_guard lock(spare.Lock);
    return spare.Bytes;
#else
    return 0;
#endif
}

TMappedBlock LastMappedBlock()
{
#ifdef ZOK_CAD_MAPPED_BLOCKS
    return lastMappedBlock;
#else
    return {};
#endif
}

void NoteReadyPages(std::uintptr_t end)
{
#ifdef ZOK_CAD_MAPPED_BLOCKS
    if (end > lastMappedBlock.Ready && end <= lastMappedBlock.End)
        lastMappedBlock.Ready = end;
#else
    (void)end;
#endif
}

} // namespace platform::cadkit
