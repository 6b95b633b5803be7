/*
 * Checks the functions around the Apple handlers: the texts for result codes, the choice of
 * handler kind, the reference counter and the life of the one global handler. That life runs in a
 * fixed order: a maker is set, the handler is created, activated, deactivated and freed. The
 * handler and its makers are global state shared with other tests, so the last test removes both
 * again.
 */
#include "sync/devices/AppleHandler.h"
#include "sync/devices/AppleHandlerDirect.h"
#include "tests/support/FakeAppleDevice.h"

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace synchronisation::apple::direct;

TEST(AppleResultText, TableUnknownCodesAndTheOwnCodes)
{
    struct Case
    {
        std::int32_t Code;
        const char *Text;
    };
    // The rows lie around the edges of the table: 91 still has a text, 92 and -1 fall back to the
    // unknown form. Of the own codes -1000 and -1001 append the argument, -1002 drops it, and
    // -1003 is unknown again.
    const Case cases[] = {
        { 0, "Success" },
        { 8, "Not Found Error" },
        { 10, "Permission Error" },
        { 53, "Mux Error" },
        { 91, "Prohibited By Supervision" },
        { 92, "<unknown error 92>" },
        { -1, "<unknown error -1>" },
        { -1000, "Helper operation failed: arg" },
        { -1001, "Service could't be started: arg" },
        { -1002, "Service could't be read from message-stream" },
        { -1003, "<unknown error -1003>" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(AppleResultText(c.Code, QStringLiteral("arg")), QString::fromUtf8(c.Text))
            << c.Code;

    const EAppleException service
        = EAppleException::CreateService(afPathChilds, QStringLiteral("com.app"));
    EXPECT_EQ(service.ResultCode(), -1001);
    EXPECT_EQ(service.FailedFunction(), afPathChilds);
    EXPECT_EQ(service.Message(), QStringLiteral("Service could't be started: com.app"));
    // CreateHelper is given no function, so the exception reports afUnknown, while CreateService
    // keeps the one passed to it.
    const EAppleException helper = EAppleException::CreateHelper(QStringLiteral("gone"));
    EXPECT_EQ(helper.FailedFunction(), afUnknown);
    EXPECT_EQ(helper.ResultText(), QStringLiteral("Helper operation failed: gone"));
}

TEST(AppleHandlerKind, HelperOnlyForA32BitBuildThatShipsIt)
{
    EXPECT_EQ(AppleHandlerKindFor(true, true), TAppleHandlerKind::Helper);
    EXPECT_EQ(AppleHandlerKindFor(true, false), TAppleHandlerKind::Direct);
    EXPECT_EQ(AppleHandlerKindFor(false, true), TAppleHandlerKind::Direct);
    EXPECT_EQ(AppleHandlerKindFor(false, false), TAppleHandlerKind::Direct);
    EXPECT_FALSE(HasStoreITunes());
}

TEST(AppleHandlerUnit, ReferencesGrow)
{
    // Other tests of the same run may have drawn numbers already, so the first one is only known
    // to be at least 1. The next two must follow it without a gap.
    const std::uint64_t first = NextAppleReference();
    EXPECT_GE(first, 1u);
    EXPECT_EQ(NextAppleReference(), first + 1);
    EXPECT_EQ(NextAppleReference(), first + 2);
}

namespace {

// Collects events under a lock, because they come from the library's thread as well as from the
// thread that deactivates.
struct Reported
{
    std::mutex Lock;
    std::vector<std::pair<QString, int>> Events;
    int OwnDisconnects = 0;
    void Add(const std::shared_ptr<IAppleDevice> &Device, std::uint8_t State)
    {
        std::lock_guard guard(Lock);
        Events.emplace_back(Device->GetInfo(appleRefID), State);
    }
};

} // namespace

// The unit functions over the direct handler on the in-memory device library: with Notify the
// event hears of both devices going, without it nothing; the devices' own disconnect handlers
// run only for removals the library reports.
TEST(AppleHandlerUnit, ActivateAndDeactivateWithAndWithoutNotifications)
{
    for (const bool notify : { true, false }) {
        auto api = std::make_shared<testsupport::FakeMobileDevice>();
        auto one = api->AddDevice(11, 4776, "serial-one");
        auto two = api->AddDevice(12, 4776, "serial-two");
        // The maker captures api by value, so the handler works on the same fake library to which
        // the test attaches its phones. It has to be set before CreateAppleHandler, which uses it.
        SetAppleHandlerMaker(TAppleHandlerKind::Direct,
            [api] { return std::make_unique<TAppleHandlerDirect>(api, [](std::int32_t) {}); });
        CreateAppleHandler();
        ASSERT_NE(AppleHandler(), nullptr);
        // The callbacks share ownership of the record, so it stays valid for as long as a handler
        // or device holds one of them.
        auto reported = std::make_shared<Reported>();
        ASSERT_TRUE(ActivateAppleHandler(
            [reported](const std::shared_ptr<IAppleDevice> &Device, std::uint8_t State) {
                if (State == AppleDeviceConnected) {
                    Device->SetDisconnectEventHandler(
                        [reported](const std::shared_ptr<IAppleDevice> &) {
                            std::lock_guard guard(reported->Lock);
                            ++reported->OwnDisconnects;
                        });
                }
                reported->Add(Device, State);
            },
            7));
        // The refused second activation must not change anything: the form handle below is still
        // 7, not 8.
        EXPECT_FALSE(ActivateAppleHandler({}, 8)) << "already active";
        EXPECT_TRUE(IsAppleHandlerActive());
        EXPECT_EQ(AppleHandler()->FormHandle(), 7u);
        api->Attach(one);
        api->Attach(two);
        api->WaitIdle();
        ASSERT_EQ(AppleHandler()->GetDeviceCount(), 2);

        // Both variants clear the form handle and the device list; they differ in whether the
        // removals are reported.
        DeactivateAppleHandler(notify);
        EXPECT_FALSE(IsAppleHandlerActive());
        EXPECT_EQ(AppleHandler()->FormHandle(), 0u);
        EXPECT_EQ(AppleHandler()->GetDeviceCount(), 0);
        // The two connections come in both rounds. With notify two removals follow in the order of
        // attaching, which makes four entries instead of two.
        std::vector<std::pair<QString, int>> expected { { "4776-11", 0 }, { "4776-12", 0 } };
        if (notify) {
            expected.emplace_back("4776-11", 2);
            expected.emplace_back("4776-12", 2);
        }
        EXPECT_EQ(reported->Events, expected) << "notify " << notify;
        EXPECT_EQ(reported->OwnDisconnects, 0);
        FreeAppleHandler();
        EXPECT_EQ(AppleHandler(), nullptr);
        // Without a handler, activation answers false.
        EXPECT_FALSE(ActivateAppleHandler({}, 0));
        // The empty maker replaces the one holding api, so the fake library does not live on in
        // global state.
        SetAppleHandlerMaker(TAppleHandlerKind::Direct, {});
    }
}
