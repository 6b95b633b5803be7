// Whole diary runs between the host's diary and a Dropbox folder played by the client tests'
// fake service over HTTPS on 127.0.0.1, as the library's window starts them: the host's book
// goes into an empty folder, which then holds exactly the folder layout's paths, each
// deciphering with openssl and reading with the folder's readers; a second storage on the same
// account finds the same tree; changes made in the folder cross back; a run made fatal leaves
// the index as it was; a refused upload fails its row.
#include "DiaryRunComparison.h"
#include "DropBoxFixture.h"
#include "SyncFileStorageFixture.h"
#include "VarnokDefectDatabases.h"
#include "VarnokPictures.h"
#include "VarnokRubricDatabases.h"
#include "VarnokTalkDatabases.h"

#include "sync/core/Encryption.h"
#include "sync/core/SyncAccountInfo.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/devices/SyncDropBoxAuth.h"
#include "sync/diary/DropBoxFormat.h"
#include "sync/diary/SyncDropBoxStorage.h"
#include "sync/diary/SyncDropBoxStorageLayout.h"
#include "sync/diary/SyncFileStorage.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullKontakt.h"
#include "sync/diary/SyncFullMV.h"
#include "sync/diary/SyncFullProcessVK.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncFullRubrik.h"
#include "sync/diary/SyncFullTalk.h"
#include "sync/diary/SyncMetaVK.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <vector>

using namespace synchronisation;
using namespace varnoktest;
using dropboxtest::TInjected;
using dropboxtest::TReceived;
using filestoragetest::guidOf;
using filestoragetest::recordOf;
using filestoragetest::streamOf;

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
    if (Stored.size() < 2)
        return {};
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
    CancellingSwitch fatal;
    fatal.at = reportC;
    fatal.fatal = true;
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

// ---- a whole diary ------------------------------------------------------------------------
//
// A whole diary through a Dropbox folder and back. Host A holds a book with a daily report, its
// rubric rows and a picture, 2017 minutes with an item, attendee and distribution entry, and a
// defect with a marker and a picture, written by the host's own record writers (a run from a
// synchronisation file as a third diary program writes it); then, as the program adds them, a
// contact of the book, the defect's plan in the device format, an external file of a rubric, and
// in the second book, one of form reports, a form report with a content row.
// A run takes it into an empty folder, which then holds exactly the layout's paths, each
// deciphering with openssl; a second host with the same, empty book takes it from the folder
// (external files go one way only); an edit on the second host is to cross back to the first.
// Every record of both hosts and of the folder, written with the record writer, gives the same
// bytes outside what each side keeps apart, and every picture and plan the same content.

namespace {

// The records of a storage's tree by GUID, loaded each on its own and written with the record
// writer, with the content of its file when it has one.
struct Snapshot
{
    struct Row
    {
        std::int32_t type = 0;
        QByteArray bytes;
        QByteArray content;
        std::unique_ptr<TSyncFullDataVK> record;
    };
    std::map<QUuid, Row> rows;
};

void collect(TSyncMetaItem *Item, QList<TSyncMetaItem *> &Out)
{
    for (int i = 0; i < Item->ItemCount(); ++i) {
        TSyncMetaItem *child = Item->Items(i);
        if (!child->GuID().isNull())
            Out << child;
        collect(child, Out);
    }
}

QString chain(const std::exception &Ex)
{
    QString text = QString::fromUtf8(Ex.what());
    if (auto *e = dynamic_cast<const platform::rtl::Exception *>(&Ex); e && e->InnerException()) {
        try {
            std::rethrow_exception(e->InnerException());
        } catch (const std::exception &inner) {
            text += QStringLiteral(" <- ") + chain(inner);
        }
    }
    return text;
}

// What each side keeps on its own, cleared before the records are compared: the sorts, which
// each side sets itself (the numbering step of a run renumbers reports and minutes, a host gives
// a new row the sort after the last one of its parent), and the stamp of a number that the
// numbering step gave in the folder (the time it did so); a picture's file name, which the host
// makes from the picture's name while the folder keeps the content under the record's GUID;
// the GUIDs of a report's persons, which the host does not keep.
void keptApart(TSyncFullDataVK &Record)
{
    Record.SetSort(0);
    if (auto *picture = dynamic_cast<TSyncFullBild *>(&Record))
        picture->Path.clear();
    if (auto *talk = dynamic_cast<TSyncFullTalk2017 *>(&Record))
        talk->MyNumEdit = TNullableDateTime();
    if (auto *report = dynamic_cast<TSyncFullRepo *>(&Record)) {
        report->MyNumEdit = TNullableDateTime();
        report->Herr().SetGuID(QUuid());
        report->Leit().SetGuID(QUuid());
        report->Sige().SetGuID(QUuid());
    }
}

Snapshot snapshot(TSyncStorage &Storage, const QList<QUuid> &GuIDs)
{
    QList<TSyncMetaItem *> items;
    collect(Storage.MetaRoot(), items);
    Snapshot out;
    for (TSyncMetaItem *item : items) {
        if (!GuIDs.contains(item->GuID()))
            continue;
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(item->TypeID()).arg(item->GuID().toString()).toStdString());
        std::unique_ptr<TSyncFullData> record(CreateVarnokFullData(item->TypeID()));
        if (!record) {
            ADD_FAILURE() << "no record class";
            continue;
        }
        record->SetGuID(item->GuID());
        std::unique_ptr<TSyncMetaRefs> refs(Storage.GetReferences());
        refs->SetData(item->TreeData(), item);
        try {
            Storage.LoadData(record.get(), refs.get(), true);
        } catch (const std::exception &ex) {
            ADD_FAILURE() << chain(ex).toStdString();
            continue;
        }
        Snapshot::Row row;
        row.type = item->TypeID();
        row.record.reset(static_cast<TSyncFullDataVK *>(record.release()));
        keptApart(*row.record);
        row.bytes = streamOf(*row.record);
        if (row.record->FileContent())
            row.content = static_cast<platform::rtl::TMemoryStream *>(row.record->FileContent())->Data();
        out.rows[item->GuID()] = std::move(row);
    }
    return out;
}

// "<tag>: <payload> / <payload>" of the blocks that differ.
QStringList blockDifferences(const QByteArray &Left, const QByteArray &Right)
{
    const QList<Block> left = decode(Left);
    const QList<Block> right = decode(Right);
    QStringList out;
    for (int i = 0; i < std::max(left.size(), right.size()); ++i) {
        const QByteArray l = i < left.size() ? left[i].payload.toHex() : QByteArray("-");
        const QByteArray r = i < right.size() ? right[i].payload.toHex() : QByteArray("-");
        const int tag = i < left.size() ? left[i].tag : right[i].tag;
        if (l != r || (i < left.size() && i < right.size() && left[i].tag != right[i].tag))
            out << QStringLiteral("%1: %2 / %3").arg(tag).arg(QString::fromLatin1(l), QString::fromLatin1(r));
    }
    return out;
}

// Every GUID in both snapshots, with the same bytes and file content.
void expectSame(const Snapshot &Left, const Snapshot &Right, const QList<QUuid> &GuIDs)
{
    for (const QUuid &guid : GuIDs) {
        SCOPED_TRACE(guid.toString().toStdString());
        const auto l = Left.rows.find(guid);
        const auto r = Right.rows.find(guid);
        ASSERT_TRUE(l != Left.rows.end());
        ASSERT_TRUE(r != Right.rows.end());
        EXPECT_EQ(l->second.type, r->second.type);
        EXPECT_EQ(blockDifferences(l->second.bytes, r->second.bytes), QStringList());
        EXPECT_EQ(l->second.content, r->second.content);
    }
}

} // namespace

class DropBoxStorageWholeRun : public dropboxtest::DropBoxFixture
{
protected:
    void TearDown() override
    {
        // Each host restores what the one before it had set.
        for (auto it = hosts.rbegin(); it != hosts.rend(); ++it)
            it->reset();
        DropBoxFixture::TearDown();
    }

    // A host of a year (2022 unless told) with every table of the content below that the year
    // has, and no report yet; the current one.
    void newHost(int Year = 2022)
    {
        if (c)
            c->free();
        hosts.push_back(std::make_unique<DiaryComparison>(31, Year));
        c = hosts.back().get();
        c->dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
        db::TDatabaseHandler &book = c->dbs.BookData();
        for (const RubricTable &table : RubricTables)
            book.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS [%1]").arg(QLatin1String(table.host)));
        for (const char *table : { "Mangel_Plan", "Mangel_Erfassung", "Mangel_Marker", "RubrikBilder", "BesprechungsProtokollBilder",
                 "ProtokollBesprechungsDetails", "ProtokollVerteiler", "Inhalt411" })
            book.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS [%1]").arg(QLatin1String(table)));
        for (const char *table : TalkPersonTables)
            book.ExecSQL(QStringLiteral("DROP TABLE IF EXISTS [%1]").arg(QLatin1String(table)));
        CreateHostRubrics(c->dbs, Year >= 2019);
        CreateHostTalks(c->dbs, true);
        CreateHostDefects(c->dbs, Year >= 2019);
        if (Year >= 2017) {
            CreateHostForms(c->dbs);
            // The second book is one of form reports.
            c->dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [Art]=CASE WHEN [ID]=2 THEN 1 ELSE 0 END"));
        }
        // The pictures of rubric rows and defects, and those of minutes.
        for (const char *table : { "RubrikBilder", "BesprechungsProtokollBilder" })
            book.ExecSQL(QStringLiteral(
                "CREATE TABLE [%1] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [Guid] TEXT, "
                "[LastChange] DATETIME, [Reihenfolge] INTEGER, [Caption] TEXT, [Pfad] TEXT, "
                "[Beschreibung] TEXT, [RubrikID] INTEGER, [Fotos] BLOB, [Vorschaubild] BLOB, "
                "[TagebuchID] INTEGER, [BerichtID] INTEGER, [ProtokollID] INTEGER, [DS_ID] INTEGER, "
                "[Bilddatum] DATETIME)").arg(QLatin1String(table)));
        AddMetaTables(c->dbs);
        SetVarnokDataContext(&c->dbs.HostContext());
        if (Year < 2017)
            return;
        auto forms = db::TDatabaseHandler::FromFile(db::dftSqlite, c->dbs.BookPath(2));
        for (const char *column : { "Firma", "Arbeitskraft", "Arbeitsfortschritt" })
            if (!forms->FieldExists(QStringLiteral("Inhalt411"), QLatin1String(column)))
                forms->ExecSQL(QStringLiteral("ALTER TABLE [Inhalt411] ADD COLUMN [%1] BLOB").arg(QLatin1String(column)));
        SetVarnokDataContext(&c->dbs.HostContext());
    }

    // Host and other side bound into one comparison tree.
    void bind(std::unique_ptr<TSyncStorage> Other)
    {
        c->free();
        c->local = TAppContext::GetLocalStorage();
        c->other = std::move(Other);
        c->root = std::make_unique<TSyncTreeRoot>(&c->rootNode);
        c->root->SetLocalStorage(c->local.get());
        c->root->SetOtherStorage(c->other.get());
        for (TSyncStorage *storage : { c->local.get(), c->other.get() }) {
            TSyncMetaItem *meta = LoadStorageMeta(storage);
            ASSERT_TRUE(meta) << why();
            BindLoadedStorage(storage, meta, c->root.get());
        }
    }
    void bindDropBox()
    {
        bind(std::make_unique<TSyncDropBoxStorage>(&account, QStringLiteral("DE"), Client()));
    }
    // The diary's book, with Forms the book of form reports too.
    void runBook(bool Forms = false)
    {
        for (const QString &name : Forms ? QStringList({ "Haus 1", "Haus 2" }) : QStringList({ "Haus 1" })) {
            TSyncTreeData *book = c->bookRow(name);
            ASSERT_NE(book, nullptr) << name.toStdString() << '\n' << why();
            c->autoSelect(book);
        }
        c->progress.Clear();
        c->run();
        ASSERT_EQ(c->report().value(c->report().size() - 1),
            QStringLiteral("Die Synchronisation wurde abgeschlossen."))
            << why();
    }
    std::string why() const
    {
        return (c->report().join(QLatin1Char('\n')) + QLatin1Char('\n')
            + c->log->lines.join(QLatin1Char('\n')))
            .toStdString();
    }

    // A run of the diary's book between the current host and the folder; afterwards both sides
    // are alike.
    void runThroughFolder(bool Forms = false)
    {
        bindDropBox();
        runBook(Forms);
        if (HasFatalFailure())
            return;
        bindDropBox();
        EXPECT_EQ(c->differences(c->bookRow(QStringLiteral("Haus 1"))), QStringList()) << why();
    }

    // Host A takes the diary's book from a synchronisation file of a third diary program, with
    // what Fill writes below the book's row (given that row's ID in the file).
    void importFromFile(const std::function<void(filestoragetest::SyncFileWriter &, qint64)> &Fill)
    {
        const QString path = QDir(c->dbs.Folder()).filePath(QStringLiteral("Export.db3"));
        {
            filestoragetest::SyncFileWriter file(path);
            std::unique_ptr<TSyncFullDataVK> bookRecord = recordOf(vkBook, 1);
            auto *book = static_cast<TSyncFullBook *>(bookRecord.get());
            book->SetGuID(BookGuID);
            book->Name = QStringLiteral("Haus 1");
            Fill(file, file.Add(0, *book));
        }
        std::unique_ptr<TSyncStorage> source(TSyncFileStorage::FromPath(path));
        ASSERT_TRUE(source);
        bind(std::move(source));
        runBook();
    }

    // Every file of the folder deciphers with openssl to what the folder's reader gives.
    void expectFolderDeciphers()
    {
        TEncryption cipher(Email);
        for (const QString &path : Fake->FilePaths()) {
            SCOPED_TRACE(path.toStdString());
            const QByteArray stored = Fake->Content(path);
            ASSERT_EQ(stored.at(0), 1);
            const QByteArray plain = openssl(stored, Email);
            EXPECT_EQ(TDropBoxFormats::Open(cipher, stored)->Data(), plain);
            EXPECT_FALSE(plain.isEmpty());
        }
    }

    // A picture of a type below a row of the file, with its content.
    static void addPicture(filestoragetest::SyncFileWriter &File, qint64 Parent, std::int32_t Type, int N,
        const QString &Name, const QByteArray &Content, const QUuid &DataGuID = QUuid())
    {
        std::unique_ptr<TSyncFullDataVK> record = recordOf(Type, N);
        auto *picture = static_cast<TSyncFullBild *>(record.get());
        picture->Name = Name;
        picture->Path = Name;
        picture->Size = Content.size();
        picture->DataGuID = DataGuID;
        File.File(File.Add(Parent, *record), Content);
    }

    // The content of host A, from a synchronisation file of a third diary program.
    void fillFromFile()
    {
        importFromFile([this](filestoragetest::SyncFileWriter &file, qint64 diary) {
            std::unique_ptr<TSyncFullDataVK> reportRecord = recordOf(vkRepo, 2);
            auto *report = static_cast<TSyncFullRepo *>(reportRecord.get());
            report->Nummer = QStringLiteral("BT-7");
            report->Time().Datum = TNullableDateTime(45100);
            report->Time().Von = TNullableDateTime(45100.25);
            report->Time().Bis = TNullableDateTime(45100.75);
            report->Time().Ersteller = QStringLiteral("Schulze");
            report->Herr().HasKontakt = true;
            report->Herr().SetGuID(guidOf(3));
            report->Herr().Kontakt_Name = QStringLiteral("Meier");
            const platform::rtl::TDateTime changed = 45000.75;
            report->SetMyEdit(changed);
            report->HasNumEdit = true;
            report->MyNumEdit = TNullableDateTime(changed);
            report->PcNumEdit = TNullableDateTime(changed);
            report->Time().HasEdits = true;
            report->Time().SetMyEdit(changed);
            report->Time().SetPcEdit(TNullableDateTime(changed));
            report->Herr().SetMyEdit(changed);
            report->Herr().SetPcEdit(TNullableDateTime(changed));
            report->HasBezeichnung = true;
            report->Bezeichnung = QStringLiteral("Dach");
            const qint64 repo = file.Add(diary, *report);
            crossed << guidOf(2);
            const struct
            {
                int number;
                std::int32_t type;
                int n;
            } rows[] = { { 1, vkWitterung, 10 }, { 2, vkBegehung, 11 }, { 4, vkLeistung, 12 },
                { 8, vkMangel, 13 }, { 11, vkBaustoff, 14 } };
            for (const auto &r : rows) {
                const qint64 group = file.Rubrik(repo, r.number);
                std::unique_ptr<TSyncFullDataVK> row = recordOf(r.type, r.n);
                if (auto *contact = dynamic_cast<TSyncFullRubrikKontakt *>(row.get()))
                    contact->HasMobile = contact->HasFirma = contact->HasDataEx2 = true;
                row->HasGewerk = true;
                const qint64 id = file.Add(group, *row);
                crossed << guidOf(r.n);
                if (r.type == vkWitterung) {
                    // The weather row's picture.
                    addPicture(file, id, vkBild, 20, QStringLiteral("Baugrube.jpg"), photo);
                    crossed << guidOf(20);
                }
            }

            std::unique_ptr<TSyncFullDataVK> talkRecord = recordOf(vkTalk2017, 30);
            static_cast<TSyncFullTalk2017 *>(talkRecord.get())->HasBezeichnung = true;
            static_cast<TSyncFullTalk2017 *>(talkRecord.get())->HasVonBis = true;
            const qint64 talk = file.Add(diary, *talkRecord);
            file.Add(talk, *recordOf(vkTalkItem2017, 31));
            file.Add(talk, *recordOf(vkTalkHerr, 32));
            file.Add(talk, *recordOf(vkTalkMail, 33));
            crossed << guidOf(30) << guidOf(31) << guidOf(32) << guidOf(33);

            std::unique_ptr<TSyncFullDataVK> defectRecord = recordOf(vkMVMangel, 40);
            static_cast<TSyncFullMVMangel *>(defectRecord.get())->HasDataEx2 = true;
            const qint64 defect = file.Add(diary, *defectRecord);
            std::unique_ptr<TSyncFullDataVK> marker = recordOf(vkMVMarker, 41);
            static_cast<TSyncFullMVMarker *>(marker.get())->HasDataEx1 = true;
            file.Add(defect, *marker);
            addPicture(file, defect, vkMVBild, 42, QStringLiteral("Riss.jpg"), defectPhoto, guidOf(40));
            crossed << guidOf(40) << guidOf(41) << guidOf(42);
        });
        if (HasFatalFailure())
            return;

        // What the program adds itself: a contact of the book, the plan the defect lies on, in
        // the device format, and an external file of the inspection rubric.
        // The book's own file: the run closed the fixture's handle on it.
        auto bookFile = db::TDatabaseHandler::FromFile(db::dftSqlite, c->dbs.BookPath(1));
        db::TDatabaseHandler &data = *bookFile;
        const QVariant stamp = db::VarFromDateTime(dateTime(2023, 5, 2, 10, 0, 0));
        InsertRow(data, QStringLiteral("Firmen"),
            { { QStringLiteral("UniqueID"), GuIDToString(guidOf(50)) },
                { QStringLiteral("LastChange"), stamp }, { QStringLiteral("TagebuchID"), 1 },
                { QStringLiteral("Firma"), QStringLiteral("Bau GmbH") },
                { QStringLiteral("Name"), QStringLiteral("Krause") },
                { QStringLiteral("Vorname"), QStringLiteral("Eva") },
                { QStringLiteral("EMail"), QStringLiteral("krause@bau.example") },
                { QStringLiteral("Telefon"), QStringLiteral("030 1234") } });
        const qint64 planID = InsertRow(data, QStringLiteral("Mangel_Plan"),
            { { QStringLiteral("UniqueID"), GuIDToString(guidOf(51)) },
                { QStringLiteral("LastChange"), stamp }, { QStringLiteral("Reihenfolge"), 0 },
                { QStringLiteral("TagebuchID"), 1 }, { QStringLiteral("Bezeichnung"), QStringLiteral("EG") },
                { QStringLiteral("PlanData"), plan() } });
        data.ExecSQL(QStringLiteral("UPDATE [Mangel_Erfassung] SET [PlanID]=:p1"), { planID });
        data.ExecSQL(QStringLiteral("UPDATE [Mangel_Marker] SET [PlanID]=:p1"), { planID });
        crossed << guidOf(50) << guidOf(51);
        const QString document = QDir(c->dbs.Folder()).filePath(QStringLiteral("Statik.pdf"));
        QFile out(document);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(externalFile);
        out.close();
        const qint64 report = c->dbs.Main().CalcInt64(
            QStringLiteral("SELECT [ID] FROM [Baubericht] WHERE [UniqueID]='%1'").arg(GuIDToString(guidOf(2))), 0);
        InsertRow(data, QStringLiteral("ExterneDokumente"),
            { { QStringLiteral("UniqueID"), GuIDToString(guidOf(52)) },
                { QStringLiteral("LastChange"), stamp }, { QStringLiteral("DokumentName"), QStringLiteral("Statik.pdf") },
                { QStringLiteral("Pfad"), document }, { QStringLiteral("BerichtID"), report },
                { QStringLiteral("RubrikID"), 2 }, { QStringLiteral("TagebuchID"), 1 } });

        // A form report with a content row in the second book.
        const qint64 form = InsertRow(c->dbs.Main(), QStringLiteral("Baubericht"),
            { { QStringLiteral("TagebuchID"), 2 }, { QStringLiteral("UniqueID"), GuIDToString(guidOf(60)) },
                { QStringLiteral("LastChange"), stamp }, { QStringLiteral("Reihenfolge"), 0 },
                { QStringLiteral("BerichtNummer"), QStringLiteral("FB-1") },
                { QStringLiteral("Datum"), db::VarFromDateTime(dateTime(2023, 5, 3, 0, 0, 0)) },
                { QStringLiteral("Datum2"), QStringLiteral("Mittwoch") }, { QStringLiteral("Art"), 1 },
                { QStringLiteral("Auftraggeber"), QStringLiteral("Stadt") },
                { QStringLiteral("Bearbeiter"), QStringLiteral("Schulze") },
                { QStringLiteral("Wetter"), QStringLiteral("sonnig") } });
        auto formBook = db::TDatabaseHandler::FromFile(db::dftSqlite, c->dbs.BookPath(2));
        InsertRow(*formBook, QStringLiteral("Inhalt411"),
            { { QStringLiteral("TagebuchID"), 2 }, { QStringLiteral("BerichtID"), form },
                { QStringLiteral("UniqueID"), GuIDToString(guidOf(61)) }, { QStringLiteral("LastChange"), stamp },
                { QStringLiteral("Reihenfolge"), 0 }, { QStringLiteral("Firma"), QStringLiteral("Bau GmbH") },
                { QStringLiteral("Arbeitskraft"), QStringLiteral("3 Maurer") },
                { QStringLiteral("Arbeitsfortschritt"), QStringLiteral("Rohbau 40 %") } });
        crossed << guidOf(60) << guidOf(61);
    }
    // A plan in the device format: its head and a few bytes of drawing.
    static QByteArray plan() { return QByteArray::fromHex("ea0300000300bb4b4201") + QByteArray("Grundriss EG"); }

    // Host A is filled, runs into the empty folder, and host B, with the same empty book,
    // takes everything from there; host B is the current host afterwards.
    void crossToSecondHost()
    {
        newHost();
        fillFromFile();
        if (HasFatalFailure())
            return;

        // Host A into the empty folder.
        runThroughFolder(true);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(c->differences(c->bookRow(QStringLiteral("Haus 2"))), QStringList()) << why();
        const Snapshot hostA = snapshot(*c->local, crossed);
        const Snapshot folder = snapshot(*c->other, crossed);
        expectSame(hostA, folder, crossed);

        // The folder's files: each deciphers with openssl; the pictures' contents are the hosts'.
        const QString book = GuIDToText(BookGuID);
        expectFolderDeciphers();
        EXPECT_EQ(openssl(Fake->Content(QStringLiteral("/%1/%2/%3.bild")
                                            .arg(book, GuIDToText(guidOf(2)), GuIDToText(guidOf(20)))), Email),
            photo);
        EXPECT_EQ(openssl(Fake->Content(QStringLiteral("/%1/%2/%3.bild")
                                            .arg(book, GuIDToText(guidOf(40)), GuIDToText(guidOf(42)))), Email),
            defectPhoto);
        EXPECT_EQ(openssl(Fake->Content(QStringLiteral("/%1/%2.plan").arg(book, GuIDToText(guidOf(51)))), Email),
            plan());
        EXPECT_EQ(openssl(Fake->Content(QStringLiteral("/%1/%2/%3.file")
                                            .arg(book, GuIDToText(guidOf(2)), GuIDToText(guidOf(52)))), Email),
            externalFile);
        QStringList layout { QStringLiteral("/books.meta"), DropBoxBookPath(book),
            QStringLiteral("/%1/%1.adds").arg(book), QStringLiteral("/%1/%1.mvpl").arg(book),
            QStringLiteral("/%1/%2.plan").arg(book, GuIDToText(guidOf(51))),
            DropBoxItemPath(book, GuIDToText(guidOf(2))),
            QStringLiteral("/%1/%2/%3.bild").arg(book, GuIDToText(guidOf(2)), GuIDToText(guidOf(20))),
            QStringLiteral("/%1/%2/%3.file").arg(book, GuIDToText(guidOf(2)), GuIDToText(guidOf(52))),
            DropBoxTalk2017Path(book, GuIDToText(guidOf(30))),
            DropBoxItemPath(book, GuIDToText(guidOf(40))),
            QStringLiteral("/%1/%2/%3.bild").arg(book, GuIDToText(guidOf(40)), GuIDToText(guidOf(42))) };
        for (const std::int32_t type : { vkWitterung, vkBegehung, vkLeistung, vkMangel, vkBaustoff })
            layout << DropBoxDataFilePath(book, GuIDToText(guidOf(2)), type);
        const QString forms = GuIDToText(OtherBookGuID);
        layout << DropBoxBookPath(forms) << QStringLiteral("/%1/%2.data").arg(forms, GuIDToText(guidOf(60)));
        layout.sort();
        EXPECT_EQ(Fake->FilePaths(), layout);

        // Host B, with the same book and nothing in it, takes everything from the folder.
        newHost();
        runThroughFolder(true);
        if (HasFatalFailure())
            return;
        expectSame(hostA, snapshot(*c->local, crossed), crossed);
    }

    // Another host becomes the current one.
    void use(DiaryComparison *Host)
    {
        c->free();
        c = Host;
        SetVarnokDataContext(&c->dbs.HostContext());
        TAppContext::SynContext = &c->diarySwitch;
        SetSyncLogSink(c->log);
    }

    std::vector<std::unique_ptr<DiaryComparison>> hosts;
    DiaryComparison *c = nullptr;
    TSyncAccountInfo account { 0, 7, accountValues(Email), nullptr };
    PictureScope pictures;
    const QByteArray photo = TestJpeg(64, 48, 0);
    const QByteArray defectPhoto = TestJpeg(32, 32, 0);
    const QByteArray externalFile = QByteArray("%PDF-1.4 Statik\n", 16) + QByteArray(3000, 'x');
    QList<QUuid> crossed;
};

TEST_F(DropBoxStorageWholeRun, AWholeDiaryGoesThroughAnEmptyFolderIntoAnEmptyHostByteEqual)
{
    crossToSecondHost();
}

// Minutes of the 2014 form, which a host keeps up to its year version 2016: attendees and the
// distribution list as free texts, an item and a picture, made on a 2016 host by a run from a
// synchronisation file of a third diary program; through an empty folder into a second 2016
// host with the same, empty book.
TEST_F(DropBoxStorageWholeRun, MinutesOfThe2014FormGoThroughAnEmptyFolderIntoAnEmptyHostOfTheirYear)
{
    const QByteArray talkPhoto = TestJpeg(40, 30, 0);
    newHost(2016);
    importFromFile([&](filestoragetest::SyncFileWriter &file, qint64 diary) {
        std::unique_ptr<TSyncFullDataVK> talkRecord = recordOf(vkTalk2014, 70);
        auto *talk = static_cast<TSyncFullTalk2014 *>(talkRecord.get());
        talk->Nummer = 3;
        talk->Datum = TNullableDateTime(45100);
        talk->Name = QStringLiteral("Baubesprechung");
        talk->Vorhaben = QStringLiteral("Neubau Haus 1");
        talk->Bauleiter = QStringLiteral("Krause");
        talk->Bauherr = QStringLiteral("Stadt, Herr Lenz");
        talk->Firmen = QStringLiteral("Bau GmbH; Dach KG");
        talk->Weitere = QStringLiteral("Statiker Ohm\nVermesser Jung");
        talk->Notizen = QStringLiteral("Nächster Termin in zwei Wochen");
        talk->Verteiler = QStringLiteral("krause@bau.example; lenz@stadt.example");
        const qint64 minutes = file.Add(diary, *talk);

        std::unique_ptr<TSyncFullDataVK> itemRecord = recordOf(vkTalkItem, 71);
        auto *item = static_cast<TSyncFullTalkItem *>(itemRecord.get());
        item->Nummer = QStringLiteral("1.1");
        item->Datum = QStringLiteral("KW 23");
        item->Firma = QStringLiteral("Bau GmbH");
        item->Inhalt = QStringLiteral("Baugrube sichern");
        item->Erledigt = true;
        item->HasStand = true;
        item->Stand = QStringLiteral("in Arbeit");
        file.Add(minutes, *item);

        addPicture(file, minutes, vkTalkBild, 72, QStringLiteral("Termin.jpg"), talkPhoto);
        crossed << guidOf(70) << guidOf(71) << guidOf(72);
    });
    if (HasFatalFailure())
        return;
    // The minutes as the host keeps them, and their item.
    const auto hostRows = [this] {
        auto bookFile = db::TDatabaseHandler::FromFile(db::dftSqlite, c->dbs.BookPath(1));
        QStringList rows = c->dbs.MainRows(QStringLiteral(
            "SELECT [ProtokollNummer], [Bemerkung], [AnwesendBauleitung], [AnwesendBauherr], "
            "[AnwesendFirmen], CAST([WeitereAnwesende] AS TEXT), CAST([Verteiler] AS TEXT) "
            "FROM [BesprechungsProtokoll]"));
        db::TDatabaseQuery *q = bookFile->OpenSQL(QStringLiteral(
            "SELECT [Nummer], [Frist], CAST([BesprochenMit] AS TEXT), CAST([Inhalt] AS TEXT), "
            "[Erledigt], CAST([Stand] AS TEXT) FROM [BesprechungsProtokollDaten]"), {});
        for (; !q->Eof(); q->Next()) {
            QStringList columns;
            for (int i = 0; i < q->FieldCount(); ++i)
                columns << q->FieldAsString(i, QStringLiteral("<NULL>"));
            rows << columns.join(QLatin1Char('|'));
        }
        q->Close();
        return rows;
    };
    const QStringList kept { QStringLiteral("3|Baubesprechung|Krause|Stadt, Herr Lenz|Bau GmbH; Dach KG|"
                                            "Statiker Ohm\nVermesser Jung|krause@bau.example; lenz@stadt.example"),
        QStringLiteral("1.1|KW 23|Bau GmbH|Baugrube sichern|1|in Arbeit") };
    EXPECT_EQ(hostRows(), kept) << why();

    // Host A into the empty folder.
    runThroughFolder();
    if (HasFatalFailure())
        return;
    const Snapshot hostA = snapshot(*c->local, crossed);
    expectSame(hostA, snapshot(*c->other, crossed), crossed);
    {
        const auto talk = hostA.rows.find(guidOf(70));
        ASSERT_TRUE(talk != hostA.rows.end());
        const auto &record = static_cast<const TSyncFullTalk2014 &>(*talk->second.record);
        EXPECT_EQ(record.Weitere, QStringLiteral("Statiker Ohm\nVermesser Jung"));
        EXPECT_EQ(record.Verteiler, QStringLiteral("krause@bau.example; lenz@stadt.example"));
    }

    // The folder holds exactly the layout's paths, each deciphering with openssl.
    const QString book = GuIDToText(BookGuID);
    const QString minutes = GuIDToText(guidOf(70));
    QStringList layout { QStringLiteral("/books.meta"), DropBoxBookPath(book), DropBoxItemPath(book, minutes),
        QStringLiteral("/%1/%2/%3.bild").arg(book, minutes, GuIDToText(guidOf(72))) };
    layout.sort();
    EXPECT_EQ(Fake->FilePaths(), layout);
    expectFolderDeciphers();
    EXPECT_EQ(openssl(Fake->Content(layout.filter(QStringLiteral(".bild")).value(0)), Email), talkPhoto);
    {
        // The minutes' data file reads back with its item and picture.
        TEncryption cipher(Email);
        TDropBoxRecordCache cache;
        TDropBoxFormats formats(cache, GetVarnokDataContext());
        TSyncFullTalk2014 read;
        formats.ReadTalk2014File(*TDropBoxFormats::Open(cipher, Fake->Content(DropBoxItemPath(book, minutes))), read);
        EXPECT_EQ(read.GuID(), guidOf(70));
        EXPECT_EQ(read.Bauherr, QStringLiteral("Stadt, Herr Lenz"));
        EXPECT_EQ(read.Verteiler, QStringLiteral("krause@bau.example; lenz@stadt.example"));
        QList<QUuid> held;
        for (int i = 0; i < cache.Count(); ++i)
            held << cache.At(i)->GuID();
        std::sort(held.begin(), held.end(), [](const QUuid &L, const QUuid &R) { return L.toString() < R.toString(); });
        EXPECT_EQ(held, QList<QUuid>({ guidOf(71), guidOf(72) }));
    }

    // Host B of the same year, with the same book and nothing in it, takes everything.
    newHost(2016);
    runThroughFolder();
    if (HasFatalFailure())
        return;
    expectSame(hostA, snapshot(*c->local, crossed), crossed);
    EXPECT_EQ(hostRows(), kept) << why();
}

// Open: an edit made on the second host does not come back. The comparison takes the folder's
// stamps of the last exchange as this host's own, but the second host wrote them: the first
// host's older record counts as changed locally, and its run writes it over the edit.
TEST_F(DropBoxStorageWholeRun, DISABLED_AnEditOnTheSecondHostComesBackToTheFirst)
{
    crossToSecondHost();
    if (HasFatalFailure())
        return;
    DiaryComparison *b = c;
    c->hostEdit(guidOf(2), QStringLiteral("Ersteller"), QStringLiteral("Wagner"));
    bindDropBox();
    runBook();
    if (HasFatalFailure())
        return;
    use(hosts.front().get());
    bindDropBox();
    runBook();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(c->dbs.MainRows(QStringLiteral("SELECT [Ersteller] FROM [Baubericht]")),
        QStringList({ "Wagner" })) << why();
    bindDropBox();
    EXPECT_EQ(c->differences(c->bookRow(QStringLiteral("Haus 1"))), QStringList()) << why();
    const Snapshot backA = snapshot(*c->local, crossed);
    const Snapshot backFolder = snapshot(*c->other, crossed);
    use(b);
    bindDropBox();
    EXPECT_EQ(c->differences(c->bookRow(QStringLiteral("Haus 1"))), QStringList()) << why();
    expectSame(backA, snapshot(*c->local, crossed), crossed);
    expectSame(backA, backFolder, crossed);
}

// Rows the host deleted, with the run's choice towards the folder: a picture leaves its content
// file and its rubric file, a rubric row leaves its rubric file and takes its picture's content
// with it; the report, its other rubric files and the index hold the rest.
TEST_F(DropBoxStorageWholeRun, RowsTheHostDeletedLeaveTheFolderInARun)
{
    const struct
    {
        const char *name;
        const char *table;
        const char *guidColumn;
        int n;
        bool rubricRowStays;
    } cases[] = {
        { "the weather row's picture", "RubrikBilder", "Guid", 20, true },
        { "the weather row with its picture", "Witterung", "UniqueID", 10, false },
    };
    for (const auto &deletion : cases) {
        SCOPED_TRACE(deletion.name);
        Fake = std::make_unique<dropboxtest::TFakeDropbox>(
            Certificates->ServerCert(), Certificates->ServerKey());
        Fake->AddToken(QStringLiteral("tok-7f3a"));
        crossed.clear();
        newHost();
        fillFromFile();
        bindDropBox();
        runBook();
        if (HasFatalFailure())
            return;
        const QString book = GuIDToText(BookGuID);
        const QString report = GuIDToText(guidOf(2));
        const QString content = QStringLiteral("/%1/%2/%3.bild").arg(book, report, GuIDToText(guidOf(20)));
        const QString weather = DropBoxDataFilePath(book, report, vkWitterung);
        ASSERT_TRUE(Fake->HasPath(content));
        ASSERT_TRUE(Fake->HasPath(weather));

        {
            auto bookFile = db::TDatabaseHandler::FromFile(db::dftSqlite, c->dbs.BookPath(1));
            bookFile->ExecSQL(QStringLiteral("DELETE FROM [%1] WHERE upper([%2])=upper(:p1)")
                                  .arg(QLatin1String(deletion.table), QLatin1String(deletion.guidColumn)),
                { GuIDToString(guidOf(deletion.n)) });
            if (!deletion.rubricRowStays)
                bookFile->ExecSQL(QStringLiteral("DELETE FROM [RubrikBilder] WHERE upper([Guid])=upper(:p1)"),
                    { GuIDToString(guidOf(20)) });
        }
        bindDropBox();
        TSyncTreeData *row = nullptr;
        ASSERT_TRUE(c->root->TryGetItem(deletion.rubricRowStays ? vkBild : vkWitterung, guidOf(deletion.n), row));
        EXPECT_EQ(int(row->ItmStatus()), int(syncItmStat_OnlyOther));
        // The host's side wins: what the folder holds alone is deleted there.
        TSyncSelectInfo info(c->bookRow(QStringLiteral("Haus 1")), true, true, syncToOther);
        info.ForceTo = syncToOther;
        info.ShowMessages = false;
        c->bookRow(QStringLiteral("Haus 1"))->AutoSelect(info);
        EXPECT_EQ(row->Selection(), syncDeleteOther);
        c->progress.Clear();
        c->run();
        ASSERT_EQ(c->report().value(c->report().size() - 1),
            QStringLiteral("Die Synchronisation wurde abgeschlossen."))
            << why();

        EXPECT_FALSE(Fake->HasPath(content));
        EXPECT_TRUE(Fake->HasPath(DropBoxItemPath(book, report)));
        EXPECT_TRUE(Fake->HasPath(DropBoxDataFilePath(book, report, vkBegehung)));
        EXPECT_TRUE(Fake->HasPath(QStringLiteral("/%1/%2/%3.bild").arg(book, GuIDToText(guidOf(40)), GuIDToText(guidOf(42)))));
        // What the weather rubric's file holds now.
        QStringList held;
        if (Fake->HasPath(weather)) {
            TEncryption cipher(Email);
            TDropBoxRecordCache cache;
            TDropBoxFormats formats(cache, GetVarnokDataContext());
            formats.ReadRubricFile(*TDropBoxFormats::Open(cipher, Fake->Content(weather)), vkWitterung, vkBild);
            for (int i = 0; i < cache.Count(); ++i)
                held << cache.At(i)->GuID().toString();
        }
        EXPECT_EQ(held, deletion.rubricRowStays ? QStringList({ guidOf(10).toString() }) : QStringList());

        // The index no longer lists the row: both sides are alike again.
        bindDropBox();
        EXPECT_FALSE(c->root->TryGetItem(deletion.rubricRowStays ? vkBild : vkWitterung, guidOf(deletion.n), row));
        EXPECT_EQ(c->differences(c->bookRow(QStringLiteral("Haus 1"))), QStringList()) << why();
    }
}

// Reports kept against the order of their numbers, taken into an empty folder while the window
// sorts by text: the run's numbering step puts both in their new places on the host and in the
// folder, where each report's "item.data", made by this very run, is rewritten then and there
// (neither is the cached report by then); the index and the files agree on the places.
TEST_F(DropBoxStorageRun, ReportsSortedWithinTheRunThatMadeTheirFilesGetTheirPlacesInThem)
{
    c->dbs.Main().ExecSQL(QStringLiteral("UPDATE [Baubericht] SET [Reihenfolge]=1-[Reihenfolge]"));
    const std::int32_t oldSort = SyncWindowOptions().AutoSort;
    SyncWindowOptions().AutoSort = 3;
    load();
    runBook();
    SyncWindowOptions().AutoSort = oldSort;
    ASSERT_EQ(outcome(), QStringLiteral("Die Synchronisation wurde abgeschlossen.")) << why();
    EXPECT_EQ(c->dbs.MainRows(QStringLiteral("SELECT [BerichtNummer] FROM [Baubericht] ORDER BY [Reihenfolge]")),
        QStringList({ "B 1", "B 2" }));
    const QString book = text(BookGuID);
    const auto folderReport = [&](const QUuid &GuID) {
        TEncryption cipher(Email);
        TDropBoxRecordCache cache;
        TDropBoxFormats formats(cache, GetVarnokDataContext());
        auto repo = std::make_unique<TSyncFullRepo>();
        formats.ReadRecordStream(*TDropBoxFormats::Open(cipher, Fake->Content(DropBoxItemPath(book, text(GuID)))), *repo);
        return repo;
    };
    const std::unique_ptr<TSyncFullRepo> a = folderReport(ReportA);
    const std::unique_ptr<TSyncFullRepo> b = folderReport(ReportB);
    EXPECT_LT(a->Sort(), b->Sort()) << why();
    EXPECT_EQ(a->Nummer, QStringLiteral("B 1"));
    EXPECT_EQ(b->Nummer, QStringLiteral("B 2"));
    load();
    EXPECT_EQ(c->differences(c->bookRow(QStringLiteral("Haus 1"))), QStringList()) << why();
    TSyncTreeData *rowA = nullptr;
    TSyncTreeData *rowB = nullptr;
    ASSERT_TRUE(c->root->TryGetItem(vkRepo, ReportA, rowA) && c->root->TryGetItem(vkRepo, ReportB, rowB));
    EXPECT_EQ(rowA->OtherItem()->Sort(), a->Sort()) << "the index and the file agree";
    EXPECT_EQ(rowB->OtherItem()->Sort(), b->Sort());
}
