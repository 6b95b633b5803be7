#pragma once

#include "RawServer.h"
#include "tests/support/TestCertificates.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace dropboxtest {

// One request as the fake service received it.
struct TReceived
{
    QByteArray Method;
    QByteArray Path;
    QByteArray Authorization;
    QByteArray ApiArg; // "Dropbox-API-Arg"
    QByteArray ContentType;
    QByteArray Body;
};

// An answer the test puts in place of the service's own.
struct TInjected
{
    int Status = 200;
    QByteArray Body;
    QByteArray ContentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> Headers;
};

// The Dropbox API played on 127.0.0.1: paths and contents in memory, the JSON calls, the
// transfers and the token endpoint with codes for a proof key, refresh tokens and access
// tokens that expire after a number of calls. HTTPS with a certificate, plain HTTP without.
class TFakeDropbox
{
public:
    TFakeDropbox(const QString &CertFile = QString(), const QString &KeyFile = QString());
    ~TFakeDropbox();

    int Port() const { return FPort; }
    // "https://127.0.0.1:<port>" (or "http://").
    QString BaseUrl() const;

    // Files and folders, by path as displayed ("/A/b.txt"); folders above are made.
    void AddFile(const QString &Path, const QByteArray &Content);
    void AddFolder(const QString &Path);
    bool HasPath(const QString &Path) const;
    QByteArray Content(const QString &Path) const;
    // Every file's path as displayed, sorted; folders are left out.
    QStringList FilePaths() const;

    // Tokens: an access token that is valid; Calls calls, -1: for ever.
    void AddToken(const QString &Token, int Calls = -1);
    // A code of a sign-in for the challenge of a verifier and a redirect address; redeeming it
    // gives access tokens valid for TokenCalls calls and a refresh token.
    void AddCode(const QString &Code, const QString &Challenge, const QString &RedirectUri,
        int TokenCalls = -1);
    void RevokeRefreshTokens();
    // The authorisation page plays a user who signs in at once: a request with this app key,
    // "response_type=code", an S256 challenge and a redirect address is sent back to that
    // address with a new code for the challenge and the request's "state".
    int AuthorizeTokenCalls = -1;
    QString AppKey = QStringLiteral("test-app-key");
    int ListPageSize = 2;
    int SearchPageSize = 100;

    // Called before the service for every request; an answer given replaces the service's.
    using TInjector = std::function<std::optional<TInjected>(const TReceived &)>;
    void SetInjector(TInjector Injector);

    QList<TReceived> Received() const;
    void ClearReceived();
    // Requests whose path starts with Prefix.
    int Count(const QByteArray &Prefix) const;

private:
    struct TEntry
    {
        QString Path; // as displayed
        bool IsDir = false;
        QByteArray Content;
        int Rev = 1;
    };
    struct TCode
    {
        QString Challenge;
        QString RedirectUri;
        int TokenCalls = -1;
        bool Used = false;
    };
    void serve(const httplib::Request &Request, httplib::Response &Response);
    TInjected answer(const TReceived &Received, const httplib::Request &Request);
    TInjected tokenEndpoint(const httplib::Request &Request);
    TInjected authorizePage(const httplib::Request &Request);
    TInjected rpc(const QByteArray &Endpoint, const QJsonObject &Argument);
    QJsonObject metadata(const TEntry &Entry) const;
    QString newToken(int Calls);
    void addEntry(const QString &Path, bool IsDir, const QByteArray &Content);
    QList<TEntry> children(const QString &Folder, bool Recursive) const;

    std::unique_ptr<httplib::Server> FServer;
    std::thread FThread;
    int FPort = 0;
    bool FHttps = false;
    mutable std::mutex FLock;
    QMap<QString, TEntry> FEntries; // by lower-case path
    QMap<QString, int> FTokens; // token -> calls left, -1: for ever
    QMap<QString, TCode> FCodes;
    QMap<QString, int> FRefreshTokens; // refresh token -> calls of its access tokens
    QList<TReceived> FReceived;
    TInjector FInjector;
    int FNext = 0;
};

} // namespace dropboxtest
