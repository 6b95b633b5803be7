/*
 * Answers a record's questions about the IDs and GUIDs of related rows by searching the meta tree
 * around the current item. SetData or SetMetaItem has to name that item first, since without one
 * each lookup fails. The lookups share FindReference, and GetID and SetID store IDs in the item
 * found, where later lookups read them.
 */
#include "sync/core/SyncMetaRefs.h"

#include "sync/core/SyncMetaItem.h"
#include "sync/core/SyncWindowOptions.h"

namespace synchronisation {

void TSyncOptions::UpdateValues()
{
    FAutoNameReports = SyncWindowOptions().AutoName;
    FAutoSortReports = SyncWindowOptions().AutoSort;
    FHadFatalError = false;
    FMsgFatalError.clear();
}

TSyncMetaRefs::TSyncMetaRefs(TSyncDataContext *Context)
    : FContext(Context)
{
    FIgnoreFile = false;
}

void TSyncMetaRefs::SetData(TSyncTreeData *Tree, TSyncMetaItem *Meta)
{
    FTreeItem = Tree;
    FMetaItem = Meta;
}

TSyncMetaItem *TSyncMetaRefs::FindReference(std::int32_t TypeID, bool IsGroupID) const
{
    if (!FMetaItem || TypeID == 0)
        return nullptr;
    // An ancestor wins over a child. A group lookup stops here: with IsGroupID set, a missing
    // ancestor gives null.
    if (TSyncMetaItem *found = FMetaItem->GetParent(TypeID, true, IsGroupID))
        return found;
    return IsGroupID ? nullptr : FMetaItem->GetFirstChild(TypeID, true);
}

bool TSyncMetaRefs::GetGuID(std::int32_t TypeID, QUuid &GuID, bool IsGroupID)
{
    const TSyncMetaItem *item = FindReference(TypeID, IsGroupID);
    GuID = item ? item->GuID() : QUuid();
    return !GuID.isNull();
}

bool TSyncMetaRefs::GetID(std::int32_t TypeID, std::int64_t &ID, bool IsGroupID)
{
    ID = 0;
    TSyncMetaItem *item = FindReference(TypeID, IsGroupID);
    if (!item)
        return false;
    ID = item->ID();
    // Group references never ask the context. An answer of 0 or below isn't stored, so the next
    // call asks again.
    if (ID < 1 && !IsGroupID && !item->GuID().isNull() && FContext) {
        const std::int64_t found = FContext->GetID(TDataInfo::Get(TypeID), item->GuID());
        if (found > 0) {
            item->SetID(found);
            ID = found;
        }
    }
    return ID > 0;
}

bool TSyncMetaRefs::SetID(std::int32_t TypeID, std::int64_t ID, bool IsGroupID)
{
    if (ID <= 0)
        return false;
    TSyncMetaItem *item = FindReference(TypeID, IsGroupID);
    if (!item)
        return false;
    item->SetID(ID);
    return true;
}

} // namespace synchronisation
