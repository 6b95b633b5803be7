/*
 * Turns a plan into the bytes a device takes. One process-wide converter sits behind a mutex.
 * DevicePlanContent hands out plans already in the app format unchanged and sends others through
 * that converter, and it reports missing content or a failed conversion as ESaveFileException for
 * the plan's device path.
 */
#include "sync/diary/SyncPlanConverter.h"

#include "platform/rtl/Streams.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullMV.h"
#include "sync/utils/ProgramLog.h"
#include "sync/utils/SyncLog.h"

#include <mutex>

namespace synchronisation {

namespace {

std::mutex &bindingLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<ISyncPlanConverter> &bound()
{
    static std::shared_ptr<ISyncPlanConverter> converter;
    return converter;
}

} // namespace

void ISyncPlanConverter::RaiseVersion(std::int32_t Year)
{
    std::int32_t current = FVersion.load();
    // A failed exchange reloads current, so the loop also ends when another thread has stored the
    // same or a later year; the version is never lowered here.
    while (current < Year && !FVersion.compare_exchange_weak(current, Year)) { }
}

void SetSyncPlanConverter(std::shared_ptr<ISyncPlanConverter> Converter)
{
    std::lock_guard lock(bindingLock());
    bound() = std::move(Converter);
}

std::shared_ptr<ISyncPlanConverter> SyncPlanConverter()
{
    // The returned copy keeps the converter alive through a running conversion, even when another
    // one is bound meanwhile.
    std::lock_guard lock(bindingLock());
    return bound();
}

QByteArray DevicePlanContent(const TSyncFullMVPlan &Plan)
{
    const QString path = Plan.DeviceFilePath();
    platform::rtl::TStream *content = Plan.FileContent();
    if (!content || content->Size() == 0)
        throw ESaveFileException(path);
    try {
        if (Plan.IsAppFormatFile()) {
            content->SetPosition(0);
            return content->ReadBytes(content->Size());
        }
        const std::shared_ptr<ISyncPlanConverter> converter = SyncPlanConverter();
        if (!converter)
            throw ESyncException(QStringLiteral("No plan converter is bound."));
        // ToDeviceFormat reads from the current position, hence the rewind.
        content->SetPosition(0);
        return converter->ToDeviceFormat(*content);
    } catch (const std::exception &e) {
        // Outside data: the plan's row fails as a failed put does.
        LogMessage(syncLogErrors, QStringLiteral("TSyncFullMVPlan.DevicePlanContent"),
            path + QStringLiteral(": ") + ExceptionMessage(e));
        throw ESaveFileException(path);
    }
}

} // namespace synchronisation
