// A synchronisation run in both directions with an app over TCP: the checklist database and
// the app's folder (AppData.db3 and Images/) each hold changes and a picture the other lacks.
// After the run the database the app was sent back and its pictures equal the host's data row
// by row and byte by byte, and a second comparison finds nothing to do. An app that goes away
// in the middle of a run gets no database, loses nothing, and a run after it reconnects
// completes the work.
#include "RunOverTcpFixture.h"

#include "db/DatabaseQuery.h"

#include <QDir>

using namespace synchronisation;
using namespace pellixtest;

namespace {

const QByteArray DeviceId("8f1d2b3c-0a4e-4c5d-9e6f-7a8b9c0d1e2f");

class SyncRunOverTcpTest : public RunOverTcpFixture
{
protected:
    void SetUp() override
    {
        RunOverTcpFixture::SetUp();
        if (HasFatalFailure())
            return;
        const qint64 copyFill = Data.HostID(QStringLiteral("Strukture"), CopyFillGuID);
        Rows = Data.HostRows(
            QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE [FillID] = ?1 AND [Type] = 3 "
                           "ORDER BY [ID]"),
            { copyFill });
        ASSERT_GE(Rows.size(), 2);
        // The host changes a row and adds a picture; the app changes another and adds one.
        Data.Host().ExecSQL(QStringLiteral("UPDATE [Checklists] SET [Note] = 'Host', %1 WHERE "
                                           "[UniqueID] = ?1")
                                .arg(LaterStamp(QStringLiteral("ChangedData"))),
            { Rows[0] });
        Data.AddHostPicture(Data.HostID(QStringLiteral("Checklists"), Rows[0]),
            PellixTestDatabases::Jpeg(64, 48, 1), QStringLiteral("host.jpg"));
        Data.App().Execute(QStringLiteral("UPDATE [Checklists] SET [Note] = 'Gerät', %1 WHERE "
                                          "[UniqueID] = ?1")
                               .arg(LaterStamp(QStringLiteral("ChangedData"))),
            { Rows[1] });
        const qint64 appRow = Data.AppRows(QStringLiteral("SELECT [ID] FROM [Checklists] WHERE "
                                                          "[UniqueID] = ?1"),
                                      { Rows[1] })
                                  .value(0)
                                  .toLongLong();
        Data.AddAppPicture(appRow, PellixTestDatabases::Jpeg(48, 64, 1), QStringLiteral("app.jpg"),
            QStringLiteral("geraet.jpg"));
        Data.App().Close();
    }

    // Each side keeps the change made on it.
    void ExpectNothingLost()
    {
        Data.App().Open(Data.AppPath());
        EXPECT_EQ(Data.HostRows(QStringLiteral("SELECT [Note] FROM [Checklists] WHERE "
                                               "[UniqueID] = ?1"),
                      { Rows[0] }),
            QStringList { "Host" });
        EXPECT_EQ(Data.AppRows(QStringLiteral("SELECT [Note] FROM [Checklists] WHERE "
                                              "[UniqueID] = ?1"),
                      { Rows[1] }),
            QStringList { "Gerät" });
        EXPECT_TRUE(QFile::exists(QDir(Data.ImagesPath()).filePath(QStringLiteral("geraet.jpg"))));
        Data.App().Close();
    }

    // The app's database and pictures equal the host's data; nothing is left to do when the
    // app connects again (the end of a comparison ends its connection).
    void ExpectAlike()
    {
        fakeapp::FakeApp again(Data.Folder(), "Tablet", DeviceId);
        Grant(again);
        Comparison.Load();
        EXPECT_EQ(Comparison.Differences(), QStringList()) << "a second comparison";
        Comparison.Free();
        Data.App().Open(Data.AppPath());
        for (const QString table : { "Strukture", "Checklists", "Values", "Images" }) {
            const QStringList host = WithoutServerStamps(table, Data.Dump(true, table));
            const QStringList app = WithoutServerStamps(table, Data.Dump(false, table));
            EXPECT_EQ(host, app) << table.toStdString() << "\n"
                                 << PellixTestDatabases::Difference(host, app);
        }
        int pictures = 0;
        db::TDatabaseQuery *q = Data.Host().OpenSQL(
            QStringLiteral("SELECT [UniqueID], [File] FROM [Images] ORDER BY [ID]"));
        for (; !q->Eof(); q->Next()) {
            const QString guid = q->FieldAsString(0, QString());
            const QString name = Data.AppRows(QStringLiteral("SELECT [DeviceFileName] FROM "
                                                             "[Images] WHERE [UniqueID] = ?1"),
                                         { guid })
                                     .value(0);
            EXPECT_FALSE(name.isEmpty()) << guid.toStdString();
            EXPECT_TRUE(
                fakeapp::ReadFile(QDir(Data.ImagesPath()).filePath(name)) == q->FieldAsBlob(1))
                << guid.toStdString();
            ++pictures;
        }
        q->Close();
        EXPECT_EQ(pictures, 2);
        Data.App().Close();
    }

    QStringList Rows;
};

} // namespace

TEST_F(SyncRunOverTcpTest, ARunBringsBothSidesTogether)
{
    fakeapp::FakeApp app(Data.Folder(), "Tablet", DeviceId);
    Grant(app);
    EXPECT_EQ(RunOnce(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    EXPECT_EQ(Notices, 1);
    EXPECT_EQ(Uploads(app), 1) << "the database went back";
    ExpectAlike();
}

TEST_F(SyncRunOverTcpTest, AnAppThatGoesAwayMidRunLosesNothingAndTheNextRunCompletes)
{
    RunUntilTheAppLeaves(DeviceId);
    ExpectNothingLost();

    fakeapp::FakeApp again(Data.Folder(), "Tablet", DeviceId);
    Grant(again);
    EXPECT_EQ(RunOnce(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    ExpectAlike();
}
