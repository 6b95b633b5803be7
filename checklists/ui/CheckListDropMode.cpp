/*
 * Decides whether an entry may be dragged, which nodes accept it and where a drop would land,
 * without changing the tree itself. CheckListBeginDrag fills the drag state and has to run first;
 * the other two functions read that state and refuse every target while it holds no node.
 */
#include "checklists/ui/CheckListDropMode.h"

#include "checklists/model/CheckListNode.h"

namespace checklists {

namespace {

bool isHeadOrFoot(int Type)
{
    return Type == citPageHeader || Type == citIntroText || Type == citPageFooter
        || Type == citClosureText;
}

bool isPlainEntry(int Type)
{
    return Type == citEntry || Type == citTextBlock || Type == citTableHeader
        || Type == citPageBreak;
}

TcxNodeDragInfoState beforeAfter(TCheckListDropPosition Position)
{
    return Position == dmUpperHalf ? ndiInsertBefore : ndiInsertAfter;
}

// The upper half gives a place before the category. The lower half leads into an open category,
// but behind a closed one.
TcxNodeDragInfoState beforeInto(TCheckListDropPosition Position, bool Expanded)
{
    if (Position == dmUpperHalf)
        return ndiInsertBefore;
    return Expanded ? ndiAddChild : ndiInsertAfter;
}

} // namespace

bool CheckListBeginDrag(TTreeListNode *Node, TCheckListDragState &State)
{
    auto *entry = dynamic_cast<TCheckListNode *>(Node);
    if (!entry || !entry->EditAndSave() || isHeadOrFoot(entry->ItemType()))
        return false;
    State.Node = entry;
    State.Type = entry->ItemType();
    State.From = entry->Parent();
    State.HeadCount = entry->ItemType() == citCategory ? entry->CountChilds(citCategory, true) : 0;
    State.Sorted = false;
    return true;
}

bool CheckListDragOver(const TCheckListDragState &State, const TTreeListNode *Target)
{
    // A node dropped on itself or below itself would become its own ancestor, so such targets are
    // refused before their kind is looked at.
    if (!State.Node || IsSelfOrAncestor(State.Node, Target))
        return false;
    const auto *entry = dynamic_cast<const TCheckListNode *>(Target);
    if (!entry)
        return false;
    return entry->ItemType() != citPageHeader && entry->ItemType() != citIntroText;
}

TcxNodeDragInfoState CheckListDropMode(const TCheckListDragState &State,
    const TTreeListNode *Target, TCheckListDropPosition Position, bool Expanded)
{
    const auto *target = dynamic_cast<const TCheckListNode *>(Target);
    if (!State.Node || !target || IsSelfOrAncestor(State.Node, Target))
        return ndiNone;
    const int dragged = State.Type;
    const int type = target->ItemType();
    // The parent noted at the start of the drag is compared, so a picture cannot change to another
    // row.
    if (dragged == citImage || dragged == citNote)
        return target->Parent() == State.From ? beforeAfter(Position) : ndiNone;
    // The fill's "Miscellaneous / Remarks" node is never saved and holds the notes alone: a
    // row dropped into it would come back at the top of the list. Beside it is fine.
    if (type == citCategory && !target->EditAndSave())
        return beforeAfter(Position);
    if (isPlainEntry(dragged)) {
        if (type == citCategory)
            return beforeInto(Position, Expanded);
        if (isPlainEntry(type))
            return beforeAfter(Position);
        return ndiNone;
    }
    if (dragged != citCategory)
        return ndiNone;
    const int levels = target->CountParent(citCategory, true);
    if (type == citCategory) {
        // A category holding one subcategory has HeadCount 2, so it may go in here only where
        // levels is 0.
        if (levels + State.HeadCount <= 2)
            return beforeInto(Position, Expanded);
        const auto *parent = dynamic_cast<const TCheckListNode *>(target->Parent());
        // Beside the target the parent's count matters: with levels 2 and HeadCount 1 the sum 3
        // fails above, but a parent counting 1 gives 2 and passes.
        if (parent && parent->CountParent(citCategory, true) + State.HeadCount <= 2)
            return beforeAfter(Position);
        return ndiNone;
    }
    if (isPlainEntry(type) && levels + State.HeadCount <= 2)
        return beforeAfter(Position);
    return ndiNone;
}

} // namespace checklists
