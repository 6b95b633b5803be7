// The comparison tree driven by real mouse clicks on rows bound from a checklist database and
// an app database in a backup folder: the selection buttons and their split, the status and
// hint icons, double clicks, expansion, the lock and raising workers.
#include "SyncTreeFixture.h"
#include "SyncTreeRowAccess.h"

#include "sync/core/AsyncTask.h"
#include "sync/core/DataInfo.h"
#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/core/SyncWindowOptions.h"
#include "sync/storages/SyncPellixType.h"
#include "sync/ui/SyncTreeClick.h"
#include "sync/ui/SyncTreeDelegate.h"
#include "sync/ui/SyncTreeLock.h"
#include "sync/ui/SyncTreeModel.h"

#include "db/DatabaseValues.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/NaturalCompare.h"

#include <QApplication>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace synchronisation;
using namespace synctreetest;
using namespace pellixtest;

namespace {

// The id of the design that SetUp() inserts into the host database alone; newDesign() finds its
// row by it.
const QString NewDesignGuID = QStringLiteral("0b7c1f3e-3d51-4c43-9a55-0f6a3f1d2c66");

// A stamp one day later, whatever form the side stores it in.
QString later(const QString &Column)
{
    // SQLite's typeof() tells how the value is stored: a text such as '2030-01-01 08:00:00'
    // becomes '2030-01-02 08:00:00', a number counted in days grows by 1, and NULL stays NULL. One
    // fragment therefore serves both databases. arg() fills every %1 with the column name.
    return QStringLiteral("[%1] = CASE typeof([%1]) WHEN 'text' THEN datetime([%1], '+1 day') "
                          "ELSE [%1] + 1 END")
        .arg(Column);
}

// Two equal databases are built, then made to differ in one item changed on both sides and one
// design known to the host alone, and after that loaded into the tree. Tests send clicks at pixel
// offsets and read the row's selection, the recorded messages and the hook results. A change made
// to a database after SetUp() shows up in the rows only after another Load().
class SyncTreeClick : public ::testing::Test
{
protected:
    TreeFixture f;
    QString conflictGuID;
    QList<TSyncTreeData *> infos;

    void SetUp() override
    {
        f.CreateAlike();
        // One row of the copied fill changed on both sides since the last exchange: a
        // conflict, which offers both directions.
        conflictGuID
            = f.data
                  .HostRows(QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE [FillID] = "
                                           ":p1 AND [Type] = 3 ORDER BY [ID] LIMIT 1"),
                      { f.data.HostID(QStringLiteral("Strukture"), CopyFillGuID) })
                  .value(0);
        const QString unmark
            = QStringLiteral("UPDATE [Strukture] SET [State] = NULL WHERE [UniqueID] = ?1");
        f.data.Host().ExecSQL(unmark, { CopyFillGuID });
        f.data.App().Execute(unmark, { CopyFillGuID });
        f.data.Host().ExecSQL(
            QStringLiteral("UPDATE [Checklists] SET %1, %2 WHERE [UniqueID] = :p1")
                .arg(later(QStringLiteral("ChangedData")),
                    later(QStringLiteral("ChangedDataServer"))),
            { conflictGuID });
        // Two passes move the app's stamp by two days against one in the host. From 1 January the
        // host gets to the 2nd and the app to the 3rd, so both are later than before and still
        // differ from each other.
        for (int i = 0; i < 2; ++i)
            f.data.App().Execute(QStringLiteral("UPDATE [Checklists] SET %1 WHERE [UniqueID] = ?1")
                                     .arg(later(QStringLiteral("ChangedData"))),
                { conflictGuID });
        // A list design that only the host has: one "auswählen" button.
        const QVariant stamp
            = db::VarFromDateTime(platform::rtl::EncodeDateTime(2030, 1, 1, 8, 0, 0, 0));
        // With no counterpart in the app database the row can go one way, from the host to the
        // other side, which is why it gets a single button.
        f.data.Host().ExecSQL(
            QStringLiteral("INSERT INTO [Strukture] ([UniqueID], [ParentID], [Type], [State], "
                           "[Text], [Created], [ChangedItem], [ChangedData], [ChangedMeta]) "
                           "VALUES (:p1, -1, 2, 0, 'Neue Vorlage', :p2, :p3, :p4, :p5)"),
            { NewDesignGuID, stamp, stamp, stamp, stamp });
        SyncWindowOptions().FindConflicts = true;
        TSyncTreeData::SetPendingDetailView(true);
        f.tree->Hooks().ShowInfo = [this](TSyncTreeData *Row) { infos.append(Row); };
        f.Load();
    }
    // The flag is static and outlives the fixture, so it is switched back for the tests that
    // follow.
    void TearDown() override { TSyncTreeData::SetPendingDetailView(false); }

    // Looked up anew on each call, because a load frees the rows and leaves earlier pointers
    // dangling.
    TSyncTreeData *conflict() const { return f.Row(pxListItemProject, conflictGuID); }
    TSyncTreeData *newDesign() const { return f.Row(pxListTemplate, NewDesignGuID); }

    // The metrics the cells were drawn with (the view has painted by now).
    const TSyncDrawMetrics &metrics()
    {
        // Pending paints are done first, then the metrics are computed from the first row's
        // rectangle, so that the offsets used for clicks agree with what is drawn.
        QApplication::processEvents();
        f.tree->Delegate()->CalcDrawMetrics(f.View()->visualRect(f.View()->model()->index(0, 0)));
        return f.tree->Delegate()->Metrics();
    }
    void clickSelection(TSyncTreeData *Row, int XFromLeft)
    {
        // XFromLeft counts from the cell's left edge, at mid-height. Selecting runs in a worker,
        // so the call waits for it and the caller can read Selection() right away.
        const QRect cell = f.Cell(Row, TSyncCompareTree::colSel);
        f.ClickAt(QPoint(cell.left() + XFromLeft, cell.center().y()));
        f.WaitIdle();
    }
    // The pair's split point: the last pixel of the left button.
    int splitOffset(TSyncTreeData *Row)
    {
        const QRect cell = f.Cell(Row, TSyncCompareTree::colSel);
        const TSyncDrawMetrics &m = metrics();
        // The strip of width H at the right belongs to the icon and is taken off before halving.
        // As an example, a cell 200 wide with H 20 and m2 4 gives (200 - 20 - 4) / 2 = 88: a click
        // at 88 hits the left button, one at 89 the right.
        return (cell.width() - m.H - m.m2) / 2;
    }
    // A row of a kind the checklist data has not, beside the conflict row, its buttons enabled;
    // its parent frees it with the tree.
    template <class Row> Row *addRow(const QString &Name, TSelectButtons Buttons)
    {
        TSyncTreeData *parent = conflict()->Parent();
        // The node is added and given its data under the lock, so the tree does not react to a
        // half-built row. Reveal() comes after the lock is released.
        BeginTreeUpdate();
        TSyncTreeNode *node = parent->Node()->AddChild();
        auto *row = new Row(TDataInfo::Get(pxListItemProject), parent, QUuid::createUuid(),
            QUuid::createUuid(), node);
        node->SetData(row);
        node->SetText(0, Name);
        // Column 1 holds the sort text, by which the shown children of a parent are ordered.
        node->SetText(1, QStringLiteral("0"));
        RowAccess::SetButtons(row, Buttons, true, Buttons == sbTwo);
        EndTreeUpdate();
        f.Reveal(row);
        return row;
    }
    void selectTo(TSyncTreeData *Row, TSyncSelectType Selection)
    {
        // Expects an unselected row. For syncNotSelected no command is sent, and the check at the
        // end confirms the state.
        if (Selection == syncSelectLocal)
            SelectForSync(Row, syncToLocal);
        else if (Selection == syncSelectOther)
            SelectForSync(Row, syncToOther);
        f.WaitIdle();
        ASSERT_EQ(Row->Selection(), Selection);
    }
};

TEST_F(SyncTreeClick, TheTreeShowsTheBoundRowsInTheirOrder)
{
    ASSERT_NE(conflict(), nullptr);
    EXPECT_EQ(conflict()->ItmStatus(), syncItmStat_Conflict);
    EXPECT_EQ(conflict()->SelectButtons(), sbTwo);
    f.Reveal(conflict());
    EXPECT_TRUE(f.tree->IndexOf(conflict()->Node()).isValid());
    // Every shown level in the natural order of the sort texts.
    QList<TSyncTreeNode *> parents { f.tree->RootNode() };
    // Goes through the tree level by level: parents are taken from the front and expanded rows
    // added at the end, so children of collapsed rows are not looked at.
    while (!parents.isEmpty()) {
        TSyncTreeNode *parent = parents.takeFirst();
        const QVector<TSyncTreeNode *> &rows = f.tree->Model()->ShownChildren(parent);
        for (int i = 1; i < rows.size(); ++i)
            if (rows[i - 1]->Data() && rows[i]->Data()) {
                // Natural order compares runs of digits as numbers, so "Item 2" comes before "Item
                // 10". 0 is allowed, since neighbours may have equal sort texts.
                EXPECT_LE(platform::rtl::StrCmpLogicalW(rows[i - 1]->Text(1), rows[i]->Text(1)), 0)
                    << rows[i - 1]->Text(0).toStdString() << " / "
                    << rows[i]->Text(0).toStdString();
            }
        for (TSyncTreeNode *row : rows)
            if (f.View()->isExpanded(f.tree->IndexOf(row)))
                parents.append(row);
    }
    const QStringList shown = f.Shown();
    EXPECT_TRUE(shown.contains(QStringLiteral("Projekte | "))) << shown.join('\n').toStdString();
}

TEST_F(SyncTreeClick, PairButtonsSplitAtTheMiddleOfTheButtonArea)
{
    TSyncTreeData *row = conflict();
    ASSERT_NE(row, nullptr);
    const int split = splitOffset(row);
    const QRect cell = f.Cell(row, TSyncCompareTree::colSel);
    // From here to the right edge lies the icon. With a width of 200 and H 20 that is 180, so 178
    // is still the right button and 181 is no button.
    const int iconLeft = cell.width() - metrics().H;
    struct Case
    {
        const char *name;
        TSyncSelectType before;
        int x;
        TSyncSelectType after;
    };
    // A click on the button of the side already selected clears the selection, a click on the
    // other button switches straight over. The split point itself belongs to the left button.
    const Case cases[] = {
        { "left, unselected", syncNotSelected, 2, syncSelectLocal },
        { "left at the split point", syncNotSelected, split, syncSelectLocal },
        { "right just after the split", syncNotSelected, split + 1, syncSelectOther },
        { "left on a row selected to the other side", syncSelectOther, 2, syncSelectLocal },
        { "left again removes the local selection", syncSelectLocal, 2, syncNotSelected },
        { "right on a row selected to the local side", syncSelectLocal, iconLeft - 2,
            syncSelectOther },
        { "right again removes it", syncSelectOther, iconLeft - 2, syncNotSelected },
        { "the icon area is no button", syncNotSelected, iconLeft + 1, syncNotSelected },
    };
    for (const Case &c : cases) {
        // Clears what the case before left behind, so that each case starts from its own state.
        UnselectForSync(row, syncToAuto);
        selectTo(row, c.before);
        clickSelection(row, c.x);
        EXPECT_EQ(row->Selection(), c.after) << c.name;
        EXPECT_FALSE(IsTreeLocked(false)) << c.name;
    }
}

// The right button of a row whose host record was deleted marks the record for deletion on
// the other side, when that side can delete it.
TEST_F(SyncTreeClick, RightButtonOnALocallyDeletedRowMarksItForDeletion)
{
    // Leaves out the conflict item and takes the lowest ID of the rest, so the choice is the same
    // in each run.
    const QString deletedGuID
        = f.data
              .HostRows(
                  QStringLiteral("SELECT [UniqueID] FROM [Checklists] WHERE [FillID] = :p1 "
                                 "AND [Type] = 3 AND [UniqueID] <> :p2 ORDER BY [ID] LIMIT 1"),
                  { f.data.HostID(QStringLiteral("Strukture"), CopyFillGuID), conflictGuID })
              .value(0);
    f.data.Host().ExecSQL(
        QStringLiteral("UPDATE [Checklists] SET [State] = 1 WHERE [UniqueID] = :p1"),
        { deletedGuID });
    f.SetOtherSupportsDelete(true);
    // The rows from SetUp() still show the old data. This load compares again, with the record
    // marked as deleted and deletion supported by the other side.
    f.Load();
    TSyncTreeData *row = f.Row(pxListItemProject, deletedGuID);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->ItmStatus(), syncItmStat_DeletedLocal);
    ASSERT_TRUE(row->SupportsDelete());
    // The pair with both buttons usable, as a product whose records can be deleted offers it.
    RowAccess::SetButtons(row, sbTwo, true, true);
    const int split = splitOffset(row);
    // Two pixels past the split is the right button. As the record is gone locally, selecting
    // towards the other side means deleting there.
    clickSelection(row, split + 2);
    EXPECT_EQ(row->Selection(), syncDeleteOther);
    EXPECT_FALSE(IsTreeLocked(false));
}

// A diary bound to another server (a row kind the checklist data has not): its buttons only
// tell why they do not select, and with both buttons disabled the cell does not even tell.
class ServerBoundBook : public TSyncTreeData
{
public:
    using TSyncTreeData::TSyncTreeData;
    // With these two answers the inherited CanUseSelectButton() returns false and fills in a
    // reason, which the test checks before it clicks.
    bool IsBookRow() const override { return true; }
    bool IsServerBound() const override { return true; }
};

TEST_F(SyncTreeClick, ButtonsOfARowThatCannotBeSelectedOnlyTellWhy)
{
    auto *book = addRow<ServerBoundBook>(QStringLiteral("Gebundenes Buch"), sbOne);
    RowAccess::SetButtonTexts(book, QStringLiteral("Auswählen"), QString());
    // The expected message is taken from the row itself, so the test does not depend on its
    // wording.
    QString reason;
    ASSERT_FALSE(book->CanUseSelectButton(reason));
    ASSERT_FALSE(reason.isEmpty());

    clickSelection(book, 5);
    const QList<platform::dialogs::TDialogCall> calls = f.dialogs->Calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].operation, platform::dialogs::TDialogCall::ShowMessage);
    EXPECT_EQ(calls[0].text, reason);
    EXPECT_EQ(book->Selection(), syncNotSelected);

    f.dialogs->ClearCalls();
    RowAccess::SetButtons(book, sbTwo, false, false);
    clickSelection(book, 5);
    EXPECT_TRUE(f.dialogs->Calls().isEmpty());
    EXPECT_EQ(book->Selection(), syncNotSelected);
}

// A diary whose database is nearly full (a row kind the checklist data has not): the
// selection goes ahead, and once it is complete and points to the local side a warning tells
// so.
class NearlyFullBook : public TSyncTreeData
{
public:
    using TSyncTreeData::TSyncTreeData;
    bool CanUseSelectButton(QString &MessageText) const override
    {
        // True with a text means that the selection is allowed and the text is shown afterwards as
        // a warning; false with a text, as for the server-bound row, means refusal.
        MessageText = QStringLiteral("Die Datenbank dieses Varnoks ist nahezu voll.");
        return true;
    }
};

TEST_F(SyncTreeClick, ANearlyFullDatabaseIsWarnedOfAfterTheSelection)
{
    auto *book = addRow<NearlyFullBook>(QStringLiteral("Volles Buch"), sbTwo);
    const QString message = QStringLiteral("Die Datenbank dieses Varnoks ist nahezu voll.");
    struct Case
    {
        const char *name;
        int x; // from the cell's left edge; 0: the right button
        TSyncSelectType after;
        bool warned;
    } cases[] = {
        { "left: selected to the local side", 2, syncSelectLocal, true },
        { "left again: unselected", 2, syncNotSelected, false },
        { "right: selected to the other side", 0, syncSelectOther, false },
    };
    // The order counts: the second click removes the selection made by the first, and the third
    // starts from an unselected row.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.dialogs->ClearCalls();
        // The selection refreshed the row's buttons from its (empty) sides.
        RowAccess::SetButtons(book, sbTwo, true, true);
        const QRect cell = f.Cell(book, TSyncCompareTree::colSel);
        // An x of 0 stands for two pixels left of the icon strip, a place that depends on the
        // metrics and so cannot be in the table.
        clickSelection(book, c.x ? c.x : cell.width() - metrics().H - 2);
        EXPECT_EQ(book->Selection(), c.after);
        const QList<platform::dialogs::TDialogCall> calls = f.dialogs->Calls();
        // The warning is tied to the resulting selection, not to the click: an unselected row or
        // one selected to the other side gives none.
        ASSERT_EQ(calls.size(), c.warned ? 1 : 0);
        if (c.warned) {
            EXPECT_EQ(calls[0].operation, platform::dialogs::TDialogCall::ShowMessage);
            EXPECT_EQ(calls[0].kind, platform::dialogs::TMessageKind::Warning);
            EXPECT_EQ(calls[0].text, message);
            EXPECT_EQ(calls[0].caption, QStringLiteral("Auswahl"));
        }
    }
}

TEST_F(SyncTreeClick, SingleButtonSelectsThenUnselects)
{
    TSyncTreeData *row = newDesign();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->SelectButtons(), sbOne);
    clickSelection(row, 5);
    EXPECT_EQ(row->Selection(), syncSelectOther);
    clickSelection(row, 5);
    EXPECT_FALSE(row->IsOrHasToLocalSelected() || row->IsOrHasToOtherSelected());
    // Both buttons disabled: nothing, whatever the row would answer.
    RowAccess::SetButtons(row, sbTwo, false, false);
    clickSelection(row, 5);
    EXPECT_EQ(row->Selection(), syncNotSelected);
    EXPECT_TRUE(f.dialogs->Calls().isEmpty());
}

TEST_F(SyncTreeClick, StatusAndHintIconsOpenHelpOrInformation)
{
    TSyncTreeData *row = conflict();
    ASSERT_NE(row, nullptr);
    const QRect status = f.Cell(row, TSyncCompareTree::colStatus);
    const int H = metrics().H;
    // Half of H from the right edge is the middle of the icon; H + 2 lands just left of it, where
    // a click has no effect.
    const QPoint icon(status.left() + status.width() - H / 2, status.center().y());
    const QPoint leftOfIcon(status.left() + status.width() - H - 2, status.center().y());

    f.ClickAt(icon); // no note, not in use
    EXPECT_TRUE(infos.isEmpty());
    EXPECT_TRUE(f.helpTopics.isEmpty());
    RowAccess::SetNote(row, QStringLiteral("Hinweis"));
    f.ClickAt(leftOfIcon);
    EXPECT_TRUE(infos.isEmpty());
    f.ClickAt(icon);
    EXPECT_EQ(infos, QList<TSyncTreeData *>({ row }));
    // In use outranks the note, which is still set: the click opens the help, and infos stays at
    // one entry.
    RowAccess::SetUnsupport(row, syncUnsupported_InUse);
    f.ClickAt(icon);
    EXPECT_EQ(f.helpTopics, QList<int>({ 4003 }));

    const QRect sel = f.Cell(row, TSyncCompareTree::colSel);
    RowAccess::SetButtonHint(row, bhInUse);
    f.ClickAt(QPoint(sel.left() + sel.width() - H / 2, sel.center().y()));
    EXPECT_EQ(f.helpTopics, QList<int>({ 4003, 4003 }));
    EXPECT_EQ(infos.size(), 1);
}

TEST_F(SyncTreeClick, DoubleClicksInformWhereNoCompareIsPossible)
{
    // No checklist type compares field by field: the name shows the information too.
    TSyncTreeData *row = conflict();
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(row->SupportsCompare());
    f.DoubleClickAt(f.Cell(row, TSyncCompareTree::colName).center());
    EXPECT_EQ(infos, QList<TSyncTreeData *>({ row }));
    const QRect status = f.Cell(row, TSyncCompareTree::colStatus);
    f.DoubleClickAt(QPoint(status.left() + 4, status.center().y()));
    EXPECT_EQ(infos.size(), 2);
    const QRect full = f.View()->visualRect(f.tree->IndexOf(row->Node()));
    // The delegate gives the places of both images inside the row's full rectangle. Each double
    // click adds one request, so 2 + 2 = 4.
    f.DoubleClickAt(TSyncTreeDelegate::NodeImageRect(full).center());
    f.DoubleClickAt(TSyncTreeDelegate::StateImageRect(full).center());
    EXPECT_EQ(infos.size(), 4);
    // The selection column is neither.
    const QRect sel = f.Cell(row, TSyncCompareTree::colSel);
    f.DoubleClickAt(QPoint(sel.left() + sel.width() - 3, sel.center().y()));
    EXPECT_EQ(infos.size(), 4);
    EXPECT_TRUE(f.compared.isEmpty());
    // Nothing was selected by the clicks that started the double clicks.
    EXPECT_EQ(row->Selection(), syncNotSelected);
}

TEST_F(SyncTreeClick, TopRowsNeverReact)
{
    TSyncTreeData *top = f.root->Items(0);
    ASSERT_EQ(top->Node()->Level(), 0);
    // Button and note are set on purpose: without them the clicks would have nothing to hit, and
    // the test would prove nothing about top rows.
    RowAccess::SetButtons(top, sbOne, true, false);
    RowAccess::SetNote(top, QStringLiteral("Hinweis"));
    const QModelIndex index = f.tree->IndexOf(top->Node());
    for (int column :
        { TSyncCompareTree::colName, TSyncCompareTree::colStatus, TSyncCompareTree::colSel }) {
        const QRect cell = f.View()->visualRect(index.siblingAtColumn(column));
        for (const QPoint &p : { cell.center(), QPoint(cell.right() - 3, cell.center().y()) }) {
            f.ClickAt(p);
            f.DoubleClickAt(p);
            f.WaitIdle();
        }
    }
    EXPECT_EQ(top->Selection(), syncNotSelected);
    EXPECT_TRUE(infos.isEmpty());
    EXPECT_TRUE(f.compared.isEmpty());
    EXPECT_TRUE(f.helpTopics.isEmpty());
}

TEST_F(SyncTreeClick, EveryGestureDuringALockOnlyBeeps)
{
    TSyncTreeData *row = conflict();
    const QRect sel = f.Cell(row, TSyncCompareTree::colSel);
    const QRect name = f.Cell(row, TSyncCompareTree::colName);
    BeginTreeUpdate();
    const int before = f.dialogs->BeepCount();
    f.ClickAt(QPoint(sel.left() + 3, sel.center().y()));
    f.DoubleClickAt(name.center());
    SelectForSync(row, syncToLocal);
    UnselectForSync(row, syncToAuto);
    DeleteOtherForSync(row);
    LoadNodeOnExpand(row);
    EXPECT_EQ(f.dialogs->BeepCount() - before, 7) << "click, click and double click, four commands";
    // No worker was started, so nothing can change the row once the lock is released.
    EXPECT_EQ(RunningAsyncTasks(), 0);
    EndTreeUpdate();
    EXPECT_EQ(row->Selection(), syncNotSelected);
    EXPECT_TRUE(f.compared.isEmpty());
}

TEST_F(SyncTreeClick, ARaisingWorkerStillReleasesTheTree)
{
    TSyncTreeData *row = conflict();
    // Throws an int, which a handler for std::exception would miss; the worker has to catch
    // everything to reach the step that releases the lock.
    SetTreeWorkerProbe([] { throw 42; });
    SelectForSync(row, syncToLocal);
    f.WaitIdle();
    // Removed only after the worker has run, or it might miss the exception; left in place, it
    // would make the click below fail too.
    SetTreeWorkerProbe({});
    EXPECT_FALSE(IsTreeLocked(false));
    EXPECT_EQ(row->Selection(), syncNotSelected);
    // The tree answers again.
    clickSelection(row, 2);
    EXPECT_EQ(row->Selection(), syncSelectLocal);
}

TEST_F(SyncTreeClick, FocusSelectsTheRowAndClearingDuringALockLeavesNoFocus)
{
    TSyncTreeData *row = conflict();
    const int toggles = f.toggles;
    f.ClickAt(f.Cell(row, TSyncCompareTree::colName).center());
    EXPECT_EQ(SelectedTreeData(), row);
    EXPECT_GT(f.toggles, toggles);
    BeginTreeUpdate();
    EXPECT_EQ(SelectedTreeData(), nullptr) << "the lock takes the focus away";
    EndTreeUpdate();
    EXPECT_EQ(SelectedTreeData(), row) << "and gives it back";
    BeginTreeUpdate();
    // The lock has set the focused row aside to restore it later. Clearing now has to drop that as
    // well, or EndTreeUpdate() would bring the focus back.
    ClearSelectedTreeData();
    EndTreeUpdate();
    EXPECT_FALSE(f.View()->currentIndex().isValid());
    EXPECT_EQ(SelectedTreeData(), nullptr);
    // A load that frees the focused row: no focus afterwards, no error.
    f.ClickAt(f.Cell(row, TSyncCompareTree::colName).center());
    ASSERT_EQ(SelectedTreeData(), row);
    // From here on row points to freed memory; the checks below ask the tree and do not use it.
    f.Load();
    EXPECT_EQ(SelectedTreeData(), nullptr);
    EXPECT_FALSE(f.View()->currentIndex().isValid());
}

// Typing searches the names, whichever cell was clicked last.
TEST_F(SyncTreeClick, TypingFindsARowByItsName)
{
    TSyncTreeData *design = newDesign();
    TSyncTreeData *row = conflict();
    ASSERT_NE(design, nullptr);
    f.Reveal(design);
    f.Reveal(row);
    for (const int column : { TSyncCompareTree::colStatus, TSyncCompareTree::colSel }) {
        SCOPED_TRACE(column);
        // Two pixels in from the corner also presses the left button in the selection column,
        // hence the wait before the focus is checked.
        f.ClickAt(f.Cell(row, column).topLeft() + QPoint(2, 2));
        f.WaitIdle();
        ASSERT_EQ(SelectedTreeData(), row);
        // An empty string makes Qt forget the characters collected so far, so the next text starts
        // a new search. "Neue Vor" is the beginning of the name given in SetUp().
        f.View()->keyboardSearch(QString());
        f.View()->keyboardSearch(QStringLiteral("Neue Vor"));
        EXPECT_EQ(SelectedTreeData(), design);
        // Let the search's input time run out before the next round.
        f.View()->keyboardSearch(QString());
    }
}

class SyncTreeExpand : public ::testing::Test
{
protected:
    TreeFixture f;
    void SetUp() override
    {
        f.CreateAlike();
        f.Load();
    }
};

TEST_F(SyncTreeExpand, ARaisingLoadLeavesTheRowExpandedAndTheTreeFree)
{
    // The same id stands for rows of different kinds, so the type is part of the lookup: pxProject
    // here, pxListItemProject in the next test.
    TSyncTreeData *project = f.Row(pxProject, ProjectGuID);
    ASSERT_NE(project, nullptr);
    f.Reveal(project);
    const QModelIndex index = f.tree->IndexOf(project->Node());
    f.View()->collapse(index);
    ASSERT_FALSE(project->Node()->Expanded());
    SetTreeWorkerProbe([] { throw 42; });
    LoadNodeOnExpand(project);
    EXPECT_TRUE(IsTreeLocked(false)) << "held from the call to the worker's finish step";
    f.WaitIdle();
    SetTreeWorkerProbe({});
    EXPECT_FALSE(IsTreeLocked(false));
    EXPECT_TRUE(project->Node()->Expanded());
    // The index is asked for again, since one taken before the load may no longer be valid.
    EXPECT_TRUE(f.View()->isExpanded(f.tree->IndexOf(project->Node())));
}

// A row that is loading its data, or whose side failed to load, is not expanded.
TEST_F(SyncTreeExpand, LoadingOrFailedRowsRefuseToExpand)
{
    TSyncTreeData *project = f.Row(pxListItemProject, ProjectGuID);
    ASSERT_NE(project, nullptr);
    f.Reveal(project);
    struct Case
    {
        const char *name;
        bool loading;
        bool failed;
        bool expands;
    } cases[] = {
        { "loading its data", true, false, false },
        { "its side failed to load", false, true, false },
        { "neither", false, false, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QModelIndex index = f.tree->IndexOf(project->Node());
        f.View()->collapse(index);
        ASSERT_FALSE(project->Node()->Expanded());
        // Both conditions are set afresh in each round, so the third case also shows that the row
        // opens again once they are gone.
        RowAccess::SetLoadingData(project, c.loading);
        project->LocalItem()->SetLoadState(c.failed ? lsFailed : lsLoaded);
        f.View()->expand(index);
        f.WaitIdle();
        EXPECT_EQ(f.View()->isExpanded(f.tree->IndexOf(project->Node())), c.expands);
        EXPECT_EQ(project->Node()->Expanded(), c.expands);
    }
    RowAccess::SetLoadingData(project, false);
}

TEST_F(SyncTreeExpand, TopRowsDoNotCollapse)
{
    TSyncTreeData *top = f.root->Items(0);
    const QModelIndex index = f.tree->IndexOf(top->Node());
    // Makes sure the row is open before collapse() is tried; without the rule for top rows the
    // view would then show it closed.
    f.View()->expand(index);
    f.View()->collapse(index);
    EXPECT_TRUE(f.View()->isExpanded(index));
    EXPECT_TRUE(top->Node()->Expanded());
}

} // namespace
