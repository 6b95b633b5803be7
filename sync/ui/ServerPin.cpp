/*
 * Builds PIN text from the kernel's random source: 32-bit words from getrandom are reduced without
 * bias to an index, and each index picks one PIN character.
 */
#include "sync/ui/ServerPin.h"

#include "platform/rtl/Exception.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>

namespace synchronisation {

namespace {

std::uint32_t randomWord()
{
    std::uint32_t word = 0;
    for (;;) {
        const ssize_t got = getrandom(&word, sizeof word, 0);
        if (got == ssize_t(sizeof word))
            return word;
        // An interrupted call (EINTR) or a short read falls through, and the whole word is drawn
        // again.
        if (got < 0 && errno != EINTR)
            throw platform::rtl::EOSError(
                QStringLiteral("The system's random source failed (%1)").arg(errno), errno);
    }
}

} // namespace

int CryptoRandomBelow(int Range)
{
    if (Range <= 1)
        return 0;
    // Words at or above the largest multiple of Range are drawn again, so every remainder
    // is equally likely.
    const std::uint64_t span = std::uint64_t(1) << 32;
    // For Range 62, 2^32 % 62 is 4, so limit is 4294967292 and only the top four words are
    // redrawn.
    const std::uint64_t limit = span - span % std::uint64_t(Range);
    for (;;) {
        const std::uint64_t value = randomWord();
        if (value < limit)
            return int(value % std::uint64_t(Range));
    }
}

QString RandomPinText(int Count, int ExtraRange)
{
    constexpr int characters = sizeof(ServerPinCharacters) - 1;
    // Count 8 with ExtraRange 5 gives 8 to 12 characters.
    if (ExtraRange > 0)
        Count += CryptoRandomBelow(ExtraRange);
    QString text;
    text.reserve(Count);
    for (int i = 0; i < Count; ++i)
        text += QLatin1Char(ServerPinCharacters[CryptoRandomBelow(characters)]);
    return text;
}

} // namespace synchronisation
