/*
 * Runs an HTTP or HTTPS server inside the test process that answers like the Dropbox API from
 * entries held in memory. GET and POST requests go through serve(), which records them, lets the
 * test's injector answer first and otherwise calls answer(), where the OAuth addresses, the token
 * check and the endpoints follow in that order. Entries, tokens, codes and recorded requests are
 * shared by the test's thread and the server's threads under FLock. The public methods that touch
 * them take the lock themselves, while addEntry(), children(), newToken() and the endpoint methods
 * expect it to be held.
 */
#include "FakeDropbox.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>


namespace dropboxtest {

namespace {

TInjected json(const QJsonObject &Object, int Status = 200)
{
    return { Status, QJsonDocument(Object).toJson(QJsonDocument::Compact), "application/json", {} };
}

// An error answer of an endpoint: {"error_summary", "error": {".tag": Tag, Tag: {".tag": Inner}}}.
TInjected endpointError(const QString &Tag, const QString &Inner)
{
    QJsonObject error { { QStringLiteral(".tag"), Tag } };
    // With an empty Inner the error is the bare tag, as in the "reset" answer to a bad cursor; its
    // summary then reads "reset//..".
    if (!Inner.isEmpty())
        error.insert(Tag, QJsonObject { { QStringLiteral(".tag"), Inner } });
    return json({ { QStringLiteral("error_summary"), Tag + u'/' + Inner + QStringLiteral("/..") },
                    { QStringLiteral("error"), error } },
        409);
}

QString parentOf(const QString &Path)
{
    const qsizetype slash = Path.lastIndexOf(u'/');
    // "/a/b.txt" gives "/a"; "/a.txt" has its slash at 0 and gives an empty text, which stands for
    // the root and ends the recursion in addEntry().
    return slash <= 0 ? QString() : Path.left(slash);
}

} // namespace

// Without a certificate the server speaks plain HTTP, and BaseUrl() follows suit. The port is
// bound before the thread starts, so the address is known when the constructor returns.
TFakeDropbox::TFakeDropbox(const QString &CertFile, const QString &KeyFile)
    : FHttps(!CertFile.isEmpty())
{
    if (FHttps)
        FServer = std::make_unique<httplib::SSLServer>(
            CertFile.toStdString().c_str(), KeyFile.toStdString().c_str());
    else
        FServer = std::make_unique<httplib::Server>();
    auto serve = [this](const httplib::Request &Request, httplib::Response &Response) {
        this->serve(Request, Response);
    };
    FServer->Get(".*", serve);
    FServer->Post(".*", serve);
    FPort = FServer->bind_to_any_port("127.0.0.1");
    FThread = std::thread([this] { FServer->listen_after_bind(); });
    // Returning earlier would let a test connect, or the destructor stop the server, before its
    // loop runs.
    while (!FServer->is_running())
        std::this_thread::yield();
}

TFakeDropbox::~TFakeDropbox()
{
    FServer->stop();
    FThread.join();
}

QString TFakeDropbox::BaseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(FHttps ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(FPort);
}

// Needs FLock held by the caller. Missing parents are added first and from the top: "/A/b/c.txt"
// in an empty tree creates "/A", then "/A/b", then the file.
void TFakeDropbox::addEntry(const QString &Path, bool IsDir, const QByteArray &Content)
{
    const QString parent = parentOf(Path);
    if (!parent.isEmpty() && !FEntries.contains(parent.toLower()))
        addEntry(parent, true, {});
    // The key is in lower case, so paths differing only in case are one entry, while Path keeps
    // the spelling last given. A new entry has an empty Path and starts with Rev 1; storing it
    // again makes that 2.
    TEntry &entry = FEntries[Path.toLower()];
    entry.Rev = entry.Path.isEmpty() ? 1 : entry.Rev + 1;
    entry.Path = Path;
    entry.IsDir = IsDir;
    entry.Content = Content;
}

void TFakeDropbox::AddFile(const QString &Path, const QByteArray &Content)
{
    std::lock_guard lock(FLock);
    addEntry(Path, false, Content);
}

void TFakeDropbox::AddFolder(const QString &Path)
{
    std::lock_guard lock(FLock);
    addEntry(Path, true, {});
}

bool TFakeDropbox::HasPath(const QString &Path) const
{
    std::lock_guard lock(FLock);
    return FEntries.contains(Path.toLower());
}

QByteArray TFakeDropbox::Content(const QString &Path) const
{
    std::lock_guard lock(FLock);
    // An unknown path gives an empty text just like an empty file; HasPath() tells the two apart.
    return FEntries.value(Path.toLower()).Content;
}

// Calls is the number of requests the token is good for: answer() counts a positive one down to 0,
// where the token is refused, and leaves a negative one alone, so that it has no limit.
void TFakeDropbox::AddToken(const QString &Token, int Calls)
{
    std::lock_guard lock(FLock);
    FTokens[Token] = Calls;
}

void TFakeDropbox::AddCode(
    const QString &Code, const QString &Challenge, const QString &RedirectUri, int TokenCalls)
{
    std::lock_guard lock(FLock);
    FCodes[Code] = { Challenge, RedirectUri, TokenCalls, false };
}

void TFakeDropbox::RevokeRefreshTokens()
{
    std::lock_guard lock(FLock);
    FRefreshTokens.clear();
}

void TFakeDropbox::SetInjector(TInjector Injector)
{
    std::lock_guard lock(FLock);
    FInjector = std::move(Injector);
}

QList<TReceived> TFakeDropbox::Received() const
{
    std::lock_guard lock(FLock);
    return FReceived;
}

void TFakeDropbox::ClearReceived()
{
    std::lock_guard lock(FLock);
    FReceived.clear();
}

// Counts by prefix, so "/2/files/list_folder" also takes in the requests to
// "/2/files/list_folder/continue".
int TFakeDropbox::Count(const QByteArray &Prefix) const
{
    std::lock_guard lock(FLock);
    int count = 0;
    for (const TReceived &received : FReceived)
        count += received.Path.startsWith(Prefix) ? 1 : 0;
    return count;
}

// The caller holds FLock. The port keeps the tokens of two fakes running side by side apart, and
// FNext also numbers the refresh tokens and codes, so no number comes twice.
QString TFakeDropbox::newToken(int Calls)
{
    const QString token = QStringLiteral("access-%1-%2").arg(FPort).arg(++FNext);
    FTokens[token] = Calls;
    return token;
}

void TFakeDropbox::serve(const httplib::Request &Request, httplib::Response &Response)
{
    TReceived received;
    received.Method = QByteArray::fromStdString(Request.method);
    received.Path = QByteArray::fromStdString(Request.path);
    received.Authorization = QByteArray::fromStdString(Request.get_header_value("Authorization"));
    received.ApiArg = QByteArray::fromStdString(Request.get_header_value("Dropbox-API-Arg"));
    received.ContentType = QByteArray::fromStdString(Request.get_header_value("Content-Type"));
    received.Body = QByteArray::fromStdString(Request.body);
    TInjector injector;
    {
        // Recorded before anything is answered, so requests the injector turns away count too.
        std::lock_guard lock(FLock);
        FReceived.append(received);
        // Copied so that the injector runs without FLock: it may then call the fake's own methods,
        // which take the lock, and SetInjector() can replace it meanwhile.
        injector = FInjector;
    }
    std::optional<TInjected> given = injector ? injector(received) : std::nullopt;
    if (!given) {
        std::lock_guard lock(FLock);
        given = answer(received, Request);
    }
    Response.status = given->Status;
    for (const auto &[name, value] : given->Headers)
        Response.set_header(name.toStdString(), value.toStdString());
    Response.set_content(given->Body.toStdString(), given->ContentType.toStdString());
}

QJsonObject TFakeDropbox::metadata(const TEntry &Entry) const
{
    QJsonObject object { { QStringLiteral(".tag"),
                             Entry.IsDir ? QStringLiteral("folder") : QStringLiteral("file") },
        { QStringLiteral("name"), Entry.Path.mid(Entry.Path.lastIndexOf(u'/') + 1) },
        { QStringLiteral("path_lower"), Entry.Path.toLower() },
        { QStringLiteral("path_display"), Entry.Path },
        { QStringLiteral("id"), QStringLiteral("id:") + Entry.Path.toLower() } };
    // Folders carry neither revision, size nor times. The times are fixed, so tests can compare
    // against known values.
    if (!Entry.IsDir) {
        object.insert(QStringLiteral("rev"), QStringLiteral("0%1").arg(Entry.Rev));
        object.insert(QStringLiteral("size"), Entry.Content.size());
        object.insert(QStringLiteral("server_modified"), QStringLiteral("2024-03-05T07:08:09Z"));
        object.insert(QStringLiteral("client_modified"), QStringLiteral("2024-03-04T01:02:03Z"));
    }
    return object;
}

QList<TFakeDropbox::TEntry> TFakeDropbox::children(const QString &Folder, bool Recursive) const
{
    QList<TEntry> found;
    // The closing slash keeps "/ab" out of the children of "/a", leaves out the folder itself, and
    // turns an empty Folder into "/", the start of the whole tree.
    const QString prefix = Folder.toLower() + u'/';
    for (const TEntry &entry : FEntries) {
        const QString lower = entry.Path.toLower();
        if (!lower.startsWith(prefix))
            continue;
        if (Recursive || !lower.mid(prefix.size()).contains(u'/'))
            found.append(entry);
    }
    return found;
}

TInjected TFakeDropbox::tokenEndpoint(const httplib::Request &Request)
{
    auto refused = [](const char *Error) {
        return json({ { QStringLiteral("error"), QLatin1String(Error) } }, 400);
    };
    // Only the proof key and the client ID: an app secret anywhere is refused.
    if (Request.has_header("Authorization") || Request.has_param("client_secret"))
        return refused("secret_sent");
    if (QString::fromStdString(Request.get_param_value("client_id")) != AppKey)
        return refused("invalid_client");
    const std::string grant = Request.get_param_value("grant_type");
    int calls = -1;
    if (grant == "authorization_code") {
        const QString code = QString::fromStdString(Request.get_param_value("code"));
        auto it = FCodes.find(code);
        if (it == FCodes.end() || it->Used)
            return refused("invalid_grant");
        // Spent before the proof is checked, so a failed attempt uses up the code as well.
        it->Used = true;
        const QByteArray verifier = QByteArray::fromStdString(Request.get_param_value("code_verifier"));
        // The S256 rule of PKCE: the challenge given to the authorisation page has to be the
        // URL-safe Base64 of the verifier's SHA-256, 32 bytes as 43 characters without padding.
        const QString challenge = QString::fromLatin1(
            QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        if (verifier.isEmpty() || challenge != it->Challenge)
            return refused("invalid_grant");
        if (QString::fromStdString(Request.get_param_value("redirect_uri")) != it->RedirectUri)
            return refused("invalid_grant");
        // The limit set with the code passes to the access token and, through the refresh token,
        // to each later one. With 2, every such token serves two calls before a 401, although
        // expires_in says 14400 seconds; the fake keeps no clock.
        calls = it->TokenCalls;
        const QString refresh = QStringLiteral("refresh-%1").arg(++FNext);
        FRefreshTokens[refresh] = calls;
        return json({ { QStringLiteral("access_token"), newToken(calls) },
            { QStringLiteral("token_type"), QStringLiteral("bearer") },
            { QStringLiteral("expires_in"), 14400 },
            { QStringLiteral("refresh_token"), refresh },
            { QStringLiteral("account_id"), QStringLiteral("dbid:1") } });
    }
    if (grant == "refresh_token") {
        const QString refresh = QString::fromStdString(Request.get_param_value("refresh_token"));
        // A refresh token can be used repeatedly and is not replaced; RevokeRefreshTokens() ends
        // it.
        if (!FRefreshTokens.contains(refresh))
            return refused("invalid_grant");
        return json({ { QStringLiteral("access_token"), newToken(FRefreshTokens.value(refresh)) },
            { QStringLiteral("token_type"), QStringLiteral("bearer") },
            { QStringLiteral("expires_in"), 14400 } });
    }
    return refused("unsupported_grant_type");
}

// Plays the user who agrees at once: no page is shown, and the answer to a valid request is the
// redirect with a new code and the unchanged state.
TInjected TFakeDropbox::authorizePage(const httplib::Request &Request)
{
    const auto param = [&](const char *Name) {
        return QString::fromStdString(Request.get_param_value(Name));
    };
    const QString redirect = param("redirect_uri");
    if (param("response_type") != QLatin1String("code") || param("client_id") != AppKey
        || param("code_challenge_method") != QLatin1String("S256")
        || param("code_challenge").isEmpty() || redirect.isEmpty())
        return { 400, "invalid authorisation request", "text/plain", {} };
    const QString code = QStringLiteral("code-%1").arg(++FNext);
    FCodes[code] = { param("code_challenge"), redirect, AuthorizeTokenCalls, false };
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("code"), code);
    query.addQueryItem(QStringLiteral("state"), param("state"));
    // Joined with a "?", so the redirect address must come without a query of its own.
    const QByteArray location = (redirect + u'?' + query.toString(QUrl::FullyEncoded)).toUtf8();
    return { 302, {}, "text/plain", { { "Location", location } } };
}

TInjected TFakeDropbox::answer(const TReceived &Received, const httplib::Request &Request)
{
    // The two OAuth addresses come before the token check, as a client that signs in has no access
    // token yet.
    if (Received.Path == "/oauth2/token")
        return tokenEndpoint(Request);
    if (Received.Path == "/oauth2/authorize")
        return authorizePage(Request);
    const QByteArray bearer = "Bearer ";
    const QString token = Received.Authorization.startsWith(bearer)
        ? QString::fromUtf8(Received.Authorization.mid(bearer.size()))
        : QString();
    auto tokenIt = FTokens.find(token);
    if (tokenIt == FTokens.end() || *tokenIt == 0)
        return { 401, "{\"error_summary\": \"expired_access_token/..\"}", "application/json", {} };
    // Counted before the path or the arguments are looked at, so requests that fail later use up a
    // call as well.
    if (*tokenIt > 0)
        --*tokenIt;
    if (!Received.Path.startsWith("/2/"))
        return { 404, {}, "text/plain", {} };
    const QByteArray endpoint = Received.Path.mid(3);
    // Transfers carry their argument in the Dropbox-API-Arg header, since an upload's body holds
    // the file; the other endpoints send it as the body. Upload is left out below, because its
    // body must not be parsed as JSON.
    const QByteArray argumentText = Received.ApiArg.isEmpty() ? Received.Body : Received.ApiArg;
    QJsonObject argument;
    if (!argumentText.isEmpty() && endpoint != "files/upload")
        argument = QJsonDocument::fromJson(argumentText).object();
    if (endpoint == "files/upload") {
        const QJsonObject arg = QJsonDocument::fromJson(Received.ApiArg).object();
        const QString path = arg.value(QLatin1String("path")).toString();
        if (path.isEmpty())
            return endpointError(QStringLiteral("path"), QStringLiteral("malformed_path"));
        // Straight to addEntry(), as FLock is already held here and AddFile() would lock it a
        // second time.
        addEntry(path, false, Received.Body);
        return json(metadata(FEntries.value(path.toLower())));
    }
    if (endpoint == "files/download") {
        const QString path = argument.value(QLatin1String("path")).toString().toLower();
        if (!FEntries.contains(path) || FEntries.value(path).IsDir)
            return endpointError(QStringLiteral("path"), QStringLiteral("not_found"));
        return { 200, FEntries.value(path).Content, "application/octet-stream", {} };
    }
    return rpc(endpoint, argument);
}

TInjected TFakeDropbox::rpc(const QByteArray &Endpoint, const QJsonObject &Argument)
{
    const QString path = Argument.value(QLatin1String("path")).toString();
    if (Endpoint == "users/get_current_account")
        return json({ { QStringLiteral("account_id"), QStringLiteral("dbid:1") },
            { QStringLiteral("name"),
                QJsonObject { { QStringLiteral("display_name"), QStringLiteral("Ann Site") } } },
            { QStringLiteral("email"), QStringLiteral("ann@site.example") },
            { QStringLiteral("email_verified"), true }, { QStringLiteral("disabled"), false },
            { QStringLiteral("country"), QStringLiteral("DE") },
            { QStringLiteral("is_paired"), false },
            { QStringLiteral("referral_link"), QStringLiteral("https://ref.example/x") } });
    if (Endpoint == "auth/token/revoke") {
        // Drops every access token, not only the caller's; refresh tokens stay.
        FTokens.clear();
        return { 200, "null", "application/json", {} };
    }
    if (Endpoint == "files/get_metadata") {
        if (!FEntries.contains(path.toLower()))
            return endpointError(QStringLiteral("path"), QStringLiteral("not_found"));
        return json(metadata(FEntries.value(path.toLower())));
    }
    if (Endpoint == "files/delete_v2") {
        if (!FEntries.contains(path.toLower()))
            return endpointError(QStringLiteral("path_lookup"), QStringLiteral("not_found"));
        // The entry is taken out first and its copy kept for the answer. children() also returns
        // copies, so removing entries does not disturb the loop over them.
        const TEntry entry = FEntries.take(path.toLower());
        for (const TEntry &child : children(entry.Path, true))
            FEntries.remove(child.Path.toLower());
        return json({ { QStringLiteral("metadata"), metadata(entry) } });
    }
    if (Endpoint == "files/copy" || Endpoint == "files/move") {
        const QString from = Argument.value(QLatin1String("from_path")).toString();
        const QString to = Argument.value(QLatin1String("to_path")).toString();
        if (!FEntries.contains(from.toLower()))
            return endpointError(QStringLiteral("from_lookup"), QStringLiteral("not_found"));
        // Compared without regard to case, so moving "/a.txt" to "/A.txt" is a conflict too.
        if (FEntries.contains(to.toLower()))
            return endpointError(QStringLiteral("to"), QStringLiteral("conflict"));
        const TEntry source = FEntries.value(from.toLower());
        addEntry(to, source.IsDir, source.Content);
        if (Endpoint == "files/move")
            FEntries.remove(from.toLower());
        return json(metadata(FEntries.value(to.toLower())));
    }
    if (Endpoint == "files/list_folder" || Endpoint == "files/list_folder/continue") {
        // The cursor is "<folder>|<recursive>|<offset>".
        QString folder = path;
        bool recursive = Argument.value(QLatin1String("recursive")).toBool();
        int offset = 0;
        // A cursor that does not split into three parts is answered with "reset". On a first call
        // an empty folder skips the check for existence, because the root has no entry of its own.
        if (Endpoint == "files/list_folder/continue") {
            const QStringList parts = Argument.value(QLatin1String("cursor")).toString().split(u'|');
            if (parts.size() != 3)
                return endpointError(QStringLiteral("reset"), QString());
            folder = parts[0];
            recursive = parts[1] == u"1";
            offset = parts[2].toInt();
        } else if (!folder.isEmpty() && !FEntries.contains(folder.toLower())) {
            return endpointError(QStringLiteral("path"), QStringLiteral("not_found"));
        }
        const QList<TEntry> all = children(folder, recursive);
        QJsonArray entries;
        for (int i = offset; i < all.size() && i < offset + ListPageSize; ++i)
            entries.append(metadata(all[i]));
        // With ListPageSize 2 and five entries the pages start at 0, 2 and 4; the last has next =
        // 6, so has_more is false, though a cursor is still given.
        const int next = offset + ListPageSize;
        return json({ { QStringLiteral("entries"), entries },
            { QStringLiteral("cursor"),
                QStringLiteral("%1|%2|%3").arg(folder).arg(recursive ? 1 : 0).arg(next) },
            { QStringLiteral("has_more"), next < all.size() } });
    }
    if (Endpoint == "files/search") {
        const QString query = Argument.value(QLatin1String("query")).toString().toLower();
        const int start = Argument.value(QLatin1String("start")).toInt();
        const int max = std::min(Argument.value(QLatin1String("max_results")).toInt(), SearchPageSize);
        QList<TEntry> found;
        for (const TEntry &entry : children(path, true))
            if (entry.Path.mid(entry.Path.lastIndexOf(u'/') + 1).toLower().contains(query))
                found.append(entry);
        QJsonArray matches;
        for (int i = start; i < found.size() && i < start + max; ++i)
            matches.append(QJsonObject { { QStringLiteral("match_type"),
                                             QJsonObject { { QStringLiteral(".tag"),
                                                 QStringLiteral("filename") } } },
                { QStringLiteral("metadata"), metadata(found[i]) } });
        // Three hits with max 2: the first page says more and start 2, the second compares 4 < 3
        // and ends the search.
        return json({ { QStringLiteral("matches"), matches },
            { QStringLiteral("more"), start + max < found.size() },
            { QStringLiteral("start"), start + max } });
    }
    return { 400, "Unknown endpoint " + Endpoint, "text/plain", {} };
}

QStringList TFakeDropbox::FilePaths() const
{
    std::lock_guard lock(FLock);
    QStringList paths;
    for (const TEntry &entry : FEntries)
        if (!entry.IsDir)
            paths << entry.Path;
    // Sorted by the spelled path, so the result does not depend on the order of FEntries.
    paths.sort();
    return paths;
}

} // namespace dropboxtest
