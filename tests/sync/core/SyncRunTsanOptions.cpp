// Linked only into the thread-sanitizer program of the synchronisation run. Qt's blocking
// hand-over to the main thread waits on a semaphore inside the uninstrumented Qt library, so
// the sanitizer sees neither that the posting thread's writes come before the call nor that
// the waiting thread's stack (the handed-over closure) outlives it. Races with an access made
// inside a call that Qt delivers (its functor-call frames in qobjectdefs_impl.h) are therefore
// not reported; every other access of the run, its own std::function objects included, still
// is.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:QCoreApplicationPrivate::sendPostedEvents\n"
           "race:QMetaObject::invokeMethodImpl\n"
           "race:platform::threads::RunOnMainThread\n"
           "race:qobjectdefs_impl.h\n"
           // QThread::wait joins inside Qt as well, before the run object is freed.
           "race:QWaitCondition::~QWaitCondition\n";
}
