#pragma once

#include <QString>

#include <cstdint>

// Settings of the network transport that the owner may change before it starts listeners:
// the address the TCP listener binds, the largest transfer a peer may announce and one scale
// for every protocol time-out (pings, drops, read and send limits). Each starts from an
// environment variable when that is set, so test runs can keep the listener on loopback and
// shorten the waits:
//   ZOK_SYNC_LISTEN_ADDRESS      IPv4 address, default "0.0.0.0" (all interfaces: apps on the LAN)
//   ZOK_SYNC_MAX_TRANSFER_SIZE   bytes, default 1 GiB
//   ZOK_SYNC_TIME_SCALE          factor, default 1
namespace synchronisation {

QString NetworkListenAddress();
void SetNetworkListenAddress(const QString &Address);

std::int64_t NetworkMaxTransferSize();
void SetNetworkMaxTransferSize(std::int64_t Bytes);

double NetworkTimeScale();
void SetNetworkTimeScale(double Scale);

// A protocol time-out in milliseconds under the current scale; never below 1 ms.
std::int64_t ScaledTimeout(std::int64_t Milliseconds);

// The protocol's time-outs before scaling, in milliseconds.
namespace tcptimeouts {
inline constexpr std::int64_t FirstPing = 10000;
inline constexpr std::int64_t SecondPing = 20000;
inline constexpr std::int64_t Drop = 30000;
inline constexpr std::int64_t Version = 40000;
inline constexpr std::int64_t Chunk = 50000;
inline constexpr std::int64_t Size = 80000;
inline constexpr std::int64_t Command = 10000;
inline constexpr std::int64_t Linger = 10000;
} // namespace tcptimeouts

} // namespace synchronisation
