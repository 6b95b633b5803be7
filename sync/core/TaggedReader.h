#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Streams.h"
#include "sync/core/StreamPrimitives.h"

#include <QString>
#include <QUuid>
#include <QtEndian>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace synchronisation {

class TTaggedReader;

// Steps of a loop over blocks (see TTaggedReader::AllNext and AllTill). Current is the
// count of steps made so far, -1 before the first.
class TTaggedBlockEnumerator
{
public:
    TTaggedBlockEnumerator(std::int32_t Tag, TTaggedReader *Reader, bool IncludeCurrent)
        : FReader(Reader)
        , FIncludeCurrent(IncludeCurrent)
        , FTag(Tag)
    {
    }
    virtual ~TTaggedBlockEnumerator() = default;
    virtual bool MoveNext() = 0;
    std::int32_t Current() const { return FCurrentIndex; }

protected:
    TTaggedReader *FReader;
    bool FIncludeCurrent;
    std::int32_t FCurrentIndex = -1;
    std::int32_t FTag;
};

// Reads a tagged stream written by TTaggedWriter. The reader moves forward and back by
// blocks and reads values at its position; value reads are not bounded by the current
// block, so a reader reads what it knows and leaves the rest to NextBlock. Short data
// raises platform::rtl::EReadError, as does a block header whose size is negative or
// reaches past the end of the stream. The reader owns the stream it opened or made itself.
// A stream held in memory is read straight from its bytes (see TStreamSource).
class TTaggedReader
{
public:
    class TNextEnumerator : public TTaggedBlockEnumerator
    {
    public:
        using TTaggedBlockEnumerator::TTaggedBlockEnumerator;
        bool MoveNext() override;
    };

    class TTillEnumerator : public TTaggedBlockEnumerator
    {
    public:
        using TTaggedBlockEnumerator::TTaggedBlockEnumerator;
        bool MoveNext() override;
    };

    // A range for loops: `for (int index : reader.AllNext(tag, false))`.
    template <typename TEnumerator> class TEnumeratable
    {
    public:
        TEnumeratable(std::int32_t Tag, TTaggedReader *Reader, bool IncludeCurrent)
            : FReader(Reader)
            , FIncludeCurrent(IncludeCurrent)
            , FTag(Tag)
        {
        }
        std::unique_ptr<TEnumerator> GetEnumerator() const
        {
            return std::make_unique<TEnumerator>(FTag, FReader, FIncludeCurrent);
        }

        class Iterator
        {
        public:
            explicit Iterator(std::unique_ptr<TEnumerator> Enumerator)
                : FEnumerator(std::move(Enumerator))
            {
                step();
            }
            Iterator() = default;
            std::int32_t operator*() const { return FEnumerator->Current(); }
            Iterator &operator++()
            {
                step();
                return *this;
            }
            bool operator!=(const Iterator &) const { return FEnumerator != nullptr; }

        private:
            void step()
            {
                if (!FEnumerator->MoveNext())
                    FEnumerator.reset();
            }
            std::unique_ptr<TEnumerator> FEnumerator;
        };
        Iterator begin() const { return Iterator(GetEnumerator()); }
        Iterator end() const { return Iterator(); }

    private:
        TTaggedReader *FReader;
        bool FIncludeCurrent;
        std::int32_t FTag;
    };
    using TNextEnumeratable = TEnumeratable<TNextEnumerator>;
    using TTillEnumeratable = TEnumeratable<TTillEnumerator>;

    // A new empty memory stream, owned; the caller fills Stream() and rewinds it.
    TTaggedReader();
    // The file at FilePath, owned; the version is its first 4 bytes.
    explicit TTaggedReader(const QString &FilePath);
    // The caller's stream at its position, not owned; the version is its next 4 bytes.
    explicit TTaggedReader(platform::rtl::TStream *Stream);
    // The caller's stream, not owned; the version is given and nothing is read.
    TTaggedReader(platform::rtl::TStream *Stream, float Version);
    virtual ~TTaggedReader();
    TTaggedReader(const TTaggedReader &) = delete;
    TTaggedReader &operator=(const TTaggedReader &) = delete;

    // Moves to the next block; false at the end (the reader then stays where it was).
    bool NextBlock();
    bool NextTag() { return NextBlock(); }
    // Returns to the block before the current one; false at the first block.
    bool PrevBlock();
    bool PrevTag() { return PrevBlock(); }
    // The tag of the block after the current one without moving; -1 when there is none.
    std::int32_t PeekTag();
    // Moves forward to the next block with Tag (or stays on the current one with
    // IncludeCurrent); false at the end.
    bool SkipTill(std::int32_t Tag, bool IncludeCurrent);
    // Moves to the next block only when it has Tag; otherwise nothing changes.
    bool TryNext(std::int32_t Tag);
    // The run of consecutive blocks with Tag; the reader stays on the last of them.
    TNextEnumeratable AllNext(std::int32_t Tag, bool IncludeCurrent)
    {
        return TNextEnumeratable(Tag, this, IncludeCurrent);
    }
    // Every block up to the first with Tag, which becomes the current block.
    TTillEnumeratable AllTill(std::int32_t Tag, bool IncludeCurrent)
    {
        return TTillEnumeratable(Tag, this, IncludeCurrent);
    }

    // The numbers are taken straight out of memory inline when the stream is held there.
    std::uint8_t ReadByte()
    {
        std::uint8_t value;
        return takeFixed(value) ? value : StreamReadByte(FSource);
    }
    std::int16_t ReadInt16()
    {
        std::int16_t value;
        return takeFixed(value) ? value : StreamReadInt16(FSource);
    }
    std::int32_t ReadInt32()
    {
        std::int32_t value;
        return takeFixed(value) ? value : StreamReadInt32(FSource);
    }
    std::int64_t ReadInt64()
    {
        std::int64_t value;
        return takeFixed(value) ? value : StreamReadInt64(FSource);
    }
    std::uint16_t ReadUInt16()
    {
        std::uint16_t value;
        return takeFixed(value) ? value : StreamReadUInt16(FSource);
    }
    std::uint32_t ReadUInt32()
    {
        std::uint32_t value;
        return takeFixed(value) ? value : StreamReadUInt32(FSource);
    }
    std::uint64_t ReadUInt64()
    {
        std::uint64_t value;
        return takeFixed(value) ? value : StreamReadUInt64(FSource);
    }
    float ReadSingle();
    double ReadDouble()
    {
        std::uint64_t value;
        return takeFixed(value) ? std::bit_cast<double>(value) : StreamReadDouble(FSource);
    }
    bool ReadBool()
    {
        std::uint8_t value;
        return takeFixed(value) ? value != 0 : StreamReadBool(FSource);
    }
    platform::rtl::TDateTime ReadDateTime();
    platform::rtl::TDateTime ReadTimeStamp();
    QUuid ReadGuID();
    // Lower case, 36 characters, without braces.
    QString ReadGuIDAsString();
    QString ReadString();
    // The caller owns the stream, which is positioned at 0.
    std::unique_ptr<platform::rtl::TMemoryStream> ReadStream();

    std::int64_t BlockPosition() const;
    std::int32_t BlockSize() const { return FBlockSze; }
    std::int32_t BlockTag() const { return FBlockTag; }
    std::int32_t CurrentTag() const { return FBlockTag; }
    std::int32_t BlockNumber() const { return FBlockNum; }
    float Version() const { return FVersion; }
    platform::rtl::TStream *Stream() const { return FStream; }

protected:
    // Moves to the first block when none is current yet; false when there is none.
    bool CheckBlock() { return FBlockNum >= 0 || NextBlock(); }
    const TStreamSource &Source() const { return FSource; }

private:
    // Moves to the first block when needed, then takes a number straight out of memory;
    // false (nothing taken) when the stream is not held there or is too short.
    template <typename T> bool takeFixed(T &Value)
    {
        CheckBlock();
        const char *bytes = FSource.Take(sizeof(T));
        if (!bytes)
            return false;
        Value = qFromLittleEndian<T>(bytes);
        return true;
    }
    void readBlockHeader();
    std::int64_t blockEnd() const { return FBlockPos + FBlockSze; }

    bool FOwnsStream = false;
    platform::rtl::TStream *FStream = nullptr;
    TStreamSource FSource;
    float FVersion = 0;
    // The last blocks read, for PrevBlock, each in the slot of its number modulo
    // HistorySize; a block no longer kept is found again by walking the headers from the
    // first block.
    struct TBlock
    {
        std::int64_t Pos = 0;
        std::int32_t Sze = 0;
        std::int32_t Tag = 0;
        std::int32_t Num = -1;
    };
    static constexpr int HistorySize = 64;
    TBlock blockAt(std::int32_t Number) const;
    std::array<TBlock, HistorySize> FHistory;
    // Where the first block's data begins; -1 before the first block.
    std::int64_t FFirstPos = -1;
    std::int64_t FBlockPos = 0;
    std::int32_t FBlockSze = 0;
    std::int32_t FBlockTag = 0;
    std::int32_t FBlockNum = -1;
    // The date bytes (year, month, day) of time stamps read from memory before, with the
    // value of that day, each in the slot its date bytes give (stampSlot); 0 (no valid
    // date) in an empty slot.
    struct TStampDay
    {
        std::uint32_t Date = 0;
        double Day = 0;
    };
    static constexpr int StampDays = 64;
    static std::size_t stampSlot(std::uint32_t Date)
    {
        // Year, month and day as one running count, so that days in a row take slots in a row.
        const std::uint32_t year = Date & 0xFFFF, month = (Date >> 16) & 0xFF, day = Date >> 24;
        return std::size_t((year * 12 + month) * 31 + day) % StampDays;
    }
    std::unique_ptr<TStampDay[]> FStampDays;
};

} // namespace synchronisation
