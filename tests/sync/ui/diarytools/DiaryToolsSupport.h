#pragma once

#include "VarnokTestDatabases.h"

#include "platform/dialogs/DialogService.h"
#include "sync/utils/SyncLog.h"

#include <gtest/gtest.h>

#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

// The diary's tool dialogs as their tests drive them: a single-user 2022 host with two books
// in files of their own ("Haus 1" in Book1.db3, "Haus 2" in Book2.db3), the daily reports in
// the main database, a scripted dialog service and the library log caught line by line.
namespace diarytooltest {

// Every log line as "<level>|<caption>|<text>", an exception line with its message after
// the text.
class LogLines : public synchronisation::ISyncLogSink
{
public:
    bool DebugLogging() const override { return false; }
    void Log(
        synchronisation::TSyncLogLevel Level, const QString &Caption, const QString &Text) override;
    void LogEx(synchronisation::TSyncLogLevel Level, const QString &Caption,
        const std::exception &Ex, const QString &ExtraText) override;
    QStringList Lines() const;

private:
    mutable QMutex FMutex;
    QStringList FLines;
};

class DiaryToolsTest : public ::testing::Test
{
protected:
    DiaryToolsTest();
    void SetUp() override;
    void TearDown() override;

    // The host ID of book 1 or 2.
    qint64 BookID(int Book);
    // A report of a book in the main database; its ID.
    qint64 AddReport(int Book, const QString &Number, int Sort);
    // A defect of a report in book 1's database; its ID.
    qint64 AddDefect(qint64 Report, const QString &Number, int Sort);
    // Rows of a book's file or of the main database read on a connection of their own, each
    // column as text joined by "|".
    QStringList BookRows(int Book, const QString &Sql);
    // The UPDATEs of [Mangel] rows since the start, one ID each, in their order.
    QStringList DefectUpdates()
    {
        return BookRows(1, QStringLiteral("SELECT [ID] FROM [MangelLog]"));
    }
    // The texts of the messages shown through the dialog service.
    QStringList Messages() const;

    varnoktest::YearScope year { 2022 };
    varnoktest::VarnokTestDatabases db;
    std::shared_ptr<platform::dialogs::TScriptedDialogService> dialogs
        = std::make_shared<platform::dialogs::TScriptedDialogService>();
    std::shared_ptr<LogLines> log = std::make_shared<LogLines>();
};

// Saves the dialog's picture under build/artifacts/sync/.
void SaveShot(QWidget *Widget, const QString &Name);

} // namespace diarytooltest
