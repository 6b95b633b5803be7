// GUID texts and whole indexes read the same way whether the bytes are taken straight out of
// memory or through the stream's calls: each text of the table is read both ways, and the
// value, the error and the position after it must agree with the common GUID parse.
#include "DropBoxFormatFixture.h"
#include "VarnokTestDatabases.h"

#include "platform/rtl/Streams.h"
#include "sync/core/SyncBinaryReader.h"
#include "sync/diary/DropBoxFormat.h"
#include "sync/diary/DropBoxFormatBlocks.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace synchronisation;
using namespace dropboxtest;
using platform::rtl::TMemoryStream;
using varnoktest::YearScope;

namespace {

// The same bytes, read only through the stream's own calls.
class TCallsStream : public TMemoryStream
{
public:
    using TMemoryStream::TMemoryStream;
};

// A block holding the text as a counted UTF-8 string, then a marker number.
QByteArray blockWith(const QByteArray &Text)
{
    Bytes payload;
    payload.i32(std::int32_t(Text.size())).raw(Text).i32(0x5A5A5A5A);
    Bytes file;
    file.f32(2015.0f).block(400001, payload);
    return file.b;
}

struct Outcome
{
    std::optional<QUuid> Value; // none: the format error
    std::int32_t After = 0;
};

template <class Stream> Outcome readWith(const QByteArray &Text)
{
    Stream stream(blockWith(Text));
    TSyncBinaryReader reader(&stream);
    EXPECT_TRUE(reader.NextBlock());
    Outcome outcome;
    try {
        outcome.Value = dropboxformat::ReadGuIDText(reader);
    } catch (const EDropBoxFormatException &) {
        return outcome;
    }
    outcome.After = reader.ReadInt32();
    return outcome;
}

// What the common parse makes of the text: the value, or none when it is no GUID.
std::optional<QUuid> common(const QByteArray &Text)
{
    try {
        return TextToGuID(QString::fromUtf8(Text));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

TEST(DropBoxIndexParse, GuIDTextsReadAsTheCommonParseInEveryStream)
{
    const QUuid guid(QStringLiteral("{0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4}"));
    struct Case
    {
        QByteArray Text;
        bool Valid;
    };
    const Case cases[] = {
        { "0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4", true },
        { "0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4", true },
        { "{0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4}", true },
        { "{0A1b2C3d-4E5f-4A6b-8C7d-9E0fA1B2c3D4}", true },
        { "00000000-0000-0000-0000-000000000000", true },
        { "", true },
        { "   ", true },
        // 36 or 38 bytes that are no GUID, and texts of other lengths.
        { "0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3dg", false },
        { "0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3-4", false },
        { "0a1b2c3d04e5f-4a6b-8c7d-9e0fa1b2c3d4", false },
        { "0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d", false },
        { "{0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4)", false },
        { "(0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4}", false },
        { "{0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3}", false },
        { " 0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d", false },
        { "0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4 ", false },
        { "0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c\xc3\xa4", false },
        { "+a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4", false },
        { "../../x", false },
        { "{}", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        const std::optional<QUuid> expected = common(c.Text);
        ASSERT_EQ(expected.has_value(), c.Valid);
        for (const Outcome &got : { readWith<TMemoryStream>(c.Text), readWith<TCallsStream>(c.Text) }) {
            ASSERT_EQ(got.Value.has_value(), c.Valid);
            if (!c.Valid)
                continue;
            EXPECT_EQ(*got.Value, *expected);
            EXPECT_EQ(got.After, 0x5A5A5A5A);
        }
    }
    // Every byte of the value lands where the common parse puts it, in either case.
    EXPECT_EQ(*readWith<TMemoryStream>("0A1B2C3D-4E5F-4A6B-8C7D-9E0FA1B2C3D4").Value, guid);
    EXPECT_EQ(*readWith<TMemoryStream>("{0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4}").Value, guid);
}

// A text cut short inside its count or its bytes is the format error on both ways.
TEST(DropBoxIndexParse, CutGuIDTextsFail)
{
    const QByteArray whole = blockWith("0a1b2c3d-4e5f-4a6b-8c7d-9e0fa1b2c3d4");
    // The first bytes of the payload in a block of that shorter size, at the file's end.
    for (int keep = 0; keep < 4 + 36; ++keep) {
        SCOPED_TRACE(keep);
        Bytes payload;
        payload.raw(whole.mid(4 + 8, keep));
        Bytes file;
        file.f32(2015.0f).block(400001, payload);
        for (int calls = 0; calls < 2; ++calls) {
            std::unique_ptr<TMemoryStream> stream = calls ? std::make_unique<TCallsStream>(file.b)
                                                          : std::make_unique<TMemoryStream>(file.b);
            TSyncBinaryReader reader(stream.get());
            ASSERT_TRUE(reader.NextBlock());
            bool failed = false;
            try {
                dropboxformat::ReadGuIDText(reader);
            } catch (const std::exception &) {
                failed = true;
            }
            EXPECT_TRUE(failed) << "calls " << calls;
        }
    }
}

struct Root
{
    Root()
        : item(TSyncMetaItem::CreateRoot(nullptr))
    {
    }
    std::unique_ptr<TSyncMetaItem> item;
};

// Our index of a full tree, parsed from memory and through the stream's calls, gives the
// tree it was written from, records and pictures in their rubrics included.
TEST(DropBoxIndexParse, IndexReadsTheSameTreeFromEveryStream)
{
    registerDiary();
    YearScope year(2022);
    TreeOptions options;
    options.Books = 2;
    options.ReportsPerBook = 3;
    Root written;
    buildTree(written.item.get(), options);
    TDropBoxRecordCache cache;
    TDropBoxFormats formats(cache, nullptr);
    const QByteArray index = formats.WriteIndex(written.item.get());
    const QStringList expected = dump(written.item.get());

    Root fromMemory;
    TMemoryStream memory(index);
    formats.ParseIndex(memory, fromMemory.item.get());
    EXPECT_EQ(dump(fromMemory.item.get()), expected);

    Root fromCalls;
    TCallsStream calls(index);
    formats.ParseIndex(calls, fromCalls.item.get());
    EXPECT_EQ(dump(fromCalls.item.get()), expected);
}

} // namespace
