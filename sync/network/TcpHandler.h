#pragma once

#include <QString>

#include <cstdint>
#include <exception>

namespace platform::rtl {
class TMemoryStream;
}

namespace synchronisation {

class TTCPConnection;
class TTCPListener;

enum TTCPTimeoutState : std::uint8_t { tcpTimeoutNone, tcpTimeoutBySocket, tcpTimeoutByClient };
enum TTCPConnectionState : std::uint8_t { tcpConnected, tcpDisconnected };
enum TTCPListenerState : std::uint8_t {
    tcpInitialising,
    tcpPortInUse,
    tcpListening,
    tcpTerminated
};
enum TTCPTransferState : std::uint8_t { tcpSend, tcpRead };

// What the owner of the TCP transport (the network handler) hears from listeners and
// connections. The callbacks run on the listener's or the connection's own thread; an
// exception thrown here is swallowed and never ends that thread.
class ITCPHandler
{
public:
    virtual ~ITCPHandler() = default;

    // Progress of a payload above 50,000 bytes.
    virtual void OnTransfer(TTCPConnection *Connection, std::int32_t Done, std::int32_t Total,
        TTCPTransferState Direction)
        = 0;
    // A received data transfer, positioned at its end. FreeData is true on entry; setting it
    // to false hands Data over: the handler then deletes it.
    virtual void OnTCPData(
        TTCPConnection *Connection, platform::rtl::TMemoryStream *Data, bool &FreeData)
        = 0;
    virtual void OnTCPText(TTCPConnection *Connection, const QString &Text) = 0;
    virtual void OnTCPInteger(TTCPConnection *Connection, std::int32_t Value) = 0;
    // An application command: either a byte of its own (Data null) or the first byte of a
    // command transfer with the rest of its payload in Data (positioned after that byte).
    virtual void OnTCPCommand(
        TTCPConnection *Connection, std::uint8_t Command, platform::rtl::TMemoryStream *Data)
        = 0;
    virtual void OnTCPState(TTCPConnection *Connection, TTCPConnectionState State) = 0;
    virtual void OnTCPState(TTCPListener *Listener, TTCPListenerState State) = 0;
    // Error is null unless the failure was an exception.
    virtual void OnError(const QString &ErrorMessage, const std::exception *Error) = 0;
};

} // namespace synchronisation
