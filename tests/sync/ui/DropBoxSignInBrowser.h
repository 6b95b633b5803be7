// The user's browser as the Dropbox sign-in tests play it: plain GETs that do not follow
// redirects, over HTTPS with the test authority or plain HTTP to the window's listener.
#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace signintest {

struct TPageAnswer
{
    // 0: no answer (connection refused or closed).
    int Status = 0;
    QByteArray Body;
    QByteArray Location;
};

// One GET as a browser sends it, without following redirects.
inline TPageAnswer browserGet(const QString &Address, const QString &CaFile)
{
    const QUrl url(Address);
    const std::string target = url.path(QUrl::FullyEncoded).toStdString()
        + (url.hasQuery() ? "?" + url.query(QUrl::FullyEncoded).toStdString() : std::string());
    TPageAnswer answer;
    auto fetch = [&](auto &Client) {
        Client.set_connection_timeout(5, 0);
        Client.set_read_timeout(10, 0);
        if (auto result = Client.Get(target)) {
            answer.Status = result->status;
            answer.Body = QByteArray::fromStdString(result->body);
            answer.Location = QByteArray::fromStdString(result->get_header_value("Location"));
        }
    };
    if (url.scheme() == QLatin1String("https")) {
        httplib::SSLClient client(url.host().toStdString(), url.port());
        client.set_ca_cert_path(CaFile.toStdString());
        fetch(client);
    } else {
        httplib::Client client(url.host().toStdString(), url.port());
        fetch(client);
    }
    return answer;
}

} // namespace signintest
