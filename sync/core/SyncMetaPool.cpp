#include "sync/core/SyncMetaPool.h"

#include "sync/core/CachePrefetch.h"

#include <new>
#include <stdexcept>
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
// How many freed blocks ahead of the next one are fetched.
constexpr std::size_t FreeAhead = 3;

// Asks for every cache line that the block at Address of Size touches, for writing.
void prefetchBlock(const void *Address, std::size_t Size)
{
    const auto begin = reinterpret_cast<std::uintptr_t>(Address);
    for (std::uintptr_t at = begin & ~std::uintptr_t(63); at < begin + Size; at += 64)
        PrefetchForWrite(at);
}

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
    TGuard lock(FLock);
    return takeLocked(size, size / Granule - 1);
}

void TSyncMetaPool::AllocateMany(std::size_t Size, std::size_t Count, void **Out)
{
    if (Size > MaxBlockSize || FHeapOnly) {
        std::size_t done = 0;
        try {
            for (; done < Count; ++done)
                Out[done] = ::operator new(Size);
        } catch (...) {
            while (done > 0)
                ::operator delete(Out[--done]);
            throw;
        }
        return;
    }
    const std::size_t size = roundedSize(Size, Granule);
    const std::size_t cls = size / Granule - 1;
    TGuard lock(FLock);
    if (FStack[cls].empty() && !FFree[cls] && FNext && std::size_t(FEnd - FNext) >= size * Count) {
        // No freed block of the size and room in the chunk for all: the blocks lie one after
        // another from the chunk's next byte, as taking them one by one would lay them out.
        // The caller fetches the blocks ahead as it fills them (TSyncMetaBlocks::Take).
        unpoison(FNext, size * Count);
        for (std::size_t i = 0; i < Count; ++i)
            Out[i] = FNext + i * size;
        FNext += size * Count;
        FLive += Count;
        return;
    }
    if (std::vector<void *> &stack = FStack[cls]; stack.size() >= Count) {
        // The last freed blocks, the last first, as taking them one by one would hand them
        // out.
        const std::size_t from = stack.size();
        for (std::size_t i = 0; i < Count; ++i) {
            Out[i] = stack[from - 1 - i];
            unpoison(Out[i], size);
        }
        stack.resize(from - Count);
        FLive += Count;
        return;
    }
    std::size_t done = 0;
    try {
        for (; done < Count; ++done)
            Out[done] = takeLocked(size, cls);
    } catch (...) {
        // Only a new chunk can fail: the blocks taken so far go back as Free would take them.
        while (done > 0) {
            auto *free = static_cast<TFreeBlock *>(Out[--done]);
            free->Next = FFree[cls];
            FFree[cls] = free;
            poison(free, size);
            --FLive;
        }
        throw;
    }
}

void *TSyncMetaPool::takeLocked(std::size_t Size, std::size_t Class)
{
    void *block = nullptr;
    if (std::vector<void *> &stack = FStack[Class]; !stack.empty()) {
        block = stack.back();
        stack.pop_back();
        unpoison(block, Size);
        // The freed blocks were last touched when they were freed, and each new object is
        // written at once: the block a few objects ahead is asked for now, every line of it.
        if (stack.size() >= FreeAhead) {
            const auto ahead = reinterpret_cast<std::uintptr_t>(stack[stack.size() - FreeAhead]);
            for (std::size_t offset = 0; offset < Size; offset += 64)
                PrefetchForWrite(ahead + offset);
        }
    } else if (TFreeBlock *free = FFree[Class]) {
        unpoison(free, Size);
        FFree[Class] = free->Next;
        block = free;
    } else {
        if (std::size_t(FEnd - FNext) < Size) {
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
        FNext += Size;
        unpoison(block, Size);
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
    try {
        FStack[cls].push_back(Block);
    } catch (...) {
        auto *free = static_cast<TFreeBlock *>(Block);
        free->Next = FFree[cls];
        FFree[cls] = free;
    }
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
    for (std::vector<void *> &stack : FStack)
        stack.clear();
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
    for (std::vector<void *> &stack : FStack)
        stack.clear();
    for (TFreeBlock *&list : FFree)
        list = nullptr;
}

TSyncMetaBlocks::TSyncMetaBlocks(TSyncMetaPool &Pool, std::size_t Size, std::size_t Count)
    : FPool(Pool)
    , FSize(Size)
{
    const std::size_t count = Count < MaxCount ? Count : MaxCount;
    FPool.AllocateMany(FSize, count, FBlocks);
    FCount = count;
    for (std::size_t i = 0; i < TakeAhead && i < FCount; ++i)
        prefetchBlock(FBlocks[i], FSize);
}

TSyncMetaBlocks::~TSyncMetaBlocks()
{
    while (FNext < FCount)
        FPool.Free(FBlocks[FNext++], FSize);
}

void *TSyncMetaBlocks::Take(std::size_t Size)
{
    if (Size != FSize)
        throw std::invalid_argument("TSyncMetaBlocks: an object of another size");
    if (FNext >= FCount)
        return FPool.Allocate(FSize);
    // Each object is written as soon as its block is taken, and the blocks were last touched
    // long ago (when the previous tree was freed, or never): the block a few takes ahead is
    // asked for now, every line of it.
    if (FNext + TakeAhead < FCount)
        prefetchBlock(FBlocks[FNext + TakeAhead], FSize);
    return FBlocks[FNext++];
}

void TSyncMetaBlocks::Give(void *Block)
{
    FPool.Free(Block, FSize);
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
