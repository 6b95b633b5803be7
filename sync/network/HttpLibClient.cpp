// The HTTP layer on cpp-httplib. Redirects are followed here rather than by the library, so
// that every hop is checked: never from HTTPS down to plain HTTP, plain HTTP to another
// machine only when the request allows it, and never to another origin (scheme, host, port),
// since every hop carries the request's headers and with them its credentials.
#include "sync/network/HttpClient.h"

#include <httplib.h>

#include <QIODevice>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

namespace synchronisation {

namespace {

// Other 3xx statuses, such as 304, count as plain answers and go back to the caller.
bool isRedirect(int Status)
{
    return Status == 301 || Status == 302 || Status == 303 || Status == 307 || Status == 308;
}

// The address without query, for error texts: the query may carry an installation's id.
QString shownUrl(const QUrl &Url)
{
    return Url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

int defaultPort(const QUrl &Url)
{
    return Url.port(Url.scheme().toLower() == u"https" ? 443 : 80);
}

bool sameOrigin(const QUrl &A, const QUrl &B)
{
    return A.scheme().toLower() == B.scheme().toLower() && A.host().toLower() == B.host().toLower()
        && defaultPort(A) == defaultPort(B);
}

// Parses and checks one hop's address before anything is sent to it. Send calls it for the first
// address and again for each redirect target, with CameFromHttps telling whether the hop before
// used HTTPS.
QUrl checkedTarget(const QString &Text, THttpPlainRule Rule, bool CameFromHttps)
{
    const QUrl url(Text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        throw EHttpError(QStringLiteral("Invalid server address: %1").arg(shownUrl(url)));
    if (scheme == u"http") {
        if (CameFromHttps)
            throw EHttpError(
                QStringLiteral("Redirect from HTTPS to plain HTTP refused: %1").arg(shownUrl(url)));
        if (Rule == THttpPlainRule::LocalOnly && !IsLocalHostText(url.host()))
            throw EHttpError(
                QStringLiteral("Plain HTTP to another machine refused: %1").arg(shownUrl(url)));
    }
    return url;
}

// Keeps nothing but the settings between requests: each hop builds an httplib client of its own
// and drops it after one exchange.
class THttpLibClient final : public IHttpClient
{
public:
    explicit THttpLibClient(const THttpSettings &Settings)
        : FSettings(Settings)
    {
    }

    // Runs one exchange per hop until an answer is no redirect. The method and withBody live
    // outside the loop, so a change made by one redirect holds for the hops after it.
    THttpResponse Send(const THttpRequest &Request) override
    {
        QByteArray method = Request.Method;
        bool withBody = true;
        const qint64 bodyStart = Request.BodySource ? Request.BodySource->pos() : 0;
        // A request can lower the settings' limit but not raise it: with 10 in the settings, 3
        // gives 3, 20 gives 10 and -1 gives 10.
        const int maxRedirects = Request.MaxRedirects >= 0
            ? std::min(Request.MaxRedirects, FSettings.MaxRedirects)
            : FSettings.MaxRedirects;
        QUrl url = checkedTarget(Request.Url, Request.PlainRule, false);
        for (int hop = 0;; ++hop) {
            QByteArray location;
            // The hop before has read the device on, so it goes back to where the caller had
            // placed it. A device that cannot seek therefore works until a redirect needs the body
            // again.
            if (Request.BodySource && withBody && hop > 0
                && !Request.BodySource->seek(bodyStart))
                throw EHttpError(QStringLiteral("The request body cannot be sent again: %1")
                                     .arg(shownUrl(url)));
            THttpResponse response = sendOnce(url, method, Request, withBody, location);
            if (!isRedirect(response.Status))
                return response;
            // Tested before Location is looked at. With a limit of 2, hops 0 and 1 may redirect
            // and a redirect from hop 2 raises; with 0 the first one does.
            if (hop >= maxRedirects)
                throw EHttpError(QStringLiteral("Too many redirects: %1").arg(shownUrl(url)));
            // Without a target there is nowhere to go, so the redirect answer itself is the
            // result.
            if (location.isEmpty())
                return response;
            const bool fromHttps = url.scheme().toLower() == u"https";
            // Location may be relative: "c" in the answer of /a/b leads to /a/c on the same
            // server.
            const QUrl next = url.resolved(QUrl(QString::fromUtf8(location)));
            const QUrl target = checkedTarget(next.toString(), Request.PlainRule, fromHttps);
            if (!sameOrigin(url, target))
                throw EHttpError(
                    QStringLiteral("Redirect to another server refused: %1").arg(shownUrl(target)));
            url = target;
            // 303 asks for the result by GET. The other redirect statuses, 301 and 302 included,
            // repeat the method and the body.
            if (response.Status == 303) {
                method = "GET";
                withBody = false;
            }
        }
    }

private:
    // One exchange without redirects. The answer body always goes through a receiver of ours,
    // so that no buffer is sized from what the server announces.
    THttpResponse sendOnce(const QUrl &Url, const QByteArray &Method, const THttpRequest &Request,
        bool WithBody, QByteArray &Location)
    {
        const bool https = Url.scheme().toLower() == u"https";
        // The encoded form turns a host name with non-ASCII letters into its ASCII form, which
        // name lookup needs.
        const std::string host = Url.host(QUrl::FullyEncoded).toStdString();
        const int port = defaultPort(Url);
        std::unique_ptr<httplib::ClientImpl> client;
        if (https) {
            auto ssl = std::make_unique<httplib::SSLClient>(host, port);
            ssl->enable_server_certificate_verification(true);
            if (!FSettings.CaFile.isEmpty())
                ssl->set_ca_cert_path(FSettings.CaFile.toStdString());
            client = std::move(ssl);
        } else {
            client = std::make_unique<httplib::ClientImpl>(host, port);
        }
        client->set_follow_location(false);
        client->set_keep_alive(false);
        client->set_connection_timeout(std::chrono::milliseconds(FSettings.ConnectTimeoutMs));
        client->set_read_timeout(std::chrono::milliseconds(FSettings.ReadTimeoutMs));
        client->set_write_timeout(std::chrono::milliseconds(FSettings.WriteTimeoutMs));

        httplib::Request req;
        req.method = Method.toStdString();
        for (const auto &[name, value] : Request.Headers)
            req.headers.emplace(name.toStdString(), value.toStdString());
        QByteArray path = Url.path(QUrl::FullyEncoded).toUtf8();
        if (path.isEmpty())
            path = "/";
        if (Url.hasQuery())
            path += '?' + Url.query(QUrl::FullyEncoded).toUtf8();
        req.path = path.toStdString();

        bool cancelled = false;
        const THttpProgress &progress = Request.Progress;
        const bool sendsBody = WithBody && Method != "GET" && Method != "HEAD";
        if (sendsBody) {
            // The request's own Content-Type header wins; adding ContentType as well would send
            // the header twice, as httplib's header list allows repeated names.
            if (!req.has_header("Content-Type") && !Request.ContentType.isEmpty())
                req.headers.emplace("Content-Type", Request.ContentType.toStdString());
            QIODevice *source = Request.BodySource;
            const QByteArray &bytes = Request.Body;
            // A device takes the place of Body and counts from its current position; one placed
            // beyond its end gives 0, and then no body is attached.
            const qint64 size
                = source ? std::max<qint64>(0, source->size() - source->pos()) : bytes.size();
            // A body in memory also goes through the provider when progress is wanted, since only
            // there can the blocks be counted.
            if (size > 0 && (source || progress)) {
                // Nothing is connected yet, so this can raise at once. The callbacks below run
                // inside the library and set a flag instead, which is turned into an exception
                // after send returns.
                if (progress && !progress(THttpDirection::Send, 0, size))
                    throw EHttpCancelled(QStringLiteral("The request was cancelled"));
                req.content_length_ = std::size_t(size);
                // Called again with a growing Offset until the whole size is sent. A body of 70000
                // bytes goes out as 32768, 32768 and 4464 bytes, and progress then reports 32768,
                // 65536 and 70000. The captured references are to the request and to locals of
                // this method, which outlive the send call.
                req.content_provider_ = [source, &bytes, size, &progress, &cancelled](
                                            std::size_t Offset, std::size_t Length,
                                            httplib::DataSink &Sink) {
                    char block[32768];
                    const qint64 wanted = std::min<qint64>(
                        std::min<qint64>(qint64(Length), qint64(sizeof block)),
                        size - qint64(Offset));
                    if (wanted <= 0)
                        return false;
                    const char *data = block;
                    if (source) {
                        // The device is read straight on, without using Offset. The length is
                        // already announced to the server, so a device that yields less than
                        // wanted must break off the exchange.
                        if (source->read(block, wanted) != wanted)
                            return false;
                    } else {
                        data = bytes.constData() + Offset;
                    }
                    if (!Sink.write(data, std::size_t(wanted)))
                        return false;
                    if (progress
                        && !progress(THttpDirection::Send, qint64(Offset) + wanted, size)) {
                        cancelled = true;
                        return false;
                    }
                    return true;
                };
            } else if (size > 0) {
                req.body = bytes.toStdString();
            }
        }

        // 0 is a bound of its own and refuses any answer body that is not empty; only negative
        // values fall back to the settings.
        const std::int64_t bound
            = Request.MaxBodyBytes >= 0 ? Request.MaxBodyBytes : FSettings.MaxBodyBytes;
        THttpResponse response;
        bool tooLarge = false;
        std::int64_t total = -1;
        std::int64_t received = 0;
        req.response_handler = [&](const httplib::Response &Answer) {
            if (isRedirect(Answer.status))
                return true;
            const std::string length = Answer.get_header_value("Content-Length");
            char *end = nullptr;
            const long long announced = length.empty() ? -1 : std::strtoll(length.c_str(), &end, 10);
            // The length counts only when the whole header is a number: "120" gives 120, while
            // "120x", a negative number or a missing header gives -1.
            total = (end && *end == '\0' && announced >= 0) ? announced : -1;
            if (progress && !progress(THttpDirection::Receive, 0, total)) {
                cancelled = true;
                return false;
            }
            return true;
        };
        req.content_receiver
            = [&](const char *Data, std::size_t Size, std::uint64_t, std::uint64_t) {
                  received += std::int64_t(Size);
                  if (Request.Sink) {
                      if (!Request.Sink(Data, Size)) {
                          cancelled = true;
                          return false;
                      }
                  } else {
                      // Tested before the block is appended, so Body never grows beyond the bound.
                      // With a bound of 100 and 90 bytes held, a block of 20 makes 110 and is
                      // refused, while one of 10 still fits.
                      if (received > bound) {
                          tooLarge = true;
                          return false;
                      }
                      response.Body.append(Data, qsizetype(Size));
                  }
                  if (progress && !progress(THttpDirection::Receive, received, total)) {
                      cancelled = true;
                      return false;
                  }
                  return true;
              };

        httplib::Response res;
        httplib::Error error = httplib::Error::Success;
        const bool sent = client->send(req, res, error);
        // A callback that returns false makes send fail too, so the two flags are tested before
        // the general failure; otherwise a cancelled or oversized exchange would be reported as a
        // failed request.
        if (cancelled)
            throw EHttpCancelled(QStringLiteral("The request to %1 was cancelled").arg(shownUrl(Url)));
        if (tooLarge)
            throw EHttpError(QStringLiteral("The answer of %1 is larger than %2 bytes")
                                 .arg(shownUrl(Url))
                                 .arg(bound));
        if (!sent)
            throw EHttpError(QStringLiteral("HTTP request to %1 failed: %2")
                                 .arg(shownUrl(Url), QString::fromStdString(httplib::to_string(error))));
        response.Status = res.status;
        for (const auto &[name, value] : res.headers)
            response.Headers.append(
                { QByteArray::fromStdString(name), QByteArray::fromStdString(value) });
        // Set on every hop; the caller sees the last one's, because Send returns that hop's
        // response.
        response.FinalUrl = Url.toString();
        // Empty when the answer has no such header. Send reads it only for redirect statuses.
        Location = QByteArray::fromStdString(res.get_header_value("Location"));
        return response;
    }

    THttpSettings FSettings;
};

} // namespace

std::unique_ptr<IHttpClient> CreateHttpClient(const THttpSettings &Settings)
{
    return std::make_unique<THttpLibClient>(Settings);
}

} // namespace synchronisation
