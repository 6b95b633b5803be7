/*
 * Walks a stream of blocks, each a tag, a size and content, and decodes typed values from the
 * current one. NextBlock is the step forward that SkipTill, TryNext and both enumerators build on;
 * it saves the block it leaves so that PrevBlock can return. Typed reads share the stream position
 * with this walk and have to follow the order in which the values were written. They do not look
 * at the block size, so the caller stops at the end of the content; unread content is skipped by
 * NextBlock.
 */
#include "plan/core/TaggedReader.h"

#include "plan/core/CompressText.h"
#include "plan/core/PlanGraphics.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"

#include <limits>

namespace plan {

using platform::rtl::EReadError;

namespace {

[[noreturn]] void readError()
{
    throw EReadError(QStringLiteral("Stream read error"));
}

// Lengths are stored as Int64, but a block's size is an Int32, so no item inside a block can be
// longer than this.
constexpr std::int64_t MaxContent = std::numeric_limits<std::int32_t>::max();

} // namespace

// --- enumerations ---

TTaggedReader::TTaggedNextEnumerator TTaggedReader::TTaggedNextEnumeratable::GetEnumerator() const
{
    return TTaggedNextEnumerator(*FReader, FTag, FIncludeCurrent);
}

TTaggedReader::TTaggedNextEnumerator TTaggedReader::TTaggedNextEnumeratable::begin() const
{
    TTaggedNextEnumerator e = GetEnumerator();
    // A range-for tests for the end before its first step, so the enumerator has to stand on its
    // first block, or be done, already here.
    ++e;
    return e;
}

TTaggedReader::TTaggedTillEnumerator TTaggedReader::TTaggedTillEnumeratable::GetEnumerator() const
{
    return TTaggedTillEnumerator(*FReader, FTag, FIncludeCurrent);
}

TTaggedReader::TTaggedTillEnumerator TTaggedReader::TTaggedTillEnumeratable::begin() const
{
    TTaggedTillEnumerator e = GetEnumerator();
    ++e;
    return e;
}

TTaggedReader::TTaggedNextEnumerator::TTaggedNextEnumerator(
    TTaggedReader &reader, std::int32_t tag, bool includeCurrent)
    : FReader(&reader)
    , FIncludeCurrent(includeCurrent)
    , FTag(tag)
{
}

bool TTaggedReader::TTaggedNextEnumerator::MoveNext()
{
    const bool first = FCurrentIndex < 0;
    // Only the first call may accept the block that is already current, and it does so without
    // moving the stream. Later calls use TryNext, which goes back on a different tag, so the loop
    // ends with the last matching block still current.
    if ((first && FIncludeCurrent && FReader->FBlockNum >= 0 && FReader->FBlockTag == FTag)
        || FReader->TryNext(FTag)) {
        ++FCurrentIndex;
        return true;
    }
    return false;
}

TTaggedReader::TTaggedNextEnumerator &TTaggedReader::TTaggedNextEnumerator::operator++()
{
    FDone = !MoveNext();
    return *this;
}

TTaggedReader::TTaggedTillEnumerator::TTaggedTillEnumerator(
    TTaggedReader &reader, std::int32_t tag, bool includeCurrent)
    : FReader(&reader)
    , FIncludeCurrent(includeCurrent)
    , FTag(tag)
{
}

bool TTaggedReader::TTaggedTillEnumerator::MoveNext()
{
    // The current block is taken once as the first item, from the start of its content even if
    // part of it was read before.
    if (FCurrentIndex < 0 && FIncludeCurrent && FReader->FBlockNum >= 0) {
        if (FReader->FStream->Position() > FReader->FBlockPos)
            FReader->FStream->SetPosition(FReader->FBlockPos);
    } else if (!FReader->NextBlock()) {
        return false;
    }
    ++FCurrentIndex;
    // The end block becomes current but is not yielded. Running out of blocks also ends the loop,
    // with the stream's last block still current.
    return FReader->FBlockTag != FTag;
}

TTaggedReader::TTaggedTillEnumerator &TTaggedReader::TTaggedTillEnumerator::operator++()
{
    FDone = !MoveNext();
    return *this;
}

// --- the reader ---

TTaggedReader::TTaggedReader(platform::rtl::TStream &stream)
    : FStream(&stream)
    , FVersion(stream.ReadSingle())
{
}

TTaggedReader::TTaggedReader(platform::rtl::TStream &stream, float version)
    : FStream(&stream)
    , FVersion(version)
{
}

std::int64_t TTaggedReader::BlockPosition() const
{
    // FBlockPos lies just after the header, so this is 0 on entering a block; before the first
    // block it is the plain stream position.
    return FStream->Position() - FBlockPos;
}

bool TTaggedReader::NextBlock()
{
    if (FStream->Position() >= FStream->Size())
        return false;
    // Goes by the block's bounds, not by where the reads stopped: with content at 12 and a size of
    // 20, the next header is at 32 and its content at 40.
    if (FBlockNum >= 0)
        FStream->SetPosition(FBlockPos + FBlockSze);
    if (FStream->Size() - FStream->Position() < 8)
        return false;
    const std::int32_t tag = FStream->ReadInt32();
    const std::int32_t size = FStream->ReadInt32();
    // A negative size would walk backwards for ever; one beyond the end is damage.
    if (size < 0 || size > FStream->Remaining())
        readError();
    // The lists hold the blocks before the current one, so their length equals FBlockNum and the
    // first block saves nothing. This follows the checks, so a header that raises leaves the
    // current block's fields unchanged.
    if (FBlockNum >= 0) {
        FBlockPoss.append(FBlockPos);
        FBlockSzes.append(FBlockSze);
        FBlockTags.append(FBlockTag);
    }
    ++FBlockNum;
    FBlockTag = tag;
    FBlockSze = size;
    FBlockPos = FStream->Position();
    return true;
}

bool TTaggedReader::PrevBlock()
{
    if (FBlockNum <= 0)
        return false;
    // The three lists are popped together, as NextBlock filled them. The stream returns to the
    // start of the content, so the block can be read again in full.
    FBlockPos = FBlockPoss.takeLast();
    FBlockSze = FBlockSzes.takeLast();
    FBlockTag = FBlockTags.takeLast();
    FStream->SetPosition(FBlockPos);
    --FBlockNum;
    return true;
}

// Reads the tag that lies after the current block's content and puts the position back. With no
// current block it first enters the first one, so the answer is then the second block's tag.
std::int32_t TTaggedReader::PeekTag()
{
    if (FBlockNum < 0 && !NextBlock())
        return -1;
    const std::int64_t at = FStream->Position();
    const std::int64_t end = FBlockPos + FBlockSze;
    if (at >= FStream->Size() || end + 4 >= FStream->Size())
        return -1;
    FStream->SetPosition(end);
    const std::int32_t tag = FStream->ReadInt32();
    FStream->SetPosition(at);
    return tag;
}

// When no block matches, the reader stays on the stream's last block; unlike TryNext, it does not
// go back to where it started.
bool TTaggedReader::SkipTill(std::int32_t tag, bool includeCurrent)
{
    if (includeCurrent && FBlockNum >= 0 && FBlockTag == tag)
        return true;
    while (NextBlock()) {
        if (FBlockTag == tag)
            return true;
    }
    return false;
}

// Enters the next block and steps back if the tag differs, so a caller can test for an optional
// block and, after False, go on reading the current one.
bool TTaggedReader::TryNext(std::int32_t tag)
{
    const std::int64_t at = FStream->Position();
    const std::int32_t num = FBlockNum;
    const std::int64_t pos = FBlockPos;
    const std::int32_t size = FBlockSze;
    const std::int32_t oldTag = FBlockTag;
    if (!NextBlock()) {
        FStream->SetPosition(at);
        return false;
    }
    if (FBlockTag == tag)
        return true;
    // PrevBlock can undo the step only if a block was saved. Before the first block there was
    // none, so the fields are put back by hand and FBlockNum is -1 again.
    if (num >= 0) {
        PrevBlock();
    } else {
        FBlockNum = num;
        FBlockPos = pos;
        FBlockSze = size;
        FBlockTag = oldTag;
    }
    FStream->SetPosition(at);
    return false;
}

TTaggedReader::TTaggedNextEnumeratable TTaggedReader::AllNext(std::int32_t tag, bool includeCurrent)
{
    return TTaggedNextEnumeratable(tag, *this, includeCurrent);
}

TTaggedReader::TTaggedTillEnumeratable TTaggedReader::AllTill(std::int32_t tag, bool includeCurrent)
{
    return TTaggedTillEnumeratable(tag, *this, includeCurrent);
}

// Moves only while no block has been entered. False means that the stream holds no block to enter,
// which the typed reads answer with a default.
bool TTaggedReader::ensureBlock()
{
    return FBlockNum >= 0 || NextBlock();
}

std::int64_t TTaggedReader::readLength()
{
    const std::int64_t length = FStream->ReadInt64();
    // Checked before the caller allocates or seeks. Remaining is taken after the eight length
    // bytes, so an item may reach the stream's end exactly.
    if (length < 0 || length > MaxContent || length > FStream->Remaining())
        readError();
    return length;
}

std::uint8_t TTaggedReader::ReadByte()
{
    return ensureBlock() ? FStream->ReadByte() : 0;
}

std::int16_t TTaggedReader::ReadInt16()
{
    return ensureBlock() ? FStream->ReadInt16() : 0;
}

std::uint16_t TTaggedReader::ReadUInt16()
{
    return ensureBlock() ? FStream->ReadUInt16() : 0;
}

std::int32_t TTaggedReader::ReadInt32()
{
    return ensureBlock() ? FStream->ReadInt32() : 0;
}

std::uint32_t TTaggedReader::ReadUInt32()
{
    return ensureBlock() ? FStream->ReadUInt32() : 0;
}

std::int64_t TTaggedReader::ReadInt64()
{
    return ensureBlock() ? FStream->ReadInt64() : 0;
}

std::uint64_t TTaggedReader::ReadUInt64()
{
    return ensureBlock() ? FStream->ReadUInt64() : 0;
}

float TTaggedReader::ReadSingle()
{
    return ensureBlock() ? FStream->ReadSingle() : 0.0f;
}

double TTaggedReader::ReadDouble()
{
    return ensureBlock() ? FStream->ReadDouble() : 0.0;
}

bool TTaggedReader::ReadBool()
{
    return ensureBlock() && FStream->ReadBoolean();
}

platform::rtl::TDateTime TTaggedReader::ReadDateTime()
{
    const double value = ReadDouble();
    return value < 0 ? 0 : value;
}

platform::rtl::TDateTime TTaggedReader::ReadTimeStamp()
{
    if (!ensureBlock())
        return 0;
    const QByteArray raw = FStream->ReadBytes(7);
    // The bytes are year low, year high, month, day, hour, minute, second: E8 07 gives 0x07E8, the
    // year 2024. The casts keep bytes from 0x80 up from turning negative where char is signed.
    const int year = static_cast<unsigned char>(raw[0]) | static_cast<unsigned char>(raw[1]) << 8;
    if (year == 0x8000)
        return 0;
    return platform::rtl::EncodeDateTime(year, static_cast<unsigned char>(raw[2]),
        static_cast<unsigned char>(raw[3]), static_cast<unsigned char>(raw[4]),
        static_cast<unsigned char>(raw[5]), static_cast<unsigned char>(raw[6]), 0);
}

QString TTaggedReader::ReadString()
{
    if (!ensureBlock())
        return QString();
    const std::int32_t n = FStream->ReadInt32();
    if (n <= 0)
        return QString();
    return QString::fromUtf8(FStream->ReadBytes(n));
}

QPoint TTaggedReader::ReadTPoint()
{
    if (!ensureBlock())
        return QPoint(0, 0);
    // x is read in its own statement because C++ does not fix the order in which arguments are
    // evaluated, and y follows x in the stream.
    const int x = FStream->ReadInt32();
    return QPoint(x, FStream->ReadInt32());
}

platform::canvas::TRect TTaggedReader::ReadTRect()
{
    if (!ensureBlock())
        return platform::canvas::Rect(0, 0, 1, 1);
    platform::canvas::TRect r;
    r.Left = FStream->ReadInt32();
    r.Top = FStream->ReadInt32();
    r.Right = FStream->ReadInt32();
    r.Bottom = FStream->ReadInt32();
    return r;
}

void TTaggedReader::ReadTFont(std::unique_ptr<platform::canvas::TFont> &font)
{
    if (!ensureBlock())
        return;
    if (!font)
        font = std::make_unique<platform::canvas::TFont>();
    ReadTFont(*font);
}

void TTaggedReader::ReadTFont(platform::canvas::TFont &font)
{
    if (!ensureBlock())
        return;
    const QString name = ReadString();
    const std::int32_t size = FStream->ReadInt32();
    const std::int32_t color = FStream->ReadInt32();
    platform::canvas::TFontStyles style = 0;
    if (FStream->ReadBoolean())
        style |= platform::canvas::fsBold;
    if (FStream->ReadBoolean())
        style |= platform::canvas::fsItalic;
    if (FStream->ReadBoolean())
        style |= platform::canvas::fsUnderline;
    // The font is changed only after all reads have succeeded, so a read that raises leaves it as
    // it was.
    font.Name = name;
    font.SetSize(size);
    font.Color = color;
    font.Style = style;
}

std::unique_ptr<TGraphic> TTaggedReader::ReadGraphic()
{
    if (!ensureBlock())
        return nullptr;
    std::unique_ptr<TGraphic> graphic;
    switch (FStream->ReadByte()) {
    case 1:
        graphic = std::make_unique<TMetafile>();
        break;
    case 2:
        graphic = std::make_unique<TBitmapGraphic>();
        break;
    case 3:
        graphic = std::make_unique<TJPEGImage>();
        break;
    case 4:
        graphic = std::make_unique<TPngImage>();
        break;
    default:
        // The writer puts a length after every kind, 0 for none: skip it and its bytes, so
        // that the values after the picture are read from their own place.
        FStream->Seek(readLength(), platform::rtl::TSeekOrigin::soCurrent);
        return nullptr;
    }
    const QByteArray compressed = FStream->ReadBytes(readLength());
    graphic->LoadFromBytes(ZDecompress(compressed));
    return graphic;
}

std::unique_ptr<TGraphic> TTaggedReader::ReadJpgOrPng()
{
    if (!ensureBlock())
        return nullptr;
    const std::uint8_t kind = FStream->ReadByte();
    // The length is read whatever the kind, so the stream stands after the item even when there is
    // no picture.
    const std::int64_t length = readLength();
    if (length == 0)
        return nullptr;
    const QByteArray bytes = FStream->ReadBytes(length);
    std::unique_ptr<TGraphic> graphic;
    if (kind == 3)
        graphic = std::make_unique<TJPEGImage>();
    else
        graphic = std::make_unique<TPngImage>();
    graphic->LoadFromBytes(bytes);
    return graphic;
}

std::unique_ptr<platform::rtl::TMemoryStream> TTaggedReader::ReadZiped()
{
    if (!ensureBlock())
        return nullptr;
    // The inflated bytes become the stream's own buffer: no second copy of a large item.
    auto result = std::make_unique<platform::rtl::TMemoryStream>(
        ZDecompress(FStream->ReadBytes(readLength())));
    // The caller has to go back to position 0 before reading from the result.
    result->Seek(0, platform::rtl::TSeekOrigin::soEnd);
    return result;
}

} // namespace plan
