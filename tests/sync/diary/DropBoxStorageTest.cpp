// The Dropbox storage against the client tests' fake service over HTTPS on 127.0.0.1: its
// creation from an account, its answers, the meta loading by the index's server time, the row
// hooks over a folder put together with the folder's writers (deletes of pictures whose file is
// gone, rubric records with their pictures, missing files), and a hostile server whose files,
// listings and downloads are damaged.
#include "DropBoxFixture.h"
#include "DropBoxFormatFixture.h"

#include "sync/core/AccountSecret.h"
#include "sync/core/Encryption.h"
#include "sync/core/SyncAccountInfo.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/diary/DropBoxFormat.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncDropBoxStorage.h"
#include "sync/diary/SyncDropBoxStorageLayout.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullMV.h"
#include "sync/diary/SyncPlanConverter.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncFullRubrik.h"
#include "sync/diary/SyncFullTalk.h"
#include "VarnokTestDatabases.h"

#include <gtest/gtest.h>

using namespace synchronisation;
using dropboxtest::TInjected;
using dropboxtest::TReceived;

namespace {

// Doubles as the pass phrase of the folder's files: put() and opened() build their TEncryption
// from it, and the account below carries the same text as "email", so the storage can open what
// the tests write and the other way round.
const QString Email = QStringLiteral("ann@site.example");
// The fixed ids share the start 0b000000. The last test looks for that text in a request body to
// tell the listing of the book's folder from other listings, so a new id scheme has to keep it or
// change that test too.
const QUuid Book(QStringLiteral("{0b000000-0000-4000-8000-000000000001}"));
const QUuid Report(QStringLiteral("{0b000000-0000-4000-8000-000000000002}"));
const QUuid Weather(QStringLiteral("{0b000000-0000-4000-8000-000000000003}"));
const QUuid Picture(QStringLiteral("{0b000000-0000-4000-8000-000000000004}"));
const QUuid Picture2(QStringLiteral("{0b000000-0000-4000-8000-000000000005}"));

QString text(const QUuid &GuID)
{
    return GuIDToText(GuID);
}

// Builds the values of an account in one expression. The keys pass through QLatin1String and so
// have to stay within Latin-1; the values are QStrings and can hold any text, such as an umlaut in
// a display name.
TSyncValues values(std::initializer_list<std::pair<const char *, QString>> Items)
{
    TSyncValues out;
    for (const auto &[key, value] : Items)
        out.AddOrSetValue(QLatin1String(key), value);
    return out;
}

// The message of an exception and of each inner one, joined by " <- ".
QString chain(const std::exception &Ex)
{
    QString out = QString::fromUtf8(Ex.what());
    // Only the platform's own exception class carries an inner exception, so any other type ends
    // the chain here. For an outer message A around an inner B the result is "A <- B", and the
    // recursion goes on for deeper levels.
    if (auto *e = dynamic_cast<const platform::rtl::Exception *>(&Ex); e && e->InnerException()) {
        try {
            // An exception_ptr gives access to its object only by being thrown again. The handler
            // takes std::exception, so an inner exception of an unrelated type would leave chain()
            // and fail the test.
            std::rethrow_exception(e->InnerException());
        } catch (const std::exception &inner) {
            out += QStringLiteral(" <- ") + chain(inner);
        }
    }
    return out;
}

// Turns an expected exception into a text that can be compared. An empty result means that Do
// finished without throwing, which is how the plan test checks a successful save; an exception
// with an empty message would look the same.
template <class F> QString failure(F Do)
{
    try {
        Do();
    } catch (const std::exception &ex) {
        return chain(ex);
    }
    return QString();
}

} // namespace

// Fixture of the tests here. It holds the helpers that seal and open files on the fake service, a
// ready folder with one book, and the matching rows of a comparison tree. A typical test fills the
// folder, opens the rows, calls one storage hook, closes the rows and then reads the files back
// with a cache of its own.
class DropBoxStorage : public dropboxtest::DropBoxFixture
{
protected:
    void SetUp() override
    {
        DropBoxFixture::SetUp();
        dropboxtest::registerDiary();
    }

    std::unique_ptr<TSyncDropBoxStorage> storage(TSyncAccountInfo &Account)
    {
        // The client is handed in, so the account needs no token of its own. Each call makes an
        // independent storage over the same fake service, which lets one test play two PCs.
        return std::make_unique<TSyncDropBoxStorage>(&Account, QStringLiteral("DE"), Client());
    }

    // A file of the folder as the app writes it.
    void put(const QString &Path, const QByteArray &Plain, const QString &Phrase = Email)
    {
        // The cipher depends on the phrase alone, so a file sealed with a phrase other than the
        // account's e-mail text can't be read by the storage or by opened().
        TEncryption cipher(Phrase);
        Fake->AddFile(Path, TDropBoxFormats::Seal(cipher, Plain));
    }
    // A file of the folder deciphered, at its start.
    std::unique_ptr<platform::rtl::TMemoryStream> opened(const QString &Path)
    {
        TEncryption cipher(Email);
        return TDropBoxFormats::Open(cipher, Fake->Content(Path));
    }

    // A folder with one book, one report and its weather rubric with two pictures.
    void putBookWithReport()
    {
        // The cache is the source of the rubric file: records added to it below are what
        // WriteDataFile puts out. The folder ends up with four files, namely the book, the report,
        // the rubric file and the content of Picture2, and a later test counts on that number.
        TDropBoxRecordCache cache;
        TDropBoxFormats formats(cache, nullptr);
        TSyncFullBook book;
        book.SetGuID(Book);
        book.Name = QStringLiteral("Haus");
        put(DropBoxBookPath(text(Book)), formats.WriteRecordStream(book));
        TSyncFullRepo repo;
        repo.SetGuID(Report);
        repo.Nummer = QStringLiteral("7");
        repo.HasNumEdit = true;
        put(DropBoxItemPath(text(Book), text(Report)), formats.WriteRecordStream(repo));
        auto weather = std::unique_ptr<TSyncFullDataVK>(CreateVarnokFullData(vkWitterung));
        // The id has to be set before the record is moved into the cache: afterwards the local
        // pointer is empty, and the cache finds records by a key made of type and id.
        weather->SetGuID(Weather);
        cache.Add(std::move(weather));
        for (const QUuid &guid : { Picture, Picture2 }) {
            auto picture = std::unique_ptr<TSyncFullDataVK>(CreateVarnokFullData(vkBild));
            picture->SetGuID(guid);
            // Ties the picture to its weather record. Deleting that record later has to take along
            // the pictures that point to it, and the load test checks that this link comes back
            // from the rubric file.
            static_cast<TSyncFullBild *>(picture.get())->DataGuID = Weather;
            cache.Add(std::move(picture));
        }
        // No head record and no tag are given, so the file holds just the three cached records:
        // the weather and its two pictures.
        put(DropBoxDataFilePath(text(Book), text(Report), vkWitterung),
            formats.WriteDataFile(nullptr, 0, true));
        // Only Picture2 gets a content file. Picture is listed in the rubric file without one,
        // which is the case the delete and load tests need for a picture whose file is gone.
        put(DropBoxFilePath(vkBild, text(Book), text(Report), text(Picture2)), "jpeg bytes");
    }

    // Rows of the comparison tree for the folder above, under a root of their own.
    struct Rows
    {
        // Builds the rows from the outside in, as each constructor takes its parent: root, book,
        // report, group, weather, then the two pictures. The ids are those of putBookWithReport(),
        // so the rows and the files on the service match.
        Rows()
            : root(&node)
            , book(new TSyncTreeData(TDataInfo::Get(vkBook), &root, Book, Book, nullptr))
            , report(new TSyncTreeData(TDataInfo::Get(vkRepo), book, Report, Report, nullptr))
        {
            // The report may already have its group, so one is created only if none is found. The
            // member's default of nullptr is in force before this body runs, which keeps the test
            // of group valid even if the lookup leaves it untouched.
            if (!report->TryGetItem(TDataInfo::Get(10151), QUuid(), group) || !group)
                group = new TSyncTreeData(TDataInfo::Get(10151), report, QUuid(), QUuid(), nullptr);
            // Takes the pointer from the report's own children, so the weather row hangs on the
            // group that the report really lists. If several children had this type the last would
            // win; if none had, the pointer from above stays.
            for (int i = 0; i < report->ItemCount(); ++i)
                if (report->Items(i)->TypeID() == 10151)
                    group = report->Items(i);
            weather = new TSyncTreeData(TDataInfo::Get(vkWitterung), group, Weather, Weather, nullptr);
            picture = new TSyncTreeData(TDataInfo::Get(vkBild), weather, Picture, Picture, nullptr);
            picture2 = new TSyncTreeData(TDataInfo::Get(vkBild), weather, Picture2, Picture2, nullptr);
        }
        // Members are initialised in the order of their declaration, not in that of the
        // initialiser list. The node has to come before the root, the root before the book and the
        // book before the report, since each is used to build the next.
        TSyncTreeNode node;
        TSyncTreeRoot root;
        TSyncTreeData *book;
        TSyncTreeData *report;
        TSyncTreeData *group = nullptr;
        TSyncTreeData *weather;
        TSyncTreeData *picture;
        TSyncTreeData *picture2;
    };

    void open(TSyncDropBoxStorage &Storage, Rows &Tree, TSyncMetaRefs &Refs)
    {
        // The run has to be started before the first row. The rows then follow from parent to
        // child, because the report lies in the book's folder and the group's file in the report's
        // folder.
        Storage.InitiateSync(nullptr);
        for (TSyncTreeData *row : { Tree.book, Tree.report, Tree.group })
            Storage.Initiate(row, &Refs);
    }
    void close(TSyncDropBoxStorage &Storage, Rows &Tree, TSyncMetaRefs &Refs)
    {
        // The reverse of open(): the group is closed while its report and book are still open.
        // Tests that change a rubric compare its file only after this call. FinaliseSync is left
        // out on purpose of the order, so closing alone writes no index.
        for (TSyncTreeData *row : { Tree.group, Tree.report, Tree.book })
            Storage.Finalise(row, &Refs);
    }

    // Has no token: storage() passes a client, and the first test shows that creation then does
    // without one. The e-mail text is still required in both cases.
    TSyncAccountInfo account { 0, 3, values({ { "email", Email }, { "name", QStringLiteral("Box") } }), nullptr };
};

// The e-mail text is required by both constructors, the token only by the one without a client.
// The last part checks that token, refresh token and display name each come from the matching
// account value.
TEST_F(DropBoxStorage, CreationTakesTheAccountsValuesOrRefuses)
{
    {
        TSyncAccountInfo noMail { 0, 1, values({ { "token", QStringLiteral("tok-7f3a") } }), nullptr };
        EXPECT_THROW(TSyncDropBoxStorage(&noMail, QStringLiteral("DE")), EDropBoxStorageAccount);
        EXPECT_THROW(TSyncDropBoxStorage(&noMail, QStringLiteral("DE"), Client()), EDropBoxStorageAccount);
        TSyncAccountInfo noToken { 0, 2, values({ { "email", Email } }), nullptr };
        EXPECT_THROW(TSyncDropBoxStorage(&noToken, QStringLiteral("DE")), EDropBoxStorageAccount);
        // With a client the token is the client's.
        EXPECT_NO_THROW(TSyncDropBoxStorage(&noToken, QStringLiteral("DE"), Client()));
    }
    TSyncAccountInfo own { 0, 4,
        values({ { "email", Email }, { "token", QStringLiteral("tok-7f3a") },
            { "refresh", QStringLiteral("refresh-1") }, { "name", QStringLiteral("Büro") } }),
        nullptr };
    // No client is passed, so the storage has to make its own from the account. The checks on
    // made.DropBox() below would otherwise read the fixture's client and say nothing about the
    // values.
    TSyncDropBoxStorage made(&own, QStringLiteral("EN"));
    ASSERT_NE(made.DropBox(), nullptr);
    EXPECT_EQ(made.DropBox()->Token(), QStringLiteral("tok-7f3a"));
    EXPECT_EQ(made.DropBox()->RefreshToken(), QStringLiteral("refresh-1"));
    EXPECT_TRUE(made.DropBox()->IsSandboxed());
    EXPECT_EQ(made.DisplayName(), QStringLiteral("Büro"));
    EXPECT_EQ(made.StorageType(), syncCloud);
    EXPECT_EQ(made.IconIndex(), 1);
    EXPECT_EQ(made.InitState(), syncInitOK);
    EXPECT_FALSE(made.NeedsSignIn());
}

TEST_F(DropBoxStorage, ATokenThatCouldNotBeRestoredAsksToSignInAgainAndSendsNothing)
{
    dropboxtest::LogScope log;
    // The token is protected under a key of 32 'x' bytes that is not the account secret in use, so
    // it can't be turned back into plain text. The storage has to notice this instead of sending
    // the protected text as a token.
    const QString foreign
        = TAccountSecret(QByteArray(32, 'x')).Protect(QStringLiteral("tok-7f3a"), 0, Email);
    TSyncAccountInfo stale { 0, 9, values({ { "email", Email }, { "token", foreign } }), nullptr };
    // The constructor without a client is needed here, since with a client the account's token
    // would not matter.
    TSyncDropBoxStorage made(&stale, QStringLiteral("DE"));
    EXPECT_TRUE(made.NeedsSignIn());
    EXPECT_EQ(made.InitState(), syncInitOtherProblem);
    EXPECT_FALSE(made.CanStartSync());
    EXPECT_FALSE(made.DropBox()->IsConnected()) << "the protected text is no token";
    // A load is tried in spite of the failed state. It has to end as lsFailed before a request
    // goes out, which the empty list of received requests proves, and it must not replace the
    // state set at creation.
    std::unique_ptr<TSyncMetaItem> meta(LoadStorageMeta(&made));
    EXPECT_EQ(made.LoadState(), lsFailed);
    EXPECT_EQ(made.InitState(), syncInitOtherProblem);
    EXPECT_TRUE(Fake->Received().isEmpty());
    const QString logged = log.Sink->Entries.join(u'\n');
    EXPECT_TRUE(logged.contains(SyncText(sInfoDropboxSignInAgain))) << logged.toStdString();
    // The log may name the problem but neither the protected token nor the e-mail text, as both
    // belong to the account.
    EXPECT_FALSE(logged.contains(foreign));
    EXPECT_FALSE(logged.contains(Email));
}

TEST_F(DropBoxStorage, AnswersToTheSynchronisationCore)
{
    auto made = storage(account);
    EXPECT_FALSE(made->SupportsConflicts());
    EXPECT_FALSE(made->SupportsDirectLoad(nullptr));
    EXPECT_FALSE(made->SupportsDirectSave(nullptr));
    EXPECT_FALSE(made->IsReadOnly());
    // Each entry gives a type, whether its rows can be deleted and whether they can be saved.
    // Several types differ in the two: a vkBookText can be saved but not deleted, and a vkBookFile
    // neither.
    const struct
    {
        std::int32_t Type;
        bool Delete;
        bool Save;
    } types[] = { { vkBook, true, true }, { vkBookText, false, true }, { 10004, false, false },
        { 10008, false, false }, { vkBookFile, false, false }, { vkRepo, true, true },
        { vkRepoTime, false, true }, { vkRepoFile, false, true }, { vkBild, true, true },
        { vkWitterung, true, true }, { vkSonstige, true, true }, { 10124, false, true },
        { vkRepoBtlg, true, true }, { vkTalk2014, true, true }, { vkTalkBild, true, true },
        { 10204, false, true }, { vkTalk2017, true, true }, { vkTalkMail, true, true },
        { 10218, false, true }, { vkMVPlan, true, true }, { vkMVBild, true, true },
        { 10314, false, true }, { vkBookVHB411, true, true }, { vkVHB411Repo, false, true } };
    for (const auto &t : types) {
        SCOPED_TRACE(t.Type);
        // A type without a registered description falls back to the book's, so that the row is
        // never built on a null description. Such a row then reports the book's type, differs from
        // the entry and is skipped just below.
        TSyncTreeData row(TDataInfo::Get(t.Type) ? TDataInfo::Get(t.Type) : TDataInfo::Get(vkBook),
            nullptr, QUuid(), QUuid(), nullptr);
        if (row.TypeID() != t.Type)
            continue;
        EXPECT_EQ(made->SupportsDelete(&row), t.Delete);
        EXPECT_EQ(made->SupportsSave(t.Type), t.Save);
    }
    // Book-level external documents get the row note.
    TSyncTreeData document(TDataInfo::Get(vkBookFile), nullptr, QUuid(), QUuid(), nullptr);
    // This overload takes the row and not just its type, so besides answering false it can leave
    // the reason on the row as a note. The table above asks by type number, where there is no row
    // to write to.
    EXPECT_FALSE(made->SupportsSave(&document));
    EXPECT_EQ(document.Note(),
        QStringLiteral("Externe Dokumente ohne Rubrik sind in der Dropbox-Synchronisation nicht unterstützt."));
    // Contacts only from the host's year 2015 on.
    for (const int year : { 2014, 2015 }) {
        // The year holds for one turn of the loop only, as the scope object ends with it. 2014
        // gives false and 2015 true, so the limit itself is included.
        varnoktest::YearScope scope(year);
        EXPECT_EQ(made->SupportsSave(vkKontakt), year >= 2015) << year;
    }
    QStringList lines;
    made->DebugLog([&lines](const QString &Line) { lines << Line; });
    EXPECT_EQ(lines, QStringList({ SyncText(sLogNotSupported) }));
    std::int64_t id = 0;
    QUuid guid;
    QString name;
    EXPECT_EQ(made->SaveCaps(0, nullptr, nullptr, false, id, guid, name), syncCapsNone);
}

TEST_F(DropBoxStorage, TheTreeIsLoadedAgainWhenTheIndexOnTheServerIsNewer)
{
    dropboxtest::LogScope log;
    auto made = storage(account);
    EXPECT_TRUE(made->NeedMetaLoading()) << "not loaded yet";
    // Without books.meta the load still counts as done, so a first sync starts from an empty tree
    // and not from an error.
    std::unique_ptr<TSyncMetaItem> empty(LoadStorageMeta(made.get()));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(made->LoadState(), lsLoaded) << "no index: a loaded, empty tree";
    EXPECT_EQ(empty->ItemCount(), 0);
    EXPECT_FALSE(made->NeedMetaLoading()) << "still no index";

    // Another PC writes an index.
    {
        // A second storage on the same service stands for the other PC. The first one has no part
        // in this, so it can learn of the new index only by asking the server.
        auto other = storage(account);
        std::unique_ptr<TSyncMetaItem> root(LoadStorageMeta(other.get()));
        // The root is released to the storage, which takes it over; the unique_ptr must not delete
        // it as well. FinaliseSync then writes the index, as the check for books.meta confirms.
        other->ApplyAndBindRoot(root.release(), nullptr);
        other->FinaliseSync(nullptr);
    }
    ASSERT_TRUE(Fake->HasPath(QStringLiteral("/books.meta")));
    EXPECT_TRUE(made->NeedMetaLoading());
    std::unique_ptr<TSyncMetaItem> loaded(LoadStorageMeta(made.get()));
    ASSERT_NE(loaded, nullptr);
    EXPECT_GT(made->MetaEditTime(), 0);
    // The time kept from the load equals the one on the server, so nothing is loaded twice. Only a
    // strictly later time asks for a new load.
    EXPECT_FALSE(made->NeedMetaLoading()) << "the same server time";

    // A later server time, a deleted index, a failing service.
    const struct
    {
        // The answers for books.meta are injected, so the stored file stays as it is. A server
        // time in 2031 asks for a load and one in 2020 does not. A deleted index and a failing
        // service both answer false, so the tree already loaded is kept.
        const char *Name;
        int Status;
        QByteArray Body;
        bool Need;
    } cases[] = {
        { "later", 200,
            R"({".tag": "file", "name": "books.meta", "path_display": "/books.meta", "id": "id:1", "size": 3, "rev": "02", "server_modified": "2031-01-01T00:00:00Z", "client_modified": "2031-01-01T00:00:00Z"})",
            true },
        { "earlier", 200,
            R"({".tag": "file", "name": "books.meta", "path_display": "/books.meta", "id": "id:1", "size": 3, "rev": "02", "server_modified": "2020-01-01T00:00:00Z", "client_modified": "2020-01-01T00:00:00Z"})",
            false },
        { "gone", 409, R"({"error_summary": "path/not_found/", "error": {".tag": "path", "path": {".tag": "not_found"}}})", false },
        { "failing", 500, "oops", false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Replaces the injector of the case before. Only get_metadata is answered here; nullopt
        // leaves every other request to the fake's normal handling.
        Fake->SetInjector([&](const TReceived &Received) -> std::optional<TInjected> {
            if (Received.Path.endsWith("get_metadata"))
                return TInjected { c.Status, c.Body, "application/json", {} };
            return std::nullopt;
        });
        EXPECT_EQ(made->NeedMetaLoading(), c.Need);
    }
    // The question itself throws nothing when the service fails; the failure shows up in the log
    // under the method's name.
    EXPECT_TRUE(log.Sink->Entries.join(u'\n').contains(QStringLiteral("TSyncDropBoxStorage.NeedMetaLoading")));
}

TEST_F(DropBoxStorage, ADamagedOrForeignServerFailsTheLoadAndLogsNoSecret)
{
    // A valid index of an empty tree, built once. The cases with a foreign phrase and a short
    // download use it, so there the sealing or the length is the only thing wrong.
    const QByteArray index = [] {
        TDropBoxRecordCache cache;
        std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(nullptr));
        return TDropBoxFormats(cache, nullptr).WriteIndex(root.get());
    }();
    const struct
    {
        const char *Name;
        std::function<void(dropboxtest::TFakeDropbox &)> Spoil;
        TSyncLoadState State;
    } cases[] = {
        { "damaged index", [](dropboxtest::TFakeDropbox &F) {
             TEncryption cipher(Email);
             // Sealed with the right phrase, so deciphering works and the load has to fail at the
             // content, 40 equal bytes that form no index.
             F.AddFile(QStringLiteral("/books.meta"), TDropBoxFormats::Seal(cipher, QByteArray(40, '\x7f')));
         }, lsFailed },
        { "index under another e-mail text", [&](dropboxtest::TFakeDropbox &F) {
             TEncryption cipher(QStringLiteral("bob@site.example"));
             F.AddFile(QStringLiteral("/books.meta"), TDropBoxFormats::Seal(cipher, index));
         }, lsFailed },
        { "download cut short", [&](dropboxtest::TFakeDropbox &F) {
             TEncryption cipher(Email);
             const QByteArray whole = TDropBoxFormats::Seal(cipher, index);
             F.AddFile(QStringLiteral("/books.meta"), whole);
             // The bytes are captured by value, because the injector runs during the load, long
             // after this function and its local variable have ended. Half of the sealed file
             // arrives with status 200, so the cut has to be noticed from the data and not from
             // the status.
             F.SetInjector([whole](const TReceived &Received) -> std::optional<TInjected> {
                 if (Received.Path.endsWith("download"))
                     return TInjected { 200, whole.left(whole.size() / 2), "application/octet-stream", {} };
                 return std::nullopt;
             });
         }, lsFailed },
        { "a listing entry ../x and no index", [](dropboxtest::TFakeDropbox &F) {
             F.SetInjector([](const TReceived &Received) -> std::optional<TInjected> {
                 // The listing names an entry outside the folder. With no index present the load
                 // still succeeds with an empty tree, and the loop over the received requests
                 // checks that the name was not used in a path.
                 if (Received.Path.endsWith("list_folder"))
                     return TInjected { 200,
                         R"({"entries": [{".tag": "file", "name": "../x", "path_display": "/../x", "id": "id:x", "size": 1, "rev": "01", "server_modified": "2024-01-01T00:00:00Z", "client_modified": "2024-01-01T00:00:00Z"}], "cursor": "c", "has_more": false})",
                         "application/json", {} };
                 return std::nullopt;
             });
         }, lsLoaded },
        { "a listing that names the token and the e-mail text in its error", [](dropboxtest::TFakeDropbox &F) {
             F.SetInjector([](const TReceived &Received) -> std::optional<TInjected> {
                 // The service echoes the token and the e-mail text in its error. The error has to
                 // be logged for the failed load, but with both texts taken out.
                 if (Received.Path.endsWith("list_folder"))
                     return TInjected { 409,
                         R"({"error_summary": "path/malformed_path/ tok-7f3a ann@site.example", "error": {".tag": "path", "path": {".tag": "malformed_path"}}})",
                         "application/json", {} };
                 return std::nullopt;
             });
         }, lsFailed },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        dropboxtest::LogScope log;
        // Each case gets a new service, so files, injector and received requests of the case
        // before can't leak in. The new service knows no token yet, which is why it is added
        // again.
        Fake = std::make_unique<dropboxtest::TFakeDropbox>(Certificates->ServerCert(), Certificates->ServerKey());
        Fake->AddToken(QStringLiteral("tok-7f3a"));
        c.Spoil(*Fake);
        const QStringList before = Fake->FilePaths();
        auto made = storage(account);
        std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(made.get()));
        // The load is done in its single steps instead of through LoadStorageMeta, so the test
        // owns the root and can see that it stays empty even when the load fails halfway.
        made->InitiateLoadMeta();
        EXPECT_EQ(made->LoadMeta(false, root.get()), c.State);
        EXPECT_EQ(made->InitState(), c.State == lsFailed ? syncInitOtherProblem : syncInitOK);
        EXPECT_EQ(root->ItemCount(), 0);
        // A load that fails must not try to repair the folder: the file list has to be the same as
        // before it.
        EXPECT_EQ(Fake->FilePaths(), before) << "nothing written or deleted";
        for (const TReceived &received : Fake->Received())
            EXPECT_FALSE(received.ApiArg.contains("..") || received.Body.contains("\"/../"))
                << received.ApiArg.toStdString();
        const QString logged = log.Sink->Entries.join(u'\n');
        if (c.State == lsFailed) {
            EXPECT_TRUE(logged.contains(QStringLiteral("TSyncDropBoxStorage.LoadMeta"))) << logged.toStdString();
        }
        EXPECT_FALSE(logged.contains(QStringLiteral("tok-7f3a"))) << logged.toStdString();
        EXPECT_FALSE(logged.contains(Email)) << logged.toStdString();
    }
}

TEST_F(DropBoxStorage, RowsWhoseFilesAreMissingFailWithTheirPath)
{
    auto made = storage(account);
    Rows tree;
    TSyncMetaRefs refs(nullptr);
    // The service has no files at this point although the tree has a book row, so opening the row
    // has to fail with the path of the missing book file.
    made->InitiateSync(nullptr);
    // The book is on the Dropbox side, its folder is not.
    const QString bookFailure = failure([&] { made->Initiate(tree.book, &refs); });
    EXPECT_EQ(bookFailure,
        QStringLiteral("Die Daten aus der externen Datenquelle konnten nicht geöffnet werden. <- "
                       "Can't find File with Book-Data: ")
            + DropBoxBookPath(text(Book)));
    // Rows are finalised even when their Initiate failed, and this must not throw. The same holds
    // for the lost report further down.
    made->Finalise(tree.book, &refs);

    putBookWithReport();
    made->InitiateSync(nullptr);
    made->Initiate(tree.book, &refs);
    // A report folder without its item.data.
    const QUuid lostGuID(QStringLiteral("{0b000000-0000-4000-8000-0000000000ff}"));
    auto *lost = new TSyncTreeData(TDataInfo::Get(vkRepo), tree.book, lostGuID, lostGuID, nullptr);
    // Only the folder is created, without a file in it, so the report is found in the listing and
    // the failure comes from its missing item.data.
    Fake->AddFolder(QLatin1Char('/') + text(Book) + QLatin1Char('/') + text(lostGuID));
    // The book folder was listed before the report folder came: list it again.
    made->Finalise(tree.book, &refs);
    made->InitiateSync(nullptr);
    made->Initiate(tree.book, &refs);
    EXPECT_EQ(failure([&] { made->Initiate(lost, &refs); }),
        QStringLiteral("Die Daten aus der externen Datenquelle konnten nicht geöffnet werden. <- "
                       "Can't find File with Repo-Data: ")
            + DropBoxItemPath(text(Book), text(lostGuID)));
    made->Finalise(lost, &refs);
    // A record the cache does not hold.
    std::unique_ptr<TSyncFullData> missing(CreateVarnokFullData(vkWitterung));
    // The weather record does exist in the rubric file, but its group was never opened in this
    // test, so the cache does not hold it. LoadData reads from the cache only and does not fetch
    // the file by itself.
    missing->SetGuID(Weather);
    EXPECT_EQ(failure([&] { made->LoadData(missing.get(), &refs, false); }),
        QStringLiteral("Die Daten von der externen Datenquelle konnten nicht gelesen werden. <- "
                       "Can't find Data in canche."));
    // A report part while no report is cached.
    TSyncFullRepo part;
    // The only report opened here failed to load and was closed again, so there is no cached
    // report to take the part over.
    EXPECT_EQ(failure([&] { made->SaveData(&part, &refs, false); }),
        QStringLiteral("Die Daten konnten in der externen Datenquelle nicht gespeichert werden. <- "
                       "TSyncFullRepo should be cached... but it isn't."));
    made->Finalise(tree.book, &refs);
}

TEST_F(DropBoxStorage, DeletedPicturesLeaveTheRubricFileEvenWhenTheirFileIsGone)
{
    putBookWithReport();
    auto made = storage(account);
    Rows tree;
    TSyncMetaRefs refs(nullptr);
    open(*made, tree, refs);

    // Picture 1 has no file any more (not_found counts as deleted); picture 2's goes.
    refs.SetTreeItem(tree.picture);
    // The type is passed as an argument while the row comes from refs, so SetTreeItem has to be
    // called first. The service answers not_found for this picture's content, and the record has
    // to be removed all the same.
    made->DeleteData(vkBild, &refs);
    close(*made, tree, refs);
    TDropBoxRecordCache cache;
    TDropBoxFormats formats(cache, nullptr);
    const QString rubric = DropBoxDataFilePath(text(Book), text(Report), vkWitterung);
    formats.ReadRubricFile(*opened(rubric), vkWitterung, vkBild);
    // Of the three records written by putBookWithReport() the weather and Picture2 are left. The
    // file is read with a separate cache, so the count comes from the service and not from the
    // storage's memory.
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.Find(DropBoxDataKey(vkBild, text(Picture))), nullptr);
    // The same cache is used for the second reading; without this the two records from above would
    // still be counted.
    cache.Clear();

    // Deleting the rubric record deletes its remaining picture's content as well.
    Rows again;
    TSyncMetaRefs refs2(nullptr);
    // Opened again with new rows and new refs, so the storage works from the rubric file as
    // written by the first part.
    open(*made, again, refs2);
    refs2.SetTreeItem(again.weather);
    // Only the weather row is named. Picture2 points to it through its DataGuID, so its content
    // file and its record have to go too, which leaves 0 records.
    made->DeleteData(vkWitterung, &refs2);
    close(*made, again, refs2);
    EXPECT_FALSE(Fake->HasPath(DropBoxFilePath(vkBild, text(Book), text(Report), text(Picture2))));
    // The rubric file itself stays in the folder and remains readable with no records in it.
    formats.ReadRubricFile(*opened(rubric), vkWitterung, vkBild);
    EXPECT_EQ(cache.Count(), 0);
    // The book and report files were not changed, nothing outside the book folder touched.
    for (const QString &path : Fake->FilePaths())
        EXPECT_TRUE(path.startsWith(QLatin1Char('/') + text(Book) + QLatin1Char('/'))) << path.toStdString();
}

TEST_F(DropBoxStorage, ANumberChangedOutsideTheCachedReportIsWrittenAtOnce)
{
    putBookWithReport();
    auto made = storage(account);
    Rows tree;
    TSyncMetaRefs refs(nullptr);
    made->InitiateSync(nullptr);
    made->Initiate(tree.book, &refs);
    // Only the book is open, so the report is not cached and no later Finalise of a report row
    // could write the change. AdjustRepo has to read item.data, set number and sort and store it
    // again within the call.
    EXPECT_TRUE(made->AdjustRepo(Report, QStringLiteral("BT-9"), 4, true));
    TDropBoxRecordCache cache;
    TSyncFullRepo repo;
    // Read before the book is finalised, which proves that the change did not wait for the end of
    // the run.
    TDropBoxFormats(cache, nullptr).ReadRecordStream(*opened(DropBoxItemPath(text(Book), text(Report))), repo);
    EXPECT_EQ(repo.Nummer, QStringLiteral("BT-9"));
    EXPECT_EQ(repo.Sort(), 4);
    EXPECT_GT(repo.MyNumEdit.GetValue(), 0);
    // A report that has no folder answers false.
    EXPECT_FALSE(made->AdjustRepo(Picture, QStringLiteral("x"), 0, false));
    made->Finalise(tree.book, &refs);
}

TEST_F(DropBoxStorage, AFatalRowWritesNothingAndFinaliseSyncNoIndex)
{
    putBookWithReport();
    auto made = storage(account);
    Rows tree;
    TSyncMetaRefs refs(nullptr);
    open(*made, tree, refs);
    const QStringList before = Fake->FilePaths();
    const QString rubric = DropBoxDataFilePath(text(Book), text(Report), vkWitterung);
    const QByteArray rubricBefore = Fake->Content(rubric);
    refs.SetTreeItem(tree.picture);
    made->DeleteData(vkBild, &refs);
    // Set between the delete and the closing of the rows: the record is already gone from the
    // cache, but the rubric file has not been written yet. Finalise has to see the flag and leave
    // the file's bytes as they were.
    refs.Options().FHadFatalError = true;
    close(*made, tree, refs);
    // The list of paths alone would not be enough, since a rewritten rubric file keeps its path.
    // Picture has no content file either, so its delete can't show in that list.
    EXPECT_EQ(Fake->Content(rubric), rubricBefore);

    struct FatalProcess : TSyncProcess
    {
        // The flag is inherited and so can't be set in the initialiser list; it is assigned in the
        // body.
        FatalProcess() { FHadFatalError = true; }
        bool IsCanceled() override { return true; }
        void Cancel(bool, const QString &) override { }
    } process;
    // In a normal run this call writes books.meta, as the test of the newer index shows. After a
    // fatal error an index would describe a folder that was only partly updated.
    made->FinaliseSync(&process);
    EXPECT_EQ(Fake->FilePaths(), before) << "no books.meta after a fatal run";
}

namespace {

// The plan editor's conversion as a test plays it: the device format's head, then the source.
class MarkingConverter : public ISyncPlanConverter
{
public:
    QByteArray ToDeviceFormat(platform::rtl::TStream &Content) override
    {
        ++Calls;
        // Reads from the current position to the end, so the result depends on where the caller
        // left the stream. Calls lets the test see how often the storage converted.
        return devicePlan(Content.ReadBytes(Content.Size() - Content.Position()));
    }
    // Static, so a test can build a plan that is already in the device format, or an expected
    // result, without raising Calls. The head is the three values written first, and the body
    // follows unchanged.
    static QByteArray devicePlan(const QByteArray &Body)
    {
        platform::rtl::TMemoryStream out;
        out.WriteInt32(1);
        out.WriteUInt16(3);
        out.WriteInt32(DevicePlanMagic);
        out.Write(Body.constData(), Body.size());
        return out.Data();
    }
    int Calls = 0;
};

std::unique_ptr<TSyncFullMVPlan> planWith(const QUuid &GuID, const QByteArray &Content)
{
    auto plan = std::make_unique<TSyncFullMVPlan>();
    plan->SetGuID(GuID);
    auto stream = std::make_unique<platform::rtl::TMemoryStream>();
    stream->Write(Content.constData(), Content.size());
    // After writing, the stream stands at its end. A reader that starts from the current position,
    // such as ToDeviceFormat, would otherwise get an empty plan.
    stream->SetPosition(0);
    plan->SetFileContent(std::move(stream));
    return plan;
}

} // namespace

TEST_F(DropBoxStorage, PlansTravelInTheDeviceFormatAndWithoutAConverterTheRowFails)
{
    putBookWithReport();
    auto made = storage(account);
    Rows tree;
    auto *plans = new TSyncTreeData(TDataInfo::Get(10301), tree.book, QUuid(), QUuid(), nullptr);
    TSyncMetaRefs refs(nullptr);
    made->InitiateSync(nullptr);
    made->Initiate(tree.book, &refs);
    made->Initiate(plans, &refs);
    const QUuid device(QStringLiteral("{0b000000-0000-4000-8000-0000000000a1}"));
    const QUuid other(QStringLiteral("{0b000000-0000-4000-8000-0000000000a2}"));
    const QByteArray devicePlan = MarkingConverter::devicePlan("already on the device");
    // The length 32 is that of the text without its closing zero. It has to follow any change of
    // the text, or the array would be cut or read too far.
    const QByteArray hostPlan("a host plan file, no device head", 32);
    // Plans belong to the book and not to a report, so the report part of the path is left empty.
    const auto path = [](const QUuid &GuID) { return DropBoxFilePath(vkMVPlan, text(Book), QString(), text(GuID)); };

    // No converter bound: the host plan fails its row, nothing goes up; the device plan goes.
    SetSyncPlanConverter(nullptr);
    std::unique_ptr<TSyncFullMVPlan> unconverted = planWith(other, hostPlan);
    EXPECT_TRUE(failure([&] { made->SaveData(unconverted.get(), &refs, false); })
                    .startsWith(QStringLiteral("Die Daten konnten in der externen Datenquelle nicht "
                                               "gespeichert werden.")));
    // The failure has to come before the upload, otherwise the device would find a plan it can't
    // read.
    EXPECT_FALSE(Fake->HasPath(path(other)));
    std::unique_ptr<TSyncFullMVPlan> onDevice = planWith(device, devicePlan);
    // Still no converter is bound, yet this plan passes: its head marks it as being in the device
    // format, so there is nothing to convert.
    EXPECT_EQ(failure([&] { made->SaveData(onDevice.get(), &refs, false); }), QString());
    EXPECT_EQ(opened(path(device))->Data(), devicePlan) << "stored unchanged";

    // Held here as well as by the binding, so Calls can still be read after the converter has been
    // unbound.
    auto converter = std::make_shared<MarkingConverter>();
    SetSyncPlanConverter(converter);
    // The record that failed before is saved again unchanged, so a failed save must not have
    // spoiled its content.
    EXPECT_EQ(failure([&] { made->SaveData(unconverted.get(), &refs, false); }), QString());
    // The binding is global and would otherwise reach the tests that run after this one.
    SetSyncPlanConverter(nullptr);
    EXPECT_EQ(converter->Calls, 1);
    EXPECT_EQ(opened(path(other))->Data(), MarkingConverter::devicePlan(hostPlan));
    // Saving may have moved the position, so the stream is wound back before the comparison. The
    // conversion has to work on a copy: the record keeps the host plan, while the service holds
    // the device format.
    unconverted->FileContent()->SetPosition(0);
    EXPECT_EQ(unconverted->FileContent()->ReadBytes(unconverted->FileContent()->Size()), hostPlan)
        << "the record's own content stays";

    // The plans group's file lists both plans.
    made->Finalise(plans, &refs);
    made->Finalise(tree.book, &refs);
    TDropBoxRecordCache cache;
    TDropBoxFormats(cache, nullptr).ReadDataFile(*opened(DropBoxPlansPath(text(Book))), vkMVPlan, 0, nullptr, 0);
    // Two plans were saved in three attempts, so the failed one must not have left a second
    // record.
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_NE(cache.Find(DropBoxDataKey(vkMVPlan, text(device))), nullptr);
    EXPECT_NE(cache.Find(DropBoxDataKey(vkMVPlan, text(other))), nullptr);
}

TEST_F(DropBoxStorage, APictureLoadsFromTheCacheWithItsContentDownloaded)
{
    putBookWithReport();
    auto made = storage(account);
    Rows tree;
    TSyncMetaRefs refs(nullptr);
    open(*made, tree, refs);
    TSyncFullBild loaded;
    loaded.SetGuID(Picture2);
    // The record brings only its id. Its fields come from the cached rubric file and its content
    // from a download, so both the open group and the file on the service are needed.
    made->LoadData(&loaded, &refs, false);
    EXPECT_EQ(loaded.DataGuID, Weather) << "the record comes from the rubric file";
    ASSERT_NE(loaded.FileContent(), nullptr);
    loaded.FileContent()->SetPosition(0);
    EXPECT_EQ(loaded.FileContent()->ReadBytes(loaded.FileContent()->Size()), QByteArray("jpeg bytes"));
    // The other picture's file is gone: its load fails with the read-failure text.
    TSyncFullBild gone;
    gone.SetGuID(Picture);
    EXPECT_TRUE(failure([&] { made->LoadData(&gone, &refs, false); })
                    .startsWith(QStringLiteral("Die Daten von der externen Datenquelle konnten nicht "
                                               "gelesen werden. <- ")));
    // The report's own record comes from the cached report.
    TSyncFullRepo report;
    // No id is set beforehand: the report open at the moment supplies it together with the fields.
    made->LoadData(&report, &refs, false);
    EXPECT_EQ(report.GuID(), Report);
    EXPECT_EQ(report.Nummer, QStringLiteral("7"));
    close(*made, tree, refs);
    EXPECT_EQ(Fake->FilePaths().size(), 4) << "loading writes nothing";
}

TEST_F(DropBoxStorage, ANumberOf2017MinutesOutsideTheCacheRewritesTheWholeFile)
{
    putBookWithReport();
    const QUuid talkGuID(QStringLiteral("{0b000000-0000-4000-8000-0000000000c1}"));
    const QString path = DropBoxTalk2017Path(text(Book), text(talkGuID));
    {
        TDropBoxRecordCache cache;
        TDropBoxFormats formats(cache, nullptr);
        for (int i = 0; i < 2; ++i) {
            auto item = std::unique_ptr<TSyncFullDataVK>(CreateVarnokFullData(vkTalkItem2017));
            // The loop index goes into the first part of the id, giving 0b0000d0 and 0b0000d1. The
            // two items need different ids, as the cache finds its records by type and id.
            item->SetGuID(QUuid(0x0b0000d0u + std::uint32_t(i), 0, 0x4000, 0x80, 0, 0, 0, 0, 0, 0, 1));
            cache.Add(std::move(item));
        }
        TSyncFullTalk2017 talk;
        talk.SetGuID(talkGuID);
        talk.Nummer = QStringLiteral("P 1");
        // One file holds the head record of the minutes and the two cached items together. That is
        // why a change of the number alone has to write the items again too.
        put(path, formats.WriteDataFile(&talk, dbxTagTalk2017, false));
    }
    auto made = storage(account);
    Rows tree;
    TSyncMetaRefs refs(nullptr);
    made->InitiateSync(nullptr);
    made->Initiate(tree.book, &refs);
    // The minutes were not opened as a row, so AdjustTalk has to read the file, change the head
    // record and store everything within the call.
    EXPECT_TRUE(made->AdjustTalk(talkGuID, QStringLiteral("P 9"), 3, true));
    EXPECT_FALSE(made->AdjustTalk(Report, QStringLiteral("P 9"), 3, true)) << "no 2017.data there";
    made->Finalise(tree.book, &refs);

    TDropBoxRecordCache cache;
    TSyncFullTalk2017 read;
    TDropBoxFormats(cache, nullptr).ReadDataFile(*opened(path), vkTalkItem2017, vkTalkBild2017, &read, dbxTagTalk2017);
    EXPECT_EQ(read.Nummer, QStringLiteral("P 9"));
    EXPECT_EQ(read.Sort(), 3);
    // A rewrite from an empty cache would store the new number but lose the items, and this count
    // would then be 0.
    EXPECT_EQ(cache.Count(), 2) << "all items written back";
}

TEST_F(DropBoxStorage, AFailureOfTheServiceReachesTheRunWithoutTheAccountsSecrets)
{
    putBookWithReport();
    Fake->SetInjector([](const TReceived &Received) -> std::optional<TInjected> {
        // Limited to listings whose body holds the start of the test ids, so just the book's
        // folder fails and other listings are answered as usual.
        if (Received.Path.endsWith("list_folder") && Received.Body.contains("0b000000"))
            return TInjected { 409,
                R"({"error_summary": "path/malformed_path/ tok-7f3a ann@site.example", "error": {".tag": "path", "path": {".tag": "malformed_path"}}})",
                "application/json", {} };
        return std::nullopt;
    });
    auto made = storage(account);
    Rows tree;
    TSyncMetaRefs refs(nullptr);
    made->InitiateSync(nullptr);
    const QString failed = failure([&] { made->Initiate(tree.book, &refs); });
    EXPECT_TRUE(failed.startsWith(
        QStringLiteral("Die Daten aus der externen Datenquelle konnten nicht geöffnet werden. <- ")))
        << failed.toStdString();
    // The cause has to stay readable in the chain, so the message may not simply be dropped; only
    // the token and the e-mail text are taken out of it.
    EXPECT_TRUE(failed.contains(QStringLiteral("malformed_path"))) << failed.toStdString();
    EXPECT_FALSE(failed.contains(QStringLiteral("tok-7f3a"))) << failed.toStdString();
    EXPECT_FALSE(failed.contains(Email)) << failed.toStdString();
    made->Finalise(tree.book, &refs);
}
