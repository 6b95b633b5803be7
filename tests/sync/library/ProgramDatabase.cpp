/*
 * Moves the checklist database between the stamp form the tests keep and the one the program
 * reads, and compares both sides once a synchronisation has run. ConvertStamps to text and
 * WriteProgramSettings belong together, because the settings name string stamps and the data has
 * to match them. ExpectProjectsAlike converts the stamps back itself, so it changes the host
 * database it checks, and it opens and closes the app's database around its comparisons.
 */
#include "ProgramDatabase.h"
#include "BothWaysChanges.h"
#include "PellixTestDatabases.h"

#include "db/DatabaseConfig.h"
#include "db/DatabaseHandler.h"
#include "db/DatabaseQuery.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

namespace librarytest {

// Updates in place, one statement per stamp column. The typeof filter picks only values still in
// the other form, so a second call in the same direction changes nothing and NULL stays NULL.
void ConvertStamps(db::TDatabaseHandler &Database, bool ToText)
{
    // 2440587.5 is the Julian day of 1970-01-01 00:00. The day number 2460000.5 thus gives 19413
    // days, 1677283200 seconds and the text "2023-02-25 00:00:00". Without round, a fraction
    // stored just below a whole second would be cut to the second before.
    const QString toText = QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', round((%1 - 2440587.5) "
                                          "* 86400), 'unixepoch')");
    const QString toDays = QStringLiteral("julianday(%1)");
    for (const char *table : { "Strukture", "Checklists", "Values", "Images" }) {
        QStringList columns;
        db::TDatabaseQuery *q = Database.OpenSQL(
            QStringLiteral("SELECT [name] FROM pragma_table_info('%1') WHERE [name] LIKE "
                           "'Changed%' OR [name] LIKE 'Created%'")
                .arg(QLatin1String(table)));
        for (; !q->Eof(); q->Next())
            columns << q->FieldAsString(0, QString());
        q->Close();
        for (const QString &column : columns) {
            const QString name = u'[' + column + u']';
            Database.ExecSQL(
                QStringLiteral("UPDATE [%1] SET %2 = %3 WHERE typeof(%2) = '%4'")
                    .arg(QLatin1String(table), name, (ToText ? toText : toDays).arg(name),
                        ToText ? QStringLiteral("real") : QStringLiteral("text")));
        }
    }
}

bool WriteProgramSettings(const QString &Folder, const QString &Database)
{
    db::TDatabaseConfig config = db::TDatabaseConfig::FromFile(db::dftSqlite, Database);
    config.Options.SqliteDateTimeFormat = db::dtfString;
    config.Options.SqliteGuidFormat = db::guiString;
    return config.Save(Folder + QStringLiteral("/serverdb.ini"), QStringLiteral("PX2022"), 0);
}

void ExpectProjectsAlike(
    pellixtest::PellixTestDatabases &Data, const pellixtest::BothWaysChanges &Changes)
{
    using namespace pellixtest;
    ConvertStamps(Data.Host(), false);
    Data.App().Open(Data.AppPath());
    for (const QString table : { "Checklists", "Values", "Images" }) {
        // Keeps the lines that mention one of the two fills and drops the conflict row, recognised
        // by the ID its line starts with; its notes are checked separately below.
        const auto ofFills = [&](bool Host) {
            QStringList lines = WithoutServerStamps(table, Data.Dump(Host, table));
            lines.removeIf([&](const QString &Line) {
                return Line.startsWith(Changes.rows[2])
                    || !(Line.contains(CopyFillGuID) || Line.contains(NewFillGuID));
            });
            return lines;
        };
        const QStringList host = ofFills(true);
        // Two empty lists would compare equal, so a filter that matches nothing has to fail here.
        EXPECT_FALSE(host.isEmpty()) << table.toStdString();
        EXPECT_EQ(host, ofFills(false)) << table.toStdString() << "\n"
                                        << PellixTestDatabases::Difference(host, ofFills(false));
    }
    const QString note = QStringLiteral("SELECT [Note] FROM [Checklists] WHERE [UniqueID] = ?1");
    // The conflict row keeps a different note on each side, while rows[1] brought the app's note
    // to the host and rows[0] the host's to the app. Comparing whole lists also fails when a row
    // is missing or doubled.
    EXPECT_EQ(Data.HostRows(note, { Changes.rows[2] }), QStringList { "Host" });
    EXPECT_EQ(Data.AppRows(note, { Changes.rows[2] }), QStringList { "Gerät" });
    EXPECT_EQ(Data.HostRows(note, { Changes.rows[1] }), QStringList { "Gerät" });
    EXPECT_EQ(Data.AppRows(note, { Changes.rows[0] }), QStringList { "Host" });
    // Each picture of the host is the app's file of its row under Images, byte for byte.
    const QStringList pictures { Changes.hostPicture, Changes.appPicture };
    for (const QString &guid : pictures) {
        const QString sql = QStringLiteral("SELECT [File] FROM [Images] WHERE [UniqueID] = ?1");
        db::TDatabaseQuery *q = Data.Host().OpenSQL(sql, { guid });
        const QByteArray bytes = q->Eof() ? QByteArray() : q->FieldAsBlob(0);
        q->Close();
        const QString name = Data.AppRows(QStringLiteral("SELECT [DeviceFileName] FROM [Images] "
                                                         "WHERE [UniqueID] = ?1"),
                                     { guid })
                                 .value(0);
        QFile file(QDir(Data.ImagesPath()).filePath(name));
        // An empty blob would equal an empty file, hence this check of its own. The name is tested
        // before opening because an empty one would make the path the folder itself.
        EXPECT_FALSE(bytes.isEmpty()) << guid.toStdString();
        EXPECT_TRUE(!name.isEmpty() && file.open(QIODevice::ReadOnly) && file.readAll() == bytes)
            << guid.toStdString() << " " << name.toStdString();
    }
    // The checks above are EXPECT, not ASSERT, so a failed one still reaches this close.
    Data.App().Close();
}

} // namespace librarytest
