// Linked only into the thread-sanitizer program of the Android device handler. The removals
// of a scan pass go to the main thread through Qt's blocking hand-over, which waits on a
// semaphore inside the uninstrumented Qt library: the sanitizer sees neither that the scan
// thread's writes come before the call nor that its closure outlives it. Accesses inside a
// call that Qt delivers are therefore not reported; every other access still is.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:QCoreApplicationPrivate::sendPostedEvents\n"
           "race:QMetaObject::invokeMethodImpl\n"
           "race:platform::threads::RunOnMainThread\n"
           "race:qobjectdefs_impl.h\n";
}
