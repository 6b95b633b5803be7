#pragma once

#include <mutex>

// Unit-wide operations of the TCP transport.
namespace synchronisation {

class NetworkThreadList;

// Serialises the connections' state reports with the owner's handling of received data and
// commands: the owner takes it around that handling. Re-entrant, like the report callbacks.
std::recursive_mutex &TcpCallbackLock();

int TcpConnectionCount();
int TcpListenerCount();
// Ask every live connection or listener to end and wait until all are gone.
void TerminateTcpConnections();
void TerminateTcpListeners();

namespace tcptransport {
NetworkThreadList &Connections();
NetworkThreadList &Listeners();
} // namespace tcptransport

} // namespace synchronisation
