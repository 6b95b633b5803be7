// 1,000 pictures of an app's document folder copied to real local files through
// CopyFromDeviceToComputer from the in-memory device, beside a plain copy of the same files
// from local files with the same transfer buffer.
#include "sync/devices/AppleDevice.h"
#include "sync/devices/AppleFileAccess.h"
#include "tests/support/FakeAppleDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace synchronisation;
using namespace synchronisation::apple::direct;

namespace {

constexpr int Pictures = 1000;
constexpr qsizetype PictureSize = 180 * 1024;
const QString BundleID = QStringLiteral("de.zok.varnok");

QByteArray picture(int Index)
{
    QByteArray bytes(PictureSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 31 + Index) & 0xFF);
    return bytes;
}

QString pictureName(int Index)
{
    return QStringLiteral("%1.jpg").arg(Index, 8, 10, QLatin1Char('0'));
}

void BM_CopyFromDevice(benchmark::State &State)
{
    auto api = std::make_shared<testsupport::FakeMobileDevice>();
    auto phone = api->AddDevice(5, 4776, "bench");
    testsupport::FakeAppleArea &documents = phone->AddApp(BundleID);
    for (int i = 0; i < Pictures; ++i)
        documents.AddFile(QStringLiteral("/Documents/Images/") + pictureName(i), picture(i));
    auto device = std::make_shared<TAppleDevice>(
        api, phone->Record(), QStringLiteral("4776-5"), TAppleWait());
    device->Connect(false);
    const std::shared_ptr<IAppleAppBundle> app = device->GetAppBundle(BundleID);
    QTemporaryDir dir;
    int run = 0;
    for (auto _ : State) {
        const QString target = dir.filePath(QString::number(run++));
        if (!app->CopyFromDeviceToComputer(QStringLiteral("/Documents/Images"), target))
            State.SkipWithError("copy failed");
        State.PauseTiming();
        QDir(target).removeRecursively();
        State.ResumeTiming();
    }
    State.SetBytesProcessed(State.iterations() * Pictures * PictureSize);
}

void BM_PlainCopy(benchmark::State &State)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    QDir().mkpath(source);
    for (int i = 0; i < Pictures; ++i) {
        QFile file(source + QLatin1Char('/') + pictureName(i));
        file.open(QIODevice::WriteOnly);
        file.write(picture(i));
    }
    QByteArray buffer(AppleTransferBufferSize, Qt::Uninitialized);
    int run = 0;
    for (auto _ : State) {
        const QString target = dir.filePath(QString::number(run++));
        QDir().mkpath(target);
        for (int i = 0; i < Pictures; ++i) {
            QFile in(source + QLatin1Char('/') + pictureName(i));
            QFile out(target + QLatin1Char('/') + pictureName(i));
            in.open(QIODevice::ReadOnly);
            out.open(QIODevice::WriteOnly);
            for (qint64 n; (n = in.read(buffer.data(), buffer.size())) > 0;)
                out.write(buffer.constData(), n);
        }
        State.PauseTiming();
        QDir(target).removeRecursively();
        State.ResumeTiming();
    }
    State.SetBytesProcessed(State.iterations() * Pictures * PictureSize);
}

} // namespace

BENCHMARK(BM_CopyFromDevice)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
