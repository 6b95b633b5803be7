#include "ByteVectors.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "sync/core/StreamPrimitives.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <new>
#include <unistd.h>

using namespace synchronisation;
using namespace bytevectors;
using platform::rtl::EncodeDateTime;
using platform::rtl::TMemoryStream;

namespace {

TEST(StreamPrimitivesTest, WritersProduceTheDocumentedBytes)
{
    struct Case
    {
        const char *name;
        std::function<std::int64_t(TMemoryStream &)> write;
        const char *bytes;
    };
    const QUuid guid = QUuid::fromString(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    const Case cases[] = {
        { "byte", [](auto &s) { return StreamWriteByte(s, 0xAB); }, "AB" },
        { "int16", [](auto &s) { return StreamWriteInt16(s, -2); }, "FE FF" },
        { "uint16", [](auto &s) { return StreamWriteUInt16(s, 0x1234); }, "34 12" },
        { "int32", [](auto &s) { return StreamWriteInt32(s, 600000); }, "C0 27 09 00" },
        { "uint32", [](auto &s) { return StreamWriteUInt32(s, 0xDEADBEEF); }, "EF BE AD DE" },
        { "int64", [](auto &s) { return StreamWriteInt64(s, -1); }, "FF FF FF FF FF FF FF FF" },
        { "uint64", [](auto &s) { return StreamWriteUInt64(s, 1); }, "01 00 00 00 00 00 00 00" },
        { "single", [](auto &s) { return StreamWriteSingle(s, 2015.0f); }, "00 E0 FB 44" },
        { "double", [](auto &s) { return StreamWriteDouble(s, 1.0); }, "00 00 00 00 00 00 F0 3F" },
        { "bool", [](auto &s) { return StreamWriteBool(s, true); }, "01" },
        { "date-time", [](auto &s) { return StreamWriteDateTime(s, 2.5); },
            "00 00 00 00 00 00 04 40" },
        { "time stamp",
            [](auto &s) {
                return StreamWriteTimeStamp(s, EncodeDateTime(2023, 7, 4, 9, 5, 6, 789), false);
            },
            "E7 07 07 04 09 05 06" },
        { "null time stamp", [](auto &s) { return StreamWriteTimeStamp(s, 0, true); }, "00 80" },
        { "zero time stamp", [](auto &s) { return StreamWriteTimeStamp(s, 0, false); },
            "6B 07 0C 1E 00 00 00" },
        { "guid", [&](auto &s) { return StreamWriteGuID(s, guid); },
            "FF 19 96 6F 86 8B 11 D0 B4 2D 00 C0 4F C9 64 FF" },
        { "guid text",
            [](auto &s) {
                return StreamWriteGuIDText(
                    s, QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
            },
            "FF 19 96 6F 86 8B 11 D0 B4 2D 00 C0 4F C9 64 FF" },
        { "empty guid text", [](auto &s) { return StreamWriteGuIDText(s, QString()); },
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" },
        { "bytes", [](auto &s) { return StreamWriteBytes(s, hex("01 02")); }, "02 00 00 00 01 02" },
        { "empty bytes", [](auto &s) { return StreamWriteBytes(s, {}); }, "00 00 00 00" },
        { "string", [](auto &s) { return StreamWriteString(s, QStringLiteral("Größe")); },
            "07 00 00 00 47 72 C3 B6 C3 9F 65" },
        { "empty string", [](auto &s) { return StreamWriteString(s, QString()); }, "00 00 00 00" },
    };
    for (const Case &c : cases) {
        TMemoryStream stream;
        const std::int64_t written = c.write(stream);
        EXPECT_EQ(toHex(stream.Data()), toHex(hex(c.bytes))) << c.name;
        EXPECT_EQ(written, stream.Size()) << c.name;
    }
}

TEST(StreamPrimitivesTest, ReadersGiveBackWhatWasWritten)
{
    TMemoryStream stream;
    const QUuid guid = QUuid::createUuid();
    StreamWriteInt16(stream, -12345);
    StreamWriteUInt64(stream, 0xFEDCBA9876543210ULL);
    StreamWriteSingle(stream, 0.1f);
    StreamWriteGuID(stream, guid);
    StreamWriteString(stream, QStringLiteral("Größe €"));
    StreamWriteTimeStamp(stream, EncodeDateTime(2023, 7, 4, 9, 5, 6, 789), false);
    stream.SetPosition(0);
    EXPECT_EQ(StreamReadInt16(stream), -12345);
    EXPECT_EQ(StreamReadUInt64(stream), 0xFEDCBA9876543210ULL);
    EXPECT_EQ(StreamReadSingle(stream), 0.1f);
    EXPECT_EQ(StreamReadGuID(stream), guid);
    EXPECT_EQ(StreamReadString(stream), QStringLiteral("Größe €"));
    EXPECT_EQ(StreamReadTimeStamp(stream), EncodeDateTime(2023, 7, 4, 9, 5, 6, 0));
    EXPECT_EQ(stream.Remaining(), 0);
}

TEST(StreamPrimitivesTest, ReadersOnStoredBytes)
{
    struct Case
    {
        const char *name;
        const char *bytes;
        double expected;
        std::function<double(TMemoryStream &)> read;
        std::int64_t consumed;
    };
    const Case cases[] = {
        { "bool 02 is true", "02", 1, [](auto &s) { return double(StreamReadBool(s)); }, 1 },
        { "negative date-time", "00 00 00 00 00 00 F8 BF", 0,
            [](auto &s) { return StreamReadDateTime(s); }, 8 },
        { "null time stamp", "00 80 11 11", 0, [](auto &s) { return StreamReadTimeStamp(s); }, 2 },
        { "year 1899", "6B 07 0C 1E 00 00 00", 0, [](auto &s) { return StreamReadTimeStamp(s); },
            7 },
        { "year 1899, impossible parts", "6B 07 00 00 63 63 63", 0,
            [](auto &s) { return StreamReadTimeStamp(s); }, 7 },
        { "string count -5", "FB FF FF FF 41", 0,
            [](auto &s) { return double(StreamReadString(s).size()); }, 4 },
        { "stream count -5", "FB FF FF FF 41", 0,
            [](auto &s) { return double(StreamReadStream(s)->Size()); }, 4 },
        { "stream count 0", "00 00 00 00", 0,
            [](auto &s) { return double(StreamReadStream(s)->Size()); }, 4 },
    };
    for (const Case &c : cases) {
        TMemoryStream stream(hex(c.bytes));
        EXPECT_EQ(c.read(stream), c.expected) << c.name;
        EXPECT_EQ(stream.Position(), c.consumed) << c.name;
    }
}

TEST(StreamPrimitivesTest, ReadStreamGivesAnOwnedStreamAtZero)
{
    TMemoryStream stream(hex("03 00 00 00 0A 0B 0C FF"));
    const auto copy = StreamReadStream(stream);
    EXPECT_EQ(copy->Position(), 0);
    EXPECT_EQ(toHex(copy->Data()), "0A 0B 0C");
    EXPECT_EQ(stream.Position(), 7);
}

TEST(StreamPrimitivesTest, ShortOrImpossibleDataRaises)
{
    struct Case
    {
        const char *name;
        const char *bytes;
        std::function<void(TMemoryStream &)> read;
    };
    const Case cases[] = {
        { "int32 of 3 bytes", "01 02 03", [](auto &s) { StreamReadInt32(s); } },
        { "double of 7 bytes", "01 02 03 04 05 06 07", [](auto &s) { StreamReadDouble(s); } },
        { "guid of 15 bytes", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
            [](auto &s) { StreamReadGuID(s); } },
        { "time stamp cut after year", "E7 07 07", [](auto &s) { StreamReadTimeStamp(s); } },
        { "string longer than the rest", "05 00 00 00 41 42",
            [](auto &s) { StreamReadString(s); } },
        // A huge count must fail before anything is allocated.
        { "string count 2147483647", "FF FF FF 7F 41", [](auto &s) { StreamReadString(s); } },
        { "stream longer than the rest", "10 00 00 00 41", [](auto &s) { StreamReadStream(s); } },
        { "count cut short", "05 00", [](auto &s) { StreamReadString(s); } },
    };
    for (const Case &c : cases) {
        TMemoryStream stream(hex(c.bytes));
        EXPECT_THROW(c.read(stream), platform::rtl::EReadError) << c.name;
    }
    TMemoryStream impossible(hex("6C 07 00 01 00 00 00")); // 1900, month 0
    EXPECT_THROW(StreamReadTimeStamp(impossible), platform::rtl::EConvertError);
    EXPECT_EQ(impossible.Position(), 7);
}

// Caps the address space of this (death-test child) process at what it uses now plus
// 256 MiB, so that a buffer sized by a damaged count cannot be allocated.
void limitAddressSpace()
{
    long pages = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
    const rlimit bound { limit, limit };
    setrlimit(RLIMIT_AS, &bound);
}

// A count near 2147483647 over a few bytes must be refused before a buffer of that size is
// asked for: with the address space capped, allocating first ends in bad_alloc instead of
// the read error.
TEST(StreamPrimitivesDeathTest, HugeCountsRaiseBeforeAnythingIsAllocated)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        const char *name;
        std::function<void(TMemoryStream &)> read;
    };
    const Case cases[] = {
        { "text", [](auto &s) { StreamReadString(s); } },
        { "stream", [](auto &s) { StreamReadStream(s); } },
    };
    for (const Case &c : cases) {
        EXPECT_EXIT(
            {
                limitAddressSpace();
                TMemoryStream stream(hex("F0 FF FF 7F 41 42 43"));
                int code = 3;
                try {
                    c.read(stream);
                } catch (const platform::rtl::EReadError &) {
                    code = 0;
                } catch (const std::bad_alloc &) {
                    code = 1;
                } catch (...) {
                    code = 2;
                }
                std::fflush(nullptr);
                _exit(code);
            },
            ::testing::ExitedWithCode(0), "")
            << c.name;
    }
}

TEST(StreamPrimitivesTest, WriteGuidTextRejectsNoGuidBeforeWriting)
{
    TMemoryStream stream;
    EXPECT_THROW(
        StreamWriteGuIDText(stream, QStringLiteral("not a guid")), platform::rtl::EConvertError);
    EXPECT_EQ(stream.Size(), 0);
    StreamWriteGuIDText(stream, QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    EXPECT_EQ(stream.Data().left(4), hex("FF 19 96 6F"));
}

TEST(StreamPrimitivesTest, WriteStreamCopiesTheRestInPieces)
{
    // Larger than one 1 MiB copy piece, from a position inside the source.
    QByteArray data(3 * 1048576 + 17, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    TMemoryStream source(data);
    source.SetPosition(5);
    TMemoryStream target;
    EXPECT_EQ(StreamWriteStream(target, source), 4 + data.size() - 5);
    target.SetPosition(0);
    const auto back = StreamReadStream(target);
    EXPECT_EQ(back->Data(), data.mid(5));

    TMemoryStream empty;
    TMemoryStream onlyCount;
    EXPECT_EQ(StreamWriteStream(onlyCount, empty), 4);
    EXPECT_EQ(toHex(onlyCount.Data()), "00 00 00 00");
}

TEST(StreamPrimitivesTest, BytesToNumbers)
{
    EXPECT_EQ(BytesToInt32(hex("01 02 03 04 FF")), 0x04030201);
    EXPECT_EQ(BytesToInt16(hex("FE FF")), -2);
    EXPECT_EQ(BytesToInt64(hex("FF FF FF FF FF FF FF 7F")), INT64_MAX);
    EXPECT_EQ(BytesToSingle(hex("00 E0 FB 44")), 2015.0f);
    EXPECT_EQ(BytesToDouble(hex("00 00 00 00 00 00 F0 3F")), 1.0);
    const QByteArray guidBytes = hex("FF 19 96 6F 86 8B 11 D0 B4 2D 00 C0 4F C9 64 FF 99");
    EXPECT_EQ(BytesToGuID(guidBytes),
        QUuid::fromString(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")));
    EXPECT_TRUE(BytesToGuID(guidBytes.left(15)).isNull());

    // A short array must not be read past its end.
    EXPECT_THROW(BytesToInt16(hex("01")), platform::rtl::EArgumentException);
    EXPECT_THROW(BytesToInt32(hex("01 02 03")), platform::rtl::EArgumentException);
    EXPECT_THROW(BytesToInt64(hex("01 02 03 04 05 06 07")), platform::rtl::EArgumentException);
    EXPECT_THROW(BytesToSingle(QByteArray()), platform::rtl::EArgumentException);
    EXPECT_THROW(BytesToDouble(hex("01 02 03 04")), platform::rtl::EArgumentException);
}

} // namespace
