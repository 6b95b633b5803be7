#pragma once

#include "sync/network/NetSocket.h"
#include "sync/network/NetworkThread.h"
#include "sync/network/TcpHandler.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

struct sockaddr_in;

namespace platform::rtl {
class TStream;
class TMemoryStream;
} // namespace platform::rtl

namespace synchronisation {

class TTCPListener;

// One accepted app connection and its thread. The thread reads the app's version, then
// reassembles the framed messages and hands them to the handler, pings a silent peer and
// drops it when it stays silent. Any thread may send; each send puts one whole message on the
// wire under ReadWriteLock. The receiving side never waits while holding that lock, so a
// slow or stuck peer holds up neither the senders of other connections nor its own reads, and
// a send that makes no progress for the drop time ends the connection. The object frees
// itself after reporting tcpDisconnected.
class TTCPConnection final : public NetworkThread
{
public:
    TTCPConnectionState State() const { return FState.load(); }
    TTCPTimeoutState TimeoutState() const { return FTimeout.load(); }
    float Version() const { return FVersion.load(); }
    // Never filled in: the owner gets an empty text.
    QString ConnectedPort() const { return FConnectedPort; }
    QString ConnectedMac() const { return FConnectedMac; }
    QString ConnectedIP() const { return FConnectedIP; }
    std::recursive_mutex &ReadWriteLock() { return FLockObject; }
    void *Tag() const { return FTag.load(); }
    void SetTag(void *Tag) { FTag.store(Tag); }

    // Sends the whole of Data from its start as one transfer. Raises ESyncException for a
    // stream larger than a transfer can announce.
    void SendData(platform::rtl::TStream &Data);
    void SendText(const QString &Text);
    void SendInteger(std::int32_t Int);
    void SendCommand(std::uint8_t Cmd);
    void SetVersion(float Version);
    // Reads exactly Count raw bytes on the connection's own thread (inside its state or
    // command reports, before the next message is read), within TimeoutMs; false on
    // time-out, end or error, which also ends the connection.
    bool RecvBufferEx(void *Buffer, std::int64_t Count, std::int64_t TimeoutMs)
    {
        return ReadExact(Buffer, Count, TimeoutMs);
    }
    // Ends the connection in an orderly way (byte 14, then close) on its own thread.
    void Disconnect() { Terminate(); }

protected:
    void Execute() override;

private:
    friend class TTCPListener;
    // Accepts the pending connection of Listener's socket and starts its thread.
    static void Accept(TTCPListener *Listener);

    TTCPConnection(TTCPListener *Listener, NetSocket Socket, const sockaddr_in &Peer);
    ~TTCPConnection() override;

    void ResolveMac();
    void ReportState(TTCPConnectionState State);
    void ReportError(const QString &Text);
    void ReportTransfer(std::int32_t Done, std::int32_t Total, TTCPTransferState Direction);
    void SetError(int Code, const QString &Text);

    // Sending; the caller holds FLockObject. False when the connection failed.
    // More says that the message goes on: the bytes may wait for the rest to fill a segment.
    bool SendRaw(const char *Data, std::int64_t Size, std::int64_t StallTimeout, bool More = false);
    bool SendMessage(const QByteArray &Message, bool More = false);
    // Takes the lock and counts as traffic.
    void SendWhole(const QByteArray &Message);
    void SendPayload(std::uint8_t BeginCommand, platform::rtl::TStream &Data);
    void SendEndByte(std::uint8_t Byte);
    void AnswerPendingPong();

    // Receiving, on the connection thread only.
    bool ReadExact(void *Buffer, std::int64_t Count, std::int64_t Timeout);
    bool HasBufferedInput() const { return FInBegin < FInEnd; }
    void ReadMessage();
    void BeginTransfer(int Kind);
    void ReadChunk();
    void ClearTransfer();
    void DeliverTransfer();
    void CheckIdle();

    NetSocket FTCPSocket;
    std::shared_ptr<ITCPHandler> FHandler;
    std::atomic<TTCPConnectionState> FState { tcpDisconnected };
    std::atomic<TTCPTimeoutState> FTimeout { tcpTimeoutNone };
    std::atomic<float> FVersion { 0 };
    bool FUseOldMessages;
    QString FConnectedPort;
    QString FConnectedMac;
    QString FConnectedIP;
    std::recursive_mutex FLockObject;
    // Milliseconds without traffic: reset by every send and received message, advanced by
    // the connection thread.
    std::atomic<std::int32_t> FIdlTime { 0 };
    std::atomic<void *> FTag { nullptr };

    // The first failure of a read or of any thread's send; the thread ends the connection.
    std::atomic<int> FErrorCode { 0 };
    std::mutex FErrorLock;
    QString FErrorText;

    bool FDisconnectPending = true;
    bool FPongPending = false;
    int FPingsSent = 0;

    QByteArray FIn;
    int FInBegin = 0;
    int FInEnd = 0;

    // The transfer being received: kind 1 data, 2 text, 3 command.
    // The payload so far; handed to the owner as a stream when complete.
    QByteArray FTransfer;
    int FTransferKind = 0;
    std::int64_t FTransferSize = 0;
    std::int64_t FRemaining = 0;
    bool FTransferReports = false;
};

} // namespace synchronisation
