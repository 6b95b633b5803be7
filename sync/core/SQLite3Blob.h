#pragma once

#include "platform/rtl/Streams.h"

#include <QString>

#include <cstdint>

struct sqlite3_blob;

// Incremental access to one blob cell, and a read-only stream over a blob column of a
// statement's current row.
namespace synchronisation {

class TSQLite3Database;
class TSQLite3Statement;

// Owned by its creator; closing its connection closes and detaches it (every later call
// raises "SQLite3 error: database is not connected.").
class TSQLite3BlobHandler
{
public:
    // Table and Column come from code only.
    TSQLite3BlobHandler(TSQLite3Database *OwnerDatabase, const QString &Table,
        const QString &Column, std::int64_t RowID, bool WriteAccess);
    ~TSQLite3BlobHandler();
    TSQLite3BlobHandler(const TSQLite3BlobHandler &) = delete;
    TSQLite3BlobHandler &operator=(const TSQLite3BlobHandler &) = delete;

    sqlite3_blob *Handle() const { return FHandle; }
    TSQLite3Database *OwnerDatabase() const { return FOwnerDatabase; }

    int Bytes() const;
    void Read(void *Buffer, int Size, int Offset);
    void Write(const void *Buffer, int Size, int Offset);

private:
    friend class TSQLite3Database;
    void detach();
    sqlite3_blob *handle() const;

    sqlite3_blob *FHandle = nullptr;
    TSQLite3Database *FOwnerDatabase = nullptr;
};

// The bytes of one blob column of the current row, without a copy. Valid until the statement
// steps, resets or is freed; writing raises platform::rtl::EWriteError.
class TSQLite3BlobStream : public platform::rtl::TStream
{
public:
    TSQLite3BlobStream(const TSQLite3Statement &Statement, int ColumnIndex);

    std::int64_t Read(void *buffer, std::int64_t count) override;
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, platform::rtl::TSeekOrigin origin) override;
    std::int64_t Size() const override { return FSize; }
    void SetSize(std::int64_t newSize) override;
    std::int64_t Position() const override { return FPosition; }

    const void *Memory() const { return FMemory; }

private:
    const char *FMemory = nullptr;
    std::int64_t FSize = 0;
    std::int64_t FPosition = 0;
};

} // namespace synchronisation
