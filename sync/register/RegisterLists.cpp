/*
 * Keeps duplicate-free lists of register values and turns them into bytes and back: a 32-bit
 * count, then the elements in list order. A hash index finds a value's place without scanning a
 * long list; reserve must make room before a place is added, since adding never grows the table.
 * Reading checks the count against the bytes left, reserves and adds one value at a time, so
 * repeats collapse as they arrive. If a read raises, the values added before it stay.
 */
#include "sync/register/RegisterLists.h"

#include "sync/register/Wrapper.h"

#include <QHashFunctions>

namespace synchronisation {

namespace {

template <typename List> int64_t writeList(const List &list, uint8_t *&buffer, int64_t &size)
{
    int64_t n = TWrapper::write(buffer, int32_t(list.Count()), size);
    for (const auto &item : list.Items()) {
        if constexpr (std::is_same_v<std::decay_t<decltype(item)>, QUuid>)
            n += TWrapper::write(buffer, item, size);
        else
            n += item.write(buffer, size);
    }
    return n;
}

int32_t readCount(const uint8_t *&buffer, int64_t &size, int64_t minElementSize)
{
    int32_t count = 0;
    TWrapper::tryRead(buffer, count, size);
    // size no longer includes the count's own four bytes here. With 100 bytes left and 16 per
    // element, 100 / 16 = 6 elements are accepted and 7 raise, before the caller reserves
    // anything.
    TWrapper::checkCount(count, minElementSize, size);
    return count;
}

// Reads count values with readOne and adds them in buffer order.
template <typename List, typename ReadOne>
void readValues(List &list, int32_t count, ReadOne readOne)
{
    for (int32_t i = 0; i < count; ++i)
        list.Add(readOne());
}

// Equal doubles hash equally: 0 and -0 are one value.
double hashable(double value)
{
    return value == 0 ? 0.0 : value;
}

} // namespace

void TPlaceIndex::reserve(qsizetype n)
{
    if (n <= 0)
        return;
    size_t capacity = FSlots.empty() ? 8 : FSlots.size();
    // At least a quarter of the slots stay free, so every probe meets a free one and ends. n = 6
    // fits 8 slots, n = 7 needs 16; doubling keeps the power of two that the masks rely on.
    while (size_t(n) > capacity / 4 * 3)
        capacity *= 2;
    if (capacity == FSlots.size())
        return;
    // Allocated before the swap: if this throws, the old table is still in place.
    std::vector<TSlot> before(capacity);
    std::swap(FSlots, before);
    // A slot's position depends on the table size, so used slots are placed anew from their stored
    // hash.
    for (const TSlot &slot : before) {
        if (slot.place != 0)
            insertSlot(slot);
    }
}

void TPlaceIndex::insertSlot(TSlot slot) noexcept
{
    const size_t mask = FSlots.size() - 1;
    // With 8 slots, hash 15 starts at 15 & 7 = 7 and, if that is taken, wraps to 0.
    size_t i = slot.hash & mask;
    while (FSlots[i].place != 0)
        i = (i + 1) & mask;
    FSlots[i] = slot;
}

void TPlaceIndex::add(size_t hash, qsizetype place) noexcept
{
    insertSlot(TSlot { uint32_t(place + 1), mixed(hash) });
}

void TPlaceIndex::shiftFrom(qsizetype from) noexcept
{
    // Slots stay put, since their position comes from the hash; just the stored places change.
    // Inserting at 2 in a list of five turns places 2, 3, 4 into 3, 4, 5. The new value's place is
    // added afterwards, or it would move too.
    for (TSlot &slot : FSlots) {
        if (slot.place != 0 && qsizetype(slot.place - 1) >= from)
            ++slot.place;
    }
}

void TPlaceIndex::clear() noexcept
{
    FSlots.clear();
}

size_t THashElement::operator()(const TListenElement2015 &e) const
{
    // operator== takes 0 and -0 as equal, so both times go through hashable; otherwise equal
    // elements could hash apart and be stored twice.
    return qHashMulti(QHashSeed::globalSeed(), e.guid, e.parentGUID, e.id, e.parentID, e.name,
        e.projektNummer, e.art, e.createdUser, hashable(e.createdTime), e.changedUser,
        hashable(e.changedTime), e.programmVersion, e.nachfolger, e.bool_, e.link1, e.link2,
        e.projStatus, e.gueltig, e.programmCode);
}

size_t THashGuid::operator()(const QUuid &guid) const
{
    return qHash(guid, QHashSeed::globalSeed());
}

size_t THashProgKey::operator()(const TProgKey &key) const
{
    return qHashMulti(QHashSeed::globalSeed(), int32_t(key.app), key.jahr, key.unterversion);
}

int64_t TProjektListe2015::write(uint8_t *&buffer, int64_t &size) const
{
    return writeList(*this, buffer, size);
}

bool TProjektListe2015::read(const uint8_t *&buffer, int64_t &size)
{
    const int32_t count = readCount(buffer, size, MinListenElementSize);
    Reserve(Count() + count);
    // Buffer order: a repeated element is dropped, so the next one goes to the end of what is
    // there.
    readValues(*this, count, [&] {
        TListenElement2015 element;
        element.read(buffer, size);
        return element;
    });
    return true;
}

QList<TListenElement2015> TProjektListe2015::asProjektListenArray(
    std::unique_ptr<TProjektListe2015> list)
{
    return list ? list->Items() : QList<TListenElement2015>();
}

int64_t TGUIDListe::write(uint8_t *&buffer, int64_t &size) const
{
    return writeList(*this, buffer, size);
}

bool TGUIDListe::read(const uint8_t *&buffer, int64_t &size)
{
    const int32_t count = readCount(buffer, size, GuidSize);
    Reserve(Count() + count);
    readValues(*this, count, [&] {
        QUuid guid;
        TWrapper::tryRead(buffer, guid, size);
        return guid;
    });
    return true;
}

QList<QUuid> TGUIDListe::asGuidListenArray(std::unique_ptr<TGUIDListe> list)
{
    return list ? list->Items() : QList<QUuid>();
}

int64_t TDllKeys::write(uint8_t *&buffer, int64_t &size) const
{
    return writeList(*this, buffer, size);
}

bool TDllKeys::read(const uint8_t *&buffer, int64_t &size)
{
    const int32_t count = readCount(buffer, size, ProgKeySize);
    Reserve(Count() + count);
    readValues(*this, count, [&] {
        TProgKey key;
        key.read(buffer, size);
        return key;
    });
    return true;
}

std::unique_ptr<TDllKeys> TDllKeys::getProgrammKategorie(TZokProdukte app) const
{
    auto result = std::make_unique<TDllKeys>();
    for (const TProgKey &key : Items()) {
        if (key.app == app)
            result->Add(key);
    }
    return result;
}

TProgrammVerzeichnisStrukturen2015::TProgrammVerzeichnisStrukturen2015(qsizetype ACapacity)
{
    // Reserve casts to size_t, where a negative capacity would turn into a huge one.
    FPairs.Reserve(qMax<qsizetype>(0, ACapacity));
}

void TProgrammVerzeichnisStrukturen2015::Add(
    const TProgKey &key, std::unique_ptr<TProjektListe2015> list)
{
    // A null list still makes an entry: Find then returns an empty list, not null.
    FPairs.Put(key, list ? std::move(*list) : TProjektListe2015());
}

const TProjektListe2015 *TProgrammVerzeichnisStrukturen2015::Find(const TProgKey &key) const
{
    return FPairs.Find(key);
}

int64_t TProgrammVerzeichnisStrukturen2015::write(uint8_t *&buffer, int64_t &size) const
{
    int64_t n = TWrapper::write(buffer, int32_t(FPairs.Count()), size);
    for (const auto &pair : FPairs.Pairs()) {
        n += pair.first.write(buffer, size);
        n += pair.second.write(buffer, size);
    }
    return n;
}

bool TProgrammVerzeichnisStrukturen2015::read(const uint8_t *&buffer, int64_t &size)
{
    // The smallest entry is a key plus the count of an empty list, 12 + 4 = 16 bytes, so 40 bytes
    // left allow 2 entries.
    const int32_t count = readCount(buffer, size, ProgKeySize + 4);
    FPairs.Reserve(FPairs.Count() + count);
    for (int32_t i = 0; i < count; ++i) {
        TProgKey key;
        key.read(buffer, size);
        TProjektListe2015 list;
        list.read(buffer, size);
        // A key that comes twice keeps its first place but ends up with the later list.
        FPairs.Put(key, std::move(list));
    }
    return true;
}

} // namespace synchronisation
