/*
 * Holds the data kind in one atomic byte that starts as Varnok; the release store pairs with the
 * acquire load.
 */
#include "sync/texts/SyncAppDataType.h"

#include <atomic>

namespace synchronisation {

namespace {
std::atomic<quint8> currentDataType { syncVarnokData };
}

TSyncAppDataType TSyncAppData::DataType()
{
    return static_cast<TSyncAppDataType>(currentDataType.load(std::memory_order_acquire));
}

void TSyncAppData::SetDataType(TSyncAppDataType value)
{
    currentDataType.store(value, std::memory_order_release);
}

} // namespace synchronisation
