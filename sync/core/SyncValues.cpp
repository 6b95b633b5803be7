/*
 * Keeps text pairs in a map ordered by key, converts typed values to and from that text, and turns
 * the whole map into one URL-style text and back. The typed writers format their value and hand it
 * to Add, which refuses a key that is present; the typed readers look the key up and fall back to
 * the caller's alternative. Encode passes keys and values through encodePart. Decode empties the
 * map, cuts the text with splitPieces and tries decodeStrict on both halves of a pair before it
 * turns to decodeLenient. Floating-point numbers and dates share one invariant set of format
 * settings, so stored texts do not vary with the user's locale.
 */
#include "sync/core/SyncValues.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "sync/utils/CompactDateTime.h"

#include <QStringDecoder>

#include <optional>

namespace synchronisation {

using platform::rtl::TFormatSettings;

namespace {

const TFormatSettings &numberSettings()
{
    static const TFormatSettings settings = TFormatSettings::Invariant();
    return settings;
}

bool keepsAsIs(char c)
{
    // Plain ASCII ranges, so the bytes of a multi-byte UTF-8 character match nothing here and get
    // escaped. The characters with a meaning in the stored form (& = + % and the double quote) are
    // absent from the list for the same reason.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!':
    case '$':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '-':
    case '.':
    case '@':
    case '_':
        return true;
    default:
        return false;
    }
}

QString encodePart(const QString &Text)
{
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = Text.toUtf8();
    QString result;
    // Worst case: each byte becomes three characters.
    result.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (keepsAsIs(c)) {
            result += QLatin1Char(c);
        } else if (c == ' ') {
            result += u'+';
        } else {
            // Without the unsigned cast a byte above 7F could be negative and index outside hex.
            // U+00E4 is the bytes C3 A4 and becomes "%C3%A4".
            const auto b = std::uint8_t(c);
            result += u'%';
            result += QLatin1Char(hex[b >> 4]);
            result += QLatin1Char(hex[b & 15]);
        }
    }
    return result;
}

int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9')
        return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F')
        return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c.unicode() - u'a' + 10;
    return -1;
}

// The byte of "%XX" at Text[i], or -1.
int escapeAt(const QString &Text, qsizetype i)
{
    // Both digits must lie inside the text: "%4" at the end is no escape.
    if (i + 2 >= Text.size())
        return -1;
    const int high = hexValue(Text.at(i + 1));
    const int low = hexValue(Text.at(i + 2));
    return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// "+" is a blank, "%%" a percent sign, "%XX" a byte; the bytes must form UTF-8.
std::optional<QString> decodeStrict(const QString &Text)
{
    QByteArray bytes;
    bytes.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c == u'+') {
            bytes += ' ';
        } else if (c == u'%') {
            // Tested before the hex digits, so "%%41" gives the text "%41" and not an "A".
            if (i + 1 < Text.size() && Text.at(i + 1) == u'%') {
                bytes += '%';
                ++i;
                continue;
            }
            const int byte = escapeAt(Text, i);
            // One bad escape rejects the whole text, which sends Decode to the lenient reading.
            if (byte < 0)
                return std::nullopt;
            bytes += char(byte);
            i += 2;
        } else {
            // A surrogate pair is one character; a lone surrogate stands alone.
            const qsizetype length
                = c.isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate() ? 2
                                                                                                : 1;
            // Unescaped characters join the same byte sequence as the escapes, so both kinds can
            // be mixed in one text.
            bytes += QStringView(Text).mid(i, length).toUtf8();
            i += length - 1;
        }
    }
    // Checked only once all bytes are together, because one character may be spread over several
    // escapes. "M%E4rz" fails here, as E4 must not be followed by "r" in UTF-8; decodeLenient then
    // reads E4 as the Windows-1252 letter.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString result = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return result;
}

// Byte-wise in Windows-1252: only "%XX" is replaced, everything else stays.
QString decodeLenient(const QString &Text)
{
    const QByteArray raw = platform::rtl::StringToCp1252(Text);
    // Latin-1 maps each byte to exactly one character, so index i means the same place in raw and
    // rawText.
    const QString rawText = QString::fromLatin1(raw);
    QByteArray bytes;
    bytes.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // "%%" has no special meaning here: "%%41" gives "%A", the first percent sign staying as
        // it is.
        const int byte = raw.at(i) == '%' ? escapeAt(rawText, i) : -1;
        if (byte >= 0) {
            bytes += char(byte);
            i += 2;
        } else {
            bytes += raw.at(i);
        }
    }
    return platform::rtl::Cp1252ToString(bytes);
}

bool isSeparatorBlank(QChar c)
{
    return c.unicode() <= u' ';
}

// Pieces of Data split at "&", blanks and control characters; a piece that starts with a
// double quote runs to the closing quote (two quotes inside stand for one).
QStringList splitPieces(const QString &Data)
{
    QStringList pieces;
    qsizetype i = 0;
    const qsizetype n = Data.size();
    auto skipBlanks = [&] {
        while (i < n && isSeparatorBlank(Data.at(i)))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString piece;
        if (Data.at(i) == u'"') {
            // A quote that is never closed takes the rest of Data. Inside quotes "&" and blanks
            // are ordinary characters.
            for (++i; i < n; ++i) {
                if (Data.at(i) == u'"') {
                    if (i + 1 < n && Data.at(i + 1) == u'"') {
                        piece += u'"';
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    piece += Data.at(i);
                }
            }
        } else {
            const qsizetype start = i;
            while (i < n && Data.at(i) != u'&' && !isSeparatorBlank(Data.at(i)))
                ++i;
            piece = Data.mid(start, i - start);
        }
        pieces += piece;
        // A blank alone also ends a piece, and blanks around "&" add none: "a=1 b=2" and "a=1 &
        // b=2" both give two pieces.
        skipBlanks();
        if (i < n && Data.at(i) == u'&') {
            // Text ending in "&" gets a last empty piece, just as "a&&b" has an empty one in the
            // middle.
            if (i + 1 == n)
                pieces += QString();
            ++i;
            skipBlanks();
        }
    }
    return pieces;
}

} // namespace

void TSyncValues::Add(const QString &Key, const QString &Value)
{
    // QMap::insert would silently replace the old value, so the test must come first.
    if (FItems.contains(Key))
        throw platform::rtl::EArgumentException(QStringLiteral("Duplicates not allowed"));
    FItems.insert(Key, Value);
}

bool TSyncValues::TryGetValue(const QString &Key, QString &Value) const
{
    const auto it = FItems.constFind(Key);
    if (it == FItems.constEnd())
        return false;
    // Value is written only on success; for a missing key the caller's variable keeps its content.
    Value = it.value();
    return true;
}

QString TSyncValues::AsString(const QString &Key, const QString &Alternative) const
{
    return FItems.value(Key, Alternative);
}

bool TSyncValues::AsBool(const QString &Key, bool Alternative) const
{
    const auto it = FItems.constFind(Key);
    // Only the exact text "0" is false; "00" and "false" both read as true.
    return it == FItems.constEnd() ? Alternative : it.value() != QLatin1String("0");
}

std::int16_t TSyncValues::AsInt16(const QString &Key, std::int16_t Alternative) const
{
    // Parsed as 32 bits and then cut: "65537" gives 1 and "40000" gives -25536.
    return std::int16_t(AsInt32(Key, Alternative));
}

std::int32_t TSyncValues::AsInt32(const QString &Key, std::int32_t Alternative) const
{
    const auto it = FItems.constFind(Key);
    int value = 0;
    if (it == FItems.constEnd() || !platform::rtl::TryStrToInt(it.value(), value))
        return Alternative;
    return value;
}

std::int64_t TSyncValues::AsInt64(const QString &Key, std::int64_t Alternative) const
{
    const auto it = FItems.constFind(Key);
    std::int64_t value = 0;
    if (it == FItems.constEnd() || !platform::rtl::TryStrToInt64(it.value(), value))
        return Alternative;
    return value;
}

float TSyncValues::AsSingle(const QString &Key, float Alternative) const
{
    // Widening a float to double is exact, so Alternative comes back unchanged.
    return float(AsDouble(Key, Alternative));
}

double TSyncValues::AsDouble(const QString &Key, double Alternative) const
{
    const auto it = FItems.constFind(Key);
    // Alternative covers only the missing key; unlike the integer reads, a malformed text does not
    // fall back to it.
    return it == FItems.constEnd() ? Alternative
                                   : platform::rtl::StrToFloat(it.value(), numberSettings());
}

platform::rtl::TDateTime TSyncValues::AsDateTime(
    const QString &Key, platform::rtl::TDateTime Alternative) const
{
    const auto it = FItems.constFind(Key);
    return it == FItems.constEnd() ? Alternative : ParseCompactDateTime(it.value());
}

void TSyncValues::AddBool(const QString &Key, bool Value)
{
    Add(Key, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TSyncValues::AddInt16(const QString &Key, std::int16_t Value)
{
    Add(Key, QString::number(Value));
}

void TSyncValues::AddInt32(const QString &Key, std::int32_t Value)
{
    Add(Key, QString::number(Value));
}

void TSyncValues::AddInt64(const QString &Key, std::int64_t Value)
{
    Add(Key, QString::number(Value));
}

void TSyncValues::AddSingle(const QString &Key, float Value)
{
    // The widened value shows the float's rounding: 0.1f is stored as 0.100000001490116.
    AddDouble(Key, double(Value));
}

void TSyncValues::AddDouble(const QString &Key, double Value)
{
    Add(Key, platform::rtl::FloatToStr(Value, numberSettings()));
}

void TSyncValues::AddDateTime(const QString &Key, platform::rtl::TDateTime Value)
{
    // "nn" stands for minutes, as "mm" is the month. 5 March 2024, 14:07:09 becomes
    // 20240305140709; milliseconds are dropped.
    Add(Key,
        platform::rtl::FormatDateTime(QStringLiteral("yyyymmddhhnnss"), Value, numberSettings()));
}

QString TSyncValues::Encode() const
{
    QString result;
    // The map iterates in key order, so equal contents give equal text whatever the order of
    // insertion. Key "a b" with value "x&y" is written as "a+b=x%26y".
    for (auto it = FItems.constBegin(); it != FItems.constEnd(); ++it) {
        // A written pair has at least its "=", so an empty result means that this is the first
        // pair.
        if (!result.isEmpty())
            result += u'&';
        result += encodePart(it.key());
        result += u'=';
        result += encodePart(it.value());
    }
    return result;
}

void TSyncValues::Decode(const QString &Data)
{
    FItems.clear();
    for (const QString &piece : splitPieces(Data)) {
        // Only the first "=" separates: "a=b=c" is key "a" with value "b=c". A piece without "="
        // counts as an empty key with an empty value.
        const qsizetype eq = piece.indexOf(u'=');
        const QString rawKey = eq < 0 ? QString() : piece.left(eq);
        const QString rawValue = eq < 0 ? QString() : piece.mid(eq + 1);
        const std::optional<QString> key = decodeStrict(rawKey);
        const std::optional<QString> value = decodeStrict(rawValue);
        // If either half fails, both are read again leniently, so a pair is never decoded in two
        // different ways.
        if (key && value) {
            // A repeated key keeps its first value; reading it leniently would only turn
            // the key into another one.
            if (!FItems.contains(*key))
                FItems.insert(*key, *value);
            continue;
        }
        const QString lenientKey = decodeLenient(rawKey);
        if (!FItems.contains(lenientKey))
            FItems.insert(lenientKey, decodeLenient(rawValue));
    }
}

QStringList TSyncValues::ToList() const
{
    QStringList lines;
    lines.reserve(FItems.size());
    for (auto it = FItems.constBegin(); it != FItems.constEnd(); ++it)
        lines += it.key() + u'=' + it.value();
    return lines;
}

} // namespace synchronisation
