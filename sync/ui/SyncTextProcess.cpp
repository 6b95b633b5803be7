#include "sync/ui/SyncTextProcess.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mutex>

namespace synchronisation {

namespace {

std::mutex factoryMutex;

TSyncTextProcessFactory &factory()
{
    static TSyncTextProcessFactory value;
    return value;
}

} // namespace

TSyncTextProcess::TSyncTextProcess(TSyncStorage *Storage, int Language)
    : FStorage(Storage)
    , FLanguage(Language)
{
}

TSyncTextProcess::~TSyncTextProcess()
{
    // Normally done by the holder's deleter while the derived part still exists.
    WaitFor();
}

void TSyncTextProcess::WaitFor()
{
    *FAlive = false;
    if (FThread.joinable())
        FThread.join();
}

void TSyncTextProcess::Start(TFinished Finished)
{
    FFinished = std::move(Finished);
    FThread = std::thread([this] { run(); });
}

void TSyncTextProcess::run()
{
    try {
        Execute();
    } catch (...) {
        FFailed = true;
    }
    // The last thing the thread does: hand the end to the main thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive = FAlive] {
            // A copy: the handler may free the process.
            if (TFinished finished = *alive ? FFinished : TFinished())
                finished(this);
        },
        Qt::QueuedConnection);
}

void SetSyncTextProcessFactory(TSyncTextProcessFactory Factory)
{
    const std::lock_guard<std::mutex> lock(factoryMutex);
    factory() = std::move(Factory);
}

std::shared_ptr<TSyncTextProcess> CreateSyncTextProcess(TSyncStorage *Storage, int Language)
{
    TSyncTextProcessFactory make;
    {
        const std::lock_guard<std::mutex> lock(factoryMutex);
        make = factory();
    }
    std::unique_ptr<TSyncTextProcess> made = make ? make(Storage, Language) : nullptr;
    if (!made)
        return nullptr;
    return std::shared_ptr<TSyncTextProcess>(made.release(), [](TSyncTextProcess *Process) {
        Process->WaitFor();
        delete Process;
    });
}

} // namespace synchronisation
