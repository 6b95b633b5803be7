#pragma once

#include "platform/rtl/DateTime.h"

#include <QString>

namespace synchronisation {

// An edit time as the information window shows it: "dd.mm.yyyy hh:nn:ss", with ":zzz" while
// the network handler logs at debug level; "-" for a time of 0 or less.
QString InfoEditTimeText(platform::rtl::TDateTime Value, bool DebugFlag);

} // namespace synchronisation
