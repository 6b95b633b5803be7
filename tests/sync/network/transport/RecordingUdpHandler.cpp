/*
 * Records what a discovery listener reports as short texts and fills in a fixed reply to searches;
 * a second class does the same for log entries. The UDP callbacks go through Add, which appends
 * under FLock and wakes WaitForEvent. The log sink has its own mutex and no condition variable, so
 * its entries can only be read, not waited for.
 */
#include "RecordingUdpHandler.h"

#include <chrono>

namespace nettest {

using namespace synchronisation;

// Locks FLock itself, so it must not be called with the lock held. The notification follows the
// unlocking.
void RecordingUdpHandler::Add(const QString &Event)
{
    {
        std::lock_guard guard(FLock);
        FEvents.append(Event);
    }
    FChanged.notify_all();
}

void RecordingUdpHandler::OnUDPResult(TUDPListener *, TUDPResult *Result)
{
    Add(QStringLiteral("result:%1@%2")
            .arg(Result->GetValues(QStringLiteral("port")))
            .arg(Result->Packet()->SyncVersion()));
}

void RecordingUdpHandler::OnUDPSearch(TUDPListener *, TUDPSearch *Search)
{
    // The values are set whether or not Answer is true; Answer is passed on unchanged. It is read
    // without FLock, so a test sets it before searches can arrive.
    Search->SetResult(QStringLiteral("port"), QStringLiteral("18279"));
    Search->SetResult(QStringLiteral("dsp"), QStringLiteral("Bau PC"));
    Search->SetAnswer(Answer);
    Add(QStringLiteral("search:") + Search->GetValues(QStringLiteral("did")));
}

void RecordingUdpHandler::OnUDPPacket(TUDPListener *, TUDPPacket *Packet)
{
    // A raw message is kept word for word, while any other packet type becomes its list of values
    // joined by commas.
    if (Packet->PacketType() == udpRawMessage)
        Add(QStringLiteral("packet:raw:") + Packet->RawMessage());
    else
        Add(QStringLiteral("values:") + Packet->Values()->ToList().join(QLatin1Char(',')));
}

void RecordingUdpHandler::OnUDPState(TUDPListener *, TUDPListenerState State)
{
    Add(QStringLiteral("state:%1").arg(State));
}

void RecordingUdpHandler::OnError(const QString &ErrorMessage, const std::exception *)
{
    Add(QStringLiteral("error:") + ErrorMessage);
}

QStringList RecordingUdpHandler::Events() const
{
    // A list of its own rather than a shared copy: the handler's threads append to FEvents
    // while the test reads its copy.
    std::lock_guard guard(FLock);
    QStringList events;
    events.reserve(FEvents.size());
    for (const QString &event : FEvents)
        events.append(event);
    return events;
}

bool RecordingUdpHandler::WaitForEvent(const QString &Event, int TimeoutMs) const
{
    // The list is searched before the first wait, so an event already recorded returns true at
    // once. The match is on the whole text, not on a prefix.
    std::unique_lock lock(FLock);
    return FChanged.wait_for(
        lock, std::chrono::milliseconds(TimeoutMs), [&] { return FEvents.contains(Event); });
}

int RecordingUdpHandler::Count(const QString &Event) const
{
    return int(Events().count(Event));
}

void RecordingLogSink::Log(TSyncLogLevel, const QString &Caption, const QString &Text)
{
    std::lock_guard guard(FLock);
    FEntries.append(Caption + QLatin1Char('|') + Text);
}

void RecordingLogSink::LogEx(
    TSyncLogLevel, const QString &Caption, const std::exception &Ex, const QString &ExtraText)
{
    std::lock_guard guard(FLock);
    // ExtraText follows the exception's text with no separator: caption "A", message "bad" and
    // extra "x" give "A|badx".
    FEntries.append(Caption + QLatin1Char('|') + QString::fromUtf8(Ex.what()) + ExtraText);
}

QStringList RecordingLogSink::Entries() const
{
    std::lock_guard guard(FLock);
    QStringList entries;
    for (const QString &entry : FEntries)
        entries.append(entry);
    return entries;
}

} // namespace nettest
