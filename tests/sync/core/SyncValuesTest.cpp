/*
 * Checks how TSyncValues turns keys and values into one line of text and back, how its typed
 * accessors treat missing and malformed values, and how TMessageStream reads a block of memory
 * without allowing writes. The encoding is the one used for web forms: pairs joined by an
 * ampersand, plus signs for blanks and percent escapes for the UTF-8 bytes of other characters.
 * Decoding is more lenient than encoding, so its rules have a table of their own besides the round
 * trips.
 */
#include "sync/core/SyncValues.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "sync/core/MessageStream.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace synchronisation;
using platform::rtl::EncodeDateTime;

namespace {

QString encodedPair(const QString &key, const QString &value)
{
    TSyncValues values;
    values.Add(key, value);
    return values.Encode();
}

TEST(SyncValuesTest, EncodingOfKeysAndValues)
{
    struct Case
    {
        QString key, value;
        const char *encoded;
    };
    // The ü becomes its two UTF-8 bytes, C3 and BC, and the emoji its four. The ampersand, equals,
    // plus and percent signs have to be escaped because they carry meaning in the text. The third
    // row lists characters that stay as they are.
    const Case cases[] = {
        { "name", QStringLiteral("Müller & Söhne"), "name=M%C3%BCller+%26+S%C3%B6hne" },
        { "x", "a=b", "x=a%3Db" },
        { "safe", "AZaz09!$'()*-.@_", "safe=AZaz09!$'()*-.@_" },
        { "other", "+%~/\"#,:;<>?[]^`{|}",
            "other=%2B%25%7E%2F%22%23%2C%3A%3B%3C%3E%3F%5B%5D%5E%60%7B%7C%7D" },
        { "ctl", QStringLiteral("a\tb\r\n"), "ctl=a%09b%0D%0A" },
        { "€ key", QStringLiteral("😀"), "%E2%82%AC+key=%F0%9F%98%80" },
        { "", "", "=" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(encodedPair(c.key, c.value), QString::fromLatin1(c.encoded)) << c.encoded;
        // Decoding into a fresh object shows that the text alone holds the pair. The default
        // "missing" keeps an absent key apart from an empty value, which matters for the last row.
        TSyncValues back;
        back.Decode(QString::fromLatin1(c.encoded));
        EXPECT_EQ(back.Count(), 1) << c.encoded;
        EXPECT_EQ(back.AsString(c.key, QStringLiteral("missing")), c.value) << c.encoded;
    }
}

TEST(SyncValuesTest, DecodingRules)
{
    struct Case
    {
        const char *name;
        QString data;
        QStringList pairs; // key=value lines in key order
    };
    // A pair is split at its first equals sign, and a piece without one still counts, as an empty
    // key with an empty value. Escapes that are not valid UTF-8 are read as Windows-1252, so
    // %FC%80 gives ü€. Quotes protect blanks only when they open a piece: in b="x" they remain
    // part of the value.
    const Case cases[] = {
        { "empty", "", {} },
        { "raw equals sign in the value", "x=a=b", { "x=a=b" } },
        { "bad escape kept leniently", "p=50%zz", { "p=50%zz" } },
        { "repeated key keeps the first", "a=1&a=2", { "a=1" } },
        { "repeated escaped key keeps the first", "%C3%BC=1&%C3%BC=2", { QStringLiteral("ü=1") } },
        { "double percent", "a=10%%", { "a=10%" } },
        { "lowercase hex", "a=%c3%bc", { QStringLiteral("a=ü") } },
        { "Windows-1252 escape", "a=%FC%80+x", { QStringLiteral("a=ü€+x") } },
        { "split at blanks and controls", "a=1 b=2\tc=3\r\nd=4", { "a=1", "b=2", "c=3", "d=4" } },
        { "blanks around separators", "  a=1  &  b=2 ", { "a=1", "b=2" } },
        { "quoted run", "\"a=1 2\"&b=\"x\"", { "a=1 2", "b=\"x\"" } },
        { "piece without equals sign", "abc&k=v", { "=", "k=v" } },
        { "raw umlaut", QStringLiteral("k=Grüße"), { QStringLiteral("k=Grüße") } },
        { "escape cut at the end", "k=%4", { "k=%4" } },
        { "raw surrogate pair", QStringLiteral("k=😀"), { QStringLiteral("k=😀") } },
    };
    for (const Case &c : cases) {
        TSyncValues values;
        // Decode must replace the earlier contents, not add to them. The empty row shows that this
        // holds even when there is nothing to read.
        values.Add(QStringLiteral("stale"), QStringLiteral("gone"));
        values.Decode(c.data);
        EXPECT_EQ(values.ToList(), c.pairs) << c.name;
    }
}

TEST(SyncValuesTest, LoneSurrogateAtTheEndStaysOneCharacter)
{
    TSyncValues values;
    // 0xD83D is the first half of a surrogate pair with no second half after it. Only the length
    // and the first character are checked, not what the lone half turns into.
    values.Decode(QStringLiteral("k=a") + QChar(0xD83D));
    ASSERT_EQ(values.Count(), 1);
    const QString value = values.AsString(QStringLiteral("k"), {});
    EXPECT_EQ(value.size(), 2);
    EXPECT_TRUE(value.startsWith(u'a'));
}

TEST(SyncValuesTest, EncodeAndDecodeRoundTrip)
{
    TSyncValues values;
    values.Add(QStringLiteral("user"), QStringLiteral("anna.müller@example.org"));
    // The value holds the characters the encoding itself uses, so a missed escape would split the
    // pair or change the value.
    values.Add(QStringLiteral("path"), QStringLiteral("C:\\Daten\\Bau 1\\\"x\"&y=z%"));
    values.Add(QStringLiteral("empty"), QString());
    values.AddInt32(QStringLiteral("port"), 8279);
    TSyncValues back;
    back.Decode(values.Encode());
    EXPECT_EQ(back.Items(), values.Items());
    TSyncValues none;
    EXPECT_EQ(none.Encode(), "");
}

TEST(SyncValuesTest, TypedAccessors)
{
    TSyncValues values;
    values.AddBool(QStringLiteral("on"), true);
    values.AddBool(QStringLiteral("off"), false);
    values.Add(QStringLiteral("yes"), QStringLiteral("yes"));
    values.AddInt16(QStringLiteral("i16"), -7);
    values.AddInt32(QStringLiteral("big"), 70000);
    values.AddInt64(QStringLiteral("i64"), -9000000000LL);
    values.Add(QStringLiteral("bad"), QStringLiteral("12a"));
    values.AddSingle(QStringLiteral("single"), 0.1f);
    // The text form does not follow the system's number format.
    const QLocale systemLocale;
    // With German number formatting 2.5 would be written with a comma. The earlier default is put
    // back right after, so the later values and other tests are not affected.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    values.AddDouble(QStringLiteral("double"), 2.5);
    QLocale::setDefault(systemLocale);
    values.AddDouble(QStringLiteral("third"), 1.0 / 3);
    values.AddDateTime(QStringLiteral("when"), EncodeDateTime(2023, 1, 5, 14, 30, 0, 0));
    values.Add(QStringLiteral("short"), QStringLiteral("2023011"));
    values.Add(QStringLiteral("six"), QStringLiteral("202301")); // six digits: hhmmss

    EXPECT_EQ(values.AsString(QStringLiteral("on"), {}), "1");
    EXPECT_EQ(values.AsString(QStringLiteral("off"), {}), "0");
    EXPECT_TRUE(values.AsBool(QStringLiteral("on"), false));
    EXPECT_FALSE(values.AsBool(QStringLiteral("off"), true));
    EXPECT_TRUE(values.AsBool(QStringLiteral("yes"), false));
    EXPECT_TRUE(values.AsBool(QStringLiteral("missing"), true));
    EXPECT_EQ(values.AsInt16(QStringLiteral("i16"), 0), -7);
    // The value is cut to its low 16 bits, not refused or replaced by the default: 70000 - 65536 =
    // 4464.
    EXPECT_EQ(values.AsInt16(QStringLiteral("big"), 0), std::int16_t(70000 & 0xFFFF));
    EXPECT_EQ(values.AsInt32(QStringLiteral("big"), 0), 70000);
    // The text "12a" is no number. The integer accessor answers with the default, while AsDouble
    // further down throws for the same text.
    EXPECT_EQ(values.AsInt32(QStringLiteral("bad"), 5), 5);
    EXPECT_EQ(values.AsInt64(QStringLiteral("i64"), 0), -9000000000LL);
    EXPECT_EQ(values.AsInt64(QStringLiteral("missing"), 3), 3);
    // Numbers are written with up to 15 significant digits. The float nearest to 0.1 therefore
    // shows its rounding error, but still reads back as the same float.
    EXPECT_EQ(values.AsString(QStringLiteral("single"), {}), "0.100000001490116");
    EXPECT_EQ(values.AsString(QStringLiteral("double"), {}), "2.5");
    EXPECT_EQ(values.AsString(QStringLiteral("third"), {}), "0.333333333333333");
    EXPECT_EQ(values.AsSingle(QStringLiteral("single"), 0), 0.1f);
    EXPECT_EQ(values.AsDouble(QStringLiteral("double"), 0), 2.5);
    EXPECT_EQ(values.AsDouble(QStringLiteral("missing"), 4.5), 4.5);
    EXPECT_THROW(values.AsDouble(QStringLiteral("bad"), 0), platform::rtl::EConvertError);
    EXPECT_EQ(values.AsString(QStringLiteral("when"), {}), "20230105143000");
    EXPECT_EQ(
        values.AsDateTime(QStringLiteral("when"), 0), EncodeDateTime(2023, 1, 5, 14, 30, 0, 0));
    // Seven digits fit neither the full form nor the time form. The result is then -1 and not the
    // default, which is used for a missing key only.
    EXPECT_EQ(values.AsDateTime(QStringLiteral("short"), 0), -1);
    // Six digits are taken as a time of day, so 202301 means 20:23:01 and not January 2023.
    EXPECT_EQ(values.AsDateTime(QStringLiteral("six"), 0), platform::rtl::EncodeTime(20, 23, 1, 0));
    EXPECT_EQ(values.AsDateTime(QStringLiteral("missing"), 7), 7);
    EXPECT_EQ(values.AsString(QStringLiteral("missing"), QStringLiteral("alt")), "alt");

    // Adding a key twice throws and keeps the first value, whereas Decode skips a repeated key
    // silently.
    EXPECT_THROW(values.AddInt32(QStringLiteral("big"), 1), platform::rtl::EArgumentException);
    EXPECT_EQ(values.AsInt32(QStringLiteral("big"), 0), 70000);
}

TEST(MessageStreamTest, ReadsTheBlockAndRefusesToWrite)
{
    // The string is stored as a four-byte length, lowest byte first, followed by its bytes: 4 + 5
    // = 9. The size is passed explicitly because the block contains zero bytes, at which a plain C
    // string would end.
    const QByteArray block("\x05\x00\x00\x00hello", 9);
    TMessageStream stream(block.constData(), block.size());
    EXPECT_EQ(stream.Size(), 9);
    EXPECT_EQ(stream.ReadUtf8String(), "hello");
    // The string used up all nine bytes, so one more read must fail.
    EXPECT_THROW(stream.ReadByte(), platform::rtl::EReadError);
    // The position can be moved back after a failed read. Offset 1 is the second byte of the
    // length, which is zero.
    stream.SetPosition(1);
    EXPECT_EQ(stream.ReadByte(), 0);
    try {
        stream.WriteByte(1);
        // Without this line a write that raised no error would let the test pass.
        FAIL() << "no error";
    } catch (const platform::rtl::EStreamError &e) {
        EXPECT_EQ(e.Message(), "TMessageStream ist nur lesend!");
    }
    EXPECT_THROW(stream.SetSize(0), platform::rtl::EStreamError);
    EXPECT_EQ(block.at(4), 'h'); // nothing changed
    // With no data the given size of 10 is ignored and the stream is empty.
    TMessageStream empty(nullptr, 10);
    EXPECT_EQ(empty.Size(), 0);
}

} // namespace
