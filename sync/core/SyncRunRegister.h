#pragma once

#include <memory>

// The library-wide register of the synchronisation run. It owns the run thread from its
// start until it is freed: a run that ended is freed by the next start or by Shutdown, never
// by itself, so the library can cancel a run and wait for it before it is unloaded. The
// network handler asks IsRunning before it accepts a device.
namespace synchronisation {

class TSyncProcess;

namespace SyncRunRegister {

// Takes the run and starts its thread. Frees a run that has ended; raises ESyncException
// when another run is still going (the run is freed then, not started).
void Start(std::unique_ptr<TSyncProcess> Process);
// Called by the run as the last thing its thread does.
void MarkEnded(TSyncProcess *Process);
// A run is registered and has not ended yet.
bool IsRunning();
// The registered run (running or ended), or none; valid until the next Start or Shutdown.
TSyncProcess *Current();
// Cancels the running run, waits until its thread has returned and frees it. On the main
// thread the wait serves the main thread's event queue, because the run hands its progress
// and its end notice over to the main thread and waits for them.
void CancelAndWait();
// Waits for the run to end without cancelling it (same event service), then frees it.
void WaitAndFree();

} // namespace SyncRunRegister
} // namespace synchronisation
