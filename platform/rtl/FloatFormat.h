#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace platform::rtl {

// The separators and date/time patterns used to turn numbers and dates into text and back.
// German() is the regional default of the product; Invariant() (same as English()) is the
// fixed form for files and exchange. A default-constructed value has the English separators
// and patterns but no names (date formatting then uses the English ones).
struct TFormatSettings
{
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QChar DateSeparator = QLatin1Char('/');
    QChar TimeSeparator = QLatin1Char(':');
    // Patterns in the FormatDateTime language (see DateTimeFormat.h); '/' and ':' in them
    // stand for the date and time separator.
    QString ShortDateFormat = QStringLiteral("mm/dd/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    QString ShortTimeFormat = QStringLiteral("hh:nn");
    QString LongTimeFormat = QStringLiteral("hh:nn:ss");
    // Twelve month names and seven day names starting with Sunday.
    QStringList ShortMonthNames;
    QStringList LongMonthNames;
    QStringList ShortDayNames;
    QStringList LongDayNames;

    static TFormatSettings German();
    static TFormatSettings English();
    static TFormatSettings Invariant();
};

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };

// General form: up to 15 significant digits without trailing zeros; exponent form
// ("1E15", "1E-5", "-1,5E-7") only for magnitudes of 1E15 and above or below 1E-4.
// NaN and infinities give "NAN", "INF" and "-INF".
QString FloatToStr(double value, const TFormatSettings &fs);

// precision: significant digits (1..18, 15 is a Double's worth); digits: for ffFixed and
// ffNumber the number of decimals (0..18), for ffExponent the minimum exponent digits.
// ffNumber adds thousand separators. Values too large for ffFixed/ffNumber (exponent >=
// precision) fall back to ffGeneral, as does ffGeneral itself.
QString FloatToStrF(
    double value, TFloatFormat format, int precision, int digits, const TFormatSettings &fs);

// Reads a decimal number with the settings' decimal separator (no thousand separators),
// optional sign and optional exponent ("E+3", "e-2"). Blanks around the text are allowed;
// anything else raises EConvertError.
double StrToFloat(const QString &text, const TFormatSettings &fs);
bool TryStrToFloat(const QString &text, double &value, const TFormatSettings &fs);
double StrToFloatDef(const QString &text, double defaultValue, const TFormatSettings &fs);

// Integers: an optional '+' or '-', then decimal digits, or a hex number after '$', '0x'
// or '0X'. No blanks are accepted. Out-of-range or malformed text raises EConvertError.
// Hex numbers may use the full unsigned width ("$FFFFFFFF" is -1 for int).
int StrToInt(const QString &text);
bool TryStrToInt(const QString &text, int &value);
int StrToIntDef(const QString &text, int defaultValue);
std::int64_t StrToInt64(const QString &text);
bool TryStrToInt64(const QString &text, std::int64_t &value);
std::int64_t StrToInt64Def(const QString &text, std::int64_t defaultValue);

} // namespace platform::rtl
