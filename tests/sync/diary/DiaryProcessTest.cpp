// The diary's own steps of a synchronisation run on a book bound on both sides: the reports
// and minutes sorted, renumbered and written to the host database and the app side, the
// information boxes, the numbering passed on to both storages, and the profile copy of a
// diary that arrives from the app.
#include "VarnokTestDatabases.h"

#include "platform/dialogs/DialogService.h"
#include "sync/core/AppContext.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncLocalStorage.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncTreeData.h"
#include "sync/diary/SyncFullProcessVK.h"
#include "sync/diary/SyncMetaVK.h"
#include "sync/diary/SyncTreeVK.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace synchronisation;
using namespace varnoktest;
using platform::dialogs::TDialogCall;

namespace {

// The app side: what the run asked of it, in order.
class RecordingApp : public TSyncStorage
{
public:
    RecordingApp()
        : TSyncStorage(nullptr, -1, syncBackup, false)
    {
    }
    bool SupportsConflicts() override { return true; }
    bool SupportsDirectLoad(TSyncTreeData *) override { return false; }
    bool SupportsDirectSave(TSyncTreeData *) override { return false; }
    bool SupportsDelete(TSyncTreeData *) override { return false; }
    bool SupportsSave(TSyncTreeData *) override { return true; }
    // Saving is accepted for each type but vkMetaCaps, which follows savesCaps; the other
    // overload, asked with a row, agrees unconditionally.
    bool SupportsSave(std::int32_t Type) override { return Type != vkMetaCaps || savesCaps; }
    bool IsReadOnly() override { return readOnly; }
    TSyncLoadState LoadMeta(bool, TSyncMetaItem *) override { return lsLoaded; }
    void AdjustRepoNumber(TSyncFullNumbering *N) override
    {
        calls << QStringLiteral("repo number %1").arg(N->LastNum);
    }
    void AdjustTalkNumber(TSyncFullNumbering *N) override
    {
        calls << QStringLiteral("talk number %1").arg(N->LastNum);
    }
    // Answers true without adding to calls, so a book adjustment never shows up in the exact call
    // lists the tests compare.
    bool AdjustBook(const QString &, const QString &, platform::rtl::TDateTime) override
    {
        return true;
    }
    // Only the name and the sort place are kept. The order of these entries is the order in which
    // the run hands the reports over, which the tests compare as well.
    bool AdjustRepo(const QUuid &, const QString &Name, std::int32_t Sort, bool) override
    {
        calls << QStringLiteral("repo %1 %2").arg(Name).arg(Sort);
        return true;
    }
    bool AdjustTalk(const QUuid &, const QString &Name, std::int32_t Sort, bool) override
    {
        calls << QStringLiteral("talk %1 %2").arg(Name).arg(Sort);
        return true;
    }
    void Initiate(TSyncTreeData *, TSyncMetaRefs *) override { }
    void Finalise(TSyncTreeData *, TSyncMetaRefs *) override { }
    void SaveEdit(TSyncFullData *, TSyncMetaRefs *) override { }
    void SaveNode(TSyncFullData *, TSyncMetaRefs *) override { }
    void LoadData(TSyncFullData *, TSyncMetaRefs *, bool) override { }
    void SaveData(TSyncFullData *, TSyncMetaRefs *, bool) override { }
    // The three profile arguments are references, so this both receives and answers. The incoming
    // values are logged first: a call arriving with ID 0 is recorded as "id=0" even when capsID is
    // 5. Only then is ProfilID overwritten, while the GUID and the name go back as they came.
    // Reverse prints as 0 or 1.
    TSyncCapsResult SaveCaps(platform::rtl::TDateTime, TSyncMetaRefs *, TSyncMetaRefs *,
        bool Reverse, std::int64_t &ProfilID, QUuid &ProfilGuID, QString &ProfilName) override
    {
        calls << QStringLiteral("caps reverse=%1 id=%2 name=%3")
                     .arg(Reverse)
                     .arg(ProfilID)
                     .arg(ProfilName);
        // Kept because a GUID generated during the run cannot be known beforehand; the profile
        // test reads it here and looks for the same one in the host database.
        capsGuID = ProfilGuID;
        ProfilID = capsID;
        return capsResult;
    }
    void DeleteData(std::int32_t, TSyncMetaRefs *) override { }
    void DeleteRepo(TSyncMetaItem *) override { }
    void DebugLog(TSyncLogCallback) override { }

    QStringList calls;
    bool readOnly = false;
    bool savesCaps = true;
    TSyncCapsResult capsResult = syncCapsNone;
    std::int64_t capsID = 0;
    QUuid capsGuID;
};

// The host side: gives the book's numberings and records what it was told.
class RecordingHost : public TSyncLocalStorage
{
public:
    bool SupportsDirectLoad(TSyncTreeData *) override { return false; }
    bool SupportsDirectSave(TSyncTreeData *) override { return false; }
    bool SupportsSave(TSyncTreeData *) override { return true; }
    bool SupportsSave(std::int32_t) override { return true; }
    TSyncLoadState LoadMeta(bool, TSyncMetaItem *) override { return lsLoaded; }
    void Initiate(TSyncTreeData *, TSyncMetaRefs *) override { }
    void Finalise(TSyncTreeData *, TSyncMetaRefs *) override { }
    void SaveNode(TSyncFullData *, TSyncMetaRefs *) override { }
    void LoadData(TSyncFullData *, TSyncMetaRefs *, bool) override { }
    void SaveData(TSyncFullData *, TSyncMetaRefs *, bool) override { }
    // Hands out copies, so a run that raises its own LastNum leaves repoNums and talkNums as the
    // test set them. Values must therefore be set before the run starts reading them.
    void GetNumberings(
        TSyncFullNumbering *RepoNums, TSyncFullNumbering *TalkNums, bool &HasTalkNums) override
    {
        *RepoNums = repoNums;
        *TalkNums = talkNums;
        HasTalkNums = hasTalkNums;
    }
    void AdjustRepoNumber(TSyncFullNumbering *N) override
    {
        calls << QStringLiteral("repo number %1").arg(N->LastNum);
    }
    void AdjustTalkNumber(TSyncFullNumbering *N) override
    {
        calls << QStringLiteral("talk number %1").arg(N->LastNum);
    }

    TSyncFullNumbering repoNums;
    TSyncFullNumbering talkNums;
    bool hasTalkNums = true;
    // Holds the numbering calls only. Sort places and numbers of single reports and minutes go to
    // the host database by SQL, which is why the tests read its tables for those.
    QStringList calls;
};

// The diary run with its steps open to the test.
class DiaryRun : public TSyncFullProcessVK
{
public:
    explicit DiaryRun(TSyncProgressTree *Tree)
        : TSyncFullProcessVK(nullptr, {}, nullptr, Tree)
    {
    }
    // Puts the recording storages and fresh references in place of what the constructor was given.
    // It has to come before any step is called. The host references carry the data context, the
    // app's carry none.
    void use(TSyncStorage *Local, TSyncStorage *Other, TSyncDataContextVK *Host)
    {
        FLocalStorage = Local;
        FOtherStorage = Other;
        FLocalRefs = std::make_unique<TSyncMetaRefs>(Host);
        FOtherRefs = std::make_unique<TSyncMetaRefs>(nullptr);
    }
    // Sets both references to the two sides of one row. A test that enters a step such as
    // ExecuteCaps directly calls this itself, since no earlier step has set the references to the
    // book.
    void pointAt(TSyncTreeData *Row)
    {
        FLocalRefs->SetData(Row, Row->LocalItem());
        FOtherRefs->SetData(Row, Row->OtherItem());
    }
    // The book row's steps before and after its children, as the walk takes them.
    void book(TSyncTreeData *Row)
    {
        // No child row is visited between the two steps, so everything a test sees after book()
        // comes from the book row's own handling of its reports and minutes.
        BeforeInner(Row, vkBook);
        AfterInner(Row, vkBook);
    }
    using TSyncFullProcessVK::BeforeInner;
    using TSyncFullProcessVK::ExecuteCaps;
    TSyncOptions &options() { return FOptions; }
};

// One report or minute, created alike on both sides. The id also feeds the GUID, so it pairs the
// two sides; sort is the place the item has before the run, counted from 0.
struct Entry
{
    const char *name;
    std::int64_t id; // host ID, also the app's rowid
    int sort;
};

// The book "Haus" (host ID 1) with its reports and minutes on both sides of one comparison
// tree, the host's [Baubericht] and [BesprechungsProtokoll] rows marked so that a write shows.
struct BookFixture
{
    BookFixture(int Year, const QList<Entry> &Reports, const QList<Entry> &Minutes = {})
        : year(Year)
    {
        RegisterVarnokDataInfos();
        RegisterVarnokTreeRows();
        SetLanguage(SyncLanguageGerman);
        // Installed before anything runs, so message boxes are answered by the script and their
        // texts kept for boxes().
        platform::dialogs::SetDialogService(dialogs);
        dbs.CreateHost();
        SetVarnokDataContext(&dbs.HostContext());
        // Adds the two columns that the queries on the minutes read and the marked rows fill; the
        // inserts below would fail without them.
        dbs.Main().ExecSQL(QStringLiteral(
            "ALTER TABLE [Besprechungsprotokoll] ADD COLUMN [Reihenfolge] INTEGER"));
        dbs.Main().ExecSQL(QStringLiteral(
            "ALTER TABLE [Besprechungsprotokoll] ADD COLUMN [ProtokollNummer] TEXT"));
        // The database deliberately disagrees with the comparison tree: the tree holds the real
        // sort and name, the row holds 99 and 'old'. No case sorts to 99 or uses the name 'old',
        // so a surviving pair proves that no UPDATE reached the row.
        for (const Entry &e : Reports)
            dbs.Main().ExecSQL(QStringLiteral("INSERT INTO [Baubericht] ([ID], [TagebuchID], "
                                              "[Reihenfolge], [BerichtNummer]) VALUES (?1, 1, "
                                              "99, 'old')"),
                { qint64(e.id) });
        for (const Entry &e : Minutes)
            dbs.Main().ExecSQL(QStringLiteral("INSERT INTO [Besprechungsprotokoll] ([ID], "
                                              "[TagebuchID], [Reihenfolge], [ProtokollNummer]) "
                                              "VALUES (?1, 1, 99, 'old')"),
                { qint64(e.id) });
        host.repoNums.Prefix = QStringLiteral("B ");
        host.talkNums.Prefix = QStringLiteral("P ");
        // Builds the same tree twice, with equal IDs, sorts, names and GUIDs, so that binding
        // finds a partner for each item. Differences between the sides are added by the tests
        // afterwards, before bind().
        for (TSyncSide side : { syncSideLocal, syncSideOther }) {
            auto &root = side == syncSideLocal ? localRoot : otherRoot;
            root.reset(TSyncMetaItem::CreateDummy(nullptr, 1, 0, 0));
            TSyncMetaItem *books = TSyncMetaItem::CreateDummy(root.get(), vkMetaBooks, 0, 0);
            auto *book = new TSyncMetaBook(TDataInfo::Get(vkBook), false, books, 1, 0, BookGuID,
                QStringLiteral("Haus"), 0, 0, 0, QStringLiteral("B "), QString(), 0, 0, 0,
                QStringLiteral("P "), QString(), 0, false);
            // Comes before the loops below, which hang the reports under RepsRoot() and the
            // minutes under TlksRoot().
            book->AddStaticChilds();
            (side == syncSideLocal ? localBook : otherBook) = book;
            for (const Entry &e : Reports)
                new TSyncMetaRepo(book->RepsRoot(), e.id, e.sort, 0, 0, guidOf(e.id),
                    QLatin1String(e.name), 0, 0, 0, 0, 0);
            // The offset of 100 keeps a minute's GUID apart from that of a report with the same
            // ID: ID 1 ends in 001 as a report and in 101 as a minute. This holds while the IDs
            // stay below 100.
            for (const Entry &e : Minutes)
                new TSyncMetaTalk(book->TlksRoot(), e.id, e.sort, 0, 0, guidOf(100 + e.id),
                    QLatin1String(e.name), QString(), 0, 0, 0);
        }
    }
    ~BookFixture()
    {
        // The items and the tree rows point at each other. The items are detached first, then the
        // tree goes, then the items, so neither is left with a pointer to something already
        // destroyed. The data context and the dialog service are cleared last, while dbs still
        // exists, because members are destroyed only after this body.
        for (auto *root : { localRoot.get(), otherRoot.get() }) {
            if (root) {
                root->UnBindChilds();
                root->SetTreeData(nullptr);
            }
        }
        tree.reset();
        localRoot.reset();
        otherRoot.reset();
        SetVarnokDataContext(nullptr);
        platform::dialogs::SetDialogService(nullptr);
    }
    // Pads the decimal ID to the twelve digits of the last GUID group, so 7 gives
    // {6c1e0f3a-0000-4000-8000-000000000007}.
    static QUuid guidOf(std::int64_t ID)
    {
        return QUuid(QStringLiteral("{6c1e0f3a-0000-4000-8000-%1}").arg(ID, 12, 10, QLatin1Char('0')));
    }
    // Joins both item trees in a new comparison tree, first the host's, then the app's. Items a
    // test wants to see in it, such as a caps item, must be added before this call.
    void bind()
    {
        tree = std::make_unique<TSyncTreeRoot>(nullptr);
        localRoot->SetTreeData(tree.get());
        otherRoot->SetTreeData(tree.get());
        tree->BindChilds(localRoot.get(), syncSideLocal, false);
        tree->BindChilds(otherRoot.get(), syncSideOther, false);
    }
    // Valid only after bind(); until then the item has no row in a comparison tree.
    TSyncTreeData *bookRow() const { return localBook->TreeData(); }
    // Each row comes back as one string with its columns joined by '|', for example "2|0|B 1",
    // ordered by ID and not by the sort place, so that the expected lists stay stable when a run
    // reorders reports.
    QStringList hostReports()
    {
        return dbs.MainRows(QStringLiteral(
            "SELECT [ID], [Reihenfolge], [BerichtNummer] FROM [Baubericht] ORDER BY [ID]"));
    }
    QStringList hostMinutes()
    {
        return dbs.MainRows(QStringLiteral("SELECT [ID], [Reihenfolge], [ProtokollNummer] FROM "
                                           "[Besprechungsprotokoll] ORDER BY [ID]"));
    }
    // Returns the text of each dialog shown, in order. Comparing the whole list also catches a box
    // that nobody expected.
    QStringList boxes() const
    {
        QStringList out;
        for (const TDialogCall &call : dialogs->Calls())
            out << call.text;
        return out;
    }
    // Flattens the progress tree to its texts and drops the depth, so tests check which messages
    // appear and in which order, but not how they are nested.
    QStringList progress() const
    {
        QStringList out;
        for (const auto &[node, depth] : progressTree.Flatten())
            out << node->Text();
        return out;
    }
    // The process keeps pointers to the fixture's storages, progress tree and host context, so it
    // must be destroyed before the fixture. The tests get this by declaring it after the fixture.
    std::unique_ptr<DiaryRun> run(int AutoSort, int AutoName)
    {
        auto process = std::make_unique<DiaryRun>(&progressTree);
        process->use(&host, &app, &dbs.HostContext());
        process->options().FAutoSortReports = AutoSort;
        process->options().FAutoNameReports = AutoName;
        return process;
    }

    // Declared first, so it is constructed before the databases and destroyed after them; the
    // chosen year covers their whole lifetime.
    YearScope year;
    VarnokTestDatabases dbs;
    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs
        = std::make_shared<platform::dialogs::TScriptedDialogService>();
    RecordingHost host;
    RecordingApp app;
    TSyncProgressTree progressTree;
    std::unique_ptr<TSyncMetaItem> localRoot;
    std::unique_ptr<TSyncMetaItem> otherRoot;
    // Plain pointers into localRoot and otherRoot, which own the trees; they must not be used once
    // the roots are reset.
    TSyncMetaBook *localBook = nullptr;
    TSyncMetaBook *otherBook = nullptr;
    std::unique_ptr<TSyncTreeRoot> tree;
};

const QString DoublesBox
    = QStringLiteral("Einige Berichtsnummern wurden doppelt vergeben und werden mit einem Zusatz "
                     "versehen.");

} // namespace

// Each case runs the book step once and compares four results: the host rows, the calls to the
// app, the boxes and the flag for a rewritten list. A report whose place and number both stay the
// same must be written on neither side.
TEST(DiaryProcess, ReportsAreSortedRenumberedAndWrittenOnlyWhereTheyChanged)
{
    struct Case
    {
        const char *name;
        int autoSort;
        int autoName;
        QList<Entry> reports;
        // Auto numbering of the host's report numbering: digits, prefix.
        int autoNum;
        int fillNum;
        const char *prefix;
        // Listed by ID, whereas appCalls follows the new sort order, so the same change can stand
        // at different positions in the two lists.
        QStringList hostRows; // ID|Reihenfolge|BerichtNummer; 99|old: not written
        QStringList appCalls;
        QStringList boxes;
        bool changed; // the numbers are to be rewritten (doubles found)
    };
    // In the first case the text order is B 1, B 2, B 3. ID 1 stays at 0 and is not written, ID 3
    // moves from 2 to 1 and ID 2 from 1 to 2. In the second, the doubles lead to number order: ID
    // 3 keeps "B 2" at 0, ID 1 becomes "B 2 (1)" at 1 and "A" moves to 2. With naming choice 1 the
    // same reports stay in text order, so "A" is at 0 and both "B 2" keep their number.
    const Case cases[] = {
        { "by text, no doubles: renumbered in text order", 3, 0,
            { { "B 1", 1, 0 }, { "B 3", 2, 1 }, { "B 2", 3, 2 } }, 0, 0, "B ",
            { "1|99|old", "2|2|B 3", "3|1|B 2" },
            { "repo B 2 1", "repo B 3 2", "repo number 3" }, {}, false },
        { "by text with a double: number order, the later double with a suffix", 3, 0,
            { { "B 2", 1, 0 }, { "A", 2, 1 }, { "B 2", 3, 2 } }, 0, 0, "B ",
            { "1|1|B 2 (1)", "2|2|A", "3|0|B 2" },
            { "repo B 2 0", "repo B 2 (1) 1", "repo A 2", "repo number 2" }, { DoublesBox }, true },
        { "rename dialog chosen: doubles keep their numbers, no box", 3, 1,
            { { "B 2", 1, 0 }, { "A", 2, 1 }, { "B 2", 3, 2 } }, 0, 0, "B ",
            { "1|2|B 2", "2|0|A", "3|1|B 2" },
            { "repo A 0", "repo B 2 1", "repo B 2 2", "repo number 2" },
            {}, true },
        { "automatic numbers: the double's base is its padded number", 0, 0,
            { { "B-2", 1, 0 }, { "B-2", 2, 1 } }, 1, 3, "B-",
            { "1|1|B-002 (1)", "2|0|B-2" }, { "repo B-2 0", "repo B-002 (1) 1", "repo number 2" },
            { DoublesBox }, true },
        { "no sorting, nothing to rename: nothing written, the numbering still passed on", 0, 0,
            { { "B 3", 1, 0 }, { "B 1", 2, 1 } }, 0, 0, "B ", { "1|99|old", "2|99|old" },
            { "repo number 3" }, {}, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BookFixture f(2018, c.reports);
        // With AutoNum 1, FillNum 3 and the prefix "B-", the number 2 is padded to "B-002" before
        // the suffix is added, giving "B-002 (1)". The report that keeps its number is not padded
        // and stays "B-2".
        f.host.repoNums.AutoNum = c.autoNum;
        f.host.repoNums.FillNum = c.fillNum;
        f.host.repoNums.Prefix = QLatin1String(c.prefix);
        f.bind();
        auto run = f.run(c.autoSort, c.autoName);
        run->book(f.bookRow());
        EXPECT_EQ(f.hostReports(), c.hostRows);
        // The app also hears of the minutes' numbering, even for a book without minutes. The
        // filter drops those "talk" entries so that the cases need to list only reports.
        QStringList appReports;
        for (const QString &call : f.app.calls)
            if (call.startsWith(QLatin1String("repo")))
                appReports << call;
        EXPECT_EQ(appReports, c.appCalls);
        // The last expected app call is the "repo number" entry in each case. The host must have
        // received the same last number, even where no report was written.
        EXPECT_TRUE(f.host.calls.contains(c.appCalls.last())) << f.host.calls.join(',').toStdString();
        EXPECT_EQ(f.boxes(), c.boxes);
        // The flag reports doubles, not writing: the first case rewrites two rows and leaves it
        // false, while the naming choice 1 case sets it although no number gets a suffix.
        EXPECT_EQ(run->RepoSortListChanged(), c.changed);
        // The step shows in the progress only when something was to be sorted.
        EXPECT_EQ(f.progress().contains(QStringLiteral("Berichte / Besprechungen sortieren und "
                                                       "umbenennen")),
            c.autoSort > 0 || c.changed);
    }
}

TEST(DiaryProcess, MinutesGetSuffixesWithEitherNamingChoiceAndA2016HostLeavesThemAlone)
{
    // Two minutes share the number "P 1", so a host that handles minutes has to change at least
    // one of them. Naming choice 1, which spares doubled report numbers, is used on purpose to
    // show that it does not spare minutes.
    const QList<Entry> minutes = { { "P 1", 1, 0 }, { "P 1", 2, 1 } };
    for (int year : { 2016, 2018 }) {
        SCOPED_TRACE(year);
        BookFixture f(year, {}, minutes);
        f.bind();
        auto run = f.run(0, 1);
        run->book(f.bookRow());
        QStringList talkCalls;
        // The app's calls are put before the host's. The two equal "talk number 1" entries
        // expected below are therefore one from each side, not a repeated call.
        for (const QString &call : f.app.calls + f.host.calls)
            if (call.startsWith(QLatin1String("talk")))
                talkCalls << call;
        // In 2016 not even the last number is passed on. RecordingHost keeps hasTalkNums true for
        // both years, so the difference comes from the year alone.
        if (year == 2016) {
            EXPECT_EQ(f.hostMinutes(), QStringList({ "1|99|old", "2|99|old" }));
            EXPECT_TRUE(talkCalls.isEmpty()) << talkCalls.join(',').toStdString();
            EXPECT_TRUE(f.boxes().isEmpty());
            EXPECT_FALSE(run->TalkSortListChanged());
        } else {
            // The minute with ID 2 keeps "P 1" and moves to place 0, while ID 1 takes place 1 with
            // the suffix. Both rows change, so neither shows 99 or 'old' any more.
            EXPECT_EQ(f.hostMinutes(), QStringList({ "1|1|P 1 (1)", "2|0|P 1" }));
            EXPECT_EQ(talkCalls,
                QStringList({ "talk P 1 0", "talk P 1 (1) 1", "talk number 1", "talk number 1" }));
            EXPECT_EQ(f.boxes(),
                QStringList({ QStringLiteral("Einige Protokollnummern wurden doppelt vergeben "
                                             "und werden mit einem Zusatz versehen.") }));
            EXPECT_TRUE(run->TalkSortListChanged());
        }
    }
}

TEST(DiaryProcess, AReadOnlyAppAndAFailingHostRowLeaveTheOtherWritesStanding)
{
    // Text order swaps the two reports: "B 1" (ID 2) goes to 0 and "B 2" (ID 1) to 1. Both rows
    // therefore need a write, one of which the trigger refuses.
    BookFixture f(2018, { { "B 2", 1, 0 }, { "B 1", 2, 1 } });
    f.app.readOnly = true;
    f.bind();
    // The first report's host row cannot be written.
    f.dbs.Main().ExecSQL(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON [Baubericht] WHEN OLD.[ID] = 1 BEGIN SELECT "
        "RAISE(ABORT, 'refused'); END"));
    auto run = f.run(3, 0);
    run->book(f.bookRow());
    // The ABORT undoes only the refused statement, so row 1 keeps its marks. Row 2 shows that the
    // error neither ended the run nor took back the other write.
    EXPECT_EQ(f.hostReports(), QStringList({ "1|99|old", "2|0|B 1" }));
    // A read-only app gets no "repo" entry for a single report, yet both numberings still arrive.
    // The 0 belongs to the empty list of minutes, the 2 to "B 2".
    EXPECT_EQ(f.app.calls, QStringList({ "talk number 0", "repo number 2" }));
}

TEST(DiaryProcess, ReportRowsRaiseTheLastNumberUnlessTheListIsRewritten)
{
    for (bool doubles : { false, true }) {
        SCOPED_TRACE(doubles);
        BookFixture f(2018,
            { { "B 4", 1, 0 }, { doubles ? "B 4" : "B 9", 2, 1 } });
        // Lower than each report number used here, so a report that counts must raise it.
        f.host.repoNums.LastNum = 3;
        f.bind();
        auto run = f.run(0, 0);
        // The book step comes first because it decides whether the list is to be rewritten, and
        // the report's step depends on that. AfterInner is left out, so the number is read before
        // the closing work on the book.
        run->BeforeInner(f.bookRow(), vkBook);
        // The second report, "B 9" or the doubled "B 4", since the items stand in the order in
        // which the fixture added them.
        TSyncTreeData *report = f.localBook->RepsRoot()->Items(1)->TreeData();
        run->BeforeInner(report, vkRepo);
        // Without doubles 9 exceeds 3 and becomes the last number. With doubles the 4 would exceed
        // 3 too, but it is ignored and the host's 3 stays.
        EXPECT_EQ(run->RepoNums().LastNum, doubles ? 3 : 9);
    }
}

namespace {

// The caption templates of the host and the diary's own rows, for the year-2019/2020 copy.
void addCaptionTables(VarnokTestDatabases &Dbs)
{
    const QString pages = QStringLiteral(
        "([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [UniqueID] TEXT, [LanguageCode] INTEGER, "
        "[TagebuchID] INTEGER, [RubrikNr] INTEGER, [PageName] TEXT, [PageVisible] BOOLEAN, "
        "[PageCaption] TEXT, [Created] DATETIME, [LastChange] DATETIME)");
    const QString fields = QStringLiteral(
        "([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [UniqueID] TEXT, [RubrikUniqueID] TEXT, "
        "[LanguageCode] INTEGER, [TagebuchID] INTEGER, [TabName] TEXT, [FeldRealName] TEXT, "
        "[FeldVisibleName] TEXT, [Created] DATETIME, [LastChange] DATETIME)");
    // Both databases get both tables: the templates are put into the main one, and the copy needs
    // tables to write to in the book's data.
    for (db::TDatabaseHandler *db : { &Dbs.Main(), &Dbs.BookData() }) {
        db->ExecSQL(QStringLiteral("CREATE TABLE [Karteikarten] ") + pages);
        db->ExecSQL(QStringLiteral("CREATE TABLE [Feldnamen] ") + fields);
    }
    // Templates carry the diary ID -1, which sets them apart from the captions of real diaries.
    // LastChange is left NULL, so a copied row can only pass the later check against 44000 if the
    // copy sets a stamp of its own. The counter forms the last GUID digit and must stay a single
    // digit.
    for (int i = 1; i <= 2; ++i) {
        Dbs.Main().ExecSQL(QStringLiteral("INSERT INTO [Karteikarten] ([UniqueID], "
                                          "[LanguageCode], [TagebuchID], [RubrikNr], [PageName], "
                                          "[PageVisible], [PageCaption], [Created]) VALUES "
                                          "(?1, 1031, -1, ?2, ?3, 1, ?4, 44000)"),
            { QStringLiteral("{AAAAAAAA-0000-4000-8000-00000000000%1}").arg(i), i,
                QStringLiteral("Seite%1").arg(i), QStringLiteral("Reiter %1").arg(i) });
        Dbs.Main().ExecSQL(QStringLiteral("INSERT INTO [Feldnamen] ([UniqueID], [RubrikUniqueID], "
                                          "[LanguageCode], [TagebuchID], [TabName], "
                                          "[FeldRealName], [FeldVisibleName], [Created]) VALUES "
                                          "(?1, 'r', 1031, -1, 'Tab', ?2, ?3, 44000)"),
            { QStringLiteral("{BBBBBBBB-0000-4000-8000-00000000000%1}").arg(i),
                QStringLiteral("Feld%1").arg(i), QStringLiteral("Feld %1").arg(i) });
    }
    // A diary's own captions that the copy must not take.
    Dbs.Main().ExecSQL(QStringLiteral("INSERT INTO [Karteikarten] ([UniqueID], [TagebuchID], "
                                      "[PageName]) VALUES ('x', 2, 'fremd')"));
}

} // namespace

// A 2020 host keeps captions per diary, so the run copies template rows. A 2021 host keeps
// profiles, so the run asks the app for one and notes its ID and GUID in the diary's row. The
// fixture's tables are extended to match the year.
TEST(DiaryProcess, ADiaryFromTheAppGetsItsProfileByTheHostYear)
{
    struct Case
    {
        const char *name;
        int year;
        QUuid tagGuID; // of the app's profile row
        QStringList appCalls;
        QStringList progress;
    };
    const QUuid appProfile(QStringLiteral("{0C5B7E11-2222-4333-8444-555566667777}"));
    // The tag GUID selects the branch: VarnokCapsGuID stands for an app without a profile of its
    // own, so a name is built from the diary's, "Profil für Varnok Haus". With any other GUID the
    // name of the app's profile, "Baustelle", is used.
    const Case cases[] = {
        { "2020: the templates copied into the diary", 2020, VarnokCapsGuID,
            { "caps reverse=0 id=0 name=" }, { "Rubrik- / Feldbeschriftungen" } },
        { "2021 without a profile of the app: a new one named after the diary", 2021,
            VarnokCapsGuID, { "caps reverse=1 id=0 name=Profil für Varnok Haus" },
            { "Rubrik- / Feldbeschriftungen",
                "Das Profil des Varnoks wurde unter dem Namen \"Profil für Varnok Haus\" lokal "
                "erstellt." } },
        { "2021 with the app's profile unknown on the host", 2021, appProfile,
            { "caps reverse=1 id=0 name=Baustelle" },
            { "Rubrik- / Feldbeschriftungen",
                "Das Profil des Varnoks wurde unter dem Namen \"Baustelle\" lokal erstellt." } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BookFixture f(c.year, {});
        if (c.year >= 2021) {
            // The table stays empty, which is what makes the app's profile unknown on this host.
            f.dbs.Main().ExecSQL(QStringLiteral("CREATE TABLE [Profile] ([ID] INTEGER PRIMARY "
                                                "KEY, [UniqueID] TEXT, [ProfilName] TEXT)"));
            f.dbs.Main().ExecSQL(
                QStringLiteral("ALTER TABLE [Tagebuch] ADD COLUMN [ProfilID] INTEGER"));
            f.dbs.Main().ExecSQL(
                QStringLiteral("ALTER TABLE [Tagebuch] ADD COLUMN [ProfilUniqueID] TEXT"));
            // The ID the app side hands back through the reference; it has to turn up as ProfilID
            // in the diary's row. The result syncLoadCreated goes with the message that a profile
            // was created.
            f.app.capsID = 5;
            f.app.capsResult = syncLoadCreated;
        } else {
            addCaptionTables(f.dbs);
        }
        // Added on the app side only, as for a diary that arrives from there, and before bind() so
        // that it gets a row in the comparison tree.
        CreateCapsItem(f.otherBook->More(), c.tagGuID, QStringLiteral("Baustelle"), 0, 44000);
        f.bind();
        auto run = f.run(0, 0);
        run->pointAt(f.bookRow());
        run->ExecuteCaps(f.bookRow(), true);
        EXPECT_EQ(f.app.calls, c.appCalls);
        EXPECT_EQ(f.progress(), c.progress);
        if (c.year >= 2021) {
            // A profile of the app keeps its GUID on the host. Without one, the run makes a new
            // GUID that is known only from what SaveCaps received, so the checks below make sure
            // that it is neither null nor the general VarnokCapsGuID.
            const QUuid expected = c.tagGuID == VarnokCapsGuID ? f.app.capsGuID : c.tagGuID;
            EXPECT_FALSE(expected.isNull());
            EXPECT_NE(expected, VarnokCapsGuID);
            EXPECT_EQ(f.dbs.MainRows(QStringLiteral(
                          "SELECT [ProfilID], [ProfilUniqueID] FROM [Tagebuch] WHERE [ID]=1")),
                QStringList({ QStringLiteral("5|") + GuIDToString(expected) }));
            // Looks for the caps row by type, so the test does not depend on where it stands among
            // the children of More().
            TSyncTreeData *caps = nullptr;
            for (int i = 0; i < f.otherBook->More()->ItemCount(); ++i)
                if (f.otherBook->More()->Items(i)->TypeID() == vkMetaCaps)
                    caps = f.otherBook->More()->Items(i)->TreeData();
            ASSERT_NE(caps, nullptr);
            // The app's item must carry the same GUID as the diary's row in the host database,
            // also when that GUID was made during this run.
            EXPECT_EQ(caps->OtherItem()->TagGuID(), expected);
        } else {
            // Every template row, none of the other diary's, with this diary's ID and the
            // template's GUID in the device form.
            EXPECT_EQ(f.dbs.HostRows(QStringLiteral(
                          "SELECT [UniqueID], [TagebuchID], [RubrikNr], [PageName], "
                          "[PageCaption], [LanguageCode], [LastChange] > 44000 FROM "
                          "[Karteikarten] ORDER BY [UniqueID]")),
                QStringList({ "aaaaaaaa-0000-4000-8000-000000000001|1|1|Seite1|Reiter 1|1031|1",
                    "aaaaaaaa-0000-4000-8000-000000000002|1|2|Seite2|Reiter 2|1031|1" }));
            // The template's "{BBBBBBBB-...}" comes out in lower case and without braces, while
            // RubrikUniqueID 'r' is copied unchanged. The query has no WHERE clause, so a surplus
            // row would show as well.
            EXPECT_EQ(f.dbs.HostRows(QStringLiteral(
                          "SELECT [UniqueID], [RubrikUniqueID], [TagebuchID], [TabName], "
                          "[FeldRealName], [FeldVisibleName] FROM [Feldnamen] ORDER BY "
                          "[UniqueID]")),
                QStringList({ "bbbbbbbb-0000-4000-8000-000000000001|r|1|Tab|Feld1|Feld 1",
                    "bbbbbbbb-0000-4000-8000-000000000002|r|1|Tab|Feld2|Feld 2" }));
        }
    }
}
