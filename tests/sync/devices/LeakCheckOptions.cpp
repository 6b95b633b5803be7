// Leak checking stays on for the sanitized device tests, so a node, list or client that the
// device access forgets to free fails the run at exit.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=1";
}
