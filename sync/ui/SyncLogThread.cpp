/*
 * Runs a storage's log fetch on its own thread and reports the outcome on the main thread. Two
 * atomic flags join the sides: Wait sets FDropped to silence the callbacks, and Execute sets
 * FFinished as its last step to end Wait's loop.
 */
#include "sync/ui/SyncLogThread.h"

#include "platform/threads/MainThread.h"
#include "sync/core/SyncStorage.h"
#include "sync/utils/ProgramLog.h"

#include <QCoreApplication>
#include <QThread>

namespace synchronisation {

TSyncLogThread::TSyncLogThread(TSyncLogReceiver Callback, TSyncLogFailure Failure,
    std::function<void()> Done, std::shared_ptr<TSyncStorage> Storage)
    : FCallback(std::move(Callback))
    , FFailure(std::move(Failure))
    , FDone(std::move(Done))
    , FStorage(std::move(Storage))
{
    // Started in the body, when every member is initialised, because Execute reads them at once.
    FThread = std::thread([this] { Execute(); });
}

TSyncLogThread::~TSyncLogThread()
{
    Wait();
}

void TSyncLogThread::Wait()
{
    FDropped = true;
    // The storage hands its text to the main thread and waits for it there.
    while (!FFinished.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::yieldCurrentThread();
    }
    // Not joinable on a second call, as when the destructor follows an explicit Wait.
    if (FThread.joinable())
        FThread.join();
}

void TSyncLogThread::Execute()
{
    std::shared_ptr<TSyncStorage> storage = FStorage;
    QString failureClass;
    QString failureMessage;
    bool failed = false;
    try {
        storage->DebugLog([this, storage](const QString &Line) {
            if (!FDropped && FCallback)
                FCallback(storage, Line);
        });
    } catch (const std::exception &ex) {
        failed = true;
        failureClass = ExceptionClassName(ex);
        failureMessage = ExceptionMessage(ex);
    } catch (...) {
        failed = true;
        // Such an exception has no class to name, so failureClass stays empty.
        failureMessage = QStringLiteral("Unbekannter Fehler");
    }
    // The storage goes back to the main thread, where the last holder may free it.
    auto failure = FFailure;
    auto done = FDone;
    FStorage.reset();
    platform::threads::RunOnMainThread(
        [this, storage, failed, failure, done, failureClass, failureMessage]() mutable {
            if (!FDropped) {
                if (failed && failure)
                    failure(failureClass, failureMessage);
                if (done)
                    done();
            }
            storage.reset();
        },
        true);
    // Set after the hand-over, so a Wait in progress keeps processing events until then.
    FFinished = true;
}

} // namespace synchronisation
