#include "sync/core/SyncMetaPool.h"

#include "sync/core/CachePrefetch.h"

#include <new>
#include <thread>

// In a program built with the address sanitizer (also when this file itself is not), free
// blocks and the unused rest of a chunk stay poisoned, so that a use after free or beyond an
// object's end is still reported. Elsewhere these functions are absent.
extern "C" {
void __asan_poison_memory_region(void const volatile *Address, std::size_t Size)
    __attribute__((weak));
void __asan_unpoison_memory_region(void const volatile *Address, std::size_t Size)
    __attribute__((weak));
// Present in a program built with the thread sanitizer.
void __tsan_init() __attribute__((weak));
}

namespace synchronisation {

namespace {

void poison(const void *Address, std::size_t Size)
{
    if (__asan_poison_memory_region)
        __asan_poison_memory_region(Address, Size);
}

void unpoison(const void *Address, std::size_t Size)
{
    if (__asan_unpoison_memory_region)
        __asan_unpoison_memory_region(Address, Size);
}

// How far ahead of the next block the chunk is fetched: a few objects of a few hundred bytes.
constexpr std::size_t PrefetchAhead = 1024;

constexpr std::size_t roundedSize(std::size_t Size, std::size_t Granule)
{
    return Size == 0 ? Granule : (Size + Granule - 1) / Granule * Granule;
}

} // namespace

TSyncMetaPool::~TSyncMetaPool()
{
    // Blocks still in use at the program's exit keep their chunks.
    if (FLive == 0)
        releaseChunks();
}

TSyncMetaPool::TGuard::TGuard(std::atomic_flag &Flag)
    : FFlag(Flag)
{
    while (FFlag.test_and_set(std::memory_order_acquire)) {
        while (FFlag.test(std::memory_order_relaxed))
            std::this_thread::yield();
    }
}

TSyncMetaPool::TSyncMetaPool(bool HeapUnderSanitizer)
    : FHeapOnly(HeapUnderSanitizer && (__asan_poison_memory_region || __tsan_init))
{
}

void *TSyncMetaPool::Allocate(std::size_t Size)
{
    if (Size > MaxBlockSize || FHeapOnly)
        return ::operator new(Size);
    const std::size_t size = roundedSize(Size, Granule);
    const std::size_t cls = size / Granule - 1;
    TGuard lock(FLock);
    void *block = nullptr;
    if (TFreeBlock *free = FFree[cls]) {
        unpoison(free, size);
        FFree[cls] = free->Next;
        block = free;
    } else {
        if (std::size_t(FEnd - FNext) < size) {
            // The rest of the old chunk stays unused until the pool starts afresh.
            const std::size_t next = FNext ? FCurrent + 1 : 0;
            if (next >= FChunks.size()) {
                FChunks.reserve(FChunks.size() + 1);
                char *chunk = static_cast<char *>(::operator new(ChunkSize));
                FChunks.push_back(chunk);
                poison(chunk, ChunkSize);
            }
            FCurrent = next;
            FNext = static_cast<char *>(FChunks[FCurrent]);
            FEnd = FNext + ChunkSize;
        }
        block = FNext;
        FNext += size;
        unpoison(block, size);
        // Memory a few objects ahead is asked for now: the chunks were last touched when the
        // previous comparison freed them, and each new object is written at once (only a
        // hint, also where the address lies beyond the chunk's end).
        PrefetchForWrite(reinterpret_cast<std::uintptr_t>(FNext) + PrefetchAhead);
    }
    ++FLive;
    return block;
}

void TSyncMetaPool::Free(void *Block, std::size_t Size)
{
    if (!Block)
        return;
    if (Size > MaxBlockSize || FHeapOnly) {
        ::operator delete(Block);
        return;
    }
    const std::size_t size = roundedSize(Size, Granule);
    const std::size_t cls = size / Granule - 1;
    TGuard lock(FLock);
    if (--FLive == 0) {
        // Nothing in use: the next objects are laid out afresh from the first chunk on.
        restart();
        return;
    }
    auto *free = static_cast<TFreeBlock *>(Block);
    free->Next = FFree[cls];
    FFree[cls] = free;
    poison(Block, size);
}

std::size_t TSyncMetaPool::LiveBlocks() const
{
    TGuard lock(FLock);
    return FLive;
}

std::size_t TSyncMetaPool::Chunks() const
{
    TGuard lock(FLock);
    return FChunks.size();
}

void TSyncMetaPool::restart()
{
    for (void *chunk : FChunks)
        poison(chunk, ChunkSize);
    FCurrent = 0;
    FNext = FEnd = nullptr;
    for (TFreeBlock *&list : FFree)
        list = nullptr;
}

void TSyncMetaPool::releaseChunks()
{
    for (void *chunk : FChunks) {
        unpoison(chunk, ChunkSize);
        ::operator delete(chunk);
    }
    FChunks.clear();
    FCurrent = 0;
    FNext = FEnd = nullptr;
    for (TFreeBlock *&list : FFree)
        list = nullptr;
}

// Never destroyed: objects of a static tree may be freed after the pools' own end. Under the
// address sanitizer the objects come from the heap, where it also finds leaks and overruns;
// under the thread sanitizer too, which follows the heap's hand-over of memory between
// threads but not this pool's.
TSyncMetaPool &SyncMetaItemPool()
{
    static auto *pool = new TSyncMetaPool(true);
    return *pool;
}

TSyncMetaPool &SyncTreeRowPool()
{
    static auto *pool = new TSyncMetaPool(true);
    return *pool;
}

TSyncMetaPool &SyncTreeNodePool()
{
    static auto *pool = new TSyncMetaPool(true);
    return *pool;
}

} // namespace synchronisation
