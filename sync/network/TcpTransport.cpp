/*
 * Holds the callback lock and the two thread lists that the whole TCP transport shares, with
 * counting and termination on top. Each is a function-local static, built on first use, so
 * start-up order between source files does not matter.
 */
#include "sync/network/TcpTransport.h"

#include "sync/network/NetworkThread.h"

namespace synchronisation {

std::recursive_mutex &TcpCallbackLock()
{
    static std::recursive_mutex lock;
    return lock;
}

namespace tcptransport {

NetworkThreadList &Connections()
{
    static NetworkThreadList list;
    return list;
}

NetworkThreadList &Listeners()
{
    static NetworkThreadList list;
    return list;
}

} // namespace tcptransport

int TcpConnectionCount()
{
    return tcptransport::Connections().Count();
}

int TcpListenerCount()
{
    return tcptransport::Listeners().Count();
}

void TerminateTcpConnections()
{
    tcptransport::Connections().TerminateAll();
}

void TerminateTcpListeners()
{
    tcptransport::Listeners().TerminateAll();
}

} // namespace synchronisation
