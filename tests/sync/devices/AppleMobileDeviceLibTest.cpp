/*
 * Runs TAppleHandlerDirect over a function table whose entries imitate the device library, so
 * attaching, pairing, app listing and file access are tested without a phone. The table's lambdas
 * capture nothing and reach the current test's settings through one global pointer, which the
 * fixture sets before it builds the handler and clears after the handler is gone. Tests change
 * those settings, fire attach or detach events from another thread, and check the devices,
 * callbacks and error codes that result. After each fixture test a counter of live library objects
 * must be back at zero. A separate test covers the mapping of result codes.
 */
#include "sync/devices/AppleMobileDeviceLib.h"
#include "sync/devices/AppleHandlerDirect.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace synchronisation;
using namespace synchronisation::apple::direct;

namespace {

// The library as a script: every object it hands out is counted until it is freed.
struct Script
{
    // Raised by allocate and text, lowered by release. Property lists, the pair record and the
    // session string do not go through these helpers and are not counted. Atomic because events
    // run the table on a second thread.
    std::atomic<int> Live = 0;
    usbmuxd_event_cb_t Callback = nullptr;
    void *UserData = nullptr;
    bool Paired = true;
    lockdownd_error_t Validate = LOCKDOWN_E_SUCCESS;
    lockdownd_error_t Session = LOCKDOWN_E_SUCCESS;
    afc_error_t InfoResult = AFC_E_SUCCESS;
    // A copy owned by the fixture, which frees it in TearDown; it stays null until an app listing
    // has been requested.
    plist_t BrowseOptions = nullptr;
};
// The table holds plain function pointers, so its lambdas cannot capture the fixture and find
// their state here instead. It must be set whenever a table entry may run.
Script *script = nullptr;

// The memory is zeroed, which gives texts its closing null pointer and leaves unset descriptor
// fields at zero.
void *allocate(std::size_t Size)
{
    ++script->Live;
    return std::calloc(1, Size);
}

// Null is ignored and not counted, so freeing something that was never handed out cannot push the
// counter below zero.
void release(void *Object)
{
    if (Object) {
        --script->Live;
        std::free(Object);
    }
}

char *text(const char *Value)
{
    ++script->Live;
    return strdup(Value);
}

// The handle types are opaque to the caller, so a small counted block serves as a distinct
// address; its content is not used.
template <class T> T handle()
{
    return static_cast<T>(allocate(8));
}

// Builds the null-terminated string list of the file service. The array and each string count
// separately: four values raise Live by five, and dictionary_free has to lower it by the same
// five.
char **texts(std::initializer_list<const char *> Values)
{
    auto **list = static_cast<char **>(allocate(sizeof(char *) * (Values.size() + 1)));
    std::size_t i = 0;
    for (const char *value : Values)
        list[i++] = text(value);
    return list;
}

// A null ID leaves the identifier key out altogether, which gives a listing entry that is a
// dictionary but names no app.
plist_t app(const char *ID, const char *Type)
{
    plist_t dict = plist_new_dict();
    if (ID)
        plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string(ID));
    plist_dict_set_item(dict, "ApplicationType", plist_new_string(Type));
    return dict;
}

// Entries succeed unless a Script setting or an unexpected argument makes them fail. The table
// starts zeroed, so an entry not assigned here is a null pointer and calling it would crash the
// test.
TMobileDeviceFunctions scriptedFunctions()
{
    TMobileDeviceFunctions f {};
    f.events_subscribe
        = [](usbmuxd_subscription_context_t *Context, usbmuxd_event_cb_t Callback, void *User) {
              *Context = handle<usbmuxd_subscription_context_t>();
              script->Callback = Callback;
              script->UserData = User;
              return 0;
          };
    f.events_unsubscribe = [](usbmuxd_subscription_context_t Context) {
        release(Context);
        return 0;
    };
    f.read_pair_record = [](const char *, char **Data, uint32_t *Size) {
        // Without a record the call fails with a negative errno value and leaves Data and Size
        // untouched.
        if (!script->Paired)
            return -ENOENT;
        plist_t record = plist_new_dict();
        plist_dict_set_item(record, "HostID", plist_new_string("HOST-1"));
        char *xml = nullptr;
        plist_to_xml(record, &xml, Size);
        plist_free(record);
        // Plain heap memory, which the caller frees (the leak check sees it).
        *Data = xml;
        return 0;
    };
    f.device_new = [](idevice_t *Device, const char *, enum idevice_options) {
        *Device = handle<idevice_t>();
        return IDEVICE_E_SUCCESS;
    };
    f.device_free = [](idevice_t Device) {
        release(Device);
        return IDEVICE_E_SUCCESS;
    };
    f.lockdown_new = [](idevice_t, lockdownd_client_t *Client, const char *) {
        *Client = handle<lockdownd_client_t>();
        return LOCKDOWN_E_SUCCESS;
    };
    f.lockdown_free = [](lockdownd_client_t Client) {
        release(Client);
        return LOCKDOWN_E_SUCCESS;
    };
    f.validate_pair = [](lockdownd_client_t, lockdownd_pair_record_t Record) {
        // A record passed explicitly is refused, so attaching works only if the caller passes null
        // here; the scripted result applies to that case alone.
        return Record ? LOCKDOWN_E_INVALID_ARG : script->Validate;
    };
    f.start_session = [](lockdownd_client_t, const char *HostID, char **Session, int *) {
        // On failure no session string is handed out, so there is nothing for the caller to free
        // or to stop.
        if (script->Session != LOCKDOWN_E_SUCCESS)
            return script->Session;
        *Session = strdup(HostID);
        return LOCKDOWN_E_SUCCESS;
    };
    f.stop_session = [](lockdownd_client_t, const char *) { return LOCKDOWN_E_SUCCESS; };
    f.get_value = [](lockdownd_client_t, const char *, const char *Key, plist_t *Value) {
        // Only the name is known. Other keys report a missing value, which must not keep the
        // device from connecting.
        if (std::strcmp(Key, "DeviceName") != 0)
            return LOCKDOWN_E_MISSING_VALUE;
        *Value = plist_new_string("Telefon");
        return LOCKDOWN_E_SUCCESS;
    };
    f.start_service
        = [](lockdownd_client_t, const char *Name, lockdownd_service_descriptor_t *Service) {
              *Service = static_cast<lockdownd_service_descriptor_t>(
                  allocate(sizeof(lockdownd_service_descriptor)));
              (*Service)->identifier = text(Name);
              return LOCKDOWN_E_SUCCESS;
          };
    f.service_descriptor_free = [](lockdownd_service_descriptor_t Service) {
        // The identifier is a counted object of its own and has to go before the descriptor that
        // points to it.
        if (Service)
            release(Service->identifier);
        release(Service);
        return LOCKDOWN_E_SUCCESS;
    };
    f.instproxy_new = [](idevice_t, lockdownd_service_descriptor_t, instproxy_client_t *Client) {
        *Client = handle<instproxy_client_t>();
        return INSTPROXY_E_SUCCESS;
    };
    f.instproxy_free = [](instproxy_client_t Client) {
        release(Client);
        return INSTPROXY_E_SUCCESS;
    };
    f.instproxy_browse = [](instproxy_client_t, plist_t Options, plist_t *Result) {
        // The options belong to the caller, who may free them after the call, so the test keeps a
        // copy to inspect later.
        script->BrowseOptions = plist_copy(Options);
        *Result = plist_new_array();
        // Of the four entries only this one may reach the app list: the second is a system app,
        // the third has no identifier and the last is a string instead of a dictionary.
        plist_array_append_item(*Result, app("de.zok.varnok", "User"));
        plist_array_append_item(*Result, app("com.apple.mobilesafari", "System"));
        plist_array_append_item(*Result, app(nullptr, "User"));
        plist_array_append_item(*Result, plist_new_string("not an app"));
        return INSTPROXY_E_SUCCESS;
    };
    f.afc_new = [](idevice_t, lockdownd_service_descriptor_t, afc_client_t *Client) {
        *Client = handle<afc_client_t>();
        return AFC_E_SUCCESS;
    };
    f.afc_free = [](afc_client_t Client) {
        release(Client);
        return AFC_E_SUCCESS;
    };
    f.house_arrest_new
        = [](idevice_t, lockdownd_service_descriptor_t, house_arrest_client_t *Client) {
              *Client = handle<house_arrest_client_t>();
              return HOUSE_ARREST_E_SUCCESS;
          };
    f.house_arrest_free = [](house_arrest_client_t Client) {
        release(Client);
        return HOUSE_ARREST_E_SUCCESS;
    };
    f.house_arrest_send_command = [](house_arrest_client_t, const char *Command, const char *) {
        // Only this command opens the app's folder here; another one fails and shows up as an
        // error in the tests that use the app.
        return std::strcmp(Command, "VendDocuments") == 0 ? HOUSE_ARREST_E_SUCCESS
                                                          : HOUSE_ARREST_E_INVALID_ARG;
    };
    f.house_arrest_get_result = [](house_arrest_client_t, plist_t *Result) {
        *Result = plist_new_dict();
        plist_dict_set_item(*Result, "Status", plist_new_string("Complete"));
        return HOUSE_ARREST_E_SUCCESS;
    };
    f.afc_from_house_arrest = [](house_arrest_client_t, afc_client_t *Client) {
        *Client = handle<afc_client_t>();
        return AFC_E_SUCCESS;
    };
    f.get_file_info = [](afc_client_t, const char *, char ***Info) {
        // The result is read at call time, so a test can change it between two calls on the same
        // app. No list is allocated on failure.
        if (script->InfoResult != AFC_E_SUCCESS)
            return script->InfoResult;
        *Info = texts({ "st_size", "12", "st_ifmt", "S_IFDIR" });
        return AFC_E_SUCCESS;
    };
    f.read_directory = [](afc_client_t, const char *, char ***List) {
        *List = texts({ ".", "..", "AppData.db3", ".hidden" });
        return AFC_E_SUCCESS;
    };
    f.dictionary_free = [](char **List) {
        // Walks to the null pointer that ends the list; a null list is accepted and skips both the
        // loop and the release.
        for (char **item = List; item && *item; ++item)
            release(*item);
        release(List);
        return AFC_E_SUCCESS;
    };
    f.make_directory = [](afc_client_t, const char *) { return AFC_E_SUCCESS; };
    f.rename_path = [](afc_client_t, const char *, const char *) { return AFC_E_SUCCESS; };
    f.remove_path = [](afc_client_t, const char *) { return AFC_E_SUCCESS; };
    f.file_open = [](afc_client_t, const char *, afc_file_mode_t, uint64_t *File) {
        *File = 1;
        return AFC_E_SUCCESS;
    };
    f.file_read = [](afc_client_t, uint64_t, char *, uint32_t, uint32_t *Read) {
        *Read = 0;
        return AFC_E_SUCCESS;
    };
    f.file_write = [](afc_client_t, uint64_t, const char *, uint32_t Length, uint32_t *Written) {
        *Written = Length / 2;
        return AFC_E_SUCCESS;
    };
    f.file_close = [](afc_client_t, uint64_t) { return AFC_E_SUCCESS; };
    return f;
}

// The event starts zeroed, and the product ID and udid are fixed, so two events with the same
// Handle describe the same connection.
usbmuxd_event_t event(
    int Type, uint32_t Handle, enum usbmux_connection_type Connection = CONNECTION_TYPE_USB)
{
    usbmuxd_event_t e {};
    e.event = Type;
    e.device.handle = Handle;
    e.device.product_id = 4776;
    std::strcpy(e.device.udid, "00008030-001A");
    e.device.conn_type = Connection;
    return e;
}

struct Scripted : ::testing::Test
{
    Script State;
    std::vector<std::pair<QString, int>> Events;
    std::unique_ptr<TAppleHandlerDirect> Handler;

    void SetUp() override
    {
        // Comes first because building and activating the handler already calls into the table.
        // The callback is set before Activate so that no early event is lost.
        script = &State;
        Handler = std::make_unique<TAppleHandlerDirect>(CreateMobileDeviceLib(scriptedFunctions()));
        Handler->SetOnConnection(
            [this](const std::shared_ptr<IAppleDevice> &Device, std::uint8_t State) {
                Events.emplace_back(Device->GetInfo(appleDeviceName), State);
            });
        Handler->Activate();
    }
    void TearDown() override
    {
        // The handler goes first, since its teardown returns the subscription and devices through
        // release, which needs script. Only then does the count say anything. A device pointer
        // held in a test body is gone by now, as its locals end before TearDown.
        Handler.reset();
        if (State.BrowseOptions)
            plist_free(State.BrowseOptions);
        EXPECT_EQ(State.Live, 0) << "objects of the library left unfreed";
        script = nullptr;
    }
    // Events come from a thread of the library's own.
    void Fire(const usbmuxd_event_t &Event)
    {
        // Joining at once makes the call synchronous, so the expectations that follow see what the
        // callback did. The event is copied into the thread's closure.
        std::thread([this, Event] { State.Callback(&Event, State.UserData); }).join();
    }
};

} // namespace

TEST_F(Scripted, AttachAndDetachFromAnotherThread)
{
    ASSERT_TRUE(Handler->IsActive());
    Fire(event(UE_DEVICE_ADD, 7, CONNECTION_TYPE_NETWORK));
    EXPECT_EQ(Handler->GetDeviceCount(), 0) << "devices on the network are not ours";
    Fire(event(UE_DEVICE_ADD, 7));
    ASSERT_EQ(Handler->GetDeviceCount(), 1);
    const std::shared_ptr<IAppleDevice> first = Handler->GetDevice(0);
    Fire(event(UE_DEVICE_ADD, 7));
    ASSERT_EQ(Handler->GetDeviceCount(), 1);
    EXPECT_NE(Handler->GetDevice(0), first) << "a second attach under one key replaces the device";
    Fire(event(UE_DEVICE_REMOVE, 7));
    EXPECT_EQ(Handler->GetDeviceCount(), 0);
    // The first attach gives 0. The second, under the same key, gives 2 for the old device and
    // then 0 for the new one, and the detach gives the last 2. The network device left no entry.
    EXPECT_EQ(Events,
        (std::vector<std::pair<QString, int>> {
            { "Telefon", 0 }, { "Telefon", 2 }, { "Telefon", 0 }, { "Telefon", 2 } }));
}

TEST_F(Scripted, PairingAndSessionFailuresAddNothing)
{
    // Each failure gets its own handle and the previous setting is restored first, so the three
    // attempts stop at the pair record, the validation and the session in turn. TearDown then
    // shows that the objects opened before each failure were freed.
    State.Paired = false;
    Fire(event(UE_DEVICE_ADD, 7));
    State.Paired = true;
    State.Validate = LOCKDOWN_E_INVALID_HOST_ID;
    Fire(event(UE_DEVICE_ADD, 8));
    State.Validate = LOCKDOWN_E_SUCCESS;
    State.Session = LOCKDOWN_E_SSL_ERROR;
    Fire(event(UE_DEVICE_ADD, 9));
    EXPECT_EQ(Handler->GetDeviceCount(), 0);
    EXPECT_TRUE(Events.empty());
}

TEST_F(Scripted, OnlyUserAppsAndTheFileServiceOverTheLibrary)
{
    Fire(event(UE_DEVICE_ADD, 7));
    ASSERT_EQ(Handler->GetDeviceCount(), 1);
    const std::shared_ptr<IAppleDevice> device = Handler->GetDevice(0);
    EXPECT_EQ(device->GetAppBundleIDs(), QStringList { QStringLiteral("de.zok.varnok") });
    // Every kind of app was asked for; the choice of user apps is ours.
    ASSERT_NE(State.BrowseOptions, nullptr);
    char *type = nullptr;
    // The library returns a copy of the string, which the caller has to free.
    plist_get_string_val(plist_dict_get_item(State.BrowseOptions, "ApplicationType"), &type);
    EXPECT_STREQ(type, "Any");
    std::free(type);

    const auto app = device->GetAppBundle(QStringLiteral("de.zok.varnok"));
    // The scripted info calls the path a directory, hence the trailing slash in the full path.
    EXPECT_EQ(
        app->PathInfo(QStringLiteral("/Documents"))->FullPath(), QStringLiteral("/Documents/"));
    // The listing also holds the two dot entries and a hidden name; these must be dropped.
    EXPECT_EQ(app->PathChilds(0, QStringLiteral("/Documents"), false),
        QStringList { QStringLiteral("AppData.db3") });
    State.InfoResult = AFC_E_PERM_DENIED;
    try {
        app->PathInfo(QStringLiteral("/Documents"));
        ADD_FAILURE() << "no error";
    } catch (const EAppleException &ex) {
        EXPECT_EQ(ex.ResultCode(), 10);
    }
    // Absence is an answer and gives false, while the I/O error below must throw. Otherwise a
    // broken connection would look like a missing file.
    State.InfoResult = AFC_E_OBJECT_NOT_FOUND;
    EXPECT_FALSE(app->PathExists(QStringLiteral("/Documents")));
    State.InfoResult = AFC_E_IO_ERROR;
    try {
        app->PathExists(QStringLiteral("/Documents"));
        ADD_FAILURE() << "no error";
    } catch (const EAppleException &ex) {
        EXPECT_EQ(ex.ResultCode(), 1);
    }
    // The library wrote half of what it was given: no success.
    State.InfoResult = AFC_E_OBJECT_NOT_FOUND;
    // The buffer reads from this array by pointer, so the array has to outlive it.
    QByteArray bytes("0123456789");
    QBuffer source(&bytes);
    source.open(QIODevice::ReadOnly);
    EXPECT_FALSE(app->FileFromComputerToDevice(QStringLiteral("/Documents/x"), source));
    EXPECT_EQ(device->GetInfo(appleDeviceName), QStringLiteral("Telefon"));
}

TEST(MobileDeviceResults, FileCodesPassOthersNeverMeanAbsentOrDenied)
{
    // Codes up to 17 keep their number, among them 8 for an absent object and 10 for denied
    // access, which callers tell apart by value.
    for (int code = 0; code <= 17; ++code)
        EXPECT_EQ(MapMobileDeviceResult(TMobileDeviceSource::Afc, code), code);
    // Later codes may change, but must stay positive so they still count as errors, and must not
    // land on 8 or 10.
    for (int code = 18; code <= 33; ++code) {
        const std::int32_t result = MapMobileDeviceResult(TMobileDeviceSource::Afc, code);
        EXPECT_NE(result, 8) << code;
        EXPECT_NE(result, 10) << code;
        EXPECT_GT(result, 0) << code;
    }
    EXPECT_EQ(MapMobileDeviceResult(TMobileDeviceSource::Afc, AFC_E_MUX_ERROR), 53);
    for (const TMobileDeviceSource source : { TMobileDeviceSource::Lockdown,
             TMobileDeviceSource::Device, TMobileDeviceSource::HouseArrest,
             TMobileDeviceSource::InstProxy, TMobileDeviceSource::Muxd }) {
        // The other services report errors as negative numbers whose meaning differs by service;
        // each has to become a positive code other than 8 and 10.
        for (int code = -300; code < 0; ++code) {
            const std::int32_t result = MapMobileDeviceResult(source, code);
            EXPECT_TRUE(result != 8 && result != 10 && result > 0) << int(source) << " " << code;
        }
        EXPECT_EQ(MapMobileDeviceResult(source, 8), 1) << "only the file service says absent";
        EXPECT_EQ(MapMobileDeviceResult(source, 10), 1) << "only the file service says denied";
    }
    EXPECT_EQ(MapMobileDeviceResult(TMobileDeviceSource::Lockdown, LOCKDOWN_E_INVALID_HOST_ID), 28);
}
