// Which block the pool hands out next: seeded sequences of single and batched allocations and
// frees of mixed sizes beside a reference pool that keeps its freed blocks in a list through
// their own memory, as the pool once did. Both must reuse the same blocks in the same order (the
// last freed of a size first), lay out fresh blocks one after another and start afresh once no
// block is in use; every block keeps what was written into it.
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

using namespace synchronisation;

// The pool as it was: freed blocks in a list through their first bytes, fresh blocks from
// chunks one after another, every chunk filled again from the first once nothing is in use.
class TReferencePool
{
public:
    ~TReferencePool()
    {
        for (char *chunk : FChunks)
            delete[] chunk;
    }

    void *Allocate(std::size_t Size)
    {
        if (Size > TSyncMetaPool::MaxBlockSize)
            return ::operator new(Size);
        const std::size_t size = rounded(Size);
        void *&free = FFree[size];
        void *block = free;
        if (block) {
            std::memcpy(&free, block, sizeof free);
        } else {
            if (std::size_t(FEnd - FNext) < size) {
                const std::size_t next = FNext ? FCurrent + 1 : 0;
                if (next >= FChunks.size())
                    FChunks.push_back(new char[Chunk]);
                FCurrent = next;
                FNext = FChunks[FCurrent];
                FEnd = FNext + Chunk;
            }
            block = FNext;
            FNext += size;
        }
        ++FLive;
        return block;
    }

    void Free(void *Block, std::size_t Size)
    {
        if (Size > TSyncMetaPool::MaxBlockSize) {
            ::operator delete(Block);
            return;
        }
        if (--FLive == 0) {
            FFree.clear();
            FCurrent = 0;
            FNext = FEnd = nullptr;
            return;
        }
        void *&free = FFree[rounded(Size)];
        std::memcpy(Block, &free, sizeof free);
        free = Block;
    }

private:
    static constexpr std::size_t Chunk = 256 * 1024;
    static std::size_t rounded(std::size_t Size) { return Size == 0 ? 16 : (Size + 15) / 16 * 16; }

    std::vector<char *> FChunks;
    std::size_t FCurrent = 0;
    char *FNext = nullptr;
    char *FEnd = nullptr;
    std::map<std::size_t, void *> FFree;
    std::size_t FLive = 0;
};

struct TLive
{
    void *Block;
    void *Reference;
    std::size_t Size;
    unsigned char Mark;
};

// Sizes of meta items, rows and nodes, a few other small ones and some beyond the limit.
std::size_t randomSize(std::mt19937 &Random)
{
    static const std::size_t common[] = { sizeof(TSyncMetaItem), 16, 48, 320, 336, 488 };
    switch (Random() % 5) {
    case 0:
        return Random() % 40;
    case 1:
        return TSyncMetaPool::MaxBlockSize - 4 + Random() % 9;
    default:
        return common[Random() % std::size(common)];
    }
}

// The offset of a block within the chunk it lies in, told by its position among the blocks
// handed out so far: both pools must hand out the same n-th distinct block at each step.
class TIdentities
{
public:
    int Of(const void *Block)
    {
        const auto [at, added] = FIds.emplace(Block, int(FIds.size()));
        return at->second;
    }

private:
    std::map<const void *, int> FIds;
};

TEST(SyncMetaPoolReuse, SeededSequencesReuseTheBlocksOfTheReferencePool)
{
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        TSyncMetaPool pool;
        TReferencePool reference;
        TIdentities ids, referenceIds;
        std::vector<TLive> live;
        const auto take = [&](void *Block, void *Reference, std::size_t Size) {
            ASSERT_NE(Block, nullptr);
            if (Size <= TSyncMetaPool::MaxBlockSize) {
                ASSERT_EQ(ids.Of(Block), referenceIds.Of(Reference)) << "size " << Size;
            }
            const auto mark = static_cast<unsigned char>(random() | 1);
            std::memset(Block, mark, Size);
            live.push_back({ Block, Reference, Size, mark });
        };
        const int steps = 200 + int(random() % 1500);
        for (int step = 0; step < steps && !HasFailure(); ++step) {
            const unsigned what = random() % 10;
            if (what < 4 || live.empty()) {
                const std::size_t size = randomSize(random);
                take(pool.Allocate(size), reference.Allocate(size), size);
            } else if (what < 6) {
                // A batch, as a report takes the memory of its groups.
                const std::size_t size = random() % 3 ? sizeof(TSyncMetaItem) : randomSize(random);
                const std::size_t count = random() % 33;
                void *blocks[33];
                pool.AllocateMany(size, count, blocks);
                for (std::size_t i = 0; i < count; ++i)
                    take(blocks[i], reference.Allocate(size), size);
            } else {
                // Frees in runs, as a subtree is freed, sometimes every block at once.
                std::size_t run = what == 9 && random() % 8 == 0 ? live.size() : 1 + random() % 20;
                while (run-- > 0 && !live.empty()) {
                    const std::size_t at = random() % 4 ? live.size() - 1 : random() % live.size();
                    const TLive block = live[at];
                    live.erase(live.begin() + std::ptrdiff_t(at));
                    ASSERT_TRUE(std::all_of(static_cast<unsigned char *>(block.Block),
                        static_cast<unsigned char *>(block.Block) + block.Size,
                        [&](unsigned char c) { return c == block.Mark; }))
                        << "step " << step;
                    pool.Free(block.Block, block.Size);
                    reference.Free(block.Reference, block.Size);
                }
            }
            ASSERT_EQ(pool.LiveBlocks(),
                std::size_t(std::count_if(live.begin(), live.end(),
                    [](const TLive &Block) { return Block.Size <= TSyncMetaPool::MaxBlockSize; })))
                << "step " << step;
        }
        for (const TLive &block : live) {
            pool.Free(block.Block, block.Size);
            reference.Free(block.Reference, block.Size);
        }
        EXPECT_EQ(pool.LiveBlocks(), 0U);
        if (HasFailure())
            return;
    }
}

// A report's groups take their blocks together; blocks left over go back to the pool, and
// more objects than were asked for still get blocks of their own.
TEST(SyncMetaPoolReuse, BlocksTakenTogetherGoBackWhenNotUsed)
{
    TSyncMetaPool pool;
    {
        TSyncMetaBlocks blocks(pool, 336, 5);
        EXPECT_EQ(pool.LiveBlocks(), 5U);
        void *first = blocks.Take(336);
        void *second = blocks.Take(336);
        EXPECT_EQ(static_cast<char *>(second), static_cast<char *>(first) + 336);
        EXPECT_THROW(blocks.Take(320), std::invalid_argument);
        pool.Free(first, 336);
        pool.Free(second, 336);
        EXPECT_EQ(pool.LiveBlocks(), 3U);
    }
    EXPECT_EQ(pool.LiveBlocks(), 0U);
    {
        TSyncMetaBlocks blocks(pool, 64, 2);
        std::vector<void *> taken;
        for (int i = 0; i < 4; ++i)
            taken.push_back(blocks.Take(64));
        std::sort(taken.begin(), taken.end());
        EXPECT_EQ(std::unique(taken.begin(), taken.end()), taken.end());
        EXPECT_EQ(pool.LiveBlocks(), 4U);
        blocks.Give(taken[0]);
        EXPECT_EQ(pool.LiveBlocks(), 3U);
        for (std::size_t i = 1; i < taken.size(); ++i)
            pool.Free(taken[i], 64);
    }
    EXPECT_EQ(pool.LiveBlocks(), 0U);
}

} // namespace
