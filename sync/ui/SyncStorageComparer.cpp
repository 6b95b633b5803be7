/*
 * Orders two storages by display name, numbers by value; a null storage counts as an empty name,
 * and a natural comparison that throws falls back to text.
 */
#include "sync/ui/SyncStorageComparer.h"

#include "platform/rtl/NaturalCompare.h"
#include "sync/core/SyncStorage.h"

namespace synchronisation {

int TStorageComparer::Compare(const TSyncStorage *One, const TSyncStorage *Two) const
{
    const QString one = One ? One->DisplayName() : QString();
    const QString two = Two ? Two->DisplayName() : QString();
    try {
        return platform::rtl::StrCmpLogicalW(one, two);
    } catch (...) {
        return platform::rtl::CompareText(one, two);
    }
}

} // namespace synchronisation
