// Structure rows of a damaged database that carry a root's ID (-1 the list templates, -2 the
// projects) and name that root as their parent, with their GUID kept or damaged too: the
// meta tree holds each row once.

#include "PellixTestDatabases.h"

#include "sync/core/AppContext.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/storages/SynContextPX.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace pellixtest;

namespace {

// Counts the items below Item, at any depth, whose shown text equals Text exactly. Item itself is
// not counted, so the caller can pass the root.
int countOf(const TSyncMetaItem *Item, const QString &Text)
{
    int found = 0;
    for (int i = 0; i < Item->ItemCount(); ++i) {
        found += Item->Items(i)->DisplayText() == Text ? 1 : 0;
        found += countOf(Item->Items(i), Text);
    }
    return found;
}

// Loads a damaged app or host database and expects the damaged row once in the whole tree. The
// data type, context and loading option are shared by the whole program, so their old values are
// kept and put back at the end.
TEST(SyncMetaLoaderRootId, RowWithTheIdOfItsRootIsLoadedOnce)
{
    SetLanguage(SyncLanguageGerman);
    const TSyncAppDataType oldType = TSyncAppData::DataType();
    TSynContext *oldSwitch = TAppContext::SynContext;
    const bool oldJit = SyncWindowOptions().JitLoading;
    // The shared context pointer refers to this local object until it is restored below.
    TSynContextPX product;
    TSyncAppData::SetDataType(syncPellixData);
    TAppContext::SynContext = &product;
    SyncWindowOptions().JitLoading = false;

    struct Case
    {
        const char *what;
        bool host;
        int root;
        bool damagedGuID;
    };
    const Case cases[] = {
        { "app, list templates", false, -1, false },
        { "app, projects", false, -2, false },
        { "host, list templates", true, -1, false },
        { "host, projects", true, -2, false },
        // no GUID to find the repeated row by
        { "app, list templates, no GUID", false, -1, true },
        { "app, projects, no GUID", false, -2, true },
        { "host, projects, no GUID", true, -2, true },
    };
    for (const Case &c : cases) {
        PellixTestDatabases data;
        data.CreateHost(false);
        data.CreateApp();
        // Points the product at this round's host context. It is set back to null at the end of
        // the round, before the databases it belongs to are destroyed.
        SetProductDataContext(syncPellixData, &data.HostContext());
        data.CopyAll(data, true);
        // The first folder below the root becomes a row with the root's ID below the root.
        const QString pick = QStringLiteral(
            "SELECT [ID], [Text] FROM [Strukture] WHERE [ParentID] = %1 ORDER BY [ID] LIMIT 1")
                                 .arg(c.root);
        const QStringList rows = c.host ? data.HostRows(pick) : data.AppRows(pick);
        // Guards the access to the first row. The text taken from it is what the tree is searched
        // for later.
        ASSERT_EQ(rows.size(), 1) << c.what;
        const QStringList row = rows.first().split(QLatin1Char('|'));
        // Only [ID] changes, and [UniqueID] if asked. For root -2 the row ends with both ID and
        // ParentID at -2, so it is its own parent: a loader asking for the children of -2 would
        // meet it again below itself.
        const QString damage
            = QStringLiteral("UPDATE [Strukture] SET [ID] = %1%2 WHERE [ID] = %3")
                  .arg(c.root)
                  .arg(c.damagedGuID ? QStringLiteral(", [UniqueID] = '1'") : QString())
                  .arg(row[0]);
        if (c.host)
            data.Host().ExecSQL(damage);
        else
            data.App().Execute(damage);
        // The storage opens the app file by its path, so this connection is closed first.
        data.App().Close();

        std::unique_ptr<TSyncStorage> storage = c.host
            ? TAppContext::GetLocalStorage()
            : TAppContext::GetStorage(data.AppPath());
        std::unique_ptr<TSyncMetaItem> root(LoadStorageMeta(storage.get()));
        ASSERT_TRUE(root) << c.what;
        // The damage must not turn the load into a failed or partial one.
        EXPECT_EQ(storage->LoadState(), lsLoaded) << c.what;
        EXPECT_EQ(countOf(root.get(), row[1]), 1) << c.what;
        // The tree is released before the storage it was loaded from.
        root.reset();
        storage.reset();
        SetProductDataContext(syncPellixData, nullptr);
    }

    SyncWindowOptions().JitLoading = oldJit;
    TAppContext::SynContext = oldSwitch;
    TSyncAppData::SetDataType(oldType);
}

} // namespace
