// The run's bar as the window reads it between the run's hand-overs to the main thread: while
// the walk goes on it shows the rows done against all the run has to do ("done / all"), never
// going back, and at the end the run's closing text.
#include "DiaryRunComparison.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace varnoktest;

namespace {

QUuid reportGuID(int I)
{
    return QUuid(QStringLiteral("{7d000000-0000-4000-8000-%1}").arg(I, 12, 10, QLatin1Char('0')));
}

} // namespace

TEST(DiaryRunProgressBar, ShowsTheRowsDoneAtTheHandOversAndEndsOnTheClosingText)
{
    constexpr int Reports = 12;
    DiaryComparison c;
    c.dbs.Main().ExecSQL(QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name]"));
    for (int i = 0; i < Reports; ++i)
        c.addHostReport(reportGuID(i), i, QStringLiteral("B %1").arg(i + 1), 1 + i);
    c.load();
    TSyncTreeData *book = c.bookRow(QStringLiteral("Haus 1"));
    ASSERT_NE(book, nullptr);
    c.autoSelect(book);
    const int all = c.root->CountSelectLocal() + c.root->CountDeleteLocal()
        + c.root->CountSelectOther() + c.root->CountDeleteOther();
    ASSERT_GE(all, Reports);

    // Only the main thread touches the bar, so reading it between hand-overs is safe.
    TAppContext::GetProcess(c.root.get(), nullptr, &c.bar, &c.progress);
    QList<QPair<int, QString>> seen;
    while (SyncRunRegister::IsRunning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        seen.append({ c.bar.Position, c.bar.Text });
    }
    SyncRunRegister::WaitAndFree();
    seen.append({ c.bar.Position, c.bar.Text });

    int last = -1;
    QList<int> walked;
    for (const auto &[position, text] : seen) {
        if (!text.contains(QStringLiteral(" / ")))
            continue;
        EXPECT_EQ(text, QString::number(position) + QStringLiteral(" / ") + QString::number(all));
        EXPECT_GE(position, last) << text.toStdString();
        EXPECT_LE(position, all);
        last = position;
        if (walked.isEmpty() || walked.last() != position)
            walked << position;
    }
    // The walk's positions reach the window while it goes on, not only at its end.
    EXPECT_GE(walked.size(), 2) << "positions seen: " << walked.size();
    EXPECT_EQ(c.bar.Max, all);
    EXPECT_EQ(c.bar.Position, all);
    EXPECT_EQ(c.bar.Text, QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    EXPECT_EQ(
        c.appRows(QStringLiteral("SELECT COUNT(*) FROM [berichte]")).value(0).toInt(), Reports);
}
