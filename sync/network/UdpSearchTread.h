#pragma once

#include "sync/network/NetworkThread.h"

#include <QString>

#include <cstdint>

namespace synchronisation {

class TUDPListener;

// A search for its listener: sends the search datagram (UTF-8) to the loopback address and to
// the discovery group every 600 ms until the time-out, then reports udpSearchEnd. It frees
// itself and clears its listener's search when done.
class TUDPSearchTread final : public NetworkThread
{
public:
    // The fixed targets of every search.
    static constexpr char GroupAddress[] = "224.132.132.5";
    static constexpr std::uint16_t TargetPort = 8299;
    static constexpr int TimeToLive = 20;

    // Only the listener creates searches, under its search lock.
    TUDPSearchTread(TUDPListener *Listener, std::int64_t Timeout, const QString &MessageTag);

    bool Launch() { return Start(); }

protected:
    void Execute() override;

private:
    friend class TUDPListener;
    ~TUDPSearchTread() override;

    TUDPListener *FUDPListener;
    QString FMessageTag;
    QString FMessage;
    std::int64_t FTimtout;
};

} // namespace synchronisation
