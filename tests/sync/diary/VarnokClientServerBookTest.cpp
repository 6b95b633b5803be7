// A new book of a client/server installation: its database file is named in [Tagebuch] but
// never made, whatever master the data folder holds. The installation is a SQL Server host on
// the recording backend, so every statement the context and the record send is looked at.
#include "VarnokTestDatabases.h"

#include "db/DatabaseConfig.h"
#include "db/DatabaseHandler.h"
#include "db/RecordingBackend.h"
#include "sync/core/AppContext.h"
#include "sync/diary/SyncFullBook.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/register/DorvHandler.h"
#include "sync/utils/SyncUtiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace varnoktest;

namespace {

const QUuid Project(QStringLiteral("{0C5A1E77-2B3C-4D5E-8F90-A1B2C3D4E5F6}"));

// A register that hands out one project.
class OneProject : public TDorvHandler
{
public:
    QString GetProjektNummer(const QUuid &) override { return QString(); }
    TErstelltesElement ProjektAnlegen(
        const QUuid &, const QString &Projektnummer, const QString &Name, int32_t) override
    {
        return { Project, Projektnummer, Name };
    }
};

} // namespace

TEST(VarnokClientServerBook, TheFileIsNamedButNeverMade)
{
    RegisterVarnokDataInfos();
    struct Case
    {
        const char *name;
        const char *master; // made in "Daten" before the save; nullptr: none
        const char *extension;
    };
    const Case cases[] = {
        { "SQLite master", "MasterBuchDb.db", ".db" },
        { "no master", nullptr, ".db" },
        // A single-user host refuses an Access master; a server host only names the file.
        { "Access master", "MasterBuchDb.mdb", ".mdb" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        YearScope year(2022);
        QTemporaryDir data;
        const QString oldData = TAppContext::DataPath;
        TAppContext::DataPath = data.path();
        const QString daten = QDir(data.path()).filePath(QStringLiteral("Daten"));
        QDir().mkpath(daten);
        if (c.master) {
            QFile master(QDir(daten).filePath(QLatin1String(c.master)));
            ASSERT_TRUE(master.open(QIODevice::WriteOnly));
            master.write("master");
        }
        auto recording = std::make_shared<db::TRecording>();
        db::TRecordingBackendScope scope(recording);
        recording->OnScalar(QStringLiteral("SELECT @@IDENTITY"), 3);
        recording->OnScalar(QStringLiteral("SELECT SERVERPROPERTY('Edition')"),
            QStringLiteral("Express Edition (64-bit)"));
        recording->OnScalar(
            QStringLiteral("SELECT SERVERPROPERTY('ProductVersion')"), QStringLiteral("14.0"));
        recording->OnScalar(QStringLiteral("SELECT SERVERPROPERTY('EngineEdition')"), 4);
        // The register's project is not used by a book yet.
        recording->OnScalar(
            QStringLiteral("SELECT COUNT(ID) FROM Tagebuch WHERE [UniqueID]=:pUID"), 0);
        auto main = db::TDatabaseHandler::FromConfig(
            db::TDatabaseConfig::Create(db::dctSqlServer, QStringLiteral("Varnok"),
                QStringLiteral("server"), QStringLiteral("sa"), QStringLiteral("geheim"), false));
        ASSERT_TRUE(main->IsClientServer());
        TSyncDataContextVK context(main.get(), false);
        EXPECT_FALSE(context.UsesBookFiles());
        EXPECT_EQ(context.Data(), main.get());
        OneProject dorv;
        TSyncFullBook::SetRegister(&dorv);
        recording->ClearCalls();

        TSyncFullBook book;
        book.SetGuID(NewGuID());
        book.Name = QStringLiteral("Halle");
        TestReferences refs;
        book.Save(context, refs);
        TSyncFullBook::SetRegister(nullptr);

        const QString expected = QDir(daten).filePath(
            QStringLiteral("Buch0C5A1E772B3C4D5E8F90A1B2C3D4E5F6") + QLatin1String(c.extension));
        QStringList inserts;
        for (const db::TRecordedCall &call : recording->Calls())
            if (call.Kind == QLatin1String("Execute")
                && call.Sql.startsWith(QStringLiteral("INSERT INTO [Tagebuch]")))
                inserts << call.Sql;
        ASSERT_EQ(inserts.size(), 1) << recording->Trace().join(QLatin1Char('\n')).toStdString();
        bool named = false;
        for (const db::TRecordedCall &call : recording->Calls())
            if (call.Sql == inserts[0])
                named = call.Values.contains(QVariant(expected));
        EXPECT_TRUE(named) << inserts[0].toStdString();
        EXPECT_EQ(book.UniqueID(), GuIDToString(Project));
        EXPECT_FALSE(QFile::exists(expected));
        EXPECT_EQ(QDir(daten).entryList(QDir::Files),
            c.master ? QStringList { QLatin1String(c.master) } : QStringList());
        TAppContext::DataPath = oldData;
    }
}
