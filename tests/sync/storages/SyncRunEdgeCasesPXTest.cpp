// The run's edge cases over the real checklist storages (a Data.db3 and an app database in a
// backup folder, both made by the test): what the user finds afterwards in both databases,
// in the progress tree and in the end report.

#include "PellixComparison.h"
#include "PellixTestDatabases.h"
#include "SyncRunProbes.h"

#include "db/DatabaseQuery.h"
#include "db/DatabaseValues.h"
#include "platform/rtl/DateTime.h"
#include "sync/core/AppContext.h"
#include "sync/core/SyncProgress.h"
#include "sync/core/SyncRunRegister.h"
#include "sync/core/SyncTreeData.h"
#include "sync/storages/SyncDataContextPX.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/texts/SyncLanguage.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>

using namespace synchronisation;
using namespace pellixtest;

namespace {

// Gives a row of the loaded tree a selection of the test's choice, as the window's buttons
// would, without the rules of the automatic choice.
struct SelectAccess : TSyncTreeData
{
    static void Select(TSyncTreeData *Row, TSyncSelectType Value)
    {
        (Row->*(&SelectAccess::setSelection))(Value);
    }
};

// A row of a test type put into the loaded tree with a status and a selection.
class TestRow : public TSyncTreeData
{
public:
    TestRow(
        TSyncTreeData *Parent, std::int32_t Type, TSyncItmStatus Status, TSyncSelectType Selection)
        : TestRow(Parent, Type, QUuid::createUuid())
    {
        FItmStatus = Status;
        setSelection(Selection);
    }
    TestRow(TSyncTreeData *Parent, std::int32_t Type, const QUuid &GuID)
        : TSyncTreeData(TDataInfo::Get(Type), Parent, GuID, GuID, nullptr)
    {
    }
    QString Guid() const { return GuID().toString(QUuid::WithoutBraces); }
};

struct Env : ProbedRun
{
    Env() { RegisterRunTestTypes(); }
    void run()
    {
        events = comparison.Run(&tree, &bar);
        data.App().Open(data.AppPath());
    }
    const TSyncProgressNode *report() const
    {
        return tree.Root()->Count() ? tree.Root()->Child(tree.Root()->Count() - 1) : nullptr;
    }
    // The progress node of a row, found by a part of its text.
    const TSyncProgressNode *node(const QString &Part) const
    {
        for (const auto &[n, depth] : tree.Flatten())
            if (n->Text().contains(Part))
                return n;
        return nullptr;
    }
    QStringList appStructure()
    {
        return data.AppRows(QStringLiteral("SELECT [UniqueID] FROM [Strukture] WHERE [UniqueID] IN "
                                           "(?1, ?2, ?3, ?4) ORDER BY [UniqueID]"),
            { FolderGuID, ProjectGuID, LinkFillGuID, CopyFillGuID });
    }

    QList<int> events;
};

const QString finished = QStringLiteral("Die Synchronisation wurde abgeschlossen.");
const QString finishedWithErrors
    = QStringLiteral("\rDie Synchronisation wurde abgeschlossen. Während der Abarbeitung sind "
                     "Fehler aufgetreten.\r ");
QString fatalReport(const QString &Message)
{
    return QStringLiteral("\rDie Synchronisation wurde aufgrund eines Fehlers abgebrochen.\r\r")
        + Message + QStringLiteral("\r ");
}

} // namespace

TEST(RunEdgeCasesPX, EachCaseEndsWithWhatTheUserExpects)
{
    struct Case
    {
        const char *name;
        std::function<void(Env &)> prepare; // databases made, tree loaded by the case
        std::function<void(Env &)> check;
    };
    const Case cases[] = {
        { "no selection",
            [](Env &e) {
                e.data.CreateHost();
                e.data.CreateApp();
                e.comparison.Load();
            },
            [](Env &e) {
                // Both storages initiated and finalised (the app database written back once),
                // no row node, nothing copied.
                EXPECT_EQ(e.events, (QList<int> { 0, 1, 2 }));
                ASSERT_EQ(e.tree.Root()->Count(), 1);
                EXPECT_EQ(e.report()->Text(), finished);
                EXPECT_EQ(e.report()->StateIndex(), 2);
                EXPECT_EQ(e.probe.Get(e.probe.Saved), QStringList());
                EXPECT_EQ(e.probe.Uploads, 1);
                EXPECT_EQ(e.appStructure(), QStringList());
                EXPECT_EQ(e.bar.Max, 0);
            } },
        { "cancel while a row is copied",
            [](Env &e) {
                e.data.CreateHost();
                e.data.CreateApp();
                e.comparison.Load();
                e.comparison.AutoSelect();
                e.probe.CancelAfterSave = ProjectGuID;
            },
            [](Env &e) {
                EXPECT_EQ(
                    e.report()->Text(), QStringLiteral("Die Synchronisation wurde abebrochen."));
                EXPECT_EQ(e.report()->StateIndex(), 2);
                // The project and its open ancestor were finished; no fill was walked.
                const QStringList finalised = e.probe.Get(e.probe.Finalised);
                EXPECT_TRUE(finalised.contains(ProjectGuID)) << finalised.join(' ').toStdString();
                EXPECT_TRUE(finalised.contains(FolderGuID)) << finalised.join(' ').toStdString();
                EXPECT_FALSE(finalised.contains(LinkFillGuID));
                EXPECT_FALSE(finalised.contains(CopyFillGuID));
                // What was copied before the cancel reached the app database.
                QStringList expected { FolderGuID, ProjectGuID };
                expected.sort();
                EXPECT_EQ(e.appStructure(), expected);
                EXPECT_EQ(e.notices, 1);
            } },
        { "delete on the app side of a container of group 10110",
            [](Env &e) {
                e.data.CreateHost();
                e.data.CreateApp();
                e.comparison.Load();
                auto *container = new TestRow(
                    e.comparison.Root(), TestContainerType, syncItmStat_Identical, syncDeleteOther);
                new TestRow(container, TestRecordType, syncItmStat_ChangedLocal, syncSelectOther);
            },
            [](Env &e) {
                TSyncTreeData *container
                    = e.comparison.Root()->Items(e.comparison.Root()->ItemCount() - 1);
                // The row shows the unknown-error text; the log holds the refusal.
                EXPECT_TRUE(container->IsFailed());
                EXPECT_EQ(container->FailedMsg(),
                    QStringLiteral("Ein unbekannter Fehler ist aufgetreten."));
                EXPECT_TRUE(e.log->Entries().join('\n').contains(
                    QStringLiteral("TestRow doesn't support: Selection = syncDeleteOther")))
                    << e.log->Entries().join('\n').toStdString();
                // Its children were not walked.
                EXPECT_EQ(e.probe.Get(e.probe.Records), QStringList());
                EXPECT_EQ(e.report()->Text(), finishedWithErrors);
                EXPECT_EQ(e.report()->StateIndex(), 6);
                const TSyncProgressNode *node = e.node(container->DisplayText());
                ASSERT_NE(node, nullptr);
                EXPECT_EQ(node->StateIndex(), 4);
                ASSERT_GT(node->Count(), 0);
                EXPECT_EQ(node->Child(0)->ImageIndex(), 57);
                EXPECT_EQ(node->Child(0)->Text(), container->FailedMsg());
            } },
        { "delete on the local side",
            [](Env &e) {
                e.data.CreateHost();
                e.data.CreateApp();
                e.comparison.Load();
                new TestRow(
                    e.comparison.Root(), TestRecordType, syncItmStat_ChangedOther, syncDeleteLocal);
            },
            [](Env &e) {
                TSyncTreeData *row
                    = e.comparison.Root()->Items(e.comparison.Root()->ItemCount() - 1);
                EXPECT_TRUE(row->IsFailed());
                EXPECT_TRUE(e.log->Entries().join('\n').contains(
                    QStringLiteral("TestRow doesn't support: Selection = syncDeleteLocal")))
                    << e.log->Entries().join('\n').toStdString();
                EXPECT_EQ(e.probe.Get(e.probe.Records), QStringList());
                EXPECT_EQ(e.report()->Text(), finishedWithErrors);
                EXPECT_EQ(e.report()->StateIndex(), 6);
            } },
        { "rename only",
            [](Env &e) {
                e.data.CreateHost();
                e.data.CreateApp();
                e.comparison.Load();
                new TestRow(
                    e.comparison.Root(), TestRecordType, syncItmStat_RenamedOther, syncSelectLocal);
                new TestRow(
                    e.comparison.Root(), TestRecordType, syncItmStat_ChangedOther, syncSelectLocal);
            },
            [](Env &e) {
                const int n = e.comparison.Root()->ItemCount();
                const QString renamed
                    = static_cast<TestRow *>(e.comparison.Root()->Items(n - 2))->Guid();
                const QString changed
                    = static_cast<TestRow *>(e.comparison.Root()->Items(n - 1))->Guid();
                // The renamed record is saved with the name alone, the changed one whole; the
                // edit stamp goes back to the app side.
                const QStringList expected {
                    renamed + " load other 2",
                    renamed + " save local 2",
                    renamed + " edit other 0",
                    changed + " load other 0,1,2,3,4,5,6,7",
                    changed + " save local 0,1,2,3,4,5,6,7",
                    changed + " edit other 0",
                };
                EXPECT_EQ(e.probe.Get(e.probe.Records), expected);
                EXPECT_EQ(e.report()->Text(), finished);
            } },
        { "a parent new on the local side is written for its child",
            [](Env &e) {
                // The app holds everything, the host nothing; one design row goes to the host.
                e.data.CreateHost();
                e.data.CreateApp();
                e.comparison.UseHost();
                e.data.CopyAll(e.data, true);
                e.data.CreateBareHost();
                const QStringList rows = e.data.AppRows(
                    QStringLiteral("SELECT c.[UniqueID] FROM [Checklists] c JOIN [Strukture] s ON "
                                   "s.[ID] = c.[ListID] WHERE s.[UniqueID] = ?1 AND "
                                   "c.[CopyState] = 0 ORDER BY c.[ID] DESC"),
                    { DesignListGuID });
                ASSERT_GT(rows.size(), 2);
                e.comparison.Load();
                TSyncTreeData *row = e.comparison.Row(pxListItemTemplate, rows[0]);
                ASSERT_NE(row, nullptr);
                ASSERT_EQ(row->ItmStatus(), syncItmStat_OnlyOther);
                SelectAccess::Select(row, syncSelectLocal);
            },
            [](Env &e) {
                EXPECT_EQ(e.report()->Text(), finished);
                EXPECT_EQ(
                    e.data.HostRows(
                        QStringLiteral("SELECT [UniqueID] FROM [Strukture] WHERE [UniqueID] = :p1"),
                        { DesignListGuID }),
                    QStringList { DesignListGuID });
                // Only the chosen row and the rows above it came; the others stay on the app.
                const int host
                    = e.data.HostRows(QStringLiteral("SELECT [ID] FROM [Checklists]")).size();
                const int app
                    = e.data.AppRows(QStringLiteral("SELECT [ID] FROM [Checklists]")).size();
                EXPECT_GE(host, 1);
                EXPECT_LT(host, app);
            } },
        { "a failing start of the app side",
            [](Env &e) {
                e.data.CreateHost();
                e.data.CreateApp();
                e.comparison.Load();
                e.comparison.AutoSelect();
                // The app database changed after it was loaded.
                QFile file(e.data.AppPath());
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                ASSERT_TRUE(file.setFileTime(
                    QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime));
            },
            [](Env &e) {
                EXPECT_EQ(e.report()->Text(),
                    fatalReport(QStringLiteral("Ein unbekannter Fehler ist aufgetreten.")));
                EXPECT_EQ(e.report()->StateIndex(), 4);
                EXPECT_EQ(e.events, (QList<int> { 0, 2 }));
                EXPECT_EQ(e.notices, 1);
                EXPECT_EQ(e.probe.Uploads, 0);
                EXPECT_EQ(e.appStructure(), QStringList());
            } },
        { "a fatal error raised by a row",
            [](Env &e) {
                e.data.CreateHost();
                e.data.CreateApp();
                e.comparison.Load();
                e.comparison.AutoSelect();
                e.probe.FatalAt = ProjectGuID;
            },
            [](Env &e) {
                EXPECT_EQ(e.report()->Text(),
                    fatalReport(QStringLiteral("Das Gerät antwortet nicht mehr.")));
                EXPECT_EQ(e.report()->StateIndex(), 4);
                EXPECT_EQ(e.notices, 1);
                // A fatal run does not write its partial copy back.
                EXPECT_EQ(e.probe.Uploads, 0);
                EXPECT_EQ(e.appStructure(), QStringList());
                const TSyncProgressNode *project = e.node(QStringLiteral("Neubau Halle 3"));
                ASSERT_NE(project, nullptr);
                EXPECT_EQ(project->StateIndex(), 4);
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Env e;
        c.prepare(e);
        if (::testing::Test::HasFatalFailure())
            return;
        e.run();
        ASSERT_NE(e.report(), nullptr);
        c.check(e);
    }
}

TEST(RunEdgeCasesPX, EndReportsAndRowTextsInEnglish)
{
    struct Case
    {
        const char *name;
        std::function<void(Env &)> prepare;
        QString report;
        std::int32_t image;
        // The bar's last text: a run that stopped early never says it was finished.
        QString bar;
        // The bar full at the end: the run went through every row.
        bool full;
    };
    const Case cases[] = {
        { "cancelled", [](Env &e) { e.probe.CancelAfterSave = ProjectGuID; },
            "The synchronization was canceled.", 2, "The synchronization was canceled.", false },
        { "finished with errors",
            [](Env &e) {
                new TestRow(
                    e.comparison.Root(), TestRecordType, syncItmStat_ChangedOther, syncDeleteLocal);
            },
            "\rThe synchronization was finished. An error occured during the process.\r ", 6,
            "The synchronization was finished.", true },
        { "fatal error", [](Env &e) { e.probe.FatalAt = ProjectGuID; },
            "\rThe synchronization was cancelled in case of an error.\r\rDas Gerät antwortet "
            "nicht mehr.\r ",
            4, "The synchronization was cancelled in case of an error.", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Env e;
        e.data.CreateHost();
        e.data.CreateApp();
        e.comparison.Load();
        e.comparison.AutoSelect();
        c.prepare(e);
        SetLanguage(SyncLanguageEnglish);
        e.run();
        SetLanguage(SyncLanguageGerman);
        ASSERT_NE(e.report(), nullptr);
        EXPECT_EQ(e.report()->Text(), c.report);
        EXPECT_EQ(e.report()->StateIndex(), c.image);
        EXPECT_EQ(e.bar.Text.toStdString(), c.bar.toStdString());
        EXPECT_GT(e.bar.Max, 0);
        if (c.full)
            EXPECT_EQ(e.bar.Position, e.bar.Max);
        else
            EXPECT_LT(e.bar.Position, e.bar.Max);
        const TSyncProgressNode *project = e.node(QStringLiteral("Neubau Halle 3"));
        ASSERT_NE(project, nullptr);
        EXPECT_TRUE(project->Text().endsWith(QStringLiteral(" (to external)")))
            << project->Text().toStdString();
    }
}

// While a record is saved the window shows where the run is: the bar counts the rows before
// it, and a row with a progress node of its own has that node open as the deepest last one.
TEST(RunEdgeCasesPX, WhileARowIsSavedTheProgressShowsItAndTheRowsBefore)
{
    Env e;
    e.data.CreateHost();
    e.data.CreateApp();
    e.comparison.Load();
    e.comparison.AutoSelect();
    const TSyncTreeRoot *root = e.comparison.Root();
    // Runs on the run's thread between two hand-overs, while the main thread only waits.
    e.probe.Observe = [&e, root](const QString &Guid) {
        const int left = root->CountSelectLocal() + root->CountDeleteLocal()
            + root->CountSelectOther() + root->CountDeleteOther();
        QString shown;
        for (const TSyncProgressNode *n = e.tree.Root(); n->Count() > 0;) {
            n = n->Child(n->Count() - 1);
            if (n->Tag())
                shown = static_cast<const TSyncTreeData *>(n->Tag())->GuID().toString(
                    QUuid::WithoutBraces);
        }
        const QString expected = QString::number(e.bar.Max - left) + QStringLiteral(" / ")
            + QString::number(e.bar.Max);
        return QStringList { Guid, shown, expected,
            QString::number(e.bar.Position) + QStringLiteral(" / ") + QString::number(e.bar.Max),
            e.bar.Text }
            .join(QLatin1Char('|'));
    };
    e.run();
    EXPECT_EQ(e.report()->Text(), finished);

    QSet<QString> withNode;
    for (const auto &[n, depth] : e.tree.Flatten())
        if (n->Tag())
            withNode << static_cast<const TSyncTreeData *>(n->Tag())->GuID().toString(
                QUuid::WithoutBraces);
    const QStringList shown = e.probe.Get(e.probe.Shown);
    ASSERT_GE(shown.size(), 5);
    int rowsWithNode = 0;
    for (const QString &entry : shown) {
        const QStringList f = entry.split(QLatin1Char('|'));
        ASSERT_EQ(f.size(), 5);
        SCOPED_TRACE(entry.toStdString());
        EXPECT_EQ(f[3], f[2]);
        EXPECT_EQ(f[4], f[2]);
        if (withNode.contains(f[0])) {
            ++rowsWithNode;
            EXPECT_EQ(f[1], f[0]);
        }
    }
    EXPECT_GE(rowsWithNode, 3);
}

// When the host side's finalising of a row raises, the app side still finalises it; the row
// fails with the host's error and the run goes on to its end.
TEST(RunEdgeCasesPX, AFailingHostFinaliseStillFinalisesTheAppSide)
{
    Env e;
    e.data.CreateHost();
    e.data.CreateApp();
    e.comparison.Load();
    e.comparison.AutoSelect();
    e.probe.LocalFinaliseFailsAt = ProjectGuID;
    e.run();
    ASSERT_NE(e.report(), nullptr);
    EXPECT_EQ(e.report()->Text(), finishedWithErrors);
    EXPECT_TRUE(e.probe.Get(e.probe.LocalFinalised).contains(ProjectGuID));
    EXPECT_TRUE(e.probe.Get(e.probe.Finalised).contains(ProjectGuID))
        << e.probe.Get(e.probe.Finalised).join(' ').toStdString();
    const QStringList log = e.log->Entries();
    EXPECT_EQ(log.filter(QStringLiteral("Der Host schließt die Zeile nicht ab.")).size(), 1)
        << log.join('\n').toStdString();
    const TSyncTreeData *project = e.comparison.Row(pxProject, ProjectGuID);
    ASSERT_NE(project, nullptr);
    EXPECT_TRUE(project->IsFailed());
}

// A row of a linked fill answered on both sides before they met: each side made a row of its
// own (own GUID) for the same design row; the rows pair by their design row. The newer answer
// goes over, and afterwards both sides' rows carry the host row's GUID.
TEST(RunEdgeCasesPX, ALinkedRowAnsweredOnBothSidesTakesTheHostsGuID)
{
    const QString hostGuid = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2d01");
    const QString appGuid = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2d02");
    for (const bool appNewer : { true, false }) {
        SCOPED_TRACE(appNewer ? "the app's answer is newer" : "the host's answer is newer");
        Env e;
        e.comparison.CreateAlike();
        // A design row of type 3 with a linked row in the fill: both sides drop theirs and
        // answer it anew, as the program and the app write a new row (no exchange stamps).
        const QStringList design = e.data.HostRows(
            QStringLiteral("SELECT d.[UniqueID], d.[Sort] FROM [Checklists] c JOIN [Checklists] d "
                           "ON d.[ID] = c.[ItemID] JOIN [Strukture] f ON f.[ID] = c.[FillID] "
                           "WHERE f.[UniqueID] = ?1 AND c.[Type] = 3 ORDER BY c.[ID] LIMIT 1"),
            { LinkFillGuID });
        ASSERT_EQ(design.size(), 1);
        const QString designGuid = design[0].section(QLatin1Char('|'), 0, 0);
        const qint64 sort = design[0].section(QLatin1Char('|'), 1, 1).toLongLong();
        const QString drop = QStringLiteral(
            "DELETE FROM [Checklists] WHERE [FillID] = (SELECT [ID] FROM [Strukture] WHERE "
            "[UniqueID] = ?1) AND [ItemID] = (SELECT [ID] FROM [Checklists] WHERE [UniqueID] = "
            "?2)");
        const QString dropValues = QStringLiteral(
            "DELETE FROM [Values] WHERE [ItemID] IN (SELECT c.[ID] FROM [Checklists] c JOIN "
            "[Strukture] f ON f.[ID] = c.[FillID] JOIN [Checklists] d ON d.[ID] = c.[ItemID] "
            "WHERE f.[UniqueID] = ?1 AND d.[UniqueID] = ?2)");
        const QString answer = QStringLiteral(
            "INSERT INTO [Checklists] ([UniqueID], [ParentID], [ItemID], [ListID], [FillID], "
            "[CopyState], [Created], [ChangedItem], [ChangedData], [ChangedSort], [Type], [Sort], "
            "[Note]) SELECT ?1, 0, d.[ID], f.[ListID], f.[ID], 1, ?2, ?2, ?2, ?2, 3, ?3, ?4 FROM "
            "[Checklists] d, [Strukture] f WHERE d.[UniqueID] = ?5 AND f.[UniqueID] = ?6");
        const QVariant hostStamp = db::VarFromDateTime(
            platform::rtl::EncodeDateTime(2030, 1, appNewer ? 1 : 3, 8, 0, 0, 0));
        const QString appStamp = appNewer ? QStringLiteral("2030-01-02 09:00:00")
                                          : QStringLiteral("2030-01-01 09:00:00");
        e.data.Host().ExecSQL(dropValues, { LinkFillGuID, designGuid });
        e.data.Host().ExecSQL(drop, { LinkFillGuID, designGuid });
        e.data.Host().ExecSQL(answer,
            { hostGuid, hostStamp, sort, QStringLiteral("Host"), designGuid, LinkFillGuID });
        e.data.App().Execute(dropValues, { LinkFillGuID, designGuid });
        e.data.App().Execute(drop, { LinkFillGuID, designGuid });
        e.data.App().Execute(
            answer, { appGuid, appStamp, sort, QStringLiteral("Gerät"), designGuid, LinkFillGuID });

        e.comparison.Load();
        e.comparison.AutoSelect();
        e.run();
        ASSERT_NE(e.report(), nullptr);
        EXPECT_EQ(e.report()->Text(), finished);
        EXPECT_EQ(e.log->Entries(), QStringList());
        const QString row = QStringLiteral(
            "SELECT c.[UniqueID], c.[Note] FROM [Checklists] c JOIN [Strukture] f ON f.[ID] = "
            "c.[FillID] JOIN [Checklists] d ON d.[ID] = c.[ItemID] WHERE f.[UniqueID] = ?1 AND "
            "d.[UniqueID] = ?2");
        const QString expected
            = hostGuid + (appNewer ? QStringLiteral("|Gerät") : QStringLiteral("|Host"));
        EXPECT_EQ(e.data.HostRows(row, { LinkFillGuID, designGuid }), QStringList { expected });
        EXPECT_EQ(e.data.AppRows(row, { LinkFillGuID, designGuid }), QStringList { expected });

        e.comparison.Load();
        EXPECT_EQ(e.comparison.Differences(), QStringList());
        e.comparison.Free();
    }
}

// The run's records go into the host database in batches: a record rolled back inside a batch
// takes back itself alone, the batch is on the disk when it ends, and a batch still open when
// the context goes (a run that died) leaves nothing of it.
TEST(RunEdgeCasesPX, RecordsInARunBatchStandAndFallOneByOne)
{
    PellixTestDatabases data;
    data.CreateBareHost();
    const QString insert = QStringLiteral(
        "INSERT INTO [Strukture] ([UniqueID], [ParentID], [Type], [Text]) VALUES (?1, -1, 2, ?1)");
    const QString count = QStringLiteral("SELECT [UniqueID] FROM [Strukture] ORDER BY [UniqueID]");
    auto other = db::TDatabaseHandler::FromFile(db::dftSqlite, data.HostPath());
    auto seen = [&] {
        QStringList rows;
        db::TDatabaseQuery *q = other->OpenSQL(count);
        for (; !q->Eof(); q->Next())
            rows << q->FieldAsString(0, QString());
        q->Close();
        return rows;
    };
    {
        TSyncDataContextPX host(&data.Host(), false);
        host.BeginRunBatch();
        ASSERT_TRUE(host.InRunBatch());
        for (const char *guid : { "a", "b", "c" }) {
            host.BeginRecord();
            data.Host().ExecSQL(insert, { QString::fromLatin1(guid) });
            if (guid[0] == 'b')
                host.RollbackRecord();
            else
                host.CommitRecord();
            host.RecordSaved();
        }
        // Another connection sees nothing of the open batch.
        EXPECT_EQ(seen(), QStringList());
        host.EndRunBatch();
        EXPECT_FALSE(host.InRunBatch());
        EXPECT_EQ(seen(), (QStringList { "a", "c" }));
        // Outside a batch each record is a transaction of its own.
        host.BeginRecord();
        data.Host().ExecSQL(insert, { QStringLiteral("d") });
        host.CommitRecord();
        EXPECT_EQ(seen(), (QStringList { "a", "c", "d" }));

        host.BeginRunBatch();
        host.BeginRecord();
        data.Host().ExecSQL(insert, { QStringLiteral("e") });
        host.CommitRecord();
    }
    EXPECT_EQ(seen(), (QStringList { "a", "c", "d" }));
}

// A run cancelled halfway through copying the app's rows to the host keeps every row the host
// saved before the cancel; a second run brings the rest, and then both sides are alike.
TEST(RunEdgeCasesPX, ACancelledRunToTheHostKeepsEveryRowSavedBeforeIt)
{
    Env e;
    e.comparison.CreateAlike();
    const QString stamp = QStringLiteral("2030-01-02 09:00:00");
    e.data.App().Execute(QStringLiteral("UPDATE [Checklists] SET [Note] = 'Gerät ' || [ID], "
                                        "[ChangedData] = ?1 WHERE [CopyState] = 2 AND [Type] <> 1"),
        { stamp });
    const QString notes = QStringLiteral(
        "SELECT [UniqueID] FROM [Checklists] WHERE [Note] LIKE 'Gerät %' ORDER BY [UniqueID]");
    const QStringList changed = e.data.AppRows(notes);
    ASSERT_GE(changed.size(), 12);
    e.comparison.Load();
    e.comparison.AutoSelect();
    e.probe.CancelAfterLocalSaves = 6;
    e.run();
    ASSERT_NE(e.report(), nullptr);
    EXPECT_EQ(e.report()->Text(), QStringLiteral("Die Synchronisation wurde abebrochen."));
    QStringList saved = e.probe.Get(e.probe.LocalSaved)
                            .filter(QRegularExpression(
                                QStringLiteral("^(") + changed.join('|') + QStringLiteral(")$")));
    saved.sort();
    // The first saves include the fill's own record.
    ASSERT_GE(saved.size(), 4);
    ASSERT_LT(saved.size(), changed.size());
    EXPECT_EQ(e.data.HostRows(notes), saved);

    e.comparison.Load();
    e.comparison.AutoSelect();
    e.probe.CancelAfterLocalSaves = 0;
    e.tree.Clear();
    e.run();
    EXPECT_EQ(e.report()->Text(), finished);
    EXPECT_EQ(e.data.HostRows(notes), changed);
    e.comparison.Load();
    EXPECT_EQ(e.comparison.Differences(), QStringList());
    e.comparison.Free();
}
