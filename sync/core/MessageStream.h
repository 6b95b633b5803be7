#pragma once

#include "platform/rtl/Streams.h"

#include <cstdint>

namespace synchronisation {

// A read-only stream over a received message's data block. Nothing is copied: the stream
// is valid only while the block lives. Writing or resizing raises
// platform::rtl::EStreamError "TMessageStream ist nur lesend!".
class TMessageStream : public platform::rtl::TStream
{
public:
    TMessageStream(const void *Data, std::int64_t Size);

    std::int64_t Read(void *buffer, std::int64_t count) override;
    std::int64_t Write(const void *buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, platform::rtl::TSeekOrigin origin) override;
    std::int64_t Size() const override { return FSize; }
    void SetSize(std::int64_t newSize) override;
    std::int64_t Position() const override { return FPosition; }

    // The bytes the stream reads (Size() of them).
    const char *Data() const { return FData; }
    // As platform::rtl::TMemoryStream::Take.
    const char *Take(std::int64_t count)
    {
        if (count < 0 || count > FSize - FPosition)
            return nullptr;
        const char *bytes = FData + FPosition;
        FPosition += count;
        return bytes;
    }

private:
    const char *FData;
    std::int64_t FSize;
    std::int64_t FPosition = 0;
};

} // namespace synchronisation
