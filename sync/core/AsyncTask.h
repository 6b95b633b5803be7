#pragma once

#include <concepts>
#include <exception>
#include <functional>

namespace synchronisation {

// Fire-and-forget worker threads for slow work of the library's windows. The work runs on
// its own thread; every callback runs on the main (GUI) thread while the worker waits for
// it, and an exception a callback raises ends there. Any procedure may be empty and is then
// skipped. The caller keeps no reference: the thread frees itself and its procedures when
// it ends. Running workers are counted so the library can wait for them before it unloads.
class TAsyncTask
{
public:
    using TThreadProcedure = std::function<void()>;
    // Receives the work's exception, or nullptr when the work succeeded; the object is valid
    // only during the call.
    using TThreadFinish = std::function<void(const std::exception *Ex)>;

    static void Run(TThreadProcedure Exceute, TThreadFinish Finish);
};

class TAsync
{
public:
    using TThreadProcedure = std::function<void()>;
    // Receives the work's exception and decides, through DoFinish, whether Finish runs too.
    using TThreadError = std::function<void(const std::exception &Ex, bool &DoFinish)>;

    // Finish runs after success; after a failure Error runs and decides. Without Error,
    // Finish also runs after a failure.
    static void Run(TThreadProcedure Exceute, TThreadProcedure Finish, TThreadError Error);
    // Without an error callback: Finish runs after a failure only when FinishOnError is set.
    template <class Bool>
    requires std::same_as<Bool, bool>
    static void Run(TThreadProcedure Exceute, TThreadProcedure Finish, Bool FinishOnError)
    {
        start(std::move(Exceute), std::move(Finish), {}, FinishOnError);
    }

private:
    static void start(
        TThreadProcedure Exceute, TThreadProcedure Finish, TThreadError Error, bool FinishOnError);
};

// Waits until every worker started by TAsyncTask or TAsync has ended and its thread is gone;
// on the main thread it keeps serving the workers' callbacks meanwhile. TimeoutMs < 0 waits
// without limit; false when workers were still running at the timeout.
bool WaitForAsyncTasks(int TimeoutMs = -1);
// The number of workers that have not ended yet.
int RunningAsyncTasks();

} // namespace synchronisation
