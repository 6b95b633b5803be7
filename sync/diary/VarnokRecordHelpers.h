#pragma once

#include "db/DatabaseQuery.h"
#include "sync/core/DataInfo.h"
#include "sync/core/Nullables.h"
#include "sync/core/SyncTypes.h"
#include "sync/diary/SyncVarnokType.h"
#include "sync/utils/SyncUtiles.h"

#include <cstdint>

// Small steps the diary's book and report records share.
namespace synchronisation::varnok {

// The current time to whole seconds.
inline platform::rtl::TDateTime Now()
{
    return TrimMilliseconds(platform::rtl::Now());
}

// A stamp from a number: empty when 0 or less.
inline TNullableDateTime StampOf(platform::rtl::TDateTime Value)
{
    return Value > 0 ? TNullableDateTime(Value) : TNullableDateTime();
}

// A host stamp column to whole seconds; an empty one is the current time.
inline platform::rtl::TDateTime HostStamp(db::TDatabaseQuery &Query, int Column)
{
    const platform::rtl::TDateTime value = TrimMilliseconds(Query.FieldAsDateTime(Column, 0));
    return value == 0 ? Now() : value;
}

// The registry entry of a diary type (registering the diary's types first).
inline TDataInfo *InfoOf(std::int32_t Type)
{
    RegisterVarnokDataInfos();
    return TDataInfo::Get(Type);
}

// The ID of the referenced row of a type; 0 when there is none.
inline std::int64_t ReferenceOf(TSyncReferences &References, std::int32_t Type)
{
    std::int64_t id = 0;
    if (!References.GetID(Type, id, false))
        return 0;
    return id > 0 ? id : 0;
}

// The book's ID of either book type; 0 when there is none.
inline std::int64_t BookReference(TSyncReferences &References)
{
    const std::int64_t id = ReferenceOf(References, vkBook);
    return id > 0 ? id : ReferenceOf(References, vkBookVHB411);
}

} // namespace synchronisation::varnok
