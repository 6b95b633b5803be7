#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QtEndian>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>

namespace synchronisation {

class TTaggedBlockRun;

// Writes a tagged stream: an optional 4-byte float version, then blocks of Int32 tag,
// Int32 payload size and payload. The size of the open block is patched in when the block
// ends, so the target must allow seeking back (a block larger than the writer's buffer is
// patched in the stream).
// Values are collected in the writer and handed to the stream by EndBlock, when the buffer
// is full, when Stream() is asked for and when the writer is freed: after EndBlock or
// Stream() the stream holds everything written. The stream must not be used directly in
// between. A failure to hand over the last bytes while the writer is freed is logged (a
// file is then not replaced).
// The writer owns the stream it made itself; a file is written beside its target and
// renamed over it when the writer is freed complete (not while an exception unwinds).
class TTaggedWriter
{
public:
    // A new memory stream, owned, without version.
    TTaggedWriter();
    // A new memory stream, owned, that starts with the version.
    explicit TTaggedWriter(float Version);
    // The file at FilePath (replaced when present), starting with the version.
    TTaggedWriter(float Version, const QString &FilePath);
    // The caller's stream at its position, not owned, starting with the version.
    TTaggedWriter(float Version, platform::rtl::TStream *Stream);
    // The caller's stream, not owned, without version.
    explicit TTaggedWriter(platform::rtl::TStream *Stream);
    virtual ~TTaggedWriter();
    TTaggedWriter(const TTaggedWriter &) = delete;
    TTaggedWriter &operator=(const TTaggedWriter &) = delete;

    // Starts a block; ends the open one first when it received data.
    void AddBlock(std::int32_t Tag);
    void AddTag(std::int32_t Tag) { AddBlock(Tag); }
    // Writes the open block's size and hands everything to the stream. Values written
    // afterwards open a new block with tag 0.
    void EndBlock();

    void WriteByte(std::uint8_t Value);
    void WriteInt16(std::int16_t Value);
    void WriteInt32(std::int32_t Value);
    void WriteInt64(std::int64_t Value);
    void WriteUInt16(std::uint16_t Value);
    void WriteUInt32(std::uint32_t Value);
    void WriteUInt64(std::uint64_t Value);
    void WriteSingle(float Value);
    void WriteDouble(double Value);
    void WriteBool(bool Value);
    void WriteDateTime(platform::rtl::TDateTime Value);
    void WriteTimeStamp(platform::rtl::TDateTime Value, bool AllowNull);
    void WriteGuID(const QUuid &Value);
    // An empty text writes the empty GUID; braces are optional; no GUID raises EConvertError.
    void WriteGuID(const QString &Value);
    void WriteBytes(const QByteArray &Value);
    void WriteString(const QString &Value);
    // The rest of Source from its position; more than 2147483647 bytes raise.
    void WriteStream(platform::rtl::TStream &Source);

    std::int32_t BlockTag() const { return FBlockTag; }
    float Version() const { return FVersion; }
    // The stream, holding everything written so far.
    platform::rtl::TStream *Stream() const;

protected:
    // Opens a tag-0 block when none is open; called before every value.
    void CheckBlock()
    {
        if (FBlockPos < 0)
            AddBlock(0);
    }
    // Counts bytes written into the open block; a block cannot exceed 2147483647 bytes.
    void AddToBlock(std::int64_t Count)
    {
        if (Count > std::numeric_limits<std::int32_t>::max() - std::int64_t(FBlockSze))
            throwBlockTooLarge();
        FBlockSze += std::int32_t(Count);
    }
    // Room for Count bytes (at most BufferSize) in the open block, which is opened first
    // when none is; Commit then takes the bytes filled in.
    unsigned char *Reserve(std::int64_t Count)
    {
        CheckBlock();
        return Count <= FCapacity - FUsed ? FBuffer.get() + FUsed : makeRoom(Count);
    }
    void Commit(std::int64_t Count)
    {
        FUsed += Count;
        AddToBlock(Count);
    }

    static constexpr std::int64_t BufferSize = 65536;
    static constexpr std::int64_t HandOverSize = 1536;

private:
    friend class TTaggedBlockRun;

    [[noreturn]] static void throwBlockTooLarge();
    void writeVersion();
    // Writes the open block's size.
    void closeBlock();
    unsigned char *makeRoom(std::int64_t Count);
    // Hands the collected bytes to the stream.
    void flush() const;
    void writeLarge(const QByteArray &Bytes);
    // The bytes of a time stamp (2 or 7), through the days of stamps written before.
    int stampBytes(platform::rtl::TDateTime Value, bool AllowNull, unsigned char *Bytes);

    bool FOwnsStream = false;
    platform::rtl::TStream *FStream = nullptr;
    float FVersion = 0;
    // The collected bytes and where in the stream they go (-1: at the stream's position).
    std::unique_ptr<unsigned char[]> FBuffer;
    std::int64_t FCapacity = 0;
    mutable std::int64_t FUsed = 0;
    mutable std::int64_t FBase = -1;
    std::int64_t FBlockPos = -1;
    std::int32_t FBlockSze = 0;
    std::int32_t FBlockTag = 0;
    // The four date bytes of days of time stamps written before, each day (its number from
    // 30 December 1899) in the slot of its number modulo StampDays; -1 for an empty slot.
    struct TStampDay
    {
        std::int64_t Day = -1;
        unsigned char Date[4] = {};
    };
    static constexpr int StampDays = 64;
    std::unique_ptr<TStampDay[]> FStampDays;
    // Set for a writer on a file path: the temporary file and the file it replaces.
    QString FTempPath;
    QString FTargetPath;
    int FUncaughtOnCreate = 0;
};

// Whole blocks written straight into a tagged writer's buffer, for writers of many small blocks
// of a known layout: each value is one store, without the checks of the writer's own value
// writes. The run ends the writer's open block and takes the rest of the writer's buffer, at
// least MinBytes (at most MaxSize); the caller keeps to the room Left() answers. A run begins
// with AddBlock, which starts a block and ends the one before. Done hands the bytes to the
// writer, whose open block is then the run's last one, as though the blocks had been written
// by AddBlock and the value writes. A run freed without Done (an exception) leaves nothing of
// its blocks in the writer (whose open block it has ended). Between the run's start and Done,
// the writer itself is not used.
class TTaggedBlockRun
{
public:
    TTaggedBlockRun(TTaggedWriter &Writer, std::int64_t MinBytes);
    TTaggedBlockRun(const TTaggedBlockRun &) = delete;
    TTaggedBlockRun &operator=(const TTaggedBlockRun &) = delete;

    // The largest room of a run, in bytes.
    static constexpr std::int64_t MaxSize = TTaggedWriter::BufferSize;
    // The most bytes WriteString takes for Value (count and text).
    static std::int64_t StringSize(const QString &Value) { return 4 + 3 * Value.size(); }

    // The bytes the run has room for yet.
    std::int64_t Left() const { return FEnd - FAt; }

    void AddBlock(std::int32_t Tag)
    {
        endBlock();
        qToLittleEndian<std::int32_t>(Tag, FAt);
        qToLittleEndian<std::int32_t>(0, FAt + 4);
        FBlock = FAt;
        FAt += 8;
    }
    void WriteInt32(std::int32_t Value) { put(Value); }
    void WriteInt64(std::int64_t Value) { put(Value); }
    void WriteDouble(double Value) { put(std::bit_cast<std::uint64_t>(Value)); }
    void WriteDateTime(platform::rtl::TDateTime Value) { WriteDouble(Value); }
    void WriteTimeStamp(platform::rtl::TDateTime Value, bool AllowNull)
    {
        FAt += FWriter.stampBytes(Value, AllowNull, FAt);
    }
    // The same bytes as TTaggedWriter::WriteString.
    void WriteString(const QString &Value);
    // Room for a value of Count bytes, filled in by the caller, as the writer's own Reserve
    // (the room is the run's); Commit then takes the bytes filled in.
    unsigned char *Reserve(std::int64_t /*Count*/) const { return FAt; }
    void Commit(std::int64_t Count) { FAt += Count; }
    void Done();

private:
    template <typename T> void put(T Value)
    {
        Q_ASSERT(FBlock);
        qToLittleEndian(Value, FAt);
        FAt += sizeof(T);
    }
    // Writes the size of the block begun last.
    void endBlock()
    {
        if (FBlock)
            qToLittleEndian<std::int32_t>(std::int32_t(FAt - FBlock - 8), FBlock + 4);
    }

    TTaggedWriter &FWriter;
    unsigned char *FStart;
    unsigned char *FAt;
    unsigned char *FEnd;
    unsigned char *FBlock = nullptr;
};

} // namespace synchronisation
