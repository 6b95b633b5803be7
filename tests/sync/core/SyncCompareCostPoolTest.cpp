// The pool the comparison's meta items, rows and nodes come from: blocks never overlap and
// keep their content, freed blocks serve the next object of their size, a round laid out
// afresh once every block is free, several threads at once, and objects of derived classes
// returned to the list of their own size.
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaPool.h"
#include "sync/core/SyncTreeNode.h"

#include "SyncCompareSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

extern "C" int __asan_address_is_poisoned(void const volatile *Address) __attribute__((weak));

namespace {

using namespace synchronisation;

struct TBlock
{
    unsigned char *at;
    std::size_t size;
    unsigned char mark;
};

void fill(const TBlock &Block)
{
    std::memset(Block.at, Block.mark, Block.size);
}

// Every byte still holds the block's mark: no other block was laid over it.
bool intact(const TBlock &Block)
{
    return std::all_of(
        Block.at, Block.at + Block.size, [&](unsigned char c) { return c == Block.mark; });
}

// Random sizes around the pool's limit and in between, some of them zero.
std::size_t randomSize(std::mt19937 &Random)
{
    switch (Random() % 4) {
    case 0:
        return Random() % 33;
    case 1:
        return 100 + Random() % 400;
    case 2:
        return TSyncMetaPool::MaxBlockSize - 8 + Random() % 17;
    default:
        return 300 + Random() % 20;
    }
}

// A seeded mix of allocations and frees: the blocks in use never overlap, stay aligned for
// any object and keep what was written into them; the count of blocks in use follows (when
// no other thread uses the pool meanwhile).
void churn(TSyncMetaPool &Pool, std::uint32_t Seed, int Steps, bool Alone = true)
{
    std::mt19937 random(Seed);
    std::vector<TBlock> live;
    const std::size_t before = Pool.LiveBlocks();
    std::size_t pooled = 0;
    for (int step = 0; step < Steps; ++step) {
        if (live.empty() || random() % 3 != 0) {
            const std::size_t size = randomSize(random);
            TBlock block { static_cast<unsigned char *>(Pool.Allocate(size)), size,
                static_cast<unsigned char>(random() | 1) };
            ASSERT_NE(block.at, nullptr);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block.at) % alignof(std::max_align_t), 0U)
                << "seed " << Seed << " step " << step;
            fill(block);
            live.push_back(block);
            pooled += size <= TSyncMetaPool::MaxBlockSize ? 1 : 0;
        } else {
            const std::size_t index = random() % live.size();
            ASSERT_TRUE(intact(live[index])) << "seed " << Seed << " step " << step;
            pooled -= live[index].size <= TSyncMetaPool::MaxBlockSize ? 1 : 0;
            Pool.Free(live[index].at, live[index].size);
            live[index] = live.back();
            live.pop_back();
        }
    }
    if (Alone) {
        EXPECT_EQ(Pool.LiveBlocks(), before + pooled) << "seed " << Seed;
    }
    for (const TBlock &block : live) {
        EXPECT_TRUE(intact(block)) << "seed " << Seed;
        Pool.Free(block.at, block.size);
    }
}

TEST(SyncCompareCostPool, BlocksNeverOverlapAndKeepTheirContent)
{
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
        TSyncMetaPool pool;
        churn(pool, seed, 4000);
        EXPECT_EQ(pool.LiveBlocks(), 0U) << "seed " << seed;
    }
}

TEST(SyncCompareCostPool, BlocksLieInTheOrderMadeAndARoundStartsAfreshOnceAllAreFree)
{
    TSyncMetaPool pool;
    // Enough blocks for several chunks.
    std::vector<void *> first;
    for (int i = 0; i < 3000; ++i)
        first.push_back(pool.Allocate(320));
    const std::size_t chunks = pool.Chunks();
    EXPECT_GT(chunks, 1U);
    // Within a chunk each block follows the one before.
    int following = 0;
    for (std::size_t i = 1; i < first.size(); ++i)
        following += static_cast<char *>(first[i]) == static_cast<char *>(first[i - 1]) + 320;
    EXPECT_GE(following, int(first.size()) - int(chunks));

    // A freed block serves the next object of its size while others are in use.
    pool.Free(first[10], 320);
    EXPECT_EQ(pool.Allocate(310), first[10]);

    for (void *block : first)
        pool.Free(block, 320);
    EXPECT_EQ(pool.LiveBlocks(), 0U);
    // The chunks are kept and filled again in the same order, from the first block on.
    EXPECT_EQ(pool.Chunks(), chunks);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(pool.Allocate(320), first[std::size_t(i)]) << i;
    EXPECT_EQ(pool.Chunks(), chunks);
    for (void *block : first)
        pool.Free(block, 320);
}

TEST(SyncCompareCostPool, ThreadsAllocateAndFreeAtOnce)
{
    TSyncMetaPool pool;
    // Each thread churns on its own; the blocks of one pass to another thread for freeing.
    std::vector<std::thread> threads;
    std::vector<std::vector<TBlock>> handed(4);
    for (std::uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([&pool, &handed, t] {
            churn(pool, 100 + t, 3000, false);
            for (int i = 0; i < 500; ++i) {
                TBlock block { static_cast<unsigned char *>(pool.Allocate(64 + t * 16)),
                    64 + t * 16, static_cast<unsigned char>(t + 1) };
                fill(block);
                handed[t].push_back(block);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    threads.clear();
    for (std::uint32_t t = 0; t < 4; ++t)
        threads.emplace_back([&pool, &handed, t] {
            for (const TBlock &block : handed[(t + 1) % 4]) {
                EXPECT_TRUE(intact(block));
                pool.Free(block.at, block.size);
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(pool.LiveBlocks(), 0U);
}

TEST(SyncCompareCostPool, FreeBlocksArePoisonedUnderTheAddressSanitizer)
{
    if (!__asan_address_is_poisoned)
        GTEST_SKIP() << "not built with the address sanitizer";
    TSyncMetaPool pool;
    void *kept = pool.Allocate(200);
    auto *block = static_cast<char *>(pool.Allocate(200));
    EXPECT_FALSE(__asan_address_is_poisoned(block));
    EXPECT_FALSE(__asan_address_is_poisoned(block + 199));
    // Beyond the last block handed out, the chunk is not to be used.
    EXPECT_TRUE(__asan_address_is_poisoned(block + 208));
    pool.Free(block, 200);
    EXPECT_TRUE(__asan_address_is_poisoned(block));
    EXPECT_TRUE(__asan_address_is_poisoned(block + 100));
    pool.Free(kept, 200);
}

// A meta item of a product with fields of its own.
class TLargerItem : public TSyncMetaItem
{
public:
    explicit TLargerItem(TSyncMetaItem *Parent)
        : TSyncMetaItem(TDataInfo::Get(501), Parent, 0, 0, 0, QUuid::createUuid(),
            QStringLiteral("larger"), 0, false)
    {
    }
    char FOwn[64] = {};
};

// Meta items of a derived class go back through the base's destructor with their own size:
// the block serves the next object of that class, not one of another size.
TEST(SyncCompareCostPool, DerivedItemsGoBackToTheListOfTheirSize)
{
    if (__asan_address_is_poisoned)
        GTEST_SKIP() << "under the address sanitizer the items come from the heap";
    synctest::RegisterTestTypes();
    std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(nullptr));
    TSyncMetaPool &pool = SyncMetaItemPool();
    const std::size_t before = pool.LiveBlocks();
    TSyncMetaItem *file = new TLargerItem(root.get());
    TSyncMetaItem *item = TSyncMetaItem::CreateItem(
        root.get(), 501, 2, 0, 0, 0, QUuid::createUuid(), QStringLiteral("item"));
    EXPECT_EQ(pool.LiveBlocks(), before + 2);
    void *fileBlock = file;
    delete file; // through the base class's virtual destructor
    EXPECT_EQ(pool.LiveBlocks(), before + 1);
    TSyncMetaItem *other = TSyncMetaItem::CreateItem(
        root.get(), 501, 3, 0, 0, 0, QUuid::createUuid(), QStringLiteral("other"));
    EXPECT_NE(static_cast<void *>(other), fileBlock);
    TSyncMetaItem *again = new TLargerItem(root.get());
    EXPECT_EQ(static_cast<void *>(again), fileBlock);
    delete again;
    delete other;
    delete item;
    EXPECT_EQ(pool.LiveBlocks(), before);
}

} // namespace
