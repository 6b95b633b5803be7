/*
 * Turns a date-time into text by walking a pattern from left to right, one run of the same letter
 * at a time. A Formatter decodes the value once into its fields, and codes that stand for whole
 * patterns are expanded by fresh Formatter objects over the same value and settings, one level
 * deeper. The public functions differ in the pattern they start from; DateTimeToStr joins two
 * patterns and drops the time at midnight.
 */
#include "platform/rtl/DateTimeFormat.h"

namespace platform::rtl {

namespace {

const TFormatSettings &englishNames()
{
    static const TFormatSettings names = TFormatSettings::English();
    return names;
}

// The index counts from 0. A list too short for it falls back to the other list for that name
// alone, and an index beyond both gives an empty string.
QString nameAt(const QStringList &names, const QStringList &fallback, int index)
{
    return index < names.size() ? names[index] : fallback.value(index);
}

struct Fields
{
    int year, month, day, hour, min, sec, msec, dayOfWeek; // dayOfWeek 0 = Sunday
};

class Formatter
{
public:
    // Raises EConvertError for a value outside the range DecodeDateTime accepts. The settings are
    // kept by reference, so they must outlive the object.
    Formatter(TDateTime value, const TFormatSettings &fs)
        : FValue(value)
        , FFs(fs)
    {
        DecodeDateTime(value, F.year, F.month, F.day, F.hour, F.min, F.sec, F.msec);
        // Qt counts Monday as 1 up to Sunday as 7; the remainder turns 7 into 0, which puts Sunday
        // first.
        F.dayOfWeek = ToQDate(value).dayOfWeek() % 7;
    }

    QString format(const QString &pattern, int depth = 0)
    {
        // Patterns that name other patterns (c, ddddd, t, ...) nest at most a few levels.
        if (depth > 3)
            return QString();
        // Decided before the walk, because the hour can stand ahead of its marker: in "h:nn am/pm"
        // the h must already be cut to 12 hours.
        FUse12Hour = pattern.contains(QLatin1String("am/pm"), Qt::CaseInsensitive)
            || pattern.contains(QLatin1String("a/p"), Qt::CaseInsensitive);
        QString out;
        bool lastWasHour = false;
        qsizetype i = 0;
        const qsizetype n = pattern.size();
        while (i < n) {
            const QChar c = pattern[i];
            const QChar lower = c.toLower();
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                const qsizetype close = pattern.indexOf(c, i + 1);
                // An unclosed quote runs to the end of the pattern. Quoted text leaves lastWasHour
                // alone, so in h'h'mm the mm still means minutes.
                const qsizetype end = close < 0 ? n : close;
                out += pattern.mid(i + 1, end - i - 1);
                i = end + 1;
                continue;
            }
            // The markers are taken from the pattern itself, so they keep its letter case
            // ("AM/PM" gives "PM", "am/pm" gives "pm").
            if (lower == QLatin1Char('a')) {
                if (pattern.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
                    // For "AM/PM" at i, the two characters from i are AM and the two from i + 3
                    // are PM.
                    out += pattern.mid(F.hour < 12 ? i : i + 3, 2);
                    i += 5;
                    continue;
                }
                if (pattern.mid(i, 3).compare(QLatin1String("a/p"), Qt::CaseInsensitive) == 0) {
                    out += pattern[F.hour < 12 ? i : i + 2];
                    i += 3;
                    continue;
                }
            }
            qsizetype run = 1;
            while (i + run < n && pattern[i + run].toLower() == lower)
                ++run;
            bool hour = false;
            switch (lower.unicode()) {
            case 'd':
                out += day(int(run), depth);
                break;
            case 'm':
                // Only "m" and "mm" become minutes after an hour; "mmm" and "mmmm" always
                // name the month.
                if (lastWasHour && run <= 2)
                    out += number(F.min, run >= 2 ? 2 : 1);
                else
                    out += month(int(run));
                break;
            case 'y':
                out += run <= 2 ? number(F.year % 100, 2) : number(F.year, 4);
                break;
            case 'h': {
                int h = F.hour;
                if (FUse12Hour) {
                    // Hour 0 becomes 12, 13 becomes 1, and 12 stays 12.
                    h %= 12;
                    if (h == 0)
                        h = 12;
                }
                out += number(h, run >= 2 ? 2 : 1);
                hour = true;
                break;
            }
            case 'n':
                out += number(F.min, run >= 2 ? 2 : 1);
                break;
            case 's':
                out += number(F.sec, run >= 2 ? 2 : 1);
                break;
            case 'z':
                out += number(F.msec, run >= 3 ? 3 : 1);
                break;
            case 't':
                // A separate object keeps the nested pattern's 12-hour choice from overwriting
                // FUse12Hour, which the rest of this pattern still needs.
                out += Formatter(FValue, FFs)
                           .format(run >= 2 ? FFs.LongTimeFormat : FFs.ShortTimeFormat, depth + 1);
                break;
            case 'c':
                out += dateTime(depth);
                break;
            case '/':
                out += QString(run, FFs.DateSeparator);
                break;
            case ':':
                out += QString(run, FFs.TimeSeparator);
                hour = lastWasHour;
                break;
            default:
                out += pattern.mid(i, run);
                // Blanks and other literals between hour and minutes keep "m" as minutes.
                hour = lastWasHour;
                break;
            }
            // Any code but an hour, ':' or a literal clears the flag: in "hh:mm dd/mm" the first
            // mm is minutes and the last the month.
            lastWasHour = hour;
            i += run;
        }
        return out;
    }

    QString dateTime(int depth)
    {
        QString text = Formatter(FValue, FFs).format(FFs.ShortDateFormat, depth + 1);
        // The fields are already rounded to the millisecond, so a value less than half a
        // millisecond past midnight counts as midnight.
        if (F.hour != 0 || F.min != 0 || F.sec != 0 || F.msec != 0)
            text += QLatin1Char(' ') + Formatter(FValue, FFs).format(FFs.LongTimeFormat, depth + 1);
        return text;
    }

private:
    static QString number(int value, int width)
    {
        // The width is a minimum: 5 at width 2 gives 05, while 12 at width 1 stays 12.
        return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
    }

    QString day(int run, int depth)
    {
        switch (run) {
        case 1:
            return number(F.day, 1);
        case 2:
            return number(F.day, 2);
        case 3:
            return nameAt(FFs.ShortDayNames, englishNames().ShortDayNames, F.dayOfWeek);
        case 4:
            return nameAt(FFs.LongDayNames, englishNames().LongDayNames, F.dayOfWeek);
        case 5:
            return Formatter(FValue, FFs).format(FFs.ShortDateFormat, depth + 1);
        default:
            return Formatter(FValue, FFs).format(FFs.LongDateFormat, depth + 1);
        }
    }

    QString month(int run)
    {
        switch (run) {
        case 1:
            return number(F.month, 1);
        case 2:
            return number(F.month, 2);
        case 3:
            return nameAt(FFs.ShortMonthNames, englishNames().ShortMonthNames, F.month - 1);
        default:
            return nameAt(FFs.LongMonthNames, englishNames().LongMonthNames, F.month - 1);
        }
    }

    TDateTime FValue;
    const TFormatSettings &FFs;
    Fields F {};
    bool FUse12Hour = false;
};

} // namespace

QString FormatDateTime(const QString &format, TDateTime value, const TFormatSettings &fs)
{
    return Formatter(value, fs).format(format);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings &fs)
{
    return Formatter(value, fs).dateTime(0);
}

QString DateToStr(TDateTime value, const TFormatSettings &fs)
{
    return FormatDateTime(fs.ShortDateFormat, value, fs);
}

QString TimeToStr(TDateTime value, const TFormatSettings &fs)
{
    // The pattern is applied at midnight too, unlike in DateTimeToStr.
    return FormatDateTime(fs.LongTimeFormat, value, fs);
}

} // namespace platform::rtl
