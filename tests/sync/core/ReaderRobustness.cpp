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

// Reads a record of the generated layout as far as the bytes allow.
void readRecord(TSyncBinaryReader &reader, int depth)
{
    if (reader.BlockTag() == 700 || depth > 0) {
        reader.ReadString();
        reader.ReadNullableInt32();
        return;
    }
    reader.ReadByte();
    reader.ReadInt16();
    reader.ReadInt32();
    reader.ReadInt64();
    reader.ReadUInt16();
    reader.ReadUInt32();
    reader.ReadUInt64();
    reader.ReadSingle();
    reader.ReadDouble();
    reader.ReadBool();
    reader.ReadDateTime();
    reader.ReadTimeStamp();
    reader.ReadTimeStamp();
    reader.ReadGuIDAsString();
    reader.ReadStream();
    reader.ReadString();
    if (!reader.SkipTill(600002, false))
        return;
    reader.ReadNullableInt32();
    reader.ReadNullableInt32();
    reader.ReadNullableDateTime();
    reader.ReadNullableTimeStamp();
    reader.ReadNullableTimeStamp();
    const auto nested = reader.ReadStream();
    TSyncBinaryReader inner(nested.get());
    if (inner.NextBlock())
        readRecord(inner, depth + 1);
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
        try {
            while (stream.Remaining() > 0)
                read(stream);
        } catch (const platform::rtl::Exception &) {
        }
    }
    BytesToGuID(bytes);
    try {
        BytesToInt64(bytes);
        BytesToDouble(bytes);
    } catch (const platform::rtl::Exception &) {
    }
}

// Runs every reader over the bytes; only our own exceptions may come out.
void feed(const QByteArray &bytes)
{
    const auto guarded = [](const std::function<void()> &run) {
        try {
            run();
        } catch (const platform::rtl::Exception &) {
        }
    };
    guarded([&] {
        TMessageStream stream(bytes.constData(), bytes.size());
        TSyncBinaryReader reader(&stream);
        readRecord(reader, 0);
    });
    guarded([&] {
        TMemoryStream stream(bytes);
        TTaggedReader reader(&stream, 0.0f);
        walkBlocks(reader);
    });
    guarded([&] {
        TMemoryStream stream(bytes);
        TTaggedReader reader(&stream);
        walkBlocks(reader);
    });
    readPrimitives(bytes);
    static TEncryption encryption(QStringLiteral("Prüfer€2024"));
    guarded([&] {
        TMemoryStream source(bytes);
        TMemoryStream target;
        encryption.Decrypt(source, target);
    });
    guarded([&] { encryption.Decrypt(platform::rtl::EncodeBase64(bytes)); });
    guarded([&] { encryption.Decrypt(QString::fromLatin1(bytes)); });
    for (const QString &text : { QString::fromLatin1(bytes), QString::fromUtf8(bytes) }) {
        TSyncValues values;
        values.Decode(text);
        for (auto it = values.Items().cbegin(); it != values.Items().cend(); ++it) {
            values.AsInt16(it.key(), 0);
            values.AsInt64(it.key(), 0);
            guarded([&] { values.AsDouble(it.key(), 0); });
            guarded([&] { values.AsDateTime(it.key(), 0); });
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
    for (const QByteArray &bytes : corpus()) {
        for (qsizetype length = 0; length <= bytes.size(); ++length)
            feed(bytes.left(length));
    }
}

TEST(ReaderRobustnessTest, SeededFlips)
{
    std::mt19937 random(20240301);
    for (const QByteArray &bytes : corpus()) {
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
            feed(damaged);
        }
    }
}

} // namespace
