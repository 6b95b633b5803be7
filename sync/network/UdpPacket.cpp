/*
 * Splits a datagram's text at its first semicolon into version and payload, all in the
 * constructor, and answers value lookups from the decoded payload.
 */
#include "sync/network/UdpPacket.h"

#include "platform/rtl/FloatFormat.h"
#include "sync/utils/SyncUtiles.h"

namespace synchronisation {

TUDPPacket::TUDPPacket(const QString &RemoteIP, const QString &LocalIP, const QString &Body,
    const QString &Whole, const QString &Tag)
    : FMessageTag(Tag)
    , FRemoteIP(RemoteIP)
    , FLocalIP(LocalIP)
{
    const qsizetype separator = Body.indexOf(QLatin1Char(';'));
    if (separator < 0) {
        FRawMessage = Whole;
        return;
    }
    const QString version = Body.left(separator);
    if (version.trimmed().isEmpty()
        || !platform::rtl::TryStrToFloat(version, FVersion, SyncFormatSettings())) {
        // Without a numeric version the packet stays invalid, yet keeps the whole text.
        FVersion = 0;
        FRawMessage = Whole;
        return;
    }
    FIsValid = true;
    FRawMessage = Body.mid(separator + 1);
    // For "3;?a=b" the version is 3 and "a=b" is decoded, while FRawMessage keeps its question
    // mark.
    if (FRawMessage.startsWith(QLatin1Char('?'))) {
        FType = udpValues;
        FValues = std::make_unique<TSyncValues>();
        FValues->Decode(FRawMessage.mid(1));
    }
}

QString TUDPPacket::GetValue(const QString &Key) const
{
    return FValues ? FValues->AsString(Key, QString()) : QString();
}

} // namespace synchronisation
