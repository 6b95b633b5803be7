#pragma once

// The library's shut-down: after it returns no thread of the library runs and nothing of it
// waits in the main thread's event queue, so the host may unload it.
namespace synchronisation {

// Main thread. Every step is guarded on its own, so one failure leaves no later part running.
void FinalizeLibrary();

// For tests: when set, runs at the start of every step of FinalizeLibrary with the step's
// name ("run", "windows", "tasks", "checklist context", "database", "queued calls", "log",
// "context", "pictures"); an exception it raises is that step's failure.
using TFinalizeStepHook = void (*)(const char *Step);
void SetFinalizeStepHook(TFinalizeStepHook Hook);

} // namespace synchronisation
