#include "ByteVectors.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/RegionalSettings.h"
#include "sync/core/Nullables.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"

#include <QDateTime>
#include <cmath>
#include <gtest/gtest.h>

using namespace synchronisation;
using namespace bytevectors;
using platform::rtl::EncodeDateTime;
using platform::rtl::TMemoryStream;

namespace {

TEST(NullableIntegerTest, EmptyAndFilledValues)
{
    const TNullableInteger empty;
    const TNullableInteger zero(0);
    EXPECT_TRUE(empty == TNullableInteger::Empty());
    EXPECT_FALSE(empty == zero);
    EXPECT_TRUE(empty != zero);
    EXPECT_EQ(TNullableInteger::Compare(empty, zero), -1);
    EXPECT_EQ(TNullableInteger::Compare(zero, empty), 1);
    EXPECT_EQ(TNullableInteger::Compare(empty, empty), 0);
    EXPECT_EQ(TNullableInteger::Compare(TNullableInteger(3), TNullableInteger(-3)), 1);

    EXPECT_TRUE((TNullableInteger(5) + empty).IsEmpty());
    EXPECT_EQ((TNullableInteger(5) + TNullableInteger(-7)).GetValue(), -2);

    EXPECT_EQ(empty.ToString(), "");
    EXPECT_EQ(TNullableInteger(-12).ToString(), "-12");
    EXPECT_TRUE(empty.ToVariant().isNull());
    EXPECT_EQ(TNullableInteger(8).ToVariant(), QVariant(8));
    EXPECT_TRUE(TNullableInteger(QVariant()).IsEmpty());
    EXPECT_EQ(TNullableInteger(QVariant(QStringLiteral("41"))).GetValue(), 41);
    EXPECT_THROW(TNullableInteger(QVariant(QStringLiteral("x"))), platform::rtl::EConvertError);

    EXPECT_TRUE(TNullableInteger::Parse(QString()).IsEmpty());
    EXPECT_EQ(TNullableInteger::Parse(QStringLiteral("123")).GetValue(), 123);
    EXPECT_THROW(TNullableInteger::Parse(QStringLiteral("12a")), platform::rtl::EConvertError);

    TNullableInteger cleared(9);
    cleared.Clear();
    EXPECT_TRUE(cleared == empty);
    EXPECT_EQ(cleared.GetValue(), 0);
}

TEST(NullableIntegerTest, VariantsOutsideThirtyTwoBitsRaiseInsteadOfWrapping)
{
    struct Case
    {
        const char *name;
        QVariant value;
        bool raises;
        std::int32_t expected;
    };
    const Case cases[] = {
        { "2^32+5 as 64-bit", QVariant(qlonglong(4294967301LL)), true, 0 },
        { "2^31 as 64-bit", QVariant(qlonglong(2147483648LL)), true, 0 },
        { "-2^31-1 as 64-bit", QVariant(qlonglong(-2147483649LL)), true, 0 },
        { "2^32-1 as unsigned 32-bit", QVariant(uint(4294967295U)), true, 0 },
        { "2^64-1 as unsigned 64-bit", QVariant(qulonglong(~0ULL)), true, 0 },
        { "1e12 as double", QVariant(1e12), true, 0 },
        { "NaN", QVariant(std::nan("")), true, 0 },
        { "infinity", QVariant(HUGE_VAL), true, 0 },
        { "2^32+5 as text", QVariant(QStringLiteral("4294967301")), true, 0 },
        { "max as 64-bit", QVariant(qlonglong(2147483647)), false, 2147483647 },
        { "min as 64-bit", QVariant(qlonglong(-2147483648LL)), false, INT32_MIN },
        { "small unsigned 64-bit", QVariant(qulonglong(17)), false, 17 },
        { "2.5 rounds half to even", QVariant(2.5), false, 2 },
        { "-7.0 as double", QVariant(-7.0), false, -7 },
        { "true", QVariant(true), false, 1 },
    };
    for (const Case &c : cases) {
        if (c.raises) {
            EXPECT_THROW(TNullableInteger { c.value }, platform::rtl::EConvertError) << c.name;
            continue;
        }
        try {
            const TNullableInteger value(c.value);
            EXPECT_FALSE(value.IsEmpty()) << c.name;
            EXPECT_EQ(value.GetValue(), c.expected) << c.name;
        } catch (const platform::rtl::EConvertError &) {
            ADD_FAILURE() << c.name << " raised";
        }
    }
}

// Nullable dates are shown and read in the process-wide regional settings, not in one fixed
// language: switching them switches the texts.
TEST(NullableDateTimeTest, TextsFollowTheProcessWideRegionalSettings)
{
    const platform::rtl::TFormatSettings saved = platform::rtl::RegionalSettings();
    const TNullableDateTime when(EncodeDateTime(2024, 3, 1, 14, 5, 9, 0));
    EXPECT_EQ(when.ToString(), "01.03.2024 14:05:09");
    EXPECT_EQ(when.Format(QStringLiteral("dddd"), QString()), "Freitag");

    platform::rtl::TFormatSettings english = platform::rtl::TFormatSettings::English();
    platform::rtl::SetRegionalSettings(english);
    EXPECT_EQ(when.ToString(), "03/01/2024 14:05:09");
    EXPECT_EQ(when.DateToString(), "03/01/2024");
    EXPECT_EQ(when.Format(QStringLiteral("dddd"), QString()), "Friday");
    EXPECT_EQ(TNullableDateTime::Parse(QStringLiteral("03/01/2024 14:05:09")), when);
    EXPECT_THROW(
        TNullableDateTime::Parse(QStringLiteral("01.03.2024")), platform::rtl::EConvertError);

    english.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    english.DateSeparator = QLatin1Char('-');
    platform::rtl::SetRegionalSettings(english);
    EXPECT_EQ(when.DateToString(), "2024-03-01");
    EXPECT_EQ(TNullableDateTime::Parse(QStringLiteral("2024-3-1 14:05:09")), when);

    platform::rtl::SetRegionalSettings(saved);
    EXPECT_EQ(TNullableDateTime::Parse(QStringLiteral("1.3.2024 14:05:09")), when);
}

TEST(NullableDateTimeTest, OnlyPositiveValuesArePresent)
{
    for (const double value : { 0.0, -1.5 }) {
        const TNullableDateTime d(value);
        EXPECT_TRUE(d.IsEmpty()) << value;
        EXPECT_EQ(double(d), 0.0) << value;
        EXPECT_TRUE(d.ToVariant().isNull()) << value;
        EXPECT_TRUE(d == TNullableDateTime::Empty()) << value;
    }
    const double when = EncodeDateTime(2024, 3, 1, 12, 0, 0, 0);
    const TNullableDateTime filled(when);
    EXPECT_FALSE(filled.IsEmpty());
    EXPECT_EQ(TNullableDateTime::Compare(TNullableDateTime(), filled), -1);
    EXPECT_EQ(TNullableDateTime::Compare(filled, TNullableDateTime(when + 1)), -1);
    EXPECT_EQ(filled.ToVariant().toDateTime(), QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
    EXPECT_EQ(TNullableDateTime(filled.ToVariant()), filled);
    EXPECT_EQ(TNullableDateTime(QVariant(QDate(2024, 3, 1))).GetValue(),
        EncodeDateTime(2024, 3, 1, 0, 0, 0, 0));

    EXPECT_EQ(filled.ToString(), "01.03.2024 12:00:00");
    EXPECT_EQ(filled.DateToString(), "01.03.2024");
    EXPECT_EQ(filled.TimeToString(), "12:00:00");
    EXPECT_EQ(filled.Format(QStringLiteral("yyyy-mm-dd"), QStringLiteral("-")), "2024-03-01");
    EXPECT_EQ(TNullableDateTime().Format(QStringLiteral("yyyy"), QStringLiteral(" – ")), " – ");
    EXPECT_EQ(TNullableDateTime().ToString(), "");

    EXPECT_TRUE(TNullableDateTime::Parse(QString()).IsEmpty());
    EXPECT_EQ(TNullableDateTime::Parse(QStringLiteral("01.03.2024 12:00")), filled);
    EXPECT_EQ(TNullableDateTime::Parse(QStringLiteral("1.3.2024")).GetValue(),
        EncodeDateTime(2024, 3, 1, 0, 0, 0, 0));
    EXPECT_THROW(
        TNullableDateTime::Parse(QStringLiteral("31.02.2024")), platform::rtl::EConvertError);
}

TEST(NullableStreamTest, StreamFormsAndTheirBytes)
{
    struct Case
    {
        const char *name;
        std::int64_t (*write)(TMemoryStream &);
        const char *bytes;
    };
    const Case cases[] = {
        { "integer 7", [](TMemoryStream &s) { return StreamWriteNullableInteger(s, 7); },
            "01 07 00 00 00" },
        { "integer -1", [](TMemoryStream &s) { return StreamWriteNullableInteger(s, -1); },
            "01 FF FF FF FF" },
        { "empty integer",
            [](TMemoryStream &s) { return StreamWriteNullableInteger(s, TNullableInteger()); },
            "00" },
        { "empty date-time",
            [](TMemoryStream &s) { return StreamWriteNullableDateTime(s, TNullableDateTime()); },
            "00 00 00 00 00 00 00 00" },
        { "empty time stamp",
            [](TMemoryStream &s) { return StreamWriteNullableTimeStamp(s, TNullableDateTime()); },
            "00 80" },
        { "time stamp",
            [](TMemoryStream &s) {
                return StreamWriteNullableTimeStamp(
                    s, TNullableDateTime(EncodeDateTime(2023, 7, 4, 9, 5, 6, 789)));
            },
            "E7 07 07 04 09 05 06" },
    };
    for (const Case &c : cases) {
        TMemoryStream stream;
        const std::int64_t written = c.write(stream);
        EXPECT_EQ(written, stream.Size()) << c.name;
        EXPECT_EQ(toHex(stream.Data()), toHex(hex(c.bytes))) << c.name;
    }
}

TEST(NullableStreamTest, ReadBack)
{
    TMemoryStream stream;
    const double when = EncodeDateTime(2024, 3, 1, 12, 0, 0, 0);
    StreamWriteNullableInteger(stream, TNullableInteger());
    StreamWriteNullableInteger(stream, -1);
    StreamWriteNullableDateTime(stream, when);
    StreamWriteNullableDateTime(stream, TNullableDateTime());
    StreamWriteDouble(stream, -3.0);
    StreamWriteNullableTimeStamp(stream, TNullableDateTime());
    // 1899-12-31 12:00 is a filled value, but years up to 1899 read back as empty.
    const TNullableDateTime early(EncodeDateTime(1899, 12, 31, 12, 0, 0, 0));
    EXPECT_FALSE(early.IsEmpty());
    StreamWriteNullableTimeStamp(stream, early);
    stream.SetPosition(0);

    EXPECT_TRUE(StreamReadNullableInteger(stream).IsEmpty());
    EXPECT_EQ(stream.Position(), 1);
    EXPECT_EQ(StreamReadNullableInteger(stream), TNullableInteger(-1));
    EXPECT_EQ(StreamReadNullableDateTime(stream), TNullableDateTime(when));
    EXPECT_TRUE(StreamReadNullableDateTime(stream).IsEmpty());
    EXPECT_TRUE(StreamReadNullableDateTime(stream).IsEmpty());
    EXPECT_TRUE(StreamReadNullableTimeStamp(stream).IsEmpty());
    EXPECT_TRUE(StreamReadNullableTimeStamp(stream).IsEmpty());
    EXPECT_EQ(stream.Remaining(), 0);

    TMemoryStream cut(hex("01 07 00"));
    EXPECT_THROW(StreamReadNullableInteger(cut), platform::rtl::EReadError);
}

TEST(SyncBinaryStreamTest, RecordWithNullablesInBlocks)
{
    TMemoryStream stream;
    const double when = EncodeDateTime(2024, 3, 1, 12, 0, 0, 0);
    {
        TSyncBinaryWriter writer(2015.0f, &stream);
        EXPECT_FALSE(writer.CompactMode());
        writer.WriteNullableInt32(7); // before any block: tag 0
        writer.AddBlock(10);
        writer.WriteNullableInt32(TNullableInteger());
        writer.WriteNullableDateTime(when);
        writer.WriteNullableTimeStamp(TNullableDateTime());
        writer.WriteNullableTimeStamp(when);
        writer.AddBlock(11);
        writer.EndBlock();
    }
    EXPECT_EQ(toHex(stream.Data().left(17)),
        toHex(hex("00 E0 FB 44 00 00 00 00 05 00 00 00 01 07 00 00 00")));
    EXPECT_EQ(toHex(stream.Data().mid(17, 8)), toHex(hex("0A 00 00 00 12 00 00 00")));

    stream.SetPosition(0);
    TSyncBinaryReader reader(&stream);
    EXPECT_EQ(reader.Version(), 2015.0f);
    EXPECT_EQ(reader.ReadNullableInt32(), TNullableInteger(7));
    EXPECT_EQ(reader.BlockTag(), 0);
    ASSERT_TRUE(reader.NextBlock());
    EXPECT_TRUE(reader.ReadNullableInt32().IsEmpty());
    EXPECT_EQ(reader.ReadNullableDateTime(), TNullableDateTime(when));
    EXPECT_TRUE(reader.ReadNullableTimeStamp().IsEmpty());
    EXPECT_EQ(reader.ReadNullableTimeStamp(), TNullableDateTime(when));
    ASSERT_TRUE(reader.NextBlock());
    EXPECT_EQ(reader.BlockTag(), 11);
    // No data left: nullable reads give empty values, other reads raise.
    EXPECT_TRUE(reader.ReadNullableInt32().IsEmpty());
    EXPECT_TRUE(reader.ReadNullableDateTime().IsEmpty());
    EXPECT_TRUE(reader.ReadNullableTimeStamp().IsEmpty());
    EXPECT_THROW(reader.ReadInt32(), platform::rtl::EReadError);
}

TEST(SyncBinaryStreamTest, NullableReadWithoutAnyBlockIsEmpty)
{
    TMemoryStream stream(hex("00 00 00 00"));
    TSyncBinaryReader reader(&stream);
    EXPECT_TRUE(reader.ReadNullableInt32().IsEmpty());
    EXPECT_TRUE(reader.ReadNullableTimeStamp().IsEmpty());
    // Part of a value is still a short read.
    TMemoryStream cut(hex("01 00 00 00 02 00 00 00 01 07"));
    TSyncBinaryReader cutReader(&cut, 0.0f);
    EXPECT_THROW(cutReader.ReadNullableInt32(), platform::rtl::EReadError);
}

TEST(SyncBinaryStreamTest, CompactModeWritesVersionZero)
{
    TMemoryStream stream;
    {
        TSyncBinaryWriter writer(2015.0f, &stream, true);
        EXPECT_TRUE(writer.CompactMode());
        EXPECT_EQ(writer.Version(), 0.0f);
    }
    EXPECT_EQ(toHex(stream.Data()), "00 00 00 00");
    stream.SetPosition(0);
    TSyncBinaryReader reader(&stream, true);
    EXPECT_TRUE(reader.CompactMode());
    EXPECT_EQ(reader.Version(), 0.0f);
    TMemoryStream other(hex("00 E0 FB 44"));
    TSyncBinaryReader plain(&other, 2015.0f);
    EXPECT_FALSE(plain.CompactMode());
    EXPECT_EQ(plain.Stream()->Position(), 0); // the version was given, nothing read
}

} // namespace
