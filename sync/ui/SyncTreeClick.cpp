/*
 * Turns clicks, double clicks and expansion of comparison tree rows into selection changes, child
 * loading, help calls and information windows. The two click handlers read the tree's last hit, so
 * that hit must be up to date before they run. Quick changes happen on the calling thread between
 * BeginTreeUpdate and EndTreeUpdate, while automatic selection and child loading take the lock,
 * work in a TAsync worker and give the lock back in the finish step. What should follow a
 * selection travels along as a TAfter, so that it runs only when the selection is complete.
 */
#include "sync/ui/SyncTreeClick.h"

#include "platform/dialogs/DialogService.h"
#include "sync/core/AsyncTask.h"
#include "sync/core/SyncTreeData.h"
#include "sync/core/SyncTreeNode.h"
#include "sync/texts/SyncLanguage.h"
#include "sync/ui/SyncCompareTree.h"
#include "sync/ui/SyncInfoForm.h"
#include "sync/ui/SyncInfoInstance.h"
#include "sync/ui/SyncTreeDelegate.h"
#include "sync/ui/SyncTreeLock.h"

#include <memory>
#include <mutex>

namespace synchronisation {

namespace {

// The help topic of records in use elsewhere.
constexpr int InUseHelpTopic = 4003;

// Guards workerProbe, which is set from outside while workers may be reading it.
std::mutex probeMutex;
std::function<void()> workerProbe;

void probe()
{
    // The probe is copied under the mutex and called outside it: a probe that waits would
    // otherwise block SetTreeWorkerProbe, and one that sets a new probe would lock the same mutex
    // twice.
    std::function<void()> f;
    {
        std::lock_guard guard(probeMutex);
        f = workerProbe;
    }
    if (f)
        f();
}

using TAfter = std::function<void()>;

bool otherReadOnly()
{
    // Without a current tree the other storage counts as writable.
    TSyncCompareTree *tree = TSyncCompareTree::Current();
    return tree && tree->CallIsOtherStorageReadOnly();
}

// Runs Change between BeginTreeUpdate and EndTreeUpdate; the lock goes whatever it threw.
template <class F> void underLock(F &&Change)
{
    BeginTreeUpdate();
    try {
        Change();
    } catch (...) {
        EndTreeUpdate();
        throw;
    }
    EndTreeUpdate();
}

// Starts the automatic selection and returns before it is done. After is dropped unrun when there
// is no row or the tree is locked.
void selectForSync(TSyncTreeData *Row, TSyncSelectFlag Direction, TAfter After)
{
    if (!Row || IsTreeLocked(true))
        return;
    BeginTreeUpdate();
    // Shared by the worker and the finish step, so it outlives this call. The read-only state is
    // asked here, before the worker starts.
    auto info = std::make_shared<TSyncSelectInfo>(Row, true, !otherReadOnly(), Direction);
    info->ForceTo = syncToAuto;
    info->ShowMessages = true;
    info->SelectReadOnly = false;
    info->SelectIgnored = false;
    info->SelectDeleted = false;
    info->IsLinkSelect = false;
    TAsync::Run(
        [info] {
            // Comes first, so that a probe that throws keeps AutoSelect from running.
            probe();
            info->SelectRoot()->AutoSelect(*info);
        },
        [info, After] {
            // The lock goes before After runs, so a message box opened there does not keep the
            // tree locked.
            EndTreeUpdate();
            if (After)
                After();
        },
        true);
}

// The warning of a nearly full database, once the click's selection is complete.
TAfter nearlyFullWarning(TSyncTreeData *Row, const QString &Message)
{
    // An empty message gives an empty function, which finish and selectForSync skip.
    if (Message.isEmpty())
        return {};
    // The row is asked when the function runs, not now: a click that ended with nothing selected
    // towards the local side shows no warning.
    return [Row, Message] {
        if (Row->IsOrHasToLocalSelected())
            platform::dialogs::DialogService()->ShowMessage(
                Message, SyncText(sSelection), platform::dialogs::TMessageKind::Warning);
    };
}

void finish(const TAfter &After)
{
    if (After)
        After();
}

void singleButton(TSyncTreeData *Row, const TAfter &After)
{
    // The single button is a toggle: a selection in either direction is removed whole, and only a
    // row without one is selected automatically.
    if (!Row->ButtonOneEnabled())
        return;
    if (Row->IsOrHasToLocalSelected() || Row->IsOrHasToOtherSelected()) {
        underLock([Row] { Row->UnSelect(true, true); });
        finish(After);
    } else {
        selectForSync(Row, syncToAuto, After);
    }
}

// The left button stands for the local side, the right one for the other side. Each first clears
// the opposite direction and then toggles its own.
void buttonPair(
    TSyncTreeData *Row, int X, const QRect &Cell, const TSyncDrawMetrics &M, const TAfter &After)
{
    // The area left of the icon, split in the middle; the middle itself is the left button's.
    const int area = Cell.width() - M.H - M.m2;
    // Doubling the offset avoids a rounded half. With a cell 200 wide, H 20 and m2 2 the area is
    // 178: offset 89 gives 178 and stays left, offset 90 gives 180 and goes right.
    const bool right = 2 * (X - Cell.left()) > area;
    if (right) {
        if (!Row->ButtonTwoEnabled())
            return;
        // For an item deleted locally the right button marks the deletion on the other side
        // instead of selecting, and it does not toggle.
        if (Row->ItmStatus() == syncItmStat_DeletedLocal && Row->SupportsDelete()) {
            DeleteOtherForSync(Row);
            finish(After);
            return;
        }
        // UnselectForSync tests and takes the lock itself, so it must be called with the lock
        // free; inside underLock it would only beep and return.
        if (Row->IsOrHasToLocalSelected())
            UnselectForSync(Row, syncToLocal);
        if (Row->IsOrHasToOtherSelected()) {
            UnselectForSync(Row, syncToOther);
            finish(After);
        } else {
            // After is handed on rather than finished here, because the selection is still running
            // when this call returns.
            selectForSync(Row, syncToOther, After);
        }
        return;
    }
    if (!Row->ButtonOneEnabled())
        return;
    if (Row->IsOrHasToOtherSelected())
        UnselectForSync(Row, syncToOther);
    if (Row->IsOrHasToLocalSelected()) {
        UnselectForSync(Row, syncToLocal);
        finish(After);
    } else {
        selectForSync(Row, syncToLocal, After);
    }
}

} // namespace

void SetTreeWorkerProbe(std::function<void()> Probe)
{
    std::lock_guard guard(probeMutex);
    // A worker that has already taken its copy still runs the former probe.
    workerProbe = std::move(Probe);
}

TSyncTreeData *GetNodeTreeData(const TSyncTreeNode *Node)
{
    return Node ? Node->Data() : nullptr;
}

namespace {

// The library's information window.
void showInfoWindow(TSyncTreeData *Row)
{
    if (TSyncInfoForm *form = SyncInfoForm())
        form->Info(Row);
}

} // namespace

void ShowTreeDataInfo(TSyncTreeData *Row)
{
    if (!Row)
        return;
    // The tree's own hook takes precedence; the library's window is used when there is no current
    // tree or no hook.
    TSyncCompareTree *tree = TSyncCompareTree::Current();
    if (tree && tree->Hooks().ShowInfo)
        tree->Hooks().ShowInfo(Row);
    else
        showInfoWindow(Row);
}

void LoadNodeOnExpand(TSyncTreeData *Row)
{
    if (!Row || IsTreeLocked(true))
        return;
    BeginTreeUpdate();
    // The worker has not started yet, so no finish step would release the lock if adding the
    // loading node throws.
    try {
        Row->AddLoadingNode();
    } catch (...) {
        EndTreeUpdate();
        throw;
    }
    TAsync::Run(
        [Row] {
            probe();
            Row->LoadLocalChildItems();
        },
        [Row] {
            // The row is alive: nothing frees rows while the lock is held but its holder.
            if (TSyncTreeNode *node = Row->Node())
                node->SetExpanded(true);
            // Released after the expansion, since the lock is what keeps the row alive until then.
            EndTreeUpdate();
        },
        true);
}

void SelectForSync(TSyncTreeData *Row, TSyncSelectFlag Direction)
{
    selectForSync(Row, Direction, {});
}

void UnselectForSync(TSyncTreeData *Row, TSyncSelectFlag Side)
{
    if (!Row || IsTreeLocked(true))
        return;
    underLock([Row, Side] {
        switch (Side) {
        case syncToAuto:
            Row->UnSelect(true, true);
            break;
        case syncToLocal:
            Row->UnSelectToLocal(true);
            break;
        case syncToOther:
            Row->UnSelectToOther(true);
            break;
        }
    });
}

void DeleteOtherForSync(TSyncTreeData *Row)
{
    if (!Row || IsTreeLocked(true))
        return;
    underLock([Row] { Row->SelectDeleteOther(); });
}

void HandleTreeClick(TSyncCompareTree &Tree)
{
    // Tested before the hit is looked at, so even a click without effect beeps while the tree is
    // locked.
    if (IsTreeLocked(true))
        return;
    const TSyncTreeHit &hit = Tree.LastHit();
    if (!hit.AtColumn || hit.Column < 0 || !hit.Node || hit.Node->Level() <= 0)
        return;
    TSyncTreeData *row = GetNodeTreeData(hit.Node);
    if (!row)
        return;
    // The tree may not have computed its metrics yet; with H still 0 the icon strip would have no
    // width. Metrics already computed are kept.
    Tree.Delegate()->CalcDrawMetrics(hit.Cell);
    const TSyncDrawMetrics &m = Tree.Delegate()->Metrics();
    const int x = hit.Point.x();
    // The icon takes a strip H wide at the right end: a cell starting at 300, 200 wide, with H 20,
    // has it from 480.
    const int iconLeft = hit.Cell.left() + hit.Cell.width() - m.H;
    if (hit.Column == TSyncCompareTree::colStatus) {
        if (x < iconLeft)
            return;
        // The help topic wins over a note when the item is in use.
        if (row->Unsupport() == syncUnsupported_InUse)
            Tree.CallHelpLink(InUseHelpTopic);
        else if (!row->Note().isEmpty())
            ShowTreeDataInfo(row);
        return;
    }
    if (hit.Column != TSyncCompareTree::colSel)
        return;
    // The icon strip belongs to no button, so a click there ends here whatever the row allows.
    if (x >= iconLeft) {
        if (row->ButtonHint() == bhInUse)
            Tree.CallHelpLink(InUseHelpTopic);
        return;
    }
    if (!row->ButtonOneEnabled() && !row->ButtonTwoEnabled())
        return;
    // Serves both outcomes: on refusal it is shown at once, otherwise a text left in it becomes
    // the warning after the selection.
    QString message;
    if (!row->CanUseSelectButton(message)) {
        platform::dialogs::DialogService()->ShowMessage(
            message, QString(), platform::dialogs::TMessageKind::Information);
        return;
    }
    const TAfter after = nearlyFullWarning(row, message);
    if (row->SelectButtons() == sbOne)
        singleButton(row, after);
    else if (row->SelectButtons() == sbTwo)
        buttonPair(row, x, hit.Cell, m, after);
}

void HandleTreeDblClick(TSyncCompareTree &Tree)
{
    if (IsTreeLocked(true))
        return;
    const TSyncTreeHit &hit = Tree.LastHit();
    if (!hit.Node || hit.Node->Level() <= 0)
        return;
    TSyncTreeData *row = GetNodeTreeData(hit.Node);
    if (!row)
        return;
    // Tested before the column, so a double click on an image of the name cell shows the
    // information and not the compare panel.
    if (hit.AtImage || hit.AtStateImage) {
        ShowTreeDataInfo(row);
        return;
    }
    if (!hit.AtColumn)
        return;
    // Unlike the single click, this needs no note on the row.
    if (hit.Column == TSyncCompareTree::colStatus) {
        ShowTreeDataInfo(row);
    } else if (hit.Column == TSyncCompareTree::colName) {
        if (row->SupportsCompare() && row->IsUseable())
            Tree.CallShowComparePanel(row);
        else
            ShowTreeDataInfo(row);
    }
}

} // namespace synchronisation
