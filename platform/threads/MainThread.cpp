#include "platform/threads/MainThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QtDebug>

#include <atomic>
#include <exception>

namespace platform::threads {

bool IsMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void RunOnMainThread(std::function<void()> f, bool blocking)
{
    if (IsMainThread()) {
        f();
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (blocking) {
        std::exception_ptr error;
        // The call's end, handed over once more through an atomic of our own: the wait itself
        // ends through Qt's semaphore, which a thread checker built into our code
        // does not see, so it would take the caller's later use of f and error for a race.
        std::atomic<bool> ended { false };
        QMetaObject::invokeMethod(
            app,
            [&f, &error, &ended] {
                try {
                    f();
                } catch (...) {
                    error = std::current_exception();
                }
                ended.store(true, std::memory_order_release);
            },
            Qt::BlockingQueuedConnection);
        (void)ended.load(std::memory_order_acquire);
        if (error)
            std::rethrow_exception(error);
        return;
    }
    QueueOnMainThread(std::move(f));
}

void QueueOnMainThread(std::function<void()> f)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        f();
        return;
    }
    // Nobody waits for a queued call, so its exceptions end here rather than in the event loop.
    QMetaObject::invokeMethod(
        app,
        [f = std::move(f)] {
            try {
                f();
            } catch (const std::exception &e) {
                qWarning("Call queued to the main thread failed: %s", e.what());
            } catch (...) {
                qWarning("Call queued to the main thread failed");
            }
        },
        Qt::QueuedConnection);
}

} // namespace platform::threads
