/*
 * Moves file records between a host database, an app database and a binary stream, and checks what
 * survives the trip. The host side needs a table row and a real file on disk; loading reads both,
 * and the loaded record is then saved to the app and read back by a second record. Which columns
 * exist depends on the host year and the app version, so the first test repeats the trip for
 * several pairs. The second test holds the refusals and the stream round trip. A reference set
 * tells Load and Save which row or owner is meant.
 */
#include "VarnokRubricDatabases.h"
#include "VarnokTestDatabases.h"

#include "db/DatabaseExceptions.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Streams.h"
#include "sync/core/SQLite3Statement.h"
#include "sync/core/StreamPrimitives.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncFullBaseFile.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace varnoktest;

namespace {

// Builds both tables with the columns the given pair would have: LastChange from host year 2016,
// hash from app 17 and dataState from app 20. The records are thus tested against columns that are
// really absent, not just empty.
void createFileTables(VarnokTestDatabases &Dbs, int AppVersion)
{
    Dbs.BookData().ExecSQL(QStringLiteral("CREATE TABLE [ExterneDokumente] ([ID] INTEGER PRIMARY "
                                          "KEY AUTOINCREMENT, [DokumentName] TEXT, [Pfad] TEXT, "
                                          "[UniqueID] TEXT, [RubrikID] INTEGER")
        + (Dbs.Year() >= 2016 ? QStringLiteral(", [LastChange] DATETIME") : QString())
        + QLatin1Char(')'));
    QString app = QStringLiteral("CREATE TABLE [extfiles] ([guID] TEXT, [myChanged] TEXT, "
                                 "[pcChanged] TEXT, [sort] INTEGER, [parentID] INTEGER, [name] "
                                 "TEXT, [pfad] TEXT, [originalpath] TEXT, [rubrikID] INTEGER, "
                                 "[bookID] INTEGER");
    if (AppVersion >= 17)
        app += QStringLiteral(", [hash] BLOB");
    if (AppVersion >= 20)
        app += QStringLiteral(", [dataState] INTEGER");
    // The closing bracket comes last because the optional columns are appended to an open list,
    // each bringing its own leading comma.
    auto statement = Dbs.AppContext().Prepare(app + QLatin1Char(')'));
    statement->Step();
}

// Returns the new row's ID as the largest one, which holds because AUTOINCREMENT IDs grow. The
// path is stored unchecked, so a row may point to a file that does not exist.
qint64 addHostFile(VarnokTestDatabases &Dbs, const QString &Path)
{
    Dbs.BookData().ExecSQL(QStringLiteral("INSERT INTO [ExterneDokumente] ([DokumentName], [Pfad], "
                                          "[UniqueID], [RubrikID]) VALUES ('Plan.pdf', :p1, :p2, 3)"),
        { Path, GuIDToString(QUuid::createUuid()) });
    return Dbs.BookData().CalcInt64(QStringLiteral("SELECT MAX([ID]) FROM [ExterneDokumente]"), 0);
}

// Host -> app for the app versions around the hash: the document's row, its hash from 17 on;
// and back from the app the same row.
TEST(VarnokBaseFile, HostToAppByVersion)
{
    // 14 and 15 lie on either side of the first version that accepts a save, 16 and 17 on either
    // side of the hash column.
    for (const int version : { 14, 15, 16, 17, 29 }) {
        SCOPED_TRACE(version);
        for (const int year : { 2015, 2022 }) {
            SCOPED_TRACE(year);
            RubricScope scope({ year, year >= 2020, version });
            createFileTables(scope.dbs, version);
            const QString document = scope.dbs.Folder() + QStringLiteral("/Plan.pdf");
            {
                // The inner block closes the file, and so flushes its 13 bytes, before Load reads
                // it.
                QFile file(document);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("%PDF-1.4 test");
            }
            TestReferences host = scope.host;
            host.ids[vkRepoFile] = addHostFile(scope.dbs, document);
            TSyncFullRepoFile file;
            file.SetGuID(QUuid::createUuid());
            file.Load(scope.dbs.HostContext(), host);
            EXPECT_EQ(file.Name, QStringLiteral("Plan.pdf"));
            EXPECT_EQ(file.RubrikID, 3);
            ASSERT_NE(file.FileContent(), nullptr);
            EXPECT_EQ(file.FileContent()->Size(), 13);
            // The 2015 table has no LastChange to read, so the edit time has to come out as 0.
            if (year < 2016) {
                EXPECT_EQ(file.FMyEdit, 0);
            }
            EXPECT_THROW(file.Save(scope.dbs.HostContext(), host), db::EInvalidOperation);

            // A hand-set hash gives the later comparison a known value of 48 bytes.
            file.FileHash = QByteArray(48, '\x5a');
            file.SetDeviceFileName(GuIDToText(file.GuID()) + QStringLiteral(".pdf"));
            // App 14 refuses the save, so there is no app row to read back and the pass ends here.
            if (version < 15) {
                EXPECT_THROW(file.Save(scope.dbs.AppContext(), scope.app), EMinAppVersionException);
                continue;
            }
            file.Save(scope.dbs.AppContext(), scope.app);
            TSyncFullRepoFile fromApp;
            fromApp.SetGuID(file.GuID());
            // The reading record gets both GUID and OtherID from the saved one, so that both stand
            // for the same app row.
            fromApp.OtherID = file.OtherID;
            fromApp.Load(scope.dbs.AppContext(), scope.app);
            // The two paths part here: Path holds the name on the device, while OriginalPath still
            // holds the full host path.
            EXPECT_EQ(fromApp.Path, GuIDToText(file.GuID()) + QStringLiteral(".pdf"));
            EXPECT_EQ(fromApp.OriginalPath, document);
            EXPECT_EQ(fromApp.RubrikID, 3);
            // Versions 15 and 16 save without error but have no hash column, so the loaded hash is
            // empty.
            EXPECT_EQ(fromApp.FileHash, version >= 17 ? file.FileHash : QByteArray());
        }
    }
}

TEST(VarnokBaseFile, FailuresAndBookFiles)
{
    RubricScope scope({ 2022, true, 29 });
    createFileTables(scope.dbs, 29);
    TestReferences host = scope.host;
    // The row is valid but nothing was written at its path, so it is reading the file that has to
    // fail.
    host.ids[vkBookFile] = addHostFile(scope.dbs, scope.dbs.Folder() + QStringLiteral("/missing.pdf"));
    TSyncFullBookFile missing;
    missing.SetGuID(QUuid::createUuid());
    EXPECT_THROW(missing.Load(scope.dbs.HostContext(), host), ELoadFileException);

    // A book file: no report, so no parentID.
    TestReferences book;
    book.ids[vkBook] = scope.appBook;
    TSyncFullBookFile file;
    file.SetGuID(QUuid::createUuid());
    file.Name = QStringLiteral("Vertrag.pdf");
    file.RubrikID = 2;
    file.SetDeviceFileName(QStringLiteral("vertrag.pdf"));
    file.Save(scope.dbs.AppContext(), book);
    EXPECT_EQ(scope.dbs.AppRows(QStringLiteral("SELECT parentID, rubrikID, bookID FROM extfiles")),
        QStringList { QStringLiteral("<NULL>|2|%1").arg(scope.appBook) });

    // Names of the app that are no bare file names fail the load.
    for (const char *name : { "../AppData.db3", "a/b.pdf", ".." }) {
        // No WHERE is needed, since the save above left a single row.
        auto set = scope.dbs.AppContext().Prepare(QStringLiteral("UPDATE extfiles SET pfad=?1"));
        set->BindText(1, QString::fromLatin1(name));
        set->Step();
        TSyncFullBookFile loaded;
        loaded.SetGuID(file.GuID());
        loaded.OtherID = file.OtherID;
        EXPECT_THROW(loaded.Load(scope.dbs.AppContext(), book), EFileException) << name;
    }

    // No 2014 layout.
    platform::rtl::TMemoryStream stream;
    // A stream opens with its layout year as a float. Writing leaves the position behind that
    // value, so it must go back to 0 before Read.
    StreamWriteSingle(stream, 2014.0f);
    stream.SetPosition(0);
    EXPECT_THROW(file.Read(nullptr, stream), platform::rtl::ENotSupportedException);

    platform::rtl::TMemoryStream tagged;
    // Write is told the layout, 2015, but Read gets no such argument and has to take it from the
    // stream.
    file.Write(nullptr, tagged, 2015.0f);
    tagged.SetPosition(0);
    TSyncFullBookFile read;
    read.Read(nullptr, tagged);
    EXPECT_EQ(read.Name, file.Name);
    EXPECT_EQ(read.Path, file.Path);
    EXPECT_EQ(read.RubrikID, 2);
    // The name itself travels, but the record read back does not treat it as a device file name,
    // although SetDeviceFileName was called on the written one.
    EXPECT_FALSE(read.IsDeviceFileName());
}

} // namespace
