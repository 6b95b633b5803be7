#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

// The fetch of a storage's device log outside the main thread. The thread holds the storage
// for as long as it runs, so a device that leaves meanwhile cannot free it under the fetch.
// The storage calls the callback on the main thread; a fetch that raises reports its failure
// there instead, and Done follows either way.
namespace synchronisation {

class TSyncStorage;

using TSyncLogReceiver
    = std::function<void(const std::shared_ptr<TSyncStorage> &Sender, const QString &Log)>;
using TSyncLogFailure = std::function<void(const QString &ClassName, const QString &Message)>;

class TSyncLogThread
{
public:
    // Starts the fetch. Every callback runs on the main thread.
    TSyncLogThread(TSyncLogReceiver Callback, TSyncLogFailure Failure, std::function<void()> Done,
        std::shared_ptr<TSyncStorage> Storage);
    // Waits for the fetch (see Wait).
    ~TSyncLogThread();
    TSyncLogThread(const TSyncLogThread &) = delete;
    TSyncLogThread &operator=(const TSyncLogThread &) = delete;

    bool Finished() const { return FFinished.load(); }
    // Waits until the fetch has ended; the main thread keeps serving the calls the fetch
    // hands to it meanwhile. Callbacks that were not yet called are dropped.
    void Wait();

private:
    void Execute();

    TSyncLogReceiver FCallback;
    TSyncLogFailure FFailure;
    std::function<void()> FDone;
    std::shared_ptr<TSyncStorage> FStorage;
    std::atomic<bool> FFinished { false };
    std::atomic<bool> FDropped { false };
    std::thread FThread;
};

} // namespace synchronisation
