/*
 * Holds one shared options object, created with its defaults on first use.
 */
#include "sync/core/SyncWindowOptions.h"

namespace synchronisation {

TSyncWindowOptions &SyncWindowOptions()
{
    static TSyncWindowOptions options;
    return options;
}

} // namespace synchronisation
