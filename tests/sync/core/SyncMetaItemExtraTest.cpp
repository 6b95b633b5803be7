// The link and tag fields of meta items and their apply links: seeded sequences of setting,
// resetting to the defaults, copying the state to other items, equalising and copying items,
// beside a reference that keeps every field in the item as the items once did. Every item must
// answer what the reference answers after every step, whether its fields were ever set or not.
#include "SyncCompareSupport.h"

#include "sync/core/SyncMetaItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using namespace synchronisation;

// The fields as every item once held them.
struct TReference
{
    QUuid LinkGuID;
    bool LinkChilds = false;
    std::int32_t LinkTypeID = 0;
    std::int32_t TagInt = 0;
    std::int32_t TagVer = 0;
    QUuid TagGuID;
    QString TagText;
    QList<int> ApplyLinks; // positions in the item list

    // CopyStateTo hands on the link GUID and the tags, not the link's type and flag.
    void CopyStateTo(TReference &Target) const
    {
        Target.LinkGuID = LinkGuID;
        Target.TagGuID = TagGuID;
        Target.TagText = TagText;
        Target.TagInt = TagInt;
        Target.TagVer = TagVer;
    }
};

// Values that include the defaults, so that fields are set back to them too.
QUuid guidOf(std::mt19937_64 &Random)
{
    switch (Random() % 4) {
    case 0:
        return QUuid();
    case 1:
        return QUuid(0x11111111, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    default:
        return QUuid(std::uint32_t(Random()), 1, 2, 3, 4, 5, 6, 7, 8, 9, std::uint8_t(Random()));
    }
}

QString textOf(std::mt19937_64 &Random)
{
    switch (Random() % 3) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("Rubrik- / Feldbeschriftungen");
    default:
        return QString::number(Random() % 1000);
    }
}

std::int32_t numberOf(std::mt19937_64 &Random)
{
    return Random() % 2 ? 0 : std::int32_t(Random() % 7) - 3;
}

void expectSame(const std::vector<TSyncMetaItem *> &Items, const std::vector<TReference> &Refs)
{
    for (std::size_t i = 0; i < Items.size(); ++i) {
        SCOPED_TRACE(i);
        const TSyncMetaItem *item = Items[i];
        const TReference &ref = Refs[i];
        ASSERT_EQ(item->LinkGuID(), ref.LinkGuID);
        ASSERT_EQ(item->LinkChilds(), ref.LinkChilds);
        ASSERT_EQ(item->LinkTypeID(), ref.LinkTypeID);
        ASSERT_EQ(item->TagInt(), ref.TagInt);
        ASSERT_EQ(item->TagVer(), ref.TagVer);
        ASSERT_EQ(item->TagGuID(), ref.TagGuID);
        ASSERT_EQ(item->TagText(), ref.TagText);
        ASSERT_EQ(item->ApplyLinks().size(), ref.ApplyLinks.size());
        for (qsizetype l = 0; l < ref.ApplyLinks.size(); ++l)
            ASSERT_EQ(item->ApplyLinks()[l], Items[std::size_t(ref.ApplyLinks[l])]);
    }
}

TEST(SyncMetaItemExtra, SeededSequencesAnswerWhatFieldsInTheItemAnswered)
{
    synctest::RegisterTestTypes();
    for (int seed = 0; seed < 400; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937_64 random(std::uint64_t(seed) * 6151 + 11);
        std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(nullptr));
        std::vector<TSyncMetaItem *> items;
        std::vector<TReference> refs;
        const auto add = [&] {
            items.push_back(TSyncMetaItem::CreateItem(root.get(), 502, std::int64_t(items.size()),
                0, 0, 0, guidOf(random), QString()));
            refs.emplace_back();
        };
        for (int i = 0; i < 4; ++i)
            add();
        for (int step = 0; step < 80; ++step) {
            const std::size_t a = random() % items.size();
            const std::size_t b = random() % items.size();
            TSyncMetaItem *item = items[a];
            TReference &ref = refs[a];
            switch (random() % 11) {
            case 0: {
                const QUuid guid = guidOf(random);
                const std::int32_t type = numberOf(random);
                const bool childs = random() % 3 == 0;
                item->SetLink(guid, type, childs);
                ref.LinkGuID = guid;
                ref.LinkTypeID = type;
                ref.LinkChilds = childs;
                break;
            }
            case 1: {
                const QString text = textOf(random);
                item->SetTagText(text);
                ref.TagText = text;
                break;
            }
            case 2: {
                const QUuid guid = guidOf(random);
                item->SetTagGuID(guid);
                ref.TagGuID = guid;
                break;
            }
            case 3: {
                const std::int32_t value = numberOf(random);
                item->SetTagInt(value);
                ref.TagInt = value;
                break;
            }
            case 4: {
                const std::int32_t value = numberOf(random);
                item->SetTagVer(value);
                ref.TagVer = value;
                break;
            }
            case 5:
                // Linking an item twice keeps one link.
                item->ApplyLink(items[b]);
                if (!ref.ApplyLinks.contains(int(b)))
                    ref.ApplyLinks.append(int(b));
                break;
            case 6:
                item->CopyStateTo(items[b]);
                ref.CopyStateTo(refs[b]);
                break;
            case 7:
                item->ApplyData(items[b]);
                ref.CopyStateTo(refs[b]);
                break;
            case 8: {
                if (items.size() >= 12)
                    break;
                items.push_back(item->CreateCopy(root.get()));
                TReference copy;
                ref.CopyStateTo(copy);
                refs.push_back(copy);
                break;
            }
            case 9:
                if (items.size() < 12)
                    add();
                break;
            case 10: {
                // An item no other item links to goes, with whatever it holds.
                bool linked = false;
                for (const TReference &other : refs)
                    linked = linked || other.ApplyLinks.contains(int(a));
                if (linked || items.size() < 3)
                    break;
                delete item;
                items.erase(items.begin() + std::ptrdiff_t(a));
                refs.erase(refs.begin() + std::ptrdiff_t(a));
                for (TReference &other : refs) {
                    for (int &link : other.ApplyLinks)
                        link -= link > int(a) ? 1 : 0;
                }
                break;
            }
            }
            expectSame(items, refs);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

} // namespace
