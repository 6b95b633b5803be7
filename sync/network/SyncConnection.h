#pragma once

#include "sync/core/SyncValues.h"

#include <QString>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::rtl {
class TStream;
class TMemoryStream;
} // namespace platform::rtl

namespace synchronisation {

class ISyncConnectionLink;
class TSyncConnection;

enum TSyncAuthorisation : std::uint8_t { syncAuthNone, syncAuthAsking, syncAuthorised };
enum TBitFlagValueType : std::uint8_t { BitPosition, BitIndex, BitValue };

// Sync-layer command bytes between the library and an app.
namespace synccommands {
inline constexpr std::uint8_t Granted = 10;
inline constexpr std::uint8_t AskingUser = 11;
inline constexpr std::uint8_t Refused = 12;
inline constexpr std::uint8_t ConnectionInfos = 16;
} // namespace synccommands

// Bounds on what an app may send before it is trusted: a text of the opening data or of the
// connection infos, and the number of info pairs. Settings of the whole library.
struct TSyncConnectionLimits
{
    std::int32_t MaxTextBytes = 64 * 1024;
    std::int32_t MaxInfoCount = 256;
};
TSyncConnectionLimits SyncConnectionLimits();
void SetSyncConnectionLimits(const TSyncConnectionLimits &Limits);

using TOnConnectionExit = std::function<void(TSyncConnection *Connection)>;
// FreeData is true on entry; setting it to false hands Data over to the callee.
using TOnConnectionData = std::function<void(
    TSyncConnection *Connection, platform::rtl::TMemoryStream *Data, bool &FreeData)>;
using TOnConnectionWork = std::function<void(TSyncConnection *Connection)>;

// One app connected over the local network: its opening data (display name, capabilities,
// RTF support), the ask-grant-refuse state, the connection infos with the device GUID, and a
// lock around every use of the raw connection from the library's side. The network handler
// makes it, shares it with the work queued for it, and ends it when the raw connection ends.
class TSyncConnection
{
public:
    // Reads the opening data on the connection's own thread and lowers a version above
    // LibraryVersion. Raises ESyncException when the data does not come in time or breaks a
    // bound: such a connection is not made.
    TSyncConnection(std::shared_ptr<ISyncConnectionLink> Link, float LibraryVersion);
    ~TSyncConnection();
    TSyncConnection(const TSyncConnection &) = delete;
    TSyncConnection &operator=(const TSyncConnection &) = delete;

    // Ends the connection and stops the raw connection's thread.
    void Disconnect() { CloseConnection(true); }
    // Not connected from now on; OnExit is told; with Stop the raw connection is asked to
    // end. The link is dropped last, so later sends do nothing.
    void CloseConnection(bool Stop);

    void SendData(platform::rtl::TStream &Data);
    void SendVersion(float NewSyncVersion);
    void SendAskingUser();
    void SendGranted();
    void SendRefused();
    QString ConnectedPort() const;
    QString ConnectedMac() const;
    QString ConnectedIP() const;

    // Reads the count and the pairs that follow command 16, on the connection's own thread.
    // Raises ESyncException for a count or text beyond its bound, a repeated key, a device
    // GUID that is no GUID, or data that does not come in time.
    void ReadConnectionInfos();

    bool HasFeature(std::int32_t Value, TBitFlagValueType ValueType) const;

    const QString &DisplayName() const { return FDisplayName; }
    float SyncVersion() const { return FSyncVersion.load(); }
    std::int32_t FeatureFlag() const { return FFeatureFlag; }
    std::uint8_t ConnectionMode() const { return FConnectionMode; }
    bool RTFSupport() const { return FRTFSupport; }
    bool IsConnected() const { return FConnected.load(); }
    QUuid DeviceGuID() const;
    TSyncValues ConnectionInfos() const;
    TSyncAuthorisation Authorisation() const { return FAuth.load(); }
    void *Tag() const { return FTag.load(); }
    void SetTag(void *Tag) { FTag.store(Tag); }

    // Events; set them before the connection is handed on.
    void SetOnExit(TOnConnectionExit Event);
    void SetOnData(TOnConnectionData Event);
    void SetOnWork(TOnConnectionWork Event);
    // Calls OnData (under the event lock, so a handler that detaches waits for a running
    // call); FreeData stays true when no event is set.
    void DeliverData(platform::rtl::TMemoryStream *Data, bool &FreeData);
    // Tells OnWork that bytes of a transfer came from the app.
    void NoteWork();

private:
    // Reads under the connection lock; raise on time-out or a bad length.
    QString ReadText(std::int64_t CountTimeout, std::int64_t BytesTimeout);
    void ReadExact(void *Buffer, std::int64_t Count, std::int64_t Timeout);
    // A 32-bit count of at most Limit.
    std::int32_t ReadCount(std::int32_t Limit, std::int64_t Timeout, const QString &What);
    // The link while one is held, under the lock.
    template <typename Fn> void WithLink(Fn Action) const;

    mutable std::recursive_mutex FLock;
    std::atomic<void *> FTag { nullptr };
    QString FDisplayName;
    std::atomic<float> FSyncVersion { 0 };
    std::int32_t FFeatureFlag = 0;
    std::uint8_t FConnectionMode = 0;
    bool FRTFSupport = false;
    std::atomic<bool> FConnected { true };
    QUuid FDeviceGuID;
    TSyncValues FConnectionInfos;
    std::shared_ptr<ISyncConnectionLink> FConnection;
    std::atomic<TSyncAuthorisation> FAuth { syncAuthNone };
    // Guards OnData: a handler that detaches waits for a running call.
    mutable std::mutex FEventLock;
    // Guards OnExit and OnWork, apart from OnData, so the end of a connection never waits for
    // a consumer that is busy with its data.
    mutable std::mutex FExitLock;
    TOnConnectionExit FOnExit;
    TOnConnectionData FOnData;
    TOnConnectionWork FOnWork;
};

} // namespace synchronisation
