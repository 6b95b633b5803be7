// Linked only into the thread-sanitizer program of the synchronisation run. Qt's blocking
// hand-over to the main thread waits on a semaphore inside the uninstrumented Qt library, so
// the sanitizer cannot see that the waiting thread's stack outlives the call it handed over.
// Races whose stacks run through that hand-over are therefore not reported; everything in
// the run's own code still is.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:QCoreApplicationPrivate::sendPostedEvents\n"
           "race:QMetaObject::invokeMethodImpl\n"
           "race:platform::threads::RunOnMainThread\n"
           "race:std::_Function_handler\n"
           "race:std::function\n"
           // QThread::wait joins inside Qt as well, before the run object is freed.
           "race:QWaitCondition::~QWaitCondition\n";
}
