// Linked into the thread-sanitizer programs of the Android and the Apple device handlers. The
// removals of a scan pass go to the main thread through Qt's blocking hand-over, and a worker
// ends the main thread's wait with a queued call; both synchronise inside the uninstrumented
// Qt library (its semaphore, its reference count of the queued call): the sanitizer sees
// neither that the worker's writes come before the call nor that its closure outlives it.
// Accesses inside a call that Qt delivers are therefore not reported; every other access
// still is.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:QCoreApplicationPrivate::sendPostedEvents\n"
           "race:QMetaObject::invokeMethodImpl\n"
           "race:platform::threads::RunOnMainThread\n"
           "race:qobjectdefs_impl.h\n";
}
