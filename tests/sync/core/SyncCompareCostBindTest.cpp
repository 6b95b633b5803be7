// Binding pairs the items of both sides by their GUIDs whatever shortcuts it takes on the way:
// seeded random trees of folders and entries, with records on one side only, entries under
// another folder on the other side, entries of a type that never pairs and, with duplicate
// GUIDs allowed, the same entry GUID several times on one side. Every row must be what a plain
// map of each side's GUIDs says: one row per GUID, holding the last item of that GUID of each
// side, and every item bound points to the row that holds it. Both sides are then loaded again
// (binding into the rows there are) and the same must hold.
#include "SyncCompareSupport.h"

#include "sync/core/DataClassNode.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/texts/SyncLanguage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

using namespace synchronisation;
using namespace synctest;

namespace {

constexpr int FolderType = 500, EntryType = 501, UnpairedType = 502;

QUuid guid(std::uint32_t N)
{
    return QUuid(N, 0x1234, 0x5678, 1, 2, 3, 4, 5, 6, 7, 8);
}

struct TSides
{
    QList<TMetaRow> local, other;
};

// Folders first (each side has every folder), then the entries in a random order.
TSides randomSides(std::mt19937 &Random, bool Duplicates)
{
    TSides sides;
    const int folders = 1 + int(Random() % 5);
    std::uint32_t next = 1;
    std::vector<QUuid> folderGuids;
    for (int f = 0; f < folders; ++f) {
        TMetaRow folder;
        folder.guid = guid(next++);
        folder.type = FolderType;
        folder.myEdit = folder.pcEdit = 45000;
        folder.name = QStringLiteral("Ordner %1").arg(f);
        folderGuids.push_back(folder.guid);
        sides.local << folder;
        sides.other << folder;
    }
    QList<TMetaRow> localEntries, otherEntries;
    const int entries = int(Random() % 60);
    for (int e = 0; e < entries; ++e) {
        TMetaRow entry;
        entry.guid = guid(next++);
        entry.type = Random() % 10 == 0 ? UnpairedType : EntryType;
        entry.parent = folderGuids[Random() % folderGuids.size()];
        entry.sort = int(Random() % 5);
        entry.myEdit = entry.pcEdit = 45000 + double(Random() % 3);
        entry.name = QStringLiteral("Eintrag %1").arg(e);
        const unsigned where = Random() % 4; // 0 local only, 1 other only, else both
        if (where != 1)
            localEntries << entry;
        if (where != 0) {
            if (Random() % 4 == 0) // under another folder on the other side
                entry.parent = folderGuids[Random() % folderGuids.size()];
            otherEntries << entry;
        }
        if (Duplicates && entry.type == EntryType && Random() % 5 == 0) {
            // The same GUID again on one side, maybe under another folder.
            TMetaRow twin = entry;
            twin.parent = folderGuids[Random() % folderGuids.size()];
            twin.name += QStringLiteral(" zwei");
            (Random() % 2 ? localEntries : otherEntries) << twin;
        }
    }
    std::shuffle(localEntries.begin(), localEntries.end(), Random);
    std::shuffle(otherEntries.begin(), otherEntries.end(), Random);
    sides.local << localEntries;
    sides.other << otherEntries;
    return sides;
}

struct TExpected
{
    const TSyncMetaItem *local = nullptr;
    const TSyncMetaItem *other = nullptr;
};

// Each side's items in tree order; per GUID of a pairing type the last one, as it takes the
// row over from the ones before.
void collect(const TSyncMetaItem *Item, TSyncSide Side, std::map<QUuid, TExpected> &Paired,
    std::vector<const TSyncMetaItem *> &Unpaired, std::vector<const TSyncMetaItem *> &All)
{
    for (TDataClassNodeBase *node : Item->ItemNodes()) {
        const auto *child = static_cast<const TSyncMetaItem *>(node);
        All.push_back(child);
        if (child->TypeID() == UnpairedType) {
            Unpaired.push_back(child);
        } else {
            TExpected &expected = Paired[child->GuID()];
            (Side == syncSideLocal ? expected.local : expected.other) = child;
        }
        collect(child, Side, Paired, Unpaired, All);
    }
}

void rowsOf(const TSyncTreeData *Row, std::vector<const TSyncTreeData *> &Rows)
{
    for (TDataClassNodeBase *node : *Row) {
        const auto *child = static_cast<const TSyncTreeData *>(node);
        Rows.push_back(child);
        rowsOf(child, Rows);
    }
}

struct TComparison
{
    TComparison(const QString &LocalPath, const QString &OtherPath)
        : local(LocalPath, syncSideLocal, syncLocal)
        , other(OtherPath, syncSideOther, syncNetwork)
    {
        root.SetLocalStorage(&local);
        root.SetOtherStorage(&other);
    }
    ~TComparison()
    {
        root.ClearItems(true);
        local.ApplyAndBindRoot(nullptr, nullptr);
        other.ApplyAndBindRoot(nullptr, nullptr);
    }

    void load(TTestStorage &Storage)
    {
        TSyncMetaItem *meta = LoadStorageMeta(&Storage);
        ASSERT_NE(meta, nullptr);
        BindLoadedStorage(&Storage, meta, &root);
    }

    // The rows against the plain maps of both sides' items.
    void check(std::uint32_t Seed, const char *When) const
    {
        SCOPED_TRACE(testing::Message() << "seed " << Seed << ", " << When);
        std::map<QUuid, TExpected> paired;
        std::vector<const TSyncMetaItem *> unpaired, all;
        collect(local.MetaRoot(), syncSideLocal, paired, unpaired, all);
        collect(other.MetaRoot(), syncSideOther, paired, unpaired, all);

        std::vector<const TSyncTreeData *> rows;
        rowsOf(&root, rows);
        std::map<QUuid, const TSyncTreeData *> rowOf;
        std::size_t unpairedRows = 0;
        for (const TSyncTreeData *row : rows) {
            for (TSyncMetaItem *item : { row->LocalItem(), row->OtherItem() }) {
                if (item) {
                    ASSERT_EQ(item->TreeData(), row) << "an item bound to a row that lost it";
                }
            }
            if (!row->LocalItem() && !row->OtherItem())
                continue; // a row left by an unbinding, holding nothing
            if (row->DataInfo()->TypeID() == UnpairedType) {
                ASSERT_FALSE(row->LocalItem() && row->OtherItem()) << "a type that never pairs";
                ++unpairedRows;
                continue;
            }
            ASSERT_TRUE(rowOf.emplace(row->GuID(), row).second)
                << "two rows for " << row->GuID().toString().toStdString();
        }
        EXPECT_EQ(unpairedRows, unpaired.size());
        for (const auto &[key, expected] : paired) {
            const auto found = rowOf.find(key);
            ASSERT_NE(found, rowOf.end()) << "no row for " << key.toString().toStdString();
            EXPECT_EQ(found->second->LocalItem(), expected.local) << key.toString().toStdString();
            EXPECT_EQ(found->second->OtherItem(), expected.other) << key.toString().toStdString();
        }
        EXPECT_EQ(rowOf.size(), paired.size());
        for (const TSyncMetaItem *item : unpaired)
            EXPECT_NE(item->TreeData(), nullptr);
    }

    TTestStorage local, other;
    TSyncTreeNode rootNode;
    TSyncTreeRoot root { &rootNode };
};

class CompareCostBind : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTestTypes();
        SetLanguage(SyncLanguageGerman);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { IgnoreDuplicateGuID = false; }

    QTemporaryDir dir;
};

} // namespace

TEST_F(CompareCostBind, RowsAreWhatAPlainMapOfBothSidesSays)
{
    const QString localPath = dir.filePath(QStringLiteral("local.db3"));
    const QString otherPath = dir.filePath(QStringLiteral("other.db3"));
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        const bool duplicates = seed % 2 == 0;
        IgnoreDuplicateGuID = duplicates;
        const TSides sides = randomSides(random, duplicates);
        WriteMetaFile(localPath, sides.local);
        WriteMetaFile(otherPath, sides.other);
        TComparison comparison(localPath, otherPath);
        comparison.load(comparison.local);
        comparison.load(comparison.other);
        comparison.check(seed, "first load");
        if (HasFatalFailure() || HasNonfatalFailure())
            return;
        // Either side loaded again binds into the rows there are.
        comparison.load(seed % 3 ? comparison.other : comparison.local);
        comparison.check(seed, "one side loaded again");
        if (HasFatalFailure() || HasNonfatalFailure())
            return;
    }
}
