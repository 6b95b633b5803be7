/*
 * Answers reference lookups from two fields alone: both book types yield FBookID and vkKontakt
 * yields FDataID, while an ID of 0 or below is still written out but reported as unresolved.
 */
#include "sync/ui/SyncCopyRefs.h"

#include "sync/diary/SyncVarnokType.h"

#include <QUuid>

namespace synchronisation {

bool TSyncCopyRefs::GetGuID(std::int32_t, QUuid &GuID, bool)
{
    GuID = QUuid();
    return false;
}

bool TSyncCopyRefs::GetID(std::int32_t TypeID, std::int64_t &ID, bool)
{
    switch (TypeID) {
    case vkBook:
    case vkBookVHB411:
        ID = FBookID;
        break;
    case vkKontakt:
        ID = FDataID;
        break;
    default:
        ID = 0;
        break;
    }
    return ID > 0;
}

bool TSyncCopyRefs::SetID(std::int32_t, std::int64_t, bool)
{
    return false;
}

} // namespace synchronisation
