#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FloatFormat.h"

namespace platform::rtl {

// Formats a date-time with a pattern of these codes (case-insensitive unless noted):
//   d dd ddd dddd   day, two-digit day, short and long day name
//   m mm mmm mmmm   month, two-digit month, short and long month name (m and mm after
//                   h/hh: minutes)
//   yy yyyy         two- and four-digit year
//   h hh            hour (0-23)          n nn   minute        s ss   second
//   z zzz           millisecond
//   am/pm a/p       12-hour clock with the marker, in the letter case of the pattern
//   /               the date separator   :      the time separator
//   c               short date followed by long time (time left out at midnight)
//   'text' "text"   literal text
// Names come from the settings; empty name lists give the English names.
QString FormatDateTime(const QString &format, TDateTime value, const TFormatSettings &fs);

// Short date + long time, the time left out when it is midnight.
QString DateTimeToStr(TDateTime value, const TFormatSettings &fs);
QString DateToStr(TDateTime value, const TFormatSettings &fs);
QString TimeToStr(TDateTime value, const TFormatSettings &fs);

} // namespace platform::rtl
