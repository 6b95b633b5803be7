// The one path rule of the file-access handlers: a table of app paths as a device and as a
// backup folder read them, and the backup folder's handler on a real folder for each.
#include "AppPathCases.h"

#include "platform/rtl/Streams.h"
#include "sync/core/SyncHddIOHandler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace synchronisation;

TEST(SplitAppPath, EachPlaceReadsTheTableAsListed)
{
    for (const apppaths::Case &c : apppaths::Cases) {
        SCOPED_TRACE(apppaths::Shown(c.path));
        QStringList names { "left over" };
        EXPECT_EQ(SplitAppPath(c.path, TAppPathPlace::Device, names), !c.device.isEmpty());
        EXPECT_EQ(names, c.device);
        names = QStringList { "left over" };
        EXPECT_EQ(SplitAppPath(c.path, TAppPathPlace::BackupFolder, names), !c.backup.isEmpty());
        EXPECT_EQ(names, c.backup);
    }
}

// Every path the rule takes for a backup folder reaches the file below the folder's names;
// every one it refuses is a missing file, and nothing is written for it.
TEST(SplitAppPath, TheBackupFolderMapsAndRefusesAsTheRuleSays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = QFileInfo(dir.filePath("Backup")).absoluteFilePath();
    ASSERT_TRUE(QDir().mkpath(base));
    {
        QFile database(base + "/AppData.db3");
        ASSERT_TRUE(database.open(QIODevice::WriteOnly));
    }
    TSyncHddIOHandler handler(base + "/AppData.db3", "BackupFolder");
    const QString canonical = QFileInfo(base).canonicalFilePath();
    for (const apppaths::Case &c : apppaths::Cases) {
        SCOPED_TRACE(apppaths::Shown(c.path));
        const QString mapped = handler.MapPath(c.path);
        if (c.backup.isEmpty()) {
            EXPECT_TRUE(mapped.isEmpty()) << mapped.toStdString();
            platform::rtl::TMemoryStream stream(QByteArray("written"));
            EXPECT_FALSE(handler.PutFile(c.path, stream));
            EXPECT_FALSE(handler.ExistsFile(c.path));
        } else {
            EXPECT_EQ(mapped, canonical + "/" + c.backup.join("/"));
        }
    }
    // Nothing was made beside the backup folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList { "Backup" });
}
