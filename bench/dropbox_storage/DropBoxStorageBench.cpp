// A Dropbox storage run on the client tests' fake service over HTTPS on 127.0.0.1: 20 books
// with 50 reports, each report's weather rubric with 20 pictures of 200 KB (1,000 pictures),
// saved through the storage's row hooks (listings, the book and report files read, every picture
// enciphered and uploaded, the rubric files and the index written), beside raw uploads of
// exactly the files that run left in the folder, enciphered beforehand.
#include "DropBoxFormatFixture.h"
#include "FakeDropbox.h"

#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/Encryption.h"
#include "sync/core/SyncAccountInfo.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/diary/DropBoxFormat.h"
#include "sync/diary/SyncDropBoxStorage.h"
#include "sync/diary/SyncDropBoxStorageLayout.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullRepo.h"
#include "tests/support/TestCertificates.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace synchronisation;

namespace {

// Each benchmark works against a fake server that starts with sealed book and report files, and
// both draw on one shared World holding the certificates, the picture bytes and the account
// values. The storage benchmark walks book, report and rubric rows through nested Initiate and
// Finalise calls and saves the pictures in between. The raw benchmark first does one such run
// untimed, keeps the files it produced, then times sending only those through a bare client. Book
// and report numbers are tied by r % Books in both the prepared folder and the walk, so the two
// must change together.
constexpr int Books = 20;
constexpr int Reports = 50;
constexpr int PicturesPerReport = 20;
constexpr int PictureBytes = 200 * 1024;
const QString Email = QStringLiteral("bench@site.example");

// Gives the same ID for the same pair on every call, so prepare() and storageRun() agree on rows
// without passing IDs along. Kind goes into the first field: 1 for books, 2 for reports, 3 for
// pictures, 4 for a picture's DataGuID. N fills the last two bytes, so picture 999 ends in 03 e7.
// Above 65535 the numbers would wrap and IDs would repeat.
QUuid guidOf(int Kind, int N)
{
    return QUuid(0x0d000000u + std::uint32_t(Kind), 0x1234, 0x4abc, 0x81, 0x02, 0x03, 0x04, 0x05,
        0x06, std::uint8_t(N >> 8), std::uint8_t(N & 0xff));
}

struct World
{
    World()
    {
        dropboxtest::registerDiary();
        TAppContext::YearVersion = 2022;
        // The array starts with undefined contents; the loop below has to fill every byte before
        // anything reads it.
        picture = QByteArray(PictureBytes, Qt::Uninitialized);
        // The fixed seed gives the same bytes in every process, so results from different runs
        // compare like with like.
        QRandomGenerator generator(83);
        for (char &byte : picture)
            byte = char(generator.bounded(256));
        values.AddOrSetValue(QStringLiteral("email"), Email);
        values.AddOrSetValue(QStringLiteral("name"), QStringLiteral("Bench"));
    }

    // Every address points at the given fake, so the result fits that one server only and has to
    // be built again for each new fake.
    TSyncDropBoxSettings settings(const dropboxtest::TFakeDropbox &Fake) const
    {
        TSyncDropBoxSettings out;
        out.ApiUrl = out.ContentUrl = Fake.BaseUrl();
        out.TokenUrl = Fake.BaseUrl() + QStringLiteral("/oauth2/token");
        out.AuthorizeUrl = Fake.BaseUrl() + QStringLiteral("/oauth2/authorize");
        out.AppKey = Fake.AppKey;
        out.CaFile = certificates.CaFile();
        out.ConnectTimeoutMs = 5000;
        out.ReadTimeoutMs = 60000;
        return out;
    }

    // The token registered here has to be the same text that storageRun() and BM_RawUploads() give
    // their clients.
    std::unique_ptr<dropboxtest::TFakeDropbox> fake() const
    {
        auto made = std::make_unique<dropboxtest::TFakeDropbox>(
            certificates.ServerCert(), certificates.ServerKey());
        made->AddToken(QStringLiteral("tok-bench"));
        return made;
    }

    // The book and report files the app left in the folder.
    void prepare(dropboxtest::TFakeDropbox &Fake) const
    {
        // Built from the same address that the account values carry under "email", so the files
        // sealed here belong to the account that storageRun() uses.
        TEncryption cipher(Email);
        TDropBoxRecordCache cache;
        TDropBoxFormats formats(cache, nullptr);
        for (int b = 0; b < Books; ++b) {
            TSyncFullBook book;
            book.SetGuID(guidOf(1, b));
            Fake.AddFile(DropBoxBookPath(GuIDToText(book.GuID())),
                TDropBoxFormats::Seal(cipher, formats.WriteRecordStream(book)));
        }
        for (int r = 0; r < Reports; ++r) {
            TSyncFullRepo repo;
            repo.SetGuID(guidOf(2, r));
            // Deals the reports out in turn: report 23 goes to book 23 % 20 = 3. The inner report
            // loop of storageRun() reaches the same pairs by stepping r from b in strides of
            // Books.
            Fake.AddFile(DropBoxItemPath(GuIDToText(guidOf(1, r % Books)), GuIDToText(repo.GuID())),
                TDropBoxFormats::Seal(cipher, formats.WriteRecordStream(repo)));
        }
    }

    // Supplies both the server's certificate and the CA file in the client settings, so the two
    // ends of the HTTPS connection match.
    testsupport::TTestCertificates certificates;
    QByteArray picture;
    TSyncValues values;
};

// Built on the first call. Both benchmarks make that call outside the timed part, so the
// certificates and the random picture don't count towards the results.
World &world()
{
    static World made;
    return made;
}

// The storage's run over the rows of the folder above.
void storageRun(dropboxtest::TFakeDropbox &Fake)
{
    World &w = world();
    TSyncAccountInfo account(0, 1, w.values, nullptr);
    TSyncDropBoxStorage storage(&account, QStringLiteral("DE"),
        std::make_unique<TSyncDropBox>(QStringLiteral("tok-bench"), QStringLiteral("de"), true, w.settings(Fake)));
    std::unique_ptr<TSyncMetaItem> meta(TSyncMetaItem::CreateRoot(&storage));
    dropboxtest::TreeOptions options;
    options.Books = Books;
    // Rounds up: (50 + 19) / 20 = 3. Books 0 to 9 get three reports in the loop below and books 10
    // to 19 get two, so 3 covers the fullest book.
    options.ReportsPerBook = (Reports + Books - 1) / Books;
    options.RubricsPerReport = 1;
    options.PicturesPerRecord = PicturesPerReport;
    options.Everything = false;
    dropboxtest::buildTree(meta.get(), options);
    // release() hands the tree over; meta is empty from here on.
    storage.ApplyAndBindRoot(meta.release(), nullptr);

    TSyncTreeNode node;
    TSyncTreeRoot root(&node);
    TSyncMetaRefs refs(nullptr);
    storage.InitiateSync(nullptr);
    for (int b = 0; b < Books; ++b) {
        auto *book = new TSyncTreeData(TDataInfo::Get(vkBook), &root, guidOf(1, b), guidOf(1, b), nullptr);
        storage.Initiate(book, &refs);
        // For book 3 this visits reports 3, 23 and 43; for book 15 only 15 and 35.
        for (int r = b; r < Reports; r += Books) {
            auto *report = new TSyncTreeData(TDataInfo::Get(vkRepo), book, guidOf(2, r), guidOf(2, r), nullptr);
            // A report row may come with its rubric rows.
            TSyncTreeData *group = nullptr;
            for (int i = 0; i < report->ItemCount() && !group; ++i)
                if (report->Items(i)->TypeID() == 10151)
                    group = report->Items(i);
            // Only made when the report brought no row of this type, so there is one group to open
            // and close either way.
            if (!group)
                group = new TSyncTreeData(TDataInfo::Get(10151), report, QUuid(), QUuid(), nullptr);
            storage.Initiate(report, &refs);
            storage.Initiate(group, &refs);
            for (int p = 0; p < PicturesPerReport; ++p) {
                TSyncFullBild picture;
                // Numbers the pictures without gaps across reports: picture 5 of report 2 is 2 *
                // 20 + 5 = 45. DataGuID below is instead shared by all 20 pictures of a report.
                picture.SetGuID(guidOf(3, r * PicturesPerReport + p));
                picture.DataGuID = guidOf(4, r);
                auto content = std::make_unique<platform::rtl::TMemoryStream>();
                content->Write(w.picture.constData(), w.picture.size());
                // Writing leaves the position at the end, so it goes back to the start for whoever
                // reads the content next.
                content->SetPosition(0);
                picture.SetFileContent(std::move(content));
                storage.SaveData(&picture, &refs, false);
            }
            // Rows close in reverse order of opening: the group after its last picture, then the
            // report, then the book once all its reports are done.
            storage.Finalise(group, &refs);
            storage.Finalise(report, &refs);
        }
        storage.Finalise(book, &refs);
    }
    storage.FinaliseSync(nullptr);
}

void BM_StorageRun(benchmark::State &State)
{
    for (auto _ : State) {
        State.PauseTiming();
        // A new fake for each round, since the files of an earlier run would otherwise still be in
        // the folder. Starting, filling and dropping it all happen while the clock is paused.
        std::unique_ptr<dropboxtest::TFakeDropbox> fake = world().fake();
        world().prepare(*fake);
        State.ResumeTiming();
        storageRun(*fake);
        State.PauseTiming();
        // Counts the whole folder, the 70 prepared files included, whereas the counter of the same
        // name in BM_RawUploads() covers only the files it sends.
        State.counters["files"] = double(fake->FilePaths().size());
        fake.reset();
        State.ResumeTiming();
    }
}

// The files one storage run left, uploaded as they are.
void BM_RawUploads(benchmark::State &State)
{
    std::vector<std::pair<QString, QByteArray>> files;
    {
        std::unique_ptr<dropboxtest::TFakeDropbox> fake = world().fake();
        world().prepare(*fake);
        const QStringList before = fake->FilePaths();
        storageRun(*fake);
        for (const QString &path : fake->FilePaths())
            if (!before.contains(path) || path.endsWith(QStringLiteral("books.meta")))
                files.emplace_back(path, fake->Content(path));
    }
    for (auto _ : State) {
        State.PauseTiming();
        std::unique_ptr<dropboxtest::TFakeDropbox> fake = world().fake();
        world().prepare(*fake);
        // Made while the clock is paused; storageRun() builds its client inside the timed part.
        TSyncDropBox client(QStringLiteral("tok-bench"), QStringLiteral("de"), true, world().settings(*fake));
        State.ResumeTiming();
        for (auto &[path, bytes] : files) {
            // Wraps the stored bytes without copying them, and opening it read-only keeps them
            // intact for the next round.
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            if (!client.Upload(path, buffer))
                State.SkipWithError("upload failed");
        }
        State.PauseTiming();
        State.counters["files"] = double(files.size());
        fake.reset();
        State.ResumeTiming();
    }
}

// Wall time is used because much of the work is waiting for the server, which CPU time would miss.
// The round count is fixed, as each run sends about 205 MB of picture data.
BENCHMARK(BM_StorageRun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RawUploads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
