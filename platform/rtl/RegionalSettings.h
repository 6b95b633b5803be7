#pragma once

#include "platform/rtl/FloatFormat.h"

#include <cstdint>

namespace platform::rtl {

// The process-wide regional settings: the date, time and number formats in which values are
// shown to the user and read back from user text (nullable dates, the log's time stamps).
// They start as the product's regional default (German); the program may replace them, and
// every reader takes a copy, so a change never tears a format that is in use on another thread.
TFormatSettings RegionalSettings();
void SetRegionalSettings(const TFormatSettings &Settings);
// Grows with every SetRegionalSettings (never 0): a reader that formats many values may keep
// its copy of the settings for as long as the number stays the same.
std::uint64_t RegionalSettingsVersion();

} // namespace platform::rtl
