/*
 * Converts doubles to text, and text to doubles and integers, with the separators of the
 * TFormatSettings the caller passes. On output NaN and infinities leave early through nonFinite; a
 * finite value becomes a Decimal in exactDecimal, roundTo shortens it, and positionalForm or
 * exponentForm lays out the digits. On input TryStrToFloat and parseInteger do the reading, and
 * the throwing and defaulting readers are thin wrappers around the Try functions. No state is kept
 * between calls.
 */
#include "platform/rtl/FloatFormat.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace platform::rtl {

namespace {

// A value as decimal digits without trailing zeros and the decimal exponent of the first
// digit: 1234.5 -> "12345", 3. No digits is zero.
struct Decimal
{
    // Stays set when the digits later round away; the writers drop the sign when digits is empty,
    // so -0.001 with two decimals gives "0.00".
    bool negative = false;
    QByteArray digits;
    int exponent = 0;
};

// The value's digits, 40 significant ones: more than a double holds, so that rounding them
// decides halves as the exact binary value does.
Decimal exactDecimal(double value)
{
    Decimal d;
    // Zero has no first digit to take an exponent from; leaving here also drops the sign of
    // negative zero.
    if (value == 0)
        return d;
    // The C library's "%.39e" form, written without the locale and the multi-precision
    // path of printf.
    char buffer[80];
    // to_chars writes no terminator, so one byte is held back for the one added below, which the
    // scan and atoi rely on. The longest text (sign, 40 digits, point, "e-308") takes 47
    // characters.
    const std::to_chars_result written = std::to_chars(
        buffer, buffer + sizeof buffer - 1, value, std::chars_format::scientific, 39);
    *written.ptr = '\0';
    const char *p = buffer;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    for (; *p && *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            d.digits.append(*p);
    }
    // p stands on the 'e' and atoi takes the signed rest: "e+03" gives 3, "e-05" gives -5.
    d.exponent = std::atoi(p + 1);
    while (d.digits.endsWith('0'))
        d.digits.chop(1);
    return d;
}

// Keeps the first count digits, rounding half away from zero (the way the stored texts
// have always been rounded, 0.125 -> 0.13). count 0 can still round up to one unit.
void roundTo(Decimal &d, int count)
{
    // This also catches empty digits, so d.digits[count] below is in range.
    if (count >= d.digits.size())
        return;
    // The value is below a tenth of the last kept unit and cannot round up to it: 0.004 with one
    // decimal has count -1 and becomes zero.
    if (count < 0) {
        d.digits.clear();
        return;
    }
    const bool up = d.digits[count] >= '5';
    d.digits.truncate(count);
    if (up) {
        // Carries through trailing nines. If the kept digits are all nines, or none are kept, a
        // new leading 1 raises the exponent: 9.996 to three digits goes "999", "000", "1000" and
        // is trimmed to "1" with exponent 1, which is 10.
        int i = count - 1;
        while (i >= 0 && d.digits[i] == '9')
            d.digits[i--] = '0';
        if (i < 0) {
            d.digits.prepend('1');
            ++d.exponent;
        } else {
            ++d.digits[i];
        }
    }
    while (d.digits.endsWith('0'))
        d.digits.chop(1);
}

QString nonFinite(double value)
{
    // NaN is tested first because a comparison with it is false, which would turn it into "INF".
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// The digit at the given decimal position (0 = ones, 1 = tens, -1 = tenths).
char digitAt(const Decimal &d, int position)
{
    // Places outside the stored digits read as '0', both before the first digit and after the
    // last. 0.05 is "5" with exponent -2: position -1 gives index -1 and '0', position -2 gives
    // index 0 and '5'.
    const int index = d.exponent - position;
    return index >= 0 && index < d.digits.size() ? d.digits[index] : '0';
}

// First digit, the point, the rest padded to mantissaDigits, then "E" and the exponent.
QString exponentForm(
    const Decimal &d, QChar decimalSeparator, bool forceSign, int minDigits, int mantissaDigits)
{
    // With precision 3 and two exponent digits, 1234.5 arrives as "123" with exponent 3 and leaves
    // as "1.23E+03" when the sign is forced. A mantissaDigits of 0 adds no padding.
    QString text;
    if (d.negative && !d.digits.isEmpty())
        text += QLatin1Char('-');
    QByteArray digits = d.digits.isEmpty() ? QByteArray("0") : d.digits;
    while (digits.size() < mantissaDigits)
        digits.append('0');
    text += QLatin1Char(digits[0]);
    if (digits.size() > 1) {
        text += decimalSeparator;
        text += QString::fromLatin1(digits.mid(1));
    }
    text += QLatin1Char('E');
    if (d.exponent < 0)
        text += QLatin1Char('-');
    else if (forceSign)
        text += QLatin1Char('+');
    text += QStringLiteral("%1").arg(std::abs(d.exponent), minDigits, 10, QLatin1Char('0'));
    return text;
}

// Digits in positional form: the integer part (with thousand separators when asked) and
// exactly `decimals` decimals, or as many as there are when decimals is -1.
QString positionalForm(const Decimal &d, int decimals, bool thousands, const TFormatSettings &fs)
{
    QString text;
    if (d.negative && !d.digits.isEmpty())
        text += QLatin1Char('-');
    QString intPart;
    // Starting no lower than the ones place gives values below 1 their leading 0.
    for (int pos = std::max(d.exponent, 0); pos >= 0; --pos)
        intPart += QLatin1Char(digitAt(d, pos));
    if (thousands && !fs.ThousandSeparator.isNull()) {
        // Working from the right keeps the positions still to come valid, and i > 0 avoids a
        // separator in front: "1234567" gets one at 4, then one at 1.
        for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
            intPart.insert(i, fs.ThousandSeparator);
    }
    text += intPart;
    // Counts the digits right of the point: "12345" with exponent 3 gives 5 - 1 - 3 = 1, while
    // 1200 ("12", exponent 3) gives -2 and so no decimals.
    if (decimals < 0)
        decimals = std::max<int>(0, int(d.digits.size()) - 1 - d.exponent);
    if (decimals > 0) {
        text += fs.DecimalSeparator;
        for (int pos = -1; pos >= -decimals; --pos)
            text += QLatin1Char(digitAt(d, pos));
    }
    return text;
}

QString generalForm(double value, int precision, const TFormatSettings &fs)
{
    Decimal d = exactDecimal(value);
    // Rounding must come before the choice of form, because a carry can raise the exponent:
    // 999999999999999.9 at 15 digits becomes "1" with exponent 15 and is written "1E15".
    roundTo(d, precision);
    if (d.digits.isEmpty())
        return QStringLiteral("0");
    if (d.exponent < -4 || d.exponent >= precision)
        return exponentForm(d, fs.DecimalSeparator, false, 0, 0);
    return positionalForm(d, -1, false, fs);
}

QString fixedForm(
    double value, int precision, int decimals, bool thousands, const TFormatSettings &fs)
{
    Decimal d = exactDecimal(value);
    // The copy only tests whether the rounded integer part fits the precision: 999.9 at precision
    // 3 becomes 1000 with exponent 3 and goes to generalForm as "1E3". d stays unrounded here,
    // since two roundings could shift a digit: 2.449 to 2.45 and then 2.5, where one gives 2.4.
    Decimal significant = d;
    roundTo(significant, precision);
    if (significant.exponent >= precision)
        return generalForm(value, precision, fs);
    // One rounding to whichever is shorter: the significant digits or the decimals.
    roundTo(d, std::min(precision, d.exponent + 1 + decimals));
    // Decimals beyond the precision are filled with zeros: 1.23456 at precision 3 with five
    // decimals gives "1.23000".
    return positionalForm(d, decimals, thousands, fs);
}

[[noreturn]] void throwNotFloat(const QString &text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
}

[[noreturn]] void throwNotInteger(const QString &text)
{
    throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

// Line breaks and other kinds of space do not count, so TryStrToFloat rejects a text that ends in
// one.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Reads an integer into magnitude (unsigned, up to limit) with its sign; hex after '$'/0x.
bool parseInteger(const QString &text, std::uint64_t decimalLimit, std::uint64_t hexLimit,
    std::uint64_t &magnitude, bool &negative, bool &hex)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    negative = false;
    hex = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // The prefix follows the sign, so "-$10" is -16. A lone "0" stays decimal.
    if (i < n && text[i] == QLatin1Char('$')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == QLatin1Char('0')
        && (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        hex = true;
        i += 2;
    }
    // Empty text, a bare sign and a bare prefix such as "$" or "0x" have no digits and fail here.
    if (i >= n)
        return false;
    const std::uint64_t base = hex ? 16 : 10;
    const std::uint64_t limit = hex ? hexLimit : decimalLimit;
    magnitude = 0;
    for (; i < n; ++i) {
        const char16_t c = text[i].unicode();
        int value = -1;
        if (c >= u'0' && c <= u'9')
            value = c - u'0';
        else if (hex && c >= u'a' && c <= u'f')
            value = c - u'a' + 10;
        else if (hex && c >= u'A' && c <= u'F')
            value = c - u'A' + 10;
        if (value < 0)
            return false;
        // Tests before multiplying, so magnitude cannot exceed limit or wrap. With limit
        // 2147483648 and magnitude 214748364, a next digit 8 passes (quotient 214748364) and a 9
        // fails (214748363).
        if (magnitude > (limit - std::uint64_t(value)) / base)
            return false;
        magnitude = magnitude * base + std::uint64_t(value);
    }
    return true;
}

} // namespace

TFormatSettings TFormatSettings::English()
{
    // Only the names are filled in; separators and patterns are the member defaults, so changing
    // those changes this result too.
    TFormatSettings fs;
    fs.ShortMonthNames
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    fs.LongMonthNames = { "January", "February", "March", "April", "May", "June", "July", "August",
        "September", "October", "November", "December" };
    fs.ShortDayNames = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    fs.LongDayNames
        = { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };
    return fs;
}

TFormatSettings TFormatSettings::Invariant()
{
    // Any change to English() also changes the form used for files and exchange.
    return English();
}

TFormatSettings TFormatSettings::German()
{
    // Every separator and pattern is set here, so the result does not depend on the member
    // defaults.
    TFormatSettings fs;
    fs.DecimalSeparator = QLatin1Char(',');
    fs.ThousandSeparator = QLatin1Char('.');
    fs.DateSeparator = QLatin1Char('.');
    fs.TimeSeparator = QLatin1Char(':');
    fs.ShortDateFormat = QStringLiteral("dd/mm/yyyy");
    fs.LongDateFormat = QStringLiteral("dddd, d. mmmm yyyy");
    fs.ShortTimeFormat = QStringLiteral("hh:nn");
    fs.LongTimeFormat = QStringLiteral("hh:nn:ss");
    fs.ShortMonthNames
        = { "Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez" };
    fs.LongMonthNames
        = { QStringLiteral("Januar"), QStringLiteral("Februar"), QStringLiteral("März"),
              QStringLiteral("April"), QStringLiteral("Mai"), QStringLiteral("Juni"),
              QStringLiteral("Juli"), QStringLiteral("August"), QStringLiteral("September"),
              QStringLiteral("Oktober"), QStringLiteral("November"), QStringLiteral("Dezember") };
    fs.ShortDayNames = { "So", "Mo", "Di", "Mi", "Do", "Fr", "Sa" };
    fs.LongDayNames
        = { "Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag" };
    return fs;
}

QString FloatToStr(double value, const TFormatSettings &fs)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    // Fifteen digits hide binary noise, so 0.1 + 0.2 gives "0.3", but not every double reads back
    // to exactly the same value.
    return generalForm(value, 15, fs);
}

QString FloatToStrF(
    double value, TFloatFormat format, int precision, int digits, const TFormatSettings &fs)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    // At least one digit must be kept, or roundTo could empty a non-zero value.
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);
    switch (format) {
    case TFloatFormat::ffGeneral:
        return generalForm(value, precision, fs);
    case TFloatFormat::ffExponent: {
        Decimal d = exactDecimal(value);
        roundTo(d, precision);
        return exponentForm(d, fs.DecimalSeparator, true, digits, precision);
    }
    case TFloatFormat::ffFixed:
        return fixedForm(value, precision, digits, false, fs);
    case TFloatFormat::ffNumber:
        return fixedForm(value, precision, digits, true, fs);
    }
    // Reached only by a value outside the enumerators.
    return generalForm(value, precision, fs);
}

// value is written only on success. The text is copied into C syntax while being checked, then
// converted by from_chars, which knows neither the settings nor a leading '+'.
bool TryStrToFloat(const QString &text, double &value, const TFormatSettings &fs)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    const QStringView body = QStringView(text).mid(begin, end - begin);

    QByteArray ascii; // the number in C syntax for from_chars
    bool negative = false;
    qsizetype i = 0;
    if (i < body.size() && (body[i] == QLatin1Char('+') || body[i] == QLatin1Char('-'))) {
        negative = body[i] == QLatin1Char('-');
        ++i;
    }
    const QStringView rest = body.mid(i);
    // The word must fill all that follows the sign; "INF1" fails below for want of digits. A sign
    // before NAN is accepted and ignored.
    if (rest.compare(QLatin1String("INF"), Qt::CaseInsensitive) == 0) {
        value = negative ? -std::numeric_limits<double>::infinity()
                         : std::numeric_limits<double>::infinity();
        return true;
    }
    if (rest.compare(QLatin1String("NAN"), Qt::CaseInsensitive) == 0) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    int mantissaDigits = 0;
    bool seenPoint = false;
    bool seenNonZero = false;
    int leadExponent = 0; // decimal exponent of the first non-zero digit (for underflow)
    for (; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c.unicode() >= '0' && c.unicode() <= '9') {
            ++mantissaDigits;
            // Tracks the place of the first non-zero digit: "123" ends at 2, and "0.05" goes to -1
            // at the second zero and -2 at the 5.
            if (!seenNonZero && c != QLatin1Char('0')) {
                seenNonZero = true;
                if (seenPoint)
                    --leadExponent;
            } else if (seenNonZero && !seenPoint) {
                ++leadExponent;
            } else if (!seenNonZero && seenPoint) {
                --leadExponent;
            }
            ascii.append(char(c.unicode()));
        } else if (c == fs.DecimalSeparator && !seenPoint) {
            seenPoint = true;
            ascii.append('.');
        } else {
            // The rest must be an exponent, or the check for leftovers fails: with German settings
            // "1.234,5" stops at the dot.
            break;
        }
    }
    // At least one digit is needed on either side of the point: "5." and ".5" pass, "." and "E5"
    // do not.
    if (mantissaDigits == 0)
        return false;
    long long exponent = 0;
    if (i < body.size() && (body[i] == QLatin1Char('e') || body[i] == QLatin1Char('E'))) {
        ++i;
        bool expNegative = false;
        if (i < body.size() && (body[i] == QLatin1Char('+') || body[i] == QLatin1Char('-'))) {
            expNegative = body[i] == QLatin1Char('-');
            ++i;
        }
        int expDigits = 0;
        for (; i < body.size() && body[i].unicode() >= '0' && body[i].unicode() <= '9'; ++i) {
            ++expDigits;
            // Further digits are checked but not added, so the exponent stays below 1000000
            // however long the text is.
            if (exponent < 100000)
                exponent = exponent * 10 + (body[i].unicode() - '0');
        }
        if (expDigits == 0)
            return false;
        if (expNegative)
            exponent = -exponent;
        ascii.append('e');
        ascii.append(QByteArray::number(exponent));
    }
    if (i != body.size())
        return false;
    double result = 0;
    const auto [ptr, ec] = std::from_chars(
        ascii.constData(), ascii.constData() + ascii.size(), result, std::chars_format::general);
    if (ptr != ascii.constData() + ascii.size())
        return false;
    // from_chars reports both directions with this one code, so the decimal exponent decides:
    // "1E-400" gives 0 - 400 and becomes zero, "0.01E400" gives -2 + 400 and fails.
    if (ec == std::errc::result_out_of_range) {
        // Too small to hold is zero; too large is an error.
        if (!seenNonZero || leadExponent + exponent < 0)
            result = 0;
        else
            return false;
    } else if (ec != std::errc()) {
        return false;
    }
    value = negative ? -result : result;
    return true;
}

double StrToFloat(const QString &text, const TFormatSettings &fs)
{
    double value = 0;
    if (!TryStrToFloat(text, value, fs))
        throwNotFloat(text);
    return value;
}

double StrToFloatDef(const QString &text, double defaultValue, const TFormatSettings &fs)
{
    double value = 0;
    // Text that is malformed or too large gives the default, while "1E-400" counts as read and
    // gives 0.
    return TryStrToFloat(text, value, fs) ? value : defaultValue;
}

bool TryStrToInt64(const QString &text, std::int64_t &value)
{
    std::uint64_t magnitude = 0;
    bool negative = false;
    bool hex = false;
    constexpr std::uint64_t maxPositive = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    // The decimal limit is one above the maximum so that the magnitude of the smallest negative
    // number gets through; the next check refuses it without a minus.
    if (!parseInteger(text, maxPositive + 1, std::numeric_limits<std::uint64_t>::max(), magnitude,
            negative, hex))
        return false;
    if (!hex && !negative && magnitude > maxPositive)
        return false;
    // Negating in unsigned arithmetic avoids signed overflow: 2^63 maps to itself and becomes the
    // minimum.
    const std::uint64_t bits = negative ? (~magnitude + 1) : magnitude;
    value = std::int64_t(bits);
    return true;
}

bool TryStrToInt(const QString &text, int &value)
{
    std::uint64_t magnitude = 0;
    bool negative = false;
    bool hex = false;
    constexpr std::uint64_t maxPositive = std::uint64_t(std::numeric_limits<int>::max());
    if (!parseInteger(text, maxPositive + 1, std::numeric_limits<std::uint32_t>::max(), magnitude,
            negative, hex))
        return false;
    if (!hex && !negative && magnitude > maxPositive)
        return false;
    // The negation runs in 64 bits and is then cut to 32: 2147483648 gives 0x80000000, which is
    // -2147483648, and "-$FFFFFFFF" gives 1.
    const std::uint32_t bits = negative ? std::uint32_t(~magnitude + 1) : std::uint32_t(magnitude);
    value = std::int32_t(bits);
    return true;
}

int StrToInt(const QString &text)
{
    int value = 0;
    if (!TryStrToInt(text, value))
        throwNotInteger(text);
    return value;
}

int StrToIntDef(const QString &text, int defaultValue)
{
    int value = 0;
    // A number outside the int range gives the default too; it is not truncated.
    return TryStrToInt(text, value) ? value : defaultValue;
}

std::int64_t StrToInt64(const QString &text)
{
    std::int64_t value = 0;
    if (!TryStrToInt64(text, value))
        throwNotInteger(text);
    return value;
}

std::int64_t StrToInt64Def(const QString &text, std::int64_t defaultValue)
{
    std::int64_t value = 0;
    return TryStrToInt64(text, value) ? value : defaultValue;
}

} // namespace platform::rtl
