/*
 * Plays seeded edits into the host and app databases of a PellixTestDatabases and later reports
 * which of them neither side holds. Make() reads rows and headings from the host and lets edit()
 * try one edit per simulated minute; edit() sends its SQL to the given side through exec() and
 * rows() and files the expected result in FLast. Lost(), meant for after the exchange, reads FLast
 * back against both sides. The choices come from FRandom through pick(), so the order of the draws
 * belongs to a seed's meaning: an added draw shifts the edits after it.
 */
#pragma once

#include "PellixTestDatabases.h"

#include "db/DatabaseValues.h"
#include "platform/rtl/DateTime.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace synchronisation {
class TSyncTreeData;
}

// Seeded random edits on both sides of two synchronised checklist and app databases, written
// as the program and the app write them: their own change stamps only, never the stamps of an
// exchange, the app on a clock that in half the seeds runs up to an hour off. Each edit's last
// value per side and field is kept, to find after a run what neither side holds any more.
namespace pellixtest {

// One expectation for Lost(): the side's query, run with Key, gives Value on at least one side.
// remember() stores the same query for both sides, while rememberPicture() needs two different
// ones.
struct LastEdit
{
    QString Row; // the checklist row the field belongs to (conflicts are shown on it)
    QString HostSql, AppSql; // answer the field's value on each side, ?1 = Key
    // GUID of the row, value or picture the queries look up. What and Key together form the
    // entry's key in FLast.
    QString Key;
    // Compared as text with the query's result, so a number has to be written as SQL returns it,
    // such as "1" for a State.
    QString Value;
    QString What;
};

class RandomEdits
{
public:
    RandomEdits(PellixTestDatabases &Data, std::uint32_t Seed)
        : FData(Data)
        , FRandom(Seed)
    {
    }

    // Makes 1-8 edits on each side, interleaved in time; the edits' descriptions.
    void Make()
    {
        const qint64 copyFill = FData.HostID(QStringLiteral("Strukture"), CopyFillGuID);
        // ORDER BY keeps the list's order stable; without it the same index from pick() could mean
        // another row when a seed is repeated.
        FRows = FData.HostRows(QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE "
                                              "[FillID] = ?1 AND [Type] = 3 AND [ParentID] > 0 "
                                              "ORDER BY [ID]"),
            { copyFill });
        // Headings are the distinct parents of the fill's rows, and serve as targets for added and
        // moved rows.
        FHeadings = FData.HostRows(QStringLiteral("SELECT DISTINCT p.[UniqueID] FROM [Checklists] "
                                                  "c JOIN [Checklists] p ON p.[ID] = c.[ParentID] "
                                                  "WHERE c.[FillID] = ?1 ORDER BY p.[ID]"),
            { copyFill });
        // A failed ASSERT returns from Make() alone: the caller carries on with no edits made
        // unless it checks for the failure itself.
        ASSERT_GE(FRows.size(), 4);
        ASSERT_GE(FHeadings.size(), 2);
        // pick(7201) gives 0 to 7200, so the offset lies between -3600 and 3600 seconds. In the
        // other half of the seeds it stays 0.
        if (pick(2) == 0)
            FOffset = int(pick(7201)) - 3600;
        int host = 1 + int(pick(8)), app = 1 + int(pick(8));
        while (host + app > 0) {
            // Once a side has used up its edits, the other gets the rest without a draw; while
            // both have some left, a draw decides.
            const bool onHost = app == 0 || (host > 0 && pick(2) == 0);
            (onHost ? host : app) -= 1;
            // The step comes before the edit and is taken even if edit() finds nothing to change.
            // It gives each turn its own minute, which also makes the note text, such as "host
            // 120", differ from turn to turn.
            FSeconds += 60;
            edit(onHost);
        }
    }

    // Fields whose last edit is on neither side; Shown are the rows shown as a conflict or a
    // difference.
    QStringList Lost(const QSet<QString> &Shown)
    {
        // An edit survives if either side still has its value, because a row that is not shown may
        // have been settled in favour of one side. Whether the two sides agree is a separate
        // check. For pictures the app's answer is a file name, so a line can appear here although
        // the app's file is right; CheckNothingLostAndAlike sorts those out. The app database
        // stays open afterwards.
        QStringList lost;
        FData.App().Open(FData.AppPath());
        for (const LastEdit &e : std::as_const(FLast)) {
            if (Shown.contains(e.Row))
                continue;
            const QString host = FData.HostRows(e.HostSql, { e.Key }).value(0);
            const QString app = FData.AppRows(e.AppSql, { e.Key }).value(0);
            if (host != e.Value && app != e.Value)
                lost << QStringLiteral("%1 of %2: %3, host %4, app %5")
                            .arg(e.What, e.Key, e.Value, host, app);
        }
        return lost;
    }

    // One line per kind drawn, written before the edit. A kind that finds nothing to work on draws
    // again and leaves its line standing, so the log can hold more lines than edits made.
    QStringList Log;
    // Seconds the app's clock runs ahead of the host's, negative when it runs behind.
    int Offset() const { return FOffset; }

private:
    // A number from 0 to Count - 1, as the distribution includes both ends. Count must be above 0:
    // for 0 the subtraction wraps to the largest 32-bit value and the result is no index. Standard
    // libraries may map the generator's output differently, so a seed can mean other edits on
    // another toolchain.
    std::uint32_t pick(std::uint32_t Count)
    {
        return std::uniform_int_distribution<std::uint32_t>(0, Count - 1)(FRandom);
    }
    QString newGuid()
    {
        // Built from pick() and not from QUuid::createUuid(), so that a repeated seed yields the
        // same GUIDs.
        QByteArray bytes(16, 0);
        for (char &b : bytes)
            b = char(pick(256));
        return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
    }
    // The moment of the edit on the side's own clock.
    QDateTime now(bool Host) const
    {
        // With FSeconds 120 and FOffset -600 the host stamps 10:02:00 and the app 09:52:00. The
        // app's later edit can therefore carry the earlier stamp, although FLast follows the true
        // order.
        return QDateTime(QDate(2030, 1, 1), QTime(10, 0)).addSecs(FSeconds + (Host ? 0 : FOffset));
    }
    QVariant stamp(bool Host) const
    {
        // The app stores its stamps as text and the host as a date value, so the same moment has
        // to be written in two forms.
        const QDateTime at = now(Host);
        if (!Host)
            return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return db::VarFromDateTime(
            platform::rtl::EncodeDateTime(at.date().year(), at.date().month(), at.date().day(),
                at.time().hour(), at.time().minute(), at.time().second(), 0));
    }
    void exec(bool Host, const QString &Sql, const QVariantList &Args)
    {
        if (Host) {
            FData.Host().ExecSQL(Sql, Args);
        } else {
            // The app database may be closed when an edit starts, so it is opened on demand here
            // and in rows(), and left open.
            if (!FData.App().IsOpen())
                FData.App().Open(FData.AppPath());
            FData.App().Execute(Sql, Args);
        }
    }
    QStringList rows(bool Host, const QString &Sql, const QVariantList &Args)
    {
        if (!Host && !FData.App().IsOpen())
            FData.App().Open(FData.AppPath());
        return Host ? FData.HostRows(Sql, Args) : FData.AppRows(Sql, Args);
    }
    qint64 rowID(bool Host, const QString &Guid)
    {
        // Row IDs belong to one database, so the ID is looked up on the side being edited. An
        // unknown GUID gives 0.
        return rows(
            Host, QStringLiteral("SELECT [ID] FROM [Checklists] WHERE [UniqueID] = ?1"), { Guid })
            .value(0)
            .toLongLong();
    }
    bool live(bool Host, const QString &Guid)
    {
        // A NULL State counts as live. A row this side does not have gives an empty string and so
        // counts as not live, which keeps the app from editing a row that so far exists on the
        // host alone, and the other way round.
        return rows(Host,
                   QStringLiteral(
                       "SELECT IFNULL([State], 0) FROM [Checklists] WHERE [UniqueID] = ?1"),
                   { Guid })
                   .value(0)
            == QStringLiteral("0");
    }
    void remember(const QString &Row, const QString &What, const QString &Sql, const QString &Key,
        const QString &Value)
    {
        // A later edit of the same field replaces the earlier one whichever side made it, so the
        // last edit in true time is the one expected.
        FLast[What + Key] = { Row, Sql, Sql, Key, Value, What };
    }
    void touchRow(bool Host, const QString &Guid)
    {
        // The statements on Values write no stamp of their own. Without this one on the owning
        // row, nothing in the row would mark the value's change.
        exec(Host,
            QStringLiteral("UPDATE [Checklists] SET [ChangedData] = ?1 WHERE [UniqueID] = ?2"),
            { stamp(Host), Guid });
    }

    // Makes one random edit on the given side. Kinds that lack something to work on call edit()
    // again, which draws both row and kind afresh at the same minute.
    void edit(bool Host)
    {
        const QString side = Host ? QStringLiteral("host") : QStringLiteral("app");
        QString row = FRows[pick(FRows.size())];
        // Up to eight further draws look for a row that is live on this side; after that the turn
        // passes without an edit.
        for (int tries = 0; tries < 8 && !live(Host, row); ++tries)
            row = FRows[pick(FRows.size())];
        if (!live(Host, row))
            return;
        const QString note = QStringLiteral("%1 %2").arg(side).arg(FSeconds);
        const std::uint32_t kind = pick(10);
        Log << QStringLiteral("%1 t=%2 kind %3 row %4").arg(side).arg(FSeconds).arg(kind).arg(row);
        switch (kind) {
        case 0: // a note
            exec(Host,
                QStringLiteral("UPDATE [Checklists] SET [Note] = ?1, [ChangedData] = ?2 WHERE "
                               "[UniqueID] = ?3"),
                { note, stamp(Host), row });
            remember(row, QStringLiteral("note"),
                QStringLiteral("SELECT [Note] FROM [Checklists] WHERE [UniqueID] = ?1"), row, note);
            break;
        case 1: { // a value added
            // The value gets its own GUID, and a second one for ValueID. Its list and fill come
            // from the owning row, so the insert does nothing if that row is missing.
            const QString guid = newGuid();
            exec(Host,
                QStringLiteral("INSERT INTO [Values] ([UniqueID], [ItemID], [ListID], [FillID], "
                               "[ValueID], [CopyState], [Type], [Data], [Sort]) SELECT ?1, [ID], "
                               "[ListID], [FillID], ?2, 2, 1, ?3, 7 FROM [Checklists] WHERE "
                               "[UniqueID] = ?4"),
                { guid, newGuid(), note, row });
            touchRow(Host, row);
            FValues[Host].append({ guid, row });
            remember(row, QStringLiteral("value"),
                QStringLiteral("SELECT [Data] FROM [Values] WHERE [UniqueID] = ?1"), guid, note);
            break;
        }
        case 2: { // a value changed (one of the row's, or one added before)
            // Takes the row's value with the lowest ID. A row without values leads to a new draw.
            QString guid = rows(Host,
                QStringLiteral("SELECT v.[UniqueID] FROM [Values] v JOIN [Checklists] c ON c.[ID] "
                               "= v.[ItemID] WHERE c.[UniqueID] = ?1 ORDER BY v.[ID] LIMIT 1"),
                { row })
                               .value(0);
            if (guid.isEmpty())
                return edit(Host);
            exec(Host, QStringLiteral("UPDATE [Values] SET [Data] = ?1 WHERE [UniqueID] = ?2"),
                { note, guid });
            touchRow(Host, row);
            remember(row, QStringLiteral("value"),
                QStringLiteral("SELECT [Data] FROM [Values] WHERE [UniqueID] = ?1"), guid, note);
            break;
        }
        case 3: { // a row added below a heading
            const QString guid = newGuid();
            const QString heading = FHeadings[pick(FHeadings.size())];
            const QVariant at = stamp(Host);
            exec(Host,
                QStringLiteral("INSERT INTO [Checklists] ([UniqueID], [ParentID], [ItemID], "
                               "[ListID], [FillID], [CopyState], [Created], [ChangedItem], "
                               "[ChangedData], [ChangedSort], [Type], [Sort], [Text], [Note]) "
                               "SELECT ?1, [ID], 0, [ListID], [FillID], 2, ?2, ?2, ?2, ?2, 3, ?3, "
                               "'Neue Zeile', ?4 FROM [Checklists] WHERE [UniqueID] = ?5"),
                { guid, at, int(500 + pick(100)), note, heading });
            // Later edits on either side may now draw this row. live() turns it down on a side
            // that does not have it.
            FRows << guid;
            remember(guid, QStringLiteral("note"),
                QStringLiteral("SELECT [Note] FROM [Checklists] WHERE [UniqueID] = ?1"), guid,
                note);
            break;
        }
        case 4: { // a row deleted
            const QVariant at = stamp(Host);
            // The values hang on the numeric ID, so it is fetched first. The row itself stays as a
            // marker with State 1, without parent or contents, so that the other side can learn of
            // the delete.
            const qint64 id = rowID(Host, row);
            exec(Host, QStringLiteral("DELETE FROM [Values] WHERE [ItemID] = ?1"), { id });
            exec(Host,
                QStringLiteral("UPDATE [Checklists] SET [State] = 1, [Sort] = NULL, [Text] = NULL, "
                               "[Base] = NULL, [Note] = NULL, [Bool] = NULL, [ChangedItem] = ?1, "
                               "[ChangedSort] = ?1, [ParentID] = NULL WHERE [ID] = ?2"),
                { at, id });
            // Earlier edits of this row, from both sides and including its values and pictures,
            // end with the delete and must not be reported as lost. From here on the row's State
            // is what is expected. erase() returns the next entry, so the loop must not advance a
            // second time.
            for (auto it = FLast.begin(); it != FLast.end();)
                it = it->Row == row ? FLast.erase(it) : std::next(it);
            remember(row, QStringLiteral("state"),
                QStringLiteral("SELECT IFNULL([State], 0) FROM [Checklists] WHERE [UniqueID] = ?1"),
                row, QStringLiteral("1"));
            break;
        }
        case 5: // moved below another heading
        case 6: { // reordered
            QString parent = rows(Host,
                QStringLiteral("SELECT p.[UniqueID] FROM [Checklists] c JOIN [Checklists] p ON "
                               "p.[ID] = c.[ParentID] WHERE c.[UniqueID] = ?1"),
                { row })
                                 .value(0);
            // A reorder keeps the parent read above and a move draws one, which may happen to be
            // the same heading. Both then share one statement.
            if (kind == 5)
                parent = FHeadings[pick(FHeadings.size())];
            const int sort = int(1 + pick(400));
            exec(Host,
                QStringLiteral("UPDATE [Checklists] SET [ParentID] = (SELECT [ID] FROM "
                               "[Checklists] WHERE [UniqueID] = ?1), [Sort] = ?2, [ChangedSort] = "
                               "?3 WHERE [UniqueID] = ?4"),
                { parent, sort, stamp(Host), row });
            // Parent and sort are checked as one text, "<heading GUID> 97" for example, so a
            // position put together from two edits does not pass.
            remember(row, QStringLiteral("position"),
                QStringLiteral("SELECT p.[UniqueID] || ' ' || c.[Sort] FROM [Checklists] c JOIN "
                               "[Checklists] p ON p.[ID] = c.[ParentID] WHERE c.[UniqueID] = ?1"),
                row, parent + QLatin1Char(' ') + QString::number(sort));
            break;
        }
        case 7: { // a picture added
            // Widths of 16 to 47 here and 50 to 79 for a replacement, so a replaced picture always
            // has other dimensions than an added one.
            const int width = 16 + int(pick(32));
            const QByteArray bytes = PellixTestDatabases::Jpeg(width, 16, 0);
            const qint64 id = rowID(Host, row);
            QString guid;
            if (Host) {
                guid = FData.AddHostPicture(id, bytes, QStringLiteral("foto.jpg"));
            } else {
                guid = FData.AddAppPicture(
                    id, bytes, QStringLiteral("foto.jpg"), QStringLiteral("%1.jpg").arg(newGuid()));
            }
            // Puts the edit's own stamp on the new picture and clears the Server stamps, so that
            // it looks like one no exchange has handled yet.
            const QVariant at = stamp(Host);
            exec(Host,
                QStringLiteral("UPDATE [Images] SET [CreatedFile] = ?1, [CreatedData] = ?1, "
                               "[ChangedFile] = ?1, [ChangedData] = ?1, [ChangedSort] = ?1, "
                               "[ChangedFileServer] = NULL, [ChangedDataServer] = NULL, "
                               "[ChangedSortServer] = NULL WHERE [UniqueID] = ?2"),
                { at, guid });
            FPictures << guid;
            rememberPicture(row, guid, bytes.size());
            break;
        }
        case 8: { // a picture replaced
            // The empty list has to be ruled out before pick(), which cannot take a Count of 0.
            if (FPictures.isEmpty() || !pictureLive(Host, FPictures.last()))
                return edit(Host);
            const QString guid = FPictures[pick(FPictures.size())];
            if (!pictureLive(Host, guid))
                return edit(Host);
            const QByteArray bytes = PellixTestDatabases::Jpeg(50 + int(pick(30)), 20, 0);
            if (Host) {
                FData.Host().ExecSQL(QStringLiteral("UPDATE [Images] SET [File] = :p1, "
                                                    "[ChangedFile] = :p2 WHERE [UniqueID] = :p3"),
                    { bytes, stamp(true), guid });
            } else {
                const QString name = rows(false,
                    QStringLiteral("SELECT [DeviceFileName] FROM [Images] WHERE [UniqueID] = ?1"),
                    { guid })
                                         .value(0);
                // The app keeps the picture's file name and overwrites the contents. Truncate
                // matters because bytes left from a longer old file would spoil the size compared
                // later.
                QFile file(QDir(FData.ImagesPath()).filePath(name));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(bytes);
                file.close();
                exec(false,
                    QStringLiteral("UPDATE [Images] SET [ChangedFile] = ?1 WHERE [UniqueID] = ?2"),
                    { stamp(false), guid });
            }
            rememberPicture(pictureRow(Host, guid), guid, bytes.size());
            break;
        }
        default: { // a picture deleted
            if (FPictures.isEmpty())
                return edit(Host);
            const QString guid = FPictures[pick(FPictures.size())];
            if (!pictureLive(Host, guid))
                return edit(Host);
            const QString owner = pictureRow(Host, guid);
            exec(Host,
                QStringLiteral("UPDATE [Images] SET [State] = 1, [Sort] = NULL, [Name] = NULL, "
                               "[Text] = NULL, [File] = NULL, [ChangedFile] = ?1, [ChangedSort] = "
                               "?1 WHERE [UniqueID] = ?2"),
                { stamp(Host), guid });
            // The picture's size can no longer be expected once it is deleted. The key has to be
            // built as rememberPicture() builds it, "picture" followed by the GUID.
            FLast.remove(QStringLiteral("picture") + guid);
            remember(owner, QStringLiteral("picture state"),
                QStringLiteral("SELECT IFNULL([State], 0) FROM [Images] WHERE [UniqueID] = ?1"),
                guid, QStringLiteral("1"));
            break;
        }
        }
    }
    bool pictureLive(bool Host, const QString &Guid)
    {
        // As in live(), a picture missing on this side gives an empty string and counts as not
        // live.
        return rows(Host,
                   QStringLiteral("SELECT IFNULL([State], 0) FROM [Images] WHERE [UniqueID] = ?1"),
                   { Guid })
                   .value(0)
            == QStringLiteral("0");
    }
    QString pictureRow(bool Host, const QString &Guid)
    {
        return rows(Host,
            QStringLiteral("SELECT c.[UniqueID] FROM [Images] i JOIN [Checklists] c ON c.[ID] = "
                           "i.[ParentID] WHERE i.[UniqueID] = ?1"),
            { Guid })
            .value(0);
    }
    // The host holds a picture's bytes in [File], the app in a file under Images.
    void rememberPicture(const QString &Row, const QString &Guid, qsizetype Size)
    {
        // The host query answers with a byte count and the app query with a file name, which
        // AppPictureSize() has to turn into a size before it can be compared with Value.
        LastEdit e { Row,
            QStringLiteral("SELECT LENGTH([File]) FROM [Images] WHERE [UniqueID] = ?1"),
            QStringLiteral("SELECT [DeviceFileName] FROM [Images] WHERE [UniqueID] = ?1"), Guid,
            QString::number(Size), QStringLiteral("picture") };
        FLast[e.What + Guid] = e;
        FPictureSizes[Guid] = Size;
    }

    // Held by reference, so the databases must outlive this object.
    PellixTestDatabases &FData;
    std::mt19937 FRandom;
    QStringList FRows, FHeadings, FPictures;
    QList<std::pair<QString, QString>> FValues[2];
    QHash<QString, qsizetype> FPictureSizes;
    QHash<QString, LastEdit> FLast;
    // Seconds added to the app's clock alone; set at most once per Make(), before the first edit.
    int FOffset = 0;
    // Seconds since 10:00 on the true clock both sides share.
    int FSeconds = 0;

public:
    // The app's picture as its file's size (the check reads sizes on both sides).
    QString AppPictureSize(const QString &DeviceFileName) const
    {
        // A file that does not exist gives an empty string. That equals no recorded size, so the
        // picture stays among the lost edits.
        QFile file(QDir(FData.ImagesPath()).filePath(DeviceFileName));
        return file.exists() ? QString::number(file.size()) : QString();
    }
};

// The GUIDs of the rows below Row whose status is a difference; with OnlyUnresolved only those
// a run leaves alone (conflicts and deletes).
void CollectShown(
    const synchronisation::TSyncTreeData *Row, bool OnlyUnresolved, QSet<QString> &Shown);
// After the run and the second comparison (Shown: the rows the comparisons showed as
// conflicts, deletes or differences): no edit is lost, and both sides hold the same rows
// except the shown ones. Leaves the app database closed.
void CheckNothingLostAndAlike(
    PellixTestDatabases &Data, RandomEdits &Edits, const QSet<QString> &Shown);

} // namespace pellixtest
