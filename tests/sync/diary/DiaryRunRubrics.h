#pragma once

// App rubric rows for the whole-run tests, written as the app writes them.
#include "DiaryRunComparison.h"
#include "VarnokRubricDatabases.h"

#include <QRegularExpression>

namespace varnoktest {

// The host's rubric tables with every column of the year and the 2019 extension, and the
// app's copy of book 1 (its rowid); the book's name is its diary name.
inline qint64 withEveryRubric(DiaryComparison &C)
{
    for (const RubricTable &table : RubricTables)
        C.dbs.BookData().ExecSQL(
            QStringLiteral("DROP TABLE IF EXISTS [%1]").arg(QLatin1String(table.host)));
    CreateHostRubrics(C.dbs, true);
    C.dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
    return C.dbs.AddAppBook();
}

// The app's date columns of the rubric tables: the app keeps dates as text.
inline bool isAppDate(const QString &Column)
{
    static const QStringList dates { "zeit", "abgenommenam", "stand", "eingang", "zugang", "abgang",
        "ausfall", "von", "bis", "frist", "kontrolleam", "datum" };
    return dates.contains(Column);
}

// A rubric row of the app as the app writes it: every column of the version with a value of
// its own.
inline void addAppRubricRow(
    DiaryComparison &C, const RubricTable &Table, int Version, qint64 Repo, int N)
{
    QString columns = QString::fromLatin1(Table.appColumns);
    if (Version >= 11 && *Table.app11)
        columns += QStringLiteral(", ") + QLatin1String(Table.app11);
    if (Version >= 22 && *Table.app22)
        columns += QStringLiteral(", ") + QLatin1String(Table.app22);
    db::TDatabaseValues values;
    values.Add(QStringLiteral("guID"),
        GuIDToText(QUuid(QStringLiteral("{7c000000-0000-4000-8000-0000000001%1}")
                             .arg(N, 2, 10, QLatin1Char('0')))));
    values.Add(QStringLiteral("myChanged"), QStringLiteral("2022-03-01 08:00:00"));
    // The only row of its rubric.
    values.Add(QStringLiteral("sort"), 1);
    values.Add(QStringLiteral("parentID"), static_cast<long long>(Repo));
    static const QRegularExpression column(QStringLiteral("\\[([^\\]]+)\\] (\\w+)"));
    for (auto it = column.globalMatch(columns); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        if (m.captured(2) == QLatin1String("INTEGER"))
            values.Add(name, N * 10 + int(name.size() % 7));
        else if (isAppDate(name))
            values.Add(name,
                QStringLiteral("2022-03-%1 0%2:30:00")
                    .arg(N % 28 + 1, 2, 10, QLatin1Char('0'))
                    .arg(name.size() % 10));
        else
            values.Add(name, QStringLiteral("%1 %2").arg(name).arg(N));
    }
    if (Table.link && Version >= 20) {
        values.Add(QStringLiteral("kontakt_firma"), QStringLiteral("Firma %1").arg(N));
        values.Add(QStringLiteral("kontakt_name"), QStringLiteral("Name %1").arg(N));
        values.Add(QStringLiteral("kontakt_tel"), QStringLiteral("0301234%1").arg(N));
    }
    C.dbs.AppContext().Insert(values, QLatin1String(Table.app), true);
}

} // namespace varnoktest
