#pragma once

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace plan {

// A broken internal rule of a stream: reading or writing where the stream cannot, or an
// impossible view window.
class EAssertionFailed : public platform::rtl::Exception
{
public:
    using Exception::Exception;
};

// Lets a caller read past a stream's read cache for a while; calls come in pairs.
class IDisableStreamReadCache
{
public:
    virtual void DisableReadCache() = 0;
    virtual void EnableReadCache() = 0;

protected:
    ~IDisableStreamReadCache() = default;
};

// The error code of a read at the end of the file.
constexpr int ERROR_HANDLE_EOF = 38;
// No handle given: the stream opens the file itself.
constexpr int NoFileHandle = -1;

// A file stream on a raw file descriptor with a cache of its own, so that the many small
// reads and writes of plan files do not each become a system call. Seeking only moves the
// logical position. System failures raise EStreamError with the operation's text and the
// system's message; reading or writing through this base raises EAssertionFailed.
class TBaseCachedFileStream : public platform::rtl::TStream
{
public:
    ~TBaseCachedFileStream() override;

    std::int64_t Read(void *buffer, std::int64_t count) override;
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    // From the end: QueryFileSize() + offset. No system call.
    std::int64_t Seek(std::int64_t offset, platform::rtl::TSeekOrigin origin) override;
    std::int64_t Size() const override { return QueryFileSize(); }
    // Ends the file at newSize and moves the position there.
    void SetSize(std::int64_t newSize) override;
    std::int64_t Position() const override { return FPosition; }

    // The size of the file from the system.
    virtual std::int64_t QueryFileSize() const;
    int Handle() const { return FHandle; }
    int CacheSize() const { return FCacheSize; }
    std::int64_t CacheStart() const { return FCacheStart; }
    std::int64_t CacheEnd() const { return FCacheEnd; }
    const QString &FileName() const { return FFileName; }
    // The system error of the last file read or write (0 after success, 38 at the end).
    int LastError() const { return FLastError; }

protected:
    TBaseCachedFileStream() = default;
    // Opens the file with OpenFileHandle (handle NoFileHandle) or takes the handle without
    // owning it; a cache size below 1 becomes 16,384. Descendants call it from their
    // constructors, so that their OpenFileHandle is the one used.
    void init(const QString &fileName, int cacheSize, int handle);
    virtual int OpenFileHandle() = 0;

    // One system read or write at offset; the byte count, or -1 with FLastError set.
    std::int64_t ReadFromFile(void *buffer, std::int64_t count, std::int64_t offset);
    std::int64_t WriteToFile(const void *buffer, std::int64_t count, std::int64_t offset);
    // pattern holds %1 for the file name; the system's message for error follows it.
    [[noreturn]] void raiseSystemError(const QString &pattern, int error) const;
    // Closes an owned handle; returns the close error or 0.
    int closeHandle();

    int FHandle = NoFileHandle;
    bool FOwnsHandle = false;
    std::unique_ptr<char[]> FCache;
    int FCacheSize = 0;
    std::int64_t FPosition = 0;
    std::int64_t FCacheStart = 0;
    std::int64_t FCacheEnd = 0;
    QString FFileName;
    int FLastError = 0;
};

// Reads a file (or a window of it) through a read cache filled in whole cache loads, on
// the cache size's boundaries when useAlignedCache is set. A read at the end of the file
// returns what it got and leaves LastError 38; any other system read error raises
// EReadError, so that a reading loop cannot spin.
class TReadOnlyCachedFileStream : public TBaseCachedFileStream, public IDisableStreamReadCache
{
public:
    explicit TReadOnlyCachedFileStream(const QString &fileName, int cacheSize = 0,
        int handle = NoFileHandle, bool useAlignedCache = false);

    std::int64_t Read(void *buffer, std::int64_t count) override;
    std::int64_t QueryFileSize() const override { return FViewLength; }

    // Stream position 0 is file offset viewStart, the size viewLength; raises
    // EAssertionFailed "Invalid view window" when the window leaves the file.
    void SetViewWindow(std::int64_t viewStart, std::int64_t viewLength);
    std::int64_t ViewStart() const { return FViewStart; }
    std::int64_t ViewLength() const { return FViewLength; }
    void DropCache();
    void DisableReadCache() override { ++FDisableStreamReadCacheRefCount; }
    void EnableReadCache() override { --FDisableStreamReadCacheRefCount; }

protected:
    int OpenFileHandle() override;

private:
    bool FUseAlignedCache = false;
    std::int64_t FViewStart = 0;
    std::int64_t FViewLength = 0;
    int FDisableStreamReadCacheRefCount = 0;
};

// Creates a file (replacing one that exists) and gathers writes in a cache that goes to the
// file in one call per cache load; reads are served by a read stream over the same handle
// after the cache was written back. Close writes back and closes, raising on failure; the
// destructor writes back too but never raises, so call Close to learn of a failed write.
class TWriteCachedFileStream : public TBaseCachedFileStream, public IDisableStreamReadCache
{
public:
    explicit TWriteCachedFileStream(const QString &fileName, int cacheSize = 0,
        int readStreamCacheSize = 0, bool readStreamUseAlignedCache = false);
    ~TWriteCachedFileStream() override;

    std::int64_t Read(void *buffer, std::int64_t count) override;
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    void SetSize(std::int64_t newSize) override;
    std::int64_t QueryFileSize() const override { return FFileSize; }

    // Writes the cache back (all of it, over partial writes); raises "FileWrite failed
    // for ..." when the system refuses.
    void WriteBackCache();
    // Writes back and closes the file; later calls do nothing.
    void Close();
    void DisableReadCache() override;
    void EnableReadCache() override;

protected:
    int OpenFileHandle() override;

private:
    void EnsureReadStream();
    void checkOpen() const;

    std::int64_t FFileSize = 0;
    std::unique_ptr<TReadOnlyCachedFileStream> FReadStream;
    int FReadStreamCacheSize = 0;
    bool FReadStreamUseAlignedCache = false;
};

} // namespace plan
