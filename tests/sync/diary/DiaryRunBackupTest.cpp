// Whole diary runs over a backup folder, as the library's window starts them: the host's main
// database with its book files and an app database of version 31 in the folder, both loaded
// into one comparison tree, the automatic choice, the run made by the diary's product switch,
// and then a second comparison of both sides.
#include "DiaryRunComparison.h"

#include "sync/diary/SyncFullBook.h"
#include "sync/register/DorvHandler.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// Runs complete diary synchronisations between a host database and an app database and checks what
// each side holds afterwards. A test seeds one or both sides, then calls load, autoSelect on the
// book's row and run, in that order, because the choice is made on the tree just loaded and the
// run carries out that choice. The outcome is read from the report's last line, from SQL rows of
// both databases and from a further load that compares the sides again. Row pointers are looked up
// anew after a load. The two fixed ids let a test find the same report in the tree, on the host
// and in the app.
const QUuid ReportA(QStringLiteral("{7a000000-0000-4000-8000-000000000001}"));
const QUuid ReportB(QStringLiteral("{7a000000-0000-4000-8000-000000000002}"));

} // namespace

// Two runs on one pair of databases. The first takes both host reports to the app, the second
// carries one edit in each direction. The load between them has to find no differences, otherwise
// the second run would not show the effect of the two edits alone.
TEST(DiaryRunBackup, AHostDiaryGoesToTheAppAndEditsOfEachSideCrossOver)
{
    DiaryComparison c;
    c.addHostReport(ReportA, 0, QStringLiteral("B 1"), 1);
    c.addHostReport(ReportB, 1, QStringLiteral("B 2"), 2);
    // There is no WHERE, so this covers both diary rows of the host, not just the one the test
    // works with.
    c.dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
    c.load();
    // Stops the test here, before a null row could be passed to the automatic choice.
    ASSERT_NE(c.bookRow(QStringLiteral("Haus 1")), nullptr);
    c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
    // With nothing chosen the later checks would fail without a hint at the cause, so an empty
    // choice is caught here and the differences are printed.
    EXPECT_GT(c.root->CountSelectOther(), 0) << c.differences().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(c.run(), QList<int>({ 0, 1, 2 }));
    EXPECT_EQ(c.report().last(), QStringLiteral("Die Synchronisation wurde abgeschlossen."))
        << c.report().join(QLatin1Char('\n')).toStdString() << '\n'
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    // The app's sort counts from 1 while the host's Reihenfolge counts from 0: the reports added
    // at 0 and 1 have to arrive as 1 and 2.
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [nummer], [sort] FROM [berichte] ORDER BY "
                                           "[sort]")),
        QStringList({ "B 1|1", "B 2|2" }))
        << c.report().join(QLatin1Char('\n')).toStdString() << '\n'
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    // The host keeps its own numbering from 0; the app's values 1 and 2 must not come back to it.
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral(
                  "SELECT [BerichtNummer], [Reihenfolge] FROM [Baubericht] ORDER BY [ID]")),
        QStringList({ "B 1|0", "B 2|1" }));
    // IFNULL makes a diary whose InUse was never set read the same as one reset to 0, so the check
    // only fails on a mark left behind.
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT IFNULL([InUse], 0) FROM [Tagebuch] ORDER BY "
                                            "[ID]")),
        QStringList({ "0", "0" }));

    // Both sides alike now.
    c.load();
    EXPECT_EQ(c.differences(c.bookRow(QStringLiteral("Haus 1"))), QStringList())
        << c.log->lines.join(QLatin1Char('\n')).toStdString();

    // The app changes one report's author, the host the other's.
    c.reopenApp();
    // An id above 0 shows that the first run really put the report into the app, so the edit below
    // has a row to change.
    ASSERT_GT(c.appRowID(ReportB), 0);
    // The two edits hit different reports, B 2 in the app and B 1 on the host. Each report is
    // therefore changed on one side only and neither becomes a conflict.
    c.appEdit(ReportB, QStringLiteral("ersteller"), QStringLiteral("Wagner"));
    c.hostEdit(ReportA, QStringLiteral("Ersteller"), QStringLiteral("Meier"));
    c.load();
    TSyncTreeData *book = c.bookRow(QStringLiteral("Haus 1"));
    ASSERT_NE(book, nullptr);
    TSyncTreeData *a = nullptr;
    TSyncTreeData *b = nullptr;
    c.root->TryGetItem(vkRepo, ReportA, a);
    c.root->TryGetItem(vkRepo, ReportB, b);
    ASSERT_TRUE(a && b);
    // The host is the local side of the comparison: report A was edited there and so reads as
    // changed locally. The casts to int let a failure print plain numbers.
    EXPECT_EQ(int(a->ItmStatus()), int(syncItmStat_ChangedLocal));
    // The single edited column shows up in two rows of the report. Both end in 5 for a change made
    // in the app alone; the conflict test further down expects 12 on the Erfasser row when both
    // sides changed it.
    EXPECT_EQ(c.differences(b), QStringList({ "10150 Allgemein 5", "10101 Erfasser & Zeitraum 5" }));
    c.autoSelect(book);
    // The progress is emptied before each repeated run on the same comparison, so that messages of
    // the earlier run do not mix with those of the next.
    c.progress.Clear();
    c.run();
    EXPECT_EQ(c.report().last(), QStringLiteral("Die Synchronisation wurde abgeschlossen."))
        << c.report().join(QLatin1Char('\n')).toStdString();
    // Each change reached the other side.
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT [BerichtNummer], [Ersteller] FROM "
                                            "[Baubericht] ORDER BY [ID]")),
        QStringList({ "B 1|Meier", "B 2|Wagner" }));
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [nummer], [ersteller] FROM [berichte] ORDER BY "
                                       "[sort]")),
        QStringList({ "B 1|Meier", "B 2|Wagner" }));
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT IFNULL([InUse], 0) FROM [Tagebuch]")),
        QStringList({ "0", "0" }));
    c.load();
    book = c.bookRow(QStringLiteral("Haus 1"));
    EXPECT_EQ(int(book->ItmStatus()), int(syncItmStat_Identical));
    EXPECT_EQ(c.differences(book), QStringList())
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
}

// The cancellation is set at the second of three reports, so there is one before and one after the
// stopping point. The test then shows that such a half-copied book is a valid start for an
// ordinary run, which adds only what is still absent.
TEST(DiaryRunBackup, ARunCancelledAtAReportLeavesTheBookFreeAndTheNextRunCompletesIt)
{
    const QUuid reportC(QStringLiteral("{7a000000-0000-4000-8000-000000000003}"));
    DiaryComparison c;
    c.addHostReport(ReportA, 0, QStringLiteral("B 1"), 1);
    c.addHostReport(ReportB, 1, QStringLiteral("B 2"), 2);
    c.addHostReport(reportC, 2, QStringLiteral("B 3"), 3);
    c.dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
    CancellingSwitch cancelling;
    // The report named here is still copied: with B in this field the app ends up with B 1 and B
    // 2, and B 3 is the first one left out.
    cancelling.at = ReportB;
    // The context is a static pointer, so the exchange has to come before the run and affects
    // whatever asks for the context until it is put back.
    TAppContext::SynContext = &cancelling;
    c.load();
    c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
    // The same list is expected of the run that completes in the first test, so it does not tell a
    // cancelled run from a finished one. The report's last line does that.
    EXPECT_EQ(c.run(), QList<int>({ 0, 1, 2 }));
    // Put back before the second run, which would otherwise be cancelled at the same report, and
    // before the local switch goes out of scope and leaves the pointer dangling.
    TAppContext::SynContext = &c.diarySwitch;
    EXPECT_EQ(c.report().last(), QStringLiteral("Die Synchronisation wurde abebrochen."))
        << c.report().join(QLatin1Char('\n')).toStdString();
    // The report being copied is there, the walk went no further; the book is free again.
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [nummer] FROM [berichte] ORDER BY [sort]")),
        QStringList({ "B 1", "B 2" }));
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT IFNULL([InUse], 0) FROM [Tagebuch]")),
        QStringList({ "0", "0" }));

    c.load();
    TSyncTreeData *book = c.bookRow(QStringLiteral("Haus 1"));
    ASSERT_NE(book, nullptr);
    // B 3 still exists on the host alone, so the new comparison has to show it. An empty list
    // would mean that the cancelled run had recorded the whole book as done.
    EXPECT_FALSE(c.differences(book).isEmpty());
    c.autoSelect(book);
    c.progress.Clear();
    c.run();
    EXPECT_EQ(c.report().last(), QStringLiteral("Die Synchronisation wurde abgeschlossen."))
        << c.report().join(QLatin1Char('\n')).toStdString() << '\n'
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    // Exactly three rows: the second run adds B 3 and must not insert B 1 and B 2 a second time.
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [nummer] FROM [berichte] ORDER BY [sort]")),
        QStringList({ "B 1", "B 2", "B 3" }));
    c.load();
    book = c.bookRow(QStringLiteral("Haus 1"));
    EXPECT_EQ(c.differences(book), QStringList())
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT IFNULL([InUse], 0) FROM [Tagebuch]")),
        QStringList({ "0", "0" }));
}

// The failure is forced at the upload, after the run has had its chance to work on the reports.
// What matters is that neither side then counts them as transferred, so that a later run offers
// them again.
TEST(DiaryRunBackup, ARunWhoseUploadFailsLeavesBothSidesAsTheyWereAndTheNextRunCompletesIt)
{
    DiaryComparison c;
    c.addHostReport(ReportA, 0, QStringLiteral("B 1"), 1);
    c.addHostReport(ReportB, 1, QStringLiteral("B 2"), 2);
    c.dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
    // The folder cannot take the uploaded database: its name is taken by a folder.
    const QString blocker = QDir(c.dbs.Folder()).filePath(QStringLiteral("SynData.db3"));
    // Without the blocking folder the upload would succeed and the checks below would test the
    // wrong case, hence the ASSERT.
    ASSERT_TRUE(QDir().mkpath(blocker));
    // The bytes are read in a lambda called on the spot, so its QFile is closed again before the
    // comparison and the run use the database. A file that does not exist gives an empty array.
    const QByteArray appBefore = QFile(c.dbs.AppPath()).exists()
        ? [&] {
              QFile f(c.dbs.AppPath());
              f.open(QIODevice::ReadOnly);
              return f.readAll();
          }()
        : QByteArray();
    c.load();
    c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
    c.run();
    const QString report = c.report().join(QLatin1Char('\n'));
    // Testing the end of the joined text also works for an empty report, where last() on the list
    // would not be allowed.
    EXPECT_FALSE(report.endsWith(QStringLiteral("Die Synchronisation wurde abgeschlossen.")))
        << report.toStdString();
    // The app's database stays as it was, no report reached it; the host's book is free.
    {
        QFile f(c.dbs.AppPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print the contents of both database
        // files on a failure.
        EXPECT_TRUE(f.readAll() == appBefore);
    }
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT COUNT(*) FROM [berichte]")), QStringList({ "0" }));
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT IFNULL([InUse], 0) FROM [Tagebuch]")),
        QStringList({ "0", "0" }));

    // With the folder writable again the next run takes everything over.
    ASSERT_TRUE(QDir(blocker).removeRecursively());
    // The tree is built again after the failure, so the reports are offered on the strength of
    // what the databases hold and not of the earlier choice.
    c.load();
    c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
    c.progress.Clear();
    c.run();
    EXPECT_EQ(c.report().last(), QStringLiteral("Die Synchronisation wurde abgeschlossen."))
        << c.report().join(QLatin1Char('\n')).toStdString() << '\n'
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [nummer] FROM [berichte] ORDER BY [sort]")),
        QStringList({ "B 1", "B 2" }));
    c.load();
    EXPECT_EQ(c.differences(c.bookRow(QStringLiteral("Haus 1"))), QStringList());
}

namespace {

// The host's project register: every new diary gets a project of its own.
class CreatingRegister : public TDorvHandler
{
public:
    QString GetProjektNummer(const QUuid &) override { return QString(); }
    // Every call makes up a new id and hands the number and name back as given. Nothing is stored,
    // and the first id and the last argument are ignored.
    TErstelltesElement ProjektAnlegen(
        const QUuid &, const QString &Projektnummer, const QString &Name, int32_t) override
    {
        TErstelltesElement e;
        e.guid = NewGuID();
        e.projektNummer = Projektnummer;
        e.name = Name;
        return e;
    }
};

} // namespace

// The diary exists in the app alone, so the host is first given what the run needs to create it: a
// master book file, a project register and the profile tables. Data path and register are static
// state, exchanged for this run and put back straight after it.
TEST(DiaryRunBackup, ADiaryMadeInTheAppArrivesWithItsReportsAndAProfile)
{
    DiaryComparison c;
    QTemporaryDir data;
    // Kept for putting back later, since the temporary folder is deleted when the test ends and
    // the static path would then point nowhere.
    const QString oldData = TAppContext::DataPath;
    TAppContext::DataPath = data.path() + QLatin1Char('/');
    QDir(data.path()).mkpath(QStringLiteral("Daten"));
    // An existing book file is copied in under the master's name. QFile::copy creates no folders,
    // which is why Daten is made first, and it fails if the target already exists.
    ASSERT_TRUE(QFile::copy(
        c.dbs.BookPath(1), data.path() + QStringLiteral("/Daten/MasterBuchDb.db")));
    CreatingRegister projects;
    TSyncFullBook::SetRegister(&projects);
    // The caption tables of both sides (the profile's on the host from 2021 on).
    const QString pages = QStringLiteral(
        "([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [UniqueID] TEXT, [LanguageCode] INTEGER, "
        "[ProfilID] INTEGER, [RubrikNr] INTEGER, [PageName] TEXT, [PageVisible] BOOLEAN, "
        "[PageCaption] TEXT, [Created] DATETIME, [LastChange] DATETIME)");
    const QString fields = QStringLiteral(
        "([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [UniqueID] TEXT, [RubrikUniqueID] TEXT, "
        "[LanguageCode] INTEGER, [ProfilID] INTEGER, [TabName] TEXT, [FeldRealName] TEXT, "
        "[FeldVisibleName] TEXT, [Created] DATETIME, [LastChange] DATETIME)");
    c.dbs.Main().ExecSQL(QStringLiteral("CREATE TABLE [ProfilKarteikarten] ") + pages);
    c.dbs.Main().ExecSQL(QStringLiteral("CREATE TABLE [ProfilFeldnamen] ") + fields);
    // SQLite adds one column per ALTER TABLE, so each gets a statement of its own.
    for (const char *column : { "[ParentID] INTEGER", "[Standard] BOOLEAN",
             "[Reihenfolge] INTEGER", "[Created] DATETIME" })
        c.dbs.Main().ExecSQL(
            QStringLiteral("ALTER TABLE [Profile] ADD COLUMN ") + QLatin1String(column));
    c.dbs.Main().ExecSQL(QStringLiteral("ALTER TABLE [Tagebuch] ADD COLUMN [ProfilUniqueID] TEXT"));
    // The app's caption tables carry TagebuchID where the host's carry ProfilID: captions belong
    // to a diary on this side and to a profile on the other.
    AppSql(c.dbs, QStringLiteral("CREATE TABLE [karteikarten] ([UniqueID] TEXT, [LanguageCode] "
                                 "INTEGER, [TagebuchID] INTEGER, [RubrikNr] INTEGER, [PageName] "
                                 "TEXT, [PageVisible] INTEGER, [PageCaption] TEXT, [Created] "
                                 "TEXT, [LastChange] TEXT)"));
    AppSql(c.dbs, QStringLiteral("CREATE TABLE [feldnamen] ([UniqueID] TEXT, [RubrikUniqueID] "
                                 "TEXT, [LanguageCode] INTEGER, [TagebuchID] INTEGER, [TabName] "
                                 "TEXT, [FeldRealName] TEXT, [FeldVisibleName] TEXT, [Created] "
                                 "TEXT, [LastChange] TEXT)"));
    const QUuid diary(QStringLiteral("{5c000000-0000-4000-8000-000000000009}"));
    // The returned row id becomes the parentID of the report below, which is what ties the report
    // to this diary.
    const qint64 book = AddAppRow(c.dbs, QStringLiteral("diarys"),
        { { "guID", GuIDToText(diary) }, { "name", QStringLiteral("Neubau") },
            { "myChanged", QStringLiteral("2022-03-01 08:00:00") }, { "numAuto", 0 },
            { "numNext", 1 }, { "numAnz", 0 } });
    AddAppRow(c.dbs, QStringLiteral("berichte"),
        { { "guID", GuIDToText(ReportA) }, { "parentID", book },
            { "myChanged", QStringLiteral("2022-03-01 08:00:00") }, { "sort", 1 },
            { "nummer", QStringLiteral("N 1") }, { "datum", QStringLiteral("2022-03-01 00:00:00") },
            { "ersteller", QStringLiteral("Wagner") }, { "closed", 0 } });
    c.load();
    TSyncTreeData *row = c.bookRow(QStringLiteral("Neubau"));
    ASSERT_NE(row, nullptr) << c.differences().join(u',').toStdString();
    c.autoSelect(row);
    c.run();
    // The register is a local object, so the static pointer to it is cleared before the test ends.
    TSyncFullBook::SetRegister(nullptr);
    TAppContext::DataPath = oldData;
    EXPECT_EQ(c.report().last(), QStringLiteral("Die Synchronisation wurde abgeschlossen."))
        << c.report().join(QLatin1Char('\n')).toStdString() << '\n'
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    // The diary and its report on the host, the profile named after the diary.
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT [TagebuchName], IFNULL([InUse], 0) FROM "
                                            "[Tagebuch] WHERE [SyncID]=?1"),
                  { GuIDToString(diary) }),
        QStringList({ "Neubau|0" }));
    // Each side is queried with its own text form of an id: GuIDToString for the host, GuIDToText
    // for the app.
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT [BerichtNummer], [Ersteller] FROM "
                                            "[Baubericht] WHERE [UniqueID]=?1"),
                  { GuIDToString(ReportA) }),
        QStringList({ "N 1|Wagner" }));
    // The profile copy ran for the new diary and gave the app a profile named after it.
    EXPECT_TRUE(c.report().contains(QStringLiteral("Rubrik- / Feldbeschriftungen")))
        << c.report().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(c.appRows(QStringLiteral("SELECT [DesktopProfilName] FROM [diarys] WHERE "
                                       "[guID]='%1'")
                            .arg(GuIDToText(diary))),
        QStringList({ "Profil für Varnok Neubau" }))
        << c.report().join(QLatin1Char('\n')).toStdString() << '\n'
        << c.dbs.MainRows(QStringLiteral("SELECT * FROM [Profile]")).join(u',').toStdString() << '\n'
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
}

// A report changed on both sides after it crossed once, in either direction: the row whose
// values both sides changed is a conflict, the automatic choice leaves it out and the run
// changes neither side.
TEST(DiaryRunBackup, AReportChangedOnBothSidesAfterARunEachWayIsAConflictLeftAsItIs)
{
    // The way the report last crossed before the conflict: copied from the host, created in the
    // app, or copied from the host and then edited in the app. All three have to end in the same
    // conflict.
    enum Crossing { MadeOnTheHost, MadeInTheApp, ChangedInTheApp };
    for (const Crossing crossing : { MadeOnTheHost, MadeInTheApp, ChangedInTheApp }) {
        // The trace prints the enum's number: 0 for made on the host, 1 for made in the app, 2 for
        // changed in the app.
        SCOPED_TRACE(crossing);
        const bool madeInApp = crossing == MadeInTheApp;
        DiaryComparison c;
        c.addHostReport(ReportA, 0, QStringLiteral("B 1"), 1);
        c.dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
        c.load();
        c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
        c.run();
        // The later edits and queries go to this id. Report A stays in the book in every pass,
        // also when the app's own report takes over here.
        QUuid report = ReportA;
        if (madeInApp) {
            // A report the app made, as the app writes it, goes to the host.
            c.reopenApp();
            report = ReportB;
            // The app's id of the book is taken from report A, which the first run has just put
            // there. With no row, value(0) gives an empty string and the id becomes 0 instead of
            // reading past the list.
            const qint64 book
                = c.appRows(QStringLiteral("SELECT [parentID] FROM [berichte]")).value(0).toLongLong();
            AddAppRow(c.dbs, QStringLiteral("berichte"),
                { { "guID", GuIDToText(report) }, { "parentID", book },
                    { "myChanged", QStringLiteral("2022-03-05 08:00:00") },
                    { "myChangedErf", QStringLiteral("2022-03-05 08:00:00") },
                    { "myChangedNum", QStringLiteral("2022-03-05 08:00:00") }, { "sort", 2 },
                    { "nummer", QStringLiteral("N 1") },
                    { "datum", QStringLiteral("2022-03-05 00:00:00") },
                    { "ersteller", QStringLiteral("Wagner") }, { "closed", 0 } });
            c.load();
            c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
            c.progress.Clear();
            c.run();
            ASSERT_EQ(c.report().last(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
        }
        if (crossing == ChangedInTheApp) {
            // The app's edit of the author goes to the host.
            c.reopenApp();
            // The offset is in days: 0.5 dates this edit before the app's next one at 1 and the
            // host's at 2, so both of those are newer than the change that crosses here.
            c.appEdit(report, QStringLiteral("ersteller"), QStringLiteral("Krause"), 0.5);
            c.load();
            c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
            c.progress.Clear();
            c.run();
            ASSERT_EQ(c.dbs.MainRows(QStringLiteral("SELECT [Ersteller] FROM [Baubericht]")),
                QStringList({ "Krause" }));
        }
        c.load();
        // The sides must be equal at this point, so that the conflict below can only come from the
        // two edits that follow.
        ASSERT_EQ(c.differences(c.bookRow(QStringLiteral("Haus 1"))), QStringList());

        // Each side gives the report another author, the host a day later than the app.
        c.reopenApp();
        c.appEdit(report, QStringLiteral("ersteller"), QStringLiteral("Wagner"), 1);
        // Dated a day after the app's edit, so a rule by which the newer value wins would have a
        // clear winner. The test shows that no such rule is applied.
        c.hostEdit(report, QStringLiteral("Ersteller"), QStringLiteral("Meier"), 2);
        c.load();
        TSyncTreeData *book = c.bookRow(QStringLiteral("Haus 1"));
        ASSERT_NE(book, nullptr);
        // One row ending in 12, where a change on one side alone gave 5, and it is counted as a
        // single conflict.
        EXPECT_EQ(c.differences(book), QStringList({ "10101 Erfasser & Zeitraum 12" }));
        EXPECT_EQ(book->CountKonflikte(), 1);
        c.autoSelect(book);
        c.progress.Clear();
        c.run();
        // The host keeps Meier and the app keeps Wagner. Had the later edit won, both would read
        // Meier.
        EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT [Ersteller] FROM [Baubericht] WHERE "
                                                "[UniqueID]=?1"),
                      { GuIDToString(report) }),
            QStringList({ "Meier" }));
        EXPECT_EQ(c.appRows(QStringLiteral("SELECT [ersteller] FROM [berichte] WHERE [guID]='%1'")
                                .arg(GuIDToText(report))),
            QStringList({ "Wagner" }));
        // Still the same conflict, nothing else.
        c.load();
        // The run must not record the skipped report as synchronised, or the conflict would vanish
        // while the authors still differ.
        EXPECT_EQ(c.differences(c.bookRow(QStringLiteral("Haus 1"))),
            QStringList({ "10101 Erfasser & Zeitraum 12" }));
    }
}

// Reports of the app going to the host, one of which the host refuses halfway through the
// run: a refusal of that report's statement alone leaves every other report on the host; one
// that makes the database end the run's open transaction stops the run before it writes
// anything back to the app. Either way the book is free again and, once the host takes the
// report, the next run completes the book with nothing lost.
TEST(DiaryRunBackup, AReportTheHostRefusesMidwayLosesNoOtherReport)
{
    const QUuid refused(QStringLiteral("{7a000000-0000-4000-8000-000000000003}"));
    // In SQLite, RAISE(ABORT) undoes only the statement that fired the trigger and keeps the
    // transaction open, while RAISE(ROLLBACK) ends the whole transaction and discards what was
    // written in it.
    for (const char *raise : { "ABORT", "ROLLBACK" }) {
        SCOPED_TRACE(raise);
        const bool endsTransaction = QByteArray(raise) == "ROLLBACK";
        DiaryComparison c;
        c.dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
        const qint64 book = c.dbs.AddAppBook();
        // The counter runs through id, sort, number and date: i = 3 gives an id ending in 3, N 3,
        // 2022-03-03 and, as the only one, the author Refused. The patterns have room for one
        // digit, so the loop cannot go beyond 9.
        for (int i = 1; i <= 5; ++i)
            AddAppRow(c.dbs, QStringLiteral("berichte"),
                { { "guID",
                      GuIDToText(QUuid(QStringLiteral("{7a000000-0000-4000-8000-00000000000%1}")
                                           .arg(i))) },
                    { "parentID", book }, { "myChanged", QStringLiteral("2022-03-01 08:00:00") },
                    { "sort", i }, { "nummer", QStringLiteral("N %1").arg(i) },
                    { "datum", QStringLiteral("2022-03-0%1 00:00:00").arg(i) },
                    { "ersteller", i == 3 ? QStringLiteral("Refused") : QStringLiteral("Wagner") },
                    { "closed", 0 } });
        // The trigger goes by the author, so it hits N 3 with two reports before it and two after
        // it.
        c.dbs.Main().ExecSQL(QStringLiteral("CREATE TRIGGER [refuse] BEFORE INSERT ON [Baubericht] "
                                            "WHEN NEW.[Ersteller]='Refused' BEGIN SELECT "
                                            "RAISE(%1, 'refused'); END")
                                 .arg(QLatin1String(raise)));
        // Updates are refused as well, otherwise the report could get in by an insert without the
        // author and an update that adds it.
        c.dbs.Main().ExecSQL(QStringLiteral("CREATE TRIGGER [refuseUpdate] BEFORE UPDATE ON "
                                            "[Baubericht] WHEN NEW.[Ersteller]='Refused' BEGIN "
                                            "SELECT RAISE(%1, 'refused'); END")
                                 .arg(QLatin1String(raise)));
        // Read after the five reports were added and before the comparison is loaded, so the bytes
        // are the state the run starts from. The same QFile is opened again later for the second
        // reading.
        QFile appFile(c.dbs.AppPath());
        ASSERT_TRUE(appFile.open(QIODevice::ReadOnly));
        const QByteArray appBefore = appFile.readAll();
        appFile.close();
        c.load();
        c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
        c.run();
        const QStringList hostReports = c.dbs.MainRows(
            QStringLiteral("SELECT [BerichtNummer] FROM [Baubericht] ORDER BY [Datum]"));
        // After a ROLLBACK the host's reports are not compared; the proof is that the app's file
        // has the same bytes as before.
        if (endsTransaction) {
            // The run stopped; the app's database was not written back.
            EXPECT_NE(c.report().last(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
            ASSERT_TRUE(appFile.open(QIODevice::ReadOnly));
            EXPECT_TRUE(appFile.readAll() == appBefore);
            appFile.close();
        } else {
            // Every report but the refused one is on the host.
            EXPECT_EQ(hostReports, QStringList({ "N 1", "N 2", "N 4", "N 5" }))
                << c.report().join(QLatin1Char('\n')).toStdString();
        }
        EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT IFNULL([InUse], 0) FROM [Tagebuch]")),
            QStringList({ "0", "0" }));

        // Both triggers have to go before the next run, as either one could still keep N 3 out.
        c.dbs.Main().ExecSQL(QStringLiteral("DROP TRIGGER [refuse]"));
        c.dbs.Main().ExecSQL(QStringLiteral("DROP TRIGGER [refuseUpdate]"));
        c.load();
        c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
        c.progress.Clear();
        c.run();
        EXPECT_EQ(c.report().last(), QStringLiteral("Die Synchronisation wurde abgeschlossen."))
            << c.report().join(QLatin1Char('\n')).toStdString() << '\n'
            << c.log->lines.join(QLatin1Char('\n')).toStdString();
        // N 3 arrives with its author unchanged, since only the triggers gave that name an effect.
        // The five single rows also show that reports already taken over were not inserted twice.
        EXPECT_EQ(c.dbs.MainRows(QStringLiteral(
                      "SELECT [BerichtNummer], [Ersteller] FROM [Baubericht] ORDER BY [Datum]")),
            QStringList({ "N 1|Wagner", "N 2|Wagner", "N 3|Refused", "N 4|Wagner", "N 5|Wagner" }));
        c.load();
        EXPECT_EQ(c.differences(c.bookRow(QStringLiteral("Haus 1"))), QStringList())
            << c.log->lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT IFNULL([InUse], 0) FROM [Tagebuch]")),
            QStringList({ "0", "0" }));
    }
}
