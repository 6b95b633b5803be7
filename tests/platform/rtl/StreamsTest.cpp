/*
 * Byte layouts, limits and failures of the streams are pinned here, on memory first and then on
 * real files. Values carry no type mark in the stream, so a reader has to ask for them in the
 * order they were written. The failure tests look at the data or position afterwards as well as at
 * the exception, since a refused call is expected to leave its target usable. Each table row gets
 * a fresh stream, so no position carries over from one case to the next.
 */
#include "platform/rtl/Streams.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <limits>

using namespace platform::rtl;

namespace {

// Takes ints so that values above 127, such as 0xFE, can stand in the list without a cast; char(v)
// keeps the low eight bits.
QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (int v : values)
        bytes.append(char(v));
    return bytes;
}

} // namespace

TEST(Streams, NumbersAreWrittenLittleEndian)
{
    struct Case
    {
        const char *name;
        // The lambdas in the table capture nothing, which lets them convert to this plain function
        // pointer.
        void (*write)(TStream &);
        QByteArray expected;
    };
    // The string prefixes count different things. For UTF-8 it is bytes, so the single letter "Ä"
    // has the prefix 2; for UTF-16 it is code units, so "Ä€" also has the prefix 2 although four
    // bytes follow.
    const Case cases[] = {
        { "Byte", [](TStream &s) { s.WriteByte(0xAB); }, bytesOf({ 0xAB }) },
        { "Int8", [](TStream &s) { s.WriteInt8(-2); }, bytesOf({ 0xFE }) },
        { "UInt16", [](TStream &s) { s.WriteUInt16(0x1234); }, bytesOf({ 0x34, 0x12 }) },
        { "Int16", [](TStream &s) { s.WriteInt16(-2); }, bytesOf({ 0xFE, 0xFF }) },
        { "UInt32", [](TStream &s) { s.WriteUInt32(0x12345678); },
            bytesOf({ 0x78, 0x56, 0x34, 0x12 }) },
        { "Int32", [](TStream &s) { s.WriteInt32(-2); }, bytesOf({ 0xFE, 0xFF, 0xFF, 0xFF }) },
        { "Int64", [](TStream &s) { s.WriteInt64(0x0102030405060708LL); },
            bytesOf({ 8, 7, 6, 5, 4, 3, 2, 1 }) },
        { "UInt64", [](TStream &s) { s.WriteUInt64(0xFFFFFFFFFFFFFFFEULL); },
            bytesOf({ 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }) },
        { "Single", [](TStream &s) { s.WriteSingle(1.0f); }, bytesOf({ 0, 0, 0x80, 0x3F }) },
        { "Double", [](TStream &s) { s.WriteDouble(1.0); },
            bytesOf({ 0, 0, 0, 0, 0, 0, 0xF0, 0x3F }) },
        { "Boolean", [](TStream &s) { s.WriteBoolean(true); }, bytesOf({ 1 }) },
        { "Utf8String", [](TStream &s) { s.WriteUtf8String(QStringLiteral("Ä")); },
            bytesOf({ 2, 0, 0, 0, 0xC3, 0x84 }) },
        { "Utf16String", [](TStream &s) { s.WriteUtf16String(QStringLiteral("Ä€")); },
            bytesOf({ 2, 0, 0, 0, 0xC4, 0x00, 0xAC, 0x20 }) },
    };
    for (const Case &c : cases) {
        TMemoryStream s;
        c.write(s);
        // Compared as hex so that a mismatch prints readable bytes.
        EXPECT_EQ(s.Data().toHex(), c.expected.toHex()) << c.name;
    }
}

TEST(Streams, NumbersReadBack)
{
    TMemoryStream s;
    s.WriteByte(200);
    s.WriteInt16(-12345);
    s.WriteUInt16(54321);
    s.WriteInt32(std::numeric_limits<std::int32_t>::min());
    s.WriteUInt32(4000000000u);
    s.WriteInt64(-1234567890123456789LL);
    s.WriteSingle(3.25f);
    s.WriteDouble(-0.1);
    s.WriteBoolean(false);
    s.WriteUtf8String(QStringLiteral("Prüfung"));
    // The character beyond the 16-bit range takes a surrogate pair, so this text has 9 code units
    // for 8 characters.
    s.WriteUtf16String(QStringLiteral("Mängel \U0001F600"));
    s.SetPosition(0);
    EXPECT_EQ(s.ReadByte(), 200);
    EXPECT_EQ(s.ReadInt16(), -12345);
    EXPECT_EQ(s.ReadUInt16(), 54321);
    EXPECT_EQ(s.ReadInt32(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(s.ReadUInt32(), 4000000000u);
    EXPECT_EQ(s.ReadInt64(), -1234567890123456789LL);
    EXPECT_EQ(s.ReadSingle(), 3.25f);
    // -0.1 has no exact binary form, but the same eight bytes come back, so exact equality holds.
    EXPECT_EQ(s.ReadDouble(), -0.1);
    EXPECT_FALSE(s.ReadBoolean());
    EXPECT_EQ(s.ReadUtf8String(), QStringLiteral("Prüfung"));
    EXPECT_EQ(s.ReadUtf16String(), QStringLiteral("Mängel \U0001F600"));
    // Nothing left over means the reads together consumed exactly what the writes produced.
    EXPECT_EQ(s.Remaining(), 0);
    // Any non-zero byte reads as true.
    TMemoryStream b(bytesOf({ 7 }));
    EXPECT_TRUE(b.ReadBoolean());
}

TEST(Streams, ShortReadsRaiseAndKeepNothingHalfRead)
{
    TMemoryStream s(bytesOf({ 1, 2, 3 }));
    EXPECT_THROW(s.ReadInt32(), EReadError);
    try {
        TMemoryStream t(bytesOf({ 1 }));
        t.ReadUInt16();
        FAIL() << "no exception";
    } catch (const EReadError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Stream read error"));
    }
    // Rewinds explicitly, so the checks below do not depend on where the failed ReadInt32 left the
    // position.
    s.SetPosition(0);
    char buffer[8];
    EXPECT_EQ(s.Read(buffer, 8), 3); // the raw read just gives what is there
    EXPECT_EQ(s.Read(buffer, 8), 0);
    s.SetPosition(1);
    // Two bytes remain after position 1, so a count of 3 is one too many. The position has to stay
    // at 1 for the ReadBytes(2) below to deliver both.
    EXPECT_THROW(s.ReadBytes(3), EReadError);
    EXPECT_EQ(s.Position(), 1); // refused before reading
    EXPECT_THROW(s.ReadBytes(-1), EReadError);
    EXPECT_EQ(s.ReadBytes(2), bytesOf({ 2, 3 }));
}

TEST(Streams, HugeCountsAreRefusedBeforeAllocating)
{
    struct Case
    {
        const char *name;
        QByteArray bytes;
        // A member pointer lets one loop drive both string readers.
        QString (TStream::*read)();
    };
    // The first four bytes are the little-endian count. A UTF-16 count has to be doubled to get
    // bytes: 2^30 units make 2^31 bytes, which no longer fits a signed 32-bit integer. In the odd
    // case 2 units need 4 bytes and only 3 follow.
    const Case cases[] = {
        { "utf8 2^31-1", bytesOf({ 0xFF, 0xFF, 0xFF, 0x7F, 'a' }), &TStream::ReadUtf8String },
        { "utf8 negative", bytesOf({ 0xFF, 0xFF, 0xFF, 0xFF, 'a' }), &TStream::ReadUtf8String },
        { "utf8 one too many", bytesOf({ 2, 0, 0, 0, 'a' }), &TStream::ReadUtf8String },
        { "utf16 2^30", bytesOf({ 0, 0, 0, 0x40, 'a', 0 }), &TStream::ReadUtf16String },
        { "utf16 negative", bytesOf({ 0, 0, 0, 0x80, 'a', 0 }), &TStream::ReadUtf16String },
        { "utf16 odd bytes", bytesOf({ 2, 0, 0, 0, 'a', 0, 'b' }), &TStream::ReadUtf16String },
    };
    for (const Case &c : cases) {
        TMemoryStream s(c.bytes);
        EXPECT_THROW((s.*c.read)(), EReadError) << c.name;
    }
    TMemoryStream s(QByteArray(16, 'x'));
    EXPECT_THROW(s.ReadBytes(std::numeric_limits<std::int64_t>::max()), EReadError);
}

TEST(Streams, MemoryStreamSeekSizeAndGaps)
{
    TMemoryStream s;
    // Seeking past the end is allowed; it is the write that fills the space between.
    s.Seek(4, TSeekOrigin::soBeginning);
    s.WriteByte(9); // the gap is zero-filled
    EXPECT_EQ(s.Data(), bytesOf({ 0, 0, 0, 0, 9 }));
    // Offsets from the end are added to the size: 5 - 2 = 3. By the same sum -6 below gives -1,
    // which is refused.
    EXPECT_EQ(s.Seek(-2, TSeekOrigin::soEnd), 3);
    EXPECT_EQ(s.Seek(1, TSeekOrigin::soCurrent), 4);
    EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
    EXPECT_THROW(s.Seek(-6, TSeekOrigin::soEnd), EStreamError);
    s.SetSize(2);
    // A position beyond the new end is pulled back to it.
    EXPECT_EQ(s.Position(), 2);
    EXPECT_EQ(s.Size(), 2);
    s.SetPosition(10);
    // Position 10 in a stream of 2 bytes leaves 0, not -8, so callers can use the result as a
    // count.
    EXPECT_EQ(s.Remaining(), 0);
    char c;
    EXPECT_EQ(s.Read(&c, 1), 0);
    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
}

TEST(Streams, MemoryStreamTakeMovesOnlyWhenTheBytesAreThere)
{
    struct Case
    {
        const char *name;
        std::int64_t position;
        std::int64_t count;
        std::int64_t offset; // of the bytes taken; -1 when nothing is taken
    };
    // Taking nothing at position 5, the very end, succeeds with a non-null pointer, while the same
    // request at position 7 is refused. A null result therefore means refusal, not an empty take.
    const Case cases[] = {
        { "inside", 1, 3, 1 },
        { "up to the end", 2, 3, 2 },
        { "nothing at the end", 5, 0, 5 },
        { "one byte too many", 3, 3, -1 },
        { "negative count", 1, -1, -1 },
        { "position past the end", 7, 0, -1 },
        { "position past the end, bytes asked", 7, 1, -1 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream s(bytesOf({ 1, 2, 3, 4, 5 }));
        s.SetPosition(c.position);
        const char *bytes = s.Take(c.count);
        if (c.offset < 0) {
            EXPECT_EQ(bytes, nullptr);
            EXPECT_EQ(s.Position(), c.position);
        } else {
            // Comparing addresses, not contents, shows that Take points into the stream's own
            // bytes and makes no copy.
            EXPECT_EQ(bytes, s.Data().constData() + c.offset);
            EXPECT_EQ(s.Position(), c.position + c.count);
        }
    }
}

TEST(Streams, MemoryStreamGrowsOnlyWithinItsLimit)
{
    // A position taken from outside data, then a write: refused before any allocation.
    struct Case
    {
        std::int64_t position;
        std::int64_t count;
    };
    // With "abc" already stored, the first row leaves a gap of MaxGap + 1. The row at MaxSize - 3
    // would end at MaxSize + 1. In the last row position plus count exceeds the 64-bit range, so a
    // plain sum cannot be used to test the limit.
    const Case cases[] = {
        { 3 + TMemoryStream::MaxGap + 1, 1 },
        { std::int64_t(1) << 30, 1 },
        { std::int64_t(1) << 40, 1 },
        { TMemoryStream::MaxSize, 1 },
        { TMemoryStream::MaxSize - 3, 4 },
        { std::numeric_limits<std::int64_t>::max() - 2, 4 },
    };
    const QByteArray payload(8, 'p');
    for (const Case &c : cases) {
        TMemoryStream s(QByteArray("abc"));
        // The seek itself succeeds even for these positions; the limit applies when something is
        // written.
        EXPECT_EQ(s.Seek(c.position, TSeekOrigin::soBeginning), c.position);
        EXPECT_THROW(s.WriteBuffer(payload.constData(), c.count), EWriteError) << c.position;
        EXPECT_EQ(s.Data(), QByteArray("abc")) << c.position;
    }
    TMemoryStream s;
    EXPECT_THROW(s.SetSize(TMemoryStream::MaxSize + 1), EWriteError);
    EXPECT_EQ(s.Size(), 0);
    s.SetPosition(3);
    s.WriteByte(7); // a small gap is still filled
    EXPECT_EQ(s.Data(), bytesOf({ 0, 0, 0, 7 }));
    // The stream holds 4 bytes now, so the gap is exactly MaxGap, the largest one accepted.
    s.SetPosition(4 + TMemoryStream::MaxGap);
    s.WriteByte(8);
    EXPECT_EQ(s.Size(), 5 + TMemoryStream::MaxGap);
}

TEST(Streams, CopyFrom)
{
    TMemoryStream source(QByteArray("0123456789"));
    // Moved away from the start so that a copy from the current position would give only 3 bytes
    // and be noticed.
    source.SetPosition(7);
    TMemoryStream target;
    EXPECT_EQ(target.CopyFrom(source, 0), 10); // 0 copies the whole source from its start
    EXPECT_EQ(target.Data(), QByteArray("0123456789"));
    source.SetPosition(2);
    TMemoryStream part;
    EXPECT_EQ(part.CopyFrom(source, 3), 3);
    EXPECT_EQ(part.Data(), QByteArray("234"));
    // The copy of "234" left the source at 5, with 5 bytes to go, so 6 is one too many.
    EXPECT_THROW(part.CopyFrom(source, 6), EReadError);
    EXPECT_EQ(part.Data(), QByteArray("234")); // nothing written by the failed copy
    // Larger than one copy chunk.
    TMemoryStream big(QByteArray(200000, 'z'));
    TMemoryStream bigCopy;
    bigCopy.CopyFrom(big, 0);
    EXPECT_EQ(bigCopy.Data(), big.Data());
    // One byte more than a source of several copy chunks holds: nothing is written at all,
    // not even the chunks that could be read.
    TMemoryStream source100k(QByteArray(100000, 'q'));
    TMemoryStream target100k(QByteArray("keep"));
    // At the end of "keep", so that any chunk written too early would lengthen the data.
    target100k.SetPosition(4);
    EXPECT_THROW(target100k.CopyFrom(source100k, 100001), EReadError);
    EXPECT_EQ(target100k.Data(), QByteArray("keep"));
    EXPECT_EQ(target100k.Position(), 4);
}

TEST(Streams, FileStreamOnARealFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("daten.bin"));
    {
        // Each block closes its stream before the next one opens the same file.
        TFileStream f(name, TFileMode::fmCreate);
        f.WriteUInt32(0xDEADBEEF);
        f.WriteUtf8String(QStringLiteral("Prüfung"));
        // Four bytes for the number, four for the length prefix and eight for "Prüfung", whose ü
        // takes two bytes in UTF-8.
        EXPECT_EQ(f.Size(), 4 + 4 + 8);
    }
    {
        TFileStream f(name, TFileMode::fmOpenRead);
        EXPECT_EQ(f.ReadUInt32(), 0xDEADBEEFu);
        EXPECT_EQ(f.ReadUtf8String(), QStringLiteral("Prüfung"));
        EXPECT_THROW(f.ReadByte(), EReadError);
        EXPECT_THROW(f.WriteByte(1), EWriteError);
    }
    {
        // Opening for writing keeps the contents and starts at the beginning.
        TFileStream f(name, TFileMode::fmOpenWrite);
        EXPECT_EQ(f.Size(), 16);
        // Replaces the first byte in the file, which is the lowest of 0xDEADBEEF: EF BE AD DE
        // becomes 11 BE AD DE and reads back below as 0xDEADBE11.
        f.WriteByte(0x11);
        EXPECT_THROW(f.ReadByte(), EReadError);
    }
    {
        TFileStream f(name, TFileMode::fmOpenReadWrite);
        EXPECT_EQ(f.ReadUInt32(), 0xDEADBE11u);
        f.SetSize(2);
        EXPECT_EQ(f.Size(), 2);
        EXPECT_EQ(f.Position(), 2);
    }
    // Read back with plain QFile, so the final check does not rest on the class under test.
    QFile check(name);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), bytesOf({ 0x11, 0xBE }));
}

TEST(Streams, FileStreamErrorsNameTheFile)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("fehlt.bin"));
    for (TFileMode mode :
        { TFileMode::fmOpenRead, TFileMode::fmOpenWrite, TFileMode::fmOpenReadWrite }) {
        try {
            TFileStream f(missing, mode);
            FAIL() << "opened a missing file";
        } catch (const EFOpenError &e) {
            // Only the start of the message is compared; the text after the file name is left
            // open.
            EXPECT_TRUE(
                e.Message().startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(missing)))
                << e.what();
        }
        // QFile creates a missing file when it opens one for writing, so the failed attempt must
        // be shown to leave none behind.
        EXPECT_FALSE(QFile::exists(missing));
    }
    EXPECT_THROW(TFileStream(dir.filePath(QStringLiteral("no/such/dir/x")), TFileMode::fmCreate),
        EFCreateError);
}

TEST(Streams, MemoryStreamFilesAreReplacedWhole)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("kopie.bin"));
    // Longer than the text saved next, because overwriting in place would leave "neu und lang" in
    // the file.
    TMemoryStream s(QByteArray("alt und lang"));
    s.SaveToFile(name);
    TMemoryStream shorter(QByteArray("neu"));
    shorter.SetPosition(2); // the position does not matter for saving
    shorter.SaveToFile(name);
    TMemoryStream loaded;
    loaded.LoadFromFile(name);
    EXPECT_EQ(loaded.Data(), QByteArray("neu"));
    EXPECT_EQ(loaded.Position(), 0);
    EXPECT_THROW(loaded.LoadFromFile(dir.filePath(QStringLiteral("fehlt"))), EFOpenError);
    EXPECT_THROW(s.SaveToFile(dir.filePath(QStringLiteral("no/dir/x"))), EFCreateError);
}
