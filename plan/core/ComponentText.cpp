#include "plan/core/ComponentText.h"

#include "plan/core/PlanGraphics.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace plan {

namespace {

constexpr int HexCharsPerLine = 64;
// "\r\n" and the four blanks that start every line of digits.
constexpr int LineBreakAndIndent = 6;
const QString LineBreak = QStringLiteral("\r\n");

[[noreturn]] void parserError(const QString &what)
{
    throw EParserError(what);
}

// Hex digits by ASCII code, white space marked apart; anything else is not a digit.
constexpr signed char NotHex = -1;
constexpr signed char Blank = -2;
constexpr std::array<signed char, 128> HexDigits = [] {
    std::array<signed char, 128> t {};
    t.fill(NotHex);
    for (int c = '0'; c <= '9'; ++c)
        t[c] = static_cast<signed char>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c)
        t[c] = static_cast<signed char>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c)
        t[c] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 0x09; c <= 0x0D; ++c)
        t[c] = Blank;
    t[' '] = Blank;
    return t;
}();

QByteArray pictureData(const TGraphic &graphic)
{
    const QByteArray name = graphic.ClassName().toLatin1();
    const QByteArray &file = graphic.SaveToBytes();
    QByteArray data;
    data.reserve(1 + name.size() + 4 + file.size());
    data.append(char(name.size()));
    data.append(name);
    char size[4];
    qToLittleEndian<std::int32_t>(std::int32_t(file.size()), size);
    data.append(size, 4);
    data.append(file);
    return data;
}

} // namespace

QString ComponentToText(const TGraphic *graphic)
{
    if (!graphic || graphic->Empty())
        return QString();
    const QByteArray hex = pictureData(*graphic).toHex().toUpper();
    QString text = QStringLiteral("object TImage") + LineBreak + QStringLiteral("  Left = 0")
        + LineBreak + QStringLiteral("  Top = 0") + LineBreak + QStringLiteral("  Width = 105")
        + LineBreak + QStringLiteral("  Height = 105") + LineBreak
        + QStringLiteral("  Picture.Data = {");
    for (qsizetype at = 0; at < hex.size(); at += HexCharsPerLine)
        text += LineBreak + QStringLiteral("    ")
            + QString::fromLatin1(hex.mid(at, HexCharsPerLine));
    text += QStringLiteral("}") + LineBreak + QStringLiteral("end") + LineBreak;
    return text;
}

namespace {

// White space as the text's characters have it: for a text held as Windows-1252 bytes only
// the no-break space (0xA0) lies above ASCII.
bool isBlank(char16_t u)
{
    return u < 0x80 ? HexDigits[u] == Blank : QChar::isSpace(char32_t(u));
}

bool isBlank(unsigned char b)
{
    return b < 0x80 ? HexDigits[b] == Blank : b == 0xA0;
}

// The text's units, either UTF-16 characters or Windows-1252 bytes: every character that is
// ASCII in the one is the same ASCII byte in the other.
template <typename Unit> struct Units
{
    const Unit *begin;
    const Unit *end;

    qsizetype size() const { return end - begin; }
    bool isAscii(qsizetype at, char c) const { return begin[at] == Unit(c); }
    bool startsWith(const char *ascii) const
    {
        const qsizetype n = qsizetype(std::strlen(ascii));
        return size() >= n && std::equal(ascii, ascii + n, begin, [](char a, Unit u) {
            return u == Unit(a);
        });
    }
    bool endsWith(const char *ascii) const
    {
        const qsizetype n = qsizetype(std::strlen(ascii));
        return size() >= n && std::equal(ascii, ascii + n, end - n, [](char a, Unit u) {
            return u == Unit(a);
        });
    }
    qsizetype indexOf(char ascii, qsizetype from) const
    {
        if constexpr (sizeof(Unit) == 1) {
            const void *found = std::memchr(begin + from, ascii, std::size_t(size() - from));
            return found ? static_cast<const Unit *>(found) - begin : -1;
        } else {
            return QStringView(begin, end).indexOf(QLatin1Char(ascii), from);
        }
    }
    qsizetype indexOf(const char *ascii) const
    {
        const char *const last = ascii + std::strlen(ascii);
        const Unit *found = std::search(begin, end, ascii, last,
            [](Unit u, char a) { return u == Unit(a); });
        return found == end && ascii != last ? -1 : found - begin;
    }
    Units trimmed() const
    {
        Units t = *this;
        while (t.begin != t.end && isBlank(t.begin[0]))
            ++t.begin;
        while (t.begin != t.end && isBlank(t.end[-1]))
            --t.end;
        return t;
    }
};

// The byte of two hex digits by the pair of characters (the first in the high byte); -1
// where either is not a digit.
const std::array<std::int16_t, 65536> &HexPairs()
{
    static const auto pairs = [] {
        auto t = std::make_unique<std::array<std::int16_t, 65536>>();
        for (int pair = 0; pair < 65536; ++pair) {
            const int first = (pair >> 8) < 0x80 ? HexDigits[pair >> 8] : NotHex;
            const int second = (pair & 0xFF) < 0x80 ? HexDigits[pair & 0xFF] : NotHex;
            (*t)[pair] = std::int16_t(first >= 0 && second >= 0 ? first * 16 + second : -1);
        }
        return t;
    }();
    return *pairs;
}

#if defined(__SSE2__)
// Sixteen hex digits (either case) as eight bytes into out; false, writing nothing, when any
// of the sixteen is not a digit.
bool sixteenDigits(const unsigned char *p, char *out)
{
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    // Offsets from '0' and, case folded, from 'a': a digit lies in 0-9 of the one or in 0-5
    // of the other (the fold sets only bit 5, so no other byte lands there).
    const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
    const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
    const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
    if (_mm_movemask_epi8(_mm_or_si128(isDigit, isLetter)) != 0xFFFF)
        return false;
    const __m128i value = _mm_or_si128(_mm_and_si128(isDigit, digit),
        _mm_andnot_si128(isDigit, _mm_add_epi8(letter, _mm_set1_epi8(10))));
    // Each 16-bit lane holds a pair, its first digit in the low byte: high nibble << 4 | low.
    const __m128i pairs = _mm_or_si128(
        _mm_slli_epi16(_mm_and_si128(value, _mm_set1_epi16(0x00FF)), 4), _mm_srli_epi16(value, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(pairs, pairs));
    return true;
}
#endif

// Hex digits (either case) into out, white space between them skipped; the end of what was
// written.
template <typename Unit> char *hexInto(const Unit *p, const Unit *const end, char *out)
{
    int high = -1;
    [[maybe_unused]] const std::array<std::int16_t, 65536> &pairs = HexPairs();
    for (; p != end; ++p) {
        // Most of a block is pairs of digits between line breaks: for bytes sixteen digits at
        // a time where the processor can, then one look-up a pair while the pairs last; else
        // a byte at a time.
        if constexpr (sizeof(Unit) == 1) {
            if (high < 0) {
                for (;;) {
#if defined(__SSE2__)
                    while (end - p >= 16 && sixteenDigits(p, out)) {
                        p += 16;
                        out += 8;
                    }
#endif
                    while (end - p >= 2) {
                        const int byte = pairs[(p[0] << 8) | p[1]];
                        if (byte < 0)
                            break;
                        *out++ = char(byte);
                        p += 2;
                    }
                    // The break this program writes between lines of digits, in one step.
                    if (end - p < LineBreakAndIndent || std::memcmp(p, "\r\n    ", 6) != 0)
                        break;
                    p += LineBreakAndIndent;
                }
                if (p == end)
                    break;
            }
        } else if (high < 0 && end - p >= 2 && (p[0] | p[1]) < 0x80) {
            const int first = HexDigits[p[0]];
            const int second = HexDigits[p[1]];
            if (first >= 0 && second >= 0) {
                *out++ = char(first * 16 + second);
                ++p;
                continue;
            }
        }
        const Unit u = *p;
        const int value = u < 0x80 ? HexDigits[u] : isBlank(u) ? Blank : NotHex;
        if (value == Blank)
            continue;
        if (value < 0)
            parserError(QStringLiteral("Invalid binary value"));
        if (high < 0) {
            high = value;
        } else {
            *out++ = char(high * 16 + value);
            high = -1;
        }
    }
    if (high >= 0)
        parserError(QStringLiteral("Invalid binary value"));
    return out;
}

template <typename Unit> QByteArray binaryFromHex(const Unit *begin, const Unit *end)
{
    // Two digits a byte at most: the result is cut to what was written.
    QByteArray data((end - begin) / 2, Qt::Uninitialized);
    data.truncate(hexInto(begin, end, data.data()) - data.constData());
    return data;
}

template <typename Unit> std::unique_ptr<TGraphic> componentFrom(const Units<Unit> text)
{
    const Units<Unit> trimmed = text.trimmed();
    if (!trimmed.startsWith("object") || !trimmed.endsWith("end"))
        parserError(QStringLiteral("Invalid component text"));
    const qsizetype property = trimmed.indexOf("Picture.Data");
    if (property < 0)
        return nullptr;
    qsizetype at = property + 12;
    while (at < trimmed.size() && isBlank(trimmed.begin[at]))
        ++at;
    if (at >= trimmed.size() || !trimmed.isAscii(at, '='))
        parserError(QStringLiteral("'=' expected"));
    ++at;
    while (at < trimmed.size() && isBlank(trimmed.begin[at]))
        ++at;
    if (at >= trimmed.size() || !trimmed.isAscii(at, '{'))
        parserError(QStringLiteral("'{' expected"));
    const qsizetype close = trimmed.indexOf('}', at);
    if (close < 0)
        parserError(QStringLiteral("'}' expected"));

    QByteArray data = binaryFromHex(trimmed.begin + at + 1, trimmed.begin + close);
    if (data.isEmpty())
        parserError(QStringLiteral("Invalid binary value"));

    const int nameLength = static_cast<unsigned char>(data[0]);
    if (nameLength + 1 > data.size())
        parserError(QStringLiteral("Invalid binary value"));
    const QString className = QString::fromLatin1(data.constData() + 1, nameLength);
    std::unique_ptr<TGraphic> graphic = NewGraphicOfClass(className);
    if (!graphic)
        return nullptr;
    // The class name and what precedes the file bytes are cut off in place.
    data.remove(0, 1 + nameLength);
    const qsizetype start = FindGraphicSignature(className, data);
    if (start < 0)
        throw EInvalidGraphic(QStringLiteral("%1 image is not valid").arg(className.mid(1)));
    data.remove(0, start);
    graphic->LoadFromBytes(data);
    return graphic;
}

Units<char16_t> unitsOf(QStringView text)
{
    return { text.utf16(), text.utf16() + text.size() };
}

} // namespace

std::unique_ptr<TGraphic> ComponentFromText(const QString &text)
{
    return componentFrom(unitsOf(text));
}

std::unique_ptr<TGraphic> ComponentFromCp1252(const QByteArray &text)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.constData());
    return componentFrom(Units<unsigned char> { bytes, bytes + text.size() });
}

QByteArray BinaryFromHexText(QStringView hex)
{
    const Units<char16_t> units = unitsOf(hex);
    return binaryFromHex(units.begin, units.end);
}

} // namespace plan
