// Leak checking stays on for the sanitized register tests, so a buffer the binding forgets to
// free fails the run at exit.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=1";
}
