/*
 * Gives two ways to a blob's bytes: a handler that reads and writes one cell through SQLite's
 * incremental interface, and a stream that walks over a statement's column memory. The handler
 * registers with its database, so whichever of the two goes first closes the engine handle and the
 * other finds nothing left to close. The stream has no such link and depends on the statement
 * keeping its row.
 */
#include "sync/core/SQLite3Blob.h"

#include "sync/core/SQLite3Database.h"
#include "sync/core/SQLite3Statement.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace synchronisation {

TSQLite3BlobHandler::TSQLite3BlobHandler(TSQLite3Database *OwnerDatabase, const QString &Table,
    const QString &Column, std::int64_t RowID, bool WriteAccess)
    : FOwnerDatabase(OwnerDatabase)
{
    OwnerDatabase->CheckConnected();
    sqlite3_blob *handle = nullptr;
    const int rc = sqlite3_blob_open(OwnerDatabase->Handle(), "main", Table.toUtf8().constData(),
        Column.toUtf8().constData(), RowID, WriteAccess ? 1 : 0, &handle);
    // A throwing constructor gets no destructor call, so a handle is closed here and not left to
    // the destructor.
    if (rc != SQLITE_OK) {
        if (handle)
            sqlite3_blob_close(handle);
        OwnerDatabase->CheckResult(rc);
    }
    FHandle = handle;
    // Registered only once the handle is open, so Close on the database never meets a handler
    // without one.
    OwnerDatabase->FBlobHandlerList.append(this);
}

// After detach both pointers are null and nothing happens here. Otherwise the handler leaves the
// list first, so the database cannot detach a destroyed object later.
TSQLite3BlobHandler::~TSQLite3BlobHandler()
{
    if (FOwnerDatabase)
        FOwnerDatabase->FBlobHandlerList.removeOne(this);
    if (FHandle)
        sqlite3_blob_close(FHandle);
}

// Called by the database's Close, which has already taken the handler off its list; the list is
// therefore not touched here.
void TSQLite3BlobHandler::detach()
{
    if (FHandle)
        sqlite3_blob_close(FHandle);
    FHandle = nullptr;
    FOwnerDatabase = nullptr;
}

sqlite3_blob *TSQLite3BlobHandler::handle() const
{
    if (!FHandle)
        throw ESQLite3Error(QStringLiteral("SQLite3 error: database is not connected."));
    return FHandle;
}

int TSQLite3BlobHandler::Bytes() const
{
    return sqlite3_blob_bytes(handle());
}

// Fetching the handle first matters: on a detached handler it throws before the null
// FOwnerDatabase is used. A range outside the blob is refused by SQLite and raises.
void TSQLite3BlobHandler::Read(void *Buffer, int Size, int Offset)
{
    sqlite3_blob *h = handle();
    FOwnerDatabase->CheckResult(sqlite3_blob_read(h, Buffer, Size, Offset));
}

// Overwrites bytes within the blob's present size; incremental access cannot make a blob longer.
void TSQLite3BlobHandler::Write(const void *Buffer, int Size, int Offset)
{
    sqlite3_blob *h = handle();
    FOwnerDatabase->CheckResult(sqlite3_blob_write(h, Buffer, Size, Offset));
}

// FMemory is declared before FSize and so is initialised first, which the size expression needs. A
// null pointer gives an empty stream.
TSQLite3BlobStream::TSQLite3BlobStream(const TSQLite3Statement &Statement, int ColumnIndex)
    : FMemory(static_cast<const char *>(Statement.ColumnAsBlobRef(ColumnIndex)))
    , FSize(FMemory ? Statement.ColumnByteCount(ColumnIndex) : 0)
{
}

std::int64_t TSQLite3BlobStream::Read(void *buffer, std::int64_t count)
{
    // With size 10 and position 8, a request for 5 yields 2. At position 12 the remainder is -2
    // and yields 0. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    const std::int64_t n
        = std::clamp<std::int64_t>(FSize - FPosition, 0, std::max<std::int64_t>(count, 0));
    if (n > 0)
        std::memcpy(buffer, FMemory + FPosition, size_t(n));
    FPosition += n;
    return n;
}

std::int64_t TSQLite3BlobStream::Write(const void *, std::int64_t)
{
    throw platform::rtl::EWriteError(QStringLiteral("Stream write error"));
}

std::int64_t TSQLite3BlobStream::Seek(std::int64_t offset, platform::rtl::TSeekOrigin origin)
{
    std::int64_t target = offset;
    if (origin == platform::rtl::TSeekOrigin::soCurrent)
        target += FPosition;
    else if (origin == platform::rtl::TSeekOrigin::soEnd)
        target += FSize;
    if (target < 0)
        throw platform::rtl::EStreamError(QStringLiteral("Invalid stream position"));
    // No upper limit: a position past the end is kept, and reads there return 0.
    FPosition = target;
    return FPosition;
}

void TSQLite3BlobStream::SetSize(std::int64_t)
{
    throw platform::rtl::EWriteError(QStringLiteral("Stream write error"));
}

} // namespace synchronisation
