/*
 * Runs the small helpers for dates, GUID texts, strings, report names, versions and file sizes,
 * mostly through tables of input and expected result. The tests share no state and can run in any
 * order. The date and time parsers follow one pattern: a text of the wrong shape gives a default
 * value, while one of the right shape with impossible contents raises EConvertError.
 * ParseDateAndTime combines both and turns such an error into the current time.
 */
#include "sync/utils/SyncUtiles.h"
#include "sync/utils/SyncVersion.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using namespace synchronisation;
using platform::rtl::EncodeDate;
using platform::rtl::EncodeTime;

namespace {

TEST(SyncHelpersTest, ParseDateText)
{
    // The separator decides the order of the parts: day first with dots, year first with dashes or
    // slashes. Any other shape gives 1 January 2000 without an exception.
    const struct
    {
        QString text;
        platform::rtl::TDateTime expected;
    } cases[] = {
        { "05.03.2021", EncodeDate(2021, 3, 5) },
        { "2021-03-05", EncodeDate(2021, 3, 5) },
        { "2021/03/05", EncodeDate(2021, 3, 5) },
        { "5.3.2021", EncodeDate(2000, 1, 1) }, // not ten characters
        { "", EncodeDate(2000, 1, 1) },
        { "2021_03_05", EncodeDate(2000, 1, 1) }, // no known separator
        { "29.02.2024", EncodeDate(2024, 2, 29) },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseDateText(c.text), c.expected) << c.text.toStdString();
    // These have ten characters and a known separator, so they are really parsed and then fail.
    // "+5" shows that a sign is not accepted as part of a number. The loop variable is a QString
    // so that each literal is converted before the call.
    for (const QString text : { "31.02.2021", "2021-13-01", "0a.03.2021", "+5.03.2021" })
        EXPECT_THROW(ParseDateText(text), platform::rtl::EConvertError) << text.toStdString();
}

TEST(SyncHelpersTest, ParseTimeText)
{
    // A text without a colon gives 0, which is midnight, so the caller cannot tell it from a real
    // "00:00".
    const struct
    {
        QString text;
        platform::rtl::TDateTime expected;
    } cases[] = {
        { "14:30", EncodeTime(14, 30, 0, 0) },
        { "14:30:15", EncodeTime(14, 30, 15, 0) },
        { "14:30 15", EncodeTime(14, 30, 0, 0) }, // a blank before the seconds drops them
        { "1430", 0 },
        { "", 0 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseTimeText(c.text), c.expected) << c.text.toStdString();
    for (const QString text : { "25:00", "14:60", "ab:cd", "14:30:6x" })
        EXPECT_THROW(ParseTimeText(text), platform::rtl::EConvertError) << text.toStdString();
}

TEST(SyncHelpersTest, ParseDateAndTimeFallsBackToNow)
{
    // A date is a whole number of days and a time a fraction of a day, so adding them gives the
    // moment.
    EXPECT_EQ(
        ParseDateAndTime("05.03.2021", "14:30"), EncodeDate(2021, 3, 5) + EncodeTime(14, 30, 0, 0));
    // One bad half is enough to discard the other: the valid 14:30 is not combined with today's
    // date.
    for (const auto &[date, time] :
        { std::pair { "31.02.2021", "14:30" }, std::pair { "05.03.2021", "99:00" } }) {
        const double before = platform::rtl::Now();
        const double parsed = ParseDateAndTime(date, time);
        // The result must lie between two readings of the clock. 1.0 / 86400 is one second in
        // days, as tolerance for rounding.
        EXPECT_GE(parsed, before - 1.0 / 86400);
        EXPECT_LE(parsed, platform::rtl::Now() + 1.0 / 86400);
    }
}

TEST(SyncHelpersTest, DateOnly)
{
    // The fraction is the time of day and is cut off. Negative values and NaN give 0 instead of
    // being passed on.
    EXPECT_EQ(DateOnly(45000.75), 45000.0);
    EXPECT_EQ(DateOnly(-3.5), 0.0);
    EXPECT_EQ(DateOnly(std::nan("")), 0.0);
}

TEST(SyncHelpersTest, GuidTextsInCapitalsAsTheUpperCaseOfQtsText)
{
    // Random GUIDs of every variant and version, and the all-zero and all-one ones, against the
    // upper case of Qt's braced text.
    std::mt19937_64 random(7575);
    std::vector<QUuid> guids = { QUuid(), QUuid::fromRfc4122(QByteArray(16, char(0xff))) };
    // With the fixed seed the same 600 GUIDs come up in each run, so a failure can be repeated.
    for (int i = 0; i < 600; ++i) {
        QByteArray bytes(16, Qt::Uninitialized);
        // Two 64-bit numbers fill the 16 bytes, lowest byte first. Shifting instead of copying
        // memory keeps the bytes the same on machines of either byte order.
        for (int b = 0; b < 16; b += 8) {
            const std::uint64_t word = random();
            for (int k = 0; k < 8; ++k)
                bytes[b + k] = char(word >> (8 * k));
        }
        guids.push_back(QUuid::fromRfc4122(bytes));
    }
    for (const QUuid &guid : guids) {
        const QString expected = guid.toString(QUuid::WithBraces).toUpper();
        // ASSERT stops at the first difference; a general mistake would otherwise be reported for
        // up to 602 GUIDs.
        ASSERT_EQ(GuIDToString(guid), expected) << expected.toStdString();
    }
}

TEST(SyncHelpersTest, GuidTexts)
{
    const QUuid g = QUuid::fromString(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
    EXPECT_EQ(GuIDToString(g), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    EXPECT_EQ(GuIDToString(QUuid()), "{00000000-0000-0000-0000-000000000000}");

    // The rows fix the order of the steps: trim, compare with the empty GUID, remove braces,
    // change to lower case. The last row shows that no-break spaces are trimmed, that "Ä" is
    // lowered too and that the text need not be a GUID at all.
    const struct
    {
        QString text;
        bool emptyAsBlank;
        QString expected;
    } normalise[] = {
        { " {6F9619FF-8B86-D011-B42D-00C04FC964FF} ", false,
            "6f9619ff-8b86-d011-b42d-00c04fc964ff" },
        { "{00000000-0000-0000-0000-000000000000}", true, "" },
        { "00000000-0000-0000-0000-000000000000", true, "" },
        { "  ", true, "" },
        { "{00000000-0000-0000-0000-000000000000}", false, "00000000-0000-0000-0000-000000000000" },
        // Already normal: given back as it is, or blank for the empty GUID.
        { "6f9619ff-8b86-d011-b42d-00c04fc964ff", true, "6f9619ff-8b86-d011-b42d-00c04fc964ff" },
        { "00000000-0000-0000-0000-000000000000", false, "00000000-0000-0000-0000-000000000000" },
        // Only a whole braced empty GUID is blank; a single brace is removed afterwards.
        { "00000000-0000-0000-0000-000000000000}", true, "00000000-0000-0000-0000-000000000000" },
        { "\t{ABCDEF01-2345-6789-ABCD-EF0123456789}\n", true,
            "abcdef01-2345-6789-abcd-ef0123456789" },
        { QString::fromUtf8("\u00a0{\u00c4B}\u00a0"), false, QString::fromUtf8("\u00e4b") },
    };
    for (const auto &c : normalise)
        EXPECT_EQ(NormaliseGuIDText(c.text, c.emptyAsBlank), c.expected) << c.text.toStdString();

    // An empty text stays empty instead of becoming "{}", and existing braces are not doubled.
    EXPECT_EQ(AddGuIDBraces(""), "");
    EXPECT_EQ(AddGuIDBraces("{abc}"), "{abc}");
    EXPECT_EQ(AddGuIDBraces("abc"), "{abc}");
}

TEST(SyncHelpersTest, TextHelpers)
{
    // The start counts from zero. A length of 0 or less means "up to the end", and a start behind
    // the end gives an empty text.
    EXPECT_EQ(SubString("abcdef", 2, 0), "cdef");
    EXPECT_EQ(SubString("abcdef", 2, -1), "cdef");
    EXPECT_EQ(SubString("abcdef", 2, 3), "cde");
    EXPECT_EQ(SubString("abcdef", 9, 3), "");
    EXPECT_EQ(PadLeft("7", u'0', 3), "007");
    EXPECT_EQ(PadLeft("1234", u'0', 3), "1234");
    // The separator appears only between two non-empty texts; the last argument is used when both
    // are empty.
    EXPECT_EQ(JoinTexts("", "B", ", ", "-"), "B");
    EXPECT_EQ(JoinTexts("A", "", ", ", "-"), "A");
    EXPECT_EQ(JoinTexts("A", "B", ", ", "-"), "A, B");
    EXPECT_EQ(JoinTexts("", "", ", ", "-"), "-");
    // The limit includes the three dots: 7 characters + 3 = 10. A text of exactly 10 characters is
    // left alone.
    EXPECT_EQ(ShortenText("abcdefghijklmnopqrst", 10), "abcdefg...");
    EXPECT_EQ(ShortenText("abcdefghij", 10), "abcdefghij");
    // Runs of digits are compared as numbers, so 2 comes before 10; character by character, "1"
    // would put "Bericht 10" first.
    EXPECT_LT(CompareTextLogical("Bericht 2", "Bericht 10"), 0);
    EXPECT_EQ(CompareTextLogical("bericht 2", "Bericht 2"), 0);
    EXPECT_EQ(TextToAnsi("Grüße €"),
        QByteArray("Gr\xFC\xDF"
                   "e \x80"));
    EXPECT_EQ(AnsiToText(QByteArray("Gr\xFC\xDF"
                                    "e \x80")),
        "Grüße €");

    // Only the first separator splits, so "b = c" stays together. With an empty or absent
    // separator the whole text goes to the left and the right becomes empty.
    const struct
    {
        QString text, separator;
        bool trim;
        QString left, right;
    } splits[] = {
        { "a = b = c", "=", true, "a", "b = c" },
        { "a = b", "=", false, "a ", " b" },
        { " a b ", "", true, "a b", "" },
        { " a b ", ";", false, " a b ", "" },
    };
    for (const auto &c : splits) {
        // Both start with "x" so that a result left unset is noticed, above all an empty right
        // part.
        QString left = "x", right = "x";
        SplitText(c.text, c.separator, left, right, c.trim);
        EXPECT_EQ(left, c.left) << c.text.toStdString();
        EXPECT_EQ(right, c.right) << c.text.toStdString();
    }
}

TEST(SyncHelpersTest, GetNumberFromBerichtsName)
{
    // Prefix and suffix are removed first, then a trailing " (n)" is taken as doubleNumber, 0 if
    // there is none. With the prefix "Bericht (" and the suffix ")" the 5 is therefore the number
    // itself.
    const struct
    {
        QString name, prefix, suffix;
        bool ok;
        int number, doubleNumber;
    } cases[] = {
        { "Bericht 12", "Bericht", "", true, 12, 0 },
        { "Bericht 12 (2)", "Bericht", "", true, 12, 2 },
        { "Bericht (5)", "Bericht (", ")", true, 5, 0 },
        { "Bericht A", "Bericht", "", false, 0, 0 },
        { "  bericht 7/24 ", "Bericht", "/24", true, 7, 0 }, // case ignored, suffix removed
        { "Bericht", "Bericht", "", false, 0, 0 }, // nothing left
        { "Bericht 3(2)", "Bericht", "", false, 0, 0 }, // no blank before "(": no marker
        { "Bericht 99999999999", "Bericht", "", false, 0, 0 }, // too large
    };
    for (const auto &c : cases) {
        int number = -1, doubleNumber = -1;
        const bool ok = GetNumberFromBerichtsName(c.name, c.prefix, c.suffix, number, doubleNumber);
        EXPECT_EQ(ok, c.ok) << c.name.toStdString();
        // After a failure the two outputs are not checked, so callers should not rely on their
        // values.
        if (c.ok) {
            EXPECT_EQ(number, c.number) << c.name.toStdString();
            EXPECT_EQ(doubleNumber, c.doubleNumber) << c.name.toStdString();
        }
    }
}

TEST(SyncHelpersTest, SyncVersion)
{
    // The version is converted implicitly from a text.
    const TSyncVersion v = QStringLiteral("2.7");
    // Major and minor are compared as separate whole numbers: 7 is less than 10, so 2.7 is older
    // than 2.10, unlike with decimal fractions.
    EXPECT_TRUE(v.OlderThan(2, 10));
    EXPECT_TRUE(v.SameOrNewer(2, 7));
    EXPECT_FALSE(v.SameOrNewer(2, 8));
    EXPECT_TRUE(v.SameOrNewer(1, 99));
    EXPECT_FALSE(v.OlderThan(2, 7));
    // A missing or non-numeric part counts as 0, and parts after the second are ignored. No text
    // here raises.
    const struct
    {
        QString text;
        int major, minor;
    } cases[]
        = { { "3", 3, 0 }, { "3.x", 3, 0 }, { "a.4", 0, 4 }, { "1.2.3", 1, 2 }, { "", 0, 0 } };
    for (const auto &c : cases) {
        const TSyncVersion parsed = c.text;
        EXPECT_EQ(parsed.FMajor, c.major) << c.text.toStdString();
        EXPECT_EQ(parsed.FMinor, c.minor) << c.text.toStdString();
    }
}

TEST(SyncHelpersTest, FileSizeOf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.bin");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1234, 'a'));
    // QFile buffers writes; closing makes sure that all 1234 bytes are on disk before the size is
    // read.
    f.close();
    EXPECT_EQ(FileSizeOf(path), 1234);
    EXPECT_THROW(FileSizeOf(dir.filePath("missing")), platform::rtl::EInOutError);
}

} // namespace
