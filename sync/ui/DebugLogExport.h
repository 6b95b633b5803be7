#pragma once

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FloatFormat.h"

#include <QByteArray>
#include <QString>

// The text file the developer window saves its event log as: a head, then each entry with
// its level, its text and its detail rows indented by depth; UTF-8 with CR LF line ends.
namespace synchronisation {

class TDebugLogModel;

struct TDebugLogExportHead
{
    std::int32_t YearVersion = 0;
    // "Gespeichert: " and this.
    QString SavedAt;
    // The host database's server label; no line when empty.
    QString ServerLabel;
};

// "Varnok_<year>_SyncLog_<short date>.txt"; characters a file name cannot hold become "-".
QString DebugLogFileName(std::int32_t YearVersion, platform::rtl::TDateTime Date,
    const platform::rtl::TFormatSettings &Settings);
// The whole file.
QByteArray DebugLogExportText(const TDebugLogModel &Model, const TDebugLogExportHead &Head);

} // namespace synchronisation
