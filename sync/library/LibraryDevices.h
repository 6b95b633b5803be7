#pragma once

// The USB device support of the library's window: the makers of the Apple and Android
// handlers and of their bundles' storages, installed before the window is first shown, and
// the hint before a phone's database is loaded. Main thread.
namespace synchronisation {

void InstallLibraryDevices();
// Removes the makers and the hint; the window and its handlers are gone by then.
void FreeLibraryDevices();

} // namespace synchronisation
