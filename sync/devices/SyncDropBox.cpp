/*
 * Talks to the Dropbox HTTP API: it signs in, reads the account, and lists, searches, copies,
 * moves, deletes, downloads and uploads files. A public call first passes checkReady, then holds
 * TBusy while it sends its request through send, and a failure goes to handleHttpError, which
 * picks retry, raise or quiet end. The FLast... fields are the shared state: the paths are set
 * before a request and the error fields after it, and the exceptions copy them when they are
 * built. Items remember the client that read them, so they can act on their own entry through it.
 * One client does one operation at a time, and a second call started meanwhile is refused, not
 * queued.
 */
#include "sync/devices/SyncDropBox.h"

#include "sync/devices/SyncDropBoxJson.h"
#include "sync/network/HttpClient.h"
#include "sync/utils/SyncLog.h"

#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <chrono>
#include <thread>

namespace synchronisation {

namespace {

const char *const NotLoggedIn = "This DropBox Handler is not logged in (doesn't have a Token).";
const char *const BusyText = "This DropBox Handler is busy...";

// An answer whose status is no success, as the HTTP library's protocol error.
class EHttpStatusError : public EHttpError
{
public:
    // The text becomes the last error message for a status without a case of its own in
    // handleHttpError: 503 gives "HTTP/1.1 503".
    explicit EHttpStatusError(int Status)
        : EHttpError(QStringLiteral("HTTP/1.1 %1").arg(Status))
    {
    }
};

// Builds the client from the factory in the settings when one is set, else from the library. The
// read time-out serves for writing too.
std::unique_ptr<IHttpClient> makeHttp(const TSyncDropBoxSettings &Settings)
{
    THttpSettings http;
    http.ConnectTimeoutMs = Settings.ConnectTimeoutMs;
    http.ReadTimeoutMs = Settings.ReadTimeoutMs;
    http.WriteTimeoutMs = Settings.ReadTimeoutMs;
    http.CaFile = Settings.CaFile;
    http.MaxRedirects = 2;
    // The client is shared by JSON calls and downloads, so it takes the larger limit; each request
    // then narrows it to its own.
    http.MaxBodyBytes = std::max(Settings.MaxJsonBytes, Settings.MaxDownloadBytes);
    return Settings.HttpFactory ? Settings.HttpFactory(http) : CreateHttpClient(http);
}

// Joins the fields as name=value pairs. Both parts are percent-encoded, so an '&' or '=' inside a
// value cannot be taken for a separator: code with the value "a b&c" becomes code=a%20b%26c.
QByteArray formText(const QList<QPair<QString, QString>> &Fields)
{
    QByteArray text;
    for (const auto &[name, value] : Fields) {
        if (!text.isEmpty())
            text += '&';
        text += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return text;
}

// A request to the token endpoint: never logged, never carrying a secret of the app.
THttpRequest tokenRequest(const TSyncDropBoxSettings &Settings,
    const QList<QPair<QString, QString>> &Fields)
{
    // Built apart from apiRequest because this endpoint takes form fields and must work without a
    // bearer token, which is missing at sign-in and expired at a refresh.
    THttpRequest request;
    request.Method = "POST";
    request.Url = Settings.TokenUrl;
    request.Headers.append({ QByteArray("Pragma"), QByteArray("no-cache") });
    request.Body = formText(Fields);
    request.ContentType = "application/x-www-form-urlencoded";
    request.PlainRule = THttpPlainRule::LocalOnly;
    request.MaxRedirects = 2;
    request.MaxBodyBytes = Settings.MaxJsonBytes;
    return request;
}

// Attaches the original error and throws. The type is a template parameter so that the thrown
// object keeps its exact class; throwing through a base class parameter would slice it and callers
// could no longer catch the special kinds.
template <class E>
[[noreturn]] void raiseWith(E Ex, const std::exception_ptr &Inner)
{
    Ex.SetInnerException(Inner);
    throw Ex;
}

// A token goes into a header line: visible ASCII only, so that no answer can add lines.
bool usableToken(const QString &Token)
{
    // The bounds also drop the space (0x20) and DEL (0x7f); a token ending in a line feed (0x0a)
    // is refused whole, not trimmed.
    if (Token.isEmpty() || Token.size() > 4096)
        return false;
    for (const QChar c : Token)
        if (c.unicode() < 0x21 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Prefers the Unicode message of the program's own exceptions; what() yields only bytes, read here
// in the local encoding.
QString exceptionText(const std::exception &Ex)
{
    if (const auto *own = dynamic_cast<const platform::rtl::Exception *>(&Ex))
        return own->Message();
    return QString::fromLocal8Bit(Ex.what());
}

} // namespace

// Holds the busy flag for one operation.
class TSyncDropBox::TBusy
{
public:
    // Create it only after checkReady has agreed, since it sets the flag without looking at it.
    // Being an object, it frees the client on a return and on an exception alike.
    explicit TBusy(TSyncDropBox &Client)
        : FClient(Client)
    {
        FClient.FBusy = true;
        // Each operation may renew the token once; handleHttpError sets this flag when it tries.
        FClient.FRefreshed = false;
    }
    ~TBusy() { FClient.FBusy = false; }

private:
    TSyncDropBox &FClient;
};

// --- Items and lists -------------------------------------------------------------------------

QString TSyncDropBoxFileInfo::Path() const
{
    // A folder's path is given with a closing slash, "/photos" as "/photos/", while FPath itself
    // stays as it was read.
    if (FIsDir && !FPath.endsWith(QLatin1Char('/')))
        return FPath + QLatin1Char('/');
    return FPath;
}

// The entry returned for the copy is dropped; this item goes on describing the source. False means
// no client or no result, while a refusal by the server raises.
bool TSyncDropBoxFileInfo::Copy(const QString &DesPath)
{
    return FFrom && FFrom->Copy(FPath, DesPath) != nullptr;
}

bool TSyncDropBoxFileInfo::Move(const QString &DesPath)
{
    if (!FFrom)
        return false;
    // After a move the old path is no longer valid, so the item takes over the data of the new
    // entry. When nothing comes back it stays unchanged.
    const std::unique_ptr<TSyncDropBoxFileInfo> moved = FFrom->Move(FPath, DesPath);
    if (!moved)
        return false;
    Assign(*moved);
    return true;
}

bool TSyncDropBoxFileInfo::Delete()
{
    if (!FFrom || !FFrom->Delete(FPath))
        return false;
    // Only the mark changes; path, name and revision stay readable after the deletion.
    FIsDeleted = true;
    return true;
}

void TSyncDropBoxFileInfo::Refresh()
{
    if (!FFrom)
        return;
    // Asks without deleted entries. On a null result the old data stays, so an unchanged item is
    // no proof that the server confirmed it.
    if (const std::unique_ptr<TSyncDropBoxFileInfo> fresh = FFrom->GetFileInfo(FPath, false))
        Assign(*fresh);
}

QString TSyncDropBoxFileInfo::ToString() const
{
    return (FIsDir ? QStringLiteral("[Directory: ") : QStringLiteral("[File: ")) + FPath
        + QLatin1Char(']');
}

// Copies the entry's data but not FFrom, so the item stays with its client. LPath and LName must
// go along with FPath and FName, because the lookups that ignore case compare only those two.
void TSyncDropBoxFileInfo::Assign(const TSyncDropBoxFileInfo &Other)
{
    FRevision = Other.FRevision;
    FID = Other.FID;
    FSizeByte = Other.FSizeByte;
    FServerModified = Other.FServerModified;
    FClientModified = Other.FClientModified;
    FIsDeleted = Other.FIsDeleted;
    FIsDir = Other.FIsDir;
    FPath = Other.FPath;
    FName = Other.FName;
    LPath = Other.LPath;
    LName = Other.LName;
}

TSyncDropBoxFileList::TSyncDropBoxFileList(const QString &Path, const QString &Filter)
    : FFilter(Filter)
    , FPath(Path)
{
}

std::unique_ptr<TSyncDropBoxFileList> TSyncDropBoxFileList::CreateEmpty()
{
    // No request is made: success is set by hand so that the list counts as a complete listing
    // without entries, not as a failed one.
    auto list = std::make_unique<TSyncDropBoxFileList>(QString(), QString());
    list->FSuccess = true;
    return list;
}

// The list keeps ownership, so the pointer is good only as long as the list holds the item. With 3
// items the indexes 0 to 2 are valid; others raise.
TSyncDropBoxFileInfo *TSyncDropBoxFileList::GetItem(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw platform::rtl::EArgumentOutOfRangeException(
            QStringLiteral("Index %1 is outside the list of %2 items").arg(Index).arg(Count()));
    return FItems[std::size_t(Index)].get();
}

// Takes ownership. The item must not be null, as the lookups dereference each entry, and
// duplicates are not filtered.
void TSyncDropBoxFileList::Add(std::unique_ptr<TSyncDropBoxFileInfo> Item)
{
    FItems.push_back(std::move(Item));
}

// Returns the first match in list order, or null. Ignoring case, only the argument is lowered
// here, so LPath must already be lower-case. The exact comparison uses RawPath(), not Path() with
// its added slash.
TSyncDropBoxFileInfo *TSyncDropBoxFileList::ItemByPath(const QString &Path, bool IgnoreCase) const
{
    const QString lower = Path.toLower();
    for (const auto &item : FItems)
        if (IgnoreCase ? item->LPath == lower : item->RawPath() == Path)
            return item.get();
    return nullptr;
}

// Works as ItemByPath does, but in a recursive list several folders can hold the same name, and
// then the first one added wins.
TSyncDropBoxFileInfo *TSyncDropBoxFileList::ItemByName(const QString &Name, bool IgnoreCase) const
{
    const QString lower = Name.toLower();
    for (const auto &item : FItems)
        if (IgnoreCase ? item->LName == lower : item->Name() == Name)
            return item.get();
    return nullptr;
}

bool TSyncDropBoxFileList::ContainsPath(const QString &Path, bool IgnoreCase) const
{
    return ItemByPath(Path, IgnoreCase) != nullptr;
}

bool TSyncDropBoxFileList::ContainsName(const QString &Name, bool IgnoreCase) const
{
    return ItemByName(Name, IgnoreCase) != nullptr;
}

bool TSyncDropBoxFileList::TryGetItemByPath(
    TSyncDropBoxFileInfo *&Item, const QString &Path, bool IgnoreCase) const
{
    // Item is overwritten on a miss too: it becomes null and does not keep its former value.
    Item = ItemByPath(Path, IgnoreCase);
    return Item != nullptr;
}

bool TSyncDropBoxFileList::TryGetItemByName(
    TSyncDropBoxFileInfo *&Item, const QString &Name, bool IgnoreCase) const
{
    Item = ItemByName(Name, IgnoreCase);
    return Item != nullptr;
}

// --- Exceptions ------------------------------------------------------------------------------

EDropBoxException::EDropBoxException(
    const QString &Message, TSyncDropBox *DropBox, int StatusCode, const QString &ErrorTag)
    : Exception(Message)
    , FDropBox(DropBox)
    , FStatusCode(StatusCode)
    , FErrorTag(ErrorTag)
{
}

// Takes a snapshot of the client's last error. It must therefore be built after handleHttpError
// has filled the fields and before the next call clears them.
EDropBoxException::EDropBoxException(TSyncDropBox &DropBox)
    : EDropBoxException(
        DropBox.FLastErrorMsg, &DropBox, DropBox.FLastStatus, DropBox.FLastErrorTag)
{
}

// Also keeps the path the failure concerns, which handleHttpError has chosen from the source and
// destination of the call.
EDropBoxLookupException::EDropBoxLookupException(TSyncDropBox &DropBox)
    : EDropBoxException(DropBox)
    , FPath(DropBox.FLastErrorPath)
{
}

EDropBoxWriteException::EDropBoxWriteException(TSyncDropBox &DropBox)
    : EDropBoxException(DropBox)
    , FPath(DropBox.FLastErrorPath)
{
}

// Takes its text and status as arguments instead of from the last-error fields, as the request
// itself may have succeeded and left no error there.
EDropBoxParseException::EDropBoxParseException(
    const QString &Message, TSyncDropBox *DropBox, int StatusCode)
    : EDropBoxException(Message, DropBox, StatusCode, QStringLiteral("error_result_parse"))
{
}

// --- The client ------------------------------------------------------------------------------

TSyncDropBox::TSyncDropBox(const QString &Token, const QString &Locale, bool Sandbox,
    TSyncDropBoxSettings Settings, const QString &RefreshToken)
    : FSandboxed(Sandbox)
    , FLocale(Locale.toLower())
    , FToken(Token)
    , FRefreshToken(RefreshToken)
    , FSettings(std::move(Settings))
    , FHTTP(makeHttp(FSettings))
{
}

TSyncDropBox::~TSyncDropBox() = default;

// Redeems the sign-in code for a token and makes the client with it. No client exists until the
// end, so the exceptions carry a null client, and errors of the transport itself pass through as
// the HTTP library raised them.
std::unique_ptr<TSyncDropBox> TSyncDropBox::CreateByCode(const QString &Code,
    const QString &RedirectUri, const QString &Verifier, const QString &Locale, bool Sandbox,
    TSyncDropBoxSettings Settings)
{
    // Checked first, so that without an app key no request goes out.
    if (Settings.AppKey.isEmpty())
        throw EDropBoxAuthException(
            QStringLiteral("No Dropbox app key is set in this build: the sign-in cannot "
                           "redeem its code."),
            nullptr, 0, QStringLiteral("no_app_key"));
    const std::unique_ptr<IHttpClient> http = makeHttp(Settings);
    const THttpResponse response = http->Send(tokenRequest(Settings,
        { { QStringLiteral("code"), Code },
            { QStringLiteral("grant_type"), QStringLiteral("authorization_code") },
            { QStringLiteral("redirect_uri"), RedirectUri },
            { QStringLiteral("code_verifier"), Verifier },
            { QStringLiteral("client_id"), Settings.AppKey } }));
    if (response.Status != 200)
        throw EDropBoxAuthException(
            QStringLiteral("The token endpoint refused the authorisation code (HTTP %1).")
                .arg(response.Status),
            nullptr, response.Status, QStringLiteral("bad_code"));
    QJsonObject answer;
    const bool read = DropBoxReadAnswer(response.Body, answer);
    const QString token = answer.value(QLatin1String("access_token")).toString();
    // The token is tested before it is used, since apiRequest puts it into a header line.
    if (!read || !usableToken(token))
        throw EDropBoxAuthException(
            QStringLiteral("The token endpoint's answer holds no access token."), nullptr,
            response.Status, QStringLiteral("bad_code"));
    const QString refresh = answer.value(QLatin1String("refresh_token")).toString();
    // An unusable refresh token does not spoil the sign-in: it is left empty, and then an expired
    // token raises at once instead of being renewed.
    return std::make_unique<TSyncDropBox>(token, Locale, Sandbox, std::move(Settings),
        usableToken(refresh) ? refresh : QString());
}

// Refuses by return value and last-error fields, without raising. Callers then return null or
// false, so FLastStatus tells the cases apart: 401 without a token, 999 while busy. The internal
// helpers must not call it, as they run while the flag is set.
bool TSyncDropBox::checkReady()
{
    if (FToken.isEmpty()) {
        FLastStatus = 401;
        FLastErrorMsg = QString::fromLatin1(NotLoggedIn);
        FLastErrorTag = QStringLiteral("bad_token");
        return false;
    }
    if (FBusy) {
        FLastStatus = 999;
        FLastErrorMsg = QString::fromLatin1(BusyText);
        FLastErrorTag = QStringLiteral("busy");
        return false;
    }
    return true;
}

void TSyncDropBox::clearLast()
{
    FLastStatus = 200;
    FLastErrorMsg.clear();
    FLastErrorTag.clear();
}

// Builds the common part of an API call. The current token is written into the request here, which
// is why each attempt builds a new one: a retry with the old request would send the expired token
// again.
THttpRequest TSyncDropBox::apiRequest(const QString &Base, const QString &Endpoint) const
{
    THttpRequest request;
    request.Method = "POST";
    request.Url = Base + QStringLiteral("/2/") + Endpoint;
    request.Headers.append({ "Authorization", "Bearer " + FToken.toUtf8() });
    request.Headers.append({ QByteArray("Pragma"), QByteArray("no-cache") });
    // Calls without an argument have no body and so name no type; the others set theirs
    // afterwards.
    request.ContentType.clear();
    request.PlainRule = THttpPlainRule::LocalOnly;
    request.MaxRedirects = 2;
    request.MaxBodyBytes = FSettings.MaxJsonBytes;
    return request;
}

// Turns the HTTP client's reports into calls of the progress handler and returns false once the
// handler cancels. FTransferBegun is indexed by direction, 0 for the upload and 1 for the
// download, and marks transfers whose closing report is still due.
bool TSyncDropBox::reportProgress(int Direction, std::int64_t Position, std::int64_t Total)
{
    const TSyncDropBoxTask task = Direction == int(THttpDirection::Send)
        ? TSyncDropBoxTask::syncDropBoxUpload
        : TSyncDropBoxTask::syncDropBoxDownload;
    bool cancel = false;
    // This must run before the block below, which replaces FTransferTotal with the size of the
    // answer; the closing report of the upload needs the old total.
    if (Direction == int(THttpDirection::Receive) && FTransferBegun[0]) {
        // The request body is through once the answer starts.
        FTransferBegun[0] = false;
        FOnTransferProgress(*this, FLastPath, TSyncDropBoxTask::syncDropBoxUpload,
            FTransferTotal, FTransferTotal, cancel);
    }
    if (Position == 0 && !FTransferBegun[Direction]) {
        FTransferBegun[Direction] = true;
        // A negative total is reported as 0.
        FTransferTotal = std::max<std::int64_t>(Total, 0);
    }
    // A cancel given in the upload's closing report already ends the transfer, so the handler is
    // not asked a second time.
    if (!cancel)
        FOnTransferProgress(*this, FLastPath, task, Position, FTransferTotal, cancel);
    FCancelled = FCancelled || cancel;
    return !cancel;
}

// Gives a closing report, position equal to total, for each direction still open. Its cancel flag
// is ignored because the exchange is already over.
void TSyncDropBox::endProgress()
{
    for (int direction : { 0, 1 }) {
        if (!FTransferBegun[direction])
            continue;
        FTransferBegun[direction] = false;
        bool cancel = false;
        FOnTransferProgress(*this, FLastPath,
            direction == 0 ? TSyncDropBoxTask::syncDropBoxUpload
                           : TSyncDropBoxTask::syncDropBoxDownload,
            FTransferTotal, FTransferTotal, cancel);
    }
}

// The single way for API requests to the HTTP client. It returns only for a status from 200 to
// 299; otherwise it keeps the body and the Retry-After value for handleHttpError and raises.
THttpResponse TSyncDropBox::send(THttpRequest &Request)
{
    // The 0 matters: if Send raises before any answer, handleHttpError must not see the status of
    // an earlier call.
    FResponseCode = 0;
    FResponseText.clear();
    FRetryAfter.clear();
    FTransferBegun[0] = FTransferBegun[1] = false;
    FCancelled = false;
    if (FOnTransferProgress)
        Request.Progress = [this](THttpDirection Direction, std::int64_t Position,
                               std::int64_t Total) {
            return reportProgress(int(Direction), Position, Total);
        };
    THttpResponse response = FHTTP->Send(Request);
    FResponseCode = response.Status;
    // Done before the status is judged, so the handler gets its closing report for a refused
    // request too.
    if (FOnTransferProgress)
        endProgress();
    if (response.Status < 200 || response.Status > 299) {
        FResponseText = response.Body.trimmed();
        FRetryAfter = response.Header("Retry-After").trimmed();
        throw EHttpStatusError(response.Status);
    }
    return response;
}

bool TSyncDropBox::refreshToken()
{
    try {
        // Calls the HTTP client directly, not through send, which would report progress and
        // overwrite the response fields of the failure being handled.
        const THttpResponse response = FHTTP->Send(tokenRequest(FSettings,
            { { QStringLiteral("grant_type"), QStringLiteral("refresh_token") },
                { QStringLiteral("refresh_token"), FRefreshToken },
                { QStringLiteral("client_id"), FSettings.AppKey } }));
        QJsonObject answer;
        if (response.Status != 200 || !DropBoxReadAnswer(response.Body, answer))
            return false;
        const QString token = answer.value(QLatin1String("access_token")).toString();
        // FToken is replaced only by a usable token; on a failure the old one stays and the caller
        // raises the 401.
        if (!usableToken(token))
            return false;
        FToken = token;
        return true;
    } catch (const EHttpError &) {
        return false;
    }
}

// Sorts a caught failure, fills the last-error fields and decides how to go on. RetryAllowed
// limits only the waits after a 429; the renewal after a 401 is limited by FRefreshed.
TSyncDropBox::TDecision TSyncDropBox::handleHttpError(
    bool RetryAllowed, const std::exception_ptr &Caught)
{
    FLastErrorTag.clear();
    FLastErrorMsg.clear();
    FLastStatus = FResponseCode;
    QString httpMessage;
    try {
        // Thrown again only to sort it by type; the caller keeps the pointer and attaches the same
        // error to what it raises.
        std::rethrow_exception(Caught);
    } catch (const EHttpCancelled &) {
        // A cancel by the user is no error: the status is set to 200 and the caller returns null
        // or false instead of raising.
        FLastStatus = 200;
        FLastErrorMsg = QStringLiteral("The transfer was cancelled.");
        return TDecision::Nothing;
    } catch (const EHttpError &ex) {
        httpMessage = ex.Message();
    } catch (const std::exception &ex) {
        FLastErrorMsg = exceptionText(ex);
        FLastErrorTag = QStringLiteral("unknown");
        return TDecision::Raise;
    } catch (...) {
        FLastErrorMsg = QStringLiteral("Unknown Error");
        FLastErrorTag = QStringLiteral("unknown");
        return TDecision::Raise;
    }
    switch (FResponseCode) {
    case 200:
        return TDecision::Nothing;
    case 400:
        FLastErrorMsg = QString::fromUtf8(FResponseText);
        if (FLastErrorMsg.isEmpty())
            FLastErrorMsg = QStringLiteral("Bad input parameter");
        FLastErrorTag = QStringLiteral("bad_input");
        return TDecision::Raise;
    case 401:
        FLastErrorMsg = QStringLiteral("Bad or expired token");
        FLastErrorTag = QStringLiteral("bad_token");
        if (!FRefreshToken.isEmpty() && !FRefreshed) {
            // Set before the attempt, so a new token that is refused as well ends in a raise and
            // not in a loop.
            FRefreshed = true;
            if (refreshToken())
                return TDecision::Retry;
        }
        return TDecision::Raise;
    case 409: {
        FLastErrorMsg = QStringLiteral("Unknown endpoint-specific error.");
        FLastErrorTag = QStringLiteral("endpoint_specific");
        if (FResponseText.isEmpty())
            return TDecision::Raise;
        const TDropBoxEndpointError error = DropBoxReadEndpointError(FResponseText);
        FLastStatus = error.Status;
        FLastErrorTag = error.Tag;
        FLastErrorMsg = error.Message;
        // A status other than 409 means the body named a finer kind of error, and only then is a
        // path kept. For a copy with a bad target it is the destination, else the source.
        if (error.Status != 409)
            FLastErrorPath = error.DestinationPath ? FLastDesPath : FLastSrcPath;
        return TDecision::Raise;
    }
    case 429: {
        FLastErrorMsg = QStringLiteral("Too many requests or write operations");
        FLastErrorTag = QStringLiteral("bad_timing");
        if (!RetryAllowed || FRetryAfter.isEmpty())
            return TDecision::Raise;
        // Only a whole number of seconds is accepted; a date in this header fails the conversion
        // and raises. With a read time-out of 30000 ms, "30" is waited for and "31" raises. The
        // wait blocks the calling thread.
        bool whole = false;
        const qlonglong seconds = FRetryAfter.toLongLong(&whole);
        // A wait longer than the read time-out is no wait worth making.
        if (!whole || seconds < 0 || seconds > FSettings.ReadTimeoutMs / 1000)
            return TDecision::Raise;
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        return TDecision::Retry;
    }
    default:
        // Reached by other statuses and, with code 0, by failures without an answer; the message
        // is then the HTTP library's own.
        FLastErrorMsg = httpMessage;
        FLastErrorTag = QStringLiteral("bad_webstatus");
        return TDecision::Raise;
    }
}

// Chooses the exception class by FLastStatus, so it must follow handleHttpError directly. Each
// branch throws, so it does not return, and the switches that call it need no break after it.
void TSyncDropBox::raiseLastException(const std::exception_ptr &Caught)
{
    switch (FLastStatus) {
    case 401:
        raiseWith(EDropBoxAuthException(*this), Caught);
    case 409000:
        raiseWith(EDropBoxOtherException(*this), Caught);
    case 409001:
        raiseWith(EDropBoxLookupException(*this), Caught);
    case 409002:
        raiseWith(EDropBoxWriteException(*this), Caught);
    default:
        raiseWith(EDropBoxException(*this), Caught);
    }
}

// Sends one JSON call and repeats it as handleHttpError decides. True means the call succeeded,
// false that it ended quietly, as after a cancel; other failures raise. Argument may be null for
// endpoints without input.
bool TSyncDropBox::rpcCall(
    const QString &Endpoint, const TDropBoxArguments *Argument, QJsonObject &Answer, int Attempt)
{
    clearLast();
    std::exception_ptr caught;
    try {
        THttpRequest request = apiRequest(FSettings.ApiUrl, Endpoint);
        if (Argument) {
            request.Body = DropBoxJsonText(*Argument);
            request.ContentType = "application/json";
        }
        const THttpResponse response = send(request);
        // The level is tested first so that the log text is built only when it will be written.
        if (CurrentLogLevel() == syncLogDebug)
            LogMessage(syncLogDebug, QStringLiteral("DropBox-Result: ") + Endpoint,
                DropBoxLogText(response.Body));
        if (!DropBoxReadAnswer(response.Body, Answer)) {
            // The revoke answers with no object at all.
            if (Endpoint == u"auth/token/revoke")
                return true;
            throw platform::rtl::Exception(
                QStringLiteral("The answer of %1 is no JSON object.").arg(Endpoint));
        }
        return true;
    } catch (...) {
        caught = std::current_exception();
    }
    // Handled outside the catch block, so a retry does not run inside the handler of the former
    // failure.
    switch (handleHttpError(Attempt < 3, caught)) {
    case TDecision::Retry:
        return rpcCall(Endpoint, Argument, Answer, Attempt + 1);
    case TDecision::Raise:
        raiseLastException(caught);
    case TDecision::Nothing:
        break;
    }
    return false;
}

std::unique_ptr<TSyncDropBoxFileInfo> TSyncDropBox::readItem(const QJsonValue &Value)
{
    std::unique_ptr<TSyncDropBoxFileInfo> item
        = TSyncDropBoxReader::ReadFileInfo(Value, this, FLastStatus);
    // Gives the item its way back to this client for Copy, Move, Delete and Refresh; the item does
    // not keep the client alive.
    item->SetFrom(this);
    return item;
}

std::unique_ptr<TSyncDropBoxFileInfo> TSyncDropBox::itemCall(const QString &Endpoint,
    const TDropBoxArguments &Argument, const QString &SrcPath, const QString &DesPath,
    const char *Member)
{
    // Set before the call, because a 409 takes its error path from these fields and the progress
    // reports name FLastPath.
    FLastSrcPath = SrcPath;
    FLastDesPath = DesPath;
    FLastPath = SrcPath;
    QJsonObject answer;
    if (!rpcCall(Endpoint, &Argument, answer))
        return nullptr;
    // delete_v2 and the second versions of copy and move wrap the entry.
    const QJsonValue inner = Member ? answer.value(QLatin1String(Member)) : QJsonValue();
    // If the named member is missing or no object, the whole answer is read as the entry. So copy
    // and move can pass "metadata" and still read an answer that is the bare entry.
    return readItem(inner.isObject() ? inner : QJsonValue(answer));
}

void TSyncDropBox::DisableToken()
{
    if (!checkReady())
        return;
    TBusy busy(*this);
    QJsonObject answer;
    // The tokens are dropped only once the server has confirmed; after a cancel the client stays
    // logged in. Afterwards checkReady refuses each call with 401.
    if (rpcCall(QStringLiteral("auth/token/revoke"), nullptr, answer)) {
        FHasInfo = false;
        FToken.clear();
        FRefreshToken.clear();
    }
}

bool TSyncDropBox::GetAccountInfo(TSyncDropBoxAccountInfo &Info)
{
    // The stored account is given out before checkReady, so it is available even while another
    // operation runs. It is kept until DisableToken succeeds.
    if (FHasInfo && FInfo.Success) {
        Info = FInfo;
        return true;
    }
    if (!checkReady()) {
        Info.Success = false;
        return false;
    }
    TBusy busy(*this);
    QJsonObject answer;
    if (!rpcCall(QStringLiteral("users/get_current_account"), nullptr, answer)) {
        Info.Success = false;
        return false;
    }
    TSyncDropBoxReader::ReadAccount(answer, Info);
    FInfo = Info;
    FHasInfo = true;
    return true;
}

// Null means that the client was not ready or the call ended quietly; an error status from the
// server raises instead.
std::unique_ptr<TSyncDropBoxFileInfo> TSyncDropBox::GetFileInfo(
    const QString &Path, bool IncludeDeleted)
{
    if (!checkReady())
        return nullptr;
    TBusy busy(*this);
    const QString path = ToDropBoxPath(Path);
    return itemCall(QStringLiteral("files/get_metadata"),
        { { QStringLiteral("path"), path }, { QStringLiteral("include_media_info"), false },
            { QStringLiteral("include_deleted"), IncludeDeleted },
            { QStringLiteral("include_has_explicit_shared_members"), false } },
        path, QString());
}

std::unique_ptr<TSyncDropBoxFileInfo> TSyncDropBox::Delete(const QString &Path)
{
    if (!checkReady())
        return nullptr;
    TBusy busy(*this);
    const QString path = ToDropBoxPath(Path);
    std::unique_ptr<TSyncDropBoxFileInfo> item = itemCall(QStringLiteral("files/delete_v2"),
        { { QStringLiteral("path"), path } }, path, QString(), "metadata");
    // The entry is marked here so that the mark does not depend on what the answer says.
    if (item)
        item->FIsDeleted = true;
    return item;
}

std::unique_ptr<TSyncDropBoxFileInfo> TSyncDropBox::Copy(
    const QString &SrcPath, const QString &DesPath)
{
    return copyOrMove(QStringLiteral("files/copy"), SrcPath, DesPath);
}

std::unique_ptr<TSyncDropBoxFileInfo> TSyncDropBox::Move(
    const QString &SrcPath, const QString &DesPath)
{
    return copyOrMove(QStringLiteral("files/move"), SrcPath, DesPath);
}

// Shared by Copy and Move, which differ only in the endpoint. With autorename off, a conflict at
// the target is an error and the file does not silently get another name.
std::unique_ptr<TSyncDropBoxFileInfo> TSyncDropBox::copyOrMove(
    const QString &Endpoint, const QString &SrcPath, const QString &DesPath)
{
    if (!checkReady())
        return nullptr;
    TBusy busy(*this);
    const QString from = ToDropBoxPath(SrcPath);
    const QString to = ToDropBoxPath(DesPath);
    return itemCall(Endpoint,
        { { QStringLiteral("from_path"), from }, { QStringLiteral("to_path"), to },
            { QStringLiteral("allow_shared_folder"), false },
            { QStringLiteral("autorename"), false } },
        from, to, "metadata");
}

// Fetches a folder page by page. The first request names the path, the following ones only the
// cursor: an answer with has_more and cursor "c1" leads to a continue call with "c1". Success is
// set only after the last page, so a list cut short keeps its items without that mark.
void TSyncDropBox::listFolder(TSyncDropBoxFileList &List, const QString &Path, bool Recursive)
{
    FLastSrcPath = ToDropBoxPath(Path);
    FLastDesPath.clear();
    FLastPath = FLastSrcPath;
    List.SetRecursive(Recursive);
    QString cursor;
    for (;;) {
        TDropBoxArguments argument;
        QString endpoint;
        if (cursor.isEmpty()) {
            argument = { { QStringLiteral("path"), FLastSrcPath },
                { QStringLiteral("recursive"), Recursive },
                { QStringLiteral("include_media_info"), false },
                { QStringLiteral("include_deleted"), false },
                { QStringLiteral("include_has_explicit_shared_members"), false } };
            endpoint = QStringLiteral("files/list_folder");
        } else {
            argument = { { QStringLiteral("cursor"), cursor } };
            endpoint = QStringLiteral("files/list_folder/continue");
        }
        QJsonObject answer;
        if (!rpcCall(endpoint, &argument, answer))
            return;
        for (const QJsonValue &entry : answer.value(QLatin1String("entries")).toArray())
            if (entry.isObject())
                List.Add(readItem(entry));
        // Compared with a true value, so a missing or odd has_more ends the listing as complete.
        if (answer.value(QLatin1String("has_more")) != QJsonValue(true)) {
            List.SetSuccess(true);
            return;
        }
        const QString next = answer.value(QLatin1String("cursor")).toString();
        // A cursor that does not move on would ask for the same page for ever.
        if (next.isEmpty() || next == cursor)
            return;
        cursor = next;
    }
}

// Pages by offset instead of cursor: with 250 matches and full pages the requests start at 0, 100
// and 200. As in listFolder, success is set only when no more is announced.
void TSyncDropBox::searchFolder(
    TSyncDropBoxFileList &List, const QString &Path, const QString &Query)
{
    FLastSrcPath = ToDropBoxPath(Path);
    FLastDesPath.clear();
    FLastPath = FLastSrcPath;
    List.SetRecursive(true);
    qint64 start = 0;
    for (;;) {
        const TDropBoxArguments argument = { { QStringLiteral("path"), FLastSrcPath },
            { QStringLiteral("mode"), QStringLiteral("filename") },
            { QStringLiteral("query"), Query }, { QStringLiteral("max_results"), 100 },
            { QStringLiteral("start"), start } };
        QJsonObject answer;
        if (!rpcCall(QStringLiteral("files/search"), &argument, answer))
            return;
        for (const QJsonValue &match : answer.value(QLatin1String("matches")).toArray()) {
            if (!match.isObject())
                continue;
            const QJsonValue inner = match.toObject().value(QLatin1String("metadata"));
            List.Add(readItem(inner.isObject() ? inner : match));
        }
        if (answer.value(QLatin1String("more")) != QJsonValue(true)) {
            List.SetSuccess(true);
            return;
        }
        // A missing start reads as 0 and so stops here; the offset must grow each round or the
        // loop would not end.
        const qint64 next = answer.value(QLatin1String("start")).toInteger(0);
        if (next <= start)
            return;
        start = next;
    }
}

// An empty search lists the folder itself, one level deep. Null means not ready, while a list
// without success may be incomplete, so callers must check both.
std::unique_ptr<TSyncDropBoxFileList> TSyncDropBox::List(const QString &Path, const QString &Search)
{
    if (!checkReady())
        return nullptr;
    TBusy busy(*this);
    auto list = std::make_unique<TSyncDropBoxFileList>(Path, Search);
    if (Search.isEmpty())
        listFolder(*list, Path, false);
    else
        searchFolder(*list, Path, Search);
    return list;
}

std::unique_ptr<TSyncDropBoxFileList> TSyncDropBox::List(const QString &Path, bool Recursive)
{
    if (!checkReady())
        return nullptr;
    TBusy busy(*this);
    auto list = std::make_unique<TSyncDropBoxFileList>(Path, QString());
    listFolder(*list, Path, Recursive);
    return list;
}

// Returns the whole file in memory, limited by MaxDownloadBytes, in a buffer owned by the caller
// and standing at its start.
std::unique_ptr<QBuffer> TSyncDropBox::Download(const QString &Path)
{
    if (!checkReady())
        return nullptr;
    TBusy busy(*this);
    clearLast();
    FLastSrcPath = ToDropBoxPath(Path);
    FLastDesPath.clear();
    FLastPath = FLastSrcPath;
    return downloadAttempt(DropBoxJsonText({ { QStringLiteral("path"), FLastSrcPath } }), 0);
}

std::unique_ptr<QBuffer> TSyncDropBox::downloadAttempt(const QByteArray &Argument, int Attempt)
{
    std::exception_ptr caught;
    try {
        THttpRequest request = apiRequest(FSettings.ContentUrl, QStringLiteral("files/download"));
        request.Method = "GET";
        // The argument travels in a header, not in the body, and this larger body limit replaces
        // the one for JSON answers.
        request.Headers.append({ "Dropbox-API-Arg", Argument });
        request.MaxBodyBytes = FSettings.MaxDownloadBytes;
        THttpResponse response = send(request);
        FLastStatus = response.Status;
        auto stream = std::make_unique<QBuffer>();
        // Must come before open: QBuffer ignores setData on an open buffer.
        stream->setData(response.Body);
        stream->open(QIODevice::ReadWrite);
        return stream;
    } catch (...) {
        caught = std::current_exception();
    }
    // Attempts 0 to 2 may wait after a 429 and attempt 3 may not, so such answers lead to at most
    // four requests.
    switch (handleHttpError(Attempt < 3, caught)) {
    case TDecision::Retry:
        return downloadAttempt(Argument, Attempt + 1);
    case TDecision::Raise:
        raiseLastException(caught);
    case TDecision::Nothing:
        break;
    }
    return nullptr;
}

// Sends the stream from its current position, not from its beginning, and overwrites an existing
// file. The stream stays the caller's and must remain open for the whole call, retries included.
std::unique_ptr<TSyncDropBoxFileInfo> TSyncDropBox::Upload(const QString &Path, QIODevice &Stream)
{
    if (!checkReady())
        return nullptr;
    TBusy busy(*this);
    clearLast();
    // An upload has no remote source, so the only path to report is the destination.
    FLastSrcPath.clear();
    FLastDesPath = ToDropBoxPath(Path);
    FLastPath = FLastDesPath;
    const QByteArray argument = DropBoxJsonText({ { QStringLiteral("path"), FLastDesPath },
        { QStringLiteral("mode"), QStringLiteral("overwrite") },
        { QStringLiteral("autorename"), false }, { QStringLiteral("mute"), FSandboxed } });
    return uploadAttempt(Stream, Stream.pos(), argument, 0);
}

std::unique_ptr<TSyncDropBoxFileInfo> TSyncDropBox::uploadAttempt(
    QIODevice &Stream, qint64 Start, const QByteArray &Argument, int Attempt)
{
    std::exception_ptr caught;
    try {
        THttpRequest request = apiRequest(FSettings.ContentUrl, QStringLiteral("files/upload"));
        request.Headers.append({ "Dropbox-API-Arg", Argument });
        request.ContentType = "application/octet-stream";
        // The body is read from the stream while sending, so a failed attempt may leave it at any
        // position.
        request.BodySource = &Stream;
        const THttpResponse response = send(request);
        QJsonParseError error {};
        const QJsonDocument document = QJsonDocument::fromJson(response.Body, &error);
        if (error.error != QJsonParseError::NoError)
            throw platform::rtl::Exception(
                QStringLiteral("The answer of files/upload is no JSON: %1").arg(error.errorString()));
        // An array is passed on as it is, leaving it to the reader to judge.
        return readItem(document.isObject() ? QJsonValue(document.object())
                                            : QJsonValue(document.array()));
    } catch (...) {
        caught = std::current_exception();
    }
    switch (handleHttpError(Attempt < 3, caught)) {
    case TDecision::Retry:
        // The next attempt must send the same bytes: an upload begun at position 128 goes back to
        // 128. A stream that cannot seek back raises the first error instead of sending a
        // shortened file.
        if (!Stream.seek(Start))
            raiseLastException(caught);
        return uploadAttempt(Stream, Start, Argument, Attempt + 1);
    case TDecision::Raise:
        raiseLastException(caught);
    case TDecision::Nothing:
        break;
    }
    return nullptr;
}

} // namespace synchronisation
