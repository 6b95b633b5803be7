/*
 * Walks a comparison tree for the rows still shown as different, and checks both databases after a
 * run against the recorded edits. A GUID set of the kind CollectShown fills exempts rows in two
 * places in CheckNothingLostAndAlike: Edits.Lost() skips edits by their row, and the table dumps
 * drop each line that mentions such a GUID.
 */
#include "RandomEdits.h"

#include "PellixComparison.h"

#include "db/DatabaseValues.h"
#include "platform/rtl/DateTime.h"
#include "sync/core/SyncTreeData.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace synchronisation;

namespace pellixtest {

void CollectShown(const TSyncTreeData *Row, bool OnlyUnresolved, QSet<QString> &Shown)
{
    for (int i = 0; i < Row->ItemCount(); ++i) {
        const TSyncTreeData *child = Row->Items(i);
        const TSyncItmStatus status = child->ItmStatus();
        const bool unresolved = status == syncItmStat_Conflict || status == syncItmStat_DeletedLocal
            || status == syncItmStat_DeletedOther || status == syncItmStat_DeletedBoth;
        // Lost() looks the row's GUID text up in this set, so the form without braces has to match
        // the databases' UniqueID. GUIDs are added to what the set already holds.
        if (unresolved
            || (!OnlyUnresolved && status != syncItmStat_Identical
                && status != syncItmStat_Unknown))
            Shown << child->GuID().toString(QUuid::WithoutBraces);
        CollectShown(child, OnlyUnresolved, Shown);
    }
}

void CheckNothingLostAndAlike(
    PellixTestDatabases &Data, RandomEdits &Edits, const QSet<QString> &Shown)
{
    // The app's pictures compare by file size: the check above reads the name, so map it.
    QStringList lost = Edits.Lost(Shown);
    // Runs backwards so that removeAt() does not shift lines still to be visited. From "picture of
    // G: 812, host 640, app a.jpg" it takes a.jpg and 812, and drops the line if that file has 812
    // bytes.
    for (qsizetype i = lost.size() - 1; i >= 0; --i) {
        const QString line = lost[i];
        if (!line.startsWith(QStringLiteral("picture of ")))
            continue;
        const QString app = line.section(QStringLiteral(", app "), 1);
        const QString value = line.section(QStringLiteral(": "), 1).section(QLatin1Char(','), 0, 0);
        if (Edits.AppPictureSize(app) == value)
            lost.removeAt(i);
    }
    EXPECT_EQ(lost, QStringList()) << "lost edits";

    // Both sides alike except the rows still shown as differences.
    Data.App().Open(Data.AppPath());
    for (const QString table : { "Checklists", "Values", "Images" }) {
        const auto keep = [&Shown](const QString &Line) {
            for (const QString &guid : Shown)
                if (Line.contains(guid))
                    return false;
            return true;
        };
        QStringList host = WithoutServerStamps(table, Data.Dump(true, table));
        QStringList app = WithoutServerStamps(table, Data.Dump(false, table));
        host.removeIf([&](const QString &L) { return !keep(L); });
        app.removeIf([&](const QString &L) { return !keep(L); });
        EXPECT_EQ(host, app) << table.toStdString() << "\n"
                             << PellixTestDatabases::Difference(host, app);
    }
    Data.App().Close();
}

} // namespace pellixtest
