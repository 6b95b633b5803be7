#include "plan/document/ZokCadClipboardBuffer.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace plan {

using platform::rtl::EStreamError;
using platform::rtl::EWriteError;
using platform::rtl::TMemoryStream;
using platform::rtl::TSeekOrigin;

namespace {

[[noreturn, gnu::noinline, gnu::cold]] void throwTooLarge()
{
    throw EWriteError(QStringLiteral("Out of memory while expanding memory stream"));
}

// Kept out of the write itself, which runs for every item.
[[noreturn, gnu::noinline, gnu::cold]] void throwTooFar(std::int64_t APosition, std::int64_t ASize)
{
    throw EWriteError(QStringLiteral("Stream write error: position %1 lies too far beyond "
                                     "the end of the stream (%2 bytes)")
                          .arg(APosition)
                          .arg(ASize));
}

} // namespace

std::int64_t TClipboardWriteBuffer::Read(void *buffer, std::int64_t count)
{
    const std::int64_t available = FSize - FPosition;
    if (count <= 0 || available <= 0)
        return 0;
    const std::int64_t n = std::min(count, available);
    std::memcpy(buffer, FBlock.constData() + FPosition, size_t(n));
    FPosition += n;
    return n;
}

void TClipboardWriteBuffer::reserve(std::int64_t ASize)
{
    if (ASize <= FBlock.size())
        return;
    // Doubling up to the stream's bound; the block's new bytes are zero.
    const std::int64_t grown = std::max<std::int64_t>(
        ASize, std::min<std::int64_t>(TMemoryStream::MaxSize, std::max<std::int64_t>(FBlock.size() * 2, 64 * 1024)));
    FBlock.resize(qsizetype(grown), '\0');
}

std::int64_t TClipboardWriteBuffer::Write(const void *buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    if (FPosition > FSize + TMemoryStream::MaxGap)
        throwTooFar(FPosition, FSize);
    if (FPosition > TMemoryStream::MaxSize || count > TMemoryStream::MaxSize - FPosition)
        throwTooLarge();
    const std::int64_t end = FPosition + count;
    if (end > FSize) {
        reserve(end);
        // A gap left by seeking past the end reads as zeros.
        if (FPosition > FSize)
            std::memset(FBlock.data() + FSize, 0, size_t(FPosition - FSize));
        FSize = end;
    }
    std::memcpy(FBlock.data() + FPosition, buffer, size_t(count));
    FPosition = end;
    return count;
}

std::int64_t TClipboardWriteBuffer::Seek(std::int64_t offset, TSeekOrigin origin)
{
    const std::int64_t base = origin == TSeekOrigin::soCurrent ? FPosition
        : origin == TSeekOrigin::soEnd                         ? FSize
                                                               : 0;
    if (offset > 0 ? base > std::numeric_limits<std::int64_t>::max() - offset : base + offset < 0)
        throw EStreamError(QStringLiteral("Invalid stream position"));
    FPosition = base + offset;
    return FPosition;
}

void TClipboardWriteBuffer::SetSize(std::int64_t newSize)
{
    if (newSize < 0)
        throw EStreamError(QStringLiteral("Invalid stream position"));
    if (newSize > TMemoryStream::MaxSize)
        throwTooLarge();
    if (newSize > FSize) {
        reserve(newSize);
        std::memset(FBlock.data() + FSize, 0, size_t(newSize - FSize));
    }
    FSize = newSize;
    FPosition = std::min(FPosition, newSize);
}

void TClipboardWriteBuffer::Clear()
{
    FSize = 0;
    FPosition = 0;
}

void TClipboardWriteBuffer::Release()
{
    FBlock = QByteArray();
    Clear();
}

} // namespace plan
