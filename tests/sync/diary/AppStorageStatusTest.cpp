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
#include <vector>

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
    }
    ~Both()
    {
        root.reset();
        app.reset();
        hostStorage.reset();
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
    // Both trees loaded by new storages, as the window loads them, and bound.
    void bind()
    {
        root.reset();
        hostStorage = std::make_unique<TSyncLocalStorageVK>();
        app = std::make_unique<TSyncSQLiteStorageVK>(
            std::make_unique<TSyncHddIOHandler>(dbs.AppPath(), QStringLiteral("Backup")),
            syncBackup, false);
        root = std::make_unique<TSyncTreeRoot>(&rootNode);
        root->SetLocalStorage(hostStorage.get());
        root->SetOtherStorage(app.get());
        for (TSyncStorage *storage : { static_cast<TSyncStorage *>(hostStorage.get()), static_cast<TSyncStorage *>(app.get()) }) {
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
    std::unique_ptr<TSyncLocalStorageVK> hostStorage;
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
    // Host edits as the diary program makes them, at 10:<Minute> of the fixture's day.
    void hostEditTime(int Minute = 20)
    {
        HostEditAt(dbs.Main(), QStringLiteral("Baubericht"), hostRepo, QStringLiteral("ZeitVon"),
            db::VarFromDateTime(platform::rtl::EncodeDateTime(1899, 12, 30, 6, Minute, 0, 0)),
            QStringLiteral("LastChange"), stamp(Minute));
    }
    void hostEditWeather(int Minute = 20)
    {
        // The book's own file: the run closed the fixture's book.
        auto book = db::TDatabaseHandler::FromFile(db::dftSqlite, dbs.BookPath(1));
        HostEditAt(*book, QStringLiteral("Witterung"), hostWeather,
            QStringLiteral("Bewoelkung"), QStringLiteral("bedeckt %1").arg(Minute),
            QStringLiteral("LastChange"), stamp(Minute));
    }
    void hostEditBookText(int Minute = 20)
    {
        HostEditAt(dbs.Main(), QStringLiteral("Tagebuch"), 1, QStringLiteral("Beschreibung"),
            QStringLiteral("Neubau %1").arg(Minute).toUtf8(), QStringLiteral("LastChangeBeschreibung"),
            stamp(Minute));
    }
    // App edits as the app makes them: the content and myChanged (of the time part: its own),
    // now or at 10:<Minute>.
    void appEditWeather(int Minute = -1)
    {
        if (Minute < 0) {
            dbs.AppEdit(QStringLiteral("witterung"), appWeather, QStringLiteral("wolken"), QStringLiteral("Regen"));
            return;
        }
        AppSql(dbs, QStringLiteral("UPDATE witterung SET wolken='Regen %1', myChanged='%2' WHERE rowid=%3")
                        .arg(Minute).arg(appAt(Minute)).arg(appWeather));
    }
    void appEditTime(int Minute = -1)
    {
        AppSql(dbs, QStringLiteral("UPDATE berichte SET von='1899-12-30 06:%1:00', myChangedErf='%2'")
                        .arg(Minute < 0 ? 45 : Minute).arg(Minute < 0 ? nowText() : appAt(Minute)));
    }
    void appEditBookText(int Minute = -1)
    {
        AppSql(dbs, QStringLiteral("UPDATE bauvorhaben SET value='Neubau %1', myChanged='%2'")
                        .arg(Minute).arg(Minute < 0 ? nowText() : appAt(Minute)));
    }
    static QString nowText()
    {
        return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    static platform::rtl::TDateTime stamp(int Minute)
    {
        return platform::rtl::EncodeDateTime(2024, 3, 1, 10, Minute, 0, 0);
    }

    // Copies one row as a run does: inside both storages' run brackets, the book row (and the
    // report row) initiated on both sides, the record loaded from the source, saved on the
    // target and its stamps written back to the source, then the rows finalised.
    void copy(std::int32_t Type, const QUuid &GuID, bool ToApp)
    {
        bind();
        TSyncTreeData *bookRow = row(vkBook, BookGuID);
        TSyncTreeData *repoRow = Type == vkBookText ? nullptr : row(vkRepo, RepoGuID);
        TSyncTreeData *target = row(Type, GuID);
        ASSERT_NE(bookRow, nullptr);
        ASSERT_NE(target, nullptr);
        std::unique_ptr<TSyncMetaRefs> local(hostStorage->GetReferences());
        std::unique_ptr<TSyncMetaRefs> other(app->GetReferences());
        const auto on = [&](TSyncTreeData *Row) {
            local->SetData(Row, Row->LocalItem());
            other->SetData(Row, Row->OtherItem());
        };
        hostStorage->InitiateSync(nullptr);
        app->InitiateSync(nullptr);
        std::vector<TSyncTreeData *> open { bookRow };
        if (repoRow)
            open.push_back(repoRow);
        for (TSyncTreeData *r : open) {
            on(r);
            app->Initiate(r, other.get());
            hostStorage->Initiate(r, local.get());
        }
        on(target);
        TSyncMetaItem *source = ToApp ? target->LocalItem() : target->OtherItem();
        std::unique_ptr<TSyncFullData> record(CreateVarnokFullData(Type));
        ASSERT_NE(record, nullptr);
        record->SetGuID(source->GuID());
        record->SetSaveMode(TSyncItmChanges::All());
        if (ToApp) {
            hostStorage->LoadData(record.get(), local.get(), false);
            app->SaveData(record.get(), other.get(), false);
            record->SetSaveMode(TSyncItmChanges());
            hostStorage->SaveEdit(record.get(), local.get());
        } else {
            app->LoadData(record.get(), other.get(), false);
            hostStorage->SaveData(record.get(), local.get(), false);
            record->ApplyPcEdit();
            record->SetSaveMode(TSyncItmChanges { syncItm_EditChange });
            app->SaveEdit(record.get(), other.get());
        }
        for (auto it = open.rbegin(); it != open.rend(); ++it) {
            on(*it);
            hostStorage->Finalise(*it, local.get());
            app->Finalise(*it, other.get());
        }
        hostStorage->FinaliseSync(nullptr);
        app->FinaliseSync(nullptr);
        // The upload put a new file in the database's place: the fixture's own connection
        // (through which the app's edits are made) opens it again.
        dbs.AppContext().FDatabase->Close();
        dbs.AppContext().FDatabase->Open(dbs.AppPath());
    }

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
        s.hostStorage = std::make_unique<TSyncLocalStorageVK>();
        s.app = std::make_unique<TSyncSQLiteStorageVK>(
            std::make_unique<TSyncHddIOHandler>(s.dbs.AppPath(), QStringLiteral("Backup")),
            syncBackup, false);
        s.root = std::make_unique<TSyncTreeRoot>(&s.rootNode);
        s.root->SetLocalStorage(s.hostStorage.get());
        s.root->SetOtherStorage(s.app.get());
        TSyncMetaItem *hostMeta = LoadStorageMeta(s.hostStorage.get());
        ASSERT_NE(hostMeta, nullptr);
        BindLoadedStorage(s.hostStorage.get(), hostMeta, s.root.get());
        std::unique_ptr<TSyncMetaItem> appMeta(LoadStorageMeta(s.app.get()));
        EXPECT_EQ(s.app->InitState(), syncInitOpenTasks);
        EXPECT_EQ(s.app->LoadState(), lsFailed);
        TSyncTreeData *repo = s.row(vkRepo, RepoGuID);
        ASSERT_NE(repo, nullptr);
        EXPECT_EQ(repo->OtherItem(), nullptr);
    }
}

// After a copy from the host to the app, and after one from the app to the host, the row is
// identical; changed on both sides afterwards it is a conflict. For a rubric row, a report's
// time part and a book text.
TEST(AppStorageStatus, ChangedOnBothAfterACopyIsAConflict)
{
    struct Case
    {
        const char *name;
        std::int32_t type;
        QUuid guid;
        void (Synced::*hostEdit)(int);
        void (Synced::*appEdit)(int);
    };
    const Case cases[] = {
        { "rubric row", vkWitterung, WeatherGuID, &Synced::hostEditWeather, &Synced::appEditWeather },
        { "time part", vkRepoTime, RepoGuID, &Synced::hostEditTime, &Synced::appEditTime },
        { "book text", vkBookText, BookGuID, &Synced::hostEditBookText, &Synced::appEditBookText },
    };
    for (const Case &c : cases) {
        for (const bool toApp : { true, false }) {
            SCOPED_TRACE(testing::Message() << c.name << (toApp ? " host -> app" : " app -> host"));
            Synced s;
            // The change the copy takes over.
            if (toApp)
                (s.*c.hostEdit)(20);
            else
                (s.*c.appEdit)(20);
            s.copy(c.type, c.guid, toApp);
            if (testing::Test::HasFatalFailure())
                return;
            s.bind();
            TSyncTreeData *r = s.row(c.type, c.guid);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(ItmStatusName(r->ItmStatus()), ItmStatusName(syncItmStat_Identical))
                << "after the copy";
            (s.*c.hostEdit)(40);
            (s.*c.appEdit)(50);
            s.bind();
            r = s.row(c.type, c.guid);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(ItmStatusName(r->ItmStatus()), ItmStatusName(syncItmStat_Conflict));
        }
    }
}
