// The layout rows of a fill, edited by the checklist program's own layout class: its save
// stamps the row's item part (and clears the data and sort stamps), so the comparison shows
// the edit and the run carries it to the app.
#include "PellixComparison.h"
#include "PellixTestDatabases.h"
#include "SyncRunProbes.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListInfos.h"
#include "checklists/model/ListLayout.h"
#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "platform/rtl/DateTime.h"
#include "sync/core/SyncTreeData.h"
#include "sync/storages/SyncPellixType.h"

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace pellixtest;

namespace {

struct LayoutRowsPX : ::testing::Test, ProbedRun
{
    void SetUp() override
    {
        comparison.CreateAlike();
        ASSERT_EQ(runOnce(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
        const qint64 fill = data.HostID(QStringLiteral("Strukture"), CopyFillGuID);
        layouts = data.HostRows(QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE "
                                               "[Type] = 1 AND [ParentID] = 0 AND [FillID] = ?1 "
                                               "ORDER BY [ID]"),
            { fill });
        ASSERT_FALSE(layouts.isEmpty());
    }

    QString runOnce()
    {
        comparison.Load();
        comparison.AutoSelect();
        tree.Clear();
        comparison.Run(&tree, &bar);
        comparison.Free();
        return tree.Root()->Count() ? tree.Root()->Child(tree.Root()->Count() - 1)->Text()
                                    : QString();
    }

    // Renames the layout row as the program does: read by its layout class from the stored
    // row, renamed, saved through the program's database handle on the host file.
    void renameOnHost(const QString &GuID, const QString &Name)
    {
        checklists::ChecklistDatabase
            = db::TDatabaseHandler::FromFile(db::dftSqlite, data.HostPath());
        {
            checklists::TListInfos infos;
            checklists::TListLayout layout(&infos);
            // The columns where the layout class reads them from the program's row query.
            db::TDatabaseQuery *query = checklists::ChecklistDatabase->OpenSQL(
                QStringLiteral("SELECT [ID], [UniqueID], [ParentID], NULL, [ListID], [FillID], "
                               "[ItemID], [Type], NULL, [Text], NULL, NULL, NULL, [Meta], "
                               "[State], [Created], [ChangedItem] FROM [Checklists] WHERE "
                               "[UniqueID] = :p1"),
                { GuID });
            ASSERT_FALSE(query->Eof());
            layout.Load(*query);
            query->Close();
            layout.SetDisplayName(Name);
            ASSERT_TRUE(layout.IsChanged());
            layout.Save(platform::rtl::EncodeDateTime(2031, 2, 3, 9, 30, 0, 0));
        }
        checklists::ChecklistDatabase.reset();
    }

    QString text(bool Host, const QString &GuID)
    {
        const QString sql = QStringLiteral("SELECT [Text] FROM [Checklists] WHERE [UniqueID] = ?1");
        if (Host)
            return data.HostRows(sql, { GuID }).value(0);
        if (!data.App().IsOpen())
            data.App().Open(data.AppPath());
        return data.AppRows(sql, { GuID }).value(0);
    }

    QStringList layouts;
};

} // namespace

TEST_F(LayoutRowsPX, ALayoutRenamedByTheProgramIsShownAndCopiedToTheApp)
{
    const QString guid = layouts.first();
    renameOnHost(guid, QStringLiteral("Umbenannt"));
    // The program's save writes no data stamp at all.
    EXPECT_EQ(data.HostRows(QStringLiteral("SELECT IFNULL([ChangedData], 'NULL') FROM "
                                           "[Checklists] WHERE [UniqueID] = ?1"),
                  { guid })
                  .value(0),
        QStringLiteral("NULL"));

    comparison.Load();
    TSyncTreeData *row = comparison.Row(pxListItemProject, guid);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ItmStatus(), syncItmStat_ChangedLocal);
    comparison.Free();

    ASSERT_EQ(runOnce(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    EXPECT_EQ(text(false, guid), QStringLiteral("Umbenannt"));
    comparison.Load();
    EXPECT_EQ(comparison.Differences(), QStringList());
    comparison.Free();
}
