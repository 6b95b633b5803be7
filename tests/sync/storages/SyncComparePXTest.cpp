// The checklist database and the app database in one comparison root: the status pass gives
// each kind of difference its status and buttons.

#include "BothWaysChanges.h"
#include "PellixComparison.h"
#include "PellixTestDatabases.h"
#include "SyncRunProbes.h"

#include "sync/core/AppContext.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncStorage.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/storages/SynContextPX.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"

#include "db/DatabaseValues.h"
#include "platform/rtl/DateTime.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

using namespace synchronisation;
using namespace pellixtest;

namespace {

// A stamp one day later, whatever form the side stores it in.
QString later(const QString &Column)
{
    // Text '2030-01-01 08:00:00' becomes '2030-01-02 08:00:00'; a number grows by 1, which is one
    // day in the host's date values. A NULL stamp takes the ELSE branch and stays NULL. Calling it
    // twice on a row adds two days.
    return QStringLiteral("[%1] = CASE typeof([%1]) WHEN 'text' THEN datetime([%1], '+1 day') "
                          "ELSE [%1] + 1 END")
        .arg(Column);
}

class ComparePX : public ::testing::Test
{
protected:
    // The host and app databases have to exist before the comparison is pointed at the host.
    void SetUp() override
    {
        data.CreateHost();
        data.CreateApp();
        comparison.UseHost();
    }

    void changeApp(const QString &Sql, const QVariantList &Args = {})
    {
        // Does not open the app database, unlike openApp() in ExchangePX, so it has to be open
        // already.
        data.App().Execute(Sql, Args);
    }

    void compare() { comparison.Load(); }

    TSyncTreeData *row(std::int32_t Type, const QString &GuID) const
    {
        return comparison.Row(Type, GuID);
    }
    // A row of a linked fill, found by the design row it fills.
    TSyncTreeData *linkRow(const QString &DesignRowGuID) const
    {
        // Searches among the fill's children with the GUID of the design row, not the GUID of the
        // linked row itself. Gives null if the fill or the row is missing.
        TSyncTreeData *fill = row(pxListLink, LinkFillGuID);
        TSyncTreeData *found = nullptr;
        if (fill)
            fill->TryGetItem(pxListItemLink, QUuid::fromString(DesignRowGuID), found);
        return found;
    }

    QString describe(const TSyncTreeData *Row) const
    {
        // The expected button texts in run() are compared with the end of this string, so a change
        // to the format from "buttons" on has to be made there as well. The status comes first to
        // stay out of that comparison.
        if (!Row)
            return QStringLiteral("<no row>");
        return QStringLiteral("status %1 buttons %2 [%3|%4] enabled %5/%6")
            .arg(int(Row->ItmStatus()))
            .arg(int(Row->SelectButtons()))
            .arg(Row->ButtonOneText(), Row->ButtonTwoText())
            .arg(Row->ButtonOneEnabled())
            .arg(Row->ButtonTwoEnabled());
    }

    // Returns void because the ASSERT macros inside need a plain return.
    void run(bool findConflicts);

    // Declared before the comparison, which is built from it: members are constructed in this
    // order and destroyed in reverse.
    PellixTestDatabases data;
    PellixComparison comparison { data };
};

} // namespace

void ComparePX::run(bool findConflicts)
{
    {
        // Set before compare(), since the status pass is what the setting affects. Each call sets
        // it, so the two tests do not depend on their order.
        SyncWindowOptions().FindConflicts = findConflicts;
        const qint64 copyFill = data.HostID(QStringLiteral("Strukture"), CopyFillGuID);
        const qint64 linkFill = data.HostID(QStringLiteral("Strukture"), LinkFillGuID);
        const QString valueRow
            = data.HostRows(QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE [ID] = :p1"),
                      { data.CopyValueRowID })
                  .value(0);
        // Leaves out the value row and the picture row, so that the plain rows are
        // interchangeable. The value row comes back at a known place: at least six rows plus the
        // one inserted make rows[0] to rows[6] valid, and rows[3] is the one whose values the app
        // deletes.
        QStringList rows = data.HostRows(
            QStringLiteral(
                "SELECT [UniqueID] FROM [Checklists] WHERE [FillID] = :p1 AND [Type] = 3 "
                "AND [UniqueID] <> :p2 AND [ID] <> :p3 ORDER BY [ID]"),
            { copyFill, valueRow, data.CopyPictureRowID });
        ASSERT_GE(rows.size(), 6);
        rows.insert(3, valueRow);
        // Each entry holds two GUIDs joined by '|': the linked row's own, then that of the design
        // row it points to. The case table takes the second for linkRow().
        const QStringList linkRows = data.HostRows(
            QStringLiteral("SELECT a.[UniqueID], i.[UniqueID] FROM [Checklists] AS a JOIN "
                           "[Checklists] AS i ON i.[ID] = a.[ItemID] WHERE a.[FillID] = :p1 "
                           "ORDER BY a.[ID]"),
            { linkFill });
        ASSERT_FALSE(linkRows.isEmpty());
        // Has to come before the edits below. The expected statuses describe those edits alone, so
        // the two sides must be brought level first.
        data.CopyAll(data, true);
        // A list design that only the host has.
        const QString newDesign = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c66");
        const QVariant stamp
            = db::VarFromDateTime(platform::rtl::EncodeDateTime(2030, 1, 1, 8, 0, 0, 0));
        data.Host().ExecSQL(
            QStringLiteral("INSERT INTO [Strukture] ([UniqueID], [ParentID], [Type], "
                           "[State], [Text], [Created], [ChangedItem], "
                           "[ChangedData], [ChangedMeta]) VALUES (:p1, -1, 2, 0, "
                           "'Neue Vorlage', :p2, :p3, :p4, :p5)"),
            { newDesign, stamp, stamp, stamp, stamp });

        // Host: one row changed, one changed on both sides since their last exchange.
        for (const QString &guid : { rows[0], rows[2] })
            data.Host().ExecSQL(QStringLiteral("UPDATE [Checklists] SET %1 WHERE [UniqueID] = :p1")
                                    .arg(later(QStringLiteral("ChangedData"))),
                { guid });
        // App: one row changed, the one changed on both sides, a value removed, a row marked
        // deleted, a row moved.
        for (const QString &guid : { rows[1], rows[2], rows[2], rows[3] })
            changeApp(QStringLiteral("UPDATE [Checklists] SET %1 WHERE [UniqueID] = ?1")
                          .arg(later(QStringLiteral("ChangedData"))),
                { guid });
        // Removing values leaves no stamp behind; the row's ChangedData, moved on by the loop
        // above, is what marks the change.
        changeApp(QStringLiteral("DELETE FROM [Values] WHERE [ItemID] = (SELECT [ID] FROM "
                                 "[Checklists] WHERE [UniqueID] = ?1)"),
            { rows[3] });
        // State alone is set and no stamp, so the expected DeletedOther has to come from the
        // State.
        changeApp(QStringLiteral("UPDATE [Checklists] SET [State] = 1 WHERE [UniqueID] = ?1"),
            { rows[4] });
        // The move is marked by ChangedSort, not ChangedData. With ParentID -1 the row is expected
        // under the pxFolderMisc folder on the app's side, as checked at the end.
        changeApp(QStringLiteral("UPDATE [Checklists] SET [ParentID] = -1, %1 WHERE "
                                 "[UniqueID] = ?1")
                      .arg(later(QStringLiteral("ChangedSort"))),
            { rows[5] });
        // App: a new fill in the project.
        const QString newFill = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c77");
        // The parent is found by the project's GUID in the app's own table, so the test does not
        // rely on both databases numbering their rows alike.
        changeApp(QStringLiteral(
                      "INSERT INTO [Strukture] ([UniqueID], [ParentID], [Type], [State], [Text], "
                      "[Created], [ChangedItem], [ChangedData], [ChangedMeta]) SELECT ?1, [ID], 4, "
                      "0, 'Neue Prüfung', '2030-01-01 08:00:00', '2030-01-01 08:00:00', "
                      "'2030-01-01 08:00:00', '2030-01-01 08:00:00' FROM [Strukture] WHERE "
                      "[UniqueID] = ?2"),
            { newFill, ProjectGuID });

        compare();
        // Status with conflict detection on and off, then the buttons: a row on one side
        // offers its one "auswählen" button, a conflict both directions, a clear change none.
        const QString none = QStringLiteral("buttons 2 [|] enabled 0/0");
        // Written in the format of describe(), from the buttons value to the end.
        const QString choose = QStringLiteral("buttons 1 [auswählen|] enabled 1/0");
        const QString both = QStringLiteral("buttons 2 [n. lokal|n. extern] enabled 1/1");
        // Each entry is one edit from above with its status for both settings. The row changed on
        // both sides, rows[2], is the one whose status depends on the setting. The app's loop
        // names it twice, so its stamp moves on two days against the host's one, and without
        // conflict detection the app's change is expected to win.
        const struct
        {
            const char *name;
            std::int32_t type;
            QString guid;
            TSyncItmStatus withConflicts, withoutConflicts;
            QString buttons; // with conflict detection
        } cases[] = {
            { "new design on the host", pxListTemplate, newDesign, syncItmStat_OnlyLocal,
                syncItmStat_OnlyLocal, choose },
            { "new fill on the app", pxListCopy, newFill, syncItmStat_OnlyOther,
                syncItmStat_OnlyOther, choose },
            { "row changed on the host", pxListItemProject, rows[0], syncItmStat_ChangedLocal,
                syncItmStat_ChangedLocal, none },
            { "row changed on the app", pxListItemProject, rows[1], syncItmStat_ChangedOther,
                syncItmStat_ChangedOther, none },
            { "row changed on both", pxListItemProject, rows[2], syncItmStat_Conflict,
                syncItmStat_ChangedOther, both },
            { "value removed on the app", pxListItemProject, rows[3], syncItmStat_ChangedOther,
                syncItmStat_ChangedOther, none },
            { "row with State 1 on the app", pxListItemProject, rows[4], syncItmStat_DeletedOther,
                syncItmStat_DeletedOther, none },
            { "row moved on the app", pxListItemProject, rows[5], syncItmStat_ChangedOther,
                syncItmStat_ChangedOther, none },
            { "linked fill's row", pxListItemLink, linkRows[0].section(QLatin1Char('|'), 1, 1),
                syncItmStat_Identical, syncItmStat_Identical, none },
            { "unchanged row", pxListItemProject, rows[6], syncItmStat_Identical,
                syncItmStat_Identical, none },
        };
        for (const auto &c : cases) {
            // Linked rows are looked up through their fill by design row GUID, the others directly
            // by their own GUID.
            TSyncTreeData *r = c.type == pxListItemLink ? linkRow(c.guid) : row(c.type, c.guid);
            ASSERT_NE(r, nullptr) << c.name;
            EXPECT_EQ(r->ItmStatus(), findConflicts ? c.withConflicts : c.withoutConflicts)
                << c.name << ": " << describe(r).toStdString();
            // The table holds button texts for conflict detection switched on, so they are not
            // compared in the other run.
            if (findConflicts) {
                EXPECT_TRUE(describe(r).endsWith(c.buttons))
                    << c.name << ": " << describe(r).toStdString();
            }
        }
        // The moved row pairs across its two parents; the app, which moved it, wins.
        TSyncTreeData *moved = row(pxListItemProject, rows[5]);
        // Both sides must be bound before their parents can be read below; a missing one ends the
        // test here instead of crashing it.
        ASSERT_TRUE(moved->LocalItem() && moved->OtherItem());
        EXPECT_NE(moved->LocalItem()->Parent()->TypeID(), pxFolderMisc);
        EXPECT_EQ(moved->OtherItem()->Parent()->TypeID(), pxFolderMisc);
        EXPECT_EQ(moved->LocalItem()->GetMovePriority(moved->LocalItem(), moved->OtherItem()),
            syncSideOther);
    }
}

TEST_F(ComparePX, EachKindOfDifferenceGetsItsStatus)
{
    run(true);
}

TEST_F(ComparePX, WithoutConflictDetectionTheAppWins)
{
    // Same edits and same table as the test above; the one status that differs is that of the row
    // changed on both sides, ChangedOther in place of Conflict.
    run(false);
}

namespace {

// Declared ahead because ExchangeCase holds functions that take the fixture, while the fixture in
// turn takes ExchangeCase as its parameter.
class ExchangePX;

// Two alike databases: each side edits a row as the checklist program and the app edit (their
// own change stamps only, each on its own clock), around a real run, then the comparison
// judges the row and a second run brings both sides together.
struct ExchangeCase
{
    // Also the source of the test's name, which keeps letters and digits alone. Two cases must
    // still differ after that.
    const char *name;
    // Edits before the first comparison; a run between two steps when the case has two.
    void (*before)(ExchangePX &);
    // Null for a case with one step; then no run takes place before the comparison that is judged.
    void (*after)(ExchangePX &);
    // Status of the first row as shown before the final run.
    TSyncItmStatus expected;
    // An empty hostNote skips the check of both notes, which suits the cases that are about the
    // position.
    QString hostNote, appNote; // of the first row after the second run
};

// GoogleTest finds this by the parameter's namespace, so it has to stay beside ExchangeCase.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const ExchangeCase &Case, std::ostream *Out)
{
    *Out << Case.name;
}

// The databases, the comparison and the message tree come from ProbedRun. The edit methods are
// public because the lambdas in the case table call them from outside the class.
class ExchangePX : public ::testing::TestWithParam<ExchangeCase>, protected ProbedRun
{
public:
    void SetUp() override
    {
        comparison.CreateAlike();
        const qint64 copyFill = data.HostID(QStringLiteral("Strukture"), CopyFillGuID);
        rows = data.HostRows(QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE [FillID] "
                                            "= ?1 AND [Type] = 3 ORDER BY [ID]"),
            { copyFill });
        // Three rows are needed: rows[0] is the one judged, rows[1] the neighbour, and rows[2]
        // carries the picture in the picture test.
        ASSERT_GE(rows.size(), 3);
    }

    // A stamp of the host's clock at 2030-01-01 Hour:Minute.
    static QVariant hostStamp(int Hour, int Minute)
    {
        return db::VarFromDateTime(platform::rtl::EncodeDateTime(2030, 1, 1, Hour, Minute, 0, 0));
    }
    static QString appStamp(int Hour, int Minute)
    {
        // Pads to two digits, so (8, 5) gives "2030-01-01 08:05:00", the form of the app's stamps.
        return QStringLiteral("2030-01-01 %1:%2:00")
            .arg(Hour, 2, 10, QLatin1Char('0'))
            .arg(Minute, 2, 10, QLatin1Char('0'));
    }
    void hostNote(int Row, const QString &Note, int Hour, int Minute)
    {
        // Note and ChangedData are all that is written, on the host's clock. The case decides by
        // Hour and Minute how the two clocks stand to each other.
        data.Host().ExecSQL(QStringLiteral("UPDATE [Checklists] SET [Note] = ?1, [ChangedData] "
                                           "= ?2 WHERE [UniqueID] = ?3"),
            { Note, hostStamp(Hour, Minute), rows[Row] });
    }
    void appNote(int Row, const QString &Note, int Hour, int Minute)
    {
        // Opens the database first, as a case may call this straight after a run.
        openApp();
        data.App().Execute(QStringLiteral("UPDATE [Checklists] SET [Note] = ?1, [ChangedData] = "
                                          "?2 WHERE [UniqueID] = ?3"),
            { Note, appStamp(Hour, Minute), rows[Row] });
    }
    // The program's and the app's reorder: the position and its stamp, nothing else.
    void hostSort(int Row, int Sort, int Hour, int Minute)
    {
        data.Host().ExecSQL(QStringLiteral("UPDATE [Checklists] SET [Sort] = ?1, [ChangedSort] "
                                           "= ?2 WHERE [UniqueID] = ?3"),
            { Sort, hostStamp(Hour, Minute), rows[Row] });
    }
    void appSort(int Row, int Sort, int Hour, int Minute)
    {
        openApp();
        data.App().Execute(QStringLiteral("UPDATE [Checklists] SET [Sort] = ?1, [ChangedSort] = "
                                          "?2 WHERE [UniqueID] = ?3"),
            { Sort, appStamp(Hour, Minute), rows[Row] });
    }
    void openApp()
    {
        if (!data.App().IsOpen())
            data.App().Open(data.AppPath());
    }

    QString runOnce()
    {
        // One complete exchange: load, select the proposed directions, run, release. The message
        // tree is emptied first, so that its last top node belongs to this run. That node's text
        // is returned as the run's closing message, or an empty string if the run wrote none. A
        // comparison loaded by the test should be freed before calling this.
        comparison.Load();
        comparison.AutoSelect();
        tree.Clear();
        comparison.Run(&tree, &bar);
        comparison.Free();
        return tree.Root()->Count() ? tree.Root()->Child(tree.Root()->Count() - 1)->Text()
                                    : QString();
    }
    QString cell(bool Host, const QString &Column, int Row)
    {
        // Needed for the app's side, and leaves the database open. Column goes into the SQL as it
        // stands, so it has to be a plain column name, while the GUID is bound.
        openApp();
        const QString sql
            = QStringLiteral("SELECT [%1] FROM [Checklists] WHERE [UniqueID] = ?1").arg(Column);
        return (Host ? data.HostRows(sql, { rows[Row] }) : data.AppRows(sql, { rows[Row] }))
            .value(0);
    }

    QStringList rows;
};

// The lambdas capture nothing, which is what lets them convert to the plain function pointers of
// ExchangeCase.
const ExchangeCase exchangeCases[] = {
    { "note on the host", [](ExchangePX &t) { t.hostNote(0, "Host", 8, 0); }, nullptr,
        syncItmStat_ChangedLocal, "Host", "Host" },
    { "note on the app", [](ExchangePX &t) { t.appNote(0, "App", 8, 0); }, nullptr,
        syncItmStat_ChangedOther, "App", "App" },
    { "notes on both sides",
        [](ExchangePX &t) {
            // The app's note is half an hour later, yet a conflict is expected: both sides changed
            // since the last exchange, and the later stamp does not settle it. The run leaves the
            // conflict alone, so each side still has its own note.
            t.hostNote(0, "Host", 8, 0);
            t.appNote(0, "App", 8, 30);
        },
        nullptr, syncItmStat_Conflict, "Host", "App" },
    // The app's clock runs 15 minutes ahead: its note reached the host with a stamp later
    // than the host's clock shows when the host edits afterwards.
    { "host edit after a copy from an app ahead", [](ExchangePX &t) { t.appNote(0, "App", 8, 15); },
        [](ExchangePX &t) { t.hostNote(0, "Host", 8, 5); }, syncItmStat_ChangedLocal, "Host",
        "Host" },
    // The app's clock runs an hour behind: its edit after a copy from the host bears a stamp
    // earlier than the copied one.
    { "app edit behind the host's copy", [](ExchangePX &t) { t.hostNote(0, "Host", 8, 0); },
        [](ExchangePX &t) { t.appNote(0, "App", 7, 30); }, syncItmStat_ChangedOther, "App", "App" },
    { "reorder on the app", [](ExchangePX &t) { t.appSort(0, 97, 8, 0); }, nullptr,
        syncItmStat_ChangedOther, "", "" },
    { "reorder on the host, note on the app",
        [](ExchangePX &t) {
            // The two sides change different things, position and note, and the row still counts
            // as a conflict, because it is judged as a whole.
            t.hostSort(0, 98, 8, 0);
            t.appNote(0, "App", 8, 0);
        },
        nullptr, syncItmStat_Conflict, "", "App" },
};

} // namespace

TEST_P(ExchangePX, EachSideIsJudgedByItsOwnStampAgainstTheLastExchange)
{
    const ExchangeCase &c = GetParam();
    c.before(*this);
    // With two steps, a real run in between makes the first edit a copied one, so the second is
    // judged against the stamps that run left.
    if (c.after) {
        ASSERT_EQ(runOnce(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
        c.after(*this);
    }
    // Shows that rows are judged one by one: the neighbour has to come out as changed on the host
    // and be copied, even when the first row is a conflict.
    hostNote(1, "unverändert", 7, 0); // a neighbour changed on the host alone
    comparison.Load();
    TSyncTreeData *r = comparison.Row(pxListItemProject, rows[0]);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ItmStatus(), c.expected);
    EXPECT_EQ(comparison.Row(pxListItemProject, rows[1])->ItmStatus(), syncItmStat_ChangedLocal);
    // Releases this comparison before runOnce() loads its own.
    comparison.Free();

    ASSERT_EQ(runOnce(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    EXPECT_EQ(cell(true, "Note", 1), QStringLiteral("unverändert"));
    EXPECT_EQ(cell(false, "Note", 1), QStringLiteral("unverändert"));
    if (!c.hostNote.isEmpty()) {
        EXPECT_EQ(cell(true, "Note", 0), c.hostNote);
        EXPECT_EQ(cell(false, "Note", 0), c.appNote);
    }
    // A conflict keeps the sides different, so agreement is checked for the other cases alone.
    if (c.expected != syncItmStat_Conflict) {
        // The winner's position too, and nothing left to copy.
        EXPECT_EQ(cell(true, "Sort", 0), cell(false, "Sort", 0));
        // A third comparison shows whether the run also left its stamps in order. Equal contents
        // with a stale stamp would show up here as a difference.
        comparison.Load();
        EXPECT_EQ(comparison.Differences(), QStringList());
        EXPECT_EQ(comparison.Row(pxListItemProject, rows[0])->ItmStatus(), syncItmStat_Identical);
        comparison.Free();
    }
}

// GoogleTest allows letters, digits and underscores in these names, so blanks and apostrophes are
// dropped: "note on the host" becomes "noteonthehost". The cast keeps isalnum() from getting a
// negative char, for which it is undefined.
INSTANTIATE_TEST_SUITE_P(Cases, ExchangePX, ::testing::ValuesIn(exchangeCases),
    [](const ::testing::TestParamInfo<ExchangeCase> &Info) {
        std::string name;
        for (const char *p = Info.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

namespace {
// ProbedRun without parameters, for a test that needs the databases and the comparison but no
// table of cases.
struct GroupsPX : ::testing::Test, ProbedRun
{
};
} // namespace

TEST_F(GroupsPX, GroupRowsPairByTheirFixedGuID)
{
    comparison.CreateAlike();
    comparison.Load();
    // No group may appear twice, which is what happens when the two sides' rows fail to pair.
    EXPECT_EQ(DoubledGroupRows(comparison.Root()), QStringList());
    int layouts = 0;
    // A std::function captured by reference, because the lambda has to call itself by name to
    // reach the deeper levels.
    std::function<void(TSyncTreeData *)> walk = [&](TSyncTreeData *Row) {
        for (int i = 0; i < Row->ItemCount(); ++i) {
            TSyncTreeData *child = Row->Items(i);
            if (child->DataInfo()->TypeID() == pxFolderLayouts) {
                ++layouts;
                EXPECT_TRUE(child->LocalItem() && child->OtherItem()) << "both sides bound";
            }
            walk(child);
        }
    };
    walk(comparison.Root());
    // Without this the test would pass on a tree with no such folder, as the check inside the walk
    // would not be reached.
    EXPECT_GT(layouts, 0);
}

// The program replaces a picture's file with its file stamp alone: a change of its own that
// the next run carries to the app.
TEST_F(ExchangePX, APictureReplacedOnTheHostIsCopiedToTheApp)
{
    // The first run brings the picture to the app, so that the replacement below is a change to a
    // picture both sides know and not a new one.
    const QString picture = data.AddHostPicture(data.HostID(QStringLiteral("Checklists"), rows[2]),
        PellixTestDatabases::Jpeg(32, 16, 0), QStringLiteral("foto.jpg"));
    ASSERT_EQ(runOnce(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    const QByteArray replaced = PellixTestDatabases::Jpeg(60, 20, 0);
    // ChangedFile is the one stamp written. The picture's other stamps stay as the first run left
    // them, so the expected ChangedLocal rests on the file stamp.
    data.Host().ExecSQL(QStringLiteral("UPDATE [Images] SET [File] = ?1, [ChangedFile] = ?2 WHERE "
                                       "[UniqueID] = ?3"),
        { replaced, hostStamp(9, 0), picture });

    comparison.Load();
    // Pictures have rows of their own in the tree, found by the picture's GUID and not by that of
    // the checklist row.
    TSyncTreeData *r = comparison.Row(pxListImageProject, picture);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ItmStatus(), syncItmStat_ChangedLocal);
    comparison.Free();
    ASSERT_EQ(runOnce(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    openApp();
    // The app's table holds the name of the picture's file, and the bytes lie in the images folder
    // under that name, so the check goes through both.
    const QString name = data.AppRows(QStringLiteral("SELECT [DeviceFileName] FROM [Images] WHERE "
                                                     "[UniqueID] = ?1"),
                                 { picture })
                             .value(0);
    QFile file(QDir(data.ImagesPath()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    // Compares the full contents, which a check by size would not. EXPECT_TRUE keeps the binary
    // data out of the failure message.
    EXPECT_TRUE(file.readAll() == replaced);
}
