// Damaged bytes never crash the readers of the synchronisation formats and never make them
// loop: every reader either reads or raises one of our exceptions. This file is built into
// its own executable with the address and undefined-behaviour sanitizers.

#include "ByteVectors.h"

#include "platform/rtl/Base64.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "sync/core/Encryption.h"
#include "sync/core/MessageStream.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/SyncBinaryWriter.h"
#include "sync/core/SyncValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <type_traits>
#include <typeinfo>

using namespace synchronisation;
using namespace bytevectors;
using platform::rtl::TMemoryStream;

extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0";
}

namespace {

// A record with every value kind, an empty block, a nested record in a stream value and an
// end block.
QByteArray generatedRecord()
{
    TMemoryStream inner;
    {
        TSyncBinaryWriter writer(1.0f, &inner);
        writer.AddBlock(700);
        writer.WriteString(QStringLiteral("innen"));
        writer.WriteNullableInt32(3);
        writer.AddBlock(701);
        writer.EndBlock();
    }
    inner.SetPosition(0);
    TMemoryStream stream;
    {
        TSyncBinaryWriter writer(2015.0f, &stream);
        writer.AddBlock(600000);
        writer.WriteByte(7);
        writer.WriteInt16(-2);
        writer.WriteInt32(123456);
        writer.WriteInt64(-9000000000LL);
        writer.WriteUInt16(65000);
        writer.WriteUInt32(4000000000U);
        writer.WriteUInt64(1ULL << 63);
        writer.WriteSingle(0.1f);
        writer.WriteDouble(-2.5);
        writer.WriteBool(true);
        writer.WriteDateTime(45000.5);
        writer.WriteTimeStamp(platform::rtl::EncodeDateTime(2023, 7, 4, 9, 5, 6, 0), false);
        writer.WriteTimeStamp(0, true);
        writer.WriteGuID(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
        writer.WriteBytes(hex("01 02 03"));
        writer.WriteString(QStringLiteral("Größe"));
        writer.AddBlock(600001);
        writer.AddBlock(600002);
        writer.WriteNullableInt32(TNullableInteger());
        writer.WriteNullableInt32(-1);
        writer.WriteNullableDateTime(45000.25);
        writer.WriteNullableTimeStamp(TNullableDateTime());
        writer.WriteNullableTimeStamp(45000.0);
        writer.WriteStream(inner);
        writer.AddBlock(610000);
        writer.EndBlock();
    }
    return stream.Data();
}

// Stands in the values of a record that ends before the block of its nullable values: a
// record of an older writer reads that way, so a stream cut there is a complete record.
const QString NoNullableBlock = QStringLiteral("<no block 600002>");

// Reads a record of the generated layout as far as the bytes allow; the values read, each as
// text, go to Values.
void readRecord(TSyncBinaryReader &reader, int depth, QStringList &Values)
{
    const auto text = [](auto value) {
        if constexpr (std::is_same_v<decltype(value), bool>)
            return QString::fromLatin1(value ? "true" : "false");
        else if constexpr (std::is_floating_point_v<decltype(value)>)
            return QString::number(double(value), 'g', 17);
        else
            return QString::number(value);
    };
    if (reader.BlockTag() == 700 || depth > 0) {
        Values << reader.ReadString() << reader.ReadNullableInt32().ToString();
        return;
    }
    Values << text(reader.ReadByte()) << text(reader.ReadInt16()) << text(reader.ReadInt32())
           << text(reader.ReadInt64()) << text(reader.ReadUInt16()) << text(reader.ReadUInt32())
           << text(reader.ReadUInt64()) << text(reader.ReadSingle()) << text(reader.ReadDouble())
           << text(reader.ReadBool()) << text(reader.ReadDateTime()) << text(reader.ReadTimeStamp())
           << text(reader.ReadTimeStamp()) << reader.ReadGuIDAsString();
    const auto bytes = reader.ReadStream();
    Values << QString::fromLatin1(bytes->Data().toHex()) << reader.ReadString();
    if (!reader.SkipTill(600002, false)) {
        Values << NoNullableBlock;
        return;
    }
    Values << reader.ReadNullableInt32().ToString() << reader.ReadNullableInt32().ToString()
           << text(reader.ReadNullableDateTime().GetValue())
           << text(reader.ReadNullableTimeStamp().GetValue())
           << text(reader.ReadNullableTimeStamp().GetValue());
    const auto nested = reader.ReadStream();
    TSyncBinaryReader inner(nested.get());
    if (inner.NextBlock())
        readRecord(inner, depth + 1, Values);
}

// The values of a record read from Bytes (read through a message block, as records arrive).
QStringList recordValues(const QByteArray &bytes)
{
    TMessageStream stream(bytes.constData(), bytes.size());
    TSyncBinaryReader reader(&stream);
    QStringList values;
    readRecord(reader, 0, values);
    return values;
}

// Every block of the stream, forward and back, with a bound on the steps: a reader that
// does not move forward by at least one header per step would exceed it.
void walkBlocks(TTaggedReader &reader)
{
    const std::int64_t bound = reader.Stream()->Size() / 8 + 2;
    std::int64_t steps = 0;
    while (reader.NextBlock()) {
        ASSERT_LE(++steps, bound) << "NextBlock does not come to an end";
        reader.PeekTag();
        reader.TryNext(reader.BlockTag());
        reader.ReadInt32();
    }
    while (reader.PrevBlock())
        ASSERT_LE(--steps, bound);
    for (int index : reader.AllTill(610000, true)) {
        ASSERT_LE(index, bound);
        reader.ReadGuID();
    }
    for (int index : reader.AllNext(reader.BlockTag(), true)) {
        ASSERT_LE(index, bound);
        reader.ReadString();
    }
    reader.SkipTill(-1, false);
}

// Runs a reader over damaged bytes: it may read, or it may raise the format's own errors
// (short or inconsistent data, a value that is no value); any other error is a fault.
void guarded(const char *reader, const std::function<void()> &run)
{
    try {
        run();
    } catch (const platform::rtl::EReadError &) {
    } catch (const platform::rtl::EConvertError &) {
    } catch (const platform::rtl::Exception &e) {
        ADD_FAILURE() << reader << " raised " << typeid(e).name() << ": "
                      << e.Message().toStdString();
    }
}

void readPrimitives(const QByteArray &bytes)
{
    const std::function<void(TMemoryStream &)> readers[] = {
        [](auto &s) { StreamReadTimeStamp(s); },
        [](auto &s) { StreamReadString(s); },
        [](auto &s) { StreamReadStream(s); },
        [](auto &s) { StreamReadGuID(s); },
        [](auto &s) { StreamReadDateTime(s); },
        [](auto &s) { StreamReadNullableInteger(s); },
        [](auto &s) { StreamReadNullableDateTime(s); },
        [](auto &s) { StreamReadNullableTimeStamp(s); },
    };
    for (const auto &read : readers) {
        TMemoryStream stream(bytes);
        guarded("value reader", [&] {
            while (stream.Remaining() > 0)
                read(stream);
        });
    }
    BytesToGuID(bytes);
    // Too few bytes for the number are refused as an argument error.
    guarded("bytes to number", [&] {
        try {
            BytesToInt64(bytes);
            BytesToDouble(bytes);
        } catch (const platform::rtl::EArgumentException &) {
            EXPECT_LT(bytes.size(), 8);
        }
    });
}

// Runs every reader over the bytes. Written, when given, holds the values of the record the
// bytes were cut from: the record reader must then read exactly those (or those up to a block
// boundary) or raise the format's own error.
void feed(const QByteArray &bytes, const QStringList *written = nullptr)
{
    guarded("record reader", [&] {
        const QStringList values = recordValues(bytes);
        if (!written)
            return;
        if (values.endsWith(NoNullableBlock))
            EXPECT_EQ(values.mid(0, values.size() - 1), written->mid(0, values.size() - 1))
                << "cut at " << bytes.size();
        else
            EXPECT_EQ(values, *written) << "cut at " << bytes.size();
    });
    guarded("block walk without version", [&] {
        TMemoryStream stream(bytes);
        TTaggedReader reader(&stream, 0.0f);
        walkBlocks(reader);
    });
    guarded("block walk", [&] {
        TMemoryStream stream(bytes);
        TTaggedReader reader(&stream);
        walkBlocks(reader);
    });
    readPrimitives(bytes);
    static TEncryption encryption(QStringLiteral("Prüfer€2024"));
    guarded("stream decryption", [&] {
        TMemoryStream source(bytes);
        TMemoryStream target;
        encryption.Decrypt(source, target);
    });
    guarded("Base64 decryption", [&] { encryption.Decrypt(platform::rtl::EncodeBase64(bytes)); });
    guarded("text decryption", [&] { encryption.Decrypt(QString::fromLatin1(bytes)); });
    for (const QString &text : { QString::fromLatin1(bytes), QString::fromUtf8(bytes) }) {
        TSyncValues values;
        values.Decode(text);
        for (auto it = values.Items().cbegin(); it != values.Items().cend(); ++it) {
            values.AsInt16(it.key(), 0);
            values.AsInt64(it.key(), 0);
            guarded("value as number", [&] { values.AsDouble(it.key(), 0); });
            guarded("value as date", [&] { values.AsDateTime(it.key(), 0); });
        }
        TSyncValues again;
        again.Decode(values.Encode());
        EXPECT_EQ(again.Items(), values.Items());
    }
}

QList<QByteArray> corpus()
{
    TEncryption encryption(QStringLiteral("Prüfer€2024"));
    TMemoryStream plain(QByteArray("seventeen bytes!!"));
    TMemoryStream sealed;
    encryption.Encrypt(plain, sealed);
    return {
        generatedRecord(),
        hex("00 E0 FB 44 C0 27 09 00 04 00 00 00 00 00 00 00 D0 4E 09 00 00 00 00 00"),
        hex("02 00 00 00 C3 A4"),
        hex("00 80 6B 07 0C 1E 00 00 00 E7 07 07 04 09 05 06"),
        hex("FB FF FF FF 41 42 43 44"),
        hex("01 07 00 00 00 00 01 FF FF FF FF"),
        hex("01 00 00 00 F8 FF FF FF 02 00 00 00 00 00 00 00"),
        sealed.Data(),
        QByteArray(
            "name=M%C3%BCller+%26+S%C3%B6hne&p=50%zz&a=1&a=2&x=a=b&\"q r\"&d=20230105143000"),
    };
}

TEST(ReaderRobustnessTest, NegativeBlockSizeEndsInAnError)
{
    TMemoryStream stream(hex("01 00 00 00 F8 FF FF FF 02 00 00 00 00 00 00 00"));
    TTaggedReader reader(&stream, 0.0f);
    // Bounded, so that a reader that steps back onto the same header fails instead of hanging.
    EXPECT_THROW(
        for (int step = 0; step < 10; ++step) {
            if (!reader.NextBlock())
                break;
        },
        platform::rtl::EReadError);
}

TEST(ReaderRobustnessTest, EveryTruncation)
{
    const QByteArray record = generatedRecord();
    const QStringList written = recordValues(record);
    ASSERT_EQ(written.size(), 23);
    EXPECT_EQ(written[0], "7");
    EXPECT_EQ(written[15], QStringLiteral("Größe"));
    EXPECT_EQ(written.last(), "3");
    for (qsizetype length = 0; length <= record.size(); ++length)
        feed(record.left(length), &written);
    for (const QByteArray &bytes : corpus()) {
        for (qsizetype length = 0; length <= bytes.size(); ++length)
            feed(bytes.left(length));
    }
}

TEST(ReaderRobustnessTest, SeededFlips)
{
    const QList<QByteArray> inputs = corpus();
    const QStringList written = recordValues(inputs.first());
    std::mt19937 random(20240301);
    for (const QByteArray &bytes : inputs) {
        if (bytes.isEmpty())
            continue;
        std::uniform_int_distribution<qsizetype> position(0, bytes.size() - 1);
        std::uniform_int_distribution<int> byte(0, 255);
        std::uniform_int_distribution<int> flips(1, 4);
        for (int round = 0; round < 400; ++round) {
            QByteArray damaged = bytes;
            for (int n = flips(random); n > 0; --n) {
                const qsizetype at = position(random);
                // Half the flips are single bits, half whole bytes (sizes become huge or
                // negative that way).
                damaged[at] = round % 2 ? char(byte(random)) : char(damaged[at] ^ (1 << (n % 8)));
            }
            // A flip that gives the byte back leaves the record as written.
            feed(damaged, damaged == bytes && bytes == inputs.first() ? &written : nullptr);
        }
    }
}

} // namespace
