#include "sync/core/SyncRunRegister.h"

#include "platform/threads/MainThread.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTypes.h"

#include <QCoreApplication>

#include <condition_variable>
#include <mutex>

namespace synchronisation::SyncRunRegister {

namespace {

std::mutex lock;
std::condition_variable ended;
std::unique_ptr<TSyncProcess> current;
bool currentEnded = false;

// Waits for the registered run's MarkEnded. The main thread keeps delivering its posted
// calls meanwhile: a blocking hand-over of the run would otherwise wait for us forever. It
// sleeps until the next posted call or the end (MarkEnded posts one), so each hand-over is
// served at once rather than after a polling pause.
void waitForEnd()
{
    const bool serveEvents
        = platform::threads::IsMainThread() && QCoreApplication::instance() != nullptr;
    std::unique_lock guard(lock);
    while (current && !currentEnded) {
        if (serveEvents) {
            guard.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            guard.lock();
        } else {
            ended.wait(guard);
        }
    }
}

// Frees an ended run after its thread has returned from its last line.
std::unique_ptr<TSyncProcess> takeEnded(std::unique_lock<std::mutex> &guard)
{
    if (!current || !currentEnded)
        return nullptr;
    currentEnded = false;
    std::unique_ptr<TSyncProcess> old = std::move(current);
    guard.unlock();
    old->wait();
    guard.lock();
    return old;
}

} // namespace

void Start(std::unique_ptr<TSyncProcess> Process)
{
    std::unique_ptr<TSyncProcess> old;
    {
        std::unique_lock guard(lock);
        old = takeEnded(guard);
        if (current)
            throw ESyncException(QStringLiteral("A synchronisation is already running."));
        current = std::move(Process);
        currentEnded = false;
        current->start();
    }
}

void MarkEnded(TSyncProcess *Process)
{
    std::lock_guard guard(lock);
    if (current.get() == Process) {
        currentEnded = true;
        ended.notify_all();
        // Wakes a main thread that waits for the end among its events.
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] {}, Qt::QueuedConnection);
    }
}

bool IsRunning()
{
    std::lock_guard guard(lock);
    return current && !currentEnded;
}

TSyncProcess *Current()
{
    std::lock_guard guard(lock);
    return current.get();
}

void WaitAndFree()
{
    waitForEnd();
    std::unique_ptr<TSyncProcess> old;
    std::unique_lock guard(lock);
    old = takeEnded(guard);
}

void CancelAndWait()
{
    {
        std::lock_guard guard(lock);
        if (current && !currentEnded)
            current->Cancel(false, QString());
    }
    WaitAndFree();
}

} // namespace synchronisation::SyncRunRegister
