#pragma once

// The library's shut-down: after it returns no thread of the library runs and nothing of it
// waits in the main thread's event queue, so the host may unload it.
namespace synchronisation {

// Main thread. Every step is guarded on its own, so one failure leaves no later part running.
void FinalizeLibrary();

} // namespace synchronisation
