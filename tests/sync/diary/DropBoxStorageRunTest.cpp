// Whole diary runs between the host's diary and a Dropbox folder played by the client tests'
// fake service over HTTPS on 127.0.0.1, as the library's window starts them: the host's book
// goes into an empty folder, which then holds exactly the folder layout's paths, each
// deciphering with openssl and reading with the folder's readers; a second storage on the same
// account finds the same tree; changes made in the folder cross back; a run made fatal leaves
// the index as it was; a refused upload fails its row.
#include "DiaryRunComparison.h"
#include "VarnokRubricDatabases.h"
#include "DropBoxFixture.h"

#include "sync/core/Encryption.h"
#include "sync/core/SyncAccountInfo.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/devices/SyncDropBoxAuth.h"
#include "sync/diary/DropBoxFormat.h"
#include "sync/diary/SyncDropBoxStorage.h"
#include "sync/diary/SyncDropBoxStorageLayout.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullProcessVK.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncMetaVK.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace varnoktest;
using dropboxtest::TInjected;
using dropboxtest::TReceived;

namespace {

const QString Email = QStringLiteral("ann@site.example");
const QUuid ReportA(QStringLiteral("{7a000000-0000-4000-8000-000000000001}"));
const QUuid ReportB(QStringLiteral("{7a000000-0000-4000-8000-000000000002}"));
const QUuid WeatherA(QStringLiteral("{7a000000-0000-4000-8000-0000000000a1}"));

QString text(const QUuid &GuID)
{
    return GuIDToText(GuID);
}

TSyncValues accountValues(const QString &Mail)
{
    TSyncValues values;
    values.AddOrSetValue(QStringLiteral("email"), Mail);
    values.AddOrSetValue(QStringLiteral("name"), QStringLiteral("Baustelle"));
    values.AddOrSetValue(QStringLiteral("type"), QStringLiteral("2"));
    return values;
}

// The content of a folder file deciphered by openssl with the cipher's key and vector.
QByteArray openssl(const QByteArray &Stored, const QString &Phrase)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("file.enc"));
    QFile out(in);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(Stored.mid(2));
    out.close();
    const QByteArray key
        = QCryptographicHash::hash(Phrase.toUtf8(), QCryptographicHash::Sha256).left(16).toHex();
    QProcess process;
    process.start(QStringLiteral("openssl"),
        { QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-128-cbc"),
            QStringLiteral("-nopad"), QStringLiteral("-K"), QString::fromLatin1(key),
            QStringLiteral("-iv"), QStringLiteral("5C19E07A3B8D42F6A0C7193E8B2D6F41"),
            QStringLiteral("-in"), in });
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    const QByteArray plain = process.readAllStandardOutput();
    return plain.left(plain.size() - std::uint8_t(Stored.at(1)));
}

// The diary's run that a test makes fatal once it has copied the report of a GUID.
class FatalRun : public TSyncFullProcessVK
{
public:
    FatalRun(TSyncTreeData *Root, TSyncProcessEvent Event, TSyncProgressBar *Bar,
        TSyncProgressTree *Tree, const QUuid &At)
        : TSyncFullProcessVK(Root, std::move(Event), Bar, Tree)
        , FAt(At)
    {
    }

protected:
    void BeforeInner(TSyncTreeData *Item, std::int32_t TypeID) override
    {
        TSyncFullProcessVK::BeforeInner(Item, TypeID);
        if (TypeID == vkRepo && Item->GuID() == FAt)
            Cancel(true, QStringLiteral("fatal for the test"));
    }

private:
    QUuid FAt;
};

class FatalSwitch : public TSynContextVK
{
public:
    std::unique_ptr<TSyncFullProcess> CreateProcess(TSyncTreeData *Root, TSyncProcessEvent Event,
        TSyncProgressBar *Bar, TSyncProgressTree *Tree) override
    {
        return std::make_unique<FatalRun>(Root, std::move(Event), Bar, Tree, at);
    }
    QUuid at;
};

} // namespace

class DropBoxStorageRun : public dropboxtest::DropBoxFixture
{
protected:
    void SetUp() override
    {
        DropBoxFixture::SetUp();
        c = std::make_unique<DiaryComparison>();
        c->addHostReport(ReportA, 0, QStringLiteral("B 1"), 1);
        c->addHostReport(ReportB, 1, QStringLiteral("B 2"), 2);
        c->dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
        withRubrics();
        // Report A gets a weather row.
        const qint64 report = c->dbs.Main().CalcInt64(
            QStringLiteral("SELECT [ID] FROM [Baubericht] WHERE [UniqueID]='%1'").arg(GuIDToString(ReportA)), 0);
        InsertRow(c->dbs.BookData(), QStringLiteral("Witterung"),
            { { QStringLiteral("TagebuchID"), 1 }, { QStringLiteral("BerichtID"), report },
                { QStringLiteral("UniqueID"), GuIDToString(WeatherA) },
                { QStringLiteral("LastChange"), db::VarFromDateTime(dateTime(2022, 3, 1, 9, 0, 0)) },
                { QStringLiteral("Reihenfolge"), 1 }, { QStringLiteral("Bewoelkung"), QStringLiteral("heiter") } });
    }
    void TearDown() override
    {
        c.reset();
        DropBoxFixture::TearDown();
    }

    // The rubric tables with the host's columns, then the meta columns again.
    void withRubrics()
    {
        for (const RubricTable &table : RubricTables)
            c->dbs.BookData().ExecSQL(
                QStringLiteral("DROP TABLE IF EXISTS [%1]").arg(QLatin1String(table.host)));
        CreateHostRubrics(c->dbs, true);
        AddMetaTables(c->dbs);
    }

    // Both sides into one comparison tree: the host and a new storage on the account.
    void load()
    {
        c->free();
        c->local = TAppContext::GetLocalStorage();
        c->other = std::make_unique<TSyncDropBoxStorage>(&account, QStringLiteral("DE"), Client());
        c->root = std::make_unique<TSyncTreeRoot>(&c->rootNode);
        c->root->SetLocalStorage(c->local.get());
        c->root->SetOtherStorage(c->other.get());
        for (TSyncStorage *storage : { c->local.get(), c->other.get() }) {
            TSyncMetaItem *meta = LoadStorageMeta(storage);
            ASSERT_TRUE(meta) << c->log->lines.join(QLatin1Char('\n')).toStdString();
            BindLoadedStorage(storage, meta, c->root.get());
        }
    }
    TSyncDropBoxStorage &storage() { return static_cast<TSyncDropBoxStorage &>(*c->other); }

    void runBook()
    {
        TSyncTreeData *book = c->bookRow(QStringLiteral("Haus 1"));
        ASSERT_NE(book, nullptr);
        c->autoSelect(book);
        c->progress.Clear();
        c->run();
    }
    QString outcome() const { return c->report().value(c->report().size() - 1); }
    std::string why() const
    {
        return (c->report().join(QLatin1Char('\n')) + QLatin1Char('\n')
            + c->log->lines.join(QLatin1Char('\n')))
            .toStdString();
    }

    std::unique_ptr<DiaryComparison> c;
    TSyncAccountInfo account { 0, 7, accountValues(Email), nullptr };
};

TEST_F(DropBoxStorageRun, TheHostsBookFillsAnEmptyFolderWithExactlyTheLayoutsPaths)
{
    load();
    EXPECT_EQ(c->other->LoadState(), lsLoaded) << "an empty folder is a loaded, empty tree";
    runBook();
    ASSERT_EQ(outcome(), QStringLiteral("Die Synchronisation wurde abgeschlossen.")) << why();

    const QString book = text(BookGuID);
    QStringList expected { QStringLiteral("/books.meta"), DropBoxBookPath(book),
        DropBoxItemPath(book, text(ReportA)), DropBoxItemPath(book, text(ReportB)),
        DropBoxDataFilePath(book, text(ReportA), vkWitterung) };
    expected.sort();
    EXPECT_EQ(Fake->FilePaths(), expected);

    // Every file is enciphered under the account's e-mail text and reads back.
    TEncryption cipher(Email);
    TDropBoxRecordCache cache;
    TDropBoxFormats formats(cache, GetVarnokDataContext());
    for (const QString &path : Fake->FilePaths()) {
        SCOPED_TRACE(path.toStdString());
        const QByteArray stored = Fake->Content(path);
        ASSERT_EQ(stored.at(0), 1);
        const QByteArray plain = openssl(stored, Email);
        ASSERT_FALSE(plain.isEmpty());
        EXPECT_EQ(TDropBoxFormats::Open(cipher, stored)->Data(), plain);
        std::unique_ptr<platform::rtl::TMemoryStream> stream = TDropBoxFormats::Open(cipher, stored);
        if (path == u"/books.meta") {
            std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(nullptr));
            EXPECT_NO_THROW(formats.ParseIndex(*stream, root.get()));
            EXPECT_GT(root->ItemCount(), 0);
        } else if (path.endsWith(u"/0001.data")) {
            formats.ReadRubricFile(*stream, vkWitterung, vkBild);
            ASSERT_EQ(cache.Count(), 1);
            EXPECT_EQ(cache.At(0)->GuID(), WeatherA);
            cache.Clear();
        } else if (path.endsWith(u"/item.data")) {
            TSyncFullRepo repo;
            EXPECT_NO_THROW(formats.ReadRecordStream(*stream, repo));
            EXPECT_TRUE(repo.GuID() == ReportA || repo.GuID() == ReportB);
        } else {
            TSyncFullBook read;
            EXPECT_NO_THROW(formats.ReadRecordStream(*stream, read));
            EXPECT_EQ(read.GuID(), BookGuID);
        }
    }

    // A second storage on the same account builds the same tree from the index: nothing is
    // left to do.
    load();
    EXPECT_EQ(c->differences(c->bookRow(QStringLiteral("Haus 1"))), QStringList()) << why();
}

TEST_F(DropBoxStorageRun, HostChangesReachTheFolderAndDeletedFoldersAreNoFailure)
{
    load();
    runBook();
    ASSERT_EQ(outcome(), QStringLiteral("Die Synchronisation wurde abgeschlossen.")) << why();

    // The host changes report B's author: the next run rewrites its item.data.
    const QString book = text(BookGuID);
    c->hostEdit(ReportB, QStringLiteral("Ersteller"), QStringLiteral("Meier"));
    load();
    runBook();
    ASSERT_EQ(outcome(), QStringLiteral("Die Synchronisation wurde abgeschlossen.")) << why();
    {
        TEncryption cipher(Email);
        TDropBoxRecordCache cache;
        TDropBoxFormats formats(cache, GetVarnokDataContext());
        TSyncFullRepo repo;
        formats.ReadRecordStream(
            *TDropBoxFormats::Open(cipher, Fake->Content(DropBoxItemPath(book, text(ReportB)))), repo);
        EXPECT_EQ(repo.Time().Ersteller, QStringLiteral("Meier"));
    }
    load();
    EXPECT_EQ(c->differences(c->bookRow(QStringLiteral("Haus 1"))), QStringList()) << why();

    // A report folder that is already gone: deleting it again is no failure.
    load();
    TSyncMetaItem *item = nullptr;
    TSyncTreeData *row = nullptr;
    ASSERT_TRUE(c->root->TryGetItem(vkRepo, ReportA, row));
    item = row->OtherItem();
    ASSERT_NE(item, nullptr);
    storage().DeleteRepo(item);
    EXPECT_FALSE(Fake->HasPath(QLatin1Char('/') + book + QLatin1Char('/') + text(ReportA)));
    EXPECT_NO_THROW(storage().DeleteRepo(item));
    EXPECT_TRUE(Fake->HasPath(DropBoxItemPath(book, text(ReportB))));
}

TEST_F(DropBoxStorageRun, AFatalRunLeavesTheIndexAsItWas)
{
    load();
    runBook();
    ASSERT_EQ(outcome(), QStringLiteral("Die Synchronisation wurde abgeschlossen.")) << why();
    const QByteArray index = Fake->Content(QStringLiteral("/books.meta"));

    // A third report on the host; the run turns fatal at it.
    const QUuid reportC(QStringLiteral("{7a000000-0000-4000-8000-000000000003}"));
    c->addHostReport(reportC, 2, QStringLiteral("B 3"), 3);
    FatalSwitch fatal;
    fatal.at = reportC;
    TSynContext *old = TAppContext::SynContext;
    TAppContext::SynContext = &fatal;
    load();
    runBook();
    TAppContext::SynContext = old;
    EXPECT_EQ(Fake->Content(QStringLiteral("/books.meta")), index) << why();
    EXPECT_FALSE(Fake->HasPath(DropBoxItemPath(text(BookGuID), text(reportC))));
}

TEST_F(DropBoxStorageRun, ARefusedUploadFailsItsRowAndTheRunSaysSo)
{
    const struct
    {
        const char *Name;
        int Status;
        QByteArray Body;
    } cases[] = {
        { "409 insufficient space", 409,
            R"({"error_summary": "path/insufficient_space/", "error": {".tag": "path", "reason": {".tag": "insufficient_space"}}})" },
        { "507", 507, "" },
        // The transfer ended by the client's own progress event: nothing comes back, nothing
        // is raised.
        { "ended by the progress event", 0, "" },
    };
    for (const auto &refusal : cases) {
        SCOPED_TRACE(refusal.Name);
        Fake = std::make_unique<dropboxtest::TFakeDropbox>(
            Certificates->ServerCert(), Certificates->ServerKey());
        Fake->AddToken(QStringLiteral("tok-7f3a"));
        const QString refused = DropBoxItemPath(text(BookGuID), text(ReportB));
        Fake->SetInjector([&](const TReceived &Received) -> std::optional<TInjected> {
            if (refusal.Status && Received.Path.contains("upload")
                && Received.ApiArg.contains(refused.toUtf8()))
                return TInjected { refusal.Status, refusal.Body, "application/json", {} };
            return std::nullopt;
        });
        load();
        if (!refusal.Status)
            storage().DropBox()->SetOnTransferProgress([&](TSyncDropBox &, const QString &Path,
                                                           TSyncDropBoxTask Task, std::int64_t,
                                                           std::int64_t, bool &Cancel) {
                if (Task == TSyncDropBoxTask::syncDropBoxUpload && Path.contains(text(ReportB)))
                    Cancel = true;
            });
        runBook();
        EXPECT_NE(outcome(), QStringLiteral("Die Synchronisation wurde abgeschlossen.")) << why();
        EXPECT_FALSE(Fake->HasPath(refused));
        EXPECT_TRUE(Fake->HasPath(DropBoxItemPath(text(BookGuID), text(ReportA))));
        EXPECT_TRUE(c->log->lines.join(QLatin1Char('\n'))
                        .contains(QStringLiteral("Der Vorgang auf der externen Datenquelle konnte "
                                                 "nicht abgeschlossen werden.")))
            << why();
    }
}

TEST_F(DropBoxStorageRun, AnExpiredTokenIsRefreshedMidRun)
{
    // The access token lasts a few calls; the refresh token gives a new one.
    Fake = std::make_unique<dropboxtest::TFakeDropbox>(
        Certificates->ServerCert(), Certificates->ServerKey());
    const QString redirect = QStringLiteral("http://127.0.0.1:57200/");
    const TDropBoxProofKey key = NewDropBoxProofKey();
    Fake->AddCode(QStringLiteral("code-1"), key.Challenge, redirect, 4);
    std::unique_ptr<TSyncDropBox> signedIn = TSyncDropBox::CreateByCode(
        QStringLiteral("code-1"), redirect, key.Verifier, QStringLiteral("de"), true, Settings());
    ASSERT_TRUE(signedIn);
    const QString first = signedIn->Token();
    c->free();
    c->local = TAppContext::GetLocalStorage();
    c->other = std::make_unique<TSyncDropBoxStorage>(&account, QStringLiteral("DE"), std::move(signedIn));
    c->root = std::make_unique<TSyncTreeRoot>(&c->rootNode);
    c->root->SetLocalStorage(c->local.get());
    c->root->SetOtherStorage(c->other.get());
    for (TSyncStorage *side : { c->local.get(), c->other.get() }) {
        TSyncMetaItem *meta = LoadStorageMeta(side);
        ASSERT_TRUE(meta) << why();
        BindLoadedStorage(side, meta, c->root.get());
    }
    runBook();
    EXPECT_EQ(outcome(), QStringLiteral("Die Synchronisation wurde abgeschlossen.")) << why();
    EXPECT_TRUE(Fake->HasPath(DropBoxItemPath(text(BookGuID), text(ReportB))));
    EXPECT_NE(storage().DropBox()->Token(), first);
}

TEST_F(DropBoxStorageRun, DeletingAReportAndABookTakesTheirFoldersAndNothingElse)
{
    load();
    runBook();
    ASSERT_EQ(outcome(), QStringLiteral("Die Synchronisation wurde abgeschlossen.")) << why();
    const QString book = text(BookGuID);
    Fake->AddFile(QStringLiteral("/elsewhere/keep.data"), "not the diary's");
    load();
    const auto deleteRow = [this](std::int32_t Type, const QUuid &GuID) {
        TSyncTreeData *row = nullptr;
        ASSERT_TRUE(c->root->TryGetItem(Type, GuID, row));
        ASSERT_NE(row->OtherItem(), nullptr);
        std::unique_ptr<TSyncMetaRefs> refs(storage().GetReferences());
        refs->SetData(row, row->OtherItem());
        storage().InitiateSync(nullptr);
        storage().DeleteData(Type, refs.get());
        EXPECT_EQ(row->OtherItem(), nullptr) << "the row drops its other side";
    };
    deleteRow(vkRepo, ReportA);
    EXPECT_FALSE(Fake->HasPath(DropBoxItemPath(book, text(ReportA))));
    EXPECT_FALSE(Fake->HasPath(DropBoxDataFilePath(book, text(ReportA), vkWitterung)));
    EXPECT_TRUE(Fake->HasPath(DropBoxItemPath(book, text(ReportB))));
    deleteRow(vkBook, BookGuID);
    EXPECT_EQ(Fake->FilePaths(), QStringList({ "/books.meta", "/elsewhere/keep.data" }));
    storage().FinaliseSync(nullptr);
    // The index written after the deletes lists no book.
    load();
    TSyncMetaItem *meta = c->other->MetaRoot();
    EXPECT_EQ(meta->ItemCount() ? meta->Items(0)->ItemCount() : 0, 0);
}

TEST_F(DropBoxStorageRun, AFolderFilledByOneHostFillsTheBookOfAnother)
{
    load();
    runBook();
    ASSERT_EQ(outcome(), QStringLiteral("Die Synchronisation wurde abgeschlossen.")) << why();

    // Another host with the same book and no reports yet.
    c.reset();
    c = std::make_unique<DiaryComparison>();
    c->dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
    withRubrics();
    ASSERT_EQ(c->dbs.MainRows(QStringLiteral("SELECT COUNT(*) FROM [Baubericht]")), QStringList({ "0" }));
    load();
    runBook();
    ASSERT_EQ(outcome(), QStringLiteral("Die Synchronisation wurde abgeschlossen.")) << why();
    EXPECT_EQ(c->dbs.MainRows(QStringLiteral(
                  "SELECT [UniqueID], [BerichtNummer], [Ersteller] FROM [Baubericht] ORDER BY [BerichtNummer]")),
        QStringList({ GuIDToString(ReportA) + QStringLiteral("|B 1|Schulze"),
            GuIDToString(ReportB) + QStringLiteral("|B 2|Schulze") }));
    {
        // The book's own file: the run closed the fixture's handle on it.
        auto bookFile = db::TDatabaseHandler::FromFile(db::dftSqlite, c->dbs.BookPath(1));
        db::TDatabaseQuery *q = bookFile->OpenSQL(QStringLiteral("SELECT [UniqueID], [Bewoelkung] FROM [Witterung]"), {});
        QStringList rows;
        for (; !q->Eof(); q->Next())
            rows << q->FieldAsString(0, QString()) + u'|' + q->FieldAsString(1, QString());
        q->Close();
        EXPECT_EQ(rows, QStringList({ GuIDToString(WeatherA) + QStringLiteral("|heiter") }));
    }
    load();
    EXPECT_EQ(c->differences(c->bookRow(QStringLiteral("Haus 1"))), QStringList()) << why();
}
