#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace synchronisation {

// The mounts of /proc/self/mountinfo: mount source (a device node) to its first mount point.
// Blanks, tabs, line ends and backslashes in both are written by the kernel as octal escapes
// ("\040"); they come back unescaped.
QMap<QString, QString> ParseMountInfo(const QByteArray &Text);

} // namespace synchronisation
