/*
 * Checks the binary form of numbers, texts, GUIDs, time stamps and nested streams in two ways:
 * against bytes written out as hex text, and against a second implementation, namely Qt's UTF-8
 * conversion and the runtime's calendar. Most tests walk a local table whose rows hold a name,
 * bytes and a lambda that calls one function, so a new case is one more row. The later tests
 * compare reads through a stream's own calls with reads through TStreamSource::Direct, which must
 * agree in value, error and final position. The random samples use fixed seeds, so a failure comes
 * back on the next run.
 */
#include "ByteVectors.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "sync/core/StreamPrimitives.h"

#include "sync/core/MessageStream.h"
#include "sync/core/Nullables.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <new>
#include <random>
#include <unistd.h>

using namespace synchronisation;
using namespace bytevectors;
using platform::rtl::EncodeDateTime;
using platform::rtl::TMemoryStream;

namespace {

// The expected bytes are spelled out rather than read back, because a writer and a reader that
// changed together would still agree with each other while data stored earlier became unreadable.
TEST(StreamPrimitivesTest, WritersProduceTheDocumentedBytes)
{
    struct Case
    {
        const char *name;
        // Returns what the writer reports as its byte count, which the loop below compares with
        // the size of the stream.
        std::function<std::int64_t(TMemoryStream &)> write;
        const char *bytes;
    };
    // The first three groups of a GUID are stored little-endian and the last eight bytes in
    // reading order: 6F9619FF becomes FF 19 96 6F and 8B86 becomes 86 8B, but B42D stays B4 2D.
    const QUuid guid = QUuid::fromString(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    // A null time stamp is two bytes, 00 80, the year -32768 with nothing after it. The value 0
    // without the null flag is a full seven-byte stamp of 1899-12-30, so the two stay distinct in
    // the bytes.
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
                // The format has no place for milliseconds, so the 789 leaves no trace. The year
                // takes two bytes, 2023 being E7 07, and the other five parts one byte each.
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
                // Lower case and missing braces must give the same bytes as the QUuid in the row
                // above.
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
        // The expected text goes through hex and back through toHex, so that both sides are in
        // toHex's own spelling and the spacing used in the table does not matter.
        EXPECT_EQ(toHex(stream.Data()), toHex(hex(c.bytes))) << c.name;
        // The reported count includes the length prefix: "Größe" is 7 bytes of UTF-8, so its
        // writer must report 11.
        EXPECT_EQ(written, stream.Size()) << c.name;
    }
}

// The stream carries no type marks, so the reads must follow the order of the writes exactly; a
// read out of place would take bytes of its neighbour.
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
    // Exact comparison is right here, since the four bytes of the float are stored unchanged and
    // nothing is computed from them.
    EXPECT_EQ(StreamReadSingle(stream), 0.1f);
    EXPECT_EQ(StreamReadGuID(stream), guid);
    EXPECT_EQ(StreamReadString(stream), QStringLiteral("Größe €"));
    // The stamp was written with 789 ms and comes back with 0, the one value in this round trip
    // that is not returned whole.
    EXPECT_EQ(StreamReadTimeStamp(stream), EncodeDateTime(2023, 7, 4, 9, 5, 6, 0));
    // Nothing left over shows that the readers together took just as many bytes as the writers put
    // in.
    EXPECT_EQ(stream.Remaining(), 0);
}

// Covers input the writers above do not produce but the readers must accept: a bool other than 0
// or 1, negative counts and dates before 1900.
TEST(StreamPrimitivesTest, ReadersOnStoredBytes)
{
    struct Case
    {
        const char *name;
        const char *bytes;
        // Results are turned into double so that bools, sizes and dates fit one table; for texts
        // and streams it is the size that is compared.
        double expected;
        std::function<double(TMemoryStream &)> read;
        // The position expected after the read. A null stamp stops after its 2 year bytes, while a
        // stamp of 1899 takes all 7 even when its parts are impossible. A count of -5 reads as
        // empty and takes its own 4 bytes, leaving the 41 for the next reader.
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
    // The result has its own position, starting at 0, so a caller can read it at once without
    // rewinding, whatever the position of the source.
    const auto copy = StreamReadStream(stream);
    EXPECT_EQ(copy->Position(), 0);
    EXPECT_EQ(toHex(copy->Data()), "0A 0B 0C");
    // 4 bytes of count and 3 of content; the trailing FF belongs to whatever follows and must stay
    // unread.
    EXPECT_EQ(stream.Position(), 7);
}

TEST(StreamPrimitivesTest, ShortOrImpossibleDataRaises)
{
    struct Case
    {
        const char *name;
        const char *bytes;
        // The value read is dropped, because these rows are about the error alone.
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
    // 1900 is the first year whose parts are checked; a year of 1899 or less reads as 0 without a
    // look at them.
    TMemoryStream impossible(hex("6C 07 00 01 00 00 00")); // 1900, month 0
    EXPECT_THROW(StreamReadTimeStamp(impossible), platform::rtl::EConvertError);
    // The error comes after all seven bytes are taken, so the stream stands behind the bad stamp
    // and not in the middle of it.
    EXPECT_EQ(impossible.Position(), 7);
}

// Caps the address space of this (death-test child) process at what it uses now plus
// 256 MiB, so that a buffer sized by a damaged count cannot be allocated.
void limitAddressSpace()
{
    // Stays 0 if the file cannot be opened or parsed; the limit is then 256 MiB in total.
    long pages = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        // The first number in statm is the size of the whole address space, counted in pages,
        // which is the quantity RLIMIT_AS bounds.
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    // With 25600 pages of 4096 bytes in use, that is 100 MiB, the limit becomes 356 MiB. That
    // leaves room for ordinary work but not for a buffer of nearly 2 GiB.
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
    // Soft and hard limit are both lowered, and an ordinary process cannot raise a hard limit
    // again. This must therefore run in a child process and not in the test program itself.
    const rlimit bound { limit, limit };
    setrlimit(RLIMIT_AS, &bound);
}

// A count near 2147483647 over a few bytes must be refused before a buffer of that size is
// asked for: with the address space capped, allocating first ends in bad_alloc instead of
// the read error.
TEST(StreamPrimitivesDeathTest, HugeCountsRaiseBeforeAnythingIsAllocated)
{
    // In this style the child starts the test program anew and runs up to the death statement,
    // instead of continuing from a fork that may have inherited the state of other threads.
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
        // The child tells its result by exit code: 0 for the read error, 1 for a failed
        // allocation, 2 for another exception and 3 if the read returned normally. Only 0 passes.
        // The count F0 FF FF 7F is 2147483632, with three bytes behind it. _exit does not flush
        // the C streams, hence the fflush before it.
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
    // An empty stream after the error shows that the text is parsed before the first byte goes
    // out, so a bad text cannot leave half a record behind.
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
    // The count written is that of the bytes from position 5 on, not of the whole source: 3145745
    // - 5 = 3145740, plus the 4 of the count itself. In pieces of 1 MiB that is three full ones
    // and a last one of 12 bytes.
    EXPECT_EQ(StreamWriteStream(target, source), 4 + data.size() - 5);
    target.SetPosition(0);
    const auto back = StreamReadStream(target);
    EXPECT_EQ(back->Data(), data.mid(5));

    TMemoryStream empty;
    TMemoryStream onlyCount;
    // An empty source still gets its count of 0, since a reader expects the four bytes in any
    // case.
    EXPECT_EQ(StreamWriteStream(onlyCount, empty), 4);
    EXPECT_EQ(toHex(onlyCount.Data()), "00 00 00 00");
}

TEST(StreamPrimitivesTest, BytesToNumbers)
{
    // Bytes beyond the width of the number are ignored, here the FF at the end; only too few are
    // an error.
    EXPECT_EQ(BytesToInt32(hex("01 02 03 04 FF")), 0x04030201);
    EXPECT_EQ(BytesToInt16(hex("FE FF")), -2);
    EXPECT_EQ(BytesToInt64(hex("FF FF FF FF FF FF FF 7F")), INT64_MAX);
    EXPECT_EQ(BytesToSingle(hex("00 E0 FB 44")), 2015.0f);
    EXPECT_EQ(BytesToDouble(hex("00 00 00 00 00 00 F0 3F")), 1.0);
    const QByteArray guidBytes = hex("FF 19 96 6F 86 8B 11 D0 B4 2D 00 C0 4F C9 64 FF 99");
    EXPECT_EQ(BytesToGuID(guidBytes),
        QUuid::fromString(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")));
    // A GUID from too few bytes is the null GUID, unlike the number conversions below, which
    // raise. Callers have to test for null here rather than catch.
    EXPECT_TRUE(BytesToGuID(guidBytes.left(15)).isNull());

    // A short array must not be read past its end.
    EXPECT_THROW(BytesToInt16(hex("01")), platform::rtl::EArgumentException);
    EXPECT_THROW(BytesToInt32(hex("01 02 03")), platform::rtl::EArgumentException);
    EXPECT_THROW(BytesToInt64(hex("01 02 03 04 05 06 07")), platform::rtl::EArgumentException);
    EXPECT_THROW(BytesToSingle(QByteArray()), platform::rtl::EArgumentException);
    EXPECT_THROW(BytesToDouble(hex("01 02 03 04")), platform::rtl::EArgumentException);
}

} // namespace

namespace calendar {

using platform::rtl::TDateTime;

// The stored bytes of a time stamp as the runtime's calendar splits the value.
QByteArray timeStampByCalendar(TDateTime value)
{
    int year, month, day, hour, min, sec, msec;
    // Raises EConvertError for a value outside the calendar, which the test of such values relies
    // on to get the expected message.
    platform::rtl::DecodeDateTime(value, year, month, day, hour, min, sec, msec);
    TMemoryStream stream;
    // A year before 1 is negative and is stored in two's complement, so -1 gives FF FF. The
    // milliseconds decoded above are left out on purpose of the format: two bytes of year and five
    // single bytes make seven.
    stream.WriteInt16(std::int16_t(year));
    for (int part : { month, day, hour, min, sec })
        stream.WriteByte(std::uint8_t(part));
    return stream.Data();
}

QByteArray timeStampWritten(TDateTime value)
{
    TMemoryStream stream;
    StreamWriteTimeStamp(stream, value, false);
    return stream.Data();
}

} // namespace calendar

TEST(StreamPrimitivesTest, TimeStampsAreSplitAsByTheCalendar)
{
    using namespace calendar;
    struct Case
    {
        // Days since 1899-12-30 with the time of day as the fraction. For a negative value the
        // fraction still counts forward from midnight: -1.25 is day -1 at 06:00.
        double value;
        const char *bytes;
    };
    const Case cases[] = {
        { 0, "6B 07 0C 1E 00 00 00" }, // 1899-12-30
        { 2.75, "6C 07 01 01 12 00 00" }, // 1900-01-01 18:00
        { -1.25, "6B 07 0C 1D 06 00 00" }, // the day before, 06:00: time counts from the day
        { -0.5, "6B 07 0C 1E 0C 00 00" }, // between -1 and 0 the day is 0
        { 45000.999999999, "E7 07 03 10 00 00 00" }, // rounded to the millisecond: next day
        { 45000.5 + 59.6 / 86400, "E7 07 03 0F 0C 00 3B" }, // seconds are cut, not rounded
        { 36585, "D0 07 02 1D 00 00 00" }, // 2000-02-29
        { -693593, "01 00 01 01 00 00 00" }, // 0001-01-01
        { -693594, "FF FF 0C 1F 00 00 00" }, // the year before 1 is -1
        { 2958465.5, "0F 27 0C 1F 0C 00 00" }, // 9999-12-31 12:00
        { 2958467, "10 27 01 02 00 00 00" }, // the last day the calendar takes
    };
    for (const Case &c : cases) {
        // Compared with the literal bytes first and with the calendar next, so that a change in
        // the calendar itself cannot slip through with both sides changing alike.
        EXPECT_EQ(toHex(timeStampWritten(c.value)), toHex(hex(c.bytes))) << c.value;
        EXPECT_EQ(timeStampWritten(c.value), timeStampByCalendar(c.value)) << c.value;
    }
    // Every day the calendar takes with a time (the first and last only at 0:00, in the
    // table), at a time of day that changes from day to day.
    for (std::int64_t day = -693593; day <= 2958466; ++day) {
        // Spreads the times of day over the range without random numbers: day 45000 gets 45000 *
        // 7919 modulo 86400000 = 10755000 ms, which is 02:59:15.
        const double fraction = double((day * 7919) % 86400000) / 86400000.0;
        const double value = day >= 0 ? double(day) + fraction : double(day) - fraction;
        // Stops at the first difference; with more than 3.6 million days, going on could flood the
        // output with the same failure.
        ASSERT_EQ(timeStampWritten(value), timeStampByCalendar(value)) << day;
    }
    // Half a millisecond past a whole one rounds away from zero, as in the calendar.
    for (double day : { 0.0, 1.0, 45000.0, -1.0, -45000.0, 2958466.0 })
        for (int ms : { 0, 1, 999, 59999, 43199999, 86399998, 86399999 }) {
            // The half millisecond is added away from zero, so it is subtracted for negative days.
            // With 86399999 the value lies half a millisecond short of a full day, so that
            // rounding up has to carry into the date as well.
            const double value = day + (day < 0 ? -1 : 1) * (ms + 0.5) / 86400000.0;
            EXPECT_EQ(timeStampWritten(value), timeStampByCalendar(value)) << value;
        }
    // Outside the calendar the same error, and nothing written.
    for (double value : { std::nan(""), HUGE_VAL, -HUGE_VAL, -693594.001, 2958467.0001 }) {
        QString expected;
        try {
            timeStampByCalendar(value);
        } catch (const platform::rtl::EConvertError &e) {
            expected = e.Message();
        }
        // An empty text would mean that the calendar took the value, and the comparison below
        // would then have nothing to compare with.
        ASSERT_FALSE(expected.isEmpty()) << value;
        TMemoryStream stream;
        try {
            // The null flag is set here, which for the value 0 gives the short null form; a value
            // outside the calendar must raise in spite of it.
            StreamWriteTimeStamp(stream, value, true);
            ADD_FAILURE() << "no error for " << value;
        } catch (const platform::rtl::EConvertError &e) {
            EXPECT_EQ(e.Message(), expected) << value;
        }
        EXPECT_EQ(stream.Size(), 0) << value;
    }
}

TEST(StreamPrimitivesTest, StoredTimeStampsReadAsByTheCalendar)
{
    // The value EncodeDateTime gives, or its error text; years up to 1899 read as 0.
    const auto expected = [](int year, int month, int day, int hour, int min, int sec) {
        // Decided before the other parts are looked at, so even month 0 or hour 255 gives 0 and no
        // error for these years.
        if (year <= 1899)
            return QString::number(0);
        try {
            // 17 significant digits tell any two different doubles apart, so comparing the texts
            // is as strict as comparing the values, and an error message can be returned in the
            // same form.
            return QString::number(
                platform::rtl::EncodeDateTime(year, month, day, hour, min, sec, 0), 'g', 17);
        } catch (const platform::rtl::EConvertError &e) {
            return e.Message();
        }
    };
    // The flag picks the path: straight from the stream's memory, or through the stream's own
    // calls. The position must be 7 on both, after a value as after an error.
    const auto read = [](const QByteArray &bytes, bool direct) {
        TMemoryStream stream(bytes);
        try {
            const double value = direct ? StreamReadTimeStamp(TStreamSource::Direct(stream))
                                        : StreamReadTimeStamp(stream);
            EXPECT_EQ(stream.Position(), 7);
            return QString::number(value, 'g', 17);
        } catch (const platform::rtl::EConvertError &e) {
            EXPECT_EQ(stream.Position(), 7);
            return e.Message();
        }
    };
    const auto check = [&](int year, int month, int day, int hour, int min, int sec) {
        QByteArray bytes(7, '\0');
        qToLittleEndian<std::int16_t>(std::int16_t(year), bytes.data());
        bytes[2] = char(month), bytes[3] = char(day), bytes[4] = char(hour);
        bytes[5] = char(min), bytes[6] = char(sec);
        const QString want = expected(year, month, day, hour, min, sec);
        EXPECT_EQ(read(bytes, true), want) << year << "-" << month << "-" << day;
        EXPECT_EQ(read(bytes, false), want) << year << "-" << month << "-" << day;
        // HasFailure covers the whole test so far and not this call alone. After an earlier
        // failure the result is false, and the long loop over the years ends at its first step.
        return !HasFailure();
    };
    // The year -32768 is left out because it marks a null stamp, which ends after two bytes and
    // would not meet the position of 7 checked in read.
    for (int year : { -32767, -1, 0, 1899, 1900, 2000, 2023, 2100, 9999, 10000, 32767 })
        for (int month : { 0, 1, 2, 12, 13, 255 })
            for (int day : { 0, 1, 28, 29, 30, 31, 32 })
                check(year, month, day, 23, 59, 59);
    // The date is a real leap day, so here the time parts alone decide between a value and an
    // error.
    for (int hour : { 0, 23, 24, 255 })
        for (int min : { 0, 59, 60 })
            for (int sec : { 0, 59, 60 })
                check(2024, 2, 29, hour, min, sec);
    // The month ends of every year the format stores as values.
    for (int year = 1900; year <= 9999; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int day = 28; day <= 31; ++day)
                ASSERT_TRUE(check(year, month, day, year % 24, month * 4, day));
}

namespace texts {

// Texts with every UTF-8 length, pairs and lone halves of surrogates, byte order marks,
// noncharacters and ASCII runs around the 8 and 16 unit steps of the fast paths.
std::vector<QString> sampleTexts()
{
    std::vector<QString> texts = { QString(), QStringLiteral("a"), QStringLiteral("Größe €"),
        QStringLiteral("Prüfpunkt 12 Fluchtweg"), QString::fromUtf16(u"\U0001F600 smile"),
        QString::fromUtf16(u"\uFEFFbom"), QString::fromUtf16(u"\uFFFE\uFFFF\uFDD0\uFDEF"),
        QString(QChar(0xD800)), QString(QChar(0xDC00)) + QStringLiteral("x"),
        QStringLiteral("abc") + QChar(0xDBFF), QStringLiteral("\u0800\u07FF\u00A0\u007F") };
    for (int length : { 7, 8, 9, 15, 16, 17, 31, 33 })
        for (int at : { 0, length / 2, length - 1 }) {
            // Each text is plain ASCII but for one unit at the start, in the middle or at the end,
            // so a conversion that handles several units at once meets it inside a block, at its
            // edge or in the remainder.
            QString text(length, QLatin1Char('q'));
            text[at] = QChar(0x00E4);
            texts.push_back(text);
            text[at] = QChar(0xD83D); // a lone high surrogate in an ASCII run
            texts.push_back(text);
        }
    std::mt19937 random(22);
    // Values on both sides of the points where the UTF-8 length changes, such as 7F and 80 or 7FF
    // and 800, and the ends of the surrogate ranges. The modulus 18 below is the number of entries
    // and has to change with them.
    const char16_t pool[] = { u'a', u'Z', u' ', 0x7F, 0x80, 0xE4, 0x7FF, 0x800, 0x20AC, 0xD7FF,
        0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFEFF, 0xFFFD, 0xFFFF };
    for (int i = 0; i < 2000; ++i) {
        QString text;
        // 0 to 39 units, so empty texts occur too. About two thirds are letters, which gives ASCII
        // runs between the special units; a high and a low half can also meet and form a valid
        // pair.
        const int length = int(random() % 40);
        for (int k = 0; k < length; ++k)
            text += random() % 3 ? QChar(char16_t(u'a' + random() % 26))
                                 : QChar(pool[random() % 18]);
        texts.push_back(text);
    }
    return texts;
}

// Valid and broken UTF-8: overlong forms, encoded surrogates, code points above U+10FFFF,
// cut sequences, stray continuation bytes, byte order marks.
std::vector<QByteArray> sampleBytes()
{
    std::vector<QByteArray> bytes;
    for (const char *form : { "C3 A4", "C0 80", "C1 BF", "E0 80 80", "E0 9F BF", "E0 A0 80",
             "ED 9F BF", "ED A0 80", "ED BF BF", "EE 80 80", "EF BB BF 41", "41 EF BB BF",
             "EF BF BE", "EF BF BF", "EF B7 90", "F0 8F BF BF", "F0 90 80 80", "F4 8F BF BF",
             "F4 90 80 80", "F5 80 80 80", "F8 88 80 80 80", "FE", "FF", "80", "BF 41", "C3",
             "E2 82", "F0 9F 98", "C3 41", "E2 41 AC",
             "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E"
             " 4F 50 C3 A4 51" })
        bytes.push_back(hex(form));
    std::mt19937 random(2022);
    // Lead and continuation bytes that can fall into valid sequences, such as C3 A4 or E2 82 AC,
    // but mostly into broken ones. The modulus 19 below is the number of entries.
    const unsigned char pool[] = { 'a', 'b', ' ', 0x7F, 0x80, 0xBF, 0xC2, 0xC3, 0xDF, 0xE0, 0xE2,
        0xED, 0xEF, 0xF0, 0xF4, 0xA4, 0x82, 0xAC, 0xFF };
    for (int i = 0; i < 5000; ++i) {
        QByteArray text;
        const int length = int(random() % 40);
        for (int k = 0; k < length; ++k)
            text += random() % 2 ? char('a' + random() % 26) : char(pool[random() % 19]);
        bytes.push_back(text);
    }
    return bytes;
}

// Builds the stored form of a text without the writer under test: "ä" gives 02 00 00 00 C3 A4. The
// count is of bytes, not of characters.
QByteArray counted(const QByteArray &bytes)
{
    QByteArray result(4, '\0');
    qToLittleEndian<std::int32_t>(std::int32_t(bytes.size()), result.data());
    return result + bytes;
}

} // namespace texts

TEST(StreamPrimitivesTest, TextsConvertAsByQt)
{
    for (const QString &text : texts::sampleTexts()) {
        TMemoryStream stream;
        EXPECT_EQ(StreamWriteString(stream, text), 4 + text.toUtf8().size());
        ASSERT_EQ(toHex(stream.Data()), toHex(texts::counted(text.toUtf8()))) << text.size();
    }
    // Through the stream's calls, straight from memory and from a received message.
    for (const QByteArray &bytes : texts::sampleBytes()) {
        // The text is followed by other bytes, so a sequence cut off at its end, such as a lone
        // C3, must not draw on the "t" behind it, and a read beyond the count shows up in the
        // result.
        const QByteArray data = texts::counted(bytes) + "tail";
        const QString expected = QString::fromUtf8(bytes);
        TMemoryStream plain(data);
        TMemoryStream memory(data);
        TMessageStream message(data.constData(), data.size());
        const QString read[]
            = { StreamReadString(plain), StreamReadString(TStreamSource::Direct(memory)),
                  StreamReadString(TStreamSource::Direct(message)) };
        for (const QString &text : read)
            ASSERT_EQ(text, expected) << toHex(bytes).toStdString();
        // A direct read bypasses the stream's calls but must still move its position, or the next
        // read would start at the wrong place; here it has to stop just before the tail.
        EXPECT_EQ(memory.Position(), 4 + bytes.size());
        EXPECT_EQ(message.Position(), 4 + bytes.size());
    }
}

// Reads from memory move the position as the stream's own reads do, also when they fall
// short, and raise the same errors.
TEST(StreamPrimitivesTest, DirectReadsBehaveAsTheStreamsReads)
{
    struct Case
    {
        const char *name;
        const char *bytes;
        // Takes the source by value, so one row serves the plain stream and both direct sources.
        std::function<double(TStreamSource)> read;
    };
    const Case cases[] = {
        { "int32", "01 02 03 04", [](auto s) { return double(StreamReadInt32(s)); } },
        { "int32 of 3 bytes", "01 02 03", [](auto s) { return double(StreamReadInt32(s)); } },
        { "empty stream", "", [](auto s) { return double(StreamReadByte(s)); } },
        { "guid of 15 bytes", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
            [](auto s) { return double(StreamReadGuID(s).data1); } },
        { "time stamp cut after year", "E7 07 07", [](auto s) { return StreamReadTimeStamp(s); } },
        { "impossible time stamp", "E7 07 02 1E 00 00 00",
            [](auto s) { return StreamReadTimeStamp(s); } },
        { "string count -5", "FB FF FF FF 41",
            [](auto s) { return double(StreamReadString(s).size()); } },
        { "string longer than the rest", "05 00 00 00 41 42",
            [](auto s) { return double(StreamReadString(s).size()); } },
        { "count cut short", "05 00", [](auto s) { return double(StreamReadString(s).size()); } },
        { "stream", "02 00 00 00 41 42 43",
            [](auto s) { return double(StreamReadStream(s)->Data().at(1)); } },
        { "stream longer than the rest", "10 00 00 00 41",
            [](auto s) { return double(StreamReadStream(s)->Size()); } },
        { "empty nullable integer", "00 07",
            [](auto s) { return double(StreamReadNullableInteger(s).IsEmpty()); } },
        { "nullable integer", "02 05 00 00 00",
            [](auto s) { return double(StreamReadNullableInteger(s).GetValue()); } },
        { "nullable integer cut short", "01 05 00",
            [](auto s) { return double(StreamReadNullableInteger(s).GetValue()); } },
        { "null time stamp", "00 80 01", [](auto s) { return StreamReadTimeStamp(s); } },
    };
    // The outcome: the value or the error's type and text, and the position after it.
    const auto outcome = [](const Case &c, TStream &stream, TStreamSource source) {
        // Value or error and the final position are joined in one text, so a single comparison
        // covers them all.
        QString result;
        try {
            result = QString::number(c.read(source));
        } catch (const platform::rtl::Exception &e) {
            // The exception is caught by reference to its base, so typeid gives the type that was
            // thrown; two error classes with the same message still count as different.
            result = QString::fromLatin1(typeid(e).name()) + e.Message();
        }
        return result + QStringLiteral(" at ") + QString::number(stream.Position());
    };
    // The longest row has 15 bytes, so position 40 lies beyond the end of each and tests that a
    // direct read does not compute a negative rest or an address outside the data.
    for (const Case &c : cases)
        for (std::int64_t start : { 0, 40 }) { // at the start and past the end
            const QByteArray data = hex(c.bytes);
            TMemoryStream plain(data);
            TMemoryStream memory(data);
            TMessageStream message(data.constData(), data.size());
            for (TStream *stream : { (TStream *)&plain, (TStream *)&memory, (TStream *)&message })
                stream->SetPosition(start);
            // The plain stream converts to a source that uses the stream's own calls. Its outcome
            // is the measure for the other two, so the rows need no expected values of their own.
            const QString expected = outcome(c, plain, plain);
            EXPECT_EQ(outcome(c, memory, TStreamSource::Direct(memory)), expected) << c.name;
            EXPECT_EQ(outcome(c, message, TStreamSource::Direct(message)), expected) << c.name;
        }
}
