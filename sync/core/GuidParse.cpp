#include "sync/core/GuidParse.h"

#include <array>
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace synchronisation {

namespace {

// The value of each hex digit, 0xFF for every other character.
constexpr std::array<std::uint8_t, 256> hexValues = [] {
    std::array<std::uint8_t, 256> values {};
    for (int i = 0; i < 256; ++i)
        values[i] = 0xFF;
    for (int i = 0; i < 10; ++i)
        values['0' + i] = std::uint8_t(i);
    for (int i = 0; i < 6; ++i) {
        values['a' + i] = std::uint8_t(10 + i);
        values['A' + i] = std::uint8_t(10 + i);
    }
    return values;
}();

// Where the two digits of each of the 16 bytes start in the text without braces.
constexpr int bytePositions[16] = { 0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34 };

template <typename Char> std::uint32_t hexAt(const Char *Text, int Position)
{
    const auto code = std::uint32_t(Text[Position]);
    if constexpr (sizeof(Char) == 1)
        return hexValues[code];
    // Every character past 0xFF reads as the table's last entry, which is no digit.
    return hexValues[code < 256 ? code : 255];
}

#ifdef __SSE2__
// The 16 bytes of the 32 hex digits of a canonical text without braces, sixteen digits at a
// time; false when one of them is no hex digit. Takes exactly the digits the table takes.
bool hexBytes(const unsigned char *Text, std::uint8_t (&Bytes)[16])
{
    unsigned char digits[32];
    std::memcpy(digits, Text, 8);
    std::memcpy(digits + 8, Text + 9, 4);
    std::memcpy(digits + 12, Text + 14, 4);
    std::memcpy(digits + 16, Text + 19, 4);
    std::memcpy(digits + 20, Text + 24, 12);
    // Each digit's value, and whether it is one: '0'..'9' by itself, 'a'..'f' and 'A'..'F'
    // with the lower-case bit set (an unsigned "at most" is a minimum that changes nothing).
    int valid = 0xFFFF;
    const auto values = [&valid](__m128i Chars) {
        const __m128i digit = _mm_sub_epi8(Chars, _mm_set1_epi8('0'));
        const __m128i letter
            = _mm_sub_epi8(_mm_or_si128(Chars, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
        const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
        const __m128i isLetter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
        valid &= _mm_movemask_epi8(_mm_or_si128(isDigit, isLetter));
        const __m128i value = _mm_or_si128(_mm_and_si128(isDigit, digit),
            _mm_andnot_si128(isDigit, _mm_add_epi8(letter, _mm_set1_epi8(10))));
        // Each pair of digits (the high one first) into one byte, in the low half of its lane.
        return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(value, _mm_set1_epi16(0x00FF)), 4),
            _mm_srli_epi16(value, 8));
    };
    const __m128i first = values(_mm_loadu_si128(reinterpret_cast<const __m128i *>(digits)));
    const __m128i second = values(_mm_loadu_si128(reinterpret_cast<const __m128i *>(digits + 16)));
    if (valid != 0xFFFF)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Bytes), _mm_packus_epi16(first, second));
    return true;
}
#endif

template <typename Char> bool parseCanonical(const Char *Text, qsizetype Size, QUuid &Out)
{
    if (Size == 38) {
        if (Text[0] != Char('{') || Text[37] != Char('}'))
            return false;
        ++Text;
    } else if (Size != 36) {
        return false;
    }
    if (Text[8] != Char('-') || Text[13] != Char('-') || Text[18] != Char('-')
        || Text[23] != Char('-'))
        return false;
    std::uint8_t bytes[16];
#ifdef __SSE2__
    if constexpr (sizeof(Char) == 1) {
        if (!hexBytes(reinterpret_cast<const unsigned char *>(Text), bytes))
            return false;
    } else
#endif
    {
        std::uint32_t bad = 0;
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            const std::uint32_t high = hexAt(Text, bytePositions[i]);
            const std::uint32_t low = hexAt(Text, bytePositions[i] + 1);
            bad |= high | low;
            bytes[i] = std::uint8_t((high << 4) | low);
        }
        if (bad > 15)
            return false;
    }
    QUuid id;
    id.data1 = (uint(bytes[0]) << 24) | (uint(bytes[1]) << 16) | (uint(bytes[2]) << 8) | bytes[3];
    id.data2 = ushort((bytes[4] << 8) | bytes[5]);
    id.data3 = ushort((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i)
        id.data4[i] = bytes[8 + i];
    Out = id;
    return true;
}

} // namespace

bool ParseCanonicalGuid(QUtf8StringView Text, QUuid &Out)
{
    return parseCanonical(reinterpret_cast<const unsigned char *>(Text.data()), Text.size(), Out);
}

bool ParseCanonicalGuid(QStringView Text, QUuid &Out)
{
    return parseCanonical(Text.utf16(), Text.size(), Out);
}

QUuid ParseGuid(QUtf8StringView Text)
{
    QUuid id;
    if (ParseCanonicalGuid(Text, id))
        return id;
    return QUuid::fromString(Text);
}

QUuid ParseGuid(QStringView Text)
{
    QUuid id;
    if (ParseCanonicalGuid(Text, id))
        return id;
    return QUuid::fromString(Text);
}

} // namespace synchronisation
