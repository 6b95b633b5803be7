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
#include <random>

using namespace synchronisation;
using namespace dropboxtest;
using platform::rtl::TDateTime;
using platform::rtl::TMemoryStream;
using varnoktest::YearScope;

namespace {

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
        for (const Outcome &got :
            { readWith<TMemoryStream>(c.Text), readWith<TCallsStream>(c.Text) }) {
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

// ---- the reference: a report's date and time texts as the reader took them before, each
// read into a text of its own and parsed from there; none for the format error ----

std::optional<TDateTime> referenceDate(const QString &Text)
{
    if (Text.isEmpty())
        return 0.0;
    try {
        if (Text.size() != 8)
            return ParseDateText(Text);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    auto digits = [&](int At, int &Value) {
        const QChar a = Text.at(At), b = Text.at(At + 1);
        if (a < u'0' || a > u'9' || b < u'0' || b > u'9')
            return false;
        Value = (a.unicode() - u'0') * 10 + (b.unicode() - u'0');
        return true;
    };
    int day = 0, month = 0, year = 0;
    TDateTime value = 0;
    if (!digits(0, day) || !digits(3, month) || !digits(6, year)
        || !platform::rtl::TryEncodeDate(2000 + year, month, day, value))
        return std::nullopt;
    return value;
}

std::optional<TDateTime> referenceTime(const QString &Text)
{
    try {
        return ParseTimeText(Text);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Report texts of every kind: the writer's eight bytes with fields in and out of range and
// separators of one to three bytes (blanks, NUL, DEL, letters, "ä", a fraction slash),
// digits swapped for the bytes beside them, other lengths (empty, "hh:mm", "dd.MM.yyyy",
// cut and long texts).
class TReportTexts
{
public:
    explicit TReportTexts(std::uint32_t Seed)
        : R(Seed)
    {
    }
    QByteArray Next(bool Date)
    {
        switch (pick(12)) {
        case 0:
            return QByteArray();
        case 1:
            return two(pick(30)) + ':' + two(pick(70));
        case 2:
            return two(1 + pick(31)) + '.' + two(1 + pick(12)) + '.'
                + QByteArray::number(1990 + pick(40));
        case 3:
            return fields(Date).left(pick(8));
        case 4:
            return fields(Date) + separator();
        case 5:
            return QByteArray(8 + pick(300), '1');
        default:
            return fields(Date);
        }
    }

private:
    int pick(int Count) { return int(R() % std::uint32_t(Count)); }
    static QByteArray two(int Value)
    {
        return QByteArray::number(Value / 10 % 10) + QByteArray::number(Value % 10);
    }
    QByteArray separator()
    {
        static const QByteArray separators[] = { "/", ".", "-", ":", " ", "x", QByteArray(1, '\0'),
            "\x7f", "\xc3\xa4", "\xe2\x81\x84" };
        return separators[pick(10)];
    }
    QByteArray fields(bool Date)
    {
        const int a = Date ? pick(40) : pick(30), b = Date ? pick(16) : pick(70), c = pick(70);
        QByteArray text = two(a) + separator() + two(b)
            + (pick(6) == 0 ? QByteArray(" ") : separator()) + two(c);
        // A digit swapped for the byte below '0' or above '9', or a letter.
        if (pick(8) == 0)
            text[pick(int(text.size()))] = "/:a"[pick(3)];
        return text;
    }

    std::mt19937 R;
};

QByteArray indexWithReport(const QByteArray &Date, const QByteArray &From, const QByteArray &Till)
{
    auto text = [](const QByteArray &Text) {
        Bytes bytes;
        bytes.i32(std::int32_t(Text.size())).raw(Text);
        return bytes.b;
    };
    Bytes book;
    book.i32(1)
        .guid(QUuid(QStringLiteral("{6f1c0c52-8d2e-4c4b-9f0e-2b6c1a7d3e41}")))
        .str(QStringLiteral("Haus"))
        .i64(0);
    Bytes report;
    report.i32(2)
        .f64(46000.25)
        .f64(46001.5)
        .guid(QUuid(QStringLiteral("{0d4f2a6b-1c3e-4a5b-8d7c-6e9f0a1b2c3d}")))
        .str(QStringLiteral("Bericht"))
        .raw(text(Date))
        .raw(text(From))
        .raw(text(Till))
        .i32(1);
    Bytes file;
    file.i32(-42)
        .f32(2015.0f)
        .block(100000, book)
        .block(200000, report)
        .block(210000)
        .block(110000);
    return file.b;
}

const TSyncMetaRepo *firstReport(const TSyncMetaItem *Item)
{
    if (const auto *report = dynamic_cast<const TSyncMetaRepo *>(Item))
        return report;
    for (int i = 0; i < Item->ItemCount(); ++i) {
        if (const TSyncMetaRepo *report = firstReport(Item->Items(i)))
            return report;
    }
    return nullptr;
}

// Reports' date and time texts of seeded kinds read to the values (or the error) of the
// common parse of each text, from memory as through the stream's calls; the index cut short
// after them reads the same both ways too.
TEST(DropBoxIndexParse, SeededReportTextsReadAsTheCommonParse)
{
    registerDiary();
    YearScope year(2022);
    std::mt19937 cuts(4711);
    int valid = 0;
    for (std::uint32_t seed = 1; seed <= 800; ++seed) {
        TReportTexts texts(seed);
        const QByteArray date = texts.Next(true), from = texts.Next(false),
                         till = texts.Next(false);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + date.toHex(' ').toStdString() + " / "
            + from.toHex(' ').toStdString() + " / " + till.toHex(' ').toStdString());
        const std::optional<TDateTime> dateValue = referenceDate(QString::fromUtf8(date));
        const std::optional<TDateTime> fromValue = referenceTime(QString::fromUtf8(from));
        const std::optional<TDateTime> tillValue = referenceTime(QString::fromUtf8(till));
        const QByteArray index = indexWithReport(date, from, till);
        Root root;
        TMemoryStream stream(index);
        TDropBoxRecordCache cache;
        bool raised = false;
        try {
            TDropBoxFormats(cache, nullptr).ParseIndex(stream, root.item.get());
        } catch (const EDropBoxFormatException &) {
            raised = true;
        }
        ASSERT_EQ(raised, !dateValue || !fromValue || !tillValue);
        if (!raised) {
            ++valid;
            const TSyncMetaRepo *report = firstReport(root.item.get());
            ASSERT_NE(report, nullptr);
            EXPECT_EQ(report->Date(), *dateValue);
            EXPECT_EQ(report->From(), *fromValue);
            EXPECT_EQ(report->Till(), *tillValue);
        }
        ASSERT_EQ(parsedIndex<TCallsStream>(index), parsedIndex<TMemoryStream>(index));
        const QByteArray cut = index.left(qsizetype(cuts() % std::uint32_t(index.size())));
        ASSERT_EQ(parsedIndex<TCallsStream>(cut), parsedIndex<TMemoryStream>(cut));
    }
    // Both values and errors were met, many times.
    EXPECT_GT(valid, 150);
    EXPECT_LT(valid, 650);
}

} // namespace
