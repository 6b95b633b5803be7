// The diary app's storage over TCP on 127.0.0.1: the diary's network handler started inside
// the private network namespace, a fake app serving its folder, and the storage on the granted
// connection. The meta tree comes from the copy fetched over the wire; a weather row and a
// picture saved directly reach the app's folder and read back the same.
#include "FakeApp.h"
#include "FakeAppFilesSupport.h"
#include "HandlerNetworkFixture.h"

#include "VarnokAppDatabases.h"

#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncFullRubrik.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/network/SyncLanIOHandler.h"
#include "sync/texts/SyncLanguage.h"

#include <QDir>

#include <algorithm>

using namespace synchronisation;
using namespace varnoktest;

namespace {

const QByteArray DeviceId("5c2e8a41-7d3b-4f09-b6a2-1e9d0c4f7a58");
const QString RepoGuID = QStringLiteral("0e8d2f4c-1111-4a2b-8c3d-000000000200");
const QString WeatherGuID = QStringLiteral("0e8d2f4c-1111-4a2b-8c3d-000000000201");

class AppStorageOverTcp : public HandlerNetworkFixture
{
protected:
    void SetUp() override
    {
        HandlerNetworkFixture::SetUp();
        if (HasFatalFailure())
            return;
        RegisterVarnokDataInfos();
        SetLanguage(SyncLanguageGerman);
        oldTemp = TAppContext::TempPath;
        TAppContext::TempPath = temp.path();
        CreateAppDatabase(dbs, 29);
        const qint64 book = dbs.AddAppBook();
        repo = AddAppRow(dbs, QStringLiteral("berichte"),
            { { "guID", RepoGuID }, { "parentID", book }, { "nummer", QStringLiteral("3") } });
        AddAppRow(dbs, QStringLiteral("witterung"),
            { { "guID", WeatherGuID }, { "parentID", repo }, { "sort", 1 },
                { "wolken", QStringLiteral("heiter") } });
        Start(false, syncAppVarnok);
    }
    void TearDown() override
    {
        storage.reset();
        root.reset();
        app.reset();
        TAppContext::TempPath = oldTemp;
        HandlerNetworkFixture::TearDown();
    }

    // Connects the app straight to the diary's TCP port, says yes and makes the storage on
    // the granted connection.
    void Grant()
    {
        app = std::make_unique<fakeapp::FakeApp>(dbs.Folder(), "Tablet", DeviceId);
        ASSERT_TRUE(app->Connect(std::uint16_t(Handler->TCPPort().toUInt())));
        ASSERT_TRUE(linktest::ServeMainUntil([&] { return !Questions->Asked.empty(); }));
        const std::shared_ptr<TSyncConnection> connection = Questions->Asked.back();
        Questions->OnAnswer(connection, true, true);
        ASSERT_TRUE(
            app->WaitFor([](const fakeapp::FakeApp &a) { return a.Commands().size() == 2; }));
        storage = std::make_unique<TSyncSQLiteStorageVK>(
            std::make_unique<TSyncLanIOHandler>(connection), syncNetwork, false);
    }
    TSyncMetaItem *report()
    {
        root.reset(TSyncMetaItem::CreateRoot(storage.get()));
        EXPECT_EQ(storage->LoadMeta(false, root.get()), lsLoaded);
        auto *book = root->ItemCount() && root->Items(0)->ItemCount()
            ? dynamic_cast<TSyncMetaBook *>(root->Items(0)->Items(0))
            : nullptr;
        return book && book->RepsRoot()->ItemCount() ? book->RepsRoot()->Items(0) : nullptr;
    }
    static TSyncMetaItem *child(TSyncMetaItem *Parent, const QUuid &GuID)
    {
        for (int i = 0; Parent && i < Parent->ItemCount(); ++i)
            if (Parent->Items(i)->GuID() == GuID)
                return Parent->Items(i);
        return nullptr;
    }
    // The item a run makes on the target side for a row new there: no ID yet, its GUID.
    static TSyncMetaItem *newItem(TSyncMetaItem *Parent, const TSyncFullData &Record)
    {
        return TSyncMetaItem::CreateItem(Parent, Record.DataInfo()->TypeID(), 0, 0, 0, 0,
            Record.GuID(), QString());
    }
    long uploads() const
    {
        const std::vector<std::uint8_t> requests = app->Requests();
        return long(std::count(requests.begin(), requests.end(), 12));
    }
    // The record's stream, to compare what was saved with what was read back.
    static QByteArray streamOf(TSyncFullDataVK &Record)
    {
        platform::rtl::TMemoryStream stream;
        Record.Write(nullptr, stream, 2015.0f);
        return stream.Data();
    }

    QTemporaryDir temp;
    QString oldTemp;
    VarnokTestDatabases dbs;
    qint64 repo = 0;
    std::unique_ptr<fakeapp::FakeApp> app;
    std::unique_ptr<TSyncSQLiteStorageVK> storage;
    std::unique_ptr<TSyncMetaItem> root;
};

} // namespace

// The tree of the copy fetched over the wire; the fetch changes nothing in the app's folder
// and uploads nothing.
TEST_F(AppStorageOverTcp, TheMetaTreeComesOverTheWire)
{
    const QByteArray before = fakeapp::FolderDigest(dbs.Folder());
    Grant();
    TSyncMetaItem *r = report();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GuID(), QUuid(RepoGuID));
    EXPECT_EQ(r->ID(), repo);
    TSyncMetaItem *weather = GetRubrikRoot(r, 1);
    ASSERT_NE(child(weather, QUuid(WeatherGuID)), nullptr);
    EXPECT_EQ(uploads(), 0);
    EXPECT_EQ(fakeapp::FolderDigest(dbs.Folder()), before);
}

// A weather row and a picture, each saved directly: each save is its own upload, the row and
// the file are in the app's folder, and a direct load of each gives the same record stream and
// the same picture bytes.
TEST_F(AppStorageOverTcp, DirectSavesReadBackTheSame)
{
    Grant();
    TSyncMetaItem *r = report();
    ASSERT_NE(r, nullptr);
    TSyncMetaItem *weatherRoot = GetRubrikRoot(r, 1);
    ASSERT_NE(weatherRoot, nullptr);

    TSyncFullWitterung weather;
    weather.SetGuID(NewGuID());
    weather.Zeit = TNullableDateTime(platform::rtl::EncodeDateTime(1899, 12, 30, 7, 30, 0, 0));
    weather.Wolken = QStringLiteral("bedeckt");
    weather.Regen = QStringLiteral("Niesel");
    weather.Wind = QStringLiteral("böig");
    weather.Temperatur = QStringLiteral("4 °C");
    weather.SetMyEdit(platform::rtl::EncodeDateTime(2024, 3, 5, 8, 0, 0, 0));
    weather.SetPcEdit(TNullableDateTime(weather.MyEdit()));
    {
        TSyncMetaRefs refs(storage->LiteContext());
        refs.SetMetaItem(newItem(weatherRoot, weather));
        storage->SaveData(&weather, &refs, true);
    }
    EXPECT_FALSE(storage->IsLocalCopyOpen());
    EXPECT_EQ(uploads(), 1);

    QByteArray jpeg(70001, '\0');
    for (int i = 0; i < jpeg.size(); ++i)
        jpeg[i] = char((i * 131) % 251);
    TSyncFullBild picture;
    picture.SetGuID(NewGuID());
    picture.Name = QStringLiteral("Gerüst");
    picture.Path = QStringLiteral("C:/Fotos/Gerüst.JPG");
    picture.Size = jpeg.size();
    picture.Text = QStringLiteral("Nordseite");
    picture.Taken = platform::rtl::EncodeDateTime(2024, 3, 5, 9, 15, 0, 0);
    picture.SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(jpeg));
    {
        TSyncMetaRefs refs(storage->LiteContext());
        refs.SetMetaItem(newItem(weatherRoot, picture));
        storage->SaveData(&picture, &refs, true);
    }
    EXPECT_EQ(uploads(), 2);
    const QString deviceName = picture.DeviceFileName();
    EXPECT_EQ(deviceName, GuIDToText(picture.GuID()) + QStringLiteral(".JPG"));
    EXPECT_EQ(fakeapp::ReadFile(dbs.Folder() + QStringLiteral("/Images/") + deviceName), jpeg);
    {
        TSQLite3Database device;
        device.Open(dbs.AppPath());
        std::unique_ptr<TSQLite3Statement> rows(device.Prepare(
            QStringLiteral("SELECT (SELECT wolken FROM witterung WHERE guID=?1) || '|' || "
                           "(SELECT pfad FROM bilder WHERE guID=?2)")));
        rows->BindGuID(1, weather.GuID());
        rows->BindGuID(2, picture.GuID());
        ASSERT_TRUE(rows->NextRow());
        EXPECT_EQ(rows->ColumnAsText(0), QStringLiteral("bedeckt|") + deviceName);
    }

    // Read back from a fresh copy.
    r = report();
    ASSERT_NE(r, nullptr);
    weatherRoot = GetRubrikRoot(r, 1);
    TSyncMetaItem *savedWeather = child(weatherRoot, weather.GuID());
    TSyncMetaItem *savedPicture = child(weatherRoot, picture.GuID());
    ASSERT_NE(savedWeather, nullptr);
    ASSERT_NE(savedPicture, nullptr);
    TSyncFullWitterung readWeather;
    readWeather.SetGuID(weather.GuID());
    {
        TSyncMetaRefs refs(storage->LiteContext());
        refs.SetMetaItem(savedWeather);
        storage->LoadData(&readWeather, &refs, true);
    }
    EXPECT_EQ(readWeather.Sort(), 2) << "a new row goes after the report's weather row";
    weather.SetSort(2);
    EXPECT_EQ(streamOf(readWeather).toHex().toStdString(), streamOf(weather).toHex().toStdString());
    TSyncFullBild readPicture;
    readPicture.SetGuID(picture.GuID());
    {
        TSyncMetaRefs refs(storage->LiteContext());
        refs.SetMetaItem(savedPicture);
        storage->LoadData(&readPicture, &refs, true);
    }
    ASSERT_NE(readPicture.FileContent(), nullptr);
    platform::rtl::TStream &content = *readPicture.FileContent();
    QByteArray bytes(int(content.Size()), '\0');
    content.Seek(0, platform::rtl::TSeekOrigin::soBeginning);
    content.Read(bytes.data(), bytes.size());
    EXPECT_TRUE(bytes == jpeg);
    EXPECT_EQ(readPicture.Text, picture.Text);
    EXPECT_EQ(readPicture.Name, picture.Name);
    EXPECT_EQ(readPicture.Taken, picture.Taken);
    EXPECT_EQ(uploads(), 2) << "the loads upload nothing";
    EXPECT_FALSE(storage->IsLocalCopyOpen());
}
