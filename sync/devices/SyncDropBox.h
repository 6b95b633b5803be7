#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "sync/devices/SyncDropBoxJson.h"
#include "sync/devices/SyncDropBoxSettings.h"

#include <QBuffer>
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

// The client of the Dropbox API v2 for one account: JSON calls on the API host, downloads and
// uploads on the content host, the code exchange and the token refresh on the token endpoint.
// Every call blocks the calling thread. One client is used by one thread at a time; its busy
// flag only refuses a second operation while one runs (also one started from the progress
// event).
namespace synchronisation {

class IHttpClient;
struct THttpRequest;
struct THttpResponse;
class TSyncDropBox;

enum class TSyncDropBoxTask { syncDropBoxList, syncDropBoxFind, syncDropBoxDownload, syncDropBoxUpload };

// The transfer progress of a client, on the calling thread inside the transfer. Cancel set to
// true ends the transfer: the operation then returns nothing.
using TSyncDropBoxProgressEvent = std::function<void(TSyncDropBox &Sender, const QString &Path,
    TSyncDropBoxTask Task, std::int64_t Position, std::int64_t Total, bool &Cancel)>;

struct TSyncDropBoxAccountInfo
{
    bool Success = false;
    QString AccountID;
    bool AccountDisabled = false;
    QString ReferralLink;
    QString DisplayName;
    QString CountryCode;
    QString LocaleCode;
    QString EMail;
    bool EMailVerified = false;
    bool IsPaired = false;
    QString PhotoUrl;
};

// One file or folder. It refers to the client that produced it, which must outlive it.
class TSyncDropBoxFileInfo
{
public:
    explicit TSyncDropBoxFileInfo(TSyncDropBox *From = nullptr)
        : FFrom(From)
    {
    }

    TSyncDropBox *From() const { return FFrom; }
    void SetFrom(TSyncDropBox *From) { FFrom = From; }
    const QString &ID() const { return FID; }
    const QString &Revision() const { return FRevision; }
    std::uint64_t SizeByte() const { return FSizeByte; }
    platform::rtl::TDateTime ServerModified() const { return FServerModified; }
    platform::rtl::TDateTime ClientModified() const { return FClientModified; }
    bool IsDeleted() const { return FIsDeleted; }
    bool IsDir() const { return FIsDir; }
    const QString &Name() const { return FName; }
    const QString &RawPath() const { return FPath; }
    // RawPath with "/" appended for a folder that does not end with one.
    QString Path() const;

    // Through the client: copy or move this item (by its raw path) to DesPath, delete it,
    // read its metadata again. Move and Refresh take over the metadata that came back.
    bool Copy(const QString &DesPath);
    bool Move(const QString &DesPath);
    bool Delete();
    void Refresh();
    // "[Directory: <raw path>]" or "[File: <raw path>]".
    QString ToString() const;
    // Takes over the metadata of Other; the client reference stays.
    void Assign(const TSyncDropBoxFileInfo &Other);

    // The reader's fields.
    QString LName;
    QString LPath;

private:
    friend class TSyncDropBoxReader;
    friend class TSyncDropBox;
    TSyncDropBox *FFrom = nullptr;
    QString FID;
    QString FRevision;
    std::uint64_t FSizeByte = 0;
    platform::rtl::TDateTime FServerModified = 0;
    platform::rtl::TDateTime FClientModified = 0;
    bool FIsDeleted = false;
    bool FIsDir = false;
    QString FName;
    QString FPath;
};

// A listing or search result; owns its items, in the order of the answers.
class TSyncDropBoxFileList
{
public:
    TSyncDropBoxFileList(const QString &Path, const QString &Filter);
    static std::unique_ptr<TSyncDropBoxFileList> CreateEmpty();

    bool Success() const { return FSuccess; }
    void SetSuccess(bool Success) { FSuccess = Success; }
    bool Recursive() const { return FRecursive; }
    void SetRecursive(bool Recursive) { FRecursive = Recursive; }
    const QString &Filter() const { return FFilter; }
    const QString &BasePath() const { return FPath; }
    int Count() const { return int(FItems.size()); }
    // Raises platform::rtl::EArgumentOutOfRangeException outside 0 .. Count() - 1.
    TSyncDropBoxFileInfo *GetItem(int Index) const;
    void Add(std::unique_ptr<TSyncDropBoxFileInfo> Item);

    TSyncDropBoxFileInfo *ItemByPath(const QString &Path, bool IgnoreCase) const;
    TSyncDropBoxFileInfo *ItemByName(const QString &Name, bool IgnoreCase) const;
    bool ContainsPath(const QString &Path, bool IgnoreCase) const;
    bool ContainsName(const QString &Name, bool IgnoreCase) const;
    bool TryGetItemByPath(TSyncDropBoxFileInfo *&Item, const QString &Path, bool IgnoreCase) const;
    bool TryGetItemByName(TSyncDropBoxFileInfo *&Item, const QString &Name, bool IgnoreCase) const;

private:
    bool FSuccess = false;
    bool FRecursive = false;
    QString FFilter;
    QString FPath;
    std::vector<std::unique_ptr<TSyncDropBoxFileInfo>> FItems;
};

// Failures of the service, with the client's last status and tag.
class EDropBoxException : public platform::rtl::Exception
{
public:
    EDropBoxException(const QString &Message, TSyncDropBox *DropBox, int StatusCode,
        const QString &ErrorTag);
    // Made from the client's last message, status and tag.
    explicit EDropBoxException(TSyncDropBox &DropBox);
    TSyncDropBox *DropBox() const { return FDropBox; }
    int StatusCode() const { return FStatusCode; }
    const QString &ErrorTag() const { return FErrorTag; }

private:
    TSyncDropBox *FDropBox;
    int FStatusCode;
    QString FErrorTag;
};

class EDropBoxAuthException : public EDropBoxException
{
public:
    using EDropBoxException::EDropBoxException;
};

class EDropBoxLookupException : public EDropBoxException
{
public:
    explicit EDropBoxLookupException(TSyncDropBox &DropBox);
    const QString &Path() const { return FPath; }

private:
    QString FPath;
};

class EDropBoxWriteException : public EDropBoxException
{
public:
    explicit EDropBoxWriteException(TSyncDropBox &DropBox);
    const QString &Path() const { return FPath; }

private:
    QString FPath;
};

class EDropBoxOtherException : public EDropBoxException
{
public:
    using EDropBoxException::EDropBoxException;
};

// A metadata object that cannot be read; tag "error_result_parse".
class EDropBoxParseException : public EDropBoxException
{
public:
    EDropBoxParseException(const QString &Message, TSyncDropBox *DropBox, int StatusCode);
};

class TSyncDropBox
{
public:
    // A client with Token (empty: every operation is refused). With a refresh token, a call
    // that meets an expired token redeems it once and is repeated once.
    TSyncDropBox(const QString &Token, const QString &Locale, bool Sandbox,
        TSyncDropBoxSettings Settings = TSyncDropBoxSettings::Defaults(),
        const QString &RefreshToken = QString());
    ~TSyncDropBox();
    TSyncDropBox(const TSyncDropBox &) = delete;
    TSyncDropBox &operator=(const TSyncDropBox &) = delete;

    // Redeems an authorisation code of a sign-in with the verifier its challenge was made
    // from (no app secret: the app key is the client ID), then makes the client with the
    // access and refresh tokens received. Raises EDropBoxAuthException for a refused code or
    // a missing app key, the HTTP layer's EHttpError when no answer came.
    static std::unique_ptr<TSyncDropBox> CreateByCode(const QString &Code,
        const QString &RedirectUri, const QString &Verifier, const QString &Locale, bool Sandbox,
        TSyncDropBoxSettings Settings = TSyncDropBoxSettings::Defaults());

    void DisableToken();
    // Served from the cache after the first success. False (Info.Success false, the other
    // fields untouched) when the guard refuses.
    bool GetAccountInfo(TSyncDropBoxAccountInfo &Info);
    std::unique_ptr<TSyncDropBoxFileInfo> GetFileInfo(const QString &Path, bool IncludeDeleted);
    std::unique_ptr<TSyncDropBoxFileInfo> Delete(const QString &Path);
    std::unique_ptr<TSyncDropBoxFileInfo> Copy(const QString &SrcPath, const QString &DesPath);
    std::unique_ptr<TSyncDropBoxFileInfo> Move(const QString &SrcPath, const QString &DesPath);
    // A search by file name when Search is not empty, else the folder's own entries.
    std::unique_ptr<TSyncDropBoxFileList> List(const QString &Path, const QString &Search);
    std::unique_ptr<TSyncDropBoxFileList> List(const QString &Path, const char *Search)
    {
        return List(Path, QString::fromUtf8(Search));
    }
    std::unique_ptr<TSyncDropBoxFileList> List(const QString &Path, bool Recursive);
    // The file's content at position 0.
    std::unique_ptr<QBuffer> Download(const QString &Path);
    // Sends Stream from its current position to its end.
    std::unique_ptr<TSyncDropBoxFileInfo> Upload(const QString &Path, QIODevice &Stream);

    void SetOnTransferProgress(TSyncDropBoxProgressEvent Event) { FOnTransferProgress = std::move(Event); }
    bool IsBusy() const { return FBusy; }
    const QString &Token() const { return FToken; }
    const QString &RefreshToken() const { return FRefreshToken; }
    bool IsSandboxed() const { return FSandboxed; }
    bool IsConnected() const { return !FToken.isEmpty(); }
    int LastStatusCode() const { return FLastStatus; }
    const QString &LastErrorTag() const { return FLastErrorTag; }
    const QString &LastErrorMsg() const { return FLastErrorMsg; }
    const QString &LastErrorPath() const { return FLastErrorPath; }
    const TSyncDropBoxSettings &Settings() const { return FSettings; }

private:
    enum class TDecision { Nothing, Retry, Raise };
    class TBusy;

    bool checkReady();
    void clearLast();
    THttpRequest apiRequest(const QString &Base, const QString &Endpoint) const;
    THttpResponse send(THttpRequest &Request);
    bool rpcCall(const QString &Endpoint, const TDropBoxArguments *Argument, QJsonObject &Answer,
        int Attempt = 0);
    std::unique_ptr<QBuffer> downloadAttempt(const QByteArray &Argument, int Attempt);
    std::unique_ptr<TSyncDropBoxFileInfo> uploadAttempt(
        QIODevice &Stream, qint64 Start, const QByteArray &Argument, int Attempt);
    TDecision handleHttpError(bool RetryAllowed, const std::exception_ptr &Caught);
    void parseEndpointError(const QByteArray &Text);
    [[noreturn]] void raiseLastException(const std::exception_ptr &Caught);
    std::unique_ptr<TSyncDropBoxFileInfo> readItem(const QJsonValue &Value);
    std::unique_ptr<TSyncDropBoxFileInfo> itemCall(const QString &Endpoint,
        const TDropBoxArguments &Argument, const QString &SrcPath, const QString &DesPath,
        const char *Member = nullptr);
    std::unique_ptr<TSyncDropBoxFileInfo> copyOrMove(
        const QString &Endpoint, const QString &SrcPath, const QString &DesPath);
    void listFolder(TSyncDropBoxFileList &List, const QString &Path, bool Recursive);
    void searchFolder(TSyncDropBoxFileList &List, const QString &Path, const QString &Query);
    bool refreshToken();
    bool reportProgress(int Direction, std::int64_t Position, std::int64_t Total);
    void endProgress();

    bool FBusy = false;
    bool FSandboxed = false;
    QString FLocale;
    QString FToken;
    QString FRefreshToken;
    TSyncDropBoxSettings FSettings;
    std::unique_ptr<IHttpClient> FHTTP;
    TSyncDropBoxAccountInfo FInfo;
    bool FHasInfo = false;
    int FLastStatus = 0;
    QString FLastErrorPath;
    QString FLastErrorTag;
    QString FLastErrorMsg;
    QString FLastSrcPath;
    QString FLastDesPath;
    QString FLastPath;
    std::int64_t FTransferTotal = 0;
    bool FTransferBegun[2] = { false, false };
    bool FCancelled = false;
    bool FRefreshed = false;
    // The status and answer of the exchange that failed, for the error decision.
    int FResponseCode = 0;
    QByteArray FResponseText;
    QByteArray FRetryAfter;
    TSyncDropBoxProgressEvent FOnTransferProgress;

    friend class EDropBoxException;
    friend class EDropBoxLookupException;
    friend class EDropBoxWriteException;
};

} // namespace synchronisation
