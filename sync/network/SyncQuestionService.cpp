/*
 * Keeps the one registered question service behind a lock; callers receive a shared pointer, so a
 * service replaced meanwhile lives until they release it.
 */
#include "sync/network/SyncQuestionService.h"

#include <mutex>

namespace synchronisation {

namespace {
std::mutex ServiceLock;
std::shared_ptr<ISyncQuestionService> Service;
} // namespace

void SetSyncQuestionService(std::shared_ptr<ISyncQuestionService> Value)
{
    std::lock_guard guard(ServiceLock);
    Service = std::move(Value);
}

std::shared_ptr<ISyncQuestionService> SyncQuestionService()
{
    std::lock_guard guard(ServiceLock);
    return Service;
}

} // namespace synchronisation
