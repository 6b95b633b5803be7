/*
 * Turns a raw link to an app into a connection with a name, version, features and authorisation
 * state. The constructor reads the opening data and fails as a whole if a read fails; later calls
 * send through the link or read connection infos. FLock covers the link and the infos and is
 * recursive, because the readers call each other while holding it. CloseConnection clears the
 * connected flag, tells the exit event and then takes the link away.
 */
#include "sync/network/SyncConnection.h"

#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/Streams.h"
#include "sync/core/SyncTypes.h"
#include "sync/network/NetworkSettings.h"
#include "sync/network/SyncConnectionLink.h"
#include "sync/network/TcpFraming.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

namespace synchronisation {

namespace {

// Read limits of the opening data and the infos, before the transport's time scale.
constexpr std::int64_t CountTimeout = 40000;
constexpr std::int64_t TextTimeout = 50000;
constexpr std::int64_t ByteTimeout = 10000;

std::mutex LimitsLock;
TSyncConnectionLimits Limits;

QString versionText(float Version)
{
    return platform::rtl::FloatToStr(double(Version), platform::rtl::TFormatSettings::German());
}

} // namespace

TSyncConnectionLimits SyncConnectionLimits()
{
    std::lock_guard guard(LimitsLock);
    return Limits;
}

void SetSyncConnectionLimits(const TSyncConnectionLimits &Value)
{
    std::lock_guard guard(LimitsLock);
    Limits = Value;
}

// Runs Action under FLock, so the link can't be taken away during the call. After CloseConnection
// Action is skipped: sends are dropped and the getters for port, MAC and IP return an empty text.
template <typename Fn> void TSyncConnection::WithLink(Fn Action) const
{
    std::lock_guard guard(FLock);
    if (FConnection)
        Action(*FConnection);
}

TSyncConnection::TSyncConnection(std::shared_ptr<ISyncConnectionLink> Link, float LibraryVersion)
    : FConnection(std::move(Link))
{
    FSyncVersion = FConnection->Version();
    // The reads follow the order of the bytes sent, so this text must be consumed; otherwise it
    // would end up as the display name.
    ReadText(CountTimeout, TextTimeout); // the app's first text is not used
    FDisplayName = ReadText(CountTimeout, TextTimeout);
    std::uint8_t mode = 0;
    std::uint8_t rtf = 0;
    ReadExact(&mode, 1, ByteTimeout);
    ReadExact(&rtf, 1, ByteTimeout);
    unsigned char flags[4];
    ReadExact(flags, 4, CountTimeout);
    FConnectionMode = mode;
    FRTFSupport = rtf != 0;
    FFeatureFlag = tcpframing::Int32At(flags);
    if (FSyncVersion.load() > LibraryVersion)
        SendVersion(LibraryVersion);
    LogMessage(syncLogNotes, QStringLiteral("Netzwerk-Verbindung: ") + FDisplayName,
        QStringLiteral("SyncVersion: ") + versionText(FSyncVersion.load()));
}

TSyncConnection::~TSyncConnection() = default;

// Time-outs are scaled here, so callers pass unscaled limits. The lock is held until the read
// ends, and sends from other threads wait that long.
void TSyncConnection::ReadExact(void *Buffer, std::int64_t Count, std::int64_t Timeout)
{
    std::lock_guard guard(FLock);
    if (!FConnection || !FConnection->ReadRaw(Buffer, Count, ScaledTimeout(Timeout)))
        throw ESyncException(
            QStringLiteral("TSyncConnection: Daten des Geräts kamen nicht vollständig an."));
}

std::int32_t TSyncConnection::ReadCount(
    std::int32_t Limit, std::int64_t Timeout, const QString &What)
{
    unsigned char size[4];
    ReadExact(size, 4, Timeout);
    const std::int32_t count = tcpframing::Int32At(size);
    // The check comes before any buffer is allocated: with the default text limit, 65536 passes
    // and 65537 raises.
    if (count < 0 || count > Limit)
        throw ESyncException(QStringLiteral("TSyncConnection: %1 %2 des Geräts (höchstens %3).")
                                 .arg(count)
                                 .arg(What)
                                 .arg(Limit));
    return count;
}

QString TSyncConnection::ReadText(std::int64_t CountTimeoutMs, std::int64_t BytesTimeoutMs)
{
    std::lock_guard guard(FLock);
    const std::int32_t count = ReadCount(
        SyncConnectionLimits().MaxTextBytes, CountTimeoutMs, QStringLiteral("Bytes Text"));
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0)
        ReadExact(bytes.data(), count, BytesTimeoutMs);
    return QString::fromUtf8(bytes);
}

void TSyncConnection::ReadConnectionInfos()
{
    std::lock_guard guard(FLock);
    const std::int32_t count = ReadCount(
        SyncConnectionLimits().MaxInfoCount, CountTimeout, QStringLiteral("Verbindungsinfos"));
    // Starts from the infos already held, so a key from an earlier call counts as repeated too.
    TSyncValues infos = FConnectionInfos;
    for (std::int32_t i = 0; i < count; ++i) {
        const QString key = ReadText(CountTimeout, TextTimeout);
        const QString value = ReadText(CountTimeout, TextTimeout);
        infos.Add(key, value); // a repeated key raises
    }
    // Without a "did" entry the former GUID stays.
    QUuid guid = FDeviceGuID;
    QString did;
    if (infos.TryGetValue(QStringLiteral("did"), did))
        guid = TextToGuID(AddGuIDBraces(did));
    // The members change only after everything was read and converted; an error further up skips
    // both assignments.
    FConnectionInfos = infos;
    FDeviceGuID = guid;
}

QUuid TSyncConnection::DeviceGuID() const
{
    std::lock_guard guard(FLock);
    return FDeviceGuID;
}

TSyncValues TSyncConnection::ConnectionInfos() const
{
    std::lock_guard guard(FLock);
    return FConnectionInfos;
}

void TSyncConnection::SetOnExit(TOnConnectionExit Event)
{
    std::lock_guard guard(FExitLock);
    FOnExit = std::move(Event);
}

void TSyncConnection::SetOnData(TOnConnectionData Event)
{
    std::lock_guard guard(FEventLock);
    FOnData = std::move(Event);
}

void TSyncConnection::SetOnWork(TOnConnectionWork Event)
{
    std::lock_guard guard(FExitLock);
    FOnWork = std::move(Event);
}

void TSyncConnection::DeliverData(platform::rtl::TMemoryStream *Data, bool &FreeData)
{
    std::lock_guard guard(FEventLock);
    // The handler runs under FEventLock, which isn't recursive, so it must not call SetOnData. It
    // may close the connection, as that takes other locks.
    if (FOnData)
        FOnData(this, Data, FreeData);
}

void TSyncConnection::NoteWork()
{
    // CloseConnection takes this same lock, so an OnWork handler must neither close the connection
    // nor set OnExit or OnWork.
    std::lock_guard guard(FExitLock);
    if (FOnWork)
        FOnWork(this);
}

void TSyncConnection::CloseConnection(bool Stop)
{
    FConnected = false;
    TOnConnectionExit onExit;
    {
        std::lock_guard guard(FExitLock);
        // Calling a copy leaves the lock free, so the handler may change the events itself.
        onExit = FOnExit;
    }
    if (onExit) {
        try {
            onExit(this);
        } catch (const std::exception &ex) {
            LogException(syncLogErrors, QStringLiteral("TSyncConnection.Disconnect(..)"), ex);
        } catch (...) {
        }
    }
    // The link is taken only now, so the exit handler can still ask for the address or port. Stop
    // then runs outside FLock, and the local pointer keeps the link alive during it.
    std::shared_ptr<ISyncConnectionLink> link;
    {
        std::lock_guard guard(FLock);
        link = std::move(FConnection);
    }
    if (Stop && link) {
        try {
            link->Stop();
        } catch (...) {
        }
    }
}

void TSyncConnection::SendData(platform::rtl::TStream &Data)
{
    WithLink([&](ISyncConnectionLink &link) { link.SendData(Data); });
}

void TSyncConnection::SendVersion(float NewSyncVersion)
{
    LogMessage(syncLogNotes, QStringLiteral("Netzwerk-Verbindung: ") + FDisplayName,
        QStringLiteral("SyncVersion change from %1 to %2")
            .arg(versionText(FSyncVersion.load()), versionText(NewSyncVersion)));
    FSyncVersion = NewSyncVersion;
    WithLink([&](ISyncConnectionLink &link) { link.SetVersion(NewSyncVersion); });
}

void TSyncConnection::SendAskingUser()
{
    // The state is set before the command goes out, so a quick answer from the app already meets
    // it.
    FAuth = syncAuthAsking;
    WithLink([](ISyncConnectionLink &link) { link.SendCommand(synccommands::AskingUser); });
}

void TSyncConnection::SendGranted()
{
    FAuth = syncAuthorised;
    WithLink([](ISyncConnectionLink &link) { link.SendCommand(synccommands::Granted); });
}

void TSyncConnection::SendRefused()
{
    WithLink([](ISyncConnectionLink &link) { link.SendCommand(synccommands::Refused); });
}

QString TSyncConnection::ConnectedPort() const
{
    QString result;
    WithLink([&](ISyncConnectionLink &link) { result = link.ConnectedPort(); });
    return result;
}

QString TSyncConnection::ConnectedMac() const
{
    QString result;
    WithLink([&](ISyncConnectionLink &link) { result = link.ConnectedMac(); });
    return result;
}

QString TSyncConnection::ConnectedIP() const
{
    QString result;
    WithLink([&](ISyncConnectionLink &link) { result = link.ConnectedIP(); });
    return result;
}

// True when all bits of the mask are set. With a flag of 5, position 3 gives mask 4 and true,
// index 1 gives mask 2 and false, and value 6 gives false because only its 4 is present. A mask of
// 0 gives true.
bool TSyncConnection::HasFeature(std::int32_t Value, TBitFlagValueType ValueType) const
{
    std::uint32_t mask = 0;
    switch (ValueType) {
    case BitPosition:
        // Positions count from 1, and & 31 keeps the shift defined: position 33 means bit 0 again,
        // and position 0 becomes bit 31.
        mask = 1u << (std::uint32_t(Value - 1) & 31u);
        break;
    case BitIndex:
        mask = 1u << (std::uint32_t(Value) & 31u);
        break;
    case BitValue:
        mask = std::uint32_t(Value);
        break;
    }
    return (std::uint32_t(FFeatureFlag) & mask) == mask;
}

} // namespace synchronisation
