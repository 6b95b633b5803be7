/*
 * Checks how calls reach the main thread, with the test body standing on that thread and a
 * std::thread as the worker. A call made on the main thread runs at once, a blocking call from a
 * worker comes back with its result or exception, and a queued call waits for the event loop. A
 * test body keeps the loop from turning, so calls from a worker get their turn while spinUntil
 * pumps events.
 */
#include "platform/threads/MainThread.h"
#include "platform/rtl/Exception.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using platform::threads::IsMainThread;
using platform::threads::QueueOnMainThread;
using platform::threads::RunOnMainThread;

namespace {

// Lets the main thread's event loop run until done() holds (or a generous limit passes).
template <typename Done> void spinUntil(Done done)
{
    // Milliseconds: after ten seconds the loop gives up, and the caller's expectations have to
    // notice that done() still fails.
    QDeadlineTimer limit(10000);
    while (!done() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

TEST(MainThreadTest, RunsAtOnceOnTheMainThread)
{
    EXPECT_TRUE(IsMainThread());
    for (bool blocking : { true, false }) {
        bool ran = false;
        RunOnMainThread([&] { ran = true; }, blocking);
        EXPECT_TRUE(ran) << "blocking " << blocking;
    }
}

TEST(MainThreadTest, BlockingCallFromAWorkerRunsOnTheMainThreadBeforeReturning)
{
    QThread *const mainThread = QThread::currentThread();
    // Atomic because the main thread polls it while the worker runs; the plain variables below are
    // checked after join().
    std::atomic<bool> workerDone = false;
    bool workerSawMain = true;
    QThread *ranOn = nullptr;
    int valueSeenAfterReturn = 0;
    std::thread worker([&] {
        workerSawMain = IsMainThread();
        // Lives on the worker's stack and is written from the main thread, which works because the
        // call blocks until the callable has finished.
        int value = 0;
        RunOnMainThread([&] {
            ranOn = QThread::currentThread();
            value = 42;
        });
        valueSeenAfterReturn = value;
        workerDone = true;
    });
    // Pumping must come before join(): the worker waits for the main thread, so joining first
    // would leave both waiting for each other.
    spinUntil([&] { return workerDone.load(); });
    worker.join();
    EXPECT_FALSE(workerSawMain);
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_EQ(valueSeenAfterReturn, 42);
}

TEST(MainThreadTest, QueuedCallFromAWorkerRunsLaterOnTheMainThread)
{
    QThread *const mainThread = QThread::currentThread();
    std::atomic<QThread *> ranOn = nullptr;
    std::thread worker([&] {
        RunOnMainThread([&] { ranOn = QThread::currentThread(); }, false);
        RunOnMainThread([] { throw std::runtime_error("dropped"); }, false);
    });
    worker.join(); // returns without the main thread having run anything
    EXPECT_EQ(ranOn.load(), nullptr);
    spinUntil([&] { return ranOn.load() != nullptr; });
    EXPECT_EQ(ranOn.load(), mainThread);
    QCoreApplication::processEvents(); // the throwing call is logged, not fatal
}

TEST(MainThreadTest, CallQueuedOnTheMainThreadItselfRunsOnceTheLoopRuns)
{
    std::vector<int> order;
    // Queued even though the caller is the main thread: 0 is pushed first, then the loop delivers
    // 1 and 2, and the throwing call between them does not stop the second.
    QueueOnMainThread([&] { order.push_back(1); });
    QueueOnMainThread([] { throw std::runtime_error("dropped"); });
    QueueOnMainThread([&] { order.push_back(2); });
    order.push_back(0);
    spinUntil([&] { return order.size() == 3; });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(MainThreadTest, ExceptionOfABlockingCallReachesTheWorker)
{
    std::atomic<bool> workerDone = false;
    QString caught;
    std::thread worker([&] {
        try {
            // The exception has to cross with its type: one of an unrelated type would pass the
            // handler, leave the thread function and terminate the program.
            RunOnMainThread([] { throw platform::rtl::EConvertError("'x' is not a number"); });
        } catch (const platform::rtl::EConvertError &e) {
            caught = e.Message();
        }
        workerDone = true;
    });
    spinUntil([&] { return workerDone.load(); });
    worker.join();
    EXPECT_EQ(caught, "'x' is not a number");
}

} // namespace
