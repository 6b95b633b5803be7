/*
 * Keeps small reads and writes of files away from the system by passing them through one memory
 * buffer per stream, described by a start and end offset. Seeking changes only the logical
 * position; the next read or write compares it with the buffer's range and reloads or writes back
 * when it falls outside. The writing stream reads through an inner reading stream on the same
 * descriptor, so it first writes its buffer back and then hands over its position. System access
 * goes by explicit offset, which lets both streams share the descriptor without disturbing each
 * other.
 */
#include "plan/core/CachedFileStream.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plan {

namespace {

constexpr int DefaultCacheSize = 16384;

[[noreturn]] void assertionFailed(const char *text)
{
    throw EAssertionFailed(QString::fromLatin1(text));
}

QByteArray nativeName(const QString &fileName)
{
    return QFile::encodeName(fileName);
}

} // namespace

// --- TBaseCachedFileStream ---

TBaseCachedFileStream::~TBaseCachedFileStream()
{
    closeHandle();
}

void TBaseCachedFileStream::init(const QString &fileName, int cacheSize, int handle)
{
    // The name is set before the open, because OpenFileHandle takes it from this field.
    FFileName = fileName;
    if (handle == NoFileHandle) {
        FHandle = OpenFileHandle();
        // Set right after the open, so that the base destructor closes the descriptor if the cache
        // allocation or the rest of a descendant's constructor throws.
        FOwnsHandle = true;
    } else {
        FHandle = handle;
        FOwnsHandle = false;
    }
    FCacheSize = cacheSize < 1 ? DefaultCacheSize : cacheSize;
    // Never read before it is filled: no need to clear it first.
    FCache = std::make_unique_for_overwrite<char[]>(size_t(FCacheSize));
}

int TBaseCachedFileStream::closeHandle()
{
    int error = 0;
    if (FOwnsHandle && FHandle != NoFileHandle && ::close(FHandle) != 0)
        error = errno;
    // Forgotten even when close failed, so that a descriptor is not closed twice.
    FHandle = NoFileHandle;
    return error;
}

std::int64_t TBaseCachedFileStream::Read(void *, std::int64_t)
{
    assertionFailed("Cannot read from this stream");
}

std::int64_t TBaseCachedFileStream::Write(const void *, std::int64_t)
{
    assertionFailed("Cannot write to this stream");
}

std::int64_t TBaseCachedFileStream::Seek(std::int64_t offset, platform::rtl::TSeekOrigin origin)
{
    std::int64_t target = offset;
    if (origin == platform::rtl::TSeekOrigin::soCurrent)
        target = FPosition + offset;
    else if (origin == platform::rtl::TSeekOrigin::soEnd)
        target = QueryFileSize() + offset;
    if (target < 0)
        throw platform::rtl::EStreamError(QStringLiteral("Invalid stream position"));
    FPosition = target;
    return FPosition;
}

void TBaseCachedFileStream::SetSize(std::int64_t newSize)
{
    FPosition = newSize;
    if (::ftruncate(FHandle, newSize) != 0)
        raiseSystemError(QStringLiteral("SetEndOfFile for %1."), errno);
}

std::int64_t TBaseCachedFileStream::QueryFileSize() const
{
    struct stat info
    {
    };
    if (::fstat(FHandle, &info) != 0)
        raiseSystemError(QStringLiteral("GetFileSizeEx failed for %1."), errno);
    return info.st_size;
}

std::int64_t TBaseCachedFileStream::ReadFromFile(
    void *buffer, std::int64_t count, std::int64_t offset)
{
    ssize_t n;
    // A call interrupted by a signal before it moved any data is repeated. A short count is passed
    // on to the caller.
    do {
        n = ::pread(FHandle, buffer, size_t(count), off_t(offset));
    } while (n < 0 && errno == EINTR);
    FLastError = n < 0 ? errno : 0;
    return n < 0 ? -1 : n;
}

std::int64_t TBaseCachedFileStream::WriteToFile(
    const void *buffer, std::int64_t count, std::int64_t offset)
{
    ssize_t n;
    do {
        n = ::pwrite(FHandle, buffer, size_t(count), off_t(offset));
    } while (n < 0 && errno == EINTR);
    FLastError = n < 0 ? errno : 0;
    return n < 0 ? -1 : n;
}

void TBaseCachedFileStream::raiseSystemError(const QString &pattern, int error) const
{
    throw platform::rtl::EStreamError(
        pattern.arg(FFileName).trimmed() + QString::fromLocal8Bit(std::strerror(error)));
}

// --- TReadOnlyCachedFileStream ---

TReadOnlyCachedFileStream::TReadOnlyCachedFileStream(
    const QString &fileName, int cacheSize, int handle, bool useAlignedCache)
{
    init(fileName, cacheSize, handle);
    FUseAlignedCache = useAlignedCache;
    // The base version is named because the override returns the view length, which is still 0
    // here.
    SetViewWindow(0, TBaseCachedFileStream::QueryFileSize());
}

int TReadOnlyCachedFileStream::OpenFileHandle()
{
    const int fd = ::open(nativeName(FFileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        raiseSystemError(QStringLiteral("Cannot open %1."), errno);
    return fd;
}

void TReadOnlyCachedFileStream::SetViewWindow(std::int64_t viewStart, std::int64_t viewLength)
{
    // Measured against the real file; the override would confine a new window to the old one.
    const std::int64_t fileSize = TBaseCachedFileStream::QueryFileSize();
    // Subtracting instead of adding viewStart and viewLength keeps huge values from overflowing.
    // In a file of 100 bytes, start 60 allows a length up to 40.
    if (viewStart < 0 || viewLength < 0 || viewStart > fileSize
        || viewLength > fileSize - viewStart)
        assertionFailed("Invalid view window");
    FViewStart = viewStart;
    FViewLength = viewLength;
    FPosition = 0;
    // Cache offsets count from the view's start, so a moved window would make the old bytes answer
    // for wrong positions.
    DropCache();
}

void TReadOnlyCachedFileStream::DropCache()
{
    FCacheStart = 0;
    FCacheEnd = 0;
}

std::int64_t TReadOnlyCachedFileStream::Read(void *buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    auto readFailed = [this] {
        throw platform::rtl::EReadError(
            QStringLiteral("FileRead failed for %1.").arg(FFileName).trimmed()
            + QString::fromLocal8Bit(std::strerror(FLastError)));
    };
    // Reads straight into the caller's buffer with a single system call, so fewer bytes than asked
    // may come back. The cache range stays as it was.
    if (FDisableStreamReadCacheRefCount > 0) {
        const std::int64_t n = ReadFromFile(buffer, count, FPosition + FViewStart);
        if (n < 0)
            readFailed();
        if (n == 0)
            FLastError = ERROR_HANDLE_EOF;
        FPosition += n;
        return n;
    }
    char *out = static_cast<char *>(buffer);
    std::int64_t result = 0;
    while (count > 0) {
        if (FPosition < FCacheStart || FPosition >= FCacheEnd) {
            // With a cache of 16384, position 40000 loads from 32768 when aligned and from 40000
            // otherwise.
            FCacheStart = FUseAlignedCache ? FPosition - FPosition % FCacheSize : FPosition;
            const std::int64_t n = ReadFromFile(FCache.get(), FCacheSize, FCacheStart + FViewStart);
            if (n < 0) {
                // The start has already moved, so the old end could mark bytes as valid that were
                // not loaded for this range.
                FCacheEnd = FCacheStart;
                readFailed();
            }
            FCacheEnd = FCacheStart + n;
            // An aligned load can end before the position: that is the end of the file too.
            if (FCacheEnd <= FPosition) {
                FLastError = ERROR_HANDLE_EOF;
                break;
            }
        }
        const std::int64_t n = std::min(FCacheEnd - FPosition, count);
        std::memcpy(out, FCache.get() + (FPosition - FCacheStart), size_t(n));
        FPosition += n;
        out += n;
        result += n;
        count -= n;
    }
    return result;
}

// --- TWriteCachedFileStream ---

TWriteCachedFileStream::TWriteCachedFileStream(
    const QString &fileName, int cacheSize, int readStreamCacheSize, bool readStreamUseAlignedCache)
{
    init(fileName, cacheSize, NoFileHandle);
    FReadStreamCacheSize = readStreamCacheSize;
    FReadStreamUseAlignedCache = readStreamUseAlignedCache;
}

TWriteCachedFileStream::~TWriteCachedFileStream()
{
    try {
        if (FHandle != NoFileHandle)
            WriteBackCache();
    } catch (...) {
        // A destructor never raises; Close reports a failed write.
    }
    FReadStream.reset();
}

int TWriteCachedFileStream::OpenFileHandle()
{
    // Opened for reading as well, since the inner read stream uses this descriptor.
    const int fd
        = ::open(nativeName(FFileName).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        raiseSystemError(QStringLiteral("Cannot create %1."), errno);
    return fd;
}

void TWriteCachedFileStream::checkOpen() const
{
    if (FHandle == NoFileHandle)
        throw platform::rtl::EStreamError(QStringLiteral("%1 is closed.").arg(FFileName));
}

std::int64_t TWriteCachedFileStream::Write(const void *buffer, std::int64_t count)
{
    checkOpen();
    if (count <= 0)
        return 0;
    const char *in = static_cast<const char *>(buffer);
    std::int64_t result = 0;
    while (count > 0) {
        // A position equal to the cache end continues the cached run. A gap, a step before the
        // start or a full cache forces a write back, which leaves an empty cache at the position.
        // Writing 20000 bytes at 0 with a cache of 16384 writes back 16384 and keeps 3616.
        if (FPosition < FCacheStart || FPosition > FCacheEnd
            || FPosition - FCacheStart == FCacheSize)
            WriteBackCache();
        const std::int64_t n
            = std::min<std::int64_t>(FCacheSize - (FPosition - FCacheStart), count);
        std::memcpy(FCache.get() + (FPosition - FCacheStart), in, size_t(n));
        FPosition += n;
        // Overwriting earlier cached bytes must not shorten the range still to be written.
        FCacheEnd = std::max(FCacheEnd, FPosition);
        in += n;
        result += n;
        count -= n;
    }
    FFileSize = std::max(FFileSize, FPosition);
    return result;
}

void TWriteCachedFileStream::WriteBackCache()
{
    checkOpen();
    std::int64_t offset = FCacheStart;
    while (offset < FCacheEnd) {
        const std::int64_t n
            = WriteToFile(FCache.get() + (offset - FCacheStart), FCacheEnd - offset, offset);
        // A write of 0 bytes is reported as a full disk, as the loop would otherwise never
        // advance.
        if (n <= 0)
            raiseSystemError(
                QStringLiteral("FileWrite failed for %1."), n < 0 ? FLastError : ENOSPC);
        offset += n;
    }
    // The read stream may hold older contents of the range just written.
    if (FCacheEnd > FCacheStart && FReadStream)
        FReadStream->DropCache();
    // Reached only after success: a failed write keeps the range, and a later call starts it again
    // from the beginning.
    FCacheStart = FCacheEnd = FPosition;
}

void TWriteCachedFileStream::Close()
{
    if (FHandle == NoFileHandle)
        return;
    WriteBackCache();
    FReadStream.reset();
    if (const int error = closeHandle())
        raiseSystemError(QStringLiteral("FileWrite failed for %1."), error);
}

void TWriteCachedFileStream::SetSize(std::int64_t newSize)
{
    // Pending bytes go out before the cut; written later, they could extend the file again.
    WriteBackCache();
    TBaseCachedFileStream::SetSize(newSize);
    FFileSize = newSize;
    FCacheStart = FCacheEnd = FPosition;
    if (FReadStream)
        FReadStream->DropCache();
}

void TWriteCachedFileStream::EnsureReadStream()
{
    if (!FReadStream)
        FReadStream = std::make_unique<TReadOnlyCachedFileStream>(
            FFileName, FReadStreamCacheSize, FHandle, FReadStreamUseAlignedCache);
}

std::int64_t TWriteCachedFileStream::Read(void *buffer, std::int64_t count)
{
    WriteBackCache();
    EnsureReadStream();
    // The window must follow growth, and the write back above ensures that the file really has
    // this size when it is checked.
    if (FReadStream->ViewLength() != FFileSize)
        FReadStream->SetViewWindow(0, FFileSize);
    FReadStream->SetPosition(FPosition);
    const std::int64_t n = FReadStream->Read(buffer, count);
    FLastError = FReadStream->LastError();
    FPosition += n;
    return n;
}

void TWriteCachedFileStream::DisableReadCache()
{
    checkOpen();
    // Created now if needed, because the read stream holds the count of disabling calls.
    EnsureReadStream();
    FReadStream->DisableReadCache();
}

void TWriteCachedFileStream::EnableReadCache()
{
    if (FReadStream)
        FReadStream->EnableReadCache();
}

} // namespace plan
