// The handler's device table between the library's thread and readers on other threads;
// also built under the thread sanitizer (AppleThreads.cmake), where an unguarded table fails.
#include "sync/devices/AppleHandlerDirect.h"
#include "tests/support/FakeAppleDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace synchronisation;
using namespace synchronisation::apple::direct;

namespace {

struct TableFixture
{
    std::shared_ptr<testsupport::FakeMobileDevice> Api
        = std::make_shared<testsupport::FakeMobileDevice>();
    struct
    {
        std::mutex Lock;
        std::vector<std::pair<QString, int>> List;
    } Reported;
    // Declared after Api and Reported, so it is destroyed first and its callback, which captures
    // this, has no chance to use a list that is already gone.
    std::unique_ptr<TAppleHandlerDirect> Handler
        = std::make_unique<TAppleHandlerDirect>(Api, [](std::int32_t) {});

    TableFixture()
    {
        // Set before Activate, so a device reported during activation already reaches the list.
        Handler->SetOnConnection(
            [this](const std::shared_ptr<IAppleDevice> &Device, std::uint8_t State) {
                std::lock_guard guard(Reported.Lock);
                Reported.List.emplace_back(Device->GetInfo(appleRefID), State);
            });
        Handler->Activate();
    }
};

} // namespace

// Other threads read the device table while the library's thread changes it.
TEST(AppleHandlerDirect, TableReadWhileDevicesComeAndGo)
{
    TableFixture f;
    std::vector<std::shared_ptr<testsupport::FakeAppleDevice>> phones;
    for (std::uint32_t id = 1; id <= 4; ++id)
        phones.push_back(f.Api->AddDevice(id, 4776, "p" + QByteArray::number(id)));
    std::atomic<bool> done = false;
    std::thread reader([&] {
        while (!done) {
            // The loop runs one index past the count, and the table may also shrink between the
            // two calls, so a null device is a normal result here.
            for (std::int32_t i = 0; i < f.Handler->GetDeviceCount() + 1; ++i) {
                if (const std::shared_ptr<IAppleDevice> device = f.Handler->GetDevice(i)) {
                    EXPECT_FALSE(device->GetInfo(appleRefID).isEmpty());
                }
            }
        }
    });
    // Phones rotate by four and detaches by three, so the first phone is detached in round 0,
    // attached in rounds 4 and 8 with no detach between, and detached again in round 12.
    for (int round = 0; round < 200; ++round) {
        const auto &phone = phones[std::size_t(round) % phones.size()];
        f.Api->Attach(phone);
        if (round % 3 == 0)
            f.Api->Detach(phone);
    }
    f.Api->WaitIdle();
    done = true;
    reader.join();
    // Rounds 196, 197 and 199 leave three phones attached, so the balance below reaches zero only
    // if deactivating reports their disconnects too.
    f.Handler->Deactivate();
    EXPECT_EQ(f.Handler->GetDeviceCount(), 0);
    std::lock_guard guard(f.Reported.Lock);
    int connected = 0;
    for (const auto &[key, state] : f.Reported.List)
        connected += state == AppleDeviceConnected ? 1 : -1;
    EXPECT_EQ(connected, 0) << "every connect has its disconnect";
}
