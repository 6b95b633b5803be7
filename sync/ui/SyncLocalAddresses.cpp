#include "sync/ui/SyncLocalAddresses.h"

#include <QNetworkInterface>

#include <mutex>

namespace synchronisation {

namespace {

std::mutex ProviderLock;
std::function<QStringList()> Provider;

QStringList systemAddresses()
{
    QStringList addresses;
    for (const QNetworkInterface &face : QNetworkInterface::allInterfaces()) {
        const auto flags = face.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : face.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback()
                && !addresses.contains(ip.toString()))
                addresses << ip.toString();
        }
    }
    return addresses;
}

} // namespace

QStringList LocalAddresses()
{
    std::function<QStringList()> provider;
    {
        std::lock_guard guard(ProviderLock);
        provider = Provider;
    }
    return provider ? provider() : systemAddresses();
}

void SetLocalAddressProvider(std::function<QStringList()> Value)
{
    std::lock_guard guard(ProviderLock);
    Provider = std::move(Value);
}

} // namespace synchronisation
