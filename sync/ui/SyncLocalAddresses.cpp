#include "sync/ui/SyncLocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace synchronisation {

namespace {

std::mutex ProviderLock;
std::function<QStringList()> Provider;

// Read from the system's interface list directly: the windows need nothing else of a network
// module, whose loading would lengthen the host program's start.
QStringList systemAddresses()
{
    struct Entry
    {
        unsigned index;
        QString address;
    };
    std::vector<Entry> entries;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    for (const ifaddrs *face = list; face; face = face->ifa_next) {
        if (!face->ifa_addr || face->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(face->ifa_flags & IFF_UP) || (face->ifa_flags & IFF_LOOPBACK))
            continue;
        const in_addr ip = reinterpret_cast<const sockaddr_in *>(face->ifa_addr)->sin_addr;
        if ((ntohl(ip.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        if (!inet_ntop(AF_INET, &ip, text, sizeof text))
            continue;
        entries.push_back({ if_nametoindex(face->ifa_name), QString::fromLatin1(text) });
    }
    freeifaddrs(list);
    // Interface order; within an interface the system's order of its addresses.
    std::stable_sort(entries.begin(), entries.end(),
        [](const Entry &a, const Entry &b) { return a.index < b.index; });
    QStringList addresses;
    for (const Entry &entry : entries)
        if (!addresses.contains(entry.address))
            addresses << entry.address;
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
