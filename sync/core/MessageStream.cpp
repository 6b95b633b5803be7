/*
 * Serves reads from a borrowed memory block through one shared position: Read advances it, Seek
 * moves it, and Write and SetSize throw without touching it.
 */
#include "sync/core/MessageStream.h"

#include "platform/rtl/Exception.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace synchronisation {

using platform::rtl::TSeekOrigin;

namespace {

[[noreturn]] void throwReadOnly()
{
    throw platform::rtl::EStreamError(QStringLiteral("TMessageStream ist nur lesend!"));
}

} // namespace

// A null block counts as size 0 whatever Size says, so Read returns before it could copy from a
// null pointer.
TMessageStream::TMessageStream(const void *Data, std::int64_t Size)
    : FData(static_cast<const char *>(Data))
    , FSize(Data ? std::max<std::int64_t>(0, Size) : 0)
{
}

std::int64_t TMessageStream::Read(void *buffer, std::int64_t count)
{
    // Negative after a Seek past the end, which is allowed; the test below then makes Read return
    // 0.
    const std::int64_t available = FSize - FPosition;
    if (count <= 0 || available <= 0)
        return 0;
    const std::int64_t n = std::min(count, available);
    std::memcpy(buffer, FData + FPosition, std::size_t(n));
    FPosition += n;
    return n;
}

std::int64_t TMessageStream::Write(const void *, std::int64_t)
{
    throwReadOnly();
}

std::int64_t TMessageStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent)
        base = FPosition;
    else if (origin == TSeekOrigin::soEnd)
        base = FSize;
    // Tested before adding, because signed overflow is undefined. Neither base is negative, so a
    // negative offset cannot overflow.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset)
        || base + offset < 0)
        throw platform::rtl::EStreamError(QStringLiteral("Invalid stream position"));
    FPosition = base + offset;
    return FPosition;
}

void TMessageStream::SetSize(std::int64_t)
{
    throwReadOnly();
}

} // namespace synchronisation
