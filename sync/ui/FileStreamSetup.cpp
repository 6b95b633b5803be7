/*
 * Moves the picture columns of two SQL Server tables into FILESTREAM storage by building a new
 * table beside each old one, copying the rows and swapping the names. Run holds the order: access
 * level, filegroup and file, clean-up, then one table after the other with a compaction after
 * each. The order matters because SQL Server accepts a FILESTREAM column only when the feature is
 * enabled and a filegroup can hold it. What is already done is read from the server and the
 * schema, not remembered here. Progress goes out through optional callbacks.
 */
#include "sync/ui/FileStreamSetup.h"

#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"
#include "sync/core/SyncTypes.h"
#include "sync/utils/ProgramLog.h"

#include <QRegularExpression>

namespace synchronisation {

namespace {

const QString Pictures = QStringLiteral("RubrikBilder");
const QString MinutesPictures = QStringLiteral("BesprechungsProtokollBilder");
// The conversion adds this column last, and its presence is the test for a converted table.
// Renaming it would make converted tables look untouched.
const QString StreamColumn = QStringLiteral("FILESTREAMID");

QString tableText(const QString &Table, const QString &Ending)
{
    return QStringLiteral("Table \"") + Table + QStringLiteral("\": ") + Ending;
}

// A text literal of T-SQL: quotes doubled.
QString literal(const QString &Text)
{
    // The text A'B becomes N'A''B'. The N makes it a Unicode literal, so characters outside the
    // database's code page survive.
    QString doubled = Text;
    doubled.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("N'") + doubled + QLatin1Char('\'');
}

} // namespace

TFileStreamSetup::TFileStreamSetup(
    db::TDatabaseHandler &Database, std::int32_t YearVersion, TFileStreamProgress Progress)
    : FDatabase(Database)
    , FYear(YearVersion)
    , FProgress(std::move(Progress))
{
}

QString TFileStreamSetup::FileName() const
{
    // The year is part of the name, so each year version gets its own file, and createFileGroup
    // recognises an existing one by this name.
    return QStringLiteral("ZOK_VK_FS_File_") + QString::number(FYear);
}

QString TFileStreamSetup::FileGroupName() const
{
    return QStringLiteral("ZOK_VK_FS_") + QString::number(FYear);
}

int TFileStreamSetup::row(int Image, const QString &Text)
{
    // The handle is for a later SetRow and is -1 without an AddRow callback. Step follows the new
    // row, so the window can show it before the next statement blocks.
    const int handle = FProgress.AddRow ? FProgress.AddRow(Image, Text) : -1;
    if (FProgress.Step)
        FProgress.Step();
    return handle;
}

bool TFileStreamSetup::hasFileStream(const QString &Table)
{
    return FDatabase.FieldExists(Table, StreamColumn);
}

int TFileStreamSetup::accessLevel()
{
    // Called with a name alone, sp_configure returns that option's row. run_value is the value in
    // effect, while a configured value may still wait for RECONFIGURE. No row counts as 0, which
    // means disabled.
    db::TDatabaseQuery *query
        = FDatabase.OpenSQL(QStringLiteral("sp_configure filestream_access_level"));
    int level = 0;
    try {
        if (!query->Eof())
            level = query->FieldByName(QStringLiteral("run_value")).AsInteger();
    } catch (...) {
        query->Close();
        throw;
    }
    query->Close();
    return level;
}

bool TFileStreamSetup::setAccessLevel()
{
    if (FDatabase.ExecSQL(QStringLiteral("EXEC sp_configure filestream_access_level, 1")) != 0) {
        row(fsrFailed, QStringLiteral("Filestream Access Level: Festgelegen fehlgeschlagen"));
        return false;
    }
    FDatabase.ExecSQL(QStringLiteral("RECONFIGURE"));
    // The level is read back because the option can be accepted while FILESTREAM is still switched
    // off for the service itself. The second row then points the user to the service's settings.
    if (accessLevel() > 0) {
        row(fsrDone, QStringLiteral("Filestream Access Level: Festgelegen erfolgreich"));
        return true;
    }
    row(fsrFailed, QStringLiteral("Filestream Access Level: Festgelegen fehlgeschlagen"));
    row(fsrInfo, QStringLiteral("Einstellungen des Dienstes in der Computerverwalung überprüfen"));
    return false;
}

void TFileStreamSetup::createFileGroup()
{
    // An existing file of this year's name ends the method, so a second run does not try to add it
    // again. mid(1) cuts the N off the literal and leaves the quoted name.
    const QVariant files = FDatabase.CalcSQL(
        QStringLiteral("SELECT COUNT(file_id) FROM sys.database_files WHERE name=")
        + literal(FileName()).mid(1));
    if (files.toLongLong() != 0) {
        row(fsrInfo, QStringLiteral("Filegroup / File: bereits erstellt"));
        return;
    }
    try {
        QString first;
        // The first file listed only serves to find the folder, so that the new storage lies
        // beside the database's own files. Column 1 is the path.
        db::TDatabaseQuery *query
            = FDatabase.OpenSQL(QStringLiteral("SELECT [Name], [Filename] from sysfiles"));
        if (!query->Eof())
            first = query->FieldAsString(1, QString()).trimmed();
        query->Close();
        // The server's own path form: the folder up to the last separator, joined the same way.
        const qsizetype cut
            = std::max(first.lastIndexOf(QLatin1Char('\\')), first.lastIndexOf(QLatin1Char('/')));
        // For C:\Data\Main.mdf the cut is 7, the folder C:\Data and the separator a backslash.
        // Taking it from the path keeps the server's style, which may differ from the client's.
        const QString separator = cut >= 0 ? first.mid(cut, 1) : QStringLiteral("\\");
        const QString folder = cut >= 0 ? first.left(cut) : QString();
        const QString database = FDatabase.QuoteIdentifier(FDatabase.DatabaseName());
        const QString group = FDatabase.QuoteIdentifier(FileGroupName());
        // The filegroup has to exist before ADD FILE can name it. For FILESTREAM the FILENAME is a
        // directory that SQL Server creates itself.
        FDatabase.ExecSQL(QStringLiteral("ALTER DATABASE ") + database
            + QStringLiteral(" ADD FILEGROUP ") + group + QStringLiteral(" CONTAINS FILESTREAM"));
        FDatabase.ExecSQL(QStringLiteral("ALTER DATABASE ") + database
            + QStringLiteral(" ADD FILE (NAME=") + literal(FileName())
            + QStringLiteral(", FILENAME=") + literal(folder + separator + FileName())
            + QStringLiteral(") TO FILEGROUP ") + group);
        row(fsrDone, QStringLiteral("Filestream Access Level: Erstellen erfolgreich"));
    } catch (const std::exception &ex) {
        row(fsrFailed, QStringLiteral("Filestream Access Level: Erstellen fehlgeschlagen"));
        row(fsrInfo, ExceptionMessage(ex));
    }
}

void TFileStreamSetup::Run()
{
    // With both tables converted only the clean-up and the compaction are left to do.
    if (hasFileStream(MinutesPictures) && hasFileStream(Pictures)) {
        row(fsrInfo, QStringLiteral("FileGroups bereits eingerichtet"));
        ReorganiseDatabase(true);
        row(fsrInfo, QStringLiteral("Fertig"));
        return;
    }
    if (accessLevel() >= 1)
        row(fsrInfo, QStringLiteral("Filestream Access Level: bereits festgelegt"));
    else if (!setAccessLevel())
        return;
    createFileGroup();
    // The clean-up comes before the conversion so that orphaned pictures are not copied into the
    // new tables.
    ReorganiseDatabase(true);
    if (!ConvertPictureTable(Pictures))
        return;
    ReorganiseDatabase(false);
    if (!ConvertPictureTable(MinutesPictures))
        return;
    ReorganiseDatabase(false);
    row(fsrInfo, QStringLiteral("Fertig"));
}

void TFileStreamSetup::ReorganiseDatabase(bool CleanUp)
{
    const int running = row(fsrRunning, QStringLiteral("Datenbank reorganisieren"));
    if (CleanUp) {
        const QString tables[2] = { Pictures, MinutesPictures };
        for (int i = 0; i < 2; ++i) {
            const QString t = FDatabase.QuoteIdentifier(tables[i]);
            try {
                // The outer join finds pictures without a matching Tagebuch row, those with a NULL
                // TagebuchID included. A failure is only logged, so the other table is still
                // cleaned; the log caption carries #1 or #2 for the table.
                FDatabase.ExecSQL(QStringLiteral("DELETE FROM ") + t
                    + QStringLiteral(" WHERE [ID] IN (SELECT b.[ID] FROM ") + t
                    + QStringLiteral(" AS b LEFT OUTER JOIN [Tagebuch] AS t ON t.[ID] = "
                                     "b.[TagebuchID] WHERE t.[ID] IS NULL)"));
            } catch (const std::exception &ex) {
                if (FProgress.LogError)
                    FProgress.LogError(
                        QStringLiteral("Datenbank reorganisieren #%1").arg(i + 1), ex);
            }
        }
    }
    // An exception from here leaves the method before the progress row changes to done.
    FDatabase.ShrinkDatabase();
    if (FProgress.SetRow)
        FProgress.SetRow(running, fsrDone);
    if (FProgress.Step)
        FProgress.Step();
}

TFileStreamSetup::TColumns TFileStreamSetup::readColumns(const QString &Table)
{
    // Type names go into the CREATE TABLE text unquoted, so only letters, digits, underscores and
    // spaces are let through. Anything else raises an exception before the table is touched.
    static const QRegularExpression plainType(QStringLiteral("^[A-Za-z][A-Za-z0-9_ ]*$"));
    TColumns columns;
    db::TDatabaseQuery *query = FDatabase.OpenSQL(
        QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE,  IS_NULLABLE, COLUMN_DEFAULT,  "
                       "CHARACTER_MAXIMUM_LENGTH,  CHARACTER_OCTET_LENGTH FROM "
                       "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME=:pTbl ORDER BY "
                       "ORDINAL_POSITION"),
        { Table });
    try {
        while (!query->Eof()) {
            const QString name = query->FieldAsString(0, QString()).trimmed();
            const QString lower = name.toLower();
            const QString quoted = FDatabase.QuoteIdentifier(name);
            columns.Definitions += QStringLiteral("\r\n\t");
            if (lower == QLatin1String("id")) {
                // The rows keep their IDs: the copy writes them while identity insert is on.
                columns.Definitions
                    += quoted + QStringLiteral(" int IDENTITY(1,1) PRIMARY KEY NOT NULL, ");
                columns.Targets << quoted;
                columns.Sources << QStringLiteral("src.") + quoted;
            } else if (lower == QLatin1String("fotos") || lower == QLatin1String("vorschaubild")) {
                columns.Definitions += quoted + QStringLiteral(" VARBINARY(MAX) FILESTREAM NULL, ");
                columns.Targets << quoted;
                columns.Sources << QStringLiteral("CONVERT(VARBINARY(MAX), src.") + quoted
                        + QLatin1Char(')');
            } else {
                const QString type = query->FieldAsString(1, QString()).trimmed();
                if (!plainType.match(type).hasMatch())
                    throw ESyncException(
                        QStringLiteral("Unbekannter Datentyp \"%1\" der Spalte \"%2\".")
                            .arg(type, name));
                // The character length goes first because nvarchar is declared in characters:
                // nvarchar(50) reports 50 characters and 100 octets and must become (50). A length
                // of -1 stands for max. Types without a length, such as int, get no parentheses.
                const qint64 chars = query->FieldAsInt64(4, 0);
                const qint64 octets = query->FieldAsInt64(5, 0);
                QString size;
                if (chars > 0 && chars != 2147483647)
                    size = QString::number(chars);
                else if (chars == -1)
                    size = QStringLiteral("max");
                else if (octets > 0 && octets != 2147483647)
                    size = QString::number(octets);
                else if (octets == -1)
                    size = QStringLiteral("max");
                const QString nullable = query->FieldIsNull(2)
                    ? QStringLiteral("YES")
                    : query->FieldAsString(2, QString()).trimmed();
                // The schema view delivers the default as SQL text, for example ((0)), so it is
                // appended as it is and not turned into a literal.
                const QString fallback = query->FieldAsString(3, QString());
                columns.Definitions += quoted + QLatin1Char(' ') + type
                    + (size.isEmpty() ? QString() : QLatin1Char('(') + size + QLatin1Char(')'))
                    + (nullable == QLatin1String("NO") ? QStringLiteral(" NOT NULL")
                                                       : QStringLiteral(" NULL"))
                    + (fallback.isEmpty() ? QString() : QStringLiteral(" DEFAULT ") + fallback)
                    + QStringLiteral(", ");
                columns.Targets << quoted;
                columns.Sources << QStringLiteral("src.") + quoted;
            }
            query->Next();
        }
    } catch (...) {
        query->Close();
        throw;
    }
    query->Close();
    // A table with FILESTREAM data needs a unique, non-null ROWGUIDCOL column. It is missing from
    // Targets on purpose: NEWID() fills it for each copied row. Every definition before it ends
    // with a comma, and the last parenthesis here closes the CREATE TABLE list.
    columns.Definitions += QStringLiteral(
        "[FILESTREAMID] UNIQUEIDENTIFIER ROWGUIDCOL NOT NULL UNIQUE DEFAULT (NEWID()))");
    return columns;
}

bool TFileStreamSetup::ConvertPictureTable(const QString &Table)
{
    if (hasFileStream(Table)) {
        row(fsrInfo, tableText(Table, QStringLiteral("bereits angepasst")));
        return false;
    }
    const int running = row(fsrRunning, tableText(Table, QStringLiteral("Anpassung")));
    const QString temp = Table + QStringLiteral("_Temp");
    const QString t = FDatabase.QuoteIdentifier(Table);
    const QString n = FDatabase.QuoteIdentifier(temp);
    bool inTransaction = false;
    try {
        if (!FDatabase.TableExists(Table))
            throw ESyncException(
                QStringLiteral("Die Tabelle \"%1\" ist nicht vorhanden.").arg(Table));
        // The columns are read before the transaction begins, so an error up to here needs no
        // rollback.
        const TColumns columns = readColumns(Table);
        // Until the commit the old table stays: a failure anywhere rolls back to it.
        FDatabase.BeginTransaction();
        inTransaction = true;
        FDatabase.ExecSQL(
            QStringLiteral("CREATE TABLE ") + n + QStringLiteral(" (") + columns.Definitions);
        // SQL Server takes explicit identity values only while this is on and the INSERT names its
        // columns. A session can have it on for just one table, hence the OFF after the copy.
        FDatabase.ExecSQL(QStringLiteral("SET IDENTITY_INSERT ") + n + QStringLiteral(" ON"));
        FDatabase.ExecSQL(QStringLiteral("INSERT INTO ") + n + QStringLiteral(" (")
            + columns.Targets.join(QStringLiteral(", ")) + QStringLiteral(") SELECT ")
            + columns.Sources.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + t
            + QStringLiteral(" AS src"));
        FDatabase.ExecSQL(QStringLiteral("SET IDENTITY_INSERT ") + n + QStringLiteral(" OFF"));
        // The old table has to go first to free its name. sp_rename takes the new name literally,
        // so it is passed as a text literal; brackets would become part of the name.
        FDatabase.ExecSQL(QStringLiteral("DROP TABLE ") + t);
        FDatabase.ExecSQL(QStringLiteral("EXEC sp_rename ") + literal(temp) + QStringLiteral(", ")
            + literal(Table));
        FDatabase.CommitTransaction();
        inTransaction = false;
    } catch (const std::exception &ex) {
        if (inTransaction) {
            try {
                // An error of the rollback is swallowed so that the one that caused it still gets
                // reported below.
                FDatabase.RollbackTransaction();
            } catch (...) {
            }
        }
        if (FProgress.SetRow)
            FProgress.SetRow(running, fsrFailed);
        row(fsrFailed, tableText(Table, QStringLiteral("Anpassung fehlgeschlagen")));
        row(fsrInfo, ExceptionMessage(ex));
        return false;
    }
    if (FProgress.SetRow)
        FProgress.SetRow(running, fsrDone);
    row(fsrDone, tableText(Table, QStringLiteral("Anpassung erfolgreich")));
    return true;
}

} // namespace synchronisation
