// A run writes a book's own database file in the batches of the host's main database. Seeded
// mixes of reports with rubric rows on both sides, a rubric row the book refuses and a cancel
// at a random report, each run twice: as the product runs it, and with the main database held
// in a transaction of the test, so that the run opens no batch and every statement on the
// book's file stands alone. Both runs must leave the same rows in the main database, the
// book's file and the app database in the folder (the run's own time stamps aside).
#include "DiaryRunComparison.h"
#include "DiaryRunRubrics.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <random>

using namespace synchronisation;
using namespace varnoktest;

namespace {

QUuid reportGuID(int I)
{
    return QUuid(QStringLiteral("{7e000000-0000-4000-8000-%1}").arg(I, 12, 10, QLatin1Char('0')));
}

// One seeded mix: which reports each side holds, their rubric rows, the refused row and the
// report the run is cancelled at.
struct Mix
{
    explicit Mix(unsigned Seed)
    {
        std::mt19937 random(Seed);
        const auto pick = [&random](int Below) {
            return int(std::uniform_int_distribution<int>(0, Below - 1)(random));
        };
        appReports = 1 + pick(6);
        hostReports = pick(4);
        for (int i = 0; i < appReports; ++i) {
            QList<int> tables;
            for (int t = 0; t < int(std::size(RubricTables)); ++t)
                if (pick(4) == 0)
                    tables << t;
            rubrics << tables;
        }
        if (pick(2) == 0) {
            const int report = pick(appReports);
            if (!rubrics[report].isEmpty())
                refused = { report, rubrics[report][pick(int(rubrics[report].size()))] };
        }
        if (pick(2) == 0)
            cancelAt = reportGuID(pick(appReports + hostReports));
    }
    QString describe() const
    {
        QStringList parts;
        for (const QList<int> &tables : rubrics) {
            QStringList names;
            for (int t : tables)
                names << QString::number(t);
            parts << names.join(QLatin1Char(','));
        }
        return QStringLiteral("app %1 [%2] host %3 refused %4/%5 cancel %6")
            .arg(appReports)
            .arg(parts.join(QLatin1Char(' ')))
            .arg(hostReports)
            .arg(refused.first)
            .arg(refused.second)
            .arg(cancelAt.toString());
    }

    int appReports = 0;
    int hostReports = 0;
    QList<QList<int>> rubrics;
    QPair<int, int> refused { -1, -1 };
    QUuid cancelAt;
};

// Every table of a database file, every row as text; the stamps of this day and its
// neighbours (what the run writes itself) read "<now>", the test's folder "<dir>".
QStringList dump(const QString &Path)
{
    const double today = platform::rtl::Now();
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d"));
    static const QRegularExpression german(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4}"));
    const QString folder = QFileInfo(Path).absolutePath();
    const auto masked = [today, &folder](QString Value) {
        bool number = false;
        const double days = Value.toDouble(&number);
        if (number && days > today - 2 && days < today + 2)
            return QStringLiteral("<now>");
        QDate date;
        if (const QRegularExpressionMatch m = iso.match(Value); m.hasMatch())
            date = QDate::fromString(m.captured(0), QStringLiteral("yyyy-MM-dd"));
        else if (const QRegularExpressionMatch g = german.match(Value); g.hasMatch())
            date = QDate::fromString(g.captured(0), QStringLiteral("dd.MM.yyyy"));
        if (date.isValid() && qAbs(date.daysTo(QDate::currentDate())) <= 1)
            return QStringLiteral("<now>");
        return Value.replace(folder, QStringLiteral("<dir>"));
    };
    auto database = db::TDatabaseHandler::FromFile(db::dftSqlite, Path);
    QStringList tables;
    {
        db::TDatabaseQuery *q = database->OpenSQL(QStringLiteral(
            "SELECT [name] FROM [sqlite_master] WHERE [type]='table' ORDER BY [name]"));
        for (; !q->Eof(); q->Next())
            tables << q->FieldAsString(0, QString());
        q->Close();
    }
    QStringList rows;
    for (const QString &table : tables) {
        if (table == QLatin1String("sqlite_sequence"))
            continue;
        db::TDatabaseQuery *q
            = database->OpenSQL(QStringLiteral("SELECT * FROM [%1] ORDER BY rowid").arg(table));
        for (; !q->Eof(); q->Next()) {
            QStringList columns;
            for (int i = 0; i < q->FieldCount(); ++i)
                columns << masked(q->FieldAsString(i, QStringLiteral("<NULL>")));
            rows << table + QLatin1Char(':') + columns.join(QLatin1Char('|'));
        }
        q->Close();
    }
    return rows;
}

struct Outcome
{
    QStringList main;
    QStringList book;
    QStringList app;
    QString last;
};

// Builds the mix, runs it (inside the test's transaction on the main database when
// Unbatched) and reads all three files.
Outcome runMix(const Mix &M, bool Unbatched)
{
    DiaryComparison c;
    const qint64 book = withEveryRubric(c);
    int n = 0;
    for (int i = 0; i < M.appReports; ++i) {
        const qint64 repo = AddAppRow(c.dbs, QStringLiteral("berichte"),
            { { "guID", GuIDToText(reportGuID(i)) }, { "parentID", book },
                { "myChanged", QStringLiteral("2022-03-01 08:00:00") },
                { "myChangedErf", QStringLiteral("2022-03-01 08:00:00") },
                { "myChangedNum", QStringLiteral("2022-03-01 08:00:00") }, { "sort", i + 1 },
                { "nummer", QStringLiteral("N %1").arg(i + 1) },
                { "datum",
                    QStringLiteral("2022-03-%1 00:00:00").arg(i + 1, 2, 10, QLatin1Char('0')) },
                { "ersteller", QStringLiteral("Wagner") }, { "closed", 0 } });
        for (int t : M.rubrics[i]) {
            ++n;
            addAppRubricRow(c, RubricTables[t], 31, repo, n);
            if (M.refused == qMakePair(i, t))
                c.dbs.BookData().ExecSQL(
                    QStringLiteral("CREATE TRIGGER [refuse] BEFORE INSERT ON [%1] WHEN "
                                   "lower(NEW.[UniqueID]) LIKE '%%2%' BEGIN SELECT "
                                   "RAISE(ABORT, 'refused'); END")
                        .arg(QLatin1String(RubricTables[t].host))
                        .arg(QStringLiteral("7c000000-0000-4000-8000-0000000001%1")
                                 .arg(n, 2, 10, QLatin1Char('0'))));
        }
    }
    for (int i = 0; i < M.hostReports; ++i)
        c.addHostReport(
            reportGuID(M.appReports + i), 100 + i, QStringLiteral("H %1").arg(i + 1), 10 + i);
    CancellingSwitch cancelling;
    cancelling.at = M.cancelAt;
    TAppContext::SynContext = &cancelling;
    c.load();
    c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
    if (Unbatched)
        c.dbs.Main().BeginTransaction();
    c.run();
    if (Unbatched)
        c.dbs.Main().CommitTransaction();
    TAppContext::SynContext = &c.diarySwitch;
    Outcome out;
    out.last = c.report().value(c.report().size() - 1);
    c.free();
    out.main = dump(c.dbs.MainPath());
    out.book = dump(c.dbs.BookPath(1));
    out.app = dump(c.dbs.AppPath());
    return out;
}

} // namespace

TEST(DiaryRunBookBatch, SeededMixesLeaveTheRowsOfRunsWithoutABatch)
{
    int cancelled = 0;
    int refused = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const Mix mix(seed);
        SCOPED_TRACE(QStringLiteral("seed %1: %2").arg(seed).arg(mix.describe()).toStdString());
        const Outcome batched = runMix(mix, false);
        const Outcome single = runMix(mix, true);
        EXPECT_EQ(batched.last, single.last);
        EXPECT_EQ(batched.main, single.main);
        EXPECT_EQ(batched.book, single.book);
        EXPECT_EQ(batched.app, single.app);
        if (HasFailure())
            return;
        cancelled += !mix.cancelAt.isNull();
        refused += mix.refused.first >= 0;
    }
    // The mixes do reach both awkward paths.
    EXPECT_GT(cancelled, 10);
    EXPECT_GT(refused, 6);
}

// A rubric row whose insert makes the book's file end the run's open transaction: the run
// stops before it writes anything back to the app, and the main database drops its part of
// the batch too, so that no report is on the host without its rubric rows. The book is free
// again and the next run, once the book takes the row, completes it.
TEST(DiaryRunBookBatch, ABookFileThatEndsTheBatchStopsTheRunWithBothFilesAlike)
{
    DiaryComparison c;
    const qint64 book = withEveryRubric(c);
    const RubricTable &weather = RubricTables[0];
    for (int i = 0; i < 3; ++i) {
        const qint64 repo = AddAppRow(c.dbs, QStringLiteral("berichte"),
            { { "guID", GuIDToText(reportGuID(i)) }, { "parentID", book },
                { "myChanged", QStringLiteral("2022-03-01 08:00:00") }, { "sort", i + 1 },
                { "nummer", QStringLiteral("N %1").arg(i + 1) },
                { "datum", QStringLiteral("2022-03-0%1 00:00:00").arg(i + 1) },
                { "ersteller", QStringLiteral("Wagner") }, { "closed", 0 } });
        addAppRubricRow(c, weather, 31, repo, i + 1);
    }
    // The second report's rubric row.
    c.dbs.BookData().ExecSQL(QStringLiteral("CREATE TRIGGER [refuse] BEFORE INSERT ON [")
        + QLatin1String(weather.host)
        + QStringLiteral("] WHEN lower(NEW.[UniqueID]) LIKE '%000000000102%' BEGIN SELECT "
                         "RAISE(ROLLBACK, 'refused'); END"));
    QFile appFile(c.dbs.AppPath());
    ASSERT_TRUE(appFile.open(QIODevice::ReadOnly));
    const QByteArray appBefore = appFile.readAll();
    appFile.close();
    c.load();
    c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
    c.run();
    EXPECT_NE(c.report().last(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    ASSERT_TRUE(appFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(appFile.readAll() == appBefore);
    appFile.close();
    c.free();
    EXPECT_EQ(dump(c.dbs.BookPath(1)).filter(QLatin1String(weather.host) + QLatin1Char(':')),
        QStringList());
    EXPECT_EQ(
        c.dbs.MainRows(QStringLiteral("SELECT COUNT(*) FROM [Baubericht]")), QStringList({ "0" }));
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT IFNULL([InUse], 0) FROM [Tagebuch]")),
        QStringList({ "0", "0" }));

    db::TDatabaseHandler::FromFile(db::dftSqlite, c.dbs.BookPath(1))
        ->ExecSQL(QStringLiteral("DROP TRIGGER [refuse]"));
    c.load();
    c.autoSelect(c.bookRow(QStringLiteral("Haus 1")));
    c.progress.Clear();
    c.run();
    EXPECT_EQ(c.report().last(), QStringLiteral("Die Synchronisation wurde abgeschlossen."))
        << c.report().join(QLatin1Char('\n')).toStdString() << '\n'
        << c.log->lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(c.dbs.MainRows(QStringLiteral("SELECT [BerichtNummer] FROM [Baubericht] ORDER BY "
                                            "[Datum]")),
        QStringList({ "N 1", "N 2", "N 3" }));
    c.free();
    EXPECT_EQ(
        dump(c.dbs.BookPath(1)).filter(QLatin1String(weather.host) + QLatin1Char(':')).size(), 3);
}
