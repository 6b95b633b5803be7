// The checklist meta items: which side wins a move, how linked rows pair, what a copy keeps,
// which records they take, and which fills are locked.

#include "sync/storages/SyncMetaListPX.h"
#include "platform/rtl/DateTime.h"
#include "sync/storages/SynContextPX.h"
#include "sync/storages/SyncFullListBild.h"
#include "sync/storages/SyncFullListItem.h"
#include "sync/storages/SyncFullTreeItem.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <gtest/gtest.h>

#include <memory>

using namespace synchronisation;

namespace {

using platform::rtl::TDateTime;

// Gives each stamp its own second, from 0 to 59, within one minute. A check such as at(5) then
// tells exactly which constructor argument a getter returned.
TDateTime at(int Second)
{
    return platform::rtl::EncodeDateTime(2024, 7, 1, 9, 0, Second, 0);
}

// Registers the product before every test and sets the language back to 1031 afterwards, because
// the language is shared by all tests and one of them switches it to 1033.
class MetaListTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterPellixProduct(); }
    void TearDown() override { SetLanguage(1031); }

    // Only the item stamp varies, since that is the one lists are compared by. The closing numbers
    // 17 and 23 are nonzero so that the zeros expected of a copy mean something.
    static std::unique_ptr<TSyncMetaTreeList> list(std::int32_t Type, TDateTime ItemEdit)
    {
        return std::make_unique<TSyncMetaTreeList>(Type, false, nullptr, ItemEdit, at(1), at(2),
            at(3), at(4), at(5), QUuid::createUuid(), QStringLiteral("Liste"), 17, 23);
    }
    // SortEdit is the stamp that decides a row's move. The default for Item is evaluated on each
    // call, so rows made without a design GUID get different ones.
    static std::unique_ptr<TSyncMetaListItem> row(TSyncMetaItem *Parent, std::int32_t Type,
        std::int32_t ItemType, TDateTime SortEdit, const QUuid &Item = QUuid::createUuid())
    {
        return std::make_unique<TSyncMetaListItem>(Parent, Type, ItemType, 4, at(10), at(11),
            at(12), at(13), SortEdit, at(15), QUuid::createUuid(), Item, QStringLiteral("Zeile"),
            31);
    }
    // The stamps start at second 20 to stay apart from those of lists and rows. As with rows,
    // SortEdit decides the move.
    static std::unique_ptr<TSyncMetaListBild> picture(TDateTime SortEdit)
    {
        return std::make_unique<TSyncMetaListBild>(nullptr, pxListImageProject, 3, 2, at(20),
            at(21), at(22), at(23), SortEdit, at(25), QUuid::createUuid(), QStringLiteral("b.jpg"),
            QStringLiteral("/Images/x.jpg"), 41);
    }
};

} // namespace

// The side with the later stamp wins: 30 against 31 gives the other side, 31 against 30 the local
// one. A tie at 30 stays local, so equal data causes no move.
TEST_F(MetaListTest, LaterMoveWinsAndEqualStampsKeepTheLocalSide)
{
    const struct
    {
        int local, other;
        TSyncSide expected;
    } cases[] = { { 30, 30, syncSideLocal }, { 30, 31, syncSideOther }, { 31, 30, syncSideLocal } };
    for (const auto &c : cases) {
        auto l = list(pxListCopy, at(c.local)), o = list(pxListCopy, at(c.other));
        EXPECT_EQ(l->GetMovePriority(l.get(), o.get()), c.expected)
            << "lists " << c.local << c.other;
        auto lr = row(nullptr, pxListItemProject, 3, at(c.local));
        auto orow = row(nullptr, pxListItemProject, 3, at(c.other));
        EXPECT_EQ(lr->GetMovePriority(lr.get(), orow.get()), c.expected) << "rows";
        auto lp = picture(at(c.local)), op = picture(at(c.other));
        EXPECT_EQ(lp->GetMovePriority(lp.get(), op.get()), c.expected) << "pictures";
    }
    // A list against a row: the local side.
    auto l = list(pxListCopy, at(1));
    // The row's stamp is far later than the list's and would win if the two were compared. Items
    // of different classes are not compared, whichever of them is asked.
    auto r = row(nullptr, pxListItemProject, 3, at(59));
    EXPECT_EQ(l->GetMovePriority(l.get(), r.get()), syncSideLocal);
    EXPECT_EQ(r->GetMovePriority(l.get(), r.get()), syncSideLocal);
}

// A linked row of item type 3 takes the design row's GUID as its hash GUID and shows a fixed word
// in the current language. With item type 5, or as pxListItemProject, it keeps its own GUID and
// text.
TEST_F(MetaListTest, LinkedRowsPairByTheDesignRowTheyFill)
{
    const QUuid design = QUuid::createUuid();
    const struct
    {
        std::int32_t type, itemType, language;
        bool byDesign;
        const char *text;
    } cases[] = {
        { pxListItemLink, 3, 1031, true, "Datensatz" },
        { pxListItemLink, 3, 1033, true, "Record" },
        { pxListItemLink, 5, 1033, false, "Zeile" },
        { pxListItemProject, 3, 1033, false, "Zeile" },
    };
    for (const auto &c : cases) {
        SetLanguage(c.language);
        auto fill = list(pxListLink, at(1));
        auto item = row(fill.get(), c.type, c.itemType, at(0), design);
        EXPECT_EQ(item->GetHashGuID(), c.byDesign ? design : item->GuID()) << c.text;
        EXPECT_EQ(item->DisplayText(), QString::fromUtf8(c.text));
        EXPECT_EQ(item->TagInt(), c.itemType);
        // The linked fill finds its rows under their hash GUIDs.
        if (c.type == pxListItemLink) {
            // The row was never added by hand: being constructed with the fill as its parent is
            // enough to be found there.
            TSyncMetaItem *found = nullptr;
            EXPECT_TRUE(fill->TryGetItem(item->DataInfo(), item->GetHashGuID(), found)) << c.text;
            EXPECT_EQ(found, item.get());
        }
        // The row is released while its parent still exists.
        item.reset();
    }
}

// Apply returns false for a record of another class and changes nothing; for its own class it
// takes over the values. The records are empty, so a stamp of 0 afterwards proves that it was
// really applied.
TEST_F(MetaListTest, ApplyTakesOnlyItsOwnRecordClass)
{
    auto l = list(pxListCopy, at(1));
    auto r = row(nullptr, pxListItemLink, 3, at(2));
    auto p = picture(at(3));
    TSyncFullTreeItem tree(pxListCopy);
    TSyncFullListItem item(pxListItemLink);
    TSyncFullListBild bild(pxListImageProject);
    // Taken before the refused call so that the unchanged text can be checked without knowing the
    // current language.
    const QString before = r->DisplayText();
    EXPECT_FALSE(l->Apply(&item));
    EXPECT_FALSE(r->Apply(&bild));
    EXPECT_FALSE(p->Apply(&tree));
    EXPECT_EQ(r->DisplayText(), before);
    EXPECT_EQ(l->MyEditItem(), at(1));
    // Its own class: the stamps, and a linked row shows its GUID text.
    EXPECT_TRUE(l->Apply(&tree));
    EXPECT_EQ(l->MyEditItem(), 0);
    EXPECT_TRUE(r->Apply(&item));
    // Applying replaces the fixed word of a linked row with the text of its GUID.
    EXPECT_EQ(r->DisplayText(), GuIDToText(r->GuID()));
    EXPECT_EQ(r->MyEditSort(), 0);
    EXPECT_TRUE(p->Apply(&bild));
    EXPECT_EQ(p->MyEditFile(), 0);
}

// A copy stands for a row not yet stored, so its database ID is 0, while GUID and stamps stay as
// they are. The originals have nonzero IDs.
TEST_F(MetaListTest, CopiesKeepStampsAndGuidButNoId)
{
    auto fill = list(pxListLink, at(1));
    auto l = list(pxListCopy, at(7));
    // CreateCopy hands over a raw pointer that the caller has to delete. Its argument becomes the
    // parent of the copy, and null is allowed.
    std::unique_ptr<TSyncMetaItem> lc(l->CreateCopy(nullptr));
    auto *listCopy = dynamic_cast<TSyncMetaTreeList *>(lc.get());
    ASSERT_NE(listCopy, nullptr);
    EXPECT_EQ(listCopy->ID(), 0);
    EXPECT_EQ(listCopy->LoadListID(), 0);
    EXPECT_EQ(listCopy->GuID(), l->GuID());
    EXPECT_EQ(listCopy->MyEditItem(), at(7));
    EXPECT_EQ(listCopy->PcEditMeta(), at(5));

    const QUuid design = QUuid::createUuid();
    auto r = row(nullptr, pxListItemLink, 3, at(8), design);
    std::unique_ptr<TSyncMetaItem> rc(r->CreateCopy(fill.get()));
    auto *rowCopy = dynamic_cast<TSyncMetaListItem *>(rc.get());
    ASSERT_NE(rowCopy, nullptr);
    EXPECT_EQ(rowCopy->ID(), 0);
    // The design GUID has to survive the copy, or the copied row would no longer pair with its
    // counterpart.
    EXPECT_EQ(rowCopy->HashGuID(), design);
    EXPECT_EQ(rowCopy->GuID(), r->GuID());
    EXPECT_EQ(rowCopy->TagInt(), 3);
    EXPECT_EQ(rowCopy->MyEditSort(), at(8));
    EXPECT_EQ(rowCopy->Parent(), fill.get());

    auto p = picture(at(9));
    std::unique_ptr<TSyncMetaItem> pc(p->CreateCopy(nullptr));
    auto *pictureCopy = dynamic_cast<TSyncMetaListBild *>(pc.get());
    ASSERT_NE(pictureCopy, nullptr);
    EXPECT_EQ(pictureCopy->ID(), 0);
    EXPECT_EQ(pictureCopy->FilePath(), QStringLiteral("/Images/x.jpg"));
    // Seconds 20 and 22 were passed as separate arguments, so two swapped stamps would be noticed.
    EXPECT_EQ(pictureCopy->MyEditFile(), at(20));
    EXPECT_EQ(pictureCopy->MyEditTime(), at(22));
    // The row copy is a child of the fill, so it goes first.
    rc.reset();
}

TEST_F(MetaListTest, OnlyLockedFillsAreLocked)
{
    // Runs through the four fill and template types; pxListLock alone reports locked.
    for (std::int32_t type : { pxListTemplate, pxListLink, pxListCopy, pxListLock })
        EXPECT_EQ(list(type, at(1))->IsLocked(), type == pxListLock) << type;
}
