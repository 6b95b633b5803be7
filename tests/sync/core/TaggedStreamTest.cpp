/*
 * Checks the byte layout that the tagged writer produces and the way the tagged reader walks it. A
 * stream is an optional 4-byte version followed by blocks, each with a 4-byte tag, a 4-byte size
 * and its data, little-endian. Writer tests compare whole streams with hex written out by hand or
 * with the one-by-one stream functions, because a block's size is filled in only after its data.
 * Reader tests step over a small prepared stream and look at position, tag, size and block number
 * together. The file tests depend on scopes: the target file changes when the writer is destroyed,
 * so each writer lives in its own braces.
 */
#include "ByteVectors.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/TaggedReader.h"
#include "sync/core/TaggedWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

using namespace synchronisation;
using namespace bytevectors;
using platform::rtl::TMemoryStream;

namespace {

// Asking the writer for its stream makes it hand over what it has collected, so this can be called
// in the middle of a block. The size field of an open block still reads 0 then.
QByteArray written(TTaggedWriter &writer)
{
    return bytesOf(*writer.Stream());
}

TEST(TaggedWriterTest, VersionBlocksAndEmptyText)
{
    // 2015.0f is stored as the bytes 00 E0 FB 44, ahead of the first tag.
    TTaggedWriter writer(2015.0f);
    writer.AddBlock(600000);
    // An empty text is its length 0 alone, four bytes, which makes the first block's size 4.
    writer.WriteString(QString());
    // Adding the second block fills in the size of the first. The second is never ended and holds
    // nothing, so its own size stays 0.
    writer.AddBlock(610000);
    EXPECT_EQ(toHex(written(writer)),
        toHex(hex("00 E0 FB 44  C0 27 09 00 04 00 00 00 00 00 00 00  D0 4E 09 00 00 00 00 00")));
}

TEST(TaggedWriterTest, ValueEncodingsInBlocks)
{
    struct Case
    {
        const char *name;
        // A plain function pointer takes only lambdas without captures, so each case has to carry
        // its values inside its body.
        void (*write)(TTaggedWriter &);
        const char *bytes; // without the block header
    };
    // The empty stamp is the 16-bit year field alone at its lowest value, -32768, hence 00 80.
    // Without permission for null, 0 is written as a real date in 7 bytes: 6B 07 is 1899, 0C is
    // month 12 and 1E is day 30.
    const Case cases[] = {
        { "umlaut text", [](TTaggedWriter &w) { w.WriteString(QStringLiteral("ä")); },
            "02 00 00 00 C3 A4" },
        { "null time stamp", [](TTaggedWriter &w) { w.WriteTimeStamp(0, true); }, "00 80" },
        { "zero time stamp", [](TTaggedWriter &w) { w.WriteTimeStamp(0, false); },
            "6B 07 0C 1E 00 00 00" },
        { "guid text without braces",
            [](TTaggedWriter &w) {
                // The first three fields of a GUID are stored little-endian and the last eight
                // bytes in the order of the text: 6f9619ff becomes FF 19 96 6F and 8b86 becomes 86
                // 8B, while b42d stays B4 2D.
                w.WriteGuID(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
            },
            "FF 19 96 6F 86 8B 11 D0 B4 2D 00 C0 4F C9 64 FF" },
        { "empty guid text", [](TTaggedWriter &w) { w.WriteGuID(QString()); },
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00" },
        { "bool and uint16", [](TTaggedWriter &w) { w.WriteBool(true), w.WriteUInt16(513); },
            "01 01 02" },
    };
    for (const Case &c : cases) {
        // Created without a version, the writer puts none in the stream, so the expected bytes
        // begin with the tag.
        TTaggedWriter writer;
        writer.AddBlock(7);
        c.write(writer);
        writer.EndBlock();
        const QByteArray payload = hex(c.bytes);
        QByteArray expected = hex("07 00 00 00");
        // The size field is built from one byte and three zeros, which is right only for payloads
        // below 256 bytes. The 16 bytes of the GUID give 10 00 00 00.
        expected += char(payload.size()) + QByteArray(3, '\0') + payload;
        EXPECT_EQ(toHex(written(writer)), toHex(expected)) << c.name;
    }
}

TEST(TaggedWriterTest, ValuesBeforeAnyBlockFormATagZeroBlock)
{
    TTaggedWriter writer;
    // With no block open, the writer first puts a header with tag 0, so the value is still inside
    // a block.
    writer.WriteInt32(5);
    // The implicit block has data, so the new block ends it and its size becomes 4, with no call
    // of EndBlock.
    writer.AddBlock(9);
    EXPECT_EQ(toHex(written(writer)),
        toHex(hex("00 00 00 00 04 00 00 00 05 00 00 00 09 00 00 00 00 00 00 00")));
}

// A value written after EndBlock used to be counted into a size that the next AddBlock
// wrote over the closed block's size.
TEST(TaggedWriterTest, ValueAfterEndBlockOpensANewBlock)
{
    TTaggedWriter writer;
    writer.AddBlock(5);
    writer.WriteInt32(1);
    writer.EndBlock();
    // The closed block 5 must keep its size 4. This byte goes into a new block with tag 0 and size
    // 1.
    writer.WriteByte(0xEE);
    writer.AddBlock(6);
    writer.WriteInt16(3);
    writer.EndBlock();
    EXPECT_EQ(toHex(written(writer)),
        toHex(hex("05 00 00 00 04 00 00 00 01 00 00 00"
                  "00 00 00 00 01 00 00 00 EE"
                  "06 00 00 00 02 00 00 00 03 00")));
    // Ending twice changes nothing.
    writer.EndBlock();
    // Three headers of 8 bytes with 4, 1 and 2 bytes of data make 12, 9 and 10.
    EXPECT_EQ(written(writer).size(), 12 + 9 + 10);
}

TEST(TaggedWriterTest, CorrectStreamsAreUnchangedByEndBlock)
{
    // An empty block keeps its placeholder; AddBlock ends only blocks with data.
    TTaggedWriter writer;
    // Nothing is written between this call and the next, so block 1 is a bare header of 8 bytes
    // whose size is already the right 0.
    writer.AddBlock(1);
    writer.AddBlock(2);
    writer.WriteByte(4);
    writer.AddBlock(3);
    writer.EndBlock();
    EXPECT_EQ(toHex(written(writer)),
        toHex(hex("01 00 00 00 00 00 00 00 02 00 00 00 01 00 00 00 04 03 00 00 00 00 00 00 00")));
}

// The stream: 1 | 2 | 2 | 2 | 3 | 1, each block holding its index as Int32.
TMemoryStream *navigationStream()
{
    // The caller owns the returned stream. It is 76 bytes long: 4 for the version and 12 for each
    // of the six blocks, so the data of block i begins at 12 + 12 * i.
    auto *stream = new TMemoryStream;
    TTaggedWriter writer(1.5f, stream);
    const int tags[] = { 1, 2, 2, 2, 3, 1 };
    for (int i = 0; i < 6; ++i) {
        writer.AddBlock(tags[i]);
        writer.WriteInt32(i);
    }
    // The last block must be ended before the stream is rewound. The writer lives until the
    // function returns, and anything it still had to write then would land at the rewound
    // position.
    writer.EndBlock();
    stream->SetPosition(0);
    return stream;
}

// A snapshot of what a step of the reader may change. The defaulted comparison covers all four
// fields, so one EXPECT_EQ shows that a failed step left no trace.
struct ReaderState
{
    std::int64_t position;
    std::int32_t tag, size, number;
    bool operator==(const ReaderState &) const = default;
};

ReaderState stateOf(const TTaggedReader &reader)
{
    // The position is that of the underlying stream and counts the version and the headers, unlike
    // BlockPosition, which starts at 0 with the block's data.
    return { reader.Stream()->Position(), reader.BlockTag(), reader.BlockSize(),
        reader.BlockNumber() };
}

TEST(TaggedReaderTest, StepsForwardAndBack)
{
    std::unique_ptr<TMemoryStream> stream(navigationStream());
    // Without a version argument the reader takes the first four bytes as the version. No block is
    // current yet, hence the number -1.
    TTaggedReader reader(stream.get());
    EXPECT_EQ(reader.Version(), 1.5f);
    EXPECT_EQ(reader.BlockNumber(), -1);
    EXPECT_FALSE(reader.PrevBlock());
    // The first read moves onto the first block.
    EXPECT_EQ(reader.ReadInt32(), 0);
    EXPECT_EQ(reader.BlockTag(), 1);
    EXPECT_EQ(reader.BlockPosition(), 4);
    ASSERT_TRUE(reader.NextBlock());
    EXPECT_EQ(reader.BlockTag(), 2);
    EXPECT_EQ(reader.ReadInt32(), 1);
    // A step back leads to the start of the earlier block's data, not to where reading had
    // stopped, so the same value 0 is read again below.
    ASSERT_TRUE(reader.PrevBlock());
    EXPECT_EQ(reader.BlockTag(), 1);
    EXPECT_EQ(reader.BlockNumber(), 0);
    EXPECT_EQ(reader.ReadInt32(), 0);
    EXPECT_FALSE(reader.PrevBlock());
    // Peeking reports the tag of the following block, while block 0 stays current and the position
    // stays at its end. The direct read further down depends on that.
    EXPECT_EQ(reader.PeekTag(), 2);
    EXPECT_EQ(reader.BlockNumber(), 0);

    // Reads are not bounded by the block: the next Int32 is the next block's tag.
    EXPECT_EQ(reader.ReadInt32(), 2);
    ASSERT_TRUE(reader.NextBlock()); // back to the end of block 0 first
    EXPECT_EQ(reader.ReadInt32(), 1);

    // A failed step forward leaves the last block current with number 5 and moves the position to
    // that block's end, which here is the end of the stream.
    while (reader.NextBlock()) { }
    EXPECT_EQ(reader.BlockNumber(), 5);
    EXPECT_EQ(reader.PeekTag(), -1);
    EXPECT_EQ(reader.Stream()->Position(), reader.Stream()->Size());
    EXPECT_FALSE(reader.NextBlock());
}

// A refused TryNext must restore the position, the tag, the size and the block number, since
// callers go on to try another tag from the same place.
TEST(TaggedReaderTest, TryNextLeavesEverythingAsItWasOnAnotherTag)
{
    std::unique_ptr<TMemoryStream> stream(navigationStream());
    TTaggedReader reader(stream.get());
    // Before the first block, on the first block, in the middle and at the end.
    const ReaderState fresh = stateOf(reader);
    EXPECT_FALSE(reader.TryNext(2));
    EXPECT_EQ(stateOf(reader), fresh);
    EXPECT_TRUE(reader.TryNext(1));
    // Reading first puts the position behind the data of block 0, at 16, so the comparison also
    // notices a reader that returns to the start of the block.
    reader.ReadInt32();
    const ReaderState first = stateOf(reader);
    EXPECT_FALSE(reader.TryNext(3));
    EXPECT_EQ(stateOf(reader), first);
    ASSERT_TRUE(reader.TryNext(2));
    EXPECT_EQ(reader.BlockNumber(), 1);
    EXPECT_TRUE(reader.PrevBlock()); // the stacks were not disturbed
    EXPECT_EQ(reader.BlockNumber(), 0);
    // The walk ends on block 5, whose tag is 1. TryNext(1) must still fail afterwards, because it
    // asks about the block that follows and not the current one.
    while (reader.NextBlock()) { }
    const ReaderState last = stateOf(reader);
    EXPECT_FALSE(reader.TryNext(1));
    EXPECT_EQ(stateOf(reader), last);
}

// The second argument of SkipTill, AllNext and AllTill says whether the current block counts as a
// candidate. The steps build on each other, so each part starts from the block where the one
// before it stopped.
TEST(TaggedReaderTest, SkipTillAndLoops)
{
    std::unique_ptr<TMemoryStream> stream(navigationStream());
    TTaggedReader reader(stream.get());
    // From before the first block the reader passes block 0 with tag 1 and stops on block 1, the
    // first with tag 2.
    ASSERT_TRUE(reader.SkipTill(2, false));
    EXPECT_EQ(reader.BlockNumber(), 1);
    EXPECT_TRUE(reader.SkipTill(2, true)); // stays
    EXPECT_EQ(reader.BlockNumber(), 1);

    // The run of 2s, counting the current block, ends on the last of them.
    std::vector<int> steps;
    std::vector<int> values;
    // The index counts the passes of the loop from 0, while the values read are the block numbers
    // 1 to 3. When the loop ends, the block with tag 3 has not been entered.
    for (int index : reader.AllNext(2, true)) {
        steps.push_back(index);
        values.push_back(reader.ReadInt32());
    }
    EXPECT_EQ(steps, (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(values, (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(reader.BlockNumber(), 3);

    // Without the current block the run after block 1 has two more.
    reader.PrevBlock();
    // Two steps back from block 3 lead to block 1, so blocks 2 and 3 are what the next loop finds.
    reader.PrevBlock();
    int count = 0;
    for ([[maybe_unused]] int index : reader.AllNext(2, false))
        ++count;
    EXPECT_EQ(count, 2);

    // Everything up to the first 3, which becomes current; the current block is taken
    // again from its start even after a read.
    reader.PrevBlock();
    // This takes the value of block 2 before the loop starts. The loop must still deliver that
    // value first, which is why the expected list begins with 2.
    reader.ReadInt32();
    values.clear();
    for ([[maybe_unused]] int index : reader.AllTill(3, true))
        values.push_back(reader.ReadInt32());
    EXPECT_EQ(values, (std::vector<int> { 2, 3 }));
    EXPECT_EQ(reader.BlockTag(), 3);
    EXPECT_EQ(reader.BlockNumber(), 4);

    // A tag that never comes: the reader ends on the last block.
    EXPECT_FALSE(reader.SkipTill(42, true));
    EXPECT_EQ(reader.BlockNumber(), 5);
}

// PeekTag and NextBlock ask for different amounts of data: a tag is reported from five trailing
// bytes on, whereas a step needs a whole header of eight. A tag that can be peeked is therefore no
// promise that NextBlock succeeds.
TEST(TaggedReaderTest, PeekTagNeedsMoreThanFourBytesAfterTheBlock)
{
    // One block of 1 byte, then trailing bytes that are no whole header.
    struct Case
    {
        const char *tail;
        std::int32_t peek;
    };
    const Case cases[] = { { "", -1 }, { "07 00 00 00", -1 }, { "07 00 00 00 00", 7 },
        { "07 00 00 00 00 00 00", 7 } };
    for (const Case &c : cases) {
        TMemoryStream stream(hex("01 00 00 00 01 00 00 00 AA") + hex(c.tail));
        TTaggedReader reader(&stream, 0.0f);
        // No block is current yet, so peeking first enters block 0 and then looks past its single
        // byte. The position comes back to the block's data, as the ReadByte below shows.
        EXPECT_EQ(reader.PeekTag(), c.peek) << c.tail;
        EXPECT_EQ(reader.BlockNumber(), 0) << c.tail; // the first header was read
        EXPECT_EQ(reader.ReadByte(), 0xAA);
        EXPECT_FALSE(reader.NextBlock()) << c.tail; // fewer than 8 bytes
        EXPECT_EQ(reader.BlockNumber(), 0) << c.tail;
    }
}

// The reader can't tell whether a stream starts with a version. The caller has to know, and passes
// one when the bytes begin with a block.
TEST(TaggedReaderTest, VersionIsReadOnlyWhenAsked)
{
    const QByteArray bytes = hex("05 00 00 00 04 00 00 00 2A 00 00 00");
    TMemoryStream stream(bytes);
    TTaggedReader withVersion(&stream, 0.0f);
    EXPECT_EQ(withVersion.ReadInt32(), 42);
    EXPECT_EQ(withVersion.BlockTag(), 5);

    // Created without a version the first tag is taken as the version.
    TMemoryStream again(bytes);
    // The tag bytes 05 00 00 00, taken as a Single, are a tiny number of about 7e-45. It is not
    // zero, so the comparison with 0.0f holds.
    TTaggedReader misread(&again);
    EXPECT_NE(misread.Version(), 0.0f);
    EXPECT_EQ(misread.Stream()->Position(), 4);
}

// A reader created without arguments owns an empty stream and has version 0. The caller has to
// rewind after filling it, because writing leaves the position at the end.
TEST(TaggedReaderTest, OwnStreamFilledByTheCaller)
{
    TTaggedReader reader;
    EXPECT_EQ(reader.Version(), 0.0f);
    reader.Stream()->WriteBytes(hex("03 00 00 00 02 00 00 00 34 12"));
    reader.Stream()->SetPosition(0);
    EXPECT_EQ(reader.ReadUInt16(), 0x1234);
    EXPECT_EQ(reader.BlockTag(), 3);
}

TEST(TaggedReaderTest, ReadsBackEveryValueKind)
{
    TMemoryStream stream;
    const QUuid guid = QUuid::fromString(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    // The time is a whole second, since a time stamp keeps no milliseconds and could not otherwise
    // come back equal.
    const double when = platform::rtl::EncodeDateTime(2024, 3, 1, 12, 0, 0, 0);
    {
        TTaggedWriter writer(2.0f, &stream);
        writer.AddBlock(1);
        writer.WriteByte(200);
        writer.WriteInt16(-300);
        writer.WriteInt64(-5000000000LL);
        writer.WriteUInt32(4000000000U);
        writer.WriteUInt64(18000000000000000000ULL);
        writer.WriteSingle(1.25f);
        writer.WriteDouble(-2.5);
        writer.WriteBool(false);
        writer.WriteDateTime(-1.5);
        writer.WriteTimeStamp(when, false);
        writer.WriteGuID(guid);
        writer.WriteBytes(hex("01 02 03"));
        writer.WriteString(QStringLiteral("Grüße"));
        // Writing a stream takes it from its position and leaves it at its end, so the second call
        // finds no bytes left.
        TMemoryStream inner(hex("AA BB"));
        writer.WriteStream(inner);
        writer.WriteStream(inner); // nothing left: the count 0 alone
        writer.EndBlock();
    }
    // The rewind comes after the writer's scope has closed, and the new reader then starts with
    // the version.
    stream.SetPosition(0);
    TTaggedReader reader(&stream);
    EXPECT_EQ(reader.ReadByte(), 200);
    EXPECT_EQ(reader.ReadInt16(), -300);
    EXPECT_EQ(reader.ReadInt64(), -5000000000LL);
    EXPECT_EQ(reader.ReadUInt32(), 4000000000U);
    EXPECT_EQ(reader.ReadUInt64(), 18000000000000000000ULL);
    EXPECT_EQ(reader.ReadSingle(), 1.25f);
    EXPECT_EQ(reader.ReadDouble(), -2.5);
    EXPECT_FALSE(reader.ReadBool());
    // The writer stored -1.5 unchanged in its 8 bytes; it is the reading side that turns a
    // negative date into 0.
    EXPECT_EQ(reader.ReadDateTime(), 0); // stored negative
    EXPECT_EQ(reader.ReadTimeStamp(), when);
    EXPECT_EQ(reader.ReadGuIDAsString(), "6f9619ff-8b86-d011-b42d-00c04fc964ff");
    EXPECT_EQ(reader.ReadStream()->Data(), hex("01 02 03")); // bytes and streams share a form
    EXPECT_EQ(reader.ReadString(), QStringLiteral("Grüße"));
    EXPECT_EQ(reader.ReadStream()->Data(), hex("AA BB"));
    const auto empty = reader.ReadStream();
    EXPECT_EQ(empty->Size(), 0);
    // The values take up 95 bytes altogether. Equality here shows that the size filled in by
    // EndBlock agrees with what the reads consumed.
    EXPECT_EQ(reader.BlockPosition(), reader.BlockSize());
    EXPECT_FALSE(reader.NextBlock());
}

// A damaged size must end a reading loop with EReadError. If NextBlock merely returned false, the
// loop below would break quietly and EXPECT_THROW would fail.
TEST(TaggedReaderTest, BadBlockSizesRaiseInsteadOfLooping)
{
    struct Case
    {
        const char *name;
        const char *bytes;
    };
    // The sizes are -8, 9 and -16. After an 8-byte header, -8 leads back to that header's own
    // start; 9 would end at 17 in a stream of 16 bytes; -16 in the second block leads from 16 back
    // to 0. In the last case the stream's first header is itself incomplete, which raises, unlike
    // a short tail after a block already read.
    const Case cases[] = {
        { "negative size", "01 00 00 00 F8 FF FF FF 02 00 00 00 00 00 00 00" },
        { "size past the end", "01 00 00 00 09 00 00 00 02 00 00 00 00 00 00 00" },
        { "second block negative", "01 00 00 00 00 00 00 00 02 00 00 00 F0 FF FF FF 00 00 00 00" },
        { "truncated header", "01 00 00 00" },
    };
    for (const Case &c : cases) {
        TMemoryStream stream(hex(c.bytes));
        TTaggedReader reader(&stream, 0.0f);
        // Bounded: a negative size used to step back onto the same header for ever.
        EXPECT_THROW(
            for (int step = 0; step < 10; ++step) {
                if (!reader.NextBlock())
                    break;
            },
            platform::rtl::EReadError)
            << c.name;
    }
}

// A block with a negative size stays current as an empty block: the next step reads the
// bytes after its header instead of going back into earlier blocks.
TEST(TaggedReaderTest, NegativeBlockSizeLeavesAnEmptyBlock)
{
    TMemoryStream stream(
        hex("01 00 00 00 00 00 00 00 02 00 00 00 F0 FF FF FF 03 00 00 00 00 00 00 00"));
    TTaggedReader reader(&stream, 0.0f);
    ASSERT_TRUE(reader.NextBlock());
    // The error comes after the reader has moved onto the damaged block, so its tag can still be
    // asked for and it counts in the block numbers.
    EXPECT_THROW(reader.NextBlock(), platform::rtl::EReadError);
    EXPECT_EQ(reader.BlockTag(), 2);
    EXPECT_EQ(reader.BlockSize(), 0);
    // With the size taken as 0, the next header is looked for at 16, directly behind the damaged
    // one, and tag 3 is found there.
    ASSERT_TRUE(reader.NextBlock());
    EXPECT_EQ(reader.BlockTag(), 3);
    EXPECT_EQ(reader.BlockNumber(), 2);
}

// Until the writer is destroyed, another reader of the path must see the complete old contents,
// even after EndBlock.
TEST(TaggedFileTest, WriterReplacesTheFileOnlyWhenFreed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.bin"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    {
        TTaggedWriter writer(3.0f, path);
        writer.AddBlock(4);
        writer.WriteString(QStringLiteral("neu"));
        writer.EndBlock();
        QFile current(path);
        ASSERT_TRUE(current.open(QIODevice::ReadOnly));
        EXPECT_EQ(current.readAll(), QByteArray("old contents"));
    }
    // The directory holds nothing but the target, so the finished writer has left no helper file
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "record.bin" });
    TTaggedReader reader(path);
    EXPECT_EQ(reader.Version(), 3.0f);
    EXPECT_EQ(reader.ReadString(), QStringLiteral("neu"));
    EXPECT_EQ(reader.BlockTag(), 4);
}

// When an exception destroys the writer, its output must be dropped and the earlier file must stay
// byte for byte.
TEST(TaggedFileTest, WriterFreedByAnErrorKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.bin"));
    {
        TTaggedWriter writer(1.0f, path);
        writer.WriteInt32(1);
        writer.EndBlock();
    }
    // The lambda closes the file as it returns, so no handle on the path is open while the second
    // writer works.
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    try {
        TTaggedWriter writer(2.0f, path);
        writer.WriteInt32(2);
        // The text can't be converted, so the exception leaves the try block and destroys the
        // writer on the way. By then it has already taken a version and a value that must not
        // reach the file.
        writer.WriteGuID(QStringLiteral("no guid")); // raises while the writer is open
        FAIL() << "no error";
    } catch (const platform::rtl::EConvertError &) {
    }
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "record.bin" });
    EXPECT_THROW(
        TTaggedReader(dir.filePath(QStringLiteral("missing.bin"))), platform::rtl::EFOpenError);
}

TEST(TaggedWriterTest, StreamTooLargeForTheBlockWritesNothing)
{
    // A source above 2147483647 bytes is refused before anything is written; a sparse
    // file stands in for it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big"));
    {
        QFile big(path);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // 2147483648 is one more than a signed 32-bit length can hold. Resizing sets the length
        // without writing that much data.
        ASSERT_TRUE(big.resize(2147483648LL));
    }
    platform::rtl::TFileStream source(path, platform::rtl::TFileMode::fmOpenRead);
    TTaggedWriter writer;
    writer.AddBlock(1);
    // Asking for the stream here hands over the block header, so the size is 8 before the attempt.
    // A length field written ahead of the check would make it 12.
    const std::int64_t before = writer.Stream()->Size();
    try {
        writer.WriteStream(source);
        FAIL() << "no error";
    } catch (const platform::rtl::EArgumentOutOfRangeException &e) {
        EXPECT_EQ(e.Message(), "The size of the Stream-Data to write is to large.");
    }
    EXPECT_EQ(writer.Stream()->Size(), before);
}

// Every value kind against its byte layout as written out by hand (little-endian, no
// padding): the writer must produce exactly these bytes, and the reader must read them back
// to the value (or to what the layout says a read gives).
TEST(TaggedStreamTest, HandWrittenLayoutsOfEveryValueKindBothWays)
{
    using platform::rtl::EncodeDateTime;
    using W = TTaggedWriter;
    using R = TTaggedReader;
    // Results are compared as text so that one table can hold all kinds of value. Floating-point
    // numbers get six significant digits here, which is enough for 45000.5 but not for a time
    // stamp.
    const auto number = [](auto value) { return QString::number(value); };
    struct Case
    {
        const char *name;
        // Unlike a function pointer in a table of captureless lambdas, this can be tested for
        // being empty, and the loop skips the writing half of such a case.
        std::function<void(W &)> write; // empty: the bytes are only read
        const char *bytes;
        std::function<QString(R &)> read;
        QString value;
    };
    // Seventeen significant digits tell any two doubles apart, so equal text means the same stamp.
    const QString stamp = QString::number(EncodeDateTime(2023, 7, 4, 9, 5, 6, 0), 'g', 17);
    const Case cases[] = {
        { "Byte", [](W &w) { w.WriteByte(0xA5); }, "A5", [&](R &r) { return number(r.ReadByte()); },
            "165" },
        { "Int16", [](W &w) { w.WriteInt16(-2); }, "FE FF",
            [&](R &r) { return number(r.ReadInt16()); }, "-2" },
        { "UInt16", [](W &w) { w.WriteUInt16(0xBEEF); }, "EF BE",
            [&](R &r) { return number(r.ReadUInt16()); }, "48879" },
        { "Int32", [](W &w) { w.WriteInt32(-123456); }, "C0 1D FE FF",
            [&](R &r) { return number(r.ReadInt32()); }, "-123456" },
        { "UInt32", [](W &w) { w.WriteUInt32(4000000000U); }, "00 28 6B EE",
            [&](R &r) { return number(r.ReadUInt32()); }, "4000000000" },
        { "Int64", [](W &w) { w.WriteInt64(-9000000000LL); }, "00 E6 8E E7 FD FF FF FF",
            [&](R &r) { return number(r.ReadInt64()); }, "-9000000000" },
        { "UInt64", [](W &w) { w.WriteUInt64(1ULL << 63); }, "00 00 00 00 00 00 00 80",
            [&](R &r) { return number(r.ReadUInt64()); }, "9223372036854775808" },
        { "Single", [](W &w) { w.WriteSingle(2015.0f); }, "00 E0 FB 44",
            [&](R &r) { return number(r.ReadSingle()); }, "2015" },
        { "Single half", [](W &w) { w.WriteSingle(0.5f); }, "00 00 00 3F",
            [&](R &r) { return number(r.ReadSingle()); }, "0.5" },
        { "Double", [](W &w) { w.WriteDouble(-2.5); }, "00 00 00 00 00 00 04 C0",
            [&](R &r) { return number(r.ReadDouble()); }, "-2.5" },
        { "Bool true", [](W &w) { w.WriteBool(true); }, "01",
            [](R &r) { return QString::fromLatin1(r.ReadBool() ? "true" : "false"); }, "true" },
        { "Bool false", [](W &w) { w.WriteBool(false); }, "00",
            [](R &r) { return QString::fromLatin1(r.ReadBool() ? "true" : "false"); }, "false" },
        { "Bool any non-zero byte", {}, "7F",
            [](R &r) { return QString::fromLatin1(r.ReadBool() ? "true" : "false"); }, "true" },
        { "DateTime", [](W &w) { w.WriteDateTime(45000.5); }, "00 00 00 00 10 F9 E5 40",
            [&](R &r) { return number(r.ReadDateTime()); }, "45000.5" },
        { "DateTime negative reads as 0", {}, "00 00 00 00 00 00 F0 BF",
            [&](R &r) { return number(r.ReadDateTime()); }, "0" },
        { "TimeStamp drops the milliseconds",
            [](W &w) { w.WriteTimeStamp(EncodeDateTime(2023, 7, 4, 9, 5, 6, 500), false); },
            "E7 07 07 04 09 05 06",
            [](R &r) { return QString::number(r.ReadTimeStamp(), 'g', 17); }, stamp },
        { "TimeStamp null", [](W &w) { w.WriteTimeStamp(0, true); }, "00 80",
            [&](R &r) { return number(r.ReadTimeStamp()); }, "0" },
        { "TimeStamp 0 without null is 1899-12-30", [](W &w) { w.WriteTimeStamp(0, false); },
            "6B 07 0C 1E 00 00 00", [&](R &r) { return number(r.ReadTimeStamp()); }, "0" },
        { "GUID",
            [](W &w) {
                w.WriteGuID(QUuid(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}")));
            },
            "FF 19 96 6F 86 8B 11 D0 B4 2D 00 C0 4F C9 64 FF",
            [](R &r) { return r.ReadGuIDAsString(); }, "6f9619ff-8b86-d011-b42d-00c04fc964ff" },
        { "Bytes", [](W &w) { w.WriteBytes(QByteArray("\x01\x02\x03", 3)); },
            "03 00 00 00 01 02 03",
            [](R &r) { return QString::fromLatin1(r.ReadStream()->Data().toHex()); }, "010203" },
        { "Bytes empty", [](W &w) { w.WriteBytes(QByteArray()); }, "00 00 00 00",
            [](R &r) { return QString::number(r.ReadStream()->Size()); }, "0" },
        { "String", [](W &w) { w.WriteString(QStringLiteral("ä€")); }, "05 00 00 00 C3 A4 E2 82 AC",
            [](R &r) { return r.ReadString(); }, QStringLiteral("ä€") },
        { "String empty", [](W &w) { w.WriteString(QString()); }, "00 00 00 00",
            [](R &r) { return r.ReadString(); }, QString() },
        { "Stream from its position",
            [](W &w) {
                TMemoryStream source(QByteArray("xyz"));
                // Of the three bytes only those from the position on are written: the count 2,
                // then 79 7A.
                source.SetPosition(1);
                w.WriteStream(source);
            },
            "02 00 00 00 79 7A", [](R &r) { return QString::fromLatin1(r.ReadStream()->Data()); },
            "yz" },
    };
    for (const Case &c : cases) {
        const QByteArray payload = hex(c.bytes);
        QByteArray block = hex("07 00 00 00");
        block += char(payload.size()) + QByteArray(3, '\0') + payload;
        if (c.write) {
            TTaggedWriter writer;
            writer.AddBlock(7);
            c.write(writer);
            writer.EndBlock();
            EXPECT_EQ(toHex(written(writer)), toHex(block)) << c.name;
        }
        TMemoryStream stream(block);
        TTaggedReader reader(&stream, 0.0f);
        ASSERT_TRUE(reader.NextBlock()) << c.name;
        EXPECT_EQ(c.read(reader), c.value) << c.name;
        // The right value alone would not show a read that took too few or too many bytes. The
        // position must be exactly at the end of the block, 8 plus the payload.
        EXPECT_EQ(stream.Position(), block.size()) << c.name << ": bytes left unread";
    }
}

// The writer collects values and hands whole blocks to the stream: its bytes must equal
// those of the stream forms written one by one, whatever the sizes of values and blocks.
TEST(TaggedWriterTest, CollectedBytesEqualTheStreamForms)
{
    // The fixed seed gives the same steps in every run, so a failing step number can be
    // reproduced.
    std::mt19937 random(7);
    TMemoryStream stream(hex("AA BB CC DD EE")); // written from position 2 on, over the rest
    stream.SetPosition(2);
    TMemoryStream expected(hex("AA BB"));
    expected.SetPosition(2);
    // -1 means that no block is open. Otherwise this is where the size has to be filled in later,
    // four bytes behind the start of the tag.
    std::int64_t blockAt = -1; // the size field of the expected stream's open block
    // The size is what lies between the end and the data's start at blockAt + 4. With the size
    // field at 10 and the end at 22 it is 8. The position must go back to the end, or the next
    // value would overwrite the data.
    const auto endBlock = [&] {
        if (blockAt < 0)
            return;
        const std::int64_t end = expected.Position();
        expected.SetPosition(blockAt);
        expected.WriteInt32(std::int32_t(end - blockAt - 4));
        expected.SetPosition(end);
        blockAt = -1;
    };
    // Models the writer's rule that a value without an open block starts one with tag 0.
    const auto openBlock = [&] {
        if (blockAt >= 0)
            return;
        expected.WriteInt32(0);
        blockAt = expected.Position();
        expected.WriteInt32(0);
    };
    {
        TTaggedWriter writer(2.5f, &stream);
        expected.WriteSingle(2.5f);
        for (int step = 0; step < 3000; ++step) {
            const unsigned kind = random() % 12;
            // Now and then a value far larger than the writer's buffer.
            const int length
                = random() % 50 == 0 ? 70000 + int(random() % 200000) : int(random() % 300);
            if (kind == 0) {
                const std::int32_t tag = std::int32_t(random() % 5);
                // The size is filled in only if something follows the size field, as the writer's
                // AddBlock does it.
                if (blockAt >= 0 && expected.Position() > blockAt + 4)
                    endBlock();
                writer.AddBlock(tag);
                // An empty open block keeps its placeholder.
                blockAt = -1;
                expected.WriteInt32(tag);
                blockAt = expected.Position();
                expected.WriteInt32(0);
                continue;
            }
            // This may come with no block open, and then neither side changes. After it, the next
            // value starts a block with tag 0.
            if (kind == 1) {
                writer.EndBlock();
                endBlock();
                continue;
            }
            // This can happen inside an open block, whose size reads 0 on both sides. Its header
            // is then in the stream already, so ending the block later has to go back and fill the
            // size in there.
            if (kind == 2) {
                // Looking at the stream hands it everything written so far.
                ASSERT_EQ(toHex(written(writer).left(expected.Position())),
                    toHex(expected.Data().left(expected.Position())))
                    << step;
                continue;
            }
            openBlock();
            switch (kind) {
            case 3: {
                const std::int64_t value = std::int64_t(random()) << 20;
                writer.WriteInt64(value);
                StreamWriteInt64(expected, value);
                break;
            }
            case 4: {
                const std::uint8_t value = std::uint8_t(random());
                writer.WriteByte(value);
                StreamWriteByte(expected, value);
                break;
            }
            case 5: {
                QString text;
                // About one character in seven is not a plain letter but 0xE4 + k. From k = 55068
                // on these reach the surrogate range at 0xD800, so the long texts also contain
                // lone halves, which both sides must convert alike.
                for (int k = 0; k < length; ++k)
                    text += QChar(char16_t(random() % 7 ? 'a' + random() % 26 : 0xE4 + k));
                writer.WriteString(text);
                StreamWriteString(expected, text);
                break;
            }
            case 6: {
                const QByteArray bytes(length, char(step));
                writer.WriteBytes(bytes);
                StreamWriteBytes(expected, bytes);
                break;
            }
            case 7: {
                // Three extra bytes are skipped by the position, so exactly length bytes are due,
                // which may be none.
                TMemoryStream source(QByteArray(length + 3, char(step)));
                source.SetPosition(3);
                writer.WriteStream(source);
                // The writer has left the source at its end. Without this the second form would
                // write just the count 0.
                source.SetPosition(3);
                StreamWriteStream(expected, source);
                break;
            }
            case 8: {
                // About one stamp in five is 0. With allowNull it takes 2 bytes, otherwise 7, so
                // the two sides would drift apart at once if they chose differently.
                const double when = random() % 5 ? 45000 + double(random() % 100000) / 7 : 0;
                const bool allowNull = random() % 2;
                writer.WriteTimeStamp(when, allowNull);
                StreamWriteTimeStamp(expected, when, allowNull);
                break;
            }
            case 9:
                // A version 5 UUID is computed from its name, so both calls yield the same value
                // for a step.
                writer.WriteGuID(QUuid::createUuidV5(QUuid(), QString::number(step)));
                StreamWriteGuID(expected, QUuid::createUuidV5(QUuid(), QString::number(step)));
                break;
            case 10:
                writer.WriteDouble(step / 3.0);
                StreamWriteDouble(expected, step / 3.0);
                break;
            default:
                writer.WriteUInt16(std::uint16_t(step));
                StreamWriteUInt16(expected, std::uint16_t(step));
                break;
            }
        }
    }
    // The writer's last open block keeps its placeholder, as the expected one.
    EXPECT_EQ(stream.Size(), expected.Size());
    // Comparing inside EXPECT_TRUE reports a mismatch without printing both streams, which hold
    // many megabytes.
    EXPECT_TRUE(stream.Data() == expected.Data());
}

// Destroying the writer hands over the data of an open block but does not fill in its size: the
// header says 0 although the 9 bytes of the text follow it.
TEST(TaggedWriterTest, FileWriterHandsOverWhatFollowsTheLastBlockEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.bin"));
    {
        TTaggedWriter writer(1.0f, path);
        writer.AddBlock(3);
        writer.WriteString(QStringLiteral("offen")); // the block is never ended
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(toHex(file.readAll()),
        toHex(hex("00 00 80 3F 03 00 00 00 00 00 00 00 05 00 00 00 6F 66 66 65 6E")));
}

// The reader may buffer, but its position has to be the stream's own at all times, in both
// directions. The first block ends at 16, the direct read goes to 20 and the reader's next read to
// 24, from where 8 bytes back is the tag again.
TEST(TaggedReaderTest, StreamUsedDirectlyBetweenReads)
{
    std::unique_ptr<TMemoryStream> stream(navigationStream());
    TTaggedReader reader(stream.get());
    EXPECT_EQ(reader.ReadInt32(), 0);
    // The reader's position is the stream's: a direct read moves both.
    EXPECT_EQ(stream->ReadInt32(), 2); // the next block's tag
    EXPECT_EQ(reader.ReadInt32(), 4); // its size
    stream->SetPosition(stream->Position() - 8);
    EXPECT_EQ(reader.ReadInt32(), 2);
    // The step starts from the known end of block 0, wherever the reads have strayed, and so finds
    // block 1 properly.
    ASSERT_TRUE(reader.NextBlock());
    EXPECT_EQ(reader.ReadInt32(), 1);
    // A short read at the end leaves the stream at its end, as the stream's own read does.
    stream->SetPosition(stream->Size() - 2);
    EXPECT_THROW(reader.ReadInt32(), platform::rtl::EReadError);
    EXPECT_EQ(stream->Position(), stream->Size());
}

// The reader keeps the day of the last time stamp; every stamp of a row must still read as
// StreamReadTimeStamp reads it alone, also when the stream is changed between reads.
TEST(TaggedReaderTest, TimeStampsInARowReadAsEachAlone)
{
    struct Stamp
    {
        const char *name;
        QByteArray bytes;
    };
    // The order matters, since each stamp meets the day kept from the ones before it. E8 07 is
    // 2024 and E9 07 is 2025, so 02 1D, 29 February, is valid just in the first. The bad times
    // share a day that was read successfully, so a kept day must not hide them, and the last stamp
    // returns to a day after the null stamp and 1899.
    const Stamp stamps[] = {
        { "a day", hex("E8 07 03 01 0C 00 00") },
        { "same day, other time", hex("E8 07 03 01 17 3B 3B") },
        { "same day, midnight", hex("E8 07 03 01 00 00 00") },
        { "same day, hour 24", hex("E8 07 03 01 18 00 00") },
        { "same day, minute 60", hex("E8 07 03 01 00 3C 00") },
        { "same day, second 60", hex("E8 07 03 01 00 00 3C") },
        { "next day", hex("E8 07 03 02 01 02 03") },
        { "leap day", hex("E8 07 02 1D 06 07 08") },
        { "no leap day", hex("E9 07 02 1D 06 07 08") },
        { "null stamp", hex("00 80") },
        { "year 1899", hex("6B 07 0C 1F 01 02 03") },
        { "same day after the null stamp", hex("E8 07 02 1D 06 07 09") },
    };
    QByteArray stampBytes;
    for (const Stamp &s : stamps)
        stampBytes += s.bytes;
    // One block (tag 1) holds them all.
    TMemoryStream stream(blockBytes(1, std::int32_t(stampBytes.size()), stampBytes));
    TTaggedReader reader(&stream, 2015.0f);
    // The version was passed in, so the stream starts with the header and the first stamp lies at
    // 8.
    std::int64_t end = 8;
    for (const Stamp &s : stamps) {
        SCOPED_TRACE(s.name);
        TMemoryStream alone(s.bytes);
        double expected = 0;
        bool raises = false;
        try {
            // The single read is the reference both for the value and for whether the stamp raises
            // at all.
            expected = StreamReadTimeStamp(alone);
        } catch (const platform::rtl::EConvertError &) {
            raises = true;
        }
        if (raises)
            EXPECT_THROW(reader.ReadTimeStamp(), platform::rtl::EConvertError);
        else
            EXPECT_EQ(reader.ReadTimeStamp(), expected);
        // Both consume the whole stamp, also when they raise.
        end += s.bytes.size();
        // The null stamp has 2 bytes and the others 7. If a raising read stopped early, all later
        // stamps would be read from the wrong place.
        EXPECT_EQ(alone.Position(), s.bytes.size());
        EXPECT_EQ(stream.Position(), end);
    }

    // The same date bytes rewritten with another time, and then with another day.
    TMemoryStream changed(hex("01 00 00 00 0E 00 00 00 E8 07 03 01 0C 00 00 E8 07 03 01 0C 00 00"));
    TTaggedReader again(&changed, 2015.0f);
    EXPECT_EQ(again.ReadTimeStamp(), platform::rtl::EncodeDateTime(2024, 3, 1, 12, 0, 0, 0));
    // After the first stamp the position is 15, so this replaces the second stamp, hour 12 by hour
    // 13. Writing moves the position to 22, hence the step back before reading.
    changed.WriteBuffer(hex("E8 07 03 01 0D 00 00").constData(), 7);
    changed.SetPosition(15);
    EXPECT_EQ(again.ReadTimeStamp(), platform::rtl::EncodeDateTime(2024, 3, 1, 13, 0, 0, 0));
    changed.SetPosition(15);
    // Now the month changes from 3 to 4 at the same place. A reader that went by the position, or
    // by bytes it had fetched earlier, would still answer with 1 March.
    changed.WriteBuffer(hex("E8 07 04 01 0D 00 00").constData(), 7);
    changed.SetPosition(15);
    EXPECT_EQ(again.ReadTimeStamp(), platform::rtl::EncodeDateTime(2024, 4, 1, 13, 0, 0, 0));
}

} // namespace
