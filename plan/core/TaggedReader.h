#pragma once

#include "platform/canvas/Graphics.h"
#include "platform/rtl/DateTime.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <memory>

namespace platform::rtl {
class TStream;
class TMemoryStream;
} // namespace platform::rtl

namespace plan {

class TGraphic;

// Reads the plan's device format written by TTaggedWriter. The reader walks flat blocks
// (NextBlock, PrevBlock, SkipTill, TryNext, AllNext, AllTill); typed reads enter the first
// block when none is current and give the type's default when there is none, and read
// with exact reads (EReadError when the stream ends early). A block whose size is negative
// or beyond the bytes left raises EReadError, and so does a count or length beyond them.
// The stream is not owned.
class TTaggedReader
{
public:
    class TTaggedNextEnumerator;
    class TTaggedTillEnumerator;
    struct TTaggedEnumerationEnd
    {
    };

    // Consecutive blocks with the tag (for (int i : reader.AllNext(tag)) ...).
    struct TTaggedNextEnumeratable
    {
        TTaggedNextEnumeratable(std::int32_t tag, TTaggedReader &reader, bool includeCurrent)
            : FReader(&reader)
            , FIncludeCurrent(includeCurrent)
            , FTag(tag)
        {
        }
        TTaggedNextEnumerator GetEnumerator() const;
        TTaggedNextEnumerator begin() const;
        TTaggedEnumerationEnd end() const { return {}; }

        TTaggedReader *FReader;
        bool FIncludeCurrent;
        std::int32_t FTag;
    };

    // The following blocks up to the block with the end tag, which ends the loop current.
    struct TTaggedTillEnumeratable
    {
        TTaggedTillEnumeratable(std::int32_t tag, TTaggedReader &reader, bool includeCurrent)
            : FReader(&reader)
            , FIncludeCurrent(includeCurrent)
            , FTag(tag)
        {
        }
        TTaggedTillEnumerator GetEnumerator() const;
        TTaggedTillEnumerator begin() const;
        TTaggedEnumerationEnd end() const { return {}; }

        TTaggedReader *FReader;
        bool FIncludeCurrent;
        std::int32_t FTag;
    };

    // Both enumerators count the blocks they yield from 0 (Current).
    class TTaggedNextEnumerator
    {
    public:
        TTaggedNextEnumerator(TTaggedReader &reader, std::int32_t tag, bool includeCurrent);
        bool MoveNext();
        int Current() const { return FCurrentIndex; }
        int operator*() const { return FCurrentIndex; }
        TTaggedNextEnumerator &operator++();
        bool operator!=(TTaggedEnumerationEnd) const { return !FDone; }

    private:
        TTaggedReader *FReader;
        bool FIncludeCurrent;
        int FCurrentIndex = -1;
        std::int32_t FTag;
        bool FDone = false;
    };

    class TTaggedTillEnumerator
    {
    public:
        TTaggedTillEnumerator(TTaggedReader &reader, std::int32_t tag, bool includeCurrent);
        bool MoveNext();
        int Current() const { return FCurrentIndex; }
        int operator*() const { return FCurrentIndex; }
        TTaggedTillEnumerator &operator++();
        bool operator!=(TTaggedEnumerationEnd) const { return !FDone; }

    private:
        TTaggedReader *FReader;
        bool FIncludeCurrent;
        int FCurrentIndex = -1;
        std::int32_t FTag;
        bool FDone = false;
    };

    // Reads the version (a single) at the stream's position.
    explicit TTaggedReader(platform::rtl::TStream &stream);
    // Takes the version as given and reads nothing.
    TTaggedReader(platform::rtl::TStream &stream, float version);
    TTaggedReader(const TTaggedReader &) = delete;
    TTaggedReader &operator=(const TTaggedReader &) = delete;

    // Offset inside the current block.
    std::int64_t BlockPosition() const;
    std::int32_t BlockSize() const { return FBlockSze; }
    std::int32_t BlockTag() const { return FBlockTag; }
    // Number of the current block from 0; -1 before the first.
    std::int32_t BlockNum() const { return FBlockNum; }
    float Version() const { return FVersion; }
    platform::rtl::TStream &Stream() const { return *FStream; }

    // Moves to the next block (skipping what is left of the current one); False at the end
    // of the stream or when fewer than 8 bytes are left for a header.
    bool NextBlock();
    // Makes the previous block current again; False on the first block.
    bool PrevBlock();
    // The tag of the block after the current one, or -1; does not move.
    std::int32_t PeekTag();
    bool SkipTill(std::int32_t tag, bool includeCurrent = false);
    // Moves to the next block only when it has the tag.
    bool TryNext(std::int32_t tag);
    TTaggedNextEnumeratable AllNext(std::int32_t tag, bool includeCurrent = false);
    TTaggedTillEnumeratable AllTill(std::int32_t tag, bool includeCurrent = false);

    std::uint8_t ReadByte();
    std::int16_t ReadInt16();
    std::uint16_t ReadUInt16();
    std::int32_t ReadInt32();
    std::uint32_t ReadUInt32();
    std::int64_t ReadInt64();
    std::uint64_t ReadUInt64();
    float ReadSingle();
    double ReadDouble();
    bool ReadBool();
    // A negative value reads as 0.
    platform::rtl::TDateTime ReadDateTime();
    // The year 0x8000 reads as 0; a date that does not exist raises EConvertError.
    platform::rtl::TDateTime ReadTimeStamp();
    // A count of 0 or less is empty text.
    QString ReadString();
    QPoint ReadTPoint();
    // (0, 0, 1, 1) when there is no block.
    platform::canvas::TRect ReadTRect();
    // Creates the font when font is empty.
    void ReadTFont(std::unique_ptr<platform::canvas::TFont> &font);
    void ReadTFont(platform::canvas::TFont &font);
    // nullptr for kind 0 or an unknown kind (its length and bytes are skipped); damaged data
    // raises EZDecompressionError or EInvalidGraphic.
    std::unique_ptr<TGraphic> ReadGraphic();
    // A JPEG for kind 3, a PNG for any other kind; nullptr for length 0.
    std::unique_ptr<TGraphic> ReadJpgOrPng();
    // The inflated bytes, positioned at their end.
    std::unique_ptr<platform::rtl::TMemoryStream> ReadZiped();

private:
    bool ensureBlock();
    // An Int64 length checked against the bytes left and the 2 GiB limit.
    std::int64_t readLength();

    platform::rtl::TStream *FStream;
    float FVersion = 0;
    QList<std::int64_t> FBlockPoss;
    QList<std::int32_t> FBlockSzes;
    QList<std::int32_t> FBlockTags;
    std::int64_t FBlockPos = 0;
    std::int32_t FBlockSze = 0;
    std::int32_t FBlockTag = 0;
    std::int32_t FBlockNum = -1;
};

} // namespace plan
