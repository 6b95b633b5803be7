// The tagged stream's shortcuts against the common forms, over seeded random input: time
// stamps written and read through the days the writer and the reader keep, blocks written in
// block runs, and steps back over more blocks than the reader keeps.
#include "ByteVectors.h"

#include "platform/rtl/Exception.h"
#include "sync/core/Nullables.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/core/TaggedReader.h"
#include "sync/core/TaggedWriter.h"

#include <QtEndian>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

using namespace synchronisation;
using namespace bytevectors;
using platform::rtl::TMemoryStream;

namespace {

constexpr double MSecsPerDay = 86400000;

// A time stamp value: mostly on a few hundred days, with the awkward ones among them (the
// last half millisecond of a day, which rounds into the next, the day's first instant, the
// empty value, values before 1900, negative ones, the edges of year 9999, beyond it, NaN).
double randomStamp(std::mt19937 &Random)
{
    const double day = 40000 + double(Random() % 300);
    switch (Random() % 16) {
    case 0:
        return day + (MSecsPerDay - 0.5) / MSecsPerDay;
    case 1:
        return day + (MSecsPerDay - 0.5000001) / MSecsPerDay;
    case 2:
        return day;
    case 3:
        return 0;
    case 4:
        return double(Random() % 1000) / 997.0; // 30 December 1899 and the day after
    case 5:
        return -double(Random() % 800000) / 3.0;
    case 6:
        return 2958465 + double(Random() % 1000) / 1000.0;
    case 7:
        return 2958466 + double(Random() % 3000) / 1000.0;
    case 8:
        return std::numeric_limits<double>::quiet_NaN();
    default:
        return day + double(Random() % 86400000) / MSecsPerDay;
    }
}

TEST(TaggedStreamSeeded, TimeStampsWriteTheBytesOfTheStreamForm)
{
    std::mt19937 random(20261220);
    for (int round = 0; round < 300; ++round) {
        TMemoryStream stream;
        TMemoryStream expected;
        {
            TTaggedWriter writer(&stream);
            writer.AddBlock(1);
            for (int i = 0; i < 60; ++i) {
                const double value = randomStamp(random);
                const bool allowNull = random() % 4 != 0;
                bool raises = false;
                try {
                    StreamWriteTimeStamp(expected, value, allowNull);
                } catch (const platform::rtl::EConvertError &) {
                    raises = true;
                }
                SCOPED_TRACE(testing::Message() << "round " << round << ", value " << value);
                if (raises)
                    ASSERT_THROW(writer.WriteTimeStamp(value, allowNull),
                        platform::rtl::EConvertError);
                else
                    writer.WriteTimeStamp(value, allowNull);
            }
            writer.EndBlock();
        }
        // The block header, then the stamps as the stream form wrote them.
        ASSERT_EQ(toHex(bytesOf(stream).mid(8)), toHex(bytesOf(expected))) << round;
    }
}

// 7 bytes of a time stamp: mostly days that come again, with fields out of range, the year
// 0 and 1899, and the empty stamp's 2 bytes.
QByteArray randomStampBytes(std::mt19937 &Random)
{
    QByteArray bytes(7, '\0');
    const unsigned kind = Random() % 12;
    if (kind == 0) {
        qToLittleEndian<std::int16_t>(std::numeric_limits<std::int16_t>::min(), bytes.data());
        return bytes.left(2);
    }
    const int year = kind == 1 ? 0 : kind == 2 ? 1899 : 2000 + int(Random() % 3);
    qToLittleEndian<std::int16_t>(std::int16_t(year), bytes.data());
    bytes[2] = char(kind == 3 ? Random() % 14 : 1 + Random() % 12);
    bytes[3] = char(kind == 4 ? Random() % 33 : 1 + Random() % 28);
    bytes[4] = char(kind == 5 ? 20 + Random() % 6 : Random() % 24);
    bytes[5] = char(kind == 6 ? 58 + Random() % 4 : Random() % 60);
    bytes[6] = char(kind == 7 ? 58 + Random() % 4 : Random() % 60);
    if (kind == 8) {
        for (int i = 0; i < 4; ++i)
            bytes[i] = '\0'; // the date bytes 0 with a time
    }
    return bytes;
}

TEST(TaggedStreamSeeded, TimeStampsReadAsEachAloneInTheStreamForm)
{
    std::mt19937 random(1220);
    for (int round = 0; round < 300; ++round) {
        std::vector<QByteArray> stamps;
        QByteArray payload;
        for (int i = 0; i < 50; ++i) {
            stamps.push_back(randomStampBytes(random));
            payload += stamps.back();
        }
        // Now and then the last stamp is cut short.
        const bool cut = random() % 5 == 0;
        if (cut)
            payload.chop(1);
        TMemoryStream stream(blockBytes(1, std::int32_t(payload.size()), payload));
        TSyncBinaryReader reader(&stream, 2015.0f);
        std::int64_t end = 8;
        for (std::size_t i = 0; i < stamps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", stamp " << i << ": "
                                            << toHex(stamps[i]).toStdString());
            const QByteArray alone = cut && i + 1 == stamps.size() ? stamps[i].chopped(1)
                                                                   : stamps[i];
            TMemoryStream single(alone);
            const bool nullable = random() % 2;
            double expected = 0;
            bool raises = false;
            try {
                expected = nullable ? StreamReadNullableTimeStamp(single).GetValue()
                                    : StreamReadTimeStamp(single);
            } catch (const platform::rtl::Exception &) {
                raises = true;
            }
            if (raises) {
                EXPECT_ANY_THROW(nullable ? reader.ReadNullableTimeStamp().GetValue()
                                          : reader.ReadTimeStamp());
            } else {
                const double value
                    = nullable ? reader.ReadNullableTimeStamp().GetValue() : reader.ReadTimeStamp();
                EXPECT_EQ(value, expected);
            }
            end += single.Position();
            ASSERT_EQ(stream.Position(), end);
        }
    }
}

// One step of a tagged stream: a block start or a value, with the most bytes it takes.
struct WriteStep
{
    bool Block;
    std::int64_t MaxBytes;
    std::function<void(TTaggedWriter &)> OnWriter;
    std::function<void(TTaggedBlockRun &)> OnRun;
};

// Texts for the runs: empty, ASCII of every short length, non-ASCII, lone halves of
// surrogate pairs (which go through Qt's conversion), and texts near and beyond a run's room.
QString randomText(std::mt19937 &Random)
{
    switch (Random() % 12) {
    case 0:
        return QString();
    case 1:
        return QString::fromUtf16(u"\xD800x\xDC00\xD83D");
    case 2:
        return QStringLiteral("Übergabe – € 😀 日本");
    case 3:
        return QString(int(Random() % 30000), u'ä');
    case 4:
        return QString(int(Random() % 70000), u'x');
    default:
        return QString(int(Random() % 40), QChar(u'a' + char16_t(Random() % 26)));
    }
}

WriteStep randomWriteStep(std::mt19937 &Random)
{
    switch (Random() % 8) {
    case 0: {
        const std::int32_t tag = std::int32_t(Random() % 5);
        return { true, 8, [=](TTaggedWriter &W) { W.AddBlock(tag); },
            [=](TTaggedBlockRun &R) { R.AddBlock(tag); } };
    }
    case 1: {
        const std::int32_t value = std::int32_t(Random());
        return { false, 4, [=](TTaggedWriter &W) { W.WriteInt32(value); },
            [=](TTaggedBlockRun &R) { R.WriteInt32(value); } };
    }
    case 2: {
        const std::int64_t value = std::int64_t(Random()) << 24 ^ std::int64_t(Random());
        return { false, 8, [=](TTaggedWriter &W) { W.WriteInt64(value); },
            [=](TTaggedBlockRun &R) { R.WriteInt64(value); } };
    }
    case 3: {
        const double value = randomStamp(Random);
        return { false, 8, [=](TTaggedWriter &W) { W.WriteDateTime(value); },
            [=](TTaggedBlockRun &R) { R.WriteDateTime(value); } };
    }
    case 4:
    case 5: {
        // Stamps the stream form can hold, through the days the writer keeps.
        double value = randomStamp(Random);
        if (!(value >= -693593 && value < 2958466))
            value = 0;
        const bool allowNull = Random() % 4 != 0;
        if (!allowNull && value == 0)
            value = 45000.25;
        return { false, 7, [=](TTaggedWriter &W) { W.WriteTimeStamp(value, allowNull); },
            [=](TTaggedBlockRun &R) { R.WriteTimeStamp(value, allowNull); } };
    }
    default: {
        const QString value = randomText(Random);
        return { false, TTaggedBlockRun::StringSize(value),
            [=](TTaggedWriter &W) { W.WriteString(value); },
            [=](TTaggedBlockRun &R) { R.WriteString(value); } };
    }
    }
}

// Blocks and values written partly in block runs of random lengths (a run only where its
// values have room in it), partly through the writer between them, give the bytes of the
// writer alone; so does a run given up without Done, which leaves nothing.
TEST(TaggedStreamSeeded, BlockRunsWriteTheBytesOfTheWriter)
{
    std::mt19937 random(82820);
    int runs = 0;
    for (int round = 0; round < 300; ++round) {
        std::vector<WriteStep> steps;
        const int count = 1 + int(random() % 600);
        for (int i = 0; i < count; ++i)
            steps.push_back(randomWriteStep(random));
        TMemoryStream expected;
        TMemoryStream actual;
        {
            TTaggedWriter writer(1.5f, &expected);
            for (const WriteStep &step : steps)
                step.OnWriter(writer);
            writer.EndBlock();
        }
        {
            TTaggedWriter writer(1.5f, &actual);
            std::size_t at = 0;
            while (at < steps.size()) {
                const std::size_t length = 1 + random() % 40;
                // A run begins with a block, as the runs' callers write them.
                if (random() % 3 == 0 || !steps[at].Block) {
                    steps[at++].OnWriter(writer);
                    continue;
                }
                std::int64_t room = 0;
                std::size_t end = at;
                while (end < steps.size() && end - at < length
                    && room + steps[end].MaxBytes <= TTaggedBlockRun::MaxSize)
                    room += steps[end++].MaxBytes;
                if (random() % 25 == 0) {
                    // Given up: the writer goes on as though the run had never been.
                    TTaggedBlockRun abandoned(writer, room);
                    abandoned.AddBlock(77);
                    abandoned.WriteInt32(77);
                }
                TTaggedBlockRun run(writer, room);
                ASSERT_GE(run.Left(), room);
                for (; at < end; ++at)
                    steps[at].OnRun(run);
                run.Done();
                ++runs;
            }
            writer.EndBlock();
        }
        ASSERT_EQ(bytesOf(actual).size(), bytesOf(expected).size()) << "round " << round;
        ASSERT_TRUE(bytesOf(actual) == bytesOf(expected)) << "round " << round;
    }
    EXPECT_GT(runs, 3000);
}

// One block of a hand-made stream; a damaged block has a negative size and no data.
struct Block
{
    std::int32_t Tag;
    std::int32_t Size;
    std::int64_t Pos; // where its data begins
};

TEST(TaggedStreamSeeded, StepsBackReachEveryBlockReadBefore)
{
    std::mt19937 random(8282);
    for (int round = 0; round < 200; ++round) {
        std::vector<Block> blocks;
        QByteArray bytes;
        const int count = 1 + int(random() % 400);
        for (int i = 0; i < count; ++i) {
            const bool damaged = random() % 40 == 0;
            const Block block { std::int32_t(random() % 4),
                damaged ? -1 - std::int32_t(random() % 9) : std::int32_t(random() % 12),
                bytes.size() + 8 };
            bytes += blockBytes(block.Tag, block.Size, QByteArray(std::max(block.Size, 0), char(i)));
            blocks.push_back(block);
        }
        TMemoryStream stream(bytes);
        TTaggedReader reader(&stream, 1.0f);
        // The model: the current block's index (-1 before the first) and the position.
        int at = -1;
        std::int64_t position = 0;
        const auto sizeOf = [&](int Index) { return std::max(blocks[std::size_t(Index)].Size, 0); };
        const auto enter = [&](auto &&Step) {
            ++at;
            position = blocks[std::size_t(at)].Pos;
            if (blocks[std::size_t(at)].Size < 0)
                EXPECT_THROW(Step(), platform::rtl::EReadError);
            else
                EXPECT_TRUE(Step());
        };
        for (int step = 0; step < 1500; ++step) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", step " << step);
            // Forward more than back, so that the walk gets deep into long streams.
            const unsigned kind = random() % 400;
            const bool hasNext = at + 1 < count;
            if (kind < 220) {
                if (hasNext) {
                    enter([&] { return reader.NextBlock(); });
                } else {
                    EXPECT_FALSE(reader.NextBlock());
                    position = blocks[std::size_t(at)].Pos + sizeOf(at);
                }
            } else if (kind < 300) {
                // Now and then a long run back, beyond what the reader keeps.
                const int run = kind == 299 ? 1 + int(random() % 150) : 1;
                for (int r = 0; r < run; ++r) {
                    if (at <= 0) {
                        EXPECT_FALSE(reader.PrevBlock());
                        break;
                    }
                    EXPECT_TRUE(reader.PrevBlock());
                    --at;
                    position = blocks[std::size_t(at)].Pos;
                }
            } else if (kind < 360) {
                // A damaged block raises as it is read, whatever its tag.
                const std::int32_t tag = std::int32_t(random() % 4);
                if (hasNext
                    && (blocks[std::size_t(at + 1)].Tag == tag
                        || blocks[std::size_t(at + 1)].Size < 0))
                    enter([&] { return reader.TryNext(tag); });
                else
                    EXPECT_FALSE(reader.TryNext(tag));
            } else if (at >= 0 && position < blocks[std::size_t(at)].Pos + sizeOf(at)) {
                reader.ReadByte();
                ++position;
            }
            ASSERT_EQ(reader.BlockNumber(), at);
            ASSERT_EQ(stream.Position(), position);
            if (at >= 0) {
                ASSERT_EQ(reader.BlockTag(), blocks[std::size_t(at)].Tag);
                ASSERT_EQ(reader.BlockSize(), sizeOf(at));
                ASSERT_EQ(reader.BlockPosition(), position - blocks[std::size_t(at)].Pos);
            }
        }
    }
}

} // namespace
