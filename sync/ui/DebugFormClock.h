#pragma once

#include "platform/rtl/DateTime.h"

#include <functional>

// The clock of the developer window's log rows and log export (local time); tests set a
// fixed one, an empty function restores the system clock.
namespace synchronisation {

platform::rtl::TDateTime DebugFormNow();
void SetDebugFormClock(std::function<platform::rtl::TDateTime()> Clock);

} // namespace synchronisation
