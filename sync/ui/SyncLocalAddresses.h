#pragma once

#include <QStringList>

#include <functional>

namespace synchronisation {

// The computer's IPv4 addresses as the windows show them: of the interfaces that are up, not
// loopback, in interface order; the first is the main address. Tests put a list of their own
// in place of the system's.
QStringList LocalAddresses();
// An empty function goes back to the system's interfaces.
void SetLocalAddressProvider(std::function<QStringList()> Provider);

} // namespace synchronisation
