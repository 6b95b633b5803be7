#include "sync/core/TaggedWriter.h"

#include "platform/rtl/Exception.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/utils/SyncUtiles.h"

#include <QDebug>
#include <QFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>

namespace synchronisation {

using platform::rtl::TFileMode;
using platform::rtl::TFileStream;
using platform::rtl::TMemoryStream;
using platform::rtl::TSeekOrigin;
using platform::rtl::TStream;

namespace {

constexpr std::int64_t MSecsPerDay = 86400000;
// Time stamps from here on always take the common way (1 January 10000).
constexpr double StampCacheEnd = 2958466;
// The year bytes of the empty time stamp.
constexpr std::int16_t NullStampYear = -32768;

} // namespace

TTaggedWriter::TTaggedWriter()
    : FOwnsStream(true)
    , FStream(new TMemoryStream)
{
}

TTaggedWriter::TTaggedWriter(float Version)
    : FOwnsStream(true)
    , FStream(new TMemoryStream)
    , FVersion(Version)
{
    writeVersion();
}

TTaggedWriter::TTaggedWriter(float Version, const QString &FilePath)
    : FOwnsStream(true)
    , FVersion(Version)
    , FTargetPath(FilePath)
    , FUncaughtOnCreate(std::uncaught_exceptions())
{
    // The old file stays untouched until the new one is complete.
    QTemporaryFile temp(FilePath + QStringLiteral(".XXXXXX"));
    temp.setAutoRemove(false);
    if (!temp.open())
        throw platform::rtl::EFCreateError(
            QStringLiteral("Cannot create file \"%1\". %2").arg(FilePath, temp.errorString()));
    FTempPath = temp.fileName();
    temp.close();
    try {
        FStream = new TFileStream(FTempPath, TFileMode::fmCreate);
        writeVersion();
    } catch (...) {
        delete FStream;
        QFile::remove(FTempPath);
        throw;
    }
}

TTaggedWriter::TTaggedWriter(float Version, TStream *Stream)
    : FStream(Stream)
    , FVersion(Version)
{
    writeVersion();
}

TTaggedWriter::TTaggedWriter(TStream *Stream)
    : FStream(Stream)
{
}

TTaggedWriter::~TTaggedWriter()
{
    bool complete = true;
    try {
        flush();
    } catch (const std::exception &e) {
        complete = false;
        qWarning("Tagged stream: the last bytes could not be written: %s", e.what());
    }
    if (FOwnsStream)
        delete FStream;
    if (FTempPath.isEmpty())
        return;
    // Freed while an exception unwinds or unable to finish: the file is incomplete, keep
    // the old one.
    if (!complete || std::uncaught_exceptions() > FUncaughtOnCreate) {
        QFile::remove(FTempPath);
        return;
    }
    if (std::rename(
            QFile::encodeName(FTempPath).constData(), QFile::encodeName(FTargetPath).constData())
        != 0) {
        qWarning("Tagged stream: could not replace \"%s\"", qPrintable(FTargetPath));
        QFile::remove(FTempPath);
    }
}

TStream *TTaggedWriter::Stream() const
{
    flush();
    return FStream;
}

void TTaggedWriter::writeVersion()
{
    FStream->WriteSingle(FVersion);
}

void TTaggedWriter::throwBlockTooLarge()
{
    throw platform::rtl::EArgumentOutOfRangeException(
        QStringLiteral("The block is too large for a tagged stream."));
}

void TTaggedWriter::flush() const
{
    const std::int64_t count = FUsed;
    FUsed = 0;
    FBase = -1;
    if (count > 0)
        FStream->WriteBuffer(FBuffer.get(), count);
}

unsigned char *TTaggedWriter::makeRoom(std::int64_t Count)
{
    Q_ASSERT(Count <= BufferSize);
    flush();
    if (!FBuffer) {
        FBuffer = std::make_unique_for_overwrite<unsigned char[]>(BufferSize);
        FCapacity = BufferSize;
    }
    return FBuffer.get();
}

void TTaggedWriter::AddBlock(std::int32_t Tag)
{
    if (FBlockPos >= 0 && FBlockSze != 0)
        closeBlock();
    // The stream gets the bytes in small pieces between blocks, which its copies (and the
    // caches) handle best; the buffer's full size is for large values.
    if (FUsed >= HandOverSize)
        flush();
    unsigned char *header = 8 <= FCapacity - FUsed ? FBuffer.get() + FUsed : makeRoom(8);
    if (FBase < 0)
        FBase = FStream->Position();
    // Tag and a placeholder size of 0, patched by EndBlock.
    qToLittleEndian<std::int32_t>(Tag, header);
    qToLittleEndian<std::int32_t>(0, header + 4);
    FBlockPos = FBase + FUsed + 4;
    FUsed += 8;
    FBlockTag = Tag;
    FBlockSze = 0;
}

void TTaggedWriter::EndBlock()
{
    closeBlock();
    flush();
}

void TTaggedWriter::closeBlock()
{
    if (FBlockPos < 0)
        return;
    const std::int64_t offset = FBlockPos - FBase;
    if (FBase >= 0 && offset >= 0 && offset + 4 <= FUsed) {
        qToLittleEndian<std::int32_t>(FBlockSze, FBuffer.get() + offset);
    } else {
        // The block outgrew the buffer: its header is in the stream already.
        flush();
        const std::int64_t position = FStream->Position();
        FStream->Seek(FBlockPos, TSeekOrigin::soBeginning);
        FStream->WriteInt32(FBlockSze);
        FStream->Seek(position, TSeekOrigin::soBeginning);
    }
    FBlockSze = 0;
    // The block is closed: a further value must not be counted into a size that the next
    // AddBlock would write over this block's size.
    FBlockPos = -1;
}

void TTaggedWriter::WriteByte(std::uint8_t Value)
{
    *Reserve(1) = Value;
    Commit(1);
}

void TTaggedWriter::WriteInt16(std::int16_t Value)
{
    qToLittleEndian(Value, Reserve(2));
    Commit(2);
}

void TTaggedWriter::WriteInt32(std::int32_t Value)
{
    qToLittleEndian(Value, Reserve(4));
    Commit(4);
}

void TTaggedWriter::WriteInt64(std::int64_t Value)
{
    qToLittleEndian(Value, Reserve(8));
    Commit(8);
}

void TTaggedWriter::WriteUInt16(std::uint16_t Value)
{
    qToLittleEndian(Value, Reserve(2));
    Commit(2);
}

void TTaggedWriter::WriteUInt32(std::uint32_t Value)
{
    qToLittleEndian(Value, Reserve(4));
    Commit(4);
}

void TTaggedWriter::WriteUInt64(std::uint64_t Value)
{
    qToLittleEndian(Value, Reserve(8));
    Commit(8);
}

void TTaggedWriter::WriteSingle(float Value)
{
    qToLittleEndian(std::bit_cast<std::uint32_t>(Value), Reserve(4));
    Commit(4);
}

void TTaggedWriter::WriteDouble(double Value)
{
    qToLittleEndian(std::bit_cast<std::uint64_t>(Value), Reserve(8));
    Commit(8);
}

void TTaggedWriter::WriteBool(bool Value)
{
    *Reserve(1) = Value ? 1 : 0;
    Commit(1);
}

void TTaggedWriter::WriteDateTime(platform::rtl::TDateTime Value)
{
    WriteDouble(Value);
}

void TTaggedWriter::WriteTimeStamp(platform::rtl::TDateTime Value, bool AllowNull)
{
    unsigned char *bytes = Reserve(7);
    Commit(stampBytes(Value, AllowNull, bytes));
}

int TTaggedWriter::stampBytes(platform::rtl::TDateTime Value, bool AllowNull, unsigned char *Bytes)
{
    // The stamps of a stream mostly fall on a few days: on a day met before only the time of
    // day is worked out, from the value rounded to the millisecond as
    // TimeStampBytes rounds it (half away from zero).
    if (!(Value > 0 && Value < StampCacheEnd)) {
        // The empty stamp, which many records have, as TimeStampBytes writes it.
        if (Value == 0 && AllowNull) {
            qToLittleEndian<std::int16_t>(NullStampYear, Bytes);
            return 2;
        }
        return TimeStampBytes(Value, AllowNull, Bytes);
    }
    // Positive from here on, so the day and the time of day come from unsigned steps.
    const double scaled = Value * double(MSecsPerDay);
    std::uint64_t total = std::uint64_t(scaled);
    if (scaled - double(total) >= 0.5)
        ++total;
    const std::uint64_t day = total / std::uint64_t(MSecsPerDay);
    if (!FStampDays)
        FStampDays = std::make_unique<TStampDay[]>(StampDays);
    TStampDay &known = FStampDays[std::size_t(day % StampDays)];
    if (std::int64_t(day) != known.Day) {
        const int count = TimeStampBytes(Value, AllowNull, Bytes);
        known.Day = std::int64_t(day);
        std::memcpy(known.Date, Bytes, sizeof known.Date);
        return count;
    }
    const std::uint32_t seconds = std::uint32_t(total - day * std::uint64_t(MSecsPerDay)) / 1000;
    const std::uint32_t minutes = seconds / 60;
    std::memcpy(Bytes, known.Date, sizeof known.Date);
    Bytes[4] = std::uint8_t(minutes / 60);
    Bytes[5] = std::uint8_t(minutes - minutes / 60 * 60);
    Bytes[6] = std::uint8_t(seconds - minutes * 60);
    return 7;
}

void TTaggedWriter::WriteGuID(const QUuid &Value)
{
    GuIDBytes(Value, Reserve(16));
    Commit(16);
}

void TTaggedWriter::WriteGuID(const QString &Value)
{
    CheckBlock();
    WriteGuID(Value.isEmpty() ? QUuid() : TextToGuID(Value));
}

void TTaggedWriter::WriteBytes(const QByteArray &Value)
{
    if (4 + Value.size() > BufferSize) {
        CheckBlock();
        flush();
        AddToBlock(StreamWriteBytes(*FStream, Value));
        return;
    }
    unsigned char *bytes = Reserve(4 + Value.size());
    qToLittleEndian<std::int32_t>(std::int32_t(Value.size()), bytes);
    std::memcpy(bytes + 4, Value.constData(), std::size_t(Value.size()));
    Commit(4 + Value.size());
}

void TTaggedWriter::WriteString(const QString &Value)
{
    // Converted straight into the buffer when even the longest form fits.
    if (4 + 3 * Value.size() <= BufferSize) {
        unsigned char *bytes = Reserve(4 + 3 * Value.size());
        const qsizetype count = Utf8Bytes(Value, reinterpret_cast<char *>(bytes + 4));
        if (count >= 0) {
            qToLittleEndian<std::int32_t>(std::int32_t(count), bytes);
            Commit(4 + count);
            return;
        }
    }
    WriteBytes(Value.toUtf8());
}

void TTaggedWriter::WriteStream(TStream &Source)
{
    CheckBlock();
    // Checked before anything is written, so a source too large for the block leaves the
    // stream as it was (one above 2147483647 bytes raises its own error when written).
    const std::int64_t rest = Source.Remaining();
    if (rest <= std::numeric_limits<std::int32_t>::max()
        && 4 + rest > std::numeric_limits<std::int32_t>::max() - std::int64_t(FBlockSze))
        throwBlockTooLarge();
    if (4 + rest > BufferSize) {
        flush();
        AddToBlock(StreamWriteStream(*FStream, Source));
        return;
    }
    // As StreamWriteStream: the count stays written when the source fails.
    unsigned char *bytes = Reserve(4 + rest);
    qToLittleEndian<std::int32_t>(std::int32_t(rest), bytes);
    FUsed += 4;
    Source.ReadBuffer(bytes + 4, rest);
    FUsed += rest;
    AddToBlock(4 + rest);
}

// ---- block runs ----------------------------------------------------------------------------

TTaggedBlockRun::TTaggedBlockRun(TTaggedWriter &Writer, std::int64_t MinBytes)
    : FWriter(Writer)
{
    Q_ASSERT(MinBytes <= MaxSize);
    // As AddBlock: the open block is ended, and the stream gets the bytes in small pieces.
    if (Writer.FBlockPos >= 0 && Writer.FBlockSze != 0)
        Writer.closeBlock();
    if (Writer.FUsed >= TTaggedWriter::HandOverSize)
        Writer.flush();
    FStart = MinBytes <= Writer.FCapacity - Writer.FUsed ? Writer.FBuffer.get() + Writer.FUsed
                                                         : Writer.makeRoom(MinBytes);
    if (Writer.FBase < 0)
        Writer.FBase = Writer.FStream->Position();
    FAt = FStart;
    // The run ends where the writer would hand its bytes over, as far as MinBytes allow.
    FEnd = Writer.FBuffer.get()
        + std::min(Writer.FCapacity,
            std::max(TTaggedWriter::HandOverSize, FStart - Writer.FBuffer.get() + MinBytes));
}

void TTaggedBlockRun::WriteString(const QString &Value)
{
    qsizetype count = Utf8Bytes(Value, reinterpret_cast<char *>(FAt + 4));
    if (count < 0) {
        // A text UTF-8 cannot carry as it is goes through Qt's conversion, as in the writer;
        // that makes at most three bytes of each unit as well.
        const QByteArray bytes = Value.toUtf8();
        count = bytes.size();
        std::memcpy(FAt + 4, bytes.constData(), std::size_t(count));
    }
    qToLittleEndian<std::int32_t>(std::int32_t(count), FAt);
    FAt += 4 + count;
}

void TTaggedBlockRun::Done()
{
    // Past its room a caller has written over memory that was not the run's.
    if (FAt > FEnd)
        qFatal("Tagged stream: a block run outgrew its room");
    if (!FBlock)
        return;
    TTaggedWriter &writer = FWriter;
    const std::int64_t start = FStart - writer.FBuffer.get();
    // The last block stays open; its size is written when the writer ends it.
    writer.FUsed = start + (FAt - FStart);
    writer.FBlockPos = writer.FBase + start + (FBlock - FStart) + 4;
    writer.FBlockTag = qFromLittleEndian<std::int32_t>(FBlock);
    writer.FBlockSze = std::int32_t(FAt - FBlock - 8);
}

} // namespace synchronisation
