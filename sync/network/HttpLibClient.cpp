// The HTTP layer on cpp-httplib. Redirects are followed here rather than by the library, so
// that every hop is checked: never from HTTPS down to plain HTTP, and plain HTTP to another
// machine only when the request allows it.
#include "sync/network/HttpClient.h"

#include <httplib.h>

#include <QUrl>

namespace synchronisation {

namespace {

bool isRedirect(int Status)
{
    return Status == 301 || Status == 302 || Status == 303 || Status == 307 || Status == 308;
}

// The address without query, for error texts: the query may carry an installation's id.
QString shownUrl(const QUrl &Url)
{
    return Url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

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

class THttpLibClient final : public IHttpClient
{
public:
    explicit THttpLibClient(const THttpSettings &Settings)
        : FSettings(Settings)
    {
    }

    THttpResponse Send(const THttpRequest &Request) override
    {
        QByteArray method = Request.Method;
        QByteArray body = Request.Body;
        QUrl url = checkedTarget(Request.Url, Request.PlainRule, false);
        for (int hop = 0;; ++hop) {
            QByteArray location;
            THttpResponse response = sendOnce(url, method, Request, body, location);
            if (!isRedirect(response.Status))
                return response;
            if (hop >= FSettings.MaxRedirects)
                throw EHttpError(QStringLiteral("Too many redirects: %1").arg(shownUrl(url)));
            if (location.isEmpty())
                return response;
            const bool fromHttps = url.scheme().toLower() == u"https";
            const QUrl next = url.resolved(QUrl(QString::fromUtf8(location)));
            url = checkedTarget(next.toString(), Request.PlainRule, fromHttps);
            if (response.Status == 303) {
                method = "GET";
                body.clear();
            }
        }
    }

private:
    THttpResponse sendOnce(const QUrl &Url, const QByteArray &Method, const THttpRequest &Request,
        const QByteArray &Body, QByteArray &Location)
    {
        const bool https = Url.scheme().toLower() == u"https";
        const std::string host = Url.host(QUrl::FullyEncoded).toStdString();
        const int port = Url.port(https ? 443 : 80);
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

        httplib::Headers headers;
        for (const auto &[name, value] : Request.Headers)
            headers.emplace(name.toStdString(), value.toStdString());
        QByteArray path = Url.path(QUrl::FullyEncoded).toUtf8();
        if (path.isEmpty())
            path = "/";
        if (Url.hasQuery())
            path += '?' + Url.query(QUrl::FullyEncoded).toUtf8();

        httplib::Result result = Method == "POST" ? client->Post(path.toStdString(), headers,
                                     Body.toStdString(), Request.ContentType.toStdString())
                                                  : client->Get(path.toStdString(), headers);
        if (!result)
            throw EHttpError(QStringLiteral("HTTP request to %1 failed: %2")
                                 .arg(shownUrl(Url),
                                     QString::fromStdString(httplib::to_string(result.error()))));
        THttpResponse response;
        response.Status = result->status;
        response.Body = QByteArray::fromStdString(result->body);
        response.FinalUrl = Url.toString();
        Location = QByteArray::fromStdString(result->get_header_value("Location"));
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
