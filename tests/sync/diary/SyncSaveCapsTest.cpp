// A book's capabilities profile between the host (per-book tables before 2021, named profiles
// from 2021) and the app's copy in a backup folder, through the app storage's SaveCaps.
#include "VarnokAppDatabases.h"

#include "sync/core/AppContext.h"
#include "sync/core/SQLite3Database.h"
#include "sync/core/SyncHddIOHandler.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncSQLiteStorageVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// The host keeps GUIDs in braces and upper case, the app in lower case without braces. The tests
// seed one form and expect the other, so a transfer that copied the text unchanged would fail.
const QString PageGuID = QStringLiteral("{6A1F0C22-3B44-4D55-8E66-7F8091A2B3C4}");
const QString FieldGuID = QStringLiteral("{6A1F0C22-3B44-4D55-8E66-7F8091A2B3C5}");
const QString RubrikGuID = QStringLiteral("{6A1F0C22-3B44-4D55-8E66-7F8091A2B3C6}");
const QUuid NewProfilGuID { QStringLiteral("{0C5B7E11-2222-4333-8444-555566667777}") };

// One host and one app database for a chosen host year and app version, with the storage between
// them. A test seeds rows, may set the three profile fields, calls run() and then reads the app's
// file with device().
struct Sides
{
    Sides(int Year, int Version)
        : year(Year)
    {
        RegisterVarnokDataInfos();
        SetLanguage(SyncLanguageGerman);
        // TempPath is global state: it points into this fixture's own directory from here on, and
        // the old value is kept for the destructor to put back.
        oldTemp = TAppContext::TempPath;
        TAppContext::TempPath = temp.path();
        dbs.CreateHost();
        SetVarnokDataContext(&dbs.HostContext());
        // The page tables of both host layouts differ only in the owner column, so its name stays
        // open as %1: ProfilID from 2021, TagebuchID before.
        const QString pages = QStringLiteral(
            "([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [UniqueID] TEXT, [LanguageCode] INTEGER, "
            "[%1] INTEGER, [RubrikNr] INTEGER, [PageName] TEXT, [PageVisible] BOOLEAN, "
            "[PageCaption] TEXT, [Created] DATETIME, [LastChange] DATETIME)");
        const QString fields = QStringLiteral(
            "([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [UniqueID] TEXT, [RubrikUniqueID] TEXT, "
            "[LanguageCode] INTEGER, [%1] INTEGER, [TabName] TEXT, [FeldRealName] TEXT, "
            "[FeldVisibleName] TEXT, [Created] DATETIME, [LastChange] DATETIME)");
        // The year decides the table names and also the database: profile tables go into the main
        // one, per-book tables into the book data. hostRows() must make the same choice or its
        // inserts find no table.
        if (Year >= 2021) {
            dbs.Main().ExecSQL(QStringLiteral(
                "CREATE TABLE [Profile] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [UniqueID] TEXT, "
                "[ProfilName] TEXT, [ParentID] INTEGER, [Standard] BOOLEAN, [Reihenfolge] "
                "INTEGER, [Created] DATETIME, [LastChange] DATETIME)"));
            dbs.Main().ExecSQL(QStringLiteral("CREATE TABLE [ProfilKarteikarten] ")
                + pages.arg(QStringLiteral("ProfilID")));
            dbs.Main().ExecSQL(QStringLiteral("CREATE TABLE [ProfilFeldnamen] ")
                + fields.arg(QStringLiteral("ProfilID")));
        } else {
            dbs.BookData().ExecSQL(
                QStringLiteral("CREATE TABLE [Karteikarten] ") + pages.arg(QStringLiteral("TagebuchID")));
            dbs.BookData().ExecSQL(
                QStringLiteral("CREATE TABLE [Feldnamen] ") + fields.arg(QStringLiteral("TagebuchID")));
        }
        CreateAppDatabase(dbs, Version);
        // The app's tables have one layout for every host year: the owner is always TagebuchID,
        // and there is no ID column as on the host.
        AppSql(dbs, QStringLiteral("CREATE TABLE [karteikarten] ([UniqueID] TEXT, [LanguageCode] "
                                   "INTEGER, [TagebuchID] INTEGER, [RubrikNr] INTEGER, [PageName] "
                                   "TEXT, [PageVisible] INTEGER, [PageCaption] TEXT, [Created] "
                                   "TEXT, [LastChange] TEXT)"));
        AppSql(dbs, QStringLiteral("CREATE TABLE [feldnamen] ([UniqueID] TEXT, [RubrikUniqueID] "
                                   "TEXT, [LanguageCode] INTEGER, [TagebuchID] INTEGER, [TabName] "
                                   "TEXT, [FeldRealName] TEXT, [FeldVisibleName] TEXT, [Created] "
                                   "TEXT, [LastChange] TEXT)"));
        appBook = dbs.AddAppBook();
        storage = std::make_unique<TSyncSQLiteStorageVK>(
            std::make_unique<TSyncHddIOHandler>(dbs.AppPath(), QStringLiteral("Backup")),
            syncBackup, false);
        // Both items stand for the same book and share BookGuID, but each carries the row ID of
        // its own side: 1 on the host, which is why tests before 2021 call hostRows(1), and
        // appBook in the app.
        localItem.reset(TSyncMetaItem::CreateItem(nullptr, vkBook, 1, 0, 0, 0, BookGuID, QString()));
        otherItem.reset(TSyncMetaItem::CreateItem(nullptr, vkBook, appBook, 0, 0, 0, BookGuID, QString()));
        // The refs get plain pointers. The items stay owned by the unique_ptr members, which are
        // declared before the refs and so outlive them.
        local.SetMetaItem(localItem.get());
        other.SetMetaItem(otherItem.get());
    }
    ~Sides()
    {
        // The storage goes first, while TempPath still names this fixture's directory and the
        // databases still exist.
        storage.reset();
        // The global context points into dbs, which is destroyed right after this body, so it must
        // not keep that address.
        SetVarnokDataContext(nullptr);
        TAppContext::TempPath = oldTemp;
    }
    // A host tab page and field name of the book (before 2021) or of a profile.
    void hostRows(qint64 Owner)
    {
        const bool profiles = dbs.Year() >= 2021;
        db::TDatabaseHandler &db = profiles ? dbs.Main() : dbs.BookData();
        const QString owner = profiles ? QStringLiteral("ProfilID") : QStringLiteral("TagebuchID");
        // For a profile, %1 becomes Profil and %2 ProfilID, giving [ProfilKarteikarten]. For a
        // book, %1 becomes empty, giving [Karteikarten] with TagebuchID. The owner's value itself
        // is bound as :p2.
        db.ExecSQL(QStringLiteral("INSERT INTO [%1Karteikarten] ([UniqueID], [LanguageCode], [%2], "
                                  "[RubrikNr], [PageName], [PageVisible], [PageCaption]) VALUES "
                                  "(:p1, 1, :p2, 3, 'Wetter', 1, 'Das Wetter')")
                       .arg(profiles ? QStringLiteral("Profil") : QString(), owner),
            { PageGuID, Owner });
        db.ExecSQL(QStringLiteral("INSERT INTO [%1Feldnamen] ([UniqueID], [RubrikUniqueID], "
                                  "[LanguageCode], [%2], [TabName], [FeldRealName], "
                                  "[FeldVisibleName]) VALUES (:p1, :p2, 1, :p3, 'Wetter', 'zeit', "
                                  "'Uhrzeit')")
                       .arg(profiles ? QStringLiteral("Profil") : QString(), owner),
            { FieldGuID, RubrikGuID, Owner });
    }
    // Runs one whole sync around SaveCaps in the order the storage needs: load, initiate, save,
    // finalise. SaveCaps can change profilID, profilGuID and profilName, so tests set them before
    // the call as input and read them after it as output.
    TSyncCapsResult run(bool Reverse)
    {
        root.reset(TSyncMetaItem::CreateRoot(storage.get()));
        EXPECT_EQ(storage->LoadMeta(false, root.get()), lsLoaded);
        storage->InitiateSync(nullptr);
        const TSyncCapsResult result = storage->SaveCaps(
            edit, &local, &other, Reverse, profilID, profilGuID, profilName);
        storage->FinaliseSync(nullptr);
        return result;
    }
    // Reads the app's own file through a fresh connection, so it shows what really arrived there
    // and not the storage's copy. Each row becomes one string with its columns joined by a bar,
    // and a null is shown as <NULL> to tell it from an empty text.
    QStringList device(const QString &Sql)
    {
        TSQLite3Database db;
        db.Open(dbs.AppPath());
        // Declared after db, the statement is destroyed before the connection it belongs to.
        std::unique_ptr<TSQLite3Statement> s(db.Prepare(Sql));
        QStringList rows;
        while (s->NextRow()) {
            QStringList cols;
            for (int i = 0; i < s->ColumnCount(); ++i)
                cols << (s->ColumnIsNull(i) ? QStringLiteral("<NULL>") : s->ColumnAsText(i));
            rows << cols.join(QLatin1Char('|'));
        }
        return rows;
    }

    // Members are built in this order and destroyed in reverse: the year is in force before dbs is
    // built and until all the others are gone.
    YearScope year;
    QTemporaryDir temp;
    QString oldTemp;
    VarnokTestDatabases dbs;
    qint64 appBook = 0;
    std::unique_ptr<TSyncSQLiteStorageVK> storage;
    std::unique_ptr<TSyncMetaItem> root;
    std::unique_ptr<TSyncMetaItem> localItem;
    std::unique_ptr<TSyncMetaItem> otherItem;
    TSyncMetaRefs local { nullptr };
    TSyncMetaRefs other { nullptr };
    TDateTime edit = platform::rtl::EncodeDateTime(2024, 5, 6, 7, 8, 9, 0);
    // Zero means that no host profile is chosen yet; the cases with Reverse from 2021 check
    // whether SaveCaps fills it in.
    std::int64_t profilID = 0;
    QUuid profilGuID = VarnokCapsGuID;
    QString profilName;
};

// The text form of the edit time above, as the app stores it in lastcapssync.
const QString EditText = QStringLiteral("2024-05-06 07:08:09");

} // namespace

// Below app version 21 or host 2019 nothing is written; up to 2020 the host's per-book rows go
// to the app also with Reverse.
TEST(SyncSaveCaps, GatesAndPerBookTables)
{
    // Each pair fails just one gate: 2018 is too old a host for an app at 26, and 20 is too old an
    // app for a host at 2020.
    for (const auto &[y, v] : { std::pair { 2018, 26 }, std::pair { 2020, 20 } }) {
        SCOPED_TRACE(testing::Message() << y << "/" << v);
        Sides sides(y, v);
        // With host rows present, a count of 0 in the app proves that the gate stopped the copy,
        // not an empty source.
        sides.hostRows(1);
        EXPECT_EQ(sides.run(true), syncCapsNone);
        EXPECT_EQ(sides.device(QStringLiteral("SELECT COUNT(*) FROM karteikarten")), QStringList { "0" });
    }
    Sides sides(2020, 21);
    sides.hostRows(1);
    // An old page of the same book. It has to be gone afterwards, since the transfer replaces the
    // book's rows and does not add to them; the check below expects exactly one row.
    AddAppRow(sides.dbs, QStringLiteral("karteikarten"), { { "TagebuchID", sides.appBook }, { "PageName", QStringLiteral("alt") } });
    EXPECT_EQ(sides.run(true), syncCapsApplyed);
    EXPECT_EQ(sides.device(QStringLiteral("SELECT UniqueID, TagebuchID, RubrikNr, PageName, "
                                          "PageVisible, PageCaption FROM karteikarten")),
        QStringList { QStringLiteral("6a1f0c22-3b44-4d55-8e66-7f8091a2b3c4|1|3|Wetter|1|Das Wetter") });
    EXPECT_EQ(sides.device(QStringLiteral("SELECT UniqueID, RubrikUniqueID, TabName, FeldVisibleName FROM feldnamen")),
        QStringList { QStringLiteral("6a1f0c22-3b44-4d55-8e66-7f8091a2b3c5|6a1f0c22-3b44-4d55-8e66-7f8091a2b3c6|Wetter|Uhrzeit") });
    EXPECT_EQ(sides.device(QStringLiteral("SELECT lastcapssync FROM diarys")), QStringList { EditText });
}

// From 2021 with Reverse: the app's rows become a new host profile; without app rows the
// host's standard profile is chosen; without either nothing is copied but the stamp.
TEST(SyncSaveCaps, ReverseFrom2021)
{
    {
        Sides sides(2021, 26);
        // Three app pages with RubrikNr 1, 2 and 3, whose GUIDs end in d0, d1 and d2. The host has
        // no profile, so these rows are the only source.
        for (int i = 0; i < 3; ++i)
            AddAppRow(sides.dbs, QStringLiteral("karteikarten"),
                { { "TagebuchID", sides.appBook }, { "RubrikNr", i + 1 },
                    { "UniqueID", QStringLiteral("6a1f0c22-3b44-4d55-8e66-7f8091a2b3d%1").arg(i) },
                    { "PageVisible", 1 } });
        // With Reverse, this GUID and name are what the newly created host profile receives; its
        // ID comes back in profilID.
        sides.profilGuID = NewProfilGuID;
        sides.profilName = QStringLiteral("Mein Profil");
        EXPECT_EQ(sides.run(true), syncLoadCreated);
        EXPECT_GT(sides.profilID, 0);
        EXPECT_EQ(sides.dbs.MainRows(QStringLiteral("SELECT ID, UniqueID, ProfilName, Standard, Reihenfolge FROM Profile")),
            QStringList { QString::number(sides.profilID) + QStringLiteral("|") + GuIDToString(NewProfilGuID)
                + QStringLiteral("|Mein Profil|0|0") });
        EXPECT_EQ(sides.dbs.MainRows(QStringLiteral("SELECT ProfilID, RubrikNr, UniqueID FROM ProfilKarteikarten ORDER BY RubrikNr")).size(), 3);
        // The page with RubrikNr 1 was the first one added, so its GUID ends in D0, now in the
        // host's form.
        EXPECT_EQ(sides.dbs.MainRows(QStringLiteral("SELECT UniqueID FROM ProfilKarteikarten WHERE RubrikNr=1")),
            QStringList { QStringLiteral("{6A1F0C22-3B44-4D55-8E66-7F8091A2B3D0}") });
        EXPECT_EQ(sides.device(QStringLiteral("SELECT lastcapssync, DesktopProfilGuID, DesktopProfilName FROM diarys")),
            QStringList { EditText + QStringLiteral("|0c5b7e11-2222-4333-8444-555566667777|Mein Profil") });
    }
    {
        Sides sides(2021, 26);
        // The first row of an empty table gets ID 1, so the rows added by hostRows(1) belong to
        // this profile. Standard = 1 makes it the one to fall back on.
        sides.dbs.Main().ExecSQL(QStringLiteral("INSERT INTO Profile (UniqueID, ProfilName, Standard) VALUES (:p1, 'Standard', 1)"),
            { GuIDToString(NewProfilGuID) });
        sides.hostRows(1);
        EXPECT_EQ(sides.run(true), syncLoadDefault);
        EXPECT_EQ(sides.profilID, 1);
        EXPECT_EQ(sides.profilName, QStringLiteral("Standard"));
        // The page came from the host although Reverse was set, because the app had no rows to
        // offer.
        EXPECT_EQ(sides.device(QStringLiteral("SELECT PageName FROM karteikarten")), QStringList { QStringLiteral("Wetter") });
    }
    {
        Sides sides(2021, 26);
        EXPECT_EQ(sides.run(true), syncCapsNone);
        EXPECT_EQ(sides.profilID, 0);
        // The date and time take 19 characters, so only that part of the stamp is compared.
        // value(0) gives an empty string if there is no row, which fails the check instead of
        // reading past the list.
        EXPECT_EQ(sides.device(QStringLiteral("SELECT lastcapssync FROM diarys")).value(0).left(19), EditText);
    }
}

// Version 25 gets the profile's rows but not its name; version 26 gets both.
TEST(SyncSaveCaps, DesktopProfileFromVersion26)
{
    for (int version : { 25, 26 }) {
        SCOPED_TRACE(version);
        Sides sides(2021, version);
        // Standard is 0 here, so the profile is found through the profilID set below and not as
        // the default.
        sides.dbs.Main().ExecSQL(QStringLiteral("INSERT INTO Profile (UniqueID, ProfilName, Standard) VALUES (:p1, 'P', 0)"),
            { GuIDToString(NewProfilGuID) });
        sides.hostRows(1);
        sides.profilID = 1;
        sides.profilGuID = NewProfilGuID;
        sides.profilName = QStringLiteral("P");
        EXPECT_EQ(sides.run(false), syncCapsApplyed);
        EXPECT_EQ(sides.device(QStringLiteral("SELECT COUNT(*) FROM karteikarten")), QStringList { "1" });
        // In version 25 the column does not exist, so a SELECT on it could not even be prepared.
        // The table's schema is asked instead, which also proves that the save did not add the
        // column.
        if (version >= 26)
            EXPECT_EQ(sides.device(QStringLiteral("SELECT DesktopProfilName FROM diarys")), QStringList { "P" });
        else
            EXPECT_EQ(sides.device(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('diarys') WHERE name='DesktopProfilName'")),
                QStringList { "0" });
    }
}

// A transfer that fails half way leaves the app's profile as it was.
TEST(SyncSaveCaps, AFailedTransferKeepsTheAppRows)
{
    // The same host year and app version as the transfer that succeeds above, so the dropped table
    // is the only cause of the failure.
    Sides sides(2020, 21);
    sides.hostRows(1);
    AddAppRow(sides.dbs, QStringLiteral("karteikarten"), { { "TagebuchID", sides.appBook }, { "PageName", QStringLiteral("alt") } });
    sides.dbs.BookData().ExecSQL(QStringLiteral("DROP TABLE [Feldnamen]"));
    // The steps of run() are written out because the exception would leave run() before its
    // FinaliseSync.
    sides.root.reset(TSyncMetaItem::CreateRoot(sides.storage.get()));
    ASSERT_EQ(sides.storage->LoadMeta(false, sides.root.get()), lsLoaded);
    sides.storage->InitiateSync(nullptr);
    EXPECT_ANY_THROW(sides.storage->SaveCaps(sides.edit, &sides.local, &sides.other, false,
        sides.profilID, sides.profilGuID, sides.profilName));
    // The sync is still finished after the failure, so a half-made change that was left in the
    // copy could show up in the device file checked below.
    sides.storage->FinaliseSync(nullptr);
    EXPECT_EQ(sides.device(QStringLiteral("SELECT PageName FROM karteikarten")), QStringList { QStringLiteral("alt") });
    // The stamp stays null too: a book whose transfer failed must not look synchronised.
    EXPECT_EQ(sides.device(QStringLiteral("SELECT lastcapssync FROM diarys")), QStringList { QStringLiteral("<NULL>") });
}
