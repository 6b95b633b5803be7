/*
 * Holds the transport's process-wide settings in one object behind one lock, so that threads can
 * read and change them at the same time. The first accessor call builds the object from the
 * environment, where numbers that don't parse or lie out of range give way to defaults. The
 * setters replace bad numbers as well instead of refusing them.
 */
#include "sync/network/NetworkSettings.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace synchronisation {

namespace {

struct Settings
{
    std::mutex Lock;
    QString ListenAddress;
    std::int64_t MaxTransferSize;
    double TimeScale;

    Settings()
    {
        const QString address = qEnvironmentVariable("ZOK_SYNC_LISTEN_ADDRESS").trimmed();
        ListenAddress = address.isEmpty() ? QStringLiteral("0.0.0.0") : address;
        bool ok = false;
        // An unset variable reads as an empty text, which fails to parse and so gives 1 GiB; 0 is
        // kept as a limit.
        const qlonglong size = qEnvironmentVariable("ZOK_SYNC_MAX_TRANSFER_SIZE").toLongLong(&ok);
        MaxTransferSize = ok && size >= 0 ? size : std::int64_t(1) << 30;
        const double scale = qEnvironmentVariable("ZOK_SYNC_TIME_SCALE").toDouble(&ok);
        TimeScale = ok && scale > 0 && std::isfinite(scale) ? scale : 1.0;
    }
};

Settings &settings()
{
    static Settings instance;
    return instance;
}

} // namespace

QString NetworkListenAddress()
{
    Settings &s = settings();
    std::lock_guard guard(s.Lock);
    return s.ListenAddress;
}

void SetNetworkListenAddress(const QString &Address)
{
    Settings &s = settings();
    std::lock_guard guard(s.Lock);
    s.ListenAddress = Address.trimmed().isEmpty() ? QStringLiteral("0.0.0.0") : Address.trimmed();
}

std::int64_t NetworkMaxTransferSize()
{
    Settings &s = settings();
    std::lock_guard guard(s.Lock);
    return s.MaxTransferSize;
}

void SetNetworkMaxTransferSize(std::int64_t Bytes)
{
    Settings &s = settings();
    std::lock_guard guard(s.Lock);
    // Unlike in the constructor, a negative size becomes 0 here, not the default.
    s.MaxTransferSize = std::max<std::int64_t>(0, Bytes);
}

double NetworkTimeScale()
{
    Settings &s = settings();
    std::lock_guard guard(s.Lock);
    return s.TimeScale;
}

void SetNetworkTimeScale(double Scale)
{
    Settings &s = settings();
    std::lock_guard guard(s.Lock);
    s.TimeScale = Scale > 0 && std::isfinite(Scale) ? Scale : 1.0;
}

std::int64_t ScaledTimeout(std::int64_t Milliseconds)
{
    // With a scale of 0.001, 10000 ms becomes 10, while 100 ms rounds to 0 and is raised to 1. A
    // negative time also ends as 1, so it can't reach WaitFor as "no limit".
    return std::max<std::int64_t>(1, std::llround(double(Milliseconds) * NetworkTimeScale()));
}

} // namespace synchronisation
