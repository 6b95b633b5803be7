#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

namespace platform::rtl {
class TStream;
}

namespace synchronisation {

class TTCPConnection;

// The raw connection to an app as a device connection uses it: byte reads on the
// connection's own thread (before the transport reads messages, or inside a command report),
// sends from any thread, the peer's addresses and the stop.
class ISyncConnectionLink
{
public:
    virtual ~ISyncConnectionLink() = default;

    // The version the transport agreed with the app.
    virtual float Version() const = 0;
    // Exactly Count bytes within TimeoutMs; false on time-out, end or error. Only on the
    // connection's own thread.
    virtual bool ReadRaw(void *Buffer, std::int64_t Count, std::int64_t TimeoutMs) = 0;
    virtual void SendCommand(std::uint8_t Command) = 0;
    virtual void SendData(platform::rtl::TStream &Data) = 0;
    virtual void SetVersion(float Version) = 0;
    virtual QString ConnectedPort() const = 0;
    virtual QString ConnectedMac() const = 0;
    virtual QString ConnectedIP() const = 0;
    // Asks the connection's thread to end.
    virtual void Stop() = 0;
};

// The link over a connection of the TCP transport. The transport connection must outlive the
// link's use: the network handler drops its device connection when the transport reports the
// end, before the transport object goes.
std::unique_ptr<ISyncConnectionLink> MakeTcpConnectionLink(TTCPConnection *Connection);
// True when the transport lets a device connection read the app's opening bytes; without
// that every new connection fails its opening data.
bool TcpLinkCanReadRaw();

} // namespace synchronisation
