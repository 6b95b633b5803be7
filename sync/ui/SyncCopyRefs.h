#pragma once

#include "sync/core/SyncDataContext.h"

#include <cstdint>

namespace synchronisation {

// The references of a contact copied from one book into another outside a run: the book is
// FBookID, the contact's own row FDataID (0 for a contact still to be inserted). Nothing else
// resolves, no GUID is known and nothing is remembered.
class TSyncCopyRefs : public TSyncReferences
{
public:
    bool GetGuID(std::int32_t TypeID, QUuid &GuID, bool IsGroupID) override;
    bool GetID(std::int32_t TypeID, std::int64_t &ID, bool IsGroupID) override;
    bool SetID(std::int32_t TypeID, std::int64_t ID, bool IsGroupID) override;

    std::int64_t FBookID = 0;
    std::int64_t FDataID = 0;
};

} // namespace synchronisation
