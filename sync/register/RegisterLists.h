#pragma once

#include "sync/register/RegisterRecords.h"
#include "sync/register/ZokProducts.h"

#include <QList>

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace synchronisation {

// A list that holds each value at most once, judged by Same(a, b). Adding a value the list
// already holds does nothing; values inserted together keep their relative order. The values
// are also kept in a hash set, so that the test for a value already held does not look at the
// whole list: Hash must give equal hashes to values that Same takes for equal.
template <typename T, typename Same, typename Hash> class TUniqueList
{
public:
    bool Contains(const T &value) const { return FSeen.contains(value); }
    // False (list unchanged) when the value is already there.
    bool Add(const T &value) { return Insert(FItems.size(), value); }
    bool Insert(qsizetype index, const T &value)
    {
        const auto [seen, added] = FSeen.insert(value);
        if (!added)
            return false;
        try {
            FItems.insert(index, value);
        } catch (...) {
            FSeen.erase(seen);
            throw;
        }
        return true;
    }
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
        FSeen.clear();
    }
    // Room for n values in all.
    void Reserve(qsizetype n)
    {
        FItems.reserve(n);
        FSeen.reserve(size_t(n));
    }

private:
    QList<T> FItems;
    std::unordered_set<T, Hash, Same> FSeen;
};

// Values under keys that are unique by Same, in the order their keys were first added, with a
// hash index from key to place. Hash must agree with Same as for TUniqueList.
template <typename Key, typename Value, typename Hash, typename Same> class TKeyedList
{
public:
    // A key already present gets the new value in place of the old one, at its place.
    void Put(const Key &key, Value value)
    {
        const auto found = FIndex.find(key);
        if (found != FIndex.end()) {
            FPairs[found->second].second = std::move(value);
            return;
        }
        FPairs.emplace_back(key, std::move(value));
        try {
            FIndex.emplace(key, FPairs.size() - 1);
        } catch (...) {
            FPairs.pop_back();
            throw;
        }
    }
    // Null when the key is not present.
    const Value *Find(const Key &key) const
    {
        const auto found = FIndex.find(key);
        return found == FIndex.end() ? nullptr : &FPairs[found->second].second;
    }
    qsizetype Count() const { return qsizetype(FPairs.size()); }
    const std::vector<std::pair<Key, Value>> &Pairs() const { return FPairs; }
    // Room for n keys in all.
    void Reserve(qsizetype n)
    {
        FPairs.reserve(size_t(n));
        FIndex.reserve(size_t(n));
    }

private:
    std::vector<std::pair<Key, Value>> FPairs;
    std::unordered_map<Key, size_t, Hash, Same> FIndex;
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

    // Takes the list; a key already present gets the new list in place of the old one.
    void Add(const TProgKey &key, std::unique_ptr<TProjektListe2015> list);
    // Null when the key is not present.
    const TProjektListe2015 *Find(const TProgKey &key) const;
    qsizetype Count() const { return FPairs.Count(); }
    const TProgKey &KeyAt(qsizetype i) const { return FPairs.Pairs()[size_t(i)].first; }

    int64_t write(uint8_t *&buffer, int64_t &size) const;
    bool read(const uint8_t *&buffer, int64_t &size);

private:
    TKeyedList<TProgKey, std::unique_ptr<TProjektListe2015>, THashProgKey, TSameProgKey> FPairs;
};

// The fewest bytes one element takes in a buffer: an element with four empty strings, a GUID,
// a key, and a key with an empty list.
constexpr int64_t MinListenElementSize = 110;
constexpr int64_t GuidSize = 16;
constexpr int64_t ProgKeySize = 12;

} // namespace synchronisation
