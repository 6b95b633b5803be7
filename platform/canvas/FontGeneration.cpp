#include "platform/canvas/FontGeneration.h"

#include <QGuiApplication>

#include <atomic>
#include <mutex>

namespace platform::canvas {

namespace {

std::atomic<unsigned> generation { 1 };
// The application whose font changes are counted; null before the first call and after it
// ended, so that a later application is watched again.
std::atomic<const QGuiApplication *> watched { nullptr };

void watch(QGuiApplication *AApplication)
{
    static std::mutex lock;
    std::lock_guard guard(lock);
    if (watched.load(std::memory_order_acquire) == AApplication)
        return;
    QObject::connect(AApplication, &QGuiApplication::fontDatabaseChanged, AApplication,
        [] { generation.fetch_add(1, std::memory_order_acq_rel); }, Qt::DirectConnection);
    QObject::connect(AApplication, &QObject::destroyed, [] {
        watched.store(nullptr, std::memory_order_release);
        generation.fetch_add(1, std::memory_order_acq_rel);
    });
    // Fonts built before it was watched may predate a change it has not counted.
    generation.fetch_add(1, std::memory_order_acq_rel);
    watched.store(AApplication, std::memory_order_release);
}

} // namespace

unsigned FontDatabaseGeneration()
{
    QGuiApplication *application = qGuiApp;
    if (application && watched.load(std::memory_order_acquire) != application)
        watch(application);
    return generation.load(std::memory_order_acquire);
}

} // namespace platform::canvas
