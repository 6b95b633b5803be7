#pragma once

#include "platform/rtl/Streams.h"

#include <QByteArray>

#include <cstdint>

namespace plan {

// A memory stream for writing many small items: the bytes are held in a block that grows by
// doubling, so that a write is a copy into room already there. It reads, seeks, fills gaps
// and bounds its writes like TMemoryStream (MaxGap, MaxSize), so what is written is the same.
class TClipboardWriteBuffer final : public platform::rtl::TStream
{
public:
    TClipboardWriteBuffer() = default;

    std::int64_t Read(void *buffer, std::int64_t count) override;
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, platform::rtl::TSeekOrigin origin) override;
    std::int64_t Size() const override { return FSize; }
    void SetSize(std::int64_t newSize) override;
    std::int64_t Position() const override { return FPosition; }

    // The bytes written; valid until the next write, resize or Clear.
    const char *Bytes() const { return FBlock.constData(); }
    // Empties and rewinds the stream; the block is kept for the next writes.
    void Clear();
    // Empties and rewinds the stream and frees the block.
    void Release();

private:
    // Makes the block hold at least ASize bytes.
    void reserve(std::int64_t ASize);

    QByteArray FBlock;
    std::int64_t FSize = 0;
    std::int64_t FPosition = 0;
};

} // namespace plan
