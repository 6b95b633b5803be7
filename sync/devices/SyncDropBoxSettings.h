#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace synchronisation {

class IHttpClient;
struct THttpSettings;

// Where a Dropbox client sends its requests, and with which limits. The defaults come from
// the build's cache variables (ZOK_DROPBOX_*); an empty app key makes every sign-in fail.
struct TSyncDropBoxSettings
{
    // Base addresses (scheme, host, optional port) of the JSON calls and of the transfers.
    QString ApiUrl;
    QString ContentUrl;
    // Whole addresses of the token endpoint and of the authorisation page.
    QString TokenUrl;
    QString AuthorizeUrl;
    // The registered application's key: the OAuth2 client ID. There is no app secret.
    QString AppKey;
    // Certificate authorities in PEM form; empty: the system's trusted roots.
    QString CaFile;
    int ConnectTimeoutMs = 100000;
    int ReadTimeoutMs = 100000;
    // The largest JSON answer and the largest download held in memory.
    std::int64_t MaxJsonBytes = std::int64_t(16) << 20;
    std::int64_t MaxDownloadBytes = std::int64_t(1) << 30;
    // Makes the HTTP layer; empty: CreateHttpClient.
    std::function<std::unique_ptr<IHttpClient>(const THttpSettings &)> HttpFactory;

    static TSyncDropBoxSettings Defaults();
};

} // namespace synchronisation
