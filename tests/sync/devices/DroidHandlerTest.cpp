/*
 * Tests the handler that scans for devices in the background and reports them to its owner. The
 * fixture installs a factory that supplies a fake manager and a notice source, and activate()
 * starts the handler with a callback that records the events. A test changes what the manager
 * lists, asks for a pass by a refresh or a notice, waits with idle() and compares the events,
 * which carry code 0 for a device or medium that came and 2 for one that went. The last tests
 * cover the combined backend manager and the system's own backends.
 */
#include "sync/devices/DroidHandler.h"
#include "platform/threads/MainThread.h"
#include "sync/devices/DroidBackends.h"
#include "sync/utils/SyncLog.h"
#include "tests/support/FakeDroidDevice.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <stdexcept>
#include <thread>

using namespace synchronisation;
using testsupport::FakeDroidManager;
using testsupport::FakeDroidPortable;

namespace {

// Keeps the captions of logged exceptions and drops plain messages, so that a test can compare the
// whole list with exactly the failures it provoked.
class HandlerLog : public ISyncLogSink
{
public:
    bool DebugLogging() const override { return false; }
    void Log(TSyncLogLevel, const QString &, const QString &) override { }
    void LogEx(
        TSyncLogLevel, const QString &Caption, const std::exception &, const QString &) override
    {
        std::lock_guard lock(FLock);
        FCaptions.append(Caption);
    }
    QStringList captions() const
    {
        std::lock_guard lock(FLock);
        return FCaptions;
    }

private:
    mutable std::mutex FLock;
    QStringList FCaptions;
};

// Change notices that the test sends from a thread of its own.
class TestNotices : public IDroidDeviceNotices
{
public:
    // Kept apart from TestNotices because that object is handed over in a unique_ptr. Through the
    // shared state the test can still send notices, and read the counts even after the object is
    // gone.
    struct Shared
    {
        std::mutex Lock;
        std::function<void(bool)> OnChange;
        int Registrations = 0;
        int Unregistrations = 0;
    };
    explicit TestNotices(std::shared_ptr<Shared> State)
        : FState(std::move(State))
    {
    }
    bool Register(std::function<void(bool)> OnChange) override
    {
        std::lock_guard lock(FState->Lock);
        FState->OnChange = std::move(OnChange);
        ++FState->Registrations;
        return true;
    }
    // Clears the callback under the same lock that the sending thread holds while calling it, so
    // once this returns no such notice is running and none can follow.
    void Unregister() override
    {
        std::lock_guard lock(FState->Lock);
        FState->OnChange = nullptr;
        ++FState->Unregistrations;
    }

private:
    std::shared_ptr<Shared> FState;
};

struct Event
{
    QString DeviceID;
    int Code;
    bool OnMainThread;
    // Lets a test compare whole vectors of events, with their order and thread.
    bool operator==(const Event &) const = default;
};

class DroidHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FLog = std::make_shared<HandlerLog>();
        SetSyncLogSink(FLog);
        manager = std::make_shared<FakeDroidManager>();
        notices = std::make_shared<TestNotices::Shared>();
        // The factory may be asked more than once: it hands out the same manager, and a new
        // TestNotices on the same shared state, so the counts go on across handlers.
        SetDroidBackendFactory([this] {
            return std::make_pair(std::shared_ptr<IDroidDeviceManager>(manager),
                std::unique_ptr<IDroidDeviceNotices>(std::make_unique<TestNotices>(notices)));
        });
        phone = addPhone(QStringLiteral("phone-1"));
    }
    void TearDown() override
    {
        // The handler goes first, while the manager, the log and the members used by its callback
        // still exist. The factory captures this fixture and so has to be removed before the
        // fixture is destroyed.
        FreeDroidHandler();
        SetDroidBackendFactory(nullptr);
        SetSyncLogSink(nullptr);
    }

    std::shared_ptr<FakeDroidPortable> addPhone(const QString &ID)
    {
        auto portable = std::make_shared<FakeDroidPortable>();
        portable->AddStorage(QStringLiteral("Interner Speicher"));
        manager->add(ID, { QStringLiteral("Phone ") + ID, false, portable });
        return portable;
    }
    void activate()
    {
        // One test comes here after a deactivation and another with a handler already created, so
        // CreateDroidHandler has to accept both.
        CreateDroidHandler();
        ASSERT_TRUE(DroidHandlerExists());
        ActivateDroidHandler(
            [this](const std::shared_ptr<IDroidDevice> &Device, std::uint8_t Code) {
                // Checked before anything is recorded, so a throwing owner leaves no event behind.
                // The flag is atomic and the events have a lock because the callback can run on
                // threads other than the test's.
                if (throwing)
                    throw std::runtime_error("owner failed");
                std::lock_guard lock(FEventLock);
                FEvents.push_back({ Device->DeviceID(), Code, platform::threads::IsMainThread() });
            });
    }
    // Waits until the scan passes are done. A removal is handed to the main thread, which is the
    // very thread waiting here, so WaitIdle has to let it run.
    void idle() { DroidHandler()->WaitIdle(); }
    std::vector<Event> events()
    {
        std::lock_guard lock(FEventLock);
        // Takes the events and leaves the list empty, so a check sees what came since the last
        // one. A call that ignores the result just discards them.
        return std::exchange(FEvents, {});
    }
    QStringList listed()
    {
        QStringList ids;
        for (const auto &d : DroidHandler()->Devices())
            ids.append(d->DeviceID());
        return ids;
    }

    std::shared_ptr<HandlerLog> FLog;
    std::shared_ptr<FakeDroidManager> manager;
    std::shared_ptr<TestNotices::Shared> notices;
    std::shared_ptr<FakeDroidPortable> phone;
    std::atomic<bool> throwing = false;
    std::mutex FEventLock;
    std::vector<Event> FEvents;
};

TEST_F(DroidHandlerTest, AScanAnnouncesNewDevicesOnceAndRemovesGoneOnesOnTheMainThread)
{
    manager->add(QStringLiteral("closed"), { QStringLiteral("Closed"), false, nullptr });
    activate();
    idle();
    // A phone that cannot be opened is still listed and, being a phone, announced.
    EXPECT_EQ(listed(), (QStringList { QStringLiteral("phone-1"), QStringLiteral("closed") }));
    EXPECT_EQ(events(),
        (std::vector<Event> {
            { QStringLiteral("phone-1"), 0, false }, { QStringLiteral("closed"), 0, false } }));
    EXPECT_FALSE(DroidHandler()->Devices()[1]->IsConnected());

    // Listed again unchanged: neither opened again nor announced.
    const auto first = DroidHandler()->Devices().front();
    RefreshDroidDevices();
    idle();
    // One open over two passes, and the same pointer below, show that a known ID keeps its device
    // object.
    EXPECT_EQ(manager->opens(QStringLiteral("phone-1")), 1);
    EXPECT_EQ(DroidHandler()->Devices().front(), first);
    EXPECT_TRUE(events().empty());

    // A failed listing changes nothing.
    manager->remove(QStringLiteral("phone-1"));
    // The phone is already gone, but a failed listing must not be read as an empty one; otherwise
    // both devices would be reported as removed.
    manager->failListing(true);
    RefreshDroidDevices();
    idle();
    EXPECT_EQ(listed().size(), 2);
    // Gone: disconnected and announced on the main thread, then forgotten.
    manager->failListing(false);
    RefreshDroidDevices();
    idle();
    EXPECT_EQ(listed(), QStringList { QStringLiteral("closed") });
    EXPECT_EQ(events(), (std::vector<Event> { { QStringLiteral("phone-1"), 2, true } }));
    EXPECT_TRUE(phone->closed());
    // The test's own pointer keeps the device alive after the handler has dropped it, so its state
    // can still be asked for.
    EXPECT_FALSE(first->IsConnected());
}

TEST_F(DroidHandlerTest, NoticesDuringAPassGiveExactlyOneMorePass)
{
    // The first pass is stopped inside its listing before a notice is sent, so all 100 notices, 50
    // by direct call and 50 from the other thread, arrive while it runs.
    manager->hold();
    activate();
    manager->waitHeld();
    for (int i = 0; i < 50; ++i)
        EXPECT_TRUE(ProcessDroidDeviceChange(
            i % 2 ? TDroidDeviceChange::Arrival : TDroidDeviceChange::RemoveComplete));
    // The notice source's own thread, as udev sends them.
    std::thread sender([this] {
        for (int i = 0; i < 50; ++i) {
            std::lock_guard lock(notices->Lock);
            if (notices->OnChange)
                notices->OnChange(true);
        }
    });
    sender.join();
    manager->release();
    idle();
    // The held pass is the first listing, and the 100 notices are merged into the second. One is
    // enough, since a pass that starts after the last notice sees every change before it.
    EXPECT_EQ(manager->listings(), 2);
    EXPECT_EQ(DroidHandler()->Passes(), 2);
    // Other events of the message are taken and start nothing.
    EXPECT_TRUE(ProcessDroidDeviceChange(TDroidDeviceChange::Other));
    idle();
    EXPECT_EQ(manager->listings(), 2);
}

TEST_F(DroidHandlerTest, ChangeNoticesAreTakenOnlyWhileActive)
{
    struct Case
    {
        const char *State;
        bool Expected;
    };
    const TDroidDeviceChange changes[] = { TDroidDeviceChange::Arrival,
        TDroidDeviceChange::RemoveComplete, TDroidDeviceChange::Other };
    for (const TDroidDeviceChange change : changes)
        EXPECT_FALSE(ProcessDroidDeviceChange(change)) << "no handler";
    CreateDroidHandler();
    for (const TDroidDeviceChange change : changes)
        EXPECT_FALSE(ProcessDroidDeviceChange(change)) << "not active";
    // Without activation a refresh is ignored, so the manager isn't asked for a listing.
    RefreshDroidDevices();
    EXPECT_EQ(manager->listings(), 0);
    activate();
    for (const TDroidDeviceChange change : changes)
        EXPECT_TRUE(ProcessDroidDeviceChange(change));
    idle();
    DeactivateDroidHandler(false);
    EXPECT_EQ(notices->Unregistrations, 1);
    for (const TDroidDeviceChange change : changes)
        EXPECT_FALSE(ProcessDroidDeviceChange(change)) << "deactivated";
}

TEST_F(DroidHandlerTest, DriveMediaComeAndGoWhileTheDriveStaysListed)
{
    auto drive = std::make_shared<FakeDroidPortable>();
    drive->setVolumeReady(false);
    const QString card = drive->AddStorage(QStringLiteral("Karte"));
    drive->AddPath(card, QStringLiteral("Android/data/de.zok.diary/files"));
    manager->add(QStringLiteral("drive"), { QStringLiteral("/media/stick"), true, drive });
    activate();
    idle();
    // Listed without an event.
    EXPECT_EQ(listed(), (QStringList { QStringLiteral("phone-1"), QStringLiteral("drive") }));
    EXPECT_EQ(events(), (std::vector<Event> { { QStringLiteral("phone-1"), 0, false } }));
    const auto device = DroidHandler()->Devices()[1];
    EXPECT_TRUE(device->Roots().empty());

    // The medium arrives on the backend's thread: code 0, storages loaded.
    drive->setVolumeReady(true);
    // After the join the result can be checked without idle(), because the device handles the
    // event on the raising thread. That is also why the event isn't marked as coming from the main
    // thread.
    std::thread([&] { drive->raise(TDroidObjectEvent::ObjectAdded); }).join();
    EXPECT_EQ(events(), (std::vector<Event> { { QStringLiteral("drive"), 0, false } }));
    EXPECT_EQ(device->Roots().size(), 1u);
    std::shared_ptr<IDroidAppBundle> bundle;
    EXPECT_TRUE(device->GetAppBundle(QStringLiteral("de.zok.diary"), bundle));
    // An object removed while the medium stays changes nothing.
    std::thread([&] { drive->raise(TDroidObjectEvent::ObjectRemoved); }).join();
    EXPECT_TRUE(events().empty());

    // The medium goes: code 2, storages emptied, still listed and subscribed.
    drive->setVolumeReady(false);
    std::thread([&] { drive->raise(TDroidObjectEvent::ObjectRemoved); }).join();
    EXPECT_EQ(events(), (std::vector<Event> { { QStringLiteral("drive"), 2, false } }));
    EXPECT_TRUE(device->Roots().empty());
    EXPECT_TRUE(device->Apps().empty());
    EXPECT_EQ(listed().size(), 2);
    EXPECT_TRUE(device->IsConnected());
    EXPECT_TRUE(drive->advised());
    EXPECT_FALSE(device->GetAppBundle(QStringLiteral("de.zok.diary"), bundle));
}

TEST_F(DroidHandlerTest, DeactivationWithAndWithoutEvents)
{
    auto drive = std::make_shared<FakeDroidPortable>();
    manager->add(QStringLiteral("drive"), { QStringLiteral("/media/stick"), true, drive });
    auto second = addPhone(QStringLiteral("phone-2"));
    activate();
    idle();
    events();
    // Holds its own pointers, since deactivation empties the handler's list and the devices are
    // checked afterwards.
    const auto devices = DroidHandler()->Devices();
    int disconnects = 0;
    for (const auto &d : devices)
        d->SetDisconnectEventHandler([&](const std::shared_ptr<IDroidDevice> &) { ++disconnects; });

    // Silently: closed and unsubscribed, no events, no disconnect handlers.
    DeactivateDroidHandler(false);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(disconnects, 0);
    EXPECT_TRUE(listed().isEmpty());
    for (const auto &d : devices)
        EXPECT_FALSE(d->IsConnected()) << d->DeviceID().toStdString();
    EXPECT_FALSE(drive->advised());

    // With events: every device reports code 2, the last one first.
    activate();
    idle();
    events();
    DeactivateDroidHandler(true);
    // The devices were added as phone-1, drive and phone-2 and are taken from the end of the list,
    // which gives this reverse order.
    EXPECT_EQ(events(),
        (std::vector<Event> { { QStringLiteral("phone-2"), 2, true },
            { QStringLiteral("drive"), 2, true }, { QStringLiteral("phone-1"), 2, true } }));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(notices->Registrations, 2);
    EXPECT_EQ(notices->Unregistrations, 2);
}

TEST_F(DroidHandlerTest, StopWhileAPassWaitsInARemovalHandOver)
{
    activate();
    idle();
    events();
    manager->remove(QStringLiteral("phone-1"));
    addPhone(QStringLiteral("phone-3"));
    RefreshDroidDevices();
    // The pass now waits for the main thread, which is busy here rather than in its loop.
    while (manager->listings() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // Called on the main thread that the pass is waiting for. It has to run the pending removal
    // while it waits for the pass to end, or the two would wait for each other for ever.
    DeactivateDroidHandler(false);
    // The removal ran while the stop waited; the stopped pass added nothing.
    const std::vector<Event> seen = events();
    // The event comes although a silent deactivation was asked for, because the removal belongs to
    // the pass and not to the deactivation.
    EXPECT_EQ(seen, (std::vector<Event> { { QStringLiteral("phone-1"), 2, true } }));
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(manager->opens(QStringLiteral("phone-3")), 0);
}

TEST_F(DroidHandlerTest, FailuresAreLogged)
{
    // Set before the activation, so that the first announcement already throws. The arrival and
    // the removal each leave one caption, so the first failure doesn't keep the second pass from
    // running.
    throwing = true;
    activate();
    idle();
    manager->remove(QStringLiteral("phone-1"));
    RefreshDroidDevices();
    idle();
    EXPECT_EQ(FLog->captions(),
        (QStringList { QStringLiteral("DroidHandler.AddDevice -> Raise OnDevice"),
            QStringLiteral("DroidHandler.RemDevice -> Raise OnDevice") }));
    FreeDroidHandler();
    EXPECT_FALSE(DroidHandlerExists());

    // With no manager from the factory, creation logs a failure and leaves no handler, instead of
    // one that can't scan.
    SetDroidBackendFactory([] {
        return std::make_pair(
            std::shared_ptr<IDroidDeviceManager>(), std::unique_ptr<IDroidDeviceNotices>());
    });
    CreateDroidHandler();
    EXPECT_FALSE(DroidHandlerExists());
    EXPECT_EQ(FLog->captions().last(), QStringLiteral("InitialiseDroidHandler"));
}

TEST_F(DroidHandlerTest, FreeingAnActiveHandlerClosesItsDevicesSilently)
{
    activate();
    idle();
    events();
    const auto device = DroidHandler()->Devices().front();
    // No deactivation comes before this: freeing has to close the devices by itself, with the same
    // silence as DeactivateDroidHandler(false).
    FreeDroidHandler();
    EXPECT_FALSE(DroidHandlerExists());
    EXPECT_FALSE(device->IsConnected());
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(ProcessDroidDeviceChange(TDroidDeviceChange::Arrival));
}

TEST(DroidBackends, AFailingBackendKeepsItsLastListAndHidesNoOther)
{
    auto phones = std::make_shared<FakeDroidManager>();
    auto drives = std::make_shared<FakeDroidManager>();
    // Both managers use the same portable, so the pointer from Open alone doesn't tell which one
    // answered; the count of opens in phones does.
    auto portable = std::make_shared<FakeDroidPortable>();
    phones->add(QStringLiteral("mtp:1"), { QStringLiteral("Phone"), false, portable });
    drives->add(QStringLiteral("drive:1"), { QStringLiteral("/media/a"), true, portable });
    const auto both = CreateDroidCompositeManager({ phones, drives });
    EXPECT_EQ(
        both->GetDevices(), (QStringList { QStringLiteral("mtp:1"), QStringLiteral("drive:1") }));
    // From here phones contributes mtp:1 from its last good listing, while drives is read anew and
    // brings drive:2. The order stays that of the managers.
    phones->failListing(true);
    drives->add(QStringLiteral("drive:2"), { QStringLiteral("/media/b"), true, nullptr });
    EXPECT_EQ(both->GetDevices(),
        (QStringList {
            QStringLiteral("mtp:1"), QStringLiteral("drive:1"), QStringLiteral("drive:2") }));
    // Each device goes to the backend that listed it.
    EXPECT_FALSE(both->IsDrive(QStringLiteral("mtp:1")));
    EXPECT_TRUE(both->IsDrive(QStringLiteral("drive:2")));
    EXPECT_EQ(both->FriendlyName(QStringLiteral("drive:1")), QStringLiteral("/media/a"));
    EXPECT_EQ(both->Open(QStringLiteral("mtp:1")), portable);
    EXPECT_EQ(phones->opens(QStringLiteral("mtp:1")), 1);
    EXPECT_FALSE(both->Open(QStringLiteral("unknown")));
}

// The system's own backends (libmtp, udev, the mount table) start, scan and stop; what they
// find depends on the machine.
TEST(DroidBackends, TheBuiltInBackendsStartScanAndStop)
{
    // Without a factory of the test's own, the built-in backends are used.
    SetDroidBackendFactory(nullptr);
    CreateDroidHandler();
    if (!DroidHandlerExists())
        GTEST_SKIP() << "no device support on this machine";
    ActivateDroidHandler([](const std::shared_ptr<IDroidDevice> &, std::uint8_t) {});
    RefreshDroidDevices();
    DroidHandler()->WaitIdle();
    // At least one, because the refresh may be merged with the pass that activation started or get
    // a pass of its own.
    EXPECT_GE(DroidHandler()->Passes(), 1);
    DeactivateDroidHandler(true);
    FreeDroidHandler();
    EXPECT_FALSE(DroidHandlerExists());
}

} // namespace
