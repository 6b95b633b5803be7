/*
 * Carries out the device calls by way of a table of C functions, which are libimobiledevice and
 * usbmuxd on the system or whatever table the creator passes in. DeviceConnect opens a device;
 * services, file connections and listings are built on it and kept in maps under numeric handles,
 * so callers hold no library pointers apart from property list nodes. One mutex guards the maps
 * and is held during the library calls, except for subscribing and unsubscribing, where the
 * library's thread may call back in. Library errors pass through MapMobileDeviceResult to become
 * one set of result codes. Pairing has to be looked up before a session starts, because the lookup
 * stores the host ID that the session needs.
 */
#include "sync/devices/AppleMobileDeviceLib.h"

#include "sync/devices/AppleHandlerDirect.h"
#include "sync/devices/PropertyList.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace synchronisation::apple::direct {

namespace {

// The label handed to each lockdown client that DeviceConnect opens.
const char *const clientLabel = "zok";
// Service names as lockdown knows them: the installation proxy lists the apps, house arrest opens
// one app's files.
const char *const installationProxyName = "com.apple.mobile.installation_proxy";
const char *const houseArrestName = "com.apple.mobile.house_arrest";

// One row turns a code of one library part into a result code. The source belongs to the key
// because the parts number their errors independently, so the same number can mean different
// things. No row may give 8 or 10: callers read those as a missing path and a denied access of the
// file service.
struct ResultEntry
{
    TMobileDeviceSource Source;
    int Code;
    std::int32_t Result;
};

// Library codes beyond the file service's own, onto the result codes of the texts.
const ResultEntry resultTable[] = {
    { TMobileDeviceSource::Afc, AFC_E_NO_SPACE_LEFT, 3 },
    { TMobileDeviceSource::Afc, AFC_E_OP_WOULD_BLOCK, 17 },
    { TMobileDeviceSource::Afc, AFC_E_IO_ERROR, 1 },
    { TMobileDeviceSource::Afc, AFC_E_OP_INTERRUPTED, 1 },
    { TMobileDeviceSource::Afc, AFC_E_OP_IN_PROGRESS, 17 },
    { TMobileDeviceSource::Afc, AFC_E_INTERNAL_ERROR, 1 },
    { TMobileDeviceSource::Afc, AFC_E_MUX_ERROR, 53 },
    { TMobileDeviceSource::Afc, AFC_E_NO_MEM, 3 },
    { TMobileDeviceSource::Afc, AFC_E_NOT_ENOUGH_DATA, 14 },
    { TMobileDeviceSource::Afc, AFC_E_DIR_NOT_EMPTY, 9 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_INVALID_ARG, 7 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_PLIST_ERROR, 19 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_SSL_ERROR, 18 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_RECEIVE_TIMEOUT, 12 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_MUX_ERROR, 53 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_NO_RUNNING_SESSION, 30 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_INVALID_RESPONSE, 19 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_MISSING_KEY, 20 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_MISSING_VALUE, 21 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_GET_PROHIBITED, 22 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_SET_PROHIBITED, 23 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_REMOVE_PROHIBITED, 24 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_IMMUTABLE_VALUE, 25 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_PASSWORD_PROTECTED, 26 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_MISSING_HOST_ID, 27 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_INVALID_HOST_ID, 28 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_SESSION_ACTIVE, 29 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_SESSION_INACTIVE, 30 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_MISSING_SESSION_ID, 31 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_INVALID_SESSION_ID, 32 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_MISSING_SERVICE, 33 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_INVALID_SERVICE, 34 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_MISSING_PAIR_RECORD, 37 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_INVALID_ACTIVATION_RECORD, 38 },
    { TMobileDeviceSource::Lockdown, LOCKDOWN_E_MISSING_ACTIVATION_RECORD, 39 },
    { TMobileDeviceSource::Device, IDEVICE_E_INVALID_ARG, 7 },
    { TMobileDeviceSource::Device, IDEVICE_E_NO_DEVICE, 11 },
    { TMobileDeviceSource::Device, IDEVICE_E_NOT_ENOUGH_DATA, 14 },
    { TMobileDeviceSource::Device, IDEVICE_E_SSL_ERROR, 18 },
    { TMobileDeviceSource::Device, IDEVICE_E_TIMEOUT, 12 },
    { TMobileDeviceSource::HouseArrest, HOUSE_ARREST_E_INVALID_ARG, 7 },
    { TMobileDeviceSource::HouseArrest, HOUSE_ARREST_E_PLIST_ERROR, 19 },
    { TMobileDeviceSource::HouseArrest, HOUSE_ARREST_E_CONN_FAILED, 11 },
    { TMobileDeviceSource::HouseArrest, HOUSE_ARREST_E_INVALID_MODE, 7 },
    { TMobileDeviceSource::InstProxy, INSTPROXY_E_INVALID_ARG, 7 },
    { TMobileDeviceSource::InstProxy, INSTPROXY_E_PLIST_ERROR, 19 },
    { TMobileDeviceSource::InstProxy, INSTPROXY_E_CONN_FAILED, 11 },
    { TMobileDeviceSource::InstProxy, INSTPROXY_E_OP_IN_PROGRESS, 17 },
    { TMobileDeviceSource::InstProxy, INSTPROXY_E_RECEIVE_TIMEOUT, 12 },
    { TMobileDeviceSource::Muxd, -ENOENT, 11 },
    { TMobileDeviceSource::Muxd, -ECONNREFUSED, 11 },
    { TMobileDeviceSource::Muxd, -ETIMEDOUT, 12 },
};

// Shorthand for the file service; codes up to AFC_E_OBJECT_BUSY come back unchanged, so a missing
// path stays 8.
std::int32_t afcResult(int Code)
{
    return MapMobileDeviceResult(TMobileDeviceSource::Afc, Code);
}

// Shorthand for lockdown; a code without a row in the table becomes 1.
std::int32_t lockdownResult(int Code)
{
    return MapMobileDeviceResult(TMobileDeviceSource::Lockdown, Code);
}

// The one implementation here of the interface. It owns what the library hands out until the
// matching close, a disconnect of the device or its own destruction. Since one lock is held
// through whole device calls, a slow call on one device also holds up calls for the others.
class TMobileDeviceLib : public IMobileDeviceApi
{
public:
    explicit TMobileDeviceLib(const TMobileDeviceFunctions &Functions)
        : F(Functions)
    {
    }
    ~TMobileDeviceLib() override;

    std::int32_t NotificationSubscribe(
        TAppleNotificationCallback Callback, TAppleHandle &Subscription) override;
    std::int32_t NotificationUnsubscribe(TAppleHandle Subscription) override;
    std::int32_t DeviceConnect(const TAppleDeviceRecord &Device) override;
    std::int32_t DeviceIsPaired(const TAppleDeviceRecord &Device) override;
    std::int32_t DeviceValidatePairing(const TAppleDeviceRecord &Device) override;
    std::int32_t DeviceStartSession(const TAppleDeviceRecord &Device) override;
    std::int32_t DeviceStopSession(const TAppleDeviceRecord &Device) override;
    std::int32_t DeviceDisconnect(const TAppleDeviceRecord &Device) override;
    plist_t DeviceCopyValue(const TAppleDeviceRecord &Device, const QString &Key) override;
    std::int32_t DeviceLookupApplications(
        const TAppleDeviceRecord &Device, plist_t &Result) override;
    std::int32_t DeviceStartService(
        const TAppleDeviceRecord &Device, const QString &Name, TAppleHandle &Service) override;
    std::int32_t AFCConnectionOpen(TAppleHandle Service, TAppleHandle &Connection) override;
    std::int32_t DeviceCreateHouseArrestService(const TAppleDeviceRecord &Device,
        const QString &BundleID, plist_t Options, TAppleHandle &Connection) override;
    std::int32_t AFCConnectionClose(TAppleHandle Connection) override;
    std::int32_t AFCFileInfoOpen(
        TAppleHandle Connection, const QByteArray &Path, TAppleHandle &Info) override;
    std::int32_t AFCKeyValueRead(TAppleHandle Info, QByteArray &Key, QByteArray &Value) override;
    std::int32_t AFCKeyValueClose(TAppleHandle Info) override;
    std::int32_t AFCDirectoryOpen(
        TAppleHandle Connection, const QByteArray &Path, TAppleHandle &Directory) override;
    std::int32_t AFCDirectoryRead(
        TAppleHandle Connection, TAppleHandle Directory, QByteArray &Name) override;
    std::int32_t AFCDirectoryClose(TAppleHandle Connection, TAppleHandle Directory) override;
    std::int32_t AFCDirectoryCreate(TAppleHandle Connection, const QByteArray &Path) override;
    std::int32_t AFCRenamePath(
        TAppleHandle Connection, const QByteArray &OldPath, const QByteArray &NewPath) override;
    std::int32_t AFCRemovePath(TAppleHandle Connection, const QByteArray &Path) override;
    std::int32_t AFCFileRefOpen(TAppleHandle Connection, const QByteArray &Path, std::int32_t Mode,
        TAppleHandle &File) override;
    std::int32_t AFCFileRefRead(
        TAppleHandle Connection, TAppleHandle File, char *Buffer, std::uint32_t &Length) override;
    std::int32_t AFCFileRefWrite(TAppleHandle Connection, TAppleHandle File, const char *Buffer,
        std::uint32_t Length) override;
    std::int32_t AFCFileRefClose(TAppleHandle Connection, TAppleHandle File) override;

private:
    // Lives on the heap because the library keeps its address as user data; moving the owning
    // pointer between maps and locals leaves that address unchanged.
    struct Subscription
    {
        // Filled in by events_subscribe and needed again to unsubscribe.
        usbmuxd_subscription_context_t Context = nullptr;
        TAppleNotificationCallback Callback;
    };
    // What is open on one attached device. It has no destructor and copies as plain pointers, so
    // freeDevice must run before an entry is dropped.
    struct DeviceState
    {
        idevice_t Device = nullptr;
        lockdownd_client_t Lockdown = nullptr;
        // Set by DeviceIsPaired from the pair record, read by DeviceStartSession.
        QByteArray HostID;
        // Null when no session runs; otherwise text allocated by the library, which stopSession
        // releases with free.
        char *SessionID = nullptr;
    };
    // A started service that waits for AFCConnectionOpen. The descriptor is owned here until that
    // call uses it up or the device is disconnected.
    struct Service
    {
        // Lets freeDevice find what belongs to a device.
        std::uint32_t DeviceID = 0;
        lockdownd_service_descriptor_t Descriptor = nullptr;
    };
    // A file connection from either route. HouseArrest is set only for an app's document area and
    // must then live as long as Afc, which works over its connection.
    struct Connection
    {
        std::uint32_t DeviceID = 0;
        afc_client_t Afc = nullptr;
        house_arrest_client_t HouseArrest = nullptr;
    };
    // A list of texts the library handed out, read one by one.
    struct TextList
    {
        char **Texts = nullptr;
        // Index of the next unread text: it moves by two for file information and by one for a
        // folder.
        std::size_t Next = 0;
    };

    static void onEvent(const usbmuxd_event_t *Event, void *UserData);
    // Needs FLock held. Counting starts at 1, so 0 stays free to mean no handle, and one counter
    // serves all the maps, so a connection's number is not also that of a listing or a service.
    TAppleHandle nextHandle() { return FNext++; }
    DeviceState *device(std::uint32_t DeviceID);
    afc_client_t afc(TAppleHandle Connection);
    void freeDevice(std::uint32_t DeviceID, DeviceState &State);
    void freeConnection(Connection &Item);
    void stopSession(DeviceState &State);
    std::int32_t openList(std::map<TAppleHandle, TextList> &Lists,
        afc_error_t (*Read)(afc_client_t, const char *, char ***), TAppleHandle Connection,
        const QByteArray &Path, TAppleHandle &Handle);

    // A copy, so the caller's table need not outlive this object.
    TMobileDeviceFunctions F;
    // Guards the counter and the maps below. It is not recursive: the private helpers that use the
    // maps expect it to be held and must not take it themselves.
    std::mutex FLock;
    TAppleHandle FNext = 1;
    std::map<TAppleHandle, std::unique_ptr<Subscription>> FSubscriptions;
    // Keyed by the DeviceID of the attachment, not by a handle from nextHandle.
    std::map<std::uint32_t, DeviceState> FDevices;
    std::map<TAppleHandle, Service> FServices;
    std::map<TAppleHandle, Connection> FConnections;
    std::map<TAppleHandle, TextList> FInfos;
    std::map<TAppleHandle, TextList> FDirectories;
};

// Subscriptions end first, so that no callback arrives while the rest is taken down. They are
// swapped out under the lock but ended without it, because the library waits for its thread, and a
// callback on that thread may be waiting for FLock.
TMobileDeviceLib::~TMobileDeviceLib()
{
    std::map<TAppleHandle, std::unique_ptr<Subscription>> subscriptions;
    {
        std::lock_guard guard(FLock);
        subscriptions.swap(FSubscriptions);
    }
    for (auto &entry : subscriptions)
        F.events_unsubscribe(entry.second->Context);
    std::lock_guard guard(FLock);
    for (auto &entry : FInfos)
        F.dictionary_free(entry.second.Texts);
    for (auto &entry : FDirectories)
        F.dictionary_free(entry.second.Texts);
    for (auto &entry : FConnections)
        freeConnection(entry.second);
    for (auto &entry : FServices)
        F.service_descriptor_free(entry.second.Descriptor);
    for (auto &entry : FDevices)
        freeDevice(entry.first, entry.second);
}

// Runs on the library's thread and turns a usbmuxd event into a notification. It touches only the
// subscription passed as UserData and takes no lock, so the callback is free to call back into
// this object.
void TMobileDeviceLib::onEvent(const usbmuxd_event_t *Event, void *UserData)
{
    const auto *subscription = static_cast<const Subscription *>(UserData);
    if (!Event || !subscription)
        return;
    // Devices on the network are not ours; a removal carries what the attachment had.
    if (Event->event != UE_DEVICE_REMOVE && Event->device.conn_type != CONNECTION_TYPE_USB)
        return;
    TAppleNotification notification;
    notification.Device.DeviceID = Event->device.handle;
    notification.Device.ProductID = Event->device.product_id;
    // The length is bounded by the array, so an identifier that fills it without a closing zero is
    // not read past its end.
    notification.Device.Serial = QByteArray(
        Event->device.udid, qsizetype(strnlen(Event->device.udid, sizeof Event->device.udid)));
    // A device that was just paired can now be opened: it counts as attached again.
    notification.Message
        = Event->event == UE_DEVICE_REMOVE ? AppleMessageDisconnected : AppleMessageConnected;
    // An exception must not travel into the C library that called this, so whatever the callback
    // throws ends here and the next event is still delivered.
    try {
        subscription->Callback(notification);
    } catch (...) {
    }
}

// Stores the subscription first and then registers it, so the object is in place before the first
// event. A callback may run before this method returns, when the caller's Subscription has not
// been written yet; a callback must therefore not depend on that handle. On failure the entry is
// removed and Subscription keeps its old value.
std::int32_t TMobileDeviceLib::NotificationSubscribe(
    TAppleNotificationCallback Callback, TAppleHandle &Subscription)
{
    // The parameter Subscription hides the struct of that name, hence the qualified type; the same
    // holds for Service and Connection further down.
    auto subscription = std::make_unique<TMobileDeviceLib::Subscription>();
    subscription->Callback = std::move(Callback);
    TMobileDeviceLib::Subscription *raw = subscription.get();
    TAppleHandle handle = 0;
    {
        std::lock_guard guard(FLock);
        handle = nextHandle();
        FSubscriptions.emplace(handle, std::move(subscription));
    }
    // Without the lock: the library may call back at once.
    const int r = F.events_subscribe(&raw->Context, &TMobileDeviceLib::onEvent, raw);
    if (r != 0) {
        std::lock_guard guard(FLock);
        FSubscriptions.erase(handle);
        return MapMobileDeviceResult(TMobileDeviceSource::Muxd, r);
    }
    Subscription = handle;
    return 0;
}

// Takes the entry out of the map under the lock, so a second call with the same handle gets
// AppleResultInvalidArgument. The object itself stays alive in the local pointer until the library
// has stopped using it, and is released on return whether or not the library reported an error.
std::int32_t TMobileDeviceLib::NotificationUnsubscribe(TAppleHandle Subscription)
{
    std::unique_ptr<TMobileDeviceLib::Subscription> subscription;
    {
        std::lock_guard guard(FLock);
        const auto found = FSubscriptions.find(Subscription);
        if (found == FSubscriptions.end())
            return AppleResultInvalidArgument;
        subscription = std::move(found->second);
        FSubscriptions.erase(found);
    }
    // Without the lock: the library waits for its thread, whose callback may call in.
    const int r = F.events_unsubscribe(subscription->Context);
    return r == 0 ? 0 : MapMobileDeviceResult(TMobileDeviceSource::Muxd, r);
}

// Null when DeviceConnect has not succeeded for this DeviceID or the device was disconnected
// since. Needs FLock held, and the pointer is good only until the entry is erased.
TMobileDeviceLib::DeviceState *TMobileDeviceLib::device(std::uint32_t DeviceID)
{
    const auto found = FDevices.find(DeviceID);
    return found == FDevices.end() ? nullptr : &found->second;
}

// Null for an unknown or closed handle, which the file calls answer with
// AppleResultInvalidArgument. Needs FLock held.
afc_client_t TMobileDeviceLib::afc(TAppleHandle Connection)
{
    const auto found = FConnections.find(Connection);
    return found == FConnections.end() ? nullptr : found->second.Afc;
}

// Does nothing without a session, so it can be called repeatedly. The library's answer is ignored:
// the device may already be unplugged, and the text has to be freed in either case.
void TMobileDeviceLib::stopSession(DeviceState &State)
{
    if (State.SessionID) {
        F.stop_session(State.Lockdown, State.SessionID);
        std::free(State.SessionID);
        State.SessionID = nullptr;
    }
}

// The file client goes first because, for an app's document area, it runs over the house arrest
// client's connection.
void TMobileDeviceLib::freeConnection(Connection &Item)
{
    if (Item.Afc)
        F.afc_free(Item.Afc);
    if (Item.HouseArrest)
        F.house_arrest_free(Item.HouseArrest);
    // The destructor releases the connections and then calls freeDevice, which walks the same map;
    // the null pointers keep it from freeing them twice.
    Item.Afc = nullptr;
    Item.HouseArrest = nullptr;
}

// Takes down what stands on the device before the device itself: connections, services, the
// session, the lockdown client and last the device handle. The entry in FDevices stays, reset to
// empty, and the caller erases it. Open listings are not touched, since they are complete copies
// in memory and are released by their own close calls.
void TMobileDeviceLib::freeDevice(std::uint32_t DeviceID, DeviceState &State)
{
    for (auto it = FConnections.begin(); it != FConnections.end();) {
        if (it->second.DeviceID == DeviceID) {
            freeConnection(it->second);
            // erase returns the following element, which keeps the walk valid; only the other
            // branch advances by itself.
            it = FConnections.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = FServices.begin(); it != FServices.end();) {
        if (it->second.DeviceID == DeviceID) {
            F.service_descriptor_free(it->second.Descriptor);
            it = FServices.erase(it);
        } else {
            ++it;
        }
    }
    if (State.Lockdown) {
        stopSession(State);
        F.lockdown_free(State.Lockdown);
    }
    if (State.Device)
        F.device_free(State.Device);
    State = DeviceState();
}

// Opens the device and its lockdown client, and stores both only when both succeeded. A device
// that is already open under this DeviceID is closed first, which also ends its connections and
// makes their handles invalid. Pairing and session remain separate steps, as lockdownd_client_new
// does no handshake.
std::int32_t TMobileDeviceLib::DeviceConnect(const TAppleDeviceRecord &Device)
{
    std::lock_guard guard(FLock);
    if (DeviceState *old = device(Device.DeviceID)) {
        freeDevice(Device.DeviceID, *old);
        FDevices.erase(Device.DeviceID);
    }
    DeviceState state;
    // IDEVICE_LOOKUP_USBMUX limits the search to devices attached by USB, in line with the filter
    // in onEvent.
    const idevice_error_t d
        = F.device_new(&state.Device, Device.Serial.constData(), IDEVICE_LOOKUP_USBMUX);
    if (d != IDEVICE_E_SUCCESS) {
        if (state.Device)
            F.device_free(state.Device);
        return MapMobileDeviceResult(TMobileDeviceSource::Device, d);
    }
    const lockdownd_error_t l = F.lockdown_new(state.Device, &state.Lockdown, clientLabel);
    if (l != LOCKDOWN_E_SUCCESS) {
        if (state.Lockdown)
            F.lockdown_free(state.Lockdown);
        F.device_free(state.Device);
        return lockdownResult(l);
    }
    // Copies the pointers into the map, which owns them from here on; the local state has no
    // destructor that would free them.
    FDevices.emplace(Device.DeviceID, state);
    return 0;
}

// Answers 1 or 0, not a result code: a device that is not connected, a missing pair record and a
// record without a host ID all lead to 0 when no host ID is known. It reads the record that
// usbmuxd keeps for the serial and stores its HostID, so it has to run before DeviceStartSession.
std::int32_t TMobileDeviceLib::DeviceIsPaired(const TAppleDeviceRecord &Device)
{
    std::lock_guard guard(FLock);
    DeviceState *state = device(Device.DeviceID);
    if (!state)
        return 0;
    char *data = nullptr;
    uint32_t size = 0;
    if (F.read_pair_record(Device.Serial.constData(), &data, &size) != 0 || !data) {
        std::free(data);
        return 0;
    }
    plist_t record = nullptr;
    plist_from_memory(data, size, &record);
    // The library allocated the buffer with malloc; the parsed tree does not refer to it.
    std::free(data);
    // Only the node returned here is used and freed from now on.
    record = NormalisedPropertyList(record);
    const plist_t hostID = DictionaryItem(record, "HostID");
    if (hostID && plist_get_node_type(hostID) == PLIST_STRING) {
        uint64_t length = 0;
        const char *text = plist_get_string_ptr(hostID, &length);
        // plist_get_string_ptr points into the node, so the text is copied before the record is
        // freed.
        state->HostID = QByteArray(text, qsizetype(length));
    }
    if (record)
        plist_free(record);
    return state->HostID.isEmpty() ? 0 : 1;
}

// Needs a successful DeviceConnect; without one the answer is 11, the code that the table also
// gives for IDEVICE_E_NO_DEVICE. The other device calls that return a result code use 11 in the
// same way.
std::int32_t TMobileDeviceLib::DeviceValidatePairing(const TAppleDeviceRecord &Device)
{
    std::lock_guard guard(FLock);
    DeviceState *state = device(Device.DeviceID);
    if (!state)
        return 11;
    // No record of our own: the library reads usbmuxd's.
    return lockdownResult(F.validate_pair(state->Lockdown, nullptr));
}

// Ends a running session first, so a device has at most one and the old session text is not lost.
// The host ID comes from DeviceIsPaired; without that call an empty one would be sent.
std::int32_t TMobileDeviceLib::DeviceStartSession(const TAppleDeviceRecord &Device)
{
    std::lock_guard guard(FLock);
    DeviceState *state = device(Device.DeviceID);
    if (!state)
        return 11;
    stopSession(*state);
    int ssl = 0;
    char *session = nullptr;
    const lockdownd_error_t r
        = F.start_session(state->Lockdown, state->HostID.constData(), &session, &ssl);
    if (r != LOCKDOWN_E_SUCCESS) {
        std::free(session);
        return lockdownResult(r);
    }
    // Kept for stopSession, which needs it to end the session and then frees it.
    state->SessionID = session;
    return 0;
}

// Returns 0 also when the device is not connected or has no session: the wanted state is already
// reached.
std::int32_t TMobileDeviceLib::DeviceStopSession(const TAppleDeviceRecord &Device)
{
    std::lock_guard guard(FLock);
    if (DeviceState *state = device(Device.DeviceID))
        stopSession(*state);
    return 0;
}

// Closes everything opened on the device, so handles of its services and connections are refused
// afterwards. An unknown device also gives 0, which lets a caller clean up without checking first.
std::int32_t TMobileDeviceLib::DeviceDisconnect(const TAppleDeviceRecord &Device)
{
    std::lock_guard guard(FLock);
    if (DeviceState *state = device(Device.DeviceID)) {
        freeDevice(Device.DeviceID, *state);
        FDevices.erase(Device.DeviceID);
    }
    return 0;
}

// Null when the device is not connected or lockdown refuses the value; the reason is not passed
// on. The null domain asks for the device's general values. The caller frees the node.
plist_t TMobileDeviceLib::DeviceCopyValue(const TAppleDeviceRecord &Device, const QString &Key)
{
    std::lock_guard guard(FLock);
    DeviceState *state = device(Device.DeviceID);
    if (!state)
        return nullptr;
    plist_t value = nullptr;
    if (F.get_value(state->Lockdown, nullptr, Key.toUtf8().constData(), &value)
        != LOCKDOWN_E_SUCCESS) {
        if (value)
            plist_free(value);
        return nullptr;
    }
    return NormalisedPropertyList(value);
}

// Asks the installation proxy for its array of apps and rebuilds it as a dictionary keyed by
// bundle ID. With three entries of which one has no CFBundleIdentifier, the result holds two.
// Result is null on failure; on success it is a new dictionary, which is empty if the answer was
// no array.
std::int32_t TMobileDeviceLib::DeviceLookupApplications(
    const TAppleDeviceRecord &Device, plist_t &Result)
{
    Result = nullptr;
    std::lock_guard guard(FLock);
    DeviceState *state = device(Device.DeviceID);
    if (!state)
        return 11;
    lockdownd_service_descriptor_t descriptor = nullptr;
    const lockdownd_error_t l
        = F.start_service(state->Lockdown, installationProxyName, &descriptor);
    if (l != LOCKDOWN_E_SUCCESS) {
        if (descriptor)
            F.service_descriptor_free(descriptor);
        return lockdownResult(l);
    }
    instproxy_client_t client = nullptr;
    const instproxy_error_t c = F.instproxy_new(state->Device, descriptor, &client);
    // The descriptor only served to make the client, so it is released before the outcome is
    // looked at and no path below has to do it.
    F.service_descriptor_free(descriptor);
    if (c != INSTPROXY_E_SUCCESS) {
        if (client)
            F.instproxy_free(client);
        return MapMobileDeviceResult(TMobileDeviceSource::InstProxy, c);
    }
    // Every kind of app: which ones count is the caller's choice.
    plist_t options = plist_new_dict();
    // The dictionary takes over the new string node, so freeing options frees both.
    plist_dict_set_item(options, "ApplicationType", plist_new_string("Any"));
    plist_t list = nullptr;
    const instproxy_error_t b = F.instproxy_browse(client, options, &list);
    plist_free(options);
    F.instproxy_free(client);
    if (b != INSTPROXY_E_SUCCESS) {
        if (list)
            plist_free(list);
        return MapMobileDeviceResult(TMobileDeviceSource::InstProxy, b);
    }
    list = NormalisedPropertyList(list);
    plist_t apps = plist_new_dict();
    if (list && plist_get_node_type(list) == PLIST_ARRAY) {
        const uint32_t count = plist_array_get_size(list);
        for (uint32_t i = 0; i < count; ++i) {
            const plist_t app = plist_array_get_item(list, i);
            // A malformed entry is left out and does not spoil the rest of the list.
            if (!app || plist_get_node_type(app) != PLIST_DICT)
                continue;
            const plist_t id = DictionaryItem(app, "CFBundleIdentifier");
            if (!id || plist_get_node_type(id) != PLIST_STRING)
                continue;
            uint64_t length = 0;
            const char *text = plist_get_string_ptr(id, &length);
            if (!text || length == 0)
                continue;
            // A copy, because app belongs to list, which is freed below. If a bundle ID comes
            // twice, the later entry replaces the earlier.
            plist_dict_set_item(apps, text, plist_copy(app));
        }
    }
    if (list)
        plist_free(list);
    Result = apps;
    return 0;
}

// Starts a service and keeps its descriptor under a new handle until AFCConnectionOpen uses it up
// or the device is disconnected. Service is written only on success.
std::int32_t TMobileDeviceLib::DeviceStartService(
    const TAppleDeviceRecord &Device, const QString &Name, TAppleHandle &Service)
{
    std::lock_guard guard(FLock);
    DeviceState *state = device(Device.DeviceID);
    if (!state)
        return 11;
    lockdownd_service_descriptor_t descriptor = nullptr;
    const lockdownd_error_t r
        = F.start_service(state->Lockdown, Name.toUtf8().constData(), &descriptor);
    if (r != LOCKDOWN_E_SUCCESS) {
        if (descriptor)
            F.service_descriptor_free(descriptor);
        return lockdownResult(r);
    }
    Service = nextHandle();
    FServices.emplace(Service, TMobileDeviceLib::Service { Device.DeviceID, descriptor });
    return 0;
}

// Turns a started service into a file connection and uses the service up: on success its handle is
// gone, and a second open with it gives AppleResultInvalidArgument. On failure the service stays,
// so the call can be repeated.
std::int32_t TMobileDeviceLib::AFCConnectionOpen(TAppleHandle Service, TAppleHandle &Connection)
{
    std::lock_guard guard(FLock);
    const auto found = FServices.find(Service);
    if (found == FServices.end())
        return AppleResultInvalidArgument;
    DeviceState *state = device(found->second.DeviceID);
    if (!state)
        return 11;
    afc_client_t client = nullptr;
    const afc_error_t r = F.afc_new(state->Device, found->second.Descriptor, &client);
    if (r != AFC_E_SUCCESS) {
        if (client)
            F.afc_free(client);
        return afcResult(r);
    }
    // The connection has what it needs of the service.
    F.service_descriptor_free(found->second.Descriptor);
    // Read before the erase, which makes found invalid.
    const std::uint32_t deviceID = found->second.DeviceID;
    FServices.erase(found);
    Connection = nextHandle();
    FConnections.emplace(Connection, TMobileDeviceLib::Connection { deviceID, client, nullptr });
    return 0;
}

// Sends the command from Options for one app over house arrest, checks the device's answer and, if
// it agrees, makes a file client on the same connection. Options stays the caller's and is checked
// before anything is started on the device. Connection is written only on success.
std::int32_t TMobileDeviceLib::DeviceCreateHouseArrestService(const TAppleDeviceRecord &Device,
    const QString &BundleID, plist_t Options, TAppleHandle &Connection)
{
    const plist_t commandNode = Options ? DictionaryItem(Options, "Command") : nullptr;
    if (!commandNode || plist_get_node_type(commandNode) != PLIST_STRING)
        return AppleResultInvalidArgument;
    uint64_t length = 0;
    const QByteArray command(plist_get_string_ptr(commandNode, &length));
    std::lock_guard guard(FLock);
    DeviceState *state = device(Device.DeviceID);
    if (!state)
        return 11;
    lockdownd_service_descriptor_t descriptor = nullptr;
    const lockdownd_error_t l = F.start_service(state->Lockdown, houseArrestName, &descriptor);
    if (l != LOCKDOWN_E_SUCCESS) {
        if (descriptor)
            F.service_descriptor_free(descriptor);
        return lockdownResult(l);
    }
    house_arrest_client_t houseArrest = nullptr;
    const house_arrest_error_t h = F.house_arrest_new(state->Device, descriptor, &houseArrest);
    F.service_descriptor_free(descriptor);
    if (h != HOUSE_ARREST_E_SUCCESS) {
        if (houseArrest)
            F.house_arrest_free(houseArrest);
        return MapMobileDeviceResult(TMobileDeviceSource::HouseArrest, h);
    }
    std::int32_t result = 0;
    // Success here means only that the command was sent; whether the device accepts it is in the
    // answer read next.
    house_arrest_error_t s = F.house_arrest_send_command(
        houseArrest, command.constData(), BundleID.toUtf8().constData());
    plist_t answer = nullptr;
    if (s == HOUSE_ARREST_E_SUCCESS)
        s = F.house_arrest_get_result(houseArrest, &answer);
    // The device can refuse although the library call succeeded: an answer with an Error entry
    // leaves s at success but sets result to 1, so no file client is made.
    answer = NormalisedPropertyList(answer);
    if (s != HOUSE_ARREST_E_SUCCESS)
        result = MapMobileDeviceResult(TMobileDeviceSource::HouseArrest, s);
    else if (!answer || plist_get_node_type(answer) != PLIST_DICT
        || DictionaryItem(answer, "Error"))
        // The app is not there or shares no documents.
        result = 1;
    if (answer)
        plist_free(answer);
    afc_client_t client = nullptr;
    if (result == 0) {
        const afc_error_t a = F.afc_from_house_arrest(houseArrest, &client);
        if (a != AFC_E_SUCCESS) {
            if (client)
                F.afc_free(client);
            client = nullptr;
            result = afcResult(a);
        }
    }
    // A file client from a failed attempt is already freed, so only the house arrest client is
    // left to release.
    if (result != 0) {
        F.house_arrest_free(houseArrest);
        return result;
    }
    Connection = nextHandle();
    // Both clients are stored together so that freeConnection can end them in the right order.
    FConnections.emplace(
        Connection, TMobileDeviceLib::Connection { Device.DeviceID, client, houseArrest });
    return 0;
}

// Files opened over the connection cannot be used afterwards, as each file call looks the
// connection up first. Listings already opened can still be read.
std::int32_t TMobileDeviceLib::AFCConnectionClose(TAppleHandle Connection)
{
    std::lock_guard guard(FLock);
    const auto found = FConnections.find(Connection);
    if (found == FConnections.end())
        return AppleResultInvalidArgument;
    freeConnection(found->second);
    FConnections.erase(found);
    return 0;
}

// Shared opening of file information and folders: the two library calls have the same signature
// and both return an array of texts that ends with a null pointer. The whole array is fetched at
// once and stored in Lists, so later reads need no contact with the device. The caller holds
// FLock; Handle is written only on success.
std::int32_t TMobileDeviceLib::openList(std::map<TAppleHandle, TextList> &Lists,
    afc_error_t (*Read)(afc_client_t, const char *, char ***), TAppleHandle Connection,
    const QByteArray &Path, TAppleHandle &Handle)
{
    afc_client_t client = afc(Connection);
    if (!client)
        return AppleResultInvalidArgument;
    char **texts = nullptr;
    const afc_error_t r = Read(client, Path.constData(), &texts);
    if (r != AFC_E_SUCCESS) {
        if (texts)
            F.dictionary_free(texts);
        return afcResult(r);
    }
    Handle = nextHandle();
    Lists.emplace(Handle, TextList { texts, 0 });
    return 0;
}

std::int32_t TMobileDeviceLib::AFCFileInfoOpen(
    TAppleHandle Connection, const QByteArray &Path, TAppleHandle &Info)
{
    std::lock_guard guard(FLock);
    return openList(FInfos, F.get_file_info, Connection, Path, Info);
}

// Hands out one pair per call and signals the end by null texts with result 0, so callers must
// test the key and not just the result. For size, 10, kind, file and the closing null, the calls
// return size with 10, then kind with file, and from then on null texts.
std::int32_t TMobileDeviceLib::AFCKeyValueRead(
    TAppleHandle Info, QByteArray &Key, QByteArray &Value)
{
    std::lock_guard guard(FLock);
    Key = QByteArray();
    Value = QByteArray();
    const auto found = FInfos.find(Info);
    if (found == FInfos.end())
        return AppleResultInvalidArgument;
    TextList &list = found->second;
    // The order of the tests matters: the text after Next is looked at only when the one at Next
    // is not the closing null, so the read stays within the array. An odd key at the end is
    // dropped.
    if (!list.Texts || !list.Texts[list.Next] || !list.Texts[list.Next + 1])
        return 0;
    Key = QByteArray(list.Texts[list.Next]);
    // An empty value gives an empty but not null QByteArray, so it is not mistaken for the end.
    Value = QByteArray(list.Texts[list.Next + 1]);
    list.Next += 2;
    return 0;
}

// Frees the whole array, read to its end or not; a second close finds no entry and gets
// AppleResultInvalidArgument.
std::int32_t TMobileDeviceLib::AFCKeyValueClose(TAppleHandle Info)
{
    std::lock_guard guard(FLock);
    const auto found = FInfos.find(Info);
    if (found == FInfos.end())
        return AppleResultInvalidArgument;
    if (found->second.Texts)
        F.dictionary_free(found->second.Texts);
    FInfos.erase(found);
    return 0;
}

std::int32_t TMobileDeviceLib::AFCDirectoryOpen(
    TAppleHandle Connection, const QByteArray &Path, TAppleHandle &Directory)
{
    std::lock_guard guard(FLock);
    return openList(FDirectories, F.read_directory, Connection, Path, Directory);
}

// Like AFCKeyValueRead but with one text per call; the end is a null Name with result 0. The
// connection is not needed, because the names are already in memory.
std::int32_t TMobileDeviceLib::AFCDirectoryRead(
    TAppleHandle, TAppleHandle Directory, QByteArray &Name)
{
    std::lock_guard guard(FLock);
    Name = QByteArray();
    const auto found = FDirectories.find(Directory);
    if (found == FDirectories.end())
        return AppleResultInvalidArgument;
    TextList &list = found->second;
    if (!list.Texts || !list.Texts[list.Next])
        return 0;
    Name = QByteArray(list.Texts[list.Next]);
    ++list.Next;
    return 0;
}

std::int32_t TMobileDeviceLib::AFCDirectoryClose(TAppleHandle, TAppleHandle Directory)
{
    std::lock_guard guard(FLock);
    const auto found = FDirectories.find(Directory);
    if (found == FDirectories.end())
        return AppleResultInvalidArgument;
    if (found->second.Texts)
        F.dictionary_free(found->second.Texts);
    FDirectories.erase(found);
    return 0;
}

// The conditional answers an unknown connection without calling the library; renaming, removing
// and closing a file work the same way.
std::int32_t TMobileDeviceLib::AFCDirectoryCreate(TAppleHandle Connection, const QByteArray &Path)
{
    std::lock_guard guard(FLock);
    afc_client_t client = afc(Connection);
    return client ? afcResult(F.make_directory(client, Path.constData()))
                  : AppleResultInvalidArgument;
}

std::int32_t TMobileDeviceLib::AFCRenamePath(
    TAppleHandle Connection, const QByteArray &OldPath, const QByteArray &NewPath)
{
    std::lock_guard guard(FLock);
    afc_client_t client = afc(Connection);
    return client ? afcResult(F.rename_path(client, OldPath.constData(), NewPath.constData()))
                  : AppleResultInvalidArgument;
}

std::int32_t TMobileDeviceLib::AFCRemovePath(TAppleHandle Connection, const QByteArray &Path)
{
    std::lock_guard guard(FLock);
    afc_client_t client = afc(Connection);
    return client ? afcResult(F.remove_path(client, Path.constData())) : AppleResultInvalidArgument;
}

// Mode goes to the library unchanged, so the mode constants of the interface must keep the values
// of afc_file_mode_t. File receives the file service's own number, not one from nextHandle: it is
// not kept in a map here and has meaning only together with its connection.
std::int32_t TMobileDeviceLib::AFCFileRefOpen(
    TAppleHandle Connection, const QByteArray &Path, std::int32_t Mode, TAppleHandle &File)
{
    std::lock_guard guard(FLock);
    afc_client_t client = afc(Connection);
    if (!client)
        return AppleResultInvalidArgument;
    uint64_t handle = 0;
    const afc_error_t r = F.file_open(client, Path.constData(), afc_file_mode_t(Mode), &handle);
    if (r == AFC_E_SUCCESS)
        File = handle;
    return afcResult(r);
}

// Length is both request and answer: with 4096 asked for and 100 bytes left it comes back as 100,
// and at the end of the file as 0 with result 0. On failure it is set to 0, so a caller that looks
// at Length alone does not take old buffer content for data.
std::int32_t TMobileDeviceLib::AFCFileRefRead(
    TAppleHandle Connection, TAppleHandle File, char *Buffer, std::uint32_t &Length)
{
    std::lock_guard guard(FLock);
    afc_client_t client = afc(Connection);
    if (!client) {
        Length = 0;
        return AppleResultInvalidArgument;
    }
    uint32_t read = 0;
    const afc_error_t r = F.file_read(client, File, Buffer, Length, &read);
    // Never more than was asked for, so the caller can rely on Length staying within its buffer.
    Length = r == AFC_E_SUCCESS ? std::min(read, Length) : 0;
    return afcResult(r);
}

// With 1000 bytes given and 600 written, the library reports success but the caller gets
// AFC_E_WRITE_ERROR. The count is not passed on, so after a failure the caller cannot tell how
// much reached the file.
std::int32_t TMobileDeviceLib::AFCFileRefWrite(
    TAppleHandle Connection, TAppleHandle File, const char *Buffer, std::uint32_t Length)
{
    std::lock_guard guard(FLock);
    afc_client_t client = afc(Connection);
    if (!client)
        return AppleResultInvalidArgument;
    uint32_t written = 0;
    const afc_error_t r = F.file_write(client, File, Buffer, Length, &written);
    if (r != AFC_E_SUCCESS)
        return afcResult(r);
    // A short write is a failed one.
    return written == Length ? 0 : std::int32_t(AFC_E_WRITE_ERROR);
}

std::int32_t TMobileDeviceLib::AFCFileRefClose(TAppleHandle Connection, TAppleHandle File)
{
    std::lock_guard guard(FLock);
    afc_client_t client = afc(Connection);
    return client ? afcResult(F.file_close(client, File)) : AppleResultInvalidArgument;
}

} // namespace

// Success is 0 for each source. File service codes from 1 to AFC_E_OBJECT_BUSY already are result
// codes and pass through; the rest are looked up by source and code. So AFC_E_OBJECT_NOT_FOUND
// stays 8, AFC_E_MUX_ERROR becomes 53, and -ETIMEDOUT from usbmuxd becomes 12.
std::int32_t MapMobileDeviceResult(TMobileDeviceSource Source, int Code)
{
    if (Code == 0)
        return 0;
    if (Source == TMobileDeviceSource::Afc && Code > 0 && Code <= AFC_E_OBJECT_BUSY)
        return Code;
    for (const ResultEntry &entry : resultTable) {
        if (entry.Source == Source && entry.Code == Code)
            return entry.Result;
    }
    // A code without a row, such as a negative one from the file service, still counts as a
    // failure and must not turn into 0.
    return 1;
}

// Binds the table to the linked libraries. The braces set all entries to null first, so an entry
// added to the struct but not assigned here stays null and would crash when it is called.
TMobileDeviceFunctions SystemMobileDeviceFunctions()
{
    TMobileDeviceFunctions f {};
    f.events_subscribe = usbmuxd_events_subscribe;
    f.events_unsubscribe = usbmuxd_events_unsubscribe;
    f.read_pair_record = usbmuxd_read_pair_record;
    f.device_new = idevice_new_with_options;
    f.device_free = idevice_free;
    f.lockdown_new = lockdownd_client_new;
    f.lockdown_free = lockdownd_client_free;
    f.validate_pair = lockdownd_validate_pair;
    f.start_session = lockdownd_start_session;
    f.stop_session = lockdownd_stop_session;
    f.get_value = lockdownd_get_value;
    f.start_service = lockdownd_start_service;
    f.service_descriptor_free = lockdownd_service_descriptor_free;
    f.instproxy_new = instproxy_client_new;
    f.instproxy_free = instproxy_client_free;
    f.instproxy_browse = instproxy_browse;
    f.afc_new = afc_client_new;
    f.afc_free = afc_client_free;
    f.house_arrest_new = house_arrest_client_new;
    f.house_arrest_free = house_arrest_client_free;
    f.house_arrest_send_command = house_arrest_send_command;
    f.house_arrest_get_result = house_arrest_get_result;
    f.afc_from_house_arrest = afc_client_new_from_house_arrest_client;
    f.get_file_info = afc_get_file_info;
    f.read_directory = afc_read_directory;
    f.dictionary_free = afc_dictionary_free;
    f.make_directory = afc_make_directory;
    f.rename_path = afc_rename_path;
    f.remove_path = afc_remove_path;
    f.file_open = afc_file_open;
    f.file_read = afc_file_read;
    f.file_write = afc_file_write;
    f.file_close = afc_file_close;
    return f;
}

std::shared_ptr<IMobileDeviceApi> CreateMobileDeviceLib(const TMobileDeviceFunctions &Functions)
{
    return std::make_shared<TMobileDeviceLib>(Functions);
}

std::shared_ptr<IMobileDeviceApi> CreateSystemMobileDeviceApi()
{
    return CreateMobileDeviceLib(SystemMobileDeviceFunctions());
}

} // namespace synchronisation::apple::direct
