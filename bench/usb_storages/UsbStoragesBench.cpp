// A synchronisation run that brings 10,000 new app rows with one value each and 500 pictures
// on them to the host, once with the app on an Apple phone (the in-memory device
// library, reached through the Apple file handler: the database copied from and back to the
// phone, every picture read from it) and once with the app in a backup folder on real files.
// Both start from the same databases, made anew (outside the timing) for each iteration; the
// timing covers the run from its start to its end, the upload included. BM_RunsByTurns runs
// the two in turns and gives the ratio of the phone's run to the folder's.
#include "PellixComparison.h"
#include "PellixTestDatabases.h"
#include "checklists/model/ChecklistSchema.h"

#include "sync/core/AppContext.h"
#include "sync/core/SyncProgress.h"
#include "sync/devices/AppleDevice.h"
#include "sync/devices/SyncAppleIOHandler.h"
#include "sync/storages/SynContextPX.h"
#include "tests/support/FakeAppleDevice.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

using namespace synchronisation;
using namespace pellixtest;

namespace {

constexpr int Rows = 10000;
constexpr int Pictures = 500;
const QString BundleID = QStringLiteral("de.zok.pellix");

// The checklist product with its app storage over the phone's app instead of the folder.
class TAppleSwitch : public TSynContextPX
{
public:
    std::shared_ptr<IAppleAppBundle> Bundle;
    std::unique_ptr<TSyncStorage> CreateStorage(
        TSyncStorageType StorageType, std::unique_ptr<TSyncStorageIOHandler> IO) override
    {
        if (!Bundle)
            return TSynContextPX::CreateStorage(StorageType, std::move(IO));
        return TSynContextPX::CreateStorage(
            syncUSBApple, std::make_unique<TSyncAppleIOHandler>(Bundle));
    }
};

// Both sides alike, then the app's new rows and pictures.
struct TSetup
{
    TAppleSwitch product;
    PellixTestDatabases data;
    PellixComparison comparison { data, &product };
    std::shared_ptr<testsupport::FakeMobileDevice> api
        = std::make_shared<testsupport::FakeMobileDevice>();
    std::shared_ptr<apple::direct::TAppleDevice> device;

    explicit TSetup(bool OnPhone)
    {
        comparison.CreateAlike();
        checklists::CreateChecklistIndexes(data.Host());
        const QString pattern
            = data.HostRows(QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE "
                                           "[FillID] = ?1 AND [Type] = 3 AND [ID] <> ?2 LIMIT 1"),
                      { data.HostID(QStringLiteral("Strukture"), CopyFillGuID),
                          data.CopyValueRowID })
                  .value(0);
        // The app's new rows, values and pictures (the app side takes "?n" parameters).
        data.App().Open(data.AppPath());
        QStringList names;
        for (const QString &row : data.AppRows(QStringLiteral("PRAGMA table_info([Checklists])")))
            if (row.section(u'|', 1, 1) != QLatin1String("ID"))
                names << u'[' + row.section(u'|', 1, 1) + u']';
        QStringList values;
        for (const QString &name : names)
            values << (name == QLatin1String("[UniqueID]")
                    ? QStringLiteral("substr(t.[UniqueID], 1, 24) || printf('%012x', i)")
                    : name == QLatin1String("[Sort]") ? QStringLiteral("200000 + i")
                                                      : QStringLiteral("t.") + name);
        data.App().Execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
                                          "i + 1 FROM n WHERE i < %1) INSERT INTO [Checklists] "
                                          "(%2) SELECT %3 FROM n, [Checklists] AS t WHERE "
                                          "t.[UniqueID] = ?1")
                               .arg(Rows)
                               .arg(names.join(QStringLiteral(", ")), values.join(QStringLiteral(", "))),
            { pattern });
        data.App().Execute(
            QStringLiteral("INSERT INTO [Values] ([UniqueID], [ItemID], [ListID], [FillID], "
                           "[ValueID], [CopyState], [Type], [Data], [Sort]) SELECT "
                           "printf('%08x-0000-4000-a000-%012x', [ID], [ID]), [ID], [ListID], "
                           "[FillID], printf('%08x-0000-4000-b000-%012x', [ID], [ID]), 2, 1, "
                           "'Wert ' || [Sort], 0 FROM [Checklists] WHERE [Sort] > 200000"));
        const QByteArray picture = PellixTestDatabases::Jpeg(640, 480, 1);
        const QStringList ids = data.AppRows(QStringLiteral(
            "SELECT [ID] FROM [Checklists] WHERE [Sort] > 200000 ORDER BY [Sort] LIMIT %1")
                                                 .arg(Pictures));
        for (const QString &id : ids)
            data.AddAppPicture(id.toLongLong(), picture, QStringLiteral("a%1.jpg").arg(id),
                QStringLiteral("a%1.jpg").arg(id));
        data.App().Close();
        if (OnPhone)
            toPhone();
    }

    // The app folder's files onto the phone, and the product's storage over its app.
    void toPhone()
    {
        auto phone = api->AddDevice(9, 4776, "udid-nine");
        phone->SetValue(QStringLiteral("DeviceName"), QStringLiteral("iPad"));
        phone->SetValue(QStringLiteral("UniqueDeviceID"), QStringLiteral("udid-nine"));
        testsupport::FakeAppleArea &documents
            = phone->AddApp(BundleID, QStringLiteral("User"), QStringLiteral("3.0"));
        QDirIterator it(data.Folder(), { QStringLiteral("AppData.db3"), QStringLiteral("*.jpg") },
            QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            file.open(QIODevice::ReadOnly);
            documents.AddFile(
                QStringLiteral("/Documents/") + QDir(data.Folder()).relativeFilePath(file.fileName()),
                file.readAll());
        }
        device = std::make_shared<apple::direct::TAppleDevice>(
            api, phone->Record(), QStringLiteral("4776-9"), [](std::int32_t) {});
        device->Connect(false);
        product.Bundle = device->GetAppBundle(BundleID);
    }

    bool done()
    {
        const QStringList counts = data.HostRows(QStringLiteral(
            "SELECT (SELECT COUNT(*) FROM [Images]), (SELECT COUNT(*) FROM [Checklists])"));
        if (counts.value(0).section(u'|', 0, 0).toInt() >= Pictures)
            return true;
        std::fprintf(stderr, "host images|rows after the run: %s\n", qPrintable(counts.value(0)));
        return false;
    }
};

void run(benchmark::State &State, bool OnPhone)
{
    for (auto _ : State) {
        State.PauseTiming();
        auto setup = std::make_unique<TSetup>(OnPhone);
        setup->comparison.Load();
        setup->comparison.AutoSelect();
        TSyncProgressTree tree;
        TSyncProgressBar bar;
        State.ResumeTiming();
        setup->comparison.Run(&tree, &bar);
        State.PauseTiming();
        if (!setup->done()) {
            State.SkipWithError("the run did not bring the app's pictures to the host");
            break;
        }
        setup.reset();
        State.ResumeTiming();
    }
}

void BM_RunOverApplePhone(benchmark::State &State)
{
    run(State, true);
}

void BM_RunOverBackupFolder(benchmark::State &State)
{
    run(State, false);
}

BENCHMARK(BM_RunOverApplePhone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RunOverBackupFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readLine().split(' ').value(0).toDouble();
}

double median(std::vector<double> Values)
{
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    const std::size_t middle = Values.size() / 2;
    return Values.size() % 2 ? Values[middle] : (Values[middle - 1] + Values[middle]) / 2;
}

// One timed run on fresh databases; its wall and process CPU seconds.
std::pair<double, double> timedRun(bool OnPhone)
{
    auto setup = std::make_unique<TSetup>(OnPhone);
    setup->comparison.Load();
    setup->comparison.AutoSelect();
    TSyncProgressTree tree;
    TSyncProgressBar bar;
    const auto cpuNow = [] {
        timespec now {};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = cpuNow();
    setup->comparison.Run(&tree, &bar);
    const double cpu = cpuNow() - cpuStart;
    const double wall
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (!setup->done())
        return { -1, -1 };
    return { wall, cpu };
}

// Both runs in turns, each pair in the other order than the one before, so that a change of
// the shared machine's load falls on both alike: the medians of each side's times and of the
// pairs' ratios, with the load before and after.
void BM_RunsByTurns(benchmark::State &State)
{
    std::vector<double> phone, folder, wallRatio, cpuRatio;
    bool phoneFirst = true;
    const double loadBefore = loadAverage();
    for (auto _ : State) {
        std::pair<double, double> times[2];
        for (int turn = 0; turn < 2; ++turn) {
            const bool onPhone = (turn == 0) == phoneFirst;
            times[onPhone ? 0 : 1] = timedRun(onPhone);
        }
        phoneFirst = !phoneFirst;
        if (times[0].first < 0 || times[1].first < 0) {
            State.SkipWithError("the run did not bring the app's pictures to the host");
            break;
        }
        // The time shown is the phone's run.
        State.SetIterationTime(times[0].first);
        phone.push_back(times[0].first);
        folder.push_back(times[1].first);
        wallRatio.push_back(times[0].first / times[1].first);
        cpuRatio.push_back(times[0].second / times[1].second);
    }
    State.counters["phone_median_ms"] = median(phone) * 1e3;
    State.counters["folder_median_ms"] = median(folder) * 1e3;
    State.counters["wall_ratio"] = median(wallRatio);
    State.counters["cpu_ratio"] = median(cpuRatio);
    State.counters["load_before"] = loadBefore;
    State.counters["load_after"] = loadAverage();
}
BENCHMARK(BM_RunsByTurns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
