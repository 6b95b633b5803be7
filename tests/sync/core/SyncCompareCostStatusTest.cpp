// What a comparison gives, whatever shortcuts loading and the status pass take: seeded random
// pairs of storages that were synchronised once and then edited on either side (changed, both
// changed, new, deleted, moved under another folder, never exchanged, without stamps), with
// stamps a fraction of a second apart, odd names and sort numbers. Every meta item must hold
// its row's values as read, and every row the status, node texts and button text that the
// rules below say, derived plainly from both sides' rows.
#include "SyncCompareSupport.h"

#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/utils/SyncUtiles.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <vector>

using namespace synchronisation;
using namespace synctest;

namespace {

// These numbers must match what RegisterTestTypes sets up: 500 and 501 are indexed at the root and
// so pair by GUID, while 502 is not indexed and gets a row for each side.
constexpr int FolderType = 500, EntryType = 501, UnpairedType = 502;
constexpr double Second = 1.0 / 86400.0;

// N fills the first field alone, so different numbers give different GUIDs, and the fixed rest
// keeps the result from being null, which would read as "no parent".
QUuid guid(std::uint32_t N)
{
    return QUuid(N, 0x4321, 0x8765, 9, 8, 7, 6, 5, 4, 3, 2);
}

// A stamp some whole seconds after the base, with a random part of a second that the items
// cut away, now and then just below the next second.
double stamp(std::mt19937 &Random, int Seconds)
{
    // Zero stands twice, so about two of seven stamps fall on a whole second. With Seconds 10 and
    // the fraction 0.2 the stamp lies 10.2 s after the base and is expected to compare as second
    // 10.
    static const double fractions[] = { 0, 0, 0.2, 0.4999, 0.5001, 0.999, 0.9996 };
    return 45352.25 + (Seconds + fractions[Random() % std::size(fractions)]) * Second;
}

QString oddName(std::mt19937 &Random, int N)
{
    switch (Random() % 8) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("Prüfung ß ✓ %1").arg(N);
    case 2:
        return QStringLiteral("🏗 Baustelle \"%1\"\r\nzweite Zeile").arg(N);
    case 3:
        return QString(300, QLatin1Char('x')) + QString::number(N);
    default:
        return QStringLiteral("Eintrag %1").arg(N);
    }
}

struct TSides
{
    // Position counts: WriteMetaFile inserts the rows in list order and LoadMeta numbers them in
    // that order, so row i gets the ID i + 1. Folders have to stand before the entries that name
    // them as parent.
    QList<TMetaRow> local, other;
};

// The edits one entry may have had since both sides were equal.
enum TEdit {
    eSame,
    eChangedLocal,
    eChangedOther,
    eBothChanged,
    eOnlyLocal,
    eOnlyOther,
    eDeletedLocal,
    eDeletedOther,
    eDeletedBoth,
    eMoved,
    eMovedAndChangedOther,
    eNeverExchanged,
    eNoStamps,
    // Not an edit but the number of them, used as the modulus of the draw; new edits go above it.
    eEditCount
};

// Makes folders that are equal on both sides, then draws the entries one by one: a common record
// first, then one edit applied to its two copies. Which edit was drawn is not passed on. The
// checks derive their expectation from the finished rows, so an edit may also turn out to change
// nothing.
TSides randomSides(std::mt19937 &Random)
{
    TSides sides;
    // Shared by folders and entries, so no GUID occurs twice in one list.
    std::uint32_t next = 1;
    std::vector<QUuid> folders;
    // One to four and not zero, because the parents below are drawn modulo folders.size().
    const int folderCount = 1 + int(Random() % 4);
    for (int f = 0; f < folderCount; ++f) {
        TMetaRow folder;
        folder.guid = guid(next++);
        folder.type = FolderType;
        folder.sort = f;
        folder.myEdit = folder.pcEdit = stamp(Random, 0);
        folder.name = oddName(Random, f);
        folders.push_back(folder.guid);
        sides.local << folder;
        sides.other << folder;
    }
    const int entries = int(Random() % 80);
    for (int e = 0; e < entries; ++e) {
        TMetaRow entry;
        entry.guid = guid(next++);
        entry.parent = folders[Random() % folders.size()];
        entry.sort = Random() % 10 == 0 ? int(Random() % 1000) - 100 : int(Random() % 20);
        entry.name = oddName(Random, e);
        // The last common state lies in second 10, the edits in seconds 20 to 24 or 30. Even
        // 10.9996 is well before 20, so an edit cannot be taken for the old stamp once fractions
        // are cut.
        entry.myEdit = stamp(Random, 10);
        // After an exchange both stamps are equal, or a fraction of a second apart.
        entry.pcEdit = Random() % 2 ? entry.myEdit : stamp(Random, 10);
        if (Random() % 8 == 0) {
            entry.linkType = EntryType;
            // Points at no row of the pair: next stays below 100 here, so 100000 + next cannot
            // meet a GUID in use.
            entry.link = guid(100000 + next);
        }
        if (Random() % 12 == 0) {
            // A type that never pairs, on one side only.
            entry.type = UnpairedType;
            entry.state = Random() % 4 == 0 ? 1 : 0;
            (Random() % 2 ? sides.local : sides.other) << entry;
            continue;
        }
        TMetaRow local = entry, other = entry;
        bool hasLocal = true, hasOther = true;
        switch (TEdit(Random() % eEditCount)) {
        case eSame:
            break;
        case eChangedLocal:
            local.myEdit = stamp(Random, 20 + int(Random() % 5));
            local.name += QStringLiteral(" neu");
            break;
        case eChangedOther:
            other.myEdit = stamp(Random, 20 + int(Random() % 5));
            // The number rises by 1 to 300 on this side only; the row's sort text is still
            // expected from the local record, which keeps the old one.
            other.sort += 1 + int(Random() % 300);
            other.name = oddName(Random, e + 1000);
            break;
        case eBothChanged:
            // The two seconds are drawn separately and may coincide: 22.2 and 22.4999 both cut to
            // 22, and the expected status is then identical instead of conflict.
            local.myEdit = stamp(Random, 20 + int(Random() % 5));
            other.myEdit = stamp(Random, 20 + int(Random() % 5));
            break;
        case eOnlyLocal:
            hasOther = false;
            break;
        case eOnlyOther:
            hasLocal = false;
            break;
        case eDeletedLocal:
            local.state = 1;
            break;
        case eDeletedOther:
            other.state = 1;
            break;
        case eDeletedBoth:
            local.state = other.state = 1;
            break;
        case eMovedAndChangedOther:
            other.myEdit = stamp(Random, 30);
            [[fallthrough]];
        case eMoved:
            // May draw the parent the entry already has, and with a single folder it must. The
            // checks compare the parents and then expect no move.
            other.parent = folders[Random() % folders.size()];
            break;
        case eNeverExchanged:
            // Without an exchange stamp the later edit decides. Seconds 0 to 2 are few enough that
            // earlier, later and equal stamps can all turn up.
            local.pcEdit = other.pcEdit = 0;
            local.myEdit = stamp(Random, int(Random() % 3));
            other.myEdit = stamp(Random, int(Random() % 3));
            break;
        case eNoStamps:
            local.myEdit = local.pcEdit = other.myEdit = other.pcEdit = 0;
            if (Random() % 2)
                other.myEdit = -Second; // read as no stamp
            break;
        case eEditCount:
            break;
        }
        if (hasLocal)
            sides.local << local;
        if (hasOther)
            sides.other << other;
    }
    return sides;
}

// The status of a row of records that both sides hold, neither deleted: each side changed
// its record when its own stamp differs from the other side's stamp of the last exchange;
// records never exchanged go by the later stamp, and without stamps nothing is known.
TSyncItmStatus exchangeStatus(double LocalMy, double OtherMy, double Exchange)
{
    if (Exchange > 0) {
        // What counts is the difference, not the order: with Exchange 10 a local stamp of 5 is a
        // change too, as after an edit on a clock that runs behind.
        const bool localChanged = LocalMy != Exchange, otherChanged = OtherMy != Exchange;
        // Has to come before the conflict test. With Exchange 10 and both sides at 22 both differ
        // from it, yet the records count as equal; 22 against 23 goes on to conflict.
        if (LocalMy == OtherMy)
            return syncItmStat_Identical;
        if (localChanged && otherChanged)
            return syncItmStat_Conflict; // the test storage keeps conflicts
        if (localChanged)
            return syncItmStat_ChangedLocal;
        if (otherChanged)
            return syncItmStat_ChangedOther;
    } else if (LocalMy <= 0 || OtherMy <= 0) {
        return syncItmStat_Unknown;
    }
    // Reached only without an exchange stamp and with both own stamps above zero. In the branch
    // above, two unequal stamps cannot both equal Exchange, so one of its tests has returned.
    if (OtherMy > LocalMy)
        return syncItmStat_ChangedOther;
    return LocalMy > OtherMy ? syncItmStat_ChangedLocal : syncItmStat_Identical;
}

bool isDeleted(TSyncItmStatus Status)
{
    return Status == syncItmStat_DeletedLocal || Status == syncItmStat_DeletedOther
        || Status == syncItmStat_DeletedBoth;
}

// Deletion is tested before presence and stamps, so a record marked deleted never counts as
// changed or new. At least one pointer must be set; null means that side has no such record. After
// the two presence tests both pointers are valid.
TSyncItmStatus ownStatus(const TMetaRow *Local, const TMetaRow *Other)
{
    const bool localDeleted = Local && Local->state == 1;
    const bool otherDeleted = Other && Other->state == 1;
    if (localDeleted && otherDeleted)
        return syncItmStat_DeletedBoth;
    if (localDeleted)
        return syncItmStat_DeletedLocal;
    if (otherDeleted)
        return syncItmStat_DeletedOther;
    if (!Other)
        return syncItmStat_OnlyLocal;
    if (!Local)
        return syncItmStat_OnlyOther;
    // The other side's pcEdit alone serves as the exchange stamp; the local one is not looked at.
    // Trimming comes first, so 10.2 locally and 10.4999 on the other side are equal.
    return exchangeStatus(TrimMilliseconds(Local->myEdit), TrimMilliseconds(Other->myEdit),
        TrimMilliseconds(Other->pcEdit));
}

// A folder's summary of its entries' statuses.
TSyncCldStatus childStatus(const std::vector<TSyncItmStatus> &Children)
{
    // A conflict sets both flags, so a single conflicting entry gives mixed. Identical, unknown
    // and deleted entries set neither, and an empty list gives none.
    bool local = false, other = false;
    for (TSyncItmStatus status : Children) {
        if (status == syncItmStat_ChangedLocal || status == syncItmStat_OnlyLocal
            || status == syncItmStat_Conflict)
            local = true;
        if (status == syncItmStat_ChangedOther || status == syncItmStat_OnlyOther
            || status == syncItmStat_Conflict)
            other = true;
    }
    if (local && other)
        return syncCldStat_Mixed;
    if (local)
        return syncCldStat_ChangesLocal;
    return other ? syncCldStat_ChangesOther : syncCldStat_None;
}

// Children alter the text of an identical row only: a folder equal on both sides reads as
// different once an entry below it differs. A move shows only when the status is identical or
// unknown; a change, a deletion or a conflict goes before it.
QString statusText(TSyncItmStatus Status, TSyncCldStatus Children, bool Moved)
{
    const bool differences = Children != syncCldStat_None;
    switch (Status) {
    case syncItmStat_ChangedLocal:
    case syncItmStat_ChangedOther:
        return SyncText(sStateDifferent);
    case syncItmStat_DeletedLocal:
        return SyncText(sStateLocalDeleted);
    case syncItmStat_DeletedOther:
        return SyncText(sStateExternalDeleted);
    case syncItmStat_DeletedBoth:
        return SyncText(sStateDeleted);
    case syncItmStat_OnlyLocal:
        return SyncText(sStateOnlyLocal);
    case syncItmStat_OnlyOther:
        return SyncText(sStateOnlyOnDevice);
    case syncItmStat_Identical:
        if (Moved)
            return SyncText(sStateMoved);
        return SyncText(differences ? sStateDifferent : sStateIdentical);
    case syncItmStat_Conflict:
        return SyncText(sStateConflict);
    case syncItmStat_Unknown:
        return Moved ? SyncText(sStateMoved) : QString();
    default:
        return QStringLiteral("?");
    }
}

// The text of the row's only button, before anything is chosen.
QString buttonOneText(TSyncItmStatus Status, TSyncCldStatus Children)
{
    if (Status == syncItmStat_Unknown || Status == syncItmStat_Conflict)
        return SyncText(sActionToLocalShort); // two buttons, the first one towards here
    // A move is no input here: a moved but otherwise identical row still expects "not needed". An
    // identical folder with differing entries goes on to "select".
    if (Status == syncItmStat_Identical && Children == syncCldStat_None)
        return SyncText(sActionNotNeeded);
    return SyncText(sActionSelect);
}

// A null row gives an empty text, which lets checkRows go on to the other side; a record without a
// name gives the display text of its type.
QString itemText(const TMetaRow *Row, const TDataInfo *Info)
{
    if (!Row)
        return QString();
    return Row->name.isEmpty() ? Info->DisplayText() : Row->name;
}

// The pointers lead into the lists of TSides, which must stay alive and unchanged while the
// expectations are in use.
struct TExpectedRow
{
    const TMetaRow *local = nullptr;
    const TMetaRow *other = nullptr;
    TSyncItmStatus status = syncItmStat_Unknown;
    TSyncCldStatus children = syncCldStat_None;
    bool moved = false;
};

class CompareCostStatus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterTestTypes();
        SetLanguage(SyncLanguageGerman);
        ASSERT_TRUE(dir.isValid());
    }

    // Each meta item against the row it was read from: the n-th item in tree order is the
    // n-th row, as parents come before their children and keep their order.
    static void checkItems(const TSyncMetaItem *Root, const QList<TMetaRow> &Rows)
    {
        // Items are gathered depth first and then matched by ID. LoadMeta numbers the rows from 1,
        // so row 0 is looked up as ID 1, and the order of the walk does not matter.
        std::vector<const TSyncMetaItem *> items;
        const auto walk = [&items](const auto &Self, const TSyncMetaItem *Item) -> void {
            for (TDataClassNodeBase *node : Item->ItemNodes()) {
                items.push_back(static_cast<const TSyncMetaItem *>(node));
                Self(Self, items.back());
            }
        };
        walk(walk, Root);
        std::map<std::int64_t, const TSyncMetaItem *> byID;
        for (const TSyncMetaItem *item : items)
            byID[item->ID()] = item;
        // A lost item or a doubled ID makes the map smaller than the list. The check is fatal
        // because at() below throws for an ID that is not there.
        ASSERT_EQ(byID.size(), std::size_t(Rows.size()));
        for (qsizetype i = 0; i < Rows.size(); ++i) {
            const TMetaRow &row = Rows[i];
            const TSyncMetaItem *item = byID.at(i + 1);
            SCOPED_TRACE(testing::Message() << "row " << i);
            EXPECT_EQ(item->GuID(), row.guid);
            EXPECT_EQ(item->TypeID(), row.type);
            const TSyncMetaItem *parent = item->Parent();
            // A parent of type 1 is taken for the root and stands for "no parent", so top-level
            // items are compared with a null GUID.
            EXPECT_EQ(parent && parent->TypeID() != 1 ? parent->GuID() : QUuid(), row.parent);
            EXPECT_EQ(item->Sort(), row.sort);
            EXPECT_EQ(item->MyEditTime(), TrimMilliseconds(row.myEdit));
            EXPECT_EQ(item->PcEditTime(), TrimMilliseconds(row.pcEdit));
            EXPECT_EQ(item->DataState(), row.state);
            EXPECT_EQ(item->GetText(true), row.name);
            EXPECT_EQ(item->DisplayText(), itemText(&row, item->DataInfo()));
            EXPECT_EQ(item->LinkTypeID(), row.linkType);
            EXPECT_EQ(item->LinkGuID(), row.linkType ? row.link : QUuid());
        }
    }

    // Every row of the comparison against what both sides' rows say.
    static void checkRows(const TSyncTreeData &Root, const TSides &Sides)
    {
        // Both lists meet under the GUID, and a pointer left null says that side has no record.
        // Rows of type 502 stay out, as they stand alone and are only counted.
        std::map<QUuid, TExpectedRow> expected;
        for (const TMetaRow &row : Sides.local) {
            if (row.type != UnpairedType)
                expected[row.guid].local = &row;
        }
        for (const TMetaRow &row : Sides.other) {
            if (row.type != UnpairedType)
                expected[row.guid].other = &row;
        }
        // Entries sit under their local folder when they have one; a moved entry is shown as
        // moved there.
        std::map<QUuid, std::vector<TSyncItmStatus>> entriesOf;
        // Entries go first, because a folder's summary needs the statuses of its entries; the
        // folders follow in a pass of their own.
        for (auto &[key, row] : expected) {
            if ((row.local ? row.local : row.other)->type != EntryType)
                continue;
            row.status = ownStatus(row.local, row.other);
            row.moved = row.local && row.other && row.local->parent != row.other->parent;
            if (!isDeleted(row.status))
                entriesOf[(row.local ? row.local : row.other)->parent].push_back(row.status);
        }
        // The unpaired type's rows count for their folder too.
        for (const TMetaRow &row : Sides.local) {
            if (row.type == UnpairedType && row.state != 1)
                entriesOf[row.parent].push_back(syncItmStat_OnlyLocal);
        }
        for (const TMetaRow &row : Sides.other) {
            if (row.type == UnpairedType && row.state != 1)
                entriesOf[row.parent].push_back(syncItmStat_OnlyOther);
        }
        for (auto &[key, row] : expected) {
            if ((row.local ? row.local : row.other)->type != FolderType)
                continue;
            row.status = ownStatus(row.local, row.other);
            // For a folder without entries the index operator adds an empty list, which
            // childStatus turns into none.
            row.children = childStatus(entriesOf[key]);
        }

        std::size_t seen = 0, unpaired = 0;
        // The lambda returns void because ASSERT_NE returns without a value. A failure leaves just
        // this level of the walk, and the levels above go on.
        const auto walk = [&](const auto &Self, const TSyncTreeData &Row) -> void {
            for (TDataClassNodeBase *node : Row) {
                const auto &child = *static_cast<const TSyncTreeData *>(node);
                // Children are checked before the trace for this row is set, so a message carries
                // the GUID of the failing row and not those of its ancestors.
                Self(Self, child);
                const TDataInfo *info = child.DataInfo();
                const TSyncTreeNode *treeNode = child.Node();
                ASSERT_NE(treeNode, nullptr);
                if (info->TypeID() == UnpairedType) {
                    ++unpaired;
                    continue;
                }
                SCOPED_TRACE(testing::Message() << child.GuID().toString().toStdString());
                const auto found = expected.find(child.GuID());
                ASSERT_NE(found, expected.end());
                const TExpectedRow &want = found->second;
                ++seen;
                EXPECT_EQ(child.ItmStatus(), want.status);
                EXPECT_EQ(child.CldStatus(), want.children);
                EXPECT_EQ(child.ItemMove() != syncOnNone, want.moved);
                // The local text goes first, the other side's is used when that is empty, and the
                // no-name text when both are.
                QString text = itemText(want.local, info);
                if (text.isEmpty())
                    text = itemText(want.other, info);
                EXPECT_EQ(treeNode->Text(0), text.isEmpty() ? SyncText(sNoName) : text);
                const TMetaRow *first = want.local ? want.local : want.other;
                EXPECT_EQ(treeNode->Text(1), info->GetSortText(first->sort, itemText(first, info)));
                EXPECT_EQ(treeNode->Text(2), statusText(want.status, want.children, want.moved));
                EXPECT_EQ(child.ButtonOneText(), buttonOneText(want.status, want.children));
            }
        };
        walk(walk, Root);
        // The lookups above notice a row too many but not one that is absent; an absent row leaves
        // seen below the size of the map.
        EXPECT_EQ(seen, expected.size());
        std::size_t unpairedRows = 0;
        // Rows marked deleted are counted as well, since a deletion does not take a row out of the
        // tree.
        for (const QList<TMetaRow> *side : { &Sides.local, &Sides.other }) {
            for (const TMetaRow &row : *side)
                unpairedRows += row.type == UnpairedType ? 1 : 0;
        }
        EXPECT_EQ(unpaired, unpairedRows);
    }

    QTemporaryDir dir;
};

} // namespace

// One random pair is written, loaded, bound, checked and dismantled per seed. The sequence of
// std::mt19937 is fixed by the standard and used without distributions, so the seed named in a
// failure gives the same rows again.
TEST_F(CompareCostStatus, RowsAndItemsAreWhatBothSidesRowsSay)
{
    const QString localPath = dir.filePath(QStringLiteral("local.db3"));
    const QString otherPath = dir.filePath(QStringLiteral("other.db3"));
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        const TSides sides = randomSides(random);
        WriteMetaFile(localPath, sides.local);
        WriteMetaFile(otherPath, sides.other);
        TTestStorage local(localPath, syncSideLocal, syncLocal);
        TTestStorage other(otherPath, syncSideOther, syncNetwork);
        {
            // Declared before root so that it outlives the tree built on it. The block ends the
            // tree while both storages still exist.
            TSyncTreeNode rootNode;
            TSyncTreeRoot root(&rootNode);
            root.SetLocalStorage(&local);
            root.SetOtherStorage(&other);
            for (TTestStorage *storage : { &local, &other }) {
                TSyncMetaItem *meta = LoadStorageMeta(storage);
                ASSERT_NE(meta, nullptr);
                BindLoadedStorage(storage, meta, &root);
            }
            root.RefreshStatus(true);
            // The items are checked after the status pass, so a change the pass made to their
            // values would show as well.
            checkItems(local.MetaRoot(), sides.local);
            checkItems(other.MetaRoot(), sides.other);
            checkRows(root, sides);
            root.ClearItems(true);
        }
        local.ApplyAndBindRoot(nullptr, nullptr);
        other.ApplyAndBindRoot(nullptr, nullptr);
        // A fatal failure in a check only leaves that function, hence the query here. Stopping at
        // the first bad seed keeps one mismatch from being reported for hundreds of them.
        if (HasFatalFailure() || HasNonfatalFailure())
            return;
    }
}
