// 200 KB uploads and downloads through the Dropbox client against the fake service over
// HTTPS, and the same bytes as raw cpp-httplib requests: once with a connection per request
// (as the HTTP layer makes them) and once over one kept connection.
#include "FakeDropbox.h"

#include "sync/devices/SyncDropBox.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QBuffer>
#include <QCoreApplication>

#include <memory>

using namespace synchronisation;
using namespace dropboxtest;

namespace {

// Sends and fetches one 200 KiB payload 500 times per case, through TSyncDropBox and through bare
// httplib clients. All cases use the server, certificates and client held by TWorld, which world()
// builds on first use. The raw cases take the port and CA file from it and share two bodies,
// rawUpload and rawDownload, where a flag chooses between a new client per request and one kept
// for the whole loop.
constexpr int Transfers = 500;
const QByteArray Payload(200 * 1024, 'b');
// The path is the one the client case writes, and the overwrite mode lets each of the 500 uploads
// replace the one before.
const std::string ApiArg = R"({"path":"/bench.bin","mode":"overwrite","autorename":false,"mute":true})";

struct TWorld
{
    // Members are destroyed in reverse order: the client goes before the server it talks to, and
    // the certificates go last.
    testsupport::TTestCertificates Certificates;
    std::unique_ptr<TFakeDropbox> Fake;
    std::unique_ptr<TSyncDropBox> Client;

    TWorld()
    {
        Fake = std::make_unique<TFakeDropbox>(Certificates.ServerCert(), Certificates.ServerKey());
        // The same token is given to the client below and sent as the bearer token by the raw
        // requests.
        Fake->AddToken(QStringLiteral("bench"));
        // Stored up front, so that the download cases find the file even when a filter leaves the
        // uploads out.
        Fake->AddFile(QStringLiteral("/bench.bin"), Payload);
        TSyncDropBoxSettings settings;
        settings.ApiUrl = settings.ContentUrl = Fake->BaseUrl();
        settings.CaFile = Certificates.CaFile();
        Client = std::make_unique<TSyncDropBox>(QStringLiteral("bench"), QString(), true, settings);
    }
};

TWorld &world()
{
    static TWorld instance;
    return instance;
}

std::unique_ptr<httplib::SSLClient> rawClient(bool KeepAlive)
{
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", world().Fake->Port());
    // Certificate checking stays on, so that the raw handshakes include its cost.
    client->enable_server_certificate_verification(true);
    client->set_ca_cert_path(world().Certificates.CaFile().toStdString());
    client->set_keep_alive(KeepAlive);
    return client;
}

const httplib::Headers &rawHeaders()
{
    static const httplib::Headers headers { { "Authorization", "Bearer bench" },
        { "Dropbox-API-Arg", ApiArg } };
    return headers;
}

void BM_DropBoxUpload(benchmark::State &State)
{
    for (auto _ : State) {
        // A new buffer for each pass starts at position 0; one already read to its end would have
        // nothing left to send. QByteArray shares its data, so setData does not copy the 200 KiB.
        QBuffer source;
        source.setData(Payload);
        source.open(QIODevice::ReadOnly);
        if (!world().Client->Upload(QStringLiteral("/bench.bin"), source))
            State.SkipWithError("upload failed");
    }
    State.SetBytesProcessed(State.iterations() * Payload.size());
}

void BM_DropBoxDownload(benchmark::State &State)
{
    for (auto _ : State) {
        const auto stream = world().Client->Download(QStringLiteral("/bench.bin"));
        if (!stream || stream->size() != Payload.size())
            State.SkipWithError("download failed");
    }
    State.SetBytesProcessed(State.iterations() * Payload.size());
}

void rawUpload(benchmark::State &State, bool KeepAlive)
{
    // Exactly one of kept and fresh is set. The kept client lives through the loop and connects on
    // its first request, so only that pass needs a handshake as long as the connection holds. A
    // fresh client is destroyed at the end of its pass, so every request pays for connection and
    // TLS handshake.
    std::unique_ptr<httplib::SSLClient> kept = KeepAlive ? rawClient(true) : nullptr;
    // Converted once, outside the loop, so that the copy into a std::string is not timed.
    const std::string body = Payload.toStdString();
    for (auto _ : State) {
        std::unique_ptr<httplib::SSLClient> fresh = KeepAlive ? nullptr : rawClient(false);
        httplib::SSLClient &client = KeepAlive ? *kept : *fresh;
        const auto result
            = client.Post("/2/files/upload", rawHeaders(), body, "application/octet-stream");
        if (!result || result->status != 200)
            State.SkipWithError("upload failed");
    }
    State.SetBytesProcessed(State.iterations() * Payload.size());
}

void rawDownload(benchmark::State &State, bool KeepAlive)
{
    std::unique_ptr<httplib::SSLClient> kept = KeepAlive ? rawClient(true) : nullptr;
    httplib::Headers headers { { "Authorization", "Bearer bench" },
        { "Dropbox-API-Arg", R"({"path":"/bench.bin"})" } };
    for (auto _ : State) {
        std::unique_ptr<httplib::SSLClient> fresh = KeepAlive ? nullptr : rawClient(false);
        httplib::SSLClient &client = KeepAlive ? *kept : *fresh;
        const auto result = client.Get("/2/files/download", headers);
        // The result is empty when no answer came, so it is tested before status and body are
        // read.
        if (!result || result->status != 200 || result->body.size() != std::size_t(Payload.size()))
            State.SkipWithError("download failed");
    }
    State.SetBytesProcessed(State.iterations() * Payload.size());
}

void BM_RawUpload(benchmark::State &State) { rawUpload(State, false); }
void BM_RawDownload(benchmark::State &State) { rawDownload(State, false); }
void BM_RawUploadKeptConnection(benchmark::State &State) { rawUpload(State, true); }
void BM_RawDownloadKeptConnection(benchmark::State &State) { rawDownload(State, true); }

// A fixed count gives every case the same 500 requests and so comparable totals: 500 * 204,800 =
// 102,400,000 bytes.
BENCHMARK(BM_DropBoxUpload)->Iterations(Transfers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawUpload)->Iterations(Transfers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawUploadKeptConnection)->Iterations(Transfers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DropBoxDownload)->Iterations(Transfers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDownload)->Iterations(Transfers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawDownloadKeptConnection)->Iterations(Transfers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Created before any case runs, so the Qt objects built in world() find an application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
