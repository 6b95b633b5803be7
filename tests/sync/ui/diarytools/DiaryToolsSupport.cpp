/*
 * Builds the surroundings the dialog tests share and reads back what the dialogs did. SetUp
 * registers the dialog service and the log sink, creates the host and gives the book data a
 * [Mangel] table whose trigger records updates; TearDown unregisters both services. Tests then add
 * reports and defects, drive a dialog, and compare BookRows, DefectUpdates, Messages and the log
 * lines with what they expect.
 */
#include "DiaryToolsSupport.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/utils/ProgramLog.h"
#include "tests/support/TestSupport.h"

#include <QMutexLocker>
#include <QWidget>

using namespace synchronisation;

namespace diarytooltest {

void LogLines::Log(TSyncLogLevel Level, const QString &Caption, const QString &Text)
{
    const QMutexLocker lock(&FMutex);
    // Caption and Text are filled in by one arg call, so a percent sign in the caption is not
    // taken for a placeholder of the text.
    FLines << QStringLiteral("%1|%2|%3").arg(int(Level)).arg(Caption, Text);
}

void LogLines::LogEx(
    TSyncLogLevel Level, const QString &Caption, const std::exception &Ex, const QString &ExtraText)
{
    const QMutexLocker lock(&FMutex);
    // Four fields here: level, caption, extra text and then the exception's message, so a test can
    // match the start of the line and search the rest.
    FLines << QStringLiteral("%1|%2|%3|%4")
                  .arg(int(Level))
                  .arg(Caption, ExtraText, ExceptionMessage(Ex));
}

QStringList LogLines::Lines() const
{
    const QMutexLocker lock(&FMutex);
    return FLines;
}

DiaryToolsTest::DiaryToolsTest() = default;

void DiaryToolsTest::SetUp()
{
    TSyncAppData::SetDataType(syncVarnokData);
    platform::dialogs::SetDialogService(dialogs);
    SetSyncLogSink(log);
    // The host has to exist before the loop below, since BookID looks the books up in [Tagebuch].
    db.CreateHost();
    for (int book = 1; book <= 2; ++book)
        db.Main().ExecSQL(
            QStringLiteral("UPDATE [Tagebuch] SET [TagebuchName]=[Name] WHERE [ID]=:p1"),
            { BookID(book) });
    // The defects with the columns the renumbering reads, and a log of every update.
    db.BookData().ExecSQL(QStringLiteral(
        "CREATE TABLE [Mangel] ([ID] INTEGER PRIMARY KEY AUTOINCREMENT, [BerichtID] INTEGER, "
        "[TagebuchID] INTEGER, [UniqueID] TEXT, [Nummer] TEXT, [Mangel] TEXT, [Reihenfolge] "
        "INTEGER)"));
    db.BookData().ExecSQL(QStringLiteral("CREATE TABLE [MangelLog] ([ID] INTEGER)"));
    // The log row is written in the same transaction as the update that fired the trigger, so a
    // rollback removes it too and DefectUpdates shows updates that lasted.
    db.BookData().ExecSQL(QStringLiteral("CREATE TRIGGER [MangelUpdated] AFTER UPDATE ON [Mangel] "
                                         "BEGIN INSERT INTO [MangelLog] VALUES (NEW.[ID]); END"));
}

void DiaryToolsTest::TearDown()
{
    SetSyncLogSink(nullptr);
    platform::dialogs::SetDialogService(nullptr);
}

qint64 DiaryToolsTest::BookID(int Book)
{
    return db.Main().CalcInt64(QStringLiteral("SELECT [ID] FROM [Tagebuch] WHERE [Name]=:p1"), 0,
        { QStringLiteral("Haus %1").arg(Book) });
}

qint64 DiaryToolsTest::AddReport(int Book, const QString &Number, int Sort)
{
    return db.Main().ExecSQL(
        QStringLiteral("INSERT INTO [Baubericht] ([TagebuchID], [UniqueID], "
                       "[BerichtNummer], [Reihenfolge]) VALUES (:p1, :p2, :p3, :p4)"),
        { BookID(Book), QUuid::createUuid().toString(), Number, Sort }, db::erInsertedID);
}

qint64 DiaryToolsTest::AddDefect(qint64 Report, const QString &Number, int Sort)
{
    // The row goes in over a connection of its own, which closes when book leaves scope.
    auto book = db::TDatabaseHandler::FromFile(db::dftSqlite, db.BookPath(1));
    return book->ExecSQL(QStringLiteral("INSERT INTO [Mangel] ([BerichtID], [TagebuchID], "
                                        "[Nummer], [Reihenfolge]) VALUES (:p1, :p2, :p3, :p4)"),
        { Report, BookID(1), Number, Sort }, db::erInsertedID);
}

QStringList DiaryToolsTest::BookRows(int Book, const QString &Sql)
{
    // Book 0 stands for the main database. The fresh connection sees committed data, so changes
    // still pending in a dialog's transaction would not show up in the result.
    auto handler = db::TDatabaseHandler::FromFile(
        db::dftSqlite, Book == 0 ? db.MainPath() : db.BookPath(Book));
    db::TDatabaseQuery *query = handler->OpenSQL(Sql);
    QStringList rows;
    for (; !query->Eof(); query->Next()) {
        QStringList columns;
        for (int i = 0; i < query->FieldCount(); ++i)
            columns << query->FieldAsString(i, QString());
        // Columns 1 and 0 become "1|0"; an empty last column leaves a trailing bar.
        rows << columns.join(QLatin1Char('|'));
    }
    query->Close();
    return rows;
}

QStringList DiaryToolsTest::Messages() const
{
    QStringList texts;
    // Other operations of the dialog service are passed over, so an empty result means that no
    // message was shown, not that the service was never called.
    for (const auto &call : dialogs->Calls())
        if (call.operation == platform::dialogs::TDialogCall::ShowMessage)
            texts << call.text;
    return texts;
}

void SaveShot(QWidget *Widget, const QString &Name)
{
    Widget->grab().save(
        testsupport::artifactsDir(QStringLiteral("sync")) + QLatin1Char('/') + Name);
}

} // namespace diarytooltest
