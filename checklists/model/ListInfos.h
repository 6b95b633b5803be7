#pragma once

#include "checklists/model/ChecklistSchema.h"
#include "checklists/model/ListTypes.h"
#include "checklists/model/PageInfos.h"

#include "platform/rtl/DateTime.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace checklists {

class TListLayoutList;

// The settings of one open list design or fill: which structure node it is, its copy state,
// names, fill date, header colours, its row layouts and three sets of page settings (active
// for the current printout, as last stored, as edited). Owns the layout list and the page
// settings; the layouts refer back to it for list and fill IDs and the copy state.
class TListInfos
{
public:
    TListInfos();
    ~TListInfos();
    TListInfos(const TListInfos &) = delete;
    TListInfos &operator=(const TListInfos &) = delete;

    TListLayoutList *LayoutList() const { return FLayoutList.get(); }
    TPageInfos &ActivePageInfos() { return FPageInfosAkt; }
    TPageInfos &PageInfos() { return FPageInfosNow; }
    const TPageInfos &PageInfos() const { return FPageInfosNow; }
    const TPageInfos &StoredPageInfos() const { return FPageInfosOld; }

    // ListName for a list design (StruktureType 4), else FillName.
    QString DisplayName() const;
    // The current date and time for a list design, else FillDate.
    platform::rtl::TDateTime ListDate() const;
    bool IsPageInfosChanged() const;
    // The edited page settings become the stored ones.
    void ApplyPageInfos();
    // Each header text colour := the contrast colour of its background.
    void ApplyTextColors();

    int32_t StruktureType = 4; // 4 list design, 5 fill
    TCopyState CopyState = csItem;
    int64_t ListID = 0;
    int64_t FillID = 0;
    // Colours: red in the low byte, green, blue; $1FFFFFFF is no colour.
    int32_t Header0BackColor;
    int32_t Header1BackColor;
    int32_t Header2BackColor;
    int32_t Header0TextColor;
    int32_t Header1TextColor;
    int32_t Header2TextColor;
    QString ProjectName;
    QString ListName;
    QString FillName;
    platform::rtl::TDateTime FillDate;

private:
    std::unique_ptr<TListLayoutList> FLayoutList;
    TPageInfos FPageInfosAkt;
    TPageInfos FPageInfosOld;
    TPageInfos FPageInfosNow;
};

} // namespace checklists
