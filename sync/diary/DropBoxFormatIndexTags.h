#pragma once

#include "platform/rtl/DateTime.h"
#include "sync/diary/SyncVarnokType.h"

#include <cstdint>

// The blocks of the index "books.meta" that its writer and its reader share.
namespace synchronisation::dropboxindex {

enum : std::int32_t {
    tagBook = 100000,
    tagBookRepoNum = 100001,
    tagBookEnd = 110000,
    tagBookVHB411 = 110001,
    tagRepo = 200000,
    tagRepoEnd = 210000,
    tagRubrik = 220000,
    tagBauhlsDates = 230000,
    tagBauhlsStamps = 231000,
    tagTalkEnd = 310000,
    tagRecordA = 400000,
    tagTalkRecord = 400002,
    tagImageA = 500000,
    tagTalkImage = 500002,
    tagItemEnd = 610000,
    tagStamps = 601000,
    tagDataEx1 = 630001,
    tagDataEx2 = 630002,
    tagProjektNummer = 700006,
    tagContact = 800000,
    tagContactEnd = 810000,
    tagMVRoot = 900000,
    tagMVRootEnd = 910000,
    tagMVPlan = 901000,
    tagMVPlanEnd = 911000,
    tagMVItemEnd = 912000,
    tagMVBild = 903000,
    tagMVBildEnd = 913000,
    tagMVMarker = 904000,
    tagMVMarkerEnd = 914000,
};

// Edit stamps before 30 December 1899 go into the index as none.
inline platform::rtl::TDateTime positive(platform::rtl::TDateTime Value)
{
    return Value > 0 ? Value : 0;
}

// The records of a report's rubrics.
inline bool isRubricRecord(std::int32_t TypeID)
{
    return (TypeID >= vkWitterung && TypeID <= vkSonstige) || TypeID == vkRepoBtlg;
}

} // namespace synchronisation::dropboxindex
