/*
 * Reads a version from text and compares it with a given one: the major part decides, and the
 * minor part counts when the majors are equal.
 */
#include "sync/utils/SyncVersion.h"

#include "platform/rtl/FloatFormat.h"

#include <QStringList>

namespace synchronisation {

TSyncVersion::TSyncVersion(const QString &Text)
{
    const QStringList pieces = Text.split(u'.');
    // value() tolerates an index past the end of the list, so "7" reads as 7.0.
    FMajor = platform::rtl::StrToIntDef(pieces.value(0), 0);
    FMinor = platform::rtl::StrToIntDef(pieces.value(1), 0);
}

bool TSyncVersion::SameOrNewer(std::int32_t Major, std::int32_t Minor) const
{
    return (FMajor == Major && FMinor >= Minor) || FMajor > Major;
}

bool TSyncVersion::OlderThan(std::int32_t Major, std::int32_t Minor) const
{
    return (FMajor == Major && FMinor < Minor) || FMajor < Major;
}

} // namespace synchronisation
