#pragma once

#include <QByteArray>
#include <QString>

namespace synchronisation {

// The text of a device's log file as the debug window shows it: UTF-8 when the bytes are
// valid UTF-8, else Windows code page 1252 (older apps wrote that), so that every byte gives
// at most one character. A log that ends inside a UTF-8 character (fetched while the app
// wrote it) stays UTF-8, the cut character shown as U+FFFD.
QString DecodeDeviceLog(const QByteArray &Bytes);

} // namespace synchronisation
