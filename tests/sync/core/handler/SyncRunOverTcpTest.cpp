// A synchronisation run in both directions with an app over TCP: the checklist database and
// the app's folder (AppData.db3 and Images/) each hold changes and a picture the other lacks.
// After the run the database the app was sent back and its pictures equal the host's data row
// by row and byte by byte, and a second comparison finds nothing to do. An app that goes away
// in the middle of a run gets no database, loses nothing, and a run after it reconnects
// completes the work.
#include "FakeApp.h"
#include "FakeAppFilesSupport.h"
#include "HandlerNetworkFixture.h"

#include "PellixComparison.h"
#include "PellixTestDatabases.h"
#include "SyncRunProbes.h"

#include "checklists/db/DatabaseQuery.h"
#include "checklists/db/DatabaseValues.h"
#include "platform/rtl/DateTime.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncLanIOHandler.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/storages/SynContextPX.h"

#include <QDir>

#include <atomic>

using namespace synchronisation;
using namespace pellixtest;

namespace {

const QByteArray DeviceId("8f1d2b3c-0a4e-4c5d-9e6f-7a8b9c0d1e2f");

// The checklist switch whose app storage is the granted app over the network rather than a
// backup folder.
class NetworkSwitch : public ProbeSwitch
{
public:
    using ProbeSwitch::ProbeSwitch;
    std::unique_ptr<TSyncStorage> CreateStorage(
        TSyncStorageType StorageType, std::unique_ptr<TSyncStorageIOHandler> IO) override
    {
        if (!Connection)
            return ProbeSwitch::CreateStorage(StorageType, std::move(IO));
        return TSynContextPX::CreateStorage(
            syncNetwork, std::make_unique<TSyncLanIOHandler>(Connection));
    }
    std::shared_ptr<TSyncConnection> Connection;
};

class SyncRunOverTcpTest : public HandlerNetworkFixture
{
protected:
    void SetUp() override
    {
        HandlerNetworkFixture::SetUp();
        TAppContext::OnSyncronisationEnd = [this] { ++Notices; };
        Start();
        Comparison.CreateAlike();
        const qint64 copyFill = Data.HostID(QStringLiteral("Strukture"), CopyFillGuID);
        Rows = Data.HostRows(
            QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE [FillID] = ?1 AND [Type] = 3 "
                           "ORDER BY [ID]"),
            { copyFill });
        ASSERT_GE(Rows.size(), 2);
        // The host changes a row and adds a picture; the app changes another and adds one.
        Data.Host().ExecSQL(QStringLiteral("UPDATE [Checklists] SET [Note] = 'Host', %1 WHERE "
                                           "[UniqueID] = ?1")
                                .arg(LaterStamp(QStringLiteral("ChangedData"))),
            { Rows[0] });
        Data.AddHostPicture(Data.HostID(QStringLiteral("Checklists"), Rows[0]),
            PellixTestDatabases::Jpeg(64, 48, 1), QStringLiteral("host.jpg"));
        Data.App().Execute(QStringLiteral("UPDATE [Checklists] SET [Note] = 'Gerät', %1 WHERE "
                                          "[UniqueID] = ?1")
                               .arg(LaterStamp(QStringLiteral("ChangedData"))),
            { Rows[1] });
        const qint64 appRow = Data.AppRows(QStringLiteral("SELECT [ID] FROM [Checklists] WHERE "
                                                          "[UniqueID] = ?1"),
                                      { Rows[1] })
                                  .value(0)
                                  .toLongLong();
        Data.AddAppPicture(appRow, PellixTestDatabases::Jpeg(48, 64, 1), QStringLiteral("app.jpg"),
            QStringLiteral("geraet.jpg"));
        Data.App().Close();
    }
    void TearDown() override
    {
        Switch.Connection.reset();
        Comparison.Free();
        TAppContext::OnSyncronisationEnd = nullptr;
        HandlerNetworkFixture::TearDown();
    }

    // Connects the app, says yes and hands its connection to the switch.
    void Grant(fakeapp::FakeApp &App)
    {
        const size_t asked = Questions->Asked.size();
        ASSERT_TRUE(App.Connect(fakeapp::FakeApp::Discover()));
        ASSERT_TRUE(linktest::ServeMainUntil([&] { return Questions->Asked.size() > asked; }));
        Switch.Connection = Questions->Asked.back();
        Questions->OnAnswer(Switch.Connection, true, true);
        ASSERT_TRUE(
            App.WaitFor([](const fakeapp::FakeApp &a) { return a.Commands().size() == 2; }));
    }

    // Loads both sides over the network, chooses automatically and runs; the run's last
    // report line.
    QString RunOnce()
    {
        Comparison.Load();
        Comparison.AutoSelect();
        Tree.Clear();
        const QList<int> events = Comparison.Run(&Tree, &Bar);
        EXPECT_EQ(events.value(events.size() - 1), 2);
        return Tree.Root()->Count() ? Tree.Root()->Child(Tree.Root()->Count() - 1)->Text()
                                    : QString();
    }

    // Each side keeps the change made on it.
    void ExpectNothingLost()
    {
        Data.App().Open(Data.AppPath());
        EXPECT_EQ(Data.HostRows(QStringLiteral("SELECT [Note] FROM [Checklists] WHERE "
                                               "[UniqueID] = ?1"),
                      { Rows[0] }),
            QStringList { "Host" });
        EXPECT_EQ(Data.AppRows(QStringLiteral("SELECT [Note] FROM [Checklists] WHERE "
                                              "[UniqueID] = ?1"),
                      { Rows[1] }),
            QStringList { "Gerät" });
        EXPECT_TRUE(QFile::exists(QDir(Data.ImagesPath()).filePath(QStringLiteral("geraet.jpg"))));
        Data.App().Close();
    }

    // The app's database and pictures equal the host's data; nothing is left to do when the
    // app connects again (the end of a comparison ends its connection).
    void ExpectAlike()
    {
        fakeapp::FakeApp again(Data.Folder(), "Tablet", DeviceId);
        Grant(again);
        Comparison.Load();
        EXPECT_EQ(Comparison.Differences(), QStringList()) << "a second comparison";
        Comparison.Free();
        Data.App().Open(Data.AppPath());
        for (const QString table : { "Strukture", "Checklists", "Values", "Images" }) {
            const QStringList host = WithoutServerStamps(table, Data.Dump(true, table));
            const QStringList app = WithoutServerStamps(table, Data.Dump(false, table));
            EXPECT_EQ(host, app) << table.toStdString() << "\n"
                                 << PellixTestDatabases::Difference(host, app);
        }
        int pictures = 0;
        db::TDatabaseQuery *q = Data.Host().OpenSQL(
            QStringLiteral("SELECT [UniqueID], [File] FROM [Images] ORDER BY [ID]"));
        for (; !q->Eof(); q->Next()) {
            const QString guid = q->FieldAsString(0, QString());
            const QString name = Data.AppRows(QStringLiteral("SELECT [DeviceFileName] FROM "
                                                             "[Images] WHERE [UniqueID] = ?1"),
                                         { guid })
                                     .value(0);
            EXPECT_FALSE(name.isEmpty()) << guid.toStdString();
            EXPECT_TRUE(
                fakeapp::ReadFile(QDir(Data.ImagesPath()).filePath(name)) == q->FieldAsBlob(1))
                << guid.toStdString();
            ++pictures;
        }
        q->Close();
        EXPECT_EQ(pictures, 2);
        Data.App().Close();
    }

    PellixTestDatabases Data;
    RunProbe Probe;
    NetworkSwitch Switch { Probe };
    PellixComparison Comparison { Data, &Switch };
    TSyncProgressTree Tree;
    TSyncProgressBar Bar;
    QStringList Rows;
    int Notices = 0;
};

} // namespace

TEST_F(SyncRunOverTcpTest, ARunBringsBothSidesTogether)
{
    fakeapp::FakeApp app(Data.Folder(), "Tablet", DeviceId);
    Grant(app);
    EXPECT_EQ(RunOnce(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    EXPECT_EQ(Notices, 1);
    const std::vector<std::uint8_t> requests = app.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), 12), 1) << "the database went back";
    ExpectAlike();
}

TEST_F(SyncRunOverTcpTest, AnAppThatGoesAwayMidRunLosesNothingAndTheNextRunCompletes)
{
    const QByteArray appDatabase = fakeapp::ReadFile(Data.AppPath());
    std::atomic<bool> armed { false };
    {
        fakeapp::FakeApp app(Data.Folder(), "Tablet", DeviceId);
        // Once the run has begun, the app leaves at the first picture that crosses.
        app.BeforeAnswer = [&armed](const QByteArray &Request, QByteArray &) {
            const std::uint8_t kind = fakeapp::RequestKind(Request);
            return !(armed && (kind == 3 || kind == 4)
                && fakeapp::RequestPath(Request).contains(QStringLiteral("Images/")));
        };
        Grant(app);
        Comparison.Load();
        Comparison.AutoSelect();
        armed = true;
        Tree.Clear();
        Comparison.Run(&Tree, &Bar);
        QStringList report;
        for (int i = 0; i < Tree.Root()->Count(); ++i)
            report << Tree.Root()->Child(i)->Text();
        EXPECT_TRUE(
            report.join(QLatin1Char('\n'))
                .contains(QStringLiteral("Die Verbinding mit dem Gerät wurde unterbrochen.")))
            << report.join(QLatin1Char('\n')).toStdString();
        const std::vector<std::uint8_t> requests = app.Requests();
        EXPECT_EQ(std::count(requests.begin(), requests.end(), 12), 0) << "no upload";
        EXPECT_TRUE(app.Closed());
    }
    Comparison.Free();
    EXPECT_TRUE(fakeapp::ReadFile(Data.AppPath()) == appDatabase) << "the app's database stays";
    ExpectNothingLost();

    fakeapp::FakeApp again(Data.Folder(), "Tablet", DeviceId);
    Grant(again);
    EXPECT_EQ(RunOnce(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    ExpectAlike();
}
