// A run over the backup folder killed at chosen steps: a child process (this program again)
// runs on a copy of prepared databases and kills itself with SIGKILL at one step of the run,
// inside the upload of the app database too. Afterwards both databases are sound, the folder
// has its AppData.db3, and a second run reaches what an uninterrupted run reaches.

#include "PellixComparison.h"
#include "PellixTestDatabases.h"
#include "SyncRunProbes.h"

#include "sync/storages/SyncPellixType.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <random>

using namespace synchronisation;
using namespace pellixtest;

namespace {

const char *const FolderVariable = "SYNC_KILL_FOLDER";
const char *const StepVariable = "SYNC_KILL_AT";
const QStringList Tables { "Strukture", "Checklists", "Values", "Images" };

// Edits on both sides of a synchronised pair: notes on the app's and the host's rows of the
// copied fill (every other row each), a picture on each side.
void makeEdits(PellixTestDatabases &Data)
{
    const QString rows = QStringLiteral(
        "SELECT c.[UniqueID] FROM [Checklists] c JOIN [Strukture] f ON f.[ID] = c.[FillID] "
        "WHERE f.[UniqueID] = ?1 AND c.[Type] <> 1 ORDER BY c.[UniqueID]");
    const QStringList guids = Data.HostRows(rows, { CopyFillGuID });
    ASSERT_GE(guids.size(), 10);
    for (int i = 0; i < guids.size(); ++i) {
        const QString sql = QStringLiteral("UPDATE [Checklists] SET [Note] = ?2, %1 WHERE "
                                           "[UniqueID] = ?1")
                                .arg(LaterStamp(QStringLiteral("ChangedData"), 1 + i % 3));
        if (i % 2)
            Data.Host().ExecSQL(sql, { guids[i], QStringLiteral("Host %1").arg(i) });
        else
            Data.App().Execute(sql, { guids[i], QStringLiteral("Gerät %1").arg(i) });
    }
    Data.AddHostPicture(Data.HostID(QStringLiteral("Checklists"), guids[1]),
        PellixTestDatabases::Jpeg(64, 48, 1), QStringLiteral("host.jpg"));
    const qint64 appRow
        = Data.AppRows(QStringLiteral("SELECT [ID] FROM [Checklists] WHERE [UniqueID] = ?1"),
                  { guids[0] })
              .value(0)
              .toLongLong();
    Data.AddAppPicture(appRow, PellixTestDatabases::Jpeg(48, 64, 1), QStringLiteral("app.jpg"),
        QStringLiteral("geraet.jpg"));
}

// Both sides' rows without the last-exchange stamps: a run killed after the host saved a row
// leaves the app's stamps of it unwritten, and the next run finds the row alike.
QStringList state(PellixTestDatabases &Data)
{
    QStringList lines;
    Data.App().Open(Data.AppPath());
    for (const QString &table : Tables)
        for (const bool host : { true, false })
            for (const QString &line : WithoutServerStamps(table, Data.Dump(host, table)))
                lines << (host ? QStringLiteral("host ") : QStringLiteral("app ")) + table
                        + QLatin1Char(' ') + line;
    Data.App().Close();
    return lines;
}

QString integrity(const QString &Path)
{
    sqlite3 *db = nullptr;
    QString result;
    if (sqlite3_open_v2(Path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            result = QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    } else {
        result = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_close(db);
    return result;
}

// One run with the automatic choice over the databases of Run.data; Step sees every step.
QString runOnce(ProbedRun &Run, std::function<void(const char *)> Step = nullptr)
{
    Run.probe.Step = std::move(Step);
    Run.comparison.Load();
    Run.comparison.AutoSelect();
    Run.tree.Clear();
    Run.comparison.Run(&Run.tree, &Run.bar);
    Run.probe.Step = nullptr;
    return Run.tree.Root()->Count() ? Run.tree.Root()->Child(Run.tree.Root()->Count() - 1)->Text()
                                    : QString();
}

} // namespace

// The child: runs on the databases in the folder it is given and kills itself at the step.
TEST(RunKillPX, DISABLED_Child)
{
    const QString folder = qEnvironmentVariable(FolderVariable);
    const int at = qEnvironmentVariableIntValue(StepVariable);
    ASSERT_FALSE(folder.isEmpty());
    ProbedRun run;
    run.data.Open(folder);
    int steps = 0;
    runOnce(run, [&steps, at](const char *) {
        if (++steps == at)
            std::raise(SIGKILL);
    });
}

TEST(RunKillPX, AKilledRunLeavesBothDatabasesSoundAndASecondRunCompletesIt)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    PellixTestDatabases prepared;
    {
        PellixComparison comparison(prepared);
        comparison.CreateAlike();
    }
    makeEdits(prepared);
    if (HasFatalFailure())
        return;

    // The uninterrupted run: its steps and the state it leaves.
    QStringList steps;
    QStringList expected;
    {
        ProbedRun reference;
        reference.data.CopyFrom(prepared);
        EXPECT_EQ(runOnce(reference, [&steps](const char *Step) { steps << Step; }),
            QStringLiteral("Die Synchronisation wurde abgeschlossen."));
        expected = state(reference.data);
    }
    ASSERT_GE(steps.count(QStringLiteral("host save")), 5);
    ASSERT_GE(steps.count(QStringLiteral("app save")), 5);

    // Every step of the upload, and steps among the record saves at random.
    QList<int> chosen;
    for (int i = 0; i < steps.size(); ++i)
        if (!steps[i].contains(QLatin1String(" save"))
            && !steps[i].contains(QLatin1String(" edit")))
            chosen << i + 1;
    ASSERT_GE(chosen.size(), 5);
    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    QList<int> others;
    for (int i = 1; i <= steps.size(); ++i)
        if (!chosen.contains(i))
            others << i;
    std::shuffle(others.begin(), others.end(), random);
    chosen << others.mid(0, std::max<qsizetype>(0, 24 - chosen.size()));
    std::sort(chosen.begin(), chosen.end());
    SCOPED_TRACE(testing::Message() << "seed " << seed);

    for (const int at : chosen) {
        SCOPED_TRACE(testing::Message()
            << "killed at step " << at << " (" << steps[at - 1].toStdString() << ")");
        ProbedRun victim;
        victim.data.CopyFrom(prepared);
        victim.data.App().Close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(FolderVariable), victim.data.Folder());
        environment.insert(QString::fromLatin1(StepVariable), QString::number(at));
        // What the child leaves in its temporary folder goes with ours.
        environment.insert(QStringLiteral("TMPDIR"), scratch.path());
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=RunKillPX.DISABLED_Child"),
                QStringLiteral("--gtest_also_run_disabled_tests") });
        ASSERT_TRUE(child.waitForFinished(120000));
        ASSERT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();

        EXPECT_TRUE(QFile::exists(victim.data.AppPath()));
        EXPECT_EQ(integrity(victim.data.HostPath()), QStringLiteral("ok"));
        EXPECT_EQ(integrity(victim.data.AppPath()), QStringLiteral("ok"));

        victim.data.Open(victim.data.Folder());
        EXPECT_EQ(runOnce(victim), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
        const QStringList reached = state(victim.data);
        EXPECT_EQ(reached, expected) << PellixTestDatabases::Difference(expected, reached);
    }
}
