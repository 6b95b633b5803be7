#include "sync/register/RegisterLists.h"
#include "sync/register/Wrapper.h"

#include <gtest/gtest.h>

#include <QList>
#include <QUuid>

#include <cstring>
#include <functional>

using namespace synchronisation;

namespace {

// A comparer that counts how often the list asks it, to show how a list's work grows with
// its length without measuring time.
template <typename T, typename Same> struct CountingSame
{
    static inline int64_t calls = 0;
    bool operator()(const T &a, const T &b) const
    {
        ++calls;
        return Same()(a, b);
    }
};

using CountingInts = CountingSame<int, std::equal_to<int>>;
using CountingKeys = CountingSame<TProgKey, TSameProgKey>;
using CountingElements = CountingSame<TListenElement2015, TSameElement>;
using CountingGuids = CountingSame<QUuid, TSameGuid>;

// Keys whose codes are all the same: the sub-version's bits cancel the year's.
QList<TProgKey> keysOfOneCode(int n)
{
    QList<TProgKey> keys;
    for (int i = 0; i < n; ++i)
        keys.append(TProgKey { Varnok, i, 16 * i });
    return keys;
}

template <typename List> List readBack(const std::vector<uint8_t> &bytes)
{
    List list;
    const uint8_t *p = bytes.data();
    int64_t size = int64_t(bytes.size());
    EXPECT_TRUE(list.read(p, size));
    EXPECT_EQ(size, 0);
    return list;
}

} // namespace

TEST(RegisterListsTest, AddingNDistinctValuesComparesAboutNTimes)
{
    constexpr int n = 40000;
    QList<int> values;
    for (int i = 0; i < n; ++i)
        values.append(i * 7919);
    TUniqueList<int, CountingInts, std::hash<int>> list;
    CountingInts::calls = 0;
    list.AddRange(values);
    list.AddRange(values); // every value again: all dropped
    list.InsertRange(0, values);
    EXPECT_LT(CountingInts::calls, 4 * 3 * n);
    EXPECT_EQ(list.Items(), values);
}

// The hashes must tell apart what the comparers tell apart, or a buffer made of such values
// puts them all into one bucket and reading it grows with the square of its length again.
TEST(RegisterListsTest, ValuesThatDifferInOneFieldDoNotShareAHash)
{
    constexpr int n = 10000;
    {
        SCOPED_TRACE("keys of one code");
        const QList<TProgKey> keys = keysOfOneCode(n);
        ASSERT_EQ(keys[1].getCode(), keys[n - 1].getCode());
        TUniqueList<TProgKey, CountingKeys, THashProgKey> list;
        CountingKeys::calls = 0;
        list.AddRange(keys);
        EXPECT_LT(CountingKeys::calls, 4 * n);
        EXPECT_EQ(list.Count(), n);

        TKeyedList<TProgKey, int, THashProgKey, CountingKeys> index;
        CountingKeys::calls = 0;
        for (int i = 0; i < n; ++i)
            index.Put(keys[i], i);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(*index.Find(keys[i]), i);
        EXPECT_LT(CountingKeys::calls, 4 * 2 * n);
    }
    {
        SCOPED_TRACE("elements apart in their creation time only");
        QList<TListenElement2015> elements;
        TListenElement2015 element;
        element.guid = QUuid::createUuid();
        element.name = QStringLiteral("Halle");
        for (int i = 0; i < n; ++i) {
            element.createdTime = 45000 + i / 86400.0;
            elements.append(element);
        }
        TUniqueList<TListenElement2015, CountingElements, THashElement> list;
        CountingElements::calls = 0;
        list.AddRange(elements);
        EXPECT_LT(CountingElements::calls, 4 * n);
        EXPECT_EQ(list.Count(), n);
    }
    {
        SCOPED_TRACE("GUIDs apart in their first part only");
        QList<QUuid> guids;
        for (int i = 0; i < n; ++i)
            guids.append(QUuid(uint(i), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
        TUniqueList<QUuid, CountingGuids, THashGuid> list;
        CountingGuids::calls = 0;
        list.AddRange(guids);
        EXPECT_LT(CountingGuids::calls, 4 * n);
        EXPECT_EQ(list.Count(), n);
    }
}

TEST(RegisterListsTest, ListsStayUniqueByTheirComparerThroughTheHash)
{
    // 0 and -0 are equal times, so the elements are the same.
    TListenElement2015 zero;
    zero.guid = QUuid::createUuid();
    zero.createdTime = 0.0;
    TListenElement2015 minusZero = zero;
    minusZero.createdTime = -0.0;
    TProjektListe2015 elements;
    EXPECT_TRUE(elements.Add(zero));
    EXPECT_FALSE(elements.Add(minusZero));
    EXPECT_TRUE(elements.Contains(minusZero));

    // A cleared list forgets what it held.
    const QUuid a = QUuid::createUuid();
    TGUIDListe guids;
    guids.AddRange(QList<QUuid> { a, QUuid() });
    guids.Clear();
    EXPECT_FALSE(guids.Contains(a));
    EXPECT_TRUE(guids.Add(a));
    EXPECT_EQ(guids.Items(), QList<QUuid> { a });
    // A copy holds its own values.
    TGUIDListe copy = guids;
    EXPECT_FALSE(copy.Add(a));
    EXPECT_TRUE(copy.Add(QUuid()));
    EXPECT_EQ(guids.Count(), 1);
}

TEST(RegisterListsTest, ReadersKeepTheBufferOrderAndDropRepeats)
{
    constexpr int n = 3000;
    TGUIDListe guids;
    TDllKeys keys;
    TProjektListe2015 elements;
    QList<QUuid> guidOrder;
    for (int i = 0; i < n; ++i)
        guidOrder.append(QUuid::createUuid());
    const QList<TProgKey> keyOrder = keysOfOneCode(n);
    QList<TListenElement2015> elementOrder;
    for (int i = 0; i < n; ++i) {
        TListenElement2015 e;
        e.guid = guidOrder[i];
        e.id = i;
        elementOrder.append(e);
    }
    guids.AddRange(guidOrder);
    keys.AddRange(keyOrder);
    elements.AddRange(elementOrder);
    ASSERT_EQ(guids.Count() + keys.Count() + elements.Count(), 3 * n);

    // Each value a second time at the end: the writer writes the list as it is, so the
    // repeats are made by hand after the count.
    const auto withRepeats = [](std::vector<uint8_t> bytes, int64_t itemSize) {
        const std::vector<uint8_t> items(bytes.begin() + 4, bytes.end());
        bytes.insert(bytes.end(), items.begin(), items.begin() + itemSize * 10);
        const int32_t count = int32_t((bytes.size() - 4) / size_t(itemSize));
        std::memcpy(bytes.data(), &count, 4);
        return bytes;
    };
    const int64_t elementSize = int64_t(RecordBytes(elementOrder[0]).size());
    EXPECT_EQ(readBack<TGUIDListe>(withRepeats(RecordBytes(guids), GuidSize)).Items(), guidOrder);
    EXPECT_EQ(readBack<TDllKeys>(withRepeats(RecordBytes(keys), ProgKeySize)).Items(), keyOrder);
    EXPECT_EQ(readBack<TProjektListe2015>(withRepeats(RecordBytes(elements), elementSize)).Items(),
        elementOrder);
}

TEST(RegisterListsTest, StructuresFindEachKeyAndReplaceARepeatedOneInPlace)
{
    const QList<TProgKey> keys = keysOfOneCode(5);
    TProgrammVerzeichnisStrukturen2015 structures;
    for (int i = 0; i < keys.size(); ++i) {
        auto list = std::make_unique<TProjektListe2015>();
        TListenElement2015 e;
        e.id = i;
        list->Add(e);
        structures.Add(keys[i], std::move(list));
    }
    // The empty list replaces key 1's list of one element, at its place.
    structures.Add(keys[1], std::make_unique<TProjektListe2015>());

    const auto back = readBack<TProgrammVerzeichnisStrukturen2015>(RecordBytes(structures));
    const TProgrammVerzeichnisStrukturen2015 *const both[] = { &structures, &back };
    for (const TProgrammVerzeichnisStrukturen2015 *s : both) {
        ASSERT_EQ(s->Count(), keys.size());
        for (int i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(s->KeyAt(i) == keys[i]);
            ASSERT_NE(s->Find(keys[i]), nullptr);
            EXPECT_EQ(s->Find(keys[i])->Count(), i == 1 ? 0 : 1);
            if (i != 1) {
                EXPECT_EQ((*s->Find(keys[i]))[0].id, i);
            }
        }
        EXPECT_EQ(s->Find(TProgKey { Varnok, 5, 0 }), nullptr);
    }
}

// Short lists are searched from end to end, longer ones through their index: values stay
// found across that length and after inserts before them.
TEST(RegisterListsTest, ValuesStayFoundAsTheListGrowsAndAfterInsertsBeforeThem)
{
    QList<QUuid> values;
    for (int i = 0; i < 40; ++i)
        values.append(QUuid(uint(i + 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
    for (int length : { 1, 7, 8, 9, 40 }) {
        SCOPED_TRACE(length);
        TGUIDListe list;
        // Every second value at the end, then the others each before its successor.
        QList<QUuid> expected;
        for (int i = 0; i < length; i += 2) {
            EXPECT_TRUE(list.Add(values[i]));
            expected.append(values[i]);
        }
        for (int i = 1; i < length; i += 2) {
            const qsizetype at = expected.indexOf(values[i - 1]) + 1;
            EXPECT_TRUE(list.Insert(at, values[i]));
            expected.insert(at, values[i]);
        }
        EXPECT_EQ(list.Items(), expected);
        for (int i = 0; i < length; ++i) {
            EXPECT_TRUE(list.Contains(values[i])) << i;
            EXPECT_FALSE(list.Insert(0, values[i])) << i;
            EXPECT_FALSE(list.Add(values[i])) << i;
        }
        EXPECT_FALSE(list.Contains(QUuid()));
        EXPECT_EQ(list.Items(), expected);
        list.Clear();
        EXPECT_FALSE(list.Contains(values[0]));
        list.AddRange(values.mid(0, length));
        EXPECT_EQ(list.Items(), values.mid(0, length));
    }
}
