// Reading a folder of pictures from a removable drive through the app bundle, in the bundle's
// 1024-byte pieces, beside a plain copy of the same files in the same pieces.
#include "platform/rtl/Streams.h"
#include "sync/devices/DriveVolume.h"
#include "sync/devices/DroidDevice.h"
#include "sync/devices/DroidHandler.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace synchronisation;

namespace {

// Times copying 1,000 pictures of 96 KiB each into memory, once through the bundle of a droid
// device and once with bare QFile reads. Both cases share the folder that medium() makes in a
// temporary directory on first use. OneDrive presents that directory as the mount of a single
// drive, so the device code runs without real hardware. Setup and listing come before the timed
// loops, and each loop adds up the bytes that really arrived for the rate.
constexpr int Pictures = 1000;
constexpr int PictureSize = 96 * 1024;

class OneDrive : public IDriveSource
{
public:
    explicit OneDrive(QString Mount)
        : FMount(std::move(Mount))
    {
    }
    // The first string must match the one given to TDroidDevice::Create below, which finds the
    // drive by it.
    std::vector<TDriveInfo> Drives() override
    {
        return { { QStringLiteral("drive:bench"), QStringLiteral("/dev/sdz1"), FMount } };
    }
    // The callback is dropped: the drive list is fixed, so there is never a change to report.
    void Watch(std::function<void()>) override { }
    void Unwatch() override { }

private:
    QString FMount;
};

// The medium: the app's "files/Images" folder with the pictures, made once.
struct Medium
{
    QTemporaryDir Root;
    QString Images;
    Medium()
    {
        Images = Root.filePath(QStringLiteral("Android/data/de.zok.diary/files/Images"));
        QDir().mkpath(Images);
        QByteArray picture(PictureSize, '\0');
        // The pattern wraps at a byte: i = 37 gives 259, stored as 3. As 7 is odd, it repeats
        // after 256 bytes.
        for (int i = 0; i < PictureSize; ++i)
            picture[i] = char(i * 7);
        for (int i = 0; i < Pictures; ++i) {
            QFile file(Images + QStringLiteral("/%1.jpg").arg(i, 4, 10, QChar(u'0')));
            if (file.open(QIODevice::WriteOnly))
                file.write(picture);
        }
    }
};

Medium &medium()
{
    static Medium instance;
    return instance;
}

void BM_BundleFileFromDeviceToComputer(benchmark::State &State)
{
    // Declared before the device, so that it is destroyed after it.
    auto manager
        = std::make_shared<TDriveDeviceManager>(std::make_shared<OneDrive>(medium().Root.path()));
    const auto device
        = TDroidDevice::Create(*manager, QStringLiteral("drive:bench"), DroidDisplayIDPattern());
    std::shared_ptr<IDroidAppBundle> bundle;
    if (!device->GetAppBundle(QStringLiteral("de.zok.diary"), bundle)) {
        State.SkipWithError("no bundle on the drive");
        return;
    }
    const auto pictures = bundle->PathChilds(QStringLiteral("Images"), DroidKindFiles);
    // A short list would make the pass smaller than the plain copy, so the case stops unless all
    // 1,000 files are there.
    if (!pictures || pictures->size() != size_t(Pictures)) {
        State.SkipWithError("pictures not listed");
        return;
    }
    std::int64_t bytes = 0;
    for (auto _ : State) {
        for (const TDroidPathItem &picture : *pictures) {
            platform::rtl::TMemoryStream out;
            if (!bundle->FileFromDeviceToComputer(picture, out))
                State.SkipWithError("copy failed");
            bytes += out.Size();
        }
    }
    State.SetBytesProcessed(bytes);
}
BENCHMARK(BM_BundleFileFromDeviceToComputer)->Unit(benchmark::kMillisecond);

void BM_PlainCopy(benchmark::State &State)
{
    const QStringList names = QDir(medium().Images).entryList(QDir::Files);
    std::int64_t bytes = 0;
    char buffer[1024];
    for (auto _ : State) {
        for (const QString &name : names) {
            QFile file(medium().Images + u'/' + name);
            // Unbuffered keeps QFile from reading ahead into a buffer of its own, so the 1024-byte
            // pieces reach the file as they are.
            if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                State.SkipWithError("open failed");
            platform::rtl::TMemoryStream out;
            for (;;) {
                const qint64 got = file.read(buffer, sizeof buffer);
                // 0 is the end of the file and -1 an error; both end the copy. A whole picture
                // takes 96 full pieces and one read that returns 0.
                if (got <= 0)
                    break;
                out.Write(buffer, got);
            }
            bytes += out.Size();
        }
    }
    State.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
