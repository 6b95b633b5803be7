/*
 * Keeps construction diaries in a Dropbox folder as encrypted files and moves records between
 * those files and a sync run. InitiateSync lists the root, Initiate opens rows from the book down
 * to the item, LoadData and SaveData work on records in memory, Finalise writes what changed from
 * the inner row outwards, and FinaliseSync uploads the index last. The open book, report, talk and
 * defect are each one current object; other records lie in the shared cache FDatas, which holds
 * the contents of one data file at a time. Paths are built from FCurrentBookGuID and
 * FCurrentPathGuID, so a row must be open before its records can be read or saved. With a direct
 * load or save, the call opens and closes the path itself.
 */
#include "sync/diary/SyncDropBoxStorage.h"

#include "platform/rtl/Streams.h"
#include "sync/core/AccountSecret.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/Encryption.h"
#include "sync/core/SyncFullProcess.h"
#include "sync/core/SyncAccountInfo.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTreeData.h"
#include "sync/devices/SyncDropBox.h"
#include "sync/diary/DropBoxFormat.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncDropBoxStorageLayout.h"
#include "sync/diary/SyncDropBoxStorageTransfer.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncFullMV.h"
#include "sync/diary/SyncFullNumbering.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncFullTalk.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncPlanConverter.h"
#include "sync/diary/SyncSaveCacheEdit.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/ProgramLog.h"
#include "sync/utils/SyncLog.h"
#include "sync/utils/SyncUtiles.h"

#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace synchronisation {

using platform::rtl::TStream;

namespace {

// LoadMeta reads the index for an item of this type; for an item of another type it hands back
// that item's own load state.
constexpr std::int32_t RootTypeID = 1;
const QString ClassName = QStringLiteral("TSyncDropBoxStorage");

// Has to be called inside a catch handler, because std::current_exception() is empty elsewhere.
// The steps that talk to the service use TSteps::wrap instead, which also masks the account's
// secrets.
template <class E> E withInner(E Ex)
{
    Ex.SetInnerException(std::current_exception());
    return Ex;
}

// The record's type, whatever the row class says.
std::int32_t typeOf(const TSyncFullData *Data)
{
    return Data->DataInfo()->TypeID();
}

// Names the row's dynamic class for error texts. The null test comes first because typeid on a
// dereferenced null pointer throws std::bad_typeid, which would hide the failure being reported.
QString rowClass(const TSyncTreeData *Data)
{
    return Data ? ClassNameOf(typeid(*Data)) : QStringLiteral("nil");
}

// The same for records, with "nil" for a null pointer.
QString dataClass(const TSyncFullData *Data)
{
    return Data ? ClassNameOf(typeid(*Data)) : QStringLiteral("nil");
}

// A static inside a function is made on first use, so a factory can be registered while other
// static objects are still being set up, whatever their order.
std::mutex &factoryLock()
{
    static std::mutex lock;
    return lock;
}

// Starts out as an empty function. Callers must hold factoryLock() while they read or replace it.
TSyncAccountStorageFactory &factory()
{
    static TSyncAccountStorageFactory made;
    return made;
}

} // namespace

// Replaces the factory for later creations; storages made earlier are not touched. Setting an
// empty function makes CreateSyncAccountStorage answer null again.
void SetSyncAccountStorageFactory(TSyncAccountStorageFactory Factory)
{
    std::lock_guard guard(factoryLock());
    factory() = std::move(Factory);
}

std::unique_ptr<TSyncStorage> CreateSyncAccountStorage(
    TSyncAccountInfo *Account, const QString &LocaleCode)
{
    TSyncAccountStorageFactory made;
    {
        // The factory is copied under the lock and called after the lock is released. Calling it
        // inside would block other threads while a storage is being built, and a factory that sets
        // a new factory would deadlock on the non-recursive mutex.
        std::lock_guard guard(factoryLock());
        made = factory();
    }
    // The caller owns the storage; null means that no factory is set.
    return made ? made(Account, LocaleCode) : nullptr;
}

// ---- creation --------------------------------------------------------------------------------

namespace {

// A null account and a missing key both give an empty text, so callers that must tell "missing"
// from "empty" ask hasValue first.
QString accountValue(const TSyncAccountInfo *Account, const char *Key)
{
    return Account ? Account->Infos().AsString(QLatin1String(Key), QString()) : QString();
}

// Tests that the key exists, not that it has a text: an account with an empty "token" entry
// passes.
bool hasValue(const TSyncAccountInfo *Account, const char *Key)
{
    return Account && Account->Infos().ContainsKey(QLatin1String(Key));
}

} // namespace

TSyncDropBoxStorage::TSyncDropBoxStorage(
    TSyncAccountInfo *Account, const QString &LocaleCode, std::unique_ptr<TSyncDropBox> Client)
    : TSyncStorage(Account, 1, syncCloud, false)
    , FDatas(std::make_unique<TDropBoxRecordCache>())
{
    // Checked for a supplied client as well, because the e-mail text is needed for the encryption
    // and for masking log lines in either case.
    if (!hasValue(Account, "email"))
        throw EDropBoxStorageAccount(
            QStringLiteral("The Dropbox account has no e-mail text; it cannot be opened."));
    // A client handed in is used as it is and owned from here on; the account's token entries are
    // then not looked at.
    if (Client) {
        FDropBox = std::move(Client);
    } else {
        if (!hasValue(Account, "token"))
            throw EDropBoxStorageAccount(
                QStringLiteral("The Dropbox account has no token; it cannot be opened."));
        // The refresh token is optional: a missing entry becomes an empty text, while a missing
        // "token" entry has already thrown above.
        QString token = accountValue(Account, "token");
        QString refresh = accountValue(Account, "refresh");
        // A token the loader could not restore stays protected: it is of no use to the
        // service and must not be sent. The account has to sign in again.
        if (TAccountSecret::IsProtected(token) || TAccountSecret::IsProtected(refresh)) {
            token.clear();
            refresh.clear();
            // The storage is still built, with a client that has empty tokens, so FDropBox can be
            // used without a null test. The flag makes CanStartSync answer false and LoadMeta fail
            // with the sign-in text.
            FNeedsSignIn = true;
            FInitState = syncInitOtherProblem;
            LogMessage(syncLogWarnings, ClassName + QStringLiteral(".Create"),
                DisplayName() + QStringLiteral(": ") + SyncText(sInfoDropboxSignInAgain));
        }
        FDropBox = std::make_unique<TSyncDropBox>(token, LocaleCode.toLower(), true,
            TSyncDropBoxSettings::Defaults(), refresh);
    }
    // The e-mail text serves twice: it is given to the encryption of the files, and masked() takes
    // it out of messages.
    FEmail = accountValue(Account, "email");
    FEncrypt = std::make_unique<TEncryption>(FEmail);
}

TSyncDropBoxStorage::~TSyncDropBoxStorage()
{
    // The order is written out so that it does not hang on the order in which the members are
    // declared: first the open records, then the listings, then the encryption and the client, and
    // the record cache last.
    FCurrentMvMa.reset();
    FCurrentTalk.reset();
    FCurrentRepo.reset();
    FCurrentBook.reset();
    FPathFiles.reset();
    FBookFiles.reset();
    FRootFiles.reset();
    FEncrypt.reset();
    FDropBox.reset();
    FDatas.reset();
}

// ---- answers ---------------------------------------------------------------------------------

bool TSyncDropBoxStorage::SupportsDelete(TSyncTreeData *ForData)
{
    if (!ForData)
        return false;
    // The range tests rely on the numeric order of the vk constants. A new type whose number falls
    // inside one of the ranges becomes deletable without a change here, and one outside them has
    // to be added by hand.
    const std::int32_t t = ForData->TypeID();
    return t == vkBook || t == vkRepo || t == vkBild || (t >= vkWitterung && t <= vkSonstige)
        || t == vkRepoBtlg || (t >= vkTalk2014 && t <= vkTalkBild)
        || (t >= vkTalk2017 && t <= vkTalkMail) || (t >= vkMVPlan && t <= vkMVBild)
        || t == vkBookVHB411;
}

bool TSyncDropBoxStorage::SupportsSave(TSyncTreeData *ForData)
{
    if (!ForData)
        return false;
    const std::int32_t t = ForData->TypeID();
    // These two types also get a note on the row that tells the user why it is not saved. Type
    // 10004 is refused too, by the overload below, but without a note.
    if (t == 10008 || t == vkBookFile) {
        ForData->SetNote(SyncText(sInfoDropboxDocNoRubric));
        return false;
    }
    return SupportsSave(t);
}

bool TSyncDropBoxStorage::SupportsSave(std::int32_t ForTypeID)
{
    // Must keep refusing the types that the row overload refuses, so that both give the same
    // answer; this one has no row to put a note on.
    if (ForTypeID == 10004 || ForTypeID == 10008 || ForTypeID == vkBookFile)
        return false;
    // Contacts depend on the running product: they are saved when TAppContext::MinYear(2015)
    // holds.
    if (ForTypeID == vkKontakt)
        return TAppContext::MinYear(2015);
    return true;
}

TSyncCapsResult TSyncDropBoxStorage::SaveCaps(platform::rtl::TDateTime, TSyncMetaRefs *,
    TSyncMetaRefs *, bool, std::int64_t &, QUuid &, QString &)
{
    // Answers with a default result and leaves the reference parameters as the caller set them.
    return TSyncCapsResult {};
}

void TSyncDropBoxStorage::DebugLog(TSyncLogCallback Callback)
{
    // An empty callback is accepted; calling an empty std::function would throw
    // std::bad_function_call.
    if (Callback)
        Callback(SyncText(sLogNotSupported));
}

bool TSyncDropBoxStorage::CanStartSync()
{
    // False once the constructor has met a token or refresh token that was still protected.
    return !FNeedsSignIn;
}

// ---- transfers and listings --------------------------------------------------------------------

namespace {

// A text for the log with the account's secrets taken out: no token, refresh token or e-mail
// text reaches a log line in clear.
QString masked(QString Text, const TSyncDropBox *Client, const QString &Email)
{
    // The length test also keeps out empty texts: replacing an empty text would put "***" between
    // all the characters of the message. The comparison ignores case, so an e-mail text that the
    // service returns in another spelling of its letters is masked too.
    const auto hide = [&Text](const QString &Secret) {
        if (Secret.size() >= 4)
            Text.replace(Secret, QStringLiteral("***"), Qt::CaseInsensitive);
    };
    // Without a client there are no tokens to hide, and just the e-mail text is masked.
    if (Client) {
        hide(Client->Token());
        hide(Client->RefreshToken());
    }
    hide(Email);
    return Text;
}

} // namespace

namespace dropboxstorage {

// The steps of the storage that only the storage calls; kept out of the header.
struct TSteps
{
    // The steps keep no state of their own: everything lies in the storage. The methods make one
    // on the stack for each call, so the reference cannot outlive the storage.
    TSyncDropBoxStorage &S;

    void uploadEncrypted(const QString &Path, const QByteArray &Plain)
    {
        DropBoxUploadEncrypted(*S.FDropBox, *S.FEncrypt, Path, Plain);
    }

    std::unique_ptr<platform::rtl::TMemoryStream> downloadDecrypted(const QString &Path)
    {
        return DropBoxDownloadDecrypted(*S.FDropBox, *S.FEncrypt, Path);
    }

    std::unique_ptr<TSyncDropBoxFileList> list(const QString &Path)
    {
        std::unique_ptr<TSyncDropBoxFileList> listed = S.FDropBox->List(Path, false);
        // A null answer becomes an exception here, so callers may use the returned listing without
        // a test. Status and error tag are read from the client at once, before another call can
        // replace them.
        if (!listed)
            throw EDropBoxException(QStringLiteral("The listing of %1 gave no answer (status %2, %3).")
                                        .arg(Path)
                                        .arg(S.FDropBox->LastStatusCode())
                                        .arg(S.FDropBox->LastErrorTag()),
                S.FDropBox.get(), S.FDropBox->LastStatusCode(), S.FDropBox->LastErrorTag());
        return listed;
    }

    // Folders are listed by their path without a closing "/", as the service takes them.
    void listRoot()
    {
        // Dropped before the new call, so a failed listing leaves null and not the outdated one.
        // The other two listing steps do the same.
        S.FRootFiles.reset();
        S.FRootFiles = list(QStringLiteral("/"));
    }

    void listBookFolder()
    {
        // A book the root does not hold gets an empty listing, not a call for a folder that does
        // not exist. Later look-ups then answer "not listed", which is the normal state of a book
        // that is new on the local side. The ID test comes first, since an empty ID would turn the
        // path into "/", the root itself.
        S.FBookFiles.reset();
        if (S.FRootFiles && IsDropBoxGuIDText(S.FCurrentBookGuID)
            && S.FRootFiles->ContainsName(S.FCurrentBookGuID, true))
            S.FBookFiles = list(QLatin1Char('/') + S.FCurrentBookGuID);
        else
            S.FBookFiles = TSyncDropBoxFileList::CreateEmpty();
    }

    // The item folder for a renumbering: the report or minutes may have got their folder in
    // this run, after the root and the book's folder were listed, so listings that do not know
    // the book or the item are taken again first.
    void listItemFolder()
    {
        // Example: a report gets its folder during this run in a book that is also new. FBookFiles
        // lacks the report and FRootFiles lacks the book, so the root, the book's folder and the
        // item's folder are listed in this order, each needing the one before it. When the book's
        // listing already knows the item, just the item's folder is listed.
        if (!S.FBookFiles || !S.FBookFiles->ContainsName(S.FCurrentPathGuID, true)) {
            if (!S.FRootFiles || !S.FRootFiles->ContainsName(S.FCurrentBookGuID, true))
                listRoot();
            listBookFolder();
        }
        listPathFolder();
    }

    void listPathFolder()
    {
        // Works like the book's listing, one level deeper: both IDs must be valid and the book's
        // listing must hold the item; otherwise the listing is empty and no call is made.
        S.FPathFiles.reset();
        if (S.FBookFiles && IsDropBoxGuIDText(S.FCurrentBookGuID)
            && IsDropBoxGuIDText(S.FCurrentPathGuID)
            && S.FBookFiles->ContainsName(S.FCurrentPathGuID, true))
            S.FPathFiles = list(QLatin1Char('/') + S.FCurrentBookGuID + QLatin1Char('/') + S.FCurrentPathGuID);
        else
            S.FPathFiles = TSyncDropBoxFileList::CreateEmpty();
    }

    // A listing that was never taken counts as one without the path.
    static bool listed(const TSyncDropBoxFileList *Listing, const QString &Path)
    {
        return Listing && Listing->ContainsPath(Path, true);
    }

    // Empties the record cache first; the stream when the listing holds the path.
    std::unique_ptr<platform::rtl::TMemoryStream> downloadIfListed(
        const TSyncDropBoxFileList *Listing, const QString &Path)
    {
        // Cleared even when the file is not listed: the row then starts with no records, and those
        // of the data file opened before cannot be written into this one.
        S.FDatas->Clear();
        if (!listed(Listing, Path))
            return nullptr;
        return downloadDecrypted(Path);
    }

    // Made anew for each use on top of FDatas, so readers fill and writers empty the one shared
    // cache, and the host's context is the one set at the time of the call.
    TDropBoxFormats formats() { return TDropBoxFormats(*S.FDatas, GetVarnokDataContext(), S.FVersion); }

    // Writes the record cache to Path; the cache is empty afterwards, also after a failure.
    void writeDataFile(const QString &Path, TSyncFullDataVK *Owner, std::int32_t OwnerTag, bool Marker)
    {
        QByteArray bytes;
        try {
            bytes = formats().WriteDataFile(Owner, OwnerTag, Marker);
        } catch (...) {
            S.FDatas->Clear();
            throw;
        }
        // The bytes are complete at this point and no longer need the records, so the cache can be
        // emptied before the upload, which may throw.
        S.FDatas->Clear();
        uploadEncrypted(Path, bytes);
    }

    void emptyCache() { S.FDatas->Clear(); }

    // The failure being handled, to go inside a wrapper: a client failure whose text names one
    // of the account's secrets is replaced by one with the secrets taken out, so that the run's
    // report and log never show them.
    std::exception_ptr maskedCurrent() const
    {
        // The exception is thrown again just to look at its type. It must be fetched first,
        // because inside the handlers below std::current_exception() is the one being examined
        // there.
        const std::exception_ptr current = std::current_exception();
        try {
            std::rethrow_exception(current);
        } catch (const EDropBoxException &ex) {
            const QString clean = masked(ex.Message(), S.FDropBox.get(), S.FEmail);
            // An unchanged text means that there was nothing to hide, and the original exception
            // with its own class is kept. A masked one is a plain EDropBoxException with the same
            // client, status code and error tag.
            if (clean != ex.Message())
                return std::make_exception_ptr(
                    EDropBoxException(clean, ex.DropBox(), ex.StatusCode(), ex.ErrorTag()));
        } catch (...) {
        }
        return current;
    }
    template <class E> E wrap(E Ex) const
    {
        // Needs a failure in progress, so it is called from catch handlers, as in "throw
        // steps.wrap(...)".
        Ex.SetInnerException(maskedCurrent());
        return Ex;
    }

    static bool processIsFatal(TSyncProcess *Process)
    {
        // The run's own flag is set under its lock, also from the window's thread.
        if (auto *full = dynamic_cast<TSyncFullProcess *>(Process))
            return full->HadFatalErrorLocked();
        // Other kinds of process have no locked reading of the flag and are asked directly;
        // Process must not be null.
        return Process->HadFatalError();
    }

    // The references' options or the run itself say that the run turned fatal.
    bool runIsFatal(TSyncMetaRefs *References) const
    {
        // Either source is enough. Null references are fine, and without a process in FProcess the
        // run counts as not fatal.
        if (References && References->Options().FHadFatalError)
            return true;
        return S.FProcess && processIsFatal(S.FProcess);
    }

    // Both IDs are empty while no such row is open, so paths made from them are valid between the
    // Initiate and the Finalise of the row.
    QString book() const { return S.FCurrentBookGuID; }
    QString item() const { return S.FCurrentPathGuID; }

    QString filePath(std::int32_t TypeID, const QUuid &GuID) const
    {
        // The path of a picture or other file depends on the open book and item as well as on the
        // record, so the record's row path must be open.
        return DropBoxFilePath(TypeID, book(), item(), GuIDToText(GuID));
    }

    void resetCache()
    {
        // Leaves FDatas and FProcess as they are: FinaliseSync empties the first on its own, and
        // the second has to live on until the run ends.
        S.FCurrentBook.reset();
        S.FCurrentRepo.reset();
        S.FCurrentTalk.reset();
        S.FCurrentMvMa.reset();
        S.FRootFiles.reset();
        S.FBookFiles.reset();
        S.FPathFiles.reset();
        S.FCurrentBookGuID.clear();
        S.FCurrentPathGuID.clear();
    }

    // The report, read from its record stream at Path.
    std::unique_ptr<TSyncFullRepo> readRepo(const QString &Path)
    {
        auto repo = std::make_unique<TSyncFullRepo>();
        std::unique_ptr<platform::rtl::TMemoryStream> stream = downloadDecrypted(Path);
        formats().ReadRecordStream(*stream, *repo);
        // Reading does not count as a change; whoever edits the report afterwards sets the flag
        // again.
        repo->IsChanged = false;
        return repo;
    }

    void uploadRecord(const QString &Path, TSyncFullDataVK &Record)
    {
        uploadEncrypted(Path, formats().WriteRecordStream(Record));
    }

    // Body between InitiatePath and FinalisePath when Direct; FinalisePath runs also after a
    // failure of Body, whose failure is the one passed on.
    template <class F> void aroundPath(TSyncMetaRefs *References, bool Direct, bool WithIndex, F Body)
    {
        // Outside a direct call the run has already opened the path, and Body runs alone. When
        // opening fails, neither Body nor finalisePath runs; initiatePath has then dropped the
        // caches itself.
        if (Direct)
            initiatePath(References);
        try {
            Body();
        } catch (...) {
            if (Direct) {
                // A second failure is swallowed here, so the "throw" below still passes on the one
                // from Body, which is the cause.
                try {
                    finalisePath(References, WithIndex);
                } catch (...) {
                }
            }
            throw;
        }
        // Placed after the try block: if it stood inside, a failure here would start the closing a
        // second time.
        if (Direct)
            finalisePath(References, WithIndex);
    }

    // The item folder of a report, minutes or defect becomes the current one, listed.
    void openItem(const QString &GuIDText)
    {
        // The ID has to be set before the listing, which builds its path from it.
        S.FCurrentPathGuID = GuIDText;
        listPathFolder();
    }

    // Record read from Path when Listing holds it (a container's file empties the record
    // cache first); for a row only on the local side the record takes the row's GUID, marked
    // changed, so that the row's Finalise writes its file; otherwise the file is missing.
    template <class T, class R>
    std::unique_ptr<T> openRecord(TSyncTreeData *Data, std::unique_ptr<T> Record,
        const TSyncDropBoxFileList *Listing, const QString &Path, bool Container, const char *What,
        R Read)
    {
        std::unique_ptr<platform::rtl::TMemoryStream> stream;
        // A container's file holds its owner and the owner's child records, which go into FDatas,
        // so the cache is emptied first. The files of a book and a report hold one record and
        // leave the cache alone.
        if (Container)
            stream = downloadIfListed(Listing, Path);
        else if (listed(Listing, Path))
            stream = downloadDecrypted(Path);
        if (stream) {
            Read(*stream, *Record);
            Record->IsChanged = false;
        } else if (Data->OtherIsNew()) {
            Record->SetGuID(Data->GuID());
            Record->IsChanged = true;
        } else {
            throw ELoadException(
                QStringLiteral("Can't find File with %1-Data: ").arg(QLatin1String(What)) + Path);
        }
        return Record;
    }

    void deleteTree(TSyncTreeData *Row);
    void deletePath(const QString &Path);
    void initiatePath(TSyncMetaRefs *References);
    void finalisePath(TSyncMetaRefs *References, bool WithIndex);
};

} // namespace dropboxstorage

using dropboxstorage::TSteps;

// ---- meta --------------------------------------------------------------------------------------

bool TSyncDropBoxStorage::NeedMetaLoading()
{
    // While a load is in progress a second one must not be started.
    if (FLoadState == lsLoading)
        return false;
    if (TSyncStorage::NeedMetaLoading())
        return true;
    try {
        std::unique_ptr<TSyncDropBoxFileInfo> info
            = FDropBox->GetFileInfo(QString::fromUtf16(DropBoxIndexPath), false);
        // Compares the server's time of the index with the one LoadMeta remembered. Example:
        // loaded with 10:00, then another device writes the index at 10:05, and the answer is
        // true. A missing or deleted index gives false.
        return info && !info->IsDeleted() && info->ServerModified() > FMetaEditTime;
    } catch (const std::exception &ex) {
        LogMessage(syncLogErrors, ClassName + QStringLiteral(".NeedMetaLoading"),
            masked(ExceptionMessage(ex), FDropBox.get(), FEmail));
        // When the service cannot be asked, the list loaded before stays in use; the failure goes
        // to the log.
        return false;
    }
}

TSyncLoadState TSyncDropBoxStorage::LoadMeta(bool, TSyncMetaItem *Parent)
{
    // The index describes the whole tree, so it is read for the root alone. A null parent answers
    // lsFailed.
    if (!Parent || Parent->TypeID() != RootTypeID)
        return Parent ? Parent->LoadState() : lsFailed;
    TSteps steps { *this };
    TSyncLoadState result = lsFailed;
    try {
        if (FNeedsSignIn)
            throw EDropBoxStorageAccount(SyncText(sInfoDropboxSignInAgain));
        steps.listRoot();
        TSyncDropBoxFileInfo *index = nullptr;
        if (!FRootFiles->TryGetItemByName(index, QString::fromUtf16(DropBoxIndexPath), true)) {
            // No index means that nothing has been synchronised to this account yet; this counts
            // as loaded, with no entries.
            result = lsLoaded;
        } else {
            // Copied now because the item belongs to FRootFiles. The time comes from the listing
            // made before the download: if the index is replaced in between, the remembered time
            // is the older one and NeedMetaLoading asks for another load, so the change is not
            // missed.
            const platform::rtl::TDateTime edited = index->ServerModified();
            std::unique_ptr<platform::rtl::TMemoryStream> stream
                = steps.downloadDecrypted(QString::fromUtf16(DropBoxIndexPath));
            if (stream) {
                // The index is parsed with an empty cache of its own, so the records in FDatas
                // stay untouched.
                TDropBoxRecordCache none;
                TDropBoxFormats(none, GetVarnokDataContext(), FVersion).ParseIndex(*stream, Parent);
                // Set after the parsing has succeeded; after a failure the old time stays.
                FMetaEditTime = edited;
                result = lsLoaded;
            }
        }
    } catch (const std::exception &ex) {
        FInitState = syncInitOtherProblem;
        LogMessage(syncLogErrors, ClassName + QStringLiteral(".LoadMeta"),
            masked(ExceptionMessage(ex), FDropBox.get(), FEmail));
        result = lsFailed;
    }
    // The listing served this load alone; a run takes a fresh one in InitiateSync.
    FRootFiles.reset();
    return result;
}

// ---- a run ---------------------------------------------------------------------------------------

void TSyncDropBoxStorage::InitiateSync(TSyncProcess *Process)
{
    TSteps steps { *this };
    // Kept until FinaliseSync, so that runIsFatal can ask the process while rows are being closed.
    FProcess = Process;
    try {
        // Drops what an earlier run may have left open, so the new run starts without a current
        // book or item.
        steps.resetCache();
        steps.listRoot();
    } catch (...) {
        throw steps.wrap(EFatalException(
            SyncText(sErrExternalOpen), ClassName + QStringLiteral(".InitiateSync(..)")));
    }
}

void TSyncDropBoxStorage::FinaliseSync(TSyncProcess *Process)
{
    TSteps steps { *this };
    // A fatal run wrote no data file for what it left open: an index now would list records
    // whose files are not there. The caches go all the same.
    const bool fatal = steps.runIsFatal(nullptr) || (Process && steps.processIsFatal(Process));
    // Cleared after the fatal test above, which reads it.
    FProcess = nullptr;
    try {
        // The index goes up last, when Finalise has written the data files it refers to.
        if (!fatal)
            steps.uploadEncrypted(
                QString::fromUtf16(DropBoxIndexPath), steps.formats().WriteIndex(FMetaRoot));
    } catch (...) {
        // A failed upload leaves the storage as empty as a successful one, so the next run does
        // not meet old records.
        FDatas->Clear();
        steps.resetCache();
        throw steps.wrap(EFatalException(
            SyncText(sErrExternalOperation), ClassName + QStringLiteral(".FinaliseSync(..)")));
    }
    FDatas->Clear();
    steps.resetCache();
}

void TSyncDropBoxStorage::Initiate(TSyncTreeData *Data, TSyncMetaRefs *)
{
    TSteps steps { *this };
    try {
        TDataInfo *info = Data->DataInfo();
        const std::int32_t type = Data->TypeID();
        const QString guid = GuIDToText(Data->GuID());
        // Rows of a report's rubric groups share one scheme: a data file per type in the item's
        // folder, whose records go into FDatas. Type 10150 has no such file. A file that is not
        // listed is no error; the cache is then simply empty.
        if (info && info->GroupID() == vkGroupRepoRubrics) {
            if (type == 10150)
                return;
            const QString path = DropBoxDataFilePath(steps.book(), steps.item(), type);
            if (auto stream = steps.downloadIfListed(FPathFiles.get(), path))
                steps.formats().ReadRubricFile(*stream, info->ChildTypeID(), vkBild);
            return;
        }
        switch (type) {
        case vkBook:
        case vkBookVHB411:
            // Set before the listing, which reads it; the book's file is then looked up in the
            // listing of its own folder.
            FCurrentBookGuID = guid;
            steps.listBookFolder();
            // Dropped before the reading, so a failure leaves no book instead of the one opened
            // before. Reports, talks and defects are handled the same way.
            FCurrentBook.reset();
            FCurrentBook = steps.openRecord(Data, std::make_unique<TSyncFullBook>(type), FBookFiles.get(),
                DropBoxBookPath(guid), false, "Book", [&](TStream &In, TSyncFullBook &Book) {
                    steps.formats().ReadRecordStream(In, Book);
                });
            break;
        case 10010:
            // Contacts belong to the book, not to an item, so they are looked up in the book's
            // listing. Without the file, the cache is left empty and the row goes on.
            if (auto stream = steps.downloadIfListed(FBookFiles.get(), DropBoxContactsPath(steps.book())))
                steps.formats().ReadDataFile(*stream, vkKontakt, 0, nullptr, 0);
            break;
        case vkRepo:
            steps.openItem(guid);
            FCurrentRepo.reset();
            FCurrentRepo = steps.openRecord(Data, std::make_unique<TSyncFullRepo>(), FPathFiles.get(),
                DropBoxItemPath(steps.book(), guid), false, "Repo", [&](TStream &In, TSyncFullRepo &Repo) {
                    steps.formats().ReadRecordStream(In, Repo);
                });
            break;
        case vkTalk2014:
            // Both kinds of talk share FCurrentTalk, so one talk can be open at a time; Finalise
            // picks the file format by the row's type.
            steps.openItem(guid);
            FCurrentTalk.reset();
            FCurrentTalk = steps.openRecord(Data, std::make_unique<TSyncFullTalk2014>(), FPathFiles.get(),
                DropBoxItemPath(steps.book(), guid), true, "Talk", [&](TStream &In, TSyncFullTalk2014 &Talk) {
                    steps.formats().ReadTalk2014File(In, Talk);
                });
            break;
        case vkTalk2017:
            steps.openItem(guid);
            FCurrentTalk.reset();
            FCurrentTalk = steps.openRecord(Data, std::make_unique<TSyncFullTalk2017>(), FPathFiles.get(),
                DropBoxTalk2017Path(steps.book(), guid), true, "Talk", [&](TStream &In, TSyncFullTalk2017 &Talk) {
                    steps.formats().ReadDataFile(In, vkTalkItem2017, vkTalkBild2017, &Talk, dbxTagTalk2017);
                });
            break;
        case 10301:
            if (auto stream = steps.downloadIfListed(FBookFiles.get(), DropBoxPlansPath(steps.book())))
                steps.formats().ReadDataFile(*stream, vkMVPlan, 0, nullptr, 0);
            break;
        case vkMVMangel: {
            steps.openItem(guid);
            FCurrentMvMa.reset();
            auto defect = std::make_unique<TSyncFullMVMangel>();
            // Gives the defect its GUID before the file is read.
            defect->SetGuID(Data->GuID());
            FCurrentMvMa = steps.openRecord(Data, std::move(defect), FPathFiles.get(),
                DropBoxItemPath(steps.book(), guid), true, "Mangel", [&](TStream &In, TSyncFullMVMangel &Defect) {
                    steps.formats().ReadDataFile(In, vkMVMarker, vkMVBild, &Defect, dbxTagMVMangel);
                });
            break;
        }
        case vkVHB411Repo: {
            // The file of this report is looked up in the book's listing, so no item folder is
            // listed and FPathFiles stays as it is. There is no current object for it either: its
            // records lie in FDatas alone.
            FCurrentPathGuID = guid;
            const QString path = DropBoxFormReportPath(steps.book(), guid);
            if (auto stream = steps.downloadIfListed(FBookFiles.get(), path))
                steps.formats().ReadFormReportFile(*stream);
            else if (!Data->OtherIsNew())
                throw ELoadException(QStringLiteral("Can't find File with VHB411-Data: ") + path);
            break;
        }
        default:
            break;
        }
    } catch (...) {
        throw steps.wrap(ETextException(SyncText(sErrExternalOpen),
            ClassName + QStringLiteral(".Initiate(") + rowClass(Data) + QStringLiteral(", ...)")));
    }
}

void TSyncDropBoxStorage::Finalise(TSyncTreeData *Data, TSyncMetaRefs *References)
{
    // A fatal run writes and frees nothing.
    TSteps steps { *this };
    // Returns before any cleaning is set up, so the current records and listings also stay until
    // FinaliseSync drops them.
    if (steps.runIsFatal(References))
        return;
    const std::int32_t type = Data->TypeID();
    // The row's caches go also when writing fails.
    struct TAfter
    {
        // Runs when the method is left, by a return or by an exception. It is declared outside the
        // try block, so the clearing comes after the upload, which still needs the current IDs for
        // its path, and after the error text has been made.
        std::function<void()> Do;
        ~TAfter()
        {
            if (Do)
                Do();
        }
    } after;
    try {
        TDataInfo *info = Data->DataInfo();
        if (info && info->GroupID() == vkGroupRepoRubrics) {
            // An unchanged file is not written again, and the cache is emptied in either case, so
            // the next group starts without these records.
            if (type != 10150 && FDatas->DataChanged)
                steps.writeDataFile(DropBoxDataFilePath(steps.book(), steps.item(), type), nullptr, 0, true);
            else
                steps.emptyCache();
            return;
        }
        switch (type) {
        case vkBook:
        case vkBookVHB411:
            after.Do = [this] {
                FCurrentBookGuID.clear();
                FCurrentBook.reset();
                FBookFiles.reset();
            };
            // The flag is set for a book new on the local side, by AdjustBook and by a changed
            // numbering; without it no upload is made.
            if (FCurrentBook && FCurrentBook->IsChanged)
                steps.uploadRecord(DropBoxBookPath(steps.book()), *FCurrentBook);
            break;
        case 10010:
            if (FDatas->DataChanged)
                steps.writeDataFile(DropBoxContactsPath(steps.book()), nullptr, 0, false);
            else
                steps.emptyCache();
            break;
        case vkRepo:
            after.Do = [this] {
                FCurrentPathGuID.clear();
                FCurrentRepo.reset();
                FPathFiles.reset();
            };
            if (FCurrentRepo && FCurrentRepo->IsChanged)
                steps.uploadRecord(DropBoxItemPath(steps.book(), steps.item()), *FCurrentRepo);
            break;
        case vkTalk2014:
        case vkTalk2017:
        case vkMVMangel: {
            after.Do = [this, type] {
                FCurrentPathGuID.clear();
                if (type == vkMVMangel)
                    FCurrentMvMa.reset();
                else
                    FCurrentTalk.reset();
                FPathFiles.reset();
            };
            TSyncFullDataVK *owner = type == vkMVMangel ? static_cast<TSyncFullDataVK *>(FCurrentMvMa.get())
                                                        : static_cast<TSyncFullDataVK *>(FCurrentTalk.get());
            const bool changed = type == vkMVMangel ? (FCurrentMvMa && FCurrentMvMa->IsChanged)
                                                    : (FCurrentTalk && FCurrentTalk->IsChanged);
            // Owner and child records share one file, so a change in either rewrites all of it.
            // Example: a picture is added to a talk whose own fields stay the same; IsChanged is
            // false, DataChanged is true, and the file is written.
            if (owner && (changed || FDatas->DataChanged)) {
                const std::int32_t tag = type == vkTalk2014 ? dbxTagTalk2014
                    : type == vkTalk2017                    ? dbxTagTalk2017
                                                            : dbxTagMVMangel;
                // A talk of type vkTalk2017 has its own path function. It must match the one used
                // in Initiate and AdjustTalk, or the written file would not be found again.
                const QString path = type == vkTalk2017 ? DropBoxTalk2017Path(steps.book(), steps.item())
                                                        : DropBoxItemPath(steps.book(), steps.item());
                steps.writeDataFile(path, owner, tag, false);
            } else {
                steps.emptyCache();
            }
            break;
        }
        case 10301:
            if (FDatas->DataChanged)
                steps.writeDataFile(DropBoxPlansPath(steps.book()), nullptr, 0, false);
            else
                steps.emptyCache();
            break;
        case vkVHB411Repo:
            after.Do = [this] {
                FCurrentPathGuID.clear();
                // This branch uploads without writeDataFile, which empties the cache for the
                // others, so the cache is emptied here.
                FDatas->Clear();
            };
            if (FDatas->DataChanged)
                steps.uploadEncrypted(
                    DropBoxFormReportPath(steps.book(), steps.item()), steps.formats().WriteFormReportFile());
            break;
        default:
            break;
        }
    } catch (...) {
        throw steps.wrap(ETextException(SyncText(sErrExternalOperation),
            ClassName + QStringLiteral(".Finalise(") + rowClass(Data) + QStringLiteral(", ...)")));
    }
}

// ---- records -------------------------------------------------------------------------------------

namespace {

// The cached record a record of this type is part of, with the check that one is cached.
template <class E>
TSyncFullData *cachedOwner(std::int32_t Type, TSyncFullData *Data, TSyncFullBook *Book,
    TSyncFullRepo *Repo, TSyncFullTalk *Talk, TSyncFullMVMangel *MvMa, bool &Found)
{
    // Found tells the callers which way to go. True means that the record is one of the four
    // current objects, and the result is then not null; false means that it is to be looked for in
    // FDatas. E lets loading and saving each throw their own exception class.
    Found = true;
    TSyncFullData *cached = nullptr;
    if (Type == vkBook || Type == vkBookText || Type == vkBookVHB411)
        cached = Book;
    else if (Type >= vkRepo && Type <= vkRepoSige)
        cached = Repo;
    else if (Type == vkTalk2014 || Type == vkTalk2017)
        cached = Talk;
    else if (Type == vkMVMangel)
        cached = MvMa;
    else {
        Found = false;
        return nullptr;
    }
    // Happens when a record is asked for without its row having been opened by Initiate, or after
    // Finalise has closed it.
    if (!cached)
        throw E(dataClass(Data) + QStringLiteral(" should be cached... but it isn't."));
    return cached;
}

} // namespace

void TSyncDropBoxStorage::LoadData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectLoad)
{
    TSteps steps { *this };
    try {
        // A direct load opens the rows above the record and closes them again without writing the
        // index, as loading changes nothing in it.
        steps.aroundPath(References, DirectLoad, false, [&] {
            const std::int32_t type = typeOf(Data);
            bool grouped = false;
            TSyncFullData *cached = cachedOwner<ELoadException>(type, Data, FCurrentBook.get(),
                FCurrentRepo.get(), FCurrentTalk.get(), FCurrentMvMa.get(), grouped);
            if (grouped) {
                // The cached object is the source and Data the target, with all fields; SaveData
                // goes the other way.
                Data->Equalise(cached, TSyncItmChanges::All());
            } else {
                auto *record = dynamic_cast<TSyncFullDataVK *>(Data);
                // The key is made from type and GUID. A record that is not a TSyncFullDataVK has
                // no key and fails like a missing one.
                TSyncFullDataVK *entry = record ? FDatas->Find(DropBoxDataKey(*record)) : nullptr;
                if (!entry)
                    throw ELoadException(QStringLiteral("Can't find Data in canche."));
                Data->Equalise(entry, TSyncItmChanges::All());
                // The data file holds the fields of a picture or plan, while its content is a file
                // of its own. It is downloaded here, when the record is wanted, and not when the
                // row is opened.
                if (dynamic_cast<TSyncFullFile *>(Data))
                    Data->SetFileContent(steps.downloadDecrypted(steps.filePath(type, Data->GuID())));
            }
        });
    } catch (...) {
        throw steps.wrap(ETextException(SyncText(sErrExternalRead),
            ClassName + QStringLiteral(".LoadData(") + dataClass(Data) + QStringLiteral(", ...)")));
    }
}

void TSyncDropBoxStorage::SaveData(TSyncFullData *Data, TSyncMetaRefs *References, bool DirectSave)
{
    TSteps steps { *this };
    try {
        // A direct save also uploads the index, which would otherwise not know the saved record.
        steps.aroundPath(References, DirectSave, true, [&] {
            const std::int32_t type = typeOf(Data);
            bool grouped = false;
            TSyncFullData *cached = cachedOwner<ESaveException>(type, Data, FCurrentBook.get(),
                FCurrentRepo.get(), FCurrentTalk.get(), FCurrentMvMa.get(), grouped);
            if (grouped) {
                // The current object takes over what the record's save mode selects. Nothing is
                // uploaded yet; Finalise does that for the whole file.
                cached->Equalise(Data, Data->SaveMode());
            } else {
                auto *record = dynamic_cast<TSyncFullDataVK *>(Data);
                if (!record)
                    throw ETypeException(dataClass(Data));
                const QString key = DropBoxDataKey(*record);
                TSyncFullDataVK *entry = FDatas->Find(key);
                // A new record is held back here until its content has been uploaded. If that
                // fails, the cache gets no record whose file does not exist.
                std::unique_ptr<TSyncFullDataVK> fresh;
                if (!entry) {
                    // The running product's record of the type; the diary's own where no
                    // product switch is set.
                    std::unique_ptr<TSyncFullData> empty(TAppContext::GetEmptyDataClass(type));
                    if (!empty)
                        empty.reset(CreateVarnokFullData(type));
                    // Ownership moves just when the object has the right class. Otherwise "empty"
                    // still owns and frees it, and the missing "fresh" leads to the type error
                    // below.
                    if (dynamic_cast<TSyncFullDataVK *>(empty.get()))
                        fresh.reset(static_cast<TSyncFullDataVK *>(empty.release()));
                    if (!fresh)
                        throw ETypeException(dataClass(Data));
                    // The GUID is part of the key, so it is set before the record goes into the
                    // cache; otherwise a later look-up with the key of Data would miss it.
                    fresh->SetGuID(Data->GuID());
                }
                // With FIgnoreFile set, the fields are saved and the stored content stays as it
                // is.
                if (dynamic_cast<TSyncFullFile *>(Data) && !(References && References->FIgnoreFile)) {
                    platform::rtl::TStream *content = Data->FileContent();
                    // Tested before the upload, so an empty content does not replace a file
                    // already stored.
                    if (!content || content->Size() <= 0)
                        throw EFileException(QStringLiteral("The file-content is missing or empty."), QString());
                    const QString path = steps.filePath(type, Data->GuID());
                    if (auto *plan = dynamic_cast<TSyncFullMVPlan *>(Data)) {
                        // Plans travel in the device format; one in another format goes
                        // through the bound converter, and without one the row fails.
                        steps.uploadEncrypted(path, DevicePlanContent(*plan));
                    } else {
                        // The stream may have been read before and stand at its end; reading from
                        // there would give no bytes.
                        content->SetPosition(0);
                        steps.uploadEncrypted(path, content->ReadBytes(content->Size()));
                    }
                }
                if (fresh)
                    entry = FDatas->Add(std::move(fresh));
                entry->Equalise(Data, Data->SaveMode());
                // Set at the end, when content and fields are both in place; it makes Finalise
                // write the data file.
                FDatas->DataChanged = true;
            }
        });
    } catch (...) {
        throw steps.wrap(ETextException(SyncText(sErrExternalSave),
            ClassName + QStringLiteral(".SaveData(") + dataClass(Data) + QStringLiteral(", ...)")));
    }
}

void TSyncDropBoxStorage::SaveEdit(TSyncFullData *Data, TSyncMetaRefs *)
{
    try {
        // The four current objects are tried first; true means that the edit has been dealt with
        // there. Otherwise the record is looked for in FDatas, and an edit for a record that is
        // not cached changes nothing.
        if (SaveCacheEdit(Data, FCurrentBook.get(), FCurrentRepo.get(), FCurrentTalk.get(), FCurrentMvMa.get()))
            return;
        auto *record = dynamic_cast<TSyncFullDataVK *>(Data);
        if (TSyncFullDataVK *entry = record ? FDatas->Find(DropBoxDataKey(*record)) : nullptr) {
            FDatas->DataChanged = true;
            entry->ApplyEdit(Data);
        }
    } catch (...) {
        throw withInner(EEditException(ClassName + QStringLiteral(".SaveEdit(..)")));
    }
}

void TSyncDropBoxStorage::SaveNode(TSyncFullData *Data, TSyncMetaRefs *)
{
    try {
        // Works on the current objects, so the rows have to be open, and makes no call to the
        // service itself.
        SaveCacheNode(Data, FCurrentBook.get(), FCurrentRepo.get(), FCurrentTalk.get(), FCurrentMvMa.get());
    } catch (...) {
        throw withInner(EEditException(ClassName + QStringLiteral(".SaveNode(..)")));
    }
}

// ---- deleting --------------------------------------------------------------------------------------

void dropboxstorage::TSteps::deleteTree(TSyncTreeData *Row)
{
    if (!Row)
        return;
    const QString key = DropBoxDataKey(Row->TypeID(), GuIDToText(Row->GuID()));
    TSyncFullDataVK *entry = S.FDatas->Find(key);
    // A record that is not in the cache is left alone, and its row keeps its remote side.
    if (!entry)
        return;
    // The content file goes before the record. If deleting it fails, the record stays in the data
    // file and the row can be deleted again later.
    if (dynamic_cast<TSyncFullFile *>(entry)) {
        const QString path = filePath(Row->TypeID(), entry->GuID());
        std::unique_ptr<TSyncDropBoxFileInfo> deleted;
        bool gone = false;
        try {
            deleted = S.FDropBox->Delete(path);
        } catch (const EDropBoxLookupException &ex) {
            if (ex.ErrorTag() != u"not_found")
                throw wrap(ETextException(
                    SyncText(sErrExternalDelete), QStringLiteral("TSyncDropBoxStorage.DeleteTree(..)")));
            // A file the service does not find is as good as deleted, so the record is removed as
            // well; other lookup errors are raised.
            gone = true;
        }
        // Without a confirmation from the service, record and row both stay.
        if (!gone && (!deleted || !deleted->IsDeleted()))
            return;
    }
    S.FDatas->DataChanged = true;
    // The entry pointer is no longer valid from here on. The data file itself is rewritten by
    // Finalise, because DataChanged is set.
    S.FDatas->Remove(key);
    Row->RemoveOther(false);
}

void dropboxstorage::TSteps::deletePath(const QString &Path)
{
    try {
        // Path is a folder here, and Dropbox deletes a folder together with all it holds, so one
        // call removes a whole book or item.
        std::unique_ptr<TSyncDropBoxFileInfo> deleted = S.FDropBox->Delete(Path);
        if (!deleted || !deleted->IsDeleted())
            throw ETextException(SyncText(sErrExternalDelete), Path);
    } catch (...) {
        // Asks the client and not the exception, since the handler catches exceptions of any
        // class. A folder that is already gone counts as deleted.
        if (S.FDropBox->LastErrorTag() == u"not_found")
            return;
        throw wrap(ETextException(SyncText(sErrExternalDelete),
            ClassName + QStringLiteral("DeletePath(") + Path + QStringLiteral(")")));
    }
}

void TSyncDropBoxStorage::DeleteData(std::int32_t TypeID, TSyncMetaRefs *References)
{
    TSteps steps { *this };
    try {
        // The number just picks the branch: 2 and 250 delete a book's folder, another value above
        // 0 an item's folder, and 0 a single record. Example: vkRepo gives 3, so the report's
        // folder goes with its data files and pictures; a picture gives 0 and is taken out of the
        // cache by deleteTree.
        const std::int32_t bin = TypeID == vkBook ? 2
            : TypeID == vkBookVHB411              ? 250
            : TypeID == vkRepo                    ? 3
            : TypeID == vkTalk2014                ? 18
            : TypeID == vkMVMangel                ? 22
            : TypeID == vkTalk2017                ? 26
                                                  : 0;
        TSyncTreeData *row = References ? References->TreeItem() : nullptr;
        if (bin == 2 || bin == 250) {
            QUuid guid;
            if (!References || !References->GetGuID(TypeID, guid, false))
                throw ERefsException(QStringLiteral("BookGuID"));
            const QString book = GuIDToText(guid);
            // Checked before the path is built: with an empty ID the path would be "/" and name
            // the root instead of one book.
            if (!IsDropBoxGuIDText(book))
                throw ERefsException(QStringLiteral("BookGuID"));
            steps.deletePath(QLatin1Char('/') + book);
            // The folder is already gone at this point, so a failure in updating the row is logged
            // and does not make the deletion count as failed.
            try {
                if (row)
                    row->RemoveOther(false);
            } catch (const std::exception &ex) {
                LogException(syncLogErrors,
                    QStringLiteral("TSyncDropBoxStorage.DeleteData (Book) > References.TreeItem.RemoveOther"), ex);
            }
        } else if (bin != 0) {
            // The book may be registered under either of its two types, so the second is tried
            // when the first is not there.
            QUuid bookGuid;
            if (!References
                || (!References->GetGuID(vkBook, bookGuid, false)
                    && !References->GetGuID(vkBookVHB411, bookGuid, false)))
                throw ERefsException(QStringLiteral("BookGuID"));
            QUuid itemGuid;
            if (!References->GetGuID(TypeID, itemGuid, false))
                throw ERefsException(QStringLiteral("PrntGuID"));
            const QString book = GuIDToText(bookGuid);
            const QString item = GuIDToText(itemGuid);
            if (!IsDropBoxGuIDText(book))
                throw ERefsException(QStringLiteral("BookGuID"));
            // An empty item ID would leave the path of the book followed by "/", so it is refused
            // before anything is deleted.
            if (!IsDropBoxGuIDText(item))
                throw ERefsException(QStringLiteral("PrntGuID"));
            steps.deletePath(QLatin1Char('/') + book + QLatin1Char('/') + item);
            try {
                if (row)
                    row->RemoveOther(false);
            } catch (const std::exception &ex) {
                LogException(syncLogErrors,
                    QStringLiteral("TSyncDropBoxStorage.DeleteData (Repo / ...) > References.TreeItem.RemoveOther"),
                    ex);
            }
        } else if (row) {
            const std::int32_t rowType = row->TypeID();
            if ((rowType >= vkWitterung && rowType <= vkSonstige) || rowType == vkTalkItem2017) {
                // Child pictures and markers have records and files of their own and go before
                // their parent. The loop counts down so that the positions still to be visited
                // stay right should a child leave the list.
                for (int i = row->ItemCount() - 1; i >= 0; --i) {
                    TSyncTreeData *child = row->Items(i);
                    const std::int32_t t = child->TypeID();
                    if (t == vkBild || t == vkTalkBild2017 || t == vkMVMarker || t == vkMVBild)
                        steps.deleteTree(child);
                }
            }
            steps.deleteTree(row);
        }
    } catch (...) {
        throw steps.wrap(ETextException(SyncText(sErrExternalDelete),
            ClassName + QStringLiteral(".DeleteData(") + QString::number(TypeID) + QStringLiteral(", ...)")));
    }
}

void TSyncDropBoxStorage::DeleteRepo(TSyncMetaItem *MetaItem)
{
    TSteps steps { *this };
    // The IDs come from the meta items and not from the current ones, so no row has to be open.
    // Without a parent book or an item the texts stay empty, and the test below throws.
    TSyncMetaBook *book = FindParentMetaBook(MetaItem, true);
    const QString bookText = book ? GuIDToText(book->GuID()) : QString();
    const QString itemText = MetaItem ? GuIDToText(MetaItem->GuID()) : QString();
    if (!IsDropBoxGuIDText(bookText) || !IsDropBoxGuIDText(itemText))
        throw ETextException(SyncText(sErrExternalDelete), ClassName + QStringLiteral(".DeleteRepo(..)"));
    // Without a closing "/": the service takes a folder's path without one, and a path it does
    // not take would answer "not_found", which counts as deleted.
    steps.deletePath(QLatin1Char('/') + bookText + QLatin1Char('/') + itemText);
}

// ---- numbering and renaming ---------------------------------------------------------------------

namespace {

void adjustNumbering(TSyncFullBook *Book, TSyncFullNumbering TSyncFullBook::*Which,
    TSyncFullNumbering *Numbering, const char *Name)
{
    // The book must be open, since the numbering is part of its record; otherwise the step is
    // skipped with a warning. The member pointer lets reports and talks share this code.
    if (!Book) {
        LogMessage(syncLogWarnings,
            ClassName + QLatin1String(Name) + QStringLiteral(": Buch-Daten nicht geladen!"), QString());
        return;
    }
    // Apply tells whether it changed something; the book is marked for upload in that case alone.
    if (Numbering && (Book->*Which).Apply(*Numbering, false))
        Book->IsChanged = true;
}

} // namespace

void TSyncDropBoxStorage::AdjustRepoNumber(TSyncFullNumbering *Numbering)
{
    adjustNumbering(FCurrentBook.get(), &TSyncFullBook::RepoNumbers, Numbering, "AdjustRepoNumber");
}

void TSyncDropBoxStorage::AdjustTalkNumber(TSyncFullNumbering *Numbering)
{
    adjustNumbering(FCurrentBook.get(), &TSyncFullBook::TalkNumbers, Numbering, "AdjustTalkNumber");
}

bool TSyncDropBoxStorage::AdjustBook(const QString &Proj, const QString &Name, platform::rtl::TDateTime Edit)
{
    // False tells the caller that no book is open and nothing was renamed.
    if (!FCurrentBook)
        return false;
    FCurrentBook->HasProjektnummer = true;
    FCurrentBook->Projektnummer = Proj;
    FCurrentBook->Name = Name;
    FCurrentBook->HasNameEdit = true;
    // Without a time, the edit stamps the book already has are kept, although the name itself is
    // replaced.
    if (Edit > 0) {
        FCurrentBook->MyNameEdit = TNullableDateTime(Edit);
        FCurrentBook->PcNameEdit = TNullableDateTime(Edit);
    }
    // The upload follows when the book's row is finalised.
    FCurrentBook->IsChanged = true;
    return true;
}

namespace {

template <class T> void renumber(T &Record, const QString &Name, std::int32_t Sort, bool SaveSort)
{
    // Without SaveSort the record keeps its place and gets just the new number.
    if (SaveSort)
        Record.SetSort(Sort);
    Record.Nummer = Name;
    // The stamp is the present time cut to whole seconds.
    Record.MyNumEdit = TNullableDateTime(TrimMilliseconds(platform::rtl::Now()));
    Record.IsChanged = true;
}

} // namespace

bool TSyncDropBoxStorage::AdjustRepo(const QUuid &GuID, const QString &Name, std::int32_t Sort, bool SaveSort)
{
    // The report that is open is changed in memory, and its Finalise uploads it. Writing it here
    // as well would be undone by that later upload of the same object.
    if (FCurrentRepo && FCurrentRepo->GuID() == GuID) {
        renumber(*FCurrentRepo, Name, Sort, SaveSort);
        return true;
    }
    TSteps steps { *this };
    // Another report is wanted: it becomes the current item for the length of this call, with the
    // book's ID taken from the open book.
    FCurrentRepo.reset();
    FCurrentPathGuID = GuIDToText(GuID);
    // Leaves no item current on either way out. The listings of the root and the book stay for the
    // rest of the run.
    const auto done = [this] {
        FPathFiles.reset();
        FCurrentPathGuID.clear();
    };
    try {
        steps.listItemFolder();
        const QString path = DropBoxItemPath(steps.book(), FCurrentPathGuID);
        bool found = false;
        if (TSteps::listed(FPathFiles.get(), path)) {
            std::unique_ptr<TSyncFullRepo> repo = steps.readRepo(path);
            renumber(*repo, Name, Sort, SaveSort);
            // Uploaded at once, because no Finalise follows for a report that was not opened by
            // its row.
            steps.uploadRecord(path, *repo);
            found = true;
        }
        done();
        return found;
    } catch (...) {
        done();
        throw;
    }
}

bool TSyncDropBoxStorage::AdjustTalk(const QUuid &GuID, const QString &Name, std::int32_t Sort, bool SaveSort)
{
    // The cast gives null for a talk of the 2014 type and for no talk at all; both go on to the
    // file below.
    if (auto *talk = dynamic_cast<TSyncFullTalk2017 *>(FCurrentTalk.get()); talk && talk->GuID() == GuID) {
        renumber(*talk, Name, Sort, SaveSort);
        return true;
    }
    TSteps steps { *this };
    FCurrentPathGuID = GuIDToText(GuID);
    const auto done = [this] {
        FPathFiles.reset();
        FCurrentPathGuID.clear();
    };
    try {
        steps.listItemFolder();
        const QString path = DropBoxTalk2017Path(steps.book(), FCurrentPathGuID);
        bool found = false;
        // Loads the talk's items and pictures into FDatas, after emptying it, so no other data
        // file with unsaved changes may be open at this time.
        if (auto stream = steps.downloadIfListed(FPathFiles.get(), path)) {
            auto talk = std::make_unique<TSyncFullTalk2017>();
            steps.formats().ReadDataFile(*stream, vkTalkItem2017, vkTalkBild2017, talk.get(), dbxTagTalk2017);
            renumber(*talk, Name, Sort, SaveSort);
            // Writes the talk back together with the child records just read, since the file is
            // replaced as a whole; afterwards the cache is empty.
            steps.writeDataFile(path, talk.get(), dbxTagTalk2017, false);
            found = true;
        }
        done();
        return found;
    } catch (...) {
        done();
        throw;
    }
}

// ---- direct load and save ------------------------------------------------------------------------

void dropboxstorage::TSteps::initiatePath(TSyncMetaRefs *References)
{
    std::vector<TSyncTreeData *> rows;
    // Collected from the record upwards but opened from the top down, because an item needs the ID
    // and listing of its book. Example: for a picture in a report the list is picture, report,
    // book, and Initiate runs for book, report, picture.
    for (TSyncTreeData *row = References ? References->TreeItem() : nullptr; row; row = row->Parent())
        rows.push_back(row);
    // Passes the stored process back in, so that FProcess keeps its value.
    S.InitiateSync(S.FProcess);
    try {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            S.Initiate(*it, References);
    } catch (...) {
        resetCache();
        throw;
    }
}

void dropboxstorage::TSteps::finalisePath(TSyncMetaRefs *References, bool WithIndex)
{
    try {
        // Closes from the record upwards, the reverse of the opening: the inner data file is
        // written while the IDs of its item and book are still set.
        for (TSyncTreeData *row = References ? References->TreeItem() : nullptr; row; row = row->Parent())
            S.Finalise(row, References);
        if (WithIndex) {
            // FinaliseSync clears FProcess, so it is put back for further direct calls of the same
            // run.
            TSyncProcess *run = S.FProcess;
            S.FinaliseSync(run);
            S.FProcess = run;
        }
    } catch (...) {
        resetCache();
        throw;
    }
    // Needed when no index is written, because FinaliseSync, which would also drop the caches, is
    // then not called.
    resetCache();
}

} // namespace synchronisation
