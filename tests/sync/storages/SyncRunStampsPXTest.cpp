// The stamps a run carries between the checklist database and the app: the checklist program
// keeps them as UTC, the app as local time without a zone. Under a zone away from UTC the app
// gets the local form of the host's value, the host the UTC form of the app's, and the next
// comparison finds both sides alike, also for stamps of the hours a clock changes.

#include "PellixComparison.h"
#include "PellixTestDatabases.h"

#include "db/DatabaseQuery.h"
#include "db/DatabaseTypes.h"
#include "platform/rtl/DateTime.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncTreeNode.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace pellixtest;

namespace {

const QString Finished = QStringLiteral("Die Synchronisation wurde abgeschlossen.");
const QString TextForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The stamp columns of each table and, for each, the host's own stamp the app's column must
// show after a run from the host: the exchange stamps take the value both sides had.
struct StampColumns
{
    const char *table;
    QList<std::pair<const char *, const char *>> columns; // app column, host column
};

const StampColumns Tables[] = {
    { "Strukture",
        { { "Created", "Created" }, { "ChangedItem", "ChangedItem" },
            { "ChangedItemServer", "ChangedItem" }, { "ChangedData", "ChangedData" },
            { "ChangedDataServer", "ChangedData" }, { "ChangedMeta", "ChangedMeta" },
            { "ChangedMetaServer", "ChangedMeta" } } },
    { "Checklists",
        { { "Created", "Created" }, { "ChangedItem", "ChangedItem" },
            { "ChangedItemServer", "ChangedItem" }, { "ChangedData", "ChangedData" },
            { "ChangedDataServer", "ChangedData" }, { "ChangedSort", "ChangedSort" },
            { "ChangedSortServer", "ChangedSort" } } },
    { "Images",
        { { "CreatedFile", "CreatedFile" }, { "CreatedData", "CreatedData" },
            { "ChangedFile", "ChangedFile" }, { "ChangedFileServer", "ChangedFile" },
            { "ChangedData", "ChangedData" }, { "ChangedDataServer", "ChangedData" },
            { "ChangedSort", "ChangedSort" }, { "ChangedSortServer", "ChangedSort" } } },
};

QDateTime utc(int Year, int Month, int Day, int Hour, int Minute)
{
    return QDateTime(QDate(Year, Month, Day), QTime(Hour, Minute), QTimeZone::utc());
}

// The local time of a UTC text.
QString utcToLocal(const QString &Utc)
{
    const QDateTime wall = QDateTime::fromString(Utc, TextForm);
    return QDateTime(wall.date(), wall.time(), QTimeZone::utc()).toLocalTime().toString(TextForm);
}

class RunStampsPX : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(QTimeZone::systemTimeZone().id(), QByteArray("UTC"));
        ASSERT_EQ(utc(2024, 5, 3, 10, 0).toLocalTime().time(), QTime(12, 0))
            << "needs the zone the tests run under: TZ=Europe/Berlin";
        data.CreateHost();
        data.CreateApp();
    }
    void TearDown() override { SyncRunRegister::WaitAndFree(); }

    // Loads both sides, chooses automatically and runs; the run's end report, with the app
    // database open again for the checks.
    QString run()
    {
        comparison.Load();
        comparison.AutoSelect();
        tree.Clear();
        const QList<int> events = comparison.Run(&tree, &bar);
        EXPECT_EQ(events.value(events.size() - 1), 2);
        for (const auto &[node, depth] : tree.Flatten()) {
            EXPECT_NE(node->StateIndex(), 4) << node->Text().toStdString();
            (void)depth;
        }
        comparison.Free();
        data.App().Open(data.AppPath());
        return tree.Root()->Count() ? tree.Root()->Child(tree.Root()->Count() - 1)->Text()
                                    : QString();
    }
    // The rows a new comparison finds changed on either side.
    QStringList differences()
    {
        comparison.Load();
        const QStringList rows = comparison.Differences();
        comparison.Free();
        data.App().Open(data.AppPath());
        return rows;
    }

    // A host stamp as stored (UTC), as text; "-" for NULL.
    QString hostStamp(const QString &Table, const QString &Column, const QString &GuID)
    {
        db::TDatabaseQuery *q = data.Host().OpenSQL(
            QStringLiteral("SELECT [%1] FROM [%2] WHERE [UniqueID] = :p1").arg(Column, Table),
            { GuID });
        const QString text = q->Eof() || q->FieldIsNull(0)
            ? QStringLiteral("-")
            : SQLite3DateTimeText(q->FieldAsDateTime(0, 0));
        q->Close();
        return text;
    }
    void setHostStamp(
        const QString &Table, const QString &Column, const QString &GuID, const QDateTime &Utc)
    {
        data.Host().ExecSQL(
            QStringLiteral("UPDATE [%1] SET [%2] = :p1 WHERE [UniqueID] = :p2").arg(Table, Column),
            { db::VarFromDateTime(platform::rtl::FromQDateTime(Utc.toUTC())), GuID });
    }
    QString appColumn(const QString &Column, const QString &GuID)
    {
        return data
            .AppRows(
                QStringLiteral("SELECT [%1] FROM [Strukture] WHERE [UniqueID] = ?1").arg(Column),
                { GuID })
            .value(0);
    }
    QString hostText(const QString &GuID)
    {
        return data
            .HostRows(
                QStringLiteral("SELECT [Text] FROM [Strukture] WHERE [UniqueID] = :p1"), { GuID })
            .value(0);
    }
    // An edit on the app as the app makes it: the text and its own stamp, local time.
    void appEdit(const QString &GuID, const QString &Text, const QString &ChangedItem)
    {
        data.App().Execute(QStringLiteral("UPDATE [Strukture] SET [Text] = ?1, [ChangedItem] = ?2 "
                                          "WHERE [UniqueID] = ?3"),
            { Text, ChangedItem, GuID });
    }

    PellixTestDatabases data;
    PellixComparison comparison { data };
    TSyncProgressTree tree;
    TSyncProgressBar bar;
};

} // namespace

// Every stamp column of every row the run wrote holds the local form of the host's UTC value
// (Qt's conversion as the oracle), and a reload finds nothing changed.
TEST_F(RunStampsPX, HostStampsReachTheAppAsLocalTime)
{
    // A picture on a row of the linked fill, which takes part in the run.
    const qint64 linkFill = data.HostID(QStringLiteral("Strukture"), LinkFillGuID);
    const QString row = data.HostRows(QStringLiteral("SELECT [ID] FROM [Checklists] WHERE "
                                                     "[FillID] = :p1 ORDER BY [ID] LIMIT 1"),
                                { linkFill })
                            .value(0);
    ASSERT_FALSE(row.isEmpty());
    data.AddHostPicture(
        row.toLongLong(), PellixTestDatabases::Jpeg(32, 24, 1), QStringLiteral("c.jpg"));
    ASSERT_EQ(run().toStdString(), Finished.toStdString());

    for (const StampColumns &t : Tables) {
        const QString table = QString::fromLatin1(t.table);
        const QStringList guids
            = data.AppRows(QStringLiteral("SELECT [UniqueID] FROM [%1] ORDER BY [ID]").arg(table));
        ASSERT_FALSE(guids.isEmpty()) << t.table;
        int stamps = 0;
        for (const QString &guid : guids) {
            for (const auto &[appColumnName, hostColumnName] : t.columns) {
                const QString host = hostStamp(table, QString::fromLatin1(hostColumnName), guid);
                const QString local
                    = host == QLatin1String("-") ? QStringLiteral("<NULL>") : utcToLocal(host);
                const QString app
                    = data.AppRows(QStringLiteral("SELECT [%1] FROM [%2] WHERE [UniqueID] = ?1")
                                       .arg(QString::fromLatin1(appColumnName), table),
                              { guid })
                          .value(0);
                EXPECT_EQ(app.toStdString(), local.toStdString())
                    << t.table << "." << appColumnName << " of " << guid.toStdString()
                    << ", host (UTC) " << host.toStdString();
                stamps += host != QLatin1String("-");
            }
        }
        EXPECT_GT(stamps, 0) << t.table;
    }
    EXPECT_EQ(differences().join(QLatin1Char(' ')).toStdString(), "");
}

// An app edit reaches the host as UTC, the host's other stamps come back as they were, and
// neither side counts as changed afterwards.
TEST_F(RunStampsPX, AppStampsReachTheHostAsUTCAndARoundTripKeepsTheHostsStamps)
{
    ASSERT_EQ(run().toStdString(), Finished.toStdString());
    const QStringList columns = { "Created", "ChangedData", "ChangedMeta" };
    QStringList before;
    for (const QString &column : columns)
        before << hostStamp(QStringLiteral("Strukture"), column, ProjectGuID);

    // Winter time: an hour ahead of UTC.
    appEdit(ProjectGuID, QStringLiteral("Neubau Halle 3a"), QStringLiteral("2024-11-20 08:15:00"));
    ASSERT_EQ(run().toStdString(), Finished.toStdString());
    EXPECT_EQ(hostText(ProjectGuID).toStdString(), "Neubau Halle 3a");
    EXPECT_EQ(hostStamp(QStringLiteral("Strukture"), QStringLiteral("ChangedItem"), ProjectGuID)
                  .toStdString(),
        "2024-11-20 07:15:00");
    QStringList after;
    for (const QString &column : columns)
        after << hostStamp(QStringLiteral("Strukture"), column, ProjectGuID);
    EXPECT_EQ(
        after.join(QLatin1Char(' ')).toStdString(), before.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(appColumn(QStringLiteral("ChangedItemServer"), ProjectGuID).toStdString(),
        "2024-11-20 08:15:00");
    EXPECT_EQ(differences().join(QLatin1Char(' ')).toStdString(), "");

    // A whole app database copied into an empty checklist database gives back the host's
    // stamps, row by row.
    PellixTestDatabases back;
    back.CopyFrom(data);
    back.CreateBareHost();
    {
        PellixComparison other { back };
        other.Load();
        other.AutoSelect();
        TSyncProgressTree otherTree;
        TSyncProgressBar otherBar;
        other.Run(&otherTree, &otherBar);
        ASSERT_GT(otherTree.Root()->Count(), 0);
        EXPECT_EQ(otherTree.Root()->Child(otherTree.Root()->Count() - 1)->Text().toStdString(),
            Finished.toStdString());
    }
    const QString stamps = QStringLiteral(
        "SELECT [UniqueID], [Created], [ChangedItem], [ChangedData], [ChangedMeta] FROM "
        "[Strukture] WHERE [UniqueID] IN (:p1, :p2, :p3) ORDER BY [UniqueID]");
    const QVariantList guids = { FolderGuID, ProjectGuID, LinkFillGuID };
    const QStringList original = data.HostRows(stamps, guids);
    ASSERT_EQ(original.size(), 3);
    EXPECT_EQ(back.HostRows(stamps, guids).join(QLatin1Char('\n')).toStdString(),
        original.join(QLatin1Char('\n')).toStdString());
}

// The hour a clock goes back is twice the same local time on the app: both instants reach it
// as that text and compare alike afterwards; an app stamp in that hour goes to the host as
// its later instant, which reads back as the same local time. The hour after a change
// forward reaches the app as summer time.
TEST_F(RunStampsPX, StampsOfTheHoursTheClockChangesCompareAlikeAfterTheRun)
{
    const QString strukture = QStringLiteral("Strukture");
    // 27 October 2024: 02:00-03:00 local time twice, first summer (+2), then winter time (+1).
    setHostStamp(strukture, QStringLiteral("ChangedItem"), ProjectGuID, utc(2024, 10, 27, 0, 30));
    setHostStamp(strukture, QStringLiteral("ChangedData"), ProjectGuID, utc(2024, 10, 27, 1, 30));
    // 31 March 2024: 02:00-03:00 local time skipped; 01:30 UTC is 03:30 summer time.
    setHostStamp(strukture, QStringLiteral("ChangedMeta"), ProjectGuID, utc(2024, 3, 31, 1, 30));
    ASSERT_EQ(run().toStdString(), Finished.toStdString());
    // The host keeps its own stamps.
    EXPECT_EQ(hostStamp(strukture, QStringLiteral("ChangedItem"), ProjectGuID).toStdString(),
        "2024-10-27 00:30:00");
    EXPECT_EQ(
        appColumn(QStringLiteral("ChangedItem"), ProjectGuID).toStdString(), "2024-10-27 02:30:00");
    EXPECT_EQ(appColumn(QStringLiteral("ChangedItemServer"), ProjectGuID).toStdString(),
        "2024-10-27 02:30:00");
    EXPECT_EQ(
        appColumn(QStringLiteral("ChangedData"), ProjectGuID).toStdString(), "2024-10-27 02:30:00");
    EXPECT_EQ(
        appColumn(QStringLiteral("ChangedMeta"), ProjectGuID).toStdString(), "2024-03-31 03:30:00");
    EXPECT_EQ(differences().join(QLatin1Char(' ')).toStdString(), "");

    appEdit(ProjectGuID, QStringLiteral("Neubau Halle 3b"), QStringLiteral("2024-10-27 02:45:00"));
    ASSERT_EQ(run().toStdString(), Finished.toStdString());
    EXPECT_EQ(hostStamp(strukture, QStringLiteral("ChangedItem"), ProjectGuID).toStdString(),
        "2024-10-27 01:45:00");
    EXPECT_EQ(hostStamp(strukture, QStringLiteral("ChangedData"), ProjectGuID).toStdString(),
        "2024-10-27 01:30:00");
    EXPECT_EQ(hostStamp(strukture, QStringLiteral("ChangedMeta"), ProjectGuID).toStdString(),
        "2024-03-31 01:30:00");
    EXPECT_EQ(differences().join(QLatin1Char(' ')).toStdString(), "");
}

// A local time the clock skipped cannot come from the app's own clock; written by a device
// set to another zone it still reaches the host, with the offset in force before the change,
// and the exchange stamp is the local time that value reads back as.
TEST_F(RunStampsPX, AnAppStampTheClockSkippedReachesTheHostWithTheOffsetBeforeTheChange)
{
    ASSERT_EQ(run().toStdString(), Finished.toStdString());
    appEdit(ProjectGuID, QStringLiteral("Neubau Halle 3c"), QStringLiteral("2024-03-31 02:30:00"));
    ASSERT_EQ(run().toStdString(), Finished.toStdString());
    EXPECT_EQ(hostText(ProjectGuID).toStdString(), "Neubau Halle 3c");
    EXPECT_EQ(hostStamp(QStringLiteral("Strukture"), QStringLiteral("ChangedItem"), ProjectGuID)
                  .toStdString(),
        "2024-03-31 01:30:00");
    // Neither side counts as changed afterwards.
    EXPECT_EQ(appColumn(QStringLiteral("ChangedItemServer"), ProjectGuID).toStdString(),
        "2024-03-31 03:30:00");
    EXPECT_EQ(differences().join(QLatin1Char(' ')).toStdString(), "");
}
