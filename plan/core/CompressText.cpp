#include "plan/core/CompressText.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Streams.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace plan {

namespace {

constexpr std::int64_t StepSize = 1024 * 1024;

int zlibLevel(TCompressionLevel level)
{
    switch (level) {
    case TCompressionLevel::clNone:
        return 0;
    case TCompressionLevel::clFastest:
        return 1;
    case TCompressionLevel::clDefault:
        return Z_DEFAULT_COMPRESSION;
    case TCompressionLevel::clMax:
        return 9;
    }
    return Z_DEFAULT_COMPRESSION;
}

[[noreturn]] void compressionFailed()
{
    throw EZCompressionError(QStringLiteral("Compression error"));
}

[[noreturn]] void decompressionFailed()
{
    throw EZDecompressionError(QStringLiteral("Decompression error"));
}

// Deflates the bytes in steps of StepSize, handing each filled output step to sink.
template <typename Sink>
void deflateSteps(const QByteArray &bytes, TCompressionLevel level, Sink sink)
{
    if (bytes.size() > std::numeric_limits<std::int32_t>::max())
        compressionFailed();
    z_stream z {};
    if (deflateInit(&z, zlibLevel(level)) != Z_OK)
        compressionFailed();
    QByteArray out(StepSize, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    z.avail_in = uInt(bytes.size());
    int rc = Z_OK;
    try {
        do {
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(StepSize);
            rc = deflate(&z, Z_FINISH);
            if (rc == Z_STREAM_ERROR)
                compressionFailed();
            sink(out.constData(), StepSize - z.avail_out);
        } while (rc != Z_STREAM_END);
    } catch (...) {
        deflateEnd(&z);
        throw;
    }
    deflateEnd(&z);
}

} // namespace

QByteArray ZCompress(const QByteArray &bytes, TCompressionLevel level)
{
    QByteArray result;
    deflateSteps(bytes, level, [&](const char *data, std::int64_t n) { result.append(data, n); });
    return result;
}

std::int64_t ZCompressTo(
    platform::rtl::TStream &target, const QByteArray &bytes, TCompressionLevel level)
{
    std::int64_t written = 0;
    deflateSteps(bytes, level, [&](const char *data, std::int64_t n) {
        target.WriteBuffer(data, n);
        written += n;
    });
    return written;
}

QByteArray ZDecompress(const QByteArray &zlibBytes, std::int64_t limit)
{
    if (zlibBytes.size() > std::numeric_limits<std::int32_t>::max())
        decompressionFailed();
    z_stream z {};
    if (inflateInit(&z) != Z_OK)
        decompressionFailed();
    QByteArray result;
    QByteArray out(StepSize, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zlibBytes.constData()));
    z.avail_in = uInt(zlibBytes.size());
    int rc = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(StepSize);
        rc = inflate(&z, Z_NO_FLUSH);
        const std::int64_t produced = StepSize - z.avail_out;
        // Z_BUF_ERROR with input left means no progress was possible: damaged or cut data.
        if ((rc != Z_OK && rc != Z_STREAM_END) || result.size() + produced > limit
            || (rc == Z_OK && produced == 0 && z.avail_in == 0)) {
            inflateEnd(&z);
            decompressionFailed();
        }
        result.append(out.constData(), produced);
    } while (rc != Z_STREAM_END);
    inflateEnd(&z);
    return result;
}

QString CompressText(const QString &text, TCompressionLevel level)
{
    return platform::rtl::Cp1252ToString(ZCompress(platform::rtl::StringToCp1252(text), level));
}

QString DecompressText(const QString &text)
{
    return platform::rtl::Cp1252ToString(ZDecompress(platform::rtl::StringToCp1252(text)));
}

} // namespace plan
