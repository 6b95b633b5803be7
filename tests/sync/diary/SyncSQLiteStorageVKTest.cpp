// The diary app's storage over a backup folder: the device meta tree built from a copy of
// the app database, the books bound to another server, the book-text stamp repair, the
// app-version gates, a refused copy with open delete tasks and a failed direct save.
#include "VarnokAppDatabases.h"

#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTreeData.h"
#include "sync/diary/SyncFullBaseFile.h"
#include "sync/diary/SyncFullRubrik.h"
#include "platform/rtl/Streams.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/diary/SyncSQLiteTaskHandler.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// The log lines of a test, to show why a load failed.
class LogLines : public ISyncLogSink
{
public:
    bool DebugLogging() const override { return false; }
    void Log(TSyncLogLevel, const QString &Caption, const QString &Text) override
    {
        lines << Caption + QStringLiteral(": ") + Text;
    }
    void LogEx(TSyncLogLevel, const QString &Caption, const std::exception &Ex, const QString &Text) override
    {
        lines << Caption + QStringLiteral(": ") + Text + QStringLiteral(" ") + QString::fromUtf8(Ex.what());
    }
    // Public so that load() can clear it before a run and join it into the failure message; it
    // then holds the lines of the latest load only.
    QStringList lines;
};

// Serves as the guID of the first syncservers row and as the answer of the server GuID source, so
// that a book with serverID 1 counts as bound to this PC's own server.
const QString ServerGuIDText = QStringLiteral("3f2a9c1e-5b7d-4e8f-a1b2-c3d4e5f60718");

class Row : public TSyncTreeData
{
public:
    // The item carries just the data info of its type, with null GuIDs. TDataInfo::Get needs the
    // types registered, so an App has to be constructed before a Row.
    explicit Row(std::int32_t Type)
        : TSyncTreeData(TDataInfo::Get(Type), nullptr, QUuid(), QUuid(), nullptr)
    {
    }
};

// An app database of a version in a backup folder, and the storage over it.
struct App
{
    // Year goes to a member and not into the body, so the host year is in force before the
    // database is created and the storage is built. Version picks the app version of the database.
    App(int Year, int Version)
        : year(Year)
    {
        RegisterVarnokDataInfos();
        SetLanguage(SyncLanguageGerman);
        // TempPath is shared by the whole process. The old value is kept so that the destructor
        // can put it back before the temporary folder disappears.
        oldTemp = TAppContext::TempPath;
        TAppContext::TempPath = temp.path();
        CreateAppDatabase(dbs, Version);
        SetSyncLogSink(log);
        // Built last because its handler points at the database file that CreateAppDatabase has
        // just made, and because the log sink and temp path should be set by then.
        storage = std::make_unique<TSyncSQLiteStorageVK>(
            std::make_unique<TSyncHddIOHandler>(dbs.AppPath(), QStringLiteral("Backup")),
            syncBackup, false);
    }
    ~App()
    {
        // The storage goes first, while the log sink, the temp path and the folders are still in
        // place for whatever it does on closing.
        storage.reset();
        SetSyncLogSink(nullptr);
        // The source is static, so one left set would reach the next App. The last case of
        // BooksOfAnotherServerAreBound depends on starting without one.
        TSyncSQLiteStorageVK::SetServerGuIDSource(nullptr);
        TAppContext::TempPath = oldTemp;
    }
    // Returns the ID of the new row, which the tests pass on as parentID, dataID or bookID of the
    // rows below it.
    qint64 add(const char *Table, std::initializer_list<std::pair<const char *, QVariant>> Values)
    {
        return AddAppRow(dbs, QLatin1String(Table), Values);
    }
    // Builds a new root for each load and deletes the previous tree, so pointers taken from book()
    // before a reload are dead afterwards. A load that does not end in lsLoaded fails the test
    // here, with the log as message, unless the init state is syncInitOpenTasks; that one refusal
    // is left to the caller to check.
    TSyncLoadState load()
    {
        root.reset(TSyncMetaItem::CreateRoot(storage.get()));
        log->lines.clear();
        const TSyncLoadState state = storage->LoadMeta(false, root.get());
        EXPECT_TRUE(state == lsLoaded || storage->InitState() == syncInitOpenTasks)
            << log->lines.join(QLatin1Char('\n')).toStdString();
        return state;
    }
    // The first child of the root is the book list. Call this only after a load that returned
    // lsLoaded, since a refused copy leaves the root without children. An index past the end gives
    // nullptr, which is how a test sees that a book was left out.
    TSyncMetaBook *book(int Index)
    {
        TSyncMetaItem *books = root->Items(0);
        return Index < books->ItemCount() ? dynamic_cast<TSyncMetaBook *>(books->Items(Index))
                                          : nullptr;
    }
    // The backup's database file as bytes (to see that nothing was uploaded).
    QByteArray deviceHash()
    {
        QFile file(dbs.AppPath());
        file.open(QIODevice::ReadOnly);
        // Hashing the whole file makes any changed byte visible, not just a changed row.
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

    // Members are constructed in this order and destroyed in reverse, so the year scope is there
    // before the databases and outlasts them.
    YearScope year;
    QTemporaryDir temp;
    QString oldTemp;
    VarnokTestDatabases dbs;
    std::shared_ptr<LogLines> log = std::make_shared<LogLines>();
    std::unique_ptr<TSyncSQLiteStorageVK> storage;
    std::unique_ptr<TSyncMetaItem> root;
};

// Looks at direct children only and returns the first match. A null parent gives nullptr, so calls
// can be nested without a check at every step.
TSyncMetaItem *childOfType(TSyncMetaItem *Parent, std::int32_t Type)
{
    for (int i = 0; Parent && i < Parent->ItemCount(); ++i)
        if (Parent->Items(i)->TypeID() == Type)
            return Parent->Items(i);
    return nullptr;
}

// Type 0 takes every child. The texts keep the order of the children, so comparing the lists
// checks the order too. A null group gives an empty list, and a missing group then shows up as a
// failed comparison instead of a crash.
QStringList texts(TSyncMetaItem *Group, std::int32_t Type = 0)
{
    QStringList out;
    for (int i = 0; Group && i < Group->ItemCount(); ++i)
        if (Type == 0 || Group->Items(i)->TypeID() == Type)
            out << Group->Items(i)->DisplayText();
    return out;
}

// The day is padded to two digits: stamp(2) gives 2024-03-02 10:00:00. The fixed time of 10:00 is
// what the weather text and the date checks expect.
QString stamp(int Day)
{
    return QStringLiteral("2024-03-%1 10:00:00").arg(Day, 2, 10, QLatin1Char('0'));
}

} // namespace

// One book with a row of every kind below it: every row shows up where the tree has its
// place, with its text.
TEST(SyncSQLiteStorageVK, TheMetaTreeHoldsEveryRowOfTheCopy)
{
    App app(2022, 29);
    // The columns hold the next number while the tree reports the last one: numNext 5 becomes
    // LastNum 4 and talkNumNext 2 becomes LastNum 1. numAnz 3 is passed on unchanged as FillNum.
    const qint64 book = app.add("diarys",
        { { "guID", GuIDToText(BookGuID) }, { "name", QStringLiteral("Haus 1") },
            { "projNum", QStringLiteral("P-1") }, { "numNext", 5 }, { "numAnz", 3 },
            { "talkNumNext", 2 } });
    app.add("bauvorhaben", { { "parentID", book }, { "myChanged", stamp(2) } });
    // This contact has no parentID. It gets into the tree through the bauherr column of the report
    // below, as the vkRepoHerr item with this contact's ID.
    const qint64 herr = app.add("kontakte",
        { { "guID", QStringLiteral("0e8d2f4c-1111-4a2b-8c3d-000000000011") }, { "type", 2 },
            { "firma", QStringLiteral("Bauherr AG") } });
    const qint64 repo = app.add("berichte",
        { { "guID", QStringLiteral("0e8d2f4c-1111-4a2b-8c3d-000000000012") },
            { "parentID", book }, { "nummer", QStringLiteral("7") }, { "bauherr", herr },
            { "sort", 1 }, { "myChangedNum", stamp(3) }, { "datum", QStringLiteral("2024-03-01") } });
    // The two rows cover both texts: a zeit of 10:00 is shown as the time, a missing one as the
    // placeholder.
    app.add("witterung", { { "parentID", repo }, { "sort", 1 }, { "zeit", stamp(1) } });
    app.add("witterung", { { "parentID", repo }, { "sort", 2 } });
    // With a number the text is "3: Riss"; the second defect has none and shows just "Fleck".
    const qint64 defect = app.add("maengel",
        { { "parentID", repo }, { "sort", 1 }, { "nummer", QStringLiteral("3") },
            { "mangel", QStringLiteral("Riss") } });
    app.add("maengel", { { "parentID", repo }, { "sort", 2 }, { "mangel", QStringLiteral("Fleck") } });
    // dataID decides the place of a picture. This one names the defect and hangs below it; the
    // next has no dataID and stands directly in rubric 8, beside the defects.
    app.add("bilder", { { "parentID", repo }, { "rubrikID", 8 }, { "dataID", defect },
                          { "name", QStringLiteral("row") } });
    app.add("bilder", { { "parentID", repo }, { "rubrikID", 8 }, { "name", QStringLiteral("own") } });
    const qint64 talk = app.add("talk2017",
        { { "parentID", book }, { "nummer", QStringLiteral("B-1") },
            { "datum", QStringLiteral("2024-03-02") }, { "closed", 1 } });
    app.add("talkdata2017", { { "parentID", talk }, { "nummer", QStringLiteral("1.1") } });
    // The contact type selects the group below the minutes: -10 is expected in the child of type
    // 10223, -14 in the one of type 10227. The first shows the company before the name, the second
    // the mail address.
    app.add("kontakte", { { "parentID", talk }, { "type", -10 }, { "firma", QStringLiteral("Bau AG") },
                            { "name", QStringLiteral("Maier") }, { "vorname", QStringLiteral("Eva") } });
    app.add("kontakte", { { "parentID", talk }, { "type", -14 }, { "mail", QStringLiteral("a@b.de") },
                            { "name", QStringLiteral("Kurz") } });
    app.add("mangel_plan", { { "parentID", book }, { "bezeichnung", QStringLiteral("EG") } });
    const qint64 tracked = app.add("mangel_verfolgung",
        { { "parentID", book }, { "nummer", 4 }, { "mangel", QStringLiteral("Tür") } });
    // Only the file name of the path is shown: "x/m1.png" becomes "m1.png".
    app.add("mangel_marker", { { "parentID", tracked }, { "file", QStringLiteral("x/m1.png") },
                                 { "mtype", 2 } });
    // The parent is the book, not a report; dataID ties the picture to the tracked defect, where
    // it appears as vkMVBild.
    app.add("bilder", { { "parentID", book }, { "rubrikID", 10000 }, { "dataID", tracked } });
    app.add("kontakte", { { "parentID", book }, { "type", 1 }, { "name", QStringLiteral("Huber") },
                            { "vorname", QStringLiteral("Jo") } });
    // Without a parentID the file belongs to the book's own file list. The next row names the
    // report and rubric 8 and is expected in the file group of that rubric instead.
    app.add("extfiles", { { "bookID", book }, { "rubrikID", 0 }, { "name", QStringLiteral("a.pdf") } });
    app.add("extfiles", { { "bookID", book }, { "parentID", repo }, { "rubrikID", 8 },
                            { "name", QStringLiteral("b.pdf") } });

    // The asserts from here on stop the test before a missing item is dereferenced; plain value
    // checks use EXPECT so that one run shows all the differences.
    ASSERT_EQ(app.load(), lsLoaded);
    TSyncMetaBook *b = app.book(0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->ID(), book);
    EXPECT_EQ(b->GuID(), BookGuID);
    EXPECT_EQ(b->Name(), QStringLiteral("Haus 1"));
    EXPECT_EQ(b->ProjektNummer(), QStringLiteral("P-1"));
    EXPECT_EQ(b->RepoNumbering().LastNum, 4);
    EXPECT_EQ(b->RepoNumbering().FillNum, 3);
    EXPECT_EQ(b->TalkNumbering().LastNum, 1);
    EXPECT_FALSE(b->IsServerBound());
    EXPECT_TRUE(b->HasDataEx2());
    EXPECT_EQ(b->MyTextEdit().GetValue(), platform::rtl::EncodeDateTime(2024, 3, 2, 10, 0, 0, 0));
    ASSERT_NE(childOfType(b->More(), vkMetaCaps), nullptr);

    ASSERT_EQ(b->RepsRoot()->ItemCount(), 1);
    auto *report = dynamic_cast<TSyncMetaRepo *>(b->RepsRoot()->Items(0));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->ID(), repo);
    EXPECT_TRUE(report->HasDataEx1());
    EXPECT_EQ(report->MyNumEdit().GetValue(), platform::rtl::EncodeDateTime(2024, 3, 3, 10, 0, 0, 0));
    TSyncMetaItem *herrItem = childOfType(report->AlgeItem(), vkRepoHerr);
    ASSERT_NE(herrItem, nullptr);
    EXPECT_EQ(herrItem->ID(), herr);
    EXPECT_EQ(texts(GetRubrikRoot(report, 1), vkWitterung),
        (QStringList { QStringLiteral("10:00"), QStringLiteral("<Keine Zeitangabe>") }));
    TSyncMetaItem *defects = GetRubrikRoot(report, 8);
    EXPECT_EQ(texts(defects, vkMangel), (QStringList { QStringLiteral("3: Riss"), QStringLiteral("Fleck") }));
    // Only "own" may be here. If "row" turned up as well, the picture of the defect would be
    // listed twice.
    EXPECT_EQ(texts(defects, vkBild), QStringList { QStringLiteral("own") });
    // childOfType returns the first defect, "3: Riss", which is the one that dataID names.
    EXPECT_EQ(texts(childOfType(defects, vkMangel), vkBild), QStringList { QStringLiteral("row") });
    EXPECT_EQ(texts(childOfType(defects, vkMetaRubrikFiles)), QStringList { QStringLiteral("b.pdf") });

    ASSERT_EQ(b->TlksRoot()->ItemCount(), 1);
    auto *t = dynamic_cast<TSyncMetaTalk *>(b->TlksRoot()->Items(0));
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->Closed());
    EXPECT_EQ(t->Dats()->ItemCount(), 1);
    EXPECT_EQ(texts(childOfType(t, 10223)), QStringList { QStringLiteral("Bau AG: Maier, Eva") });
    EXPECT_EQ(texts(childOfType(t, 10227)), QStringList { QStringLiteral("a@b.de: Kurz") });

    EXPECT_EQ(texts(b->MnglPlns()), QStringList { QStringLiteral("EG") });
    ASSERT_EQ(b->MnglItms()->ItemCount(), 1);
    TSyncMetaItem *trackedItem = b->MnglItms()->Items(0);
    EXPECT_EQ(trackedItem->DisplayText(), QStringLiteral("4 - Tür"));
    EXPECT_EQ(texts(trackedItem, vkMVMarker), QStringList { QStringLiteral("m1.png") });
    EXPECT_EQ(texts(trackedItem, vkMVBild).size(), 1);
    EXPECT_EQ(texts(b->Contacts()), QStringList { QStringLiteral("<Keine Firma>: Huber, Jo") });
    EXPECT_EQ(texts(b->ExFiles()), QStringList { QStringLiteral("a.pdf") });
}

// A book bound to this PC's own server row is not bound; any other positive server ID binds
// it; 0 or NULL never does.
TEST(SyncSQLiteStorageVK, BooksOfAnotherServerAreBound)
{
    struct Case
    {
        QVariant server;
        bool source;
        bool bound;
    };
    // With a source, ID 1 is the own server and 2 a foreign one. Without a source no row can be
    // recognised as the own server, so even ID 1 binds the book in the last case.
    const Case cases[] = { { 1, true, false }, { 2, true, true }, { 0, true, false },
        { QVariant(), true, false }, { 1, false, true } };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.server.toString().toStdString() << c.source);
        App app(2022, 26);
        // The cases count on this row getting ID 1 and the next one ID 2, so the order of the two
        // inserts matters.
        app.add("syncservers", { { "guID", ServerGuIDText } });
        app.add("syncservers", { { "guID", QStringLiteral("00000000-0000-4000-8000-000000000002") } });
        app.add("diarys", { { "guID", GuIDToText(BookGuID) }, { "name", QStringLiteral("A") },
                              { "serverID", c.server } });
        if (c.source)
            TSyncSQLiteStorageVK::SetServerGuIDSource([] { return ServerGuIDText; });
        ASSERT_EQ(app.load(), lsLoaded);
        ASSERT_NE(app.book(0), nullptr);
        EXPECT_EQ(app.book(0)->IsServerBound(), c.bound);
    }
}

// Book-text stamps of 0001-01-01 are read as 0 and rewritten to 0 in the copy.
TEST(SyncSQLiteStorageVK, MissingBookTextStampsAreRepaired)
{
    App app(2022, 26);
    const qint64 book = app.dbs.AddAppBook();
    // One stamp needs the repair and the other is valid, so the test also shows that a good stamp
    // beside a bad one is kept.
    const qint64 text = app.add("bauvorhaben",
        { { "parentID", book }, { "myChanged", QStringLiteral("0001-01-01 00:00:00") },
            { "pcChanged", stamp(4) } });
    (void)text;
    ASSERT_EQ(app.load(), lsLoaded);
    EXPECT_EQ(app.book(0)->MyTextEdit().GetValue(), 0.0);
    EXPECT_EQ(app.book(0)->PcTextEdit().GetValue(), platform::rtl::EncodeDateTime(2024, 3, 4, 10, 0, 0, 0));
    TSQLite3Database copy;
    // Reads the storage's copy through a connection of its own, because the values in the tree
    // alone would not show that the 0 was written back.
    copy.Open(app.storage->GetDatabasePath());
    std::unique_ptr<TSQLite3Statement> read(
        copy.Prepare(QStringLiteral("SELECT myChanged, pcChanged FROM bauvorhaben")));
    ASSERT_TRUE(read->NextRow());
    EXPECT_EQ(read->ColumnAsText(0), QStringLiteral("0"));
    EXPECT_EQ(read->ColumnAsText(1), stamp(4));
}

// What the app versions and host years leave out of the tree.
TEST(SyncSQLiteStorageVK, VersionsAndYearsLeaveOutWhatTheyLack)
{
    {
        // App version 7: reports without number and time-record stamps.
        App app(2016, 7);
        const qint64 book = app.dbs.AddAppBook();
        AddAppReport(app.dbs, book);
        ASSERT_EQ(app.load(), lsLoaded);
        auto *report = dynamic_cast<TSyncMetaRepo *>(app.book(0)->RepsRoot()->Items(0));
        ASSERT_NE(report, nullptr);
        // The same flag is true for the version 29 report in the first test.
        EXPECT_FALSE(report->HasDataEx1());
    }
    {
        // Host 2016: minutes from the 2014 tables although the app has 2017 minutes.
        App app(2016, 29);
        const qint64 book = app.dbs.AddAppBook();
        app.add("protokolle", { { "parentID", book }, { "nummer", 3 }, { "name", QStringLiteral("Start") } });
        // Must not appear: the count of 1 and the type vkTalk2014 below show that only the
        // protokolle row was read.
        app.add("talk2017", { { "parentID", book }, { "nummer", QStringLiteral("T") } });
        ASSERT_EQ(app.load(), lsLoaded);
        ASSERT_EQ(app.book(0)->TlksRoot()->ItemCount(), 1);
        EXPECT_EQ(app.book(0)->TlksRoot()->Items(0)->TypeID(), vkTalk2014);
    }
    for (int version : { 21, 22 }) {
        // A form book: on version 21 left out of the book list, from 22 with its reports.
        App app(2022, version);
        // Type 1 is what makes this a form book; it is expected in the tree as vkBookVHB411.
        AppSql(app.dbs, QStringLiteral("INSERT INTO diarys (guID, name, type) VALUES "
                                       "('5b1d4e2a-7c3f-4a11-9e2d-0c6b7a8f9002', 'Form', 1)"));
        // The report is added from version 22 only. Its parentID 1 relies on the form book being
        // the first row in diarys.
        if (version >= 22)
            app.add("vhb411_berichte", { { "parentID", 1 }, { "nummer", QStringLiteral("1") } });
        // Leaving out the book is no failure, so version 21 has to load as well, with an empty
        // book list.
        ASSERT_EQ(app.load(), lsLoaded);
        TSyncMetaBook *form = app.book(0);
        if (version == 21) {
            EXPECT_EQ(form, nullptr);
            continue;
        }
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->TypeID(), vkBookVHB411);
        EXPECT_EQ(form->RepsRoot()->ItemCount(), 1);
    }
}

// A copy with open delete tasks is refused: no tree, lsFailed and the init state says why.
TEST(SyncSQLiteStorageVK, OpenDeleteTasksRefuseTheCopy)
{
    App app(2022, 31);
    app.dbs.AddAppBook();
    // The first load has an empty task table and the second a row with TaskType 2; both succeed.
    // Only the row with TaskType 1 makes the third load fail, so neither the table nor any task at
    // all is enough to refuse a copy.
    AppSql(app.dbs, QStringLiteral("CREATE TABLE [synctasks] ([TaskType] INTEGER, [DataType] "
                                   "INTEGER, [DataGuID] TEXT, [BookGuID] TEXT)"));
    ASSERT_EQ(app.load(), lsLoaded);
    AppSql(app.dbs, QStringLiteral("INSERT INTO synctasks VALUES (2, 3, 'x', 'y')"));
    ASSERT_EQ(app.load(), lsLoaded);
    AppSql(app.dbs, QStringLiteral("INSERT INTO synctasks VALUES (1, 3, 'x', 'y')"));
    EXPECT_EQ(app.load(), lsFailed);
    EXPECT_EQ(app.storage->InitState(), syncInitOpenTasks);
    // The new root stays without children, not even a book list, so book() cannot be called after
    // this.
    EXPECT_EQ(app.root->ItemCount(), 0);
}

// The app-version gates of both SupportsSave forms, the update note on a refused row, and an
// unknown version passing every gate.
TEST(SyncSQLiteStorageVK, SaveGatesFollowTheAppVersion)
{
    struct Case
    {
        std::int32_t type;
        int refused;
        int accepted;
    };
    // Each pair is the last version refused and the first accepted. For vkRepoBtlg, 28 is turned
    // down and 29 passes, which pins the limit exactly.
    const Case cases[] = { { vkMetaCaps, 20, 21 }, { vkRepoBtlg, 28, 29 },
        { vkBookVHB411, 21, 22 }, { vkVHB411Repo, 21, 22 }, { vkVHB411Data, 21, 22 } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        App app(2022, c.refused);
        // Setting the version in the storage's own context moves the gate without a load, so one
        // App can serve all three versions of a case.
        TSyncLiteContextVK &context = *app.storage->LiteContext();
        Row row(c.type);
        context.FDatabaseVersion = c.refused;
        EXPECT_FALSE(app.storage->SupportsSave(c.type));
        // Unlike the form that takes a type, this one also writes the note to the row.
        EXPECT_FALSE(app.storage->SupportsSave(&row));
        EXPECT_TRUE(row.Note().startsWith(QStringLiteral("Die Version der App")));
        // A new row, since the first already carries the note of the refusal.
        Row accepted(c.type);
        context.FDatabaseVersion = c.accepted;
        EXPECT_TRUE(app.storage->SupportsSave(&accepted));
        EXPECT_TRUE(accepted.Note().isEmpty());
        context.FDatabaseVersion = -1;
        EXPECT_TRUE(app.storage->SupportsSave(c.type));
        EXPECT_TRUE(app.storage->SupportsProjectnumbers());
    }
    App app(2022, 7);
    // Version 7 lies below the limit for project numbers, whereas the unknown version -1 passed
    // that gate above.
    app.storage->LiteContext()->FDatabaseVersion = 7;
    EXPECT_FALSE(app.storage->SupportsProjectnumbers());
    Row weather(vkWitterung);
    Row single(vkBautenstand);
    // Loading and saving directly are separate questions: at this version the weather row may be
    // loaded directly but not saved directly.
    EXPECT_TRUE(app.storage->SupportsDirectLoad(&weather));
    EXPECT_FALSE(app.storage->SupportsDirectLoad(&single));
    EXPECT_FALSE(app.storage->SupportsDirectSave(&weather));
}

// A direct save that fails leaves neither an open copy for a later load or run nor a changed
// device database; a direct save that succeeds uploads.
TEST(SyncSQLiteStorageVK, AFailedDirectSaveDiscardsTheCopy)
{
    App app(2022, 29);
    const qint64 book = app.dbs.AddAppBook();
    const qint64 repo = AddAppReport(app.dbs, book);
    ASSERT_EQ(app.load(), lsLoaded);
    // Taken after the load, so a later difference can only come from the save.
    const QByteArray before = app.deviceHash();

    std::unique_ptr<TSyncFullDataVK> row(CreateVarnokFullData(vkWitterung));
    ASSERT_NE(row, nullptr);
    row->SetGuID(NewGuID());
    // No report among the references: the row has no parent to be saved under.
    TSyncMetaRefs none(app.storage->LiteContext());
    // The true asks for a direct save, outside any InitiateSync and FinaliseSync pair; the file
    // test below passes false between those two calls.
    EXPECT_THROW(app.storage->SaveData(row.get(), &none, true), ETextException);
    EXPECT_FALSE(app.storage->IsLocalCopyOpen());
    EXPECT_EQ(app.deviceHash(), before);
    // An empty path means that the storage no longer has a copy to offer, so nothing half-written
    // can be picked up later.
    EXPECT_EQ(app.storage->GetDatabasePath(), QString());

    // The next load takes a fresh copy and works.
    ASSERT_EQ(app.load(), lsLoaded);
    EXPECT_EQ(app.book(0)->RepsRoot()->ItemCount(), 1);
    (void)repo;
}

namespace {

// Makes a new row with a GuID of its own and leaves Path unset, as SaveData fills that in. The
// original path ends in .PDF, while the device names expected below end in .pdf.
std::unique_ptr<TSyncFullBookFile> bookFile(const QByteArray &Bytes)
{
    auto file = std::make_unique<TSyncFullBookFile>();
    file->SetGuID(NewGuID());
    file->Name = QStringLiteral("Vertrag.pdf");
    file->OriginalPath = QStringLiteral("C:/Akten/Vertrag.PDF");
    auto stream = std::make_unique<platform::rtl::TMemoryStream>();
    stream->Write(Bytes.constData(), Bytes.size());
    // Writing leaves the position at the end of the stream; without going back, a reader starting
    // from there would find no content.
    stream->Seek(0, platform::rtl::TSeekOrigin::soBeginning);
    file->SetFileContent(std::move(stream));
    return file;
}

QString deviceFile(App &App, const QString &Name)
{
    QFile file(QDir(App.dbs.Folder()).filePath(QStringLiteral("Files/") + Name));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QStringLiteral("<none>");
}

} // namespace

// Identical content reuses the device file; a shared file whose content changed gets a name of
// its own and the other row keeps its file; the file's old name goes with the upload only.
TEST(SyncSQLiteStorageVK, ExternalFilesShareIdenticalContent)
{
    App app(2022, 29);
    QDir(app.dbs.Folder()).mkpath(QStringLiteral("Files"));
    const qint64 book = app.dbs.AddAppBook();
    ASSERT_EQ(app.load(), lsLoaded);
    // A book item separate from app.root, so it survives the reloads below that delete the tree.
    // It is declared before refs, which points to it, and therefore outlives it.
    std::unique_ptr<TSyncMetaItem> bookItem(
        TSyncMetaItem::CreateItem(nullptr, vkBook, book, 0, 0, 0, BookGuID, QString()));
    TSyncMetaRefs refs(app.storage->LiteContext());
    refs.SetMetaItem(bookItem.get());

    // Every run in this test has the same order: load, InitiateSync, the saves, then FinaliseSync,
    // which brings the result to the device.
    app.storage->InitiateSync(nullptr);
    auto first = bookFile("AAA");
    auto second = bookFile("AAA");
    app.storage->SaveData(first.get(), &refs, false);
    app.storage->SaveData(second.get(), &refs, false);
    // A device file is named after the GuID of the row that first brought the content, so the
    // second row ends up with a name that does not contain its own GuID.
    const QString firstName = GuIDToText(first->GuID()) + QStringLiteral(".pdf");
    EXPECT_EQ(first->Path, firstName);
    EXPECT_EQ(second->Path, firstName);
    app.storage->FinaliseSync(nullptr);
    EXPECT_EQ(QDir(app.dbs.Folder() + QStringLiteral("/Files")).entryList(QDir::Files),
        QStringList { firstName });

    // The second row's content changes: the shared file stays for the first row.
    ASSERT_EQ(app.load(), lsLoaded);
    app.storage->InitiateSync(nullptr);
    auto changed = bookFile("BBB");
    // The GuID and OtherID of the second row make this an update of that row, not a third one; the
    // count of 2 at the end depends on it.
    changed->SetGuID(second->GuID());
    changed->OtherID = second->OtherID;
    app.storage->SaveData(changed.get(), &refs, false);
    // Overwriting firstName would have changed the first row's content too, so the changed row
    // gets a file named after its own GuID.
    const QString secondName = GuIDToText(second->GuID()) + QStringLiteral(".pdf");
    EXPECT_EQ(changed->Path, secondName);
    app.storage->FinaliseSync(nullptr);
    EXPECT_EQ(deviceFile(app, firstName), QStringLiteral("AAA"));
    EXPECT_EQ(deviceFile(app, secondName), QStringLiteral("BBB"));

    // Now unshared, its content becomes the first's again: the first file is reused and the
    // second's own file goes, but only with the upload.
    ASSERT_EQ(app.load(), lsLoaded);
    app.storage->InitiateSync(nullptr);
    auto back = bookFile("AAA");
    back->SetGuID(second->GuID());
    back->OtherID = second->OtherID;
    app.storage->SaveData(back.get(), &refs, false);
    EXPECT_EQ(back->Path, firstName);
    // Checked between the save and FinaliseSync: until the upload, the device database still names
    // this file, so deleting it earlier would leave a row without its file if the run stopped
    // here.
    EXPECT_EQ(deviceFile(app, secondName), QStringLiteral("BBB"));
    app.storage->FinaliseSync(nullptr);
    EXPECT_EQ(deviceFile(app, secondName), QStringLiteral("<none>"));
    TSQLite3Database device;
    // Opens the device database and not the copy, so the counts show what was really uploaded: two
    // rows with one distinct pfad, both using the first file.
    device.Open(app.dbs.AppPath());
    std::unique_ptr<TSQLite3Statement> rows(
        device.Prepare(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT pfad) FROM extfiles")));
    ASSERT_TRUE(rows->NextRow());
    EXPECT_EQ(rows->ColumnAsInt32(0), 2);
    EXPECT_EQ(rows->ColumnAsInt32(1), 1);
}
