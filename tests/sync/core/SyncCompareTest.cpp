/*
 * Builds small hand-made pairs of storages and checks what the comparison tree makes of them:
 * status, moves, counters, selection, links and texts, and how it stands after a failed load or a
 * binding error. A test describes both sides as lists of rows, load writes and binds them, and row
 * then fetches a comparison row by GUID for the checks. The tree points to the storages, so it has
 * to be dismantled before them, and tests that load more than once call TearDown in between.
 * Language and dialog service are global, so tests that change them set them back.
 */
#include "SyncCompareSupport.h"

#include "platform/dialogs/DialogService.h"
#include "platform/rtl/DateTime.h"
#include "sync/core/SyncDataContext.h"
#include "sync/core/SyncMetaRefs.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/texts/SyncAppDataType.h"
#include "sync/texts/SyncLanguage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;
using namespace synctest;

namespace {

// Whole seconds without milliseconds, so cutting fractions changes nothing and a stamp read back
// can be compared with at() exactly. Second must stay within 0 to 59.
double at(int Second)
{
    return platform::rtl::EncodeDateTime(2024, 3, 1, 10, 0, Second, 0);
}

// N goes into the last group as 12 decimal digits, so id(10) ends in 000000000010. Zero would give
// the null GUID, which stands for no parent.
QUuid id(int N)
{
    return QUuid(QStringLiteral("{00000000-0000-0000-0000-%1}").arg(N, 12, 10, QLatin1Char('0')));
}

// Two storages over two SQLite files and the comparison tree over both.
class Compare : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTestTypes();
        SetLanguage(SyncLanguageGerman);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        // The tree goes first because it refers to both storages. Tests also call this by hand
        // between loads; a further run finds null pointers and does nothing.
        root.reset();
        local.reset();
        other.reset();
    }

    void load(const QList<TMetaRow> &Local, const QList<TMetaRow> &Other)
    {
        // On failure ASSERT_TRUE ends only this helper; the calling test runs on and may then meet
        // missing rows.
        ASSERT_TRUE(LoadComparison(dir.path(), Local, Other, rootNode, local, other, root));
    }

    TSyncTreeData *row(const QUuid &Guid, int Type = 501) const
    {
        // Stays null when there is no such row. Type defaults to the entry type, so folders have
        // to be asked for with 500.
        TSyncTreeData *found = nullptr;
        root->TryGetItem(Type, Guid, found);
        return found;
    }

    QTemporaryDir dir;
    TSyncTreeNode rootNode;
    std::unique_ptr<TTestStorage> local, other;
    std::unique_ptr<TSyncTreeRoot> root;
};

// The name follows from N, "Eintrag 1" for 1, which the name checks rely on. With Parent 0 the row
// stays at the top level.
TMetaRow entry(int N, double My, double Pc = 0, int State = 0, int Type = 501, int Parent = 0)
{
    TMetaRow row;
    row.guid = id(N);
    row.parent = Parent ? id(Parent) : QUuid();
    row.type = Type;
    row.myEdit = My;
    row.pcEdit = Pc;
    row.state = State;
    row.name = QStringLiteral("Eintrag %1").arg(N);
    return row;
}

} // namespace

TEST_F(Compare, StatusOfOneRecordOnBothSides)
{
    // With exists false the row is left out of that side's file. That differs from state 1, a
    // record that is still there but marked deleted.
    struct Side
    {
        bool exists;
        double my, pc;
        int state;
    };
    struct Case
    {
        const char *name;
        Side l, o;
        TSyncItmStatus status;
    };
    // The other side's pc is the measure: in "both changed after the last sync" it is at(2), and
    // at(5) and at(4) both differ from it, hence a conflict. With pc 0 there is no exchange to
    // measure from, and the later of at(5) and at(4) decides for the local side.
    const Case cases[] = {
        { "identical", { true, at(0), at(0), 0 }, { true, at(0), at(0), 0 },
            syncItmStat_Identical },
        { "one second later on the other side", { true, at(0), at(0), 0 },
            { true, at(1), at(0), 0 }, syncItmStat_ChangedOther },
        { "one second later locally", { true, at(1), at(0), 0 }, { true, at(0), at(0), 0 },
            syncItmStat_ChangedLocal },
        { "both changed after the last sync", { true, at(5), at(3), 0 }, { true, at(4), at(2), 0 },
            syncItmStat_Conflict },
        { "other PcEdit 0 is never a conflict", { true, at(5), at(3), 0 }, { true, at(4), 0, 0 },
            syncItmStat_ChangedLocal },
        // The other side's PcEdit is the stamp both sides had at the last exchange; the local
        // side's own PcEdit plays no part, and neither does which clock runs later.
        { "other changed on a clock behind", { true, at(10), 0, 0 }, { true, at(5), at(10), 0 },
            syncItmStat_ChangedOther },
        { "local changed after a copy from a clock ahead", { true, at(3), 0, 0 },
            { true, at(5), at(5), 0 }, syncItmStat_ChangedLocal },
        { "both changed, local PcEdit never written", { true, at(7), 0, 0 },
            { true, at(6), at(5), 0 }, syncItmStat_Conflict },
        { "equal stamps are identical whatever the PcEdits", { true, at(5), 0, 0 },
            { true, at(5), at(3), 0 }, syncItmStat_Identical },
        { "no stamps", { true, 0, 0, 0 }, { true, 0, 0, 0 }, syncItmStat_Unknown },
        { "only local", { true, at(0), 0, 0 }, { false, 0, 0, 0 }, syncItmStat_OnlyLocal },
        { "only other", { false, 0, 0, 0 }, { true, at(0), 0, 0 }, syncItmStat_OnlyOther },
        { "deleted locally", { true, at(0), 0, 1 }, { true, at(0), 0, 0 },
            syncItmStat_DeletedLocal },
        { "deleted on the other side", { true, at(0), 0, 0 }, { true, at(0), 0, 1 },
            syncItmStat_DeletedOther },
        { "deleted on both", { true, at(0), 0, 1 }, { true, at(0), 0, 1 },
            syncItmStat_DeletedBoth },
    };
    for (const Case &c : cases) {
        QList<TMetaRow> l, o;
        if (c.l.exists)
            l << entry(1, c.l.my, c.l.pc, c.l.state);
        if (c.o.exists)
            o << entry(1, c.o.my, c.o.pc, c.o.state);
        load(l, o);
        TSyncTreeData *r = row(id(1));
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->ItmStatus(), c.status) << c.name;
        TearDown();
    }
}

TEST_F(Compare, RowsOfOneSideAreNamedByThatSidesItem)
{
    QList<TMetaRow> l { entry(1, at(0)), entry(3, at(0)) }, o { entry(2, at(0)), entry(3, at(0)) };
    // o[1] is the other side's record 3. Its stamps stay equal to the local ones, so the name is
    // all that differs between the two.
    o[1].name = QStringLiteral("Anders benannt");
    load(l, o);
    ASSERT_NE(row(id(1)), nullptr);
    ASSERT_NE(row(id(2)), nullptr);
    ASSERT_NE(row(id(3)), nullptr);
    EXPECT_EQ(row(id(1))->DisplayText(), QStringLiteral("Eintrag 1"));
    EXPECT_EQ(row(id(2))->DisplayText(), QStringLiteral("Eintrag 2"));
    EXPECT_EQ(row(id(3))->DisplayText(), QStringLiteral("Eintrag 3")) << "the local name first";
}

TEST_F(Compare, CountersAndChildStatusGoUpwards)
{
    TMetaRow folder = entry(10, at(0), at(0), 0, 500);
    // Entry 1 is later on the other side. Entry 2 is a conflict, as 5 and 4 both differ from the
    // exchange at 2. Entry 3 is deleted locally.
    load({ folder, entry(1, at(0), at(0), 0, 501, 10), entry(2, at(5), at(3), 0, 501, 10),
             entry(3, at(0), 0, 1, 501, 10) },
        { folder, entry(1, at(1), at(0), 0, 501, 10), entry(2, at(4), at(2), 0, 501, 10),
            entry(3, at(0), 0, 0, 501, 10) });
    TSyncTreeData *f = row(id(10), 500);
    ASSERT_NE(f, nullptr);
    // Entry 1 marks the other side and the conflict marks both, which together makes mixed; the
    // conflict alone would do so too.
    EXPECT_EQ(f->CldStatus(), syncCldStat_Mixed);
    EXPECT_EQ(f->CountKonflikte(), 1);
    EXPECT_EQ(f->CountDeletedLocal(), 1);
    EXPECT_EQ(root->CountKonflikte(), 1);
    // The deleted child neither marks the folder changed nor counts as non-empty.
    EXPECT_EQ(row(id(3))->ItmStatus(), syncItmStat_DeletedLocal);
}

TEST_F(Compare, MovedRecordFollowsTheLocalParent)
{
    // The entry has equal stamps but different parents, folder 10 locally and folder 11 on the
    // other side. The row stands under the local folder, and the move does not alter the status.
    load({ entry(10, at(0), at(0), 0, 500), entry(11, at(0), at(0), 0, 500),
             entry(1, at(0), at(0), 0, 501, 10) },
        { entry(10, at(0), at(0), 0, 500), entry(11, at(0), at(0), 0, 500),
            entry(1, at(0), at(0), 0, 501, 11) });
    TSyncTreeData *r = row(id(1));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Parent(), row(id(10), 500));
    EXPECT_EQ(r->ItemMove(), syncOnOther);
    EXPECT_EQ(r->ItmStatus(), syncItmStat_Identical);

    // Unbinding the local side puts the other item back under its own parent's row.
    r->UnBind(syncTreeLocal, false);
    // Items(1) is folder 11, the second row of that file, and Items(0) is its entry. The row is
    // fetched anew through the item, since r need not be the row it hangs on now.
    TSyncTreeData *again = other->MetaRoot()->Items(1)->Items(0)->TreeData();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Parent(), row(id(11), 500));
    EXPECT_EQ(again->ItemMove(), syncOnNone);
}

TEST_F(Compare, TypeWithoutHashScopeNeverPairsAndRemoveOnEmptyRowsGo)
{
    // The same GUIDs are on both sides. Type 502 has no index scope and gives two rows, type 503
    // pairs into one.
    load({ entry(1, at(0), at(0), 0, 502), entry(2, at(0), at(0), 0, 503) },
        { entry(1, at(0), at(0), 0, 502), entry(2, at(0), at(0), 0, 503) });
    EXPECT_EQ(root->ItemCount(), 3); // two rows for type 502, one for 503
    TSyncTreeData *removable = row(id(2), 503);
    ASSERT_NE(removable, nullptr);
    // Takes both items off the row. Once the status pass has run, the empty row is gone and the
    // count has dropped from 3 to 2.
    removable->UnBind(syncTreeAll, false);
    root->RefreshStatus(true);
    EXPECT_EQ(row(id(2), 503), nullptr);
    EXPECT_EQ(root->ItemCount(), 2);
}

TEST_F(Compare, RowsUnderAnUnsupportedParentAreUnsupported)
{
    TMetaRow folder = entry(10, at(0), at(0), 0, 500);
    folder.guid = id(10);
    load({ folder, entry(1, at(0), at(0), 0, 501, 10) },
        { folder, entry(1, at(0), at(0), 0, 501, 10) });
    // A failed on-demand load makes the folder unsupported (reason error).
    row(id(10), 500)->LocalItem()->SetLoadState(lsFailed);
    // The load state was set on the meta item alone, so the status pass has to carry it to the
    // folder's row and from there to the entry.
    root->RefreshStatus(true);
    EXPECT_EQ(row(id(10), 500)->Unsupport(), syncUnsupported_Error);
    EXPECT_EQ(row(id(1))->Unsupport(), syncUnsupported_Parent);
    EXPECT_EQ(root->CountUnsupported(), 2);
    // The entry's status column holds just a ditto mark, pointing up to the folder that has the
    // reason.
    EXPECT_EQ(row(id(1))->Node()->Text(2), QStringLiteral("\""));
}

TEST_F(Compare, AutoSelectOverStatusesWithForceAndFocus)
{
    // focus goes into the constructor of the selection info, force into its ForceTo. The expected
    // value names the side the record is sent to, so a local change gives syncSelectOther.
    struct Case
    {
        const char *name;
        TMetaRow l, o;
        bool hasLocal, hasOther;
        TSyncSelectFlag focus, force;
        TSyncSelectType expected;
    };
    // A conflict is left alone by the automatic choice and needs a focus or a force. In "only
    // other forced to other deletes" the other side is to become like the local one, which has no
    // such record, so it is deleted there.
    const Case cases[] = {
        { "changed local", entry(1, at(1), at(0)), entry(1, at(0), at(0)), true, true, syncToAuto,
            syncToAuto, syncSelectOther },
        { "changed local forced to local", entry(1, at(1), at(0)), entry(1, at(0), at(0)), true,
            true, syncToAuto, syncToLocal, syncSelectLocal },
        { "changed other", entry(1, at(0), at(0)), entry(1, at(1), at(0)), true, true, syncToAuto,
            syncToAuto, syncSelectLocal },
        { "conflict automatic", entry(1, at(5), at(3)), entry(1, at(4), at(2)), true, true,
            syncToAuto, syncToAuto, syncNotSelected },
        { "conflict focused to other", entry(1, at(5), at(3)), entry(1, at(4), at(2)), true, true,
            syncToOther, syncToAuto, syncSelectOther },
        { "conflict forced to local", entry(1, at(5), at(3)), entry(1, at(4), at(2)), true, true,
            syncToAuto, syncToLocal, syncSelectLocal },
        { "only local", entry(1, at(0)), {}, true, false, syncToAuto, syncToAuto, syncSelectOther },
        { "only other", {}, entry(1, at(0)), false, true, syncToAuto, syncToAuto, syncSelectLocal },
        { "only other forced to other deletes", {}, entry(1, at(0)), false, true, syncToAuto,
            syncToOther, syncDeleteOther },
        { "identical", entry(1, at(0), at(0)), entry(1, at(0), at(0)), true, true, syncToAuto,
            syncToAuto, syncNotSelected },
        { "deleted other, started on it", entry(1, at(0)), entry(1, at(0), 0, 1), true, true,
            syncToAuto, syncToAuto, syncSelectOther },
        { "deleted both", entry(1, at(0), 0, 1), entry(1, at(0), 0, 1), true, true, syncToAuto,
            syncToAuto, syncNotSelected },
    };
    auto dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
    platform::dialogs::SetDialogService(dialogs);
    for (const Case &c : cases) {
        load(c.hasLocal ? QList<TMetaRow> { c.l } : QList<TMetaRow> {},
            c.hasOther ? QList<TMetaRow> { c.o } : QList<TMetaRow> {});
        TSyncTreeData *r = row(id(1));
        ASSERT_NE(r, nullptr) << c.name;
        TSyncSelectInfo info(r, true, true, c.focus);
        info.ForceTo = c.force;
        info.ShowMessages = false;
        r->AutoSelect(info);
        EXPECT_EQ(r->Selection(), c.expected) << c.name;
        // The counter at the root has to follow the choice: 1 when the record goes to local, 0 for
        // the other outcomes.
        const int toLocal = c.expected == syncSelectLocal ? 1 : 0;
        EXPECT_EQ(root->CountSelectLocal(), toLocal) << c.name;
        // Taking the choice back has to bring the three counters to zero, also in the case that
        // ended as a deletion.
        r->UnSelect(true, true);
        EXPECT_EQ(root->CountSelectLocal() + root->CountSelectOther() + root->CountDeleteOther(), 0)
            << c.name;
        TearDown();
    }
    platform::dialogs::SetDialogService(nullptr);
}

TEST_F(Compare, ToLocalChoiceUnderANewParentLeavesTheParentUnselected)
{
    // The folder exists only on the other side; choosing the entry to local must not mark the
    // folder: the run carries the new parent along.
    load({}, { entry(10, at(0), 0, 0, 500), entry(1, at(0), 0, 0, 501, 10) });
    TSyncTreeData *entryRow = row(id(1));
    ASSERT_NE(entryRow, nullptr);
    TSyncSelectInfo info(entryRow, true, true, syncToAuto);
    info.ShowMessages = false;
    entryRow->AutoSelect(info);
    EXPECT_EQ(entryRow->Selection(), syncSelectLocal);
    EXPECT_EQ(row(id(10), 500)->Selection(), syncNotSelected);
    // The folder has no choice of its own, yet its counter shows the one entry chosen below it.
    EXPECT_EQ(row(id(10), 500)->CountSelectLocal(), 1);

    // The entry moved under a folder that exists only locally: choosing the entry to local
    // must not choose the folder to local, which the other side cannot deliver.
    TearDown();
    // The other record is later, 1 against 0 with the exchange at 0, so the entry is chosen to
    // local. It has no parent on the other side, while the row follows the local folder.
    load({ entry(10, at(0), 0, 0, 500), entry(1, at(0), at(0), 0, 501, 10) },
        { entry(1, at(1), at(0)) });
    entryRow = row(id(1));
    ASSERT_EQ(entryRow->Parent(), row(id(10), 500));
    ASSERT_EQ(row(id(10), 500)->ItmStatus(), syncItmStat_OnlyLocal);
    TSyncSelectInfo again(entryRow, true, true, syncToAuto);
    again.ShowMessages = false;
    entryRow->AutoSelect(again);
    EXPECT_EQ(entryRow->Selection(), syncSelectLocal);
    EXPECT_EQ(row(id(10), 500)->Selection(), syncNotSelected);
}

TEST_F(Compare, LinkedRowIsSelectedWithItsLinkingRow)
{
    TMetaRow linking = entry(1, at(1), at(0));
    linking.linkType = 501;
    linking.link = id(2);
    // Record 1 is changed locally. Record 2 has stamp 1 on both sides and is identical although
    // that differs from its exchange stamp, so it gives no reason of its own to be chosen.
    load({ linking, entry(2, at(1), at(0)) }, { entry(1, at(0), at(0)), entry(2, at(1), at(0)) });
    TSyncTreeData *r = row(id(1));
    TSyncTreeData *linked = row(id(2));
    ASSERT_EQ(linked->ItmStatus(), syncItmStat_Identical);
    linked->SetPendingDetailView(false);
    TSyncSelectInfo info(r, true, true, syncToAuto);
    info.ShowMessages = false;
    r->AutoSelect(info);
    EXPECT_EQ(r->Selection(), syncSelectOther);
    // The choice ties the two rows in both directions, and taking it back has to remove r from the
    // linked row's list again.
    EXPECT_EQ(r->LinkItem(), linked);
    EXPECT_TRUE(linked->LinkList().contains(r));
    r->UnSelect(true, true);
    EXPECT_FALSE(linked->LinkList().contains(r));
}

TEST_F(Compare, StatusTextsAndHintsInBothLanguages)
{
    struct Case
    {
        int language;
        const char *status, *hint;
    };
    const Case cases[] = {
        { SyncLanguageGerman, "verschieden", "Externe Daten wurden geändert." },
        { SyncLanguageEnglish, "different", "External data where changed." },
    };
    for (const Case &c : cases) {
        SetLanguage(c.language);
        // The language is set before this, so texts made while loading and binding are already in
        // it. Record 1 is later on the other side, record 2 exists only there.
        load({ entry(1, at(0), at(0)) }, { entry(1, at(1), at(0)), entry(2, at(0)) });
        TSyncTreeData *r = row(id(1));
        EXPECT_EQ(r->Node()->Text(2), QString::fromUtf8(c.status));
        EXPECT_EQ(r->GetText(), QStringLiteral("Type501\r") + QString::fromUtf8(c.hint));
        EXPECT_EQ(row(id(2))->Node()->Text(2),
            c.language == SyncLanguageGerman ? QStringLiteral("nur auf Gerät")
                                             : QStringLiteral("only on device"));
        TearDown();
    }
    SetLanguage(SyncLanguageGerman);
}

TEST_F(Compare, RaisingLoadIsFailedAndFreesTheNewRoot)
{
    WriteMetaFile(dir.filePath(QStringLiteral("x.db3")), { entry(1, at(0)), entry(2, at(0)) });
    TTestStorage storage(dir.filePath(QStringLiteral("x.db3")), syncSideOther, syncBackup);
    // Runs after both rows were read, so the new root already holds items when the load fails.
    storage.FailAfterLoad = [] { throw ELoadException(QStringLiteral("kaputt")); };
    // The exception must not get out of LoadStorageMeta. The failure shows in the null result and
    // the load state, and the storage goes on asking to be loaded.
    EXPECT_EQ(LoadStorageMeta(&storage), nullptr);
    EXPECT_EQ(storage.LoadState(), lsFailed);
    EXPECT_TRUE(storage.NeedMetaLoading());
    EXPECT_EQ(storage.MetaRoot(), nullptr);
}

TEST_F(Compare, HashErrorWhileBindingLeavesBothTreesConsistent)
{
    load({ entry(1, at(0), at(0)) }, { entry(1, at(0), at(0)) });
    // A second load of the other side whose rows collide in one hash scope.
    TSyncMetaItem *meta = TSyncMetaItem::CreateRoot(other.get());
    // Created before the folder so that it is bound before the folder raises the error; otherwise
    // there would be nothing to unbind.
    TSyncMetaItem *bound = TSyncMetaItem::CreateItem(meta, 501, 5, 0, at(0), 0, id(5), {});
    TSyncMetaItem *folder = TSyncMetaItem::CreateItem(meta, 500, 1, 0, at(0), 0, id(1), {});
    TSyncMetaItem::CreateItem(folder, 502, 2, 0, at(0), 0, id(3), {});
    // The folder's GUID is the entry's: the row of the entry is no partner for the folder, and
    // the index refuses a second row under the key.
    EXPECT_THROW(BindLoadedStorage(other.get(), meta, root.get()), EHashException);
    // The storage holds the new meta tree in spite of the error but is marked as failed.
    EXPECT_EQ(other->MetaRoot(), meta);
    EXPECT_EQ(other->LoadState(), lsFailed);
    EXPECT_EQ(folder->TreeData(), nullptr);
    // What was bound before the error is unbound again.
    EXPECT_EQ(bound->TreeData(), nullptr);
    ASSERT_NE(row(id(5)), nullptr);
    EXPECT_EQ(row(id(5))->OtherItem(), nullptr);
    // Every row points only to items that are alive; freeing the storage leaves none behind.
    other.reset();
    TSyncTreeData *r = row(id(1));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->OtherItem(), nullptr);
    root->RefreshStatus(true);
    EXPECT_EQ(r->ItmStatus(), syncItmStat_OnlyLocal);
}

TEST_F(Compare, LokIDAsksTheRunningProductsContext)
{
    // Counts its calls, so the test can tell an answer that was kept from one that was asked for
    // again.
    struct TContext : TSyncDataContext
    {
        int calls = 0;
        std::int64_t GetID(TDataInfo *, const QUuid &) override
        {
            ++calls;
            return 77;
        }
    } context;
    load({}, { entry(1, at(0)) });
    TSyncTreeData *r = row(id(1));
    TSyncAppData::SetDataType(syncPellixData);
    EXPECT_EQ(r->Lok_ID(), 0); // no context registered
    SetProductDataContext(syncPellixData, &context);
    EXPECT_EQ(r->Lok_ID(), 77);
    // The context is a local object and the registration is global, so it is taken back before the
    // test ends. The references below get the context passed directly.
    SetProductDataContext(syncPellixData, nullptr);

    // References: an item without ID asks once and keeps the answer.
    TSyncMetaRefs refs(&context);
    refs.SetData(r, r->OtherItem());
    // LoadMeta gave the item its row number, 1, as ID. Without this reset the item would have an
    // ID and the context need not be asked.
    r->OtherItem()->SetID(0);
    std::int64_t found = 0;
    context.calls = 0;
    EXPECT_TRUE(refs.GetID(501, found, false));
    EXPECT_TRUE(refs.GetID(501, found, false));
    EXPECT_EQ(found, 77);
    EXPECT_EQ(context.calls, 1);
    EXPECT_FALSE(refs.SetID(501, 0, false));
}

TEST_F(Compare, EqualiseAndCreateMetaItemMakeBothSidesEqual)
{
    load({ entry(10, at(0), at(0), 0, 500), entry(1, at(5), at(0), 0, 501, 10) },
        { entry(10, at(0), at(0), 0, 500) });
    TSyncTreeData *r = row(id(1));
    ASSERT_EQ(r->ItmStatus(), syncItmStat_OnlyLocal);
    TSyncSelectInfo info(r, true, true, syncToAuto);
    info.ShowMessages = false;
    r->AutoSelect(info);
    ASSERT_EQ(r->Selection(), syncSelectOther);

    // The run made the record on the other side; the row gets a copy under the other folder.
    r->Equalise(syncTreeLocal);
    ASSERT_NE(r->OtherItem(), nullptr);
    // The folder's row leads from one side to the other: its other item becomes the parent of the
    // copy.
    EXPECT_EQ(r->OtherItem()->Parent(), row(id(10), 500)->OtherItem());
    // Both sides now carry the stamp 5, the copy as its own edit and the local item as the stamp
    // of the exchange.
    EXPECT_EQ(r->OtherItem()->MyEditTime(), at(5));
    EXPECT_EQ(r->LocalItem()->PcEditTime(), at(5));
    EXPECT_EQ(r->Selection(), syncNotSelected);
    EXPECT_EQ(root->CountSelectOther(), 0);
    root->RefreshStatus(true);
    EXPECT_EQ(r->ItmStatus(), syncItmStat_Identical);

    // A top-level record new on the local side goes under the local meta root.
    TearDown();
    load({}, { entry(2, at(3)) });
    TSyncTreeData *top = row(id(2));
    // The argument names the side copied from: the record exists on the other side, and the new
    // item is made on the local one.
    TSyncMetaItem *made = top->CreateMetaItem(syncTreeOther);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Parent(), local->MetaRoot());
    EXPECT_EQ(made->TreeData(), top);
    EXPECT_EQ(top->CreateMetaItem(syncTreeOther), nullptr); // both sides there now
}

TEST_F(Compare, DeleteSelectionsClearUpwardsAndCountAtTheRoot)
{
    load({}, { entry(10, at(0), 0, 0, 500), entry(1, at(0), 0, 0, 501, 10) });
    TSyncTreeData *folder = row(id(10), 500);
    TSyncTreeData *child = row(id(1));
    folder->SelectDeleteOther();
    child->SelectDeleteOther();
    // The root counts the folder and the child, 2; the folder counts only what lies below it, 1.
    EXPECT_EQ(root->CountDeleteOther(), 2);
    EXPECT_EQ(folder->CountDeleteOther(), 1);
    EXPECT_EQ(folder->SelectionIcon(), syncSelIcoDelete);
    // Clearing the child's delete clears the parent's delete too.
    child->ClearSelection(2, true);
    // The folder cannot go while its child stays, so one cleared choice takes the root's counter
    // from 2 to 0.
    EXPECT_EQ(folder->Selection(), syncNotSelected);
    EXPECT_EQ(root->CountDeleteOther(), 0);
}

TEST_F(Compare, NothingSelectableTellsTheUserWhy)
{
    auto dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
    platform::dialogs::SetDialogService(dialogs);
    TMetaRow folder = entry(10, at(0), at(0), 0, 500);
    // Entry 1 is a conflict, as 5 and 4 both differ from the exchange at 2, and entry 2 is deleted
    // locally. The folder itself is identical.
    load({ folder, entry(1, at(5), at(3), 0, 501, 10), entry(2, at(0), 0, 1, 501, 10) },
        { folder, entry(1, at(4), at(2), 0, 501, 10), entry(2, at(0), 0, 0, 501, 10) });
    TSyncTreeData *f = row(id(10), 500);
    TSyncSelectInfo info(f, true, true, syncToAuto);
    // Started on the folder, the deleted child becomes selectable: deselect it to see the
    // message for the conflict alone.
    info.SelectDeleted = false;
    f->AutoSelect(info);
    row(id(2))->UnSelect(true, true);
    // Nothing is chosen by now: the conflict is not picked automatically and entry 2 was
    // deselected. The message therefore names both as possible causes.
    f->AutoSelectMessage();
    ASSERT_FALSE(dialogs->Calls().isEmpty());
    EXPECT_EQ(dialogs->Calls().last().text,
        QStringLiteral("Es konnten keine Daten ausgewählt werden.\r\rMögliche Ursachen:\r\r"
                       "Ein untergeordneter Datensatz hat einen Datensatzkonflikt.\r\r"
                       "Ein untergeordneter Datensatz wurde scheinbar aus dem lokalen "
                       "Datenbestand gelöscht."));
    platform::dialogs::SetDialogService(nullptr);
}

TEST_F(Compare, DeletedRowsChildrenOnlyWithDeletedSelectionAllowed)
{
    // The folder is deleted on the other side; its changed child goes with it only when the
    // choice starts on the folder (which allows deleted rows for its subtree).
    TMetaRow folder = entry(10, at(0), 0, 0, 500);
    TMetaRow deleted = folder;
    deleted.state = 1;
    load({ folder, entry(1, at(1), at(0), 0, 501, 10) },
        { deleted, entry(1, at(0), at(0), 0, 501, 10) });
    TSyncTreeData *f = row(id(10), 500);
    ASSERT_EQ(f->ItmStatus(), syncItmStat_DeletedOther);
    // Started at the root, the choice passes over the deleted folder and its child with it,
    // although the child is changed locally, 1 against 0.
    TSyncSelectInfo fromRoot(root.get(), true, true, syncToAuto);
    fromRoot.ShowMessages = false;
    root->AutoSelect(fromRoot);
    EXPECT_EQ(f->Selection(), syncNotSelected);
    EXPECT_EQ(row(id(1))->Selection(), syncNotSelected);

    TSyncSelectInfo onFolder(f, true, true, syncToAuto);
    onFolder.ShowMessages = false;
    f->AutoSelect(onFolder);
    // Started on the folder, the choice sends both to the other side, so the folder deleted there
    // is to be restored together with its entry.
    EXPECT_EQ(f->Selection(), syncSelectOther);
    EXPECT_EQ(row(id(1))->Selection(), syncSelectOther);
    EXPECT_EQ(root->CountSelectOther(), 2);
}

TEST_F(Compare, VisibilityRulesOfButtonsAndStatus)
{
    load({ entry(1, at(0), at(0)), entry(2, at(1), at(0)) },
        { entry(1, at(0), at(0)), entry(2, at(0), at(0)) });
    const TSyncTreeData *identical = row(id(1));
    const TSyncTreeData *changed = row(id(2));
    struct Case
    {
        TSyncVisibility value;
        bool identicalHidden, changedHidden;
    };
    // Both rows have no children (child status none).
    const Case cases[] = {
        { svHide, true, true },
        { svHideOnCompleateEqual, true, false },
        { svHideOnEqual, true, false },
        { svHideOnEmpty, false, false },
        { svHideOnChildsEqual, true, true },
        { svHideOnChildsEqualOrEmpty, false, false },
        { svHideOrConflict, true, true },
        { svHideOnNotNewAndNoChildChanges, true, true },
        { svShow, false, false },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(identical->IsHiddenBy(c.value), c.identicalHidden) << int(c.value);
        EXPECT_EQ(changed->IsHiddenBy(c.value), c.changedHidden) << int(c.value);
    }
    EXPECT_EQ(changed->SelectButtons(), sbOne);
    EXPECT_TRUE(changed->ButtonOneEnabled());
    EXPECT_EQ(changed->ButtonOneText(), QStringLiteral("auswählen"));
    EXPECT_EQ(identical->ButtonOneText(), QStringLiteral("nicht nötig"));
    EXPECT_FALSE(identical->ButtonOneEnabled());
}
