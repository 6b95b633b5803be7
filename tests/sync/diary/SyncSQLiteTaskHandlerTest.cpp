// The diary app's deletes over a backup folder: queued tasks above version 30, the cascade up
// to 30 in one transaction per delete, device files removed only after a successful upload,
// shared and hostile file names left alone.
#include "VarnokAppDatabases.h"

#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/diary/SyncSQLiteTaskHandler.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace varnoktest;

namespace {

const QString RepoGuID = QStringLiteral("0e8d2f4c-1111-4a2b-8c3d-000000000100");

struct Device
{
    explicit Device(int Version)
    {
        RegisterVarnokDataInfos();
        SetLanguage(SyncLanguageGerman);
        oldTemp = TAppContext::TempPath;
        TAppContext::TempPath = temp.path();
        CreateAppDatabase(dbs, Version);
        for (const char *folder : { "Images", "Thumbs", "Files", "Plaene" })
            QDir(dbs.Folder()).mkpath(QLatin1String(folder));
        storage = std::make_unique<TSyncSQLiteStorageVK>(
            std::make_unique<TSyncHddIOHandler>(dbs.AppPath(), QStringLiteral("Backup")),
            syncBackup, false);
    }
    ~Device()
    {
        storage.reset();
        TAppContext::TempPath = oldTemp;
    }
    qint64 add(const char *Table, std::initializer_list<std::pair<const char *, QVariant>> Values)
    {
        return AddAppRow(dbs, QLatin1String(Table), Values);
    }
    void file(const QString &Path)
    {
        QFile f(QDir(dbs.Folder()).filePath(Path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("content");
    }
    bool exists(const QString &Path) const
    {
        return QFile::exists(QDir(dbs.Folder()).filePath(Path));
    }
    // A report of the book with a weather row, two pictures (one sharing its file with a
    // row of another report), an external file and its client contact.
    void fill()
    {
        book = dbs.AddAppBook();
        const qint64 herr = add("kontakte", { { "type", 2 }, { "firma", QStringLiteral("AG") } });
        repo = add("berichte",
            { { "guID", RepoGuID }, { "parentID", book }, { "bauherr", herr } });
        const qint64 other = add("berichte",
            { { "guID", QStringLiteral("0e8d2f4c-1111-4a2b-8c3d-000000000101") },
                { "parentID", book } });
        add("witterung", { { "parentID", repo } });
        add("maengel", { { "parentID", repo }, { "mangel", QStringLiteral("Riss") } });
        add("bilder", { { "parentID", repo }, { "rubrikID", 1 }, { "pfad", QStringLiteral("p1.jpg") } });
        add("bilder", { { "parentID", repo }, { "rubrikID", 1 }, { "pfad", QStringLiteral("shared.jpg") } });
        add("bilder", { { "parentID", other }, { "rubrikID", 1 }, { "pfad", QStringLiteral("shared.jpg") } });
        add("extfiles", { { "parentID", repo }, { "bookID", book }, { "rubrikID", 1 },
                            { "pfad", QStringLiteral("b.pdf") } });
        for (const char *path : { "Images/p1.jpg", "Thumbs/p1.jpg", "Images/shared.jpg",
                 "Thumbs/shared.jpg", "Files/b.pdf" })
            file(QLatin1String(path));
    }
    TSyncMetaItem *report()
    {
        root.reset(TSyncMetaItem::CreateRoot(storage.get()));
        EXPECT_EQ(storage->LoadMeta(false, root.get()), lsLoaded);
        auto *b = dynamic_cast<TSyncMetaBook *>(root->Items(0)->Items(0));
        for (int i = 0; b && i < b->RepsRoot()->ItemCount(); ++i)
            if (b->RepsRoot()->Items(i)->ID() == repo)
                return b->RepsRoot()->Items(i);
        return nullptr;
    }
    // A count on the device's own database (not the copy).
    QString deviceCount(const QString &Sql)
    {
        TSQLite3Database db;
        db.Open(dbs.AppPath());
        std::unique_ptr<TSQLite3Statement> s(db.Prepare(Sql));
        return s->NextRow() ? s->ColumnAsText(0) : QString();
    }

    QTemporaryDir temp;
    QString oldTemp;
    VarnokTestDatabases dbs;
    std::unique_ptr<TSyncSQLiteStorageVK> storage;
    std::unique_ptr<TSyncMetaItem> root;
    qint64 book = 0;
    qint64 repo = 0;
};

} // namespace

// Above version 30 a delete is one task for the app; the same delete again adds none, and the
// next copy is refused while the task is open.
TEST(SyncSQLiteTaskHandler, Version31QueuesTheDelete)
{
    YearScope year(2022);
    Device device(31);
    AppSql(device.dbs, QStringLiteral("CREATE TABLE [synctasks] ([TaskType] INTEGER, [DataType] "
                                      "INTEGER, [DataGuID] TEXT, [BookGuID] TEXT)"));
    device.fill();
    TSyncMetaItem *report = device.report();
    ASSERT_NE(report, nullptr);
    device.storage->InitiateSync(nullptr);
    device.storage->DeleteRepo(report);
    device.storage->DeleteRepo(report);
    device.storage->FinaliseSync(nullptr);
    EXPECT_EQ(device.deviceCount(QStringLiteral("SELECT group_concat(TaskType || '|' || DataType "
                                                "|| '|' || DataGuID || '|' || BookGuID) FROM synctasks")),
        QStringLiteral("1|3|") + RepoGuID + QStringLiteral("|") + GuIDToText(BookGuID));
    EXPECT_EQ(device.deviceCount(QStringLiteral("SELECT COUNT(*) FROM berichte")), QStringLiteral("2"));
    EXPECT_TRUE(device.exists(QStringLiteral("Images/p1.jpg")));
    std::unique_ptr<TSyncMetaItem> root(TSyncMetaItem::CreateRoot(device.storage.get()));
    EXPECT_EQ(device.storage->LoadMeta(false, root.get()), lsFailed);
    EXPECT_EQ(device.storage->InitState(), syncInitOpenTasks);
}

// Up to version 30 the report goes with its rows, pictures, files and contact; the device
// files go only with the upload, and a file another row still uses stays.
TEST(SyncSQLiteTaskHandler, Version30CascadesAndRemovesFilesAfterTheUpload)
{
    YearScope year(2022);
    Device device(30);
    device.fill();
    TSyncMetaItem *report = device.report();
    ASSERT_NE(report, nullptr);
    device.storage->InitiateSync(nullptr);
    device.storage->DeleteRepo(report);
    // Nothing on the device changed before the upload.
    EXPECT_TRUE(device.exists(QStringLiteral("Images/p1.jpg")));
    EXPECT_TRUE(device.exists(QStringLiteral("Files/b.pdf")));
    device.storage->FinaliseSync(nullptr);
    for (const char *sql : { "SELECT COUNT(*) FROM berichte WHERE rowid=1",
             "SELECT COUNT(*) FROM witterung", "SELECT COUNT(*) FROM maengel",
             "SELECT COUNT(*) FROM extfiles", "SELECT COUNT(*) FROM kontakte" })
        EXPECT_EQ(device.deviceCount(QLatin1String(sql)), QStringLiteral("0")) << sql;
    EXPECT_EQ(device.deviceCount(QStringLiteral("SELECT group_concat(pfad) FROM bilder")),
        QStringLiteral("shared.jpg"));
    EXPECT_FALSE(device.exists(QStringLiteral("Images/p1.jpg")));
    EXPECT_FALSE(device.exists(QStringLiteral("Thumbs/p1.jpg")));
    EXPECT_FALSE(device.exists(QStringLiteral("Files/b.pdf")));
    EXPECT_TRUE(device.exists(QStringLiteral("Images/shared.jpg")));
    EXPECT_TRUE(device.exists(QStringLiteral("Thumbs/shared.jpg")));
}

// A failure in the middle of the cascade keeps every row of the report, and a failed upload
// after a cascade keeps every device file.
TEST(SyncSQLiteTaskHandler, FailuresLeaveTheDeviceAsItWas)
{
    YearScope year(2022);
    {
        Device device(30);
        device.fill();
        TSyncMetaItem *report = device.report();
        ASSERT_NE(report, nullptr);
        device.storage->InitiateSync(nullptr);
        // The defects' table goes after the weather rows are deleted: the cascade fails there.
        device.storage->LiteContext()->FDatabase->Execute(QStringLiteral("DROP TABLE maengel"));
        EXPECT_THROW(device.storage->DeleteRepo(report), ETextException);
        std::unique_ptr<TSQLite3Statement> rows(device.storage->LiteContext()->FDatabase->Prepare(
            QStringLiteral("SELECT (SELECT COUNT(*) FROM witterung) || '|' || (SELECT COUNT(*) "
                           "FROM bilder) || '|' || (SELECT COUNT(*) FROM berichte)")));
        ASSERT_TRUE(rows->NextRow());
        EXPECT_EQ(rows->ColumnAsText(0), QStringLiteral("1|3|2"));
        rows.reset();
        EXPECT_TRUE(device.storage->FilesToRemove().isEmpty());
        device.storage->FinaliseSync(nullptr);
        EXPECT_TRUE(device.exists(QStringLiteral("Images/p1.jpg")));
        EXPECT_TRUE(device.exists(QStringLiteral("Files/b.pdf")));
    }
    {
        Device device(30);
        device.fill();
        TSyncMetaItem *report = device.report();
        ASSERT_NE(report, nullptr);
        device.storage->InitiateSync(nullptr);
        device.storage->DeleteRepo(report);
        // The upload cannot write its file: a folder has its name.
        QDir(device.dbs.Folder()).mkpath(QStringLiteral("SynData.db3/x"));
        EXPECT_ANY_THROW(device.storage->FinaliseSync(nullptr));
        EXPECT_TRUE(device.exists(QStringLiteral("Images/p1.jpg")));
        EXPECT_TRUE(device.exists(QStringLiteral("Files/b.pdf")));
        EXPECT_EQ(device.deviceCount(QStringLiteral("SELECT COUNT(*) FROM witterung")),
            QStringLiteral("1"));
    }
}

// A [pfad] value with a folder part is never used as a device path: its row goes, the file it
// points at stays.
TEST(SyncSQLiteTaskHandler, HostileFileNamesTouchNothing)
{
    YearScope year(2022);
    Device device(30);
    device.book = device.dbs.AddAppBook();
    device.repo = device.add("berichte", { { "guID", RepoGuID }, { "parentID", device.book } });
    for (const char *name : { "../outside.jpg", "/AppData.db3", "sub/../../x.jpg", "..", "" })
        device.add("bilder", { { "parentID", device.repo }, { "rubrikID", 2 },
                                 { "pfad", QString::fromLatin1(name) } });
    device.file(QStringLiteral("outside.jpg"));
    TSyncMetaItem *report = device.report();
    ASSERT_NE(report, nullptr);
    device.storage->InitiateSync(nullptr);
    device.storage->DeleteRepo(report);
    EXPECT_TRUE(device.storage->FilesToRemove().isEmpty());
    device.storage->FinaliseSync(nullptr);
    EXPECT_EQ(device.deviceCount(QStringLiteral("SELECT COUNT(*) FROM bilder")), QStringLiteral("0"));
    EXPECT_TRUE(device.exists(QStringLiteral("outside.jpg")));
    EXPECT_TRUE(device.exists(QStringLiteral("AppData.db3")));
    EXPECT_TRUE(IsBareDeviceName(QStringLiteral("a1b2.jpg")));
    EXPECT_FALSE(IsBareDeviceName(QStringLiteral("a\\b.jpg")));
    EXPECT_FALSE(IsBareDeviceName(QStringLiteral("C:x.jpg")));
}

// A contact already gone from the app database is deleted silently.
TEST(SyncSQLiteTaskHandler, AMissingContactIsSilent)
{
    YearScope year(2022);
    Device device(30);
    device.book = device.dbs.AddAppBook();
    device.add("kontakte", { { "guID", QStringLiteral("0e8d2f4c-1111-4a2b-8c3d-000000000200") },
                               { "parentID", device.book }, { "type", 1 }, { "name", QStringLiteral("X") } });
    device.report();
    auto *b = dynamic_cast<TSyncMetaBook *>(device.root->Items(0)->Items(0));
    ASSERT_TRUE(b && b->Contacts()->ItemCount() == 1);
    TSyncMetaItem *contact = b->Contacts()->Items(0);
    device.storage->InitiateSync(nullptr);
    device.storage->LiteContext()->FDatabase->Execute(QStringLiteral("DELETE FROM kontakte"));
    TSyncMetaRefs refs(device.storage->LiteContext());
    refs.SetMetaItem(contact);
    EXPECT_NO_THROW(device.storage->DeleteData(vkKontakt, &refs));
    device.storage->FinaliseSync(nullptr);
}
