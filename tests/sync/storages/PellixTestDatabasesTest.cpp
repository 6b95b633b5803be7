/*
 * Builds the shared test databases and sample JPEGs and reads them back, so a broken setup shows
 * here directly. One test queries a host and an app database held by the same object; the other
 * needs no database.
 */
#include "PellixTestDatabases.h"

#include "platform/pictures/ExifOrientation.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryFile>

#include <gtest/gtest.h>

using namespace pellixtest;

// The shared fixture itself: what the record and storage tests rely on being there.
TEST(PellixTestDatabasesTest, HostAndAppDatabasesHoldWhatTheTestsExpect)
{
    PellixTestDatabases d;
    d.CreateHost();
    d.CreateApp();
    // Rows come back in [ID] order, whatever the order of the bound GUIDs. The folder's "0" means
    // its [ParentID] is not NULL, as NULL > 0 would give "<NULL>".
    EXPECT_EQ(d.HostRows(QStringLiteral("SELECT [Type], [ParentID] > 0 FROM [Strukture] WHERE "
                                        "[UniqueID] IN (:p1, :p2, :p3, :p4) ORDER BY [ID]"),
                  { FolderGuID, ProjectGuID, LinkFillGuID, CopyFillGuID }),
        QStringList({ "<NULL>|0", "1|1", "3|1", "4|1" }));
    EXPECT_GT(d.CopyValueRowID, 0);
    EXPECT_GT(d.CopyPictureRowID, 0);
    EXPECT_EQ(d.HostRows(QStringLiteral("SELECT COUNT(*) FROM [Values] WHERE [ItemID] = :p1"),
                  { d.CopyValueRowID }),
        QStringList({ "3" }));
    EXPECT_GT(d.HostRows(QStringLiteral("SELECT COUNT(*) FROM [Checklists] WHERE [CopyState] = 1"))
                  .value(0)
                  .toInt(),
        0);
    ASSERT_EQ(d.HostPictures.size(), 2);
    EXPECT_EQ(d.AppRows(QStringLiteral("SELECT [value] FROM [DatabaseMeta] ORDER BY [ID]")),
        QStringList({ "29", AppInstanceGuID, "1.0" }));
    EXPECT_EQ(d.AppContext().FDatabaseVersion, 29);
    EXPECT_TRUE(d.App().ColumnExits(QStringLiteral("Images"), QStringLiteral("DeviceFileName")));
}

TEST(PellixTestDatabasesTest, JpegCarriesItsOrientation)
{
    for (int orientation : { 1, 6 }) {
        const QByteArray bytes = PellixTestDatabases::Jpeg(40, 20, orientation);
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(bytes);
        // Closing flushes the buffered bytes before the reader opens the file by name; the file
        // itself stays until the object goes.
        file.close();
        EXPECT_EQ(platform::pictures::ReadExifOrientation(file.fileName()), orientation);
        // A readable orientation tag does not prove that the picture data decodes.
        EXPECT_FALSE(QImage::fromData(bytes).isNull());
    }
}
