// The checklist storages' two top rows ("Projekte", "Listen (Entwürfe)") open on their own:
// shown expanded after the first load and after every reload of a side. Being top rows they
// do not collapse (SyncTreeExpand.TopRowsDoNotCollapse in SyncTreeClickTest.cpp).
#include "SyncTreeFixture.h"

#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/ui/SyncTreeLock.h"

#include <QTreeView>

#include <gtest/gtest.h>

using namespace synchronisation;

namespace {

class SyncTreeAutoExpand : public ::testing::Test
{
protected:
    synctreetest::TreeFixture f;

    void SetUp() override
    {
        f.CreateAlike();
        f.Load();
    }

    QModelIndex indexOf(std::int32_t Type) const
    {
        TSyncTreeData *row = f.FirstRow(Type);
        return row && row->Node() ? f.tree->IndexOf(row->Node()) : QModelIndex();
    }

    // Reloads one side into the same tree, as the window's reload does: the side's rows are
    // unbound, the newly loaded items bound, both under the lock.
    void reload(TSyncStorage *Storage, TSyncTree Side)
    {
        BeginTreeUpdate();
        try {
            f.root->UnBind(Side, true);
            TSyncMetaItem *meta = LoadStorageMeta(Storage);
            ASSERT_NE(meta, nullptr);
            BindLoadedStorage(Storage, meta, f.root.get());
        } catch (...) {
            EndTreeUpdate();
            throw;
        }
        EndTreeUpdate();
        f.WaitIdle();
    }

    void expectOpen(const char *When) const
    {
        for (const std::int32_t type : { pxRootTemplates, pxRootData }) {
            SCOPED_TRACE(testing::Message() << When << ", row type " << type);
            const QModelIndex index = indexOf(type);
            ASSERT_TRUE(index.isValid());
            EXPECT_TRUE(f.FirstRow(type)->Node()->Expanded());
            EXPECT_TRUE(f.View()->isExpanded(index));
            // A child row is laid out below it.
            ASSERT_GT(f.View()->model()->rowCount(index), 0);
            EXPECT_TRUE(f.View()->visualRect(f.View()->model()->index(0, 0, index)).isValid());
        }
    }
};

TEST_F(SyncTreeAutoExpand, TopRowsShowOpenAfterLoadAndEveryReload)
{
    expectOpen("after the load");

    struct Case
    {
        const char *name;
        bool local;
    };
    for (const Case &c : { Case { "local reload", true }, Case { "other reload", false } }) {
        SCOPED_TRACE(c.name);
        reload(c.local ? f.local.get() : f.other.get(), c.local ? syncTreeLocal : syncTreeOther);
        expectOpen(c.name);
    }
    // Twice in a row.
    reload(f.local.get(), syncTreeLocal);
    expectOpen("second local reload");
}

} // namespace
