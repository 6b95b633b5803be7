#pragma once

#include "sync/core/SyncTypes.h"

#include <functional>

// The comparison tree's interaction: loading children on expand, the selection commands and
// what a click or double click on a row does. Every operation but GetNodeTreeData first tests
// the tree update lock (beeping while it is held) and changes rows only under the lock. The
// slow ones (loading children, automatic selection) run in counted TAsync workers; the lock
// is held from the call until the worker's finish step has run on the main thread, which
// runs whatever the worker threw. The library's Finalize waits for the workers.
namespace synchronisation {

class TSyncCompareTree;
class TSyncTreeData;
class TSyncTreeNode;
struct TSyncTreeHit;

// The node's row, nullptr for none.
TSyncTreeData *GetNodeTreeData(const TSyncTreeNode *Node);
// Loads the row's children in a worker and expands the row's node afterwards.
void LoadNodeOnExpand(TSyncTreeData *Row);
// Automatic selection of the row and its subtree towards Direction, in a worker.
void SelectForSync(TSyncTreeData *Row, TSyncSelectFlag Direction);
// Removes selections: syncToAuto all, syncToLocal those towards the local side, syncToOther
// those towards the other side.
void UnselectForSync(TSyncTreeData *Row, TSyncSelectFlag Side);
// Marks the row for deletion on the other side.
void DeleteOtherForSync(TSyncTreeData *Row);
// A single and a double click of the tree, at the tree's last hit.
void HandleTreeClick(TSyncCompareTree &Tree);
void HandleTreeDblClick(TSyncCompareTree &Tree);

// Shows a row in the information window.
void ShowTreeDataInfo(TSyncTreeData *Row);

// Runs at the start of every tree worker, on the worker's thread (nothing by default). Tests
// set it to make a worker raise or wait.
void SetTreeWorkerProbe(std::function<void()> Probe);

} // namespace synchronisation
