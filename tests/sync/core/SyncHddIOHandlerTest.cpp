/*
 * Exercises a storage handler that maps relative paths onto a backup folder, using real files in a
 * temporary folder. The fixture builds two sibling folders, one that belongs to the handler and
 * one that it must never reach, and the tests compare the files on disk and the stream contents
 * after the calls. A missing file or a refused path mostly gives false, while a size query, a bad
 * constructor argument or a failing source throws. A failed transfer must leave the earlier
 * content as it was.
 */
#include "sync/core/SyncHddIOHandler.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace synchronisation;
using platform::rtl::TMemoryStream;

namespace {

// Returns void because the ASSERT macros need that; a failed one ends this helper but not the
// calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile does not create missing parent folders itself.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Gives a marker for a file that cannot be opened, so that it differs from an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A source that fails after its first bytes, as a full disk or a lost device would.
class FailingStream : public TMemoryStream
{
public:
    using TMemoryStream::TMemoryStream;
    // The first read hands out at most 3 bytes and moves the position; the next one finds it above
    // 0 and throws. From "partial content" the reader gets "par" and then the error.
    std::int64_t Read(void *buffer, std::int64_t count) override
    {
        if (Position() > 0)
            throw platform::rtl::EReadError(QStringLiteral("Stream read error"));
        return TMemoryStream::Read(buffer, std::min<std::int64_t>(count, 3));
    }
};

class SyncHddIOHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        base = root.filePath("Backup");
        outside = root.filePath("Outside");
        QDir().mkpath(outside);
        writeFile(base + "/AppData.db3", "database");
        writeFile(base + "/Images/x.jpg", "picture");
        writeFile(outside + "/secret.txt", "secret");
        // The handler is given the database file and derives its base folder from it.
        handler = std::make_unique<TSyncHddIOHandler>(base + "/AppData.db3", "BackupFolder");
    }

    QTemporaryDir root;
    QString base, outside;
    std::unique_ptr<TSyncHddIOHandler> handler;
};

TEST_F(SyncHddIOHandlerTest, CreateTakesTheFolderOfTheDatabase)
{
    EXPECT_EQ(handler->BasePath(), base);
    EXPECT_EQ(handler->OriginalPath(), base + "/AppData.db3");
    EXPECT_EQ(handler->DisplayText(), base);
    EXPECT_EQ(handler->DisplayID(), "BackupFolder");
    EXPECT_EQ(handler->IconIndex(), 61);
    EXPECT_EQ(handler->InitialisationState(), syncInitOK);
    EXPECT_FALSE(handler->IsDisconnected());
    EXPECT_TRUE(handler->CanStartSync());
    EXPECT_THROW(TSyncHddIOHandler("", "BackupFolder"), platform::rtl::EArgumentException);
    // A '|' is legal in a Unix file name, yet the constructor rejects it.
    EXPECT_THROW(TSyncHddIOHandler("a|b/c.db3", "BackupFolder"), platform::rtl::EArgumentException);
}

TEST_F(SyncHddIOHandlerTest, PathsMapBelowTheBaseFolder)
{
    // Whatever the current folder is.
    const QString previous = QDir::currentPath();
    // With another current folder, a path resolved against it instead of the base would miss the
    // database. The setting is process-wide, so it is put back after the loop.
    QDir::setCurrent(outside);
    // The size 8 is the length of "database".
    for (const QString path : { "AppData.db3", "/AppData.db3", "\\AppData.db3", "./AppData.db3" })
        EXPECT_EQ(handler->GetFileSize(path), 8) << path.toStdString();
    QDir::setCurrent(previous);

    for (const QString path :
        { "Images/x.jpg", "/Images/x.jpg", "\\Images\\x.jpg", "Images//x.jpg" }) {
        // A fresh stream for each spelling, because GetFile writes at the current position and
        // would otherwise append.
        TMemoryStream stream;
        ASSERT_TRUE(handler->GetFile(path, stream)) << path.toStdString();
        EXPECT_EQ(stream.Data(), "picture") << path.toStdString();
    }
}

TEST_F(SyncHddIOHandlerTest, PathsLeavingTheBaseFolderAreRefused)
{
    // A link from inside the backup folder to a folder and to a file outside it.
    ASSERT_TRUE(QFile::link(outside, base + "/link"));
    ASSERT_TRUE(QFile::link(outside + "/secret.txt", base + "/secret-link.txt"));
    // Outside lies next to Backup, so this path names an existing file; a false result therefore
    // means refusal, not absence.
    const QString dotdot = QString("../") + QFileInfo(outside).fileName() + "/secret.txt";
    // Covers climbing with "..", absolute paths, drive and share names, links and the base folder
    // itself. "Images/../../" goes up once to the base and once more out of it. The mid(1) drops
    // the slash of the absolute path, so exactly two slashes lead it: one is stripped and the rest
    // is still absolute.
    const QString refused[] = {
        dotdot,
        "/" + dotdot,
        "Images/../../" + QFileInfo(outside).fileName() + "/secret.txt",
        "..\\" + QFileInfo(outside).fileName() + "\\secret.txt",
        "//" + outside.mid(1) + "/secret.txt", // absolute after the one leading separator
        "\\\\server\\share\\secret.txt",
        "C:\\secret.txt",
        "c:/secret.txt",
        "link/secret.txt",
        // Cleaned as text this lies inside the folder, but the file system follows the link
        // before it goes up: the file would land in the outside folder.
        "link/../" + QFileInfo(outside).fileName() + "/planted.txt",
        "secret-link.txt",
        "",
        "/",
    };
    for (const QString &path : refused) {
        SCOPED_TRACE(path.toStdString());
        // Both start with the opposite of the expected result, which proves that GetInfo writes
        // them.
        bool exists = true;
        platform::rtl::TDateTime edit = 1;
        // True here means the question was answered; the answer is that no such file exists.
        EXPECT_TRUE(handler->GetInfo(path, exists, edit));
        EXPECT_FALSE(exists);
        EXPECT_EQ(edit, 0);
        EXPECT_FALSE(handler->ExistsFile(path));
        TMemoryStream stream;
        EXPECT_FALSE(handler->GetFile(path, stream));
        EXPECT_EQ(stream.Size(), 0);
        // A size has no value to spare for "no file", so this call throws where the others return
        // false.
        EXPECT_THROW(handler->GetFileSize(path), platform::rtl::EInOutError);
        TMemoryStream evil(QByteArray("overwritten"));
        EXPECT_FALSE(handler->PutFile(path, evil));
        EXPECT_FALSE(handler->RemoveFile(path));
        // The path is tried as source and as target, each time with an acceptable name on the
        // other side, so the refusal must come from the path under test.
        EXPECT_FALSE(handler->RenameFile(path, "stolen.txt"));
        EXPECT_FALSE(handler->RenameFile("AppData.db3", path));
        EXPECT_FALSE(handler->ReplaceFile(path, "AppData.db3"));
        EXPECT_FALSE(handler->ReplaceFile("AppData.db3", path));
    }
    EXPECT_EQ(readFile(outside + "/secret.txt"), "secret");
    // The listing also shows hidden files, so a planted file or a leftover temporary one would be
    // noticed.
    EXPECT_EQ(QDir(outside).entryList(QDir::Files | QDir::Hidden), QStringList { "secret.txt" });
    EXPECT_EQ(readFile(base + "/AppData.db3"), "database");
    EXPECT_FALSE(QFile::exists(base + "/stolen.txt"));

    // A link that stays inside the folder is fine.
    ASSERT_TRUE(QFile::link(base + "/Images", base + "/Pictures"));
    // What counts is where the link leads, not that it is a link.
    EXPECT_TRUE(handler->ExistsFile("Pictures/x.jpg"));
}

TEST_F(SyncHddIOHandlerTest, InfoAndSize)
{
    bool exists = true;
    platform::rtl::TDateTime edit = 1;
    EXPECT_TRUE(handler->GetInfo("missing.db3", exists, edit));
    EXPECT_FALSE(exists);
    EXPECT_EQ(edit, 0);

    EXPECT_TRUE(handler->GetInfo("/AppData.db3", exists, edit));
    EXPECT_TRUE(exists);
    const double expected
        = platform::rtl::FromQDateTime(QFileInfo(base + "/AppData.db3").lastModified());
    // A TDateTime counts days, so 1e-9 is about 0.09 milliseconds, and the 1.0 / 24 below is one
    // hour.
    EXPECT_NEAR(edit, expected, 1e-9);
    EXPECT_NEAR(edit, platform::rtl::Now(), 1.0 / 24);

    EXPECT_THROW(handler->GetFileSize("missing.db3"), platform::rtl::EInOutError);
    EXPECT_TRUE(handler->ExistsFile("Images/x.jpg"));
    EXPECT_FALSE(handler->ExistsFile("Images")); // a folder is no file
}

TEST_F(SyncHddIOHandlerTest, GetFileAppendsAtThePosition)
{
    TMemoryStream stream(QByteArray("head:"));
    // Without this seek the file would be written over "head:" instead of after it.
    stream.Seek(0, platform::rtl::TSeekOrigin::soEnd);
    ASSERT_TRUE(handler->GetFile("AppData.db3", stream));
    EXPECT_EQ(stream.Data(), "head:database");
    EXPECT_FALSE(handler->GetFile("missing.db3", stream));
    EXPECT_EQ(stream.Data(), "head:database");
}

TEST_F(SyncHddIOHandlerTest, PutFileStoresTheRestOfTheStreamInNewFolders)
{
    TMemoryStream stream(QByteArray("skip:payload"));
    // "skip:" takes 5 bytes, so the stored part starts at "payload".
    stream.SetPosition(5);
    ASSERT_TRUE(handler->PutFile("/New/Deeper/file.bin", stream));
    EXPECT_EQ(readFile(base + "/New/Deeper/file.bin"), "payload");

    // Shorter than "database", so old bytes left behind the new content would show up.
    TMemoryStream replacement(QByteArray("new"));
    ASSERT_TRUE(handler->PutFile("AppData.db3", replacement));
    EXPECT_EQ(readFile(base + "/AppData.db3"), "new");

    // The backup folder itself is made again when it was removed.
    ASSERT_TRUE(QDir(base).removeRecursively());
    // The earlier PutFile read the stream to its end; without rewinding, nothing would be left to
    // store.
    replacement.SetPosition(0);
    ASSERT_TRUE(handler->PutFile("Images/y.jpg", replacement));
    EXPECT_EQ(readFile(base + "/Images/y.jpg"), "new");
}

TEST_F(SyncHddIOHandlerTest, FailedPutFileKeepsTheOldFile)
{
    FailingStream broken(QByteArray("partial content"));
    // An error of the source stream reaches the caller unchanged instead of becoming a false
    // result.
    EXPECT_THROW(handler->PutFile("AppData.db3", broken), platform::rtl::EReadError);
    EXPECT_EQ(readFile(base + "/AppData.db3"), "database");
    // No temporary file is left behind.
    EXPECT_EQ(QDir(base).entryList(QDir::Files | QDir::Hidden), QStringList { "AppData.db3" });
}

TEST_F(SyncHddIOHandlerTest, RenameNeverReplaces)
{
    writeFile(base + "/SynData.db3", "upload");
    // The target exists, so the rename is refused and both files keep their content. That is why
    // the upload sequence below removes the old file first.
    EXPECT_FALSE(handler->RenameFile("SynData.db3", "AppData.db3"));
    EXPECT_EQ(readFile(base + "/AppData.db3"), "database");
    EXPECT_EQ(readFile(base + "/SynData.db3"), "upload");

    // The upload sequence of a device-database storage.
    ASSERT_TRUE(handler->RemoveFile("AppData.db3"));
    ASSERT_TRUE(handler->RenameFile("/SynData.db3", "AppData.db3"));
    EXPECT_EQ(readFile(base + "/AppData.db3"), "upload");
    EXPECT_FALSE(handler->ExistsFile("SynData.db3"));
    EXPECT_FALSE(handler->RenameFile("SynData.db3", "Other.db3")); // gone
    EXPECT_FALSE(handler->RemoveFile("SynData.db3"));
}

// The backup folder's upload: one rename over the old file, which is never missing meanwhile.
TEST_F(SyncHddIOHandlerTest, ReplaceTakesTheOldFilesPlaceInOneStep)
{
    // A missing source is noticed before the target is touched.
    EXPECT_FALSE(handler->ReplaceFile("SynData.db3", "AppData.db3")); // nothing to put there
    EXPECT_EQ(readFile(base + "/AppData.db3"), "database");
    writeFile(base + "/SynData.db3", "upload");
    ASSERT_TRUE(handler->ReplaceFile("/SynData.db3", "AppData.db3"));
    EXPECT_EQ(readFile(base + "/AppData.db3"), "upload");
    // The source was moved, not copied, so only the target remains. The Images folder is not
    // listed because the filter takes files only.
    EXPECT_EQ(QDir(base).entryList(QDir::Files | QDir::Hidden), QStringList { "AppData.db3" });
    // Into a free place as well.
    writeFile(base + "/SynData.db3", "second");
    ASSERT_TRUE(handler->ReplaceFile("SynData.db3", "Other.db3"));
    EXPECT_EQ(readFile(base + "/Other.db3"), "second");
    EXPECT_FALSE(handler->ExistsFile("SynData.db3"));
}

TEST_F(SyncHddIOHandlerTest, CopiesToAndFromLocalFiles)
{
    // Work/Copy does not exist yet; GetFile has to create it.
    const QString local = root.filePath("Work/Copy/AppData.db3");
    ASSERT_TRUE(handler->GetFile("AppData.db3", local));
    EXPECT_EQ(readFile(local), "database");

    // A failed fetch leaves the earlier local copy as it was.
    EXPECT_FALSE(handler->GetFile("missing.db3", local));
    EXPECT_EQ(readFile(local), "database");
    // The failed fetch must not leave a partly written file beside the copy either.
    EXPECT_EQ(QDir(QFileInfo(local).absolutePath()).entryList(QDir::Files | QDir::Hidden),
        QStringList { "AppData.db3" });

    writeFile(local, "changed locally");
    ASSERT_TRUE(handler->PutFile("SynData.db3", local));
    EXPECT_EQ(readFile(base + "/SynData.db3"), "changed locally");
    // A local source that cannot be opened throws, unlike a missing file inside the backup folder,
    // which gives false.
    EXPECT_THROW(
        handler->PutFile("SynData.db3", root.filePath("none")), platform::rtl::EFOpenError);
}

// Reaches the handler's disconnect notice the way a device subclass does.
class DisconnectingHandler : public TSyncHddIOHandler
{
public:
    using TSyncHddIOHandler::TSyncHddIOHandler;
    void LoseConnection() { DoDisconnected(); }
};

TEST_F(SyncHddIOHandlerTest, DisconnectNoticeSwallowsTheOwnersError)
{
    DisconnectingHandler device(base + "/AppData.db3", "BackupFolder");
    TSyncStorageIOHandler *told = nullptr;
    // The handler is recorded before the throw, which proves that the callback ran. The error is a
    // standard exception, so swallowing only the platform's own type would not be enough.
    device.SetOnDisconnect([&](TSyncStorageIOHandler *h) {
        told = h;
        throw std::runtime_error("owner failed");
    });
    EXPECT_NO_THROW(device.LoseConnection());
    EXPECT_EQ(told, &device);
    // The disconnected state holds even though the callback failed.
    EXPECT_TRUE(device.IsDisconnected());
}

} // namespace
