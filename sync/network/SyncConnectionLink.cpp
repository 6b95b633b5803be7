/*
 * Adapts a TTCPConnection to the link interface, so that the sync connection can send, read raw
 * bytes and stop it without knowing the transport's type. Calls are passed straight on, except the
 * raw read, whose support in the transport is tested at compile time. The link neither owns nor
 * locks the transport object, so that object must outlive each call made through it.
 */
#include "sync/network/SyncConnectionLink.h"

#include "sync/network/TcpConnection.h"

#include <concepts>

namespace synchronisation {

namespace {

// The transport offers a blocking read of raw bytes on the connection's own thread under the
// name RecvBufferEx; a transport without it makes the link's reads fail.
template <typename Connection>
bool recvBufferEx(Connection &Raw, void *Buffer, std::int64_t Count, std::int64_t TimeoutMs)
{
    // The test depends on the template parameter, so a transport without a matching RecvBufferEx
    // still compiles and its reads return false.
    if constexpr (requires(Connection & c) {
                      {
                          c.RecvBufferEx(Buffer, Count, TimeoutMs)
                          } -> std::convertible_to<bool>;
                  })
        return Raw.RecvBufferEx(Buffer, Count, TimeoutMs);
    else
        return false;
}

// Gives the test of recvBufferEx as a constant. The two must stay alike, or the answer no longer
// fits what ReadRaw does.
template <typename Connection> constexpr bool canRecvBufferEx()
{
    return requires(Connection & c, void *b, std::int64_t n)
    {
        {
            c.RecvBufferEx(b, n, n)
            } -> std::convertible_to<bool>;
    };
}

class TcpConnectionLink final : public ISyncConnectionLink
{
public:
    explicit TcpConnectionLink(TTCPConnection *Connection)
        : FConnection(Connection)
    {
    }

    float Version() const override { return FConnection->Version(); }
    bool ReadRaw(void *Buffer, std::int64_t Count, std::int64_t TimeoutMs) override
    {
        return recvBufferEx(*FConnection, Buffer, Count, TimeoutMs);
    }
    void SendCommand(std::uint8_t Command) override { FConnection->SendCommand(Command); }
    void SendData(platform::rtl::TStream &Data) override { FConnection->SendData(Data); }
    void SetVersion(float Version) override { FConnection->SetVersion(Version); }
    QString ConnectedPort() const override { return FConnection->ConnectedPort(); }
    QString ConnectedMac() const override { return FConnection->ConnectedMac(); }
    QString ConnectedIP() const override { return FConnection->ConnectedIP(); }
    void Stop() override { FConnection->Disconnect(); }

private:
    TTCPConnection *FConnection;
};

} // namespace

std::unique_ptr<ISyncConnectionLink> MakeTcpConnectionLink(TTCPConnection *Connection)
{
    return std::make_unique<TcpConnectionLink>(Connection);
}

// When this is false, ReadRaw fails each time, and a TSyncConnection over such a link can't be
// built because its first read raises.
bool TcpLinkCanReadRaw()
{
    return canRecvBufferEx<TTCPConnection>();
}

} // namespace synchronisation
