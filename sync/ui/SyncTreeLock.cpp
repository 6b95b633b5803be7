/*
 * Pairs each tree update with a detached view and a remembered focus. BeginTreeUpdate and
 * EndTreeUpdate run on the main thread and do their view work only at the outermost level, which
 * the monitor's depth decides, so each Begin that returns needs one End. The monitor, client,
 * saved focus and selection share one state object. TreeLockNodeRemoving drops a remembered node
 * from that state before it can dangle.
 */
#include "sync/ui/SyncTreeLock.h"

#include "platform/dialogs/DialogService.h"
#include "platform/threads/MainThread.h"
#include "sync/core/SyncTreeNode.h"

#include <chrono>

namespace synchronisation {

ESyncTreeLockTimeout::ESyncTreeLockTimeout()
    : platform::rtl::Exception(QStringLiteral("The tree update lock could not be taken in time."))
{
}

bool TTreeUpdateMonitor::Enter(int TimeoutMs)
{
    if (TimeoutMs < 0)
        FMutex.lock();
    else if (!FMutex.try_lock_for(std::chrono::milliseconds(TimeoutMs)))
        throw ESyncTreeLockTimeout();
    // fetch_add returns the depth before this call: 0 for the first Enter gives true, 1 for a
    // nested one gives false.
    return FDepth.fetch_add(1) == 0;
}

bool TTreeUpdateMonitor::Leave()
{
    // Only the owner may leave; the depth is the owner's nesting.
    if (!FMutex.try_lock())
        return false;
    // Depth 0 means the mutex was free and the try_lock has just taken it, so one unlock undoes
    // that.
    if (FDepth.load() == 0) {
        FMutex.unlock();
        return false;
    }
    // From depth 2 the first Leave sees 2 and returns false, the second sees 1 and returns true.
    const bool outermost = FDepth.fetch_sub(1) == 1;
    FMutex.unlock(); // the try_lock above
    FMutex.unlock(); // the matching Enter
    return outermost;
}

namespace {

struct TLockState
{
    TTreeUpdateMonitor Monitor;
    ISyncTreeLockClient *Client = nullptr;
    // Guards the two remembered nodes: the model tells of freed nodes from worker threads.
    std::mutex NodesMutex;
    TSyncTreeNode *SavedFocus = nullptr;
    TSyncTreeNode *SelectedNode = nullptr;
    TSyncTreeData *Selected = nullptr;
};

TLockState &state()
{
    static TLockState s;
    return s;
}

template <class F> void onMainThread(F &&f)
{
    if (platform::threads::IsMainThread())
        f();
    else
        platform::threads::RunOnMainThread(std::forward<F>(f), true);
}

void setSelected(TSyncTreeNode *Node)
{
    std::lock_guard guard(state().NodesMutex);
    // A node without a row counts as no selection, so both pointers are set or both are null.
    state().SelectedNode = Node && Node->Data() ? Node : nullptr;
    state().Selected = state().SelectedNode ? Node->Data() : nullptr;
}

} // namespace

void SetTreeLockClient(ISyncTreeLockClient *Client)
{
    state().Client = Client;
}

bool IsTreeLocked(bool Beep)
{
    // Also true for the holder itself; the depth is atomic, so reading it never waits for the
    // mutex.
    const bool locked = state().Monitor.IsHeld();
    if (locked && Beep)
        platform::dialogs::DialogService()->Beep();
    return locked;
}

TSyncTreeData *SelectedTreeData()
{
    std::lock_guard guard(state().NodesMutex);
    return state().Selected;
}

bool HasSelectedTreeData()
{
    return SelectedTreeData() != nullptr;
}

void SetSelectedTreeData(TSyncTreeNode *Node)
{
    setSelected(Node);
}

void ClearSelectedTreeData()
{
    onMainThread([] {
        TLockState &s = state();
        if (s.Monitor.IsHeld()) {
            // This guard must end with its block: setSelected locks the same non-recursive mutex.
            std::lock_guard guard(s.NodesMutex);
            s.SavedFocus = nullptr;
        } else if (s.Client) {
            s.Client->ClearFocus();
        }
        setSelected(nullptr);
        if (s.Client)
            s.Client->ToggleButtons();
    });
}

void BeginTreeUpdate(int TimeoutMs)
{
    onMainThread([TimeoutMs] {
        TLockState &s = state();
        if (!s.Monitor.Enter(TimeoutMs))
            return; // nested: the outer pair keeps the view detached and the focus saved
        if (!s.Client)
            return;
        // Read before ClearFocus, which would lose it.
        TSyncTreeNode *focused = s.Client->FocusedNode();
        {
            std::lock_guard guard(s.NodesMutex);
            s.SavedFocus = focused;
        }
        s.Client->ClearFocus();
        s.Client->DetachView();
    });
}

void EndTreeUpdate()
{
    onMainThread([] {
        TLockState &s = state();
        if (s.Monitor.Depth() > 1 || !s.Client) {
            s.Monitor.Leave();
            return;
        }
        // Re-attach and focus while still holding the lock, so no gesture meets the rows
        // half attached; a failure of either still releases it.
        try {
            s.Client->AttachView();
        } catch (...) {
        }
        TSyncTreeNode *focus = nullptr;
        {
            std::lock_guard guard(s.NodesMutex);
            // Null when nothing was focused or the node was removed meanwhile. Copying it lets
            // FocusNode run without NodesMutex, which SetSelectedTreeData also locks.
            focus = s.SavedFocus;
            s.SavedFocus = nullptr;
        }
        try {
            if (focus)
                s.Client->FocusNode(focus);
        } catch (...) {
        }
        s.Monitor.Leave();
    });
}

void TreeLockNodeRemoving(TSyncTreeNode *Node)
{
    // Runs on the caller's thread and only compares the pointer, never reading the node.
    TLockState &s = state();
    std::lock_guard guard(s.NodesMutex);
    if (s.SavedFocus == Node)
        s.SavedFocus = nullptr;
    if (s.SelectedNode == Node) {
        s.SelectedNode = nullptr;
        s.Selected = nullptr;
    }
}

void PrepareTreeAttach()
{
    TLockState &s = state();
    if (s.Monitor.IsHeld() && s.Client)
        s.Client->PrepareAttach();
}

} // namespace synchronisation
