#pragma once

#include "platform/rtl/DateTime.h"

#include <QString>

namespace synchronisation {

// Reads the compact digit form of a date-time, chosen by the text's length: 4 hhmm and
// 6 hhmmss (time only), 8 yyyymmdd (date only), 12 yyyymmddhhmm, 14 yyyymmddhhmmss. Any
// other length gives -1. A non-digit or an impossible date or time raises
// platform::rtl::EConvertError.
platform::rtl::TDateTime ParseCompactDateTime(const QString &Text);

} // namespace synchronisation
