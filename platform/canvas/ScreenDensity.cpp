#include "platform/canvas/ScreenDensity.h"

#include "platform/rtl/MathUtils.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QThread>

namespace platform::canvas {

ScreenDensity::ScreenDensity(int pixelsPerInch)
    : FPixelsPerInch(pixelsPerInch > 0 ? pixelsPerInch : 96)
{
}

ScreenDensity::~ScreenDensity() = default;

void ScreenDensity::StorePixelsPerInch(int pixelsPerInch)
{
    if (pixelsPerInch > 0)
        FPixelsPerInch.store(pixelsPerInch, std::memory_order_relaxed);
}

const ScreenDensity &ConverterScreenDensity()
{
    static const FixedScreenDensity density(96);
    return density;
}

namespace {

// The primary screen's density. The connections live on a small context object that the
// application owns, so they end with the application; until one exists the value is 96.
class SystemDensity final : public ScreenDensity
{
public:
    // Attaches to the application's screens when called on its thread; elsewhere, or before
    // there is an application, the cached value stays as it is.
    void attachIfPossible()
    {
        if (FAttached.load(std::memory_order_acquire))
            return;
        auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        if (!app || QThread::currentThread() != app->thread())
            return;
        auto *watcher = new QObject(app);
        FWatcher = watcher;
        QObject::connect(watcher, &QObject::destroyed, [this] {
            FAttached.store(false, std::memory_order_release);
            StorePixelsPerInch(96);
        });
        QObject::connect(app, &QGuiApplication::primaryScreenChanged, watcher,
            [this](QScreen *screen) { follow(screen); });
        follow(QGuiApplication::primaryScreen());
        FAttached.store(true, std::memory_order_release);
    }

private:
    void follow(QScreen *screen)
    {
        QObject::disconnect(FScreenConnection);
        if (!screen) {
            StorePixelsPerInch(96);
            return;
        }
        storeDensity(screen->logicalDotsPerInchY());
        FScreenConnection = QObject::connect(screen, &QScreen::logicalDotsPerInchChanged,
            FWatcher.data(), [this](qreal dpi) { storeDensity(dpi); });
    }

    void storeDensity(qreal dpi)
    {
        // A screen that reports nonsense keeps the last usable density.
        if (dpi >= 1 && dpi <= 100000)
            StorePixelsPerInch(int(rtl::Round(dpi)));
    }

    std::atomic<bool> FAttached { false };
    QPointer<QObject> FWatcher;
    QMetaObject::Connection FScreenConnection;
};

} // namespace

const ScreenDensity &SystemScreenDensity()
{
    // Reachable for the whole run: controls keep a reference to it.
    static SystemDensity *density = new SystemDensity;
    density->attachIfPossible();
    return *density;
}

} // namespace platform::canvas
