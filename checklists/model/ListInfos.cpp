/*
 * Sets up the settings of an open list with default header colours and the current time, and
 * answers name and date according to whether it is a design or a fill. Page settings are compared
 * and stored as a pair of edited and stored values.
 */
#include "checklists/model/ListInfos.h"

#include "checklists/model/ChecklistDatabase.h"
#include "checklists/model/ListLayoutList.h"

namespace checklists {

TListInfos::TListInfos()
    : Header0BackColor(0xC4D9DB)
    , Header1BackColor(0xC4D9DB)
    , Header2BackColor(0xE1ECEE)
    , FillDate(platform::rtl::Now())
    , FLayoutList(std::make_unique<TListLayoutList>(this))
{
    ApplyTextColors();
}

// Defined here because the unique_ptr needs the complete TListLayoutList to delete it, and the
// header only declares that class.
TListInfos::~TListInfos() = default;

QString TListInfos::DisplayName() const
{
    return StruktureType == 4 ? ListName : FillName;
}

platform::rtl::TDateTime TListInfos::ListDate() const
{
    return StruktureType == 4 ? platform::rtl::Now() : FillDate;
}

bool TListInfos::IsPageInfosChanged() const
{
    return !FPageInfosNow.Equals(FPageInfosOld);
}

void TListInfos::ApplyPageInfos()
{
    FPageInfosOld.Apply(FPageInfosNow);
}

void TListInfos::ApplyTextColors()
{
    Header0TextColor = ContrastTextColor(Header0BackColor);
    Header1TextColor = ContrastTextColor(Header1BackColor);
    Header2TextColor = ContrastTextColor(Header2BackColor);
}

} // namespace checklists
