// The run in both directions of the backup-folder tests, with the app over TCP: each side
// holds a list, a fill, rows, values and a picture the other lacks, the app moved a row below
// another heading and one row is changed on both sides. After the run the host holds the
// app's new fill, value, picture and moved row, the database the app was sent back and its
// Images folder hold the host's, and the conflict row keeps each side's own text. An app that
// goes away in the middle loses none of it, and a run after it reconnects completes the work.
#include "BothWaysChanges.h"
#include "RunOverTcpFixture.h"

using namespace synchronisation;
using namespace pellixtest;

namespace {

const QByteArray DeviceId("c41a7e02-5b9d-4f36-8e21-9d0b3a6c7f54");

class SyncRunBothWaysOverTcpTest : public RunOverTcpFixture
{
protected:
    void SetUp() override
    {
        RunOverTcpFixture::SetUp();
        if (HasFatalFailure())
            return;
        Changes.Make(Data);
        Data.App().Close();
    }

    // What both sides hold once the app, served from the same folder, connects again (the
    // end of a comparison ends the connection): the status pass lists only the conflict row,
    // the tables, pictures and stamps are alike. ExchangeStamps as in
    // BothWaysChanges::CheckTables: a run that ended without upload leaves them behind on the
    // rows it brought from the app.
    void ExpectAlike(bool ExchangeStamps = true)
    {
        fakeapp::FakeApp again(Data.Folder(), "Tablet", DeviceId);
        Grant(again);
        Changes.CheckComparison(Comparison);
        Changes.CheckTables(Data, ExchangeStamps);
        Data.App().Close();
    }

    BothWaysChanges Changes;
};

} // namespace

TEST_F(SyncRunBothWaysOverTcpTest, ARunBringsBothSidesTogetherAndLeavesTheConflict)
{
    fakeapp::FakeApp app(Data.Folder(), "Tablet", DeviceId);
    Grant(app);
    EXPECT_EQ(RunOnce(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    EXPECT_EQ(Notices, 1);
    EXPECT_EQ(Uploads(app), 1);
    // The app's own items reached the host.
    EXPECT_EQ(Data.HostRows(QStringLiteral("SELECT [Text] FROM [Checklists] WHERE [UniqueID] "
                                           "= ?1"),
                  { NewFillRowGuID }),
        QStringList { "Neue Zeile" });
    EXPECT_EQ(Data.HostRows(QStringLiteral("SELECT [Data] FROM [Values] WHERE [UniqueID] = ?1"),
                  { NewAppValueGuID }),
        QStringList { "Wert vom Gerät" });
    ExpectAlike();
}

TEST_F(SyncRunBothWaysOverTcpTest, AnAppThatGoesAwayMidRunLosesNothingAndTheNextRunCompletes)
{
    RunUntilTheAppLeaves(DeviceId);
    Changes.CheckNothingLost(Data);
    Data.App().Close();

    fakeapp::FakeApp again(Data.Folder(), "Tablet", DeviceId);
    Grant(again);
    EXPECT_EQ(RunOnce(), QStringLiteral("Die Synchronisation wurde abgeschlossen."));
    ExpectAlike(false);
}
