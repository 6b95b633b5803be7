/*
 * Turns the callbacks of the TCP transport into short texts in one list, which a test can wait on
 * and compare. The callbacks end in Add, which appends under FLock and wakes the waiters. Payloads
 * and connection pointers are kept beside the texts under the same mutex and are stored before
 * their event is added, so a test that has waited for an event finds what belongs to it. Tests
 * block in WaitFor or WaitForEvent and then read copies through the const getters.
 */
#include "RecordingTcpHandler.h"

#include "platform/rtl/Streams.h"
#include "sync/network/TcpConnection.h"

namespace nettest {

using namespace synchronisation;

// Takes FLock itself, and std::mutex is not recursive, so a caller must have released the lock
// before it gets here.
void RecordingTcpHandler::Add(const QString &Event)
{
    {
        std::lock_guard guard(FLock);
        FEvents.append(Event);
    }
    // Notified after the inner scope has released FLock, so a woken waiter can take the mutex at
    // once.
    FChanged.notify_all();
}

void RecordingTcpHandler::OnTransfer(
    TTCPConnection *, std::int32_t Done, std::int32_t Total, TTCPTransferState Direction)
{
    Add(QStringLiteral("%1:%2/%3")
            .arg(Direction == tcpRead ? QStringLiteral("read") : QStringLiteral("send"))
            .arg(Done)
            .arg(Total));
}

void RecordingTcpHandler::OnTCPData(TTCPConnection *, platform::rtl::TMemoryStream *Data, bool &)
{
    {
        std::lock_guard guard(FLock);
        FData.append(Data->Data());
    }
    // Size and stream position are both noted: "data:25000@25000" is a stream handed over standing
    // at its end.
    Add(QStringLiteral("data:%1@%2").arg(Data->Size()).arg(Data->Position()));
}

void RecordingTcpHandler::OnTCPText(TTCPConnection *, const QString &Text)
{
    Add(QStringLiteral("text:") + Text);
}

void RecordingTcpHandler::OnTCPInteger(TTCPConnection *, std::int32_t Value)
{
    Add(QStringLiteral("int:%1").arg(Value));
}

void RecordingTcpHandler::OnTCPCommand(
    TTCPConnection *, std::uint8_t Command, platform::rtl::TMemoryStream *Data)
{
    // A null stream is a command without data. Otherwise only the bytes from the stream's current
    // position on are recorded, and the stream is not moved.
    if (!Data)
        Add(QStringLiteral("cmd:%1").arg(Command));
    else
        Add(QStringLiteral("cmd:%1+%2")
                .arg(Command)
                .arg(QString::fromLatin1(Data->Data().mid(Data->Position()))));
}

void RecordingTcpHandler::OnTCPState(TTCPConnection *Connection, TTCPConnectionState State)
{
    if (State == tcpConnected) {
        {
            std::lock_guard guard(FLock);
            FConnection = Connection;
            FLive.append(Connection);
        }
        // Runs without FLock, so the callback may use this handler's getters. It also runs before
        // "state:connected" is added, so whatever it records itself comes earlier in the list.
        if (OnConnected)
            OnConnected(Connection);
    } else {
        std::lock_guard guard(FLock);
        FLive.removeAll(Connection);
        // Cleared only by the end of the latest connection. If A connects, then B, and A ends,
        // Connection() still returns B.
        if (FConnection == Connection)
            FConnection = nullptr;
    }
    Add(State == tcpConnected
            ? QStringLiteral("state:connected")
            : QStringLiteral("state:disconnected:%1").arg(Connection->TimeoutState()));
}

void RecordingTcpHandler::OnTCPState(TTCPListener *, TTCPListenerState State)
{
    Add(QStringLiteral("listener:%1").arg(State));
}

void RecordingTcpHandler::OnError(const QString &ErrorMessage, const std::exception *)
{
    Add(QStringLiteral("error:") + ErrorMessage);
}

QStringList RecordingTcpHandler::Events() const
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

QStringList RecordingTcpHandler::Traffic() const
{
    QStringList traffic;
    for (const QString &event : Events()) {
        // The MAC text is looked for anywhere in the event, the other three only as prefixes.
        if (event.startsWith(QLatin1String("listener:")) || event.startsWith(QLatin1String("read:"))
            || event.startsWith(QLatin1String("send:"))
            || event.contains(QLatin1String("MAC-Adresse")))
            continue;
        traffic.append(event);
    }
    return traffic;
}

QList<QByteArray> RecordingTcpHandler::Data() const
{
    std::lock_guard guard(FLock);
    QList<QByteArray> data;
    for (const QByteArray &bytes : FData)
        data.append(bytes);
    return data;
}

TTCPConnection *RecordingTcpHandler::Connection() const
{
    std::lock_guard guard(FLock);
    return FConnection;
}

bool RecordingTcpHandler::IsLive(TTCPConnection *Connection) const
{
    std::lock_guard guard(FLock);
    // Compares pointers without following them, so asking about a connection that has already been
    // freed is allowed.
    return FLive.contains(Connection);
}

bool RecordingTcpHandler::WaitFor(
    const std::function<bool(const QStringList &)> &Ready, int TimeoutMs) const
{
    // Ready is tested before the first wait, so an event that came earlier counts. It runs with
    // FLock held and must look only at the list it is given: calling Events() or Count() on this
    // handler from it would lock the mutex twice.
    std::unique_lock lock(FLock);
    return FChanged.wait_for(
        lock, std::chrono::milliseconds(TimeoutMs), [&] { return Ready(FEvents); });
}

bool RecordingTcpHandler::WaitForEvent(const QString &Event, int TimeoutMs) const
{
    return WaitFor([&](const QStringList &events) { return events.contains(Event); }, TimeoutMs);
}

int RecordingTcpHandler::Count(const QString &Event) const
{
    return int(Events().count(Event));
}

} // namespace nettest
