/*
 * Runs the reading and the writing cached file stream over small files in a temporary folder and
 * compares bytes, positions and cache bounds with fixed values. The reading tests build a file
 * whose content tells the offset, move the position and check which stretch the cache then holds.
 * The writing tests look at the file from outside the stream, while bytes are still held back and
 * again after Close or the destructor has written them. The last tests provoke failures of the
 * system and of the base class and check what is raised.
 */
#include "plan/core/CachedFileStream.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

using namespace plan;
using platform::rtl::TSeekOrigin;

namespace {

class CachedFileStream : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }

    // A file of n bytes whose byte i is i mod 251.
    QString makeFile(const QString &name, int n) const
    {
        QByteArray bytes(n, '\0');
        // The period 251 does not divide the cache size, so a byte taken from the wrong load
        // shows: offset 0 holds 0, offset 16384 holds 69.
        for (int i = 0; i < n; ++i)
            bytes[i] = char(i % 251);
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // The QFile closes as it goes out of scope, so the bytes are in the file before the caller
        // opens a stream on it.
        return path(name);
    }

    // Reads through a QFile of its own and so sees what has reached the file, not what a stream
    // still holds in its cache.
    static QByteArray fileBytes(const QString &fileName)
    {
        QFile file(fileName);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // GoogleTest builds a new fixture for each test, so no test sees another's files; the folder
    // goes with the fixture.
    QTemporaryDir dir;
};

} // namespace

TEST_F(CachedFileStream, CacheSizes)
{
    const QString file = makeFile(QStringLiteral("a.bin"), 10);
    // Zero and negative sizes both fall back to the default of 16384.
    for (int size : { 0, -5 })
        EXPECT_EQ(TReadOnlyCachedFileStream(file, size).CacheSize(), 16384) << size;
    EXPECT_EQ(TReadOnlyCachedFileStream(file, 100).CacheSize(), 100);
}

TEST_F(CachedFileStream, ReadsAreServedFromWholeCacheLoads)
{
    // 20000 bytes take two loads of the default cache: 16384 and the remaining 3616.
    const QString file = makeFile(QStringLiteral("b.bin"), 20000);
    TReadOnlyCachedFileStream stream(file);
    char buffer[16] = {};
    EXPECT_EQ(stream.Read(buffer, 1), 1);
    EXPECT_EQ(stream.CacheStart(), 0);
    EXPECT_EQ(stream.CacheEnd(), 16384);

    // Four bytes are left in the first load (16380 to 16383), so a read of ten has to cross into
    // the next load and still return ten from a single call.
    stream.SetPosition(16380);
    EXPECT_EQ(stream.Read(buffer, 10), 10);
    EXPECT_EQ(stream.CacheStart(), 16384) << "the last 6 bytes came from a second load";
    EXPECT_EQ(stream.CacheEnd(), 20000);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(static_cast<unsigned char>(buffer[i]), (16380 + i) % 251) << i;

    // Reading at the end returns 0 and leaves the end-of-file code.
    stream.Seek(0, TSeekOrigin::soEnd);
    EXPECT_EQ(stream.Position(), 20000);
    EXPECT_EQ(stream.Read(buffer, 4), 0);
    EXPECT_EQ(stream.LastError(), ERROR_HANDLE_EOF);
}

TEST_F(CachedFileStream, AlignedCacheLoadsFromTheCacheBoundary)
{
    const QString file = makeFile(QStringLiteral("c.bin"), 30000);
    char buffer[4];
    // The size 0 picks the default; the last argument turns the alignment on.
    TReadOnlyCachedFileStream aligned(file, 0, NoFileHandle, true);
    // 20000 rounds down to 16384, a multiple of the cache size, so the wanted byte lies 3616 into
    // the cache.
    aligned.SetPosition(20000);
    EXPECT_EQ(aligned.Read(buffer, 4), 4);
    EXPECT_EQ(aligned.CacheStart(), 16384);
    EXPECT_EQ(static_cast<unsigned char>(buffer[0]), 20000 % 251);

    TReadOnlyCachedFileStream plain(file);
    plain.SetPosition(20000);
    EXPECT_EQ(plain.Read(buffer, 4), 4);
    EXPECT_EQ(plain.CacheStart(), 20000);

    // An aligned load that ends before the position is the end of the file, not a loop.
    const QString shortFile = makeFile(QStringLiteral("d.bin"), 20000);
    TReadOnlyCachedFileStream atEnd(shortFile, 0, NoFileHandle, true);
    // The load starts at 16384 and gets 3616 bytes, which end exactly at 20000: nothing is left to
    // serve at this position.
    atEnd.SetPosition(20000);
    EXPECT_EQ(atEnd.Read(buffer, 4), 0);
    EXPECT_EQ(atEnd.LastError(), ERROR_HANDLE_EOF);
}

TEST_F(CachedFileStream, ViewWindowsAndBypassedCache)
{
    const QString file = makeFile(QStringLiteral("e.bin"), 1000);
    TReadOnlyCachedFileStream stream(file);
    EXPECT_THROW(stream.SetViewWindow(10, 1000), EAssertionFailed);
    EXPECT_THROW(stream.SetViewWindow(-1, 5), EAssertionFailed);
    // EXPECT_THROW does not hand over the exception, so the call is repeated to read its message;
    // that it throws is settled above.
    try {
        stream.SetViewWindow(10, 1000);
    } catch (const EAssertionFailed &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid view window"));
    }
    // From here positions count from byte 100 of the file: the end is 50, ten before it is 40, and
    // position 0 reads the value 100.
    stream.SetViewWindow(100, 50);
    EXPECT_EQ(stream.Size(), 50);
    EXPECT_EQ(stream.Seek(-10, TSeekOrigin::soEnd), 40);
    unsigned char b = 0;
    stream.SetPosition(0);
    EXPECT_EQ(stream.Read(&b, 1), 1);
    EXPECT_EQ(b, 100);

    stream.DisableReadCache();
    // The read above filled the cache. It has to be emptied for the later CacheEnd of 0 to show
    // that the next read went past it.
    stream.DropCache();
    stream.SetPosition(5);
    EXPECT_EQ(stream.Read(&b, 1), 1);
    EXPECT_EQ(b, 105);
    EXPECT_EQ(stream.CacheEnd(), 0) << "bypassed";
    stream.EnableReadCache();
    EXPECT_EQ(stream.Read(&b, 1), 1);
    EXPECT_GT(stream.CacheEnd(), 0);
    EXPECT_THROW(stream.Write(&b, 1), EAssertionFailed);
}

TEST_F(CachedFileStream, WritesGatherInTheCache)
{
    const QString file = path(QStringLiteral("w.bin"));
    {
        TWriteCachedFileStream stream(file);
        const QByteArray hundred(100, 'x');
        stream.WriteBytes(hundred);
        // The end counts the bytes still held back, so it is 100 while the file is empty.
        EXPECT_EQ(stream.Seek(0, TSeekOrigin::soEnd), 100);
        EXPECT_EQ(QFileInfo(file).size(), 0) << "nothing on disk yet";
    }
    EXPECT_EQ(QFileInfo(file).size(), 100);

    {
        // 70000 bytes fill the cache of 65280 once; the other 4720 stay in it until Close.
        TWriteCachedFileStream stream(file, 65280);
        QByteArray bytes(70000, '\0');
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i % 251);
        stream.WriteBytes(bytes);
        EXPECT_EQ(QFileInfo(file).size(), 65280) << "written back once when full";
        EXPECT_EQ(stream.CacheEnd() - stream.CacheStart(), 4720);
        stream.Close();
        EXPECT_EQ(fileBytes(file), bytes);
    }

    {
        TWriteCachedFileStream stream(file);
        stream.WriteBytes(QByteArray("0123456789"));
        // Going back replaces only the four bytes written again; the six behind them must survive
        // the write-back.
        stream.SetPosition(0);
        stream.WriteBytes(QByteArray("abcd"));
    }
    EXPECT_EQ(fileBytes(file), QByteArray("abcd456789"));
}

TEST_F(CachedFileStream, AWriteStreamReadsWhatItWrote)
{
    const QString file = path(QStringLiteral("rw.bin"));
    // The 27 bytes written next do not fit into a cache of 16, so the reads below also cover bytes
    // that had to leave it.
    TWriteCachedFileStream stream(file, 16);
    stream.WriteBytes(QByteArray("hello world, this is a plan"));
    stream.SetPosition(6);
    char buffer[5] = {};
    EXPECT_EQ(stream.Read(buffer, 5), 5);
    EXPECT_EQ(QByteArray(buffer, 5), QByteArray("world"));
    EXPECT_EQ(stream.Position(), 11);
    stream.SetPosition(0);
    // The new first byte must show in a read that follows at once, before any Close.
    stream.WriteBytes(QByteArray("J"));
    stream.SetPosition(0);
    EXPECT_EQ(stream.Read(buffer, 5), 5);
    EXPECT_EQ(QByteArray(buffer, 5), QByteArray("Jello"));

    // Cuts 27 bytes to 5; the changed first byte still has to reach the file.
    stream.SetSize(5);
    EXPECT_EQ(stream.Size(), 5);
    stream.Close();
    EXPECT_EQ(fileBytes(file), QByteArray("Jello"));
}

TEST_F(CachedFileStream, SystemFailuresCarryTheSystemMessage)
{
    const QString missing = path(QStringLiteral("missing.bin"));
    // The constructor opens the file, so the failure arises there. The system's text follows the
    // full stop without a space.
    try {
        TReadOnlyCachedFileStream stream(missing);
        FAIL() << "opened a missing file";
    } catch (const platform::rtl::EStreamError &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Cannot open %1.").arg(missing)
                + QString::fromLocal8Bit(std::strerror(ENOENT)));
    }
    const QString noFolder = path(QStringLiteral("no/such/folder/x.bin"));
    try {
        TWriteCachedFileStream stream(noFolder);
        FAIL() << "created a file in a missing folder";
    } catch (const platform::rtl::EStreamError &e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("Cannot create %1.").arg(noFolder)
                + QString::fromLocal8Bit(std::strerror(ENOENT)));
    }
}

TEST_F(CachedFileStream, AFailedWriteRaisesFromCloseAndNeverFromTheDestructor)
{
    // /dev/full is a Linux device on which a write fails for lack of space.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    {
        TWriteCachedFileStream stream(QStringLiteral("/dev/full"));
        // This call stands outside the try: the bytes have to stay in the cache, so that the
        // failure arises in Close.
        stream.WriteBytes(QByteArray(1000, 'x'));
        try {
            stream.Close();
            FAIL() << "Close did not raise";
        } catch (const platform::rtl::EStreamError &e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("FileWrite failed for /dev/full.")))
                << e.what();
        }
    }
    {
        // Without a Close the write is left to the destructor. An exception leaving it would end
        // the whole test program, not just fail this test.
        TWriteCachedFileStream stream(QStringLiteral("/dev/full"));
        stream.WriteBytes(QByteArray(10, 'x'));
    } // the destructor swallows the failure
    SUCCEED();
}

TEST_F(CachedFileStream, ASystemReadErrorRaises)
{
    // A folder opens for reading but cannot be read: the read raises instead of looking
    // like the end of the file to a reading loop.
    TReadOnlyCachedFileStream stream(dir.path());
    char buffer[4];
    if (stream.Size() == 0)
        GTEST_SKIP() << "the file system reports folders as empty";
    EXPECT_THROW(stream.Read(buffer, 4), platform::rtl::EReadError);
}

TEST_F(CachedFileStream, TheBaseRefusesToReadAndWrite)
{
    struct Bare : TBaseCachedFileStream
    {
        // Takes over a handle that is already open, so the base class can be tried without a file
        // name.
        explicit Bare(int handle) { init(QString(), 0, handle); }
        int OpenFileHandle() override { return NoFileHandle; }
    };
    const QString file = makeFile(QStringLiteral("f.bin"), 10);
    // Declared before the stream and so destroyed after it: the handle stays open as long as the
    // stream uses it.
    QFile qfile(file);
    ASSERT_TRUE(qfile.open(QIODevice::ReadOnly));
    Bare bare(qfile.handle());
    char b;
    EXPECT_THROW(bare.Read(&b, 1), EAssertionFailed);
    EXPECT_THROW(bare.Write(&b, 1), EAssertionFailed);
    EXPECT_EQ(bare.Size(), 10);
}
