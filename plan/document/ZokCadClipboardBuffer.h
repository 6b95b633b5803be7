#pragma once

#include "platform/rtl/Streams.h"

#include <QByteArray>

#include <cstdint>
#include <cstring>

namespace plan {

// A memory stream for writing many small items: the bytes are held in a block that grows by
// doubling, so that a write is a copy into room already there. It reads, seeks, fills gaps
// and bounds its writes like TMemoryStream (MaxGap, MaxSize), so what is written is the same.
// The bytes written can be handed out without a copy (Data); the stream then writes its next
// bytes into a second block, and takes the first back once nobody else holds it.
class TClipboardWriteBuffer final : public platform::rtl::TStream
{
public:
    TClipboardWriteBuffer() = default;

    std::int64_t Read(void *buffer, std::int64_t count) override;
    std::int64_t Write(const void *buffer, std::int64_t count) override
    {
        // Appending within the room is nearly every write: small items copied straight in.
        if (count > 0 && FPosition == FSize && count <= FRoom - FSize) {
            char *to = FBytes + FSize;
            switch (count) {
            case 1:
                std::memcpy(to, buffer, 1);
                break;
            case 2:
                std::memcpy(to, buffer, 2);
                break;
            case 4:
                std::memcpy(to, buffer, 4);
                break;
            case 8:
                std::memcpy(to, buffer, 8);
                break;
            default:
                std::memcpy(to, buffer, size_t(count));
            }
            FSize += count;
            FPosition = FSize;
            return count;
        }
        return writeElsewhere(buffer, count);
    }
    std::int64_t Seek(std::int64_t offset, platform::rtl::TSeekOrigin origin) override;
    std::int64_t Size() const override { return FSize; }
    void SetSize(std::int64_t newSize) override;
    std::int64_t Position() const override { return FPosition; }

    // The bytes written; valid until the next write, resize or Clear.
    const char *Bytes() const { return FBlock.constData(); }
    // The bytes written, sharing the stream's block. Writes after this go to a copy.
    QByteArray Data();
    // Empties and rewinds the stream; a block nobody else holds is kept for the next writes.
    void Clear();
    // Empties and rewinds the stream and lets its blocks go.
    void Release();

private:
    // The writes that do not append within the room.
    std::int64_t writeElsewhere(const void *buffer, std::int64_t count);
    // Makes the block hold at least ASize bytes, of its own.
    void reserve(std::int64_t ASize);
    // Writes go into the block, as far as it reaches.
    void takeBlock();

    // The block written into, and the one handed out before it (kept while others hold it).
    QByteArray FBlock, FSpare;
    // FBlock's bytes while it is the stream's alone, and how many it holds (0 otherwise).
    char *FBytes = nullptr;
    std::int64_t FRoom = 0;
    std::int64_t FSize = 0;
    std::int64_t FPosition = 0;
};

} // namespace plan
