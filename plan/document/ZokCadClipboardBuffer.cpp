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

void TClipboardWriteBuffer::takeBlock()
{
    // Up to what the block holds: no new block is made.
    FBlock.resize(FBlock.capacity());
    FBytes = FBlock.data();
    FRoom = FBlock.size();
}

void TClipboardWriteBuffer::reserve(std::int64_t ASize)
{
    if (ASize <= FRoom)
        return;
    // Doubling up to the stream's bound.
    const std::int64_t grown = std::max<std::int64_t>(ASize,
        std::min<std::int64_t>(
            TMemoryStream::MaxSize, std::max<std::int64_t>(std::max(FRoom, FSize) * 2, 64 * 1024)));
    if (FBlock.isDetached()) {
        FBlock.resize(qsizetype(grown));
    } else {
        // The block was handed out: the bytes written so far go into one of the stream's own.
        QByteArray own(qsizetype(grown), Qt::Uninitialized);
        if (FSize > 0)
            std::memcpy(own.data(), FBlock.constData(), size_t(FSize));
        FBlock = std::move(own);
    }
    takeBlock();
}

std::int64_t TClipboardWriteBuffer::writeElsewhere(const void *buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    if (FPosition > FSize + TMemoryStream::MaxGap)
        throwTooFar(FPosition, FSize);
    if (FPosition > TMemoryStream::MaxSize || count > TMemoryStream::MaxSize - FPosition)
        throwTooLarge();
    const std::int64_t end = FPosition + count;
    reserve(std::max(end, FSize));
    if (end > FSize) {
        // A gap left by seeking past the end reads as zeros.
        if (FPosition > FSize)
            std::memset(FBytes + FSize, 0, size_t(FPosition - FSize));
        FSize = end;
    }
    std::memcpy(FBytes + FPosition, buffer, size_t(count));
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
        std::memset(FBytes + FSize, 0, size_t(newSize - FSize));
    }
    FSize = newSize;
    FPosition = std::min(FPosition, newSize);
}

QByteArray TClipboardWriteBuffer::Data()
{
    // Within its own block the size goes down without a copy.
    if (FBlock.size() != FSize)
        FBlock.resize(qsizetype(FSize));
    FBytes = nullptr;
    FRoom = 0;
    return FBlock;
}

void TClipboardWriteBuffer::Clear()
{
    FSize = 0;
    FPosition = 0;
    if (!FBlock.isDetached()) {
        // Handed out: the block handed out before it may be free again.
        std::swap(FBlock, FSpare);
        if (!FBlock.isDetached())
            FBlock = QByteArray();
    }
    if (FBlock.isDetached()) {
        takeBlock();
    } else {
        FBytes = nullptr;
        FRoom = 0;
    }
}

void TClipboardWriteBuffer::Release()
{
    FBlock = QByteArray();
    FSpare = QByteArray();
    FBytes = nullptr;
    FRoom = 0;
    FSize = 0;
    FPosition = 0;
}

} // namespace plan
