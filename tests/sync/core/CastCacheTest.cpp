#include "sync/core/CastCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <utility>
#include <vector>

using namespace synchronisation;

namespace {

// A small family like the meta items: a node base, an interface that only some classes
// carry (as a second base, so that it lies away from the object's start), classes that
// derive from each other, and more classes than the cache keeps.
struct TBase
{
    virtual ~TBase() = default;
    int Filler = 0;
};

struct ILockable
{
    virtual ~ILockable() = default;
    virtual int Lock() const = 0;
};

struct TPlain : TBase
{
};

struct TLocked : TBase, ILockable
{
    int Lock() const override { return 1; }
};

struct TLockedChild : TLocked
{
    double More = 0;
    int Lock() const override { return 2; }
};

// Here the interface comes first and a second node base lies behind it: a TBase pointer
// into this class is not at its start.
struct TPadding
{
    virtual ~TPadding() = default;
    char Bytes[24] = {};
};

struct TShifted : TPadding, ILockable, TBase
{
    int Lock() const override { return 3; }
};

template <int N> struct TMany : TBase
{
};

template <int N> struct TManyLocked : TBase, ILockable
{
    int Lock() const override { return 10 + N; }
};

using TMake = std::unique_ptr<TBase> (*)();

template <class T> std::unique_ptr<TBase> make()
{
    return std::make_unique<T>();
}

template <int... N> std::vector<TMake> manyMakers(std::integer_sequence<int, N...>)
{
    return { &make<TMany<N>>..., &make<TManyLocked<N>>... };
}

std::vector<TMake> makers()
{
    std::vector<TMake> all
        = { &make<TPlain>, &make<TLocked>, &make<TLockedChild>, &make<TShifted> };
    for (TMake m : manyMakers(std::make_integer_sequence<int, 12>()))
        all.push_back(m);
    return all;
}

} // namespace

// Seeded sequences of objects of 28 classes (and null) cast to the interface and down to a
// class, compared with dynamic_cast each time: the same pointer, the same answer of the
// interface, also for the classes beyond the ones the cache keeps.
TEST(CastCacheTest, SeededCastsAnswerAsDynamicCast)
{
    const std::vector<TMake> all = makers();
    for (int seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937_64 random(std::uint64_t(seed) * 6151 + 11);
        std::vector<std::unique_ptr<TBase>> objects;
        const int count = 1 + int(random() % 60);
        for (int i = 0; i < count; ++i)
            objects.push_back(all[random() % all.size()]());
        for (int step = 0; step < 200; ++step) {
            const TBase *item
                = random() % 20 == 0 ? nullptr : objects[random() % objects.size()].get();
            const ILockable *expected = dynamic_cast<const ILockable *>(item);
            const ILockable *got = TCastCache<ILockable, TBase>::Cast(item);
            ASSERT_EQ(got, expected) << "step " << step;
            if (got) {
                ASSERT_EQ(got->Lock(), expected->Lock()) << "step " << step;
            }
            ASSERT_EQ((TCastCache<TLocked, TBase>::Cast(item)), dynamic_cast<const TLocked *>(item))
                << "step " << step;
            ASSERT_EQ((TCastCache<TBase, ILockable>::Cast(expected)),
                dynamic_cast<const TBase *>(expected))
                << "step " << step;
        }
    }
}

// Several threads meet the same classes for the first time at once: every answer is still
// dynamic_cast's.
TEST(CastCacheTest, ThreadsMeetingNewClassesAtOnceGetDynamicCastsAnswers)
{
    const std::vector<TMake> all = makers();
    std::vector<std::unique_ptr<TBase>> objects;
    for (TMake m : all)
        objects.push_back(m());
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937_64 random(std::uint64_t(t) + 1);
            for (int i = 0; i < 20000; ++i) {
                const TBase *item = objects[random() % objects.size()].get();
                if (TCastCache<ILockable, TLockedChild>::Cast(
                        dynamic_cast<const TLockedChild *>(item))
                        != dynamic_cast<const ILockable *>(dynamic_cast<const TLockedChild *>(item))
                    || TCastCache<TShifted, TBase>::Cast(item)
                        != dynamic_cast<const TShifted *>(item))
                    ++wrong[t];
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
}
