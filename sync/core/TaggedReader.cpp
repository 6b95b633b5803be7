/*
 * Walks a stream of blocks, each an eight-byte header (tag, then data size, both little-endian
 * 32-bit) followed by its data, and reads typed values at the current position. NextBlock goes to
 * the end of the current block and lets readBlockHeader load the next header; PrevBlock takes an
 * earlier one from a ring of recent headers. Skipping, trying and enumerating build on NextBlock.
 * FStream and FSource stand for the same stream, and the block fields describe the current block.
 * Value reads call CheckBlock first, which enters the first block if none is current.
 */
#include "sync/core/TaggedReader.h"

#include "platform/rtl/Exception.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/utils/SyncUtiles.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace synchronisation {

using platform::rtl::TFileMode;
using platform::rtl::TFileStream;
using platform::rtl::TMemoryStream;
using platform::rtl::TSeekOrigin;
using platform::rtl::TStream;

namespace {

constexpr double MSecsPerDay = 86400000;

} // namespace

TTaggedReader::TTaggedReader()
    : FOwnsStream(true)
    , FStream(new TMemoryStream)
    , FSource(TStreamSource::Direct(*FStream))
{
}

TTaggedReader::TTaggedReader(const QString &FilePath)
    : FStream(new TFileStream(FilePath, TFileMode::fmOpenRead))
    , FSource(*FStream)
{
    // The destructor does not run when a constructor throws, so a local owner frees the file
    // stream if reading the version fails. Ownership passes to FOwnsStream only afterwards.
    std::unique_ptr<TStream> owner(FStream);
    FVersion = FStream->ReadSingle();
    owner.release();
    FOwnsStream = true;
}

TTaggedReader::TTaggedReader(TStream *Stream)
    : FStream(Stream)
    , FSource(TStreamSource::Direct(*Stream))
{
    FVersion = StreamReadSingle(FSource);
}

TTaggedReader::TTaggedReader(TStream *Stream, float Version)
    : FStream(Stream)
    , FSource(TStreamSource::Direct(*Stream))
    , FVersion(Version)
{
}

TTaggedReader::~TTaggedReader()
{
    if (FOwnsStream)
        delete FStream;
}

std::int64_t TTaggedReader::BlockPosition() const
{
    // Can exceed BlockSize, since value reads may run past the block.
    return FSource.Position() - FBlockPos;
}

void TTaggedReader::readBlockHeader()
{
    // The current block must be saved before its fields are overwritten. Block 70 goes to slot 6
    // and pushes out block 6.
    if (FBlockNum >= 0)
        FHistory[std::size_t(FBlockNum % HistorySize)]
            = { FBlockPos, FBlockSze, FBlockTag, FBlockNum };
    ++FBlockNum;
    if (const char *header = FSource.Take(8)) {
        FBlockTag = qFromLittleEndian<std::int32_t>(header);
        FBlockSze = qFromLittleEndian<std::int32_t>(header + 4);
    } else {
        // Take gave nothing: the stream is not held in memory or is too short. ReadBuffer handles
        // the first case and raises in the second.
        unsigned char bytes[8];
        FStream->ReadBuffer(bytes, sizeof bytes);
        FBlockTag = qFromLittleEndian<std::int32_t>(bytes);
        FBlockSze = qFromLittleEndian<std::int32_t>(bytes + 4);
    }
    FBlockPos = FSource.Position();
    // The anchor from which blockAt walks when the ring no longer has a block.
    if (FBlockNum == 0)
        FFirstPos = FBlockPos;
    // A size that is negative or runs past the end cannot be skipped: raising here keeps
    // every later step moving forward.
    if (FBlockSze < 0 || FBlockSze > FSource.Size() - FBlockPos) {
        const std::int32_t size = FBlockSze;
        // A negative size would lead the next step back into earlier blocks: the damaged
        // block counts as empty instead.
        if (FBlockSze < 0)
            FBlockSze = 0;
        throw platform::rtl::EReadError(
            QStringLiteral("Invalid block size %1 in tagged stream").arg(size));
    }
}

bool TTaggedReader::NextBlock()
{
    const std::int64_t position = FSource.Position();
    const std::int64_t size = FSource.Size();
    if (position >= size)
        return false;
    if (FBlockNum >= 0) {
        // The caller may have read less or more than the block holds, so the seek can go either
        // way.
        if (position != blockEnd())
            FSource.Seek(blockEnd());
        // Fewer than eight bytes cannot hold another header.
        if (size - blockEnd() < 8)
            return false;
    }
    readBlockHeader();
    return true;
}

bool TTaggedReader::PrevBlock()
{
    if (FBlockNum <= 0)
        return false;
    const std::int32_t number = FBlockNum - 1;
    const TBlock &kept = FHistory[std::size_t(number % HistorySize)];
    // Num tells whether the slot still holds the wanted block. Stepping back from block 36 after
    // reading up to block 100, slot 35 holds block 99, so block 35 has to be found by blockAt.
    const TBlock block = kept.Num == number ? kept : blockAt(number);
    FBlockPos = block.Pos;
    FBlockSze = block.Sze;
    FBlockTag = block.Tag;
    // The position becomes the start of the block's data, not the place where reading had stopped.
    FStream->Seek(FBlockPos, TSeekOrigin::soBeginning);
    --FBlockNum;
    return true;
}

TTaggedReader::TBlock TTaggedReader::blockAt(std::int32_t Number) const
{
    // Every block was read before, so every header is whole: each block's header follows
    // the data of the one before, a negative size counting as an empty block.
    TBlock block;
    block.Pos = FFirstPos;
    for (std::int32_t number = 0;; ++number) {
        unsigned char header[8];
        FStream->Seek(block.Pos - 8, TSeekOrigin::soBeginning);
        FStream->ReadBuffer(header, sizeof header);
        block.Tag = qFromLittleEndian<std::int32_t>(header);
        block.Sze = std::max(qFromLittleEndian<std::int32_t>(header + 4), 0);
        block.Num = number;
        if (number == Number)
            return block;
        // Skips this data and the next header: data at 12 with size 20 puts the next data at 40.
        block.Pos += std::int64_t(block.Sze) + 8;
    }
}

std::int32_t TTaggedReader::PeekTag()
{
    // With no current block the first one is entered here, so the tag returned is that of the
    // second.
    if (FBlockNum < 0) {
        if (FStream->Position() >= FStream->Size())
            return -1;
        readBlockHeader();
    }
    if (FStream->Position() >= FStream->Size() || FStream->Size() <= blockEnd() + 4)
        return -1;
    const std::int64_t position = FStream->Position();
    FStream->Seek(blockEnd(), TSeekOrigin::soBeginning);
    const std::int32_t tag = FStream->ReadInt32();
    FStream->Seek(position, TSeekOrigin::soBeginning);
    return tag;
}

bool TTaggedReader::SkipTill(std::int32_t Tag, bool IncludeCurrent)
{
    if (IncludeCurrent && FBlockNum >= 0 && FBlockTag == Tag)
        return true;
    while (NextBlock()) {
        if (FBlockTag == Tag)
            return true;
    }
    return false;
}

bool TTaggedReader::TryNext(std::int32_t Tag)
{
    // NextBlock overwrites all of this, so it is kept to undo a step onto a block with another
    // tag. The ring needs no undoing: the slot just filled describes the block that becomes
    // current again.
    const std::int64_t position = FStream->Position();
    const std::int64_t blockPos = FBlockPos;
    const std::int32_t blockSze = FBlockSze;
    const std::int32_t blockTag = FBlockTag;
    const std::int32_t blockNum = FBlockNum;
    if (NextBlock() && FBlockTag == Tag)
        return true;
    FBlockPos = blockPos;
    FBlockSze = blockSze;
    FBlockTag = blockTag;
    FBlockNum = blockNum;
    FStream->Seek(position, TSeekOrigin::soBeginning);
    return false;
}

bool TTaggedReader::TNextEnumerator::MoveNext()
{
    // The first step can count the current block without moving; later steps go through TryNext,
    // which stops in front of a foreign tag.
    if (FCurrentIndex < 0 && FIncludeCurrent && FReader->FBlockNum >= 0
        && FReader->FBlockTag == FTag) {
        ++FCurrentIndex;
        return true;
    }
    if (!FReader->TryNext(FTag))
        return false;
    ++FCurrentIndex;
    return true;
}

bool TTaggedReader::TTillEnumerator::MoveNext()
{
    if (FCurrentIndex < 0 && FIncludeCurrent && FReader->FBlockNum >= 0) {
        // Goes back to the start of the data, so the loop body sees the included block whole even
        // if values were read from it.
        if (FReader->FStream->Position() > FReader->FBlockPos)
            FReader->FStream->Seek(FReader->FBlockPos, TSeekOrigin::soBeginning);
    } else if (!FReader->NextBlock()) {
        return false;
    }
    ++FCurrentIndex;
    // The block with FTag ends the loop but stays current, also when it is the included one.
    return FReader->FBlockTag != FTag;
}

float TTaggedReader::ReadSingle()
{
    // Without this, a read before the first block would take header bytes for data.
    CheckBlock();
    return StreamReadSingle(FSource);
}

platform::rtl::TDateTime TTaggedReader::ReadDateTime()
{
    CheckBlock();
    return StreamReadDateTime(FSource);
}

platform::rtl::TDateTime TTaggedReader::ReadTimeStamp()
{
    CheckBlock();
    // The time stamps of a stream mostly fall on a few days: on a day met before only the
    // time of day is added, as StreamReadTimeStamp adds it.
    const char *bytes = FSource.Look(7);
    if (!bytes)
        return StreamReadTimeStamp(FSource);
    if (!FStampDays)
        FStampDays = std::make_unique<TStampDay[]>(StampDays);
    // Two bytes of year, then month and day: 5 March 2024 gives 0x050307E8, which stampSlot puts
    // in slot 2.
    std::uint32_t date = 0;
    std::memcpy(&date, bytes, sizeof date);
    date = qFromLittleEndian(date);
    TStampDay &known = FStampDays[stampSlot(date)];
    const unsigned hour = std::uint8_t(bytes[4]), min = std::uint8_t(bytes[5]),
                   sec = std::uint8_t(bytes[6]);
    // An empty slot holds the date bytes 0, which are no day from 1900 on.
    if (date == known.Date && date != 0 && hour < 24 && min < 60 && sec < 60) {
        // Look did not move the position, so the seven bytes are consumed here. 06:00:00 is
        // 21600000 ms and adds 0.25 to the day.
        FSource.Take(7);
        return known.Day
            + double(((std::int64_t(hour) * 60 + min) * 60 + sec) * 1000) / MSecsPerDay;
    }
    const platform::rtl::TDateTime value = StreamReadTimeStamp(FSource);
    // A full stamp from 1900 on: the value is its day plus a time below one day.
    if (qFromLittleEndian<std::int16_t>(bytes) > 1899) {
        known.Date = date;
        known.Day = std::floor(value);
    }
    return value;
}

QUuid TTaggedReader::ReadGuID()
{
    CheckBlock();
    return StreamReadGuID(FSource);
}

QString TTaggedReader::ReadGuIDAsString()
{
    return GuIDToText(ReadGuID());
}

QString TTaggedReader::ReadString()
{
    CheckBlock();
    return StreamReadString(FSource);
}

std::unique_ptr<TMemoryStream> TTaggedReader::ReadStream()
{
    CheckBlock();
    return StreamReadStream(FSource);
}

} // namespace synchronisation
