#pragma once

#include "sync/network/UdpListener.h"
#include "sync/utils/SyncLog.h"

#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>

// An owner of a discovery listener that answers searches like the network handler does and
// writes down what it hears: "packet:<type>:<raw>", "values:<text>", "result:<port>@<version>",
// "search:<did>", "state:<n>", "error:<text>". The log sink beside it keeps the library's
// log entries as "<caption>|<text>".
namespace nettest {

class RecordingUdpHandler : public synchronisation::IUDPHandler
{
public:
    void OnUDPResult(
        synchronisation::TUDPListener *Listener, synchronisation::TUDPResult *Result) override;
    void OnUDPSearch(
        synchronisation::TUDPListener *Listener, synchronisation::TUDPSearch *Search) override;
    void OnUDPPacket(
        synchronisation::TUDPListener *Listener, synchronisation::TUDPPacket *Packet) override;
    void OnUDPState(
        synchronisation::TUDPListener *Listener, synchronisation::TUDPListenerState State) override;
    void OnError(const QString &ErrorMessage, const std::exception *Error) override;

    QStringList Events() const;
    bool WaitForEvent(const QString &Event, int TimeoutMs = 20000) const;
    int Count(const QString &Event) const;

    bool Answer = true;

private:
    void Add(const QString &Event);

    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    QStringList FEvents;
};

class RecordingLogSink : public synchronisation::ISyncLogSink
{
public:
    bool DebugLogging() const override { return true; }
    void Log(
        synchronisation::TSyncLogLevel Level, const QString &Caption, const QString &Text) override;
    void LogEx(synchronisation::TSyncLogLevel Level, const QString &Caption,
        const std::exception &Ex, const QString &ExtraText) override;
    QStringList Entries() const;

private:
    mutable std::mutex FLock;
    QStringList FEntries;
};

} // namespace nettest
