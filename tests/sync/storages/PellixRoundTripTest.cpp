// Every row of a real checklist database copied through the records into an app database and
// from there into a new checklist database: each column arrives, or follows its stated rule.

#include "PellixTestDatabases.h"

#include "platform/pictures/ExifOrientation.h"
#include "sync/core/AppContext.h"

#include <QImage>
#include <QTemporaryFile>

#include <gtest/gtest.h>

using namespace pellixtest;

namespace {

const QStringList Tables = { "Strukture", "Checklists", "Values", "Images" };

QByteArray hostBlob(PellixTestDatabases &d, const QString &Column, const QString &GuID)
{
    db::TDatabaseQuery *q = d.Host().OpenSQL(
        QStringLiteral("SELECT [%1] FROM [Images] WHERE [UniqueID] = :p1").arg(Column), { GuID });
    const QByteArray bytes = q->Eof() ? QByteArray() : q->FieldAsBlob(0);
    q->Close();
    return bytes;
}

int orientationOf(const QByteArray &Bytes)
{
    QTemporaryFile file;
    file.open();
    file.write(Bytes);
    file.close();
    return platform::pictures::ReadExifOrientation(file.fileName());
}

} // namespace

TEST(PellixRoundTripTest, HostToAppAndBackKeepsEveryColumn)
{
    PellixTestDatabases host;
    host.CreateHost();
    host.CreateApp();
    const int count = host.CopyAll(host, true);
    EXPECT_GT(count, 40);
    for (const QString &table : Tables) {
        const QStringList rows = host.Dump(true, table);
        EXPECT_FALSE(rows.isEmpty()) << table.toStdString();
        EXPECT_TRUE(host.Dump(false, table) == rows)
            << "host to app: " << table.toStdString() << "\n"
            << PellixTestDatabases::Difference(rows, host.Dump(false, table));
    }

    PellixTestDatabases back;
    back.CreateBareHost();
    EXPECT_EQ(host.CopyAll(back, false), count);
    for (const QString &table : Tables)
        EXPECT_TRUE(back.Dump(true, table) == host.Dump(true, table))
            << "app to host: " << table.toStdString() << "\n"
            << PellixTestDatabases::Difference(host.Dump(true, table), back.Dump(true, table));

    // Pictures: the upright one arrives byte for byte, the turned one upright, each with a
    // PNG preview whose longer side is the thumbnail size.
    ASSERT_EQ(host.HostPictures.size(), 2);
    EXPECT_EQ(
        hostBlob(back, "File", host.HostPictures[0]), hostBlob(host, "File", host.HostPictures[0]));
    const QByteArray turned = hostBlob(back, "File", host.HostPictures[1]);
    const QImage upright = QImage::fromData(turned);
    EXPECT_EQ(upright.size(), QSize(48, 64));
    EXPECT_LE(orientationOf(turned), 1);
    // The left half of the picture was red: after a quarter turn clockwise it is at the top.
    EXPECT_GT(qRed(upright.pixel(24, 5)), 200);
    EXPECT_LT(qRed(upright.pixel(24, 58)), 60);
    for (const QString &guid : host.HostPictures) {
        const QByteArray icon = hostBlob(back, "Icon", guid);
        EXPECT_TRUE(icon.startsWith("\x89PNG"));
        const QImage preview = QImage::fromData(icon);
        EXPECT_EQ(
            std::max(preview.width(), preview.height()), synchronisation::TAppContext::ThumbSize);
    }
}

TEST(PellixRoundTripTest, StampsArriveInWholeSecondsAsLocalTime)
{
    PellixTestDatabases d;
    d.CreateHost(false);
    d.CreateApp();
    d.CopyAll(d, true);
    // The host's 3 May 2024 10:20:01 UTC is 12:20:01 summer time in Berlin on the app.
    EXPECT_EQ(d.AppRows(QStringLiteral("SELECT [ChangedItem], [ChangedItemServer], [Created] FROM "
                                       "[Strukture] WHERE [UniqueID] = ?1"),
                  { ProjectGuID }),
        QStringList({ "2024-05-03 12:20:01|2024-05-03 12:20:01|2024-05-01 12:20:05" }));
}

TEST(PellixRoundTripTest, ZeroesAndEmptyTextsArriveAsNull)
{
    PellixTestDatabases d;
    d.CreateHost(false);
    d.CreateApp();
    d.CopyAll(d, true);
    // A folder has type 0 and state 0; design rows have colour 0 and state 0 but keep their
    // copy state 0.
    EXPECT_EQ(d.AppRows(QStringLiteral("SELECT [Type], [State], [Meta], [ParentID] FROM "
                                       "[Strukture] WHERE [UniqueID] = ?1"),
                  { FolderGuID }),
        QStringList({ "<NULL>|<NULL>|<NULL>|-2" }));
    EXPECT_EQ(d.AppRows(QStringLiteral(
                  "SELECT DISTINCT [HighlightBackColor] IS NULL, [State] IS NULL, [CopyState] FROM "
                  "[Checklists] WHERE [CopyState] = 0")),
        QStringList({ "1|1|0" }));
    // Rows at the top of the template tree keep -1.
    EXPECT_EQ(d.AppRows(QStringLiteral("SELECT DISTINCT [ParentID] FROM [Strukture] WHERE [ID] "
                                       "NOT IN (SELECT [ID] FROM [Strukture] WHERE [ParentID] > "
                                       "0) ORDER BY 1")),
        QStringList({ "-2", "-1" }));
}
