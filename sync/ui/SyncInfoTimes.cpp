/*
 * Turns an edit time into display text with fixed German settings, so the window's language does
 * not matter; debug logging merely lengthens the pattern.
 */
#include "sync/ui/SyncInfoTimes.h"

#include "platform/rtl/DateTimeFormat.h"

namespace synchronisation {

QString InfoEditTimeText(platform::rtl::TDateTime Value, bool DebugFlag)
{
    if (Value <= 0)
        return QStringLiteral("-");
    QString format = QStringLiteral("dd.mm.yyyy hh:nn:ss");
    if (DebugFlag)
        format += QStringLiteral(":zzz");
    return platform::rtl::FormatDateTime(format, Value, platform::rtl::TFormatSettings::German());
}

} // namespace synchronisation
