#include "sync/core/TaggedReader.h"

#include "platform/rtl/Exception.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/utils/SyncUtiles.h"

#include <QtEndian>

#include <bit>

namespace synchronisation {

using platform::rtl::TFileMode;
using platform::rtl::TFileStream;
using platform::rtl::TMemoryStream;
using platform::rtl::TSeekOrigin;
using platform::rtl::TStream;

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
    return FSource.Position() - FBlockPos;
}

void TTaggedReader::readBlockHeader()
{
    if (FBlockNum >= 0) {
        FBlocks.push_back({ FBlockPos, FBlockSze, FBlockTag });
    }
    ++FBlockNum;
    unsigned char header[8];
    FSource.Read(header, sizeof header);
    FBlockTag = qFromLittleEndian<std::int32_t>(header);
    FBlockSze = qFromLittleEndian<std::int32_t>(header + 4);
    FBlockPos = FSource.Position();
    // A size that is negative or runs past the end cannot be skipped: raising here keeps
    // every later step moving forward.
    if (FBlockSze < 0 || FBlockSze > FSource.Remaining()) {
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
        if (position != blockEnd())
            FSource.Seek(blockEnd());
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
    FBlockPos = FBlocks.back().Pos;
    FBlockSze = FBlocks.back().Sze;
    FBlockTag = FBlocks.back().Tag;
    FBlocks.pop_back();
    FStream->Seek(FBlockPos, TSeekOrigin::soBeginning);
    --FBlockNum;
    return true;
}

std::int32_t TTaggedReader::PeekTag()
{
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
    const std::int64_t position = FStream->Position();
    const std::int64_t blockPos = FBlockPos;
    const std::int32_t blockSze = FBlockSze;
    const std::int32_t blockTag = FBlockTag;
    const std::int32_t blockNum = FBlockNum;
    const std::size_t depth = FBlocks.size();
    if (NextBlock() && FBlockTag == Tag)
        return true;
    FBlocks.resize(depth);
    FBlockPos = blockPos;
    FBlockSze = blockSze;
    FBlockTag = blockTag;
    FBlockNum = blockNum;
    FStream->Seek(position, TSeekOrigin::soBeginning);
    return false;
}

bool TTaggedReader::TNextEnumerator::MoveNext()
{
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
        if (FReader->FStream->Position() > FReader->FBlockPos)
            FReader->FStream->Seek(FReader->FBlockPos, TSeekOrigin::soBeginning);
    } else if (!FReader->NextBlock()) {
        return false;
    }
    ++FCurrentIndex;
    return FReader->FBlockTag != FTag;
}

namespace {

// A number straight from memory when the stream is held there.
template <typename T> bool takeFixed(const TStreamSource &Source, T &Value)
{
    const char *bytes = Source.Take(sizeof(T));
    if (!bytes)
        return false;
    Value = qFromLittleEndian<T>(bytes);
    return true;
}

} // namespace

std::uint8_t TTaggedReader::ReadByte()
{
    CheckBlock();
    std::uint8_t value;
    return takeFixed(FSource, value) ? value : StreamReadByte(FSource);
}

std::int16_t TTaggedReader::ReadInt16()
{
    CheckBlock();
    std::int16_t value;
    return takeFixed(FSource, value) ? value : StreamReadInt16(FSource);
}

std::int32_t TTaggedReader::ReadInt32()
{
    CheckBlock();
    std::int32_t value;
    return takeFixed(FSource, value) ? value : StreamReadInt32(FSource);
}

std::int64_t TTaggedReader::ReadInt64()
{
    CheckBlock();
    std::int64_t value;
    return takeFixed(FSource, value) ? value : StreamReadInt64(FSource);
}

std::uint16_t TTaggedReader::ReadUInt16()
{
    CheckBlock();
    std::uint16_t value;
    return takeFixed(FSource, value) ? value : StreamReadUInt16(FSource);
}

std::uint32_t TTaggedReader::ReadUInt32()
{
    CheckBlock();
    std::uint32_t value;
    return takeFixed(FSource, value) ? value : StreamReadUInt32(FSource);
}

std::uint64_t TTaggedReader::ReadUInt64()
{
    CheckBlock();
    std::uint64_t value;
    return takeFixed(FSource, value) ? value : StreamReadUInt64(FSource);
}

float TTaggedReader::ReadSingle()
{
    CheckBlock();
    return StreamReadSingle(FSource);
}

double TTaggedReader::ReadDouble()
{
    CheckBlock();
    std::uint64_t value;
    return takeFixed(FSource, value) ? std::bit_cast<double>(value) : StreamReadDouble(FSource);
}

bool TTaggedReader::ReadBool()
{
    CheckBlock();
    std::uint8_t value;
    return takeFixed(FSource, value) ? value != 0 : StreamReadBool(FSource);
}

platform::rtl::TDateTime TTaggedReader::ReadDateTime()
{
    CheckBlock();
    return StreamReadDateTime(FSource);
}

platform::rtl::TDateTime TTaggedReader::ReadTimeStamp()
{
    CheckBlock();
    return StreamReadTimeStamp(FSource);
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
