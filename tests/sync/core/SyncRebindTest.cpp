#include "SyncCompareSupport.h"

#include "platform/rtl/DateTime.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/texts/SyncLanguage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace synctest;

namespace {

QUuid guid(int N)
{
    return QUuid(QStringLiteral("{00000000-0000-0000-0000-%1}").arg(N, 12, 10, QLatin1Char('0')));
}

TMetaRow metaRow(int N, int Type, int Parent = 0)
{
    TMetaRow row;
    row.guid = guid(N);
    row.parent = Parent ? guid(Parent) : QUuid();
    row.type = Type;
    row.myEdit = row.pcEdit = platform::rtl::EncodeDateTime(2024, 3, 1, 10, 0, 0, 0);
    row.name = QStringLiteral("Zeile %1").arg(N);
    return row;
}

// Folder 10 holds the entry 1 locally. The other side moved it below folder 11, and its tree
// holds folder 11 (with the entry) before folder 10.
const QList<TMetaRow> LocalRows { metaRow(10, 500), metaRow(1, 501, 10), metaRow(11, 500) };
const QList<TMetaRow> OtherRows { metaRow(11, 500), metaRow(1, 501, 11), metaRow(10, 500) };

// The comparison tree over the two storages' files, each side loaded and bound on its own.
struct TCompareTree
{
    TCompareTree(const QString &LocalPath, const QString &OtherPath)
        : local(LocalPath, syncSideLocal, syncLocal)
        , other(OtherPath, syncSideOther, syncNetwork)
    {
        root.SetLocalStorage(&local);
        root.SetOtherStorage(&other);
    }

    // Loads the side's storage again and binds the new meta tree as the window does.
    bool load(TTestStorage &Storage)
    {
        TSyncMetaItem *meta = LoadStorageMeta(&Storage);
        if (!meta)
            return false;
        BindLoadedStorage(&Storage, meta, &root);
        return true;
    }

    TSyncTreeData *row(const QUuid &GuID, int Type) const
    {
        TSyncTreeData *found = nullptr;
        root.TryGetItem(Type, GuID, found);
        return found;
    }

    // Every row below the root with its items, move and status, in tree order.
    QStringList shape() const
    {
        QStringList lines;
        const auto walk = [&lines](const auto &Self, const TSyncTreeData *Row, int Depth) -> void {
            for (TDataClassNodeBase *node : *Row) {
                const auto *child = static_cast<const TSyncTreeData *>(node);
                lines << QStringLiteral("%1%2 %3 local %4 other %5 move %6 status %7")
                             .arg(QString(Depth * 2, QLatin1Char(' ')))
                             .arg(child->DataInfo()->TypeID())
                             .arg(child->GuID().toString())
                             .arg(child->LocalItem() && child->LocalItem()->TreeData() == child)
                             .arg(child->OtherItem() && child->OtherItem()->TreeData() == child)
                             .arg(int(child->ItemMove()))
                             .arg(int(child->ItmStatus()));
                Self(Self, child, Depth + 1);
            }
        };
        walk(walk, &root, 0);
        return lines;
    }

    TTestStorage local, other;
    TSyncTreeNode rootNode;
    TSyncTreeRoot root { &rootNode };
};

class Rebind : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTestTypes();
        SetLanguage(SyncLanguageGerman);
        ASSERT_TRUE(dir.isValid());
        WriteMetaFile(localPath(), LocalRows);
        WriteMetaFile(otherPath(), OtherRows);
    }

    QString localPath() const { return dir.filePath(QStringLiteral("local.db3")); }
    QString otherPath() const { return dir.filePath(QStringLiteral("other.db3")); }

    QTemporaryDir dir;
};

} // namespace

// A record under different parents on the two sides sits once under its local parent with
// both items, whichever side is loaded again and in whatever order its tree holds the parents;
// and the whole tree is the one a first load of both sides makes.
TEST_F(Rebind, MovedRowKeepsBothItemsWhenASideIsLoadedAgain)
{
    TCompareTree fresh(localPath(), otherPath());
    ASSERT_TRUE(fresh.load(fresh.local));
    ASSERT_TRUE(fresh.load(fresh.other));

    struct Case
    {
        const char *name;
        bool local, other;
    };
    const Case cases[] = {
        { "first load only", false, false },
        { "the local side again", true, false },
        { "the other side again", false, true },
        { "both sides again", true, true },
    };
    for (const Case &c : cases) {
        TCompareTree tree(localPath(), otherPath());
        ASSERT_TRUE(tree.load(tree.local));
        ASSERT_TRUE(tree.load(tree.other));
        if (c.local) {
            ASSERT_TRUE(tree.load(tree.local)) << c.name;
        }
        if (c.other) {
            ASSERT_TRUE(tree.load(tree.other)) << c.name;
        }

        TSyncTreeData *moved = tree.row(guid(1), 501);
        ASSERT_NE(moved, nullptr) << c.name;
        EXPECT_EQ(moved->Parent(), tree.row(guid(10), 500)) << c.name;
        ASSERT_NE(moved->LocalItem(), nullptr) << c.name;
        ASSERT_NE(moved->OtherItem(), nullptr) << c.name;
        EXPECT_EQ(moved->LocalItem()->TreeData(), moved) << c.name;
        EXPECT_EQ(moved->OtherItem()->TreeData(), moved) << c.name;
        EXPECT_EQ(moved->OtherItem()->Parent()->GuID(), guid(11)) << c.name;
        EXPECT_EQ(moved->ItemMove(), syncOnOther) << c.name;
        EXPECT_EQ(moved->ItmStatus(), syncItmStat_Identical) << c.name;
        EXPECT_EQ(tree.root.CountKonflikte(), 0) << c.name;
        EXPECT_EQ(tree.shape(), fresh.shape()) << c.name;
    }
}

// Unbinding a side with empty rows removed frees the rows left with neither item, but not a
// row (say a group row only this side had) whose child rows still hold the other side's
// items: those stay bound.
TEST_F(Rebind, UnbindingASideKeepsRowsAboveTheOtherSidesItems)
{
    WriteMetaFile(localPath(), { metaRow(10, 500), metaRow(1, 501, 10) });
    WriteMetaFile(otherPath(), { metaRow(2, 501) });
    TCompareTree tree(localPath(), otherPath());
    ASSERT_TRUE(tree.load(tree.local));
    ASSERT_TRUE(tree.load(tree.other));
    TSyncTreeData *group = tree.row(guid(10), 500);
    ASSERT_NE(group, nullptr);
    // The other side's record bound below the local folder's row.
    TSyncMetaItem *otherItem = tree.other.MetaRoot()->Items(0);
    otherItem->UnBind();
    group->Bind(otherItem, syncSideOther, false);
    ASSERT_NE(otherItem->TreeData(), nullptr);
    ASSERT_EQ(otherItem->TreeData()->Parent(), group);

    tree.root.UnBind(syncTreeLocal, true);
    EXPECT_EQ(tree.row(guid(1), 501), nullptr) << "the local record's row went";
    ASSERT_EQ(tree.row(guid(10), 500), group) << "the folder's row stays above the other item";
    TSyncTreeData *kept = otherItem->TreeData();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->OtherItem(), otherItem);
    EXPECT_EQ(kept->Parent(), group);
    EXPECT_EQ(tree.row(guid(2), 501), kept);
}
