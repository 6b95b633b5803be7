// Reading GUID texts: canonical forms are read directly, every other text as QUuid::fromString
// reads it; the result equals QUuid::fromString's for each case, as UTF-8 and as UTF-16.
#include "sync/core/GuidParse.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <random>

using namespace synchronisation;

namespace {

struct Case
{
    const char *name;
    QByteArray text;
    bool canonical; // read by the direct path
    const char *value; // the GUID expected (braced), nullptr for the null GUID
};

const QByteArray known = "01234567-89ab-cdef-0123-456789abcdef";

const Case cases[] = {
    { "lower case", known, true, "{01234567-89ab-cdef-0123-456789abcdef}" },
    { "upper case", "01234567-89AB-CDEF-0123-456789ABCDEF", true,
        "{01234567-89ab-cdef-0123-456789abcdef}" },
    { "mixed case", "01234567-89aB-CdEf-0123-456789AbCdEf", true,
        "{01234567-89ab-cdef-0123-456789abcdef}" },
    { "braces", "{01234567-89ab-cdef-0123-456789abcdef}", true,
        "{01234567-89ab-cdef-0123-456789abcdef}" },
    { "all zero", "00000000-0000-0000-0000-000000000000", true, nullptr },
    { "all f", "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", true,
        "{ffffffff-ffff-ffff-ffff-ffffffffffff}" },
    { "empty", "", false, nullptr },
    { "one short", "01234567-89ab-cdef-0123-456789abcde", false, nullptr },
    { "one digit more", "01234567-89ab-cdef-0123-456789abcdef0", false, nullptr },
    { "closing brace missing", "{01234567-89ab-cdef-0123-456789abcdef", false, nullptr },
    { "opening brace missing", "01234567-89ab-cdef-0123-456789abcdef}", false, nullptr },
    { "round brackets", "(01234567-89ab-cdef-0123-456789abcdef)", false, nullptr },
    { "brace at the end only of 38", "01234567-89ab-cdef-0123-456789abcdef}}", false, nullptr },
    { "trailing text", "{01234567-89ab-cdef-0123-456789abcdef}xyz", false, nullptr },
    { "dash moved", "0123456-789ab-cdef-0123-456789abcdef", false, nullptr },
    { "no dashes", "0123456789abcdef0123456789abcdef", false, nullptr },
    { "dash as digit", "01234567-89ab-cdef-0123--56789abcdef", false, nullptr },
    { "g in first group", "g1234567-89ab-cdef-0123-456789abcdef", false, nullptr },
    { "g in last digit", "01234567-89ab-cdef-0123-456789abcdeg", false, nullptr },
    { "blank inside", "01234567-89ab-cdef-0123-456789 bcdef", false, nullptr },
    { "leading blank", " 01234567-89ab-cdef-0123-456789abcde", false, nullptr },
    { "NUL byte", QByteArray("01234567-89ab-cdef-0123-456789abcd\0f", 36), false, nullptr },
    { "colon after 9", "01234567-89ab-cdef-0123-456789abcd:f", false, nullptr },
    { "at before A", "01234567-89ab-cdef-0123-456789abcd@f", false, nullptr },
    { "letter past F", "01234567-89ab-cdef-0123-456789abcdGf", false, nullptr },
    { "non-ASCII letter", "01234567-89ab-cdef-0123-456789abc\xc3\xa9", false, nullptr },
    { "fullwidth digit", "01234567-89ab-cdef-0123-456789ab\xef\xbc\x91", false, nullptr },
};

} // namespace

TEST(GuidParse, CasesReadAsQUuidReadsThem)
{
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString wide = QString::fromUtf8(c.text);
        const QUuid byQt = QUuid::fromString(wide);
        EXPECT_EQ(ParseGuid(QUtf8StringView(c.text.constData(), c.text.size())), byQt);
        EXPECT_EQ(ParseGuid(QStringView(wide)), byQt);

        QUuid direct8, direct16;
        EXPECT_EQ(ParseCanonicalGuid(QUtf8StringView(c.text.constData(), c.text.size()), direct8),
            c.canonical);
        EXPECT_EQ(ParseCanonicalGuid(QStringView(wide), direct16), c.canonical);
        if (c.canonical) {
            const QUuid want = c.value ? QUuid::fromString(QLatin1StringView(c.value)) : QUuid();
            EXPECT_EQ(direct8, want);
            EXPECT_EQ(direct16, want);
            EXPECT_EQ(byQt, want);
        } else {
            EXPECT_TRUE(direct8.isNull());
            EXPECT_TRUE(direct16.isNull());
        }
    }
}

// Every byte and field position matters: each byte of the GUID is read into its own place.
TEST(GuidParse, FieldsAndByteOrder)
{
    QUuid id;
    ASSERT_TRUE(ParseCanonicalGuid(QUtf8StringView(known), id));
    EXPECT_EQ(id.data1, 0x01234567u);
    EXPECT_EQ(id.data2, 0x89abu);
    EXPECT_EQ(id.data3, 0xcdefu);
    const uchar data4[8] = { 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(id.data4[i], data4[i]) << "byte " << i;

    std::mt19937 random(81);
    for (int i = 0; i < 2000; ++i) {
        QUuid made;
        made.data1 = random();
        made.data2 = ushort(random());
        made.data3 = ushort(random());
        for (uchar &b : made.data4)
            b = uchar(random());
        const QByteArray braced = made.toByteArray(QUuid::WithBraces);
        const QByteArray plain = made.toByteArray(QUuid::WithoutBraces).toUpper();
        ASSERT_EQ(ParseGuid(QUtf8StringView(braced)), made) << braced.constData();
        ASSERT_EQ(ParseGuid(QStringView(QString::fromLatin1(plain))), made) << plain.constData();
    }
}

// One wrong character at any position of a canonical text leaves the direct path and gives
// what QUuid::fromString gives.
TEST(GuidParse, EachPositionIsChecked)
{
    const QByteArray braced = "{" + known + "}";
    for (int at = 0; at < braced.size(); ++at) {
        for (const char bad : { 'x', '-', '{', ' ', '0' }) {
            QByteArray text = braced;
            if (text[at] == bad)
                continue;
            text[at] = bad;
            SCOPED_TRACE(text.constData());
            EXPECT_EQ(ParseGuid(QUtf8StringView(text)), QUuid::fromString(QLatin1StringView(text)));
            // A zero in place of a hex digit is still a canonical text.
            const bool stillCanonical = bad == '0' && at != 0 && at != 37 && braced[at] != '-';
            QUuid id;
            EXPECT_EQ(ParseCanonicalGuid(QUtf8StringView(text), id), stillCanonical);
        }
    }
}

namespace {

// The reference: the canonical parse as it read the digits before, one table look-up per
// digit.
bool referenceCanonical(const QByteArray &Text, QUuid &Out)
{
    const auto hex = [](char C) -> int {
        if (C >= '0' && C <= '9')
            return C - '0';
        if (C >= 'a' && C <= 'f')
            return C - 'a' + 10;
        if (C >= 'A' && C <= 'F')
            return C - 'A' + 10;
        return -1;
    };
    QByteArray text = Text;
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}')
            return false;
        text = text.mid(1, 36);
    } else if (text.size() != 36) {
        return false;
    }
    if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return false;
    const int positions[16] = { 0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34 };
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) {
        const int high = hex(text[positions[i]]), low = hex(text[positions[i] + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes[i] = std::uint8_t(high << 4 | low);
    }
    Out = QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char *>(bytes), 16));
    return true;
}

} // namespace

// Seeded canonical texts of random digits in either case, with and without braces, and with
// one to three bytes of any value put in at random places: the direct parse agrees with the
// reference, as UTF-8 and as UTF-16 (Latin-1), and ParseGuid with QUuid::fromString.
TEST(GuidParse, SeededTextsReadAsTheReference)
{
    std::mt19937 random(713);
    const char digits[] = "0123456789abcdefABCDEF";
    int canonical = 0;
    for (int n = 0; n < 3000; ++n) {
        QByteArray text(36, '-');
        for (int i = 0; i < 36; ++i) {
            if (i != 8 && i != 13 && i != 18 && i != 23)
                text[i] = digits[random() % 22];
        }
        if (random() % 2)
            text = "{" + text + "}";
        for (int k = int(random() % 4); k > 0; --k)
            text[qsizetype(random() % std::uint32_t(text.size()))] = char(random() % 256);
        SCOPED_TRACE(text.toHex().constData());
        QUuid expected, direct, wide;
        const bool reference = referenceCanonical(text, expected);
        canonical += reference ? 1 : 0;
        ASSERT_EQ(ParseCanonicalGuid(QUtf8StringView(text), direct), reference);
        ASSERT_EQ(ParseCanonicalGuid(QStringView(QString::fromLatin1(text)), wide), reference);
        if (reference) {
            ASSERT_EQ(direct, expected);
            ASSERT_EQ(wide, expected);
        }
        ASSERT_EQ(ParseGuid(QUtf8StringView(text)), QUuid::fromString(QUtf8StringView(text)));
    }
    // Both canonical texts and others were met, many times.
    EXPECT_GT(canonical, 700);
    EXPECT_LT(canonical, 2300);
}
