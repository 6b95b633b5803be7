#pragma once

#include <functional>

namespace platform::threads {

// True on the thread that runs the application's event loop (the thread that created the
// QCoreApplication). Without an application object every thread counts as the main thread.
bool IsMainThread();

// Runs f on the main thread. On the main thread itself f runs at once. From another thread,
// f is queued to the main thread's event loop; with blocking the caller waits until f has
// run and gets any exception f threw rethrown. Without blocking, an exception of f is logged
// and dropped. A blocking call deadlocks when the main thread waits for the caller, as every
// synchronous hand-over to the main thread does.
void RunOnMainThread(std::function<void()> f, bool blocking = true);

// Queues f to the main thread's event loop, also from the main thread itself (f then runs once
// control is back in the loop); an exception of f is logged and dropped. Without an
// application object f runs at once.
void QueueOnMainThread(std::function<void()> f);

} // namespace platform::threads
