#include "plan/core/CompressText.h"

#include "platform/rtl/Cp1252.h"
#include "platform/rtl/Streams.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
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

namespace {

// One decompressor a thread, made on first use: plans are read on worker threads too.
libdeflate_decompressor *threadDecompressor()
{
    struct Owner
    {
        libdeflate_decompressor *d = libdeflate_alloc_decompressor();
        ~Owner() { libdeflate_free_decompressor(d); }
    };
    thread_local Owner owner;
    if (!owner.d)
        decompressionFailed();
    return owner.d;
}

// Inflates one zlib stream straight into a buffer that resize(n) makes at least n bytes
// large and returns; gives the number of bytes inflated. The whole stream is in memory, so
// it inflates in one call into a buffer of a generous guess (untouched pages cost nothing);
// when the guess is too small it inflates again into one four times larger, up to the
// limit. A stream that is damaged, cut, fails its checksum or inflates beyond the limit
// raises; bytes after the stream's end are ignored.
template <typename Resize>
std::int64_t inflateInto(const QByteArray &zlibBytes, std::int64_t limit, Resize resize)
{
    // A zlib stream starts with a method byte (deflate) and a check byte: anything else is
    // refused before any memory is taken.
    if (zlibBytes.size() < 2 || (std::uint8_t(zlibBytes[0]) & 0x0F) != Z_DEFLATED
        || ((std::uint8_t(zlibBytes[0]) << 8) | std::uint8_t(zlibBytes[1])) % 31 != 0
        || zlibBytes.size() > std::numeric_limits<std::int32_t>::max())
        decompressionFailed();
    limit = std::clamp<std::int64_t>(limit, 0, MaxInflatedSize);
    libdeflate_decompressor *const d = threadDecompressor();
    std::int64_t size = std::min<std::int64_t>(
        limit, std::max<std::int64_t>(64 * 1024, std::int64_t(zlibBytes.size()) * 16));
    for (;;) {
        char *buffer = resize(size);
        std::size_t produced = 0;
        std::size_t consumed = 0;
        const libdeflate_result rc = libdeflate_zlib_decompress_ex(d, zlibBytes.constData(),
            std::size_t(zlibBytes.size()), buffer, std::size_t(size), &consumed, &produced);
        if (rc == LIBDEFLATE_SUCCESS)
            return std::int64_t(produced);
        if (rc != LIBDEFLATE_INSUFFICIENT_SPACE || size >= limit)
            decompressionFailed();
        size = std::min(limit, size * 4);
    }
}

} // namespace

QByteArray ZDecompress(const QByteArray &zlibBytes, std::int64_t limit)
{
    QByteArray result;
    // reserve() takes exactly the size asked for, where a growing resize() would round the
    // block up to the next power of two.
    const std::int64_t produced = inflateInto(zlibBytes, limit, [&](std::int64_t n) {
        result.reserve(n);
        result.resize(n);
        return result.data();
    });
    result.truncate(produced);
    result.squeeze();
    return result;
}

QString CompressText(const QString &text, TCompressionLevel level)
{
    return platform::rtl::Cp1252ToString(ZCompress(platform::rtl::StringToCp1252(text), level));
}

QString DecompressText(const QString &text)
{
    // The bytes inflate into the text's own buffer and become characters there, from the
    // last to the first (character i takes bytes 2i and 2i + 1, which byte i has already
    // left): the text costs its two bytes per character and nothing more.
    static const auto table = [] {
        std::array<char16_t, 256> t {};
        for (int b = 0; b < 256; ++b)
            t[b] = platform::rtl::Cp1252ToChar(static_cast<unsigned char>(b)).unicode();
        return t;
    }();
    QString result;
    const auto resize = [&](std::int64_t bytes) {
        const qsizetype chars = qsizetype((bytes + 1) / 2);
        result.reserve(chars);
        result.resize(chars);
        return reinterpret_cast<char *>(result.data());
    };
    const std::int64_t n
        = inflateInto(platform::rtl::StringToCp1252(text), MaxInflatedSize, resize);
    resize(2 * n);
    char16_t *chars = reinterpret_cast<char16_t *>(result.data());
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(result.data());
    for (std::int64_t i = n - 1; i >= 0; --i)
        chars[i] = table[bytes[i]];
    result.truncate(qsizetype(n));
    result.squeeze();
    return result;
}

} // namespace plan
