#pragma once

#include "sync/core/SyncValues.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace synchronisation {

enum TUDPPacketType : std::uint8_t { udpRawMessage, udpValues };
enum TUDPListenerState : std::uint8_t {
    udpInitialising,
    udpPortInUse,
    udpListening,
    udpTerminated,
    udpSearchStart,
    udpSearchEnd
};

// One received discovery datagram that began with a registered message tag: the sender's
// version, then either a raw text or "?" and a values text.
class TUDPPacket
{
public:
    // Body is the text after the tag, Whole the datagram's whole text, Tag the registered tag
    // it matched.
    TUDPPacket(const QString &RemoteIP, const QString &LocalIP, const QString &Body,
        const QString &Whole, const QString &Tag);

    TUDPPacketType PacketType() const { return FType; }
    const QString &MessageTag() const { return FMessageTag; }
    const QString &RawMessage() const { return FRawMessage; }
    // Null for raw messages.
    const TSyncValues *Values() const { return FValues.get(); }
    bool IsValid() const { return FIsValid; }
    const QString &RemoteIP() const { return FRemoteIP; }
    const QString &LocalIP() const { return FLocalIP; }
    double SyncVersion() const { return FVersion; }
    // The value of Key, empty when there is none or the packet has no values.
    QString GetValue(const QString &Key) const;

private:
    TUDPPacketType FType = udpRawMessage;
    QString FMessageTag;
    QString FRawMessage;
    std::unique_ptr<TSyncValues> FValues;
    bool FIsValid = false;
    QString FRemoteIP;
    QString FLocalIP;
    double FVersion = 0;
};

// A received "found" answer, as the handler sees it.
class TUDPResult
{
public:
    explicit TUDPResult(const TUDPPacket *Packet)
        : FPacket(Packet)
    {
    }
    const TUDPPacket *Packet() const { return FPacket; }
    QString GetValues(const QString &Key) const { return FPacket->GetValue(Key); }

private:
    const TUDPPacket *FPacket;
};

// A received search while the handler decides the answer: it fills Result and may clear
// Answer to stay silent.
class TUDPSearch
{
public:
    TUDPSearch(const TUDPPacket *Packet, const QString &AnswerPort)
        : FPacket(Packet)
        , FAnswerPort(AnswerPort)
    {
    }
    const TUDPPacket *Packet() const { return FPacket; }
    QString GetValues(const QString &Key) const { return FPacket->GetValue(Key); }
    QString GetResult(const QString &Key) const { return FResult.AsString(Key, QString()); }
    void SetResult(const QString &Key, const QString &Value) { FResult.AddOrSetValue(Key, Value); }
    TSyncValues &Result() { return FResult; }
    bool Answer() const { return FAnswer; }
    void SetAnswer(bool Answer) { FAnswer = Answer; }
    const QString &AnswerPort() const { return FAnswerPort; }
    void SetAnswerPort(const QString &Port) { FAnswerPort = Port; }

private:
    TSyncValues FResult;
    const TUDPPacket *FPacket;
    bool FAnswer = true;
    QString FAnswerPort;
};

} // namespace synchronisation
