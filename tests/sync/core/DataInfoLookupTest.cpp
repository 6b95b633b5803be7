// Looking entries up by type ID: IDs that share the low bits, IDs asked for before they are
// registered, and lookups from several threads while others register.
#include "sync/core/DataInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace synchronisation;

namespace {

TDataInfo *addType(std::int32_t TypeID)
{
    TDataInfoValues v = TDataInfoValues::Create(TypeID, 1, 0);
    v.LocalDatabase = new TDatabaseInfo(QStringLiteral("L%1").arg(TypeID), false);
    v.OtherDatabase = new TDatabaseInfo(QStringLiteral("O%1").arg(TypeID), false);
    v.DataTypeName = QStringLiteral("Lookup%1").arg(TypeID);
    return TDataInfo::Add(v);
}

} // namespace

TEST(DataInfoLookupTest, IDsSharingLowBitsEachFindTheirOwnEntry)
{
    // 256 apart and 65536 apart: the same low bits; the negative ID and its two's complement
    // neighbours as well.
    const std::vector<std::int32_t> registered = { 71001, 71001 + 256, 71001 + 65536, -71001 };
    const std::vector<std::int32_t> missing = { 71001 + 512, 71001 - 256, -71001 + 256 };
    std::vector<TDataInfo *> entries;
    for (std::int32_t id : registered)
        entries.push_back(addType(id));
    // Missing IDs asked first, in between and last, so that each finds another ID's entry
    // where it looks first.
    for (int round = 0; round < 3; ++round) {
        for (std::int32_t id : missing)
            EXPECT_EQ(TDataInfo::Get(id), nullptr) << id;
        for (std::size_t i = 0; i < registered.size(); ++i) {
            TDataInfo *found = TDataInfo::Get(registered[i]);
            ASSERT_EQ(found, entries[i]) << registered[i];
            EXPECT_EQ(found->TypeID(), registered[i]);
            EXPECT_EQ(found->DataTypeName(), QStringLiteral("Lookup%1").arg(registered[i]));
        }
        for (std::size_t i = registered.size(); i-- > 0;)
            EXPECT_EQ(TDataInfo::Get(registered[i]), entries[i]) << registered[i];
    }
    // The generic entries are still found beside them.
    ASSERT_NE(TDataInfo::Get(1), nullptr);
    EXPECT_EQ(TDataInfo::Get(1)->TypeID(), 1);
    EXPECT_EQ(TDataInfo::Get(2)->TypeID(), 2);
}

TEST(DataInfoLookupTest, AnIDAskedForBeforeItIsRegisteredIsFoundAfterwards)
{
    const std::int32_t id = 72003;
    EXPECT_EQ(TDataInfo::Get(id), nullptr);
    EXPECT_EQ(TDataInfo::Get(id), nullptr);
    TDataInfo *entry = addType(id);
    EXPECT_EQ(TDataInfo::Get(id), entry);
    // A second registration of the ID keeps the first entry, and lookups keep finding it.
    EXPECT_EQ(addType(id), entry);
    EXPECT_EQ(TDataInfo::Get(id), entry);
}

TEST(DataInfoLookupTest, LookupsWhileOtherThreadsRegister)
{
    // IDs that all share low bits with one another, half of them registered while the readers
    // run: a reader sees either nothing or the entry of the very ID it asked for.
    constexpr int Count = 64;
    std::vector<std::int32_t> ids;
    for (int i = 0; i < Count; ++i)
        ids.push_back(73000 + i * 256);
    for (int i = 0; i < Count; i += 2)
        addType(ids[std::size_t(i)]);
    std::atomic<bool> stop { false };
    std::atomic<int> wrong { 0 };
    std::atomic<int> missingRegistered { 0 };
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&, t] {
            while (!stop.load()) {
                for (int i = 0; i < Count; ++i) {
                    const std::int32_t id = ids[std::size_t((i + t * 7) % Count)];
                    TDataInfo *found = TDataInfo::Get(id);
                    if (found && found->TypeID() != id)
                        ++wrong;
                    if (!found && ((i + t * 7) % Count) % 2 == 0)
                        ++missingRegistered;
                }
            }
        });
    std::vector<std::thread> writers;
    for (int t = 0; t < 2; ++t)
        writers.emplace_back([&, t] {
            for (int i = 1 + 2 * t; i < Count; i += 4)
                addType(ids[std::size_t(i)]);
        });
    for (std::thread &w : writers)
        w.join();
    stop = true;
    for (std::thread &r : readers)
        r.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(missingRegistered.load(), 0);
    for (std::int32_t id : ids) {
        ASSERT_NE(TDataInfo::Get(id), nullptr) << id;
        EXPECT_EQ(TDataInfo::Get(id)->TypeID(), id);
    }
}
