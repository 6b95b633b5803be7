#pragma once

// Small helpers for tests that compare byte streams with hexadecimal vectors.

#include "platform/rtl/Streams.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstdint>

namespace bytevectors {

// "01 ff 80" or "01ff80" into bytes.
inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

inline QString toHex(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// The bytes of a memory stream, whatever its position.
inline QByteArray bytesOf(const platform::rtl::TStream &stream)
{
    return static_cast<const platform::rtl::TMemoryStream &>(stream).Data();
}

// A tagged stream's block: tag and size (little-endian Int32), then Payload. The size is
// given apart, so that a test can make it lie.
inline QByteArray blockBytes(std::int32_t Tag, std::int32_t Size, const QByteArray &Payload)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian<std::int32_t>(Tag, bytes.data());
    qToLittleEndian<std::int32_t>(Size, bytes.data() + 4);
    return bytes + Payload;
}

} // namespace bytevectors
