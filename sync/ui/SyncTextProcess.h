#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace synchronisation {

class TSyncStorage;

// A transfer of the host's selectable text modules to the external storage in one language
// (1031 German, 1033 English). The product supplies the transfer (Execute); Start runs it in
// a thread of its own and, when it ends, calls the finish handler on the main thread with the
// result in FFailed, FCountTxt and FCountCat. Processes are held as CreateSyncTextProcess
// makes them: freeing one first waits for its thread (Execute belongs to the derived part,
// which must still exist while it runs), and a finish not yet delivered is dropped.
class TSyncTextProcess
{
public:
    using TFinished = std::function<void(TSyncTextProcess *Process)>;

    TSyncTextProcess(TSyncStorage *Storage, int Language);
    virtual ~TSyncTextProcess();
    TSyncTextProcess(const TSyncTextProcess &) = delete;
    TSyncTextProcess &operator=(const TSyncTextProcess &) = delete;

    // Runs Execute in the process's thread; Finished is called on the main thread.
    void Start(TFinished Finished);
    // Drops the finish call and waits for the thread to end.
    void WaitFor();

    TSyncStorage *Storage() const { return FStorage; }
    int Language() const { return FLanguage; }

    bool FFailed = false;
    int FCountTxt = 0;
    int FCountCat = 0;

protected:
    // The transfer itself, in the process's thread: sets the counts, raises or sets FFailed
    // on failure.
    virtual void Execute() = 0;

private:
    void run();

    TSyncStorage *FStorage;
    int FLanguage;
    TFinished FFinished;
    std::thread FThread;
    // Guards the main-thread call against a process freed before it is delivered.
    std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
};

// Makes the product's text process for a storage and a language; none when the product has
// no text transfer for it.
using TSyncTextProcessFactory
    = std::function<std::unique_ptr<TSyncTextProcess>(TSyncStorage *Storage, int Language)>;
// An empty function: no product text transfer.
void SetSyncTextProcessFactory(TSyncTextProcessFactory Factory);
// The product's process, freed by waiting for its thread first; none without a product
// transfer.
std::shared_ptr<TSyncTextProcess> CreateSyncTextProcess(TSyncStorage *Storage, int Language);

} // namespace synchronisation
