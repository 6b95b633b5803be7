/*
 * Makes changes on the host and on the app side of a pair of test databases and checks how both
 * look after an exchange. Make picks rows of one fill and stores their GUIDs in rows, and the
 * index decides the role: 0 is changed on the host, 1 on the app, 2 on both, 3 is moved on the
 * app, and 4 gets a value and a picture on the host. The checks read these same indexes and the
 * stored movedTo and appPicture, so Make has to run first. Row 2 is the one conflict, and each
 * side is expected to keep its own note there.
 */
#include "BothWaysChanges.h"

#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "platform/rtl/DateTime.h"
#include "sync/storages/SyncPellixType.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace synchronisation;

namespace pellixtest {

// Walks the whole tree below Row and gives one line of GUID, type and count for each row that has
// more than one child of a group type. An empty list means that no group is doubled.
QStringList DoubledGroupRows(const TSyncTreeData *Row)
{
    QStringList found;
    int layouts = 0, misc = 0;
    for (int i = 0; i < Row->ItemCount(); ++i) {
        const TSyncTreeData *child = Row->Items(i);
        // The comparison adds 1 or 0, so both counters cover the direct children only and start
        // anew in each recursive call.
        layouts += child->DataInfo()->TypeID() == pxFolderLayouts;
        misc += child->DataInfo()->TypeID() == pxFolderMisc;
        found << DoubledGroupRows(child);
    }
    for (const auto &[type, count] :
        { std::pair { pxFolderLayouts, layouts }, { pxFolderMisc, misc } })
        if (count > 1)
            found << QStringLiteral("%1 %2 %3").arg(Row->GuID().toString()).arg(type).arg(count);
    return found;
}

// The ASSERTs here and in appChanges leave only the function they stand in, so a caller has to
// look for a fatal failure itself before it goes on.
void BothWaysChanges::Make(PellixTestDatabases &data)
{
    const qint64 copyFill = data.HostID(QStringLiteral("Strukture"), CopyFillGuID);
    // The order by ID fixes which row gets which role from run to run.
    rows = data.HostRows(
        QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE [FillID] = ?1 AND [Type] = 3 "
                       "ORDER BY [ID]"),
        { copyFill });
    ASSERT_GE(rows.size(), 6);
    hostChanges(data);
    appChanges(data);
}

void BothWaysChanges::hostChanges(PellixTestDatabases &data)
{
    // The host takes its stamps as date values, whereas appChanges writes them as text.
    const QVariant stamp
        = db::VarFromDateTime(platform::rtl::EncodeDateTime(2030, 1, 1, 8, 0, 0, 0));
    // A list design only the host has, with a row.
    const qint64 list = data.Host().ExecSQL(
        QStringLiteral("INSERT INTO [Strukture] ([UniqueID], [ParentID], [Type], [State], "
                       "[Text], [Created], [ChangedItem], [ChangedData], [ChangedMeta]) "
                       "VALUES (?1, -1, 2, 0, 'Neue Vorlage', ?2, ?2, ?2, ?2)"),
        { NewListGuID, stamp }, db::erInsertedID);
    // Uses the ID that the insert above returned as its ListID, so the design must be inserted
    // first. No FillID is given, as the row belongs to the design itself and not to a fill.
    data.Host().ExecSQL(
        QStringLiteral("INSERT INTO [Checklists] ([UniqueID], [ParentID], [ItemID], [ListID], "
                       "[CopyState], [Created], [ChangedItem], [ChangedData], [ChangedSort], "
                       "[Type], [Sort], [Text]) VALUES (?1, 0, 0, ?2, 0, ?3, ?3, ?3, ?3, 3, 1, "
                       "'Neue Frage')"),
        { QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c66"), list, stamp });
    // A row changed, a value and a picture added, a row changed on both sides.
    data.Host().ExecSQL(QStringLiteral("UPDATE [Checklists] SET [Note] = 'Host', %1 WHERE "
                                       "[UniqueID] = ?1")
                            .arg(LaterStamp(QStringLiteral("ChangedData"))),
        { rows[0] });
    const qint64 valueRow = data.HostID(QStringLiteral("Checklists"), rows[4]);
    // INSERT with SELECT takes the item, list and fill IDs from the row itself, so the value can't
    // point to a different fill than its row.
    data.Host().ExecSQL(
        QStringLiteral("INSERT INTO [Values] ([UniqueID], [ItemID], [ListID], [FillID], "
                       "[ValueID], [CopyState], [Type], [Data], [Sort]) SELECT ?1, [ID], "
                       "[ListID], [FillID], ?2, 2, 1, 'Wert vom Host', 7 FROM [Checklists] "
                       "WHERE [ID] = ?3"),
        { NewHostValueGuID, QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c67"), valueRow });
    // The new value also raises the stamp of the row it hangs on. LaterStamp supplies the whole
    // assignment for the SET list.
    data.Host().ExecSQL(QStringLiteral("UPDATE [Checklists] SET %1 WHERE [UniqueID] = ?1")
                            .arg(LaterStamp(QStringLiteral("ChangedData"))),
        { rows[4] });
    hostPicture = data.AddHostPicture(
        valueRow, PellixTestDatabases::Jpeg(64, 48, 1), QStringLiteral("host.jpg"));
    // As the program saves a note: its own change stamp only.
    data.Host().ExecSQL(QStringLiteral("UPDATE [Checklists] SET [Note] = 'Host', %1 "
                                       "WHERE [UniqueID] = ?1")
                            .arg(LaterStamp(QStringLiteral("ChangedData"))),
        { rows[2] });
}

// The new fill, its row and its value are inserted in this order because each statement looks up
// the one before by its GUID. If that one were missing, the SELECT would find nothing and the
// insert would add no row without an error.
void BothWaysChanges::appChanges(PellixTestDatabases &data)
{
    auto app
        = [&data](const QString &Sql, const QVariantList &Args) { data.App().Execute(Sql, Args); };
    // Whole seconds in the form that CheckTables demands of the app's stamps.
    const QString stamp = QStringLiteral("2030-01-02 09:00:00");
    // A fill only the app has, with a row, its value and its picture.
    app(QStringLiteral("INSERT INTO [Strukture] ([UniqueID], [ParentID], [ProjID], [ListID], "
                       "[ListGuID], [Type], [State], [Text], [Created], [ChangedItem], "
                       "[ChangedData], [ChangedMeta]) SELECT ?1, p.[ID], p.[ID], l.[ID], ?2, "
                       "4, 0, 'Neue Prüfung', ?3, ?3, ?3, ?3 FROM [Strukture] p, [Strukture] l "
                       "WHERE p.[UniqueID] = ?4 AND l.[UniqueID] = ?2"),
        { NewFillGuID, DesignListGuID, stamp, ProjectGuID });
    // The row takes its ListID and, as FillID, the ID of the fill inserted just above.
    app(QStringLiteral("INSERT INTO [Checklists] ([UniqueID], [ParentID], [ItemID], [ListID], "
                       "[FillID], [CopyState], [Created], [ChangedItem], [ChangedData], "
                       "[ChangedSort], [Type], [Sort], [Text]) SELECT ?1, 0, 0, [ListID], "
                       "[ID], 2, ?2, ?2, ?2, ?2, 3, 1, 'Neue Zeile' FROM [Strukture] WHERE "
                       "[UniqueID] = ?3"),
        { NewFillRowGuID, stamp, NewFillGuID });
    app(QStringLiteral("INSERT INTO [Values] ([UniqueID], [ItemID], [ListID], [FillID], "
                       "[ValueID], [CopyState], [Type], [Data], [Sort]) SELECT ?1, [ID], "
                       "[ListID], [FillID], ?2, 2, 1, 'Wert vom Gerät', 0 FROM [Checklists] "
                       "WHERE [UniqueID] = ?3"),
        { NewAppValueGuID, QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c68"),
            NewFillRowGuID });
    // The picture needs the app's own ID of the row; a missing row would give 0 here.
    const qint64 newRow
        = data.AppRows(QStringLiteral("SELECT [ID] FROM [Checklists] WHERE [UniqueID] = ?1"),
                  { NewFillRowGuID })
              .value(0)
              .toLongLong();
    appPicture = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c69");
    // CheckNothingLost looks for geraet.jpg in the images folder, so the two names have to stay
    // the same.
    appPicture = data.AddAppPicture(newRow, PellixTestDatabases::Jpeg(48, 64, 1),
        QStringLiteral("app.jpg"), QStringLiteral("geraet.jpg"));
    // A row changed, the row changed on both sides, a row moved below another heading.
    app(QStringLiteral("UPDATE [Checklists] SET [Note] = 'Gerät', %1 WHERE [UniqueID] = ?1")
            .arg(LaterStamp(QStringLiteral("ChangedData"))),
        { rows[1] });
    // hostChanges has given this row the note 'Host', so from here on the two sides disagree about
    // it, and it becomes the conflict.
    app(QStringLiteral("UPDATE [Checklists] SET [Note] = 'Gerät', %1 WHERE [UniqueID] = ?1")
            .arg(LaterStamp(QStringLiteral("ChangedData"), 2)),
        { rows[2] });
    // One line comes back for each row, with its columns joined by a bar: ID, type and fill of the
    // present heading.
    const QStringList parent = data.AppRows(
        QStringLiteral("SELECT p.[ID], p.[Type], p.[FillID] FROM [Checklists] c JOIN "
                       "[Checklists] p ON p.[ID] = c.[ParentID] WHERE c.[UniqueID] = ?1"),
        { rows[3] });
    ASSERT_EQ(parent.size(), 1) << "the moved row has a heading";
    const QStringList p = parent[0].split(QLatin1Char('|'));
    // Takes another row of the same type in the same fill as the new heading. The present heading
    // is excluded, or the move would change nothing; of the rest, the highest ID wins.
    movedTo = data.AppRows(QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE [Type] "
                                          "= ?1 AND [FillID] = ?2 AND [ID] <> ?3 ORDER BY "
                                          "[ID] DESC LIMIT 1"),
                      { p[1].toInt(), p[2].toLongLong(), p[0].toLongLong() })
                  .value(0);
    ASSERT_FALSE(movedTo.isEmpty());
    // The new parent is found by its GUID and stored as the app's ID. Both stamps are raised
    // because the note and the position change together.
    app(QStringLiteral("UPDATE [Checklists] SET [ParentID] = (SELECT [ID] FROM [Checklists] "
                       "WHERE [UniqueID] = ?2), [Note] = 'verschoben', %1, %2 WHERE "
                       "[UniqueID] = ?1")
            .arg(LaterStamp(QStringLiteral("ChangedData")),
                LaterStamp(QStringLiteral("ChangedSort"))),
        { rows[3], movedTo });
}

// The conflict row as the status pass lists it.
QString BothWaysChanges::ConflictLine(PellixComparison &comparison) const
{
    // Gives type, GUID and status in the form of the lines from Differences(). Without such a row
    // the text is empty, so CheckComparison fails on the comparison instead of following a null
    // pointer here.
    TSyncTreeData *row = comparison.Row(pxListItemProject, rows[2]);
    return row
        ? QStringLiteral("%1 %2 %3").arg(pxListItemProject).arg(rows[2]).arg(int(row->ItmStatus()))
        : QString();
}

// Nothing of either side's own data is gone: every new or changed item is still on the
// side it was made on.
void BothWaysChanges::CheckNothingLost(PellixTestDatabases &data) const
{
    // The app queries below run on the database opened here.
    data.App().Open(data.AppPath());
    EXPECT_EQ(data.HostRows(QStringLiteral("SELECT [Note] FROM [Checklists] WHERE "
                                           "[UniqueID] IN (?1, ?2) ORDER BY [ID]"),
                  { rows[0], rows[2] }),
        (QStringList { "Host", "Host" }));
    // Sorted by the app's IDs, so 'verschoben' is expected last only because rows[3] has the
    // highest ID of the three.
    EXPECT_EQ(data.AppRows(QStringLiteral("SELECT [Note] FROM [Checklists] WHERE [UniqueID] "
                                          "IN (?1, ?2, ?3) ORDER BY [ID]"),
                  { rows[1], rows[2], rows[3] }),
        (QStringList { "Gerät", "Gerät", "verschoben" }));
    // Each value is looked up on the side that made it; whether it reached the other side is for
    // CheckTables to find out.
    EXPECT_EQ(data.HostRows(QStringLiteral("SELECT COUNT(*) FROM [Values] WHERE [UniqueID] = ?1"),
                  { NewHostValueGuID }),
        QStringList { "1" });
    EXPECT_EQ(data.AppRows(QStringLiteral("SELECT COUNT(*) FROM [Values] WHERE [UniqueID] = ?1"),
                  { NewAppValueGuID }),
        QStringList { "1" });
    EXPECT_TRUE(QFile::exists(QDir(data.ImagesPath()).filePath(QStringLiteral("geraet.jpg"))));
}

// Both sides alike in the status pass, except the conflict row.
void BothWaysChanges::CheckComparison(PellixComparison &comparison) const
{
    // Rows can be looked up only between Load and Free, so the conflict line is built in here and
    // not before.
    comparison.Load();
    EXPECT_EQ(comparison.Differences(), QStringList { ConflictLine(comparison) });
    // Lists that agree could still have the same group twice under one row, which this catches.
    EXPECT_EQ(DoubledGroupRows(comparison.Root()), QStringList());
    EXPECT_EQ(comparison.Row(pxListItemProject, rows[2])->ItmStatus(), syncItmStat_Conflict);
    comparison.Free();
}

// Both sides alike in the databases: the four tables column by column, the pictures byte
// for byte and the stamps in whole seconds.
// ExchangeStamps: the app's last-exchange stamps equal its change stamps. A run whose
// upload failed leaves them behind on the rows that came from the app, as their content
// is alike on both sides afterwards and the next run has nothing to copy.
void BothWaysChanges::CheckTables(PellixTestDatabases &data, bool ExchangeStamps) const
{
    data.App().Open(data.AppPath());
    for (const QString table : { "Strukture", "Checklists", "Values", "Images" }) {
        // True dumps the host and false the app. WithoutServerStamps is applied to both dumps, as
        // the stamps of the last exchange are checked apart from the content, further down.
        QStringList host = WithoutServerStamps(table, data.Dump(true, table));
        QStringList app = WithoutServerStamps(table, data.Dump(false, table));
        if (table == QStringLiteral("Checklists")) {
            // The conflict row keeps each side's own content.
            const auto conflict = [this](const QString &Line) { return Line.startsWith(rows[2]); };
            // A dump line starts with the GUID of its row. The count makes sure that the filter
            // really hits the one conflict row before it is taken out; a filter that matched
            // nothing or too much would distort the comparison.
            EXPECT_EQ(std::count_if(host.begin(), host.end(), conflict), 1);
            host.removeIf(conflict);
            app.removeIf(conflict);
        }
        EXPECT_EQ(host, app) << table.toStdString() << "\n"
                             << PellixTestDatabases::Difference(host, app);
    }
    // The conflict row was taken out of the comparison above, so its two notes are checked here
    // one by one.
    EXPECT_EQ(data.HostRows(QStringLiteral("SELECT [Note] FROM [Checklists] WHERE "
                                           "[UniqueID] = ?1"),
                  { rows[2] }),
        QStringList { "Host" });
    EXPECT_EQ(data.AppRows(QStringLiteral("SELECT [Note] FROM [Checklists] WHERE "
                                          "[UniqueID] = ?1"),
                  { rows[2] }),
        QStringList { "Gerät" });
    // On the app every row's last exchange is its last change, except the conflict row's.
    if (ExchangeStamps) {
        // IS NOT also compares NULL: a stamp missing on one side only is reported, and two missing
        // stamps count as equal. With <> both cases would drop out unnoticed.
        EXPECT_EQ(data.AppRows(QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE "
                                              "[ChangedData] IS NOT [ChangedDataServer] AND "
                                              "[UniqueID] <> ?1"),
                      { rows[2] }),
            QStringList());
        EXPECT_EQ(data.AppRows(QStringLiteral("SELECT [UniqueID] FROM [Images] WHERE "
                                              "[ChangedData] IS NOT [ChangedDataServer]")),
            QStringList());
    }
    // The moved row sits below its new heading on the host as well.
    EXPECT_EQ(data.HostRows(QStringLiteral("SELECT p.[UniqueID] FROM [Checklists] c JOIN "
                                           "[Checklists] p ON p.[ID] = c.[ParentID] WHERE "
                                           "c.[UniqueID] = ?1"),
                  { rows[3] }),
        QStringList { movedTo });

    // Pictures: the host's [File] is the file under Images, byte for byte.
    int pictures = 0;
    db::TDatabaseQuery *q = data.Host().OpenSQL(
        QStringLiteral("SELECT [UniqueID], [File] FROM [Images] ORDER BY [ID]"));
    for (; !q->Eof(); q->Next()) {
        const QString guid = q->FieldAsString(0, QString());
        const QByteArray bytes = q->FieldAsBlob(1);
        // The file name is looked up on the app by the GUID, as IDs may differ between the sides.
        // If the app lacks the picture, the name is empty and opening the file fails, so the gap
        // is noticed.
        const QString name = data.AppRows(QStringLiteral("SELECT [DeviceFileName] FROM "
                                                         "[Images] WHERE [UniqueID] = ?1"),
                                     { guid })
                                 .value(0);
        QFile file(QDir(data.ImagesPath()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << guid.toStdString();
        // EXPECT_TRUE on the comparison keeps a failure from printing whole pictures.
        EXPECT_TRUE(file.readAll() == bytes) << guid.toStdString();
        ++pictures;
    }
    q->Close();
    // One picture from each side. Without the count, the loop would also pass on an empty table.
    EXPECT_EQ(pictures, 2);
    EXPECT_TRUE(data.HostRows(QStringLiteral("SELECT [File] FROM [Images] WHERE [UniqueID] = "
                                             "?1"),
                        { appPicture })
                    .size()
        == 1);

    // Stamps in whole seconds on both sides.
    for (const char *column : { "ChangedData", "ChangedDataServer", "ChangedSort" }) {
        db::TDatabaseQuery *h = data.Host().OpenSQL(
            QStringLiteral("SELECT [%1] FROM [Checklists] WHERE [%1] IS NOT NULL")
                .arg(QLatin1String(column)));
        for (; !h->Eof(); h->Next()) {
            // The host's date is a number of days, so times 86400 it is seconds. Many times of day
            // have no exact binary fraction, 08:00 being a third of a day, which is why a
            // millisecond of tolerance is allowed.
            const double seconds = h->FieldAsDateTime(0, 0) * 86400.0;
            EXPECT_NEAR(seconds, std::round(seconds), 1e-3) << column;
        }
        h->Close();
        // GLOB has to match the whole text, so '2030-01-02 09:00:00' passes, while the same stamp
        // with '.500' after it would be listed as a failure.
        EXPECT_EQ(data.AppRows(QStringLiteral("SELECT [%1] FROM [Checklists] WHERE [%1] IS "
                                              "NOT NULL AND [%1] NOT GLOB "
                                              "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] "
                                              "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]'")
                                   .arg(QLatin1String(column))),
            QStringList())
            << column;
    }
}

} // namespace pellixtest
