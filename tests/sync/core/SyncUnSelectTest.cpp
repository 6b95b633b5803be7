// Unselecting a row against a walk that clears every row of its subtree, children first, and
// the automatic choice against the one that asks every row's ancestors one by one, over random
// trees of folders, entries and links with random choices, deletes and clearings.
#include "SyncCompareSupport.h"

#include "platform/dialogs/DialogService.h"
#include "platform/rtl/DateTime.h"
#include "sync/core/SyncAutoSelectWalk.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/texts/SyncLanguage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

using namespace synchronisation;
using namespace synctest;

namespace {

// Seconds after a fixed stamp.
double stamp(int Second)
{
    // Date values count in days, and a day has 86400 seconds, so stamp(5) lies four seconds after
    // stamp(1).
    return platform::rtl::EncodeDateTime(2024, 3, 1, 10, 0, 0, 0) + Second / 86400.0;
}

QUuid rowGuID(int N)
{
    // The row number fills the first GUID field, so it shows in the first eight hex digits: row 10
    // starts with {0000000a. The shortened form in guidOf relies on this to tell rows apart.
    return QUuid(uint(N), 0x5e1, 0x5e1, 1, 2, 3, 4, 5, 6, 7, 8);
}

// Both storages and the comparison tree over them, loaded from the given rows.
struct Tree
{
    // If loading fails, rows stays empty, which is what the tests look for before they pick a row.
    Tree(const QList<TMetaRow> &Local, const QList<TMetaRow> &Other)
    {
        if (LoadComparison(dir.path(), Local, Other, rootNode, local, other, root))
            collect(root.get());
    }
    // The tree goes before the two storages it was built over. The temporary directory is a
    // member, so it is removed only after this body has run and both storages are released.
    ~Tree()
    {
        root.reset();
        local.reset();
        other.reset();
    }
    // Adds each row ahead of its children and leaves out the starting row, so the root is not in
    // the list. Two trees loaded from the same lists get the same order, which lets one index name
    // the same row in both. The pointers are not owned and hold only as long as the root lives.
    void collect(TSyncTreeData *Row)
    {
        for (int i = 0; i < Row->ItemCount(); ++i) {
            rows.append(Row->Items(i));
            collect(Row->Items(i));
        }
    }
    // Rows of two trees are different objects, so they are compared by GUID text, not by address.
    // The opening brace and eight digits make up the nine characters. The local item is preferred,
    // a row with no item on either side gives a question mark, and no row at all gives a dash.
    static QString guidOf(const TSyncTreeData *Row)
    {
        if (!Row)
            return QStringLiteral("-");
        const TSyncMetaItem *item = Row->LocalItem() ? Row->LocalItem() : Row->OtherItem();
        return item ? item->GuID().toString().left(9) : QStringLiteral("?");
    }
    // Every row's selection, counters and links, in tree order.
    QString state() const
    {
        // The whole tree is put into one text, so a single comparison covers every row and a
        // failure prints both states. The order of the linked rows is part of the text and must
        // match too.
        QStringList out;
        for (const TSyncTreeData *row : std::as_const(rows)) {
            QStringList links;
            for (const TSyncTreeData *linked : row->LinkList())
                links << guidOf(linked);
            out << QStringLiteral("%1:%2 %3/%4/%5/%6 %7 %8 [%9]")
                       .arg(guidOf(row))
                       .arg(int(row->Selection()))
                       .arg(row->CountSelectLocal())
                       .arg(row->CountSelectOther())
                       .arg(row->CountDeleteLocal())
                       .arg(row->CountDeleteOther())
                       .arg(row->IsLinkSelect())
                       .arg(guidOf(row->LinkItem()))
                       .arg(links.join(QLatin1Char(',')));
        }
        // The root is not among the collected rows, so its totals are added as a line of their
        // own.
        out << QStringLiteral("root %1/%2/%3/%4")
                   .arg(root->CountSelectLocal())
                   .arg(root->CountSelectOther())
                   .arg(root->CountDeleteLocal())
                   .arg(root->CountDeleteOther());
        return out.join(QLatin1Char('\n'));
    }

    QTemporaryDir dir;
    TSyncTreeNode rootNode;
    std::unique_ptr<TTestStorage> local, other;
    std::unique_ptr<TSyncTreeRoot> root;
    QList<TSyncTreeData *> rows;
};

// The walk the row's unselecting answers as: every row below first, then the row itself.
void unSelectAll(TSyncTreeData *Row, bool UpdateLinkSelect)
{
    for (int i = 0; i < Row->ItemCount(); ++i)
        unSelectAll(Row->Items(i), UpdateLinkSelect);
    Row->ClearSelection(0, UpdateLinkSelect);
}

// Folders (500) holding entries (501) and folders, some on one side only, edited on either
// side or both, deleted on one side, some entries linking to others.
void randomRows(std::mt19937 &Random, QList<TMetaRow> &Local, QList<TMetaRow> &Other)
{
    // Takes the generator's raw output modulo N, giving 0 to N - 1, so N must be above zero. The
    // output of mt19937 is fixed by the C++ standard, while the standard distributions may differ
    // between libraries, so a seed means the same tree everywhere.
    const auto pick = [&Random](int N) { return int(Random() % unsigned(N)); };
    // Gives 4 to 43 rows.
    const int count = 4 + pick(40);
    QList<int> folders;
    QList<int> entries;
    for (int n = 1; n <= count; ++n) {
        TMetaRow row;
        row.guid = rowGuID(n);
        // The first row is always a folder, so every later entry finds a folder to go into. The
        // others become folders one time in four.
        row.type = (n == 1 || pick(4) == 0) ? 500 : 501;
        // Zero stands for the top level. Only folders made earlier can be chosen, so a parent
        // always has a smaller number than its children and is added to the lists before them.
        // About a third of the folders go to the top level, while entries never do.
        const int parent = folders.isEmpty() || (row.type == 500 && pick(3) == 0)
            ? 0
            : folders[pick(int(folders.size()))];
        row.parent = parent ? rowGuID(parent) : QUuid();
        row.name = QStringLiteral("Eintrag %1").arg(n);
        row.myEdit = stamp(1);
        row.pcEdit = stamp(1);
        // The row's own number is added to entries only further down, so an entry can link to an
        // earlier one but not to itself. The linked entry may be absent from one side or from
        // both.
        if (row.type == 501 && !entries.isEmpty() && pick(4) == 0) {
            row.linkType = 501;
            row.link = rowGuID(entries[pick(int(entries.size()))]);
        }
        (row.type == 500 ? folders : entries).append(n);
        TMetaRow local = row;
        TMetaRow other = row;
        // Both copies start with stamp(1). Values 0 and 1 make one side newer, 2 edits both with
        // the local side later, and 3 marks the other side as deleted. Values 4 to 7 change
        // nothing, so about half the rows stay equal.
        switch (pick(8)) {
        case 0:
            local.myEdit = stamp(5);
            break;
        case 1:
            other.myEdit = stamp(5);
            break;
        case 2:
            local.myEdit = stamp(5);
            other.myEdit = stamp(4);
            break;
        case 3:
            other.state = 1;
            break;
        default:
            break;
        }
        // A row on one side only takes its subtree with it: its children are then on that
        // side only too, as a parent must come first.
        const int sides = pick(6);
        // Zero leaves the row out of the local list, 1 out of the other list, and 2 to 5 aim for
        // both. The parent must already be in the same list: a child drawn as 1 under a folder
        // that is only in Other ends up in neither.
        const bool parentLocal = !parent
            || std::any_of(Local.begin(), Local.end(),
                [&](const TMetaRow &r) { return r.guid == row.parent; });
        const bool parentOther = !parent
            || std::any_of(Other.begin(), Other.end(),
                [&](const TMetaRow &r) { return r.guid == row.parent; });
        if (sides != 0 && parentLocal)
            Local.append(local);
        if (sides != 1 && parentOther)
            Other.append(other);
    }
}

} // namespace

// Two equal trees get the same random actions, one through UnSelect and one through the full walk.
// Their states are compared after each step, so a difference shows at the action that caused it
// and not only at the end.
TEST(SyncUnSelectTest, UnSelectingClearsAsTheWalkOverEveryRowDoes)
{
    RegisterTestTypes();
    SetLanguage(SyncLanguageGerman);
    auto dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
    platform::dialogs::SetDialogService(dialogs);
    for (unsigned seed = 1; seed <= 200; ++seed) {
        // One generator supplies both the rows and the actions, so the seed in a failure message
        // is enough to repeat the run. An added or removed draw changes everything that follows
        // it.
        std::mt19937 random(seed);
        const auto pick = [&random](int N) { return int(random() % unsigned(N)); };
        QList<TMetaRow> localRows, otherRows;
        randomRows(random, localRows, otherRows);
        Tree tested(localRows, otherRows);
        Tree walked(localRows, otherRows);
        ASSERT_EQ(tested.rows.size(), walked.rows.size()) << "seed " << seed;
        ASSERT_EQ(tested.state(), walked.state()) << "seed " << seed;
        // An empty list would make pick divide by zero when a row is chosen.
        ASSERT_FALSE(tested.rows.isEmpty()) << "seed " << seed;
        const int steps = 10 + pick(40);
        for (int step = 0; step < steps; ++step) {
            // All draws are made before either tree is touched, so both get the same values.
            const int index = pick(int(tested.rows.size()));
            const bool links = pick(2) == 0;
            const int what = pick(6);
            // The second argument tells the action which tree it works on. Only the unselecting
            // uses it; the other actions treat both trees alike.
            const auto both = [&](const std::function<void(TSyncTreeData *, bool)> &Do) {
                Do(tested.rows[index], true);
                Do(walked.rows[index], false);
            };
            // Half the steps choose automatically, a sixth select the deletion and a third
            // unselect, so there is usually something selected to clear.
            switch (what) {
            case 0:
            case 1:
            case 2: {
                const TSyncSelectFlag flags[] = { syncToAuto, syncToLocal, syncToOther };
                const TSyncSelectFlag focus = flags[pick(3)];
                const TSyncSelectFlag force = flags[pick(3)];
                const bool deleted = pick(2) == 0;
                both([&](TSyncTreeData *Row, bool) {
                    // The info is built inside the action because it refers to the row it starts
                    // from, and each tree needs its own.
                    TSyncSelectInfo info(Row, true, true, focus);
                    info.ForceTo = force;
                    info.SelectDeleted = deleted;
                    info.ShowMessages = false;
                    Row->AutoSelect(info);
                });
                break;
            }
            case 3:
                both([](TSyncTreeData *Row, bool) { Row->SelectDeleteOther(); });
                break;
            default:
                both([&](TSyncTreeData *Row, bool Tested) {
                    if (Tested)
                        Row->UnSelect(false, links);
                    else
                        unSelectAll(Row, links);
                });
                break;
            }
            ASSERT_EQ(tested.state(), walked.state())
                << "seed " << seed << " step " << step << " action " << what << " row " << index;
        }
        // The root cleared as the run clears it after its children.
        tested.root->UnSelect(false, false);
        unSelectAll(walked.root.get(), false);
        // The root is never picked in the steps above, so this is the only place where its
        // unselecting is compared.
        ASSERT_EQ(tested.state(), walked.state()) << "seed " << seed << " at the end";
    }
    platform::dialogs::SetDialogService(nullptr);
}

// Here both trees unselect in the same way and only the automatic choice differs: the second tree
// runs it with the ancestor walk switched on.
TEST(SyncUnSelectTest, AutoSelectChoosesAsTheWalkOverEveryRowsAncestors)
{
    RegisterTestTypes();
    SetLanguage(SyncLanguageGerman);
    auto dialogs = std::make_shared<platform::dialogs::TScriptedDialogService>();
    platform::dialogs::SetDialogService(dialogs);
    int chosen = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        const auto pick = [&random](int N) { return int(random() % unsigned(N)); };
        QList<TMetaRow> localRows, otherRows;
        randomRows(random, localRows, otherRows);
        // Rows deleted on either side or both, so that parents refuse the choice below them.
        for (QList<TMetaRow> *rows : { &localRows, &otherRows }) {
            for (TMetaRow &row : *rows) {
                // Each list is changed on its own, about one row in five. A row can thus be
                // deleted on one side or both, and a deleted folder can still hold rows that are
                // not.
                if (pick(5) == 0)
                    row.state = 1;
            }
        }
        Tree tested(localRows, otherRows);
        Tree walked(localRows, otherRows);
        ASSERT_EQ(tested.state(), walked.state()) << "seed " << seed;
        ASSERT_FALSE(tested.rows.isEmpty()) << "seed " << seed;
        const int steps = 5 + pick(20);
        for (int step = 0; step < steps; ++step) {
            // The root now and then, so that whole trees are chosen in one walk.
            const int index = pick(4) == 0 ? -1 : pick(int(tested.rows.size()));
            // An index of -1 stands for the root, which rows does not contain.
            const auto rowOf = [index](Tree &T) {
                return index < 0 ? static_cast<TSyncTreeData *>(T.root.get()) : T.rows[index];
            };
            const int what = pick(5);
            if (what < 3) {
                const TSyncSelectFlag flags[] = { syncToAuto, syncToLocal, syncToOther };
                const TSyncSelectFlag focus = flags[pick(3)];
                const TSyncSelectFlag force = flags[pick(3)];
                // Each side is left open four times in five, so choices limited to one side, or
                // allowed on neither, occur as well.
                const bool toLocal = pick(5) != 0;
                const bool toOther = pick(5) != 0;
                const bool deleted = pick(2) == 0;
                const bool ignored = pick(2) == 0;
                const bool readOnly = pick(2) == 0;
                for (Tree *tree : { &tested, &walked }) {
                    // The switch is shared by both trees and must be set before each choice: off
                    // for the tested tree, on for the walked one.
                    SetAutoSelectWalksAncestors(tree == &walked);
                    TSyncTreeData *row = rowOf(*tree);
                    TSyncSelectInfo info(row, toLocal, toOther, focus);
                    info.ForceTo = force;
                    info.SelectDeleted = deleted;
                    info.SelectIgnored = ignored;
                    info.SelectReadOnly = readOnly;
                    info.ShowMessages = false;
                    row->AutoSelect(info);
                }
                // The walked tree comes last and leaves the switch on, so it is turned off again
                // for whatever runs next.
                SetAutoSelectWalksAncestors(false);
            } else if (what == 3) {
                rowOf(tested)->SelectDeleteOther();
                rowOf(walked)->SelectDeleteOther();
            } else {
                rowOf(tested)->UnSelect(false, true);
                rowOf(walked)->UnSelect(false, true);
            }
            ASSERT_EQ(tested.state(), walked.state())
                << "seed " << seed << " step " << step << " action " << what << " row " << index;
        }
        // Adds what is still selected at the end of each seed. With 300 seeds, the check after the
        // loop asks for more than one selected row per tree on average.
        chosen += tested.root->CountSelectLocal() + tested.root->CountSelectOther();
    }
    // The trees must give the choice something to do, or the comparison shows nothing.
    EXPECT_GT(chosen, 300);
    platform::dialogs::SetDialogService(nullptr);
}
