/*
 * Gathers small, largely independent helpers for dialogs, time stamps, GUID texts, strings, report
 * names and facts about the system. Stamps are day counts in a double: the whole part is the date,
 * the fraction the time of day. GUID texts are handled in two ways: TextToGuID is strict and
 * raises on a wrong shape, while NormaliseGuIDText just tidies characters. The date and time
 * parsers raise on bad input, which ParseDateAndTime turns into the current time. The system and
 * code page routines pass straight on to the database and platform layers.
 */
#include "sync/utils/SyncUtiles.h"

#include "db/BaseUtils.h"
#include "platform/dialogs/DialogService.h"
#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/NaturalCompare.h"
#include "sync/utils/SyncLog.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace synchronisation {

using platform::dialogs::DialogService;
using platform::dialogs::TDialogResult;
using platform::dialogs::TMessageKind;

namespace {

QString captionOrTitle(const QString &Caption)
{
    return Caption.isEmpty() ? platform::dialogs::ApplicationTitle() : Caption;
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" and nothing else.
bool isBracedGuidText(const QString &text)
{
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}')
        return false;
    for (qsizetype i = 1; i < 37; ++i) {
        // Positions count the opening brace as 0: eight digits fill 1 to 8, so the first dash is
        // at 9, and the groups of four put the others at 14, 19 and 24. Index 37 is the closing
        // brace, tested above.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text.at(i) != u'-' : !isHexDigit(text.at(i)))
            return false;
    }
    return true;
}

// Digits only (no sign, no blanks), else EConvertError.
int digitsToInt(const QString &text, qsizetype from, qsizetype count)
{
    // The range must lie inside the text, since at() does not check it in release builds; the
    // callers test the text's length first. They ask for at most four digits, so the value stays
    // at or below 9999 and cannot overflow.
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = text.at(i);
        if (c < u'0' || c > u'9')
            throw platform::rtl::EConvertError(
                QStringLiteral("'%1' is not a valid integer value").arg(text.mid(from, count)));
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

const QString emptyGuid = QStringLiteral("00000000-0000-0000-0000-000000000000");

} // namespace

void ShowMessageBox(const QString &Text, const QString &Caption, int Kind)
{
    TMessageKind kind = TMessageKind::None;
    switch (Kind) {
    case 0:
        kind = TMessageKind::Information;
        break;
    case 1:
        kind = TMessageKind::Warning;
        break;
    case 2:
        kind = TMessageKind::Error;
        break;
    }
    DialogService()->ShowMessage(Text, captionOrTitle(Caption), kind);
}

bool AskYesNo(const QString &Question, const QString &Caption)
{
    // Any result other than Yes counts as No.
    return DialogService()->Ask(Question, captionOrTitle(Caption),
               { TDialogResult::Yes, TDialogResult::No }, TDialogResult::No, TMessageKind::Question)
        == TDialogResult::Yes;
}

platform::rtl::TDateTime TrimMilliseconds(platform::rtl::TDateTime Value)
{
    if (!(Value >= 0)) // also NaN
        return 0;
    constexpr qint64 msPerDay = 86400000;
    double days;
    qint64 msOfDay;
    if (Value < 4503599627370496.0) { // 2^52: below it the whole days convert exactly
        // floor and llround by integer conversion: every comparison loads two stamps per
        // row, and the library calls cost more than the rest of this. For values from 0 on
        // truncation is floor, and the fraction left after truncating is exact, so rounding
        // half up equals llround's half away from zero.
        days = double(qint64(Value));
        // Rounding to whole milliseconds must come before the cut to seconds. Noon stored a few
        // microseconds low gives about 43199999.997 ms; rounded it is 43200000 and stays 12:00:00,
        // while cutting at once would give 11:59:59.
        const double ms = (Value - days) * msPerDay;
        msOfDay = qint64(ms);
        if (ms - double(msOfDay) >= 0.5)
            ++msOfDay;
    } else {
        // From 2^52 on a finite double has no fraction, so the time of day comes out as 0. This
        // branch also keeps values too large for qint64 away from the integer conversion above.
        days = std::floor(Value);
        msOfDay = std::llround((Value - days) * msPerDay);
    }
    // For example 10.999999999 leaves 86399999.91 ms, which rounds to the full 86400000; the carry
    // makes it day 11 at 0 ms.
    if (msOfDay >= msPerDay) { // within half a millisecond of the next midnight
        days += 1;
        msOfDay -= msPerDay;
    }
    // Always the one canonical double of that second: the host database and the app store the
    // same second as doubles a few microseconds apart, and compared as they came they would
    // differ.
    return days + double(msOfDay - msOfDay % 1000) / msPerDay;
}

QUuid NewGuID()
{
    const QUuid guid = QUuid::createUuid();
    // createUuid reports failure by a null GUID, not by an exception. EIO steps in when errno is
    // 0, so the error carries a non-zero code.
    if (guid.isNull())
        throw platform::rtl::EOSError(
            QStringLiteral("No new GUID could be made"), errno ? errno : EIO);
    return guid;
}

QString GuIDToText(const QUuid &Value, bool EmptyAsBlank)
{
    if (EmptyAsBlank && Value.isNull())
        return QString();
    return Value.toString(QUuid::WithoutBraces).toLower();
}

QUuid TextToGuID(const QString &Text)
{
    if (Text.trimmed().isEmpty())
        return QUuid();
    // Blanks are trimmed for the empty test alone. A GUID with a space before or after it comes
    // out longer than 38 characters and is refused.
    const QString braced = Text.startsWith(u'{') ? Text : u'{' + Text + u'}';
    // The shape is checked here because QUuid::fromString answers a malformed text with the null
    // GUID, which a caller could not tell from an empty input.
    if (!isBracedGuidText(braced))
        throw platform::rtl::EConvertError(
            QStringLiteral("'%1' is not a valid GUID value").arg(Text));
    return QUuid::fromString(braced);
}

QString GuIDToString(const QUuid &Value)
{
    // The text holds hex digits, dashes and braces only: only the letters a-f change case.
    QString text = Value.toString(QUuid::WithBraces);
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u >= u'a' && u <= u'f')
            c = QChar(char16_t(u - (u'a' - u'A')));
    }
    return text;
}

// True for the characters a GUID text already in its normal form is made of.
static bool isNormalGuidChar(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || c == u'-';
}

// Works in three steps from cheap to general: texts with nothing to change, other ASCII texts, and
// the rest. The shape of a GUID is not checked on any path, so "Hello" simply becomes "hello".
QString NormaliseGuIDText(const QString &Text, bool EmptyAsBlank)
{
    // Most texts come in their normal form already: they are given back as they are.
    if (!Text.isEmpty() && std::all_of(Text.cbegin(), Text.cend(), [](QChar c) {
            return isNormalGuidChar(c.unicode());
        })) {
        if (EmptyAsBlank && Text == emptyGuid)
            return QString();
        return Text;
    }
    // Other ASCII texts are trimmed, lowered and freed of their braces in one pass.
    const QStringView trimmed = QStringView(Text).trimmed();
    // Blank texts and those with non-ASCII characters skip this path and reach the general code at
    // the end, where Qt does the lower-casing.
    if (!trimmed.isEmpty() && std::all_of(trimmed.cbegin(), trimmed.cend(), [](QChar c) {
            return c.unicode() < 0x80;
        })) {
        // The size test comes before sliced, which requires its range to lie inside the text.
        if (EmptyAsBlank
            && (trimmed == emptyGuid
                || (trimmed.size() == emptyGuid.size() + 2 && trimmed.front() == u'{'
                    && trimmed.back() == u'}' && trimmed.sliced(1, emptyGuid.size()) == emptyGuid)))
            return QString();
        // Allocated at the trimmed length, which is the most the loop can write, as it writes at
        // most one character for each one read. "{AB}" reserves 4, writes "ab", and truncate then
        // cuts the text to the 2 characters written.
        QString text(trimmed.size(), Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        char16_t *const begin = out;
        for (const QChar ch : trimmed) {
            const char16_t c = ch.unicode();
            if (c == u'{' || c == u'}')
                continue;
            *out++ = (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
        }
        text.truncate(out - begin);
        return text;
    }
    QString text = Text.trimmed().toLower();
    if (EmptyAsBlank && (text.isEmpty() || text == emptyGuid || text == u'{' + emptyGuid + u'}'))
        return QString();
    text.remove(u'{');
    text.remove(u'}');
    return text;
}

QString AddGuIDBraces(const QString &Text)
{
    if (Text.isEmpty() || Text.startsWith(u'{'))
        return Text;
    return u'{' + Text + u'}';
}

platform::rtl::TDateTime DateOnly(platform::rtl::TDateTime Value)
{
    // Written as a negated comparison so that NaN gives 0 too.
    if (!(Value >= 0))
        return 0;
    // Unlike TrimMilliseconds this does not round up to a near midnight: 10.999999999 gives 10
    // here and 11 there.
    return std::floor(Value);
}

platform::rtl::TDateTime ParseDateText(const QString &Text)
{
    int year = 2000, month = 1, day = 1;
    if (Text.size() == 10) {
        // The first separator decides the order of the parts: "31.12.2024" has day, month and year
        // at 0, 3 and 6, while "2024-12-31" has year, month and day at 0, 5 and 8. A text of ten
        // characters with neither form keeps the default date.
        if (Text.at(2) == u'.') {
            day = digitsToInt(Text, 0, 2);
            month = digitsToInt(Text, 3, 2);
            year = digitsToInt(Text, 6, 4);
        } else if (Text.at(4) == u'-' || Text.at(4) == u'/') {
            year = digitsToInt(Text, 0, 4);
            month = digitsToInt(Text, 5, 2);
            day = digitsToInt(Text, 8, 2);
        }
    }
    platform::rtl::TDateTime value = 0;
    // Digits alone do not make a date: "31.02.2024" passes the parsing above and is refused here.
    if (!platform::rtl::TryEncodeDate(year, month, day, value))
        throw platform::rtl::EConvertError(QStringLiteral("'%1' is not a valid date").arg(Text));
    return value;
}

platform::rtl::TDateTime ParseTimeText(const QString &Text)
{
    int hour = 0, minute = 0, second = 0;
    if (Text.size() == 5 || Text.size() == 8) {
        hour = digitsToInt(Text, 0, 2);
        minute = digitsToInt(Text, 3, 2);
        if (Text.size() == 8 && Text.at(5) != u' ')
            second = digitsToInt(Text, 6, 2);
    }
    platform::rtl::TDateTime value = 0;
    if (!platform::rtl::TryEncodeTime(hour, minute, second, 0, value))
        throw platform::rtl::EConvertError(QStringLiteral("'%1' is not a valid time").arg(Text));
    return value;
}

platform::rtl::TDateTime ParseDateAndTime(const QString &DateText, const QString &TimeText)
{
    try {
        // The date gives the whole days and the time the fraction, so the sum is the full stamp.
        // Two empty texts do not raise: they give 2000-01-01 at midnight, not the current time.
        return ParseDateText(DateText) + ParseTimeText(TimeText);
    } catch (const std::exception &) {
        return platform::rtl::Now();
    }
}

QString SubString(const QString &Text, int Start, int Length)
{
    if (Start < 0)
        Start = 0;
    // mid stops at the end of the text, so a range reaching past it is harmless: "abc" from 1 with
    // length 9 gives "bc".
    return Length <= 0 ? Text.mid(Start) : Text.mid(Start, Length);
}

QString PadLeft(const QString &Text, QChar Fill, int Length)
{
    // A longer text is returned whole, and the fill count below stays positive: "7" filled with
    // "0" to length 3 gives "007".
    if (Text.size() >= Length)
        return Text;
    return QString(Length - Text.size(), Fill) + Text;
}

QString JoinTexts(
    const QString &A, const QString &B, const QString &Separator, const QString &Default)
{
    if (!A.isEmpty() && !B.isEmpty())
        return A + Separator + B;
    if (!A.isEmpty())
        return A;
    if (!B.isEmpty())
        return B;
    return Default;
}

void SplitText(
    const QString &Text, const QString &Separator, QString &Left, QString &Right, bool Trim)
{
    // indexOf finds an empty separator at 0, which would move the whole text to Right; -1 sends
    // that case to the branch for no separator.
    const qsizetype at = Separator.isEmpty() ? -1 : Text.indexOf(Separator);
    if (at < 0) {
        Left = Text;
        Right.clear();
    } else {
        // "a=b=c" split at "=" gives "a" and "b=c". Left is written before Text is read again for
        // Right, so Text and Left must not be the same string.
        Left = Text.left(at);
        Right = Text.mid(at + Separator.size());
    }
    if (Trim) {
        Left = Left.trimmed();
        Right = Right.trimmed();
    }
}

QString ShortenText(const QString &Text, int MaxLength)
{
    if (Text.size() <= MaxLength)
        return Text;
    // With MaxLength 8, "Checklist 12" becomes "Check...". The lower bound of 0 matters because
    // QString::left takes a negative count as the whole text; a MaxLength below 3 therefore gives
    // just the three dots.
    return Text.left(std::max(0, MaxLength - 3)) + QStringLiteral("...");
}

int CompareTextLogical(const QString &A, const QString &B)
{
    return platform::rtl::StrCmpLogicalW(A, B);
}

QByteArray TextToAnsi(const QString &Text)
{
    return platform::rtl::StringToCp1252(Text);
}

QString AnsiToText(const QByteArray &Text)
{
    return platform::rtl::Cp1252ToString(Text);
}

QString ComputerName()
{
    return db::ReadComputerName();
}

QString CurrentUserName()
{
    return db::ReadUserName();
}

bool IsRemoteSession()
{
    return db::DetectRemoteSession();
}

QString GetUserProfileFolder()
{
    return db::ReadUserProfileFolder();
}

bool Is64BitBuild()
{
    return db::Is64BitTarget();
}

bool Is32BitBuild()
{
    return db::Is32BitTarget();
}

std::int64_t FileSizeOf(const QString &Path)
{
    // Opening the file, though only its size is wanted, is what turns a missing or unreadable file
    // into an error. The QFile closes itself on leaving.
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::rtl::EInOutError(
            QStringLiteral("Cannot open \"%1\": %2").arg(Path, file.errorString()), EIO);
    return file.size();
}

bool GetNumberFromBerichtsName(const QString &Name, const QString &Prefix, const QString &Suffix,
    std::int32_t &Number, std::int32_t &DoubleNumber)
{
    try {
        QString name = Name.trimmed();
        const QString prefix = Prefix.trimmed();
        const QString suffix = Suffix.trimmed();

        // A double's marker: " (n)" at the end.
        int marker = 0;
        bool hasMarker = false;
        if (name.endsWith(u')')) {
            const qsizetype open = name.lastIndexOf(u'(');
            // The count of characters between the brackets: "Bericht 12 (2)" has 14 characters and
            // "(" at 11, so 13 - 12 = 1. Without a "(" open is -1, and the test of open > 0 below
            // fails before name.at(open - 1) is reached.
            const qsizetype digits = name.size() - 1 - (open + 1);
            if (open > 0 && digits > 0 && name.at(open - 1) == u' ') {
                bool allDigits = true;
                for (qsizetype i = open + 1; i < name.size() - 1; ++i)
                    allDigits = allDigits && name.at(i) >= u'0' && name.at(i) <= u'9';
                if (allDigits) {
                    marker = platform::rtl::StrToInt(name.mid(open + 1, digits));
                    hasMarker = true;
                    name = name.left(open - 1).trimmed();
                }
            }
        }
        // With the numbering "Prefix (" n ")" the marker is the number itself.
        if (hasMarker && suffix == u")" && prefix.endsWith(QStringLiteral(" ("))
            && name == prefix.left(prefix.size() - 2)) {
            // Prefix "Bericht (" and suffix ")" make "Bericht (5)" look like a double. The name
            // left after taking off the marker is "Bericht", the prefix without its last two
            // characters, so 5 is the number and there is no double.
            Number = marker;
            DoubleNumber = 0;
            return true;
        }
        // Set before the number itself is read, so a false result can leave DoubleNumber changed
        // while Number is untouched.
        DoubleNumber = marker;
        // Prefix and suffix are taken off when present but not required. "Bericht (5) (2)" under
        // "Bericht (" and ")" has lost its marker 2 by now; "Bericht (5)" becomes "5)", then "5".
        if (!prefix.isEmpty() && name.startsWith(prefix, Qt::CaseInsensitive))
            name.remove(0, prefix.size());
        if (!suffix.isEmpty() && name.endsWith(suffix, Qt::CaseInsensitive))
            name.chop(suffix.size());
        name = name.trimmed();
        if (name.isEmpty())
            return false;
        int value = 0;
        if (!platform::rtl::TryStrToInt(name, value))
            return false;
        Number = value;
        return true;
    } catch (const platform::rtl::EConvertError &) {
        // A text that is no number is an ordinary answer here and is not logged, unlike the other
        // exceptions below.
        return false;
    } catch (const std::exception &e) {
        LogException(syncLogErrors, QStringLiteral("GetNumberFromBerichtsName"), e);
        return false;
    }
}

const platform::rtl::TFormatSettings &SyncFormatSettings()
{
    // Built once on the first call, which C++ makes thread-safe; the returned reference stays
    // valid until the program ends.
    static const platform::rtl::TFormatSettings settings
        = platform::rtl::TFormatSettings::English();
    return settings;
}

} // namespace synchronisation
