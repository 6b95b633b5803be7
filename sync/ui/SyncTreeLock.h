#pragma once

#include "platform/rtl/Exception.h"

#include <QString>

#include <atomic>
#include <mutex>

// The tree update lock and the selected row of the comparison tree. One lock per loaded
// library guards every change of the comparison rows (binding, status passes, selections,
// compare saves, a whole run): the tree's view is detached while it is held, and every tree
// gesture meanwhile only beeps. All operations run on the main thread; a call from another
// thread is handed to the main thread and waits there, so the monitor's owner is always the
// main thread.
namespace synchronisation {

class TSyncTreeData;
class TSyncTreeNode;

// A wait for the tree update lock ran out; nothing was changed.
class ESyncTreeLockTimeout : public platform::rtl::Exception
{
public:
    ESyncTreeLockTimeout();
};

// The re-entrant monitor behind the lock, with nesting counted: it reads as held until the
// outermost Leave. Enter raises ESyncTreeLockTimeout, changing nothing, when the time-out
// expires before the monitor was free.
class TTreeUpdateMonitor
{
public:
    // TimeoutMs < 0 waits without limit. True when this call took the monitor first (not
    // nested).
    bool Enter(int TimeoutMs);
    // False when the calling thread did not hold it. True when this was the outermost Leave.
    bool Leave();
    bool IsHeld() const { return FDepth.load() > 0; }
    int Depth() const { return FDepth.load(); }

private:
    std::recursive_timed_mutex FMutex;
    std::atomic<int> FDepth { 0 };
};

// What the lock asks of the tree it guards (the comparison tree registers itself).
class ISyncTreeLockClient
{
public:
    virtual ~ISyncTreeLockClient() = default;
    // The focused node, or nullptr.
    virtual TSyncTreeNode *FocusedNode() const = 0;
    virtual void ClearFocus() = 0;
    // Focuses Node (which is alive); false when it is not shown.
    virtual bool FocusNode(TSyncTreeNode *Node) = 0;
    // Detaches the view from the rows (outermost BeginTreeUpdate) and re-attaches it
    // (outermost EndTreeUpdate), restoring the expansion from the nodes' flags.
    virtual void DetachView() = 0;
    virtual void AttachView() = 0;
    // The window's command availability (ToggleButtons).
    virtual void ToggleButtons() = 0;
    // Prepares, on the thread that changed the rows and with the lock still held, what the
    // next re-attach needs of the rows (the rows are not changed any more until then).
    virtual void PrepareAttach() { }
};

// Registers the tree the lock guards (nullptr: none). The tree unregisters itself when it goes.
void SetTreeLockClient(ISyncTreeLockClient *Client);

// The locked flag (held until the outermost EndTreeUpdate); with Beep set and the flag set,
// also the system beep (through the dialog service).
bool IsTreeLocked(bool Beep);
// The row of the focused node, nullptr when none.
TSyncTreeData *SelectedTreeData();
bool HasSelectedTreeData();
// The selected row := the node's row when the node and its row exist, else nullptr.
void SetSelectedTreeData(TSyncTreeNode *Node);
// Drops the selection: while locked only the saved focus goes (nothing is focused again at
// the release), otherwise the tree's focus; then ToggleButtons.
void ClearSelectedTreeData();
// Takes the lock; TimeoutMs < 0 waits without limit. The outermost call saves and clears the
// focus and detaches the view. Raises ESyncTreeLockTimeout when the wait expires.
void BeginTreeUpdate(int TimeoutMs = -1);
// Releases one level; the outermost call re-attaches the view and focuses the saved node
// again when it still exists.
void EndTreeUpdate();
// Must be called by whoever frees a node that the lock may remember (the tree's model does,
// for every node that goes, from whatever thread frees it).
void TreeLockNodeRemoving(TSyncTreeNode *Node);
// Called by a worker that changed the rows under the lock, as its last change before the lock
// is released: the tree prepares its re-attach there instead of on the main thread.
void PrepareTreeAttach();

} // namespace synchronisation
