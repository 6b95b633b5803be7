/*
 * Runs the direct Apple handler, its devices and their services against a fake device library and
 * compares what comes out with fixed lists and counts. Handler tests attach and detach phones, let
 * WaitIdle drain the library's thread, and then look at the device list and the collected events.
 * Device and service tests connect one prepared phone, make library calls fail through FailCall
 * and count afterwards how often they were made. A failure has to be set before the call that is
 * to meet it, and event lists are read only when the queue is idle or the handler is off.
 */
#include "sync/devices/AppleHandlerDirect.h"
#include "sync/utils/SyncLog.h"

#include "platform/threads/MainThread.h"

#include "AppleTestDevice.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <atomic>
#include <thread>

using namespace synchronisation;
using namespace synchronisation::apple::direct;
using testsupport::FakeAppleCall;

namespace {

// Keeps the reported events as pairs of reference and state, and apart from them the references
// whose own disconnect handler ran. The callbacks run on the library's thread and fill the lists
// under Lock; the tests read them without it, which holds only after WaitIdle.
struct Events
{
    std::mutex Lock;
    std::vector<std::pair<QString, int>> List;
    std::vector<QString> OwnDisconnects;

    // The function returned here, and the disconnect handlers it installs, capture this object by
    // pointer, so it must live longer than the handler and the devices that hold them.
    TSyncAppleDeviceEvent Handler()
    {
        return [this](const std::shared_ptr<IAppleDevice> &Device, std::uint8_t State) {
            if (State == AppleDeviceConnected) {
                // Hooked on at the connected event, so a device that replaces another under the
                // same reference gets a disconnect handler of its own.
                Device->SetDisconnectEventHandler(
                    [this](const std::shared_ptr<IAppleDevice> &Gone) {
                        std::lock_guard guard(Lock);
                        OwnDisconnects.push_back(Gone->GetInfo(appleRefID));
                    });
            }
            std::lock_guard guard(Lock);
            List.emplace_back(Device->GetInfo(appleRefID), State);
        };
    }
};

struct HandlerFixture
{
    std::shared_ptr<testsupport::FakeMobileDevice> Api
        = std::make_shared<testsupport::FakeMobileDevice>();
    Events Reported;
    // Declared last and so destroyed first: the handler's callbacks write into Reported, which
    // must still exist while the handler goes down.
    std::unique_ptr<TAppleHandlerDirect> Handler
        = std::make_unique<TAppleHandlerDirect>(Api, [](std::int32_t) {});

    HandlerFixture()
    {
        // The event is set before Activate, so a device that turns up on activation would not go
        // unreported.
        Handler->SetOnConnection(Reported.Handler());
        Handler->Activate();
    }
};

} // namespace

TEST(AppleHandlerDirect, AttachAndDetachFromTheLibraryThread)
{
    HandlerFixture f;
    ASSERT_TRUE(f.Handler->IsActive());
    // Both phones have product 4776 and differ in the attachment number, so the references become
    // 4776-3 and 4776-4.
    auto one = f.Api->AddDevice(3, 4776, "a");
    auto twin = f.Api->AddDevice(4, 4776, "b");
    f.Api->Attach(one);
    f.Api->Attach(twin);
    // The events are handled on the library's thread; without this wait the count below could be
    // read too early.
    f.Api->WaitIdle();
    ASSERT_EQ(f.Handler->GetDeviceCount(), 2);
    EXPECT_EQ(f.Handler->GetDevice(0)->GetInfo(appleRefID), QStringLiteral("4776-3"));
    // Two devices take the indexes 0 and 1; an index past the end gives null, not an exception.
    EXPECT_EQ(f.Handler->GetDevice(2), nullptr);

    // A second attach under one key replaces the device: its removal is reported first.
    const std::shared_ptr<IAppleDevice> before = f.Handler->GetDevice(0);
    // The pointer held in before keeps the replaced object alive, so its address cannot be used
    // again and the inequality below does prove that a new object was made.
    f.Api->Attach(one);
    f.Api->Detach(twin);
    f.Api->WaitIdle();
    ASSERT_EQ(f.Handler->GetDeviceCount(), 1);
    EXPECT_NE(f.Handler->GetDevice(0), before);
    // State 0 is a connection and 2 a removal. The second attach of phone 3 gives the pair 2, 0
    // for 4776-3, and the detach of the twin the closing 2 for 4776-4.
    const std::vector<std::pair<QString, int>> expected { { "4776-3", 0 }, { "4776-4", 0 },
        { "4776-3", 2 }, { "4776-3", 0 }, { "4776-4", 2 } };
    EXPECT_EQ(f.Reported.List, expected);
    // The first 4776-3 is the replaced object. Its successor is still connected, so its handler
    // has not run.
    EXPECT_EQ(f.Reported.OwnDisconnects, (std::vector<QString> { "4776-3", "4776-4" }));
}

TEST(AppleHandlerDirect, InvalidRecordsAndRemovalsByAttachment)
{
    HandlerFixture f;
    auto phone = f.Api->AddDevice(9, 4776, "nine");
    auto nameless = f.Api->AddDevice(10, 4776, "");
    // Two records that must be turned away, one with attachment number 0 and one with an empty
    // last field. Neither may leave a device or an event, so the phone attached after them is the
    // single entry.
    f.Api->Notify({ TAppleDeviceRecord { 0, 4776, "zero" }, AppleMessageConnected });
    f.Api->Attach(nameless);
    f.Api->Attach(phone);
    f.Api->WaitIdle();
    ASSERT_EQ(f.Handler->GetDeviceCount(), 1);
    // The removal carries no product: the key differs, the attachment is the same.
    f.Api->Notify({ TAppleDeviceRecord { 9, 0, {} }, 7 });
    f.Api->WaitIdle();
    EXPECT_EQ(f.Handler->GetDeviceCount(), 0);
    // The removal event shows the reference of the stored device, 4776-9, and not the product 0
    // that came with the removal record.
    EXPECT_EQ(f.Reported.List,
        (std::vector<std::pair<QString, int>> { { "4776-9", 0 }, { "4776-9", 2 } }));
}

TEST(AppleHandlerDirect, DevicesThatCannotBeOpenedAreNotAdded)
{
    struct Case
    {
        FakeAppleCall Call;
        std::int32_t Code;
    };
    // IsPaired answers yes or no, so 0 is its refusal; for the other calls 0 would be success, and
    // they get an error code.
    const Case cases[] = {
        { FakeAppleCall::Connect, 11 },
        { FakeAppleCall::IsPaired, 0 },
        { FakeAppleCall::ValidatePairing, 28 },
        { FakeAppleCall::StartSession, 30 },
    };
    // Set failures and call counts belong to the Api object, so each case needs a fixture of its
    // own.
    for (const Case &c : cases) {
        HandlerFixture f;
        auto phone = f.Api->AddDevice(9, 4776, "nine");
        f.Api->FailCall(c.Call, c.Code);
        f.Api->Attach(phone);
        f.Api->WaitIdle();
        EXPECT_EQ(f.Handler->GetDeviceCount(), 0) << int(c.Call);
        EXPECT_TRUE(f.Reported.List.empty()) << int(c.Call);
        // One Disconnect is expected in every case, also where Connect itself failed.
        EXPECT_EQ(f.Api->Count(FakeAppleCall::Disconnect), 1) << "closed again, " << int(c.Call);
    }
    // The same refusal without a failing call: the phone itself says that it is not paired.
    HandlerFixture unpaired;
    auto phone = unpaired.Api->AddDevice(9, 4776, "nine");
    phone->Paired = false;
    unpaired.Api->Attach(phone);
    unpaired.Api->WaitIdle();
    EXPECT_EQ(unpaired.Handler->GetDeviceCount(), 0);
}

namespace {

// Hands every log line to the main thread and waits there, as the network handler's log sink
// does.
class MainThreadSink : public ISyncLogSink
{
public:
    bool DebugLogging() const override { return true; }
    void Log(TSyncLogLevel, const QString &, const QString &Text) override
    {
        // The true makes the calling thread wait until the main thread has run the function. Lines
        // is thus changed on the main thread alone and needs no lock.
        platform::threads::RunOnMainThread([this, Text] { Lines.push_back(Text); }, true);
    }
    void LogEx(TSyncLogLevel, const QString &, const std::exception &, const QString &) override { }
    std::vector<QString> Lines;
};

} // namespace

// A connection event that waits for the main thread while the main thread switches the
// handler off (and so waits for the library's thread) must not hang either of them.
TEST(AppleHandlerDirect, DeactivatingWhileAnEventWaitsForTheMainThread)
{
    auto sink = std::make_shared<MainThreadSink>();
    SetSyncLogSink(sink);
    HandlerFixture f;
    std::atomic<bool> inEvent = false;
    std::atomic<bool> release = false;
    f.Handler->SetOnConnection([&](const std::shared_ptr<IAppleDevice> &, std::uint8_t State) {
        // Only the connection takes part in the handshake; a removal passing through here would
        // log a second line and spoil the comparison at the end.
        if (State != AppleDeviceConnected)
            return;
        inEvent = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        LogMessage(syncLogNotes, QStringLiteral("Apple"), QStringLiteral("connected"));
    });
    auto phone = f.Api->AddDevice(9, 4776, "nine");
    f.Api->Attach(phone);
    while (!inEvent)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The library's thread is held inside the event up to this point, so its log line reaches the
    // main thread's queue around the time Deactivate starts. Nothing else in the test serves that
    // queue, so Deactivate has to run the line while it waits.
    release = true;
    f.Handler->Deactivate();
    EXPECT_FALSE(f.Handler->IsActive());
    EXPECT_EQ(sink->Lines, std::vector<QString> { QStringLiteral("connected") });
    // The sink is global. Left in place, it would make log calls of later tests wait for the main
    // thread too.
    SetSyncLogSink(nullptr);
}

TEST(AppleDevice, ValuesAndTheUserAppsOfTheTable)
{
    AppleTestDevice t;
    // The application type is compared with its case: "user" and "System" are both left out of the
    // list below, and "User" is taken.
    t.Phone->AddApp(QStringLiteral("com.lower"), QStringLiteral("user"));
    t.Phone->AddApp(QStringLiteral("com.system"), QStringLiteral("System"));
    t.Phone->AddApp(QStringLiteral("com.plain"), QStringLiteral("User"), QString(),
        QStringLiteral("/var/Plain.appx"));
    TAppleDevice &device = t.Connect();
    EXPECT_EQ(device.GetInfo(appleDeviceName), QStringLiteral("Θέμις"));
    EXPECT_EQ(device.DeviceID(), QStringLiteral("udid-five"));
    EXPECT_EQ(device.GetInfo(appleProductType), QString());
    EXPECT_EQ(device.GetInfo(appleRefID), QStringLiteral("4776-5"));

    EXPECT_EQ(device.GetAppBundleIDs(), (QStringList { t.BundleID, QStringLiteral("com.plain") }));
    EXPECT_EQ(device.GetAppBundle(QStringLiteral("DE.ZOK.VARNOK")), nullptr);
    const auto app = device.GetAppBundle(t.BundleID);
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->Path(), QStringLiteral("/private/var/"));
    EXPECT_EQ(app->DisplayVersion(), QStringLiteral("3.12"));
    EXPECT_TRUE(app->Version().SameOrNewer(3, 12));
    EXPECT_TRUE(app->FileSharingEnabled());
    EXPECT_EQ(app->Device(), t.Device);
    const auto plain = device.GetAppBundle(QStringLiteral("com.plain"));
    EXPECT_EQ(plain->Path(), QStringLiteral("/var/Plain.appx"));
    // An app without a version gives an empty text, and the parsed version then starts with 0
    // where an error might be expected.
    EXPECT_EQ(plain->DisplayVersion(), QString());
    EXPECT_EQ(plain->Version().FMajor, 0);
    EXPECT_NE(app->Reference(), plain->Reference());
    // The table is built once.
    device.GetAppBundleCount();
    EXPECT_EQ(t.Api->Count(FakeAppleCall::LookupApplications), 1);
}

TEST(AppleDevice, FailedLookupsAreRetriedOnceAndAskedAgainLater)
{
    AppleTestDevice t;
    TAppleDevice &device = t.Connect();
    // The last argument is the number of failures. Both attempts of the first query fail, which
    // gives 0 and no exception. That empty result is not kept as the table, so the next query asks
    // again and finds the app.
    t.Api->FailCall(FakeAppleCall::LookupApplications, 19, 2);
    EXPECT_EQ(device.GetAppBundleCount(), 0);
    EXPECT_EQ(t.Api->Count(FakeAppleCall::LookupApplications), 2);
    EXPECT_EQ(device.GetAppBundleCount(), 1);
}

TEST(AppleDevice, MistypedAttributesGiveDefaults)
{
    AppleTestDevice t;
    // Apart from ApplicationType, which the app needs to be listed at all, the values have the
    // wrong plist type for their key: a number as version, a text as flag, a boolean as path, an
    // array as entitlements. The dictionary takes over the nodes put into it.
    plist_t attributes = plist_new_dict();
    plist_dict_set_item(attributes, "ApplicationType", plist_new_string("User"));
    plist_dict_set_item(attributes, "CFBundleShortVersionString", plist_new_uint(7));
    plist_dict_set_item(attributes, "UIFileSharingEnabled", plist_new_string("yes"));
    plist_dict_set_item(attributes, "Path", plist_new_bool(1));
    plist_dict_set_item(attributes, "Entitlements", plist_new_array());
    t.Phone->SetAppAttributes(QStringLiteral("com.odd"), attributes);
    // An entry that is a bare string has no attributes to read and is left out, even though the
    // string says "User".
    t.Phone->SetAppAttributes(QStringLiteral("com.noDictionary"), plist_new_string("User"));
    TAppleDevice &device = t.Connect();
    const auto odd = device.GetAppBundle(QStringLiteral("com.odd"));
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->DisplayVersion(), QString());
    EXPECT_FALSE(odd->FileSharingEnabled());
    EXPECT_EQ(odd->AppPath(), QString());
    EXPECT_EQ(dynamic_cast<TAppleAppBundle &>(*odd).Entitlements(), nullptr);
    EXPECT_EQ(device.GetAppBundle(QStringLiteral("com.noDictionary")), nullptr);
}

TEST(AppleService, FiveAttemptsWithGrowingWaits)
{
    AppleTestDevice t;
    t.Connect();
    // A count of -1 makes the call fail without end, so the attempts are bounded by the service
    // alone.
    t.Api->FailCall(FakeAppleCall::HouseArrest, 1, -1);
    const auto app = t.App();
    try {
        app->PathExists(QStringLiteral("/Documents/AppData.db3"));
        FAIL() << "the service started";
    } catch (const EAppleException &ex) {
        // The caller gets the service error -1001 in place of the library's 1, with the function
        // it had called and the bundle ID.
        EXPECT_EQ(ex.ResultCode(), -1001);
        EXPECT_EQ(ex.FailedFunction(), afPathExists);
        EXPECT_EQ(ex.FailedArgument(), t.BundleID);
    }
    // The wait after failure n is n times 500, and the fifth failure is followed by one as well
    // before the exception leaves.
    EXPECT_EQ(*t.Waits, (std::vector<std::int32_t> { 500, 1000, 1500, 2000, 2500 }));
    EXPECT_EQ(t.Api->Count(FakeAppleCall::HouseArrest), 5);

    // A plain service whose connection does not open is not tried again.
    AppleTestDevice plain;
    TAppleDevice &device = plain.Connect();
    plain.Api->FailCall(FakeAppleCall::ConnectionOpen, 3, -1);
    EXPECT_THROW(device.PathInfo(QStringLiteral("/")), EAppleException);
    EXPECT_TRUE(plain.Waits->empty());
    EXPECT_EQ(plain.Api->Count(FakeAppleCall::StartService), 1);
    // The open is tried twice for a single StartService and with no wait between, unlike the five
    // rounds of the app service.
    EXPECT_EQ(plain.Api->Count(FakeAppleCall::ConnectionOpen), 2);

    // Two failures, then the service runs.
    AppleTestDevice later;
    later.Connect();
    later.Documents().AddFile(QStringLiteral("/Documents/AppData.db3"), "db");
    later.Api->FailCall(FakeAppleCall::HouseArrest, 1, 2);
    EXPECT_TRUE(later.App()->PathExists(QStringLiteral("/Documents/AppData.db3")));
    // Failures one and two cost 500 and 1000; the third attempt succeeds and adds no wait.
    EXPECT_EQ(*later.Waits, (std::vector<std::int32_t> { 500, 1000 }));
}

TEST(AppleService, TheDeviceServiceAndAnAppServiceTakeTurns)
{
    AppleTestDevice t;
    TAppleDevice &device = t.Connect();
    t.Phone->Area().AddFile(QStringLiteral("/DCIM/a.jpg"), "jpg");
    t.Documents().AddFile(QStringLiteral("/Documents/b.db3"), "db");
    const auto app = t.App();
    EXPECT_TRUE(app->PathExists(QStringLiteral("/Documents/b.db3")));
    // The same path gives another answer here because the device service sees the phone's shared
    // area and the app service the app's own.
    EXPECT_FALSE(device.PathExists(QStringLiteral("/Documents/b.db3")));
    EXPECT_TRUE(device.PathExists(QStringLiteral("/DCIM/a.jpg")));
    EXPECT_EQ(device.ActiveService(), &device.AFCService());
    // Only one connection is open at a time.
    EXPECT_EQ(t.Api->OpenHandles(), 1);
    // The one close is that of the app's connection when the device service took over; the second
    // device query used the connection already open.
    EXPECT_EQ(t.Api->Count(FakeAppleCall::ConnectionClose), 1);
}

TEST(AppleDevice, AppsOutliveTheirDevice)
{
    AppleTestDevice t;
    t.Connect();
    const auto app = t.App();
    // The app does not keep its device alive. Once the test gives up its pointer, Device() turns
    // null and queries throw.
    t.Device.reset();
    EXPECT_EQ(app->Device(), nullptr);
    EXPECT_THROW(app->PathInfo(QStringLiteral("/Documents")), EAppleException);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A transfer reports the lost device by returning false where PathInfo throws, so its result
    // has to be checked.
    EXPECT_FALSE(app->FileFromDeviceToComputer(QStringLiteral("/Documents/x"), buffer));
}
