/*
 * Chooses the full record class that fits a checklist type ID: tree record, row record or picture
 * record.
 */
#include "sync/storages/SyncPellixData.h"

#include "sync/storages/SyncFullListBild.h"
#include "sync/storages/SyncFullListItem.h"
#include "sync/storages/SyncFullTreeItem.h"
#include "sync/storages/SyncPellixType.h"

namespace synchronisation {

std::unique_ptr<TSyncFullData> CreatePellixFullData(std::int32_t TypeID)
{
    switch (TypeID) {
    case pxFolder:
    case pxFolderProject:
    case pxFolderTemplates:
    case pxProject:
    case pxListTemplate:
    case pxListLink:
    case pxListCopy:
    case pxListLock:
        // One class serves several types, so the record is told its type ID.
        return std::make_unique<TSyncFullTreeItem>(TypeID);
    case pxListItemTemplate:
    case pxListItemProject:
    case pxListItemLink:
        return std::make_unique<TSyncFullListItem>(TypeID);
    case pxListImageProject:
    case pxListImageLink:
        return std::make_unique<TSyncFullListBild>(TypeID);
    default:
        // Type IDs not listed above, such as pxRootData or pxFolderLayouts, give null, which the
        // caller has to test for.
        return nullptr;
    }
}

} // namespace synchronisation
