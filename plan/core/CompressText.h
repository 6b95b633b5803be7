#pragma once

#include "platform/rtl/Exception.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace platform::rtl {
class TStream;
}

namespace plan {

// Compression levels of the plan formats; zlib levels 0, 1, its default and 9.
enum class TCompressionLevel { clNone, clFastest, clDefault, clMax };

class EZCompressionError : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

// Raised for bytes that are not one complete zlib stream, and for a stream that inflates
// beyond MaxInflatedSize.
class EZDecompressionError : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

// No picture or text of a plan inflates beyond this; a larger result is taken as damage.
constexpr std::int64_t MaxInflatedSize = std::int64_t(256) * 1024 * 1024;

// One zlib stream (two-byte header, deflate data, Adler-32) of the bytes.
QByteArray ZCompress(const QByteArray &bytes, TCompressionLevel level);
// Compresses straight into the stream; returns the number of bytes written.
std::int64_t ZCompressTo(
    platform::rtl::TStream &target, const QByteArray &bytes, TCompressionLevel level);
// The bytes of one complete zlib stream; anything after its end is ignored.
QByteArray ZDecompress(const QByteArray &zlibBytes, std::int64_t limit = MaxInflatedSize);

// Text -> Windows-1252 bytes -> zlib stream -> one character per byte (Windows-1252 again),
// the form in which plan files keep pictures as text. DecompressText reverses it.
QString CompressText(const QString &text, TCompressionLevel level = TCompressionLevel::clDefault);
QString DecompressText(const QString &text);

} // namespace plan
