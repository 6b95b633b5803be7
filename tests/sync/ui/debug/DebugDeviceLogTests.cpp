/*
 * Checks how the developer window turns a device's log into rows of its own log tree. The fixture
 * hands the form a BackupStorage through a callback, presses the fetch button and runs events
 * until the fetch is over. Flags on the storage make a fetch throw or hang, which covers failure
 * and closing as well.
 */
#include "DebugFormSupport.h"

#include "PellixTestDatabases.h"

#include "platform/widgets/Ribbon.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncTypes.h"
#include "sync/storages/SyncSQLiteStoragePX.h"
#include "sync/ui/DebugLogModel.h"

#include <QFile>
#include <QTest>

#include <atomic>
#include <thread>

using namespace synchronisation;
using debugtest::BackupStorage;
using debugtest::DebugFormTest;

namespace {

const QString Now = QStringLiteral("19.12.2026 05:30:15");

class DeviceLogTest : public DebugFormTest
{
protected:
    void SetUp() override
    {
        DebugFormTest::SetUp();
        data.CreateApp();
        storage = std::make_shared<BackupStorage>(data.AppPath());
        // The form asks through this callback, so a test can still change ready or storage after
        // SetUp.
        form->SetOtherStorageSource([this] { return ready ? storage : nullptr; });
    }
    void TearDown() override
    {
        // The form goes first because its callback reads storage and ready from this fixture.
        form.reset();
        storage.reset();
        DebugFormTest::TearDown();
    }
    // Clicks the button and waits until the fetch has ended and the button is back.
    void fetch()
    {
        form->FetchDeviceLog->Press();
        EXPECT_FALSE(form->FetchDeviceLog->Enabled());
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return !form->IsFetching() && form->FetchDeviceLog->Enabled(); }, 60000));
    }

    pellixtest::PellixTestDatabases data;
    std::shared_ptr<BackupStorage> storage;
    bool ready = true;
};

TEST_F(DeviceLogTest, TheDeviceLogBecomesANoteOfTheStorage)
{
    struct Case
    {
        const char *name;
        QByteArray file; // empty: no log file
        QString text;
    };
    // The bytes c3 a4 are ä in UTF-8; read as a single-byte code page they would give two
    // characters and fail the row check.
    const Case cases[] = {
        { "log file", QByteArray("Start 1\nFehler \xc3\xa4\n"),
            QStringLiteral("Start 1\nFehler ä\n") },
        { "no log file", {}, QStringLiteral("Es ist keine Log-Datei auf dem Gerät vorhanden.") },
    };
    const QString caption = storage->DisplayName() + QStringLiteral(" Log-Datei");
    for (const Case &c : cases) {
        form->LogModel()->Clear();
        // The first case leaves its file behind, and the second needs the folder without one.
        QFile::remove(data.Folder() + QStringLiteral("/errorlog.txt"));
        if (!c.file.isEmpty()) {
            QFile file(data.Folder() + QStringLiteral("/errorlog.txt"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.file);
        }
        fetch();
        EXPECT_EQ(Rows(), QStringList({ "0|3|" + Now + "|" + caption, "1|5|Text|" + c.text }))
            << c.name;
    }
    EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(DeviceLogTest, AFailingFetchIsLoggedAndTheButtonComesBack)
{
    storage->Fail = true;
    fetch();
    ASSERT_EQ(form->LogModel()->TopRowCount(), 1);
    const QStringList rows = Rows();
    EXPECT_EQ(rows.value(0), "0|1|" + Now + "|Log-Datei vom Gerät");
    EXPECT_TRUE(rows.value(1).contains(QStringLiteral("Das Gerät ist nicht mehr verbunden.")))
        << rows.join('\n').toStdString();
    // A second fetch runs again.
    storage->Fail = false;
    fetch();
    // The failed entry stays in the tree, so the count is the error plus the new entry.
    EXPECT_EQ(form->LogModel()->TopRowCount(), 2);
}

TEST_F(DeviceLogTest, WithoutAReadyStorageNothingIsFetched)
{
    ready = false;
    form->FetchDeviceLog->Press();
    EXPECT_EQ(Messages(),
        QStringList({ QStringLiteral("Es ist keine externe Datenquelle ausgewählt.") }));
    EXPECT_TRUE(form->FetchDeviceLog->Enabled());
    EXPECT_FALSE(form->IsFetching());
}

// The device leaves (the lists drop the storage) and the window closes while the fetch
// still runs: the fetch keeps its storage, and closing waits for it.
TEST_F(DeviceLogTest, ClosingWaitsForARunningFetchThatOutlivesItsDevice)
{
    // Set before the press, or the fetch could run past its wait loop before the window closes.
    storage->Hold = true;
    form->FetchDeviceLog->Press();
    ASSERT_TRUE(QTest::qWaitFor([this] { return storage->Started.load(); }, 60000));
    std::weak_ptr<BackupStorage> left = storage;
    // A raw pointer, because a shared one in the thread would itself keep the storage alive and
    // spoil the checks on left. It stays valid since the fetch holds the storage until Hold drops.
    BackupStorage *raw = storage.get();
    storage.reset();
    EXPECT_FALSE(left.expired());
    std::thread release([raw] {
        // Let the window start waiting before the fetch goes on.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        raw->Hold = false;
    });
    // Blocks this thread until the fetch ends, so Hold has to be released from another one.
    form.reset();
    release.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(left.expired());
}

} // namespace
