#include "sync/core/DataClassNode.h"

#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <vector>

using namespace synchronisation;

namespace {

// Types of a small tree: a book (hash scope of its reports), a group level with a fixed
// GUID, reports hashed at the book, and notes that are never hashed.
constexpr int BookType = 881000;
constexpr int GroupType = 881001;
constexpr int ReportType = 881002;
constexpr int NoteType = 881003;
const QUuid GroupGuID(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));

void registerTypes()
{
    TDataInfoValues book = TDataInfoValues::CreateDummy(BookType, 0, 0, 50);
    book.DataTypeName = QStringLiteral("Book");
    TDataInfo::Add(book);
    TDataInfoValues group = TDataInfoValues::CreateDummy(GroupType, BookType, ReportType, 51);
    group.DataTypeName = QStringLiteral("Group");
    group.OverrideGuID = GroupGuID;
    TDataInfo::Add(group);
    TDataInfoValues report = TDataInfoValues::CreateDummy(ReportType, BookType, 0, 52);
    report.DataTypeName = QStringLiteral("Report");
    TDataInfo::Add(report);
    TDataInfoValues note = TDataInfoValues::CreateDummy(NoteType, 0, 0, 53);
    note.DataTypeName = QStringLiteral("Note");
    TDataInfo::Add(note);
}

class TNode : public TDataClassNode<TNode>
{
public:
    TNode(int TypeID, const QUuid &GuID)
        : TDataClassNode<TNode>(TDataInfo::Get(TypeID))
    {
        SetGuID(GuID);
    }
};

class TReportNode : public TNode
{
public:
    using TNode::TNode;
};

QUuid guid(int n)
{
    return QUuid(uint(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

class DataClassNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerTypes();
        IgnoreDuplicateGuID = false;
    }
    void TearDown() override
    {
        IgnoreDuplicateGuID = false;
        for (auto &root : roots)
            root->ClearItems(true);
    }
    TNode *book(int n)
    {
        roots.push_back(std::make_unique<TNode>(BookType, guid(n)));
        return roots.back().get();
    }
    TNode *add(TNode *parent, int type, const QUuid &id)
    {
        auto *node = type == ReportType ? new TReportNode(type, id) : new TNode(type, id);
        parent->InsertItem(node);
        return node;
    }
    static TNode *find(const TNode *at, const QUuid &id)
    {
        TNode *hit = nullptr;
        at->TryGetItem(ReportType, id, hit);
        return hit;
    }

    std::vector<std::unique_ptr<TNode>> roots;
};

} // namespace

TEST_F(DataClassNodeTest, InsertingTwiceKeepsOneEntry)
{
    TNode *b = book(1);
    TNode *r = add(b, ReportType, guid(10));
    b->InsertItem(r);
    EXPECT_EQ(b->ItemCount(), 1);
    EXPECT_EQ(find(b, guid(10)), r);
    EXPECT_EQ(r->Parent(), b);
}

TEST_F(DataClassNodeTest, RowsAreIndexedAtTheirHashNodeThroughGroups)
{
    TNode *b = book(1);
    TNode *g = add(b, GroupType, QUuid());
    TNode *r = add(g, ReportType, guid(10));
    EXPECT_EQ(find(b, guid(10)), r);
    // Lookups from below walk up to the hash node.
    EXPECT_EQ(find(r, guid(10)), r);
    TNode *hit = nullptr;
    EXPECT_TRUE(r->TryGetItem(GroupType, QUuid(), hit));
    EXPECT_EQ(hit, g);
    EXPECT_TRUE(b->TryGetItem(r, hit));
    EXPECT_EQ(hit, r);
}

TEST_F(DataClassNodeTest, MovingToAnotherScopeLeavesTheOldParent)
{
    TNode *b1 = book(1);
    TNode *b2 = book(2);
    TNode *r = add(b1, ReportType, guid(10));
    b2->InsertItem(r);
    EXPECT_EQ(b1->ItemCount(), 0);
    EXPECT_EQ(find(b1, guid(10)), nullptr);
    EXPECT_EQ(b2->ItemCount(), 1);
    EXPECT_EQ(find(b2, guid(10)), r);
    EXPECT_EQ(r->Parent(), b2);
}

TEST_F(DataClassNodeTest, MovingInsideOneHashScopeKeepsTheIndex)
{
    TNode *b = book(1);
    TNode *g1 = add(b, GroupType, QUuid());
    TNode *n = add(b, NoteType, guid(5));
    TNode *r = add(g1, ReportType, guid(10));
    n->InsertItem(r);
    EXPECT_EQ(g1->ItemCount(), 0);
    EXPECT_EQ(n->ItemCount(), 1);
    EXPECT_EQ(find(b, guid(10)), r);
    g1->InsertItem(r);
    EXPECT_EQ(find(b, guid(10)), r);
    EXPECT_EQ(r->Parent(), g1);
}

TEST_F(DataClassNodeTest, DuplicateKeyRaisesAndLeavesBothParentsUnchanged)
{
    TNode *b1 = book(1);
    TNode *b2 = book(2);
    TNode *first = add(b1, ReportType, guid(10));
    TNode *second = add(b2, ReportType, guid(10));
    try {
        b1->InsertItem(second);
        FAIL() << "no exception";
    } catch (const EHashException &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Report: Hash {0000000A-0000-0000-0000-000000000000} already contained "
                           "in 881000 (TypeID)"));
        EXPECT_TRUE(e.InnerException() != nullptr);
    }
    EXPECT_EQ(second->Parent(), b2);
    EXPECT_EQ(b2->ItemCount(), 1);
    EXPECT_EQ(find(b2, guid(10)), second);
    EXPECT_EQ(b1->ItemCount(), 1);
    EXPECT_EQ(find(b1, guid(10)), first);
}

TEST_F(DataClassNodeTest, IgnoredDuplicateIsListedNotIndexedAndItsRemovalKeepsTheFirst)
{
    TNode *b = book(1);
    TNode *first = add(b, ReportType, guid(10));
    IgnoreDuplicateGuID = true;
    TNode *second = add(b, ReportType, guid(10));
    EXPECT_EQ(b->ItemCount(), 2);
    EXPECT_EQ(find(b, guid(10)), first);
    b->RemoveItem(second);
    EXPECT_EQ(b->ItemCount(), 1);
    EXPECT_EQ(find(b, guid(10)), first);
    delete second;
}

// A row whose parent is freed first keeps its index entry until it is freed itself; then the
// entry goes with it, so its GUID is free again and nothing finds the freed row.
TEST_F(DataClassNodeTest, ARowFreedAfterItsParentLeavesNoIndexEntry)
{
    TNode *b = book(1);
    auto *note = add(b, NoteType, guid(1));
    TNode *report = add(note, ReportType, guid(10));
    delete note;
    delete report;
    // Only the pointer is compared: nothing may be found under the freed row's GUID.
    EXPECT_EQ(find(b, guid(10)), nullptr);
    TNode *again = nullptr;
    EXPECT_NO_THROW(again = add(b, ReportType, guid(10)));
    EXPECT_EQ(find(b, guid(10)), again);
}

TEST_F(DataClassNodeTest, UnhashedTypeIsNeverFound)
{
    TNode *b = book(1);
    add(b, NoteType, guid(5));
    TNode *hit = nullptr;
    EXPECT_FALSE(b->TryGetItem(NoteType, guid(5), hit));
    EXPECT_EQ(hit, nullptr);
    EXPECT_FALSE(b->TryGetItem(ReportType, QUuid(), hit));
}

TEST_F(DataClassNodeTest, FirstChildSearchesEachLevelBeforeItsSubtrees)
{
    TNode *b = book(1);
    TNode *n1 = add(b, NoteType, guid(1));
    TNode *deep = add(n1, ReportType, guid(10));
    TNode *n2 = add(b, NoteType, guid(2));
    TNode *shallow = add(b, ReportType, guid(11));
    EXPECT_EQ(b->GetFirstChild(ReportType, false), shallow);
    EXPECT_EQ(b->GetFirstChild(NoteType, false), n1);
    // Without IncludeSelf a node of the asked type only looks below itself.
    EXPECT_EQ(n1->GetFirstChild(NoteType, false), nullptr);
    EXPECT_EQ(n1->GetFirstChild(NoteType, true), n1);
    EXPECT_EQ(n1->GetFirstChild(ReportType, false), deep);
    EXPECT_EQ(n2->GetFirstChild(ReportType, NoteType, false), nullptr);
    // A type with a fixed GUID is found through the index, even from a sibling subtree.
    TNode *g = add(b, GroupType, QUuid());
    EXPECT_EQ(n2->GetFirstChild(GroupType, false), g);
}

TEST_F(DataClassNodeTest, ParentsByTypeGroupAndClass)
{
    TNode *b = book(1);
    TNode *g = add(b, GroupType, QUuid());
    TNode *r = add(g, ReportType, guid(10));
    TNode *n = add(r, NoteType, guid(3));
    EXPECT_EQ(n->GetParent(BookType, false, false), b);
    EXPECT_EQ(n->GetParent(51, false, true), g);
    EXPECT_EQ(n->GetParent(NoteType, false, false), nullptr);
    EXPECT_EQ(n->GetParent(NoteType, true, false), n);
    EXPECT_EQ(n->GetParent(0, GroupType, false, false), g);
    EXPECT_EQ(n->GetParentOfClass<TReportNode>(false), r);
    EXPECT_EQ(r->GetParentOfClass<TReportNode>(false), nullptr);
    EXPECT_EQ(r->GetParentOfClass<TReportNode>(true), r);
}

TEST_F(DataClassNodeTest, ClearWithoutFreeingLeavesChildrenAliveAndParentless)
{
    TNode *b = book(1);
    std::unique_ptr<TNode> r(add(b, ReportType, guid(10)));
    std::unique_ptr<TNode> n(add(b, NoteType, guid(5)));
    b->ClearItems(false);
    EXPECT_EQ(b->ItemCount(), 0);
    EXPECT_EQ(find(b, guid(10)), nullptr);
    EXPECT_EQ(r->Parent(), nullptr);
    EXPECT_EQ(n->Parent(), nullptr);
    // The rows can go into a tree again.
    b->InsertItem(r.get());
    EXPECT_EQ(find(b, guid(10)), r.get());
    b->RemoveItem(r.get());
}

// Rows cleared out of a tree without being freed, also from below a group, carry no index entry
// any more: they go into another tree under their key and outlive the node that indexed them.
TEST_F(DataClassNodeTest, ClearedRowsOutliveTheNodeThatIndexedThem)
{
    auto b = std::make_unique<TNode>(BookType, guid(1));
    std::unique_ptr<TNode> g(add(b.get(), GroupType, QUuid()));
    std::unique_ptr<TNode> kept(add(g.get(), ReportType, guid(10)));
    std::unique_ptr<TNode> moved(add(b.get(), ReportType, guid(11)));
    EXPECT_EQ(b->IndexCount(), 3u);
    b->ClearItems(false);
    EXPECT_EQ(b->IndexCount(), 0u);
    EXPECT_EQ(g->ItemCount(), 0);
    EXPECT_EQ(find(b.get(), guid(10)), nullptr);
    TNode *other = book(2);
    other->InsertItem(moved.get());
    b.reset();
    EXPECT_EQ(find(other, guid(11)), moved.get());
    other->RemoveItem(moved.get());
    EXPECT_EQ(find(other, guid(11)), nullptr);
    kept.reset();
    moved.reset();
}

TEST_F(DataClassNodeTest, OutOfRangeAndMissingEntryAreRefused)
{
    TNode *b = book(1);
    EXPECT_THROW(b->GetItem(0), platform::rtl::EArgumentOutOfRangeException);
    add(b, NoteType, guid(1));
    EXPECT_THROW(b->GetItem(-1), platform::rtl::EArgumentOutOfRangeException);
    EXPECT_THROW(b->GetItem(1), platform::rtl::EArgumentOutOfRangeException);
    try {
        TNode orphan(889999, QUuid());
        FAIL() << "no exception";
    } catch (const platform::rtl::Exception &e) {
        EXPECT_EQ(
            e.Message(), QStringLiteral("TDataClassList: provide a TDataInfo to the constructor!"));
    }
}

TEST_F(DataClassNodeTest, FreeingAHashNodeLeavesNoDanglingIndexOrParent)
{
    auto b = std::make_unique<TNode>(BookType, guid(1));
    auto g = std::make_unique<TNode>(GroupType, QUuid());
    b->InsertItem(g.get());
    auto r = std::make_unique<TNode>(ReportType, guid(10));
    g->InsertItem(r.get());
    b.reset();
    EXPECT_EQ(g->Parent(), nullptr);
    // The report's index entry went with the book; removing it from the group is safe.
    g->RemoveItem(r.get());
    EXPECT_EQ(r->Parent(), nullptr);
}

namespace {

// A node class of its own: its nodes may hang in a TNode tree, but they are no TNode.
class TOtherNode : public TDataClassNode<TOtherNode>
{
public:
    TOtherNode(int TypeID, const QUuid &GuID)
        : TDataClassNode<TOtherNode>(TDataInfo::Get(TypeID))
    {
        SetGuID(GuID);
    }
};

// GUIDs of one pattern: counting in the first bytes, counting in the last bytes (both cluster
// under a weak hash), or drawn at random.
enum class TKeys { CountFirst, CountLast, Random };

QUuid keyOf(TKeys Keys, int N, std::mt19937_64 &Random)
{
    switch (Keys) {
    case TKeys::CountFirst:
        return QUuid(uint(N + 1), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    case TKeys::CountLast:
        return QUuid(0x12345678, 0, 0, 0, 0, 0, 0, 0, 0, uchar((N + 1) >> 8), uchar(N + 1));
    case TKeys::Random:
        break;
    }
    const std::uint64_t a = Random(), b = Random();
    return QUuid(uint(a), ushort(a >> 32), ushort(a >> 48), uchar(b), uchar(b >> 8), uchar(b >> 16),
        uchar(b >> 24), uchar(b >> 32), uchar(b >> 40), uchar(b >> 48), uchar(b >> 56));
}

} // namespace

TEST_F(DataClassNodeTest, ManyRowsStayFoundThroughGrowthRemovalAndReinsertion)
{
    struct TCase
    {
        const char *name;
        TKeys keys;
        bool reserve;
    };
    const TCase cases[] = {
        { "counting first bytes", TKeys::CountFirst, false },
        { "counting last bytes", TKeys::CountLast, false },
        { "random", TKeys::Random, false },
        { "random, room made first", TKeys::Random, true },
    };
    constexpr int Rows = 3000;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 random(7);
        TNode *b = book(int(roots.size()) + 100);
        if (c.reserve)
            b->ReserveIndex(Rows);
        std::vector<TNode *> rows;
        std::vector<QUuid> keys;
        for (int i = 0; i < Rows; ++i) {
            keys.push_back(keyOf(c.keys, i, random));
            rows.push_back(add(b, ReportType, keys.back()));
        }
        ASSERT_EQ(b->IndexCount(), std::uint32_t(Rows));
        for (int i = 0; i < Rows; ++i)
            ASSERT_EQ(find(b, keys[i]), rows[i]) << i;

        // Every third row leaves, in a scrambled order: each removal shifts the rows after it
        // in its run of slots, and none of them may get lost.
        std::vector<int> leaving;
        for (int i = 0; i < Rows; i += 3)
            leaving.push_back(i);
        std::shuffle(leaving.begin(), leaving.end(), random);
        for (int i : leaving)
            b->RemoveItem(rows[i]);
        EXPECT_EQ(b->IndexCount(), std::uint32_t(Rows - int(leaving.size())));
        for (int i = 0; i < Rows; ++i)
            ASSERT_EQ(find(b, keys[i]), i % 3 == 0 ? nullptr : rows[i]) << i;

        // Back in, and a second row under a taken key is still refused.
        for (int i : leaving)
            b->InsertItem(rows[i]);
        for (int i = 0; i < Rows; ++i)
            ASSERT_EQ(find(b, keys[i]), rows[i]) << i;
        auto twin = std::make_unique<TNode>(ReportType, keys[Rows / 2]);
        EXPECT_THROW(b->InsertItem(twin.get()), EHashException);
        EXPECT_EQ(twin->Parent(), nullptr);
        EXPECT_EQ(find(b, keys[Rows / 2]), rows[Rows / 2]);
    }
}

TEST_F(DataClassNodeTest, ParentAndLookUpAnswerOnlyNodesOfTheirOwnClass)
{
    TNode *b = book(1);
    auto other = std::make_unique<TOtherNode>(ReportType, guid(10));
    b->InsertNode(other.get());
    // Indexed and listed at the book, but the book is no TOtherNode and the row no TNode.
    EXPECT_EQ(other->ParentNode(), b);
    EXPECT_EQ(other->Parent(), nullptr);
    TDataClassNodeBase *node = nullptr;
    EXPECT_TRUE(b->TryGetNode(TDataInfo::Get(ReportType), guid(10), node));
    EXPECT_EQ(node, other.get());
    EXPECT_EQ(find(b, guid(10)), nullptr);
    // Its own class's look-up through the same index finds it.
    TOtherNode *asOther = nullptr;
    EXPECT_TRUE(other->TryGetItem(ReportType, guid(10), asOther));
    EXPECT_EQ(asOther, other.get());

    // A row of its own class below it is found and knows its parent.
    TOtherNode *below = new TOtherNode(NoteType, guid(11));
    other->InsertItem(below);
    EXPECT_EQ(below->Parent(), other.get());
    b->RemoveNode(other.get());
    other->ClearItems(true);
}

namespace {

// Two GUIDs whose 64-bit halves mix to the same value under the index's spreading of keys:
// for any other upper half, the lower half that gives the same mix. An index that took equal
// mixes for equal keys would find one row under the other's key.
QUuid mixTwin(const QUuid &Key, std::uint64_t OtherHigh)
{
    std::uint64_t half[2];
    std::memcpy(half, &Key, sizeof half);
    const auto mixHigh
        = [](std::uint64_t High) { return (High * 0x9E3779B97F4A7C15ULL) ^ (High >> 29); };
    const std::uint64_t twin[2] = { half[0] ^ mixHigh(half[1]) ^ mixHigh(OtherHigh), OtherHigh };
    QUuid result;
    std::memcpy(&result, twin, sizeof twin);
    return result;
}

} // namespace

// Seeded sequences of inserts (new keys, twins of indexed keys, taken keys), removals, moves
// between two hash nodes, room made on the way and clears, checked after every step against a
// plain map of each node's keys: every indexed key finds its row, twins and removed keys find
// nothing, and the counts agree.
TEST_F(DataClassNodeTest, SeededOperationsFindWhatAPlainMapFinds)
{
    for (int seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937_64 random(std::uint64_t(seed) * 7919 + 1);
        TNode *books[2] = { book(2 * seed + 1000), book(2 * seed + 1001) };
        std::map<std::pair<std::uint64_t, std::uint64_t>, TNode *> expected[2];
        std::vector<QUuid> asked;
        std::vector<std::unique_ptr<TNode>> loose;
        const auto keyPair = [](const QUuid &Key) {
            std::pair<std::uint64_t, std::uint64_t> pair;
            std::memcpy(&pair.first, &Key, 8);
            std::memcpy(&pair.second, reinterpret_cast<const char *>(&Key) + 8, 8);
            return pair;
        };
        const auto anyIndexed = [&](int b) -> TNode * {
            if (expected[b].empty())
                return nullptr;
            auto it = expected[b].begin();
            std::advance(it, std::ptrdiff_t(random() % expected[b].size()));
            return it->second;
        };
        const int steps = 20 + int(random() % 400);
        for (int step = 0; step < steps; ++step) {
            const int b = int(random() % 2);
            const unsigned op = unsigned(random() % 100);
            if (op < 45) {
                // A new row: a fresh key or the twin of a key one of the books holds.
                QUuid key = keyOf(TKeys::Random, 0, random);
                if (TNode *holder = anyIndexed(int(random() % 2)); holder && op < 15)
                    key = mixTwin(holder->GuID(), random());
                asked.push_back(key);
                if (expected[b].count(keyPair(key))) {
                    auto twin = std::make_unique<TNode>(ReportType, key);
                    EXPECT_THROW(books[b]->InsertItem(twin.get()), EHashException);
                    continue;
                }
                TNode *row = add(books[b], ReportType, key);
                expected[b][keyPair(key)] = row;
            } else if (op < 60) {
                // A row taken out and kept aside.
                if (TNode *row = anyIndexed(b)) {
                    books[b]->RemoveItem(row);
                    expected[b].erase(keyPair(row->GuID()));
                    loose.emplace_back(row);
                }
            } else if (op < 70) {
                // A row moved to the other book, unless that one holds its key.
                if (TNode *row = anyIndexed(b)) {
                    if (expected[1 - b].count(keyPair(row->GuID()))) {
                        EXPECT_THROW(books[1 - b]->InsertItem(row), EHashException);
                        EXPECT_EQ(row->Parent(), books[b]);
                    } else {
                        books[1 - b]->InsertItem(row);
                        expected[b].erase(keyPair(row->GuID()));
                        expected[1 - b][keyPair(row->GuID())] = row;
                    }
                }
            } else if (op < 80) {
                // A row kept aside comes back, unless its key was taken meanwhile.
                if (!loose.empty()) {
                    TNode *row = loose.back().get();
                    if (expected[b].count(keyPair(row->GuID()))) {
                        EXPECT_THROW(books[b]->InsertItem(row), EHashException);
                    } else {
                        books[b]->InsertItem(loose.back().release());
                        loose.pop_back();
                        expected[b][keyPair(row->GuID())] = row;
                    }
                }
            } else if (op < 90) {
                books[b]->ReserveIndex(std::uint32_t(random() % 2000));
            } else if (op < 92) {
                books[b]->ClearItems(true);
                expected[b].clear();
            } else if (TNode *row = anyIndexed(b)) {
                // A twin of an indexed key is asked for, not added.
                asked.push_back(mixTwin(row->GuID(), random()));
            }
            for (int n = 0; n < 2; ++n) {
                ASSERT_EQ(books[n]->IndexCount(), std::uint32_t(expected[n].size()))
                    << "book " << n << " step " << step;
                for (const auto &[key, row] : expected[n])
                    ASSERT_EQ(find(books[n], row->GuID()), row) << "book " << n << " step " << step;
            }
        }
        for (const QUuid &key : asked) {
            for (int n = 0; n < 2; ++n) {
                const auto hit = expected[n].find(keyPair(key));
                ASSERT_EQ(find(books[n], key), hit == expected[n].end() ? nullptr : hit->second)
                    << "book " << n;
            }
        }
    }
}

// Seeded sequences on the child lists of a few books: rows added, taken out, moved from book
// to book, put back, freed on their own, room made, and books cleared with and without
// freeing. After every step each book's children are what a plain list of the same
// operations holds, in the same order (also as the lists cross the few children kept in the
// node itself), every child names its book as parent, every row aside has none, and every
// listed row is found by its GUID at its book and nowhere else.
TEST_F(DataClassNodeTest, SeededChildListsKeepWhatAPlainListKeeps)
{
    constexpr int Books = 4;
    for (int seed = 0; seed < 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937_64 random(std::uint64_t(seed) * 104729 + 3);
        TNode *books[Books];
        for (int b = 0; b < Books; ++b)
            books[b] = book(Books * seed + b + 5000);
        QList<TNode *> expected[Books];
        std::vector<std::unique_ptr<TNode>> loose;
        const auto anyChild = [&](int b) -> qsizetype {
            return expected[b].isEmpty() ? -1 : qsizetype(random() % expected[b].size());
        };
        const int steps = 20 + int(random() % 300);
        for (int step = 0; step < steps; ++step) {
            const int b = int(random() % Books);
            const unsigned op = unsigned(random() % 100);
            if (op < 40) {
                expected[b].append(add(books[b], ReportType, keyOf(TKeys::Random, 0, random)));
            } else if (op < 55) {
                if (const qsizetype at = anyChild(b); at >= 0) {
                    TNode *row = expected[b].takeAt(at);
                    books[b]->RemoveItem(row);
                    loose.emplace_back(row);
                }
            } else if (op < 70) {
                const int to = int(random() % Books);
                if (const qsizetype at = anyChild(b); at >= 0) {
                    TNode *row = expected[b][at];
                    books[to]->InsertItem(row);
                    if (to != b) {
                        expected[b].removeAt(at);
                        expected[to].append(row);
                    }
                }
            } else if (op < 80) {
                if (!loose.empty()) {
                    const std::size_t at = std::size_t(random() % loose.size());
                    TNode *row = loose[at].release();
                    loose.erase(loose.begin() + std::ptrdiff_t(at));
                    books[b]->InsertItem(row);
                    expected[b].append(row);
                }
            } else if (op < 88) {
                if (const qsizetype at = anyChild(b); at >= 0)
                    delete expected[b].takeAt(at);
            } else if (op < 94) {
                books[b]->ReserveItems(int(random() % 40));
            } else if (op < 97) {
                books[b]->ClearItems(true);
                expected[b].clear();
            } else {
                books[b]->ClearItems(false);
                for (TNode *row : std::as_const(expected[b]))
                    loose.emplace_back(row);
                expected[b].clear();
            }
            for (int n = 0; n < Books; ++n) {
                const TDataClassNodeList &children = books[n]->ItemNodes();
                ASSERT_EQ(books[n]->GetItemCount(), int(expected[n].size()))
                    << "book " << n << " step " << step;
                ASSERT_TRUE(std::equal(
                    children.begin(), children.end(), expected[n].begin(), expected[n].end()))
                    << "book " << n << " step " << step;
                int i = 0;
                for (TDataClassNodeBase *node : *books[n]) {
                    TNode *child = TNode::AsT(node);
                    ASSERT_EQ(books[n]->Items(i++), child) << "book " << n << " step " << step;
                    ASSERT_EQ(child->Parent(), books[n]) << "book " << n << " step " << step;
                    for (int m = 0; m < Books; ++m)
                        ASSERT_EQ(find(books[m], child->GuID()), m == n ? child : nullptr)
                            << "book " << n << " at " << m << " step " << step;
                }
            }
            for (const auto &row : loose) {
                ASSERT_EQ(row->ParentNode(), nullptr) << "step " << step;
                for (int m = 0; m < Books; ++m)
                    ASSERT_EQ(find(books[m], row->GuID()), nullptr) << "step " << step;
            }
        }
    }
}
