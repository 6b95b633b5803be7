#pragma once

#include "platform/rtl/Exception.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace synchronisation {

// A failure of the HTTP layer: no connection, a refused certificate, a refused redirect,
// a time-out. The message never carries request or answer bodies.
class EHttpError : public platform::rtl::Exception
{
public:
    using platform::rtl::Exception::Exception;
};

// Which plain-HTTP targets a request may reach, at the start and after each redirect.
// A redirect from HTTPS to plain HTTP is refused under every rule.
enum class THttpPlainRule {
    AnyHost, // plain HTTP to any machine
    LocalOnly // plain HTTP only to this machine (the request carries secrets)
};

struct THttpRequest
{
    QByteArray Method = "GET";
    // Absolute address: scheme, host, optional port, path and query.
    QString Url;
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    QByteArray ContentType = "application/octet-stream";
    THttpPlainRule PlainRule = THttpPlainRule::AnyHost;
};

struct THttpResponse
{
    int Status = 0;
    QByteArray Body;
    // The address that answered, after the redirects that were followed.
    QString FinalUrl;
};

// Connection settings of the HTTP layer.
struct THttpSettings
{
    int ConnectTimeoutMs = 10000;
    int ReadTimeoutMs = 30000;
    int WriteTimeoutMs = 30000;
    // Certificate authorities trusted for HTTPS in PEM form; empty: the system's store.
    QString CaFile;
    int MaxRedirects = 10;
};

// Sends requests and follows redirects by the request's rules. Certificates of HTTPS
// servers are always checked. Raises EHttpError for anything that gives no answer; an
// answer with any status is returned.
class IHttpClient
{
public:
    virtual ~IHttpClient() = default;
    virtual THttpResponse Send(const THttpRequest &Request) = 0;
};

// The HTTP layer on cpp-httplib with OpenSSL.
std::unique_ptr<IHttpClient> CreateHttpClient(const THttpSettings &Settings = THttpSettings());

// True when the host text names this machine: "localhost", an IPv4 address in 127.0.0.0/8
// or "::1" (with or without brackets). Decided from the text alone, nothing is looked up.
bool IsLocalHostText(const QString &Host);

} // namespace synchronisation
