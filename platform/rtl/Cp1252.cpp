#include "platform/rtl/Cp1252.h"

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::rtl {

namespace {

// The characters of bytes 0x80-0x9F; the code page leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D
// undefined, which are kept as the control characters of the same value.
constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98
};

// Byte -> character for all 256 bytes.
constexpr std::array<char16_t, 256> makeTable()
{
    std::array<char16_t, 256> table {};
    for (int i = 0; i < 256; ++i)
        table[i] = (i >= 0x80 && i < 0xA0) ? HighControls[i - 0x80] : char16_t(i);
    return table;
}

constexpr std::array<char16_t, 256> Table = makeTable();

// The byte of every UTF-16 code unit, '?' where the code page has none: a text converts
// at one look-up a character without branches, and only the few lines of the table that
// its characters touch are ever read.
constexpr std::array<char, 65536> UnitBytes = [] {
    std::array<char, 65536> t {};
    t.fill('?');
    for (int i = 0; i < 256; ++i)
        t[Table[i]] = char(i);
    return t;
}();

#if defined(__SSE2__)
// Eight characters into eight bytes; false, writing nothing, when one of them starts a
// surrogate pair. Characters that are their own byte (below 0x80, 0xA0-0xFF) go in one step,
// the others through the table.
bool eightUnits(const char16_t *p, char *out)
{
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i upToFF
        = _mm_cmpeq_epi16(_mm_subs_epu16(c, _mm_set1_epi16(0xFF)), _mm_setzero_si128());
    const __m128i c1 = _mm_cmpeq_epi16(
        _mm_subs_epu16(_mm_sub_epi16(c, _mm_set1_epi16(0x80)), _mm_set1_epi16(0x1F)),
        _mm_setzero_si128());
    unsigned others = unsigned(~_mm_movemask_epi8(_mm_andnot_si128(c1, upToFF))) & 0xFFFF;
    char bytes[16];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(bytes), _mm_packus_epi16(c, c));
    // Two mask bits a character.
    while (others != 0) {
        const int lane = __builtin_ctz(others) / 2;
        if (QChar::isHighSurrogate(p[lane]))
            return false;
        bytes[lane] = UnitBytes[p[lane]];
        others &= ~(3u << (2 * lane));
    }
    std::memcpy(out, bytes, 8);
    return true;
}
#endif

} // namespace

QChar Cp1252ToChar(unsigned char byte)
{
    return QChar(Table[byte]);
}

char CharToCp1252(QChar ch)
{
    return UnitBytes[ch.unicode()];
}

QString Cp1252ToString(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char b : bytes)
        *out++ = QChar(Table[static_cast<unsigned char>(b)]);
    return text;
}

QByteArray StringToCp1252(const QString &text)
{
    // One byte a character at most: written straight into the result, cut to what was
    // written.
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    const char16_t *const end = p + text.size();
    while (p != end) {
#if defined(__SSE2__)
        if (end - p >= 8 && eightUnits(p, out)) {
            p += 8;
            out += 8;
            continue;
        }
#endif
        const char16_t c = *p++;
        *out++ = UnitBytes[c];
        // A character outside the basic plane (a surrogate pair) becomes a single '?'.
        if (Q_UNLIKELY(QChar::isHighSurrogate(c)) && p != end && QChar::isLowSurrogate(*p))
            ++p;
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

} // namespace platform::rtl
