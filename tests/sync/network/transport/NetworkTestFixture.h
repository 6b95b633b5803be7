#pragma once

#include "FakeAppPeer.h"
#include "RecordingTcpHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace nettest {

// The app port of the checklist product; every test runs in a network namespace of its own,
// so fixed ports do not meet other tests.
inline constexpr std::uint16_t AppPort = 18279;

// True when the process sees no network interface but loopback: the test runner made a
// private namespace. Tests that listen or send refuse to run anywhere else.
bool InPrivateNetworkNamespace();
// Threads of this process.
int ThreadCount();
// Waits until Condition holds; false after TimeoutMs.
bool Eventually(const std::function<bool()> &Condition, int TimeoutMs = 20000);

class TcpTransportTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A listener on AppPort with the old or the new command set, listening.
    void StartListener(bool UseOldMessages = true);
    // Connects Peer, sends its version and waits until the library reports the connection.
    void ConnectPeer(FakeAppPeer &Peer, float Version = 2015.0f);

    std::shared_ptr<RecordingTcpHandler> Handler;
};

} // namespace nettest
