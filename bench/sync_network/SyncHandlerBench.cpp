// 200 pictures of 2 MB fetched from a granted app and put back to it through the network
// handler and its file access (requests 3 and 4 over TCP, answers through the handler's
// queue), beside a raw loopback copy of the same bytes in both directions.
#include "FakeApp.h"
#include "FakeAppFilesSupport.h"
#include "LoopbackPair.h"
#include "SocketLinkSupport.h"

#include "db/DatabaseHandler.h"
#include "platform/rtl/Streams.h"
#include "sync/network/NetworkSettings.h"
#include "sync/network/SyncConnection.h"
#include "sync/network/SyncHandler.h"
#include "sync/network/SyncLanIOHandler.h"
#include "sync/network/SyncQuestionService.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sys/socket.h>

#include <thread>
#include <vector>

using namespace synchronisation;

namespace {

constexpr int Pictures = 200;
constexpr int PictureSize = 2 * 1000 * 1000;
constexpr std::uint16_t Port = 18279;

// The low byte of i * 31 repeats after 256 bytes; i >> 12 shifts the pattern by one for each 4096,
// so byte 0 is 0 and byte 4096 is 1. The largest product, about 62 million, fits an int.
QByteArray picture()
{
    QByteArray data(PictureSize, Qt::Uninitialized);
    for (int i = 0; i < PictureSize; ++i)
        data[i] = char(i * 31 + (i >> 12));
    return data;
}

// Takes the place of the user: it stores the connection asked about until the benchmark itself
// calls OnAnswer. Rem() leaves Asked alone, so the shared pointers keep their connections alive
// until the list is cleared.
class KeepQuestions : public ISyncQuestionService
{
public:
    void SetOnAnswer(TOnConnectionAnswer Event) override { OnAnswer = std::move(Event); }
    void Add(const std::shared_ptr<TSyncConnection> &Connection) override
    {
        Asked.push_back(Connection);
    }
    void Rem(TSyncConnection *) override { }
    TOnConnectionAnswer OnAnswer;
    std::vector<std::shared_ptr<TSyncConnection>> Asked;
};

void BM_PicturesThroughHandler(benchmark::State &state)
{
    QTemporaryDir dir;
    // Address and question service are set before the handler is created and initialised, as it
    // listens on the one and asks through the other.
    SetNetworkListenAddress(QStringLiteral("127.0.0.1"));
    auto database = db::TDatabaseHandler::FromFile(db::dftSqlite,
        db::TDatabaseConfigOptions::Empty(), dir.filePath(QStringLiteral("Host.db3")));
    auto questions = std::make_shared<KeepQuestions>();
    SetSyncQuestionService(questions);
    TSyncHandler *handler = CreateSyncHandler();
    handler->SetHostIdentity({ QStringLiteral("PC1"), QStringLiteral("U1"), false });
    handler->Initialise(database.get(), syncAppPellix, 2015.0f, 2022);
    linktest::ServeMainUntil([&] { return handler->IsListenToNetwork(); });
    {
        // The app answers from memory, so that the disk does not enter the figures.
        const QByteArray fetched
            = fakeapp::OkHeader(3) + fakeapp::Int64Bytes(PictureSize) + picture();
        // The callback refers to fetched, which is declared before the app and so outlives it.
        // Requests of other kinds than 3 and 4 keep the answer passed in.
        fakeapp::FakeApp app(dir.path(), "Tablet", "8f1d2b3c-0a4e-4c5d-9e6f-7a8b9c0d1e2f");
        app.BeforeAnswer = [&fetched](const QByteArray &Request, QByteArray &Answer) {
            const std::uint8_t kind = fakeapp::RequestKind(Request);
            if (kind == 3)
                Answer = fetched;
            else if (kind == 4)
                Answer = fakeapp::OkHeader(4);
            return true;
        };
        if (!app.Connect(Port)
            || !linktest::ServeMainUntil([&] { return !questions->Asked.empty(); })) {
            state.SkipWithError("the app was not asked about");
        } else {
            // The grant goes to the very connection that was queued; file requests start after the
            // app holds two commands.
            questions->OnAnswer(questions->Asked.front(), true, true);
            app.WaitFor([](const fakeapp::FakeApp &a) { return a.Commands().size() == 2; });
            TSyncLanIOHandler lan(questions->Asked.front());
            for (auto _ : state) {
                for (int i = 0; i < Pictures; ++i) {
                    const QString path = QStringLiteral("/Images/%1.jpg").arg(i);
                    // This stream hides the outer fetched: it receives the picture and is the
                    // source of the put that follows.
                    platform::rtl::TMemoryStream fetched;
                    if (!lan.GetFile(path, fetched) || fetched.Size() != PictureSize) {
                        state.SkipWithError("a picture did not come");
                        break;
                    }
                    if (!lan.PutFile(path, fetched)) {
                        state.SkipWithError("a picture was not put");
                        break;
                    }
                }
            }
        }
        // The references held here are dropped before the handler is freed. The database, passed
        // to the handler as a bare pointer, lives on to the end of the function.
        questions->Asked.clear();
    }
    FreeSyncHandler();
    SetSyncQuestionService(nullptr);
    // Per iteration 2 x 200 x 2,000,000 bytes, that is 800 MB, counting both directions.
    state.SetBytesProcessed(state.iterations() * 2 * std::int64_t(Pictures) * PictureSize);
}

// The same bytes through a plain loopback TCP connection, all pictures there, then all back:
// 64 KiB writes, 64 KiB reads.
void BM_RawLoopbackPictures(benchmark::State &state)
{
    // Two above the handler's port, so that the two benchmarks do not meet on one address.
    const LoopbackPair pair(Port + 2);
    const int client = pair.Client, accepted = pair.Accepted;
    const QByteArray data = picture();
    QByteArray received(PictureSize, Qt::Uninitialized);
    // All pictures one way: a writer thread sends them, this thread receives them.
    const auto copy = [&](int from, int to) {
        // Sender and receiver need a thread each: 400 MB do not fit the socket buffers, so a send
        // with nobody reading would block for good. MSG_NOSIGNAL turns a closed connection into an
        // error return instead of a signal that ends the process.
        std::thread writer([&] {
            for (int i = 0; i < Pictures; ++i)
                for (int done = 0; done < PictureSize;) {
                    const ssize_t n = ::send(from, data.constData() + done,
                        size_t(std::min(65536, PictureSize - done)), MSG_NOSIGNAL);
                    if (n <= 0)
                        return;
                    done += int(n);
                }
        });
        for (int i = 0; i < Pictures; ++i)
            for (int done = 0; done < PictureSize;) {
                // The stream has no picture boundaries, so the read is capped at what is left of
                // this picture: after 30 full blocks of 65,536 bytes, 33,920 remain.
                const ssize_t n = ::recv(
                    to, received.data() + done, size_t(std::min(65536, PictureSize - done)), 0);
                if (n <= 0)
                    break;
                done += int(n);
            }
        writer.join();
    };
    for (auto _ : state) {
        copy(accepted, client);
        copy(client, accepted);
        benchmark::DoNotOptimize(received.data());
    }
    state.SetBytesProcessed(state.iterations() * 2 * std::int64_t(Pictures) * PictureSize);
}

} // namespace

BENCHMARK(BM_RawLoopbackPictures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PicturesThroughHandler)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // Qt's event handling needs the application object, so it is created before the first
    // benchmark and outlives the last.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
