#pragma once

#include "platform/rtl/Exception.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class QIODevice;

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

// Which way the bytes of a progress report go.
enum class THttpDirection {
    Send, // the request body
    Receive // the answer body
};

// Progress of one exchange: the bytes so far and the byte count announced for the whole
// (the body's size, the answer's Content-Length; -1 when none was announced). Called once with
// position 0 when the bytes start, then after every block. False cancels the exchange: Send
// raises EHttpCancelled.
using THttpProgress = std::function<bool(THttpDirection Direction, std::int64_t Position,
    std::int64_t Total)>;

// Takes the answer body block by block instead of THttpResponse::Body; false cancels the
// exchange (EHttpCancelled).
using THttpSink = std::function<bool(const char *Data, std::size_t Size)>;

struct THttpRequest
{
    QByteArray Method = "GET";
    // Absolute address: scheme, host, optional port, path and query.
    QString Url;
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Body;
    QByteArray ContentType = "application/octet-stream";
    THttpPlainRule PlainRule = THttpPlainRule::AnyHost;
    // The body read from this open device instead of Body, from its current position to its
    // end; read again from the same position for a redirect that keeps the body. Not owned.
    QIODevice *BodySource = nullptr;
    // Redirects this request may follow, below the settings' limit; -1: the settings' limit.
    int MaxRedirects = -1;
    // The largest answer body held in THttpResponse::Body; -1: the settings' bound. A longer
    // answer raises EHttpError. Not used with a sink.
    std::int64_t MaxBodyBytes = -1;
    THttpSink Sink = nullptr;
    THttpProgress Progress = nullptr;
};

struct THttpResponse
{
    int Status = 0;
    QByteArray Body;
    // The address that answered, after the redirects that were followed.
    QString FinalUrl;
    // The answer's header lines (the last hop's), by name.
    QList<QPair<QByteArray, QByteArray>> Headers = {};

    // The first header line of that name (letter case ignored); empty when there is none.
    QByteArray Header(const QByteArray &Name) const;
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
    // The largest answer body held in memory (THttpResponse::Body).
    std::int64_t MaxBodyBytes = std::int64_t(64) << 20;
};

// The exchange was cancelled by the request's progress function or sink.
class EHttpCancelled : public EHttpError
{
public:
    using EHttpError::EHttpError;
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
