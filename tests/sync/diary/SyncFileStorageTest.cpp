// The synchronisation-file storage: which files it opens, the tree it builds from files written
// with the library's record writer (books of both kinds, reports with every rubric group,
// minutes by year, defects, form reports), loads from the tree and from [File], the read-only
// answers, and damaged files that fail the load in order and release the file.
#include "SyncFileStorageFixture.h"
#include "VarnokTestDatabases.h"
#include "VarnokTestStream.h"

#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFileStorage.h"
#include "sync/diary/SyncFullBild.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncFullMV.h"
#include "sync/diary/SyncFullRepo.h"
#include "sync/diary/SyncFullTalk.h"
#include "sync/diary/SyncFullVHB411.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/texts/SyncLanguage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace filestoragetest;

namespace {

// A host of the year whose diary data context the records are written and read with.
struct Host
{
    // The members are built before this body runs, in the order they are declared, so the year is
    // already in force when the databases are constructed. CreateHost must run before
    // SetVarnokDataContext, which hands out a pointer into db.
    explicit Host(int Year)
        : year(Year)
    {
        RegisterVarnokDataInfos();
        SetLanguage(SyncLanguageGerman);
        db.CreateHost();
        SetVarnokDataContext(&db.HostContext());
    }
    // The global context points into db. This body runs before the members are destroyed, so the
    // pointer is cleared while db still exists.
    ~Host() { SetVarnokDataContext(nullptr); }
    // The files lie in the temporary folder and go with it. A test declares its storage after the
    // Host, so the storage is destroyed first and the folder last.
    QString path(const QString &Name = QStringLiteral("Sync.db3")) const
    {
        return QDir(dir.path()).filePath(Name);
    }

    // Keep the year first: db is constructed under it and destroyed before it ends.
    varnoktest::YearScope year;
    varnoktest::VarnokTestDatabases db;
    QTemporaryDir dir;
};

// The storage's tree, loaded as the window loads it.
struct Loaded
{
    // Loading happens in the initialiser, so a test checks LoadState right after constructing
    // this. A first load that fails still gives a root, but one without items; a further load on
    // the same storage gives null.
    explicit Loaded(TSyncFileStorage *Storage)
        : storage(Storage)
        , root(LoadStorageMeta(Storage))
    {
    }
    TSyncFileStorage *storage;
    // Owned here, while the storage is only borrowed. Declare a Loaded after its storage so that
    // the tree goes first.
    std::unique_ptr<TSyncMetaItem> root;
};

// Takes ownership of what FromPath returns; null means the file was refused.
std::unique_ptr<TSyncFileStorage> open(const QString &Path)
{
    return std::unique_ptr<TSyncFileStorage>(TSyncFileStorage::FromPath(Path));
}

// Searches depth first below Item and returns the first hit, or null. Item itself is not compared,
// so a search from a report never returns the report.
TSyncMetaItem *findGuID(TSyncMetaItem *Item, const QUuid &GuID)
{
    for (int i = 0; i < Item->ItemCount(); ++i) {
        TSyncMetaItem *child = Item->Items(i);
        // Only items with a record count as hits; group items are passed over but still searched
        // below.
        if (child->DataItem() && child->GuID() == GuID)
            return child;
        if (TSyncMetaItem *hit = findGuID(child, GuID))
            return hit;
    }
    return nullptr;
}

// Counts the items with a record at any depth below Item, without Item itself. A group item of the
// same type would not be counted, as it has no record.
int countType(const TSyncMetaItem *Item, std::int32_t TypeID)
{
    int n = 0;
    for (int i = 0; i < Item->ItemCount(); ++i) {
        const TSyncMetaItem *child = Item->Items(i);
        n += (child->TypeID() == TypeID && child->DataItem()) ? 1 : 0;
        n += countType(child, TypeID);
    }
    return n;
}

// The static_cast holds only for types whose record is a TSyncFullBook; the callers pass vkBook
// and vkBookVHB411. LastNum follows from the number: book 1 gets 40 + 1 = 41, which the tree test
// reads back from the item.
std::unique_ptr<TSyncFullBook> book(int N, std::int32_t TypeID = vkBook)
{
    std::unique_ptr<TSyncFullBook> b(static_cast<TSyncFullBook *>(recordOf(TypeID, N).release()));
    b->Name = QStringLiteral("Buch %1").arg(N);
    b->RepoNumbers.LastNum = 40 + N;
    b->RepoNumbers.Prefix = QStringLiteral("BT-");
    return b;
}

// The times are days with a fraction: .25 is six in the morning and .75 six in the evening of day
// 45100. The contact is left unset; a test that wants one fills Herr() before the record is added.
std::unique_ptr<TSyncFullRepo> report(int N)
{
    std::unique_ptr<TSyncFullRepo> r(static_cast<TSyncFullRepo *>(recordOf(vkRepo, N).release()));
    r->Nummer = QStringLiteral("BT-%1").arg(N);
    r->Time().Datum = TNullableDateTime(45100);
    r->Time().Von = TNullableDateTime(45100.25);
    r->Time().Bis = TNullableDateTime(45100.75);
    return r;
}

// Makes the record alone. The picture's content is a separate row that a test adds with File(), so
// a picture without that call has none to load.
std::unique_ptr<TSyncFullBild> picture(int N)
{
    std::unique_ptr<TSyncFullBild> p(static_cast<TSyncFullBild *>(recordOf(vkBild, N).release()));
    p->Name = QStringLiteral("Bild %1.jpg").arg(N);
    return p;
}

// Returns the ID of the new row, which the caller passes as Parent to hang further rows below it.
qint64 add(SyncFileWriter &File, qint64 Parent, std::int32_t TypeID, int N)
{
    return File.Add(Parent, *recordOf(TypeID, N));
}

// Two classic diaries and a form-report diary, each with minutes of both kinds and defects.
// Numbers name the rows: 1-99 first diary, 100-199 second, 200-299 form diary.
void writeThreeDiaries(SyncFileWriter &File)
{
    // The three books come first, so they take the lowest row IDs; the tree test expects ID 1 for
    // the first one.
    const qint64 a = File.Add(0, *book(1));
    const qint64 b = File.Add(0, *book(100));
    const qint64 f = File.Add(0, *book(200, vkBookVHB411));
    // Both classic diaries get the same rows, shifted by base: the report is 10 in the first and
    // 110 in the second. That way a row landing in the wrong diary shows up by its number.
    for (const auto &[diary, base] : { std::pair { a, 0 }, std::pair { b, 100 } }) {
        std::unique_ptr<TSyncFullRepo> r = report(base + 10);
        // The contact is part of the report's record and gets no row of its own, yet it has its
        // own GUID, and the tree shows it as an item below the report.
        r->Herr().HasKontakt = true;
        r->Herr().SetGuID(guidOf(base + 11));
        r->Herr().Kontakt_Name = QStringLiteral("Bauherr %1").arg(base);
        File.Add(diary, *r);
        // One picture hangs on an item of the minutes (base + 22) and one on the minutes
        // themselves (base + 23), as the tree files them in different places.
        const qint64 talk = add(File, diary, vkTalk2017, base + 20);
        const qint64 data = add(File, talk, vkTalkItem2017, base + 21);
        add(File, data, vkTalkBild2017, base + 22);
        add(File, talk, vkTalkBild2017, base + 23);
        add(File, talk, vkTalkHerr, base + 24);
        add(File, talk, vkTalkMail, base + 25);
        // Minutes of the older kind sit beside the newer ones in each classic diary. The host's
        // year decides which of the two the tree takes, so a test sees only one kind there.
        const qint64 old = add(File, diary, vkTalk2014, base + 30);
        add(File, old, vkTalkItem, base + 31);
        add(File, old, vkTalkBild, base + 32);
        const qint64 defect = add(File, diary, vkMVMangel, base + 40);
        add(File, defect, vkMVMarker, base + 41);
        add(File, defect, vkMVBild, base + 42);
    }
    // Form reports and their data rows share one binary type.
    const qint64 form = File.Add(251, f, *recordOf(vkVHB411Repo, 210));
    // Both rows are written with 251, so it is the parent that differs: the diary for the form
    // report, the form report for its data row.
    File.Add(251, form, *recordOf(vkVHB411Data, 211));
    // These minutes and this defect have no children, so the form diary adds to the counts of
    // minutes and defects but not to those of markers or items.
    add(File, f, vkTalk2017, 220);
    add(File, f, vkMVMangel, 240);
    // A daily report is no part of a form-report diary.
    File.Add(f, *report(250));
}

} // namespace

// Each case makes a file, opens it and compares three things: whether a storage came back, what
// was logged, and whether the file is still as it was.
TEST(SyncFileStorage, FromPathOpensOnlySynchronisationFiles)
{
    Host host(2022);
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> make;
        // Being refused and being logged are separate answers: a readable database of another kind
        // is refused silently, while a file that cannot be read as a database leaves one log line.
        bool opened;
        bool logged;
    };
    // The writers are temporaries, gone at the end of their statement, so none is still around
    // when the file is opened.
    const Case cases[] = {
        { "programm 1", [](const QString &P) { SyncFileWriter(P, 1); }, true, false },
        { "programm 2", [](const QString &P) { SyncFileWriter(P, 2); }, false, false },
        { "no programm row", [](const QString &P) { SyncFileWriter(P, 0); }, false, false },
        { "no DatabaseMeta",
            [](const QString &P) {
                TSQLite3Database db;
                db.Open(P);
                db.Execute(QStringLiteral("CREATE TABLE Data (ID INTEGER)"));
            },
            false, false },
        { "not SQLite",
            [](const QString &P) {
                QFile f(P);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                // The bytes lack the header every SQLite database starts with, and there are
                // plenty of them, so the file is refused for its content and not for being short.
                f.write(QByteArray(4096, 'x'));
            },
            false, true },
        { "missing", [](const QString &) {}, false, true },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = host.path(QStringLiteral("file%1.db3").arg(n++));
        c.make(path);
        // Taken after make, so it is false only for the missing file. It is compared again after
        // the open because SQLite can create a database just by opening it.
        const bool existed = QFileInfo::exists(path);
        const QByteArray before = existed ? [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }()
                                          : QByteArray();
        // Starts after make, so that the lines counted below come from the opening alone.
        LogScope log;
        std::unique_ptr<TSyncFileStorage> storage = open(path);
        EXPECT_EQ(storage != nullptr, c.opened);
        if (c.logged) {
            // Must be an ASSERT: the next check reads Lines[0], which exists only if a line was
            // logged.
            ASSERT_EQ(log.lines->Lines.size(), 1) << log.lines->Lines.join('\n').toStdString();
            EXPECT_TRUE(log.lines->Lines[0].startsWith(
                QStringLiteral("1|Open Synchronisation-File: ") + path + QLatin1Char('|')));
        } else {
            EXPECT_TRUE(log.lines->Lines.isEmpty()) << log.lines->Lines.join('\n').toStdString();
        }
        // A refused file is left as it was; a missing one is not made.
        storage.reset();
        EXPECT_EQ(QFileInfo::exists(path), existed);
        // Only refused files are compared byte for byte; for an opened one the test makes no such
        // demand.
        if (existed && !c.opened) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            EXPECT_EQ(f.readAll(), before);
        }
    }

    const QString path = host.path(QStringLiteral("Baustelle Nord.db3"));
    SyncFileWriter(path, 1);
    std::unique_ptr<TSyncFileStorage> storage = open(path);
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->DisplayName(), QStringLiteral("Baustelle Nord.db3"));
    EXPECT_EQ(storage->IconIndex(), 39);
    EXPECT_EQ(storage->StorageType(), syncFile);
    EXPECT_EQ(storage->DatabasePath(), path);
    // The connection is there from the opening on, before any load.
    EXPECT_TRUE(storage->IsConnected());
}

TEST(SyncFileStorage, TreeOfTwoDiariesAndAFormDiary)
{
    Host host(2022);
    {
        SyncFileWriter file(host.path());
        writeThreeDiaries(file);
    }
    std::unique_ptr<TSyncFileStorage> storage = open(host.path());
    ASSERT_TRUE(storage);
    Loaded loaded(storage.get());
    ASSERT_TRUE(loaded.root);
    EXPECT_EQ(storage->LoadState(), lsLoaded);
    EXPECT_EQ(storage->InitState(), syncInitOK);

    // One group item with the three books, sorted per kind.
    ASSERT_EQ(loaded.root->ItemCount(), 1);
    TSyncMetaItem *group = loaded.root->Items(0);
    EXPECT_EQ(group->TypeID(), vkMetaBooks);
    ASSERT_EQ(group->ItemCount(), 3);
    // A line reads: type, type of the parent, number of the GUID, sort. The sort of books counts
    // within their kind, so the two classic diaries get s0 and s1 and the form diary starts again
    // at s0.
    const QStringList books = { QStringLiteral("10001 in 1000 g1 s0"),
        QStringLiteral("10001 in 1000 g100 s1"), QStringLiteral("10400 in 1000 g200 s0") };
    QStringList lines = recordTree(loaded.root.get());
    QStringList top;
    for (const QString &line : lines)
        if (!line.startsWith(QLatin1Char(' ')))
            top << line;
    EXPECT_EQ(top, books);

    // Builds the lines expected for one classic diary. Base shifts the numbers as in
    // writeThreeDiaries, so with Base 100 the report is g110 s110.
    const auto diary = [](int Base, const QString &Book) {
        // A row's sort normally equals its number, which the default of -1 stands for. Rows that
        // differ pass their sort: 1 for the report's contact and 0 for attendees and mail rows.
        const auto l = [](int Depth, std::int32_t Type, std::int32_t In, int N, int Sort = -1) {
            return QStringLiteral("%1%2 in %3 g%4 s%5")
                .arg(QString(Depth, QLatin1Char(' ')))
                .arg(Type)
                .arg(In)
                .arg(N)
                .arg(Sort < 0 ? N : Sort);
        };
        // The minutes numbered Base + 30 to Base + 32 are not listed because a host of 2022 leaves
        // the 2014 kind out of a classic diary.
        return QStringList { Book, l(1, vkRepo, vkMetaRepos, Base + 10),
            l(2, vkRepoHerr, vkMetaRubrikAlge, Base + 11, 1), l(1, vkTalk2017, vkMetaTalks, Base + 20),
            l(2, vkTalkItem2017, vkMetaTalkDats, Base + 21),
            l(3, vkTalkBild2017, vkTalkItem2017, Base + 22),
            l(2, vkTalkBild2017, vkMetaTalkPics, Base + 23),
            // Attendees carry no sort in their records.
            l(2, vkTalkHerr, vkMetaTalkDats + 2, Base + 24, 0),
            l(2, vkTalkMail, vkMetaTalkMail, Base + 25, 0), l(1, vkMVMangel, vkMetaMVItems, Base + 40),
            l(2, vkMVMarker, vkMVMangel, Base + 41), l(2, vkMVBild, vkMVMangel, Base + 42) };
    };
    // The order is that of the tree walk, parents before children, so this compares the order of
    // siblings as well. Report 250 must not appear below the form diary.
    QStringList expected = diary(0, books[0]) + diary(100, books[1]);
    expected << books[2] << QStringLiteral(" 10401 in 10005 g210 s210")
             << QStringLiteral("  10402 in 10401 g211 s211")
             << QStringLiteral(" 10210 in 10006 g220 s220")
             << QStringLiteral(" 10311 in 10302 g240 s240");
    EXPECT_EQ(lines, expected) << lines.join('\n').toStdString();

    // What the items take from their records.
    auto *first = dynamic_cast<TSyncMetaBook *>(group->Items(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Name(), QStringLiteral("Buch 1"));
    // 40 + 1, as book(1) set it.
    EXPECT_EQ(first->RepoNumbering().LastNum, 41);
    EXPECT_EQ(first->RepoNumbering().Prefix, QStringLiteral("BT-"));
    EXPECT_EQ(first->ID(), 1);
    auto *repo = dynamic_cast<TSyncMetaRepo *>(findGuID(first, guidOf(10)));
    ASSERT_TRUE(repo);
    EXPECT_EQ(repo->SortName(), QStringLiteral("BT-10"));
    EXPECT_EQ(repo->Date(), 45100);
    EXPECT_EQ(repo->From(), 45100.25);
    EXPECT_EQ(repo->Till(), 45100.75);
    // 10 / 86400.0 is ten seconds as a part of a day: the own stamp of record 10 lies ten seconds
    // after noon of day 45000, while the other stamp stays at noon.
    EXPECT_EQ(repo->MyEditTime(), TrimMilliseconds(45000.5 + 10 / 86400.0));
    EXPECT_EQ(repo->PcEditTime(), 45000.5);

    // The load ended its read of the file: a writer finds it free, and the storage still
    // reads records from it.
    TSQLite3Database writer;
    writer.Open(host.path());
    // CREATE TABLE needs the write lock, which SQLite in its default journal mode does not grant
    // while another connection still has a read open. A statement left unfinished by the load
    // would therefore fail here.
    EXPECT_NO_THROW(writer.Execute(QStringLiteral("CREATE TABLE Later (a INTEGER)")));
    writer.Close();
    TSyncMetaRefs refs(nullptr);
    // The contact has no row of its own, so this load can only be answered from the record of the
    // report around it.
    refs.SetMetaItem(findGuID(repo, guidOf(11)));
    ASSERT_TRUE(refs.MetaItem());
    TSyncFullRepoHerr herr;
    storage->LoadData(&herr, &refs, true);
    EXPECT_EQ(herr.Kontakt_Name, QStringLiteral("Bauherr 0"));
}

// Writes the same file for each year and compares the counts, so the differences come from the
// host's year alone.
TEST(SyncFileStorage, MinutesAndDefectsByHostYear)
{
    struct Case
    {
        int year;
        int talks2014;
        int talks2017;
        int defects;
    };
    // 2016 and 2017 stand on either side of the change from the old minutes to the new. 2014 is a
    // year without defects, and 2022 shows that the later rules stay in force. The counts are
    // those of the two classic diaries, one row of each kind per diary.
    for (const Case c : { Case { 2014, 2, 0, 0 }, Case { 2016, 2, 0, 2 }, Case { 2017, 0, 2, 2 },
             Case { 2022, 0, 2, 2 } }) {
        SCOPED_TRACE(c.year);
        Host host(c.year);
        {
            SyncFileWriter file(host.path());
            writeThreeDiaries(file);
        }
        std::unique_ptr<TSyncFileStorage> storage = open(host.path());
        ASSERT_TRUE(storage);
        Loaded loaded(storage.get());
        ASSERT_EQ(storage->LoadState(), lsLoaded);
        // The form diary's minutes of 2017 and defects come whatever the year.
        TSyncMetaItem *form = findGuID(loaded.root.get(), guidOf(200));
        ASSERT_TRUE(form);
        EXPECT_EQ(countType(form, vkTalk2017), 1);
        // The form diary's defect does depend on the year: none is expected for 2014 and one for
        // the other three years, whereas its minutes are expected every time.
        const int formDefects = c.year >= 2015 ? 1 : 0;
        EXPECT_EQ(countType(form, vkMVMangel), formDefects);
        EXPECT_EQ(countType(loaded.root.get(), vkTalk2014), c.talks2014);
        EXPECT_EQ(countType(loaded.root.get(), vkTalkItem), c.talks2014);
        EXPECT_EQ(countType(loaded.root.get(), vkTalkBild), c.talks2014);
        // The one added is the form diary's: for 2014 the total is 0 + 1 although the classic
        // diaries show no minutes of this kind.
        EXPECT_EQ(countType(loaded.root.get(), vkTalk2017), c.talks2017 + 1);
        EXPECT_EQ(countType(loaded.root.get(), vkMVMangel), c.defects + formDefects);
        // Nothing is added for the form diary, as its defect was written without a marker.
        EXPECT_EQ(countType(loaded.root.get(), vkMVMarker), c.defects);
    }
}

TEST(SyncFileStorage, RubricRowsGoToTheGroupsOfTheirNumberRows)
{
    // The two years lie on either side of 2015, from when pictures of rubric rows are taken.
    for (const int year : { 2022, 2014 }) {
        SCOPED_TRACE(year);
        Host host(year);
        // Groups 1 to 13 hold the rubric types in this order of binary types.
        const std::int32_t rubricTypes[] = { vkWitterung, vkBegehung, vkAnwesend, vkLeistung,
            vkBautenstand, vkAbnahme, vkAbweichung, vkMangel, vkWeisung, vkPlan, vkBaustoff,
            vkGrossgeraet, vkSonstige };
        // Runs parallel to rubricTypes: entry i belongs to group i + 1. The numbers do not simply
        // ascend: group 5 has 15, and group 6 goes on with 8.
        const int binTypes[] = { 4, 5, 6, 7, 15, 8, 9, 10, 11, 12, 13, 14, 16 };
        {
            SyncFileWriter file(host.path());
            const qint64 diary = file.Add(0, *book(1));
            const qint64 r = file.Add(diary, *report(2));
            for (int i = 0; i < 13; ++i) {
                // Adds the report's row for the group number and returns its ID. The rubric rows
                // hang on this row and not on the report, which is how the load finds their group.
                const qint64 groupRow = file.Rubrik(r, i + 1);
                const qint64 row
                    = file.Add(binTypes[i], groupRow, *recordOf(rubricTypes[i], 10 + i));
                // Rows are numbered 10 to 22 and their pictures 30 to 42, clear of the single rows
                // from 60 and the strays from 70.
                file.Add(row, *picture(30 + i));
                if (i == 2)
                    file.Add(groupRow, *picture(60));
                // A row of another group's binary type under this group is not this group's.
                if (i == 0)
                    file.Add(binTypes[1], groupRow, *recordOf(rubricTypes[1], 70));
            }
            // A number no group has.
            const qint64 stray = file.Rubrik(r, 50);
            // The binary type is one that group 1 takes, so only the unknown group number keeps
            // this row out.
            file.Add(4, stray, *recordOf(vkWitterung, 71));
            file.Add(r, *picture(61));
            const qint64 last = file.Rubrik(r, 18);
            // Group 18 holds rows of another binary type, and they can have pictures of their own
            // too.
            const qint64 member = file.Add(305, last, *recordOf(vkRepoBtlg, 62));
            file.Add(member, *picture(63));
            // Rows of a group without a number row: the group gets none.
            file.Add(5, 2, *recordOf(vkBegehung, 72));
        }
        std::unique_ptr<TSyncFileStorage> storage = open(host.path());
        ASSERT_TRUE(storage);
        Loaded loaded(storage.get());
        ASSERT_EQ(storage->LoadState(), lsLoaded);
        TSyncMetaItem *repo = findGuID(loaded.root.get(), guidOf(2));
        ASSERT_TRUE(repo);
        for (int i = 0; i < 13; ++i) {
            SCOPED_TRACE(i + 1);
            TSyncMetaItem *group = GetRubrikRoot(repo, i + 1);
            ASSERT_TRUE(group);
            ASSERT_EQ(countType(group, rubricTypes[i]), 1);
            // Looked up by type and not by GUID: a type with a fixed GUID does not keep guidOf(10
            // + i), so a search for that would miss the row.
            TSyncMetaItem *row = nullptr;
            for (int k = 0; k < group->ItemCount() && !row; ++k)
                if (group->Items(k)->TypeID() == rubricTypes[i])
                    row = group->Items(k);
            ASSERT_TRUE(row);
            // A type with a fixed GUID gives it to its record.
            TDataInfo *info = TDataInfo::Get(rubricTypes[i]);
            EXPECT_EQ(row->GuID(), info->HasOverrideGuID() ? info->OverrideGuID() : guidOf(10 + i));
            // Item and record must agree on the GUID, also where the fixed one replaced what the
            // file holds.
            EXPECT_EQ(row->DataItem()->GuID(), row->GuID());
            // Pictures of rows only from 2015 on.
            EXPECT_EQ(findGuID(row, guidOf(30 + i)) != nullptr, year >= 2015);
        }
        // Pictures that hang on a group or on the report itself are taken in both years. Those
        // directly below the report are filed under group 14.
        EXPECT_EQ(findGuID(GetRubrikRoot(repo, 3), guidOf(60))->Parent(), GetRubrikRoot(repo, 3));
        EXPECT_EQ(findGuID(GetRubrikRoot(repo, 14), guidOf(61))->Parent(), GetRubrikRoot(repo, 14));
        TSyncMetaItem *member = findGuID(GetRubrikRoot(repo, 18), guidOf(62));
        ASSERT_TRUE(member);
        EXPECT_EQ(member->TypeID(), vkRepoBtlg);
        EXPECT_EQ(findGuID(member, guidOf(63)) != nullptr, year >= 2015);
        for (const int stray : { 70, 71, 72 })
            EXPECT_FALSE(findGuID(loaded.root.get(), guidOf(stray))) << stray;
        // From 2015 on there are 13 pictures of rows, one of the member in group 18, one in group
        // 3 and one of the report, 16 together. Before that only the last two remain.
        EXPECT_EQ(countType(loaded.root.get(), vkBild), year >= 2015 ? 16 : 2);
    }
}

TEST(SyncFileStorage, LoadDataCopiesFromTheTreeAndContentFromFile)
{
    Host host(2022);
    // The length 18 covers the four leading bytes and the text after them. With the filler the
    // content is 5018 bytes, more than a page of 4096.
    const QByteArray jpeg = QByteArray("\xff\xd8\xff\xe0 picture bytes", 18) + QByteArray(5000, 'j');
    {
        SyncFileWriter file(host.path());
        std::unique_ptr<TSyncFullBook> b = book(1);
        b->BookText->Value = QStringLiteral("Neubau einer Halle");
        const qint64 diary = file.Add(0, *b);
        std::unique_ptr<TSyncFullRepo> r = report(2);
        r->Herr().HasKontakt = true;
        r->Herr().SetGuID(guidOf(3));
        r->Herr().Kontakt_Name = QStringLiteral("Meier");
        r->Time().Ersteller = QStringLiteral("Schulze");
        const qint64 repo = file.Add(diary, *r);
        // Picture 4 gets content and picture 5 none; the failures below need the second one.
        const qint64 withContent = file.Add(repo, *picture(4));
        file.File(withContent, jpeg);
        file.Add(repo, *picture(5));
    }
    std::unique_ptr<TSyncFileStorage> storage = open(host.path());
    ASSERT_TRUE(storage);
    Loaded loaded(storage.get());
    ASSERT_EQ(storage->LoadState(), lsLoaded);
    auto *bookItem = dynamic_cast<TSyncMetaBook *>(findGuID(loaded.root.get(), guidOf(1)));
    auto *repoItem = dynamic_cast<TSyncMetaRepo *>(findGuID(loaded.root.get(), guidOf(2)));
    ASSERT_TRUE(bookItem && repoItem);
    // One refs object serves all loads here; SetMetaItem points it at the next item before each
    // call.
    TSyncMetaRefs refs(nullptr);

    TSyncFullBild bild;
    refs.SetMetaItem(findGuID(repoItem, guidOf(4)));
    storage->LoadData(&bild, &refs, true);
    EXPECT_EQ(bild.Name, QStringLiteral("Bild 4.jpg"));
    EXPECT_EQ(bild.GuID(), guidOf(4));
    ASSERT_TRUE(bild.FileContent());
    EXPECT_EQ(static_cast<platform::rtl::TMemoryStream *>(bild.FileContent())->Data(), jpeg);
    // The stream is handed over rewound, so whoever reads it next gets the content from its first
    // byte.
    EXPECT_EQ(bild.FileContent()->Position(), 0);

    TSyncFullBookText text;
    // The text is a part of the book's record with an item of its own. The load goes from that
    // item to the book around it, and the report's time and contact below work the same way.
    refs.SetMetaItem(bookItem->TextItem());
    storage->LoadData(&text, &refs, true);
    EXPECT_EQ(text.Value, QStringLiteral("Neubau einer Halle"));

    TSyncFullRepoTime time;
    refs.SetMetaItem(repoItem->TimeItem());
    storage->LoadData(&time, &refs, true);
    EXPECT_EQ(time.Ersteller, QStringLiteral("Schulze"));
    EXPECT_EQ(time.Datum.GetValue(), 45100);

    TSyncFullRepoHerr herr;
    refs.SetMetaItem(findGuID(repoItem, guidOf(3)));
    ASSERT_TRUE(refs.MetaItem());
    EXPECT_EQ(refs.MetaItem()->TypeID(), vkRepoHerr);
    storage->LoadData(&herr, &refs, true);
    EXPECT_EQ(herr.Kontakt_Name, QStringLiteral("Meier"));

    // Failures: the cause inside the "could not be read" text of the storage.
    struct Failure
    {
        // make returns the address of a record the test keeps, at is the item the load starts
        // from, cls the class name expected in the function's text, and cause the text of the
        // inner error.
        const char *name;
        std::function<TSyncFullData *()> make;
        TSyncMetaItem *at;
        QString cls;
        QString cause;
    };
    // These live outside the table because the lambdas hand out their addresses; they must outlast
    // the loop.
    TSyncFullBild noContent;
    TSyncFullMVMangel defect;
    TSyncFullRepoTime noRepo;
    TSyncFullBookText noBook;
    // Each case breaks a different step: the content row is missing, nothing from the item upwards
    // has the wanted type, a report's part is asked for at a book, and there is no item at all.
    const Failure failures[] = {
        { "picture without File row", [&] { return &noContent; }, findGuID(repoItem, guidOf(5)),
            QStringLiteral("TSyncFullBild"), QStringLiteral("Can't find File-Content") },
        { "type not above the item", [&] { return &defect; }, findGuID(repoItem, guidOf(5)),
            QStringLiteral("TSyncFullMVMangel"), QStringLiteral("Can't find Data") },
        { "report part above a book", [&] { return &noRepo; }, bookItem,
            QStringLiteral("TSyncFullRepoTime"), QStringLiteral("Can't find Repo-Data") },
        { "book text without item", [&] { return &noBook; }, nullptr,
            QStringLiteral("TSyncFullBookText"), QStringLiteral("Can't find Book-Data") },
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.name);
        refs.SetMetaItem(f.at);
        try {
            // Reaching the next line means that no error came, which is itself a failure.
            storage->LoadData(f.make(), &refs, false);
            ADD_FAILURE() << "no error";
        } catch (const ETextException &e) {
            EXPECT_EQ(e.Message(), SyncText(sErrExternalRead));
            // The text carries the class of the record asked for, for example
            // TSyncFileStorage.LoadData(TSyncFullBild, ...).
            EXPECT_EQ(e.FunktionName(),
                QStringLiteral("TSyncFileStorage.LoadData(") + f.cls + QStringLiteral(", ...)"));
            try {
                // The cause is kept as an exception pointer, and its text can be read only by
                // throwing it again.
                std::rethrow_exception(e.InnerException());
            } catch (const std::exception &inner) {
                EXPECT_TRUE(QString::fromUtf8(inner.what()).contains(f.cause)) << inner.what();
            }
        }
    }
}

// The file holds no records and nothing is loaded: these answers depend on the storage alone, not
// on a tree.
TEST(SyncFileStorage, ReadOnlyAnswers)
{
    Host host(2022);
    SyncFileWriter(host.path(), 1);
    std::unique_ptr<TSyncFileStorage> storage = open(host.path());
    ASSERT_TRUE(storage);
    TSyncFullBild bild;
    TSyncMetaRefs refs(nullptr);
    std::int64_t id = 0;
    QUuid guid;
    QString name;
    // The refs hold no item and DeleteRepo gets null, so the refusal has to come before any of the
    // arguments is used.
    const std::function<void()> writes[] = {
        [&] { storage->SaveData(&bild, &refs, false); },
        [&] { storage->SaveData(&bild, &refs, true); },
        [&] { storage->SaveCaps(0, &refs, &refs, false, id, guid, name); },
        [&] { storage->DeleteData(vkBild, &refs); },
        [&] { storage->DeleteRepo(nullptr); },
    };
    for (const auto &write : writes) {
        try {
            write();
            ADD_FAILURE() << "no error";
        } catch (const ETextException &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("This Storage is ReadOnly."));
            // Empty, unlike a failed LoadData: the refusal comes as it is, not wrapped in the text
            // of a calling function.
            EXPECT_TRUE(e.FunktionName().isEmpty());
        }
    }
    QStringList said;
    storage->DebugLog([&](const QString &Line) { said << Line; });
    EXPECT_EQ(said, QStringList { QStringLiteral("Dieser Synchronisations-Typ unterstützt keine Log-Dateien") });
    // An empty callback must be accepted as well, without being called.
    storage->DebugLog({});

    EXPECT_TRUE(storage->IsReadOnly());
    EXPECT_TRUE(storage->SupportsConflicts());
    EXPECT_TRUE(storage->SupportsDirectLoad(nullptr));
    EXPECT_FALSE(storage->SupportsDirectSave(nullptr));
    EXPECT_FALSE(storage->SupportsDelete(nullptr));
    // SupportsSave answers by type and stays true for the record types below, although SaveData
    // refuses them. It does not tell whether this storage can be written; IsReadOnly does.
    EXPECT_FALSE(storage->SupportsSave(vkMetaCaps));
    for (const std::int32_t type : { vkBook, vkRepo, vkBild, vkTalk2017, vkMVMangel, vkVHB411Repo })
        EXPECT_TRUE(storage->SupportsSave(type)) << type;
    // The Adjust calls answer false where the saving and deleting calls throw.
    EXPECT_FALSE(storage->AdjustBook(QString(), QString(), 0));
    EXPECT_FALSE(storage->AdjustRepo(QUuid(), QString(), 0, true));
    EXPECT_FALSE(storage->AdjustTalk(QUuid(), QString(), 0, true));

    // The same file by another spelling of its path; another file is not.
    const QString link = host.path(QStringLiteral("link.db3"));
    ASSERT_TRUE(QFile::link(host.path(), link));
    EXPECT_TRUE(storage->IsMyPath(host.path()));
    // The folder x does not exist, so the path matches only if its dots are resolved in the text
    // before the file system is asked.
    EXPECT_TRUE(storage->IsMyPath(QDir(host.dir.path()).filePath(QStringLiteral("./x/../Sync.db3"))));
    EXPECT_TRUE(storage->IsMyPath(link));
    // The name differs only in the case of a letter, and that makes it another file.
    EXPECT_FALSE(storage->IsMyPath(host.path(QStringLiteral("sync.db3"))));
    EXPECT_FALSE(storage->IsMyPath(QString()));
}

namespace {

// The record stream with the first value of its first own block (after the shared head
// blocks) replaced: for a book that is a text's byte count.
QByteArray withFirstCount(const QByteArray &Stream, std::int32_t Count)
{
    QByteArray out = Stream;
    // Skips the four bytes of the year that a record stream starts with.
    int pos = 4;
    // Each block has a head of eight bytes, the tag and the payload's size, both little-endian.
    // The condition makes sure the whole head can be read before it is.
    while (pos + 8 <= out.size()) {
        const std::int32_t tag = qFromLittleEndian<std::int32_t>(out.constData() + pos);
        const std::int32_t size = qFromLittleEndian<std::int32_t>(out.constData() + pos + 4);
        // At least four bytes of payload are needed, or the new value would run into the next
        // block.
        if (tag != vkTagHead && tag != vkTagEdits && tag != vkTagGewerk && size >= 4) {
            // Overwrites the value in place. The sizes of block and stream stay right, so the
            // count is the only thing wrong with the record.
            qToLittleEndian<std::int32_t>(Count, out.data() + pos + 8);
            return out;
        }
        // Goes on behind the payload: from a block at 4 with 12 bytes of payload to the next one
        // at 4 + 8 + 12 = 24.
        pos += 8 + size;
    }
    ADD_FAILURE() << "no block of its own";
    return out;
}

} // namespace

// Every case runs the same course: the file opens, the load fails with one log line and an empty
// tree, and later calls are turned away as well.
TEST(SyncFileStorage, DamagedFilesFailTheLoadAndReleaseTheFile)
{
    Host host(2022);
    const QByteArray bookStream = streamOf(*book(1));
    struct Case
    {
        const char *name;
        std::function<void(SyncFileWriter &)> write;
        // A part of the logged cause, when it matters which one.
        const char *cause = "";
    };
    // The damage sits in the records or the Data table, which the opening does not object to. In
    // most cases a single row of a book's binary type, 2, without a parent, carries the damaged
    // value.
    const Case cases[] = {
        { "cut record", [&](SyncFileWriter &F) { F.Raw(2, 0, bookStream.left(bookStream.size() / 2)); } },
        { "empty record", [&](SyncFileWriter &F) { F.Raw(2, 0, QByteArray()); } },
        { "text for a record", [&](SyncFileWriter &F) { F.Raw(2, 0, QStringLiteral("Buch")); },
            "holds no record" },
        { "huge text count", [&](SyncFileWriter &F) { F.Raw(2, 0, withFirstCount(bookStream, 0x7fffffff)); } },
        { "negative block size",
            [&](SyncFileWriter &F) {
                // With a size of -8 the eight bytes of the head cancel out, so a reader that just
                // added both would stand at the same block again and again.
                F.Raw(2, 0, varnoktest::Bytes().f32(2022).i32(vkTagHead).i32(-8).b);
            } },
        { "huge block size",
            [&](SyncFileWriter &F) {
                // The block claims almost 2 GiB while nothing follows its head, so the size has to
                // be held against the bytes that are left.
                F.Raw(2, 0, varnoktest::Bytes().f32(2022).i32(vkTagHead).i32(0x7ffffff0).b);
            } },
        { "report record of 2014 without reader",
            [&](SyncFileWriter &F) {
                // The book above is sound, so the load fails only after it has read something; the
                // tree must still end up empty.
                const qint64 diary = F.Add(0, *book(1));
                F.Raw(26, diary, varnoktest::Bytes().f32(2014).i32(0).b);
            } },
        { "one ID twice",
            [&](SyncFileWriter &F) {
                // Two reports under one ID: the pictures below would be read for both.
                F.Db().Execute(QStringLiteral("DROP TABLE Data; CREATE TABLE Data (ID INTEGER, "
                                              "VALUE BLOB, bintypID INTEGER, parentID INTEGER)"));
                // The table is made anew with a plain ID column, as only then does it take the
                // same ID twice. The arguments are ID, binary type, parent and value: both reports
                // are row 5 below book 1.
                F.Row(1, 2, 0, bookStream);
                F.Row(5, 3, 1, streamOf(*report(2)));
                F.Row(5, 3, 1, streamOf(*report(3)));
            },
            "more than one item" },
        { "no Data table", [&](SyncFileWriter &F) { F.Db().Execute(QStringLiteral("DROP TABLE Data")); } },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = host.path(QStringLiteral("damaged%1.db3").arg(n++));
        {
            SyncFileWriter file(path);
            c.write(file);
        }
        std::unique_ptr<TSyncFileStorage> storage = open(path);
        ASSERT_TRUE(storage);
        // Starts after the opening, so the one line counted below is the load's.
        LogScope log;
        Loaded loaded(storage.get());
        ASSERT_TRUE(loaded.root);
        EXPECT_EQ(storage->LoadState(), lsFailed);
        EXPECT_EQ(storage->InitState(), syncInitOtherProblem);
        // What was read before the failure is thrown away; a half tree would make records look
        // missing in a comparison.
        EXPECT_EQ(loaded.root->ItemCount(), 0);
        EXPECT_FALSE(storage->IsConnected());
        ASSERT_EQ(log.lines->Lines.size(), 1) << log.lines->Lines.join('\n').toStdString();
        EXPECT_TRUE(log.lines->Lines[0].startsWith(QStringLiteral("1|FileStorage load meta-data|")))
            << log.lines->Lines[0].toStdString();
        EXPECT_TRUE(log.lines->Lines[0].contains(QLatin1String(c.cause)))
            << log.lines->Lines[0].toStdString();

        // Later calls find the file released and say so.
        log.lines->Lines.clear();
        // The first failed load gave an empty root, a second one gives null. The storage does not
        // recover; a new one has to be opened.
        EXPECT_EQ(LoadStorageMeta(storage.get()), nullptr);
        EXPECT_EQ(storage->LoadState(), lsFailed);
        EXPECT_EQ(storage->InitState(), syncInitOtherProblem);
        ASSERT_EQ(log.lines->Lines.size(), 1);
        EXPECT_TRUE(log.lines->Lines[0].contains(QStringLiteral("closed after a failed load")))
            << log.lines->Lines[0].toStdString();
        // The loaded tree is empty, so an item is built by hand and given a complete picture
        // record. What LoadData still needs is the content, and that only the released file could
        // give.
        std::unique_ptr<TSyncMetaItem> item(TSyncMetaItem::CreateItem(
            nullptr, vkBild, 7, 0, 0, 0, guidOf(7), QString()));
        item->SetDataItem(picture(7).release(), true);
        TSyncMetaRefs refs(nullptr);
        refs.SetMetaItem(item.get());
        TSyncFullBild bild;
        try {
            storage->LoadData(&bild, &refs, true);
            ADD_FAILURE() << "no error";
        } catch (const ETextException &e) {
            EXPECT_EQ(e.Message(), SyncText(sErrExternalRead));
        }
    }
}

TEST(SyncFileStorage, CutFilesAreRefusedOrFailTheLoadInOrder)
{
    Host host(2022);
    {
        SyncFileWriter file(host.path());
        writeThreeDiaries(file);
        // Enough rows for several pages of the table.
        const qint64 diary = file.Add(0, *book(300));
        // The numbers from 400 on are free, so these reports share no GUID with the rows of the
        // three diaries.
        for (int i = 0; i < 200; ++i)
            file.Add(diary, *report(400 + i));
    }
    QFile whole(host.path());
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    whole.close();
    // Keeps the cuts below meaningful: with more than eight pages, three pages are less than half
    // the file, and each cut really shortens it.
    ASSERT_GT(bytes.size(), 8 * 4096);
    // Both are counted over all the cuts. The closing check asks for at least one refused or
    // failed file among them, not for every cut to be noticed.
    int refused = 0;
    int failed = 0;
    // 100 bytes are just SQLite's file header and 4096 one page. The others end inside a page,
    // after three pages, in the middle of the file, one page short and one byte short.
    for (const qsizetype cut : { qsizetype(100), qsizetype(4096), qsizetype(4096 + 1000),
             qsizetype(3 * 4096), bytes.size() / 2, bytes.size() - 4096, bytes.size() - 1 }) {
        SCOPED_TRACE(cut);
        const QString path = host.path(QStringLiteral("cut%1.db3").arg(cut));
        QFile part(path);
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write(bytes.left(cut));
        part.close();
        LogScope log;
        std::unique_ptr<TSyncFileStorage> storage = open(path);
        // A cut that already shows at the opening must be logged once and leaves nothing to load.
        if (!storage) {
            ++refused;
            EXPECT_EQ(log.lines->Lines.size(), 1) << log.lines->Lines.join('\n').toStdString();
            continue;
        }
        Loaded loaded(storage.get());
        if (storage->LoadState() == lsFailed) {
            ++failed;
            EXPECT_EQ(storage->InitState(), syncInitOtherProblem);
            EXPECT_FALSE(storage->IsConnected());
            EXPECT_EQ(loaded.root->ItemCount(), 0);
        } else {
            // A load may also succeed, as the lost bytes need not be ones it reads. A state that
            // is neither failed nor loaded is not allowed.
            EXPECT_EQ(storage->LoadState(), lsLoaded);
        }
    }
    // A cut file is never taken whole.
    EXPECT_GT(refused + failed, 0);
}
