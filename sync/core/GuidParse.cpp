#include "sync/core/GuidParse.h"

#include <array>
#include <cstdint>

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
