#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <vector>

// Memory for the many small objects of a comparison: meta items, comparison rows and their
// nodes. A comparison makes hundreds of thousands of them in one go and walks them in the
// order they were made; taken one after another from large chunks they lie in that order in
// memory, so that the walks read memory ahead instead of jumping through the heap. A freed
// block goes to a list of its size and serves the next object of that size; once no block
// of a pool is in use, the next objects are laid out afresh from the first chunk on. The
// chunks are kept for the next comparison (the largest comparison's memory stays with the
// program, as the heap would mostly keep it too). Safe for use from several threads.
namespace synchronisation {

class TSyncMetaPool
{
public:
    // With HeapUnderSanitizer, in a program built with the address or the thread sanitizer
    // every block comes from the global heap (where the sanitizers also find leaks and
    // overruns, and follow memory from thread to thread).
    explicit TSyncMetaPool(bool HeapUnderSanitizer = false);
    ~TSyncMetaPool();
    TSyncMetaPool(const TSyncMetaPool &) = delete;
    TSyncMetaPool &operator=(const TSyncMetaPool &) = delete;

    // Blocks of up to this size come from the chunks; larger ones from the global heap.
    static constexpr std::size_t MaxBlockSize = 1024;

    void *Allocate(std::size_t Size);
    // Count blocks of Size under one lock, into Out; each is freed on its own with Free.
    void AllocateMany(std::size_t Size, std::size_t Count, void **Out);
    // Size is the one the block was allocated with.
    void Free(void *Block, std::size_t Size);

    // The blocks in use and the chunks held, for tests.
    std::size_t LiveBlocks() const;
    std::size_t Chunks() const;

private:
    static constexpr std::size_t Granule = 16;
    static constexpr std::size_t ChunkSize = 256 * 1024;
    static constexpr std::size_t Classes = MaxBlockSize / Granule;

    struct TFreeBlock
    {
        TFreeBlock *Next;
    };

    // A block of the rounded size of class Class; the lock is held.
    void *takeLocked(std::size_t Size, std::size_t Class);
    // Every block free: the chunks are kept and filled again from the first.
    void restart();
    void releaseChunks();

    // A lock of its own: held for a few instructions, it costs less than a mutex. Taking it
    // waits (yielding) while another thread holds it.
    class TGuard
    {
    public:
        explicit TGuard(std::atomic_flag &Flag);
        ~TGuard() { FFlag.clear(std::memory_order_release); }
        TGuard(const TGuard &) = delete;
        TGuard &operator=(const TGuard &) = delete;

    private:
        std::atomic_flag &FFlag;
    };

    mutable std::atomic_flag FLock = ATOMIC_FLAG_INIT;
    std::vector<void *> FChunks;
    // The chunk being filled; FNext is null before the first block of a round.
    std::size_t FCurrent = 0;
    char *FNext = nullptr;
    char *FEnd = nullptr;
    // Freed blocks by size class: the addresses in an array, so that taking blocks reads the
    // array and not each freed block in turn (memory that the frees left long ago); a block
    // goes to the list through its own memory only when the array cannot grow.
    std::vector<void *> FStack[Classes];
    TFreeBlock *FFree[Classes] = {};
    std::size_t FLive = 0;
    const bool FHeapOnly;
};

// A few blocks of one size taken from a pool at once for objects that are made together (the
// fixed groups of a report), so that the pool's lock is taken once for all of them. Each object
// is freed on its own as any other; blocks not taken go back to the pool at the end.
class TSyncMetaBlocks
{
public:
    static constexpr std::size_t MaxCount = 40;

    // Count is cut to MaxCount; more blocks than that are taken one by one.
    TSyncMetaBlocks(TSyncMetaPool &Pool, std::size_t Size, std::size_t Count);
    ~TSyncMetaBlocks();
    TSyncMetaBlocks(const TSyncMetaBlocks &) = delete;
    TSyncMetaBlocks &operator=(const TSyncMetaBlocks &) = delete;

    // The next block for an object of Size, which must be the blocks' size (else
    // std::invalid_argument); from the pool alone once all blocks are taken.
    void *Take(std::size_t Size);
    // A block taken for an object whose constructor failed.
    void Give(void *Block);

private:
    // How many blocks ahead of the one taken are fetched.
    static constexpr std::size_t TakeAhead = 4;

    TSyncMetaPool &FPool;
    const std::size_t FSize;
    std::size_t FCount = 0;
    std::size_t FNext = 0;
    void *FBlocks[MaxCount];
};

// One pool per class family, alive for the whole program (objects may be freed during the
// program's exit).
TSyncMetaPool &SyncMetaItemPool();
TSyncMetaPool &SyncTreeRowPool();
TSyncMetaPool &SyncTreeNodePool();

} // namespace synchronisation

// Class-scope operator new and delete that take the class's objects (and those of derived
// classes: a virtual destructor passes the size of the object's own class) from Pool.
#define ZOK_SYNC_POOLED(Pool)                                                                      \
    static void *operator new(std::size_t Size) { return Pool().Allocate(Size); }                  \
    static void operator delete(void *Block, std::size_t Size) { Pool().Free(Block, Size); }
