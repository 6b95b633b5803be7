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
            if (*alive && FFinished)
                FFinished(this);
        },
        Qt::QueuedConnection);
}

void SetSyncTextProcessFactory(TSyncTextProcessFactory Factory)
{
    const std::lock_guard<std::mutex> lock(factoryMutex);
    factory() = std::move(Factory);
}

std::unique_ptr<TSyncTextProcess> CreateSyncTextProcess(TSyncStorage *Storage, int Language)
{
    TSyncTextProcessFactory make;
    {
        const std::lock_guard<std::mutex> lock(factoryMutex);
        make = factory();
    }
    return make ? make(Storage, Language) : nullptr;
}

} // namespace synchronisation
