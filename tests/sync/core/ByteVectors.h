#pragma once

// Small helpers for tests that compare byte streams with hexadecimal vectors.

#include "platform/rtl/Streams.h"

#include <QByteArray>
#include <QString>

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

} // namespace bytevectors
