// The synchronisation library. Its exported entry points (extern "C", UTF-16 strings)
// are defined beside the library's start-up code; symbols are hidden by default so
// that only those exports are visible to a host.
