#pragma once

#include "sync/register/RegisterRecords.h"
#include "sync/register/ZokProducts.h"

#include <QList>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace synchronisation {

// The places of a list's values by their hashes, for the lists below: an open-addressing
// table whose slots hold a place in the owner's list and the value's hash, so that a look-up
// touches one run of slots and compares only values of the same hash. The owner keeps the
// values and tells the index about every place it fills.
class TPlaceIndex
{
public:
    // The place of a value with this hash for which sameAt(place) holds, or -1.
    template <typename SameAt> qsizetype find(size_t hash, SameAt sameAt) const
    {
        if (FSlots.empty())
            return -1;
        const uint32_t h = mixed(hash);
        const size_t mask = FSlots.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            const TSlot &slot = FSlots[i];
            if (slot.place == 0)
                return -1;
            if (slot.hash == h && sameAt(qsizetype(slot.place - 1)))
                return qsizetype(slot.place - 1);
        }
    }
    // Room for n places in all; add never allocates below that.
    void reserve(qsizetype n);
    // Notes the value of this hash at place; call reserve(count + 1) first.
    void add(size_t hash, qsizetype place) noexcept;
    // Places from `from` on move up by one: a value was inserted before them.
    void shiftFrom(qsizetype from) noexcept;
    void clear() noexcept;

private:
    struct TSlot
    {
        uint32_t place = 0; // place + 1; 0 is a free slot
        uint32_t hash = 0;
    };
    static uint32_t mixed(size_t hash)
    {
        return uint32_t((uint64_t(hash) * 0x9E3779B97F4A7C15ull) >> 32);
    }
    void insertSlot(TSlot slot) noexcept;

    std::vector<TSlot> FSlots; // a power of two, at most three quarters in use
};

// A list that holds each value at most once, judged by Same(a, b). Adding a value the list
// already holds does nothing; values inserted together keep their relative order. The test
// for a value already held goes through a hash index, not through the whole list: Hash must
// give equal hashes to values that Same takes for equal.
template <typename T, typename Same, typename Hash> class TUniqueList
{
public:
    bool Contains(const T &value) const { return placeOf(value) >= 0; }
    // False (list unchanged) when the value is already there.
    bool Add(const T &value) { return insert(FItems.size(), value); }
    bool Add(T &&value) { return insert(FItems.size(), std::move(value)); }
    bool Insert(qsizetype index, const T &value) { return insert(index, value); }
    template <typename Range> void InsertRange(qsizetype index, const Range &values)
    {
        for (const T &value : values) {
            if (Insert(index, value))
                ++index;
        }
    }
    template <typename Range> void AddRange(const Range &values)
    {
        InsertRange(FItems.size(), values);
    }
    void AddList(const TUniqueList &other) { AddRange(other.FItems); }

    qsizetype Count() const { return FItems.size(); }
    const T &operator[](qsizetype i) const { return FItems.at(i); }
    const QList<T> &Items() const { return FItems; }
    void Clear()
    {
        FItems.clear();
        FIndex.clear();
    }
    // Room for n values in all.
    void Reserve(qsizetype n)
    {
        FItems.reserve(n);
        if (n >= Indexed)
            FIndex.reserve(n);
    }

private:
    // Lists shorter than this are searched from end to end and have no index: a product's
    // structures hold many short lists.
    static constexpr qsizetype Indexed = 8;

    qsizetype placeOf(const T &value) const
    {
        if (FItems.size() >= Indexed)
            return indexedPlaceOf(Hash()(value), value);
        for (qsizetype i = 0; i < FItems.size(); ++i) {
            if (Same()(FItems[i], value))
                return i;
        }
        return -1;
    }
    template <typename V> bool insert(qsizetype index, V &&value)
    {
        if (FItems.size() + 1 < Indexed) {
            if (placeOf(value) >= 0)
                return false;
            FItems.insert(index, std::forward<V>(value));
            return true;
        }
        if (FItems.size() + 1 == Indexed) {
            // The list grows to the length that is looked up through the index.
            if (placeOf(value) >= 0)
                return false;
            FIndex.reserve(Indexed);
            FItems.insert(index, std::forward<V>(value));
            for (qsizetype i = 0; i < FItems.size(); ++i)
                FIndex.add(Hash()(FItems[i]), i);
            return true;
        }
        const size_t hash = Hash()(value);
        if (indexedPlaceOf(hash, value) >= 0)
            return false;
        FIndex.reserve(FItems.size() + 1);
        FItems.insert(index, std::forward<V>(value));
        if (index < FItems.size() - 1)
            FIndex.shiftFrom(index);
        FIndex.add(hash, index);
        return true;
    }
    qsizetype indexedPlaceOf(size_t hash, const T &value) const
    {
        return FIndex.find(hash, [&](qsizetype i) { return Same()(FItems[i], value); });
    }

    QList<T> FItems;
    TPlaceIndex FIndex; // every value's place from Indexed values on; empty below
};

// Values under keys that are unique by Same, in the order their keys were first added, with a
// hash index from key to place. Hash must agree with Same as for TUniqueList.
template <typename Key, typename Value, typename Hash, typename Same> class TKeyedList
{
public:
    // A key already present gets the new value in place of the old one, at its place.
    void Put(const Key &key, Value value)
    {
        const size_t hash = Hash()(key);
        const qsizetype found = placeOf(hash, key);
        if (found >= 0) {
            FPairs[size_t(found)].second = std::move(value);
            return;
        }
        FIndex.reserve(Count() + 1);
        FPairs.emplace_back(key, std::move(value));
        FIndex.add(hash, Count() - 1);
    }
    // Null when the key is not present.
    const Value *Find(const Key &key) const
    {
        const qsizetype found = placeOf(Hash()(key), key);
        return found < 0 ? nullptr : &FPairs[size_t(found)].second;
    }
    qsizetype Count() const { return qsizetype(FPairs.size()); }
    const std::vector<std::pair<Key, Value>> &Pairs() const { return FPairs; }
    // Room for n keys in all.
    void Reserve(qsizetype n)
    {
        FPairs.reserve(size_t(n));
        FIndex.reserve(n);
    }

private:
    qsizetype placeOf(size_t hash, const Key &key) const
    {
        return FIndex.find(hash, [&](qsizetype i) { return Same()(FPairs[size_t(i)].first, key); });
    }

    std::vector<std::pair<Key, Value>> FPairs;
    TPlaceIndex FIndex;
};

struct TSameElement
{
    bool operator()(const TListenElement2015 &a, const TListenElement2015 &b) const
    {
        return a == b;
    }
};
struct TSameGuid
{
    bool operator()(const QUuid &a, const QUuid &b) const
    {
        return TGuidComparer::Compare(a, b) == 0;
    }
};
struct TSameProgKey
{
    bool operator()(const TProgKey &a, const TProgKey &b) const
    {
        return TProgKeyComparer::Equals(a, b);
    }
};

// The hashes of the lists' sets, over every field their comparer looks at and seeded per
// process, so that values which differ in one field only, or keys whose codes coincide, do not
// all land in one bucket.
struct THashElement
{
    size_t operator()(const TListenElement2015 &e) const;
};
struct THashGuid
{
    size_t operator()(const QUuid &guid) const;
};
struct THashProgKey
{
    size_t operator()(const TProgKey &key) const;
};

// Reading a list expects an empty list: it reads the count (checked against the bytes left
// before anything is reserved) and then the elements in buffer order.

// Folders and projects of the register; two elements are the same when all fields are equal.
class TProjektListe2015 : public TUniqueList<TListenElement2015, TSameElement, THashElement>
{
public:
    int64_t write(uint8_t *&buffer, int64_t &size) const;
    bool read(const uint8_t *&buffer, int64_t &size);
    // The elements as a copy; the list itself is freed.
    static QList<TListenElement2015> asProjektListenArray(std::unique_ptr<TProjektListe2015> list);
};

class TGUIDListe : public TUniqueList<QUuid, TSameGuid, THashGuid>
{
public:
    int64_t write(uint8_t *&buffer, int64_t &size) const;
    bool read(const uint8_t *&buffer, int64_t &size);
    static QList<QUuid> asGuidListenArray(std::unique_ptr<TGUIDListe> list);
};

class TDllKeys : public TUniqueList<TProgKey, TSameProgKey, THashProgKey>
{
public:
    int64_t write(uint8_t *&buffer, int64_t &size) const;
    bool read(const uint8_t *&buffer, int64_t &size);
    // The keys of one product, in list order; the caller owns the new list.
    std::unique_ptr<TDllKeys> getProgrammKategorie(TZokProdukte app) const;
};

// The project lists of several products, one per product key; owns its lists.
class TProgrammVerzeichnisStrukturen2015
{
public:
    explicit TProgrammVerzeichnisStrukturen2015(qsizetype ACapacity = 0);

    // Takes the list's values over (none for a null list); a key already present gets the new
    // list in place of the old one.
    void Add(const TProgKey &key, std::unique_ptr<TProjektListe2015> list);
    // Null when the key is not present; valid until the next Add.
    const TProjektListe2015 *Find(const TProgKey &key) const;
    qsizetype Count() const { return FPairs.Count(); }
    const TProgKey &KeyAt(qsizetype i) const { return FPairs.Pairs()[size_t(i)].first; }

    int64_t write(uint8_t *&buffer, int64_t &size) const;
    bool read(const uint8_t *&buffer, int64_t &size);

private:
    // The lists by value: a register's structures hold a list for every key, often of one
    // element, and a block of its own per list would cost an allocation more per key.
    TKeyedList<TProgKey, TProjektListe2015, THashProgKey, TSameProgKey> FPairs;
};

// The fewest bytes one element takes in a buffer: an element with four empty strings, a GUID,
// a key, and a key with an empty list.
constexpr int64_t MinListenElementSize = 110;
constexpr int64_t GuidSize = 16;
constexpr int64_t ProgKeySize = 12;

} // namespace synchronisation
