// A defect plan saved through the diary app's storage into a backup folder, with the library's
// plan converter bound: a plan of the host's plan editor reaches the device's Plaene folder in
// the device format, which the plan editor loads back with every shape; a plan already in the
// device format is put as it is; a damaged plan fails its row and puts nothing.
#include "../../plan/files/PlanFileFixture.h"

#include "VarnokAppDatabases.h"

#include "platform/rtl/Streams.h"
#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/diary/SyncFullMV.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncPlanConverter.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/library/PlanConverterAdapter.h"
#include "sync/texts/SyncLanguage.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// Rows of the device's database as it is now (the fixture's own connection may still hold
// the file that the upload replaced).
QStringList deviceRows(const QString &Path, const QString &Sql)
{
    TSQLite3Database db;
    db.Open(Path);
    std::unique_ptr<TSQLite3Statement> s(db.Prepare(Sql));
    QStringList rows;
    while (s->NextRow())
        rows << s->ColumnAsText(0) + QLatin1Char('|') + s->ColumnAsText(1);
    return rows;
}

QByteArray readFile(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PlanConversionStorage : public testing::Test
{
protected:
    PlanConversionStorage()
    {
        RegisterVarnokDataInfos();
        SetLanguage(SyncLanguageGerman);
        SetSyncPlanConverter(converter);
        oldTemp = TAppContext::TempPath;
        TAppContext::TempPath = temp.path();
        CreateAppDatabase(dbs, 29);
        book = dbs.AddAppBook();
        storage = std::make_unique<TSyncSQLiteStorageVK>(
            std::make_unique<TSyncHddIOHandler>(dbs.AppPath(), QStringLiteral("Backup")),
            syncBackup, false);
    }
    ~PlanConversionStorage() override
    {
        storage.reset();
        SetSyncPlanConverter(nullptr);
        TAppContext::TempPath = oldTemp;
    }
    // Saves the plan as a run saves a new row under the book; raises what the save raised.
    void save(TSyncFullMVPlan &Plan)
    {
        std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(storage.get()));
        EXPECT_EQ(storage->LoadMeta(false, root.get()), lsLoaded);
        std::unique_ptr<TSyncMetaItem> bookItem(
            TSyncMetaItem::CreateItem(nullptr, vkBook, book, 0, 0, 0, BookGuID, QString()));
        TSyncMetaItem *planItem = TSyncMetaItem::CreateItem(
            bookItem.get(), vkMVPlan, 0, 0, 0, 0, Plan.GuID(), QString());
        TSyncMetaRefs refs(storage->LiteContext());
        refs.SetMetaItem(planItem);
        storage->InitiateSync(nullptr);
        try {
            storage->SaveData(&Plan, &refs, false);
        } catch (...) {
            storage->FinaliseSync(nullptr);
            throw;
        }
        storage->FinaliseSync(nullptr);
    }
    QString devicePath(const TSyncFullMVPlan &Plan) const
    {
        return QDir(dbs.Folder()).filePath(Plan.DeviceFilePath().mid(1));
    }

    std::shared_ptr<TPlanConverterAdapter> converter = std::make_shared<TPlanConverterAdapter>();
    QTemporaryDir temp;
    QString oldTemp;
    VarnokTestDatabases dbs;
    qint64 book = 0;
    std::unique_ptr<TSyncSQLiteStorageVK> storage;
};

std::unique_ptr<TSyncFullMVPlan> planRecord(const QByteArray &Content)
{
    auto plan = std::make_unique<TSyncFullMVPlan>();
    plan->SetGuID(NewGuID());
    plan->FileType = 1;
    plan->Bezeichnung = QStringLiteral("EG");
    plan->SetFileContent(std::make_unique<platform::rtl::TMemoryStream>(Content));
    return plan;
}

} // namespace

// The host's plan goes in as the plan editor wrote it and arrives in the device format: the
// plan editor loads the device file with the same shapes, and the file is the editor's own
// app-mode save. Put again, the device-format plan is taken unchanged.
TEST_F(PlanConversionStorage, AHostPlanArrivesInTheDeviceFormat)
{
    plantest::ConverterFixture fixture;
    plantest::fillPlan(*fixture.cad, 12);
    plantest::addBasicShapes(*fixture.cad, 5, 5);
    plantest::addWallShapes(*fixture.cad);
    const QByteArray hostPlan = plantest::planFileBytes(*fixture.cad);
    auto plan = planRecord(hostPlan);
    ASSERT_FALSE(plan->IsAppFormatFile());
    save(*plan);

    EXPECT_TRUE(plan->DeviceFilePath().startsWith(QStringLiteral("/Plaene/")))
        << plan->DeviceFilePath().toStdString();
    const QByteArray onDevice = readFile(devicePath(*plan));
    ASSERT_FALSE(onDevice.isEmpty());
    EXPECT_NE(onDevice, hostPlan);
    platform::rtl::TMemoryStream own;
    fixture.cad->SaveTagFile(own, plan::TTaggedOptions { 1.0f, true });
    EXPECT_EQ(onDevice, own.Data());
    plan::TZokCad loaded(&platform::canvas::ConverterScreenDensity());
    platform::rtl::TMemoryStream in(onDevice);
    ASSERT_TRUE(loaded.LoadFromStream(in));
    EXPECT_EQ(loaded.Shapes.size(), fixture.cad->Shapes.size());
    EXPECT_GT(loaded.Shapes.size(), 12u);
    EXPECT_EQ(deviceRows(dbs.AppPath(), QStringLiteral("SELECT bezeichnung, filetype FROM mangel_plan")),
        QStringList { QStringLiteral("EG|1") });

    auto again = planRecord(onDevice);
    ASSERT_TRUE(again->IsAppFormatFile());
    save(*again);
    EXPECT_EQ(readFile(devicePath(*again)), onDevice);
}

// Content that is no plan fails the row: no file in Plaene, no row on the device.
TEST_F(PlanConversionStorage, ADamagedPlanPutsNothing)
{
    auto plan = planRecord(QByteArray("no plan at all, only some bytes"));
    EXPECT_THROW(save(*plan), ETextException);
    EXPECT_FALSE(QFile::exists(devicePath(*plan)));
    EXPECT_TRUE(deviceRows(dbs.AppPath(), QStringLiteral("SELECT bezeichnung, filetype FROM mangel_plan")).isEmpty());
}
