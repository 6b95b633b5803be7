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
    TFreeBlock *FFree[Classes] = {};
    std::size_t FLive = 0;
    const bool FHeapOnly;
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
