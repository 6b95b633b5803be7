#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// A mobile app as the tests see it: a plain TCP client on 127.0.0.1 that speaks the
// transport's framing with its own code (command byte, little-endian sizes, chunks of at most
// 10,000 bytes), independent of the library's classes.
namespace nettest {

struct PeerMessage
{
    std::uint8_t Command = 0;
    QByteArray Payload; // size, integer, float or chunk bytes as they came
};

class FakeAppPeer
{
public:
    FakeAppPeer() = default;
    ~FakeAppPeer();
    FakeAppPeer(const FakeAppPeer &) = delete;
    FakeAppPeer &operator=(const FakeAppPeer &) = delete;

    // Connects to 127.0.0.1:Port, retrying until the listener is up or TimeoutMs passed.
    bool Connect(std::uint16_t Port, int TimeoutMs = 10000);
    void Close();
    bool IsOpen() const { return FFd >= 0; }
    int Fd() const { return FFd; }
    // Makes the receive buffer small so that a peer that stops reading fills up quickly.
    void ShrinkReceiveBuffer();

    bool Send(const QByteArray &Bytes);
    bool SendVersion(float Version);
    // A whole transfer: begin (BeginCommand, size) and chunks (ChunkCommand).
    bool SendTransfer(
        std::uint8_t BeginCommand, std::uint8_t ChunkCommand, const QByteArray &Payload);
    static QByteArray TransferWire(
        std::uint8_t BeginCommand, std::uint8_t ChunkCommand, const QByteArray &Payload);

    // Exactly Count bytes, or what came before the time-out or the end.
    QByteArray Read(int Count, int TimeoutMs = 10000);
    // One message of the transport as the library sends it (old or new numbering). False on
    // time-out or end.
    bool ReadMessage(PeerMessage &Message, int TimeoutMs = 10000);
    // Reads until the library closes; the bytes that came. False on time-out.
    bool ReadUntilClosed(QByteArray &Rest, int TimeoutMs = 10000);
    // A whole transfer (begin, then chunks); the chunk sizes seen go to ChunkSizes.
    bool ReadTransfer(
        QByteArray &Payload, std::vector<int> *ChunkSizes = nullptr, int TimeoutMs = 30000);

    static QByteArray Int32Bytes(std::int32_t Value);
    static QByteArray SingleBytes(float Value);
    static std::int32_t Int32Of(const QByteArray &Bytes);

private:
    // Receives what has come into FPending; false at the end, on an error or the deadline.
    bool Fill(std::int64_t Deadline);

    int FFd = -1;
    // Received bytes not yet read, from FPendingPos on.
    QByteArray FPending;
    qsizetype FPendingPos = 0;
};

} // namespace nettest
