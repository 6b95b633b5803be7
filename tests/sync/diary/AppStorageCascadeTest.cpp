// The diary app's cascade deletes over a backup folder, as a run makes them: the copy of a run
// has the lookup indexes of the deletes, which do not reach the device; the delete handler's
// kept statements outlive a closed and reopened copy; and a device file goes with the upload
// only when no row of the uploaded copy names it.
#include "VarnokAppDatabases.h"

#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncStorage.h"
#include "sync/diary/SyncDataContextVK.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// A run that is never started: what the storages are handed between a run's brackets.
class IdleRun : public TSyncProcess
{
public:
    bool IsCanceled() override { return false; }
    void Cancel(bool, const QString &) override { }
};

const QUuid Repo1 { QStringLiteral("{0E8D2F4C-1111-4A2B-8C3D-000000000401}") };
const QUuid Repo2 { QStringLiteral("{0E8D2F4C-1111-4A2B-8C3D-000000000402}") };

// An app database of version 30 with two reports of one book; each report has a weather row
// with a picture of its own, and both report pictures name one shared file.
struct Cascade
{
    Cascade()
    {
        RegisterVarnokDataInfos();
        SetLanguage(SyncLanguageGerman);
        oldTemp = TAppContext::TempPath;
        TAppContext::TempPath = temp.path();
        CreateAppDatabase(dbs, 30);
        const qint64 book = dbs.AddAppBook();
        int n = 0;
        for (const QUuid &guid : { Repo1, Repo2 }) {
            ++n;
            const qint64 repo = AddAppRow(dbs, QStringLiteral("berichte"),
                { { "guID", GuIDToText(guid) }, { "parentID", book }, { "sort", n } });
            const qint64 weather
                = AddAppRow(dbs, QStringLiteral("witterung"), { { "parentID", repo }, { "sort", 1 } });
            const QString own = QStringLiteral("own%1.jpg").arg(n);
            AddAppRow(dbs, QStringLiteral("bilder"),
                { { "parentID", repo }, { "rubrikID", 1 }, { "dataID", weather }, { "pfad", own } });
            AddAppRow(dbs, QStringLiteral("bilder"),
                { { "parentID", repo }, { "rubrikID", 14 }, { "pfad", QStringLiteral("shared.jpg") } });
            file(QStringLiteral("Images/") + own);
        }
        file(QStringLiteral("Images/shared.jpg"));
        storage = std::make_unique<TSyncSQLiteStorageVK>(
            std::make_unique<TSyncHddIOHandler>(dbs.AppPath(), QStringLiteral("Backup")),
            syncBackup, false);
    }
    ~Cascade()
    {
        root.reset();
        storage.reset();
        TAppContext::TempPath = oldTemp;
    }
    void file(const QString &Path)
    {
        QDir(dbs.Folder()).mkpath(QFileInfo(Path).path());
        QFile f(QDir(dbs.Folder()).filePath(Path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
    }
    bool exists(const QString &Path) const
    {
        return QFile::exists(QDir(dbs.Folder()).filePath(Path));
    }
    TSyncMetaItem *report(const QUuid &GuID)
    {
        root.reset(TSyncMetaItem::CreateRoot(storage.get()));
        EXPECT_EQ(storage->LoadMeta(false, root.get()), lsLoaded);
        auto *book = dynamic_cast<TSyncMetaBook *>(root->Items(0)->Items(0));
        for (int i = 0; book && i < book->RepsRoot()->ItemCount(); ++i)
            if (book->RepsRoot()->Items(i)->GuID() == GuID)
                return book->RepsRoot()->Items(i);
        return nullptr;
    }
    // The names of the indexes a database file has.
    static QStringList indexes(const QString &Path)
    {
        TSQLite3Database db;
        db.Open(Path);
        return indexes(db);
    }
    // The same through an open connection: the run's copy is held by the run's own one.
    static QStringList indexes(TSQLite3Database &db)
    {
        std::unique_ptr<TSQLite3Statement> s(db.Prepare(
            QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' ORDER BY name")));
        QStringList names;
        while (s->NextRow())
            names << s->ColumnAsText(0);
        return names;
    }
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
    IdleRun run;
};

} // namespace

// Two runs on one copy, one report deleted in each: the run's copy has the lookup indexes,
// the device never gets them; the second run's cascade does not use statements of the first
// run's connection (the copy was closed and opened again in between); the shared file stays
// while the other report names it and goes with the upload that deletes its last row.
TEST(AppStorageCascade, DeletesAcrossTwoRuns)
{
    Cascade c;
    const QStringList deviceIndexes = Cascade::indexes(c.dbs.AppPath());

    TSyncMetaItem *first = c.report(Repo1);
    ASSERT_NE(first, nullptr);
    c.storage->InitiateSync(&c.run);
    const QStringList runIndexes = Cascade::indexes(*c.storage->LiteContext()->FDatabase);
    EXPECT_TRUE(runIndexes.contains(QStringLiteral("SyncRun_bilder_pfad"))) << runIndexes.join(u' ').toStdString();
    EXPECT_TRUE(runIndexes.contains(QStringLiteral("SyncRun_extfiles_pfad")));
    c.storage->DeleteRepo(first);
    c.storage->FinaliseSync(&c.run);
    EXPECT_EQ(Cascade::indexes(c.dbs.AppPath()), deviceIndexes);
    EXPECT_FALSE(c.exists(QStringLiteral("Images/own1.jpg")));
    EXPECT_TRUE(c.exists(QStringLiteral("Images/own2.jpg")));
    EXPECT_TRUE(c.exists(QStringLiteral("Images/shared.jpg"))) << "the second report names it";

    // A second run on the uploaded copy, opened again: the statements kept from the first
    // run went with its connection.
    TSyncMetaItem *second = nullptr;
    for (int i = 0; i < first->Parent()->ItemCount(); ++i)
        if (first->Parent()->Items(i)->GuID() == Repo2)
            second = first->Parent()->Items(i);
    ASSERT_NE(second, nullptr);
    c.storage->InitiateSync(&c.run);
    c.storage->DeleteRepo(second);
    c.storage->FinaliseSync(&c.run);
    EXPECT_EQ(c.deviceCount(QStringLiteral("SELECT COUNT(*) FROM bilder")), QStringLiteral("0"));
    EXPECT_EQ(c.deviceCount(QStringLiteral("SELECT COUNT(*) FROM berichte")), QStringLiteral("0"));
    EXPECT_FALSE(c.exists(QStringLiteral("Images/own2.jpg")));
    EXPECT_FALSE(c.exists(QStringLiteral("Images/shared.jpg")));
}

// Both reports in one run: every picture file goes with the upload, the shared one included,
// since after both cascades no row names it.
TEST(AppStorageCascade, AFileSharedByTwoDeletedReportsGoesWithTheUpload)
{
    Cascade c;
    TSyncMetaItem *first = c.report(Repo1);
    ASSERT_NE(first, nullptr);
    auto *book = first->Parent();
    TSyncMetaItem *second = nullptr;
    for (int i = 0; i < book->ItemCount(); ++i)
        if (book->Items(i)->GuID() == Repo2)
            second = book->Items(i);
    ASSERT_NE(second, nullptr);
    c.storage->InitiateSync(&c.run);
    c.storage->DeleteRepo(first);
    c.storage->DeleteRepo(second);
    EXPECT_TRUE(c.exists(QStringLiteral("Images/shared.jpg"))) << "nothing goes before the upload";
    c.storage->FinaliseSync(&c.run);
    for (const char *name : { "Images/own1.jpg", "Images/own2.jpg", "Images/shared.jpg" })
        EXPECT_FALSE(c.exists(QLatin1String(name))) << name;
}

// A report item whose row ID names another report (the copy changed since the item was made)
// deletes the report of its GUID, and only that one.
TEST(AppStorageCascade, TheReportOfTheGuidIsDeletedWhateverTheItemsRow)
{
    Cascade c;
    ASSERT_NE(c.report(Repo1), nullptr);
    const qint64 otherRow = c.dbs.AppContext().Scalar(
        QStringLiteral("SELECT rowid FROM berichte WHERE guID=?1"), GuIDToText(Repo2), 0).toLongLong();
    ASSERT_GT(otherRow, 0);
    std::unique_ptr<TSyncMetaItem> stale(
        TSyncMetaItem::CreateItem(nullptr, vkRepo, otherRow, 0, 0, 0, Repo1, QString()));
    c.storage->InitiateSync(&c.run);
    c.storage->DeleteRepo(stale.get());
    c.storage->FinaliseSync(&c.run);
    EXPECT_EQ(c.deviceCount(QStringLiteral("SELECT group_concat(guID) FROM berichte")),
        GuIDToText(Repo2));
}
