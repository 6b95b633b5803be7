#pragma once

#include "sync/register/RegisterRecords.h"
#include "sync/register/ZokProducts.h"

#include <QList>

#include <memory>
#include <utility>
#include <vector>

namespace synchronisation {

// A list that holds each value at most once, judged by Same(a, b). Adding a value the list
// already holds does nothing; values inserted together keep their relative order.
template <typename T, typename Same> class TUniqueList
{
public:
    bool Contains(const T &value) const
    {
        for (const T &item : FItems) {
            if (Same()(item, value))
                return true;
        }
        return false;
    }
    // False (list unchanged) when the value is already there.
    bool Add(const T &value)
    {
        if (Contains(value))
            return false;
        FItems.append(value);
        return true;
    }
    bool Insert(qsizetype index, const T &value)
    {
        if (Contains(value))
            return false;
        FItems.insert(index, value);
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
    void Clear() { FItems.clear(); }

protected:
    QList<T> FItems;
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

// Reading a list expects an empty list: it reads the count (checked against the bytes left
// before anything is reserved) and then the elements in buffer order.

// Folders and projects of the register; two elements are the same when all fields are equal.
class TProjektListe2015 : public TUniqueList<TListenElement2015, TSameElement>
{
public:
    int64_t write(uint8_t *&buffer, int64_t &size) const;
    bool read(const uint8_t *&buffer, int64_t &size);
    // The elements as a copy; the list itself is freed.
    static QList<TListenElement2015> asProjektListenArray(std::unique_ptr<TProjektListe2015> list);
};

class TGUIDListe : public TUniqueList<QUuid, TSameGuid>
{
public:
    int64_t write(uint8_t *&buffer, int64_t &size) const;
    bool read(const uint8_t *&buffer, int64_t &size);
    static QList<QUuid> asGuidListenArray(std::unique_ptr<TGUIDListe> list);
};

class TDllKeys : public TUniqueList<TProgKey, TSameProgKey>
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
    qsizetype Count() const { return qsizetype(FPairs.size()); }
    const TProgKey &KeyAt(qsizetype i) const { return FPairs[size_t(i)].first; }

    int64_t write(uint8_t *&buffer, int64_t &size) const;
    bool read(const uint8_t *&buffer, int64_t &size);

private:
    std::vector<std::pair<TProgKey, std::unique_ptr<TProjektListe2015>>> FPairs;
};

// The fewest bytes one element takes in a buffer: an element with four empty strings, a GUID,
// a key, and a key with an empty list.
constexpr int64_t MinListenElementSize = 110;
constexpr int64_t GuidSize = 16;
constexpr int64_t ProgKeySize = 12;

} // namespace synchronisation
