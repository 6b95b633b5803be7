/*
 * Pins the texts made from numbers and date-times and the parsers that read numbers back. Most
 * tables hold one value with its German and English text, and the settings are passed explicitly
 * so that the locale of the machine plays no part. The exponent form is also compared with digits
 * that printfExponentDigits derives from printf, over many seeded values. The parsers are checked
 * in their raising, Try and Def variants, which must agree on what counts as valid input.
 */
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <cstring>
#include <cstdlib>
#include <cstdio>
#include <limits>

using namespace platform::rtl;

// The general form keeps at most 15 significant digits and drops trailing zeros. It changes to an
// exponent when the whole part needs more than 15 digits, so 1e14 is written out and 1e15 is not,
// and for small values such as 0.00001, while 0.0001 stays plain. Negative zero loses its sign.
TEST(FloatFormat, FloatToStrGeneralForm)
{
    struct Case
    {
        double value;
        const char *german;
        const char *english;
    };
    const Case cases[] = {
        { 0.0, "0", "0" },
        { -0.0, "0", "0" },
        { 1.0, "1", "1" },
        { 1.5, "1,5", "1.5" },
        { -1.5, "-1,5", "-1.5" },
        { 0.1 + 0.2, "0,3", "0.3" }, // 15 significant digits hide the binary noise
        { 1.0 / 3, "0,333333333333333", "0.333333333333333" },
        { 2.0 / 3, "0,666666666666667", "0.666666666666667" },
        { 123456789012345.0, "123456789012345", "123456789012345" },
        { 1e14, "100000000000000", "100000000000000" },
        { 1e15, "1E15", "1E15" },
        { 1.5e15, "1,5E15", "1.5E15" },
        { 1234567890123456.0, "1,23456789012346E15", "1.23456789012346E15" },
        { 0.0001, "0,0001", "0.0001" },
        { 0.00012345, "0,00012345", "0.00012345" },
        { 0.00001, "1E-5", "1E-5" },
        { -1.5e-7, "-1,5E-7", "-1.5E-7" },
        { 1e100, "1E100", "1E100" },
        { 1234.5, "1234,5", "1234.5" }, // no thousand separators
        { std::numeric_limits<double>::infinity(), "INF", "INF" },
        { -std::numeric_limits<double>::infinity(), "-INF", "-INF" },
        { std::numeric_limits<double>::quiet_NaN(), "NAN", "NAN" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FloatToStr(c.value, TFormatSettings::German()), QString::fromUtf8(c.german))
            << c.value;
        EXPECT_EQ(FloatToStr(c.value, TFormatSettings::English()), QString::fromUtf8(c.english))
            << c.value;
    }
}

TEST(FloatFormat, FloatToStrFFixedNumberAndExponent)
{
    const TFormatSettings de = TFormatSettings::German();
    const TFormatSettings en = TFormatSettings::English();
    struct Case
    {
        double value;
        TFloatFormat format;
        // The precision counts significant digits. The second number means decimals for ffFixed
        // and ffNumber, but the least number of exponent digits for ffExponent, where 2 gives E+03
        // and 0 gives E-4.
        int precision, digits;
        const char *german;
        const char *english;
    };
    // Rounding to the precision comes before the decimals are laid out: 1234.5678 at precision 4
    // becomes 1235 and is then padded to 1.235,00. Halves go away from zero, so 0.125 gives 0,13.
    // A value that rounds to zero shows no minus sign.
    const Case cases[] = {
        { 1234.5678, TFloatFormat::ffNumber, 4, 2, "1.235,00", "1,235.00" },
        { 12.5, TFloatFormat::ffNumber, 4, 2, "12,50", "12.50" },
        { 0.125, TFloatFormat::ffNumber, 4, 2, "0,13", "0.13" },
        { -1234567.0, TFloatFormat::ffNumber, 15, 0, "-1.234.567", "-1,234,567" },
        { 123.0, TFloatFormat::ffNumber, 15, 2, "123,00", "123.00" },
        { -0.001, TFloatFormat::ffFixed, 15, 2, "0,00", "0.00" },
        { 3.14159, TFloatFormat::ffFixed, 15, 3, "3,142", "3.142" },
        { 1e20, TFloatFormat::ffFixed, 15, 2, "1E20", "1E20" }, // too large: general form
        { 1234.5, TFloatFormat::ffExponent, 4, 2, "1,235E+03", "1.235E+03" },
        { -0.00015, TFloatFormat::ffExponent, 3, 0, "-1,50E-4", "-1.50E-4" },
        { 1234.5, TFloatFormat::ffGeneral, 3, 0, "1,23E3", "1.23E3" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(
            FloatToStrF(c.value, c.format, c.precision, c.digits, de), QString::fromUtf8(c.german))
            << c.value << " format " << int(c.format);
        EXPECT_EQ(
            FloatToStrF(c.value, c.format, c.precision, c.digits, en), QString::fromUtf8(c.english))
            << c.value << " format " << int(c.format);
    }
}

// The digits of a value in the exponent form, rounded half away from zero from the 40
// significant digits printf gives: the way these texts were always made.
QString printfExponentDigits(double value, int precision)
{
    // The longest text needs 48 bytes: sign, digit, point, 39 decimals, the letter e, exponent
    // sign, three exponent digits and the terminator.
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%.39e", value);
    QByteArray digits;
    // Skips the minus sign, since the caller compares digits without it.
    const char *p = buffer + (buffer[0] == '-');
    for (; *p != 'e'; ++p) {
        if (*p != '.')
            digits.append(*p);
    }
    int exponent = std::atoi(p + 1);
    // The first dropped digit alone decides, which makes an exact half round away from zero. With
    // 40 digits collected, the precision must stay below 40; the test draws 1 to 18.
    const bool up = digits[precision] >= '5';
    digits.truncate(precision);
    if (up) {
        // The carry runs left through the nines. For 9.996 at precision 3 the digits 999 become
        // 000 and the index drops below zero, so a 1 goes in front, the last zero is cut off and
        // the exponent rises: 100E1.
        int i = precision - 1;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i < 0) {
            digits.prepend('1');
            digits.chop(1);
            ++exponent;
        } else {
            ++digits[i];
        }
    }
    return QString::fromLatin1(digits) + QLatin1Char('E') + QString::number(exponent);
}

// The seed is fixed so that a failing value turns up again on the next run.
TEST(FloatFormat, SeededValuesGetThePrintfDigitsRoundedHalfAway)
{
    const TFormatSettings en = TFormatSettings::English();
    std::mt19937_64 random(20261221);
    std::uniform_int_distribution<int> precisions(1, 18);
    std::uniform_real_distribution<double> plain(-1e6, 1e6);
    for (int i = 0; i < 30000; ++i) {
        double value = 0;
        switch (i % 3) {
        case 0: {
            // Random bits reach every magnitude a double can have, including infinities and NaN,
            // which are skipped below because they have no digits to compare.
            const std::uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            break;
        }
        case 1:
            value = plain(random);
            break;
        default: // halves and near-halves of two decimals, as stored measures are
            // Builds a value such as 12.3455 and moves it one representable step up or down,
            // depending on the loop index. At precision 5 the neighbours on either side of the
            // half must give 12346 and 12345, which exposes any rounding done on an already
            // rounded number.
            value = std::nextafter(
                std::round(plain(random) * 1000) / 1000 + 0.0005, (i & 4) ? 1e9 : -1e9);
            break;
        }
        if (!std::isfinite(value) || value == 0)
            continue;
        const int precision = precisions(random);
        // Zero exponent digits means no padding, so the exponent can match the plain number the
        // reference appends.
        QString text = FloatToStrF(value, TFloatFormat::ffExponent, precision, 0, en);
        if (text.startsWith(QLatin1Char('-')))
            text.remove(0, 1);
        // Removes what the reference leaves out: 1.235E+3 becomes 1235E3. The minus of a negative
        // exponent stays in both texts.
        text.remove(QLatin1Char('.')).remove(QLatin1Char('+'));
        // Stops at the first mismatch and prints the value in hexadecimal, which identifies the
        // double exactly.
        ASSERT_EQ(text.toStdString(), printfExponentDigits(value, precision).toStdString())
            << std::hexfloat << value << " precision " << precision;
    }
}

// Only the decimal separator of the settings is accepted and thousand separators never are, so
// under German settings both 1.5 and 1.000,5 fail. Blanks may surround the number but not split
// it.
TEST(FloatFormat, StrToFloatReadsTheSettingsSeparator)
{
    struct Case
    {
        const char *text;
        double value;
    };
    const TFormatSettings de = TFormatSettings::German();
    // A digit on one side of the separator is enough. An exponent too small for a double gives
    // zero, whereas one that is too large, 1e400 below, is an error.
    const Case german[] = {
        { "1,5", 1.5 },
        { "-1,5", -1.5 },
        { "+2", 2.0 },
        { ",5", 0.5 },
        { "5,", 5.0 },
        { " 7,25 ", 7.25 },
        { "1E15", 1e15 },
        { "1,5e-7", 1.5e-7 },
        { "1E+3", 1000.0 },
        { "0,0001", 1e-4 },
        { "1e-400", 0.0 },
        { "00012,50", 12.5 },
        { "INF", std::numeric_limits<double>::infinity() },
    };
    for (const Case &c : german)
        EXPECT_DOUBLE_EQ(StrToFloat(QString::fromUtf8(c.text), de), c.value) << c.text;
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("1.5"), TFormatSettings::English()), 1.5);

    const char *invalid[] = { "", " ", "1.5", "1,5,0", "1.000,5", "abc", "1,5x", "E5", "1E", "1E+",
        "--1", "1 5", ",", "1e400", "0x10" };
    for (const char *text : invalid) {
        // The 42 shows that a failed TryStrToFloat does not write to its target.
        double v = 42;
        EXPECT_FALSE(TryStrToFloat(QString::fromUtf8(text), v, de)) << text;
        EXPECT_EQ(v, 42) << text;
        EXPECT_THROW(StrToFloat(QString::fromUtf8(text), de), EConvertError) << text;
    }
    EXPECT_EQ(StrToFloatDef(QStringLiteral("x"), -1, de), -1);
    // NaN compares unequal even to itself, so it needs isnan and cannot sit in the table above.
    EXPECT_TRUE(std::isnan(StrToFloat(QStringLiteral("nan"), de)));
    // The loop above has already shown that 1.5 raises under these settings; this part looks at
    // the wording, which quotes the rejected text.
    try {
        StrToFloat(QStringLiteral("1.5"), de);
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'1.5' is not a valid floating point value"));
    }
}

// Writing 15 significant digits can lose the last bits of a double, by at most 5 parts in 10^15.
// The tolerance is therefore relative to the value, which also keeps it meaningful for 1e-300.
TEST(FloatFormat, FloatTextRoundTrips)
{
    const TFormatSettings de = TFormatSettings::German();
    for (const double v : { 0.1, 1.0 / 7, 123456.789, -9.87654321e-12, 6.02214076e23, 1e-300 })
        EXPECT_NEAR(StrToFloat(FloatToStr(v, de), de), v, std::abs(v) * 1e-14) << v;
}

// Hexadecimal input gives the bit pattern of the target type, so $FFFFFFFF is -1 as an int, while
// a ninth significant digit is refused. Decimal input has to lie within the signed range. Unlike
// StrToFloat, these functions reject surrounding blanks.
TEST(FloatFormat, StrToIntAcceptsSignsAndHex)
{
    struct Case
    {
        const char *text;
        bool ok;
        int value;
    };
    // The smallest int is written as -2147483647 - 1 because the literal 2147483648 does not fit
    // an int.
    const Case cases[] = {
        { "0", true, 0 },
        { "42", true, 42 },
        { "+42", true, 42 },
        { "-42", true, -42 },
        { "007", true, 7 },
        { "2147483647", true, 2147483647 },
        { "-2147483648", true, -2147483647 - 1 },
        { "$FF", true, 255 },
        { "$ff", true, 255 },
        { "0x1A", true, 26 },
        { "-$10", true, -16 },
        { "$FFFFFFFF", true, -1 },
        { "$7FFFFFFF", true, 2147483647 },
        { "2147483648", false, 0 },
        { "-2147483649", false, 0 },
        { "$100000000", false, 0 },
        { "", false, 0 },
        { "-", false, 0 },
        { "$", false, 0 },
        { " 1", false, 0 },
        { "1 ", false, 0 },
        { "1.0", false, 0 },
        { "12a", false, 0 },
        { "$G", false, 0 },
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        int v = -99;
        EXPECT_EQ(TryStrToInt(text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(StrToInt(text), c.value) << c.text;
        } else {
            EXPECT_EQ(StrToIntDef(text, -7), -7) << c.text;
            EXPECT_THROW(StrToInt(text), EConvertError) << c.text;
        }
    }
    // The same limits apply at 64 bits: sixteen hex digits F are -1, and 4294967296, too large for
    // StrToInt, is an ordinary value.
    EXPECT_EQ(StrToInt64(QStringLiteral("-9223372036854775808")),
        std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(StrToInt64(QStringLiteral("$FFFFFFFFFFFFFFFF")), -1);
    EXPECT_EQ(StrToInt64(QStringLiteral("4294967296")), 4294967296LL);
    EXPECT_THROW(StrToInt64(QStringLiteral("9223372036854775808")), EConvertError);
}

TEST(DateTimeFormat, PatternsAndDefaultForms)
{
    const TFormatSettings de = TFormatSettings::German();
    const TFormatSettings en = TFormatSettings::English();
    // The single-digit month, day, minute and second make padding visible, and hour 14 tells the
    // 24-hour clock from the 12-hour one.
    const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
    struct Case
    {
        const char *pattern;
        const char *german;
        const char *english;
    };
    // A slash in the pattern stands for the date separator of the settings, so d/m/yy gives 5.3.24
    // in German. One or two m after an hour mean minutes, but three or four still name the month.
    // An am/pm marker turns h into the 12-hour clock wherever it stands, and quoted text is copied
    // as it is.
    const Case cases[] = {
        { "yyyy-mm-dd hh:nn:ss", "2024-03-05 14:07:09", "2024-03-05 14:07:09" },
        { "yyyymmdd_hhnnss", "20240305_140709", "20240305_140709" },
        { "d/m/yy", "5.3.24", "5/3/24" },
        { "hh:mm", "14:07", "14:07" }, // m after h is minutes
        { "h:mm:ss.zzz", "14:07:09.045", "14:07:09.045" },
        { "ddd dddd", "Di Dienstag", "Tue Tuesday" },
        { "mmm mmmm", "Mrz März", "Mar March" },
        { "'Datum:' dd.mm.yyyy", "Datum: 05.03.2024", "Datum: 05.03.2024" },
        { "\"h\"h", "h14", "h14" },
        { "h am/pm", "2 pm", "2 pm" },
        { "h AM/PM", "2 PM", "2 PM" }, // the marker keeps the pattern's letter case
        { "hh:nn Am/Pm", "02:07 Pm", "02:07 Pm" },
        { "h A/P", "2 P", "2 P" },
        { "hh mmmm yyyy", "14 März 2024", "14 March 2024" }, // a name, also after an hour
        { "h:nn mmm", "14:07 Mrz", "14:07 Mar" },
        { "h mm", "14 07", "14 07" },
        { "c", "05.03.2024 14:07:09", "03/05/2024 14:07:09" },
    };
    for (const Case &c : cases) {
        const QString pattern = QString::fromUtf8(c.pattern);
        EXPECT_EQ(FormatDateTime(pattern, v, de), QString::fromUtf8(c.german)) << c.pattern;
        EXPECT_EQ(FormatDateTime(pattern, v, en), QString::fromUtf8(c.english)) << c.pattern;
    }
    EXPECT_EQ(DateTimeToStr(v, de), QStringLiteral("05.03.2024 14:07:09"));
    // At exactly midnight DateTimeToStr leaves the time out.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5), de), QStringLiteral("05.03.2024"));
    EXPECT_EQ(DateToStr(v, de), QStringLiteral("05.03.2024"));
    EXPECT_EQ(TimeToStr(v, de), QStringLiteral("14:07:09"));
    EXPECT_EQ(DateTimeToStr(-1.25, de), QStringLiteral("29.12.1899 06:00:00"));
    // Half past midnight is 12:30 on the 12-hour clock, which has no hour zero.
    const TDateTime morning = EncodeDateTime(2024, 3, 5, 0, 30, 0, 0);
    EXPECT_EQ(
        FormatDateTime(QStringLiteral("h:nn AM/PM"), morning, en), QStringLiteral("12:30 AM"));
    EXPECT_EQ(FormatDateTime(QStringLiteral("h:nn a/p"), morning, en), QStringLiteral("12:30 a"));
}
