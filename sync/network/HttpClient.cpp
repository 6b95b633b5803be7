/*
 * Looks up header and query entries by name, where the first match wins, and decides from a host's
 * text whether it names this machine, which the HTTP client asks under the LocalOnly rule.
 */
#include "sync/network/HttpClient.h"
#include "sync/network/HttpListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace synchronisation {

QByteArray THttpResponse::Header(const QByteArray &Name) const
{
    for (const auto &[name, value] : Headers)
        if (name.compare(Name, Qt::CaseInsensitive) == 0)
            return value;
    return QByteArray();
}

QByteArray THttpListenerRequest::QueryValue(const QByteArray &Name, bool *Found) const
{
    for (const auto &[name, value] : Query)
        if (name == Name) {
            if (Found)
                *Found = true;
            return value;
        }
    if (Found)
        *Found = false;
    return QByteArray();
}

bool IsLocalHostText(const QString &Host)
{
    QString host = Host.trimmed();
    if (host.contains(QChar(0)))
        return false;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = host.toLatin1();
    in_addr v4 {};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    if (inet_pton(AF_INET6, text.constData(), &v6) == 1)
        return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
    return false;
}

} // namespace synchronisation
