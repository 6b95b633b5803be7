#pragma once

#include "checklists/model/ListTypes.h"

#include <cstdint>

namespace checklists {

class MetaJson;

// Page size, orientation and margins of a list design or a fill, in twips. Kept in the
// object "PageSetup" of the Meta JSON of the list's structure node. Owner tells whose
// settings these are; settings whose Owner is ldoNone have never been set and are not written.
class TPageInfos
{
public:
    TPageInfos() { Clear(); }

    // A4 portrait with the default margins, Owner ldoNone.
    void Clear();
    bool WasSet() const { return Owner != ldoNone; }
    // Both set or both unset (the owners themselves are not compared) and the nine size,
    // orientation and margin fields equal.
    bool Equals(const TPageInfos &Other) const;
    // Copies all ten fields, Owner included.
    void Apply(const TPageInfos &Other);
    // When RootJsOn has a member "PageSetup": takes Owner and reads every key, a missing or
    // non-numeric key giving its cleared value. Otherwise nothing changes.
    void Load(const MetaJson &RootJsOn, TListDataOwner AOwner);
    // Adds "PageSetup" with all nine keys when these settings are set and belong to AOwner.
    void Save(MetaJson &RootJsOn, TListDataOwner AOwner) const;

    TListDataOwner Owner;
    int32_t PageHeight;
    int32_t PageWidth;
    bool Landscape;
    int32_t MarginHeader;
    int32_t MarginFooter;
    int32_t BottomMargin;
    int32_t RightMargin;
    int32_t LeftMargin;
    int32_t TopMargin;
};

} // namespace checklists
