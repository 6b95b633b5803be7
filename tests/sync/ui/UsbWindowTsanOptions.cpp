// Linked only into the thread-sanitizer program of the window's USB tests. Qt is not
// instrumented: its mutexes (the posted-event queue that every hand-over to the main thread
// goes through) are invisible to the sanitizer, so the memory Qt moves inside its own calls
// is not checked, and accesses inside a call that Qt delivers to another thread are not
// reported (as for the Android handler's thread program). Every access of our code outside
// those calls still is.
extern "C" const char *__tsan_default_suppressions()
{
    return "race:libQt6Core.so.6\n"
           "race:libQt6Gui.so.6\n"
           "race:libQt6Widgets.so.6\n"
           "race:QCoreApplicationPrivate::sendPostedEvents\n"
           "race:QMetaObject::invokeMethodImpl\n"
           "race:platform::threads::RunOnMainThread\n"
           "race:qobjectdefs_impl.h\n";
}

// The window starts the helper program (a fork of this multithreaded process followed by an
// exec); the options come with the program, as the test's environment does not reach it
// under ctest.
extern "C" const char *__tsan_default_options()
{
    return "die_after_fork=0 halt_on_error=1 second_deadlock_stack=1";
}
