#pragma once

#include <QString>

#include <cstdint>

namespace synchronisation {

// A "major.minor" version; the minor parts compare as numbers (2.7 is older than 2.10).
struct TSyncVersion
{
    std::int32_t FMajor = 0;
    std::int32_t FMinor = 0;

    TSyncVersion() = default;
    TSyncVersion(std::int32_t Major, std::int32_t Minor)
        : FMajor(Major)
        , FMinor(Minor)
    {
    }
    // From "major.minor": a missing piece or one that is no integer gives 0; further pieces
    // are ignored.
    TSyncVersion(const QString &Text); // NOLINT: converts implicitly like the text form

    bool SameOrNewer(std::int32_t Major, std::int32_t Minor) const;
    bool OlderThan(std::int32_t Major, std::int32_t Minor) const;
};

} // namespace synchronisation
