// The checklist database and the app database in one comparison root: the status pass gives
// each kind of difference its status and buttons.

#include "PellixComparison.h"
#include "PellixTestDatabases.h"

#include "sync/core/AppContext.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/storages/SynContextPX.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"

#include "db/DatabaseValues.h"
#include "platform/rtl/DateTime.h"

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace pellixtest;

namespace {

// A stamp one day later, whatever form the side stores it in.
QString later(const QString &Column)
{
    return QStringLiteral("[%1] = CASE typeof([%1]) WHEN 'text' THEN datetime([%1], '+1 day') "
                          "ELSE [%1] + 1 END")
        .arg(Column);
}

class ComparePX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data.CreateHost();
        data.CreateApp();
        comparison.UseHost();
    }

    void changeApp(const QString &Sql, const QVariantList &Args = {})
    {
        data.App().Execute(Sql, Args);
    }

    void compare() { comparison.Load(); }

    TSyncTreeData *row(std::int32_t Type, const QString &GuID) const
    {
        return comparison.Row(Type, GuID);
    }
    // A row of a linked fill, found by the design row it fills.
    TSyncTreeData *linkRow(const QString &DesignRowGuID) const
    {
        TSyncTreeData *fill = row(pxListLink, LinkFillGuID);
        TSyncTreeData *found = nullptr;
        if (fill)
            fill->TryGetItem(pxListItemLink, QUuid::fromString(DesignRowGuID), found);
        return found;
    }

    QString describe(const TSyncTreeData *Row) const
    {
        if (!Row)
            return QStringLiteral("<no row>");
        return QStringLiteral("status %1 buttons %2 [%3|%4] enabled %5/%6")
            .arg(int(Row->ItmStatus()))
            .arg(int(Row->SelectButtons()))
            .arg(Row->ButtonOneText(), Row->ButtonTwoText())
            .arg(Row->ButtonOneEnabled())
            .arg(Row->ButtonTwoEnabled());
    }

    void run(bool findConflicts);

    PellixTestDatabases data;
    PellixComparison comparison { data };
};

} // namespace

void ComparePX::run(bool findConflicts)
{
    {
        SyncWindowOptions().FindConflicts = findConflicts;
        const qint64 copyFill = data.HostID(QStringLiteral("Strukture"), CopyFillGuID);
        const qint64 linkFill = data.HostID(QStringLiteral("Strukture"), LinkFillGuID);
        const QString valueRow
            = data.HostRows(QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE [ID] = :p1"),
                      { data.CopyValueRowID })
                  .value(0);
        QStringList rows = data.HostRows(
            QStringLiteral(
                "SELECT [UniqueID] FROM [Checklists] WHERE [FillID] = :p1 AND [Type] = 3 "
                "AND [UniqueID] <> :p2 AND [ID] <> :p3 ORDER BY [ID]"),
            { copyFill, valueRow, data.CopyPictureRowID });
        ASSERT_GE(rows.size(), 6);
        rows.insert(3, valueRow);
        const QStringList linkRows = data.HostRows(
            QStringLiteral("SELECT a.[UniqueID], i.[UniqueID] FROM [Checklists] AS a JOIN "
                           "[Checklists] AS i ON i.[ID] = a.[ItemID] WHERE a.[FillID] = :p1 "
                           "ORDER BY a.[ID]"),
            { linkFill });
        ASSERT_FALSE(linkRows.isEmpty());
        data.CopyAll(data, true);
        // A list design that only the host has.
        const QString newDesign = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c66");
        const QVariant stamp
            = db::VarFromDateTime(platform::rtl::EncodeDateTime(2030, 1, 1, 8, 0, 0, 0));
        data.Host().ExecSQL(
            QStringLiteral("INSERT INTO [Strukture] ([UniqueID], [ParentID], [Type], "
                           "[State], [Text], [Created], [ChangedItem], "
                           "[ChangedData], [ChangedMeta]) VALUES (:p1, -1, 2, 0, "
                           "'Neue Vorlage', :p2, :p3, :p4, :p5)"),
            { newDesign, stamp, stamp, stamp, stamp });

        // Host: one row changed, one changed on both sides since their last exchange.
        for (const QString &guid : { rows[0], rows[2] })
            data.Host().ExecSQL(QStringLiteral("UPDATE [Checklists] SET %1 WHERE [UniqueID] = :p1")
                                    .arg(later(QStringLiteral("ChangedData"))),
                { guid });
        data.Host().ExecSQL(QStringLiteral("UPDATE [Checklists] SET %1 WHERE [UniqueID] = :p1")
                                .arg(later(QStringLiteral("ChangedDataServer"))),
            { rows[2] });
        // App: one row changed, the one changed on both sides, a value removed, a row marked
        // deleted, a row moved.
        for (const QString &guid : { rows[1], rows[2], rows[2], rows[3] })
            changeApp(QStringLiteral("UPDATE [Checklists] SET %1 WHERE [UniqueID] = ?1")
                          .arg(later(QStringLiteral("ChangedData"))),
                { guid });
        changeApp(QStringLiteral("DELETE FROM [Values] WHERE [ItemID] = (SELECT [ID] FROM "
                                 "[Checklists] WHERE [UniqueID] = ?1)"),
            { rows[3] });
        changeApp(QStringLiteral("UPDATE [Checklists] SET [State] = 1 WHERE [UniqueID] = ?1"),
            { rows[4] });
        changeApp(QStringLiteral("UPDATE [Checklists] SET [ParentID] = -1, %1 WHERE "
                                 "[UniqueID] = ?1")
                      .arg(later(QStringLiteral("ChangedSort"))),
            { rows[5] });
        // App: a new fill in the project.
        const QString newFill = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c77");
        changeApp(QStringLiteral(
                      "INSERT INTO [Strukture] ([UniqueID], [ParentID], [Type], [State], [Text], "
                      "[Created], [ChangedItem], [ChangedData], [ChangedMeta]) SELECT ?1, [ID], 4, "
                      "0, 'Neue Prüfung', '2030-01-01 08:00:00', '2030-01-01 08:00:00', "
                      "'2030-01-01 08:00:00', '2030-01-01 08:00:00' FROM [Strukture] WHERE "
                      "[UniqueID] = ?2"),
            { newFill, ProjectGuID });

        compare();
        // Status with conflict detection on and off, then the buttons: a row on one side
        // offers its one "auswählen" button, a conflict both directions, a clear change none.
        const QString none = QStringLiteral("buttons 2 [|] enabled 0/0");
        const QString choose = QStringLiteral("buttons 1 [auswählen|] enabled 1/0");
        const QString both = QStringLiteral("buttons 2 [n. lokal|n. extern] enabled 1/1");
        const struct
        {
            const char *name;
            std::int32_t type;
            QString guid;
            TSyncItmStatus withConflicts, withoutConflicts;
            QString buttons; // with conflict detection
        } cases[] = {
            { "new design on the host", pxListTemplate, newDesign, syncItmStat_OnlyLocal,
                syncItmStat_OnlyLocal, choose },
            { "new fill on the app", pxListCopy, newFill, syncItmStat_OnlyOther,
                syncItmStat_OnlyOther, choose },
            { "row changed on the host", pxListItemProject, rows[0], syncItmStat_ChangedLocal,
                syncItmStat_ChangedLocal, none },
            { "row changed on the app", pxListItemProject, rows[1], syncItmStat_ChangedOther,
                syncItmStat_ChangedOther, none },
            { "row changed on both", pxListItemProject, rows[2], syncItmStat_Conflict,
                syncItmStat_ChangedOther, both },
            { "value removed on the app", pxListItemProject, rows[3], syncItmStat_ChangedOther,
                syncItmStat_ChangedOther, none },
            { "row with State 1 on the app", pxListItemProject, rows[4], syncItmStat_DeletedOther,
                syncItmStat_DeletedOther, none },
            { "row moved on the app", pxListItemProject, rows[5], syncItmStat_Identical,
                syncItmStat_Identical, none },
            { "linked fill's row", pxListItemLink, linkRows[0].section(QLatin1Char('|'), 1, 1),
                syncItmStat_Identical, syncItmStat_Identical, none },
            { "unchanged row", pxListItemProject, rows[6], syncItmStat_Identical,
                syncItmStat_Identical, none },
        };
        for (const auto &c : cases) {
            TSyncTreeData *r = c.type == pxListItemLink ? linkRow(c.guid) : row(c.type, c.guid);
            ASSERT_NE(r, nullptr) << c.name;
            EXPECT_EQ(r->ItmStatus(), findConflicts ? c.withConflicts : c.withoutConflicts)
                << c.name << ": " << describe(r).toStdString();
            if (findConflicts) {
                EXPECT_TRUE(describe(r).endsWith(c.buttons))
                    << c.name << ": " << describe(r).toStdString();
            }
        }
        // The moved row pairs across its two parents; the app's later sort stamp moves it.
        TSyncTreeData *moved = row(pxListItemProject, rows[5]);
        ASSERT_TRUE(moved->LocalItem() && moved->OtherItem());
        EXPECT_NE(moved->LocalItem()->Parent()->TypeID(), pxFolderMisc);
        EXPECT_EQ(moved->OtherItem()->Parent()->TypeID(), pxFolderMisc);
        EXPECT_EQ(moved->LocalItem()->GetMovePriority(moved->LocalItem(), moved->OtherItem()),
            syncSideOther);
    }
}

TEST_F(ComparePX, EachKindOfDifferenceGetsItsStatus)
{
    run(true);
}

TEST_F(ComparePX, WithoutConflictDetectionTheAppWins)
{
    run(false);
}
