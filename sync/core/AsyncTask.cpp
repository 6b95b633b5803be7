/*
 * Runs work on counted threads and brings its result back to the main thread. TAsyncTask and
 * TAsync each wrap their procedures in one closure and pass it to startWorker, which records the
 * thread in the shared Workers. The closure runs the work, then its callbacks through
 * callOnMainThread, and only after that does the thread report itself as ended. WaitForAsyncTasks
 * watches the count and joins the ended threads; because workers block on the main thread during
 * callbacks, it must keep events flowing when called there.
 */
#include "sync/core/AsyncTask.h"

#include "platform/rtl/Exception.h"
#include "platform/threads/MainThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace synchronisation {

namespace {

// The worker threads: running ones are counted; ended ones are joined by the next start or
// wait, so no thread outlives WaitForAsyncTasks.
struct Workers
{
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    std::vector<std::thread> threads;
    // A thread cannot join itself, so it leaves its id here as its last step under the mutex, and
    // a later start or wait joins it.
    std::vector<std::thread::id> ended;

    // Expects the mutex to be held.
    void joinEnded()
    {
        // The ids were added under the mutex that the caller now holds, so these threads have
        // already released it and the join waits only for their last few instructions.
        for (const std::thread::id id : ended) {
            const auto it = std::find_if(threads.begin(), threads.end(),
                [id](const std::thread &t) { return t.get_id() == id; });
            if (it != threads.end()) {
                it->join();
                threads.erase(it);
            }
        }
        ended.clear();
    }

    ~Workers()
    {
        std::lock_guard lock(mutex);
        joinEnded();
        // Workers still running at process exit cannot be waited for any more.
        for (std::thread &t : threads)
            t.detach();
    }
};

Workers &workers()
{
    static Workers w;
    return w;
}

void startWorker(std::function<void()> body)
{
    Workers &w = workers();
    // Held until the new thread stands in threads, so even a very short body cannot report its id
    // before its entry exists.
    std::lock_guard lock(w.mutex);
    w.joinEnded();
    ++w.running;
    try {
        w.threads.emplace_back([body = std::move(body)]() mutable {
            body();
            body = nullptr; // the closures go with the thread's work, before it counts as ended
            Workers &w = workers();
            std::lock_guard lock(w.mutex);
            --w.running;
            w.ended.push_back(std::this_thread::get_id());
            w.changed.notify_all();
        });
    } catch (...) {
        // Without this, a thread that could not be created would count as running and
        // WaitForAsyncTasks would wait for it without end.
        --w.running;
        throw;
    }
}

// Runs f on the main thread and waits for it; whatever it raises ends here.
void callOnMainThread(const std::function<void()> &f)
{
    // Waiting for f lets callers capture their locals by reference. An exception let out of here
    // would leave the thread's function and end the program through std::terminate.
    try {
        platform::threads::RunOnMainThread(f, true);
    } catch (...) {
    }
}

// Passed on when the work throws something not derived from std::exception.
const platform::rtl::Exception &unknownError()
{
    static const platform::rtl::Exception e(QStringLiteral("Unknown error in a worker task"));
    return e;
}

} // namespace

void TAsyncTask::Run(TThreadProcedure Exceute, TThreadFinish Finish)
{
    startWorker([Exceute = std::move(Exceute), Finish = std::move(Finish)] {
        const auto finish = [&Finish](const std::exception *ex) {
            if (Finish)
                callOnMainThread([&] { Finish(ex); });
        };
        try {
            if (Exceute)
                Exceute();
        } catch (const std::exception &e) {
            // Called inside the handler because e lives only that long; finish returns after the
            // callback is done.
            finish(&e);
            return;
        } catch (...) {
            finish(&unknownError());
            return;
        }
        finish(nullptr);
    });
}

void TAsync::Run(TThreadProcedure Exceute, TThreadProcedure Finish, TThreadError Error)
{
    // Read in a statement of its own, since Error is moved away in the call below.
    const bool finishOnError = !Error;
    start(std::move(Exceute), std::move(Finish), std::move(Error), finishOnError);
}

void TAsync::start(
    TThreadProcedure Exceute, TThreadProcedure Finish, TThreadError Error, bool FinishOnError)
{
    startWorker([Exceute = std::move(Exceute), Finish = std::move(Finish), Error = std::move(Error),
                    FinishOnError] {
        // The answer for a failure, which Error may change through its reference; success sets it
        // to true. With FinishOnError false and an Error that leaves DoFinish alone, Finish runs
        // only after success.
        bool doFinish = FinishOnError;
        const auto failed = [&](const std::exception &e) {
            if (Error)
                callOnMainThread([&] { Error(e, doFinish); });
        };
        if (Exceute) {
            try {
                Exceute();
                doFinish = true;
            } catch (const std::exception &e) {
                failed(e);
            } catch (...) {
                failed(unknownError());
            }
        } else {
            // No work to do counts as success.
            doFinish = true;
        }
        if (doFinish && Finish)
            callOnMainThread(Finish);
    });
}

bool WaitForAsyncTasks(int TimeoutMs)
{
    Workers &w = workers();
    QElapsedTimer timer;
    timer.start();
    const bool serveCallbacks = QCoreApplication::instance() && platform::threads::IsMainThread();
    std::unique_lock lock(w.mutex);
    for (;;) {
        // Tested before the timeout, so a TimeoutMs of 0 is a plain query: true with no workers,
        // false at once with one running.
        if (w.running == 0) {
            w.joinEnded();
            return true;
        }
        if (TimeoutMs >= 0 && timer.elapsed() >= TimeoutMs)
            return false;
        if (serveCallbacks) {
            // Callbacks served here may start new workers, and ending workers report themselves;
            // both need this mutex.
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            lock.lock();
            w.changed.wait_for(lock, std::chrono::milliseconds(1));
        } else {
            // The short limit brings the loop back to the timeout test even when no worker ends.
            w.changed.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
}

int RunningAsyncTasks()
{
    Workers &w = workers();
    std::lock_guard lock(w.mutex);
    return w.running;
}

} // namespace synchronisation
