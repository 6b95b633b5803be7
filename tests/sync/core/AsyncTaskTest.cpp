/*
 * Runs TAsync and TAsyncTask with work that succeeds, fails or is absent, and checks which
 * callbacks follow. The callbacks write into a shared record, which also notes the thread they ran
 * on. Each check first waits for the workers, since waiting on the GUI thread is also what lets
 * the callbacks run, and then compares the calls in their order.
 */
#include "sync/core/AsyncTask.h"

#include "platform/rtl/Exception.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace synchronisation;

namespace {

// What the callbacks saw; every callback notes whether it ran on the GUI thread.
struct Record
{
    std::mutex mutex;
    QStringList calls;
    bool allOnMainThread = true;

    void note(const QString &call)
    {
        // The lock keeps the record sound even if a callback wrongly arrives on a worker thread,
        // which is a case the test must be able to report.
        std::lock_guard lock(mutex);
        calls << call;
        // One call on another thread keeps this false for the rest of the test.
        allOnMainThread = allOnMainThread && QThread::currentThread() == qApp->thread();
    }
};

void fail()
{
    throw platform::rtl::EConvertError(QStringLiteral("bad work"));
}

class AsyncTaskTest : public ::testing::Test
{
protected:
    // Callbacks refer to the fixture and to locals of the tests, so none may be pending when the
    // fixture goes away.
    void TearDown() override { EXPECT_TRUE(WaitForAsyncTasks(10000)); }
    // Waits for the workers while serving their callbacks, then checks what ran.
    void expectCalls(const QStringList &expected)
    {
        ASSERT_TRUE(WaitForAsyncTasks(10000));
        EXPECT_EQ(RunningAsyncTasks(), 0);
        EXPECT_EQ(record.calls, expected);
        EXPECT_TRUE(record.allOnMainThread);
    }
    Record record;
};

TEST_F(AsyncTaskTest, AsyncWithErrorCallbackDecidesOnFinish)
{
    for (const bool decide : { false, true }) {
        record.calls.clear();
        TAsync::Run(
            fail, [this] { record.note("finish"); },
            TAsync::TThreadError([this, decide](const std::exception &e, bool &doFinish) {
                // The flag is noted before it is changed: the "0" in "error bad work 0" shows that
                // it arrives as false, so finish is skipped unless the callback sets it.
                record.note(
                    QStringLiteral("error %1 %2").arg(QString::fromUtf8(e.what())).arg(doFinish));
                doFinish = decide;
            }));
        expectCalls(decide ? QStringList { "error bad work 0", "finish" }
                           : QStringList { "error bad work 0" });
    }
}

TEST_F(AsyncTaskTest, AsyncWithoutErrorCallback)
{
    // With no error callback, finish still follows a failure; the bool form lets the caller
    // choose.
    const struct
    {
        const char *name;
        std::function<void()> start;
        QStringList expected;
    } cases[] = {
        { "no error callback: finish after failure",
            [this] {
                TAsync::Run(
                    fail, [this] { record.note("finish"); }, TAsync::TThreadError());
            },
            { "finish" } },
        { "FinishOnError false: nothing after failure",
            [this] {
                TAsync::Run(
                    fail, [this] { record.note("finish"); }, false);
            },
            {} },
        { "FinishOnError true: finish after failure",
            [this] {
                TAsync::Run(
                    fail, [this] { record.note("finish"); }, true);
            },
            { "finish" } },
        { "success: finish only",
            [this] {
                TAsync::Run([] {}, [this] { record.note("finish"); },
                    [this](const std::exception &, bool &) { record.note("error"); });
            },
            { "finish" } },
        { "no work: finish",
            [this] {
                // Absent work counts as success, so finish runs although FinishOnError is false.
                TAsync::Run(
                    {}, [this] { record.note("finish"); }, false);
            },
            { "finish" } },
        { "nothing given", [] { TAsync::Run({}, {}, false); }, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record.calls.clear();
        c.start();
        expectCalls(c.expected);
    }
}

TEST_F(AsyncTaskTest, AsyncTaskHandsTheOutcomeToFinish)
{
    // A null pointer means success. The text is copied into the record during the call, so the
    // exception is not needed afterwards.
    const auto finish = [this](const std::exception *e) {
        record.note(e ? QString::fromUtf8(e->what()) : QStringLiteral("nil"));
    };
    TAsyncTask::Run(fail, finish);
    expectCalls({ "bad work" });
    record.calls.clear();
    TAsyncTask::Run([] {}, finish);
    expectCalls({ "nil" });
    record.calls.clear();
    // An int has no what(), so finish gets a substitute exception with a fixed text.
    TAsyncTask::Run([] { throw 42; }, finish); // not a std::exception
    expectCalls({ "Unknown error in a worker task" });
    record.calls.clear();
    TAsyncTask::Run({}, {});
    expectCalls({});
}

TEST_F(AsyncTaskTest, RaisingCallbacksDoNotEndTheProcess)
{
    TAsyncTask::Run([] {}, [](const std::exception *) { throw std::runtime_error("finish"); });
    TAsync::Run(
        fail, [] { throw std::runtime_error("finish"); },
        [](const std::exception &, bool &doFinish) {
            doFinish = true;
            throw std::runtime_error("error");
        });
    // This run comes after the raising ones; its single entry shows that their exceptions did not
    // stop later callbacks from being served.
    TAsync::Run(
        fail, [this] { record.note("still running"); }, true);
    expectCalls({ "still running" });
}

TEST_F(AsyncTaskTest, WaitingCoversRunningWork)
{
    std::atomic<bool> release = false;
    std::atomic<bool> done = false;
    TAsync::Run(
        [&] {
            // The worker is held here until the test releases it, so the count of 1 and the
            // timed-out wait below do not depend on timing.
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            done = true;
        },
        [this] { record.note("finish"); }, false);
    EXPECT_EQ(RunningAsyncTasks(), 1);
    EXPECT_FALSE(WaitForAsyncTasks(50));
    // This must come before the next wait, because the worker would otherwise never finish.
    release = true;
    EXPECT_TRUE(WaitForAsyncTasks(-1));
    EXPECT_TRUE(done);
    expectCalls({ "finish" });
}

} // namespace
