// The readers of the synchronisation formats check a count against the bytes left before they
// allocate for it. Without the check a count of 2 GiB in a 12-byte message would only be
// refused after the allocation, which succeeds on most machines and so proves nothing: here
// the readers run in a child process whose address space is capped a little above what it
// already uses, so that such an allocation fails and shows as std::bad_alloc.

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/MessageStream.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/TaggedReader.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <new>

using namespace synchronisation;
using platform::rtl::TMemoryStream;

namespace {

// The address space the process has mapped now, in bytes.
rlim_t mappedBytes()
{
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

enum Outcome { ownError = 0, outOfMemory = 1, otherError = 2, noError = 3, noCap = 4 };

// Runs Read in a child capped at what it maps plus 256 MiB; the child's exit code tells how
// the read ended.
int runCapped(const std::function<void()> &Read)
{
    const pid_t child = fork();
    if (child == 0) {
        const rlim_t cap = mappedBytes() + (rlim_t(256) << 20);
        const rlimit limit { cap, cap };
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(noCap);
        try {
            Read();
        } catch (const platform::rtl::EReadError &) {
            _exit(ownError);
        } catch (const std::bad_alloc &) {
            _exit(outOfMemory);
        } catch (...) {
            _exit(otherError);
        }
        _exit(noError);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A 2 GiB count (in the count's little-endian form) followed by a few bytes.
QByteArray hugeCount()
{
    return QByteArray("\xFF\xFF\xFF\x7F"
                      "abcdefgh",
        12);
}

// A tagged block that holds the huge count as its only value.
QByteArray blockWithHugeCount()
{
    const QByteArray value = hugeCount();
    return QByteArray("\x07\x00\x00\x00", 4) + char(value.size()) + QByteArray(3, '\0') + value;
}

TEST(CountBeforeAllocationTest, HugeCountsAreRefusedBeforeAnyAllocation)
{
    // The cap must really stop a 2 GiB allocation, or the cases below prove nothing.
    ASSERT_EQ(runCapped([] {
        QByteArray big(qsizetype(1) << 31, '\0');
        big[big.size() - 1] = 1;
    }),
        outOfMemory);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("huge.bin"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(hugeCount());
    }
    const QString blockFile = dir.filePath(QStringLiteral("block.bin"));
    {
        QFile out(blockFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(blockWithHugeCount());
    }
    const struct
    {
        const char *name;
        std::function<void()> read;
    } cases[] = {
        { "text from memory",
            [] {
                TMemoryStream s(hugeCount());
                StreamReadString(s);
            } },
        { "stream from memory",
            [] {
                TMemoryStream s(hugeCount());
                StreamReadStream(s);
            } },
        { "text from a file",
            [&] {
                platform::rtl::TFileStream s(file, platform::rtl::TFileMode::fmOpenRead);
                StreamReadString(s);
            } },
        { "stream from a file",
            [&] {
                platform::rtl::TFileStream s(file, platform::rtl::TFileMode::fmOpenRead);
                StreamReadStream(s);
            } },
        { "tagged text from a message block",
            [] {
                const QByteArray bytes = blockWithHugeCount();
                TMessageStream s(bytes.constData(), bytes.size());
                TTaggedReader reader(&s, 0.0f);
                reader.ReadString();
            } },
        { "record stream from a file",
            [&] {
                platform::rtl::TFileStream s(blockFile, platform::rtl::TFileMode::fmOpenRead);
                TSyncBinaryReader reader(&s, 0.0f);
                reader.ReadStream();
            } },
    };
    for (const auto &c : cases)
        EXPECT_EQ(runCapped(c.read), ownError) << c.name;
}

} // namespace
