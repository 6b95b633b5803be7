// How much memory inflating a large zipped item takes: the item is read in a child process
// whose address space is capped, so a reader that copies the inflated bytes runs out.
#include "plan/core/CompressText.h"
#include "plan/core/TaggedReader.h"
#include "plan/core/TaggedWriter.h"

#include "platform/rtl/Cp1252.h"

#include "platform/rtl/Streams.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

using namespace plan;
using platform::rtl::TMemoryStream;
using platform::rtl::TSeekOrigin;

namespace {

// A stream of zero bytes that holds nothing in memory.
class ZeroStream : public platform::rtl::TStream
{
public:
    explicit ZeroStream(std::int64_t size)
        : FSize(size)
    {
    }
    std::int64_t Read(void *buffer, std::int64_t count) override
    {
        const std::int64_t n = std::max<std::int64_t>(0, std::min(count, FSize - FPosition));
        std::memset(buffer, 0, size_t(n));
        FPosition += n;
        return n;
    }
    std::int64_t Write(const void *, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
    {
        FPosition = origin == TSeekOrigin::soBeginning ? offset
            : origin == TSeekOrigin::soCurrent         ? FPosition + offset
                                                       : FSize + offset;
        return FPosition;
    }
    std::int64_t Size() const override { return FSize; }
    void SetSize(std::int64_t) override { }
    std::int64_t Position() const override { return FPosition; }

private:
    std::int64_t FSize;
    std::int64_t FPosition = 0;
};

// The process's address space in bytes.
std::int64_t addressSpace()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Runs work in a child whose address space may grow by at most extra bytes; the child's
// exit code: 0 when work returned true, 1 when false, 2 when it raised.
int runCapped(std::int64_t extra, const std::function<bool()> &work)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const std::int64_t now = addressSpace();
        rlimit limit {};
        limit.rlim_cur = limit.rlim_max = rlim_t(now + extra);
        if (now < 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(3);
        int code = 2;
        try {
            code = work() ? 0 : 1;
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(InflationMemory, A240MegabyteZippedItemLoadsUnderA400MegabyteCap)
{
    constexpr std::int64_t itemSize = std::int64_t(240) * 1024 * 1024;
    TMemoryStream file;
    {
        ZeroStream source(itemSize);
        TTaggedWriter writer(1.0f, file);
        writer.AddBlock(1);
        writer.WriteZiped(source, TCompressionLevel::clDefault);
        writer.WriteInt32(4711);
    }
    ASSERT_LT(file.Size(), 1024 * 1024);
    const int code = runCapped(std::int64_t(400) * 1024 * 1024, [&] {
        TMemoryStream in(file.Data());
        TTaggedReader reader(in);
        const auto item = reader.ReadZiped();
        return item && item->Size() == itemSize && item->Position() == itemSize
            && item->Data().count('\0') == itemSize && reader.ReadInt32() == 4711;
    });
    EXPECT_EQ(code, 0) << "1: wrong bytes, 2: raised (out of memory), 3: no cap";
}

TEST(InflationMemory, InflationBeyondTheLimitRaisesWithoutTakingTheMemory)
{
    // 300 MiB of zeros: over the limit. The inflation stops at the limit, within the cap.
    constexpr std::int64_t size = std::int64_t(300) * 1024 * 1024;
    QByteArray compressed;
    {
        ZeroStream source(size);
        TMemoryStream packed;
        TTaggedWriter writer(1.0f, packed);
        writer.AddBlock(1);
        writer.WriteZiped(source, TCompressionLevel::clDefault);
        writer.EndBlock();
        compressed = packed.Data();
    }
    const int code = runCapped(std::int64_t(400) * 1024 * 1024, [&] {
        TMemoryStream in(compressed);
        TTaggedReader reader(in);
        try {
            reader.ReadZiped();
        } catch (const EZDecompressionError &) {
            return true;
        }
        return false;
    });
    EXPECT_EQ(code, 0) << "1: no decompression error, 2: raised otherwise, 3: no cap";
}

// A compressed plan text costs the text it inflates to (two bytes a character), not the
// inflated bytes and the text beside each other.
TEST(InflationMemory, A150MegabyteCompressedTextDecodesUnderA400MegabyteCap)
{
    constexpr std::int64_t chars = std::int64_t(150) * 1024 * 1024;
    QString compressed;
    {
        ZeroStream source(chars);
        QByteArray zeros = source.ReadBytes(chars);
        zeros[1000] = char(0x80); // the euro sign's byte, to see the code page at work
        compressed = platform::rtl::Cp1252ToString(ZCompress(zeros, TCompressionLevel::clMax));
    }
    const int code = runCapped(std::int64_t(400) * 1024 * 1024, [&] {
        const QString text = DecompressText(compressed);
        return text.size() == chars && text[1000] == QChar(0x20AC) && text[999] == QChar(0)
            && text[chars - 1] == QChar(0);
    });
    EXPECT_EQ(code, 0) << "1: wrong text, 2: raised (out of memory), 3: no cap";
}
