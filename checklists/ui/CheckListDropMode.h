#pragma once

namespace checklists {

class TCheckListNode;
class TTreeListNode;

// Where a dragged entry would go relative to the node under the mouse.
enum TcxNodeDragInfoState { ndiNone, ndiInsertBefore, ndiInsertAfter, ndiAddChild };
// Which half of the node under the mouse the mouse is in.
enum TCheckListDropPosition { dmUpperHalf, dmLowerHalf };

// The drag state a page keeps from the start of a drag to its end.
struct TCheckListDragState
{
    TCheckListNode *Node = nullptr; // the dragged entry
    int Type = 0; // its kind
    TTreeListNode *From = nullptr; // its parent when the drag began
    int HeadCount = 0; // categories in the dragged subtree, the dragged entry included
    bool Sorted = false; // a drop happened
};

// Whether an entry may be dragged at all: not the extras node (EditAndSave off), not a node
// that is no entry, not a head or foot entry. Fills State when it may.
bool CheckListBeginDrag(TTreeListNode *Node, TCheckListDragState &State);

// The drop mode for the node under the mouse (Target) and the half the mouse is in. The
// categories above a dropped category plus those it holds never exceed two; pictures and
// notes move only among their siblings; nothing goes next to a head or foot entry. Expanded
// tells whether Target is expanded (a drop into a category needs it open).
TcxNodeDragInfoState CheckListDropMode(const TCheckListDragState &State,
    const TTreeListNode *Target, TCheckListDropPosition Position, bool Expanded);

// Whether the node under the mouse accepts the drag at all (before the drop mode is asked).
bool CheckListDragOver(const TCheckListDragState &State, const TTreeListNode *Target);

} // namespace checklists
