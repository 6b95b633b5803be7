// A side loaded again from the window ("Lokaler Datenbestand" or the source) while the app
// moved a row below another heading: the row keeps both items under its new heading, and the
// next run from the data tree completes with both databases alike.
#include "SyncFormRunFixture.h"

using namespace synchronisation;
using namespace formrun;

namespace {

class FormReloadTest : public FormRunTest
{
protected:
    // The moved row: under the app's heading, with both items, the host's to be moved.
    void expectMovedRowBound(const char *When)
    {
        TSyncTreeData *moved = row(rows[3]);
        ASSERT_NE(moved, nullptr) << When;
        ASSERT_NE(moved->LocalItem(), nullptr) << When;
        ASSERT_NE(moved->OtherItem(), nullptr) << When;
        EXPECT_EQ(moved->LocalItem()->TreeData(), moved) << When;
        EXPECT_EQ(moved->OtherItem()->TreeData(), moved) << When;
        EXPECT_EQ(moved->ItemMove(), syncOnLocal) << When;
        EXPECT_EQ(moved->ItmStatus(), syncItmStat_ChangedOther) << When;
        ASSERT_NE(moved->Parent(), nullptr) << When;
        EXPECT_EQ(moved->Parent()->GuID(), QUuid::fromString(changes.movedTo)) << When;
    }

    void reload(TSyncStorage *Storage)
    {
        ASSERT_NE(Storage, nullptr);
        form->Storages().UpdateStorage(Storage);
        ASSERT_TRUE(waitIdle());
        ASSERT_EQ(form->VisibleContent(), vcData);
    }

    // The backup folder opened, the sides loaded again as asked, then the automatic choice
    // and a run to "OK": both databases are alike afterwards.
    void reloadAndRun(bool Local, bool Other)
    {
        openBackupFolder();
        expectMovedRowBound("after the first load");
        if (Local)
            reload(form->Storages().CurrentLocalStorage());
        if (Other)
            reload(form->Storages().CurrentOtherStorage());
        expectMovedRowBound("after loading again");
        selectAll();
        runToOK();
        checkBothAlike();
    }
};

} // namespace

TEST_F(FormReloadTest, HostSideLoadedAgain)
{
    reloadAndRun(true, false);
}

TEST_F(FormReloadTest, AppSideLoadedAgain)
{
    reloadAndRun(false, true);
}

TEST_F(FormReloadTest, BothSidesLoadedAgain)
{
    reloadAndRun(true, true);
}
