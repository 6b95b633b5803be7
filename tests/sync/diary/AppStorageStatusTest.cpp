// The diary host's tree and the app's tree bound into one comparison and given their status:
// books and reports new on either side, changed on either side or on both, deleted on the
// device, a book bound to another server; and rows changed on both sides after a copy from the
// host to the app or from the app to the host, which are conflicts. Changes come from the
// fixtures' edit helpers, as the diary program and the app write them; the copies go through
// both storages as a run makes them.
#include "VarnokAppDatabases.h"
#include "VarnokMetaDatabases.h"
#include "VarnokRubricDatabases.h"

#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullDataVK.h"
#include "sync/diary/SyncLocalStorageVK.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/diary/SyncTreeVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/register/DorvHandler.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace varnoktest;

namespace {

class NoRegister : public TDorvHandler
{
public:
    QString GetProjektNummer(const QUuid &) override { return QString(); }
    TErstelltesElement ProjektAnlegen(const QUuid &, const QString &, const QString &, int32_t) override
    {
        return {};
    }
};

const QUuid RepoGuID { QStringLiteral("{0E8D2F4C-1111-4A2B-8C3D-000000000300}") };
const QUuid WeatherGuID { QStringLiteral("{0E8D2F4C-1111-4A2B-8C3D-000000000301}") };

QVariant at(int Minute)
{
    return db::VarFromDateTime(platform::rtl::EncodeDateTime(2024, 3, 1, 10, Minute, 0, 0));
}

QString appAt(int Minute)
{
    return QStringLiteral("2024-03-01 10:%1:00").arg(Minute, 2, 10, QLatin1Char('0'));
}

// A host of 2022 and an app database of version 29 in one folder, both storages and the
// comparison tree over them.
struct Both
{
    Both()
    {
        RegisterVarnokDataInfos();
        RegisterVarnokTreeRows();
        SetLanguage(SyncLanguageGerman);
        oldTemp = TAppContext::TempPath;
        TAppContext::TempPath = temp.path();
        dbs.CreateHost();
        CreateHostRubrics(dbs, true);
        AddMetaTables(dbs);
        SetVarnokDataContext(&dbs.HostContext());
        TSyncFullBook::SetRegister(&projects);
        oldJit = SyncWindowOptions().JitLoading;
        SyncWindowOptions().JitLoading = false;
        CreateAppDatabase(dbs, 29);
        app = std::make_unique<TSyncSQLiteStorageVK>(
            std::make_unique<TSyncHddIOHandler>(dbs.AppPath(), QStringLiteral("Backup")),
            syncBackup, false);
    }
    ~Both()
    {
        root.reset();
        app.reset();
        SyncWindowOptions().JitLoading = oldJit;
        TSyncFullBook::SetRegister(nullptr);
        SetVarnokDataContext(nullptr);
        TAppContext::TempPath = oldTemp;
    }
    qint64 hostRow(const QString &Table, QVariantMap Values, bool Main = false)
    {
        if (!Values.contains(QStringLiteral("TagebuchID")))
            Values[QStringLiteral("TagebuchID")] = 1;
        return InsertRow(Main ? dbs.Main() : dbs.BookData(), Table, Values);
    }
    qint64 appRow(const char *Table, std::initializer_list<std::pair<const char *, QVariant>> Values)
    {
        return AddAppRow(dbs, QLatin1String(Table), Values);
    }
    void bind()
    {
        root.reset();
        root = std::make_unique<TSyncTreeRoot>(&rootNode);
        root->SetLocalStorage(&host);
        root->SetOtherStorage(app.get());
        for (TSyncStorage *storage : { static_cast<TSyncStorage *>(&host), static_cast<TSyncStorage *>(app.get()) }) {
            TSyncMetaItem *meta = LoadStorageMeta(storage);
            ASSERT_NE(meta, nullptr);
            BindLoadedStorage(storage, meta, root.get());
        }
    }
    // The row of a record; a report's time part and a book's text by their report or book.
    TSyncTreeData *row(std::int32_t Type, const QUuid &GuID)
    {
        TSyncTreeData *found = nullptr;
        if (Type == vkRepoTime || Type == vkBookText) {
            root->TryGetItem(Type == vkRepoTime ? vkRepo : vkBook, GuID, found);
            return found ? found->GetFirstChild(Type, false) : nullptr;
        }
        root->TryGetItem(Type, GuID, found);
        return found;
    }

    YearScope year { 2022 };
    QTemporaryDir temp;
    QString oldTemp;
    VarnokTestDatabases dbs;
    NoRegister projects;
    bool oldJit = false;
    TSyncLocalStorageVK host;
    std::unique_ptr<TSyncSQLiteStorageVK> app;
    TSyncTreeNode rootNode;
    std::unique_ptr<TSyncTreeRoot> root;
};


// The rows of the table's cases: book 1 ("Haus 1") on both sides, its report with a weather
// row on both, all with the stamps a first synchronisation left (10:00 on both sides).
struct Synced : Both
{
    Synced()
    {
        dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name], "
                                          "[LastChange]=:p1, [LastChangeBeschreibung]=:p1"),
            { at(0) });
        appBook = dbs.AddAppBook();
        AppSql(dbs, QStringLiteral("UPDATE diarys SET myChanged='%1', pcChanged='%1', "
                                   "myChangedName='%1', pcChangedName='%1'")
                        .arg(appAt(0)));
        appRow("bauvorhaben", { { "parentID", appBook }, { "myChanged", appAt(0) },
                                  { "pcChanged", appAt(0) } });
        hostRepo = hostRow(QStringLiteral("Baubericht"),
            { { "UniqueID", GuIDToString(RepoGuID) }, { "LastChange", at(0) },
                { "Reihenfolge", 1 }, { "BerichtNummer", QStringLiteral("1") } },
            true);
        hostWeather = hostRow(QStringLiteral("Witterung"),
            { { "BerichtID", hostRepo }, { "UniqueID", GuIDToString(WeatherGuID) },
                { "LastChange", at(0) }, { "Reihenfolge", 1 },
                { "Bewoelkung", QStringLiteral("heiter") } });
        appRepo = appRow("berichte",
            { { "guID", GuIDToText(RepoGuID) }, { "parentID", appBook }, { "nummer", QStringLiteral("1") },
                { "sort", 1 }, { "myChanged", appAt(0) }, { "pcChanged", appAt(0) },
                { "myChangedNum", appAt(0) }, { "pcChangedNum", appAt(0) },
                { "myChangedErf", appAt(0) }, { "pcChangedErf", appAt(0) } });
        appWeather = appRow("witterung",
            { { "guID", GuIDToText(WeatherGuID) }, { "parentID", appRepo }, { "sort", 1 },
                { "wolken", QStringLiteral("heiter") }, { "myChanged", appAt(0) },
                { "pcChanged", appAt(0) } });
    }
    // Host edits as the diary program makes them, at 10:20 (the app's edits are made now).
    void hostEditTime()
    {
        HostEditAt(dbs.Main(), QStringLiteral("Baubericht"), hostRepo, QStringLiteral("ZeitVon"),
            db::VarFromDateTime(platform::rtl::EncodeDateTime(1899, 12, 30, 6, 30, 0, 0)),
            QStringLiteral("LastChange"), edited);
    }
    void hostEditWeather()
    {
        HostEditAt(dbs.BookData(), QStringLiteral("Witterung"), hostWeather,
            QStringLiteral("Bewoelkung"), QStringLiteral("bedeckt"), QStringLiteral("LastChange"), edited);
    }
    void hostEditBookText()
    {
        HostEditAt(dbs.Main(), QStringLiteral("Tagebuch"), 1, QStringLiteral("Beschreibung"),
            QByteArray("Neubau"), QStringLiteral("LastChangeBeschreibung"), edited);
    }
    // App edits as the app makes them: the content and myChanged (of the time part: its own).
    void appEditWeather()
    {
        dbs.AppEdit(QStringLiteral("witterung"), appWeather, QStringLiteral("wolken"), QStringLiteral("Regen"));
    }
    void appEditTime()
    {
        AppSql(dbs, QStringLiteral("UPDATE berichte SET von='1899-12-30 06:30:00', myChangedErf='%1'")
                        .arg(nowText()));
    }
    void appEditBookText()
    {
        AppSql(dbs, QStringLiteral("UPDATE bauvorhaben SET value='Neubau', myChanged='%1'")
                        .arg(nowText()));
    }
    static QString nowText()
    {
        return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }

    const platform::rtl::TDateTime edited = platform::rtl::EncodeDateTime(2024, 3, 1, 10, 20, 0, 0);
    qint64 appBook = 0, hostRepo = 0, hostWeather = 0, appRepo = 0, appWeather = 0;
};

} // namespace

// Rows new on one side, changed on one side or on both after the first synchronisation,
// deleted on the device, and a book bound to another server.
TEST(AppStorageStatus, RowsOfBothSidesGetTheirStatus)
{
    struct Case
    {
        const char *name;
        std::function<void(Synced &)> change;
        std::int32_t type;
        QUuid guid;
        TSyncItmStatus status;
    };
    const QUuid newRepo { QStringLiteral("{0E8D2F4C-1111-4A2B-8C3D-000000000310}") };
    const QUuid newBook { QStringLiteral("{0E8D2F4C-1111-4A2B-8C3D-000000000311}") };
    const Case cases[] = {
        { "nothing changed", [](Synced &) {}, vkRepo, RepoGuID, syncItmStat_Identical },
        { "a book only on the host", [](Synced &) {}, vkBook, OtherBookGuID, syncItmStat_OnlyLocal },
        { "a book only on the device",
            [&](Synced &s) { s.appRow("diarys", { { "guID", GuIDToText(newBook) }, { "name", QStringLiteral("Neu") },
                                                     { "myChanged", appAt(5) } }); },
            vkBook, newBook, syncItmStat_OnlyOther },
        { "a report only on the host",
            [&](Synced &s) { s.hostRow(QStringLiteral("Baubericht"), { { "UniqueID", GuIDToString(newRepo) },
                                 { "LastChange", at(5) }, { "Reihenfolge", 2 } }, true); },
            vkRepo, newRepo, syncItmStat_OnlyLocal },
        { "a report only on the device",
            [&](Synced &s) { s.appRow("berichte", { { "guID", GuIDToText(newRepo) }, { "parentID", s.appBook },
                                 { "sort", 2 }, { "myChanged", appAt(5) } }); },
            vkRepo, newRepo, syncItmStat_OnlyOther },
        { "a report's time part changed on the host", [](Synced &s) { s.hostEditTime(); },
            vkRepoTime, RepoGuID, syncItmStat_ChangedLocal },
        { "a report's time part changed on the device", [](Synced &s) { s.appEditTime(); },
            vkRepoTime, RepoGuID, syncItmStat_ChangedOther },
        { "a report's time part changed on both", [](Synced &s) { s.hostEditTime(); s.appEditTime(); },
            vkRepoTime, RepoGuID, syncItmStat_Conflict },
        { "a book text changed on the host", [](Synced &s) { s.hostEditBookText(); }, vkBookText,
            BookGuID, syncItmStat_ChangedLocal },
        { "a book text changed on the device", [](Synced &s) { s.appEditBookText(); }, vkBookText,
            BookGuID, syncItmStat_ChangedOther },
        { "a book text changed on both", [](Synced &s) { s.hostEditBookText(); s.appEditBookText(); },
            vkBookText, BookGuID, syncItmStat_Conflict },
        { "a rubric row changed on the host", [](Synced &s) { s.hostEditWeather(); }, vkWitterung,
            WeatherGuID, syncItmStat_ChangedLocal },
        { "a rubric row changed on the device", [](Synced &s) { s.appEditWeather(); }, vkWitterung,
            WeatherGuID, syncItmStat_ChangedOther },
        { "a rubric row changed on both", [](Synced &s) { s.hostEditWeather(); s.appEditWeather(); },
            vkWitterung, WeatherGuID, syncItmStat_Conflict },
        { "a rubric row deleted on the device",
            [](Synced &s) { AppSql(s.dbs, QStringLiteral("UPDATE witterung SET dataState=1")); },
            vkWitterung, WeatherGuID, syncItmStat_DeletedOther },
        { "a report deleted on the device",
            [](Synced &s) { AppSql(s.dbs, QStringLiteral("UPDATE berichte SET dataState=1")); },
            vkRepo, RepoGuID, syncItmStat_DeletedOther },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Synced s;
        c.change(s);
        s.bind();
        TSyncTreeData *r = s.row(c.type, c.guid);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(ItmStatusName(r->ItmStatus()), ItmStatusName(c.status));
    }
}

// A book the device has bound to another synchronisation server is not synchronised: its row
// is unsupported and says why. A copy with open delete tasks binds nothing of the device, so
// every host row is new there.
TEST(AppStorageStatus, BoundBooksAndOpenTasksKeepTheDeviceOut)
{
    const QString ownServer = QStringLiteral("3f2a9c1e-5b7d-4e8f-a1b2-c3d4e5f60718");
    for (const int server : { 1, 2 }) {
        SCOPED_TRACE(server);
        Synced s;
        s.appRow("syncservers", { { "guID", ownServer } });
        s.appRow("syncservers", { { "guID", QStringLiteral("00000000-0000-4000-8000-000000000002") } });
        AppSql(s.dbs, QStringLiteral("UPDATE diarys SET serverID=%1").arg(server));
        TSyncSQLiteStorageVK::SetServerGuIDSource([ownServer] { return ownServer; });
        s.bind();
        TSyncSQLiteStorageVK::SetServerGuIDSource(nullptr);
        TSyncTreeData *book = s.row(vkBook, BookGuID);
        ASSERT_NE(book, nullptr);
        if (server == 1) {
            EXPECT_FALSE(book->IsServerBound());
            EXPECT_EQ(ItmStatusName(s.row(vkWitterung, WeatherGuID)->ItmStatus()),
                ItmStatusName(syncItmStat_Identical));
            continue;
        }
        EXPECT_TRUE(book->IsServerBound());
        EXPECT_EQ(ItmStatusName(book->ItmStatus()), ItmStatusName(syncItmStat_Unsupported));
        EXPECT_FALSE(book->Note().isEmpty());
    }
    {
        Synced s;
        AppSql(s.dbs, QStringLiteral("CREATE TABLE [synctasks] ([TaskType] INTEGER, [DataType] "
                                     "INTEGER, [DataGuID] TEXT, [BookGuID] TEXT)"));
        AppSql(s.dbs, QStringLiteral("INSERT INTO synctasks VALUES (1, 3, 'x', 'y')"));
        s.root = std::make_unique<TSyncTreeRoot>(&s.rootNode);
        s.root->SetLocalStorage(&s.host);
        s.root->SetOtherStorage(s.app.get());
        TSyncMetaItem *hostMeta = LoadStorageMeta(&s.host);
        ASSERT_NE(hostMeta, nullptr);
        BindLoadedStorage(&s.host, hostMeta, s.root.get());
        std::unique_ptr<TSyncMetaItem> appMeta(LoadStorageMeta(s.app.get()));
        EXPECT_EQ(s.app->InitState(), syncInitOpenTasks);
        EXPECT_EQ(s.app->LoadState(), lsFailed);
        TSyncTreeData *repo = s.row(vkRepo, RepoGuID);
        ASSERT_NE(repo, nullptr);
        EXPECT_EQ(repo->OtherItem(), nullptr);
    }
}
