// A few seeds of the random two-sided edits with the app over TCP: the automatic choice and a
// run over the app's connection, then a second comparison once the app connects again. No
// edit is lost and both sides end alike except the rows still shown as differences.
#include "RandomEdits.h"
#include "RunOverTcpFixture.h"

#include "sync/core/SyncTreeData.h"

#include <QSet>

using namespace synchronisation;
using namespace pellixtest;

namespace {

const QByteArray DeviceId("5d2e9a41-7c3b-4f08-b6e1-2a9f0c4d7e13");

class SyncRunRandomEditsOverTcpTest : public RunOverTcpFixture,
                                      public ::testing::WithParamInterface<std::uint32_t>
{
};

} // namespace

TEST_P(SyncRunRandomEditsOverTcpTest, NothingIsLostAndBothSidesEndAlike)
{
    const std::uint32_t seed = GetParam();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    RandomEdits edits(Data, seed);
    edits.Make();
    ASSERT_FALSE(HasFatalFailure());
    SCOPED_TRACE(testing::Message() << "app clock " << edits.Offset() << " s, edits:\n"
                                    << edits.Log.join(QLatin1Char('\n')).toStdString());
    Data.App().Close();

    QSet<QString> shown;
    {
        fakeapp::FakeApp app(Data.Folder(), "Tablet", DeviceId);
        Grant(app);
        Comparison.Load();
        CollectShown(Comparison.Root(), true, shown);
        Comparison.AutoSelect();
        Tree.Clear();
        Comparison.Run(&Tree, &Bar);
        ASSERT_GT(Tree.Root()->Count(), 0);
        EXPECT_EQ(Tree.Root()->Child(Tree.Root()->Count() - 1)->Text(),
            QStringLiteral("Die Synchronisation wurde abgeschlossen."));
        Comparison.Free();
    }
    {
        fakeapp::FakeApp again(Data.Folder(), "Tablet", DeviceId);
        Grant(again);
        Comparison.Load();
        CollectShown(Comparison.Root(), false, shown);
        Comparison.Free();
    }
    CheckNothingLostAndAlike(Data, edits, shown);
}

// Seeds with a clock offset on the app and without, with moves, pictures and deletes among
// their edits.
INSTANTIATE_TEST_SUITE_P(Seeds, SyncRunRandomEditsOverTcpTest, ::testing::Values(2u, 3u, 8u, 11u));
